// The demo's scenes of fog and panorama changes.
#include "feature_scenes.h"

namespace demo_game {

bool AddFogScenes(Scenes&) { return true; }

}  // namespace demo_game
