// Shared set-up of the map tests: a game folder with small maps made by the
// writers, the map state loaded from them, and the system database's map
// settings built in memory.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/map_data.h"
#include "runtime/data/data_test_util.h"
#include "runtime/map/map_state.h"
#include "writers/game_data_writer.h"

namespace map_test {

// A map of w x h tiles: layer 0 all `ground`, layers 1 and 2 empty.
inline writers::MapFile SmallMap(std::int32_t w, std::int32_t h, std::int32_t ground = 0) {
    writers::MapFile map;
    map.width = w;
    map.height = h;
    map.cells.assign(static_cast<std::size_t>(3 * w * h), runtime::kEmptyMapCell);
    for (std::int32_t i = 0; i < w * h; ++i) map.cells[static_cast<std::size_t>(i)] = ground;
    return map;
}

inline void SetTile(writers::MapFile& map, int layer, int x, int y, std::int32_t value) {
    map.cells[static_cast<std::size_t>((layer * map.width + x) * map.height + y)] = value;
}

class MapTest : public data_test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        runtime::GameDataRoot = "Data/";
        runtime::InitGameBasicData();
        runtime::TileSize = 32;
        runtime::ScreenWidth = 640;
        runtime::ScreenHeight = 480;
        runtime::ScreenScale = 1;
    }
    void PutMap(const std::string& name, const writers::MapFile& map) {
        PutBytes("Data/" + name, writers::BuildMapFile(map));
    }
    // The state over `map`, with `flags` and `tags` per tile number.
    runtime::Game_MapState StateOver(const writers::MapFile& map, std::vector<std::int32_t> flags,
                                     std::vector<std::uint8_t> tags = {}) {
        PutMap("small.mps", map);
        runtime::Game_MapState state;
        EXPECT_TRUE(runtime::LoadMapFile(state.map, "small.mps"));
        state.mapId = 1;
        state.tileFlags = std::move(flags);
        state.tileTags = std::move(tags);
        return state;
    }
};

// System database type 0 with these items per map record (numbers are
// numeric items, the rest texts); every record has `items` items.
struct MapRow {
    std::string file;
    std::int32_t bgm = -2, bgs = -2, loop = 0, panorama = -2;
    std::string bgmName, bgsName, panoramaText;
};

inline MapRow Row(std::string file, std::int32_t bgm = -2, std::int32_t bgs = -2, std::int32_t loop = 0,
                  std::int32_t panorama = -2, std::string bgmName = "", std::string bgsName = "",
                  std::string panoramaText = "") {
    return MapRow{std::move(file), bgm, bgs, loop, panorama, std::move(bgmName), std::move(bgsName),
                  std::move(panoramaText)};
}

inline void SetMapSettings(const std::vector<MapRow>& rows, std::size_t items = 8) {
    using runtime::SystemDB;
    SystemDB.kind = runtime::kSystemDB;
    SystemDB.types.assign(1, runtime::Data_DBType());
    runtime::Data_DBType& type = SystemDB.types[0];
    const std::int32_t codes[8] = {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003};
    type.itemCodes.assign(codes, codes + items);
    for (const MapRow& row : rows) {
        runtime::Data_DBData data;
        data.ints = {row.bgm, row.bgs, row.loop, row.panorama};
        data.texts = {row.file, row.bgmName, row.bgsName, row.panoramaText};
        type.records.push_back(data);
    }
}

}  // namespace map_test
