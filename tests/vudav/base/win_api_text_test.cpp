// The narrow fallbacks of the wide-call shims: texts in the current char
// code, and the library's own string routines where the wide API is out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/utf.h"
#include "vudav/base/charcode.h"
#include "vudav/base/win_api.h"
#include "host/testing.h"
#include "test_support/temp_dir.h"
#include "test_support/settings_guards.h"

namespace {

using namespace VuDav;

// Runs each test with the wide API marked unusable by withholding GetCurrentDirectoryW, so every
// shim takes its narrow path; TearDown returns the export and reloads the table.
class NarrowFallback : public ::testing::Test {
protected:
    void SetUp() override {
        UnloadWinApiTable();
        host::WithholdExport("kernel32.dll", "GetCurrentDirectoryW");
        LoadWinApiTable();
        ASSERT_EQ(WinAPIData.WideApiWorks, 0);
    }
    void TearDown() override {
        host::ResetWithheld();
        UnloadWinApiTable();
        LoadWinApiTable();
    }
    test_support::CharCodeGuard charCode_;
};

TEST_F(NarrowFallback, TextsFollowTheCurrentCharCode) {
    struct Case {
        int charCode;
        std::u16string wide;
        std::string narrow;
        std::u16string back;
    } cases[] = {
        {932, u"\u3042a", "\x82\xa0" "a", u"\u3042a"},
        {65001, u"\U0001F600a", "\xF0\x9F\x98\x80" "a", u"\U0001F600a"},
        {1252, u"\u20AC\u3042x", "\x80x", u"\u20ACx"},  // what 1252 lacks is dropped
        {932, u"\U0001F600x", "x", u"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charCode);
        SetCharCharcode(c.charCode);
        NarrowText n(c.wide.c_str());
        ASSERT_TRUE(n.Valid());
        EXPECT_EQ(std::string(n.c_str()), c.narrow);
        char16_t back[16];
        // The third argument is the buffer size in units, and the return value is the number of
        // units written before the terminator.
        const std::size_t units = NarrowToWide(c.narrow.c_str(), back, 16);
        EXPECT_EQ(std::u16string(back, units), c.back);
    }
    SetCharCharcode(932);
    char16_t small[3];
    // A buffer of 3 units takes two characters and the terminator; the third character is dropped
    // and 2 is returned.
    EXPECT_EQ(NarrowToWide("\x82\xa0\x82\xa2\x82\xa4", small, 3), 2u);
    EXPECT_EQ(std::u16string(small), u"\u3042\u3044");
}

TEST_F(NarrowFallback, PathQueriesReportTheSizeNeededWhenTheBufferIsShort) {
    // Like the wide calls: a short buffer gets no cut path, only the size needed.
    using Query = host::DWORD (*)(host::DWORD, char16_t*);
    for (Query query : {Query{&CallGetCurrentDirectoryW}, Query{&CallGetTempPathW}}) {
        char16_t full[1024];
        const host::DWORD length = query(1024, full);
        ASSERT_GT(length, 2u);
        ASSERT_LT(length, 1024u);
        EXPECT_EQ(std::u16string(full).size(), length);
        char16_t shortBuffer[3] = {u'#', u'#', u'#'};
        // A buffer that is too short gets only the needed size, including the terminator: for a
        // length of 10, sizes 3 and 10 both return 11, and size 11 returns 10.
        EXPECT_EQ(query(3, shortBuffer), length + 1);
        EXPECT_EQ(query(length, full), length + 1);
        EXPECT_EQ(query(length + 1, full), length);
    }
}

TEST_F(NarrowFallback, DirectoryTooLongForTheNarrowBufferFails) {
    // A directory past the narrow call's 1,024-byte buffer cannot be had
    // this way at all: no size to retry with, and nothing written.
    const test_support::TempDir temp("long_cwd");
    const std::filesystem::path base = temp.Path();
    std::filesystem::path deep = base;
    // Six 200-character components push the path past 1200 bytes, beyond the narrow call's
    // 1,024-byte buffer.
    for (int i = 0; i < 6; ++i) deep /= std::string(200, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    char16_t saved[4096];
    ASSERT_LT(host::GetCurrentDirectoryW(4096, saved), 4096u);
    ASSERT_TRUE(host::SetCurrentDirectoryW(host::Utf8ToUtf16(deep.string()).c_str()));
    // The '#' sentinel shows whether anything was written.
    char16_t buffer[4096] = {u'#', 0};
    EXPECT_EQ(CallGetCurrentDirectoryW(4096, buffer), 0u);
    EXPECT_EQ(buffer[0], u'#');
    host::SetCurrentDirectoryW(saved);
}

TEST_F(NarrowFallback, StringShimsUseTheLibraryRoutines) {
    char16_t text[] = u"AbC\u00C9Z";
    // The return value is the count given, not the number of units that changed.
    EXPECT_EQ(CallCharLowerBuffW(text, 3), 3u);
    EXPECT_EQ(std::u16string(text), u"abc\u00C9Z");  // only the given length; only ASCII
    char16_t all[] = u"XY";
    // A count of 10 reaching past the three-unit buffer still returns 10.
    EXPECT_EQ(CallCharLowerBuffW(all, 10), 10u);
    EXPECT_EQ(std::u16string(all), u"xy");

    // Units are compared as unsigned values with the result kept to -1, 0 or 1, so 0xFFFF sorts
    // after 'a'.
    EXPECT_EQ(CallLstrcmpW(u"abc", u"abd"), -1);
    EXPECT_EQ(CallLstrcmpW(u"abc", u"abc"), 0);
    EXPECT_EQ(CallLstrcmpW(u"\uFFFF", u"a"), 1);
    // The length counts UTF-16 units, so the surrogate pair counts as 2.
    EXPECT_EQ(CallLstrlenW(u"\U0001F600a"), 3);
    EXPECT_EQ(CallLstrlenW(nullptr), 0);

    char16_t dest[8] = {};
    EXPECT_EQ(CallLstrcpyW(dest, u"hello"), dest);
    EXPECT_EQ(std::u16string(dest), u"hello");
    EXPECT_EQ(CallLstrcpynW(dest, u"world!", 4), dest);
    EXPECT_EQ(std::u16string(dest), u"wor");
    EXPECT_EQ(CallLstrcpynW(dest, u"zz", 0), dest);
    EXPECT_EQ(std::u16string(dest), u"wor");
}

}  // namespace
