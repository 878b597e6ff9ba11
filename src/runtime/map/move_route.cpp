/*
 * Runs move routes: RunRoute reads the command at the character's 16-bit route index, screens its
 * variable arguments, hands it to Perform, then decides whether to advance and whether to take the
 * next command in the same call. Setting commands chain within one call, a turn ends the call, and
 * a movement ends it and advances only once the step starts or the route skips blocked steps. At
 * the end a repeating route restarts and a forced route gives back the saved route. Map events
 * take their steps through EventMoveCharacter.
 */
#include "runtime/map/move_route.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/sound_requests.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/map/character_movement.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/variable_store.h"

namespace runtime {

bool InstantRoutes() { return GameScreenState.mapSettings[2] != 0; }

namespace {

// VariableId ranges a route rewrites or refuses.
constexpr std::int32_t kOwnSelfFirst = 1100000, kOwnSelfLast = 1199999;
constexpr std::int32_t kOwnPropertyFirst = 9190000, kOwnPropertyLast = 9199999;
constexpr std::int32_t kCommonSelfFirst = 1600000, kCommonSelfLast = 1699999;
// The system database type whose records name character graphics.
constexpr std::int32_t kGraphicNamesType = 8;
constexpr std::int32_t kPatternFollowsRestFromVersion = 306;

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Self variable n of the running character becomes the self variable of the
// map event with its id.
std::int32_t RewriteOwnSelf(std::int32_t value, std::int32_t id) {
    // Only the last digit of the own-self id survives: id 5 and 1100003 give 1000053. Values
    // outside the range pass unchanged.
    if (value < kOwnSelfFirst || value > kOwnSelfLast) return value;
    return Clamp32(1000000LL + 10LL * id + value % 10);
}

std::int32_t RewriteOwnProperty(std::int32_t value, std::int32_t id) {
    // The same scheme for own properties: id 5 and 9190002 give 9100052.
    if (value < kOwnPropertyFirst || value > kOwnPropertyLast) return value;
    return Clamp32(9100000LL + 10LL * id + value % 10);
}

std::int32_t RewriteBoth(std::int32_t value, std::int32_t id) {
    return RewriteOwnProperty(RewriteOwnSelf(value, id), id);
}

void Refuse(const char16_t* message) {
    ShowErrorWindow(false, TranslateUIText(message), "", GetEventLocationText());
}

bool IsMovementCode(std::int32_t code) {
    return (code >= 0 && code <= 7) || (code >= 16 && code <= 21) || code == 53 || code == 54;
}

bool IsTurnCode(std::int32_t code) { return (code >= 8 && code <= 15) || (code >= 22 && code <= 27); }

struct RouteStep {
    std::int32_t code = 0;
    std::vector<std::int32_t> arguments;
    std::string text;
    std::int32_t id = 0;

