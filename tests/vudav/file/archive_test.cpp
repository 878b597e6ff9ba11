/*
 * Tests the archive record end to end: ArchiveWriter builds archives, Open maps each Form onto an
 * OpenArchiveFrom… call, and Load or LoadsWhole find a member with FindArchiveFileEntry and read
 * it with LoadArchiveMember. Round-trip tests compare members with Sample, key tests pin how
 * MakeArchiveKey, ApplyArchiveKey and BuildMemberKeyString derive and apply the 7-byte key, and
 * lookup tests cover case folding, directories and name encodings. Damage tests edit header and
 * table fields at byte offsets through Put64, Put32 and Get64, expecting a refusal or sound loads.
 * LargestAllocationDuring reads the memory log to bound allocation sizes.
 */
#include "vudav/file/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive_test_util.h"
#include "test_support/ascii.h"
#include "test_support/temp_dir.h"
#include "vudav/file/archive_fs.h"
#include "vudav/base/memory.h"
#include "vudav/base/memory_report_internal.h"
#include "vudav/file/decode.h"
#include "writers/archive_writer.h"

namespace {

using test_support::TempDir;
using vudav_file_test::Bytes;
using vudav_file_test::OneMemberArchive;
using vudav_file_test::Sample;
using writers::ArchivePacking;
using writers::ArchiveWriter;
using writers::ArchiveWriterOptions;


// An open record that is closed at the end of the test.
struct Archive {
    // The destructor ends the record even when an ASSERT returns early; a record already closed in
    // the test is accepted, as RecordStates shows CloseArchiveRecord succeeding twice.
    Archive() { VuDav::InitializeArchiveRecord(&record); }
    ~Archive() { VuDav::TerminateArchiveRecord(&record); }
    VuDav::VDA_ARCHIVE record;
};

// Loads a member by path; false when absent or damaged.
bool Load(VuDav::VDA_ARCHIVE* a, const std::string& path, Bytes* out) {
    std::uint64_t dir = 0;
    const VuDav::VDA_FILE_ENTRY* e = VuDav::FindArchiveFileEntry(a, path.c_str(), &dir);
    // Members claiming more than 64 MiB (1 << 26) count as unloadable instead of being allocated.
    if (e == nullptr || e->DataSize > (1u << 26)) return false;
    // Prefilled with 0xCD so that any byte the loader fails to write shows up as a mismatch.
    out->assign(e->DataSize, 0xCD);
    return VuDav::LoadArchiveMember(a, e, dir, out->data(), out->size()) == 0;
}

// Little-endian store and load helpers used to edit header and table fields at byte offsets.
void Put64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t Get64(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(b[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}

enum class Form { MemoryInPlace, MemoryCopy, MemoryKeepKeyed, File, FileToMem, FileToMemAsync };
const char* FormName(Form f) {
    // Indexed by the enum value, so this order must match Form.
    static const char* names[] = {"in place", "copy", "keep keyed", "file", "to mem", "to mem async"};
    return names[static_cast<int>(f)];
}

int Open(Form form, VuDav::VDA_ARCHIVE* a, Bytes& image, const std::string& filePath, const char* key) {
    switch (form) {
        // Argument four picks copying the image (1) over using it in place (0), argument five
        // keeps members keyed in it, and the last, when set, becomes the record's Path.
        case Form::MemoryInPlace: return VuDav::OpenArchiveFromMemImage(a, image.data(), image.size(), 0, 0, key, nullptr);
        case Form::MemoryCopy: return VuDav::OpenArchiveFromMemImage(a, image.data(), image.size(), 1, 0, key, nullptr);
        case Form::MemoryKeepKeyed:
            return VuDav::OpenArchiveFromMemImage(a, image.data(), image.size(), 0, 1, key, nullptr);
        case Form::File: return VuDav::OpenArchiveFromFile(a, test_support::WidenAscii(filePath).c_str(), key);
        // The final flag asks for the asynchronous load, which is finished on first use.
        case Form::FileToMem: return VuDav::OpenArchiveFromFileToMem(a, test_support::WidenAscii(filePath).c_str(), key, 0);
        case Form::FileToMemAsync: return VuDav::OpenArchiveFromFileToMem(a, test_support::WidenAscii(filePath).c_str(), key, 1);
    }
    return -1;
}

const Form kForms[] = {Form::MemoryInPlace, Form::MemoryCopy,    Form::MemoryKeepKeyed,
                       Form::File,          Form::FileToMem,     Form::FileToMemAsync};

struct Member {
    std::string path;
    Bytes data;
};

// Every packing of data sizes around the Huffman span boundaries, in
// nested directories; each archive option set; every way of opening.
TEST(ArchiveRoundTrip, EveryPackingKeyAndForm) {
    // With a 1 KiB span, 2047, 2048 and 2049 end just before, on and just after a span boundary; 0
    // and 1 probe the empty and one-byte cases.
    const std::size_t sizes[] = {0, 1, 2047, 2048, 2049, 4097, 70001};
    const std::pair<ArchivePacking, const char*> packings[] = {{ArchivePacking::None, "none"},
                                                               {ArchivePacking::Lz, "lz"},
                                                               {ArchivePacking::Huffman, "huff"},
                                                               {ArchivePacking::LzHuffman, "both"}};
    // Members are pushed packing by packing, seven sizes each, so member i uses packings[i / 7];
    // the seed is size + 1.
    std::vector<Member> members;
    for (auto [packing, packingName] : packings) {
        for (std::size_t size : sizes) {
            members.push_back({std::string(packingName) + "\\Sub\\m" + std::to_string(size) + ".bin",
                               Sample(size, static_cast<std::uint32_t>(size) + 1)});
        }
    }
    TempDir dir;
    for (bool keyed : {true, false}) {
        for (bool packHeader : {true, false}) {
            for (std::uint8_t span : {std::uint8_t{255}, std::uint8_t{1}}) {
                for (const char* key : {static_cast<const char*>(nullptr), "ab", "a longer key string"}) {
                    // Unkeyed archives are built only with the default key, giving 12 keyed and 4
                    // unkeyed builds, each opened in all six forms.
                    if (!keyed && key != nullptr) continue;  // nothing to key
                    ArchiveWriterOptions options;
                    options.Keyed = keyed;
                    options.PackHeader = packHeader;
                    options.HuffmanSpanKiB = span;
                    if (key != nullptr) options.KeyString = key;
                    ArchiveWriter writer(options);
                    for (std::size_t i = 0; i < members.size(); ++i) {
                        writer.AddFile(members[i].path, members[i].data.data(), members[i].data.size(),
                                       packings[i / std::size(sizes)].first);
                    }
                    const Bytes built = writer.Build();
                    const std::string file = dir.Put("a.vda", built);
                    for (Form form : kForms) {
                        SCOPED_TRACE(std::string("keyed ") + (keyed ? "1" : "0") + " packed header " +
                                     (packHeader ? "1" : "0") + " span " + std::to_string(span) + " key " +
                                     (key ? key : "default") + " form " + FormName(form));
                        // Each form gets a fresh copy because the in-place forms alter the
                        // caller's image while open.
                        Bytes image = built;
                        Archive a;
                        ASSERT_EQ(Open(form, &a.record, image, file, key), 0);
                        for (const Member& m : members) {
                            Bytes out;
                            ASSERT_TRUE(Load(&a.record, m.path, &out)) << m.path;
                            ASSERT_EQ(out, m.data) << m.path;
                        }
                        EXPECT_FALSE(VuDav::FindArchiveFileEntry(&a.record, "none\\Sub\\missing", nullptr));
                    }
                }
            }
        }
    }
}

TEST(ArchiveRoundTrip, WrongKeyDoesNotOpenAPackedHeader) {
    const Bytes data = Sample(3000, 1);
    Bytes image = OneMemberArchive("right key", "x.bin", data.data(), data.size());
    Archive a;
    // The wrong key makes the open fail with -1, and the same record can then be opened with the
    // right key.
    EXPECT_EQ(VuDav::OpenArchiveFromMemImage(&a.record, image.data(), image.size(), 1, 0, "wrong key", nullptr), -1);
    EXPECT_EQ(VuDav::OpenArchiveFromMemImage(&a.record, image.data(), image.size(), 1, 0, "right key", nullptr), 0);
}

TEST(ArchiveKey, DerivedFromEvenAndOddBytes) {
    std::uint8_t key[7];
    VuDav::MakeArchiveKey("ABCDEF", 6, key);
    // Characters at even positions (A, C, E) feed the first CRC-32 and odd positions (B, D, F) the
    // second. The key is all four bytes of the first, least significant first, then the low three
    // bytes of the second.
    const std::uint32_t even = VuDav::HashCrc32("ACE", 3);
    const std::uint32_t odd = VuDav::HashCrc32("BDF", 3);
    const std::uint8_t expected[7] = {static_cast<std::uint8_t>(even),       static_cast<std::uint8_t>(even >> 8),
                                      static_cast<std::uint8_t>(even >> 16), static_cast<std::uint8_t>(even >> 24),
                                      static_cast<std::uint8_t>(odd),        static_cast<std::uint8_t>(odd >> 8),
                                      static_cast<std::uint8_t>(odd >> 16)};
    EXPECT_EQ(0, std::memcmp(key, expected, 7));

    // Shorter than 4: the default key string is appended.
    std::uint8_t shortKey[7], longKey[7];
    VuDav::MakeArchiveKey("ab", 2, shortKey);
    // The long string is "ab" followed by the default key string, so the 2-character key must
    // yield the same 7 bytes.
    VuDav::MakeArchiveKey("abKQZTRVMP", 10, longKey);
    EXPECT_EQ(0, std::memcmp(shortKey, longKey, 7));
}

TEST(ArchiveKey, DefaultKeyStringIsASetting) {
    EXPECT_STREQ(VuDav::GetDefaultArchiveKeyString(), "KQZTRVMP");
    const Bytes data = Sample(100, 2);
    Bytes image = OneMemberArchive("OTHER-DEFAULT", "x.bin", data.data(), data.size());

    // Global setting: a null key now means OTHER-DEFAULT, the key this image was built with.
    VuDav::SetDefaultArchiveKeyString("OTHER-DEFAULT");
    {
        Archive a;
        EXPECT_EQ(VuDav::OpenArchiveFromMemImage(&a.record, image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
        Bytes out;
        EXPECT_TRUE(Load(&a.record, "x.bin", &out));
        EXPECT_EQ(out, data);
    }
    // Null restores the built-in default, so later tests see the usual key.
    VuDav::SetDefaultArchiveKeyString(nullptr);
    EXPECT_STREQ(VuDav::GetDefaultArchiveKeyString(), "KQZTRVMP");
}

TEST(ArchiveKey, PositionPicksTheFirstKeyByte) {
    const std::uint8_t key[7] = {1, 2, 4, 8, 16, 32, 64};
    struct Case {
        std::uint64_t position;
        std::uint8_t first;
    } cases[] = {{0, 1}, {14, 1}, {7000, 1}, {8, 2}, {6, 64}};
    for (auto c : cases) {
        std::uint8_t bytes[9] = {};
        VuDav::ApplyArchiveKey(bytes, sizeof bytes, c.position, key);
        EXPECT_EQ(bytes[0], c.first) << c.position;
        // bytes[7] is 7 positions further on and so gets the same key byte as bytes[0].
        EXPECT_EQ(bytes[7], c.first) << c.position;
        // Keying is an XOR, so a second application restores the zeros.
        VuDav::ApplyArchiveKey(bytes, sizeof bytes, c.position, key);
        EXPECT_EQ(bytes[0], 0);
    }
    // The word-wide path agrees with byte-by-byte keying at every length.
    for (std::size_t length : {55u, 56u, 57u, 200u}) {
        std::vector<std::uint8_t> v(length, 0);
        VuDav::ApplyArchiveKey(v.data(), v.size(), 3, key);
        for (std::size_t i = 0; i < length; ++i) ASSERT_EQ(v[i], key[(3 + i) % 7]) << length << " " << i;
    }
}

TEST(ArchiveKey, MemberKeyStringRunsUpTheDirectories) {
    Bytes image = OneMemberArchive("KEY", "Data\\Map\\a.mps", "x", 1);
    Archive a;
    ASSERT_EQ(VuDav::OpenArchiveFromMemImage(&a.record, image.data(), image.size(), 1, 0, "KEY", nullptr), 0);
    std::uint64_t dir = 0;
    // Lookup folds ASCII case and accepts forward slashes; dir receives the member's directory for
    // the key string.
    const auto* e = VuDav::FindArchiveFileEntry(&a.record, "data/map/A.MPS", &dir);
    ASSERT_NE(e, nullptr);
    char text[2041];
    // The key string is the archive key, then the upper-cased name, then each parent up to the
    // root: 3 + 5 + 3 + 4 = 15 characters.
    EXPECT_EQ(VuDav::BuildMemberKeyString(&a.record, e, dir, text), 15);
    EXPECT_STREQ(text, "KEYA.MPSMAPDATA");
}

Bytes LookupArchive() {
    ArchiveWriter writer;
    // Each member holds its own path as content; the multi-byte names test lead and trail byte
    // handling.
    const char* paths[] = {"Data\\Map001.mps", "Data\\BasicData\\Game.dat", "\x82\x60.txt" /* full-width A */,
                           "\x95\x5C\\in.txt" /* trail byte 0x5C */, "\x83\x61"};
    for (const char* p : paths) writer.AddFile(p, p, std::strlen(p), ArchivePacking::None);
    // A directory with no entries, so Data and Empty both exist as directories.
    writer.AddDirectory("Empty");
    return writer.Build();
}

TEST(ArchiveLookup, CaseBlindForAsciiOnly) {
    Bytes image = LookupArchive();
    Archive a;
    ASSERT_EQ(VuDav::OpenArchiveFromMemImage(&a.record, image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
    struct Case {
        const char* path;
        bool found;
    } cases[] = {
        {"data\\map001.mps", true},
        {"DATA/MAP001.MPS", true},
        {"/Data/basicdata\\game.DAT", true},
        {"Data\\Map001.mps\\", false},     // names a directory
        {"Data", false},                   // a directory, not a file
        {"\x82\x60.txt", true},
        {"\x82\x81.txt", false},           // full-width a: not the same letter here
        {"\x95\x5C\\in.txt", true},        // 0x5C inside a character is no separator
        {"\x83\x61", true},
        {"\x83\x41", false},               // a trail byte is never upper-cased
        {"Data\\\\Map001.mps", false},     // empty component
        {"Missing\\Map001.mps", false},
    };
    for (auto c : cases) {
        // Only whether an entry is found is compared; a directory name must never match as a file.
        EXPECT_EQ(VuDav::FindArchiveFileEntry(&a.record, c.path, nullptr) != nullptr, c.found) << c.path;
    }
}

TEST(ArchiveLookup, ChangeDirectory) {
    Bytes image = LookupArchive();
    Archive a;
    ASSERT_EQ(VuDav::OpenArchiveFromMemImage(&a.record, image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
    VuDav::VDA_ARCHIVE* r = &a.record;
    // The third argument, 1, restores the current directory when a walk fails; ".." at the root
    // fails.
    EXPECT_EQ(VuDav::ChangeArchiveDirectory(r, "..", 1, nullptr), -1);  // at the root
    EXPECT_EQ(VuDav::ChangeArchiveDirectory(r, "data\\basicdata\\", 1, nullptr), 0);
    EXPECT_NE(VuDav::FindArchiveFileEntry(r, "game.dat", nullptr), nullptr);
    EXPECT_EQ(VuDav::ChangeArchiveDirectory(r, ".", 1, nullptr), 0);
    EXPECT_NE(VuDav::FindArchiveFileEntry(r, "game.dat", nullptr), nullptr);
    EXPECT_EQ(VuDav::ChangeArchiveDirectory(r, "..", 1, nullptr), 0);
    EXPECT_NE(VuDav::FindArchiveFileEntry(r, "map001.mps", nullptr), nullptr);
    // A leading separator starts the walk at the root whatever the current directory is.
    EXPECT_NE(VuDav::FindArchiveFileEntry(r, "\\Data\\map001.mps", nullptr), nullptr);
    // A failed walk restores the directory when asked.
    EXPECT_EQ(VuDav::ChangeArchiveDirectory(r, "BasicData\\Nothing", 1, nullptr), -1);
    EXPECT_NE(VuDav::FindArchiveFileEntry(r, "map001.mps", nullptr), nullptr);
    EXPECT_EQ(VuDav::ChangeArchiveDirectory(r, "/", 1, nullptr), 0);
    EXPECT_NE(VuDav::FindArchiveFileEntry(r, "data\\map001.mps", nullptr), nullptr);
    VuDav::VDA_NAME_KEY last;
    EXPECT_EQ(VuDav::ChangeArchiveDirectory(r, "Empty", 1, &last), 0);
    // The last component comes back upper-cased with a zero ending. "EMPTY" and its zero take 6
    // bytes, rounded to 2 units of 4 bytes, and Parity is the byte sum of the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.Bytes)), "EMPTY");
    EXPECT_EQ(last.Units, 2);
    EXPECT_EQ(last.Parity, 'E' + 'M' + 'P' + 'T' + 'Y');
}

// Names in UTF-16LE: lookup, upper-casing and member keys go by characters.
TEST(ArchiveLookup, Utf16Names) {
    // Widens ASCII to UTF-16LE by following each byte with a zero byte.
    auto utf16 = [](const std::string& ascii) {
        std::string s;
        for (char c : ascii) s += std::string{c, '\0'};
        return s;
    };
    ArchiveWriterOptions options;
    // Code page 1200 marks the names as UTF-16LE.
    options.CodePage = 1200;
    ArchiveWriter writer(options);
    const Bytes data = Sample(3000, 8);
    ASSERT_TRUE(writer.AddFile(utf16("Dir\\Sub\\f.bin"), data.data(), data.size(), ArchivePacking::LzHuffman));
    TempDir dir;
    const std::string file = dir.Put("utf16.vda", writer.Build());
    Bytes unused;
    // Only file forms run here, so the empty image buffer is never read.
    for (Form form : {Form::File, Form::FileToMem}) {
        Archive a;
        ASSERT_EQ(Open(form, &a.record, unused, file, nullptr), 0);
        // Two zero bytes end the name with a whole UTF-16 zero character; the terminator that
        // c_str adds is only one byte.
        const std::string path = utf16("dir/SUB\\F.Bin") + std::string(2, '\0');
        Bytes out;
        ASSERT_TRUE(Load(&a.record, path, &out)) << FormName(form);
        EXPECT_EQ(out, data);
        EXPECT_FALSE(Load(&a.record, utf16("dir/SUB\\G.Bin") + std::string(2, '\0'), &out));
    }
}

// A name form must end in a zero character of the archive's code page (two
// or four zero bytes in UTF-16 and UTF-32); one that does not is refused, as
// it would be read on past the header block.
TEST(ArchiveLookup, NamesEndInAZeroCharacter) {
    struct Case {
        const char* what;
        std::uint32_t codePage;
        std::string form;       // both forms of the member's name
        const char16_t* listed;  // the name a search lists, null: refused
    } cases[] = {
        {"UTF-16 ending in D", 1200, std::string("A\0B\0C\0D\0", 8), nullptr},
        {"UTF-16 ending in a zero character", 1200, std::string("A\0B\0C\0\0\0", 8), u"ABC"},
        {"UTF-16BE ending in U+0100", 1201, std::string("\0A\0B\0C\x01\0", 8), nullptr},
        {"UTF-32 ending in B", 32766, std::string("A\0\0\0B\0\0\0", 8), nullptr},
        {"UTF-32 ending in a zero character", 32766, std::string("A\0\0\0\0\0\0\0", 8), u"A"},
        {"single bytes", 932, std::string("ABC\0", 4), u"ABC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Unkeyed with a plain header block: the root's name, the file table
        // (root and member), the root's row, then the member's name.
        const auto units = static_cast<std::uint16_t>(c.form.size() / 4);
        // The root's record, 4 bytes of count and parity plus two 4-byte forms, fills bytes 0..11,
        // so the file table starts at 12. Two 72-byte entries put the directory table at 156, and
        // one 32-byte row puts the member's name at 188.
        const std::uint64_t fileTable = 12;
        const std::uint64_t dirTable = fileTable + 2 * 72;
        const std::uint64_t memberName = dirTable + 32;
        Bytes block(memberName + 4 + 2 * c.form.size(), 0);
        block[0] = 1;  // the root's name: one unit of zeros
        // Writes one file entry: name offset at 0, attributes at 8, size at 48, and
        // kArchiveNotPacked in both packed sizes at 56 and 64; the data offset at 40 stays 0.
        auto entry = [&](std::size_t at, std::uint64_t name, std::uint64_t attributes, std::uint64_t size) {
            Put64(block, at, name);
            Put64(block, at + 8, attributes);
            Put64(block, at + 48, size);
            Put64(block, at + 56, VuDav::kArchiveNotPacked);
            Put64(block, at + 64, VuDav::kArchiveNotPacked);
        };
        entry(fileTable, 0, VuDav::kArchiveAttributeDirectory, 0);
        // The member holds 3 bytes at data offset 0, the "xyz" placed straight after the header.
        entry(fileTable + 72, memberName, 0x20, 3);
        // The root's row: parent all ones for none, one entry, the first at file-table offset 72,
        // which is the member.
        Put64(block, dirTable + 8, ~std::uint64_t{0});
        Put64(block, dirTable + 16, 1);
        Put64(block, dirTable + 24, 72);
        unsigned parity = 0;
        for (unsigned char b : c.form) parity += b;
        block[memberName] = static_cast<std::uint8_t>(units);
        block[memberName + 2] = static_cast<std::uint8_t>(parity);
        block[memberName + 3] = static_cast<std::uint8_t>(parity >> 8);
        std::memcpy(block.data() + memberName + 4, c.form.data(), c.form.size());
        std::memcpy(block.data() + memberName + 4 + c.form.size(), c.form.data(), c.form.size());
        // The 64-byte header holds magic and version at 0, block size at 4, data start 64 at 8,
        // and the header block at 67, just after the 3 data bytes. It then holds the table
        // offsets, code page, flags and span.
        Bytes image(64, 0);
        Put32(image, 0, VuDav::kArchiveMagic | VuDav::kArchiveVersion << 16);
        Put32(image, 4, static_cast<std::uint32_t>(block.size()));
        Put64(image, 8, 64);
        Put64(image, 16, 64 + 3);
        Put64(image, 24, fileTable);
        Put64(image, 32, dirTable);
        Put32(image, 40, c.codePage);
        Put32(image, 44, VuDav::kArchiveFlagNotKeyed | VuDav::kArchiveFlagHeaderUnpacked);
        image[48] = VuDav::kArchiveSpanWhole;
        image.insert(image.end(), {'x', 'y', 'z'});
        image.insert(image.end(), block.begin(), block.end());
        TempDir dir;
        const std::string file = dir.Put("names.vda", image);
        Archive a;
        ASSERT_EQ(VuDav::OpenArchiveFromFile(&a.record, test_support::WidenAscii(file).c_str(), nullptr), 0);
        // 72 is the member's offset in the file table.
        const VuDav::VDA_FILE_ENTRY* member = VuDav::GetArchiveFileEntry(&a.record, 72);
        ASSERT_NE(member, nullptr);
        // A form that does not end in a zero character leaves the member without a readable name.
        EXPECT_EQ(VuDav::GetArchiveEntryName(&a.record, member) != nullptr, c.listed != nullptr);
        // A search for everything lists the member (when its name is
        // sound), then ".".
        const int unit = VuDav::GetCharcodeUnitSize(static_cast<VuDav::CHARCODE_FORMAT>(c.codePage));
        std::string pattern(static_cast<std::size_t>(2 * unit), '\0');
        // The '*' goes in the byte that holds the character value, which is byte 1 for big-endian
        // UTF-16 and byte 0 for the little-endian and single-byte pages; the rest of the two units
        // stay zero to end the pattern.
        pattern[c.codePage == 1201 ? 1 : c.codePage == 32767 ? 3 : 0] = '*';
        VuDav::ARCHIVE_FIND_STATE state;
        VuDav::FILE_INFOW info;
        ASSERT_EQ(VuDav::ArchiveFindFirst(&a.record, pattern.c_str(), &state, &info), 0);
        if (c.listed != nullptr) {
            EXPECT_EQ(std::u16string(info.Name), c.listed);
            std::string path = c.form;
            path.append(static_cast<std::size_t>(unit), '\0');
            EXPECT_NE(VuDav::FindArchiveFileEntry(&a.record, path.c_str(), nullptr), nullptr);
            ASSERT_EQ(VuDav::ArchiveFindNextEntry(&a.record, &state, &info), 0);
        }
        // After the member, or at once when its name was refused, the search lists "." and then
        // reports no more entries.
        EXPECT_EQ(std::u16string(info.Name), u".");
        EXPECT_NE(VuDav::ArchiveFindNextEntry(&a.record, &state, &info), 0);
        VuDav::ArchiveFindClose(&state);
    }
}

TEST(ArchiveLookup, FileLocationInTheImage) {
    ArchiveWriterOptions options;
    options.Keyed = false;
    ArchiveWriter writer(options);
    writer.AddFile("Shader\\a.bin", "first", 5, ArchivePacking::None);
    writer.AddFile("Shader\\b.bin", "second", 6, ArchivePacking::None);
    Bytes image = writer.Build();
    Archive a;
    // Opened in place and unkeyed, so the location found is an offset into this very buffer and
    // its bytes read as written.
    ASSERT_EQ(VuDav::OpenArchiveFromMemImage(&a.record, image.data(), image.size(), 0, 0, nullptr, nullptr), 0);
    std::uint32_t position = 0, size = 0;
    ASSERT_EQ(VuDav::FindArchiveFileLocation(&a.record, VuDav::CHARCODE_SHIFTJIS, "shader/b.bin", &position, &size), 0);
    EXPECT_EQ(size, 6u);
    // The returned position indexes the caller's image directly, since GetArchiveImage hands back
    // the same buffer.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + position, size), "second");
    EXPECT_EQ(VuDav::GetArchiveImage(&a.record), image.data());
    EXPECT_EQ(VuDav::FindArchiveFileLocation(&a.record, VuDav::CHARCODE_SHIFTJIS, "shader/c.bin", &position, &size), -1);
}

TEST(ArchiveOpen, CodePageFromTheHeader) {
    TempDir dir;
    struct Case {
        std::uint32_t written;
        int used;
    } cases[] = {{32765, 932}, {0, 932}, {65001, 65001}, {1252, 1252}, {936, 936}};
    for (auto c : cases) {
        ArchiveWriterOptions options;
        options.CodePage = c.written;
        ArchiveWriter writer(options);
        writer.AddFile("a", "a", 1);
        Bytes image = writer.Build();
        const std::string file = dir.Put("cp.vda", image);
        Archive a;
        ASSERT_EQ(VuDav::OpenArchiveFromFileToMem(&a.record, test_support::WidenAscii(file).c_str(), nullptr, 0), 0);
        EXPECT_EQ(a.record.CodePage, c.used) << c.written;
        // A caller's image is always read as 932.
        Archive m;
        ASSERT_EQ(VuDav::OpenArchiveFromMemImage(&m.record, image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
        EXPECT_EQ(m.record.CodePage, 932);
    }
}

TEST(ArchiveOpen, CallersImageComesBackUnchanged) {
    ArchiveWriter writer;
    const Bytes data = Sample(5000, 9);
    writer.AddFile("dir\\plain.bin", data.data(), data.size(), ArchivePacking::None);
    writer.AddFile("dir\\packed.bin", data.data(), data.size(), ArchivePacking::LzHuffman);
    const Bytes original = writer.Build();
    for (int keepKeyed : {0, 1}) {
        Bytes image = original;
        Archive a;
        ASSERT_EQ(VuDav::OpenArchiveFromMemImage(&a.record, image.data(), image.size(), 0, keepKeyed, nullptr, nullptr),
                  0);
        // While the record is open, un-keying the members changes the caller's buffer in place.
        // After closing, both settings must leave the original bytes.
        EXPECT_EQ(image != original, keepKeyed == 0) << "members are un-keyed in place unless kept keyed";
        Bytes out;
        ASSERT_TRUE(Load(&a.record, "dir\\plain.bin", &out));
        EXPECT_EQ(out, data);
        ASSERT_TRUE(Load(&a.record, "dir\\packed.bin", &out));
        EXPECT_EQ(out, data);
        VuDav::CloseArchiveRecord(&a.record);
        EXPECT_EQ(image, original) << "keep keyed " << keepKeyed;
    }
}

TEST(ArchiveOpen, RecordStates) {
    Bytes image = LookupArchive();
    Archive a;
    ASSERT_EQ(VuDav::OpenArchiveFromMemImage(&a.record, image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
    // A record that is already open refuses a second open.
    EXPECT_EQ(VuDav::OpenArchiveFromMemImage(&a.record, image.data(), image.size(), 1, 0, nullptr, nullptr), -1);
    EXPECT_EQ(VuDav::CloseArchiveRecord(&a.record), 0);
    // Closing twice succeeds, and a closed record reports no image.
    EXPECT_EQ(VuDav::CloseArchiveRecord(&a.record), 0);
    EXPECT_EQ(VuDav::GetArchiveImage(&a.record), nullptr);
    EXPECT_EQ(VuDav::OpenArchiveFromFile(&a.record, u"/nonexistent/archive.vda", nullptr), -1);
    EXPECT_EQ(VuDav::OpenArchiveFromFileToMem(&a.record, u"/nonexistent/archive.vda", nullptr, 0), -1);
    // The last argument becomes the record's Path.
    EXPECT_EQ(VuDav::OpenArchiveFromMemImage(&a.record, image.data(), image.size(), 1, 0, nullptr, u"id"), 0);
    EXPECT_EQ(std::u16string(a.record.Path), u"id");
}

TEST(ArchiveOpen, AsyncOpenFinishesOnFirstUse) {
    TempDir dir;
    ArchiveWriter writer;
    const Bytes data = Sample(3000, 4);
    writer.AddFile("x", data.data(), data.size(), ArchivePacking::None);
    const std::string file = dir.Put("async.vda", writer.Build());
    Archive a;
    ASSERT_EQ(VuDav::OpenArchiveFromFileToMem(&a.record, test_support::WidenAscii(file).c_str(), nullptr, 1), 0);
    // OpenPending stays 1 until the first lookup finishes the load, after which the members are no
    // longer keyed in memory.
    EXPECT_EQ(a.record.OpenPending, 1);
    Bytes out;
    ASSERT_TRUE(Load(&a.record, "x", &out));
    EXPECT_EQ(a.record.OpenPending, 0);
    EXPECT_EQ(a.record.MembersKeyed, 0);
    EXPECT_EQ(out, data);
    // Nothing is left pending, so the idle check returns 1.
    EXPECT_EQ(VuDav::FinishArchiveOpenIfIdle(&a.record), 1);
}

// ---- damaged archives -------------------------------------------------------

// Opens in every form; when the open succeeds, loads every member. True
// when any step refused. Never reads outside the image (the sanitizers
// watch).
// As Load, into a block left unfilled: a damaged size field may claim up to
// the 64 MiB bound, and filling such a block for every damaged copy cost
// more than the rest of the checks.
bool LoadsWhole(VuDav::VDA_ARCHIVE* a, const std::string& path) {
    std::uint64_t dir = 0;
    const VuDav::VDA_FILE_ENTRY* e = VuDav::FindArchiveFileEntry(a, path.c_str(), &dir);
    if (e == nullptr || e->DataSize > (1u << 26)) return false;
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(e->DataSize));
    // A zero-size member is loaded with a null destination.
    return VuDav::LoadArchiveMember(a, e, dir, e->DataSize != 0 ? block.get() : nullptr,
                                    static_cast<std::size_t>(e->DataSize)) == 0;
}

// Takes the image by value and writes it once for the file forms. Each form opens its own copy
// because the in-place forms edit the bytes while open.
bool AnyRefusal(Bytes image, const TempDir& dir, const std::vector<std::string>& paths) {
    bool refused = false;
    const std::string file = dir.Put("damaged.vda", image);
    for (Form form : kForms) {
        Bytes copy = image;
        Archive a;
        if (Open(form, &a.record, copy, file, nullptr) != 0) {
            refused = true;
            continue;
        }
        for (const std::string& p : paths) {
            // Any member that fails counts as a refusal, and the walk into d\e below runs the
            // directory tables with its result ignored.
            if (!LoadsWhole(&a.record, p)) refused = true;
        }
        VuDav::ChangeArchiveDirectory(&a.record, "d\\e", 1, nullptr);
        VuDav::CloseArchiveRecord(&a.record);
        // Even for a damaged image, an in-place open must hand back the caller's exact bytes once
        // it is closed.
        if (form == Form::MemoryInPlace) {
            EXPECT_EQ(copy, image) << "the caller's bytes come back";
        }
    }
    return refused;
}

TEST(ArchiveDamage, FieldsOutOfRangeAreRefused) {
    // Unkeyed with a plain header block, so the tables can be edited.
    ArchiveWriterOptions options;
    options.Keyed = false;
    options.PackHeader = false;
    ArchiveWriter writer(options);
    const Bytes data = Sample(3000, 5);
    writer.AddFile("d\\e\\plain", data.data(), data.size(), ArchivePacking::None);
    writer.AddFile("d\\e\\lz", data.data(), data.size(), ArchivePacking::Lz);
    writer.AddFile("d\\e\\huff", data.data(), data.size(), ArchivePacking::Huffman);
    const Bytes good = writer.Build();
    const std::vector<std::string> paths = {"d\\e\\plain", "d\\e\\lz", "d\\e\\huff"};
    TempDir dir;
    // The undamaged archive must open and load in every form, or the refusals below would prove
    // nothing.
    ASSERT_FALSE(AnyRefusal(good, dir, paths));

    // The header block position is at 16, and the file and directory table offsets within the
    // block are at 24 and 32.
    const std::size_t block = static_cast<std::size_t>(Get64(good, 16));
    const std::size_t files = block + static_cast<std::size_t>(Get64(good, 24));
    const std::size_t dirs = block + static_cast<std::size_t>(Get64(good, 32));
    // The root, d, e and the three members, in that order in the file table.
    auto member = [&](int i) { return files + 72 * static_cast<std::size_t>(3 + i); };
    // A 2^40 offset or size lies far beyond any table or image here.
    const std::uint64_t huge = std::uint64_t{1} << 40;
    // Entry fields: name at 0, data offset at 40 (a directory's row offset), size at 48, LZ size
    // at 56, Huffman size at 64. Directory rows are 32 bytes, with root, d and e at 0, 32 and 64.
    // Each row keeps its parent at 8, entry count at 16 and first entry at 24.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"magic", [](Bytes& b) { b[0] ^= 1; }},
        {"version 7", [](Bytes& b) { b[2] = 7; }},
        {"header block past the end", [&](Bytes& b) { Put64(b, 16, b.size() + 1); }},
        {"header block size past the end", [&](Bytes& b) { Put32(b, 4, 0x7FFFFFFF); }},
        {"file table past the block", [&](Bytes& b) { Put64(b, 24, huge); }},
        {"directory table past the block", [&](Bytes& b) { Put64(b, 32, huge); }},
        {"no room for the root", [&](Bytes& b) { Put64(b, 32, Get64(b, 4) & 0xFFFFFFFF); }},
        {"data start past the end", [&](Bytes& b) { Put64(b, 8, b.size() + 1); }},
        {"data offset past the end", [&](Bytes& b) { Put64(b, member(0) + 40, huge); }},
        {"data size inflated", [&](Bytes& b) { Put64(b, member(0) + 48, 1u << 24); }},
        {"data size huge", [&](Bytes& b) { Put64(b, member(0) + 48, huge); }},
        {"LZ size inflated", [&](Bytes& b) { Put64(b, member(1) + 56, Get64(b, member(1) + 56) + 100000); }},
        {"LZ data size beyond what it can hold", [&](Bytes& b) { Put64(b, member(1) + 48, huge); }},
        {"Huffman size inflated", [&](Bytes& b) { Put64(b, member(2) + 64, huge); }},
        {"name offset past the block", [&](Bytes& b) { Put64(b, member(0), huge); }},
        {"name units past the block", [&](Bytes& b) { b[block + Get64(b, member(0))] = 0xFF; b[block + Get64(b, member(0)) + 1] = 0xFF; }},
        {"directory count huge", [&](Bytes& b) { Put64(b, dirs + 32 * 2 + 16, huge); }},
        {"directory first entry misaligned", [&](Bytes& b) { Put64(b, dirs + 32 * 2 + 24, Get64(b, dirs + 64 + 24) + 3); }},
        {"subdirectory offset past the table", [&](Bytes& b) { Put64(b, files + 72 + 40, huge); }},
        {"directory is its own parent", [&](Bytes& b) { Put64(b, dirs + 32 * 2 + 8, 64); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        c.damage(bad);
        const bool refused = AnyRefusal(bad, dir, paths);
        // A parent loop changes only member keys, which this archive has not.
        if (std::string(c.name) != "directory is its own parent") {
            EXPECT_TRUE(refused);
        }
    }
}

// Table oddities that lead nowhere open in every form, and every member
// still loads: an empty directory's first-entry offset is never used, rows no
// directory leads to are never read, and a directory that leads back to the
// root is walked once.
TEST(ArchiveDamage, HarmlessTableOdditiesOpenInEveryForm) {
    const char* keyString = "TableKey";
    ArchiveWriterOptions options;
    options.KeyString = keyString;
    options.PackHeader = false;
    ArchiveWriter writer(options);
    const Bytes data = Sample(4000, 9);
    writer.AddFile("d\\m", data.data(), data.size(), ArchivePacking::LzHuffman);
    writer.AddFile("top", "top bytes", 9, ArchivePacking::None);
    writer.AddDirectory("Empty");
    const Bytes good = writer.Build();
    // The key the writer derived from keyString, used to un-key the header block for editing and
    // re-key it afterwards.
    std::uint8_t key[VuDav::kArchiveKeySize];
    VuDav::MakeArchiveKey(keyString, std::strlen(keyString), key);
    const std::size_t block = static_cast<std::size_t>(Get64(good, 16));
    const std::size_t files = block + static_cast<std::size_t>(Get64(good, 24));
    const std::size_t dirs = block + static_cast<std::size_t>(Get64(good, 32));
    const std::uint64_t huge = std::uint64_t{1} << 40;
    // The rows after the root, in file-table order: d, then Empty.
    const std::size_t emptyRow = dirs + 2 * 32;
    const std::size_t emptyEntry = files + 72 * 3;  // root, d, top, Empty
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;  // on the un-keyed image
    } cases[] = {
        {"empty directory with an unused first offset", [&](Bytes& b) { Put64(b, emptyRow + 24, huge); }},
        {"row no directory leads to",
         [&](Bytes& b) {
             // Appends a 32-byte row with zero at 0, no parent, and a huge count and first entry.
             // The header block size at 4 grows to cover it.
             for (std::uint64_t v : {std::uint64_t{0}, ~std::uint64_t{0}, huge, huge})
                 for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
             Put32(b, 4, static_cast<std::uint32_t>(b.size() - block));
         }},
        {"directory leading back to the root",
         [&](Bytes& b) {
             // Empty's row offset now points at row 0, the root, so the walk meets the root again.
             Put64(b, emptyEntry + 40, 0);
             Put64(b, emptyRow + 16, huge);  // its own row is now unreachable
         }},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes edited = good;
        // Keying starts at position 0 of the block, so this call un-keys the header block and the
        // second call re-keys it after the edit.
        VuDav::ApplyArchiveKey(edited.data() + block, edited.size() - block, 0, key);
        ASSERT_EQ(Get64(edited, emptyRow + 16), 0u);  // the layout assumed above
        c.edit(edited);
        VuDav::ApplyArchiveKey(edited.data() + block, edited.size() - block, 0, key);
        const std::string file = dir.Put("odd.vda", edited);
        for (Form form : kForms) {
            Bytes copy = edited;
            Archive a;
            ASSERT_EQ(Open(form, &a.record, copy, file, keyString), 0) << FormName(form);
            Bytes out;
            // Lookup folds case, so D\M finds d\m.
            ASSERT_TRUE(Load(&a.record, "D\\M", &out)) << FormName(form);
            EXPECT_EQ(out, data);
            ASSERT_TRUE(Load(&a.record, "top", &out)) << FormName(form);
            EXPECT_EQ(std::string(out.begin(), out.end()), "top bytes");
            VuDav::CloseArchiveRecord(&a.record);
            if (form == Form::MemoryInPlace) {
                EXPECT_EQ(copy, edited) << "the caller's bytes come back";
            }
        }
    }
}

TEST(ArchiveDamage, TruncatedArchivesAreRefused) {
    ArchiveWriter writer;
    const Bytes data = Sample(5000, 6);
    writer.AddFile("d\\e\\m", data.data(), data.size(), ArchivePacking::LzHuffman);
    const Bytes good = writer.Build();
    TempDir dir;
    // Every cut removes part of the packed header block at the end, or more.
    for (std::size_t cut : {std::size_t{0}, std::size_t{10}, std::size_t{63}, std::size_t{64}, good.size() / 2,
                            good.size() - 20, good.size() - 1}) {
        SCOPED_TRACE(cut);
        // Each cut must make some form refuse, because the packed header block is at the end.
        EXPECT_TRUE(AnyRefusal(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)), dir, {"d\\e\\m"}));
    }
}

TEST(ArchiveDamage, FlippedBytesNeverEscapeTheImage) {
    TempDir dir;
    for (bool packHeader : {true, false}) {
        ArchiveWriterOptions options;
        options.PackHeader = packHeader;
        options.HuffmanSpanKiB = 1;
        ArchiveWriter writer(options);
        const Bytes data = Sample(6000, 7);
        writer.AddFile("d\\e\\plain", data.data(), data.size(), ArchivePacking::None);
        writer.AddFile("d\\e\\both", data.data(), data.size(), ArchivePacking::LzHuffman);
        writer.AddFile("d\\lz", data.data(), data.size(), ArchivePacking::Lz);
        const Bytes good = writer.Build();
        // Fixed seeds, so every run flips the same bits.
        std::mt19937 rng(packHeader ? 1 : 2);
        for (int round = 0; round < 150; ++round) {
            Bytes bad = good;
            // Mostly the header and the tables at the end, where it hurts.
            const std::size_t at = round % 3 == 0 ? rng() % 64 : good.size() - 1 - rng() % std::min<std::size_t>(good.size(), 600);
            bad[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            // The outcome is ignored: only reads inside the image matter here, not whether a copy
            // is refused.
            AnyRefusal(bad, dir, {"d\\e\\plain", "d\\e\\both", "d\\lz"});
        }
    }
}

}  // namespace

namespace {

// The largest block tracked memory handed out while `run` ran, read from the
// operation log through a recording report writer.
std::uint64_t LargestAllocationDuring(const std::function<void()>& run) {
    // Static because the hooks are captureless lambdas turned into plain function pointers, which
    // cannot reach a local.
    static std::uint64_t largest;
    largest = 0;
    // Only the narrow-text hook works: it parses the number after "user size:" (10 characters) in
    // each log line and keeps the largest.
    static const VuDav::MEMORY_REPORT_HOOKS recorder = {
        nullptr, [](const char16_t*) { return 0; },
        [](const char* text) {
            const char* at = std::strstr(text, "user size:");
            if (at) largest = std::max<std::uint64_t>(largest, std::strtoull(at + 10, nullptr, 10));
            return 0;
        },
        nullptr, nullptr};
    const VuDav::MEMORY_REPORT_HOOKS* saved = VuDav::GetMemoryReportHooks();
    VuDav::SetMemoryReportHooks(&recorder);
    // Operation logging is on only for the run, and the saved hooks return after it is turned off.
    VuDav::SetMemoryLogOptions(1, 0, 0, 0);
    run();
    VuDav::SetMemoryLogOptions(0, 0, 0, 0);
    VuDav::SetMemoryReportHooks(saved);
    return largest;
}

// A header-block size far beyond the file is refused before anything of that
// size is allocated, in every form of open and for plain and packed blocks.
TEST(ArchiveDamage, HeaderBlockSizeIsCheckedBeforeItIsAllocated) {
    TempDir dir;
    for (const bool packHeader : {false, true}) {
        ArchiveWriterOptions options;
        options.Keyed = false;
        options.PackHeader = packHeader;
        ArchiveWriter writer(options);
        const Bytes data = Sample(10, 1);
        writer.AddFile("a", data.data(), data.size(), ArchivePacking::None);
        Bytes image = writer.Build();
        // 64 header bytes and one byte of header block, which claims 64 MiB.
        Put64(image, 16, 64);
        // 64u << 20 is the 64 MiB claimed.
        Put32(image, 4, 64u << 20);
        Put64(image, 8, 64);
        image.resize(65);
        const std::string file = dir.Put(packHeader ? "packed.vda" : "plain.vda", image);
        for (Form form : kForms) {
            SCOPED_TRACE(std::string(FormName(form)) + (packHeader ? ", packed" : ", plain"));
            Bytes copy = image;
            int result = 0;
            const std::uint64_t largest = LargestAllocationDuring([&] {
                Archive a;
                result = Open(form, &a.record, copy, file, nullptr);
            });
            EXPECT_NE(result, 0);
            // Every allocation must stay under 1 MiB, far below the 64 MiB the block claims.
            EXPECT_LT(largest, 1u << 20);
        }
    }
}

}  // namespace
