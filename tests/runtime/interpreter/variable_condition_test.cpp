// The variable operation and condition commands, run one line at a time.
#include <cmath>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/condition_commands.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/variable_operation.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;
using test_support::ErrorReports;

// kNormal + n addresses normal variable n, as N and SetN use it, and kTextVar + n addresses text
// variable n through the string getters and setters.
constexpr std::int32_t kNormal = 2000000;
constexpr std::int32_t kTextVar = 3000000;
// kMin and kMax feed the clamp cases: most integer results are expected to be held to ±2000000000,
// not to the int32 limits.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Each test gets a fresh variable store with 20 normal and 10 text variables, error reports
// captured through the observer, and an interpreter set to common event 1 on map 3.
class CommandLineTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        UILanguage = 0;
        ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        SetEventLocationHook(&EventLocationText);
        CommonEventList.assign(4, Data_CommonEvent());
        SystemDB = InitDataBase(kSystemDB);
        GameVariables = ConstructVariableStore();
        // All twenty normal variables start at 0, so a test can check that a neighbour just past a
        // range is still 0.
        GameVariables.variableSets[0].assign(20, 0);
        GameVariables.stringVariables.assign(10, "");
        InitGameBasicData();
        GameSystemState.SceneState = 1;
        ResetInterpreter(it, false);
        it.commonId = 1;
        it.mapId = 3;
    }
    // The observer is detached and CurrentInterpreter cleared so that no later test reaches this
    // fixture's interpreter or its report list.
    void TearDown() override {
        DestroyInterpreter(it);
        SetErrorWindowObserver(nullptr);
        GameSystemState.CurrentInterpreter = nullptr;
    }
    // Runs one line as the dispatcher would.
    void Do(std::vector<std::int32_t> args, std::uint8_t indent = 0, std::vector<std::string> texts = {}) {
        // The line member is reused, so each call overwrites the previous arguments, indent and
        // texts.
        line.arguments = std::move(args);
        line.indent = indent;
        line.texts = std::move(texts);
        it.currentCommand = &line;
        // arguments[0] is the command code that picks the handler; an unknown code fails the test
        // before any handler runs.
        const CommandRow* row = FindCommandRow(line.arguments[0]);
        ASSERT_NE(row, nullptr);
        row->handler(it);
    }
    // N and SetN read and write normal variable n through the store's public id space.
    std::int32_t N(std::int32_t n) { return GameVariables.GetVariable(kNormal + n); }
    void SetN(std::int32_t n, std::int32_t v) { GameVariables.SetVariable(kNormal + n, v); }

    Data_EventCommand line;
    Game_EventInterpreter it = ConstructInterpreter();
};

// flags for literal operands, the assignment and the calculation.
std::int32_t Ops(std::int32_t assign, std::int32_t calc, std::int32_t extra = 0) {
    // Bits 0x04 and 0x08 make the two operands literals, the assignment sits at bits 8-11 and the
    // calculation at bits 12-15; extra adds 1 for the narrow clamp to 999999, 2 for real
    // arithmetic, 0x10, 0x20 and 0x40 for indirection, and 0x10000 for a range, as the cases use
    // them. For example Ops(3, 3, 2) is 0x330E.
    return 0x0C | (assign << 8) | (calc << 12) | extra;
}

