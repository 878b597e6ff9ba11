/*
 * Exercises the runtime's save manager: slot file names, the byte layout of a save, cached
 * snapshot reads, loads into the running game, flushing of dirty saves, and survival of a killed
 * writer. DecodeLayout and Rescramble read and forge files byte by byte, independent of the
 * writer. The SaveFileSeams hooks set up by the fixture fake free disk space, force keys or an
 * older write version, and fail chosen write steps. Every test starts from a fixture that points
 * the game folders at a temporary directory and resets the global game state. MakeLiveGame gives
 * the live game tag-based values, so a reload can be matched to the save that made it. Tests
 * replace SaveManager between a write and a read so the read parses the file instead of answering
 * from the cache.
 */
#include "runtime/state/save_manager.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/data/save_cursor.h"
#include "runtime/interpreter/save_state_parts.h"
#include "runtime/map/character_save.h"
#include "runtime/map/map_save.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/picture_save_part.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"

namespace {

using namespace runtime;
using SaveBytes = std::vector<std::uint8_t>;
using test_support::ErrorReports;

// ---- A decoder written from the file layout alone ----

struct DecodedSave {
    // The three scrambling keys from header bytes 0, 3 and 9; when all three are zero the body is
    // left unscrambled.
    std::uint8_t keys[3] = {};
    // Header byte 2: the low byte of the sum of the plain bytes from offset 20 on when any key is
    // set, and zero otherwise.
    std::uint8_t checkByte = 0;
    bool utf8 = false;
    SaveBytes plain;  // the whole file, unscrambled
    std::string title;
    // Signed 16-bit little-endian version read right after the title.
    std::int16_t version = 0;
    // Offset of the first body byte, just past the version; it stays 0 when the title length does
    // not fit the file.
    std::size_t bodyStart = 0;
    bool sumMatches = false;
};

// The layout is a 20-byte header, then from offset 20 a marker byte, a 16-bit title length n that
// counts a terminating byte, n title bytes, and the 2-byte version.
DecodedSave DecodeLayout(const SaveBytes& file) {
    DecodedSave d;
    d.plain = file;
    // Fewer than 25 bytes cannot hold the header, marker and title length, so the file comes back
    // as is with sumMatches false.
    if (file.size() < 25) return d;
    d.keys[0] = file[0];
    d.keys[1] = file[3];
    d.keys[2] = file[9];
    d.checkByte = file[2];
    d.utf8 = file[6] == 0x55;
    // The body is scrambled only when a key is nonzero; with all-zero keys the else branch
    // requires the check byte itself to be zero.
    if (d.keys[0] || d.keys[1] || d.keys[2]) {
        // Key k XORs every stride-th byte from offset 20: key 0 every byte, key 1 every second
        // byte, key 2 every fifth byte.
        const int strides[3] = {1, 2, 5};
        for (int k = 0; k < 3; ++k) {
            std::uint32_t state = d.keys[k];
            for (std::size_t i = 20; i < file.size(); i += static_cast<std::size_t>(strides[k])) {
                // One linear congruential step per touched byte, seeded by the key. The mask and
                // shift keep bits 28 to 30 of the state, so each XOR value is 0 to 7 and only a
                // byte's low three bits change.
                state = state * 214013u + 2531011u;
                d.plain[i] ^= static_cast<std::uint8_t>((((state >> 16) & 0x7FFF) >> 12) & 0xFF);
            }
        }
        // The sum runs after all three passes, over the plain bytes, and only its low byte is
        // compared. For example, body bytes 200 and 100 sum to 300, which matches a check byte of
        // 44.
        std::uint32_t sum = 0;
        for (std::size_t i = 20; i < file.size(); ++i) sum += d.plain[i];
        d.sumMatches = static_cast<std::uint8_t>(sum) == d.checkByte;
    } else {
        d.sumMatches = d.checkByte == 0;
    }
    // Title length from offsets 21 and 22, little-endian. A zero length, or one that leaves no
    // room for the 2-byte version, returns d with an empty title and bodyStart 0.
    const std::size_t n = static_cast<std::size_t>(d.plain[21] | (d.plain[22] << 8));
    if (23 + n + 2 > d.plain.size() || n == 0) return d;
    // n counts the terminating byte, so n - 1 characters are taken; "Test Game" is stored with n =
    // 10.
    d.title.assign(reinterpret_cast<const char*>(&d.plain[23]), n - 1);
    d.version = static_cast<std::int16_t>(d.plain[23 + n] | (d.plain[24 + n] << 8));
    // For "Test Game", 25 + 10 puts the body at offset 35.
    d.bodyStart = 25 + n;
    return d;
}

// Reads the whole file in binary mode into a byte vector.
SaveBytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return SaveBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the parent folders first, so a file can be placed under Data/ or Save/ before the game
// has made them; the stream closes at the end of the statement.
void WriteAll(const std::string& path, const SaveBytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// True when text occurs in bytes as one contiguous run; used to check which name texts reached the
// file.
bool Contains(const SaveBytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Scrambles a plain image again (the passes are their own inverse) with a
// fresh check byte, as a hand-made save would be.
SaveBytes Rescramble(SaveBytes plain, std::uint8_t k1, std::uint8_t k2, std::uint8_t k3) {
    // The check byte is summed over the plain image before scrambling, which is what DecodeLayout
    // compares after unscrambling.
    std::uint32_t sum = 0;
    for (std::size_t i = 20; i < plain.size(); ++i) sum += plain[i];
    plain[0] = k1;
    plain[3] = k2;
    plain[9] = k3;
    // With all-zero keys the check byte is zero, as DecodeLayout expects for an unscrambled file.
    plain[2] = (k1 || k2 || k3) ? static_cast<std::uint8_t>(sum) : 0;
    // Sets header byte 6 to the value DecodeLayout reads as the UTF-8 flag.
    plain[6] = 0x55;
    DecodedSave again = DecodeLayout(plain);  // XOR back with the same keys
    again.plain[2] = plain[2];
    // The header lies outside the XOR passes, which start at offset 20, so the result carries the
    // keys and check byte set above.
    return again.plain;
}

// The seams the fixture installs. Tests change fields such as forceKeys, keys or writeVersion and
// then pass the struct to SetSaveFileSeams again.
SaveFileSeams g_testSeams;
// Free space the saver is told about; all ones by default, so no save is refused for space until a
// test lowers it.
std::uint64_t g_freeBytes = ~std::uint64_t{0};
// Name of the write step FailStep reports as failed; when empty, no step fails.
std::string g_failStep;
// Counts how many failures were injected.
int g_failCount = 0;

std::uint64_t FakeFreeSpace(const std::string&) { return g_freeBytes; }
// Seam hook: reports a failure only for the step named in g_failStep, whatever the path.
bool FailStep(const char* step, const std::string&) {
    if (g_failStep == step) {
        ++g_failCount;
        return true;
    }
    return false;
}

class SaveManagerTest : public test_support::RuntimeTest {
protected:
    // ExeFolder and DataFolder must point into the temporary directory before InitGameBasicData
    // reads the database file written there.
    void SetUp() override {
        ExeFolder = dir_.Path() + "/";
        // Reading the changeable database merges the game's descriptions:
        // a game with none.
        DataFolder = dir_.Path() + "/Data/";
        WriteAll(DataFolder + "BasicData/CDataBase.project", {0, 0, 0, 0});
        InitGameBasicData();
        *GameTitle = "Test Game";
        // Registers the save state part makers; TearDown clears them again with an empty
        // SetSaveStatePartMakers.
        InstallSaveStateParts();
        // The hook globals are reset for each test, so a space limit or failing step set in one
        // test does not carry into the next.
        g_freeBytes = ~std::uint64_t{0};
        g_failStep.clear();
        g_failCount = 0;
        g_testSeams = SaveFileSeams();
        g_testSeams.freeSpace = &FakeFreeSpace;
        g_testSeams.failStep = &FailStep;
        SetSaveFileSeams(g_testSeams);
        // Error windows are recorded into ErrorReports() instead of being shown, so tests can
        // count and read them.
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        ErrorReports().clear();
        ReplayPlaying = false;
        TestPlayMode = 0;
        LoadedThisFrame = 0;
        // A fresh manager: no cached snapshots and no loaded, missing or dirty names.
        SaveManager = Game_SaveManager();
        GameScreenState = ConstructScreenState();
        GameVariables = ConstructVariableStore();
        // Fifty ints and ten strings are enough for indices 49 and 4, the largest ones
        // MakeLiveGame and the tests use.
        GameVariables.variableSets[0].assign(50, 0);
        GameVariables.stringVariables.assign(10, std::string());
        ResetMapState(MapState);
        // The changeable database needs a type for a load into the game.
        VariableDB.types.assign(1, test_support::DBTypeWithItems({1000, 2000}, 2));
    }
    // Undoes every global hook that SetUp or a test installed, so the next test starts with
    // default seams, no observer and an empty cache.
    void TearDown() override {
        SetErrorWindowObserver(nullptr);
        SetSaveFileSeams(SaveFileSeams());
        SetSaveStatePartMakers(SaveStatePartMakers());
        SetSaveLoadFontRebuild(nullptr);
        SaveManager = Game_SaveManager();
        ReplayPlaying = false;
    }

    // A live game whose parts differ from their defaults by `tag`.
    static void MakeLiveGame(std::int32_t tag) {
        // Every value is offset by tag. With tag 3, a reload expects 1003, -3, "text 3", play time
        // 80 and displayX 403.
        GameVariables.variableSets[0][3] = 1000 + tag;
        GameVariables.variableSets[0][49] = -tag;
        GameVariables.stringVariables[2] = "text " + std::to_string(tag);
        GameScreenState.PlayTimeSeconds = 77 + tag;
        MapState.mapId = 2;
        MapState.displayX = 400 + tag;
        MapState.displayY = 12;
        MapState.chipImageName = "chips.png";
        MapState.autoTileImageNames[3] = "auto3.png";
        // Index 31 holds a marker that the layout test expects never to reach the file.
        MapState.autoTileImageNames[31] = "NEVER_WRITTEN";
        MapState.map.info.width = 3;
        MapState.map.info.height = 2;
        // Called after the width and height are set and before a tile in layer 1 is written.
        ResetMapLayers(MapState.map);
        MapState.map.layers[1][2][1] = 4242 + tag;
        MapState.events.resize(2);
        MapState.events[1].x = 5 + tag;
        MapState.tileFlags = {1, 2, 3};
        MapState.spareInts = {9, tag};
        GamePlayer.x = 7 + tag;
        GamePlayer.party.resize(2);
        GamePlayer.party[1].y = 30 + tag;
        // Also changes the changeable database, so a reload shows it came back; tag 3 gives 558.
        VariableDB.types[0].records[1].ints[0] = 555 + tag;
    }

    // Full path of slot n under the default prefix.
    std::string Slot(int n) const { return SaveFileName(n, kDefaultSavePrefix); }

    // Temporary directory that serves as the game folder for each test.
    test_support::TempDir dir_{"savemgr"};
};

// ---- names ----

TEST_F(SaveManagerTest, NamesBySlotAndPrefix) {
    // Each case gives a slot, a prefix text, and the expected path relative to ExeFolder.
    const struct {
        std::int32_t slot;
        const char* text;
        const char* relative;
    } cases[] = {
        {1, "Save/SaveData", "Save/SaveData01.sav"},
        {3, "Save/SaveData", "Save/SaveData03.sav"},
        {100, "Save/SaveData", "Save/SaveData100.sav"},
        {123, "Other/Pre", "Other/Pre123.sav"},
        {-1, "Save/SaveData", "Save/SaveData-01.sav"},
        {0, "Save/Extra.dat", "Save/Extra.dat"},
    };
    // Slots below 100 are padded to two digits and larger ones are printed as they are. A negative
    // slot keeps its sign before two digits, and slot 0 uses the text itself as the whole name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(SaveFileName(c.slot, c.text), ExeFolder + c.relative);
    }
    // A 255-character name is accepted; one of 256 gives an empty name.
    EXPECT_EQ(SaveFileName(0, std::string(255, 'a')), ExeFolder + std::string(255, 'a'));
    EXPECT_EQ(SaveFileName(0, std::string(256, 'a')), "");
}

// ---- the layout ----

TEST_F(SaveManagerTest, TheLayoutDecoderReadsWhatTheWriterMakes) {
    MakeLiveGame(1);
    ASSERT_TRUE(SaveGameToFile(1, kDefaultSavePrefix));
    const SaveBytes file = ReadAll(Slot(1));
    const DecodedSave d = DecodeLayout(file);
    // A normal save sets at least one key, so its body is scrambled.
    EXPECT_TRUE(d.keys[0] || d.keys[1] || d.keys[2]);
    EXPECT_TRUE(d.sumMatches);
    EXPECT_TRUE(d.utf8);
    EXPECT_EQ(file[8], 0);
    // Byte 8 is zero, and the other listed header bytes stay below 128.
    for (std::size_t i : {1, 4, 5, 7, 10, 15, 19}) EXPECT_LT(file[i], 128) << i;
    // The marker 25 sits at offset 20 and again as the last byte, framing the body.
    EXPECT_EQ(d.plain[20], 25);
    EXPECT_EQ(d.title, "Test Game");
    EXPECT_EQ(d.plain[23 + d.title.size()], 0);
    // 140 is the writer's own version; loads refuse anything above it.
    EXPECT_EQ(d.version, 140);
    EXPECT_EQ(d.plain.back(), 25);
    // The map-state record opens the body: number, display, size, tiles.
    auto intAt = [&](std::size_t at) {
        return static_cast<std::int32_t>(d.plain[at] | (d.plain[at + 1] << 8) | (d.plain[at + 2] << 16) |
                                         (static_cast<std::uint32_t>(d.plain[at + 3]) << 24));
    };
    EXPECT_EQ(intAt(d.bodyStart), 2);
    // Tag 1 gives displayX 401 at offset 4. Offsets 12 and 16 hold the width 3 and height 2.
    EXPECT_EQ(intAt(d.bodyStart + 4), 401);
    EXPECT_EQ(intAt(d.bodyStart + 12), 3);
    // Tiles start at body offset 20 as 4-byte cells in layer, x, y order. Layer 1 starts after 6
    // cells, x 2 adds 2 * 2 and y 1 adds 1, giving cell 11, which holds 4242 + 1.
    EXPECT_EQ(intAt(d.bodyStart + 16), 2);
    // layer 1, x 2, y 1 of a 3 x 2 map.
    EXPECT_EQ(intAt(d.bodyStart + 20 + 4 * (6 + 2 * 2 + 1)), 4243);
    // The 32nd name text is never written.
    EXPECT_FALSE(Contains(d.plain, "NEVER_WRITTEN"));
    EXPECT_TRUE(Contains(d.plain, "auto3.png"));
    // No temporary file is left beside the save.
    EXPECT_FALSE(std::filesystem::exists(Slot(1) + ".writing"));
    // Saving stores the slot in the live screen state.
    EXPECT_EQ(GameScreenState.lastSaveSlot, 1);
}

TEST_F(SaveManagerTest, AllZeroKeysLeaveTheFilePlainWithoutACheckByte) {
    MakeLiveGame(2);
    // forceKeys with the keys left at zero makes the writer use all-zero keys.
    g_testSeams.forceKeys = true;
    SetSaveFileSeams(g_testSeams);
    ASSERT_TRUE(SaveGameToFile(2, kDefaultSavePrefix));
    const SaveBytes file = ReadAll(Slot(2));
    EXPECT_EQ(file[0] | file[3] | file[9], 0);
    EXPECT_EQ(file[2], 0);
    EXPECT_EQ(file[20], 25);
    EXPECT_TRUE(Contains(file, "Test Game"));
    // A fresh manager makes the load parse the file instead of using the snapshot that the save
    // cached.
    SaveManager = Game_SaveManager();
    ASSERT_TRUE(LoadSaveFile(2, false, false, kDefaultSavePrefix));
    EXPECT_EQ(FindSaveSnapshot(Slot(2)).variables.variableSets[0][3], 1002);
}

TEST_F(SaveManagerTest, EveryPartComesBackThroughTheCachedRead) {
    MakeLiveGame(3);
    ASSERT_TRUE(SaveGameToFile(4, kDefaultSavePrefix));
    // Replaced so the load below reads the file instead of the snapshot cached by the save.
    SaveManager = Game_SaveManager();
    ASSERT_TRUE(LoadSaveFile(4, false, false, kDefaultSavePrefix));
    Game_SaveState& s = FindSaveSnapshot(Slot(4));
    EXPECT_EQ(s.screen.loadedFlag, 1);
    // The snapshot's store points at the snapshot's own screen state, not at the live one.
    EXPECT_EQ(s.variables.screenState, &s.screen);
    EXPECT_EQ(s.variables.variableSets[0][3], 1003);
    EXPECT_EQ(s.variables.variableSets[0][49], -3);
    EXPECT_EQ(s.variables.stringVariables[2], "text 3");
    EXPECT_EQ(s.screen.PlayTimeSeconds, 80);
    const Game_MapState* map = SnapshotMapState(s);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->mapId, 2);
    EXPECT_EQ(map->displayX, 403);
    EXPECT_EQ(map->map.layers[1][2][1], 4245);
    ASSERT_EQ(map->events.size(), 2u);
    EXPECT_EQ(map->events[1].x, 8);
    EXPECT_EQ(map->autoTileImageNames[3], "auto3.png");
    EXPECT_EQ(map->autoTileImageNames[31], "");  // the receiving state's own
    EXPECT_EQ(map->spareInts, (std::vector<std::int32_t>{9, 3}));
    const Game_Player* player = SnapshotPlayer(s);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->x, 10);
    ASSERT_EQ(player->party.size(), 2u);
    EXPECT_EQ(player->party[1].y, 33);
    ASSERT_FALSE(s.database.types.empty());
    // 555 + 3.
    EXPECT_EQ(s.database.types[0].records[1].ints[0], 558);
    // The cached read leaves the live game alone.
    EXPECT_EQ(GameVariables.variableSets[0][3], 1003);
    EXPECT_EQ(GameVariables.screenState, &GameScreenState);
}

