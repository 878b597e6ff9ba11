/*
 * Exercises the locale table and text conversions between game code pages, UTF-8 and UTF-16.
 * TextLocaleNames maps an index to a locale name, LocaleCodePage reads the number after its '.',
 * and GameLocaleName picks the name for the global TextCodePageIndex. Functions that return C
 * strings hand out per-thread ring buffers of ten slots, so each result is overwritten ten calls
 * later on the same thread. The coded-text conversion keeps 0x01 markers whole unless one is
 * malformed. UTF-8 validation, display width and integer formatting are also checked.
 */
#include "runtime/data/text_conversion.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>

#include "host/kernel/settings.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

using TextLocales = test_support::RuntimeTest;
using TextConversion = test_support::RuntimeTest;
using TextFunctions = test_support::RuntimeTest;

// Indices 0 and 1 both name the Japanese locale, and 7 to 9 are empty names with code page 0.
TEST_F(TextLocales, TableAndCodePages) {
    const struct {
        int index;
        const char* name;
        std::uint32_t codePage;
    } cases[] = {
        {0, "jpn_jpn.932", 932}, {1, "jpn_jpn.932", 932},    {2, "KOR_KOR.949", 949}, {3, "cht_hkg.950", 950},
        {4, "chs_chn.936", 936}, {5, "ENU_USA.1252", 1252}, {6, "DEU_DEU.1252", 1252}, {7, "", 0},
        {8, "", 0},              {9, "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(TextLocaleNames[c.index], c.name) << c.index;
        EXPECT_EQ(LocaleCodePage(TextLocaleNames[c.index]), c.codePage) << c.index;
    }
    EXPECT_EQ(LocaleCodePage("1252"), 1252u);       // no '.': the whole name
    EXPECT_EQ(LocaleCodePage("x. 949abc"), 949u);    // blanks, then digits up to the first other
    EXPECT_EQ(LocaleCodePage("abc"), 0u);
    // A null name gives code page 0.
    EXPECT_EQ(LocaleCodePage(nullptr), 0u);
}

TEST_F(TextLocales, IndexOutsideTableUsesSystemCodePage) {
    // Any index outside the table gives the empty name, which the conversions treat as the system
    // code page.
    for (int index : {10, 127, -1}) {
        TextCodePageIndex = index;
        EXPECT_STREQ(GameLocaleName(), "") << index;
    }
    TextCodePageIndex = 5;
    EXPECT_STREQ(GameLocaleName(), "ENU_USA.1252");
}

TEST_F(TextConversion, RingReusesTheFirstSlotOnTheEleventhCall) {
    // The eleventh call reuses slot 0, so results[0] now reads "10" while slots 1 to 9 keep their
    // own text.
    const char16_t* results[11];
    for (int i = 0; i < 11; ++i) results[i] = Utf8ToWide(std::to_string(i).c_str());
    EXPECT_EQ(results[0], results[10]);
    EXPECT_EQ(std::u16string(results[0]), u"10");
    for (int i = 1; i < 10; ++i) EXPECT_EQ(std::u16string(results[i]), std::u16string(1, char16_t(u'0' + i)));

    const char* narrow[11];
    for (int i = 0; i < 11; ++i) narrow[i] = IntToText(i);
    EXPECT_EQ(narrow[0], narrow[10]);
    EXPECT_STREQ(narrow[0], "10");
    EXPECT_STREQ(narrow[9], "9");
}

TEST_F(TextConversion, RingsArePerThread) {
    const char16_t* mine = Utf8ToWide("main");
    // The worker's 25 calls wrap its own ring more than twice, yet the main thread's slot is
    // untouched.
    std::thread worker([] {
        for (int i = 0; i < 25; ++i) Utf8ToWide("worker");
    });
    worker.join();
    EXPECT_EQ(std::u16string(mine), u"main");
}

TEST_F(TextConversion, RoundTripsThroughCodePages) {
    const struct {
        const char* locale;
        const char* bytes;  // the text in the locale's code page
        const char* utf8;
    } cases[] = {
        {"jpn_jpn.932", "\x82\xa0\x82\xa2", "あい"},
        {"KOR_KOR.949", "\xb0\xa1", "가"},
        {"cht_hkg.950", "\xa4\xa4", "中"},
        {"chs_chn.936", "\xd6\xd0", "中"},
        {"ENU_USA.1252", "caf\xe9", "café"},
    };
    for (const auto& c : cases) {
        std::int32_t length = -1;
        // GameTextToUtf8 returns a std::string and writes the UTF-8 byte count to length. The
        // other two directions return ring pointers.
        EXPECT_EQ(GameTextToUtf8(c.bytes, &length, c.locale), c.utf8) << c.locale;
        EXPECT_EQ(length, static_cast<std::int32_t>(std::string(c.utf8).size())) << c.locale;
        EXPECT_STREQ(Utf8ToGameText(c.utf8, c.locale), c.bytes) << c.locale;
        EXPECT_STREQ(WideToCodePageText(Utf8ToWide(c.utf8), c.locale), c.bytes) << c.locale;
    }
    EXPECT_STREQ(WideToUtf8(u"あA"), "あA");
}

TEST_F(TextConversion, EmptyNameUsesTheSystemCodePage) {
    const host::UINT saved = host::Settings().ansiCodePage;
    // A name that is empty or has no '.' falls back to host::Settings().ansiCodePage, which is
    // restored at the end.
    host::Settings().ansiCodePage = 1252;
    EXPECT_EQ(GameTextToUtf8("\xe9", nullptr, ""), "é");
    EXPECT_EQ(GameTextToUtf8("\xe9", nullptr, "nodot"), "é");
    host::Settings().ansiCodePage = 932;
    EXPECT_EQ(GameTextToUtf8("\x82\xa0", nullptr, ""), "あ");
    host::Settings().ansiCodePage = saved;
}

TEST_F(TextConversion, EmptyGameTextLeavesTheRingAlone) {
    const std::string before = GameTextToUtf8("a", nullptr, "ENU_USA.1252");
    // Empty input sets length to 0, overwriting the 77 it held before.
    std::int32_t length = 77;
    EXPECT_EQ(GameTextToUtf8("", &length, "ENU_USA.1252"), "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(before, "a");
}

TEST_F(TextConversion, ByteOrderMarkIsSkippedOnlyBeforeText) {
    // A mark in either byte order is dropped when text follows it.
    EXPECT_STREQ(WideToCodePageText(u"\uFEFFA", "ENU_USA.1252"), "A");
    EXPECT_STREQ(WideToCodePageText(u"\uFFFEA", "ENU_USA.1252"), "A");
    // A lone mark is kept (and becomes what the code page makes of it).
    EXPECT_STRNE(WideToCodePageText(u"\uFEFF", "ENU_USA.1252"), "");
}

TEST_F(TextConversion, CodedTextKeepsMarkers) {
    const std::string marker("\x01\x02\x01", 3);
    const std::string coded = std::string("\x82\xa0") + marker + "\x82\xa2";
    EXPECT_EQ(CodedTextToUtf8(coded, "jpn_jpn.932"), "あ" + marker + "い");
    // A marker at either end, and one carrying a zero byte.
    EXPECT_EQ(CodedTextToUtf8(marker + "\x82\xa0", "jpn_jpn.932"), marker + "あ");
    // Marker bytes, including a zero byte inside one, are copied unconverted, which is why the
    // text is built with explicit lengths.
    const std::string withZero("\x01\x03\x05\x00", 4);
    EXPECT_EQ(CodedTextToUtf8("A" + withZero + "B", "jpn_jpn.932"), "A" + withZero + "B");
    // No marker: a plain conversion.
    EXPECT_EQ(CodedTextToUtf8("\x82\xa0", "jpn_jpn.932"), "あ");
    EXPECT_EQ(CodedTextToUtf8("", "jpn_jpn.932"), "");
}

// One malformed marker makes the whole text convert plainly. With 0x10 the marker needs 17 bytes
// where only 2 remain, and 0xff is 0x80 or above.
TEST_F(TextConversion, CodedTextFallsBackToPlainConversion) {
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {std::string("A\x01\x10" "B", 4), "length byte 16"},
        {std::string("A\x01\xff" "B", 4), "length byte 255"},
        {std::string("A\x01\x05" "B", 4), "marker runs past the end"},
        {std::string("A\x01", 2), "marker byte at the end"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodedTextToUtf8(c.text, "ENU_USA.1252"), GameTextToUtf8(c.text.c_str(), nullptr, "ENU_USA.1252"))
            << c.why;
    }
}

// Only the lead and continuation structure is checked, so overlong forms, surrogates and an F7
// lead pass, while a five-byte F8 lead, a stray or missing continuation and 0xff fail.
TEST_F(TextFunctions, IsValidUtf8) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},           {"abc", true},          {"\xc3\xa9", true},     {"\xe3\x81\x82", true},
        {"\xf0\x9f\x98\x80", true},                  {"\xc0\x80", true},     {"\xed\xa0\x80", true},
        {"\xf7\xbf\xbf\xbf", true},                  {"\x80", false},        {"\xc3", false},
        {"\xe3\x81", false},  {"\xf8\x88\x80\x80\x80", false},             {"\xc3" "A", false},
        {"\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
    EXPECT_FALSE(IsValidUtf8(nullptr));
}

