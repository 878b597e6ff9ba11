/*
 * Tests the soft image manager: its start and end, creating XRGB8 images within the size limit,
 * refusing handles of other types, and copying a screen rectangle into an image and then into a
 * graph. The fixture ends any manager left running and starts a new one, so each test starts with
 * no images; TearDown ends it again. Tests that need a screen start software graphics with
 * StartOnSoftware and paint the back screen with PatternRgb. That lets each copied pixel be
 * checked by its screen coordinate.
 */
#include "vudav/graphics/soft_image.h"

#include <gtest/gtest.h>

#include "graphics_fixture.h"
#include "screen_capture.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"

namespace {

using namespace VuDav;
using graphics_test::PatternRgb;

class SoftImages : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        // Ending first lets the following start return 0 even when an earlier test left the
        // manager running.
        TerminateSoftImageManager();
        ASSERT_EQ(InitializeSoftImageManager(), 0);
    }
    void TearDown() override {
        TerminateSoftImageManager();
        GraphicsFixture::TearDown();
    }
};

TEST_F(SoftImages, ManagerStartsOnceAndEndsOnce) {
    // A second start while running is refused.
    EXPECT_EQ(InitializeSoftImageManager(), -1);
    const int image = CreateXRGB8SoftImage(4, 4);
    ASSERT_GE(image, 0);
    EXPECT_EQ(TerminateSoftImageManager(), 0);
    // Ending the manager deletes the images still held, so the handle no longer resolves.
    EXPECT_EQ(GetSoftImageEntry(image), nullptr) << "the end deletes what is left";
    EXPECT_EQ(TerminateSoftImageManager(), -1);
    EXPECT_EQ(CreateXRGB8SoftImage(4, 4), -1) << "no manager, no handle";
    // Restarted so TearDown ends a running manager, as in the other tests.
    EXPECT_EQ(InitializeSoftImageManager(), 0);
}

TEST_F(SoftImages, CreationGivesAnXRGB8ImageOfTheSize) {
    const int image = CreateXRGB8SoftImage(7, 3);
    ASSERT_GE(image, 0);
    // The handle's type bits mark it as a soft image.
    EXPECT_EQ((image & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT, HANDLE_TYPE_SOFTIMAGE);
    const SOFTIMAGE_ENTRY* entry = GetSoftImageEntry(image);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Image.Width, 7);
    EXPECT_EQ(entry->Image.Height, 3);
    EXPECT_EQ(entry->Image.ColorFormat.BytesPerPixel, 4);
    // Four bytes a pixel with no alpha mask: the top byte carries no alpha.
    EXPECT_EQ(entry->Image.ColorFormat.AlphaMask, 0u);
    // Past the library's picture side, however few bytes the image would take.
    for (const auto& size : {std::pair{-1, 3}, std::pair{3, -1}, std::pair{0x40000000, 0x40000000},
                             std::pair{kMaxImageSide + 1, 1}, std::pair{1, kMaxImageSide + 1}}) {
        SCOPED_TRACE(size.first);
        // Negative sides are refused, as are 0x40000000 squared, whose byte count overflows, and a
        // side one past kMaxImageSide.
        EXPECT_EQ(CreateXRGB8SoftImage(size.first, size.second), -1);
    }
    // Exactly kMaxImageSide is still accepted.
    const int longest = CreateXRGB8SoftImage(1, kMaxImageSide);
    EXPECT_GE(longest, 0);
    EXPECT_EQ(DeleteSoftImage(longest), 0);
    EXPECT_EQ(DeleteSoftImage(image), 0);
    EXPECT_EQ(GetSoftImageEntry(image), nullptr);
    EXPECT_EQ(DeleteSoftImage(image), -1) << "deleted already";
}

TEST_F(SoftImages, OtherHandleTypesAreRefused) {
    ASSERT_EQ(StartOnSoftware(64, 48, 32), 0);
    const int graph = CreateEmptyGraph(4, 4, 0);
    ASSERT_GT(graph, 0);
    const int image = CreateXRGB8SoftImage(4, 4);
    ASSERT_GE(image, 0);
    // The graph handle with the soft image's slot and check bits.
    const int forged = (image & ~HANDLE_TYPE_MASK) | (HANDLE_TYPE_GRAPH << HANDLE_TYPE_SHIFT);
    // Each call must refuse a real graph, the forged handle, -1 and 0.
    for (int handle : {graph, forged, -1, 0}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(DeleteSoftImage(handle), -1);
        EXPECT_EQ(CopyScreenRectToSoftImage(0, 0, 4, 4, handle), -1);
        EXPECT_EQ(CreateGraphFromSoftImage(handle), -1);
    }
    EXPECT_TRUE(IsGraphHandleValid(graph));
    EXPECT_NE(GetSoftImageEntry(image), nullptr);
    // DeleteAllSoftImages removes soft images only; the graph handle stays valid.
    EXPECT_EQ(DeleteAllSoftImages(), 0);
    EXPECT_EQ(GetSoftImageEntry(image), nullptr);
    EXPECT_TRUE(IsGraphHandleValid(graph)) << "only soft images go";
}

