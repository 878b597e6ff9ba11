// A growable byte queue: bytes are kept from the read position forward,
// wrapping from the end of the block to its start. It has no lock; its
// owner guards it.
#pragma once
#include <cstdint>

namespace VuDav {

struct RINGBUFFER {
    void* Data;  // null while empty
    int ReadPos;
    int WritePos;
    int DataSize;  // bytes stored
    int BufferSize;
};

int InitializeRingBuffer(RINGBUFFER* ring);
int ReleaseRingBuffer(RINGBUFFER* ring);
// A read or write position equal to the buffer size becomes 0.
RINGBUFFER* WrapRingBufferPositions(RINGBUFFER* ring);
// Makes room for `bytes` more; 0, or -1 when enlarging failed (the stored
// bytes are then lost and the buffer is empty).
int ReserveRingBuffer(RINGBUFFER* ring, int bytes);
// Reserves room and appends `bytes` bytes; 0 or -1.
int WriteRingBufferData(RINGBUFFER* ring, const void* data, int bytes);
// Copies `length` bytes out and, unless peeking, consumes them; -1 (nothing
// copied) when fewer are stored.
int ReadRingBufferData(RINGBUFFER* ring, void* dest, int length, int peek);

}  // namespace VuDav
