// UTF-8 and UTF-16 conversions for the host's own use (paths, names, debug
// text). Malformed input becomes U+FFFD; nothing is read past the input.
#pragma once
#include <string>
#include <string_view>

namespace host {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Length of a NUL-terminated UTF-16 string.
std::size_t Utf16Length(const char16_t* text);
// Writes one code point (at most U+10FFFF) as UTF-8 to `out`, which has room
// for 4 bytes; returns the bytes written.
int EncodeUtf8(char32_t cp, char* out);

}  // namespace host
