#include "vudav/base/string_functions.h"

#include <cstring>

#include "vudav/base/memory.h"
#include "vudav/base/text_unit.h"

namespace VuDav {
namespace {

// Unit access by size; units are compared as unsigned values, read in the
// char code's byte order where the order matters (comparisons). Copies and
// terminator tests read and write in machine order, which keeps the bytes.
inline std::uint32_t UnitAt(const void* s, int unit, std::size_t i, bool bigEndian = false) {
    return LoadTextUnit(static_cast<const std::uint8_t*>(s) + i * static_cast<std::size_t>(unit), unit, bigEndian);
}

inline void SetUnit(void* s, int unit, std::size_t i, std::uint32_t v) {
    auto* p = static_cast<std::uint8_t*>(s) + i * static_cast<std::size_t>(unit);
    switch (unit) {
        case 1: p[0] = static_cast<std::uint8_t>(v); break;
        case 2: {
            const auto w = static_cast<std::uint16_t>(v);
            std::memcpy(p, &w, 2);
            break;
        }
        default: std::memcpy(p, &v, 4); break;
    }
}

std::size_t Length(const void* s, int unit) {
    if (unit == 1) return std::strlen(static_cast<const char*>(s));
    std::size_t n = 0;
    while (UnitAt(s, unit, n)) ++n;
    return n;
}

int Sign(std::uint32_t a, std::uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Walks the characters of `p` up to its terminator, calling
// `visit(code, at, length)` for each; a unit where no character can begin
// is stepped over. Returns the character for which `visit` said true, or
// null at the terminator.
template <typename Visit>
std::uint8_t* FindCharacter(CHARCODE_FORMAT charCode, int unit, std::uint8_t* p, Visit visit) {
    for (;;) {
        int len = 0;
        const std::uint32_t code = GetCharCodeAt(p, charCode, &len);
        if (len == 0) {
            p += unit;
            continue;
        }
        if (code == 0) return nullptr;
        if (visit(code, p, len)) return p;
        p += len;
    }
}

// Changes ASCII letters from `from` to `from + 25` by `delta`, character by
// character; other characters keep their bytes. A letter written longer
// than its shortest form (an overlong UTF-8 sequence) is left as it is:
// rewriting it shorter would leave stray bytes behind.
void* ChangeCase(CHARCODE_FORMAT charCode, void* text, std::uint32_t from, int delta) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0) return text;
    FindCharacter(charCode, unit, static_cast<std::uint8_t*>(text), [&](std::uint32_t code, std::uint8_t* at, int len) {
        if (code >= from && code <= from + 25) {
            const std::uint32_t changed = code + static_cast<std::uint32_t>(delta);
            if (PutCharCode(changed, charCode, nullptr) == len) PutCharCode(changed, charCode, at);
        }
        return false;
    });
    return text;
}

// Decodes a number's text into codes: on the stack for ordinary strings,
// in a tracked block for long ones. Null when the block cannot be had.
class CodeArray {
public:
    CodeArray(CHARCODE_FORMAT charCode, const void* text) {
        const int need = DecodeToCodeArray(text, charCode, nullptr);
        if (need <= kStackBytes - 64) {
            codes_ = stack_;
        } else {
            heap_ = static_cast<std::uint32_t*>(AllocMemoryTracked(static_cast<std::size_t>(need) + 64, "VdChar", __LINE__));
            codes_ = heap_;
        }
        if (codes_) DecodeToCodeArray(text, charCode, codes_);
    }
    ~CodeArray() {
        if (heap_) FreeMemoryTracked(heap_);
    }
    CodeArray(const CodeArray&) = delete;
    CodeArray& operator=(const CodeArray&) = delete;
    const std::uint32_t* get() const { return codes_; }

private:
    static constexpr int kStackBytes = 4096;
    std::uint32_t stack_[kStackBytes / 4];
    std::uint32_t* heap_ = nullptr;
    std::uint32_t* codes_ = nullptr;
};

// Skips white space and the sign; returns the first digit and the digit count.
const std::uint32_t* DigitsOf(const std::uint32_t* c, bool* negative, std::size_t* count) {
    while ((*c >= 9 && *c <= 13) || *c == 32) ++c;
    *negative = false;
    if (*c == '+' || *c == '-') {
        *negative = *c == '-';
        ++c;
    }
    std::size_t n = 0;
    while (c[n] >= '0' && c[n] <= '9') ++n;
    *count = n;
    return c;
}

// The number in `text` by `convert(digits, count, negative)`: 0 for no text
// or no digits, -1 when the text cannot be decoded.
template <typename Result, typename Convert>
Result ParseNumber(CHARCODE_FORMAT charCode, const void* text, Convert convert) {
    if (!text || GetCharcodeUnitSize(charCode) < 0) return 0;
    CodeArray codes(charCode, text);
    if (!codes.get()) return -1;
    bool negative = false;
    std::size_t count = 0;
    const std::uint32_t* d = DigitsOf(codes.get(), &negative, &count);
    if (count == 0) return 0;
    return convert(d, count, negative);
}

}  // namespace

