// Pictures of all four layers drawn over the demo map by the picture drawing on a headless
// window (software screen, SDL's dummy driver) with the demo game's picture
// images: a cell of a divided image, the same sheet through the screen mask,
// a turned and zoomed picture with alpha, a window frame, shapes, a
// gradient and a string picture in IPA Gothic. The frame equals the one
// composed from the same graphs with the bare front-end calls, and the
// golden frame beside this test; the golden's stamp records the FreeType
// version and the font file. Run with VUDAV_WRITE_GOLDEN=1 to write the
// golden and its stamp anew, then look at the picture before keeping it.
// Seen in the golden: the software renderer's turned draw blends the pixels
// on its quad's diagonal twice (a dotted line across the orb); the golden
// keeps that until the renderer is mended.
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "font_golden_frame.h"
#include "host/testing.h"
#include "library_window_fixture.h"
#include "message_screen.h"
#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/message_renderer.h"
#include "runtime/presentation/message_text.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/shell/window_capture.h"
#include "runtime/state/screen_mask_state.h"
#include "runtime/state/screen_state.h"
#include "test_support/demo_game.h"
#include "test_support/runtime_globals.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"
#include "vudav/system/system.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace {

using namespace runtime;

constexpr int kW = 640, kH = 480;
constexpr double kPi = 3.1415926535;
constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const std::string kPicturesOverMap = std::string(TEST_SOURCE_DIR) + "/runtime/shell/map_capture/demo_map.png";
const std::string kGolden = std::string(TEST_SOURCE_DIR) + "/runtime/shell/picture_frame.png";
const std::string kStamp = std::string(TEST_SOURCE_DIR) + "/runtime/shell/picture_frame.txt";

// The demo's picture graphs: the sheet and its four cells, the orb with
// alpha, the frame's nine cells.
struct PictureGraphs {
    int sheet = -1, glow = -1, frame = -1;
    std::vector<int> cells, frameCells;
};

class PictureGolden : public test_support::CurrentDirTest {
protected:
    PictureGolden() : CurrentDirTest("vdpicgold") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        savedSystem_ = VuDav::SystemState;
        ASSERT_TRUE(test_support::StartLibraryInWindow(u"PictureGolden", kW, kH));
        ASSERT_TRUE(test_support::CopyDemoGame(root_ + "/game"));
        const std::string pictures = root_ + "/game/Data/Picture/";
        g_.sheet = VuDav::LoadGraphFromFile((pictures + "demo_cells.png").c_str(), 1);
        g_.glow = VuDav::LoadGraphFromFile((pictures + "demo_glow.png").c_str(), 1);
        g_.frame = VuDav::LoadGraphFromFile((pictures + "demo_frame.png").c_str(), 1);
        ASSERT_GT(g_.sheet, 0);
        ASSERT_GT(g_.glow, 0);
        ASSERT_GT(g_.frame, 0);
        for (int i = 0; i < 4; ++i) g_.cells.push_back(VuDav::CreateDerivedGraph(i * 64, 0, 64, 64, g_.sheet));
        for (int i = 0; i < 9; ++i)
            g_.frameCells.push_back(VuDav::CreateDerivedGraph(i % 3 * 16, i / 3 * 16, 16, 16, g_.frame));
        // The mask: everything open, then the demo's mask image ORed in.
        ASSERT_EQ(VuDav::CreateScreenMask(), 0);
        const int maskImage = VuDav::LoadMaskImage((pictures + "demo_mask.png").c_str());
        ASSERT_GT(maskImage, 0);
        VuDav::FillScreenMask(0);
        VuDav::DrawMaskImageToScreenMask(0, 0, maskImage, 1);
        VuDav::SetUseScreenMaskFlag(0);

