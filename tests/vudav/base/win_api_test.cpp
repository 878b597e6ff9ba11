/*
 * Tests the loading and unloading of the shared WinAPIData table and the shims built on it. A
 * second load changes nothing, unloading clears every pointer and module reference, and a withheld
 * module or export leaves only its own entries null. EnsureWinApiTable declares DPI awareness when
 * shcore.dll offers it, and a GetCurrentDirectoryW probe decides whether the wide API is used or
 * the narrow fallbacks take over. Tests that withhold something unload first, withhold, then load,
 * and the rules tests restore the full table themselves. NarrowText picks a stack or heap buffer
 * by size, and a missing required function fails the load with a message while a missing optional
 * one does not.
 */
#include "vudav/base/win_api.h"

#include <gtest/gtest.h>

#include <string>

#include "host/testing.h"
#include "test_support/win_api_table.h"
#include "vudav/base/thread.h"

namespace {

using namespace VuDav;

using WinApiTable = test_support::FreshWinApiTable;

TEST_F(WinApiTable, SecondLoadDoesNothing) {
    // The reference count before and after shows that the second load takes no extra reference on
    // kernel32.
    const int references = host::ModuleReferenceCount("kernel32.dll");
    const auto sleep = WinAPIData.Sleep;
    ASSERT_EQ(WinAPIData.Loaded, 1);
    EXPECT_EQ(LoadWinApiTable(), 0);
    EXPECT_EQ(host::ModuleReferenceCount("kernel32.dll"), references);
    EXPECT_EQ(WinAPIData.Sleep, sleep);
}

TEST_F(WinApiTable, UnloadFreesModulesAndClearsPointers) {
    ASSERT_GT(host::ModuleReferenceCount("kernel32.dll"), 0);
    EXPECT_EQ(UnloadWinApiTable(), 0);
    EXPECT_EQ(WinAPIData.Loaded, 0);
    EXPECT_EQ(WinAPIData.kernel32_module, nullptr);
    EXPECT_EQ(WinAPIData.Sleep, nullptr);
    // Unloading drops the module's count to 0, so the table held every reference taken on
    // kernel32.
    EXPECT_EQ(host::ModuleReferenceCount("kernel32.dll"), 0);
    EXPECT_EQ(UnloadWinApiTable(), 0);  // unloading twice is harmless
}

TEST_F(WinApiTable, MissingModulesLeaveTheirPointersNull) {
    struct Case {
        const char* module;
        // Each case checks the entries supplied by its module once the table is loaded without
        // that module.
        bool (*pointersNull)();
    } cases[] = {
        {"dwmapi.dll", [] { return WinAPIData.DwmEnableComposition == nullptr && WinAPIData.DwmGetWindowAttribute == nullptr; }},
        {"shcore.dll", [] { return WinAPIData.SetProcessDpiAwareness == nullptr; }},
        {"kernel32.dll", [] { return WinAPIData.Sleep == nullptr && WinAPIData.CreateThread == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        UnloadWinApiTable();
        host::WithholdModule(c.module);
        LoadWinApiTable();
        // The load still succeeds with a module missing.
        EXPECT_EQ(WinAPIData.Loaded, 1);
        EXPECT_TRUE(c.pointersNull());
        host::ResetWithheld();
    }
    // Loading went on past a missing module: a later module is still there.
    UnloadWinApiTable();
    host::WithholdModule("kernel32.dll");
    LoadWinApiTable();
    EXPECT_NE(WinAPIData.SetProcessDpiAwareness, nullptr);
}

TEST_F(WinApiTable, EnsureDeclaresDpiAwarenessWhenOffered) {
    UnloadWinApiTable();
    // Awareness is reset to 0 first, so the value read back comes from EnsureWinApiTable.
    host::SetProcessDpiAwareness(0);
    EnsureWinApiTable();
    int awareness = -1;
    host::GetProcessDpiAwareness(nullptr, &awareness);
    EXPECT_EQ(awareness, 1);

    UnloadWinApiTable();
    host::SetProcessDpiAwareness(0);
    host::WithholdModule("shcore.dll");
    EnsureWinApiTable();
    host::GetProcessDpiAwareness(nullptr, &awareness);
    EXPECT_EQ(awareness, 0);
}

TEST_F(WinApiTable, WideApiIsDecidedByTheCurrentDirectoryProbe) {
    EXPECT_EQ(WinAPIData.WideApiWorks, 1);
    UnloadWinApiTable();
    // Withholding GetCurrentDirectoryW alone turns WideApiWorks off, even though the other wide
    // exports remain.
    host::WithholdExport("kernel32.dll", "GetCurrentDirectoryW");
    LoadWinApiTable();
    EXPECT_EQ(WinAPIData.WideApiWorks, 0);
}

TEST_F(WinApiTable, ShimsFallBackToNarrowCalls) {
    char16_t wide[1024];
    const host::DWORD n = CallGetCurrentDirectoryW(1024, wide);
    ASSERT_GT(n, 0u);
    const std::u16string expected(wide, n);

    UnloadWinApiTable();
    host::WithholdExport("kernel32.dll", "GetCurrentDirectoryW");
    LoadWinApiTable();
    ASSERT_EQ(WinAPIData.WideApiWorks, 0);
    char16_t narrow[1024] = {};
    // The narrow fallback returns the same length and text as the wide call.
    EXPECT_EQ(CallGetCurrentDirectoryW(1024, narrow), expected.size());
    EXPECT_EQ(std::u16string(narrow), expected);
    EXPECT_EQ(CallGetModuleHandleW(u"kernel32.dll"), WinAPIData.kernel32_module);
    EXPECT_TRUE(CallSetCurrentDirectoryW(expected.c_str()));
    // A folder that does not exist fails through the narrow form as well.
    EXPECT_FALSE(CallSetCurrentDirectoryW(u"no/such/folder/anywhere"));
}

TEST(NarrowTextBuffer, StackUpTo512BytesThenHeap) {
    struct Case {
        std::size_t units;
        std::size_t bytes;
        bool onStack;
    } cases[] = {{0, 16, true}, {82, 508, true}, {83, 514, false}, {1000, 6016, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        const std::u16string text(c.units, u'a');
        NarrowText n(text.c_str());
        EXPECT_EQ(NarrowText::BytesFor(c.units), c.bytes);
        EXPECT_EQ(n.Capacity(), c.bytes);
        EXPECT_EQ(n.OnStack(), c.onStack);
        ASSERT_TRUE(n.Valid());
        EXPECT_EQ(std::string(n.c_str()), std::string(c.units, 'a'));
    }
    // A null text is valid and gives a null c_str.
    NarrowText none(nullptr);
    EXPECT_TRUE(none.Valid());
    EXPECT_EQ(none.c_str(), nullptr);
}

}  // namespace

namespace {

using namespace VuDav;

// A required function is checked once, when the table loads: a host without
// it is named on stderr and the load reports it; an optional one missing is
// only a null entry its callers handle.
TEST(WinApiTableRules, AMissingRequiredFunctionFailsTheLoadLoudly) {
    struct Case {
        const char* function;
        int result;
        const char* message;
    } cases[] = {
        {"EnterCriticalSection", -1, "the host lacks the required function EnterCriticalSection of kernel32"},
        {"Sleep", 0, ""},
    };
    // A missing EnterCriticalSection fails the load with -1 and names the function on stderr; a
    // missing Sleep loads with 0 and writes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        UnloadWinApiTable();
        host::WithholdExport("kernel32.dll", c.function);
        ::testing::internal::CaptureStderr();
        const int result = LoadWinApiTable();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The full table is restored before the expectations run, so the next case and later tests
        // start from a whole table.
        host::ResetWithheld();
        UnloadWinApiTable();
        LoadWinApiTable();
        EXPECT_EQ(result, c.result);
        if (c.message[0]) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST(WinApiTableRules, SleepIsOptional) {
    UnloadWinApiTable();
    host::WithholdExport("kernel32.dll", "Sleep");
    LoadWinApiTable();
    SleepMilliseconds(5);  // returns at once instead of calling a null entry
    host::ResetWithheld();
    UnloadWinApiTable();
    LoadWinApiTable();
}

}  // namespace
