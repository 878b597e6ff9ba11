// Encoder for the library's LZ form: what DecodeLz reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace writers {

// LZ with hash chains and one step of lazy matching. `level` 0 writes
// literals only; higher levels search longer chains (1 fast .. 9 thorough).
// Inputs of 4 GiB or more cannot be described by the header: empty result.
std::vector<std::uint8_t> EncodeLz(const void* data, std::size_t size, int level = 6);

}  // namespace writers
