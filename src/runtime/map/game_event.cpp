/*
 * Runs map events: Refresh scans an event's pages from last to first, applies the first whose
 * conditions hold, and copies its command list into `commands`. Interpreters hold raw pointers
 * into that copy, so every copy or move of an event re-aims them at the new event's list.
 * UpdateMapEvent does one frame for one event in a fixed order: timed erase, autonomous movement,
 * touch checks, map-loop wrap, start requests, then the event's own interpreter. The interpreter
 * floor supplies clear and destroy through the hooks; the fallbacks here are used without them.
 */
#include "runtime/map/game_event.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "runtime/core/globals.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/map/character_movement.h"
#include "runtime/map/map_state.h"
#include "runtime/map/move_route.h"
#include "runtime/map/tile_query.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/variable_store.h"

namespace runtime {

namespace {

// Filled by SetEventInterpreterHooks; a null pointer in it makes ClearOne and DestroyAll use their
// own fallback.
EventInterpreterHooks g_hooks;

// Fallbacks when the settings are zero or negative. With tile 32, a half-tile cell spans 2 * 32 =
// 64 quarter pixels, the `cell` factor used below.
std::int32_t Tile() { return TileSize > 0 ? TileSize : 32; }
std::int32_t Factor() { return FrameFactor > 0 ? FrameFactor : 1; }

// Saturates 64-bit intermediates at the int32 limits instead of wrapping them.
std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Without the hook, the interpreter is rebuilt from scratch but keeps parallelFlag, so a parallel
// interpreter stays parallel after a clear.
void ClearOne(Game_EventInterpreter& it) {
    if (g_hooks.clear) {
        g_hooks.clear(it);
    } else {
        const std::int32_t parallel = it.parallelFlag;
        it = Game_EventInterpreter();
        it.parallelFlag = parallel;
    }
}

// The destroy hook sees each interpreter before the vector drops them all.
void DestroyAll(std::vector<Game_EventInterpreter>& list) {
    if (g_hooks.destroy) {
        for (Game_EventInterpreter& it : list) g_hooks.destroy(it);
    }
    list.clear();
}

// A fresh interpreter marked as a parallel one, with no list yet.
void AddParallelInterpreter(std::vector<Game_EventInterpreter>& list) {
    // The clear runs before the flag is set, so the hook cannot undo the parallel mark.
    list.emplace_back();
    ClearOne(list.back());
    list.back().parallelFlag = 1;
}

// Points every child at its parent after the tree has moved.
void RelinkChildren(Game_EventInterpreter& it) {
    // Parent links are raw addresses, so after a copy they would still point into the source tree.
    for (Game_EventInterpreter& child : it.children) {
        child.parent = &it;
        RelinkChildren(child);
    }
}

// 0 >, 1 >=, 2 =, 3 <=, 4 <, 5 !=, 6 every bit of the right side set on the
// left; 7 to 15 never hold.
bool Compare(std::int32_t left, std::int32_t right, int op) {
    switch (op) {
        case 0: return left > right;
        case 1: return left >= right;
        case 2: return left == right;
        case 3: return left <= right;
        case 4: return left < right;
        case 5: return left != right;
        // Example: left 0b1101 and right 0b0101 hold; left 0b1001 and right 0b0101 do not.
        case 6: return (left & right) == right;
        default: return false;
    }
}

std::int32_t ReadVariable(std::int32_t id) {
    // Each read first sets the store's map override to the current map id.
    GameVariables.mapOverride = MapState.mapId;
    return GameVariables.GetVariable(id);
}

// Self variables and properties named by any event's number are this
// event's; the left side also takes another event's self variables.
std::int32_t OwnOperand(std::int32_t value, std::int32_t eventId, bool left) {
    // Example with eventId 7: 1100003 becomes 1000073 on either side, and 9195004 becomes 9100074.
    // Only the left side also rewrites 1000000 to 1099999, so a left 1050002 becomes 1000072.
    const std::int64_t own = 10LL * eventId + value % 10;
    if (value >= (left ? 1000000 : 1100000) && value <= 1199999) return Clamp32(1000000 + own);
    if (value >= 9190000 && value <= 9199999) return Clamp32(9100000 + own);
    return value;
}

bool ShowsSomething(const Game_Character& c) { return !c.graphicName.empty() || c.tileGraphic != -1; }

// A page without commands, or an event in a timed erase, never gets a start request.
void RequestStart(Game_Event& event) {
    if (!event.commands.empty() && event.eraseFrames == -1) event.startRequest = 1;
}

// Bytes 1 and 2 are the touch area's horizontal and vertical reach. A list shorter than 3 gives 0
// for both.
std::int32_t AreaByte(const Game_Event& event, std::size_t k) {
    const std::vector<std::uint8_t>& bytes = event.activePage.optionBytes;
    return bytes.size() >= 3 ? bytes[k] : 0;
}

// On a looping axis, the shortest of the direct and the two wrapped distances is used. Example: d
// 30 with span 40 gives min(30, 10, 70) = 10.
std::int64_t AxisDistance(std::int64_t d, bool loops, std::int64_t span) {
    std::int64_t best = std::llabs(d);
    if (loops) best = std::min<std::int64_t>({best, std::llabs(d - span), std::llabs(d + span)});
    return best;
}

}  // namespace

// Replaces both pointers at once.
void SetEventInterpreterHooks(EventInterpreterHooks hooks) { g_hooks = hooks; }

// ---- the record ----

void Game_Event::TakeListsFrom(const Game_Event& from) {
    for (Game_EventInterpreter& it : interpreters) {
        // Only interpreters that ran `from`'s list are re-aimed. A current command inside that
        // list keeps its offset: a pointer at from.commands[3] becomes commands[3]. A pointer
        // outside it is left as is.
        if (it.commandList == &from.commands) {
            if (it.currentCommand && !from.commands.empty() && it.currentCommand >= from.commands.data() &&
                it.currentCommand < from.commands.data() + from.commands.size()) {
                it.currentCommand = commands.data() + (it.currentCommand - from.commands.data());
            }
            it.commandList = &commands;
        }
        // Top-level interpreters have no parent; only the links below them are rebuilt.
        it.parent = nullptr;
        RelinkChildren(it);
    }
}

void Game_Event::CopyOwn(const Game_Event& other) {
    // `commands` must be assigned before TakeListsFrom, which rebases into its new buffer.
    interpreters = other.interpreters;
    currentPage = other.currentPage;
    activePage = other.activePage;
    trigger = other.trigger;
    startRequest = other.startRequest;
    definition = other.definition;
    commands = other.commands;
    eraseLeft = other.eraseLeft;
    eraseFrames = other.eraseFrames;
    eraseOpacity = other.eraseOpacity;
    TakeListsFrom(other);
}

void Game_Event::MoveOwn(Game_Event& other) {
    interpreters = std::move(other.interpreters);
    currentPage = other.currentPage;
    activePage = std::move(other.activePage);
    trigger = other.trigger;
    startRequest = other.startRequest;
    definition = std::move(other.definition);
    commands = std::move(other.commands);
    eraseLeft = other.eraseLeft;
    eraseFrames = other.eraseFrames;
    eraseOpacity = other.eraseOpacity;
    TakeListsFrom(other);
}

Game_Event::Game_Event(const Game_Event& other) : Game_Character(other) { CopyOwn(other); }

Game_Event::Game_Event(Game_Event&& other) noexcept : Game_Character(std::move(static_cast<Game_Character&>(other))) {
    MoveOwn(other);
}

Game_Event& Game_Event::operator=(const Game_Event& other) {
    // Self-assignment returns untouched.
    if (this == &other) return *this;
    Game_Character::operator=(other);
    CopyOwn(other);
    return *this;
}

Game_Event& Game_Event::operator=(Game_Event&& other) noexcept {
    if (this == &other) return *this;
    Game_Character::operator=(std::move(static_cast<Game_Character&>(other)));
    MoveOwn(other);
    return *this;
}

void DestroyGameEvent(Game_Event& event) { event = Game_Event(); }
Game_Event MoveConstructGameEvent(Game_Event& event) { return Game_Event(std::move(event)); }
Data_EventPage CopyEventPage(const Data_EventPage& page) { return page; }
void DestroyParallelCommonEntry(ParallelCommonEntry& entry) { DestroyAll(entry.interpreters); }

// ---- pages ----

bool CheckEventPageConditions(const Data_EventPage& page, std::int32_t eventId) {
    // The first slot whose operator has bit 0 clear ends the check as passing, so later slots are
    // ignored. The high nibble picks the comparison: operator 0x21 tests equality.
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t op = page.conditionOperators[k];
        if ((op & 1) == 0) return true;
        const std::int32_t left = ReadVariable(OwnOperand(page.conditionLeft[k], eventId, true));
        const std::int32_t right = ReadVariable(OwnOperand(page.conditionRight[k], eventId, false));
        if (!Compare(left, right, op >> 4)) return false;
    }
    return true;
}

