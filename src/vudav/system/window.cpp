// The library's main window: class and creation, the window procedure,
// activation, the cursor, the clipboard and the window's end.
#include "vudav/system/window.h"

#include <algorithm>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/timer.h"
#include "vudav/input/input.h"
#include "vudav/input/input_chars.h"
#include "vudav/input/joypad.h"
#include "vudav/input/text_input.h"
#include "vudav/system/neighbours.h"
#include "vudav/system/system_internal.h"

namespace VuDav {

// The single record that the window procedure, the activation steps, the cursor calls and the
// coordinate conversions all read and write, so a rectangle or flag changed by one message is what
// the next call sees.
LIBRARY_SYSTEM_STATE SystemState;
int g_libraryInitialized = 0;
int g_startupInProgress = 0;
// Set by WM_DESTROY, by a failed class registration and by SetEndRequestFlag; only
// ClearEndRequestFlag resets it, and GetEndRequestFlag reports it.
int g_endRequest = 0;

namespace {

// Compared with SystemState.osCode: at or above it, repeated characters within 40 ms are dropped
// and input that the IME is handling is skipped.
constexpr int kWindows10 = 0x10C;
// Messages with this number go to HandleNetworkSocketMessage, and its result is returned without
// default processing.
constexpr std::uint32_t kNetworkSocketMessage = 0x0505;

// Virtual keys the text input takes as control codes.
struct ControlKey {
    host::WPARAM vk;
    char16_t code;
};
// ControlKeyStep scans this table in order on each WM_KEYDOWN; the first entry whose key matches
// supplies the pushed code, and a key that is not listed pushes nothing.
constexpr ControlKey kControlKeys[] = {
    {0x2E, 0x10}, {0x25, 0x1D}, {0x27, 0x1C}, {0x26, 0x1E}, {0x28, 0x1F},
    {0x24, 0x1A}, {0x23, 0x19}, {0x21, 0x17}, {0x22, 0x15},
};

// Extents used to keep the client size when the window moves and to centre the screen inside a
// maximised window.
int Width(const host::RECT& r) { return r.right - r.left; }
int Height(const host::RECT& r) { return r.bottom - r.top; }

// Refreshes windowRect before sizing and moving are handled, because WM_MOVING in scaled full
// screen copies this rectangle back over the proposed one.
void RecordWindowRect() {
    if (WinAPIData.GetWindowRect && SystemState.mainWindow)
        WinAPIData.GetWindowRect(SystemState.mainWindow, &SystemState.windowRect);
}

// The flag makes repeated starts harmless; the inactive state is applied at once through
// ProcessWindowActivation with internal set to 1, not queued.
void StartPseudoDeactivation() {
    if (SystemState.pseudoDeactivated) return;
    SystemState.pseudoDeactivated = 1;
    ProcessWindowActivation(0, nullptr, 0, 1);
}

// The reactivation goes through QueueWindowActivation, so inside the message call it waits in the
// ring; WM_SETCURSOR calls this, so the first cursor message after a menu or move ends the state.
void EndPseudoDeactivation() {
    if (!SystemState.pseudoDeactivated) return;
    SystemState.pseudoDeactivated = 0;
    QueueWindowActivation(1, nullptr, 0, 1);
}

// Hides the system cursor until its display counter is below 0, or shows it
// until it is 0 or more.
void HideSystemCursor() {
    if (!WinAPIData.ShowCursor) return;
    // ShowCursor returns the display counter after its change, so the loop stops once it is
    // negative; the guard caps it at 64 calls. Example: a counter of 2 takes three calls (1, 0,
    // -1).
    for (int guard = 0; guard < 64 && WinAPIData.ShowCursor(host::FALSE) >= 0; ++guard) {
    }
}

void ShowSystemCursor() {
    if (!WinAPIData.ShowCursor) return;
    // Same bound in the other direction: a counter of -3 takes three calls (-2, -1, 0) and the
    // loop stops at 0.
    for (int guard = 0; guard < 64 && WinAPIData.ShowCursor(host::TRUE) < 0; ++guard) {
    }
}

void CursorStep() {
    // The cursor is hidden only while the applied setting is hidden and either the window is full
    // screen or the pointer is over the client area; in windowed mode it stays visible over the
    // frame and the desktop.
    if (!SystemState.cursorApplied && (!SystemState.settings.windowMode || IsCursorInClientArea())) {
        if (WinAPIData.SetCursor) WinAPIData.SetCursor(nullptr);
        HideSystemCursor();
    } else {
        ShowSystemCursor();
    }
}

// WM_ mouse coordinates are client-relative; in windowed or scaling mode 0 the client origin is
// added because the conversion below subtracts it again. Example: origin (100, 50), click at (10,
// 20) gives (110, 70), and the conversion returns to (10, 20) before dividing by the scale rates.
void MouseStep(host::UINT message, host::LPARAM lParam) {
    int x = host::GET_X_LPARAM(lParam);
    int y = host::GET_Y_LPARAM(lParam);
    if (WindowedOrScalingMode0()) {
        x += SystemState.clientRect.left;
        y += SystemState.clientRect.top;
    }
    ConvertWindowPosToDrawScreenPos(x, y, &x, &y);
    int button = 0, up = 0;
    // Buttons are coded 1, 2 and 4; a mouse move leaves button at 0, so only the cursor step runs
    // for it.
    switch (message) {
    case host::WM_LBUTTONDOWN: button = 1; break;
    case host::WM_LBUTTONUP: button = 1, up = 1; break;
    case host::WM_RBUTTONDOWN: button = 2; break;
    case host::WM_RBUTTONUP: button = 2, up = 1; break;
    case host::WM_MBUTTONDOWN: button = 4; break;
    case host::WM_MBUTTONUP: button = 4, up = 1; break;
    default: break;
    }
    if (button) {
        // A click is logged only on a press, while the button event log gets both presses and
        // releases.
        if (!up) AddMouseClickLog(button, x, y);
        AddMouseButtonEventLog(up, button, x, y);
    }
    CursorStep();
}

void WheelStep(host::WPARAM wParam) {
    const int delta = host::GET_WHEEL_DELTA_WPARAM(wParam);
    int& wheel = SystemState.wheel;
    // A change of direction throws away what was gathered instead of subtracting from it. Example:
    // wheel 240 and a delta of -120 gives -120, not 120.
    if ((delta < 0 && wheel > 0) || (delta > 0 && wheel < 0)) wheel = delta;
    else wheel += delta;
}

// Only on osCode at or above kWindows10 and only for the same code as the last one noted. Control
// keys use 40 ms inclusively, characters exclusively: a repeat exactly 40 ms later is dropped as a
// control key but kept as a character.
bool RepeatedTooSoon(int code, int window, bool inclusive) {
    if (SystemState.osCode < kWindows10 || code != SystemState.lastCharCode) return false;
    const int elapsed = GetNowMilliseconds() - SystemState.lastCharTime;
    return inclusive ? elapsed <= window : elapsed < window;
}

// Stamps the code and time that RepeatedTooSoon compares against; called only when a code is about
// to be pushed.
void NoteChar(int code) {
    SystemState.lastCharCode = code;
    SystemState.lastCharTime = GetNowMilliseconds();
}

void ControlKeyStep(host::WPARAM vk) {
    // A full character ring drops the key; on Windows 10 and later an IME composition also
    // suppresses control codes.
    if (IsInputCharRingFull()) return;
    if (SystemState.osCode >= kWindows10 && IsImeComposing()) return;
    for (const ControlKey& k : kControlKeys) {
        if (k.vk != vk) continue;
        if (RepeatedTooSoon(k.code, 40, true)) return;
        NoteChar(k.code);
        PushInputChar(k.code);
        return;
    }
}

void CharacterStep(host::WPARAM wParam) {
    // Only the low 16 bits of wParam are taken as the character.
    const int c = static_cast<int>(wParam & 0xFFFF);
    // On Windows 10 and later, printable characters while the IME is open, and any character while
    // it is composing, are not pushed here.
    if (SystemState.osCode >= kWindows10 && ((c >= 0x20 && IsImeOpen()) || IsImeComposing())) return;
    if (RepeatedTooSoon(c, 40, false)) return;
    NoteChar(c);
    // A line feed is pushed as a carriage return, so both forms of enter give the same code; it
    // never reaches the switch below.
    if (c == 0x0A) {
        PushInputChar(0x0D);
        return;
    }
    switch (c) {
    // Only these control codes pass; every other code below 0x20 is dropped, and codes from 0x20
    // up are pushed as they are.
    case 0x01: case 0x03: case 0x08: case 0x09: case 0x0D: case 0x10: case 0x16: case 0x18: case 0x1B:
        PushInputChar(static_cast<char16_t>(c));
        return;
    default:
        if (c >= 0x20) PushInputChar(static_cast<char16_t>(c));
        return;
    }
}

void TouchStep(host::WPARAM wParam, host::LPARAM lParam) {
    if (!WinAPIData.GetTouchInputInfo) return;
    // The low word of wParam is the number of touch points; up to 16 fit on the stack, more need a
    // heap block that is freed at the end.
    const int count = host::LOWORD(wParam);
    if (count <= 0) return;
    host::TOUCHINPUT stack[16];
    host::TOUCHINPUT* inputs = stack;
    if (count > 16) {
        inputs = static_cast<host::TOUCHINPUT*>(VD_ALLOC(static_cast<std::size_t>(count) * sizeof(host::TOUCHINPUT)));
        if (!inputs) return;  // touch is dropped when its block cannot be had
    }
    const auto handle = reinterpret_cast<host::HTOUCHINPUT>(lParam);
    if (WinAPIData.GetTouchInputInfo(handle, static_cast<host::UINT>(count), inputs, sizeof(host::TOUCHINPUT))) {
        TOUCH_INPUT_RECORD record{};
        // The record's time is the input's millisecond time multiplied by 1000.
        record.time = static_cast<std::int64_t>(inputs[0].dwTime) * 1000;
        // Points being lifted are skipped, and at most TOUCH_POINT_MAX points are kept even when
        // more arrive.
        for (int i = 0; i < count && record.pointCount < TOUCH_POINT_MAX; ++i) {
            if (inputs[i].dwFlags & host::TOUCHEVENTF_UP) continue;
            TOUCH_POINT& p = record.points[record.pointCount++];
            p.id = static_cast<int>(inputs[i].dwID);
            // Touch coordinates come in hundredths of a pixel. Example: x 123456 becomes 1234
            // before conversion to draw-screen coordinates.
            ConvertWindowPosToDrawScreenPos(inputs[i].x / 100, inputs[i].y / 100, &p.x, &p.y);
        }
        RecordTouchInput(record);
    }
    // The handle is closed whether or not the information could be read.
    if (WinAPIData.CloseTouchInputHandle) WinAPIData.CloseTouchInputHandle(handle);
    if (inputs != stack) VD_FREE(inputs);
}

void RequestClose() {
    // WM_CLOSE is posted once; closeRequested stops a second post until CreateLibraryWindow clears
    // it for a new window.
    if (SystemState.closeRequested) return;
    SystemState.closeRequested = 1;
    CallPostMessageW(SystemState.mainWindow, host::WM_CLOSE, 0, 0);
}

void MoveProcessing(host::LPARAM lParam) {
    const int x = host::GET_X_LPARAM(lParam), y = host::GET_Y_LPARAM(lParam);
    host::RECT& c = SystemState.clientRect;
    // Only the origin changes and the size is kept. Example: a 640x480 client at (0, 0) moved to
    // (200, 100) becomes {200, 100, 840, 580}.
    const int w = Width(c), h = Height(c);
    c = {x, y, x + w, y + h};
    // When the draw target handle is -4, the screen mask flag is switched off and then set back to
    // its previous value.
    if (GetDrawTargetHandle() == -4) {
        const int mask = GetUseScreenMaskFlag();
        SetUseScreenMaskFlag(0);
        SetUseScreenMaskFlag(mask);
    }
}

void PaintProcessing(host::HDC dc, const host::RECT& rect) {
    // Before start-up completes, the dirty rectangle is filled with the background colour when one
    // is set, otherwise with black; the brush is made and deleted on each paint.
    if (!g_libraryInitialized) {
        const SCREEN_SETTINGS& s = ScreenSettings;
        const host::COLORREF colour = s.BackgroundSet ? host::RGB(s.BackgroundRed, s.BackgroundGreen, s.BackgroundBlue)
                                                      : host::RGB(0, 0, 0);
        if (WinAPIData.CreateSolidBrush && WinAPIData.FillRect) {
            const host::HBRUSH brush = WinAPIData.CreateSolidBrush(colour);
            WinAPIData.FillRect(dc, &rect, brush);
            if (WinAPIData.DeleteObject) WinAPIData.DeleteObject(brush);
        }
        return;
    }
    if (GetDrawTargetHandle() != -2) return;
    // A repaint shows the last frame at once: the v-blank wait is off for it
    // (the setter refuses while the library runs).
    const int noWait = ScreenSettings.NoWaitVSync;
    // Restored at the end of this function, so the change lasts only for this repaint.
    ScreenSettings.NoWaitVSync = 1;
    host::RECT client{};
    if (WinAPIData.GetClientRect) WinAPIData.GetClientRect(SystemState.mainWindow, &client);
    const int now = GetNowMilliseconds();
    // A repaint covering the whole client area flips at once. The first partial repaint only marks
    // one as pending; later partial ones flip once more than 64 ms have passed. Example: partial
    // repaints at 1000, 1050 and 1070 ms: the first marks, the second does nothing, the third
    // flips (70 > 64).
    if (rect.left <= 0 && rect.top <= 0 && rect.right >= client.right && rect.bottom >= client.bottom) {
        PresentAndFlip();
        SystemState.lastRepaintTime = now;
    } else if (!SystemState.repaintPending) {
        SystemState.repaintPending = 1;
        SystemState.lastRepaintTime = now;
    } else if (now - SystemState.lastRepaintTime > 64) {
        PresentAndFlip();
        SystemState.lastRepaintTime = now;
    }
    ScreenSettings.NoWaitVSync = noWait;
}

// Whether a window other than the main one belongs to this process.
bool OwnWindow(host::HWND other) {
    // Compares process ids; a failed lookup on either window, or a zero id for ours, counts as not
    // our own.
    if (!other || !SystemState.mainWindow || !WinAPIData.GetWindowThreadProcessId) return false;
    host::DWORD ours = 0, theirs = 0;
    WinAPIData.GetWindowThreadProcessId(SystemState.mainWindow, &ours);
    return WinAPIData.GetWindowThreadProcessId(other, &theirs) != 0 && ours != 0 && theirs == ours;
}

// Every message handled with break, and every message not listed, ends in the system's default
// procedure.
host::LRESULT Default(host::HWND w, host::UINT m, host::WPARAM wp, host::LPARAM lp) {
    return CallDefWindowProcW(w, m, wp, lp);
}

}  // namespace

int WindowedOrScalingMode0() {
    // The exact complement of IsFullScreenScaled: in these modes clientRect is kept in desktop
    // coordinates and window messages carry coordinates that match it.
    return (SystemState.settings.windowMode || GetFullScreenScalingModeInUse() == 0) ? 1 : 0;
}

int IsFullScreenScaled() {
    return (!SystemState.settings.windowMode && GetFullScreenScalingModeInUse() != 0) ? 1 : 0;
}

int ReadClientRectOnDesktop(host::RECT* out) {
    // Returns -1, leaving out untouched, when there is no window, a needed call is missing or
    // GetClientRect fails; both corners are converted so the result is in desktop coordinates.
    if (!SystemState.mainWindow || !WinAPIData.GetClientRect || !WinAPIData.ClientToScreen) return -1;
    host::RECT c;
    if (!WinAPIData.GetClientRect(SystemState.mainWindow, &c)) return -1;
    host::POINT a{c.left, c.top}, b{c.right, c.bottom};
    WinAPIData.ClientToScreen(SystemState.mainWindow, &a);
    WinAPIData.ClientToScreen(SystemState.mainWindow, &b);
    *out = {a.x, a.y, b.x, b.y};
    return 0;
}

host::LRESULT CALLBACK_LibraryWindowProc(host::HWND window, host::UINT message, host::WPARAM wParam,
                                         host::LPARAM lParam) {
    // hookHandled is cleared before each call so a value set for an earlier message does not carry
    // over; when the hook sets it through SetWindowMessageHookHandled, its result is returned and
    // nothing below runs.
    if (SystemState.settings.messageHook) {
        SystemState.hookHandled = 0;
        const host::LRESULT r = SystemState.settings.messageHook(window, message, wParam, lParam);
        if (SystemState.hookHandled) return r;
    }
    switch (message) {
    case host::WM_DESTROY:
        AddLogW(u"ウインドウが破棄されようとしています\n");
        // TerminateWindowSystem waits on windowDestroyed; quit and the end request tell the rest
        // of the library to stop.
        SystemState.windowDestroyed = 1;
        if (WinAPIData.PostQuitMessage) WinAPIData.PostQuitMessage(0);
        SystemState.quit = 1;
        g_endRequest = 1;
        AddLogW(u"ソフトを終了する準備が整いました\n");
        break;
    case host::WM_MOVE:
        RecordWindowRect();
        // Moves during a mode change are ignored, and in scaled full screen the client rectangle
        // is not moved.
        if (WindowedOrScalingMode0() && !SystemState.modeChangeInProgress) MoveProcessing(lParam);
        break;
    case host::WM_SIZE:
        RecordWindowRect();
        HandleMaximiseBookkeeping(wParam);
        SystemState.minimized = wParam == host::SIZE_MINIMIZED ? 1 : 0;
        ApplyWindowSize();
        break;
    case host::WM_ACTIVATE:
        // Activation belongs to the program: the focus passing to another of
        // its own windows (the debug window, a list window, a message box)
        // leaves it active; only another program's window deactivates it,
        // which WM_ACTIVATEAPP tells.
        if (host::LOWORD(wParam) == host::WA_INACTIVE && OwnWindow(reinterpret_cast<host::HWND>(lParam))) break;
        // The activation is queued so that work done inside the message call is replayed after
        // dispatching.
        QueueWindowActivation(wParam, reinterpret_cast<host::HWND>(lParam), 0, 0);
        break;
    case host::WM_PAINT: {
        // BeginPaint and EndPaint run in every mode so the region is validated, but drawing
        // happens only in windowed or scaling mode 0.
        SystemState.paintSeen = 1;
        RequestScreenBorderRepaint();
        host::PAINTSTRUCT ps{};
        const host::HDC dc = WinAPIData.BeginPaint ? WinAPIData.BeginPaint(window, &ps) : nullptr;
        if (WindowedOrScalingMode0()) {
            SystemState.inPaint = 1;
            PaintProcessing(dc, ps.rcPaint);
            SystemState.inPaint = 0;
        }
        if (dc && WinAPIData.EndPaint) WinAPIData.EndPaint(window, &ps);
        break;
    }
    case host::WM_CLOSE:
        AddLogW(u"ウインドウを閉じようとしています\n");
        // The window is destroyed here instead of by default processing, and 0 is returned.
        // endingState becomes 4 only from 0, so a close during shut-down keeps 1;
        // GetWindowUserCloseFlag reports the 4.
        if (WinAPIData.DestroyWindow) WinAPIData.DestroyWindow(SystemState.mainWindow);
        if (SystemState.endingState == 0) SystemState.endingState = 4;
        return 0;
    case host::WM_ACTIVATEAPP:
        // The program becoming active through one of its other windows makes
        // the main window active too, or the drawing calls would wait for it.
        QueueWindowActivation(wParam == 0 ? 0 : 1, reinterpret_cast<host::HWND>(lParam), 1, 0);
        break;
    case host::WM_SETCURSOR:
        // SetMouseCursorVisible posts this message, so the cursor step reruns on the window thread
        // after each change of setting.
        EndPseudoDeactivation();
        CursorStep();
        break;
    case host::WM_DISPLAYCHANGE: {
        int depth = 0;
        GetScreenState(nullptr, nullptr, &depth);
        // wParam is the new colour depth; only a depth different from the current one, outside a
        // mode change and in windowed or scaling mode 0, is acted on.
        if (WindowedOrScalingMode0() && !SystemState.modeChangeInProgress && static_cast<int>(wParam) != depth) {
            // A depth of 24 or 8, or no restore callback, closes the window; any other depth
            // resumes movies.
            if (wParam == 24 || wParam == 8 || !IsRestoreGraphCallbackSet()) {
                AddLogW(u"復元関数が登録されていないためか画面が24ビットカラー、又は8ビットカラーに変更されたため終了します\n");
                RequestClose();
            } else {
                ResumeMoviesForActivation();
            }
        }
        break;
    }
    case host::WM_NCHITTEST:
        // With the device in use in scaled full screen, points whose screen y is below 8 report
        // the menu area.
        if (GraphicsSystemState.DeviceInUse && IsFullScreenScaled() &&
            host::HIWORD(static_cast<std::uintptr_t>(lParam)) < 8)
            return host::HTMENU;
        break;
    case host::WM_NCRBUTTONDOWN:
    case host::WM_ENTERMENULOOP:
    case host::WM_ENTERSIZEMOVE:
        // A right click on the frame, a menu loop or a size or move loop makes the library
        // inactive only in windowed or scaling mode 0; the matching exits end it in any mode.
        if (WindowedOrScalingMode0()) StartPseudoDeactivation();
        break;
    case host::WM_EXITMENULOOP:
    case host::WM_EXITSIZEMOVE:
        EndPseudoDeactivation();
        break;
    case host::WM_KEYDOWN:
        // The key is noted for the input area first, then checked against the control key table.
        NoteKeyDownMessage(static_cast<unsigned>(wParam));
        ControlKeyStep(wParam);
        break;
    case host::WM_SYSKEYDOWN:
        // System keys are noted but never become control codes.
        NoteKeyDownMessage(static_cast<unsigned>(wParam));
        break;
    case host::WM_CHAR:
        CharacterStep(wParam);
        break;
    case host::WM_SYSCHAR:
        // Returned without default processing, so system characters never reach the default
        // procedure.
        return 0;
    case host::WM_IME_STARTCOMPOSITION:
    case host::WM_IME_ENDCOMPOSITION:
    case host::WM_IME_COMPOSITION:
    case host::WM_IME_SETCONTEXT:
    case host::WM_IME_NOTIFY:
    case host::WM_IME_REQUEST:
        // The IME messages are handled entirely by the text input area, and its result is returned
        // as is.
        return HandleImeMessage(window, message, wParam, lParam);
    case host::WM_SYSCOMMAND:
        // The low four bits of the command are masked off before comparison.
        switch (wParam & 0xFFF0) {
        // A move from the system menu starts the inactive state and then continues to default
        // processing.
        case host::SC_MOVE: StartPseudoDeactivation(); break;
        case host::SC_SCREENSAVE:
        case host::SC_MONITORPOWER: return 1;  // refused while the library runs
        default: break;
        }
        break;
    case host::WM_LBUTTONDOWN:
    case host::WM_RBUTTONDOWN:
    case host::WM_MBUTTONDOWN:
        // The press is noted as its virtual key before the position step runs.
        NoteMouseButtonDownMessage(message == host::WM_LBUTTONDOWN   ? host::VK_LBUTTON
                                   : message == host::WM_RBUTTONDOWN ? host::VK_RBUTTON
                                                                     : host::VK_MBUTTON);
        MouseStep(message, lParam);
        break;
    case host::WM_MOUSEMOVE:
    case host::WM_LBUTTONUP:
    case host::WM_RBUTTONUP:
    case host::WM_MBUTTONUP:
        MouseStep(message, lParam);
        break;
    case host::WM_XBUTTONDOWN:
        // A high word of 1 means the first extra button, any other value the second; extra buttons
        // are only noted, with no position step.
        NoteMouseButtonDownMessage(host::HIWORD(static_cast<std::uintptr_t>(wParam)) == 1 ? host::VK_XBUTTON1
                                                                                        : host::VK_XBUTTON2);
        break;
    case host::WM_MOUSEWHEEL:
        WheelStep(wParam);
        break;
    case host::WM_SIZING:
        RecordWindowRect();
        // lParam points at the proposed rectangle, which HandleWindowSizing may change in place.
        HandleWindowSizing(wParam, reinterpret_cast<host::RECT*>(lParam));
        break;
    case host::WM_MOVING:
        RecordWindowRect();
        // In scaled full screen the proposed rectangle is replaced by the current one, so the
        // window does not move.
        if (IsFullScreenScaled() && lParam) *reinterpret_cast<host::RECT*>(lParam) = SystemState.windowRect;
        break;
    case host::WM_DEVICECHANGE:
        // Pads are set up again when the system reports that its devices changed.
        if (wParam == host::DBT_DEVNODES_CHANGED) SetupPads();
        break;
    case host::WM_TOUCH:
        TouchStep(wParam, lParam);
        break;
    case host::MM_MCINOTIFY:
        // Media notifications go to the MIDI player.
        HandleMidiPlayNotify(wParam, lParam);
        break;
    case kNetworkSocketMessage:
        return HandleNetworkSocketMessage(window, wParam, lParam);
    default:
        break;
    }
    return Default(window, message, wParam, lParam);
}

// --- Settings and queries ---

int SetWindowMessageHook(host::LRESULT (*hook)(host::HWND, host::UINT, host::WPARAM, host::LPARAM)) {
    // Kept in the settings, so the hook survives the start-up reset; nullptr removes it.
    SystemState.settings.messageHook = hook;
    return 0;
}

int SetWindowMessageHookHandled(int handled) {
    // Takes effect only when called from inside the hook, because the window procedure clears it
    // before each hook call.
    SystemState.hookHandled = handled;
    return 0;
}

int SetMainWindowTextW(const char16_t* text) {
    LIBRARY_WINDOW_SETTINGS& s = SystemState.settings;
    std::size_t n = 0;
    // At most 255 units are copied and the rest is cut off; null text gives an empty title.
    if (text)
        while (text[n] && n < 255) ++n;
    if (text) std::memcpy(s.title, text, n * sizeof(char16_t));
    s.title[n] = 0;
    // titleSet stops CreateLibraryWindow from putting its default title in place; the new title is
    // applied at once when a window exists.
    s.titleSet = 1;
    if (SystemState.mainWindow) CallSetWindowTextW(SystemState.mainWindow, s.title);
    return 0;
}

int SetMainWindowText(const char* text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    // Sixteen units are added to the length; strings of up to 496 bytes fit the stack buffer,
    // longer ones need a heap block, and -1 is returned only if that block cannot be had.
    const std::size_t units = length + 16;
    char16_t stack[512];
    char16_t* wide = stack;
    if (units > 512) {
        wide = static_cast<char16_t*>(VD_ALLOC(units * sizeof(char16_t)));
        if (!wide) return -1;
    }
    NarrowToWide(text ? text : "", wide, units);
    const int r = SetMainWindowTextW(wide);
    if (wide != stack) VD_FREE(wide);
    return r;
}

int SetWindowIconResource(int id) {
    SystemState.settings.iconId = id;
    if (SystemState.mainWindow) {
        // An id of 0 uses 32512, as creation does; the class icon is replaced now, and the id is
        // kept for a later creation.
        const host::HICON icon = CallLoadIconW(SystemState.instance, host::MAKEINTRESOURCEW(id ? id : 32512));
        CallSetClassLongW(SystemState.mainWindow, host::GCL_HICON,
                          static_cast<host::LONG>(reinterpret_cast<std::intptr_t>(icon)));
    }
    return 0;
}

int SetMouseCursorVisible(int visible) {
    // -1 reapplies the stored setting without changing it; any other value stores 0 or 1 and
    // returns at once when that already matches what was applied.
    if (visible != -1) {
        SystemState.cursorSetting = visible ? 1 : 0;
        if (SystemState.cursorSetting == SystemState.cursorApplied) return 0;
    }
    // The cursor is hidden only when the setting is 0 and the window is scaled full screen or the
    // pointer is over the client area.
    if (SystemState.cursorSetting == 0 && (IsFullScreenScaled() || IsCursorInClientArea())) HideSystemCursor();
    else ShowSystemCursor();
    if (SystemState.mainWindow)
        CallPostMessageW(SystemState.mainWindow, host::WM_SETCURSOR,
                         reinterpret_cast<host::WPARAM>(SystemState.mainWindow), 0);
    // Recorded after the WM_SETCURSOR post, so when the posted message runs, CursorStep already
    // sees the new applied value.
    SystemState.cursorApplied = SystemState.cursorSetting;
    return 0;
}

int GetMouseCursorVisible() { return SystemState.cursorSetting; }
int GetWindowActiveFlag() { return SystemState.active; }
host::HWND GetLibraryWindowHandle() { return SystemState.mainWindow; }
host::HWND GetDrawTargetWindowHandle() { return SystemState.mainWindow; }
int IsWindowCloseRequested() { return SystemState.closeRequested; }
// The argument is ignored; 1 only after a WM_CLOSE arrived while the library was in its normal
// state.
int GetWindowUserCloseFlag(int) { return SystemState.endingState == 4 ? 1 : 0; }
// Always 0.
int GetToolbarWindowHeight() { return 0; }

// Desktop coordinates against clientRect, right and bottom edges excluded; 0 when the cursor
// position cannot be read.
int IsCursorInClientArea() {
    host::POINT p{};
    if (!WinAPIData.GetCursorPos || !WinAPIData.GetCursorPos(&p)) return 0;
    const host::RECT& c = SystemState.clientRect;
    return (p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom) ? 1 : 0;
}

int ConvertWindowPosToDrawScreenPos(int x, int y, int* outX, int* outY) {
    // In windowed mode the input is a desktop position: the client origin is subtracted, then the
    // result is divided by the scale rates. Example: client left 100, rate 2.0, x 300 gives (300 -
    // 100) / 2 = 100.
    if (SystemState.settings.windowMode) {
        double rx = 1.0, ry = 1.0;
        GetWindowScaleRates(&rx, &ry);
        x -= SystemState.clientRect.left;
        y -= SystemState.clientRect.top;
        // A maximised window that is not free size shows the screen centred, so half the spare
        // space is subtracted. Example: client width 1920, screen width 640 at rate 2.0 (1280)
        // leaves 640, so 320 is subtracted.
        if (SystemState.maximized && !SystemState.settings.freeSize) {
            int sw = 0, sh = 0;
            GetRequestedScreenSize(&sw, &sh);
            x -= (Width(SystemState.clientRect) - TruncateToInt32(sw * rx)) / 2;
            y -= (Height(SystemState.clientRect) - TruncateToInt32(sh * ry)) / 2;
        }
        if (outX) *outX = TruncateToInt32(x / rx);
        if (outY) *outY = TruncateToInt32(y / ry);
        return 0;
    }
    int cx = 0, cy = 0;
    // In full screen the client-to-screen conversion is used; when it fails the position passes
    // through unchanged.
    if (ConvertClientToScreenPos(x, y, &cx, &cy) < 0) cx = x, cy = y;
    if (outX) *outX = cx;
    if (outY) *outY = cy;
    return 0;
}

int ConvertDrawScreenPosToWindowPos(int x, int y, int* outX, int* outY) {
    // The reverse of ConvertWindowPosToDrawScreenPos; in full screen a failed conversion also
    // passes the input through.
    if (!SystemState.settings.windowMode) {
        int cx = x, cy = y;
        if (ConvertScreenToClientPos(x, y, &cx, &cy) < 0) cx = x, cy = y;
        if (outX) *outX = cx;
        if (outY) *outY = cy;
        return 0;
    }
    double rx = 1.0, ry = 1.0;
    GetWindowScaleRates(&rx, &ry);
    int sw = 0, sh = 0;
    GetRequestedScreenSize(&sw, &sh);
    const int maxX = TruncateToInt32(sw * rx), maxY = TruncateToInt32(sh * ry);
    // Scaled positions are clamped to the scaled screen size. Example: x 700 with a 640-wide
    // screen at rate 1.0 gives 640, and -5 gives 0.
    int wx = std::clamp(TruncateToInt32(x * rx), 0, std::max(0, maxX));
    int wy = std::clamp(TruncateToInt32(y * ry), 0, std::max(0, maxY));
    wx += SystemState.clientRect.left;
    wy += SystemState.clientRect.top;
    // The screen is shown centred when a maximised window is larger.
    if (SystemState.maximized && !SystemState.settings.freeSize) {
        wx += (Width(SystemState.clientRect) - maxX) / 2;
        wy += (Height(SystemState.clientRect) - maxY) / 2;
    }
    if (outX) *outX = wx;
    if (outY) *outY = wy;
    return 0;
}

int ProcessWindowActivation(host::WPARAM activation, host::HWND other, int fromActivateApp, int internal) {
    SystemState.inActivation = 1;
    // Active only when the low word is nonzero and the high word, the minimised state of
    // WM_ACTIVATE, is 0.
    const int becomeActive = (host::LOWORD(activation) != 0 && host::HIWORD(activation) == 0) ? 1 : 0;
    // During window creation only the flag is recorded; no device, sound or input work runs.
    if (SystemState.creatingWindow) {
        SystemState.active = becomeActive;
        SystemState.inActivation = 0;
        return 0;
    }
    // No change means no work, so the same activation arriving through both WM_ACTIVATE and
    // WM_ACTIVATEAPP acts once.
    if (becomeActive == SystemState.active) {
        SystemState.inActivation = 0;
        return 0;
    }
    SystemState.active = becomeActive;
    const int background = SystemState.settings.runInBackground;
    if (becomeActive) {
        if (IsImeEnabled() && IsImeOpen()) SetImeReopenState(1);
        if (WindowedOrScalingMode0()) CheckGraphicsDeviceLost();
        // In scaled full screen the graphics are restored only after start-up completes, and media
        // resume whatever runInBackground says.
        if (IsFullScreenScaled()) {
            if (g_libraryInitialized) {
                if (IsDirect3D11InUse()) Graphics_D3D11_SetFullscreenState(1);
                else RestoreGraphicsSystem();
                ResumeMoviesForActivation();
                PauseSoundHandlesForActivation(0);
                PauseAllSoftSoundPlayers(0);
            }
        } else {
            // Outside scaled full screen, media were paused on deactivation only when not running
            // in the background, so they are resumed under the same condition.
            if (!background) {
                ResumeMoviesForActivation();
                PauseSoundHandlesForActivation(0);
                PauseAllSoftSoundPlayers(0);
            }
            // A full-screen window in scaling mode 0 is kept topmost only while active, and made
            // not topmost again on deactivation.
            if (!SystemState.settings.windowMode && WinAPIData.SetWindowPos)
                WinAPIData.SetWindowPos(SystemState.mainWindow, host::HWND_TOPMOST, 0, 0, 0, 0,
                                        host::SWP_NOSIZE | host::SWP_NOMOVE | host::SWP_NOREDRAW | host::SWP_NOACTIVATE);
        }
        NoteNeighbourCall("ReacquireInputDevices");
        ReacquireInputDevices();
    } else {
        if (IsFullScreenScaled()) {
            if (IsDirect3D11InUse()) Graphics_D3D11_SetFullscreenState(0);
            else ReleaseGraphicsDeviceObjects();
            // The display settings are reset and the window minimised only when osCode is at least
            // 0x108 or NoHardwareRequest is set.
            if (SystemState.osCode >= 0x108 || GraphicsSystemState.NoHardwareRequest) {
                if (WinAPIData.ChangeDisplaySettingsW) WinAPIData.ChangeDisplaySettingsW(nullptr, 0);
                if (WinAPIData.ShowWindow) WinAPIData.ShowWindow(SystemState.mainWindow, host::SW_MINIMIZE);
            }
            if (GetDirectDraw7Object()) SetDesktopCompositionFlag(1);
            PauseMoviesForDeactivation();
            PauseSoundHandlesForActivation(1);
            PauseAllSoftSoundPlayers(1);
        } else {
            // Running in the background keeps media playing and leaves input devices alone on
            // deactivation.
            if (!background) {
                PauseMoviesForDeactivation();
                PauseSoundHandlesForActivation(1);
                PauseAllSoftSoundPlayers(1);
                NoteNeighbourCall("ReacquireInputDevices");
        ReacquireInputDevices();
            }
            if (!SystemState.settings.windowMode && WinAPIData.SetWindowPos)
                WinAPIData.SetWindowPos(SystemState.mainWindow, host::HWND_NOTOPMOST, 0, 0, 0, 0,
                                        host::SWP_NOSIZE | host::SWP_NOMOVE | host::SWP_NOREDRAW | host::SWP_NOACTIVATE);
        }
    }
    // Reached only after a real change of state.
    RefreshJoypadVibration();
    SystemState.inActivation = 0;
    return 0;
}

int QueueWindowActivation(host::WPARAM activation, host::HWND other, int fromActivateApp, int internal) {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    // Queued only inside the message call, outside window creation and while the ring has room;
    // otherwise, including with a full ring, the change is processed at once.
    if (s.inMessageProcessing && !s.creatingWindow && s.activationCount < kActivationRingSize) {
        s.activationRing[s.activationWrite] = ACTIVATION_CHANGE{activation, other, fromActivateApp, internal};
        // The write index wraps at the ring size, and activationCount limits the ring to 512
        // pending changes.
        s.activationWrite = (s.activationWrite + 1) % kActivationRingSize;
        ++s.activationCount;
        return 0;
    }
    return ProcessWindowActivation(activation, other, fromActivateApp, internal);
}

void UpdateFullScreenCursorState() {
    // Acts only in scaled full screen.
    if (!IsFullScreenScaled()) return;
    if (GraphicsSystemState.DeviceInUse) {
        host::POINT p{};
        if (WinAPIData.GetCursorPos) WinAPIData.GetCursorPos(&p);
        int x = 0, y = 0;
        ConvertWindowPosToDrawScreenPos(p.x, p.y, &x, &y);
        // With the device in use, the cursor setting is reapplied only when the pointer's
        // draw-screen y is below row 60.
        if (y > 60) SetMouseCursorVisible(-1);
    } else {
        // Without the device, the current GDI drawing mode is set again before the cursor setting
        // is reapplied.
        SetGdiDrawingMode(GetGdiDrawingMode());
        SetMouseCursorVisible(-1);
    }
}

// --- Clipboard ---

int GetClipboardTextW(char16_t* buffer) {
    // With a null buffer the result is a size (the block's byte count plus one); with a buffer, 0
    // after copying; -1 when the clipboard cannot be opened or holds no UTF-16 text. Example: a
    // 6-byte block holding "ab" gives 7.
    EnsureWinApiTable();
    if (!WinAPIData.OpenClipboard || !WinAPIData.OpenClipboard(SystemState.mainWindow)) return -1;
    int result = -1;
    if (WinAPIData.IsClipboardFormatAvailable && WinAPIData.IsClipboardFormatAvailable(host::CF_UNICODETEXT)) {
        const host::HANDLE data = WinAPIData.GetClipboardData ? WinAPIData.GetClipboardData(host::CF_UNICODETEXT) : nullptr;
        if (data && WinAPIData.GlobalLock && WinAPIData.GlobalSize) {
            const std::size_t bytes = WinAPIData.GlobalSize(data);
            const auto* text = static_cast<const char16_t*>(WinAPIData.GlobalLock(data));
            if (text) {
                if (!buffer) {
                    result = static_cast<int>(bytes) + 1;
                } else {
                    // Up to the terminator, and never past the block.
                    std::size_t n = 0;
                    while (n < bytes / 2 && text[n]) ++n;
                    std::memcpy(buffer, text, n * sizeof(char16_t));
                    buffer[n] = 0;
                    result = 0;
                }
                if (WinAPIData.GlobalUnlock) WinAPIData.GlobalUnlock(data);
            }
        }
    }
    // The clipboard is closed on every path that opened it.
    if (WinAPIData.CloseClipboard) WinAPIData.CloseClipboard();
    return result;
}

int SetClipboardTextW(const char16_t* text) {
    EnsureWinApiTable();
    if (!WinAPIData.GlobalAlloc || !WinAPIData.GlobalLock) return 0;
    std::size_t n = 0;
    // Null text is stored as an empty string.
    if (text)
        while (text[n]) ++n;
    const std::size_t bytes = (n + 1) * sizeof(char16_t);
    // The block is filled before the clipboard is opened; if opening fails the block is freed
    // here, otherwise it is handed to SetClipboardData.
    const host::HANDLE block = WinAPIData.GlobalAlloc(host::GMEM_FIXED, bytes);
    if (!block) return 0;
    void* p = WinAPIData.GlobalLock(block);
    if (p) {
        if (n) std::memcpy(p, text, n * sizeof(char16_t));
        static_cast<char16_t*>(p)[n] = 0;
        if (WinAPIData.GlobalUnlock) WinAPIData.GlobalUnlock(block);
    }
    if (!WinAPIData.OpenClipboard || !WinAPIData.OpenClipboard(SystemState.mainWindow)) {
        if (WinAPIData.GlobalFree) WinAPIData.GlobalFree(block);
        return 0;
    }
    if (WinAPIData.EmptyClipboard) WinAPIData.EmptyClipboard();
    if (WinAPIData.SetClipboardData) WinAPIData.SetClipboardData(host::CF_UNICODETEXT, block);
    if (WinAPIData.CloseClipboard) WinAPIData.CloseClipboard();
    return 0;
}

// The unsuffixed names forward to the UTF-16 forms unchanged.
int GetClipboardText(char16_t* buffer) { return GetClipboardTextW(buffer); }
int SetClipboardText(const char16_t* text) { return SetClipboardTextW(text); }

int ApplyDragFileAcceptFlag() {
    // Always passes 0, so the window does not accept dropped files.
    if (SystemState.mainWindow && WinAPIData.DragAcceptFiles) WinAPIData.DragAcceptFiles(SystemState.mainWindow, 0);
    return 0;
}

int GetEndRequestFlag() { return g_endRequest; }
int SetEndRequestFlag() {
    g_endRequest = 1;
    return 0;
}
int ClearEndRequestFlag() {
    g_endRequest = 0;
    return 0;
}

// --- Creation and end ---

int CreateLibraryWindow() {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    LIBRARY_WINDOW_SETTINGS& set = s.settings;
    // While this is set, activation messages sent during CreateWindowEx are neither queued nor
    // acted on beyond the active flag; every return path clears it.
    s.creatingWindow = 1;
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = host::CS_HREDRAW | host::CS_VREDRAW;
    cls.lpfnWndProc = &CALLBACK_LibraryWindowProc;
    cls.hInstance = s.instance;
    cls.hIcon = CallLoadIconW(s.instance, host::MAKEINTRESOURCEW(set.iconId ? set.iconId : 32512));
    cls.hCursor = CallLoadCursorW(nullptr, host::MAKEINTRESOURCEW(host::IDC_ARROW_ID));
    cls.hbrBackground = WinAPIData.GetStockObject ? WinAPIData.GetStockObject(host::NULL_BRUSH) : nullptr;
    cls.lpszClassName = set.className;
    AddLogW(u"ウインドウクラスを登録します... ");
    // A failed registration does not stop creation; it sets quit and the end request, and
    // classRegistered stays 0 so TerminateWindowSystem does not unregister.
    if (CallRegisterClassExW(&cls)) {
        s.classRegistered = 1;
        AddLogW(u"登録に成功しました\n");
    } else {
        s.quit = 1;
        g_endRequest = 1;
    }
    // The default title is used only when no title was set before start-up.
    if (!set.titleSet) {
        std::memcpy(set.title, u"VuDav", sizeof u"VuDav");
    }
    host::HWND window = nullptr;
    int show = host::SW_SHOW;
    if (set.windowMode) {
        AddLogW(u"ウインドウモード起動用のウインドウを作成します\n");
        host::DWORD style = 0, exStyle = 0;
        WindowStyleFor(set.styleType, &style, &exStyle, &show);
        // After a mode change the window is created already visible, and a resizable window gets a
        // sizing frame.
        if (s.modeChanged) style |= host::WS_VISIBLE;
        if (set.resizable) style |= host::WS_THICKFRAME;
        s.cursorSetting = 1;
        // The DPI step: rates follow the display's DPI unless the program set them.
        int dpiX = 96, dpiY = 96;
        GetMonitorDpi(&dpiX, &dpiY, -1);
        // Example: a 120 DPI display with scale 1.0 sets rates of 1.25, so a 640x480 base client
        // becomes 800x600 before the frame is added.
        if (!set.scaleSet && (dpiX != 96 || dpiY != 96))
            SetWindowScaleRates(dpiX * set.scaleX / 96.0, dpiY * set.scaleY / 96.0);
        int bw = 0, bh = 0;
        GetWindowInitialClientSize(&bw, &bh);
        double rx = 1.0, ry = 1.0;
        GetWindowScaleRates(&rx, &ry);
        const int cw = TruncateToInt32(bw * rx), ch = TruncateToInt32(bh * ry);
        host::RECT r{0, 0, cw, ch};
        if (WinAPIData.AdjustWindowRectEx) WinAPIData.AdjustWindowRectEx(&r, style, 0, exStyle);
        const int ww = Width(r), wh = Height(r);
        int dw = 0, dh = 0, dl = 0, dt = 0;
        DisplayInUse(&dw, &dh, &dl, &dt);
        // The framed window is centred on the display in use. Example: display left 0 and width
        // 1920 with an 816-wide window gives an offset of 552.
        const int ox = dl + (dw - ww) / 2, oy = dt + (dh - wh) / 2;
        r = {r.left + ox, r.top + oy, r.right + ox, r.bottom + oy};
        AddLogFormatW(u"ウインドウ矩形 ( %d, %d )-( %d, %d )", r.left, r.top, r.right, r.bottom);
        int x = r.left, y = r.top;
        // A fixed position overrides the centring; it is cleared at the end so it applies to one
        // creation only.
        if (set.fixedPosition) x = set.fixedX, y = set.fixedY;
        window = CallCreateWindowExW(exStyle, set.className, set.title, style, x, y, ww, wh, nullptr, nullptr,
                                     s.instance, nullptr);
    } else {
        AddLogW(u"フルスクリーンモード用のウインドウを作成します\n");
        SetupDisplayInfo();
        int dpiX = 96, dpiY = 96;
        GetMonitorDpi(&dpiX, &dpiY, -1);
        if (!set.scaleSet && (dpiX != 96 || dpiY != 96))
            SetWindowScaleRates(dpiX * set.scaleX / 96.0, dpiY * set.scaleY / 96.0);
        s.cursorSetting = 0;
        SetupFullScreenDisplayMode();
        int dw = 0, dh = 0, dl = 0, dt = 0;
        DisplayInUse(&dw, &dh, &dl, &dt);
        const int bw = ScreenSettings.FullScreenMode.Width, bh = ScreenSettings.FullScreenMode.Height;
        // The full-screen window is a topmost popup at the display origin, sized to the
        // full-screen mode.
        window = CallCreateWindowExW(host::WS_EX_TOPMOST, set.className, set.title, host::WS_POPUP, dl, dt, bw, bh,
                                     nullptr, nullptr, s.instance, nullptr);
        s.clientRect = {dl, dt, dl + dw, dt + dh};
        const int mode = GetFullScreenScalingModeInUse();
        // The client rectangle is the display size, except in scaling modes 2 and 3 where it is
        // the full-screen mode size.
        if (mode == 2 || mode == 3) s.clientRect = {dl, dt, dl + bw, dt + bh};
    }
    if (!window) {
        // On failure -1 is returned and the class, if registered, stays registered.
        s.creatingWindow = 0;
        return -1;
    }
    s.mainWindow = window;
    AddLogW(u"ウインドウの作成に成功しました\n");
    AddLogW(u"ウインドウを表示します\n");
    if (WinAPIData.ShowWindow) WinAPIData.ShowWindow(window, show);
    if (WinAPIData.UpdateWindow) WinAPIData.UpdateWindow(window);
    if (WinAPIData.RegisterTouchWindow) WinAPIData.RegisterTouchWindow(window, 0);
    s.closeRequested = 0;
    s.windowDestroyed = 0;
    // The window counts as active directly, without going through ProcessWindowActivation.
    s.active = 1;
    if (IsFullScreenScaled()) {
        AddLogW(u"カーソルを不可視にしました\n");
        if (WinAPIData.SetCursor) WinAPIData.SetCursor(nullptr);
    }
    AddLogW(u"ＩＭＥを無効にしました\n");
    // The window's IME state follows IsImeEnabled.
    if (WinAPIData.WINNLSEnableIME) WinAPIData.WINNLSEnableIME(window, IsImeEnabled() ? 1 : 0);
    // Re-read in desktop coordinates so the mouse conversions start from the real client position.
    if (WindowedOrScalingMode0()) ReadClientRectOnDesktop(&s.clientRect);
    // Applies the setting chosen above: visible in windowed mode, hidden in full screen.
    SetMouseCursorVisible(-1);
    // Clears a 4 that a previous window's close may have left.
    s.endingState = 0;
    if (WinAPIData.BringWindowToTop) WinAPIData.BringWindowToTop(window);
    ApplyWindowSize();
    s.creatingWindow = 0;
    set.fixedPosition = 0;
    if (WinAPIData.DragAcceptFiles) WinAPIData.DragAcceptFiles(window, 0);
    return 0;
}

int TerminateWindowSystem() {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    // Nothing happens when no window exists.
    if (!s.mainWindow) return 0;
    AddLogW(u"ウィンドウ関連の終了処理... ");
    // The screen saver, the IME and the cursor are restored before the window is closed.
    CallSystemParametersInfoW(host::SPI_SETSCREENSAVEACTIVE, host::TRUE, nullptr, host::SPIF_SENDCHANGE);
    if (WinAPIData.WINNLSEnableIME) WinAPIData.WINNLSEnableIME(s.mainWindow, host::TRUE);
    SetMouseCursorVisible(1);
    RequestClose();
    // Pumps messages until WM_DESTROY sets windowDestroyed, stopping early on a nonzero message
    // call result or after 100000 rounds.
    for (int guard = 0; guard < 100000 && !s.windowDestroyed; ++guard)
        if (ProcessLibraryMessagesCore() != 0) break;
    if (s.classRegistered) {
        CallUnregisterClassW(s.settings.className, s.instance);
        s.classRegistered = 0;
    }
    // The text input fields are deleted after the window and class are gone.
    DeleteAllTextInputFields();
    AddLogW(u"完了\n");
    return 0;
}

}  // namespace VuDav
