/*
 * Reads archives of the library's format: a fixed header, a header block holding the name, file
 * and directory tables, and member data. The header block and each member may be XOR-keyed and
 * Huffman- and/or LZ-packed. A record is opened from the caller's image, from a file read whole
 * into memory, or from a file kept open and read per member, and all three forms share
 * BuildHeaderBlock and the table accessors. Lookups walk directory rows by name keys from
 * CurrentDirectory. A member's key is built from the key string and the names on its path, so
 * LoadArchiveMember needs the directory offset FindArchiveFileEntry reported.
 */
#include "vudav/file/archive.h"

#include <algorithm>
#include <cstring>

#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/file/decode.h"
#include "vudav/file/win_file.h"
#include "vudav/file/win_file_internal.h"

namespace VuDav {

namespace {

// ParentOffset of the root row; BuildMemberKeyString and ChangeArchiveDirectory stop climbing at
// it.
constexpr std::uint64_t kNoParent = ~std::uint64_t{0};
// File entries are read in place as the struct, so its size is the row stride of the file table.
constexpr std::size_t kFileEntrySize = sizeof(VDA_FILE_ENTRY);
// Four little-endian 64-bit fields per row, decoded one by one in GetArchiveDirectoryEntry.
constexpr std::size_t kDirectoryEntrySize = 32;
// Above this no size or offset of a real archive lies; keeps sums exact.
constexpr std::uint64_t kSizeLimit = std::uint64_t{1} << 56;

// Shared by every record: used when an open gets no key string, and appended by MakeArchiveKey to
// key strings shorter than 4 characters.
char g_defaultKeyString[kArchiveKeyStringMax + 1] = "KQZTRVMP";

// Byte by byte, so any alignment and any host byte order give the same value.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | static_cast<std::uint64_t>(Le32(p + 4)) << 32; }

// ---- the archive file (file form and the read-into-memory form) ----------

// Read-only, without cache or worker thread.
WIN_FILE_ACCESS* OpenReadOnly(const char16_t* path) {
    // A null path gives null here, so BeginFileOpen refuses it like a failed open.
    return path != nullptr ? OpenPlainFile(path, 0, 0, 0) : nullptr;
}

void CloseFile(WIN_FILE_ACCESS* file) {
    if (file != nullptr) ClosePlainFile(file);
}

bool ReadAt(WIN_FILE_ACCESS* f, std::uint64_t position, void* buffer, std::uint64_t size) {
    // Position is checked before the subtraction, so position + size is never formed and cannot
    // wrap.
    if (position > f->Size || size > f->Size - position) return false;
    if (SeekPlainFile(f, static_cast<std::int64_t>(position), 0) != 0) return false;
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        // Reads go in pieces of at most 1 GiB so each count fits the 32-bit chunk; any short read
        // fails the whole call.
        const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 1u << 30));
        if (ReadPlainFile(p, 1, chunk, f) != chunk) return false;
        p += chunk;
        size -= chunk;
    }
    return true;
}

// ---- helpers over the record ---------------------------------------------

struct TrackedBuffer {
    // Frees its block on every early return of the open and decode paths unless Release has handed
    // the block over.
    TrackedBuffer() : data(nullptr) {}
    explicit TrackedBuffer(std::uint64_t size) : data(nullptr) { Reset(size); }
    ~TrackedBuffer() { VD_FREE(data); }
    // Replaces the block with a new one of `size` bytes (null when refused).
    void Reset(std::uint64_t size) {
        VD_FREE(data);
        // Sizes at or above kSizeLimit are refused without asking the allocator, which also keeps
        // the size_t cast exact.
        data = size < kSizeLimit ? static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(size))) : nullptr;
    }
    TrackedBuffer(const TrackedBuffer&) = delete;
    TrackedBuffer& operator=(const TrackedBuffer&) = delete;
    std::uint8_t* Release() {
        std::uint8_t* d = data;
        data = nullptr;
        return d;
    }
    std::uint8_t* data;
};

// Listed values pass through unchanged; any other stored value, 0 included, is read as
// CHARCODE_SHIFTJIS.
CHARCODE_FORMAT NormaliseCodePage(std::uint32_t codePage) {
    switch (codePage) {
        case 932: case 936: case 949: case 950: case 1200: case 1201: case 1252:
        case 32764: case 32766: case 32767: case 65001:
            return static_cast<CHARCODE_FORMAT>(codePage);
        default:
            return CHARCODE_SHIFTJIS;
    }
}

// The caller must have kArchiveHeaderSize bytes at p. Sizes and offsets sit at fixed byte
// positions: 32-bit block size at 4, 64-bit fields from 8 to 39, code page at 40, flags at 44 and
// the span byte at 48.
void ParseHeader(const std::uint8_t* p, VDA_HEADER* h) {
    h->Magic = Le16(p);
    h->Version = Le16(p + 2);
    h->HeaderBlockSize = Le32(p + 4);
    h->DataStart = Le64(p + 8);
    h->HeaderBlockPosition = Le64(p + 16);
    h->FileTableOffset = Le64(p + 24);
    h->DirectoryTableOffset = Le64(p + 32);
    h->CodePage = Le32(p + 40);
    h->Flags = Le32(p + 44);
    h->HuffmanSpanKiB = p[48];
    std::memcpy(h->Reserved, p + 49, sizeof h->Reserved);
}

// Only one magic and one version are accepted; any other header makes the open fail.
bool HeaderIsKnown(const std::uint8_t* p) { return Le16(p) == kArchiveMagic && Le16(p + 2) == kArchiveVersion; }

void SetKeyString(VDA_ARCHIVE* a, const char* keyString) {
    const char* s = keyString != nullptr ? keyString : GetDefaultArchiveKeyString();
    // Longer strings are cut at kArchiveKeyStringMax characters, and the key is derived once here
    // for the whole open.
    const std::size_t length = strnlen(s, kArchiveKeyStringMax);
    std::memcpy(a->KeyString, s, length);
    a->KeyString[length] = '\0';
    a->KeyStringLength = static_cast<int>(length);
    MakeArchiveKey(a->KeyString, length, a->Key);
}

void SetPath(VDA_ARCHIVE* a, const char16_t* path) {
    std::size_t n = 0;
    if (path != nullptr) {
        // At most kArchivePathUnits - 1 units are copied, so the stored path always ends in a
        // zero; a null path leaves it empty.
        for (; n + 1 < kArchivePathUnits && path[n] != 0; ++n) a->Path[n] = path[n];
    }
    a->Path[n] = 0;
}

std::uint64_t TotalSize(const VDA_ARCHIVE* a) { return a->MemoryBased ? a->ImageSize : a->FileSize; }

