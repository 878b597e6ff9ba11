/*
 * Tests the picture list and variable list windows shown in test play by swapping in hooks that
 * record every drawn text and its position, count graph captures, redraws and deletes, and feed
 * scripted input one poll at a time. ListScript holds what was recorded, and g_list points the
 * capture-free hook lambdas at the fixture's script. SetUp installs both before any Show call and
 * sets a 640x480 screen, and TearDown removes them. Each test sets the input, opens a window, then
 * checks the page texts, footers, positions, poll count and remembered page.
 */
#include "runtime/shell/list_windows.h"

#include <functional>
#include <string>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

// A scripted screen: each flip keeps the texts drawn since the last one;
// each poll runs `input` with its number.
struct ListScript {
    // Counts poll hook calls. The value before the increment goes to `input`, so the first poll is
    // number 0.
    int polls = 0;
    // The first hook returns -1 when `polls` equals this. The default -1 never matches, because
    // `polls` starts at 0 and only grows.
    int endAtPoll = -1;  // the message call that reports the program ending
    int captures = 0, deletes = 0, redraws = 0;
    // One entry per flip, holding the texts drawn since the previous flip.
    std::vector<std::vector<std::string>> pages;
    std::vector<std::string> drawing;
    std::vector<std::pair<int, int>> textAt;  // positions of the current page
    std::vector<std::vector<std::pair<int, int>>> pageTextAt;
    std::function<void(int)> input = [](int) {};
};
// Set in SetUp and cleared in TearDown. The hook lambdas capture nothing and reach the script only
// through this pointer.
ListScript* g_list = nullptr;

const ListWindowHooks kListHooks = {
    [] { return g_list->polls == g_list->endAtPoll ? -1 : 0; },
    [] {
        // Input is reset before each poll, so a key set for one poll is not still pressed at the
        // next. Each script sets only what its poll should see.
        GameInput = Game_InputState();
        g_list->input(g_list->polls++);
    },
    [](int) {},
    [] {
        // The returned 7 is just a graph handle. The tests only count captures.
        ++g_list->captures;
        return 7;
    },
    [](int) { ++g_list->redraws; },
    [](int) { ++g_list->deletes; },
    [](int) {},
    [](int x, int y, const std::string& text, std::uint32_t) {
        // Texts and positions are pushed in step, so `pageTextAt[i][j]` is where `pages[i][j]` was
        // drawn.
        g_list->drawing.push_back(text);
        g_list->textAt.push_back({x, y});
    },
    [](int, int, int, int, std::uint32_t, bool, int) {},
    [](int, int, int, int, std::uint32_t) {},
    [](int, int, int, int, int, int, std::uint32_t, int) {},
    [] {
        // Moves the current page into the history. The clears after the moves leave both vectors
        // empty for the next page.
        g_list->pages.push_back(std::move(g_list->drawing));
        g_list->pageTextAt.push_back(std::move(g_list->textAt));
        g_list->drawing.clear();
        g_list->textAt.clear();
    },
};

class ListWindowTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        g_list = &script;
        SetListWindowHooks(&kListHooks);
        // Windows open only in test play; OutsideTestPlayNothingOpens checks the 0 case.
        TestPlayMode = 1;
        UILanguage = 0;
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TileSize = 32;
        GameSystemState.SceneState = 1;
        GameBasic.bytes.resize(35);
        GameBasic.shorts.resize(22);
        *GameDataVersion = 231;
        // Removes pictures a previous test may have left.
        PictureList.Clear(false);
        PictureListPage = 0;
        GameInput = Game_InputState();
    }
    void TearDown() override {
        PictureList.Clear(false);
        SetListWindowHooks(nullptr);
        g_list = nullptr;
    }
    // A picture counts as a string picture exactly when `text` is non-empty. The 10x10 cells show
    // up as "サイズ=X:10 Y:10" in the entry text.
    void AddPicture(std::int32_t number, const std::string& file, const std::string& text = "") {
        Picture_State p;
        p.Number = number;
        p.SourceName = file;
        p.IsStringPicture = text.empty() ? 0 : 1;
        p.Text.SourceText = text;
        p.FramesTotal = 1;
        p.TargetOpacity = p.StartOpacity = 255;
        p.CellWidth = p.StartCellWidth = 10;
        p.CellHeight = p.StartCellHeight = 10;
        PictureList.Pictures.push_back(p);
        PictureList.RebuildSamples();
    }
    // Presses the decide button on every poll.
    static void Decide(int) { GameInput.buttonPressed[kInputDecide] = 1; }
    // Matches substrings, so an entry line may carry more text around the part checked.
    static bool Has(const std::vector<std::string>& page, const std::string& text) {
        for (const std::string& t : page)
            if (t.find(text) != std::string::npos) return true;
        return false;
    }
    ListScript script;
};

