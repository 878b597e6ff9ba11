/*
 * Drives UpdateMap and StartMapScroll over a live map and checks the values they leave in the
 * global MapState. It covers scroll speeds, directions and display positions, shake swings, zoom
 * steps and the wrapping frame counter, plus a frame cut short by LoadedThisFrame. Display
 * positions count four per pixel, as the expected edges show, so one lap of a looping 10-tile map
 * is 4 * 10 * 32 = 1280. Live rebuilds the map for each case, so only the globals set in SetUp
 * carry over between cases.
 */
#include "runtime/map/map_update.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "map_test_util.h"
#include "runtime/state/system_state.h"

namespace {

using namespace runtime;
using map_test::SmallMap;

class MapUpdateTest : public map_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // The expected sequences assume FrameFactor 1; the shake extremes change it per case, and
        // SetUp sets it back before the next test.
        FrameFactor = 1;
        GameBasic.bytes[0] = 32;
    }
    // A w x h map as the live one, the view 640 x 480 pixels.
    Game_MapState& Live(std::int32_t w, std::int32_t h, std::uint8_t loopX = 0, std::uint8_t loopY = 0) {
        // Live overwrites the one global MapState, so a reference returned by an earlier Live call
        // now sees the new map.
        MapState = StateOver(SmallMap(w, h), std::vector<std::int32_t>(64, 0));
        MapState.loopX = loopX;
        MapState.loopY = loopY;
        return MapState;
    }
};

TEST_F(MapUpdateTest, ScrollSpeedsAndSequences) {
    // Each row gives a start vector and speed with the speeds and directions StartMapScroll should
    // store: 4 and 6 for left and right, 2 and 8 for down and up, and 4 and 8 for a zero component
    // (third row). Speed 4 over (300, 400) splits into 19 and 25, near the 3:4 ratio; speed 8
    // gives the large values that finish in one update, and out-of-range speeds 99 and -4 give the
    // listed values.
    struct Start {
        std::int32_t dx, dy, speed;
        std::int32_t speedX, speedY, dirX, dirY;
    } starts[] = {
        {-100, 0, 3, 16, 1, 4, 8},
        {300, 400, 4, 19, 25, 6, 2},
        {0, 0, 2, 1, 1, 4, 8},
        {1000, 0, 8, 64000, 1, 6, 8},
        {INT_MIN, INT_MIN, 8, 1414213562, 1414213562, 4, 8},
        {5, 5, 99, 23170, 23170, 6, 2},
        {5, 5, -4, 1, 1, 6, 2},
    };
    for (const Start& s : starts) {
        Game_MapState& map = Live(40, 30);
        StartMapScroll(map, s.dx, s.dy, s.speed);
        EXPECT_EQ(map.scrollSpeedX, s.speedX) << s.dx << "," << s.dy << " @" << s.speed;
        EXPECT_EQ(map.scrollSpeedY, s.speedY) << s.dx << "," << s.dy << " @" << s.speed;
        EXPECT_EQ(map.scrollDirX, s.dirX);
        EXPECT_EQ(map.scrollDirY, s.dirY);
        // scrollLeftX must stay non-negative even when started with INT_MIN distances.
        EXPECT_GE(map.scrollLeftX, 0);
    }
    struct Sequence {
        const char* what;
        std::int32_t w;
        std::uint8_t loop;
        std::int32_t display, dx, speed;
        std::vector<std::int32_t> displays;  // after each update
    } sequences[] = {
        {"left by 16s and a last 4", 40, 0, 200, -100, 3, {184, 168, 152, 136, 120, 104, 100, 100}},
        {"left stops at the edge", 40, 0, 40, -100, 3, {24, 8, 0, 0, 0, 0, 0}},
        {"right stops at the far edge", 25, 0, 630, 100, 3, {640, 640, 640, 640, 640, 640, 640}},
        {"narrower than the view: 0", 10, 0, 0, 100, 3, {0, 0, 0, 0, 0, 0, 0}},
        {"looping left wraps", 10, 1, 8, -100, 3, {1272, 1256, 1240, 1224, 1208, 1192, 1188}},
        {"looping right grows", 10, 1, 1270, 100, 3, {1286, 1302, 1318, 1334, 1350, 1366, 1370}},
        {"at once", 40, 0, 0, 1000, 8, {1000, 1000}},
    };
    // In the first row 200 drops by 16 six times to 104, then by the remaining 4 to 100 and stays.
    // In the looping-left row 8 - 16 = -8 wraps to 1280 - 8 = 1272. The far-edge row stops at (25
    // * 32 - 640) * 4 = 640; a 10-tile map is narrower than the 640-pixel view and stays at 0.
    for (const Sequence& s : sequences) {
        Game_MapState& map = Live(s.w, 30, s.loop);
        map.displayX = s.display;
        StartMapScroll(map, s.dx, 0, s.speed);
        std::vector<std::int32_t> seen;
        for (std::size_t k = 0; k < s.displays.size(); ++k) {
            UpdateMap(map);
            seen.push_back(map.displayX);
        }
        EXPECT_EQ(seen, s.displays) << s.what;
        EXPECT_EQ(map.scrollLeftX, 0) << s.what << ": the distance runs down however far the view went";
    }
    // A looping right scroll past 2^30 comes back by whole laps.
    Game_MapState& map = Live(10, 30, 1);
    // Starting just below 2^30 checks that one update folds a looping position far outside the
    // first lap back by whole laps of 1280.
    map.displayX = (1 << 30) - 10;
    StartMapScroll(map, 1000, 0, 8);
    UpdateMap(map);
    const std::int64_t lap = 4 * 10 * 32;
    EXPECT_EQ(map.displayX, ((std::int64_t{1} << 30) - 10 + 1000) % lap);
    // Over 3000 INT_MAX scrolls displayX must stay within one lap of plus or minus 2^30.
    for (int k = 0; k < 3000; ++k) {
        StartMapScroll(map, INT_MAX, 0, 8);
        UpdateMap(map);
        ASSERT_GE(map.displayX, -(1 << 30) - lap);
        ASSERT_LE(map.displayX, (1 << 30) + lap);
    }
    // Vertical scrolls use rows, the view's height and up as the back direction.
    Game_MapState& tall = Live(20, 20);
    tall.displayY = 100;
    StartMapScroll(tall, 0, 10000, 8);
    UpdateMap(tall);
    // A 20-row map is 640 pixels high, so the lowest display is (640 - 480) * 4 = 640, reached in
    // one update at speed 8 from 100.
    EXPECT_EQ(tall.displayY, (20 * 32 - 480) * 4);
}

