// The three renderers against each other: the shared scene drawn into a
// 640 x 480 back screen by the software renderer, Direct3D 9 and
// Direct3D 11, read back and compared region by region, each region within
// its class's tolerance (test_support/parity.h has the classes, the regions
// whose renderers follow different rules on purpose and those still open).
// Then the window: the flip shows the back screen one to one, and doubled
// at scale 2. On failure the renderings, the amplified differences and the
// region map are written beside the test's output.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/testing.h"
#include "test_support/own_window_class.h"
#include "test_support/parity.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/graphics_fixture.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/system/neighbours.h"
#include "vudav/system/system.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace {

using namespace VuDav;
using test_support::kParityBackends;
using test_support::kParityHeight;
using test_support::kParityWidth;

class DeviceParity : public graphics_test::GraphicsFixture {
protected:
    void TearDown() override {
        host::SetGlDrawShiftForTesting(0);
        GraphicsFixture::TearDown();
    }

    // The scene on each renderer at the depth, Direct3D 11's draws moved by
    // `shift` pixels; the regions beyond their tolerance as report lines,
    // the figures of every region printed. With failures, the pictures are
    // written into the folder.
    static std::vector<std::string> Compare(int depth, float shift, const std::string& folder) {
        std::vector<std::uint32_t> pictures[3];
        std::vector<std::string> failures;
        for (int i = 0; i < 3; ++i) {
            test_support::PARITY_PICTURE picture;
            host::SetGlDrawShiftForTesting(i == 2 ? shift : 0);
            const std::string error = test_support::RenderParityScene(kParityBackends[i], depth, &picture);
            host::SetGlDrawShiftForTesting(0);
            if (!error.empty()) return {error};
            pictures[i] = std::move(picture.Pixels);
        }
        for (int i = 0; i < 3; ++i) {
            std::printf("%s, %d-bit screen:\n", kParityBackends[i].Name, depth);
            for (const test_support::PARITY_FIGURE& f :
                 test_support::CompareParity(pictures[0], pictures[i], kParityBackends[i].Bit, depth)) {
                if (f.Differing || f.Beyond || f.Unjudged) std::printf("  %s\n", test_support::ParityFigureLine(f).c_str());
                if (!f.Pass)
                    failures.push_back(std::string(kParityBackends[i].Name) + ": " + test_support::ParityFigureLine(f));
            }
        }
        if (!failures.empty()) {
            std::filesystem::create_directories(folder);
            const std::string prefix = std::to_string(depth) + "bit_";
            EXPECT_TRUE(test_support::WriteParityImages(folder, pictures, prefix)) << folder;
            failures.push_back("pictures in " + folder + "/" + prefix + "*.png");
        }
        return failures;
    }

