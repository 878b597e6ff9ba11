/*
 * Checks the Game.ini reader, writer and formatter. ParseGameIni fills five caller-supplied int32
 * targets plus globals such as Proxy, ProxyPort and ScreenShotFlag, ReadGameIni does the same from
 * the Game.ini under ExeFolder, and WriteGameIni and FormatGameIni build the file from two
 * arguments and the globals. The fixture points ExeFolder at the test's own folder, so every read
 * and write touches only that folder's Game.ini. The cases cover parsing rules, a write-then-read
 * round trip, proxy texts holding keys, missing or noisy files and a failed write.
 */
#include "runtime/shell/game_ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "runtime/core/globals.h"
#include "runtime/data/data_test_util.h"
#include "test_support/read_file.h"

namespace {

using namespace runtime;

struct Five {
    // Every target starts at -9, which no case expects, so a target the parser leaves untouched
    // would show up.
    std::int32_t start = -9, soft = -9, window = -9, sound = -9, skip = -9;
    // Pointer order is start, soft mode, window mode, sound, frame skip; the cases' columns follow
    // it.
    GameIniTargets Targets() { return {&start, &soft, &window, &sound, &skip}; }
};

class GameIni : public data_test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        // Game.ini is read and written under ExeFolder, so it points at this test's folder.
        ExeFolder = root_ + "/";
    }
    std::string FileText() const { return test_support::ReadWholeFile(root_ + "/Game.ini"); }
};

TEST_F(GameIni, ReadsEachKeyAsItsWidthAllows) {
    struct Case {
        const char* text;
        std::int32_t start, soft, window, sound, skip;
        const char *proxy, *port;
    } cases[] = {
        {"", 0, 0, 1, 3, 0, "", ""},
        {"SoftModeFlag = 1\r\n", 0, 1, 1, 3, 0, "", ""},         // spaces are removed first
        {"WindowModeFlag=-1\r\nSoftModeFlag=12\r\n", 0, 1, -1, 3, 0, "", ""},
        {"SEandBGM=2  # comment\r\n", 0, 0, 1, 2, 0, "", ""},
        {"Proxy=host:8080\r\n", 0, 0, 1, 3, 0, "host:8080", ""},
        {"Proxy=host:8080\n", 0, 0, 1, 3, 0, "host:808", ""},  // the character before LF goes
        {"FrameSkip=2\r\nFrameSkip=1\r\n", 0, 0, 1, 3, 2, "", ""},  // the first occurrence wins
        {"Proxy=xSoftModeFlag=1\r\n", 0, 1, 1, 3, 0, "xSoftModeFlag=1", ""},  // a key inside a value counts
        {"Start=12345\r\nSEandBGM=x\r\n", 12345, 0, 1, 0, 0, "", ""},
        {"Start=99999999999\r\n", 2147483647, 0, 1, 3, 0, "", ""},
        {"Start=-99999999999\r\n", -2147483647 - 1, 0, 1, 3, 0, "", ""},
        {"ProxyPort=", 0, 0, 1, 3, 0, "", ""},  // an empty value at the end reads empty
        {"ProxyPort=8", 0, 0, 1, 3, 0, "", ""},
        {"Proxy=\n", 0, 0, 1, 3, 0, "", ""},
        {"WindowModeFlag=\t0\r\n", 0, 0, 0, 3, 0, "", ""},
    };
    // Every case, the empty text included, expects the defaults 0, 0, 1, 3, 0 and empty proxy
    // texts for keys it lacks, so each parse writes every target and resets Proxy and ProxyPort
    // instead of keeping the previous case's values.
    for (const Case& c : cases) {
        Five v;
        // As the cases show, Start saturates at the int32 limits, SoftModeFlag=12 reads 1,
        // SEandBGM=x reads 0 and a one-character value at the very end reads empty.
        ParseGameIni(c.text, v.Targets());
        EXPECT_EQ(v.start, c.start) << c.text;
        EXPECT_EQ(v.soft, c.soft) << c.text;
        EXPECT_EQ(v.window, c.window) << c.text;
        EXPECT_EQ(v.sound, c.sound) << c.text;
        EXPECT_EQ(v.skip, c.skip) << c.text;
        EXPECT_EQ(Proxy, c.proxy) << c.text;
        EXPECT_EQ(ProxyPort, c.port) << c.text;
    }
    // Empty targets are allowed; these settings go only to globals.
    ParseGameIni("ScreenShotFlag=0\nF12_Reset=0\nDisplay_Number=2\nOld_DirectX_Use=1\nClipBoard_Use=0\n"
                 "MainText_to_ClipBoard=1\nSelectedText_to_ClipBoard_F2=1\n",
                 {});
    EXPECT_EQ(ScreenShotFlag, 0);
    EXPECT_EQ(F12_Reset, 0);
    EXPECT_EQ(Display_Number, 2);
    EXPECT_EQ(Old_DirectX_Use, 1);
    EXPECT_EQ(ClipBoard_Use, 0);
    EXPECT_EQ(MainText_to_ClipBoard, 1);
    EXPECT_EQ(SelectedText_to_ClipBoard_F2, 1);
}

