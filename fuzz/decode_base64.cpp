// The bounded Base64 text decoder over any characters.
#include <cstdint>
#include <vector>

#include "vudav/file/decode.h"

// Asks the decoder for the decoded size first and stops on a negative answer; otherwise the text
// is decoded into a buffer of exactly that size, so nothing past it belongs to the output.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const std::int64_t decoded = VuDav::GetBase64TextDecodedSize(text, size);
    if (decoded < 0) return 0;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(decoded));
    VuDav::DecodeBase64TextBounded(text, size, out.data(), out.size());
    return 0;
}
