// The shared scene (tests/test_support/scene.h) against its golden files:
// drawn through the software renderer it equals, pixel for pixel, the
// picture the renderer made before the back ends were reshaped; drawn on
// the null back end standing in for a device it gives the recorded list of
// back-end calls, and the software back end draws nothing. With another FreeType or font file than the stamp's the
// picture's comparison gives way to a tolerance (few pixels far off).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font_golden/font_golden.h"
#include "font_golden/text_golden.h"
#include "host/utf.h"
#include "host/window/window.h"
#include "test_support/device_window.h"
#include "test_support/scene.h"
#include "vudav/base/handle.h"
#include "vudav/font/font_fixture.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/screen_save.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/image_loader.h"
#include "vudav/soft/soft_draw_internal.h"

namespace {

using namespace VuDav;
using test_support::kSceneHeight;
using test_support::kSceneWidth;

constexpr const char* kRegenerate =
    "; if the change is intended, regenerate tests/vudav/scene/golden by running this test with "
    "VUDAV_SCENE_GOLDEN_OUT=<that folder>";

// The folder the test writes its golden files into instead of comparing
// (null: compare).
const char* GoldenOut() { return std::getenv("VUDAV_SCENE_GOLDEN_OUT"); }

std::string Golden(const char* name) { return std::string(TEST_SOURCE_DIR) + "/vudav/scene/golden/" + name; }

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class Scene : public font_test::FontFixture {};

TEST_F(Scene, TheSoftwareRendererDrawsTheGoldenPicture) {
    if (const char* out = GoldenOut()) {
        ASSERT_EQ(StartOnSoftware(kSceneWidth, kSceneHeight, 32), 0);
        graphics_test::g_libraryStarted = 1;
        ASSERT_EQ(InitializeFontSystem(), 0);
        ASSERT_TRUE(test_support::DrawScene());
        const std::u16string png = host::Utf8ToUtf16(std::string(out) + "/" + test_support::kScenePngName);
        ASSERT_EQ(SaveDrawScreenToFileW(0, 0, kSceneWidth, kSceneHeight, png.c_str(), 2, 0, 0, 9), 0);
        std::ofstream stamp(std::string(out) + "/" + test_support::kSceneStampName);
        stamp << "# The stamp of " << test_support::kScenePngName << ": the font it was drawn with.\n";
        font_golden::WriteStamp(stamp, font_golden::FreeTypeVersion(), font_golden::FileChecksum(font_golden::kFontPath));
        GTEST_SKIP() << "golden picture written";
    }
    std::string freeType, checksum;
    ASSERT_TRUE(font_golden::ParseTextStamp(ReadText(Golden(test_support::kSceneStampName)), freeType, checksum))
        << "no stamp" << kRegenerate;
    BASEIMAGE golden{};
    const std::u16string png = host::Utf8ToUtf16(Golden(test_support::kScenePngName));
    ASSERT_EQ(DecodeImageSourceDefault(png.c_str(), nullptr, 0, 0, 0, 0, 1, &golden, nullptr, nullptr), 0)
        << "no picture" << kRegenerate;
    ASSERT_EQ(golden.Width, kSceneWidth);
    ASSERT_EQ(golden.Height, kSceneHeight);

    ASSERT_EQ(StartOnSoftware(kSceneWidth, kSceneHeight, 32), 0);
    graphics_test::g_libraryStarted = 1;
    ASSERT_EQ(InitializeFontSystem(), 0);
    const std::uint64_t softDraws = SoftDraw_CallCount();
    ASSERT_TRUE(test_support::DrawScene()) << "IPA Gothic is missing: run scripts/setup";
    EXPECT_GT(SoftDraw_CallCount(), softDraws) << "the software record draws the scene";
    BASEIMAGE now{};
    ASSERT_EQ(CreateARGB8BaseImage(kSceneWidth, kSceneHeight, &now), 0);
    ASSERT_EQ(GetDrawTargetBaseImage(0, 0, kSceneWidth, kSceneHeight, &now), 0);

    const bool exact =
        freeType == font_golden::FreeTypeVersion() && checksum == font_golden::FileChecksum(font_golden::kFontPath);
    if (!exact)
        std::fprintf(stderr, "golden scene made with FreeType %s and font %s: compared with tolerance\n",
                     freeType.c_str(), checksum.c_str());
    long differing = 0, far = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < kSceneHeight; ++y)
        for (int x = 0; x < kSceneWidth; ++x) {
            int r0, g0, b0, a0, r1, g1, b1, a1;
            GetBaseImagePixel(&golden, x, y, &r0, &g0, &b0, &a0);
            GetBaseImagePixel(&now, x, y, &r1, &g1, &b1, &a1);
            const int d = std::max({std::abs(r0 - r1), std::abs(g0 - g1), std::abs(b0 - b1)});
            if (d != 0 && firstX < 0) firstX = x, firstY = y;
            differing += d != 0;
            far += d > 64;
        }
    if (exact)
        EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY << kRegenerate;
    else
        EXPECT_LE(far, 400) << "first difference at " << firstX << "," << firstY << kRegenerate;
    ReleaseBaseImage(&now);
    ReleaseBaseImage(&golden);
}

