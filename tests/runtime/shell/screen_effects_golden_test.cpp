// The demo frame as the frame update draws it on the software renderer with
// each of the screen's effects at work: a tone change halfway, a flash, a
// Gauss stage, an HSB stage, a plain fade and a rule fade at mid-transition.
// The demo's title runs through the interpreter: its fade in from the black
// capture, the new game's transfer fading out to black and in on the map,
// and the pickup's flash.
// Each drawn frame equals its golden picture beside this test, and each
// golden picture equals the frame composed here from the decoded tileset
// pictures and the effect's own arithmetic (the filters through the
// library's filter on the composed frame). Run with VUDAV_WRITE_GOLDEN=1 to
// write the goldens anew, then look at them before keeping them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "demo_frame_compose.h"
#include "host/file/file.h"
#include "host/utf.h"
#include "runtime/core/globals.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/map/game_event.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/message_window.h"
#include "runtime/shell/frame_update.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_fixture.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/image_writer.h"

namespace {

using namespace demo_frame;
using runtime::GameScreenState;
using runtime::GameSystemState;

const std::string kGoldenFolder = std::string(TEST_SOURCE_DIR) + "/runtime/shell/screen_effects/";

// The old screen a transition fades from.
constexpr int kOldRed = 200, kOldGreen = 40, kOldBlue = 90;

int Channel(std::uint32_t rgb, int c) { return static_cast<int>(rgb >> (16 - 8 * c) & 0xFF); }
std::uint32_t Pack(const int v[3]) {
    return static_cast<std::uint32_t>(v[0]) << 16 | static_cast<std::uint32_t>(v[1]) << 8 | static_cast<std::uint32_t>(v[2]);
}
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The alpha blend of the 32-bit software screen: toward the source by
// weight / 65536, rounded down (weight: the parameter x 256; at full
// strength, which blends as a plain copy, the blend-graph byte x 256).
std::uint32_t AlphaTowards(std::uint32_t d, const int s[3], std::int64_t weight65536) {
    int out[3];
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<int>(Channel(d, c) + FloorDiv((s[c] - Channel(d, c)) * weight65536, 65536));
    return Pack(out);
}

// The title's banner over a frame: the demo's picture, centred on (320, 92),
// opaque where it is drawn at all, so its pixels replace the frame's; the
// screen's tone leaves pictures alone.
void PasteTitleBanner(Frame& frame, const std::string& game) {
    const Decoded banner(game + "/Data/Picture/demo_title.png");
    ASSERT_TRUE(banner.ok);
    const int w = banner.image.Width, h = banner.image.Height;
    const int left = 320 - w / 2, top = 92 - h / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t argb = VuDav::GetBaseImagePixelARGB(&banner.image, x, y);
            if ((argb >> 24) == 0 || left + x < 0 || left + x >= kW || top + y < 0 || top + y >= kH) continue;
            frame[static_cast<std::size_t>((top + y) * kW + left + x)] = argb & 0x00FFFFFFu;
        }
}

// The blend graph's table for a border and a range: the byte of each rule
// level that weights the source.
std::uint8_t BlendGraphLevel(int level, int border, int range) {
    const std::int64_t r1 = range + 1;
    const std::int64_t k = border * (65536 / r1 + 256) / 256;
    std::int64_t v = 256 * level / r1 + (256 - k);
    v = std::min<std::int64_t>(v, 255);
    if (256 - k <= 0 && v < 0) v = 0;
    return static_cast<std::uint8_t>(v & 0xFF);
}

// The rule picture: grey levels rising from left to right.
int RuleLevel(int x, int) { return x * 256 / kW; }

