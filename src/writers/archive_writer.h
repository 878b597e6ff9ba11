// Writes archives of the library's format, version 8: what the archive
// reader opens. Members may be stored as they are, LZ-packed,
// Huffman-packed (whole or head-and-tail with the middle left unpacked) or
// both; the header block may be packed; everything but the 64-byte header is
// keyed unless the archive is written without a key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace writers {

enum class ArchivePacking {
    None,
    Lz,
    Huffman,
    LzHuffman,
    Smallest,  // whichever of the four stores fewest bytes
};

struct ArchiveWriterOptions {
    // The key string (cut to 63 bytes); none: the library's default one.
    std::optional<std::string> KeyString;
    bool Keyed = true;
    bool PackHeader = true;
    // Huffman span in KiB; 255 packs the whole of a member in one block.
    std::uint8_t HuffmanSpanKiB = 255;
    // Code page of the names (their bytes are written as given).
    std::uint32_t CodePage = 932;
    int LzLevel = 6;
    // The high 16 bits of the flags word (byte 44): the generation the
    // player's probe reads (0, 300 or 314; the caller keys the archive with
    // that generation's key text).
    std::uint16_t GenerationWord = 0;
};

struct ArchiveEntryTimes {
    std::uint64_t Creation = 0;
    std::uint64_t LastAccess = 0;
    std::uint64_t LastWrite = 0;
};

class ArchiveWriter {
public:
    explicit ArchiveWriter(ArchiveWriterOptions options = {});
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // `path` uses \ or / between names, in the archive's code page; missing
    // directories on the way are made. A second file of the same name
    // replaces the first. False for an empty name or a file where a
    // directory is (or the other way round).
    bool AddFile(std::string_view path, const void* data, std::size_t size,
                 ArchivePacking packing = ArchivePacking::Smallest, ArchiveEntryTimes times = {},
                 std::uint64_t attributes = 0x20);
    bool AddDirectory(std::string_view path, ArchiveEntryTimes times = {});

    // The archive file's bytes. Empty when a member is 4 GiB or more.
    std::vector<std::uint8_t> Build() const;

    // The stored (packed, unkeyed) form of one member as Build lays it out,
    // with the sizes that go into its file-table entry (~0 = not packed).
    struct StoredMember {
        std::vector<std::uint8_t> Bytes;
        std::uint64_t LzPackedSize;
        std::uint64_t HuffmanPackedSize;
    };
    static StoredMember PackMember(const void* data, std::size_t size, ArchivePacking packing,
                                   std::uint8_t huffmanSpanKiB, int lzLevel);

private:
    struct Node;
    Node* Find(Node* dir, std::string_view name) const;
    Node* MakeDirectories(std::string_view path, std::string* leaf);

    ArchiveWriterOptions options_;
    std::unique_ptr<Node> root_;
};

}  // namespace writers
