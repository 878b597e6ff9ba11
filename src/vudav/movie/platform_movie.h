// The platform players of movies that are not Ogg Theora: the second media
// framework's source reader first (over FFmpeg in this host, absent where
// FFmpeg is; platform_mf_movie.cpp), then a filter graph with the library's
// own renderer, which this host cannot create: its open logs that and
// fails. Also the reader's arithmetic (platform_mf.h), the temporary copy
// of archive members and the graph's branch of each movie operation over
// whatever interfaces the graph gave.
#pragma once
#include <cstdint>

#include "vudav/base/async_load.h"
#include "vudav/file/stream.h"
#include "vudav/media/media_types.h"
#include "vudav/movie/movie.h"

namespace VuDav {

int OpenMovieByMediaFoundation(MOVIE_HANDLE_DATA* movie, const char16_t* path, int* width, int* height, int flag,
                               ASYNC_LOAD_JOB* asyncJob);
int OpenMovieByDirectShow(MOVIE_HANDLE_DATA* movie, const char16_t* path, int* width, int* height, int unused,
                          ASYNC_LOAD_JOB* asyncJob);
// The library-wide switch that keeps movies from the media framework's
// reader, so they go to the filter graph (no operation of the library sets
// it; tests and the player's switch do). 0 by default.
void SetMediaFoundationMoviesOff(int off);
// The graph player's per-draw step: the renderer's newest frame copied (on
// this thread) into the movie's frame image, and the end of the movie.
int UpdateDirectShowMovie(MOVIE_HANDLE_DATA* movie);
int GetDirectShowMoviePlayState(MOVIE_HANDLE_DATA* movie);

// The temporary copy of a movie the player cannot read by name: the open
// stream is copied in 1 MB chunks to a new temporary file (with the
// extension, or none) whose path replaces the movie's path, and the
// temporary-file flag is set. The stream is closed in every case. A short
// write ends the copy early and still counts as a copy. -1 when the flag
// is already set, the size cannot be had, or the buffer or the file cannot
// be made.
int CopyStreamToTemporaryFile(MOVIE_HANDLE_DATA* movie, STREAM_HANDLE stream, const char16_t* extension);
// Deletes the temporary copy when there is one and clears the flag. 0.
int DeleteMovieTemporaryFile(MOVIE_HANDLE_DATA* movie);
// The release of what a platform movie keeps beside its player objects:
// the sound handle the reader path loaded from the movie's file (when above
// 0; set to -1), and only then the temporary copy it may stream from. 0.
int ReleasePlatformMovieFiles(MOVIE_HANDLE_DATA* movie, int* platformSound);
inline constexpr std::uint32_t kMovieCopyChunk = 1048576;

// Frame time from the stop position, the frame count and the duration (all
// as the graph reports them): a 60th of a second when the duration or the
// frame count is 0, else stop / frame count (the count's low 32 bits).
std::int64_t DirectShowFrameTime(std::int64_t stopPosition, std::int64_t frameCount, std::int64_t duration);

// The graph branch of the movie operations. -1 where the interface the
// operation needs is missing.
int PlayDirectShowMovie(DSHOW_MOVIE_PART* part);
int PauseDirectShowMovie(DSHOW_MOVIE_PART* part);
int SeekDirectShowMovie(DSHOW_MOVIE_PART* part, int milliseconds);
// Volume 0-10000 (clamped first) sets the graph volume volume - 10000.
int SetDirectShowMovieVolume(DSHOW_MOVIE_PART* part, int volume);
int SetDirectShowMovieRate(DSHOW_MOVIE_PART* part, double rate);
int TellDirectShowMovieTime(DSHOW_MOVIE_PART* part);
int GetDirectShowMovieTotalFrames(const DSHOW_MOVIE_PART* part);
std::int64_t GetDirectShowMovieFrameTime(const DSHOW_MOVIE_PART* part);
// Releases the interfaces (audio, seeking, control, graph, in that order),
// then destroys the renderer and frees the frame copy.
void ReleaseDirectShowMovie(DSHOW_MOVIE_PART* part);

}  // namespace VuDav
