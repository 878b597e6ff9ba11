/*
 * Tests how the game data discovery routines find and read key files in a temporary game folder,
 * with the program path pointed into that folder. LocateGameData is given key files that the
 * writers build and scramble. The tests fix which names and extensions it tries, and in what
 * order. They also fix which key files it accepts, and that a refused file yields an empty key and
 * leaves the caller's extension alone. The archive reader tests build small archives, open them
 * from a caller's image or from a file, look up members through VuDav, and close or destroy the
 * reader.
 */
#include "runtime/data/game_data_discovery.h"

#include <gtest/gtest.h>

#include "data_test_util.h"
#include "runtime/data/data_file.h"
#include "writers/archive_writer.h"
#include "writers/game_dat_writer.h"

namespace {

using namespace runtime;

// The program path is set only after the base fixture has made root_, so every discovery call
// starts from the test folder. TearDown clears the path before the base fixture removes that
// folder.
class Discovery : public data_test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        // The path is kept in a member so that the pointer handed to SetProgramPath points at live
        // text for the whole test.
        program_ = root_ + "/Run.exe";
        host::SetProgramPath(program_.c_str());
    }
    void TearDown() override {
        host::SetProgramPath(nullptr);
        GameFolderTest::TearDown();
    }
    void PutKey(const std::string& name, const writers::KeyFileSpec& spec) { PutBytes(name, writers::BuildKeyFile(spec)); }
    std::string program_;
};

TEST_F(Discovery, ExeFolderEndsWithASeparator) {
    // The default path gives root_ plus a slash. A Windows-style path set afterwards is cut after
    // its last backslash, so C:\Games\Demo\Run.exe yields C:\Games\Demo\.
    EXPECT_EQ(GetExeFolder(), root_ + "/");
    host::SetProgramPath("C:\\Games\\Demo\\Run.exe");
    EXPECT_EQ(GetExeFolderW(), u"C:\\Games\\Demo\\");
}

TEST_F(Discovery, ReadsTheKeyAndExtension) {
    // As the cases in this file use them, the spec fields are: extension index, key text and seed,
    // then optionally the check byte, the file size and the key length. Index 1 reads back as
    // .data.
    PutKey("Game.nisk", {1, "SECRETKEY", 77});
    std::string extension = "unchanged";
    EXPECT_EQ(LocateGameData(-1, extension), "SECRETKEY");
    EXPECT_EQ(extension, ".data");
}

TEST_F(Discovery, KeyCharactersLieAtEvenSteps) {
    // With four characters s = 22,705 / 4 = 5,676: offsets 30, 5,706, 11,382, 17,058.
    writers::KeyFileSpec spec{3, "", 9};
    std::vector<std::uint8_t> file = writers::BuildKeyFile(spec);
    // Plant the characters in the plain image and scramble it the way the
    // file stores it: the key must come back from those four offsets.
    std::vector<std::uint8_t> plain = file;
    writers::ScrambleBody(plain, 20, 23735, &spec.seed, 1);  // undo: the XOR is its own inverse
    // Byte 19 of the plain image holds the key length, here the four characters planted below.
    plain[19] = 4;
    const std::size_t offsets[4] = {30, 5706, 11382, 17058};
    for (int k = 0; k < 4; ++k) plain[offsets[k]] = static_cast<std::uint8_t>('A' + k);
    writers::ScrambleBody(plain, 20, 23735, &spec.seed, 1);
    PutBytes("Game.nisk", plain);
    std::string extension;
    EXPECT_EQ(LocateGameData(-1, extension), "ABCD");
    EXPECT_EQ(extension, ".bin");
}

// List.nisk is present, yet Game.pak wins. Each name is tried with all of its extensions before
// the next name, and Game comes before List.
TEST_F(Discovery, AllExtensionsOfANameComeBeforeTheNextName) {
    PutKey("List.nisk", {0, "LIST", 1});
    PutKey("Game.pak", {2, "GAME", 2});
    std::string extension;
    EXPECT_EQ(LocateGameData(-1, extension), "GAME");
    EXPECT_EQ(extension, ".pak");
}

// BasicData2 inside DataFolder is found only for index 0, never for -1. Once DataFolder points
// elsewhere, index 0 finds nothing either.
TEST_F(Discovery, LooksInTheDataFolderForZero) {
    PutKey("Data/BasicData2.resource", {7, "INDATA", 3});
    std::string extension;
    EXPECT_EQ(LocateGameData(-1, extension), "");
    EXPECT_EQ(LocateGameData(0, extension), "INDATA");
    EXPECT_EQ(extension, ".resource");
    DataFolder = "Other/";
    extension.clear();
    EXPECT_EQ(LocateGameData(0, extension), "");
}

