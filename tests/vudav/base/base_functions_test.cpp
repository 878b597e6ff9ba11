/*
 * Tests the base helpers: byte compare, copy, move and fill; 128-bit multiply and divide checked
 * against the compiler's unsigned __int128; double and float to integer conversions, whose results
 * are fixed for out-of-range, infinite and NaN input; the maths wrappers; the 65536-entry sine
 * table and its angle index; and the string wrappers under a set char code. Random cases come from
 * Next with fixed seeds, so any failure repeats on every run.
 */
#include "vudav/base/base_functions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "vudav/base/charcode.h"
#include "test_support/settings_guards.h"

namespace VuDav {
namespace {

using u128 = unsigned __int128;

u128 ToNative(const UINT128& v) {
    u128 r = 0;
    // Word[0] is the least significant 32 bits, so the loop shifts in from Word[3] down.
    for (int w = 3; w >= 0; --w) r = (r << 32) | v.Word[w];
    return r;
}

UINT128 FromNative(u128 v) {
    UINT128 r;
    for (int w = 0; w < 4; ++w) r.Word[w] = static_cast<std::uint32_t>(v >> (32 * w));
    return r;
}

// A fixed pseudo-random sequence with values of every magnitude.
std::uint64_t Next(std::uint64_t& state) {
    // A 64-bit linear congruential step; the same seed always gives the same sequence.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top 6 bits pick a right shift of 0 to 63, so values range from full 64-bit down to 1
    // bit.
    const int shift = static_cast<int>(state >> 58);  // 0-63: vary the magnitude
    return (state ^ (state << 17)) >> shift;
}

TEST(BaseBytes, CompareBytes) {
    const struct {
        const char* a;
        const char* b;
        std::uint32_t length;
        int result;
    } cases[] = {
        {"abc", "abc", 3, 0},
        {"abc", "xyz", 0, 0},
        {"\x80", "\x7F", 1, -1},  // unsigned, and the opposite sign of memcmp
        {"\x7F", "\x80", 1, 1},
        {"abcd", "abce", 4, 1},
        {"abcd", "abce", 3, 0},
    };
    // A length of 0 compares equal whatever the bytes, and with length 3 "abcd" and "abce" are
    // equal because the differing byte is never read.
    for (const auto& c : cases) EXPECT_EQ(CompareBytes(c.a, c.b, c.length), c.result) << c.a << " " << c.b;
}

TEST(BaseBytes, CopyMoveAndFill) {
    char up[] = "abcdef";
    // An overlapping move upward copies as if through a temporary, giving "aabcde" instead of
    // repeating 'a'.
    EXPECT_EQ(MoveBytes(up + 1, up, 5), 0);
    EXPECT_STREQ(up, "aabcde");
    char down[] = "abcdef";
    MoveBytes(down, down + 1, 5);
    EXPECT_STREQ(down, "bcdeff");
    char copy[4] = "xyz";
    CopyBytes(copy, "ab", 2);
    EXPECT_STREQ(copy, "abz");

    unsigned char fill[12];
    std::memset(fill, 0xEE, sizeof fill);
    FillBytes(fill + 1, 0x1A5, 9);  // two words and a tail, low 8 bits of the value
    EXPECT_EQ(fill[0], 0xEE);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(fill[i], 0xA5);
    EXPECT_EQ(fill[10], 0xEE);
    // A zero count writes nothing.
    FillBytes(fill, 0, 0);
    EXPECT_EQ(fill[0], 0xEE);

    std::uint32_t words[4] = {0, 0, 0, 7};
    // Only the first 3 words are filled; the fourth keeps its 7.
    FillDwords(words, 0xDEADBEEF, 3);
    EXPECT_EQ(words[0], 0xDEADBEEFu);
    EXPECT_EQ(words[2], 0xDEADBEEFu);
    EXPECT_EQ(words[3], 7u);
}

TEST(Base128, MultiplyMatchesNativeProduct) {
    const std::uint64_t max = UINT64_MAX;
    UINT128 r;
    // UINT64_MAX squared is 2^128 - 2^65 + 1, whose words from low to high are 1, 0, 0xFFFFFFFE,
    // 0xFFFFFFFF.
    Multiply64By64To128(&max, &max, &r);
    EXPECT_EQ(r.Word[0], 0x00000001u);
    EXPECT_EQ(r.Word[1], 0x00000000u);
    EXPECT_EQ(r.Word[2], 0xFFFFFFFEu);
    EXPECT_EQ(r.Word[3], 0xFFFFFFFFu);
    std::uint64_t state = 1;
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t a = Next(state), b = Next(state);
        Multiply64By64To128(&a, &b, &r);
        ASSERT_TRUE(ToNative(r) == static_cast<u128>(a) * b) << a << " x " << b;
    }
}

TEST(Base128, DivideMatchesNativeQuotient) {
    const struct {
        u128 dividend;
        std::uint64_t divisor;
        std::uint64_t quotient;
    } cases[] = {
        {5, 7, 0},
        {(static_cast<u128>(1) << 64) + 5, 2, (1ull << 63) + 2},
        {~static_cast<u128>(0), UINT64_MAX, 1},  // quotient above 2^64: its low 64 bits
        {~static_cast<u128>(0), 1, UINT64_MAX},
        {12345, 0, 0},  // a zero divisor gives 0 instead of hanging
    };
    for (const auto& c : cases) {
        const UINT128 dividend = FromNative(c.dividend);
        // 123 is a sentinel, so the zero-divisor case proves the call wrote 0.
        std::uint64_t q = 123;
        Divide128By64(&dividend, &c.divisor, &q);
        EXPECT_EQ(q, c.quotient) << c.divisor;
    }
    std::uint64_t state = 7;
    for (int i = 0; i < 2000; ++i) {
        const u128 dividend = (static_cast<u128>(Next(state)) << 64) | Next(state);
        std::uint64_t divisor = Next(state);
        // The zero divisor is already covered above, so random draws avoid it.
        if (divisor == 0) divisor = 3;
        const UINT128 d = FromNative(dividend);
        std::uint64_t q;
        Divide128By64(&d, &divisor, &q);
        ASSERT_EQ(q, static_cast<std::uint64_t>(dividend / divisor));
    }
}

TEST(BaseFloatToInt, DefinedForEveryInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x;
        std::int32_t truncated;
        std::int32_t rounded;
        std::int32_t saturated;  // toward 0, held to the range, NaN 0
    } cases32[] = {
        {0.0, 0, 0, 0},
        {-0.5, 0, 0, 0},
        {2.5, 2, 2, 2},
        {3.5, 3, 4, 3},
        {-2.5, -2, -2, -2},
        {-3.7, -3, -4, -3},
        {2147483647.9, 2147483647, INT32_MIN, INT32_MAX},
        {-2147483648.9, INT32_MIN, INT32_MIN, INT32_MIN},
        {2147483648.0, INT32_MIN, INT32_MIN, INT32_MAX},
        {-2147483649.0, INT32_MIN, INT32_MIN, INT32_MIN},
        {1e300, INT32_MIN, INT32_MIN, INT32_MAX},
        {inf, INT32_MIN, INT32_MIN, INT32_MAX},
        {-inf, INT32_MIN, INT32_MIN, INT32_MIN},
        {nan, INT32_MIN, INT32_MIN, 0},
    };
    for (const auto& c : cases32) {
        EXPECT_EQ(TruncateToInt32(c.x), c.truncated) << c.x;
        EXPECT_EQ(RoundToInt32(c.x), c.rounded) << c.x;
        EXPECT_EQ(SaturateToInt32(c.x), c.saturated) << c.x;
    }
    const struct {
        double x;
        std::int64_t truncated;
    } cases64[] = {
        {-3.9, -3},
        {9007199254740993.0, 9007199254740992},
        {-9223372036854775808.0, INT64_MIN},
        {9223372036854775808.0, INT64_MIN},
        {nan, INT64_MIN},
        {-inf, INT64_MIN},
    };
    for (const auto& c : cases64) {
        EXPECT_EQ(TruncateToInt64(c.x), c.truncated) << c.x;
        EXPECT_EQ(DoubleToInt64(c.x), c.truncated) << c.x;
    }
    // Halves go to even here too: -7.5 gives -8.
    EXPECT_EQ(RoundToInt64(-7.5), -8);

