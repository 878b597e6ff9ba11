/*
 * Tests the VuDav char code layer against fixed byte cases. It covers measuring a character,
 * decoding one code at a time, encoding a code back to bytes, walking and counting text,
 * converting single codes and whole strings between code pages, and choosing the default char code
 * from host settings. The Convert helper wraps ConvertCharcodeString so each string case can give
 * either a buffer size or a size query in one field. The round-trip test checks every table
 * character against the host code page tables. The last test changes the shared host settings and
 * puts back its saved copy at the end.
 */
#include "vudav/base/charcode.h"
#include "test_support/settings_guards.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/codepage/codepage.h"
#include "host/kernel/settings.h"

namespace {

using namespace VuDav;
using Bytes = std::vector<std::uint8_t>;

// Each int is cut to its low 8 bits, so byte tables can be written as plain integer lists.
Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

// Converts with a destination of `size` bytes (or none when size < 0);
// returns the result and the bytes up to the result length.
std::pair<int, Bytes> Convert(const Bytes& src, int srcLength, int from, int to, int size) {
    // The vector is 8 bytes longer than the size passed and filled with 0xCC, so a write slightly
    // past the stated size still lands inside the vector; only the first r bytes are returned.
    Bytes dest(size > 0 ? static_cast<std::size_t>(size) + 8 : 8, 0xCC);
    // A negative size becomes a null destination with size 0, which asks ConvertCharcodeString for
    // the length alone.
    const int r = ConvertCharcodeString(src.data(), srcLength, from, size < 0 ? nullptr : dest.data(),
                                       size < 0 ? 0 : static_cast<std::size_t>(size), to);
    // A size query, a failure (-1) or a zero result yields no bytes, so those cases compare only
    // the result.
    if (size < 0 || r <= 0) return {r, {}};
    return {r, Bytes(dest.begin(), dest.begin() + r)};
}

// GetCharcodeUnitSize gives the code unit in bytes (1, 2 or 4, or -1 for an unknown code), while
// the measuring functions read the length from the first unit: the 65001 lead byte 0xF8 gives 5
// and 0xFC gives 6 with no bytes after it, 1200 with D83D gives 4 from two bytes, and a byte that
// cannot begin a character gives -1.
TEST(CharcodeMeasure, UnitSizeAndCharacterLength) {
    struct Case {
        int charCode;
        Bytes text;
        int unit;
        int bytes;
    } cases[] = {
        {932, B({0x82, 0xA0}), 1, 2},  {932, B({0xA0}), 1, 1},       {932, B({0xE0, 0x40}), 1, 2},
        {936, B({0x80, 0x41}), 1, 2},  {949, B({0x41}), 1, 1},       {950, B({0xFF, 0x41}), 1, 2},
        {1252, B({0x82}), 1, 1},       {32764, B({0xA4}), 1, 1},     {32765, B({0xFF}), 1, 1},
        {1200, B({0x3D, 0xD8}), 2, 4}, {1200, B({0x00, 0xDC}), 2, 2}, {1201, B({0xD8, 0x3D}), 2, 4},
        {32766, B({1, 0, 0, 0}), 4, 4}, {32767, B({0, 0, 0, 1}), 4, 4},
        {65001, B({0x41}), 1, 1},      {65001, B({0xC3}), 1, 2},     {65001, B({0xE3}), 1, 3},
        {65001, B({0xF0}), 1, 4},      {65001, B({0xF8}), 1, 5},     {65001, B({0xFC}), 1, 6},
        {65001, B({0x80}), 1, -1},     {65001, B({0xFE}), 1, -1},    {65001, B({0xFF}), 1, -1},
        {12345, B({0x41}), -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charCode);
        EXPECT_EQ(GetCharcodeUnitSize(c.charCode), c.unit);
        // Both measuring functions take the same arguments in opposite order, and each case checks
        // that they agree.
        EXPECT_EQ(GetCharBytes(c.text.data(), c.charCode), c.bytes);
        EXPECT_EQ(GetCharByteLength(c.charCode, c.text.data()), c.bytes);
    }
}

// GetCharCodeAtEx returns the code, stores the byte length and adds the unit count to the counter
// it is given; length starts at -9 so an unwritten length shows. For 1200 with D83D DE00 it
// returns 0x1F600, length 4, and the counter goes from 10 to 12. A character cut by the terminator
// decodes as 0, and a UTF-8 byte that cannot begin a character gives length 0 and leaves the
// counter at 10.
TEST(CharcodeDecode, CodesAndLengths) {
    struct Case {
        int charCode;
        Bytes text;
        std::uint32_t code;
        int length;
    } cases[] = {
        {932, B({0x82, 0xA0, 0}), 0x82A0, 2},
        {932, B({0x82, 0}), 0, 1},                    // lead byte before the terminator ends the text
        {936, B({0xB0, 0xA1, 0}), 0xB0A1, 2},
        {1252, B({0x80, 0}), 0x80, 1},
        {1200, B({0x3D, 0xD8, 0x00, 0xDE, 0, 0}), 0x1F600, 4},
        {1200, B({0x00, 0xD8, 0x41, 0x00, 0, 0}), 0x10041, 4},  // partner not checked
        {1200, B({0x00, 0xDC, 0, 0}), 0xDC00, 2},                // lone low surrogate passes
        {1200, B({0x00, 0xD8, 0, 0}), 0, 2},                     // high surrogate before the terminator
        {1201, B({0x30, 0x42, 0, 0}), 0x3042, 2},
        {32767, B({0x00, 0x01, 0xF6, 0x00, 0, 0, 0, 0}), 0x1F600, 4},
        {32766, B({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), 0xFFFFFFFF, 4},
        {65001, B({0xF0, 0x9F, 0x98, 0x80, 0}), 0x1F600, 4},
        {65001, B({0xC0, 0x80, 0}), 0, 2},                       // overlong zero
        {65001, B({0xC3, 0x41, 0}), 0xC1, 2},                    // continuation not checked
        {65001, B({0xE3, 0x81, 0}), 0, 1},                       // cut by the terminator
        {65001, B({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0}), 0x7FFFFFFF, 6},
        {65001, B({0x80, 0}), 0, 0},                             // cannot begin
        {65001, B({0}), 0, 1},
        {32766, B({0, 0, 0, 0}), 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.charCode << " " << c.code);
        int length = -9, units = 10;
        EXPECT_EQ(GetCharCodeAtEx(c.text.data(), c.charCode, &length, &units), c.code);
        EXPECT_EQ(length, c.length);
        const int unit = GetCharcodeUnitSize(c.charCode);
        // Units are the length divided by the unit size: a 4-byte UTF-8 character adds 4, a 4-byte
        // 32766 character adds 1.
        EXPECT_EQ(units, 10 + c.length / unit);
    }
}

// PutCharCode returns the encoded length with or without an output pointer, and 0 when the code
// has no encoding, as with 0x110000 in 1200 or 0x80000000 in 65001. 936 keeps only the low two
// bytes (0x123456 gives 34 56) and 1252 only the low byte (0x1E9 gives E9), with no validity
// check.
TEST(CharcodeEncode, BytesAndLimits) {
    struct Case {
        std::uint32_t code;
        int charCode;
        Bytes bytes;  // empty: cannot be encoded
    } cases[] = {
        {0x41, 932, B({0x41})},
        {0x82A0, 932, B({0x82, 0xA0})},
        {0x123456, 936, B({0x34, 0x56})},  // no validity check: low two bytes
        {0x1E9, 1252, B({0xE9})},
        {0x3042, 1200, B({0x42, 0x30})},
        {0x1F600, 1200, B({0x3D, 0xD8, 0x00, 0xDE})},
        {0x1F600, 1201, B({0xD8, 0x3D, 0xDE, 0x00})},
        {0xD800, 1200, B({0x00, 0xD8})},
        {0x110000, 1200, B({})},
        {0x1F600, 32767, B({0x00, 0x01, 0xF6, 0x00})},
        {0x7FF, 65001, B({0xDF, 0xBF})},
        {0xFFFF, 65001, B({0xEF, 0xBF, 0xBF})},
        {0x1FFFFF, 65001, B({0xF7, 0xBF, 0xBF, 0xBF})},
        {0x3FFFFFF, 65001, B({0xFB, 0xBF, 0xBF, 0xBF, 0xBF})},
        {0x7FFFFFFF, 65001, B({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
        {0x80000000, 65001, B({})},
        {0x41, 12345, B({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.charCode << " " << c.code);
        std::uint8_t out[8] = {};
        const int n = static_cast<int>(c.bytes.size());
        // The null-pointer call is the length query and must match the length actually written on
        // the next call.
        EXPECT_EQ(PutCharCode(c.code, c.charCode, nullptr), n);
        EXPECT_EQ(PutCharCode(c.code, c.charCode, out), n);
        EXPECT_EQ(Bytes(out, out + n), c.bytes);
        if (n > 0) {
            std::uint8_t room[8] = {};
            // With room one byte short, PutCharCodeToBuffer writes nothing and returns 0, so a
            // character is never split at the buffer's end.
            EXPECT_EQ(PutCharCodeToBuffer(c.code, c.charCode, room, static_cast<std::size_t>(n) - 1), 0);
            EXPECT_EQ(room[0], 0);
            EXPECT_EQ(PutCharCodeToBuffer(c.code, c.charCode, room, static_cast<std::size_t>(n)), n);
        }
    }
}

TEST(CharcodeWalk, PointersCountsAndCodeArrays) {
    const char abc[] = "abc";
    // An index equal to the character count points at the terminator; one past it gives null.
    EXPECT_EQ(GetCharPointerAtIndex(abc, 65001, 3), abc + 3);
    EXPECT_EQ(GetCharPointerAtIndex(abc, 65001, 4), nullptr);
    EXPECT_EQ(GetCharPointerAtIndex(abc, 65001, 1), abc + 1);
    EXPECT_EQ(CountChars(abc, 65001), 3);
    // The text ends with a lone lead byte 0x82 before the terminator; that byte ends the text, so
    // only 2 characters count.
    const Bytes sjis = B({0x82, 0xA0, 0x41, 0x82, 0});
    EXPECT_EQ(CountChars(sjis.data(), 932), 2);
    EXPECT_EQ(GetCharPointerAtIndex(sjis.data(), 932, 1), sjis.data() + 2);

    std::uint32_t codes[8];
    // DecodeToCodeArray returns the bytes of codes produced, including the closing 0 code, so an
    // empty text gives one 4-byte code.
    EXPECT_EQ(DecodeToCodeArray("", 65001, codes), 4);
    EXPECT_EQ(codes[0], 0u);
    // The overlong C0 80 decodes to 0, which ends the array before 'A', so only 4 bytes come back.
    EXPECT_EQ(DecodeToCodeArray("\xC0\x80" "A", 65001, codes), 4);
    // A null destination reports the same 12 bytes (three codes) without writing, so a caller can
    // size the array first.
    EXPECT_EQ(DecodeToCodeArray(sjis.data(), 932, nullptr), 12);
    EXPECT_EQ(DecodeToCodeArray(sjis.data(), 932, codes), 12);
    EXPECT_EQ(codes[0], 0x82A0u);
    EXPECT_EQ(codes[1], 0x41u);
    EXPECT_EQ(codes[2], 0u);
    // An unknown char code decodes nothing but still yields the closing 0 code.
    EXPECT_EQ(DecodeToCodeArray("abc", 12345, codes), 4);
}

// ConvertCharcodeChar returns 0 for a code with no counterpart in the target and for an unknown
// char code on either side; the same char code on both sides returns the code unchanged. Toward
// 32765, 0xB1 and 0xE9 map to themselves while 0x82A0 and 0x3042 give 0, and 0x1234 from 32765 to
// 932 passes through as is.
TEST(ConvertCharcodeChar, AcrossCharCodes) {
    struct Case {
        std::uint32_t code;
        int from;
        int to;
        std::uint32_t result;
    } cases[] = {
        {0x82A0, 932, 1200, 0x3042},   {0xB1, 932, 32765, 0xB1},     {0x82A0, 932, 32765, 0},
        {0x3042, 65001, 932, 0x82A0},  {0x1F600, 1200, 932, 0},      {0x1F600, 1200, 65001, 0x1F600},
        {0xE9, 1200, 32765, 0xE9},     {0x3042, 1200, 32765, 0},     {0x1234, 32765, 932, 0x1234},
        {0xA4, 32764, 1200, 0x20AC},   {0x20AC, 1200, 32764, 0xA4},  {0xA4, 1200, 32764, 0xA4},
        {0x80, 1252, 1200, 0x20AC},    {0xA4, 32764, 1252, 0x80},    {0x82A0, 932, 936, 0xA4A2},
        {0x41, 932, 932, 0x41},        {0x41, 12345, 1200, 0},       {0x41, 1200, 12345, 0},
        // 0x80 alone is a character, but a byte from 0x80 up always begins a
        // pair here, so the character is written as the highest pair that
        // converts to it.
        {0x8041, 936, 1200, 0x20AC},   {0x80, 936, 1200, 0x20AC},    {0x20AC, 1200, 936, 0x80FF},
        // Duplicates: the highest code page code of a character wins.
        {0x2252, 1200, 932, 0x8790},   {0xFFE2, 1200, 932, 0xFA54},  {0x81E0, 932, 1200, 0x2252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << "->" << c.to << " " << c.code);
        EXPECT_EQ(ConvertCharcodeChar(c.code, c.from, c.to), c.result);
    }
}

// The result counts bytes written including the terminator: one UTF-16 emoji becomes 4 UTF-8 bytes
// plus a 1-byte terminator, 5 in all. An unmapped source character is written as code 0 (81 20
// from 932), while a character the target cannot hold is dropped (the emoji to 932). srcLength is
// in code units, so 2 covers one Shift-JIS pair. With too little room, the path the names call
// direct skips a character that would crowd out the terminator and goes on; the general path stops
// there.
TEST(ConvertCharcodeString, EdgeCases) {
    struct Case {
        const char* what;
        Bytes src;
        int srcLength;
        int from;
        int to;
        int size;  // -1: no destination
        int result;
        Bytes out;
    } cases[] = {
        {"utf8 A to 932", B({0x41, 0}), -1, 65001, 932, 8, 2, B({0x41, 0})},
        {"size query", B({0x41, 0}), -1, 65001, 932, -1, 2, {}},
        {"emoji to utf8", B({0x3D, 0xD8, 0x00, 0xDE, 0, 0}), -1, 1200, 65001, 16, 5, B({0xF0, 0x9F, 0x98, 0x80, 0})},
        {"emoji to utf32", B({0x3D, 0xD8, 0x00, 0xDE, 0, 0}), -1, 1200, 32766, 16, 8, B({0x00, 0xF6, 0x01, 0, 0, 0, 0, 0})},
        {"emoji to 932 dropped", B({0x3D, 0xD8, 0x00, 0xDE, 0x41, 0, 0, 0}), -1, 1200, 932, 16, 2, B({0x41, 0})},
        {"unmapped sjis gives 0", B({0x81, 0x20, 0x41, 0}), -1, 932, 1200, 16, 6, B({0, 0, 0x41, 0, 0, 0})},
        {"B1 to ascii dropped", B({0xB1, 0x41, 0}), -1, 932, 32765, 8, 2, B({0x41, 0})},
        {"direct skips", B({0x42, 0x30, 0x61, 0, 0, 0}), -1, 1200, 65001, 3, 2, B({0x61, 0})},
        {"general stops", B({0x42, 0x30, 0x61, 0, 0, 0}), -1, 1200, 949, 2, 1, B({0})},
        {"lone lead byte", B({0x82, 0, 0x41}), -1, 932, 1200, 8, 2, B({0, 0})},
        {"same code, 1 byte", B({0x41, 0, 0, 0}), -1, 1200, 1200, 1, 0, {}},
        {"same code, 2 bytes", B({0x41, 0, 0, 0}), -1, 1200, 1200, 2, 2, B({0, 0})},
        {"same code query", B({0x41, 0, 0x42, 0, 0, 0}), -1, 1200, 1200, -1, 6, {}},
        {"same unknown", B({0x41, 0}), -1, 12345, 12345, 8, -1, {}},
        {"source length", B({0x82, 0xA0, 0x82, 0xA2, 0}), 2, 932, 65001, 16, 4, B({0xE3, 0x81, 0x82, 0})},
        // A character that fits inside the length is converted; one the length
        // cuts ends the text, so nothing past the caller's length is read.
        {"cut char ends the text", B({0x82, 0xA0, 0x82, 0xA2, 0}), 1, 932, 65001, 16, 1, B({0})},
        {"cut char after a whole one", B({0x82, 0xA0, 0x82, 0xA2, 0}), 3, 932, 65001, 16, 4, B({0xE3, 0x81, 0x82, 0})},
        {"general size too small", B({0x41, 0}), -1, 1252, 1200, 1, 0, {}},
        {"direct size too small", B({0x41, 0}), -1, 65001, 1200, 1, 0, {}},
        {"general stops at the terminator's room", B({0x41, 0x42, 0}), -1, 1252, 65001, 2, 2, B({0x41, 0})},
        {"32764 euro", B({0xA4, 0}), -1, 32764, 65001, 8, 4, B({0xE2, 0x82, 0xAC, 0})},
        {"utf16be to le", B({0x30, 0x42, 0, 0}), -1, 1201, 1200, 8, 4, B({0x42, 0x30, 0, 0})},
        {"ascii source", B({0xE9, 0}), -1, 32765, 1200, 8, 4, B({0xE9, 0, 0, 0})},
        {"936 to 950", B({0xB0, 0xA1, 0}), -1, 936, 950, 8, 3, B({0xB0, 0xDA, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [r, out] = Convert(c.src, c.srcLength, c.from, c.to, c.size);
        EXPECT_EQ(r, c.result);
        // Bytes are compared only when a destination was given and something was written, because
        // Convert returns none otherwise.
        if (c.size >= 0 && r > 0) {
            EXPECT_EQ(out, c.out);
        }
    }
    // The length is honoured to the byte: each source sits in a block of
    // exactly its length, so a read past it is caught by the sanitizer.
    struct Cut {
        // The name doubles as the trace label when a case fails.
        const char* what;
        Bytes src;  // no terminator: the length is all the caller gives
        int from;
        int to;
        Bytes out;
    } cuts[] = {
        {"utf8 3-byte lead, direct", B({0x41, 0xE3}), 65001, 1200, B({0x41, 0, 0, 0})},
        {"utf8 6-byte lead, direct", B({0x41, 0xFC, 0x80}), 65001, 32766, B({0x41, 0, 0, 0, 0, 0, 0, 0})},
        {"sjis lead, direct", B({0x41, 0x82}), 932, 65001, B({0x41, 0})},
        {"utf16 high surrogate, direct", B({0x41, 0, 0x3D, 0xD8}), 1200, 65001, B({0x41, 0})},
        {"utf8 lead, general", B({0x41, 0xE3, 0x81}), 65001, 936, B({0x41, 0})},
        {"gbk lead, general", B({0x41, 0xB0}), 936, 1200, B({0x41, 0, 0, 0})},
        {"utf16 high surrogate, general", B({0x41, 0, 0x3D, 0xD8}), 1200, 949, B({0x41, 0})},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        const int unit = GetCharcodeUnitSize(c.from);
        // Copying into a vector of exactly the source size gives the source its own block with
        // nothing after it.
        std::vector<std::uint8_t> exact(c.src.begin(), c.src.end());  // its own heap block
        std::vector<std::uint8_t> dest(32, 0xCC);
        // srcLength is the byte count divided by the unit size, so the 4-byte UTF-16 sources pass
        // 2 units.
        const int r = ConvertCharcodeString(exact.data(), static_cast<int>(exact.size()) / unit, c.from, dest.data(),
                                            dest.size(), c.to);
        // ASSERT ends the case before the comparison below reads r bytes of the destination.
        ASSERT_EQ(r, static_cast<int>(c.out.size()));
        EXPECT_EQ(Bytes(dest.begin(), dest.begin() + r), c.out);
    }
    // A size query through the general path still needs the room, unlike
    // the direct converters, which ignore the size without a destination.
    EXPECT_EQ(ConvertCharcodeString("AB", -1, 1252, nullptr, 2, 65001), 2);
    // "AB" from 1252 to 65001 with room 2 reports 2 ('A' plus terminator), with room 64 reports 3,
    // and with room 0 reports 0. The 65001-to-1200 query reports all 6 bytes even with size 0.
    EXPECT_EQ(ConvertCharcodeString("AB", -1, 1252, nullptr, 64, 65001), 3);
    EXPECT_EQ(ConvertCharcodeString("AB", -1, 1252, nullptr, 0, 65001), 0);
    EXPECT_EQ(ConvertCharcodeString("AB", -1, 65001, nullptr, 0, 1200), 6);
}

// Every character of every table code page converts to UTF-16 as the host
// converter says; written back by the library it reads back as the same
// character with the text after it intact, and as the same bytes when it is
// the code page's preferred code for that character.
TEST(ConvertCharcodeString, EveryCodePageCharacterRoundTrips) {
    // The library code 32764 is checked against the host's 1252 tables.
    struct Page {
        int charCode;
        unsigned hostCodePage;
    } pages[] = {{932, 932}, {936, 936}, {949, 949}, {950, 950}, {1252, 1252}, {32764, 1252}};
    for (const Page& p : pages) {
        SCOPED_TRACE(p.charCode);
        const host::CodePageTables* t = host::GetCodePageTables(p.hostCodePage);
        ASSERT_NE(t, nullptr);
        // Outside 932 every byte from 0x80 starts a two-byte character, so
        // the few single bytes up there (0x80, 0xFF) are written as a pair.
        const bool highBytesLead = p.charCode == 936 || p.charCode == 949 || p.charCode == 950;
        // Every nonzero 16-bit code is tried; a code from 256 up stands for a lead byte times 256
        // plus a trail byte, as the source built below shows.
        for (unsigned code = 1; code < 65536; ++code) {
            std::uint16_t u = t->toUnicode[code];
            // For 32764, codes below 256 take their character from the library's own conversion
            // rather than from the 1252 table.
            if (p.charCode == 32764 && code < 256) u = static_cast<std::uint16_t>(ConvertCharcodeChar(code, 32764, 1200));
            // A zero table entry means the code has no character, so it is skipped.
            if (!u) continue;
            // The character in UTF-16LE is followed by 'A' and a 2-byte terminator, so a
            // conversion that eats or damages the next character shows in the round trip.
            const std::uint8_t utf16[6] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), 'A', 0, 0, 0};
            std::uint8_t again[8] = {};
            const int n = ConvertCharcodeString(utf16, -1, 1200, again, sizeof again, p.charCode);
            // At least the character, 'A' and a 1-byte terminator must come out.
            ASSERT_GE(n, 3) << code;
            std::uint8_t roundTrip[8] = {};
            ConvertCharcodeString(again, -1, p.charCode, roundTrip, sizeof roundTrip, 1200);
            // Reading back must give the same character, then 'A', then the terminator, byte for
            // byte.
            ASSERT_EQ(Bytes(roundTrip, roundTrip + 6), Bytes(utf16, utf16 + 6)) << code;
            // In these pages a lone byte from 0x80 up is read as a lead byte, so its own bytes
            // cannot be read back alone.
            if (code >= 0x80 && code < 256 && highBytesLead) continue;
            // Codes from 256 up are written as lead byte then trail byte, the rest as one byte,
            // each followed by a terminator.
            const Bytes src = code >= 256 ? B({static_cast<int>(code >> 8), static_cast<int>(code & 0xFF), 0})
                                          : B({static_cast<int>(code), 0});
            // Reading the page's own bytes must yield more than the lone UTF-8 terminator.
            ASSERT_GT(Convert(src, -1, p.charCode, 65001, 16).first, 1) << code;
            // Bytes are compared only when ConvertCharcodeChar picks this code for the character;
            // for duplicated characters another code wins.
            if (ConvertCharcodeChar(u, 1200, p.charCode) == code) {
                // n - 2 drops the 'A' and the 1-byte terminator, leaving just the character's
                // bytes.
                ASSERT_EQ(Bytes(again, again + n - 2), Bytes(src.begin(), src.end() - 1)) << code;
            }
        }
    }
}

// In each case SetupDefaultCharcode takes the narrow char code and charset index from the host OEM
// code page, with 437 falling back to 932, and sets the wide code to 1200.
TEST(SetupDefaultCharcode, FollowsTheOemCodePage) {
    host::HostSettings& s = host::Settings();
    // The settings are copied so the OEM code page changed here can be restored at the end.
    const host::HostSettings saved = s;
    const test_support::CharCodeGuard charCode;
    struct Case {
        unsigned oem;
        int charCode;
        int index;
    } cases[] = {{437, 932, 1}, {932, 932, 1}, {936, 936, 4}, {949, 949, 2}, {950, 950, 3}, {1252, 1252, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oem);
        s.oemCodePage = c.oem;
        // The index and wide code are cleared before each call, since once an index is set the
        // call changes nothing.
        SetCharsetIndex(0);
        SetWideCharCode(0);
        SetupDefaultCharcode();
        EXPECT_EQ(GetCharCharcode(), c.charCode);
        EXPECT_EQ(GetCharsetIndex(), c.index);
        EXPECT_EQ(GetWideCharCode(), 1200);
    }
    // Once an index is set, nothing changes.
    s.oemCodePage = 1252;
    // Setting the library char code to 65001 sets index 7, which then keeps the OEM code page 1252
    // from taking effect.
    SetLibraryCharCode(65001);
    SetupDefaultCharcode();
    EXPECT_EQ(GetCharCharcode(), 65001);
    EXPECT_EQ(GetCharsetIndex(), 7);
    s = saved;
}

}  // namespace
