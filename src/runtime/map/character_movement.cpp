/*
 * Moves map characters on a grid of half-tile cells, where a map has twice its tile width in
 * columns, and animates them. CanMove and CanMovePass test tiles, map edges, events and the
 * player. MoveCharacter and the route helpers built on it shift the cell at once. UpdateCharacter
 * then glides pixelX and pixelY toward the cell every frame, in units where one cell is 2 × Tile()
 * and a sub offset of n adds 4n. UpdateCharacter also runs jumps, shakes, pattern cycles and the
 * move route, then rolls the moving history other code reads. DiagonalSpeedX/Y and the animation
 * wait table are shared globals; the table is adjusted once, on the first update.
 */
#include "runtime/map/character_movement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/map/map_state.h"
#include "runtime/map/move_route.h"
#include "runtime/map/player_control.h"
#include "runtime/map/tile_query.h"
#include "runtime/state/screen_state.h"

namespace runtime {

// Percent of the full glide speed on an axis while the other axis is still gliding: at 70, a speed
// of 8 moves 5 per update.
std::int32_t DiagonalSpeedX = 100;
std::int32_t DiagonalSpeedY = 100;

namespace {

// Frames between pattern changes by move speed, indexed 0-6 through AnimationWait.
std::int32_t g_animationWaits[7] = {0, 6, 10, 16, 24, 60, 84};
// Set on the first UpdateCharacter, so the five-pattern scaling of the waits happens only once.
bool g_waitsAdjusted = false;

const GlobalObjectRegistration kRegistered[] = {
    {"diagonal speed x", DiagonalSpeedX},
    {"diagonal speed y", DiagonalSpeedY},
    {"animation waits", g_animationWaits},
    {"animation waits adjusted", g_waitsAdjusted},
};

// Fleeing and turning away use eight directions only from this data version on.
constexpr std::int32_t kFleeInEightFromVersion = 220;

std::int32_t Tile() { return TileSize > 0 ? TileSize : 32; }
// Frames each update stands for; a value of 0 or less counts as 1.
std::int32_t Factor() { return FrameFactor > 0 ? FrameFactor : 1; }

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Floor modulo; a span of 0 or less leaves the value as it is.
std::int64_t Wrap(std::int64_t v, std::int64_t span) {
    // Wrap(-1, 20) gives 19 and Wrap(45, 20) gives 5.
    if (span <= 0 || (v >= 0 && v < span)) return v;
    v %= span;
    return v < 0 ? v + span : v;
}

bool ShowsSomething(const Game_Character& c) { return !c.graphicName.empty() || c.tileGraphic != -1; }

int MoveDirections() { return GameByteSetting(2); }
// The version is trusted only when GameBasic holds more than 15 shorts.
bool DataVersionAtLeast(std::int32_t version) {
    return GameBasic.shorts.size() > 15 && static_cast<std::int32_t>(GameDataVersion) >= version;
}

// Keypad directions: 3, 6 and 9 go right and 1, 4 and 7 go left. Vertically, 1-3 go down (+1) and
// 7 through 13 read up (-1).
std::int64_t Horizontal(std::int32_t d) { return d == 3 || d == 6 || d == 9 ? 1 : d == 1 || d == 4 || d == 7 ? -1 : 0; }
std::int64_t Vertical(std::int32_t d) { return d >= 1 && d <= 3 ? 1 : d >= 7 && d <= 13 ? -1 : 0; }

// One pass of the test from (x, y) with step size s.
bool CanMovePass(const Game_Character& c, std::int64_t x, std::int64_t y, std::int32_t d, std::int32_t s) {
    const Game_MapState& map = MapState;
    const std::int64_t cols = 2LL * GetMapWidth(map), rows = 2LL * GetMapHeight(map);
    std::int64_t nx = x + Horizontal(d) * s;
    std::int64_t ny = y + Vertical(d) * s;
    // Without looping, the target column must lie in 0 .. cols - 2. A tall body moving by single
    // cells has its row tested one lower.
    if (!map.loopX && (nx < 0 || nx > cols - 2)) return false;
    const std::int64_t e = s == 1 && c.tallBody ? 1 : 0;
    if (!map.loopY && (ny + e < 0 || ny + e > rows - 1)) return false;
    if (map.loopX) nx = Wrap(nx, cols);
    if (map.loopY) ny = Wrap(ny, rows);
    // A through character passes anything once the edges allow the move.
    if (c.through) return true;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    // The tile left behind is tested in direction d and the tile entered in 10 - d, the opposite
    // keypad direction (2 with 8, 1 with 9).
    if (!IsTilePassable(map, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), d, 0, s) ||
        !IsTilePassable(map, static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny), 10 - d, 0, s)) {
        return false;
    }
    const std::int64_t wrappedX = Wrap(nx, cols), wrappedY = Wrap(ny, rows);
    // Both sides lie in 0 .. span - 1 after wrapping, so "apart by k modulo
    // the span" is a difference of k or k - span: no division per event.
    const auto touchesColumn = [&](std::int64_t column) {
        const std::int64_t apart = Wrap(column, cols) - wrappedX;
        // Columns within one cell count as touching, also across the wrap. With 40 columns, column
        // 39 touches a mover at column 0, since apart = 39 = cols - 1.
        return apart >= -1 && apart <= 1 ? true : cols > 0 && (apart == cols - 1 || apart == 1 - cols);
    };
    const auto touchesRow = [&](std::int64_t row, bool tall) {
        const std::int64_t apart = Wrap(row, rows) - wrappedY;
        // A tall event also occupies the row above its own, so it touches a mover one row above
        // it.
        return apart == 0 || (tall && (apart == 1 || (rows > 0 && apart == 1 - rows)));
    };
    const bool partyMover = c.isPlayer || c.isFollower;
    for (const Game_Event& event : map.events) {
        if (event.id == c.id || event.through) continue;
        if (!touchesRow(event.y, event.tallBody != 0) || !touchesColumn(event.x)) continue;
        // Any touching event blocks characters outside the party. Player and followers are blocked
        // only by events that show a graphic or tile.
        if (!partyMover || ShowsSomething(event)) return false;
    }
    // The player blocks other characters only when the moving character itself shows something.
    if (!c.isPlayer) {
        const Game_Player& player = GamePlayer;
        if (!player.through && touchesColumn(player.x) && touchesRow(player.y, player.tallBody != 0) &&
            ShowsSomething(c)) {
            return false;
        }
    }
    return true;
}