void FreeHeaderBlock(VDA_ARCHIVE* a) {
    VD_FREE(a->HeaderBlockAllocation);
    a->HeaderBlockAllocation = nullptr;
    a->HeaderBlock = nullptr;
}

// Makes the unpacked header block from its stored bytes (`available` bytes
// from the block position on) and checks where its tables lie.
bool BuildHeaderBlock(VDA_ARCHIVE* a, const std::uint8_t* stored, std::uint64_t available) {
    const VDA_HEADER& h = a->Header;
    const std::uint64_t blockSize = h.HeaderBlockSize;
    // Both table offsets must lie inside the block before either is used to split it.
    if (h.FileTableOffset > blockSize || h.DirectoryTableOffset > blockSize) return false;
    // The block is placed so that the file table starts 8-aligned.
    const std::size_t shift = static_cast<std::size_t>((8 - h.FileTableOffset % 8) % 8);
    // The size field is compared with what the stored bytes can give before
    // anything of that size is allocated: a damaged field must not make a
    // small file ask for gigabytes.
    TrackedBuffer block;
    std::uint8_t* target = nullptr;
    auto allocateBlock = [&] {
        // The 8 extra bytes leave room for a shift of up to 7.
        block.Reset(blockSize + 8);
        target = block.data ? block.data + shift : nullptr;
        return target != nullptr;
    };

    if (h.Flags & kArchiveFlagHeaderUnpacked) {
        if (blockSize > available || !allocateBlock()) return false;
        // Copied before un-keying, so a caller's image or the read buffer is never changed by the
        // key.
        std::memcpy(target, stored, static_cast<std::size_t>(blockSize));
        if (!a->NotKeyed) ApplyArchiveKey(target, static_cast<std::size_t>(blockSize), 0, a->Key);
    } else {
        // The packed length is not taken from the header, so the whole remainder from the block
        // position is copied and un-keyed, and the Huffman reader finds its own end.
        TrackedBuffer plain(available);
        if (plain.data == nullptr) return false;
        std::memcpy(plain.data, stored, static_cast<std::size_t>(available));
        if (!a->NotKeyed) ApplyArchiveKey(plain.data, static_cast<std::size_t>(available), 0, a->Key);
        // Each size here is bounded by the bytes before it (the bounded
        // decoders refuse a size their input could never produce).
        const std::int64_t lzSize = GetHuffmanDecodedSize(plain.data, static_cast<std::size_t>(available));
        if (lzSize < 0) return false;
        TrackedBuffer lz(static_cast<std::uint64_t>(lzSize));
        if (lz.data == nullptr) return false;
        if (DecodeHuffmanBounded(plain.data, static_cast<std::size_t>(available), lz.data,
                                 static_cast<std::size_t>(lzSize)) != 0)
            return false;
        // The LZ output must match HeaderBlockSize exactly, or the header's table offsets would
        // not describe what comes out.
        if (GetLzUnpackedSize(lz.data, static_cast<std::size_t>(lzSize)) != static_cast<std::int64_t>(blockSize))
            return false;
        if (!allocateBlock()) return false;
        if (DecodeLzBounded(lz.data, static_cast<std::size_t>(lzSize), target, static_cast<std::size_t>(blockSize)) != 0)
            return false;
    }

    // Each table runs from its offset to the next table's start or the end.
    const std::uint64_t f = h.FileTableOffset;
    const std::uint64_t d = h.DirectoryTableOffset;
    // Example: f = 32, d = 400, blockSize = 600 gives a file table of 368 bytes and a directory
    // table of 200.
    a->FileTableSize = (d > f ? d : blockSize) - f;
    a->DirectoryTableSize = (f > d ? f : blockSize) - d;
    if (a->DirectoryTableSize < kDirectoryEntrySize) return false;  // no root

    // The allocation and the shifted view are kept apart: FreeHeaderBlock frees the first, and
    // name offsets count from the second.
    a->HeaderBlockAllocation = block.Release();
    a->HeaderBlock = target;
    a->HeaderBlockSize = blockSize;
    a->NameTable = target;
    a->FileTable = reinterpret_cast<const VDA_FILE_ENTRY*>(target + f);
    a->DirectoryTable = target + d;
    // Every open starts at the root row, offset 0.
    a->CurrentDirectory = 0;
    return true;
}

// A name-table entry: its unit count and both forms, each ending in a zero.
struct NameRef {
    std::uint16_t Units;
    // Compared with a key's parity before any bytes, as a quick reject.
    std::uint16_t Parity;
    // The form a VDA_NAME_KEY is compared with byte for byte.
    const std::uint8_t* Search;
    const char* Written;
};

bool NameAt(const VDA_ARCHIVE* a, std::uint64_t offset, NameRef* name) {
    // Layout: 16-bit unit count, 16-bit parity, then each form in 4 * units bytes; units = 2 takes
    // 20 bytes. The checks subtract from the block size, so no offset sum can wrap.
    if (offset >= a->HeaderBlockSize || a->HeaderBlockSize - offset < 4) return false;
    const std::uint8_t* p = a->NameTable + offset;
    const std::uint16_t units = Le16(p);
    const std::uint64_t bytes = 4 + 8 * static_cast<std::uint64_t>(units);
    if (units == 0 || a->HeaderBlockSize - offset < bytes) return false;
    const std::uint8_t* search = p + 4;
    const std::uint8_t* written = search + 4 * units;
    // Each form must end in a zero character of the code page (2 or 4 zero
    // bytes in UTF-16 and UTF-32): names are read up to one.
    const auto unit = static_cast<std::size_t>(std::max(1, GetCharcodeUnitSize(a->CodePage)));
    const auto zero = [](std::uint8_t b) { return b == 0; };
    if (!std::all_of(search + 4 * units - unit, search + 4 * units, zero) ||
        !std::all_of(written + 4 * units - unit, written + 4 * units, zero))
        return false;
    *name = {units, Le16(p + 2), search, reinterpret_cast<const char*>(written)};
    return true;
}

bool NameMatches(const VDA_ARCHIVE* a, const VDA_FILE_ENTRY* entry, const VDA_NAME_KEY* key) {
    NameRef name;
    if (!NameAt(a, entry->NameOffset, &name)) return false;
    // Units and parity reject most names before the byte compare.
    return name.Units == key->Units && name.Parity == key->Parity &&
           std::memcmp(name.Search, key->Bytes, 4 * static_cast<std::size_t>(key->Units)) == 0;
}

