// The window shims of the Windows-function table.
#include <cstring>

#include "vudav/base/win_api.h"

namespace VuDav {

namespace {

// The wide function when the wide API works and it exists, else the narrow
// one; a value-initialised result when neither exists.
template <typename Wide, typename Narrow, typename... Args>
auto WideOrNarrow(Wide wide, Narrow narrow, Args... args) -> decltype(wide(args...)) {
    // Loads the table before WideApiWorks is read.
    EnsureWinApiTable();
    // The wide form needs both a working wide API and a non-null pointer; otherwise any non-null
    // narrow form is taken, even when the wide API works.
    if (WinAPIData.WideApiWorks && wide) return wide(args...);
    if (narrow) return narrow(args...);
    // With neither form the result is value-initialised: 0 for LONG, DWORD and LRESULT, FALSE for
    // BOOL, so CallGetWindowLongW then returns 0.
    return {};
}

bool UseWide(bool wideExists) {
    EnsureWinApiTable();
    return WinAPIData.WideApiWorks && wideExists;
}

// A name that is a resource number or an atom passes as it is.
const char* NarrowName(const char16_t* name, const NarrowText& text) {
    // IS_INTRESOURCE is true for a pointer whose value fits in 16 bits; such a value is a number,
    // not a text, and is cast through unchanged. Otherwise the text converted from this same name
    // is used, so `text` must have been built from `name`.
    return host::IS_INTRESOURCE(name) ? reinterpret_cast<const char*>(name) : text.c_str();
}

}  // namespace

host::ATOM CallRegisterClassExW(const host::WNDCLASSEXW* cls) {
    if (UseWide(WinAPIData.RegisterClassExW != nullptr)) return WinAPIData.RegisterClassExW(cls);
    // A null class description gives 0 without touching the system.
    if (!cls || !WinAPIData.RegisterClassExA) return 0;
    const bool atomName = host::IS_INTRESOURCE(cls->lpszClassName);
    // A resource-number name gives a null NarrowText, which counts as valid, so only real texts
    // are converted and only a failed heap block stops registration.
    NarrowText name(atomName ? nullptr : cls->lpszClassName);
    NarrowText menu(host::IS_INTRESOURCE(cls->lpszMenuName) ? nullptr : cls->lpszMenuName);
    if (!name.Valid() || !menu.Valid()) return 0;
    // Built in WNDCLASSEXA field order with cbSize set to the narrow structure's size; handles and
    // the window procedure pass as they are, and only the two names differ.
    host::WNDCLASSEXA a{sizeof(host::WNDCLASSEXA), cls->style, cls->lpfnWndProc, cls->cbClsExtra, cls->cbWndExtra,
                        cls->hInstance, cls->hIcon, cls->hCursor, cls->hbrBackground,
                        NarrowName(cls->lpszMenuName, menu), NarrowName(cls->lpszClassName, name), cls->hIconSm};
    // Registering through the narrow form makes a narrow class, so its window procedure receives
    // texts in the current char code.
    return WinAPIData.RegisterClassExA(&a);
}

host::BOOL CallUnregisterClassW(const char16_t* name, host::HINSTANCE instance) {
    if (UseWide(WinAPIData.UnregisterClassW != nullptr)) return WinAPIData.UnregisterClassW(name, instance);
    // An atom or resource number skips conversion, as in registration.
    NarrowText n(host::IS_INTRESOURCE(name) ? nullptr : name);
    if (!n.Valid() || !WinAPIData.UnregisterClassA) return host::FALSE;
    return WinAPIData.UnregisterClassA(NarrowName(name, n), instance);
}

host::HWND CallCreateWindowExW(host::DWORD exStyle, const char16_t* className, const char16_t* title,
                               host::DWORD style, int x, int y, int width, int height, host::HWND parent,
                               host::HMENU menu, host::HINSTANCE instance, void* param) {
    if (UseWide(WinAPIData.CreateWindowExW != nullptr))
        return WinAPIData.CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, menu,
                                          instance, param);
    // Only the class name can be an atom or resource number; the title is always converted.
    NarrowText c(host::IS_INTRESOURCE(className) ? nullptr : className);
    NarrowText t(title);
    // Returns null, as a failed CreateWindowExW would, when a conversion fails or the host lacks
    // CreateWindowExA.
    if (!c.Valid() || !t.Valid() || !WinAPIData.CreateWindowExA) return nullptr;
    return WinAPIData.CreateWindowExA(exStyle, NarrowName(className, c), t.c_str(), style, x, y, width, height,
                                      parent, menu, instance, param);
}

host::HWND CallFindWindowW(const char16_t* className, const char16_t* title) {
    if (UseWide(WinAPIData.FindWindowW != nullptr)) return WinAPIData.FindWindowW(className, title);
    NarrowText c(host::IS_INTRESOURCE(className) ? nullptr : className);
    NarrowText t(title);
    // Class name and title are converted separately; a failed conversion of either gives null
    // instead of a search.
    if (!c.Valid() || !t.Valid() || !WinAPIData.FindWindowA) return nullptr;
    return WinAPIData.FindWindowA(NarrowName(className, c), t.c_str());
}

