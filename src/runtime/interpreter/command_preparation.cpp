/*
 * Rewrites a common event's command list once, before it runs, and supplies the handlers the
 * dispatcher runs for the rewritten lines. PrepareCommandList first merges runs of passed-over
 * lines, then links continue, break and loop-end lines to their loop's start or end, and then
 * visits each line to resolve label jumps, case and else markers, numeric conditions, variable
 * operations and database operations. A line that qualifies gets a new code, and its line numbers
 * and settings are worked out in advance and stored in jumpTargets. Conditions, variable
 * operations and database operations go back to their ordinary codes before they are judged again,
 * so a list can be prepared more than once. The Run functions read jumpTargets together with the
 * interpreter's loop stacks and fall back to the ordinary command when the data is short.
 */
#include "runtime/interpreter/command_preparation.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database_access.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/condition_commands.h"
#include "runtime/interpreter/database_command.h"
#include "runtime/interpreter/label_search.h"
#include "runtime/interpreter/variable_operation.h"
#include "runtime/state/variable_store.h"
#include "vudav/base/timer.h"
#include "vudav/system/window.h"

namespace runtime {

namespace {

// Ids below this are constants and need no variable lookup. Ids at or above it must resolve
// through GameVariables.
constexpr std::int32_t kConstantLimit = 1000000;

// Argument 0 holds the command code. A line with no arguments reads as code 0.
std::int32_t CodeOf(const Data_EventCommand& line) { return line.arguments.empty() ? 0 : line.arguments[0]; }
// A line with no arguments gets the code appended, so every later Arg(line, 0) sees it.
void SetCode(Data_EventCommand& line, std::int32_t code) {
    if (line.arguments.empty()) line.arguments.push_back(code);
    else line.arguments[0] = code;
}
// A missing argument reads as 0, so short lines can be tested without size checks.
std::int32_t Arg(const Data_EventCommand& line, std::size_t k) {
    return k < line.arguments.size() ? line.arguments[k] : 0;
}
// substr clamps to the text's length, so a text shorter than the prefix never matches.
bool StartsWith(const Data_EventCommand& line, std::string_view prefix) {
    return !line.texts.empty() && std::string_view(line.texts[0]).substr(0, prefix.size()) == prefix;
}
// 170 opens an endless loop and 179 opens a counted loop whose count is argument 1.
// kEmptyCountedLoopCode is the prepared form of 179, so it still counts as a start.
bool IsLoopStart(std::int32_t code) { return code == 170 || code == 179 || code == kEmptyCountedLoopCode; }
// 498 is the ordinary loop end. The two prepared end codes must also count, or a second
// preparation would lose its pairing.
bool IsLoopEnd(std::int32_t code) { return code == 498 || code == kEndlessLoopEndCode || code == kCountedLoopEndCode; }
// Accepts a tens digit (operation) of 0 to 4 and a units digit (calculation) of 0 to 3. For
// example, base+21 gives k=21 and is accepted, while base+27 gives 27%10=7 and is refused.
bool IsFastOperation(std::int32_t code) {
    const std::int32_t k = code - kFastOperationCode;
    return k >= 0 && k <= 43 && k % 10 <= 3;
}

// The default table, which routes to the window library. SetPreparationLibraryCalls can swap it
// out.
const PreparationLibraryCalls kLibraryCalls = {
    [] { return VuDav::ProcessLibraryMessages(); },
    [](const char* text) { return VuDav::SetMainWindowText(text); },
    [](int ms) { return VuDav::WaitMilliseconds(ms); },
};
// Always points at a table: a null argument to the setter restores the default.
const PreparationLibraryCalls* g_calls = &kLibraryCalls;

// Runs of two or more lines the dispatcher passes over become one jump.
void PrepareSkipRuns(std::vector<Data_EventCommand>& list, bool testPlay) {
    // Comments 106 and 107 are passed over only outside test play. Already-merged kSkipRunCode
    // lines count too, so preparing again extends the earlier runs.
    const auto skippable = [testPlay](const Data_EventCommand& line) {
        const std::int32_t code = CodeOf(line);
        return code == 103 || code == kSkipRunCode || (!testPlay && (code == 106 || code == 107));
    };
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = at;
        while (end < list.size() && skippable(list[end])) ++end;
        if (end - at >= 2) {
            SetCode(list[at], kSkipRunCode);
            list[at].jumpTargets = {static_cast<std::int32_t>(end - 1)};
        }
        // After a run, the scan resumes at its first non-skippable line; otherwise it moves on by
        // one.
        at = end > at ? end : at + 1;
    }
}

// A stack that keeps its bottom entry -1, so a loop end with no start
// pops nothing.
struct LoopStack {
    // Starts with the sentinel, so Top on an empty stack reads -1.
    std::vector<std::int32_t> entries{-1};
    std::int32_t Top() const { return entries.back(); }
    void Push(std::int32_t v) { entries.push_back(v); }
    std::int32_t Pop() {
        // The sentinel is never popped, so extra loop ends leave the stack usable.
        if (entries.size() == 1) return -1;
        const std::int32_t v = entries.back();
        entries.pop_back();
        return v;
    }
};

// Forward pass with a stack of open loop starts. A continue (176) inside a loop gets {start, 0};
// PrepareLoopEnds fills the second slot. A continue outside any loop stays 176.
void PrepareContinues(std::vector<Data_EventCommand>& list) {
    LoopStack starts;
    for (std::size_t at = 0; at < list.size(); ++at) {
        Data_EventCommand& line = list[at];
        const std::int32_t code = CodeOf(line);
        if (IsLoopStart(code)) {
            starts.Push(static_cast<std::int32_t>(at));
        } else if (IsLoopEnd(code)) {
            starts.Pop();
        } else if (code == 176 && starts.Top() != -1) {
            SetCode(line, kPreparedContinueCode);
            line.jumpTargets = {starts.Top(), 0};
        }
    }
}

// Backward pass with a stack of loop ends not yet claimed. Walking upward, a start claims the
// nearest unclaimed end below it in the list, which mirrors the forward pairing in
// PrepareContinues. That pass must run first so the continue lines exist here.
void PrepareLoopEnds(std::vector<Data_EventCommand>& list) {
    LoopStack ends;
    for (std::size_t back = list.size(); back-- > 0;) {
        Data_EventCommand& line = list[back];
        const std::int32_t code = CodeOf(line);
        const std::int32_t self = static_cast<std::int32_t>(back);
        if (IsLoopEnd(code)) {
            ends.Push(self);
        } else if (code == kPreparedContinueCode) {
            // A continue whose loop has no end line goes back to 176 with no targets.
            if (ends.Top() != -1 && line.jumpTargets.size() >= 2) {
                line.jumpTargets[1] = ends.Top();
            } else {
                SetCode(line, 176);
                line.jumpTargets.clear();
            }
        } else if (code == 171 && ends.Top() != -1) {
            // A break is linked only to its innermost enclosing end; outside a loop it stays 171.
            SetCode(line, kPreparedBreakCode);
            line.jumpTargets = {ends.Top()};
        } else if (code == 170) {
            // The end becomes an endless-loop end that jumps back to this start line.
            if (const std::int32_t e = ends.Pop(); e != -1) {
                SetCode(list[static_cast<std::size_t>(e)], kEndlessLoopEndCode);
                list[static_cast<std::size_t>(e)].jumpTargets = {self};
            }
        } else if (code == 179 || code == kEmptyCountedLoopCode) {
            // A count of 0 jumps straight past its end; without an end
            // line there is nowhere to jump, so the ordinary form stays.
            if (Arg(line, 1) == 0 && ends.Top() != -1) {
                SetCode(line, kEmptyCountedLoopCode);
                line.jumpTargets = {ends.Top()};
            } else if (code == kEmptyCountedLoopCode) {
                // A line prepared as empty earlier whose count is now nonzero returns to the
                // ordinary counted start.
                SetCode(line, 179);
                line.jumpTargets.clear();
            }
            // The end is claimed even if the start keeps its ordinary form, so outer loops still
            // pair correctly.
            if (const std::int32_t e = ends.Pop(); e != -1) {
                SetCode(list[static_cast<std::size_t>(e)], kCountedLoopEndCode);
                list[static_cast<std::size_t>(e)].jumpTargets = {self};
            }
        }
    }
}

// A jump-to-label line (213) stores {1, label line, count of loop operations}, then a pair for
// each operation FindLabel reports. Example: ops {-1, 52, 41} give {1, L, 3, -1, -1, 5, 0, 4,
// kEndlessLoopCounter}. An op ending in 1 gets kEndlessLoopCounter and any other op gets counter
// 0.
void PrepareLabelJump(std::vector<Data_EventCommand>& list, std::size_t at) {
    Data_EventCommand& line = list[at];
    line.jumpTargets.clear();
    // Targets are cleared first, so a label that is no longer found leaves the line unprepared.
    const std::string name = line.texts.empty() ? std::string() : line.texts[0];
    // Text codes may change the name at run time: searched then.
    if (name.find('\\') != std::string::npos) return;
    // When the label is not found the targets stay empty.
    LabelFound found;
    if (!FindLabel(list, static_cast<std::int32_t>(at), [&name](const std::string& n) { return n == name; }, found))
        return;
    std::vector<std::int32_t> targets = {1, found.line, static_cast<std::int32_t>(found.loopOps.size())};
    for (const std::int32_t op : found.loopOps) {
        if (op == -1) {
            targets.insert(targets.end(), {-1, -1});
        } else {
            targets.insert(targets.end(), {op / 10, op % 10 == 1 ? kEndlessLoopCounter : 0});
        }
    }
    list[at].jumpTargets = std::move(targets);
}

// A case or else marker learns where the next line at its indent is.
void PrepareMarker(std::vector<Data_EventCommand>& list, std::size_t at) {
    // Targets set earlier, such as {2, end} from a prepared numeric condition, are kept. The
    // condition line comes before its markers, so it is prepared first.
    Data_EventCommand& line = list[at];
    if (!line.jumpTargets.empty()) return;
    for (std::size_t next = at + 1; next < list.size(); ++next) {
        if (list[next].indent != line.indent) continue;
        // {1, next} marks a plain marker and {2, end} marks a branch-end jump. An else marker also
        // takes a code of its own. With no later line at the same indent, the marker stays
        // unprepared.
        line.jumpTargets = {1, static_cast<std::int32_t>(next)};
        if (CodeOf(line) == 420) SetCode(line, kPreparedElseCode);
        return;
    }
}

// Whether the operand resolves now; a constant always does.
bool OperandResolves(std::int32_t id, std::int32_t commonIndex) {
    // A variable id qualifies only if a storage place exists now for this common event's index.
    return id < kConstantLimit || GameVariables.ResolveVariablePointer(id, commonIndex) != nullptr;
}

// An ordinary variable operation (121) gets a fast code only when its target is a variable that
// resolves now, both operands are numeric ids that resolve, and none of the 0x100FF bits of
// argument 4 are set. Any other case keeps the ordinary form.
void PrepareVariableOperation(Data_EventCommand& line, std::int32_t commonIndex) {
    line.jumpTargets.clear();
    line.directOperands.clear();
    if (line.arguments.size() < 5) return;
    const std::int32_t target = line.arguments[1], b = line.arguments[2], c = line.arguments[3];
    const std::int32_t packed = line.arguments[4];
    if (target == 1100000000 || (packed & 0x100FF) != 0) return;
    if (!IsNumericVariableId(b) || !IsNumericVariableId(c) || b >= 1000000000 || c >= 1000000000) return;
    if (target < kConstantLimit || GameVariables.ResolveVariablePointer(target, commonIndex) == nullptr) return;
    if (!OperandResolves(b, commonIndex) || !OperandResolves(c, commonIndex)) return;
    // Example: packed 0x1200 gives op 2 and calc 1, so the code is base+21, which RunFastOperation
    // runs as a = a - (b - c).
    const std::int32_t op = (packed >> 8) & 0xF, calc = (packed >> 12) & 0xF;
    line.jumpTargets.assign(8, 0);
    // Slot 0 is set to 2 when calc is 0 or 1 and c is the constant or id 0; otherwise it is set to
    // 1.
    line.jumpTargets[0] = (calc <= 1 && c == 0) ? 2 : 1;
    line.jumpTargets[1] = op;
    line.jumpTargets[2] = calc;
    // Division (op 4) is sped up only when both operands are constants whose sum or difference is
    // nonzero, computed in 64 bits. Multiplying operands, or operands that are variables, keep the
    // ordinary form.
    if (op < 4 && calc < 3) {
        SetCode(line, kFastOperationCode + 10 * op + calc);
    } else if (op == 4 && b < kConstantLimit && c < kConstantLimit &&
               ((calc == 0 && std::int64_t{b} + c != 0) || (calc == 1 && std::int64_t{b} - c != 0))) {
        SetCode(line, kFastOperationCode + 40 + calc);
    }
}

// Slot 0 is the changeable database, per the notes below. Any slot other than 0, 1 or 2 gives null
// and leaves the line ordinary.
Data_DataBase* PreparedDataBase(std::int32_t slot) {
    switch (slot) {
    case 0: return &VariableDB;
    case 1: return &SystemDB;
    case 2: return &UserDB;
    default: return nullptr;
    }
}

// A database operation on an integer item gets its fast code; names known
// now become numbers (the changeable database's data names change with its
// records, so they stay names).
void PrepareDatabaseOperation(Data_EventCommand& line, std::int32_t commonIndex) {
    line.jumpTargets.clear();
    line.directOperands.clear();
    // The slot sits in bits 8 to 11 of argument 4.
    const std::int32_t slot = (Arg(line, 4) >> 8) & 0xF;
    const Data_DataBase* db = PreparedDataBase(slot);
    if (!db || line.arguments.size() < 5) return;
    std::int32_t& settings = line.arguments[4];
    const auto named = [&line](std::size_t k) { return k < line.texts.size() ? &line.texts[k] : nullptr; };
    // Flag 0x10000 means the type is given by the name in texts[1]. A name found now is written
    // into argument 1, so the line keeps the number permanently. The flag stays set while the data
    // or item argument is -3.
    if ((settings & 0x10000) && line.texts.size() >= 2) {
        const auto found = DBTypeNameIndex[slot].find(line.texts[1]);
        if (found != DBTypeNameIndex[slot].end()) {
            line.arguments[1] = found->second;
            if (Arg(line, 2) != -3 && Arg(line, 3) != -3) settings &= ~0x10000;
        }
    }
    const std::int32_t type = Arg(line, 1);
    if (type >= 0 && type <= 999999 && line.texts.size() >= 2) {
        const auto lookUp = [&](const std::vector<DBNameIndex>* tables, const std::string* name, std::int32_t& out) {
            if (!name || static_cast<std::size_t>(type) >= tables[slot].size()) return false;
            const DBNameIndex& index = tables[slot][static_cast<std::size_t>(type)];
            const auto found = index.find(*name);
            if (found == index.end()) return false;
            out = found->second;
            return true;
        };
        // Data names are resolved only outside slot 0. A name that is not found ends the
        // preparation with no fast code.
        if ((settings & 0x20000) && slot != 0) {
            if (!lookUp(DBDataNameIndex, named(2), line.arguments[2])) return;
            if (Arg(line, 3) != -3) settings &= ~0x20000;
        }
        if ((settings & 0x40000) && line.arguments.size() > 3) {
            if (!lookUp(DBItemNameIndex, named(3), line.arguments[3])) return;
            if (Arg(line, 2) != -3) settings &= ~0x40000;
        }
    }
    // In the settings, direction is bits 12 to 15: 0 writes and 1 reads.
    const std::int32_t data = Arg(line, 2), item = Arg(line, 3), place = Arg(line, 5);
    const std::int32_t direction = (settings >> 12) & 0xF;
    if (line.arguments.size() < 6 || !IsNumericVariableId(place) || place >= 1000000000) return;
    if (type < 0 || type > 999999 || item < 0 || item > 999999 || data < 0) return;
    // Low settings bits, a data name still unresolved, or any other direction keep the ordinary
    // form.
    if ((settings & 0xF) != 0 || (settings & 0x20000) || direction > 1) return;
    // A write goes to the changeable database whatever the line names: a
    // fast write elsewhere would change a database the ordinary form never does.
    if (direction == 0 && slot != 0) return;
    // The type must exist and the item must lie below its item count. Only item codes from 1000 to
    // 1999 qualify; the offset of the code from 1000 is stored.
    if (static_cast<std::size_t>(type) >= db->types.size()) return;
    if (item >= GetDBItemCount(*db, type)) return;
    const std::int32_t code = db->types[static_cast<std::size_t>(type)].itemCodes[static_cast<std::size_t>(item)];
    if (code < 1000 || code > 1999) return;
    // A read needs a place to store into; the data number and a written
    // value may be constants.
    if (data >= kConstantLimit && !GameVariables.ResolveVariablePointer(data, commonIndex)) return;
    if (place >= kConstantLimit ? !GameVariables.ResolveVariablePointer(place, commonIndex) : direction == 1) return;
    // A data number is known ahead only in slots 1 and 2, and only when it is below the type's
    // data count.
    const bool known = slot != 0 && data < GetDBDataCount(*db, type);
    // Example: settings 0x1100 (slot 1, read) with item code 1005 and data 3 of 10 give {1, 5, 0,
    // 1, 1, 1} and code kFastDatabaseCode+1.
    line.jumpTargets = {1, code - 1000, (settings >> 4) & 0xF, direction, known ? 1 : 0, slot};
    SetCode(line, kFastDatabaseCode + direction);
}

// A numeric condition of up to four comparisons learns its case markers,
// its else or end, and with one comparison gets a code of its own.
bool TryNumericCondition(std::vector<Data_EventCommand>& list, std::size_t at, std::int32_t commonIndex) {
    // Layout of the result: [0]=1, [1]=comparison count, [2..5]=comparison kinds, [6..9]=case
    // marker lines, [10]=else-or-end line, [11] unused. Any early return leaves the targets empty.
    Data_EventCommand& line = list[at];
    line.jumpTargets.clear();
    line.directOperands.clear();
    // The comparison count is the low nibble of argument 1, so values from 5 to 15 are refused.
    const std::int32_t n = Arg(line, 1) & 0x0F;
    if (n > 4) return false;
    std::vector<std::int32_t> targets(12, 0);
    targets[1] = n;
    for (std::int32_t k = 0; k < n; ++k) {
        const std::size_t p = 2 + 3 * static_cast<std::size_t>(k);
        if (p + 2 >= line.arguments.size()) return false;
        const std::int32_t left = line.arguments[p], right = line.arguments[p + 1], flags = line.arguments[p + 2];
        if (left >= 1100000000 || GameVariables.ResolveVariablePointer(left, commonIndex) == nullptr) return false;
        // With flag 0x10 the right side is a literal and needs no resolving.
        if (!(flags & 0x10) && !OperandResolves(right, commonIndex)) return false;
        targets[2 + static_cast<std::size_t>(k)] = flags & 0x0F;
    }
    std::vector<std::size_t> markers;
    std::int32_t caseMarkers = 0, end = -1, elseOrEnd = -1;
    for (std::size_t next = at + 1; next < list.size(); ++next) {
        const Data_EventCommand& other = list[next];
        if (other.indent != line.indent) continue;
        const std::int32_t code = CodeOf(other);
        if (code == 401 || code == 420 || code == kPreparedElseCode) {
            // A sixth marker refuses the whole condition. Marker lines are changed only after
            // every check has passed.
            if (markers.size() == 5) return false;
            markers.push_back(next);
            if (code == 401 && caseMarkers < 4) targets[6 + static_cast<std::size_t>(caseMarkers++)] = static_cast<std::int32_t>(next);
            if (code != 401 && elseOrEnd < 0) elseOrEnd = static_cast<std::int32_t>(next);
        } else if (code == 499) {
            end = static_cast<std::int32_t>(next);
            break;
        }
    }
    // Without its end line the branch keeps the ordinary form.
    if (end < 0) return false;
    // A comparison with no case marker of its own ends the branch, as the
    // ordinary form's case number matches no marker.
    for (std::int32_t k = caseMarkers; k < 4; ++k) targets[6 + static_cast<std::size_t>(k)] = end;
    // Each marker jumps to the end, so finishing a case body leaves the branch. An else changed
    // earlier returns to 420 because these targets now drive it.
    for (const std::size_t m : markers) {
        if (CodeOf(list[m]) == kPreparedElseCode) SetCode(list[m], 420);
        list[m].jumpTargets = {2, end};
    }
    // Example: condition at 10, case at 11, else at 14, end at 16, one comparison of kind 2 gives
    // {1,1,2,0,0,0,11,16,16,16,14,0} and code kPreparedComparisonCode+2.
    targets[10] = elseOrEnd >= 0 ? elseOrEnd : end;
    targets[0] = 1;
    line.jumpTargets = std::move(targets);
    if (n == 1 && line.jumpTargets[2] >= 0 && line.jumpTargets[2] <= 6) SetCode(line, kPreparedComparisonCode + line.jumpTargets[2]);
    return true;
}

// An ordinary condition's markers lose the branch-end jumps an earlier
// preparation gave them, so they are prepared as plain markers again.
void PrepareNumericCondition(std::vector<Data_EventCommand>& list, std::size_t at, std::int32_t commonIndex) {
    if (TryNumericCondition(list, at, commonIndex)) return;
    list[at].jumpTargets.clear();
    for (std::size_t next = at + 1; next < list.size(); ++next) {
        Data_EventCommand& other = list[next];
        if (other.indent != list[at].indent) continue;
        const std::int32_t code = CodeOf(other);
        if (code == 499) break;
        // Only branch-end jumps are cleared; plain {1, next} targets stay as they are.
        if ((code == 401 || code == 420) && !other.jumpTargets.empty() && other.jumpTargets[0] == 2) other.jumpTargets.clear();
    }
}

bool IsValueWatchComment(const Data_EventCommand& line) {
    return CodeOf(line) == 106 && StartsWith(line, "ValWatch:");
}

}  // namespace

