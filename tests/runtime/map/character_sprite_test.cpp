// Character sprites on the null device: chip sets written by the PNG
// writer, drawn through the sprite, and the device's recorded calls read
// back as rectangles with the blend and brightness they were drawn with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "map_test_util.h"
#include "graphics_test_util.h"
#include "runtime/core/globals.h"
#include "runtime/map/character_sprite.h"
#include "runtime/map/game_character.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/state/screen_state.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"

namespace {

using namespace runtime;
using data_test::Reports;

constexpr int kCellW = 16, kCellH = 24;

// One device call as it was recorded. graph is the entry the call drew, mode and param are the
// blend in force at that moment, and bright is the 24-bit draw brightness.
struct Drawn {
    std::string entry;  // "at" or "stretched"
    const void* graph;
    std::int64_t x1, y1, x2, y2;  // at: x2, y2 unused
    int mode, param;
    std::uint32_t bright;
};

std::vector<Drawn>& DrawLog() {
    // The observer is a plain function pointer and cannot capture, so it and the tests share this
    // static log.
    static std::vector<Drawn> log;
    return log;
}

void ObserveDraws(const char* name) {
    const bool at = std::strcmp(name, "Graphics_Platform_DrawGraphAt") == 0;
    const bool stretched = std::strcmp(name, "Graphics_Platform_DrawGraphStretched") == 0;
    if (!at && !stretched) return;
    // The observer reads the last recorded call and takes it to be the one just named; its Args
    // give the position and the graph entry.
    const VuDav::NULL_BACKEND_CALL* call = VuDav::NullGraphicsBackend_Call(VuDav::NullGraphicsBackend_CallCount() - 1);
    Drawn d;
    d.entry = at ? "at" : "stretched";
    if (at) {
        // For the "at" call, Args 0 and 1 are the top-left corner and Args 4 is the graph.
        d.graph = reinterpret_cast<const void*>(call->Args[4]);
        d.x1 = call->Args[0];
        d.y1 = call->Args[1];
        d.x2 = d.y2 = 0;
    } else {
        // For the stretched call, Args 0 to 3 are the rectangle corners and Args 8 is the graph.
        d.graph = reinterpret_cast<const void*>(call->Args[8]);
        d.x1 = call->Args[0];
        d.y1 = call->Args[1];
        d.x2 = call->Args[2];
        d.y2 = call->Args[3];
    }
    // Blend and brightness are not call arguments, so they are read from the global draw state
    // while the call is being recorded.
    VuDav::GetBlendMode(&d.mode, &d.param);
    // Only the RGB bits are kept, so expectations compare against 0xFFFFFF whatever the top byte
    // holds.
    d.bright = VuDav::GraphicsDrawState.DrawBright & 0xFFFFFFu;
    DrawLog().push_back(d);
}

class CharacterSprite : public map_test::NullDrawingMapTest {
protected:
    void SetUp() override {
        NullDrawingMapTest::SetUp();
        if (HasFatalFailure()) return;
        // GameBasic holds 32 zero bytes except byte 7, which the cell test sets to the pattern
        // count for each case; 3 here is the pattern count every other test draws with.
        GameBasic.bytes.assign(32, 0);
        GameBasic.bytes[7] = 3;
        MapState = Game_MapState();
        MapState.mapId = 1;
        MapState.map.info.width = 20;
        MapState.map.info.height = 15;
        // The layers are indexed [layer][x][y], 20 columns of 15 rows, matching the map size set
        // just above; the bush test writes tile (2, 3) as layers[n][2][3].
        MapState.map.layers.assign(3, std::vector<std::vector<std::int32_t>>(20, std::vector<std::int32_t>(15, 100000)));
        MapState.tileFlags.assign(64, 0);
        SoftModeFlag = 0;
        CharacterGraphicsChanged = 0;
        GameScreenState.characterSetting = 0;
        DrawLog().clear();
        // The observer goes in after the log is cleared, so each test starts with an empty DrawLog
        // and records only its own draws.
        VuDav::NullGraphicsBackend_SetCallObserver(&ObserveDraws);
    }
    void TearDown() override {
        // MapState is a global, so it is reset here or its chip names, zoom and flags would carry
        // into the next test.
        MapState = Game_MapState();
        NullDrawingMapTest::TearDown();
    }
    // A chip set of `columns` x 4 cells of kCellW x kCellH (cellW x cellH).
    void PutChipSet(const std::string& name, int columns, int cellW = kCellW, int cellH = kCellH, int rows = 4) {
        // The image is a solid colour of columns*cellW by rows*cellH pixels, so the sprite's cell
        // size comes only from the layout; for example, three columns at the defaults give 48 x
        // 96.
        PutBytes("Data/" + name, map_test::Solid(columns * cellW, rows * cellH, 0x336699));
    }
    // A character standing on tile (2, 3): feet at screen (80, 128).
    static Game_Character Standing(const std::string& name, std::int16_t kind = 0) {
        Game_Character c;
        c.graphicName = name;
        c.graphicKind = kind;
        SetCharacterPosition(c, 2, 3, 0);
        return c;
    }
    static const void* Entry(const Character_Sprite& s, std::int32_t element) {
        // This returns the device entry of one element of the sprite's handle list, which is the
        // same pointer ObserveDraws records as graph, so a test can tell which cell reached the
        // device.
        return VuDav::GetGraphEntry(GraphicHandleLists[static_cast<std::size_t>(s.listIndex)][static_cast<std::size_t>(element)]);
    }
    static void SetShadowName(const std::string& name) {
        // This builds a system database of 10 types whose type 9 has a single record with item
        // code 2000 and the given name as its only text; the sprite takes its shadow image from
        // there, as the missing-shadow case shows by leaving shadowListIndex at -1.
        SystemDB.kind = kSystemDB;
        SystemDB.types.assign(10, Data_DBType());
        Data_DBType& type = SystemDB.types[9];
        type.itemCodes = {2000};
        Data_DBData record;
        record.texts = {name};
        type.records.push_back(record);
    }
};

TEST_F(CharacterSprite, TheCellFollowsKindLayoutDirectionAndPattern) {
    // Each case gives kind, the eight-direction flag, pattern count, direction, pattern and
    // moving, then the cell and shadow cell the sprite must pick.
    struct Case {
        std::int16_t kind;
        std::uint8_t eight;
        int patterns, direction, pattern;
        bool animating;
        std::int32_t cell, shadowCell;
    } cases[] = {
        {0, 0, 3, 4, 2, false, 6, 6},     {0, 1, 3, 9, 0, false, 22, 22}, {0, 1, 3, 2, 1, false, 2, 2},
        {0, 1, 3, 1, 1, true, 5, 5},      {1, 0, 3, 6, 1, false, 9, 8},   {1, 0, 3, 6, 1, true, 11, 8},
        {1, 1, 3, 3, 0, false, 13, 10},   {1, 1, 3, 3, 0, true, 14, 10},  {2, 0, 3, 8, 1, false, 20, 11},
        {2, 0, 3, 8, 1, true, 23, 11},    {2, 1, 3, 8, 2, true, 42, 21},  {2, 1, 3, 7, 2, true, 36, 18},
        {2, 1, 3, 7, 0, false, 31, 16},   {0, 0, 5, 6, 4, false, 15, 15}, {2, 1, 5, 9, 4, true, 80, 40},
        {1, 0, 5, 2, 0, false, 1, 1},     {-1, 0, 3, 8, 2, true, 1, 1},   {-1, 1, 5, 3, 1, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " eight " << int(c.eight) << " P " << c.patterns
                                        << " d " << c.direction << " p " << c.pattern);
        GameBasic.bytes[7] = static_cast<std::int8_t>(c.patterns);
        const int p = c.patterns;
        // Division binds tighter than the conditional, so only the kind 0, 1 and 2 widths are
        // halved when eight is 0, while kind -1 is always a single cell. For example, kind 1 with
        // 3 patterns and eight 0 gives (2*3+2)/2 = 4, and kind 2 with 5 patterns and eight 1 gives
        // 20.
        const int columns = c.kind == -1 ? 1 : (c.kind == 1 ? 2 * p + 2 : c.kind == 2 ? 4 * p : 2 * p) / (c.eight ? 1 : 2);
        // Each combination gets its own file, so no case reuses another's loaded list; kind+1
        // keeps "-1" out of the name, and kind 0, eight 1, three patterns gives "k1e1p3.png".
        const std::string name = "k" + std::to_string(c.kind + 1) + "e" + std::to_string(c.eight) + "p" + std::to_string(p) + ".png";
        PutChipSet(name, columns, kCellW, kCellH, c.kind == -1 ? 1 : 4);
        Game_Character ch = Standing(name, c.kind);
        ch.eightDirGraphic = c.eight;
        ch.direction = static_cast<std::int16_t>(c.direction);
        ch.pattern = static_cast<std::int16_t>(c.pattern);
        ch.moving = c.animating;
        Character_Sprite sprite(&ch);
        EXPECT_EQ(sprite.columns, columns);
        DrawLog().clear();
        DrawCharacterSprite(sprite);
        EXPECT_EQ(sprite.cell, c.cell);
        // Kind -1 has a one-cell image, and its shadow cell is not checked.
        if (c.kind >= 0) {
            EXPECT_EQ(sprite.shadowCell, c.shadowCell);
        }
        ASSERT_EQ(DrawLog().size(), 1u);
        const Drawn& d = DrawLog()[0];
        EXPECT_EQ(d.entry, "at");
        EXPECT_EQ(d.graph, Entry(sprite, c.cell));
        const int w = kCellW, h = kCellH;
        // The cell is placed with its bottom centre on the feet: 80 - 16/2 = 72 and 128 - 24 =
        // 104.
        EXPECT_EQ(d.x1, 80 - w / 2);
        EXPECT_EQ(d.y1, 128 - h);
        EXPECT_EQ(ch.cellWidth, w);
        EXPECT_EQ(ch.cellHeight, h);
    }
}

TEST_F(CharacterSprite, AnimationCountsTwoFramesAfterTheStopAndInPlace) {
    PutChipSet("walkT.png", 4);
    struct Case {
        std::uint8_t moving, last, twoAgo;
        std::int32_t inPlace;
        std::int32_t cell;
    } cases[] = {{0, 0, 0, 0, 1}, {1, 0, 0, 0, 3}, {0, 1, 0, 0, 3}, {0, 0, 1, 0, 3}, {0, 0, 0, 1, 3}, {0, 0, 0, 2, 1}};
    for (const Case& c : cases) {
        Game_Character ch = Standing("walkT.png", 1);
        ch.moving = c.moving;
        ch.movingLastFrame = c.last;
        ch.movingTwoFramesAgo = c.twoAgo;
        ch.animateInPlace = c.inPlace;
        Character_Sprite sprite(&ch);
        DrawCharacterSprite(sprite);
        EXPECT_EQ(sprite.cell, c.cell) << int(c.moving) << int(c.last) << int(c.twoAgo) << c.inPlace;
    }
}

TEST_F(CharacterSprite, FixedPatternsAndTileGraphicsChooseTheirElement) {
    PutChipSet("fixed.png", 3);
    PutBytes("Data/chips.png", map_test::Solid(8 * 32, 2 * 32, 0x808080));
    MapState.chipImageName = "chips.png";
    struct Case {
        std::int32_t fixedPattern, tile, cell;
    } cases[] = {{5, -1, 5}, {12, -1, 12}, {13, -1, 2}, {0, -1, 2}, {-3, -1, 2}, {5, 3, 4}, {0, 9, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fixed " << c.fixedPattern << " tile " << c.tile);
        Game_Character ch = Standing("fixed.png");
        ch.fixedPattern = c.fixedPattern;
        ch.tileGraphic = c.tile;
        Character_Sprite sprite(&ch);
        DrawLog().clear();
        DrawCharacterSprite(sprite);
        EXPECT_EQ(sprite.cell, c.cell);
        ASSERT_EQ(DrawLog().size(), 1u);
        EXPECT_EQ(DrawLog()[0].graph, Entry(sprite, c.cell));
        if (c.tile >= 0) {
            // chips.png is 8*32 wide, so the tile list has 8 columns, and a 32 x 32 tile sits at
            // 80-16, 128-32.
            EXPECT_EQ(sprite.columns, 8);
            EXPECT_EQ(DrawLog()[0].x1, 80 - 16);
            EXPECT_EQ(DrawLog()[0].y1, 128 - 32);
        }
    }
}

// Opacity, blend, bush, zoom, culling and the shadow: each case sets up
// one character and reads back what reached the device.
TEST_F(CharacterSprite, EdgeCasesReachTheDeviceAsTheyShould) {
    PutChipSet("hero.png", 3);
    PutChipSet("shadow.png", 3, 32, 16);
    SetShadowName("shadow.png");
    // The flag word for chip 5 is read at index 32+5.
    MapState.tileFlags[32 + 5] = 0x40;  // chip 5: a bush
    struct Case {
        const char* name;
        std::function<void(Game_Character&)> setUp;
        std::vector<Drawn> expected;  // graph null: the base cell
    };
    // base is set after each draw because the list index is only known once the sprite has loaded
    // its image.
    const void* base = nullptr;  // filled per case
    auto at = [](std::int64_t x, std::int64_t y, int mode, int param) {
        // bright is filled in but the loop does not compare it.
        return Drawn{"at", nullptr, x, y, 0, 0, mode, param, 0xFFFFFF};
    };
    auto stretched = [](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int mode, int param) {
        return Drawn{"stretched", nullptr, x1, y1, x2, y2, mode, param, 0xFFFFFF};
    };
    // Blend modes 1, 2 and 3 reach the device as 2, 3 and 11. Culling is exact at the edges: a
    // shake of -128 puts x at 72-128 = -56 and is kept, while -129 is dropped. With zoom 200 about
    // (-20, 128), the feet at x 80 are 100 pixels right of the centre and move to 180, so x1 =
    // 180-16 = 164. A lifted shadow at height 40 shrinks from 32x16 to 12x6, centred on (80, 120).
    const Case cases[] = {
        {"opaque", [](Game_Character&) {}, {at(72, 104, 0, 255)}},
        {"half opacity", [](Game_Character& c) { c.opacity = 128; }, {at(72, 104, 1, 128)}},
        {"soft mode caps at 254", [](Game_Character&) { SoftModeFlag = 1; }, {at(72, 104, 1, 254)}},
        {"opacity 0 draws nothing, no shadow", [](Game_Character& c) {
             c.opacity = 0;
             GameBasic.bytes[5] = 1;
         }, {}},
        {"offset to 0 draws nothing", [](Game_Character& c) {
             // With both start and target at -255, the whole opacity is taken off and the sprite
             // is skipped.
             c.opacityOffsetTarget = -255;
             c.opacityOffsetStart = -255;
         }, {}},
        {"additive", [](Game_Character& c) { c.blendMode = 1; }, {at(72, 104, 2, 255)}},
        {"subtractive", [](Game_Character& c) { c.blendMode = 2; }, {at(72, 104, 3, 255)}},
        {"multiplied", [](Game_Character& c) { c.blendMode = 3; }, {at(72, 104, 11, 255)}},
        {"culled left", [](Game_Character&) { MapState.screenShakeX = -129; }, {}},
        {"kept left", [](Game_Character&) { MapState.screenShakeX = -128; }, {at(-56, 104, 0, 255)}},
        {"culled right", [](Game_Character&) { MapState.screenShakeX = 609; }, {}},
        {"kept right", [](Game_Character&) { MapState.screenShakeX = 608; }, {at(680, 104, 0, 255)}},
        {"culled above", [](Game_Character&) { MapState.screenShakeY = -257; }, {}},
        {"kept above", [](Game_Character&) { MapState.screenShakeY = -256; }, {at(72, -152, 0, 255)}},
        {"culled below", [](Game_Character&) { MapState.screenShakeY = 409; }, {}},
        {"kept below", [](Game_Character&) { MapState.screenShakeY = 408; }, {at(72, 512, 0, 255)}},
        {"character offset", [](Game_Character&) { GameScreenState.characterSetting = 7; }, {at(72, 111, 0, 255)}},
        {"zoom centre keeps its place", [](Game_Character&) {
             MapState.zoom = 200;
             MapState.zoomX = 80;
             MapState.zoomY = 128;
         }, {stretched(64, 80, 96, 128, 0, 255)}},
        {"100 pixels right of the centre moves to 200", [](Game_Character&) {
             MapState.zoom = 200;
             MapState.zoomX = -20;
             MapState.zoomY = 128;
         }, {stretched(164, 80, 196, 128, 0, 255)}},
        {"scale 2 stretches", [](Game_Character&) { ScreenScale = 2; }, {stretched(144, 208, 176, 256, 0, 255)}},
        {"standing shadow", [](Game_Character&) { GameBasic.bytes[5] = 1; },
         {stretched(64, 112, 96, 128, 0, 255), at(72, 104, 0, 255)}},
        {"lifted shadow shrinks", [](Game_Character& c) {
             GameBasic.bytes[5] = 1;
             c.height = 40;
         }, {stretched(74, 117, 86, 123, 0, 255), at(72, 64, 0, 255)}},
        {"no shadow number 255", [](Game_Character& c) {
             // A shadow number of 255 turns the shadow off even with byte 5 set.
             GameBasic.bytes[5] = 1;
             c.shadowNumber = {255};
         }, {at(72, 104, 0, 255)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambdas change globals, so each case first restores them and drops every loaded
        // graphic to load fresh.
        GameBasic.bytes[5] = 0;
        SoftModeFlag = 0;
        ScreenScale = 1;
        GameScreenState.characterSetting = 0;
        MapState.screenShakeX = MapState.screenShakeY = 0;
        MapState.zoom = 100;
        MapState.zoomX = MapState.zoomY = 0;
        ReleaseAllGraphics();
        Game_Character ch = Standing("hero.png");
        c.setUp(ch);
        Character_Sprite sprite(&ch);
        DrawLog().clear();
        DrawCharacterSprite(sprite);
        // When no list is loaded, base stays null.
        base = sprite.listIndex >= 0 ? Entry(sprite, sprite.cell) : nullptr;
        ASSERT_EQ(DrawLog().size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const Drawn& got = DrawLog()[i];
            const Drawn& want = c.expected[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(got.entry, want.entry);
            EXPECT_EQ(got.x1, want.x1);
            EXPECT_EQ(got.y1, want.y1);
            if (want.entry == "stretched") {
                EXPECT_EQ(got.x2, want.x2);
                EXPECT_EQ(got.y2, want.y2);
            }
            EXPECT_EQ(got.mode, want.mode);
            EXPECT_EQ(got.param, want.param);
            // The character's own cell is always the last draw; any shadow before it is checked
            // only by rectangle and blend.
            if (i + 1 == c.expected.size()) {
                EXPECT_EQ(got.graph, base);
            }
        }
    }
    // These two globals are not reset by the fixture, so the test restores them itself.
    ScreenScale = 1;
    SoftModeFlag = 0;
}

TEST_F(CharacterSprite, ABushDrawsTheLowerHalfTileAtAThirdUnlessLifted) {
    PutChipSet("hero.png", 3);
    // Chip 5 is marked as a bush and is then placed on layer 1 at the character's tile (2, 3).
    MapState.tileFlags[32 + 5] = 0x40;
    for (int layer = 0; layer < 3; ++layer) MapState.map.layers[static_cast<std::size_t>(layer)][2][3] = 100000;
    MapState.map.layers[1][2][3] = 5;
    struct Case {
        const char* name;
        std::int32_t jump, height;
        bool bush;
    } cases[] = {{"in the bush", 0, 0, true}, {"jumping", 3, 0, false}, {"lifted", 0, 1, false}, {"sunk", 0, -4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game_Character ch = Standing("hero.png");
        ch.jumpTime = c.jump;
        ch.jumpHalf = c.jump;
        ch.height = c.height;
        Character_Sprite sprite(&ch);
        DrawLog().clear();
        VuDav::NullGraphicsBackend_ClearCalls();
        DrawCharacterSprite(sprite);
        if (!c.bush) {
            ASSERT_EQ(DrawLog().size(), 1u);
            EXPECT_EQ(DrawLog()[0].mode, 0);
            EXPECT_EQ(DrawLog()[0].param, 255);
            continue;
        }
        // The lower strip (16 rows) at a third, then the upper rest whole:
        // both cut from the whole image, which the device gets placed so
        // that cell 2 (column 1, row 0) lands on the foot point.
        ASSERT_EQ(DrawLog().size(), 2u);
        // For the sunk case, y = 132 and each draw's y1 is 132 - 24 = 108.
        const std::int64_t y = 128 - c.height;
        for (const Drawn& d : DrawLog()) {
            EXPECT_EQ(d.graph, Entry(sprite, 0));
            EXPECT_EQ(d.x1, 72 - kCellW);
            EXPECT_EQ(d.y1, y - kCellH);
        }
        EXPECT_EQ(DrawLog()[0].mode, 1);
        // A third of full opacity: 255 / 3 = 85.
        EXPECT_EQ(DrawLog()[0].param, 85);
        EXPECT_EQ(DrawLog()[1].mode, 1);
        EXPECT_EQ(DrawLog()[1].param, 255);
    }
    // An empty flag table reads no flag word: nothing is a bush.
    MapState.tileFlags.clear();
    Game_Character ch = Standing("hero.png");
    Character_Sprite sprite(&ch);
    DrawLog().clear();
    DrawCharacterSprite(sprite);
    ASSERT_EQ(DrawLog().size(), 1u);
    EXPECT_EQ(DrawLog()[0].mode, 0);
}

TEST_F(CharacterSprite, OverlaysOfAnotherSizeAreReportedOnceAndNeverDrawn) {
    PutChipSet("hero.png", 3);
    PutChipSet("hat.png", 3);
    PutChipSet("wide.png", 6);
    Game_Character ch = Standing("hero.png");
    ch.overlayNames = {"hat.png", "wide.png"};
    ch.graphicChanged = 1;
    Character_Sprite sprite(&ch);
    // Two frames are drawn, so a second report would show up if the first did not clear the
    // wrong-sized overlay.
    for (int frame = 0; frame < 2; ++frame) {
        DrawLog().clear();
        DrawCharacterSprite(sprite);
        // The base comes first and then the hat's cell 2; wide.png is never drawn.
        ASSERT_EQ(DrawLog().size(), 2u);
        EXPECT_EQ(DrawLog()[1].graph, VuDav::GetGraphEntry(GraphicHandleLists[static_cast<std::size_t>(sprite.overlayLists[0])][2]));
    }
    ASSERT_EQ(Reports().size(), 1u);
    // wide.png is 6*16 = 96 pixels wide against hero.png's 48, and the report carries that width
    // and the file name.
    EXPECT_NE(Reports()[0].message.find("96"), std::string::npos);
    EXPECT_EQ(Reports()[0].text2, "wide.png");
    EXPECT_EQ(ch.overlayNames[1], "");
    EXPECT_EQ(sprite.overlayLists[1], -1);
    EXPECT_EQ(ch.graphicChanged, 0);
}

TEST_F(CharacterSprite, BadGraphicsDrawNothingOrNoShadow) {
    PutChipSet("hero.png", 3);
    PutChipSet("shadow.png", 3, 32, 16);
    // Byte 5 turns shadows on for every block below.
    GameBasic.bytes[5] = 1;
    {
        SCOPED_TRACE("missing base");
        Game_Character ch = Standing("missing.png");
        Character_Sprite sprite(&ch);
        EXPECT_EQ(sprite.loadFailed, 1);
        DrawLog().clear();
        DrawCharacterSprite(sprite);
        EXPECT_TRUE(DrawLog().empty());
        EXPECT_FALSE(Reports().empty());
    }
    {
        SCOPED_TRACE("missing shadow");
        SetShadowName("noshadow.png");
        Game_Character ch = Standing("hero.png");
        Character_Sprite sprite(&ch);
        EXPECT_EQ(sprite.shadowListIndex, -1);
        DrawLog().clear();
        DrawCharacterSprite(sprite);
        EXPECT_EQ(DrawLog().size(), 1u);
    }
    {
        SCOPED_TRACE("shadow list too short to clamp into");
        SetShadowName("shadow.png");
        Game_Character ch = Standing("hero.png");
        Character_Sprite sprite(&ch);
        ASSERT_NE(sprite.shadowListIndex, -1);
        // Cutting the shadow list to one element leaves no shadow cell to draw, so only the
        // character's "at" draw remains.
        GraphicHandleLists[static_cast<std::size_t>(sprite.shadowListIndex)].resize(1);
        DrawLog().clear();
        DrawCharacterSprite(sprite);
        ASSERT_EQ(DrawLog().size(), 1u);
        EXPECT_EQ(DrawLog()[0].entry, "at");
    }
    {
        SCOPED_TRACE("overlays without a base draw the shadow only");
        ReleaseAllGraphics();
        Game_Character ch = Standing("hero.png");
        Character_Sprite sprite(&ch);
        // The name is cleared after construction, and graphicChanged makes the sprite reload with
        // only the overlay and no base; only the stretched shadow is drawn.
        ch.graphicName.clear();
        ch.overlayNames = {"hero.png"};
        ch.graphicChanged = 1;
        DrawLog().clear();
        DrawCharacterSprite(sprite);
        ASSERT_EQ(DrawLog().size(), 1u);
        EXPECT_EQ(DrawLog()[0].entry, "stretched");
    }
    {
        SCOPED_TRACE("a cell outside the list");
        Game_Character ch = Standing("hero.png");
        ch.direction = 8;
        // Pattern 30000 selects a cell far past the 12 the list holds, so the sprite draws
        // nothing, not even a shadow.
        ch.pattern = 30000;
        Character_Sprite sprite(&ch);
        DrawLog().clear();
        DrawCharacterSprite(sprite);
        EXPECT_TRUE(DrawLog().empty());
    }
}

TEST_F(CharacterSprite, TintProductsStayWideAndBrightnessComesBack) {
    PutChipSet("hero.png", 3);
    Game_Character ch = Standing("hero.png");
    // The channels are 200, 0 and 100. The frame and offset counts near the int limit make any
    // product with a colour exceed 32 bits, and the expected brightness holds only if those
    // products are kept wide.
    ch.flashColour = 200 << 16 | 0 << 8 | 100;  // red up, green down, blue neutral
    ch.flashFrames = 1;
    ch.flashLeft = 2000000000;
    ch.opacityOffsetStart = 2000000000;
    ch.opacityOffsetLeft = 2000000000;
    ch.opacityOffsetFrames = 1;
    ch.opacityOffsetTarget = 0;
    Character_Sprite sprite(&ch);
    DrawLog().clear();
    DrawCharacterSprite(sprite);
    ASSERT_EQ(DrawLog().size(), 2u);
    // Darkening pass: red stays, green goes to 0, blue is untouched.
    EXPECT_EQ(DrawLog()[0].bright, 0xFF00FFu);
    // Additive pass with the positive part.
    EXPECT_EQ(DrawLog()[1].mode, 2);
    EXPECT_EQ(DrawLog()[1].bright, 0xFF0000u);
    // After its two passes, the sprite puts the draw brightness back to white, so later draws are
    // not tinted.
    EXPECT_EQ(VuDav::GraphicsDrawState.DrawBright & 0xFFFFFFu, 0xFFFFFFu);
}

}  // namespace

namespace {

// The demo game's drawn events load the chip sets the demo draws, each
// drawn without a report, and the crown laid over the shopkeeper has the
// person's size, so it is drawn over it rather than reported and removed.
TEST_F(CharacterSprite, DemoGameChipSetsLoadAndTheCrownLiesOverThePerson) {
    // The demo game's writer fills root_ with its data, and a nonzero exit stops the test.
    ASSERT_EQ(std::system((std::string(DEMO_GAME) + " '" + root_ + "' >/dev/null").c_str()), 0);
    const struct {
        const char* name;
        const char* overlay;  // null: none
        std::size_t draws;
        std::int32_t cellWidth, cellHeight;  // one figure a cell in the game's layout
    } cases[] = {
        {"CharaChip/demo_person.png", nullptr, 1, 32, 48},
        {"CharaChip/demo_person.png", "CharaChip/demo_person_hat.png", 2, 32, 48},
        {"CharaChip/demo_sign$.png", nullptr, 1, 40, 56},
        {"CharaChip/demo_four_p3_kind2TX.png", nullptr, 1, 32, 48},
        {"CharaChip/demo_four_p3_kind1T.png", nullptr, 1, 32, 48},
        {"CharaChip/demo_four_p3_kind0.png", nullptr, 1, 32, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << (c.overlay ? c.overlay : ""));
        // The name is set through SetCharacterGraphic rather than Standing, so the graphic is set
        // the same way the game sets it.
        Game_Character ch = Standing("");
        SetCharacterGraphic(ch, c.name);
        if (c.overlay) SetOverlayGraphic(ch, c.overlay, 1);
        ch.graphicChanged = 1;
        Character_Sprite sprite(&ch);
        DrawLog().clear();
        DrawCharacterSprite(sprite);
        EXPECT_GE(sprite.listIndex, 0);
        EXPECT_EQ(sprite.chipWidth, c.cellWidth);
        EXPECT_EQ(sprite.chipHeight, c.cellHeight);
        EXPECT_EQ(DrawLog().size(), c.draws);
        // Reports() is expected to stay empty after every case, so no demo chip set may trigger a
        // size or load report.
        EXPECT_TRUE(Reports().empty());
        if (c.overlay) {
            EXPECT_NE(sprite.overlayLists[0], -1);
        }
    }
}

}  // namespace
