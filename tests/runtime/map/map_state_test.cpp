/*
 * Tests how a map is set up from the map settings rows and map files, and how the map part of a
 * save is written and read back across format versions. Setup tests write map files with PutMap,
 * pick rows with SetMapSettings, call SetupMapEvents or LoadMapData on the fixture's MapState,
 * then check MapState and the global GameSystemState, GameScreenState, CommonEventList and
 * StandInSoundState. Save tests build a fixed state with SavedMapState, lay out bytes with
 * WriteMapPart through MapPart, point the global gSaveDataCursor at them with Attach, and read
 * them with RestoreMapEventsFromSave. Tests share these globals, so each test resets what it reads
 * before checking it.
 */
#include "runtime/map/map_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "map_test_util.h"
#include "runtime/core/sound_requests.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/save_cursor.h"
#include "runtime/map/character_save.h"
#include "runtime/map/map_save.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/allocation_probe.h"

namespace {

using namespace runtime;
using data_test::Reports;
using map_test::Row;
using map_test::SetMapSettings;
using map_test::SmallMap;

class MapStateTest : public map_test::MapTest {
protected:
    // Each test starts from a default Game_MapState and a scene state of 1, so a -1 seen
    // afterwards can only come from the call under test.
    void SetUp() override {
        MapTest::SetUp();
        MapState = Game_MapState();
        GameSystemState.SceneState = 1;
    }
    // A map file with events `ids` at (id, id + 1), named "e<id>".
    writers::MapFile MapWithEvents(std::int32_t w, std::int32_t h, std::vector<std::int32_t> ids,
                                   std::int32_t tileSet = 0) {
        writers::MapFile map = SmallMap(w, h, 1);
        map.tileSet = tileSet;
        for (std::int32_t id : ids) {
            writers::MapEvent event;
            event.id = id;
            event.name = "e" + std::to_string(id);
            // Worked example: id 5 on a 6 × 5 map lands on tile (5 % 6, 6 % 5) = (5, 1); wrapping
            // by w and h keeps every id inside the map.
            event.x = id % w;  // tiles, inside the map
            event.y = (id + 1) % h;
            event.pages.emplace_back();
            map.events.push_back(event);
        }
        return map;
    }
};

TEST_F(MapStateTest, SetUpTakesLoopModesTilesetAndEvents) {
    struct Case {
        std::int32_t loop;
        std::uint8_t loopX, loopY;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 0, 0}, {-1, 0, 0}};
    // Ids are given out of order (2, 0, 5) so the test can check that setup sorts the events.
    // Tileset 1 selects `second` below.
    PutMap("Map/one.mps", MapWithEvents(6, 5, {2, 0, 5}, 1));
    Data_TileSet second;
    second.imageNames[0] = "chips.png";
    // Image 0 becomes the chip image and image k becomes auto-tile name k - 1, so image 31 shows
    // up at auto-tile index 30 and index 31 stays empty.
    second.imageNames[31] = "last.png";
    second.attributes[3] = 0xF;
    second.tags[3] = 77;
    MapState.tileSets = {Data_TileSet(), second};
    for (const Case& c : cases) {
        SetMapSettings({Row("Map/one.mps", -2, -2, c.loop)});
        // Values are dirtied before every case to show that setup resets the display position and
        // the refresh flag, and puts the scroll speed back to 4.
        MapState.displayX = 40;
        MapState.scrollSpeedX = 9;
        MapState.refreshPending = 1;
        SetupMapEvents(MapState, 0);
        EXPECT_EQ(MapState.loopX, c.loopX) << c.loop;
        EXPECT_EQ(MapState.loopY, c.loopY) << c.loop;
    }
    EXPECT_EQ(GameSystemState.SceneState, 1);
    EXPECT_EQ(MapState.mapId, 0);
    EXPECT_EQ(GetMapWidth(MapState), 6);
    EXPECT_EQ(GetMapHeight(MapState), 5);
    EXPECT_EQ(MapState.chipImageName, "chips.png");
    EXPECT_EQ(MapState.autoTileImageNames[30], "last.png");
    EXPECT_EQ(MapState.autoTileImageNames[31], "");
    EXPECT_EQ(MapState.tileFlags[3], 0xF);
    EXPECT_EQ(MapState.tileFlagsOriginal, MapState.tileFlags);
    EXPECT_EQ(MapState.tileTags[3], 77);
    EXPECT_EQ(MapState.displayX, 0);
    EXPECT_EQ(MapState.refreshPending, 0);
    EXPECT_EQ(MapState.scrollSpeedX, 4);
    ASSERT_EQ(MapState.events.size(), 3u);
    // Definitions in ascending id order, events in the same order.
    EXPECT_EQ(MapState.events[0].id, 0);
    EXPECT_EQ(MapState.events[2].id, 5);
    // Placed on their tiles' cells.
    EXPECT_EQ(MapState.events[2].x, 10);
    EXPECT_EQ(MapState.events[2].y, 2);
    EXPECT_EQ(MapState.events[2].pixelY, 2 * 64);
    EXPECT_EQ(MapState.eventIdsByName.at("e2"), 2);
}

