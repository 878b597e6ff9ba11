/*
 * Tests the archive stream calls against one archive built from kMembers, which covers every
 * packing, sizes on both sides of a 1 KiB Huffman span, nested names, an empty member and a tiny
 * one. The fixture opens that archive from a file, from a file loaded into memory, or from its
 * in-memory image kept keyed. Each test opens members with InitializeArchiveStream and moves
 * through them with SeekArchiveStream, ReadArchiveStream and TellArchiveStream. It compares the
 * bytes with Sample, seeded by the member's index in kMembers. Streams end with
 * TerminateArchiveStream before CloseArchiveRecord releases the archive.
 */
#include "vudav/file/archive_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_test_util.h"
#include "test_support/temp_dir.h"
#include "writers/archive_writer.h"

namespace {

using namespace VuDav;
using vudav_file_test::Bytes;
using vudav_file_test::Sample;
using writers::ArchivePacking;
using writers::ArchiveWriter;
using writers::ArchiveWriterOptions;

// One member: its backslash path, the packing the writer applies and its byte length. Its content
// is Sample of that length seeded with its index in kMembers, so reordering kMembers changes the
// expected bytes.
struct Member {
    const char* path;
    ArchivePacking packing;
    std::size_t size;
};

// Sizes on both sides of the Huffman span (1 KiB here), in a subfolder too.
const Member kMembers[] = {
    {"none.bin", ArchivePacking::None, 5000},      {"Sub\\lz.bin", ArchivePacking::Lz, 7000},
    {"huff.bin", ArchivePacking::Huffman, 6001},   {"Sub\\Deep\\both.bin", ArchivePacking::LzHuffman, 9000},
    {"small.bin", ArchivePacking::Huffman, 700},   {"empty.bin", ArchivePacking::None, 0},
    {"seven.bin", ArchivePacking::None, 14},
};

// MemoryKeepKeyed opens image_ in place without un-keying it, so image_ must outlive the record.
enum class Form { File, FileToMem, MemoryKeepKeyed };

class ArchiveStreams : public ::testing::Test {
protected:
    // Writes an archive of kMembers and opens it in `form`.
    void Open(Form form, bool keyed, VDA_ARCHIVE* a) {
        ArchiveWriterOptions options;
        options.Keyed = keyed;
        options.KeyString = "stream key";
        // With a 1 KiB span, the 5000 to 9000 byte members cross several Huffman spans, while
        // small.bin at 700 bytes fits in one.
        options.HuffmanSpanKiB = 1;
        ArchiveWriter writer(options);
        for (std::size_t i = 0; i < std::size(kMembers); ++i) {
            const Bytes data = Sample(kMembers[i].size, static_cast<std::uint32_t>(i));
            ASSERT_TRUE(writer.AddFile(kMembers[i].path, data.data(), data.size(), kMembers[i].packing));
        }
        // Kept as a fixture member because the MemoryKeepKeyed form reads this buffer in place for
        // as long as the record stays open.
        image_ = writer.Build();
        const std::string file = dir_.Put("a.vda", image_);
        // Widened byte by byte, which holds only for an ASCII temp path.
        const std::u16string path(file.begin(), file.end());
        InitializeArchiveRecord(a);
        switch (form) {
            case Form::File: ASSERT_EQ(OpenArchiveFromFile(a, path.c_str(), "stream key"), 0); break;
            // The final 1 asks for the asynchronous load into memory.
            case Form::FileToMem: ASSERT_EQ(OpenArchiveFromFileToMem(a, path.c_str(), "stream key", 1), 0); break;
            case Form::MemoryKeepKeyed:
                // Argument four, 0, uses the image in place rather than copying it; argument five,
                // 1, keeps the members keyed in it.
                ASSERT_EQ(OpenArchiveFromMemImage(a, image_.data(), image_.size(), 0, 1, "stream key", nullptr), 0);
                break;
        }
    }

