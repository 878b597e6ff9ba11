// Movies through the media framework's source reader: the video track read
// forward frame by frame as the movie clock asks, into a luminance plane
// and an interleaved chroma plane, converted to X8R8G8B8 for the graph; the
// sound track loaded beside it as a sound handle by the framework's sound
// decoder. The platform branch of every movie operation.
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"
#include "vudav/file/stream.h"
#include "vudav/media/media_foundation.h"
#include "vudav/movie/movie.h"
#include "vudav/movie/platform_mf.h"
#include "vudav/movie/platform_movie.h"
#include "vudav/movie/theora_decoder.h"
#include "vudav/sound/sound_convert.h"
#include "vudav/sound/sound_load.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_system.h"

namespace VuDav {
namespace {

using MF_CREATE_MEDIA_TYPE_FUNCTION = HRESULT (*)(host::IMFMediaType** type);
using MF_CREATE_SOURCE_READER_FROM_URL_FUNCTION = HRESULT (*)(host::LPCWSTR url, host::IMFAttributes* attributes,
                                                              host::IMFSourceReader** reader);

constexpr int kMFCopyChunk = 1048576;

// Rounds up to a multiple of 16 by adding 15 and clearing the low four bits: 100 gives 112, 112
// stays 112.
int RoundUp16(int v) { return (v + 15) & ~15; }

template <class T>
void ReleaseInterface(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// PlatformFrameImage.Pixels points into RgbBuffer, so callers clear it alongside this.
void FreeMFBuffers(MF_MOVIE_PART* mf) {
    if (mf->RgbBuffer) VD_FREE(mf->RgbBuffer);
    if (mf->YBuffer) VD_FREE(mf->YBuffer);
    if (mf->UVBuffer) VD_FREE(mf->UVBuffer);
    mf->RgbBuffer = mf->YBuffer = mf->UVBuffer = nullptr;
}

// Calls the entry point through the API table; the open checks that the entry points exist before
// any call here. Returns null when the reader refuses the path.
host::IMFSourceReader* CreateReader(const char16_t* path) {
    auto* create = reinterpret_cast<MF_CREATE_SOURCE_READER_FROM_URL_FUNCTION>(WinAPIData.MFCreateSourceReaderFromURL);
    host::IMFSourceReader* reader = nullptr;
    if (host::Failed(create(reinterpret_cast<host::LPCWSTR>(path), nullptr, &reader))) return nullptr;
    return reader;
}

// Seeks work on this copy, so the movie's fields change only after the reader has taken the new
// position (see TakeClock).
MF_MOVIE_CLOCK ClockOf(const MF_MOVIE_PART& mf) {
    return MF_MOVIE_CLOCK{mf.RateNumerator, mf.RateDenominator, mf.TotalFrames, mf.WantedFrame, mf.MovieTime,
                          mf.LastSampleTime, mf.LastReadFrame, mf.RgbUpToDate, mf.PlanesUpToDate};
}

// Writes back only the fields a seek can change; the rate and the total stay as the open set them.
void TakeClock(MF_MOVIE_PART* mf, const MF_MOVIE_CLOCK& c) {
    mf->WantedFrame = c.WantedFrame;
    mf->MovieTime = c.MovieTime;
    mf->LastSampleTime = c.LastSampleTime;
    mf->LastReadFrame = c.LastReadFrame;
    mf->RgbUpToDate = c.RgbUpToDate;
    mf->PlanesUpToDate = c.PlanesUpToDate;
}

// The frame comes to the graph as the RGB image: the device conversion of
// plane graphs is not offered for these movies.
int RefreshMFFrame(MOVIE_HANDLE_DATA* m) { return ReadMFMovieFrame(m, 1, 0, nullptr); }

// The reader's position (100 ns) set, or false.
bool SetReaderPosition(MF_MOVIE_PART* mf, std::int64_t position) {
    // A position with the null format GUID is read as a time in 100-ns units, passed as a signed
    // 64-bit value.
    host::PROPVARIANT at{};
    at.vt = host::VT_I8;
    at.uhVal = static_cast<std::uint64_t>(position);
    return !host::Failed(mf->Reader->SetCurrentPosition(host::MF_GUID_NULL, at));
}

// What every seek does once the reader stands at the new place.
void AfterSeek(MOVIE_HANDLE_DATA* m) {
    MF_MOVIE_PART* mf = &m->MF;
    // The sound is stopped before its time is set and restarted only when the movie plays
    // unpaused. MovieTime is in microseconds, so 2,500,000 becomes 2500 ms.
    if (mf->Sound >= 0) {
        if (m->Playing) StopSoundHandle(mf->Sound, 0);
        SetSoundCurrentTime(mf->MovieTime / 1000, mf->Sound);
        if (m->Playing && !m->Paused) PlaySoundHandle(mf->Sound, 1, 0);
    }
}

}  // namespace

// The path parameter is unused: movie->Path is read instead, since a temporary copy replaces it.
// Returns 0 on success and -1 on any failure.
int OpenMovieByMediaFoundation(MOVIE_HANDLE_DATA* movie, const char16_t*, int* width, int* height, int,
                               ASYNC_LOAD_JOB* asyncJob) {
    EnsureWinApiTable();
    MF_MOVIE_PART* mf = &movie->MF;
    movie->PlatformFrameImage.Pixels = nullptr;
    movie->CallbackRan = 0;
    // Zeroing is followed by -1 markers. LastReadFrame -1 against WantedFrame 0 makes the first
    // read loop fetch at least one sample.
    std::memset(mf, 0, sizeof *mf);
    mf->Sound = -1;
    mf->LastSampleTime = -1;
    mf->LastReadFrame = -1;
    // Without the framework's modules or entry points the open fails without
    // a word, and the graph player is tried.
    if (!HasMediaFoundationMovieEntryPoints()) return -1;
    // The framework is started only when it is not yet running; a failed start is logged and the
    // graph player gets its turn.
    if (!GetMediaFoundationStartedFlag() && StartMediaFoundationOnce() != host::S_OK) {
        AddLogRawW(u"MFStartup Error\n");
        return -1;
    }
    mf->Reader = CreateReader(movie->Path);
    if (!mf->Reader) {
        // A file the reader cannot open by name (an archive member, among
        // others) is tried once more as a temporary copy.
        if (movie->TemporaryFile) return -1;
        const STREAM_HANDLE stream = OpenStreamFile(movie->Path, 0, 1, 0);
        if (!stream) return -1;
        // On success the copy's path replaces movie->Path, so the second reader opens the copy;
        // the stream is closed either way.
        if (CopyStreamToTemporaryFile(movie, stream, nullptr) != 0) return -1;
        mf->Reader = CreateReader(movie->Path);
        if (!mf->Reader) {
            DeleteMovieTemporaryFile(movie);
            return -1;
        }
    }
    // Undoes everything made so far. Null members are skipped, so it fits any point after the
    // reader exists, and it removes a temporary copy if one was made.
    auto fail = [&]() {
        ReleaseInterface(mf->Reader);
        ReleaseInterface(mf->NativeType);
        ReleaseInterface(mf->OutputType);
        FreeMFBuffers(mf);
        movie->PlatformFrameImage.Pixels = nullptr;
        DeleteMovieTemporaryFile(movie);
        return -1;
    };
    if (host::Failed(mf->Reader->GetCurrentMediaType(host::MF_SOURCE_READER_FIRST_VIDEO_STREAM, &mf->NativeType)))
        return fail();
    // The framework packs two 32-bit values in one UINT64, the high half first. For example,
    // 1920×1080 is 1920 << 32 | 1080, and the rate is numerator << 32 | denominator.
    std::uint64_t size = 0, rate = 0, aspect = 0;
    if (host::Failed(mf->NativeType->GetUINT64(host::MF_MT_FRAME_SIZE, &size))) return fail();
    if (host::Failed(mf->NativeType->GetUINT64(host::MF_MT_FRAME_RATE, &rate)) ||
        host::Failed(mf->NativeType->GetUINT64(host::MF_MT_PIXEL_ASPECT_RATIO, &aspect)))
        return fail();
    mf->Width = static_cast<int>(static_cast<std::uint32_t>(size >> 32));
    mf->Height = static_cast<int>(static_cast<std::uint32_t>(size));
    // A size no graph can take is refused here, whatever the reader said.
    if (mf->Width < 1 || mf->Height < 1 || mf->Width > 16384 || mf->Height > 16384) return fail();
    mf->RateNumerator = static_cast<int>(static_cast<std::uint32_t>(rate >> 32));
    mf->RateDenominator = static_cast<int>(static_cast<std::uint32_t>(rate));
    mf->AspectNumerator = static_cast<int>(static_cast<std::uint32_t>(aspect >> 32));
    mf->AspectDenominator = static_cast<int>(static_cast<std::uint32_t>(aspect));
    host::PROPVARIANT duration{};
    if (host::Failed(mf->Reader->GetPresentationAttribute(host::MF_SOURCE_READER_MEDIASOURCE, host::MF_PD_DURATION,
                                                          &duration)))
        return fail();
    // The duration is in 100-ns units. For example, 10 s (100,000,000) at 30/1 gives 100,000,000 ×
    // 30 / (1 × 10,000,000) = 300 frames.
    mf->Duration = static_cast<std::int64_t>(duration.uhVal);
    movie->StopPosition = mf->Duration;
    mf->TotalFrames = MFTotalFrames(mf->Duration, mf->RateNumerator, mf->RateDenominator);
    auto* createType = reinterpret_cast<MF_CREATE_MEDIA_TYPE_FUNCTION>(WinAPIData.MFCreateMediaType);
    // The output type asks the reader for planar IYUV at the native size, rate and aspect. If the
    // reader cannot deliver it, SetCurrentMediaType fails and the open ends.
    if (host::Failed(createType(&mf->OutputType))) return fail();
    mf->OutputType->SetGUID(host::MF_MT_MAJOR_TYPE, host::MFMediaType_Video);
    mf->OutputType->SetGUID(host::MF_MT_SUBTYPE, host::MFVideoFormat_IYUV);
    mf->OutputType->SetUINT32(host::MF_MT_DEFAULT_STRIDE, static_cast<std::uint32_t>(mf->Width));
    mf->OutputType->SetUINT64(host::MF_MT_FRAME_RATE, rate);
    mf->OutputType->SetUINT64(host::MF_MT_FRAME_SIZE, size);
    mf->OutputType->SetUINT32(host::MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
    mf->OutputType->SetUINT64(host::MF_MT_PIXEL_ASPECT_RATIO, aspect);
    if (host::Failed(mf->Reader->SetCurrentMediaType(host::MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, mf->OutputType)))
        return fail();
    // At 30/1 a frame lasts 10,000,000 / 30 = 333,333 units.
    mf->FrameTime = MFFrameTime(mf->RateNumerator, mf->RateDenominator);
    BASEIMAGE& image = movie->PlatformFrameImage;
    image.Width = mf->Width;
    image.Height = mf->Height;
    // Four bytes per pixel, with the row padded to 16: a width of 101 gives 404, padded to 416.
    image.Pitch = (mf->Width * 4 + 15) & ~15;
    InitXRGB8ColorFormat(&image.ColorFormat);
    mf->RgbBuffer = static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(static_cast<std::size_t>(image.Pitch) * mf->Height));
    mf->YWidth = mf->Width;
    mf->YHeight = mf->Height;
    // Luma rows use the width rounded to 16. Chroma holds U and V interleaved, width >> 1 pairs,
    // so it uses the same pitch. Its buffer has one row more than height / 2: 640×360 gives 640 ×
    // 181 bytes.
    mf->YPitch = RoundUp16(mf->Width);
    mf->UVWidth = mf->Width >> 1;
    mf->UVHeight = mf->Height / 2;
    mf->UVPitch = RoundUp16(mf->Width);
    mf->YBuffer = static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(static_cast<std::size_t>(mf->YPitch) * mf->Height));
    mf->UVBuffer = static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(static_cast<std::size_t>(mf->UVPitch) * (mf->Height / 2 + 1)));
    // Any failed allocation ends the open; fail frees whichever buffers were made.
    if (!mf->RgbBuffer || !mf->YBuffer || !mf->UVBuffer) return fail();
    image.Pixels = mf->RgbBuffer;
    movie->ImageBorrowed = 1;
    movie->FrameImage = &movie->PlatformFrameImage;
    if (width) *width = mf->Width;
    if (height) *height = mf->Height;
    // The sound track through the framework's sound decoder only, streamed
    // from the file (the temporary copy when one was made).
    SOUND_LOAD_SETTINGS s{};
    // DecoderDisableFlags sets every bit except the media framework's, so only that decoder is
    // left to load the track.
    FillSoundLoadSettings(&s);
    s.KeepOnDeleteAll = 1;
    s.DecoderParamB = 1;
    s.DecoderDisableFlags = ~SOUND_DISABLE_MEDIA_FOUNDATION;
    s.CreateMode = 3;
    mf->Sound = LoadSoundFromFile(&s, movie->Path, 1, -1, 0, asyncJob ? 1 : 0);
    // A failed sound load does not fail the open: the movie plays silent with Sound at -1.
    if (mf->Sound >= 0) {
        const std::int64_t ms = GetSoundTotalTime(mf->Sound);
        // The length in ms is clamped into int range, with negatives turned into 0.
        mf->SoundLength = ms > 2147483647 ? 2147483647 : ms < 0 ? 0 : static_cast<int>(ms);
        mf->SoundFrequency = GetSoundHandleFrequency(mf->Sound);
    } else {
        mf->Sound = -1;
    }
    mf->PlayRate = 1.0;
    mf->RgbUpToDate = mf->PlanesUpToDate = 0;
    // The first frame is read at once, so the image holds frame 0 before any play.
    RefreshMFFrame(movie);
    return 0;
}

