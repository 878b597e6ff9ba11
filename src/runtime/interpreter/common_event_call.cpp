/*
 * Carries out the call commands. A common event can be called by number, by a number relative to
 * the running one, or by name; its command list then runs in a fresh child interpreter of the
 * caller. A number below 500000 instead copies a page of a map event into that child. CallCommon
 * writes the integer and string arguments into a block of variables keyed by the called index, and
 * records on the caller which variable is returned and where it goes. Every call first checks the
 * common-call depth or the chain length. Inserting a ".common" file grows CommonEventList, so
 * running interpreters' list pointers are re-pointed and all common events are prepared again.
 */
#include "runtime/interpreter/common_event_call.h"

#include <algorithm>
#include <string>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/common_event.h"
#include "runtime/data/map_data.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/command_preparation.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/variable_store.h"

namespace runtime {

namespace {

// Heading of the errors that are shown only when TestPlayMode is 1.
const char16_t* const kTestPlayOnly = u"【テストプレイ専用エラー】";

std::int32_t CommonCount() { return static_cast<std::int32_t>(CommonEventList.size()); }

// The interpreters from the root of the chain down to `it`.
std::int32_t ChainLength(const Game_EventInterpreter& it) {
    // Counts `it` and its ancestors, stopping once the count passes kInterpreterChainLimit.
    // Callers test for >= the limit, so the walk stays bounded and the test still works.
    std::int32_t length = 1;
    for (const Game_EventInterpreter* p = it.parent; p && length <= kInterpreterChainLimit; p = p->parent) ++length;
    return length;
}

// Gives an empty name for an index outside the list, so the too-deep report can name any number it
// is given.
std::string CommonName(std::int32_t n) {
    return n >= 0 && n < CommonCount() ? CommonEventList[static_cast<std::size_t>(n)].name : std::string();
}

void ReportTooDeep(std::int32_t n) {
    ShowErrorWindow(true,
                    TranslateUIText(u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
                    FormatUIText(u"コモンイベント %d [%s]", n, CommonName(n).c_str()), GetEventLocationText());
}

Game_EventInterpreter& NewChild(Game_EventInterpreter& it) {
    for (Game_EventInterpreter& child : it.children) DestroyInterpreter(child);
    it.children.clear();
    it.children.push_back(ConstructInterpreter());
    Game_EventInterpreter& child = it.children.front();
    ClearInterpreter(child);
    child.parent = &it;
    child.parallelFlag = it.parallelFlag;
    child.mapId = MapState.mapId;
    child.line = 0;
    std::fill(child.branchState, child.branchState + kBranchDepthsCleared, 0);
    return child;
}

// The common-event call of n (n a valid index).
void CallCommon(Game_EventInterpreter& it, std::int32_t n) {
    // Parameter 2 packs the call: bits 0-3 the integer argument count, bits 4-7 the string
    // argument count, bits 12-19 whether string k is the line's own text, and bit 24 whether a
    // value is returned. For example, 0x1000021 means one integer, two strings and a return.
    const std::int32_t p = RawParameter(it, 2);
    const std::int32_t nInt = p & 0x0F, nStr = (p >> 4) & 0x0F;
    // For n = 3 the block starts at 15000300; integer k goes to base + k and string k to base + 5
    // + k.
    const std::int32_t base = 15000000 + 100 * n;
    for (std::int32_t k = 0; k < nInt; ++k) GameVariables.SetVariable(base + k, ValueParameter(it, 3 + static_cast<std::size_t>(k)));
    for (std::int32_t k = 0; k < nStr; ++k) {
        const std::size_t param = 3 + static_cast<std::size_t>(nInt + k);
        std::string text;
        // Only the first eight strings can be literal. Their text is the line's text k + 1,
        // expanded with text codes, or empty when the line has fewer texts; every other string
        // reads the string its argument names.
        if (k < 8 && (p >> (12 + k)) & 1) {
            const std::vector<std::string>& texts = it.currentCommand->texts;
            const std::size_t index = static_cast<std::size_t>(k) + 1;
            text = ExpandTextCodes(it.eventId, it.commonId, it.mapId, false, false, nullptr, nullptr, false,
                                   index < texts.size() ? texts[index] : std::string());
        } else {
            text = GetInterpreterString(it, RawParameter(it, param));
        }
        GameVariables.SetStringVariable(base + 5 + k, nullptr, text);
    }
    // The child runs the common event's list in place, not a copy, which is why InsertCommonFile
    // must re-point it; depth goes up by one per nested common call and is the figure checked
    // against kCommonCallDepthLimit.
    Game_EventInterpreter& child = NewChild(it);
    child.commonId = n;
    child.eventId = it.eventId;
    child.commandList = &CommonEventList[static_cast<std::size_t>(n)].commands;
    child.depth = it.depth + 1;
    child.mainRole = it.mainRole;
    // Cleared first, so a call without a return value leaves nothing from an earlier call behind.
    it.returnTarget = 0;
    it.returnSource = 0;
    const std::int32_t slot = CommonEventList[static_cast<std::size_t>(n)].returnedSelfVariable;
    // No return is set up unless bit 24 is set and the callee names a returned slot (-1 means
    // none).
    if (!((p >> 24) & 1) || slot == -1) return;
    // The target variable is the parameter after all the arguments; ids in three ranges are
    // rewritten before use.
    std::int32_t t = RawParameter(it, 3 + static_cast<std::size_t>(nInt + nStr));
    // For example, commonId 4 and t = 1600012 give 15000412, a slot in the caller's own block.
    if (t >= 1600000 && t <= 1699999) {
        t = 15000000 + 100 * it.commonId + t % 100;
    } else if (t >= 1100000 && t <= 1199999) {
        // This needs a calling map event. With eventId -1 the error is shown and no return is set
        // up, but the child created above still runs.
        if (it.eventId == -1) {
            ShowErrorWindow(true,
                            FormatUIText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d", t),
                            GetEventLocationText(), "");
            return;
        }
        // For example, eventId 12 and t = 1100003 give 1000123.
        t = 1000000 + 10 * it.eventId + t % 10;
    } else if (t >= 9190000 && t <= 9199999) {
        // For example, eventId 12 and t = 9190007 give 9100127.
        t = 9100000 + 10 * it.eventId + t % 10;
    }
    // Recorded on the caller: the source is the callee's returned slot in its block, for example
    // 15000300 + slot 2.
    it.returnSource = base + slot;
    it.returnTarget = t;
}

void CallMapEvent(Game_EventInterpreter& it, std::int32_t v) {
    // A value of -1 calls a page of the caller's own event.
    const std::int32_t e = v == -1 ? it.eventId : v;
    const std::int32_t page = ValueParameter(it, 2);
    const int index = FindMapEventIndex(MapState.map, e);
    const Game_Event* event = index >= 0 && static_cast<std::size_t>(index) < MapState.events.size()
                                  ? &MapState.events[static_cast<std::size_t>(index)]
                                  : nullptr;
    // A missing event, or a page past the last, is reported in test play only. The message
    // computes page + 1 in 64 bits and clamps it, so a page of INT_MAX cannot overflow.
    if (!event || static_cast<std::int64_t>(event->definition.pages.size()) <= page) {
        if (TestPlayMode == 1)
            ShowErrorWindow(true, TranslateUIText(kTestPlayOnly),
                            FormatUIText(u"存在しないマップEv%d,ページ%dを呼び出そうとしました", v,
                                         static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{page} + 1, 2147483647))),
                            "");
        return;
    }
    // A negative page takes the event's own commands member. Either list is copied into the child,
    // so the child does not point into MapState.events.
    std::vector<Data_EventCommand> commands =
        page < 0 ? event->commands : event->definition.pages[static_cast<std::size_t>(page)].commands;
    // An empty page becomes a single line whose argument is -1, so the child's list is never
    // empty.
    if (commands.empty()) {
        Data_EventCommand end;
        end.arguments = {-1};
        commands.push_back(std::move(end));
    }
    Game_EventInterpreter& child = NewChild(it);
    child.ownCommands = std::move(commands);
    child.eventId = e;
    child.commandList = &child.ownCommands;
    child.commonId = -1;
}

// Every interpreter's chain, for re-pointing lists after the common-event
// list moved.
template <typename F>
void ForEachInterpreter(Game_EventInterpreter& root, F&& f) {
    // Walks one chain from its root down through each first child, which is the only child a
    // caller keeps.
    for (Game_EventInterpreter* at = &root; at; at = at->children.empty() ? nullptr : &at->children.front()) f(*at);
}
template <typename F>
void ForEveryInterpreter(F&& f) {
    // Covers the main interpreter and every interpreter of each parallel common event and each map
    // event.
    ForEachInterpreter(MainInterpreter, f);
    for (ParallelCommonEntry& entry : MapState.parallelCommons)
        for (Game_EventInterpreter& it : entry.interpreters) ForEachInterpreter(it, f);
    for (Game_Event& event : MapState.events)
        for (Game_EventInterpreter& it : event.interpreters) ForEachInterpreter(it, f);
}

// Inserts the file's common events (once per name); the index of the first,
// or -1 when the file gives none.
std::int32_t InsertCommonFile(const std::string& name) {
    // A file already inserted returns its first index again without being read.
    if (const auto found = InsertedCommonFiles.find(name); found != InsertedCommonFiles.end()) return found->second;
    // Lists of running interpreters by index, so they can follow the move.
    const Data_CommonEvent* oldBase = CommonEventList.data();
    const std::size_t oldCount = CommonEventList.size();
    // Matches by address against the old storage. A list that is no common event's, such as a map
    // event's copy, gives -1 and is left alone.
    const auto indexOf = [oldBase, oldCount](const std::vector<Data_EventCommand>* list) -> std::int64_t {
        for (std::size_t k = 0; k < oldCount; ++k)
            if (list == &oldBase[k].commands) return static_cast<std::int64_t>(k);
        return -1;
    };
    std::vector<std::pair<Game_EventInterpreter*, std::int64_t>> running;
    ForEveryInterpreter([&](Game_EventInterpreter& it) {
        if (const std::int64_t k = indexOf(it.commandList); k >= 0) running.emplace_back(&it, k);
    });
    const std::int32_t s = CommonCount();
    // s, the count before the import, is where the file's events start; a, the number read, is 0
    // or less when nothing usable came.
    const int a = ImportCommonEventFile(name, s);
    // A file cut short leaves no half-read common events behind: they would
    // have no self variables and no entry in the name tables.
    if (a <= 0) ResizeCommonEventList(s);
    // Done whether or not the import succeeded, since even a list trimmed back to s may have
    // moved.
    for (auto& [it, k] : running) it->commandList = &CommonEventList[static_cast<std::size_t>(k)].commands;
    // A file without common events calls nothing.
    if (a <= 0) return -1;
    // Each new common event gets self-variable entries and a name-index entry; a later event with
    // the same name replaces an earlier one in CommonEventIndex.
    GameVariables.AppendCommonEntries(a);
    InsertedCommonFiles[name] = s;
    for (std::int32_t j = s; j < s + a && j < CommonCount(); ++j) CommonEventIndex[CommonEventList[static_cast<std::size_t>(j)].name] = j;
    return s;
}

}  // namespace

