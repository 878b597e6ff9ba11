/*
 * Tests the archive layer of the stream functions: archives are built in memory with
 * ArchiveWriter, written into a temporary folder, and then read back through the active
 * STREAM_FUNCTION_TABLE or the ArchiveDir calls directly. The fixture fixes the settings each test
 * starts from, and TearDown shuts the archive system down before the folder is removed. The tests
 * cover whether a path resolves to an archive member or a loose file, how the extension and key
 * settings choose and open archives, reference counts and sweeps of open archives, the limits of
 * the open-file and open-archive tables, wildcard searches over members, reads at a member's end,
 * and whether a packed game folder reads the same as the loose folder.
 */
#include "vudav/file/archive_fs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_test_util.h"
#include "host/utf.h"
#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/file/file_handle.h"
#include "writers/archive_writer.h"
#include "test_support/settings_guards.h"

namespace {

using namespace VuDav;
using writers::ArchivePacking;
using writers::ArchiveWriter;
using writers::ArchiveWriterOptions;

using Files = std::vector<std::pair<std::string, std::string>>;

// Each test starts with UTF-8 names, the archive-directory functions active, archives enabled with
// the extension "nisk", the default key and lookup order 0. The two guard members are constructed
// before SetUp and destroyed after TearDown, so they outlive every setting change a test makes.
class ArchiveFolders : public vudav_file_test::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        SetCharCharcode(CHARCODE_UTF8);
        SetArchiveStreamFunctionSet(GetArchiveDirFunctions());
        SetStreamFunctionsWide(nullptr);
        SetUseArchive(1);
        SetArchiveExtension("nisk");
        SetArchiveKeyString(nullptr);
        SetArchiveLookupOrder(0);
    }
    void TearDown() override {
        // This runs before the base TearDown, so every archive and handle is closed while the
        // files it was read from are still in place.
        TerminateArchiveSystem();
        TempFolder::TearDown();
    }

    // A failed AddFile returns from this helper before anything is written. The calling test goes
    // on and then finds the archive missing.
    void PutArchive(const std::string& rel, const Files& files, ArchiveWriterOptions options = {},
                    ArchivePacking packing = ArchivePacking::Smallest) {
        ArchiveWriter writer(options);
        for (const auto& [path, data] : files) ASSERT_TRUE(writer.AddFile(path, data.data(), data.size(), packing));
        const std::vector<std::uint8_t> bytes = writer.Build();
        Put(rel, std::string(bytes.begin(), bytes.end()));
    }

    // The whole file through the active table, reading in uneven chunks and
    // waiting for each read; nullopt when it does not open.
    static std::optional<std::string> ReadAll(const std::u16string& path, int async = 0, int* member = nullptr) {
        const STREAM_FUNCTION_TABLE* t = GetStreamFunctionTable();
        const STREAM_HANDLE h = t->Open(path.c_str(), async, 1, async);
        // A zero handle means the open failed. For a loose path that exists in no form, this is
        // the normal miss.
        if (h == 0) return std::nullopt;
        if (member != nullptr) *member = t->IsArchiveMember(h);
        std::string out;
        char buffer[777];
        for (;;) {
            const std::size_t n = t->Read(buffer, 1, sizeof buffer, h);
            while (t->IdleCheck(h) == 0) SleepMilliseconds(1);
            out.append(buffer, n);
            if (n == 0) break;
        }
        // After the zero-byte read, Eof must already report -1, and Close must succeed.
        EXPECT_EQ(t->Eof(h), -1);
        EXPECT_EQ(t->Close(h), 0);
        return out;
    }

    // Builds the absolute UTF-16 path of a file in the temp folder. GetArchiveReferenceCount takes
    // a path in this form.
    std::u16string Archive16(const std::string& rel) const { return Root16() + u"/" + host::Utf8ToUtf16(rel); }

    test_support::CharCodeGuard charCode_;

    test_support::ArchiveSettingsGuard archiveSettings_;
};

