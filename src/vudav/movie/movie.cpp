/*
 * Movie handles whose frames come from a Theora decoder, with the Vorbis track loaded as a
 * separate sound, or from the platform movie player when Theora fails for a file path. Theora
 * playback runs on its own clock. Each update adds the real time since the last update, scaled by
 * the play rate, to MovieTime, turns that into a frame, and advances the decoder to it before
 * running the update callback. Play, pause and seek keep ClockReading, MovieTime and the sound in
 * step. Each public handle call goes through GetMovieHandleData, which first waits out an async
 * load.
 */
#include "vudav/movie/movie.h"

#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/timer.h"
#include "vudav/movie/theora_decoder.h"
#include "vudav/sound/ogg_vorbis_track.h"
#include "vudav/sound/sound_load.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_system.h"

namespace VuDav {

namespace {

int g_movieSystemStarted = 0;

// Decoder switches that leave only the Ogg Vorbis decoder.
constexpr int kVorbisOnlyDecoders = -3;

// New entries start with no sound and no plane graphs, marked -1 so that deletion skips them.
void InitMovieHandleData(HANDLE_ENTRY_HEADER* entry) {
    auto* m = reinterpret_cast<MOVIE_HANDLE_DATA*>(entry);
    m->Sound = -1;
    m->YPlaneGraph = m->UVPlaneGraph = -1;
    m->MF.Sound = -1;
}

// StreamKind 0 is a file stream and any other value a memory stream; Stream is cleared, so a
// second call does nothing.
void CloseMovieStream(MOVIE_HANDLE_DATA* m) {
    if (!m->Stream) return;
    if (m->StreamKind == 0) CloseFileStream(m->Stream);
    else CloseMemStream(m->Stream);
    m->Stream = 0;
}

// Releases the plane graphs and the platform player first, then the Theora decoder, stream, sound
// and extracted sound image. The platform frame image is released only when it is not borrowed,
// and FrameImage is cleared in every case.
int DeleteMovieHandleData(HANDLE_ENTRY_HEADER* entry) {
    auto* m = reinterpret_cast<MOVIE_HANDLE_DATA*>(entry);
    if (m->YPlaneGraph >= 0) DeleteHandle(m->YPlaneGraph);
    if (m->UVPlaneGraph >= 0) DeleteHandle(m->UVPlaneGraph);
    m->YPlaneGraph = m->UVPlaneGraph = -1;
    ReleasePlatformMovie(m);
    if (m->TheoraFlag || m->Decoder) {
        if (m->Decoder) CloseTheoraDecoder(m->Decoder);
        CloseMovieStream(m);
        if (m->Sound >= 0) DeleteHandle(m->Sound);
        m->Sound = -1;
        if (m->SoundImage) VD_FREE(m->SoundImage);
        m->SoundImage = nullptr;
        m->SoundImageSize = 0;
        m->Decoder = nullptr;
        m->TheoraFlag = 0;
    }
    if (m->PlatformFrameImage.Pixels && !m->ImageBorrowed) ReleaseBaseImage(&m->PlatformFrameImage);
    m->FrameImage = nullptr;
    return 0;
}

// Movie time (µs) to time frame: the 128-bit product time × rate × 65536
// divided by 1,000,000 × 65536.
std::uint32_t FrameAtTime(std::int64_t movieTime, double frameRate) {
    // The frame rate becomes 16.16 fixed point before the multiply. Example: 2,000,000 µs at 30
    // fps is 2,000,000 × 1,966,080 / 65,536,000,000, which is frame 60.
    const std::uint64_t f = static_cast<std::uint64_t>(static_cast<std::int64_t>(TruncateToInt32(frameRate * 65536.0)));
    const std::uint64_t t = static_cast<std::uint64_t>(movieTime < 0 ? 0 : movieTime);
    UINT128 product{};
    Multiply64By64To128(&t, &f, &product);
    const std::uint64_t divisor = 1000000ull * 65536ull;
    std::uint64_t quotient = 0;
    Divide128By64(&product, &divisor, &quotient);
    return static_cast<std::uint32_t>(quotient);
}

// The start of a frame in microseconds, truncated: frame 45 at 30 fps gives 1,500,000.
std::int64_t TimeOfFrame(int frame, double frameRate) {
    return static_cast<std::int64_t>(TruncateToInt32(frame * (1000000.0 / frameRate)));
}

}  // namespace

// Scales a clock delta by the play rate in 16.16 fixed point; rates within about 1e-9 of 1 return
// the delta unchanged. Example: 1000 µs at rate 2 gives 1000 × 131072 / 65536 = 2000.
std::int64_t MovieClockStep(std::int64_t delta, double rate) {
    if (!(rate < 0.999999999 || rate > 1.0000000001)) return delta;
    const std::int64_t r = TruncateToInt32(rate * 65536.0);
    // A signed product: a delta or rate below zero never happens in play,
    // but the sign is kept rather than wrapped.
    const bool negative = (delta < 0) != (r < 0);
    const std::uint64_t a = static_cast<std::uint64_t>(delta < 0 ? -delta : delta);
    const std::uint64_t b = static_cast<std::uint64_t>(r < 0 ? -r : r);
    UINT128 product{};
    Multiply64By64To128(&a, &b, &product);
    const std::uint64_t divisor = 65536;
    std::uint64_t quotient = 0;
    Divide128By64(&product, &divisor, &quotient);
    const std::int64_t step = static_cast<std::int64_t>(quotient);
    return negative ? -step : step;
}

// At the last frame the movie stops only once its sound has finished, so a sound longer than the
// pictures plays out; with no sound it stops at once. Playing 0 with Paused 1 is the stopped
// state.
void StopOnLastFrameOnceSoundEnds(MOVIE_HANDLE_DATA* m, int sound) {
    if (sound < 0 || CheckSoundPlaying(sound) != 1) {
        m->Playing = 0;
        m->Paused = 1;
    }
}

// The callback runs whether or not a new frame came; CallbackRan records that it has run.
int RunMovieUpdateCallback(MOVIE_HANDLE_DATA* m) {
    if (m->UpdateCallback) {
        m->UpdateCallback(m, m->UserData);
        m->CallbackRan = 1;
    }
    return 0;
}

namespace {

int UpdateTheoraMovie(MOVIE_HANDLE_DATA* m) {
    THEORA_MOVIE_INFO info{};
    GetTheoraMovieInfo(m->Decoder, &info);
    const int n = info.TimeFrameCount;
    if (!m->Paused) {
        const std::int64_t now = GetNowMicroseconds();
        m->MovieTime += MovieClockStep(now - m->ClockReading, m->PlayRate);
        m->ClockReading = now;
        std::uint32_t frame = FrameAtTime(m->MovieTime, m->FrameRate);
        // Past the end, a looping movie (PlayType bit 2) wraps to the frame within the loop, and
        // any other movie holds on the last frame.
        if (n > 0 && frame >= static_cast<std::uint32_t>(n)) {
            if (m->PlayType & 2) frame %= static_cast<std::uint32_t>(n);
            else frame = static_cast<std::uint32_t>(n - 1);
        }
        const int cur = GetTheoraCurrentFrame(m->Decoder);
        const int f = static_cast<int>(frame);
        if (f != cur) {
            m->NewFrame = 1;
            int step;
            if (f < cur) {
                // A target behind the current frame means the loop wrapped, so the decoder steps
                // forward through the end: n 100, cur 98 and f 3 give a step of 5. A sound no
                // longer than the pictures is restarted so it starts the new pass with them.
                step = n - cur + f;
                if (!m->SoundLonger && m->Sound >= 0) PlaySoundHandle(m->Sound, 1, 1);
            } else {
                step = f - cur;
            }
            AdvanceTheoraFrames(m->Decoder, step);
            m->LastFrameChange = now;
        } else if (f == n - 1 && !(m->PlayType & 2)) {
            StopOnLastFrameOnceSoundEnds(m, m->Sound);
        }
    }
    return RunMovieUpdateCallback(m);
}

// The clock restarts from the decoder's current frame, so time spent paused is not counted. A
// sound longer than the pictures plays with the movie's play type and a shorter one once, since
// UpdateTheoraMovie restarts it at each wrap.
void PlayTheora(MOVIE_HANDLE_DATA* m) {
    m->ClockReading = GetNowMicroseconds();
    m->MovieTime = TimeOfFrame(GetTheoraCurrentFrame(m->Decoder), m->FrameRate);
    if (m->Sound >= 0) PlaySoundHandle(m->Sound, m->SoundLonger ? m->PlayType : 1, 0);
}

// Play type -1 keeps the stored one and 0 becomes 1. Only a paused movie starts. With resumeOnly 1
// it must also still be marked as playing, so a movie that was stopped, not paused with its state
// kept, is not restarted.
int PlayMovie(MOVIE_HANDLE_DATA* m, int playType, int resumeOnly) {
    if (playType == -1) playType = m->PlayType;
    if (playType == 0) playType = 1;
    if (!m->Paused) return 0;
    if (resumeOnly == 1 && !m->Playing) return 0;
    m->NewFrame = 0;
    m->Paused = 0;
    m->PlayType = playType;
    m->Playing = 1;
    if (m->TheoraFlag) PlayTheora(m);
    else PlayPlatformMovie(m);
    return 0;
}

int PauseMovie(MOVIE_HANDLE_DATA* m, int keepState) {
    if (m->Paused) return 0;
    if (m->TheoraFlag) {
        if (m->Sound >= 0) StopSoundHandle(m->Sound, 0);
        // The update runs before Paused is set, so the pictures catch up to the moment of the
        // pause.
        UpdateMovieHandle(m->Header.Handle);
    } else if (PausePlatformMovie(m) != 0) {
        return 0;
    }
    m->Paused = 1;
    // keepState leaves Playing at 1, so a later resume-only play restarts the movie.
    if (!keepState) m->Playing = 0;
    return 0;
}

template <typename F>
void ForEachMovie(F f) {
    HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_MOVIE);
    if (!t || !t->Initialized || t->Num == 0) return;
    // Only slots in the table's used range are visited, and never past MaxNum.
    for (int i = t->AreaMin; i <= t->AreaMax && i < t->MaxNum; ++i)
        if (HANDLE_ENTRY_HEADER* e = t->Slots[i]) f(reinterpret_cast<MOVIE_HANDLE_DATA*>(e));
}

}  // namespace

