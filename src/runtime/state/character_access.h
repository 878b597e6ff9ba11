// What the variable store needs of the map scene: the current map number and
// the characters' fields. The map sits on a floor above the store, so it
// installs its answers here; until it does, the default answers that no map
// is loaded and no character exists. Tests install fakes.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

// A character as a VariableId names it: a map event by its number on the
// current map, or a party place (0 the player, m party member m).
struct CharacterRef {
    bool mapEvent = true;
    std::int32_t number = 0;
};

enum class CharacterField {
    CellX,         // half-tile cells
    CellY,
    HeightOffset,  // pixels drawn higher
    ExtraGraphic,  // first entry of the byte list, 0-255
    Direction,     // numeric-keypad code
    PixelX,        // offset inside the cell
    PixelY,
};

class CharacterAccess {
public:
    virtual ~CharacterAccess() = default;
    // The map whose self variables an access without override addresses; -1 none.
    virtual std::int32_t CurrentMap() { return -1; }
    // A map event of the current map, or a party place up to the party size.
    virtual bool Exists(const CharacterRef&) { return false; }
    virtual std::int32_t Get(const CharacterRef&, CharacterField) { return 0; }
    // Stores the field as given (the store has already applied its rules).
    virtual void Set(const CharacterRef&, CharacterField, std::int32_t) {}
    // Moves by whole pixels, as the character's own move does.
    virtual void MoveByPixels(const CharacterRef&, std::int32_t, std::int32_t) {}
    virtual bool EightDirections(const CharacterRef&) { return false; }
    // A map event's page is refreshed before its graphic or direction is written.
    virtual void RefreshEvent(std::int32_t) {}
    virtual std::string Graphic(const CharacterRef&) { return std::string(); }
    // Sets the graphic file name and raises the string-variable-changed flag.
    virtual void SetGraphic(const CharacterRef&, const std::string&) {}
    // 1 when the player stands between two cells (its drawn position less
    // its offset inside the cell is not its cell's on either axis), else 0;
    // the answer is also the player's moving flag from then on.
    virtual std::int32_t PlayerBetweenCells() { return 0; }
};

// The installed access (the default when none or null was installed).
CharacterAccess& Characters();
void SetCharacterAccess(CharacterAccess* access);

}  // namespace runtime
