/*
 * Tests the VuDav printf-style formatter across output char codes, narrow and wide entry points,
 * and argument char codes. The helpers Utf8, Utf16 and Utf32 call CharcodeVsnprintf with, in
 * order: the output char code, 0 or 1 for the narrow or wide entry, the narrow and wide argument
 * char codes, a buffer and size, the format, and a span of FORMAT_ARG values built by Args.
 * RunInEveryCode runs each pure-ASCII case so one expectation covers UTF-8, UTF-16 and UTF-32
 * output. Later tests compare against fixed strings, the platform snprintf, bounds under hostile
 * and random formats, and wrappers that use the library char code.
 */
#include "vudav/base/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vudav/base/charcode.h"
#include "test_support/ascii.h"
#include "test_support/settings_guards.h"

namespace VuDav {
namespace {

// Each char becomes one char32_t, which keeps the same text only for ASCII.
std::u32string Widen32(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// Narrow entry point with UTF-8 output and UTF-8 narrow arguments.
std::string Utf8(const char* format, const std::vector<FORMAT_ARG>& args, int size = 512) {
    // The buffer is prefilled with 0x7F so unwritten positions are never zero; the result is read
    // up to the terminator the formatter writes.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\x7F');
    CharcodeVsnprintf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, buffer.data(), size, format,
                      {args.data(), static_cast<int>(args.size())});
    return buffer.data();
}

// Wide entry point with UTF-16 output and UTF-16 wide arguments.
std::u16string Utf16(const std::u16string& format, const std::vector<FORMAT_ARG>& args, int size = 512) {
    std::vector<char16_t> buffer(static_cast<std::size_t>(size) + 1, u'\x7F');
    // The argument char codes match the narrow helper, so in this wide call %s reads UTF-16 text
    // and %S reads UTF-8 text.
    CharcodeVsnprintf(CHARCODE_UTF16LE, 1, CHARCODE_UTF8, CHARCODE_UTF16LE, buffer.data(), size, format.c_str(),
                      {args.data(), static_cast<int>(args.size())});
    return buffer.data();
}

std::u32string Utf32(const std::u32string& format, const std::vector<FORMAT_ARG>& args) {
    // A fixed 512-unit buffer matches the size passed; it has no prefill, so the string ends at
    // the formatter's terminator.
    char32_t buffer[512];
    CharcodeVsnprintf(CHARCODE_UTF32LE, 1, CHARCODE_UTF8, CHARCODE_UTF32LE, buffer, 512, format.c_str(),
                      {args.data(), static_cast<int>(args.size())});
    return buffer;
}

struct Case {
    const char* format;
    std::vector<FORMAT_ARG> args;
    const char* expected;
};

// Cases without text arguments run through three output char codes.
void RunInEveryCode(const std::vector<Case>& cases) {
    // This only works for ASCII formats and results, since WidenAscii and Widen32 turn each byte
    // into one unit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Utf8(c.format, c.args), c.expected);
        EXPECT_EQ(Utf16(test_support::WidenAscii(c.format), c.args), test_support::WidenAscii(c.expected));
        EXPECT_EQ(Utf32(Widen32(c.format), c.args), Widen32(c.expected));
    }
}

template <typename... A>
std::vector<FORMAT_ARG> Args(A... a) {
    // MakeFormatArg wraps each argument by its own type. The formatter can then tell integers,
    // 64-bit values, doubles, pointers and text apart, which the hostile-format cases rely on.
    return {MakeFormatArg(a)...};
}

TEST(CharcodeFormatter, IntegerConversions) {
    // A precision turns off the 0 flag (%08.3d pads with spaces). A negative * width gives no
    // padding rather than left alignment. %.0d of 0 still prints 0. Both %hd and %hhd keep 16
    // bits, so 70000 - 65536 = 4464. %p prints at least eight uppercase hex digits, and %#p adds
    // 0X.
    RunInEveryCode({
        {"%5d", Args(-42), "  -42"},
        {"%-5d|", Args(-42), "-42  |"},
        {"%05d", Args(-42), "-0042"},
        {"%+d", Args(7), "+7"},
        {"% d", Args(7), " 7"},
        {"%+ d", Args(7), "+7"},
        {"%.3d", Args(7), "007"},
        {"%.0d", Args(0), "0"},
        {"%#x", Args(255), "0xff"},
        {"%#o", Args(8), "010"},
        {"%#o", Args(0), "00"},
        {"%#X", Args(0), "0X0"},
        {"%#.3o", Args(8), "0010"},
        {"%#d", Args(5), "5"},
        {"%+u", Args(5), "5"},
        {"% x", Args(5), "5"},
        {"%u", Args(-1), "4294967295"},
        {"%x", Args(3000000000u), "b2d05e00"},
        {"%X", Args(0xABCDEFu), "ABCDEF"},
        {"%o", Args(8), "10"},
        {"%i", Args(INT_MIN), "-2147483648"},
        {"%d", Args(INT_MAX), "2147483647"},
        {"%hd", Args(70000), "4464"},
        {"%hu", Args(-1), "65535"},
        {"%hhd", Args(70000), "4464"},
        {"%hd", Args(32768), "-32768"},
        {"%lld", Args(INT64_MIN), "-9223372036854775808"},
        {"%I64u", Args(UINT64_MAX), "18446744073709551615"},
        {"%I64x", Args(0x123456789ABCDEFull), "123456789abcdef"},
        {"%llo", Args(UINT64_MAX), "1777777777777777777777"},
        {"%lld", Args(-5), "-5"},
        {"%llu", Args(0xFFFFFFFFu), "4294967295"},
        // Without a 64-bit length only the low 32 bits count.
        {"%d", Args(0x100000005ll), "5"},
        {"%ld", Args(-3), "-3"},
        {"%I32d", Args(-3), "-3"},
        {"%Id", Args(12), "12"},
        {"%wd", Args(12), "12"},
        {"%08.3d", Args(5), "     005"},
        {"%-#8x|", Args(255), "0xff    |"},
        {"%#08x", Args(255), "0x0000ff"},
        {"%+05d", Args(3), "+0003"},
        {"% 05d", Args(3), " 0003"},
        {"%-05d|", Args(3), "3    |"},
        {"%00005d", Args(3), "00003"},
        {"%*d", Args(5, 3), "    3"},
        {"%-*d|", Args(5, 3), "3    |"},
        {"%*d", Args(-5, 3), "3"},
        {"%.*d", Args(4, 3), "0003"},
        {"%*.*d", Args(6, 4, 3), "  0003"},
        {"%p", Args(reinterpret_cast<void*>(0x80000000u)), "80000000"},
        {"%p", Args(reinterpret_cast<void*>(0x1Au)), "0000001A"},
        {"%#p", Args(reinterpret_cast<void*>(0x1Au)), "0X0000001A"},
        {"%p", Args(nullptr), "00000000"},
        // Pointer-sized: a 64-bit address prints whole.
        {"%p", Args(reinterpret_cast<void*>(0x7FFF12345678ull)), "7FFF12345678"},
        {"%p", Args(-1), "FFFFFFFF"},
        {"%d%%", Args(50), "50%"},
    });
}

TEST(CharcodeFormatter, FloatConversions) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double snan = std::numeric_limits<double>::signaling_NaN();
    const double max = std::numeric_limits<double>::max();
    RunInEveryCode({
        {"%f", Args(0.5), "0.500000"},
        // Exactly 5 in the next place does not round up.
        {"%.0f", Args(0.5), "0"},
        {"%.0f", Args(1.5), "1"},
        {"%.0f", Args(2.5), "2"},
        {"%.1f", Args(0.25), "0.2"},
        {"%.1f", Args(0.26), "0.3"},
        {"%f", Args(-1.0), "-1.000000"},
        {"%f", Args(-0.0), "0.000000"},
        {"%+f", Args(0.0), "+0.000000"},
        {"% f", Args(2.0), " 2.000000"},
        {"%10.3f", Args(3.14159), "     3.142"},
        {"%-8.2f|", Args(1.005), "1.00    |"},
        {"%08.2f", Args(-3.5), "-0003.50"},
        {"%5.1f", Args(9.96), " 10.0"},
        {"%#.0f", Args(3.0), "3."},
        {"%f", Args(1e20), "100000000000000000000.000000"},
        {"%.3f", Args(0.0005), "0.000"},
        {"%.3f", Args(0.00051), "0.001"},
        {"%e", Args(12345.678), "1.234568e+004"},
        {"%E", Args(0.0), "0.000000E+000"},
        {"%+.3e", Args(0.000123456), "+1.235e-004"},
        {"%.2e", Args(9.999), "1.00e+001"},
        {"%.0e", Args(15.0), "1e+001"},
        {"%#.0e", Args(2.0), "2.e+000"},
        {"%e", Args(1e-300), "1.000000e-300"},
        {"%g", Args(100000.0), "100000"},
        {"%g", Args(1000000.0), "1e+006"},
        {"%g", Args(0.0001), "0.0001"},
        {"%g", Args(0.00001), "1e-005"},
        {"%#g", Args(1.0), "1.00000"},
        {"%g", Args(123.456), "123.456"},
        // Rounded once: the fixed form is not rounded again from the rounded
        // scientific digits.
        {"%g", Args(12345.678), "12345.7"},
        {"%#g", Args(12345.678), "12345.7"},
        {"%.3g", Args(9.9951), "10"},
        {"%g", Args(9999.996), "10000"},
        {"%g", Args(0.000123456789), "0.000123457"},
        {"%g", Args(0.0), "0"},
        {"%.3g", Args(1234.5), "1.23e+003"},
        {"%G", Args(1e-10), "1E-010"},
        {"%.10g", Args(0.1), "0.1"},
        {"%.0g", Args(3.0), "3"},
        {"%#.3g", Args(1e5), "1.00e+005"},
        {"%a", Args(1.0), "0x1.000000p+0"},
        {"%A", Args(0.5), "0x1.000000P-1"},
        {"%.3a", Args(1.0 / 3), "0x1.555p-2"},
        {"%.1a", Args(1.984375), "0x1.0p+1"},
        {"%a", Args(0.0), "0x0.000000p+0"},
        {"%.0a", Args(1024.0), "0x1p+10"},
        // Rounding up would pass the largest double: the digits stay unrounded.
        {"%.0e", Args(max), "1e+308"},
        {"%.2e", Args(max), "1.79e+308"},
        {"%.0g", Args(max), "1e+308"},
        {"%.2g", Args(-max), "-1.7e+308"},
        {"%a", Args(max), "0x1.ffffffp+1023"},
        {"%.0a", Args(max), "0x1p+1023"},
        {"%e", Args(max), "1.797693e+308"},
        {"%f", Args(inf), "1.#INF00"},
        {"%f", Args(-inf), "-1.#INF00"},
        {"%f", Args(nan), "1.#QNAN0"},
        {"%f", Args(-nan), "1.#QNAN0"},
        {"%f", Args(snan), "1.#QNAN0"},
        {"%+f", Args(nan), "+1.#QNAN0"},
        {"%.2f", Args(inf), "1.#J"},
        {"%.1f", Args(nan), "1.$"},
        {"%.0f", Args(inf), "1"},
        {"%#.0f", Args(inf), "1."},
        {"%.9f", Args(nan), "1.#QNAN0000"},
        {"%e", Args(inf), "1.#INF00e+000"},
        {"%E", Args(-inf), "-1.#INF00E+000"},
        {"%g", Args(inf), "1.#INF"},
        {"%g", Args(nan), "1.#QNAN"},
        {"%.3g", Args(inf), "1.#J"},
        {"%a", Args(inf), "0x1.#INF00p+0"},
        {"%010f", Args(-inf), "-01.#INF00"},
        {"%-10f|", Args(inf), "1.#INF00  |"},
        // Length modifiers do not change the argument of a float conversion.
        {"%lf", Args(2.5), "2.500000"},
        {"%hf", Args(2.5), "2.500000"},
    });
}