TEST_F(CommandLineTest, IntegerArithmetic) {
    struct Case {
        const char* what;
        // Worked examples from the table: 1500000000 + 1500000000 clamps to 2000000000, or to
        // 999999 with extra bit 1; -7 / 2 truncates to -3, and -7 % 3 keeps the sign of -7; a zero
        // divisor acts as 1 for division and gives 0 for remainder; angles come in tenths of a
        // degree, so (0, 10) is 900 and (-10, 0) is 1800.
        std::int32_t t, b, c, flags, expected;
    } cases[] = {
        {"sum clamped", 0, 1500000000, 1500000000, Ops(0, 0), 2000000000},
        {"sum, narrow clamp", 0, 1500000000, 1500000000, Ops(0, 0, 1), 999999},
        {"difference clamped", 0, kMin, kMax, Ops(0, 1), -2000000000},
        {"product clamped", 0, kMax, kMax, Ops(0, 2), 2000000000},
        {"product of the extremes", 0, kMin, kMin, Ops(0, 2), 2000000000},
        {"division truncates", 0, -7, 2, Ops(0, 3), -3},
        {"division by 0 counts as 1", 0, 9, 0, Ops(0, 3), 9},
        {"INT_MIN / -1", 0, kMin, -1, Ops(0, 3), 2000000000},
        {"remainder takes the sign of b", 0, -7, 3, Ops(0, 4), -1},
        {"remainder by 0", 0, 7, 0, Ops(0, 4), 0},
        {"INT_MIN % -1", 0, kMin, -1, Ops(0, 4), 0},
        {"bitwise and", 0, 13, 5, Ops(0, 5), 5},
        {"unknown calculation gives 0", 0, 13, 5, Ops(0, 9), 0},
        {"add to", 10, 5, 0, Ops(1, 0), 15},
        {"add to, clamped", 2000000000, kMax, 0, Ops(1, 0), 2000000000},
        {"subtract from", 10, 5, 0, Ops(2, 0), 5},
        {"multiply into, clamped", -2000000000, kMax, 0, Ops(3, 0), -2000000000},
        {"divide into by 0", 10, 0, 0, Ops(4, 0), 10},
        {"divide -2000000000 by -1", -2000000000, -1, 0, Ops(4, 0), 2000000000},
        {"remainder into by 0", 10, 0, 0, Ops(5, 0), 0},
        {"lower bound", 10, 5, 0, Ops(6, 0), 10},
        {"upper bound", 10, 5, 0, Ops(7, 0), 5},
        {"absolute value", 0, -5, 0, Ops(8, 0), 5},
        {"absolute value of INT_MIN", 0, kMin, 0, Ops(8, 0), 2000000000},
        {"angle (0, 10)", 0, 0, 10, Ops(9, 0), 900},
        {"angle (-10, 0)", 0, -10, 0, Ops(9, 0), 1800},
        {"angle (0, -10)", 0, 0, -10, Ops(9, 0), 2700},
        {"angle ignores the narrow clamp", 0, 0, -10, Ops(9, 0, 1), 2700},
        {"angle of the extremes", 0, kMin, kMin, Ops(9, 0), 2250},
        {"sine of 900", 0, 900, 0, Ops(10, 0), 1000},
        {"cosine of 900", 0, 900, 0, Ops(11, 0), 0},
        {"sine of the sum", 0, 300, 0, Ops(10, 0), 499},
        {"sine of INT_MAX", 0, kMax, 0, Ops(10, 0), static_cast<std::int32_t>(std::sin(2000000000.0 * 3.1415926535 / 1800) * 1000)},
        {"assignment above 11 stores nothing", 7, 1, 0, Ops(12, 0), 7},
    };
    // Each case stores t in variable 0, then runs command 121 with literal operands b and c. The
    // sine and cosine cases use 1800 units per pi, as the INT_MAX case writes out: 900 gives a
    // sine of 1000 and a cosine of 0, while 300 gives 499 because the scaled result is truncated,
    // not rounded.
    for (const Case& c : cases) {
        SetN(0, c.t);
        Do({121, kNormal, c.b, c.c, c.flags});
        EXPECT_EQ(N(0), c.expected) << c.what;
    }
    // No case raises a report, not even division by zero or an unknown calculation.
    EXPECT_TRUE(ErrorReports().empty());
}

