// A registry of named in-process modules in place of loading libraries by
// name. Looking up a function the host does not provide gives null, so the
// library's own fallbacks run; tests can withhold a module or a function.
#pragma once
#include <span>
#include "host/win_types.h"

namespace host {

struct ModuleExport {
    const char* name;
    FARPROC proc;
};

template <typename F>
inline FARPROC Export(F* fn) {
    return reinterpret_cast<FARPROC>(fn);
}

HMODULE LoadLibraryA(LPCSTR name);
HMODULE LoadLibraryW(LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// A module that is loaded (its reference count above 0), or the program's
// own module for a null name.
HMODULE GetModuleHandleA(LPCSTR name);
HMODULE GetModuleHandleW(LPCWSTR name);
// The program's path, as the system reports a module's file name.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// The export list of each module the host provides, in modules/*.cpp.
std::span<const ModuleExport> Kernel32Exports();
std::span<const ModuleExport> User32Exports();
std::span<const ModuleExport> ShcoreExports();
std::span<const ModuleExport> WinmmExports();
std::span<const ModuleExport> Gdi32Exports();
std::span<const ModuleExport> Usp10Exports();
std::span<const ModuleExport> Shell32Exports();
std::span<const ModuleExport> NtdllExports();
std::span<const ModuleExport> Ole32Exports();
std::span<const ModuleExport> Msacm32Exports();
std::span<const ModuleExport> DwmapiExports();
std::span<const ModuleExport> XInputExports();
std::span<const ModuleExport> WininetExports();
std::span<const ModuleExport> Imm32Exports();
std::span<const ModuleExport> MidiPlayerExports();
std::span<const ModuleExport> D3D11Exports();
std::span<const ModuleExport> DxgiExports();
std::span<const ModuleExport> D3d9Exports();
std::span<const ModuleExport> DSoundExports();
std::span<const ModuleExport> DInput8Exports();
std::span<const ModuleExport> Cfgmgr32Exports();
std::span<const ModuleExport> MfplatExports();
std::span<const ModuleExport> MfreadwriteExports();

}  // namespace host
