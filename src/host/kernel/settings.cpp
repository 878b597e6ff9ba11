#include "host/kernel/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/utf.h"

namespace host {
namespace {

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end && *end == 0 && n > 0 && n < 0x10000) ? static_cast<int>(n) : fallback;
}

int g_dpiAwareness = 0;

}  // namespace

HostSettings& Settings() {
    static HostSettings settings = [] {
        HostSettings s;
        s.ansiCodePage = static_cast<UINT>(EnvInt("VUDAV_CODEPAGE", 932));
        s.oemCodePage = static_cast<UINT>(EnvInt("VUDAV_OEMCODEPAGE", static_cast<int>(s.ansiCodePage)));
        s.dpi = EnvInt("VUDAV_DPI", 96);
        const char* d = std::getenv("VUDAV_DEBUG_OUTPUT");
        s.debugOutputToStderr = d && *d && std::strcmp(d, "0") != 0;
        return s;
    }();
    return settings;
}

UINT GetACP() { return Settings().ansiCodePage; }
UINT GetOEMCP() { return Settings().oemCodePage; }

void OutputDebugStringA(LPCSTR text) {
    if (text && Settings().debugOutputToStderr) std::fputs(text, stderr);
}

void OutputDebugStringW(LPCWSTR text) {
    if (text && Settings().debugOutputToStderr) std::fputs(Utf16ToUtf8(text).c_str(), stderr);
}

HRESULT SetProcessDpiAwareness(int value) {
    if (value < 0 || value > 2) return static_cast<HRESULT>(0x80070057);  // E_INVALIDARG
    g_dpiAwareness = value;
    return 0;
}

HRESULT GetProcessDpiAwareness(HANDLE, int* value) {
    if (!value) return static_cast<HRESULT>(0x80070057);
    *value = g_dpiAwareness;
    return 0;
}

}  // namespace host
