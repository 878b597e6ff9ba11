/*
 * Holds map characters and the player, and places them on the screen. Constructors take movement
 * settings from game byte settings, and SetCharacterGraphic derives the sheet kind from the file
 * name. SetCharacterPosition stores positions as half cells and as quarter pixels, 2T per half
 * cell, so that quarter pixels over 4 give view pixels. The screen-position functions subtract the
 * map's display origin, centre or ground the result within a tile, and wrap it on looping maps.
 * ZoomRowExtension and VisibleRowStart move the lower wrap bound.
 */
#include "runtime/map/game_character.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/map_state.h"

namespace runtime {

Game_Player GamePlayer;
std::int32_t VisibleRowStart = 0;
std::int32_t ZoomRowExtension = 0;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"GamePlayer", GamePlayer},
    {"VisibleRowStart", VisibleRowStart},
    {"ZoomRowExtension", ZoomRowExtension},
};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The ceiling of d / 4 for the signed distances of the screen positions.
std::int64_t QuarterCeil(std::int64_t d) { return d >= 0 ? (d + 3) / 4 : d / 4; }

// v brought into [low, low + span) in one step; what adding (or
// subtracting) `span` until it is there gives.
std::int64_t RaiseTo(std::int64_t v, std::int64_t low, std::int64_t span) {
    if (v >= low || span <= 0) return v;
    // With v = -70, low 0 and span 64: steps = (70 + 63) / 64 = 2, giving 58.
    const std::int64_t steps = (low - v + span - 1) / span;
    return v + steps * span;
}

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::int32_t TileSizeNow() { return TileSize > 0 ? TileSize : 32; }

// The view's width in pixels: the screen over the display scale.
std::int64_t ViewWidth() { return ScreenScale >= 2 ? ScreenWidth / ScreenScale : ScreenWidth; }

// The lower wrap bound of the vertical positions.
std::int64_t LowerWrapBound() {
    if (ZoomRowExtension < 1) return 0;
    // Below 0 only when VisibleRowStart is -2 or less: T = 32 and VisibleRowStart = -3 give 4 * 32
    // * -2 = -256.
    return std::min<std::int64_t>(0, 4LL * TileSizeNow() * (static_cast<std::int64_t>(VisibleRowStart) + 1));
}
}  // namespace

// The empty name gives kind 0. The pattern starts at the rest pattern the movement settings chose.
Game_Character::Game_Character() {
    SetCharacterGraphic(*this, std::string());
    eightDirGraphic = GameByteSetting(1) == 8 ? 1 : 0;
    ApplyMovementSettings(*this);
    pattern = restPattern;
}

// Builds five followers with ids -3 to -7 that pass through others. shadowLoaded starts at -1 so
// it never matches the shadow number 0, forcing the shadow load once a graphic is named.
Game_Player::Game_Player() {
    ApplyMovementSettings(*this);
    graphicName.clear();
    isPlayer = 1;
    slideAlways = 1;
    shadowNumber[0] = 0;
    shadowLoaded = -1;
    party.resize(5);
    for (std::int32_t n = 1; n <= 5; ++n) {
        Game_Character& member = party[static_cast<std::size_t>(n - 1)];
        member.through = 1;
        member.isFollower = 1;
        member.id = -2 - n;
    }
}

void Game_Player::Refresh() {
    opacity = 255;
    blendMode = 0;
}

void ApplyMovementSettings(Game_Character& character) {
    character.tallBody = GameByteSetting(9) == 1 ? 1 : 0;
    character.stepSize = GameByteSetting(8) == 1 ? 2 : 1;
    const int patterns = GameByteSetting(7);
    // Pattern counts other than 3 and 5 leave the rest pattern and cycle base as they were.
    if (patterns == 3) character.restPattern = character.cycleBase = 1;
    if (patterns == 5) character.restPattern = character.cycleBase = 2;
}

void ResetPlayer() { GamePlayer = Game_Player(); }

void ApplyPlayerMoveSettings(int byte9, int byte8, int byte7) {
    GamePlayer.tallBody = byte9 == 1 ? 1 : 0;
    GamePlayer.stepSize = byte8 == 1 ? 2 : 1;
    if (byte7 == 3) GamePlayer.restPattern = GamePlayer.cycleBase = 1;
    if (byte7 == 5) GamePlayer.restPattern = GamePlayer.cycleBase = 2;
}

void SetCharacterGraphic(Game_Character& character, const std::string& name) {
    character.graphicName = name;
    character.graphicKind = 0;
    // Later matches win: "$.png" over "TX.png" over "T.png". Only all-lower or all-upper
    // extensions count, so "hero$.png" is kind -1.
    if (Contains(name, "T.png") || Contains(name, "T.PNG")) character.graphicKind = 1;
    if (Contains(name, "TX.png") || Contains(name, "TX.PNG")) character.graphicKind = 2;
    if (Contains(name, "$.png") || Contains(name, "$.PNG")) character.graphicKind = -1;
}

// Slots are clamped to 1 to 5. Trailing empty names are dropped, so clearing the last slot
// shortens the list, and LoadOverlays then reloads every slot.
void SetOverlayGraphic(Game_Character& character, const std::string& name, std::int32_t slot) {
    slot = std::clamp(slot, 1, 5);
    auto& names = character.overlayNames;
    if (names.size() < static_cast<std::size_t>(slot)) names.resize(static_cast<std::size_t>(slot));
    names[static_cast<std::size_t>(slot - 1)] = name;
    character.graphicChanged = 1;
    while (!names.empty() && names.back().empty()) names.pop_back();
}

