#include "runtime/shell/debug_window.h"

#include <algorithm>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"
#include "vudav/system/window.h"

namespace runtime {

host::HWND DebugDialog = nullptr;

namespace {

const GlobalObjectRegistration kRegistered[] = {
    {"DebugDialog", DebugDialog},
};

// The window's form: 132 x 295 dialog units of the 8-point face; the log
// view, the hint and the save button. These texts are fixed and do not
// pass through the catalogue.
const host::DIALOG_CONTROL kControls[] = {
    {kDebugLogViewId, host::DialogControlKind::TextView, u"", 0, 0, 132, 270},
    {kDebugHintId, host::DialogControlKind::Static, u" F3:デバッグウィンドウ切換", 0, 273, 94, 17},
    {kDebugSaveButtonId, host::DialogControlKind::Button, u"ログ保存", 94, 274, 37, 18},
};
const host::TEXT_DIALOG_TEMPLATE kForm = {u"デバッグウィンドウ", 132, 295, u"MS Shell Dlg", 8, kControls, 3};

}  // namespace

host::BOOL CollectMonitorRect(host::HMONITOR, host::HDC, host::RECT* rect, host::LPARAM list) {
    auto* rects = reinterpret_cast<MonitorRectList*>(list);
    if (!rects || !rect || rects->count >= rects->capacity) return 1;
    std::int32_t* item = rects->items[rects->count++];
    item[0] = rect->left;
    item[1] = rect->top;
    item[2] = rect->right;
    item[3] = rect->bottom;
    return 1;
}

std::u16string DebugWindowText(const std::string& log) {
    const std::size_t start = log.size() > kDebugWindowBytes ? log.size() - kDebugWindowBytes : 0;
    const std::string shown = DecodeBackslashMarkers(log.substr(start));
    return host::Utf8ToUtf16(GameTextToUtf8(shown.c_str(), nullptr, GameLocaleName()));
}

int OpenDebugWindow(host::HINSTANCE instance) {
    // A window still open is replaced, so no dialog is left behind.
    if (DebugWindowOpen && DebugDialog) CloseDebugWindow();
    MainWindowHandle = VuDav::GetLibraryWindowHandle();
    DebugDialog = host::CreateTextDialogW(instance, &kForm, MainWindowHandle, &DebugWindowProc, 0);
    VuDav::SetModelessDialogWindow(DebugDialog);
    if (DebugDialog) {
        host::RECT main{};
        host::GetWindowRect(MainWindowHandle, &main);
        const int x = std::min<int>(main.right + 2, StartMonitorRect[2] - 200);
        host::SetWindowPos(DebugDialog, nullptr, x, main.top, 0, 0, host::SWP_NOSIZE | host::SWP_NOZORDER);
        host::ShowWindow(DebugDialog, host::SW_SHOW);
        host::SetFocus(MainWindowHandle);
    }
    DebugLogText.clear();
    DebugRefreshRequested = 1;
    DebugWindowOpen = 1;
    return 0;
}

void CloseDebugWindow() {
    NoteShellStep("CloseDebugWindow");
    DebugWindowOpen = 0;
    if (DebugDialog) {
        VuDav::SetModelessDialogWindow(nullptr);
        host::DestroyWindow(DebugDialog);
    }
}

void RefreshDebugWindow() {
    if (DebugDialog && DebugWindowOpen == 1) {
        const host::HWND view = host::GetDlgItem(DebugDialog, kDebugLogViewId);
        const int across = host::GetScrollPos(view, host::SB_HORZ);
        host::SendDlgItemMessageW(DebugDialog, kDebugLogViewId, host::WM_SETREDRAW, 0, 0);
        const std::u16string text = DebugWindowText(DebugLogText);
        host::SetDlgItemTextW(DebugDialog, kDebugLogViewId, text.c_str());
        host::SendDlgItemMessageW(DebugDialog, kDebugLogViewId, host::EM_LINESCROLL,
                                  static_cast<host::WPARAM>(across / 6), 65535);
        host::SendDlgItemMessageW(DebugDialog, kDebugLogViewId, host::WM_SETREDRAW, 1, 0);
    }
    DebugRefreshRequested = 0;
}

host::INT_PTR DebugWindowProc(host::HWND dialog, host::UINT message, host::WPARAM wParam, host::LPARAM) {
    if (message == host::WM_CLOSE) {
        DebugWindowOpen = 0;
        VuDav::SetModelessDialogWindow(nullptr);
        host::DestroyWindow(dialog);
    } else if (message == host::WM_COMMAND && host::LOWORD(wParam) == kDebugSaveButtonId) {
        // The notice waits in the game window while the dialog has the
        // focus: the game keeps running meanwhile.
        VuDav::SetRunInBackgroundFlag(1);
        SaveDebugLog();
        VuDav::SetRunInBackgroundFlag(RunInBackgroundSetting);
        host::SetFocus(dialog);
        host::SetFocus(MainWindowHandle);
    }
    return 0;
}

void SaveDebugLog() {
    const std::string& text = DebugLogText;
    // Line ends become single line feeds; the writer stores them as CR LF.
    std::string plain;
    plain.reserve(text.size());
    // Carriage returns before a line feed all go, however many there are,
    // as repeating the pair's replacement until none is left would do.
    for (const char c : text) {
        if (c == '\n')
            while (!plain.empty() && plain.back() == '\r') plain.pop_back();
        plain.push_back(c);
    }
    plain = DecodeBackslashMarkers(std::move(plain));
    WriteTextFile(plain, "DebugLog.txt");
    host::ShellExecuteW(MainWindowHandle, u"open", u"DebugLog.txt", nullptr, nullptr, host::SW_SHOWNORMAL);
    ShowErrorWindow(true, TranslateUIText(u"デバッグウィンドウの内容をDebugLog.txtにセーブしました"), "", "");
}

}  // namespace runtime