    static std::string FailureFolder() { return std::string(TEST_OUTPUT_DIR) + "/parity_failure"; }
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST_F(DeviceParity, EveryRegionOfEachDeviceStaysWithinItsClass) {
    const std::vector<std::string> failures = Compare(32, 0, FailureFolder());
    EXPECT_TRUE(failures.empty()) << Joined(failures);
}

TEST_F(DeviceParity, OnASixteenBitScreenEveryRegionStaysWithinItsClassAndTheScreensSteps) {
    const std::vector<std::string> failures = Compare(16, 0, FailureFolder());
    EXPECT_TRUE(failures.empty()) << Joined(failures);
}

// The comparison catches a device whose draws land half a pixel off, and
// leaves its pictures for a look.
TEST_F(DeviceParity, AHalfPixelShiftOfOneDeviceFailsAndWritesItsImages) {
    test_support::TempDir dir("vdparity");
    const std::vector<std::string> failures = Compare(32, 0.5f, dir.Path());
    std::string unscaled;
    for (const std::string& f : failures)
        if (f.find("Direct3D 11: mode 0 opaque graph") == 0) unscaled = f;
    EXPECT_NE(unscaled, "") << Joined(failures);
    for (const char* name : {"32bit_software.png", "32bit_d3d9.png", "32bit_d3d11.png", "32bit_d3d11_difference_x16.png",
                             "32bit_regions.png"})
        EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/" + name)) << name;
}

// The library running in its window: the flip at scale 1 shows the back
// screen unchanged, at scale 2 with the nearest filter each pixel as a
// 2 x 2 block on every renderer. With the bilinear filter Direct3D 9 and
// software still show blocks (their window presentation does not filter),
// while Direct3D 11 stretches smoothly: every window pixel lies within 3 of
// the values of the back-screen pixels it was stretched from, and the
// scene's edges are mixed.
class DeviceParityWindow : public test_support::CurrentDirTest {
protected:
    void SetUp() override {
        CurrentDirTest::SetUp();
        Forget();
    }
    void TearDown() override {
        EndLibrary();
        Forget();
        SetGraphicsApiChoice(0);
        CurrentDirTest::TearDown();
    }
    static void Forget() {
        host::ResetWindowSystemForTesting();
        ResetNeighboursForTesting();
        SystemState = LIBRARY_SYSTEM_STATE{};
        SystemState.settings.windowMode = 1;
        test_support::UseOwnWindowClassName(u"ParityWindow");
    }
    static void Settle() {
        for (int i = 0; i < 10; ++i) {
            ProcessLibraryMessages();
            SDL_Delay(5);
        }
    }
};

TEST_F(DeviceParityWindow, TheFlipShowsTheBackScreenOneToOneAndDoubled) {
    for (const test_support::PARITY_BACKEND& backend : kParityBackends) {
        SCOPED_TRACE(backend.Name);
        Forget();
        ASSERT_EQ(SetGraphicsApiChoice(backend.Choice), 0);
        ASSERT_EQ(SetScreenMode(kParityWidth, kParityHeight, 32, 0), 0);
        ASSERT_EQ(InitLibrary(), 0);
        ASSERT_STREQ(GetGraphicsBackend()->Name, backend.Name);
        const host::HWND window = GetLibraryWindowHandle();
        std::vector<std::uint32_t> back;
        const struct {
            const char* name;
            double scale;
            int filter;  // 1 nearest, 0 bilinear
        } settings[] = {{"scale 1", 1.0, 1}, {"scale 2, nearest", 2.0, 1}, {"scale 2, bilinear", 2.0, 0}};
        for (const auto& s : settings) {
            SCOPED_TRACE(s.name);
            ASSERT_EQ(SetWindowScaleRates(s.scale, s.scale), 0);
            ASSERT_EQ(SetFullScreenScalingFilter(s.filter, 0), 0);
            Settle();
            ASSERT_TRUE(test_support::DrawParityScene());
            ASSERT_TRUE(test_support::ReadParityScreen(&back));
            ASSERT_EQ(FlipScreen(), 0);
            int w = 0, h = 0;
            const std::vector<std::uint32_t> shown = host::PresentedWindowPixels(window, &w, &h);
            const int k = static_cast<int>(s.scale);
            ASSERT_EQ(w, kParityWidth * k);
            ASSERT_EQ(h, kParityHeight * k);
            long apart = 0, beyond = 0;
            int firstX = -1, firstY = -1;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t got = shown[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF;
                    const int sx = x / k, sy = y / k;
                    const std::uint32_t want = back[static_cast<std::size_t>(sy) * kParityWidth + sx];
                    if (got == want) continue;
                    ++apart;
                    // A bilinear stretch weighs the pixel with its
                    // neighbours towards the window pixel's centre.
                    bool between = s.filter == 0 && backend.Choice == 3;
                    for (const int shift : {16, 8, 0}) {
                        int lo = 255, hi = 0;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const int nx = std::clamp(sx + dx, 0, kParityWidth - 1),
                                          ny = std::clamp(sy + dy, 0, kParityHeight - 1);
                                const int v =
                                    static_cast<int>((back[static_cast<std::size_t>(ny) * kParityWidth + nx] >> shift) & 255);
                                lo = std::min(lo, v), hi = std::max(hi, v);
                            }
                        const int v = static_cast<int>((got >> shift) & 255);
                        between = between && v >= lo - 3 && v <= hi + 3;
                    }
                    if (!between && beyond++ == 0) firstX = x, firstY = y;
                }
            std::printf("%s, %s: %ld window pixels differ from the back screen's, %ld beyond the rule\n", backend.Name,
                        s.name, apart, beyond);
            EXPECT_EQ(beyond, 0) << "first at " << firstX << "," << firstY;
            // Direct3D 11 smooths a doubled screen when the scaling filter
            // asks for it: the scene's edges come out mixed, not as blocks.
            if (s.filter == 0 && s.scale > 1 && backend.Choice == 3) {
                EXPECT_GT(apart, w * h / 100);
            }
        }
        ASSERT_EQ(EndLibrary(), 0);
    }
}

}  // namespace