// Registers the movie handle type once; a second call, or a failed registration, returns -1.
int InitializeMovieSystem() {
    if (g_movieSystemStarted) return -1;
    if (InitializeHandleType(HANDLE_TYPE_MOVIE, sizeof(MOVIE_HANDLE_DATA), kMovieHandleMax, &InitMovieHandleData,
                             &DeleteMovieHandleData, nullptr, u"Movie") < 0)
        return -1;
    g_movieSystemStarted = 1;
    return 0;
}

// The platform player is shut down and every movie handle deleted before the type itself is
// removed.
int TerminateMovieSystem() {
    if (!g_movieSystemStarted) return -1;
    TerminatePlatformMovie();
    DeleteHandlesOfType(HANDLE_TYPE_MOVIE, nullptr);
    TerminateHandleType(HANDLE_TYPE_MOVIE);
    g_movieSystemStarted = 0;
    return 0;
}

int FillMovieLoadSettings(MOVIE_LOAD_SETTINGS* settings) {
    // No operation sets the library-wide options: all three stay 0.
    settings->RightHalfAlpha = 0;
    settings->Alpha = 0;
    settings->RgbConversion = 0;
    return 0;
}

int OpenMovieHandle(int graph, const MOVIE_LOAD_SETTINGS* settings, const char16_t* path, const void* memImage,
                    std::size_t memSize, int* width, int* height, int, int noSound, ASYNC_LOAD_JOB* asyncJob) {
    // An async job creates the handle in its loading state; once the entry is found, the async
    // count is dropped both when the open fails and when it succeeds.
    const int handle = CreateHandle(HANDLE_TYPE_MOVIE, asyncJob ? 1 : 0, -1);
    if (handle < 0) return -1;
    auto* m = reinterpret_cast<MOVIE_HANDLE_DATA*>(GetHandleEntry(handle));
    if (!m) return -1;
    m->Graph = graph;
    if (settings) m->LoadSettings = *settings;
    const STREAM_CALLBACKS* callbacks = nullptr;
    if (path) {
        const STREAM_HANDLE file = OpenStreamFile(path, 0, 1, 0);
        m->Stream = file;
        m->StreamKind = 0;
        callbacks = GetFileStreamCallbacks();
    } else if (memImage && memSize <= 0xFFFFFFFFu) {
        m->Stream = reinterpret_cast<STREAM_DATA>(OpenMemStream(memImage, static_cast<std::uint32_t>(memSize)));
        m->StreamKind = 1;
        callbacks = GetMemStreamCallbacks();
    }
    bool ok = false;
    if (m->Stream) m->Decoder = OpenTheoraDecoder(callbacks, m->Stream, kMovieStockCount, 0, asyncJob);
    if (!m->Decoder) {
        CloseMovieStream(m);
        m->FrameShown = 0;
    } else {
        THEORA_MOVIE_INFO info{};
        GetTheoraMovieInfo(m->Decoder, &info);
        m->Width = info.Width;
        m->Height = info.Height;
        if (width) *width = info.Width;
        if (height) *height = info.Height;
        m->TotalFrames = info.TimeFrameCount;
        m->FrameRate = info.FrameRate;
        // Length is in milliseconds: 300 frames at 30 fps give 10000.
        m->Length = TruncateToInt32(1000.0 / info.FrameRate * info.TimeFrameCount);
        m->Sound = -1;
        if (!noSound) {
            SOUND_LOAD_SETTINGS s{};
            FillSoundLoadSettings(&s);
            s.KeepOnDeleteAll = 1;
            s.DecoderDisableFlags = kVorbisOnlyDecoders;
            s.DecoderParamB = 1;
            // Streamed from the track's own pages, read once more from the
            // movie's start (the decode thread owns the movie's stream).
            s.CreateMode = 2;
            // The sound image is extracted through a second stream over the same file or memory,
            // so the decoder's stream is left as it is.
            if (path) {
                if (const STREAM_HANDLE file = OpenStreamFile(path, 0, 1, 0)) {
                    m->SoundImage = ExtractVorbisTrack(GetFileStreamCallbacks(), file, &m->SoundImageSize);
                    CloseFileStream(file);
                }
            } else if (MEMORY_STREAM* image = OpenMemStream(memImage, static_cast<std::uint32_t>(memSize))) {
                m->SoundImage =
                    ExtractVorbisTrack(GetMemStreamCallbacks(), reinterpret_cast<STREAM_DATA>(image), &m->SoundImageSize);
                CloseMemStream(reinterpret_cast<STREAM_DATA>(image));
            }
            m->Sound = m->SoundImage ? LoadSoundFromMemImageCore(&s, 1, -1, m->SoundImage,
                                                                 static_cast<std::int64_t>(m->SoundImageSize), 1, -1,
                                                                 0, 0)
                                     : -1;
            if (m->Sound >= 0) {
                const std::int64_t soundMs = GetSoundTotalTime(m->Sound);
                m->SoundLength = soundMs > 2147483647 ? 2147483647 : soundMs < 0 ? 0 : static_cast<int>(soundMs);
                m->SoundFrequency = GetSoundHandleFrequency(m->Sound);
                // SoundLonger decides whether the sound plays with the movie's play type or is
                // restarted at each wrap.
                m->SoundLonger = m->SoundLength > m->Length ? 1 : 0;
            } else {
                m->Sound = -1;
                if (m->SoundImage) VD_FREE(m->SoundImage);
                m->SoundImage = nullptr;
                m->SoundImageSize = 0;
            }
        }
        m->PlayRate = 1.0;
        m->TheoraFlag = 1;
        m->FrameImage = GetTheoraFrameImage(m->Decoder);
        ok = true;
    }
    if (!ok) {
        if (!path) {
            AddLogW(u"ムービーファイルオープン処理時に失敗しました");
        } else {
            std::size_t i = 0;
            // Only a file path can fall back to the platform player. The path is copied with
            // forward slashes turned into backslashes and cut so it fits kMoviePathMax with its
            // terminator.
            for (; path[i] && i + 1 < kMoviePathMax; ++i) m->Path[i] = path[i] == u'/' ? u'\\' : path[i];
            m->Path[i] = 0;
            if (OpenPlatformMovie(m) == -1) {
                AddLogW(u"ムービーファイルオープン処理時にエラーが発生しました");
            } else {
                ok = true;
                m->Width = m->PlatformFrameImage.Width;
                m->Height = m->PlatformFrameImage.Height;
                if (width) *width = m->Width;
                if (height) *height = m->Height;
                m->FrameImage = &m->PlatformFrameImage;
            }
        }
        if (!ok) {
            if (asyncJob) DecrementHandleASyncCount(handle);
            DeleteHandle(handle);
            return -1;
        }
    }
    m->NewFrame = 0;
    m->Paused = 1;
    m->Playing = 0;
    m->PlayType = 1;
    if (asyncJob) DecrementHandleASyncCount(handle);
    return handle;
}

