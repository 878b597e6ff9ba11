/*
 * Runs event command lists one frame step at a time: DispatchEventCommand moves the interpreter's
 * line forward, takes each line's first argument as its command code, finds the row for that code
 * and calls the row's handler. After a Returning row the step ends with that handler's result;
 * after a GoOn row, or a code without a row, the loop goes on to the next line until the per-frame
 * step budget or a reset request stops it. Codes below 1100 are found through a direct index built
 * at start-up, larger ones by a binary search of the rows. Handlers share the interpreter's line,
 * current command, loop-indent and loop-counter stacks and the per-indent branch states. Loops and
 * branches are matched by indent: loop ends walk back to the start's indent and breaks scan
 * forward for a loop end at it.
 */
#include "runtime/interpreter/command_dispatcher.h"

#include <algorithm>
#include <array>
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/interpreter/command_preparation.h"
#include "runtime/interpreter/common_event_call.h"
#include "runtime/interpreter/condition_commands.h"
#include "runtime/interpreter/database_command.h"
#include "runtime/interpreter/database_records.h"
#include "runtime/interpreter/download_command.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/input_commands.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/label_search.h"
#include "runtime/interpreter/map_effect_commands.h"
#include "runtime/interpreter/message_commands.h"
#include "runtime/interpreter/party_command.h"
#include "runtime/interpreter/picture_command.h"
#include "runtime/interpreter/save_commands.h"
#include "runtime/interpreter/screen_commands.h"
#include "runtime/interpreter/sound_command.h"
#include "runtime/interpreter/file_system_command.h"
#include "runtime/interpreter/string_operation.h"
#include "runtime/interpreter/transfer_command.h"
#include "runtime/interpreter/variable_operation.h"
#include "runtime/interpreter/variable_operation_plus.h"
#include "runtime/map/character_sprite.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_state.h"
#include "runtime/map/move_route.h"
#include "runtime/map/tilemap.h"
#include "runtime/presentation/message_window.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"

namespace runtime {

namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
// An endless loop is a counted loop of this many passes: ContinueLoop and LoopEnd count it down
// like any other.
constexpr std::int32_t kEndlessLoopCount = 2000000000;

// Holds a 64-bit sum to the int range, e.g. ToInt(2147483648) gives 2147483647, so line and count
// arithmetic cannot wrap.
std::int32_t ToInt(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kIntMin, kIntMax)); }

// Tile numbers taken from variables in the older numbering (16 more from 16
// on): older game data, or data that asks for the older behaviour.
bool OldTileNumbers() { return DataVersion() < 230 || GameBasic.utf8 == 0; }

// What a list that lacks its end line ends with.
const Data_EventCommand kEndLine = [] {
    // Its only argument is the end-of-list code, so the dispatcher runs EndOfList on it.
    Data_EventCommand line;
    line.arguments = {kEndOfCommandList};
    return line;
}();

// The indent of the current line; as an unsigned byte it always lies inside
// the branch states, whatever a damaged list holds.
std::uint8_t Indent(const Game_EventInterpreter& it) { return it.currentCommand ? it.currentCommand->indent : 0; }

void DropLoop(Game_EventInterpreter& it) {
    // Each stack is popped on its own and only when it is not empty.
    if (!it.loopIndents.empty()) it.loopIndents.pop_back();
    if (!it.loopCounters.empty()) it.loopCounters.pop_back();
}

// Moves `line` back to the nearest earlier line at `indent`; false when the
// walk reaches line 0 without finding one.
bool WalkBackTo(Game_EventInterpreter& it, std::int32_t indent) {
    // Walks from the line before the current one down to 0 in 64-bit; lines CommandLineAt cannot
    // give are passed over. The line found becomes `line`, and the dispatcher's increment then
    // resumes on the line after it.
    for (std::int64_t at = std::int64_t{it.line} - 1; at >= 0; --at) {
        const Data_EventCommand* line = CommandLineAt(it, at);
        if (line && line->indent == indent) {
            it.line = static_cast<std::int32_t>(at);
            return true;
        }
    }
    return false;
}

