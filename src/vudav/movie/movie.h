// Movie handles (handle type 6): a movie shown through a graph. Ogg Theora
// is decoded by the library's own decoder, with the file's Vorbis track as a
// sound handle beside it; the movie clock advances with the elapsed time at
// every draw of the graph.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/media/dshow.h"
#include "host/media/media.h"
#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/file/stream.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/image/base_image.h"

namespace VuDav {

inline constexpr int kMovieHandleMax = 100;
inline constexpr int kMovieStockCount = 20;
inline constexpr int kMoviePathMax = 1536;

struct THEORA_DECODER;
struct MOVIE_HANDLE_DATA;
using MOVIE_UPDATE_CALLBACK = void (*)(MOVIE_HANDLE_DATA* movie, int userData);

// A movie the media framework's source reader decodes: the reader, the
// stream's and the asked types, the frame's planes and its X8R8G8B8 image,
// and the clock, which counts in the source's own frame rate.
struct MF_MOVIE_PART {
    host::IMFSourceReader* Reader;
    host::IMFMediaType* NativeType;
    host::IMFMediaType* OutputType;
    int Width, Height;
    int RateNumerator, RateDenominator;
    int AspectNumerator, AspectDenominator;
    std::int64_t LastSampleTime;  // 100 ns; -1 when none
    int LastReadFrame;            // -1 when none
    std::int64_t Duration;        // 100 ns
    int TotalFrames;
    std::uint8_t* RgbBuffer;
    int WantedFrame;
    std::int64_t ClockReading;  // µs
    std::int64_t MovieTime;     // µs
    int Sound;
    int SoundFrequency;
    int SoundLength;
    double PlayRate;
    std::uint8_t* YBuffer;
    std::uint8_t* UVBuffer;
    int YWidth, YHeight, YPitch;
    int UVWidth, UVHeight, UVPitch;
    int RgbUpToDate, PlanesUpToDate;
    std::int64_t FrameTime;  // 100 ns
    // Counts the frames converted into the RGB buffer; the graph side
    // notes the last it took.
    int RgbSerial, ShownSerial;
};

class D_CMovieRender;

// The graph player's part of a movie: the interfaces the graph gave (any
// may be missing), the renderer, the timing read at open, and the copy of
// the renderer's newest frame the main thread takes (the frame image shows
// that copy, never a buffer the streaming thread may be writing).
struct DSHOW_MOVIE_PART {
    host::IGraphBuilder* Graph;
    host::IMediaControl* MediaControl;
    host::IMediaSeeking* MediaSeeking;
    host::IBasicAudio* BasicAudio;
    D_CMovieRender* Renderer;
    std::int64_t FrameTime;   // 100-ns units
    std::int64_t FrameCount;
    std::uint8_t* FrameCopy;
    std::size_t FrameCopySize;
};

struct MOVIE_HANDLE_DATA {
    HANDLE_ENTRY_HEADER Header;
    int Graph;
    int PlayType;
    int TheoraFlag;
    THEORA_DECODER* Decoder;
    std::int64_t ClockReading;
    std::int64_t MovieTime;
    int Length;
    int TotalFrames;
    STREAM_DATA Stream;
    int StreamKind;
    double FrameRate;
    int SoundLonger;
    int FrameShown;
    int Sound;
    int SoundFrequency;
    int SoundLength;
    // The Vorbis track's own pages, which the sound streams from (freed
    // after the sound handle).
    std::uint8_t* SoundImage;
    std::size_t SoundImageSize;
    double PlayRate;
    std::int64_t LastFrameChange;
    std::int64_t StopPosition;
    int Width, Height;
    MOVIE_LOAD_SETTINGS LoadSettings;
    int Playing;
    int Paused;
    int CallbackRan;
    BASEIMAGE PlatformFrameImage;
    int ImageBorrowed;
    int NewFrame;
    BASEIMAGE* FrameImage;
    int YPlaneGraph, UVPlaneGraph;
    MOVIE_UPDATE_CALLBACK UpdateCallback;
    int UserData;
    MF_MOVIE_PART MF;
    DSHOW_MOVIE_PART DS;
    int TemporaryFile;
    char16_t Path[kMoviePathMax];
};

int InitializeMovieSystem();
int TerminateMovieSystem();
int FillMovieLoadSettings(MOVIE_LOAD_SETTINGS* settings);
int OpenMovieHandle(int graph, const MOVIE_LOAD_SETTINGS* settings, const char16_t* path, const void* memImage,
                    std::size_t memSize, int* width, int* height, int unused, int noSound, ASYNC_LOAD_JOB* asyncJob);
MOVIE_HANDLE_DATA* GetMovieHandleData(int handle);
int PlayMovieHandle(int handle, int playType, int resumeOnly);
int PauseMovieHandle(int handle, int keepState);
int PauseMoviesOnDeactivate();
int ResumeMoviesAfterActivate();
int SeekMovieHandle(int handle, int milliseconds);
int TellMovieTime(int handle);
int SetMovieVolume(int volume, int handle);
int SetMoviePlayRate(int handle, double rate);
int GetMoviePlayState(int handle);
int GetMovieTotalFrames(int handle);
std::int64_t GetMovieFrameTime(int handle);
int SetMovieUpdateCallback(int handle, MOVIE_UPDATE_CALLBACK callback, int userData);
int UpdateMovieHandle(int handle, int unused = 0);
int MarkMovieSurfaceLost(int handle);
// Every movie's surface (a device reset).
int MarkAllMovieSurfacesLost();

// Other formats go to the platform players (platform_movie.cpp), which this
// host does not have: opening logs why and answers -1; ending shuts down
// what was started.
int OpenPlatformMovie(MOVIE_HANDLE_DATA* movie);
int TerminatePlatformMovie();
// The platform branch of each movie operation (platform_mf_movie.cpp).
int PlayPlatformMovie(MOVIE_HANDLE_DATA* movie);
int PausePlatformMovie(MOVIE_HANDLE_DATA* movie);
int SeekPlatformMovie(MOVIE_HANDLE_DATA* movie, int milliseconds);
int SeekPlatformMovieToFrame(MOVIE_HANDLE_DATA* movie, int frame);
int SetPlatformMovieVolume(MOVIE_HANDLE_DATA* movie, int volume);
int SetPlatformMovieRate(MOVIE_HANDLE_DATA* movie, double rate);
int TellPlatformMovieTime(MOVIE_HANDLE_DATA* movie);
int GetPlatformMoviePlayState(MOVIE_HANDLE_DATA* movie);
int GetPlatformMovieTotalFrames(MOVIE_HANDLE_DATA* movie);
std::int64_t GetPlatformMovieFrameTime(MOVIE_HANDLE_DATA* movie);
int UpdatePlatformMovie(MOVIE_HANDLE_DATA* movie);
// Shared by the Theora and platform updates: the movie clock's step for
// `delta` microseconds of real time at `rate` (16.16 fixed point, the
// product truncated toward zero; a rate within 1e-9 of 1 steps by delta);
// a movie that does not loop stopped on its last frame once its sound has
// ended; the caller's update callback run (returns 0).
std::int64_t MovieClockStep(std::int64_t delta, double rate);
void StopOnLastFrameOnceSoundEnds(MOVIE_HANDLE_DATA* movie, int sound);
int RunMovieUpdateCallback(MOVIE_HANDLE_DATA* movie);
int ReleasePlatformMovie(MOVIE_HANDLE_DATA* movie);
// The frame the clock wants, read forward from the reader into the planes
// and (rgb) converted into the RGB image. 0, or -1 when no frame could be
// read (the end of the stream or an error: the image keeps the last frame).
int ReadMFMovieFrame(MOVIE_HANDLE_DATA* movie, int rgb, int planes, ASYNC_LOAD_JOB* asyncJob);
int AdvanceMFMovieFrames(MOVIE_HANDLE_DATA* movie, int count);

// What graphs see of the movie layer: the open and settings hooks of graph
// loads, and the movie step before every draw. Start-up registers them.
void InstallMovieGraphHooks();
// The graph loader's open: the movie, with the graph's new-frame callback.
int OpenMovieHandleForGraph(int graph, const MOVIE_LOAD_SETTINGS* settings, const char16_t* path,
                            const void* memImage, std::size_t memSize, int* width, int* height, int movieOption,
                            int reserved, int asyncThread);
// The graph side's new-frame callback.
void UpdateGraphMovieFrame(MOVIE_HANDLE_DATA* movie, int graph);
// The device conversion of a frame's plane graphs into its graph: the
// graph filters' YUV to RGB (type 14, or 16 with right-half alpha) from the
// Y graph with the UV graph; `rect` is the Y graph's part to convert, null
// for all of it. Start-up registers it (the filters stand beside the movie
// layer, not below it); without it every device takes the RGB image.
using MOVIE_PLANE_FILTER = int (*)(int yGraph, int uvGraph, int dest, const host::RECT* rect, int type);
void SetMoviePlaneFilter(MOVIE_PLANE_FILTER filter);

}  // namespace VuDav
