/*
 * Provides byte-block helpers, 128-bit multiply and divide built from 32-bit pieces, float-to-int
 * and maths wrappers, a sine lookup table, and string helpers. The string helpers pass either
 * CurrentCharCode() or CurrentWideCharCode() to the charcode routines, so their result follows
 * that current code. The sine table is filled by InitializeBaseFunctions, so GetSineTable must not
 * be read before that call.
 */
#include "vudav/base/base_functions.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "vudav/base/charcode.h"
#include "vudav/base/string_functions.h"

namespace VuDav {

// ---- byte blocks ----

int CompareBytes(const void* first, const void* second, std::uint32_t length) {
    const auto* a = static_cast<const std::uint8_t*>(first);
    const auto* b = static_cast<const std::uint8_t*>(second);
    for (std::uint32_t i = 0; i < length; ++i) {
        // The sign is set from the first differing byte: -1 when that byte of first is greater, 1
        // when smaller, 0 when all length bytes match or length is 0.
        if (a[i] != b[i]) return a[i] > b[i] ? -1 : 1;
    }
    return 0;
}

void CopyBytes(void* destination, const void* source, std::uint32_t length) {
    // memmove rather than memcpy: a caller that breaks the no-overlap rule
    // still gets a defined copy.
    if (length != 0) std::memmove(destination, source, length);
}

int MoveBytes(void* destination, const void* source, std::uint32_t length) {
    if (length != 0) std::memmove(destination, source, length);
    return 0;
}

void FillBytes(void* destination, int value, std::uint32_t length) {
    if (length != 0) std::memset(destination, value & 0xFF, length);
}

void FillDwords(void* destination, std::uint32_t value, std::uint32_t count) {
    auto* out = static_cast<std::uint8_t*>(destination);
    // Each value is stored with memcpy in native byte order, so the destination need not be 4-byte
    // aligned.
    for (std::uint32_t i = 0; i < count; ++i) std::memcpy(out + 4 * static_cast<std::size_t>(i), &value, 4);
}

// ---- 128-bit arithmetic ----

void Multiply64By64To128(const std::uint64_t* a, const std::uint64_t* b, UINT128* result) {
    // Splitting each operand into 32-bit halves keeps every partial product below 2^64, so it
    // cannot overflow.
    const std::uint64_t aL = *a & 0xFFFFFFFFu, aH = *a >> 32;
    const std::uint64_t bL = *b & 0xFFFFFFFFu, bH = *b >> 32;
    std::uint64_t words[4] = {0, 0, 0, 0};
    // Adds a 64-bit partial product at a word offset, carrying upwards.
    auto add = [&words](std::uint64_t product, int offset) {
        // The product is added 32 bits at a time, and the high half plus the word's own carry
        // moves up to the next word.
        std::uint64_t carry = product;
        for (int w = offset; w < 4 && carry != 0; ++w) {
            const std::uint64_t sum = words[w] + (carry & 0xFFFFFFFFu);
            words[w] = sum & 0xFFFFFFFFu;
            carry = (carry >> 32) + (sum >> 32);
        }
    };
    add(aL * bL, 0);
    add(aL * bH, 1);
    add(aH * bL, 1);
    // Example: a = b = 2^32 gives aH = bH = 1, so only this product adds 1 at word 2, and the
    // result is 2^64.
    add(aH * bH, 2);
    for (int w = 0; w < 4; ++w) result->Word[w] = static_cast<std::uint32_t>(words[w]);
}

void Divide128By64(const UINT128* dividend, const std::uint64_t* divisor, std::uint64_t* quotient) {
    const std::uint64_t d = *divisor;
    if (d == 0) {
        // The callers never divide by zero; a defined 0 beats a hang.
        *quotient = 0;
        return;
    }
    const std::uint64_t high = (static_cast<std::uint64_t>(dividend->Word[3]) << 32) | dividend->Word[2];
    const std::uint64_t low = (static_cast<std::uint64_t>(dividend->Word[1]) << 32) | dividend->Word[0];
    // Shift-and-subtract, one dividend bit at a time; quotient bits above 63
    // are dropped, so the result is the true quotient modulo 2^64.
    std::uint64_t remainder = 0;
    std::uint64_t q = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const std::uint64_t next = bit >= 64 ? (high >> (bit - 64)) & 1 : (low >> bit) & 1;
        // A set top bit means the shifted remainder is at least 2^64, so it surely exceeds d. The
        // unsigned subtraction then wraps back to the correct value.
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | next;
        if (carry || remainder >= d) {
            remainder -= d;
            // Example: dividend 2^64 (Word[2] = 1) with divisor 2 sets only bit 63, giving a
            // quotient of 2^63.
            if (bit < 64) q |= std::uint64_t{1} << bit;
        }
    }
    *quotient = q;
}

// ---- float to int ----

std::int32_t RoundToInt32(double x) { return TruncateToInt32(std::nearbyint(x)); }
// nearbyint rounds in the current floating-point mode. In the default mode, halves go to even, so
// 2.5 becomes 2 before the truncating conversion.
std::int64_t RoundToInt64(double x) { return TruncateToInt64(std::nearbyint(x)); }