class ScreenEffectsGolden : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        ASSERT_TRUE(test_support::CopyDemoGame(dir_.Path() + "/game"));
        base_ = ComposeFrame(dir_.Path() + "/game");
        dimmed_ = ComposeFrame(dir_.Path() + "/game", 195u << 16 | 255u << 8 | 240u);

        ASSERT_EQ(StartOnSoftware(kW, kH), 0);
        runtime::ScreenWidth = kW;
        runtime::ScreenHeight = kH;
        runtime::ScreenScale = 1;
        runtime::FrameFactor = 1;
        runtime::GameBasic.bytes.resize(35);
        runtime::GameBasic.shorts.resize(22);
        *runtime::GameDataVersion = 231;
        GameSystemState.SceneState = 1;
        scene_.drawThisFrame = 1;
        // The demo map with its tileset's pictures, which the tilemap loads
        // from the game folder.
        savedMap_ = runtime::MapState;
        runtime::MapState.mapId = 1;
        const std::string root = runtime::GameDataRoot;
        runtime::GameDataRoot = dir_.Path() + "/game/Data/";
        ASSERT_TRUE(runtime::LoadMapFile(runtime::MapState.map, "MapData/Demo.mps"));
        runtime::GameDataRoot = root;
        runtime::MapState.chipImageName = "MapChip/demo_tiles.png";
        runtime::MapState.autoTileImageNames.assign(32, "");
        runtime::MapState.autoTileImageNames[0] = "MapChip/demo_water.png";
        runtime::MapState.autoTileImageNames[1] = "MapChip/demo_path.png";
        char16_t cwd[4096];
        ASSERT_GT(host::GetCurrentDirectoryW(4096, cwd), 0u);
        oldCwd_ = cwd;
        ASSERT_TRUE(host::SetCurrentDirectoryW(host::Utf8ToUtf16(dir_.Path() + "/game").c_str()));
        runtime::CreateScreenBuffers();
        ASSERT_TRUE(VuDav::IsGraphHandleValid(GameSystemState.screenBuffer1));
    }
    void TearDown() override {
        runtime::ResetMapTiles();
        runtime::ReleaseAllGraphics();
        runtime::MapState = savedMap_;
        if (!oldCwd_.empty()) host::SetCurrentDirectoryW(oldCwd_.c_str());
        GraphicsFixture::TearDown();
    }

    static Frame ReadScreen() { return demo_frame::BackScreenFrame(); }
    // One frame of the frame update, as the back screen holds it after.
    Frame DrawnFrame() {
        runtime::UpdateFrame(scene_);
        return ReadScreen();
    }
    // The frame filtered by the library's graph filter, as a graph made of
    // it and drawn back.
    static Frame Filtered(const Frame& frame, const std::function<void(int graph)>& filter) {
        VuDav::BASEIMAGE image{};
        EXPECT_EQ(VuDav::CreateXRGB8BaseImage(kW, kH, &image), 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                static_cast<std::uint32_t*>(image.Pixels)[y * image.Pitch / 4 + x] = frame[y * kW + x];
        const int graph = VuDav::CreateGraphFromBaseImage(&image, nullptr, 0, 0);
        VuDav::ReleaseBaseImage(&image);
        EXPECT_GE(graph, 0);
        filter(graph);
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        VuDav::SetBlendMode(0, 255);
        VuDav::ClearDrawTargetRect(nullptr);
        VuDav::DrawGraphAt(0, 0, graph, 0);
        VuDav::DeleteGraphHandle(graph);
        return ReadScreen();
    }
    // The old screen in the first screen buffer and a transition running
    // from it, 9 of its 20 frames left once this frame's countdown ran.
    void RunningTransition(std::int32_t plainFade, std::int32_t rule) {
        VuDav::SetDrawTarget(GameSystemState.screenBuffer1);
        VuDav::Draw2DFillBox(0, 0, kW, kH, VuDav::PackScreenColor(kOldRed, kOldGreen, kOldBlue));
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        GameSystemState.transitionRunning = 1;
        GameSystemState.runPlainFade = plainFade;
        GameSystemState.runRuleGraph = rule;
        GameSystemState.transitionCounter = 11;
        GameSystemState.totalFrames = 20;
    }
    // The demo's common events (the title among them), the variables they
    // read and the main interpreter ready to start the title.
    void LoadDemoEvents() {
        runtime::GameVariables = runtime::ConstructVariableStore();
        runtime::GameVariables.variableSets[0].assign(20, 0);
        const std::string folder = runtime::DataFolder;
        runtime::DataFolder = dir_.Path() + "/game/Data/";
        runtime::ResizeCommonEventList(1);
        ASSERT_EQ(runtime::LoadCommonEvents("BasicData/CommonEvent.dat"), 1);
        runtime::DataFolder = folder;
        // The parallel ones as a map's set-up lists them: one of them fades
        // the title's banner out once a new game begins.
        runtime::MapState.parallelCommons.clear();
        for (std::size_t i = 0; i < runtime::CommonEventList.size(); ++i) {
            const int kind = runtime::CommonEventList[i].startCondition & 0x0F;
            if (kind != 2 && kind != 3) continue;
            runtime::ParallelCommonEntry entry;
            entry.index = static_cast<std::int32_t>(i);
            runtime::RefreshCommonEventTrigger(entry);
            runtime::MapState.parallelCommons.push_back(std::move(entry));
        }
        runtime::ResetInterpreter(runtime::MainInterpreter, true);
        // The title, the run scene and the name a new game asks for.
        ASSERT_EQ(runtime::MainInterpreter.autoRunCommons.size(), 3u);
        firstCounter_ = runtime::MapState.frameCounter;
    }
    // Frames of the frame update until `reached` holds after one (at most
    // `limit`); the water keeps the first frame's picture, as the composed
    // frames have it. The last frame drawn.
    Frame FramesUntil(const std::function<bool()>& reached, int limit = 200) {
        Frame drawn;
        for (int k = 0; k < limit; ++k) {
            runtime::MapState.frameCounter = firstCounter_;
            drawn = DrawnFrame();
            if (reached()) return drawn;
        }
        ADD_FAILURE() << "not reached in " << limit << " frames";
        return drawn;
    }
    // The drawn frame against its golden, the golden against the composed
    // frame.
    void Check(const std::string& name, const Frame& drawn, const Frame& composed) {
        const std::string golden = kGoldenFolder + name + ".png";
        if (std::getenv("VUDAV_WRITE_GOLDEN")) {
            std::filesystem::create_directories(kGoldenFolder);
            WriteFrame(golden, drawn);
        }
        ExpectFrame(golden, composed, "screen_effects_" + name + "_golden_vs_composed");
        const Frame kept = ReadFrame(golden);
        ASSERT_FALSE(kept.empty()) << golden;
        ExpectSameFrame(drawn, kept, "screen_effects_" + name + "_drawn");
    }

    test_support::RuntimeGlobalsGuard globals_;
    test_support::TempDir dir_{"vdeffects"};
    runtime::Map_Scene scene_;
    Frame base_, dimmed_;
    runtime::Game_MapState savedMap_;
    std::u16string oldCwd_;
    std::int32_t firstCounter_ = 0;
};

