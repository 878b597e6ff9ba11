// The movie clock on the virtual clock: rates, the end of a movie, loops,
// activation, tell and seek.
#include "movie_fixture.h"

namespace movie_test {
namespace {

// Builds an Ogg Theora movie in memory with the given frame count and rate numerator over
// denominator. It uses a key frame every 16 frames, and optionally Vorbis sound that runs
// soundExtra seconds past the pictures.
std::vector<std::uint8_t> ClockMovie(int frames, std::uint32_t num, std::uint32_t den = 1, int vorbis = 0,
                                     double soundExtra = 0.0) {
    writers::OggTheoraOptions o;
    o.Frames = frames;
    o.RateNumerator = num;
    o.RateDenominator = den;
    o.KeyFrameInterval = 16;
    o.Quality = 40;
    o.Vorbis = vorbis;
    o.SoundExtraSeconds = soundExtra;
    return writers::WriteOggTheora(o);
}

// At 25 fps one frame is 40,000 us, so each case expects the elapsed time times the rate. For
// example, rate 2.0 gives 80,000 and rate 0.5 gives 20,000, while 0.9999999995 is expected to step
// exactly like 1.0.
TEST_F(MovieFixture, PlayRateScalesTheElapsedTimeAndANearOneRateCountsAsOne) {
    const auto bytes = ClockMovie(50, 25);
    struct RateCase {
        double Rate;
        std::int64_t Step;
    };
    for (const RateCase c : {RateCase{1.0, 40000}, RateCase{2.0, 80000}, RateCase{0.9999999995, 40000},
                             RateCase{0.5, 20000}}) {
        SCOPED_TRACE(c.Rate);
        const int movie = OpenMemory(bytes);
        ASSERT_GE(movie, 0);
        VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(movie);
        VuDav::SetMoviePlayRate(movie, c.Rate);
        ASSERT_EQ(VuDav::PlayMovieHandle(movie, 1, 0), 0);
        // Read after PlayMovieHandle, so the difference covers only the single 40 ms advance.
        const std::int64_t before = m->MovieTime;
        AdvanceUs(40000);
        VuDav::UpdateMovieHandle(movie);
        EXPECT_EQ(m->MovieTime - before, c.Step);
        // Each case opens and deletes its own handle, so a rate never carries over into the next
        // case.
        VuDav::DeleteHandle(movie);
    }
}

TEST_F(MovieFixture, EachSlotShowsItsOwnFrameWithoutRepeats) {
    // The frame of a slot comes from the packet's own frame number, so at
    // every 40 ms step of a 25 fps movie the code shown is the step's.
    const int movie = OpenMemory(ClockMovie(75, 25));
    ASSERT_GE(movie, 0);
    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 1, 0), 0);
    // One microsecond in, update k lands at 1 + 40,000k us. That is inside slot k and never on a
    // boundary between two frames.
    AdvanceUs(1);
    for (int k = 0; k < 75; ++k) {
        VuDav::UpdateMovieHandle(movie);
        ASSERT_EQ(VuDav::GetTheoraCurrentFrame(Decoder(movie)), k);
        ASSERT_EQ(Shown(movie), k);
        AdvanceMs(40);
    }
}

TEST_F(MovieFixture, AMovieThatDoesNotLoopStopsOnItsLastFrame) {
    const int movie = OpenMemory(ClockMovie(90, 30));
    ASSERT_GE(movie, 0);
    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 1, 0), 0);
    EXPECT_EQ(VuDav::GetMoviePlayState(movie), 1);
    // Forty steps of 100 ms make 4 s, well past the 3 s that 90 frames at 30 fps last.
    for (int i = 0; i < 40; ++i) {
        AdvanceMs(100);
        VuDav::UpdateMovieHandle(movie);
    }
    EXPECT_EQ(VuDav::GetTheoraCurrentFrame(Decoder(movie)), 89);
    EXPECT_EQ(Shown(movie), 89);
    EXPECT_EQ(VuDav::GetMoviePlayState(movie), 0);
    // Reaching the end sets Paused as well as dropping the play state to 0.
    EXPECT_EQ(VuDav::GetMovieHandleData(movie)->Paused, 1);
}

