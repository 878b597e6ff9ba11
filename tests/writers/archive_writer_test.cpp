#include "writers/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vudav/file/archive.h"
#include "vudav/file/decode.h"
#include "writers/byte_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using writers::ArchivePacking;
using writers::ArchiveWriter;
using writers::ArchiveWriterOptions;

// The whole file of an unkeyed archive with a plain header block holding
// one file, field by field.
TEST(ArchiveWriter, FileBytesOfASmallArchive) {
    ArchiveWriterOptions options;
    options.Keyed = false;
    options.PackHeader = false;
    ArchiveWriter writer(options);
    writer.AddFile("a.txt", "hi", 2, ArchivePacking::None, {1, 2, 3}, 0x20);

    writers::ByteWriter names;
    // The root: one unit of zeros in each form.
    names.U16(1);
    names.U16(0);
    names.Zeros(8);
    // "a.txt": two units; parity of "A.TXT" and its padding.
    names.U16(2);
    names.U16('A' + '.' + 'T' + 'X' + 'T');
    names.Text(std::string("A.TXT\0\0\0", 8));
    names.Text(std::string("a.txt\0\0\0", 8));
    ASSERT_EQ(names.Size(), 32u);

    writers::ByteWriter expected;
    expected.U16(0x5844);
    expected.U16(8);
    expected.U32(32 + 2 * 72 + 32);  // unpacked header block
    expected.U64(64);                // data start
    expected.U64(64 + 2);            // header block position
    expected.U64(32);                // file table
    expected.U64(32 + 2 * 72);       // directory table
    expected.U32(932);
    expected.U32(3);  // not keyed, header block unpacked
    expected.U8(255);
    expected.Zeros(15);
    expected.Text("hi");
    expected.Bytes(names.Data().data(), names.Size());
    // File table: the root, then a.txt.
    for (std::uint64_t v : {0ull, 0x10ull, 0ull, 0ull, 0ull, 0ull, 0ull, ~0ull, ~0ull}) expected.U64(v);
    for (std::uint64_t v : {12ull, 0x20ull, 1ull, 2ull, 3ull, 0ull, 2ull, ~0ull, ~0ull}) expected.U64(v);
    // Directory table: the root, its own entry at 0, no parent, 1 file at 72.
    for (std::uint64_t v : {0ull, ~0ull, 1ull, 72ull}) expected.U64(v);

    EXPECT_EQ(writer.Build(), expected.Data());
}

TEST(ArchiveWriter, NameUnitsAlwaysHoldAZero) {
    struct Case {
        const char* name;
        std::uint16_t units;
    } cases[] = {{"abc", 1}, {"abcd", 2}, {"abcde", 2}, {"abcdefgh", 3}};
    for (auto c : cases) {
        ArchiveWriterOptions options;
        options.Keyed = false;
        options.PackHeader = false;
        ArchiveWriter writer(options);
        writer.AddFile(c.name, "", 0);
        const Bytes b = writer.Build();
        const std::size_t block = b[16] | b[17] << 8;
        // The second name entry follows the root's 12 bytes.
        EXPECT_EQ(b[block + 12] | b[block + 13] << 8, c.units) << c.name;
    }
}

TEST(ArchiveWriter, KeyedMemberBytes) {
    ArchiveWriter writer;  // keyed with the default key string
    const std::string text = "plain member text";
    writer.AddFile("Dir\\a.txt", text.data(), text.size(), ArchivePacking::None);
    const Bytes b = writer.Build();
    Bytes stored(b.begin() + 64, b.begin() + 64 + static_cast<std::ptrdiff_t>(text.size()));
    EXPECT_NE(std::string(stored.begin(), stored.end()), text);
    // Member key string: key string, then the names up to the root; the
    // range starts at key position = data size.
    const std::string memberKey = "KQZTRVMPA.TXTDIR";
    std::uint8_t key[7];
    VuDav::MakeArchiveKey(memberKey.data(), memberKey.size(), key);
    VuDav::ApplyArchiveKey(stored.data(), stored.size(), text.size(), key);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), text);
}

