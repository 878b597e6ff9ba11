#include "vudav/base/format.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/base/memory.h"
#include "vudav/base/text_unit.h"

namespace VuDav {

namespace {

// Format work copies up to this many bytes of codes stay on the stack.
constexpr std::size_t kCodeStackBytes = 4096;
constexpr std::size_t kCodeStackLimit = kCodeStackBytes - 64;
// String conversions up to this many bytes stay on the stack.
constexpr std::size_t kStringStackBytes = 512;
// Beyond this many digits the fraction of any double has become exactly 0
// (each step of the digit loop drops at least one low bit), so later digits
// are zeros and never round: they are emitted as a run instead of stored.
constexpr int kMaxGeneratedDigits = 1100;

const char kLowerDigits[] = "0123456789abcdef";
// "00" to "99".
const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
const char kUpperDigits[] = "0123456789ABCDEF";

const char* const kNanTexts[7] = {"1", "1.", "1.$", "1.#R", "1.#QO", "1.#QNB", "1.#QNAN"};
const char* const kInfTexts[6] = {"1", "1.", "1.$", "1.#J", "1.#IO", "1.#INF"};

// The output buffer with its room rule: a piece goes in only when it fits
// together with the terminator, and once no more than the terminator's room
// is left, formatting stops.
// memcpy, with the short copies most texts make done in place: two
// overlapping words read and write only the bytes inside the range.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else if (n >= 2) {
        std::uint16_t a, b;
        std::memcpy(&a, from, 2);
        std::memcpy(&b, from + n - 2, 2);
        std::memcpy(to, &a, 2);
        std::memcpy(to + n - 2, &b, 2);
    } else if (n == 1) {
        to[0] = from[0];
    }
}

struct Output {
    std::uint8_t* Buffer;
    // Bytes the text may take: the buffer's less the terminator's.
    std::int64_t Limit;
    std::int64_t Used = 0;
    CHARCODE_FORMAT Code;
    int Unit;
    bool Full = false;

    bool Put(std::uint32_t code) {
        if (Full) return false;
        if (code < 0x80 && Unit == 1) {
            // Every one-byte char code writes ASCII as itself.
            if (Limit - Used < 1) {
                Full = true;
                return false;
            }
            Buffer[Used++] = static_cast<std::uint8_t>(code);
        } else {
            const int n = PutCharCode(code, Code, nullptr);
            if (n == 0) return true;  // cannot be encoded in this char code: dropped
            if (Limit - Used < n) {
                Full = true;
                return false;
            }
            PutCharCode(code, Code, Buffer + Used);
            Used += n;
        }
        if (Used >= Limit) Full = true;
        return true;
    }

    // How many one-unit ASCII codes of a run of `count` go in by the room
    // rule; marks the output full as Put would. Only for one-unit outputs.
    std::int64_t AsciiRoom(std::int64_t count) {
        const std::int64_t fit = Limit - Used;
        const std::int64_t n = count < fit ? (count > 0 ? count : 0) : (fit > 0 ? fit : 0);
        if (n < count || Used + n >= Limit) Full = true;
        return n;
    }

    void Fill(std::uint32_t code, std::int64_t count) {
        if (Unit == 1 && code < 0x80) {
            if (Full || count <= 0) return;
            const std::int64_t n = AsciiRoom(count);
            std::memset(Buffer + Used, static_cast<int>(code), static_cast<std::size_t>(n));
            Used += n;
            return;
        }
        while (count-- > 0 && Put(code)) {
        }
    }

    // ASCII text; `text` holds no code of 0x80 or above.
    void PutAscii(const char* text, std::int64_t length) {
        if (Unit == 1) {
            if (Full || length <= 0) return;
            const std::int64_t n = AsciiRoom(length);
            CopyBytes(Buffer + Used, reinterpret_cast<const std::uint8_t*>(text), static_cast<std::size_t>(n));
            Used += n;
            return;
        }
        for (std::int64_t i = 0; i < length && Put(static_cast<std::uint8_t>(text[i])); ++i) {
        }
    }

    // Raw units of the output char code.
    void PutUnits(const std::uint8_t* units, std::int64_t count) {
        if (Full || count <= 0) return;
        // Most outputs have one-byte units: no division for them.
        const std::int64_t fit = Unit == 1 ? Limit - Used : (Limit - Used) / Unit;
        const std::int64_t n = count < fit ? count : fit;
        if (n > 0) {
            CopyBytes(Buffer + Used, units, static_cast<std::size_t>(n * Unit));
            Used += n * Unit;
        }
        if (n < count || Used >= Limit) Full = true;
    }
};

struct ArgCursor {
    const FORMAT_ARG* Args;
    int Count;
    int Next = 0;
    const FORMAT_ARG* Take() { return Next < Count ? &Args[Next++] : nullptr; }
};

