/*
 * Drives a text dialog built from a three-control template (text view, static hint, Save button)
 * that is owned by the fixture's window. RecordingDialogProc logs every message into g_dialogSeen,
 * and only destroys the dialog on WM_CLOSE when g_destroyOnClose is set. PumpDialog runs each
 * message through IsDialogMessageW before dispatching it. The tests cover the dialog's sizing, its
 * close and click handling, the view's scrolling and redraw, and how the hint wraps, reading
 * pixels back from the window surface. ShellOpenTest makes a temporary folder with one file and
 * checks what ShellExecuteW returns and records, including when no desktop is present.
 */
#include "host/window/text_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/file/file.h"
#include "host/module.h"
#include "host/utf.h"
#include "host/window/shell_open.h"
#include "window_fixture.h"

namespace {

using window_test::WindowTest;

// One entry for each message the dialog procedure received, in the order they arrived.
struct DialogSeen {
    host::UINT message;
    host::WPARAM wParam;
};
// The procedure is a plain function, so its log is global and SetUp clears it before each test.
std::vector<DialogSeen> g_dialogSeen;
// When false, WM_CLOSE is only logged and the dialog stays open; when true, the procedure destroys
// the dialog.
bool g_destroyOnClose = false;

// Returns 0 for every message, whatever it was.
host::INT_PTR RecordingDialogProc(host::HWND dialog, host::UINT message, host::WPARAM wParam, host::LPARAM) {
    g_dialogSeen.push_back({message, wParam});
    if (message == host::WM_CLOSE && g_destroyOnClose) host::DestroyWindow(dialog);
    return 0;
}

// Control ids shared by the template and by every lookup through GetDlgItem, GetDlgItemRect and
// SendDlgItemMessageW.
constexpr int kView = 1001, kHint = 1003, kButton = 1005;
// Each entry holds an id, a kind, a text and a rectangle given as x, y, width, height. The view is
// 132 wide, matching the template's width. The button ends at 94 + 37 = 131 across and 274 + 18 =
// 292 down, which keeps it inside the 132 by 295 client.
const host::DIALOG_CONTROL kDialogControls[] = {
    {kView, host::DialogControlKind::TextView, u"", 0, 0, 132, 270},
    {kHint, host::DialogControlKind::Static, u" F3:hint", 0, 273, 94, 17},
    {kButton, host::DialogControlKind::Button, u"Save", 94, 274, 37, 18},
};
// The last field, 3, must match the length of kDialogControls.
const host::TEXT_DIALOG_TEMPLATE kDialogForm = {u"題", 132, 295, u"MS Shell Dlg", 8, kDialogControls, 3};

class TextDialogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_dialogSeen.clear();
        g_destroyOnClose = false;
        // A fatal assertion here ends SetUp, and gtest then skips the test body, so no test runs
        // with a null dialog.
        dialog = host::CreateTextDialogW(nullptr, &kDialogForm, window, &RecordingDialogProc, 77);
        ASSERT_NE(dialog, nullptr);
        host::ShowWindow(dialog, host::SW_SHOW);
    }
    // The loop of the library's message call: dialog messages go through
    // IsDialogMessageW first.
    void PumpDialog() {
        host::MSG m;
        // The guard stops the loop after 1000 messages even if messages keep arriving.
        for (int guard = 0; guard < 1000 && host::PeekMessageW(&m, nullptr, 0, 0, host::PM_REMOVE); ++guard) {
            // A message that IsDialogMessageW consumes is not translated or dispatched a second
            // time.
            if (host::IsDialogMessageW(dialog, &m)) continue;
            host::TranslateMessage(&m);
            host::DispatchMessageW(&m);
        }
    }
    int Count(host::UINT message) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const DialogSeen& s : g_dialogSeen) n += s.message == message;
        return n;
    }
    host::RECT Item(int id) const {
        host::RECT r{};
        // If the id is unknown, r stays all zero because it was value-initialised.
        host::GetDlgItemRect(dialog, id, &r);
        return r;
    }
    host::HWND dialog = nullptr;
};

