// Opening movies from files and memory images: sizes, frame counts and
// times, and which frame each time frame shows, in order and after seeks.
#include "movie_fixture.h"

namespace movie_test {
namespace {

// One table row: the writer's options, plus the picture size and the microseconds per frame that
// the opened movie must report.
struct OpenCase {
    const char* Name;
    writers::OggTheoraOptions Options;
    int Width, Height;
    std::int64_t FrameTimeUs;
};

// Every case built here shares a key frame interval of 8, so seeks go through the same key frame
// spacing in each case.
writers::OggTheoraOptions Opts(int w, int h, int frames, std::uint32_t num, std::uint32_t den) {
    writers::OggTheoraOptions o;
    o.PictureWidth = w;
    o.PictureHeight = h;
    o.Frames = frames;
    o.RateNumerator = num;
    o.RateDenominator = den;
    o.KeyFrameInterval = 8;
    return o;
}

std::vector<OpenCase> OpenCases() {
    std::vector<OpenCase> cases;
    // 25 fps gives 1,000,000 / 25 = 40000 us per frame.
    cases.push_back({"plain 64x48 at 25 fps", Opts(64, 48, 30, 25, 1), 64, 48, 40000});
    {
        auto o = Opts(100, 75, 30, 25, 1);
        o.FrameWidth = 112;
        o.FrameHeight = 80;
        o.OffsetX = 6;
        o.OffsetY = 4;
        cases.push_back({"100x75 at an offset in 112x80", o, 100, 75, 40000});
    }
    // 1001 / 30000 s is 33366.67 us, and the expected value is that number cut to 33366.
    cases.push_back({"30000/1001", Opts(64, 48, 30, 30000, 1001), 64, 48, 33366});
    {
        auto o = Opts(64, 48, 30, 25, 1);
        o.Vorbis = 1;
        cases.push_back({"Vorbis first", o, 64, 48, 40000});
    }
    {
        auto o = Opts(64, 48, 30, 25, 1);
        o.Chroma = 422;
        cases.push_back({"4:2:2", o, 64, 48, 40000});
    }
    {
        auto o = Opts(64, 48, 30, 25, 1);
        o.Chroma = 444;
        cases.push_back({"4:4:4", o, 64, 48, 40000});
    }
    {
        auto o = Opts(64, 48, 30, 25, 1);
        o.PacketsPerPage = 3;
        o.DuplicateEvery = 7;
        cases.push_back({"duplicates, three packets a page", o, 64, 48, 40000});
    }
    return cases;
}

// The code a frame shows: a duplicate repeats the frame before it.
int CodeAt(const writers::OggTheoraOptions& o, int k) {
    // With DuplicateEvery 7 and 30 frames, k = 7, 14, 21 and 28 give 6, 13, 20 and 27. Frame 0 and
    // the last frame are never duplicates. A DuplicateEvery of 0 leaves every k as it is.
    return o.DuplicateEvery > 0 && k > 0 && k % o.DuplicateEvery == 0 && k + 1 < o.Frames ? k - 1 : k;
}

TEST_F(MovieFixture, OpenTableGivesSizeFramesTimesAndEveryFrameInOrderAndAfterSeeks) {
    for (const OpenCase& c : OpenCases()) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::uint8_t> bytes = writers::WriteOggTheora(c.Options);
        ASSERT_FALSE(bytes.empty());
        // Each case is opened twice, once from a written file and once from the memory image, and
        // must give the same results both ways.
        for (int fromFile = 0; fromFile < 2; ++fromFile) {
            SCOPED_TRACE(fromFile ? "file" : "memory");
            const int movie = fromFile ? OpenFile("m.ogv", bytes) : OpenMemory(bytes);
            ASSERT_GE(movie, 0) << Log();
            VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(movie);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->Width, c.Width);
            EXPECT_EQ(m->Height, c.Height);
            EXPECT_EQ(VuDav::GetMovieTotalFrames(movie), c.Options.Frames);
            EXPECT_EQ(VuDav::GetMovieFrameTime(movie), c.FrameTimeUs);
            // Length is in milliseconds, so at 25 fps with 30 frames it is 1000 / 25 * 30 = 1200.
            EXPECT_EQ(m->Length, static_cast<int>(1000.0 / m->FrameRate * c.Options.Frames));
            EXPECT_EQ(VuDav::GetMoviePlayState(movie), 0);
            EXPECT_EQ(Shown(movie), 0);
            for (int k = 1; k < c.Options.Frames; ++k) {
                VuDav::AdvanceTheoraFrames(Decoder(movie), 1);
                ASSERT_EQ(Shown(movie), CodeAt(c.Options, k));
            }
            // These seeks go backwards and forwards out of playback order. Each one must show the
            // same code that advancing showed at that frame, and the decoder must report the
            // target as its current frame.
            for (const int k : {17, 3, 29, 0, 16, 15}) {
                VuDav::SetTheoraFrame(Decoder(movie), k);
                EXPECT_EQ(Shown(movie), CodeAt(c.Options, k));
                EXPECT_EQ(VuDav::GetTheoraCurrentFrame(Decoder(movie)), k);
            }
            EXPECT_EQ(VuDav::DeleteHandle(movie), 0);
        }
    }
}

}  // namespace
}  // namespace movie_test
