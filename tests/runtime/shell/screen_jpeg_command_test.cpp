// The file command's screen picture (sub-command 17) on a real library
// window: the whole back screen as a JPEG file inside the game folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "library_window_fixture.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/file_system_command.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"

namespace {

using namespace runtime;

// The width and height of a baseline or progressive JPEG's frame, or 0 x 0.
std::pair<int, int> JpegFrameSize(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {0, 0};
    std::size_t at = 2;
    // Each segment starts with 0xFF, a marker byte and a big-endian length that counts itself but
    // not the two marker bytes, so the next segment is at at + 2 + length; for example, a segment
    // at 2 with length 16 puts the next at 20. The at + 9 bound keeps every index up to at + 8
    // inside the buffer. A byte that is not 0xFF, or running out of bytes, ends the walk with 0 x
    // 0.
    while (at + 9 < bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        const std::size_t length = static_cast<std::size_t>(bytes[at + 2] << 8 | bytes[at + 3]);
        // Markers 0xC0 and 0xC2 begin the baseline and progressive frame headers. Height is at at
        // + 5 and width at at + 7, both big-endian, and they are returned as width, then height.
        if (marker == 0xC0 || marker == 0xC2)
            return {bytes[at + 7] << 8 | bytes[at + 8], bytes[at + 5] << 8 | bytes[at + 6]};
        at += 2 + length;
    }
    return {0, 0};
}

class ScreenJpegCommandTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        savedSystem_ = VuDav::SystemState;
        // If this assertion fails, started_ stays false, so TearDown does not end a library that
        // never started.
        ASSERT_TRUE(test_support::StartLibraryInWindow(u"ScreenJpegCommand", 320, 240));
        started_ = true;
        ScreenWidth = 320;
        ScreenHeight = 240;
        game_ = folder_.Path() + "/game/";
        std::filesystem::create_directories(game_ + "Shots");
        // The command's relative name is resolved under ExeFolder, so ExeFolder keeps its trailing
        // slash, and Shots exists before the command runs.
        ExeFolder = game_;
        TestPlayMode = 1;
        test_support::ErrorReports().clear();
        // Reports are recorded rather than shown, so the test can check that the missing folder
        // raised none.
        SetErrorWindowObserver(&test_support::RecordErrorReport);
    }
    void TearDown() override {
        SetErrorWindowObserver(nullptr);
        if (started_) test_support::EndLibraryInWindow(savedSystem_);
    }

    test_support::TempDir folder_{"vdspecialscreen"};
    std::string game_;
    VuDav::LIBRARY_SYSTEM_STATE savedSystem_{};
    bool started_ = false;
};

TEST_F(ScreenJpegCommandTest, TheWholeBackScreenIsSavedAsAJpegInsideTheGameFolder) {
    VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
    VuDav::Draw2DFillBox(0, 0, 320, 240, VuDav::PackScreenColor(200, 40, 40));
    Game_EventInterpreter it = ConstructInterpreter();
    Data_EventCommand line;
    line.arguments = {10001, 17};
    line.texts = {"Shots/screen.jpg"};
    it.currentCommand = &line;
    EXPECT_EQ(SpecialCommand(it), 1);
    std::ifstream in(game_ + "Shots/screen.jpg", std::ios::binary);
    // If nothing was written, the stream is empty and JpegFrameSize gives 0 x 0, which fails the
    // size check rather than crashing.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(JpegFrameSize(bytes), std::make_pair(320, 240));
    // A folder that is missing: nothing is written and nothing reported.
    line.texts = {"Missing/screen.jpg"};
    EXPECT_EQ(SpecialCommand(it), 1);
    // The command does not create missing folders on the way to the file.
    EXPECT_FALSE(std::filesystem::exists(game_ + "Missing"));
    EXPECT_TRUE(test_support::ErrorReports().empty());
    DestroyInterpreter(it);
}

}  // namespace