TEST_F(SoftImages, CaptureCopiesTheRectangleToTheImageCorner) {
    // Run for 16- and 32-bit screens; the image is XRGB8 either way.
    for (int depth : {16, 32}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(StartOnSoftware(64, 48, depth), 0);
        ASSERT_TRUE(graphics_test::PaintBackScreen());
        const int image = CreateXRGB8SoftImage(20, 10);
        ASSERT_GE(image, 0);
        // The rectangle (5, 7)-(17, 15) excludes its right and bottom edges, so it is 12 x 8. It
        // lands at the image's (0, 0), and the rest stays 0.
        EXPECT_EQ(CopyScreenRectToSoftImage(5, 7, 17, 15, image), 0);
        BASEIMAGE& got = GetSoftImageEntry(image)->Image;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                // For example, image pixel (3, 2) must hold the screen's (8, 9); the mask drops
                // the top byte.
                const std::uint32_t want = x < 12 && y < 8 ? PatternRgb(5 + x, 7 + y) : 0;
                ASSERT_EQ(GetBaseImagePixelARGB(&got, x, y) & 0xFFFFFF, want) << x << "," << y;
            }
        // The graph made from the capture equals the copied screen.
        const int graph = CreateGraphFromSoftImage(image);
        ASSERT_GT(graph, 0);
        int w = 0, h = 0;
        ASSERT_EQ(QueryGraphSize(graph, &w, &h), 0);
        EXPECT_EQ(w, 20);
        EXPECT_EQ(h, 10);
        const host::RECT all{0, 0, 20, 10};
        BASEIMAGE view{};
        ASSERT_EQ(ReadScreenRectToBaseImage(&all, &view, graph, 0, 0, 0, 0), 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(GetBaseImagePixelARGB(&view, x, y) & 0xFFFFFF, PatternRgb(5 + x, 7 + y)) << x << "," << y;
        FlushPendingPlatformState();
        DeleteGraphHandle(graph);
        DeleteSoftImage(image);
        // Ended per depth so the next StartOnSoftware begins from no graphics.
        TerminateGraphics();
    }
}

TEST_F(SoftImages, CaptureRectanglesThatDoNotFitAreRefused) {
    ASSERT_EQ(StartOnSoftware(64, 48, 32), 0);
    ASSERT_TRUE(graphics_test::PaintBackScreen());
    const int image = CreateXRGB8SoftImage(16, 16);
    ASSERT_GE(image, 0);
    struct Case {
        int X1, Y1, X2, Y2;
        const char* Why;
    };
    // The screen is 64 x 48 and the image 16 x 16.
    const Case cases[] = {
        {0, 0, 17, 16, "wider than the image"},
        {0, 0, 16, 17, "higher than the image"},
        {50, 0, 65, 16, "one pixel past the screen"},
        {0, 40, 16, 49, "one row past the screen"},
        {-1, 0, 15, 16, "negative"},
        {4, 4, 4, 8, "empty"},
        {8, 4, 4, 8, "reversed"},
        {-2147483647, 0, 2147483647, 4, "wraps in 32 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(CopyScreenRectToSoftImage(c.X1, c.Y1, c.X2, c.Y2, image), -1);
    }
    const BASEIMAGE& got = GetSoftImageEntry(image)->Image;
    // Pixel (0, 0) still 0 shows no refused case wrote into the image.
    EXPECT_EQ(GetBaseImagePixelARGB(&got, 0, 0) & 0xFFFFFF, 0u) << "a refused capture changes nothing";
    // Right and bottom equal to the screen's size are allowed: a full 16 x 16 at the last corner.
    EXPECT_EQ(CopyScreenRectToSoftImage(48, 32, 64, 48, image), 0) << "the screen's last corner";
}

}  // namespace
