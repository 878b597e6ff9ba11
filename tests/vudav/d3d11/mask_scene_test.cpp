// The library whole on Direct3D 11 beside the software renderer: the shared
// scene's masked area, the saved screen, and a screen-mode reset that keeps
// every handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support/scene.h"
#include "test_support/temp_dir.h"
#include "text_line_fixture.h"
#include "vudav/d3d11/d3d11_mask.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/screen_save.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/image_loader.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using test_support::kSceneHeight;
using test_support::kSceneWidth;

using Pixels = std::vector<std::uint32_t>;

// The back screen as 0x00RRGGBB, read through the library.
Pixels ReadScreen(int width, int height) {
    Pixels out;
    BASEIMAGE image{};
    if (CreateARGB8BaseImage(width, height, &image) != 0) return out;
    if (GetDrawTargetBaseImage(0, 0, width, height, &image) == 0)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.push_back(GetBaseImagePixelARGB(&image, x, y) & 0xFFFFFFu);
    ReleaseBaseImage(&image);
    return out;
}

int Channel(std::uint32_t v, int shift) { return static_cast<int>(v >> shift & 0xFF); }

int Distance(std::uint32_t a, std::uint32_t b) {
    return std::max({std::abs(Channel(a, 16) - Channel(b, 16)), std::abs(Channel(a, 8) - Channel(b, 8)),
                     std::abs(Channel(a, 0) - Channel(b, 0))});
}

class MaskScene : public TextLineTest {
protected:
    // Starts graphics at the scene's size on the renderer of the choice (0
    // software, 3 Direct3D 11) with the font system; false when it fell
    // back to another one.
    static bool Start(int apiChoice) {
        SetGraphicsApiChoice(apiChoice);
        SetGraphicsStartScreen(kSceneWidth, kSceneHeight, 32);
        if (InitializeGraphics() != 0) return false;
        g_textStarted = 1;
        if (InitializeFontSystem() != 0) return false;
        const int wanted = apiChoice == 3   ? GRAPHICS_API_TYPE_D3D11
                                         : apiChoice == 0 ? GRAPHICS_API_TYPE_SOFTWARE
                                                          : GRAPHICS_API_TYPE_D3D9;
        return GetGraphicsApiType() == wanted;
    }
    static void Stop() {
        TerminateFontSystem();
        g_textStarted = 0;
        TerminateGraphics();
        SetGraphicsApiChoice(0);
    }
    // The scene drawn on the renderer of the choice, read back.
    static Pixels Scene(int apiChoice) {
        Pixels pixels;
        if (Start(apiChoice) && test_support::DrawScene()) pixels = ReadScreen(kSceneWidth, kSceneHeight);
        Stop();
        return pixels;
    }
};

// Where the scene's masked area lies.
constexpr host::RECT kMasked{214, 190, 310, 230};