std::uint8_t CallCommonEventCommand(Game_EventInterpreter& it) {
    // A v below 500000 names a map event (-1 the caller's own), from 500000 a common event, and
    // from 600000 a common event relative to the running one.
    std::int32_t v = ValueParameter(it, 1);
    if (v < 500000) {
        // Map-event calls check only the chain length, not the common depth.
        if (ChainLength(it) >= kInterpreterChainLimit) {
            ReportTooDeep(v);
            return 1;
        }
        CallMapEvent(it, v);
        return 1;
    }
    const std::int32_t count = CommonCount();
    if (v >= 600000) {
        // For example, commonId 7 with v = 600101 gives n = 8, and v = 600099 gives 6. Results
        // clamp to 0..count-1; with no common events they clamp to 0, which the range check below
        // then rejects.
        const std::int64_t n = std::int64_t{it.commonId} + v - 600100;
        v = 500000 + static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, std::max(0, count - 1)));
    }
    const std::int32_t n = v % 500000;
    if (n >= count) {
        if (TestPlayMode == 1)
            ShowErrorWindow(true, TranslateUIText(kTestPlayOnly),
                            FormatUIText(u"存在しないコモンEv%dを呼び出そうとしました", n), "");
        return 1;
    }
    // Refused past either the depth limit or the chain limit.
    if (it.depth > kCommonCallDepthLimit || ChainLength(it) >= kInterpreterChainLimit) {
        ReportTooDeep(n);
        return 1;
    }
    CallCommon(it, n);
    return 1;
}

