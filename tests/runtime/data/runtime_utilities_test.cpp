/*
 * Exercises the runtime's utility functions: a marker-aware search and marker stripping for coded
 * text, string replacement, URL and Base64 encoding, relative-path and movie-name checks,
 * chip-number conversion with its error report, error-log and text-file writing with CR LF line
 * ends, folder creation and moving, and clipboard text. Tests that need no files run on
 * test_support::RuntimeTest. Tests that touch files run on GameFolderTest, whose Put and Get work
 * below root_. Error reports are read back through data_test::Reports(), and message boxes through
 * host::TakeRecordedMessageBoxes(), after each call.
 */
#include "runtime/data/runtime_utilities.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "data_test_util.h"
#include "host/kernel/global_memory.h"
#include "host/window/window.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;
using data_test::GameFolderTest;
namespace fs = std::filesystem;

using FindInCodedTextTest = test_support::RuntimeTest;
using StripTextCodesTest = test_support::RuntimeTest;
using TextUtilities = test_support::RuntimeTest;
using PathChecks = test_support::RuntimeTest;

// A 0x01 byte and the length byte after it open a marker of 1 + length bytes, which the search
// skips when the search text is under four bytes. For example, "\x01\x03\x05xy" has a four-byte
// marker covering index 3, so "x" is not found there.
TEST_F(FindInCodedTextTest, SkipsMarkersForShortSearchTexts) {
    struct Case {
        std::string text, search;
        int start, expected;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"\x01\x03\x05xy", "x", 0, -1},   // the only x lies inside the marker
        {"\x01\x03\x05xyx", "x", 0, 5},
        {"\x01\x03\x05xy", "\x01", 0, 0},  // a search text starting with 0x01 finds the marker
        {"\x01\x03\x05xyzw", "xyzw", 0, 3},  // four bytes and more: plain
        {"abxcx", "x", 3, 4},
        {"abxcx", "x", -5, 2},
        {"abxcx", "x", 5, -1},
        {"abc", "", 0, -1},
        {"abc", "abcd", 0, -1},
        {"ab", "ab", 0, 0},
        {"\x01\x80zzz", "z", 0, -1},  // a length of 0x80 and above would not advance
        {"\x01\xFFzzz", "z", 0, -1},
        {"a\x01\x10zz", "z", 0, -1},   // a marker cut by the end of the text
        {"az\x01", "z", 0, 1},
        {"a\x01", "q", 0, -1},
        {"\x01\x00x"s, "x", 0, 2},      // length 0: the marker is the 0x01 alone
    };
    for (const Case& c : cases) {
        // The search text and start are streamed so that a failing case can be identified.
        EXPECT_EQ(FindInCodedText(c.text, c.search, c.start), c.expected) << c.search << " " << c.start;
    }
}

// Code 0x01 becomes a backslash. Codes 0x17 and 0x22 drop everything up to and including the next
// ']', or the whole rest if there is none. Code 0x09 keeps the part before ',' and drops the rest
// up to ']'. Any other marker is removed by its size.
TEST_F(StripTextCodesTest, ResolvesEachKindOfMarker) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"\x01\x02\x01", "\\"},
        {"\x01\x02\x17" "abc]def", "def"},
        {"\x01\x02\x22x]y", "y"},
        {"a\x01\x02\x09name,rest]tail", "anametail"},
        {"\x01\x02\x09" "abc", "abc"},
        {"\x01\x02\x17" "abc", ""},
        {"a\x01\x03\x05\x06" "b", "ab"},
        {"a\x01\x01" "b", "ab"},
        {"ab\x01\x90" "cd", "ab"},  // length byte 0x80 and above ends the walk
        {"ab\x01\x05" "c", "ab"},   // cut by the end
        {"ab\x01", "ab"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(StripTextCodes(c.text), c.expected);
}