// The file entries of a directory, checked to lie inside the file table. An
// empty directory is taken whatever its first-entry offset: nothing is read
// through it.
bool DirectoryFiles(const VDA_ARCHIVE* a, std::uint64_t directoryOffset, VDA_DIRECTORY_ENTRY* dir) {
    if (GetArchiveDirectoryEntry(a, directoryOffset, dir) != 0) return false;
    if (dir->FileCount == 0) return true;
    // FileCount is capped by the table's row count first, so the product below cannot overflow.
    if (dir->FileCount > a->FileTableSize / kFileEntrySize) return false;
    if (dir->FirstFileOffset > a->FileTableSize) return false;
    return dir->FileCount * kFileEntrySize <= a->FileTableSize - dir->FirstFileOffset;
}

// Neither 0 nor a separator, so a bad unit never ends a name or a path.
constexpr std::uint32_t kNoCharacter = 0xFFFFFFFFu;

// One character of a path in the archive's code page: its code and bytes;
// false at the terminator. A unit that cannot begin a character is kept as
// it is (kNoCharacter).
bool NextChar(const VDA_ARCHIVE* a, const char* p, std::uint32_t* code, int* length) {
    int n = 0;
    const std::uint32_t c = GetCharCodeAt(p, a->CodePage, &n);
    // n == 0 means no character starts here; one code-page unit is skipped so the scan still moves
    // on.
    if (n == 0) {
        *code = kNoCharacter;
        *length = std::max(1, GetCharcodeUnitSize(a->CodePage));
        return true;
    }
    // The terminator ends every scan built on NextChar.
    if (c == 0) return false;
    *code = c;
    *length = n;
    return true;
}

bool IsSeparator(std::uint32_t code) { return code == '\\' || code == '/'; }

// Walks the directories of [p, end) from `*dir`; `end` lies on a separator
// or is the end of the path. A leading separator starts at the root.
bool WalkDirectories(const VDA_ARCHIVE* a, std::uint64_t* dir, const char* p, const char* end, VDA_NAME_KEY* key) {
    std::uint32_t code = 0;
    int length = 0;
    if (p < end && NextChar(a, p, &code, &length) && IsSeparator(code)) {
        *dir = 0;
        p += length;
    }
    while (p < end) {
        // Returns the bytes of one component up to a separator or the end; an empty component, as
        // in "a//b", gives 0 and fails the walk. The key keeps the last component, which
        // ChangeArchiveDirectory hands back through lastKey.
        const int n = BuildArchiveNameKey(a, p, key);
        if (n <= 0) return false;
        const std::int64_t sub = FindArchiveSubdirectory(a, *dir, key);
        if (sub < 0) return false;
        *dir = static_cast<std::uint64_t>(sub);
        p += n;
        // Skips the separator after the component so the next name starts clean.
        if (p < end && NextChar(a, p, &code, &length)) p += length;  // the separator
    }
    return true;
}

// Visits every member of the image that has stored bytes, walking the
// directories from the root; `apply` XORs them with their member keys.
// False when a member lies outside the image or a directory on the way is
// damaged. Rows that no directory leads to are never read, and each row is
// walked once, so a table that loops still ends.
bool ForEachKeyedMember(VDA_ARCHIVE* a, bool apply) {
    // One bit per byte offset of the directory table: rows are found by
    // offset, and a damaged entry may point anywhere inside it.
    TrackedBuffer seen((a->DirectoryTableSize + 7) / 8);
    if (seen.data == nullptr) return false;
    std::memset(seen.data, 0, static_cast<std::size_t>((a->DirectoryTableSize + 7) / 8));
    std::uint64_t* pending = nullptr;  // directories still to walk
    std::size_t pendingCount = 0;
    std::size_t pendingRoom = 0;
    auto push = [&](std::uint64_t d) {
        // An offset past the table fails the whole walk.
        if (d >= a->DirectoryTableSize) return false;  // no such row
        // A row already seen is no error: links to it are skipped, which is what stops loops.
        if (seen.data[d / 8] & (1u << (d % 8))) return true;
        seen.data[d / 8] |= static_cast<std::uint8_t>(1u << (d % 8));
        if (pendingCount == pendingRoom) {
            // The stack grows 64, 128, 256 entries, and so on.
            const std::size_t room = pendingRoom == 0 ? 64 : pendingRoom * 2;
            void* grown = VD_REALLOC(pending, room * sizeof *pending);
            if (grown == nullptr) return false;
            pending = static_cast<std::uint64_t*>(grown);
            pendingRoom = room;
        }
        pending[pendingCount++] = d;
        return true;
    };
    bool ok = push(0);
    while (ok && pendingCount > 0) {
        const std::uint64_t d = pending[--pendingCount];
        VDA_DIRECTORY_ENTRY dir;
        if (!DirectoryFiles(a, d, &dir)) {
            ok = false;
            break;
        }
        for (std::uint64_t i = 0; ok && i < dir.FileCount; ++i) {
            const VDA_FILE_ENTRY* e = GetArchiveFileEntry(a, dir.FirstFileOffset + i * kFileEntrySize);
            if (e == nullptr) {
                ok = false;
            } else if (e->Attributes & kArchiveAttributeDirectory) {
                // A directory entry's DataOffset is the offset of its row in the directory table.
                ok = push(e->DataOffset);
            } else if (e->DataSize != 0) {
                const std::int64_t stored = GetArchiveMemberStoredSize(a, e);
                // DataOffset is bounded by kSizeLimit first, so this sum stays exact.
                const std::uint64_t at = a->Header.DataStart + e->DataOffset;
                if (stored < 0 || e->DataOffset > kSizeLimit || at > a->ImageSize ||
                    static_cast<std::uint64_t>(stored) > a->ImageSize - at) {
                    ok = false;
                } else if (apply) {
                    std::uint8_t key[kArchiveKeySize];
                    // The key depends on d, the row holding the member, so a member reached
                    // through another row gets another key.
                    MakeArchiveMemberKey(a, e, d, key);
                    // The key phase starts at DataSize, the same phase LoadArchiveMember uses, so
                    // un-keying here matches un-keying at load.
                    ApplyArchiveKey(a->Image + at, static_cast<std::size_t>(stored), e->DataSize, key);
                }
            }
        }
    }
    VD_FREE(pending);
    return ok;
}

void FinishPending(VDA_ARCHIVE* a) {
    if (a->OpenPending) FinishArchiveOpenIfIdle(a);
}

// The common part of the memory forms once the image is in place.
bool SetUpFromImage(VDA_ARCHIVE* a) {
    // A refusal here leaves the record for the caller to abandon; nothing has been written into
    // the image yet.
    if (a->ImageSize < kArchiveHeaderSize || !HeaderIsKnown(a->Image)) return false;
    ParseHeader(a->Image, &a->Header);
    a->NotKeyed = (a->Header.Flags & kArchiveFlagNotKeyed) ? 1 : 0;
    if (a->Header.DataStart > a->ImageSize || a->Header.HeaderBlockPosition > a->ImageSize) return false;
    // Set before BuildHeaderBlock so TotalSize and later loads read from the image.
    a->MemoryBased = 1;
    return BuildHeaderBlock(a, a->Image + a->Header.HeaderBlockPosition,
                            a->ImageSize - a->Header.HeaderBlockPosition);
}

}  // namespace

