/*
 * Converts text between byte-oriented code pages and Unicode encodings, and holds the process-wide
 * current and wide char code. Each code page with tables gets two 65536-entry lookup arrays, built
 * once on first use from the platform's multibyte converter. Table-page codes are raw byte values
 * (a single byte, or lead * 256 + trail) and reach another table page only through UTF-16.
 * ConvertCharcodeString copies unchanged when both sides match, and uses a templated direct
 * converter for pairs among 932 and the fixed encodings. Otherwise it decodes each character with
 * GetCharCodeAt, maps it with ConvertCharcodeChar and writes it with PutCharCodeToBuffer; the
 * char-code state starts at 0 and SetupDefaultCharcode fills it lazily.
 */
#include "vudav/base/charcode.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "vudav/base/win_api.h"

namespace VuDav {
namespace {

// ---- unit access (strings need not be aligned) ------------------------------

inline std::uint32_t Byte(const void* p, std::size_t i) { return static_cast<const std::uint8_t*>(p)[i]; }
// Strings may sit at any address, so wider units are assembled from single bytes in the stated
// order; the BE forms take the most significant byte first.
inline std::uint32_t Read16LE(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
inline std::uint32_t Read16BE(const std::uint8_t* p) { return p[1] | (std::uint32_t{p[0]} << 8); }
inline std::uint32_t Read32LE(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline std::uint32_t Read32BE(const std::uint8_t* p) {
    return p[3] | (std::uint32_t{p[2]} << 8) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[0]} << 24);
}
// The writers mirror the readers: Write16LE(p, 0x20AC) stores AC 20, and Write16BE stores 20 AC.
inline void Write16LE(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Write16BE(std::uint8_t* p, std::uint32_t v) {
    p[1] = static_cast<std::uint8_t>(v);
    p[0] = static_cast<std::uint8_t>(v >> 8);
}
inline void Write32LE(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Write32BE(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[3 - i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Lead bytes for code 932 are 0x81-0x9F and 0xE0-0xFC; any other byte, 0xA0-0xDF included, is a
// one-byte character.
inline bool IsSjisLead(std::uint32_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Code pages that own a CharcodeTableSet; the list matches TableIndex case by case.
bool IsTableCodePage(CHARCODE_FORMAT c) {
    return c == 932 || c == 936 || c == 949 || c == 950 || c == 1252 || c == 32764;
}
// Codes whose values are Unicode scalar values and need no table in ConvertCharcodeChar. 32765 is
// in neither list and is handled on its own as a byte-for-byte code.
bool IsUnicodeCode(CHARCODE_FORMAT c) { return c == 1200 || c == 1201 || c == 32766 || c == 32767 || c == 65001; }

// ---- code-page tables ---------------------------------------------------------

struct CharcodeTableSet {
    // Set to 1 with release order once the tables are filled, so that Tables can skip call_once on
    // later calls after an acquire load.
    std::atomic<int> built{0};
    std::once_flag once;
    // Indexed by the raw code (a single byte, or lead * 256 + trail); an entry of 0 means the
    // platform gave no character for that code.
    std::uint16_t toUnicode[65536];
    // Indexed by a UTF-16 unit; holds the raw code of the last candidate that produced that unit,
    // or 0 when none did.
    std::uint16_t fromUnicode[65536];
};

// One set per table code page, in TableIndex order. As a namespace-scope object it starts zeroed,
// which is why unmapped entries read 0; each set carries two 128 KiB arrays.
CharcodeTableSet g_tables[6];

// Slot in g_tables for a code page, or -1 for codes that are converted without tables.
int TableIndex(CHARCODE_FORMAT c) {
    switch (c) {
        case 932: return 0;
        case 936: return 1;
        case 949: return 2;
        case 950: return 3;
        case 1252: return 4;
        case 32764: return 5;
        default: return -1;
    }
}

// Asks the platform converter for one candidate; any successful conversion
// maps the code to the first unit of its result. A two-byte candidate whose
// bytes the platform reads as two characters (0x80 0x41 in code page 936)
// still counts: this library reads every byte from 0x80 up as a lead byte
// there, so such a character can only be written as a pair, and the highest
// pair that converts becomes its reverse mapping.
void TryCandidate(CharcodeTableSet& set, unsigned codePage, std::uint32_t code, const char* bytes) {
    // Only out[0] is kept, so a candidate that decodes to a surrogate pair maps to its leading
    // surrogate.
    char16_t out[8];
    // With a length of -1 the input's terminator is converted too, so a one-character result
    // counts 2.
    const int n = WinAPIData.MultiByteToWideChar(codePage, host::MB_ERR_INVALID_CHARS, bytes, -1, out, 8);
    if (n < 2) return;  // failed, or nothing before the terminator
    const std::uint16_t u = out[0];
    set.toUnicode[code] = u;
    // Later candidates overwrite earlier ones, so for a unit that several codes reach, the highest
    // code wins, and a pair beats a single byte.
    set.fromUnicode[u] = static_cast<std::uint16_t>(code);
}

// Fills one set in this order: every single byte, then for the double-byte pages each pair whose
// lead that page accepts, then fixed overrides for 32764, and finally the result is published
// through built. With no platform converter the tables stay zero apart from those overrides.
void BuildTableSet(CHARCODE_FORMAT charCode, CharcodeTableSet& set) {
    EnsureWinApiTable();
    if (WinAPIData.MultiByteToWideChar) {
        // 32764 is built from code page 1252 and then patched with the pairs below.
        const unsigned codePage = charCode == 32764 ? 1252u : static_cast<unsigned>(charCode);
        // Code 0 converts to just the terminator, fails the n < 2 test, and so keeps entry 0.
        for (std::uint32_t code = 0; code < 256; ++code) {
            const char bytes[2] = {static_cast<char>(code), 0};
            TryCandidate(set, codePage, code, bytes);
        }
        if (charCode == 932 || charCode == 936 || charCode == 949 || charCode == 950) {
            for (std::uint32_t code = 256; code < 65536; ++code) {
                const std::uint32_t lead = code >> 8;
                // For 932 only IsSjisLead bytes lead; for 936, 949 and 950 every byte from 0x80 up
                // does, as in GetCharBytes and GetCharCodeAt. That gives 32640 candidates for
                // those pages and 15300 for 932.
                if (charCode == 932 ? !IsSjisLead(lead) : lead < 0x80) continue;
                // A zero second byte would leave a one-byte candidate.
                if ((code & 0xFF) == 0) continue;
                const char bytes[3] = {static_cast<char>(lead), static_cast<char>(code & 0xFF), 0};
                TryCandidate(set, codePage, code, bytes);
            }
        }
    }
    if (charCode == 32764) {
        // Eight byte/unit pairs replace the 1252 results in both directions; bytes not listed keep
        // their 1252 mapping.
        static const std::uint16_t kIso885915[8][2] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161},
                                                       {0xB4, 0x017D}, {0xB8, 0x017E}, {0xBC, 0x0152},
                                                       {0xBD, 0x0153}, {0xBE, 0x0178}};
        for (const auto& e : kIso885915) {
            set.toUnicode[e[0]] = e[1];
            set.fromUnicode[e[1]] = e[0];
        }
    }
    // Stored last, so a reader that sees 1 through the acquire load also sees every table entry.
    set.built.store(1, std::memory_order_release);
}

CharcodeTableSet* Tables(CHARCODE_FORMAT charCode) {
    const int i = TableIndex(charCode);
    if (i < 0) return nullptr;
    CharcodeTableSet& set = g_tables[i];
    // The acquire load is the fast path, and call_once makes concurrent first callers build the
    // set once and wait for it. Every table code page returns its set, including when no platform
    // converter existed and the tables are mostly zero.
    if (!set.built.load(std::memory_order_acquire)) std::call_once(set.once, [&] { BuildTableSet(charCode, set); });
    return &set;
}

// ---- char-code state ----------------------------------------------------------

std::atomic<int> g_charCode{0};
// As with g_charCode, 0 means unset here; CurrentWideCharCode fills it lazily, and SetCharCharcode
// sets it to 1200 when it is unset.
std::atomic<int> g_wideCharCode{0};
// A value of 0 also means default setup has not run: SetupDefaultCharcode returns at once when
// this is non-zero.
std::atomic<int> g_charsetIndex{0};

// ---- direct converters ----------------------------------------------------------

enum class Kind { Sjis, U16LE, U16BE, U32LE, U32BE, U8, Ascii };

// Decodes one character of a direct-converter source. Returns its length in
// bytes and units, or 0 at the terminator (or a character that cannot begin).
template <Kind K>
inline int DecodeDirect(const std::uint8_t* p, const std::uint16_t* sjisToUnicode, std::uint32_t* code, int* units) {
    if constexpr (K == Kind::Sjis) {
        const std::uint32_t b = p[0];
        if (b == 0) return 0;
        // A lead byte followed by the terminator stops decoding rather than reading half a
        // character; otherwise the table is read at lead * 256 + trail, so 0x82 0xA0 reads entry
        // 0x82A0.
        if (IsSjisLead(b)) {
            if (p[1] == 0) return 0;
            *code = sjisToUnicode[(b << 8) | p[1]];
            *units = 2;
            return 2;
        }
        *code = sjisToUnicode[b];
        *units = 1;
        return 1;
    } else if constexpr (K == Kind::U16LE || K == Kind::U16BE) {
        const std::uint32_t u = K == Kind::U16LE ? Read16LE(p) : Read16BE(p);
        if (u == 0) return 0;
        // A high surrogate combines with the next unit: D83D DE00 gives 0x3D * 1024 + 0x200 +
        // 0x10000 = 0x1F600, which is two units and four bytes.
        if (u >= 0xD800 && u <= 0xDBFF) {
            const std::uint32_t l = K == Kind::U16LE ? Read16LE(p + 2) : Read16BE(p + 2);
            if (l == 0) return 0;
            *code = ((u & 0x3FF) * 1024 + (l & 0x3FF)) + 0x10000;
            *units = 2;
            return 4;
        }
        *code = u;
        *units = 1;
        return 2;
    } else if constexpr (K == Kind::U32LE || K == Kind::U32BE) {
        const std::uint32_t v = K == Kind::U32LE ? Read32LE(p) : Read32BE(p);
        if (v == 0) return 0;
        *code = v;
        *units = 1;
        return 4;
    } else {
        const std::uint32_t b = p[0];
        if (b < 0x80) {
            if (b == 0) return 0;
            *code = b;
            *units = 1;
            return 1;
        }
        int n;
        std::uint32_t v;
        // The count of leading ones in the lead byte gives the length, up to six bytes. The rest
        // of the lead byte seeds the value and each trail byte adds its low six bits: E2 82 AC
        // gives 0x2, then 0x82, then 0x20AC.
        if ((b & 0xE0) == 0xC0) n = 2, v = b & 0x1F;
        else if ((b & 0xF0) == 0xE0) n = 3, v = b & 0x0F;
        else if ((b & 0xF8) == 0xF0) n = 4, v = b & 0x07;
        else if ((b & 0xFC) == 0xF8) n = 5, v = b & 0x03;
        else if ((b & 0xFE) == 0xFC) n = 6, v = b & 0x01;
        else return 0;
        for (int i = 1; i < n; ++i) {
            // A terminator inside the sequence ends the text rather than being read past.
            if (p[i] == 0) return 0;
            v = (v << 6) | (p[i] & 0x3F);
        }
        // An overlong zero ends the text like the terminator it encodes.
        if (v == 0) return 0;
        *code = v;
        *units = n;
        return n;
    }
}

// Encodes one code for a direct-converter destination; 0 when it is dropped.
template <Kind K>
inline int EncodeDirect(std::uint32_t code, std::uint8_t* out, const std::uint16_t* unicodeToSjis) {
    if constexpr (K == Kind::Sjis) {
        // Uses the 932 table: codes beyond 16 bits and unmapped codes (entry 0) are dropped, and
        // entries of 256 and up are written lead byte first.
        if (code > 0xFFFF) return 0;
        const std::uint32_t c = unicodeToSjis[code];
        if (c == 0 && code != 0) return 0;
        if (c >= 256) {
            out[0] = static_cast<std::uint8_t>(c >> 8);
            out[1] = static_cast<std::uint8_t>(c);
            return 2;
        }
        out[0] = static_cast<std::uint8_t>(c);
        return 1;
    } else if constexpr (K == Kind::Ascii) {
        // Ascii keeps any code below 256 as one byte and drops every other code.
        if (code > 255) return 0;
        out[0] = static_cast<std::uint8_t>(code);
        return 1;
    } else if constexpr (K == Kind::U16LE || K == Kind::U16BE) {
        if (code > 0x10FFFF) return 0;
        auto w = K == Kind::U16LE ? Write16LE : Write16BE;
        if (code < 0x10000) {
            w(out, code);
            return 2;
        }
        // code / 1024 - 64 equals (code - 0x10000) >> 10, so 0x1F600 gives 125 - 64 = 61, which is
        // D83D, followed by DC00 | 0x200 = DE00.
        w(out, 0xD800 | ((code / 1024 - 64) & 0x3FF));
        w(out + 2, 0xDC00 | (code & 0x3FF));
        return 4;
    } else if constexpr (K == Kind::U32LE || K == Kind::U32BE) {
        (K == Kind::U32LE ? Write32LE : Write32BE)(out, code);
        return 4;
    } else {
        if (code < 0x80) {
            out[0] = static_cast<std::uint8_t>(code);
            return 1;
        }
        if (code < 0x800) {
            out[0] = static_cast<std::uint8_t>(0xC0 | (code >> 6));
            out[1] = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
            return 2;
        }
        if (code < 0x10000) {
            // 0x20AC gives 0xE0 | 0x2, then 0x80 | 0x02, then 0x80 | 0x2C, which is E2 82 AC.
            out[0] = static_cast<std::uint8_t>(0xE0 | (code >> 12));
            out[1] = static_cast<std::uint8_t>(0x80 | ((code >> 6) & 0x3F));
            out[2] = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
            return 3;
        }
        // Above 16 bits, the four-, five- and six-byte forms are chosen by range up to 0x7FFFFFFF;
        // larger codes are dropped.
        int n;
        std::uint8_t first;
        if (code <= 0x1FFFFF) n = 4, first = static_cast<std::uint8_t>(0xF0 | (code >> 18));
        else if (code <= 0x3FFFFFF) n = 5, first = static_cast<std::uint8_t>(0xF8 | ((code >> 24) & 0x03));
        else if (code <= 0x7FFFFFFF) n = 6, first = static_cast<std::uint8_t>(0xFC | ((code >> 30) & 0x01));
        else return 0;
        out[0] = first;
        // Trail byte i carries the bits from 6 * (n - 1 - i) upward, so the last trail byte holds
        // the lowest six bits.
        for (int i = 1; i < n; ++i) out[i] = static_cast<std::uint8_t>(0x80 | ((code >> (6 * (n - 1 - i))) & 0x3F));
        return n;
    }
}

// Units of the character whose first unit is at `p`, read from that unit
// alone (a unit that cannot begin a character counts as one).
template <Kind K>
inline int CharUnitsFromFirst(const std::uint8_t* p) {
    // Lets the length limit be checked before decoding, without touching any byte beyond the first
    // unit.
    if constexpr (K == Kind::Sjis) {
        return IsSjisLead(p[0]) ? 2 : 1;
    } else if constexpr (K == Kind::U16LE || K == Kind::U16BE) {
        const std::uint32_t u = K == Kind::U16LE ? Read16LE(p) : Read16BE(p);
        return u >= 0xD800 && u <= 0xDBFF ? 2 : 1;
    } else if constexpr (K == Kind::U8) {
        const std::uint32_t b = p[0];
        if ((b & 0xE0) == 0xC0) return 2;
        if ((b & 0xF0) == 0xE0) return 3;
        if ((b & 0xF8) == 0xF0) return 4;
        if ((b & 0xFC) == 0xF8) return 5;
        if ((b & 0xFE) == 0xFC) return 6;
        return 1;
    } else {
        // U32 and Ascii sources take one unit per character.
        return 1;
    }
}

template <Kind K>
constexpr int TerminatorSize() {
    // A terminator is one unit of the destination: a 16-bit zero, a 32-bit zero, or a zero byte.
    if constexpr (K == Kind::U16LE || K == Kind::U16BE) return 2;
    if constexpr (K == Kind::U32LE || K == Kind::U32BE) return 4;
    return 1;
}

// srcLength counts source units, and a negative value means up to the terminator. A null dest
// measures and returns the bytes needed including the terminator; otherwise the bytes written
// including the terminator come back, or 0 when destSize cannot hold a terminator.
template <Kind S, Kind D>
int DirectConvert(const void* src, int srcLength, void* dest, std::size_t destSize) {
    constexpr int term = TerminatorSize<D>();
    // Only the 932 side uses tables, and Tables(932) always returns a set.
    const std::uint16_t* toU = S == Kind::Sjis ? Tables(932)->toUnicode : nullptr;
    const std::uint16_t* fromU = D == Kind::Sjis ? Tables(932)->fromUnicode : nullptr;
    const auto* p = static_cast<const std::uint8_t*>(src);
    auto* out = static_cast<std::uint8_t*>(dest);
    std::size_t written = 0;
    if (out && destSize < static_cast<std::size_t>(term)) return 0;
    // Room for characters, with the terminator's bytes kept free at the end.
    const std::size_t limit = out ? destSize - term : 0;
    long long units = 0;
    const long long maxUnits = srcLength < 0 ? -1 : srcLength;
    std::uint8_t tmp[8];
    for (;;) {
        // With UTF-16 and srcLength 3, after two single units a high surrogate needs 2 more units,
        // 2 + 2 > 3, so the loop stops before the pair.
        if (maxUnits >= 0 && units >= maxUnits) break;
        // A character cut by the length ends the text: reading it whole would
        // read past what the caller gave.
        if (maxUnits >= 0 && units + CharUnitsFromFirst<S>(p) > maxUnits) break;
        std::uint32_t code = 0;
        int u = 0;
        const int len = DecodeDirect<S>(p, toU, &code, &u);
        if (len == 0) break;
        p += len;
        units += u;
        if (!out) {
            // Measuring adds every encoded length without a room limit; dropped characters add 0.
            written += static_cast<std::size_t>(EncodeDirect<D>(code, tmp, fromU));
            continue;
        }
        // Characters are encoded in place when 8 bytes of room remain, so
        // the common case needs no copy.
        if (limit - written >= 8) {
            written += static_cast<std::size_t>(EncodeDirect<D>(code, out + written, fromU));
        } else {
            const int n = EncodeDirect<D>(code, tmp, fromU);
            // Near the end, a character that does not fit is left out and the loop goes on, so a
            // later, shorter character can still be written.
            if (n > 0 && static_cast<std::size_t>(n) <= limit - written) {
                std::memcpy(out + written, tmp, static_cast<std::size_t>(n));
                written += static_cast<std::size_t>(n);
            }
        }
    }
    // The terminator goes into the bytes kept free, so it is written whenever dest is given.
    if (out) std::memset(out + written, 0, term);
    return static_cast<int>(written + term);
}

using DirectFn = int (*)(const void*, int, void*, std::size_t);

template <Kind S>
DirectFn DirectTo(CHARCODE_FORMAT d) {
    // Returns null when source and destination kinds match, since ConvertCharcodeString copies
    // those itself; 32765 is always reachable as the Ascii destination.
    switch (d) {
        case 932: return S == Kind::Sjis ? nullptr : &DirectConvert<S, Kind::Sjis>;
        case 1200: return S == Kind::U16LE ? nullptr : &DirectConvert<S, Kind::U16LE>;
        case 1201: return S == Kind::U16BE ? nullptr : &DirectConvert<S, Kind::U16BE>;
        case 32765: return &DirectConvert<S, Kind::Ascii>;
        case 32766: return S == Kind::U32LE ? nullptr : &DirectConvert<S, Kind::U32LE>;
        case 32767: return S == Kind::U32BE ? nullptr : &DirectConvert<S, Kind::U32BE>;
        case 65001: return S == Kind::U8 ? nullptr : &DirectConvert<S, Kind::U8>;
        default: return nullptr;
    }
}

// Only 932 and the Unicode encodings are direct sources. A source of 936, 949, 950, 1252, 32764 or
// 32765, or one of those table pages as destination, takes the general path.
DirectFn FindDirect(CHARCODE_FORMAT s, CHARCODE_FORMAT d) {
    switch (s) {
        case 932: return DirectTo<Kind::Sjis>(d);
        case 1200: return DirectTo<Kind::U16LE>(d);
        case 1201: return DirectTo<Kind::U16BE>(d);
        case 32766: return DirectTo<Kind::U32LE>(d);
        case 32767: return DirectTo<Kind::U32BE>(d);
        case 65001: return DirectTo<Kind::U8>(d);
        default: return nullptr;
    }
}

}  // namespace

// ---- measuring, decoding, encoding ------------------------------------------------

int GetCharcodeUnitSize(CHARCODE_FORMAT charCode) {
    // Bytes per code unit, which is also the terminator's size; -1 marks a code this file does not
    // handle, and callers treat it as a refusal.
    switch (charCode) {
        case 932:
        case 936:
        case 949:
        case 950:
        case 1252:
        case 32764:
        case 32765:
        case 65001: return 1;
        case 1200:
        case 1201: return 2;
        case 32766:
        case 32767: return 4;
        default: return -1;
    }
}

// Reads the first unit only: 936, 949 and 950 treat every byte from 0x80 up as a lead, a high
// surrogate counts as a four-byte pair, and a UTF-8 byte that cannot begin a sequence gives -1.
int GetCharBytes(const void* p, CHARCODE_FORMAT charCode) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    switch (charCode) {
        case 932: return IsSjisLead(b[0]) ? 2 : 1;
        case 936:
        case 949:
        case 950: return b[0] >= 0x80 ? 2 : 1;
        case 1252:
        case 32764:
        case 32765: return 1;
        case 32766:
        case 32767: return 4;
        case 1200:
        case 1201: {
            const std::uint32_t u = charCode == 1200 ? Read16LE(b) : Read16BE(b);
            return (u >= 0xD800 && u <= 0xDBFF) ? 4 : 2;
        }
        case 65001: {
            const std::uint32_t c = b[0];
            if (c < 0x80) return 1;
            if ((c & 0xE0) == 0xC0) return 2;
            if ((c & 0xF0) == 0xE0) return 3;
            if ((c & 0xF8) == 0xF0) return 4;
            if ((c & 0xFC) == 0xF8) return 5;
            if ((c & 0xFE) == 0xFC) return 6;
            return -1;
        }
        default: return -1;
    }
}

// Gives the raw code in the source's own terms, so table pages give the byte or lead * 256 +
// trail, not Unicode. Code 0 marks the end, and byteLength is 0 for an unknown code or a UTF-8
// byte that cannot begin a character.
std::uint32_t GetCharCodeAt(const void* p, CHARCODE_FORMAT charCode, int* byteLength) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    const int unit = GetCharcodeUnitSize(charCode);
    int len = 0;
    std::uint32_t code = 0;
    switch (charCode) {
        case 932:
        case 936:
        case 949:
        case 950: {
            const bool lead = charCode == 932 ? IsSjisLead(b[0]) : b[0] >= 0x80;
            // A terminator, or a lead byte whose trail is the terminator, gives code 0 with length
            // 1, so callers stop there.
            if (b[0] == 0 || (lead && b[1] == 0)) {
                len = unit;  // a lead byte before the terminator ends the text there
            } else if (lead) {
                code = (std::uint32_t{b[0]} << 8) | b[1];
                len = 2;
            } else {
                code = b[0];
                len = 1;
            }
            break;
        }
        case 1252:
        case 32764:
        case 32765:
            code = b[0];
            len = 1;
            break;
        case 1200:
        case 1201: {
            const bool le = charCode == 1200;
            const std::uint32_t u = le ? Read16LE(b) : Read16BE(b);
            len = 2;
            // A high surrogate followed by a zero unit keeps code 0 with length 2, which callers
            // read as the end.
            if (u >= 0xD800 && u <= 0xDBFF) {
                const std::uint32_t l = le ? Read16LE(b + 2) : Read16BE(b + 2);
                if (l != 0) {
                    code = ((u & 0x3FF) * 1024 + (l & 0x3FF)) + 0x10000;
                    len = 4;
                }
            } else {
                code = u;
            }
            break;
        }
        case 32766:
        case 32767:
            code = charCode == 32766 ? Read32LE(b) : Read32BE(b);
            len = 4;
            break;
        case 65001: {
            const int n = GetCharBytes(b, 65001);
            if (n < 0) break;  // cannot begin: code 0, length 0
            len = n;
            if (n == 1) {
                code = b[0];
                break;
            }
            // kPayload[n] masks the value bits of an n-byte lead; index 1 is never used, since
            // one-byte characters return above.
            static constexpr std::uint32_t kPayload[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
            code = b[0] & kPayload[n];
            for (int i = 1; i < n; ++i) {
                // A terminator inside the sequence gives code 0 with length 1, which ends the
                // text.
                if (b[i] == 0) {
                    code = 0;
                    len = 1;
                    break;
                }
                code = (code << 6) | (b[i] & 0x3F);
            }
            break;
        }
        default: break;
    }
    if (byteLength) *byteLength = len;
    return code;
}

// Also adds the character's length in code units to *unitCounter; a UTF-16 surrogate pair adds 4 /
// 2 = 2, and an unknown code adds nothing.
std::uint32_t GetCharCodeAtEx(const void* p, CHARCODE_FORMAT charCode, int* byteLength, int* unitCounter) {
    int len = 0;
    const std::uint32_t code = GetCharCodeAt(p, charCode, &len);
    if (byteLength) *byteLength = len;
    const int unit = GetCharcodeUnitSize(charCode);
    if (unitCounter && unit > 0) *unitCounter += len / unit;
    return code;
}

// Returns the byte count, or 0 for an unknown code or a dropped value. With a null dest it writes
// into the local scratch buffer, so the call only measures.
int PutCharCode(std::uint32_t code, CHARCODE_FORMAT charCode, void* dest) {
    std::uint8_t tmp[8];
    auto* out = dest ? static_cast<std::uint8_t*>(dest) : tmp;
    switch (charCode) {
        case 932:
        case 936:
        case 949:
        case 950:
            // Double-byte pages take the raw code as GetCharCodeAt gives it: below 256 it is one
            // byte, otherwise high byte first, so 0x82A0 is written as 82 A0.
            if (code < 256) {
                out[0] = static_cast<std::uint8_t>(code);
                return 1;
            }
            out[0] = static_cast<std::uint8_t>(code >> 8);
            out[1] = static_cast<std::uint8_t>(code);
            return 2;
        case 1252:
        case 32764:
        case 32765: out[0] = static_cast<std::uint8_t>(code); return 1;
        case 1200: return EncodeDirect<Kind::U16LE>(code, out, nullptr);
        case 1201: return EncodeDirect<Kind::U16BE>(code, out, nullptr);
        case 32766: return EncodeDirect<Kind::U32LE>(code, out, nullptr);
        case 32767: return EncodeDirect<Kind::U32BE>(code, out, nullptr);
        case 65001: return EncodeDirect<Kind::U8>(code, out, nullptr);
        default: return 0;
    }
}

// Measures first and writes only when the whole character fits in room, returning 0 when it does
// not fit or cannot be encoded; a null dest gets the length alone.
int PutCharCodeToBuffer(std::uint32_t code, CHARCODE_FORMAT charCode, void* dest, std::size_t room) {
    const int n = PutCharCode(code, charCode, nullptr);
    if (n == 0 || static_cast<std::size_t>(n) > room) return 0;
    return dest ? PutCharCode(code, charCode, dest) : n;
}

// ---- walking strings --------------------------------------------------------------

const void* GetCharPointerAtIndex(const void* text, CHARCODE_FORMAT charCode, int index) {
    // A negative index or an unknown code gives null.
    if (index < 0 || GetCharcodeUnitSize(charCode) < 0) return nullptr;
    const auto* p = static_cast<const std::uint8_t*>(text);
    for (int i = 0;; ++i) {
        // The index is checked before each decode, so an index equal to the character count gives
        // the terminator's address: for "ab", index 2 points at the terminator and index 3 gives
        // null.
        if (i == index) return p;
        int len = 0;
        const std::uint32_t code = GetCharCodeAt(p, charCode, &len);
        if (len == 0 || code == 0) return nullptr;
        p += len;
    }
}

// Counts up to the first code 0 or a lead that cannot begin a character; an unknown code counts 0.
int CountChars(const void* text, CHARCODE_FORMAT charCode) {
    if (GetCharcodeUnitSize(charCode) < 0) return 0;
    const auto* p = static_cast<const std::uint8_t*>(text);
    int count = 0;
    for (;;) {
        int len = 0;
        const std::uint32_t code = GetCharCodeAt(p, charCode, &len);
        if (len == 0 || code == 0) return count;
        p += len;
        ++count;
    }
}

// Writes raw codes (not Unicode for table pages) followed by a 0, and returns that array's byte
// size, 4 * (count + 1). A call with a null dest can therefore size the buffer, and an unknown
// code gives just the 0 and 4.
int DecodeToCodeArray(const void* text, CHARCODE_FORMAT charCode, std::uint32_t* dest) {
    int count = 0;
    if (GetCharcodeUnitSize(charCode) > 0) {
        const auto* p = static_cast<const std::uint8_t*>(text);
        for (;;) {
            int len = 0;
            const std::uint32_t code = GetCharCodeAt(p, charCode, &len);
            if (len == 0 || code == 0) break;
            if (dest) dest[count] = code;
            ++count;
            p += len;
        }
    }
    if (dest) dest[count] = 0;
    return 4 * (count + 1);
}

// ---- conversion -------------------------------------------------------------------

std::uint32_t ConvertCharcodeChar(std::uint32_t code, CHARCODE_FORMAT src, CHARCODE_FORMAT dest) {
    // Returns 0 when no mapping exists, which is what the general path tests to skip a character.
    // Both lookups run first so that their sets are built; each is null for a code without tables.
    CharcodeTableSet* srcTables = Tables(src);
    CharcodeTableSet* destTables = Tables(dest);
    const bool destKnown = IsTableCodePage(dest) || IsUnicodeCode(dest) || dest == 32765;
    // Same code on both sides: the code passes unchanged when that code is known.
    if (src == dest) return GetCharcodeUnitSize(src) > 0 ? code : 0;
    // 32765 as source passes its code unchanged to any known destination.
    if (src == 32765) return destKnown ? code : 0;
    if (!destKnown) return 0;
    // From a table page, codes below 256 pass unchanged to 32765. Otherwise the code goes through
    // toUnicode, and for another table page back through that page's fromUnicode, so 932 to 936
    // maps a raw pair to its UTF-16 unit and then to 936's raw code for that unit, or 0.
    if (srcTables) {
        if (dest == 32765) return code < 256 ? code : 0;
        if (code > 0xFFFF) return 0;
        const std::uint32_t u = srcTables->toUnicode[code];
        if (IsUnicodeCode(dest)) return u;
        return destTables->fromUnicode[u];
    }
    // From Unicode, a table page accepts only 16-bit codes, another Unicode code takes the value
    // as it is, and 32765 keeps codes below 256.
    if (IsUnicodeCode(src)) {
        if (destTables) return code > 0xFFFF ? 0 : destTables->fromUnicode[code];
        if (IsUnicodeCode(dest)) return code;
        return code < 256 ? code : 0;
    }
    return 0;
}

// Returns the bytes written, or with a null dest the bytes needed, including the terminator.
// srcLength counts source units, and a negative value means up to the terminator.
int ConvertCharcodeString(const void* src, int srcLength, CHARCODE_FORMAT srcCharCode, void* dest,
                          std::size_t destSize, CHARCODE_FORMAT destCharCode) {
    // Builds both sides' tables up front; the returned pointers are not needed here.
    Tables(srcCharCode);
    Tables(destCharCode);
    const int srcUnit = GetCharcodeUnitSize(srcCharCode);

    // Same code on both sides: a unit-wise copy with no decoding, cut to the whole units that fit.
    if (srcCharCode == destCharCode) {
        if (srcUnit < 0) return -1;
        const auto* p = static_cast<const std::uint8_t*>(src);
        const std::size_t unit = static_cast<std::size_t>(srcUnit);
        auto isZero = [&](std::size_t i) {
            for (std::size_t k = 0; k < unit; ++k)
                if (p[i * unit + k]) return false;
            return true;
        };
        std::size_t len = 0;
        while ((srcLength < 0 || len < static_cast<std::size_t>(srcLength)) && !isZero(len)) ++len;
        // Measuring ignores destSize and returns the full length plus the terminator.
        if (!dest) return static_cast<int>((len + 1) * unit);
        if (destSize < unit) return 0;
        // In UTF-16 with destSize 7, 7 / 2 - 1 = 2 units fit, giving 4 bytes plus a 2-byte
        // terminator, so 6 is returned.
        const std::size_t n = len < destSize / unit - 1 ? len : destSize / unit - 1;
        if (n != 0) std::memmove(dest, src, n * unit);  // an empty text may come as a null pointer
        // The terminator unit is written even when the text was cut.
        std::memset(static_cast<std::uint8_t*>(dest) + n * unit, 0, unit);
        return static_cast<int>((n + 1) * unit);
    }

    // Identical codes never reach here, since the copy path above has taken them.
    if (DirectFn direct = FindDirect(srcCharCode, destCharCode)) return direct(src, srcLength, dest, destSize);

    // General path: decode, convert, encode; stops at the first character
    // that cannot be encoded or does not fit.
    const int termSize = GetCharcodeUnitSize(destCharCode);
    // Unlike in the direct converters, measuring is limited here as well: destSize must hold a
    // terminator even with a null dest, and room bounds the count.
    if (termSize < 0 || destSize < static_cast<std::size_t>(termSize)) return 0;
    std::size_t room = destSize - static_cast<std::size_t>(termSize);
    auto* out = static_cast<std::uint8_t*>(dest);
    const auto* p = static_cast<const std::uint8_t*>(src);
    std::size_t written = 0;
    int units = 0;
    while (room > 0 && (srcLength < 0 || units < srcLength)) {
        if (srcLength >= 0) {
            // As in the direct converters: a character cut by the length ends the text.
            const int bytes = GetCharBytes(p, srcCharCode);
            // need is the character's length in source units; a lead that cannot begin a character
            // counts as 1.
            const int need = bytes > 0 && srcUnit > 0 ? bytes / srcUnit : 1;
            if (units + need > srcLength) break;
        }
        int len = 0;
        const std::uint32_t code = GetCharCodeAtEx(p, srcCharCode, &len, &units);
        // Stops at the terminator or at a lead that cannot begin a character.
        if (len == 0 || code == 0) break;
        p += len;
        const std::uint32_t c = ConvertCharcodeChar(code, srcCharCode, destCharCode);
        // Characters with no mapping are skipped, not replaced.
        if (c == 0) continue;
        const int n = PutCharCodeToBuffer(c, destCharCode, out ? out + written : nullptr, room);
        // A character that does not fit ends the text here, so no later, shorter character is
        // written after it.
        if (n == 0) break;
        written += static_cast<std::size_t>(n);
        room -= static_cast<std::size_t>(n);
    }
    if (out) std::memset(out + written, 0, static_cast<std::size_t>(termSize));
    return static_cast<int>(written) + termSize;
}

// Picks defaults from the platform's OEM code page. The wide code becomes 1200, and 936, 949, 950,
// 1252 or 32764 select that code, while any other page, or a missing GetOEMCP, selects 932 with
// index 1. The charset index acts as the done flag, so a repeat call, or one after a non-zero
// SetCharsetIndex, returns at once.
void SetupDefaultCharcode() {
    if (g_charsetIndex.load() != 0) return;
    EnsureWinApiTable();
    SetWideCharCode(1200);
    const unsigned oem = WinAPIData.GetOEMCP ? WinAPIData.GetOEMCP() : 932;
    int index = 1;
    CHARCODE_FORMAT code = 932;
    switch (oem) {
        case 936: index = 4, code = 936; break;
        case 949: index = 2, code = 949; break;
        case 950: index = 3, code = 950; break;
        case 1252: index = 5, code = 1252; break;
        case 32764: index = 6, code = 32764; break;
        default: break;
    }
    // These indices match SetCharCharcode's own mapping, so the store that follows leaves the same
    // index.
    SetCharsetIndex(index);
    SetCharCharcode(code);
}

// ---- char-code state ------------------------------------------------------------------

CHARCODE_FORMAT GetCharCharcode() { return g_charCode.load(); }
CHARCODE_FORMAT GetWideCharCode() { return g_wideCharCode.load(); }

// Derives the charset index from the code. For a code outside the list an existing index stays,
// and an unset one becomes 1; an unset wide code becomes 1200.
void SetCharCharcode(CHARCODE_FORMAT charCode) {
    g_charCode.store(charCode);
    int index = 0;
    switch (charCode) {
        case 932: index = 1; break;
        case 949: index = 2; break;
        case 950: index = 3; break;
        case 936: index = 4; break;
        case 1252: index = 5; break;
        case 32764: index = 6; break;
        case 65001: index = 7; break;
        default: break;
    }
    if (index != 0) g_charsetIndex.store(index);
    else if (g_charsetIndex.load() == 0) g_charsetIndex.store(1);
    if (g_wideCharCode.load() == 0) g_wideCharCode.store(1200);
}

// Same as SetCharCharcode, and it always returns 0.
int SetLibraryCharCode(CHARCODE_FORMAT charCode) {
    SetCharCharcode(charCode);
    return 0;
}

int GetCharsetIndex() { return g_charsetIndex.load(); }
void SetCharsetIndex(int index) { g_charsetIndex.store(index); }
void SetWideCharCode(CHARCODE_FORMAT charCode) { g_wideCharCode.store(charCode); }
// Same as GetCharBytes, with the arguments in the other order.
int GetCharByteLength(CHARCODE_FORMAT charCode, const void* p) { return GetCharBytes(p, charCode); }

// Runs default setup on first use when no code is set. If a charset index was set on its own
// before that, setup returns early and this still returns 0.
CHARCODE_FORMAT CurrentCharCode() {
    if (g_charCode.load() == 0) SetupDefaultCharcode();
    return g_charCode.load();
}

// The same lazy setup, for the wide code; SetCharCharcode also fills the wide code with 1200 when
// it is unset.
CHARCODE_FORMAT CurrentWideCharCode() {
    if (g_wideCharCode.load() == 0) SetupDefaultCharcode();
    return g_wideCharCode.load();
}

}  // namespace VuDav
