// A message as the renderer draws it through the library on a headless
// window (software screen, SDL's dummy driver): colours, sizes, an edge, an
// icon, a face cut out of a sheet and ruby in IPA Gothic. The frame the flip
// presented equals the golden frame beside this test; the golden's stamp
// records the FreeType version and the font file, exact with both the same,
// a tolerance otherwise. Run with VUDAV_WRITE_GOLDEN=1 to write the golden
// and its stamp anew, then look at the picture before keeping it. Beside it,
// the layout with a fixed-width private font against the library's measure.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font_golden/font_golden.h"
#include "font_golden_frame.h"
#include "library_window_fixture.h"
#include "message_screen.h"
#include "test_support/png_picture.h"
#include "host/font/font.h"
#include "host/testing.h"
#include "host/utf.h"
#include "runtime/core/globals.h"
#include "runtime/core/graphic_requests.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/message_renderer.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/shell/window_capture.h"
#include "runtime/state/screen_state.h"
#include "test_support/runtime_globals.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/image_loader.h"
#include "vudav/system/system.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"
#include "writers/png_file_writer.h"
#include "writers/truetype_writer.h"

namespace {

using namespace runtime;

constexpr int kW = 640, kH = 480;
constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const std::string kGolden = std::string(TEST_SOURCE_DIR) + "/runtime/shell/message_frame.png";
const std::string kStamp = std::string(TEST_SOURCE_DIR) + "/runtime/shell/message_frame.txt";

std::vector<std::string>& MessageReports() {
    static std::vector<std::string> reports;
    return reports;
}

const GraphicRequests kMessageGraphics = {
    [](const std::string& name, bool quiet) { return LoadDivGraphic(1, 1, nullptr, quiet, name); },
    [](const std::string& name) -> std::int32_t {
        if (!LoadGraphic(1, 1, 0, name)) return -1;
        const std::int32_t index = GraphicListIndex(name);
        return index < 0 ? -1 : GraphicHandleLists[static_cast<std::size_t>(index)][0];
    },
    nullptr,
};

class MessageGolden : public test_support::CurrentDirTest {
protected:
    MessageGolden() : CurrentDirTest("vdmsggold") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        savedSystem_ = VuDav::SystemState;
        ASSERT_TRUE(test_support::StartLibraryInWindow(u"MessageGolden", kW, kH));
        MessageReports().clear();
        SetErrorWindowObserver([](bool, const std::string& a, const std::string& b, const std::string&) {
            MessageReports().push_back(a + "|" + b);
        });
        SetGraphicRequests(&kMessageGraphics);
    }
    void TearDown() override {
        ReleaseAllGraphics();
        SetGraphicRequests(nullptr);
        SetErrorWindowObserver(nullptr);
        test_support::EndLibraryInWindow(savedSystem_);
        CurrentDirTest::TearDown();
    }
    test_support::RuntimeGlobalsGuard globals;
    test_support::CharCodeGuard charCode{VuDav::CHARCODE_UTF8};
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_;
};