int CharcodeStrlen(CHARCODE_FORMAT charCode, const void* text) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0) return 0;
    return static_cast<int>(Length(text, unit));
}

void CharcodeStrcpy(CHARCODE_FORMAT charCode, void* dest, const void* src) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0) return;
    std::memmove(dest, src, (Length(src, unit) + 1) * static_cast<std::size_t>(unit));
}

void CharcodeStrcpyS(CHARCODE_FORMAT charCode, void* dest, std::size_t destSize, const void* src) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0 || destSize < static_cast<std::size_t>(unit)) return;
    const std::size_t max = destSize / static_cast<std::size_t>(unit) - 1;
    std::size_t n = 0;
    while (n < max && UnitAt(src, unit, n)) ++n;
    std::memmove(dest, src, n * static_cast<std::size_t>(unit));
    SetUnit(dest, unit, n, 0);
}

void CharcodeStrncpy(CHARCODE_FORMAT charCode, void* dest, const void* src, int count) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0 || count <= 0) return;
    std::size_t i = 0;
    const auto n = static_cast<std::size_t>(count);
    for (; i < n; ++i) {
        const std::uint32_t u = UnitAt(src, unit, i);
        if (u == 0) break;
        SetUnit(dest, unit, i, u);
    }
    for (; i < n; ++i) SetUnit(dest, unit, i, 0);
}

void CharcodeStrncpyS(CHARCODE_FORMAT charCode, void* dest, std::size_t destSize, const void* src, int count) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0 || destSize < static_cast<std::size_t>(unit)) return;
    const std::size_t max = destSize / static_cast<std::size_t>(unit);
    if (count > 0 && static_cast<std::size_t>(count) > max) count = static_cast<int>(max);
    CharcodeStrncpy(charCode, dest, src, count);
}

void CharcodeStrcat(CHARCODE_FORMAT charCode, void* dest, const void* src) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0) return;
    CharcodeStrcpy(charCode, static_cast<std::uint8_t*>(dest) + Length(dest, unit) * static_cast<std::size_t>(unit), src);
}

void CharcodeStrcatS(CHARCODE_FORMAT charCode, void* dest, std::size_t destSize, const void* src) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0) return;
    const auto u = static_cast<std::size_t>(unit);
    // The present length is searched only within the buffer, so an
    // unterminated buffer counts as full.
    std::size_t len = 0;
    while (len < destSize / u && UnitAt(dest, unit, len)) ++len;
    const std::size_t bytes = len * u;
    if (destSize < u || bytes >= destSize - u) return;
    CharcodeStrcpyS(charCode, static_cast<std::uint8_t*>(dest) + bytes, destSize - bytes, src);
}

int CharcodeStrcmp(CHARCODE_FORMAT charCode, const void* a, const void* b) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0) return 0;
    const bool bigEndian = IsBigEndianCharcode(charCode);
    for (std::size_t i = 0;; ++i) {
        const std::uint32_t x = UnitAt(a, unit, i, bigEndian), y = UnitAt(b, unit, i, bigEndian);
        if (x != y) return Sign(x, y);
        if (x == 0) return 0;
    }
}

int CharcodeStrncmp(CHARCODE_FORMAT charCode, const void* a, const void* b, int count) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0 || count <= 0) return 0;
    const bool bigEndian = IsBigEndianCharcode(charCode);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const std::uint32_t x = UnitAt(a, unit, i, bigEndian), y = UnitAt(b, unit, i, bigEndian);
        if (x != y) return Sign(x, y);
        if (x == 0) return 0;
    }
    return 0;
}

int CharcodeStrcmpAscii(CHARCODE_FORMAT charCode, const void* a, const char* ascii) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0) return 0;
    const bool bigEndian = IsBigEndianCharcode(charCode);
    for (std::size_t i = 0;; ++i) {
        const std::uint32_t x = UnitAt(a, unit, i, bigEndian), y = static_cast<std::uint8_t>(ascii[i]);
        if (x != y) return Sign(x, y);
        if (x == 0) return 0;
    }
}

void* CharcodeStrstr(CHARCODE_FORMAT charCode, const void* text, const void* find) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0) return nullptr;
    const std::size_t n = Length(text, unit), m = Length(find, unit);
    if (n == 0 || m > n) return nullptr;
    const auto u = static_cast<std::size_t>(unit);
    const auto* t = static_cast<const std::uint8_t*>(text);
    for (std::size_t i = 0; i + m <= n; ++i)
        if (std::memcmp(t + i * u, find, m * u) == 0) return const_cast<std::uint8_t*>(t + i * u);
    return nullptr;
}

