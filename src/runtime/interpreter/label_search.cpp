/*
 * Finds the label line a jump goes to and the loop-stack changes that make the stack stand as it
 * would at that label. FindLabel scans the list from its start while tracking which loop starts
 * are open. It then records enter and leave operations between the label and the current line.
 * JumpToLabelCommand applies a jump prepared in the line's jumpTargets, or else FindLabel's
 * result, to loopIndents and loopCounters together, then sets the line.
 */
#include "runtime/interpreter/label_search.h"

#include <algorithm>

#include "runtime/presentation/text_codes.h"

namespace runtime {

namespace {

std::int32_t CodeOf(const Data_EventCommand& line) { return line.arguments.empty() ? 0 : line.arguments[0]; }

// The stack entry of a loop start, or -1 for any other line.
std::int32_t LoopStartEntry(const Data_EventCommand& line) {
    const std::int32_t code = CodeOf(line);
    if (code == 170) return 10 * line.indent + 1;
    if (code == 179 || code == 179000) return 10 * line.indent;
    return -1;
}
bool IsLoopEnd(const Data_EventCommand& line) {
    const std::int32_t code = CodeOf(line);
    return code == 498 || code == 498000 || code == 498001;
}
bool IsLabel(const Data_EventCommand& line) { return CodeOf(line) == 212; }
const std::string& NameOf(const Data_EventCommand& line) {
    static const std::string kNone;
    return line.texts.empty() ? kNone : line.texts[0];
}

}  // namespace

bool FindLabel(const std::vector<Data_EventCommand>& list, std::int32_t current,
               const std::function<bool(const std::string&)>& matches, LabelFound& found) {
    const std::int64_t size = static_cast<std::int64_t>(list.size());
    const std::int64_t c = current;
    std::vector<std::int32_t> open;
    std::vector<std::int32_t> ops;
    const auto popOpen = [&open](std::int32_t& entry) {
        if (open.empty()) return false;
        entry = open.back();
        open.pop_back();
        return true;
    };
    std::int64_t label = -1;
    std::int64_t at = 0;
    // First scan, over lines before current: loops are opened and closed as met, and a matching
    // label here wins.
    for (; at < std::min(c, size); ++at) {
        const Data_EventCommand& line = list[static_cast<std::size_t>(at)];
        if (const std::int32_t entry = LoopStartEntry(line); entry >= 0) {
            open.push_back(entry);
        } else if (IsLoopEnd(line)) {
            std::int32_t ignored = 0;
            popOpen(ignored);
        } else if (IsLabel(line) && matches(NameOf(line))) {
            label = at;
            break;
        }
    }
    if (label >= 0) {
        // Back from the jump to the label: loops started between are left,
        // loops ended between are entered again; the first to apply goes first.
        for (at = label + 1; at < std::min(c, size); ++at) {
            const Data_EventCommand& line = list[static_cast<std::size_t>(at)];
            if (const std::int32_t entry = LoopStartEntry(line); entry >= 0) {
                open.push_back(entry);
                ops.insert(ops.begin(), -1);
            } else if (IsLoopEnd(line)) {
                std::int32_t entry = 0;
                if (popOpen(entry)) ops.insert(ops.begin(), entry);
            }
        }
    } else {
        // Second scan, past current to the end, in scan order: starts are entered and ends closing
        // an open loop are left. The current line itself is in neither scan.
        for (at = std::max<std::int64_t>(0, c + 1); at < size; ++at) {
            const Data_EventCommand& line = list[static_cast<std::size_t>(at)];
            if (const std::int32_t entry = LoopStartEntry(line); entry >= 0) {
                open.push_back(entry);
                ops.push_back(entry);
            } else if (IsLoopEnd(line)) {
                std::int32_t ignored = 0;
                if (popOpen(ignored)) ops.push_back(-1);
            } else if (IsLabel(line) && matches(NameOf(line))) {
                label = at;
                break;
            }
        }
        // No label on either side: false, and found stays unchanged.
        if (label < 0) return false;
    }
    found.line = static_cast<std::int32_t>(label);
    found.loopOps = std::move(ops);
    return true;
}

namespace {

void PopLoop(Game_EventInterpreter& it) {
    if (!it.loopIndents.empty()) it.loopIndents.pop_back();
    if (!it.loopCounters.empty()) it.loopCounters.pop_back();
}

}  // namespace

void JumpToLabelCommand(Game_EventInterpreter& it) {
    const Data_EventCommand* line = it.currentCommand;
    if (!line || !it.commandList) return;
    const std::vector<std::int32_t>& targets = line->jumpTargets;
    // Prepared form: targets[1] is the label line and targets[2] the pair count. Each following
    // pair is (-1, any) to leave a loop or (indent, counter) to enter one.
    if (targets.size() >= 3) {
        // Pairs beyond the list's end are not there to apply.
        const std::size_t pairs = std::min<std::size_t>(static_cast<std::size_t>(std::max(targets[2], 0)),
                                                        (targets.size() - 3) / 2);
        // Seven entries with a stated count of 5 give min(5, (7 - 3) / 2) = 2 pairs; a negative
        // count gives none.
        for (std::size_t k = 0; k < pairs; ++k) {
            const std::int32_t a = targets[3 + 2 * k], b = targets[4 + 2 * k];
            if (a == -1) {
                PopLoop(it);
            } else {
                it.loopIndents.push_back(a);
                it.loopCounters.push_back(b);
            }
        }
        it.line = targets[1];
        return;
    }
    const auto expand = [&it](const std::string& text) {
        return ExpandTextCodes(it.eventId, it.commonId, it.mapId, false, false, nullptr, nullptr, false, text);
    };
    // Both the wanted name and every label name go through text-code expansion before they are
    // compared.
    const std::string wanted = expand(line->texts.empty() ? std::string() : line->texts[0]);
    LabelFound found;
    // With no label found, the line is left unchanged.
    if (!FindLabel(*it.commandList, it.line, [&](const std::string& name) { return expand(name) == wanted; }, found))
        return;
    for (const std::int32_t op : found.loopOps) {
        if (op == -1) {
            PopLoop(it);
        } else {
            // 10k + 1 enters an endless loop with kEndlessLoopCounter; 10k enters a counted loop
            // with counter 0. Op 31 pushes indent 3 with the endless counter.
            it.loopIndents.push_back(op / 10);
            it.loopCounters.push_back(op % 10 == 1 ? kEndlessLoopCounter : 0);
        }
    }
    // The line is set to the label itself; RestOfPass then adds 1, so execution goes on after the
    // label.
    it.line = found.line;
}

}  // namespace runtime
