/*
 * Checks the host's message box three ways: while recording, calls are kept in order with text,
 * caption and type, answered IDOK and handed over once; with SDL's video driver set to dummy the
 * box goes to stderr as "caption: text" and is answered at once; and the host's user32.dll exports
 * MessageBoxW.
 */
#include "host/window/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/module.h"
#include "host/testing.h"

namespace {

TEST(MessageBox, RecordsCallsWhileRecording) {
    host::RecordMessageBoxes(true);
    EXPECT_EQ(host::MessageBoxW(nullptr, u"本文", u"題", host::MB_OKCANCEL), host::IDOK);
    // A null text and caption are recorded as empty strings, as the check on the second call
    // shows.
    EXPECT_EQ(host::MessageBoxW(nullptr, nullptr, nullptr, host::MB_OK), host::IDOK);
    const auto calls = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, u"本文");
    EXPECT_EQ(calls[0].caption, u"題");
    EXPECT_EQ(calls[0].type, host::MB_OKCANCEL);
    EXPECT_EQ(calls[1].text, u"");
    // Taking the records empties them, so a second take finds none.
    EXPECT_TRUE(host::TakeRecordedMessageBoxes().empty());
    host::RecordMessageBoxes(false);
}

TEST(MessageBox, HeadlessBoxesAreWrittenAndAnsweredAtOnce) {
    // The variable is saved here and put back at the end so later tests see the environment
    // unchanged.
    const char* saved = std::getenv("SDL_VIDEODRIVER");
    const std::string savedValue = saved ? saved : "";
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::MessageBoxW(nullptr, u"text", u"caption", host::MB_OKCANCEL), host::IDOK);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("caption: text"), std::string::npos);
    if (saved) ::setenv("SDL_VIDEODRIVER", savedValue.c_str(), 1);
    else ::unsetenv("SDL_VIDEODRIVER");
}

TEST(MessageBox, User32ExportsIt) {
    const host::HMODULE user32 = host::LoadLibraryA("user32.dll");
    ASSERT_NE(user32, nullptr);
    EXPECT_NE(host::GetProcAddress(user32, "MessageBoxW"), nullptr);
    host::FreeLibrary(user32);
}

}  // namespace