// With extra bit 2 the calculation result stays a fraction until the assignment and is truncated
// only then. For example, with t = 3, 1 / 2 gives 0.5, multiply into gives 1.5 and stores 1, and
// divide into by 0.5 stores 6.
TEST_F(CommandLineTest, RealArithmetic) {
    struct Case {
        const char* what;
        // In this mode the random calculation gives 0, the angle assignment reads the raw operands
        // rather than the calculated value, products past the limit still clamp, and bit 1 still
        // clamps to 999999.
        std::int32_t t, b, c, flags, expected;
    } cases[] = {
        {"half kept until the assignment", 3, 1, 2, Ops(3, 3, 2), 1},
        {"division by 0", 0, 9, 0, Ops(0, 3, 2), 9},
        {"product at the limit", 0, 100000, 100000, Ops(0, 2, 2), 2000000000},
        {"product below the limit", 0, -100000, 100000, Ops(0, 2, 2), -2000000000},
        {"remainder", 0, 7, 0, Ops(0, 4, 2), 0},
        {"random gives 0", 4, 1, 9, Ops(0, 6, 2), 0},
        {"multiply into at the limit", 1000000000, 3, 0, Ops(3, 0, 2), 2000000000},
        {"divide into by a half", 3, 1, 2, Ops(4, 3, 2), 6},
        {"remainder into by 0", 5, 0, 0, Ops(5, 0, 2), 0},
        {"lower bound", 3, 7, 2, Ops(6, 3, 2), 3},
        {"upper bound", 3, 7, 2, Ops(7, 3, 2), 3},
        {"absolute value", 0, -7, 2, Ops(8, 3, 2), 3},
        {"angle from the raw operands", 0, 0, 10, Ops(9, 3, 2), 900},
        {"sine of a half", 0, 1800, 2, Ops(10, 3, 2), 1000},
        {"INT_MIN / -1", 0, kMin, -1, Ops(0, 3, 2), 2000000000},
        {"INT_MIN % -1", 0, kMin, -1, Ops(0, 4, 2), 0},
        {"narrow clamp", 0, kMax, 1, Ops(0, 0, 3), 999999},
    };
    for (const Case& c : cases) {
        SetN(0, c.t);
        Do({121, kNormal, c.b, c.c, c.flags});
        EXPECT_EQ(N(0), c.expected) << c.what;
    }
}

// The bounds are the smaller and the larger operand, each held to ±2000000000, so the order of b
// and c does not matter and {7, 7} can only give 7. The fifty draws per pair check the range, not
// the distribution.
TEST_F(CommandLineTest, RandomStaysInItsRange) {
    struct Case {
        std::int32_t b, c;
    } cases[] = {{5, 1}, {1, 5}, {-3, 3}, {kMin, kMax}, {7, 7}};
    for (const Case& c : cases) {
        const std::int64_t low = std::max<std::int64_t>(std::min(c.b, c.c), -2000000000);
        const std::int64_t high = std::min<std::int64_t>(std::max(c.b, c.c), 2000000000);
        for (int i = 0; i < 50; ++i) {
            Do({121, kNormal, c.b, c.c, Ops(0, 6)});
            EXPECT_GE(N(0), low);
            EXPECT_LE(N(0), high);
        }
    }
}

TEST_F(CommandLineTest, OperandsTargetsAndRanges) {
    // Operands read from variables, and from the number at the start of a text.
    SetN(1, 40);
    GameVariables.SetStringVariable(kTextVar + 1, nullptr, "12abc");
    // Flags 0 read both operands from variables: 40 from variable 1, and 12 from the digits at the
    // start of "12abc", giving 52.
    Do({121, kNormal, kNormal + 1, kTextVar + 1, 0});
    EXPECT_EQ(N(0), 52);
    // A range of 3 from variable 10: four variables.
    Do({121, kNormal + 10, 6, 0, Ops(0, 0, 0x10000), 3});
    for (int n = 10; n <= 13; ++n) EXPECT_EQ(N(n), 6) << n;
    EXPECT_EQ(N(14), 0);
    // A negative range counts as 0.
    Do({121, kNormal + 15, 6, 0, Ops(0, 0, 0x10000), -3});
    EXPECT_EQ(N(15), 6);
    EXPECT_EQ(N(14), 0);
    // A range from a damaged list cannot hold the frame: each further target
    // is a step of the frame's budget, and the budget's end drops the rest.
    GameSystemState.FrameStepCount = kFrameStepBudget - 3;
    // Starting three steps short of the budget, the kMax count ends exactly at the budget, with
    // only variables 16 to 18 written.
    Do({121, kNormal + 16, 1, 0, Ops(0, 0, 0x10000), kMax});
    EXPECT_EQ(GameSystemState.FrameStepCount, kFrameStepBudget);
    for (int n = 16; n <= 18; ++n) EXPECT_EQ(N(n), 1) << n;
    EXPECT_EQ(N(19), 0);
    // The count is reset so that the budget used up above does not cut short the later commands in
    // this test.
    GameSystemState.FrameStepCount = 0;
    // Indirect target: variable 2 names variable 3.
    SetN(2, kNormal + 3);
    // With flag 0x10 the value stored in variable 2 names the real target.
    Do({121, kNormal + 2, 8, 0, Ops(0, 0, 0x10)});
    EXPECT_EQ(N(3), 8);
    // Indirect operands.
    SetN(4, kNormal + 1);
    // Without 0x04, operand 1 is read from variable 4, which holds kNormal + 1. The 0x20 flag
    // reads once more, from variable 1, so the result is 40 plus the literal 0.
    Do({121, kNormal, kNormal + 4, 0, 0x08 | 0x20});
    EXPECT_EQ(N(0), 40);
}