// Reads forward until a sample at or past WantedFrame has been copied into the planes, then
// converts them to RGB if asked. Returns 0 when nothing is stale, and -1 on a reader error, the
// end of the stream or an unknown buffer size. If the reader already stands at or past
// WantedFrame, the existing planes are converted without a read.
int ReadMFMovieFrame(MOVIE_HANDLE_DATA* m, int rgb, int planes, ASYNC_LOAD_JOB*) {
    MF_MOVIE_PART* mf = &m->MF;
    if (!mf->Reader) return -1;
    const bool wantPlanes = planes && !mf->PlanesUpToDate;
    const bool wantRgb = rgb && !mf->RgbUpToDate;
    if (!wantPlanes && !wantRgb) return 0;
    host::IMFSample* sample = nullptr;
    // Example: wanted 5, last read 2. The samples numbered 3 and 4 are read and dropped, and the
    // one numbered 5 is copied. If the reader jumps straight to 7, sample 7 is copied and ends the
    // loop.
    while (mf->LastReadFrame < mf->WantedFrame) {
        // Only one sample is held at a time; the previous one is released before the next read.
        if (sample) sample->Release();
        sample = nullptr;
        host::DWORD flags = 0;
        std::int64_t time = 0;
        if (host::Failed(mf->Reader->ReadSample(host::MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, &flags, &time,
                                                &sample)))
            return -1;
        // A media type change brings no frame to use; the loop reads again.
        if (flags & host::MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) continue;
        // At the end of the stream the up-to-date flags stay 0, so the next call tries again.
        if ((flags & host::MF_SOURCE_READERF_ENDOFSTREAM) || !sample) {
            if (sample) sample->Release();
            return -1;
        }
        const int frame = MFSampleFrameNumber(time, mf->FrameTime, mf->RateNumerator, mf->RateDenominator);
        // Recorded before the skip check, so dropped samples still move LastReadFrame forward.
        mf->LastSampleTime = time;
        mf->LastReadFrame = frame;
        if (frame < mf->WantedFrame) continue;
        host::IMFMediaBuffer* buffer = nullptr;
        // One contiguous buffer, so a single length can choose the plane layout.
        if (host::Failed(sample->ConvertToContiguousBuffer(&buffer))) {
            sample->Release();
            return -1;
        }
        std::uint8_t* data = nullptr;
        host::DWORD maxLength = 0, length = 0;
        if (host::Failed(buffer->Lock(&data, &maxLength, &length))) {
            buffer->Release();
            sample->Release();
            return -1;
        }
        MF_PLANE_LAYOUT layout{};
        // The locked length picks among the candidate layouts; a length no layout fits gives -1.
        if (FindMFPlaneLayout(mf->Width, mf->Height, length, &layout) != 0) {
            buffer->Unlock();
            buffer->Release();
            sample->Release();
            return -1;
        }
        CopyMFFrameToPlanes(data, layout, mf->Width, mf->Height, mf->YBuffer, mf->YPitch, mf->UVBuffer, mf->UVPitch);
        buffer->Unlock();
        buffer->Release();
    }
    if (sample) sample->Release();
    // Converts the planes into PlatformFrameImage, whose pixels are RgbBuffer. RgbSerial counts
    // each conversion.
    if (wantRgb) {
        ConvertTheoraPlanesToXRGB(mf->YBuffer, mf->Width, mf->Height, mf->YPitch, mf->UVBuffer, mf->UVWidth,
                                  mf->UVHeight, mf->UVPitch, 1, 1, &m->PlatformFrameImage);
        mf->RgbUpToDate = 1;
        ++mf->RgbSerial;
    }
    if (wantPlanes) mf->PlanesUpToDate = 1;
    return 0;
}

