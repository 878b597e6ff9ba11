/*
 * A little-endian byte cursor over one save image. Reading attaches an external byte range and
 * every read goes through Need, which records an overrun and yields zeros instead of reading past
 * the end. Writing calls BeginPass twice: a counting pass where writers only advance the position,
 * then a filling pass that grows and fills `image`. The single global instance is registered under
 * its name with the global-object registry.
 */
#include "runtime/data/save_cursor.h"

#include <cstring>

#include "runtime/core/global_objects.h"

namespace runtime {

SaveDataCursor gSaveDataCursor;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"gSaveDataCursor", gSaveDataCursor},
};
}  // namespace

void SaveDataCursor::Attach(const std::uint8_t* data, std::int32_t bytes) {
    buffer = data;
    // A null pointer or a non-positive count gives size 0, so every later read overruns.
    size = data && bytes > 0 ? bytes : 0;
    position = 0;
    lastWidth = 0;
    overrun = false;
}

std::int64_t SaveDataCursor::Left() const {
    // A position outside 0..size counts as nothing left.
    return position < 0 || position > size ? 0 : static_cast<std::int64_t>(size) - position;
}

bool SaveDataCursor::Need(std::int64_t bytes) {
    lastWidth = static_cast<std::int32_t>(bytes);
    // The sum is taken in 64 bits so a large width cannot overflow; a negative width also
    // overruns.
    if (bytes < 0 || position < 0 || static_cast<std::int64_t>(position) + bytes > size) {
        overrun = true;
        return false;
    }
    return true;
}

bool SaveDataCursor::ReadBytes(void* dest, std::int32_t bytes) {
    if (!Need(bytes)) {
        // On failure the destination is zeroed so callers read zeros rather than stale bytes.
        if (dest && bytes > 0) std::memset(dest, 0, static_cast<std::size_t>(bytes));
        return false;
    }
    if (bytes > 0) std::memcpy(dest, buffer + position, static_cast<std::size_t>(bytes));
    position += bytes;
    return true;
}

bool SaveDataCursor::ReadByte(std::uint8_t& value) { return ReadBytes(&value, 1); }

bool SaveDataCursor::ReadShort(std::int16_t& value) {
    std::uint8_t b[2];
    const bool ok = ReadBytes(b, 2);
    // Bytes 0x34 0x12 give 0x1234; after an overrun the zeroed bytes give 0.
    value = static_cast<std::int16_t>(b[0] | (b[1] << 8));
    return ok;
}

bool SaveDataCursor::ReadInt(std::int32_t& value) {
    std::uint8_t b[4];
    const bool ok = ReadBytes(b, 4);
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                      (static_cast<std::uint32_t>(b[2]) << 16) |
                                      (static_cast<std::uint32_t>(b[3]) << 24));
    return ok;
}

bool SaveDataCursor::ReadCountedText(std::string& value) {
    value.clear();
    std::int32_t length = 0;
    if (!ReadInt(length)) return false;
    // A negative or too-long length overruns here, before any byte is taken.
    if (!Need(length)) return false;
    const auto* start = reinterpret_cast<const char*>(buffer + position);
    std::size_t n = static_cast<std::size_t>(length);
    // Only one trailing zero is dropped, and a length of 0 gives an empty text; the position still
    // moves by the full length.
    if (n > 0 && start[n - 1] == 0) --n;
    value.assign(start, n);
    position += length;
    return true;
}

bool SaveDataCursor::CountFits(std::int64_t count, std::int64_t minBytes) {
    // Dividing instead of multiplying avoids overflow: with 10 bytes left and 4 per item, up to 2
    // items fit.
    if (count >= 0 && (minBytes <= 0 || count <= Left() / minBytes)) return true;
    overrun = true;
    return false;
}

void SaveDataCursor::BeginPass(bool countingPass) {
    counting = countingPass;
    position = 0;
    lastWidth = 0;
    overrun = false;
    formatVersion = kSaveFormatVersion;
    // The image is emptied in both passes, so counting leaves no bytes behind.
    image.clear();
}

void SaveDataCursor::WriteBytes(const void* data, std::int32_t bytes) {
    lastWidth = bytes;
    if (bytes <= 0) return;
    if (!counting) {
        const std::size_t end = static_cast<std::size_t>(position) + static_cast<std::size_t>(bytes);
        // The image only grows, so the filling pass never stores outside it.
        if (image.size() < end) image.resize(end);
        std::memcpy(image.data() + position, data, static_cast<std::size_t>(bytes));
    }
    position += bytes;
}

void SaveDataCursor::WriteShort(std::int16_t value) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8)};
    WriteBytes(b, 2);
}

void SaveDataCursor::WriteInt(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                               static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    WriteBytes(b, 4);
}

void SaveDataCursor::WriteText(const std::string& value) {
    // The stored length counts the terminating zero, matching what ReadCountedText expects.
    WriteInt(static_cast<std::int32_t>(value.size() + 1));
    WriteBytes(value.data(), static_cast<std::int32_t>(value.size()));
    WriteByte(0);
}

}  // namespace runtime