TEST_F(TextDialogTest, IsSizedFromTheTemplateAndNotResizable) {
    host::RECT client{};
    ASSERT_TRUE(host::GetClientRect(dialog, &client));
    // The view spans the width; the button ends inside the client.
    EXPECT_EQ(Item(kView).right, client.right);
    EXPECT_GT(client.bottom, Item(kButton).bottom);
    EXPECT_GT(client.bottom, client.right * 2);  // 295 units down against 132 across
    // A dialog without WS_THICKFRAME has no sizing border.
    EXPECT_FALSE(static_cast<host::DWORD>(host::GetWindowLongW(dialog, host::GWL_STYLE)) & host::WS_THICKFRAME);
    ASSERT_GE(g_dialogSeen.size(), 1u);
    // WM_INITDIALOG is the first message the procedure receives.
    EXPECT_EQ(g_dialogSeen[0].message, host::WM_INITDIALOG);
    EXPECT_EQ(host::GetDlgCtrlID(host::GetDlgItem(dialog, kButton)), kButton);
    // 999 is not in the template, so no control is found.
    EXPECT_EQ(host::GetDlgItem(dialog, 999), nullptr);
    char16_t caption[8] = {};
    host::GetWindowTextW(dialog, caption, 8);
    EXPECT_EQ(std::u16string(caption), u"題");
}

TEST_F(TextDialogTest, CloseBoxAndButtonArriveAsDialogMessages) {
    // g_destroyOnClose is still false, so the close box only delivers WM_CLOSE.
    host::InjectSdlEvent(test_support::WindowEventFor(dialog, SDL_WINDOWEVENT_CLOSE));
    PumpDialog();
    EXPECT_EQ(Count(host::WM_CLOSE), 1);
    EXPECT_TRUE(host::IsWindow(dialog)) << "a dialog closes only when its procedure destroys it";

    const host::RECT b = Item(kButton);
    // The centre of the button, so both press and release land inside it.
    const int x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
    // A press and a release at the same point inside the button make exactly one WM_COMMAND, with
    // the button's id in the low word and 0 in the high word.
    ASSERT_TRUE(host::PushScriptedMouseButton(dialog, 1, host::TRUE, x, y));
    ASSERT_TRUE(host::PushScriptedMouseButton(dialog, 1, host::FALSE, x, y));
    PumpDialog();
    ASSERT_EQ(Count(host::WM_COMMAND), 1);
    for (const DialogSeen& s : g_dialogSeen) {
        if (s.message == host::WM_COMMAND) {
            EXPECT_EQ(s.wParam, host::MAKEWPARAM(kButton, 0));
        }
    }
    // A press that leaves the button before its release is no click.
    ASSERT_TRUE(host::PushScriptedMouseButton(dialog, 1, host::TRUE, x, y));
    // The release at (2, 2) falls inside the view, not the button, so the count stays at 1.
    ASSERT_TRUE(host::PushScriptedMouseButton(dialog, 1, host::FALSE, 2, 2));
    PumpDialog();
    EXPECT_EQ(Count(host::WM_COMMAND), 1);

    // Now the procedure destroys the dialog on WM_CLOSE. After that, its handle finds no controls
    // and IsDialogMessageW declines messages addressed to it.
    g_destroyOnClose = true;
    host::InjectSdlEvent(test_support::WindowEventFor(dialog, SDL_WINDOWEVENT_CLOSE));
    PumpDialog();
    EXPECT_FALSE(host::IsWindow(dialog));
    EXPECT_EQ(host::GetDlgItem(dialog, kView), nullptr);
    host::MSG m{};
    m.hwnd = dialog;
    EXPECT_FALSE(host::IsDialogMessageW(dialog, &m));
}

