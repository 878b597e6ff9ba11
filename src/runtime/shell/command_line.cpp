/*
 * Turns the player's arguments into a game folder and the game's command line, then splits that
 * line into words and scans them for start-up switches. ParsePlayerArguments runs over the process
 * arguments; SplitCommandLine cuts the joined text, and ExamineCommandLine reads the resulting
 * words.
 */
#include "runtime/shell/command_line.h"

namespace runtime {

PlayerArguments ParsePlayerArguments(const std::vector<std::string>& args) {
    PlayerArguments out;
    bool first = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The next argument is taken whatever it is, and a later "--game" replaces an earlier one;
        // a missing value sets the error and stops, keeping what was parsed so far.
        if (a == "--game") {
            if (i + 1 >= args.size()) {
                out.error = "--game needs a game folder";
                break;
            }
            out.gameFolder = args[++i];
        } else if (a.size() >= 2 && a.compare(0, 2, "--") == 0) {
            // A mistyped option of the player's would otherwise start the
            // game as if it were not there.
            out.error = "unknown option " + a;
            break;
        } else {
            // A space is added only between words, so {"a", "--game", "G", "b"} gives "a b".
            if (!first) out.commandLine += ' ';
            out.commandLine += a;
            first = false;
        }
    }
    return out;
}

std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> words;
    // Any non-empty text yields at least one word; "a " yields "a" and a final empty word.
    if (text.empty()) return words;
    std::size_t start = 0;
    // Words past the 50th are dropped.
    while (static_cast<int>(words.size()) < kCommandLineMaxWords) {
        std::size_t end = start;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' && text[end] != '\n')
            ++end;
        words.emplace_back(text.substr(start, end - start));
        if (end >= text.size()) break;
        start = end + 1;
    }
    return words;
}

CommandLineWords ExamineCommandLine(const std::vector<std::string>& words) {
    CommandLineWords out;
    const std::size_t examined =
        words.size() < static_cast<std::size_t>(kCommandLineExaminedWords) ? words.size() : kCommandLineExaminedWords;
    // Examination stops at the first empty word, even when later words are not empty.
    for (std::size_t i = 0; i < examined && !words[i].empty(); ++i) {
        if (words[i] == "Test_Of_Main") {
            out.testPlay = true;
        } else if (words[i] == "Use_Debug_Window") {
            out.useDebugWindow = true;
        } else if (words[i] == "-f") {
            // A final "-f" names nothing: the data folder stays.
            if (i + 1 < words.size() && !words[i + 1].empty()) out.dataFolder = words[i + 1] + "/";
            // The folder word is stepped over, so "-f Test_Of_Main" sets the folder
            // "Test_Of_Main/" and does not turn on test play.
            ++i;
        }
    }
    return out;
}

}  // namespace runtime