TEST(CharcodeFormatter, MalformedConversions) {
    // A character that cannot continue a conversion is printed in its place, and the % and
    // everything parsed before it are dropped: %5-d prints -d, %.5.3d prints .3d, and %5%d prints
    // %d. %Z and %n print nothing. %n takes no argument, since the 5 still reaches the %d after
    // it. A spec cut off by the end of the format is dropped.
    RunInEveryCode({
        {"%y", {}, "y"},
        {"%5-d", Args(1), "-d"},
        {"%Z", {}, ""},
        {"a%Zb", {}, "ab"},
        {"%n%d", Args(5), "5"},
        {"abc%", {}, "abc"},
        {"abc%-5", {}, "abc"},
        {"%.5.3d", Args(1), ".3d"},
        {"%l5d", Args(1), "5d"},
        {"%h*d", Args(1), "*d"},
        {"%h.d", Args(1), ".d"},
        {"%F", Args(1.0), "F"},
        {"%L", {}, "L"},
        {"%jd", Args(1), "jd"},
        {"%zd", Args(1), "zd"},
        {"%5%d", Args(1), "%d"},
        {"%%d", Args(1), "%d"},
    });
}

TEST(CharcodeFormatter, CharAndStringConversions) {
    struct TextCase {
        const char* format;
        const char* narrow;
        const char16_t* wide;
        const char* expected;
    };
    // A null string prints nothing and its width is ignored; %05s pads with zeros; %ls and %hs
    // read the same char code as %s in each call.
    const std::vector<TextCase> cases = {
        {"%s", "abc", u"abc", "abc"},
        {"%.2s", "abc", u"abc", "ab"},
        {"%05s", "ab", u"ab", "000ab"},
        {"%-5s|", "ab", u"ab", "ab   |"},
        {"%5.1s", "ab", u"ab", "    a"},
        {"%.0s|", "ab", u"ab", "|"},
        {"%ls%hs", "ab", u"ab", "abab"},
        {"%s", nullptr, nullptr, ""},
        {"%5s|", nullptr, nullptr, "|"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.format);
        // The narrow call reads %s in the narrow char code, the wide call in
        // the wide one.
        EXPECT_EQ(Utf8(c.format, Args(c.narrow, c.narrow)), c.expected);
        EXPECT_EQ(Utf16(test_support::WidenAscii(c.format), Args(c.wide, c.wide)), test_support::WidenAscii(c.expected));
    }
    // %c takes an integer code, and the 0 flag pads it with zeros like a number.
    RunInEveryCode({
        {"%c", Args(0x41), "A"},
        {"%3c", Args(0x41), "  A"},
        {"%-3c|", Args(0x41), "A  |"},
        {"%03c", Args(0x41), "00A"},
        {"%lc", Args(0x41), "A"},
    });
}

