// Movies through the media framework over FFmpeg, on clips the media clip
// writer makes: the frame the clock asks for is the one shown at each step
// of a scripted play, pause, seek and loop; the frame time and total frames
// from the source's rate and duration; the temporary copy of an archive
// member, deleted at release; a seek past the end changing nothing.
#include <filesystem>

#include "host/file/file.h"
#include "host/media/media_testing.h"

#include "host/media/media.h"
#include "movie_fixture.h"
#include "vudav/base/memory.h"
#include "vudav/base/win_api.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/stream.h"
#include "vudav/media/media_foundation.h"
#include "vudav/sound/sound_convert.h"
#include "writers/archive_writer.h"
#include "writers/media_clip_writer.h"

namespace movie_test {
namespace {

class MFMovie : public MovieFixture {
protected:
    // The platform sound decoders start with the library.
    void SetUp() override {
        MovieFixture::SetUp();
        ASSERT_EQ(VuDav::InitializeSoundConverter(), 0);
    }
    void TearDown() override {
        MovieFixture::TearDown();
        VuDav::TerminateSoundConverter();
    }
    static VuDav::MOVIE_HANDLE_DATA* Data(int movie) { return VuDav::GetMovieHandleData(movie); }
    static int ShownMF(int movie) { return CodeOfImage(Data(movie)->FrameImage); }
    static int Step(int movie) {
        VuDav::UpdateMovieHandle(movie);
        return ShownMF(movie);
    }
};

TEST_F(MFMovie, AnMp4OpensWithItsSizeRateAndFrameCount) {
    struct Case {
        int RateNum, RateDen, Frames;
        std::int64_t FrameTimeUs;
        int TotalFrames;
    } cases[] = {
        {30, 1, 45, 33333, 45},
        {30000, 1001, 30, 33366, 30},
        {25, 1, 25, 40000, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.RateNum);
        int width = 0, height = 0;
        const std::u16string path = Put("rate.mp4", Clip(c.Frames, c.RateNum, c.RateDen));
        const int movie = VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, &width, &height, 0, 1, nullptr);
        ASSERT_GE(movie, 0) << Log();
        EXPECT_EQ(width, 160);
        EXPECT_EQ(height, 120);
        EXPECT_EQ(Data(movie)->TheoraFlag, 0);
        EXPECT_EQ(VuDav::GetMovieFrameTime(movie), c.FrameTimeUs);
        EXPECT_EQ(VuDav::GetMovieTotalFrames(movie), c.TotalFrames);
        EXPECT_EQ(ShownMF(movie), 0);  // the first frame is read at open
        EXPECT_EQ(VuDav::GetMoviePlayState(movie), 0);
        VuDav::DeleteHandle(movie);
    }
    EXPECT_EQ(VuDav::GetMediaFoundationStartedFlag(), 1);
}

// A source that reports no frame rate: the frame time falls back to a
// sixtieth of a second, the movie counts no frames, shows its first one,
// refuses seeks and stays on it.
TEST_F(MFMovie, ASourceWithoutAFrameRateShowsItsFirstFrameAndEnds) {
    const std::u16string path = Put("norate.mp4", Clip(10));
    host::SetMediaFrameRateUnknown(true);
    const int movie = VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 1, nullptr);
    host::SetMediaFrameRateUnknown(false);
    ASSERT_GE(movie, 0) << Log();
    VuDav::MOVIE_HANDLE_DATA* m = Data(movie);
    EXPECT_EQ(m->MF.RateNumerator, 0);
    EXPECT_EQ(m->MF.FrameTime, 166666);
    EXPECT_EQ(VuDav::GetMovieFrameTime(movie), 16666);
    EXPECT_EQ(VuDav::GetMovieTotalFrames(movie), 0);
    EXPECT_EQ(ShownMF(movie), 0);
    EXPECT_EQ(VuDav::SeekMovieHandle(movie, 0), -1);
    EXPECT_EQ(VuDav::SeekPlatformMovieToFrame(m, 0), -1);
    // Played once it ends at the first update; looping it stays on its frame.
    for (int type : {1, 3}) {
        ASSERT_EQ(VuDav::PlayMovieHandle(movie, type, 0), 0);
        EXPECT_EQ(VuDav::TellMovieTime(movie), 0);
        AdvanceMs(200);
        EXPECT_EQ(Step(movie), 0);
        EXPECT_EQ(VuDav::GetMoviePlayState(movie), type == 3 ? 1 : 0);
    }
    VuDav::DeleteHandle(movie);
}