        test_support::SetUpMessageScreen(kW, kH, 32, "IPAGothic");
        *GameDataVersion = 231;
        FrameFactor = 1;
        GameScreenState.mapSettings[3] = 10;
        GameScreenState.messageValue = 0;
        GameScreenState.screenSettings[2] = 5;
        ScreenMask = ScreenMaskState();
        ScreenMask.Created = 1;
    }
    void TearDown() override {
        PictureList.Pictures.clear();
        ScreenMask = ScreenMaskState();
        ReleaseAllGraphics();
        test_support::EndLibraryInWindow(savedSystem_);
        CurrentDirTest::TearDown();
    }
    // A yellow line of text at the origin, laid out and fully revealed.
    static void PrepareText(Message_Text& text, float x, float y) {
        text.Construct();
        text.ColoursDirty = 0;
        text.Colours = {static_cast<std::int32_t>(VuDav::PackScreenColor(255, 240, 90))};
        text.OriginX = x;
        text.OriginY = y;
        text.SourceText = ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, false, "絵の文字 Pictures");
        RenderMessageText(text, false, 0.0, 1.0, 1.0);
        text.Revealed = 1e6;
    }
    // The background: the demo's start map as the game draws it (the map
    // capture test's golden frame), so the pictures are seen over the map.
    static void Background() {
        VuDav::SetUseScreenMaskFlag(0);
        const int map = VuDav::LoadGraphFromFile(kPicturesOverMap.c_str(), 0);
        ASSERT_GT(map, 0) << kPicturesOverMap;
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
    PictureGraphs g_;
};

// A record of the live list, kept in order of number.
Picture_State& AddPicture(std::int32_t number, double x, double y) {
    Picture_State& p = PictureList.Pictures.emplace_back();
    p.Number = number;
    p.NoImage = 0;
    p.TargetX = p.StartX = x;
    p.TargetY = p.StartY = y;
    p.TargetOpacity = p.StartOpacity = 255;
    p.FramesTotal = 1;
    p.UseScreenMask = -1;
    return p;
}
Picture_State& AddImage(std::int32_t number, double x, double y, std::vector<int> cells, int w, int h) {
    Picture_State& p = AddPicture(number, x, y);
    p.PatternHandles = std::move(cells);
    p.CellWidth = p.StartCellWidth = w;
    p.CellHeight = p.StartCellHeight = h;
    return p;
}
Picture_State& AddFigure(std::int32_t number, double x, double y, int w, int h, int kind, int param) {
    Picture_State& p = AddPicture(number, x, y);
    p.IsFigure = 1;
    p.DivisionsX = w;
    p.DivisionsY = h;
    p.ShapeKind = kind;
    p.ShapeParam = param;
    p.ShapeFill = 1;
    return p;
}
Picture_State& Zoom(Picture_State& p, double zoom) {
    p.TargetZoomX = p.StartZoomX = p.TargetZoomY = p.StartZoomY = zoom;
    return p;
}
void Colour(Picture_State& p, int r, int g, int b) { p.TargetColour = p.StartColour = {r, g, b}; }

// The bare calls one picture's draw comes to: blend and brightness, the
// draw, the plain state again.
template <typename Draw>
void Bare(int r, int g, int b, Draw draw) {
    VuDav::SetBlendMode(1, 255);
    VuDav::SetDrawBrightness(r, g, b);
    draw();
    VuDav::SetBlendMode(0, 255);
    VuDav::SetDrawBrightness(255, 255, 255);
}

