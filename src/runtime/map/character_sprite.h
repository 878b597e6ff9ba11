// Character sprites: the drawing side of one map character. A sprite keeps
// list indexes of the graphic cache, never graph handles, follows its
// character's graphic by comparing names on every draw, and draws the
// chip-set cell of the character's direction and pattern with its shadow,
// overlays, opacity, blend, tint and the bush cut.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

class Game_Character;

// Set by commands and variable writes that change character graphics
// behind the sprites' backs; while set, every graphic is loaded again, and
// the frame update clears it at the end of the frame.
extern std::uint8_t CharacterGraphicsChanged;
// Pixels added to every character's drawn y: the screen state's character
// setting.
std::int32_t CharacterDrawOffset();

struct Character_Sprite {
    Character_Sprite() = default;
    // Records itself in the character and loads the character's graphics.
    explicit Character_Sprite(Game_Character* drawn);

    std::int32_t listIndex = -1;  // base graphic in GraphicHandleLists, -1 none
    std::int32_t cell = 1;        // element of the base list drawn now (0 the whole image)
    std::int32_t shadowCell = 1;
    std::int32_t shadowListIndex = -1;
    Game_Character* character = nullptr;  // not owned
    std::int32_t screenX = 0, screenY = 0, groundY = 0;
    std::int32_t drawOpacity = 0, drawBlend = 0;
    std::int32_t loadedTileGraphic = -1;
    std::int32_t halfWidth = 0, anchorHeight = 0;
    std::int32_t shadowHalfWidth = 0, shadowHeight = 0;
    std::string loadedName;
    std::uint8_t loadFailed = 0;
    std::int32_t chipWidth = 0, chipHeight = 0;
    std::int32_t kind = 0;
    std::int32_t columns = 6;
    std::int32_t shadowColumns = 3;
    std::vector<std::int32_t> overlayLists;
    std::vector<std::string> overlayNamesLoaded;
    std::vector<std::int32_t> overlayHalfWidths, overlayAnchorHeights, overlayWidths, overlayHeights;
};

// Brings the sprite's base, shadow and overlay graphics up to date with its
// character, loading only what changed.
void LoadCharacterGraphic(Character_Sprite& sprite);
// Draws the sprite's character where it stands on the current map.
void DrawCharacterSprite(Character_Sprite& sprite);

// The draw brightness the screen tone asks for: 255 for a part above 0,
// 255 plus the part otherwise.
struct ToneBrightness {
    int red, green, blue;
};
ToneBrightness CurrentToneBrightness();
// Sets the draw brightness to the tone's, unless all three parts are above
// 0 (the brightness is then left as it is).
void ApplyToneBrightness();

}  // namespace runtime