TEST_F(ListWindowTest, OutsideTestPlayNothingOpens) {
    TestPlayMode = 0;
    ShowPictureListWindow();
    ShowVariableListWindow(true);
    EXPECT_EQ(script.captures, 0);
    EXPECT_TRUE(script.pages.empty());
}

// With no pictures the footer reads 0 / 0. Decide at poll 0 closes the window after one poll, and
// the captured graph is deleted once.
TEST_F(ListWindowTest, NoPicturesShowsTitleAndEmptyFooterAndClosesAtTheFirstDecide) {
    script.input = &Decide;
    ShowPictureListWindow();
    ASSERT_EQ(script.pages.size(), 1u);
    EXPECT_TRUE(Has(script.pages[0], TranslateUIText(u"■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）")));
    EXPECT_TRUE(Has(script.pages[0], "■■■■  0 / 0 ■■■■"));
    EXPECT_EQ(script.polls, 1);
    EXPECT_EQ(script.deletes, 1);
    EXPECT_EQ(PictureListPage, 0);
}

TEST_F(ListWindowTest, PagesTurnByKeysWheelAndHeldButtonsAndThePageIsRemembered) {
    // Thirty pictures make three pages whose footers count up to each page's last entry: 11, 22
    // and 30.
    for (int i = 1; i <= 30; ++i) AddPicture(i, "Picture/p" + std::to_string(i) + ".png");
    // 480 - 28 = 452 pixels of 40-pixel entries: 11 a page, pages 0 to 2.
    struct Step {
        const char* what;
        std::function<void(int)> input;
        std::vector<std::string> footers;  // of every page drawn
        std::int32_t rememberedAfter;
    } steps[] = {
        {"down key, down, up, then Ctrl",
         [](int n) {
             if (n == 0 || n == 2) GameInput.directionPressed[kInputDown] = 1;
             if (n == 4) GameInput.directionPressed[kInputUp] = 1;
             if (n == 6) GameInput.ctrlPressed = 1;
         },
         {"11 / 30", "22 / 30", "30 / 30", "22 / 30"}, 1},
        {"opens at the remembered page; wheel down; down on the last page does nothing; cancel",
         [](int n) {
             if (n == 0) GameInput.wheel = -1;
             if (n == 1) GameInput.directionPressed[kInputDown] = 1;
             if (n == 2) GameInput.buttonHeld[kInputCancel] = 1;
         },
         {"22 / 30", "30 / 30"}, 2},
        {"wheel up twice and right button",
         [](int n) {
             if (n < 2) GameInput.wheel = 1;
             if (n == 2) GameInput.mouseHeld[1] = 1;
         },
         {"30 / 30", "22 / 30", "11 / 30"}, 0},
        {"decide held repeats after 12 polls and closes past the last page",
         [](int) { GameInput.buttonHeld[kInputDecide] = 1; },
         {"11 / 30", "22 / 30", "30 / 30"}, 0},
    };
    // Each step gets a fresh script, but PictureListPage carries over. The second step opens at
    // page 1 (22 / 30) and the third at page 2 (30 / 30).
    for (auto& s : steps) {
        script = ListScript();
        script.input = s.input;
        ShowPictureListWindow();
        std::vector<std::string> footers;
        for (const auto& page : script.pages)
            for (const std::string& t : page)
                if (t.find("■■■■  ") == 0) footers.push_back(t.substr(std::string("■■■■  ").size(), 7));
        EXPECT_EQ(footers, s.footers) << s.what;
        EXPECT_EQ(PictureListPage, s.rememberedAfter) << s.what;
    }
    // This reads the last step's count. Holding decide waits 12 polls before turning to page 1,
    // then turns to page 2 and closes on the next two polls: 12 + 3 = 15.
    EXPECT_EQ(script.polls, 15) << "12 polls held, then one a page";
}