TEST_F(MapStateTest, PanoramaSettingsByNumberByNameAndWithTooFewItems) {
    struct Case {
        const char* what;
        std::size_t items;
        std::int32_t item4;
        std::string text;
        std::int32_t number;
        std::string name;
        std::int32_t speedX, speedY, parallax;
        std::uint8_t byName;
    } cases[] = {
        {"by number", 8, 5, "", 5, "old", 1, 2, 3, 0},
        {"none", 8, -1, "", -1, "old", 1, 2, 3, 0},
        {"-2 keeps it", 8, -2, "x", 9, "old", 1, 2, 3, 0},
        {"by name", 8, -3, "sky.png\r\n2\r\n-1\r\n0", 9, "sky.png", 2, -1, 0, 1},
        {"by name, one line", 8, -3, "sky.png", 9, "sky.png", 0, 0, 0, 1},
        {"by name, empty", 8, -3, "", -1, "", 0, 0, 0, 0},
        {"by name, saturating", 8, -3, "a\n 99999999999\n-99999999999\n+7z", 9, "a", INT_MAX, INT_MIN, 7, 1},
        {"only four items", 4, 5, "", 9, "old", 1, 2, 3, 0},
        {"seven items and by name", 7, -3, "sky.png", 9, "old", 1, 2, 3, 0},
        {"five items and by number", 5, 6, "", 6, "old", 1, 2, 3, 0},
    };
    PutMap("Map/one.mps", MapWithEvents(4, 4, {}));
    for (const Case& c : cases) {
        SetMapSettings({Row("Map/one.mps", -2, -2, 0, c.item4, "", "", c.text)}, c.items);
        // Known old values (9, 1, 2, 3, "old") let each case show which fields setup overwrote and
        // which it kept.
        GameScreenState.panoramaSettings[0] = 9;
        GameScreenState.panoramaSettings[1] = 1;
        GameScreenState.panoramaSettings[2] = 2;
        GameScreenState.panoramaValue = 3;
        GameScreenState.panoramaImage = "old";
        GameSystemState.panoramaReload = 0;
        SetupMapEvents(MapState, 0);
        EXPECT_EQ(GameScreenState.panoramaSettings[0], c.number) << c.what;
        EXPECT_EQ(GameScreenState.panoramaImage, c.name) << c.what;
        EXPECT_EQ(GameScreenState.panoramaSettings[1], c.speedX) << c.what;
        EXPECT_EQ(GameScreenState.panoramaSettings[2], c.speedY) << c.what;
        EXPECT_EQ(GameScreenState.panoramaValue, c.parallax) << c.what;
        EXPECT_EQ(GameSystemState.panoramaReload, c.byName) << c.what;
    }
}

TEST_F(MapStateTest, TheParallelListIsBuiltOnceAndReused) {
    PutMap("Map/one.mps", MapWithEvents(4, 4, {}));
    PutMap("Map/two.mps", MapWithEvents(5, 5, {1}));
    SetMapSettings({Row("Map/one.mps"), Row("Map/two.mps")});
    ResizeCommonEventList(5);
    // Of these five conditions, only entries 1 and 3 are expected in the parallel list.
    const std::uint8_t conditions[5] = {0x21, 0x22, 0x20, 0x33, 0x24};
    for (std::size_t i = 0; i < 5; ++i) CommonEventList[i].startCondition = conditions[i];
    SetupMapEvents(MapState, 0);
    ASSERT_EQ(MapState.parallelCommons.size(), 2u);
    EXPECT_EQ(MapState.parallelCommons[0].index, 1);
    EXPECT_EQ(MapState.parallelCommons[1].index, 3);
    // The condition is changed after the first setup. The second map must still list only entry 1
    // first, which shows the list built for map 0 is reused rather than rebuilt.
    CommonEventList[0].startCondition = 0x22;
    SetupMapEvents(MapState, 1);
    ASSERT_EQ(MapState.parallelCommons.size(), 2u);
    EXPECT_EQ(MapState.parallelCommons[0].index, 1);
    EXPECT_EQ(MapState.events.size(), 1u);
}