// ReplaceAll does not rescan inserted text, so "a" to "aa" gives six a's rather than looping, and
// an empty pattern leaves the text as it is.
TEST_F(TextUtilities, ReplaceUrlEncodeAndBase64) {
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("abcabc", "bc", ""), "aa");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("abc", "zz", "x"), "abc");
    EXPECT_EQ(ReplaceAll("", "a", "b"), "");

    // A space becomes '+', '&' and '=' stay as they are, and '/', '~', bytes of 0x80 and above and
    // NUL become uppercase %XX.
    EXPECT_EQ(UrlEncode("a b&c=d/\xC3\xA9"), "a+b&c=d%2F%C3%A9");
    EXPECT_EQ(UrlEncode("~"), "%7E");
    EXPECT_EQ(UrlEncode("\x80\xFF"), "%80%FF");
    EXPECT_EQ(UrlEncode("*.-_AZaz09"), "*.-_AZaz09");
    EXPECT_EQ(UrlEncode(std::string("\0", 1)), "%00");

    // Each leftover byte group is padded: one byte gives two characters plus "==", and two bytes
    // give three characters plus "=".
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) EXPECT_EQ(EncodeBase64(plain, std::strlen(plain)), encoded);
    const unsigned char binary[] = {0xFB, 0xFF};
    // These bytes reach the last two alphabet entries, '+' and '/'.
    EXPECT_EQ(EncodeBase64(binary, 2), "+/8=");
    // A null pointer yields an empty result even when the length is nonzero.
    EXPECT_EQ(EncodeBase64(nullptr, 3), "");
}

TEST_F(PathChecks, SafeRelativePathsAndMovieNames) {
    // Empty, a lone "..", a leading-dot name, backslash separators and non-ASCII bytes all pass.
    for (const char* ok : {"", "Data/a.txt", "..", "a.b/c", "Save\\x.sav", "\xE6\x97\xA5/x.txt", ".hidden"}) {
        EXPECT_TRUE(IsSafeRelativePath(ok)) << ok;
    }
    // Rejected are "." or ".." segments inside a path, segments ending in '.', a drive colon, '%',
    // leading separators of either kind, and control bytes including tab and 0x7F.
    for (const char* bad : {"../a.txt", "a/./b", "C:a", "%TEMP%", "//x", "a/../b", "\\\\x", "/etc/passwd", "\\x",
                            "a\tb", "a\x7F", ".\\a", "a.\\b", "x/..", "a.."}) {
        EXPECT_FALSE(IsSafeRelativePath(bad)) << bad;
    }
    // The extension is matched without regard to case, and the name may be the extension alone, as
    // in ".ogv".
    for (const char* movie : {"intro.MP4", ".ogv", "a.AvI", "x.mpg", "b.ogv"}) EXPECT_TRUE(IsMovieFileName(movie)) << movie;
    // The dot is required, and any trailing byte, even a space, breaks the match.
    for (const char* other : {"avi", "clip.mp3", "mp4", "a.mp4 ", "a_mp4", "", "a.mp44"}) {
        EXPECT_FALSE(IsMovieFileName(other)) << other;
    }
}

class UtilitiesTest : public GameFolderTest {
protected:
    // Reads a file's whole contents, relative to the game folder, through Get.
    std::string Bytes(const std::string& rel) const { return Get(rel); }
};

TEST_F(UtilitiesTest, ChipNumbersByRange) {
    // Chips 0 to 7 are unchanged, and 8 and above add 24, so INT_MAX wraps to INT_MIN + 23. Chips
    // -11 to -34 map to -chip - 3, so -11 gives 8 and -34 gives 31.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {8, 32}, {9, 33}, {0, 0}, {7, 7}, {-11, 8}, {-18, 15}, {-19, 16}, {-34, 31}, {INT_MAX, INT_MIN + 23},
    };
    for (const auto& [chip, tile] : cases) EXPECT_EQ(ConvertChipNumber(chip), tile) << chip;
    // No valid chip number raises a report.
    EXPECT_TRUE(data_test::Reports().empty());
    for (std::int32_t bad : {-1, -10, -35, INT_MIN}) {
        // Clearing before each bad value makes the count of exactly one belong to that call.
        data_test::Reports().clear();
        EXPECT_EQ(ConvertChipNumber(bad), 0) << bad;
        ASSERT_EQ(data_test::Reports().size(), 1u) << bad;
        const data_test::Report& report = data_test::Reports()[0];
        // The failure report also asks for saves to be flushed.
        EXPECT_TRUE(report.flushSaves);
        EXPECT_EQ(report.message, "チップ番号変換に失敗しました、開発者に連絡してください");
        EXPECT_EQ(report.text2, "変換しようとしたチップ番号 [" + std::to_string(bad) + "]");
    }
}

