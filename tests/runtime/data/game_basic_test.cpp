/*
 * Tests loading the basic game data file into GameBasic and the globals derived from it. The
 * GameDat fixture writes a file built by writers::BuildGameDat under Data/BasicData and calls
 * LoadGameBasicData, which returns 1 on success and 0 on failure. InitGameBasicData restores the
 * defaults first, so each case starts from 35 bytes, 13 texts and 22 shorts. The cases cover the
 * defaults, every file form, clamping of sizes and timings, code page and language choice, shorter
 * or longer files, the newer-version warning, and missing, damaged or hostile files.
 */
#include "runtime/data/game_basic.h"

#include <gtest/gtest.h>

#include "data_test_util.h"
#include "runtime/data/text_conversion.h"
#include "writers/game_dat_writer.h"

namespace {

using namespace runtime;
using data_test::Reports;

constexpr char kPath[] = "Data/BasicData/Game.dat";

class GameDat : public data_test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        InitGameBasicData();
    }
    // A complete file: 35 bytes, 13 texts, 22 shorts, as the defaults hold.
    static writers::GameDatSpec Full() {
        writers::GameDatSpec spec;
        // Byte 0 is the tile size 32 and byte 17 the code page setting 1. Setting byte 21 to 1
        // makes the screen size come from shorts 16 and 17 instead of the tile size.
        for (int i = 0; i < 35; ++i) spec.bytes.push_back(static_cast<std::int8_t>(i == 0 ? 32 : i == 17 ? 1 : 0));
        spec.bytes[21] = 1;
        for (int i = 0; i < 13; ++i) spec.texts.push_back("t" + std::to_string(i));
        spec.texts[0] = "ゲーム";
        // Shorts 15 to 18 give data version 300, a screen of 800 x 600 and editor version 314.
        // That matches the default GameEditorVersion, so loading gives no newer-data warning.
        spec.shorts.assign(22, 5);
        spec.shorts[15] = 300;
        spec.shorts[16] = 800;
        spec.shorts[17] = 600;
        spec.shorts[18] = 314;
        // On load the built text ends up as texts[2], as RoundTripsEveryForm checks.
        spec.built = "1.0";
        return spec;
    }
    int Load(const writers::GameDatSpec& spec, bool show = true) {
        PutBytes(kPath, writers::BuildGameDat(spec));
        // show decides whether failures and warnings open message boxes.
        return LoadGameBasicData(kPath, show);
    }
};

TEST_F(GameDat, DefaultsBeforeAnyFile) {
    EXPECT_EQ(GameBasic.bytes.size(), 35u);
    EXPECT_EQ(GameBasic.shorts.size(), 22u);
    EXPECT_EQ(GameBasic.texts.size(), 13u);
    EXPECT_EQ(GameBasic.utf8, -1);
    EXPECT_EQ(GameTileSize, 32);
    EXPECT_EQ(GameFrameRate, 60);
    EXPECT_EQ(GameBasic.bytes[15], 4);
    EXPECT_EQ(GameBasic.bytes[16], 4);
    EXPECT_EQ(GameCodePageSetting, 1);
    EXPECT_EQ(GameRunInBackground, 1);
    EXPECT_EQ(GameBasic.bytes[11], 6);
    EXPECT_EQ(GameBasic.bytes[34], 0);
    // After a leading 0, the default timing shorts double every two entries, starting from 1.
    const std::int16_t timing[15] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(GameBasic.shorts[static_cast<std::size_t>(i)], timing[i]) << i;
    EXPECT_EQ(GameDataVersion, 10000);
    // 640 x 480 is tile size 32 times 20 by 15, the same rule that turns tile size 48 into 960 x
    // 720.
    EXPECT_EQ(GameScreenWidth, 640);
    EXPECT_EQ(GameScreenHeight, 480);
    EXPECT_EQ(GameEditorVersion, 314);
    EXPECT_EQ(*GameTitle, TranslateUIText(u"新規ゲーム名"));
    EXPECT_EQ(GameBasic.texts[1], "0000-0000");
}

