// The panorama and the fog on the null device: images written by the PNG
// writer, chosen through the system database or by name, scrolled, and
// drawn; the device's recorded calls read back as screen rectangles with
// the part of the image each shows.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>

#include "graphics_test_util.h"
#include "map_test_util.h"
#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_state.h"
#include "runtime/map/panorama_fog.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"

namespace {

using namespace runtime;
using data_test::Reports;
using Record = std::array<std::int32_t, 12>;

// One draw as the screen sees it: the rectangle covered and the image
// point shown at its top-left corner (unzoomed), or the stretched target.
struct LayerDraw {
    bool stretched;
    std::int64_t x1, y1, x2, y2;  // screen rectangle
    std::int64_t srcX, srcY;      // unzoomed only
    int mode, param;
};

std::vector<LayerDraw>& LayerDraws() {
    static std::vector<LayerDraw> log;
    return log;
}

void ObserveLayerDraws(const char* name) {
    const bool at = std::strcmp(name, "Graphics_Platform_DrawGraphAt") == 0;
    const bool stretched = std::strcmp(name, "Graphics_Platform_DrawGraphStretched") == 0;
    if (!at && !stretched) return;
    const VuDav::NULL_BACKEND_CALL* call = VuDav::NullGraphicsBackend_Call(VuDav::NullGraphicsBackend_CallCount() - 1);
    LayerDraw d{};
    d.stretched = stretched;
    if (at) {
        const host::RECT& area = VuDav::GraphicsDrawState.DrawArea;
        d.x1 = area.left;
        d.y1 = area.top;
        d.x2 = area.right;
        d.y2 = area.bottom;
        d.srcX = area.left - call->Args[0];
        d.srcY = area.top - call->Args[1];
    } else {
        d.x1 = call->Args[0];
        d.y1 = call->Args[1];
        d.x2 = call->Args[2];
        d.y2 = call->Args[3];
    }
    VuDav::GetBlendMode(&d.mode, &d.param);
    LayerDraws().push_back(d);
}

Record FreshRecord() {
    Record r{};
    r[0] = r[1] = -1;
    return r;
}

class PanoramaFog : public map_test::NullDrawingMapTest {
protected:
    void SetUp() override {
        NullDrawingMapTest::SetUp();
        if (HasFatalFailure()) return;
        MapState = Game_MapState();
        GameScreenState = Game_ScreenState();
        GameSystemState.panoramaReload = GameSystemState.fogReload = 0;
        SoftModeFlag = 0;
        FrameFactor = 1;
        PutBytes("Data/big.png", map_test::Solid(640, 480, 0x336699));
        PutBytes("Data/small.png", map_test::Solid(320, 240, 0x996633));
        // Type 13: 0 the screen-sized image, 1 the small one, 2 a missing one.
        SystemDB.kind = kSystemDB;
        SystemDB.types.assign(14, Data_DBType());
        Data_DBType& type = SystemDB.types[13];
        type.itemCodes = {2000, 1000, 1001, 1002};
        for (const char* name : {"big.png", "small.png", "missing.png"}) {
            Data_DBData record;
            record.texts = {name};
            record.ints = {8, 0, 0};
            type.records.push_back(record);
        }
        LayerDraws().clear();
        VuDav::NullGraphicsBackend_SetCallObserver(&ObserveLayerDraws);
    }
    void TearDown() override {
        MapState = Game_MapState();
        GameScreenState = Game_ScreenState();
        SystemDB = Data_DataBase();
        FrameFactor = 1;
        NullDrawingMapTest::TearDown();
    }
    static void SetEntry(int n, std::int32_t speedX, std::int32_t speedY, std::int32_t parallax) {
        SystemDB.types[13].records[static_cast<std::size_t>(n)].ints = {speedX, speedY, parallax};
    }
};

// Speeds by frame factor: the panorama multiplies, the fog divides.
TEST_F(PanoramaFog, SpeedsScaleByTheFrameFactor) {
    struct Case {
        bool fog;
        std::int32_t factor, speed, drawXAfterThreeFrames;
    };
    const Case cases[] = {
        {false, 1, 8, 24},  // one pixel a frame
        {false, 2, 8, 48},  // two
        {true, 1, 8, 24},
        {true, 2, 8, 12},   // half a pixel a frame
        {false, 1, -8, 8 * 640 - 24},  // leftward wraps to the image's end
        {false, 1, -8 * 640 * 3 - 8, 8 * 640 - 24},  // more than an image a frame
        {false, 2, INT_MAX, (2LL * INT_MAX * 3) % (8 * 640)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fog " << c.fog << " factor " << c.factor << " speed " << c.speed);
        FrameFactor = c.factor;
        SetEntry(0, c.speed, 0, 0);
        Record r = FreshRecord();
        const LayerRecordSlots slots = c.fog ? kFogSlots : kPanoramaSlots;
        if (c.fog) {
            GameScreenState.fogSettings[0] = 0;
            ChangeFog(r.data());  // the first frame's scroll comes with the load
            UpdateFogScroll(r.data());
            UpdateFogScroll(r.data());
        } else {
            GameScreenState.panoramaSettings[0] = 0;
            ChangePanorama(r.data());
            UpdatePanoramaScroll(r.data());
            UpdatePanoramaScroll(r.data());
        }
        EXPECT_EQ(r[kLayerLoadedNumber], 0);
        EXPECT_EQ(r[kLayerWidth], 640);
        EXPECT_EQ(r[kLayerHeight], 480);
        EXPECT_EQ(r[slots.drawX], c.drawXAfterThreeFrames);
        EXPECT_EQ(r[slots.drawY], 0);
        EXPECT_GE(r[slots.scrollX], -8 * 640);
        EXPECT_LE(r[slots.scrollX], 8 * 640 * 3);
    }
}

// Parallax 2 follows half the map's scroll, 0 none; the draw position stays
// in the image even when the map scrolled right after the load.
TEST_F(PanoramaFog, ParallaxMovesAgainstTheMap) {
    struct Case {
        std::int32_t parallax, displayX, displayY, drawX, drawY;
    };
    const Case cases[] = {
        {0, 4 * 64, 4 * 32, 0, 0},
        {2, 4 * 64, 4 * 32, 8 * (640 - 32), 8 * (480 - 16)},
        {2, -4 * 64, 0, 8 * 32, 0},
        {1, INT_MAX, INT_MIN, static_cast<std::int32_t>(((-2LL * INT_MAX) % 5120 + 5120) % 5120),
         static_cast<std::int32_t>((2LL * 2147483648LL) % 3840)},
        {-999, 4 * 999, 0, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "parallax " << c.parallax << " at " << c.displayX << "," << c.displayY);
        SetEntry(0, 0, 0, c.parallax);
        GameScreenState.panoramaSettings[0] = 0;
        MapState.displayX = MapState.displayY = 0;
        Record r = FreshRecord();
        ChangePanorama(r.data());
        EXPECT_EQ(GameScreenState.panoramaValue, c.parallax);
        MapState.displayX = c.displayX;
        MapState.displayY = c.displayY;
        UpdatePanoramaScroll(r.data());
        EXPECT_EQ(r[kPanoramaSlots.drawX], c.drawX);
        EXPECT_EQ(r[kPanoramaSlots.drawY], c.drawY);
    }
}

TEST_F(PanoramaFog, NumberMinusOneClearsTheNameAndDrawsNothing) {
    Record r = FreshRecord();
    GameScreenState.panoramaSettings[0] = 0;
    DrawPanorama(r.data());
    EXPECT_EQ(GameScreenState.panoramaImage, "big.png");
    EXPECT_FALSE(LayerDraws().empty());
    LayerDraws().clear();
    GameScreenState.panoramaSettings[0] = -1;
    DrawPanorama(r.data());
    EXPECT_EQ(GameScreenState.panoramaImage, "");
    EXPECT_EQ(r[kLayerGraphicIndex], -1);
    EXPECT_EQ(r[kLayerLoadedNumber], -1);
    EXPECT_TRUE(LayerDraws().empty());
}

// A missing image is reported once and never drawn; an empty name by
// number loads nothing and says nothing.
TEST_F(PanoramaFog, AMissingImageIsReportedOnceAndNotDrawn) {
    Record r = FreshRecord();
    GameScreenState.fogSettings[0] = 2;
    for (int frame = 0; frame < 3; ++frame) {
        DrawFog(r.data());
        UpdateFogScroll(r.data());
    }
    // The loader's own report, then the layer's.
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_TRUE(Reports().back().flushSaves);
    EXPECT_EQ(Reports().back().text2, "missing.png");
    EXPECT_EQ(GameScreenState.fogImage, "");
    EXPECT_TRUE(LayerDraws().empty());
    SystemDB.types[13].records[2].texts = {""};
    Reports().clear();
    r = FreshRecord();
    DrawFog(r.data());
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(LayerDraws().empty());
}

// Settings texts by name: the lines present set their values, the missing
// ones keep theirs, the parallax is limited, every number saturates.
TEST_F(PanoramaFog, SettingsTextsByName) {
    struct Case {
        std::string text;
        std::int32_t speedX, speedY, parallax, number;
        std::string name;
    };
    const Case cases[] = {
        {"big.png", 5, 6, 7, -2, "big.png"},
        {"big.png\r\n3\r\n-4", 3, -4, 7, -2, "big.png"},
        {"big.png\n1\n2\n5000", 1, 2, 999, -2, "big.png"},
        {"big.png\n1\n2\n-5000", 1, 2, -999, -2, "big.png"},
        {"big.png\n99999999999999999999\n-99999999999999999999\n 12abc", INT_MAX, INT_MIN, 12, -2, "big.png"},
        {"big.png\n\n", 0, 0, 7, -2, "big.png"},
        {"", 5, 6, 7, -1, ""},
        {"\n1\n2\n3", 1, 2, 3, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Record r = FreshRecord();
        Game_ScreenState& s = GameScreenState;
        s.panoramaSettings[0] = 0;
        s.panoramaSettings[1] = 5;
        s.panoramaSettings[2] = 6;
        s.panoramaValue = 7;
        s.panoramaImage = c.text;
        GameSystemState.panoramaReload = 1;
        ApplyPanoramaByName(r.data());
        EXPECT_EQ(GameSystemState.panoramaReload, 0);
        EXPECT_EQ(s.panoramaSettings[1], c.speedX);
        EXPECT_EQ(s.panoramaSettings[2], c.speedY);
        EXPECT_EQ(s.panoramaValue, c.parallax);
        EXPECT_EQ(s.panoramaSettings[0], c.number);
        if (c.number == -2) {
            EXPECT_EQ(s.panoramaImage, c.name);
            EXPECT_EQ(r[kLayerLoadedNumber], -2);
            EXPECT_NE(r[kLayerGraphicIndex], -1);
        }
    }
    EXPECT_TRUE(Reports().empty());
}

// The small image is reported by name, with its size and the screen's, and
// still drawn; chosen by number it is not reported. A missing one by name
// keeps the number.
// A name waiting to be loaded wins over a number the record has not loaded
// (the records are reset on every map change): the name is neither
// replaced by the number's file nor its settings text taken for a file.
TEST_F(PanoramaFog, AWaitingNameWinsOverAStaleNumber) {
    PutBytes("Data/sky.png", map_test::Solid(640, 480, 0x6699CC));
    const std::int32_t previous[] = {0, 1, -2};
    for (std::int32_t number : previous) {
        SCOPED_TRACE(number);
        Reports().clear();
        Record r = FreshRecord();
        GameScreenState.panoramaSettings[0] = number;
        GameScreenState.panoramaImage = "sky.png\r\n16\r\n0\r\n3";
        GameSystemState.panoramaReload = 1;
        DrawPanorama(r.data());
        EXPECT_TRUE(Reports().empty());
        EXPECT_EQ(GameScreenState.panoramaImage, "sky.png");
        EXPECT_EQ(GameScreenState.panoramaSettings[0], -2);
        EXPECT_EQ(GameScreenState.panoramaSettings[1], 16);
        EXPECT_EQ(GameScreenState.panoramaValue, 3);
        EXPECT_EQ(r[kLayerLoadedNumber], -2);
        EXPECT_EQ(GameSystemState.panoramaReload, 0);
        ASSERT_FALSE(LayerDraws().empty());
    }
}

TEST_F(PanoramaFog, TooSmallAndMissingReportsByName) {
    Record r = FreshRecord();
    GameScreenState.fogImage = "small.png";
    GameSystemState.fogReload = 1;
    GameScreenState.fogSettings[0] = -2;
    r[kLayerLoadedNumber] = -2;
    DrawFog(r.data());
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].message.find("320"), std::string::npos);
    EXPECT_NE(Reports()[0].message.find("640x480"), std::string::npos);
    EXPECT_EQ(Reports()[0].text2, "small.png");
    EXPECT_FALSE(Reports()[0].text3.empty());
    EXPECT_FALSE(LayerDraws().empty());

    Reports().clear();
    r = FreshRecord();
    GameScreenState.fogSettings[0] = 1;
    DrawFog(r.data());
    EXPECT_TRUE(Reports().empty());

    GameScreenState.fogImage = "nothing.png";
    GameSystemState.fogReload = 1;
    DrawFog(r.data());
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports().back().text2, "nothing.png");
    EXPECT_EQ(GameScreenState.fogSettings[0], 1);
    EXPECT_EQ(r[kLayerGraphicIndex], -1);
}