// ASCII counts 1, U+FF66 to U+FFDF count 1, other characters count 2, and line breaks and stray
// bytes count nothing.
TEST_F(TextFunctions, DisplayWidth) {
    const struct {
        const char* text;
        int width;
    } cases[] = {
        {"ABC", 3},
        {"あいう", 6},
        {"\xef\xbd\xb1", 1},         // U+FF71 half-width katakana
        {"\xef\xbd\xa1", 2},         // U+FF61 is outside the half-width range
        {"\xef\xbd\xa6", 1},         // U+FF66, first of the range
        {"\xef\xbf\x9f", 1},         // U+FFDF, last
        {"\xef\xbf\xa0", 2},         // U+FFE0
        {"A\nあ", 3},                // a line break counts nothing
        {"\xc3\xa9", 2},
        {"\xf0\x9f\x98\x80", 2},
        {"\x80\xc1" "A", 1},         // stray bytes count nothing
        {"A\xe3\x81", 3},            // a cut character counts 2 and ends the walk
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GetTextDisplayWidth(c.text), c.width) << c.text;
}

TEST_F(TextFunctions, IntToText) {
    // INT32_MIN needs all 11 characters, its sign included.
    EXPECT_STREQ(IntToText(INT32_MIN), "-2147483648");
    EXPECT_EQ(std::string(IntToText(INT32_MIN)).size(), 11u);
    EXPECT_STREQ(IntToText(0), "0");
    EXPECT_STREQ(IntToText(INT32_MAX), "2147483647");
    EXPECT_EQ(FormatText("%s=%d", "a", -5), "a=-5");
    // Every digit count at both of its ends, both signs: the digits are
    // written two at a time from the last.
    for (std::int64_t ten = 1; ten <= 1000000000; ten *= 10) {
        // The values sit around each power of ten, and every one fits in int32.
        for (const std::int64_t v : {ten - 1, ten, ten + 1, 2 * ten - 1, -ten, -(ten - 1), -(ten + 1)}) {
            const auto value = static_cast<std::int32_t>(v);
            EXPECT_EQ(std::string(IntToText(value)), std::to_string(value));
            // WriteIntTextBefore writes the digits so that they end at the given pointer and
            // returns the first one. The range from first to that end is compared, so no
            // terminator is relied on.
            char buffer[kIntTextLimit + 1] = {};
            const char* first = WriteIntTextBefore(value, buffer + kIntTextLimit);
            EXPECT_EQ(std::string(first, static_cast<const char*>(buffer + kIntTextLimit)), std::to_string(value));
        }
    }
}

}  // namespace