TEST_F(ArchiveFolders, MemberOrLooseFileByLookupOrder) {
    // Member names use backslashes. The loose Data folder beside the archive holds a different
    // Game.dat, so the content shows which of the two was read.
    PutArchive("Data.nisk", {{"BasicData\\Game.dat", "member game"}, {"Map\\Map001.mps", Pattern(40000)}});
    Put("Data/BasicData/Game.dat", "loose game");
    Put("Data/BasicData/Only.dat", "loose only");
    // An archive beside a folder of the same name, and one inside that folder.
    PutArchive("A.nisk", {{"B\\f.txt", "outer"}, {"B\\C\\deep.txt", "deep"}});
    PutArchive("A/B.nisk", {{"f.txt", "inner"}, {"g.txt", "inner only"}});
    Put("A/B/h.txt", "loose h");
    ArchiveWriterOptions utf8;
    // Code page 65001 stores the member names as UTF-8. Sj.nisk keeps the default writer options,
    // so its bytes are in the other encoding.
    utf8.CodePage = 65001;
    PutArchive("Jp.nisk", {{"\xE7\x94\xBB\xE5\x83\x8F\\\xE7\xB5\xB5.txt", "utf-8 name"}}, utf8);  // 画像\絵.txt
    PutArchive("Sj.nisk", {{"\x89\xE6\x91\x9C\\a.txt", "932 name"}});                            // 画像\a.txt

    struct Case {
        int order;
        std::u16string path;
        std::optional<std::string> content;
        int member;
    };
    // Order 0 gives the member and order 1 the loose file, while a file that is only loose is
    // found under either order. Lookup ignores case, accepts either slash, and folds "." and "..".
    // A/B/g.txt resolves through A.nisk, so a member that lives only in A/B.nisk is not found.
    // h.txt is in no archive and falls through to the loose folder.
    const Case cases[] = {
        {0, u"Data/BasicData/Game.dat", "member game", 1},
        {1, u"Data/BasicData/Game.dat", "loose game", 0},
        {0, u"data\\basicdata\\GAME.DAT", "member game", 1},
        {0, u"Data/BasicData/Only.dat", "loose only", 0},
        {1, u"Data/BasicData/Only.dat", "loose only", 0},
        {0, u"Data/Map/Map001.mps", Pattern(40000), 1},
        {0, u"Data/./Map/../BasicData/Game.dat", "member game", 1},
        {0, u"Data/BasicData/none.dat", std::nullopt, 0},
        {0, u"A/B/f.txt", "outer", 1},
        {0, u"A/B/C/deep.txt", "deep", 1},
        {0, u"A/B/g.txt", std::nullopt, 0},  // only in the inner archive
        {0, u"A/B/h.txt", "loose h", 0},
        {0, u"Jp/\u753b\u50cf/\u7d75.txt", "utf-8 name", 1},
        {0, u"Sj/\u753b\u50cf/A.TXT", "932 name", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::Utf16ToUtf8(c.path) + " order " + std::to_string(c.order));
        SetArchiveLookupOrder(c.order);
        // ReadAll writes member only after a successful Open, so it is checked only when content
        // is expected.
        int member = -1;
        EXPECT_EQ(ReadAll(c.path, 0, &member), c.content);
        if (c.content) {
            EXPECT_EQ(member, c.member);
        }
    }
}

