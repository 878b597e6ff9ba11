// Seeks, advances, frame reads and closes while the decode thread runs; run
// under a thread checker this is where a race would show.
#include "movie_fixture.h"

namespace movie_test {
namespace {

TEST_F(MovieFixture, SeeksAdvancesAndClosesWhileDecodingStress) {
    writers::OggTheoraOptions o;
    o.Frames = 60;
    o.KeyFrameInterval = 8;
    o.Quality = 30;
    const auto bytes = writers::WriteOggTheora(o);
    ASSERT_FALSE(bytes.empty());
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 6; ++round) {
        const int movie = OpenMemory(bytes);
        ASSERT_GE(movie, 0);
        VuDav::THEORA_DECODER* d = Decoder(movie);
        int expected = 0;
        for (int step = 0; step < 80; ++step) {
            switch (next(4)) {
                case 0:
                    expected = static_cast<int>(next(60));
                    VuDav::SetTheoraFrame(d, expected);
                    break;
                case 1: {
                    const int n = 1 + static_cast<int>(next(25));
                    VuDav::AdvanceTheoraFrames(d, n);
                    expected = (expected + n) % 60;
                    break;
                }
                case 2:
                    VuDav::AdvanceTheoraFrames(d, 1);
                    expected = (expected + 1) % 60;
                    break;
                default:
                    // Leave the thread decoding ahead for a moment.
                    std::this_thread::yield();
                    continue;
            }
            if (next(3) == 0) {
                ASSERT_EQ(CodeOfImage(VuDav::GetTheoraFrameImage(d)), expected) << "round " << round << " step " << step;
            }
        }
        // Closed in the middle of whatever the thread is doing.
        VuDav::AdvanceTheoraFrames(d, 7);
        EXPECT_EQ(VuDav::DeleteHandle(movie), 0);
    }
}

}  // namespace
}  // namespace movie_test