TEST_F(ScreenEffectsGolden, ToneHalfwayDimsTheMapAndAddsItsBrightParts) {
    // From no tone to (-120, 60, -30) over 20 frames, 10 left: (-60, 30, -15).
    const std::int16_t target[3] = {-120, 60, -30};
    std::copy(target, target + 3, GameScreenState.targetTone);
    GameScreenState.toneFramesLeft = 10;
    GameScreenState.toneDuration = 20;
    const Frame drawn = DrawnFrame();
    EXPECT_EQ(GameScreenState.toneRed, -60);
    EXPECT_EQ(GameScreenState.toneGreen, 30);
    Frame composed = dimmed_;
    for (std::uint32_t& p : composed) {
        const int added[3] = {Channel(p, 0), std::min(255, Channel(p, 1) + 30), Channel(p, 2)};
        p = Pack(added);
    }
    Check("tone", drawn, composed);
}

TEST_F(ScreenEffectsGolden, FlashIsBlendedByItsFramesLeft) {
    GameScreenState.flashRed = 255;
    GameScreenState.flashGreen = 200;
    GameScreenState.flashBlue = 40;
    GameScreenState.flashTimer = 9;  // 8 once the frame's update ran: 8 x 255 / 12 = 170
    GameScreenState.flashDuration = 12;
    const Frame drawn = DrawnFrame();
    const int flash[3] = {255, 200, 40};
    Frame composed = base_;
    for (std::uint32_t& p : composed) p = AlphaTowards(p, flash, 170 * 256);
    Check("flash", drawn, composed);
}

TEST_F(ScreenEffectsGolden, GaussStageBlursTheFilterScreen) {
    GameScreenState.filterOn = 1;
    runtime::CreateFilterScreen();
    ASSERT_GE(GameScreenState.filterScreen, 0);
    GameScreenState.filterStages[0].blurTarget = 4;  // settled: parameter 400 at width 8
    const Frame drawn = DrawnFrame();
    Check("gauss", drawn, Filtered(base_, [](int graph) {
              VuDav::ApplyGraphFilter(graph, VuDav::GRAPHFILTER_GAUSS, 8, 400);
          }));
}

