// The demo's scenes of transfers, sounds and doors.
#include "feature_scenes.h"

namespace demo_game {

bool AddTransferScenes(Scenes&) { return true; }

}  // namespace demo_game