TEST_F(MFMovie, TheClockShowsTheFrameItAsksForThroughPlayPauseSeekAndLoop) {
    const std::u16string path = Put("clock.mp4", Clip(60));
    const int movie = VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 1, nullptr);
    ASSERT_GE(movie, 0) << Log();
    VuDav::MOVIE_HANDLE_DATA* m = Data(movie);
    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 1, 0), 0);
    EXPECT_EQ(VuDav::GetMoviePlayState(movie), 1);
    // One frame time at a time: every frame in turn.
    for (int f = 1; f <= 20; ++f) {
        AdvanceUs(33334);
        EXPECT_EQ(Step(movie), f) << "step " << f;
        EXPECT_EQ(m->MF.WantedFrame, f);
    }
    // Three frames at once: the frame the clock asks for, skipping two.
    AdvanceUs(100000);
    EXPECT_EQ(Step(movie), 23);
    // Paused: the clock stands.
    ASSERT_EQ(VuDav::PauseMovieHandle(movie, 0), 0);
    AdvanceMs(500);
    EXPECT_EQ(Step(movie), 23);
    EXPECT_EQ(VuDav::TellMovieTime(movie), 23 * 1000 / 30);
    // Seeks by time, back and forth, while paused.
    EXPECT_EQ(VuDav::SeekMovieHandle(movie, 1500), 0);
    EXPECT_EQ(ShownMF(movie), 45);
    EXPECT_EQ(VuDav::SeekMovieHandle(movie, 100), 0);
    EXPECT_EQ(ShownMF(movie), 3);
    // Past the end: refused, nothing changes.
    EXPECT_EQ(VuDav::SeekMovieHandle(movie, 2000), -1);
    EXPECT_EQ(VuDav::SeekPlatformMovieToFrame(m, 60), -1);
    EXPECT_EQ(m->MF.WantedFrame, 3);
    EXPECT_EQ(ShownMF(movie), 3);
    // By frame: read on the next update.
    EXPECT_EQ(VuDav::SeekPlatformMovieToFrame(m, 50), 0);
    EXPECT_EQ(Step(movie), 50);
    // Looping: the clock wraps and the reader goes back to the start.
    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 3, 0), 0);
    AdvanceUs(33334 * 12);  // frame 62: 2 of the next round
    EXPECT_EQ(Step(movie), 2);
    EXPECT_EQ(VuDav::GetMoviePlayState(movie), 1);
    for (int f = 3; f <= 8; ++f) {
        AdvanceUs(33334);
        EXPECT_EQ(Step(movie), f);
    }
    VuDav::DeleteHandle(movie);
}

TEST_F(MFMovie, AMovieThatDoesNotLoopEndsOnItsLastFrameAndRateScalesTheClock) {
    const std::u16string path = Put("end.mp4", Clip(30));
    const int movie = VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 1, nullptr);
    ASSERT_GE(movie, 0);
    ASSERT_EQ(VuDav::SetMoviePlayRate(movie, 2.0), 0);
    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 1, 0), 0);
    AdvanceUs(33334 * 5);  // ten frames at twice the rate
    EXPECT_EQ(Step(movie), 10);
    AdvanceMs(2000);
    EXPECT_EQ(Step(movie), 29);
    Step(movie);
    EXPECT_EQ(VuDav::GetMoviePlayState(movie), 0);
    EXPECT_EQ(Data(movie)->Paused, 1);
    VuDav::DeleteHandle(movie);
}