std::uint64_t RawBits(const FORMAT_ARG* arg) {
    if (arg == nullptr) return 0;
    switch (arg->ArgKind) {
        case FORMAT_ARG::KIND_INT: return static_cast<std::uint64_t>(arg->Int);
        case FORMAT_ARG::KIND_DOUBLE: return std::bit_cast<std::uint64_t>(arg->Double);
        default: return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(arg->Pointer));
    }
}

// The value %p prints: pointer-sized for pointers, an integer as wide as
// its type (zero-extended).
std::uint64_t PointerValue(const FORMAT_ARG* arg) {
    std::uint64_t v = RawBits(arg);
    if (arg != nullptr && arg->ArgKind == FORMAT_ARG::KIND_INT && arg->Size < 8) v &= (std::uint64_t{1} << (8 * arg->Size)) - 1;
    return v;
}

double ReadDouble(const FORMAT_ARG* arg) {
    if (arg != nullptr && arg->ArgKind == FORMAT_ARG::KIND_DOUBLE) return arg->Double;
    return std::bit_cast<double>(RawBits(arg));
}

// A text argument that may be read in units of `unit` bytes, else null.
const void* ReadText(const FORMAT_ARG* arg, int unit) {
    if (arg == nullptr || arg->ArgKind != FORMAT_ARG::KIND_TEXT || arg->Size != unit) return nullptr;
    return arg->Pointer;
}

// Units before the terminator, looking at no more than `limit` units.
std::int64_t UnitLength(const void* text, int unit, std::int64_t limit) {
    const auto* p = static_cast<const std::uint8_t*>(text);
    if (unit == 1) {
        const std::size_t max = static_cast<std::size_t>(limit);
        return static_cast<std::int64_t>(strnlen(reinterpret_cast<const char*>(p), max));
    }
    std::int64_t n = 0;
    while (n < limit && LoadTextUnit(p + n * unit, unit) != 0) ++n;
    return n;
}

enum Length { LEN_NONE, LEN_H, LEN_L, LEN_LL, LEN_W, LEN_I, LEN_I32, LEN_I64 };

struct Spec {
    bool Left = false, Zero = false, Plus = false, Space = false, Alt = false;
    std::int64_t Width = -1;
    std::int64_t Precision = -1;
    Length Len = LEN_NONE;
};

// Digit of a generated floating value, kept inside the digit table even
// for values the loop never produces.
int DigitOf(double d, int base) {
    const std::int32_t v = TruncateToInt32(d);
    return v < 0 || v >= base ? 0 : v;
}

// Text of a floating conversion: a head, a run of '0' too long to store, a
// tail (the exponent).
struct FloatText {
    char Head[kMaxGeneratedDigits + 512];
    int HeadLength = 0;
    std::int64_t Zeros = 0;
    char Tail[16];
    int TailLength = 0;

    void Add(char c) {
        if (Zeros == 0 && TailLength == 0) {
            if (HeadLength < static_cast<int>(sizeof Head)) Head[HeadLength++] = c;
        } else if (TailLength < static_cast<int>(sizeof Tail)) {
            Tail[TailLength++] = c;
        }
    }
    void AddZeros(std::int64_t n) {
        if (n <= 0) return;
        if (TailLength == 0 && Zeros == 0 && n <= static_cast<std::int64_t>(sizeof Head) - 32 - HeadLength) {
            for (std::int64_t i = 0; i < n; ++i) Head[HeadLength++] = '0';
        } else {
            Zeros += n;
        }
    }
    std::int64_t Length() const { return HeadLength + Zeros + TailLength; }
};

// The floating remainder; the common cases are answered without the call,
// with the same (exact) result.
double Remainder(double x, double m) {
    if (x >= 0 && x < m) return x;
    if (m == 1.0 && x >= 0 && x < 4503599627370496.0) return x - std::trunc(x);
    return std::fmod(x, m);
}

struct Normalised {
    double M;
    int X;
    double S;
};

Normalised NormaliseDecimal(double v) {
    Normalised n{v, 0, 1.0};
    if (n.M != 0) {
        while (n.M < 1) {
            n.M *= 10;
            n.S /= 10;
            --n.X;
        }
        while (n.M >= 10) {
            n.M /= 10;
            n.S *= 10;
            ++n.X;
        }
    }
    return n;
}

// The digit loop: `count` digits of base `base` from the fraction `f`,
// dividing `s` by the base per digit. Returns the fraction left.
double DigitLoop(double f, int count, int base, double* s, char* digits) {
    const double b = base;
    for (int k = 0; k < count; ++k) {
        *s /= b;
        const double t = f * b;
        const double d = std::trunc(Remainder(t, b));
        f = t - d;
        digits[k] = static_cast<char>(DigitOf(d, base));
    }
    return f;
}

bool NeedsRounding(double f, int base) {
    const double b = base;
    return Remainder(f * b, b) > b / 2;
}

struct Scientific {
    double Value;  // the value the digits were made from
    Normalised N;
    int First;  // the digit before the point
};

