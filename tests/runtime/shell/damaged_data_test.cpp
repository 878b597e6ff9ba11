// Damaged game data as a new user meets it: the demo game with one file cut
// short, replaced by random bytes or with a bit flipped, run by the player.
// Each case gives what the user sees (the message boxes, which a headless
// run writes to standard error, and the report lines of Log.txt) and the
// exit code; and the game folder holds what it held, but for the log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/demo_game.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// FlatWebp puts in the file's place a valid WebP of 16384 x 16384 pixels in
// 30 bytes (a saved fuzz input): more pixels than its bytes justify.
enum class Damage { Cut, Random, FlipHeader, FlipBody, Missing, FlatWebp };

const char* Name(Damage d) {
    switch (d) {
    case Damage::Cut: return "cut";
    case Damage::Random: return "random";
    case Damage::FlipHeader: return "flip@10";
    case Damage::FlipBody: return "flip@2/3";
    case Damage::Missing: return "missing";
    case Damage::FlatWebp: return "flat-webp";
    }
    return "";
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Spoil(const std::string& path, Damage damage) {
    if (damage == Damage::Missing) {
        fs::remove(path);
        return;
    }
    if (damage == Damage::FlatWebp) {
        WriteAll(path, test_support::ReadWholeFile(std::string(TEST_SOURCE_DIR) +
                                                   "/../fuzz/regressions/image_platform/webp_valid_flat_16384x16384.webp"));
        return;
    }
    std::string bytes = test_support::ReadWholeFile(path);
    switch (damage) {
    case Damage::Cut: bytes.resize(bytes.size() / 2); break;
    case Damage::Random: {
        std::mt19937 random(7);
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        break;
    }
    case Damage::FlipHeader: bytes[10] = static_cast<char>(bytes[10] ^ 0x10); break;
    case Damage::FlipBody: bytes[bytes.size() * 2 / 3] = static_cast<char>(bytes[bytes.size() * 2 / 3] ^ 0x10); break;
    case Damage::Missing:
    case Damage::FlatWebp: break;
    }
    WriteAll(path, bytes);
}

// Every file of the folder with its bytes, the logs and the player's own
// settings file aside.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (name == "Log.txt" || name == "Game_ErrorLog.txt" || name == "Game.ini") continue;
        files[name] = entry.is_regular_file() ? test_support::ReadWholeFile(entry.path().string()) : std::string("<folder>");
    }
    return files;
}

// "[message box] caption: first line of the text" for each box written.
std::vector<std::string> Boxes(const std::string& errors) {
    std::vector<std::string> boxes;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[message box] ", 0) == 0) boxes.push_back(line.substr(14));
    }
    return boxes;
}

struct Case {
    const char* file;  // below Data/
    Damage damage;
    const char* box;   // start of the one box shown ("caption: text"), or null for none
    const char* log;   // a report line part Log.txt holds, or null for none asked
    int exitCode;
    // How often the box is shown: in test play the title entry loads the
    // databases again after start-up, and the changeable one once more.
    int boxCount = 1;
};

