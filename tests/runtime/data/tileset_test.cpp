/*
 * Tests for the tile-set loader. Each case builds a TileSetData.dat with the writers library,
 * places it in the fixture's game folder through PutFile, calls LoadTileSets, and checks the
 * returned flag, the recorded TileSetFormatVersion, the loaded list and the message boxes shown.
 * Files of versions 1 to 3 are expected to load in the version-4 layout of 32 image names, with
 * short tag and attribute lists padded. Damaged, truncated or oversized input must return 0
 * without growing the list.
 */
#include "runtime/data/tileset.h"

#include <gtest/gtest.h>

#include "data_test_util.h"
#include "runtime/data/data_file.h"
#include "writers/game_data_writer.h"

namespace {

using namespace runtime;
using data_test::GameFolderTest;

// Each test starts from a freshly initialized list and a data root inside the temporary folder, so
// the path PutFile writes to is the one the loader reads.
class TileSetTest : public GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        GameDataRoot = "Data/";
        // The list is reset before every test, so checks that a failed load leaves the list as it
        // was compare against a known state.
        InitTileSetList(list_);
    }
    void PutFile(const writers::TileSetFile& file) {
        PutBytes("Data/BasicData/TileSetData.dat", writers::BuildTileSetFile(file));
    }
    // Takes the recorded texts, so each call returns only the boxes shown since the previous call.
    std::vector<std::string> Boxes() { return data_test::TakeMessageBoxTexts(); }

    std::vector<Data_TileSet> list_;
};

// Builds one tile set with as many image names as the given version stores: 8 for versions 1 and
// 2, 16 for version 3, 32 from version 4 on.
writers::TileSet Sample(int version, std::vector<std::uint8_t> tags, std::vector<std::int32_t> attributes) {
    writers::TileSet tileSet;
    tileSet.name = "\xE8\x8D\x89";
    const int images = version >= 4 ? 32 : version == 3 ? 16 : 8;
    for (int i = 0; i < images; ++i) tileSet.imageNames.push_back("img" + std::to_string(i) + ".png");
    tileSet.tags = std::move(tags);
    tileSet.attributes = std::move(attributes);
    return tileSet;
}

// Inclusive at both ends: Range(1, 8) yields the eight bytes 1 through 8.
std::vector<std::uint8_t> Range(int from, int to) {
    std::vector<std::uint8_t> out;
    for (int i = from; i <= to; ++i) out.push_back(static_cast<std::uint8_t>(i));
    return out;
}

