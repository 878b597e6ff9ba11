#include "runtime/shell/command_line.h"

namespace runtime {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "Test_Of_Main") {
            cl.testPlay = true;
        } else if (a == "Use_Debug_Window") {
            cl.useDebugWindow = true;
        } else if (a == "-f") {
            if (i + 1 >= args.size()) {
                cl.error = "-f needs a game folder";
                break;
            }
            cl.gameFolder = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            // A mistyped option would otherwise start the game as if it were
            // not there.
            cl.error = "unknown option " + a;
            break;
        }
        // Other words are ignored, as the editor may pass its own.
    }
    return cl;
}

}  // namespace runtime