TEST_F(PictureGolden, FourLayersMatchTheComposedFrameAndTheGolden) {
    const std::uint32_t white = VuDav::PackScreenColor(255, 255, 255);
    // Below the map: a cell of the sheet at double size and a gradient band.
    Zoom(AddImage(-100001, 24, 24, g_.cells, 64, 64), 200).TargetPattern = 2;
    AddFigure(-100000, 0, 400, 640, 40, 4, 911199);
    // Above the lower tiles: a window frame and an orange box.
    AddFigure(-5, 200, 24, 240, 120, -1, 0).PatternHandles = g_.frameCells;
    PictureList.Pictures.back().CellWidth = PictureList.Pictures.back().CellHeight = 16;
    Colour(AddFigure(-4, 480, 40, 120, 80, 0, 0), -55, -155, -255);
    // Over the map: the sheet through the mask, the turned orb, a triangle.
    Zoom(AddImage(0, 0, 160, g_.cells, 64, 64), 500).UseScreenMask = 1;
    Picture_State& orb = AddImage(10, 250, 170, {g_.glow}, 96, 96);
    Zoom(orb, 150);
    orb.TargetAngle = orb.StartAngle = 300;
    Colour(AddFigure(11, 520, 190, 80, 70, 3, 4), -255, -80, 0);
    // Over the windows: the text.
    Picture_State& text = AddPicture(100000, 40, 420);
    text.IsStringPicture = 1;
    text.CellWidth = text.StartCellWidth = 300;
    text.CellHeight = text.StartCellHeight = 40;
    PrepareText(text.Text, 40, 420);
    PictureList.RebuildSamples();

    Background();
    for (int layer = -2; layer <= 1; ++layer) DrawPictureLayer(layer);
    const std::string drawn = Capture("pictures");

    // The same frame from the bare calls.
    Background();
    Bare(255, 255, 255, [&] { VuDav::DrawGraphStretched(24, 24, 152, 152, g_.cells[1], 1); });
    Bare(255, 255, 255, [&] {
        // From red (9, 1, 1 of 9, a ninth 29) to cyan (1, 9, 9, nine ninths
        // held to 255): 640 strips of a pixel.
        for (int i = 0; i < 640; ++i) {
            const int r = 255 - (255 - 29) * i / 640, gb = 29 - (29 - 255) * i / 640;
            VuDav::Draw2DBox(i, 400, i + 1, 440, VuDav::PackScreenColor(r, gb, gb), 1);
        }
        VuDav::Draw2DBox(640, 400, 640, 440, VuDav::PackScreenColor(29, 255, 255), 1);
    });
    VuDav::SetUseScreenMaskFlag(0);
    Bare(255, 255, 255, [&] {
        const auto& c = g_.frameCells;
        auto cell = [&](float x1, float y1, float x2, float y2, int i) {
            VuDav::DrawGraphStretchedF(x1, y1, x2, y2, c[static_cast<std::size_t>(i)], 1);
        };
        cell(200, 24, 216, 40, 0), cell(424, 24, 440, 40, 2), cell(200, 128, 216, 144, 6);
        cell(424, 128, 440, 144, 8), cell(200, 40, 216, 128, 3), cell(424, 40, 440, 128, 5);
        cell(216, 24, 424, 40, 1), cell(216, 40, 424, 128, 4), cell(216, 128, 424, 144, 7);
    });
    Bare(200, 100, 0, [&] { VuDav::Draw2DBox(480, 40, 600, 120, white, 1); });
    VuDav::SetUseScreenMaskFlag(0);
    VuDav::SetUseScreenMaskFlag(1);
    Bare(255, 255, 255, [&] { VuDav::DrawGraphStretched(0, 160, 320, 480, g_.cells[0], 1); });
    VuDav::SetUseScreenMaskFlag(0);
    Bare(255, 255, 255, [&] {
        VuDav::DrawGraphRotatedXYF(322, 242, 48, 48, 1.5f, 1.5f, static_cast<float>(300 * kPi / 1800), g_.glow, 1, 0,
                                   0);
    });
    Bare(0, 175, 255, [&] { VuDav::Draw2DTriangle(520, 260, 600, 260, 560, 190, white, 1); });
    VuDav::SetUseScreenMaskFlag(0);
    Message_Text bare;
    PrepareText(bare, 40, 420);
    Bare(255, 255, 255, [&] { RenderMessageText(bare, true, 0.0, 1.0, 1.0); });
    VuDav::SetUseScreenMaskFlag(0);
    const std::string composed = Capture("composed");

    const test_support::DecodedPicture a(drawn), b(composed);
    ASSERT_TRUE(a.ok && b.ok);
    long differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int p[3], q[3];
            a.Rgb(x, y, p);
            b.Rgb(x, y, q);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
                if (differing++ == 0) firstX = x, firstY = y;
            }
        }
    EXPECT_EQ(differing, 0) << "the pictures' frame and the composed one differ, first at " << firstX << "," << firstY;

    test_support::ExpectMatchesFontGolden({kGolden, kStamp, kFontFile, kW, kH, "pictures",
                                            "# The stamp of picture_frame.png: pictures of all four layers.\n"
                                            "# Regenerate both by running this test with VUDAV_WRITE_GOLDEN=1.\n",
                                            // The text's yellow.
                                            [](const int g[3]) { return g[0] > 200 && g[1] > 200 && g[2] < 110; }},
                                           drawn);
}

}  // namespace
