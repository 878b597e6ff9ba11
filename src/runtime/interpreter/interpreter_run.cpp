/*
 * Drives one root interpreter and its chain of called children through a frame. RunInterpreter
 * walks the chain with an explicit stack. Entering an interpreter records its location, counts a
 * step and descends into its first child. Coming back up, it takes over a finished child's return
 * value, then RestOfPass finishes a text input, checks the waits, lets an idle main interpreter
 * start its next event and dispatches one line. Passes repeat until something returns or a new
 * child appears. All interpreters share the frame step count in GameSystemState, and
 * LoadedThisFrame unwinds the whole chain.
 */
#include "runtime/interpreter/interpreter_run.h"

#include <algorithm>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/input_commands.h"
#include "runtime/map/character_movement.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "vudav/base/timer.h"
#include "vudav/input/text_input.h"

namespace runtime {

namespace {

// Index of the escape key in GameInput's current and previous key arrays.
constexpr int kEscapeKey = 1;
// A text field holds up to 5,000 characters; each fits in four bytes of UTF-8.
constexpr std::size_t kTypedTextBuffer = 5000 * 4 + 16;

// Runs on entry and before every dispatch, so the recorded-location globals always name the line
// now being handled.
void RecordLocation(const Game_EventInterpreter& it) {
    RecordedEventId = it.eventId;
    RecordedCommonId = it.commonId;
    RecordedLine = it.line;
}

// True while the player, any party member or any map event still follows a forced route; this is
// what the wait for all routes polls.
bool AnyRouteRunning() {
    if (GamePlayer.forcedRoute) return true;
    for (const Game_Character& member : GamePlayer.party)
        if (member.forcedRoute) return true;
    for (const Game_Event& event : MapState.events)
        if (event.forcedRoute) return true;
    return false;
}

// Counts one step of the budget; an overrun is reported once and pauses
// this interpreter, and the count starts again so the others run on.
void CountStep(Game_EventInterpreter& it) {
    Game_SystemState& system = GameSystemState;
    // The count is pre-incremented and shared by every interpreter in the frame, so the first step
    // past kFrameStepBudget, from whichever interpreter, is the overrun.
    if (++system.FrameStepCount <= kFrameStepBudget) return;
    // Milliseconds since the frame's first timestamp: the microsecond clock difference divided by
    // 1000.
    const std::int64_t elapsed = (VuDav::GetNowMicroseconds() - system.FrameTimestamps[0]) / 1000;
    std::string advice;
    // Advice appears only at 17 ms or more per frame unit. With FrameFactor 2 the threshold is 34
    // ms and the text asks for 32 ms. Elapsed is capped at 2,000,000,000 so it fits the %d.
    if (elapsed >= std::int64_t{FrameFactor} * 17)
        advice = FormatUIText(u"1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください",
                              static_cast<int>(std::min<std::int64_t>(elapsed, 2000000000)), FrameFactor * 16);
    ShowErrorWindow(true, TranslateUIText(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"), advice,
                    GetEventLocationText());
    // Pausing this interpreter and zeroing the count lets the other interpreters in the frame keep
    // running instead of tripping the same report at once.
    it.waitFrames = kBudgetPauseFrames;
    system.FrameStepCount = 0;
}

// A finished child hands its return value to the caller and is removed.
void TakeFinishedChild(Game_EventInterpreter& it) {
    // Only the front child is checked; while it still has lines, the caller stays blocked behind
    // it.
    if (!it.children.front().Idle()) return;
    if (it.returnTarget != 0) {
        // The last two digits of the source pick the copy: 5 to 9 copy a string, anything else a
        // number. A source ending in 07 copies text; one ending in 12 copies a value.
        const std::int32_t slot = it.returnSource % 100;
        if (slot >= 5 && slot <= 9) SetInterpreterStringVariable(it, it.returnTarget, GetInterpreterString(it, it.returnSource));
        else SetInterpreterVariable(it, it.returnTarget, GetInterpreterValue(it, it.returnSource));
        // Cleared so the next child to finish does not repeat this copy.
        it.returnTarget = 0;
        it.returnSource = 0;
    }
    // After the erase the next child, if any, becomes the front and is the one run next.
    DestroyInterpreter(it.children.front());
    it.children.erase(it.children.begin());
}

// The typed text in the internal form: no code bytes, backslashes marked.
std::string InternalTypedText(const char* typed) {
    std::string text;
    for (const char* p = typed; *p; ++p) {
        // Byte 0x01 is dropped so the typed text cannot contain the marker. A backslash becomes
        // 0x01 0x02 0x01, so "a\b" turns into a, 01, 02, 01, b.
        if (*p == '\x01') continue;
        if (*p == '\\') text += "\x01\x02\x01";
        else text += *p;
    }
    return text;
}

// False while the field is still being edited.
bool FinishTextInput(Game_EventInterpreter& it) {
    const Game_InputState& input = GameInput;
    // Escape counts only on the frame it goes down: down now, up in the previous state.
    const bool escape = input.keys[kEscapeKey] && !input.previousKeys[kEscapeKey];
    // From data version 203 on, a field opened with textInputNoCancel does not let escape end
    // input without polling; older data always does.
    const bool escapeCounts = escape && (DataVersion() <= 202 || it.textInputNoCancel == 0);
    std::int32_t state = 0;
    // Enter held or a counted escape ends input without asking the field; otherwise field state 0
    // means still editing.
    if (!input.enterHeld && !escapeCounts) {
        state = VuDav::GetTextInputFieldState(it.textInputField);
        if (state == 0) return false;
    }
    GameSystemState.TextInputActive = 0;
    // Cancel path: the target gets back the kept textInputText unchanged, and the screen result is
    // -1.
    if (escape || state == 2) {
        VuDav::DeleteTextInputField(it.textInputField);
        GameScreenState.textInputResult = -1;
        SetInterpreterStringVariable(it, it.textInputTarget, it.textInputText);
        it.textInputField = 0;
        it.textInputNoCancel = 0;
        return true;
    }
    GameScreenState.textInputResult = 0;
    // Zero-filled and with its last byte forced to 0 after the copy, so the text is terminated
    // even when the field fills the buffer.
    std::vector<char> typed(kTypedTextBuffer, '\0');
    VuDav::GetTextInputFieldString(typed.data(), it.textInputField);
    typed.back() = '\0';
    VuDav::DeleteTextInputField(it.textInputField);
    // The typed text is appended to the kept text, not put in its place.
    it.textInputText += InternalTypedText(typed.data());
    SetInterpreterStringVariable(it, it.textInputTarget, it.textInputText);
    it.textInputField = 0;
    return true;
}

// The waits in their order; true when the interpreter waits this frame.
bool Waits(Game_EventInterpreter& it) {
    Game_SystemState& system = GameSystemState;
    // Earlier waits shadow later ones, and a wait is cleared only when its check is reached. While
    // a message waits, a finished route wait stays set until the message ends.
    if (it.downloadWait != 0 || it.waitMessage) return true;
    // A running transition holds events when its rule waits, or while a
    // transfer's second transition is still to follow it.
    if (system.transitionRunning && (system.transitionWaits || system.transitionStartPending)) return true;
    if (it.awaitedCharacter != kNoAwaitedCharacter) {
        // The awaited character comes from the current line's second argument, or 0 when the line
        // has none.
        const std::int32_t param =
            it.currentCommand && it.currentCommand->arguments.size() > 1 ? it.currentCommand->arguments[1] : 0;
        const std::optional<CharacterRef> who = GetCharacterByParameter(it, param);
        const Game_Character* c = who ? CharacterObject(*who) : nullptr;
        // When the character has no forced route or no longer exists, the wait clears and checking
        // goes on in the same pass.
        if (c && c->forcedRoute) return true;
        it.awaitedCharacter = kNoAwaitedCharacter;
    }
    if (it.waitAllRoutes) {
        if (AnyRouteRunning()) return true;
        it.waitAllRoutes = 0;
    }
    if (it.waitMapScroll) {
        if (MapState.scrollLeftX > 0 || MapState.scrollLeftY > 0) return true;
        it.waitMapScroll = 0;
    }
    // The key-input line is evaluated again each pass, and the frame is held even when that
    // evaluation ends the wait; the interpreter continues next frame.
    if (it.keyInputWait || it.keyInputCount > 0) {
        EvaluateKeyInput(it);
        return true;
    }
    if (it.waitFrames > 0) {
        // Counts down by FrameFactor per frame, in 64 bits and held at INT32_MIN so it cannot
        // wrap. A wait of 5 with factor 2 goes 3, 1, -1 and holds three frames.
        it.waitFrames = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{it.waitFrames} - FrameFactor, INT32_MIN));
        return true;
    }
    // A transfer to another map holds events until the map id has changed; a transfer within the
    // same map holds nothing.
    if (system.transferPending && system.transferMap != MapState.mapId) return true;
    return false;
}

enum class PassEnd { Return, NextPass };

// A pass after the child step: text input, waits, event start, dispatch.
PassEnd RestOfPass(Game_EventInterpreter& it) {
    Game_SystemState& system = GameSystemState;
    // An open text field blocks the waits, event start and dispatch until FinishTextInput reports
    // it closed.
    if (it.textInputField != 0 && !FinishTextInput(it)) return PassEnd::Return;
    if (Waits(it)) return PassEnd::Return;
    if (system.SceneState == 0) return PassEnd::Return;
    if (it.Idle()) {
        // Only the main interpreter at depth 0 takes a new event; a called child that ran out
        // stays idle so its caller can collect it.
        if (it.mainRole && it.depth == 0) StartNextEvent(it);
        if (it.Idle()) return PassEnd::Return;
    }
    RecordLocation(it);
    // Each dispatched line marks the map events for refresh; StartNextEvent applies the refresh
    // before it chooses.
    MapState.refreshPending = 1;
    system.CurrentInterpreter = &it;
    // On false the line counter is not advanced, so the same line is still current next pass.
    if (!DispatchEventCommand(it)) return PassEnd::Return;
    if (system.SceneState <= 0) return PassEnd::Return;
    // A database read out of range sets DBAccessErrorFlag. It is reported here with this line's
    // location and cleared so it shows once.
    if (DBAccessErrorFlag >= 1) {
        ShowErrorWindow(true,
                        FormatUIText(u"Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました", it.eventId,
                                     it.commonId, it.line),
                        "", "");
        DBAccessErrorFlag = 0;
    }
    // A load during the command ends the pass without advancing the line.
    if (LoadedThisFrame) return PassEnd::Return;
    // Advanced in 64 bits and held at INT32_MAX so a line counter at the limit does not wrap.
    it.line = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{it.line} + 1, INT32_MAX));
    return PassEnd::NextPass;
}