TEST_F(MapStateTest, UnusableMapsEndTheSceneAndKeepTheOldMap) {
    PutMap("Map/one.mps", MapWithEvents(4, 4, {3}));
    // Map 1's file is never written, map 2 is zero columns wide with no cells, and map 3 is 30
    // bytes of filler that are not a map file.
    writers::MapFile narrow = MapWithEvents(0, 4, {});
    narrow.cells.clear();
    PutMap("Map/narrow.mps", narrow);
    PutBytes("Data/Map/bad.mps", std::vector<std::uint8_t>(30, 0x41));
    SetMapSettings({Row("Map/one.mps"), Row("Map/gone.mps"), Row("Map/narrow.mps"), Row("Map/bad.mps")});
    for (std::int32_t map : {1, 2, 3}) {
        SetupMapEvents(MapState, 0);
        ASSERT_EQ(GameSystemState.SceneState, 1);
        // Earlier message boxes are drained so that the count taken after the failing setup holds
        // only that failure's message.
        data_test::TakeMessageBoxTexts();
        SetupMapEvents(MapState, map);
        EXPECT_EQ(GameSystemState.SceneState, -1) << map;
        // The requested id is taken even though the old map's size and events stay in place.
        EXPECT_EQ(MapState.mapId, map);
        EXPECT_EQ(GetMapWidth(MapState), 4) << map;
        ASSERT_EQ(MapState.events.size(), 1u);
        EXPECT_EQ(MapState.events[0].id, 3);
        EXPECT_EQ(data_test::TakeMessageBoxTexts().size(), 1u) << map;
        // The scene is put back to running so that LoadMapData's own -1 is not confused with the
        // one left by setup.
        GameSystemState.SceneState = 1;
        LoadMapData(MapState, map);
        EXPECT_EQ(GameSystemState.SceneState, -1) << map;
        // Layer 0 keeps map one's 4 columns because LoadMapData refused the new map too.
        EXPECT_EQ(MapState.map.layers[0].size(), 4u);
        GameSystemState.SceneState = 1;
    }
}

TEST_F(MapStateTest, AnUnknownTilesetIsReportedAndTheDefaultUsed) {
    // The map asks for tileset 7 but only index 0 exists. The failure is reported once, the scene
    // goes on, and a default-constructed tileset is used, not `odd` at index 0.
    PutMap("Map/one.mps", MapWithEvents(4, 4, {}, 7));
    SetMapSettings({Row("Map/one.mps")});
    Data_TileSet odd;
    odd.attributes[2] = 5;
    MapState.tileSets = {odd};
    SetupMapEvents(MapState, 0);
    EXPECT_EQ(GameSystemState.SceneState, 1);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(MapState.tileFlags, Data_TileSet().attributes);
}

TEST_F(MapStateTest, ReloadingTilesTakesOnlyTheLayersAndTheirSize) {
    PutMap("Map/one.mps", MapWithEvents(4, 4, {1, 2}));
    writers::MapFile resized = MapWithEvents(7, 3, {});
    map_test::SetTile(resized, 0, 6, 2, 55);
    SetMapSettings({Row("Map/one.mps"), Row("Map/resized.mps")});
    SetupMapEvents(MapState, 0);
    // The resized map file is written only after map 0 is set up, so LoadMapData reads it fresh.
    PutMap("Map/resized.mps", resized);
    LoadMapData(MapState, 1);
    EXPECT_EQ(MapState.mapId, 1);
    EXPECT_EQ(GetMapWidth(MapState), 7);
    EXPECT_EQ(GetMapHeight(MapState), 3);
    // Layers are indexed [layer][x][y]: the tile set at (6, 2) of the 7 × 3 map reads back there.
    EXPECT_EQ(MapState.map.layers[0][6][2], 55);
    // Neither the live events nor the map's event list are replaced by the resized file, which has
    // no events.
    EXPECT_EQ(MapState.events.size(), 2u);
    EXPECT_EQ(MapState.map.events.size(), 2u);
}