TEST_F(MovieFixture, WithSoundTheEndWaitsForTheSoundToFinish) {
    const int movie = OpenMemory(ClockMovie(90, 30, 1, 1, 1.0), 0);
    ASSERT_GE(movie, 0);
    VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(movie);
    // Without a sound handle there is nothing to wait for, so the test is skipped.
    if (m->Sound < 0) GTEST_SKIP() << "no sound output here";
    // The sound runs 1 s past the 3 s of pictures, which the handle records here.
    EXPECT_EQ(m->SoundLonger, 1);
    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 1, 0), 0);
    for (int i = 0; i < 40; ++i) {
        AdvanceMs(100);
        VuDav::UpdateMovieHandle(movie);
    }
    EXPECT_EQ(VuDav::GetTheoraCurrentFrame(Decoder(movie)), 89);
    // The sound may already have ended by now. Only while it still plays must the state stay 1,
    // and stopping it lets the next update finish the movie.
    if (VuDav::CheckSoundPlaying(m->Sound) == 1) {
        EXPECT_EQ(VuDav::GetMoviePlayState(movie), 1);  // the sound still plays
        VuDav::StopSoundHandle(m->Sound, 0);
    }
    AdvanceMs(10);
    VuDav::UpdateMovieHandle(movie);
    EXPECT_EQ(VuDav::GetMoviePlayState(movie), 0);
}

TEST_F(MovieFixture, PlayTypeThreeWrapsWithContinuousCodesAndTypeZeroPlaysAsOne) {
    const int movie = OpenMemory(ClockMovie(90, 30));
    ASSERT_GE(movie, 0);
    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 3, 0), 0);
    AdvanceUs(1);
    int previous = -1;
    // 200 steps of 33,334 us span about 6.7 s, over two passes of the 3 s movie. The extra 0.67 us
    // per step adds only about 133 us by the end, so each step stays inside its own slot.
    for (int step = 0; step < 200; ++step) {
        VuDav::UpdateMovieHandle(movie);
        const int shown = Shown(movie);
        ASSERT_EQ(shown, VuDav::GetTheoraCurrentFrame(Decoder(movie)));
        if (previous >= 0) {
            // The modulo expects frame 89 to be followed directly by frame 0 when the movie wraps.
            ASSERT_EQ(shown, (previous + 1) % 90) << "step " << step;
        }
        previous = shown;
        AdvanceUs(33334);
    }
    EXPECT_EQ(VuDav::GetMoviePlayState(movie), 1);
    VuDav::DeleteHandle(movie);

    const int other = OpenMemory(ClockMovie(10, 30));
    ASSERT_EQ(VuDav::PlayMovieHandle(other, 0, 0), 0);
    // Play type 0 is stored as 1.
    EXPECT_EQ(VuDav::GetMovieHandleData(other)->PlayType, 1);
}

