/*
 * Checks that ExpandTextCodes turns written backslash codes and tags into values or marker bytes,
 * and checks the scanner, unexpander, first-line reader and number reader alongside it. The
 * fixture fills the system, user and variable databases and the variable store with known values,
 * and sends every error window to ErrorReports() so each case can count and compare them. Mark and
 * D1/D2/D3 build the expected marker bytes by hand. SetUp must run before any expansion, because
 * the codes read the globals it sets.
 */
#include "runtime/presentation/text_codes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

using Report = test_support::ErrorReport;
using test_support::ErrorReports;
using test_support::RecordErrorReport;
// Installed as the event location hook, so that error reports carry a fixed location the tests can
// compare against.
std::string Location() { return "[event 5 line 3]"; }

// Each value is cut to a char, so values above 127, such as 200, become the matching raw byte.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}
// A marker: 0x01, its length, its code and the payload.
std::string Mark(int code, const std::string& payload = "") {
    // The length byte counts itself and the code but not the leading 0x01. Mark(2, D3(2) + kEnd)
    // has a four-byte payload and gives 1, 6, 2, 14, 14, 16, 1.
    return Bytes({1, static_cast<int>(payload.size()) + 2, code}) + payload;
}
// One digit offset by 14: D1(3) is the byte 17.
std::string D1(int v) { return Bytes({v + 14}); }
// Two base-64 digits, each offset by 14. D2(999) is 15+14 and 39+14, giving 29 and 53. The high
// digit is not bounded: D2(5000) gives 92 and 22.
std::string D2(int v) { return Bytes({v / 64 + 14, v % 64 + 14}); }
// D3(9999) gives 2+14, 28+14 and 15+14, which are 16, 42 and 29.
std::string D3(int v) { return Bytes({v / 4096 + 14, (v / 64) % 64 + 14, v % 64 + 14}); }
// A lone 0x01 closes the payload of the codes that end with one.
const std::string kEnd = Bytes({1});
// The code-1 marker with no payload: a written double backslash becomes this marker, and so does a
// backslash before a character that starts no known code.
const std::string kBackslash = Mark(1);

class TextCodesTest : public test_support::RuntimeTest {
protected:
    // Reports are cleared and the observer is installed before anything else, so that every error
    // window raised by this test lands in ErrorReports().
    void SetUp() override {
        UILanguage = 0;
        ErrorReports().clear();
        SetErrorWindowObserver(&RecordErrorReport);
        SetEventLocationHook(&Location);
        // 640 is the upper clamp of \m, as \m[641] shows.
        ScreenWidth = 640;
        // Test play stays off by default; the \- range error is only expected in cases that turn
        // it on.
        TestPlayMode = 0;
        // Types 14-23 of the system database size the ten variable sets:
        // 100 normal variables, then 1 to 9 spare ones.
        SystemDB = InitDataBase(kSystemDB);
        // Types 0 to 13 get one record each, type 14 gets 100, and types 15 to 23 get 1 to 9.
        // Variable set 9 therefore has nine spare slots, and \v9[8] reads the last of them.
        for (std::int32_t t = 0; t < 24; ++t) SystemDB.types.push_back(test_support::DBTypeWithItems({1000}, t < 14 ? 1 : (t == 14 ? 100 : t - 14)));
        // The user database: type 0 "Heroes" with a number and a text per record.
        UserDB = InitDataBase(kUserDB);
        UserDB.types.push_back(test_support::DBTypeWithItems({1000, 2000}, 2));
        UserDB.types[0].records[1].ints[0] = 55;
        UserDB.types[0].records[1].texts[0] = "T\\v[2]";
        Data_DBTypeInfo info = InitDBTypeInfo();
        info.typeName = "Heroes";
        info.dataNames = {"Ann", "N\\v[2]"};
        UserDB.typeInfos.push_back(info);
        VariableDB = InitDataBase(kVariableDB);
        // The variable database is read through \cdb. It reuses info with only the type name
        // changed.
        VariableDB.types.push_back(test_support::DBTypeWithItems({1000, 2000}, 1));
        VariableDB.types[0].records[0].ints[0] = 66;
        info.typeName = "Bag";
        VariableDB.typeInfos.push_back(info);
        // Three entries, so that common event 2, which the interpreter runs, exists for \cself.
        CommonEventList.assign(3, Data_CommonEvent());
        GameVariables = ConstructVariableStore();
        Game_VariableStore& v = GameVariables;
        v.variableSets[0][1] = 1;
        v.variableSets[0][2] = 7;
        // Slot 7 holds 42, so the nested \v[\v[2]] reads 7 and then 42.
        v.variableSets[0][7] = 42;
        v.variableSets[0][5] = -3;
        // Together with [9][8] this makes \v1[0]\v9[8] expand to "1198".
        v.variableSets[1][0] = 11;
        v.variableSets[9][8] = 98;
        // String 0 holds a code, to show that \s inserts text without scanning it in the first
        // pass. \s[9] lies past the two entries and gives an empty string.
        v.stringVariables = {"\\c[2]", "plain"};
        // Indexed by map, then event, then slot: [2][5][3] is what \self[3] reads for event 5 of
        // map 2.
        v.selfVariables.assign(3, std::vector<std::vector<std::int32_t>>(6, std::vector<std::int32_t>(10, 0)));
        v.selfVariables[2][5][3] = 253;
        // \cself[1] reads this value. The case list expects \cself[6] to give
        // commonSelfStrings[2][1].
        v.commonSelfValues[2][1] = 21;
        v.commonSelfStrings[2][1] = "common text";
    }
    // Unhooks both callbacks so that later tests do not call into this fixture's recorder.
    void TearDown() override {
        SetErrorWindowObserver(nullptr);
        SetEventLocationHook(nullptr);
    }
    // The interpreter of map event 5 of map 2, running common event 2.
    std::string Expand(const std::string& text, bool valuesOnly = false) {
        // Wrapping and the "@" first-line read stay off here. Tests of those features call
        // ExpandTextCodes directly.
        return ExpandTextCodes(5, 2, 2, valuesOnly, false, nullptr, nullptr, false, text);
    }
};

