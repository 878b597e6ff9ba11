// The input method as a Windows program sees it, over SDL's text editing:
// WINNLSEnableIME starts and stops SDL text input; a composition SDL reports
// becomes WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION (GCS_COMPSTR,
// GCS_CURSORPOS and the clauses with their attributes, GCS_COMPCLAUSE and
// GCS_COMPATTR: the span SDL reports selected is the target clause; and
// GCS_RESULTSTR for committed text) and WM_IME_ENDCOMPOSITION, and the calls
// below answer from the host's state. The input method draws its own
// candidate window (SDL's IME UI hint): no Linux input method hands its
// candidate list to the program, and none asks it for reconversion text, so
// candidate lists and reconversion have no source here.
// Exported as the module "Imm32.dll" (WINNLSEnableIME by "user32.dll").
#pragma once
#include "host/window/user_types.h"
#include "host/window/window.h"

namespace host {

struct InputContextTag;
using HIMC = InputContextTag*;

inline constexpr DWORD GCS_COMPATTR = 0x0010;
inline constexpr DWORD GCS_COMPCLAUSE = 0x0020;
inline constexpr DWORD GCS_CURSORPOS = 0x0080;
inline constexpr DWORD GCS_COMPSTR = 0x0008;
inline constexpr DWORD GCS_RESULTSTR = 0x0800;
inline constexpr LONG IMM_ERROR_GENERAL = -2;
inline constexpr std::uint8_t ATTR_INPUT = 0;
inline constexpr std::uint8_t ATTR_TARGET_CONVERTED = 1;
inline constexpr WPARAM IMR_RECONVERTSTRING = 0x0004;

inline constexpr DWORD NI_OPENCANDIDATE = 0x0010;
inline constexpr DWORD NI_COMPOSITIONSTR = 0x0015;
inline constexpr DWORD NI_SETCANDIDATE_PAGESTART = 0x0016;
inline constexpr DWORD NI_SETCANDIDATE_PAGESIZE = 0x0017;
inline constexpr DWORD CPS_CANCEL = 0x0004;

inline constexpr WPARAM IMN_CLOSECANDIDATE = 0x0004;
inline constexpr WPARAM IMN_CHANGECANDIDATE = 0x0003;
inline constexpr WPARAM IMN_OPENCANDIDATE = 0x0005;
inline constexpr WPARAM IMN_SETOPENSTATUS = 0x0008;
inline constexpr WPARAM IMN_SETCANDIDATEPOS = 0x0009;

inline constexpr DWORD SCS_SETSTR = 0x0009;

struct CANDIDATELIST {
    DWORD dwSize;
    DWORD dwStyle;
    DWORD dwCount;
    DWORD dwSelection;
    DWORD dwPageStart;
    DWORD dwPageSize;
    DWORD dwOffset[1];
};

// Every window shares the one context; null while it is detached.
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
// Attaches a context (null detaches) and gives the one attached before.
HIMC ImmAssociateContext(HWND window, HIMC context);
// Bytes of the asked part (GCS_CURSORPOS: the cursor in units); with a null
// buffer or size 0 the bytes needed; IMM_ERROR_GENERAL for another index.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bytes);
BOOL ImmSetCompositionStringW(HIMC context, DWORD index, LPVOID comp, DWORD compBytes, LPVOID read, DWORD readBytes);
// Open while a composition runs or after ImmSetOpenStatus(TRUE).
BOOL ImmGetOpenStatus(HIMC context);
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
// NI_COMPOSITIONSTR with CPS_CANCEL drops the composition; the candidate
// page notices are taken and ignored.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
// The candidate list a test installed (host/testing.h), else none (0).
DWORD ImmGetCandidateListW(HIMC context, DWORD index, CANDIDATELIST* list, DWORD bytes);

}  // namespace host