TEST_F(ArchiveFolders, ExtensionAndKeySettings) {
    ArchiveWriterOptions keyed;
    // A key of 63 'k' bytes, so longKey, once cut to 63 bytes, matches it exactly.
    keyed.KeyString = std::string(63, 'k');
    // Three archives share the name Data, so the extension setting alone decides which one
    // "Data/a.txt" reads.
    PutArchive("Data.VDA", {{"a.txt", "vda"}});
    PutArchive("Data.nisk", {{"a.txt", "nisk"}});
    PutArchive("Data.dat", {{"a.txt", "keyed"}}, keyed);

    struct Case {
        const char* extension;
        const char* key;
        std::optional<std::string> content;
    };
    const std::string longExtension(64, 'x');
    const std::string longKey = std::string(63, 'k') + "cut off";
    // Empty, 64-byte and path-like extensions all fall back to the default, which opens Data.VDA.
    // "NISK" still opens Data.nisk, so extensions ignore case. Data.dat opens only with its own
    // key.
    const Case cases[] = {
        {"nisk", nullptr, "nisk"},
        {"", nullptr, "vda"},
        {longExtension.c_str(), nullptr, "vda"},  // too long: the default
        {"../Data.nisk", nullptr, "vda"},         // a path, not an extension
        {"NISK", nullptr, "nisk"},
        {"dat", nullptr, std::nullopt},           // the default key cannot open it
        {"dat", longKey.c_str(), "keyed"},        // cut to 63 bytes
        {"dat", "wrong", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " / " + (c.key ? c.key : "default key"));
        SetArchiveExtension(c.extension);
        SetArchiveKeyString(c.key);
        // A key counts for archives opened later; the extension at once.
        if (c.key != nullptr) CloseUnusedArchives();
        EXPECT_EQ(ReadAll(u"Data/a.txt"), c.content);
    }
    SetArchiveExtension("");
    // An empty extension restores the default, and the default is reported in upper case.
    EXPECT_EQ(std::u16string(GetArchiveDirExtension()), u"VDA");
}