// Each flag turns one literal operand, or the target, into an id to read or write through. An id
// of 999999 or less is refused with one report that formats that id.
TEST_F(CommandLineTest, TheThreeErrors) {
    struct Case {
        std::int32_t flags;
        const char16_t* format;
        std::int32_t id;
    } cases[] = {
        {0x0C | 0x20, u"変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d", 55},
        {0x0C | 0x40, u"変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d", 66},
        {0x0C | 0x10, u"変数操作エラーD：999999以下の場所に格納しようとしました > %d", 77},
    };
    for (const Case& c : cases) {
        ErrorReports().clear();
        SetN(5, 77);
        SetN(6, 1);
        // Variable 5 holds 77, so the indirect-target case fails on 77, while the operand cases
        // fail on the literals 55 and 66. A count of 2 would cover three variables.
        Do({121, c.flags & 0x10 ? kNormal + 5 : kNormal + 6, 55, 66, c.flags | 0x10000, 2});
        ASSERT_EQ(ErrorReports().size(), 1u) << c.id;
        EXPECT_EQ(ErrorReports()[0].a, FormatUIText(c.format, c.id));
        EXPECT_EQ(N(6), 1) << "nothing stored";
        // Variables 6 and 7 keep their values, which shows that the error ends the whole range and
        // not just one target.
        EXPECT_EQ(N(7), 0) << "the rest of the range is left";
    }
}

// For text targets, calculation 0 joins the two texts and assignment 1 appends the result to the
// target.
TEST_F(CommandLineTest, StringTargets) {
    GameVariables.SetStringVariable(kTextVar + 1, nullptr, "ab");
    GameVariables.SetStringVariable(kTextVar + 2, nullptr, "cd");
    Do({121, kTextVar, kTextVar + 1, kTextVar + 2, 0});
    EXPECT_EQ(GameVariables.GetStringVariable(kTextVar), "abcd");
    // Assignment 1 appends "abcd" to the "abcd" already stored.
    Do({121, kTextVar, kTextVar + 1, kTextVar + 2, 1 << 8});
    EXPECT_EQ(GameVariables.GetStringVariable(kTextVar), "abcdabcd");
    // Another calculation leaves operand 2 out.
    Do({121, kTextVar, kTextVar + 1, kTextVar + 2, 1 << 12});
    EXPECT_EQ(GameVariables.GetStringVariable(kTextVar), "ab");
    // A number into a text is refused.
    Do({121, kTextVar, kNormal, 0, 0});
    // The refused store raises exactly one report, and the text keeps "ab".
    ASSERT_EQ(ErrorReports().size(), 1u);
    EXPECT_EQ(ErrorReports()[0].a, TranslateUIText(u"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"));
    EXPECT_EQ(GameVariables.GetStringVariable(kTextVar), "ab");
    // A range skips its text targets.
    Do({121, kTextVar + 5, 1, 0, Ops(0, 0, 0x10000), 2});
    EXPECT_EQ(GameVariables.GetStringVariable(kTextVar + 5), "");
}