bool PlayerInTouchArea(const Game_Event& event) {
    const Game_Player& player = GamePlayer;
    // Example: event at (10, 10), both bytes 0, player not tall: px must be 9 to 11 and py exactly
    // 10. A tall player also counts from one row above. The event must also not be jumping and
    // must be passive.
    const std::int64_t b1 = AreaByte(event, 1), b2 = AreaByte(event, 2), a = player.tallBody ? 1 : 0;
    const std::int64_t px = player.x, py = player.y, ex = event.x, ey = event.y;
    return py >= ey - b2 - a && py - (event.tallBody ? 0 : a) <= ey + b2 && px >= ex - b1 - 1 &&
           px <= ex + b1 + 1 && event.jumpTime <= 0 && IsPassiveEvent(event);
}

void Game_Event::Refresh() {
    std::int32_t page = -1;
    if (!erased) {
        // The last page whose conditions hold wins. An erased event matches no page.
        for (std::size_t k = definition.pages.size(); k-- > 0;) {
            if (CheckEventPageConditions(definition.pages[k], id)) {
                page = static_cast<std::int32_t>(k);
                break;
            }
        }
    }
    // An unchanged page reapplies nothing, so the route, interpreters and start request carry on.
    if (page == currentPage) return;
    // With no page, the event is invisible, passable and still, and it has no commands and no
    // interpreters.
    if (page < 0) {
        currentPage = -1;
        startRequest = 0;
        tileGraphic = -1;
        SetCharacterGraphic(*this, std::string());
        SetOverlayGraphic(*this, std::string(), 0);
        through = 1;
        moveType = 0;
        trigger = 0;
        commands.clear();
        DestroyAll(interpreters);
        return;
    }
    const Data_EventPage& chosen = definition.pages[static_cast<std::size_t>(page)];
    activePage = chosen;
    currentPage = page;
    startRequest = 0;
    tileGraphic = chosen.graphicNumber;
    const std::uint8_t* settings = chosen.moveRoute.settings;
    // Byte 4's bits: 0 step animation, 1 walk animation, 2 fixed direction, 3 through, 4 drawn
    // above, 5 tall body. Bits 6 and 7 are read only by SetupMapEvent.
    const std::uint8_t options = settings[4];
    // A restored save keeps the looks it was saved with.
    if (!MapState.rebuilding) {
        SetCharacterGraphic(*this, chosen.graphicName);
        walkAnimation = (options >> 1) & 1;
        stepAnimation = options & 1;
        opacity = chosen.opacity;
        blendMode = chosen.blendMode;
        moveType = settings[0];
        animationSpeed = settings[1];
        moveSpeed = settings[2];
        moveFrequency = settings[3];
    }
    // Written only on a change, so directionBeforeEvent survives a page change that keeps the
    // direction.
    if (chosen.direction != direction) {
        direction = pageDirection = chosen.direction;
        directionBeforeEvent = 0;
    }
    if (chosen.pattern != pattern) pattern = restPattern = chosen.pattern;
    // A forced route keeps running; the page's route waits in savedRoute at index 0. Only a direct
    // replacement counts in routeReplaced.
    if (forcedRoute) {
        savedRoute = chosen.moveRoute;
        savedRouteIndex = 0;
    } else {
        route = chosen.moveRoute;
        routeIndex = 0;
        ++routeReplaced;
    }
    // Any timed erase is cancelled.
    eraseLeft = eraseFrames = -1;
    tallBody = (options >> 5) & 1;
    directionFixed = (options >> 2) & 1;
    through = (options >> 3) & 1;
    drawAbove = (options >> 4) & 1;
    trigger = chosen.startTrigger;
    commands = chosen.commands;
    shadowNumber = chosen.optionBytes;
    // The same Game.dat byte 8 rule as the player's two-cell steps.
    stepSize = GameByteSetting(8) == 1 ? 2 : 1;
    // Every page change drops the old interpreters; a parallel page gets exactly one fresh one.
    DestroyAll(interpreters);
    if (trigger == kTriggerParallel) AddParallelInterpreter(interpreters);
    if (trigger == kTriggerEventTouch && !MainInterpreterBusy() && PlayerInTouchArea(*this)) RequestStart(*this);
    if (trigger == kTriggerAuto) RequestStart(*this);
}

