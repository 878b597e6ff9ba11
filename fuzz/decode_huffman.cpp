// The bounded Huffman decoder over any bytes.
#include <cstdint>
#include <vector>

#include "vudav/file/decode.h"

// Sizes the output with a size query over the same bytes, stops on a negative answer, and decodes
// into a buffer holding exactly that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::int64_t decoded = VuDav::GetHuffmanDecodedSize(data, size);
    if (decoded < 0) return 0;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(decoded));
    VuDav::DecodeHuffmanBounded(data, size, out.data(), out.size());
    return 0;
}
