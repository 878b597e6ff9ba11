/*
 * Checks the global blend lookup tables and the draw-state setters of the software image code.
 * MemImg_BuildBlendTables must run before its tables are read. MemImg_SetBlendGraphParam rebuilds
 * the 256-entry blend graph table held in MemImgDrawState, and the other setters write their
 * arguments into that same global, so each test sees whatever earlier calls left behind. The last
 * test puts the blend mode and brightness back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_internal.h"

namespace {

using namespace VuDav;

TEST(MemImgBlendTables, ScaleAndDeltaRounding) {
    ASSERT_EQ(MemImg_BuildBlendTables(), 0);
    const auto& t = MemImgBlendTables;
    struct Case {
        int a, x, scale;  // scale -1: only the delta entry is checked
        int delta;
    } cases[] = {
        {255, 200, 200, 200}, {128, 255, 128, 128}, {128, 1, 0, 0},  {200, 100, 78, 78},
        {128, -1, -1, 0},     {1, -254, -1, 0},     {1, -255, -1, -1}, {255, -255, -1, -255},
        {200, -100, -1, -78}, {0, -255, -1, 0},     {254, 255, 254, 254}, {3, 85, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " x " << c.x);
        if (c.scale >= 0) {
            // The expected scales match a × x / 255 rounded down: 200 × 100 = 20000, and 20000 /
            // 255 = 78.4, so 78; 128 × 1 gives 0.
            EXPECT_EQ(t.ScaleTable[c.a][c.x], c.scale);
        }
        // Delta rows are indexed by x + 255, so x = -255 is index 0; negative products round
        // toward zero, so 1 × -254 / 255 = -0.996 gives 0 while 1 × -255 gives -1.
        EXPECT_EQ(t.DeltaTable[c.a][c.x + 255], c.delta);
    }
    // Every row ends with 0 at index 511, and 255 acts as the identity for scale on either side.
    for (int a = 0; a < 256; ++a) {
        EXPECT_EQ(t.DeltaTable[a][511], 0);
        EXPECT_EQ(t.ScaleTable[a][255], a);
        EXPECT_EQ(t.ScaleTable[255][a], a);
    }
}

// Param 128 with range 255 yields the identity table, and range 0 turns the table into a step at
// the param: with param 255 only entry 255 is non-zero.
TEST(MemImgBlendGraphParam, BorderTables) {
    struct Case {
        int param, range;
        std::vector<std::pair<int, int>> entries;  // index, value
    } cases[] = {
        {0, 17, {{0, 255}, {100, 255}, {255, 255}}},
        {0, 255, {{0, 255}, {255, 255}}},
        {128, 255, {{0, 0}, {1, 1}, {77, 77}, {255, 255}}},
        {255, 0, {{0, 0}, {1, 0}, {254, 0}, {255, 1}}},
        {1, 0, {{0, 0}, {1, 255}, {255, 255}}},
        {64, 128, {{0, 65}, {1, 66}, {2, 68}, {3, 70}, {4, 72}, {5, 74}, {95, 253}, {96, 255}, {255, 255}}},
        {255, 255, {{0, 0}, {254, 0}, {255, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "p " << c.param << " r " << c.range);
        MemImg_SetBlendGraphParam(c.param, c.range);
        for (auto [i, v] : c.entries) EXPECT_EQ(MemImgDrawState.BlendGraphTable[i], v) << "entry " << i;
    }
    // Range -1 would divide by zero: the table is kept.
    MemImg_SetBlendGraphParam(128, 255);
    MemImg_SetBlendGraphParam(10, -1);
    EXPECT_EQ(MemImgDrawState.BlendGraphTable[77], 77);

    // Values far outside 0-255 are clamped as the front end clamps them: the
    // table is the clamped values' table, worked out without overflow.
    const struct {
        int param, range, clampedParam, clampedRange;
    } far[] = {
        {INT32_MAX, 255, 255, 255}, {INT32_MIN, 255, 0, 255}, {1 << 24, 0, 255, 0},
        {128, INT32_MAX, 128, 255}, {128, INT32_MIN, 128, 0},  {-300, 1000, 0, 255},
    };
    for (const auto& c : far) {
        SCOPED_TRACE(testing::Message() << "p " << c.param << " r " << c.range);
        // The table for the clamped values is built first and copied, then the raw values are
        // applied, so the comparison is against a table the raw call did not produce.
        MemImg_SetBlendGraphParam(c.clampedParam, c.clampedRange);
        std::uint8_t expected[256];
        std::memcpy(expected, MemImgDrawState.BlendGraphTable, sizeof expected);
        MemImg_SetBlendGraphParam(c.param, c.range);
        EXPECT_EQ(std::memcmp(MemImgDrawState.BlendGraphTable, expected, sizeof expected), 0);
    }
}

TEST(MemImgDrawState, SettersStoreUnchanged) {
    const host::RECT area{-5, 3, 700, 480};
    EXPECT_EQ(MemImg_SetDrawArea(&area), 0);
    EXPECT_EQ(MemImgDrawState.DrawArea.left, -5);
    EXPECT_EQ(MemImgDrawState.DrawArea.right, 700);
    // A null area still returns 0 and leaves the stored area as it was, so bottom keeps 480.
    EXPECT_EQ(MemImg_SetDrawArea(nullptr), 0);
    EXPECT_EQ(MemImgDrawState.DrawArea.bottom, 480);
    // Mode and param are stored as given, even a param above 255.
    EXPECT_EQ(MemImg_SetBlendMode(12, 300), 0);
    EXPECT_EQ(MemImgDrawState.BlendMode, 12);
    EXPECT_EQ(MemImgDrawState.BlendParam, 300);
    EXPECT_EQ(MemImg_SetDrawBright(0xFFFFFFFF), 0);
    EXPECT_EQ(MemImgDrawState.DrawBright, 0xFFFFFFFFu);
    // MemImgDrawState is global and outlives this test, so mode 0 and brightness 0xFFFFFF are put
    // back.
    MemImg_SetBlendMode(0, 0);
    MemImg_SetDrawBright(0xFFFFFF);
}

}  // namespace
