// ASCII text for the library's UTF-16 calls.
#pragma once

#include <string>

namespace test_support {

inline std::u16string WidenAscii(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace test_support
