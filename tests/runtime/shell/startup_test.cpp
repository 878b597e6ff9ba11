// Start-up: the screen derived from Game.dat, the frame factor, the preload
// rules, the archive probe and the location of the game data with its
// refusals, the start marker in Game.ini and the window titles.
#include "runtime/core/runtime_services.h"
#include "runtime/shell/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/archive_generation.h"
#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_data_discovery.h"
#include "host/testing.h"
#include "runtime/data/data_test_util.h"
#include "runtime/shell/debug_window.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/game_ini.h"
#include "runtime/shell/game_location.h"
#include "runtime/shell/window_title.h"
#include "runtime/state/screen_state.h"
#include "vudav/file/archive_fs.h"
#include "writers/archive_writer.h"
#include "writers/game_dat_writer.h"
#include "writers/truetype_writer.h"
#include "test_support/demo_game.h"
#include "test_support/read_file.h"

namespace {

using namespace runtime;

TEST(StartUpScreen, SizeScaleAndSnapping) {
    struct Case {
        int tile, snap, w, h;
        int tileSize, scale, width, height;
    } cases[] = {
        {32, 0, 640, 480, 32, 1, 640, 480},
        {16, 0, 320, 240, 16, 2, 640, 480},
        {48, 0, 800, 600, 48, 1, 800, 600},
        {40, 0, 700, 500, 40, 1, 700, 500},
        {33, 0, 640, 480, 32, 1, 640, 480},   // another tile size keeps 32
        {32, 1, 700, 500, 32, 1, 640, 480},   // 80 from 640 x 480, 200 from 800 x 600
        {32, 1, 720, 540, 32, 1, 640, 480},   // a tie: the earlier entry
        {32, 2, 330, 250, 32, 2, 640, 480},   // snapped to 320 x 240, doubled
        {32, 1, 1279, 721, 32, 1, 1280, 720},
        {32, 1, 100000, 100000, 32, 1, 100000, 100000},  // no sum below 99,999: unsnapped
    };
    for (const Case& c : cases) {
        const ScreenSettings s = ComputeScreenSettings(c.tile, c.snap, c.w, c.h);
        EXPECT_EQ(s.tileSize, c.tileSize) << c.w << "x" << c.h;
        EXPECT_EQ(s.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(s.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.height) << c.w << "x" << c.h;
    }
}

TEST(StartUpScreen, FrameFactorIsAtLeastOne) {
    const std::pair<int, int> cases[] = {{0, 60}, {-5, 60}, {1, 60}, {30, 2}, {60, 1}, {120, 1}, {127, 1}};
    for (const auto& [rate, factor] : cases) EXPECT_EQ(ComputeFrameFactor(rate), factor) << rate;
}

TEST(StartUpScreen, FrameSkipIsHeldToItsLevels) {
    const struct {
        int value, level;
        float rate;
    } cases[] = {{0, 0, 1.0f}, {1, 1, 0.5f}, {2, 2, 0.25f}, {7, 2, 0.25f}, {-3, 0, 1.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(LimitFrameSkip(c.value), c.level) << c.value;
        EXPECT_EQ(DrawRateForFrameSkip(LimitFrameSkip(c.value)), c.rate) << c.value;
    }
}

TEST(StartUpPreload, BudgetAndSizes) {
    EXPECT_EQ(PreloadBudget(1000), 600u);
    EXPECT_EQ(PreloadBudget(std::uint64_t(16) << 30), 3145728000u);  // 3000 MiB at most
    const std::uint64_t mib = 1 << 20;
    EXPECT_FALSE(PreloadFits(0, 1000 * mib));
    EXPECT_TRUE(PreloadFits(100 * mib, 1000 * mib));
    EXPECT_FALSE(PreloadFits(128 * mib, 1000 * mib));  // 128 MiB and more stay on disk
    EXPECT_FALSE(PreloadFits(10 * mib, 10 * mib));     // the budget must exceed the size
    // In a folder the budget shrinks by each archive preloaded.
    std::uint64_t budget = PreloadBudget(200 * mib);  // 120 MiB
    int preloaded = 0;
    for (std::uint64_t size : {100 * mib, 30 * mib, 10 * mib}) {
        if (!PreloadFits(size, budget)) continue;
        budget -= size;
        ++preloaded;
    }
    EXPECT_EQ(preloaded, 2);
}

TEST(StartUpMonitors, CollectsUpToTheCapacity) {
    std::int32_t items[2][4] = {};
    MonitorRectList list{items, 0, 2};
    host::RECT r{1, 2, 3, 4};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CollectMonitorRect(nullptr, nullptr, &r, reinterpret_cast<host::LPARAM>(&list)), 1);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(items[1][3], 4);
}

std::vector<std::uint8_t> Archive(std::uint16_t word, std::uint16_t version = 8) {
    writers::ArchiveWriterOptions options;
    options.GenerationWord = word;
    options.KeyString = ArchiveGenerationKeyText(ArchiveGenerationOfWord(word));
    writers::ArchiveWriter writer(options);
    const char text[] = "hello";
    writer.AddFile("BasicData\\a.txt", text, sizeof text);
    std::vector<std::uint8_t> bytes = writer.Build();
    bytes[2] = static_cast<std::uint8_t>(version);
    bytes[3] = static_cast<std::uint8_t>(version >> 8);
    return bytes;
}

class StartUp : public data_test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        ExeFolder = root_ + "/";
        GameDataRoot = ExeFolder + DataFolder;
        SetWindowTitleObserver(&RecordTitle);
        Titles().clear();
        if (const char* v = std::getenv("LC_ALL")) savedLocale_ = v;
        // The library's start stands in, so the demo's window images cannot
        // become graphs: their reports are shown and left at once.
        SetErrorWindowWaits(false);
    }
    void TearDown() override {
        SetErrorWindowWaits(true);
        if (savedLocale_.empty()) ::unsetenv("LC_ALL");
        else ::setenv("LC_ALL", savedLocale_.c_str(), 1);
        GameFolderTest::TearDown();
    }
    static std::vector<std::pair<int, std::u16string>>& Titles() {
        static std::vector<std::pair<int, std::u16string>> titles;
        return titles;
    }
    static void RecordTitle(int step, const std::u16string& title) { Titles().emplace_back(step, title); }
    static int& InitCalls() {
        static int calls = 0;
        return calls;
    }
    static int& StartSeen() {
        static int start = -1;
        return start;
    }
    // The library's start that fails, after noting the start marker on disk.
    static int FailingInit() {
        ++InitCalls();
        const std::string text = test_support::ReadWholeFile(ExeFolder + "Game.ini");
        const std::size_t at = text.find("Start=");
        StartSeen() = at == std::string::npos ? 0 : ReadIniNumber(text.substr(at + 6), 0);
        return -1;
    }
    std::string FileText(const std::string& rel) const {
        return test_support::ReadWholeFile(root_ + "/" + rel);
    }
    int Run(const std::string& commandLine = "") {
        InitCalls() = 0;
        StartSeen() = -1;
        StartOptions options;
        options.gameFolder = root_ + "/";
        options.commandLine = commandLine;
        options.initLibrary = &FailingInit;
        const int result = RunGame(options);
        host::SetCurrentDirectoryW(Root16().c_str());
        return result;
    }
    // A start that gets through: the library's start stands in, and no
    // frame runs.
    static int PassingInit() {
        ++InitCalls();
        return 0;
    }
    // The demo game's data (databases included), then our own Game.dat.
    void PutGame(int midiByte = 0) {
        ASSERT_TRUE(test_support::CopyDemoGame(root_));
        PutGameDat(midiByte);
    }
    int RunThrough(std::uint64_t availableMemory = 0) {
        InitCalls() = 0;
        StartOptions options;
        options.gameFolder = root_ + "/";
        options.initLibrary = &PassingInit;
        options.exitAfterFrames = -1;
        options.availableMemory = availableMemory;
        const int result = RunGame(options);
        host::SetCurrentDirectoryW(Root16().c_str());
        return result;
    }
    void PutGameDat(int midiByte = 0) {
        writers::GameDatSpec spec;
        spec.bytes.assign(35, 0);
        spec.bytes[3] = static_cast<std::int8_t>(midiByte);
        spec.bytes[0] = 32;
        spec.texts.assign(13, "");
        spec.texts[0] = "Title";
        spec.shorts.assign(22, 0);
        spec.shorts[16] = 640;
        spec.shorts[17] = 480;
        PutBytes("Data/BasicData/Game.dat", writers::BuildGameDat(spec));
    }
    std::string savedLocale_;
};