// ---- maths wrappers ----

float SqrtFloat(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
double SqrtDouble(double x) { return std::sqrt(x); }
float PowFloat(float x, float y) { return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y))); }
float ExpFloat(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
double Log10Double(double x) { return std::log10(x); }
float AcosFloat(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
double Atan2Double(double y, double x) { return std::atan2(y, x); }

void SinCosFloat(float angle, float* outSin, float* outCos) {
    // The float is widened and sin and cos are taken in double precision, and each result is
    // narrowed back to float.
    const double a = angle;
    *outSin = static_cast<float>(std::sin(a));
    *outCos = static_cast<float>(std::cos(a));
}

void SinCosDouble(double angle, double* outSin, double* outCos) {
    *outSin = std::sin(angle);
    *outCos = std::cos(angle);
}

std::int64_t DoubleToInt64(double x) { return TruncateToInt64(x); }

void ConvertDouble4ToInt4(const double in[4], std::int32_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = TruncateToInt32(in[i]);
}

void ConvertFloat4ToInt4(const float in[4], std::int32_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = TruncateToInt32(in[i]);
}

// ---- sine table ----

namespace {
float g_sineTable[kSineTableSize];
}

int InitializeBaseFunctions() {
    for (int k = 0; k < kSineTableSize; ++k) {
        // The angle is formed in single precision on purpose: the entries
        // must be the same values everywhere the table is rebuilt.
        const float angle = ((static_cast<float>(k) * 3.14159274f) * 2.0f) * 1.52587890625e-05f;
        g_sineTable[k] = static_cast<float>(std::sin(static_cast<double>(angle)));
    }
    return 0;
}

const float* GetSineTable() { return g_sineTable; }

int GetSineTableIndex(float angle) {
    // Adding 1.5 x 2^23 rounds to an integer held in the low mantissa bits,
    // negative angles included.
    const float sum = angle * 10430.378f + 12582912.0f;
    // The mask keeps the index in 0..65535 and wraps negatives. Example: -pi/2 gives a sum of
    // 12582912 - 16384, whose low 16 bits are 49152.
    return static_cast<int>(std::bit_cast<std::uint32_t>(sum) & 0xFFFFu);
}

// ---- string wrappers ----

void AppendCharStringSafe(char* buffer, std::size_t bufferSize, const char* text) {
    CharcodeStrcatS(CurrentCharCode(), buffer, bufferSize, text);
}
int CompareCharString(const char* a, const char* b) { return CharcodeStrcmp(CurrentCharCode(), a, b); }
void CopyCharString(char* dest, const char* src) { CharcodeStrcpy(CurrentCharCode(), dest, src); }
void CopyCharStringSafe(char* dest, std::size_t destSize, const char* src) {
    CharcodeStrcpyS(CurrentCharCode(), dest, destSize, src);
}
int GetCharStringLength(const char* text) { return CharcodeStrlen(CurrentCharCode(), text); }

char16_t* IntToWideString(std::int32_t value, char16_t* buffer, int radix) {
    return static_cast<char16_t*>(CharcodeItoa(CurrentWideCharCode(), value, buffer, radix));
}
void AppendWideString(char16_t* buffer, const char16_t* text) { CharcodeStrcat(CurrentWideCharCode(), buffer, text); }
void AppendWideStringSafe(char16_t* buffer, std::size_t bufferSize, const char16_t* text) {
    CharcodeStrcatS(CurrentWideCharCode(), buffer, bufferSize, text);
}
char16_t* FindWideStringChar(const char16_t* text, char16_t c) {
    return static_cast<char16_t*>(CharcodeStrchr(CurrentWideCharCode(), text, c));
}
int CompareWideString(const char16_t* a, const char16_t* b) { return CharcodeStrcmp(CurrentWideCharCode(), a, b); }
void CopyWideString(char16_t* dest, const char16_t* src) { CharcodeStrcpy(CurrentWideCharCode(), dest, src); }
void CopyWideStringSafe(char16_t* dest, std::size_t destSize, const char16_t* src) {
    CharcodeStrcpyS(CurrentWideCharCode(), dest, destSize, src);
}
int CompareWideStringNoCase(const char16_t* a, const char16_t* b) {
    return CharcodeStricmp(CurrentWideCharCode(), a, b);
}
void CopyWideStringCountSafe(char16_t* dest, std::size_t destSize, const char16_t* src, int count) {
    CharcodeStrncpyS(CurrentWideCharCode(), dest, destSize, src, count);
}
char16_t* FindWideSubstring(const char16_t* text, const char16_t* find) {
    return static_cast<char16_t*>(CharcodeStrstr(CurrentWideCharCode(), text, find));
}
char16_t* ToUpperWideString(char16_t* text) {
    return static_cast<char16_t*>(CharcodeStrupr(CurrentWideCharCode(), text));
}

}  // namespace VuDav
