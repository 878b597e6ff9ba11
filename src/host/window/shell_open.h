// The shell's open operation: a document opened with the program the
// desktop associates with it. On Linux that is xdg-open, started with the
// resolved path as its one argument (never through a command line, so no
// name can change what runs). Where no desktop can open anything (no
// xdg-open on the path, no display, or SDL's dummy video driver) the
// request is written to standard error, so headless runs go on at once.
#pragma once
#include <string>
#include <vector>

#include "host/window/user_types.h"

namespace host {

// Only the "open" operation (null counts as "open") on a file that exists.
// The parameters are not passed on: a document takes none. Results as the
// system's: above 32 when the program was started; SE_ERR_FNF (2) for a
// missing file, SE_ERR_NOASSOC (31) when nothing can open it here,
// SE_ERR_ACCESSDENIED (5) for another operation. `owner`, `directory` (the
// base of a relative file; null: the current folder) and `show` are kept
// with the request.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int show);

inline constexpr INT_PTR SE_ERR_FNF = 2;
inline constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
inline constexpr INT_PTR SE_ERR_NOASSOC = 31;

// Tests: while recording, requests are kept (with the resolved path, empty
// when the file was not found) instead of being carried out, and answered
// as if xdg-open had started.
struct ShellOpenRequest {
    std::u16string operation;
    std::u16string file;
    std::string resolvedPath;
    int show = 0;
};
void RecordShellOpens(bool on);
std::vector<ShellOpenRequest> TakeRecordedShellOpens();

}  // namespace host