bool CanMoveFrom(const Game_Character& c, std::int64_t x, std::int64_t y, std::int32_t d) {
    const std::int32_t s = c.stepSize;
    if (!CanMovePass(c, x, y, d, s)) return false;
    // A tall body stepping single cells must also clear the row above its origin.
    if (s == 1 && c.tallBody) return CanMovePass(c, x, y - 1, d, 1);
    return true;
}

void Face(Game_Character& c, std::int32_t d) {
    // A fixed direction ignores the turn and also keeps stopTime.
    if (c.directionFixed) return;
    c.direction = static_cast<std::int16_t>(d);
    c.stopTime = 0;
}

void PushTrail(Game_Character& c, std::int32_t d) {
    // Only the player records a trail; the cast finds the Game_Player behind the flag.
    if (!c.isPlayer) return;
    if (Game_Player* player = dynamic_cast<Game_Player*>(&c)) PushTrailDirection(*player, d);
}

// The cell moves by one step; the drawn position follows in the glide.
void Shift(Game_Character& c, std::int32_t d) {
    c.x = Clamp32(c.x + Horizontal(d) * c.stepSize);
    c.y = Clamp32(c.y + Vertical(d) * c.stepSize);
}

bool MoveStraight(Game_Character& c, std::int32_t d, bool turn) {
    // With `turn`, the character faces d even when the step is then blocked.
    if (turn) Face(c, d);
    if (!CanMove(c, c.x, c.y, d)) {
        // A blocked step left or up drops the sub offset on that axis.
        if (d == 4) c.subX = 0;
        if (d == 8) c.subY = 0;
        return false;
    }
    Face(c, d);
    Shift(c, d);
    c.stopTime = 0;
    PushTrail(c, d);
    c.lastStepDirection = d;
    // After a step down or right, a leftover sub offset is dropped when the next cell that way is
    // blocked.
    if (d == 2 && c.subY >= 1 && !CanMove(c, c.x, c.y, 2)) c.subY = 0;
    if (d == 6 && c.subX >= 1 && !CanMove(c, c.x, c.y, 6)) c.subX = 0;
    return true;
}

// The facing of a diagonal step for a character without eight-direction
// graphics keeps a horizontal facing that already points the same way.
std::int32_t DiagonalFacing(const Game_Character& c, std::int32_t d) {
    if (c.eightDirGraphic) return d;
    const std::int32_t h = Horizontal(d) < 0 ? 4 : 6;
    const std::int32_t v = Vertical(d) > 0 ? 2 : 8;
    // For d = 7 (h 4, v 8), a character facing 6 turns to 4 and any other facing gives 8.
    return c.direction == 10 - h ? h : v;
}

// An orthogonal part of a blocked diagonal.
bool Slide(Game_Character& c, std::int32_t d, std::int32_t facing) {
    if (!CanMove(c, c.x, c.y, d)) return false;
    Face(c, facing);
    Shift(c, d);
    c.stopTime = 0;
    PushTrail(c, d);
    c.lastStepDirection = d;
    return true;
}