// Starts the erase of a map event: the fade in frames (0 at once).
void StartErase(Game_Event& event, std::int32_t fade) {
    // eraseOpacity keeps the opacity the fade starts from. Any erase, even with fade 0, leaves
    // eraseFrames off -1, and StartRequest only marks events whose eraseFrames is -1.
    event.eraseOpacity = event.opacity;
    event.eraseLeft = fade;
    event.eraseFrames = fade;
    // Kept while it fades; gone at once without a fade.
    if (fade <= 0) event.opacity = 0;
}

// ---- the handlers ----

std::uint8_t EndOfList(Game_EventInterpreter& it) {
    // A Returning row, so the step ends once the run is finished.
    FinishEventRun(it);
    return 1;
}
// The windows read their close requests from the road they share.
std::uint8_t CloseChoice(Game_EventInterpreter&) {
    WindowRoad.ChoiceEmpty = 1;
    return 1;
}
std::uint8_t CloseMessage(Game_EventInterpreter&) {
    RequestMessageClose();
    return 1;
}
std::uint8_t ClearDebugLog(Game_EventInterpreter&) {
    // The log is cleared only while the debug window is open, and a refresh is then requested.
    if (DebugWindowOpen == 1) {
        DebugLogText.clear();
        DebugRefreshRequested = 1;
    }
    return 1;
}
std::uint8_t NumericCondition(Game_EventInterpreter& it) {
    NumericConditionCommand(it);
    return 1;
}
std::uint8_t StringCondition(Game_EventInterpreter& it) {
    StringConditionCommand(it);
    return 1;
}
std::uint8_t VariableOperation(Game_EventInterpreter& it) { return VariableOperationCommand(it); }
std::uint8_t SpeechSynthesis(Game_EventInterpreter&) {
    // Only shows the error window; the row is GoOn, so the run goes on with the next line.
    ShowErrorWindow(true,
                    TranslateUIText(u"【合成音声】＜エラー＞ Nisk RPGエディターVer2.00より、合成音声機能は使用できなくなりました。"),
                    TranslateUIText(u"この処理は実行されません。"), GetEventLocationText());
    return 1;
}
std::uint8_t RunTransition(Game_EventInterpreter&) { return RunTransitionCommand(); }
std::uint8_t LoopStart(Game_EventInterpreter& it) {
    // The loop start's indent is what ContinueLoop walks back to and BreakLoop scans forward for.
    it.loopIndents.push_back(Indent(it));
    it.loopCounters.push_back(kEndlessLoopCount);
    return 1;
}
std::uint8_t BreakOut(Game_EventInterpreter& it) {
    BreakLoop(it);
    return 1;
}
std::uint8_t EndEvent(Game_EventInterpreter& it) {
    FinishEventRun(it);
    return 1;
}
std::uint8_t ReturnToTitle(Game_EventInterpreter& it) {
    // The scene state and system variable 120 are set before the run is finished.
    GameSystemState.SceneState = 0;
    SetSystemVariable(GameVariables, 120, 2);
    FinishEventRun(it);
    return 1;
}
std::uint8_t QuitGame(Game_EventInterpreter& it) { QuitGameCommand(it); }
std::uint8_t ContinueLoop(Game_EventInterpreter& it) {
    // A used-up counter leaves the loop instead of going back to its start.
    if (!it.loopCounters.empty() && it.loopCounters.back() <= 0) {
        BreakLoop(it);
        return 1;
    }
    if (it.loopIndents.empty()) return 1;
    // Walking back lands on the loop start line, so the dispatcher's increment resumes on the
    // first body line without pushing the loop again.
    if (!it.loopCounters.empty()) it.loopCounters.back() -= 1;
    // A loop start that is not there: the loop is left.
    if (!WalkBackTo(it, it.loopIndents.back())) BreakLoop(it);
    return 1;
}
std::uint8_t CountedLoopStart(Game_EventInterpreter& it) {
    it.loopIndents.push_back(Indent(it));
    // The counter is the count minus one, since the first pass is already under way. With a count
    // of 3 the counter is 2, and LoopEnd goes 2→1 and 1→0 back to the start, then drops at 0:
    // three passes.
    it.loopCounters.push_back(ToInt(std::int64_t{ValueParameter(it, 1)} - 1));
    // A count of 0 or less jumps straight to the loop end, where BreakLoop drops the loop just
    // pushed.
    if (ValueParameter(it, 1) <= 0) BreakLoop(it);
    return 1;
}
std::uint8_t Wait(Game_EventInterpreter& it) {
    // A negative wait is taken as 0 frames.
    it.waitFrames = ValueParameter(it, 1) < 0 ? 0 : ValueParameter(it, 1);
    return 1;
}
std::uint8_t WaitAllRoutes(Game_EventInterpreter& it) {
    it.waitAllRoutes = 1;
    return 1;
}
std::uint8_t StartRequest(Game_EventInterpreter& it) {
    // Values below 500000 name a map event, which is marked only if its page count exceeds
    // parameter 2, it has commands and it is not being erased. Values 500000 to 599999 reserve
    // common event v-500000.
    const std::int32_t v = ValueParameter(it, 1);
    if (v < 500000) {
        Game_Event* event = MapEventById(v);
        if (event && static_cast<std::int64_t>(event->definition.pages.size()) > ValueParameter(it, 2) &&
            !event->commands.empty() && event->eraseFrames == -1)
            event->startRequest = 1;
    } else if (v < 600000) {
        GameSystemState.ReservedCommonEvent = v - 500000;
    } else {
        // Relative to the running common event, within the list.
        const std::int64_t last = std::max<std::int64_t>(0, static_cast<std::int64_t>(CommonEventList.size()) - 1);
        // Example: with commonId 10, 600101 reserves 11 and 600099 reserves 9; results outside the
        // list are held to 0 or the last entry.
        const std::int64_t n = std::int64_t{it.commonId} + v - 600100;
        GameSystemState.ReservedCommonEvent = static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, last));
    }
    return 1;
}
std::uint8_t Nothing(Game_EventInterpreter&) { return 1; }
std::uint8_t MoveDuringEvents(Game_EventInterpreter&) {
    GameScreenState.moveDuringEvents = 1;
    return 1;
}
std::uint8_t StopMoveDuringEvents(Game_EventInterpreter&) {
    GameScreenState.moveDuringEvents = 0;
    return 1;
}
std::uint8_t TileSetting(Game_EventInterpreter& it) {
    Game_MapState& map = MapState;
    const std::int32_t raw = RawParameter(it, 1);
    // -1000000 restores the flags saved when the tileset was changed, and asks for a reload.
    if (raw == -1000000) {
        map.tileFlags = map.tileFlagsOriginal;
        GameSystemState.tilesetReload = 1;
        return 1;
    }
    std::int64_t i = ValueParameter(it, 1);
    // Values taken as they are (raw of 1000000 or more) move up by 16 from 16 on under the older
    // numbering: 20 becomes 36.
    if (raw < 1000000) {
        i = ConvertChipNumber(static_cast<std::int32_t>(i));
    } else if (OldTileNumbers() && i >= 16) {
        i += 16;
    }
    // With map setting 4 at 1 the index moves one more. An index outside the flags is ignored, but
    // the reload is still requested.
    if (GameScreenState.mapSettings[4] == 1) i += 1;
    if (i >= 0 && i < static_cast<std::int64_t>(map.tileFlags.size()))
        map.tileFlags[static_cast<std::size_t>(i)] = RawParameter(it, 2);
    GameSystemState.tilesetReload = 1;
    return 1;
}
std::uint8_t ChangeTileset(Game_EventInterpreter& it) {
    Game_MapState& map = MapState;
    const std::int32_t t = ValueParameter(it, 1);
    // A tileset number outside the map's list leaves everything as it was.
    if (t < 0 || static_cast<std::size_t>(t) >= map.tileSets.size()) return 1;
    map.tileSet = map.tileSets[static_cast<std::size_t>(t)];
    const Data_TileSet& tiles = map.tileSet;
    map.chipImageName = tiles.imageNames.empty() ? std::string() : tiles.imageNames[0];
    // Image 0 is the chip image and images 1 to 31 fill autotile names 0 to 30; name 31 stays
    // empty.
    map.autoTileImageNames.assign(32, std::string());
    for (std::size_t k = 0; k < 31 && k + 1 < tiles.imageNames.size(); ++k)
        map.autoTileImageNames[k] = tiles.imageNames[k + 1];
    map.tileFlags = tiles.attributes;
    // Also the original flags, so a later TileSetting with -1000000 restores these.
    map.tileFlagsOriginal = tiles.attributes;
    map.tileTags = tiles.tags;
    // Characters drawn from tiles take the new images too.
    CharacterGraphicsChanged = 1;
    GameSystemState.tilesetReload = 1;
    if (GameScreenState.mapSettings[4] == 1) MapImagesChanged = 1;
    return 1;
}
std::uint8_t ScreenShake(Game_EventInterpreter& it) {
    Game_MapState& map = MapState;
    const std::int32_t packed = RawParameter(it, 1);
    // Bits 8 to 11 select the axis: 0 X, 1 Y, 2 stops both, and any other value does nothing.
    const std::int32_t k = (packed & 0xF00) / 256;
    if (k == 0 || k == 1) {
        // Frames + 1 held to the int range: the count may come from a variable.
        const std::int32_t frames = ToInt(std::int64_t{ValueParameter(it, 2)} + 1);
        // Power is 1 shifted by the low 4 bits and speed 1 shifted by bits 4 to 7; e.g. packed
        // 0x123 selects Y with power 8 and speed 4.
        const std::int32_t power = 1 << (packed & 0x0F);
        const std::int32_t speed = 1 << ((packed >> 4) & 0x0F);
        if (k == 0) {
            map.shakePowerX = power;
            map.shakeSpeedX = speed;
            map.shakeSignX = 1;
            map.shakeFramesX = frames;
        } else {
            map.shakePowerY = power;
            map.shakeSpeedY = speed;
            map.shakeSignY = 1;
            map.shakeFramesY = frames;
        }
    } else if (k == 2) {
        map.shakeFramesX = 0;
        map.shakeFramesY = 0;
    }
    return 1;
}
std::uint8_t CaseMarker(Game_EventInterpreter& it) {
    const Data_EventCommand& line = *it.currentCommand;
    const std::uint8_t d = Indent(it);
    // Prepared lines carry at least two jump targets. A first target of 2 jumps straight to the
    // second target whatever the branch state. A matching state marks the branch done and runs
    // this case; otherwise the jump or SkipToBranchEnd moves past the case.
    const bool prepared = line.jumpTargets.size() >= 2;
    if (prepared && line.jumpTargets[0] == 2) {
        // One before the target, because the dispatcher adds 1 before the next line runs.
        it.line = ToInt(std::int64_t{line.jumpTargets[1]} - 1);
    } else if (it.branchState[d] == RawParameter(it, 1)) {
        it.branchState[d] = kBranchDone;
    } else if (prepared) {
        it.line = ToInt(std::int64_t{line.jumpTargets[1]} - 1);
    } else {
        SkipToBranchEnd(it);
    }
    return 1;
}
std::uint8_t PlainCaseMarker(Game_EventInterpreter& it) {
    const std::uint8_t d = Indent(it);
    // The same test as CaseMarker without prepared targets: a match runs this case, anything else
    // skips to the branch end.
    if (it.branchState[d] == RawParameter(it, 1)) it.branchState[d] = kBranchDone;
    else SkipToBranchEnd(it);
    return 1;
}
std::uint8_t LoopEnd(Game_EventInterpreter& it) {
    // A loop end without an open loop is passed over.
    if (it.loopCounters.empty()) return 1;
    // A counter below 1 ends the loop, and the run goes on past this line.
    if (it.loopCounters.back() < 1) {
        DropLoop(it);
        return 1;
    }
    it.loopCounters.back() -= 1;
    // Walks back to this line's own indent; with no earlier line there the loop is dropped and the
    // run goes on past it.
    if (!WalkBackTo(it, Indent(it))) DropLoop(it);
    return 1;
}
std::uint8_t JumpToLabel(Game_EventInterpreter& it) {
    JumpToLabelCommand(it);
    return 1;
}
std::uint8_t BranchEnd(Game_EventInterpreter& it) {
    // Marks the branch at this indent done, so later cases at this indent are skipped.
    it.branchState[Indent(it)] = kBranchDone;
    return 1;
}