TEST_F(ScreenEffectsGolden, HsbStageTurnsTheHue) {
    GameScreenState.filterOn = 1;
    runtime::CreateFilterScreen();
    ASSERT_GE(GameScreenState.filterScreen, 0);
    GameScreenState.filterStages[0].colourTarget[0] = 90 + 360;  // wrapped into -180..180 in hue mode 0
    const Frame drawn = DrawnFrame();
    Check("hsb", drawn, Filtered(base_, [](int graph) {
              VuDav::ApplyGraphFilter(graph, VuDav::GRAPHFILTER_HSB, 0, 90, 0, 0);
          }));
}

TEST_F(ScreenEffectsGolden, PlainFadeShowsTheOldScreenByTheFramesLeft) {
    RunningTransition(1, -1);
    const Frame drawn = DrawnFrame();
    EXPECT_EQ(GameSystemState.framesLeft, 9);
    const int old[3] = {kOldRed, kOldGreen, kOldBlue};
    Frame composed = base_;
    for (std::uint32_t& p : composed) p = AlphaTowards(p, old, 9 * 255 / 20 * 256);
    Check("fade", drawn, composed);
}

TEST_F(ScreenEffectsGolden, RuleFadeShowsTheOldScreenWhereTheRuleIsAboveTheBorder) {
    VuDav::BASEIMAGE rule{};
    ASSERT_EQ(VuDav::CreateXRGB8BaseImage(kW, kH, &rule), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int level = RuleLevel(x, y), grey[3] = {level, level, level};
            static_cast<std::uint32_t*>(rule.Pixels)[y * rule.Pitch / 4 + x] = Pack(grey);
        }
    const std::string rulePath = dir_.Path() + "/rule.png";
    const std::u16string wide = host::Utf8ToUtf16(rulePath);
    VuDav::WritePngFile(wide.c_str(), &rule, 6);
    VuDav::ReleaseBaseImage(&rule);
    const int ruleGraph = VuDav::LoadBlendGraphImage(rulePath.c_str());
    ASSERT_GE(ruleGraph, 0);
    RunningTransition(0, ruleGraph);
    const Frame drawn = DrawnFrame();
    const int shown = 9 * 255 / 20;
    const int old[3] = {kOldRed, kOldGreen, kOldBlue};
    Frame composed = base_;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::uint32_t& p = composed[y * kW + x];
            p = AlphaTowards(p, old, 256 * BlendGraphLevel(RuleLevel(x, y), 255 - shown, 64));
        }
    Check("rule", drawn, composed);
}

// Command 160's road: the rule named by system database type 11 is loaded
// from the game's data folder, and the transition started from it fades
// through the rule's brightness; a damaged rule image fades plainly instead,
// and either transition ends after its frames.
TEST_F(ScreenEffectsGolden, ARuleChosenByNameFadesThroughItAndADamagedOneFadesPlainly) {
    VuDav::BASEIMAGE rule{};
    ASSERT_EQ(VuDav::CreateXRGB8BaseImage(kW, kH, &rule), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int level = RuleLevel(x, y), grey[3] = {level, level, level};
            static_cast<std::uint32_t*>(rule.Pixels)[y * rule.Pitch / 4 + x] = Pack(grey);
        }
    std::filesystem::create_directories(dir_.Path() + "/game/Data/Rules");
    VuDav::WritePngFile(host::Utf8ToUtf16(dir_.Path() + "/game/Data/Rules/wipe.png").c_str(), &rule, 6);
    VuDav::ReleaseBaseImage(&rule);
    // A PNG signature and then nothing sound.
    dir_.Put("game/Data/Rules/broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\x7f'));
    const auto savedDb = runtime::SystemDB;
    const std::string savedFolder = runtime::DataFolder;
    runtime::DataFolder = "Data/";
    runtime::SystemDB.types.resize(std::max<std::size_t>(runtime::SystemDB.types.size(), 12));
    runtime::Data_DBType& rules = runtime::SystemDB.types[11];
    rules = runtime::Data_DBType();
    rules.itemCodes = {2000};
    rules.records.push_back({{}, {"Rules/wipe.png"}});
    rules.records.push_back({{}, {"Rules/broken.png"}});

    const struct {
        int number;
        bool plain;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        runtime::SetTransitionRule(c.number, 20, 0);
        EXPECT_EQ(GameSystemState.plainFade, c.plain ? 1 : 0);
        EXPECT_EQ(GameSystemState.ruleGraph >= 0, !c.plain);
        VuDav::SetDrawTarget(GameSystemState.screenBuffer1);
        VuDav::Draw2DFillBox(0, 0, kW, kH, VuDav::PackScreenColor(kOldRed, kOldGreen, kOldBlue));
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        runtime::StartScreenTransition();
        EXPECT_EQ(GameSystemState.runRuleGraph, GameSystemState.ruleGraph);
        EXPECT_EQ(GameSystemState.runPlainFade, c.plain ? 1 : 0);
        // Ten frames on, as the goldens of the fades are: 9 of 20 left once
        // this frame's countdown ran.
        GameSystemState.transitionCounter = 11;
        const Frame drawn = DrawnFrame();
        ASSERT_EQ(GameSystemState.framesLeft, 9);
        const int shown = 9 * 255 / 20;
        const int old[3] = {kOldRed, kOldGreen, kOldBlue};
        Frame composed = base_;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                std::uint32_t& p = composed[y * kW + x];
                p = c.plain ? AlphaTowards(p, old, shown * 256)
                            : AlphaTowards(p, old, 256 * BlendGraphLevel(RuleLevel(x, y), 255 - shown, 64));
            }
        Check(c.plain ? "fade" : "rule", drawn, composed);
        int frames = 10;
        while (GameSystemState.transitionRunning && frames < 40) {
            DrawnFrame();
            ++frames;
        }
        EXPECT_EQ(GameSystemState.transitionRunning, 0);
        EXPECT_LE(frames, 22);  // the 9 frames left, and the one that ends it
    }
    runtime::SetTransitionRule(-1, 0, 0);
    runtime::SystemDB = savedDb;
    runtime::DataFolder = savedFolder;
}

