/*
 * Keeps memory DCs and 8- or 24-bit DIB sections in one table guarded by a mutex and keyed by
 * handle values that advance by 4. Each memory DC records the one bitmap selected into it,
 * starting with a shared default bitmap that has no Section entry. SetDIBitsToMemoryDc first
 * decodes the source DIB with DecodeDib into top-down BGR, plus indices for palette sources, and
 * then copies the clipped rows into the selected section. DrawIntoSelectedSection lends the
 * selected section's pixels to other services while the lock is held. A section cannot be deleted
 * while it is selected into a DC.
 */
#include "host/gdi/dib_section.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "host/font/font_objects.h"
#include "host/gdi/dib_drawing.h"
#include "host/gdi/dib_section_internal.h"

namespace host {

namespace {

struct Section {
    int Width = 0, Height = 0;  // height as created: negative for top-down rows
    int Bits = 0;               // 1 for the default bitmap of a DC, 8 or 24
    // Bytes per row, rounded up to a multiple of 4.
    int Pitch = 0;
    // The pointer CreateDIBSection returns points into this vector, which is sized once when the
    // section is created.
    std::vector<std::uint8_t> Pixels;
    // A gray ramp for DIB_PAL_COLORS, the copied colour table for 8-bit DIB_RGB_COLORS, and all
    // zeros for 24-bit sections.
    RGBQUAD Palette[256] = {};
};

struct MemoryDc {
    // The default bitmap or a section handle; other objects are never stored here.
    HGDIOBJ Selected;
};

struct DibState {
    std::mutex Lock;
    // A std::map keeps its elements at fixed addresses while other entries are added, so Section
    // pointers and the handed-out pixel pointers stay valid for as long as their entry exists.
    std::map<std::uintptr_t, Section> Sections;
    std::map<std::uintptr_t, MemoryDc> Dcs;
    std::uintptr_t NextSection = 0x00600010;
    std::uintptr_t NextDc = 0x00700010;
};

// Built on first use and never destroyed.
DibState& D() {
    static DibState* state = new DibState;
    return *state;
}

// The largest pixel block a section or a decoded source may take. A header
// states any size it likes; sections and the decoding beside them stay
// within what a picture of the system's can need (8192 x 8192 at 24 bits
// fits), so a damaged header cannot ask for gigabytes.
constexpr std::int64_t kMaxPixelBytes = std::int64_t{1} << 28;

// The one-pixel default bitmap every memory DC starts with.
constexpr std::uintptr_t kDefaultBitmap = 0x00600000;

// The caller must hold Lock. The default bitmap has no entry, so it gives null.
Section* FindSection(HGDIOBJ object) {
    const auto it = D().Sections.find(reinterpret_cast<std::uintptr_t>(object));
    return it == D().Sections.end() ? nullptr : &it->second;
}

// Reads a little-endian 32-bit value from unaligned bytes.
std::uint32_t Load32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A mask's channel scaled to 8 bits, the top bits repeated into the low ones.
std::uint8_t Channel(std::uint32_t v, std::uint32_t mask) {
    // The mask is nonzero past this point, so the shift loop below ends.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    int width = 0;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1u) != 0) ++width;
    std::uint32_t c = (v & mask) >> shift;
    // For channels of 8 bits or more, only the top 8 bits are kept.
    if (width >= 8) return static_cast<std::uint8_t>(c >> (width - 8));
    std::uint32_t out = 0;
    // Copies of the value are stacked until at least 8 bits are filled, and the extra low bits are
    // then shifted off. For a 5-bit channel holding 16: out = 16<<5|16 = 528, shifted right by
    // 10-8 = 2 gives 132. A value of 31 gives 1023>>2 = 255.
    for (int filled = 0; filled < 8; filled += width) out = (out << width) | c;
    return static_cast<std::uint8_t>(out >> (((8 + width - 1) / width) * width - 8));
}

// The source DIB as top-down rows of blue, green, red (and its indices for
// palette images), or false when it cannot be read.
struct Decoded {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Bgr;
    std::vector<std::uint8_t> Index;  // palette sources only
};

// Decodes the whole source image at once and does not look at which scans a caller handed over.
bool DecodeDib(const BITMAPINFO* info, const void* bitsIn, Decoded* out) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The header must be at least 40 bytes and have a positive width and a nonzero height; zero
    // planes are accepted.
    if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes > 1) return false;
    const std::int64_t width = h.biWidth;
    const std::int64_t height = std::llabs(static_cast<long long>(h.biHeight));
    // The size of the 24-bit output is checked before anything is allocated.
    if (width * height * 3 > kMaxPixelBytes) return false;
    const bool topDown = h.biHeight < 0;
    const int bits = h.biBitCount;
    const auto* base = reinterpret_cast<const std::uint8_t*>(info);
    // The colour table or the bit-field masks begin right after the header, which is biSize bytes
    // long.
    const auto* table = reinterpret_cast<const RGBQUAD*>(base + h.biSize);
    const auto* src = static_cast<const std::uint8_t*>(bitsIn);
    out->Width = static_cast<int>(width);
    out->Height = static_cast<int>(height);
    out->Bgr.assign(static_cast<std::size_t>(width * height * 3), 0);
    const bool indexed = bits <= 8 && bits > 0;
    if (indexed) out->Index.assign(static_cast<std::size_t>(width * height), 0);
    // The number of palette entries read. A pixel whose index is at or past this count keeps its
    // index but stays black; with biClrUsed 16, index 200 gives 0,0,0.
    int colours = bits <= 8 ? 1 << bits : 0;
    if (indexed && h.biClrUsed != 0 && h.biClrUsed < static_cast<DWORD>(colours)) colours = static_cast<int>(h.biClrUsed);
    auto setIndex = [&](std::int64_t x, std::int64_t row, unsigned v) {
        const std::size_t at = static_cast<std::size_t>(row * width + x);
        out->Index[at] = static_cast<std::uint8_t>(v);
        if (static_cast<int>(v) < colours) {
            out->Bgr[at * 3] = table[v].rgbBlue;
            out->Bgr[at * 3 + 1] = table[v].rgbGreen;
            out->Bgr[at * 3 + 2] = table[v].rgbRed;
        }
    };
    const DWORD compression = h.biCompression;
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        if (!indexed) return false;
        const bool rle4 = compression == BI_RLE4;
        // Without a stated size a run list ends at its end-of-bitmap code.
        const std::size_t size = h.biSizeImage != 0 ? h.biSizeImage : static_cast<std::size_t>(-1);
        std::size_t pos = 0;
        std::int64_t x = 0, line = 0;
        auto put = [&](unsigned v) {
            if (x < width && line < height) setIndex(x, topDown ? line : height - 1 - line, v);
            ++x;
        };
        // Stops at the stated size, after the last line, or, further down, at the end-of-bitmap
        // code.
        while (pos + 1 < size && line < height) {
            const std::uint8_t count = src[pos], value = src[pos + 1];
            pos += 2;
            if (count != 0) {
                // RLE4 runs alternate the high and low nibble. Count 5 with value 0x12 gives the
                // indices 1,2,1,2,1.
                for (int i = 0; i < count && x < width; ++i) put(rle4 ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            } else if (value == 0) {
                x = 0;
                ++line;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (pos + 1 >= size) break;
                x += src[pos];
                line += src[pos + 1];
                pos += 2;
            } else {
                // An absolute run of `value` indices. RLE4 packs two indices per byte, and the run
                // is padded to an even byte count: 3 RLE8 indices take 4 bytes, and 5 RLE4 indices
                // take 3 bytes padded to 4.
                const std::size_t bytes = rle4 ? (value + 1u) / 2 : value;
                if (pos + bytes > size) break;
                for (int i = 0; i < value; ++i) {
                    const std::uint8_t b = src[pos + (rle4 ? i / 2 : i)];
                    put(rle4 ? ((i & 1) ? b & 0x0F : b >> 4) : b);
                }
                pos += (bytes + 1) & ~std::size_t{1};
            }
        }
        // Data that ends early still succeeds, and the pixels never written stay index 0 and
        // black.
        return true;
    }
    if (compression != BI_RGB && compression != BI_BITFIELDS) return false;
    // The default 16-bit layout is 5-5-5; 32-bit sources replace it with 8-8-8 on the next line.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == BI_BITFIELDS) {
        if (bits != 16 && bits != 32) return false;
        // The masks are read at byte 40 whatever biSize is, and they are ordered red, green, blue.
        for (int i = 0; i < 3; ++i) masks[i] = Load32(base + 40 + i * 4);
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // For example, 24 bits at width 3 gives (72+31)/32*4 = 12 bytes.
    const std::int64_t pitch = ((bits * width + 31) / 32) * 4;
    for (std::int64_t y = 0; y < height; ++y) {
        // A bottom-up source stores its rows from the bottom, so output row y reads stored row
        // height-1-y.
        const std::uint8_t* row = src + (topDown ? y : height - 1 - y) * pitch;
        std::uint8_t* o = &out->Bgr[static_cast<std::size_t>(y * width * 3)];
        for (std::int64_t x = 0; x < width; ++x, o += 3) {
            if (indexed) {
                const std::int64_t bit = x * bits;
                // Pixels are packed starting from the high bit. At 4 bits, x=1 has bit offset 4,
                // so the shift is 8-4-4 = 0, which is the low nibble. At 1 bit, x=3 is shifted
                // right by 4.
                setIndex(x, y, (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1));
            } else if (bits == 24) {
                // 24-bit pixels are already stored as blue, green, red.
                std::memcpy(o, row + x * 3, 3);
            } else {
                const std::uint32_t v = bits == 16 ? static_cast<std::uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8)) : Load32(row + x * 4);
                // masks[2] is blue and masks[0] is red, so the output stays in BGR order.
                o[0] = Channel(v, masks[2]);
                o[1] = Channel(v, masks[1]);
                o[2] = Channel(v, masks[0]);
            }
        }
    }
    return true;
}