// The leading digit and `generated` decimal digits after it of `v` in
// scientific form, rounded once: a value that rounds up is raised by one
// unit of the last digit and its digits made again. Forced inline: made as
// a call, it left the float conversions several per cent slower.
[[gnu::always_inline]] inline Scientific ScientificDigits(double v, int generated, char* digits) {
    bool rounded = false;
    for (;;) {
        Normalised n = NormaliseDecimal(v);
        const int first = DigitOf(std::trunc(n.M), 10);
        const double f = DigitLoop(Remainder(n.M, 1.0), generated, 10, &n.S, digits);
        // A value that would round past the largest double keeps its
        // unrounded digits: infinity has no digits to make.
        if (!rounded && NeedsRounding(f, 10) && std::isfinite(v + n.S)) {
            v += n.S;
            rounded = true;
            continue;
        }
        return {v, n, first};
    }
}

void AddExponent3(FloatText& text, int exponent, bool upper) {
    text.Add(upper ? 'E' : 'e');
    text.Add(exponent < 0 ? '-' : '+');
    const int e = exponent < 0 ? -exponent : exponent;
    text.Add(static_cast<char>('0' + (e / 100) % 10));
    text.Add(static_cast<char>('0' + (e / 10) % 10));
    text.Add(static_cast<char>('0' + e % 10));
}

void FormatExpDigits(FloatText& text, double value, std::int64_t precision, bool alt, bool upper) {
    const int generated = precision < kMaxGeneratedDigits ? static_cast<int>(precision) : kMaxGeneratedDigits;
    char digits[kMaxGeneratedDigits];
    const Scientific sci = ScientificDigits(value, generated, digits);
    text.Add(static_cast<char>('0' + sci.First));
    if (precision >= 1 || alt) text.Add('.');
    for (int k = 0; k < generated; ++k) text.Add(static_cast<char>('0' + digits[k]));
    text.AddZeros(precision - generated);
    AddExponent3(text, sci.N.X, upper);
}

void FormatFixedDigits(FloatText& text, double value, std::int64_t precision, bool alt) {
    const int generated = precision < kMaxGeneratedDigits ? static_cast<int>(precision) : kMaxGeneratedDigits;
    char digits[kMaxGeneratedDigits];
    char integer[400];
    int integerCount = 0;
    double v = value;
    bool rounded = false;
    for (;;) {
        const double fraction = Remainder(v, 1.0);
        double whole = v - fraction;
        integerCount = 0;
        if (v < 1) {
            integer[integerCount++] = 0;
        } else {
            while (whole >= 1 && integerCount < static_cast<int>(sizeof integer)) {
                const double d = std::trunc(Remainder(whole, 10.0));
                integer[integerCount++] = static_cast<char>(DigitOf(d, 10));
                whole = (whole - d) / 10;
            }
        }
        double s = 1.0;
        const double f = DigitLoop(fraction, generated, 10, &s, digits);
        if (!rounded && NeedsRounding(f, 10)) {
            v += s;
            rounded = true;
            continue;
        }
        break;
    }
    for (int k = integerCount - 1; k >= 0; --k) text.Add(static_cast<char>('0' + integer[k]));
    if (precision >= 1 || alt) text.Add('.');
    for (int k = 0; k < generated; ++k) text.Add(static_cast<char>('0' + digits[k]));
    text.AddZeros(precision - generated);
}

void FormatGeneralDigits(FloatText& text, double value, std::int64_t precision, bool alt, bool upper) {
    const std::int64_t p = precision < 0 ? 6 : precision == 0 ? 1 : precision;
    const std::int64_t after = p - 1;
    const int generated = after < kMaxGeneratedDigits ? static_cast<int>(after) : kMaxGeneratedDigits;
    char digits[kMaxGeneratedDigits];
    const Scientific sci = ScientificDigits(value, generated, digits);
    int last = -1;  // index of the last nonzero digit after the first
    for (int k = 0; k < generated; ++k)
        if (digits[k] != 0) last = k;
    const std::int64_t x = sci.N.X;
    if (x < -4 || x >= p) {
        text.Add(static_cast<char>('0' + sci.First));
        const std::int64_t count = alt ? after : last + 1;
        if (count >= 1 || alt) text.Add('.');
        const int stored = count < generated ? static_cast<int>(count) : generated;
        for (int k = 0; k < stored; ++k) text.Add(static_cast<char>('0' + digits[k]));
        text.AddZeros(count - stored);
        AddExponent3(text, sci.N.X, upper);
        return;
    }
    std::int64_t fixed;
    if (x >= 0) {
        fixed = alt ? p - x - 1 : last - x + 1;
        if (fixed < 0) fixed = 0;
    } else {
        fixed = p - x - 1;
        if (!alt && last - x + 1 < fixed) fixed = last - x + 1;
    }
    // From the value itself: the scientific digits above were rounded once
    // already, and rounding their value again at fewer places could carry
    // twice (12345.678 became 12345.8).
    FormatFixedDigits(text, value, fixed, alt);
}

