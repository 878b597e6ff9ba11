// The map part of the game state: the current map with a working copy of
// its tileset, its live events, the display position and its scroll, the
// loop flags, shake, zoom and the frame counter. `MapState` is the live
// map; every save state begins with a copy of the same record.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/data/map_data.h"
#include "runtime/data/tileset.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"

namespace runtime {

// One common event that runs in parallel on every map (trigger kind 2 or
// 3), with its interpreter while its condition holds.
struct ParallelCommonEntry {
    std::int32_t index = 0;
    std::vector<Game_EventInterpreter> interpreters;  // at most one
};

struct Game_MapState {
    Data_TileSet tileSet;
    Data_Map map;
    std::int32_t mapId = -1;  // -1: no map loaded
    // The view's top left corner, in quarter pixels.
    std::int32_t displayX = 0, displayY = 0;
    std::int32_t scrollDirX = 0, scrollDirY = 0;
    std::int32_t scrollLeftX = 0, scrollLeftY = 0;
    std::int32_t scrollSpeedX = 4, scrollSpeedY = 4;
    std::string chipImageName;
    std::vector<std::string> autoTileImageNames = std::vector<std::string>(32);
    // Asks the map's events to choose their pages again.
    std::uint8_t refreshPending = 0;
    std::vector<std::uint8_t> tileTags;
    std::vector<std::int32_t> tileFlags;
    std::vector<std::int32_t> tileFlagsOriginal;
    std::vector<Game_Event> events;  // one per definition of `map`, same order
    std::vector<ParallelCommonEntry> parallelCommons;
    std::int32_t frameCounter = 0;
    std::uint8_t loopX = 0, loopY = 0;
    std::int32_t screenShakeX = 0, screenShakeY = 0;
    std::int32_t shakePowerX = 0, shakeSpeedX = 0, shakePowerY = 0, shakeSpeedY = 0;
    std::int32_t shakeFramesX = 0, shakeFramesY = 0, shakeSpare = 0;
    std::int32_t shakeValueX = 0, shakeValueY = 0, shakeSignX = 0, shakeSignY = 0;
    std::vector<std::int32_t> spareInts;
    std::vector<Data_TileSet> tileSets{Data_TileSet()};
    std::int32_t zoomTargetX = 0, zoomStartX = 0, zoomTargetY = 0, zoomStartY = 0;
    std::int32_t zoomTarget = 100, zoomStart = 100;
    std::int32_t zoomFrames = 0, zoomLeft = 0;
    std::int32_t zoomX = 0, zoomY = 0;
    std::int32_t zoom = 100;
    std::map<std::string, std::int32_t> eventIdsByName;
    // Set while the scene is rebuilt after a title entry or a restored
    // save; the events' page refresh reads it.
    std::uint8_t rebuilding = 0;
};

extern Game_MapState MapState;

// The map's size in tiles.
std::int32_t GetMapWidth(const Game_MapState& state);
std::int32_t GetMapHeight(const Game_MapState& state);

// Puts the record back to its reset values (title entry): the scroll, the
// tilesets and the map stay.
void ResetMapState(Game_MapState& state);
// Releases everything the record holds.
void FreeMapState(Game_MapState& state);
void FreeMapData(Data_Map& map);

// Loads map `map` (the system database's type 0 names its file) and builds
// its events; a map file that cannot be used sets SceneState to -1 and
// keeps the old map.
void SetupMapEvents(Game_MapState& state, std::int32_t map);
// Reloads only the three tile layers of map `map` from its file.
void LoadMapData(Game_MapState& state, std::int32_t map);
// Starts the BGM and BGS the system database sets for the current map.
void PlayMapMusic(Game_MapState& state);

// The panorama settings text of a map: a file name line, then three
// decimal settings, one per line (each saturating at the int range).
struct PanoramaText {
    std::string name;
    std::int32_t settings[3] = {0, 0, 0};
};
PanoramaText ParsePanoramaText(const std::string& text);

// Reads the map part of a save from the save cursor; with `reload` the map
// is set up from its file first. False when the data ends early or holds
// a count the bytes left cannot hold (the cursor is marked overrun).
bool RestoreMapEventsFromSave(Game_MapState& state, bool reload);

}  // namespace runtime
