// The library's run-time table of Windows functions. Every Windows call of
// the library goes through it; a function the host does not provide stays
// null and the calling code takes its own fallback.
#pragma once
#include <cstddef>

#include "host/kernel/memory.h"
#include "host/codepage/codepage.h"
#include "host/file/file.h"
#include "host/font/font.h"
#include "host/gdi/dib_section.h"
#include "host/gdi/gdi.h"
#include "host/kernel/global_memory.h"
#include "host/kernel/system_info.h"
#include "host/window/imm.h"
#include "host/window/window.h"
#include "host/module.h"
#include "host/net/net.h"
#include "host/pad/pad.h"
#include "host/kernel/object.h"
#include "host/kernel/process.h"
#include "host/kernel/settings.h"
#include "host/kernel/thread.h"
#include "host/kernel/time.h"
#include "host/win_types.h"

namespace VuDav {

struct WIN_API_TABLE {
    int Loaded = 0;
    int WideApiWorks = 0;
#define WIN_API_MODULE(field, name, always) host::HMODULE field##_module = nullptr;
#define WIN_API_FN(module, fn) decltype(&host::fn) fn = nullptr;
#define WIN_API_REQ(module, fn) decltype(&host::fn) fn = nullptr;
#define WIN_API_RAW(module, fn) host::FARPROC fn = nullptr;
#include "vudav/base/win_api_list.inc"
#undef WIN_API_MODULE
#undef WIN_API_FN
#undef WIN_API_REQ
#undef WIN_API_RAW
};

extern WIN_API_TABLE WinAPIData;

// Fills the table once; a second call does nothing. 0, or -1 when a required
// function is missing (each one is then named on stderr; the table is
// filled with what there is).
int LoadWinApiTable();
// Frees every loaded module and clears the table. 0.
int UnloadWinApiTable();
// The step before every Windows call: loads the table when needed and then
// declares the process DPI-aware when the system offers that.
void EnsureWinApiTable();

// A wide text converted to the current char code for a narrow ("A") call:
// 6 bytes per source unit plus 16, on the stack up to 512 bytes, otherwise
// from the heap. Valid() is false only when the heap block could not be had.
class NarrowText {
public:
    explicit NarrowText(const char16_t* wide);
    ~NarrowText();
    NarrowText(const NarrowText&) = delete;
    NarrowText& operator=(const NarrowText&) = delete;

    const char* c_str() const { return text_; }
    bool Valid() const { return text_ != nullptr || isNull_; }
    bool OnStack() const { return text_ == stack_; }
    std::size_t Capacity() const { return capacity_; }

