// The recording fakes of the window tests: the loader and the library
// calls of the windows, a fixed-width font, and the fixture that installs
// them with a small screen and the three window images of the system
// database.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/graphic_requests.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/message_renderer.h"
#include "runtime/presentation/message_window.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/presentation/window_images.h"
#include "runtime/state/screen_state.h"
#include "sized_fonts.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

// What the windows asked of the library and the loader. Images are graph
// handles from 500 on; their sizes come from `sizes` by file name.
struct WinCall {
    // The call's name, such as "load skin.png" or "stretch", followed by its integer arguments in
    // the order the fake received them.
    std::string what;
    std::vector<int> v;
    // Defaulted equality lets tests compare whole expected call lists.
    bool operator==(const WinCall&) const = default;
};
// Lets gtest print a failing call as its name followed by its numbers.
[[maybe_unused]] void PrintTo(const WinCall& c, std::ostream* os) {
    *os << c.what;
    for (int v : c.v) *os << " " << v;
}
// reports holds the error windows as "a|b|c". sizes is filled by each test and keyed by file name.
// graphSizes maps handles to sizes for the size query. texts holds every drawn string.
struct WinRecord {
    std::vector<WinCall> calls;
    std::vector<std::string> reports;
    std::vector<int> sounds;
    std::map<std::string, std::pair<int, int>> sizes;
    std::map<int, std::pair<int, int>> graphSizes;
    int nextGraph = 500;
    std::vector<std::string> texts;
};
// The fakes are plain functions and captureless lambdas, so they reach the record only through
// this pointer. It is set in SetUp and is null between tests.
WinRecord* winRec = nullptr;

// An unknown name returns -1 without using up a handle. Otherwise the whole image takes the next
// handle, and a load with more than one cell adds one fresh handle per cell after it. For example,
// a 2x1 load from 500 fills cells with 500, 501 and 502 and returns 500. Only 500 gets a size.
std::int32_t WinLoadDiv(std::int32_t columns, std::int32_t rows, std::vector<std::int32_t>* cells, bool,
                        const std::string& name) {
    winRec->calls.push_back({"load " + name, {columns, rows}});
    const auto it = winRec->sizes.find(name);
    if (it == winRec->sizes.end()) return -1;
    const int whole = winRec->nextGraph++;
    winRec->graphSizes[whole] = it->second;
    if (cells != nullptr) {
        cells->assign(1, whole);
        if (columns * rows > 1)
            for (int i = 0; i < columns * rows; ++i) cells->push_back(winRec->nextGraph++);
    }
    return whole;
}
// Only the divided-load slot is filled.
const GraphicRequests kWinGraphics = {nullptr, nullptr, &WinLoadDiv};

// Every draw fake records its call and returns 0.
const WindowDrawLibrary kWinLibrary = {
    [](int x1, int y1, int x2, int y2, int graph, int) {
        winRec->calls.push_back({"stretch", {x1, y1, x2, y2, graph}});
        return 0;
    },
    [](int x, int y, int sx, int sy, int w, int h, int graph) {
        winRec->calls.push_back({"part", {x, y, sx, sy, w, h, graph}});
        return 0;
    },
    [](int x1, int y1, int x2, int y2, int sx, int sy, int w, int h, int graph) {
        winRec->calls.push_back({"partStretch", {x1, y1, x2, y2, sx, sy, w, h, graph}});
        return 0;
    },
    [](int mode, int param) {
        winRec->calls.push_back({"blend", {mode, param}});
        return 0;
    },
    [](int graph) {
        winRec->calls.push_back({"delete", {graph}});
        return 0;
    },
    [](int graph, int* w, int* h) {
        // Cell handles and unknown handles have no recorded size and return -1.
        const auto it = winRec->graphSizes.find(graph);
        if (it == winRec->graphSizes.end()) return -1;
        *w = it->second.first;
        *h = it->second.second;
        return 0;
    },
};