TEST_F(GameDat, RoundTripsEveryForm) {
    const struct {
        bool magic;
        std::uint8_t seeds[3];
        bool utf8;
    } forms[] = {
        {true, {0, 0, 0}, true}, {true, {0, 0, 0}, false}, {false, {5, 6, 7}, true}, {false, {0, 0, 0}, false},
        {false, {200, 0, 1}, false},
    };
    // Covers the file with and without the magic, with zero and nonzero seeds, and with texts in
    // UTF-8 or code page 932. Each form must read back the same values with no report.
    for (const auto& f : forms) {
        InitGameBasicData();
        writers::GameDatSpec spec = Full();
        spec.magic = f.magic;
        std::memcpy(spec.seeds, f.seeds, 3);
        spec.textForm = {f.utf8, 932};
        ASSERT_EQ(Load(spec), 1) << f.magic << int(f.seeds[0]) << f.utf8;
        EXPECT_EQ(GameBasic.utf8, f.utf8 ? 1 : 0);
        for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(GameBasic.texts[i], i == 2 ? "1.0" : spec.texts[i]) << i;
        EXPECT_EQ(GameBasic.bytes[0], 32);
        EXPECT_EQ(GameBasic.shorts[15], 300);
        EXPECT_EQ(GameScreenWidth, 800);
        EXPECT_EQ(GameScreenHeight, 600);
        EXPECT_TRUE(Reports().empty());
    }
}

TEST_F(GameDat, ClampsAndDerivations) {
    struct Case {
        const char* what;
        void (*edit)(writers::GameDatSpec&);
        void (*check)();
    };
    // Free width is clamped into 100..1920 and height into 100..1440, so 5000 gives 1920, 50 and
    // -3 give 100, and 30000 gives 1440. With byte 21 = 0, a positive tile size t gives 20t x 15t,
    // so 48 gives 960 x 720, while a tile size of 0 or below keeps the clamped free size. Data
    // version 10000 drops to 229 only when texts are not UTF-8. Timing shorts below 1 become 1.
    const Case cases[] = {
        {"tile 48 gives 960 x 720",
         [](writers::GameDatSpec& s) { s.bytes[0] = 48; s.bytes[21] = 0; s.shorts[16] = 5000; s.shorts[17] = 7; },
         [] { EXPECT_EQ(GameScreenWidth, 960); EXPECT_EQ(GameScreenHeight, 720); }},
        {"free size clamps width and height",
         [](writers::GameDatSpec& s) { s.shorts[16] = 5000; s.shorts[17] = 50; },
         [] { EXPECT_EQ(GameScreenWidth, 1920); EXPECT_EQ(GameScreenHeight, 100); }},
        {"negative sizes compare signed",
         [](writers::GameDatSpec& s) { s.shorts[16] = -3; s.shorts[17] = 30000; },
         [] { EXPECT_EQ(GameScreenWidth, 100); EXPECT_EQ(GameScreenHeight, 1440); }},
        {"tile size 0 keeps the clamped size",
         [](writers::GameDatSpec& s) { s.bytes[0] = 0; s.bytes[21] = 0; s.shorts[16] = 50; s.shorts[17] = 900; },
         [] { EXPECT_EQ(GameScreenWidth, 100); EXPECT_EQ(GameScreenHeight, 900); }},
        {"negative tile size keeps the clamped size",
         [](writers::GameDatSpec& s) { s.bytes[0] = -4; s.bytes[21] = 0; },
         [] { EXPECT_EQ(GameScreenWidth, 800); EXPECT_EQ(GameScreenHeight, 600); }},
        {"version 10000 becomes 229 without UTF-8",
         [](writers::GameDatSpec& s) { s.textForm.utf8 = false; s.shorts[15] = 10000; },
         [] { EXPECT_EQ(GameDataVersion, 229); }},
        {"version 10000 stays with UTF-8",
         [](writers::GameDatSpec& s) { s.shorts[15] = 10000; },
         [] { EXPECT_EQ(GameDataVersion, 10000); }},
        {"timing below 1 becomes 1",
         [](writers::GameDatSpec& s) { s.shorts[1] = 0; s.shorts[14] = -9; s.shorts[7] = 3; },
         [] { EXPECT_EQ(GameBasic.shorts[1], 1); EXPECT_EQ(GameBasic.shorts[14], 1); EXPECT_EQ(GameBasic.shorts[7], 3); }},
        {"function-key switches are overwritten",
         [](writers::GameDatSpec& s) { for (int i = 22; i <= 31; ++i) s.bytes[static_cast<std::size_t>(i)] = 7; },
         [] {
             // Bytes 22 to 31 are overwritten on load whatever the file holds: byte 23 becomes 0
             // and the rest become 1.
             for (int i = 22; i <= 31; ++i) EXPECT_EQ(GameBasic.bytes[static_cast<std::size_t>(i)], i == 23 ? 0 : 1) << i;
         }},
        {"code page 0 gives index 1 and language from byte 20",
         [](writers::GameDatSpec& s) { s.bytes[17] = 0; s.bytes[20] = 1; },
         [] { EXPECT_EQ(TextCodePageIndex, 1); EXPECT_EQ(UILanguage.load(), 1); }},
        {"code page 5 gives English whatever byte 20 holds",
         [](writers::GameDatSpec& s) { s.bytes[17] = 5; s.bytes[20] = 0; },
         [] { EXPECT_EQ(TextCodePageIndex, 5); EXPECT_EQ(UILanguage.load(), 1); }},
        {"code page 1 with byte 20 = 1 gives English",
         [](writers::GameDatSpec& s) { s.bytes[17] = 1; s.bytes[20] = 1; },
         [] { EXPECT_EQ(TextCodePageIndex, 1); EXPECT_EQ(UILanguage.load(), 1); }},
        {"code page 1 with byte 20 = 0 gives Japanese",
         [](writers::GameDatSpec& s) { s.bytes[17] = 1; s.bytes[20] = 0; },
         [] { EXPECT_EQ(TextCodePageIndex, 1); EXPECT_EQ(UILanguage.load(), 0); }},
        {"code page 12 lies outside the table",
         [](writers::GameDatSpec& s) { s.bytes[17] = 12; },
         [] { EXPECT_EQ(TextCodePageIndex, 12); EXPECT_STREQ(GameLocaleName(), ""); }},
    };
    for (const Case& c : cases) {
        InitGameBasicData();
        // UILanguage is reset to 0 in every case, so a 1 can only come from the load. A code page
        // byte of 0 becomes index 1, index 1 takes the language from byte 20, and index 5 gives 1
        // whatever byte 20 holds.
        UILanguage = 0;
        writers::GameDatSpec spec = Full();
        c.edit(spec);
        ASSERT_EQ(Load(spec), 1) << c.what;
        SCOPED_TRACE(c.what);
        c.check();
    }
}

