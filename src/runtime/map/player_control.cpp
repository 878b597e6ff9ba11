/*
 * Moves the player from the direction keys, scrolls the display after it, walks up to five party
 * members along the player's trail and pixel history, and asks map events the player stands on,
 * touches or faces to start. UpdatePlayer drives a frame: the input phase steps the player, and
 * the update phase moves it, records its pixel motion, updates followers, moves the camera, wraps
 * looping maps and runs routes and touch checks. Positions are cells of half a tile, and drawn
 * positions are quarter pixels, so one cell spans 2*TileOf() drawn units. Each of the three
 * StartEvents functions refuses while the main interpreter is busy and only sets the event's
 * request flag.
 */
#include "runtime/map/player_control.h"

#include <algorithm>
#include <limits>

#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/character_movement.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_state.h"
#include "runtime/map/move_route.h"
#include "runtime/map/tile_query.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"

namespace runtime {

namespace {

// UpdateFollowers moves only the first five party members, while GatherFollowers still places
// every member.
constexpr std::size_t kMaxFollowers = 5;
// GatherFollowers refills the trail with this many zeros, which UpdateFollowers treats as no step.
constexpr std::size_t kTrailLength = 100;

// A TileSize of zero or less falls back on 32, so the camera and wrap arithmetic never work with
// an empty tile.
std::int32_t TileOf() { return TileSize > 0 ? TileSize : 32; }

// Saturates a 64-bit result at the int32 limits instead of letting the narrowing cast wrap.
std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Directions follow the numeric keypad. 3, 6 and 9 go right (+1) and 1, 4 and 7 go left (-1);
// StepY makes 1 to 3 down (+1) and 7 to 9 up (-1). 5 or any other value gives 0.
std::int64_t StepX(std::int32_t d) { return d == 3 || d == 6 || d == 9 ? 1 : d == 1 || d == 4 || d == 7 ? -1 : 0; }
std::int64_t StepY(std::int32_t d) { return d >= 1 && d <= 3 ? 1 : d >= 7 && d <= 9 ? -1 : 0; }

// Only an event that has commands and an eraseFrames of -1 gets a start request.
void Start(Game_Event& event) {
    if (!event.commands.empty() && event.eraseFrames == -1) event.startRequest = 1;
}

// The start-area extension of the active page: option bytes 1 and 2.
std::int64_t Reach(const Game_Event& event, std::size_t k) {
    // Missing bytes count as 0, so a page with a short option list reaches only its own cell.
    const std::vector<std::uint8_t>& bytes = event.activePage.optionBytes;
    return bytes.size() > k ? bytes[k] : 0;
}

// Gives 1 for a tall player; callers use it to widen event areas one cell upward.
std::int64_t PlayerTall() { return GamePlayer.tallBody ? 1 : 0; }

// Input permissions: the player update's own enables of up, down, left and
// right (an input switched on for event commands only does not walk).
bool Permitted(std::int64_t dx, std::int64_t dy) {
    // The four enable bytes are read as a run starting at kEnablePlayerUp, so their order in the
    // input state matters.
    const std::uint8_t* e = GameInput.enables + kEnablePlayerUp;  // up, down, left, right
    if (dy < 0 && !e[0]) return false;
    if (dy > 0 && !e[1]) return false;
    if (dx < 0 && !e[2]) return false;
    if (dx > 0 && !e[3]) return false;
    return true;
}

// Maps a step of -1, 0 or 1 on each axis back to its keypad code. For example, dx 1 and dy -1 read
// kCodes[0][2] = 9, and both zero give 0.
std::int32_t DirectionOf(std::int64_t dx, std::int64_t dy) {
    static constexpr std::int32_t kCodes[3][3] = {{7, 8, 9}, {4, 0, 6}, {1, 2, 3}};
    return kCodes[dy + 1][dx + 1];
}

// A diagonal whose vertical or horizontal part is refused becomes its
// permitted part; 0 when nothing is permitted.
std::int32_t PermittedDirection(std::int32_t d) {
    // Example: with up refused and right permitted, 9 (up-right) fails the full test, then
    // Permitted(1, 0) returns 6.
    const std::int64_t dx = StepX(d), dy = StepY(d);
    if (dx == 0 && dy == 0) return 0;
    if (Permitted(dx, dy)) return d;
    if (dx != 0 && dy != 0) {
        if (Permitted(dx, 0)) return DirectionOf(dx, 0);
        if (Permitted(0, dy)) return DirectionOf(0, dy);
    }
    return 0;
}

void ReadDirectionKeys(Game_Player& player) {
    // Setting 2 picks 8-way or 4-way keys; any other value leaves d at 0, so the player does not
    // move. In 4-way mode only the four straight codes pass.
    const int mode = GameByteSetting(2);
    std::int32_t d = 0;
    if (mode == 8) d = GameInput.dir8;
    else if (mode == 4) d = GameInput.dir4 == 2 || GameInput.dir4 == 4 || GameInput.dir4 == 6 || GameInput.dir4 == 8
                                ? GameInput.dir4 : 0;
    if (d < 1 || d > 9 || d == 5) return;
    d = PermittedDirection(d);
    if (d == 0) return;
    // Touch events at the cell one step ahead are started before MoveCharacter is called, with d 0
    // as a plain step.
    const std::int64_t s = player.stepSize;
    StartEventsTouchedAt(Clamp32(player.x + StepX(d) * s), Clamp32(player.y + StepY(d) * s), 0);
    MoveCharacter(player, d, !player.directionFixed);
}

// The display follows the player while it crosses the middle of the view.
void FollowWithCamera(Game_Player& player, std::int64_t ox, std::int64_t oy) {
    Game_MapState& map = MapState;
    const std::int64_t t = TileOf();
    // Screen sizes are divided by the scale, so vw and vh are the view in map pixels; a scale
    // below 2 counts as 1.
    const std::int64_t scale = ScreenScale >= 2 ? ScreenScale : 1;
    const std::int64_t vw = ScreenWidth / scale, vh = ScreenHeight / scale;
    const std::int64_t w = GetMapWidth(map), h = GetMapHeight(map);
    const std::int64_t nx = player.pixelX, ny = player.pixelY;
    // Both values are quarter pixels, so rx and ry are the player's offset from the display in
    // pixels. On a looping map a negative offset is taken one lap ahead.
    std::int64_t rx = nx / 4 - map.displayX / 4, ry = ny / 4 - map.displayY / 4;
    if (map.loopX && rx < 0 && w > 0) rx += w * t;
    if (map.loopY && ry < 0 && h > 0) ry += h * t;
    // In quarter pixels, limitX is where the player's left edge stands when it is centred: half
    // the view, plus the display offset, minus half a tile. With vw 320, offset 0 and t 32 it is
    // 2*(320-32) = 576, that is 144 pixels.
    const std::int64_t limitX = 2 * (vw + 2LL * GameScreenState.displayOffsetX - t);
    const std::int64_t limitY = 2 * (vh + 2LL * GameScreenState.displayOffsetY - t);
    const std::int64_t lapX = 4 * w * t, lapY = 4 * h * t;
    const auto wrap = [](std::int64_t v, std::int64_t lap) { return lap > 0 ? ((v % lap) + lap) % lap : v; };
    const auto clampTo = [](std::int64_t v, std::int64_t high) { return std::clamp<std::int64_t>(v, 0, std::max<std::int64_t>(high, 0)); };
    std::int64_t dx = map.displayX, dy = map.displayY;
    // Each axis scrolls only in the direction the player moved and only once the player is past
    // the centre that way, by exactly the player's own move. Non-looping maps clamp to 0 .. 4*(map
    // pixels - view), and looping ones wrap only on left or up moves.
    if (ny > oy && ry * 4 > limitY) {
        dy += ny - oy;
        dy = map.loopY ? dy : clampTo(dy, 4 * (h * t - vh));
    }
    if (nx < ox && rx * 4 < limitX) {
        dx -= ox - nx;
        dx = map.loopX ? wrap(dx, lapX) : std::max<std::int64_t>(dx, 0);
    }
    if (nx > ox && rx * 4 > limitX) {
        dx += nx - ox;
        dx = map.loopX ? dx : clampTo(dx, 4 * (w * t - vw));
    }
    if (ny < oy && ry * 4 < limitY) {
        dy -= oy - ny;
        dy = map.loopY ? wrap(dy, lapY) : std::max<std::int64_t>(dy, 0);
    }
    // A looping display that ran far ahead comes back by whole laps.
    if (map.loopX && std::llabs(dx) > (std::int64_t{1} << 30)) dx = wrap(dx, lapX);
    if (map.loopY && std::llabs(dy) > (std::int64_t{1} << 30)) dy = wrap(dy, lapY);
    map.displayX = Clamp32(dx);
    map.displayY = Clamp32(dy);
}

}  // namespace

// The player's drawn position is swapped for the new one only while the camera rule runs and is
// restored afterwards, so the player itself does not move here.
void FollowPlayerByPixels(std::int32_t oldX, std::int32_t oldY, std::int32_t newX, std::int32_t newY) {
    if (GameScreenState.scrollLock) return;
    // The camera rule reads the player's drawn position as the new one.
    Game_Player& player = GamePlayer;
    const std::int32_t keptX = player.pixelX, keptY = player.pixelY;
    player.pixelX = newX;
    player.pixelY = newY;
    FollowWithCamera(player, oldX, oldY);
    player.pixelX = keptX;
    player.pixelY = keptY;
}

namespace {

// A player standing on a cell past the edge of a looping map comes back
// in; the display moves with it unless it is locked.
void WrapAxis(std::int32_t& cell, std::int32_t& pixel, std::int32_t& display, std::int64_t tiles, bool locked) {
    const std::int64_t span = 2 * tiles, t = TileOf();
    // Cells are half tiles, so span is 2*tiles cells. Nothing happens while the cell is in range
    // or while the character is still between cells, that is while pixel differs from 2*t*cell.
    if (span <= 0 || (cell >= 0 && cell < span) || pixel != 2 * t * cell) return;
    if (locked) {
        // With the scroll locked only the cell wraps, and the pixel is rebuilt from it; the
        // display stays where it is.
        cell = Clamp32(((static_cast<std::int64_t>(cell) % span) + span) % span);
        pixel = Clamp32(2 * t * cell);
        return;
    }
    // laps is the number of whole spans to add. With span 40, cell -1 gives (1+39)/40 = 1 lap and
    // becomes 39, and cell 41 gives -1 and becomes 1. Pixel and display shift by the same
    // laps*span*2t, so the view does not jump.
    const std::int64_t laps = cell < 0 ? (-static_cast<std::int64_t>(cell) + span - 1) / span
                                       : -(static_cast<std::int64_t>(cell) / span);
    cell = Clamp32(cell + laps * span);
    pixel = Clamp32(pixel + laps * 4 * tiles * t);
    display = Clamp32(display + laps * 4 * tiles * t);
}

void TouchByPixels(Game_Player& p) {
    const std::int64_t dx = p.pixelRequestX, dy = p.pixelRequestY;
    // The touched cell is one ahead on each axis that has a request. Going left or up with subX or
    // subY of at least 1 takes the player's own x or y instead of one less.
    const std::int64_t cx = dx > 0 ? p.x + 1LL : dx < 0 ? p.x - 1LL + (p.subX >= 1 ? 1 : 0) : p.x;
    const std::int64_t cy = dy > 0 ? p.y + 1LL : dy < 0 ? p.y - 1LL + (p.subY >= 1 ? 1 : 0) : p.y;
    // The direction is built from the request's signs, so StartEventsTouchedAt can widen its test
    // for sub-cell offsets.
    const std::int32_t d = DirectionOf(dx > 0 ? 1 : dx < 0 ? -1 : 0, dy > 0 ? 1 : dy < 0 ? -1 : 0);
    StartEventsTouchedAt(Clamp32(cx), Clamp32(cy), d);
    TurnTowardMotion(p, p.pixelRequestX, p.pixelRequestY);
}

void RunUpdatePhase(Game_Player& player, std::int32_t startX, std::int32_t startY, bool movingAtStart) {
    // ox and oy hold the drawn position before this frame's move; the camera compares against them
    // after UpdateCharacter.
    const std::int64_t ox = player.pixelX, oy = player.pixelY;
    // startX and startY were taken before the input phase, so a step begun by the keys this frame
    // counts as a move.
    if (player.x != startX || player.y != startY) player.movedThisFrame = 1;
    UpdateCharacter(player);
    player.pixelHistoryChanged = 0;
    if (player.pixelMovedX != 0 || player.pixelMovedY != 0) {
        // The newest pixel motion goes to the front before UpdateFollowers runs, so index 0 is
        // this frame's move; UpdateFollowers trims from the back.
        player.pixelHistoryX.insert(player.pixelHistoryX.begin(), player.pixelMovedX);
        player.pixelHistoryY.insert(player.pixelHistoryY.begin(), player.pixelMovedY);
        player.pixelHistoryChanged = 1;
    }
    UpdateFollowers();
    const bool locked = GameScreenState.scrollLock != 0;
    if (!locked) FollowWithCamera(player, ox, oy);
    Game_MapState& map = MapState;
    // Wrapping comes after the camera, so the display shift in WrapAxis applies to the display
    // just computed.
    if (map.loopX) WrapAxis(player.x, player.pixelX, map.displayX, GetMapWidth(map), locked);
    if (map.loopY) WrapAxis(player.y, player.pixelY, map.displayY, GetMapHeight(map), locked);
    const std::int64_t frequency = player.moveFrequency;
    // A custom route (moveType 1) runs only once stopTime exceeds 20*frequency², for example 320
    // at frequency 4. It also needs events to allow movement or the interpreter to be idle.
    if ((GameScreenState.moveDuringEvents || !MainInterpreterBusy()) && player.stopTime > 20 * frequency * frequency &&
        player.moveType == 1) {
        RunMoveRoute(player);
    }
    if (player.forcedRoute) RunMoveRoute(player);
    if (player.pixelRequestX != 0 || player.pixelRequestY != 0) TouchByPixels(player);
    // Arrival, or a pixel move crossing a cell, checks events under the player. Triggers 3 and 4
    // are allowed when the player moved this frame or was moving at its start; otherwise only
    // trigger 4.
    if (!UpdateMovingFlag(player) || player.pixelCellCrossed) {
        if (movingAtStart || player.movedThisFrame || player.pixelCellCrossed) {
            player.movedThisFrame = 0;
            StartEventsAtPlayer({false, false, false, true, true});
        } else {
            StartEventsAtPlayer({false, false, false, false, true});
        }
    }
    // The per-frame pixel requests and results are cleared here, so each must be set again before
    // the next update phase.
    player.pixelMoveActive = player.pixelCellCrossed = 0;
    player.pixelRequestX = player.pixelRequestY = 0;
    player.pixelMovedX = player.pixelMovedY = 0;
}

bool InRange(std::int64_t v, std::int64_t low, std::int64_t high) { return v >= low && v <= high; }

// The event test of the front check; `s`, `sp` and `v` are its sub-cell
// and body widenings.
bool FacesEvent(const Game_Event& e, const AllowedTriggers& allowed, std::int64_t cx, std::int64_t cy, std::int64_t s,
                std::int64_t sp, std::int64_t v) {
    // The trigger must be 0..4 and allowed, and jumping or passive events are never faced. The
    // area widens by one cell left and right, by sp to the right, by v upward, and downward by s
    // plus one for a tall event.
    if (e.trigger < 0 || e.trigger > 4 || !allowed[static_cast<std::size_t>(e.trigger)]) return false;
    if (e.jumpTime > 0 || IsPassiveEvent(e)) return false;
    const std::int64_t ex = Reach(e, 1), ey = Reach(e, 2);
    return InRange(e.x, cx - ex - 1, cx + ex + 1 + sp) &&
           InRange(e.y, cy - ey - v, cy + ey + s + (e.tallBody ? 1 : 0));
}

// On a looping axis the front cell comes back into the map. With 20 tiles (span 40), 39 becomes 0,
// 40 becomes 1 and -1 becomes 39.
std::int64_t WrapFront(std::int64_t v, std::uint8_t loops, std::int64_t tiles) {
    if (!loops) return v;
    if (v >= 2 * tiles - 1) return v + 1 - 2 * tiles;
    if (v < 0) return v + 2 * tiles;
    return v;
}

}  // namespace

bool PlayerIsFree() {
    Game_Player& p = GamePlayer;
    // A pending transfer holds the player while its transition runs or
    // waits to start; a plain one (no transition) leaves it free.
    const Game_SystemState& run = GameSystemState;
    const bool held = run.transferPending && (run.transitionRunning || run.transitionStartPending);
    // Beyond the transfer hold, the player must not be moving, the interpreter must be idle, and
    // there must be no forced route and no open window.
    return !UpdateMovingFlag(p) && !MainInterpreterBusy() && !p.forcedRoute && !run.windowOpen && !held;
}

void UpdatePlayer(int inputPhase, int updatePhase) {
    Game_Player& player = GamePlayer;
    // The start position and moving state are taken before the input phase, so RunUpdatePhase can
    // tell that a step began this frame.
    const std::int32_t startX = player.x, startY = player.y;
    const bool movingAtStart = UpdateMovingFlag(player);
    if (inputPhase == 1 && PlayerIsFree()) ReadDirectionKeys(player);
    if (updatePhase == 1) RunUpdatePhase(player, startX, startY, movingAtStart);
    // The decide check follows the update phase and tests PlayerIsFree again, so a move begun this
    // frame blocks it. Only trigger 0 is allowed, first on the player's own cell and then in
    // front.
    if (inputPhase == 1 && PlayerIsFree() && GameInput.enables[kEnablePlayerDecide] &&
        GameInput.buttonPressed[kInputDecide]) {
        const AllowedTriggers decide{true, false, false, false, false};
        StartEventsAtPlayer(decide);
        StartEventInFront(decide);
    }
}

void UpdateFollowers() {
    Game_Player& player = GamePlayer;
    const bool walk = GameScreenState.followersOn != 0;
    // Because interval is at least 1, each member reads a later trail entry than the member before
    // it.
    const std::int64_t interval = std::max<std::int64_t>(1, GameScreenState.followerSpacing);
    Game_MapState& map = MapState;
    const std::size_t count = std::min(player.party.size(), kMaxFollowers);
    for (std::size_t n = 0; n < count; ++n) {
        Game_Character& m = player.party[n];
        const std::int64_t i = static_cast<std::int64_t>(n) + 1;
        if (walk) m.moveSpeed = player.moveSpeed;
        // When the trail changed, member i (counting from 1) takes trail[i*interval], or the held
        // direction for all members. A zero or missing entry means no step; with spacing 2, member
        // 3 reads trail[6].
        if (walk && player.trailChanged) {
            std::int64_t d = 0;
            if (player.followersHeld) d = player.heldDirection;
            else if (static_cast<std::size_t>(i * interval) < player.trail.size())
                d = player.trail[static_cast<std::size_t>(i * interval)];
            if (d >= 1 && d <= 9 && d != 5) MoveCharacter(m, static_cast<std::int32_t>(d), true);
        }
        if (walk && player.pixelHistoryChanged) {
            std::int32_t dx = 0, dy = 0;
            // Pixel followers read history[i*max(1, 3*spacing)], so spacing 0 gives index i. Held
            // followers all copy entry 0, but only once two entries exist; otherwise they are
            // moved by 0, 0.
            const std::size_t at = static_cast<std::size_t>(player.followersHeld ? 0 : i * std::max<std::int64_t>(1, 3 * GameScreenState.followerSpacing));
            const bool held = player.followersHeld != 0;
            if ((held && player.pixelHistoryX.size() >= 2 && player.pixelHistoryY.size() >= 2) ||
                (!held && at < player.pixelHistoryX.size() && at < player.pixelHistoryY.size())) {
                dx = player.pixelHistoryX[at];
                dy = player.pixelHistoryY[at];
            }
            MoveCharacterByPixels(m, dx, dy);
            TurnTowardMotion(m, dx, dy);
        }
        // This runs every frame, walking or not. The wrap uses locked mode and a throwaway
        // display, so a follower never moves the camera.
        AdvanceTowardCell(m);
        std::int32_t unusedDisplay = 0;
        if (map.loopX) WrapAxis(m.x, m.pixelX, unusedDisplay, GetMapWidth(map), true);
        if (map.loopY) WrapAxis(m.y, m.pixelY, unusedDisplay, GetMapHeight(map), true);
    }
    // The trail loses its last entry each frame it changed, unless followers are held.
    if (player.trailChanged && !player.followersHeld && !player.trail.empty()) player.trail.pop_back();
    const bool historyChanged = player.pixelHistoryChanged != 0;
    player.trailChanged = 0;
    player.pixelHistoryChanged = 0;
    // The history keeps 18*interval entries and trims at most one per frame it grew. With spacing
    // 1, member 5 reads index 15 of 18.
    const std::size_t keep = static_cast<std::size_t>(18 * interval);
    if (historyChanged && !player.followersHeld) {
        if (player.pixelHistoryX.size() > keep) player.pixelHistoryX.pop_back();
        if (player.pixelHistoryY.size() > keep) player.pixelHistoryY.pop_back();
    }
}

void GatherFollowers() {
    Game_Player& player = GamePlayer;
    // Every member is placed, not just the first kMaxFollowers, and the trail and histories
    // restart, so no earlier motion is replayed.
    for (Game_Character& m : player.party) {
        m.x = player.x;
        m.y = player.y;
        m.pixelX = player.pixelX;
        m.pixelY = player.pixelY;
        m.subX = player.subX;
        m.subY = player.subY;
    }
    player.trail.assign(kTrailLength, 0);
    player.pixelHistoryX.clear();
    player.pixelHistoryY.clear();
}

bool StartEventsAtPlayer(const AllowedTriggers& allowed) {
    if (MainInterpreterBusy()) return false;
    const std::int64_t px = GamePlayer.x, py = GamePlayer.y, pt = PlayerTall();
    bool started = false;
    for (Game_Event& e : MapState.events) {
        const std::int64_t ex = Reach(e, 1), ey = Reach(e, 2);
        // An event's area is its cell widened by option bytes 1 and 2. The y range also reaches
        // one cell up for a tall player and one cell down for a tall event; jumping events are
        // skipped.
        if (!InRange(e.y, py - ey - pt, py + ey + (e.tallBody ? 1 : 0)) || e.jumpTime > 0) continue;
        // Triggers 0..3 need the player inside the x range, while the event-touch trigger, allowed
        // through index 4, widens x by one cell each side. Every matching event starts.
        const bool plain = e.trigger >= 0 && e.trigger <= 3 && allowed[static_cast<std::size_t>(e.trigger)] &&
                           InRange(e.x, px - ex, px + ex);
        const bool touch = e.trigger == kTriggerEventTouch && allowed[4] && InRange(e.x, px - ex - 1, px + ex + 1);
        if (plain || touch) {
            Start(e);
            started = true;
        }
    }
    return started;
}

bool StartEventsTouchedAt(std::int32_t x, std::int32_t y, std::int32_t d) {
    if (MainInterpreterBusy()) return false;
    const Game_Player& p = GamePlayer;
    const std::int64_t pt = PlayerTall();
    // s widens the area one cell down on a sideways step when the player sits part way down a
    // cell; sp widens it one cell right on a vertical step when the player sits part way right.
    const std::int64_t s = (d == 4 || d == 6) && p.subY > 0 ? 1 : 0;
    const std::int64_t sp = (d == 2 || d == 8) && p.subX > 0 ? 1 : 0;
    bool started = false;
    for (Game_Event& e : MapState.events) {
        // Only the two touch triggers count, and every match starts, unlike StartEventInFront,
        // which stops at the first.
        if ((e.trigger != kTriggerPlayerTouch && e.trigger != kTriggerEventTouch) || e.jumpTime > 0) continue;
        const std::int64_t ex = Reach(e, 1), ey = Reach(e, 2);
        if (!InRange(e.y, y - ey - pt, y + ey + s + (e.tallBody ? 1 : 0))) continue;
        if (!InRange(e.x, x - ex - 1, x + ex + 1 + sp) || IsPassiveEvent(e)) continue;
        Start(e);
        started = true;
    }
    return started;
}

bool StartEventInFront(const AllowedTriggers& allowed) {
    if (MainInterpreterBusy()) return false;
    const Game_Player& p = GamePlayer;
    Game_MapState& map = MapState;
    const std::int32_t d = p.direction;
    const std::int64_t pt = PlayerTall(), step = p.stepSize;
    std::int64_t cx = p.x + StepX(d) * step;
    // Facing up, a tall player looks two cells ahead; other cases use stepSize. A sub-cell offset
    // moves the front cell one right when facing left and one down when facing up.
    std::int64_t cy = p.y + StepY(d) * ((d >= 7 && d <= 9 && p.tallBody) ? 2 : step);
    if ((d == 1 || d == 4 || d == 7) && p.subX >= 1) ++cx;
    if (d >= 7 && d <= 9 && p.subY > 0) ++cy;
    cx = WrapFront(cx, map.loopX, GetMapWidth(map));
    cy = WrapFront(cy, map.loopY, GetMapHeight(map));
    const std::int64_t s = (d == 4 || d == 6) && p.subY > 0 ? 1 : 0;
    const std::int64_t sp = (d == 2 || d == 8) && p.subX > 0 ? 1 : 0;
    // v widens the area upward by the player's height only when the player faces sideways.
    const std::int64_t v = d >= 4 && d <= 6 ? pt : 0;
    for (Game_Event& e : map.events) {
        if (FacesEvent(e, allowed, cx, cy, s, sp, v)) {
            Start(e);
            return true;
        }
    }
    // If no event is faced and the front cell is a counter, the search repeats two cells (one
    // tile) further on, without widenings, to reach an event across the counter.
    if (!IsCounterTile(map, Clamp32(cx), Clamp32(cy))) return false;
    const std::int64_t fx = cx + 2 * StepX(d), fy = cy + 2 * StepY(d);
    for (Game_Event& e : map.events) {
        if (FacesEvent(e, allowed, fx, fy, 0, 0, 0)) {
            Start(e);
            return true;
        }
    }
    return false;
}

}  // namespace runtime