bool MoveDiagonal(Game_Character& c, std::int32_t d, bool turn) {
    const std::int32_t facing = DiagonalFacing(c, d);
    if (turn) Face(c, facing);
    const std::int32_t h = Horizontal(d) < 0 ? 4 : 6;
    const std::int32_t v = Vertical(d) > 0 ? 2 : 8;
    const std::int64_t s = c.stepSize;
    // The diagonal is open only when both single steps and both L-shaped paths to the diagonal
    // cell are passable.
    const bool open = CanMove(c, c.x, c.y, v) && CanMoveFrom(c, c.x, c.y + Vertical(v) * s, h) &&
                      CanMove(c, c.x, c.y, h) && CanMoveFrom(c, c.x + Horizontal(h) * s, c.y, v);
    enum { kNone, kDiagonal, kHorizontal, kVertical } taken = kNone;
    if (open) {
        c.lastStepDirection = d;
        Face(c, facing);
        Shift(c, d);
        c.stopTime = 0;
        PushTrail(c, d);
        taken = kDiagonal;
    } else if (c.slideAlways || c.slideOnce) {
        // After a vertical step the horizontal slide is tried first, and otherwise the vertical
        // one, so repeated blocked diagonals alternate axes.
        if (c.lastStepDirection == v) {
            if (Slide(c, h, facing)) taken = kHorizontal;
            else if (Slide(c, v, facing)) taken = kVertical;
        } else {
            if (Slide(c, v, facing)) taken = kVertical;
            else if (Slide(c, h, facing)) taken = kHorizontal;
        }
    }
    if (taken == kNone) return false;
    const auto clearYIfBelowBlocked = [&] { if (!CanMove(c, c.x, c.y, 2)) c.subY = 0; };
    const auto clearXIfRightBlocked = [&] { if (!CanMove(c, c.x, c.y, 6)) c.subX = 0; };
    // Which sub offsets are dropped depends on the diagonal and on which part was actually taken.
    switch (d) {
        case 1:
            if (taken == kHorizontal) c.subY = 0;
            else {
                if (taken == kVertical) c.subX = 0;
                clearYIfBelowBlocked();
            }
            break;
        case 3:
            if (taken == kVertical) clearYIfBelowBlocked();
            else clearXIfRightBlocked();
            break;
        case 7:
            if (taken == kHorizontal) c.subY = 0;
            if (taken == kVertical) c.subX = 0;
            break;
        default:  // 9
            if (taken == kDiagonal) clearXIfRightBlocked();
            if (taken == kHorizontal) c.subY = 0;
            if (taken == kVertical) c.subX = 0;
            break;
    }
    return true;
}

// The signed distance on one axis; on a looping axis the shortest way round
// (ties keep the direct one).
std::int64_t AxisDelta(std::int64_t own, std::int64_t target, bool loops, std::int64_t span) {
    std::int64_t delta = own - target;
    if (!loops) return delta;
    // With a span of 40, own 2 and target 38, the direct delta -36 becomes 4 by adding the span.
    for (const std::int64_t other : {delta - span, delta + span}) {
        if (std::llabs(other) < std::llabs(delta)) delta = other;
    }
    return delta;
}

void DeltaTo(const Game_Character& c, std::int64_t tx, std::int64_t ty, std::int64_t& dx, std::int64_t& dy) {
    dx = AxisDelta(c.x, tx, MapState.loopX != 0, 2LL * GetMapWidth(MapState));
    dy = AxisDelta(c.y, ty, MapState.loopY != 0, 2LL * GetMapHeight(MapState));
}

std::int32_t DiagonalOf(std::int32_t h, std::int32_t v) {
    // (4, 2) gives 1, (6, 2) gives 3, (4, 8) gives 7, and (6, 8) gives 9.
    return v == 2 ? (h == 4 ? 1 : 3) : (h == 4 ? 7 : 9);
}

void Approach(Game_Character& c, std::int64_t tx, std::int64_t ty, StepFunction step = MoveCharacter) {
    std::int64_t dx = 0, dy = 0;
    DeltaTo(c, tx, ty, dx, dy);
    if (dx == 0 && dy == 0) return;
    // Deltas are own minus target, so a positive dx means the target lies left and the step is 4.
    const std::int32_t h = dx > 0 ? 4 : 6, v = dy > 0 ? 8 : 2;
    if (MoveDirections() == 8) {
        // slideOnce lets this one diagonal slide along a blocking wall.
        c.slideOnce = 1;
        if (dx != 0 && dy != 0) step(c, DiagonalOf(h, v), true);
        else step(c, dx != 0 ? h : v, true);
        return;
    }
    // Direction settings other than 4 and 8 make no move.
    if (MoveDirections() != 4) return;
    std::int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    // A tie is broken randomly by favouring one axis by 1. The longer axis is stepped first, and
    // the other only if the first step left the character not moving.
    if (ax == ay) ((GameRandom(kGameRandomStep, 0) & 1) == 0 ? ax : ay) += 1;
    if (ax > ay) {
        step(c, h, true);
        if (!UpdateMovingFlag(c) && dy != 0) step(c, v, true);
    } else {
        step(c, v, true);
        if (!UpdateMovingFlag(c) && dx != 0) step(c, h, true);
    }
}

// True when neither axis exceeds three times the other: (3, 1) is near diagonal and (4, 1) is not.
bool NearDiagonal(std::int64_t ax, std::int64_t ay) { return ax != 0 && ay != 0 && ax <= 3 * ay && ay <= 3 * ax; }