// The four parts unzoomed: positions and source points at the image's
// start, middle and last pixel; the blend by the soft mode flag and by the
// fog's kind and opacity.
TEST_F(PanoramaFog, FourPartsTileTheScreen) {
    struct Case {
        std::int32_t drawX, drawY;
    };
    for (const Case& c : {Case{0, 0}, Case{8 * 320 + 7, 8 * 240}, Case{8 * 640 - 1, 8 * 480 - 1}}) {
        SCOPED_TRACE(testing::Message() << c.drawX << "," << c.drawY);
        Record r = FreshRecord();
        GameScreenState.panoramaSettings[0] = 0;
        ChangePanorama(r.data());
        r[kPanoramaSlots.drawX] = c.drawX;
        r[kPanoramaSlots.drawY] = c.drawY;
        LayerDraws().clear();
        DrawPanorama(r.data());
        const std::int64_t px = c.drawX / 8, py = c.drawY / 8;
        // Each drawn part: screen rectangle and the image point at its corner.
        std::vector<std::array<std::int64_t, 6>> want;
        if (px < 640 && py < 480) want.push_back({px, py, 640, 480, 0, 0});
        if (px > 0 && py > 0) want.push_back({0, 0, px, py, 640 - px, 480 - py});
        if (px > 0) want.push_back({0, py, px, 480, 640 - px, 0});
        if (py > 0) want.push_back({px, 0, 640, py, 0, 480 - py});
        std::vector<std::array<std::int64_t, 6>> got;
        for (const LayerDraw& d : LayerDraws()) {
            EXPECT_FALSE(d.stretched);
            EXPECT_EQ(d.mode, 0);
            got.push_back({d.x1, d.y1, d.x2, d.y2, d.srcX, d.srcY});
        }
        EXPECT_EQ(got, want);
    }
    struct Blend {
        bool fog;
        std::int32_t soft, kind, opacity;
        int mode, param;
    };
    const Blend blends[] = {
        {false, 1, 0, 0, 1, 254}, {true, 0, -3, 128, 1, 128}, {true, 0, 1, 300, 2, 255},
        {true, 1, 2, 255, 3, 254}, {true, 0, 9, -5, 4, 0},
    };
    for (const Blend& b : blends) {
        SCOPED_TRACE(testing::Message() << "fog " << b.fog << " kind " << b.kind);
        SoftModeFlag = b.soft;
        GameScreenState.fogSettings[0] = 0;
        GameScreenState.fogSettings[3] = b.kind;
        GameScreenState.fogSettings[4] = b.opacity;
        GameScreenState.panoramaSettings[0] = 0;
        Record r = FreshRecord();
        LayerDraws().clear();
        if (b.fog) DrawFog(r.data());
        else DrawPanorama(r.data());
        ASSERT_FALSE(LayerDraws().empty());
        EXPECT_EQ(LayerDraws()[0].mode, b.mode);
        EXPECT_EQ(LayerDraws()[0].param, b.param);
    }
}

