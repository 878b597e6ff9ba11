// The demo's scenes of key input and variable operation+.
#include "feature_scenes.h"

namespace demo_game {

bool AddInputScenes(Scenes&) { return true; }

}  // namespace demo_game