host::BOOL CallSetWindowTextW(host::HWND window, const char16_t* text) {
    if (UseWide(WinAPIData.SetWindowTextW != nullptr)) return WinAPIData.SetWindowTextW(window, text);
    NarrowText t(text);
    // A failed conversion or a missing SetWindowTextA gives FALSE.
    if (!t.Valid() || !WinAPIData.SetWindowTextA) return host::FALSE;
    return WinAPIData.SetWindowTextA(window, t.c_str());
}

host::LONG CallSetWindowLongW(host::HWND window, int index, host::LONG value) {
    // Only numbers pass, so both forms take the same arguments and nothing is converted.
    return WideOrNarrow(WinAPIData.SetWindowLongW, WinAPIData.SetWindowLongA, window, index, value);
}

host::LONG CallGetWindowLongW(host::HWND window, int index) {
    return WideOrNarrow(WinAPIData.GetWindowLongW, WinAPIData.GetWindowLongA, window, index);
}

host::DWORD CallSetClassLongW(host::HWND window, int index, host::LONG value) {
    return WideOrNarrow(WinAPIData.SetClassLongW, WinAPIData.SetClassLongA, window, index, value);
}

host::HCURSOR CallLoadCursorW(host::HINSTANCE instance, const char16_t* name) {
    if (UseWide(WinAPIData.LoadCursorW != nullptr)) return WinAPIData.LoadCursorW(instance, name);
    // A resource-number name reaches LoadCursorA unchanged through NarrowName; only a text name is
    // converted.
    NarrowText n(host::IS_INTRESOURCE(name) ? nullptr : name);
    if (!n.Valid() || !WinAPIData.LoadCursorA) return nullptr;
    return WinAPIData.LoadCursorA(instance, NarrowName(name, n));
}

host::HICON CallLoadIconW(host::HINSTANCE instance, const char16_t* name) {
    if (UseWide(WinAPIData.LoadIconW != nullptr)) return WinAPIData.LoadIconW(instance, name);
    NarrowText n(host::IS_INTRESOURCE(name) ? nullptr : name);
    if (!n.Valid() || !WinAPIData.LoadIconA) return nullptr;
    return WinAPIData.LoadIconA(instance, NarrowName(name, n));
}

host::BOOL CallSystemParametersInfoW(host::UINT action, host::UINT uiParam, void* pvParam, host::UINT winIni) {
    // pvParam reaches whichever form runs without change, so its contents follow that form's
    // layout.
    return WideOrNarrow(WinAPIData.SystemParametersInfoW, WinAPIData.SystemParametersInfoA, action, uiParam, pvParam,
                        winIni);
}

host::BOOL CallPeekMessageW(host::MSG* msg, host::HWND window, host::UINT filterMin, host::UINT filterMax,
                            host::UINT remove) {
    // The same MSG pointer serves either form; nothing in it is converted here.
    return WideOrNarrow(WinAPIData.PeekMessageW, WinAPIData.PeekMessageA, msg, window, filterMin, filterMax, remove);
}

host::LRESULT CallDispatchMessageW(const host::MSG* msg) {
    return WideOrNarrow(WinAPIData.DispatchMessageW, WinAPIData.DispatchMessageA, msg);
}

host::LRESULT CallDefWindowProcW(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam) {
    return WideOrNarrow(WinAPIData.DefWindowProcW, WinAPIData.DefWindowProcA, window, message, wParam, lParam);
}

host::BOOL CallPostMessageW(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam) {
    return WideOrNarrow(WinAPIData.PostMessageW, WinAPIData.PostMessageA, window, message, wParam, lParam);
}

host::LRESULT CallSendMessageW(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam) {
    return WideOrNarrow(WinAPIData.SendMessageW, WinAPIData.SendMessageA, window, message, wParam, lParam);
}

host::BOOL CallIsDialogMessageW(host::HWND dialog, host::MSG* msg) {
    return WideOrNarrow(WinAPIData.IsDialogMessageW, WinAPIData.IsDialogMessageA, dialog, msg);
}

int CallTranslateAcceleratorW(host::HWND window, host::HACCEL table, host::MSG* msg) {
    return WideOrNarrow(WinAPIData.TranslateAcceleratorW, WinAPIData.TranslateAcceleratorA, window, table, msg);
}

host::BOOL CallGetMonitorInfoW(host::HMONITOR monitor, host::MONITORINFO* info) {
    // MONITORINFO carries no text, so the pointer passes to either form as it is.
    return WideOrNarrow(WinAPIData.GetMonitorInfoW, WinAPIData.GetMonitorInfoA, monitor, info);
}

}  // namespace VuDav