// ---- settings and keys ------------------------------------------------------

const char* GetDefaultArchiveKeyString() { return g_defaultKeyString; }

int SetDefaultArchiveKeyString(const char* keyString) {
    // A null string restores the built-in one. Only keys made after this call see the change.
    const char* s = keyString != nullptr ? keyString : "KQZTRVMP";
    const std::size_t length = strnlen(s, kArchiveKeyStringMax);
    std::memcpy(g_defaultKeyString, s, length);
    g_defaultKeyString[length] = '\0';
    return 0;
}

void MakeArchiveKey(const char* keyString, std::size_t length, std::uint8_t key[kArchiveKeySize]) {
    // Room for a clipped key string plus the fallback string appended to it.
    char text[kArchiveMemberKeyStringMax + kArchiveKeyStringMax + 2];
    length = std::min(length, kArchiveMemberKeyStringMax);
    std::memcpy(text, keyString, length);
    // Strings shorter than 4 characters get the default string appended before hashing.
    if (length < 4) {
        const char* fallback = GetDefaultArchiveKeyString();
        const std::size_t extra = strnlen(fallback, kArchiveKeyStringMax);
        std::memcpy(text + length, fallback, extra);
        length += extra;
    }
    char even[sizeof text / 2 + 1];
    char odd[sizeof text / 2 + 1];
    std::size_t evenCount = 0, oddCount = 0;
    // Example: "ABCDEF" splits into even "ACE" and odd "BDF".
    for (std::size_t i = 0; i < length; ++i) (i % 2 == 0 ? even[evenCount++] : odd[oddCount++]) = text[i];
    const std::uint32_t e = HashCrc32(even, evenCount);
    const std::uint32_t o = HashCrc32(odd, oddCount);
    // Seven key bytes are written: four from the even CRC and three from the odd one, low byte
    // first.
    for (int i = 0; i < 4; ++i) key[i] = static_cast<std::uint8_t>(e >> (8 * i));
    for (int i = 0; i < 3; ++i) key[4 + i] = static_cast<std::uint8_t>(o >> (8 * i));
}

void ApplyArchiveKey(void* data, std::size_t size, std::uint64_t position, const std::uint8_t key[kArchiveKeySize]) {
    // 56 bytes hold the key a whole number of times and 7 words exactly.
    std::uint8_t pattern[56];
    // Byte i of data is XORed with key[(position + i) % kArchiveKeySize]; for a seven-byte key,
    // position 10 starts at key[3]. XOR undoes itself, so the same call keys and un-keys.
    const unsigned start = static_cast<unsigned>(position % kArchiveKeySize);
    for (unsigned i = 0; i < sizeof pattern; ++i) pattern[i] = key[(start + i) % kArchiveKeySize];
    std::uint64_t words[7];
    std::memcpy(words, pattern, sizeof pattern);
    auto* p = static_cast<std::uint8_t*>(data);
    std::size_t i = 0;
    // Whole 56-byte chunks go word by word through memcpy, which needs no alignment of data.
    for (; i + sizeof pattern <= size; i += sizeof pattern) {
        for (int w = 0; w < 7; ++w) {
            std::uint64_t v;
            std::memcpy(&v, p + i + 8 * w, 8);
            v ^= words[w];
            std::memcpy(p + i + 8 * w, &v, 8);
        }
    }
    // The tail starts at a multiple of 56, which is a multiple of the key size, so restarting the
    // pattern at k = 0 keeps the phase.
    for (std::size_t k = 0; i < size; ++i, ++k) p[i] ^= pattern[k];
}

int BuildMemberKeyString(const VDA_ARCHIVE* a, const VDA_FILE_ENTRY* entry, std::uint64_t directoryOffset, char* out) {
    std::size_t length = 0;
    auto append = [&](const char* s, std::size_t n) {
        // Every append is clipped so the total stays within kArchiveMemberKeyStringMax; out must
        // hold one byte more for the terminator.
        n = std::min(n, kArchiveMemberKeyStringMax - length);
        std::memcpy(out + length, s, n);
        length += n;
    };
    auto appendName = [&](const VDA_FILE_ENTRY* e) {
        NameRef name;
        if (e != nullptr && NameAt(a, e->NameOffset, &name)) {
            // The name up to its terminator: a zero unit of the code page.
            const auto unit = static_cast<std::size_t>(std::max(1, GetCharcodeUnitSize(a->CodePage)));
            const std::size_t room = 4 * static_cast<std::size_t>(name.Units);
            std::size_t n = 0;
            // Stops at the first all-zero unit, so the padding after the name is not hashed.
            while (n + unit <= room && std::any_of(name.Search + n, name.Search + n + unit, [](auto b) { return b != 0; }))
                n += unit;
            append(reinterpret_cast<const char*>(name.Search), n);
        }
    };
    append(a->KeyString, static_cast<std::size_t>(a->KeyStringLength));
    // Order: key string, the member's name, then each enclosing directory going up. For FILE in
    // A\B the names added are FILE, B, A, and the root has no name to add.
    appendName(entry);
    // Up the parents, the root excluded; a damaged table that loops is
    // stopped after as many steps as there are directories.
    std::uint64_t d = directoryOffset;
    // The step count is the directory row count, so a damaged table that loops still ends.
    for (std::uint64_t steps = a->DirectoryTableSize / kDirectoryEntrySize; steps > 0; --steps) {
        VDA_DIRECTORY_ENTRY dir;
        if (GetArchiveDirectoryEntry(a, d, &dir) != 0 || dir.ParentOffset == kNoParent) break;
        appendName(GetArchiveFileEntry(a, dir.FileEntryOffset));
        d = dir.ParentOffset;
    }
    out[length] = '\0';
    return static_cast<int>(length);
}

void MakeArchiveMemberKey(const VDA_ARCHIVE* a, const VDA_FILE_ENTRY* entry, std::uint64_t directoryOffset,
                          std::uint8_t key[kArchiveKeySize]) {
    char text[kArchiveMemberKeyStringMax + 1];
    const int length = BuildMemberKeyString(a, entry, directoryOffset, text);
    // The key string is built and hashed with the same routine the archive key uses.
    MakeArchiveKey(text, static_cast<std::size_t>(length), key);
}

// ---- records ----------------------------------------------------------------

int InitializeArchiveRecord(VDA_ARCHIVE* archive) {
    // The all-zero record is the closed state the opens check and every close returns to.
    std::memset(archive, 0, sizeof *archive);
    return 0;
}

