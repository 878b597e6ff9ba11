// A temporary folder that is the host's current directory for one test.
#pragma once
#include <cstdint>
#include <string>

#include "host/utf.h"
#include "test_support/temp_dir.h"
#include "vudav/base/win_api.h"

namespace vudav_file_test {

class TempFolder : public test_support::CurrentDirTest {
protected:
    TempFolder() : CurrentDirTest("vdfile") {}

    // Bytes that differ at every offset, so a misplaced read shows.
    static std::string Pattern(std::size_t size) {
        std::string s(size, '\0');
        std::uint32_t x = 12345;
        for (char& c : s) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 16);
        }
        return s;
    }
};

}  // namespace vudav_file_test