// The prepared form skips argument decoding: the first jumpTargets entry is 1, followed by the
// assignment and the calculation, or 2, followed by the assignment alone. directOperands points
// straight at the ints to use, and results are held to the int32 limits rather than to
// ±2000000000, so kMax + kMax stays kMax.
TEST_F(CommandLineTest, PreparedOperations) {
    std::int32_t target = 10, b = 7, c = 0;
    struct Case {
        std::vector<std::int32_t> targets;
        std::int32_t t, b, c, expected;
    } cases[] = {
        {{1, 0, 3}, 10, 7, 0, 7},     // b / 0 gives b
        {{1, 0, 4}, 10, 7, 0, 0},     // b mod 0 gives 0
        {{1, 4, 0}, 10, 0, 0, 10},    // t / 0 leaves the target
        {{1, 5, 0}, 10, 0, 0, 0},     // t mod 0 stores 0
        {{1, 1, 2}, 5, kMax, kMax, kMax},  // held to the slot's range
        {{1, 3, 3}, kMin, kMin, -1, kMin},
        {{1, 9, 0}, 0, 0, 10, 900},
        {{2, 9}, 0, -4, 0, 1800},
        {{2, 4}, 9, 0, 0, 9},
        {{2, 1}, kMax, kMax, 0, kMax},
    };
    for (const Case& k : cases) {
        target = k.t;
        b = k.b;
        c = k.c;
        line.jumpTargets = k.targets;
        // The pointers aim at locals that outlive every call, and the line is reused from case to
        // case.
        line.directOperands = {&target, &b, &c};
        line.arguments = {121};
        it.currentCommand = &line;
        // The handler is called directly rather than through FindCommandRow, with only the command
        // code in arguments.
        VariableOperationCommand(it);
        EXPECT_EQ(target, k.expected) << k.targets[0] << " " << k.targets[1];
    }
    // Missing operands: the ordinary form runs (and here does nothing harmful).
    line.jumpTargets = {1, 0, 0};
    line.directOperands = {&target};
    // No expectation follows; the call only has to return when a single operand pointer is
    // present.
    VariableOperationCommand(it);
}

// After code 111 come a condition count and, for each condition, a left value, a right value and
// flags. 0x10 makes the right value literal and the low bits pick the operator. The result,
// written to branchState at the line's indent, is the number of the first condition that holds, or
// 0.
TEST_F(CommandLineTest, NumericConditions) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        // Operator 6 holds when every bit of the right value is set in the left: 13 & 5 = 5 holds,
        // 13 & 2 = 0 fails, and a right value of 0 always holds. Operator 9 never holds, so the
        // next condition is tried.
        std::int32_t result;
    } cases[] = {
        {"only the second holds", {111, 2, kNormal, 5, 0x10 | 2, kNormal, 0, 0x10 | 2}, 2},
        {"both hold: the first", {111, 2, kNormal, 0, 0x10 | 2, kNormal, 0, 0x10 | 3}, 1},
        {"none holds", {111, 2, kNormal, 5, 0x10 | 2, kNormal, 1, 0x10 | 2}, 0},
        {"operator 6: 13 and 5", {111, 1, 13, 5, 0x10 | 6}, 1},
        {"operator 6: b 0 always holds", {111, 1, 13, 0, 0x10 | 6}, 1},
        {"operator 6: 13 and 2", {111, 1, 13, 2, 0x10 | 6}, 0},
        {"literal right of 1,500,000", {111, 1, kNormal + 1, 1500000, 0x10 | 2}, 1},
        {"the same as a variable id", {111, 1, kNormal + 1, 1500000, 2}, 0},
        {"operator 9 never holds; the next is tried", {111, 2, 1, 1, 0x10 | 9, 1, 1, 0x10 | 2}, 2},
        {"count 0", {111, 0, 1, 1, 0x10 | 2}, 0},
        {"a count beyond the parameters", {111, 15, 1, 2, 0x10 | 2}, 0},
        {"signed comparison", {111, 1, -1, 1, 0x10 | 4}, 1},
    };
    // Variable 1 holds 1500000, so a literal 1500000 matches it, while the same number without
    // 0x10 is read as a variable id and does not match.
    SetN(1, 1500000);
    for (const Case& c : cases) {
        // The state is preset to 77 so that a handler which writes nothing fails the check; Do
        // passes indent 4.
        it.branchState[4] = 77;
        Do(c.args, 4);
        EXPECT_EQ(it.branchState[4], c.result) << c.what;
    }
    // Prepared: straight to the case, the state done.
    std::int32_t a = 3, b = 3;
    line.jumpTargets = {1, 1, 2, 0, 0, 0, 12, 0, 0, 0, 20};
    line.directOperands = {&a, &b};
    line.indent = 2;
    it.currentCommand = &line;
    NumericConditionCommand(it);
    EXPECT_EQ(it.line, 12);
    EXPECT_EQ(it.branchState[2], kBranchDone);
    b = 4;
    NumericConditionCommand(it);
    EXPECT_EQ(it.line, 20);
}

