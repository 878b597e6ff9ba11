// Windows-shaped types and constants of the window, message and GDI
// services (user32, gdi32, shcore) with the widths the library expects.
#pragma once
#include "host/win_types.h"

namespace host {

using ATOM = WORD;
using SHORT = std::int16_t;
using COLORREF = DWORD;

// Each handle kind points to its own incomplete tag type, so the compiler rejects one kind where
// another is expected, such as an HMENU passed as an HDC. An incomplete type cannot be
// dereferenced, so these handles can only be compared, stored and cast. HCURSOR is the exception:
// it aliases HICON, so cursors and icons mix freely.
struct IconTag;
using HICON = IconTag*;
using HCURSOR = HICON;
struct MenuTag;
using HMENU = MenuTag*;
struct MonitorTag;
using HMONITOR = MonitorTag*;
struct AccelTag;
using HACCEL = AccelTag*;
struct DcTag;
using HDC = DcTag*;
// HBRUSH, HPEN, HFONT, HBITMAP and HRGN are all plain aliases of HGDIOBJ. Unlike the tagged
// handles above, they convert into one another without a cast, and overloads cannot tell them
// apart.
struct GdiObjectTag;
using HGDIOBJ = GdiObjectTag*;
using HBRUSH = HGDIOBJ;
using HPEN = HGDIOBJ;
using HFONT = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HRGN = HGDIOBJ;
struct TouchInputTag;
using HTOUCHINPUT = TouchInputTag*;
using HGLOBAL = HANDLE;

// Coordinates are LONG. MakeMsg in window.cpp stamps a MSG's pt with the host's cursor position at
// the moment the message is made.
struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// The host's queues keep these by value. A null hwnd marks a message posted to the thread rather
// than to a window, and DispatchMessageW drops such a message unless it is a WM_TIMER that carries
// a TIMERPROC in lParam.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Milliseconds from timeGetTime, taken when the message is queued, not when it is read.
    DWORD time;
    POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, RECT*, LPARAM);

// RegisterClassExW accepts the record only when cbSize equals sizeof(WNDCLASSEXW) exactly and both
// lpszClassName and lpfnWndProc are set. lpszClassName may be an integer atom, which
// IS_INTRESOURCE recognises.
struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

// The narrow twin of WNDCLASSEXW. RegisterClassExA widens the class name and forwards the record
// to the wide version, which makes all further checks.
struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// The size and position fields run in reverse order (cy, cx, y, x). CreateWindowExW fills them
// from the client rectangle, not from the outer window rectangle.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// rgbReserved keeps the record at its full size, so code that copies or zeroes the whole structure
// covers all of it.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// The caller sets cbSize. The extended record below repeats these fields in the same order and
// then adds the device name.
struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};

struct MONITORINFOEXW {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
    WCHAR szDevice[32];
};

// A display adapter as EnumDisplayDevicesW reports it.
struct DISPLAY_DEVICEW {
    // The byte size of the record, set by the caller before the enumeration call, as with the
    // other cb/cbSize fields.
    DWORD cb;
    WCHAR DeviceName[32];    // "\\.\DISPLAY1" and on
    WCHAR DeviceString[128]; // what the display calls itself
    // Holds DISPLAY_DEVICE_* bits, such as ATTACHED_TO_DESKTOP and PRIMARY_DEVICE below.
    DWORD StateFlags;
    WCHAR DeviceID[128];
    WCHAR DeviceKey[128];
};

// A display mode, in the part of the record displays use: the size, depth
// and refresh rate, with dmFields saying which of them are given.
struct DEVMODEW {
    // The device and form names are fixed 32-unit wide arrays. A name that fills an array
    // completely has no terminator.
    WCHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    // A set of DM_* bits. Only the fields whose bit is set carry a value; for example,
    // DM_PELSWIDTH | DM_PELSHEIGHT means only dmPelsWidth and dmPelsHeight are meaningful.
    DWORD dmFields;
    POINT dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    WCHAR dmFormName[32];
    WORD dmLogPixels;
    // Colour depth, width and height in pixels, then the refresh rate in hertz; each is read only
    // when its DM_* bit is set in dmFields.
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmReserved[8];
};