TEST_F(ScreenEffectsGolden, TheTitleFadesInFromItsBlackCapture) {
    LoadDemoEvents();
    // Half of the 40 frames left: the dim map (tone -153 in every part)
    // with the captured black screen over it at 20 x 255 / 40.
    const Frame drawn = FramesUntil([] { return GameSystemState.transitionRunning && GameSystemState.framesLeft == 20; });
    EXPECT_EQ(GameScreenState.toneRed, -153);
    EXPECT_EQ(GameSystemState.totalFrames, 40);
    const int black[3] = {0, 0, 0};
    Frame composed = ComposeFrame(dir_.Path() + "/game", 102u << 16 | 102u << 8 | 102u);
    PasteTitleBanner(composed, dir_.Path() + "/game");
    for (std::uint32_t& p : composed) p = AlphaTowards(p, black, 20 * 255 / 40 * 256);
    Check("title_fade_in", drawn, composed);
}

TEST_F(ScreenEffectsGolden, NewGameFadesToBlackAndInOnTheMap) {
    LoadDemoEvents();
    FramesUntil([] { return !runtime::WindowRoad.PendingChoiceText.empty(); });
    ASSERT_EQ(runtime::WindowRoad.ChoiceOwner, &runtime::MainInterpreter);
    // The windows close as Enter on the first row closes them.
    runtime::Choice_Window choice;
    choice.Cursor = 0;
    choice.Close();
    runtime::Message_Window message;
    message.Close();
    // The transfer captures the dim title screen and fades it out over
    // black, a second transition to follow: half of the 40 frames left,
    // the capture at 20 x 255 / 40 over the cleared screen.
    const Frame out = FramesUntil([] {
        return GameSystemState.transitionStartPending && GameSystemState.transitionRunning &&
               GameSystemState.framesLeft == 20;
    });
    EXPECT_EQ(runtime::GameVariables.GetVariable(2000001), 1);
    // The banner is still whole in the capture: it fades away under the
    // transition.
    Frame composed = ComposeFrame(dir_.Path() + "/game", 102u << 16 | 102u << 8 | 102u);
    PasteTitleBanner(composed, dir_.Path() + "/game");
    for (std::uint32_t& p : composed) {
        const int captured[3] = {Channel(p, 0), Channel(p, 1), Channel(p, 2)};
        p = AlphaTowards(0, captured, 20 * 255 / 40 * 256);
    }
    Check("new_game_fade_out", out, composed);
    // The second starts from the black screen the first left and shows the
    // map at its own tone through it: half of its 40 frames left.
    const Frame in = FramesUntil([] {
        return !GameSystemState.transitionStartPending && GameSystemState.transitionRunning &&
               GameSystemState.framesLeft == 20;
    });
    EXPECT_EQ(GameScreenState.toneRed, 0);
    const int black[3] = {0, 0, 0};
    composed = base_;
    for (std::uint32_t& p : composed) p = AlphaTowards(p, black, 20 * 255 / 40 * 256);
    Check("new_game_fade_in", in, composed);
    // The transition ends on the map and the title does not come back.
    FramesUntil([] { return !GameSystemState.transitionRunning; });
    EXPECT_EQ(GameSystemState.transferPending, 0);
    FramesUntil([] { return true; });
    EXPECT_TRUE(runtime::MainInterpreter.Idle());
}