// What the user sees. Common events that cannot be loaded end the game
// with exit code 1. A bit flipped inside the records of a file whose
// check byte is not kept (the demo's files are plain) can change a value
// and still read as good data: those cases start without a word. A tileset
// picture that does not decode is reported in the error band (left at once
// in a headless run) and its tiles are not drawn.
const Case kCases[] = {
    {"BasicData/DataBase.dat", Damage::Cut, "MsgBox: データベースファイル", nullptr, 0, 2},
    {"BasicData/DataBase.dat", Damage::Random, "MsgBox: データベースファイル", nullptr, 0, 2},
    {"BasicData/DataBase.dat", Damage::FlipHeader, "MsgBox: データベースファイル", nullptr, 0, 2},
    {"BasicData/DataBase.dat", Damage::FlipBody, nullptr, nullptr, 0},
    {"BasicData/CDataBase.dat", Damage::Cut, "MsgBox: データベースファイル", nullptr, 0, 3},
    {"BasicData/CDataBase.dat", Damage::Random, "MsgBox: データベースファイル", nullptr, 0, 3},
    {"BasicData/CDataBase.dat", Damage::FlipHeader, "MsgBox: データベースファイル", nullptr, 0, 3},
    {"BasicData/CDataBase.dat", Damage::FlipBody, nullptr, nullptr, 0},
    {"BasicData/CommonEvent.dat", Damage::Cut, "Error: コモンイベントファイル \"Data/BasicData/CommonEvent.dat\"が破損しています。", nullptr, 1},
    {"BasicData/CommonEvent.dat", Damage::Random, "Error: コモンイベントファイル \"Data/BasicData/CommonEvent.dat\"が破損しています。", nullptr, 1},
    {"BasicData/CommonEvent.dat", Damage::FlipHeader, "Error: コモンイベントファイル \"Data/BasicData/CommonEvent.dat\"が破損しています。", nullptr, 1},
    // Where the flipped bit lands moves as the demo's common events change:
    // today in a value the reader takes as it stands, which still reads as
    // good data.
    {"BasicData/CommonEvent.dat", Damage::FlipBody, nullptr, nullptr, 0},
    {"BasicData/TileSetData.dat", Damage::Cut, "ファイル読み込みエラー: タイルセットデータの読み込みに失敗しました", nullptr, 0},
    {"BasicData/TileSetData.dat", Damage::Random, "ファイル読み込みエラー: タイルセットデータの読み込みに失敗しました", nullptr, 0},
    {"BasicData/TileSetData.dat", Damage::FlipHeader, "ファイル読み込みエラー: タイルセットデータの読み込みに失敗しました", nullptr, 0},
    {"BasicData/TileSetData.dat", Damage::FlipBody, nullptr, nullptr, 0},
    {"BasicData/TileSetData.dat", Damage::Missing, nullptr, nullptr, 0},
    // A damaged Game.dat is told in a box too, and the game starts on the
    // settings read so far and the defaults.
    {"BasicData/Game.dat", Damage::Cut, "読み込みエラー: 基本情報データ Game.dat が破損しているか", "基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません\r\n", 0},
    // Random bytes also pick the language of the report.
    {"BasicData/Game.dat", Damage::Random, "Read Error: The basic info data Game.dat is corrupted", "The basic info data Game.dat is corrupted, or this executable is too old to read it\r\n", 0},
    {"BasicData/Game.dat", Damage::FlipHeader, "読み込みエラー: 基本情報データ Game.dat が破損しているか", "基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません\r\n", 0},
    {"BasicData/Game.dat", Damage::FlipBody, "読み込みエラー: 基本情報データ Game.dat が破損しているか", "基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません\r\n", 0},
    // Missing: looked for at both places, each told; the language is then
    // the system's (English here).
    {"BasicData/Game.dat", Damage::Missing, "Read Error: Cannot locate basic info data", nullptr, 0, 2},
    {"BasicData/SysDataBase.dat", Damage::Cut, "MsgBox: データベースファイル", nullptr, 0, 2},
    // A database file that is not there ends the game.
    {"BasicData/DataBase.dat", Damage::Missing, "読み込みエラー: データベースファイル読み込みに失敗、強制終了します。", nullptr, 1},
    {"BasicData/CommonEvent.dat", Damage::Missing, "読み込みエラー: コモンイベントデータの読み込みに失敗しました", nullptr, 1},
    // The start map damaged or missing: its box, and the game ends after
    // the frame.
    {"MapData/Demo.mps", Damage::Cut, "マップ移動エラー: エラー：マップデータ MapData/Demo.mps が破損しているか", nullptr, 0},
    {"MapData/Demo.mps", Damage::Random, "マップ移動エラー: エラー：マップデータ MapData/Demo.mps が破損しているか", nullptr, 0},
    {"MapData/Demo.mps", Damage::Missing, "読み込みエラー: マップファイル", nullptr, 0},
    // A picture or a sound that does not decode: reported while the game
    // runs on (a picture in the error band and Log.txt, a sound in Log.txt).
    {"CharaChip/demo_hero.png", Damage::Cut, nullptr, "【アクセスエラー】ファイルにアクセスできませんでした。", 0},
    {"CharaChip/demo_hero.png", Damage::FlatWebp, nullptr, "【アクセスエラー】ファイルにアクセスできませんでした。", 0},
    {"BGS/demo_wind.wav", Damage::Random, nullptr, nullptr, 0},
    {"MapChip/demo_tiles.png", Damage::Cut, nullptr, "【アクセスエラー】ファイルにアクセスできませんでした。", 0},
    {"MapChip/demo_tiles.png", Damage::Random, nullptr, "【アクセスエラー】ファイルにアクセスできませんでした。", 0},
    {"MapChip/demo_tiles.png", Damage::FlipHeader, nullptr, "【アクセスエラー】ファイルにアクセスできませんでした。", 0},
    {"MapChip/demo_tiles.png", Damage::FlipBody, nullptr, "【アクセスエラー】ファイルにアクセスできませんでした。", 0},
};

