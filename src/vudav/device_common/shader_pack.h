// The device back ends' built-in shader packs: text in the library's Base64
// form whose bytes are LZ data, which unpack to either
//   a table pack: N little-endian 16-bit sizes, then the codes of the
//     entries whose size is not 0, back to back in table order; or
//   an archive pack: an archive of the library's format, members stored as
//     they are, looked up by name.
// The reader decodes into storage it allocates and never writes into the
// text it is given (the packs may sit in read-only storage, and one text may
// be read again after a device reset). Every size is checked against the
// bytes that carry it: a truncated or oversized pack is refused with -1.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/file/archive.h"

namespace VuDav {

// The most bytes a pack may unpack to (the largest built-in pack is a
// fraction of it).
inline constexpr std::size_t kShaderPackMaxBytes = std::size_t{64} << 20;

struct SHADER_CODE_SLOT {
    const void* Code;  // into the pack's block; null for an absent entry
    int Size;          // 0 for an absent entry
};

struct SHADER_PACK {
    std::uint8_t* Block;  // the unpacked bytes (owned)
    std::size_t BlockSize;
    // Table packs.
    int SlotCount;
    SHADER_CODE_SLOT* Slots;  // owned
    // Archive packs: opened over Block.
    int IsArchive;
    VDA_ARCHIVE Archive;
};

// A table pack of entryCount entries (1-65535) into a zeroed record: 0, or
// -1 (nothing kept) for a text that is not such a pack.
int ReadShaderTablePack(const char* text, std::size_t textLength, int entryCount, SHADER_PACK* pack);
// An archive pack: 0, or -1 (nothing kept).
int ReadShaderArchivePack(const char* text, std::size_t textLength, SHADER_PACK* pack);
// The code of a member of an archive pack (path in the archive's code page):
// 0, or -1 for no such member or one stored packed.
int FindShaderPackMember(SHADER_PACK* pack, const char* path, const void** code, std::size_t* size);
// Frees what the pack holds and zeroes the record (a zeroed record: nothing).
void ReleaseShaderPack(SHADER_PACK* pack);

}  // namespace VuDav