// Zoomed, or at scale 2 even at zoom 100: four derived parts stretched to
// their mapped rectangles, deleted afterwards.
TEST_F(PanoramaFog, ZoomedPartsAreStretchedAndDeleted) {
    struct Case {
        std::int32_t scale, zoom, zoomX, zoomY, drawX, drawY;
        std::vector<std::array<std::int64_t, 4>> want;
    };
    const Case cases[] = {
        // Scale 2: everything doubled; drawX 5 becomes 8 (px 1).
        {2, 100, 0, 0, 5, 8 * 10,
         {{2, 20, 1280, 960}, {0, 0, 2, 20}, {0, 20, 2, 960}, {2, 0, 1280, 20}}},
        // Zoom 200 about (0, 0) on scale 1: the same mapping.
        {1, 200, 0, 0, 8, 8 * 10,
         {{2, 20, 1280, 960}, {0, 0, 2, 20}, {0, 20, 2, 960}, {2, 0, 1280, 20}}},
        // Zoom 50 about (320, 240).
        {1, 50, 320, 240, 0, 0, {{160, 120, 480, 360}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " zoom " << c.zoom);
        ScreenScale = c.scale;
        MapState.zoom = c.zoom;
        MapState.zoomX = c.zoomX;
        MapState.zoomY = c.zoomY;
        Record r = FreshRecord();
        GameScreenState.panoramaSettings[0] = 0;
        ChangePanorama(r.data());
        r[kPanoramaSlots.drawX] = c.drawX;
        r[kPanoramaSlots.drawY] = c.drawY;
        const int graphs = VuDav::GetGraphHandleCount();
        LayerDraws().clear();
        DrawPanorama(r.data());
        EXPECT_EQ(VuDav::GetGraphHandleCount(), graphs);
        std::vector<std::array<std::int64_t, 4>> got;
        for (const LayerDraw& d : LayerDraws()) {
            EXPECT_TRUE(d.stretched);
            got.push_back({d.x1, d.y1, d.x2, d.y2});
        }
        EXPECT_EQ(got, c.want);
    }
    // A huge zoom keeps every mapped corner in the int range.
    ScreenScale = 1;
    MapState.zoom = INT_MAX;
    MapState.zoomX = INT_MIN;
    Record r = FreshRecord();
    GameScreenState.panoramaSettings[0] = 0;
    const int graphs = VuDav::GetGraphHandleCount();
    DrawPanorama(r.data());
    EXPECT_EQ(VuDav::GetGraphHandleCount(), graphs);
}

}  // namespace