TEST_F(MovieFixture, ActivationResumesOnlyTheMoviesThatWerePlaying) {
    const auto bytes = ClockMovie(30, 25);
    // The third handle is never played.
    const int playing = OpenMemory(bytes), userPaused = OpenMemory(bytes), stopped = OpenMemory(bytes);
    ASSERT_GE(playing, 0);
    ASSERT_GE(userPaused, 0);
    ASSERT_GE(stopped, 0);
    VuDav::PlayMovieHandle(playing, 1, 0);
    VuDav::PlayMovieHandle(userPaused, 1, 0);
    VuDav::PauseMovieHandle(userPaused, 0);
    EXPECT_EQ(VuDav::PauseMoviesOnDeactivate(), 0);
    EXPECT_EQ(VuDav::GetMovieHandleData(playing)->Paused, 1);
    // A movie paused by deactivation keeps play state 1, unlike one the user paused.
    EXPECT_EQ(VuDav::GetMoviePlayState(playing), 1);  // paused by the system
    // The clock stands while inactive.
    const int at = VuDav::GetTheoraCurrentFrame(Decoder(playing));
    // 400 ms would be ten frames at 25 fps, yet the frame must not move.
    AdvanceMs(400);
    VuDav::UpdateMovieHandle(playing);
    EXPECT_EQ(VuDav::GetTheoraCurrentFrame(Decoder(playing)), at);
    EXPECT_EQ(VuDav::ResumeMoviesAfterActivate(), 0);
    EXPECT_EQ(VuDav::GetMovieHandleData(playing)->Paused, 0);
    // Resuming touches only the movie the system paused. The user-paused and never-played handles
    // stay paused.
    EXPECT_EQ(VuDav::GetMovieHandleData(userPaused)->Paused, 1);
    EXPECT_EQ(VuDav::GetMovieHandleData(stopped)->Paused, 1);
    EXPECT_EQ(VuDav::GetMoviePlayState(userPaused), 0);
}

TEST_F(MovieFixture, TellAndSeek) {
    const int movie = OpenMemory(ClockMovie(60, 25));
    ASSERT_GE(movie, 0);
    VuDav::SetTheoraFrame(Decoder(movie), 50);
    // Frame 50 at 25 fps is 2,000 ms.
    EXPECT_EQ(VuDav::TellMovieTime(movie), 2000);
    // 60 frames last 2,400 ms, so a seek to the length or beyond returns -1 and leaves the frame
    // at 50.
    EXPECT_EQ(VuDav::SeekMovieHandle(movie, 2400), -1);  // the length
    EXPECT_EQ(VuDav::SeekMovieHandle(movie, 5000), -1);
    EXPECT_EQ(VuDav::GetTheoraCurrentFrame(Decoder(movie)), 50);
    EXPECT_EQ(VuDav::SeekMovieHandle(movie, 0), 0);
    EXPECT_EQ(Shown(movie), 0);
    EXPECT_EQ(VuDav::SeekMovieHandle(movie, 1000), 0);
    // 1,000 ms at 25 fps is frame 25, and MovieTime is then 1,000,000 in microseconds.
    EXPECT_EQ(Shown(movie), 25);
    EXPECT_EQ(VuDav::GetMovieHandleData(movie)->MovieTime, 1000000);
    // Handles that are not movies.
    EXPECT_EQ(VuDav::SeekMovieHandle(-1, 0), -1);
    EXPECT_EQ(VuDav::TellMovieTime(12345), -1);
    EXPECT_EQ(VuDav::GetMovieHandleData(movie + 1), nullptr);
}

TEST_F(MovieFixture, ASeekPastThirtyFiveMinutesDoesNotWrap) {
    // 2,200 frames at 1 fps: 2,150,000 ms times 1000 does not fit in 32 bits.
    writers::OggTheoraOptions o;
    // A 32 by 32 picture and a key frame every 256 frames keep the 2,200-frame movie small.
    o.PictureWidth = 32;
    o.PictureHeight = 32;
    o.Frames = 2200;
    o.RateNumerator = 1;
    o.KeyFrameInterval = 256;
    o.Quality = 20;
    const int movie = OpenMemory(writers::WriteOggTheora(o));
    ASSERT_GE(movie, 0);
    ASSERT_EQ(VuDav::SeekMovieHandle(movie, 2150000), 0);
    // 2,150,000 ms at 1 fps is frame 2,150.
    EXPECT_EQ(VuDav::GetTheoraCurrentFrame(Decoder(movie)), 2150);
    EXPECT_EQ(Shown(movie), 2150);
}

}  // namespace
}  // namespace movie_test
