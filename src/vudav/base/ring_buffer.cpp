/*
 * A growable byte queue in one tracked block: DataSize bytes run from ReadPos, wrapping past the
 * end to offset 0, and WritePos is where the next byte goes. Writing first reserves room, which
 * may move the data into a larger block starting at offset 0, then copies in one or two pieces.
 * Reading copies out in one or two pieces and, unless peeking, advances ReadPos. A failed growth
 * frees the block and leaves the ring empty, so the data it held is lost.
 */
#include "vudav/base/ring_buffer.h"

#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"

namespace VuDav {

int InitializeRingBuffer(RINGBUFFER* ring) {
    *ring = RINGBUFFER{};
    return 0;
}

int ReleaseRingBuffer(RINGBUFFER* ring) {
    if (ring->Data) FreeMemoryTracked(ring->Data);
    *ring = RINGBUFFER{};
    return 0;
}

RINGBUFFER* WrapRingBufferPositions(RINGBUFFER* ring) {
    // A position equal to BufferSize is one past the end and is moved to 0 before use.
    if (ring->ReadPos == ring->BufferSize) ring->ReadPos = 0;
    if (ring->WritePos == ring->BufferSize) ring->WritePos = 0;
    return ring;
}

int ReserveRingBuffer(RINGBUFFER* ring, int bytes) {
    WrapRingBufferPositions(ring);
    if (bytes < 0) return -1;
    const std::int64_t needed = static_cast<std::int64_t>(ring->DataSize) + bytes;
    // Free room counts both ends of the ring, since a write may wrap.
    if (ring->BufferSize >= needed) return 0;

    // Example: DataSize 100 and bytes 50 in a 120-byte buffer need 150, so the new block is 100 *
    // 3 / 2 + 50 + 1000 = 1200 bytes.
    const std::int64_t wanted = static_cast<std::int64_t>(ring->DataSize) * 3 / 2 + bytes + 1000;
    // A size the 32-bit fields cannot hold fails like a refused allocation.
    void* block = wanted <= 0x7FFFFFFF ? AllocMemoryTracked(static_cast<std::size_t>(wanted), __FILE__, __LINE__)
                                       : nullptr;
    if (!block) {
        if (ring->Data) FreeMemoryTracked(ring->Data);
        *ring = RINGBUFFER{};
        AddLogFormatW(u"リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)", static_cast<int>(wanted));
        return -1;
    }
    if (ring->DataSize > 0) {
        auto* src = static_cast<const std::uint8_t*>(ring->Data);
        auto* dst = static_cast<std::uint8_t*>(block);
        const int first = ring->BufferSize - ring->ReadPos;
        // first is the span from ReadPos to the end. With BufferSize 10, ReadPos 8 and DataSize 5
        // it is 2, so 2 bytes come from offset 8 and 3 from offset 0.
        if (first >= ring->DataSize) {
            std::memcpy(dst, src + ring->ReadPos, static_cast<std::size_t>(ring->DataSize));
        } else {
            std::memcpy(dst, src + ring->ReadPos, static_cast<std::size_t>(first));
            std::memcpy(dst + first, src, static_cast<std::size_t>(ring->DataSize - first));
        }
    }
    if (ring->Data) FreeMemoryTracked(ring->Data);
    ring->Data = block;
    ring->BufferSize = static_cast<int>(wanted);
    ring->ReadPos = 0;
    ring->WritePos = ring->DataSize;
    return 0;
}

int WriteRingBufferData(RINGBUFFER* ring, const void* data, int bytes) {
    if (bytes < 0) return -1;
    if (ReserveRingBuffer(ring, bytes) != 0) return -1;
    if (bytes == 0) return 0;
    auto* dst = static_cast<std::uint8_t*>(ring->Data);
    auto* src = static_cast<const std::uint8_t*>(data);
    const int first = ring->BufferSize - ring->WritePos;
    if (first >= bytes) {
        std::memcpy(dst + ring->WritePos, src, static_cast<std::size_t>(bytes));
    } else {
        std::memcpy(dst + ring->WritePos, src, static_cast<std::size_t>(first));
        std::memcpy(dst, src + first, static_cast<std::size_t>(bytes - first));
    }
    ring->WritePos = (ring->WritePos + bytes) % ring->BufferSize;
    ring->DataSize += bytes;
    return 0;
}

int ReadRingBufferData(RINGBUFFER* ring, void* dest, int length, int peek) {
    // Asking for more than is held fails before any position moves.
    if (length < 0 || ring->DataSize < length) return -1;
    WrapRingBufferPositions(ring);
    if (length == 0) return 0;
    auto* src = static_cast<const std::uint8_t*>(ring->Data);
    auto* dst = static_cast<std::uint8_t*>(dest);
    const int first = ring->BufferSize - ring->ReadPos;
    if (first < length) {
        std::memcpy(dst, src + ring->ReadPos, static_cast<std::size_t>(first));
        std::memcpy(dst + first, src, static_cast<std::size_t>(length - first));
    } else {
        std::memcpy(dst, src + ring->ReadPos, static_cast<std::size_t>(length));
    }
    if (!peek) {
        ring->ReadPos = (ring->ReadPos + length) % ring->BufferSize;
        ring->DataSize -= length;
    }
    return 0;
}

}  // namespace VuDav
