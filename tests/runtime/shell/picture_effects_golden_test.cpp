// Picture effects drawn over the demo map on a headless window (software screen, SDL's dummy
// driver): the demo game's filter picture six times at double size, under
// a flash, a tone, a glow at its peak, a blur, an invert and levels. The
// frame equals the one composed from the bare front-end calls with the
// filters applied by the library's filter call itself, and the golden frame
// beside this test. Run with VUDAV_WRITE_GOLDEN=1 to write the golden anew,
// then look at the picture before keeping it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "font_golden_frame.h"
#include "library_window_fixture.h"
#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_show.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/shell/window_capture.h"
#include "runtime/state/screen_mask_state.h"
#include "runtime/state/screen_state.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/system/system.h"

namespace {

using namespace runtime;

constexpr int kFxW = 640, kFxH = 480;
const std::string kEffectsOverMap = std::string(TEST_SOURCE_DIR) + "/runtime/shell/map_capture/demo_map.png";

constexpr const char* kFilterPicture = "Picture/demo_filters.png";
const std::string kEffectsGolden = std::string(TEST_SOURCE_DIR) + "/runtime/shell/picture_effects_frame.png";

// One picture of the frame: where it stands, its effect, the brightness
// its colour offsets come to, and the library filter call it stands for.
struct EffectShown {
    int x, y;
    std::int32_t kind, p1, p2, p3, duration;
    int steps;  // effect steps before the draw
    int red, green, blue;
    int (*filter)(int graph);
};

const EffectShown kEffectsShown[] = {
    // Flash at full strength: (c - 100) * 2.55 * 2 for c = 70, 90, 100.
    {16, 40, kEffectFlash, -60, -20, 0, 10, 0, 102, 204, 255, nullptr},
    // Tone reached at once: c = 80, 100, 60.
    {224, 40, kEffectTone, -40, 0, -80, 0, 0, 153, 255, 51, nullptr},
    // Glow at the middle of its 20 frames: (c - 100) * 2.55 for c = 100, 20,
    // 0, truncated: 2.55 is a little less in double precision, so -100
    // gives -254.
    {432, 40, kEffectGlow, 0, -160, -200, 20, 10, 255, 51, 1, nullptr},
    {16, 200, kEffectBlur, 6, 0, 0, 0, 0, 255, 255, 255, [](int g) { return VuDav::ApplyGraphFilter(g, 1, 8, 420); }},
    {224, 200, kEffectInvert, 0, 0, 0, 0, 0, 255, 255, 255, [](int g) { return VuDav::ApplyGraphFilter(g, 6); }},
    {432, 200, kEffectLevels, 30, 220, 20, 235, 0, 255, 255, 255,
     [](int g) { return VuDav::ApplyGraphFilter(g, 7, 30, 220, 100, 20, 235); }},
};

class PictureEffectsGolden : public test_support::CurrentDirTest {
protected:
    PictureEffectsGolden() : CurrentDirTest("vdpicfx") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        savedSystem_ = VuDav::SystemState;
        ASSERT_TRUE(test_support::StartLibraryInWindow(u"PictureEffectsGolden", kFxW, kFxH));
        ASSERT_TRUE(test_support::CopyDemoGame(root_));
        GameBasic.bytes.resize(35);
        GameBasic.shorts.resize(22);
        *GameDataVersion = 231;
        FrameFactor = 1;
        ScreenScale = 1;
        ScreenWidth = kFxW;
        ScreenHeight = kFxH;
        DataFolder = "Data/";
        GameDataRoot = "Data/";
        TestPlayMode = 0;
        ScreenMask = ScreenMaskState();
    }
    void TearDown() override {
        PictureList.Clear(true);
        ScreenMask = ScreenMaskState();
        ReleaseAllGraphics();
        test_support::EndLibraryInWindow(savedSystem_);
        CurrentDirTest::TearDown();
    }
    // The background: the demo's start map as the game draws it (the map
    // capture test's golden frame), so the pictures are seen over the map.
    static void Background() {
        const int map = VuDav::LoadGraphFromFile(kEffectsOverMap.c_str(), 0);
        ASSERT_GT(map, 0) << kEffectsOverMap;
        VuDav::DrawGraphAt(0, 0, map, 0);
        VuDav::DeleteGraphHandle(map);
    }
    std::string Capture(const char* name) {
        VuDav::FlipScreen();
        const std::string png = root_ + "/" + name + ".png";
        EXPECT_TRUE(CapturePresentedWindow(png));
        return png;
    }