TEST_F(MapStateTest, MapMusicByNumberByNameAndUnregistered) {
    struct Case {
        const char* what;
        std::int32_t bgm, bgs, registration, currentBgs;
        std::size_t items;
        std::vector<std::string> calls;
    } cases[] = {
        {"by number", 7, -1, -10, -1, 8,
         {"PlaySoundById 0 7", "StartMapVolumeChange 0", "PlaySoundById 1 -1", "StartMapVolumeChange 1"}},
        {"left alone", -2, -4, -10, -1, 8, {"StartMapVolumeChange 0", "StartMapVolumeChange 1"}},
        {"by name", -3, -3, 12, -1, 8,
         {"RegisterSoundByName 0 town.ogg", "PlaySoundById 0 12", "TakeRegisteredVolume 0", "StartMapVolumeChange 0",
          "RegisterSoundByName 1 rain.ogg", "PlaySoundById 1 12", "TakeRegisteredVolume 1", "StartMapVolumeChange 1"}},
        {"not registered", -3, -3, -10, -3, 8,
         {"RegisterSoundByName 0 town.ogg", "TakeRegisteredVolume 0", "StartMapVolumeChange 0",
          "RegisterSoundByName 1 rain.ogg", "TakeRegisteredVolume 1", "StartMapVolumeChange 1"}},
        {"not registered, another sound playing", -2, -3, -10, 4, 8,
         {"StartMapVolumeChange 0", "RegisterSoundByName 1 rain.ogg", "PlaySoundById 1 -10",
          "TakeRegisteredVolume 1", "StartMapVolumeChange 1"}},
        {"names need their items", -3, -3, 12, -1, 6,
         {"RegisterSoundByName 0 town.ogg", "PlaySoundById 0 12", "TakeRegisteredVolume 0", "StartMapVolumeChange 0",
          "StartMapVolumeChange 1"}},
    };
    for (const Case& c : cases) {
        SetMapSettings({Row("Map/one.mps", c.bgm, c.bgs, 0, -2, "town.ogg", "rain.ogg")}, c.items);
        std::vector<std::string> calls;
        StandInSoundState.calls = &calls;
        StandInSoundState.registration = c.registration;
        StandInSoundState.current[1] = c.currentBgs;
        MapState.mapId = 0;
        PlayMapMusic(MapState);
        StandInSoundState.calls = nullptr;
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

// The map part of a save as the save writer lays it out, at `version`.
void WriteMapPart(const Game_MapState& state, std::int32_t version, bool layers) {
    // Tile values, image names, flags, events, zoom and spare ints follow the fixed header of map
    // id and display position, each written only at the versions the reader expects them.
    SaveDataCursor& w = gSaveDataCursor;
    w.WriteInt(state.mapId);
    w.WriteInt(state.displayX);
    w.WriteInt(state.displayY);
    if (version >= 105) {
        w.WriteInt(GetMapWidth(state));
        w.WriteInt(GetMapHeight(state));
        // When the layers are left out, a single -1 takes the place of all the tile values, right
        // after width and height.
        if (!layers) w.WriteInt(-1);
        // The layers are written layer by layer, then column by column (x), then value by value
        // (y); an empty container writes nothing when `layers` is false.
        for (const auto& layer : layers ? state.map.layers : decltype(state.map.layers){}) {
            for (const auto& column : layer) {
                for (std::int32_t v : column) w.WriteInt(v);
            }
        }
    }
    w.WriteText(state.chipImageName);
    // The number of auto-tile names grows from 7 before version 115 to 15 before 138, and to 31
    // after that.
    const int names = version < 115 ? 7 : version < 138 ? 15 : 31;
    for (int k = 0; k < names; ++k) w.WriteText(state.autoTileImageNames[static_cast<std::size_t>(k)]);
    w.WriteInt(static_cast<std::int32_t>(state.tileFlags.size()));
    for (std::int32_t f : state.tileFlags) {
        // Up to version 99 each flag is a single byte, truncating larger values; later versions
        // write full ints.
        if (version <= 99) w.WriteByte(static_cast<std::uint8_t>(f));
        else w.WriteInt(f);
    }
    w.WriteInt(static_cast<std::int32_t>(state.events.size()));
    for (const Game_Event& event : state.events) WriteCharacterSave(event, version);
    if (version >= 114) {
        // Zoom fields exist from version 114 in this fixed order; the reader must take them in the
        // same order.
        for (std::int32_t v : {state.zoomTargetX, state.zoomStartX, state.zoomTargetY, state.zoomStartY, state.zoomTarget,
                               state.zoomStart, state.zoomFrames, state.zoomLeft, state.zoomX, state.zoomY, state.zoom}) {
            w.WriteInt(v);
        }
    }
    w.WriteInt(static_cast<std::int32_t>(state.spareInts.size()));
    for (std::int32_t v : state.spareInts) w.WriteInt(v);
}

std::vector<std::uint8_t> MapPart(const Game_MapState& state, std::int32_t version, bool layers) {
    SaveDataCursor& cursor = gSaveDataCursor;
    // The same writes run in two passes, as the save writer's do, and the image left by the second
    // pass is returned.
    cursor.BeginPass(true);
    WriteMapPart(state, version, layers);
    cursor.BeginPass(false);
    WriteMapPart(state, version, layers);
    return cursor.image;
}

void Attach(const std::vector<std::uint8_t>& bytes, std::int32_t version, std::size_t length = SIZE_MAX) {
    // A `length` shorter than the buffer lets a test cut the bytes anywhere; the default SIZE_MAX
    // means the whole buffer.
    gSaveDataCursor.Attach(bytes.data(), static_cast<std::int32_t>(std::min(length, bytes.size())));
    gSaveDataCursor.formatVersion = static_cast<std::int16_t>(version);
    gSaveDataCursor.utf8 = true;
}

Game_MapState SavedMapState() {
    Game_MapState state;
    state.mapId = 0;
    state.displayX = 12;
    state.displayY = -8;
    // A 3 × 2 map with one marked tile (42 at layer 2, x 2, y 1). Auto-tile name 6 is written at
    // every version, but name 30 only from 138.
    state.map.info.width = 3;
    state.map.info.height = 2;
    ResetMapLayers(state.map);
    state.map.layers[2][2][1] = 42;
    state.chipImageName = "chips.png";
    state.autoTileImageNames[6] = "a7.png";
    state.autoTileImageNames[30] = "a31.png";
    // 40 flags valued 1 to 40, more than any older layout holds, so truncation and spreading show
    // in the restore results.
    for (int i = 0; i < 40; ++i) state.tileFlags.push_back(i + 1);
    state.events.resize(2);
    state.events[1].id = 4;
    state.events[1].x = 9;
    state.zoom = 150;
    state.zoomTargetX = 3;
    state.spareInts = {5, 6};
    return state;
}

// The writer puts the tile layers a column at a time: on a random map with
// a short column, an empty column and a missing layer, its bytes equal the
// test's writer of one value at a time (0 for every tile the map lacks),
// and they read back.
TEST_F(MapStateTest, TheWriterPutsEveryTileAsTheValueAtATimeWriterDoes) {
    Game_MapState state = SavedMapState();
    state.map.info.width = 37;
    state.map.info.height = 23;
    ResetMapLayers(state.map);
    // A linear congruential sequence fills every tile with varied 32-bit values, deterministic
    // from seed 99.
    std::uint32_t seed = 99;
    for (auto& layer : state.map.layers)
        for (auto& column : layer)
            for (std::int32_t& v : column) v = static_cast<std::int32_t>(seed = seed * 1664525u + 1013904223u);
    // Three irregular shapes: a short column in layer 0, an empty last column in layer 1, and no
    // layer 2 at all.
    state.map.layers[0][5].resize(7);
    state.map.layers[1][36].clear();
    state.map.layers.resize(2);
    Game_MapState full = state;
    // `full` is the same map padded to 3 layers of 37 columns of 23 values, with zeros where the
    // state had nothing; this is what the writer is expected to emit.
    full.map.layers.resize(3, std::vector<std::vector<std::int32_t>>(37));
    for (auto& layer : full.map.layers)
        for (auto& column : layer) column.resize(23, 0);
    const std::int32_t version = kSaveFormatVersion;
    GameScreenState.screenSettings[3] = 0;  // the layers are written
    SaveDataCursor& cursor = gSaveDataCursor;
    cursor.BeginPass(true);
    WriteMapStateSave(state);
    cursor.BeginPass(false);
    WriteMapStateSave(state);
    const std::vector<std::uint8_t> got = cursor.image;
    // The real writer's bytes must match the test's value-at-a-time writer run on the padded map.
    EXPECT_EQ(got, MapPart(full, version, true));
    Attach(got, version);
    Game_MapState read;
    ASSERT_TRUE(RestoreMapEventsFromSave(read, false));
    EXPECT_EQ(read.map.layers, full.map.layers);
}

TEST_F(MapStateTest, SavedMapPartsAtEveryVersion) {
    const Game_MapState saved = SavedMapState();
    // Versions sit on the format's boundaries: flag bytes up to 99, sizes and layers from 105,
    // zoom from 114, and the auto-tile name counts changing at 115 and 138.
    for (std::int32_t version : {99, 104, 105, 114, 115, 137, 138, 140}) {
        for (bool layers : {true, false}) {
            SCOPED_TRACE(std::to_string(version) + (layers ? " with layers" : " without layers"));
            const auto bytes = MapPart(saved, version, layers);
            Attach(bytes, version);
            Game_MapState read;
            // Eight attributes of 3 and a tile source of 7 are placed beforehand so the test can
            // see what an older save leaves untouched.
            read.tileSet.attributes.assign(8, 3);
            GameSystemState.mapTilesFromFile = 7;
            ASSERT_TRUE(RestoreMapEventsFromSave(read, false));
            EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(bytes.size()));
            EXPECT_EQ(read.mapId, 0);
            EXPECT_EQ(read.displayY, -8);
            if (version >= 105) {
                EXPECT_EQ(GetMapWidth(read), 3);
                EXPECT_EQ(read.map.layers[2][2][1], layers ? 42 : kEmptyMapCell);
                EXPECT_EQ(GameSystemState.mapTilesFromFile, layers ? 0 : 1);
            } else {
                // Before version 105 the save holds no map size, so the tile source flag keeps its
                // earlier value.
                EXPECT_EQ(GameSystemState.mapTilesFromFile, 7);
            }
            EXPECT_EQ(read.chipImageName, "chips.png");
            EXPECT_EQ(read.autoTileImageNames[6], "a7.png");
            EXPECT_EQ(read.autoTileImageNames[30], version >= 138 ? "a31.png" : "");
            if (version < 115) {
                // Saves before 115 have their stored flags replaced by the tileset's attributes.
                EXPECT_EQ(read.tileFlags, read.tileSet.attributes);
            } else if (version < 138) {
                // Between 115 and 137 the 40 saved flags are spread over 56 slots. Flags 1 to 16
                // fill slots 0 to 15, slots 16 to 31 are zero, and flags 17 to 40 fill slots 32 to
                // 55.
                ASSERT_EQ(read.tileFlags.size(), 56u);
                EXPECT_EQ(read.tileFlags[15], 16);
                EXPECT_EQ(read.tileFlags[16], 0);
                EXPECT_EQ(read.tileFlags[31], 0);
                EXPECT_EQ(read.tileFlags[32], 17);
            } else {
                EXPECT_EQ(read.tileFlags, saved.tileFlags);
            }
            ASSERT_EQ(read.events.size(), 2u);
            EXPECT_EQ(read.events[1].id, 4);
            EXPECT_EQ(read.events[1].x, 9);
            // Without zoom data, zoom reads as 100 and the zoom target as 0.
            EXPECT_EQ(read.zoom, version >= 114 ? 150 : 100);
            EXPECT_EQ(read.zoomTargetX, version >= 114 ? 3 : 0);
            EXPECT_EQ(read.spareInts, saved.spareInts);
        }
    }
}

// Texts holding a zero byte (a text-code marker's payload, as the font
// family -14's digit) come back whole: the chip and auto-tile image names
// of the map part and an event's graphic name. A count whose bytes end
// without a zero (an older writer's) keeps them all.
TEST_F(MapStateTest, SavedTextsKeepAZeroByteInside) {
    // The length is given explicitly because the text holds a zero byte, and a plain literal would
    // end there.
    const std::string marked("a\x01\x03\x11\x00\x01b.png", 11);
    Game_MapState saved = SavedMapState();
    saved.chipImageName = marked;
    saved.autoTileImageNames[6] = "x" + marked;
    saved.events[1].graphicName = marked + "y";
    const auto bytes = MapPart(saved, 140, true);
    Attach(bytes, 140);
    Game_MapState read;
    ASSERT_TRUE(RestoreMapEventsFromSave(read, false));
    EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(read.chipImageName, marked);
    EXPECT_EQ(read.autoTileImageNames[6], "x" + marked);
    EXPECT_EQ(read.autoTileImageNames[30], "a31.png");
    ASSERT_EQ(read.events.size(), 2u);
    EXPECT_EQ(read.events[1].graphicName, marked + "y");

    // The chip image name as an older writer left it: its count covers
    // "chips" with no zero after it.
    Game_MapState plain = SavedMapState();
    plain.chipImageName = "chips";
    auto older = MapPart(plain, 140, true);
    // The writer's count for "chips" is 6, covering the five letters and a closing zero.
    const std::uint8_t countAndName[] = {6, 0, 0, 0, 'c', 'h', 'i', 'p', 's', 0};
    const auto at = std::search(older.begin(), older.end(), std::begin(countAndName), std::end(countAndName));
    ASSERT_NE(at, older.end());
    // The count is lowered to 5 and the zero at offset 9 (4 count bytes plus 5 letters) is
    // removed, as an older writer would have left it.
    at[0] = 5;
    older.erase(at + 9);
    Attach(older, 140);
    Game_MapState readOlder;
    ASSERT_TRUE(RestoreMapEventsFromSave(readOlder, false));
    EXPECT_EQ(readOlder.chipImageName, "chips");
    // All five letters are kept and nothing is left over, so the reader stays aligned with the
    // bytes after the name.
    EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(older.size()));
}