// One-unit formats are read in place while they are ASCII; a later byte of
// 0x80 or above sends the whole format through the decoded codes, and the
// text and the arguments taken come out as from the start.
TEST(CharcodeFormatter, NonAsciiFormatsAfterAsciiParts) {
    struct NonAscii {
        const char* format;
        std::vector<FORMAT_ARG> args;
        const char* expected;
    } const cases[] = {
        {"%d \xC3\xA9 %s", Args(5, "x"), "5 \xC3\xA9 x"},
        {"%*d|%5\xC3\xA9|%d", Args(4, 7, 9), "   7|\xC3\xA9|9"},
        {"ab\xE3\x81\x82", Args(), "ab\xE3\x81\x82"},
        {"%s%%\xC3\xA9%c", Args("t", 'z'), "t%\xC3\xA9z"},
    };
    // In the second case the invalid %5é prints é with no padding, while %*d has already taken 4
    // and 7, leaving 9 for the last %d.
    for (const NonAscii& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Utf8(c.format, c.args), c.expected);
        // Any cut is the start of the whole text.
        const std::string whole = c.expected;
        // Every size from 1 up to one below the full length must give a prefix of the full text,
        // so the switch to decoded codes neither loses nor repeats output.
        for (int size = 1; size < static_cast<int>(whole.size()); ++size) {
            const std::string cut = Utf8(c.format, c.args, size);
            EXPECT_EQ(cut, whole.substr(0, cut.size())) << size;
        }
    }
    // Shift-JIS: a trail byte that looks like '%' or a digit is not read as one.
    char buffer[64];
    // 82 25 is one Shift-JIS character whose trail byte equals '%', so the only conversions are
    // the two %d, giving 1 and 2 around it.
    CharcodeSnprintf(CHARCODE_SHIFTJIS, 0, CHARCODE_SHIFTJIS, CHARCODE_UTF16LE, buffer, 64, "%d\x82\x25%d", 1, 2);
    EXPECT_STREQ(buffer, "1\x82\x25" "2");
}