TEST_F(StartUp, ProbeCodes) {
    PutBytes("g0.nisk", Archive(0));
    PutBytes("g300.nisk", Archive(300));
    PutBytes("g314.nisk", Archive(314));
    PutBytes("g315.nisk", Archive(315));
    PutBytes("v7.nisk", Archive(0, 7));
    PutBytes("text.nisk", {'h', 'e', 'l', 'l', 'o'});
    std::vector<std::uint8_t> cut = Archive(300);
    cut.resize(40);
    PutBytes("cut.nisk", cut);
    PutBytes("one.nisk", {0x44});
    PutBytes("Folder/x.txt", {1});
    PutBytes("File", {1});
    std::filesystem::create_directories(root_ + "/NoDot");
    // A dot in a folder above the name is no extension.
    std::filesystem::create_directories(root_ + "/in.folder/NoDot");
    const std::pair<const char*, int> cases[] = {
        {"g0.nisk", 10},     {"g300.nisk", 11},  {"g314.nisk", 12}, {"g315.nisk", -3}, {"v7.nisk", 9},
        {"text.nisk", -2},   {"cut.nisk", -2},   {"one.nisk", -2},  {"Folder.nisk", 0}, {"File.x", 0},
        {"Missing.nisk", -1}, {"NoDot", 0},      {"Gone", -1},      {"in.folder/NoDot", 0}, {"in.folder/Gone", -1},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(ProbeArchive(root_ + "/" + name), code) << name;
    // Relative to the current folder too.
    EXPECT_EQ(ProbeArchive("g300.nisk"), 11);
}

TEST_F(StartUp, GenerationKeyTextsDiffer) {
    EXPECT_NE(ArchiveGenerationKeyText(10), ArchiveGenerationKeyText(11));
    EXPECT_NE(ArchiveGenerationKeyText(11), ArchiveGenerationKeyText(12));
    EXPECT_LE(ArchiveGenerationKeyText(12).size(), 63u);
    EXPECT_EQ(ArchiveGenerationKeyText(9), "");
    EXPECT_EQ(ArchiveGenerationWord(11), 300);
}

// Each refusal shows its box and starts no library; the boxes follow the
// system locale's language.
TEST_F(StartUp, RefusalsShowTheirBoxAndEndStartUp) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
        std::string japanese, english;
    } cases[] = {
        {"no data", {}, "以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n " + root_ + "/Data/",
         "The following game data folder could not be found"},
        {"unknown whole", {{"Data.nisk", Archive(315)}},
         "以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n " + root_ + "/Data.nisk",
         "Failed to load the following game d"},
        {"whole not an archive", {{"Data.nisk", {1, 2, 3}}},
         "以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止します。\r\n\r\n " +
             root_ + "/Data.nisk",
         ""},
        {"two generations", {{"Data/A.nisk", Archive(300)}, {"Data/B.nisk", Archive(314)}}, "以下の2つの暗号化データの種類が異なります。", ""},
        {"unknown in folder", {{"Data/A.nisk", Archive(315)}}, "以下の暗号化データは、現在の Runtime.exe では", ""},
        {"too old in folder", {{"Data/A.nisk", Archive(0, 7)}},
         "以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断します。\r\n\r\n A.nisk", ""},
    };
    for (const Case& c : cases) {
        for (const char* language : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
            std::filesystem::remove_all(root_ + "/Data");
            std::filesystem::remove(root_ + "/Data.nisk");
            for (const auto& [name, bytes] : c.files) PutBytes(name, bytes);
            ::setenv("LC_ALL", language, 1);
            EXPECT_EQ(Run(), -1) << c.what;
            EXPECT_EQ(InitCalls(), 0) << c.what;
            const auto boxes = host::TakeRecordedMessageBoxes();
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_EQ(host::Utf16ToUtf8(boxes[0].caption), "Error!");
            const std::string text = host::Utf16ToUtf8(boxes[0].text);
            const std::string& expected = language[0] == 'j' ? c.japanese : c.english;
            EXPECT_EQ(text.rfind(expected, 0), 0u) << c.what << ": " << text;
            if (language[0] == 'e') {
                EXPECT_EQ(text.find("起動"), std::string::npos) << c.what << ": " << text;
            }
        }
    }
    // The mismatch names the first archive listed, then the other.
    std::filesystem::remove_all(root_ + "/Data");
    PutBytes("Data/A.nisk", Archive(300));
    PutBytes("Data/B.nisk", Archive(314));
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    Run();
    const auto boxes = data_test::TakeMessageBoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    const bool aFirst = boxes[0].find(" A.nisk\r\n\r\n B.nisk") != std::string::npos;
    const bool bFirst = boxes[0].find(" B.nisk\r\n\r\n A.nisk") != std::string::npos;
    EXPECT_TRUE(aFirst || bFirst) << boxes[0];
}

