// The demo's scenes of common-event calls, labels and inserted command lists.
#include "feature_scenes.h"

namespace demo_game {

bool AddCommonCallScenes(Scenes&) { return true; }

}  // namespace demo_game
