// The picture command run through the dispatcher over the live picture
// list, with graphics on the software renderer and a small picture in the
// game folder: the packed settings and the parameters as the services see
// them, ranges given either way round or spanning the whole int range,
// moves, erases and delay resets that reach only the pictures shown, the
// watch line of test play, file names by source and names that leave the
// game folder.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "event_lines.h"
#include "runtime/data/text_conversion.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/presentation/picture_move.h"
#include "runtime/presentation/picture_range.h"
#include "runtime/presentation/picture_test_util.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"

namespace {

using namespace runtime;
using test_support::EventLine;

constexpr std::int32_t kPicVar = 2000000;     // normal variable n: kPicVar + n
constexpr std::int32_t kPicString = 3000000;  // string variable n: kPicString + n
constexpr std::int32_t kPicOpShow = 0, kPicOpMove = 1, kPicOpErase = 2, kPicOpReset = 3;
constexpr std::int32_t kPicRange = 1 << 24;

// A picture line of `count` integers (the code included): the packed
// settings, then parameters 2.. as given, the rest 0.
Data_EventCommand PicLine(std::int32_t packed, std::vector<std::int32_t> params, std::size_t count,
                         std::vector<std::string> texts = {}) {
    std::vector<std::int32_t> args{150, packed};
    args.insert(args.end(), params.begin(), params.end());
    args.resize(count, 0);
    return EventLine(std::move(args), 0, std::move(texts));
}

// A full show or move line: picture `number`, shown at (x, y), opacity
// 255, zoom 100, no delay.
std::vector<std::int32_t> PicPlace(std::int32_t number, std::int32_t x, std::int32_t y) {
    //       2       3  4  5  6  7    8  9  10   11 12 13        14 15
    return {number, 0, 1, 1, 1, 255, x, y, 100, 0, 0, 0x646464, 0, 0};
}

class PictureCommandTest : public picture_test::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        GameVariables = ConstructVariableStore();
        GameVariables.variableSets[0].assign(20, 0);
        GameVariables.stringVariables.assign(5, "");
        GameSystemState.SceneState = 1;
        LoadedThisFrame = 0;
        FrameFactor = 1;
        DebugWindowOpen = 0;
        PictureWatchList.clear();
        DebugLogText.clear();
        PutBytes("Data/pic.png", picture_test::Coded(8, 8));
        ResetInterpreter(it, false);
    }
    void TearDown() override {
        DestroyInterpreter(it);
        GameSystemState.CurrentInterpreter = nullptr;
        PictureTest::TearDown();
    }
    void Run(std::vector<Data_EventCommand> lines) {
        lines.push_back(EventLine({-1}));
        list = std::move(lines);
        ClearInterpreter(it);
        it.mapId = 1;
        it.eventId = 4;
        it.commonId = -1;
        it.commandList = &list;
        it.line = 0;
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(it);
    }
    static std::vector<std::int32_t> Numbers() {
        std::vector<std::int32_t> numbers;
        for (const Picture_State& p : PictureList.Pictures) numbers.push_back(p.Number);
        return numbers;
    }
    static Picture_State* Find(std::int32_t number) {
        for (Picture_State& p : PictureList.Pictures)
            if (p.Number == number) return &p;
        return nullptr;
    }
    static void SetVar(std::int32_t n, std::int32_t v) { GameVariables.SetVariable(kPicVar + n, v); }

    std::vector<Data_EventCommand> list;
    Game_EventInterpreter it = ConstructInterpreter();
};

TEST_F(PictureCommandTest, ColoursFromTheComponentParametersAreClamped) {
    SetVar(1, 250);
    SetVar(2, -5);
    SetVar(3, 100);
    struct Case {
        const char* what;
        std::int32_t colour, red, green, blue;
        std::size_t count;
        std::int32_t expected;
    } cases[] = {
        {"variables 250, -5, 100", 0x2000000 | 0x123, kPicVar + 1, kPicVar + 2, kPicVar + 3, 19, (200 << 16) + 100},
        {"constants", 0x2000000, 30, 60, 90, 19, (30 << 16) + (60 << 8) + 90},
        {"constants over the top", 0x2000000, 201, 1000, 0, 19, (200 << 16) + (200 << 8)},
        {"packed, as given", 0x507080, 250, 250, 250, 19, 0x507080},
        {"no colour parameter", 0x2000000, 0, 0, 0, 13, 0x646464},
    };
    for (const Case& c : cases) {
        for (std::int32_t op : {kPicOpShow, kPicOpMove}) {
            std::vector<std::int32_t> params = PicPlace(1, 0, 0);
            params[13 - 2] = c.colour;
            params.push_back(c.red);
            params.push_back(c.green);
            params.push_back(c.blue);
            Run({PicLine(op, params, c.count, {"pic.png"})});
            const Picture_State* p = Find(1);
            ASSERT_NE(p, nullptr) << c.what;
            EXPECT_EQ(p->TargetColour, PictureColourOffsets(c.expected)) << c.what << " op " << op;
        }
    }
    EXPECT_TRUE(data_test::Reports().empty());
}

