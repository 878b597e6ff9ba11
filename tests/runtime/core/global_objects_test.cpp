/*
 * Tests the runtime's table of global objects, where each name has either a save function
 * returning a GlobalRestore or a reset function. The test registers its own objects through static
 * GlobalObjectRegistration entries. It checks that names are unique and bad registrations are
 * refused, and that the program-wide objects appear in their definition order with their starting
 * values. It also checks that RuntimeGlobalsGuard puts values back, also when nested, with
 * SaveGlobalObjects producing saves that RestoreGlobalObjects consumes last-saved first.
 */
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

// Searches the table by name in order.
bool Registered(const std::string& name) {
    const auto& table = GlobalObjects();
    return std::any_of(table.begin(), table.end(), [&](const GlobalObject& o) { return o.name == name; });
}

// Objects of this test, registered once into the runtime's one table.
struct Record {
    int value = 1;
    std::vector<std::string> texts{"a"};
};
Record gRecord;
std::atomic<int> gAtomic{3};
std::string gArray[3] = {"x", "y", "z"};
int gResetOnly = 0;
std::vector<std::string> gOrder;
std::string gFirst = "first", gSecond = "second";

// The entries register during static initialisation: a plain struct, an atomic, an array of three
// strings, and a reset-only object whose lambda sets it to 0.
const GlobalObjectRegistration kRegistered[] = {
    {"test record", gRecord},
    {"test atomic", gAtomic},
    {"test array", gArray},
    {"test reset only", [] { gResetOnly = 0; }},
};

TEST(GlobalObjectsTable, NamesAreUniqueAndARepeatedNameIsRefused) {
    std::vector<std::string> names;
    for (const GlobalObject& o : GlobalObjects()) names.push_back(o.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    const std::size_t before = GlobalObjects().size();
    // A repeated name, a null name, a null save function and a null reset function are each
    // refused, and the size check shows none of them was added.
    EXPECT_FALSE(RegisterGlobalObject("test record", [] { return GlobalRestore([] {}); }));
    EXPECT_FALSE(RegisterGlobalObject(nullptr, [] { return GlobalRestore([] {}); }));
    EXPECT_FALSE(RegisterGlobalObject("test no save", nullptr));
    EXPECT_FALSE(RegisterGlobalReset("test no reset", nullptr));
    EXPECT_EQ(GlobalObjects().size(), before);
}

TEST(GlobalObjectsTable, TheFloorsBelowRegisterTheirObjects) {
    for (const char* name : {"GameDataRoot", "DataFolder", "error window observer", "end-program hook",
                             "flush-saves hook", "GameInput"})
        EXPECT_TRUE(Registered(name)) << name;
}

// The program-wide objects are defined in one file, so they are made (and
// registered) in this order, and destroyed in the reverse one.
TEST(GlobalObjectsTable, TheProgramWideObjectsComeInTheirOrder) {
    const char* const order[] = {"ExeFolder",  "GameDataRoot", "PrivateFontNames", "CommandLineText",
                                 "Proxy",      "ProxyPort",    "PreloadedArchives", "DBTypeNameIndex",
                                 "DebugLogText", "ReplayRecord", "DataFolder",      "ArchiveExtension",
                                 "GameBasic",  "SystemDB",     "UserDB",           "VariableDB",
                                 "CommonEventList", "TileSetList", "MidiPlayer"};
    std::size_t last = 0;
    // Each name must be present, and its position may not come before the previous name's.
    for (const char* name : order) {
        std::size_t at = 0;
        while (at < GlobalObjects().size() && GlobalObjects()[at].name != name) ++at;
        ASSERT_LT(at, GlobalObjects().size()) << name;
        EXPECT_GE(at, last) << name;
        last = at;
    }
    EXPECT_EQ(DataFolder, "Data/");
    EXPECT_EQ(ArchiveExtension, ".nisk");
    EXPECT_EQ(WindowModeFlag, 1);
    EXPECT_EQ(SEandBGM, 3);
    EXPECT_EQ(FrameFactor, 1);
}

// The guard saves when it is made and puts everything back when the block ends; the reset-only
// object gets 0 from its lambda rather than a saved value.
TEST(GlobalObjectsTable, TheGuardPutsBackEveryKindOfObject) {
    {
        test_support::RuntimeGlobalsGuard guard;
        gRecord.value = 7;
        gRecord.texts = {"b", "c"};
        gAtomic = 9;
        gArray[0] = "changed";
        gArray[2] = "";
        gResetOnly = 5;
        DataFolder = "Other/";
        GameInput.keys[30] = 1;
        GameInput.padBits = 0x20;
        SetErrorWindowObserver([](bool, const std::string&, const std::string&, const std::string&) {});
    }
    EXPECT_EQ(gRecord.value, 1);
    EXPECT_EQ(gRecord.texts, std::vector<std::string>{"a"});
    EXPECT_EQ(gAtomic.load(), 3);
    EXPECT_EQ(gArray[0], "x");
    EXPECT_EQ(gArray[2], "z");
    EXPECT_EQ(gResetOnly, 0);  // reset, not restored
    EXPECT_EQ(DataFolder, "Data/");
    EXPECT_EQ(GameInput.keys[30], 0);
    EXPECT_EQ(GameInput.padBits, 0);
}

// The inner guard puts back 2, the value it found, not the value from before the outer guard.
TEST(GlobalObjectsTable, NestedGuardsEachPutBackWhatTheyFound) {
    test_support::RuntimeGlobalsGuard outer;
    gRecord.value = 2;
    {
        test_support::RuntimeGlobalsGuard inner;
        gRecord.value = 3;
    }
    EXPECT_EQ(gRecord.value, 2);
}

TEST(GlobalObjectsTable, RestoringRunsTheLastSavedFirst) {
    // Objects that depend on earlier ones are put back before them.
    static bool registered = false;
    if (!registered) {
        registered = true;
        RegisterGlobalObject("test order first", [] { return GlobalRestore([] { gOrder.push_back(gFirst); }); });
        RegisterGlobalObject("test order second", [] { return GlobalRestore([] { gOrder.push_back(gSecond); }); });
    }
    gOrder.clear();
    std::vector<GlobalRestore> saves = SaveGlobalObjects();
    // RestoreGlobalObjects empties the vector and runs the restores in reverse, so "second" is
    // pushed before "first".
    RestoreGlobalObjects(saves);
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(gOrder, (std::vector<std::string>{"second", "first"}));
}

}  // namespace
