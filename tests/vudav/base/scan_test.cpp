#include "vudav/base/scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "test_support/ascii.h"
#include "vudav/base/charcode.h"

namespace VuDav {
namespace {

// What a destination of a case holds afterwards.
enum Kind {
    I16,
    I32,
    I64,
    F32,
    F64,
    TEXT,        // terminated text in the char code of %s/%c/%[ of the call
    CHARS,       // the same without terminator (%c)
    OTHER_TEXT,  // terminated text in the other char code (%S)
    UNTOUCHED,   // an int destination the scan never reached
};

struct Expect {
    Kind kind;
    double number = 0;
    const char* text = "";
};

struct ScanCase {
    const char* format;
    const char* input;
    int result;
    std::vector<Expect> stored;
};

constexpr std::uint8_t kSentinel = 0x5A;

struct Destination {
    alignas(8) std::uint8_t bytes[128];
};

template <typename T>
T Load(const Destination& d) {
    T v;
    std::memcpy(&v, d.bytes, sizeof v);
    return v;
}

// Runs a case at the narrow entry point (UTF-8) or the wide one (UTF-16).
void RunCase(const ScanCase& c, bool wide) {
    SCOPED_TRACE(std::string(wide ? "wide " : "narrow ") + c.format + " on " + c.input);
    std::vector<Destination> dests(c.stored.size());
    std::vector<SCAN_ARG> args;
    for (std::size_t k = 0; k < dests.size(); ++k) {
        std::memset(dests[k].bytes, kSentinel, sizeof dests[k].bytes);
        std::size_t size = sizeof dests[k].bytes;
        switch (c.stored[k].kind) {
            case I16: size = 2; break;
            case I32:
            case UNTOUCHED:
            case F32: size = 4; break;
            case I64:
            case F64: size = 8; break;
            default: break;
        }
        args.push_back(ScanBuffer(dests[k].bytes, size));
    }
    const SCAN_ARG_LIST list{args.data(), static_cast<int>(args.size())};
    int result;
    if (wide) {
        const std::u16string format = test_support::WidenAscii(c.format), input = test_support::WidenAscii(c.input);
        result = CharcodeVsscanf(CHARCODE_UTF16LE, 1, CHARCODE_UTF8, CHARCODE_UTF16LE, input.c_str(), format.c_str(), list);
    } else {
        result = CharcodeVsscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, c.input, c.format, list);
    }
    EXPECT_EQ(result, c.result);
    for (std::size_t k = 0; k < dests.size(); ++k) {
        const Expect& e = c.stored[k];
        const Destination& d = dests[k];
        const bool sameIsWide = wide;  // %s/%c/%[ store UTF-16 at the wide entry point
        switch (e.kind) {
            case I16: EXPECT_EQ(Load<std::int16_t>(d), static_cast<std::int16_t>(e.number)); break;
            case I32: EXPECT_EQ(Load<std::int32_t>(d), static_cast<std::int32_t>(e.number)); break;
            case I64: EXPECT_EQ(Load<std::int64_t>(d), static_cast<std::int64_t>(e.number)); break;
            case F32: EXPECT_EQ(Load<float>(d), static_cast<float>(e.number)); break;
            case F64: EXPECT_EQ(Load<double>(d), e.number); break;
            case UNTOUCHED: EXPECT_EQ(Load<std::uint32_t>(d), 0x5A5A5A5Au); break;
            case TEXT:
            case CHARS:
            case OTHER_TEXT: {
                const bool asWide = e.kind == OTHER_TEXT ? !sameIsWide : sameIsWide;
                const std::size_t n = std::strlen(e.text);
                if (asWide) {
                    std::u16string got(reinterpret_cast<const char16_t*>(d.bytes), n);
                    EXPECT_EQ(got, test_support::WidenAscii(e.text));
                    char16_t next;
                    std::memcpy(&next, d.bytes + 2 * n, 2);
                    EXPECT_EQ(next, e.kind == CHARS ? 0x5A5A : 0);
                } else {
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.bytes), n), e.text);
                    EXPECT_EQ(d.bytes[n], e.kind == CHARS ? kSentinel : 0);
                }
                break;
            }
        }
    }
}