Game_Event SetupMapEvent(std::int32_t mapNumber, const Data_MapEvent& definition) {
    return SetupMapEvent(MapState, mapNumber, definition);
}

// The map number is unused. Only page 0's bits 0x40 and 0x80 move the event one cell up or left of
// its tile's cell. Example: tile y 5 gives cell 9 and pixelY 9 * 64 = 576 with tile 32.
Game_Event SetupMapEvent(const Game_MapState& map, std::int32_t, const Data_MapEvent& definition) {
    Game_Event event;
    event.definition = definition;
    event.id = definition.id;
    event.erased = 0;
    event.startRequest = 0;
    event.through = 1;
    event.currentPage = -1;
    event.trigger = 0;
    event.eraseLeft = event.eraseFrames = -1;
    SetCharacterPosition(map, event, definition.x, definition.y, 0);
    if (!definition.pages.empty()) {
        const std::uint8_t options = definition.pages[0].moveRoute.settings[4];
        const std::int64_t cell = 2LL * Tile();
        if (options & 0x40) {
            event.y = Clamp32(2LL * definition.y - 1);
            event.pixelY = Clamp32(event.y * cell);
        }
        if (options & 0x80) {
            event.x = Clamp32(2LL * definition.x - 1);
            event.pixelX = Clamp32(event.x * cell);
        }
    }
    // Page choice comes last, after id and position are set.
    event.Refresh();
    return event;
}

