// The special command's folders and copies stay inside the game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/file_system_command.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"

namespace {

using namespace runtime;

class SpecialCommandTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        game_ = folder_.Path() + "/game/";
        std::filesystem::create_directories(game_);
        std::filesystem::create_directories(folder_.Path() + "/outside");
        ExeFolder = game_;
        TestPlayMode = 1;
        test_support::ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        it_ = ConstructInterpreter();
    }
    void TearDown() override {
        DestroyInterpreter(it_);
        SetErrorWindowObserver(nullptr);
    }
    std::uint8_t Run(std::int32_t sub, const std::string& text) {
        line_.arguments = {10001, sub};
        line_.texts = {text};
        it_.currentCommand = &line_;
        return SpecialCommand(it_);
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test_support::TempDir folder_{"vdspecial"};
    std::string game_;
    Game_EventInterpreter it_;
    Data_EventCommand line_;
};

TEST_F(SpecialCommandTest, FoldersAndCopiesInsideTheGameFolder) {
    EXPECT_EQ(Run(16, "Save2"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(game_ + "Save2"));
    std::ofstream(game_ + "a.txt") << "new";
    std::ofstream(game_ + "Save2/b.txt") << "old";
    EXPECT_EQ(Run(18, "a.txt>>Save2/b.txt"), 1);
    EXPECT_EQ(Read(game_ + "Save2/b.txt"), "new");
    EXPECT_TRUE(test_support::ErrorReports().empty());
    // No separator: the copy error with the event location.
    EXPECT_EQ(Run(18, "a.txt"), 1);
    ASSERT_EQ(test_support::ErrorReports().size(), 1u);
    EXPECT_EQ(test_support::ErrorReports()[0].a, "[Copy Error] Not found \">>\"");
    // 15, 19 and unknown sub-commands do nothing.
    for (const std::int32_t sub : {15, 19, 99}) EXPECT_EQ(Run(sub, "x"), 1);
}

TEST_F(SpecialCommandTest, NamesOutsideTheGameFolderAreRefusedAndReported) {
    std::ofstream(game_ + "a.txt") << "data";
    const std::string refused[] = {"../outside/x", folder_.Path() + "/outside/x", "C:/x", "sub/../../outside/x"};
    for (const std::string& name : refused) {
        test_support::ErrorReports().clear();
        Run(16, name);
        Run(18, std::string("a.txt>>") + name);
        Run(18, name + ">>copy.txt");
        EXPECT_EQ(test_support::ErrorReports().size(), 3u) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path() + "/outside"));
    EXPECT_FALSE(std::filesystem::exists(game_ + "copy.txt"));
}

}  // namespace
