/*
 * Covers the core start, the message pump and the end of the library on their own. It also checks
 * what start-up wires between areas: the archive stream functions become the default set, the log
 * follows the stream current directory, and memory reports go to whatever writer hooks are
 * installed.
 */
#include "vudav/system/system.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/own_window_class.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/memory_report_internal.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/stream.h"
#include "vudav/system/window.h"

namespace {

using namespace VuDav;

// Start, a second start, end and a second end each return 0. The pump returns 0 before any window
// exists and while the library runs, and -1 only once the end has destroyed the window.
TEST(LibrarySystem, StartsRunsFramesAndEndsOnce) {
    test_support::UseOwnWindowClassName();
    EXPECT_EQ(ProcessLibraryMessagesCore(), 0);  // no window yet: returns at once
    ASSERT_EQ(InitLibraryCore(), 0);
    EXPECT_EQ(IsLibraryInitialized(), 1);
    EXPECT_EQ(InitLibraryCore(), 0);  // a second start changes nothing
    EXPECT_EQ(ProcessLibraryMessagesCore(), 0);
    EXPECT_EQ(EndLibraryCore(), 0);
    EXPECT_EQ(IsLibraryInitialized(), 0);
    EXPECT_EQ(EndLibraryCore(), 0);
    EXPECT_EQ(ProcessLibraryMessagesCore(), -1);  // the window is gone: the program should end
}

// Start-up wires the areas together through the hooks they offer, so none of
// them has to include an area above it.
class LibraryStartUp : public test_support::CurrentDirTest {
protected:
    // Each test gets its own window class name, so windows made by other test processes do not
    // meet this one.
    void SetUp() override {
        CurrentDirTest::SetUp();
        test_support::UseOwnWindowClassName();
    }
    // Clears the log folder and any stream functions a case installed, so the next case starts
    // without them.
    void TearDown() override {
        EndLibraryCore();
        CloseLogFile();
        SetLogFolder(u"");
        SetStreamFunctionsWide(nullptr);
        CurrentDirTest::TearDown();
    }
};

// Both stream sets are cleared first, so the check before the start shows that it is the start
// that makes the archive open the default.
TEST_F(LibraryStartUp, MakesTheArchiveSetTheDefault) {
    SetArchiveStreamFunctionSet(nullptr);
    SetStreamFunctionsWide(nullptr);
    EXPECT_NE(GetStreamFunctionTable()->Open, &OpenArchiveDirFile);
    ASSERT_EQ(InitLibraryCore(), 0);
    EXPECT_EQ(GetStreamFunctionTable()->Open, &OpenArchiveDirFile);
    EXPECT_EQ(IsDefaultStreamFunctionSet(), 1);
}

// With the log closed and its folder cleared, the next line opens Log.txt in the stream current
// directory, which here is sub.
TEST_F(LibraryStartUp, TheLogOpensInTheStreamCurrentDirectory) {
    ASSERT_EQ(InitLibraryCore(), 0);
    Put("sub/keep.txt", "x");
    CloseLogFile();
    SetLogFolder(u"");
    ASSERT_EQ(SetStreamCurrentDir((Root16() + u"/sub").c_str()), 0);
    AddLogA("hello\n");
    CloseLogFile();
    EXPECT_NE(Get("sub/Log.txt").find("hello"), std::string::npos);
}

// The recorder fills the second slot with a text writer and the fifth with a totals writer that
// leaves a marker. `seen` is static so that the captureless lambdas can reach it.
TEST_F(LibraryStartUp, MemoryReportsGoThroughTheInstalledWriter) {
    static std::u16string seen;
    static const MEMORY_REPORT_HOOKS recorder = {
        nullptr, [](const char16_t* text) { seen += text; return 0; }, nullptr, nullptr,
        [](const char16_t*, FORMAT_ARG_LIST) { seen += u"<totals>"; return 0; }};
    seen.clear();
    SetMemoryReportHooks(&recorder);
    DumpTrackedAllocations();
    InstallLogAsMemoryReport();
    EXPECT_NE(seen.find(u"Alloc memory dump"), std::u16string::npos);
    EXPECT_NE(seen.find(u"<totals>"), std::u16string::npos);
}

}  // namespace
