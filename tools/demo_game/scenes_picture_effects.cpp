// The demo's scenes of moving pictures and their effects.
#include "feature_scenes.h"

namespace demo_game {

bool AddPictureEffectScenes(Scenes&) { return true; }

}  // namespace demo_game
