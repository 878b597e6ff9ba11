/*
 * Tests three start-up steps. ParsePlayerArguments takes the player's own double-dash options out
 * of the arguments and joins the remaining words into a command line. SplitCommandLine cuts that
 * line into words. ExamineCommandLine reads the first words for test play, the debug window and
 * the data folder. The last two tests pass SplitCommandLine's output straight to
 * ExamineCommandLine, so empty words from doubled or leading spaces reach the examination.
 */
#include "runtime/shell/command_line.h"

#include <gtest/gtest.h>

#include "test_support/runtime_globals.h"

namespace {

using CommandLine = test_support::RuntimeTest;
using runtime::ExamineCommandLine;
using runtime::SplitCommandLine;

// Each case gives the arguments, the game folder taken out, the remaining words joined by single
// spaces, and the refusal text. For example, {"Test_Of_Main","--game","/g/x","-f","Alt"} leaves
// "Test_Of_Main -f Alt". An empty first argument still gets its joining space, giving "
// Test_Of_Main". After an unknown option, only the words before it remain.
TEST_F(CommandLine, ThePlayersOwnWordsAreTakenOutAndUnknownOnesRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string folder, commandLine, error;
    } cases[] = {
        {{}, "", "", ""},
        {{"--game", "demo"}, "demo", "", ""},
        {{"Test_Of_Main", "--game", "/g/x", "-f", "Alt"}, "/g/x", "Test_Of_Main -f Alt", ""},
        {{"--game"}, "", "", "--game needs a game folder"},
        {{"--help"}, "", "", "unknown option --help"},
        {{"--"}, "", "", "unknown option --"},
        {{"Test_Of_Main", "--gmae", "x"}, "", "Test_Of_Main", "unknown option --gmae"},
        // Single-dash words are the game's, ignored there.
        {{"-x", "-"}, "", "-x -", ""},
        {{"", "Test_Of_Main"}, "", " Test_Of_Main", ""},
    };
    for (const Case& c : cases) {
        const auto a = runtime::ParsePlayerArguments(c.args);
        EXPECT_EQ(a.gameFolder, c.folder) << c.commandLine;
        EXPECT_EQ(a.commandLine, c.commandLine);
        EXPECT_EQ(a.error, c.error);
    }
}

// Every single white-space character is a cut, so two spaces give an empty word between them and a
// leading space gives an empty first word. Of 60 words only the first 50 are kept, the last being
// w49.
TEST_F(CommandLine, WordsSplitAtEachWhiteSpaceUpToFifty) {
    EXPECT_TRUE(SplitCommandLine("").empty());
    EXPECT_EQ(SplitCommandLine("a b\tc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitCommandLine("a  b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitCommandLine(" a"), (std::vector<std::string>{"", "a"}));
    std::string many;
    for (int i = 0; i < 60; ++i) many += "w" + std::to_string(i) + " ";
    const auto words = SplitCommandLine(many);
    ASSERT_EQ(words.size(), 50u);
    EXPECT_EQ(words[49], "w49");
    // A word over 255 characters is kept whole.
    const std::string longWord(300, 'x');
    EXPECT_EQ(SplitCommandLine("-f " + longWord)[1], longWord);
}

TEST_F(CommandLine, StartUpExaminesTheFirstFortyWordsUpToAnEmptyOne) {
    struct Case {
        std::string line;
        bool testPlay, debugWindow;
        std::string dataFolder;
    } cases[] = {
        {"", false, false, "Data/"},
        {"Test_Of_Main -f Alt", true, false, "Alt/"},
        {"-f Test_Of_Main", false, false, "Test_Of_Main/"},
        {"Use_Debug_Window", false, true, "Data/"},
        {"-f", false, false, "Data/"},  // a final -f keeps the data folder
        {"Test_Of_Main  Use_Debug_Window", true, false, "Data/"},  // after the empty word: never examined
        {" Test_Of_Main", false, false, "Data/"},
        {"-x Test_Of_Main other", true, false, "Data/"},
        {"-f " + std::string(300, 'y'), false, false, std::string(300, 'y') + "/"},
    };
    for (const Case& c : cases) {
        // Going through SplitCommandLine means "Test_Of_Main  Use_Debug_Window" yields an empty
        // second word, and examination stops there.
        const auto w = ExamineCommandLine(SplitCommandLine(c.line));
        EXPECT_EQ(w.testPlay, c.testPlay) << c.line;
        EXPECT_EQ(w.useDebugWindow, c.debugWindow) << c.line;
        EXPECT_EQ(w.dataFolder, c.dataFolder) << c.line;
    }
    // The forty-first word is not looked at.
    std::string line;
    // Forty copies of "w" make Test_Of_Main the forty-first word. Dropping the first "w " on the
    // next check makes it the fortieth, which is still examined.
    for (int i = 0; i < 40; ++i) line += "w ";
    EXPECT_FALSE(ExamineCommandLine(SplitCommandLine(line + "Test_Of_Main")).testPlay);
    EXPECT_TRUE(ExamineCommandLine(SplitCommandLine(line.substr(2) + "Test_Of_Main")).testPlay);
}

}  // namespace
