// The player's entry point. For now it reads its command line and exits.
#include <cstdio>

#include "runtime/shell/command_line.h"

int main(int argc, char** argv) {
    const runtime::CommandLine cl = runtime::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!cl.error.empty()) {
        std::fprintf(stderr, "player: %s\n", cl.error.c_str());
        return 2;
    }
    return 0;
}
