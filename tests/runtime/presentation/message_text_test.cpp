/*
 * Checks the message text helpers one at a time, each on a fresh Message_Text: the font size rule,
 * preparing a text before layout, recording line metrics, the colour table read from the system
 * database, and copying. SetUp restores the game basic data and sets FrameFactor and ScreenScale
 * to 1, which the speed and font expectations assume. Cases that need other values set them per
 * case.
 */
#include "runtime/presentation/message_text.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/state/screen_state.h"
#include "test_support/runtime_globals.h"
#include "vudav/image/base_image_util.h"

namespace {

using namespace runtime;

class MessageTextTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        InitGameBasicData();
        FrameFactor = 1;
        ScreenScale = 1;
    }
};

// Expected sizes by case: at scale 1 the size stays within 4 to 128, and several sizes step down
// by one (8 to 7, 11 to 9, 26 to 25) while 24 stays. Version 219 raises the floor to 7. At scale 2
// the range is 2 to 64, with 30 kept.
TEST_F(MessageTextTest, FontSizeRuleByScaleAndDataVersion) {
    struct Case {
        int scale, version, requested, used;
    };
    const Case cases[] = {
        {1, 220, 8, 7},   {1, 220, 26, 25}, {1, 220, 10, 9},  {1, 220, 11, 9},   {1, 220, 13, 12},
        {1, 220, 18, 17}, {1, 220, 22, 21}, {1, 220, 3, 4},   {1, 220, 200, 128}, {1, 219, 200, 128},
        {1, 219, 5, 7},   {1, 219, 8, 7},   {1, 220, -50, 4}, {1, 220, 24, 24},  {2, 220, 4, 3},
        {2, 220, 5, 6},   {2, 220, 9, 8},   {2, 220, 11, 10}, {2, 220, 13, 12},  {2, 220, 1, 2},
        {2, 220, 100, 64}, {2, 219, 100, 64}, {2, 219, 70, 64}, {2, 220, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.version << " " << c.requested);
        ScreenScale = c.scale;
        // The data version is read from shorts[15] of GameBasic.
        GameBasic.shorts[15] = static_cast<std::int16_t>(c.version);
        EXPECT_EQ(ClampMessageFontSize(c.requested), c.used);
    }
}