TEST_F(TileSetTest, EveryVersionRoundTripsToTheLayoutOfVersion4) {
    struct Case {
        int version;
        std::vector<std::uint8_t> tags;
        std::vector<std::int32_t> attributes;
        std::vector<std::uint8_t> expectedTags;
        std::vector<std::int32_t> expectedAttributes;
    };
    // Versions 1 and 2 store 8 entries before the insertion point: of the input 1..10, values 1..8
    // stay at the front, 24 zeros fill up to index 32, and 9 and 10 follow.
    std::vector<std::uint8_t> v1Tags = Range(1, 8);
    v1Tags.resize(32, 0);
    v1Tags.push_back(9);
    v1Tags.push_back(10);
    // Version 1 stores attributes as bytes, so 0x100 cannot occur there.
    std::vector<std::int32_t> v1Expected = {0x210, 0x01, 0x80, 0, 0, 0, 0, 0};
    // Attributes follow the same layout and gain bit 0x200 where bit 0x10 is set: 0x10 becomes
    // 0x210, 0x11 becomes 0x211 and 0xFF becomes 0x2FF, while 0x01 and 0x80 stay.
    v1Expected.resize(32, 0);
    v1Expected.push_back(0x211);
    v1Expected.push_back(0x2FF);
    // Version 3 keeps 16 entries in front: 1..16 stay, zeros pad to 32 and 17 moves behind them;
    // its attribute values stay unchanged, 0x100 included.
    std::vector<std::uint8_t> v3Tags = Range(1, 16);
    v3Tags.resize(32, 0);
    v3Tags.push_back(17);
    std::vector<std::int32_t> v3Attributes(16, 0x10);
    v3Attributes.resize(32, 0);
    v3Attributes.push_back(0x100);
    const Case cases[] = {
        {1, Range(1, 10), {0x10, 0x01, 0x80, 0, 0, 0, 0, 0, 0x11, 0xFF}, v1Tags, v1Expected},
        {2, Range(1, 10), {0x10, 0x01, 0x100, 0, 0, 0, 0, 0, 0x11, 0x4FF}, v1Tags,
         [] {
             // In version 2 bit 0x100 also adds 0x200: 0x100 becomes 0x300 and 0x4FF becomes
             // 0x6FF.
             std::vector<std::int32_t> v = {0x210, 0x01, 0x300, 0, 0, 0, 0, 0};
             v.resize(32, 0);
             v.push_back(0x211);
             v.push_back(0x6FF);
             return v;
         }()},
        {3, Range(1, 17), [] {
             std::vector<std::int32_t> v(16, 0x10);
             v.push_back(0x100);
             return v;
         }(), v3Tags, v3Attributes},
        {4, Range(1, 40), {0x10, 0x100}, Range(1, 40), {0x10, 0x100}},
    };
    for (const Case& c : cases) {
        writers::TileSetFile file;
        file.version = c.version;
        // The second, empty tile set checks that the loader reads on past the first and that the
        // list ends with exactly two entries.
        file.tileSets = {Sample(c.version, c.tags, c.attributes), Sample(c.version, {}, {})};
        PutFile(file);
        // LoadTileSets returns 1 on success; streaming the version makes a failure name its case.
        ASSERT_EQ(LoadTileSets(list_), 1) << c.version;
        EXPECT_EQ(TileSetFormatVersion, c.version);
        ASSERT_EQ(list_.size(), 2u);
        const Data_TileSet& tileSet = list_[0];
        EXPECT_EQ(tileSet.name, "\xE8\x8D\x89");
        // Names beyond what the version stores must load as empty strings, so every tile set has
        // 32.
        const int stored = c.version >= 4 ? 32 : c.version == 3 ? 16 : 8;
        ASSERT_EQ(tileSet.imageNames.size(), 32u);
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(tileSet.imageNames[static_cast<std::size_t>(i)], i < stored ? "img" + std::to_string(i) + ".png" : "")
                << c.version << " " << i;
        }
        EXPECT_EQ(tileSet.tags, c.expectedTags) << c.version;
        EXPECT_EQ(tileSet.attributes, c.expectedAttributes) << c.version;
    }
    // No version, converted or not, may show a message box.
    EXPECT_TRUE(Boxes().empty());
}

// For versions 1 to 3 both lists are padded to 32 even when fewer entries than the insertion point
// are given, down to none; version 4 keeps the 5 it was given. The given tags must keep their
// value 7.
TEST_F(TileSetTest, ShortListsArePaddedUpToTheInsertionPoints) {
    struct Case {
        int version;
        std::size_t tags;
        std::size_t expected;
    };
    const Case cases[] = {{1, 0, 32}, {1, 5, 32}, {2, 8, 32}, {3, 5, 32}, {3, 16, 32}, {4, 5, 5}};
    for (const Case& c : cases) {
        writers::TileSetFile file;
        file.version = c.version;
        std::vector<std::uint8_t> tags(c.tags, 7);
        std::vector<std::int32_t> attributes(c.tags, 0x10);
        file.tileSets = {Sample(c.version, tags, attributes)};
        PutFile(file);
        ASSERT_EQ(LoadTileSets(list_), 1);
        EXPECT_EQ(list_[0].tags.size(), c.expected) << c.version << " " << c.tags;
        EXPECT_EQ(list_[0].attributes.size(), c.expected) << c.version << " " << c.tags;
        for (std::size_t i = 0; i < c.tags; ++i) EXPECT_EQ(list_[0].tags[i], 7);
    }
}

