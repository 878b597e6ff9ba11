/*
 * Overwrites four bytes already written, least significant byte first, with a bounds check.
 */
#include "writers/byte_writer.h"

#include <stdexcept>

namespace writers {

void ByteWriter::PatchU32(std::size_t offset, std::uint32_t v) {
    // Throws rather than growing the buffer.
    if (offset + 4 > bytes_.size()) throw std::out_of_range("ByteWriter::PatchU32");
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace writers
