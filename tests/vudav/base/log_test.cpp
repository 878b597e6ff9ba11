/*
 * Tests the library's log file by writing through the AddLog family and reading Log.txt back as
 * raw bytes, compared with a UTF-8 byte-order mark plus the expected lines. Each test gets a
 * frozen virtual clock and a fresh temporary folder, so every line prefix reads "0:" unless the
 * clock is moved. Other tests cover indentation, formatted writes, the last-error record,
 * forwarding of host diagnostics, and a writer thread racing with failing allocations.
 */
#include "vudav/base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/diagnostics.h"
#include "host/kernel/memory.h"
#include "host/file/file.h"
#include "host/kernel/settings.h"
#include "host/kernel/time.h"
#include "vudav/base/charcode.h"
#include "vudav/base/memory.h"
#include "host/testing.h"
#include "test_support/temp_dir.h"
#include "test_support/settings_guards.h"

namespace VuDav {
namespace {

// Nanoseconds handed to the library through the virtual clock hook; atomic because a log writer
// thread may read it while the main thread runs.
std::atomic<std::int64_t> g_nowNs{0};
std::int64_t VirtualNow() { return g_nowNs; }

// Binary mode keeps the "\r\n" pairs the log writes, so the expected bytes match exactly.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::u16string LastErrorText() {
    // The first call, with a null buffer and size 0, yields the length in units; the extra unit is
    // for the terminator the second call writes.
    std::vector<char16_t> text(GetLibraryLastErrorText(nullptr, 0) + 1);
    GetLibraryLastErrorText(text.data(), text.size());
    return text.data();
}

// A frozen clock and a fresh folder per test; the log opens anew there.
class Log : public ::testing::Test {
protected:
    void SetUp() override {
        // Only time since opening is printed, so this starting value (5 s) never appears in a
        // prefix.
        g_nowNs = 5'000'000'000;
        host::SetVirtualClock(&VirtualNow);
        dir_ = temp_.Path();
        SetLogOutput(1);
        // Closing before the folder changes makes the next write open Log.txt in the new folder
        // instead of extending an earlier file.
        CloseLogFile();
        SetLogFolder(std::u16string(dir_.begin(), dir_.end()).c_str());
    }
    void TearDown() override {
        // Closed here so no test inherits an open file, then the host clock is restored.
        CloseLogFile();
        SetLogOutput(1);
        host::SetVirtualClock(nullptr);
    }
    std::string Path() const { return dir_ + "/Log.txt"; }
    test_support::TempDir temp_{"log"};
    std::string dir_;
};

TEST_F(Log, LineEndsPrefixAndContinuation) {
    struct Case {
        std::vector<std::u16string> texts;
        std::string bytes;  // after the byte-order mark
    };
    // A prefix starts only a line that is not continuing an open one. A lone "\n" becomes "\r\n"
    // until the same text holds a "\r\n"; from there on, "\n" passes through as is. An empty text
    // adds nothing, and UTF-16 input is stored as UTF-8.
    const Case cases[] = {
        {{u"first\nsecond\n"}, "0:first\r\nsecond\r\n"},
        {{u"one\n", u"two\n"}, "0:one\r\n0:two\r\n"},
        {{u"part ", u"whole\n"}, "0:part whole\r\n"},
        {{u"\nx\n"}, "0:\r\nx\r\n"},
        {{u"a\r\nb\nc"}, "0:a\r\nb\nc"},
        {{u"a\nb\r\nc\n"}, "0:a\r\nb\r\nc\n"},
        {{u"no end", u""}, "0:no end"},
        {{u"日本語\n"}, "0:\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n"},
    };
    for (const Case& c : cases) {
        // Each case starts a new file, since closing and writing again replaces the old contents.
        CloseLogFile();
        for (const auto& t : c.texts) EXPECT_EQ(AddLogW(t.c_str()), 0);
        EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF" + c.bytes) << c.bytes;
    }
}

// While forwarding is on, each of the host's lines lands on a line of its
// own (a line the library left open is ended first); before and after, the
// host's lines stay out of the log.
TEST_F(Log, TheHostsLinesStandOnLinesOfTheirOwnWhileForwarded) {
    OpenLogFile();
    host::ReportDiagnostic("gl: before forwarding");
    ForwardHostLinesToLog(1);
    // "step... " leaves the line open; the forwarded host line that follows ends it with "\r\n"
    // first and carries the "host: " mark.
    AddLogW(u"step... ");
    host::ReportDiagnostic("gl: the window presents directly");
    AddLogW(u"done\n");
    // Host text already in UTF-8 is copied through byte for byte.
    host::ReportDiagnostic("gl: caf\xC3\xA9");
    ForwardHostLinesToLog(0);
    host::ReportDiagnostic("gl: after forwarding");
    EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF"
                                "0:step... \r\n0:host: gl: the window presents directly\r\n0:done\r\n"
                                "0:host: gl: caf\xC3\xA9\r\n");
}

