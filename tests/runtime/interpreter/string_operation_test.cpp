// The string operation command: its text operations and write-backs, text
// files read and written in a game folder of the test's own, folder lists,
// Base64, the queries, names that would leave the game folder, and the
// text input with the run loop that finishes it.
#include <filesystem>
#include <fstream>

#include "host/testing.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/common_event.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/text_conversion.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/string_operation.h"
#include "runtime/map/map_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "runtime/data/data_test_util.h"
#include "vudav/base/handle.h"
#include "vudav/input/input_chars.h"
#include "vudav/input/text_input.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_system.h"
#include "writers/wave_writer.h"

namespace {

using namespace runtime;

// Parameters address variables by base plus index: kStrVar + 5 is normal variable 5 (V(5)) and
// kStrText + 1 is string variable 1 (S(1)), the target most tests use.
constexpr std::int32_t kStrVar = 2000000;  // normal variable n
constexpr std::int32_t kStrText = 3000000;  // string variable n

// Parameter 2: source kind, operation and the other bits.
constexpr std::int32_t StrOp(std::int32_t kind, std::int32_t op, std::int32_t extra = 0) { return kind | op << 8 | extra; }
// With op 1 this bit cuts the last character instead of appending; the same bit turns op 0 into a
// set without codes and op 7 into a set, as the set cases show.
constexpr std::int32_t kStrCutLast = 0x40000;

// Installed as the event location hook; reports carry its text "LOC" in one of their fields, so
// tests can tell which field it filled.
std::string StrLocation() { return "LOC"; }

// The three texts of one report, compared as a whole with the defaulted equality.
struct StrReport {
    std::string a, b, c;
    bool operator==(const StrReport&) const = default;
};

class StringOperationTest : public data_test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        // The game folder is a folder inside the test's own, so a name that
        // leaves it would still land in the test's folder, where it is looked for.
        game_ = root_ + "/game";
        // Relative names resolve against the game folder because it becomes the working folder;
        // ExeFolder is the same folder ending in a slash.
        std::filesystem::create_directory(game_);
        ASSERT_TRUE(host::SetCurrentDirectoryW(host::Utf8ToUtf16(game_).c_str()));
        ExeFolder = game_ + "/";
        SetEventLocationHook(&StrLocation);
        InitGameBasicData();
        *GameDataVersion = 230;
        // Version 230 with compatibility -1 gives the newer behaviour; tests set compatibility 0
        // for the older one.
        GameCompatibilitySetting = -1;
        // Test play turns on the reports given only in test play, such as refused outside names on
        // load.
        TestPlayMode = 1;
        TextCodePageIndex = 1;
        GameVariables = ConstructVariableStore();
        // Twenty normal and ten string variables; V and S index these without checks, so tests
        // stay below 20 and 10.
        GameVariables.variableSets[0].assign(20, 0);
        GameVariables.stringVariables.assign(10, "");
        GameSystemState.SceneState = 1;
        GameSystemState.TextInputActive = 0;
        ResetInterpreter(it, false);
        it.commonId = 1;
        it.mapId = 3;
    }
    void TearDown() override {
        DestroyInterpreter(it);
        GameSystemState.CurrentInterpreter = nullptr;
        GameFolderTest::TearDown();
    }

    // Runs one command 122 line through its dispatcher row; its result.
    std::uint8_t Do(std::vector<std::int32_t> args, std::vector<std::string> texts = {}) {
        // The line's arguments become 122, target, flags, source and, when given, encoding, so
        // args here start at the target.
        args.insert(args.begin(), 122);
        Data_EventCommand line;
        line.arguments = std::move(args);
        line.texts = std::move(texts);
        // held owns the single line; commandList and currentCommand point into it and are set
        // again on each call, since this assignment replaces it.
        held = {line};
        it.commandList = &held;
        it.line = 0;
        it.currentCommand = &held[0];
        const CommandRow* row = FindCommandRow(122);
        EXPECT_NE(row, nullptr);
        // 9 is a result no case expects, so a missing row also fails the caller's checks.
        if (!row) return 9;
        // Only a returning row's handler result is the command's result; the tests read 1 as done
        // and 0 as waiting.
        EXPECT_EQ(row->flow, CommandFlow::Returning);
        return row->handler(it);
    }
    static std::int32_t& V(std::int32_t n) { return GameVariables.variableSets[0][static_cast<std::size_t>(n)]; }
    static std::string& S(std::int32_t n) { return GameVariables.stringVariables[static_cast<std::size_t>(n)]; }
    // Reports accumulate in a shared list; taking them clears it, so each check sees only the
    // reports since the last take.
    static std::vector<StrReport> TakeReports() {
        std::vector<StrReport> out;
        for (const data_test::Report& r : data_test::Reports()) out.push_back({r.message, r.text2, r.text3});
        data_test::Reports().clear();
        return out;
    }
    // Expected texts go through the same translation as the code's, so they match whatever the UI
    // text table makes of each key.
    static std::string T(const char16_t* key) { return TranslateUIText(key); }
    void PutGame(const std::string& rel, const std::string& bytes) const { dir_.Put("game/" + rel, bytes); }
    std::string GetGame(const std::string& rel) const { return dir_.Get("game/" + rel); }
    // Checks the disk directly, for files that must not have been made.
    bool InGame(const std::string& rel) const { return std::filesystem::exists(game_ + "/" + rel); }
    // Loads a name (a file or a query) into string variable 1.
    std::string Load(const std::string& name, std::int32_t encoding = -1) {
        // The sentinel shows whether the load stored anything; the cases below expect a text even
        // on failure, "<NoFile>".
        S(1) = "before";
        // Encoding goes in parameter 4 only when asked; -1 leaves the line without it, to test its
        // default.
        if (encoding < 0) Do({kStrText + 1, StrOp(0, 5), 0}, {name});
        else Do({kStrText + 1, StrOp(0, 5), 0, encoding}, {name});
        return S(1);
    }

    Game_EventInterpreter it = ConstructInterpreter();
    std::vector<Data_EventCommand> held;
    std::string game_;
};

