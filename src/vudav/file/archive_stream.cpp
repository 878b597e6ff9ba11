/*
 * Opens one archive member as a readable stream and serves reads, seeks and tells on it.
 * InitializeArchiveStream checks that the member's stored bytes lie inside the archive. A packed
 * member is then decoded whole into DecodedBuffer, going through TempBuffer when its bytes must be
 * un-keyed or come from the file. An unpacked member is read at StoredPosition + Position. With
 * the async flag, work after a file read is held in PendingState until CheckArchiveStreamIdle
 * completes it, and every other operation waits for that first through WaitPending.
 */
#include "vudav/file/archive_stream.h"

#include <algorithm>
#include <cstring>

#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/file/win_file.h"

namespace VuDav {
namespace {

// A member counts as packed when either its LZ or its Huffman size is set, so both at once is
// packed too.
bool IsPacked(const VDA_FILE_ENTRY& e) {
    return e.LzPackedSize != kArchiveNotPacked || e.HuffmanPackedSize != kArchiveNotPacked;
}

// Bytes of a member image that are still keyed must be un-keyed as read.
bool ImageKeyed(const VDA_STREAM* s) { return !s->NotKeyed && s->Archive->MembersKeyed; }

std::uint8_t* Allocate(std::uint64_t size) {
    // Sizes beyond what the platform can address fail like a refused allocation.
    if (size > static_cast<std::uint64_t>(SIZE_MAX / 2)) return nullptr;
    // A zero size asks for one byte, so that null means only a refused allocation.
    return static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(size == 0 ? 1 : size)));
}

void FreeBuffers(VDA_STREAM* s) {
    VD_FREE(s->DecodedBuffer);
    VD_FREE(s->TempBuffer);
    s->DecodedBuffer = nullptr;
    s->TempBuffer = nullptr;
}

// Reads `size` bytes at `position` of the stream's own handle; the bytes read.
std::uint64_t ReadFileAt(VDA_STREAM* s, std::uint64_t position, void* buffer, std::uint64_t size) {
    // The seek is skipped when the handle already stands there, so sequential reads cost no seek.
    if (static_cast<std::uint64_t>(TellPlainFile(s->File)) != position &&
        SeekPlainFile(s->File, static_cast<std::int64_t>(position), 0) != 0)
        return 0;
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::uint64_t done = 0;
    while (done < size) {
        // Each read asks for at most 2^30 bytes so the count fits 32 bits; a 3 GiB read takes
        // three reads. A short read ends the loop, and the caller sees a result below `size`.
        const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(size - done, 1u << 30));
        const std::size_t got = ReadPlainFile(p + done, 1, chunk, s->File);
        done += got;
        if (got != chunk) break;
    }
    return done;
}

// Un-keys the stored bytes in the temporary buffer and decodes them.
bool DecodeTemp(VDA_STREAM* s) {
    // The third argument is the key offset of the buffer's first byte, counted from the data size;
    // stored bytes start at stream position 0, so it is DataSize, as in a read at position 0.
    if (!s->NotKeyed) ApplyArchiveKey(s->TempBuffer, static_cast<std::size_t>(s->StoredSize), s->Entry.DataSize, s->Key);
    const int r = DecodeArchiveMemberBytes(s->Archive, &s->Entry, s->TempBuffer, s->StoredSize, s->DecodedBuffer,
                                           s->Entry.DataSize);
    // The temporary buffer is freed whether or not decoding succeeded.
    VD_FREE(s->TempBuffer);
    s->TempBuffer = nullptr;
    return r == 0;
}

// Blocks the caller, polling once a millisecond.
void WaitPending(VDA_STREAM* s) {
    while (CheckArchiveStreamIdle(s) == 0) SleepMilliseconds(1);
}

}  // namespace