    // A missing argument reads as 0; Value(n) reads the variable that argument n names, after the
    // own-id rewrites.
    std::int32_t Arg(std::size_t n) const { return n < arguments.size() ? arguments[n] : 0; }
    std::int32_t Value(std::size_t n) const { return GameVariables.GetVariable(RewriteBoth(Arg(n), id)); }
};

// The step in direction d of a route: the event's variant on an event's
// own route.
bool RouteMove(Game_Character& c, Game_Event* event, std::int32_t d, bool turn) {
    return event ? EventMoveCharacter(*event, d, turn) : MoveCharacter(c, d, turn);
}

bool EventStep(Game_Character& c, std::int32_t d, bool turn) {
    // Only a map event's route hands this step to the shared moves.
    return EventMoveCharacter(static_cast<Game_Event&>(c), d, turn);
}

void RandomFacing(Game_Character& c) {
    static constexpr std::int32_t kFacings[8] = {8, 6, 4, 2, 1, 3, 7, 9};
    // A fixed direction, or a byte setting 2 other than 4 or 8, leaves the facing as it is. The
    // mask gives 0–7 or 0–3, and the first four facings are the straight ones, so a 4-direction
    // game picks only those.
    if (c.directionFixed) return;
    const int directions = GameByteSetting(2);
    if (directions != 8 && directions != 4) return;
    const std::int32_t r = GameRandom(kGameRandomStep, 0) & (directions == 8 ? 7 : 3);
    FaceDirection(c, kFacings[r]);
}

void SetRestPattern(Game_Character& c, std::int16_t pattern) {
    c.restPattern = pattern;
    // The shown pattern follows only with more than 15 basic shorts and a data version of at least
    // kPatternFollowsRestFromVersion; otherwise only the rest pattern changes.
    if (GameBasic.shorts.size() > 15 && static_cast<std::int32_t>(GameDataVersion) >= kPatternFollowsRestFromVersion) {
        c.pattern = pattern;
    }
}

// Carries out one command.
void Perform(Game_Character& c, Game_Event* event, const RouteStep& s) {
    // Codes 0–7 (steps) and 8–15 (facings) index this table in the same order: down, left, right,
    // up, then the four diagonals.
    static constexpr std::int32_t kSteps[8] = {2, 4, 6, 8, 1, 3, 7, 9};
    switch (s.code) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
            RouteMove(c, event, kSteps[s.code], true);
            break;
        case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
            FaceDirection(c, kSteps[s.code - 8]);
            break;
        case 16:
            if (event) MoveRandom(c, EventStep);
            else MoveRandom(c);
            break;
        case 17:
            if (event) MoveTowardPlayer(c, EventStep);
            else MoveTowardPlayer(c);
            break;
        case 18: MoveAwayFromPlayer(c); break;
        case 19: RouteMove(c, event, c.direction, false); break;
        case 20: StepBackward(c); break;
        case 21: JumpCharacter(c, s.Value(0), s.Value(1)); break;
        case 22: TurnRight90(c); break;
        case 23: TurnLeft90(c); break;
        case 24:
            if ((GameRandom(kGameRandomStep, 0) & 1) == 0) TurnRight90(c);
            else TurnLeft90(c);
            break;
        case 25: RandomFacing(c); break;
        case 26: TurnTowardPlayer(c); break;
        case 27: TurnAwayFromPlayer(c); break;
        case 28:
        case 55: {
            // Codes 28 and 55 set or add: the target id gets both rewrites but the source id only
            // the own-self one; the sum is clamped to the int range, and the map's events are
            // asked to choose their pages again.
            const std::int32_t target = RewriteBoth(s.Arg(0), s.id);
            const std::int32_t value = GameVariables.GetVariable(RewriteOwnSelf(s.Arg(1), s.id));
            const std::int64_t result =
                s.code == 28 ? value : static_cast<std::int64_t>(GameVariables.GetVariable(target)) + value;
            GameVariables.SetVariable(target, Clamp32(result));
            MapState.refreshPending = 1;
            break;
        }
        case 29: c.moveSpeed = static_cast<std::int16_t>(s.Arg(0)); break;
        case 30: c.moveFrequency = static_cast<std::int16_t>(s.Arg(0)); break;
        case 31: c.animationSpeed = static_cast<std::int16_t>(s.Arg(0)); break;
        case 32: case 33: c.stepAnimation = s.code == 32; break;
        case 34: case 35: c.walkAnimation = s.code == 34; break;
        case 36: case 37: c.directionFixed = s.code == 36; break;
        case 38: case 39: c.through = s.code == 38; break;
        case 40: case 41: c.drawAbove = s.code == 40; break;
        case 44: SetCharacterGraphic(c, GetDBString(SystemDB, kGraphicNamesType, s.Value(0), 0)); break;
        case 45: c.opacity = static_cast<std::int16_t>(std::clamp(s.Value(0), 0, 255)); break;
        case 46: PlayMapSoundById(2, s.Value(0), 1, 0, -1); break;
        case 47: c.waitTime = s.Value(0); break;
        case 48: case 49: c.stepSize = s.code == 48 ? 1 : 2; break;
        case 50: SetRestPattern(c, 0); break;
        case 51: SetRestPattern(c, 1); break;
        case 52: SetRestPattern(c, 2); break;
        case 56: SetRestPattern(c, 3); break;
        case 57: SetRestPattern(c, 4); break;
        case 53: MoveTowardTarget(c, true, s.Value(0), 0); break;
        case 54: MoveTowardTarget(c, false, s.Value(0), s.Value(1)); break;
        case 58: c.height = s.Value(0); break;
        default: break;  // 42, 43 and unknown codes do nothing
    }
}

void RunRoute(Game_Character& c, Game_Event* event) {
    // An event's own route always waits until the character stands and has landed; any other route
    // waits too unless instant routes are on.
    if ((event || !InstantRoutes()) && (c.jumpTime > 0 || UpdateMovingFlag(c))) return;
    // Own-self ids are refused only on a route without an event, given to the player or a
    // follower.
    const bool refuseOwnSelf = !event && (c.isPlayer || c.isFollower);
    // Every command of a run of setting commands is taken in this one call,
    // up to the route's end. A route of 65,536 commands never shows its end
    // to the 16-bit index, which wraps to its start: one pass per call at most.
    for (std::size_t performed = 0;; ++performed) {
        const std::vector<Data_MoveCommand>& commands = c.route.commands;
        const std::size_t count = commands.size();
        // The index is kept in 16 bits: read as 0 to 65,535.
        const std::size_t index = static_cast<std::uint16_t>(c.routeIndex);
        // A running wait halts the route before any command is read.
        if (index > count || c.waitTime > 0) return;
        const std::uint8_t flags = c.route.settings[5];
        if (index == count) {
            // A repeating route restarts from its first command on the next call, not this one.
            if ((flags & kRouteRepeat) != 0) {
                c.routeIndex = 0;
                return;
            }
            // The forced route ends: the character's own route and its index come back, and the
            // saved copy is released.
            if (c.forcedRoute) {
                c.forcedRoute = 0;
                c.route = c.savedRoute;
                c.routeIndex = c.savedRouteIndex;
                DestroyMoveRoute(c.savedRoute);
            }
            // A finished route that does not repeat keeps its index at the end, so each later call
            // comes back here.
            c.stopTime = 0;
            return;
        }
        if (performed == count) return;
        RouteStep step;
        step.code = commands[index].code;
        step.arguments = commands[index].arguments;
        step.text = commands[index].text;
        step.id = c.id;
        // Each argument is screened before Perform: a common-self id is refused and becomes 0, an
        // own-self id on the player or a follower likewise, and every id then gets the own-id
        // rewrites (0 stays 0).
        for (std::int32_t& value : step.arguments) {
            if (value >= kCommonSelfFirst && value <= kCommonSelfLast) {
                Refuse(u"[動作指定]ではコモンセルフ変数を利用できません。");
                value = 0;
            } else if (refuseOwnSelf && value >= kOwnSelfFirst && value <= kOwnSelfLast) {
                Refuse(u"[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。");
                value = 0;
            }
            value = RewriteBoth(value, c.id);
        }
        const std::uint32_t replaced = c.routeReplaced;
        Perform(c, event, step);
        // The command changed the character's page (a variable write the
        // page conditions read), and the page brought its own route: that
        // route starts at its first command, on the next turn.
        if (c.routeReplaced != replaced) return;
        const auto advance = [&c] {
            // The index steps in 16 bits, so 65,535 wraps to 0.
            c.routeIndex = static_cast<std::int16_t>(static_cast<std::uint16_t>(c.routeIndex) + 1);
        };
        if (IsMovementCode(step.code)) {
            // A step that did not start (the character neither moves nor jumps) keeps its index
            // and is tried again next call, unless the route skips blocked steps; either way the
            // call ends after one movement.
            if ((flags & kRouteSkip) != 0 || UpdateMovingFlag(c) || c.jumpTime > 0) advance();
            return;
        }
        advance();
        // A turn also ends the call after advancing; any other command goes on to the next one in
        // this call.
        if (IsTurnCode(step.code)) return;
    }
}

}  // namespace

