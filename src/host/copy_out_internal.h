// Handing a string back through a caller's buffer.
#pragma once
#include <cstring>
#include <string>

#include "host/win_types.h"

namespace host {

// The system's rule for paths asked for by size: with room, copy with the
// NUL and return the length; without, return the size needed including the
// NUL and leave the buffer alone.
template <typename Ch>
DWORD CopyOrNeed(const std::basic_string<Ch>& s, DWORD size, Ch* buffer) {
    if (!buffer || size <= s.size()) return static_cast<DWORD>(s.size() + 1);
    std::memcpy(buffer, s.data(), s.size() * sizeof(Ch));
    buffer[s.size()] = 0;
    return static_cast<DWORD>(s.size());
}

}  // namespace host
