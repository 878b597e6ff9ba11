#include "runtime/data/data_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "data_test_util.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/text_conversion.h"
#include "test_support/runtime_globals.h"
#include "writers/data_file_writer.h"

namespace {

using namespace runtime;
using data_test::GameFolderTest;
using data_test::Reports;

using SharedRandom = test_support::RuntimeTest;

// A small record layout for the tests: format byte, an int, a text, end byte.
std::vector<std::uint8_t> SampleBody(const writers::TextForm& form, const std::string& text, std::uint8_t end = 0xC1) {
    writers::DataWriter w(form);
    w.U8(0xC1);
    w.I32(-7);
    w.DataText(text);
    w.U8(end);
    return w.Take();
}

// A scrambled file whose check byte is wrong.
std::vector<std::uint8_t> DamagedFile() {
    writers::DataFileSpec spec;
    spec.magic = false;
    spec.seeds[0] = 9;
    spec.checkDelta = 1;
    return writers::BuildDataFile(spec, SampleBody({}, "a"));
}

// Takes every one of the 64 names the damage rule may move `file` to.
void BlockBrokenNames(const std::string& file) {
    std::string name = file + ".broken";
    for (int i = 0; i < 64; ++i, name += 'x') std::filesystem::create_directory(name);
}

struct Sample {
    std::uint8_t format;
    std::int32_t number;
    std::string text;
    std::uint8_t end;
};

// Reads the sample layout with the header rule; false when refused.
bool ReadSample(const std::string& path, Sample& out, DataFileHeader& header) {
    if (!ReadWholeDataFile(path)) return false;
    ScopedDataFile scope;
    if (!BeginDataFile(DataFileLayout::Standard, 'M', header)) return false;
    out.format = ReadDataByte();
    out.number = ReadDataInt();
    out.text = ReadDataText();
    out.end = ReadDataByte();
    return FinishDataFile(header, path);
}

TEST_F(SharedRandom, DescramblesKnownBytes) {
    // Worked by hand: state = state x 214013 + 2531011, XOR value =
    // ((state >> 16) & 0x7FFF) >> 12. Seed 1 gives 0 4 1 6 4 3 2 7 6 5 1 6
    // over every byte, seed 7 gives 0 4 3 1 3 1 over every second byte,
    // seed 200 gives 0 6 5 over every fifth.
    std::uint8_t buffer[12] = {};
    const std::uint8_t seeds[3] = {1, 7, 200};
    UnscrambleDataFile(buffer, 0, 12, 3, seeds, kNoCheck, nullptr, "x");
    const std::uint8_t expected[12] = {0, 4, 5, 6, 7, 5, 3, 7, 5, 5, 5, 6};
    EXPECT_EQ(0, std::memcmp(buffer, expected, 12));
    // The passes are their own inverse.
    UnscrambleDataFile(buffer, 0, 12, 3, seeds, kNoCheck, nullptr, "x");
    for (std::uint8_t b : buffer) EXPECT_EQ(b, 0);
    // One seed, then two.
    UnscrambleDataFile(buffer, 0, 4, 1, seeds, kNoCheck, nullptr, "x");
    EXPECT_EQ(buffer[1], 4);
    EXPECT_EQ(buffer[3], 6);
}

// The XOR pass draws several values side by side and the check byte sums
// words: on random buffers, every step the files use (and 3), starts and
// lengths up to 70 and a long run, the bytes, the generator after the pass
// and the check byte equal drawing and summing one at a time.
TEST_F(SharedRandom, TheXorPassEqualsDrawingOneAtATime) {
    std::mt19937 rng(1207);
    for (int step : {1, 2, 3, 5}) {
        for (int length : {0, 1, 7, 8, 9, 15, 16, 17, 40, 63, 64, 65, 70, 100003}) {
            const int start = static_cast<int>(rng() % 11);
            const auto seed = static_cast<std::uint32_t>(rng());
            std::vector<std::uint8_t> got(static_cast<std::size_t>(start + length + 3));
            for (std::uint8_t& b : got) b = static_cast<std::uint8_t>(rng());
            std::vector<std::uint8_t> want = got;
            std::uint32_t state = seed;
            for (int i = start; i < start + length; i += step) {
                state = state * 214013u + 2531011u;
                want[static_cast<std::size_t>(i)] ^= static_cast<std::uint8_t>(((state >> 16) & 0x7FFF) >> 12);
            }
            XorWithSharedRandom(got.data(), start, start + length, step, seed);
            SCOPED_TRACE(testing::Message() << "step " << step << ", length " << length);
            ASSERT_EQ(got, want);
            ASSERT_EQ(DrawSharedRandom(), static_cast<std::int32_t>(((state * 214013u + 2531011u) >> 16) & 0x7FFF));
            // The check byte taken before scrambling is the bytes' sum.
            std::uint32_t sum = 0;
            for (int i = start; i < start + length; ++i) sum += got[static_cast<std::size_t>(i)];
            const std::uint8_t seeds[3] = {static_cast<std::uint8_t>(seed | 1), 0, 0};
            std::uint8_t check = 0;
            UnscrambleDataFile(got.data(), start, start + length, 1, seeds, kScrambleAndSum, &check, "x");
            ASSERT_EQ(check, static_cast<std::uint8_t>(sum));
        }
    }
}

TEST_F(SharedRandom, AllZeroSeedsDoNothingAndSumsGoFirstWhenScrambling) {
    std::uint8_t buffer[4] = {1, 2, 3, 250};
    const std::uint8_t zero[3] = {0, 0, 0};
    std::uint8_t check = 99;
    UnscrambleDataFile(buffer, 0, 4, 3, zero, kScrambleAndSum, &check, "x");
    EXPECT_EQ(check, 99);  // nothing at all was done
    EXPECT_EQ(buffer[3], 250);
    const std::uint8_t seeds[3] = {1, 7, 200};
    UnscrambleDataFile(buffer, 0, 4, 3, seeds, kScrambleAndSum, &check, "x");
    EXPECT_EQ(check, static_cast<std::uint8_t>(1 + 2 + 3 + 250));  // the sum before the passes
}

TEST_F(SharedRandom, GeneratorSequence) {
    SeedSharedRandom(0);
    EXPECT_EQ(DrawSharedRandom(), 38);  // 2531011 >> 16
    SeedSharedRandom(1);
    EXPECT_EQ(DrawSharedRandom(), 41);
}

class DataFiles : public GameFolderTest {};

TEST_F(DataFiles, RoundTripsEveryHeaderForm) {
    const struct {
        bool magic;
        std::uint8_t seeds[3];
        bool utf8;
    } forms[] = {
        {true, {0, 0, 0}, true},    {true, {0, 0, 0}, false},  {false, {0, 0, 0}, true}, {false, {1, 7, 200}, true},
        {false, {0, 9, 0}, false},  {true, {3, 0, 0}, true},   {false, {255, 255, 255}, false},
    };
    for (const auto& f : forms) {
        writers::DataFileSpec spec;
        spec.magic = f.magic;
        spec.utf8 = f.utf8;
        std::memcpy(spec.seeds, f.seeds, 3);
        const writers::TextForm textForm{f.utf8, 932};
        PutBytes("Data/BasicData/x.dat", writers::BuildDataFile(spec, SampleBody(textForm, "テキスト")));
        Sample s{};
        DataFileHeader header;
        ASSERT_TRUE(ReadSample("Data/BasicData/x.dat", s, header)) << f.magic << int(f.seeds[0]);
        EXPECT_EQ(s.format, 0xC1);
        EXPECT_EQ(s.number, -7);
        EXPECT_EQ(s.text, "テキスト");
        EXPECT_EQ(s.end, 0xC1);
        EXPECT_EQ(header.magic, f.magic);
        EXPECT_EQ(gDataFileReader.utf8, f.utf8 ? 1 : 0);
        EXPECT_TRUE(gDataFileReader.image.empty());  // freed on the way out
    }
}

TEST_F(DataFiles, PrimitivesReadLittleEndianAndTextsEndAtTheirFirstZero) {
    writers::DataWriter w;
    w.U8(0xAB);
    w.I16(-2);
    w.I32(0x12345678);
    w.RawText("");                           // length 1: just the zero
    w.I32(0);                                // length 0
    w.I32(5);
    w.Text(std::string("ab\0cd", 5));         // ends at the first zero, advances by all five
    w.U8(0x42);
    SetDataFileImage(w.Take());
    gDataFileReader.utf8 = 1;
    EXPECT_EQ(ReadDataByte(), 0xAB);
    EXPECT_EQ(ReadDataShort(), -2);
    EXPECT_EQ(ReadDataInt(), 0x12345678);
    EXPECT_EQ(ReadDataText(), "");
    EXPECT_EQ(gDataFileReader.position, 7 + 5);
    EXPECT_EQ(ReadDataText(), "");
    EXPECT_EQ(ReadDataText(), "ab");
    EXPECT_EQ(ReadDataByte(), 0x42);
    EXPECT_FALSE(gDataFileReader.failed);
    FreeDataFile();
}

TEST_F(DataFiles, ShortReadsYieldZerosAndSetTheFailureFlag) {
    const struct {
        std::vector<std::uint8_t> bytes;
        int what;  // 0 int, 1 text, 2 bytes, 3 skip, 4 short
    } cases[] = {
        {{1, 2, 3}, 0},
        {{5, 0, 0, 0, 'a', 'b'}, 1},                 // text longer than what is left
        {{0xFF, 0xFF, 0xFF, 0x7F, 'a'}, 1},          // length near 2^31
        {{0xFE, 0xFF, 0xFF, 0xFF, 'a'}, 1},          // negative length
        {{1, 2}, 2},
        {{1, 2}, 3},
        {{1}, 4},
    };
    for (const auto& c : cases) {
        SetDataFileImage(c.bytes);
        gDataFileReader.utf8 = 1;
        std::vector<std::uint8_t> out{9};
        switch (c.what) {
        case 0: EXPECT_EQ(ReadDataInt(), 0); break;
        case 1: EXPECT_EQ(ReadDataText(), ""); break;
        case 2: ReadDataBytes(3, out); EXPECT_TRUE(out.empty()); break;
        case 3: SkipData(3); break;
        case 4: EXPECT_EQ(ReadDataShort(), 0); break;
        }
        EXPECT_TRUE(gDataFileReader.failed) << c.what;
        EXPECT_EQ(ReadDataByte(), 0);  // later reads yield zeros too
        EXPECT_EQ(ReadDataInt(), 0);
    }
    SetDataFileImage({1, 2, 3, 4});
    EXPECT_TRUE(DataCountFits(2, 2));
    EXPECT_FALSE(DataCountFits(3, 2));
    EXPECT_TRUE(gDataFileReader.failed);
    SetDataFileImage({1, 2, 3, 4});
    EXPECT_FALSE(DataCountFits(-1, 1));
    SetDataFileImage({});
    EXPECT_FALSE(DataCountFits(std::numeric_limits<std::int64_t>::max(), 4));
    FreeDataFile();
}

TEST_F(DataFiles, MissingFileIsNotOpened) {
    EXPECT_FALSE(ReadWholeDataFile("Data/none.dat"));
    EXPECT_TRUE(gDataFileReader.image.empty());
}

// The library takes paths in its own char code: every one it may use opens
// the same file (the general conversion path answers a size query without
// room with 0, so the path must not be sized that way).
TEST_F(DataFiles, FilesOpenInEveryLibraryCharCode) {
    PutBytes("Data/a.dat", {1, 2, 3});
    for (VuDav::CHARCODE_FORMAT code : {932, 936, 949, 950, 1252, 32764, 32765, 65001}) {
        SCOPED_TRACE(code);
        VuDav::SetCharCharcode(code);
        ASSERT_TRUE(ReadWholeDataFile("Data/a.dat"));
        EXPECT_EQ(gDataFileReader.image, (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_FALSE(ReadWholeDataFile("Data/none.dat"));
    }
    FreeDataFile();
}

TEST_F(DataFiles, TextsOfCodePageFilesFollowTheGamesCodePage) {
    TextCodePageIndex = 2;  // Korean
    writers::DataFileSpec spec;
    spec.utf8 = false;
    PutBytes("k.dat", writers::BuildDataFile(spec, SampleBody({false, 949}, "가나")));
    Sample s{};
    DataFileHeader header;
    ASSERT_TRUE(ReadSample("k.dat", s, header));
    EXPECT_EQ(s.text, "가나");
}

TEST_F(DataFiles, UncheckedFilesReadPastTheirEndAreRefused) {
    // Without a seed there is no check byte: the loader gets false and says
    // in its own words that the file is damaged.
    const struct {
        std::vector<std::uint8_t> body;
        const char* why;
    } cases[] = {
        {{0xC1, 1, 2}, "truncated int"},
        {{0xC1, 0, 0, 0, 0, 0x10, 0, 0, 0, 'a'}, "text past the end"},
        {{0xC1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, "text length near 2^31"},
        {{}, "empty body"},
    };
    for (const auto& c : cases) {
        writers::DataFileSpec spec;
        PutBytes("t.dat", writers::BuildDataFile(spec, c.body));
        Sample s{};
        DataFileHeader header;
        EXPECT_FALSE(ReadSample("t.dat", s, header)) << c.why;
    }
    PutBytes("short.dat", {'x', 'N', 0});
    Sample s{};
    DataFileHeader header;
    EXPECT_FALSE(ReadSample("short.dat", s, header));
}

TEST_F(DataFiles, MagicWithSeedIsNotDescrambledButChecked) {
    writers::DataFileSpec spec;
    spec.magic = true;
    spec.seeds[1] = 5;
    PutBytes("m.dat", writers::BuildDataFile(spec, SampleBody({}, "a")));
    Sample s{};
    DataFileHeader header;
    ASSERT_TRUE(ReadSample("m.dat", s, header));
    EXPECT_EQ(s.number, -7);
    // A wrong check byte there is caught.
    spec.checkDelta = 1;
    PutBytes("m.dat", writers::BuildDataFile(spec, SampleBody({}, "a")));
    EXPECT_EXIT(ReadSample("m.dat", s, header), testing::ExitedWithCode(1), "");
}

TEST_F(DataFiles, CheckCoversUpToTheEndByteOnly) {
    writers::DataFileSpec spec;
    spec.magic = false;
    spec.seeds[0] = 3;
    std::vector<std::uint8_t> body = SampleBody({}, "abc");
    const auto checked = static_cast<std::int64_t>(body.size());
    body.push_back(0x77);  // after the end byte: not covered
    spec.checkedBytes = checked;
    PutBytes("c.dat", writers::BuildDataFile(spec, body));
    Sample s{};
    DataFileHeader header;
    EXPECT_TRUE(ReadSample("c.dat", s, header));
}

TEST_F(DataFiles, DamagedFilesAreMovedAsideAndTheProgramEnds) {
    const auto bad = DamagedFile();
    // Each case in its own child: the parent sees the exit code and the names.
    const struct {
        std::vector<std::string> existing;
        const char* movedTo;
    } cases[] = {
        {{}, "bad.dat.broken"},
        {{"bad.dat.broken"}, "bad.dat.brokenx"},
        {{"bad.dat.broken", "bad.dat.brokenx"}, "bad.dat.brokenxx"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(root_ + "/Data");
        for (const auto& name : c.existing) Put("Data/" + name, "old");
        PutBytes("Data/bad.dat", bad);
        Sample s{};
        DataFileHeader header;
        EXPECT_EXIT(ReadSample("Data/bad.dat", s, header), testing::ExitedWithCode(1), "");
        EXPECT_FALSE(std::filesystem::exists(root_ + "/Data/bad.dat")) << c.movedTo;
        EXPECT_EQ(Get(std::string("Data/") + c.movedTo).size(), bad.size()) << c.movedTo;
        for (const auto& name : c.existing) EXPECT_EQ(Get("Data/" + name), "old");
    }
}

TEST_F(DataFiles, ScrambledFileReadPastItsEndIsDamaged) {
    writers::DataFileSpec spec;
    spec.magic = false;
    spec.seeds[2] = 4;
    PutBytes("trunc.dat", writers::BuildDataFile(spec, {0xC1, 0, 0, 0, 0, 0x40, 0, 0, 0}));
    Sample s{};
    DataFileHeader header;
    EXPECT_EXIT(ReadSample("trunc.dat", s, header), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(std::filesystem::exists(root_ + "/trunc.dat.broken"));
}

TEST_F(DataFiles, FileThatCannotBeMovedEndsWithoutLooping) {
    PutBytes("ro/bad.dat", DamagedFile());
    BlockBrokenNames(root_ + "/ro/bad.dat");  // so no move can work
    Sample s{};
    DataFileHeader header;
    EXPECT_EXIT(ReadSample("ro/bad.dat", s, header), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(std::filesystem::exists(root_ + "/ro/bad.dat"));
}

TEST_F(DataFiles, DamageReportSaysWhetherTheFileWasRenamed) {
    // The report itself, observed in this process with the exit caught by a
    // child: the texts are checked through the log the report writes.
    PutBytes("r/bad.dat", DamagedFile());
    Sample s{};
    DataFileHeader header;
    EXPECT_EXIT(ReadSample("r/bad.dat", s, header), testing::ExitedWithCode(1), "");
    VuDav::CloseLogFile();
    const std::string log = Get("Log.txt");
    EXPECT_NE(log.find("ファイル r/bad.dat が改竄されたか、破損している可能性があります。"), std::string::npos);
    EXPECT_NE(log.find("ファイル名を変更しました。"), std::string::npos);

    std::filesystem::remove(root_ + "/Log.txt");
    PutBytes("r/bad.dat", DamagedFile());
    std::filesystem::remove(root_ + "/r/bad.dat.broken");
    BlockBrokenNames(root_ + "/r/bad.dat");
    EXPECT_EXIT(ReadSample("r/bad.dat", s, header), testing::ExitedWithCode(1), "");
    VuDav::CloseLogFile();
    const std::string log2 = Get("Log.txt");
    EXPECT_NE(log2.find("ファイル r/bad.dat が改竄されたか、破損している可能性があります。"), std::string::npos);
    EXPECT_EQ(log2.find("ファイル名を変更しました。"), std::string::npos);
}

TEST_F(DataFiles, EnglishDamageReportDropsTheRenamedSentence) {
    runtime::UILanguage = 1;
    PutBytes("e/bad.dat", DamagedFile());
    BlockBrokenNames(root_ + "/e/bad.dat");
    Sample s{};
    DataFileHeader header;
    EXPECT_EXIT(ReadSample("e/bad.dat", s, header), testing::ExitedWithCode(1), "");
    VuDav::CloseLogFile();
    const std::string log = Get("Log.txt");
    EXPECT_NE(log.find("e/bad.dat"), std::string::npos);
    EXPECT_EQ(log.find("renamed"), std::string::npos);
}

}  // namespace

namespace {

// A damaged file met while the error window drops reports (at start-up)
// still tells the player why the program ends: a message box "Error!".
TEST_F(DataFiles, DamageWhileReportsAreDroppedShowsAMessageBox) {
    PutBytes("Data/bad.dat", DamagedFile());
    runtime::SetErrorReportGate([] { return true; });
    Sample s{};
    DataFileHeader header;
    EXPECT_EXIT(
        {
            host::RecordMessageBoxes(false);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ReadSample("Data/bad.dat", s, header);
        },
        testing::ExitedWithCode(1), "\\[message box\\] Error!: .*bad\\.dat");
    runtime::SetErrorReportGate(nullptr);
}

}  // namespace