    static constexpr std::size_t kStackBytes = 512;
    static constexpr std::size_t BytesFor(std::size_t units) { return units * 6 + 16; }

private:
    char stack_[kStackBytes];
    char* text_ = nullptr;
    std::size_t capacity_ = 0;
    bool isNull_ = false;
};

// Converts a narrow text in the current char code back into a wide buffer
// of `units` units (NUL-terminated, cut to fit). Returns the units written.
std::size_t NarrowToWide(const char* narrow, char16_t* buffer, std::size_t units);

// Wide-or-narrow shims: the wide function when the wide API works, the
// narrow one with converted texts otherwise.
host::HMODULE CallGetModuleHandleW(const char16_t* name);
host::BOOL CallSetCurrentDirectoryW(const char16_t* path);
host::DWORD CallGetCurrentDirectoryW(host::DWORD size, char16_t* buffer);
void CallOutputDebugStringW(const char16_t* text);
// File shims: paths converted for the narrow forms; names found by a
// search and temporary names converted back.
host::HANDLE CallCreateFileW(const char16_t* path, host::DWORD access, host::DWORD share,
                             host::SECURITY_ATTRIBUTES* attributes, host::DWORD disposition, host::DWORD flags,
                             host::HANDLE templateFile);
host::BOOL CallDeleteFileW(const char16_t* path);
host::HANDLE CallFindFirstFileW(const char16_t* pattern, host::WIN32_FIND_DATAW* data);
host::BOOL CallFindNextFileW(host::HANDLE find, host::WIN32_FIND_DATAW* data);
host::DWORD CallGetTempPathW(host::DWORD size, char16_t* buffer);
host::UINT CallGetTempFileNameW(const char16_t* path, const char16_t* prefix, host::UINT unique, char16_t* name);
// String shims: the system's function when the wide API works and the host
// provides it, the library's own routine in the wide char code otherwise.
host::DWORD CallCharLowerBuffW(char16_t* text, host::DWORD length);
int CallLstrcmpW(const char16_t* first, const char16_t* second);
char16_t* CallLstrcpyW(char16_t* dest, const char16_t* src);
char16_t* CallLstrcpynW(char16_t* dest, const char16_t* src, int maxLength);
int CallLstrlenW(const char16_t* text);

// Font shims (the Windows font functions the font code calls with texts or
// face names). CallGetFontObjectW fills the LOGFONTW of a font object (the
// request as given): its size in bytes, or 0.
host::HFONT CallCreateFontW(int height, int width, int escapement, int orientation, int weight, host::DWORD italic,
                            host::DWORD underline, host::DWORD strikeOut, host::DWORD charSet,
                            host::DWORD outPrecision, host::DWORD clipPrecision, host::DWORD quality,
                            host::DWORD pitchAndFamily, const char16_t* face);
int CallGetFontObjectW(host::HFONT font, host::LOGFONTW* out);
host::BOOL CallGetTextMetricsW(host::HDC dc, host::TEXTMETRICW* metrics);
host::BOOL CallGetTextExtentPoint32W(host::HDC dc, const char16_t* text, int count, host::SIZE* size);
host::BOOL CallTextOutW(host::HDC dc, int x, int y, const char16_t* text, int count);

}  // namespace VuDav

namespace VuDav {

// Window shims: the wide function when the wide API works and the host
// provides it, the narrow one (texts converted to the current char code)
// otherwise; with neither, the call fails as the system's would.
host::ATOM CallRegisterClassExW(const host::WNDCLASSEXW* cls);
host::BOOL CallUnregisterClassW(const char16_t* name, host::HINSTANCE instance);
host::HWND CallCreateWindowExW(host::DWORD exStyle, const char16_t* className, const char16_t* title,
                               host::DWORD style, int x, int y, int width, int height, host::HWND parent,
                               host::HMENU menu, host::HINSTANCE instance, void* param);
host::HWND CallFindWindowW(const char16_t* className, const char16_t* title);
host::BOOL CallSetWindowTextW(host::HWND window, const char16_t* text);
host::LONG CallSetWindowLongW(host::HWND window, int index, host::LONG value);
host::LONG CallGetWindowLongW(host::HWND window, int index);
host::DWORD CallSetClassLongW(host::HWND window, int index, host::LONG value);
host::HCURSOR CallLoadCursorW(host::HINSTANCE instance, const char16_t* name);
host::HICON CallLoadIconW(host::HINSTANCE instance, const char16_t* name);
host::BOOL CallSystemParametersInfoW(host::UINT action, host::UINT uiParam, void* pvParam, host::UINT winIni);
host::BOOL CallPeekMessageW(host::MSG* msg, host::HWND window, host::UINT filterMin, host::UINT filterMax,
                            host::UINT remove);
host::LRESULT CallDispatchMessageW(const host::MSG* msg);
host::LRESULT CallDefWindowProcW(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
host::BOOL CallPostMessageW(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
host::LRESULT CallSendMessageW(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
host::BOOL CallIsDialogMessageW(host::HWND dialog, host::MSG* msg);
int CallTranslateAcceleratorW(host::HWND window, host::HACCEL table, host::MSG* msg);
host::BOOL CallGetMonitorInfoW(host::HMONITOR monitor, host::MONITORINFO* info);

}  // namespace VuDav
