// Base64 text with a six-character size prefix: what DecodeBase64Text reads.
#pragma once
#include <cstdint>
#include <string>

namespace writers {

// The size prefix, then the data in the standard alphabet, no fill.
std::string EncodeBase64Text(const void* data, std::uint32_t size);

}  // namespace writers