TEST_F(MapStateTest, RestoringOverAFreshMapWarnsOnlyWhenEventsAreMissing) {
    PutMap("Map/one.mps", MapWithEvents(3, 2, {0, 1, 2}));
    PutMap("Map/few.mps", MapWithEvents(3, 2, {0}));
    // Map one has three events and map few has one, while the save holds two.
    SetMapSettings({Row("Map/one.mps"), Row("Map/few.mps")});
    Game_MapState saved = SavedMapState();
    for (std::int32_t map : {0, 1}) {
        saved.mapId = map;
        const auto bytes = MapPart(saved, 140, true);
        Attach(bytes, 140);
        Reports().clear();
        Game_MapState read;
        // With `true` the map is set up from its file before the save is applied, so saved events
        // overwrite the ones set up.
        ASSERT_TRUE(RestoreMapEventsFromSave(read, true));
        if (map == 0) {
            EXPECT_TRUE(Reports().empty());
            ASSERT_EQ(read.events.size(), 3u);
            // Event id 2 on a 3 × 2 map sits on tile y (2 + 1) % 2 = 1, that is cell 2.
            EXPECT_EQ(read.events[2].id, 2);  // the third stays as set up
            EXPECT_EQ(read.events[2].y, 2);
        } else {
            // The save holds more events than the fresh map has, so there is a single report that
            // asks for saves to be flushed, and the saved events are kept.
            ASSERT_EQ(Reports().size(), 1u);
            EXPECT_TRUE(Reports()[0].flushSaves);
            EXPECT_NE(Reports()[0].message.find("【警告】"), std::string::npos);
            EXPECT_EQ(read.events.size(), 2u);
        }
        EXPECT_EQ(read.events[1].id, 4);
    }
}