std::uint8_t CallCommonEventByNameCommand(Game_EventInterpreter& it) {
    std::string name = it.currentCommand->texts.empty() ? std::string() : it.currentCommand->texts[0];
    // Bit 8 of parameter 2 expands text codes in the name first.
    if (RawParameter(it, 2) & 0x100)
        name = ExpandTextCodes(it.eventId, it.commonId, MapState.mapId, true, false, nullptr, nullptr, false, name);
    std::int32_t i = -1;
    // A name of seven or more characters that contains ".common" is a file to insert, not a name
    // to look up.
    if (name.size() >= 7 && name.find(".common") != std::string::npos) {
        // Refused, with an error, for an interpreter whose mainRole is 0.
        if (it.mainRole == 0) {
            ShowErrorWindow(true, TranslateUIText(u"【エラー】並列イベント中では.commonファイルの読み込みはできません。"),
                            GetEventLocationText(), "");
            return 1;
        }
        if (TestPlayMode == 1)
            ShowErrorWindow(true,
                            TranslateUIText(u"【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。"),
                            TranslateUIText(u"正常動作は保証できませんのでご了承ください"), GetEventLocationText());
        i = InsertCommonFile(name);
        if (i < 0) return 1;
        // The new lists must be prepared before the call below runs them.
        PrepareAllCommonEvents();
    } else {
        const auto found = CommonEventIndex.find(name);
        // An unknown name calls nothing and shows nothing.
        if (found == CommonEventIndex.end()) return 1;
        i = found->second;
    }
    if (i < 0 || i >= CommonCount()) return 1;
    // Unlike command 210, passing the depth limit here only warns; the chain limit still refuses
    // the call.
    if (it.depth > kCommonCallDepthLimit)
        ShowErrorWindow(true, TranslateUIText(u"コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。"),
                        GetEventLocationText(), "");
    if (ChainLength(it) >= kInterpreterChainLimit) {
        ReportTooDeep(i);
        return 1;
    }
    CallCommon(it, i);
    return 1;
}

}  // namespace runtime