MOVIE_HANDLE_DATA* GetMovieHandleData(int handle) {
    // The handle's type bits must name the movie type before the table is consulted.
    if ((handle & HANDLE_TYPE_MASK) != (HANDLE_TYPE_MOVIE << HANDLE_TYPE_SHIFT)) return nullptr;
    HANDLE_ENTRY_HEADER* e = GetHandleEntry(handle);
    if (!e) return nullptr;
    if (e->ASyncLoadCount) {
        // The entry is fetched again after waiting, since a failed async load can delete the
        // handle.
        WaitHandleASyncLoad(handle);
        e = GetHandleEntry(handle);
        if (!e) return nullptr;
    }
    return reinterpret_cast<MOVIE_HANDLE_DATA*>(e);
}

int PlayMovieHandle(int handle, int playType, int resumeOnly) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    return PlayMovie(m, playType, resumeOnly);
}

int PauseMovieHandle(int handle, int keepState) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    return PauseMovie(m, keepState);
}

int PauseMoviesOnDeactivate() {
    if (!g_movieSystemStarted) return -1;
    ForEachMovie([](MOVIE_HANDLE_DATA* m) {
        if (!m->Paused) PauseMovie(m, 1);
    });
    return 0;
}

int ResumeMoviesAfterActivate() {
    if (!g_movieSystemStarted) return -1;
    ForEachMovie([](MOVIE_HANDLE_DATA* m) {
        if (m->Paused && m->Playing) PlayMovie(m, m->PlayType, 1);
    });
    return 0;
}

