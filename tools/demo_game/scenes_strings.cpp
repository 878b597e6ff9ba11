// The demo's scenes of string operations.
#include "feature_scenes.h"

namespace demo_game {

bool AddStringScenes(Scenes&) { return true; }

}  // namespace demo_game