// A handle carries a check count of its slot's earlier uses, which follow
// the library's caches and loading threads rather than the scene: the list
// compares handles without it.
std::string WithoutHandleChecks(const std::string& line) {
    std::istringstream in(line);
    std::string out, word;
    while (in >> word) {
        char* end = nullptr;
        const long long v = std::strtoll(word.c_str(), &end, 10);
        if (end && *end == '\0' && v >= (1LL << 26) && v <= INT32_MAX)
            word = std::to_string(v & ~static_cast<long long>(HANDLE_CHECK_MASK));
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

std::vector<std::string> g_calls;
void Observe(const char*) {
    g_calls.push_back(test_support::FormatNullCall(*NullGraphicsBackend_Call(NullGraphicsBackend_CallCount() - 1)));
    g_calls.back().pop_back();  // the line end
}

TEST_F(Scene, ADeviceReceivesTheRecordedCalls) {
    const std::vector<std::string> want = Lines(ReadText(Golden(test_support::kSceneNullCallsName)));
    ASSERT_TRUE(GoldenOut() || !want.empty()) << "no recorded list" << kRegenerate;
    NullGraphicsBackend_SetReadBackPicture(1);
    ASSERT_EQ(StartOnNullDevice(kSceneWidth, kSceneHeight), 0);
    graphics_test::g_libraryStarted = 1;
    ASSERT_EQ(InitializeFontSystem(), 0);
    g_calls.clear();
    const std::uint64_t softDraws = SoftDraw_CallCount();
    NullGraphicsBackend_SetCallObserver(Observe);
    const bool drawn = test_support::DrawScene();
    NullGraphicsBackend_SetCallObserver(nullptr);
    ASSERT_TRUE(drawn) << "IPA Gothic is missing: run scripts/setup";
    EXPECT_EQ(SoftDraw_CallCount(), softDraws) << "the software back end receives no call on a device";
    if (const char* out = GoldenOut()) {
        std::ofstream list(std::string(out) + "/" + test_support::kSceneNullCallsName);
        for (const std::string& line : g_calls) list << line << "\n";
        GTEST_SKIP() << "recorded list written";
    }
    std::size_t i = 0;
    while (i < want.size() && i < g_calls.size() && WithoutHandleChecks(want[i]) == WithoutHandleChecks(g_calls[i])) ++i;
    EXPECT_EQ(g_calls.size(), want.size()) << kRegenerate;
    if (i < want.size() || i < g_calls.size())
        ADD_FAILURE() << "call " << i + 1 << ": " << (i < g_calls.size() ? g_calls[i] : "(none)") << ", recorded "
                      << (i < want.size() ? want[i] : "(none)") << kRegenerate;
}

// Every one-colour shape of the scene, drawn alone over the scene's
// background through the software renderer, Direct3D 9 and Direct3D 11,
// covers the same pixels on all three wherever the renderers follow one
// rule: boxes, box outlines, one-pixel lines, circles, ellipses and rings
// (the devices step round shapes with the software renderer's tracer).
// Translucent filled circles and ellipses are one colour wherever they
// cover (each row drawn once).
//
// Three shapes are filled by different rules on purpose, and there the
// renderers may differ only along the edges (each pixel one covers and the
// other does not lies next to a pixel the other covers):
// - the filled triangle: the software rasteriser keeps both span ends,
//   rounded to the nearest pixel, and never the bottom row; a device covers
//   the pixels whose centres lie inside the triangle at its integer corners;
// - the thick line: the software renderer truncates the quadrangle's
//   corners to integers and fills it as two such triangles; a device draws
//   the float corners;
// - the triangle outline: the software renderer steps three lines from
//   pixel to pixel; a device draws a line list through the corners as they
//   stand (Direct3D 11 without a half-pixel offset, so its slanted edges
//   fall a pixel to one side).
TEST_F(Scene, EveryShapeCoversTheSamePixelsOnEachBackEnd) {
    using Picture = std::vector<std::uint32_t>;
    constexpr std::uint32_t kBackground = 0x203040;
    static host::HWND window = nullptr;
    if (!window) window = test_support::MakeDeviceWindow(u"SceneShapes", u"scene shapes", kSceneWidth, kSceneHeight);
    ASSERT_NE(window, nullptr);
    SCREEN_NEIGHBOUR_HOOKS hooks{};
    hooks.GetDrawTargetWindowHandle = [] { return window; };
    SetScreenNeighbourHooks(&hooks);
    // The shapes of the scene, then its two filled round shapes translucent.
    struct Shape {
        std::string name;
        int mode, param;
        void (*draw)();
        bool oneColour;
        bool edgesMayDiffer;
    };
    std::vector<Shape> shapes;
    for (const test_support::SCENE_SHAPE& s : test_support::kSceneShapes)
        shapes.push_back({s.Name, s.BlendMode, s.BlendParam, s.Draw, false,
                          std::string(s.Name) == "filled triangle" || std::string(s.Name) == "thick line" ||
                              std::string(s.Name) == "triangle outline"});
    shapes.push_back({"translucent filled circle", 1, 128, test_support::kSceneShapes[4].Draw, true, false});
    shapes.push_back({"translucent filled ellipse", 1, 128, test_support::kSceneShapes[7].Draw, true, false});
    const struct {
        int choice;
        const char* name;
    } backEnds[] = {{0, "software"}, {2, "Direct3D 9"}, {3, "Direct3D 11"}};
    std::vector<std::vector<Picture>> drawn;
    for (const auto& b : backEnds) {
        SCOPED_TRACE(b.name);
        SetGraphicsApiChoice(b.choice);
        SetGraphicsStartScreen(kSceneWidth, kSceneHeight, 32);
        ASSERT_EQ(InitializeGraphics(), 0);
        ASSERT_NE(GetGraphicsBackend(), nullptr);
        ASSERT_STREQ(GetGraphicsBackend()->Name, b.name);
        SetDrawTarget(DX_SCREEN_BACK);
        std::vector<Picture> pictures;
        for (const Shape& shape : shapes) {
            SetBlendMode(0, 255);
            Draw2DBox(0, 0, kSceneWidth, kSceneHeight, kBackground, 1);
            SetBlendMode(shape.mode, shape.param);
            shape.draw();
            SetBlendMode(0, 255);
            BASEIMAGE image{};
            Picture pixels(kSceneWidth * kSceneHeight);
            InitXRGB8ColorFormat(&image.ColorFormat);
            image.Width = kSceneWidth;
            image.Height = kSceneHeight;
            image.Pitch = kSceneWidth * 4;
            image.Pixels = pixels.data();
            ASSERT_EQ(GetDrawTargetBaseImage(0, 0, kSceneWidth, kSceneHeight, &image), 0) << shape.name;
            for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
            pictures.push_back(std::move(pixels));
        }
        drawn.push_back(std::move(pictures));
        TerminateGraphics();
    }
    SetScreenNeighbourHooks(nullptr);
    SetGraphicsApiChoice(0);
    ASSERT_EQ(drawn.size(), std::size(backEnds));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(shapes[i].name);
        const Picture& software = drawn[0][i];
        long covered = 0;
        for (const std::uint32_t p : software) covered += p != kBackground ? 1 : 0;
        EXPECT_GT(covered, 20);
        for (std::size_t d = 1; d < drawn.size(); ++d) {
            SCOPED_TRACE(backEnds[d].name);
            const Picture& device = drawn[d][i];
            // Whether the picture that lacks the pixel covers one next to it.
            const auto otherNear = [&](const Picture& other, int x, int y) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < kSceneWidth && ny < kSceneHeight &&
                            other[ny * kSceneWidth + nx] != kBackground)
                            return true;
                    }
                return false;
            };
            long apart = 0, offEdge = 0;
            int firstX = -1, firstY = -1;
            std::uint32_t colour = 0;
            bool oneColour = true;
            for (int k = 0; k < kSceneWidth * kSceneHeight; ++k) {
                const bool a = device[k] != kBackground, b = software[k] != kBackground;
                const int x = k % kSceneWidth, y = k / kSceneWidth;
                if (a != b && apart++ == 0) firstX = x, firstY = y;
                if (a != b) offEdge += otherNear(a ? software : device, x, y) ? 0 : 1;
                if (a) {
                    if (colour == 0) colour = device[k];
                    oneColour = oneColour && device[k] == colour;
                }
            }
            if (shapes[i].edgesMayDiffer)
                EXPECT_EQ(offEdge, 0) << "first apart at " << firstX << "," << firstY;
            else
                EXPECT_EQ(apart, 0) << "first at " << firstX << "," << firstY;
            if (shapes[i].oneColour) { EXPECT_TRUE(oneColour); }
        }
    }
}

}  // namespace
