// Image filters on pictures: the private copy (a file loaded again on the
// software renderer, a drawable graph drawn from the image on a device),
// the cache's image left alone, filters that accumulate, the copy dropped
// by the removal, a show or an erase, and the filters applied again after
// a forced graphics restore and both reloads with the same pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "picture_screen.h"
#include "picture_test_util.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/picture_move.h"
#include "runtime/presentation/picture_show.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/graph_create.h"

namespace {

using namespace runtime;
using data_test::Reports;

// Strong colours: red, green, blue and yellow bands over a grey ramp.
std::vector<std::uint8_t> Bands(int w, int h) {
    // The top half has four vertical bands: x * 4 / w picks the band, so with w = 32, columns 0-7
    // are red and 8-15 are green. The bottom half is a grey ramp g = x * 255 / (w - 1), from 0 at
    // x = 0 to 255 at x = 31. This needs w of at least 2 and an even h.
    return map_test::Picture(w, h, [w, h](int x, int y) -> std::uint32_t {
        static const std::uint32_t kBands[] = {0xFF2020, 0x20E040, 0x3040FF, 0xF0E010};
        if (y < h / 2) return kBands[(x * 4 / w) % 4];
        const std::uint32_t g = static_cast<std::uint32_t>(x * 255 / (w - 1));
        return g << 16 | g << 8 | g;
    });
}

class PictureFilterTest : public picture_test::PictureTest {
protected:
    // Every test in this fixture starts with a 32x16 Data/f.png and the screen size set from
    // kScreenW and kScreenH.
    void SetUp() override {
        PictureTest::SetUp();
        test_support::SetUpPictureScreen();
        ScreenWidth = kScreenW;
        ScreenHeight = kScreenH;
        PutBytes("Data/f.png", Bands(32, 16));
    }
    // Picture 1 shows f.png in two cells at (x, y).
    Picture_State& Shown(std::int32_t x = 0, std::int32_t y = 0) {
        // With two divisions across, the 32x16 image gives two 16x16 cells. The filter tests check
        // for this size on the copy's cells.
        PictureShowArguments a;
        a.name = "f.png";
        a.divisionsX = 2;
        a.x = x;
        a.y = y;
        Picture_State& p = Picture(1);
        ShowPicture(p, a);
        // The start opacity is set to the target, so the two agree before any filter is applied or
        // the picture is drawn.
        p.StartOpacity = p.TargetOpacity;
        return p;
    }
    // Every pixel of `graph`, drawn at the origin.
    std::vector<std::uint32_t> Pixels(int graph) {
        // The screen is cleared and the graph drawn at the origin, then read row by row. Index y *
        // w + x is the pixel at (x, y). The graph must fit on the screen.
        const auto [w, h] = Size(graph);
        Clear();
        VuDav::DrawGraphAt(0, 0, graph, 0);
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels.push_back(Pixel(x, y));
        return pixels;
    }
    // Unlike Pixels, this reads the screen as it already is, without clearing or drawing. It is
    // used after DrawPicture has drawn the picture.
    std::vector<std::uint32_t> Screen(int w, int h) {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels.push_back(Pixel(x, y));
        return pixels;
    }
};

// After one invert, the picture draws its own copy. The cache still holds the unfiltered handles,
// and the base image's pixels are unchanged.
TEST_F(PictureFilterTest, TheCopyIsThePicturesOwnAndTheCacheIsUntouched) {
    Picture_State& p = Shown();
    const int base = p.GraphHandle;
    const std::vector<std::int32_t> cells = p.PatternHandles;
    const std::vector<std::uint32_t> original = Pixels(base);
    ApplyPictureEffect(p, kEffectInvert, 0, 0, 0, 0);
    ASSERT_NE(p.FilterGraphHandle, -1);
    EXPECT_EQ(p.GraphHandle, p.FilterGraphHandle);
    EXPECT_NE(p.GraphHandle, base);
    EXPECT_EQ(p.UnfilteredGraphHandle, base);
    EXPECT_EQ(p.UnfilteredPatternHandles, cells);
    ASSERT_EQ(p.PatternHandles.size(), 2u);
    EXPECT_NE(p.PatternHandles, cells);
    EXPECT_EQ(Size(p.PatternHandles[1]), std::make_pair(16, 16));
    EXPECT_EQ(PictureImages.BaseHandles[0], base);
    EXPECT_EQ(Pixels(base), original);
    // Cell 0 starts in the red band, so its first pixel is 0xFFFFFF - 0xFF2020 = 0x00DFDF.
    EXPECT_EQ(FirstPixel(p.PatternHandles[0]), 0xFFFFFFu - 0xFF2020u);
    // A second copy request keeps the copy there is.
    const int copy = p.FilterGraphHandle;
    MakePictureImageCopy(p);
    EXPECT_EQ(p.FilterGraphHandle, copy);
    // A second invert restores the colours; both records stay.
    ApplyPictureEffect(p, kEffectInvert, 0, 0, 0, 0);
    EXPECT_EQ(Pixels(p.GraphHandle), original);
    EXPECT_EQ(p.FilterRecords.size(), 2u);
    // Removing the filters gives the cached image back.
    const std::vector<std::int32_t> copyCells = p.PatternHandles;
    // Removing the filters restores both unfiltered handle sets and deletes the copy along with
    // all of its cells.
    ApplyPictureEffect(p, kEffectRemoveFilters, 0, 0, 0, 0);
    EXPECT_EQ(p.GraphHandle, base);
    EXPECT_EQ(p.PatternHandles, cells);
    EXPECT_EQ(p.FilterGraphHandle, -1);
    EXPECT_EQ(p.UnfilteredGraphHandle, -1);
    EXPECT_TRUE(p.FilterRecords.empty());
    EXPECT_FALSE(Valid(copy));
    for (int cell : copyCells) EXPECT_FALSE(Valid(cell));
    // Kind 27 without filters changes nothing.
    ApplyPictureEffect(p, kEffectRemoveFilters, 0, 0, 0, 0);
    EXPECT_EQ(p.PatternHandles, cells);
    // None of the steps above, the repeated removal included, may produce a report.
    EXPECT_TRUE(Reports().empty());
}

// A 30x30 figure is cut into 3 x 3 = 9 pieces of 10 pixels each. The copy is cut the same way, and
// the requested divisions of 200 and 120 are kept.
TEST_F(PictureFilterTest, AFigureCopyIsCutThreeByThreeAndKeepsItsSize) {
    PutBytes("Data/frame.png", Bands(30, 30));
    PictureShowArguments a;
    a.name = "frame.png";
    a.kind = kPictureKindFigure;
    a.divisionsX = 200;
    a.divisionsY = 120;
    Picture_State& p = Picture(1);
    ShowPicture(p, a);
    ASSERT_EQ(p.DivisionsX, 200);
    ApplyPictureEffect(p, kEffectHueShift, 90, 0, 0, 0);
    ASSERT_NE(p.FilterGraphHandle, -1);
    EXPECT_EQ(p.PatternHandles.size(), 9u);
    EXPECT_EQ(p.DivisionsX, 200);
    EXPECT_EQ(p.DivisionsY, 120);
    EXPECT_EQ(p.CellWidth, 10);
    ApplyPictureEffect(p, kEffectRemoveFilters, 0, 0, 0, 0);
    EXPECT_EQ(p.PatternHandles.size(), 9u);
}

TEST_F(PictureFilterTest, ShowsErasesAndReleasesDropTheCopy) {
    // Reset at the top of each pass keeps the three ways independent: 0 shows again, 1 erases, 2
    // releases. In every way the copy and its records go, and the cached base stays valid.
    for (int way = 0; way < 3; ++way) {
        Reset();
        Picture_State& p = Shown();
        const int base = p.GraphHandle;
        ApplyPictureEffect(p, kEffectInvert, 0, 0, 0, 0);
        const int copy = p.FilterGraphHandle;
        if (way == 0) Shown();
        if (way == 1) ErasePicture(p, 0, 0, kPictureKeepColour);
        if (way == 2) ReleasePictureImage(p);
        EXPECT_FALSE(Valid(copy)) << way;
        EXPECT_EQ(p.FilterGraphHandle, -1) << way;
        EXPECT_TRUE(p.FilterRecords.empty()) << way;
        EXPECT_TRUE(Valid(base)) << way;
        // Only showing again puts a handle back on the picture, taken from the cache entry for the
        // same name.
        if (way == 0) {
            EXPECT_EQ(p.GraphHandle, base);
        }
    }
}

// Each filter through the picture equals the same image filtered by the
// library call itself and drawn by the bare drawing call.
TEST_F(PictureFilterTest, FilteredPicturesDrawAsTheLibraryFiltersThem) {
    // kind, p1, p2, p3 and duration go to ApplyPictureEffect. direct applies the library filter
    // with the arguments expected for that kind. Those arguments are not the picture arguments
    // passed straight through; for example, blur 4 becomes 8 and 200.
    struct Case {
        std::int32_t kind, p1, p2, p3, duration;
        int (*direct)(int graph);
    } cases[] = {
        {kEffectInvert, 0, 0, 0, 0, [](int g) { return VuDav::ApplyGraphFilter(g, 6); }},
        {kEffectBlur, 4, 0, 0, 0, [](int g) { return VuDav::ApplyGraphFilter(g, 1, 8, 200); }},
        {kEffectLevels, 40, 200, 10, 240, [](int g) { return VuDav::ApplyGraphFilter(g, 7, 40, 200, 100, 10, 240); }},
        {kEffectHueShift, 120, 0, 0, 0, [](int g) { return VuDav::ApplyGraphFilter(g, 5, 0, 120, 0, 0); }},
        {kEffectHueSet, 200, 10, -10, 0, [](int g) { return VuDav::ApplyGraphFilter(g, 5, 1, 200, 10, -10); }},
    };
    for (const Case& c : cases) {
        Reset();
        PictureShowArguments a;
        a.name = "f.png";
        Picture_State& p = Picture(1);
        // No divisions are given, so the whole 32x16 image is drawn as one picture, matching the
        // 32x16 screen area read back.
        ShowPicture(p, a);
        p.StartOpacity = p.TargetOpacity;
        ApplyPictureEffect(p, c.kind, c.p1, c.p2, c.p3, c.duration);
        Clear();
        DrawPicture(p, true);
        const std::vector<std::uint32_t> drawn = Screen(32, 16);
        // The unfiltered file is loaded again as a separate graph, so the library filter works on
        // its own copy.
        const int direct = VuDav::LoadGraphFromFile("Data/f.png", 1);
        // Blend mode 0 at 255 and full brightness are set, so the bare draw does not depend on
        // whatever state DrawPicture left behind.
        VuDav::SetBlendMode(0, 255);
        VuDav::SetDrawBrightness(255, 255, 255);
        Clear();
        VuDav::DrawGraphAt(0, 0, direct, 1);
        // Before the library filter, the bare image must differ from the picture draw. This proves
        // each filter changes what is seen.
        EXPECT_NE(drawn, Screen(32, 16)) << c.kind;  // the filter shows
        // A return value of 0 from the library filter means it succeeded.
        ASSERT_EQ(c.direct(direct), 0) << c.kind;
        Clear();
        VuDav::DrawGraphAt(0, 0, direct, 1);
        EXPECT_EQ(drawn, Screen(32, 16)) << c.kind;
        VuDav::DeleteGraphHandle(direct);
    }
    EXPECT_TRUE(Reports().empty());
}

// A hue shift followed by an invert must survive a forced graphics restore that reloads with mode
// 0, a mode 1 reload, and a refresh by name. Each path rebuilds the copy from the cache's current
// base and replays both records.
TEST_F(PictureFilterTest, FiltersComeBackAfterRestoresAndReloads) {
    for (int way = 0; way < 3; ++way) {
        Reset();
        Picture_State& first = Shown();
        ApplyPictureEffect(first, kEffectHueShift, 100, 0, 0, 0);
        ApplyPictureEffect(first, kEffectInvert, 0, 0, 0, 0);
        const std::vector<std::uint32_t> before = Pixels(first.GraphHandle);
        if (way == 0) {
            VuDav::SetRestoreGraphCallback([] { ReloadPictureGraphics(0); });
            VuDav::RestoreGraphicsSystem();
            // The callback is cleared so later restores do not reload pictures.
            VuDav::SetRestoreGraphCallback(nullptr);
        } else if (way == 1) {
            ReloadPictureGraphics(1);
        } else {
            RefreshPictureImage("f.png");
        }
        // Picture 1 is looked up again after the reload instead of reusing the earlier reference.
        Picture_State& p = Picture(1);
        EXPECT_EQ(p.FilterRecords.size(), 2u) << way;
        ASSERT_NE(p.FilterGraphHandle, -1) << way;
        EXPECT_EQ(p.GraphHandle, p.FilterGraphHandle);
        EXPECT_EQ(p.UnfilteredGraphHandle, PictureImages.BaseHandles[0]) << way;
        // The file bytes are unchanged, so the replayed filters give the same pixels as before the
        // reload.
        EXPECT_EQ(Pixels(p.GraphHandle), before) << way;
        EXPECT_EQ(p.PatternHandles.size(), 2u);
    }
    EXPECT_TRUE(Reports().empty());
}

// On a device the copy is a drawable graph the image is drawn into.
class PictureFilterOnDevice : public map_test::NullDrawingMapTest {
protected:
    // If the base fixture failed fatally, nothing more is set up. The picture list is emptied so
    // this test starts with no pictures.
    void SetUp() override {
        NullDrawingMapTest::SetUp();
        if (HasFatalFailure()) return;
        test_support::SetUpPictureScreen();
        PictureList.Clear(true);
    }
    void TearDown() override {
        PictureList.Clear(true);
        // The released name sets are emptied too, so the next test does not see this one's
        // releases.
        ReleasedImageNames.clear();
        ReleasedImageOwners.clear();
        NullDrawingMapTest::TearDown();
    }
    // A function-local static holds the count, because the observer is a plain function pointer
    // with no context to carry it.
    static int& DrawCount() {
        static int count = 0;
        return count;
    }
    static void CountDraws(const char* name) {
        // Both prefixes are exactly 27 characters long. Any backend call whose name begins with
        // either one counts as one draw.
        if (std::strncmp(name, "Graphics_Platform_DrawGraph", 27) == 0 ||
            std::strncmp(name, "Graphics_Platform_DrawImage", 27) == 0)
            ++DrawCount();
    }
};

TEST_F(PictureFilterOnDevice, TheImageIsDrawnIntoADrawableGraph) {
    PutBytes("Data/f.png", Bands(32, 16));
    // The picture is built by hand in the list, with number 1, instead of being shown through a
    // show call.
    PictureList.Pictures.emplace_back();
    Picture_State& p = PictureList.Pictures.back();
    p.Number = 1;
    PictureList.RebuildSamples();
    ASSERT_TRUE(LoadPictureImage(p, 2, 1, "f.png"));
    p.SourceName = "f.png";
    const int base = p.GraphHandle;
    const std::vector<std::int32_t> cells = p.PatternHandles;
    const int target = VuDav::GetDrawTargetHandle();
    DrawCount() = 0;
    // The observer is installed only around the copy, so the count holds exactly the draws made
    // while making it.
    VuDav::NullGraphicsBackend_SetCallObserver(&CountDraws);
    MakePictureImageCopy(p);
    VuDav::NullGraphicsBackend_SetCallObserver(nullptr);
    ASSERT_NE(p.FilterGraphHandle, -1);
    // One draw means the whole image was drawn into the drawable graph once, and the cells were
    // not drawn one by one.
    EXPECT_EQ(DrawCount(), 1);
    EXPECT_EQ(VuDav::GetDrawTargetHandle(), target);  // given back
    int w = 0, h = 0;
    ASSERT_EQ(VuDav::QueryGraphSize(p.GraphHandle, &w, &h), 0);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(32, 16));
    EXPECT_EQ(p.UnfilteredGraphHandle, base);
    EXPECT_EQ(p.UnfilteredPatternHandles, cells);
    ASSERT_EQ(p.PatternHandles.size(), 2u);
    ASSERT_EQ(VuDav::QueryGraphSize(p.PatternHandles[1], &w, &h), 0);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(16, 16));
    EXPECT_EQ(PictureImages.BaseHandles[0], base);
    const int copy = p.FilterGraphHandle;
    DropPictureImageCopy(p);
    // A size query on the dropped copy returns -1, so the copy's graph has been deleted.
    EXPECT_EQ(VuDav::QueryGraphSize(copy, &w, &h), -1);
    EXPECT_EQ(p.GraphHandle, base);
}

}  // namespace