// The player's cell as a turn sees it: one further on an axis where the
// player stands at least a quarter tile into the next cell.
void TurnDeltas(const Game_Character& c, std::int64_t& gx, std::int64_t& gy) {
    const Game_Player& p = GamePlayer;
    const std::int32_t quarter = Tile() / 4;
    DeltaTo(c, static_cast<std::int64_t>(p.x) + (p.subX >= quarter ? 1 : 0),
            static_cast<std::int64_t>(p.y) + (p.subY >= quarter ? 1 : 0), gx, gy);
}

// Moves one axis by `delta` pixels, cell by cell.
void PixelAxis(Game_Character& c, std::int64_t delta, bool horizontal) {
    // Pixels per cell, at least 1. With a 32-pixel tile that is 16.
    const std::int64_t half = std::max(1, Tile() / 2);
    std::int32_t& cell = horizontal ? c.x : c.y;
    std::int32_t& sub = horizontal ? c.subX : c.subY;
    std::int32_t& pixel = horizontal ? c.pixelX : c.pixelY;
    const std::int32_t forward = horizontal ? 6 : 2, backward = horizontal ? 4 : 8;
    const auto sideBlocked = [&](std::int32_t step) {
        // The neighbouring cell along the move cannot move across it while
        // the character stands between cells on the other axis.
        if (horizontal) return c.subY >= 1 && !CanMove(c, c.x + step, c.y, 2);
        return c.subX >= 1 && !CanMove(c, c.x, c.y + step, 6);
    };
    std::int64_t px = pixel;
    // An offset from a save far outside its cell would keep the walk going
    // for millions of cells: no more crossings than the move itself needs.
    std::int64_t crossings = std::llabs(delta) / half + 2;
    // Example: sub 10, delta 10, half 16. The first pass crosses into the next cell (px + 64,
    // delta -6). The second pass leaves sub 4 (px - 24), a net move of 40 units, or 10 pixels.
    if (delta > 0) {
        while (crossings-- > 0) {
            if (!CanMove(c, c.x, c.y, forward) || sideBlocked(1)) {
                // When blocked going forward, the character returns to the start of its cell.
                px -= 4LL * sub;
                sub = 0;
                break;
            }
            if (sub + delta < half) {
                sub = static_cast<std::int32_t>(sub + delta);
                px += 4 * delta;
                break;
            }
            cell = Clamp32(static_cast<std::int64_t>(cell) + 1);
            c.pixelCellCrossed = 1;
            px += 4 * half;
            delta -= half;
            if (delta == 0) break;
        }
    } else if (delta < 0) {
        while (crossings-- > 0) {
            if (!CanMove(c, c.x, c.y, backward) || sideBlocked(-1)) {
                // When blocked going back, it retreats at most to the start of its cell, never
                // past it.
                const std::int64_t back = std::max<std::int64_t>(delta, -static_cast<std::int64_t>(sub));
                px += 4 * back;
                sub = static_cast<std::int32_t>(sub + back);
                break;
            }
            if (sub + delta >= 0) {
                sub = static_cast<std::int32_t>(sub + delta);
                px += 4 * delta;
                break;
            }
            cell = Clamp32(static_cast<std::int64_t>(cell) - 1);
            c.pixelCellCrossed = 1;
            px -= 4 * half;
            delta += half;
            if (delta == 0) break;
        }
    }
    pixel = Clamp32(px);
}

// Moves `value` toward `target` by `step`, never past it.
std::int32_t Toward(std::int32_t value, std::int64_t target, std::int64_t step) {
    const std::int64_t v = value;
    if (target > v) return Clamp32(std::min(v + step, target));
    return Clamp32(std::max(v - step, target));
}

}  // namespace

bool CanMove(const Game_Character& character, std::int32_t x, std::int32_t y, std::int32_t d) {
    // The int64 origin lets the pass test check a diagonal's intermediate cells without overflow.
    return CanMoveFrom(character, x, y, d);
}

// The cell is taken when a visible, non-through event stands in its column or the one left of it.
// Its row counts too, or the row below for a tall event. Positions wrap by the map size.
bool IsCellFreeOfEvents(std::int32_t x, std::int32_t y) {
    const std::int64_t cols = 2LL * GetMapWidth(MapState), rows = 2LL * GetMapHeight(MapState);
    for (const Game_Event& event : MapState.events) {
        if (event.through || !ShowsSomething(event)) continue;
        const std::int64_t ex = Wrap(event.x, cols), ey = Wrap(event.y, rows);
        const bool column = ex == Wrap(static_cast<std::int64_t>(x) - 1, cols) || ex == Wrap(x, cols);
        const bool row = ey == Wrap(y, rows) || (event.tallBody && ey == Wrap(static_cast<std::int64_t>(y) - 1, rows));
        if (column && row) return false;
    }
    return true;
}

bool MoveCharacter(Game_Character& character, std::int32_t d, bool turn) {
    switch (d) {
        case 2: case 4: case 6: case 8: return MoveStraight(character, d, turn);
        case 1: case 3: case 7: case 9: return MoveDiagonal(character, d, turn);
        default: return false;
    }
}

