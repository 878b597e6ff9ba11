// The documents a new user follows match the program: every player command
// line README.md and docs/*.md show is accepted by the player's reader of
// its words (through scripts/play's own parsing for the lines that start
// it), and docs/demo.md names where every scene of the demo's start map
// stands, as the demo's writer lists them (demo_game --list-scenes).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/shell/command_line.h"

// Named: the folder's tests are compiled a few to a unit.
namespace docs_match_program_test {

namespace fs = std::filesystem;

const fs::path kProject = fs::path(TEST_SOURCE_DIR).parent_path();

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The standard output of a shell command; empty when it fails.
std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    return pclose(pipe) == 0 ? out : std::string();
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A command a document shows: what starts it and the words after that.
struct ShownCommand {
    std::string program;  // "player" or "scripts/play"
    std::vector<std::string> words;
};

// The commands on one line of a document: each "scripts/play" or
// "build/release/player" anywhere, and "player" where a code span or a code
// line begins with it. A command ends at a closing backquote, a table's
// bar, a comment, "&&" or ";" (what follows is another command), or the
// line's end; the brackets of a synopsis are dropped, its words kept.
std::vector<ShownCommand> CommandsOnLine(const std::string& line, bool inCodeBlock) {
    static const std::regex start(R"((^|[`\s(])((?:build/release/)?player|scripts/play)(?=[\s`]|$))");
    std::vector<ShownCommand> found;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), start); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::string program = m[2].str();
        if (program == "player") {
            const bool codeStart = m[1].str() == "`" || (inCodeBlock && m.position(2) == 0);
            if (!codeStart) continue;
        }
        const std::size_t from = static_cast<std::size_t>(m.position(2) + m.length(2));
        std::size_t end = line.find_first_of("`|#;", from);
        const std::size_t both = line.find("&&", from);
        if (both != std::string::npos && (end == std::string::npos || both < end)) end = both;
        std::string rest = line.substr(from, end == std::string::npos ? std::string::npos : end - from);
        for (char& c : rest)
            if (c == '[' || c == ']') c = ' ';
        found.push_back({program == "scripts/play" ? program : "player", Words(rest)});
    }
    return found;
}

// The player's words for a shown command: scripts/play's own (asked of the
// script itself, which builds nothing then) or the words as they stand.
std::vector<std::string> PlayerWords(const ShownCommand& shown) {
    if (shown.program != "scripts/play") return shown.words;
    std::string command = "VUDAV_PLAY_SHOW_COMMAND=1 '" + (kProject / "scripts" / "play").string() + "'";
    for (const std::string& w : shown.words) command += " '" + w + "'";
    std::vector<std::string> words = Words(CommandOutput(command));
    if (!words.empty()) words.erase(words.begin());  // the player's own path
    return words;
}

TEST(DocsMatchProgram, CommandsAreFoundOnADocumentsLines) {
    struct Case {
        const char* line;
        bool inCodeBlock;
        std::vector<std::vector<std::string>> commands;  // the program, then its words
    } cases[] = {
        {"scripts/play     # install what is missing", true, {{"scripts/play"}}},
        {"scripts/play --game ~/games/MyGame Test_Of_Main     # the same", true,
         {{"scripts/play", "--game", "~/games/MyGame", "Test_Of_Main"}}},
        {"build/release/player --game ~/games/MyGame          # once built", true,
         {{"player", "--game", "~/games/MyGame"}}},
        {"`player [--game DIR] [Test_Of_Main] [-f NAME]`", false,
         {{"player", "--game", "DIR", "Test_Of_Main", "-f", "NAME"}}},
        {"To try it: `cp -r build/release/demo ~/MyGame && scripts/play --game ~/MyGame`.", false,
         {{"scripts/play", "--game", "~/MyGame"}}},
        {"| F3 | test play (`player --test`): the debug window |", false, {{"player", "--test"}}},
        // Prose that names the player is no command.
        {"the player refuses that word; player --test in prose", false, {}},
        {"`build/release/player` alone, then `scripts/play --tall` beside it", false,
         {{"player"}, {"scripts/play", "--tall"}}},
    };
    for (const Case& c : cases) {
        const std::vector<ShownCommand> found = CommandsOnLine(c.line, c.inCodeBlock);
        std::vector<std::vector<std::string>> got;
        for (const ShownCommand& s : found) {
            got.push_back({s.program});
            got.back().insert(got.back().end(), s.words.begin(), s.words.end());
        }
        EXPECT_EQ(got, c.commands) << c.line;
    }
    // The word test play once was shown with is refused by the reader.
    EXPECT_FALSE(runtime::ParsePlayerArguments({"--test"}).error.empty());
}

