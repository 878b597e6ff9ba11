/*
 * Implements the library's sscanf over decoded code arrays. Input and format are each decoded into
 * a zero-terminated array of codes, held in a CodeArray. The format is walked by index f while a
 * Scanner's Pos walks the input, and both advance together. Numbers go through StartNumber into
 * ReadInteger or ReadFloat and are stored through StoreInteger or StoreBytes, cut to each
 * SCAN_ARG's byte count. Texts go through a TextSink, which stops storing once the destination is
 * full but lets the input keep being consumed. Destinations are taken from the list strictly in
 * order by takeDestination, and the count of assigned conversions is the result.
 */
#include "vudav/base/scan.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "vudav/base/format.h"
#include "vudav/base/memory.h"

namespace VuDav {

namespace {

constexpr std::size_t kCodeStackBytes = 4096;
// A decoded array needing more than 4032 bytes (DecodeToCodeArray's count, treated as bytes) is
// put in a tracked heap block instead of Stack.
constexpr std::size_t kCodeStackLimit = kCodeStackBytes - 64;
// Caps the digits of one integer, each float part and the exponent; reading stops at the cap and
// leaves the rest of the input unread.
constexpr int kMaxDigits = 255;
// Set members past this count are dropped without notice, so a long set matches fewer codes.
constexpr int kMaxSetMembers = 1023;

// Only space, LF, CR and tab; code 0 is not white, so skipping always stops at the terminator.
bool IsWhite(std::uint32_t c) { return c == 32 || c == 10 || c == 13 || c == 9; }
bool IsDigit(std::uint32_t c) { return c >= '0' && c <= '9'; }

// Gives a value for every hex digit; callers reject digits at or above their base, so one table
// serves bases 8, 10 and 16.
int HexValue(std::uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// A code array decoded from a text: on the stack when small, else tracked.
struct CodeArray {
    std::uint32_t Stack[kCodeStackBytes / 4];
    std::uint32_t* Codes = nullptr;
    void* Heap = nullptr;

    // The first call with a null target only measures; the second fills Codes. False only when the
    // heap block cannot be had, and the destructor frees that block.
    bool Decode(const void* text, CHARCODE_FORMAT charCode) {
        const int need = DecodeToCodeArray(text, charCode, nullptr);
        Codes = Stack;
        if (need > static_cast<int>(kCodeStackLimit)) {
            Heap = AllocMemoryTracked(static_cast<std::size_t>(need) + 64, "VdChar", __LINE__);
            if (Heap == nullptr) return false;
            Codes = static_cast<std::uint32_t*>(Heap);
        }
        DecodeToCodeArray(text, charCode, Codes);
        return true;
    }
    ~CodeArray() {
        if (Heap != nullptr) FreeMemoryTracked(Heap);
    }
};

// For integers SIZE_LONG stores 32 bits like SIZE_INT; for floats it alone selects a double.
enum Size { SIZE_INT, SIZE_16, SIZE_64, SIZE_LONG };

// Stores the low-order bytes of a value, cut to the destination's size.
void StoreBytes(const SCAN_ARG& dest, const void* value, std::size_t size) {
    // The first n bytes of the value's representation are copied, so a 64-bit value given a 2-byte
    // destination writes 2 bytes and nothing past it.
    const std::size_t n = size < dest.Bytes ? size : dest.Bytes;
    std::memcpy(dest.Pointer, value, n);
}

// The value is cut twice: first to the size the format names, then by StoreBytes to the
// destination's byte count.
void StoreInteger(const SCAN_ARG& dest, std::uint64_t value, Size size) {
    switch (size) {
        case SIZE_16: {
            const std::uint16_t v = static_cast<std::uint16_t>(value);
            StoreBytes(dest, &v, sizeof v);
            break;
        }
        case SIZE_64: StoreBytes(dest, &value, sizeof value); break;
        default: {
            // int and long are both 32 bits in the library's interfaces.
            const std::uint32_t v = static_cast<std::uint32_t>(value);
            StoreBytes(dest, &v, sizeof v);
            break;
        }
    }
}

// Writes characters into a destination in one char code, never past its
// room (the terminator's room always kept).
struct TextSink {
    std::uint8_t* Out;
    std::size_t Room;  // bytes
    // Bytes written so far; it never exceeds Room minus Reserve(), which keeps the terminator's
    // place free for Finish.
    std::size_t Used = 0;
    CHARCODE_FORMAT Code;
    int Unit;
    bool Terminated;
    // Once set, it stays set, so later, shorter characters are not stored after a longer one was
    // refused.
    bool Full = false;

    // A null destination (a suppressed conversion) leaves Out null, and Put and Finish then do
    // nothing.
    TextSink(const SCAN_ARG* dest, CHARCODE_FORMAT code, bool terminated)
        : Out(dest != nullptr ? static_cast<std::uint8_t*>(dest->Pointer) : nullptr),
          Room(dest != nullptr ? dest->Bytes : 0),
          Code(code),
          Unit(GetCharcodeUnitSize(code)),
          Terminated(terminated) {}

    std::size_t Reserve() const { return Terminated ? static_cast<std::size_t>(Unit) : 0; }

    void Put(std::uint32_t code, int length) {
        if (Out == nullptr || Full || length <= 0) return;
        // Room < Reserve() is tested first so the subtraction cannot wrap. Example: Room 8 with
        // one-byte units keeps 1 for the terminator, so after 7 bytes the next character sets
        // Full.
        if (Room < Reserve() || Room - Reserve() - Used < static_cast<std::size_t>(length)) {
            Full = true;  // later characters are consumed but not stored
            return;
        }
        // `length` comes from the caller's measuring call to PutCharCode for the same code and
        // char code, so Used advances by exactly the bytes written here.
        PutCharCode(code, Code, Out + Used);
        Used += static_cast<std::size_t>(length);
    }

    void Finish() {
        // Used stays within Room - Reserve(), so the terminator always lands inside the
        // destination; a destination smaller than one unit gets none.
        if (Out != nullptr && Terminated && Room >= Reserve()) PutCharCode(0, Code, Out + Used);
    }
};

struct Scanner {
    const std::uint32_t* In;
    int Pos = 0;
    CHARCODE_FORMAT Code;

    std::uint32_t Peek() const { return In[Pos]; }
    // The input array ends with code 0, so every read stops there.
    bool AtEnd() const { return In[Pos] == 0; }
    void SkipWhite() { Pos += SkipWhiteCodes(In + Pos); }
};

// The start of a number: white space, then a minus sign, which counts
// against the width. `*left` is the width left for the digits. False ends
// the scan (the input or the width ran out).
bool StartNumber(Scanner& in, std::int64_t width, std::int64_t* left, bool* negative) {
    // A negative width means no limit. Example: width 1 on "-5": the minus takes the only place
    // and the scan ends.
    in.SkipWhite();
    if (in.AtEnd()) return false;
    *left = width < 0 ? INT64_MAX : width;
    *negative = false;
    if (in.Peek() == '-') {
        *negative = true;
        ++in.Pos;
        if (--*left == 0 || in.AtEnd()) return false;
    }
    return true;
}

// The integer conversions. False ends the scan.
bool ReadInteger(Scanner& in, std::uint32_t letter, std::int64_t width, std::uint64_t* value) {
    std::int64_t left;
    bool negative;
    if (!StartNumber(in, width, &left, &negative)) return false;
    int base = 10;
    switch (letter) {
        case 'o':
        case 'O': base = 8; break;
        case 'x':
        case 'X': base = 16; break;
        case 'i':
        case 'I':
            // Only a lowercase x after 0 counts as a prefix, and only when two places of width are
            // left. Example: %i on "0x1F" gives 31, and on "017" gives 15.
            if (in.Peek() == '0' && in.In[in.Pos + 1] == 'x' && left >= 2) {
                base = 16;
                in.Pos += 2;
                left -= 2;
            } else if (in.Peek() == '0') {
                base = 8;  // the 0 is the number's first digit
            }
            break;
        default: break;
    }
    std::uint64_t v = 0;
    int digits = 0;
    // The product wraps modulo 2^64 on overflow, since v is unsigned.
    while (left > 0 && digits < kMaxDigits) {
        const int d = HexValue(in.Peek());
        if (d < 0 || d >= base) break;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        ++in.Pos;
        --left;
        ++digits;
    }
    // A number with no digit ends the scan; a minus sign already read stays consumed.
    if (digits == 0) return false;
    *value = negative ? 0 - v : v;
    return true;
}

// The floating conversions. False ends the scan.
bool ReadFloat(Scanner& in, std::int64_t width, double* value) {
    std::int64_t left;
    bool negative;
    if (!StartNumber(in, width, &left, &negative)) return false;
    // These hold digit values 0 to 9, not characters.
    char integer[kMaxDigits], fraction[kMaxDigits];
    int integerCount = 0, fractionCount = 0, exponentCount = 0;
    bool point = false, exponentSeen = false, exponentNegative = false;
    std::int64_t exponent = 0;
    while (left > 0) {
        const std::uint32_t c = in.Peek();
        if (IsDigit(c)) {
            const char d = static_cast<char>(c - '0');
            if (exponentSeen) {
                if (exponentCount == kMaxDigits) break;
                // Unsigned arithmetic wraps a huge exponent instead of overflowing a signed value.
                exponent = static_cast<std::int64_t>(static_cast<std::uint64_t>(exponent) * 10 + static_cast<std::uint64_t>(d));
                ++exponentCount;
            } else if (point) {
                if (fractionCount == kMaxDigits) break;
                fraction[fractionCount++] = d;
            } else {
                if (integerCount == kMaxDigits) break;
                integer[integerCount++] = d;
            }
        } else if (c == '.' && !point && !exponentSeen) {
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponentSeen) {
            exponentSeen = true;
        } else if ((c == '+' || c == '-') && exponentSeen && exponentCount == 0 && !exponentNegative &&
                   (in.In[in.Pos - 1] == 'e' || in.In[in.Pos - 1] == 'E')) {
            exponentNegative = c == '-';
        } else {
            break;
        }
        ++in.Pos;
        --left;
    }
    // Text such as "." or "e5" has no mantissa digit and ends the scan, with that input already
    // consumed.
    if (integerCount == 0 && fractionCount == 0) return false;
    double whole = 0, power = 1;
    // Integer digits are summed from the least significant digit, each times a growing power of
    // ten.
    for (int k = integerCount - 1; k >= 0; --k) {
        whole += integer[k] * power;
        power *= 10;
    }
    double part = 0, scale = 1;
    for (int k = 0; k < fractionCount; ++k) {
        scale /= 10;
        part += fraction[k] * scale;
    }
    // The sign applies to both parts, so "-2.5" is -2 + -0.5.
    double v = negative ? -whole + -part : whole + part;
    if (exponentNegative) exponent = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(exponent));
    // The power of ten is made first and applied once, so the value is
    // rounded once rather than at every step. Once the power is 0 or
    // infinite further steps change nothing, which bounds the loops for any
    // exponent. A zero value stays zero (0 times infinity would be a NaN).
    if (v != 0) {
        double p = 1;
        for (std::int64_t e = exponent; e > 0 && !std::isinf(p); --e) p *= 10;
        for (std::int64_t e = exponent; e < 0 && p != 0; ++e) p /= 10;
        v *= p;
    }
    *value = v;
    return true;
}

}  // namespace

// Code 0 is not white, so the count stops at the end of the array.
int SkipWhiteCodes(const std::uint32_t* codes) {
    int n = 0;
    while (IsWhite(codes[n])) ++n;
    return n;
}

int CharcodeVsscanf(CHARCODE_FORMAT charCode, int wideFlag, CHARCODE_FORMAT narrowCharCode,
                    CHARCODE_FORMAT wideCharCode, const void* input, const void* format, SCAN_ARG_LIST args) {
    // Both a null text and a char code without a unit size yield 0 conversions.
    if (input == nullptr || format == nullptr || GetCharcodeUnitSize(charCode) <= 0) return 0;
    CodeArray inputCodes, formatCodes;
    if (!inputCodes.Decode(input, charCode) || !formatCodes.Decode(format, charCode)) return 0;
    const std::uint32_t* fmt = formatCodes.Codes;
    Scanner in{inputCodes.Codes, 0, charCode};
    // A null list or a non-positive count means no destinations: the first storing conversion then
    // ends the scan.
    const int argCount = args.Args != nullptr && args.Count > 0 ? args.Count : 0;
    int nextArg = 0;
    int assigned = 0;
    int f = 0;

    // The next destination, or null when none is left.
    auto takeDestination = [&]() -> const SCAN_ARG* {
        // An entry with a null Pointer still uses its slot and is reported as no destination,
        // which ends the scan.
        if (nextArg >= argCount) return nullptr;
        const SCAN_ARG* dest = &args.Args[nextArg++];
        return dest->Pointer != nullptr ? dest : nullptr;
    };
    // Where a text conversion stores (null when suppressed). False when the
    // input has ended or a destination is due and none is left.
    auto startText = [&](bool suppress, const SCAN_ARG** dest) {
        *dest = nullptr;
        if (in.AtEnd()) return false;
        if (suppress) return true;
        *dest = takeDestination();
        return *dest != nullptr;
    };
    // A literal run of the format from index f.
    auto matchLiteral = [&]() {
        bool mismatch = false;
        // A mismatch does not end the scan: the rest of the run is passed over in the format
        // without consuming input, and the next format item is then tried.
        while (fmt[f] != 0 && !IsWhite(fmt[f]) && fmt[f] != '%') {
            if (!mismatch && !in.AtEnd()) {
                mismatch = in.Peek() != fmt[f];
                ++in.Pos;  // compared codes are consumed, matching or not
            }
            ++f;
        }
    };

    while (fmt[f] != 0) {
        const std::uint32_t c = fmt[f];
        // Any run of white space in the format matches any run in the input, including none; the
        // scan ends once the input is used up after it.
        if (IsWhite(c)) {
            f += SkipWhiteCodes(fmt + f);
            in.SkipWhite();
            if (in.AtEnd()) break;
            continue;
        }
        if (c != '%') {
            matchLiteral();
            continue;
        }
        if (fmt[f + 1] == '%') {
            // "%%" consumes one input code without comparing it.
            if (!in.AtEnd()) ++in.Pos;
            f += 2;
            continue;
        }
        ++f;
        bool suppress = false;
        if (fmt[f] == '*') {
            suppress = true;
            ++f;
        }
        if (fmt[f] == 0) break;
        std::int64_t width = -1;
        if (IsDigit(fmt[f])) {
            int consumed = 0;
            width = ParseDecimalCodes(fmt + f, &consumed);
            f += consumed;
            // A width of 0 ends the scan.
            if (width == 0) break;
            if (width < 0) width = INT64_MAX;  // a wrapped huge width reads without limit
        }
        Size size = SIZE_INT;
        bool sizeSeen = false;
        // Only h/H, the three codes I64, and l/L are size prefixes; anything else is read as the
        // conversion letter.
        if (fmt[f] == 'h' || fmt[f] == 'H') {
            size = SIZE_16;
            sizeSeen = true;
            ++f;
        } else if (fmt[f] == 'I' && fmt[f + 1] == '6' && fmt[f + 2] == '4') {
            size = SIZE_64;
            sizeSeen = true;
            f += 3;
        } else if (fmt[f] == 'l' || fmt[f] == 'L') {
            size = SIZE_LONG;
            sizeSeen = true;
            ++f;
        }
        const std::uint32_t letter = fmt[f];
        if (letter == 0) break;
        ++f;

        bool ok = true;
        switch (letter) {
            // Signed and unsigned letters share one path; only the bytes stored differ by size,
            // not by sign.
            case 'd':
            case 'D':
            case 'u':
            case 'U':
            case 'i':
            case 'I':
            case 'o':
            case 'O':
            case 'x':
            case 'X': {
                std::uint64_t value = 0;
                ok = ReadInteger(in, letter, width, &value);
                if (ok && !suppress) {
                    const SCAN_ARG* dest = takeDestination();
                    if (dest == nullptr) {
                        ok = false;
                    } else {
                        StoreInteger(*dest, value, size);
                        ++assigned;
                    }
                }
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G': {
                double value = 0;
                ok = ReadFloat(in, width, &value);
                // Without l or L, even with h or I64, the value is stored as a float.
                if (ok && !suppress) {
                    const SCAN_ARG* dest = takeDestination();
                    if (dest == nullptr) {
                        ok = false;
                    } else if (size == SIZE_LONG) {
                        StoreBytes(*dest, &value, sizeof value);
                        ++assigned;
                    } else {
                        const float narrow = static_cast<float>(value);
                        StoreBytes(*dest, &narrow, sizeof narrow);
                        ++assigned;
                    }
                }
                break;
            }
            case 'c':
            case 'C':
            case 's':
            case 'S': {
                const bool wide = wideFlag != 0;
                const bool lower = letter == 'c' || letter == 's';
                // lower == wide picks the wide char code. With wideFlag 0, %c and %s store narrow
                // and %C and %S store wide; a nonzero wideFlag swaps this.
                const CHARCODE_FORMAT destCode = (lower == wide) ? wideCharCode : narrowCharCode;
                const int destUnit = GetCharcodeUnitSize(destCode);
                const bool isString = letter == 's' || letter == 'S';
                // %s skips leading white space; %c does not, so %c can store a space.
                if (isString) in.SkipWhite();
                const SCAN_ARG* dest = nullptr;
                // At the input's end, or when no destination is left, the scan ends and this
                // conversion is not counted.
                if (destUnit <= 0 || !startText(suppress, &dest)) {
                    ok = false;
                    break;
                }
                TextSink sink(dest, destCode, isString);
                // Without a width %c takes one character whatever its length
                // in destination units; a width counts units.
                const bool oneChar = !isString && width < 0;
                const std::int64_t limitUnits = width < 0 ? INT64_MAX : width;
                std::int64_t units = 0;
                while (!in.AtEnd() && !(isString && IsWhite(in.Peek()))) {
                    std::uint32_t code = in.Peek();
                    if (destCode != charCode) code = ConvertCharcodeChar(code, charCode, destCode);
                    // The measured length is in destination bytes; a code that converts to 0 has
                    // length 0.
                    const int length = code == 0 ? 0 : PutCharCode(code, destCode, nullptr);
                    // A character without a place in the destination's char
                    // code is dropped but still counts one unit of the width.
                    const std::int64_t codeUnits = length == 0 ? 1 : length / destUnit;
                    // A character wider than the width left is not consumed. Example: %1C with a
                    // UTF-16 destination and a character needing two units stops before it.
                    if (units + codeUnits > limitUnits) break;
                    sink.Put(code, length);
                    units += codeUnits;
                    ++in.Pos;
                    if (oneChar || units >= limitUnits) break;
                }
                sink.Finish();
                // Counted even when the sink filled up and cut the text.
                if (!suppress) ++assigned;
                break;
            }
            case '[': {
                // %[ accepts no size prefix: one ends the scan.
                if (sizeSeen) {
                    ok = false;
                    break;
                }
                bool negated = false;
                if (fmt[f] == '^') {
                    negated = true;
                    ++f;
                }
                std::uint32_t members[kMaxSetMembers];
                int memberCount = 0;
                auto add = [&](std::uint32_t m) {
                    if (memberCount < kMaxSetMembers) members[memberCount++] = m;
                };
                bool closed = false;
                while (fmt[f] != 0) {
                    const std::uint32_t m = fmt[f];
                    if (m == ']') {  // also right after '[' or '^': an empty set
                        closed = true;
                        ++f;
                        break;
                    }
                    // A '-' first in the set, or right before ']', is a member rather than a
                    // range. Ranges use only the low 8 bits of their ends and are swapped when
                    // reversed, so "[c-a]" adds 97 to 99.
                    if (fmt[f + 1] == '-' && fmt[f + 2] != 0 && fmt[f + 2] != ']') {
                        std::uint32_t low = m & 0xFF, high = fmt[f + 2] & 0xFF;
                        if (low > high) std::swap(low, high);
                        for (std::uint32_t b = low; b <= high; ++b) add(b);
                        f += 3;
                    } else {
                        add(m);
                        ++f;
                    }
                }
                if (!closed) {
                    ok = false;
                    break;
                }
                // %[ skips leading white space before matching.
                in.SkipWhite();
                const SCAN_ARG* dest = nullptr;
                if (!startText(suppress, &dest)) {
                    ok = false;
                    break;
                }
                // The set's text is stored in the input's char code, terminated.
                TextSink sink(dest, charCode, true);
                std::int64_t taken = 0;
                const std::int64_t limit = width < 0 ? INT64_MAX : width;
                while (!in.AtEnd() && taken < limit) {
                    const std::uint32_t code = in.Peek();
                    bool member = false;
                    for (int k = 0; k < memberCount && !member; ++k) member = members[k] == code;
                    // Reading stops at the first code outside the set, or inside it when the set
                    // is negated.
                    if (member == negated) break;
                    sink.Put(code, PutCharCode(code, charCode, nullptr));
                    ++in.Pos;
                    ++taken;
                }
                sink.Finish();
                if (!suppress) ++assigned;
                break;
            }
            default:
                // Counted as assigned without reading; the letter is then
                // matched as literal text.
                if (!suppress) ++assigned;
                // Steps back onto the letter so it and the literal text after it are compared with
                // the input; a '*', width or size before it is not matched.
                --f;
                matchLiteral();
                break;
        }
        // A failed conversion ends the scan; the conversions assigned so far are still returned.
        if (!ok) break;
    }
    return assigned;
}

}  // namespace VuDav