// With eight directions the mask picks any entry; with four, only 2, 4, 6 and 8.
void MoveRandom(Game_Character& character, StepFunction step) {
    static constexpr std::int32_t kDirections[8] = {2, 4, 6, 8, 1, 3, 7, 9};
    const int directions = MoveDirections();
    if (directions != 8 && directions != 4) return;
    const std::int32_t r = GameRandom(kGameRandomStep, 0) & (directions == 8 ? 7 : 3);
    step(character, kDirections[r], false);
}

void MoveTowardPlayer(Game_Character& character, StepFunction step) {
    Approach(character, GamePlayer.x, GamePlayer.y, step);
}

void MoveTowardTarget(Game_Character& character, bool byCharacter, std::int32_t a, std::int32_t b) {
    if (!byCharacter) {
        // Target tile coordinates are doubled into cells.
        Approach(character, 2LL * a, 2LL * b);
        return;
    }
    // -1 and ids below -7 name no character.
    if (a == -1 || a < -7 || MapState.events.empty()) return;
    const Game_Character* target = nullptr;
    if (a >= 0) {
        const int index = FindMapEventIndex(MapState.map, a);
        if (index >= 0 && static_cast<std::size_t>(index) < MapState.events.size()) {
            target = &MapState.events[static_cast<std::size_t>(index)];
        }
    } else if (a == -2) {
        target = &GamePlayer;
    } else {
        const std::size_t member = static_cast<std::size_t>(-a - 3);
        if (member < GamePlayer.party.size()) target = &GamePlayer.party[member];
    }
    if (!target) return;
    const std::int32_t quarter = Tile() / 4;
    // A target standing a quarter tile or more into the next cell counts as being in that cell, as
    // in TurnDeltas.
    Approach(character, static_cast<std::int64_t>(target->x) + (target->subX >= quarter ? 1 : 0),
             static_cast<std::int64_t>(target->y) + (target->subY >= quarter ? 1 : 0));
}

void MoveAwayFromPlayer(Game_Character& character) {
    std::int64_t dx = 0, dy = 0;
    DeltaTo(character, GamePlayer.x, GamePlayer.y, dx, dy);
    if (dx == 0 && dy == 0) return;
    // The directions point away from the player, the opposite of Approach.
    const std::int32_t h = dx > 0 ? 6 : 4, v = dy > 0 ? 2 : 8;
    std::int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    const int directions = MoveDirections();
    // With older data, an eight-direction setting falls through to the four-direction flight.
    if (directions == 8 && DataVersionAtLeast(kFleeInEightFromVersion)) {
        character.slideOnce = 1;
        if (NearDiagonal(ax, ay)) MoveCharacter(character, DiagonalOf(h, v), true);
        else MoveCharacter(character, ax > ay ? h : v, true);
        return;
    }
    if (directions != 8 && directions != 4) return;
    if (ax == ay) ((GameRandom(kGameRandomStep, 0) & 1) != 0 ? ay : ax) += 1;
    if (ax > ay) {
        MoveCharacter(character, h, true);
        if (!UpdateMovingFlag(character) && dy != 0) MoveCharacter(character, v, true);
    } else {
        MoveCharacter(character, v, true);
        if (!UpdateMovingFlag(character) && dx != 0) MoveCharacter(character, h, true);
    }
}

void StepBackward(Game_Character& character) {
    static constexpr std::int32_t kOpposite[10] = {0, 9, 8, 7, 6, 0, 4, 3, 2, 1};
    // The direction is held fixed for the step, so the character backs off while keeping its
    // facing. Direction 5 maps to 0, which makes no move.
    const std::uint8_t fixed = character.directionFixed;
    character.directionFixed = 1;
    const std::int32_t d = character.direction;
    if (d >= 1 && d <= 9) MoveCharacter(character, kOpposite[d], false);
    character.directionFixed = fixed;
}

namespace {

// A quarter turn: the new direction by the old one, from the table of the
// character's graphic (eight directions or four).
void TurnByTable(Game_Character& character, const std::int16_t (&eight)[10], const std::int16_t (&four)[10]) {
    if (character.directionFixed) return;
    const std::int32_t d = character.direction;
    if (d >= 0 && d <= 9) character.direction = (character.eightDirGraphic ? eight : four)[d];
    character.stopTime = 0;
}

}  // namespace

void FaceDirection(Game_Character& character, std::int32_t d) {
    if (d == 1 || d == 3 || d == 7 || d == 9) d = DiagonalFacing(character, d);
    Face(character, d);
}

// With four-direction graphics, 2 becomes 4, 4 becomes 8, 8 becomes 6 and 6 becomes 2. With eight,
// 2 becomes 1.
void TurnRight90(Game_Character& character) {
    static constexpr std::int16_t kEight[10] = {0, 4, 1, 2, 7, 5, 3, 8, 9, 6};
    static constexpr std::int16_t kFour[10] = {0, 1, 4, 3, 8, 5, 2, 7, 6, 9};
    TurnByTable(character, kEight, kFour);
}

