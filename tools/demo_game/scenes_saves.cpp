// The demo's scenes of saving and loading.
#include "feature_scenes.h"

namespace demo_game {

bool AddSaveScenes(Scenes&) { return true; }

}  // namespace demo_game
