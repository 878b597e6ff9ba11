// A whole file read for a test.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace test_support {

// A file's bytes in one read; empty when it cannot be read. Stream
// iterators take a call for each byte, which in the unoptimised sanitizer
// build made reading a game folder's files a good part of a test.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace test_support