void TurnLeft90(Game_Character& character) {
    static constexpr std::int16_t kEight[10] = {0, 2, 3, 6, 1, 5, 9, 4, 7, 8};
    static constexpr std::int16_t kFour[10] = {0, 1, 6, 3, 2, 5, 8, 7, 4, 9};
    TurnByTable(character, kEight, kFour);
}

void TurnTowardPlayer(Game_Character& character) {
    if (character.directionFixed) return;
    std::int64_t gx = 0, gy = 0;
    TurnDeltas(character, gx, gy);
    if (gx == 0 && gy == 0) return;
    const std::int64_t ax = std::llabs(gx), ay = std::llabs(gy);
    if (!NearDiagonal(ax, ay)) {
        // gx is own minus player, so a positive gx faces 4, toward a player on the left. Equal
        // axes face vertically.
        Face(character, ay < ax ? (gx <= 0 ? 6 : 4) : (gy > 0 ? 8 : 2));
        return;
    }
    Face(character, DiagonalFacing(character, DiagonalOf(gx > 0 ? 4 : 6, gy > 0 ? 8 : 2)));
}

void TurnAwayFromPlayer(Game_Character& character) {
    if (character.directionFixed) return;
    std::int64_t gx = 0, gy = 0;
    TurnDeltas(character, gx, gy);
    if (gx == 0 && gy == 0) return;
    const std::int64_t ax = std::llabs(gx), ay = std::llabs(gy);
    // Eight-direction facing needs both the setting and data version 220 or later. Otherwise a tie
    // faces vertically away.
    const bool eight = MoveDirections() == 8 && DataVersionAtLeast(kFleeInEightFromVersion);
    if (eight && NearDiagonal(ax, ay)) {
        Face(character, DiagonalFacing(character, DiagonalOf(gx > 0 ? 6 : 4, gy > 0 ? 2 : 8)));
        return;
    }
    Face(character, ay >= ax ? (gy <= 0 ? 8 : 2) : (gx <= 0 ? 4 : 6));
}

void TurnTowardMotion(Game_Character& character, std::int32_t dx, std::int32_t dy) {
    static constexpr std::int16_t kSectors[9] = {8, 9, 6, 3, 2, 1, 4, 7, 8};
    if (!character.eightDirGraphic || character.directionFixed) return;
    const double up = static_cast<double>(-static_cast<std::int64_t>(dy));
    // Tenths of a degree clockwise from up, wrapped to 0-3599, each sector 45 degrees wide and
    // centred on its direction. dx = 1 and dy = -1 give 450, hence sector 1, direction 9. The last
    // sector (3375-3599) again reads 8.
    std::int32_t tenths = static_cast<std::int32_t>(std::atan2(static_cast<double>(dx), up) * 1800.0 / std::numbers::pi);
    tenths = ((tenths % 3600) + 3600) % 3600;
    character.direction = kSectors[(tenths + 225) / 450];
    character.stopTime = 0;
}

void JumpCharacter(Game_Character& character, std::int32_t dx, std::int32_t dy) {
    const std::int64_t jx = static_cast<std::int64_t>(dx) * character.stepSize;
    const std::int64_t jy = static_cast<std::int64_t>(dy) * character.stepSize;
    const bool moves = jx != 0 || jy != 0;
    if (moves && !character.directionFixed) {
        character.stopTime = 0;
        // The larger axis decides the facing; equal axes face vertically.
        character.direction = static_cast<std::int16_t>(std::llabs(jx) > std::llabs(jy) ? (jx < 0 ? 4 : 6) : (jy < 0 ? 8 : 2));
    }
    const std::int64_t nx = character.x + jx, ny = character.y + jy;
    // A target outside the int range names no cell.
    if (nx != Clamp32(nx) || ny != Clamp32(ny)) return;
    // Only a jump that moves is tested, with direction 0, at its landing cell.
    if (moves && !CanMove(character, static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny), 0)) return;
    if (character.walkAnimation || character.stepAnimation) character.pattern = character.restPattern;
    character.animationTime = 0.0;
    character.directionBeforeEvent = 0;
    character.x = static_cast<std::int32_t>(nx);
    character.y = static_cast<std::int32_t>(ny);
    const double fx = static_cast<double>(jx), fy = static_cast<double>(jy);
    const std::int64_t length = static_cast<std::int64_t>(std::sqrt(fx * fx + fy * fy));
    // Length 2 at move speed 4 gives (2 - 4 + 15) / 2 = 6, so the jump lasts 12 frames.
    character.jumpHalf = Clamp32((length - character.moveSpeed + 15) / 2);
    character.jumpTime = Clamp32(2LL * character.jumpHalf);
    character.stopTime = 0;
}