TEST_F(ScreenEffectsGolden, TheNightMapIsTintedDarkBlue) {
    LoadDemoEvents();
    runtime::GameVariables.SetVariable(2000001, 1);  // past the title
    // The doorway's list on the start map: its tone line, which runs once
    // its transfer has put the player on the night map.
    runtime::Data_Map start;
    const std::string root = runtime::GameDataRoot;
    runtime::GameDataRoot = dir_.Path() + "/game/Data/";
    ASSERT_TRUE(runtime::LoadMapFile(start, "MapData/Demo.mps"));
    ASSERT_TRUE(runtime::LoadMapFile(runtime::MapState.map, "MapData/Night.mps"));
    runtime::GameDataRoot = root;
    runtime::ResetMapTiles();
    const auto door = std::find_if(start.events.begin(), start.events.end(),
                                   [](const runtime::Data_MapEvent& e) { return e.id == 25; });
    ASSERT_NE(door, start.events.end());
    const auto& lines = door->pages[0].commands;
    const auto tone = std::find_if(lines.begin(), lines.end(), [](const runtime::Data_EventCommand& c) {
        return !c.arguments.empty() && c.arguments[0] == 151;
    });
    ASSERT_NE(tone, lines.end());
    ASSERT_EQ(tone->arguments, (std::vector<std::int32_t>{151, 90 << 16 | 35 << 8 | 35, 0}));
    runtime::CommonEventList[0].commands = {*tone, lines.back()};
    GameSystemState.ReservedCommonEvent = 0;
    // At once: a change of one frame, done the frame after the line runs.
    const Frame drawn =
        FramesUntil([] { return GameScreenState.targetTone[2] == -25 && GameScreenState.toneFramesLeft == -1; }, 5);
    // Red and green 35 of 200, blue 90: tones -165, -165, -25, drawn as the
    // brightness 90, 90, 230 with nothing added.
    EXPECT_EQ(GameScreenState.toneRed, -165);
    EXPECT_EQ(GameScreenState.toneGreen, -165);
    EXPECT_EQ(GameScreenState.toneBlue, -25);
    ComposedView night;
    night.bright = 90u << 16 | 90u << 8 | 230u;
    night.mapFile = "MapData/Night.mps";
    Check("night_map", drawn, ComposeMapFrame(dir_.Path() + "/game", night));
}

TEST_F(ScreenEffectsGolden, ThePickupFlashesWhite) {
    LoadDemoEvents();
    runtime::GameVariables.SetVariable(2000001, 1);  // past the title
    // The stone's page runs as the main interpreter runs it.
    const auto stone = std::find_if(runtime::MapState.map.events.begin(), runtime::MapState.map.events.end(),
                                    [](const runtime::Data_MapEvent& e) { return e.id == 14; });
    ASSERT_NE(stone, runtime::MapState.map.events.end());
    runtime::CommonEventList[0].commands = stone->pages[0].commands;
    GameSystemState.ReservedCommonEvent = 0;
    const Frame drawn = FramesUntil([] { return true; });
    // Parts 200: 510, drawn as 255; 21 frames, 20 left once the frame's
    // update ran: 20 x 255 / 21 = 242.
    EXPECT_EQ(GameScreenState.flashRed, 510);
    EXPECT_EQ(GameScreenState.flashTimer, 20);
    const int white[3] = {255, 255, 255};
    Frame composed = base_;
    for (std::uint32_t& p : composed) p = AlphaTowards(p, white, 20 * 255 / 21 * 256);
    Check("pickup_flash", drawn, composed);
}

}  // namespace
