#include "runtime/shell/debug_window.h"

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/testing.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/text_conversion.h"
#include "runtime/shell/error_window.h"
#include "runtime/state/system_state.h"
#include "library_window_fixture.h"
#include "test_support/runtime_globals.h"
#include "test_support/window_events.h"
#include "test_support/temp_dir.h"
#include "vudav/system/window.h"

namespace {

using namespace runtime;

// The notice's wait: each message call notes whether running in the
// background was on; the first poll dismisses it.
struct NoticeScript {
    // One entry for each call of the first hook: the run-in-background flag at that moment. The
    // save test expects every entry to be 1.
    std::vector<int> backgroundDuringWait;
    std::vector<std::string> drawn;
};
// The hooks are captureless lambdas in a const table, so they reach the test's script through this
// pointer. SetUp sets it before the hooks can run, and TearDown clears it.
NoticeScript* g_notice = nullptr;

const ErrorWindowHooks kNoticeHooks = {
    [] {
        g_notice->backgroundDuringWait.push_back(VuDav::GetRunInBackgroundFlag());
        return 0;
    },
    [] { return 0; },
    [] {
        // Resets the whole input state first, so only the decide button reads as pressed and the
        // notice's wait ends on this poll.
        GameInput = Game_InputState();
        GameInput.buttonPressed[kInputDecide] = 1;
    },
    [](int) {},
    [](const std::string& text) { return static_cast<int>(text.size()); },
    [] {},
    [](int, int, const std::string& text) { g_notice->drawn.push_back(text); },
    [] {},
};

class DebugWindowTest : public test_support::CurrentDirTest {
protected:
    DebugWindowTest() : CurrentDirTest("vddebugwin") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        host::ResetWindowSystemForTesting();
        g_notice = &notice;
        // The hooks are installed before InstallErrorWindow, so the error window uses them from
        // its first message.
        SetErrorWindowHooks(&kNoticeHooks);
        InstallErrorWindow();
        UILanguage = 0;
        TextCodePageIndex = 1;
        GameSystemState.SceneState = 1;
        // The tests treat index 2 as the monitor's right edge; 1920 leaves room to the right of
        // the game window.
        StartMonitorRect[0] = StartMonitorRect[1] = StartMonitorRect[3] = 0;
        StartMonitorRect[2] = 1920;
        // Saved here and restored in TearDown, because the save test sets the flag to 0.
        savedBackground = VuDav::GetRunInBackgroundFlag();
        host::RecordShellOpens(true);
        host::RecordMessageBoxes(true);
    }
    void TearDown() override {
        // Closes a window a test left open, so the window-system reset below starts from no
        // dialog.
        if (DebugWindowOpen) CloseDebugWindow();
        host::RecordShellOpens(false);
        host::RecordMessageBoxes(false);
        VuDav::SetRunInBackgroundFlag(savedBackground);
        // Clears the hooks, gate and error hook so that no later test calls into a g_notice that
        // is now null.
        SetErrorWindowHooks(nullptr);
        SetErrorWindowHook(nullptr);
        SetErrorReportGate(nullptr);
        g_notice = nullptr;
        host::ResetWindowSystemForTesting();
        CurrentDirTest::TearDown();
    }
    std::u16string ViewText() const {
        std::u16string text(5000, u'\0');
        const auto n = host::GetDlgItemTextW(DebugDialog, kDebugLogViewId, text.data(), 5000);
        // n is the count of characters copied, so the trailing zeros of the 5000-character buffer
        // are cut off.
        text.resize(n);
        return text;
    }
    int ViewPos(int bar) const { return host::GetScrollPos(host::GetDlgItem(DebugDialog, kDebugLogViewId), bar); }
    int ViewFirstLine() const {
        return static_cast<int>(
            host::SendDlgItemMessageW(DebugDialog, kDebugLogViewId, host::EM_GETFIRSTVISIBLELINE, 0, 0));
    }

    test_support::RuntimeGlobalsGuard globals;
    NoticeScript notice;
    int savedBackground = 0;
};

