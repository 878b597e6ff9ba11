// Shared set-up of the game-data tests: a scratch game folder that is the
// current folder, the library's char code UTF-8, and a recorder of the
// error reports the loaders make; the runtime's globals come back after.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing.h"
#include "host/window/message_box.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/runtime_services.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/file/file_handle.h"

namespace data_test {

struct Report {
    bool flushSaves;
    std::string message, text2, text3;
};

inline std::vector<Report>& Reports() {
    static std::vector<Report> reports;
    return reports;
}

inline void RecordReport(bool flushSaves, const std::string& message, const std::string& text2,
                         const std::string& text3) {
    Reports().push_back({flushSaves, message, text2, text3});
}

// The texts of the message boxes shown since the last call, in order.
inline std::vector<std::string> TakeMessageBoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : host::TakeRecordedMessageBoxes()) texts.push_back(host::Utf16ToUtf8(box.text));
    return texts;
}

class GameFolderTest : public test_support::CurrentDirTest {
protected:
    GameFolderTest() : CurrentDirTest("vddata") {}
    void SetUp() override {
        CurrentDirTest::SetUp();
        savedCharCode_ = VuDav::CurrentCharCode();
        VuDav::SetCharCharcode(VuDav::CHARCODE_UTF8);
        VuDav::SetLogOutput(1);
        VuDav::CloseLogFile();
        VuDav::SetLogFolder(Root16().c_str());
        runtime::UILanguage = 0;
        Reports().clear();
        runtime::SetErrorWindowObserver(&RecordReport);
        host::RecordMessageBoxes(true);
    }
    void TearDown() override {
        host::RecordMessageBoxes(false);
        if (VuDav::IsFileAccessInitialized()) VuDav::TerminateFileAccess();
        VuDav::CloseLogFile();
        VuDav::SetCharCharcode(savedCharCode_);
        CurrentDirTest::TearDown();
    }
    void PutBytes(const std::string& rel, const std::vector<std::uint8_t>& bytes) const { dir_.Put(rel, bytes); }

    VuDav::CHARCODE_FORMAT savedCharCode_ = 0;

private:
    // Made before set-up, put back after tear-down.
    test_support::RuntimeGlobalsGuard globals_;
};

}  // namespace data_test
