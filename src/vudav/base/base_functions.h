// The library's lowest layer: byte blocks, unsigned 128-bit arithmetic for
// time conversions, maths wrappers, the sine table, the one float-to-int
// helper every part uses, and the char-code-bound string wrappers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace VuDav {

// ---- byte blocks (a length of 0 does nothing) ----

// 0 when equal; at the first differing byte (unsigned) -1 when the first
// block's byte is the greater, 1 when it is the smaller. Callers test the
// result for zero only.
int CompareBytes(const void* first, const void* second, std::uint32_t length);
// Forward copy; the blocks must not overlap.
void CopyBytes(void* destination, const void* source, std::uint32_t length);
// Overlap-safe copy. 0.
int MoveBytes(void* destination, const void* source, std::uint32_t length);
// Fills with the low 8 bits of value.
void FillBytes(void* destination, int value, std::uint32_t length);
void FillDwords(void* destination, std::uint32_t value, std::uint32_t count);

// ---- unsigned 128-bit arithmetic ----

// Four 32-bit words, least significant first.
struct UINT128 {
    std::uint32_t Word[4];
};

void Multiply64By64To128(const std::uint64_t* a, const std::uint64_t* b, UINT128* result);
// floor(dividend / divisor), low 64 bits. A divisor of 0 gives 0.
void Divide128By64(const UINT128* dividend, const std::uint64_t* divisor, std::uint64_t* quotient);

// ---- float to int: the one place such conversions happen ----
//
// Truncation toward zero (or rounding to nearest, ties to even). NaN and
// values outside the target range give the x86 "integer indefinite" value
// (the type's minimum), the result the processor itself gives, so code that
// relied on it keeps its behaviour, without undefined behaviour in C++.
// Inline: mixers and converters call it once a sample.
inline std::int32_t TruncateToInt32(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(x);
}
inline std::int64_t TruncateToInt64(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<std::int64_t>(x);
}
// Truncation toward zero held to the int range, NaN giving 0: for positions
// and extents, where a value beyond the range must stay at its own end
// rather than jump to the other.
inline std::int32_t SaturateToInt32(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(x);
}
std::int32_t RoundToInt32(double x);
std::int64_t RoundToInt64(double x);

// ---- maths wrappers (float forms compute in double) ----

float SqrtFloat(float x);
double SqrtDouble(double x);
float PowFloat(float x, float y);
float ExpFloat(float x);
double Log10Double(double x);
float AcosFloat(float x);
double Atan2Double(double y, double x);
void SinCosFloat(float angle, float* outSin, float* outCos);
void SinCosDouble(double angle, double* outSin, double* outCos);
std::int64_t DoubleToInt64(double x);
void ConvertDouble4ToInt4(const double in[4], std::int32_t out[4]);
void ConvertFloat4ToInt4(const float in[4], std::int32_t out[4]);

// ---- sine table ----

inline constexpr int kSineTableSize = 65536;
// Fills the sine table. 0.
int InitializeBaseFunctions();
// Entry k = sin(2 pi k / 65536); the cosine is entry (k + 16384) & 0xFFFF.
const float* GetSineTable();
// The table index of an angle in radians (round to nearest, modulo 65536,
// right for negative angles too). Meant for angles in [-10, 10].
int GetSineTableIndex(float angle);

// The char-code state (current and wide char code, charset index) lives in
// charcode.h.

// ---- string functions bound to the current / the wide char code ----
//
// Each sets up the default char codes first when they are still unset.
// Sizes are in bytes, as for the string functions they forward to. The
// formatting wrappers are in format.h.

void AppendCharStringSafe(char* buffer, std::size_t bufferSize, const char* text);
int CompareCharString(const char* a, const char* b);
void CopyCharString(char* dest, const char* src);
void CopyCharStringSafe(char* dest, std::size_t destSize, const char* src);
int GetCharStringLength(const char* text);

char16_t* IntToWideString(std::int32_t value, char16_t* buffer, int radix);
void AppendWideString(char16_t* buffer, const char16_t* text);
void AppendWideStringSafe(char16_t* buffer, std::size_t bufferSize, const char16_t* text);
// The character is passed as 16 bits.
char16_t* FindWideStringChar(const char16_t* text, char16_t c);
int CompareWideString(const char16_t* a, const char16_t* b);
void CopyWideString(char16_t* dest, const char16_t* src);
void CopyWideStringSafe(char16_t* dest, std::size_t destSize, const char16_t* src);
// ASCII letters compared without case.
int CompareWideStringNoCase(const char16_t* a, const char16_t* b);
// At most `count` units; writes no terminator of its own.
void CopyWideStringCountSafe(char16_t* dest, std::size_t destSize, const char16_t* src, int count);
char16_t* FindWideSubstring(const char16_t* text, const char16_t* find);
char16_t* ToUpperWideString(char16_t* text);

}  // namespace VuDav