TEST_F(GameDat, TextsFollowTheCodePageTheFileSets) {
    writers::GameDatSpec spec = Full();
    spec.bytes[17] = 2;  // Korean
    // The texts are encoded in code page 949 without UTF-8, so the load must convert them with the
    // code page that byte 17 selects.
    spec.textForm = {false, 949};
    spec.texts[3] = "굴림";
    ASSERT_EQ(Load(spec), 1);
    EXPECT_EQ(GameBasic.texts[3], "굴림");
}

TEST_F(GameDat, ShorterFilesLeaveLaterSettingsAndLongerOnesGrow) {
    // These values are set after InitGameBasicData to show that a short file leaves entries past
    // its own counts unchanged.
    GameBasic.bytes[25] = 42;
    GameBasic.texts[12] = "kept";
    writers::GameDatSpec spec = Full();
    spec.bytes.resize(20);
    spec.texts.resize(3);
    spec.shorts.resize(17);
    ASSERT_EQ(Load(spec), 1);
    EXPECT_EQ(GameBasic.bytes.size(), 35u);
    EXPECT_EQ(GameBasic.bytes[20], 0);   // the default, untouched
    EXPECT_EQ(GameBasic.bytes[21], 0);   // so the tile size gives the screen
    EXPECT_EQ(GameScreenWidth, 640);
    EXPECT_EQ(GameBasic.texts[12], "kept");
    EXPECT_EQ(GameEditorVersion, 314);

    spec = Full();
    // A longer file grows each vector to the file's counts: 40 bytes, 20 texts and 30 shorts.
    spec.bytes.resize(40, 9);
    spec.texts.resize(20, "x");
    spec.shorts.resize(30, 3);
    ASSERT_EQ(Load(spec), 1);
    EXPECT_EQ(GameBasic.bytes.size(), 40u);
    EXPECT_EQ(GameBasic.bytes[39], 9);
    EXPECT_EQ(GameBasic.texts.size(), 20u);
    EXPECT_EQ(GameBasic.shorts.size(), 30u);
}

TEST_F(GameDat, NewerDataGetsAWarningAndLoads) {
    const struct {
        std::int16_t version;
        bool show;
        bool warned;
    } cases[] = {{315, true, true}, {314, true, false}, {315, false, false}, {-1, true, false}};
    // Version 315 warns only when show is true; 314 is equal and -1 is lower, so neither of them
    // warns.
    for (const auto& c : cases) {
        host::TakeRecordedMessageBoxes();
        writers::GameDatSpec spec = Full();
        spec.shorts[18] = c.version;
        EXPECT_EQ(Load(spec, c.show), 1);
        const auto boxes = host::TakeRecordedMessageBoxes();
        ASSERT_EQ(boxes.size(), c.warned ? 1u : 0u) << c.version;
        if (c.warned) {
            const std::string text = host::Utf16ToUtf8(boxes[0].text);
            const std::string format = WideToUtf8(TranslateUITextW(
                u"編集されたゲームデータのバージョンよりRuntime.exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。\r\n"
                u"その場合は新しいRuntime.exeを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nRuntime.exeのバージョン:%s"));
            // The two versions appear as 3.15 and 3.14: the short divided by 100, written with two
            // decimals.
            EXPECT_EQ(text, FormatText(format.c_str(), "3.15", "3.14"));
            EXPECT_EQ(boxes[0].caption, TranslateUITextW(u"エラー"));
            EXPECT_EQ(boxes[0].type, host::MB_OK);
        }
    }
}