TEST_F(GameIni, WritesFourteenLinesThatReadBackEqual) {
    SoftModeFlag = 1;
    WindowModeFlag = 0;
    SEandBGM = 2;
    Proxy = "proxy.example";
    ProxyPort = "3128";
    Display_Number = 2;
    // The two arguments come back as Start and FrameSkip in the read below.
    ASSERT_TRUE(WriteGameIni(1, 2));
    const std::string text = FileText();
    EXPECT_EQ(text, FormatGameIni(1, 2));
    // rfind at 0 checks a prefix: the first four keys in order, with a comment after the SEandBGM
    // value.
    EXPECT_EQ(text.rfind("Start=1\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\nSEandBGM=2  # ", 0), 0u);
    int lines = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 14);
    // The first LF comes right after the first CR, so the first line break is CRLF.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    // No temporary Game.ini.new is left once the write succeeds.
    EXPECT_FALSE(std::filesystem::exists(root_ + "/Game.ini.new"));
    // Cleared so the read-back values can only come from the file.
    Proxy.clear();
    ProxyPort.clear();
    Display_Number = 0;
    Five v;
    ASSERT_TRUE(ReadGameIni(v.Targets()));
    EXPECT_EQ(v.start, 1);
    EXPECT_EQ(v.soft, 1);
    EXPECT_EQ(v.window, 0);
    EXPECT_EQ(v.sound, 2);
    EXPECT_EQ(v.skip, 2);
    EXPECT_EQ(Proxy, "proxy.example");
    EXPECT_EQ(ProxyPort, "3128");
    EXPECT_EQ(Display_Number, 2);
}

// A game sets the proxy texts; what they hold must not become other settings.
TEST_F(GameIni, AProxyHoldingKeysAndLineBreaksChangesNoOtherSetting) {
    // After the round trip CR, LF and '=' are gone from both texts, so neither can start a key of
    // its own.
    Proxy = "a\r\nSoftModeFlag=1\r\nStart=1";
    ProxyPort = "80\nWindowModeFlag=0=";
    ASSERT_TRUE(WriteGameIni(0, 0));
    Five v;
    ReadGameIni(v.Targets());
    EXPECT_EQ(v.start, 0);
    EXPECT_EQ(v.soft, 0);
    EXPECT_EQ(v.window, 1);
    EXPECT_EQ(Proxy, "aSoftModeFlag1Start1");
    EXPECT_EQ(ProxyPort, "80WindowModeFlag0");
}

TEST_F(GameIni, AMissingFileOrMegabytesOfNoiseGiveTheDefaults) {
    Five v;
    ReadGameIni(v.Targets());
    EXPECT_EQ(v.start, 0);
    EXPECT_EQ(v.window, 1);
    EXPECT_EQ(v.sound, 3);
    // 3 << 20 is 3,145,728 bytes of mt19937 output with a fixed seed, so the noise is the same
    // every run.
    std::vector<std::uint8_t> noise(3 << 20);
    std::mt19937 random(7);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
        if (b == '=') b = 0;  // no key may be completed by chance
    }
    PutBytes("Game.ini", noise);
    Five n;
    ReadGameIni(n.Targets());
    EXPECT_EQ(n.start, 0);
    EXPECT_EQ(n.soft, 0);
    EXPECT_EQ(n.window, 1);
    EXPECT_EQ(n.sound, 3);
    EXPECT_EQ(n.skip, 0);
    EXPECT_EQ(ScreenShotFlag, 1);
    // A key after 5,000 bytes is read too.
    std::string big(8000, '#');
    // The key starts after 8,002 bytes of filler and line break, so a reader that stopped early
    // would miss it.
    big += "\r\nFrameSkip=2\r\n";
    PutBytes("Game.ini", std::vector<std::uint8_t>(big.begin(), big.end()));
    Five b;
    ReadGameIni(b.Targets());
    EXPECT_EQ(b.skip, 2);
}

TEST_F(GameIni, AFailedWriteShowsItsBoxAndKeepsTheOldFile) {
    ASSERT_TRUE(WriteGameIni(0, 0));
    const std::string before = FileText();
    // Writing into a folder that does not exist fails.
    ExeFolder = root_ + "/no-such-folder/";
    EXPECT_FALSE(WriteGameIni(1, 0));
    // Exactly one message box is expected for the failed write.
    const auto boxes = data_test::TakeMessageBoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。");
    ExeFolder = root_ + "/";
    // The failed write leaves the file from the first write byte for byte.
    EXPECT_EQ(FileText(), before);
}

}  // namespace
