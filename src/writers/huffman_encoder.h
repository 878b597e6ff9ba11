// Encoder for the library's byte-wise Huffman form: what DecodeHuffman reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace writers {

// One Huffman block covering all `size` bytes. The stored symbol counts are
// 16-bit, so larger counts are scaled down, keeping used bytes above zero.
std::vector<std::uint8_t> EncodeHuffman(const void* data, std::size_t size);

}  // namespace writers
