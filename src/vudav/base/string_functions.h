// The library's own C-style string functions, one implementation for every
// char code: the char code comes first. Unit functions see a string as
// units of the char code's unit size; character functions step over whole
// characters. Sizes are in bytes, counts in units. An unknown char code
// makes every function do nothing (0 / null results).
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/base/charcode.h"

namespace VuDav {

// Units before the terminator.
int CharcodeStrlen(CHARCODE_FORMAT charCode, const void* text);
void CharcodeStrcpy(CHARCODE_FORMAT charCode, void* dest, const void* src);
// At most size / unit - 1 units, always terminated; a size below one unit
// writes nothing.
void CharcodeStrcpyS(CHARCODE_FORMAT charCode, void* dest, std::size_t destSize, const void* src);
// At most `count` units; zero-fills the rest of the count when the source
// ends first; no terminator after `count` copied units.
void CharcodeStrncpy(CHARCODE_FORMAT charCode, void* dest, const void* src, int count);
// As CharcodeStrncpy with the count limited to size / unit.
void CharcodeStrncpyS(CHARCODE_FORMAT charCode, void* dest, std::size_t destSize, const void* src, int count);
void CharcodeStrcat(CHARCODE_FORMAT charCode, void* dest, const void* src);
// Leaves a full destination as it is.
void CharcodeStrcatS(CHARCODE_FORMAT charCode, void* dest, std::size_t destSize, const void* src);
// -1, 0 or 1 by the first differing unit (unsigned).
int CharcodeStrcmp(CHARCODE_FORMAT charCode, const void* a, const void* b);
int CharcodeStrncmp(CHARCODE_FORMAT charCode, const void* a, const void* b, int count);
// Each unit of `a` against the byte of `ascii` at the same index.
int CharcodeStrcmpAscii(CHARCODE_FORMAT charCode, const void* a, const char* ascii);
// First unit position where `find` occurs; null when none or `text` is empty.
void* CharcodeStrstr(CHARCODE_FORMAT charCode, const void* text, const void* find);
// First character whose code is `code`; null at the terminator.
void* CharcodeStrchr(CHARCODE_FORMAT charCode, const void* text, std::uint32_t code);
// ASCII letters compared without case; see the .cpp for the order.
int CharcodeStricmp(CHARCODE_FORMAT charCode, const void* a, const void* b);
// In place, ASCII letters only; return the string.
void* CharcodeStrupr(CHARCODE_FORMAT charCode, void* text);
void* CharcodeStrlwr(CHARCODE_FORMAT charCode, void* text);
// `value` as text in radix 2-36 (lower-case letters); `dest` must hold 33
// characters and the terminator. Returns `dest`.
void* CharcodeItoa(CHARCODE_FORMAT charCode, std::int32_t value, void* dest, int radix);
// Decimal number at the start (after white space), clamped to 32 bits.
std::int32_t CharcodeAtoi(CHARCODE_FORMAT charCode, const void* text);
// Decimal number at the start, wrapping modulo 2^64; 256 digits or more give -1.
std::int64_t CharcodeAtoi64(CHARCODE_FORMAT charCode, const void* text);

}  // namespace VuDav
