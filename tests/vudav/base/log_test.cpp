#include "vudav/base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/settings.h"
#include "host/time.h"

namespace VuDav {
namespace {

std::atomic<std::int64_t> g_nowNs{0};
std::int64_t VirtualNow() { return g_nowNs; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A frozen clock and a fresh folder per test; the log opens anew there.
class Log : public ::testing::Test {
protected:
    void SetUp() override {
        g_nowNs = 5'000'000'000;
        host::SetVirtualClock(&VirtualNow);
        dir_ = ::testing::TempDir() + "log_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        SetLogOutput(1);
        CloseLogFile();
        SetLogFolder(std::u16string(dir_.begin(), dir_.end()).c_str());
    }
    void TearDown() override {
        CloseLogFile();
        SetLogOutput(1);
        host::SetVirtualClock(nullptr);
    }
    std::string Path() const { return dir_ + "/Log.txt"; }
    std::string dir_;
};

TEST_F(Log, LineEndsPrefixAndContinuation) {
    struct Case {
        std::vector<std::u16string> texts;
        std::string bytes;  // after the byte-order mark
    };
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
        CloseLogFile();
        for (const auto& t : c.texts) EXPECT_EQ(AddLogW(t.c_str()), 0);
        EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF" + c.bytes) << c.bytes;
    }
}

TEST_F(Log, PrefixCountsMillisecondsSinceOpeningAndIndentAddsTabs) {
    OpenLogFile();
    g_nowNs += 1234'000'000;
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
    EXPECT_EQ(AddLogFormatWithErrorCodeW(9, u"e%d", 1), -1);
    EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF" "0:7-x\r\n0:00042|narrow\r\n0:1.500\r\n0:e1\r\n");
    EXPECT_EQ(GetLibraryLastErrorCode(), 9);
}

TEST_F(Log, SwitchedOffWritesNoFileButRecordsTheError) {
    SetLogOutput(0);
    EXPECT_EQ(AddLogW(u"nothing\n"), 0);
    EXPECT_EQ(AddLogWithErrorCodeW(17, u"failed"), -1);
    EXPECT_EQ(AddLogAndFail("x"), -1);
    EXPECT_FALSE(std::filesystem::exists(Path()));
    EXPECT_EQ(GetLibraryLastErrorCode(), 17);
    EXPECT_EQ(std::u16string(GetLibraryLastErrorText()), u"failed");
    EXPECT_EQ(AddLogW(nullptr), 0);
}

TEST_F(Log, AnEarlierLogIsReplaced) {
    {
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

TEST_F(Log, WithoutAFolderTheCurrentDirectoryIsUsed) {
    char16_t old[4096];
    host::GetCurrentDirectoryW(4096, old);
    ASSERT_TRUE(host::SetCurrentDirectoryW(std::u16string(dir_.begin(), dir_.end()).c_str()));
    SetLogFolder(u"");
    AddLogW(u"here\n");
    CloseLogFile();
    host::SetCurrentDirectoryW(old);
    EXPECT_EQ(ReadFile(Path()), "\xEF\xBB\xBF" "0:here\r\n");
}

}  // namespace
}  // namespace VuDav