// Compares squared RGB distance against all 256 entries, and a tie keeps the lower index. Unused
// entries are zero, so they can match black.
std::uint8_t NearestIndex(const RGBQUAD* palette, const std::uint8_t* bgr) {
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const int db = bgr[0] - palette[i].rgbBlue, dg = bgr[1] - palette[i].rgbGreen, dr = bgr[2] - palette[i].rgbRed;
        const int d = db * db + dg * dg + dr * dr;
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return static_cast<std::uint8_t>(best);
}

std::uint8_t NearestIndex(const Section& s, const std::uint8_t* bgr) { return NearestIndex(s.Palette, bgr); }

}  // namespace

// The DC argument is ignored. The new DC holds the default bitmap, which has no pixels, so drawing
// into it fails until a section is selected.
HDC CreateCompatibleDC(HDC) {
    std::lock_guard lock(D().Lock);
    const std::uintptr_t h = D().NextDc;
    D().NextDc += 4;
    D().Dcs[h] = MemoryDc{reinterpret_cast<HGDIOBJ>(kDefaultBitmap)};
    return reinterpret_cast<HDC>(h);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    // Cleared first, so that every failure leaves the caller's pointer null.
    if (bits != nullptr) *bits = nullptr;
    if (info == nullptr || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const std::int64_t height = std::llabs(static_cast<long long>(h.biHeight));
    if (h.biSize < 40 || h.biWidth <= 0 || height == 0 || (h.biBitCount != 8 && h.biBitCount != 24) ||
        (h.biCompression != BI_RGB))
        return nullptr;
    const std::int64_t pitch = ((static_cast<std::int64_t>(h.biBitCount) * h.biWidth + 31) / 32) * 4;
    // The row length times the row count must stay within kMaxPixelBytes.
    if (pitch * height > kMaxPixelBytes) return nullptr;
    Section s;
    s.Width = h.biWidth;
    s.Height = h.biHeight;
    s.Bits = h.biBitCount;
    s.Pitch = static_cast<int>(pitch);
    s.Pixels.assign(static_cast<std::size_t>(s.Pitch * height), 0);
    if (usage == DIB_PAL_COLORS) {
        // The colour table would index the DC's logical palette, which the
        // host does not keep: index i stands for gray level i, so text
        // drawn white on black still leaves its ink as non-zero indices.
        if (s.Bits != 8) return nullptr;
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<BYTE>(i);
            s.Palette[i] = RGBQUAD{v, v, v, 0};
        }
    } else if (s.Bits == 8) {
        // A biClrUsed of 0, or of 256 and above, means 256 entries, copied from just after the
        // header.
        const int colours = h.biClrUsed != 0 && h.biClrUsed < 256 ? static_cast<int>(h.biClrUsed) : 256;
        std::memcpy(s.Palette, reinterpret_cast<const std::uint8_t*>(info) + h.biSize, static_cast<std::size_t>(colours) * 4);
    }
    // The section is built without the lock, which is taken only to assign the handle and store
    // the section.
    std::lock_guard lock(D().Lock);
    const std::uintptr_t handle = D().NextSection;
    D().NextSection += 4;
    Section& stored = D().Sections[handle] = std::move(s);
    // Points into the vector that is now held in the map, not the one in the local section, which
    // was moved from.
    if (bits != nullptr) *bits = stored.Pixels.data();
    return reinterpret_cast<HBITMAP>(handle);
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    // Fonts are answered before the section lock is taken.
    if (font_objects::IsFont(object)) return font_objects::GetFontObject(object, size, out, false);
    std::lock_guard lock(D().Lock);
    const Section* s = FindSection(object);
    if (s == nullptr) return 0;
    // A null buffer asks for the size that is needed.
    if (out == nullptr) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP b{};
    b.bmWidth = s->Width;
    // The height is reported positive in either row order, and bmType is left 0.
    b.bmHeight = std::abs(s->Height);
    b.bmWidthBytes = s->Pitch;
    b.bmPlanes = 1;
    b.bmBitsPixel = static_cast<WORD>(s->Bits);
    b.bmBits = const_cast<std::uint8_t*>(s->Pixels.data());
    std::memcpy(out, &b, sizeof b);
    return sizeof b;
}

