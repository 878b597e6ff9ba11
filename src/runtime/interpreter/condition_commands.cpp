/*
 * Evaluates the condition commands. Numeric lines compare pairs of values, string lines compare
 * texts, and the 1-based number of the first comparison that holds, or 0, is written to
 * branchState at the line's indent. A numeric line that preparation gave jumpTargets skips this:
 * it marks its indent kBranchDone and jumps straight to the chosen case's line. CompareValues
 * serves both numeric paths.
 */
#include "runtime/interpreter/condition_commands.h"

#include <algorithm>
#include <limits>
#include <string>

#include "runtime/data/runtime_utilities.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/presentation/text_codes.h"

namespace runtime {

namespace {

// Cap of the ordinary numeric loop. The count is a four-bit field, so it never exceeds 15.
constexpr std::int32_t kMaxComparisons = 15;

// Jumps to a prepared target; one outside the int range stays at its edge
// (the dispatcher ends a run that leaves its list).
void JumpTo(Game_EventInterpreter& it, std::int32_t target) { it.line = target; }

// Returns false when the line was not prepared (fewer than 11 jump targets), so the ordinary form
// runs. Layout: t[1] is the comparison count clamped to 0..4, t[2..5] the operators, t[6..9] the
// line each case jumps to, and t[10] the line when none holds.
bool PreparedCondition(Game_EventInterpreter& it) {
    const Data_EventCommand& line = *it.currentCommand;
    const std::vector<std::int32_t>& t = line.jumpTargets;
    if (t.size() < 11) return false;
    const std::int32_t m = std::clamp(t[1], 0, 4);
    // kBranchDone is set before any jump, whichever case is taken.
    it.branchState[line.indent] = kBranchDone;
    // Lines prepared without operands read their values as the ordinary form
    // does: no place is held across a load or a record change.
    const bool held = line.directOperands.size() >= static_cast<std::size_t>(2 * m);
    for (std::int32_t k = 0; k < m; ++k) {
        const std::size_t at = 2 + 3 * static_cast<std::size_t>(k);
        const std::int32_t* a = held ? line.directOperands[static_cast<std::size_t>(2 * k)] : nullptr;
        const std::int32_t* b = held ? line.directOperands[static_cast<std::size_t>(2 * k + 1)] : nullptr;
        std::int32_t left = 0, right = 0;
        if (held) {
            // A comparison whose held operand is null is skipped, as if it were false.
            if (!a || !b) continue;
            left = *a;
            right = *b;
        } else {
            // Each comparison takes three parameters from 2 + 3k: left value, right value and
            // flags. Flag bit 0x10 takes the right one as a raw constant instead of resolving it.
            left = ValueParameter(it, at);
            right = (RawParameter(it, at + 2) & 0x10) ? RawParameter(it, at + 1) : ValueParameter(it, at + 1);
        }
        // The first comparison that holds wins; for example, with two comparisons where only the
        // second holds, the jump goes to t[7].
        if (CompareValues(t[static_cast<std::size_t>(2 + k)], left, right)) {
            JumpTo(it, t[static_cast<std::size_t>(6 + k)]);
            return true;
        }
    }
    JumpTo(it, t[10]);
    return true;
}

}  // namespace

// For example, op 6 with a = 13 (1101) and b = 5 (0101) holds; with b = 2 (0010) it does not.
bool CompareValues(std::int32_t op, std::int32_t a, std::int32_t b) {
    switch (op) {
        case 0: return a > b;
        case 1: return a >= b;
        case 2: return a == b;
        case 3: return a <= b;
        case 4: return a < b;
        case 5: return a != b;
        case 6: return (a & b) == b;
        default: return false;
    }
}

void NumericConditionCommand(Game_EventInterpreter& it) {
    if (!it.currentCommand) return;
    if (PreparedCondition(it)) return;
    const std::int32_t n = RawParameter(it, 1) & 0x0F;
    std::int32_t result = 0;
    for (std::int32_t k = 0; k < n && k < kMaxComparisons; ++k) {
        const std::size_t at = 2 + 3 * static_cast<std::size_t>(k);
        const std::int32_t flags = RawParameter(it, at + 2);
        const std::int32_t a = ValueParameter(it, at);
        const std::int32_t b = (flags & 0x10) ? RawParameter(it, at + 1) : ValueParameter(it, at + 1);
        // The low four flag bits are the operator.
        if (CompareValues(flags & 0x0F, a, b)) {
            result = k + 1;
            break;
        }
    }
    // Written even when nothing holds, so 0 replaces any earlier result at this indent.
    it.branchState[it.currentCommand->indent] = result;
}

void StringConditionCommand(Game_EventInterpreter& it) {
    if (!it.currentCommand) return;
    const Data_EventCommand& line = *it.currentCommand;
    const std::int32_t n = RawParameter(it, 1) & 0x0F;
    std::int32_t result = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        // One packed word per comparison at 2 + k: bits 0-23 are the left string's id, bits 24-27
        // the right's source (0 the line's k-th text, otherwise the string named by parameter 2 +
        // n + k), and bits 28-31 the operator.
        const std::uint32_t w = static_cast<std::uint32_t>(RawParameter(it, 2 + static_cast<std::size_t>(k)));
        const std::string left = GetInterpreterString(it, static_cast<std::int32_t>(w & 0xFFFFFF));
        std::string right;
        if (((w >> 24) & 0x0F) == 0) {
            // A line short of its texts compares with an empty one.
            if (static_cast<std::size_t>(k) < line.texts.size()) right = line.texts[static_cast<std::size_t>(k)];
        } else {
            right = GetInterpreterString(it, RawParameter(it, 2 + static_cast<std::size_t>(n + k)));
        }
        // Only the right side is expanded for text codes; the left is compared as stored.
        right = ExpandTextCodes(it.eventId, it.commonId, it.mapId, false, false, nullptr, nullptr, false, right);
        bool holds = false;
        switch (w >> 28) {
            case 0: holds = left == right; break;
            case 1: holds = left != right; break;
            // Operator 2 holds when right occurs anywhere in left, 3 when left starts with right;
            // operators 4 and up never hold.
            case 2: holds = FindInCodedText(left, right, 0) != -1; break;
            case 3: holds = FindInCodedText(left, right, 0) == 0; break;
            default: break;
        }
        if (holds) {
            result = k + 1;
            break;
        }
    }
    it.branchState[line.indent] = result;
}

}  // namespace runtime