// One contact of a touch message. dwID follows one finger from DOWN through MOVE to UP, and
// dwFlags holds TOUCHEVENTF_* bits.
struct TOUCHINPUT {
    LONG x;  // hundredths of a pixel, desktop coordinates
    LONG y;
    HANDLE hSource;
    DWORD dwID;
    DWORD dwFlags;
    DWORD dwMask;
    DWORD dwTime;
    ULONG_PTR dwExtraInfo;
    DWORD cxContact;
    DWORD cyContact;
};

// Keeps bits 0–15 of a pointer-width value. For example, 0x12345678 gives 0x5678, and the result
// is always unsigned.
inline constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
// Keeps bits 16–31 only, so any bits above 31 of a 64-bit value are dropped. For example,
// 0x12345678 gives 0x1234.
inline constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Each half is cut to 16 bits and the pair is packed as a 32-bit word before widening. For
// example, MAKELPARAM(-1, 2) is 0x0002FFFF, a positive LPARAM even where LPARAM is 64 bits;
// GET_X_LPARAM recovers the -1.
inline constexpr LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>(static_cast<DWORD>((static_cast<DWORD>(low) & 0xFFFF) |
                                                  ((static_cast<DWORD>(high) & 0xFFFF) << 16)));
}
inline constexpr WPARAM MAKEWPARAM(int low, int high) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(low, high))); }
// Goes through SHORT, so 0xFFFF comes back as -1 where LOWORD would give 65535. Use this form for
// coordinates, which can be negative on displays left of or above the primary one.
inline constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp))); }
inline constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp))); }
// Signed, in units of WHEEL_DELTA. One notch is +120 or -120, and finer wheels can report smaller
// amounts.
inline constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<SHORT>(HIWORD(wp)); }
// Red is the lowest byte and blue the third, with the top byte zero. For example, RGB(255, 128, 0)
// is 0x000080FF, and values above 255 are cut to their low byte.
inline constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// Special window handles.
inline HWND SpecialWindow(std::intptr_t v) { return reinterpret_cast<HWND>(v); }
// HWND_TOP is the null handle, so code that cannot tell "no window" from "top" treats the two
// alike.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = SpecialWindow(1);
// HWND_TOPMOST has the same value as HWND_THREAD_MESSAGES below; which one it means depends on the
// call it is passed to. SetWindowPos in window.cpp sets WS_EX_TOPMOST for it.
inline const HWND HWND_TOPMOST = SpecialWindow(-1);
// SetWindowPos clears WS_EX_TOPMOST for NOTOPMOST. It never activates the window when NOTOPMOST or
// BOTTOM is passed.
inline const HWND HWND_NOTOPMOST = SpecialWindow(-2);
// PeekMessage's filter for messages posted to the thread itself.
inline const HWND HWND_THREAD_MESSAGES = SpecialWindow(-1);

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// WS_CAPTION is WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000). window.cpp tests (style &
// WS_CAPTION) == WS_CAPTION, so a style with WS_BORDER alone still gets a borderless SDL window.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// The sum of WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX and WS_MAXIMIZEBOX: 0x00C00000
// + 0x00080000 + 0x00040000 + 0x00020000 + 0x00010000 = 0x00CF0000.
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
// The int with only its sign bit set. CreateWindowExW sees it in x and places the window at (32,
// 32), ignoring y; in width it gives 640 × 480, ignoring height.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Negative indices select built-in fields. GetWindowLongPtrW and SetWindowLongPtrW accept only
// these four, and any other index fails with ERROR_INVALID_PARAMETER.
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;
// SetClassLongPtrW changes the icon and cursor on the class record itself, so the change reaches
// every window of that class.
inline constexpr int GCL_HICON = -14;
inline constexpr int GCL_HICONSM = -34;
inline constexpr int GCL_HCURSOR = -12;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
// SW_MAXIMIZE and SW_SHOWMAXIMIZED share the value 3, so one case label serves both.
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
inline constexpr UINT WM_IME_COMPOSITION = 0x010F;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;
inline constexpr UINT WM_SIZING = 0x0214;
inline constexpr UINT WM_MOVING = 0x0216;
inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
inline constexpr UINT WM_TOUCH = 0x0240;
inline constexpr UINT WM_IME_SETCONTEXT = 0x0281;
inline constexpr UINT WM_IME_NOTIFY = 0x0282;
inline constexpr UINT WM_IME_REQUEST = 0x0288;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_XBUTTONDOWN = 0x020B;
inline constexpr UINT WM_XBUTTONUP = 0x020C;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT MM_MCINOTIFY = 0x03B9;