// One test a case, so the player runs (two dozen, each a whole start under
// the sanitizers) spread over the test run's jobs.
class DamagedGameDataCase : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedGameDataCase, EachDamageReachesItsReportAndLeavesTheFolderAlone) {
    const Case& c = GetParam();
    test_support::TempDir dir("vddamaged");
    const std::string game = dir.Path() + "/game";
    // The damage's places were chosen in the files of the game without its title.
    ASSERT_TRUE(test_support::CopyDemoGame(game, false));
    Spoil(game + "/Data/" + c.file, c.damage);
    const auto before = Snapshot(game);
    const std::string errors = dir.Path() + "/stderr.txt";
    // Drawn in software unless the run names a back end: left to choose, each
    // player would make a GL context of its own only to ask what it draws on.
    const std::string command = "cd '" + dir.Path() +
                                "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_EXIT_AFTER_FRAMES=3 VUDAV_GRAPHICS=${VUDAV_GRAPHICS:-software} " +
                                std::string(PLAYER) + " --game '" + game + "' Test_Of_Main >/dev/null 2>'" + errors + "'";
    // Another test's player on the demo game (same title, same window
    // class) refuses this one as a second copy: then it is run again.
    int status = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1 ||
            test_support::ReadWholeFile(errors).find("already running") == std::string::npos)
            break;
        ::usleep(200000);
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const int exitCode = WEXITSTATUS(status);
    const std::vector<std::string> boxes = Boxes(test_support::ReadWholeFile(errors));
    const std::string log = test_support::ReadWholeFile(game + "/Log.txt");

    EXPECT_EQ(exitCode, c.exitCode);
    if (c.box) {
        ASSERT_EQ(boxes.size(), static_cast<std::size_t>(c.boxCount)) << test_support::ReadWholeFile(errors);
        for (const std::string& box : boxes) EXPECT_EQ(box.rfind(c.box, 0), 0u) << box;
    } else {
        EXPECT_TRUE(boxes.empty()) << boxes[0];
    }
    if (c.log) {
        EXPECT_NE(log.find(c.log), std::string::npos) << log.substr(0, 2000);
    }
    EXPECT_TRUE(Snapshot(game) == before) << "the game folder changed";
    // What the user saw, for the record.
    std::printf("%-26s %-9s -> exit %d; box: %s; log report: %s\n", c.file, Name(c.damage), exitCode,
                boxes.empty() ? "none" : boxes[0].c_str(),
                c.log && log.find(c.log) != std::string::npos ? c.log : "none asked");
}

// A data file whose check byte no longer fits (a seed set, a bit of the
// body flipped) meets the damage rule at start-up, while the error window
// drops reports: the box "Error!" says why the game ends, exit code 1, and
// the file is renamed ".broken".
TEST(DamagedGameData, TheDamageRuleAtStartUpSaysWhyInABox) {
    test_support::TempDir dir("vddamaged");
    const std::string game = dir.Path() + "/game";
    ASSERT_TRUE(test_support::CopyDemoGame(game));
    const std::string file = game + "/Data/BasicData/DataBase.dat";
    Spoil(file, Damage::FlipBody);
    std::string bytes = test_support::ReadWholeFile(file);
    bytes[0] = 5;  // a seed: the check byte is tested
    WriteAll(file, bytes);
    const std::string errors = dir.Path() + "/stderr.txt";
    const std::string command = "cd '" + dir.Path() +
                                "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_EXIT_AFTER_FRAMES=3 VUDAV_GRAPHICS=${VUDAV_GRAPHICS:-software} " +
                                std::string(PLAYER) + " --game '" + game + "' >/dev/null 2>'" + errors + "'";
    int status = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1 || test_support::ReadWholeFile(errors).find("already running") == std::string::npos)
            break;
        ::usleep(200000);
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<std::string> boxes = Boxes(test_support::ReadWholeFile(errors));
    ASSERT_EQ(boxes.size(), 1u) << test_support::ReadWholeFile(errors);
    EXPECT_EQ(boxes[0].rfind("Error!: ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("Data/BasicData/DataBase.dat"), std::string::npos) << boxes[0];
    EXPECT_TRUE(fs::exists(file + ".broken"));
    EXPECT_FALSE(fs::exists(file));
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.file; *p; ++p)
        if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9')) name += *p;
    static const char* const kDamage[] = {"Cut", "Random", "FlipHeader", "FlipBody", "Missing", "FlatWebp"};
    return name + "_" + kDamage[static_cast<int>(info.param.damage)];
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedGameDataCase, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