TEST(CharcodeScanner, Conversions) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<ScanCase> cases = {
        {"VID_%4X", "VID_045E&PID_028E", 1, {{I32, 0x045E}}},
        {"PID_%4X", "PID_028E", 1, {{I32, 0x028E}}},
        {"%d%s", "-12abc", 2, {{I32, -12}, {TEXT, 0, "abc"}}},
        {"%d", "+12", 0, {{UNTOUCHED}}},
        {"%hd", "70000", 1, {{I16, 4464}}},
        {"%x%s", "0x1F", 2, {{I32, 0}, {TEXT, 0, "x1F"}}},
        {"%i", "0x1F", 1, {{I32, 31}}},
        {"%i", "017", 1, {{I32, 15}}},
        {"%i", "0", 1, {{I32, 0}}},
        {"%i", "-0x10", 1, {{I32, -16}}},
        {"%i", "42", 1, {{I32, 42}}},
        {"%I", "0x1F", 1, {{I32, 31}}},
        {"%Hd", "70000", 1, {{I16, 4464}}},
        {"%G %E", "-2.5 1E1", 2, {{F32, -2.5}, {F32, 10.0}}},
        {"%i%s", "0x", 0, {{UNTOUCHED}, {UNTOUCHED}}},
        {"%o%d", "178", 2, {{I32, 15}, {I32, 8}}},
        {"%x", "ff", 1, {{I32, 255}}},
        {"%X", "-A", 1, {{I32, -10}}},
        {"%u", "4294967295", 1, {{I32, -1}}},
        {"%D %U %O", "1 2 10", 3, {{I32, 1}, {I32, 2}, {I32, 8}}},
        {"%d", "99999999999", 1, {{I32, 1215752191}}},
        {"%ld", "-7", 1, {{I32, -7}}},
        {"%I64d", "-9223372036854775808", 1, {{I64, static_cast<double>(INT64_MIN)}}},
        {"%I64x", "-7fffffffffff", 1, {{I64, -140737488355327.0}}},
        {"%3d%d", "12345", 2, {{I32, 123}, {I32, 45}}},
        {"%1d", "-5", 0, {{UNTOUCHED}}},
        {"%*d%d", "1 2", 1, {{I32, 2}}},
        {"%d", "   ", 0, {{UNTOUCHED}}},
        {"%d", "-", 0, {{UNTOUCHED}}},
        {"%d %d", "1", 1, {{I32, 1}, {UNTOUCHED}}},
        {"%0d", "1", 0, {{UNTOUCHED}}},
        {"%f", "-1.5e2", 1, {{F32, -150.0}}},
        {"%lf", "-1.5e2", 1, {{F64, -150.0}}},
        {"%Lg", "2.5E-1", 1, {{F64, 0.25}}},
        {"%e", ".5", 1, {{F32, 0.5}}},
        {"%F", "7.", 1, {{F32, 7.0}}},
        {"%lf", "1e+2", 1, {{F64, 100.0}}},
        {"%lf%s", "1.5.3", 2, {{F64, 1.5}, {TEXT, 0, ".3"}}},
        {"%lf%s", "2e3e", 2, {{F64, 2000.0}, {TEXT, 0, "e"}}},
        {"%3lf%d", "1.25", 2, {{F64, 1.2}, {I32, 5}}},
        {"%lf", "1e400", 1, {{F64, inf}}},
        {"%lf", "1e-400", 1, {{F64, 0.0}}},
        {"%lf", "1e99999999999999999", 1, {{F64, inf}}},
        // The power of ten is formed whole and applied once: one rounding,
        // and a power outside the range of doubles gives infinity or zero
        // even where the product alone would fit.
        {"%lf", "9e-7", 1, {{F64, 9.000000000000002e-07}}},
        {"%lf", "6.02e23", 1, {{F64, 6.019999999999999e+23}}},
        {"%lf", "0.001e310", 1, {{F64, inf}}},
        {"%lf", "1000e-325", 1, {{F64, 0.0}}},
        {"%lf", "0e999", 1, {{F64, 0.0}}},
        {"%f", "+1", 0, {{UNTOUCHED}}},
        {"%f", ".", 0, {{UNTOUCHED}}},
        {"%s", "  ab cd", 1, {{TEXT, 0, "ab"}}},
        {"%2s%s", "abcd", 2, {{TEXT, 0, "ab"}, {TEXT, 0, "cd"}}},
        {"%s%s", "ab\tcd", 2, {{TEXT, 0, "ab"}, {TEXT, 0, "cd"}}},
        {"%s", "  ", 0, {{UNTOUCHED}}},
        {"%c", " ", 1, {{CHARS, 0, " "}}},
        {"%2c", "abc", 1, {{CHARS, 0, "ab"}}},
        {"%c%c", "a", 1, {{CHARS, 0, "a"}, {UNTOUCHED}}},
        {"%S", "hi", 1, {{OTHER_TEXT, 0, "hi"}}},
        {"%[a-c]", "abcx", 1, {{TEXT, 0, "abc"}}},
        {"%[^,],%s", "ab,cd", 2, {{TEXT, 0, "ab"}, {TEXT, 0, "cd"}}},
        {"%[a-c]", "xyz", 1, {{TEXT, 0, ""}}},
        {"%[c-a]", "abcd", 1, {{TEXT, 0, "abc"}}},
        {"%[a-]", "a-b", 1, {{TEXT, 0, "a-"}}},
        {"%[-a]", "-ab", 1, {{TEXT, 0, "-a"}}},
        {"%[a-c-e]", "c-ed", 1, {{TEXT, 0, "c-e"}}},
        {"%5[a-z]", "abcdefg", 1, {{TEXT, 0, "abcde"}}},
        {"%[^]", "  ab cd", 1, {{TEXT, 0, "ab cd"}}},
        {"%[]", "ab", 1, {{TEXT, 0, ""}}},
        {"%[a-c", "abc", 0, {{UNTOUCHED}}},
        {"%h[a]", "a", 0, {{UNTOUCHED}}},
        {"%[a]", "   ", 0, {{UNTOUCHED}}},
        {"%*[a-z]%d", "abc12", 1, {{I32, 12}}},
        {"a%d", "b5", 1, {{I32, 5}}},
        // The mismatching code is consumed and the rest of the run skipped.
        {"ab%d", "xb5", 0, {{UNTOUCHED}}},
        {"%%%d", "%7", 1, {{I32, 7}}},
        {"x %d", "x   9", 1, {{I32, 9}}},
        {"%d,%d", "1,", 1, {{I32, 1}, {UNTOUCHED}}},
        // An unknown letter counts without storing and is matched as text.
        {"%pX%d", "pX5", 2, {{I32, 5}}},
        {"%*q", "q", 0, {}},
        {"%", "1", 0, {}},
        {"%*", "1", 0, {}},
        {"%5", "1", 0, {}},
    };
    for (const ScanCase& c : cases) {
        RunCase(c, false);
        RunCase(c, true);
    }
}