TEST_F(PictureCommandTest, RangesGivenEitherWayRound) {
    // A show of 10 down to 5 shows 5 to 10.
    std::vector<std::int32_t> show = PicPlace(10, 3, 4);
    show[15 - 2] = 5;
    Run({PicLine(kPicOpShow | kPicRange, show, 16, {"pic.png"})});
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{5, 6, 7, 8, 9, 10}));
    for (const Picture_State& p : PictureList.Pictures) EXPECT_EQ(p.TargetX, 3) << p.Number;
    // Without the range bit, or without the range's end, one number.
    Run({PicLine(kPicOpShow, PicPlace(20, 0, 0), 16, {"pic.png"})});
    show = PicPlace(30, 0, 0);
    Run({PicLine(kPicOpShow | kPicRange, show, 15, {"pic.png"})});
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{5, 6, 7, 8, 9, 10, 20, 30}));
}

// Pictures 3, 6, 8 and 12 shown, each with a delayed call waiting; one
// operation over 10 down to 5 (or 5 up to 10) reaches 6 and 8 only.
TEST_F(PictureCommandTest, MovesErasesAndResetsReachOnlyShownPicturesOfTheRange) {
    struct Case {
        const char* what;
        Data_EventCommand line;
    } cases[] = {
        {"move", [] {
             std::vector<std::int32_t> p = PicPlace(10, 50, 60);
             p[15 - 2] = 5;
             return PicLine(kPicOpMove | kPicRange, p, 16);
         }()},
        {"erase", PicLine(kPicOpErase | kPicRange, {5, 0, 0, 0, 10}, 7)},
        {"delay reset", PicLine(kPicOpReset | kPicRange, {10, 5}, 4)},
    };
    for (const Case& c : cases) {
        PictureList.Clear(true);
        for (std::int32_t n : {3, 6, 8, 12}) {
            Run({PicLine(kPicOpShow, PicPlace(n, 1, 1), 16, {"pic.png"})});
            std::vector<std::int32_t> later = PicPlace(n, 9, 9);
            later[14 - 2] = 30;  // delay
            Run({PicLine(kPicOpMove, later, 16)});
        }
        ASSERT_EQ(Numbers(), (std::vector<std::int32_t>{3, 6, 8, 12})) << c.what;
        for (Picture_State& p : PictureList.Pictures) p.MovedBy = {-9, -9, -9, -9};
        Run({c.line});
        EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{3, 6, 8, 12})) << c.what;
        for (const Picture_State& p : PictureList.Pictures) {
            const bool inRange = p.Number == 6 || p.Number == 8;
            const std::string at = std::string(c.what) + " picture " + std::to_string(p.Number);
            if (std::string(c.what) == "move") {
                EXPECT_EQ(p.TargetX == 50, inRange) << at;
                // The last move's place: this map, event and line.
                const std::array<std::int32_t, 4> firstLine{PictureEventLocation()[0], 4, -1, 0};
                if (inRange) EXPECT_EQ(p.MovedBy, firstLine) << at;
                else EXPECT_EQ(p.MovedBy[1], -9) << at;
            } else if (std::string(c.what) == "erase") {
                EXPECT_EQ(p.Erased == 1, inRange) << at;
            } else {
                EXPECT_EQ(p.QueuedInts.empty(), inRange) << at;
                EXPECT_EQ(p.QueuedStrings.empty(), inRange) << at;
            }
        }
    }
}