TEST(CharcodeFormatter, ArgumentsInOtherCharCodes) {
    char out[64];
    // Narrow call: %S reads the wide char code.
    CharcodeSnprintf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, out, 64, "[%S]", u"\u3042\u3044");
    EXPECT_STREQ(out, "[\xE3\x81\x82\xE3\x81\x84]");
    // %C takes a code and writes it in the output char code, here as 3 UTF-8 bytes.
    CharcodeSnprintf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, out, 64, "%C", 0x3042);
    EXPECT_STREQ(out, "\xE3\x81\x82");
    // %c of a code in the narrow char code 932.
    CharcodeSnprintf(CHARCODE_SHIFTJIS, 0, CHARCODE_SHIFTJIS, CHARCODE_UTF16LE, out, 64, "%c", 0x41);
    EXPECT_STREQ(out, "A");
    // Shift-JIS output of a UTF-16 argument.
    CharcodeSnprintf(CHARCODE_SHIFTJIS, 0, CHARCODE_SHIFTJIS, CHARCODE_UTF16LE, out, 64, "%S!", u"\u3042");
    EXPECT_STREQ(out, "\x82\xA0!");

    char16_t wide[64];
    // In the wide call the roles swap: %S reads UTF-8 and %s reads UTF-16, surrogate pair
    // included.
    CharcodeSnprintf(CHARCODE_UTF16LE, 1, CHARCODE_UTF8, CHARCODE_UTF16LE, wide, 64, u"%S/%s", "\xE3\x81\x82", u"\U0001F600");
    EXPECT_EQ(std::u16string(wide), u"\u3042/\U0001F600");
    // A long argument converts through a heap work buffer.
    const std::u16string longText(400, u'\u00E9');
    std::vector<char> big(2000);
    // 400 é of two UTF-8 bytes each make 800; the result leaves out the terminator.
    const int written = CharcodeSnprintf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, big.data(), 2000, "%S", longText.c_str());
    EXPECT_EQ(written, 800);
    EXPECT_EQ(std::string(big.data()), [] {
        std::string s;
        for (int i = 0; i < 400; ++i) s += "\xC3\xA9";
        return s;
    }());
}

