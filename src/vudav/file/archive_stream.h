// One member of an open archive read like a file: tell, seek, read, end of
// file, idle check, close.
//
// A packed member (LZ, Huffman or both) is decoded whole into memory when
// the stream opens, so seeking it is free. An unpacked member is read in
// place, from the archive file or from the memory image, and un-keyed as it
// is read. A member of a file-based archive gets a read-only handle of its
// own on the archive file, so several members can be read at once without
// moving each other's position.
//
// With the async flag the stream defers work: the stored bytes of a packed
// member are decoded, and bytes read from a file-based unpacked member are
// un-keyed, at the next idle check or operation.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/file/archive.h"

namespace VuDav {

enum : int {
    VDA_STREAM_PENDING_NONE = 0,
    VDA_STREAM_PENDING_DECODE = 1,  // stored bytes of a packed member read, not decoded
    VDA_STREAM_PENDING_UNKEY = 2,   // a plain read whose bytes are not un-keyed yet
};

struct VDA_STREAM {
    VDA_ARCHIVE* Archive;
    VDA_FILE_ENTRY Entry;  // a copy: the stream never reads the table again
    std::uint64_t DirectoryOffset;
    std::uint64_t StoredPosition;  // absolute: data start + data offset
    std::uint64_t StoredSize;

    std::uint8_t* DecodedBuffer;  // data-size bytes, packed members only
    std::uint8_t* TempBuffer;     // stored bytes while decoding

    WIN_FILE_ACCESS* File;  // own handle on the archive file (file-based archives)

    int NotKeyed;
    std::uint8_t Key[kArchiveKeySize];

    int EofFlag;
    std::uint64_t Position;  // 0 to data size
    // Set when deferred decoding found the member damaged: reads give 0.
    int DamagedFlag;

    int ASyncFlag;
    int PendingState;
    std::uint64_t PendingReadPosition;  // absolute position in the archive file
    void* PendingReadBuffer;
    std::uint64_t PendingReadSize;
};

// `path` is in the archive's code page, looked up from the archive's current
// directory. 0, or -1 when the member is absent or damaged, or memory or the
// archive file cannot be had.
int InitializeArchiveStream(VDA_STREAM* stream, VDA_ARCHIVE* archive, const char* path, int asyncFlag);
// Bytes copied (at most data size - position).
std::uint64_t ReadArchiveStream(VDA_STREAM* stream, void* buffer, std::uint64_t length);
// Origin 1 from the position, 2 from the end, any other from the start; the
// target is kept within 0..data size. 0.
int SeekArchiveStream(VDA_STREAM* stream, std::int64_t offset, int origin);
std::int64_t TellArchiveStream(VDA_STREAM* stream);
// -1 when a read found the position at the end (a seek clears it), else 0.
int EofArchiveStream(VDA_STREAM* stream);
// 1 when nothing is pending (after completing what could be completed), 0
// while the file read of a pending state has not finished.
int CheckArchiveStreamIdle(VDA_STREAM* stream);
int TerminateArchiveStream(VDA_STREAM* stream);

}  // namespace VuDav
