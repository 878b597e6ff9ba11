#include "runtime/shell/headless_run.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_random.h"
#include "runtime/shell/frame_loop.h"
#include "runtime/state/input_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/input/input_fixture.h"

namespace {

using runtime::ScriptedInput;
using runtime::ScriptedInputKind;
using K = ScriptedInputKind;

TEST(InputScript, ReadsEveryKindInFrameOrder) {
    const std::string text =
        "# a comment, then a blank line\n"
        "\n"
        "5 key 0x1C\r\n"
        "2 key 205 1\n"
        "  5   key 0x1c 0\n"
        "3 button 1\n"
        "3 button 3 0\n"
        "1 move -5 480\n"
        "4 wheel -2\n"
        "1 focus 1\n"
        "6 pad 23 1\n"
        "6 hat 31500\n"
        "7 hat -1\n"
        "7 axis 5 -32768\n"
        "8 compose 0x3086\n"
        "8 text 0x52C7\n";
    std::vector<ScriptedInput> events;
    std::string error;
    ASSERT_TRUE(runtime::ParseInputScript(text, events, error)) << error;
    const std::vector<ScriptedInput> expected = {
        {1, K::Move, -5, 480},  {1, K::Focus, 1, 0},    {2, K::Key, 205, 1},       {3, K::Button, 1, 1},
        {3, K::Button, 3, 0},   {4, K::Wheel, -2, 0},   {5, K::Key, 0x1C, 1},      {5, K::Key, 0x1C, 0},
        {6, K::Pad, 23, 1},     {6, K::Hat, 31500, 0},  {7, K::Hat, -1, 0},        {7, K::Axis, 5, -32768},
        {8, K::Compose, 0x3086, 0}, {8, K::Text, 0x52C7, 0},
    };
    EXPECT_EQ(events, expected);
}

TEST(InputScript, RefusesABadLineWithItsNumberAndReason) {
    const struct {
        const char* line;
        const char* reason;
    } table[] = {
        {"1 key", "expected FRAME KIND CODE [VALUE]"},
        {"1 text 0x110000", "text: 0x110000 is outside 1..1114111"},
        {"1 compose 0", "compose: 0 is outside"},
        {"1 text 65 1", "text takes 1 number(s)"},
        {"0 key 28", "the frame is not a number"},
        {"-1 key 28", "the frame is not a number"},
        {"2147483648 key 28", "the frame is not a number"},
        {"x key 28", "the frame is not a number"},
        {"1 jump 28", "unknown kind"},
        {"1 key 0", "key: 0 is outside 1..255"},
        {"1 key 256", "key: 256 is outside 1..255"},
        {"1 key 28 2", "key: 2 is outside 0..1"},
        {"1 key 28 1 1", "key takes 1 or 2 number(s)"},
        {"1 key 0x", "key: 0x is outside"},
        {"1 key 28x", "key: 28x is outside"},
        {"1 key 99999999999999999999", "is outside"},
        {"1 button 4", "button: 4 is outside 1..3"},
        {"1 move 10", "move takes 2 number(s)"},
        {"1 move 40000 0", "move: 40000 is outside"},
        {"1 wheel 0", "wheel: 0 notches"},
        {"1 wheel 101", "wheel: 101 is outside"},
        {"1 focus 0", "focus: 0 is outside 1..1"},
        {"1 pad 24", "pad: 24 is outside 0..23"},
        {"1 hat 4000", "hat: the angle is not -1 or a multiple of 4500"},
        {"1 hat 36000", "hat: 36000 is outside"},
        {"1 axis 6 0", "axis: 6 is outside 0..5"},
        {"1 axis 0 32768", "axis: 32768 is outside"},
        {"1 key 28 \x01", "key: \x01 is outside"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.line);
        std::vector<ScriptedInput> events = {{1, K::Key, 1, 1}};
        std::string error;
        const std::string text = std::string("1 key 30\n# fine so far\n") + c.line + "\n3 key 31\n";
        EXPECT_FALSE(runtime::ParseInputScript(text, events, error));
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(events.empty());
    }
    std::vector<ScriptedInput> events;
    std::string error;
    EXPECT_FALSE(runtime::ParseInputScript("1 key 28 " + std::string(300, '0'), events, error));
    EXPECT_EQ(error, "line 1: longer than 256 bytes");
}

TEST(InputScript, FilesThatCannotBeAScriptAreRefused) {
    test_support::TempDir dir("vdscript");
    std::vector<ScriptedInput> events;
    std::string error;
    EXPECT_FALSE(runtime::LoadInputScript(dir.Path() + "/missing.txt", events, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    const std::string big = dir.Put("big.txt", std::string((4u << 20) + 1, '#'));
    EXPECT_FALSE(runtime::LoadInputScript(big, events, error));
    EXPECT_NE(error.find("at most 4 MiB"), std::string::npos) << error;
    const std::string bad = dir.Put("bad.txt", std::string("1 key 28\n1 key\0 28\n", 19));
    EXPECT_FALSE(runtime::LoadInputScript(bad, events, error));
    EXPECT_NE(error.find("bad.txt: line 2: "), std::string::npos) << error;
    const std::string good = dir.Put("good.txt", std::string("3 key 28\n1 pad 0\n"));
    EXPECT_TRUE(runtime::LoadInputScript(good, events, error)) << error;
    EXPECT_EQ(events, (std::vector<ScriptedInput>{{1, K::Pad, 0, 1}, {3, K::Key, 28, 1}}));
}

// The host's clock moves a millisecond at every reading, so the input
// layer reads the devices afresh at every update.
std::int64_t MovingClock() { return window_test::g_now += 1'000'000; }

// One frame as the game sees it: directions and game buttons held, and the
// frame's start on the loop's clock.
struct SeenFrame {
    std::array<int, 8> held;
    std::array<int, 5> mouse;  // cursor x, y, left, right held, wheel
    std::int64_t startUs;
    bool operator==(const SeenFrame&) const = default;
};
std::vector<SeenFrame>* g_seen = nullptr;
int g_framesToRun = 0;

class HeadlessRun : public input_test::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        host::SetVirtualClock(&MovingClock);
        OpenWithInput();
        runtime::ResetInputState();
        runtime::InitReplayRecord(runtime::ReplayRecord);
        if (!VuDav::GetWindowActiveFlag()) host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
        Pump();
    }
    void TearDown() override {
        runtime::EndHeadlessRun();
        runtime::SetFrameLoopHooks(nullptr);
        g_seen = nullptr;
        InputTest::TearDown();
    }
    // Runs the map scene's loop on the headless hooks for `frames` frames,
    // each frame's update noting what the game sees; drawn frames as the
    // real update draws them.
    std::vector<SeenFrame> Run(std::vector<ScriptedInput> script, int frames) {
        runtime::StartHeadlessRun(std::move(script));
        scene = runtime::Map_Scene();
        // The pad a script attaches is found by the next start of the input layer.
        host::ResetPadsForTesting();
        VuDav::TerminateInputSystem();
        Pump();
        std::vector<SeenFrame> seen;
        g_seen = &seen;
        g_framesToRun = frames;
        hooks = runtime::LibraryFrameLoopHooks();
        hooks.updateFrame = [](runtime::Map_Scene& scene) {
            const runtime::Game_InputState& in = runtime::GameInput;
            SeenFrame f{};
            for (int i = 0; i < 4; ++i) f.held[i] = in.directionHeld[i];
            for (int i = 0; i < 4; ++i) f.held[4 + i] = in.buttonHeld[i];
            f.mouse = {in.cursorX, in.cursorY, in.mouseHeld[0], in.mouseHeld[1], in.wheel};
            f.startUs = scene.frameStartUs;
            g_seen->push_back(f);
            scene.flipPending = scene.drawThisFrame;
            if (scene.drawThisFrame) scene.drawCredit = 0.0f;
            if (static_cast<int>(g_seen->size()) >= g_framesToRun) runtime::GameSystemState.SceneState = 0;
        };
        hooks.functionKeys = [] {};
        runtime::SetFrameLoopHooks(&hooks);
        runtime::GameSystemState.SceneState = 1;
        runtime::RunMapScene(scene);
        runtime::SetFrameLoopHooks(nullptr);
        runtime::EndHeadlessRun();
        g_seen = nullptr;
        return seen;
    }

    test_support::RuntimeGlobalsGuard globals;
    runtime::FrameLoopHooks hooks{};
    runtime::Map_Scene scene;
};

TEST_F(HeadlessRun, AScriptedRunRecordedPlaysBackFrameForFrame) {
    const std::vector<ScriptedInput> script = {
        {2, K::Key, 0xCD, 1},  // right
        {4, K::Key, 0xC8, 1},  // up
        {5, K::Key, 0x1C, 1},  // Enter: decide
        {6, K::Key, 0x1C, 0},
        {7, K::Key, 0xC8, 0},
        {8, K::Key, 0xCD, 0},
        {9, K::Pad, 0, 1},      // pad button 0: decide by the default pad mask
        {10, K::Hat, 27000, 0}, // the hat: left
        {11, K::Pad, 0, 0},
        {12, K::Hat, -1, 0},
        {13, K::Key, 0x01, 1},  // Escape: cancel
        {14, K::Key, 0x2A, 1},  // Shift: sub
        {15, K::Key, 0x01, 0},
        {15, K::Key, 0x2A, 0},
        {16, K::Axis, 1, 32767},  // the stick: down
    };
    const std::vector<SeenFrame> recorded = Run(script, 16);
    ASSERT_EQ(recorded.size(), 16u);
    // The script reached the game on its frames (up, down, left, right, decide, cancel, sub, extra).
    EXPECT_EQ(recorded[1].held, (std::array<int, 8>{0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(recorded[4].held, (std::array<int, 8>{1, 0, 0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(recorded[7].held, (std::array<int, 8>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(recorded[9].held, (std::array<int, 8>{0, 0, 1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(recorded[13].held, (std::array<int, 8>{0, 0, 0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(recorded[14].held, (std::array<int, 8>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(recorded[15].held, (std::array<int, 8>{0, 1, 0, 0, 0, 0, 0, 0}));
    // Every frame lasts exactly one period on the fixed clock.
    for (std::size_t i = 1; i < recorded.size(); ++i)
        EXPECT_EQ(recorded[i].startUs - recorded[i - 1].startUs, 17'000) << i;

    runtime::FlushReplayRun(runtime::ReplayRecord);
    runtime::ResetInputState();
    runtime::ReplayPlaying = true;
    // Playback ignores the devices: a script of its own changes nothing.
    const std::vector<SeenFrame> played = Run({{1, K::Key, 0xD0, 1}, {3, K::Key, 0x39, 1}}, 16);
    ASSERT_EQ(played.size(), recorded.size());
    for (std::size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i].held, recorded[i].held) << i;
}

TEST_F(HeadlessRun, MouseAndFocusEventsReachTheGame) {
    const std::vector<SeenFrame> seen = Run({{1, K::Move, 100, 50},
                                             {2, K::Button, 1, 1},
                                             {3, K::Move, 700, 60},  // dragged outside: still held
                                             {4, K::Button, 1, 0},
                                             {4, K::Move, 200, 60},  // a press must start inside
                                             {4, K::Button, 2, 1},
                                             {5, K::Button, 2, 0},
                                             {5, K::Wheel, -2, 0},
                                             {6, K::Focus, 1, 0},
                                             {7, K::Button, 1, 1}},
                                            8);
    ASSERT_EQ(seen.size(), 8u);
    const std::array<int, 5> expected[] = {
        {100, 50, 0, 0, 0},  {100, 50, 1, 0, 0}, {640, 60, 1, 0, 0}, {200, 60, 0, 1, 0},
        {200, 60, 0, 0, -2}, {200, 60, 0, 0, 0}, {200, 60, 1, 0, 0}, {200, 60, 1, 0, 0},
    };
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].mouse, expected[i]) << i;
}

TEST_F(HeadlessRun, TheFixedClockKeepsItsPeriodOnBothTimingMethods) {
    const struct {
        int factor, frames, periodUs, minRate, maxRate;
    } table[] = {{1, 90, 17'000, 54, 61}, {2, 45, 33'000, 28, 32}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.factor);
        runtime::FrameFactor = c.factor;
        runtime::GameScreenState.MeasuredFrameRate = 0;
        const std::vector<SeenFrame> seen = Run({}, c.frames);
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.frames));
        for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].startUs - seen[i - 1].startUs, c.periodUs) << i;
        // A sixty-frame game gets to the tight method, a thirty-frame one stays with the loose.
        EXPECT_GE(runtime::GameScreenState.MeasuredFrameRate, c.minRate);
        EXPECT_LE(runtime::GameScreenState.MeasuredFrameRate, c.maxRate);
        EXPECT_EQ(runtime::GetHeadlessRunCounts().presented, c.frames - 1);
    }
}

TEST_F(HeadlessRun, FrameSkipLevelsPresentEverySecondAndEveryFourthFrame) {
    const struct {
        float rate;
        int every;
    } table[] = {{1.0f, 1}, {0.5f, 2}, {0.25f, 4}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.every);
        runtime::GameScreenState.drawRate = c.rate;
        Run({}, 40);
        const runtime::HeadlessRunCounts counts = runtime::GetHeadlessRunCounts();
        EXPECT_EQ(counts.frames, 40);
        // The last drawn frame is flipped by the next iteration, which does not come.
        EXPECT_EQ(counts.presented, 40 / c.every - 1);
    }
}

}  // namespace

#if defined(PLAYER) && defined(DEMO_GAME_FOLDER)
namespace {

// The player on the demo game in a headless run, as tests and CI run it.
class HeadlessPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test_support::CopyDemoGame(Game()));
    }
    std::string Game() const { return dir_.Path() + "/game"; }
    // The exit code and what the player wrote on stdout and stderr.
    int Play(const std::string& environment, std::string& output) {
        const std::string out = dir_.Path() + "/out.txt";
        // Drawn in software unless the run names a back end: left to choose, each
        // player would make a GL context of its own only to ask what it draws on.
        const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_GRAPHICS=${VUDAV_GRAPHICS:-software} " + environment + " " +
                                    std::string(PLAYER) + " --game '" + Game() + "' >'" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        output = dir_.Get("out.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    test_support::TempDir dir_{"vdheadless"};
};

TEST_F(HeadlessPlayer, FrameSkipPresentsEverySecondAndEveryFourthFrame) {
    // Ten presents: the tenth flips the frame drawn before the last one run.
    const struct {
        const char* frameSkip;
        const char* line;
    } table[] = {{"0", "player: 11 frames, 10 presented"},
                 {"1", "player: 21 frames, 10 presented"},
                 {"2", "player: 41 frames, 10 presented"},
                 {"7", "player: 41 frames, 10 presented"}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.frameSkip);
        dir_.Put("game/Game.ini", std::string("FrameSkip=") + c.frameSkip + "\r\n");
        std::string output;
        EXPECT_EQ(Play("VUDAV_EXIT_AFTER_FRAMES=10", output), 0) << output;
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
    }
}

TEST_F(HeadlessPlayer, AScriptIsPlayedAndABadOneRefusedWithItsLine) {
    const std::string good = dir_.Put("good.txt", "# decide, then cancel\n2 key 0x1C\n3 key 0x1C 0\n4 pad 1\n5 hat 9000\n");
    std::string output;
    EXPECT_EQ(Play("VUDAV_EXIT_AFTER_FRAMES=6 VUDAV_INPUT_SCRIPT='" + good + "'", output), 0) << output;
    EXPECT_NE(output.find("player: 7 frames, 6 presented"), std::string::npos) << output;
    EXPECT_EQ(output.find("not given"), std::string::npos) << output;

    const std::string bad = dir_.Put("bad.txt", "1 key 28\n2 kick 3\n");
    EXPECT_EQ(Play("VUDAV_EXIT_AFTER_FRAMES=6 VUDAV_INPUT_SCRIPT='" + bad + "'", output), 2);
    EXPECT_NE(output.find("player: input script: " + bad + ": line 2: unknown kind"), std::string::npos) << output;
    EXPECT_EQ(Play("VUDAV_EXIT_AFTER_FRAMES=6 VUDAV_INPUT_SCRIPT='" + dir_.Path() + "/none.txt'", output), 2);
    EXPECT_NE(output.find("cannot open"), std::string::npos) << output;
    EXPECT_EQ(Play("VUDAV_INPUT_SCRIPT='" + good + "'", output), 2);
    EXPECT_NE(output.find("needs VUDAV_EXIT_AFTER_FRAMES"), std::string::npos) << output;
}

TEST_F(HeadlessPlayer, TheTitlesChoiceIsPlayedByTheScript) {
    // The title fades in and shows its choice by frame 110; Enter picks the
    // row under the cursor. New game plays on to the frames' end; Down twice
    // (past Continue), then Enter picks Quit, which ends the game at once
    // with exit code 0.
    const struct {
        const char* what;
        const char* script;
        bool toTheEnd;
    } table[] = {{"New game", "130 key 0x1C\n131 key 0x1C 0\n", true},
                 {"Quit", "116 key 0xD0\n117 key 0xD0 0\n120 key 0xD0\n121 key 0xD0 0\n130 key 0x1C\n131 key 0x1C 0\n",
                  false}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        const std::string script = dir_.Put("title.txt", c.script);
        std::string output;
        EXPECT_EQ(Play("VUDAV_EXIT_AFTER_FRAMES=300 VUDAV_INPUT_SCRIPT='" + script + "'", output), 0) << output;
        EXPECT_EQ(output.find("player: 301 frames, 300 presented") != std::string::npos, c.toTheEnd) << output;
    }
}

TEST_F(HeadlessPlayer, TheStartMapsMusicIsHeardUnlessGameIniSilencesIt) {
    // SDL's disk driver records what the output plays, as 16-bit stereo.
    const struct {
        const char* setting;
        bool heard;
    } table[] = {{"3", true}, {"0", false}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.setting);
        dir_.Put("game/Game.ini", std::string("SEandBGM=") + c.setting + "\r\n");
        const std::string recorded = dir_.Path() + "/audio.raw";
        std::string output;
        ASSERT_EQ(Play("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + recorded +
                           "' VUDAV_AUDIO_FORMAT=s16:2:48000 VUDAV_EXIT_AFTER_FRAMES=60",
                       output),
                  0)
            << output;
        const std::string bytes = dir_.Get("audio.raw");
        ASSERT_GT(bytes.size(), 48000u);  // more than an eighth of a second
        int loudest = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                          static_cast<std::uint8_t>(bytes[i + 1]) << 8);
            loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
        }
        // The tune and the wind peak far above any rounding noise.
        EXPECT_EQ(loudest > 3000, c.heard) << loudest;
        EXPECT_TRUE(c.heard || loudest == 0) << loudest;
    }
}

}  // namespace
#endif