TEST_F(PictureCommandTest, RangesOverTheWholeIntRangeFinishAtOnce) {
    SetVar(0, INT_MIN);
    SetVar(1, INT_MAX);
    std::vector<std::int32_t> move = PicPlace(kPicVar + 1, 70, 0);
    move[15 - 2] = kPicVar + 0;
    const Data_EventCommand lines[] = {
        PicLine(kPicOpMove | kPicRange, move, 16),
        PicLine(kPicOpErase | kPicRange, {kPicVar + 0, 0, 0, 0, kPicVar + 1}, 7),
        PicLine(kPicOpReset | kPicRange, {kPicVar + 1, kPicVar + 0}, 4),
    };
    // Nothing shown: nothing made.
    for (const Data_EventCommand& line : lines) {
        Run({line});
        EXPECT_TRUE(PictureList.Pictures.empty()) << line.arguments[1];
    }
    // Pictures at both ends of the int range and one between are reached.
    for (std::int32_t n : {INT_MIN, -5, INT_MAX}) Picture(n).QueuedInts = {{30, 2}};
    for (std::int32_t n : {INT_MIN, -5, INT_MAX}) Picture(n).QueuedStrings = {{""}};
    Run({lines[2]});
    for (const Picture_State& p : PictureList.Pictures) EXPECT_TRUE(p.QueuedInts.empty()) << p.Number;
    Run({lines[0]});
    for (const Picture_State& p : PictureList.Pictures) EXPECT_EQ(p.TargetX, 70) << p.Number;
    Run({lines[1]});
    for (const Picture_State& p : PictureList.Pictures) EXPECT_EQ(p.Erased, 1) << p.Number;
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{INT_MIN, -5, INT_MAX}));
}

TEST_F(PictureCommandTest, WatchLineOfADelayedShowInTheGameCodePage) {
    UILanguage = 0;  // the Japanese catalogue
    TextCodePageIndex = 1;  // code page 932
    DebugWindowOpen = 1;
    PictureWatchList[3] = 1;
    PictureWatchList[9] = 1;
    // A delayed show of 3 to 4 from a file that does not exist: the line
    // is written first, whatever the show does later.
    std::vector<std::int32_t> show = PicPlace(3, 0, 0);
    show[14 - 2] = 30;
    show[15 - 2] = 4;
    Run({PicLine(kPicOpShow | kPicRange, show, 16, {"none.png"})});
    const std::string expected = "# PictureWatch=> 3 <New(D30)>\r\n     -->[MapEv4/0行]";
    EXPECT_EQ(DebugLogText, std::string(Utf8ToGameText(expected.c_str(), GameLocaleName())) + "\r\n");
    // The line's 行 in Shift-JIS, not UTF-8.
    EXPECT_NE(DebugLogText.find("\x8d\x73]"), std::string::npos);
    EXPECT_EQ(DebugLogText.find("\xe8\xa1\x8c"), std::string::npos);
    EXPECT_EQ(DebugRefreshRequested, 1);

    // Each operation's label; no delay, no "(D..)"; watched numbers outside
    // the range are not logged.
    struct Case {
        Data_EventCommand line;
        const char* label;
    } cases[] = {
        {PicLine(kPicOpMove, PicPlace(9, 0, 0), 16), "Move"},
        {PicLine(kPicOpErase, {9, 0, 12}, 5), "Delete(D12)"},
        {PicLine(kPicOpReset, {9}, 3), "Delay Reset"},
        {PicLine(kPicOpErase, {10}, 3), nullptr},
    };
    for (const Case& c : cases) {
        DebugLogText.clear();
        Run({c.line});
        if (c.label == nullptr) {
            EXPECT_TRUE(DebugLogText.empty()) << DebugLogText;
            continue;
        }
        const std::string line = "# PictureWatch=> 9 <" + std::string(c.label) + ">\r\n     -->[MapEv4/0行]";
        EXPECT_EQ(DebugLogText, std::string(Utf8ToGameText(line.c_str(), GameLocaleName())) + "\r\n") << c.label;
    }
    // The debug window closed: no line.
    DebugWindowOpen = 0;
    DebugLogText.clear();
    Run({PicLine(kPicOpReset, {9}, 3)});
    EXPECT_TRUE(DebugLogText.empty());
}

