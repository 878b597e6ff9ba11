/*
 * Frame arithmetic for movies decoded through the media framework's source reader. These are pure
 * helpers over rates, durations and planes, and only the two seeks change state (an
 * MF_MOVIE_CLOCK). Timestamps and durations are in 100-ns units and the movie clock is in
 * microseconds. Rates are numerator/denominator frames per second, with zero numerators or
 * denominators answered by fallbacks instead of a division. Products go through 128-bit integers
 * and are clamped to int.
 */
#include "vudav/movie/platform_mf.h"

#include <climits>
#include <cstring>

namespace VuDav {
namespace {

// Frame time in 100-ns units, returned when the rate has a zero part.
constexpr std::int64_t kMfDefaultFrameTime = 166666;
using Int128 = __int128;

int ToIntHeld(Int128 v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Rounds up to a multiple of unit, e.g. RoundUpTo(100, 16) = 112.
int RoundUpTo(int v, int unit) { return (v + unit - 1) / unit * unit; }

// movie time × (numerator × 65536 / denominator) / (1,000,000 × 65536).
Int128 MfFrameAtTime(std::int64_t timeUs, int numerator, int denominator) {
    // The rate is fixed to 16.16 before the multiply, e.g. 30/1 gives 1966080, and 1,000,000 µs
    // then gives frame 30.
    if (denominator == 0) return 0;
    const std::int64_t rate = static_cast<std::int64_t>(numerator) * 65536 / denominator;
    return static_cast<Int128>(timeUs) * rate / (static_cast<Int128>(1000000) * 65536);
}

}  // namespace

std::int64_t MFFrameTime(int numerator, int denominator) {
    if (numerator == 0 || denominator == 0) return kMfDefaultFrameTime;
    // Duration of one frame in 100 ns, e.g. 30/1 gives 333333.
    return static_cast<std::int64_t>(denominator) * 10000000 / numerator;
}

int MFTotalFrames(std::int64_t duration, int numerator, int denominator) {
    if (denominator == 0 || duration < 0) return 0;
    // A negative duration or zero denominator gives 0 frames.
    return ToIntHeld(static_cast<Int128>(duration) * numerator / (static_cast<Int128>(denominator) * 10000000));
}

int MFSampleFrameNumber(std::int64_t timeStamp, std::int64_t frameTime, int numerator, int denominator) {
    if (denominator == 0) return 0;
    const std::int64_t rate = static_cast<std::int64_t>(numerator) * 4096 / denominator;
    // Adding a quarter frame keeps a timestamp just before a frame boundary in that frame. At
    // 30/1, 333300 plus 83333 gives 1.25, so frame 1.
    return ToIntHeld((static_cast<Int128>(timeStamp) + frameTime / 4) * rate / (static_cast<Int128>(10000000) * 4096));
}

int MFClockFrame(std::int64_t movieTimeUs, int numerator, int denominator, int totalFrames, int loop) {
    const Int128 frame = MfFrameAtTime(movieTimeUs, numerator, denominator);
    if (totalFrames <= 0) return 0;
    // Past the end, a looping movie wraps by modulo and any other holds its last frame.
    if (frame >= totalFrames) return loop ? static_cast<int>(frame % totalFrames) : totalFrames - 1;
    return ToIntHeld(frame);
}

int MFClockStep(int frame, int wanted, std::int64_t frameTime, std::int64_t lastChangeUs, std::int64_t nowUs) {
    const int step = frame - wanted;
    // Only a step of exactly 2 is reconsidered. It stays 2 when that sum reaches two frame lengths
    // in µs, and is otherwise 1.
    if (step != 2) return step;
    const std::int64_t unit = frameTime / 10;
    if (unit <= 0) return 1;
    return (frameTime / 100 + lastChangeUs - nowUs) / unit >= 2 ? 2 : 1;
}

int FindMFPlaneLayout(int width, int height, std::int64_t length, MF_PLANE_LAYOUT* layout) {
    // Each candidate is tried from coarsest to finest alignment, and the first whose Y plane plus
    // two chroma planes fits in length is chosen. For 100×60 the first candidate needs 112×64 +
    // 2×56×32 = 10752 bytes.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return -1;
    const int cw = width >> 1, ch = height >> 1;
    const MF_PLANE_LAYOUT candidates[] = {
        {RoundUpTo(width, 16), RoundUpTo(height, 32), RoundUpTo(cw, 8), RoundUpTo(ch, 16)},
        {RoundUpTo(width, 16), RoundUpTo(height, 16), RoundUpTo(cw, 8), RoundUpTo(ch, 8)},
        {RoundUpTo(width, 8), RoundUpTo(height, 8), RoundUpTo(cw, 4), RoundUpTo(ch, 4)},
        {RoundUpTo(width, 4), RoundUpTo(height, 4), RoundUpTo(cw, 2), RoundUpTo(ch, 2)},
        {RoundUpTo(width, 2), RoundUpTo(height, 2), cw, ch},
    };
    for (const MF_PLANE_LAYOUT& c : candidates) {
        const std::int64_t size = static_cast<std::int64_t>(c.YPitch) * c.YRows +
                                  2 * static_cast<std::int64_t>(c.CPitch) * c.CRows;
        if (size <= length) {
            *layout = c;
            return 0;
        }
    }
    return -1;
}

void CopyMFFrameToPlanes(const std::uint8_t* data, const MF_PLANE_LAYOUT& layout, int width, int height,
                         std::uint8_t* yBuffer, int yPitch, std::uint8_t* uvBuffer, int uvPitch) {
    // Equal pitches allow one copy that includes the row padding.
    if (layout.YPitch == yPitch) {
        std::memcpy(yBuffer, data, static_cast<std::size_t>(yPitch) * static_cast<std::size_t>(height));
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(yBuffer + static_cast<std::size_t>(y) * yPitch,
                        data + static_cast<std::size_t>(y) * layout.YPitch, static_cast<std::size_t>(width));
    }
    // The U and V planes follow the padded Y plane, and they are interleaved below into U,V byte
    // pairs per row.
    const std::uint8_t* u = data + static_cast<std::size_t>(layout.YPitch) * layout.YRows;
    const std::uint8_t* v = u + static_cast<std::size_t>(layout.CPitch) * layout.CRows;
    for (int row = 0; row < height / 2; ++row) {
        std::uint8_t* d = uvBuffer + static_cast<std::size_t>(row) * uvPitch;
        const std::size_t at = static_cast<std::size_t>(row) * layout.CPitch;
        for (int k = 0; k < width >> 1; ++k) {
            d[2 * k] = u[at + k];
            d[2 * k + 1] = v[at + k];
        }
    }
}

int SeekMFClockToFrame(MF_MOVIE_CLOCK* clock, int frame, std::int64_t* position) {
    // At 30/1, frame 60 gives position 20,000,000 and movie time 2,000,000 µs.
    if (frame >= clock->TotalFrames || frame < 0 || clock->Numerator == 0) return -1;
    const std::int64_t span = static_cast<std::int64_t>(frame) * clock->Denominator;
    if (position) *position = static_cast<std::int64_t>(static_cast<Int128>(span) * 10000000 / clock->Numerator);
    clock->WantedFrame = frame;
    clock->MovieTime = static_cast<std::int64_t>(static_cast<Int128>(span) * 1000000 / clock->Numerator);
    // Clearing the read marks and up-to-date flags makes the next read fetch the wanted frame
    // anew.
    clock->LastSampleTime = -1;
    clock->LastReadFrame = -1;
    clock->RgbUpToDate = clock->PlanesUpToDate = 0;
    return 0;
}

int SeekMFClockToTime(MF_MOVIE_CLOCK* clock, int milliseconds, std::int64_t* position) {
    const Int128 frame = MfFrameAtTime(static_cast<std::int64_t>(milliseconds) * 1000, clock->Numerator,
                                   clock->Denominator);
    if (frame >= clock->TotalFrames || frame < 0) return -1;
    if (SeekMFClockToFrame(clock, static_cast<int>(frame), nullptr) != 0) return -1;
    // The reported position is the asked time, not the frame boundary.
    if (position) *position = static_cast<std::int64_t>(milliseconds) * 10000;
    return 0;
}

}  // namespace VuDav
