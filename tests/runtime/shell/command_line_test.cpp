#include "runtime/shell/command_line.h"

#include <gtest/gtest.h>
#include "test_support/runtime_globals.h"

namespace {

using CommandLine = test_support::RuntimeTest;

TEST_F(CommandLine, RecognisesEachWord) {
    struct Case {
        std::vector<std::string> args;
        bool testPlay, debugWindow;
        std::string folder, error;
    } cases[] = {
        {{}, false, false, "", ""},
        {{"Test_Of_Main"}, true, false, "", ""},
        {{"Test_Of_Main", "-f", "C:\\Games\\X", "Use_Debug_Window"}, true, true, "C:\\Games\\X", ""},
        {{"-f"}, false, false, "", "-f needs a game folder"},
        {{"something_else"}, false, false, "", ""},
        {{"--help"}, false, false, "", "unknown option --help"},
        {{"Test_Of_Main", "-x"}, true, false, "", "unknown option -x"},
        {{"-f", "-x"}, false, false, "-x", ""},  // the folder word is taken as it is
        {{"-"}, false, false, "", ""},
    };
    for (const Case& c : cases) {
        const auto cl = runtime::ParseCommandLine(c.args);
        EXPECT_EQ(cl.testPlay, c.testPlay);
        EXPECT_EQ(cl.useDebugWindow, c.debugWindow);
        EXPECT_EQ(cl.gameFolder, c.folder);
        EXPECT_EQ(cl.error, c.error);
    }
}

}  // namespace
