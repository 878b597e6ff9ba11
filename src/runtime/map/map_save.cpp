#include "runtime/map/map_save.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "runtime/data/save_cursor.h"
#include "runtime/map/character_save.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"

namespace runtime {

namespace {

// Column x of a layer, tiles 0..h-1 as 32-bit little-endian values: the
// stored column's values in blocks (a store of them is the save's bytes),
// then 0 for each tile the map does not hold (a missing layer or column, or
// past the column's end).
void WriteTileColumn(const Data_Map& map, std::size_t layer, std::size_t x, std::int32_t h) {
    static_assert(std::endian::native == std::endian::little, "the column's values are the save's bytes");
    SaveDataCursor& save = gSaveDataCursor;
    const std::vector<std::int32_t>* column =
        layer < map.layers.size() && x < map.layers[layer].size() ? &map.layers[layer][x] : nullptr;
    const std::size_t tiles = static_cast<std::size_t>(h);
    const std::size_t stored = column ? std::min(column->size(), tiles) : 0;
    constexpr std::size_t kBlock = std::size_t{1} << 20;  // tiles a write, far inside a write's byte count
    for (std::size_t y = 0; y < stored; y += kBlock) {
        const std::size_t n = std::min(kBlock, stored - y);
        save.WriteBytes(column->data() + y, static_cast<std::int32_t>(n * 4));
    }
    for (std::size_t y = stored; y < tiles; ++y) save.WriteInt(0);
}

class MapStatePart final : public SaveStatePart {
public:
    Game_MapState state;

    MapStatePart() { ResetMapState(state); }
    std::unique_ptr<SaveStatePart> Clone() const override { return std::make_unique<MapStatePart>(*this); }
    void Reset() override { state = MapStatePart().state; }
    void CopyFromLive() override { state = MapState; }
    void Write() const override { WriteMapStateSave(state); }
    bool Read() override {
        ResetMapState(state);
        // Reading into a snapshot leaves the running game alone: the reader
        // notes a left-out tile block in the live system state.
        const std::uint8_t tilesFromFile = GameSystemState.mapTilesFromFile;
        const bool ok = RestoreMapEventsFromSave(state, false);
        GameSystemState.mapTilesFromFile = tilesFromFile;
        return ok;
    }
    void ResetLive() override {
        ReleaseAllGraphics();
        ResetMapState(MapState);
    }
    bool ReadIntoLive() override {
        const bool ok = RestoreMapEventsFromSave(MapState, true);
        MapState.refreshPending = 1;
        return ok;
    }
};

class PlayerPart final : public SaveStatePart {
public:
    Game_Player player;

    std::unique_ptr<SaveStatePart> Clone() const override { return std::make_unique<PlayerPart>(*this); }
    void Reset() override { player = Game_Player(); }
    void CopyFromLive() override { player = GamePlayer; }
    void Write() const override { WritePlayerSave(player, gSaveDataCursor.formatVersion); }
    bool Read() override { return ReadPlayerSave(player); }
    void ResetLive() override { GamePlayer = Game_Player(); }
    bool ReadIntoLive() override {
        if (!ReadPlayerSave(GamePlayer)) return false;
        // The screen state, read before the player, carries the party byte:
        // its low byte is the player's first graphic setting (a value out
        // of a byte's range keeps only its low byte), and the map chooses
        // its pages and graphics again.
        if (GamePlayer.shadowNumber.empty()) GamePlayer.shadowNumber.push_back(0);
        GamePlayer.shadowNumber[0] = static_cast<std::uint8_t>(GameScreenState.partyByte & 0xFF);
        MapState.refreshPending = 1;
        return true;
    }
};

}  // namespace

bool WriteMapStateSave(const Game_MapState& state) {
    SaveDataCursor& save = gSaveDataCursor;
    // The save cursor's version: the program's own, or an older layout the
    // reader accepts (written for tests and fuzz seeds).
    const std::int32_t version = save.formatVersion;
    const std::int32_t w = GetMapWidth(state), h = GetMapHeight(state);
    save.WriteInt(state.mapId);
    save.WriteInt(state.displayX);
    save.WriteInt(state.displayY);
    if (version >= 105) {
        save.WriteInt(w);
        save.WriteInt(h);
        if (GameScreenState.screenSettings[3] != 0) {
            save.WriteInt(-1);
        } else if (w > 0 && h > 0) {
            for (std::size_t layer = 0; layer < 3; ++layer) {
                for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x) WriteTileColumn(state.map, layer, x, h);
            }
        }
    }
    save.WriteText(state.chipImageName);
    const std::size_t names = version < 115 ? 7 : version < 138 ? 15 : 31;
    for (std::size_t k = 0; k < names; ++k) {
        save.WriteText(k < state.autoTileImageNames.size() ? state.autoTileImageNames[k] : std::string());
    }
    save.WriteInt(static_cast<std::int32_t>(state.tileFlags.size()));
    for (std::int32_t value : state.tileFlags) {
        if (version <= 99) save.WriteByte(static_cast<std::uint8_t>(value));
        else save.WriteInt(value);
    }
    save.WriteInt(static_cast<std::int32_t>(state.events.size()));
    for (const Game_Event& event : state.events) WriteCharacterSave(event, version);
    if (version >= 114) {
        for (std::int32_t value : {state.zoomTargetX, state.zoomStartX, state.zoomTargetY, state.zoomStartY,
                                   state.zoomTarget, state.zoomStart, state.zoomFrames, state.zoomLeft, state.zoomX,
                                   state.zoomY, state.zoom}) {
            save.WriteInt(value);
        }
    }
    save.WriteInt(static_cast<std::int32_t>(state.spareInts.size()));
    for (std::int32_t value : state.spareInts) save.WriteInt(value);
    return true;
}

std::unique_ptr<SaveStatePart> MakeMapStateSavePart() { return std::make_unique<MapStatePart>(); }
std::unique_ptr<SaveStatePart> MakePlayerSavePart() { return std::make_unique<PlayerPart>(); }

Game_MapState* SnapshotMapState(Game_SaveState& snapshot) {
    auto* part = dynamic_cast<MapStatePart*>(snapshot.mapState.get());
    return part ? &part->state : nullptr;
}

Game_Player* SnapshotPlayer(Game_SaveState& snapshot) {
    auto* part = dynamic_cast<PlayerPart*>(snapshot.player.get());
    return part ? &part->player : nullptr;
}

}  // namespace runtime