TEST_F(UtilitiesTest, ErrorLogLinesEndInExactlyOneCrLf) {
    // Each line one CR LF; a LF inside a text becomes CR LF, a CR LF inside
    // it stays one, and a lone CR is written as it is.
    ASSERT_TRUE(WriteErrorLog("first"));
    // Line ends are traced in order: "" adds one CR LF, and "\n" adds its converted CR LF plus the
    // closing one.
    ASSERT_TRUE(WriteErrorLog("a\nb"));
    ASSERT_TRUE(WriteErrorLog("c\r\nd\re"));
    ASSERT_TRUE(WriteErrorLog(""));
    ASSERT_TRUE(WriteErrorLog("\n"));
    const std::string log = Bytes("Game_ErrorLog.txt");
    EXPECT_EQ(log, "first\r\na\r\nb\r\nc\r\nd\re\r\n\r\n\r\n\r\n");
    // A CR LF already in the text is never given a second CR.
    EXPECT_EQ(log.find("\r\r\n"), std::string::npos);
}

TEST_F(UtilitiesTest, ALogThatCannotBeOpenedIsKept) {
    // A folder in the log's place cannot be opened for appending.
    Put("Game_ErrorLog.txt/kept.txt", "earlier entries");
    // The failed open returns false without removing or replacing what is in the folder.
    EXPECT_FALSE(WriteErrorLog("new"));
    EXPECT_EQ(Bytes("Game_ErrorLog.txt/kept.txt"), "earlier entries");
}

TEST_F(UtilitiesTest, TextFilesAndTheirMessage) {
    // Like the log, LF becomes CR LF, but no line end is added to the last line ("x" stays "x").
    ASSERT_TRUE(WriteTextFile("l1\nl2\n", "out.txt"));
    EXPECT_EQ(Bytes("out.txt"), "l1\r\nl2\r\n");
    ASSERT_TRUE(WriteTextFile("w\r\nx\ry\n", "out.txt"));
    EXPECT_EQ(Bytes("out.txt"), "w\r\nx\ry\r\n");
    ASSERT_TRUE(WriteTextFile("x", "OUT.TXT"));  // replaces, whatever the case
    EXPECT_EQ(Bytes("out.txt"), "x");
    // Successful writes show no message box.
    EXPECT_TRUE(data_test::TakeMessageBoxTexts().empty());
    // The missing folder is not created. The write fails, returns false and shows one error box
    // naming the path.
    EXPECT_FALSE(WriteTextFile("x", "missing/out.txt"));
    const auto boxes = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Box texts are recorded as UTF-16 and converted back for the comparison.
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].text), "missing/out.txtに書き込めませんでした。\r\nアクセス権限などをご確認下さい。");
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].caption), "書き込みエラー");
}

TEST_F(UtilitiesTest, CreateFolderPathMakesFoldersBelowTheBase) {
    Put("base/.keep", "");
    const std::string base = root_ + "/base";
    // Each backslash-separated folder before the last name is created under base. The last name is
    // returned but never created as a file.
    EXPECT_EQ(CreateFolderPath("Save\\Sub\\file.sav", base), "file.sav");
    EXPECT_TRUE(fs::is_directory(base + "/Save"));
    EXPECT_TRUE(fs::is_directory(base + "/Save/Sub"));
    EXPECT_FALSE(fs::exists(base + "/Save/Sub/file.sav"));
    char16_t current[4096];
    // The call also leaves the host's current directory at base.
    host::GetCurrentDirectoryW(4096, current);
    EXPECT_EQ(fs::path(host::Utf16ToUtf8(current)), fs::path(base));

    EXPECT_EQ(CreateFolderPath("file.sav", base + "/"), "file.sav");
    // With no folder part, nothing is created, so base still holds only .keep and Save.
    EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 2);
}

