// The arithmetic of the second media framework's movie path, as plain
// functions: frame counts and times from the rate the source reports, the
// frame number of a read sample, the plane layout of a decoded buffer and
// its copy into the movie's planes, the clock's frame and step, and both
// seeks. The reader itself is not part of this host; these hold whatever
// reader feeds them.
#pragma once
#include <cstdint>

namespace VuDav {

// Frame time in 100-ns units: denominator × 10,000,000 / numerator; a
// 60th of a second when the numerator (or the denominator) is 0.
std::int64_t MFFrameTime(int numerator, int denominator);
// duration × numerator / (denominator × 10,000,000), in 128 bits; 0 for a
// bad rate or a negative duration; held to the int range.
int MFTotalFrames(std::int64_t duration, int numerator, int denominator);
// The frame a sample stamped `timeStamp` belongs to: (time + frame time / 4)
// × (numerator × 4096 / denominator) / (10,000,000 × 4096).
int MFSampleFrameNumber(std::int64_t timeStamp, std::int64_t frameTime, int numerator, int denominator);
// The clock's frame at movie time (µs): time × (numerator × 65536 /
// denominator) / (1,000,000 × 65536); at or beyond the total a looping movie
// takes the remainder, others the last frame.
int MFClockFrame(std::int64_t movieTimeUs, int numerator, int denominator, int totalFrames, int loop);
// The frames the update advances from `wanted` to `frame` (frame above
// wanted): the difference, but a step of two takes one frame unless
// (frame time / 100 + last change − now) / (frame time / 10) is at least 2.
int MFClockStep(int frame, int wanted, std::int64_t frameTime, std::int64_t lastChangeUs, std::int64_t nowUs);

// A decoded IYUV buffer's layout: luma pitch and rows, chroma pitch and rows.
struct MF_PLANE_LAYOUT {
    int YPitch, YRows, CPitch, CRows;
};
// The first candidate layout whose size fits into `length`: 0, or -1 when
// none fits (or the size is not a movie's).
int FindMFPlaneLayout(int width, int height, std::int64_t length, MF_PLANE_LAYOUT* layout);
// Copies the luma plane (one block when the pitches agree) and interleaves
// U and V into the chroma buffer (height / 2 rows of width >> 1 pairs).
void CopyMFFrameToPlanes(const std::uint8_t* data, const MF_PLANE_LAYOUT& layout, int width, int height,
                         std::uint8_t* yBuffer, int yPitch, std::uint8_t* uvBuffer, int uvPitch);

// The clock and read state a seek changes.
struct MF_MOVIE_CLOCK {
    int Numerator, Denominator;
    int TotalFrames;
    int WantedFrame;
    std::int64_t MovieTime;       // µs
    std::int64_t LastSampleTime;  // 100 ns; -1 when none
    int LastReadFrame;            // -1 when none
    int RgbUpToDate, PlanesUpToDate;
};
// Seeking to a frame: -1 (nothing changed) at or beyond the total;
// otherwise the reader's position (100 ns) for the frame goes to *position
// and the clock stands at the frame, nothing read yet. 0.
int SeekMFClockToFrame(MF_MOVIE_CLOCK* clock, int frame, std::int64_t* position);
// Seeking to a time: the frame of ms × 1000 at the clock's rate; -1 at or
// beyond the total; the reader's position is ms × 10,000.
int SeekMFClockToTime(MF_MOVIE_CLOCK* clock, int milliseconds, std::int64_t* position);

}  // namespace VuDav