// Worked placement: left = min(game right + 2, monitor right - 200). The game's right edge is 0
// here, so 1920 gives 2, 100 gives -100 and 0 gives -200.
TEST_F(DebugWindowTest, OpeningEmptiesTheLogAndPlacesTheWindowBesideTheGame) {
    struct Case {
        std::int32_t monitorRight;
        int x;
        const char* what;
    } cases[] = {
        {1920, 2, "right of the game window (none here: its right edge counts 0)"},
        {100, -100, "no further right than 200 before the monitor's edge"},
        {0, -200, "no monitor rectangle recorded"},
    };
    for (const Case& c : cases) {
        StartMonitorRect[2] = c.monitorRight;
        // Filled in beforehand, so the test can see that opening empties the log and raises the
        // refresh request.
        DebugLogText = "old text\r\n";
        DebugRefreshRequested = 0;
        ASSERT_EQ(OpenDebugWindow(nullptr), 0);
        ASSERT_NE(DebugDialog, nullptr);
        EXPECT_TRUE(host::IsWindowVisible(DebugDialog));
        host::RECT r{};
        host::GetWindowRect(DebugDialog, &r);
        EXPECT_EQ(r.left, c.x) << c.what;
        EXPECT_EQ(r.top, 0) << c.what;
        EXPECT_EQ(DebugLogText, "");
        EXPECT_EQ(DebugRefreshRequested, 1);
        EXPECT_EQ(DebugWindowOpen, 1);
        CloseDebugWindow();
        EXPECT_EQ(DebugWindowOpen, 0);
        EXPECT_FALSE(host::IsWindow(DebugDialog));
    }
}

TEST_F(DebugWindowTest, OpeningWhileOpenReplacesTheWindow) {
    OpenDebugWindow(nullptr);
    const host::HWND first = DebugDialog;
    OpenDebugWindow(nullptr);
    EXPECT_NE(DebugDialog, first);
    EXPECT_FALSE(host::IsWindow(first)) << "no dialog is left behind";
    EXPECT_TRUE(host::IsWindow(DebugDialog));
    EXPECT_EQ(DebugWindowOpen, 1);
}

TEST_F(DebugWindowTest, RefreshShowsTheLastTwoThousandBytesAndTheEnd) {
    OpenDebugWindow(nullptr);
    std::string log;
    // Each line is 8 bytes, and the log is cut to exactly 2500 bytes. The view gets bytes 500 to
    // 2499, and 500 % 8 = 4, so the first line shown starts mid-line.
    for (int i = 0; log.size() < 2500; ++i) log += "line " + std::to_string(i % 10) + "\r\n";
    log.resize(2500);
    struct Case {
        std::string log;
        std::u16string shown;
        const char* what;
    } cases[] = {
        {log, host::Utf8ToUtf16(log.substr(500)), "2500 bytes: bytes 500 to 2499, a partial first line"},
        {"a\x01\x02\x01" "b\r\n", u"a\\b\r\n", "backslash markers turned back"},
        {"", u"", "empty"},
    };
    for (const Case& c : cases) {
        DebugLogText = c.log;
        DebugRefreshRequested = 1;
        RefreshDebugWindow();
        EXPECT_EQ(DebugRefreshRequested, 0) << c.what;
        EXPECT_EQ(ViewText(), c.shown) << c.what;
    }
    // The end shows, and the horizontal position survives a refresh.
    DebugLogText = log + std::string(400, 'w') + "\r\n";
    RefreshDebugWindow();
    const int lines = static_cast<int>(
        host::SendDlgItemMessageW(DebugDialog, kDebugLogViewId, host::EM_GETLINECOUNT, 0, 0));
    EXPECT_GT(ViewFirstLine(), 0);
    const int firstAtEnd = ViewFirstLine();
    // EM_LINESCROLL takes characters across in wParam and lines down in lParam: first five lines
    // up, then 20 characters right.
    host::SendDlgItemMessageW(DebugDialog, kDebugLogViewId, host::EM_LINESCROLL, 0, -5);
    host::SendDlgItemMessageW(DebugDialog, kDebugLogViewId, host::EM_LINESCROLL, 20, 0);
    const int across = ViewPos(host::SB_HORZ);
    ASSERT_GT(across, 0);
    DebugLogText += "more\r\n";
    RefreshDebugWindow();
    const int linesNow = static_cast<int>(
        host::SendDlgItemMessageW(DebugDialog, kDebugLogViewId, host::EM_GETLINECOUNT, 0, 0));
    // Although the view was scrolled up, the refresh puts it back at the end: the gap between the
    // line count and the first visible line is unchanged.
    EXPECT_EQ(linesNow - ViewFirstLine(), lines - firstAtEnd) << "still at the end";
    EXPECT_GT(ViewPos(host::SB_HORZ), 0);
    EXPECT_LE(ViewPos(host::SB_HORZ), across);
}