TEST_F(SaveManagerTest, TileLayersLeftOutWriteMinusOneAndKeepTheLiveFlag) {
    MakeLiveGame(4);
    // With screen setting 3 at 1, the tile layers are left out and the first tile cell holds -1.
    GameScreenState.screenSettings[3] = 1;
    ASSERT_TRUE(SaveGameToFile(5, kDefaultSavePrefix));
    const DecodedSave d = DecodeLayout(ReadAll(Slot(5)));
    const std::size_t at = d.bodyStart + 20;
    // All four bytes 0xFF make -1 as a 32-bit int.
    EXPECT_EQ(d.plain[at] & d.plain[at + 1] & d.plain[at + 2] & d.plain[at + 3], 0xFF);
    // Cleared so the last check can see whether the read touched it.
    GameSystemState.mapTilesFromFile = 0;
    SaveManager = Game_SaveManager();
    ASSERT_TRUE(LoadSaveFile(5, false, false, kDefaultSavePrefix));
    const Game_MapState* map = SnapshotMapState(FindSaveSnapshot(Slot(5)));
    // The snapshot still takes the map width from the file and has three layers.
    EXPECT_EQ(map->map.info.width, 3);
    EXPECT_EQ(map->map.layers.size(), 3u);
    // A read into a snapshot does not ask the live map for its tiles.
    EXPECT_EQ(GameSystemState.mapTilesFromFile, 0);
}