TEST_F(MessageGolden, AMessageOfEveryKindMatchesTheGolden) {
    test_support::SetUpMessageScreen(kW, kH, 22, "IPAGothic");
    FrameFactor = 1;
    GameScreenState.mapSettings[3] = 10;
    GameScreenState.messageValue = 0;
    GameScreenState.screenSettings[2] = 5;
    // An icon of four quarters, a face sheet of two faces side by side.
    const std::vector<std::uint8_t> iconPng =
        test_support::OpaquePng(24, 24, [](int x, int y) { return (x < 12) == (y < 12) ? 0xF0C020u : 0x2060E0u; });
    const int icon = VuDav::CreateGraphFromMemoryImage(iconPng.data(), iconPng.size(), nullptr, 0, 1, 0);
    ASSERT_GT(icon, 0);
    MessageFontCache.iconHandles = {0, icon};
    MessageFontCache.iconWidths = {0, 24};
    MessageFontCache.iconHeights = {0, 24};
    dir_.Put("Data/faces.png", test_support::OpaquePng(64, 32, [](int x, int y) {
        const int dx = x % 32 - 16, dy = y - 16;
        return dx * dx + dy * dy < 196 ? (x < 32 ? 0xFFD0A0u : 0xA0FFD0u) : 0x303030u;
    }));

    Message_Text text;
    text.Construct();
    text.ColoursDirty = 0;
    text.Colours.clear();
    const std::uint32_t palette[14] = {0xFFFFFF, 0xFF6060, 0x60FF60, 0x6080FF, 0xFFFF60, 0xFF60FF, 0x60FFFF,
                                       0xC0C0C0, 0x808080, 0xFFA040, 0xA040FF, 0x40FFA0, 0xFFC0C0, 0xFFE080};
    for (std::uint32_t c : palette)
        text.Colours.push_back(static_cast<std::int32_t>(VuDav::PackScreenColor(c >> 16, c >> 8 & 0xFF, c & 0xFF)));
    text.OriginX = 24;
    text.OriginY = 48;
    text.SourceText = ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, false,
                                      "\\c[1]赤い\\c[2]緑の\\c[3]青い文字、\\f[30]大きく\\f[16]小さく\n"
                                      "\\E\\cE[8]縁取り\\N と \\i[1]アイコン と \\img[<CUT/X32-64/Y0-32>faces.png]顔\n"
                                      "<C>\\r[漢字,かんじ]に\\r[振,ふ]り\\r[仮名,がな]");
    VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
    VuDav::Draw2DFillBox(0, 0, kW, kH, VuDav::PackScreenColor(30, 40, 90));
    RenderMessageText(text, false, 0.0, 1.0, 1.0);
    text.Revealed = 1e6;
    RenderMessageText(text, true, 0.0, 1.0, 1.0);
    EXPECT_TRUE(MessageReports().empty()) << MessageReports().front();
    VuDav::FlipScreen();
    const std::string captured = root_ + "/message.png";
    ASSERT_TRUE(CapturePresentedWindow(captured));

    test_support::ExpectMatchesFontGolden({kGolden, kStamp, kFontFile, kW, kH, "message",
                                            "# The stamp of message_frame.png: a message drawn by the message renderer.\n"
                                            "# Regenerate both by running this test with VUDAV_WRITE_GOLDEN=1.\n",
                                            // The background has little red or green.
                                            [](const int g[3]) { return g[0] > 128 || g[1] > 128; }},
                                           captured);
}

// Layout with a fixed-width font of the game's own (a private font made by
// the font writer): every glyph advances by the library's measure, letter
// spacing takes its share off each, an edged space costs 2 more pixels.
TEST_F(MessageGolden, LayoutAdvancesByTheLibrarysMeasureOfAFixedWidthFont) {
    writers::TrueTypeFont f;
    f.Family = u"VdMessage Mono";
    f.Glyphs = {{0, 500, {{50, 0, 450, 700}}},
                {u'a', 500, {{100, 0, 400, 500}}},
                {u'b', 500, {{100, 0, 400, 700}}},
                {u' ', 500, {}}};
    const auto bytes = writers::WriteTrueTypeFont(f);
    dir_.Put("mono.ttf", std::string(bytes.begin(), bytes.end()));
    const std::u16string path = host::Utf8ToUtf16(root_ + "/mono.ttf");
    ASSERT_GT(host::AddFontResourceExW(path.c_str(), host::FR_PRIVATE, nullptr), 0);
    test_support::SetUpMessageScreen(kW, kH, 20, "VdMessage Mono");
    const int plain = GetMessageFontHandle(0, 20, GetMessageFontThickness(), 0, -1);
    const int edged = GetMessageFontHandle(0, 20, GetMessageFontThickness(), 1, -1);
    const int a = VuDav::MeasureStringWidth("a", 1, plain, 0), edgedSpace = VuDav::MeasureStringWidth(" ", 1, edged, 0);
    ASSERT_GT(a, 0);
    ASSERT_EQ(VuDav::MeasureStringWidth("b", 1, plain, 0), a);
    struct Case {
        std::string written;
        int letterSpacing;
        int width;
    };
    const Case cases[] = {
        {"abab", 0, 4 * a},
        {"\\-[2]abab", 0, 4 * (a - 2)},
        {"abab", 4, 4 * (a - 2)},
        {"\\E \\N", 0, edgedSpace + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        GameBasic.bytes[10] = static_cast<std::int8_t>(c.letterSpacing);
        Message_Text text;
        text.ColoursDirty = 0;
        text.SourceText = ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, false, c.written);
        std::int32_t width = 0, height = 0;
        MeasureMessageText(text, &width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, 20);
    }
    EXPECT_TRUE(MessageReports().empty());
    host::RemoveFontResourceExW(path.c_str(), host::FR_PRIVATE, nullptr);
}

