// A growing little-endian byte buffer: the base of every file writer here.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace writers {

// Every multi-byte value is appended least significant byte first; apart from PatchU32 and Take,
// the buffer only grows.
class ByteWriter {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) { Le(v, 2); }
    void U32(std::uint32_t v) { Le(v, 4); }
    void U64(std::uint64_t v) { Le(v, 8); }
    // Two's complement bits, so -1 is written as FF FF FF FF.
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    void Text(std::string_view s) { Bytes(s.data(), s.size()); }
    void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void Reserve(std::size_t n) { bytes_.reserve(n); }
    // Overwrites 4 bytes at `offset` (for sizes known only later).
    void PatchU32(std::size_t offset, std::uint32_t v);

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& Data() const { return bytes_; }
    // Moves the bytes out, so it is the last call on a writer, as in Build.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    // Writes the low n bytes of v, e.g. U16(0x1234) appends 34 12.
    void Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> bytes_;
};

}  // namespace writers