// Loose, whole-folder and per-folder data get through the location to the
// library's start; a stray file that is no archive listed with archives
// does not end start-up.
TEST_F(StartUp, AcceptedShapesReachTheLibrary) {
    const std::vector<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>> shapes = {
        {{"Data/loose.txt", {1}}},
        {{"Data.nisk", Archive(300)}, {"Data/B.nisk", Archive(314)}},  // the whole-folder archive wins
        {{"Data/A.nisk", Archive(314)}, {"Data/B.nisk", Archive(314)}, {"Data/zz.nisk", {9, 9}}},
        {{"Data/Empty/x", {}}},
    };
    ::setenv("LC_ALL", "C", 1);
    for (const auto& files : shapes) {
        std::filesystem::remove_all(root_ + "/Data");
        std::filesystem::remove(root_ + "/Data.nisk");
        for (const auto& [name, bytes] : files) PutBytes(name, bytes);
        PutGameDat();
        EXPECT_EQ(Run(), -1);
        EXPECT_EQ(InitCalls(), 1) << files[0].first;
        host::TakeRecordedMessageBoxes();
    }
    // -f names another data folder.
    std::filesystem::remove_all(root_ + "/Data");
    PutBytes("Alt/BasicData/x", {1});
    Run("-f Alt");
    EXPECT_EQ(InitCalls(), 1);
    EXPECT_EQ(GameDataRoot, root_ + "/Alt/");
}