// Images by name through the cached loader: a cut-out's size, a cut of no
// width that draws nothing, an animation whose interval of 0 counts as 1
// and whose frame follows the frame counter, a missing file reported by
// the loader with the pen left where it was.
struct ImageDraw {
    int width, height;
    int x1, x2;
};
std::vector<ImageDraw>& ImageDraws() {
    static std::vector<ImageDraw> draws;
    return draws;
}

TEST_F(MessageGolden, ImagesByNameCutAndAnimate) {
    test_support::SetUpMessageScreen(kW, kH, 20, "IPAGothic");
    // Two frames side by side: red on the left, green on the right.
    dir_.Put("Data/anim.png", test_support::OpaquePng(64, 32, [](int x, int) { return x < 32 ? 0xFF0000u : 0x00FF00u; }));
    static MessageDrawLibrary recorder;
    recorder = MessageDrawLibrary{
        [](int, int, const char*, std::uint32_t, int, std::uint32_t) { return 0; },
        [](float, float, double, double, const char*, std::uint32_t, int, std::uint32_t) { return 0; },
        [](int, int, double, double, double, const char*, std::uint32_t, int, std::uint32_t) { return 0; },
        [](const char* t, int n, int font) { return VuDav::MeasureStringWidth(t, n, font, 0); },
        [](int x1, int, int x2, int, int graph) {
            int w = 0, h = 0;
            VuDav::QueryGraphSize(graph, &w, &h);
            ImageDraws().push_back({w, h, x1, x2});
            // The cell drawn: its first pixel's colour, read back.
            VuDav::DrawGraphAt(0, 0, graph, 0);
            return 0;
        },
        [](int, int, double, double, double, int) { return 0; },
        [] { return 0; },
        [](int) { return 1; },
        [](int) { return 0; },
    };
    SetMessageDrawLibrary(&recorder);
    VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
    struct Case {
        std::string written;
        int frameCounter;
        int penX;
        std::vector<int> size;  // of the graph drawn; none when empty
        std::uint32_t firstPixel;
        std::size_t reports;
    };
    const Case cases[] = {
        {"\\img[anim.png]", 0, 64, {64, 32}, 0xFF0000, 0},
        {"\\img[<CUT/X40-56/Y0-16>anim.png]", 0, 16, {16, 16}, 0x00FF00, 0},
        {"\\img[<CUT/X8-8/Y0-16>anim.png]", 0, 0, {}, 0, 0},
        {"\\img[<ANIME/X2/Y1/0>anim.png]", 3, 32, {32, 32}, 0x00FF00, 0},
        {"\\img[<ANIME/X2/Y1/0>anim.png]", 4, 32, {32, 32}, 0xFF0000, 0},
        {"\\img[<ANIME/X2/Y1/5>anim.png]", 7, 32, {32, 32}, 0x00FF00, 0},
        {"\\isize[50]\\img[anim.png]", 0, 32, {64, 32}, 0xFF0000, 0},
        {"\\img[none.png]", 0, 0, {}, 0, 2},  // once a pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        ImageDraws().clear();
        MessageReports().clear();
        GameScreenState.FrameCounter = c.frameCounter;
        Message_Text text;
        text.ColoursDirty = 0;
        text.SourceText = ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, false, c.written);
        RenderMessageText(text, false, 0.0, 1.0, 1.0);
        text.Revealed = 1e6;
        VuDav::ClearDrawTargetRect(nullptr);
        RenderMessageText(text, true, 0.0, 1.0, 1.0);
        EXPECT_EQ(text.PenX, c.penX);
        EXPECT_EQ(MessageReports().size(), c.reports);
        if (c.size.empty()) {
            EXPECT_TRUE(ImageDraws().empty());
            continue;
        }
        ASSERT_EQ(ImageDraws().size(), 1u);
        EXPECT_EQ(ImageDraws()[0].width, c.size[0]);
        EXPECT_EQ(ImageDraws()[0].height, c.size[1]);
        EXPECT_EQ(ImageDraws()[0].x2 - ImageDraws()[0].x1, c.penX);
        EXPECT_EQ(static_cast<std::uint32_t>(VuDav::GetScreenPixel(0, 0)) & 0xFFFFFFu, c.firstPixel);
    }
    SetMessageDrawLibrary(nullptr);
}

}  // namespace