// Undoes a refused open: closes the file, frees what the open made and
// leaves the record closed. -1.
static int AbandonOpen(VDA_ARCHIVE* a, WIN_FILE_ACCESS* file, bool ownsImage) {
    CloseFile(file);
    FreeHeaderBlock(a);
    // Only images this code allocated are freed; a caller's uncopied image is left alone.
    if (ownsImage) VD_FREE(a->Image);
    InitializeArchiveRecord(a);
    return -1;
}

int OpenArchiveFromMemImage(VDA_ARCHIVE* a, void* image, std::uint64_t size, int copy, int keepKeyed,
                            const char* keyString, const char16_t* path) {
    // Only a closed record can be opened, so an open one is never overwritten.
    if (a->File != nullptr || a->Image != nullptr || a->PendingFile != nullptr) return -1;
    if (image == nullptr) return -1;
    InitializeArchiveRecord(a);
    SetKeyString(a, keyString);
    SetPath(a, path);
    a->ImageFromCaller = 1;
    a->CallerImage = image;
    // With copy the image is duplicated first, and only the copy is ever un-keyed. Without it the
    // caller's bytes are used in place and may be XORed until close.
    if (copy) {
        TrackedBuffer owned(size);
        if (owned.data == nullptr) {
            // Nothing was allocated yet except the failed copy, so clearing the record is enough.
            InitializeArchiveRecord(a);
            return -1;
        }
        std::memcpy(owned.data, image, static_cast<std::size_t>(size));
        a->Image = owned.Release();
        a->ImageCopied = 1;
    } else {
        a->Image = static_cast<std::uint8_t*>(image);
    }
    a->ImageSize = size;
    bool ok = SetUpFromImage(a);
    if (ok) {
        // Images handed in directly are always read as code page 932.
        a->CodePage = CHARCODE_SHIFTJIS;
        // The header's code page is ignored for this form and cleared so nothing reads it.
        a->Header.CodePage = 0;
        a->MembersKeyed = a->NotKeyed ? 0 : 1;
        if (!a->NotKeyed && (copy || !keepKeyed)) {
            // Check pass, then apply pass. A damaged member table fails the open before any byte
            // changes. keepKeyed without copy leaves members keyed, and they are un-keyed as each
            // one loads.
            ok = ForEachKeyedMember(a, false) && ForEachKeyedMember(a, true);
            if (ok) a->MembersKeyed = 0;
        }
    }
    // On failure the caller's image comes back unchanged, since the apply pass ran only after the
    // check pass passed.
    if (!ok) return AbandonOpen(a, nullptr, a->ImageCopied != 0);
    return 0;
}

// What the start of a file open found.
struct FileOpenStart {
    WIN_FILE_ACCESS* file = nullptr;
    std::uint8_t head[kArchiveHeaderSize];
    std::uint64_t size = 0;
    // False for a file too short to hold the header, a failed read, or an unknown magic or
    // version.
    bool headerKnown = false;  // the fixed header is one we read
};

// The start both file opens share: the record must be closed; opens the
// file, records path and key string and reads the fixed header. False when
// the open is refused outright.
static bool BeginFileOpen(VDA_ARCHIVE* a, const char16_t* path, const char* keyString, FileOpenStart* s) {
    if (a->File != nullptr || a->Image != nullptr || a->PendingFile != nullptr) return false;
    // The file is opened only after the closed-record check, so a refused call leaves no handle
    // behind.
    InitializeArchiveRecord(a);
    s->file = OpenReadOnly(path);
    if (s->file == nullptr) return false;
    SetPath(a, path);
    SetKeyString(a, keyString);
    s->size = s->file->Size;
    // A file shorter than the header is not read at all.
    s->headerKnown = s->size >= kArchiveHeaderSize &&
                     ReadAt(s->file, 0, s->head, sizeof s->head) && HeaderIsKnown(s->head);
    return true;
}

int OpenArchiveFromFileToMem(VDA_ARCHIVE* a, const char16_t* path, const char* keyString, int async) {
    FileOpenStart start;
    if (!BeginFileOpen(a, path, keyString, &start)) return -1;
    WIN_FILE_ACCESS* const file = start.file;
    bool ok = start.headerKnown;
    if (ok) {
        // The whole file is read at once; the read is checked against the file's size before it
        // starts.
        TrackedBuffer image(start.size);
        ok = image.data != nullptr && ReadAt(file, 0, image.data, start.size);
        if (ok) {
            a->Image = image.Release();
            a->ImageSize = start.size;
            ok = SetUpFromImage(a);
        }
    }
    if (!ok) return AbandonOpen(a, file, true);
    // Unlike the caller-image form, this form takes the code page from the header.
    a->CodePage = NormaliseCodePage(a->Header.CodePage);
    a->MembersKeyed = a->NotKeyed ? 0 : 1;
    // The file stays open as pending until finishing. With async the finish runs on the first
    // lookup, load, image request or close through FinishPending.
    a->PendingFile = file;
    a->OpenPending = 1;
    if (!async) {
        // The whole image has been read; finishing un-keys the members. A
        // damaged member table refuses the open here.
        if (!a->NotKeyed && !ForEachKeyedMember(a, false)) {
            // CloseArchiveRecord finishes the pending open, closes the file and frees the image.
            CloseArchiveRecord(a);
            return -1;
        }
        while (FinishArchiveOpenIfIdle(a) == 0) SleepMilliseconds(0);
    }
    return 0;
}

int OpenArchiveFromFile(VDA_ARCHIVE* a, const char16_t* path, const char* keyString) {
    FileOpenStart start;
    if (!BeginFileOpen(a, path, keyString, &start)) return -1;
    WIN_FILE_ACCESS* const file = start.file;
    bool ok = start.headerKnown;
    if (ok) {
        ParseHeader(start.head, &a->Header);
        // The file form reads only the fixed header and the header block; members are read and
        // un-keyed one by one at load.
        a->NotKeyed = (a->Header.Flags & kArchiveFlagNotKeyed) ? 1 : 0;
        a->CodePage = NormaliseCodePage(a->Header.CodePage);
        a->FileSize = start.size;
        const std::uint64_t position = a->Header.HeaderBlockPosition;
        ok = a->Header.DataStart <= a->FileSize && position <= a->FileSize;
        if (ok) {
            std::uint64_t available = a->FileSize - position;
            // An unpacked block needs only its own bytes, while a packed one gets everything up to
            // the end of the file.
            if (a->Header.Flags & kArchiveFlagHeaderUnpacked) available = std::min<std::uint64_t>(available, a->Header.HeaderBlockSize);
            TrackedBuffer stored(available);
            ok = stored.data != nullptr && ReadAt(file, position, stored.data, available) &&
                 BuildHeaderBlock(a, stored.data, available);
        }
    }
    // This form owns no image, so only the file and header block are released.
    if (!ok) return AbandonOpen(a, file, false);
    // The file stays open for the life of the record; loads read members from it.
    a->File = file;
    return 0;
}