TEST_F(DebugWindowTest, ClosedWindowRefreshOnlyClearsTheRequestAndReportsAreKept) {
    OpenDebugWindow(nullptr);
    // WM_CLOSE goes through the dialog's own procedure, as a click on the close box would.
    host::SendMessageW(DebugDialog, host::WM_CLOSE, 0, 0);  // the close box
    EXPECT_EQ(DebugWindowOpen, 0);
    EXPECT_FALSE(host::IsWindow(DebugDialog));
    DebugLogText = "kept\r\n";
    DebugRefreshRequested = 1;
    RefreshDebugWindow();
    EXPECT_EQ(DebugRefreshRequested, 0);
    EXPECT_EQ(DebugLogText, "kept\r\n");
    // An error report reaches the log while the window is closed.
    ShowErrorWindow(false, "report", "", "");
    EXPECT_NE(DebugLogText.find("report"), std::string::npos);
    // Opening again gives a fresh, empty window.
    OpenDebugWindow(nullptr);
    RefreshDebugWindow();
    EXPECT_TRUE(host::IsWindow(DebugDialog));
    EXPECT_EQ(ViewText(), u"");
    EXPECT_EQ(DebugLogText, "");
}

TEST_F(DebugWindowTest, SaveButtonWritesTheLogOpensItAndShowsTheNotice) {
    // Both the setting and the flag start at 0, so the 1 seen during the wait must come from the
    // save, and the 0 afterwards from restoring the setting.
    RunInBackgroundSetting = 0;
    VuDav::SetRunInBackgroundFlag(0);
    OpenDebugWindow(nullptr);
    // Traced against the expected file: the 01 02 01 marker becomes a backslash, "\r\r\n" becomes
    // "\r\n", a lone "\r" stays as it is and a lone "\n" becomes "\r\n".
    DebugLogText = std::string("one\r\ntwo\x01\x02\x01three\r\r\nfour\rfive\n");
    host::SendMessageW(DebugDialog, host::WM_COMMAND, host::MAKEWPARAM(kDebugSaveButtonId, 0), 0);
    EXPECT_EQ(Get("DebugLog.txt"), "one\r\ntwo\\three\r\nfour\rfive\r\n");
    const auto opened = host::TakeRecordedShellOpens();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].file, u"DebugLog.txt");
    EXPECT_EQ(opened[0].operation, u"open");
    EXPECT_FALSE(opened[0].resolvedPath.empty());
    // The notice waited with running in the background on, and the game's
    // setting came back afterwards.
    ASSERT_FALSE(notice.backgroundDuringWait.empty());
    for (int flag : notice.backgroundDuringWait) EXPECT_EQ(flag, 1);
    EXPECT_EQ(VuDav::GetRunInBackgroundFlag(), 0);
    const std::string text = TranslateUIText(u"デバッグウィンドウの内容をDebugLog.txtにセーブしました");
    ASSERT_FALSE(notice.drawn.empty());
    EXPECT_EQ(notice.drawn[0], text);
    // The log holds game-encoded text, so the notice's UTF-8 text is converted before the search.
    EXPECT_NE(DebugLogText.find(Utf8ToGameText(text.c_str(), GameLocaleName())), std::string::npos)
        << "the notice is logged too";
    EXPECT_NE(Get("Game_ErrorLog.txt").find(text), std::string::npos);
    EXPECT_TRUE(host::TakeRecordedMessageBoxes().empty());
}

TEST_F(DebugWindowTest, UnwritableLogFileReportsAndTheGameGoesOn) {
    // A folder standing at the file's path makes opening the file for writing fail.
    ASSERT_EQ(::mkdir((root_ + "/DebugLog.txt").c_str(), 0755), 0);  // a folder where the file would go
    OpenDebugWindow(nullptr);
    DebugLogText = "x\r\n";
    SaveDebugLog();
    const auto boxes = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(host::Utf16ToUtf8(boxes[0].text).find("DebugLog.txt"), std::string::npos);
    EXPECT_EQ(host::TakeRecordedShellOpens().size(), 1u) << "the open follows all the same";
    EXPECT_FALSE(notice.drawn.empty()) << "and the notice";
    // The scene state is unchanged, so the failed write did not stop the game.
    EXPECT_EQ(GameSystemState.SceneState, 1);
}

TEST_F(DebugWindowTest, AReadOnlyLogFileIsReportedAndNeitherItNorTheLogIsLost) {
    const std::string path = root_ + "/DebugLog.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "kept\r\n";
    }
    // Read-only, so the save's write fails and the old contents must survive.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    OpenDebugWindow(nullptr);
    DebugLogText = "line one\r\nline two\r\n";
    SaveDebugLog();
    const auto boxes = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(host::Utf16ToUtf8(boxes[0].text).find("DebugLog.txt"), std::string::npos);
    EXPECT_EQ(Get("DebugLog.txt"), "kept\r\n") << "the read-only file is not overwritten";
    // rfind with position 0 tests for a prefix: the log still starts with its lines, whatever the
    // notice appended after them.
    EXPECT_EQ(DebugLogText.rfind("line one\r\nline two\r\n", 0), 0u) << "the log in memory is kept for a later save";
    EXPECT_EQ(GameSystemState.SceneState, 1);
    // Writable again: the next save writes the whole log.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // Drops the first save's recorded shell open, so the record is empty before the second save.
    host::TakeRecordedShellOpens();
    SaveDebugLog();
    // A prefix check again, because the saved log now also carries the notice lines added after
    // the failed save.
    EXPECT_EQ(Get("DebugLog.txt").rfind("line one\r\nline two\r\n", 0), 0u);
    EXPECT_TRUE(host::TakeRecordedMessageBoxes().empty());
}