void FormatHexFloatDigits(FloatText& text, double value, std::int64_t precision, bool alt, bool upper) {
    const int generated = precision < kMaxGeneratedDigits ? static_cast<int>(precision) : kMaxGeneratedDigits;
    char digits[kMaxGeneratedDigits];
    const char* table = upper ? kUpperDigits : kLowerDigits;
    double v = value;
    bool rounded = false;
    double m;
    int x;
    int first;
    for (;;) {
        m = v;
        x = 0;
        double s = 1.0;
        if (m != 0) {
            while (m < 1) {
                m *= 2;
                s /= 2;
                --x;
            }
            while (m >= 2) {
                m /= 2;
                s *= 2;
                ++x;
            }
        }
        first = DigitOf(std::trunc(m), 16);
        const double f = DigitLoop(Remainder(m, 1.0), generated, 16, &s, digits);
        if (!rounded && NeedsRounding(f, 16) && std::isfinite(v + s)) {
            v += s;
            rounded = true;
            continue;
        }
        break;
    }
    text.Add('0');
    text.Add('x');
    text.Add(table[first]);
    if (precision >= 1 || alt) text.Add('.');
    for (int k = 0; k < generated; ++k) text.Add(table[static_cast<int>(digits[k])]);
    text.AddZeros(precision - generated);
    text.Add(upper ? 'P' : 'p');
    text.Add(x < 0 ? '-' : '+');
    char exponent[8];
    int count = 0;
    unsigned e = x < 0 ? static_cast<unsigned>(-x) : static_cast<unsigned>(x);
    do {
        exponent[count++] = static_cast<char>('0' + e % 10);
        e /= 10;
    } while (e != 0);
    while (count > 0) text.Add(exponent[--count]);
}

// The sign a signed conversion writes before its digits, or 0 for none.
char SignOf(bool negative, const Spec& spec) {
    if (negative) return '-';
    if (spec.Plus) return '+';
    if (spec.Space) return ' ';
    return 0;
}

// Writes a field: sign, prefix and body with `padding` codes of fill,
// spaces after the body when left-aligned, zeros between prefix and body
// when zero-filled, spaces before all else otherwise.
template <typename Body>
void PutField(Output& out, bool left, bool zeroFill, char sign, const char* prefix, int prefixLength,
              std::int64_t padding, Body body) {
    if (left) {
        if (sign) out.Put(sign);
        out.PutAscii(prefix, prefixLength);
        body();
        out.Fill(' ', padding);
    } else if (zeroFill) {
        if (sign) out.Put(sign);
        out.PutAscii(prefix, prefixLength);
        out.Fill('0', padding);
        body();
    } else {
        out.Fill(' ', padding);
        if (sign) out.Put(sign);
        out.PutAscii(prefix, prefixLength);
        body();
    }
}

// The text of a NaN or an infinity for precision p.
void FormatSpecialFloatText(FloatText& text, bool isNan, std::int64_t p, bool alt, bool zeroFill) {
    if (p == 0) {
        text.Add('1');
        if (alt) text.Add('.');
        return;
    }
    const char* row = isNan ? kNanTexts[(p < 5 ? p : 5) + 1] : kInfTexts[(p < 4 ? p : 4) + 1];
    const int length = static_cast<int>(std::strlen(row));
    for (int i = 0; i < length; ++i) text.Add(row[i]);
    if (zeroFill) text.AddZeros(p - (length - 2));
}

void FormatFloatConversion(Output& out, const Spec& spec, std::uint32_t conversion, const FORMAT_ARG* arg) {
    const double value = ReadDouble(arg);
    const bool isNan = std::isnan(value);
    const bool isInf = std::isinf(value);
    const char sign = SignOf(!isNan && value < 0, spec);
    const double magnitude = std::fabs(value);
    const bool upper = conversion == 'E' || conversion == 'G' || conversion == 'A';
    FloatText text;
    if (isNan || isInf) {
        const std::int64_t p = spec.Precision < 0 ? 6 : spec.Precision;
        switch (conversion) {
            case 'e':
            case 'E':
                FormatSpecialFloatText(text, isNan, p, spec.Alt, true);
                AddExponent3(text, 0, upper);
                break;
            case 'f': FormatSpecialFloatText(text, isNan, p, spec.Alt, true); break;
            case 'g':
            case 'G': {
                const std::int64_t gp = spec.Precision < 0 ? 5 : spec.Precision == 0 ? 0 : spec.Precision - 1;
                FormatSpecialFloatText(text, isNan, gp, spec.Alt, false);
                break;
            }
            default:
                text.Add('0');
                text.Add('x');
                FormatSpecialFloatText(text, isNan, p, spec.Alt, true);
                text.Add(upper ? 'P' : 'p');
                text.Add('+');
                text.Add('0');
                break;
        }
    } else {
        const std::int64_t p = spec.Precision < 0 ? 6 : spec.Precision;
        switch (conversion) {
            case 'e':
            case 'E': FormatExpDigits(text, magnitude, p, spec.Alt, upper); break;
            case 'f': FormatFixedDigits(text, magnitude, p, spec.Alt); break;
            case 'g':
            case 'G': FormatGeneralDigits(text, magnitude, spec.Precision, spec.Alt, upper); break;
            default: FormatHexFloatDigits(text, magnitude, p, spec.Alt, upper); break;
        }
    }
    std::int64_t padding = (spec.Width < 0 ? 0 : spec.Width) - (sign ? 1 : 0) - text.Length();
    if (padding < 0) padding = 0;
    PutField(out, spec.Left, spec.Zero, sign, nullptr, 0, padding, [&] {
        out.PutAscii(text.Head, text.HeadLength);
        out.Fill('0', text.Zeros);
        out.PutAscii(text.Tail, text.TailLength);
    });
}