TEST_F(ArchiveFolders, ArchivesStayOpenUntilSweptOrReleased) {
    PutArchive("Data.nisk", {{"a.txt", "a"}, {"b.txt", "b"}});
    const std::u16string archive = Archive16("Data.nisk");
    const STREAM_FUNCTION_TABLE* t = GetStreamFunctionTable();
    // Two members of one archive give it two references.
    const STREAM_HANDLE a = t->Open(u"Data/a.txt", 0, 1, 0);
    const STREAM_HANDLE b = t->Open(u"Data/b.txt", 0, 1, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Handles for archive members carry the top four bits set.
    EXPECT_EQ(a & 0xF0000000u, 0xF0000000u);
    EXPECT_EQ(GetArchiveReferenceCount(archive.c_str()), 2);
    EXPECT_EQ(t->Close(a), 0);
    EXPECT_EQ(t->Close(b), 0);
    EXPECT_EQ(GetArchiveReferenceCount(archive.c_str()), 0);
    // With no references left, the archive stays in the table. The sweep then closes exactly that
    // one, and a count of -1 means it is no longer open.
    EXPECT_EQ(GetOpenArchiveCount(), 1);  // kept for the next member
    EXPECT_EQ(CloseUnusedArchives(), 1);
    EXPECT_EQ(GetArchiveReferenceCount(archive.c_str()), -1);

    // A preloaded archive keeps its reference until released.
    const std::string path = root_ + "/data.NISK";
    ASSERT_EQ(PreloadArchive(path.c_str(), 0), 0);
    // Each preload adds one reference, so two preloads give a count of 2.
    ASSERT_EQ(PreloadArchive(path.c_str(), 1), 0);
    EXPECT_EQ(GetArchiveReferenceCount(archive.c_str()), 2);
    EXPECT_EQ(ReadAll(u"Data/b.txt"), "b");
    // Reading b.txt leaves the count at 2, and the sweep closes nothing while preloaded references
    // remain.
    EXPECT_EQ(CloseUnusedArchives(), 0);
    ReleasePreloadedArchive(path.c_str());
    ReleasePreloadedArchive(path.c_str());
    // Releasing the last preloaded reference closes the archive at once, with no sweep needed.
    EXPECT_EQ(GetArchiveReferenceCount(archive.c_str()), -1);
    // Preloading a file that does not exist fails with -1.
    EXPECT_EQ(PreloadArchive((root_ + "/none.nisk").c_str(), 0), -1);
}

TEST_F(ArchiveFolders, OpenFileTableLimitAndBadHandles) {
    PutArchive("Data.nisk", {{"m.txt", "member"}});
    ASSERT_EQ(PreloadArchive((root_ + "/Data.nisk").c_str(), 0), 0);  // members without file handles
    std::vector<STREAM_HANDLE> open;
    // Fills every slot of the open-file table with members of the preloaded archive.
    for (int i = 0; i < ARCHIVE_DIR_FILE_MAX; ++i) {
        open.push_back(OpenArchiveDirFile(u"Data/m.txt", 0, 1, 0));
        ASSERT_NE(open.back(), 0u) << i;
    }
    EXPECT_EQ(GetOpenArchiveDirFileCount(), ARCHIVE_DIR_FILE_MAX);
    SetLogOutput(1);
    CloseLogFile();
    // The log is turned on, its current file closed and the folder pointed at the temp root, so
    // the refusal below writes Log.txt there. The second CloseLogFile makes the message readable
    // before Get reads it.
    SetLogFolder(Root16().c_str());
    EXPECT_EQ(OpenArchiveDirFile(u"Data/m.txt", 0, 1, 0), 0u);
    CloseLogFile();
    // The refused open must have logged the table-full message.
    EXPECT_NE(Get("Log.txt").find("同時に開けるファイルの数が限界を超えました"), std::string::npos);
    // A freed slot is used again.
    const STREAM_HANDLE freed = open[123];
    EXPECT_EQ(CloseArchiveDirFile(freed), 0);
    open[123] = OpenArchiveDirFile(u"Data/m.txt", 0, 1, 0);
    // Reopening after a close hands back the same handle value.
    EXPECT_EQ(open[123], freed);
    for (STREAM_HANDLE h : open) ASSERT_EQ(CloseArchiveDirFile(h), 0);

    // Handles that name no open file.
    char buffer[4];
    // A closed handle, zero, and a tagged value with no open file behind it. Each call must fail,
    // returning -1 or zero bytes read.
    for (STREAM_HANDLE h : {freed, STREAM_HANDLE{0}, STREAM_HANDLE{0xF0000000u | 40000u}}) {
        EXPECT_EQ(CloseArchiveDirFile(h), -1);
        EXPECT_EQ(TellArchiveDirFile(h), -1);
        EXPECT_EQ(SeekArchiveDirFile(h, 0, 0), -1);
        EXPECT_EQ(ReadArchiveDirFile(buffer, 1, 4, h), 0u);
        EXPECT_EQ(IsArchiveDirFileMember(h), -1);
        EXPECT_EQ(IdleCheckArchiveDirFile(h), -1);
    }
    // Shutting down closes what is still open; its handle is then refused.
    const STREAM_HANDLE left = OpenArchiveDirFile(u"Data/m.txt", 0, 1, 0);
    ASSERT_NE(left, 0u);
    EXPECT_EQ(TerminateArchiveSystem(), 0);
    // A second Terminate, and likewise a second Initialize, fails with -1. The system is left
    // running again so that TearDown's Terminate succeeds.
    EXPECT_EQ(TerminateArchiveSystem(), -1);
    EXPECT_EQ(ReadArchiveDirFile(buffer, 1, 4, left), 0u);
    EXPECT_EQ(CloseArchiveDirFile(left), -1);
    EXPECT_EQ(InitializeArchiveSystem(), 0);
    EXPECT_EQ(InitializeArchiveSystem(), -1);
}

TEST_F(ArchiveFolders, OpenArchiveTableLimit) {
    ArchiveWriterOptions small;
    small.PackHeader = false;
    PutArchive("A0.nisk", {{"x.txt", "x"}}, small);
    const std::string bytes = Get("A0.nisk");
    // Copies the archive to A1 through A<ARCHIVE_TABLE_MAX>, giving one more archive than the
    // table holds.
    for (int i = 1; i <= ARCHIVE_TABLE_MAX; ++i) Put("A" + std::to_string(i) + ".nisk", bytes);
    // One archive is in use and then left without references; the rest are preloaded.
    EXPECT_EQ(ReadAll(u"A0/x.txt"), "x");
    for (int i = 1; i < ARCHIVE_TABLE_MAX; ++i)
        ASSERT_EQ(PreloadArchive((root_ + "/A" + std::to_string(i) + ".nisk").c_str(), 0), 0) << i;
    // A0 is open with no references, and A1 through MAX-1 are preloaded, so the table is full.
    EXPECT_EQ(GetOpenArchiveCount(), ARCHIVE_TABLE_MAX);
    // A full table sweeps the unused archive to make room, then refuses.
    const std::string last = root_ + "/A" + std::to_string(ARCHIVE_TABLE_MAX) + ".nisk";
    // The preload succeeds by sweeping the unreferenced A0, which is shown by A0's count of -1.
    EXPECT_EQ(PreloadArchive(last.c_str(), 0), 0);
    EXPECT_EQ(GetArchiveReferenceCount(Archive16("A0.nisk").c_str()), -1);
    // With every remaining archive referenced, A0 cannot be reopened. It can be reopened once
    // releasing the last archive frees a slot.
    EXPECT_EQ(ReadAll(u"A0/x.txt"), std::nullopt);
    ReleasePreloadedArchive(last.c_str());
    EXPECT_EQ(ReadAll(u"A0/x.txt"), "x");
}

TEST_F(ArchiveFolders, WildcardSearchesListArchiveMembers) {
    ArchiveWriter writer;
    writer.AddDirectory("BasicData");
    writer.AddFile("readme.txt", "0123456789", 10);
    writer.AddFile("a.b.txt", "ab", 2);
    writer.AddFile("NoExt", "n", 1);
    writer.AddFile("Map\\Map001.mps", "map", 3);
    const std::vector<std::uint8_t> bytes = writer.Build();
    // The Data folder has an archive, so its loose.txt is never listed. Loose has no archive, so
    // its folder is searched directly.
    Put("Data.nisk", std::string(bytes.begin(), bytes.end()));
    Put("Data/loose.txt", "not listed");
    Put("Loose/x.png", "png");

    using Names = std::vector<std::string>;
    struct Case {
        const char16_t* pattern;
        Names names;
    };
    // Names come in archive order, with "." last. Map adds "..", and BasicData and Map appear as
    // directories. "*.*" needs a dot, so NoExt and the directories drop out. "*.TXT" misses
    // a.b.txt because "*" stops at its first '.'.
    const Case cases[] = {
        {u"Data/*", {"BasicData", "readme.txt", "a.b.txt", "NoExt", "Map", "."}},
        {u"Data/*.*", {"readme.txt", "a.b.txt", "."}},
        {u"data\\*.TXT", {"readme.txt"}},  // "*" never goes back
        {u"Data/??????.txt", {"readme.txt"}},
        {u"Data/*e*t", {"NoExt"}},
        {u"Data/Map/*", {"Map001.mps", ".", ".."}},
        {u"Data/Map/M*1.mps", {"Map001.mps"}},
        {u"Data/none*", {}},
        {u"Data/Nowhere/*", {}},
        {u"Loose/*.png", {"x.png"}},
    };
    const STREAM_FUNCTION_TABLE* t = GetStreamFunctionTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(host::Utf16ToUtf8(c.pattern));
        Names found;
        FILE_INFOW info{};
        const FIND_HANDLE h = t->FindFirst(c.pattern, &info);
        // -1 means nothing matched, and such a case expects an empty list.
        if (h != -1) {
            do found.push_back(host::Utf16ToUtf8(info.Name));
            while (t->FindNext(h, &info) == 0);
            EXPECT_EQ(t->FindClose(h), 0);
        }
        EXPECT_EQ(found, c.names);
    }

    FILE_INFOW info{};
    // A pattern without wildcards finds the directory entry itself and flags it as a directory.
    FIND_HANDLE h = t->FindFirst(u"Data/Map", &info);
    ASSERT_NE(h, -1);
    EXPECT_EQ(info.DirFlag, 1);
    t->FindClose(h);
    // The info pointer may be null when only the handle is wanted.
    h = t->FindFirst(u"Data/README.TXT", nullptr);
    ASSERT_NE(h, -1);
    EXPECT_EQ(t->FindClose(h), 0);
    // A closed search handle is refused by both FindClose and FindNext with -1.
    EXPECT_EQ(t->FindClose(h), -1);
    EXPECT_EQ(t->FindNext(h, &info), -1);
    h = t->FindFirst(u"Data/readme.*", &info);
    EXPECT_EQ(info.Size, 10u);
    EXPECT_EQ(info.DirFlag, 0);
    t->FindClose(h);
    // Once every search is closed, the archive stays open with no references.
    EXPECT_EQ(GetArchiveReferenceCount(Archive16("Data.nisk").c_str()), 0);
}

