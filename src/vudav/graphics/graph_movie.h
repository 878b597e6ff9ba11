// Movies played in graphs: each call forwards to the movie handle the
// graph's shared image holds. -1 for a graph handle that is not valid; 0,
// without calling the movie layer, for a graph without a movie. The movie
// layer (above graphics) defines them.
#pragma once
#include <cstdint>

namespace VuDav {

// The movie handle the graph shows; -1 for a graph without a movie or a
// handle that is not a valid graph.
int GetGraphMovieHandle(int graph);
int PlayGraphMovie(int graph, int playType, int addPlay);
int PauseGraphMovie(int graph, int flag);
int SeekGraphMovie(int graph, int milliseconds);
int TellGraphMovieTime(int graph);
// 1 while the movie plays, 0 otherwise.
int GetGraphMovieState(int graph);
int SetGraphMovieVolume(int volume, int graph);
int SetGraphMovieRate(int graph, double rate);
// Microseconds per frame.
std::int64_t GetGraphMovieFrameTime(int graph);
int GetGraphMovieTotalFrames(int graph);

}  // namespace VuDav