TEST_F(MapStateTest, DamagedMapPartsAreRefusedWithoutLargeAllocations) {
    const Game_MapState saved = SavedMapState();
    for (std::int32_t version : {104, 140}) {
        const auto bytes = MapPart(saved, version, true);
        // Every cut from 0 bytes up to one short of the end must fail and mark the cursor as
        // overrun, both with and without layers (versions 104 and 140).
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            Attach(bytes, version, length);
            Game_MapState read;
            EXPECT_FALSE(RestoreMapEventsFromSave(read, false)) << version << " cut at " << length;
            EXPECT_TRUE(gSaveDataCursor.overrun) << version << " cut at " << length;
        }
    }
    // Counts: width, height, the flag count, the event count, the spare count.
    const auto bytes = MapPart(saved, 140, true);
    // Five header ints (id, display X and Y, width, height) = 20 bytes, plus 3 layers × 3 × 2
    // tiles × 4 bytes = 72, so the layers end at 92.
    const std::size_t layersEnd = 5 * 4 + 3 * 3 * 2 * 4;
    // The chip sheet's name, then 31 names of which two are not empty.
    const std::size_t flagsAt = layersEnd + (4 + 10) + 31 * 5 + 6 + 7;
    // The events count follows the flag count and 40 four-byte flags.
    const std::size_t eventsAt = flagsAt + 4 + 40 * 4;
    // The spare count sits before the last two ints.
    const std::size_t spareAt = bytes.size() - 3 * 4;
    struct Count {
        const char* what;
        std::size_t offset;
    } counts[] = {{"width", 12}, {"height", 16}, {"flags", flagsAt}, {"events", eventsAt}, {"spare", spareAt}};
    for (const Count& count : counts) {
        // Each count is overwritten with a huge value, a negative one and a merely large one. Each
        // must be refused, and any single allocation during the read must stay under 64 KiB where
        // the probe can measure it.
        for (std::int32_t hostile : {0x7FFFFFFF, -5, 0x100000}) {
            std::vector<std::uint8_t> bad = bytes;
            std::memcpy(bad.data() + count.offset, &hostile, 4);
            Attach(bad, 140);
            Game_MapState read;
            bool result = true;
            const std::size_t largest =
                test_support::AllocationProbe::LargestDuring([&] { result = RestoreMapEventsFromSave(read, false); });
            EXPECT_FALSE(result) << count.what << " " << hostile;
            if (test_support::AllocationProbe::Available()) {
                EXPECT_LT(largest, 64u * 1024) << count.what << " " << hostile;
            }
        }
    }
}