    const double doubles[4] = {1.9, -1.9, nan, 3e9};
    const float floats[4] = {2.9f, -2.9f, std::numeric_limits<float>::infinity(), 0.0f};
    std::int32_t out[4];
    ConvertDouble4ToInt4(doubles, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2], INT32_MIN);
    // 3e9 is above INT32_MAX, so it gives INT32_MIN rather than a clamped value.
    EXPECT_EQ(out[3], INT32_MIN);
    ConvertFloat4ToInt4(floats, out);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(out[2], INT32_MIN);
    EXPECT_EQ(out[3], 0);
}

TEST(BaseMaths, WrappersComputeInDouble) {
    float s = -1, c = -1;
    SinCosFloat(0.0f, &s, &c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
    double sd, cd;
    SinCosDouble(M_PI / 2, &sd, &cd);
    EXPECT_EQ(sd, 1.0);
    // M_PI / 2 is not exactly a quarter turn, so the cosine is only close to 0.
    EXPECT_NEAR(cd, 0.0, 1e-16);
    // The float wrapper matches the double result rounded to float.
    EXPECT_EQ(SqrtFloat(2.0f), static_cast<float>(std::sqrt(2.0)));
    EXPECT_EQ(SqrtDouble(9.0), 3.0);
    EXPECT_EQ(PowFloat(2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(ExpFloat(0.0f), 1.0f);
    EXPECT_EQ(Log10Double(1000.0), 3.0);
    EXPECT_EQ(AcosFloat(1.0f), 0.0f);
    EXPECT_DOUBLE_EQ(Atan2Double(1.0, -1.0), 3 * M_PI / 4);
}

TEST(BaseSineTable, EntriesAndIndex) {
    EXPECT_EQ(InitializeBaseFunctions(), 0);
    const float* table = GetSineTable();
    EXPECT_EQ(table[0], 0.0f);
    // One turn spans 65536 entries, so 16384 is a quarter turn and 32768 + 16384 = 49152 is three
    // quarters.
    EXPECT_EQ(table[16384], 1.0f);
    EXPECT_EQ(table[32768 + 16384], -1.0f);
    for (int k = 0; k < kSineTableSize; k += 97) {
        ASSERT_NEAR(table[k], std::sin(2 * M_PI * k / 65536), 1e-6) << k;
    }
    const struct {
        float angle;
        int index;
    } cases[] = {
        {0.0f, 0},
        {static_cast<float>(M_PI / 2), 16384},
        {static_cast<float>(-M_PI / 2), 49152},
        {static_cast<float>(M_PI), 32768},
        {static_cast<float>(2 * M_PI), 0},
        {static_cast<float>(-2 * M_PI), 0},
        {-10.0f, static_cast<int>(std::lround(-10.0 * 65536 / (2 * M_PI))) & 0xFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(GetSineTableIndex(c.angle), c.index) << c.angle;
    EXPECT_EQ(table[GetSineTableIndex(static_cast<float>(-M_PI / 2))], -1.0f);
    // The cosine is a quarter turn later.
    EXPECT_EQ(table[(GetSineTableIndex(0.0f) + 16384) & 0xFFFF], 1.0f);
}

TEST(BaseStringWrappers, BindToCurrentAndWideCharCode) {
    const test_support::CharCodeGuard charCode;
    SetLibraryCharCode(65001);
    EXPECT_EQ(GetCharByteLength(65001, "\xE3\x81\x82"), 3);

    char narrow[8];
    CopyCharStringSafe(narrow, sizeof narrow, "abc");
    // The size counts the terminator: 8 bytes leave room for 7 characters, so "defgh" is cut to
    // "defg".
    AppendCharStringSafe(narrow, sizeof narrow, "defgh");
    EXPECT_STREQ(narrow, "abcdefg");
    EXPECT_EQ(GetCharStringLength(narrow), 7);
    EXPECT_EQ(CompareCharString("a", "b"), -1);
    CopyCharString(narrow, "\xC3\xA9");
    EXPECT_EQ(GetCharStringLength(narrow), 2);

    char16_t wide[16];
    EXPECT_EQ(std::u16string(IntToWideString(-10, wide, 10)), u"-10");
    // Base 16 is written in lower case.
    EXPECT_EQ(std::u16string(IntToWideString(255, wide, 16)), u"ff");
    CopyWideString(wide, u"ab");
    AppendWideString(wide, u"cd");
    // For wide strings the size is in bytes: sizeof wide is 32, 16 units, so 15 characters and the
    // terminator fit.
    AppendWideStringSafe(wide, sizeof wide, u"efghijklmnopqrstuvwxyz");
    EXPECT_EQ(std::u16string(wide), u"abcdefghijklmno");
    // 6 bytes are 3 units, so "xyz" is cut to 2 characters and the terminator.
    CopyWideStringSafe(wide, 6, u"xyz");
    EXPECT_EQ(std::u16string(wide), u"xy");
    EXPECT_EQ(CompareWideString(u"b", u"a"), 1);
    EXPECT_EQ(CompareWideStringNoCase(u"abc", u"ABC"), 0);
    const char16_t* text = u"h\u3042llo";
    EXPECT_EQ(FindWideStringChar(text, u'l'), text + 2);
    EXPECT_EQ(FindWideSubstring(text, u"lo"), text + 3);
    char16_t upper[] = u"ab\u00E9c";
    // Only ASCII letters change; U+00E9 stays as it is.
    EXPECT_EQ(std::u16string(ToUpperWideString(upper)), u"AB\u00E9C");
    char16_t counted[8] = {u'q', u'q', u'q', u'q', u'q', u'q', u'q', 0};
    CopyWideStringCountSafe(counted, 8, u"abcdef", 10);
    EXPECT_EQ(std::u16string(counted), u"abcdqqq");
}

}  // namespace
}  // namespace VuDav
