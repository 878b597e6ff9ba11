// Internal code markers in runtime texts. The text-code expansion writes
// each layout code of a text as byte 0x01, a length byte L and L further
// bytes of which the first is the code number: L+1 bytes in all (the
// backslash marker is 0x01 0x02 0x01). Payload numbers are digit bytes
// holding their part plus 14. Text functions skip or copy markers by this
// layout and never convert them between code pages. Texts carry their
// length: a payload may hold 0x00 or 0x01, so a marked text is never a C
// string.
//
// The conversions here sit on the data floor because the save readers of
// every floor apply the remapping as they read.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

inline constexpr char kCodeMarkerByte = 0x01;
inline constexpr int kCodeMarkerLengthLimit = 16;  // a length byte at or above this is no marker

// The one bounded marker step of every marker walk: the size of the marker
// at `at` (0x01, a length byte L read signed, L more bytes: L+1 in all), or
// 0 when the walk must end there: no length byte, a length that would not
// advance (a byte of 128 or more), or a marker running past the text.
inline std::size_t MarkerSize(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size()) return 0;
    const int length = static_cast<signed char>(text[at + 1]);
    if (length + 1 <= 0) return 0;
    const std::size_t size = static_cast<std::size_t>(length) + 1;
    return size <= text.size() - at ? size : 0;
}

// Brings the markers of a text read from a save older than version 125 (0x01,
// the code, the payload: no length byte) to the current layout by the table
// of old codes; a code the table does not hold is passed over as a plain
// byte. A text without 0x01 comes back as it is.
std::string RemapTextCodeMarkers(std::string text);

// Turns the markers without a number back into their written forms ("\E",
// "<C>", a lone backslash, ...) and drops the font-size, icon, position,
// edge-colour, shadow-colour and edge-width markers; other markers stay.
// Computed in one pass: the result is that of replacing the first two-length
// marker again and again, then dropping the first droppable five-length
// marker and starting over, until none is left. Markers it has no rule for
// are passed over and kept.
std::string UnexpandTextCodes(std::string text);

// Every backslash marker (01 02 01) becomes one backslash; other bytes stay.
std::string DecodeBackslashMarkers(std::string text);

}  // namespace runtime