// Moves WantedFrame forward. If the reader already holds a frame at or past it, no read happens;
// otherwise the frame is marked stale and read now. A count of 0 or less changes nothing.
int AdvanceMFMovieFrames(MOVIE_HANDLE_DATA* m, int count) {
    if (count <= 0) return 0;
    MF_MOVIE_PART* mf = &m->MF;
    mf->WantedFrame += count;
    if (mf->LastReadFrame >= mf->WantedFrame) return 0;
    mf->RgbUpToDate = mf->PlanesUpToDate = 0;
    return RefreshMFFrame(m);
}

// The clock starts from the wanted frame: frame 90 at 30/1 gives 90 × 1 × 1,000,000 / 30 =
// 3,000,000 µs. ClockReading gives the first update its starting point.
int PlayPlatformMovie(MOVIE_HANDLE_DATA* m) {
    MF_MOVIE_PART* mf = &m->MF;
    if (!mf->Reader) return PlayDirectShowMovie(&m->DS);
    RefreshMFFrame(m);
    if (mf->Sound >= 0) PlaySoundHandle(mf->Sound, 1, 0);
    mf->ClockReading = GetNowMicroseconds();
    mf->MovieTime = mf->RateNumerator > 0 ? static_cast<std::int64_t>(mf->WantedFrame) * mf->RateDenominator * 1000000 /
                                                mf->RateNumerator
                                          : 0;
    return 0;
}

