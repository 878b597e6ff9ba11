// Modeless text dialogs: the one kind of dialog box the host makes, a
// window of its own owned by another, with a read-only text view that
// scrolls both ways, static texts and push buttons, laid out from a
// template in dialog units of its font at the host's resolution (96 dots
// per inch). Its messages reach the dialog procedure as the system's do:
// WM_INITDIALOG after creation, WM_CLOSE from the close box, WM_COMMAND
// (BN_CLICKED) from a button clicked or pressed with Enter or Space while
// it has the focus, WM_DESTROY. Input for the dialog is taken out of the
// message loop by IsDialogMessageW. The text view draws with the host's
// own fonts; the wheel, the arrow and page keys and clicks on its scroll
// bars scroll it. It is not resizable.
#pragma once
#include "host/window/user_types.h"

namespace host {

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
inline constexpr UINT EM_GETLINECOUNT = 0x00BA;
inline constexpr UINT EM_LINESCROLL = 0x00B6;
inline constexpr UINT BN_CLICKED = 0;
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;

enum class DialogControlKind { TextView, Static, Button };

struct DIALOG_CONTROL {
    int id;
    DialogControlKind kind;
    LPCWSTR text;
    short x, y, cx, cy;  // dialog units
};

struct TEXT_DIALOG_TEMPLATE {
    LPCWSTR caption;
    short cx, cy;  // client size in dialog units
    LPCWSTR face;
    int pointSize;
    const DIALOG_CONTROL* controls;
    int controlCount;
};

// Creates the dialog hidden (WS_POPUP | WS_CAPTION | WS_SYSMENU |
// WS_MINIMIZEBOX), sends WM_INITDIALOG with `param`; null when no window
// can be made.
HWND CreateTextDialogW(HINSTANCE instance, const TEXT_DIALOG_TEMPLATE* dialogTemplate, HWND owner, DLGPROC proc,
                       LPARAM param);
// A control's handle (not a window of its own: only the calls below take it).
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
// Copies at most size - 1 units and a zero; the units copied.
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
// WM_SETTEXT, WM_SETREDRAW, EM_LINESCROLL (characters of the font's average
// width across, lines down), EM_GETFIRSTVISIBLELINE and EM_GETLINECOUNT on
// a text view.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// A text view's position in pixels across (SB_HORZ) or in lines down (SB_VERT).
int GetScrollPos(HWND control, int bar);
// The keyboard focus: a control (its dialog becomes active) or a window.
// The previous focus.
HWND SetFocus(HWND window);
HWND GetFocus();
// True when the message is for the dialog; it is then handled.
BOOL IsTextDialogMessage(HWND dialog, MSG* msg);
// The dialog's layout in client pixels (for tests and drawing checks):
// each control's rectangle, and the text view's inner area.
BOOL GetDlgItemRect(HWND dialog, int id, RECT* rect);

}  // namespace host
