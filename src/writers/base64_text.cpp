/*
 * Encodes bytes as text: six characters carrying the 32-bit size least significant byte first,
 * then the data, three bytes to four characters, with no '=' fill.
 */
#include "writers/base64_text.h"

namespace writers {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string EncodeBase64Text(const void* data, std::uint32_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::string text;
    // Six prefix characters plus about four characters per three data bytes.
    text.reserve(6 + (static_cast<std::size_t>(size) * 4 + 2) / 3);
    const std::uint8_t s[4] = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                               static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
    // Three size bytes as one ordinary group, the fourth in two characters.
    text += kAlphabet[s[0] >> 2];
    text += kAlphabet[((s[0] & 3) << 4) | (s[1] >> 4)];
    text += kAlphabet[((s[1] & 15) << 2) | (s[2] >> 6)];
    text += kAlphabet[s[2] & 63];
    // The fourth size byte fills only two characters, its low two bits in the top of the second.
    text += kAlphabet[s[3] >> 2];
    text += kAlphabet[(s[3] & 3) << 4];
    for (std::uint32_t i = 0; i < size; i += 3) {
        const std::uint32_t left = size - i;
        const unsigned a = p[i];
        const unsigned b = left > 1 ? p[i + 1] : 0;
        const unsigned c = left > 2 ? p[i + 2] : 0;
        text += kAlphabet[a >> 2];
        text += kAlphabet[((a & 3) << 4) | (b >> 4)];
        // A last group of one byte gives two characters and of two bytes three, e.g. size 4 gives
        // 4 + 2 = 6 data characters.
        if (left > 1) text += kAlphabet[((b & 15) << 2) | (c >> 6)];
        if (left > 2) text += kAlphabet[c & 63];
    }
    return text;
}

}  // namespace writers
