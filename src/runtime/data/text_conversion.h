// Text conversions of the runtime. Every runtime text is UTF-8 in memory;
// game data may hold texts in the game's code page, Windows-shaped calls
// want UTF-16, and a few outputs want a code page again.
//
// Functions that hand out a pointer keep a ring of ten results: a pointer
// stays valid until the tenth following call of the same function, on the
// same thread, reuses its slot. Each thread has rings of its own, so the
// download worker can convert while the main thread does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

inline constexpr int kTextLocaleCount = 10;
// Locale names whose number after the first '.' is a code page; an empty
// name means the system's ANSI code page.
extern const char* const TextLocaleNames[kTextLocaleCount];
// Index into TextLocaleNames of the game's text code page; set by the
// Game.dat loader, 1 at start.
extern std::int32_t TextCodePageIndex;

// The locale name at TextCodePageIndex. An index outside the table converts
// with the system code page, like the table's empty entries.
const char* GameLocaleName();
// The code page a locale name stands for: the signed decimal after its first
// '.' (the whole name when it has none), 0 when there is no digit.
std::uint32_t LocaleCodePage(const char* localeName);

const char16_t* Utf8ToWide(const char* text);
const char* WideToUtf8(const char16_t* text);
// A copy of the converted text; `length` (optional) receives its byte count.
// An empty text leaves the ring untouched.
std::string GameTextToUtf8(const char* text, std::int32_t* length, const char* localeName);
const char* Utf8ToGameText(const char* text, const char* localeName);
// A counted text that may hold internal code markers (byte 1, a length byte
// L below 16, L-1 more bytes): plain runs are converted, markers copied as
// they stand. A marker with L of 16 or more, or one running past the end,
// makes the whole text convert plainly.
std::string CodedTextToUtf8(std::string_view text, const char* localeName);
// Skips a leading byte-order mark when the text has at least two units.
const char* WideToCodePageText(const char16_t* text, const char* localeName);

// Structural UTF-8 check (no over-long or range checks); null is invalid.
bool IsValidUtf8(const char* text);
// Width in half-width cells: one-byte characters and U+FF66-U+FFDF count 1,
// other characters 2, control and stray bytes nothing.
std::int32_t GetTextDisplayWidth(const char* text);
// Decimal text of the value in one of ten 256-byte buffers.
const char* IntToText(std::int32_t value);
// The same text written to end just before `end` (at most kIntTextLimit
// bytes, no zero added); returns where it begins. Written from the last
// digit back two at a time, so no pass first counts the digits: the text
// codes append one per value code.
inline constexpr std::size_t kIntTextLimit = 11;
inline char* WriteIntTextBefore(std::int32_t value, char* end) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::uint32_t u = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char* p = end;
    while (u >= 100) {
        const std::uint32_t pair = (u % 100) * 2;
        u /= 100;
        p -= 2;
        p[0] = kPairs[pair];
        p[1] = kPairs[pair + 1];
    }
    if (u >= 10) {
        p -= 2;
        p[0] = kPairs[u * 2];
        p[1] = kPairs[u * 2 + 1];
    } else {
        *--p = static_cast<char>('0' + u);
    }
    if (value < 0) *--p = '-';
    return p;
}

}  // namespace runtime

namespace runtime {

// printf-style formatting into a string (message texts with %s and %d).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace runtime
