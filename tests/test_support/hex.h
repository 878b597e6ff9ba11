// Bytes as lower-case hex, two digits a byte, for comparing written files
// with expected layouts in readable failure messages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t x : bytes) {
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}

}  // namespace test_support
