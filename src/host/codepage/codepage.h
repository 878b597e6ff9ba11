// The system's code-page converter: MultiByteToWideChar / WideCharToMultiByte
// with their contracts (flags, size queries, the default character, best
// fit) over the fixed tables of code pages 932, 936, 949, 950 and 1252, and
// UTF-8 (65001).
#pragma once
#include <cstdint>

#include "host/win_types.h"

namespace host {

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_MACCP = 2;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_PRECOMPOSED = 0x1;
inline constexpr DWORD MB_COMPOSITE = 0x2;
inline constexpr DWORD MB_USEGLYPHCHARS = 0x4;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

inline constexpr DWORD WC_DISCARDNS = 0x10;
inline constexpr DWORD WC_SEPCHARS = 0x20;
inline constexpr DWORD WC_DEFAULTCHAR = 0x40;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
inline constexpr DWORD WC_COMPOSITECHECK = 0x200;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

// Returns the UTF-16 units written (or needed when `wideSize` is 0); 0 on
// failure with the reason in GetLastError.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR wide, int wideSize);
// Returns the bytes written (or needed when `size` is 0); 0 on failure.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcUnits, LPSTR dest, int size,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
BOOL IsValidCodePage(UINT codePage);
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE byte);

// Direct lookup tables of a table code page, for code that converts many
// characters (tests and benchmarks compare against them). Null for a code
// page without tables. toUnicode is indexed by the single byte or by lead *
// 256 + trail (0 = no mapping; entry 0 is U+0000); fromUnicode by a UTF-16
// unit, giving the code WideCharToMultiByte writes, best fit included.
struct CodePageTables {
    UINT codePage;
    bool lead[256];
    std::uint16_t toUnicode[65536];
    std::uint16_t fromUnicode[65536];
    // Whether fromUnicode[u] comes back to u (an exact mapping, not best fit).
    bool RoundTrips(std::uint16_t u) const { return fromUnicode[u] && toUnicode[fromUnicode[u]] == u; }
};
const CodePageTables* GetCodePageTables(UINT codePage);

}  // namespace host