// Bits 28 and up of each left word pick the operator: 0 is equal, 1 not equal, 2 contains and 3
// begins with, while 4 never holds. Comparisons are case-sensitive, and the right text is expanded
// before comparing.
TEST_F(CommandLineTest, StringConditions) {
    GameVariables.SetStringVariable(kTextVar + 1, nullptr, "abcdef");
    GameVariables.SetStringVariable(kTextVar + 2, nullptr, "ABC");
    GameVariables.SetStringVariable(kTextVar + 3, nullptr, "");
    SetN(0, 42);
    struct Case {
        const char* what;
        std::int32_t w;
        std::string right;
        std::int32_t result;
    } cases[] = {
        {"equal", kTextVar + 1, "abcdef", 1},
        {"case-sensitive", kTextVar + 2, "abc", 0},
        {"not equal", (kTextVar + 2) | (1 << 28), "abc", 1},
        {"contains", (kTextVar + 1) | (2 << 28), "bcd", 1},
        {"begins with", (kTextVar + 1) | (3 << 28), "abc", 1},
        {"does not begin with", (kTextVar + 1) | (3 << 28), "bcd", 0},
        {"an empty right text is never found", (kTextVar + 1) | (2 << 28), "", 0},
        {"empty equals empty", kTextVar + 3, "", 1},
        {"operator 4 never holds", (kTextVar + 1) | (4 << 28), "abcdef", 0},
        {"the right text is expanded", (kTextVar + 1) | (2 << 28), "\\v[0]", 0},
    };
    // Each case is one condition comparing a text variable with the line's only text; a state of 1
    // at indent 1 means it held.
    for (const Case& c : cases) {
        it.branchState[1] = 77;
        Do({112, 1, c.w}, 1, {c.right});
        EXPECT_EQ(it.branchState[1], c.result) << c.what;
    }
    GameVariables.SetStringVariable(kTextVar + 4, nullptr, "x42y");
    // "\\v[0]" expands to variable 0's value 42, which is found in "x42y" but not in "abcdef".
    Do({112, 1, (kTextVar + 4) | (2 << 28)}, 1, {"\\v[0]"});
    EXPECT_EQ(it.branchState[1], 1) << "found after expansion";
    // The right text from a variable, and a line short of its texts.
    Do({112, 2, kTextVar + 2, (kTextVar + 1) | (1 << 24), 0, kTextVar + 1}, 1, {"zzz"});
    // The first condition fails and the second holds, so the state is 2.
    EXPECT_EQ(it.branchState[1], 2);
    Do({112, 3, kTextVar + 3, kTextVar + 3, kTextVar + 3}, 1, {});
    // With three conditions on empty variables and no texts at all, the first condition holds,
    // giving 1.
    EXPECT_EQ(it.branchState[1], 1);
}

}  // namespace
