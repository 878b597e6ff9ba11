// The player's frame on the demo game, loose and packed into archives:
// the window it last presented, captured as a PNG, equals the golden
// frame kept beside this test, and the golden frame is the one composed
// here from the decoded picture by the software renderer's written-out
// rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/base_functions.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_writer.h"
#include "vudav/soft/blend_reference.h"
#include "vudav/soft/memimg.h"

namespace {

namespace fs = std::filesystem;
using namespace VuDav;

constexpr int kW = 640, kH = 480;
const std::string kGolden = std::string(TEST_SOURCE_DIR) + "/runtime/shell/demo_frame.png";

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The picture file decoded, each pixel 0x00RRGGBB (alpha dropped) or with
// alpha as decoded; empty when it does not decode.
struct Decoded {
    BASEIMAGE image{};
    bool ok = false;
    explicit Decoded(const std::string& path) {
        const std::vector<std::uint8_t> bytes = ReadBytes(path);
        ok = !bytes.empty() && DecodeImageSourceDefault(nullptr, bytes.data(), bytes.size(), 1, 0, 0, 0, &image,
                                                        nullptr, nullptr) == 0;
    }
    ~Decoded() {
        if (ok) ReleaseBaseImage(&image);
    }
    std::uint32_t Rgb(int x, int y) const { return GetBaseImagePixelARGB(&image, x, y) & 0x00FFFFFFu; }
};

// The frame the player draws, composed from the decoded tileset picture:
// black, the picture at (32, 32), stretched over (320, 32)-(608, 192), and
// at half strength in alpha blending at (192, 200).
std::vector<std::uint32_t> ComposeFrame(const BASEIMAGE& picture) {
    MemImg_BuildBlendTables();
    MEMIMG screen{}, source{};
    MemImg_Create(&screen, kW, kH, -1, 0, MEMIMG_COLOR_32BIT, 0, 0, 0, nullptr);
    MemImg_FillRect(&screen, nullptr, 0);
    MemImg_Create(&source, picture.Width, picture.Height, -1, 0, MEMIMG_COLOR_32BIT, 0, 1, 0, nullptr);
    MemImg_CopyFromBaseImage(&picture, nullptr, &source, 0, 0, picture.Width, picture.Height, 0, 0, 0);
    const host::RECT all{0, 0, kW, kH};
    MemImg_SetDrawArea(&all);
    MemImg_SetDrawBright(0xFFFFFF);
    MemImg_SetBlendMode(0, 0);
    blend_reference::Draw(screen, source, 32, 32, 1, nullptr);
    blend_reference::DrawScaled(screen, source, 320, 32, 608, 192, 1, nullptr);
    MemImg_SetBlendMode(1, 128);
    blend_reference::Draw(screen, source, 192, 200, 1, nullptr);
    MemImg_SetBlendMode(0, 0);
    std::vector<std::uint32_t> out;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) out.push_back(blend_reference::Get(screen, x, y) & 0x00FFFFFFu);
    MemImg_Release(&source);
    MemImg_Release(&screen);
    return out;
}

void WriteFrame(const std::string& path, const std::vector<std::uint32_t>& pixels) {
    BASEIMAGE image{};
    ASSERT_EQ(CreateXRGB8BaseImage(kW, kH, &image), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            static_cast<std::uint32_t*>(image.Pixels)[y * image.Pitch / 4 + x] = pixels[y * kW + x];
    const fs::path p(path);
    WritePngFile(p.u16string().c_str(), &image, 6);
    ReleaseBaseImage(&image);
}

// Compares the captured frame with the expected one; on a mismatch writes
// the frame and a difference image (each channel's distance) into the
// test's output folder.
void ExpectFrame(const std::string& captured, const std::vector<std::uint32_t>& expected, const std::string& label) {
    Decoded actual(captured);
    ASSERT_TRUE(actual.ok) << captured;
    ASSERT_EQ(actual.image.Width, kW);
    ASSERT_EQ(actual.image.Height, kH);
    std::vector<std::uint32_t> pixels, difference;
    int mismatches = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t a = actual.Rgb(x, y), e = expected[y * kW + x];
            pixels.push_back(a);
            std::uint32_t d = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int ca = static_cast<int>(a >> shift & 0xFF), ce = static_cast<int>(e >> shift & 0xFF);
                d |= static_cast<std::uint32_t>(ca > ce ? ca - ce : ce - ca) << shift;
            }
            difference.push_back(d);
            mismatches += a != e;
        }
    if (mismatches == 0) return;
    const std::string base = std::string(TEST_OUTPUT_DIR) + "/demo_frame_" + label;
    WriteFrame(base + "_actual.png", pixels);
    WriteFrame(base + "_difference.png", difference);
    ADD_FAILURE() << label << ": " << mismatches << " pixels differ; see " << base << "_actual.png and "
                  << base << "_difference.png";
}

int RunCommand(const std::string& command) { return std::system(command.c_str()); }

class DemoFrame : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        InitializeBaseFunctions();
        ASSERT_EQ(RunCommand(std::string(DEMO_GAME) + " '" + dir_.Path() + "/game' >/dev/null"), 0);
    }
    std::string Game() const { return dir_.Path() + "/game"; }
    // Runs the player for a few frames with the capture; the PNG's path.
    std::string Play(const std::string& game, const std::string& name) {
        const std::string png = dir_.Path() + "/" + name + ".png";
        const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_EXIT_AFTER_FRAMES=3 "
                                    "VUDAV_EXIT_CAPTURE='" + png + "' " + std::string(PLAYER) + " --game '" + game + "'";
        EXPECT_EQ(RunCommand(command), 0) << command;
        return png;
    }
    test_support::TempDir dir_{"vddemoframe"};
};

TEST_F(DemoFrame, GoldenIsTheFrameComposedFromThePicture) {
    Decoded picture(Game() + "/Data/MapChip/demo_tiles.png");
    ASSERT_TRUE(picture.ok);
    ExpectFrame(kGolden, ComposeFrame(picture.image), "golden_vs_composed");
}

TEST_F(DemoFrame, PlayerPresentsTheGoldenFrameLooseAndPacked) {
    Decoded golden(kGolden);
    ASSERT_TRUE(golden.ok);
    std::vector<std::uint32_t> expected;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) expected.push_back(golden.Rgb(x, y));

    ExpectFrame(Play(Game(), "loose"), expected, "loose");

    // Each folder of Data becomes an archive beside where it was, of one
    // generation, keyed with its key text.
    const fs::path data = fs::path(Game()) / "Data";
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(data))
        if (entry.is_directory()) folders.push_back(entry.path());
    ASSERT_FALSE(folders.empty());
    for (const fs::path& folder : folders) {
        ASSERT_EQ(RunCommand(std::string(ARCHIVE_PACK) + " --generation 300 '" + folder.string() + "' '" +
                             folder.string() + ".nisk' >/dev/null"),
                  0);
        fs::remove_all(folder);
    }
    ExpectFrame(Play(Game(), "packed"), expected, "packed");

    // The whole data folder as one archive, of another generation.
    const std::string whole = dir_.Path() + "/whole";
    ASSERT_EQ(RunCommand(std::string(DEMO_GAME) + " '" + whole + "' >/dev/null"), 0);
    ASSERT_EQ(RunCommand(std::string(ARCHIVE_PACK) + " --generation 314 '" + whole + "/Data' '" + whole +
                         "/Data.nisk' >/dev/null"),
              0);
    fs::remove_all(fs::path(whole) / "Data");
    ExpectFrame(Play(whole, "whole"), expected, "whole");
}

}  // namespace
