// The demo's movie post, played by the frame update on the software
// renderer after a real start-up and title entry, with the movie layer up as
// library start-up sets it and a clock that moves one 60 Hz frame a frame:
// the post shows the looping movie of moving stripes (written by the demo) as a picture,
// the movie plays and its frames reach the screen (two frames a second
// apart differ where the movie is drawn, and the code in the movie's picture
// moves on by the frames the clock passed), it wraps at its end, and the
// post fades the picture away at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "demo_scene_fixture.h"
#include "host/testing.h"
#include "runtime/presentation/picture_state.h"
#include "vudav/base/timer.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_movie.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/movie/movie.h"
#include "vudav/movie/theora_decoder.h"
#include "writers/ogg_theora_writer.h"

namespace {

using namespace demo_frame;

constexpr std::int32_t kMoviePost = 70, kMoviePictureNumber = 70;
std::atomic<std::int64_t> g_movieSceneNs{0};
std::int64_t MovieSceneClock() { return g_movieSceneNs.load(); }

class MovieScene : public DemoSceneFixture {
protected:
    void SetUp() override {
        DemoSceneFixture::SetUp();
        ASSERT_EQ(VuDav::InitializeMovieSystem(), 0);
        VuDav::InstallMovieGraphHooks();
    }
    void TearDown() override {
        host::SetVirtualClock(nullptr);  // the shut-down waits on the clock
        DemoSceneFixture::TearDown();
        VuDav::TerminateMovieSystem();
        VuDav::SetGraphMovieHooks(nullptr);
    }
    // Draws reach the movie clock through the graphics hook, as start-up
    // sets it.
    static void HookMovieUpdates() {
        VuDav::GRAPHICS_NEIGHBOUR_HOOKS hooks = VuDav::GetGraphicsNeighbourHooks();
        hooks.UpdateMovie = [](int movie) { return VuDav::UpdateMovieHandle(movie); };
        VuDav::SetGraphicsNeighbourHooks(&hooks);
    }
    // A frame of the frame update, the clock a 60th of a second on.
    Frame Tick() {
        g_movieSceneNs += 16'666'667;
        return OneFrame();
    }
    static const runtime::Picture_State* MoviePicture() {
        for (const runtime::Picture_State& p : runtime::PictureList.Pictures)
            if (p.Number == kMoviePictureNumber) return &p;
        return nullptr;
    }
    static int MovieOfPicture() {
        const runtime::Picture_State* p = MoviePicture();
        return p ? VuDav::GetGraphMovieHandle(p->GraphHandle) : -1;
    }
    // The frame number the movie's picture carries in its code cells.
    static int ShownCode() {
        VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(MovieOfPicture());
        if (!m || !m->Decoder) return -1;
        const VuDav::BASEIMAGE* image = VuDav::GetTheoraFrameImage(m->Decoder);
        std::vector<std::uint8_t> green(static_cast<std::size_t>(image->Width) * static_cast<std::size_t>(image->Height));
        for (int y = 0; y < image->Height; ++y)
            for (int x = 0; x < image->Width; ++x)
                green[static_cast<std::size_t>(y * image->Width + x)] =
                    static_cast<const std::uint8_t*>(image->Pixels)[y * image->Pitch + x * 4 + 1];
        return writers::ReadTheoraFrameCode(green.data(), image->Width, image->Width, image->Height);
    }
};

TEST_F(MovieScene, ThePostShowsTheClockMoviePlayingLoopingAndFadedAway) {
    StartAt(16, 22);
    HookMovieUpdates();
    // From here the clock moves only with the frames (start-up waits on it).
    g_movieSceneNs = VuDav::GetNowMicroseconds() * 1000;
    host::SetVirtualClock(&MovieSceneClock);
    // The message, made a wait, is held long enough to watch the movie.
    const auto holdMessage = [](std::vector<runtime::Data_EventCommand>& list) {
        if (list.size() > 2 && list[2].arguments.size() == 2 && list[2].arguments[0] == 180) list[2].arguments[1] = 320;
    };
    runtime::Game_Event& post = EventById(kMoviePost);
    holdMessage(post.commands);
    holdMessage(post.activePage.commands);
    for (runtime::Data_EventPage& page : post.definition.pages) holdMessage(page.commands);
    const Frame before = Tick();
    post.startRequest = 1;
    // The picture's fade-in, and the wait after it.
    for (int k = 0; k < 30 && MovieOfPicture() == -1; ++k) Tick();
    ASSERT_NE(MovieOfPicture(), -1) << "the post shows no movie";
    const runtime::Picture_State* picture = MoviePicture();
    EXPECT_EQ(picture->IsMovie, 1);
    EXPECT_EQ(picture->MovieLoop, 1);  // "_loop." in its name
    EXPECT_EQ(VuDav::GetGraphMovieState(picture->GraphHandle), 1);
    for (int k = 0; k < 24; ++k) Tick();

    const int firstCode = ShownCode();
    const Frame first = Tick();
    for (int k = 0; k < 59; ++k) Tick();
    const Frame second = Tick();
    const int secondCode = ShownCode();
    ASSERT_GE(firstCode, 0);
    ASSERT_GE(secondCode, 0);
    // A second at 15 frames a second: 15 frames on (a frame either way for
    // where the steps fall), modulo the movie's 45.
    const int moved = ((secondCode - firstCode) % 45 + 45) % 45;
    EXPECT_GE(moved, 14);
    EXPECT_LE(moved, 16);
    EXPECT_NE(first, second);
    EXPECT_NE(first, before);
    if (std::getenv("VUDAV_WRITE_MOVIE_FRAMES")) {
        WriteFrame(dir_.Path() + "/../movie_first.png", first);
        WriteFrame(dir_.Path() + "/../movie_second.png", second);
    }
    // The frames differ inside the movie's area (centred at (320, 200),
    // 320 x 240 at twice its size); outside it only the walkers move.
    int inside = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x);
            if (first[i] == second[i]) continue;
            if (x >= 160 && x < 480 && y >= 80 && y < 320) ++inside;
            else ++outside;
        }
    EXPECT_GT(inside, 1000);
    EXPECT_GT(inside, outside);

    // Three seconds (45 frames) later it has wrapped and plays on.
    int wrapped = 0, last = secondCode;
    for (int k = 0; k < 200; ++k) {
        Tick();
        const int code = ShownCode();
        if (code >= 0 && code < last) ++wrapped;
        if (code >= 0) last = code;
    }
    EXPECT_GE(wrapped, 1);
    EXPECT_EQ(VuDav::GetGraphMovieState(MoviePicture()->GraphHandle), 1);

    // The message (a wait here) ends; the picture fades out and is gone.
    FramesUntil([] { return runtime::MainInterpreter.Idle(); }, 300);
    EXPECT_EQ(MovieOfPicture(), -1);
}

}  // namespace
