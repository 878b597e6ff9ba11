// The runtime's screen mask: the log after fills and images, scaling and
// centring, the -9998 floor, missing files reported once per name, and the
// replay after a forced graphics restore giving the same mask bytes.
#include <gtest/gtest.h>

#include "picture_test_util.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/mask.h"

namespace {

using namespace runtime;
using data_test::Reports;
using Entry = std::array<std::int32_t, 3>;

// Each test gets two solid blue images in Data: m8.png, 8 by 6 pixels, and m40.png, 40 by 30
// pixels.
class ScreenMaskTest : public picture_test::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        // Blue 0xFF: mask bytes of 0xFF.
        PutBytes("Data/m8.png", map_test::Solid(8, 6, 0x0000FF));
        PutBytes("Data/m40.png", map_test::Solid(40, 30, 0x0000FF));
    }
    // Clears the restore callback that the forced-restore test installs, so no later graphics
    // restore runs it, and puts ScreenScale back to 1 after the scaled-positions test.
    void TearDown() override {
        VuDav::ClearRestoreGraphCallback();
        ScreenScale = 1;
        PictureTest::TearDown();
    }
    // Copies only the first w bytes of each row and skips any pitch beyond the width. Returns
    // empty when no mask buffer exists.
    static std::vector<std::uint8_t> MaskBytes() {
        int w = 0, h = 0, pitch = 0;
        const std::uint8_t* bytes = VuDav::GetScreenMaskBuffer(&w, &h, &pitch);
        if (bytes == nullptr) return {};
        std::vector<std::uint8_t> out;
        for (int y = 0; y < h; ++y) out.insert(out.end(), bytes + y * pitch, bytes + y * pitch + w);
        return out;
    }
    // Returns 0xEE when there is no buffer, a value that matches neither 0 nor 0xFF.
    static std::uint8_t MaskAt(int x, int y) {
        int w = 0, h = 0, pitch = 0;
        const std::uint8_t* bytes = VuDav::GetScreenMaskBuffer(&w, &h, &pitch);
        return bytes == nullptr ? 0xEE : bytes[y * pitch + x];
    }
};

// The log opens with the fill entry {-9999, -1, 0} under an empty name. m8.png at (3, 4) covers x
// 3 to 10 and y 4 to 9, so (10, 9) is inside while (11, 4) and (2, 4) are just outside.
TEST_F(ScreenMaskTest, TheFirstImageCreatesTheMaskAndStartsTheLog) {
    EXPECT_EQ(ScreenMask.Created, 0);
    LoadMaskGraphic(3, 4, 1, 0, "m8.png");
    EXPECT_EQ(ScreenMask.Created, 1);
    EXPECT_EQ(ScreenMask.Operations, (std::vector<Entry>{{-9999, -1, 0}, {3, 4, 1}}));
    EXPECT_EQ(ScreenMask.OperationNames, (std::vector<std::string>{"", "m8.png"}));
    EXPECT_EQ(MaskAt(3, 4), 0xFF);
    EXPECT_EQ(MaskAt(10, 9), 0xFF);
    EXPECT_EQ(MaskAt(11, 4), 0);
    EXPECT_EQ(MaskAt(2, 4), 0);
    EXPECT_TRUE(Reports().empty());
}

// Modes 0 and 1 are logged after the fill, giving three entries; mode 2 adds none and leaves the
// fill's 0xFF bytes. A fill of 0 cuts the log back to its single fill entry.
TEST_F(ScreenMaskTest, FillsRestartTheLogAndOtherModesLogNothing) {
    FillMaskGraphic(1);
    LoadMaskGraphic(0, 0, 0, 0, "m8.png");
    LoadMaskGraphic(20, 0, 1, 0, "m8.png");
    EXPECT_EQ(ScreenMask.Operations.size(), 3u);
    EXPECT_EQ(ScreenMask.Operations[0], (Entry{-9999, -1, 1}));
    LoadMaskGraphic(40, 0, 2, 0, "m8.png");
    EXPECT_EQ(ScreenMask.Operations.size(), 3u);
    EXPECT_EQ(MaskAt(40, 0), 0xFF);  // the fill's, untouched
    FillMaskGraphic(0);
    EXPECT_EQ(ScreenMask.Operations, (std::vector<Entry>{{-9999, -1, 0}}));
    EXPECT_EQ(MaskAt(0, 0), 0);
}