TEST(CharcodeFormatter, BufferLimits) {
    struct LimitCase {
        int size;
        const char* format;
        const char* expected;
        int result;
    };
    const char* const utf8A = "\xE3\x81\x82";
    // The result counts units written without the terminator, and size n leaves room for n - 1
    // units. With size 3, "a" uses one of the 2 free bytes and the 3-byte character does not fit
    // in the last one, so only "a" is written.
    const std::vector<LimitCase> cases = {
        {1, "abc", "", 0},
        {4, "abcdef", "abc", 3},
        {5, "%10d", "    ", 4},
        // A character is written whole or not at all...
        {3, "a\xE3\x81\x82z", "a", 1},
        {5, "a\xE3\x81\x82z", "a\xE3\x81\x82", 4},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.format);
        char buffer[16];
        std::memset(buffer, 0x7F, sizeof buffer);
        // Each case passes one integer; only %10d uses it, and size 5 keeps 4 of its 10 spaces.
        EXPECT_EQ(CharcodeSnprintf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, buffer, c.size, c.format, 1), c.result);
        EXPECT_STREQ(buffer, c.expected);
        // The byte at index size lies outside the buffer given and must keep its fill.
        EXPECT_EQ(buffer[c.size], '\x7F') << "wrote past the buffer";
    }
    // ...except inside %s, which is cut by units.
    char buffer[8];
    std::memset(buffer, 0x7F, sizeof buffer);
    // %s copies units, so size 3 keeps the first 2 bytes of the 3-byte character, a partial UTF-8
    // sequence.
    EXPECT_EQ(CharcodeSnprintf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, buffer, 3, "%s", utf8A), 2);
    EXPECT_EQ(std::string(buffer), std::string(utf8A, 2));
    EXPECT_EQ(buffer[3], '\x7F');
    // Size 0 writes nothing at all.
    EXPECT_EQ(CharcodeSnprintf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, buffer, 0, "abc"), 0);
    // buffer[0] still holds the byte left by the previous call, showing that size 0 did not even
    // write a terminator.
    EXPECT_EQ(buffer[0], utf8A[0]);

    // UTF-16: a surrogate pair is never split.
    char16_t wide[4] = {0x7F, 0x7F, 0x7F, 0x7F};
    // Size 2 leaves one unit before the terminator, too few for the pair, so only the terminator
    // is written.
    EXPECT_EQ(CharcodeSnprintf(CHARCODE_UTF16LE, 1, CHARCODE_UTF8, CHARCODE_UTF16LE, wide, 2, u"\U0001F600"), 0);
    EXPECT_EQ(wide[0], 0);
    // Size 3 fits both surrogates and the terminator and leaves wide[3] untouched.
    EXPECT_EQ(CharcodeSnprintf(CHARCODE_UTF16LE, 1, CHARCODE_UTF8, CHARCODE_UTF16LE, wide, 3, u"\U0001F600"), 2);
    EXPECT_EQ(std::u16string(wide), u"\U0001F600");
    EXPECT_EQ(wide[3], 0x7F);
}