void StartList(Game_EventInterpreter& it, std::vector<Data_EventCommand> commands) {
    // A list without its end line ends where its lines end (the dispatcher's rule).
    it.ownCommands = std::move(commands);
    it.mapId = MapState.mapId;
    // commandList points at the interpreter's own member, so ownCommands is filled first and must
    // not be replaced while the list runs.
    it.commandList = &it.ownCommands;
    it.line = 0;
    std::fill(it.branchState, it.branchState + kBranchDepthsCleared, 0);
}

bool AutoRunHolds(const Data_CommonEvent& common) {
    // Ids 1600000 to 1699999 are remapped to 15000000 + id * 100 + the last two digits. For
    // example, 1600005 in common event 12 reads variable 15001205.
    std::int32_t id = common.conditionVariable;
    if (id >= 1600000 && id <= 1699999) id = 15000000 + common.id * 100 + id % 100;
    const std::int64_t v = GameVariables.GetVariable(id, nullptr);
    const std::int64_t c = common.conditionValue;
    // The comparison code sits above the low four bits: 0 >, 1 >=, 2 ==, 3 <=, 4 <, 5 !=, 6 all
    // bits of c set in v. With 6 and c = 5, v = 7 holds and v = 4 fails; other codes never run.
    switch (common.startCondition >> 4) {
        case 0: return v > c;
        case 1: return v >= c;
        case 2: return v == c;
        case 3: return v <= c;
        case 4: return v < c;
        case 5: return v != c;
        case 6: return (v & c) == c;
        default: return false;
    }
}

}  // namespace