constexpr CommandFlow kGoOn = CommandFlow::GoOn;
constexpr CommandFlow kReturning = CommandFlow::Returning;

// Every command code the interpreter knows. Codes without a row are passed over.
constexpr CommandRow kCommandRows[] = {
    {-1, &EndOfList, kReturning},
    {101, &ShowMessageCommand, kReturning},
    {102, &ChoiceLineCommand, kReturning},
    {104, &CloseChoice, kReturning},
    {105, &CloseMessage, kReturning},
    {106, &CommentCommand, kGoOn},
    {107, &ClearDebugLog, kGoOn},
    {111, &NumericCondition, kGoOn},
    {112, &StringCondition, kGoOn},
    {121, &VariableOperation, kGoOn},
    {122, &StringOperationCommand, kReturning},
    {123, &KeyInputCommand, kReturning},
    {124, &VariableOperationPlusCommand, kGoOn},
    {125, &SimulateInputCommand, kGoOn},
    {126, &InputControlCommand, kGoOn},
    {130, &TransferCommand, kReturning},
    {140, &SoundCommand, kGoOn},
    {141, &SpeechSynthesis, kGoOn},
    {150, &PictureCommand, kGoOn},
    {151, &ScreenColorCommand, kReturning},
    {160, &TransitionRuleCommand, kReturning},
    {161, &PrepareTransitionCommand, kReturning},
    {162, &RunTransition, kReturning},
    {170, &LoopStart, kGoOn},
    {171, &BreakOut, kGoOn},
    {172, &EndEvent, kReturning},
    {173, &EraseEventCommand, kReturning},
    {174, &ReturnToTitle, kReturning},
    {175, &QuitGame, kReturning},
    {176, &ContinueLoop, kGoOn},
    {177, &FreezeMapCommand, kReturning},
    {178, &ShowMapAgainCommand, kReturning},
    {179, &CountedLoopStart, kGoOn},
    {180, &Wait, kReturning},
    {201, &MoveRouteCommand, kReturning},
    {202, &WaitAllRoutes, kReturning},
    {210, &CallCommonEventCommand, kReturning},
    {211, &StartRequest, kReturning},
    {212, &Nothing, kGoOn},
    {213, &JumpToLabel, kGoOn},
    {220, &SaveLoadCommand, kReturning},
    {221, &ReadSaveValueCommand, kReturning},
    {222, &WriteSaveValueCommand, kReturning},
    {230, &MoveDuringEvents, kReturning},
    {231, &StopMoveDuringEvents, kReturning},
    {240, &TileSetting, kReturning},
    {241, &ChangeTileset, kReturning},
    {242, &ChangeTilesCommand, kReturning},
    // The database commands.
    {250, &DatabaseCommand, kGoOn},
    {251, &DatabaseCsvCommand, kGoOn},
    {252, &DatabaseDataCommand, kGoOn},
    {260, &NetDownloadCommand, kReturning},
    {270, &PartyCommand, kReturning},
    {280, &ScreenShake, kReturning},
    {281, &MapScrollCommand, kReturning},
    {290, &EffectCommand, kReturning},
    {300, &CallCommonEventByNameCommand, kReturning},
    {401, &CaseMarker, kGoOn},
    {402, &PlainCaseMarker, kGoOn},
    {420, &CaseMarker, kGoOn},
    {421, &PlainCaseMarker, kGoOn},
    {498, &LoopEnd, kGoOn},
    {499, &BranchEnd, kGoOn},
    {1000, &Nothing, kGoOn},
    {1001, &Nothing, kGoOn},
    {1002, &Nothing, kReturning},
    {10001, &SpecialCommand, kReturning},
    // The prepared forms, in code order (found by a binary search).
    {kSkipRunCode, &RunSkipRun, kGoOn},
    {kPreparedComparisonCode + 0, &RunPreparedComparison, kGoOn},
    {kPreparedComparisonCode + 1, &RunPreparedComparison, kGoOn},
    {kPreparedComparisonCode + 2, &RunPreparedComparison, kGoOn},
    {kPreparedComparisonCode + 3, &RunPreparedComparison, kGoOn},
    {kPreparedComparisonCode + 4, &RunPreparedComparison, kGoOn},
    {kPreparedComparisonCode + 5, &RunPreparedComparison, kGoOn},
    {kPreparedComparisonCode + 6, &RunPreparedComparison, kGoOn},
    {kPreparedBreakCode, &RunPreparedBreak, kGoOn},
    {kPreparedContinueCode, &RunPreparedContinue, kGoOn},
    {kEmptyCountedLoopCode, &RunEmptyCountedLoop, kGoOn},
    {kFastOperationCode + 0, &RunFastOperation, kGoOn},
    {kFastOperationCode + 1, &RunFastOperation, kGoOn},
    {kFastOperationCode + 2, &RunFastOperation, kGoOn},
    {kFastOperationCode + 10, &RunFastOperation, kGoOn},
    {kFastOperationCode + 11, &RunFastOperation, kGoOn},
    {kFastOperationCode + 12, &RunFastOperation, kGoOn},
    {kFastOperationCode + 20, &RunFastOperation, kGoOn},
    {kFastOperationCode + 21, &RunFastOperation, kGoOn},
    {kFastOperationCode + 22, &RunFastOperation, kGoOn},
    {kFastOperationCode + 30, &RunFastOperation, kGoOn},
    {kFastOperationCode + 31, &RunFastOperation, kGoOn},
    {kFastOperationCode + 32, &RunFastOperation, kGoOn},
    {kFastOperationCode + 40, &RunFastOperation, kGoOn},
    {kFastOperationCode + 41, &RunFastOperation, kGoOn},
    // The prepared database operations.
    {kFastDatabaseCode + 0, &RunFastDatabaseOperation, kGoOn},
    {kFastDatabaseCode + 1, &RunFastDatabaseOperation, kGoOn},
    {kPreparedElseCode, &CaseMarker, kGoOn},
    {kEndlessLoopEndCode, &RunEndlessLoopEnd, kGoOn},
    {kCountedLoopEndCode, &RunCountedLoopEnd, kGoOn},
};
// The first row past the small codes; rows are kept in code order.
constexpr std::size_t kFirstLargeRow = [] {
    // The first row with code 1100 or more; the rows below it are reached through the direct
    // index.
    std::size_t at = 0;
    while (at < std::size(kCommandRows) && kCommandRows[at].code < 1100) ++at;
    return at;
}();
// The large rows start at code 10001, with the skip-run code right after it.
static_assert(kCommandRows[kFirstLargeRow].code == 10001 && kCommandRows[kFirstLargeRow + 1].code == kSkipRunCode);
// Strictly rising codes, checked at compile time: the lower_bound in FindCommandRow needs the
// order, and no code can have two rows.
static_assert([] {
    for (std::size_t at = 1; at < std::size(kCommandRows); ++at)
        if (kCommandRows[at - 1].code >= kCommandRows[at].code) return false;
    return true;
}(), "the command rows are in code order");

