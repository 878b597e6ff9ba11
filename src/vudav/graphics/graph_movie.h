// Movies played in graphs. No movie reaches a graph yet (a movie file fails
// to load), so each call answers as it does for a graph without a movie:
// -1 for the control, time and frame-count calls, a state of 0 and a frame
// time of 0.
// The movie playback that comes later replaces these with the real ones.
#pragma once
#include <cstdint>

namespace VuDav {

int PlayGraphMovie(int graph, int playType, int addPlay);
int PauseGraphMovie(int graph, int flag);
int SeekGraphMovie(int graph, int milliseconds);
int TellGraphMovieTime(int graph);
// 1 while the movie plays, 0 otherwise.
int GetGraphMovieState(int graph);
int SetGraphMovieVolume(int volume, int graph);
int SetGraphMovieRate(int graph, double rate);
// Microseconds per frame; 0 or less without a movie.
std::int64_t GetGraphMovieFrameTime(int graph);
int GetGraphMovieTotalFrames(int graph);

}  // namespace VuDav