void RefreshMapEvents(Game_MapState& state) {
    // A negative map id skips the refresh but still clears the pending flag.
    if (state.mapId >= 0) {
        GameVariables.mapOverride = state.mapId;
        for (Game_Event& event : state.events) event.Refresh();
        for (ParallelCommonEntry& entry : state.parallelCommons) RefreshCommonEventTrigger(entry);
    }
    state.refreshPending = 0;
}

void RefreshCommonEventTrigger(ParallelCommonEntry& entry) {
    bool on = false;
    if (entry.index >= 0 && static_cast<std::size_t>(entry.index) < CommonEventList.size()) {
        const Data_CommonEvent& common = CommonEventList[static_cast<std::size_t>(entry.index)];
        // Kind 3 is always on, kind 2 compares a variable, and any other kind is off. The high
        // nibble is the Compare operator.
        const int kind = common.startCondition & 0x0F;
        if (kind == 3) {
            on = true;
        } else if (kind == 2) {
            std::int32_t variable = common.conditionVariable;
            if (variable >= 1600000 && variable <= 1699999) {
                // Example: common event index 4 and variable 1600012 give 15000000 + 400 + 12 =
                // 15000412.
                variable = Clamp32(15000000 + 100LL * entry.index + variable % 100);
            }
            on = Compare(ReadVariable(variable), common.conditionValue, common.startCondition >> 4);
        }
    }
    if (on) {
        // A running interpreter is kept rather than restarted; turning off destroys it.
        if (entry.interpreters.empty()) AddParallelInterpreter(entry.interpreters);
    } else {
        DestroyAll(entry.interpreters);
    }
}