// The small codes by index, so a line finds its row in one step.
constexpr std::int32_t kDirectCodes = 1100;
struct RowIndex {
    // Entry code+1 holds the row for codes -1 to 1099; codes without a row stay null.
    std::array<const CommandRow*, kDirectCodes + 1> direct{};  // entry 0 is code -1
    RowIndex() {
        for (const CommandRow& row : kCommandRows)
            if (row.code >= -1 && row.code < kDirectCodes) direct[static_cast<std::size_t>(row.code + 1)] = &row;
    }
};
// Built by its constructor during static initialization; FindCommandRow only reads it.
const RowIndex kRowIndex;

// Set by SetQuitGameHook and called by QuitGameCommand just before EndProgram.
void (*g_quitHook)() = nullptr;

}  // namespace

const CommandRow* FindCommandRow(std::int32_t code) {
    // Example: 498 reads entry 499, and a code in range without a row gives null.
    if (code >= -1 && code < kDirectCodes) return kRowIndex.direct[static_cast<std::size_t>(code + 1)];
    const CommandRow* first = kCommandRows + kFirstLargeRow;
    const CommandRow* last = std::end(kCommandRows);
    // Larger codes are found by binary search from kFirstLargeRow; e.g. 5000 lands on 10001, which
    // does not match, so null.
    const CommandRow* row = std::lower_bound(first, last, code, [](const CommandRow& r, std::int32_t c) { return r.code < c; });
    return row != last && row->code == code ? row : nullptr;
}