void MoveCharacterByPixels(Game_Character& character, std::int32_t dx, std::int32_t dy) {
    // A huge request can neither walk millions of cells nor overflow the
    // pixel position: one map width or height per call.
    const std::int64_t spanX = static_cast<std::int64_t>(GetMapWidth(MapState)) * Tile();
    const std::int64_t spanY = static_cast<std::int64_t>(GetMapHeight(MapState)) * Tile();
    const std::int64_t mx = std::clamp<std::int64_t>(dx, -spanX, spanX);
    const std::int64_t my = std::clamp<std::int64_t>(dy, -spanY, spanY);
    // The request counters keep the full dx and dy; only the walk is capped.
    character.pixelRequestX = Clamp32(static_cast<std::int64_t>(character.pixelRequestX) + dx);
    character.pixelRequestY = Clamp32(static_cast<std::int64_t>(character.pixelRequestY) + dy);
    const std::int32_t stepSize = character.stepSize;
    // With step size 1, CanMove tests single cells while walking; the old step size is restored
    // afterwards.
    character.stepSize = 1;
    const std::int32_t oldX = character.pixelX, oldY = character.pixelY;
    if (mx != 0) {
        character.pixelMoveActive = 1;
        PixelAxis(character, mx, true);
    }
    if (my != 0) {
        character.pixelMoveActive = 1;
        PixelAxis(character, my, false);
    }
    // The per-call move is accumulated in pixels (units divided by 4). Other code reads these
    // counters and UpdateCharacter rolls them.
    character.pixelMovedX = Clamp32(character.pixelMovedX + (static_cast<std::int64_t>(character.pixelX) - oldX) / 4);
    character.pixelMovedY = Clamp32(character.pixelMovedY + (static_cast<std::int64_t>(character.pixelY) - oldY) / 4);
    character.stepSize = stepSize;
    if (character.isPlayer && !GameScreenState.scrollLock) {
        FollowPlayerByPixels(oldX, oldY, character.pixelX, character.pixelY);
    }
}

void PushTrailDirection(Game_Player& player, std::int32_t d) {
    // While followers are held, only the latest direction is kept; otherwise it is pushed on the
    // front of the trail.
    if (player.followersHeld) player.heldDirection = d;
    else player.trail.insert(player.trail.begin(), d);
    player.trailChanged = 1;
}

std::int32_t AnimationWait(std::int32_t speed) { return g_animationWaits[std::clamp(speed, 0, 6)]; }

void AdvanceTowardCell(Game_Character& c) {
    const std::int32_t speed = std::clamp<std::int32_t>(c.moveSpeed, 0, 6);
    // The speed row of GameBasic differs for party members and other characters: speed 3 reads row
    // 7 or row 8. Without that row the speed is 2 to the power of the move speed.
    const std::size_t row = static_cast<std::size_t>(1 + 2 * speed + (c.isFollower || c.isPlayer ? 0 : 1));
    const std::int64_t base = row < GameBasic.shorts.size() ? GameBasic.shorts[row] : (1LL << speed);
    const std::int64_t v = base * Factor();
    const std::int64_t cell = 2LL * Tile();
    const std::int64_t tx = cell * c.x + 4LL * c.subX, ty = cell * c.y + 4LL * c.subY;
    const auto slanted = [&](std::int32_t percent) { return std::max<std::int64_t>(1, v * percent / 100); };
    // An axis glides at full speed only when the other axis has arrived; otherwise it uses the
    // diagonal percentage, at least 1 per update.
    if (ty > c.pixelY) c.pixelY = Toward(c.pixelY, ty, c.pixelX == tx ? v : slanted(DiagonalSpeedY));
    if (tx < c.pixelX) c.pixelX = Toward(c.pixelX, tx, c.pixelY == ty ? v : slanted(DiagonalSpeedX));
    if (tx > c.pixelX) c.pixelX = Toward(c.pixelX, tx, c.pixelY == ty ? v : slanted(DiagonalSpeedX));
    if (ty < c.pixelY) c.pixelY = Toward(c.pixelY, ty, c.pixelX == tx ? v : slanted(DiagonalSpeedY));
    if (c.pixelX - 4LL * c.subX > cell * c.x && c.pixelY - 4LL * c.subY == cell * c.y) c.slideOnce = 0;
    // stopTime counts only after both axes reach the cell.
    if (c.pixelX == tx && c.pixelY == ty) c.stopTime = Clamp32(static_cast<std::int64_t>(c.stopTime) + Factor());
    if (c.walkAnimation) c.animationTime += Factor();
    else if (c.stepAnimation) c.animationTime += 0.75 * Factor();
}

