// The player's command line: "Test_Of_Main" (test play), "-f" followed by the
// game folder, "Use_Debug_Window". Other plain words are ignored; any other
// word starting with '-' is refused as an unknown option.
#pragma once
#include <string>
#include <vector>

namespace runtime {

struct CommandLine {
    bool testPlay = false;
    bool useDebugWindow = false;
    std::string gameFolder;  // empty: the program's own folder
    std::string error;       // set when the command line cannot be used
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace runtime