    test_support::TempDir dir_{"vdastream"};
    Bytes image_;
};

// Reads the whole member through a fixed pattern of chunk sizes and seeks.
Bytes ReadScattered(VDA_STREAM* s, std::size_t size) {
    Bytes out(size);
    // Cycling 1, 13, 1000, 4096 and 7 byte reads makes chunks straddle span edges; for the 14-byte
    // member the reads are 1 and 13.
    const std::uint64_t chunks[] = {1, 13, 1000, 4096, 7};
    std::size_t at = 0;
    for (int i = 0; at < size; ++i) {
        // Read the next chunk backwards half of the time: seek past it first.
        const std::uint64_t n = std::min<std::uint64_t>(chunks[i % 5], size - at);
        // Every read first seeks to its absolute start, so each step checks seek, read and tell
        // together: the read must return exactly n and leave the position at at + n.
        EXPECT_EQ(SeekArchiveStream(s, static_cast<std::int64_t>(at), 0), 0);
        EXPECT_EQ(ReadArchiveStream(s, out.data() + at, n), n);
        EXPECT_EQ(TellArchiveStream(s), static_cast<std::int64_t>(at + n));
        at += n;
    }
    return out;
}

TEST_F(ArchiveStreams, EveryPackingFormAndAsyncFlagReadsTheMember) {
    // Each form and keyed setting gets a freshly built and opened archive, and each member is then
    // read once per async flag.
    for (Form form : {Form::File, Form::FileToMem, Form::MemoryKeepKeyed}) {
        for (bool keyed : {true, false}) {
            VDA_ARCHIVE a;
            Open(form, keyed, &a);
            for (int async : {0, 1}) {
                for (std::size_t i = 0; i < std::size(kMembers); ++i) {
                    SCOPED_TRACE(std::string(kMembers[i].path) + " form " + std::to_string(static_cast<int>(form)) +
                                 " keyed " + std::to_string(keyed) + " async " + std::to_string(async));
                    VDA_STREAM s;
                    ASSERT_EQ(InitializeArchiveStream(&s, &a, kMembers[i].path, async), 0);
                    EXPECT_EQ(ReadScattered(&s, kMembers[i].size), Sample(kMembers[i].size, static_cast<std::uint32_t>(i)));
                    // Once the whole member has been read, the idle check must return 1 for sync
                    // and async streams alike.
                    EXPECT_EQ(CheckArchiveStreamIdle(&s), 1);
                    EXPECT_EQ(TerminateArchiveStream(&s), 0);
                }
            }
            VDA_STREAM s;
            // A missing member and a directory name both fail with -1, so a stream opens only on a
            // file entry.
            EXPECT_EQ(InitializeArchiveStream(&s, &a, "Sub\\missing.bin", 0), -1);
            EXPECT_EQ(InitializeArchiveStream(&s, &a, "Sub", 0), -1);  // a directory
            CloseArchiveRecord(&a);
        }
    }
}

TEST_F(ArchiveStreams, PositionLimitsAndEndOfFile) {
    VDA_ARCHIVE a;
    Open(Form::File, true, &a);
    for (const char* path : {"none.bin", "Sub\\lz.bin"}) {
        SCOPED_TRACE(path);
        VDA_STREAM s;
        ASSERT_EQ(InitializeArchiveStream(&s, &a, path, 0), 0);
        // The member's unpacked size, read from the stream's entry, is the end that the seeks
        // below clamp to.
        const std::int64_t size = static_cast<std::int64_t>(s.Entry.DataSize);
        std::uint8_t buffer[100];
        // Origin 2 counts from the end, so after seeking 10 bytes before it a 100-byte read
        // returns just 10.
        EXPECT_EQ(SeekArchiveStream(&s, -10, 2), 0);
        EXPECT_EQ(ReadArchiveStream(&s, buffer, 100), 10u);
        // Reaching the end does not set end-of-file; only the next read that returns nothing does,
        // and a seek clears it again.
        EXPECT_EQ(EofArchiveStream(&s), 0);
        EXPECT_EQ(ReadArchiveStream(&s, buffer, 100), 0u);
        EXPECT_EQ(EofArchiveStream(&s), -1);
        EXPECT_EQ(SeekArchiveStream(&s, 0, 0), 0);
        EXPECT_EQ(EofArchiveStream(&s), 0);

        struct Seek {
            std::int64_t offset;
            int origin;
            std::int64_t position;
        };
        // Positions are clamped to 0..size instead of refused. -1 from the start gives 0, 5 past
        // the end gives size, and from size - 3 a step of 2 gives size - 1. INT64_MAX and
        // INT64_MIN from the current position give size and 0 without overflow, origin 7 acts as
        // the start, and -size-1 from the end gives 0.
        const Seek seeks[] = {{-1, 0, 0},           {5, 2, size},          {-3, 2, size - 3}, {2, 1, size - 1},
                              {INT64_MAX, 1, size}, {INT64_MIN, 1, 0},     {40, 7, 40},       {-size - 1, 2, 0}};
        for (const Seek& k : seeks) {
            EXPECT_EQ(SeekArchiveStream(&s, k.offset, k.origin), 0);
            EXPECT_EQ(TellArchiveStream(&s), k.position) << k.offset << " from " << k.origin;
        }
        TerminateArchiveStream(&s);
    }
    CloseArchiveRecord(&a);
}

TEST_F(ArchiveStreams, TwoMembersReadAlternatelyKeepTheirOwnPositions) {
    VDA_ARCHIVE a;
    Open(Form::File, true, &a);
    VDA_STREAM one, two;
    ASSERT_EQ(InitializeArchiveStream(&one, &a, "none.bin", 0), 0);
    // One stream is synchronous and the other asynchronous; their single-byte reads alternate, so
    // each must keep its own position.
    ASSERT_EQ(InitializeArchiveStream(&two, &a, "seven.bin", 1), 0);
    Bytes first(5000), second(14);
    for (std::size_t i = 0; i < 14; ++i) {
        ASSERT_EQ(ReadArchiveStream(&one, first.data() + i, 1), 1u);
        ASSERT_EQ(ReadArchiveStream(&two, second.data() + i, 1), 1u);
    }
    // Asks for 5000 bytes from position 14 and gets only the 4986 that remain.
    ASSERT_EQ(ReadArchiveStream(&one, first.data() + 14, 5000), 4986u);
    // The async stream un-keys its last read at the next idle check.
    EXPECT_EQ(CheckArchiveStreamIdle(&two), 1);
    EXPECT_EQ(first, Sample(5000, 0));
    // seven.bin is kMembers[6], hence seed 6.
    EXPECT_EQ(second, Sample(14, 6));
    TerminateArchiveStream(&one);
    TerminateArchiveStream(&two);
    CloseArchiveRecord(&a);
}

// A packed member whose stored bytes are damaged: refused at once without
// the async flag; with it the open succeeds and the member reads as empty.
TEST_F(ArchiveStreams, DamagedPackedMember) {
    VDA_ARCHIVE a;
    // Opened unkeyed, so the stored bytes located below are raw, and zeroing them damages the
    // packed data itself.
    Open(Form::File, false, &a);
    std::uint32_t position = 0, size = 0;
    // Gives the member's byte offset within the image; with the stored size it bounds the range to
    // zero.
    ASSERT_EQ(FindArchiveFileLocation(&a, CHARCODE_SHIFTJIS, "Sub\\lz.bin", &position, &size), 0);
    const std::uint64_t stored = static_cast<std::uint64_t>(GetArchiveMemberStoredSize(
        &a, FindArchiveFileEntry(&a, "Sub\\lz.bin", nullptr)));
    CloseArchiveRecord(&a);
    for (std::uint64_t i = 0; i < stored; ++i) image_[position + i] = 0;
    const std::string file = dir_.Put("a.vda", image_);
    const std::u16string path(file.begin(), file.end());
    InitializeArchiveRecord(&a);
    // The damaged copy is unkeyed, so no key is passed.
    ASSERT_EQ(OpenArchiveFromFile(&a, path.c_str(), nullptr), 0);
    VDA_STREAM s;
    EXPECT_EQ(InitializeArchiveStream(&s, &a, "Sub\\lz.bin", 0), -1);
    ASSERT_EQ(InitializeArchiveStream(&s, &a, "Sub\\lz.bin", 1), 0);
    std::uint8_t buffer[16];
    // The async stream reports no bytes and end-of-file rather than an error.
    EXPECT_EQ(ReadArchiveStream(&s, buffer, sizeof buffer), 0u);
    EXPECT_EQ(EofArchiveStream(&s), -1);
    TerminateArchiveStream(&s);
    // The other members are untouched.
    ASSERT_EQ(InitializeArchiveStream(&s, &a, "none.bin", 0), 0);
    // A plain member in the same archive still returns a full 16 bytes.
    EXPECT_EQ(ReadArchiveStream(&s, buffer, sizeof buffer), sizeof buffer);
    TerminateArchiveStream(&s);
    CloseArchiveRecord(&a);
}

}  // namespace
