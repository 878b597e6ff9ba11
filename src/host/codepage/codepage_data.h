// The compact form of the committed code-page tables (cpNNN_data.cpp,
// written by tools/codepage_gen). The host expands them once into direct
// lookup tables.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host::codepage {

struct CodePageData {
    unsigned codePage;
    // Unicode of each single byte; 0 = none (byte 0 maps to U+0000).
    const std::uint16_t* single;
    // Lead-byte ranges as (first, last) pairs, ended by (0, 0).
    const std::uint8_t* leadRanges;
    // Two-byte codes, lead bytes ascending, trails 0x00-0xFF: a 0 word and a
    // count skip that many codes; a 1 word and a count continue the Unicode
    // values one by one; any other word maps the next code to itself.
    const std::uint16_t* doubleStream;
    std::size_t doubleStreamSize;
    // (Unicode, code) pairs where the from-Unicode mapping differs from the
    // plain inverse of the to-Unicode mapping (code 0: no mapping).
    const std::uint16_t* fromUnicode;
    std::size_t fromUnicodeCount;
};

extern const CodePageData kCodePage932;
extern const CodePageData kCodePage936;
extern const CodePageData kCodePage949;
extern const CodePageData kCodePage950;
extern const CodePageData kCodePage1252;

}  // namespace host::codepage
