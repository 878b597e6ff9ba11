/*
 * Checks the host's code page conversions against the host's own tables and, when built with ICU,
 * against ICU converters. It then pins down the MultiByteToWideChar and WideCharToMultiByte
 * contracts: size queries, error codes, substitution when decoding leniently, default and best-fit
 * characters when encoding, and the ANSI and OEM code pages taken from the host settings. Decode
 * and Encode wrap the two calls with small fixed buffers so that each test compares strings. The
 * table tests read the toUnicode, fromUnicode and lead arrays from GetCodePageTables directly.
 */
#include "host/codepage/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kernel/object.h"
#include "host/kernel/settings.h"

#ifdef VUDAV_HAVE_ICU
#include <unicode/ucnv.h>
#endif

namespace {

using namespace host;

// The code pages that have generated tables; every table test loops over all five, and 1252 is the
// one expected to map far fewer codes (over 250 rather than over 7000).
constexpr UINT kTableCodePages[] = {932, 936, 949, 950, 1252};

// Strict conversion of a short byte sequence; empty when rejected.
std::u16string Decode(UINT cp, const std::string& bytes) {
    // Eight units is ample for the one or two bytes passed here; a rejected sequence makes the
    // call return 0, so the string built below is empty.
    char16_t out[8];
    const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out, 8);
    return std::u16string(out, out + n);
}

// Flags and usedDefault pass straight through, so tests can ask for WC_NO_BEST_FIT_CHARS and see
// whether a default was put in; the default-character pointer is always null, so the call picks
// its own.
std::string Encode(UINT cp, std::u16string_view text, DWORD flags = 0, BOOL* usedDefault = nullptr) {
    char out[64];
    const int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out, sizeof out, nullptr,
                                      usedDefault);
    return std::string(out, out + n);
}

// Decodes every mapped code of each table and encodes the result back; codes below 256 are single
// bytes, and higher codes are a lead byte in the high 8 bits with a trail byte in the low 8.
TEST(CodePageTables, EveryMappedCharacterRoundTrips) {
    for (UINT cp : kTableCodePages) {
        SCOPED_TRACE(cp);
        const CodePageTables* t = GetCodePageTables(cp);
        ASSERT_NE(t, nullptr);
        int mapped = 0;
        // A zero toUnicode entry marks an unmapped code, so code 0, whose character would be zero,
        // cannot be told apart and the loop starts at 1.
        for (unsigned code = 1; code < 65536; ++code) {
            const char16_t u = t->toUnicode[code];
            if (!u) continue;
            ++mapped;
            std::string bytes;
            // For example, code 0x82A0 becomes the bytes 0x82, 0xA0, while code 0x41 stays the
            // single byte 0x41.
            if (code >= 256) bytes = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            else bytes = {static_cast<char>(code)};
            ASSERT_EQ(Decode(cp, bytes), std::u16string(1, u)) << code;
            // Encoding gives the code page's preferred code for the character,
            // which decodes to the same character.
            const std::string back = Encode(cp, std::u16string(1, u), WC_NO_BEST_FIT_CHARS);
            ASSERT_EQ(Decode(cp, back), std::u16string(1, u)) << code;
            // Several codes can share one character; only the code that fromUnicode names for it
            // must come back byte for byte, and the others need only decode to the same character.
            if (t->fromUnicode[u] == code) {
                ASSERT_EQ(back, bytes) << code;
            }
        }
        // Guards against a table that loads but maps almost nothing, which would let the loop
        // above pass vacuously.
        EXPECT_GT(mapped, cp == 1252 ? 250 : 7000);
    }
}

#ifdef VUDAV_HAVE_ICU

// ICU converter used as the peer for each code page; any other value, 1252 here, takes the last
// name.
const char* IcuName(UINT cp) {
    switch (cp) {
        case 932: return "ibm-943_P15A-2003";
        case 936: return "windows-936-2000";
        case 949: return "windows-949-2000";
        case 950: return "windows-950-2000";
        default: return "ibm-5348_P100-1997";
    }
}