TEST_F(SaveManagerTest, ASnapshotTakenTwiceReusesItsEntryButTheReplay) {
    MakeLiveGame(5);
    ASSERT_TRUE(SaveGameToFile(6, kDefaultSavePrefix));
    Game_SaveState& first = FindSaveSnapshot(Slot(6));
    // Gives the cached entry a replay record before the slot is saved again.
    first.replay.codes = {250};
    first.replay.values = {17};
    MakeLiveGame(6);
    ASSERT_TRUE(SaveGameToFile(6, kDefaultSavePrefix));
    // Saving the same slot again updates the one cached entry in place. The earlier reference
    // stays valid, the values come from the live game (1006), and the replay record the entry held
    // is kept.
    EXPECT_EQ(SaveManager.snapshots.size(), 1u);
    Game_SaveState& second = FindSaveSnapshot(Slot(6));
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.variables.variableSets[0][3], 1006);
    EXPECT_EQ(second.replay.values, (std::vector<std::int32_t>{17}));
    // A save also marks its name as loaded.
    EXPECT_TRUE(SaveManager.loadedNames[Slot(6)]);
}

TEST_F(SaveManagerTest, SnapshotCopiesAreDeepAndMovesLeaveTheSourceWhole) {
    MakeLiveGame(7);
    Game_SaveState a;
    TakeSnapshotFromLive(a);
    // The copy is changed below to show that a and b share no map or variables.
    Game_SaveState b(a);
    SnapshotMapState(b)->displayX = 1;
    b.variables.variableSets[0][3] = 0;
    // a keeps 400 + 7.
    EXPECT_EQ(SnapshotMapState(a)->displayX, 407);
    EXPECT_EQ(a.variables.variableSets[0][3], 1007);
    // A copy points its store at its own screen, not at the source's.
    EXPECT_EQ(b.variables.screenState, &b.screen);
    Game_SaveState c(std::move(a));
    EXPECT_EQ(SnapshotMapState(c)->displayX, 407);
    EXPECT_EQ(c.variables.screenState, &c.screen);
    Game_SaveState d;
    d = std::move(c);
    // 555 + 7 came through two moves.
    EXPECT_EQ(d.database.types[0].records[1].ints[0], 562);
    // After the move assignment the source's database types are empty.
    EXPECT_TRUE(c.database.types.empty());
    EXPECT_EQ(d.variables.screenState, &d.screen);
}

// ---- edges of the save manager ----