    test_support::RuntimeGlobalsGuard globals;
    test_support::CharCodeGuard charCode{VuDav::CHARCODE_UTF8};
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_;
};

long DifferingPixels(const std::string& first, const std::string& second, int* firstX, int* firstY,
                     std::string* colours = nullptr) {
    const test_support::DecodedPicture a(first), b(second);
    if (!a.ok || !b.ok || a.image.Width != b.image.Width || a.image.Height != b.image.Height) return -1;
    long differing = 0;
    for (int y = 0; y < a.image.Height; ++y)
        for (int x = 0; x < a.image.Width; ++x) {
            int p[3], q[3];
            a.Rgb(x, y, p);
            b.Rgb(x, y, q);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
                if (differing++ == 0) {
                    *firstX = x, *firstY = y;
                    if (colours != nullptr)
                        *colours = std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
                                   " against " + std::to_string(q[0]) + "," + std::to_string(q[1]) + "," +
                                   std::to_string(q[2]);
                }
            }
        }
    return differing;
}

TEST_F(PictureEffectsGolden, EffectsAndFiltersMatchTheComposedFrameAndTheGolden) {
    std::int32_t number = 1;
    for (const EffectShown& e : kEffectsShown) {
        Picture_State& p = PictureList.Pictures.emplace_back();
        p.Number = number++;
        PictureList.RebuildSamples();
        PictureShowArguments a;
        a.name = kFilterPicture;
        a.x = e.x;
        a.y = e.y;
        a.zoomX = a.zoomY = 200;
        ShowPicture(p, a);
        ASSERT_EQ(p.Erased, 0);
        p.StartOpacity = p.TargetOpacity;
        p.FramesLeft = -1;
        ApplyPictureEffect(p, e.kind, e.p1, e.p2, e.p3, e.duration);
        for (int i = 0; i < e.steps; ++i) StepPictureEffects(p);
        EXPECT_EQ(p.FilterGraphHandle != -1, e.filter != nullptr) << e.kind;
    }
    Background();
    DrawPictureLayer(0);
    const std::string drawn = Capture("effects");

    // The same frame from the bare calls.
    Background();
    const std::string path = std::string("Data/") + kFilterPicture;
    for (const EffectShown& e : kEffectsShown) {
        const int graph = VuDav::LoadGraphFromFile(path.c_str(), 1);
        ASSERT_GT(graph, 0);
        if (e.filter != nullptr) {
            ASSERT_EQ(e.filter(graph), 0) << e.kind;
        }
        VuDav::SetBlendMode(1, 255);
        VuDav::SetDrawBrightness(e.red, e.green, e.blue);
        VuDav::DrawGraphStretched(e.x, e.y, e.x + 192, e.y + 96, graph, 1);
        VuDav::SetBlendMode(0, 255);
        VuDav::SetDrawBrightness(255, 255, 255);
        VuDav::DeleteGraphHandle(graph);
    }
    const std::string composed = Capture("composed");
    int x = -1, y = -1;
    std::string colours;
    EXPECT_EQ(DifferingPixels(drawn, composed, &x, &y, &colours), 0)
        << "the effects' frame and the composed one differ, first at " << x << "," << y << ": " << colours;

    if (std::getenv("VUDAV_WRITE_GOLDEN"))
        std::filesystem::copy_file(drawn, kEffectsGolden, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(DifferingPixels(kEffectsGolden, drawn, &x, &y), 0)
        << "the frame differs from " << kEffectsGolden << ", first at " << x << "," << y
        << "; if the change is intended, run the test with VUDAV_WRITE_GOLDEN=1 and look at the picture";
}

}  // namespace