// ---- every written form, with its clamps and its errors ----

TEST_F(TextCodesTest, WrittenFormsBecomeTheirBytes) {
    // Each case expands `in` and expects `out`. It also expects exactly one report whose text
    // equals the translated `error`, or no report when `error` is null.
    struct Case {
        std::string in;
        std::string out;
        const char16_t* error = nullptr;  // the one message shown, if any
        // Sets TestPlayMode for this case only; the loop resets it for every case.
        bool testPlay = false;
    } cases[] = {
        // backslashes
        {"\\\\v[1]", kBackslash + "v[1]"},
        {"a\\nb", "a" + kBackslash + "nb"},
        {"\\x\\5\\ ", kBackslash + "x" + kBackslash + "5" + kBackslash + " "},
        {"end\\", "end" + kBackslash},
        {"\\b \\A \\sh \\v0[5] \\vx", "\\b \\A \\sh \\v0[5] \\vx"},  // begun, not completed: no error
        {"\r\nx\r", "\nx"},
        {"<L><C><R><X>", Mark(19) + Mark(20) + Mark(21) + "<X>"},
        // values
        {"\\v[2]", "7"},
        {"\\v[\\v[2]]", "42"},
        {"\\v[ +5]", "-3"},
        {"\\v1[0]\\v9[8]", "1198"},
        {"\\s[0]|\\s[1]|\\s[9]", "\\c[2]|plain|"},  // inserted unscanned
        {"\\self[3]", "253"},
        {"\\cself[1]/\\cself[6]", "21/common text"},
        {"\\pic[3]", "<<NotFound>>"},
        // database names and cells
        {"\\udb[0]", "Heroes"},
        {"\\cdb[0]", "Bag"},
        {"\\udb[0:0]", "Ann"},
        {"\\udb[0:1]", "N7"},  // a data name starts the second pass
        {"\\udb[0:1:0]", "55"},
        {"\\udb[0:1:1]", "T7"},
        {"\\cdb[0:0:0]", "66"},
        {"\\s[0]\\udb[0:0]", Mark(2, D3(2) + kEnd) + "Ann"},  // the second pass scans the inserted text too
        {"\\udb[0:1]a:0]b", "55b"},  // a later colon is the second separator
        {"\\udb[\\v[8]:\\v[1]:0]", "55"},  // separators and numbers inside evaluated codes
        {"\\udb[0:\\v[2]", "\\udb[0:7", u"エラー：\\?dbの「]」が見つかりません"},
        {"\\<L>", Mark(11) + Bytes({2, 19})},  // the tag inside \< is evaluated first; \< then takes its marker's first byte
        {"\\udb[0:1", "\\udb[0:1", u"エラー：\\?dbの「]」が見つかりません"},
        {"\\udb[0:1]a:0", "\\udb[0:1]a:0", u"エラー：\\?dbの「]」が見つかりません"},
        // numbers beyond the int range saturate; ids wrap to the aliases
        // their 32-bit sums give (a constant below 1000000 reads as itself)
        {"\\v[99999999999]", std::to_string(static_cast<std::int32_t>(2000000u + 2147483647u))},
        {"\\v[-99999999999]", std::to_string(static_cast<std::int32_t>(2000000u + 2147483648u))},
        {"\\c[99999999999]", Mark(2, D3(9999) + kEnd), u"エラー：\\cの[]内は9999以下までしか受け付けません"},
        {"\\space[2147483647]\\mx[-2147483648]\\cE[2147483647]",
         Mark(18, D2(2000)) + Mark(24, D2(0) + kEnd) + Mark(33, D3(10000))},
        {"\\font[2147483647]", Mark(17, Bytes({0x0D, 1})), u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"},
        // colours, sizes, speeds, spaces
        {"\\c[2]", Bytes({1, 6, 2, 14, 14, 16, 1})},
        {"\\c[9999]", Mark(2, D3(9999) + kEnd)},
        {"\\c[10000]", Mark(2, D3(9999) + kEnd), u"エラー：\\cの[]内は9999以下までしか受け付けません"},
        {"\\c[-5]", Mark(2, D3(0) + kEnd)},
        {"\\f[30]", Bytes({1, 5, 3, 14, 44, 1})},
        {"\\f[1]\\f[1000]", Mark(3, D2(2) + kEnd) + Mark(3, D2(999) + kEnd)},
        {"\\m[0]\\m[640]\\m[641]", Mark(4, D2(1) + kEnd) + Mark(4, D2(640) + kEnd) + Mark(4, D2(640) + kEnd)},
        {"\\E\\N", Bytes({1, 2, 5, 1, 2, 6})},
        {"\\-[50]\\-[-100]", Mark(7, Bytes({170})) + Mark(7, Bytes({20}))},
        {"\\-[101]", Mark(7, Bytes({220}))},
        {"\\-[-101]", Mark(7, Bytes({20})), u"エラー：\\-の数値が-100～100の範囲を超えています", true},
        {"\\-[5]", Mark(7, Bytes({125})), nullptr, true},
        {"\\r[ab,c]", Mark(9) + "ab,c]"},
        {"\\>\\<\\.\\!\\^", Mark(32) + Mark(11) + Mark(14) + Mark(15) + Mark(16)},
        {"\\sp[0]\\sp[-3]", Mark(12, D3(65535) + kEnd) + Mark(12, D3(65535) + kEnd)},
        {"\\sp[1]\\sp[60000]\\sp[70000]",
         Mark(12, D3(1) + kEnd) + Mark(12, D3(60000) + kEnd) + Mark(12, D3(60000) + kEnd)},
        {"\\font[0]\\font[3]", Mark(17, D1(0) + kEnd) + Mark(17, D1(3) + kEnd)},
        {"\\font[4]", Mark(17, D1(4) + kEnd), u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"},
        // written unchanged: payload bytes 0x00 and 0x01 stay in the text
        {"\\font[-14]x", Mark(17, Bytes({0, 1})) + "x", u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"},
        {"\\font[-13]x", Mark(17, Bytes({1, 1})) + "x", u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"},
        {"\\font[250]", Mark(17, Bytes({8, 1})), u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"},
        {"\\space[-1001]\\space[-1000]\\space[0]\\space[1000]\\space[1001]",
         Mark(18, D2(0)) + Mark(18, D2(0)) + Mark(18, D2(1000)) + Mark(18, D2(2000)) + Mark(18, D2(2000))},
        // icons, images, positions
        {"\\i[-1]\\i[5]\\i[10000]", Mark(22, D3(0)) + Mark(22, D3(5)) + Mark(22, D3(9999))},
        {"\\iS[-1]\\iS[10000]", Mark(31, D3(0)) + Mark(31, D3(9999))},
        {"\\isize[-1]\\isize[1000]", Mark(37, D3(0)) + Mark(37, D3(999))},
        {"\\img[a.png]", Mark(23) + "a.png]"},
        {"\\imgS[b.png]", Mark(34) + "b.png]"},
        {"\\mx[-5001]\\mx[0]\\mx[5001]", Mark(24, D2(0) + kEnd) + Mark(24, D2(5000) + kEnd) + Mark(24, D2(10000) + kEnd)},
        {"\\my[1]\\ax[-1]\\ay[2]\\bx[3]\\f+[-4]",
         Mark(25, D2(5001) + kEnd) + Mark(29, D2(4999) + kEnd) + Mark(30, D2(5002) + kEnd) + Mark(38, D2(5003) + kEnd) +
             Mark(39, D2(4996) + kEnd)},
        {"\\A+\\A-\\sh+\\sh-", Mark(26) + Mark(27) + Mark(40) + Mark(41)},
        // edge and shadow colours at -1, edge widths
        {"\\cE[-1]\\cE[-5]\\cE[9999]\\cE[10000]", Mark(33, D3(0)) + Mark(33, D3(0)) + Mark(33, D3(10000)) + Mark(33, D3(10000))},
        {"\\cS[-1]\\cS[3]", Mark(36, D3(0)) + Mark(36, D3(4))},
        {"\\wE[0]\\wE[3]\\wE[6]", Mark(35, D2(1) + kEnd) + Mark(35, D2(3) + kEnd) + Mark(35, D2(5) + kEnd)},
        // a missing "]": the number is read, only two bytes give way
        {"\\c[5", Mark(2, D3(5) + kEnd) + "[5", u"エラー：\\cの「]」が見つかりません"},
        {"\\v[2", "7[2", u"エラー：\\v[の「]」が見つかりません"},
        {"\\v3[0", "03[0", u"エラー：\\v?の「]」が見つかりません"},
        {"\\i[4", Mark(22, D3(4)) + "[4", u"エラー：\\iの「]」が見つかりません"},
        {"\\iS[4", Mark(31, D3(4)) + "S[4", u"エラー：\\iの「]」が見つかりません"},
        {"\\pic[1", "<<NotFound>>ic[1", u"エラー：\\pic[の「]」が見つかりません"},
        {"\\wE[2", Mark(35, D2(2) + kEnd) + "E[2", u"エラー：\\wE[の「]」が見つかりません"},
        // forms must lie wholly inside the text
        {"\\v[", "\\v["},
        {"\\pic[", "\\pic["},
        {"\\cself", "\\cself"},
    };
    // Reports are cleared per case, so the size checks count only this expansion's windows.
    for (const Case& c : cases) {
        ErrorReports().clear();
        TestPlayMode = c.testPlay ? 1 : 0;
        EXPECT_EQ(Expand(c.in), c.out) << testing::PrintToString(c.in);
        if (c.error) {
            ASSERT_EQ(ErrorReports().size(), 1u) << testing::PrintToString(c.in);
            EXPECT_EQ(ErrorReports()[0].a, TranslateUIText(c.error)) << testing::PrintToString(c.in);
            // Two equal "<ERROR STRING>" texts would pass the line above; this check rules that
            // out.
            EXPECT_NE(ErrorReports()[0].a, "<ERROR STRING>");
        } else {
            // gtest evaluates the streamed message only on failure, which means the list is
            // non-empty, so [0] exists whenever it is read.
            EXPECT_TRUE(ErrorReports().empty()) << testing::PrintToString(c.in) << " " << ErrorReports()[0].a;
        }
    }
}

// \m is held between 1 and ScreenWidth. For example, {800, 0} gives 1, and {0, 5} gives 1 because
// the lower bound wins when the screen width is below it.
TEST_F(TextCodesTest, MessageWidthClampsToTheScreenWidth) {
    const struct {
        std::int32_t screen, n, want;
    } cases[] = {{800, 900, 800}, {800, 0, 1}, {320, 319, 319}, {0, 5, 1}, {-4, 5, 1}};  // no width yet: 1
    for (const auto& c : cases) {
        ScreenWidth = c.screen;
        EXPECT_EQ(Expand("\\m[" + std::to_string(c.n) + "]"), Mark(4, D2(c.want) + kEnd)) << c.screen << " " << c.n;
    }
}

// The b and c texts of each report depend on the code. \c puts the formatted colour in b and the
// location in c. \- puts the number in b. \font leaves both empty. A missing "]" after \sys or
// \sdb puts the location in b.
TEST_F(TextCodesTest, ErrorWindowsCarryTheirTextsAndTheLocation) {
    struct Case {
        std::string in;
        std::string b, c;
    } cases[] = {
        {"\\c[12345]", FormatUIText(u"指定色 > %d", 12345), Location()},
        {"\\-[-250]", "-250", Location()},
        {"\\font[9]", "", ""},
        {"\\sys[1", Location(), ""},
        {"\\sdb[1:2", Location(), ""},
    };
    // Test play is on for every case because the \- range error is only expected under test play.
    TestPlayMode = 1;
    for (const Case& c : cases) {
        ErrorReports().clear();
        (void)Expand(c.in);
        ASSERT_EQ(ErrorReports().size(), 1u) << c.in;
        EXPECT_EQ(ErrorReports()[0].b, c.b) << c.in;
        EXPECT_EQ(ErrorReports()[0].c, c.c) << c.in;
    }
    // Confirms that the number is substituted, so the expected b of the first case actually
    // contains 12345.
    EXPECT_EQ(FormatUIText(u"指定色 > %d", 12345).find("12345") != std::string::npos, true);
}

// In values-only mode only value codes such as \v, \s and \sys are expanded. Escapes, tags, colour
// codes and carriage returns stay as written, and \sysS[99] gives an empty string.
TEST_F(TextCodesTest, ValuesOnlyLeavesLayoutEscapesAndReturnsAsWritten) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\\\\v[1]", "\\\\v[1]"},
        {"\\c[2]\\v[2]<C>\r\n\\E\\pic[1]\\x", "\\c[2]7<C>\r\n\\E\\pic[1]\\x"},
        {"<C>\\v[2]", "<C>7"},  // the tag's three bytes are still skipped
        {"\\s[0]\\sys[0]\\sysS[99]", "\\c[2]0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Expand(c.in, true), c.out) << testing::PrintToString(c.in);
    // Reports are not cleared between cases, so this covers all four expansions.
    EXPECT_TRUE(ErrorReports().empty());
}

TEST_F(TextCodesTest, ScanReportsKindsAndPositionsInTextOrder) {
    const std::string text = "a\\v[1]<C>\\\\\r\\cself[2]" + Mark(2, D3(3) + kEnd) + "\\udb[1]\\q";
    const TextCodeScan full = ScanTextCodes(text, false);
    EXPECT_EQ(full.kinds, (std::vector<int>{10, 124, 1, 100, 31, 50, 2}));
    EXPECT_EQ(full.positions, (std::vector<std::size_t>{1, 6, 9, 11, 12, 28, 35}));
    // Values-only mode keeps only the value codes, with the same positions.
    const TextCodeScan values = ScanTextCodes(text, true);
    EXPECT_EQ(values.kinds, (std::vector<int>{10, 31, 50}));
    EXPECT_EQ(values.positions, (std::vector<std::size_t>{1, 12, 28}));
    // A character's bytes are passed over whole: the backslash inside this
    // four-byte lead's reach is no code.
    EXPECT_TRUE(ScanTextCodes("\xf0\\v[1]", false).kinds.empty());
}

// "@n" on the first line is stored in system variable 0 and the line is removed. Without a line
// feed nothing is stored and the output is empty. Letters give 0 with no error. Ten digits give 0
// and an error. "@3\n\sys[0]" gives "3", so the store happens before the rest is evaluated.
TEST_F(TextCodesTest, FirstLineGoesToSystemVariableZero) {
    struct Case {
        std::string in, out;
        std::int32_t number;
        bool error = false;
    } cases[] = {
        {"@12\nHello\nWorld", "Hello\nWorld", 12},
        {"@12", "", -1},  // no line feed: nothing stored
        {"@\n5", "5", 0},
        {"@ -7\nx", "x", -7},
        {"@123456789\nx", "x", 123456789},
        {"@1234567890\nx", "x", 0, true},
        {"@ab\n\\sys[0]", "0", 0},
        {"@3\n\\sys[0]", "3", 3},
        {"x@1\ny", "x@1\ny", -1},
    };
    for (const Case& c : cases) {
        ErrorReports().clear();
        // Set to -1 first, so that "nothing stored" can be told apart from a stored 0.
        SetSystemVariable(GameVariables, 0, -1);
        // The last argument turns the first-line read on.
        EXPECT_EQ(ExpandTextCodes(5, 2, 2, false, false, nullptr, nullptr, true, c.in), c.out) << c.in;
        EXPECT_EQ(GetSystemVariable(GameVariables, 0), c.number) << c.in;
        EXPECT_EQ(ErrorReports().size(), c.error ? 1u : 0u) << c.in;
        if (c.error) {
            EXPECT_EQ(ErrorReports()[0].a, TranslateUIText(u"＠後に数字だけでなく、文字が入っている可能性があります"));
        }
    }
}

TEST_F(TextCodesTest, FirstLinesOfEveryLength) {
    // Up to nine bytes before the line feed are a number; ten or more are an
    // error and give 0.
    for (std::size_t length = 0; length <= 12; ++length) {
        ErrorReports().clear();
        const std::string digits(length, '1');
        EXPECT_EQ(ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, true, "@" + digits + "\nrest"), "rest");
        const std::int32_t want = length == 0 || length > 9 ? 0 : std::stoi(digits);
        EXPECT_EQ(GetSystemVariable(GameVariables, 0), want) << length;
        EXPECT_EQ(ErrorReports().size(), length > 9 ? 1u : 0u) << length;
    }
}

// With wrapping on and both pointers given, the prefix and suffix are placed around the text after
// the "@4" line is removed. They are then evaluated with it, so \c[2] and <R> become markers.
TEST_F(TextCodesTest, WrapPutsPrefixAndSuffixRoundBeforeEvaluating) {
    const std::string prefix = "\\c[2]", suffix = "<R>";
    EXPECT_EQ(ExpandTextCodes(5, 2, 2, false, true, &prefix, &suffix, true, "@4\nhi\\v[2]"),
              Mark(2, D3(2) + kEnd) + "hi7" + Mark(21));
    // A wrap with null pointers leaves the text as it is.
    EXPECT_EQ(ExpandTextCodes(5, 2, 2, false, true, nullptr, nullptr, false, "hi"), "hi");
    // With the wrap flag off, the prefix and suffix are ignored.
    EXPECT_EQ(ExpandTextCodes(5, 2, 2, false, false, &prefix, &suffix, false, "hi"), "hi");
}

// \self indexes selfVariables by the third argument and then the first: ExpandTextCodes(4, 0, 1,
// ...) reads [1][4][0].
TEST_F(TextCodesTest, SelfReadsTheInterpretersMapAndEvent) {
    GameVariables.selfVariables[1][4][0] = 140;
    EXPECT_EQ(ExpandTextCodes(4, 0, 1, true, false, nullptr, nullptr, false, "\\self[0]"), "140");
    EXPECT_EQ(GameVariables.mapOverride, -1);  // the store clears it as it reads
    EXPECT_EQ(ExpandTextCodes(5, 2, 2, true, false, nullptr, nullptr, false, "\\self[3]"), "253");
}

// Multibyte characters, brackets, unknown tags, an "@" that does not start the text, a tab and DEL
// all come back unchanged in both modes.
TEST_F(TextCodesTest, TextsWithoutCodesComeBackByteForByte) {
    const std::string text = "Plain \xe3\x81\x82 text, [brackets] and ] <B> @x \t\x7f";
    EXPECT_EQ(Expand(text), text);
    EXPECT_EQ(Expand(text, true), text);
}

TEST_F(TextCodesTest, UnexpandGivesWrittenFormsBack) {
    const std::string texts[] = {
        "\\E\\N<L><C><R>\\A+\\A-\\sh+\\sh-\\.\\!\\^\\<\\>",
        "Picture\\x.png",
        "Picture\\a.png",
        "\\img[a.png]\\imgS[b.png]\\r[x,y]text",
        "plain",
    };
    for (const std::string& text : texts) EXPECT_EQ(UnexpandTextCodes(Expand(text)), text) << text;
    // Codes that carry numbers, such as \f, \i, \mx, \my, \ax and \ay, are dropped by
    // UnexpandTextCodes, leaving only the plain characters.
    EXPECT_EQ(UnexpandTextCodes(Expand("a\\f[20]b\\i[3]c\\mx[4]\\my[4]\\ax[1]\\ay[1]")), "abc");
    // Only the backslash marker is turned back, so "\x" is restored as written.
    EXPECT_EQ(DecodeBackslashMarkers(Expand("Picture\\x.png")), "Picture\\x.png");
}

// ---- hostile texts ----

TEST_F(TextCodesTest, HostileTextsPassThroughEveryFunction) {
    // Stray 0x01 before every length byte at every position, and every cut
    // of the result, through both modes, then unexpanded, remapped and
    // decoded. The sanitizers watch every read.
    const std::string base = "\\c[2]a\\v[\\v[2]]" + Mark(2, D3(3) + kEnd) + "\\udb[0:1]<C>\\\\\r\\f[";
    // String 1 holds a marker whose length byte, 200, runs past its own end. Each part appends it
    // through \s[1], so it lands in the text mid-expansion.
    GameVariables.stringVariables[1] = Bytes({1, 200, 'x', 1});
    // The lengths cover zero, the minimum, small values and both sides of the signed-byte
    // boundary.
    for (int length : {0, 1, 2, 5, 127, 128, 255}) {
        for (std::size_t at = 0; at <= base.size(); ++at) {
            std::string text = base;
            text.insert(at, Bytes({1, length}));
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                const std::string part = text.substr(0, cut) + "\\s[1]";
                for (bool valuesOnly : {false, true}) {
                    // Every later function runs on this output, including the broken markers left
                    // in it.
                    const std::string out = Expand(part, valuesOnly);
                    (void)ScanTextCodes(out, false);
                    (void)RemapTextCodeMarkers(UnexpandTextCodes(out));
                    (void)DecodeBackslashMarkers(out);
                }
            }
        }
    }
    // A marker that would move the scan backwards or run past the end ends
    // the scan: the codes after it stay as written.
    EXPECT_EQ(Expand(Bytes({1, 200}) + "\\v[2]"), Bytes({1, 200}) + "\\v[2]");
    // A length of 40 runs past the end, so the scan stops there: the first \v[2] is already "7"
    // and the second stays as written.
    EXPECT_EQ(Expand("\\v[2]" + Bytes({1, 40}) + "\\v[2]"), "7" + Bytes({1, 40}) + "\\v[2]");
    // A lone trailing 0x01 is kept as it is in values-only mode.
    EXPECT_EQ(Expand("\\v[2]" + Bytes({1}), true), "7" + Bytes({1}));
}

// Leading whitespace and one sign are skipped, and digits are read until the first non-digit. A
// sign followed by a space gives 0. Values beyond the int range saturate at INT_MAX or INT_MIN.
TEST_F(TextCodesTest, NumbersReadLikeAtoiHeldToTheIntRange) {
    struct Case {
        std::string text;
        std::int32_t value;
    } cases[] = {
        {"42]", 42}, {"  -17x", -17}, {"+8", 8}, {"\t\n\v\f\r 3", 3}, {"", 0}, {"-", 0}, {"x1", 0}, {"- 1", 0},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN}, {"-99999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadCodeNumber(c.text, 0), c.value) << c.text;
    // The second argument is the start offset. Starting past the end of "12" gives 0.
    EXPECT_EQ(ReadCodeNumber("12", 5), 0);
}

}  // namespace