TEST_F(MapUpdateTest, ShakeSwingsAndComesToRest) {
    Game_MapState& map = Live(20, 15);
    map.shakePowerX = 4;   // level 2
    map.shakeSpeedX = 8;   // level 3
    map.shakeSignX = 1;
    map.shakeFramesX = 61;  // time 60
    std::vector<std::int32_t> values;
    // With these settings the value grows by 204 per update, turns once it passes 512, and comes
    // back down; screenShakeX is the value scaled by 32 / 2048.
    for (int k = 0; k < 60; ++k) {
        UpdateMap(map);
        values.push_back(map.shakeValueX);
    }
    EXPECT_EQ(values[0], 204);
    EXPECT_EQ(values[1], 408);
    EXPECT_EQ(values[2], 612);  // past 512: turns
    EXPECT_EQ(values[3], 408);
    EXPECT_EQ(map.screenShakeX, 32 * values.back() / 2048);
    EXPECT_EQ(map.shakeFramesX, 1);
    // Afterwards it rests at the first step that would reach or cross zero.
    int updates = 0;
    // The cap of 100 updates keeps a value that never settles from hanging the test; each nonzero
    // value must keep the sign it had before the update.
    while (map.shakeValueX != 0 && updates < 100) {
        const std::int32_t before = map.shakeValueX;
        UpdateMap(map);
        ++updates;
        if (map.shakeValueX != 0) {
            EXPECT_GT(static_cast<std::int64_t>(before) * map.shakeValueX, 0);
        }
    }
    EXPECT_LT(updates, 100);
    EXPECT_EQ(map.screenShakeX, 0);
    // Frames above 99999 never count down; the largest levels at frame
    // factor 1 step by 2^36 / 10 without overflow and saturate.
    struct Extreme {
        std::int32_t power, speed, frames, factor;
    } extremes[] = {{1 << 15, 1 << 15, 100000, 1}, {INT_MAX, INT_MAX, 100000, 1}, {INT_MIN, INT_MAX, 5, 3}};
    // Only the frame count is checked, and only for frames above 99999; the other values just run
    // extreme levels and FrameFactor 3 through five updates.
    for (const Extreme& e : extremes) {
        Game_MapState& m = Live(20, 15);
        FrameFactor = e.factor;
        m.shakePowerY = e.power;
        m.shakeSpeedY = e.speed;
        m.shakeSignY = 1;
        m.shakeFramesY = e.frames;
        for (int k = 0; k < 5; ++k) UpdateMap(m);
        if (e.frames > 99999) {
            EXPECT_EQ(m.shakeFramesY, e.frames);
        }
    }
}