Game_Event* MapEventById(std::int32_t id) {
    // The index from the map lookup is checked against the live event list, which may be shorter.
    const int index = FindMapEventIndex(MapState.map, id);
    if (index < 0 || static_cast<std::size_t>(index) >= MapState.events.size()) return nullptr;
    return &MapState.events[static_cast<std::size_t>(index)];
}

Game_Character* CharacterObject(const CharacterRef& who) {
    if (who.mapEvent) return MapEventById(who.number);
    // Number 0 is the player and 1 to n the party members in order, so 2 is party[1].
    if (who.number == 0) return &GamePlayer;
    if (who.number >= 1 && static_cast<std::size_t>(who.number) <= GamePlayer.party.size())
        return &GamePlayer.party[static_cast<std::size_t>(who.number) - 1];
    return nullptr;
}

// The data version is the sixteenth short of the basic game data.
std::int32_t DataVersion() { return GameBasic.shorts.size() > 15 ? GameBasic.shorts[15] : 0; }

void RunInterpreter(Game_EventInterpreter& root) {
    // The chain from `root` down to the interpreter running now. A caller
    // resumes after its child's turn; each pass of the caller begins with
    // its child's turn, as long as it has one.
    std::vector<Game_EventInterpreter*> chain{&root};
    // True when the top of the chain is reached from its caller, at the start of a pass; false
    // when control comes back up from a child.
    bool entering = true;
    while (!chain.empty()) {
        Game_EventInterpreter& it = *chain.back();
        if (entering) {
            // A load this frame unwinds the whole chain without running anything.
            if (LoadedThisFrame) {
                chain.pop_back();
                entering = false;
                continue;
            }
            RecordLocation(it);
            // Entering also costs a step, so a deep chain of calls counts toward the frame budget.
            CountStep(it);
            if (!it.children.empty()) {
                chain.push_back(&it.children.front());
                continue;
            }
        } else {
            // On the way up, a load or a scene state at or below 0 keeps unwinding.
            if (LoadedThisFrame || GameSystemState.SceneState <= 0) {
                chain.pop_back();
                continue;
            }
            if (!it.children.empty()) TakeFinishedChild(it);
            // The child is still running, so this caller waits too and control goes up.
            if (!it.children.empty()) {
                chain.pop_back();
                continue;
            }
        }
        // The rest of this pass, and further passes while no child appears.
        entering = true;
        for (;;) {
            if (RestOfPass(it) == PassEnd::Return) {
                chain.pop_back();
                entering = false;
                break;
            }
            // Each further pass costs a step; an overrun sets waitFrames, which the next Waits
            // call sees.
            CountStep(it);
            // A call command created a child: descend into it at once, in the same frame.
            if (!it.children.empty()) {
                chain.push_back(&it.children.front());
                break;
            }
        }
    }
}

