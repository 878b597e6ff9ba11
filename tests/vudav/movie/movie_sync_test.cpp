// Pictures and sound in step: a 25 fps movie whose sound clicks at the start
// of every second, played on the virtual clock while the test mixes the pull
// sink's output itself, 40 ms (one frame) at a time. Whenever a click is
// heard the code shown is within one frame of a whole second, and every
// whole second shown is heard within one step, through play, pause, resume,
// a seek and a loop's wrap.
#include <algorithm>
#include <cstdlib>

#include "movie_fixture.h"
#include "vudav/sound/sound_mix.h"

namespace movie_test {
namespace {

constexpr int kSyncRate = 48000;            // the pull sink's frames a second
constexpr int kSyncStepFrames = kSyncRate / 25;  // one 40 ms step
constexpr int kSyncPass = 960;               // frames of one mix pass
constexpr int kSyncLoud = 4000;              // a click's samples reach past this
constexpr int kSyncQuietGap = kSyncRate / 100;  // 10 ms of quiet before an onset

class MovieSync : public MovieFixture {
protected:
    struct StepRecord {
        int Code;
        bool Heard;
        bool Playing;
    };

    // One 40 ms step: the movie updated and its code read, then the step's
    // sound mixed and searched for a click's onset, then the clock moved on.
    StepRecord Step(int movie) {
        VuDav::UpdateMovieHandle(movie);
        StepRecord r{Shown(movie), false, VuDav::GetMovieHandleData(movie)->Paused == 0};
        std::vector<std::int16_t> out(static_cast<std::size_t>(kSyncPass) * 2);
        for (int done = 0; done < kSyncStepFrames; done += kSyncPass) {
            VuDav::RefillStreamSounds();
            VuDav::ProcessPlayingSounds();
            std::fill(out.begin(), out.end(), std::int16_t{0});
            EXPECT_EQ(VuDav::MixSoundVoices(out.data(), out.data() + 1, 4, kSyncPass), 0);
            for (int i = 0; i < kSyncPass; ++i, ++sample_) {
                if (std::abs(out[static_cast<std::size_t>(i) * 2]) < kSyncLoud) continue;
                if (sample_ - lastLoud_ > kSyncQuietGap) r.Heard = true;
                lastLoud_ = sample_;
            }
        }
        AdvanceMs(40);
        steps_.push_back(r);
        return r;
    }
    void Steps(int movie, int count) {
        for (int i = 0; i < count; ++i) Step(movie);
    }
    // Frames from `code` to the nearest whole second (a multiple of 25).
    static int FromSecond(int code) {
        const int m = ((code % 25) + 25) % 25;
        return std::min(m, 25 - m);
    }

    std::int64_t sample_ = 0;
    std::int64_t lastLoud_ = -1'000'000;
    std::vector<StepRecord> steps_;
};

TEST_F(MovieSync, CodesShownAndClicksHeardAgreeThroughPauseSeekAndLoop) {
    writers::OggTheoraOptions o;
    o.Frames = 100;  // four seconds
    o.RateNumerator = 25;
    o.KeyFrameInterval = 25;
    o.Quality = 30;
    o.Vorbis = 1;
    const int movie = OpenMemory(writers::WriteOggTheora(o), 0);
    ASSERT_GE(movie, 0);
    VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(movie);
    if (m->Sound < 0) GTEST_SKIP() << "no sound output here";

    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 3, 0), 0);
    Steps(movie, 60);  // 0 to 2.4 s: clicks at 0, 1 and 2
    // Paused: the picture stands and nothing is heard.
    ASSERT_EQ(VuDav::PauseMovieHandle(movie, 0), 0);
    const std::size_t pauseFrom = steps_.size();
    Steps(movie, 10);
    for (std::size_t i = pauseFrom; i < steps_.size(); ++i) {
        EXPECT_FALSE(steps_[i].Heard) << "step " << i;
        EXPECT_EQ(steps_[i].Code, steps_[pauseFrom].Code) << "step " << i;
    }
    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 3, 0), 0);
    Steps(movie, 15);
    // Just before the third second, while playing.
    ASSERT_EQ(VuDav::SeekMovieHandle(movie, 2920), 0);
    const std::size_t seekFrom = steps_.size();
    Steps(movie, 75);  // through the third second, the wrap to 0 and 1 s
    // The clock runs from the seek itself: the click of the third second
    // comes with frame 75 exactly (time since the update before the seek
    // counted after it would show the pictures a frame or more ahead).
    for (std::size_t i = seekFrom; i < steps_.size(); ++i)
        if (steps_[i].Heard) {
            EXPECT_EQ(steps_[i].Code, 75) << "step " << i;
            break;
        }

    int heard = 0, wholeSeconds = 0;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const StepRecord& s = steps_[i];
        ASSERT_GE(s.Code, 0) << "step " << i;
        if (s.Heard) {
            ++heard;
            EXPECT_LE(FromSecond(s.Code), 1) << "click heard at step " << i << " showing " << s.Code;
        }
        // A whole second newly shown while playing is heard within a step.
        const bool newSecond = s.Playing && s.Code % 25 == 0 && (i == 0 || steps_[i - 1].Code != s.Code);
        if (newSecond) {
            ++wholeSeconds;
            const bool near = s.Heard || (i > 0 && steps_[i - 1].Heard) ||
                              (i + 1 < steps_.size() && steps_[i + 1].Heard);
            EXPECT_TRUE(near) << "second shown at step " << i << " (code " << s.Code << ") not heard";
        }
    }
    // 0, 1, 2 s; 3 s after the seek; the wrap's 0 and then 1 s.
    EXPECT_GE(wholeSeconds, 6);
    EXPECT_EQ(heard, wholeSeconds);
    // The loop wrapped: codes came back to the start.
    EXPECT_NE(std::find_if(steps_.end() - 40, steps_.end(), [](const StepRecord& s) { return s.Code < 20; }),
              steps_.end());
}

}  // namespace
}  // namespace movie_test