int FinishArchiveOpenIfIdle(VDA_ARCHIVE* a) {
    // Returns 1 when nothing is pending, so it can be called at any time.
    if (!a->OpenPending) return 1;
    // Reads are complete when the open returns, so finishing never waits.
    CloseFile(a->PendingFile);
    a->PendingFile = nullptr;
    a->OpenPending = 0;
    // A member outside the image leaves the members keyed: they are then
    // un-keyed as they are read, and the damaged one fails to load.
    if (!a->NotKeyed && ForEachKeyedMember(a, false)) {
        ForEachKeyedMember(a, true);
        a->MembersKeyed = 0;
    }
    return 1;
}

int CloseArchiveRecord(VDA_ARCHIVE* a) {
    // Closing a closed record does nothing and returns 0.
    if (a->File == nullptr && a->Image == nullptr && a->PendingFile == nullptr) return 0;
    FinishPending(a);
    // Owned means this code allocated the image, as in the whole-file form or a copied caller
    // image.
    const bool owned = !a->ImageFromCaller || a->ImageCopied;
    // A caller's image un-keyed in place is keyed again (the same XOR), so
    // the caller gets its bytes back as they were.
    if (a->Image != nullptr && !owned && !a->NotKeyed && !a->MembersKeyed) ForEachKeyedMember(a, true);
    FreeHeaderBlock(a);
    if (a->File != nullptr) CloseFile(a->File);
    // A caller's uncopied image is never freed here, only given back re-keyed.
    if (a->Image != nullptr && owned) VD_FREE(a->Image);
    InitializeArchiveRecord(a);
    return 0;
}

int TerminateArchiveRecord(VDA_ARCHIVE* a) {
    CloseArchiveRecord(a);
    InitializeArchiveRecord(a);
    return 0;
}

void* GetArchiveImage(VDA_ARCHIVE* a) {
    FinishPending(a);
    // The file form has no image and gives null. Finishing first means the image's keyed state is
    // settled before the caller sees it.
    return a->MemoryBased ? a->Image : nullptr;
}

int UnkeyArchiveMembersInPlace(VDA_ARCHIVE* a) {
    // The file form and an archive without keys have nothing to un-key and return 0.
    if (!a->MemoryBased || a->NotKeyed || a->Image == nullptr) return 0;
    // The check pass fails with -1 before any byte changes.
    if (!ForEachKeyedMember(a, false)) return -1;
    ForEachKeyedMember(a, true);
    return 0;
}

// ---- lookup -------------------------------------------------------------------

int GetArchiveDirectoryEntry(const VDA_ARCHIVE* a, std::uint64_t offset, VDA_DIRECTORY_ENTRY* entry) {
    // The bounds test subtracts from the table size, so offset + 32 is never formed; rows need no
    // alignment since every field is read byte by byte.
    if (a->DirectoryTable == nullptr || offset > a->DirectoryTableSize ||
        a->DirectoryTableSize - offset < kDirectoryEntrySize)
        return -1;
    const std::uint8_t* p = a->DirectoryTable + offset;
    entry->FileEntryOffset = Le64(p);
    entry->ParentOffset = Le64(p + 8);
    entry->FileCount = Le64(p + 16);
    entry->FirstFileOffset = Le64(p + 24);
    return 0;
}

const VDA_FILE_ENTRY* GetArchiveFileEntry(const VDA_ARCHIVE* a, std::uint64_t offset) {
    // Offsets must be multiples of 8 because entries are read in place, and BuildHeaderBlock
    // placed the file table 8-aligned.
    if (a->FileTable == nullptr || offset % 8 != 0 || offset > a->FileTableSize ||
        a->FileTableSize - offset < kFileEntrySize)
        return nullptr;
    return reinterpret_cast<const VDA_FILE_ENTRY*>(reinterpret_cast<const std::uint8_t*>(a->FileTable) + offset);
}

const char* GetArchiveEntryName(const VDA_ARCHIVE* a, const VDA_FILE_ENTRY* entry) {
    NameRef name;
    // Gives the written form, which points into the header block and stays valid until the record
    // closes.
    return entry != nullptr && NameAt(a, entry->NameOffset, &name) ? name.Written : nullptr;
}

int BuildArchiveNameKey(const VDA_ARCHIVE* a, const char* text, VDA_NAME_KEY* key) {
    std::size_t in = 0;
    std::size_t out = 0;
    for (;;) {
        std::uint32_t code = 0;
        int length = 0;
        // Stops at the terminator or a separator, so a whole path can be fed in one component at a
        // time.
        if (!NextChar(a, text + in, &code, &length) || IsSeparator(code)) break;
        // Four bytes are always left for the zero padding; a name too long for the key gives -1.
        if (out + static_cast<std::size_t>(length) + 4 > VDA_NAME_KEY::kMaxBytes) return -1;
        // Only ASCII a to z are folded to upper case; every other character is copied as written.
        if (code >= 'a' && code <= 'z') {
            PutCharCode(code - ('a' - 'A'), a->CodePage, key->Bytes + out);
        } else {
            std::memcpy(key->Bytes + out, text + in, static_cast<std::size_t>(length));
        }
        out += static_cast<std::size_t>(length);
        in += static_cast<std::size_t>(length);
    }
    // Example: "ab" in a single-byte page becomes "AB\0\0": one unit, parity 0x41 + 0x42 = 131.
    // Four name bytes take two units, so at least one zero byte always follows the name.
    const std::size_t units = (out + 4) / 4;  // at least one zero byte
    std::memset(key->Bytes + out, 0, units * 4 - out);
    unsigned parity = 0;
    for (std::size_t i = 0; i < units * 4; ++i) parity += key->Bytes[i];
    key->Units = static_cast<std::uint16_t>(units);
    key->Parity = static_cast<std::uint16_t>(parity);
    // Returns the bytes consumed, 0 for an empty name, so callers can step past it.
    return static_cast<int>(in);
}

std::int64_t FindArchiveSubdirectory(const VDA_ARCHIVE* a, std::uint64_t directoryOffset, const VDA_NAME_KEY* key) {
    VDA_DIRECTORY_ENTRY dir;
    if (!DirectoryFiles(a, directoryOffset, &dir)) return -1;
    for (std::uint64_t i = 0; i < dir.FileCount; ++i) {
        const VDA_FILE_ENTRY* e = GetArchiveFileEntry(a, dir.FirstFileOffset + i * kFileEntrySize);
        if (e == nullptr) return -1;
        // Plain files with the same name are skipped; the first matching directory wins.
        if ((e->Attributes & kArchiveAttributeDirectory) && NameMatches(a, e, key)) {
            VDA_DIRECTORY_ENTRY sub;
            // The target row is checked before its offset is returned, so callers can store it as
            // a current directory.
            if (GetArchiveDirectoryEntry(a, e->DataOffset, &sub) != 0) return -1;
            return static_cast<std::int64_t>(e->DataOffset);
        }
    }
    return -1;
}

