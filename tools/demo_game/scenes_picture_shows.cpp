// The demo's scenes of four-corner and text pictures.
#include "feature_scenes.h"

namespace demo_game {

bool AddPictureShowScenes(Scenes&) { return true; }

}  // namespace demo_game