TEST_F(MFMovie, TheSoundTrackLoadsBesideThePicturesAndTheRateReachesIt) {
    const std::u16string path = Put("sound.mp4", Clip(30, 30, 1, "aac"));
    const int movie = VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 1, nullptr);
    ASSERT_GE(movie, 0) << Log();
    VuDav::MOVIE_HANDLE_DATA* m = Data(movie);
    ASSERT_GE(m->MF.Sound, 0) << Log();
    EXPECT_EQ(m->MF.SoundFrequency, 44100);
    EXPECT_NEAR(m->MF.SoundLength, 1000, 60);
    EXPECT_EQ(VuDav::SetMoviePlayRate(movie, 2.0), 0);
    EXPECT_EQ(VuDav::GetSoundHandleFrequency(m->MF.Sound), 88200);
    EXPECT_EQ(VuDav::SetMoviePlayRate(movie, 0.5), 0);
    EXPECT_EQ(VuDav::GetSoundHandleFrequency(m->MF.Sound), 22050);
    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 1, 0), 0);
    EXPECT_EQ(VuDav::CheckSoundPlaying(m->MF.Sound), 1);
    ASSERT_EQ(VuDav::PauseMovieHandle(movie, 0), 0);
    EXPECT_EQ(VuDav::CheckSoundPlaying(m->MF.Sound), 0);
    const int sound = m->MF.Sound;
    VuDav::DeleteHandle(movie);
    EXPECT_EQ(VuDav::CheckSoundPlaying(sound), -1);  // released with the movie
}

TEST_F(MFMovie, AnArchiveMemberPlaysFromATemporaryCopyDeletedAtRelease) {
    writers::ArchiveWriter writer{writers::ArchiveWriterOptions{}};
    const auto bytes = Clip(20);
    ASSERT_TRUE(writer.AddFile("clip.mp4", bytes.data(), bytes.size()));
    Put("packed.nisk", writer.Build());
    const VuDav::CHARCODE_FORMAT savedCode = VuDav::CurrentCharCode();
    VuDav::SetCharCharcode(VuDav::CHARCODE_UTF8);
    VuDav::SetArchiveStreamFunctionSet(VuDav::GetArchiveDirFunctions());
    VuDav::SetStreamFunctionsWide(nullptr);
    VuDav::SetUseArchive(1);
    VuDav::SetArchiveExtension("nisk");
    const std::u16string path = host::Utf8ToUtf16(dir_.Path() + "/packed/clip.mp4");
    const int movie = VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 1, nullptr);
    ASSERT_GE(movie, 0) << Log();
    VuDav::MOVIE_HANDLE_DATA* m = Data(movie);
    EXPECT_EQ(m->TemporaryFile, 1);
    std::string copy;
    host::DWORD error = 0;
    ASSERT_TRUE(host::ResolveHostPath(m->Path, host::ResolveMode::Existing, copy, error));
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(ShownMF(movie), 0);
    EXPECT_EQ(VuDav::SeekMovieHandle(movie, 500), 0);
    EXPECT_EQ(ShownMF(movie), 15);
    VuDav::DeleteHandle(movie);
    EXPECT_FALSE(std::filesystem::exists(copy));
    VuDav::TerminateArchiveSystem();
    VuDav::SetArchiveExtension("");
    VuDav::SetCharCharcode(savedCode);
}

TEST_F(MFMovie, DamagedClipsAreRefusedOrEndWithoutHarm) {
    const auto whole = Clip(20);
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
    } cases[] = {
        {"head", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 100)},
        {"half", std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2))},
        {"noise", std::vector<std::uint8_t>(5000, 0xA7)},
    };
    const int blocks = VuDav::GetAllocationCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::u16string path = Put(std::string(c.Name) + ".mp4", c.Bytes);
        const int movie = VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 1, nullptr);
        if (movie < 0) {
            EXPECT_NE(Log().find("ムービーファイルオープン処理時にエラーが発生しました"), std::string::npos);
            continue;
        }
        VuDav::PlayMovieHandle(movie, 3, 0);
        for (int i = 0; i < 40; ++i) {
            AdvanceUs(33334);
            VuDav::UpdateMovieHandle(movie);
        }
        VuDav::DeleteHandle(movie);
    }
    EXPECT_EQ(VuDav::GetAllocationCount(), blocks);
}

}  // namespace
}  // namespace movie_test