void FormatIntegerConversion(Output& out, const Spec& spec, std::uint32_t conversion, const FORMAT_ARG* arg) {
    const bool wide64 = spec.Len == LEN_LL || spec.Len == LEN_I64;
    const std::uint64_t raw = conversion == 'p' ? PointerValue(arg) : RawBits(arg);
    std::uint64_t magnitude = 0;
    bool negative = false;
    const bool isSigned = conversion == 'd' || conversion == 'i';
    if (isSigned) {
        std::int64_t v;
        if (wide64) {
            v = static_cast<std::int64_t>(raw);
        } else if (spec.Len == LEN_H) {
            v = static_cast<std::int16_t>(raw);
        } else {
            v = static_cast<std::int32_t>(raw);
        }
        negative = v < 0;
        magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    } else if (conversion == 'p') {
        magnitude = raw;
    } else if (wide64) {
        magnitude = raw;
    } else if (spec.Len == LEN_H) {
        magnitude = static_cast<std::uint16_t>(raw);
    } else {
        magnitude = static_cast<std::uint32_t>(raw);
    }
    const int base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X' || conversion == 'p') ? 16 : 10;
    const bool upper = conversion == 'X' || conversion == 'p';
    const char* table = upper ? kUpperDigits : kLowerDigits;
    // Written back to front into the end of `digits`.
    char digits[24];
    char* const end = digits + sizeof digits;
    char* first = end;
    switch (base) {
        case 16:
            do {
                *--first = table[magnitude & 15];
                magnitude >>= 4;
            } while (magnitude != 0);
            break;
        case 8:
            do {
                *--first = table[magnitude & 7];
                magnitude >>= 3;
            } while (magnitude != 0);
            break;
        default: {
            // Two digits per division; 32-bit divisions once the value fits.
            while (magnitude > 0xFFFFFFFFu) {
                const auto pair = static_cast<unsigned>(magnitude % 100);
                magnitude /= 100;
                first -= 2;
                std::memcpy(first, kDigitPairs + 2 * pair, 2);
            }
            auto m32 = static_cast<std::uint32_t>(magnitude);
            while (m32 >= 100) {
                const std::uint32_t pair = m32 % 100;
                m32 /= 100;
                first -= 2;
                std::memcpy(first, kDigitPairs + 2 * pair, 2);
            }
            if (m32 >= 10) {
                first -= 2;
                std::memcpy(first, kDigitPairs + 2 * m32, 2);
            } else {
                *--first = static_cast<char>('0' + m32);
            }
            break;
        }
    }
    const int count = static_cast<int>(end - first);
    const std::int64_t precision = conversion == 'p' ? 8 : spec.Precision < 0 ? 1 : spec.Precision;
    const std::int64_t precisionZeros = precision > count ? precision - count : 0;
    const char sign = isSigned ? SignOf(negative, spec) : 0;
    char prefix[2];
    int prefixLength = 0;
    if (spec.Alt) {
        if (base == 8) {
            prefix[prefixLength++] = '0';
        } else if (base == 16) {
            prefix[prefixLength++] = '0';
            prefix[prefixLength++] = upper ? 'X' : 'x';
        }
    }
    const bool zeroPad = spec.Zero && !spec.Left && spec.Precision < 0;
    std::int64_t padding = (spec.Width < 0 ? 0 : spec.Width) - precisionZeros - (sign ? 1 : 0) - prefixLength - count;
    if (padding < 0) padding = 0;
    PutField(out, spec.Left, zeroPad, sign, prefix, prefixLength, padding, [&] {
        out.Fill('0', precisionZeros);
        out.PutAscii(first, count);
    });
}

void FormatCharConversion(Output& out, const Spec& spec, CHARCODE_FORMAT argCode, const FORMAT_ARG* arg) {
    std::uint32_t code = static_cast<std::uint32_t>(RawBits(arg));
    switch (GetCharcodeUnitSize(argCode)) {
        case 1: code &= 0xFF; break;
        case 2: code &= 0xFFFF; break;
        case 4: break;
        default: code = 0; break;
    }
    if (argCode != out.Code) code = ConvertCharcodeChar(code, argCode, out.Code);
    const std::int64_t padding = spec.Width > 1 ? spec.Width - 1 : 0;
    PutField(out, spec.Left, spec.Zero, 0, nullptr, 0, padding, [&] { out.Put(code); });
}