TEST(CharcodeFormatter, HostileFormatsStayInBounds) {
    char buffer[64];
    int local = 0;
    // An integer, a pointer, wide text or a double passed to the narrow %s prints nothing. %d of
    // 1.0 gives 0 because the low 32 bits of that double's bits are all zero, and %f of 0ll reads
    // zero bits as 0.0.
    const std::vector<Case> cases = {
        // Missing arguments read as 0 / a null string.
        {"%d %d %s|", Args(5), "5 0 |"},
        {"%*d|", {}, "0|"},
        // Only arguments passed as text of the right unit size are read.
        {"%s|", Args(1234), "|"},
        {"%s|", Args(static_cast<void*>(&local)), "|"},
        {"%s|", Args(u"wide"), "|"},
        {"%s|", Args(2.5), "|"},
        // %n never stores.
        {"%n%n|", Args(&local), "|"},
        // Mismatched integer and float arguments are read as bit patterns.
        {"%d", Args(1.0), "0"},
        {"%f", Args(0ll), "0.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Utf8(c.format, c.args), c.expected);
    }
    // local stays 0 because %n never stores through the pointer it is handed.
    EXPECT_EQ(local, 0);

    // Huge widths and precisions stop at the buffer's end.
    for (const char* format : {"%2147483647d", "%.2147483647d", "%.2000000000f", "%-99999999999999999999d|",
                               "%.2000000000e", "%.2000000000a", "%#.2000000000g", "%.2147483647s"}) {
        SCOPED_TRACE(format);
        // The same double 1.0 feeds every format; each must return at most 63 with a 64-unit
        // buffer.
        EXPECT_LE(CharcodeSnprintf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, buffer, 64, format, 1.0), 63);
    }
    // Output stops at 63 units: "1." and 61 of the 70 zeros.
    EXPECT_EQ(CharcodeSnprintf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, buffer, 64, "%.70f", 1.0), 63);
    EXPECT_EQ(std::string(buffer), "1." + std::string(61, '0'));
}

