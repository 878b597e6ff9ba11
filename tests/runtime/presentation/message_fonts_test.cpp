/*
 * Tests the message font cache against a fake font library reached through the global `fake`. The
 * tests cover these cases: choosing default faces from the font-set byte and the configured texts
 * of GameBasic; creating and caching a handle for each family, type list and size; the full reset
 * after more than a hundred creations; retries and fallback when creation fails; and rebuilding
 * after saved faces are loaded. Each test installs the fake library and an error observer that
 * records each report as "message|text2".
 */
#include "runtime/presentation/message_fonts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "runtime/core/font_requests.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/state/screen_state.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

// A library that records what the cache asks of it.
struct FakeFontLibrary {
    // Faces that count as installed. The first library entry answers from this set.
    std::set<std::string> installed;
    int failCreations = 0;  // creations that fail before one succeeds
    // Handles from successful creations count up from 1, so a later handle differs from an earlier
    // one.
    int nextHandle = 1;
    struct Creation {
        std::string face;
        int size, fontType, edgeSize;
    };
    std::vector<Creation> creations;
    int deletes = 0;
    std::string defaultFace;
    std::vector<std::string> reports;
};
FakeFontLibrary* fake = nullptr;

// The entries are the fake's answers in the order MessageFontLibrary takes them. In that order:
// the installed check, creation (which fails while failCreations is above zero), deleting all
// fonts (counted in deletes) and setting the default face (recorded in defaultFace). The other
// entries just return 0.
const MessageFontLibrary kFakeLibrary = {
    [](const char* face, int) { return fake->installed.count(face) != 0 ? 1 : 0; },
    [](const char* face, int size, int, int fontType, int, int edgeSize) {
        fake->creations.push_back({face, size, fontType, edgeSize});
        if (fake->failCreations > 0) {
            --fake->failCreations;
            return -1;
        }
        return fake->nextHandle++;
    },
    [] { return ++fake->deletes, 0; },
    [](int) { return 0; },
    [](const char* face, int) { return fake->defaultFace = face, 0; },
    [](int) { return 0; },
    [](int) { return 0; },
};

class MessageFontsTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        fake = &lib;
        SetMessageFontLibrary(&kFakeLibrary);
        SetErrorWindowObserver([](bool, const std::string& a, const std::string& b, const std::string&) {
            fake->reports.push_back(a + "|" + b);
        });
        InitGameBasicData();
    }
    void TearDown() override {
        SetErrorWindowObserver(nullptr);
        SetMessageFontLibrary(nullptr);
        fake = nullptr;
    }
    FakeFontLibrary lib;
};

TEST_F(MessageFontsTest, FontSetChoosesFirstInstalledFaceAndTakesTheLastUnchecked) {
    struct Case {
        int fontSet;
        std::set<std::string> installed;
        std::string face;
    };
    // Each font set tries its faces in order and takes the first one installed. If none is
    // installed, it takes its last face without checking. Sets 0 and -7 fall to the same face as
    // set 1, and 101 behaves like 1 here. Sets 8 and 99 change nothing, so "previous" remains even
    // when a face is installed.
    const Case cases[] = {
        {1, {}, "MS UI Gothic"},
        {1, {"Meiryo"}, "Meiryo"},
        {0, {}, "MS UI Gothic"},
        {-7, {}, "MS UI Gothic"},
        {101, {"Meiryo"}, "Meiryo"},
        {2, {"Gulim"}, "Gulim"},
        {4, {}, "Microsoft YaHei"},
        {4, {"SimSun"}, "SimSun"},
        {5, {"System"}, "System"},
        {7, {}, "Arial"},
        {8, {"Arial"}, "previous"},
        {99, {}, "previous"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontSet);
        lib.installed = c.installed;
        MessageFontCache.defaultFace = "previous";
        GameBasic.bytes[17] = static_cast<std::int8_t>(c.fontSet);
        ChooseDefaultFonts();
        EXPECT_EQ(MessageFontCache.defaultFace, c.face);
        EXPECT_EQ(GameScreenState.currentFontFace, c.face);
        EXPECT_EQ(lib.defaultFace, c.face);
        // The chosen face goes to every family slot of the cache, to the screen state and to the
        // library's default.
        for (const std::string& face : MessageFontCache.faces) EXPECT_EQ(face, c.face);
    }
}