int PausePlatformMovie(MOVIE_HANDLE_DATA* m) {
    MF_MOVIE_PART* mf = &m->MF;
    if (!mf->Reader) return PauseDirectShowMovie(&m->DS);
    // The sound stops; the clock does not move while paused, as the update only advances it when
    // unpaused.
    if (mf->Sound >= 0) StopSoundHandle(mf->Sound, 0);
    UpdateMovieHandle(m->Header.Handle);
    return 0;
}

// Works on a copy of the clock, so a frame past the total or a position the reader refuses leaves
// the movie unchanged. There is no graph fallback, and no frame is read here.
int SeekPlatformMovieToFrame(MOVIE_HANDLE_DATA* m, int frame) {
    MF_MOVIE_PART* mf = &m->MF;
    if (!mf->Reader) return -1;
    MF_MOVIE_CLOCK clock = ClockOf(*mf);
    std::int64_t position = 0;
    if (SeekMFClockToFrame(&clock, frame, &position) != 0) return -1;
    if (!SetReaderPosition(mf, position)) return -1;
    TakeClock(mf, clock);
    AfterSeek(m);
    return 0;
}

int SeekPlatformMovie(MOVIE_HANDLE_DATA* m, int milliseconds) {
    MF_MOVIE_PART* mf = &m->MF;
    if (!mf->Reader) return SeekDirectShowMovie(&m->DS, milliseconds);
    MF_MOVIE_CLOCK clock = ClockOf(*mf);
    std::int64_t position = 0;
    // The reader's position is the time in 100-ns units: 2500 ms gives 25,000,000.
    if (SeekMFClockToTime(&clock, milliseconds, &position) != 0) return -1;
    if (!SetReaderPosition(mf, position)) return -1;
    TakeClock(mf, clock);
    AfterSeek(m);
    // The clock runs on from the seek.
    mf->ClockReading = GetNowMicroseconds();
    RefreshMFFrame(m);
    return 0;
}

