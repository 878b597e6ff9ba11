// Message boxes drawn in a window of the host's own (SDL's own box where no
// font can be found), shown on the display and waited for. With no display
// (or under SDL's dummy video driver) a box is written to standard error and
// answered at once with its default button, so headless runs never block.
#pragma once
#include "host/win_types.h"

namespace host {

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// OK and OK/Cancel boxes; other button sets are shown as OK. The owner is
// not used yet. Returns IDOK or IDCANCEL (0 when the box cannot be shown).
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

}  // namespace host