void StartNextEvent(Game_EventInterpreter& it) {
    Game_SystemState& system = GameSystemState;
    Game_MapState& map = MapState;
    // Applies the refresh the last dispatch requested, so start requests are current before
    // choosing.
    if (map.refreshPending) RefreshMapEvents(map);
    if (system.ReservedCommonEvent >= 0) {
        const std::int32_t n = system.ReservedCommonEvent;
        // Cleared before use, so a reservation fires at most once even when its number is dropped.
        system.ReservedCommonEvent = -1;
        // A number beyond the list is dropped.
        if (static_cast<std::size_t>(n) < CommonEventList.size()) {
            std::vector<Data_EventCommand> commands = CommonEventList[static_cast<std::size_t>(n)].commands;
            // The reserved common event keeps the event id the interpreter had before
            // ClearInterpreter.
            const std::int32_t kept = it.eventId;
            ClearInterpreter(it);
            StartList(it, std::move(commands));
            it.eventId = kept;
            it.commonId = n;
            return;
        }
    }
    for (Game_Event& event : map.events) {
        // Events without a start request, or with eraseFrames other than -1, are passed over.
        if (!event.startRequest || event.eraseFrames != -1) continue;
        // Auto-run events keep their request and are chosen again whenever the interpreter is
        // idle. Other events drop it and turn toward the player once, keeping their earlier
        // direction.
        if (event.trigger != kTriggerAuto) {
            event.startRequest = 0;
            if (!event.facingForEvent) {
                event.directionBeforeEvent = event.direction;
                TurnTowardPlayer(event);
                event.facingForEvent = 1;
            }
        }
        std::vector<Data_EventCommand> commands = event.commands;
        ClearInterpreter(it);
        StartList(it, std::move(commands));
        it.eventId = event.id;
        it.commonId = -1;
        return;
    }
    // Auto-run common events are tried in list order, and the first whose condition holds runs.
    for (const Data_CommonEvent& common : it.autoRunCommons) {
        if (!AutoRunHolds(common)) continue;
        std::vector<Data_EventCommand> commands = common.commands;
        const std::int32_t id = common.id;
        ClearInterpreter(it);
        StartList(it, std::move(commands));
        it.eventId = -1;
        it.commonId = id;
        return;
    }
}

}  // namespace runtime