// ---- starts ----

bool IsPassiveEvent(const Game_Event& event) {
    if (ShowsSomething(event) && !event.through) return false;
    // The event's own cell must be enterable with the current step size.
    return IsTilePassable(MapState, event.x, event.y, 0, 0, GameByteSetting(8) == 1 ? 2 : 1);
}

void CheckEventAutoStart(Game_Event& event) {
    if (MainInterpreterBusy()) return;
    if (event.trigger == kTriggerEventTouch && PlayerInTouchArea(event)) RequestStart(event);
    if (event.trigger == kTriggerAuto) RequestStart(event);
}

void StartEventTouchingPlayer(Game_Event& event, std::int32_t x, std::int32_t y) {
    // Unlike PlayerInTouchArea, the area is centred on the given (x, y), widens by the player's
    // tallness both ways, and needs a non-passive event.
    if (MainInterpreterBusy() || event.trigger != kTriggerEventTouch) return;
    const Game_Player& player = GamePlayer;
    const std::int64_t b1 = AreaByte(event, 1), b2 = AreaByte(event, 2), pt = player.tallBody ? 1 : 0;
    const std::int64_t px = player.x, py = player.y;
    if (py >= y - b2 - pt && py <= y + b2 + pt && px >= x - b1 - 1 && px <= x + b1 + 1 && event.jumpTime <= 0 &&
        !IsPassiveEvent(event)) {
        RequestStart(event);
    }
}

// ---- the frame ----