TEST_F(StartUp, TheStartMarkerIsOneWhileTheLibraryStarts) {
    PutGameDat();
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(StartSeen(), 1);
    EXPECT_EQ(FileText("Game.ini").rfind("Start=0\r\n", 0), 0u);
    auto boxes = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].caption), TranslateUIText(u"エラー"));
    // The Game.dat written here asks for the Japanese texts.
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].text).rfind("起動に失敗しました。\r\n", 0), 0u) << host::Utf16ToUtf8(boxes[0].text);
    EXPECT_EQ(ShutdownRuntime(-1), 1);

    // A start marker found: the hint, a window whatever Game.ini says.
    const std::string marked = "Start=1\r\nWindowModeFlag=0\r\n";
    PutBytes("Game.ini", std::vector<std::uint8_t>(marked.begin(), marked.end()));
    Run();
    EXPECT_EQ(WindowModeFlag, 1);
    boxes = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].caption), TranslateUIText(u"起動中です、初期化処理を行っています"));
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].text).rfind("前回の起動失敗を検知しました。\r\n", 0), 0u);
    EXPECT_NE(host::Utf16ToUtf8(boxes[0].text).find("「SoftModeFlag=1」に書き替える。"), std::string::npos);

    // In software mode the marker is not written.
    const std::string soft = "SoftModeFlag=1\r\n";
    PutBytes("Game.ini", std::vector<std::uint8_t>(soft.begin(), soft.end()));
    Run();
    EXPECT_EQ(StartSeen(), 0);
    host::TakeRecordedMessageBoxes();
}

TEST_F(StartUp, TitlesOfTheGameAndTheGauge) {
    GameBasic.texts.assign(13, "");
    GameBasic.texts[0] = "Quest<SOFT>";
    GameBasic.texts[8] = " II";
    UILanguage = 0;
    SoftModeFlag = 1;
    EXPECT_EQ(WindowTitleText(-1), "Quest II　 　 F4:画面変更 / F8:情報変更");
    EXPECT_EQ(WindowTitleText(0), "起動中です、初期化処理を行っています □ □ □ □   【ソフトウェアモード】");
    SoftModeFlag = 0;
    EXPECT_EQ(WindowTitleText(4), "起動中です、初期化処理を行っています ■ ■ ■ ■   ");
    EXPECT_EQ(WindowTitleText(1), "起動中です、初期化処理を行っています ■ □ □ □   ");
    UILanguage = 1;
    EXPECT_EQ(WindowTitleText(2).find("起動"), std::string::npos);
}

