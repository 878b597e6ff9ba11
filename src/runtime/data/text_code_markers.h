// Internal code markers in runtime texts. The text-code expansion writes
// each layout code of a text as byte 0x01, a length byte L (below 16) and
// L-1 further bytes of which the first is the code number: L+1 bytes in
// all (the backslash marker is 0x01 0x02 0x01). Text functions skip or copy
// markers by this layout and never convert them between code pages.
#pragma once
#include <string>

namespace runtime {

inline constexpr char kCodeMarkerByte = 0x01;
inline constexpr int kCodeMarkerLengthLimit = 16;  // a length byte at or above this is no marker

// Rewrites the markers of a text read from a save older than version 125
// through the program's table of codes. The table comes with the text-code
// expansion; until then texts come back as they are.
std::string RemapTextCodeMarkers(const std::string& text);

}  // namespace runtime