// String text is cut at 150 characters. With 149 'b' and then a multibyte character, that
// character is dropped whole, not split.
TEST_F(ListWindowTest, EntriesShowSourcesAndTheStringTextIsCut) {
    AddPicture(3, "Picture/face.png");
    AddPicture(8, "", std::string(200, 'a'));
    AddPicture(9, "", std::string(149, 'b') + "あ");  // a character across the cut
    script.input = &Decide;
    ShowPictureListWindow();
    ASSERT_EQ(script.pages.size(), 1u);
    const auto& page = script.pages[0];
    EXPECT_TRUE(Has(page, "■ID: 3 / X:0 Y:0 [左上] サイズ=X:10 Y:10 / ファイル:Picture/face.png"));
    EXPECT_TRUE(Has(page, "文字列:" + std::string(150, 'a')));
    EXPECT_FALSE(Has(page, std::string(151, 'a')));
    EXPECT_TRUE(Has(page, "文字列:" + std::string(149, 'b')));
    EXPECT_FALSE(Has(page, "あ"));
    EXPECT_TRUE(Has(page, "■■■■  3 / 3 ■■■■"));
}

// Picture 2 covers (100,100) to (200,150) and picture 1 covers (400,400) to (500,450). A cursor at
// (150,120) is inside picture 2 only.
TEST_F(ListWindowTest, ShiftAtOpeningListsOnlyPicturesUnderTheCursor) {
    AddPicture(1, "Picture/a.png");
    AddPicture(2, "Picture/b.png");
    for (Picture_State& p : PictureList.Pictures) {
        p.NoImage = 0;
        p.PatternHandles = {5};
        p.CellWidth = p.StartCellWidth = 100;
        p.CellHeight = p.StartCellHeight = 50;
        p.TargetX = p.StartX = p.TargetY = p.StartY = p.Number == 2 ? 100 : 400;
    }
    struct Case {
        bool shift, middle;
        int x, y;
        const char* footer;
    } cases[] = {
        {true, false, 150, 120, "■■■■  1 / 1 ■■■■"},
        {false, true, 150, 120, "■■■■  1 / 1 ■■■■"},
        {true, false, 10, 10, "■■■■  0 / 0 ■■■■"},
        {false, false, 10, 10, "■■■■  2 / 2 ■■■■"},
    };
    for (const Case& c : cases) {
        script = ListScript();
        script.input = &Decide;
        // The filter is read from the input held when the window opens, before the first poll hook
        // resets GameInput.
        GameInput = Game_InputState();
        GameInput.shiftHeld = c.shift ? 1 : 0;
        GameInput.mouseHeld[2] = c.middle ? 1 : 0;
        GameInput.cursorX = c.x;
        GameInput.cursorY = c.y;
        ShowPictureListWindow();
        ASSERT_EQ(script.pages.size(), 1u);
        EXPECT_TRUE(Has(script.pages[0], c.footer)) << c.footer;
        // Checks that the one listed picture is the one under the cursor.
        if (c.shift && c.x == 150) {
            EXPECT_TRUE(Has(script.pages[0], "■ID: 2 "));
        }
    }
}

// Gives the file name, or the text for a string picture. Numbers missing from the list, including
// 5 between 4 and 6, 7 and -1, give "<<NotFound>>".
TEST_F(ListWindowTest, GetPictureFileNameTextCases) {
    AddPicture(4, "Picture/four.png");
    AddPicture(6, "", "text of six");
    EXPECT_EQ(GetPictureFileNameText(4), "Picture/four.png");
    EXPECT_EQ(GetPictureFileNameText(6), "text of six");
    EXPECT_EQ(GetPictureFileNameText(5), "<<NotFound>>");
    EXPECT_EQ(GetPictureFileNameText(7), "<<NotFound>>");
    EXPECT_EQ(GetPictureFileNameText(-1), "<<NotFound>>");
}