// Formats made of random conversion pieces with arguments of every kind:
// whatever the format asks, the output stays inside the buffer and is
// terminated (the sanitizers watch every read and write).
TEST(CharcodeFormatter, RandomFormatsStayInBounds) {
    // The repeated % makes conversion starts common; the pieces also hold flags, digits, length
    // letters, conversion letters, a 3-byte UTF-8 character and plain letters.
    const char pieces[] = "%%%%%-+ #0123456789.*hlIwLZ64diouxXeEfgGaAcCsSnp\xE3\x81\x82" "ab";
    const char16_t wideText[] = u"wide \u3042";
    int local = 0;
    // Ten arguments of different kinds; argCount takes a prefix of them, so later conversions
    // often see missing or mismatched arguments.
    const std::vector<FORMAT_ARG> args =
        Args(-5, "text", 2.5, static_cast<void*>(&local), wideText, INT64_MIN, 0x3042, -1e300, nullptr, 7u);
    // A fixed seed and a linear congruential step make every run draw the same formats; only the
    // high 16 bits are used.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (int round = 0; round < 20000; ++round) {
        char format[24];
        // Lengths run from 0 to 22, so format[length] always fits the 24-char array.
        const int length = static_cast<int>(next() % 23);
        // sizeof pieces - 1 keeps the string's own terminator out of the draw.
        for (int k = 0; k < length; ++k) format[k] = pieces[next() % (sizeof pieces - 1)];
        format[length] = 0;
        // Sizes from 1 to 40 cut many of the outputs.
        const int size = 1 + static_cast<int>(next() % 40);
        const int argCount = static_cast<int>(next() % (args.size() + 1));
        std::vector<char> narrow(static_cast<std::size_t>(size));
        const int n = CharcodeVsnprintf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, narrow.data(), size, format, {args.data(), argCount});
        // The result must lie in [0, size), and the unit at that index must be the terminator.
        ASSERT_GE(n, 0);
        ASSERT_LT(n, size) << format;
        ASSERT_EQ(narrow[static_cast<std::size_t>(n)], 0) << format;
        // The same bytes, each widened to one char16_t, drive the wide entry.
        const std::u16string wideFormat(format, format + length);
        std::vector<char16_t> wide(static_cast<std::size_t>(size));
        const int w = CharcodeVsnprintf(CHARCODE_UTF16LE, 1, CHARCODE_UTF8, CHARCODE_UTF16LE, wide.data(), size, wideFormat.c_str(),
                                        {args.data(), argCount});
        ASSERT_LT(w, size) << format;
        ASSERT_EQ(wide[static_cast<std::size_t>(w)], 0) << format;
    }
    // No %n in any round may have stored into local.
    EXPECT_EQ(local, 0);
}

TEST(CharcodeFormatter, LongFormatAndUnboundedForm) {
    // A format of more than 1,007 characters goes through a heap work copy.
    const std::string format = std::string(3000, 'x') + "%d";
    std::vector<char> out(4000);
    // 3000 x's plus "42" give 3002 units, not counting the terminator.
    EXPECT_EQ(CharcodeSnprintf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, out.data(), 4000, format.c_str(), 42), 3002);
    EXPECT_EQ(std::string(out.data()), std::string(3000, 'x') + "42");

    char16_t wide[32];
    // CharcodeSprintf takes no size, so the caller's buffer must hold the whole result; here "7-z"
    // fits 32 units.
    EXPECT_EQ(CharcodeSprintf(CHARCODE_UTF16LE, 1, CHARCODE_UTF8, CHARCODE_UTF16LE, wide, u"%d-%s", 7, u"z"), 3);
    EXPECT_EQ(std::u16string(wide), u"7-z");
}

TEST(CharcodeFormatter, CurrentAndWideWrappers) {
    const test_support::CharCodeGuard charCode;
    // With the library char code set to UTF-8, the narrow wrapper writes UTF-8 and %S reads
    // UTF-16, so "k=5," plus a 2-byte é make 6.
    SetLibraryCharCode(CHARCODE_UTF8);
    char narrow[32];
    EXPECT_EQ(FormatCharStringSafe(narrow, 32, "%s=%d,%S", "k", 5, u"\u00E9"), 6);
    EXPECT_STREQ(narrow, "k=5,\xC3\xA9");
    char16_t wide[32];
    EXPECT_EQ(FormatWideStringSafe(wide, 32, u"%s=%S", u"k", "\xC3\xA9"), 3);
    EXPECT_EQ(std::u16string(wide), u"k=\u00E9");
    // Size 4 keeps 3 digits of 123456 and the terminator.
    EXPECT_EQ(FormatWideStringSafe(wide, 4, u"%d", 123456), 3);
    EXPECT_EQ(std::u16string(wide), u"123");
    // The unbounded wide form returns the 2 units of "ff".
    EXPECT_EQ(FormatWideString(wide, u"%x", 255), 2);
    EXPECT_EQ(std::u16string(wide), u"ff");
}