int SeekMovieHandle(int handle, int milliseconds) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    m->NewFrame = 0;
    if (!m->TheoraFlag) return SeekPlatformMovie(m, milliseconds) == 0 ? 0 : -1;
    // Seeking to or beyond the length fails and leaves the movie where it was.
    if (milliseconds >= m->Length) return -1;
    // In 64 bits: a 32-bit product wraps past 35.8 minutes.
    SeekTheoraTime(m->Decoder, static_cast<std::int64_t>(milliseconds) * 1000);
    // MovieTime is snapped to the start of the frame the decoder landed on.
    m->MovieTime = TimeOfFrame(GetTheoraCurrentFrame(m->Decoder), m->FrameRate);
    // The clock runs on from the seek: the time since the last update
    // passed before it, and would otherwise put the pictures that far
    // ahead of the sound, which starts at the seek's point.
    m->ClockReading = GetNowMicroseconds();
    if (m->Sound >= 0) {
        // The sound is stopped, moved to the seek point, and restarted only if the movie is
        // playing and not paused.
        if (m->Playing) StopSoundHandle(m->Sound, 0);
        SetSoundCurrentTime(milliseconds < 0 ? 0 : milliseconds, m->Sound);
        if (m->Playing && !m->Paused) PlaySoundHandle(m->Sound, 1, 0);
    }
    return 0;
}