TEST_F(Log, PrefixCountsMillisecondsSinceOpeningAndIndentAddsTabs) {
    OpenLogFile();
    // Moving the clock 1234 ms after opening makes the prefix "1234".
    g_nowNs += 1234'000'000;
    // Each level adds one tab after the prefix; the third decrease below shows the level cannot
    // drop under zero.
    IncreaseLogIndent();
    IncreaseLogIndent();
    AddLog("in\n");
    DecreaseLogIndent();
    DecreaseLogIndent();
    DecreaseLogIndent();  // stays at 0
    AddLogA("out\n");
    EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF" "1234:\t\tin\r\n1234:out\r\n");
}

TEST_F(Log, FormattedFormsEndTheLine) {
    AddLogFormatA("%d-%s", 7, "x");
    AddLogFormatW(u"%05d|%s", 42, "narrow");
    AddLogFormatPlainW(u"%.3f", 1.5);
    // The error form writes its line as usual, returns -1 and stores the code, here 9.
    EXPECT_EQ(AddLogFormatWithErrorCodeW(9, u"e%d", 1), -1);
    EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF" "0:7-x\r\n0:00042|narrow\r\n0:1.500\r\n0:e1\r\n");
    EXPECT_EQ(GetLibraryLastErrorCode(), 9);
}

TEST_F(Log, SwitchedOffWritesNoFileButRecordsTheError) {
    // With output off no file is created, yet the error code and text are still kept.
    SetLogOutput(0);
    EXPECT_EQ(AddLogW(u"nothing\n"), 0);
    EXPECT_EQ(AddLogWithErrorCodeW(17, u"failed"), -1);
    EXPECT_EQ(AddLogAndFail("x"), -1);
    EXPECT_FALSE(std::filesystem::exists(Path()));
    EXPECT_EQ(GetLibraryLastErrorCode(), 17);
    EXPECT_EQ(LastErrorText(), u"failed");
    EXPECT_EQ(AddLogW(nullptr), 0);
}

TEST_F(Log, AnEarlierLogIsReplaced) {
    {
        // Leftover contents that opening must truncate.
        std::ofstream old(Path(), std::ios::binary);
        old << "old contents that must go";
    }
    AddLogW(u"new\n");
    EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF" "0:new\r\n");
    // Closing and writing again starts another new file.
    CloseLogFile();
    AddLogW(u"again\n");
    EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF" "0:again\r\n");
}

TEST_F(Log, LongTextsAreWrittenWhole) {
    const std::u16string longText = std::u16string(3000, u'x') + u"\n";
    AddLogW(longText.c_str());
    EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF" "0:" + std::string(3000, 'x') + "\r\n");
    EXPECT_EQ(GetScreenLogDrawFlag(), 0);
}