// The whole start-up with the library's start standing in: the titles in
// order, the fonts of both folders, the download folder merged, Game.ini
// written with the start marker cleared.
TEST_F(StartUp, AStartThatGetsThroughSetsItsTitlesFontsAndGameIni) {
    PutGame();
    PutBytes("Data/BasicData/x.txt", {1});
    PutBytes("Data/_NetDownloadData/BasicData/x.txt", {2});
    PutBytes("Data/_NetDownloadData/New/y.txt", {3});
    writers::TrueTypeFont beside, inData;
    beside.Family = u"VdStart Beside";
    beside.Glyphs = {{0, 500, {{50, 0, 450, 700}}}, {u'A', 500, {{100, 0, 400, 700}}}};
    inData = beside;
    inData.Family = u"VdStart InData";
    PutBytes("a.ttf", writers::WriteTrueTypeFont(beside));
    PutBytes("b.ttc", {0});  // not a font: its failure is ignored
    PutBytes("Data/c.ttf", writers::WriteTrueTypeFont(inData));
    PutBytes("Data/not_a_font.txt", {0});
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(RunThrough(), 0);
    EXPECT_EQ(InitCalls(), 1);
    EXPECT_EQ(GetExeFolder(), root_ + "/");  // the key file is looked for in the game folder
    std::vector<int> steps;
    for (const auto& [step, title] : Titles()) steps.push_back(step);
    EXPECT_EQ(steps, (std::vector<int>{-1, 0, 1, 2, 3, 4, -1}));
    EXPECT_EQ(host::Utf16ToUtf8(Titles().back().second).rfind("Title", 0), 0u);
    EXPECT_EQ(PrivateFontNames, (std::vector<std::u16string>{u"a.ttf", u"b.ttc", u"Data/c.ttf"}));
    auto registered = [](const char16_t* family) {
        const auto families = host::PrivateFontFamilies();
        return std::find(families.begin(), families.end(), family) != families.end();
    };
    EXPECT_TRUE(registered(u"VdStart Beside"));
    EXPECT_TRUE(registered(u"VdStart InData"));
    EXPECT_EQ(FileText("Data/BasicData/x.txt"), std::string(1, '\2'));
    EXPECT_EQ(FileText("Data/New/y.txt"), std::string(1, '\3'));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/Data/_NetDownloadData"));
    EXPECT_EQ(FileText("Game.ini").rfind("Start=0\r\n", 0), 0u);
    EXPECT_EQ(FrameFactor, 60);  // a frame rate of 0 counts as 1
    // Dirty saves are written first on every ending, before anything is released.
    static std::size_t fontsAtFlush = 0;
    static int flushes = 0;
    fontsAtFlush = 0;
    flushes = 0;
    SetFlushSavesHook([] {
        ++flushes;
        fontsAtFlush = PrivateFontNames.size();
    });
    EXPECT_EQ(ShutdownRuntime(0), 0);
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(fontsAtFlush, 3u);
    EXPECT_TRUE(PrivateFontNames.empty());
    EXPECT_FALSE(registered(u"VdStart Beside"));
    EXPECT_FALSE(registered(u"VdStart InData"));
    EXPECT_TRUE(host::TakeRecordedMessageBoxes().empty());
}

TEST_F(StartUp, ArchivesArePreloadedWithinTheBudget) {
    PutGame();
    PutBytes("Data/A.nisk", Archive(300));
    PutBytes("Data/B.nisk", Archive(300));
    const std::uint64_t archive = Archive(300).size();
    struct Case {
        std::uint64_t memory;
        std::size_t preloaded;
    } cases[] = {{std::uint64_t(1) << 30, 2}, {0x10, 0}, {(archive * 3 + 2) * 10 / 6 / 2 + 1, 1}};
    for (const Case& c : cases) {
        RunThrough(c.memory);
        EXPECT_EQ(PreloadedArchives.size(), c.preloaded) << c.memory;
        for (const std::string& path : PreloadedArchives) EXPECT_EQ(path.rfind(root_ + "/Data/", 0), 0u);
        ShutdownRuntime(0);
        for (const std::string& path : PreloadedArchives) VuDav::ReleasePreloadedArchive(path.c_str());
    }
    // The whole-folder archive alone.
    PutBytes("Data.nisk", Archive(300));
    RunThrough(std::uint64_t(1) << 30);
    EXPECT_EQ(PreloadedArchives, std::vector<std::string>{root_ + "/Data.nisk"});
    for (const std::string& path : PreloadedArchives) VuDav::ReleasePreloadedArchive(path.c_str());
    ShutdownRuntime(0);
    host::TakeRecordedMessageBoxes();
}