// Names and patterns longer than a short name are matched whole, and what
// a search holds is tracked and given back when it closes.
TEST_F(ArchiveFolders, LongNamesAreSearchedAndSearchesAreTracked) {
    // A 204-byte name, longer than a short name, so it must be matched in full.
    const std::string longName = std::string(200, 'N') + ".txt";
    PutArchive("Long.nisk", {{longName, "long"}, {"short.txt", "short"}});
    using Names = std::vector<std::string>;
    const std::pair<std::u16string, Names> cases[] = {
        {u"Long/*.txt", {longName, "short.txt"}},
        {u"Long/" + host::Utf8ToUtf16(longName), {longName}},
        {u"Long/*" + std::u16string(150, u'n') + u"?.TXT", {}},  // "*" stops at the first N
        {u"Long/" + std::u16string(199, u'?') + u"N.*", {longName}},
    };
    const STREAM_FUNCTION_TABLE* t = GetStreamFunctionTable();
    // The first search opens the archive, which then stays in the table.
    t->FindClose(t->FindFirst(u"Long/*", nullptr));
    for (const auto& [pattern, names] : cases) {
        SCOPED_TRACE(host::Utf16ToUtf8(pattern).substr(0, 40));
        Names found;
        FILE_INFOW info{};
        const int before = GetAllocationCount();
        const FIND_HANDLE h = t->FindFirst(pattern.c_str(), &info);
        if (h != -1) {
            // An open search holds allocated memory, and closing it must bring the count back to
            // exactly where it was before.
            EXPECT_GT(GetAllocationCount(), before);
            do found.push_back(host::Utf16ToUtf8(info.Name));
            while (t->FindNext(h, &info) == 0);
            EXPECT_EQ(t->FindClose(h), 0);
        }
        EXPECT_EQ(GetAllocationCount(), before);
        // The trailing "." entry is dropped, so the list compares against the member names alone.
        if (!found.empty() && found.back() == ".") found.pop_back();
        EXPECT_EQ(found, names);
    }
}