// Where Windows and ICU differ, as the table generator records: single bytes
// of 932 that ICU rejects or maps to IBM control codes, and their Unicode
// values in the other direction.
bool KnownByteDifference(UINT cp, unsigned byte) {
    if (cp != 932) return false;
    for (unsigned b : {0x1Au, 0x1Cu, 0x7Fu, 0x80u, 0xA0u, 0xFDu, 0xFEu, 0xFFu})
        if (byte == b) return true;
    return false;
}
// The Unicode side of the same list; the lenient-decoding test below shows bytes 0xA0 and 0xFD
// decoding to U+F8F0 and U+F8F1.
bool KnownUnicodeDifference(UINT cp, unsigned u) {
    if (cp != 932) return false;
    for (unsigned v : {0x1Au, 0x1Cu, 0x7Fu, 0x80u, 0xF8F0u, 0xF8F1u, 0xF8F2u, 0xF8F3u})
        if (u == v) return true;
    return false;
}

// Owns one ICU converter, opened in the constructor and closed in the destructor; ok() reports
// whether ucnv_open succeeded.
class IcuPeer {
public:
    explicit IcuPeer(UINT cp) {
        UErrorCode err = U_ZERO_ERROR;
        cnv_ = ucnv_open(IcuName(cp), &err);
        // The pointer is dropped on failure so that ok() and the destructor see null.
        if (U_FAILURE(err)) cnv_ = nullptr;
    }
    ~IcuPeer() {
        if (cnv_) ucnv_close(cnv_);
    }
    bool ok() const { return cnv_ != nullptr; }
    // Resets the converter so no state carries over from an earlier call, and sets the stop
    // callback so an illegal or unmapped sequence fails instead of being substituted; a failure
    // returns an empty string, the same as the local Decode gives on rejection.
    std::u16string Decode(const std::string& bytes) {
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(cnv_);
        ucnv_setToUCallBack(cnv_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        UChar out[8];
        // ICU calls do nothing when handed an error code that already signals failure, so the code
        // is cleared before converting.
        err = U_ZERO_ERROR;
        const int n = ucnv_toUChars(cnv_, out, 8, bytes.data(), static_cast<int>(bytes.size()), &err);
        if (U_FAILURE(err)) return {};
        return std::u16string(out, out + n);
    }
    // The stop callback makes an unmappable character fail, while setFallback lets ICU use its
    // one-way fallback mappings, the counterpart of best-fit encoding; an empty result means ICU
    // has no mapping at all.
    std::string Encode(char16_t u) {
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(cnv_);
        ucnv_setFromUCallBack(cnv_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFallback(cnv_, true);
        char out[8];
        err = U_ZERO_ERROR;
        const UChar in[1] = {u};
        const int n = ucnv_fromUChars(cnv_, out, 8, in, 1, &err);
        if (U_FAILURE(err)) return {};
        return std::string(out, out + n);
    }

private:
    UConverter* cnv_ = nullptr;
};

// Compares every single byte and then every pair that starts with a lead byte, invalid trail bytes
// included, so rejections must match too: both sides return an empty string for them.
TEST(CodePageTables, DecodingMatchesIcuApartFromKnownDifferences) {
    for (UINT cp : kTableCodePages) {
        SCOPED_TRACE(cp);
        IcuPeer icu(cp);
        ASSERT_TRUE(icu.ok());
        const CodePageTables* t = GetCodePageTables(cp);
        for (unsigned b = 0; b < 256; ++b) {
            if (KnownByteDifference(cp, b)) continue;
            const std::string s(1, static_cast<char>(b));
            ASSERT_EQ(Decode(cp, s), icu.Decode(s)) << b;
        }
        // Every two-byte sequence that starts with a lead byte.
        for (unsigned lead = 0; lead < 256; ++lead) {
            // lead marks the bytes that start a two-byte sequence; other bytes are already covered
            // by the loop above.
            if (!t->lead[lead]) continue;
            for (unsigned trail = 0; trail < 256; ++trail) {
                const std::string s = {static_cast<char>(lead), static_cast<char>(trail)};
                ASSERT_EQ(Decode(cp, s), icu.Decode(s)) << lead << " " << trail;
            }
        }
    }
}

// For every BMP code unit: where ICU cannot encode it, the local encoder must report that it used
// the default; otherwise it must use no default and give ICU's bytes.
TEST(CodePageTables, EncodingMatchesIcuBestFitApartFromKnownDifferences) {
    for (UINT cp : kTableCodePages) {
        SCOPED_TRACE(cp);
        IcuPeer icu(cp);
        for (unsigned u = 1; u < 65536; ++u) {
            // Lone surrogates are not characters to compare; DefaultCharAndBestFit covers how they
            // are encoded.
            if ((u >= 0xD800 && u <= 0xDFFF) || KnownUnicodeDifference(cp, u)) continue;
            BOOL usedDefault = FALSE;
            const std::string ours = Encode(cp, std::u16string(1, static_cast<char16_t>(u)), 0, &usedDefault);
            const std::string peer = icu.Encode(static_cast<char16_t>(u));
            if (peer.empty()) {
                ASSERT_TRUE(usedDefault) << u;
            } else {
                ASSERT_FALSE(usedDefault) << u;
                ASSERT_EQ(ours, peer) << u;
            }
        }
    }
}

#endif  // VUDAV_HAVE_ICU

TEST(MultiByteToWideChar, Contracts) {
    // Four bytes with the terminator, decoding to 'a', U+3042 and the terminating zero: 3 units.
    const char text[] = "a\x82\xa0";  // a, U+3042 in 932
    char16_t out[8] = {};
    // Length -1 counts the terminator; a size of 0 asks for the size.
    EXPECT_EQ(MultiByteToWideChar(932, 0, text, -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(932, 0, text, -1, out, 8), 3);
    EXPECT_EQ(std::u16string(out), u"a\u3042");
    // With an explicit length of 3 the terminator is not read, leaving 2 units.
    EXPECT_EQ(MultiByteToWideChar(932, 0, text, 3, out, 8), 2);
    // Too small: nothing reported but the error.
    EXPECT_EQ(MultiByteToWideChar(932, 0, text, -1, out, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // Each row must make the call return 0 and set its error: a null source, a zero length, a
    // negative output size, an unknown code page, a flag that 65001 refuses, and malformed input
    // under MB_ERR_INVALID_CHARS.
    struct Bad {
        UINT cp;
        DWORD flags;
        const char* src;
        int len;
        int size;
        DWORD error;
    } bad[] = {
        {932, 0, nullptr, -1, 8, ERROR_INVALID_PARAMETER},
        {932, 0, text, 0, 8, ERROR_INVALID_PARAMETER},
        {932, 0, text, -1, -1, ERROR_INVALID_PARAMETER},
        {12345, 0, text, -1, 8, ERROR_INVALID_PARAMETER},
        {65001, MB_PRECOMPOSED, text, -1, 8, ERROR_INVALID_FLAGS},
        {932, MB_ERR_INVALID_CHARS, "\x82", 1, 8, ERROR_NO_UNICODE_TRANSLATION},      // lead byte cut off
        {932, MB_ERR_INVALID_CHARS, "\x81\x20", 2, 8, ERROR_NO_UNICODE_TRANSLATION},  // no trail byte
        {932, MB_ERR_INVALID_CHARS, "\x85\x40", 2, 8, ERROR_NO_UNICODE_TRANSLATION},  // unassigned
        {65001, MB_ERR_INVALID_CHARS, "\xC0\x80", 2, 8, ERROR_NO_UNICODE_TRANSLATION},  // overlong
        {65001, MB_ERR_INVALID_CHARS, "\xED\xA0\x80", 3, 8, ERROR_NO_UNICODE_TRANSLATION},  // surrogate
        {65001, MB_ERR_INVALID_CHARS, "\xF0\x9F\x98", 3, 8, ERROR_NO_UNICODE_TRANSLATION},  // truncated
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.error);
        // Cleared first, so that an error left by the previous row cannot make the check pass.
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(b.cp, b.flags, b.src, b.len, out, b.size), 0);
        EXPECT_EQ(GetLastError(), b.error);
    }
}

// Without MB_ERR_INVALID_CHARS bad input is substituted rather than refused. In 932, a lone lead
// byte and an unassigned pair each become one U+30FB, while a lead byte before an invalid trail
// becomes U+30FB and the trail (0x20) is kept as a space. In 65001, a cut-off four-byte sequence
// gives one U+FFFD, and an overlong or surrogate form gives one U+FFFD for each of its bytes.
TEST(MultiByteToWideChar, LenientDecodingSubstitutes) {
    struct Case {
        UINT cp;
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {932, "\x82", u"\u30FB"},
        {932, "\x81\x20z", u"\u30FB z"},
        {932, "\x85\x40z", u"\u30FBz"},
        {932, "\x80\xA0\xFD", u"\u0080\uF8F0\uF8F1"},
        {65001, "\xF0\x9F\x98\x80", u"\U0001F600"},
        {65001, "\xF0\x9F\x98z", u"\uFFFDz"},
        {65001, "\xC0\x80", u"\uFFFD\uFFFD"},
        {65001, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {1252, "\x80\x81\xFF", u"\u20AC\u0081\u00FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        char16_t out[16];
        const int n = MultiByteToWideChar(c.cp, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), out, 16);
        EXPECT_EQ(std::u16string(out, out + n), c.wide);
    }
}

TEST(WideCharToMultiByte, DefaultCharAndBestFit) {
    struct Case {
        UINT cp;
        DWORD flags;
        std::u16string wide;
        std::string bytes;
        bool usedDefault;
    } cases[] = {
        {932, 0, u"a\u3042", "a\x82\xa0", false},
        {932, 0, u"\u00A5", "\x5C", false},                     // best fit: yen to backslash
        {932, WC_NO_BEST_FIT_CHARS, u"\u00A5", "?", true},
        {932, 0, u"\U0001F600", "?", true},                     // one default for the pair
        {932, 0, u"\xD800", "?", true},                         // lone surrogate
        {1252, 0, u"\uFF21", "A", false},                       // fullwidth A
        {1252, WC_NO_BEST_FIT_CHARS, u"\uFF21", "?", true},
        {1252, 0, u"\u20AC\u0081", "\x80\x81", false},
        {950, 0, u"\u20AC", "\xa3\xe1", false},
        {65001, 0, u"\U0001F600", "\xF0\x9F\x98\x80", false},
        {65001, 0, u"\xDC00", "\xEF\xBF\xBD", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        BOOL used = FALSE;
        // For 65001 no usedDefault pointer is passed, so used stays FALSE and those rows expect
        // false.
        EXPECT_EQ(Encode(c.cp, c.wide, c.flags, c.cp == 65001 ? nullptr : &used), c.bytes);
        EXPECT_EQ(used != FALSE, c.usedDefault);
    }
    // A given default character, two bytes in a double-byte code page.
    char out[8];
    BOOL used = FALSE;
    // A caller-supplied default may be a two-byte sequence; U+00E9 has no mapping in 932, so both
    // of its bytes are written and the call returns 2.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u00E9", 1, out, 8, "\x81\x45", &used), 2);
    EXPECT_EQ(std::string(out, 2), "\x81\x45");
    EXPECT_TRUE(used);
    // UTF-8 takes no default character, and errors on lone surrogates on request.
    EXPECT_EQ(WideCharToMultiByte(65001, 0, u"a", 1, out, 8, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(65001, WC_ERR_INVALID_CHARS, u"\xD800", 1, out, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // Size query, then a buffer one byte short.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u3042\u3044", -1, nullptr, 0, nullptr, nullptr), 5);
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u3042\u3044", -1, out, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(WideCharToMultiByte, SystemCodePageFollowsTheHostSetting) {
    HostSettings& s = Settings();
    const HostSettings saved = s;
    // With CP_ACP set to 1252 and CP_OEMCP to 932, the euro becomes 0x80 through the ANSI page,
    // and 0x82 is a lead byte only through the OEM page.
    s.ansiCodePage = 1252;
    s.oemCodePage = 932;
    EXPECT_EQ(Encode(CP_ACP, u"\u20AC"), "\x80");
    EXPECT_EQ(Encode(CP_OEMCP, u"\u3042"), "\x82\xa0");
    EXPECT_TRUE(IsDBCSLeadByteEx(CP_OEMCP, 0x82));
    EXPECT_FALSE(IsDBCSLeadByteEx(CP_ACP, 0x82));
    // Only EXPECTs come before this line, so the test always reaches it and the shared settings
    // are restored for later tests.
    s = saved;
}

}  // namespace