TEST_F(PictureCommandTest, FileNamesBySource) {
    // Delayed shows, so the queue holds the name exactly as the service got it.
    GameVariables.stringVariables[0] = "a\nb.png";
    SetVar(0, 7);
    struct Case {
        std::int32_t source;
        const char* text;
        std::string expected;
    } cases[] = {
        {0, "a\nb.png", "a\nb.png"},       // string 0 as stored
        {1, "ignored", "a\\nb.png"},       // the variable, line feeds written as \n
        {3, "frame\n.png", "frame\n.png"},  // a window picture: string 0
        {4, "ignored", "a\nb.png"},         // a window picture from the variable: kept
        {2, "x\\v[0]y", "x7y"},            // a string picture: its codes expanded
    };
    for (const Case& c : cases) {
        PictureList.Clear(true);
        std::vector<std::int32_t> show = PicPlace(2, 0, 0);
        show[12 - 2] = kPicString + 0;
        show[14 - 2] = 5;
        Run({PicLine(kPicOpShow | (c.source << 4), show, 16, {c.text})});
        const Picture_State* p = Find(2);
        ASSERT_NE(p, nullptr) << c.source;
        ASSERT_EQ(p->QueuedStrings.size(), 1u) << c.source;
        EXPECT_EQ(p->QueuedStrings[0][0], c.expected) << c.source;
    }
    // An unknown source shows nothing.
    PictureList.Clear(true);
    Run({PicLine(kPicOpShow | (5 << 4), PicPlace(2, 0, 0), 16, {"pic.png"})});
    EXPECT_TRUE(PictureList.Pictures.empty());
}

TEST_F(PictureCommandTest, NamesOutsideTheGameFolderLoadNothing) {
    const std::string absolute = root_ + "/Data/pic.png";  // the file exists
    GameVariables.stringVariables[1] = "../Data/pic.png";
    struct Case {
        std::int32_t source;
        std::string name;
    } cases[] = {
        {0, "../Data/pic.png"}, {0, "x/../../Data/pic.png"}, {0, "C:pic.png"}, {0, "C:/Data/pic.png"},
        {0, absolute},          {1, ""},                     {3, "../Data/pic.png"},
    };
    for (const Case& c : cases) {
        PictureList.Clear(true);
        data_test::Reports().clear();
        std::vector<std::int32_t> show = PicPlace(1, 0, 0);
        show[12 - 2] = kPicString + 1;
        Run({PicLine(kPicOpShow | (c.source << 4), show, 16, {c.name})});
        const Picture_State* p = Find(1);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->GraphHandle, 0) << c.name;
        ASSERT_FALSE(data_test::Reports().empty()) << c.name;
        EXPECT_NE(data_test::Reports()[0].text2.find("見つかりません"), std::string::npos)
            << c.name << ": " << data_test::Reports()[0].text2;
    }
    // The same file by its name in the folder loads.
    PictureList.Clear(true);
    data_test::Reports().clear();
    Run({PicLine(kPicOpShow, PicPlace(1, 0, 0), 16, {"pic.png"})});
    ASSERT_NE(Find(1), nullptr);
    EXPECT_NE(Find(1)->GraphHandle, 0);
    EXPECT_TRUE(data_test::Reports().empty());
}

TEST_F(PictureCommandTest, ShortLinesReadZero) {
    // The code alone: a show of picture 0 without a name, which is quietly
    // left without an image.
    Run({EventLine({150})});
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t>{0}));
    EXPECT_TRUE(data_test::Reports().empty());
    // A move with only its number: to (0, 0), opacity 0, no colour change.
    Run({PicLine(kPicOpShow, PicPlace(5, 40, 30), 16, {"pic.png"})});
    Run({PicLine(kPicOpMove, {5}, 3)});
    const Picture_State* p = Find(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->TargetX, 0);
    EXPECT_EQ(p->TargetY, 0);
    EXPECT_EQ(p->TargetOpacity, 0);
    EXPECT_EQ(p->TargetColour, PictureColourOffsets(0x646464));
    // An erase with only its number: at once.
    Run({PicLine(kPicOpErase, {5}, 3)});
    EXPECT_EQ(Find(5)->Erased, 1);
    // A delay reset without its range end: the one number.
    Picture(6).QueuedInts = {{3, 2}};
    Picture(7).QueuedInts = {{3, 2}};
    Run({PicLine(kPicOpReset | kPicRange, {6}, 3)});
    EXPECT_TRUE(Find(6)->QueuedInts.empty());
    EXPECT_FALSE(Find(7)->QueuedInts.empty());
}

}  // namespace
