// The demo's scenes of what test play shows in its windows.
#include "feature_scenes.h"

namespace demo_game {

bool AddDebugScenes(Scenes&) { return true; }

}  // namespace demo_game
