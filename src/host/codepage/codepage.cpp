/*
 * Converts text between UTF-16 and multibyte forms for UTF-8 and the code pages 932, 936, 949, 950
 * and 1252. Each table-driven page is expanded from its compact data into full lookup tables once,
 * on first use, and kept for the life of the program. MultiByteToWideChar and WideCharToMultiByte
 * share the argument checks and resolve the ACP and OEM aliases. They then either code UTF-8
 * directly or look each character up in the tables. Output goes through a Sink that only counts
 * when the size is zero, and every error returns 0 with the reason in SetLastError.
 */
#include "host/codepage/codepage.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "host/codepage/codepage_data.h"
#include "host/kernel/object.h"
#include "host/kernel/settings.h"
#include "host/utf.h"

namespace host {
namespace {

// UTF-8 has no data here and gets null, like any page not listed, so callers test for CP_UTF8
// first.
const codepage::CodePageData* DataFor(UINT codePage) {
    switch (codePage) {
        case 932: return &codepage::kCodePage932;
        case 936: return &codepage::kCodePage936;
        case 949: return &codepage::kCodePage949;
        case 950: return &codepage::kCodePage950;
        case 1252: return &codepage::kCodePage1252;
        default: return nullptr;
    }
}

// Single bytes fill toUnicode[0..255], and a double-byte character lead,trail sits at
// lead*256+trail. A zero entry means unmapped.
std::unique_ptr<CodePageTables> Expand(const codepage::CodePageData& d) {
    auto t = std::make_unique<CodePageTables>();
    t->codePage = d.codePage;
    std::memset(t->lead, 0, sizeof t->lead);
    std::memset(t->toUnicode, 0, sizeof t->toUnicode);
    std::memset(t->fromUnicode, 0, sizeof t->fromUnicode);
    for (unsigned b = 0; b < 256; ++b) t->toUnicode[b] = d.single[b];
    // leadRanges is a list of inclusive first,last byte pairs, ended by a 0,0 pair.
    for (const std::uint8_t* r = d.leadRanges; r[0] || r[1]; r += 2)
        for (unsigned b = r[0]; b <= r[1]; ++b) t->lead[b] = true;

    std::size_t pos = 0;
    unsigned prev = 0;
    // doubleStream is read in lead-byte order, 256 trails per lead. A word above 1 is a literal
    // code, 0 n leaves n trails unmapped, and 1 n gives n codes counting up from the previous one;
    // e.g. 0x4E00, 1, 3 fill four trails with 0x4E00 to 0x4E03. prev is not reset between lead
    // bytes.
    for (unsigned l = 0; l < 256; ++l) {
        if (!t->lead[l]) continue;
        unsigned trail = 0;
        while (trail < 256 && pos < d.doubleStreamSize) {
            const unsigned w = d.doubleStream[pos++];
            if (w <= 1) {
                // A count missing at the end of the stream is taken as zero.
                const unsigned n = pos < d.doubleStreamSize ? d.doubleStream[pos++] : 0;
                for (unsigned i = 0; i < n && trail < 256; ++i, ++trail) {
                    if (w == 1) t->toUnicode[l * 256 + trail] = static_cast<std::uint16_t>(++prev);
                }
            } else {
                t->toUnicode[l * 256 + trail++] = static_cast<std::uint16_t>(w);
                prev = w;
            }
        }
    }
    // Plain inverse (the highest code wins), then the recorded differences.
    for (unsigned code = 1; code < 65536; ++code)
        if (t->toUnicode[code]) t->fromUnicode[t->toUnicode[code]] = static_cast<std::uint16_t>(code);
    // fromUnicode holds pairs of UTF-16 unit and code that override the computed inverse.
    for (std::size_t i = 0; i < d.fromUnicodeCount; ++i)
        t->fromUnicode[d.fromUnicode[2 * i]] = d.fromUnicode[2 * i + 1];
    return t;
}

// One lazily built table set; the once_flag makes concurrent first callers expand it only once.
struct TableSlot {
    std::once_flag once;
    std::unique_ptr<CodePageTables> tables;
};

// Page 1252 and anything else share the last slot. Callers reach it only after DataFor has
// accepted the page, so it only ever holds 1252.
TableSlot& SlotFor(UINT codePage) {
    static TableSlot slots[5];
    switch (codePage) {
        case 932: return slots[0];
        case 936: return slots[1];
        case 949: return slots[2];
        case 950: return slots[3];
        default: return slots[4];
    }
}

// Both ANSI aliases map to the process ANSI page; any other value, CP_UTF8 included, passes
// through.
UINT Resolve(UINT codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_THREAD_ACP: return GetACP();
        case CP_OEMCP: return GetOEMCP();
        default: return codePage;
    }
}

// Collects output: counts only when there is no buffer, and notes when the
// buffer is too small (the caller then fails with ERROR_INSUFFICIENT_BUFFER).
template <typename T>
struct Sink {
    T* out;
    int size;
    int count = 0;
    bool overflow = false;
    // An item that does not fit is dropped whole, never split, and sets overflow, which fails the
    // whole call.
    void Put(const T* items, int n) {
        if (size == 0) {
            count += n;
        } else if (count + n <= size) {
            for (int i = 0; i < n; ++i) out[count++] = items[i];
        } else {
            overflow = true;
        }
    }
    void Put(T item) { Put(&item, 1); }
};

// One UTF-8 sequence, strictly: length of the well-formed sequence, or 0
// with `bad` set to the length of the maximal invalid prefix.
int DecodeUtf8(const unsigned char* s, std::size_t n, char32_t* cp, std::size_t* bad) {
    const unsigned b0 = s[0];
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    int len;
    // lo and hi narrow only the second byte. After E0 it must be A0–BF (no overlong forms), after
    // ED 80–9F (no surrogates), after F0 90–BF, and after F4 80–8F (nothing above U+10FFFF). Later
    // bytes use 80–BF.
    unsigned lo = 0x80, hi = 0xBF;
    char32_t v;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        v = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        v = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        v = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        *bad = 1;
        return 0;
    }
    for (int i = 1; i < len; ++i) {
        // bad counts the bytes before the failing one, so E2 82 41 gives bad 2: E2 82 become one
        // replacement and 41 is decoded next. A sequence cut off by the end of input fails the
        // same way.
        if (static_cast<std::size_t>(i) >= n || s[i] < lo || s[i] > hi) {
            *bad = static_cast<std::size_t>(i);
            return 0;
        }
        v = (v << 6) | (s[i] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    *cp = v;
    return len;
}

// What both conversions refuse: no source, a source length other than -1
// (up to the NUL) or more than 0, a negative size, or a size with no buffer
// or with the source as the buffer.
bool BadArguments(const void* src, int srcCount, const void* dest, int destSize) {
    return !src || srcCount == 0 || srcCount < -1 || destSize < 0 || (destSize > 0 && (!dest || src == dest));
}

// The character Windows substitutes for an undecodable sequence.
char16_t UnicodeDefault(UINT codePage) { return codePage == 932 ? 0x30FB : 0x003F; }

}  // namespace

// Returns null for UTF-8 and for unlisted pages; the caller must resolve aliases first.
const CodePageTables* GetCodePageTables(UINT codePage) {
    const codepage::CodePageData* d = DataFor(codePage);
    if (!d) return nullptr;
    TableSlot& slot = SlotFor(codePage);
    std::call_once(slot.once, [&] { slot.tables = Expand(*d); });
    return slot.tables.get();
}

// Only exact page numbers count, since the ACP and OEM aliases are not resolved here.
BOOL IsValidCodePage(UINT codePage) { return (codePage == CP_UTF8 || DataFor(codePage)) ? TRUE : FALSE; }

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE byte) {
    // UTF-8 and unknown pages have no lead-byte table and fail with ERROR_INVALID_PARAMETER.
    const CodePageTables* t = GetCodePageTables(Resolve(codePage));
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return t->lead[byte] ? TRUE : FALSE;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR wide, int wideSize) {
    if (BadArguments(src, srcBytes, wide, wideSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    codePage = Resolve(codePage);
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    // With -1 the terminating NUL is converted too, so the result counts it.
    const std::size_t n = srcBytes < 0 ? std::strlen(src) + 1 : static_cast<std::size_t>(srcBytes);
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    Sink<char16_t> sink{wide, wideSize};

    if (codePage == CP_UTF8) {
        // For UTF-8 only MB_ERR_INVALID_CHARS is allowed.
        if (flags & ~MB_ERR_INVALID_CHARS) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        std::size_t i = 0;
        while (i < n) {
            char32_t cp = 0;
            std::size_t bad = 0;
            const int len = DecodeUtf8(s + i, n - i, &cp, &bad);
            if (len == 0) {
                if (strict) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                // Without the strict flag, each maximal invalid prefix becomes one U+FFFD.
                sink.Put(u'\uFFFD');
                i += bad;
                continue;
            }
            if (cp >= 0x10000) {
                // E.g. for U+1F600, 0xF600 >> 10 is 0x3D, giving 0xD83D, and the low ten bits
                // 0x200 give 0xDE00.
                const char16_t pair[2] = {static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                                          static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
                sink.Put(pair, 2);
            } else {
                sink.Put(static_cast<char16_t>(cp));
            }
            i += static_cast<std::size_t>(len);
        }
    } else {
        const CodePageTables* t = GetCodePageTables(codePage);
        if (!t) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        std::size_t i = 0;
        while (i < n) {
            const unsigned b = s[i];
            char16_t u;
            std::size_t len = 1;
            bool ok;
            if (t->lead[b]) {
                // A trail byte must be at least 0x40 to be read as part of the pair.
                if (i + 1 < n && s[i + 1] >= 0x40) {
                    len = 2;
                    u = t->toUnicode[b * 256 + s[i + 1]];
                } else {
                    // A lead byte at the end or before a byte that cannot
                    // trail stands alone; the next byte is read on its own.
                    u = 0;
                }
                // A pair whose table entry is zero is unmapped and becomes the default character.
                ok = u != 0;
            } else {
                u = t->toUnicode[b];
                // In single-byte entries zero means unmapped, except for the NUL byte itself.
                ok = u != 0 || b == 0;
            }
            if (!ok) {
                if (strict) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                u = UnicodeDefault(codePage);
            }
            sink.Put(u);
            i += len;
        }
    }
    if (sink.overflow) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return sink.count;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcUnits, LPSTR dest, int size,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
    if (BadArguments(src, srcUnits, dest, size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    codePage = Resolve(codePage);
    std::size_t n = 0;
    if (srcUnits < 0) {
        while (src[n]) ++n;
        ++n;
    } else {
        n = static_cast<std::size_t>(srcUnits);
    }
    Sink<char> sink{dest, size};

    if (codePage == CP_UTF8) {
        // UTF-8 has no default character, so passing either pointer is refused.
        if (defaultChar || usedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (flags & ~WC_ERR_INVALID_CHARS) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        for (std::size_t i = 0; i < n; ++i) {
            char32_t cp = src[i];
            // A high then low surrogate combine into one code point; e.g. D83D DE00 give 0x10000 +
            // (0x3D << 10) + 0x200 = U+1F600.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
                ++i;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                if (flags & WC_ERR_INVALID_CHARS) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                // A lone surrogate is encoded as U+FFFD, three bytes in UTF-8.
                cp = 0xFFFD;
            }
            char b[4];
            sink.Put(b, EncodeUtf8(cp, b));
        }
    } else {
        const CodePageTables* t = GetCodePageTables(codePage);
        if (!t) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (flags & WC_ERR_INVALID_CHARS) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // The default is '?' unless the caller gives one. It takes two bytes only when its first
        // byte is a lead byte of this page and a nonzero second byte follows.
        char def[2] = {'?', 0};
        int defLen = 1;
        if (defaultChar) {
            def[0] = defaultChar[0];
            if (t->lead[static_cast<unsigned char>(def[0])] && defaultChar[1]) {
                def[1] = defaultChar[1];
                defLen = 2;
            }
        }
        const bool noBestFit = (flags & WC_NO_BEST_FIT_CHARS) != 0;
        bool used = false;
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t u = src[i];
            unsigned code = 0;
            bool mapped = false;
            if (u == 0) {
                mapped = true;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                // A surrogate pair stands for one character none of these
                // code pages has: one default character for the pair.
                if (u <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) ++i;
            } else {
                code = t->fromUnicode[u];
                // With WC_NO_BEST_FIT_CHARS a character maps only when RoundTrips holds for it;
                // otherwise any nonzero table entry is used.
                mapped = code != 0 && (!noBestFit || t->RoundTrips(u));
            }
            // Each unmapped unit or surrogate pair writes the default once and sets used.
            if (!mapped) {
                used = true;
                sink.Put(def, defLen);
            } else if (code >= 256) {
                // Codes above 255 are double-byte and are written lead byte first.
                const char b[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
                sink.Put(b, 2);
            } else {
                sink.Put(static_cast<char>(code));
            }
        }
        // This is set even when the output overflowed and the call then fails.
        if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    }
    if (sink.overflow) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return sink.count;
}

}  // namespace host