void RunMoveRoute(Game_Character& character) { RunRoute(character, nullptr); }

void RunEventMoveRoute(Game_Event& event) { RunRoute(event, &event); }

bool EventMoveCharacter(Game_Event& event, std::int32_t d, bool turn) {
    // Directions follow the keypad, 1–9 without 5; anything else moves nothing and returns false.
    if (d < 1 || d > 9 || d == 5) return false;
    const std::vector<std::uint8_t>& bytes = event.activePage.optionBytes;
    // The active page widens the start area by either of its extra bytes.
    const bool widened = event.currentPage >= 0 && ((bytes.size() > 1 && bytes[1] != 0) || (bytes.size() > 2 && bytes[2] != 0));
    if (widened || !CanMove(event, event.x, event.y, d)) {
        const std::int64_t s = event.stepSize;
        // The destination is one step size along each axis of the direction: d 9 with step size 2
        // gives x + 2, y − 2.
        const std::int64_t dx = (d == 3 || d == 6 || d == 9) ? s : (d == 1 || d == 4 || d == 7) ? -s : 0;
        const std::int64_t dy = (d == 1 || d == 2 || d == 3) ? s : (d == 7 || d == 8 || d == 9) ? -s : 0;
        StartEventTouchingPlayer(event, Clamp32(event.x + dx), Clamp32(event.y + dy));
    }
    return MoveCharacter(event, d, turn);
}

void EventMoveRandom(Game_Event& event) { MoveRandom(event, EventStep); }
void EventMoveTowardPlayer(Game_Event& event) { MoveTowardPlayer(event, EventStep); }
void EventStepForward(Game_Event& event) { EventMoveCharacter(event, event.direction, false); }

void DestroyMoveCommand(Data_MoveCommand& command) {
    // Swapping with empty containers releases their storage, which clear() alone would keep.
    std::vector<std::int32_t>().swap(command.arguments);
    std::string().swap(command.text);
}

}  // namespace runtime