int GetObjectW(HGDIOBJ object, int size, LPVOID out) {
    if (font_objects::IsFont(object)) return font_objects::GetFontObject(object, size, out, true);
    return GetObjectA(object, size, out);
}

// The decoding happens before the lock is taken, so the costly part does not hold it.
int dib_internal::SetDIBitsToMemoryDc(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    if (bits == nullptr || info == nullptr || usage != DIB_RGB_COLORS) return 0;
    Decoded src;
    if (!DecodeDib(info, bits, &src)) return 0;
    std::lock_guard lock(D().Lock);
    const auto dcIt = D().Dcs.find(reinterpret_cast<std::uintptr_t>(dc));
    if (dcIt == D().Dcs.end()) return 0;
    Section* s = FindSection(dcIt->second.Selected);
    if (s == nullptr) return 0;
    // Source rows count from the top for top-down DIBs and from the bottom
    // otherwise; only the scans the caller handed over are there.
    const bool topDown = info->bmiHeader.biHeight < 0;
    const std::int64_t firstScan = startScan, endScan = static_cast<std::int64_t>(startScan) + lines;
    const int sectionHeight = std::abs(s->Height);
    int drawn = 0;
    for (std::int64_t row = 0; row < static_cast<std::int64_t>(height); ++row) {
        // sy is the source's top-down row. A bottom-up source counts ySrc from its bottom. With a
        // source height of 100, ySrc 0 and height 10, the rows are 90..99, the bottom ten.
        const std::int64_t sy = topDown ? ySrc + row : src.Height - ySrc - static_cast<std::int64_t>(height) + row;
        // scan counts rows in memory order, so it can be tested against startScan and lines. In
        // the example above, sy 90 is scan 9.
        const std::int64_t scan = topDown ? sy : src.Height - 1 - sy;
        const std::int64_t dy = yDest + row;
        if (sy < 0 || sy >= src.Height || scan < firstScan || scan >= endScan || dy < 0 || dy >= sectionHeight) continue;
        // The section row in memory order: a bottom-up section stores row dy at
        // sectionHeight-1-dy.
        const std::int64_t sectionRow = s->Height < 0 ? dy : sectionHeight - 1 - dy;
        std::uint8_t* out = s->Pixels.data() + sectionRow * s->Pitch;
        // Each destination row that passes the row tests is counted, even if all of its columns
        // are clipped.
        ++drawn;
        for (std::int64_t col = 0; col < static_cast<std::int64_t>(width); ++col) {
            const std::int64_t sx = xSrc + col, dx = xDest + col;
            if (sx < 0 || sx >= src.Width || dx < 0 || dx >= s->Width) continue;
            const std::size_t at = static_cast<std::size_t>(sy * src.Width + sx);
            if (s->Bits == 24) {
                std::memcpy(out + dx * 3, &src.Bgr[at * 3], 3);
            } else {
                // The indices of a palette source are copied as they are, without mapping them to
                // the section's palette. Other sources take the nearest palette entry.
                out[dx] = !src.Index.empty() ? src.Index[at] : NearestIndex(*s, &src.Bgr[at * 3]);
            }
        }
    }
    return drawn;
}