TEST_F(MessageFontsTest, ConfiguredFacesStayAndCacheIsPresized) {
    GameBasic.texts[4] = "Own Face";
    ChooseDefaultFonts();
    // Family 0 keeps the default face. texts[4] lands in family 1 as it stands.
    EXPECT_EQ(MessageFontCache.faces[0], "MS UI Gothic");
    EXPECT_EQ(MessageFontCache.faces[1], "Own Face");
    ASSERT_EQ(MessageFontCache.handleLists.size(), 100u);
    for (const auto& list : MessageFontCache.handleLists) EXPECT_EQ(list.size(), 200u);
    // A size past the presized lists grows its list; a negative one is 0.
    GetMessageFontHandle(0, 250, 5, 0, -1);
    EXPECT_EQ(MessageFontCache.handleLists[1].size(), 251u);
    GetMessageFontHandle(0, -4, 5, 0, -1);
    EXPECT_EQ(lib.creations.back().size, 0);
}

TEST_F(MessageFontsTest, TypePairsFollowSmoothingModeAndTypeSet) {
    struct Case {
        int smoothing, typeSet, edge;
        int fontType, list, scale;
    };
    // Each handle is stored in handleLists[family * 20 + list]: family 1 with list 3 goes to
    // handleLists[23]. A non-zero edge moves to another list and another font type. The edge size
    // itself is passed through unchanged. Smoothing mode 2 doubles textScalePercent to 200.
    const Case cases[] = {
        {0, -1, 1, 35, 3, 100}, {0, -1, 0, 34, 1, 100}, {1, -1, 1, 1, 2, 100}, {1, -1, 0, 0, 0, 100},
        {2, -1, 0, 0, 1, 200},  {0, 0, 2, 1, 4, 100},   {1, 1, 0, 34, 1, 100},  {0, 5, 3, 35, 7, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.smoothing << " " << c.typeSet << " " << c.edge);
        GameBasic.bytes[14] = static_cast<std::int8_t>(c.smoothing);
        MessageFontCache.typeSet = 1;
        ChooseDefaultFonts();
        const std::int32_t handle = GetMessageFontHandle(1, 24, 5, c.edge, c.typeSet);
        EXPECT_EQ(lib.creations.back().fontType, c.fontType);
        EXPECT_EQ(lib.creations.back().edgeSize, c.edge);
        EXPECT_EQ(MessageFontCache.handleLists[static_cast<std::size_t>(20 + c.list)][24], handle);
        EXPECT_EQ(MessageFontCache.textScalePercent, c.scale);
    }
}

TEST_F(MessageFontsTest, HandlesAreReusedUntilMoreThanAHundredWereCreated) {
    ChooseDefaultFonts();
    const std::int32_t first = GetMessageFontHandle(0, 0, 5, 0, -1);
    EXPECT_EQ(GetMessageFontHandle(0, 0, 5, 0, -1), first);
    // Sizes 1 to 100 add 100 creations to the first one, so 101 are made. This is one more than
    // the cache holds before it resets.
    for (int size = 1; size <= 100; ++size) GetMessageFontHandle(0, size, 5, 0, -1);
    EXPECT_EQ(lib.creations.size(), 101u);
    const int deletesBefore = lib.deletes;
    // The next request, even of a cached key, first empties everything.
    const std::int32_t again = GetMessageFontHandle(0, 0, 5, 0, -1);
    EXPECT_EQ(lib.deletes, deletesBefore + 1);
    EXPECT_EQ(lib.creations.size(), 102u);
    EXPECT_NE(again, first);
    EXPECT_EQ(MessageFontCache.createdCount, 1);
}

