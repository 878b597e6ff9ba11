#include "vudav/file/file_handle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_test_util.h"
#include "vudav/base/charcode.h"
#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/library_state.h"
#include "vudav/base/log.h"
#include "vudav/base/thread.h"
#include "test_support/settings_guards.h"

namespace {

using namespace VuDav;

class FileHandles : public vudav_file_test::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        SetCharCharcode(CHARCODE_UTF8);
        SetStreamFunctionsWide(nullptr);
        SetLogOutput(1);
        CloseLogFile();
        SetLogFolder(Root16().c_str());
    }
    void TearDown() override {
        if (IsFileAccessInitialized()) TerminateFileAccess();
        CloseLogFile();
        TempFolder::TearDown();
    }
    static int LiveFileHandles() {
        HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_FILE);
        return t && t->Initialized ? t->Num : 0;
    }
    test_support::CharCodeGuard charCode_;
};

TEST_F(FileHandles, MissingFileGivesZeroAndKeepsNoHandle) {
    // The first open starts file access, which says so in the log.
    EXPECT_EQ(OpenFileHandle("Data/none.dat", 0), 0);
    EXPECT_EQ(IsFileAccessInitialized(), 1);
    EXPECT_EQ(LiveFileHandles(), 0);
    Put("Data/one.dat", "1");
    const int h = OpenFileHandle("Data/one.dat", 0);
    EXPECT_GT(h, 0);
    EXPECT_EQ(OpenFileHandle("Data/two.dat", 0), 0);
    EXPECT_EQ(LiveFileHandles(), 1);
    EXPECT_EQ(CloseFileHandle(h), 0);
    CloseLogFile();
    EXPECT_NE(Get("Log.txt").find("ファイルアクセス処理の初期化...成功"), std::string::npos);
    EXPECT_EQ(GetFileSizeByPath("Data/none.dat"), -1);
    EXPECT_EQ(InitializeFileAccess(), -1);  // already running
}

TEST_F(FileHandles, ReadWholeFileByAnySpelling) {
    const std::string data = Pattern(5000);
    Put("Data/\xE5\x9C\xB0\xE5\x9B\xB3/Map001.mps", data);  // "地図"
    const char* path = "data\\\xE5\x9C\xB0\xE5\x9B\xB3\\MAP001.MPS";
    ASSERT_EQ(GetFileSizeByPath(path), 5000);
    const int h = OpenFileHandle(path, 0);
    ASSERT_GT(h, 0);
    std::vector<char> buf(6000);
    EXPECT_EQ(ReadFileHandle(buf.data(), 1000, h), 1000);
    EXPECT_EQ(ReadFileHandle(buf.data() + 1000, 6000 - 1000, h), 4000);
    EXPECT_EQ(std::string(buf.data(), 5000), data);
    EXPECT_EQ(ReadFileHandle(buf.data(), 10, h), 0);

    // The dump names the size and the position, which it leaves alone.
    DumpFileHandle(GetHandleEntry(h));
    CloseLogFile();
    char expected[128];
    std::snprintf(expected, sizeof expected, "Handle:0x%08x Type:Normal    FileSize:5000 CurrentPos:5000", h);
    EXPECT_NE(Get("Log.txt").find(expected), std::string::npos) << Get("Log.txt");

    EXPECT_EQ(CloseFileHandle(h), 0);
    EXPECT_EQ(CloseFileHandle(h), -1);
    EXPECT_EQ(ReadFileHandle(buf.data(), 1, h), -1);
}

TEST_F(FileHandles, ForeignAndBogusHandlesAreRefused) {
    Put("a.txt", "abc");
    const int h = OpenFileHandle("a.txt", 0);
    ASSERT_GT(h, 0);
    // The same slot and check value under another type names no file.
    const int graph = (h & ~HANDLE_TYPE_MASK) | (HANDLE_TYPE_GRAPH << HANDLE_TYPE_SHIFT);
    char buf[4];
    for (int bad : {-1, 0, graph, h + 1, h ^ HANDLE_CHECK_MASK}) {
        EXPECT_EQ(ReadFileHandle(buf, 1, bad), -1) << bad;
        EXPECT_EQ(CloseFileHandle(bad), -1) << bad;
    }
    EXPECT_EQ(ReadFileHandle(nullptr, 1, h), -1);
    EXPECT_EQ(ReadFileHandle(buf, 3, h), 3);
    CloseFileHandle(h);
}

TEST_F(FileHandles, TerminatingDeletesEveryHandle) {
    Put("a.txt", "a");
    Put("b.txt", "b");
    const int a = OpenFileHandle("a.txt", 0);
    const int b = OpenFileHandle("b.txt", 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(LiveFileHandles(), 2);
    EXPECT_EQ(TerminateFileAccess(), 0);
    EXPECT_EQ(TerminateFileAccess(), -1);
    char c;
    EXPECT_EQ(ReadFileHandle(&c, 1, a), -1);
    EXPECT_EQ(ReadFileHandle(&c, 1, b), -1);
}

}  // namespace

namespace {

// With the library's async-load setting on, opens and reads run as jobs on
// the loading threads and give the same bytes as the direct path.
TEST_F(FileHandles, AsyncOpenAndReadGiveTheSameBytes) {
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    ASSERT_EQ(CreateASyncLoadThreads(4), 0);
    const test_support::AsyncLoadFlagGuard async(1);

    const std::string data = Pattern(70000);
    Put("Data/async.bin", data);
    const int h = OpenFileHandle("Data/async.bin", 0);
    ASSERT_GT(h, 0);
    std::vector<char> buf(data.size());
    EXPECT_EQ(ReadFileHandle(buf.data(), buf.size(), h), 0);  // queued
    EXPECT_EQ(WaitHandleASyncLoad(h), 0);
    EXPECT_EQ(IsHandleASyncLoading(h), 0);
    EXPECT_EQ(std::string(buf.data(), buf.size()), data);
    EXPECT_EQ(CloseFileHandle(h), 0);

    // A missing file still gives a handle at once; the job then drops it,
    // and a wait that returns finds it dropped already (many times over, for
    // the job thread to run at every pace against the waiter).
    for (int i = 0; i < 200; ++i) {
        const int missing = OpenFileHandle("Data/none.bin", 0);
        ASSERT_GT(missing, 0);
        WaitHandleASyncLoad(missing);
        ASSERT_EQ(ReadFileHandle(buf.data(), 1, missing), -1) << "turn " << i;
        ASSERT_EQ(LiveFileHandles(), 0) << "turn " << i;
    }

    EndASyncLoadThreads();
    EndASyncLoad();
}

}  // namespace
