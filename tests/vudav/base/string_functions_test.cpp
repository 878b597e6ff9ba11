/*
 * Exercises string helpers that take a code number first, which selects the unit size and
 * character rules, and then copy, append, compare, search, change case or convert numbers on raw
 * buffers. The copy tests fill buffers with 'x' beforehand, so any write past the stated size or
 * count shows in the expectations. The compare tests check each row in both argument orders. The
 * last test pins down that an unrecognised code leaves buffers untouched and answers zero or null.
 */
#include "vudav/base/string_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace VuDav;

TEST(CharcodeStringCopy, BoundedCopiesStayInside) {
    // UTF-16 into 7 bytes: two units and the terminator in the third.
    char16_t w[4] = {u'x', u'x', u'x', u'x'};
    // The size is in bytes: seven bytes hold three whole 2-byte units, so two characters and the
    // terminator fit, and the fourth unit keeps its 'x'.
    CharcodeStrcpyS(1200, w, 7, u"abcdef");
    EXPECT_EQ(std::u16string(w, 4), std::u16string(u"ab\0x", 4));

    // 932, 4-byte buffer, count 10: a 6-byte source gives 4 bytes and no
    // terminator; a 2-byte source gives 2 bytes and 2 zero bytes.
    char b[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    CharcodeStrncpyS(932, b, 4, "\x82\xa0\x82\xa2\x82\xa4", 10);
    EXPECT_EQ(std::string(b, 6), "\x82\xa0\x82\xa2xx");
    std::memset(b, 'x', sizeof b);
    CharcodeStrncpyS(932, b, 4, "\x82\xa0", 10);
    EXPECT_EQ(std::string(b, 6), std::string("\x82\xa0\0\0xx", 6));
    std::memset(b, 'x', sizeof b);
    // Count zero, size zero, and a one-byte size for 2-byte units leave no room even for a
    // terminator, so all six bytes stay 'x'.
    CharcodeStrncpy(932, b, "abc", 0);
    CharcodeStrncpyS(932, b, 0, "abc", 3);
    CharcodeStrcpyS(1200, b, 1, u"abc");
    EXPECT_EQ(std::string(b, 6), "xxxxxx");

    // A full buffer is left as it is; otherwise the rest is filled.
    char full[8] = "abcdefg";
    // Seven characters plus terminator already fill the 8 bytes, so appending is expected to write
    // nothing. In the next call, 3 + 7 characters are cut after four so the terminator takes the
    // eighth byte.
    CharcodeStrcatS(65001, full, 8, "h");
    EXPECT_STREQ(full, "abcdefg");
    char part[8] = "abc";
    CharcodeStrcatS(65001, part, 8, "defghij");
    EXPECT_STREQ(part, "abcdefg");
    char32_t u32[8] = {U'a', 0};
    // With 4-byte units the supplementary character occupies one unit, so the appended string is
    // two units long and the length below is 3.
    CharcodeStrcat(32766, u32, U"\U0001F600b");
    EXPECT_EQ(std::u32string(u32), U"a\U0001F600b");
    EXPECT_EQ(CharcodeStrlen(32766, u32), 3);
    char16_t copy[8];
    // The unbounded copy must write the terminator, since the std::u16string built from copy finds
    // its end by it.
    CharcodeStrcpy(1200, copy, u"\u3042z");
    EXPECT_EQ(std::u16string(copy), u"\u3042z");
}

TEST(CharcodeStringCompare, UnitAndCharacterOrders) {
    // The expected values are only -1, 0 or 1, so both compares must return the sign rather than a
    // difference of units. Each row is also checked swapped, which requires the negated result.
    struct Case {
        int charCode;
        const void* a;
        const void* b;
        int strcmp;
        int stricmp;
    } cases[] = {
        {65001, "abc", "ABC", 1, 0},
        {65001, "a", "b", -1, -1},
        {65001, "ab", "abc", -1, -1},
        {65001, "", "", 0, 0},
        {65001, "\xC3\xA9", "\x7A", 1, 1},           // two-byte char vs larger-in-byte letter
        {65001, "\xC3\xA9", "\xE3\x81\x82", -1, -1},
        {65001, "Z\xC3\xA9", "z\x7F", -1, 1},          // shorter character orders first
        {932, "\x82\xa0", "\xFF", -1, 1},             // 0xFF is one byte, the pair two
        {1200, u"\xFFFF", u"\x0100", 1, 1},
        {1200, u"abc", u"abD", 1, -1},
        // A unit where no character can begin is stepped over, not taken
        // for the end of both strings.
        {65001, "\x80" "abc", "\x80" "xyz", -1, -1},
        {65001, "\x80" "abc", "\x80" "ABC", 1, 0},
        // Big-endian units order by their value: U+0100 after U+00FF.
        {1201, "\x01\x00\x00", "\x00\xFF\x00", 1, 1},
        {32767, "\x00\x00\x01\x00\x00\x00\x00", "\x00\x00\x00\xFF\x00\x00\x00", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.charCode << " " << c.strcmp << c.stricmp);
        EXPECT_EQ(CharcodeStrcmp(c.charCode, c.a, c.b), c.strcmp);
        EXPECT_EQ(CharcodeStrcmp(c.charCode, c.b, c.a), -c.strcmp);
        EXPECT_EQ(CharcodeStricmp(c.charCode, c.a, c.b), c.stricmp);
        EXPECT_EQ(CharcodeStricmp(c.charCode, c.b, c.a), -c.stricmp);
    }
    // Count 3 stops before the differing fourth unit, so the strings compare equal. Count 0
    // compares nothing and also gives 0.
    EXPECT_EQ(CharcodeStrncmp(1200, u"abcx", u"abcy", 3), 0);
    EXPECT_EQ(CharcodeStrncmp(1200, u"abcx", u"abcy", 4), -1);
    EXPECT_EQ(CharcodeStrncmp(1200, u"a", u"b", 0), 0);
    // A wide string is compared against a narrow ASCII one unit by unit: U+0163 is above 'c' and
    // orders after it, and the shorter string orders first.
    EXPECT_EQ(CharcodeStrcmpAscii(1200, u"abc", "abc"), 0);
    EXPECT_EQ(CharcodeStrcmpAscii(1200, u"ab\u0163", "abc"), 1);
    EXPECT_EQ(CharcodeStrcmpAscii(32766, U"ab", "abc"), -1);
    // The big-endian byte strings put the high byte first, so "\x00" "a" is the unit 'a', and the
    // trailing zero byte plus the literal's terminator form the ending unit.
    EXPECT_EQ(CharcodeStrcmpAscii(1201, "\x00" "a\x00" "b\x00", "ab"), 0);
    EXPECT_EQ(CharcodeStrcmpAscii(32767, "\x00\x00\x00" "a\x00\x00\x00", "a"), 0);
    // Count 1 compares only the first unit, 0x0100 against 0x00FF, so the first string is greater.
    EXPECT_EQ(CharcodeStrncmp(1201, "\x01\x00\x00\x00", "\x00\xFF\x00\x00", 1), 1);
}

TEST(CharcodeStringSearch, UnitsVersusCharacters) {
    const char sjis[] = "\x82\xa0\xa0";  // U+3042, then the single byte 0xA0
    // Strchr matches whole characters, so 0xA0 is found only as the lone byte at offset 2. Strstr
    // matches raw units and finds it inside the pair at offset 1.
    EXPECT_EQ(CharcodeStrchr(932, sjis, 0x82A0), sjis);
    EXPECT_EQ(CharcodeStrchr(932, sjis, 0xA0), sjis + 2);
    EXPECT_EQ(CharcodeStrchr(932, sjis, 0), nullptr);
    EXPECT_EQ(CharcodeStrstr(932, sjis, "\xa0"), sjis + 1);  // inside the pair
    const char16_t* w = u"x\U0001F600y";
    EXPECT_EQ(CharcodeStrchr(1200, w, 0x1F600), w + 1);
    // 0xDE00 is only the trailing half of the surrogate pair at w + 1, and Strchr does not match
    // half a character.
    EXPECT_EQ(CharcodeStrchr(1200, w, 0xDE00), nullptr);
    EXPECT_EQ(CharcodeStrstr(1200, w, u"y"), w + 3);
    // An empty needle matches at the start of a non-empty string, but gives null when the searched
    // string is empty too.
    EXPECT_EQ(CharcodeStrstr(1200, w, u""), w);
    EXPECT_EQ(CharcodeStrstr(1200, u"", u""), nullptr);
    EXPECT_EQ(CharcodeStrstr(1200, w, u"yy"), nullptr);
}

TEST(CharcodeStringCase, OnlyAsciiLettersChange) {
    char utf8[] = "a\xC3\xA9Z";
    // Case changes step over a multi-byte character as a whole, so its bytes are never tested as
    // letters.
    CharcodeStrupr(65001, utf8);
    EXPECT_STREQ(utf8, "A\xC3\xA9Z");
    CharcodeStrlwr(65001, utf8);
    EXPECT_STREQ(utf8, "a\xC3\xA9z");
    char sjis[] = "\x82\x61" "a";  // the pair's trail byte is 'a' but not a letter
    CharcodeStrupr(932, sjis);
    EXPECT_STREQ(sjis, "\x82\x61" "A");
    char16_t w[] = u"aBc\u00E9";
    CharcodeStrupr(1200, w);
    EXPECT_EQ(std::u16string(w), u"ABC\u00E9");
    // An overlong UTF-8 letter keeps its bytes: its short form would not
    // fill its place.
    char overlong[] = "\xC1\xA1z\xC1\x9A";
    CharcodeStrupr(65001, overlong);
    EXPECT_STREQ(overlong, "\xC1\xA1Z\xC1\x9A");
    CharcodeStrlwr(65001, overlong);
    EXPECT_STREQ(overlong, "\xC1\xA1z\xC1\x9A");
}

TEST(CharcodeNumbers, ItoaInEveryUnitSize) {
    // Each value is printed at three unit sizes. Negative values keep their minus sign in radix 36
    // as well as 10, and INT32_MIN is written out in full.
    struct Case {
        std::int32_t value;
        int radix;
        const char* text;
    } cases[] = {
        {255, 16, "ff"}, {-10, 10, "-10"}, {0, 10, "0"}, {INT32_MIN, 10, "-2147483648"},
        {INT32_MAX, 2, "1111111111111111111111111111111"}, {-1, 36, "-1"}, {35, 36, "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char narrow[40];
        CharcodeItoa(65001, c.value, narrow, c.radix);
        EXPECT_STREQ(narrow, c.text);
        char16_t wide[40];
        CharcodeItoa(1201, c.value, wide, c.radix);
        std::u16string expect;
        // For code 1201 each ASCII byte is expected in the high half of its unit, so '1' (0x31)
        // becomes 0x3100.
        for (const char* p = c.text; *p; ++p) expect += static_cast<char16_t>(*p << 8);
        EXPECT_EQ(std::u16string(wide), expect);
        char32_t w32[40];
        CharcodeItoa(32766, c.value, w32, c.radix);
        EXPECT_EQ(CharcodeStrcmpAscii(32766, w32, c.text), 0);
    }
}

TEST(CharcodeNumbers, AtoiClampsAndAtoi64Wraps) {
    // Atoi saturates at the 32-bit limits while Atoi64 wraps modulo 2^64. For example,
    // "18446744073709551617" is 2^64 + 1 and yields 1, and INT64_MAX + 1 yields INT64_MIN.
    struct Case {
        const char* text;
        std::int32_t atoi;
        std::int64_t atoi64;
    } cases[] = {
        {" \t-12x", -12, -12},
        {"99999999999", INT32_MAX, 99999999999LL},
        {"-99999999999", INT32_MIN, -99999999999LL},
        {"2147483647", INT32_MAX, 2147483647LL},
        {"2147483648", INT32_MAX, 2147483648LL},
        {"-2147483648", INT32_MIN, -2147483648LL},
        {"-2147483649", INT32_MIN, -2147483649LL},
        {"0000000000000000123", 123, 123},
        {"+", 0, 0},
        {"-", 0, 0},
        {"", 0, 0},
        {"x1", 0, 0},
        {"+7", 7, 7},
        {"9223372036854775807", INT32_MAX, INT64_MAX},
        {"9223372036854775808", INT32_MAX, INT64_MIN},
        {"18446744073709551617", INT32_MAX, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CharcodeAtoi(65001, c.text), c.atoi);
        EXPECT_EQ(CharcodeAtoi64(65001, c.text), c.atoi64);
        std::u16string w;
        for (const char* p = c.text; *p; ++p) w += static_cast<char16_t>(*p);
        // Widening each byte to a 2-byte unit runs the same table through the 2-byte path of Atoi.
        EXPECT_EQ(CharcodeAtoi(1200, w.c_str()), c.atoi);
    }
    const std::string zeros(300, '0');
    EXPECT_EQ(CharcodeAtoi64(65001, zeros.c_str()), -1);
    EXPECT_EQ(CharcodeAtoi(65001, zeros.c_str()), 0);  // the digit array grows past 256
    EXPECT_EQ(CharcodeAtoi64(65001, std::string(255, '0').c_str()), 0);
    EXPECT_EQ(CharcodeAtoi(65001, nullptr), 0);
    EXPECT_EQ(CharcodeAtoi64(65001, nullptr), 0);
    // A text longer than the stack buffer goes through a heap block.
    const std::string longText = std::string(2000, ' ') + "42";
    EXPECT_EQ(CharcodeAtoi(65001, longText.c_str()), 42);
    // Full-width digits are not digits.
    EXPECT_EQ(CharcodeAtoi(65001, "\xEF\xBC\x91"), 0);
}

TEST(CharcodeStringFunctions, UnknownCharCodeDoesNothing) {
    char buf[8] = "keep";
    // All four writers run before the single STREQ check, so a stray write by any one of them
    // would change buf.
    CharcodeStrcpy(12345, buf, "zz");
    CharcodeStrcpyS(12345, buf, 8, "zz");
    CharcodeStrcat(12345, buf, "zz");
    CharcodeItoa(12345, 5, buf, 10);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(CharcodeStrlen(12345, buf), 0);
    EXPECT_EQ(CharcodeStrcmp(12345, "a", "b"), 0);
    EXPECT_EQ(CharcodeStricmp(12345, "a", "b"), 0);
    EXPECT_EQ(CharcodeStrstr(12345, "a", "a"), nullptr);
    EXPECT_EQ(CharcodeStrchr(12345, "a", 'a'), nullptr);
    EXPECT_EQ(CharcodeAtoi(12345, "5"), 0);
    EXPECT_EQ(CharcodeAtoi64(12345, "5"), 0);
}

}  // namespace