TEST(ArchiveWriter, PartialHuffmanLayout) {
    std::mt19937 rng(3);
    Bytes data(5000);
    for (auto& v : data) v = static_cast<std::uint8_t>('a' + rng() % 4);
    // Span 1: one block for the first and last 1,024 bytes, then the
    // middle 2,952 bytes as they are.
    const auto m = ArchiveWriter::PackMember(data.data(), data.size(), ArchivePacking::Huffman, 1, 6);
    ASSERT_EQ(m.Bytes.size(), m.HuffmanPackedSize + 2952);
    EXPECT_EQ(m.LzPackedSize, ~0ull);
    EXPECT_TRUE(std::equal(data.begin() + 1024, data.end() - 1024, m.Bytes.begin() + static_cast<std::ptrdiff_t>(m.HuffmanPackedSize)));
    Bytes ends(2048);
    ASSERT_EQ(VuDav::DecodeHuffmanBounded(m.Bytes.data(), m.HuffmanPackedSize, ends.data(), ends.size()), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1024, ends.begin()));
    EXPECT_TRUE(std::equal(data.end() - 1024, data.end(), ends.begin() + 1024));

    // Span 255, or data within 2 x span KiB: one block for everything.
    for (std::uint8_t span : {std::uint8_t{255}, std::uint8_t{3}}) {
        const auto whole = ArchiveWriter::PackMember(data.data(), data.size(), ArchivePacking::Huffman, span, 6);
        EXPECT_EQ(whole.Bytes.size(), whole.HuffmanPackedSize);
    }
    // LZ then Huffman: the Huffman stage covers the LZ data.
    const auto both = ArchiveWriter::PackMember(data.data(), data.size(), ArchivePacking::LzHuffman, 255, 6);
    Bytes lz(both.LzPackedSize);
    ASSERT_EQ(VuDav::DecodeHuffmanBounded(both.Bytes.data(), both.Bytes.size(), lz.data(), lz.size()), 0);
    Bytes out(data.size());
    ASSERT_EQ(VuDav::DecodeLzBounded(lz.data(), lz.size(), out.data(), out.size()), 0);
    EXPECT_EQ(out, data);
}

TEST(ArchiveWriter, PackingChoices) {
    const Bytes zeros(4000, 0);
    // An empty member is never packed and stores nothing.
    const auto empty = ArchiveWriter::PackMember(zeros.data(), 0, ArchivePacking::LzHuffman, 255, 6);
    EXPECT_TRUE(empty.Bytes.empty());
    EXPECT_EQ(empty.LzPackedSize, ~0ull);
    EXPECT_EQ(empty.HuffmanPackedSize, ~0ull);
    // Smallest picks a packed form for compressible data, none for noise.
    const auto small = ArchiveWriter::PackMember(zeros.data(), zeros.size(), ArchivePacking::Smallest, 255, 6);
    EXPECT_LT(small.Bytes.size(), 100u);
    std::mt19937 rng(5);
    Bytes noise(4000);
    for (auto& v : noise) v = static_cast<std::uint8_t>(rng());
    const auto none = ArchiveWriter::PackMember(noise.data(), noise.size(), ArchivePacking::Smallest, 255, 6);
    EXPECT_EQ(none.Bytes, noise);
}

TEST(ArchiveWriter, PathsAndConflicts) {
    ArchiveWriter writer;
    EXPECT_TRUE(writer.AddFile("A/b/c.txt", "1", 1));
    EXPECT_TRUE(writer.AddFile("a\\B\\C.TXT", "2", 1));  // the same name: replaces
    EXPECT_FALSE(writer.AddFile("a\\b", "3", 1));        // a directory is there
    EXPECT_FALSE(writer.AddDirectory("a/b/c.txt"));      // a file is there
    EXPECT_FALSE(writer.AddFile("a/b/c.txt/d", "4", 1));
    EXPECT_FALSE(writer.AddFile("//", "5", 1));
    EXPECT_TRUE(writer.AddDirectory("a/empty"));

    Bytes image = writer.Build();
    VuDav::VDA_ARCHIVE a;
    VuDav::InitializeArchiveRecord(&a);
    ASSERT_EQ(VuDav::OpenArchiveFromMemImage(&a, image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
    std::uint64_t dir = 0;
    const auto* e = VuDav::FindArchiveFileEntry(&a, "a/b/c.txt", &dir);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(VuDav::GetArchiveEntryName(&a, e), "c.txt");  // the first spelling stays
    char out = 0;
    ASSERT_EQ(VuDav::LoadArchiveMember(&a, e, dir, &out, 1), 0);
    EXPECT_EQ(out, '2');
    EXPECT_EQ(VuDav::ChangeArchiveDirectory(&a, "a\\empty", 1, nullptr), 0);
    VuDav::TerminateArchiveRecord(&a);
}

}  // namespace
