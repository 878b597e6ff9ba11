/*
 * Runs the window shims against the test host's fake window system in three setups: with the wide
 * user32 exports present, with those exports withheld, and with user32 missing entirely. The
 * fixture resets the window system and reloads the shim table around every test. TearDown restores
 * withheld exports before its reload, so withholding never carries into the next test.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/testing.h"
#include "vudav/base/win_api.h"

namespace {

using namespace VuDav;

// Default handling only, which is enough for the class to be registered and its window to be
// created, posted to and destroyed.
host::LRESULT Proc(host::HWND w, host::UINT m, host::WPARAM wp, host::LPARAM lp) {
    return host::DefWindowProcW(w, m, wp, lp);
}

class WindowShims : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetWindowSystemForTesting();
        Reload();
    }
    void TearDown() override {
        // Withheld exports come back before the reload, so the table left behind is built from the
        // full module.
        host::ResetWithheld();
        Reload();
        host::ResetWindowSystemForTesting();
    }
    // The table is filled from the exports at load time, so withholding done after SetUp takes
    // effect only after another Reload.
    static void Reload() {
        UnloadWinApiTable();
        LoadWinApiTable();
    }

    // Registers a class, makes a window titled in Japanese, finds it and
    // renames it, all through the shims.
    static void MakeFindAndRename() {
        host::WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = &Proc;
        cls.lpszClassName = u"ShimClass";
        // An ASSERT_ in this void helper returns from the helper only; the calling test goes on
        // with the failure already recorded.
        ASSERT_NE(CallRegisterClassExW(&cls), 0);
        const host::HWND w = CallCreateWindowExW(0, u"ShimClass", u"ゲーム", 0x80CA0000, 0, 0, 100, 100, nullptr,
                                                 nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        // The lookup uses both the class and the Japanese title, so UTF-16 text garbled on the way
        // in or out would find nothing.
        EXPECT_EQ(CallFindWindowW(u"ShimClass", u"ゲーム"), w);
        EXPECT_TRUE(CallSetWindowTextW(w, u"日本語の題"));
        char16_t title[64] = {};
        // The title is read back with the host call, not a shim, so the check is against what the
        // window holds.
        host::GetWindowTextW(w, title, 64);
        EXPECT_EQ(std::u16string(title), u"日本語の題");
        // Setting a value returns the previous one, and a new window's user data starts at 0.
        EXPECT_EQ(CallSetWindowLongW(w, host::GWL_USERDATA, 5), 0);
        EXPECT_EQ(CallGetWindowLongW(w, host::GWL_USERDATA), 5);
        EXPECT_NE(CallLoadCursorW(nullptr, host::MAKEINTRESOURCEW(host::IDC_ARROW_ID)), nullptr);
        host::MSG m;
        EXPECT_TRUE(CallPostMessageW(w, host::WM_USER, 1, 2));
        ASSERT_TRUE(CallPeekMessageW(&m, w, 0, 0, host::PM_REMOVE));
        EXPECT_EQ(m.message, host::WM_USER);
        host::DestroyWindow(w);
        EXPECT_TRUE(CallUnregisterClassW(u"ShimClass", nullptr));
    }
};

TEST_F(WindowShims, WideFormsWhenTheyWork) {
    ASSERT_EQ(WinAPIData.WideApiWorks, 1);
    MakeFindAndRename();
}

TEST_F(WindowShims, WithheldWideExportsDriveTheNarrowForms) {
    for (const char* fn : {"RegisterClassExW", "CreateWindowExW", "FindWindowW", "SetWindowTextW", "SetWindowLongW",
                           "GetWindowLongW", "LoadCursorW", "PostMessageW", "PeekMessageW", "UnregisterClassW"})
        host::WithholdExport("user32.dll", fn);
    Reload();
    // WideApiWorks stays 1 even though the wide pointer is null, and the helper below must still
    // succeed.
    ASSERT_EQ(WinAPIData.WideApiWorks, 1);
    ASSERT_EQ(WinAPIData.CreateWindowExW, nullptr);
    MakeFindAndRename();
}

TEST_F(WindowShims, NeitherFormFailsAsTheSystemWould) {
    // With the module gone the shims have no form to call, and they return what a failing system
    // call would: a null handle or FALSE.
    host::WithholdModule("user32.dll");
    Reload();
    EXPECT_EQ(CallFindWindowW(u"ShimClass", nullptr), nullptr);
    EXPECT_FALSE(CallSetWindowTextW(nullptr, u"x"));
    host::MSG m;
    EXPECT_FALSE(CallPeekMessageW(&m, nullptr, 0, 0, host::PM_REMOVE));
}

}  // namespace
