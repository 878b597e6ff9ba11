// The special command's folders and copies stay inside the game folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/file_system_command.h"
#include "runtime/map/tilemap.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"

namespace {

using namespace runtime;

// Each test gets a fresh temporary folder holding "game", the game root, and a sibling "outside"
// folder that must stay empty. Every error is recorded into the shared report list.
class SpecialCommandTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        // The trailing slash lets paths be built by plain concatenation, as in game_ + "Save2".
        game_ = folder_.Path() + "/game/";
        std::filesystem::create_directories(game_);
        std::filesystem::create_directories(folder_.Path() + "/outside");
        ExeFolder = game_;
        TestPlayMode = 1;
        // The list is cleared before the observer is hooked, so each test counts only its own
        // reports.
        test_support::ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        it_ = ConstructInterpreter();
    }
    // Unhooking the observer keeps later tests from reporting into this list.
    void TearDown() override {
        DestroyInterpreter(it_);
        SetErrorWindowObserver(nullptr);
    }
    // Builds the one command line with the sub-command as argument 1 and the setting as its only
    // text. line_ is a member, so the interpreter's pointer to it stays valid through the call.
    // The tests expect 1 back in every case, refused ones included.
    std::uint8_t Run(std::int32_t sub, const std::string& text) {
        line_.arguments = {10001, sub};
        line_.texts = {text};
        it_.currentCommand = &line_;
        return SpecialCommand(it_);
    }
    // Reads the whole file in binary mode, so the comparison sees its exact bytes.
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test_support::TempDir folder_{"vdspecial"};
    std::string game_;
    Game_EventInterpreter it_;
    Data_EventCommand line_;
};

