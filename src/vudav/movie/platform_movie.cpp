/*
 * Chooses a player for each platform movie and holds the filter graph's branch of the movie
 * operations. OpenPlatformMovie tries the media framework's reader first, unless the switch is
 * set, and then the graph. Either open may replace movie->Path with a temporary copy made by
 * CopyStreamToTemporaryFile. ReleasePlatformMovieFiles drops the movie's sound handle before
 * DeleteMovieTemporaryFile removes the file that sound may stream from. The graph helpers each
 * forward one call to an interface the graph gave, and they turn positions in 100-ns units into
 * milliseconds or microseconds.
 */
#include "vudav/movie/platform_movie.h"

#include <cstring>

#include "vudav/base/com_call.h"
#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/win_api.h"
#include "vudav/file/win_file.h"
#include "vudav/media/media_foundation.h"
#include "vudav/movie/platform_render.h"

namespace VuDav {
namespace {

// A 60th of a second, in 100-ns units.
constexpr std::int64_t kDefaultFrameTime = 166666;

}  // namespace

namespace {
// Read only by OpenPlatformMovie, so changing it affects later opens, not movies already open.
int g_mediaFoundationOff = 0;
}  // namespace

void SetMediaFoundationMoviesOff(int off) { g_mediaFoundationOff = off ? 1 : 0; }

// Returns -1 only when both players refuse the file; any other result from the reader's open
// counts as success. The temporary flag is cleared before each try so that each open starts
// without a copy.
int OpenPlatformMovie(MOVIE_HANDLE_DATA* movie) {
    movie->TemporaryFile = 0;
    int width = 0, height = 0;
    if (!g_mediaFoundationOff && OpenMovieByMediaFoundation(movie, movie->Path, &width, &height, 0, nullptr) != -1)
        return 0;
    movie->TemporaryFile = 0;
    return OpenMovieByDirectShow(movie, movie->Path, &width, &height, 0, nullptr) == -1 ? -1 : 0;
}

int TerminatePlatformMovie() { return ShutdownMediaFoundation(); }

// The size comes from seeking to the end and reading the position, and the stream is then rewound,
// so the copy always starts at byte 0.
int CopyStreamToTemporaryFile(MOVIE_HANDLE_DATA* movie, STREAM_HANDLE stream, const char16_t* extension) {
    const STREAM_FUNCTION_TABLE* t = GetStreamFunctionTable();
    if (movie->TemporaryFile) {
        t->Close(stream);
        return -1;
    }
    t->Seek(stream, 0, STREAM_SEEKTYPE_END);
    const std::int64_t size = t->Tell(stream);
    t->Seek(stream, 0, STREAM_SEEKTYPE_SET);
    if (size < 0) {
        t->Close(stream);
        return -1;
    }
    void* buffer = VD_ALLOC(kMovieCopyChunk);
    if (!buffer) {
        t->Close(stream);
        return -1;
    }
    const host::HANDLE file = CreateTempFileForWrite(movie->Path, sizeof movie->Path, extension);
    if (!file) {
        t->Close(stream);
        VD_FREE(buffer);
        return -1;
    }
    movie->TemporaryFile = 1;
    std::int64_t left = size;
    while (left > 0) {
        // Each pass moves at most one chunk. For example, a file of 2,621,440 bytes goes over as
        // 1,048,576, then 1,048,576, then 524,288.
        const std::uint32_t chunk = left > kMovieCopyChunk ? kMovieCopyChunk : static_cast<std::uint32_t>(left);
        const std::size_t got = t->Read(buffer, 1, chunk, stream);
        std::uint32_t written = 0;
        if (got > 0) WriteFileData(file, buffer, static_cast<std::uint32_t>(got), &written);
        // A short read or write ends the copy: what was written is handed on.
        if (got != chunk || written != chunk) break;
        left -= chunk;
    }
    t->Close(stream);
    CloseFileForWrite(file);
    VD_FREE(buffer);
    return 0;
}

// Clears the flag after the delete, so a second call does nothing.
int DeleteMovieTemporaryFile(MOVIE_HANDLE_DATA* movie) {
    if (!movie->TemporaryFile) return 0;
    EnsureWinApiTable();
    CallDeleteFileW(movie->Path);
    movie->TemporaryFile = 0;
    return 0;
}

int ReleasePlatformMovieFiles(MOVIE_HANDLE_DATA* movie, int* platformSound) {
    // The sound may still stream from the temporary copy: it goes first.
    if (platformSound && *platformSound > 0) DeleteHandle(*platformSound);
    if (platformSound) *platformSound = -1;
    return DeleteMovieTemporaryFile(movie);
}

// Example: a stop position of 100,000,000 (10 s) with 300 frames gives 333,333 units per frame.
std::int64_t DirectShowFrameTime(std::int64_t stopPosition, std::int64_t frameCount, std::int64_t duration) {
    // A frame count of 0 would divide by zero: it counts as no duration.
    const std::int64_t count = static_cast<std::int32_t>(static_cast<std::uint32_t>(frameCount));
    if (duration == 0 || count == 0) return kDefaultFrameTime;
    return stopPosition / count;
}

int PlayDirectShowMovie(DSHOW_MOVIE_PART* part) {
    if (part->MediaControl) part->MediaControl->Run();
    return 0;
}

int PauseDirectShowMovie(DSHOW_MOVIE_PART* part) {
    if (!part->MediaControl) return -1;
    part->MediaControl->Pause();
    return 0;
}

int SeekDirectShowMovie(DSHOW_MOVIE_PART* part, int milliseconds) {
    if (!part->MediaSeeking) return -1;
    // Milliseconds to 100-ns units: 2500 ms gives 25,000,000.
    std::int64_t position = static_cast<std::int64_t>(milliseconds) * 10000;
    part->MediaSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    return 0;
}

int SetDirectShowMovieVolume(DSHOW_MOVIE_PART* part, int volume) {
    if (volume < 0) volume = 0;
    if (volume > 10000) volume = 10000;
    if (!part->BasicAudio) return -1;
    // The graph's volume is in hundredths of a decibel, from -10000 up to 0. So 10000 maps to 0
    // (full volume) and 0 maps to -10000.
    part->BasicAudio->put_Volume(volume - 10000);
    return 0;
}

int SetDirectShowMovieRate(DSHOW_MOVIE_PART* part, double rate) {
    if (!part->MediaSeeking) return -1;
    part->MediaSeeking->SetRate(rate);
    return 0;
}

int TellDirectShowMovieTime(DSHOW_MOVIE_PART* part) {
    if (!part->MediaSeeking) return -1;
    std::int64_t position = 0;
    if (part->MediaSeeking->GetCurrentPosition(&position) != host::S_OK) return -1;
    // 100-ns units to milliseconds: 25,000,000 gives 2500.
    return static_cast<int>(static_cast<double>(position) / 10000.0);
}

int GetDirectShowMovieTotalFrames(const DSHOW_MOVIE_PART* part) {
    return static_cast<int>(static_cast<std::uint32_t>(part->FrameCount));
}

// Divided by 10 to turn 100-ns units into microseconds, the unit the reader's branch also returns.
std::int64_t GetDirectShowMovieFrameTime(const DSHOW_MOVIE_PART* part) { return part->FrameTime / 10; }

void ReleaseDirectShowMovie(DSHOW_MOVIE_PART* part) {
    if (part->BasicAudio) part->BasicAudio->Release();
    if (part->MediaSeeking) part->MediaSeeking->Release();
    if (part->MediaControl) part->MediaControl->Release();
    if (part->Graph) part->Graph->Release();
    part->BasicAudio = nullptr;
    part->MediaSeeking = nullptr;
    part->MediaControl = nullptr;
    part->Graph = nullptr;
    DeleteMovieRender(part->Renderer);
    part->Renderer = nullptr;
    if (part->FrameCopy) VD_FREE(part->FrameCopy);
    part->FrameCopy = nullptr;
    part->FrameCopySize = 0;
}

}  // namespace VuDav