// Null restores the default table.
void SetPreparationLibraryCalls(const PreparationLibraryCalls* calls) { g_calls = calls ? calls : &kLibraryCalls; }

// In test play, a value-watch comment anywhere in the list leaves the list untouched and returns
// false. Merging runs and linking loops come before the per-line pass so that the loop codes it
// meets are already final.
bool PrepareCommandList(std::vector<Data_EventCommand>& list, std::int32_t commonIndex, bool testPlay) {
    if (testPlay && std::any_of(list.begin(), list.end(), IsValueWatchComment)) return false;
    PrepareSkipRuns(list, testPlay);
    PrepareContinues(list);
    PrepareLoopEnds(list);
    for (std::size_t at = 0; at < list.size(); ++at) {
        Data_EventCommand& line = list[at];
        std::int32_t code = CodeOf(line);
        // Fast codes return to their ordinary codes before being judged again, so a line whose
        // places no longer resolve runs the ordinary way.
        if (code >= kPreparedComparisonCode && code <= kPreparedComparisonCode + 6) {
            SetCode(line, 111);
            code = 111;
        }
        if (IsFastOperation(code)) {
            SetCode(line, 121);
            code = 121;
        }
        if (code == kFastDatabaseCode || code == kFastDatabaseCode + 1) {
            SetCode(line, 250);
            code = 250;
        }
        switch (code) {
        case 106:
            // Outside test play, a non-empty comment becomes the passed-over 103 unless it starts
            // with "MessageBox:".
            if (!testPlay && !line.texts.empty() && !StartsWith(line, "MessageBox:")) SetCode(line, 103);
            break;
        case 213: PrepareLabelJump(list, at); break;
        case 401:
        case 420: PrepareMarker(list, at); break;
        case 111: PrepareNumericCondition(list, at, commonIndex); break;
        case 121: PrepareVariableOperation(line, commonIndex); break;
        case 250: PrepareDatabaseOperation(line, commonIndex); break;
        default: break;
        }
    }
    return true;
}

