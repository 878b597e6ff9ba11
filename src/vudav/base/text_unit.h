// One code unit of a text whose char code has 1-, 2- or 4-byte units, for
// the code that walks text of any char code unit by unit.
#pragma once
#include <cstdint>
#include <cstring>

namespace VuDav {

// The unit at `p` as an unsigned value; a size other than 1 or 2 reads 4
// bytes. Unaligned text is fine.
inline std::uint32_t LoadTextUnit(const void* p, int unit) {
    switch (unit) {
        case 1: return *static_cast<const std::uint8_t*>(p);
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

}  // namespace VuDav