int InitializeArchiveStream(VDA_STREAM* s, VDA_ARCHIVE* a, const char* path, int asyncFlag) {
    if (s == nullptr || a == nullptr || path == nullptr) return -1;
    while (FinishArchiveOpenIfIdle(a) == 0) SleepMilliseconds(1);
    // Zeroing first leaves every pointer null, which the fail path relies on.
    std::memset(s, 0, sizeof *s);
    s->ASyncFlag = asyncFlag ? 1 : 0;

    std::uint64_t directory = 0;
    const VDA_FILE_ENTRY* e = FindArchiveFileEntry(a, path, &directory);
    if (e == nullptr) return -1;
    // The stored bytes must lie inside the archive, so that no read of
    // this stream ever leaves them.
    const std::int64_t stored = GetArchiveMemberStoredSize(a, e);
    const std::uint64_t total = a->MemoryBased ? a->ImageSize : a->FileSize;
    // Sizes are compared against what remains rather than added, so no sum can overflow. With
    // total 100, data start 40 and offset 50, `at` is 90 and a stored size of 20 is refused by the
    // next check.
    if (stored < 0 || a->Header.DataStart > total || e->DataOffset > total - a->Header.DataStart) return -1;
    const std::uint64_t at = a->Header.DataStart + e->DataOffset;
    if (static_cast<std::uint64_t>(stored) > total - at) return -1;
    if (a->MemoryBased && a->Image == nullptr) return -1;

    s->Archive = a;
    s->Entry = *e;
    s->DirectoryOffset = directory;
    s->StoredPosition = at;
    s->StoredSize = static_cast<std::uint64_t>(stored);
    s->NotKeyed = a->NotKeyed;

    if (!a->MemoryBased) {
        s->File = OpenPlainFile(a->Path, 0, 0, 0);
        if (s->File == nullptr) return -1;
    }
    if (!s->NotKeyed) MakeArchiveMemberKey(a, e, directory, s->Key);

    // Frees both buffers and the handle, then zeroes the stream so that it cannot be used by
    // mistake.
    auto fail = [&] {
        FreeBuffers(s);
        if (s->File != nullptr) ClosePlainFile(s->File);
        std::memset(s, 0, sizeof *s);
        return -1;
    };
    // Unpacked or empty members need no buffer: reads go straight to the image or the file.
    if (!IsPacked(s->Entry) || s->Entry.DataSize == 0) return 0;

    s->DecodedBuffer = Allocate(s->Entry.DataSize);
    if (s->DecodedBuffer == nullptr) return fail();

    // Unkeyed image bytes decode straight from the image, with no copy.
    if (a->MemoryBased && !ImageKeyed(s)) {
        if (DecodeArchiveMemberBytes(a, &s->Entry, a->Image + at, s->StoredSize, s->DecodedBuffer,
                                     s->Entry.DataSize) != 0)
            return fail();
        return 0;
    }
    s->TempBuffer = Allocate(s->StoredSize);
    if (s->TempBuffer == nullptr) return fail();
    if (a->MemoryBased) {
        // Un-keying works in place, so keyed image bytes are copied first and the image is left as
        // it was.
        std::memcpy(s->TempBuffer, a->Image + at, static_cast<std::size_t>(s->StoredSize));
        return DecodeTemp(s) ? 0 : fail();
    }
    if (ReadFileAt(s, at, s->TempBuffer, s->StoredSize) != s->StoredSize) return fail();
    // DecodedBuffer is allocated here but filled only by a later idle check.
    if (s->ASyncFlag) {
        s->PendingState = VDA_STREAM_PENDING_DECODE;
        return 0;
    }
    return DecodeTemp(s) ? 0 : fail();
}

int CheckArchiveStreamIdle(VDA_STREAM* s) {
    if (s == nullptr || !s->ASyncFlag || s->PendingState == VDA_STREAM_PENDING_NONE) return 1;
    // While the file is still busy nothing changes, and the caller must poll again.
    if (s->File != nullptr && IdleCheckPlainFile(s->File) == 0) return 0;
    if (s->PendingState == VDA_STREAM_PENDING_DECODE) {
        // A member found damaged only now reads as empty.
        if (!DecodeTemp(s)) s->DamagedFlag = 1;
    } else if (!s->NotKeyed) {
        // The key offset comes from the absolute read position. A read at StoredPosition + 100
        // gets DataSize + 100, the same as the synchronous path.
        ApplyArchiveKey(s->PendingReadBuffer, static_cast<std::size_t>(s->PendingReadSize),
                        s->Entry.DataSize + (s->PendingReadPosition - s->StoredPosition), s->Key);
    }
    s->PendingState = VDA_STREAM_PENDING_NONE;
    s->PendingReadBuffer = nullptr;
    return 1;
}

