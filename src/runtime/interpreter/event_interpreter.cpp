/*
 * Manages the event interpreter's life cycle and its access to variables. Destroy releases every
 * member, child interpreters included, while clear and reset only return the run state to its
 * start. Variable access rewrites relative ids to absolute ones for the running map or common
 * event and sets the variable store's map override before each read or write. It also finishes
 * runs, skips branches, picks a character and formats the location text used in error reports.
 * Static initialisers hook these functions into the map events, the pictures and the error reports
 * at startup, and the recorded location stands in when no interpreter is current.
 */
#include "runtime/interpreter/event_interpreter.h"

#include <algorithm>
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/text_conversion.h"
#include "runtime/map/game_event.h"
#include "runtime/presentation/picture_queue.h"
#include "runtime/presentation/picture_range.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"
#include "vudav/input/text_input.h"

namespace runtime {

// Holds the location reported when no interpreter is current; -1 means no map event or no common
// event.
std::int32_t RecordedEventId = -1;
std::int32_t RecordedCommonId = -1;
std::int32_t RecordedLine = 0;

namespace {

// Registers the three recorded values under their own names as global objects.
const GlobalObjectRegistration kRegistered[] = {
    {"RecordedEventId", RecordedEventId},
    {"RecordedCommonId", RecordedCommonId},
    {"RecordedLine", RecordedLine},
};

// Every error report names the running event through this floor's text.
[[maybe_unused]] const bool kLocationHooked = (SetEventLocationHook(&EventLocationText), true);
// The map's events clear and destroy their parallel interpreters through us.
[[maybe_unused]] const bool kMapEventsHooked =
    (SetEventInterpreterHooks({&ClearInterpreter, &DestroyInterpreter}), true);
// System string 55: the running interpreter and its callers.
std::string CurrentShortLocation() { return FormatShortEventLocation(GameSystemState.CurrentInterpreter, true); }
[[maybe_unused]] const bool kShortLocationHooked = (SetShortEventLocationHook(&CurrentShortLocation), true);
// Pictures note which command showed them, and a delayed call's watch line
// names the command that queued it: both read the recorded location.
void RecordedPictureLocation(std::int32_t* mapEvent, std::int32_t* commonEvent, std::int32_t* line) {
    *mapEvent = RecordedEventId;
    *commonEvent = RecordedCommonId;
    *line = RecordedLine;
}
[[maybe_unused]] const bool kPictureLocationHooked =
    (SetPictureEventLocationSource(&RecordedPictureLocation), SetPictureWatchLocationSource(&RecordedPictureLocation),
     true);

// Serves as the handler used when no map has set one, so g_runEnd is never null.
MapEventRunEnd g_noMap;
MapEventRunEnd* g_runEnd = &g_noMap;

bool InRange(std::int32_t id, std::int32_t low, std::int32_t high) { return id >= low && id <= high; }

// The relative forms: common self variables of the running common event,
// self variables and properties of the running map event.
std::int32_t RewriteCommon(const Game_EventInterpreter& it, std::int32_t id) {
    // Example: common event 7 with id 1600003 gives 15000703; only the last two digits of the id
    // are kept.
    if (InRange(id, 1600000, 1699999)) return 15000000 + it.commonId * 100 + id % 100;
    return id;
}
std::int32_t RewriteProperty(const Game_EventInterpreter& it, std::int32_t id) {
    // Example: map event 4 with id 9190002 gives 9100042; only the last digit is kept.
    if (InRange(id, 9190000, 9199999)) return 9100000 + it.eventId * 10 + id % 10;
    return id;
}
std::int32_t RewriteSelf(const Game_EventInterpreter& it, std::int32_t id) {
    // Example: map event 4 with id 1100005 gives 1000045.
    if (InRange(id, 1100000, 1199999)) return 1000000 + it.eventId * 10 + id % 10;
    return id;
}

void WatchLog(std::int32_t id, const std::string& valueText) {
    // Logs only while the debug window is open and the rewritten, absolute id is on the watch
    // list.
    if (DebugWindowOpen < 1 || ValWatchList.find(id) == ValWatchList.end()) return;
    std::string line = FormatUIText(u"# ValWatch=>  %d = %s", id, valueText.c_str());
    line += "\r\n    ";
    line += RecordedLocationTag();
    DebugLogText += Utf8ToGameText(line.c_str(), GameLocaleName());
    DebugLogText += "\r\n";
    DebugRefreshRequested = 1;
}

std::string ShortForm(const Game_EventInterpreter& it) {
    const bool ev = it.eventId != -1, common = it.commonId != -1;
    std::string text;
    if (ev) text += "Ev" + std::to_string(it.eventId) + " ";
    if (common) text += "Common" + std::to_string(it.commonId);
    // While the interpreter has children, the line shown is one less than the stored line.
    text += " line" + std::to_string(it.children.empty() ? it.line : it.line - 1);
    return text;
}

std::string WithoutLineBreaks(std::string text) {
    // Removes every CR LF pair; a lone CR or LF stays.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 2);
    return text;
}

}  // namespace

// Passing null brings back the default handler.
void SetMapEventRunEnd(MapEventRunEnd* handler) { g_runEnd = handler ? handler : &g_noMap; }

// ---- life cycle ----

Game_EventInterpreter ConstructInterpreter() { return Game_EventInterpreter(); }

void DestroyInterpreter(Game_EventInterpreter& it) {
    // An open text field is closed and its text is stored into its target variable before the
    // interpreter goes away.
    if (it.textInputField != 0) {
        GameSystemState.TextInputActive = 0;
        VuDav::DeleteTextInputField(it.textInputField);
        it.textInputField = 0;
        GameScreenState.textInputResult = -1;
        SetInterpreterStringVariable(it, it.textInputTarget, it.textInputText);
    }
    // The current-interpreter pointer is cleared so it cannot point at this interpreter after it
    // is gone.
    if (GameSystemState.CurrentInterpreter == &it) GameSystemState.CurrentInterpreter = nullptr;
    ForgetWindowOwner(it);
    // Swapping with empty containers frees their storage, which clear would keep.
    std::string().swap(it.textInputText);
    std::vector<std::int32_t>().swap(it.loopIndents);
    std::vector<std::int32_t>().swap(it.loopCounters);
    std::vector<Data_CommonEvent>().swap(it.autoRunCommons);
    std::vector<Data_EventCommand>().swap(it.ownCommands);
    // Children are destroyed first, so their text fields and window ownership are released too.
    for (Game_EventInterpreter& child : it.children) DestroyInterpreter(child);
    std::vector<Game_EventInterpreter>().swap(it.children);
    it.commandList = nullptr;
    it.currentCommand = nullptr;
}

void ResetInterpreter(Game_EventInterpreter& it, bool collectAutoRun) {
    it.textInputField = 0;
    it.depth = 0;
    // Only a reset that collects auto-run events marks the main interpreter; it copies each common
    // event whose low four start bits equal 1.
    it.mainRole = collectAutoRun ? 1 : 0;
    if (collectAutoRun) {
        it.autoRunCommons.clear();
        for (const Data_CommonEvent& common : CommonEventList) {
            if ((common.startCondition & 0x0F) == 1) it.autoRunCommons.push_back(common);
        }
    }
    ClearInterpreter(it);
}

void ClearInterpreter(Game_EventInterpreter& it) {
    it.waitMessage = 0;
    it.waitAllRoutes = 0;
    it.keyInputWait = 0;
    it.mapId = 0;
    it.eventId = -1;
    it.commonId = -1;
    it.keyInputCount = 0;
    it.waitFrames = 0;
    // Children are destroyed, not just dropped, before the list is cleared.
    for (Game_EventInterpreter& child : it.children) DestroyInterpreter(child);
    it.children.clear();
    // Only the first kBranchDepthsCleared branch states are zeroed.
    std::fill(it.branchState, it.branchState + kBranchDepthsCleared, 0);
    it.commandList = nullptr;
    it.loopIndents.clear();
    it.keyInputState1 = 0;
    it.keyInputState2 = 0;
    it.returnTarget = 0;
    it.returnSource = 0;
}

// ---- variable access ----

std::int32_t GetInterpreterValue(Game_EventInterpreter& it, std::int32_t id) {
    // Ids below 1,000,000 are plain numbers and are returned as they are.
    if (id < 1000000) return id;
    // The id is rewritten in order: common self variable, then map self variable, then property.
    id = RewriteProperty(it, RewriteSelf(it, RewriteCommon(it, id)));
    GameVariables.mapOverride = it.mapId;
    return GameVariables.GetVariable(id, nullptr);
}

std::string GetInterpreterString(Game_EventInterpreter& it, std::int32_t id) {
    // String access skips the map self-variable rewrite.
    id = RewriteProperty(it, RewriteCommon(it, id));
    GameVariables.mapOverride = it.mapId;
    return GameVariables.GetStringVariable(id, nullptr);
}

void SetInterpreterVariable(Game_EventInterpreter& it, std::int32_t id, std::int32_t value) {
    // A map self variable written with no map event is reported and dropped; reads make no such
    // check.
    if (InRange(id, 1100000, 1199999) && it.eventId == -1) {
        ShowErrorWindow(true,
                        FormatUIText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d", id),
                        GetEventLocationText(), "");
        return;
    }
    id = RewriteProperty(it, RewriteSelf(it, RewriteCommon(it, id)));
    // The watch log sees the rewritten id.
    WatchLog(id, std::to_string(value));
    GameVariables.mapOverride = it.mapId;
    GameVariables.SetVariable(id, value, nullptr);
}

void SetInterpreterStringVariable(Game_EventInterpreter& it, std::int32_t id, const std::string& value) {
    id = RewriteProperty(it, RewriteCommon(it, id));
    WatchLog(id, value);
    GameVariables.mapOverride = it.mapId;
    GameVariables.SetStringVariable(id, nullptr, value);
}

// ---- ending and moving ----

void FinishEventRun(Game_EventInterpreter& it) {
    it.commandList = nullptr;
    it.line = -1;
    it.loopIndents.clear();
    // While a reset is pending, only the list, the line and the loop indents are cleared.
    if (GameSystemState.ResetRequested) return;
    if (it.mainRole && it.depth == 0 && it.eventId >= 0) {
        // Only a main interpreter at depth 0 with a map event turns that event back; the event id
        // is kept when the restore returns false.
        if (!g_runEnd->RestoreTurnedDirection(it.eventId)) return;
        it.eventId = -1;
    }
}

bool SkipToBranchEnd(Game_EventInterpreter& it) {
    // With no list or command nothing moves; the function always returns true.
    if (!it.commandList || !it.currentCommand) return true;
    const std::vector<Data_EventCommand>& list = *it.commandList;
    const std::uint8_t indent = it.currentCommand->indent;
    // The list always ends with its end line, so the walk stops there at the latest.
    while (it.line + 1 >= 0 && static_cast<std::size_t>(it.line) + 1 < list.size() &&
           list[static_cast<std::size_t>(it.line) + 1].indent != indent)
        ++it.line;
    return true;
}

std::optional<CharacterRef> GetCharacterByParameter(Game_EventInterpreter& it, std::int32_t param) {
    const std::int32_t v = GetInterpreterValue(it, param);
    CharacterRef who;
    if (v == -2) {
        who = {false, 0};
    } else if (v <= -3) {
        // -3 the first member: party place 1.
        const std::int64_t member = -static_cast<std::int64_t>(v) - 2;
        who = {false, static_cast<std::int32_t>(std::min<std::int64_t>(member, std::numeric_limits<std::int32_t>::max()))};
    } else if (v == -1) {
        // -1 names the running map event and gives nothing when there is none.
        if (it.eventId == -1) return std::nullopt;
        who = {true, it.eventId};
    } else {
        who = {true, v};
    }
    // A character that does not exist gives nothing.
    if (!Characters().Exists(who)) return std::nullopt;
    return who;
}

// ---- location texts ----

std::string FormatShortEventLocation(const Game_EventInterpreter* it, bool upward) {
    if (!it) return std::string();
    std::string text;
    if (upward) {
        text = ShortForm(*it);
        // Upward: from this interpreter through each parent in turn.
        for (const Game_EventInterpreter* p = it->parent; p; p = p->parent) text += " <- \r\n" + ShortForm(*p);
        return text;
    }
    while (it->parent) it = it->parent;
    text = ShortForm(*it);
    for (const Game_EventInterpreter* c = it; !c->children.empty();) {
        c = &c->children.front();
        text += " -> \r\n" + ShortForm(*c);
    }
    return text;
}

std::string EventLocationText() {
    std::string text = TranslateUIText(u"処理地点:【");
    const Game_EventInterpreter* it = GameSystemState.CurrentInterpreter;
    // With no current interpreter, the recorded location is used.
    const std::int32_t ev = it ? it->eventId : RecordedEventId;
    const std::int32_t common = it ? it->commonId : RecordedCommonId;
    const std::int32_t line = it ? it->line : RecordedLine;
    if (ev != -1) text += FormatUIText(u"マップEv %d ", ev);
    if (common != -1) text += FormatUIText(u"コモンEv %d ", common);
    text += FormatUIText(u"行 %d 】", line);
    // The callers are added on the same line with their line breaks removed.
    if (it && it->parent) {
        text += "       <=[ ";
        text += WithoutLineBreaks(FormatShortEventLocation(it->parent, true));
        text += " ]";
    }
    return text;
}

std::string RecordedLocationTag() {
    std::string tag = " -->[";
    if (RecordedEventId != -1) tag += "MapEv" + std::to_string(RecordedEventId) + "/";
    if (RecordedCommonId != -1) tag += FormatUIText(u"ｺﾓﾝ%d/", RecordedCommonId);
    tag += FormatUIText(u"%d行]", RecordedLine);
    return tag;
}

}  // namespace runtime