TEST_F(UtilitiesTest, MoveFolderContentsMovesATreeWithLinks) {
    Put("src/a.txt", "A");
    Put("src/sub/b.txt", "B");
    Put("src/sub/deeper/c.txt", "C");
    Put("src/.hidden", "H");
    Put("outside/target.txt", "T");
    fs::create_directory_symlink(root_ + "/outside", root_ + "/src/linkdir");
    fs::create_symlink(root_ + "/outside/target.txt", root_ + "/src/link.txt");
    Put("dst/a.txt", "old");
    // "DST" resolves to the existing dst folder, where a.txt is overwritten. Links are moved as
    // links, emptied source subfolders are removed, and names starting with '.' are skipped.
    // Success returns 1.
    EXPECT_EQ(MoveFolderContents("src", "DST"), 1);
    EXPECT_EQ(Bytes("dst/a.txt"), "A");
    EXPECT_EQ(Bytes("dst/sub/b.txt"), "B");
    EXPECT_EQ(Bytes("dst/sub/deeper/c.txt"), "C");
    EXPECT_TRUE(fs::is_symlink(root_ + "/dst/linkdir"));
    EXPECT_TRUE(fs::is_symlink(root_ + "/dst/link.txt"));
    EXPECT_EQ(Bytes("outside/target.txt"), "T");  // never followed
    EXPECT_FALSE(fs::exists(root_ + "/src/sub"));
    EXPECT_FALSE(fs::exists(root_ + "/src/a.txt"));
    EXPECT_TRUE(fs::exists(root_ + "/src/.hidden"));  // names starting with "." stay
    EXPECT_FALSE(fs::exists(root_ + "/dst/.hidden"));
}

TEST_F(UtilitiesTest, MoveFolderContentsStopsAtTheFirstFailure) {
    Put("src/a.txt", "A");
    Put("src/b.txt", "B");
    Put("src/c.txt", "C");
    Put("dst/b.txt/blocker", "x");  // a folder where file b must go
    // Trailing backslashes are accepted. On failure the call returns 0 without undoing earlier
    // moves or trying later entries.
    EXPECT_EQ(MoveFolderContents("src\\", "dst\\"), 0);
    EXPECT_EQ(Bytes("dst/a.txt"), "A");  // moved before the failure: stays moved
    EXPECT_FALSE(fs::exists(root_ + "/src/a.txt"));
    EXPECT_EQ(Bytes("src/b.txt"), "B");
    EXPECT_EQ(Bytes("src/c.txt"), "C");
}

TEST_F(UtilitiesTest, MoveFolderContentsRefusals) {
    Put("src/a.txt", "A");
    // Null arguments, a missing source, the source itself under another spelling and a 300-byte
    // destination name all return 0 and leave the source untouched.
    EXPECT_EQ(MoveFolderContents(nullptr, "dst"), 0);
    EXPECT_EQ(MoveFolderContents("src", nullptr), 0);
    EXPECT_EQ(MoveFolderContents("none", "dst"), 0);
    EXPECT_EQ(MoveFolderContents("src", "SRC"), 0);  // the same folder, as the host resolves it
    EXPECT_EQ(MoveFolderContents("src", "./src/"), 0);
    const std::string longName(300, 'd');
    EXPECT_EQ(MoveFolderContents("src", longName.c_str()), 0);
    EXPECT_EQ(Bytes("src/a.txt"), "A");
}

TEST_F(UtilitiesTest, ClipboardTakesUnicodeText) {
    // Empty text is refused.
    EXPECT_FALSE(SetClipboardText(""));
    ASSERT_TRUE(SetClipboardText("\xE6\x97\xA5\xE6\x9C\xAC x"));
    // The text was stored as UTF-16 CF_UNICODETEXT. Reading it back needs the clipboard opened,
    // the block locked and unlocked, and the clipboard closed.
    ASSERT_TRUE(host::OpenClipboard(nullptr));
    const host::HGLOBAL block = host::GetClipboardData(host::CF_UNICODETEXT);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(host::GlobalLock(block))), u"日本 x");
    host::GlobalUnlock(block);
    host::CloseClipboard();
}

}  // namespace
