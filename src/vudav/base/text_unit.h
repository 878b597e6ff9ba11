// One code unit of a text whose char code has 1-, 2- or 4-byte units, for
// the code that walks text of any char code unit by unit.
#pragma once
#include <cstdint>
#include <cstring>

namespace VuDav {

// The unit at `p` as an unsigned value; a size other than 1 or 2 reads 4
// bytes, stored big-endian when `bigEndian` is set, else in machine order.
// Unaligned text is fine.
inline std::uint32_t LoadTextUnit(const void* p, int unit, bool bigEndian = false) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    switch (unit) {
        case 1: return b[0];
        case 2: {
            if (bigEndian) return static_cast<std::uint32_t>(b[0]) << 8 | b[1];
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            if (bigEndian) {
                return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                       static_cast<std::uint32_t>(b[2]) << 8 | b[3];
            }
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// Whether a char code stores its units big-endian (UTF-16BE, UTF-32BE).
inline bool IsBigEndianCharcode(int charCode) { return charCode == 1201 || charCode == 32767; }

}  // namespace VuDav