std::uint64_t ReadArchiveStream(VDA_STREAM* s, void* buffer, std::uint64_t length) {
    if (s == nullptr || s->Archive == nullptr) return 0;
    WaitPending(s);
    if (s->EofFlag) return 0;
    const std::uint64_t size = s->DamagedFlag ? 0 : s->Entry.DataSize;
    // Once set, EofFlag makes every read return 0 at once until a seek clears it.
    if (s->Position >= size) {
        s->EofFlag = 1;
        return 0;
    }
    length = std::min(length, size - s->Position);
    if (length > 0) {
        // A null buffer returns 0 without moving the position.
        if (buffer == nullptr) return 0;
        if (s->DecodedBuffer != nullptr) {
            std::memcpy(buffer, s->DecodedBuffer + s->Position, static_cast<std::size_t>(length));
        } else if (s->Archive->MemoryBased) {
            std::memcpy(buffer, s->Archive->Image + s->StoredPosition + s->Position, static_cast<std::size_t>(length));
            if (ImageKeyed(s))
                ApplyArchiveKey(buffer, static_cast<std::size_t>(length), s->Entry.DataSize + s->Position, s->Key);
        } else {
            const std::uint64_t at = s->StoredPosition + s->Position;
            // A short file read advances the position only by the bytes actually read.
            length = ReadFileAt(s, at, buffer, length);
            // The caller's buffer is un-keyed later, so it must stay alive and unread until the
            // next idle check or operation.
            if (s->ASyncFlag && !s->NotKeyed) {
                s->PendingState = VDA_STREAM_PENDING_UNKEY;
                s->PendingReadPosition = at;
                s->PendingReadBuffer = buffer;
                s->PendingReadSize = length;
            } else if (!s->NotKeyed) {
                ApplyArchiveKey(buffer, static_cast<std::size_t>(length), s->Entry.DataSize + s->Position, s->Key);
            }
        }
    }
    // Any read that reached this point clears EofFlag, even one of zero length.
    s->EofFlag = 0;
    s->Position += length;
    return length;
}

int SeekArchiveStream(VDA_STREAM* s, std::int64_t offset, int origin) {
    if (s == nullptr) return -1;
    WaitPending(s);
    const std::uint64_t size = s->Entry.DataSize;
    const std::uint64_t base = origin == 1 ? s->Position : origin == 2 ? size : 0;
    std::uint64_t target;
    if (offset >= 0) {
        const auto forward = static_cast<std::uint64_t>(offset);
        // A base past the size counts as the size. With size 100, base 90 and offset 20, 20 > 10
        // gives 100.
        target = forward > size - std::min(base, size) ? size : base + forward;
    } else {
        // -offset without overflow for the smallest value.
        const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
        // Going back past the start stops at 0: offset -5 from base 3 gives 0.
        target = back > base ? 0 : base - back;
    }
    s->Position = std::min(target, size);
    s->EofFlag = 0;
    return 0;
}

std::int64_t TellArchiveStream(VDA_STREAM* s) {
    if (s == nullptr) return -1;
    WaitPending(s);
    return static_cast<std::int64_t>(s->Position);
}

int EofArchiveStream(VDA_STREAM* s) {
    if (s == nullptr) return -1;
    WaitPending(s);
    return s->EofFlag ? -1 : 0;
}

int TerminateArchiveStream(VDA_STREAM* s) {
    if (s == nullptr) return -1;
    // Pending work still uses the buffers, so it must finish before they are freed.
    WaitPending(s);
    FreeBuffers(s);
    if (s->File != nullptr) ClosePlainFile(s->File);
    std::memset(s, 0, sizeof *s);
    return 0;
}

}  // namespace VuDav
