// The library's archive format, version 8: a 64-byte header, the member
// data, and a header block (name, file and directory tables) that may be
// LZ- and Huffman-packed. Everything but the 64-byte header is XOR-keyed
// with 7 bytes derived from a key string.
//
// An archive can be opened over a file (members are read from it when
// needed), read whole into memory, or opened over a caller's memory image.
// Every offset, size and count taken from an archive is checked against the
// bytes there are: a damaged archive fails to open (-1), or the member that
// is damaged fails to load, and nothing is read outside its buffers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/base/charcode.h"

namespace VuDav {

struct WIN_FILE_ACCESS;

inline constexpr std::uint16_t kArchiveMagic = 0x5844;
inline constexpr std::uint16_t kArchiveVersion = 8;
inline constexpr std::size_t kArchiveHeaderSize = 64;
inline constexpr std::uint32_t kArchiveFlagNotKeyed = 1;
inline constexpr std::uint32_t kArchiveFlagHeaderUnpacked = 2;
inline constexpr std::uint8_t kArchiveSpanWhole = 255;
inline constexpr std::uint64_t kArchiveNotPacked = ~std::uint64_t{0};
inline constexpr std::uint64_t kArchiveAttributeDirectory = 0x10;
inline constexpr std::size_t kArchiveKeyStringMax = 63;
inline constexpr std::size_t kArchiveMemberKeyStringMax = 2040;
inline constexpr std::size_t kArchiveKeySize = 7;
inline constexpr std::size_t kArchivePathUnits = 1024;

// The built-in default key string, used when an archive is opened without
// one. It is a setting: a program may choose another default (null restores
// the built-in one; longer texts are cut to 63 bytes). The keying hides
// archive contents from casual viewing only; it is not protection.
const char* GetDefaultArchiveKeyString();
int SetDefaultArchiveKeyString(const char* keyString);

// The 64-byte header as read (little-endian fields).
struct VDA_HEADER {
    std::uint16_t Magic;
    std::uint16_t Version;
    std::uint32_t HeaderBlockSize;  // unpacked
    std::uint64_t DataStart;
    std::uint64_t HeaderBlockPosition;
    std::uint64_t FileTableOffset;
    std::uint64_t DirectoryTableOffset;
    std::uint32_t CodePage;
    std::uint32_t Flags;
    std::uint8_t HuffmanSpanKiB;
    std::uint8_t Reserved[15];
};

// A file-table entry; the same 72 bytes in memory as in the archive.
struct VDA_FILE_ENTRY {
    std::uint64_t NameOffset;
    std::uint64_t Attributes;
    std::uint64_t CreationTime;
    std::uint64_t LastAccessTime;
    std::uint64_t LastWriteTime;
    std::uint64_t DataOffset;  // a directory: its directory-table offset
    std::uint64_t DataSize;
    std::uint64_t LzPackedSize;       // kArchiveNotPacked when not LZ-packed
    std::uint64_t HuffmanPackedSize;  // kArchiveNotPacked when not Huffman-packed
};
static_assert(sizeof(VDA_FILE_ENTRY) == 72);

// A directory-table entry (read out of the table, which need not be aligned).
struct VDA_DIRECTORY_ENTRY {
    std::uint64_t FileEntryOffset;
    std::uint64_t ParentOffset;  // kArchiveNotPacked (all bits set) for the root
    std::uint64_t FileCount;
    std::uint64_t FirstFileOffset;
};

// The search form of one path component: ASCII letters upper-cased, zero
// padded to whole 4-byte units with at least one zero byte.
struct VDA_NAME_KEY {
    static constexpr std::size_t kMaxBytes = 2048;
    std::uint16_t Units;
    std::uint16_t Parity;
    std::uint8_t Bytes[kMaxBytes];
};

// One open archive.
struct VDA_ARCHIVE {
    VDA_HEADER Header;
    CHARCODE_FORMAT CodePage;

    WIN_FILE_ACCESS* File;    // the archive file kept open (file form)
    std::uint64_t FileSize;

    std::uint8_t* HeaderBlock;  // unpacked, owned; placed so the file table is aligned
    void* HeaderBlockAllocation;
    std::uint64_t HeaderBlockSize;
    const std::uint8_t* NameTable;
    const VDA_FILE_ENTRY* FileTable;
    std::uint64_t FileTableSize;  // bytes from FileTable to the end of its table
    const std::uint8_t* DirectoryTable;
    std::uint64_t DirectoryTableSize;
    std::uint64_t CurrentDirectory;  // directory-table offset; 0 is the root

    char16_t Path[kArchivePathUnits];
    std::uint8_t Key[kArchiveKeySize];
    char KeyString[kArchiveKeyStringMax + 1];
    int KeyStringLength;
    int NotKeyed;

    int MemoryBased;
    int ImageFromCaller;
    int ImageCopied;
    int MembersKeyed;  // members of the image are still keyed
    std::uint8_t* Image;
    std::uint64_t ImageSize;
    void* CallerImage;