const Data_EventCommand* CommandLineAt(const Game_EventInterpreter& it, std::int64_t index) {
    // With no list, or an index outside it, there is no line.
    if (!it.commandList || index < 0 || index >= static_cast<std::int64_t>(it.commandList->size())) return nullptr;
    return &(*it.commandList)[static_cast<std::size_t>(index)];
}

std::int32_t RawParameter(const Game_EventInterpreter& it, std::size_t k) {
    // A missing argument reads as 0, and so does every argument when there is no current command.
    if (!it.currentCommand || k >= it.currentCommand->arguments.size()) return 0;
    return it.currentCommand->arguments[k];
}

std::int32_t ValueParameter(Game_EventInterpreter& it, std::size_t k) {
    // The raw argument is resolved to its value through GetInterpreterValue.
    return GetInterpreterValue(it, RawParameter(it, k));
}

bool DispatchEventCommand(Game_EventInterpreter& it) {
    Game_SystemState& system = GameSystemState;
    // The step back and the first increment cancel out, so a call resumes on the line the last one
    // stopped at. A Returning handler stays on its line unless it moves `line` itself.
    it.line = ToInt(std::int64_t{it.line} - 1);
    // A budget already used up ends the step before any line runs.
    if (system.FrameStepCount >= kFrameStepBudget) return true;
    for (;;) {
        if (system.ResetRequested) return true;
        it.line = ToInt(std::int64_t{it.line} + 1);
        RecordedLine = it.line;
        const Data_EventCommand* line = CommandLineAt(it, it.line);
        // A list without its end line (or a jump out of it) ends where the lines end.
        it.currentCommand = line ? line : &kEndLine;
        // A line without arguments counts as code 0, which has no row and is passed over.
        const std::int32_t code = it.currentCommand->arguments.empty() ? 0 : it.currentCommand->arguments[0];
        if (const CommandRow* row = FindCommandRow(code)) {
            const std::uint8_t result = row->handler(it);
            // Only GoOn rows and codes without a row use up the frame's step budget.
            if (row->flow == CommandFlow::Returning) return result != 0;
        }
        if (++system.FrameStepCount >= kFrameStepBudget) return true;
    }
}