// "*" skips forward to the first occurrence of the next pattern character
// (taken literally) and never goes back.
TEST(ArchiveWildcard, StarSkipsForwardOnly) {
    // MatchArchiveWildcard takes zero-terminated arrays of 32-bit codes, returning 0 for a match
    // and -1 otherwise. Each char is widened and a 0 terminator appended.
    auto codes = [](const std::string& s) {
        std::vector<std::uint32_t> c(s.begin(), s.end());
        c.push_back(0);
        return c;
    };
    struct Case {
        const char* name;
        const char* pattern;
        int result;
    };
    // Taking "ABAC" against "*AC": the star skips to the first A at index 0, and then 'C' meets
    // 'B'. There is no retry at the later A, so the result is -1. In "*?B" the '?' after the star
    // is matched literally against the '?' in "A?B".
    const Case cases[] = {
        {"A.B.TXT", "*.TXT", -1}, {"a.txt", "*.TXT", 0},   {"ABC", "A?C", 0},   {"AC", "A?C", -1},
        {"ABC", "A**C", 0},       {"ABC", "*", 0},         {"", "*", 0},        {"", "?", -1},
        {"AXBXC", "*X*C", 0},     {"AXBXC", "*X?", -1},    {"ABC", "AB", -1},   {"AB", "ABC", -1},
        {"A?B", "*?B", 0},        {"ABC", "*?", -1},       {"ABAC", "*AC", -1}, {"A.B.TXT", "*.*", 0},
        {"MAP001", "M*1", 0},     {"MAP010", "M*1", -1},   {"README.TXT", "*E*T", -1}, {"NOEXT", "*E*T", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchArchiveWildcard(codes(c.name).data(), codes(c.pattern).data()), c.result)
            << c.name << " ~ " << c.pattern;
}

TEST_F(ArchiveFolders, SynchronousAndAsynchronousReadsAgree) {
    ArchiveWriterOptions options;
    options.KeyString = "async";
    options.HuffmanSpanKiB = 1;
    // The same 30000 bytes stored unpacked in one keyed archive, LZ/Huffman-packed in another, and
    // loose. Each must read identically with async 0 and 1.
    PutArchive("Data.nisk", {{"plain.bin", Pattern(30000)}}, options, ArchivePacking::None);
    PutArchive("Packed.nisk", {{"packed.bin", Pattern(30000)}}, options, ArchivePacking::LzHuffman);
    Put("Loose/loose.bin", Pattern(30000));
    // Both archives were written with the key "async", so it must be set before they open.
    SetArchiveKeyString("async");
    for (const char16_t* path : {u"Data/plain.bin", u"Packed/packed.bin", u"Loose/loose.bin"}) {
        SCOPED_TRACE(host::Utf16ToUtf8(path));
        EXPECT_EQ(ReadAll(path, 0), Pattern(30000));
        EXPECT_EQ(ReadAll(path, 1), Pattern(30000));
    }
}

// Reads of whole elements, a partial last one and none. A member reads every
// byte asked for up to its end and counts whole elements, so a partial last
// element's bytes are read and the position moves; a loose file reads whole
// elements only.
TEST_F(ArchiveFolders, MemberReadsElementsUpToItsEnd) {
    PutArchive("Data.nisk", {{"ten.bin", "0123456789"}});
    Put("Loose/ten.bin", "0123456789");
    struct Outcome {
        std::size_t result;
        std::int64_t tell;
        int eof;
    };
    struct Step {
        std::int64_t seek;  // -1: none
        std::uint32_t size, count;
        Outcome member, loose;
        const char* memberBytes;  // what the member read put in the buffer, or null
    };
    // First step: 4x3 asks for 12 of the 10 bytes. The member reads all 10 and returns 2, with
    // tell 10 and Eof still 0, while the loose file stops at 8. After a seek to 8, a 4x1 read
    // gives the member "89" but returns 0. A zero size or count returns 0 and leaves the position
    // unmoved.
    const Step steps[] = {
        {-1, 4, 3, {2, 10, 0}, {2, 8, 0}, "0123456789"},
        {-1, 4, 1, {0, 10, -1}, {0, 8, -1}, nullptr},
        {8, 4, 1, {0, 10, 0}, {0, 8, -1}, "89"},
        {8, 1, 2, {2, 10, 0}, {2, 10, 0}, "89"},
        {-1, 1, 1, {0, 10, -1}, {0, 10, -1}, nullptr},
        {0, 3, 0, {0, 0, 0}, {0, 0, 0}, nullptr},
        {0, 0, 5, {0, 0, 0}, {0, 0, 0}, nullptr},
    };
    const STREAM_FUNCTION_TABLE* t = GetStreamFunctionTable();
    for (const char16_t* path : {u"Data/ten.bin", u"Loose/ten.bin"}) {
        SCOPED_TRACE(host::Utf16ToUtf8(path));
        // Only the member path begins with 'D'.
        const bool member = path[0] == u'D';
        const STREAM_HANDLE h = t->Open(path, 0, 1, 0);
        ASSERT_NE(h, 0u);
        for (const Step& s : steps) {
            SCOPED_TRACE(std::to_string(s.size) + "x" + std::to_string(s.count));
            const Outcome& want = member ? s.member : s.loose;
            // The zeroed 16-byte buffer keeps at most 10 read bytes terminated, so the compare
            // works as a C string.
            char buffer[16] = {};
            if (s.seek >= 0) {
                EXPECT_EQ(t->Seek(h, s.seek, 0), 0);
            }
            EXPECT_EQ(t->Read(buffer, s.size, s.count, h), want.result);
            EXPECT_EQ(t->Tell(h), want.tell);
            EXPECT_EQ(t->Eof(h), want.eof);
            if (member && s.memberBytes != nullptr) {
                EXPECT_STREQ(buffer, s.memberBytes);
            }
        }
        t->Close(h);
    }
}

// A game folder packed into one archive reads the same, through File
// handles, as the folder left loose.
TEST_F(ArchiveFolders, PackedGameFolderReadsLikeTheLooseFolder) {
    const Files game = {
        {"BasicData/Game.dat", Pattern(1234)},
        {"BasicData/DataBase.project", Pattern(70000)},
        {"BasicData/CommonEvent.dat", std::string(5000, 'c')},
        {"MapData/Map001.mps", Pattern(20001)},
        {"Picture/Title/title.png", Pattern(3000)},
        {"SE/empty.ogg", ""},
    };
    ArchiveWriterOptions options;
    options.KeyString = "game key";
    options.HuffmanSpanKiB = 2;
    Files archived;
    // Each file is written loose under loose/Data and added to the archive under a backslash name.
    for (const auto& [path, data] : game) {
        Put("loose/Data/" + path, data);
        std::string inner = path;
        for (char& c : inner)
            if (c == '/') c = '\\';
        archived.push_back({inner, data});
    }
    // Default Smallest packing. The archive sits at packed/Data.nisk, so "Data\\..." resolves into
    // it.
    PutArchive("packed/Data.nisk", archived, options);
    SetArchiveKeyString("game key");

    auto readTree = [&](const std::string& folder) {
        // Relative paths resolve against this folder, so the same names read either the loose tree
        // or the archive.
        SetStreamCurrentDir((Root16() + u"/" + host::Utf8ToUtf16(folder)).c_str());
        std::vector<std::string> contents;
        for (const auto& [path, data] : game) {
            const std::string rel = "Data\\" + path;
            // The size comes from the path before opening and sets the buffer, so SE/empty.ogg
            // reads zero bytes.
            const std::int64_t size = GetFileSizeByPath(rel.c_str());
            const int h = OpenFileHandle(rel.c_str(), 0);
            EXPECT_GT(h, 0) << folder << " " << path;
            if (h <= 0) {
                // A failed open stores an empty string, which keeps the entries lined up with game
                // by index.
                contents.emplace_back();
                continue;
            }
            std::string bytes(static_cast<std::size_t>(size), '\0');
            EXPECT_EQ(ReadFileHandle(bytes.data(), bytes.size(), h), size);
            CloseFileHandle(h);
            contents.push_back(bytes);
        }
        return contents;
    };
    const std::vector<std::string> loose = readTree("loose");
    const std::vector<std::string> packed = readTree("packed");
    ASSERT_EQ(loose.size(), game.size());
    for (std::size_t i = 0; i < game.size(); ++i) EXPECT_EQ(loose[i], game[i].second) << game[i].first;
    EXPECT_EQ(packed, loose);
    // File access is shut down here whenever these calls left it initialized.
    if (IsFileAccessInitialized()) TerminateFileAccess();
}

}  // namespace
