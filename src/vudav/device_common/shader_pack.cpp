/*
 * Turns base64 text into a shader pack. The text is decoded and LZ-unpacked into one owned block,
 * which is then read either as a table (two little-endian size bytes per entry, then the codes
 * back to back, cut into slots) or as an archive opened over the block, whose stored members
 * FindShaderPackMember hands out by path. Slot and member pointers point into the block and stay
 * valid until ReleaseShaderPack, which frees everything and zeroes the pack; each failed read
 * leaves the pack zeroed as well.
 */
#include "vudav/device_common/shader_pack.h"

#include <cstring>

#include "vudav/base/memory.h"
#include "vudav/file/decode.h"

namespace VuDav {

namespace {

// Base64 text, then LZ: the unpacked bytes in a block of their own. The
// intermediate LZ block is freed on every path.
int Unpack(const char* text, std::size_t textLength, SHADER_PACK* pack) {
    // Zeroing first means that a release on a failed path frees only what this call allocated.
    std::memset(pack, 0, sizeof *pack);
    if (!text) return -1;
    const std::int64_t packedSize = GetBase64TextDecodedSize(text, textLength);
    // Both the decoded and the unpacked size are held to kShaderPackMaxBytes before anything is
    // allocated for them.
    if (packedSize <= 0 || static_cast<std::uint64_t>(packedSize) > kShaderPackMaxBytes) return -1;
    auto* packed = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(packedSize)));
    if (!packed) return -1;
    int result = -1;
    if (DecodeBase64TextBounded(text, textLength, packed, static_cast<std::size_t>(packedSize)) == 0) {
        const std::int64_t size = GetLzUnpackedSize(packed, static_cast<std::size_t>(packedSize));
        if (size > 0 && static_cast<std::uint64_t>(size) <= kShaderPackMaxBytes) {
            pack->Block = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(size)));
            if (pack->Block &&
                DecodeLzBounded(packed, static_cast<std::size_t>(packedSize), pack->Block,
                                static_cast<std::size_t>(size)) == 0) {
                pack->BlockSize = static_cast<std::size_t>(size);
                result = 0;
            }
        }
    }
    VD_FREE(packed);
    if (result < 0) ReleaseShaderPack(pack);
    return result;
}

}  // namespace

int ReadShaderTablePack(const char* text, std::size_t textLength, int entryCount, SHADER_PACK* pack) {
    // Only entry counts from 1 to 65535 are accepted.
    if (!pack || entryCount < 1 || entryCount > 0xFFFF) return -1;
    if (Unpack(text, textLength, pack) < 0) return -1;
    const std::size_t table = static_cast<std::size_t>(entryCount) * 2;
    // The table and the codes it sizes fill the block exactly.
    std::size_t total = table;
    // The loop stops once total passes the block and never runs when the table alone exceeds it,
    // so no size is read from beyond the block. Example: two entries sized 3 and 0 need a 7-byte
    // block, 4 + 3 + 0.
    for (int i = 0; i < entryCount && total <= pack->BlockSize; ++i)
        total += static_cast<std::size_t>(pack->Block[i * 2] | pack->Block[i * 2 + 1] << 8);
    if (table > pack->BlockSize || total != pack->BlockSize) {
        ReleaseShaderPack(pack);
        return -1;
    }
    pack->Slots = static_cast<SHADER_CODE_SLOT*>(VD_ALLOC(sizeof(SHADER_CODE_SLOT) * static_cast<std::size_t>(entryCount)));
    if (!pack->Slots) {
        ReleaseShaderPack(pack);
        return -1;
    }
    std::size_t at = table;
    for (int i = 0; i < entryCount; ++i) {
        const int size = pack->Block[i * 2] | pack->Block[i * 2 + 1] << 8;
        // In that example, slot 0 is Block + 4 with size 3, and slot 1 is null with size 0.
        pack->Slots[i] = {size ? pack->Block + at : nullptr, size};
        at += static_cast<std::size_t>(size);
    }
    pack->SlotCount = entryCount;
    return 0;
}

int ReadShaderArchivePack(const char* text, std::size_t textLength, SHADER_PACK* pack) {
    if (!pack) return -1;
    if (Unpack(text, textLength, pack) < 0) return -1;
    InitializeArchiveRecord(&pack->Archive);
    // IsArchive is set only after a successful open, so the release that follows leaves the
    // archive record alone.
    if (OpenArchiveFromMemImage(&pack->Archive, pack->Block, pack->BlockSize, 0, 0, nullptr, u"") < 0) {
        TerminateArchiveRecord(&pack->Archive);
        std::memset(&pack->Archive, 0, sizeof pack->Archive);
        ReleaseShaderPack(pack);
        return -1;
    }
    pack->IsArchive = 1;
    return 0;
}

int FindShaderPackMember(SHADER_PACK* pack, const char* path, const void** code, std::size_t* size) {
    if (!pack || !pack->IsArchive || !path || !code || !size) return -1;
    std::uint64_t directory = 0;
    const VDA_FILE_ENTRY* entry = FindArchiveFileEntry(&pack->Archive, path, &directory);
    // Only members stored without LZ or Huffman packing are handed out, because the pointer goes
    // straight into the block.
    if (!entry || entry->LzPackedSize != kArchiveNotPacked || entry->HuffmanPackedSize != kArchiveNotPacked) return -1;
    const std::int64_t stored = GetArchiveMemberStoredSize(&pack->Archive, entry);
    const std::uint64_t start = pack->Archive.Header.DataStart;
    // The bounds are checked by subtraction, so no sum of start, offset and size can wrap past the
    // block.
    if (stored < 0 || static_cast<std::uint64_t>(stored) != entry->DataSize || start > pack->BlockSize ||
        entry->DataOffset > pack->BlockSize - start || entry->DataSize > pack->BlockSize - start - entry->DataOffset)
        return -1;
    *code = pack->Block + start + entry->DataOffset;
    *size = static_cast<std::size_t>(entry->DataSize);
    return 0;
}

void ReleaseShaderPack(SHADER_PACK* pack) {
    if (!pack) return;
    if (pack->IsArchive) {
        // The archive record is closed before Block is freed, because it was opened over the
        // block's bytes; the final memset makes a second release free nothing.
        CloseArchiveRecord(&pack->Archive);
        TerminateArchiveRecord(&pack->Archive);
    }
    if (pack->Slots) VD_FREE(pack->Slots);
    if (pack->Block) VD_FREE(pack->Block);
    std::memset(pack, 0, sizeof *pack);
}

}  // namespace VuDav