// The map's size in a save: both sides or neither, each within the map file
// reader's bound, checked before any layer is sized by it. A refused size
// counts as damage (the cursor is marked), so the save takes the
// damaged-save road.
TEST_F(MapStateTest, SavedMapSizesOutsideTheMapBoundsAreRefusedBeforeSizing) {
    const Game_MapState saved = SavedMapState();
    const auto withLayers = MapPart(saved, 140, true);
    const auto withoutLayers = MapPart(saved, 140, false);
    struct Case {
        std::int32_t width, height;
        bool layersSaved;
        bool accepted;
    } cases[] = {
        // One side 0, the other not: no map file gives that.
        {0, 5, true, false},
        {0, 0x3000000, true, false},
        {0x3000002, 0, true, false},
        {0, 0x3000000, false, false},
        {0x3000002, 0, false, false},
        {1, 0, false, false},
        // A side past the map file reader's bound.
        {kMaxMapSide + 1, 1, false, false},
        {1, kMaxMapSide + 1, false, false},
        {kMaxMapSide + 1, 1, true, false},
        {0x7FFFFFFF, 0x7FFFFFFF, false, false},
        // Within the bounds: the layers come from the map file later.
        {kMaxMapSide, 1, false, true},
        {kMaxMapSide, kMaxMapSide, false, true},
        {2048, 2049, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                     (c.layersSaved ? " with layers" : " without layers"));
        std::vector<std::uint8_t> bad = c.layersSaved ? withLayers : withoutLayers;
        // Width and height sit at offsets 12 and 16, right after the three header ints.
        std::memcpy(bad.data() + 12, &c.width, 4);
        std::memcpy(bad.data() + 16, &c.height, 4);
        Attach(bad, 140);
        Game_MapState read;
        // `result` starts as the opposite of the expected answer, so a read that never set it
        // cannot pass.
        bool result = !c.accepted;
        const std::size_t largest =
            test_support::AllocationProbe::LargestDuring([&] { result = RestoreMapEventsFromSave(read, false); });
        if (!c.accepted) {
            EXPECT_FALSE(result);
            EXPECT_TRUE(gSaveDataCursor.overrun);
            if (test_support::AllocationProbe::Available()) { EXPECT_LT(largest, 64u * 1024); }
            continue;
        }
        // The tile values of a layered save would now be too few; only
        // the sizes kept for the map file are accepted here.
        ASSERT_TRUE(result);
        EXPECT_EQ(GetMapWidth(read), c.width);
        EXPECT_EQ(GetMapHeight(read), c.height);
        EXPECT_EQ(GameSystemState.mapTilesFromFile, 1);
        // The cell count is worked out in 64 bits so that the product of two large sides cannot
        // wrap.
        const std::int64_t cells = std::int64_t{c.width} * c.height;
        if (cells > kMaxMapCellsWithoutTileData) {
            // Too many cells to size unbacked: left to the map file.
            EXPECT_TRUE(read.map.layers.empty());
        } else {
            ASSERT_EQ(read.map.layers.size(), 3u);
            EXPECT_EQ(read.map.layers[0].size(), static_cast<std::size_t>(c.width));
        }
    }
    // A map of no cells saves no tile values: the next item follows at once.
    Game_MapState empty = SavedMapState();
    // With zero cells the layered save writes neither tile values nor the -1 marker, so the chip
    // image name comes right after the height.
    empty.map.info.width = empty.map.info.height = 0;
    ResetMapLayers(empty.map);
    const auto bytes = MapPart(empty, 140, true);
    Attach(bytes, 140);
    Game_MapState read;
    ASSERT_TRUE(RestoreMapEventsFromSave(read, false));
    EXPECT_EQ(GetMapWidth(read), 0);
    EXPECT_EQ(read.chipImageName, "chips.png");
    EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(bytes.size()));
}

}  // namespace
