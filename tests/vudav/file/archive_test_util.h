// Member contents and small archives shared by the archive tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "writers/archive_writer.h"

namespace vudav_file_test {

using Bytes = std::vector<std::uint8_t>;

// Runs of text-like bytes (so the packers have work) between runs of random ones.
inline Bytes Sample(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = (i / 512) % 2 == 0 ? static_cast<std::uint8_t>("event map switch "[rng() % 17])
                                  : static_cast<std::uint8_t>(rng());
    }
    return b;
}

// An archive keyed with `keyString` holding one member.
inline Bytes OneMemberArchive(const std::string& keyString, const std::string& path, const void* data,
                              std::size_t size) {
    writers::ArchiveWriterOptions options;
    options.KeyString = keyString;
    writers::ArchiveWriter writer(options);
    writer.AddFile(path, data, size);
    return writer.Build();
}

}  // namespace vudav_file_test
