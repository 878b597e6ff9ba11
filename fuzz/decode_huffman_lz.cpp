// A member packed both ways, decoded in one go, over any bytes: four bytes
// of output size (little-endian, kept below 1 MiB) and the Huffman block.
// The result and bytes must be those of the two decodes one after the other.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vudav/file/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t destSize = (data[0] | data[1] << 8 | data[2] << 16 | (data[3] & 0x0F) << 24) & 0xFFFFF;
    const std::uint8_t* block = data + 4;
    const std::size_t blockSize = size - 4;
    const std::int64_t lzSize = VuDav::GetHuffmanDecodedSize(block, blockSize);
    if (lzSize < 0) return 0;
    std::vector<std::uint8_t> one(destSize);
    const int r = VuDav::DecodeHuffmanLzBounded(block, blockSize, static_cast<std::size_t>(lzSize), one.data(),
                                                one.size());
    std::vector<std::uint8_t> middle(static_cast<std::size_t>(lzSize));
    std::vector<std::uint8_t> two(destSize);
    int q = VuDav::DecodeHuffmanBounded(block, blockSize, middle.data(), middle.size());
    if (q == 0) q = VuDav::DecodeLzBounded(middle.data(), middle.size(), two.data(), two.size());
    if (r != q || (r == 0 && one != two)) std::abort();
    return 0;
}