void BreakLoop(Game_EventInterpreter& it) {
    if (it.loopIndents.empty() || !it.commandList) return;
    const std::int32_t v = it.loopIndents.back();
    const std::int64_t last = static_cast<std::int64_t>(it.commandList->size()) - 1;
    // Scans from the line after the current one up to, but not including, the last line of the
    // list.
    for (std::int64_t at = std::max<std::int64_t>(0, std::int64_t{it.line} + 1); at < last; ++at) {
        const Data_EventCommand& line = (*it.commandList)[static_cast<std::size_t>(at)];
        const std::int32_t code = line.arguments.empty() ? 0 : line.arguments[0];
        // Code 498 or a code from 498000 to 498999 at the loop's indent is its end; the loop is
        // dropped and the line set to that end, so the run resumes after it. With none found,
        // nothing changes and the loop stays open.
        if ((code == 498 || (code >= 498000 && code <= 498999)) && line.indent == v) {
            DropLoop(it);
            it.line = static_cast<std::int32_t>(at);
            return;
        }
    }
}

std::uint8_t EraseEventCommand(Game_EventInterpreter& it) {
    const std::int32_t n = ValueParameter(it, 1);
    // A negative fade counts as 0 frames.
    const auto fadeOf = [&it] { return ValueParameter(it, 2) >= 0 ? ValueParameter(it, 2) : 0; };
    // A raw parameter of 0 or more names another map event, erased only while a map is loaded. The
    // line is moved on by one, since a Returning handler's line is where the next call resumes.
    if (RawParameter(it, 1) >= 0) {
        if (MapState.mapId >= 0)
            if (Game_Event* event = MapEventById(n)) StartErase(*event, fadeOf());
        it.line = ToInt(std::int64_t{it.line} + 1);
        return 0;
    }
    if (it.eventId >= 0) {
        // The run's own event is on another map than the loaded one, so the run only ends.
        if (it.mapId != MapState.mapId) {
            FinishEventRun(it);
            return 0;
        }
        // An own event no longer on the map has nothing to fade.
        if (Game_Event* event = MapEventById(it.eventId)) StartErase(*event, fadeOf());
        FinishEventRun(it);
        // Only a main-role run at depth 0 starts the next event.
        if (it.mainRole && it.depth == 0) StartNextEvent(it);
        return 0;
    }
    // A common event cannot erase itself: the error is shown and the run goes on with the next
    // line.
    if (it.commonId >= 0)
        ShowErrorWindow(true, TranslateUIText(u"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"),
                        GetEventLocationText(), "");
    it.line = ToInt(std::int64_t{it.line} + 1);
    return 0;
}