namespace dib_internal {

bool IsMemoryDc(HDC dc) {
    std::lock_guard lock(D().Lock);
    return D().Dcs.count(reinterpret_cast<std::uintptr_t>(dc)) != 0;
}

bool IsDibSection(HGDIOBJ object) {
    const auto h = reinterpret_cast<std::uintptr_t>(object);
    // The default bitmap counts as a section here, so DeleteObject sends it to DeleteDibSection,
    // which reports success and leaves it in place.
    if (h == kDefaultBitmap) return true;
    std::lock_guard lock(D().Lock);
    return D().Sections.count(h) != 0;
}

BOOL DeleteMemoryDc(HDC dc) {
    std::lock_guard lock(D().Lock);
    return D().Dcs.erase(reinterpret_cast<std::uintptr_t>(dc)) ? TRUE : FALSE;
}

BOOL DeleteDibSection(HGDIOBJ object) {
    const auto h = reinterpret_cast<std::uintptr_t>(object);
    if (h == kDefaultBitmap) return TRUE;
    std::lock_guard lock(D().Lock);
    // A section selected into a DC stays until it is deselected.
    for (const auto& [dc, m] : D().Dcs)
        if (m.Selected == object) return FALSE;
    return D().Sections.erase(h) ? TRUE : FALSE;
}

HGDIOBJ SelectIntoMemoryDc(HDC dc, HGDIOBJ object) {
    std::lock_guard lock(D().Lock);
    const auto it = D().Dcs.find(reinterpret_cast<std::uintptr_t>(dc));
    if (it == D().Dcs.end()) return nullptr;
    const auto h = reinterpret_cast<std::uintptr_t>(object);
    // Objects other than bitmaps come back unchanged and leave the selection as it was.
    if (h != kDefaultBitmap && D().Sections.count(h) == 0) return object;  // brushes, pens, fonts: not drawn with here
    // A section is selected into one DC at a time.
    for (const auto& [other, m] : D().Dcs)
        if (other != it->first && m.Selected == object && h != kDefaultBitmap) return nullptr;
    const HGDIOBJ old = it->second.Selected;
    it->second.Selected = object;
    return old;
}

}  // namespace dib_internal