int SetPlatformMovieVolume(MOVIE_HANDLE_DATA* m, int volume) {
    if (!m->MF.Reader) return SetDirectShowMovieVolume(&m->DS, volume);
    // Clamped to 0–10000 and applied only to the sound handle; without a sound handle it still
    // returns 0.
    if (volume < 0) volume = 0;
    if (volume > 10000) volume = 10000;
    if (m->MF.Sound >= 0) SetSoundHandleVolumeDbScale(volume, m->MF.Sound);
    return 0;
}

int SetPlatformMovieRate(MOVIE_HANDLE_DATA* m, double rate) {
    MF_MOVIE_PART* mf = &m->MF;
    if (!mf->Reader) return SetDirectShowMovieRate(&m->DS, rate);
    // PlayRate scales the clock step in the update. The sound's frequency is scaled the same way:
    // 44,100 at 1.5 gives 66,150. A non-positive or out-of-range result is set as 0.
    mf->PlayRate = rate;
    if (mf->Sound >= 0) {
        const double f = mf->SoundFrequency * rate;
        SetSoundHandleFrequency(f > 0.0 && f < 2147483647.0 ? static_cast<int>(f) : 0, mf->Sound);
    }
    return 0;
}

int TellPlatformMovieTime(MOVIE_HANDLE_DATA* m) {
    MF_MOVIE_PART* mf = &m->MF;
    if (!mf->Reader) return TellDirectShowMovieTime(&m->DS);
    UpdateMovieHandle(m->Header.Handle);
    if (mf->RateNumerator <= 0) return 0;
    // Time from the wanted frame, in ms: frame 90 at 30000/1001 gives 90 × 1001 × 1000 / 30000 =
    // 3003.
    return static_cast<int>(static_cast<std::int64_t>(mf->WantedFrame) * mf->RateDenominator * 1000 / mf->RateNumerator);
}