void SetQuitGameHook(void (*hook)()) { g_quitHook = hook; }

void QuitGameCommand(Game_EventInterpreter& it) {
    // Scene state -1 is set, the run finished and the hook called before the program ends.
    GameSystemState.SceneState = -1;
    FinishEventRun(it);
    if (g_quitHook) g_quitHook();
    EndProgram(0);
}

std::uint8_t MoveRouteCommand(Game_EventInterpreter& it) {
    const std::optional<CharacterRef> who = GetCharacterByParameter(it, RawParameter(it, 1));
    if (!who) return 1;
    Game_Character* c = CharacterObject(*who);
    // Without a character or a route on the line, the command does nothing.
    if (!c || it.currentCommand->route.empty()) return 1;
    if (who->mapEvent) c->Refresh();
    const Data_MoveRoute& given = it.currentCommand->route.front();
    // Bit 4 of route setting 5 makes the run wait for this character.
    if (given.settings[5] & 4) it.awaitedCharacter = RawParameter(it, 1);
    // Values are resolved into a copy, so the line keeps its stored route for later runs.
    Data_MoveRoute route = given;
    if (DataVersion() >= 230) {
        // Relative self variables and properties name the moved character.
        const std::int32_t kept = it.eventId;
        // eventId is borrowed so self references resolve to the moved character, and it is
        // restored after; argument 0 of codes 28 and 55 stays raw.
        it.eventId = c->id;
        for (Data_MoveCommand& step : route.commands)
            for (std::size_t k = 0; k < step.arguments.size(); ++k)
                if (!(k == 0 && (step.code == 28 || step.code == 55)))
                    step.arguments[k] = GetInterpreterValue(it, step.arguments[k]);
        it.eventId = kept;
    }
    // The character's own route is saved only when none is saved, so a forced route laid over
    // another keeps the first saved route.
    if (c->savedRoute.commands.empty()) {
        c->savedRoute = c->route;
        c->savedRouteIndex = c->routeIndex;
    }
    c->route = std::move(route);
    c->routeIndex = 0;
    c->forcedRoute = 1;
    c->directionBeforeEvent = 0;
    c->waitTime = 0;
    RunMoveRoute(*c);
    // Instant routes run the route a second time in the same step.
    if (InstantRoutes()) RunMoveRoute(*c);
    return 1;
}

}  // namespace runtime
