// Char codes: the encodings every library text is tagged with, how one
// character is measured, decoded and encoded in each, and conversion of
// characters and whole strings between any two of them.
//
// A "character code" is what the decoders yield: the code page's own code
// for the double-byte code pages (lead * 256 + trail), the byte for the
// single-byte ones, the Unicode value for the UTF forms.
#pragma once
#include <cstddef>
#include <cstdint>

namespace VuDav {

using CHARCODE_FORMAT = int;

inline constexpr CHARCODE_FORMAT CHARCODE_SHIFTJIS = 932;
inline constexpr CHARCODE_FORMAT CHARCODE_GBK = 936;
inline constexpr CHARCODE_FORMAT CHARCODE_UHC = 949;
inline constexpr CHARCODE_FORMAT CHARCODE_BIG5 = 950;
inline constexpr CHARCODE_FORMAT CHARCODE_WINDOWS_1252 = 1252;
inline constexpr CHARCODE_FORMAT CHARCODE_ISO_8859_15 = 32764;
inline constexpr CHARCODE_FORMAT CHARCODE_ASCII = 32765;
inline constexpr CHARCODE_FORMAT CHARCODE_UTF16LE = 1200;
inline constexpr CHARCODE_FORMAT CHARCODE_UTF16BE = 1201;
inline constexpr CHARCODE_FORMAT CHARCODE_UTF32LE = 32766;
inline constexpr CHARCODE_FORMAT CHARCODE_UTF32BE = 32767;
inline constexpr CHARCODE_FORMAT CHARCODE_UTF8 = 65001;

// ---- Measuring, decoding, encoding one character -------------------------

// 1, 2 or 4; -1 for an unknown number.
int GetCharcodeUnitSize(CHARCODE_FORMAT charCode);
// Byte length of the character at `p` (1-6); -1 when its first unit cannot
// begin a character or the char code is unknown.
int GetCharBytes(const void* p, CHARCODE_FORMAT charCode);
// The character code at `p`. A terminator gives 0 with the unit size as
// length; a character that cannot begin gives 0 with length 0. Never reads
// past a terminator. `byteLength` may be null.
std::uint32_t GetCharCodeAt(const void* p, CHARCODE_FORMAT charCode, int* byteLength);
// As GetCharCodeAt; also adds the character's length in units to `*unitCounter`.
std::uint32_t GetCharCodeAtEx(const void* p, CHARCODE_FORMAT charCode, int* byteLength, int* unitCounter);
// Encodes `code` at `dest` (null: length only). Returns the byte length, 0
// when the code cannot be encoded in the char code.
int PutCharCode(std::uint32_t code, CHARCODE_FORMAT charCode, void* dest);
// As PutCharCode, but writes nothing and returns 0 when the character needs
// more than `room` bytes.
int PutCharCodeToBuffer(std::uint32_t code, CHARCODE_FORMAT charCode, void* dest, std::size_t room);

// ---- Walking strings -------------------------------------------------------

// Pointer to character number `index`; index == count gives the terminator,
// a larger index (or a character that cannot begin before it) null.
const void* GetCharPointerAtIndex(const void* text, CHARCODE_FORMAT charCode, int index);
// Characters before the terminator (or before a character that cannot begin).
int CountChars(const void* text, CHARCODE_FORMAT charCode);
// Decodes into one uint32 per character plus a closing 0 (null `dest`: size
// only). Stops at the terminator, a character that cannot begin, a decoded 0.
// Returns 4 * (codes + 1).
int DecodeToCodeArray(const void* text, CHARCODE_FORMAT charCode, std::uint32_t* dest);

// ---- Conversion ------------------------------------------------------------

// The code of the same character in `destCharCode`; 0 when it has none.
std::uint32_t ConvertCharcodeChar(std::uint32_t code, CHARCODE_FORMAT srcCharCode, CHARCODE_FORMAT destCharCode);
// Converts a string (`srcLength` in source units; negative: up to the
// terminator) and always terminates the destination. Returns the bytes
// written including the terminator (null `dest`: the bytes needed); 0 when
// the destination cannot hold the terminator; -1 when both char codes are
// the same unknown number.
int ConvertCharcodeString(const void* src, int srcLength, CHARCODE_FORMAT srcCharCode, void* dest,
                          std::size_t destSize, CHARCODE_FORMAT destCharCode);

// Chooses the default char codes from the system's OEM code page, once
// (nothing happens when a charset index is already set).
void SetupDefaultCharcode();

// ---- Process-wide char-code state ------------------------------------------

// The char code of texts crossing the library's narrow interface (0: not set).
CHARCODE_FORMAT GetCharCharcode();
// The char code of the library's wide texts (0: not set; 1200 once set).
CHARCODE_FORMAT GetWideCharCode();
// Stores the current char code and its charset index; the wide char code
// becomes 1200 when still 0.
void SetCharCharcode(CHARCODE_FORMAT charCode);
// Public setter used before the library starts. 0.
int SetLibraryCharCode(CHARCODE_FORMAT charCode);
int GetCharsetIndex();
void SetCharsetIndex(int index);
void SetWideCharCode(CHARCODE_FORMAT charCode);
// GetCharBytes with the char code first.
int GetCharByteLength(CHARCODE_FORMAT charCode, const void* p);
// The current / wide char code, set up from the defaults when still 0.
CHARCODE_FORMAT CurrentCharCode();
CHARCODE_FORMAT CurrentWideCharCode();

}  // namespace VuDav