bool Inside(const host::RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST_F(MaskScene, TheMaskedAreaChangesTheSamePixelsAsTheSoftwareRenderer) {
    const Pixels soft = Scene(0);
    const Pixels device = Scene(3);
    ASSERT_EQ(soft.size(), static_cast<std::size_t>(kSceneWidth * kSceneHeight)) << "IPA Gothic missing?";
    ASSERT_EQ(device.size(), soft.size()) << "Direct3D 11 did not start or draw";
    // The background of the area is the scene's fill; the open cells show
    // the box and the graph, the closed ones keep the fill.
    constexpr std::uint32_t kFill = 0x203040;
    int open = 0, closed = 0, far = 0, changedDiffers = 0;
    for (int y = kMasked.top; y < kMasked.bottom; ++y)
        for (int x = kMasked.left; x < kMasked.right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kSceneWidth + x;
            const bool softChanged = soft[i] != kFill, deviceChanged = device[i] != kFill;
            changedDiffers += softChanged != deviceChanged;
            (softChanged ? open : closed)++;
            far += Distance(soft[i], device[i]) > 2;
        }
    EXPECT_GT(open, 1000);
    EXPECT_GT(closed, 1000);
    EXPECT_EQ(changedDiffers, 0) << "the mask lets other pixels through on Direct3D 11";
    EXPECT_EQ(far, 0) << "masked pixels differ beyond the blend tolerance";
}

// The unscaled opaque graph of the mode-0 row, drawn in the brightness
// (255, 220, 255): the device cuts texel times colour to whole steps as the
// software brightness table does, so every byte is the software one.
TEST_F(MaskScene, TheUnscaledOpaqueGraphInModeZeroIsTheSoftwareRenderersBytes) {
    const Pixels soft = Scene(0), device = Scene(3);
    ASSERT_EQ(soft.size(), static_cast<std::size_t>(kSceneWidth * kSceneHeight));
    ASSERT_EQ(device.size(), soft.size());
    long unlike = 0;
    for (int y = 4; y < 28; ++y)
        for (int x = 4; x < 36; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kSceneWidth + x;
            unlike += soft[i] != device[i];
        }
    EXPECT_EQ(unlike, 0);
}

// The scene's row drawn through the grey-ramp blend graph with border 128
// and range 64: only the ramp's cut shows, on both devices in the same
// pixels as in software (the blend graph's texture carries the ramp in its
// alpha). On Direct3D 11 the values follow too, within 3: the device's
// ramp starts at 97 and climbs 4 steps a level where the software table
// starts at 96 and climbs 256 / 65. Direct3D 9's stage recipe weighs the
// ramp by the vertex alpha before its fourfold step and so reaches full
// opacity where software stops at the blend parameter: its values are
// not compared.
TEST_F(MaskScene, TheBlendGraphWithARangeCutsTheSamePixelsOnBothDevices) {
    const Pixels soft = Scene(0);
    ASSERT_EQ(soft.size(), static_cast<std::size_t>(kSceneWidth * kSceneHeight));
    constexpr host::RECT kRow{4, 162, 72, 186};
    constexpr std::uint32_t kBackground = 0x203040;
    constexpr long kArea = (kRow.right - kRow.left) * (kRow.bottom - kRow.top);
    long softChanged = 0;
    for (int y = kRow.top; y < kRow.bottom; ++y)
        for (int x = kRow.left; x < kRow.right; ++x)
            softChanged += soft[static_cast<std::size_t>(y) * kSceneWidth + x] != kBackground;
    // The cut keeps part of each graph, not all of it and not none.
    ASSERT_GT(softChanged, 0);
    ASSERT_LT(softChanged, kArea * 3 / 4);
    for (const int choice : {1, 3}) {
        const Pixels device = Scene(choice);
        ASSERT_EQ(device.size(), soft.size()) << "choice " << choice;
        long unlikeChange = 0, far = 0;
        for (int y = kRow.top; y < kRow.bottom; ++y)
            for (int x = kRow.left; x < kRow.right; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kSceneWidth + x;
                unlikeChange += (soft[i] != kBackground) != (device[i] != kBackground);
                far += Distance(soft[i], device[i]) > 3;
            }
        // The ramp's edge may round to a neighbouring step: 2% of the row.
        EXPECT_LE(unlikeChange, kArea / 50) << "choice " << choice;
        if (choice == 3) { EXPECT_EQ(far, 0) << "blend-graph pixels differ beyond 3 on Direct3D 11"; }
    }
}

// The file holds what the device drew, and the areas this back end draws
// alike with the software renderer (the masked area, the shapes) are alike
// in it. Graphs drawn stretched, rotated or on four points and the
// filtered graphs are compared by the parity test of the three renderers,
// not here.
TEST_F(MaskScene, TheSavedScreenHoldsWhatTheDeviceDrew) {
    test_support::TempDir dir("vdmaskscene");
    const std::u16string softPath = dir.Path16() + u"/soft.png", devicePath = dir.Path16() + u"/d3d11.png";
    Pixels shown;
    for (const int choice : {0, 3}) {
        ASSERT_TRUE(Start(choice)) << "choice " << choice;
        ASSERT_TRUE(test_support::DrawScene());
        ASSERT_EQ(SaveDrawScreenToFileW(0, 0, kSceneWidth, kSceneHeight, (choice ? devicePath : softPath).c_str(), 2,
                                        0, 0, 9),
                  0);
        if (choice == 3) shown = ReadScreen(kSceneWidth, kSceneHeight);
        Stop();
    }
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kSceneWidth * kSceneHeight));
    BASEIMAGE soft{}, device{};
    ASSERT_EQ(DecodeImageSourceDefault(softPath.c_str(), nullptr, 0, 0, 0, 0, 1, &soft, nullptr, nullptr), 0);
    ASSERT_EQ(DecodeImageSourceDefault(devicePath.c_str(), nullptr, 0, 0, 0, 0, 1, &device, nullptr, nullptr), 0);
    constexpr host::RECT kShapes{214, 0, 320, 180};
    long unlikeShown = 0, black = 0, far = 0, shapesFar = 0, translucent = 0;
    for (int y = 0; y < kSceneHeight; ++y)
        for (int x = 0; x < kSceneWidth; ++x) {
            // A saved screen is opaque on both renderers, whatever alpha the
            // blending left in the device's back buffer.
            for (const BASEIMAGE* file : {&soft, &device})
                translucent += file->ColorFormat.AlphaWidth != 0 && (GetBaseImagePixelARGB(file, x, y) >> 24) != 0xFF;
            const std::uint32_t a = GetBaseImagePixelARGB(&soft, x, y) & 0xFFFFFF;
            const std::uint32_t b = GetBaseImagePixelARGB(&device, x, y) & 0xFFFFFF;
            unlikeShown += b != shown[static_cast<std::size_t>(y) * kSceneWidth + x];
            black += Inside(kMasked, x, y) && b == 0;
            if (Inside(kMasked, x, y)) far += Distance(a, b) > 2;
            if (Inside(kShapes, x, y)) shapesFar += Distance(a, b) > 64;
        }
    EXPECT_EQ(translucent, 0) << "a saved screen has pixels that are not opaque";
    EXPECT_EQ(unlikeShown, 0) << "the file differs from the device's screen";
    EXPECT_EQ(black, 0) << "the masked area is black on Direct3D 11";
    EXPECT_EQ(far, 0) << "masked pixels differ beyond the blend tolerance";
    // Edges of shapes may fall on a neighbouring pixel: at most 2% of them.
    EXPECT_LE(shapesFar, (kShapes.right - kShapes.left) * (kShapes.bottom - kShapes.top) / 50);
    ReleaseBaseImage(&soft);
    ReleaseBaseImage(&device);
}

}  // namespace
}  // namespace d3d11_backend_test