// With `endAtPoll` at 0 the end is seen on the very first check, before any poll, so the scene
// state becomes -1.
TEST_F(ListWindowTest, EndOfTheProgramWhileWaitingEndsTheScene) {
    AddPicture(1, "Picture/a.png");
    script.endAtPoll = 0;
    ShowPictureListWindow();
    EXPECT_EQ(GameSystemState.SceneState, -1);
    EXPECT_EQ(script.deletes, 0) << "the graph is left; the program ends anyway";
    // Both windows react the same way. The scene state is restored between the two runs.
    GameSystemState.SceneState = 1;
    script = ListScript();
    script.endAtPoll = 0;
    ShowVariableListWindow(true);
    EXPECT_EQ(GameSystemState.SceneState, -1);
}

// A system database whose variable types hold `count` records with names.
void MakeVariableNames(int count, bool withStrings) {
    SystemDB = Data_DataBase();
    SystemDB.kind = kSystemDB;
    SystemDB.types.resize(withStrings ? 24 : 7);
    SystemDB.typeInfos.resize(SystemDB.types.size());
    for (std::size_t t = 0; t < SystemDB.types.size(); ++t) {
        if (!withStrings && t != 6) continue;
        for (int i = 0; i < count; ++i) {
            SystemDB.types[t].records.emplace_back();
            SystemDB.typeInfos[t].dataNames.push_back("name" + std::to_string(t) + "_" + std::to_string(i));
        }
    }
}

TEST_F(ListWindowTest, VariableListSectionsColumnsAndPages) {
    MakeVariableNames(20, true);
    GameVariables = ConstructVariableStore();
    // Shown as "■V0-03" with the name "name14_3", the record 3 name from type 14.
    GameVariables.SetVariable(2000003, 42);
    MainInterpreter.eventId = 5;
    MainInterpreter.commonId = -1;
    MainInterpreter.line = 12;
    script.input = &Decide;
    ShowVariableListWindow(true);
    ASSERT_FALSE(script.pages.empty());
    const auto& first = script.pages[0];
    // The header names the interpreter's event id, common event id and line.
    EXPECT_EQ(first[0], "Ev5 CommonEv-1 12行");
    EXPECT_EQ(first[1], "■通常変数-----");
    EXPECT_TRUE(Has(first, "■V0-03:   42(name14_3)"));
    // 10 sets of 20, 20 strings, 20 system variables, 20 system strings.
    std::size_t entries = 0;
    bool strings = false, system = false, systemStrings = false;
    for (const auto& page : script.pages) {
        for (const std::string& t : page) entries += (t.rfind("■V", 0) == 0 || t.rfind("●S", 0) == 0 ||
                                                       t.rfind("★Sys", 0) == 0 || t.rfind("※SysS", 0) == 0);
        strings |= Has(page, "■文字列変数---");
        system |= Has(page, "■ｼｽﾃﾑ変数-----");
        systemStrings |= Has(page, "■ｼｽﾃﾑ文字列(読み取り専用)---");
    }
    // 10 sets of 20 + 20 + 20 + 20 = 260 entries.
    EXPECT_EQ(entries, 260u);
    EXPECT_TRUE(strings && system && systemStrings);
    // Columns of 320 pixels, 45 rows, two columns a page at 640.
    EXPECT_EQ(script.pages.size(), 3u);
    for (const auto& at : script.pageTextAt)
        for (const auto& [x, y] : at) {
            EXPECT_TRUE(x == 0 || x == 320) << x;
            EXPECT_LT(y, 480 - 28 + 10);
        }
}

TEST_F(ListWindowTest, VariableListSurvivesMissingNameTypes) {
    // Types 0 to 5 hold no names. The system variables still list, and normal variables do not.
    MakeVariableNames(3, false);  // only the system variables' type
    GameVariables = ConstructVariableStore();
    script.input = &Decide;
    ShowVariableListWindow(true);
    ASSERT_EQ(script.pages.size(), 1u);
    EXPECT_TRUE(Has(script.pages[0], "★Sys00:"));
    EXPECT_FALSE(Has(script.pages[0], "■V0-00"));
    // At 800x600, a call with false still fits on one page.
    ScreenWidth = 800;
    ScreenHeight = 600;
    script = ListScript();
    script.input = &Decide;
    ShowVariableListWindow(false);
    EXPECT_EQ(script.pages.size(), 1u);
}

}  // namespace