TEST_F(SaveManagerTest, ReplayPlaybackSkipsSavingAndReportsSuccess) {
    // While a replay plays, saving reports success but writes neither a file nor a snapshot.
    ReplayPlaying = true;
    EXPECT_TRUE(SaveGameToFile(7, kDefaultSavePrefix));
    EXPECT_FALSE(std::filesystem::exists(Slot(7)));
    EXPECT_TRUE(SaveManager.snapshots.empty());
}

TEST_F(SaveManagerTest, NamesThatLeaveTheGameFolderAreRefused) {
    // In test play mode each refused name shows an error window; outside it, refusals are silent.
    for (int testPlay : {0, 1}) {
        TestPlayMode = testPlay;
        ErrorReports().clear();
        // A parent-folder escape and an absolute drive path are both refused.
        EXPECT_FALSE(SaveGameToFile(0, "../outside.sav"));
        EXPECT_FALSE(SaveGameToFile(0, "C:/x.sav"));
        EXPECT_EQ(ErrorReports().size(), testPlay ? 2u : 0u);
    }
    // Slot 0 with a relative name inside the game folder is accepted and written.
    EXPECT_TRUE(SaveGameToFile(0, "Save/Extra.dat"));
    EXPECT_TRUE(std::filesystem::exists(ExeFolder + "Save/Extra.dat"));
}

TEST_F(SaveManagerTest, CachedReadsTryAMissingFileOnceUntilTheCacheIsCleared) {
    EXPECT_FALSE(LoadSaveFile(8, false, false, kDefaultSavePrefix));
    // The failed lookup is remembered in missingNames.
    EXPECT_TRUE(SaveManager.missingNames[Slot(8)]);
    // Another program puts the file there: the cache still answers.
    MakeLiveGame(8);
    ASSERT_TRUE(SaveGameToFile(9, kDefaultSavePrefix));
    // The file appears behind the manager's back, but the remembered miss still answers false.
    std::filesystem::copy_file(Slot(9), Slot(8));
    EXPECT_FALSE(LoadSaveFile(8, false, false, kDefaultSavePrefix));
    // Forgets the miss, so the next read finds the file.
    ClearSaveCache();
    EXPECT_TRUE(LoadSaveFile(8, false, false, kDefaultSavePrefix));
    // A loaded name answers from the cache even when the file goes.
    std::filesystem::remove(Slot(8));
    // A loaded name is answered from its cached snapshot without the file.
    EXPECT_TRUE(LoadSaveFile(8, false, false, kDefaultSavePrefix));
}