// A string's units with its field's padding.
void PutStringField(Output& out, const Spec& spec, const std::uint8_t* units, std::int64_t length) {
    const std::int64_t padding = spec.Width > length ? spec.Width - length : 0;
    if (out.Unit == 1 && !out.Full && out.Used + padding + length < out.Limit) {
        // The whole field fits with room to spare, so no piece of it can
        // fill the output: written without the piece by piece room rule.
        std::uint8_t* to = out.Buffer + out.Used;
        if (padding > 0 && !spec.Left) {
            std::memset(to, spec.Zero ? '0' : ' ', static_cast<std::size_t>(padding));
            to += padding;
        }
        CopyBytes(to, units, static_cast<std::size_t>(length));
        if (padding > 0 && spec.Left) std::memset(to + length, ' ', static_cast<std::size_t>(padding));
        out.Used += padding + length;
        return;
    }
    PutField(out, spec.Left, spec.Zero, 0, nullptr, 0, padding, [&] { out.PutUnits(units, length); });
}

// A string in another char code than the output's, converted first. Kept
// out of line: its work buffer would otherwise weigh on every string of the
// output's own code.
[[gnu::noinline]] void FormatConvertedString(Output& out, const Spec& spec, CHARCODE_FORMAT argCode,
                                             const void* text, int argUnit) {
    const std::int64_t sourceUnits = UnitLength(text, argUnit, INT64_MAX);
    if (sourceUnits > 0x7FFFFFFE / 8 / 4) return;  // larger than any text the library hands over
    const std::size_t bytes = static_cast<std::size_t>(sourceUnits + 1) * static_cast<std::size_t>(out.Unit) * 8;
    std::uint8_t stackBuffer[kStringStackBytes];
    void* heapBuffer = nullptr;
    void* work = stackBuffer;
    if (bytes > kStringStackBytes) {
        heapBuffer = AllocMemoryTracked(bytes, "VdChar", __LINE__);
        if (heapBuffer == nullptr) return;
        work = heapBuffer;
    }
    ConvertCharcodeString(text, -1, argCode, work, bytes, out.Code);
    std::int64_t length = UnitLength(work, out.Unit, static_cast<std::int64_t>(bytes / out.Unit));
    if (spec.Precision >= 0 && spec.Precision < length) length = spec.Precision;
    PutStringField(out, spec, static_cast<const std::uint8_t*>(work), length);
    if (heapBuffer != nullptr) FreeMemoryTracked(heapBuffer);
}

void FormatStringConversion(Output& out, const Spec& spec, CHARCODE_FORMAT argCode, const FORMAT_ARG* arg) {
    if (argCode == out.Code) {
        const void* text = ReadText(arg, out.Unit);
        if (text == nullptr) return;
        // With a precision no more than that many units are looked at.
        const std::int64_t length = UnitLength(text, out.Unit, spec.Precision >= 0 ? spec.Precision : INT64_MAX);
        PutStringField(out, spec, static_cast<const std::uint8_t*>(text), length);
        return;
    }
    const int argUnit = GetCharcodeUnitSize(argCode);
    if (argUnit <= 0) return;
    const void* text = ReadText(arg, argUnit);
    if (text == nullptr) return;
    FormatConvertedString(out, spec, argCode, text, argUnit);
}

bool IsDigit(std::uint32_t c) { return c >= '0' && c <= '9'; }

// What FormatConversion returns on a byte of 0x80 or above in a format read
// as bytes.
constexpr int kNotAscii = -2;

// What an ASCII code is to the conversion parser, looked up once a code
// instead of tested against each kind in turn.
enum CodeClass : std::uint8_t {
    kOtherCode,  // a conversion letter or a code that breaks the conversion
    kEndCode,
    kFlagCode,
    kDigitCode,
    kStarCode,
    kDotCode,
    kLengthICode,
    kLengthHWCode,
    kLengthLCode,
};

