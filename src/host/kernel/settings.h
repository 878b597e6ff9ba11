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

// shcore: the process's DPI awareness, recorded only.
HRESULT SetProcessDpiAwareness(int value);
HRESULT GetProcessDpiAwareness(HANDLE process, int* value);

}  // namespace host
