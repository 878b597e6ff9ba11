// Map characters: the record every figure on a map shares (the player, the
// five party members and the map events), and the player with its party.
// Positions are half-tile cells; drawn positions are quarter pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/event_command.h"

namespace runtime {

class Game_Character {
public:
    Game_Character();
    virtual ~Game_Character() = default;
    Game_Character(const Game_Character&) = default;
    Game_Character(Game_Character&&) = default;
    Game_Character& operator=(const Game_Character&) = default;
    Game_Character& operator=(Game_Character&&) = default;

    // Chooses the character's looks again; nothing for a plain character.
    virtual void Refresh() {}

    std::string graphicName;
    std::int32_t id = -2;
    std::int32_t x = 0, y = 0;
    std::int32_t pixelX = 0, pixelY = 0;
    std::int32_t tileGraphic = -1;
    std::int16_t opacity = 255;
    std::int16_t blendMode = 0;
    std::int16_t direction = 2;
    std::int16_t pattern = 1;
    std::int16_t restPattern = 1;
    std::int16_t pageDirection = 2;
    std::int16_t graphicKind = 0;
    std::uint8_t forcedRoute = 0;
    std::uint8_t through = 0;
    std::uint8_t isPlayer = 0;
    std::uint8_t eightDirGraphic = 0;
    std::uint8_t hidden = 0;
    std::int16_t moveType = 0;
    std::int16_t moveSpeed = 3;
    std::int16_t animationSpeed = 2;
    std::int16_t moveFrequency = 6;
    std::int16_t patternStep = 0;
    std::int16_t cycleBase = 1;
    std::int32_t stopTime = 0;
    std::int32_t jumpTime = 0, jumpHalf = 0;
    std::int32_t waitTime = 0;
    std::int32_t directionBeforeEvent = 0;
    Data_MoveRoute route{{0, 3, 3, 3, 3, 2}, {}};
    Data_MoveRoute savedRoute{{0, 3, 3, 3, 3, 2}, {}};
    std::int16_t routeIndex = 0, savedRouteIndex = 0;
    // Counts the routes put in place of `route` (a page change); a route
    // command that caused one leaves the new route at its first command.
    std::uint32_t routeReplaced = 0;
    std::uint8_t walkAnimation = 1;
    std::uint8_t stepAnimation = 0;
    std::uint8_t directionFixed = 0;
    std::uint8_t drawAbove = 0;
    std::uint8_t facingForEvent = 0;
    std::int32_t stepSize = 1;
    std::uint8_t tallBody = 0;
    std::uint8_t slideAlways = 0;
    std::uint8_t slideOnce = 0;
    std::int16_t shadowLoaded = -1;
    std::uint8_t erased = 0;
    std::uint8_t isFollower = 0;
    std::uint8_t trailChanged = 0;
    std::uint8_t moving = 0;
    std::uint8_t movingLastFrame = 0;
    std::int32_t height = 0;
    std::vector<std::int32_t> savedValues;
    std::int32_t cellWidth = 0, cellHeight = 0;
    std::int32_t flashColour = 0, flashFrames = 1, flashLeft = 0;
    std::int32_t shakeX = 0, shakeY = 0, shakeSwings = 0, shakeHalf = 1, shakePhase = 0;
    std::int32_t shakeOffsetX = 0, shakeOffsetY = 0;
    std::int32_t blinkColour = 0, blinkPeriod = 0, blinkPhase = 0, blinkMode = 0;
    std::int32_t lastStepDirection = 0;
    std::uint8_t movingTwoFramesAgo = 0;
    std::vector<std::uint8_t> shadowNumber{0};
    std::vector<std::int32_t> trail;  // newest first
    std::int32_t opacityOffsetTarget = 0, opacityOffsetStart = 0, opacityOffsetLeft = 0, opacityOffsetFrames = 0;
    std::vector<std::string> overlayNames;
    std::int32_t fixedPattern = 0;
    std::int32_t animateInPlace = 0;
    std::int32_t graphicChanged = 0;
    std::uint8_t maskMode = 0;
    const void* sprite = nullptr;  // the sprite that drew it last; not owned
    std::int32_t subX = 0, subY = 0;
    std::int32_t pixelMoveActive = 0, pixelCellCrossed = 0;
    std::int32_t pixelRequestX = 0, pixelRequestY = 0;
    std::int32_t pixelMovedX = 0, pixelMovedY = 0;
    std::int32_t pixelMovedPrevX = 0, pixelMovedPrev2X = 0, pixelMovedPrevY = 0, pixelMovedPrev2Y = 0;
    std::vector<std::int32_t> pixelHistoryX, pixelHistoryY;  // newest first
    std::uint8_t pixelHistoryChanged = 0;
    double animationTime = 0.0;
};

class Game_Player : public Game_Character {
public:
    Game_Player();
    // Full opacity and normal blending; nothing else changes.
    void Refresh() override;

    std::uint8_t movedThisFrame = 0;
    std::uint8_t followersHeld = 0;
    std::int32_t heldDirection = 0;
    std::vector<Game_Character> party;  // members 1 to 5
};

extern Game_Player GamePlayer;

// Game.dat's movement bytes: the tall body (9), the step size (8) and the
// patterns per direction (7).
void ApplyMovementSettings(Game_Character& character);
// A new game's player: the global player made afresh with its party, from
// the Game.dat read last (so a reset or a title return takes the game's
// bodies, steps and patterns, and nothing of the last play stays).
void ResetPlayer();
// The player's own movement settings from Game.dat bytes 9, 8 and 7: the
// tall body when byte 9 is 1, two-cell steps when byte 8 is 1, the rest
// pattern and the cycle's base 1 for three patterns and 2 for five (other
// values of byte 7 leave them).
void ApplyPlayerMoveSettings(int byte9, int byte8, int byte7);
// Sets the graphic's name and its kind from the name's ending: 1 for
// "T.png", 2 for "TX.png", -1 for "$.png" (each in lower or upper case).
void SetCharacterGraphic(Game_Character& character, const std::string& name);
// Overlay slot 1 to 5 (clamped); trailing empty slots are dropped.
void SetOverlayGraphic(Game_Character& character, const std::string& name, std::int32_t slot);
// Places the character on tile (unitIsCell 0) or cell (1) x, y of the
// current map; a place outside the map is reported and clamped to its last
// tile or cell.
void SetCharacterPosition(Game_Character& character, std::int32_t x, std::int32_t y, std::int32_t unitIsCell);
// The same on `map` instead of the current map (a map being set up).
struct Game_MapState;
void SetCharacterPosition(const Game_MapState& map, Game_Character& character, std::int32_t x, std::int32_t y,
                          std::int32_t unitIsCell);
bool UpdateMovingFlag(Game_Character& character);
// Screen positions in pixels for drawing.
std::int32_t GetCharacterScreenX(const Game_Character& character, bool wrap);
std::int32_t GetCharacterScreenY(const Game_Character& character, bool wrap);
std::int32_t GetCharacterGroundScreenY(const Game_Character& character);

// The first row of the current frame's tile window; the tilemap writes it.
extern std::int32_t VisibleRowStart;
// 1 or more widens the rows of the vertical wrap when the map is zoomed
// out; the screen state's setting, kept here until the screen state holds it.
extern std::int32_t ZoomRowExtension;

}  // namespace runtime