void UpdateMapEvent(Game_Event& event) {
    Game_MapState& map = MapState;
    const std::int32_t f = Factor();
    // The erase check comes before the decrement, so the event is erased on the frame after
    // eraseLeft reaches 0. Example: eraseOpacity 255, eraseFrames 30, eraseLeft 15 gives opacity
    // 255 * 15 / 30 = 127.
    if (event.eraseFrames != -1 && !event.erased) {
        if (event.eraseLeft <= 0) {
            event.erased = 1;
            event.Refresh();
        }
        event.eraseLeft = Clamp32(static_cast<std::int64_t>(event.eraseLeft) - f);
        // An eraseFrames of 0 divides by 1.
        const std::int64_t frames = event.eraseFrames == 0 ? 1 : event.eraseFrames;
        // A finished erase rests at 0 rather than below it.
        const std::int64_t opacity = static_cast<std::int64_t>(event.eraseOpacity) * event.eraseLeft / frames;
        event.opacity = static_cast<std::int16_t>(std::clamp<std::int64_t>(opacity, 0, 32767));
    }
    UpdateCharacter(event);
    const std::int64_t frequency = event.moveFrequency;
    // Example: frequency 3 needs a stop time above 20 * 3 * 3 = 180. Autonomous moves wait for the
    // main interpreter unless the screen allows moving during events.
    if ((GameScreenState.moveDuringEvents || !MainInterpreterBusy()) && event.stopTime > 20 * frequency * frequency) {
        switch (event.moveType) {
            case 1: RunEventMoveRoute(event); break;
            case 2: {
                // Rolls 0 to 3 make a random move, 4 a step forward, and 5 restarts the wait.
                const std::int32_t r = GameRandom(kGameRandomStep, 0) % 6;
                if (r <= 3) EventMoveRandom(event);
                else if (r == 4) EventStepForward(event);
                else event.stopTime = 0;
                break;
            }
            case 3: {
                // The distance in cells is the sum of both axes, each shortened across a looping
                // edge. At 20 or more, the event wanders randomly.
                const std::int64_t d =
                    AxisDistance(static_cast<std::int64_t>(event.x) - GamePlayer.x, map.loopX != 0, 2LL * GetMapWidth(map)) +
                    AxisDistance(static_cast<std::int64_t>(event.y) - GamePlayer.y, map.loopY != 0, 2LL * GetMapHeight(map));
                if (d >= 20) {
                    EventMoveRandom(event);
                    break;
                }
                const std::int32_t r = GameRandom(kGameRandomStep, 0) % 6;
                // 4 in 6 toward the player, 1 in 6 random, 1 in 6 forward.
                if (r <= 3) EventMoveTowardPlayer(event);
                else if (r == 4) EventMoveRandom(event);
                else EventStepForward(event);
                break;
            }
            default: break;
        }
    }
    // Only when both axes have a request, the touch check uses the next cell in each requested
    // direction. A negative direction with a sub offset of 1 or more stays one cell nearer.
    if (event.pixelRequestX != 0 && event.pixelRequestY != 0) {
        const std::int64_t x = event.pixelRequestX > 0 ? event.x + 1LL : event.x - 1LL + (event.subX >= 1 ? 1 : 0);
        const std::int64_t y = event.pixelRequestY > 0 ? event.y + 1LL : event.y - 1LL + (event.subY >= 1 ? 1 : 0);
        StartEventTouchingPlayer(event, Clamp32(x), Clamp32(y));
    }
    const std::int64_t cell = 2LL * Tile();
    if (map.loopX) {
        const std::int64_t cols = 2LL * GetMapWidth(map);
        const std::int64_t x = event.x, px = event.pixelX;
        // Cell and pixel shift by whole laps together, keeping their offset. Example: cols 40 and
        // x -1 give laps 1 and x 39; x 85 gives laps -2 and x 5.
        if (cols > 0 && ((x < 0 && px >= cell * x) || (x >= cols && px <= cell * x))) {
            const std::int64_t laps = x < 0 ? (-x + cols - 1) / cols : -(x / cols);
            event.x = Clamp32(x + laps * cols);
            event.pixelX = Clamp32(px + laps * cols * cell);
        }
    }
    if (map.loopY) {
        const std::int64_t rows = 2LL * GetMapHeight(map);
        const std::int64_t y = event.y, py = event.pixelY;
        if (rows > 0 && ((y < 0 && py <= cell * y) || (y >= rows && py >= cell * y))) {
            const std::int64_t laps = y < 0 ? (-y + rows - 1) / rows : -(y / rows);
            event.y = Clamp32(y + laps * rows);
            event.pixelY = Clamp32(py + laps * rows * cell);
        }
    }
    CheckEventAutoStart(event);
    if (!event.interpreters.empty() && event.eraseFrames == -1) {
        Game_EventInterpreter& it = event.interpreters.front();
        if (it.Idle()) {
            ClearOne(it);
            it.commandList = &event.commands;
            it.line = 0;
            it.mapId = map.mapId;
            it.eventId = event.id;
            it.commonId = -1;
            std::fill(it.branchState, it.branchState + kBranchDepthsCleared, 0);
        }
        RunPageInterpreter(it);
    }
    // Per-frame pixel requests and motion are cleared, so the next frame starts with none.
    event.pixelMoveActive = event.pixelCellCrossed = 0;
    event.pixelRequestX = event.pixelRequestY = 0;
    event.pixelMovedX = event.pixelMovedY = 0;
}

}  // namespace runtime