constexpr std::array<CodeClass, 0x80> kCodeClasses = [] {
    std::array<CodeClass, 0x80> t{};
    t[0] = kEndCode;
    for (const char c : {' ', '#', '+', '-'}) t[static_cast<std::size_t>(c)] = kFlagCode;
    for (char c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = kDigitCode;
    t['*'] = kStarCode;
    t['.'] = kDotCode;
    t['I'] = kLengthICode;
    t['h'] = kLengthHWCode;
    t['w'] = kLengthHWCode;
    t['l'] = kLengthLCode;
    return t;
}();

// The bytes that end a literal run of a format read as bytes: the
// terminator, '%', and every byte that is not ASCII.
constexpr std::array<bool, 0x100> kLiteralRunEnds = [] {
    std::array<bool, 0x100> t{};
    t[0] = true;
    t['%'] = true;
    for (std::size_t c = 0x80; c < 0x100; ++c) t[c] = true;
    return t;
}();

// A run of decimal digits as ParseDecimalCodes reads it, over codes of
// either kind.
template <typename Code>
int ParseDecimal(const Code* codes, int* consumed) {
    std::uint32_t value = 0;
    int n = 0;
    while (n < 1024 && IsDigit(codes[n])) {
        value = value * 10 + (codes[n] - '0');
        ++n;
    }
    *consumed = n;
    return static_cast<int>(value);
}

// Parses and formats one conversion starting after its '%'. Returns the
// index to go on at, or -1 when the format ended inside the conversion.
// Codes are decoded code points, or the bytes of an all-ASCII one-unit
// format, which are their own code points.
template <typename Code>
int FormatConversion(Output& out, const Code* codes, int i, ArgCursor& args, int wideFlag,
                     CHARCODE_FORMAT narrowCode, CHARCODE_FORMAT wideCode) {
    Spec spec;
    bool widthStarted = false, precisionStarted = false, lengthSeen = false;
    for (;;) {
        const std::uint32_t c = codes[i];
        if (sizeof(Code) == 1 && c >= 0x80) return kNotAscii;
        bool invalid = false;
        switch (c < 0x80 ? kCodeClasses[c] : kOtherCode) {
            case kEndCode: return -1;
            case kFlagCode:
                if (widthStarted || precisionStarted || lengthSeen) {
                    invalid = true;
                    break;
                }
                (c == ' ' ? spec.Space : c == '#' ? spec.Alt : c == '+' ? spec.Plus : spec.Left) = true;
                ++i;
                continue;
            case kDigitCode:
                if (lengthSeen) {
                    invalid = true;
                    break;
                }
                if (precisionStarted) {
                    int consumed = 0;
                    spec.Precision = ParseDecimal(codes + i, &consumed);
                    i += consumed;
                } else if (c == '0' && !widthStarted) {
                    spec.Zero = true;
                    ++i;
                } else {
                    int consumed = 0;
                    spec.Width = ParseDecimal(codes + i, &consumed);
                    widthStarted = true;
                    i += consumed;
                }
                continue;
            case kStarCode: {
                if (lengthSeen) {
                    invalid = true;
                    break;
                }
                const std::int32_t v = static_cast<std::int32_t>(RawBits(args.Take()));
                if (precisionStarted) {
                    spec.Precision = v;
                } else {
                    spec.Width = v;
                    widthStarted = true;
                }
                ++i;
                continue;
            }
            case kDotCode:
                if (precisionStarted || lengthSeen) {
                    invalid = true;
                    break;
                }
                precisionStarted = true;
                spec.Precision = 0;
                ++i;
                continue;
            case kLengthICode:
                lengthSeen = true;
                if (codes[i + 1] == '6' && codes[i + 2] == '4') {
                    spec.Len = LEN_I64;
                    i += 3;
                } else if (codes[i + 1] == '3' && codes[i + 2] == '2') {
                    spec.Len = LEN_I32;
                    i += 3;
                } else {
                    spec.Len = LEN_I;
                    ++i;
                }
                continue;
            case kLengthHWCode:
                lengthSeen = true;
                spec.Len = c == 'h' ? LEN_H : LEN_W;
                ++i;
                continue;
            case kLengthLCode:
                lengthSeen = true;
                if (codes[i + 1] == 'l') {
                    spec.Len = LEN_LL;
                    i += 2;
                } else {
                    spec.Len = LEN_L;
                    ++i;
                }
                continue;
            default: {
                const bool wide = wideFlag != 0;
                switch (c) {
                    case 'd':
                    case 'i':
                    case 'o':
                    case 'u':
                    case 'x':
                    case 'X':
                    case 'p': FormatIntegerConversion(out, spec, c, args.Take()); return i + 1;
                    case 'e':
                    case 'E':
                    case 'f':
                    case 'g':
                    case 'G':
                    case 'a':
                    case 'A': FormatFloatConversion(out, spec, c, args.Take()); return i + 1;
                    case 'c': FormatCharConversion(out, spec, wide ? wideCode : narrowCode, args.Take()); return i + 1;
                    case 'C': FormatCharConversion(out, spec, wide ? narrowCode : wideCode, args.Take()); return i + 1;
                    case 's': FormatStringConversion(out, spec, wide ? wideCode : narrowCode, args.Take()); return i + 1;
                    case 'S': FormatStringConversion(out, spec, wide ? narrowCode : wideCode, args.Take()); return i + 1;
                    case 'n':
                    case 'Z': return i + 1;
                    default: invalid = true; break;
                }
                break;
            }
        }
        if (invalid) {
            // Nothing of the conversion is written; the code that broke it
            // is written as an ordinary character.
            out.Put(c);
            return i + 1;
        }
    }
}

// The format's codes: literal runs and conversions until the terminator or
// a full output. Bytes are taken as codes only while they are ASCII: false
// at the first one that is not.
template <typename Code>
bool FormatCodes(Output& out, const Code* codes, ArgCursor& cursor, int wideFlag, CHARCODE_FORMAT narrowCode,
                 CHARCODE_FORMAT wideCode) {
    int i = 0;
    while (codes[i] != 0 && !out.Full) {
        const std::uint32_t c = codes[i];
        if (c != '%') {
            if constexpr (sizeof(Code) == 1) {
                // The whole run up to the next '%' at once.
                int end = i;
                while (!kLiteralRunEnds[codes[end]]) ++end;
                if (codes[end] >= 0x80) return false;
                out.PutAscii(reinterpret_cast<const char*>(codes + i), end - i);
                i = end;
            } else {
                out.Put(c);
                ++i;
            }
        } else if (codes[i + 1] == '%') {
            out.Put('%');
            i += 2;
        } else {
            i = FormatConversion(out, codes, i + 1, cursor, wideFlag, narrowCode, wideCode);
            if (i == kNotAscii) return false;
            if (i < 0) break;
        }
    }
    return true;
}

}  // namespace