TEST_F(Log, NarrowTextsInEveryCharCodeAreWrittenWhole) {
    // 600 characters and "END": past the stack buffer in every unit size.
    const std::u16string text16 = std::u16string(600, u'x') + u"END\n";
    const std::u32string text32 = std::u32string(600, U'x') + U"END\n";
    const std::string text8 = std::string(600, 'x') + "END\n";
    struct Case {
        CHARCODE_FORMAT charCode;
        const char* text;
    };
    const Case cases[] = {
        {CHARCODE_UTF16LE, reinterpret_cast<const char*>(text16.c_str())},
        {CHARCODE_UTF32LE, reinterpret_cast<const char*>(text32.c_str())},
        {CHARCODE_UTF8, text8.c_str()},
    };
    for (const Case& c : cases) {
        CloseLogFile();
        {
            // The guard sets how AddLog reads narrow text for this scope only; the text pointers
            // are reinterpreted to match.
            const test_support::CharCodeGuard charCode(c.charCode);
            AddLog(c.text);
            EXPECT_EQ(AddLogAndFail(c.text), -1);
        }
        const std::string line = "0:" + std::string(600, 'x') + "END\r\n";
        EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF" + line + line) << c.charCode;
    }
}

TEST_F(Log, TheLastErrorKeepsUpTo4095UnitsAndIsCopiedOut) {
    struct Case {
        std::size_t length, kept;
    };
    for (const Case c : {Case{2000, 2000}, Case{4095, 4095}, Case{5000, 4095}}) {
        // The last unit is "!", so any cut shows: at 5000 units only the first 4095 remain and the
        // "!" is gone.
        const std::u16string text = std::u16string(c.length - 1, u'e') + u"!";
        AddLogWithErrorCodeW(3, text.c_str());
        EXPECT_EQ(LastErrorText(), text.substr(0, c.kept)) << c.length;
    }
    // A short buffer gets the beginning, terminated; the length is whole.
    char16_t small[4];
    // Returns the full stored length, 4095, while the 4-unit buffer receives 3 units plus the
    // terminator.
    EXPECT_EQ(GetLibraryLastErrorText(small, 4), 4095u);
    EXPECT_EQ(std::u16string(small), u"eee");
    SetLogOutput(0);
    // A null text leaves the stored text empty.
    AddLogWithErrorCodeW(4, nullptr);
    EXPECT_EQ(LastErrorText(), u"");
}

// The heap writes to the log while it holds the memory lock (a region the
// system refuses, the dump of a failed allocation); a long line needs tracked
// memory for its buffers. Both at once in two threads must not deadlock.
TEST_F(Log, LongLinesWhileAnotherThreadsAllocationsFail) {
    // Allocating first makes both threads find the memory system already set up.
    void* keep = VD_ALLOC(100);  // both sides find the memory system ready
    const std::u16string longText = std::u16string(1500, u'x') + u"\n";
    std::atomic<bool> failingDone{false};
    std::thread writer([&] {
        // The writer runs at least 50 times and keeps going until the failures finish, so the two
        // overlap.
        for (int i = 0; i < 50 || !failingDone; ++i) AddLogW(longText.c_str());
    });
    host::SetVirtualAllocFailing(true);
    // 0x50000000 bytes cannot be served while virtual allocation is made to fail, so the heap
    // writes its failure report.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(VD_ALLOC(0x50000000), nullptr);
    host::SetVirtualAllocFailing(false);
    failingDone = true;
    writer.join();
    VD_FREE(keep);
    const std::string log = ReadFile(Path());
    EXPECT_NE(log.find("\xE3\x83\x92\xE3\x83\xBC\xE3\x83\x97"), std::string::npos);  // "ヒープ"
    EXPECT_NE(log.find(std::string(1500, 'x') + "\r\n"), std::string::npos);
}

TEST_F(Log, WithoutAFolderTheCurrentDirectoryIsUsed) {
    char16_t old[4096];
    // Saved so the process's directory is restored after the test.
    host::GetCurrentDirectoryW(4096, old);
    ASSERT_TRUE(host::SetCurrentDirectoryW(std::u16string(dir_.begin(), dir_.end()).c_str()));
    // An empty folder makes the log open in the current directory, here the test's folder.
    SetLogFolder(u"");
    AddLogW(u"here\n");
    CloseLogFile();
    host::SetCurrentDirectoryW(old);
    EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF" "0:here\r\n");
}

}  // namespace
}  // namespace VuDav
