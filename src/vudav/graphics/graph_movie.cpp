/*
 * Graph movie calls that ignore their arguments and return a fixed value: -1 from most, and 0 from
 * the state and frame-time queries, so no movie ever reads as playing.
 */
#include "vudav/graphics/graph_movie.h"

namespace VuDav {

int PlayGraphMovie(int, int, int) { return -1; }
int PauseGraphMovie(int, int) { return -1; }
int SeekGraphMovie(int, int) { return -1; }
int TellGraphMovieTime(int) { return -1; }
int GetGraphMovieState(int) { return 0; }
int SetGraphMovieVolume(int, int) { return -1; }
int SetGraphMovieRate(int, double) { return -1; }
std::int64_t GetGraphMovieFrameTime(int) { return 0; }
int GetGraphMovieTotalFrames(int) { return -1; }

}  // namespace VuDav