int ChangeArchiveDirectory(VDA_ARCHIVE* a, const char* path, int restoreOnFailure, VDA_NAME_KEY* lastKey) {
    FinishPending(a);
    if (a->HeaderBlock == nullptr || path == nullptr) return -1;
    // The first three characters, 0 from the terminator on.
    std::uint32_t c[3] = {};
    const char* end = path;
    // Scans the whole path so end marks the terminator for WalkDirectories.
    for (int i = 0;; ++i) {
        std::uint32_t code = 0;
        int length = 0;
        if (!NextChar(a, end, &code, &length)) break;
        if (i < 3) c[i] = code;
        end += length;
    }
    const std::uint32_t c0 = c[0], c1 = c[1], c2 = c[2];
    // Only a lone "." stays put; "./x" goes through the walk like any other path.
    if (c0 == '.' && c1 == 0) return 0;
    if (IsSeparator(c0) && c1 == 0) {
        a->CurrentDirectory = 0;
        return 0;
    }
    if (c0 == '.' && c1 == '.' && c2 == 0) {
        VDA_DIRECTORY_ENTRY dir;
        // The root has no parent, so ".." from the root gives -1.
        if (GetArchiveDirectoryEntry(a, a->CurrentDirectory, &dir) != 0 || dir.ParentOffset == kNoParent) return -1;
        VDA_DIRECTORY_ENTRY parent;
        if (GetArchiveDirectoryEntry(a, dir.ParentOffset, &parent) != 0) return -1;
        a->CurrentDirectory = dir.ParentOffset;
        return 0;
    }
    VDA_NAME_KEY scratch;
    VDA_NAME_KEY* key = lastKey != nullptr ? lastKey : &scratch;
    std::uint64_t dir = a->CurrentDirectory;
    if (WalkDirectories(a, &dir, path, end, key)) {
        a->CurrentDirectory = dir;
        return 0;
    }
    // Without restoreOnFailure the record keeps the last directory the walk reached before
    // failing.
    if (!restoreOnFailure) a->CurrentDirectory = dir;
    return -1;
}

const VDA_FILE_ENTRY* FindArchiveFileEntry(VDA_ARCHIVE* a, const char* path, std::uint64_t* directoryOffset) {
    FinishPending(a);
    if (a->HeaderBlock == nullptr || path == nullptr) return nullptr;
    // Find the last separator; the name follows it.
    const char* p = path;
    const char* lastSeparator = nullptr;
    int separatorLength = 0;
    for (;;) {
        std::uint32_t code = 0;
        int length = 0;
        if (!NextChar(a, p, &code, &length)) break;
        if (IsSeparator(code)) {
            lastSeparator = p;
            separatorLength = length;
        }
        p += length;
    }
    // Lookups start from CurrentDirectory unless the path begins with a separator.
    std::uint64_t dir = a->CurrentDirectory;
    VDA_NAME_KEY key;
    const char* name = path;
    if (lastSeparator != nullptr) {
        // The walk takes the last separator too, so that an empty name
        // before it fails like any other unknown directory.
        if (!WalkDirectories(a, &dir, path, lastSeparator + separatorLength, &key)) return nullptr;
        name = lastSeparator + separatorLength;
    }
    if (BuildArchiveNameKey(a, name, &key) <= 0) return nullptr;  // names a directory
    VDA_DIRECTORY_ENTRY d;
    if (!DirectoryFiles(a, dir, &d)) return nullptr;
    for (std::uint64_t i = 0; i < d.FileCount; ++i) {
        const VDA_FILE_ENTRY* e = GetArchiveFileEntry(a, d.FirstFileOffset + i * kFileEntrySize);
        if (e == nullptr) return nullptr;
        // Directory entries are skipped, so a directory name never resolves as a file.
        if (!(e->Attributes & kArchiveAttributeDirectory) && NameMatches(a, e, &key)) {
            // The load key depends on this offset, so callers must pass it on to
            // LoadArchiveMember.
            if (directoryOffset != nullptr) *directoryOffset = dir;
            return e;
        }
    }
    return nullptr;
}

int FindArchiveFileLocation(VDA_ARCHIVE* a, CHARCODE_FORMAT pathCharCode, const void* path, std::uint32_t* position,
                            std::uint32_t* size) {
    FinishPending(a);
    if (path == nullptr) return -1;
    char converted[4096];
    const char* inner = static_cast<const char*>(path);
    // A path in another code page is converted into the archive's code page, limited to the
    // 4096-byte buffer.
    if (pathCharCode != a->CodePage) {
        if (ConvertCharcodeString(path, -1, pathCharCode, converted, sizeof converted, a->CodePage) <= 0) return -1;
        inner = converted;
    }
    std::uint64_t dir = 0;
    const VDA_FILE_ENTRY* e = FindArchiveFileEntry(a, inner, &dir);
    if (e == nullptr) return -1;
    const std::int64_t stored = GetArchiveMemberStoredSize(a, e);
    if (stored < 0 || e->DataOffset > kSizeLimit) return -1;
    const std::uint64_t at = a->Header.DataStart + e->DataOffset;
    if (at > TotalSize(a) || static_cast<std::uint64_t>(stored) > TotalSize(a) - at) return -1;
    // Both values are reported in 32 bits, so members beyond 4 GiB are refused; size is the
    // unpacked DataSize and position is where the stored bytes start.
    if (at > 0xFFFFFFFFu || e->DataSize > 0xFFFFFFFFu) return -1;
    *position = static_cast<std::uint32_t>(at);
    *size = static_cast<std::uint32_t>(e->DataSize);
    return 0;
}

// ---- members ----------------------------------------------------------------