// In the first case the position is scaled by 2 to (20, 40), then centring subtracts half of 40 by
// 30, giving (0, 25). Scaled x values below -9998, and -9999 itself, are logged as -9998, so no
// image entry carries the fill entry's -9999. The extreme values are logged as given.
TEST_F(ScreenMaskTest, ScaledCentredAndHeldPositions) {
    struct Case {
        std::int32_t scale, x, y, centred;
        const char* name;
        Entry logged;
    } cases[] = {
        {2, 10, 20, 1, "m40.png", {0, 25, 1}},
        {2, -6000, 0, 0, "m8.png", {-9998, 0, 1}},
        {1, -9999, 5, 0, "m8.png", {-9998, 5, 1}},
        {2, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 1, "m8.png",
         {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 1}},
    };
    for (const Case& c : cases) {
        ScreenScale = c.scale;
        LoadMaskGraphic(c.x, c.y, 1, c.centred, c.name);
        EXPECT_EQ(ScreenMask.Operations.back(), c.logged) << c.x;
    }
    // The replay writes at the logged places without scaling again.
    const std::vector<Entry> log = ScreenMask.Operations;
    const std::vector<std::uint8_t> before = MaskBytes();
    // The replay must leave the log unchanged and rewrite the same bytes.
    RestoreScreenMask();
    EXPECT_EQ(ScreenMask.Operations, log);
    EXPECT_EQ(MaskBytes(), before);
    EXPECT_EQ(MaskAt(0, 25), 0xFF);
    EXPECT_EQ(ScreenMask.Recording, 1);
}

// Two loads of the same missing name give one report, but each load is still logged, with the fill
// entry that makes three. The cached handle is -1.
TEST_F(ScreenMaskTest, AMissingFileIsReportedOncePerNameAndAgainByAReplay) {
    for (int i = 0; i < 2; ++i) LoadMaskGraphic(0, 0, 1, 0, "gone.png");
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].text2, "gone.png");
    EXPECT_TRUE(Reports()[0].flushSaves);
    EXPECT_EQ(ScreenMask.MaskImages.at("gone.png"), -1);
    EXPECT_EQ(ScreenMask.Operations.size(), 3u);  // still logged
    RestoreScreenMask();
    EXPECT_EQ(Reports().size(), 2u);
    // Damaged files, and names outside the game folder, which are refused
    // and never opened.
    PutBytes("Data/damaged.png", std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13});
    // A real m8.png sits one folder above Data, so the report for "../m8.png" comes from refusing
    // the name, not from a missing file.
    PutBytes("m8.png", map_test::Solid(8, 6, 0x0000FF));
    for (const char* name : {"damaged.png", "../m8.png", "/etc/hostname", "C:\\m8.png"}) {
        const std::size_t before = Reports().size();
        LoadMaskGraphic(0, 0, 1, 1, name);
        EXPECT_EQ(Reports().size(), before + 1) << name;
        EXPECT_EQ(ScreenMask.MaskImages.at(name), -1) << name;
    }
}

// Clearing before any mask leaves the log empty. After an image, clearing drops the handles,
// resets the log to a fill of 0 and zeroes the mask.
TEST_F(ScreenMaskTest, ClearingBeforeAnyMaskKeepsTheLog) {
    ClearMaskCache();
    EXPECT_EQ(ScreenMask.Created, 0);
    EXPECT_TRUE(ScreenMask.Operations.empty());
    LoadMaskGraphic(0, 0, 1, 0, "m8.png");
    const int handle = ScreenMask.MaskImages.at("m8.png");
    ClearMaskCache();
    EXPECT_TRUE(ScreenMask.MaskImages.empty());
    EXPECT_EQ(VuDav::GetMaskImageEntry(handle), nullptr);
    EXPECT_EQ(ScreenMask.Operations, (std::vector<Entry>{{-9999, -1, 0}}));
    EXPECT_EQ(MaskAt(0, 0), 0);
}

// The callback reloads the picture during the forced restore. The mask must then come back byte
// for byte from the log's fill and its two images, with no reports.
TEST_F(ScreenMaskTest, AForcedGraphicsRestoreGivesTheSameMask) {
    PutBytes("Data/p.png", picture_test::Coded(10, 10));
    ASSERT_TRUE(LoadPictureImage(Picture(1), 1, 1, "p.png"));
    FillMaskGraphic(0);
    LoadMaskGraphic(5, 5, 1, 0, "m40.png");
    LoadMaskGraphic(10, 10, 0, 0, "m8.png");
    const std::vector<std::uint8_t> before = MaskBytes();
    ASSERT_FALSE(before.empty());
    VuDav::SetRestoreGraphCallback([] { ReloadPictureGraphics(0); });
    VuDav::RestoreGraphicsSystem();
    EXPECT_EQ(MaskBytes(), before);
    EXPECT_EQ(ScreenMask.Operations.size(), 3u);
    EXPECT_EQ(FirstPixel(Picture(1).GraphHandle), 0u);
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