int GetPlatformMoviePlayState(MOVIE_HANDLE_DATA* m) {
    // The reader's fields answer whenever there is a reader or no graph.
    return m->MF.Reader || !m->DS.Graph ? m->Playing : GetDirectShowMoviePlayState(m);
}
int GetPlatformMovieTotalFrames(MOVIE_HANDLE_DATA* m) {
    return m->MF.Reader || !m->DS.Graph ? m->MF.TotalFrames : GetDirectShowMovieTotalFrames(&m->DS);
}
std::int64_t GetPlatformMovieFrameTime(MOVIE_HANDLE_DATA* m) {
    // FrameTime is divided by 10 to turn 100-ns units into µs: 333,333 gives 33,333.
    return m->MF.Reader || !m->DS.Graph ? m->MF.FrameTime / 10 : GetDirectShowMovieFrameTime(&m->DS);
}

int UpdatePlatformMovie(MOVIE_HANDLE_DATA* m) {
    MF_MOVIE_PART* mf = &m->MF;
    if (!mf->Reader) return m->DS.Graph ? UpdateDirectShowMovie(m) : 0;
    // While paused the clock stands still, and the frame is only read again if it is stale.
    if (m->Paused) {
        if (!mf->RgbUpToDate) RefreshMFFrame(m);
    } else {
        const std::int64_t now = GetNowMicroseconds();
        // The clock advances by the real time since the last reading, scaled by PlayRate, and is
        // then mapped to a frame; a looping movie wraps at the total.
        mf->MovieTime += MovieClockStep(now - mf->ClockReading, mf->PlayRate);
        mf->ClockReading = now;
        const int frame = MFClockFrame(mf->MovieTime, mf->RateNumerator, mf->RateDenominator, mf->TotalFrames,
                                       (m->PlayType & 2) ? 1 : 0);
        if (frame != mf->WantedFrame) {
            m->NewFrame = 1;
            if (frame < mf->WantedFrame) {
                // The movie wrapped or went back: the reader goes there first.
                const std::int64_t movieTime = mf->MovieTime;
                SeekPlatformMovieToFrame(m, frame);
                mf->MovieTime = movieTime;
                // Read at once: the clock stays on this frame until its next
                // step, and would show the frame before the wrap till then.
                RefreshMFFrame(m);
            } else {
                // Moving forward, the reader reads on instead of seeking; MFClockStep decides how
                // many frames to advance.
                AdvanceMFMovieFrames(m, MFClockStep(frame, mf->WantedFrame, mf->FrameTime, m->LastFrameChange, now));
            }
            m->LastFrameChange = now;
        } else if (frame >= mf->TotalFrames - 1 && !(m->PlayType & 2)) {
            StopOnLastFrameOnceSoundEnds(m, mf->Sound);
        }
    }
    // The callback runs after both the paused and the running branch.
    return RunMovieUpdateCallback(m);
}

int ReleasePlatformMovie(MOVIE_HANDLE_DATA* m) {
    MF_MOVIE_PART* mf = &m->MF;
    // The sound may stream from the temporary copy: it goes before the copy.
    ReleasePlatformMovieFiles(m, &mf->Sound);
    ReleaseInterface(mf->Reader);
    ReleaseInterface(mf->NativeType);
    ReleaseInterface(mf->OutputType);
    FreeMFBuffers(mf);
    // The graph goes before its renderer, which it may still be feeding.
    ReleaseDirectShowMovie(&m->DS);
    // RgbBuffer is already freed, so the borrowed image is detached only if the movie still points
    // to it.
    if (m->FrameImage == &m->PlatformFrameImage) {
        m->PlatformFrameImage.Pixels = nullptr;
        m->FrameImage = nullptr;
    }
    return 0;
}

}  // namespace VuDav