TEST_F(DebugWindowTest, HugeLogsWithStrayBytesRefreshAtTheCostOfTheirEnd) {
    OpenDebugWindow(nullptr);
    std::string log;
    log.reserve(3 << 20);
    // 3 MiB of varied bytes: 7919 is odd, so every 256 consecutive values of i give each byte
    // value once, invalid sequences included.
    for (std::size_t i = 0; i < (3u << 20); ++i) log.push_back(static_cast<char>((i * 7919u) % 256));
    // Leaves only part of a backslash marker at the very end, where the tail is cut.
    log += "\x01\x02";  // a marker cut off at the end
    DebugLogText = log;
    RefreshDebugWindow();
    // However bad the bytes, the view never holds more than kDebugWindowBytes characters.
    EXPECT_LE(ViewText().size(), kDebugWindowBytes);
    EXPECT_EQ(DebugRefreshRequested, 0);
    // Index 0 sends the second refresh through the system code page's conversion instead.
    TextCodePageIndex = 0;  // the system's code page
    RefreshDebugWindow();
    EXPECT_LE(ViewText().size(), kDebugWindowBytes);
}

// With the library's window: the dialog stands beside it and its messages
// arrive inside the library's message call.
class DebugWindowBesideTheGame : public test_support::CurrentDirTest {
protected:
    DebugWindowBesideTheGame() : CurrentDirTest("vddebuglib") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        // Saved before the library starts, so EndLibraryInWindow can put the system state back.
        savedSystem_ = VuDav::SystemState;
        ASSERT_TRUE(test_support::StartLibraryInWindow(u"DebugWindowBeside", 640, 480));
        host::RecordShellOpens(true);
    }
    void TearDown() override {
        if (DebugWindowOpen) CloseDebugWindow();
        host::RecordShellOpens(false);
        test_support::EndLibraryInWindow(savedSystem_);
        CurrentDirTest::TearDown();
    }
    test_support::RuntimeGlobalsGuard globals;
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_;
};

TEST_F(DebugWindowBesideTheGame, PlacedBesideTheGameWindowAndClosedThroughTheMessageCall) {
    StartMonitorRect[2] = 4000;
    OpenDebugWindow(nullptr);
    ASSERT_NE(DebugDialog, nullptr);
    // The runtime's main window is the library's window, so placement is measured against a real
    // rectangle.
    EXPECT_EQ(MainWindowHandle, VuDav::GetLibraryWindowHandle());
    host::RECT game{}, dialog{};
    host::GetWindowRect(MainWindowHandle, &game);
    host::GetWindowRect(DebugDialog, &dialog);
    EXPECT_EQ(dialog.left, game.right + 2);
    EXPECT_EQ(dialog.top, game.top);
    // Opening the dialog hands the keyboard focus back to the game window.
    EXPECT_EQ(host::GetFocus(), MainWindowHandle) << "the focus goes back to the game";
    // Near the monitor's right edge it stays 200 pixels inside.
    CloseDebugWindow();
    // Traced: the monitor's right edge is the game's right edge + 100, so the left edge is (game
    // right + 100) - 200 = game right - 100, which is less than game right + 2.
    StartMonitorRect[2] = game.right + 100;
    OpenDebugWindow(nullptr);
    host::GetWindowRect(DebugDialog, &dialog);
    EXPECT_EQ(dialog.left, game.right - 100);

    // The close box arrives inside the library's message call.
    host::InjectSdlEvent(test_support::WindowEventFor(DebugDialog, SDL_WINDOWEVENT_CLOSE));
    // The close event is only handled inside ProcessLibraryMessages, so the loop pumps up to five
    // times until the window reports closed.
    for (int i = 0; i < 5 && DebugWindowOpen; ++i) VuDav::ProcessLibraryMessages();
    EXPECT_EQ(DebugWindowOpen, 0);
    EXPECT_FALSE(host::IsWindow(DebugDialog));
    EXPECT_TRUE(host::IsWindow(MainWindowHandle)) << "the game window stays";
}

}  // namespace
