// Fuzz target: a map file's events set up and run on the map. Every page
// condition (any operator byte, any operand) is chosen among, and each
// event's first page feeds its condition operands into a jump, a move by
// pixels, an approach to a named character and a map scroll, so values from
// data reach the movement and the frame update at their extremes. The map
// is at most 64 x 64 tiles with at most 64 events.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_data_image.h"
#include "runtime/core/globals.h"
#include "runtime/data/data_file.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/map_data.h"
#include "runtime/map/character_movement.h"
#include "runtime/map/map_state.h"
#include "runtime/map/map_update.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    SetDataFileImage(UnseededImage(data, size));
    Data_Map map = InitMap();
    const bool read = ReadMapImage(map, "fuzz.mps");
    FreeDataFile();
    const std::int32_t w = map.info.width, h = map.info.height;
    if (!read || w < 1 || h < 1 || w > 64 || h > 64 || map.events.size() > 64) return 0;
    InitGameBasicData();
    const std::uint8_t pick = size > 0 ? data[size - 1] : 0;
    GameBasic.bytes[2] = static_cast<std::int8_t>((pick & 1) ? 8 : 4);
    GameBasic.bytes[7] = static_cast<std::int8_t>((pick & 2) ? 5 : 3);
    TileSize = 32;
    FrameFactor = 1 + (pick >> 6);
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    MapState = Game_MapState();
    MapState.mapId = 0;
    MapState.loopX = (pick >> 2) & 1;
    MapState.loopY = (pick >> 3) & 1;
    MapState.map = std::move(map);
    MapState.tileFlags.assign(64, 0);
    MapState.tileFlags[33] = 0xF;
    GamePlayer = Game_Player();
    GamePlayer.isPlayer = 1;
    for (const Data_MapEvent& definition : MapState.map.events) {
        MapState.events.push_back(SetupMapEvent(0, definition));
    }
    for (int frame = 0; frame < 8; ++frame) {
        for (std::size_t k = 0; k < MapState.events.size(); ++k) {
            Game_Event& event = MapState.events[k];
            const Data_MapEvent& definition = MapState.map.events[k];
            if (definition.pages.empty()) continue;
            const Data_EventPage& page = definition.pages[0];
            switch (frame % 4) {
                case 0: JumpCharacter(event, page.conditionLeft[0], page.conditionRight[0]); break;
                case 1: MoveCharacterByPixels(event, page.conditionLeft[1], page.conditionRight[1]); break;
                case 2: MoveTowardTarget(event, (page.conditionOperators[2] & 1) != 0, page.conditionLeft[2],
                                         page.conditionRight[2]); break;
                default:
                    StartMapScroll(MapState, page.conditionLeft[3], page.conditionRight[3], page.conditionOperators[3]);
                    break;
            }
        }
        MapState.refreshPending = frame == 3 ? 1 : 0;
        UpdateMap(MapState);
    }
    MapState = Game_MapState();
    GamePlayer = Game_Player();
    return 0;
}
