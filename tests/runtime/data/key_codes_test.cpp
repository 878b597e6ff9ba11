/*
 * Tests the key and pad code queries over a hand-set global GameInput. Keyboard codes are 100 plus
 * a key index, and pad codes are 300 plus a button number. A code of 0 or below scans for the
 * lowest key or button that is down instead of asking for one. The remember and newOnly flags work
 * through the last value passed by reference, which the calls clear, fill or compare against, as
 * the tables show. Key names come from a table whose text depends on UILanguage.
 */
#include "runtime/data/key_codes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/input_state.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

class KeyCodes : public test_support::RuntimeTest {
protected:
    // Starts from a fresh input state each time, so keys from an earlier case never stay down.
    static void Down(std::initializer_list<int> keys) {
        GameInput = Game_InputState();
        for (int k : keys) GameInput.keys[k] = 1;
    }
};

TEST_F(KeyCodes, AKeyAskedForByItsCode) {
    std::int32_t last = 77;
    Down({30});
    // Code 130 asks for key 30, just as 100 asks for key 0 and 355 for key 255 below.
    EXPECT_EQ(GetPressedKeyCode(0, 0, last, 130), 130);
    EXPECT_EQ(last, 77);  // untouched without remember
    EXPECT_EQ(GetPressedKeyCode(1, 0, last, 130), 130);
    EXPECT_EQ(last, 0);  // remember clears it first
    Down({});
    EXPECT_EQ(GetPressedKeyCode(0, 0, last, 130), 0);
    Down({0, 255});
    EXPECT_EQ(GetPressedKeyCode(0, 0, last, 100), 100);
    EXPECT_EQ(GetPressedKeyCode(0, 0, last, 355), 355);
}

TEST_F(KeyCodes, AScanFindsTheLowestKeyDownOutsideThePassedOverOnes) {
    // A scan returns 100 plus the lowest key it accepts: keys 2 to 146, passing over 14, 28, 42,
    // 54, 57, 58 and 112. With 30 and 31 down it gives 130, and with remember it stores the bare
    // key 30 in last, not 130.
    const struct {
        std::vector<int> down;
        std::vector<int> before;
        int remember, newOnly, lastIn;
        int result, lastOut;
    } table[] = {
        {{28, 57}, {}, 0, 0, 0, 0, 0},                      // Enter and Space only
        {{14, 42, 54, 58, 112}, {}, 0, 0, 5, 0, 0},         // the others passed over, last cleared
        {{31, 30}, {}, 0, 0, 0, 130, 0},                    // A before S
        {{1}, {}, 0, 0, 0, 0, 0},                           // Escape is below the scan
        {{147}, {}, 0, 0, 0, 0, 0},                         // and 147 above it
        {{2, 146}, {}, 0, 0, 0, 102, 0},
        {{30, 31}, {30}, 0, 1, 0, 131, 0},                  // newOnly: A was down before
        {{30, 31}, {30}, 0, 0, 0, 130, 0},                  // without flags it counts
        {{30}, {}, 1, 0, 0, 130, 30},                       // remembered
        {{30}, {}, 0, 1, 30, 0, 0},                         // the key in last: passed over
        {{30, 31}, {}, 0, 1, 30, 131, 0},
        {{30, 31}, {}, 1, 0, 30, 130, 30},                  // remember clears last first
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.result);
        GameInput = Game_InputState();
        for (int k : c.down) GameInput.keys[k] = 1;
        for (int k : c.before) GameInput.previousKeys[k] = 1;
        std::int32_t last = c.lastIn;
        EXPECT_EQ(GetPressedKeyCode(c.remember, c.newOnly, last, 0), c.result);
        EXPECT_EQ(last, c.lastOut);
    }
    // A key held and remembered is reported once.
    GameInput = Game_InputState();
    GameInput.keys[45] = 1;
    std::int32_t last = 0;
    // A negative code scans as 0 does. Key 45 gives 145 and is remembered as 45. Once it is also
    // down in the previous state, newOnly gives 0.
    EXPECT_EQ(GetPressedKeyCode(1, 1, last, -5), 145);
    GameInput.previousKeys[45] = 1;
    EXPECT_EQ(GetPressedKeyCode(0, 1, last, -5), 0);
}

TEST_F(KeyCodes, PadButtonsAskedForAndScanned) {
    const struct {
        // Button b sits at bit b + 3 of padBits, and code 300 + b asks for it, for b from 1 to 15.
        // Unlike keys, the remembered value is the whole code, 303 rather than 3.
        std::vector<int> buttons;
        int remember, newOnly, lastIn, code;
        int result, lastOut;
    } table[] = {
        {{3}, 0, 0, 0, 303, 303, 0},
        {{3}, 1, 0, 0, 303, 303, 303},
        {{}, 1, 0, 303, 303, 0, 0},          // not pressed
        {{10}, 1, 0, 310, 310, 0, 310},      // held and remembered
        {{10}, 0, 0, 310, 310, 310, 0},      // no flag: last cleared first
        {{1}, 0, 0, 0, 300, 0, 0},           // 300 and 316-320 are no buttons
        {{15}, 1, 1, 7, 316, 0, 0},
        {{15}, 0, 0, 0, 315, 315, 0},
        {{4, 9}, 1, 0, 0, 0, 304, 304},      // the scan: the first pressed
        {{4, 9}, 0, 1, 304, 0, 0, 304},      // the first equals last: 0, even with 9 down
        {{}, 1, 1, 304, 0, 0, 0},
        {{16}, 0, 0, 0, 0, 0, 0},            // bit 19 is past button 15
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.code);
        GameInput.padBits = 0;
        for (int b : c.buttons) GameInput.padBits |= 1 << (b + 3);
        std::int32_t last = c.lastIn;
        EXPECT_EQ(GetPressedPadCode(c.remember, c.newOnly, last, c.code), c.result);
        EXPECT_EQ(last, c.lastOut);
    }
}

TEST_F(KeyCodes, KeyNamesFollowTheTableAndTheUILanguage) {
    const struct {
        int index;
        const char* japanese;
        const char* english;
    } table[] = {
        {2, "1", "1"},        {10, "9", "9"},           {11, "0", "0"},
        {13, "???", "???"},   {0, "???", "???"},        {212, "???", "???"},
        {-1, "???", "???"},   {1, "ESC", "ESC"},        {43, "\\", "\\"},
        {125, "\\", "\\"},    {145, "@", "@"},          {156, "Num Enter", "Num Enter"},
        {29, "左Ctrl", "Left Ctrl"}, {54, "右Shift", "Right Shift"}, {184, "右Alt", "Right Alt"},
        {200, "↑", "↑"},      {39, ";", ";"},           {211, "DEL", "DEL"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.index);
        UILanguage = 0;
        EXPECT_EQ(GetKeyCodeName(c.index), c.japanese);
        UILanguage = 1;
        EXPECT_EQ(GetKeyCodeName(c.index), c.english);
    }
}

}  // namespace