TEST_F(GameDat, MissingFileShowsABoxOnlyWhenAsked) {
    // With show false a missing file returns 0 silently. With show true it returns 0 after one
    // OK/Cancel box, and utf8 stays at -1 because nothing was read.
    EXPECT_EQ(LoadGameBasicData("Data/BasicData/none.dat", false), 0);
    EXPECT_TRUE(host::TakeRecordedMessageBoxes().empty());
    EXPECT_EQ(LoadGameBasicData("Data/BasicData/none.dat", true), 0);
    const auto boxes = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, host::MB_OKCANCEL);
    EXPECT_EQ(boxes[0].caption, host::Utf8ToUtf16(TranslateUIText(u"読み込みエラー")));
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].text),
              FormatUIText(u"基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。"
                                         u"\r\n\r\n・ファイルが存在しない。\r\n・暗号化ファイルとRuntime.exeのバージョンが異なる。", "Data/BasicData/none.dat"));
    EXPECT_EQ(GameBasic.utf8, -1);
}

TEST_F(GameDat, WrongEndByteKeepsWhatWasReadUnclamped) {
    writers::GameDatSpec spec = Full();
    // A different end byte fails the load after the values were already read. It files one report
    // that asks for saves to be flushed, and the clamps are skipped, so shorts[1] stays 0 and the
    // width stays 5000.
    spec.endByte = 0xC1;
    spec.shorts[1] = 0;
    spec.shorts[16] = 5000;
    EXPECT_EQ(Load(spec), 0);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].message,
              TranslateUIText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"));
    EXPECT_TRUE(Reports()[0].flushSaves);
    EXPECT_EQ(GameBasic.shorts[1], 0);
    EXPECT_EQ(GameScreenWidth, 5000);
    EXPECT_EQ(GameBasic.texts[0], "ゲーム");
    // With end byte 0xC3 the same spec loads.
    spec.endByte = 0xC3;
    EXPECT_EQ(Load(spec), 1);
}

TEST_F(GameDat, HostileFilesAreRefused) {
    struct Case {
        const char* what;
        void (*edit)(writers::GameDatSpec&);
    };
    const Case cases[] = {
        {"byte count past the end", [](writers::GameDatSpec& s) { s.byteCount = 0x7FFFFFFF; }},
        {"negative byte count", [](writers::GameDatSpec& s) { s.byteCount = -1; }},
        {"text count past the end", [](writers::GameDatSpec& s) { s.textCount = 100000000; }},
        {"text longer than the file", [](writers::GameDatSpec& s) { s.textCount = 14; }},
        {"short count past the end", [](writers::GameDatSpec& s) { s.shortCount = 0x40000000; }},
        {"built length near 2^31", [](writers::GameDatSpec& s) { s.builtLength = 0x7FFFFFFF; }},
        {"negative built length", [](writers::GameDatSpec& s) { s.builtLength = -2; }},
        {"end offset past the end", [](writers::GameDatSpec& s) { s.endOffset = 1 << 20; }},
        {"negative end offset", [](writers::GameDatSpec& s) { s.endOffset = -5; }},
        {"first table outside", [](writers::GameDatSpec& s) { s.firstTable = 0x7FFFFFF0; }},
        {"second table outside", [](writers::GameDatSpec& s) { s.secondTable = -1; }},
        {"table entry outside", [](writers::GameDatSpec& s) { s.firstEntry = 30000; }},
    };
    // Each edit points a count, length, offset or table entry past the file or below zero. Every
    // one must fail with exactly one report.
    for (const Case& c : cases) {
        Reports().clear();
        writers::GameDatSpec spec = Full();
        c.edit(spec);
        EXPECT_EQ(Load(spec), 0) << c.what;
        EXPECT_EQ(Reports().size(), 1u) << c.what;
    }
    Reports().clear();
    // A four-byte file also fails with one report, even with show true.
    PutBytes(kPath, {'x', 'N', 0, 0});
    EXPECT_EQ(LoadGameBasicData(kPath, true), 0);
    EXPECT_EQ(Reports().size(), 1u);
}

}  // namespace