namespace dib_drawing {

// `draw` runs while the section lock is held, so it must not call anything in this file that takes
// that lock; std::mutex cannot be locked again by the same thread.
bool DrawIntoSelectedSection(HDC dc, void (*draw)(const SectionPixels& pixels, void* context), void* context) {
    std::lock_guard lock(D().Lock);
    const auto it = D().Dcs.find(reinterpret_cast<std::uintptr_t>(dc));
    if (it == D().Dcs.end()) return false;
    Section* s = FindSection(it->second.Selected);
    if (s == nullptr) return false;
    const int height = std::abs(s->Height);
    SectionPixels p{};
    p.width = s->Width;
    p.height = height;
    p.bits = s->Bits;
    p.palette = s->Palette;
    if (s->Height < 0) {
        p.top = s->Pixels.data();
        p.rowStep = s->Pitch;
    } else {
        // A bottom-up section keeps its top row last. With height 4 and pitch 12, top is at offset
        // 36 and the step is -12.
        p.top = s->Pixels.data() + static_cast<std::size_t>(height - 1) * static_cast<std::size_t>(s->Pitch);
        p.rowStep = -static_cast<std::ptrdiff_t>(s->Pitch);
    }
    draw(p, context);
    return true;
}

std::uint8_t NearestPaletteIndex(const RGBQUAD* palette, COLORREF color) {
    // COLORREF is 0x00BBGGRR, so blue is bits 16..23 and red the low byte.
    const std::uint8_t bgr[3] = {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
                                 static_cast<std::uint8_t>(color)};
    return NearestIndex(palette, bgr);
}

}  // namespace dib_drawing

}  // namespace host