TEST_F(TextDialogTest, TextViewScrollsBothWaysAndReportsItsPosition) {
    std::u16string text;
    // 100 lines ending in CR LF, then 300 x's with no line end, which still counts as a line: 101
    // in all.
    for (int i = 0; i < 100; ++i) text += u"line " + host::Utf8ToUtf16(std::to_string(i)) + u"\r\n";
    text += std::u16string(300, u'x');
    ASSERT_TRUE(host::SetDlgItemTextW(dialog, kView, text.c_str()));
    EXPECT_EQ(host::SendDlgItemMessageW(dialog, kView, host::EM_GETLINECOUNT, 0, 0), 101);
    const host::HWND view = host::GetDlgItem(dialog, kView);
    EXPECT_EQ(host::GetScrollPos(view, host::SB_VERT), 0);

    // A scroll of 65535 lines stops at the last page, so the first visible line lies between 51
    // and 100.
    host::SendDlgItemMessageW(dialog, kView, host::EM_LINESCROLL, 0, 65535);
    const int first = static_cast<int>(host::SendDlgItemMessageW(dialog, kView, host::EM_GETFIRSTVISIBLELINE, 0, 0));
    EXPECT_GT(first, 50) << "the end shows";
    EXPECT_LT(first, 101);
    host::SendDlgItemMessageW(dialog, kView, host::EM_LINESCROLL, 0, 65535);
    EXPECT_EQ(host::SendDlgItemMessageW(dialog, kView, host::EM_GETFIRSTVISIBLELINE, 0, 0), first) << "held at the end";

    // The first argument scrolls by columns. The 300-character line is wide enough to move right,
    // and -1000 stops at column 0.
    host::SendDlgItemMessageW(dialog, kView, host::EM_LINESCROLL, 10, 0);
    const int across = host::GetScrollPos(view, host::SB_HORZ);
    EXPECT_GT(across, 0);
    host::SendDlgItemMessageW(dialog, kView, host::EM_LINESCROLL, static_cast<host::WPARAM>(-1000), 0);
    EXPECT_EQ(host::GetScrollPos(view, host::SB_HORZ), 0) << "not before the start";

    // The wheel and the keys scroll it too.
    const host::RECT v = Item(kView);
    // A wheel delta of 120 in the high word, at a point inside the view, moves the view up three
    // lines from the end position.
    host::SendMessageW(dialog, host::WM_MOUSEWHEEL, host::MAKEWPARAM(0, 120), host::MAKELPARAM(v.left + 5, v.top + 5));
    EXPECT_EQ(host::GetScrollPos(view, host::SB_VERT), first - 3);
    host::SendMessageW(dialog, host::WM_KEYDOWN, 0x24, 0);  // Home
    EXPECT_EQ(host::GetScrollPos(view, host::SB_VERT), 0);

    // Its text is kept as given; a short text shows from its start.
    char16_t back[16] = {};
    ASSERT_TRUE(host::SetDlgItemTextW(dialog, kView, u"a\r\nb"));
    // The count of 4 shows CR LF is kept as two characters. A buffer of 2 holds one character and
    // the terminator, so that call returns 1.
    EXPECT_EQ(host::GetDlgItemTextW(dialog, kView, back, 16), 4u);
    EXPECT_EQ(std::u16string(back), u"a\r\nb");
    EXPECT_EQ(host::GetDlgItemTextW(dialog, kView, back, 2), 1u);
    // Two lines fit in the view, so even a scroll to the end leaves the position at 0.
    host::SendDlgItemMessageW(dialog, kView, host::EM_LINESCROLL, 0, 65535);
    EXPECT_EQ(host::GetScrollPos(view, host::SB_VERT), 0);
}

TEST_F(TextDialogTest, ViewIsDrawnWithTextAndRedrawWaitsWhileSwitchedOff) {
    host::SetDlgItemTextW(dialog, kView, u"WWWWWWWW\r\nWWWWWWWW");
    PumpDialog();
    const host::RECT v = Item(kView);
    // Counts pixels whose lowest byte is under 0x80 in the view's first 59 columns, between the
    // given rows.
    auto inkIn = [&](int top, int bottom) {
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = v.left + 1; x < v.left + 60; ++x)
                if ((host::WindowSurfacePixel(dialog, x, y) & 0xFF) < 0x80) ++dark;
        return dark;
    };
    EXPECT_GT(inkIn(v.top + 1, v.top + 30), 10) << "the text is drawn";
    // 200 rows down is far below the two lines of text, where the view shows plain 0xFFFFFFFF.
    EXPECT_EQ(host::WindowSurfacePixel(dialog, v.left + 100, v.top + 200), 0xFFFFFFFFu) << "on white";

    // With redraw off, clearing the text leaves the old ink on the surface; turning redraw back on
    // repaints the view empty.
    host::SendDlgItemMessageW(dialog, kView, host::WM_SETREDRAW, 0, 0);
    host::SetDlgItemTextW(dialog, kView, u"");
    PumpDialog();
    EXPECT_GT(inkIn(v.top + 1, v.top + 30), 10) << "no redraw while switched off";
    host::SendDlgItemMessageW(dialog, kView, host::WM_SETREDRAW, 1, 0);
    PumpDialog();
    EXPECT_EQ(inkIn(v.top + 1, v.top + 30), 0);
}