void SetCharacterPosition(Game_Character& character, std::int32_t x, std::int32_t y, std::int32_t unitIsCell) {
    SetCharacterPosition(MapState, character, x, y, unitIsCell);
}

void SetCharacterPosition(const Game_MapState& map, Game_Character& character, std::int32_t x, std::int32_t y,
                          std::int32_t unitIsCell) {
    // With unitIsCell 0, x and y are cells, checked against the size and stored doubled. With 1,
    // they are half cells, checked at x / 2 and stored as is. A 20-wide map given cell 25 reports,
    // clamps to 19 and stores 38.
    const std::int64_t w = GetMapWidth(map);
    const std::int64_t h = GetMapHeight(map);
    const std::int64_t unit = unitIsCell + 1;
    std::int64_t px = x, py = y;
    if (px / unit >= w || py / unit >= h) {
        ShowErrorWindow(false,
                        FormatUIText(u"エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました",
                                     character.id, x, y, map.mapId),
                        FormatUIText(u"強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です",
                                     static_cast<std::int32_t>(w - 1), static_cast<std::int32_t>(h - 1)),
                        GetEventLocationText());
        px = std::min(px, w - 1);
        py = std::min(py, h - 1);
    }
    // A map of no width or height has no cell to stand on: the origin.
    const std::int64_t wrapX = 2 * w, wrapY = 2 * h;
    const std::int64_t factor = 2 - unitIsCell;
    character.x = Clamp32(wrapX > 0 ? (px % wrapX) * factor : 0);
    character.y = Clamp32(wrapY > 0 ? (py % wrapY) * factor : 0);
    character.subX = character.subY = 0;
    character.directionBeforeEvent = 0;
    const std::int64_t cell = 2LL * TileSizeNow();
    // 2T quarter pixels per half cell: half cell 38 at T = 32 gives 2432.
    character.pixelX = Clamp32(character.x * cell);
    character.pixelY = Clamp32(character.y * cell);
}

bool UpdateMovingFlag(Game_Character& character) {
    const std::int64_t cell = 2LL * TileSizeNow();
    // Moving means the quarter-pixel position, less 4 times the sub offset, is not on the
    // half-cell position.
    const bool still = static_cast<std::int64_t>(character.pixelX) - 4LL * character.subX == character.x * cell &&
                       static_cast<std::int64_t>(character.pixelY) - 4LL * character.subY == character.y * cell;
    character.moving = still ? 0 : 1;
    return character.moving != 0;
}

std::int32_t GetCharacterScreenX(const Game_Character& character, bool wrap) {
    const std::int64_t t = TileSizeNow();
    const std::int64_t mapSpan = static_cast<std::int64_t>(GetMapWidth(MapState)) * t;
    // Half a tile is added so x is the tile's centre.
    std::int64_t sx = QuarterCeil(static_cast<std::int64_t>(character.pixelX) - MapState.displayX) + t / 2;
    if (MapState.loopX) {
        if (wrap) sx = RaiseTo(sx, 0, mapSpan);
        const std::int64_t view = ViewWidth();
        const std::int64_t l = (mapSpan - view) / 2;
        // After wrapping into one map width, a sprite past the view plus half the extra map width
        // is moved one map left. With T = 32, a 40-tile map and a 320 view, the limit is 800, so
        // 900 becomes -380.
        if (sx > view + std::max<std::int64_t>(l, 0)) sx -= mapSpan;
    }
    return Clamp32(sx + character.shakeOffsetX);
}

std::int32_t GetCharacterScreenY(const Game_Character& character, bool wrap) {
    const std::int64_t t = TileSizeNow();
    const std::int64_t a = std::llabs(static_cast<std::int64_t>(character.jumpTime) - character.jumpHalf);
    const std::int64_t divisor = 160 / t;
    const std::int64_t half = character.jumpHalf;
    // Jump lift is zero at both ends and most negative at the apex, raising the sprite. With T =
    // 32 the divisor is 5, and half 10 at time 10 gives -100 * 3 / 5 = -60.
    const std::int64_t lift = divisor > 0 ? (a * a - half * half) * 3 / divisor : 0;
    const std::int64_t mapSpan = static_cast<std::int64_t>(GetMapHeight(MapState)) * t;
    // T is added so y is the tile's bottom, where the sprite's feet stand. Height lifts it
    // further.
    std::int64_t sy = lift + QuarterCeil(static_cast<std::int64_t>(character.pixelY) - MapState.displayY) -
                      character.height + t;
    const std::int64_t b = LowerWrapBound();
    if (MapState.loopY) {
        if (wrap) sy = RaiseTo(sy, b, mapSpan);
        if (sy > mapSpan) sy -= mapSpan;
        if (sy <= b) sy += mapSpan;
    }
    return Clamp32(sy + character.shakeOffsetY);
}

// The ground line ignores jump and height, so shadows stay on the ground. On looping maps it
// always wraps, including a shift back past the map span less a quarter of displayY.
std::int32_t GetCharacterGroundScreenY(const Game_Character& character) {
    const std::int64_t t = TileSizeNow();
    const std::int64_t mapSpan = static_cast<std::int64_t>(GetMapHeight(MapState)) * t;
    std::int64_t sy = QuarterCeil(static_cast<std::int64_t>(character.pixelY) - MapState.displayY) + t;
    const std::int64_t b = LowerWrapBound();
    if (MapState.loopY) {
        sy = RaiseTo(sy, b, mapSpan);
        if (sy > mapSpan - MapState.displayY / 4) sy -= mapSpan;
        if (sy <= b) sy += mapSpan;
        if (sy > mapSpan) sy -= mapSpan;
    }
    return Clamp32(sy + character.shakeOffsetY);
}

}  // namespace runtime