void UpdateCharacter(Game_Character& c) {
    const std::int32_t patterns = GameByteSetting(7) == 5 ? 5 : 3;
    if (!g_waitsAdjusted) {
        g_waitsAdjusted = true;
        if (patterns == 5) {
            // With five patterns the waits are scaled once: 6 becomes 3, 60 becomes 40, and 84
            // becomes 63.
            for (int k = 1; k <= 4; ++k) g_animationWaits[k] /= 2;
            g_animationWaits[5] = g_animationWaits[5] * 2 / 3;
            g_animationWaits[6] = g_animationWaits[6] * 3 / 4;
        }
    }
    const std::int32_t f = Factor();
    const std::int64_t cell = 2LL * Tile();
    if (c.jumpTime > 0) {
        const std::int64_t t = std::max(0, c.jumpTime - f);
        c.jumpTime = static_cast<std::int32_t>(t);
        // Each frame closes 1/(t + 1) of the remaining distance, so the position reaches the cell
        // exactly when t becomes 0.
        c.pixelX = Clamp32((c.pixelX * t + cell * c.x + 4LL * c.subX) / (t + 1));
        c.pixelY = Clamp32((c.pixelY * t + cell * c.y + 4LL * c.subY) / (t + 1));
    } else if (UpdateMovingFlag(c) || c.pixelMoveActive) {
        AdvanceTowardCell(c);
    } else {
        if (c.animateInPlace == 1 && c.walkAnimation) c.animationTime += f;
        else if (c.stepAnimation) c.animationTime += 0.75 * f;
        else if (c.pattern != c.restPattern) c.animationTime += f;
        c.stopTime = Clamp32(static_cast<std::int64_t>(c.stopTime) + f);
    }
    if (c.flashLeft > 0) --c.flashLeft;
    if (c.blinkPeriod > 0) {
        const std::int64_t span = c.blinkMode == 0 ? 2LL * c.blinkPeriod : c.blinkPeriod;
        c.blinkPhase = static_cast<std::int32_t>(Wrap(static_cast<std::int64_t>(c.blinkPhase) + 1, span));
    }
    if (c.shakeSwings > 0) {
        const std::int64_t sign = (c.shakeSwings & 1) != 0 ? 1 : -1;
        // A half of 0 (only from a save) divides by 1.
        const std::int64_t half = c.shakeHalf > 0 ? c.shakeHalf : 1;
        const std::int64_t phase = c.shakePhase;
        std::int64_t ox = 0, oy = 0;
        // The offset rises linearly to the full shake at half and falls back over the next half.
        // Its sign alternates with the parity of the remaining swings.
        if (phase < half) {
            ox = c.shakeX * phase / half;
            oy = c.shakeY * phase / half;
        } else {
            ox = c.shakeX - c.shakeX * (phase - half) / half;
            oy = c.shakeY - c.shakeY * (phase - half) / half;
        }
        c.shakeOffsetX = Clamp32(ox * sign);
        c.shakeOffsetY = Clamp32(oy * sign);
        c.shakePhase = Clamp32(phase - 1);
        if (c.shakePhase <= 0) {
            // From 100000 up, the count toggles between two neighbouring values instead of
            // counting down, so the shake never ends.
            if (c.shakeSwings >= 100000) c.shakeSwings += (c.shakeSwings & 1) == 0 ? 1 : -1;
            else --c.shakeSwings;
            c.shakePhase = Clamp32(2LL * c.shakeHalf);
        }
    }
    if (c.shakeSwings <= 0) c.shakeOffsetX = c.shakeOffsetY = 0;
    if (c.opacityOffsetLeft > 0) --c.opacityOffsetLeft;
    if (c.animationTime > AnimationWait(c.animationSpeed)) {
        // A character that has stood still longer than one update returns to its rest pattern,
        // unless it steps in place or animates in place.
        if (!c.stepAnimation && c.stopTime > f && c.animateInPlace == 0) {
            c.pattern = c.restPattern;
            c.patternStep = 0;
        } else if (GameByteSetting(34) != 0) {
            c.patternStep = static_cast<std::int16_t>(Wrap(c.patternStep + 1, patterns));
            c.pattern = static_cast<std::int16_t>(Wrap(c.cycleBase + c.patternStep, patterns));
        } else if (patterns == 3) {
            c.patternStep = static_cast<std::int16_t>(Wrap(c.patternStep + 1, 4));
            // Three patterns cycle base, base + 1, base, base - 1.
            c.pattern = static_cast<std::int16_t>(c.patternStep <= 1 ? c.cycleBase + c.patternStep
                                                                     : c.cycleBase - c.patternStep + 2);
        } else {
            c.patternStep = static_cast<std::int16_t>(Wrap(c.patternStep + 1, 8));
            // Five patterns cycle base, +1, +2, +1, base, -1, -2, -1 around the base.
            c.pattern = static_cast<std::int16_t>(c.patternStep <= 4 ? c.cycleBase - std::abs(2 - c.patternStep) + 2
                                                                     : c.cycleBase + std::abs(6 - c.patternStep) - 2);
        }
        c.animationTime = 0.0;
    }
    if (c.waitTime > 0) c.waitTime = Clamp32(static_cast<std::int64_t>(c.waitTime) - f);
    else if (!c.isPlayer && c.forcedRoute) RunMoveRoute(c);
    // The moving flags and pixel counters are shifted last, so MovedLately and the counter checks
    // in the variable command see the last three frames.
    c.movingTwoFramesAgo = c.movingLastFrame;
    c.movingLastFrame = c.moving;
    c.pixelMovedPrev2X = c.pixelMovedPrevX;
    c.pixelMovedPrevX = c.pixelMovedX;
    c.pixelMovedPrev2Y = c.pixelMovedPrevY;
    c.pixelMovedPrevY = c.pixelMovedY;
}

}  // namespace runtime