TEST_F(StringOperationTest, CutsWriteTheRestBackBySourceKind) {
    // Ops for a variable source (kind 1): 4 cuts the first character, 1 with kStrCutLast the last,
    // 3 cuts the first line and 2 copies it without cutting; the cut goes to the target and the
    // rest back to the source. The marker \x01\x02\x01 counts as one character, and a cut line
    // leaves the rest with LF line ends, as "l1\r\nl2\r\nl3" leaving "l2\nl3".
    struct Case {
        const char* what;
        std::int32_t flags;
        std::int32_t source;  // parameter 3
        std::string first;    // string variable 0 before
        std::string stored;   // string variable 1 after
        std::string left;     // string variable 0 after
    } cases[] = {
        {"first char, variable", StrOp(1, 4), kStrText + 0, "abc", "a", "bc"},
        {"last char, variable", StrOp(1, 1, kStrCutLast), kStrText + 0, "abc", "c", "ab"},
        {"first char, wide", StrOp(1, 4), kStrText + 0, "あいう", "あ", "いう"},
        {"last char, wide", StrOp(1, 1, kStrCutLast), kStrText + 0, "あいう", "う", "あい"},
        {"backslash marker cut whole", StrOp(1, 4), kStrText + 0, "\x01\x02\x01" "ab", "\x01\x02\x01", "ab"},
        {"backslash marker last", StrOp(1, 1, kStrCutLast), kStrText + 0, "a\x01\x02\x01", "\x01\x02\x01", "a"},
        {"last of empty", StrOp(1, 1, kStrCutLast), kStrText + 0, "", "", ""},
        {"first of empty", StrOp(1, 4), kStrText + 0, "", "", ""},
        {"first line of CR LF", StrOp(1, 3), kStrText + 0, "l1\r\nl2\r\nl3", "l1", "l2\nl3"},
        {"first line only", StrOp(1, 2), kStrText + 0, "l1\r\nl2\r\nl3", "l1", "l1\r\nl2\r\nl3"},
        {"first line without a feed", StrOp(1, 3), kStrText + 0, "one", "one", ""},
        // A variable that names the source: variable 5 holds the string
        // variable's id.
        {"named source, first line", StrOp(2, 3), kStrVar + 5, "x\ny", "x", "y"},
        {"named text place, first char", StrOp(2, 4), kStrText + 0, "xyz", "x", "yz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S(0) = c.first;
        S(1) = "old";
        // Kind 2 names the source through a variable: V(5) holds kStrText + 0, so those cases
        // reach string variable 0 as the kind 1 cases do.
        V(5) = kStrText + 0;
        EXPECT_EQ(Do({kStrText + 1, c.flags, c.source}), 1);
        EXPECT_EQ(S(1), c.stored);
        EXPECT_EQ(S(0), c.left);
    }
    // A literal source writes nothing back.
    S(0) = "keep";
    Do({kStrText + 1, StrOp(0, 4), kStrText + 0}, {"abc"});
    EXPECT_EQ(S(1), "a");
    EXPECT_EQ(S(0), "keep");
    Do({kStrText + 1, StrOp(0, 1, kStrCutLast), kStrText + 0}, {"abc"});
    EXPECT_EQ(S(1), "c");
    EXPECT_EQ(S(0), "keep");
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(StringOperationTest, AFirstByteThatStartsNoCharacterIsReportedAndCutAlone) {
    // 0x80 cannot begin a UTF-8 character; it is cut as one byte, leaving "ab", and reported once
    // with the whole source text and the location.
    S(0) = "\x80" "ab";
    Do({kStrText + 1, StrOp(1, 4), kStrText + 0});
    EXPECT_EQ(S(1), "\x80");
    EXPECT_EQ(S(0), "ab");
    const std::vector<StrReport> got = TakeReports();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].a, T(u"【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります(内部処理はUTF-8)"));
    EXPECT_EQ(got[0].b, "\x80" "ab");
    EXPECT_EQ(got[0].c, "LOC");
}