TEST(DocsMatchProgram, EveryPlayerCommandTheDocumentsShowIsAccepted) {
    std::vector<fs::path> documents = {kProject / "README.md"};
    for (const fs::directory_entry& e : fs::directory_iterator(kProject / "docs"))
        if (e.path().extension() == ".md") documents.push_back(e.path());
    bool anyPlay = false, anyPlayer = false;
    for (const fs::path& document : documents) {
        std::istringstream lines(ReadText(document));
        bool inCodeBlock = false;
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            if (line.rfind("```", 0) == 0) {
                inCodeBlock = !inCodeBlock;
                continue;
            }
            for (const ShownCommand& shown : CommandsOnLine(line, inCodeBlock)) {
                (shown.program == "scripts/play" ? anyPlay : anyPlayer) = true;
                const std::string where = document.filename().string() + ":" + std::to_string(number) + ": " + line;
                const std::vector<std::string> words = PlayerWords(shown);
                if (shown.program == "scripts/play") {
                    ASSERT_FALSE(words.empty()) << where << "\nscripts/play did not take its words";
                }
                EXPECT_EQ(runtime::ParsePlayerArguments(words).error, "") << where;
            }
        }
    }
    // The documents were read at all: README.md shows both ways to start.
    EXPECT_TRUE(anyPlay);
    EXPECT_TRUE(anyPlayer);
}

// Every tile position docs/demo.md gives, "(x, y)" with either part a
// number or a range "a-b", but for the tiles to stand on ("from (x, y)").
struct TileArea {
    int x0, x1, y0, y1;
};

std::vector<TileArea> PositionsInDemoDoc(const std::string& text) {
    static const std::regex position(R"((from )?\((\d+)(?:-(\d+))?, (\d+)(?:-(\d+))?\))");
    std::vector<TileArea> areas;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), position); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) continue;
        const int x0 = std::stoi(m[2]), y0 = std::stoi(m[4]);
        areas.push_back({x0, m[3].matched ? std::stoi(m[3]) : x0, y0, m[5].matched ? std::stoi(m[5]) : y0});
    }
    return areas;
}

TEST(DocsMatchProgram, TheDemoPageSaysWhereEveryScenesEventStands) {
    const fs::path dir = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "vddocscenes";
    fs::remove_all(dir);
    const std::string listed = CommandOutput("'" + std::string(DEMO_GAME) + "' --list-scenes '" + dir.string() + "'");
    fs::remove_all(dir);
    const std::vector<TileArea> areas = PositionsInDemoDoc(ReadText(kProject / "docs" / "demo.md"));
    std::istringstream lines(listed);
    bool any = false;
    for (std::string line; std::getline(lines, line);) {
        int id = 0, x = 0, y = 0;
        if (std::sscanf(line.c_str(), "scene %d %d %d", &id, &x, &y) != 3) continue;
        any = true;
        bool named = false;
        for (const TileArea& a : areas) named = named || (a.x0 <= x && x <= a.x1 && a.y0 <= y && y <= a.y1);
        EXPECT_TRUE(named) << "docs/demo.md gives no place for the start map's event " << id << " at (" << x << ", "
                           << y << ")";
    }
    EXPECT_TRUE(any) << "demo_game listed no scenes:\n" << listed;
    // The page's own reading: ranges and single tiles count, standing tiles not.
    const std::vector<TileArea> sample = PositionsInDemoDoc("(26-32, 2); from (29, 3), the row (1-6, 18-26)");
    ASSERT_EQ(sample.size(), 2u);
    EXPECT_EQ(sample[0].x1, 32);
    EXPECT_EQ(sample[1].y1, 26);
}

}  // namespace docs_match_program_test