int TellMovieTime(int handle) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    if (!m->TheoraFlag) return TellPlatformMovieTime(m);
    UpdateMovieHandle(handle);
    // The decoder is brought up to date first; then the current frame's start is reported in
    // milliseconds, so frame 45 at 30 fps gives 1500.
    return TruncateToInt32((GetTheoraCurrentFrame(m->Decoder) * 1000.0) / m->FrameRate);
}

int SetMovieVolume(int volume, int handle) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    // A Theora movie without a sound ignores the volume.
    if (m->TheoraFlag && m->Sound >= 0) SetSoundHandleVolumeDbScale(volume, m->Sound);
    else if (!m->TheoraFlag) SetPlatformMovieVolume(m, volume);
    return 0;
}

int SetMoviePlayRate(int handle, double rate) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    if (m->TheoraFlag) {
        m->PlayRate = rate;
        if (m->Sound >= 0) {
            // The sound's frequency is scaled by the rate so it speeds up or slows down with the
            // pictures; a product outside the positive int range is passed as 0.
            const double f = m->SoundFrequency * rate;
            SetSoundHandleFrequency(f > 0.0 && f < 2147483647.0 ? static_cast<int>(f) : 0, m->Sound);
        }
    } else {
        SetPlatformMovieRate(m, rate);
    }
    return 0;
}