TEST_F(MessageFontsTest, FailedCreationRetriesThenReportsAndFallsBack) {
    struct Case {
        int failures;
        std::size_t attempts;
        std::size_t reports;
        bool succeeds;
    };
    // Each failure leads to another attempt. After two failures a report is made and the third
    // attempt uses the default face. If that attempt also fails, the non-positive handle is
    // stored, giving three attempts and one report.
    const Case cases[] = {{0, 1, 0, true}, {1, 2, 0, true}, {2, 3, 1, true}, {3, 3, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        GameBasic.texts[3] = "Missing Face";
        ChooseDefaultFonts();
        lib.creations.clear();
        lib.reports.clear();
        lib.failCreations = c.failures;
        const std::int32_t handle = GetMessageFontHandle(0, 30, 5, 0, -1);
        EXPECT_EQ(lib.creations.size(), c.attempts);
        ASSERT_EQ(lib.reports.size(), c.reports);
        EXPECT_EQ(handle > 0, c.succeeds);
        EXPECT_EQ(MessageFontCache.createdCount, 1);
        if (c.reports != 0) {
            EXPECT_EQ(lib.reports[0], "Missing Face|This font was not generable.");
            EXPECT_EQ(lib.creations.back().face, "MS UI Gothic");
            EXPECT_EQ(MessageFontCache.faces[0], "MS UI Gothic");
        }
        // A stored failure is handed back without another attempt.
        EXPECT_EQ(GetMessageFontHandle(0, 30, 5, 0, -1), handle);
        EXPECT_EQ(lib.creations.size(), c.attempts);
    }
}

TEST_F(MessageFontsTest, SavedFacesSetFlagsAndFallBack) {
    GameBasic.texts[5] = "Configured";
    ChooseDefaultFonts();
    lib.installed = {"Installed"};
    struct Case {
        int family;
        std::string face;
        std::int32_t flag;
        std::string result;
    };
    // The flag is 1 when the saved face is installed, -1 when it is not, and 0 when it is empty. A
    // missing face in family 2 falls back to the configured texts[5], while families 1 and 4 fall
    // back to the default. Family 4 is checked against the screen's current face, and every call
    // deletes all fonts once.
    const Case cases[] = {
        {0, "Installed", 1, "Installed"}, {2, "Gone", -1, "Configured"}, {1, "Gone", -1, "MS UI Gothic"},
        {3, "", 0, "MS UI Gothic"},       {4, "Installed", 1, "Installed"}, {4, "Gone", -1, "MS UI Gothic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const int deletes = lib.deletes;
        EXPECT_TRUE(RebuildFontsAfterLoad(c.family, c.face));
        EXPECT_EQ(GameScreenState.fontFaces[static_cast<std::size_t>(c.family)], c.face);
        EXPECT_EQ(GameScreenState.fontHandles[static_cast<std::size_t>(c.family)], c.flag);
        const std::string& used = c.family == 4 ? GameScreenState.currentFontFace
                                                : MessageFontCache.faces[static_cast<std::size_t>(c.family)];
        EXPECT_EQ(used, c.result);
        EXPECT_EQ(lib.deletes, deletes + 1);
    }
}

TEST_F(MessageFontsTest, LowerFloorsClearRequestReachesTheCache) {
    ChooseDefaultFonts();
    GetMessageFontHandle(0, 12, 5, 0, -1);
    const int deletes = lib.deletes;
    // The clear deletes every font, resets the creation count and zeroes the cached entry for size
    // 12.
    ClearFontCache();
    EXPECT_EQ(lib.deletes, deletes + 1);
    EXPECT_EQ(MessageFontCache.createdCount, 0);
    EXPECT_EQ(MessageFontCache.handleLists[1][12], 0);
}

}  // namespace