std::int64_t GetArchiveMemberStoredSize(const VDA_ARCHIVE* a, const VDA_FILE_ENTRY* e) {
    const bool lz = e->LzPackedSize != kArchiveNotPacked;
    const bool huffman = e->HuffmanPackedSize != kArchiveNotPacked;
    if (e->DataSize > kSizeLimit || (lz && e->LzPackedSize > kSizeLimit) ||
        (huffman && e->HuffmanPackedSize > kSizeLimit))
        return -1;
    const std::uint64_t n = lz ? e->LzPackedSize : e->DataSize;
    // No more output than the packed forms could ever make.
    if (lz && (e->LzPackedSize < 9 || e->DataSize > (e->LzPackedSize - 9) * 2049)) return -1;
    if (!huffman) return static_cast<std::int64_t>(n);
    // Every byte the Huffman block makes takes at least one bit of it.
    const std::uint64_t span = a->Header.HuffmanSpanKiB;
    // Outside a whole block, only the first and last span KiB of n were Huffman-packed, and the
    // middle follows raw.
    const bool whole = span == kArchiveSpanWhole || n <= span * 2048;
    // Each decoded byte takes at least one bit: 8192 Huffman-made bytes need HuffmanPackedSize of
    // at least 1024.
    if ((whole ? n : span * 2048) > e->HuffmanPackedSize * 8) return -1;
    if (whole) return static_cast<std::int64_t>(e->HuffmanPackedSize);
    // Example: span 4 and n = 20000 leave 20000 - 8192 = 11808 raw bytes after the Huffman block.
    return static_cast<std::int64_t>(e->HuffmanPackedSize + n - span * 2048);
}

int DecodeArchiveMemberBytes(const VDA_ARCHIVE* a, const VDA_FILE_ENTRY* e, const std::uint8_t* stored,
                             std::uint64_t storedSize, void* dest, std::uint64_t destSize) {
    const std::int64_t need = GetArchiveMemberStoredSize(a, e);
    // The caller's buffer must match DataSize exactly, and the stored bytes must cover the size
    // the entry claims.
    if (need < 0 || static_cast<std::uint64_t>(need) > storedSize || destSize != e->DataSize) return -1;
    const bool lz = e->LzPackedSize != kArchiveNotPacked;
    const bool huffman = e->HuffmanPackedSize != kArchiveNotPacked;
    const auto dataSize = static_cast<std::size_t>(e->DataSize);
    if (dataSize == 0) return 0;
    if (!lz && !huffman) {
        std::memcpy(dest, stored, dataSize);
        return 0;
    }
    const std::uint8_t* lzInput = stored;
    const std::uint64_t n = lz ? e->LzPackedSize : e->DataSize;
    const std::uint64_t span = a->Header.HuffmanSpanKiB;
    const bool whole = span == kArchiveSpanWhole || n <= span * 2048;
    // Huffman over a whole LZ stream goes through the combined decoder without an intermediate
    // buffer.
    if (lz && huffman && whole) {
        return DecodeHuffmanLzBounded(stored, static_cast<std::size_t>(e->HuffmanPackedSize),
                                      static_cast<std::size_t>(n), dest, dataSize);
    }
    // The intermediate buffer is needed only when both packings are present.
    TrackedBuffer middle(lz && huffman ? n : 0);
    if (huffman) {
        std::uint8_t* out = lz ? middle.data : static_cast<std::uint8_t*>(dest);
        if (out == nullptr) return -1;
        const auto huffmanSize = static_cast<std::size_t>(e->HuffmanPackedSize);
        if (whole) {
            if (DecodeHuffmanBounded(stored, huffmanSize, out, static_cast<std::size_t>(n)) != 0) return -1;
        } else {
            // Head and tail were packed together; the middle follows unpacked.
            const auto s = static_cast<std::size_t>(span * 1024);
            const auto total = static_cast<std::size_t>(n);
            if (DecodeHuffmanBounded(stored, huffmanSize, out, 2 * s) != 0) return -1;
            // Example with span 4: s = 4096, so the tail moves from [4096, 8192) to [total - 4096,
            // total). It must move before the raw middle fills [4096, total - 4096), which would
            // overwrite it; memmove allows the overlap when total < 3 * s.
            std::memmove(out + total - s, out + s, s);
            std::memcpy(out + s, stored + huffmanSize, total - 2 * s);
        }
        lzInput = out;
    }
    if (lz) {
        if (DecodeLzBounded(lzInput, static_cast<std::size_t>(n), dest, dataSize) != 0) return -1;
    }
    return 0;
}

int LoadArchiveMember(VDA_ARCHIVE* a, const VDA_FILE_ENTRY* e, std::uint64_t directoryOffset, void* dest,
                      std::uint64_t destSize) {
    FinishPending(a);
    // Needs an open record, and a buffer the size of the unpacked member.
    if (e == nullptr || a->HeaderBlock == nullptr || destSize != e->DataSize) return -1;
    const std::int64_t stored = GetArchiveMemberStoredSize(a, e);
    if (stored < 0 || e->DataOffset > kSizeLimit) return -1;
    const std::uint64_t at = a->Header.DataStart + e->DataOffset;
    const std::uint64_t total = TotalSize(a);
    // The stored range is checked against the image or file size before any read.
    if (at > total || static_cast<std::uint64_t>(stored) > total - at) return -1;
    if (e->DataSize == 0) return 0;
    // File-form members are always keyed unless the archive has no keys; memory-form members only
    // while MembersKeyed is set.
    const bool keyed = !a->NotKeyed && (!a->MemoryBased || a->MembersKeyed);
    std::uint8_t key[kArchiveKeySize] = {};
    if (keyed) MakeArchiveMemberKey(a, e, directoryOffset, key);

    const bool packed = e->LzPackedSize != kArchiveNotPacked || e->HuffmanPackedSize != kArchiveNotPacked;
    // Unpacked members go straight to dest, and packed un-keyed image members decode straight from
    // the image. Everything else is copied first, so un-keying never touches the image or the
    // file.
    if (!packed || (a->MemoryBased && !keyed)) {
        if (!packed) {
            // Unpacked: straight into the caller's buffer.
            if (a->MemoryBased) {
                std::memcpy(dest, a->Image + at, static_cast<std::size_t>(e->DataSize));
            } else if (!ReadAt(a->File, at, dest, e->DataSize)) {
                return -1;
            }
            // The key phase starts at DataSize, the phase the member was keyed with.
            if (keyed) ApplyArchiveKey(dest, static_cast<std::size_t>(e->DataSize), e->DataSize, key);
            return 0;
        }
        return DecodeArchiveMemberBytes(a, e, a->Image + at, static_cast<std::uint64_t>(stored), dest, destSize);
    }
    TrackedBuffer temp(static_cast<std::uint64_t>(stored));
    if (temp.data == nullptr) return -1;
    if (a->MemoryBased) {
        std::memcpy(temp.data, a->Image + at, static_cast<std::size_t>(stored));
    } else if (!ReadAt(a->File, at, temp.data, static_cast<std::uint64_t>(stored))) {
        return -1;
    }
    // The stored bytes are un-keyed in the temporary copy before decoding.
    if (keyed) ApplyArchiveKey(temp.data, static_cast<std::size_t>(stored), e->DataSize, key);
    return DecodeArchiveMemberBytes(a, e, temp.data, static_cast<std::uint64_t>(stored), dest, destSize);
}

}  // namespace VuDav