TEST_F(MessageTextTest, PreparationResetsLayoutAndCapsALeadingSpeed) {
    struct Case {
        std::string text;
        int frameFactor;
        std::uint8_t showAll;
        double speed, revealed;
    };
    // A speed marker kept as raw bytes. At the start of a text it sets Speed to 30 divided by
    // FrameFactor, and the factor-60 case expects 1 where 30 / 60 would be 0.5. After other text
    // the expected Speed is 90, not the 240 of a plain text.
    const std::string speedMarker = std::string("\x01\x06\x0c", 3) + "\x0f\x0e\x0e";
    const Case cases[] = {
        {"plain", 1, 0, 240.0, 0.0},
        {speedMarker + "abc", 1, 0, 30.0, 0.0},
        {speedMarker + "abc", 2, 0, 15.0, 0.0},
        {speedMarker + "abc", 60, 0, 1.0, 0.0},
        {"ab" + speedMarker, 1, 0, 90.0, 0.0},
        {"abc", 1, 1, 240.0, 1000000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FrameFactor = c.frameFactor;
        Message_Text text;
        text.Construct();
        // With ShowAll set, preparation sets Revealed to 1000000 so the whole text shows at once.
        text.ShowAll = c.showAll;
        text.SourceText = c.text;
        // Stale values from an earlier layout, so the checks below can see which ones preparation
        // clears.
        text.LineWidths = {5, 6};
        text.LineEndX = {7, 8};
        text.Paused = text.AutoClose = 1;
        text.WaitFrames = text.HiddenBytes = 3;
        text.MaxLineWidth = 6;
        PrepareMessageText(text);
        EXPECT_EQ(text.WorkText, c.text);
        EXPECT_EQ(text.PreparedText, c.text);
        EXPECT_DOUBLE_EQ(text.Speed, c.speed);
        EXPECT_DOUBLE_EQ(text.Revealed, c.revealed);
        EXPECT_TRUE(text.LineWidths.empty());
        EXPECT_EQ(text.LineEndX.size(), 2u);  // overwritten when each line is recorded
        EXPECT_EQ(text.Paused + text.AutoClose + text.WaitFrames + text.HiddenBytes + text.MaxLineWidth, 0);
    }
}

TEST_F(MessageTextTest, LineMetricsGrowTheLinesAndKeepTheWidest) {
    Message_Text text;
    text.UnitDivisor = 4;  // pixel scale 2
    text.LineIndex = 2;
    text.PenX = 40;
    text.PenY = 30;
    RecordLineMetrics(text, 24);
    ASSERT_EQ(text.LineWidths.size(), 3u);
    EXPECT_EQ(text.LineHeights.size(), 3u);
    EXPECT_EQ(text.LineWidths[2], 20);
    EXPECT_EQ(text.LineEndX[2], 40);
    EXPECT_EQ(text.LineTops[2], 15);
    EXPECT_EQ(text.LineHeights[2], 24);
    EXPECT_EQ(text.MaxLineWidth, 20);
    EXPECT_EQ(text.MaxLineEndX, 40);
    // A narrower pen leaves the width and its end, but takes the new height.
    text.PenX = 10;
    RecordLineMetrics(text, 30);
    EXPECT_EQ(text.LineWidths[2], 20);
    EXPECT_EQ(text.LineEndX[2], 40);
    EXPECT_EQ(text.LineHeights[2], 30);
    EXPECT_EQ(text.LineWidths[0], 0);
}

TEST_F(MessageTextTest, ColourTableFromSystemDatabaseAndBlackOutsideIt) {
    SystemDB.types.assign(13, Data_DBType());
    SystemDB.types[12].itemCodes = {1000, 1001, 1002};
    // The second record shows how channels are handled: -5 comes out as 0, while 128 and 300 are
    // passed to PackScreenColor as they are.
    SystemDB.types[12].records = {Data_DBData{{255, 0, 0}, {}}, Data_DBData{{-5, 128, 300}, {}}};
    Message_Text text;
    // Before RebuildMessageColours fills Colours, any index gives black.
    EXPECT_EQ(GetMessageColour(text, 0), static_cast<std::int32_t>(VuDav::PackScreenColor(0, 0, 0)));
    RebuildMessageColours(text);
    EXPECT_EQ(text.ColoursDirty, 0);
    ASSERT_EQ(text.Colours.size(), 2u);
    EXPECT_EQ(GetMessageColour(text, 0), static_cast<std::int32_t>(VuDav::PackScreenColor(255, 0, 0)));
    EXPECT_EQ(GetMessageColour(text, 1), static_cast<std::int32_t>(VuDav::PackScreenColor(0, 128, 300)));
    // Indices below 0 or past the table's two entries also give black.
    for (int outside : {-1, 2, 1000})
        EXPECT_EQ(GetMessageColour(text, outside), static_cast<std::int32_t>(VuDav::PackScreenColor(0, 0, 0)));
}

TEST_F(MessageTextTest, CopiesCarryMetricsAndColours) {
    Message_Text text;
    text.Construct();
    text.SourceText = text.WorkText = text.PreparedText = "abc";
    text.LineWidths = {10};
    text.LineTops = {0};
    text.LineHeights = {24};
    text.LineEndX = {10};
    text.Colours = {1, 2};
    text.Revealed = 7.5;
    Message_Text copy = CopyMessageText(text);
    Message_Text assigned;
    assigned.CopyAssign(text);
    for (const Message_Text* t : {&copy, &assigned}) {
        EXPECT_EQ(t->PreparedText, "abc");
        EXPECT_EQ(t->LineWidths, text.LineWidths);
        EXPECT_EQ(t->LineHeights, text.LineHeights);
        EXPECT_EQ(t->Colours, text.Colours);
        EXPECT_DOUBLE_EQ(t->Revealed, 7.5);
    }
    // The thickness is read from screenSettings[2] of the screen state.
    GameScreenState.screenSettings[2] = 7;
    EXPECT_EQ(GetMessageFontThickness(), 7);
}

}  // namespace
