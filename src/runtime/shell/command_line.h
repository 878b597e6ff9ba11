// The player's command line, in two parts. Words starting with "--" are the
// player's own: "--game DIR" names the game folder (the program's folder by
// default); any other is refused. Every other word goes on, joined by single
// spaces, as the game's command line, whose words start-up examines:
// "Test_Of_Main" (test play), "-f" followed by the data folder's name,
// "Use_Debug_Window"; the rest are ignored, single-dash words included.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct PlayerArguments {
    std::string gameFolder;   // as given (empty: none given)
    std::string commandLine;  // the game's words, joined by single spaces
    std::string error;        // set when the command line cannot be used
};

PlayerArguments ParsePlayerArguments(const std::vector<std::string>& args);

inline constexpr int kCommandLineMaxWords = 50;
inline constexpr int kCommandLineExaminedWords = 40;
inline constexpr std::size_t kCommandLineWordLength = 255;

// The command line split at each white-space character (two in a row make an
// empty word), at most 50 words; a word longer than 255 characters is kept
// whole.
std::vector<std::string> SplitCommandLine(std::string_view text);

struct CommandLineWords {
    bool testPlay = false;
    bool useDebugWindow = false;
    std::string dataFolder = "Data/";  // "-f" word and "/"; a final "-f" keeps "Data/"
};

// Examines the first 40 words in order, up to the first empty one.
CommandLineWords ExamineCommandLine(const std::vector<std::string>& words);

}  // namespace runtime
