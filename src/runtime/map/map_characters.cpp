/*
 * Gives the variable store read and write access to the live map's characters through one
 * file-local object, which MapCharacterAccess returns. Each call resolves the reference again from
 * the current event list and party, so no character pointer is kept between calls. A reference
 * that resolves to nothing reads as 0, an empty name or false, and is ignored on writes.
 */
#include "runtime/map/map_characters.h"

#include "runtime/core/globals.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_state.h"
#include "runtime/state/system_state.h"

namespace runtime {

namespace {

class MapCharacters : public CharacterAccess {
public:
    std::int32_t CurrentMap() override { return MapState.mapId; }
    bool Exists(const CharacterRef& who) override { return Find(who) != nullptr; }
    // A cell is two tile sizes wide, 64 pixels when the tile size is unset. The player is between
    // cells when the pixel position minus four times the sub offset is off the cell's corner: tile
    // 32, x 3, subX 0 needs pixelX 192. The answer is also stored in the player's moving flag.
    std::int32_t PlayerBetweenCells() override {
        Game_Player& p = GamePlayer;
        const std::int64_t cell = 2LL * (TileSize > 0 ? TileSize : 32);
        const bool between = static_cast<std::int64_t>(p.pixelX) - 4LL * p.subX != p.x * cell ||
                             static_cast<std::int64_t>(p.pixelY) - 4LL * p.subY != p.y * cell;
        p.moving = between ? 1 : 0;
        return between ? 1 : 0;
    }
    std::int32_t Get(const CharacterRef& who, CharacterField field) override {
        Game_Character* c = Find(who);
        if (!c) return 0;
        switch (field) {
        case CharacterField::CellX: return c->x;
        case CharacterField::CellY: return c->y;
        case CharacterField::HeightOffset: return c->height;
        // The first shadow byte, or 0 when the player or event has none.
        case CharacterField::ExtraGraphic: return c->shadowNumber.empty() ? 0 : c->shadowNumber[0];
        case CharacterField::Direction: return c->direction;
        case CharacterField::PixelX: return c->subX;
        case CharacterField::PixelY: return c->subY;
        }
        return 0;
    }
    void Set(const CharacterRef& who, CharacterField field, std::int32_t value) override {
        Game_Character* c = Find(who);
        if (!c) return;
        switch (field) {
        case CharacterField::CellX: c->x = value; break;
        case CharacterField::CellY: c->y = value; break;
        case CharacterField::HeightOffset: c->height = value; break;
        case CharacterField::ExtraGraphic:
            // Writing grows an empty shadow list to one byte and keeps only the low byte: 300
            // stores 44.
            if (c->shadowNumber.empty()) c->shadowNumber.resize(1);
            c->shadowNumber[0] = static_cast<std::uint8_t>(value);
            break;
        case CharacterField::Direction: c->direction = static_cast<std::int16_t>(value); break;
        case CharacterField::PixelX: c->subX = value; break;
        case CharacterField::PixelY: c->subY = value; break;
        }
    }
    bool EightDirections(const CharacterRef& who) override {
        Game_Character* c = Find(who);
        return c && c->eightDirGraphic != 0;
    }
    void RefreshEvent(std::int32_t id) override {
        const int index = FindMapEventIndex(MapState.map, id);
        if (index >= 0 && static_cast<std::size_t>(index) < MapState.events.size()) {
            MapState.events[static_cast<std::size_t>(index)].Refresh();
        }
    }
    std::string Graphic(const CharacterRef& who) override {
        Game_Character* c = Find(who);
        return c ? c->graphicName : std::string();
    }
    void SetGraphic(const CharacterRef& who, const std::string& name) override {
        Game_Character* c = Find(who);
        if (!c) return;
        SetCharacterGraphic(*c, name);
        // A graphic change counts as a string variable change.
        GameSystemState.stringVariableChanged = 1;
    }

private:
    // A map event by id on the current map; party place 0 the player, m
    // party member m.
    static Game_Character* Find(const CharacterRef& who) {
        // Events are looked up by id on the current map, and an index outside the live list gives
        // null.
        if (who.mapEvent) {
            const int index = FindMapEventIndex(MapState.map, who.number);
            if (index < 0 || static_cast<std::size_t>(index) >= MapState.events.size()) return nullptr;
            return &MapState.events[static_cast<std::size_t>(index)];
        }
        if (who.number == 0) return &GamePlayer;
        // Party place m is party[m-1], so the party size itself is the last valid place: with two
        // members, 2 gives party[1] and 3 gives null.
        if (who.number < 0 || static_cast<std::size_t>(who.number) > GamePlayer.party.size()) return nullptr;
        return &GamePlayer.party[static_cast<std::size_t>(who.number - 1)];
    }
};

MapCharacters g_mapCharacters;

}  // namespace

CharacterAccess& MapCharacterAccess() { return g_mapCharacters; }

}  // namespace runtime