void* CharcodeStrchr(CHARCODE_FORMAT charCode, const void* text, std::uint32_t code) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0) return nullptr;
    // Only read; the caller gets a place in its own text back.
    auto* p = static_cast<std::uint8_t*>(const_cast<void*>(text));
    return FindCharacter(charCode, unit, p, [code](std::uint32_t c, std::uint8_t*, int) { return c == code; });
}

// Characters are compared after folding a-z to A-Z. Where the folded codes
// differ, a character shorter in bytes orders first, then the smaller code;
// equal codes of different byte length order the shorter first.
int CharcodeStricmp(CHARCODE_FORMAT charCode, const void* a, const void* b) {
    const int unit = GetCharcodeUnitSize(charCode);
    if (unit < 0) return 0;
    const auto* p = static_cast<const std::uint8_t*>(a);
    const auto* q = static_cast<const std::uint8_t*>(b);
    std::size_t off = 0;
    for (;;) {
        int la = 0, lb = 0;
        std::uint32_t ca = GetCharCodeAt(p + off, charCode, &la);
        std::uint32_t cb = GetCharCodeAt(q + off, charCode, &lb);
        if (ca >= 0x61 && ca <= 0x7A) ca -= 0x20;
        if (cb >= 0x61 && cb <= 0x7A) cb -= 0x20;
        if (ca != cb) {
            if (la != lb) return la < lb ? -1 : 1;
            return ca < cb ? -1 : 1;
        }
        if (la != lb) return la < lb ? -1 : 1;
        // Code 0 with length 0 is a unit where no character can begin, not
        // a terminator: the walk moves on by one unit.
        if (ca == 0 && la > 0) return 0;
        off += la > 0 ? static_cast<std::size_t>(la) : static_cast<std::size_t>(unit);
    }
}

void* CharcodeStrupr(CHARCODE_FORMAT charCode, void* text) { return ChangeCase(charCode, text, 0x61, -0x20); }

void* CharcodeStrlwr(CHARCODE_FORMAT charCode, void* text) { return ChangeCase(charCode, text, 0x41, 0x20); }

void* CharcodeItoa(CHARCODE_FORMAT charCode, std::int32_t value, void* dest, int radix) {
    if (GetCharcodeUnitSize(charCode) < 0) return dest;
    auto* out = static_cast<std::uint8_t*>(dest);
    if (radix < 2 || radix > 36) radix = 10;  // keeps the digit buffer within its 32 places
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        out += PutCharCode('-', charCode, out);
        magnitude = 0u - magnitude;
    }
    char digits[33];
    int n = 0;
    do {
        digits[n++] = static_cast<char>(magnitude % static_cast<std::uint32_t>(radix));
        magnitude /= static_cast<std::uint32_t>(radix);
    } while (magnitude != 0);
    while (n > 0) {
        const int d = digits[--n];
        out += PutCharCode(static_cast<std::uint32_t>(d <= 9 ? 0x30 + d : 0x57 + d), charCode, out);
    }
    PutCharCode(0, charCode, out);
    // A zero code is one unit in every char code, which PutCharCode wrote.
    return dest;
}

std::int32_t CharcodeAtoi(CHARCODE_FORMAT charCode, const void* text) {
    return ParseNumber<std::int32_t>(charCode, text, [](const std::uint32_t* d, std::size_t count, bool negative) {
        // From the least significant digit up, with 64-bit intermediates;
        // once the value or the next power of ten leaves 32 bits, a further
        // nonzero digit saturates. Leading zeros never do.
        const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
        std::int64_t value = 0, power = 1;
        for (std::size_t i = count; i-- > 0;) {
            const std::int64_t digit = static_cast<std::int64_t>(d[i] - '0');
            if (digit != 0) {
                if (power > limit || value + digit * power > limit) return negative ? INT32_MIN : INT32_MAX;
                value += digit * power;
            }
            if (power <= limit) power *= 10;
        }
        return static_cast<std::int32_t>(negative ? -value : value);
    });
}

std::int64_t CharcodeAtoi64(CHARCODE_FORMAT charCode, const void* text) {
    return ParseNumber<std::int64_t>(charCode, text, [](const std::uint32_t* d, std::size_t count, bool negative) {
        if (count >= 256) return std::int64_t{-1};
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) value = value * 10 + (d[i] - '0');
        if (negative) value = 0 - value;
        return static_cast<std::int64_t>(value);
    });
}

}  // namespace VuDav