    int OpenPending;
    WIN_FILE_ACCESS* PendingFile;  // the file read for a pending open
};

int InitializeArchiveRecord(VDA_ARCHIVE* archive);
// keyString null: the default key string. The file stays open until close.
int OpenArchiveFromFile(VDA_ARCHIVE* archive, const char16_t* path, const char* keyString);
// Reads the whole file into memory; with `async` the members are un-keyed
// on the first later use (FinishArchiveOpenIfIdle) instead of before return.
int OpenArchiveFromFileToMem(VDA_ARCHIVE* archive, const char16_t* path, const char* keyString, int async);
// Over a caller's image: with `copy` an owned copy is made; without it the
// image is used in place and, unless `keepKeyed`, its members are un-keyed
// in place (and keyed again at close).
int OpenArchiveFromMemImage(VDA_ARCHIVE* archive, void* image, std::uint64_t size, int copy, int keepKeyed,
                            const char* keyString, const char16_t* path);
int CloseArchiveRecord(VDA_ARCHIVE* archive);
int TerminateArchiveRecord(VDA_ARCHIVE* archive);
// The memory image of a memory-based archive, else null.
void* GetArchiveImage(VDA_ARCHIVE* archive);
// 1 when no open is pending (finishing one that can be finished), else 0.
int FinishArchiveOpenIfIdle(VDA_ARCHIVE* archive);

// The member's absolute position (data start + data offset) and data size,
// both as 32-bit values; -1 when the path names no file or its stored bytes
// do not lie inside the archive.
int FindArchiveFileLocation(VDA_ARCHIVE* archive, CHARCODE_FORMAT pathCharCode, const void* path,
                            std::uint32_t* position, std::uint32_t* size);

// Lookup; paths are in the archive's code page, separated by \ or /.
// Makes the key of the component at `text` (up to the next separator or the
// end); returns the bytes of text it covers, or -1 when it is too long.
int BuildArchiveNameKey(const VDA_ARCHIVE* archive, const char* text, VDA_NAME_KEY* key);
// The directory-table offset of the subdirectory `key` of the directory at
// `directoryOffset`, or -1.
std::int64_t FindArchiveSubdirectory(const VDA_ARCHIVE* archive, std::uint64_t directoryOffset,
                                     const VDA_NAME_KEY* key);
int ChangeArchiveDirectory(VDA_ARCHIVE* archive, const char* path, int restoreOnFailure, VDA_NAME_KEY* lastKey);
// The file entry the path names (searched from the current directory, which
// is left unchanged) and its directory's table offset, or null.
const VDA_FILE_ENTRY* FindArchiveFileEntry(VDA_ARCHIVE* archive, const char* path, std::uint64_t* directoryOffset);
// Entry access with bounds checks: 0, or -1 when the offset is outside its table.
int GetArchiveDirectoryEntry(const VDA_ARCHIVE* archive, std::uint64_t offset, VDA_DIRECTORY_ENTRY* entry);
const VDA_FILE_ENTRY* GetArchiveFileEntry(const VDA_ARCHIVE* archive, std::uint64_t offset);
// The entry's name as written (null when its name offset is bad).
const char* GetArchiveEntryName(const VDA_ARCHIVE* archive, const VDA_FILE_ENTRY* entry);

// Keys.
void MakeArchiveKey(const char* keyString, std::size_t length, std::uint8_t key[kArchiveKeySize]);
// XOR of byte i with key[(position + i) mod 7]; its own inverse.
void ApplyArchiveKey(void* data, std::size_t size, std::uint64_t position, const std::uint8_t key[kArchiveKeySize]);
// The archive's key string, the member's search-form name, then those of its
// directory and each parent up to (not including) the root; at most 2,040
// bytes, written to `out` (room for 2,041 with the terminator). Its length.
int BuildMemberKeyString(const VDA_ARCHIVE* archive, const VDA_FILE_ENTRY* entry, std::uint64_t directoryOffset,
                         char* out);
void MakeArchiveMemberKey(const VDA_ARCHIVE* archive, const VDA_FILE_ENTRY* entry, std::uint64_t directoryOffset,
                          std::uint8_t key[kArchiveKeySize]);

// Members.
// Stored length of a member by the storage rules, or -1 when its sizes do
// not fit together.
std::int64_t GetArchiveMemberStoredSize(const VDA_ARCHIVE* archive, const VDA_FILE_ENTRY* entry);
// Decodes un-keyed stored bytes into `dest` (exactly the data size): 0 or -1.
int DecodeArchiveMemberBytes(const VDA_ARCHIVE* archive, const VDA_FILE_ENTRY* entry, const std::uint8_t* stored,
                             std::uint64_t storedSize, void* dest, std::uint64_t destSize);
// Reads, un-keys and decodes the whole member into `dest` (destSize must be
// its data size): 0, or -1 when the member is damaged or cannot be read.
int LoadArchiveMember(VDA_ARCHIVE* archive, const VDA_FILE_ENTRY* entry, std::uint64_t directoryOffset, void* dest,
                      std::uint64_t destSize);
// Un-keys (or keys again: the same XOR) every member of a memory-based
// archive's image in place. 0, or -1 when a member lies outside the image
// (then nothing is changed).
int UnkeyArchiveMembersInPlace(VDA_ARCHIVE* archive);

}  // namespace VuDav