TEST_F(TileSetTest, FormatEndAndCheckBytes) {
    writers::TileSetFile file;
    file.tileSets = {Sample(4, {}, {})};
    file.endByte = 0xD2;  // the version-4 format byte: the end byte is 0xCF in every version
    PutFile(file);
    // A wrong end byte fails the whole load with the read-failure message.
    EXPECT_EQ(LoadTileSets(list_), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"タイルセットデータの読み込みに失敗しました"});

    file.endByte = 0xCF;
    file.version = 5;  // format byte 0xD3: unknown, told like a damaged file
    PutFile(file);
    EXPECT_EQ(LoadTileSets(list_), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"タイルセットデータの読み込みに失敗しました"});

    file.version = 4;
    // A bad check byte on one tile set still returns 1: the damage message is shown once and the
    // following tile set is read with its tag list intact.
    file.tileSets[0].checkByte = 0xFE;
    file.tileSets.push_back(Sample(4, {1}, {2}));
    PutFile(file);
    EXPECT_EQ(LoadTileSets(list_), 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"タイルセットのロードに失敗しました、ファイル破損の可能性があります"});
    EXPECT_EQ(list_[1].tags, std::vector<std::uint8_t>{1});

    // Loading the same file again succeeds; the boxes it records are discarded so the next check
    // starts empty.
    EXPECT_EQ(LoadTileSets(list_) , 1);
    host::TakeRecordedMessageBoxes();
    std::remove((root_ + "/Data/BasicData/TileSetData.dat").c_str());
    // With the file gone the load returns 0 without any box and keeps the two entries already
    // loaded.
    EXPECT_EQ(LoadTileSets(list_), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(list_.size(), 2u);  // unchanged
}

// A file written with the magic flag off and a nonzero seed still loads its one attribute;
// shifting its check by checkDelta makes the load end the process with exit code 1.
TEST_F(TileSetTest, ScrambledFilesAndTheirDamage) {
    writers::TileSetFile file;
    file.spec.magic = false;
    file.spec.seeds[0] = 17;
    file.tileSets = {Sample(4, {1, 2}, {3})};
    PutFile(file);
    ASSERT_EQ(LoadTileSets(list_), 1);
    EXPECT_EQ(list_[0].attributes, std::vector<std::int32_t>{3});
    file.spec.checkDelta = 1;
    PutFile(file);
    EXPECT_EXIT(LoadTileSets(list_), testing::ExitedWithCode(1), "");
}

TEST_F(TileSetTest, DamagedAndHostileFilesAreRefused) {
    writers::TileSetFile file;
    file.tileSets = {Sample(4, {1, 2, 3}, {4, 5}), Sample(4, {6}, {7})};
    const std::vector<std::uint8_t> whole = writers::BuildTileSetFile(file);
    // Every prefix of a valid two-set file must be refused, stepping one byte at a time through
    // the first 40 bytes and five at a time after.
    for (std::size_t cut = 0; cut + 1 < whole.size(); cut += (cut < 40 ? 1 : 5)) {
        PutBytes("Data/BasicData/TileSetData.dat",
                 std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_EQ(LoadTileSets(list_), 0) << cut;
    }
    // Drops the boxes the truncated loads recorded.
    host::TakeRecordedMessageBoxes();
    // Each count, -1, the largest and smallest 32-bit values and 1000, is written in turn as the
    // tile-set count (place 0) or as the first or second count after a set's 33 texts and check
    // byte (places 1 and 2).
    for (std::int32_t count : {-1, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000), 1000}) {
        for (int place = 0; place < 3; ++place) {
            writers::DataWriter body;
            body.U8(0xD2);
            body.I32(place == 0 ? count : 1);
            if (place > 0) {
                for (int i = 0; i < 33; ++i) body.DataText("");
                body.U8(0xFF);
                body.I32(place == 1 ? count : 0);
                body.U8(0);
                body.I32(place == 2 ? count : 0);
            }
            // Trailing zeros keep the file from ending right after the written counts.
            body.Zeros(16);
            writers::DataFileSpec spec;
            PutBytes("Data/BasicData/TileSetData.dat", writers::BuildDataFile(spec, body.Take()));
            // The list is reset each round; a refused load may leave at most the single entry the
            // body describes.
            InitTileSetList(list_);
            EXPECT_EQ(LoadTileSets(list_), 0) << count << " " << place;
            EXPECT_LE(list_.size(), 1u) << count << " " << place;
        }
    }
}

}  // namespace
