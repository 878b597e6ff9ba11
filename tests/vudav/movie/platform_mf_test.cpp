// The second media framework's movie arithmetic: frame time and count,
// sample frame numbers, the plane layout of decoded buffers and their copy,
// the clock's frame and step, and both seeks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vudav/movie/platform_mf.h"

namespace {

TEST(PlatformMfArithmetic, FrameTimesCountsAndSampleFrames) {
    EXPECT_EQ(VuDav::MFFrameTime(30000, 1001), 333666);
    EXPECT_EQ(VuDav::MFFrameTime(30000, 1001) / 10, 33366);
    EXPECT_EQ(VuDav::MFFrameTime(0, 1), 166666);
    EXPECT_EQ(VuDav::MFFrameTime(25, 0), 166666);
    EXPECT_EQ(VuDav::MFFrameTime(25, 1), 400000);
    // Ten seconds at 30000/1001: 299 whole frames; a long film needs 128 bits.
    EXPECT_EQ(VuDav::MFTotalFrames(100'000'000, 30000, 1001), 299);
    EXPECT_EQ(VuDav::MFTotalFrames(3'000'000'000'000'000LL, 30000, 1001), 2147483647);
    EXPECT_EQ(VuDav::MFTotalFrames(864'000'000'000LL, 60, 1), 5'184'000);  // a day at 60 fps
    EXPECT_EQ(VuDav::MFTotalFrames(100, 25, 0), 0);
    EXPECT_EQ(VuDav::MFTotalFrames(-5, 25, 1), 0);
    // A sample stamped a little early still counts as its frame.
    const std::int64_t ft = VuDav::MFFrameTime(25, 1);
    EXPECT_EQ(VuDav::MFSampleFrameNumber(0, ft, 25, 1), 0);
    EXPECT_EQ(VuDav::MFSampleFrameNumber(400000 * 7 - 50000, ft, 25, 1), 7);
    EXPECT_EQ(VuDav::MFSampleFrameNumber(400000 * 7 - 150000, ft, 25, 1), 6);
    EXPECT_EQ(VuDav::MFSampleFrameNumber(123, ft, 25, 0), 0);
}

TEST(PlatformMfArithmetic, PlaneLayoutsAndTheirCopy) {
    VuDav::MF_PLANE_LAYOUT l{};
    ASSERT_EQ(VuDav::FindMFPlaneLayout(320, 240, 115200, &l), 0);
    EXPECT_EQ(l.YPitch, 320);
    EXPECT_EQ(l.YRows, 240);
    EXPECT_EQ(l.CPitch, 160);
    EXPECT_EQ(l.CRows, 120);
    ASSERT_EQ(VuDav::FindMFPlaneLayout(320, 240, 122880, &l), 0);
    EXPECT_EQ(l.YRows, 256);
    EXPECT_EQ(l.CRows, 128);
    // Odd sizes: the last candidates keep the chroma as it is.
    ASSERT_EQ(VuDav::FindMFPlaneLayout(5, 3, 6 * 4 + 2 * 2 * 1, &l), 0);
    EXPECT_EQ(l.YPitch, 6);
    EXPECT_EQ(l.CPitch, 2);
    EXPECT_EQ(VuDav::FindMFPlaneLayout(320, 240, 115199, &l), -1);
    EXPECT_EQ(VuDav::FindMFPlaneLayout(0, 240, 1 << 30, &l), -1);
    EXPECT_EQ(VuDav::FindMFPlaneLayout(-320, 240, 1 << 30, &l), -1);
    EXPECT_EQ(VuDav::FindMFPlaneLayout(1 << 30, 1 << 30, INT64_MAX, &l), -1);
    // The copy: luma rows at the buffer's pitch, U and V interleaved.
    const int w = 6, h = 4;
    ASSERT_EQ(VuDav::FindMFPlaneLayout(w, h, 10000, &l), 0);  // first candidate: 16 × 32, 8 × 16
    std::vector<std::uint8_t> data(static_cast<std::size_t>(l.YPitch * l.YRows + 2 * l.CPitch * l.CRows));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    for (const int yPitch : {16, 8}) {
        std::vector<std::uint8_t> y(static_cast<std::size_t>(yPitch * h), 0xEE), uv(16 * (h / 2), 0xEE);
        VuDav::CopyMFFrameToPlanes(data.data(), l, w, h, y.data(), yPitch, uv.data(), 16);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) ASSERT_EQ(y[r * yPitch + x], data[r * l.YPitch + x]);
        const std::size_t u = static_cast<std::size_t>(l.YPitch * l.YRows), v = u + l.CPitch * l.CRows;
        for (int r = 0; r < h / 2; ++r)
            for (int k = 0; k < w / 2; ++k) {
                ASSERT_EQ(uv[r * 16 + 2 * k], data[u + r * l.CPitch + k]);
                ASSERT_EQ(uv[r * 16 + 2 * k + 1], data[v + r * l.CPitch + k]);
            }
    }
}

TEST(PlatformMfArithmetic, ClockFramesStepsAndSeeks) {
    EXPECT_EQ(VuDav::MFClockFrame(0, 25, 1, 100, 0), 0);
    EXPECT_EQ(VuDav::MFClockFrame(1'000'000, 25, 1, 100, 0), 25);
    EXPECT_EQ(VuDav::MFClockFrame(5'000'000, 25, 1, 100, 0), 99);
    EXPECT_EQ(VuDav::MFClockFrame(5'000'000, 25, 1, 100, 1), 25);
    EXPECT_EQ(VuDav::MFClockFrame(5'000'000, 25, 0, 100, 1), 0);
    EXPECT_EQ(VuDav::MFClockFrame(5'000'000, 25, 1, 0, 1), 0);
    // A two-frame step takes one frame; other steps are whole.
    EXPECT_EQ(VuDav::MFClockStep(12, 10, 400000, 1'000'000, 1'080'000), 1);
    EXPECT_EQ(VuDav::MFClockStep(12, 10, 400000, 1'080'000, 1'080'000), 1);
    EXPECT_EQ(VuDav::MFClockStep(13, 10, 400000, 1'000'000, 1'120'000), 3);
    EXPECT_EQ(VuDav::MFClockStep(11, 10, 400000, 1'000'000, 1'040'000), 1);
    EXPECT_EQ(VuDav::MFClockStep(12, 10, 5, 0, 0), 1);  // a tiny frame time divides by nothing
    // Seeks.
    VuDav::MF_MOVIE_CLOCK clock{30000, 1001, 300, 17, 567'000, 5'000'000, 16, 1, 1};
    const VuDav::MF_MOVIE_CLOCK before = clock;
    std::int64_t position = -7;
    EXPECT_EQ(VuDav::SeekMFClockToFrame(&clock, 300, &position), -1);
    EXPECT_EQ(position, -7);
    EXPECT_EQ(std::memcmp(&clock, &before, sizeof clock), 0);
    EXPECT_EQ(VuDav::SeekMFClockToTime(&clock, 10011, &position), -1);  // frame 300
    EXPECT_EQ(std::memcmp(&clock, &before, sizeof clock), 0);
    ASSERT_EQ(VuDav::SeekMFClockToFrame(&clock, 299, &position), 0);
    EXPECT_EQ(position, 299LL * 1001 * 10000000 / 30000);
    EXPECT_EQ(clock.WantedFrame, 299);
    EXPECT_EQ(clock.MovieTime, 299LL * 1001 * 1000000 / 30000);
    EXPECT_EQ(clock.LastReadFrame, -1);
    EXPECT_EQ(clock.LastSampleTime, -1);
    EXPECT_EQ(clock.RgbUpToDate + clock.PlanesUpToDate, 0);
    ASSERT_EQ(VuDav::SeekMFClockToTime(&clock, 1000, &position), 0);
    EXPECT_EQ(position, 10'000'000);
    EXPECT_EQ(clock.WantedFrame, 29);
}

}  // namespace