TEST(CharcodeScanner, TextInOtherCharCodes) {
    // Narrow UTF-8 input; %S stores UTF-16, %s stores UTF-8.
    char16_t wide[16];
    char narrow[16];
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "\xE3\x81\x82\xE3\x81\x84 z", "%S %s", wide, narrow), 2);
    EXPECT_EQ(std::u16string(wide), u"\u3042\u3044");
    EXPECT_STREQ(narrow, "z");
    // Wide input, narrow destination in Shift-JIS.
    char sjis[8];
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF16LE, 1, CHARCODE_SHIFTJIS, CHARCODE_UTF16LE, u"\u3042x", u"%S", sjis), 1);
    EXPECT_STREQ(sjis, "\x82\xA0x");
    // The width counts destination units: one UTF-16 unit of a surrogate
    // pair is not enough for the character.
    char16_t pair[8] = {};
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "\xF0\x9F\x98\x80", "%1S", pair), 1);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "\xF0\x9F\x98\x80", "%2S", pair), 1);
    EXPECT_EQ(std::u16string(pair), u"\U0001F600");
    // %C stores one character without terminator.
    char16_t single[2] = {0x5A5A, 0x5A5A};
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "\xE3\x81\x82", "%C", single), 1);
    EXPECT_EQ(single[0], 0x3042);
    EXPECT_EQ(single[1], 0x5A5A);
    // Without a width %C takes one whole character, also when it needs two
    // destination units.
    char16_t both[3] = {0x5A5A, 0x5A5A, 0x5A5A};
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "\xF0\x9F\x98\x80z", "%C%c", both, narrow), 2);
    EXPECT_EQ(std::u16string(both, 2), u"\U0001F600");
    EXPECT_EQ(both[2], 0x5A5A);
    EXPECT_EQ(narrow[0], 'z');
    // %[ stores in the input's char code.
    char16_t set[8];
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF16LE, 1, CHARCODE_UTF8, CHARCODE_UTF16LE, u"\u3042\u3042b", u"%[^b]", set), 1);
    EXPECT_EQ(std::u16string(set), u"\u3042\u3042");
}