TEST_F(TextDialogTest, AStaticTextWrapsInsideItsOwnRectangle) {
    const host::RECT h = Item(kHint);
    const host::RECT b = Item(kButton);
    auto dark = [&](int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if ((host::WindowSurfacePixel(dialog, x, y) & 0xFF) < 0x60) ++n;
        return n;
    };
    // Rows below half belong to a second line of the hint.
    const int half = (h.top + h.bottom) / 2;
    PumpDialog();
    // " F3:hint" fits on one line, so the lower half of the hint stays free of ink.
    EXPECT_EQ(dark(h.left + 2, half + 1, h.right - 2, h.bottom - 2), 0) << "a short text keeps to one line";
    // Ink inside the button before the hint changes, kept as the baseline for comparison.
    const int buttonInk = dark(b.left, b.top, b.right, b.bottom);
    // Japanese text (no spaces) and Latin words, each too long for one line.
    for (const char16_t* text : {u" F3:デバッグウィンドウ切換デバッグ", u"one two three four five six seven"}) {
        host::SetDlgItemTextW(dialog, kHint, text);
        PumpDialog();
        // More than 10 dark pixels counts as a drawn line.
        EXPECT_GT(dark(h.left + 2, h.top + 2, h.right - 2, half), 10) << "the first line";
        EXPECT_GT(dark(h.left + 2, half + 1, h.right - 2, h.bottom - 1), 10) << "the rest on a second line";
        // The hint ends at 94 across, where the button begins, so the button's unchanged ink shows
        // the wrapped text stayed inside its own rectangle.
        EXPECT_EQ(dark(b.left, b.top, b.right, b.bottom), buttonInk) << "nothing under the button beside it";
    }
}

// --- The shell's open operation ---

class ShellOpenTest : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX inside folder's own buffer, so folder holds the real name. The
    // file's name contains a space.
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = (tmp && *tmp) ? tmp : "/tmp";
        folder = base + "/shell_open_XXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        file = folder + "/Log file.txt";
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // The file is removed before the folder, because rmdir only removes an empty folder.
    void TearDown() override {
        host::RecordShellOpens(false);
        std::remove(file.c_str());
        ::rmdir(folder.c_str());
    }
    std::string folder, file;
};

TEST_F(ShellOpenTest, OpensExistingFilesAndRefusesTheRest) {
    // While recording, every call logs its request, including refused ones, for
    // TakeRecordedShellOpens to collect.
    host::RecordShellOpens(true);
    const std::u16string dir = host::Utf8ToUtf16(folder);
    struct Case {
        const char16_t* operation;
        const char16_t* name;
        const char16_t* directory;
        std::intptr_t result;
    } cases[] = {
        {u"open", u"Log file.txt", dir.c_str(), 42},
        {nullptr, u"LOG FILE.TXT", dir.c_str(), 42},  // case-insensitive, as the host's files are
        {u"open", u"missing.txt", dir.c_str(), host::SE_ERR_FNF},
        {u"open", nullptr, dir.c_str(), host::SE_ERR_FNF},
        {u"print", u"Log file.txt", dir.c_str(), host::SE_ERR_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        const auto r = reinterpret_cast<std::intptr_t>(host::ShellExecuteW(nullptr, c.operation, c.name, u"; rm -rf x",
                                                                           c.directory, host::SW_SHOWNORMAL));
        EXPECT_EQ(r, c.result) << (c.name ? host::Utf16ToUtf8(c.name) : "null");
    }
    const auto seen = host::TakeRecordedShellOpens();
    // All five calls are recorded. The first two resolve to the same file despite the different
    // case, and the missing name resolves to an empty path.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].resolvedPath, file);
    EXPECT_EQ(seen[1].resolvedPath, file);
    EXPECT_EQ(seen[0].operation, u"open");
    EXPECT_TRUE(seen[2].resolvedPath.empty());
}

TEST_F(ShellOpenTest, WithoutADesktopTheRequestIsLoggedAndNothingWaits) {
    // The previous value is saved so that it can be restored, or unset, at the end. The checks use
    // EXPECT, so the restore always runs.
    const char* saved = std::getenv("SDL_VIDEODRIVER");
    const std::string savedValue = saved ? saved : "";
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The request is written to stderr, so capture starts before the call.
    testing::internal::CaptureStderr();
    const std::u16string path = host::Utf8ToUtf16(file);
    const auto r = reinterpret_cast<std::intptr_t>(
        host::ShellExecuteW(nullptr, u"open", path.c_str(), nullptr, nullptr, host::SW_SHOWNORMAL));
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, host::SE_ERR_NOASSOC);
    EXPECT_NE(written.find("Log file.txt"), std::string::npos);
    if (saved) ::setenv("SDL_VIDEODRIVER", savedValue.c_str(), 1);
    else ::unsetenv("SDL_VIDEODRIVER");
}

// FreeLibrary balances LoadLibraryA after the lookup.
TEST(ShellOpenExports, Shell32ExportsIt) {
    const host::HMODULE shell32 = host::LoadLibraryA("shell32.dll");
    ASSERT_NE(shell32, nullptr);
    EXPECT_NE(host::GetProcAddress(shell32, "ShellExecuteW"), nullptr);
    host::FreeLibrary(shell32);
}

}  // namespace