// The MIDI player is bound only when the game plays MIDI; the kept entries
// are the host module's own, found by name.
TEST_F(StartUp, TheMidiPlayerIsBoundOnlyForAGameWithMidi) {
    ::setenv("LC_ALL", "C", 1);
    // The device is not opened here: the test needs no synth.
    host::WithholdExport("GuruGuruSMF4.dll", "GGS4OpenDevice");
    PutGame(0);
    RunThrough();
    EXPECT_EQ(GetMidiPlayer().Play, nullptr);
    EXPECT_EQ(MidiAvailable, 1);
    ShutdownRuntime(0);
    PutGameDat(1);
    RunThrough();
    EXPECT_EQ(GetMidiPlayer().Play, &host::GGS4Play);
    EXPECT_EQ(GetMidiPlayer().AddListFromMemory, &host::GGS4AddListFromMemory);
    EXPECT_EQ(GetMidiPlayer().ClearList, &host::GGS4ClearList);
    EXPECT_EQ(GetMidiPlayer().GetSmfInformation, &host::GGS4GetSmfInformation);
    EXPECT_EQ(GetMidiPlayer().OpenDevice, nullptr);
    EXPECT_EQ(MidiAvailable, 1);
    EXPECT_TRUE(host::TakeRecordedMessageBoxes().empty());
    ShutdownRuntime(0);
    host::WithholdExport("GuruGuruSMF4.dll", "GGS4OpenDevice", false);
    // Without the module: the box, and no MIDI.
    GetMidiPlayer() = MidiPlayer();
    host::WithholdModule("GuruGuruSMF4.dll");
    RunThrough();
    host::WithholdModule("GuruGuruSMF4.dll", false);
    EXPECT_EQ(MidiAvailable, 0);
    EXPECT_EQ(GetMidiPlayer().Play, nullptr);
    const auto boxes = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].caption), TranslateUIText(u"初期化失敗"));
    ShutdownRuntime(0);
}

// The special command's restart, in a child process: the dirty saves and
// Game.ini are written, then the player's program (here a recorder that
// notes what it sees) starts again from the game folder with the same
// words, and the process ends with 0.
TEST_F(StartUp, TheRestartWritesSavesAndGameIniThenStartsThePlayerAgain) {
    PutGame();
    const std::string recorder = root_ + "/recorder.sh";
    std::ofstream(recorder) << "#!/bin/sh\n"
                               "{ pwd -P; for w in \"$@\"; do printf '[%s]\\n' \"$w\"; done; cat flushed.txt;\n"
                               "  grep -c '^FrameSkip=2' Game.ini; grep -c '^Start=0' Game.ini; } > restart.part\n"
                               "mv restart.part restart.txt\n";
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    EXPECT_EQ(RunThrough(), 0);
    SetRestartCommand({recorder, {"--game", root_ + "/", "Test_Of_Main", "two words"}});
    EXPECT_EXIT(
        {
            SetFlushSavesHook([] { std::ofstream(ExeFolder + "flushed.txt") << "flushed\n"; });
            GameScreenState.FrameSkipLevel = 2;
            // Elsewhere than the game folder: the restart starts from there.
            host::SetCurrentDirectoryW(u"/");
            RestartProgram();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    for (int i = 0; i < 500 && !std::filesystem::exists(root_ + "/restart.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(FileText("restart.txt"), std::filesystem::canonical(root_).string() + "\n[--game]\n[" + root_ +
                                           "/]\n[Test_Of_Main]\n[two words]\nflushed\n1\n1\n");
    SetFlushSavesHook(nullptr);
    ShutdownRuntime(0);
}

}  // namespace