// A fixed-width font: a one-byte character is half the size wide.
constexpr int kWinFontBase = test_support::kSizedFontBase;
// The three draw calls record their text. The width call returns length*(size)/2, where size is
// the font's offset from kWinFontBase: three bytes at size 20 give 30.
const MessageDrawLibrary kWinText = {
    [](int, int, const char* text, std::uint32_t, int, std::uint32_t) { return winRec->texts.push_back(text), 0; },
    [](float, float, double, double, const char* text, std::uint32_t, int, std::uint32_t) {
        return winRec->texts.push_back(text), 0;
    },
    [](int, int, double, double, double, const char* text, std::uint32_t, int, std::uint32_t) {
        return winRec->texts.push_back(text), 0;
    },
    [](const char*, int length, int font) { return length * (font - kWinFontBase) / 2; },
    [](int, int, int, int, int) { return 0; },
    [](int, int, double, double, double, int) { return 0; },
    [] { return 0; },
    [](int) { return 1; },
    [](int) { return 0; },
};
// The sized fonts supply the font handles whose offset from kWinFontBase the width fake reads as a
// size.
const MessageFontLibrary& kWinFonts = test_support::kSizedFonts;

class WindowPartsTest : public test_support::RuntimeTest {
protected:
    // winRec is set before anything is installed, since every fake dereferences it.
    void SetUp() override {
        winRec = &record;
        SetGraphicRequests(&kWinGraphics);
        SetWindowDrawLibrary(&kWinLibrary);
        SetMessageDrawLibrary(&kWinText);
        SetMessageFontLibrary(&kWinFonts);
        // The three texts are joined with "|" so that one string per report can be compared.
        SetErrorWindowObserver([](bool, const std::string& a, const std::string& b, const std::string& c) {
            winRec->reports.push_back(a + "|" + b + "|" + c);
        });
        SetChoiceSoundPlayer([](std::int32_t n) { winRec->sounds.push_back(n); });
        InitGameBasicData();
        // Writes 250 into GameBasic.shorts[15].
        Version(250);
        ScreenScale = 1;
        ScreenWidth = 640;
        ScreenHeight = 480;
        TileSize = 32;
        FrameFactor = 1;
        SoftModeFlag = 0;
        GameScreenState.defaultFontSize = 20;
        GameScreenState.messageValue = 0;
        MessageFontCache = Message_FontCache();
        WindowRoad = Window_Road();
        // The page image has one frame, the skin has none, and the bar has one. Tests call
        // SetImages again to change these.
        SetImages("cursor.png", 1, "skin.png", "bar.png", 1);
    }
    // The hooks are removed in the reverse order of SetUp, and the shared WindowRoad is reset so
    // that no state leaks into the next test.
    void TearDown() override {
        SetChoiceSoundPlayer(nullptr);
        SetErrorWindowObserver(nullptr);
        SetMessageFontLibrary(nullptr);
        SetMessageDrawLibrary(nullptr);
        SetWindowDrawLibrary(nullptr);
        SetGraphicRequests(nullptr);
        WindowRoad = Window_Road();
        winRec = nullptr;
    }
    static void Version(int v) { GameBasic.shorts[15] = static_cast<std::int16_t>(v); }
    static void SetImages(const std::string& page, int pageFrames, const std::string& skin, const std::string& bar,
                          int barFrames) {
        // Replaces all system database types, leaving only the window-image type filled. Its three
        // records, in order, are the page, the skin and the bar, each a frame count and a file
        // name.
        SystemDB.types.assign(kWindowImageType + 1, Data_DBType());
        Data_DBType& t = SystemDB.types[kWindowImageType];
        t.itemCodes = {2000, 1000};
        t.records = {Data_DBData{{pageFrames}, {page}}, Data_DBData{{0}, {skin}}, Data_DBData{{barFrames}, {bar}}};
    }
    // Converts written codes to the internal bytes with every interpreter argument at 0 and
    // wrapping and the first-line read off.
    static std::string Internal(const std::string& written) {
        return ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, false, written);
    }
    // Owned by the fixture, so a fresh record is used for each test.
    WinRecord record;
};

}  // namespace