TEST_F(SpecialCommandTest, FoldersAndCopiesInsideTheGameFolder) {
    // Sub-command 16 makes a folder under the game folder. Sub-command 18 copies "source>>target"
    // and overwrites the existing b.txt.
    EXPECT_EQ(Run(16, "Save2"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(game_ + "Save2"));
    std::ofstream(game_ + "a.txt") << "new";
    std::ofstream(game_ + "Save2/b.txt") << "old";
    EXPECT_EQ(Run(18, "a.txt>>Save2/b.txt"), 1);
    EXPECT_EQ(Read(game_ + "Save2/b.txt"), "new");
    EXPECT_TRUE(test_support::ErrorReports().empty());
    // No separator: the copy error with the event location.
    EXPECT_EQ(Run(18, "a.txt"), 1);
    // The missing separator is reported once, yet the command still returns 1.
    ASSERT_EQ(test_support::ErrorReports().size(), 1u);
    EXPECT_EQ(test_support::ErrorReports()[0].a, "[Copy Error] Not found \">>\"");
    // 15, 19 and unknown sub-commands do nothing.
    for (const std::int32_t sub : {15, 19, 99}) EXPECT_EQ(Run(sub, "x"), 1);
}

TEST_F(SpecialCommandTest, NamesOutsideTheGameFolderAreRefusedAndReported) {
    std::ofstream(game_ + "a.txt") << "data";
    // These are four ways out of the game folder: a relative climb, an absolute path to the
    // outside folder, a drive-letter path, and a path that climbs back out through a subfolder.
    const std::string refused[] = {"../outside/x", folder_.Path() + "/outside/x", "C:/x", "sub/../../outside/x"};
    for (const std::string& name : refused) {
        test_support::ErrorReports().clear();
        Run(16, name);
        Run(18, std::string("a.txt>>") + name);
        Run(18, name + ">>copy.txt");
        // Each name must be refused three times: as a folder to make, as a copy target and as a
        // copy source.
        EXPECT_EQ(test_support::ErrorReports().size(), 3u) << name;
    }
    // Nothing reached the outside folder, and the refused source left no copy behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path() + "/outside"));
    EXPECT_FALSE(std::filesystem::exists(game_ + "copy.txt"));
}

// The extra tileset image lists the setting writes, slot by slot.
struct ExtraTilesetSlot {
    std::string name;
    // a and b sit at the slot's index in the two tilesetCacheLists, and c and d in the two
    // moreTilesetCaches.
    std::int32_t a, b, c, d;
    bool operator==(const ExtraTilesetSlot&) const = default;
};

// Reads slot k across the five parallel lists. k must be below their sizes.
ExtraTilesetSlot ExtraSlot(std::size_t k) {
    const auto& s = GameScreenState;
    return {s.tilesetCacheNames[k], s.tilesetCacheLists[0][k], s.tilesetCacheLists[1][k], s.moreTilesetCaches[0][k],
            s.moreTilesetCaches[1][k]};
}

// A setting reads "name=>slot,a,b/c,d", and the slot written is the first number plus one. For
// example, "Tile/a.png=>3,4,5/6,7" fills slot 4 with 4, 5, 6, 7. In "e.png=>  +6, -2,x/ 3,4,99"
// the spaces and plus sign are accepted, "x" reads 0 and the trailing 99 is ignored. 99999999999
// saturates to INT32_MAX. 9998 is the highest first number accepted, giving slot 9999.
TEST_F(SpecialCommandTest, ExtraTilesetImageSettings) {
    const struct {
        const char* setting;
        std::size_t slot;  // 0: no slot written
        ExtraTilesetSlot value;
        bool reported;
    } cases[] = {
        {"Tile/a.png=>3,4,5/6,7", 4, {"Tile/a.png", 4, 5, 6, 7}, false},
        // Fields 4 and 5 of 0, below 0 or missing count as 1.
        {"b.png=>1,2,3/0,-5", 2, {"b.png", 2, 3, 1, 1}, false},
        {"c.png=>2,9,8", 3, {"c.png", 9, 8, 1, 1}, false},
        // Without a "," fields 1 and 2 leave the rest as it is: all three
        // read the same text.
        {"d.png=>5", 6, {"d.png", 5, 5, 1, 1}, false},
        {"e.png=>  +6, -2,x/ 3,4,99", 7, {"e.png", -2, 0, 3, 4}, false},
        {"f.png=>7,99999999999,1/2,3", 8, {"f.png", INT32_MAX, 1, 2, 3}, false},
        // Slot 1 and below change nothing.
        {"g.png=>0,1,1/1,1", 0, {}, false},
        {"g.png=>-7,1,1/1,1", 0, {}, false},
        {"g.png=>", 0, {}, false},
        // "RESET" written any other way is a setting without "=>".
        {"reset", 0, {}, true},
        {" RESET", 0, {}, true},
        {"no arrow", 0, {}, true},
        // A slot past the limit is reported and grows nothing.
        {"h.png=>9999,1,1/1,1", 0, {}, true},
        {"h.png=>1999999999,1,1/1,1", 0, {}, true},
        {"h.png=>2147483647,1,1/1,1", 0, {}, true},
        {"h.png=>9998,1,1/1,1", 9999, {"h.png", 1, 1, 1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        test_support::ErrorReports().clear();
        // Every case starts from empty lists, no reload request and tile mode, so the checks see
        // only this setting's effect.
        GameScreenState.tilesetCacheNames.clear();
        for (auto& list : GameScreenState.tilesetCacheLists) list.clear();
        for (auto& list : GameScreenState.moreTilesetCaches) list.clear();
        GameSystemState.tilesetReload = 0;
        SetMapImageMode(0);
        EXPECT_EQ(Run(20, c.setting), 1);
        // A stored image turns the map to map-image mode; nothing else does.
        EXPECT_EQ(MapImageMode(), c.slot ? 1 : 0);
        if (c.slot) {
            // The lists grow to exactly slot + 1 entries.
            ASSERT_EQ(GameScreenState.tilesetCacheNames.size(), c.slot + 1);
            EXPECT_EQ(ExtraSlot(c.slot), c.value);
            EXPECT_EQ(GameScreenState.moreTilesetCaches[1].size(), c.slot + 1);
            EXPECT_EQ(GameSystemState.tilesetReload, 1);
        } else {
            EXPECT_TRUE(GameScreenState.tilesetCacheNames.empty());
            EXPECT_TRUE(GameScreenState.moreTilesetCaches[0].empty());
            EXPECT_EQ(GameSystemState.tilesetReload, 0);
        }
        // A slot past the limit is reported with the same "=>" message as a setting without the
        // arrow.
        ASSERT_EQ(test_support::ErrorReports().size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(test_support::ErrorReports()[0].a, "[MapSetting Error] Not found \"=>\"");
        }
    }
    // Longer lists keep their length; RESET empties the five lists and asks
    // for no reload.
    GameScreenState.tilesetCacheNames.assign(10, "x");
    for (auto& list : GameScreenState.tilesetCacheLists) list.assign(10, 5);
    for (auto& list : GameScreenState.moreTilesetCaches) list.assign(10, 5);
    // The first number 2 names slot 3 of the ten-entry lists. Slot 2 keeps its earlier "x" and 5s.
    EXPECT_EQ(Run(20, "z.png=>2,1,2/3,4"), 1);
    EXPECT_EQ(GameScreenState.tilesetCacheNames.size(), 10u);
    EXPECT_EQ(ExtraSlot(3), (ExtraTilesetSlot{"z.png", 1, 2, 3, 4}));
    EXPECT_EQ(ExtraSlot(2), (ExtraTilesetSlot{"x", 5, 5, 5, 5}));
    GameSystemState.tilesetReload = 0;
    EXPECT_EQ(Run(20, "RESET"), 1);
    EXPECT_TRUE(GameScreenState.tilesetCacheNames.empty());
    for (const auto& list : {GameScreenState.tilesetCacheLists[0], GameScreenState.tilesetCacheLists[1],
                             GameScreenState.moreTilesetCaches[0], GameScreenState.moreTilesetCaches[1]})
        EXPECT_TRUE(list.empty());
    EXPECT_EQ(GameSystemState.tilesetReload, 0);
    EXPECT_EQ(MapImageMode(), 0) << "RESET gives the map its tiles back";
}

// The count lives in a global, so the hook lambda needs no captures.
int g_restarts = 0;

TEST_F(SpecialCommandTest, TheRestartGoesThroughTheRegisteredHookOnly) {
    // Without a registered restart (tests, fuzzing) nothing happens.
    SetRestartHook(nullptr);
    EXPECT_EQ(Run(14, ""), 1);
    g_restarts = 0;
    SetRestartHook([] { ++g_restarts; });
    EXPECT_EQ(Run(14, ""), 1);
    // The hook is unregistered before the check, so no later test runs it.
    SetRestartHook(nullptr);
    EXPECT_EQ(g_restarts, 1);
}

TEST_F(SpecialCommandTest, TheScreenPictureIsRefusedOutsideTheGameFolder) {
    // Sub-command 17 writes a screen picture. Both names point outside the game folder, and each
    // is reported once.
    for (const std::string& name : {std::string("../outside/s.jpg"), folder_.Path() + "/outside/s.jpg"}) {
        test_support::ErrorReports().clear();
        EXPECT_EQ(Run(17, name), 1);
        EXPECT_EQ(test_support::ErrorReports().size(), 1u) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path() + "/outside"));
}

}  // namespace