// Integer and string conversions where the platform's printf follows the
// same rules: every flag, width, precision and length combination.
TEST(CharcodeFormatter, AgreesWithPlatformPrintfOnIntegersAndStrings) {
    // No case uses a .0 precision or a * width, whose handling IntegerConversions checks on its
    // own.
    const char* const flags[] = {"", "-", "0", "+", " ", "-+", "0 ", "+0", "- "};
    const char* const widths[] = {"", "1", "7", "25"};
    const char* const precisions[] = {"", ".1", ".4", ".20"};
    const long long values[] = {0, 1, -1, 42, -42, 32767, 70000, INT_MAX, INT_MIN, 0xFFFFFFFFll,
                                INT64_MAX, INT64_MIN, 0x123456789ll};
    struct Length {
        const char* ours;
        const char* platform;
    };
    // I64 is this formatter's 64-bit length; the platform call gets ll in its place.
    const Length lengths[] = {{"", ""}, {"h", "h"}, {"ll", "ll"}, {"I64", "ll"}};
    for (const char* flag : flags)
        for (const char* width : widths)
            for (const char* precision : precisions)
                for (const Length& length : lengths)
                    for (char conversion : {'d', 'i', 'u', 'o', 'x', 'X'})
                        for (long long value : values) {
                            const std::string ours = std::string("%") + flag + width + precision + length.ours + conversion;
                            const std::string theirs =
                                std::string("%") + flag + width + precision + length.platform + conversion;
                            char expected[128];
                            // Only ll lengths pass the whole long long; the others pass the value
                            // cut to int.
                            const bool is64 = length.platform[0] == 'l';
                            if (is64) {
                                std::snprintf(expected, sizeof expected, theirs.c_str(), value);
                            } else {
                                std::snprintf(expected, sizeof expected, theirs.c_str(), static_cast<int>(value));
                            }
                            // The formatter gets the same type the platform snprintf was given, so
                            // both format identical bits.
                            const std::vector<FORMAT_ARG> args =
                                is64 ? Args(value) : Args(static_cast<int>(value));
                            ASSERT_EQ(Utf8(ours.c_str(), args), expected) << ours << " of " << value;
                            ASSERT_EQ(Utf16(test_support::WidenAscii(ours), args), test_support::WidenAscii(expected)) << ours << " of " << value;
                        }

    const char* const texts[] = {"", "a", "hello", "a longer text of words"};
    for (const char* flag : {"", "-"})
        for (const char* width : widths)
            for (const char* precision : {"", ".0", ".3", ".30"})
                for (const char* text : texts) {
                    // The brackets make padding on either side visible in the comparison.
                    const std::string format = std::string("[%") + flag + width + precision + "s]";
                    char expected[128];
                    std::snprintf(expected, sizeof expected, format.c_str(), text);
                    ASSERT_EQ(Utf8(format.c_str(), Args(text)), expected) << format;
                    const std::u16string wideText = test_support::WidenAscii(text);
                    // The wide run passes UTF-16 text, which %s reads in the wide call.
                    ASSERT_EQ(Utf16(test_support::WidenAscii(format), Args(wideText.c_str())), test_support::WidenAscii(expected)) << format;
                }
    for (const char* flag : {"", "-"})
        for (const char* width : widths) {
            const std::string format = std::string("[%") + flag + width + "c]";
            char expected[64];
            std::snprintf(expected, sizeof expected, format.c_str(), 'q');
            // 'q' goes through Args as a char, and %c must print it with the platform's padding.
            ASSERT_EQ(Utf8(format.c_str(), Args('q')), expected) << format;
        }
}

}  // namespace
}  // namespace VuDav