// The wParam of WM_SIZE. The new client width and height travel in lParam's low and high words.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;
// The low word of WM_ACTIVATE's wParam. Activate in window.cpp puts 1 in the high word when the
// window is minimized.
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;
// The wParam of WM_SIZING, naming the dragged edge or corner. UserResized works it out from which
// sides of the SDL window moved.
inline constexpr WPARAM WMSZ_LEFT = 1;
inline constexpr WPARAM WMSZ_RIGHT = 2;
inline constexpr WPARAM WMSZ_TOP = 3;
inline constexpr WPARAM WMSZ_TOPLEFT = 4;
inline constexpr WPARAM WMSZ_TOPRIGHT = 5;
inline constexpr WPARAM WMSZ_BOTTOM = 6;
inline constexpr WPARAM WMSZ_BOTTOMLEFT = 7;
inline constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;
// window.cpp masks WM_SYSCOMMAND's wParam with 0xFFF0 before comparing, so the low four bits of
// these commands are free for other data.
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;
inline constexpr WPARAM SC_SCREENSAVE = 0xF140;
inline constexpr WPARAM SC_MONITORPOWER = 0xF170;
inline constexpr WPARAM DBT_DEVNODES_CHANGED = 0x0007;
// DefWindowProcW answers HTCLIENT for every hit test. Its WM_SETCURSOR case applies the class
// cursor only when lParam's low word is HTCLIENT.
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTMENU = 5;

// Key-state flags of mouse messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
inline constexpr WPARAM MK_XBUTTON1 = 0x0020;
inline constexpr WPARAM MK_XBUTTON2 = 0x0040;
// One wheel notch. Wheel deltas are multiples or fractions of this, with the sign giving the
// direction.
inline constexpr int WHEEL_DELTA = 120;

// PeekMessage.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

// Virtual keys the host names itself.
inline constexpr BYTE VK_LBUTTON = 0x01;
inline constexpr BYTE VK_RBUTTON = 0x02;
inline constexpr BYTE VK_MBUTTON = 0x04;
inline constexpr BYTE VK_XBUTTON1 = 0x05;
inline constexpr BYTE VK_XBUTTON2 = 0x06;
inline constexpr BYTE VK_BACK = 0x08;
inline constexpr BYTE VK_TAB = 0x09;
inline constexpr BYTE VK_RETURN = 0x0D;
// The neutral Shift, Control and Alt (VK_MENU) keys are derived: ApplyKeyChange keeps each one
// down while either of its left or right keys below is down.
inline constexpr BYTE VK_SHIFT = 0x10;
inline constexpr BYTE VK_CONTROL = 0x11;
inline constexpr BYTE VK_MENU = 0x12;
inline constexpr BYTE VK_CAPITAL = 0x14;
inline constexpr BYTE VK_ESCAPE = 0x1B;
inline constexpr BYTE VK_CONVERT = 0x1C;
inline constexpr BYTE VK_NONCONVERT = 0x1D;
inline constexpr BYTE VK_F10 = 0x79;
inline constexpr BYTE VK_LSHIFT = 0xA0;
inline constexpr BYTE VK_RSHIFT = 0xA1;
inline constexpr BYTE VK_LCONTROL = 0xA2;
inline constexpr BYTE VK_RCONTROL = 0xA3;
inline constexpr BYTE VK_LMENU = 0xA4;
inline constexpr BYTE VK_RMENU = 0xA5;
inline constexpr BYTE VK_OEM_1 = 0xBA;       // ':' on a Japanese keyboard
inline constexpr BYTE VK_OEM_PLUS = 0xBB;    // ';'
inline constexpr BYTE VK_OEM_3 = 0xC0;       // '@'
inline constexpr BYTE VK_OEM_4 = 0xDB;       // '['
inline constexpr BYTE VK_OEM_5 = 0xDC;       // Yen
inline constexpr BYTE VK_OEM_6 = 0xDD;       // ']'
inline constexpr BYTE VK_OEM_7 = 0xDE;       // '^'
inline constexpr BYTE VK_OEM_102 = 0xE2;     // Ro ('\' '_')
inline constexpr BYTE VK_OEM_COPY = 0xF2;    // Katakana/Hiragana
inline constexpr BYTE VK_OEM_ENLW = 0xF4;    // Hankaku/Zenkaku

// Touch.
inline constexpr DWORD TOUCHEVENTF_MOVE = 0x0001;
inline constexpr DWORD TOUCHEVENTF_DOWN = 0x0002;
inline constexpr DWORD TOUCHEVENTF_UP = 0x0004;
inline constexpr DWORD TOUCHEVENTF_PRIMARY = 0x0010;