TEST(CharcodeScanner, DestinationsAreNeverOverrun) {
    // A text longer than its buffer is cut, and the input is consumed as if
    // it had been stored whole.
    struct {
        char text[4];
        char guard[4];
    } s;
    std::memset(&s, 'G', sizeof s);
    int number = 0;
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "abcdefgh 5", "%s %d", s.text, &number), 2);
    EXPECT_STREQ(s.text, "abc");
    EXPECT_EQ(std::string(s.guard, 4), "GGGG");
    EXPECT_EQ(number, 5);

    // Numbers store their low-order bytes, cut to the destination.
    struct {
        std::int32_t value;
        std::int32_t guard;
    } n{0x11111111, 0x22222222};
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "-1", "%I64d", &n.value), 1);
    EXPECT_EQ(n.value, -1);
    EXPECT_EQ(n.guard, 0x22222222);
    std::int32_t wider = 0x11111111;
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "2", "%hd", &wider), 1);
    EXPECT_EQ(wider, 0x11110002);
    float single = 0;
    struct {
        float value;
        std::int32_t guard;
    } f{0, 0x33333333};
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "1.5", "%lf", &f.value), 1);
    EXPECT_EQ(f.guard, 0x33333333);
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "1.5", "%f", &single), 1);
    EXPECT_EQ(single, 1.5f);

    // No destination left: the scan ends.
    int a = 0;
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "1 2 x", "%d %d %s", &a), 1);
    EXPECT_EQ(a, 1);
    // A zero-sized destination receives nothing.
    char none = 'N';
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "abc", "%s", ScanBuffer(&none, 0)), 1);
    EXPECT_EQ(none, 'N');
    // A wrapped huge width reads without limit, still inside the buffer.
    char small[3];
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, "abcdef", "%99999999999999999999s", small), 1);
    EXPECT_STREQ(small, "ab");
}

TEST(CharcodeScanner, LongInputsAndDigitRuns) {
    // More than 255 digits: the rest stays in the input.
    const std::string digits(300, '1');
    std::int64_t value = 0;
    char rest[64];
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, (digits + "x").c_str(), "%I64d%s", &value, rest), 2);
    std::uint64_t expected = 0;
    for (int k = 0; k < 255; ++k) expected = expected * 10 + 1;
    EXPECT_EQ(static_cast<std::uint64_t>(value), expected);
    EXPECT_EQ(std::string(rest), std::string(45, '1') + "x");

    // An input of more than 1,007 characters is decoded into a heap array.
    const std::string longInput = std::string(2000, ' ') + "77";
    int n = 0;
    EXPECT_EQ(CharcodeSscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, longInput.c_str(), "%d", &n), 1);
    EXPECT_EQ(n, 77);
}

// Random formats over random inputs: every store stays inside its
// destination (the sanitizers watch every write) and the count never
// exceeds the conversions that could assign.
TEST(CharcodeScanner, RandomFormatsStayInBounds) {
    const char formatPieces[] = "%%%%%%*0123456789hHlLI64dDuUiIoOxXeEfFgGcCsS[]^-a-z ,np";
    const char inputPieces[] = "0123456789-+.eExXabcz ,\t\xE3\x81\x82";
    std::uint32_t state = 99;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (int round = 0; round < 20000; ++round) {
        char format[20], input[24];
        const int formatLength = static_cast<int>(next() % 19);
        for (int k = 0; k < formatLength; ++k) format[k] = formatPieces[next() % (sizeof formatPieces - 1)];
        format[formatLength] = 0;
        const int inputLength = static_cast<int>(next() % 23);
        for (int k = 0; k < inputLength; ++k) input[k] = inputPieces[next() % (sizeof inputPieces - 1)];
        input[inputLength] = 0;
        // Destinations of 0 to 5 bytes, each in its own heap block so that
        // the sanitizer sees a write one byte too far.
        std::vector<std::vector<std::uint8_t>> blocks;
        std::vector<SCAN_ARG> args;
        const int count = static_cast<int>(next() % 4);
        for (int k = 0; k < count; ++k) blocks.emplace_back(next() % 6);
        for (auto& block : blocks) args.push_back(ScanBuffer(block.data(), block.size()));
        const int narrow = CharcodeVsscanf(CHARCODE_UTF8, 0, CHARCODE_UTF8, CHARCODE_UTF16LE, input, format, {args.data(), count});
        ASSERT_GE(narrow, 0);
        const std::u16string wideFormat(format, format + formatLength), wideInput(input, input + inputLength);
        const int wide = CharcodeVsscanf(CHARCODE_UTF16LE, 1, CHARCODE_UTF8, CHARCODE_UTF16LE, wideInput.c_str(), wideFormat.c_str(),
                                         {args.data(), count});
        ASSERT_LE(wide, formatLength);
    }
}

TEST(CharcodeScanner, SkipWhiteCodes) {
    const std::uint32_t codes[] = {32, 9, 10, 13, 11, 32, 0};
    EXPECT_EQ(SkipWhiteCodes(codes), 4);
    const std::uint32_t none[] = {12, 0};
    EXPECT_EQ(SkipWhiteCodes(none), 0);
}

}  // namespace
}  // namespace VuDav