TEST_F(StringOperationTest, SetAppendRemoveReplaceBeforeAndAfter) {
    // Ops with a literal source: 0 and 12 set, 7 with the 0x40000 bit sets, 1 and 15 append, 8
    // removes, 9 replaces, 10 keeps the text before the search and 11 after it; a search not
    // found, or an empty one for 10 and 11, stores "<<NotFound>>". Removal repeats until nothing
    // matches: "aabb" loses "ab" to give "ab", then "". Replacement is not searched again: "aa"
    // with "a" to "ba" gives "baba".
    struct Case {
        const char* what;
        std::int32_t flags;
        std::string target;  // string variable 1 before
        std::vector<std::string> texts;
        std::string stored;
    } cases[] = {
        {"set", StrOp(0, 0), "old", {"new"}, "new"},
        {"set expands codes", StrOp(0, 0), "old", {"v=\\v[3]"}, "v=7"},
        {"set without codes", StrOp(0, 0, 0x40000), "old", {"a\\\\b"}, "a\\b"},
        {"12 sets", StrOp(0, 12), "old", {"n"}, "n"},
        {"second set sets", StrOp(0, 7, 0x40000), "old", {"n"}, "n"},
        {"append", StrOp(0, 1), "old", {"+n"}, "old+n"},
        {"15 appends", StrOp(0, 15), "old", {"+n"}, "old+n"},
        {"remove restarts", StrOp(0, 8), "aabb", {"ab"}, ""},
        {"remove every", StrOp(0, 8), "xaxbx", {"x"}, "ab"},
        {"remove nothing", StrOp(0, 8), "abc", {""}, "abc"},
        {"remove long pattern", StrOp(0, 8), "abcdabcabcdd", {"abcd"}, ""},
        {"replace not searched again", StrOp(0, 9), "aa", {"a", "ba"}, "baba"},
        {"replace by nothing", StrOp(0, 9), "a-b-c", {"-", ""}, "abc"},
        {"replace empty search", StrOp(0, 9), "abc", {"", "z"}, "abc"},
        {"before", StrOp(0, 10), "key=value", {"="}, "key"},
        {"after", StrOp(0, 11), "key=value", {"="}, "value"},
        {"after a CR LF search", StrOp(0, 11), "a\nb", {"\r\n"}, "b"},
        {"before not found", StrOp(0, 10), "abc", {"z"}, "<<NotFound>>"},
        {"after not found", StrOp(0, 11), "abc", {"z"}, "<<NotFound>>"},
        {"before empty search", StrOp(0, 10), "abc", {""}, "<<NotFound>>"},
        {"after empty search", StrOp(0, 11), "abc", {""}, "<<NotFound>>"},
    };
    // The code \v[3] in the set case expands to variable 3, so "v=7".
    V(3) = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S(1) = c.target;
        EXPECT_EQ(Do({kStrText + 1, c.flags, 0}, c.texts), 1);
        EXPECT_EQ(S(1), c.stored);
    }
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(StringOperationTest, TargetsIntegerAndIndirect) {
    struct Case {
        std::string text;
        std::int32_t value;
    } cases[] = {{"123abc", 123}, {"abc12", 0}, {"  -45x", -45}, {"+7", 7}, {"", 0}, {"99999999999", 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        V(1) = 5;
        Do({kStrVar + 1, StrOp(0, 0), 0}, {c.text});
        EXPECT_EQ(V(1), c.value);
    }
    // A loaded file's leading digits.
    PutGame("n.txt", "42 apples");
    V(1) = 0;
    Do({kStrVar + 1, StrOp(0, 5), 0}, {"n.txt"});
    EXPECT_EQ(V(1), 42);
    // Flag 0x10: variable 2 names the target.
    V(2) = kStrText + 4;
    Do({kStrVar + 2, StrOp(0, 0, 0x10), 0}, {"there"});
    EXPECT_EQ(S(4), "there");
}

TEST_F(StringOperationTest, MegabyteTextsAreCutRemovedAndReplaced) {
    // 200,000 lines of "ab,cd\r\n", 7 bytes each: 1,400,000 bytes.
    std::string big;
    for (int i = 0; i < 200000; ++i) big += "ab,cd\r\n";
    S(0) = big;
    Do({kStrText + 1, StrOp(1, 3), kStrText + 0});
    EXPECT_EQ(S(1), "ab,cd");
    // The cut leaves 199,999 lines, each losing its CR: 1,399,993 × 6 / 7 = 1,199,994 bytes.
    EXPECT_EQ(S(0).size(), (big.size() - 7) * 6 / 7);
    S(1) = big;
    Do({kStrText + 1, StrOp(0, 8), 0}, {","});
    // One comma per line: removal takes 200,000 bytes, and the replace by ",," below adds as many.
    EXPECT_EQ(S(1).size(), big.size() - 200000);
    S(1) = big;
    Do({kStrText + 1, StrOp(0, 9), 0}, {",", ",,"});
    EXPECT_EQ(S(1).size(), big.size() + 200000);
    // Removal that keeps forming the pattern: nested copies collapse.
    S(1) = std::string(500000, '(') + std::string(500000, ')');
    // Each removal joins a new "()" at the middle, so only 500,000 repeated removals empty it.
    Do({kStrText + 1, StrOp(0, 8), 0}, {"()"});
    EXPECT_EQ(S(1), "");
}

TEST_F(StringOperationTest, LoadsByEncodingAndCompatibility) {
    const std::string bomText = "\xEF\xBB\xBF" "テキスト";
    const std::string sjis = "\x82\xA0\x82\xA2";  // "あい" in the game's code page
    PutGame("bom.txt", bomText);
    PutGame("sjis.txt", sjis);
    PutGame("utf8.txt", "あい");
    PutGame("zero.txt", std::string("ab\0cd", 5));
    PutGame("stray.txt", "abc\x01");
    PutGame("crlf.txt", "l1\r\nl2");
    PutGame("sub/deep.txt", "deep");
    // Encoding 0 is automatic, 1 UTF-8 and 2 the game's code page: a leading UTF-8 mark is
    // dropped, automatic reading converts code-page bytes, and asking for UTF-8 stores them
    // unchanged. Reading stops at a zero byte, CR LF is stored as LF, and names match in any
    // letter case with either slash.
    struct Case {
        const char* what;
        std::string name;
        std::int32_t encoding;  // -1: the line has no parameter 4
        std::string stored;
    } cases[] = {
        {"mark dropped, automatic", "bom.txt", 0, "テキスト"},
        {"mark dropped, no parameter", "bom.txt", -1, "テキスト"},
        {"mark dropped, UTF-8", "bom.txt", 1, "テキスト"},
        {"code page, automatic", "sjis.txt", 0, "あい"},
        {"code page asked", "sjis.txt", 2, "あい"},
        {"UTF-8 asked keeps bytes", "sjis.txt", 1, sjis},
        {"UTF-8 automatic", "utf8.txt", -1, "あい"},
        {"ends at a zero byte", "zero.txt", 0, "ab"},
        {"CR LF as the store expands it", "crlf.txt", 0, "l1\nl2"},
        {"in a folder, backslashes", "sub\\deep.txt", 0, "deep"},
        {"any letter case", "SUB/Deep.TXT", 0, "deep"},
        {"missing", "none.txt", 0, "<NoFile>"},
        {"no keyword", "<<NOT_A_QUERY>>", 0, "<NoFile>"},
        {"empty name", "", 0, "<NoFile>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(c.name, c.encoding), c.stored);
    }
    // A stray code byte at the end survives the store's expansion.
    Load("stray.txt");
    EXPECT_EQ(S(1).substr(0, 3), "abc");
    // The older behaviour converts even a marked file as code-page text.
    GameCompatibilitySetting = 0;
    EXPECT_EQ(Load("sjis.txt", 1), "あい");
    EXPECT_NE(Load("bom.txt", 0), "テキスト");
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(StringOperationTest, FilesAboveTheLimitAnswerAsMissing) {
    {
        // Seeking to kStringFileLimit and writing one byte makes a file one byte over the limit
        // without writing the rest.
        std::ofstream big(game_ + "/big.bin", std::ios::binary);
        big.seekp(kStringFileLimit);
        big.put('x');
    }
    EXPECT_EQ(Load("big.bin"), "<NoFile>");
    S(1) = "";
    // Base64 (op 14) answers "<NoFile>" for it too.
    Do({kStrText + 1, StrOp(0, 14), 0}, {"big.bin"});
    EXPECT_EQ(S(1), "<NoFile>");
}

TEST_F(StringOperationTest, WritesTextModeWithTheMarkAndMakesFolders) {
    // Writing is op 6: each LF is written as CR LF, so a CR already before an LF becomes CR CR LF;
    // encoding 1 adds a UTF-8 mark unless the text starts with one, 0 adds none; the marker is
    // written as a backslash; missing folders are made and backslashes taken as separators. The
    // second write to out.txt replaces the first.
    struct Case {
        const char* what;
        std::string name;
        std::string text;       // the target's text
        std::int32_t encoding;  // -1: no parameter 4
        std::string file;       // where it lands
        std::string bytes;
    } cases[] = {
        {"CR LF", "out.txt", "a\nb\n", -1, "out.txt", "a\r\nb\r\n"},
        {"mark", "mark.txt", "a\nb", 1, "mark.txt", "\xEF\xBB\xBF" "a\r\nb"},
        {"mark not doubled", "mark2.txt", "\xEF\xBB\xBF" "x", 1, "mark2.txt", "\xEF\xBB\xBF" "x"},
        {"automatic, no mark", "auto.txt", "x", 0, "auto.txt", "x"},
        {"CR before LF doubled", "cr.txt", "a\r\nb", -1, "cr.txt", "a\r\r\nb"},
        {"backslash marker written plain", "bs.txt", "a\x01\x02\x01" "b", -1, "bs.txt", "a\\b"},
        {"folders made first", "diary/2026/day.txt", "d", -1, "diary/2026/day.txt", "d"},
        {"backslash folders", "notes\\n.txt", "n", -1, "notes/n.txt", "n"},
        {"replaces", "out.txt", "new", -1, "out.txt", "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S(1) = c.text;
        if (c.encoding < 0) Do({kStrText + 1, StrOp(0, 6), 0}, {c.name});
        else Do({kStrText + 1, StrOp(0, 6), 0, c.encoding}, {c.name});
        EXPECT_EQ(GetGame(c.file), c.bytes);
        EXPECT_EQ(S(1), c.text) << "the target keeps its text";
    }
    // The older behaviour writes the game's code page.
    GameCompatibilitySetting = 0;
    S(1) = "あ";
    Do({kStrText + 1, StrOp(0, 6), 0}, {"old.txt"});
    EXPECT_EQ(GetGame("old.txt"), "\x82\xA0");
    EXPECT_TRUE(TakeReports().empty());
    // Read back what was written.
    GameCompatibilitySetting = -1;
    // The nested file written above reads back through op 5 once compatibility is restored.
    EXPECT_EQ(Load("diary/2026/day.txt"), "d");
}

TEST_F(StringOperationTest, TheDataFolderIsNotWrittenInAnyLetterCase) {
    const std::string message = T(u"【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。");
    // The folder part names BasicData in any letter case, even inside a longer name such as
    // MyBasicData, and the extension is .dat or .project in any case; each name is refused with
    // one report holding the name and location.
    for (const std::string name : {"BasicData/Game.dat", "basicdata\\x.DAT", "Data/BASICDATA/y.project",
                                   "Data/MyBasicData/z.Dat"}) {
        SCOPED_TRACE(name);
        S(1) = "text";
        Do({kStrText + 1, StrOp(0, 6), 0}, {name});
        const std::vector<StrReport> got = TakeReports();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], (StrReport{message, name, "LOC"}));
    }
    // Neither refused file exists.
    EXPECT_FALSE(InGame("BasicData/Game.dat"));
    EXPECT_FALSE(InGame("basicdata/x.DAT"));
    // Other files there, and .dat files elsewhere, are written.
    Do({kStrText + 1, StrOp(0, 6), 0}, {"BasicData/notes.txt"});
    Do({kStrText + 1, StrOp(0, 6), 0}, {"save.dat"});
    EXPECT_EQ(GetGame("BasicData/notes.txt"), "text");
    EXPECT_EQ(GetGame("save.dat"), "text");
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(StringOperationTest, WriteReportsForEmptyAndUnwritableNames) {
    S(1) = "text";
    // An empty name in test play gives the test-only report, with the location as its second text
    // and an empty third.
    Do({kStrText + 1, StrOp(0, 6), 0}, {""});
    EXPECT_EQ(TakeReports(), (std::vector<StrReport>{
                                 {T(u"[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"), "LOC", ""}}));
    TestPlayMode = 0;
    // Outside test play the same name gives the general output failure instead.
    Do({kStrText + 1, StrOp(0, 6), 0}, {""});
    const std::vector<StrReport> got = TakeReports();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].a, T(u"【テキスト出力】 ファイルを出力できませんでした。"));
    // A folder where the file would go cannot be replaced.
    std::filesystem::create_directory(game_ + "/taken");
    // The report holds the failure text, the reason and the name, with no location.
    Do({kStrText + 1, StrOp(0, 6), 0}, {"taken"});
    EXPECT_EQ(TakeReports(), (std::vector<StrReport>{{T(u"【テキスト出力】 ファイルを出力できませんでした。"),
                                                     T(u"フォルダが存在しないか、アクセス制限されている可能性があります"),
                                                     "taken"}}));
}

TEST_F(StringOperationTest, FolderListsInTheHostsOrder) {
    PutGame("pics/b.png", "b");
    PutGame("pics/a.png", "a");
    PutGame("pics/sub/c.png", "c");
    std::filesystem::create_directory(game_ + "/empty");
    PutGame("file.txt", "f");
    // Op 7 lists a folder's files and subfolders alike, one per line with no final line feed,
    // a.png before b.png though b.png was made first; letter case and a trailing backslash are
    // ignored, an empty folder gives "" and a file gives "<<ERROR>>".
    struct Case {
        std::string name;
        std::string stored;
    } cases[] = {
        {"pics", "a.png\nb.png\nsub"},
        {"PICS\\", "a.png\nb.png\nsub"},
        {"pics/sub", "c.png"},
        {"empty", ""},
        {"file.txt", "<<ERROR>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S(1) = "before";
        Do({kStrText + 1, StrOp(0, 7), 0}, {c.name});
        EXPECT_EQ(S(1), c.stored);
    }
    // An empty name lists the game folder itself.
    Do({kStrText + 1, StrOp(0, 7), 0}, {""});
    EXPECT_EQ(S(1), "empty\nfile.txt\npics");
    EXPECT_TRUE(TakeReports().empty());
    S(1) = "before";
    // A missing folder leaves the target as it was and gives one report with the name and
    // location.
    Do({kStrText + 1, StrOp(0, 7), 0}, {"missing"});
    EXPECT_EQ(S(1), "before");
    EXPECT_EQ(TakeReports(), (std::vector<StrReport>{{T(u"【文字列操作】指定されたフォルダが存在しません。"), "missing", "LOC"}}));
}

TEST_F(StringOperationTest, Base64MatchesPythonsEncoder) {
    // Expected texts made by Python's base64.b64encode.
    std::string all;
    // 256 bytes leave one over a multiple of three, so the longest case ends in "==".
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    struct Case {
        std::string bytes;
        std::string encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\x01\xff\xfe\x00", 5), "AAH//gA="},
        {"\xe3\x81\x82\r\n", "44GCDQo="},
        {all, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        // Each case overwrites the same file before op 14 reads it.
        PutGame("b64.bin", c.bytes);
        S(1) = "before";
        Do({kStrText + 1, StrOp(0, 14), 0}, {"b64.bin"});
        EXPECT_EQ(S(1), c.encoded);
    }
    Do({kStrText + 1, StrOp(0, 14), 0}, {"none.bin"});
    EXPECT_EQ(S(1), "<NoFile>");
}

TEST_F(StringOperationTest, QueriesPresentAndAbsent) {
    PutGame("here.txt", "x");
    PutGame("sub/there.txt", "y");
    dir_.Put("outside.txt", "o");
    // MapState and CommonEventIndex are shared; the test fills what the queries read and resets
    // both at its end.
    MapState.eventIdsByName = {{"Bob", 4}};
    MapState.events.resize(4);
    // Two events share id 5: the name query answers the later one, "last five".
    MapState.events[0].id = 5;
    MapState.events[0].tileGraphic = 3;
    MapState.events[0].definition.name = "first five";
    MapState.events[1].id = 5;
    MapState.events[1].definition.name = "last five";
    MapState.events[2].id = 6;
    MapState.events[2].graphicName = "a.png";
    MapState.events[2].overlayNames = {"b.png", "c.png"};
    MapState.events[3].id = 7;
    MapState.events[3].graphicName = "solo.png";
    MapState.tileSet.imageNames[0] = "tile0.png";
    MapState.tileSet.imageNames[31] = "tile31.png";
    CommonEventIndex = {{"Shop", 12}};
    // Each query is a keyword and its argument, loaded by op 5. File queries answer 0 or -1 for
    // names outside the game folder, as for missing files; tile names exist for 0 to 31 only; the
    // width count gives 1 per narrow character, 2 per wide one and none per line feed, so "abあい"
    // gives 1+1+2+2 = 6.
    struct Case {
        std::string query;
        std::string answer;
    } cases[] = {
        {"<<GET_FILE_EXIST>>here.txt", "1"},
        {"<<GET_FILE_EXIST>>SUB\\There.txt", "1"},
        {"<<GET_FILE_EXIST>>gone.txt", "0"},
        {"<<GET_FILE_EXIST>>", "0"},
        {"<<GET_FILE_EXIST>>../outside.txt", "0"},
        {"<<GET_FILE_EXIST>>" + root_ + "/outside.txt", "0"},
        {"<<GET_SOUNDTIME>>none.wav", "-1"},
        {"<<GET_SOUNDTIME>>" + root_ + "/outside.txt", "-1"},
        {"<<GET_MAPEVENT_ID_FROM_NAME>>Bob", "4"},
        {"<<GET_MAPEVENT_ID_FROM_NAME>>Nobody", "-1"},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>5", "last five"},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>9", "<<NotFound>>"},
        {"<<GET_COMMONEVENT_ID_FROM_NAME>>Shop", "12"},
        {"<<GET_COMMONEVENT_ID_FROM_NAME>>Inn", "-1"},
        {"<<GET_FILENAME_FROM_PICTURE>>3", "<<NotFound>>"},
        {"<<GET_TILE_FILENAME>>0", "tile0.png"},
        {"<<GET_TILE_FILENAME>>31", "tile31.png"},
        {"<<GET_TILE_FILENAME>>32", "<<NotFound>>"},
        {"<<GET_TILE_FILENAME>>-1", "<<NotFound>>"},
        {"<<GET_MAPEV_FILENAME>>5", "<TILE>35"},
        {"<<GET_MAPEV_FILENAME>>6", "a.png\nb.png\nc.png"},
        {"<<GET_MAPEV_FILENAME>>7", "solo.png"},
        {"<<GET_MAPEV_FILENAME>>8", "<<NotFound>>"},
        {"<<GET_STRING_WIDTH_COUNT>>abあい", "6"},
        {"<<GET_STRING_WIDTH_COUNT>>a\\\\b", "3"},
        {"<<GET_STRING_WIDTH_COUNT>>a\r\nb\nｱ", "3"},
        {"<<GET_STRING_WIDTH_COUNT>>", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(Load(c.query), c.answer);
    }
    EXPECT_TRUE(TakeReports().empty());
    // Resets the shared map state and index so later tests start empty.
    MapState = Game_MapState();
    CommonEventIndex.clear();
}

TEST_F(StringOperationTest, SoundTimeReleasesTheSound) {
    // The sound system runs on the pull sink with a fixed 16-bit stereo 48,000 Hz format.
    host::SetAudioPullSink(true);
    host::SetAudioFormatOverride("s16:2:48000");
    VuDav::SoundOutputState().WasapiFailed = 0;
    ASSERT_EQ(VuDav::SetupSoundSystem(), 0);
    // Half a second of stereo 16-bit sound at 48,000 Hz.
    const std::vector<std::uint8_t> wave = writers::WritePcmWave(2, 48000, 16, std::vector<std::uint8_t>(96000, 0));
    PutGame("se/beep.wav", std::string(wave.begin(), wave.end()));
    const int before = VuDav::GetHandleTypeTable(VuDav::HANDLE_TYPE_SOUND)->Num;
    EXPECT_EQ(Load("<<GET_SOUNDTIME>>se\\beep.wav"), "500");
    EXPECT_EQ(Load("<<GET_SOUNDTIME>>se\\none.wav"), "-1");
    // The handle count is unchanged, so measuring the length leaves no loaded sound, found or not.
    EXPECT_EQ(VuDav::GetHandleTypeTable(VuDav::HANDLE_TYPE_SOUND)->Num, before);
    VuDav::ShutdownSoundSystem();
    // Shutdown, the reset settings, the pull sink and the format return the shared sound state for
    // later tests.
    VuDav::SoundSystemState().Settings = VuDav::SOUND_LOAD_SETTINGS{};
    host::SetAudioPullSink(false);
    host::SetAudioFormatOverride(nullptr);
}

TEST_F(StringOperationTest, NamesOutsideTheGameFolderTouchNothing) {
    dir_.Put("secret.txt", "secret");
    std::filesystem::create_directory(root_ + "/outdir");
    const std::string abs = T(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。");
    const std::string outside = T(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
    // Absolute paths in and out of the game folder, .. paths, a drive-relative name, a network
    // path and paths from a root.
    const std::string names[] = {
        root_ + "/secret.txt", root_ + "/outdir/new.txt", game_ + "/inside.txt", "../secret.txt",
        "sub/../../secret.txt", "C:secret.txt", "\\\\host\\share\\x.txt", "\\secret.txt", "/secret.txt",
        "..\\secret.txt",
    };
    for (const std::int32_t testPlay : {1, 0}) {
        TestPlayMode = testPlay;
        for (const std::string& name : names) {
            SCOPED_TRACE(name + (testPlay ? " (test play)" : ""));
            // Load, Base64 and folder list: nothing stored; reported in test play.
            for (const std::int32_t op : {5, 14, 7}) {
                S(1) = "kept";
                Do({kStrText + 1, StrOp(0, op), 0}, {name});
                EXPECT_EQ(S(1), "kept") << op;
                const std::vector<StrReport> got = TakeReports();
                // The report comes only in test play, and it is the absolute-or-parent text.
                ASSERT_EQ(got.size(), testPlay ? 1u : 0u) << op;
                if (testPlay) {
                    EXPECT_EQ(got[0].a, abs) << op;
                }
            }
            // Write: refused with a report, in test play and outside it
            // (the ":" and ".." names only in test play).
            S(1) = "payload";
            Do({kStrText + 1, StrOp(0, 6), 0}, {name});
            const std::vector<StrReport> got = TakeReports();
            // Outside test play a name with ":" or ".." is refused without a report; the others
            // are reported either way, with one of the two texts.
            const bool partTest = name.find(':') != std::string::npos || name.find("..") != std::string::npos;
            if (partTest && !testPlay) {
                EXPECT_TRUE(got.empty());
            } else {
                ASSERT_EQ(got.size(), 1u);
                EXPECT_TRUE(got[0].a == abs || got[0].a == outside) << got[0].a;
            }
        }
    }
    // The files outside are untouched and none was made.
    EXPECT_EQ(dir_.Get("secret.txt"), "secret");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/outdir/new.txt"));
    // Nothing was made in the game folder either, and no folder left it.
    std::size_t entries = 0;
    // Log.txt is left out of the count; any other entry in the game folder would come from a write
    // that should have been refused.
    for (const auto& entry : std::filesystem::directory_iterator(game_)) entries += entry.path().filename() != "Log.txt";
    EXPECT_EQ(entries, 0u);
    std::size_t rootEntries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        const std::string n = entry.path().filename().string();
        // Only the entries this test and SetUp made may be in the test's folder.
        rootEntries += n != "Log.txt" && n != "game" && n != "secret.txt" && n != "outdir";
    }
    EXPECT_EQ(rootEntries, 0u);
}

TEST_F(StringOperationTest, TextInputLengthsByVersionAndCompatibility) {
    // Asked lengths below 4 (2, -5 and 3) give 4 and large ones (9000, 4000) give 5000; at version
    // 229 or compatibility 0 an asked 10 gives 15 instead of 10.
    struct Case {
        std::int16_t version;
        std::int32_t compatibility;
        std::int32_t asked;
        std::int32_t length;
    } cases[] = {
        {230, -1, 2, 4},   {230, -1, 10, 10},  {229, -1, 10, 15}, {230, 0, 10, 15},
        {230, -1, 9000, 5000}, {200, -1, 4000, 5000}, {230, -1, -5, 4}, {200, -1, 3, 4},
    };
    for (const Case& c : cases) {
        *GameDataVersion = c.version;
        GameCompatibilitySetting = c.compatibility;
        EXPECT_EQ(TextInputMaximumLength(c.asked), c.length) << c.version << " " << c.asked;
    }
}

class StringTextInputTest : public StringOperationTest {
protected:
    void TearDown() override {
        // Clears the held keys and the fields and characters left by typing, before the base
        // teardown destroys the interpreter.
        GameInput.enterHeld = 0;
        GameInput.keys[1] = 0;
        GameInput.previousKeys[1] = 0;
        VuDav::DeleteAllTextInputFields();
        VuDav::ClearInputChars();
        StringOperationTest::TearDown();
    }
    // One frame of the interpreter on a list of lines.
    void Frame() {
        // A zero step count stands for a fresh frame before each run.
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(it);
    }
    void Start(std::vector<Data_EventCommand> lines) {
        ResetInterpreter(it, false);
        it.commonId = 1;
        own_ = std::move(lines);
        Data_EventCommand end;
        // An end line (-1) closes the list, as a stored list ends.
        end.arguments = {-1};
        own_.push_back(end);
        it.commandList = &own_;
        it.line = 0;
    }
    static Data_EventCommand Line(std::vector<std::int32_t> args, std::vector<std::string> texts = {}) {
        Data_EventCommand line;
        line.arguments = std::move(args);
        line.texts = std::move(texts);
        return line;
    }
    static void Type(const std::u16string& text) {
        for (const char16_t u : text) VuDav::PushInputChar(u);
        // The pushed characters reach the open field only when text input is processed.
        VuDav::ProcessTextInput();
    }
    std::vector<Data_EventCommand> own_;
};

TEST_F(StringTextInputTest, ConfirmedAndCancelledInputs) {
    // Append: the target's text comes first, then what was typed (a
    // backslash typed is stored as its marker); until the input ends the
    // interpreter holds the pre-read text and the target is empty.
    S(1) = "Name:";
    // Kind 3 is text input, op 1 appends and the 0x1000 flag lets it be cancelled; the line after
    // it sets variable 0 to 1, so V(0) tells whether the interpreter has moved past the input.
    Start({Line({122, kStrText + 1, StrOp(3, 1, 0x1000), 8}), Line({121, kStrVar + 0, 1, 0, 0x0C})});
    Frame();
    ASSERT_NE(it.textInputField, 0);
    EXPECT_EQ(GameSystemState.TextInputActive, 1);
    // textInputResult is 1 while the field is open, 0 when confirmed and -1 when cancelled.
    EXPECT_EQ(GameScreenState.textInputResult, 1);
    EXPECT_EQ(it.textInputNoCancel, 0);
    EXPECT_EQ(S(1), "") << "stored at once from the empty texts";
    // The C string holds one backslash between ユウ and a; it is stored as the marker \x01\x02\x01.
    Type(u"ユウ\\a");
    Frame();
    EXPECT_EQ(V(0), 0) << "still waiting";
    // Holding Enter confirms on the next frame.
    GameInput.enterHeld = 1;
    Frame();
    GameInput.enterHeld = 0;
    EXPECT_EQ(S(1), "Name:ユウ\x01\x02\x01" "a");
    EXPECT_EQ(GameScreenState.textInputResult, 0);
    EXPECT_EQ(GameSystemState.TextInputActive, 0);
    EXPECT_EQ(V(0), 1);

    // Cancelled with Escape on a field that may be cancelled: the pre-read text stays.
    S(1) = "keep";
    V(0) = 0;
    Start({Line({122, kStrText + 1, StrOp(3, 1, 0x1000), 8}), Line({121, kStrVar + 0, 1, 0, 0x0C})});
    Frame();
    Type(u"xyz");
    // Escape is key 1 pressed this frame and not the last, an edge rather than a hold.
    GameInput.keys[1] = 1;
    GameInput.previousKeys[1] = 0;
    Frame();
    GameInput.keys[1] = 0;
    EXPECT_EQ(S(1), "keep");
    EXPECT_EQ(GameScreenState.textInputResult, -1);
    EXPECT_EQ(V(0), 1);
}

TEST_F(StringTextInputTest, TheFieldStartsWithTheTargetAndASecondInputWaits) {
    S(2) = "a\x01\x02\x01" "b";
    // Set (op 0) with the 0x2000 flag: the field opens holding S(2), the marker shown as a
    // backslash, and may not be cancelled.
    Start({Line({122, kStrText + 2, StrOp(3, 0, 0x2000), 10})});
    Frame();
    ASSERT_NE(it.textInputField, 0);
    std::vector<char> text(256, '\0');
    VuDav::GetTextInputFieldString(text.data(), it.textInputField);
    EXPECT_STREQ(text.data(), "a\\b");
    EXPECT_EQ(it.textInputNoCancel, 1);
    // Another interpreter's input waits while this one is open.
    Game_EventInterpreter other = ConstructInterpreter();
    ResetInterpreter(other, false);
    std::vector<Data_EventCommand> lines = {Line({122, kStrText + 3, StrOp(3, 0), 4}), Line({-1})};
    other.commandList = &lines;
    other.currentCommand = &lines[0];
    S(3) = "untouched";
    // While the first field is open the other interpreter's command returns 0 on each call and
    // opens nothing.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(StringOperationCommand(other), 0);
    EXPECT_EQ(S(3), "untouched");
    EXPECT_EQ(other.textInputField, 0);
    GameInput.enterHeld = 1;
    Frame();
    GameInput.enterHeld = 0;
    // Confirming with nothing typed stores the field's text, so S(2) gets its marker back from the
    // backslash.
    EXPECT_EQ(S(2), "a\x01\x02\x01" "b");
    // Once the first input ends, the waiting command opens its own field.
    EXPECT_EQ(StringOperationCommand(other), 1);
    EXPECT_NE(other.textInputField, 0);
    DestroyInterpreter(other);
    EXPECT_EQ(GameSystemState.TextInputActive, 0) << "destroying it ended the input";
}

}  // namespace
