// The demo's scenes of movies shown in pictures.
#include "feature_scenes.h"

namespace demo_game {

bool AddMovieScenes(Scenes&) { return true; }

}  // namespace demo_game