int GetMoviePlayState(int handle) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    return m->TheoraFlag ? m->Playing : GetPlatformMoviePlayState(m);
}

int GetMovieTotalFrames(int handle) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    return m->TheoraFlag ? m->TotalFrames : GetPlatformMovieTotalFrames(m);
}

std::int64_t GetMovieFrameTime(int handle) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    if (!m->TheoraFlag) return GetPlatformMovieFrameTime(m);
    // The length of one frame in microseconds, 33333 at 30 fps.
    return static_cast<std::int64_t>(TruncateToInt32(1000000.0 / m->FrameRate));
}

int SetMovieUpdateCallback(int handle, MOVIE_UPDATE_CALLBACK callback, int userData) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    m->UpdateCallback = callback;
    m->UserData = userData;
    return 0;
}

int UpdateMovieHandle(int handle, int) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    if (!m->TheoraFlag) return UpdatePlatformMovie(m);
    // Theora movies advance their clock and frame here and then run the callback.
    return UpdateTheoraMovie(m);
}

int MarkMovieSurfaceLost(int handle) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(handle);
    if (!m) return -1;
    // Only Theora movies have decoder surfaces to mark.
    if (m->TheoraFlag && m->Decoder) MarkTheoraSurfaceLost(m->Decoder);
    return 0;
}

int MarkAllMovieSurfacesLost() {
    // This call returns 0 when the system has not started, where the other system-wide calls
    // return -1.
    if (!g_movieSystemStarted) return 0;
    ForEachMovie([](MOVIE_HANDLE_DATA* m) {
        if (m->TheoraFlag && m->Decoder) MarkTheoraSurfaceLost(m->Decoder);
    });
    return 0;
}

}  // namespace VuDav
