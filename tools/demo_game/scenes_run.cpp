// The demo's scenes of events that run: waits, loops, erasing, routes.
#include "feature_scenes.h"

namespace demo_game {

bool AddRunScenes(Scenes&) { return true; }

}  // namespace demo_game
