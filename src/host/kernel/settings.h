// Host settings: what the system would report about itself. Defaults match
// a Japanese Windows 10 desktop; environment variables may override them
// (VUDAV_CODEPAGE, VUDAV_OEMCODEPAGE, VUDAV_DPI, VUDAV_DEBUG_OUTPUT).
#pragma once
#include "host/win_types.h"

namespace host {

struct HostSettings {
    UINT ansiCodePage = 932;
    UINT oemCodePage = 932;
    int dpi = 96;
    // Debugger output (OutputDebugString) goes to stderr when set.
    bool debugOutputToStderr = false;
};

// The process-wide settings, read from the environment on first use.
HostSettings& Settings();

UINT GetACP();
UINT GetOEMCP();
void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);

// The English name of the system locale's language: "Japanese" for a
// locale whose language is "ja". The locale is the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty, as the C library takes
// it; none, "C" and "POSIX" are English.
inline constexpr DWORD LOCALE_SENGLISHLANGUAGENAME = 0x1001;
inline constexpr const char16_t LOCALE_NAME_SYSTEM_DEFAULT[] = u"!x-sys-default-locale";
// Only the system locale (null or LOCALE_NAME_SYSTEM_DEFAULT) and
// LOCALE_SENGLISHLANGUAGENAME are answered. The units written with the
// terminator; with `size` 0 the units needed; 0 when refused or too small.
int GetLocaleInfoEx(LPCWSTR locale, DWORD type, LPWSTR data, int size);
// The language name a locale value such as "ja_JP.UTF-8" gives.
const char16_t* EnglishLanguageNameOf(const char* localeValue);

// shcore: the process's DPI awareness, recorded only.
HRESULT SetProcessDpiAwareness(int value);
HRESULT GetProcessDpiAwareness(HANDLE process, int* value);

}  // namespace host