void PrepareAllCommonEvents() {
    // Only TestPlayMode 1 counts as test play.
    const bool testPlay = TestPlayMode == 1;
    // A watched variable must see every write: in test play one such comment
    // anywhere leaves every list as it is.
    if (testPlay) {
        for (const Data_CommonEvent& event : CommonEventList) {
            if (std::any_of(event.commands.begin(), event.commands.end(), IsValueWatchComment)) {
                // After the notice in the window title, messages are processed and the code waits
                // 400 ms before returning without preparing any list.
                g_calls->setWindowTitle(TranslateUIText(
                    u"* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
                g_calls->processMessages();
                g_calls->wait(400);
                return;
            }
        }
    }
    for (std::size_t e = 0; e < CommonEventList.size(); ++e) {
        // Messages are processed at events 0, 40, 80 and so on during a long preparation. Each
        // list is prepared with its position in CommonEventList as its common index.
        if (e % 40 == 0) g_calls->processMessages();
        PrepareCommandList(CommonEventList[e].commands, static_cast<std::int32_t>(e), testPlay);
    }
}

// The shell's entry: noted in the stand-ins' call log like the frame's calls.
void OptimizeCommonEvents() {
    NoteShellStep("OptimizeCommonEvents");
    PrepareAllCommonEvents();
}

// ---- the fast forms ----

namespace {

// A missing slot reads -1.
std::int32_t Target(const Data_EventCommand& line, std::size_t k) {
    return k < line.jumpTargets.size() ? line.jumpTargets[k] : -1;
}
// Pops the loop indent and counter together, each only when its stack is non-empty.
void PopBoth(Game_EventInterpreter& it) {
    if (!it.loopIndents.empty()) it.loopIndents.pop_back();
    if (!it.loopCounters.empty()) it.loopCounters.pop_back();
}

}  // namespace

// Lands on the run's last line. A line with no target is simply done.
std::uint8_t RunSkipRun(Game_EventInterpreter& it) {
    if (!it.currentCommand->jumpTargets.empty()) it.line = Target(*it.currentCommand, 0);
    return 1;
}

// With a counter above 0, the counter drops by one and control goes back to the loop start; for
// example, 2 becomes 1. Otherwise control goes to the loop's end line and the loop's entries are
// popped. Fewer than two targets makes the line do nothing.
std::uint8_t RunPreparedContinue(Game_EventInterpreter& it) {
    const Data_EventCommand& line = *it.currentCommand;
    if (line.jumpTargets.size() < 2) return 1;
    if (!it.loopCounters.empty() && it.loopCounters.back() > 0) {
        it.loopCounters.back() -= 1;
        it.line = line.jumpTargets[0];
    } else {
        it.line = line.jumpTargets[1];
        PopBoth(it);
    }
    return 1;
}

// Goes to the enclosing end and pops that loop's entries.
std::uint8_t RunPreparedBreak(Game_EventInterpreter& it) {
    if (it.currentCommand->jumpTargets.empty()) return 1;
    it.line = it.currentCommand->jumpTargets[0];
    PopBoth(it);
    return 1;
}

// A count of 0 goes straight to the end line without pushing onto the loop stacks.
std::uint8_t RunEmptyCountedLoop(Game_EventInterpreter& it) {
    if (!it.currentCommand->jumpTargets.empty()) it.line = it.currentCommand->jumpTargets[0];
    return 1;
}

// Always goes back to the start; only a break or jump leaves this loop.
std::uint8_t RunEndlessLoopEnd(Game_EventInterpreter& it) {
    if (!it.currentCommand->jumpTargets.empty()) it.line = it.currentCommand->jumpTargets[0];
    return 1;
}

// A counter above 0 is decremented and control goes back to the start. At 0 the entries are popped
// and the lines after the end run. A counter of 1 therefore sends control back exactly once more.
std::uint8_t RunCountedLoopEnd(Game_EventInterpreter& it) {
    if (!it.loopCounters.empty() && it.loopCounters.back() > 0 && !it.currentCommand->jumpTargets.empty()) {
        it.loopCounters.back() -= 1;
        it.line = it.currentCommand->jumpTargets[0];
    } else {
        PopBoth(it);
    }
    return 1;
}

// Targets that are too short fall back to the ordinary condition. Otherwise the branch is marked
// decided at this indent, and control goes to the first case line when the comparison holds or to
// the else-or-end line when it does not.
std::uint8_t RunPreparedComparison(Game_EventInterpreter& it) {
    const Data_EventCommand& line = *it.currentCommand;
    if (line.jumpTargets.size() < 11) {
        NumericConditionCommand(it);
        return 1;
    }
    it.branchState[line.indent] = kBranchDone;
    const std::int32_t left = ValueParameter(it, 2);
    const std::int32_t right = (RawParameter(it, 4) & 0x10) ? RawParameter(it, 3) : ValueParameter(it, 3);
    it.line = CompareValues(Arg(line, 0) - kPreparedComparisonCode, left, right) ? line.jumpTargets[6] : line.jumpTargets[10];
    return 1;
}

std::uint8_t RunFastOperation(Game_EventInterpreter& it) {
    const Data_EventCommand& line = *it.currentCommand;
    // Places are looked up again on every run, because variables may have gone since the
    // preparation.
    const auto place = [&it](std::int32_t id) { return GameVariables.ResolveVariablePointer(id, it.commonId); };
    std::int32_t* a = place(Arg(line, 1));
    const std::int32_t bId = Arg(line, 2), cId = Arg(line, 3);
    const std::int32_t* bp = bId < kConstantLimit ? nullptr : place(bId);
    const std::int32_t* cp = cId < kConstantLimit ? nullptr : place(cId);
    // A place gone since the preparation: the ordinary form does what it can.
    if (!a || (bId >= kConstantLimit && !bp) || (cId >= kConstantLimit && !cp)) return VariableOperationCommand(it);
    // A constant operand is its own id; for example, bId 5 gives b = 5. The arithmetic is done in
    // unsigned 32 bits, so overflow wraps.
    const std::uint32_t b = static_cast<std::uint32_t>(bp ? *bp : bId);
    const std::uint32_t c = static_cast<std::uint32_t>(cp ? *cp : cId);
    const std::uint32_t old = static_cast<std::uint32_t>(*a);
    const std::int32_t code = Arg(line, 0) - kFastOperationCode;
    const std::int32_t op = code / 10, calc = code % 10;
    // calc 0 adds, calc 1 subtracts, and any other calc multiplies. op 0 assigns, 1 adds, 2
    // subtracts, 3 multiplies and 4 divides.
    const std::uint32_t x = calc == 0 ? b + c : calc == 1 ? b - c : b * c;
    std::uint32_t result = old;
    switch (op) {
    case 0: result = x; break;
    case 1: result = old + x; break;
    case 2: result = old - x; break;
    case 3: result = old * x; break;
    case 4: {
        const std::int32_t divisor = static_cast<std::int32_t>(x), dividend = static_cast<std::int32_t>(old);
        // A zero divisor leaves the variable unchanged.
        if (divisor == 0) return 1;
        // The one quotient outside the int range wraps back to itself.
        if (divisor == -1) result = 0u - old;
        else result = static_cast<std::uint32_t>(dividend / divisor);
        break;
    }
    default: return 1;
    }
    *a = static_cast<std::int32_t>(result);
    return 1;
}

}  // namespace runtime