int ParseDecimalCodes(const std::uint32_t* codes, int* consumed) {
    int n = 0;
    const int value = ParseDecimal(codes, &n);
    if (consumed != nullptr) *consumed = n;
    return value;
}

int CharcodeVsnprintf(CHARCODE_FORMAT charCode, int wideFlag, CHARCODE_FORMAT narrowCharCode,
                      CHARCODE_FORMAT wideCharCode, void* buffer, int bufferSize, const void* format,
                      FORMAT_ARG_LIST args) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit <= 0 || buffer == nullptr || bufferSize <= 0) return 0;
    // Every one-unit char code writes the terminator, as all ASCII, as
    // itself: one byte of 0.
    const int term = unit == 1 ? 1 : PutCharCode(0, charCode, nullptr);
    Output out{static_cast<std::uint8_t*>(buffer), static_cast<std::int64_t>(bufferSize) * unit - term, 0, charCode,
               unit};
    if (out.Limit < 0) return 0;

    ArgCursor cursor{args.Args, args.Args != nullptr && args.Count > 0 ? args.Count : 0};
    // A one-unit format of ASCII alone (every one-unit char code writes
    // ASCII as itself) is read in place: no code array, and literal runs go
    // out in blocks.
    if (format != nullptr && unit == 1) {
        if (FormatCodes(out, static_cast<const std::uint8_t*>(format), cursor, wideFlag, narrowCharCode,
                        wideCharCode)) {
            out.Buffer[out.Used] = 0;
            return static_cast<int>(out.Used);
        }
        // A byte of 0x80 or above: the whole format again as decoded codes.
        out.Used = 0;
        out.Full = false;
        cursor.Next = 0;
    }

    std::uint32_t stackCodes[kCodeStackBytes / 4];
    std::uint32_t* codes = stackCodes;
    void* heapCodes = nullptr;
    if (format == nullptr) {
        stackCodes[0] = 0;
    } else {
        // Each code takes at least one unit, so a short format is decoded
        // straight into the stack array without asking for its size first.
        const std::int64_t units = UnitLength(format, unit, kCodeStackLimit / 4);
        const int need = (units + 1) * 4 <= static_cast<std::int64_t>(kCodeStackLimit)
                             ? 0
                             : DecodeToCodeArray(format, charCode, nullptr);
        if (need > static_cast<int>(kCodeStackLimit)) {
            heapCodes = AllocMemoryTracked(static_cast<std::size_t>(need) + 64, "VdChar", __LINE__);
            if (heapCodes == nullptr) return -1;
            codes = static_cast<std::uint32_t*>(heapCodes);
        }
        DecodeToCodeArray(format, charCode, codes);
    }

    FormatCodes(out, codes, cursor, wideFlag, narrowCharCode, wideCharCode);
    PutCharCode(0, charCode, out.Buffer + out.Used);
    if (heapCodes != nullptr) FreeMemoryTracked(heapCodes);
    return static_cast<int>(out.Used / unit);
}

int CharcodeVsprintf(CHARCODE_FORMAT charCode, int wideFlag, CHARCODE_FORMAT narrowCharCode,
                     CHARCODE_FORMAT wideCharCode, void* buffer, const void* format, FORMAT_ARG_LIST args) {
    return CharcodeVsnprintf(charCode, wideFlag, narrowCharCode, wideCharCode, buffer, 0x7FFFFFFF, format, args);
}

int FormatWideStringSafeV(char16_t* buffer, int bufferSize, const char16_t* format, FORMAT_ARG_LIST args) {
    const CHARCODE_FORMAT current = CurrentCharCode();
    const CHARCODE_FORMAT wide = CurrentWideCharCode();
    return CharcodeVsnprintf(wide, 1, current, wide, buffer, bufferSize, format, args);
}

}  // namespace VuDav