TEST_F(SaveManagerTest, TooLittleFreeSpaceWritesNothingAndReports) {
    MakeLiveGame(9);
    ASSERT_TRUE(SaveGameToFile(10, kDefaultSavePrefix));
    const SaveBytes old = ReadAll(Slot(10));
    // The space needed equals the old file's length, because only int values change between
    // writes.
    const std::uint64_t length = old.size();
    const struct {
        std::uint64_t free;
        bool written;
    } cases[] = {{length - 1, false}, {length - 200, false}, {0, false}, {length, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        g_freeBytes = c.free;
        ErrorReports().clear();
        GameVariables.variableSets[0][4] = static_cast<std::int32_t>(c.free % 1000);  // same length
        EXPECT_EQ(SaveGameToFile(10, kDefaultSavePrefix), c.written);
        if (!c.written) {
            ASSERT_EQ(ErrorReports().size(), 1u);
            EXPECT_EQ(ErrorReports()[0].a, "Save error: not enough disk space");
            // A refused save leaves the old file byte for byte.
            EXPECT_EQ(ReadAll(Slot(10)), old);
        }
    }
}

TEST_F(SaveManagerTest, AnotherGamesSaveIsRenamedWithOneMoreXWhileTheNameIsTaken) {
    MakeLiveGame(10);
    ASSERT_TRUE(SaveGameToFile(11, kDefaultSavePrefix));
    const SaveBytes file = ReadAll(Slot(11));
    *GameTitle = "Another Title";
    // A file already holding the .anotherGame name makes the rename add one more x.
    WriteAll(Slot(11) + ".anotherGame", {1});
    SaveManager = Game_SaveManager();
    EXPECT_FALSE(LoadSaveFile(11, false, false, kDefaultSavePrefix));
    // The foreign save is moved away from the slot name.
    EXPECT_FALSE(std::filesystem::exists(Slot(11)));
    EXPECT_EQ(ReadAll(Slot(11) + ".anotherGamex"), file);
    ASSERT_EQ(ErrorReports().size(), 1u);
    EXPECT_EQ(ErrorReports()[0].a, "[Save Error]");
    // The report names the file's title and the new name.
    EXPECT_NE(ErrorReports()[0].b.find("Test Game"), std::string::npos);
    EXPECT_NE(ErrorReports()[0].c.find(".anotherGamex"), std::string::npos);
    EXPECT_FALSE(SaveManager.loadedNames[Slot(11)]);
    // The next cached read finds nothing there.
    EXPECT_FALSE(LoadSaveFile(11, false, false, kDefaultSavePrefix));
    EXPECT_TRUE(SaveManager.missingNames[Slot(11)]);
}

TEST_F(SaveManagerTest, VersionsAboveTheProgramsAreRefusedAndOlderOnesRead) {
    MakeLiveGame(11);
    ASSERT_TRUE(SaveGameToFile(12, kDefaultSavePrefix));
    const DecodedSave d = DecodeLayout(ReadAll(Slot(12)));
    // The version field is the two bytes just before the body.
    const std::size_t at = d.bodyStart - 2;
    // 141 is one above the writer's version and 32767 is the largest int16.
    for (std::int16_t version : {141, 32767}) {
        SCOPED_TRACE(version);
        SaveBytes plain = d.plain;
        plain[at] = static_cast<std::uint8_t>(version);
        plain[at + 1] = static_cast<std::uint8_t>(version >> 8);
        // Rescrambled with other keys and a fresh check byte, so only the version is wrong.
        WriteAll(Slot(13), Rescramble(plain, 9, 8, 7));
        ErrorReports().clear();
        SaveManager = Game_SaveManager();
        EXPECT_FALSE(LoadSaveFile(13, false, false, kDefaultSavePrefix));
        // A newer version is treated as another game's save and renamed .anotherGame.
        EXPECT_TRUE(std::filesystem::exists(Slot(13) + ".anotherGame"));
        std::filesystem::remove(Slot(13) + ".anotherGame");
        ASSERT_EQ(ErrorReports().size(), 1u);
    }
    // Version 140 as written, scrambled by other keys, reads.
    WriteAll(Slot(13), Rescramble(d.plain, 9, 8, 7));
    SaveManager = Game_SaveManager();
    EXPECT_TRUE(LoadSaveFile(13, false, false, kDefaultSavePrefix));
}

TEST_F(SaveManagerTest, TrailingBytesUpToTheLimitLoadAndBeyondItAreDamage) {
    MakeLiveGame(12);
    ASSERT_TRUE(SaveGameToFile(14, kDefaultSavePrefix));
    const SaveBytes file = ReadAll(Slot(14));
    const struct {
        std::size_t extra;
        bool loads;
    } cases[] = {{0, true}, {1, true}, {199, true}, {200, false}, {4u << 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        SaveBytes longer = file;
        // The extra bytes are 0xA5, appended after the end marker.
        longer.resize(file.size() + c.extra, 0xA5);
        WriteAll(Slot(15), longer);
        ErrorReports().clear();
        SaveManager = Game_SaveManager();
        EXPECT_EQ(LoadSaveFile(15, false, false, kDefaultSavePrefix), c.loads);
        // Only a refused file is renamed .broken.
        EXPECT_EQ(std::filesystem::exists(Slot(15) + ".broken"), !c.loads);
        std::filesystem::remove(Slot(15) + ".broken");
        if (!c.loads) {
            ASSERT_EQ(ErrorReports().size(), 1u);
            EXPECT_EQ(ErrorReports()[0].a, "The save data is corrupted; it was renamed to a .broken file");
            // The second text of the report is the save's path.
            EXPECT_EQ(ErrorReports()[0].b, Slot(15));
        }
    }
}

// A save of version 137 made by hand, section by section, as a program of
// that version wrote it: 15 name texts, character records without the
// later items, a screen record ending before the items of 138.
SaveBytes HandMadeVersion137(const Game_ScreenState& screen, Game_VariableStore& store, const Game_Player& player) {
    // Writes through the shared global cursor, which the section writers below also append to.
    SaveDataCursor& c = gSaveDataCursor;
    // The same steps run twice, first as a counting pass and then as the real pass into the image.
    auto write = [&] {
        // Position 20 leaves room for the header.
        c.position = 20;
        c.WriteByte(25);
        const std::string title = "Test Game";
        // The length counts the terminating zero written after the title.
        c.WriteShort(static_cast<std::int16_t>(title.size() + 1));
        c.WriteBytes(title.data(), static_cast<std::int32_t>(title.size()));
        c.WriteByte(0);
        c.WriteShort(137);
        // Map: number, display, size, tiles, texts, tile values, events,
        // the eleven values, the end list.
        for (std::int32_t v : {1, 64, 32, 2, 1}) c.WriteInt(v);
        // Six tile cells for three layers of a 2 by 1 map. Cell 5 is layer 2, x 1, y 0, which the
        // load expects as 77.
        for (int i = 0; i < 6; ++i) c.WriteInt(i == 5 ? 77 : 0);
        c.WriteText("old_chips.png");
        // Version 137 has 15 name texts; only the fifteenth is nonempty.
        for (int k = 0; k < 15; ++k) c.WriteText(k == 14 ? "fifteenth.png" : "");
        // One tile value, then an event count of one followed by its record.
        c.WriteInt(1);
        c.WriteInt(6);
        c.WriteInt(1);
        Game_Character event;
        event.x = 21;
        WriteCharacterSave(event, 137);
        // The eleven values 100 to 110; the load expects zoom to be the eleventh, 110.
        for (int z = 0; z < 11; ++z) c.WriteInt(100 + z);
        // An empty end list.
        c.WriteInt(0);
        // Screen: the current record without the items of 138.
        const std::int32_t screenStart = c.position;
        WriteScreenStateSave(screen);
        // Bytes the 138 items take at the end of the current record: sixteen bytes and four more,
        // spareText with its terminator and four more bytes, and for each font face a 4-byte
        // length, its text and a terminator. The cursor steps back by that many.
        std::int32_t tail = 4 * 4 + 4 + static_cast<std::int32_t>(screen.spareText.size()) + 1 + 4;
        for (const std::string& face : screen.fontFaces) tail += 4 + static_cast<std::int32_t>(face.size()) + 1;
        c.position -= tail;
        // In the real pass the image is cut to the new position; in the counting pass only the
        // position moves.
        if (!c.counting) c.image.resize(static_cast<std::size_t>(c.position));
        EXPECT_GT(c.position, screenStart);
        store.WriteRecord();
        WritePlayerSave(player, 137);
        c.WriteShort(0);  // no pictures
        c.WriteByte(0x6F);
        c.WriteInt(0);  // no database types
        c.WriteByte(0);
        c.WriteByte(25);
    };
    // The counting pass measures the save; the real pass, starting after 20 zero header bytes,
    // must end at the same position.
    c.BeginPass(true);
    write();
    const std::int32_t counted = c.position;
    c.BeginPass(false);
    c.image.assign(20, 0);
    write();
    EXPECT_EQ(c.position, counted);
    SaveBytes plain = c.image;
    // Leaves the cursor in counting mode before the image is scrambled with fixed keys and a fresh
    // check byte.
    c.BeginPass(true);
    return Rescramble(plain, 0x11, 0x22, 0x33);
}

TEST_F(SaveManagerTest, AHandMadeSaveOfVersion137LoadsThroughEverySectionReader) {
    Game_ScreenState screen = ConstructScreenState();
    screen.PlayTimeSeconds = 1370;
    // spareText belongs only to 138 on, so the load expects it empty.
    screen.spareText = "kept by 138 only";
    Game_VariableStore store = GameVariables;
    store.variableSets[0][7] = 137;
    store.stringVariables[1] = "old";
    Game_Player player;
    player.x = 13;
    player.party.resize(1);
    player.party[0].y = 7;
    WriteAll(Slot(30), HandMadeVersion137(screen, store, player));
    ASSERT_TRUE(LoadSaveFile(30, false, false, kDefaultSavePrefix));
    EXPECT_TRUE(ErrorReports().empty());
    Game_SaveState& s = FindSaveSnapshot(Slot(30));
    const Game_MapState* map = SnapshotMapState(s);
    EXPECT_EQ(map->mapId, 1);
    EXPECT_EQ(map->displayX, 64);
    EXPECT_EQ(map->map.layers[2][1][0], 77);
    EXPECT_EQ(map->chipImageName, "old_chips.png");
    EXPECT_EQ(map->autoTileImageNames[14], "fifteenth.png");
    ASSERT_EQ(map->events.size(), 1u);
    EXPECT_EQ(map->events[0].x, 21);
    // The eleventh of the values 100 to 110.
    EXPECT_EQ(map->zoom, 110);
    EXPECT_EQ(s.screen.PlayTimeSeconds, 1370);
    EXPECT_EQ(s.screen.spareText, "");
    EXPECT_EQ(s.variables.variableSets[0][7], 137);
    EXPECT_EQ(s.variables.stringVariables[1], "old");
    EXPECT_EQ(SnapshotPlayer(s)->x, 13);
    ASSERT_EQ(SnapshotPlayer(s)->party.size(), 1u);
    EXPECT_EQ(SnapshotPlayer(s)->party[0].y, 7);
}

// Saves of the oldest layouts the reader accepts, written by the save
// writer itself at that version: every section takes the older layout
// (no map size or tiles before 105, seven name texts before 115, tile
// values as bytes up to 99, 16-bit text lengths in the store before 111,
// the screen record ending at 98 or 100, pictures without the blocks of
// 105 on), and the fields the version did not have come back as the fresh
// snapshot holds them.
TEST_F(SaveManagerTest, SavesOfVersions96And100LoadThroughEverySectionReader) {
    for (std::int16_t version : {96, 100}) {
        SCOPED_TRACE(version);
        const std::int32_t slot = version;
        // The tag equals the version, so every value identifies the save it came from.
        MakeLiveGame(version);
        GameScreenState.scrollLock = 3;
        GameScreenState.messageValue = 41;
        GameScreenState.windowValue = 42;
        GameScreenState.transitionRuleNumber = 7;
        GameScreenState.keyAssignments[0] = 99;
        GameScreenState.bgmFileName = "theme.ogg";
        MapState.autoTileImageNames[6] = "seventh.png";
        MapState.autoTileImageNames[9] = "tenth.png";
        MapState.zoom = 250;
        GameVariables.stringVariables[4] = std::string(300, 'w');
        // An older write version and fixed keys make the writer use that version's layout.
        g_testSeams.writeVersion = version;
        g_testSeams.forceKeys = true;
        g_testSeams.keys[0] = 0x31;
        g_testSeams.keys[1] = 0x32;
        g_testSeams.keys[2] = 0x33;
        SetSaveFileSeams(g_testSeams);
        // The snapshot is filled from the live game and given a picture, then written directly
        // with WriteSaveFile, so the picture reaches the file.
        Game_SaveState& written = FindSaveSnapshot(Slot(slot));
        TakeSnapshotFromLive(written);
        Picture_State picture;
        picture.Number = 12;
        picture.SourceName = "pic.png";
        picture.TargetX = 88;
        picture.ToneTarget = 0x101010;  // a field of 105
        SnapshotPictures(written)->Pictures.push_back(picture);
        ASSERT_TRUE(WriteSaveFile(true, Slot(slot)));
        // Back to 0, as SetUp had it, before the file is read.
        g_testSeams.writeVersion = 0;
        SetSaveFileSeams(g_testSeams);
        const SaveBytes file = ReadAll(Slot(slot));
        const DecodedSave d = DecodeLayout(file);
        EXPECT_EQ(d.version, version);
        EXPECT_TRUE(d.sumMatches);
        // The tile layers and the later name texts are not in the file.
        EXPECT_FALSE(Contains(d.plain, "tenth.png"));
        EXPECT_TRUE(Contains(d.plain, "seventh.png"));

        SaveManager = Game_SaveManager();
        ErrorReports().clear();
        ASSERT_TRUE(LoadSaveFile(slot, false, false, kDefaultSavePrefix));
        EXPECT_TRUE(ErrorReports().empty());
        Game_SaveState& s = FindSaveSnapshot(Slot(slot));
        const Game_MapState* map = SnapshotMapState(s);
        Game_MapState fresh;
        ResetMapState(fresh);
        EXPECT_EQ(map->mapId, 2);
        EXPECT_EQ(map->displayX, 400 + version);
        EXPECT_EQ(map->map.info.width, fresh.map.info.width);  // no size before 105 (the live map has 3)
        EXPECT_EQ(map->chipImageName, "chips.png");
        EXPECT_EQ(map->autoTileImageNames[3], "auto3.png");
        EXPECT_EQ(map->autoTileImageNames[6], "seventh.png");
        EXPECT_EQ(map->autoTileImageNames[9], "");
        ASSERT_EQ(map->events.size(), 2u);
        EXPECT_EQ(map->events[1].x, 5 + version);
        EXPECT_EQ(map->zoom, fresh.zoom);  // the eleven values came with 114
        EXPECT_EQ(map->spareInts, (std::vector<std::int32_t>{9, version}));
        EXPECT_EQ(s.screen.PlayTimeSeconds, 77 + version);
        EXPECT_EQ(s.screen.scrollLock, 3);
        // messageValue and windowValue came with 98, so version 96 reads 0 and version 100 reads
        // 41 and 42.
        EXPECT_EQ(s.screen.messageValue, version >= 98 ? 41 : 0);
        EXPECT_EQ(s.screen.windowValue, version >= 98 ? 42 : 0);
        // transitionRuleNumber came with 100.
        EXPECT_EQ(s.screen.transitionRuleNumber, version >= 100 ? 7 : ConstructScreenState().transitionRuleNumber);
        EXPECT_EQ(s.screen.keyAssignments[0], ConstructScreenState().keyAssignments[0]);
        EXPECT_EQ(s.screen.bgmFileName, "");
        EXPECT_EQ(s.variables.variableSets[0][3], 1000 + version);
        EXPECT_EQ(s.variables.variableSets[0][49], -version);
        EXPECT_EQ(s.variables.stringVariables[2], "text " + std::to_string(version));
        EXPECT_EQ(s.variables.stringVariables[4], std::string(300, 'w'));
        const Game_Player* player = SnapshotPlayer(s);
        EXPECT_EQ(player->x, 7 + version);
        ASSERT_EQ(player->party.size(), 2u);
        EXPECT_EQ(player->party[1].y, 30 + version);
        const Picture_List* pictures = SnapshotPictures(s);
        ASSERT_EQ(pictures->Pictures.size(), 1u);
        EXPECT_EQ(pictures->Pictures[0].Number, 12);
        EXPECT_EQ(pictures->Pictures[0].SourceName, "pic.png");
        EXPECT_EQ(pictures->Pictures[0].TargetX, 88.0);
        EXPECT_EQ(pictures->Pictures[0].ToneTarget, Picture_State().ToneTarget);
        ASSERT_EQ(s.database.types.size(), 1u);
        EXPECT_EQ(s.database.types[0].records[1].ints[0], 555 + version);

        // Cut anywhere, such a save is refused with the damaged-save
        // report (or silently inside its header), never read past its end.
        for (std::size_t cut = 0; cut < file.size(); cut += 7) {
            SCOPED_TRACE(cut);
            WriteAll(Slot(slot), SaveBytes(file.begin(), file.begin() + static_cast<long>(cut)));
            SaveManager = Game_SaveManager();
            ErrorReports().clear();
            EXPECT_FALSE(LoadSaveFile(slot, false, false, kDefaultSavePrefix));
            const bool renamed = std::filesystem::exists(Slot(slot) + ".broken");
            // A cut inside the body is renamed .broken and reported once. A cut inside the header
            // or title may be refused without either.
            if (cut >= d.bodyStart) {
                EXPECT_TRUE(renamed);
                ASSERT_EQ(ErrorReports().size(), 1u);
                EXPECT_EQ(ErrorReports()[0].a, "The save data is corrupted; it was renamed to a .broken file");
            } else {
                EXPECT_EQ(ErrorReports().size(), renamed ? 1u : 0u);
            }
            std::filesystem::remove(Slot(slot) + ".broken");
        }
        // Its store's text lengths are 16 bits: one made huge is refused.
        SaveBytes plain = d.plain;
        const std::string wide(300, 'w');
        const auto text = std::search(plain.begin(), plain.end(), wide.begin(), wide.end());
        ASSERT_NE(text, plain.end());
        // The two bytes before the text are its 16-bit length; low 0xFF and high 0x7F make 32767,
        // far more than the 300 bytes there.
        text[-1] = 0x7F;
        text[-2] = 0xFF;
        WriteAll(Slot(slot), Rescramble(plain, 7, 7, 7));
        SaveManager = Game_SaveManager();
        ErrorReports().clear();
        EXPECT_FALSE(LoadSaveFile(slot, false, false, kDefaultSavePrefix));
        EXPECT_TRUE(std::filesystem::exists(Slot(slot) + ".broken"));
        EXPECT_EQ(ErrorReports().size(), 1u);
    }
}

// ---- damaged saves into the running game ----

// The live game as bytes: a snapshot of it written with plain keys.
SaveBytes LiveFingerprint() {
    // Captures the live game as a snapshot and builds its image.
    Game_SaveState probe;
    TakeSnapshotFromLive(probe);
    SaveBytes image = BuildSaveImage(probe);
    // Drops the 20-byte header, so only the marker, title, version and body are compared.
    return SaveBytes(image.begin() + 20, image.end());
}

TEST_F(SaveManagerTest, DamagedSavesAreRefusedRenamedAndLeaveTheGameAsItWas) {
    MakeLiveGame(13);
    ASSERT_TRUE(SaveGameToFile(16, kDefaultSavePrefix));
    const SaveBytes good = ReadAll(Slot(16));
    const DecodedSave d = DecodeLayout(good);
    MakeLiveGame(14);
    // Set after the good save is written, for the fingerprints taken below.
    g_testSeams.forceKeys = true;
    SetSaveFileSeams(g_testSeams);
    const SaveBytes before = LiveFingerprint();

    // Changes one plain byte and rescrambles it with a valid check byte, so only that byte is
    // wrong.
    auto withPlain = [&](std::size_t at, std::uint8_t value) {
        SaveBytes plain = d.plain;
        plain[at] = value;
        return Rescramble(plain, 3, 4, 5);
    };
    SaveBytes flippedCheck = good;
    // Flips one bit of the check byte, so the sum no longer matches.
    flippedCheck[2] ^= 0x40;
    // The tile value list's count (3, then 1, 2, 3) made huge.
    const SaveBytes flags = {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    const auto count = std::search(d.plain.begin(), d.plain.end(), flags.begin(), flags.end());
    ASSERT_NE(count, d.plain.end());
    // Sets the count's highest byte to 0x7F, making the count 3 + (0x7F << 24), over two billion.
    SaveBytes hostileCount = withPlain(static_cast<std::size_t>(count - d.plain.begin()) + 3, 0x7F);
    // Start marker 26 instead of 25; the next case uses end marker 24 instead of 25.
    SaveBytes badStart = withPlain(20, 26);
    SaveBytes badEnd = withPlain(d.plain.size() - 1, 24);
    SaveBytes trailing = good;
    // Eight megabytes after the end marker, far past the 200-byte limit.
    trailing.resize(good.size() + (8u << 20), 0);
    const struct {
        const char* name;
        SaveBytes bytes;
        bool renamed;
    } cases[] = {
        {"cut in the body", SaveBytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), true},
        {"cut before the end marker", SaveBytes(good.begin(), good.end() - 1), true},
        {"flipped check byte", flippedCheck, true},
        {"hostile count", hostileCount, true},
        {"start marker", badStart, true},
        {"end marker", badEnd, true},
        {"trailing megabytes", trailing, true},
        {"only the header", SaveBytes(good.begin(), good.begin() + 20), false},
        {"cut in the title", SaveBytes(good.begin(), good.begin() + 25), false},
        {"empty", SaveBytes(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Slot(17), c.bytes);
        ErrorReports().clear();
        SaveManager = Game_SaveManager();
        // Puts back 400 + 14, the value when the fingerprint was taken, so any change comes from
        // the load.
        MapState.displayX = 414;
        // The second argument asks for a load into the running game.
        EXPECT_FALSE(LoadSaveFile(17, true, false, kDefaultSavePrefix));
        EXPECT_EQ(std::filesystem::exists(Slot(17) + ".broken"), c.renamed);
        EXPECT_EQ(std::filesystem::exists(Slot(17)), !c.renamed);
        EXPECT_EQ(ErrorReports().size(), c.renamed ? 1u : 0u);
        EXPECT_EQ(LiveFingerprint(), before);
        // A refused load does not count as loaded this frame.
        EXPECT_EQ(LoadedThisFrame, 0);
        std::filesystem::remove(Slot(17) + ".broken");
        std::filesystem::remove(Slot(17));
    }
}

TEST_F(SaveManagerTest, ASaveWithoutDatabaseTypesIsRefusedIntoTheRunningGame) {
    MakeLiveGame(15);
    // This save holds no database types.
    VariableDB.types.clear();
    ASSERT_TRUE(SaveGameToFile(18, kDefaultSavePrefix));
    VariableDB.types.assign(1, test_support::DBTypeWithItems({1000, 2000}, 2));
    MakeLiveGame(16);
    ErrorReports().clear();
    EXPECT_FALSE(LoadSaveFile(18, true, false, kDefaultSavePrefix));
    ASSERT_EQ(ErrorReports().size(), 1u);
    EXPECT_EQ(ErrorReports()[0].a, "Loaded save data that holds no map or Variable DB data; the game will end");
    // The live game keeps its tag 16 values, and the file is neither renamed nor removed.
    EXPECT_EQ(GameVariables.variableSets[0][3], 1016);
    EXPECT_TRUE(std::filesystem::exists(Slot(18)));
    // A cached read of the same file is fine.
    EXPECT_TRUE(LoadSaveFile(18, false, false, kDefaultSavePrefix));
}

TEST_F(SaveManagerTest, AReplayLoadLeavesTheLiveGameAlone) {
    MakeLiveGame(17);
    ASSERT_TRUE(SaveGameToFile(19, kDefaultSavePrefix));
    // A hand-made replay record after the database section.
    DecodedSave d = DecodeLayout(ReadAll(Slot(19)));
    // Drops the last two bytes: a zero replay presence byte and the end marker.
    SaveBytes plain(d.plain.begin(), d.plain.end() - 2);
    // Presence 1, a 4-byte count of 2, code 250 with the 4-byte value 0x1234, code 5 with the
    // one-byte value 25, then the end marker 25.
    for (std::uint8_t b : {1, 2, 0, 0, 0, 250, 0x34, 0x12, 0, 0, 5, 25, 25}) plain.push_back(b);
    WriteAll(Slot(19), Rescramble(plain, 1, 2, 3));
    MakeLiveGame(18);
    g_testSeams.forceKeys = true;
    SetSaveFileSeams(g_testSeams);
    const SaveBytes before = LiveFingerprint();
    GameSystemState.SceneState = 1;
    SaveManager = Game_SaveManager();
    // The third argument asks for a replay load.
    ASSERT_TRUE(LoadSaveFile(19, false, true, kDefaultSavePrefix));
    EXPECT_EQ(LiveFingerprint(), before);
    EXPECT_TRUE(ReplayPlaying);
    EXPECT_FALSE(ReplayStopRequested);
    EXPECT_EQ(GameSystemState.SceneState, 0);
    EXPECT_EQ(ReplayRecord.codes, (std::vector<std::uint8_t>{250, 5}));
    EXPECT_EQ(ReplayRecord.values, (std::vector<std::int32_t>{0x1234, 25}));
    // The cached snapshot holds the file, replay record included.
    EXPECT_EQ(FindSaveSnapshot(Slot(19)).variables.variableSets[0][3], 1017);
}

TEST_F(SaveManagerTest, AReplayRecordInASaveSurvivesWritingItAgain) {
    MakeLiveGame(21);
    ASSERT_TRUE(SaveGameToFile(23, kDefaultSavePrefix));
    // A fresh game's save holds no record.
    DecodedSave d = DecodeLayout(ReadAll(Slot(23)));
    // The byte before the end marker is the replay presence, 0 here.
    EXPECT_EQ(d.plain[d.plain.size() - 2], 0);
    Game_SaveState& snapshot = FindSaveSnapshot(Slot(23));
    snapshot.replay.codes = {kReplaySeedEntry, 240, 7, kReplaySeedCheck};
    snapshot.replay.values = {-5, 0xFF, 0x81, 0x7FFFFFFF};
    ASSERT_TRUE(WriteSaveFile(true, Slot(23)));
    // The save form: presence 1, the count, each code with its value (a
    // byte below 250, four bytes from 250).
    d = DecodeLayout(ReadAll(Slot(23)));
    // The tail shows kReplaySeedEntry written as 250 with -5 as FB FF FF FF, 240 with 0xFF, 7 with
    // 0x81, and kReplaySeedCheck as 251 with 0x7FFFFFFF, before the end marker.
    const SaveBytes tail = {1,    4,   0,    0,    0,    250,  0xFB, 0xFF, 0xFF, 0xFF, 240,
                            0xFF, 7,   0x81, 251,  0xFF, 0xFF, 0xFF, 0x7F, 25};
    ASSERT_GE(d.plain.size(), tail.size());
    EXPECT_EQ(SaveBytes(d.plain.end() - static_cast<long>(tail.size()), d.plain.end()), tail);
    // A value write flushed later, and a save over the slot, keep it.
    SaveManager = Game_SaveManager();
    ASSERT_TRUE(LoadSaveFile(23, false, false, kDefaultSavePrefix));
    // Changes the cached snapshot and marks its name dirty, so the flush writes it.
    FindSaveSnapshot(Slot(23)).variables.variableSets[0][3] = 77;
    MarkSaveDirty(Slot(23));
    FlushDirtySaves();
    // The save takes the live variables again, 1021, but keeps the replay record.
    ASSERT_TRUE(SaveGameToFile(23, kDefaultSavePrefix));
    SaveManager = Game_SaveManager();
    ASSERT_TRUE(LoadSaveFile(23, false, false, kDefaultSavePrefix));
    const Game_SaveState& again = FindSaveSnapshot(Slot(23));
    EXPECT_EQ(again.replay.codes, (std::vector<std::uint8_t>{kReplaySeedEntry, 240, 7, kReplaySeedCheck}));
    EXPECT_EQ(again.replay.values, (std::vector<std::int32_t>{-5, 0xFF, 0x81, 0x7FFFFFFF}));
    EXPECT_EQ(again.variables.variableSets[0][3], 1021);
}

// ---- flushing ----

TEST_F(SaveManagerTest, AFlushWritesOnlyDirtySavesAndKeepsFailedOnesDirty) {
    MakeLiveGame(19);
    ASSERT_TRUE(SaveGameToFile(20, kDefaultSavePrefix));
    ASSERT_TRUE(SaveGameToFile(21, kDefaultSavePrefix));
    const SaveBytes old20 = ReadAll(Slot(20));
    const SaveBytes old21 = ReadAll(Slot(21));
    // No value written: nothing is written.
    FlushDirtySaves();
    EXPECT_EQ(ReadAll(Slot(20)), old20);
    EXPECT_EQ(ReadAll(Slot(21)), old21);

    FindSaveSnapshot(Slot(20)).variables.variableSets[0][3] = 31;
    MarkSaveDirty(Slot(20));
    // Each step fails on two flushes in a row. The old file stays, no temporary file is left, and
    // the name stays dirty.
    for (const char* step : {"create", "write", "sync", "rename"}) {
        SCOPED_TRACE(step);
        g_failStep = step;
        ErrorReports().clear();
        FlushDirtySaves();
        FlushDirtySaves();
        EXPECT_EQ(ReadAll(Slot(20)), old20);
        EXPECT_FALSE(std::filesystem::exists(Slot(20) + ".writing"));
        EXPECT_EQ(SaveManager.dirtyNames[Slot(20)], 1);
        // Reported once per name, the first time only.
        EXPECT_EQ(ErrorReports().size(), std::string(step) == "create" ? 1u : 0u);
    }
    // Once no step fails, the flush writes the file and removes the dirty mark; slot 21 is never
    // rewritten.
    g_failStep.clear();
    FlushDirtySaves();
    EXPECT_EQ(SaveManager.dirtyNames.count(Slot(20)), 0u);
    EXPECT_EQ(ReadAll(Slot(21)), old21);
    SaveManager = Game_SaveManager();
    ASSERT_TRUE(LoadSaveFile(20, false, false, kDefaultSavePrefix));
    EXPECT_EQ(FindSaveSnapshot(Slot(20)).variables.variableSets[0][3], 31);
}

TEST_F(SaveManagerTest, ClearingTheCacheKeepsDirtyMarksAndTheCurrentName) {
    // Fills the current name and each cache set before the clear.
    SaveManager.currentFileName = "x";
    FindSaveSnapshot(Slot(1));
    SaveManager.loadedNames[Slot(1)] = true;
    SaveManager.missingNames[Slot(2)] = true;
    MarkSaveDirty(Slot(3));
    ClearSaveCache();
    EXPECT_TRUE(SaveManager.snapshots.empty());
    EXPECT_TRUE(SaveManager.loadedNames.empty());
    EXPECT_TRUE(SaveManager.missingNames.empty());
    EXPECT_EQ(SaveManager.dirtyNames.size(), 1u);
    EXPECT_EQ(SaveManager.currentFileName, "x");
}

// ---- a kill at any moment ----

TEST_F(SaveManagerTest, AKilledSaverAlwaysLeavesTheOldOrTheNewSave) {
    MakeLiveGame(20);
    ASSERT_TRUE(SaveGameToFile(22, kDefaultSavePrefix));
    // Twenty thousand ints make each save large, so each write takes longer.
    GameVariables.variableSets[0].assign(20000, 1);
    // A fixed seed repeats the same kill delays on each run.
    std::mt19937 random(12345);
    int newer = 0;
    for (int round = 0; round < 16; ++round) {
        // The child tells each save it finished through a pipe: in every
        // other round the kill waits for the first, so however slow the
        // machine, some rounds test a file the saver wrote.
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        // The child saves the slot forever, writing n each time and sending one byte after each
        // save. It exits once the write fails, after the parent has closed the reading end.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(done[0]);
            // A slow disk: each step of the file write takes a while, so the
            // kill often lands in the middle of one.
            SaveFileSeams slow = g_testSeams;
            // Sleeps 1 ms at each write step and never fails one.
            slow.failStep = [](const char*, const std::string&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return false;
            };
            SetSaveFileSeams(slow);
            for (std::int32_t n = 0;; ++n) {
                GameVariables.variableSets[0][3] = n;
                SaveGameToFile(22, kDefaultSavePrefix);
                const char one = 1;
                if (write(done[1], &one, 1) != 1) _exit(0);
            }
        }
        close(done[1]);
        // Odd rounds wait until the child has finished one save.
        if (round % 2 == 1) {
            char one = 0;
            ASSERT_EQ(read(done[0], &one, 1), 1);
        }
        // Kills after a random 20 to 170 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 150000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(done[0]);
        SaveManager = Game_SaveManager();
        ErrorReports().clear();
        SCOPED_TRACE(round);
        // Whatever moment the kill hit, the slot must load without a report, holding either the
        // old or a new save.
        ASSERT_TRUE(LoadSaveFile(22, false, false, kDefaultSavePrefix));
        EXPECT_TRUE(ErrorReports().empty());
        // 1020 is the value from MakeLiveGame(20); any other value means a file the child wrote.
        if (FindSaveSnapshot(Slot(22)).variables.variableSets[0][3] != 1020) ++newer;
        // Removes any temporary file the killed child left.
        std::filesystem::remove(Slot(22) + ".writing");
    }
    // The saver got to write: the rounds tested more than the first file.
    EXPECT_GT(newer, 0);
}

}  // namespace