// Cursors and icons by resource number.
inline LPCWSTR MAKEINTRESOURCEW(int id) { return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id))); }
inline LPCSTR MAKEINTRESOURCEA(int id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id))); }
// True for any value below 0x10000, including null, so callers that treat null differently must
// check for it first, as FindClass does.
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }
// The arrow cursor and the application icon share the number 32512. StockCursor and StockIcon add
// different bases, so the two handles still differ.
inline constexpr int IDC_ARROW_ID = 32512;
inline constexpr int IDI_APPLICATION_ID = 32512;

// System metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXMAXIMIZED = 61;
inline constexpr int SM_CYMAXIMIZED = 62;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;

// SystemParametersInfo.
inline constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010;
inline constexpr UINT SPI_SETSCREENSAVEACTIVE = 0x0011;
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
inline constexpr UINT SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000;
// For this action the new timeout travels in the pvParam pointer value itself, not in memory that
// pvParam points to.
inline constexpr UINT SPI_SETFOREGROUNDLOCKTIMEOUT = 0x2001;
inline constexpr UINT SPIF_SENDCHANGE = 0x0002;

// Monitors.
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;
inline constexpr int MDT_EFFECTIVE_DPI = 0;

// Display devices and modes.
inline constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001;
inline constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004;
// Passed where a mode index goes. These all-ones values cannot be confused with a real index,
// which counts up from 0.
inline constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
inline constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu;
// Bits of DEVMODEW.dmFields, one for each display field a record fills in.
inline constexpr DWORD DM_BITSPERPEL = 0x00040000;
inline constexpr DWORD DM_PELSWIDTH = 0x00080000;
inline constexpr DWORD DM_PELSHEIGHT = 0x00100000;
inline constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
// CDS_TEST checks a mode without applying it. CDS_FULLSCREEN applies it only until the program
// ends.
inline constexpr DWORD CDS_TEST = 0x00000002;
inline constexpr DWORD CDS_FULLSCREEN = 0x00000004;
// Results of a display mode change. Zero is success, and failures are negative.
inline constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr LONG DISP_CHANGE_FAILED = -1;
inline constexpr LONG DISP_CHANGE_BADMODE = -2;

// Clipboard and global memory.
inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_UNICODETEXT = 13;
// GMEM_FIXED is zero, so it means only that GMEM_MOVEABLE is absent. GMEM_ZEROINIT may be added to
// either.
inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;

// GDI.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
// Indices for GetDeviceCaps. HORZRES and VERTRES give the display's pixel size, and VREFRESH its
// refresh rate in hertz.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int VREFRESH = 116;

// The composition clock's timing (DwmGetCompositionTimingInfo): the refresh
// rate and the period and next blank in performance-counter counts.
struct UNSIGNED_RATIO {
    // The refresh rate is uiNumerator / uiDenominator. DwmGetCompositionTimingInfo sets a
    // denominator of 1, so 60 Hz is {60, 1}.
    UINT uiNumerator;
    UINT uiDenominator;
};
// DwmGetCompositionTimingInfo fails with E_INVALIDARG unless cbSize is at least
// sizeof(DWM_TIMING_INFO), so callers set it first.
struct DWM_TIMING_INFO {
    UINT cbSize;
    UNSIGNED_RATIO rateRefresh;
    // In performance-counter ticks, so it divides QueryPerformanceFrequency's ticks per second by
    // the refresh rate. For example, 10 000 000 ticks at 60 Hz is 166 666 ticks.
    ULONGLONG qpcRefreshPeriod;
    ULONGLONG qpcVBlank;
};
// The composition clock keeps no time (a display that shows nothing).
inline constexpr HRESULT DWM_E_COMPOSITIONDISABLED = static_cast<HRESULT>(0x80263001u);
// GetDeviceCaps indices for the desktop's full size, which can differ from HORZRES and VERTRES
// when the display is scaled.
inline constexpr int DESKTOPVERTRES = 117;
inline constexpr int DESKTOPHORZRES = 118;

// Values for SetLastError. Checked in window.cpp sets ERROR_INVALID_WINDOW_HANDLE whenever a
// handle names no window.
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
inline constexpr DWORD ERROR_INVALID_GW_COMMAND = 1414;
inline constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;

}  // namespace host
