// The bounded LZ decoder over any bytes.
#include <cstdint>
#include <vector>

#include "vudav/file/decode.h"

// Asks for the unpacked size first, stops when it is negative, and then unpacks into a buffer of
// exactly that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::int64_t unpacked = VuDav::GetLzUnpackedSize(data, size);
    if (unpacked < 0) return 0;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(unpacked));
    VuDav::DecodeLzBounded(data, size, out.data(), out.size());
    return 0;
}
