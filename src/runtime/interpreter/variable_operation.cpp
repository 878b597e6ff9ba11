/*
 * Runs the variable operation command. Each target's value is r = calc(b, c) followed by v =
 * assign(t, r), with parameter 4's flags choosing the two operations, literal or variable
 * operands, indirect places, the real-number path and a narrower clamp. A line that carries the
 * prepared form (jumpTargets plus direct operand pointers) is done wholly by PreparedOperation,
 * which writes the 32-bit slot in place. Otherwise the command walks one target, a range of
 * consecutive ids, or a database slot built from three values. A target that is not numeric goes
 * to StringTarget, which joins texts instead.
 */
#include "runtime/interpreter/variable_operation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_random.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/map/map_state.h"
#include "runtime/state/system_state.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/variable_store.h"
#include "vudav/base/base_functions.h"

namespace runtime {

namespace {

// Angles are in tenths of a degree, so 1800 stands for this constant and 3600 is a whole turn.
constexpr double kPi = 3.1415926535;
// A first parameter equal to this marks a database target, whose real id is built from parameters
// 5–7.
constexpr std::int32_t kDatabaseTarget = 1100000000;

std::int64_t Clamp(std::int64_t v, std::int64_t limit) { return std::clamp(v, -limit, limit); }
// Clamps symmetrically to ±kVariableLimit.
std::int32_t ToVariable(std::int64_t v) { return static_cast<std::int32_t>(Clamp(v, kVariableLimit)); }
std::int64_t Trunc(double x) { return VuDav::TruncateToInt64(x); }
// 0 counts as 1 for the divisors.
std::int64_t Divisor(std::int64_t c) { return c == 0 ? 1 : c; }

// Sine and cosine take tenths of a degree and return the result times 1000: Sine(900) gives 1000.
std::int32_t Sine(double angle) { return ToVariable(Trunc(std::sin(angle * kPi / 1800) * 1000)); }
std::int32_t Cosine(double angle) { return ToVariable(Trunc(std::cos(angle * kPi / 1800) * 1000)); }

// An operand's number: its value at a numeric id, else the number at the
// start of its string.
std::int32_t OperandNumber(Game_EventInterpreter& it, std::int32_t id) {
    // A string place yields the number at the start of its text instead of failing.
    if (IsNumericVariableId(id)) return GetInterpreterValue(it, id);
    return ReadCodeNumber(GetInterpreterString(it, id), 0);
}

void ReportOperand(const char16_t* format, std::int32_t id) {
    // The id is formatted into the message, and the event's location is shown beside it.
    ShowErrorWindow(true, FormatUIText(format, id), GetEventLocationText(), "");
}

void StringTarget(Game_EventInterpreter& it, std::int32_t target, std::int32_t flags) {
    std::int32_t first = RawParameter(it, 2), second = RawParameter(it, 3);
    // Flags 0x20 and 0x40 make each operand's id the value held at the id given.
    if (flags & 0x20) first = GetInterpreterValue(it, first);
    if (flags & 0x40) second = GetInterpreterValue(it, second);
    // A text target accepts only text sources, so a numeric or literal first operand shows the
    // error and stores nothing.
    if (first != 0 && (IsNumericVariableId(first) || (flags & 0x04))) {
        ShowErrorWindow(true, TranslateUIText(u"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                        TranslateUIText(u"格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"), GetEventLocationText());
        return;
    }
    std::string s;
    if (first != 0) {
        std::string text = GetInterpreterString(it, first);
        // A failed string read ("<<ERROR>>") counts as an empty text.
        if (text != "<<ERROR>>") s = std::move(text);
    }
    // The second operand's text is joined only when the calculation op is 0.
    if (((flags >> 12) & 0x0F) == 0 && second != 0) {
        const std::string text = GetInterpreterString(it, second);
        if (text != "<<ERROR>>") s += text;
    }
    s = ExpandTextCodes(it.eventId, it.commonId, it.mapId, false, false, nullptr, nullptr, false, std::move(s));
    // Assign op 1 appends to the target's text, and every other op replaces it: "ab" with source
    // "c" becomes "abc".
    if (((flags >> 8) & 0x0F) == 1) s = GetInterpreterString(it, target) + s;
    SetInterpreterStringVariable(it, target, s);
}

// The prepared form: the operands are read and written in place.
bool PreparedOperation(Game_EventInterpreter& it) {
    const Data_EventCommand& line = *it.currentCommand;
    const std::vector<std::int32_t>& t = line.jumpTargets;
    // t[0] is 1 for two operands (b op c) and 2 for one (b alone); t[1] is the assign op and t[2]
    // the calculation op.
    if (t.empty() || (t[0] != 1 && t[0] != 2)) return false;
    const bool two = t[0] == 1;
    const std::size_t operands = two ? 3 : 2;
    if (t.size() < (two ? 3u : 2u) || line.directOperands.size() < operands) return false;
    for (std::size_t k = 0; k < operands; ++k)
        if (!line.directOperands[k]) return false;
    std::int32_t& target = *line.directOperands[0];
    const std::int64_t b = *line.directOperands[1];
    const std::int64_t c = two ? *line.directOperands[2] : 0;
    std::int64_t r = b;
    if (two) {
        switch (t[2]) {
            case 0: r = b + c; break;
            case 1: r = b - c; break;
            case 2: r = b * c; break;
            // Division by zero leaves b, and remainder by zero gives 0, as the ordinary form's
            // Divisor rule does.
            case 3: r = c == 0 ? b : b / c; break;
            case 4: r = c == 0 ? 0 : b % c; break;
            case 5: r = b & c; break;
            case 6: r = CalculateInteger(6, static_cast<std::int32_t>(b), static_cast<std::int32_t>(c)); break;
            default: break;
        }
    }
    // The result as the 32-bit slot would hold it, so the assignment cannot overflow.
    r = std::clamp<std::int64_t>(r, INT32_MIN, INT32_MAX);
    // Both factors lie in the 32-bit range, so tv * r fits in 64 bits before the clamp.
    const std::int64_t tv = target;
    std::int64_t v;
    switch (t[1]) {
        case 0: v = r; break;
        case 1: v = tv + r; break;
        case 2: v = tv - r; break;
        case 3: v = tv * r; break;
        case 4: v = r == 0 ? tv : tv / r; break;
        case 5: v = r == 0 ? 0 : tv % r; break;
        case 6: v = std::max(tv, r); break;
        case 7: v = std::min(tv, r); break;
        case 8: v = r < 0 ? -r : r; break;
        // With one operand the angle is that of (b, 0): 0 for b ≥ 0 and 1800 for b < 0.
        case 9: v = two ? AngleOf(static_cast<double>(b), static_cast<double>(c)) : AngleOf(static_cast<double>(b), 0); break;
        case 10: v = Sine(static_cast<double>(r)); break;
        case 11: v = Cosine(static_cast<double>(r)); break;
        // An unknown assign op still counts as handled, and the target keeps its value.
        default: return true;
    }
    // Without the clamp of the ordinary form; held to what the slot can carry.
    target = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

}  // namespace

std::int32_t AngleOf(double x, double y) {
    // atan2 turned into tenths of a degree; for (x 0, y 1) the result is 900.
    const std::int64_t a = Trunc(std::atan2(y, x) * 1800 / kPi);
    // Adding 3600 before the remainder maps a negative angle into 0–3599: -900 becomes 2700.
    return static_cast<std::int32_t>((3600 + a) % 3600);
}

std::int32_t CalculateInteger(std::int32_t op, std::int32_t b, std::int32_t c) {
    const std::int64_t B = b, C = c;
    switch (op) {
        case 0: return ToVariable(B + C);
        case 1: return ToVariable(B - C);
        case 2: return ToVariable(B * C);
        // INT_MIN / -1 fits in 64 bits and is clamped like the sums.
        case 3: return ToVariable(B / Divisor(C));
        // No clamp is needed because the remainder is smaller than the divisor; it takes B's sign,
        // and x % 0 gives 0 through Divisor.
        case 4: return static_cast<std::int32_t>(B % Divisor(C));
        case 5: return b & c;
        case 6: {
            const std::int64_t low = std::min(B, C);
            // The span is computed in 64 bits, so b = -2 and c = 3 give low -2, span 6 and a draw
            // from -2 to 3. The widest int32 span, 2^32, still fits.
            const std::uint64_t span = static_cast<std::uint64_t>(std::llabs(B - C)) + 1;
            // Each call of op 6 advances the game's random sequence once.
            const std::uint64_t n = static_cast<std::uint32_t>(GameRandom(kGameRandomStep, 0));
            return static_cast<std::int32_t>(low + static_cast<std::int64_t>(n % span));
        }
        default: return 0;
    }
}

std::int32_t AssignInteger(std::int32_t op, std::int32_t t, std::int32_t r, std::int32_t b, std::int32_t c) {
    const std::int64_t T = t, R = r;
    switch (op) {
        case 0: return r;
        case 1: return ToVariable(T + R);
        case 2: return ToVariable(T - R);
        case 3: return ToVariable(T * R);
        case 4: return ToVariable(T / Divisor(R));
        case 5: return static_cast<std::int32_t>(T % Divisor(R));
        case 6: return std::max(t, r);
        case 7: return std::min(t, r);
        // The sign is flipped in 64 bits, so the lowest int32 does not overflow before the clamp.
        case 8: return ToVariable(R < 0 ? -R : R);
        // The angle op uses the raw operands and ignores r.
        case 9: return AngleOf(b, c);
        case 10: return Sine(r);
        case 11: return Cosine(r);
        default: return t;
    }
}

double CalculateReal(std::int32_t op, std::int32_t b, std::int32_t c) {
    const double B = b, C = c;
    switch (op) {
        case 0: return B + C;
        case 1: return B - C;
        case 2: {
            // The product is checked in 64 bits; beyond the limit, the limit is returned instead
            // of the double product.
            const std::int64_t product = std::int64_t{b} * c;
            if (product >= kVariableLimit) return static_cast<double>(kVariableLimit);
            if (product <= -kVariableLimit) return static_cast<double>(-kVariableLimit);
            return B * C;
        }
        // Only division yields a fraction: 7 / 2 is 3.5, which AssignReal can use before
        // truncating.
        case 3: return B / (c == 0 ? 1.0 : C);
        case 4: return static_cast<double>(std::int64_t{b} % Divisor(c));
        case 5: return static_cast<double>(b & c);
        default: return 0;
    }
}

std::int32_t AssignReal(std::int32_t op, std::int32_t t, double x, std::int32_t b, std::int32_t c) {
    const double T = t;
    switch (op) {
        case 0: return ToVariable(Trunc(x));
        case 1: return ToVariable(Trunc(T + x));
        case 2: return ToVariable(Trunc(T - x));
        case 3: {
            // The whole part decides whether the product leaves the range. Within it the exact
            // product is truncated: t 10 times 1/3 gives 3 here, where the integer path gives 0.
            const std::int64_t whole = Clamp(Trunc(x), kVariableLimit);
            const std::int64_t product = whole * t;
            if (product >= kVariableLimit || product <= -kVariableLimit) return ToVariable(product);
            return ToVariable(Trunc(T * x));
        }
        case 4: return ToVariable(Trunc(T / (x == 0 ? 1.0 : x)));
        case 5: {
            // Remainder by the whole part of x, with 0 counted as 1.
            const std::int64_t d = Clamp(Trunc(x), kVariableLimit);
            return static_cast<std::int32_t>(std::int64_t{t} % Divisor(d));
        }
        // Compared with the fraction kept and stored truncated: t 3 against 3.5 stores 3.
        case 6: return x > T ? ToVariable(Trunc(x)) : t;
        case 7: return x < T ? ToVariable(Trunc(x)) : t;
        case 8: return ToVariable(std::llabs(Clamp(Trunc(x), kVariableLimit)));
        case 9: return AngleOf(b, c);
        // The real angle keeps its fraction, unlike the integer path.
        case 10: return Sine(x);
        case 11: return Cosine(x);
        default: return t;
    }
}

std::uint8_t VariableOperationCommand(Game_EventInterpreter& it) {
    // A line with no command is treated as done.
    if (!it.currentCommand) return 1;
    if (PreparedOperation(it)) return 1;
    const std::int32_t flags = RawParameter(it, 4);
    const std::int32_t assign = (flags >> 8) & 0x0F;
    const std::int32_t calc = (flags >> 12) & 0x0F;
    const bool database = RawParameter(it, 1) == kDatabaseTarget;
    // With range flag 0x10000, parameter 5 gives how many further ids follow, so X with 2 covers
    // X, X+1 and X+2. Negative counts give 0, and ranges are ignored for a database target.
    const std::int64_t count = (flags & 0x10000) && !database ? std::max(0, RawParameter(it, 5)) : 0;
    for (std::int64_t i = 0; i <= count; ++i) {
        // Each further target of a range counts against the frame's step
        // budget, so a range from a damaged list cannot hold the frame.
        if (i > 0 && ++GameSystemState.FrameStepCount >= kFrameStepBudget) return 1;
        std::int64_t slot = std::int64_t{RawParameter(it, 1)} + i;
        if (database) {
            // For example, values 2, 3 and 4 give 1100000000 + 2000000 + 300 + 4 = 1102000304.
            slot = std::int64_t{kDatabaseTarget} + std::int64_t{ValueParameter(it, 5)} * 1000000 +
                   std::int64_t{ValueParameter(it, 6)} * 100 + ValueParameter(it, 7);
        }
        // Ids beyond the int range name nothing the store has.
        if (slot > INT32_MAX || slot < INT32_MIN) return 1;
        const std::int32_t slotId = static_cast<std::int32_t>(slot);
        std::int32_t target = (flags & 0x10) ? GetInterpreterValue(it, slotId) : slotId;
        if (!IsNumericVariableId(target)) {
            // Inside a range, text targets are skipped; a single text target goes to StringTarget,
            // which ends the line.
            if (count > 0) continue;
            StringTarget(it, target, flags);
            return 1;
        }
        std::int32_t t = GetInterpreterValue(it, slotId);
        // Flags 0x04 and 0x08 make b and c literal numbers; otherwise they are places read through
        // OperandNumber.
        std::int32_t b = (flags & 0x04) ? RawParameter(it, 2) : OperandNumber(it, RawParameter(it, 2));
        std::int32_t c = (flags & 0x08) ? RawParameter(it, 3) : OperandNumber(it, RawParameter(it, 3));
        if (flags & 0x20) {
            // An indirect operand must name a place of 1000000 or more; a smaller one shows the
            // error and ends the line.
            if (b < 1000000) {
                ReportOperand(u"変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d", b);
                return 1;
            }
            b = OperandNumber(it, b);
        }
        if (flags & 0x40) {
            if (c < 1000000) {
                ReportOperand(u"変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d", c);
                return 1;
            }
            c = OperandNumber(it, c);
        }
        if (flags & 0x10) {
            if (target < 1000000) {
                ReportOperand(u"変数操作エラーD：999999以下の場所に格納しようとしました > %d", target);
                return 1;
            }
            t = GetInterpreterValue(it, target);
        }
        // The map refresh is requested even when the assign op is unknown and nothing is stored.
        MapState.refreshPending = 1;
        // Ops above 11 store nothing, and the loop moves on to the next target.
        if (assign > 11) continue;
        std::int32_t v;
        if (flags & 0x02) v = AssignReal(assign, t, CalculateReal(calc, b, c), b, c);
        else v = AssignInteger(assign, t, CalculateInteger(calc, b, c), b, c);
        // Every stored value lies in the variable range (a random draw may span more).
        v = ToVariable(v);
        // Flag 0x01 narrows the value to kNarrowVariableLimit, except for an angle, which stays
        // within 0–3599 anyway.
        if ((flags & 0x01) && assign != 9) v = static_cast<std::int32_t>(Clamp(v, kNarrowVariableLimit));
        SetInterpreterVariable(it, target, v);
    }
    return 1;
}

}  // namespace runtime