TEST_F(MapUpdateTest, ZoomAndFrameCounter) {
    Game_MapState& map = Live(20, 15);
    map.zoomStart = 100;
    map.zoomTarget = 200;
    map.zoomStartX = 0;
    map.zoomTargetX = 50;
    map.zoomFrames = map.zoomLeft = 10;
    std::vector<std::int32_t> zooms;
    // Each update counts zoomLeft down and then sets zoom to target - (target - start) * left /
    // frames, so the first gives 200 - 100 * 9 / 10 = 110. The eleventh update, with nothing left,
    // keeps 200, and zoomStart has taken the target.
    for (int k = 0; k < 11; ++k) {
        UpdateMap(map);
        zooms.push_back(map.zoom);
    }
    EXPECT_EQ(zooms, (std::vector<std::int32_t>{110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 200}));
    EXPECT_EQ(map.zoomX, 50);
    EXPECT_EQ(map.zoomStart, 200);
    struct Odd {
        std::int32_t frames, left, start, target, expected;
    } odds[] = {
        {0, 5, 100, 200, 200 - 100 * 4},  // frames below 1 divide by 1
        {-7, 3, INT_MIN, INT_MAX, INT_MIN},
        {1, 2, INT_MAX, INT_MIN, INT_MAX},
    };
    // Frames 0 with left 5 gives 200 - 100 * 4 / 1 = -200. Start INT_MIN and target INT_MAX with
    // left 3 lands below the int range and is expected at INT_MIN. Left 2 with frames 1 gives
    // INT_MIN + (INT_MAX - INT_MIN) = INT_MAX exactly.
    for (const Odd& o : odds) {
        Game_MapState& m = Live(20, 15);
        m.zoomFrames = o.frames;
        m.zoomLeft = o.left;
        m.zoomStart = o.start;
        m.zoomTarget = o.target;
        UpdateMap(m);
        EXPECT_EQ(m.zoom, o.expected) << o.frames << " " << o.left;
    }
    struct Count {
        std::int32_t before, after;
    } counts[] = {{0, 1}, {2399998, 2399999}, {2399999, 0}, {INT_MAX, (INT_MAX + 1LL) % 2400000}, {-1, 0}};
    // The counter wraps from 2399999 to 0, and out-of-range values such as INT_MAX and -1 also
    // come back into 0..2399999.
    for (const Count& c : counts) {
        Game_MapState& m = Live(20, 15);
        m.frameCounter = c.before;
        UpdateMap(m);
        EXPECT_EQ(m.frameCounter, c.after) << c.before;
    }
}

TEST_F(MapUpdateTest, AnAbandonedFrameLeavesTheRestOfTheEventsAndTheCounter) {
    Game_MapState& map = Live(20, 15);
    map.events.resize(3);
    for (Game_Event& e : map.events) {
        e.waitTime = 5;
        e.stopTime = 0;
    }
    // With the flag set, UpdateMap stops after the first event: the second keeps its wait and the
    // counter stays at 0. The next update, with the flag cleared, counts the third event down and
    // advances the counter to 1.
    LoadedThisFrame = 1;
    UpdateMap(map);
    LoadedThisFrame = 0;
    EXPECT_EQ(map.events[0].waitTime, 4);
    EXPECT_EQ(map.events[1].waitTime, 5);
    EXPECT_EQ(map.frameCounter, 0);
    UpdateMap(map);
    EXPECT_EQ(map.events[2].waitTime, 4);
    EXPECT_EQ(map.frameCounter, 1);
}

}  // namespace