TEST_F(Discovery, RefusedKeyFilesGiveAnEmptyTextAndLeaveTheExtension) {
    struct Case {
        const char* what;
        writers::KeyFileSpec spec;
    };
    // From these cases: check byte 149 passes and 148 is refused. A size of 23736 passes, while
    // 23735 and 0 do not. Extension indexes must stay below 8. Key lengths up to 127 pass, while
    // 128 and 255 are refused.
    Case cases[] = {
        {"wrong check byte", {1, "KEY", 5, 148}},
        {"short file", {1, "KEY", 5, 149, 23735}},
        {"empty file", {1, "KEY", 5, 149, 0}},
        {"extension index 8", {8, "KEY", 5}},
        {"extension index 255", {255, "KEY", 5}},
        {"key length 128", {1, "KEY", 5, 149, 23736, 128}},
        {"key length 255", {1, "KEY", 5, 149, 23736, 255}},
    };
    for (const Case& c : cases) {
        PutKey("Game.nisk", c.spec);
        PutKey("Game.data", {2, "NEXT", 1});  // a valid later candidate is never tried
        std::string extension = "unchanged";
        EXPECT_EQ(LocateGameData(-1, extension), "") << c.what;
        EXPECT_EQ(extension, "unchanged") << c.what;
    }
}

TEST_F(Discovery, EdgeCasesOfWhereAndLength) {
    std::string extension = "unchanged";
    // Index 5 finds nothing here and gives an empty key without touching the extension.
    EXPECT_EQ(LocateGameData(5, extension), "");
    EXPECT_EQ(LocateGameData(-1, extension), "");  // no candidate at all
    EXPECT_EQ(extension, "unchanged");
    PutKey("Game.nisk", {4, "", 5});  // length 0: no key, but a valid file
    EXPECT_EQ(LocateGameData(-1, extension), "");
    EXPECT_EQ(extension, ".assets");
    // 127 characters is the longest key that is read back whole.
    const std::string longKey(127, 'k');
    PutKey("Game.nisk", {0, longKey, 6});
    EXPECT_EQ(LocateGameData(-1, extension), longKey);
}

// Name and extension are matched without regard to case.
TEST_F(Discovery, NamesAreFoundWhateverTheirCase) {
    PutKey("game.NISK", {1, "CASE", 4});
    std::string extension;
    EXPECT_EQ(LocateGameData(-1, extension), "CASE");
}

// Builds a two-member archive under the given key. One member is 300 bytes of 'a' packed with Lz.
// The other is ten bytes stored unpacked under a backslash folder name, so its bytes can be read
// straight from the image.
std::vector<std::uint8_t> SmallArchive(const char* key) {
    writers::ArchiveWriterOptions options;
    options.KeyString = key;
    writers::ArchiveWriter writer(options);
    const std::string a(300, 'a'), b = "member two";
    writer.AddFile("One.txt", a.data(), a.size(), writers::ArchivePacking::Lz);
    writer.AddFile("Dir\\Two.txt", b.data(), b.size(), writers::ArchivePacking::None);
    return writer.Build();
}

TEST_F(Discovery, ArchiveReaderGivesACallersImageBackAsItWas) {
    ArchiveFileReader reader;
    EXPECT_EQ(CloseArchiveFileReader(reader), 0);  // no source: nothing to do
    std::vector<std::uint8_t> image = SmallArchive("PROBEKEY");
    const std::vector<std::uint8_t> original = image;
    // With the flag false, the position found below is read directly out of image while the reader
    // is open.
    ASSERT_EQ(OpenArchiveFileReaderFromImage(reader, image.data(), image.size(), false, "PROBEKEY"), 0);
    std::uint32_t position = 0, size = 0;
    EXPECT_EQ(VuDav::FindArchiveFileLocation(&reader.archive, VuDav::CHARCODE_SHIFTJIS, "Dir\\Two.txt", &position, &size),
              0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + position), size), "member two");
    EXPECT_EQ(CloseArchiveFileReader(reader), 0);
    // After close, the caller's image equals the copy taken before opening, and a second close
    // still returns 0.
    EXPECT_EQ(image, original);
    EXPECT_EQ(CloseArchiveFileReader(reader), 0);
    DestroyArchiveFileReader(reader);
}

TEST_F(Discovery, ArchiveReaderOverAFileAndACopy) {
    const std::vector<std::uint8_t> image = SmallArchive("FILEKEY");
    PutBytes("Data.nisk", image);
    ArchiveFileReader reader;
    const std::u16string path = Root16() + u"/Data.nisk";
    // Opened through a UTF-16 path. Closing after DestroyArchiveFileReader still returns 0.
    ASSERT_EQ(OpenArchiveFileReader(reader, path.c_str(), "FILEKEY"), 0);
    EXPECT_NE(VuDav::FindArchiveFileEntry(&reader.archive, "One.txt", nullptr), nullptr);
    DestroyArchiveFileReader(reader);
    EXPECT_EQ(CloseArchiveFileReader(reader), 0);

    std::vector<std::uint8_t> copy = image;
    // With the flag true over a copy, destroying the reader leaves the copy equal to the built
    // image.
    ASSERT_EQ(OpenArchiveFileReaderFromImage(reader, copy.data(), copy.size(), true, "FILEKEY"), 0);
    DestroyArchiveFileReader(reader);
    EXPECT_EQ(copy, image);

    std::vector<std::uint8_t> junk(100, 7);
    // A hundred bytes of 7 are no archive: opening returns -1, and the reader still closes with 0.
    EXPECT_EQ(OpenArchiveFileReaderFromImage(reader, junk.data(), junk.size(), false, "FILEKEY"), -1);
    EXPECT_EQ(CloseArchiveFileReader(reader), 0);
}

}  // namespace
