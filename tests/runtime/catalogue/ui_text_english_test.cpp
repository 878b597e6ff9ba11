// In English the loaders' own texts read in English: message boxes of the
// Game.dat, map, common-event and tileset loaders, and an error report.
#include <gtest/gtest.h>

#include <string>

#include "host/testing.h"
#include "host/utf.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/common_event.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/map_data.h"
#include "runtime/data/runtime_utilities.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"

namespace {

// The last report seen by the error-window observer, kept as "message | text2" so one string
// comparison checks both.
std::string gReported;
// Has the observer's signature; the flag and the fourth text are not kept.
void Record(bool, const std::string& message, const std::string& text2, const std::string&) {
    gReported = message + " | " + text2;
}

// Runs in a current directory prepared by CurrentDirTest under the name vdenglish, in English,
// with message boxes recorded rather than shown and reports routed to Record.
class EnglishTexts : public test_support::CurrentDirTest {
protected:
    EnglishTexts() : CurrentDirTest("vdenglish") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        runtime::UILanguage = 1;
        host::RecordMessageBoxes(true);
        runtime::SetErrorWindowObserver(&Record);
    }
    void TearDown() override {
        // Recording is switched off before the base teardown.
        host::RecordMessageBoxes(false);
        CurrentDirTest::TearDown();
    }
    // Returns the text and caption in UTF-8 when exactly one box was recorded; otherwise returns a
    // text such as "boxes: 2", which fails any comparison and shows the count.
    static std::pair<std::string, std::string> OneBox() {
        const auto boxes = host::TakeRecordedMessageBoxes();
        if (boxes.size() != 1) return {"boxes: " + std::to_string(boxes.size()), ""};
        return {host::Utf16ToUtf8(boxes[0].text), host::Utf16ToUtf8(boxes[0].caption)};
    }

private:
    // Puts back the registered runtime globals that the fixture and the loaders change, including
    // UILanguage and the observer, when the fixture is destroyed.
    test_support::RuntimeGlobalsGuard globals_;
};

TEST_F(EnglishTexts, LoaderMessagesAndReports) {
    runtime::LoadGameBasicData("Data/BasicData/Game.dat", true);
    EXPECT_EQ(OneBox(), std::make_pair(std::string("Cannot locate basic info data Data/BasicData/Game.dat.\r\nThe following "
                                                   "are possible reasons.\r\n* The file is missing.\r\n* The version of the "
                                                   "encrypted file and Runtime.exe are different."),
                                       std::string("Read Error")));

    runtime::Data_Map map = runtime::InitMap();
    runtime::LoadMapFile(map, "Map000.mps");
    // The map loader puts GameDataRoot in front of the given file name in its message.
    EXPECT_EQ(OneBox().first, "Map file name " + runtime::GameDataRoot + "Map000.mps not present");
    // After the failed load the map's info text holds "No", the English of なし.
    EXPECT_EQ(map.info.text, "No");

    runtime::LoadCommonEvents("BasicData/CommonEvent.dat");
    EXPECT_EQ(OneBox(), std::make_pair(std::string("Failed to read the common event data"), std::string("Read Error")));

    runtime::WriteTextFile("x", "missing/out.txt");
    EXPECT_EQ(OneBox(), std::make_pair(std::string("Unable to write to missing/out.txt\r\nPlease check access permissions."),
                                       std::string("Writing Error")));

    runtime::ConvertChipNumber(-10);
    // The converter reports the failure through the observer rather than a box, with the value -10
    // carried in the second text.
    EXPECT_EQ(gReported, "Failed to convert a chip number; please contact the developer | Chip Number changed [-10]");
}

}  // namespace
