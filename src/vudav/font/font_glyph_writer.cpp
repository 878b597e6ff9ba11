// The glyph cache writer: one rendered glyph into the pixels of its cell and
// the fields of its record, for every font type and both cache images. A
// glyph larger than its cell is clipped to the cell, so nothing is written
// outside it or outside the work buffer, whatever the glyph's metrics say.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "vudav/font/font_internal.h"

namespace VuDav {

namespace {

// floor(255 x i / 64): the levels 0..64 spread over an 8-bit alpha.
constexpr auto kLevel64To255 = [] {
    // Table entries: 32 maps to 127 (127.5 floored) and 64 maps to 255.
    std::array<std::uint8_t, 65> t{};
    for (int i = 0; i <= 64; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 * i / 64);
    return t;
}();

// Rounds toward minus infinity for a positive divisor: FloorDiv(-5, 4) = -2 and FloorMod(-5, 4) =
// 3, whereas plain `/` would give -1.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int FloorMod(int a, int b) { return a - FloorDiv(a, b) * b; }

// Formats 1 to 3 are 1-bit bitmaps oversampled by 4, 8 or 16 in each direction; Prepare collapses
// each factor×factor block into one pixel. Every other format has a factor of 1.
int SourceFactor(int format) {
    switch (format) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 16;
    default: return 1;
    }
}

// The neighbourhood of a pixel for an edge of size e, as offsets; for e = 1
// the memory form takes the four neighbours, the texture form all eight (in
// the order above, below, left, right, then the corners); neither takes the
// pixel itself. Larger edges take a fixed mask, or the edge brush above 4.
struct Offset {
    int dx, dy;
};
// Built anew on each call of a writer, and empty for e ≤ 0. From e = 2 upward the mask includes
// the pixel itself. Counts: e = 2 gives 21 offsets (rows ±2 hold 3), e = 3 gives 29, e = 4 gives
// 69.
std::vector<Offset> Neighbourhood(const FONT_HANDLE_DATA* f, bool texture) {
    const int e = f->EdgeSize;
    std::vector<Offset> n;
    if (e <= 0) return n;
    if (e == 1) {
        n = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
        if (texture) n.insert(n.end(), {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}});
        return n;
    }
    for (int dy = -e; dy <= e; ++dy)
        for (int dx = -e; dx <= e; ++dx) {
            const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
            bool in = false;
            switch (e) {
            case 2: in = ay == 2 ? ax <= 1 : true; break;
            case 3: in = ay == 3 ? ax == 0 : ay == 0 ? true : ax <= 2; break;
            case 4: in = ay == 4 ? ax <= 2 : ay == 3 ? ax <= 3 : true; break;
            default: {
                // The edge brush is read as one byte per pixel with its centre at (e, e). A
                // non-zero byte marks an offset, and a missing brush gives no edge at all.
                const BASEIMAGE& b = f->EdgeBrush;
                const int bx = dx + e, by = dy + e;
                in = b.Pixels != nullptr && bx < b.Width && by < b.Height &&
                     static_cast<const std::uint8_t*>(b.Pixels)[by * b.Pitch + bx] != 0;
            }
            }
            if (in) n.push_back({dx, dy});
        }
    return n;
}

// The glyph's levels after the source was brought to the writer's form:
// format 0 (bits), 5 (non-zero = ink), 6, 7 or 8; reads outside the rows
// and row bytes there are give 0.
struct Levels {
    const std::uint8_t* bits;
    std::uint32_t pitch, rows;
    int format;
    // Format 0 packs pixels MSB-first, so x = 10 reads bit 5 of byte 1. Every other format takes
    // one byte per pixel.
    int At(int x, int y) const {
        if (x < 0 || y < 0 || static_cast<std::uint32_t>(y) >= rows) return 0;
        const std::uint32_t byte = format == 0 ? static_cast<std::uint32_t>(x) >> 3 : static_cast<std::uint32_t>(x);
        if (byte >= pitch) return 0;
        const std::uint8_t v = bits[static_cast<std::size_t>(y) * pitch + byte];
        return format == 0 ? (v >> (7 - (x & 7))) & 1 : v;
    }
    bool Ink(int x, int y) const { return At(x, y) != 0; }
};

// A byte of the caller's bitmap, 0 outside its rows and row bytes.
std::uint8_t SourceByte(const GLYPH_BITMAP& g, int row, std::uint32_t byte) {
    // Zero padding lets block sums and conversions run past the glyph's edges without reading
    // outside its bitmap.
    if (row < 0 || static_cast<std::uint32_t>(row) >= g.Height || byte >= g.Pitch) return 0;
    return g.Bits[static_cast<std::size_t>(row) * g.Pitch + byte];
}

// Step 6: the source in a form the writers take, in the work buffer where a
// conversion is needed. False when the buffer cannot hold it.
bool Prepare(FONT_HANDLE_DATA* f, const GLYPH_BITMAP& g, bool texture, int w, int h, int r, Levels* out) {
    const int format = g.SourceFormat;
    const int factor = SourceFactor(format);
    std::uint8_t* work = f->WorkBuffer;
    const std::size_t workSize = f->WorkBufferSize > 0 ? static_cast<std::size_t>(f->WorkBufferSize) : 0;
    if (factor > 1) {
        // The row width is rounded up to even and the pitch gets 4 more bytes. Rows are written
        // from 1 to h and the result starts at `work + pitch`, so a zeroed row sits on each side.
        // Example: w = 5 gives even 6, pitch 10 and a need of 10·(h+2) bytes.
        const int even = (w + 1) & ~1;
        const std::uint32_t pitch = static_cast<std::uint32_t>(even + 4);
        if (work == nullptr || static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h + 2) > workSize) return false;
        std::memset(work, 0, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h + 2));
        const FONT_SYSTEM_STATE& s = FontSystem;
        for (int y = 0; y < h; ++y) {
            // Block row y covers source rows y * f - r .. y * f - r + f - 1;
            // rows above the bitmap count as empty.
            for (int x = 0; x < even; ++x) {
                int count = 0;
                for (int k = 0; k < factor; ++k) {
                    // Example, factor 4 and r = 1: output row 0 sums source rows -1 to 2, and row
                    // -1 reads as 0.
                    const int row = y * factor - r + k;
                    switch (factor) {
                    case 4: {
                        const std::uint8_t b = SourceByte(g, row, static_cast<std::uint32_t>(x) >> 1);
                        // Pop counts of the block's bits give coverage of 0–16 for factor 4, 0–64
                        // for factor 8 and 0–256 for factor 16.
                        count += s.PopCount[(x & 1) ? (b & 0x0F) : (b >> 4)];
                        break;
                    }
                    case 8: count += s.PopCount[SourceByte(g, row, static_cast<std::uint32_t>(x))]; break;
                    default:
                        count += s.PopCount[SourceByte(g, row, static_cast<std::uint32_t>(x) * 2)] +
                                 s.PopCount[SourceByte(g, row, static_cast<std::uint32_t>(x) * 2 + 1)];
                    }
                }
                int v;
                // Texture levels end up as 0–64 (format 7) for factors 4 and 8, and as 0–255
                // (format 8, with 256 capped) for factor 16. Memory levels all end up as 0–16
                // (format 6).
                if (texture) v = factor == 4 ? count * 4 : factor == 8 ? count : std::min(count, 255);
                else v = factor == 4 ? count : factor == 8 ? count >> 2 : count >> 4;
                work[static_cast<std::size_t>(y + 1) * pitch + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v);
            }
        }
        *out = Levels{work + pitch, pitch, static_cast<std::uint32_t>(h), texture ? (factor == 16 ? 8 : 7) : 6};
        return true;
    }
    // Format 4 is always converted, and formats 7 and 8 are converted for the memory cache.
    // Everything else is passed on as it stands.
    const bool convert = format == 4 || (!texture && (format == 7 || format == 8));
    if (!convert) {
        *out = Levels{g.Bits, g.Pitch, g.Height, format};
        return true;
    }
    const std::uint32_t pitch = static_cast<std::uint32_t>(std::max(w, 1));
    if (work == nullptr || static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h) > workSize) return false;
    const FONT_SYSTEM_STATE& s = FontSystem;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v;
            if (format == 4) {
                const std::uint8_t b = SourceByte(g, y, static_cast<std::uint32_t>(x) >> 1);
                const int nibble = (x & 1) ? (b & 0x0F) : (b >> 4);
                // Each 4-bit nibble is mapped through FontSystem's tables: to the 64-level scale
                // for textures and to the 17-level scale for memory.
                v = texture ? s.Level16To64[nibble] : s.Level16To17[nibble];
            } else if (format == 7) {
                // Format 7 holds 0–64, so dropping two bits maps 64 to 16.
                v = SourceByte(g, y, static_cast<std::uint32_t>(x)) >> 2;
            } else {
                v = s.Level16[SourceByte(g, y, static_cast<std::uint32_t>(x))];
            }
            work[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v);
        }
    *out = Levels{work, pitch, static_cast<std::uint32_t>(h), format == 4 ? (texture ? 7 : 6) : 6};
    return true;
}

// ---- memory-image cells ----

int WriteMemory(FONT_HANDLE_DATA* f, const FONT_GLYPH_RECORD* rec, const Levels& src, int w, int h) {
    const int cell = f->Params.CellSize;
    // The memory cache holds a single column of cells: a cell starts at row CellRow × cell and at
    // byte 0 of the row.
    std::uint8_t* base = f->MemCachePixels + static_cast<std::size_t>(rec->CellRow) * cell * f->MemCacheRowBytes;
    const int rowBytes = f->MemCacheRowBytes;
    auto px = [&](int x, int y) -> std::uint8_t& { return base[static_cast<std::size_t>(y) * rowBytes + x]; };
    // Edged types shift the glyph by `e` right and down, so its edge fits on the left and top.
    const int e = FontTypeHasEdge(f->FontType) ? f->EdgeSize : 0;
    switch (f->FontType) {
    case VD_FONTTYPE_NORMAL:
        if (src.format == 0) {
            const std::uint32_t n = std::min<std::uint32_t>(src.pitch, static_cast<std::uint32_t>(rowBytes));
            for (int y = 0; y < h; ++y)
                for (std::uint32_t b = 0; b < n; ++b) {
                    // Ink beyond the clipped width stays out of the cell.
                    const int left = static_cast<int>(b) * 8;
                    std::uint8_t v = static_cast<std::uint32_t>(y) < src.rows ? src.bits[static_cast<std::size_t>(y) * src.pitch + b] : 0;
                    // Clears the bits past `w`. Example: w = 10 and byte 1 (left 8) gives 0xFF00
                    // >> 2 = 0x3FC0, whose low byte 0xC0 keeps two pixels.
                    if (left + 8 > w) v &= static_cast<std::uint8_t>(left >= w ? 0 : 0xFF00 >> (w - left));
                    base[static_cast<std::size_t>(y) * rowBytes + b] = v;
                }
            return 0;
        }
        if (src.format == 5) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (src.Ink(x, y)) px(x >> 3, y) |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            return 0;
        }
        return -1;
    // One byte per pixel: 1 is body and 2 is edge. An edge never overwrites body, while later body
    // pixels overwrite edge.
    case VD_FONTTYPE_EDGE: {
        if (src.format != 0 && src.format != 5) return -1;
        const auto around = Neighbourhood(f, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!src.Ink(x, y)) continue;
                px(x + e, y + e) = 1;
                for (const Offset& o : around) {
                    std::uint8_t& q = px(x + e + o.dx, y + e + o.dy);
                    if (q != 1) q = 2;
                }
            }
        return 0;
    }
    default:
        break;
    }
    // The anti-aliased types take only the 17-level format 6. A stored byte is the level minus one
    // (0–15), and level 0 leaves the cleared byte alone.
    if (src.format != 6) return -1;
    if (!FontTypeHasEdge(f->FontType)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = src.At(x, y);
                if (v > 0) px(x, y) = static_cast<std::uint8_t>(v - 1);
            }
        return 0;
    }
    const auto around = Neighbourhood(f, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = src.At(x, y);
            if (v <= 0) continue;
            const auto level = static_cast<std::uint8_t>(v - 1);
            // The body level goes in the low nibble, and the high nibble keeps the largest level
            // any neighbour spread there. Example: a neighbour at level 9 raises a high nibble of
            // 4 to 9, and a level of 3 then leaves it alone.
            px(x + e, y + e) |= level;
            for (const Offset& o : around) {
                std::uint8_t& q = px(x + e + o.dx, y + e + o.dy);
                if ((q >> 4) < level) q = static_cast<std::uint8_t>((q & 0x0F) | (level << 4));
            }
        }
    return 0;
}

// ---- texture cells ----

struct TexturePixels {
    // Pixels are 2 or 4 bytes. `rgb` is all colour bits set with alpha 0, and `alpha` is the alpha
    // mask; reads and writes go through memcpy with no alignment needed.
    BASEIMAGE* image;
    int bytes;  // 2 or 4
    std::uint32_t rgb, alpha;
    int alphaShift, alphaWidth;
    std::uint32_t Get(int x, int y) const {
        const auto* p = static_cast<const std::uint8_t*>(image->Pixels) + static_cast<std::size_t>(y) * image->Pitch +
                        static_cast<std::size_t>(x) * bytes;
        if (bytes == 2) {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    void Set(int x, int y, std::uint32_t v) const {
        auto* p = static_cast<std::uint8_t*>(image->Pixels) + static_cast<std::size_t>(y) * image->Pitch +
                  static_cast<std::size_t>(x) * bytes;
        if (bytes == 2) {
            const auto w = static_cast<std::uint16_t>(v);
            std::memcpy(p, &w, 2);
        } else {
            std::memcpy(p, &v, 4);
        }
    }
};

// A 16-bit cache image takes only the bitmap formats 0 and 5; a 32-bit one takes formats 5, 7 and
// 8.
bool TextureTakes(int format, int bytes) {
    return ((format == 0 && bytes == 2) || (format == 5 && (bytes == 2 || bytes == 4)) ||
            ((format == 7 || format == 8) && bytes == 4));
}

int WriteTexture(FONT_HANDLE_DATA* f, const FONT_GLYPH_RECORD* rec, const Levels& src, int w, int h) {
    const COLOR_FORMAT& cf = f->CacheImage.ColorFormat;
    const TexturePixels t{&f->CacheImage, cf.BytesPerPixel, cf.RedMask | cf.GreenMask | cf.BlueMask, cf.AlphaMask,
                          cf.AlphaShift, cf.AlphaWidth};
    if (!TextureTakes(src.format, t.bytes)) return -1;
    const int cell = f->Params.CellSize;
    // The glyph starts one pixel inside the cell's corner; WriteGlyphToCache keeps this margin out
    // of `room`.
    const int x0 = rec->CellColumn * cell + 1, y0 = rec->CellRow * cell + 1;
    const std::uint32_t full = t.alpha | t.rgb;
    if (!FontTypeHasEdge(f->FontType)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = src.At(x, y);
                std::uint32_t p = t.rgb;
                // Format 7 alpha comes from level − 1 shifted to the top of the alpha field: with
                // 8 alpha bits, 64 gives 63 << 2 = 252. Format 8 fills the field directly.
                if (src.format == 0 || src.format == 5) p = v ? full : t.rgb;
                else if (src.format == 7) p = v == 0 ? t.rgb : (static_cast<std::uint32_t>(v - 1) << (t.alphaShift + t.alphaWidth - 6)) | t.rgb;
                else p = (static_cast<std::uint32_t>(v) << (t.alphaShift + t.alphaWidth - 8)) | t.rgb;
                t.Set(x0 + x, y0 + y, p);
            }
        return 0;
    }
    const int e = f->EdgeSize;
    // The edge layer lies CacheImageWidth pixels to the right of the body.
    const int half = f->CacheImageWidth;
    const auto around = Neighbourhood(f, true);
    // Spreading: levels as plain integers in the zero-filled cell.
    const bool binary = src.format == 0 || src.format == 5;
    const int top = src.format == 8 ? 255 : 64, shift = src.format == 8 ? 8 : 6;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = src.At(x, y);
            if (binary) v = v != 0;
            const int gx = x0 + e + x, gy = y0 + e + y;
            t.Set(gx, gy, static_cast<std::uint32_t>(v));
            if (v == 0) continue;
            for (const Offset& o : around) {
                const int qx = half + gx + o.dx, qy = gy + o.dy;
                const int q = static_cast<int>(t.Get(qx, qy));
                if (binary) {
                    if (q == 0) t.Set(qx, qy, 1);
                } else {
                    // The edge moves toward `top` by the fraction v/top. Example in format 7: q =
                    // 0 with v = 32 gives 32, and a second v = 32 gives 32 + (32·32 >> 6) = 48.
                    t.Set(qx, qy, static_cast<std::uint32_t>(q + (((top - q) * v) >> shift)));
                }
            }
        }
    // Conversion of the whole area, glyph and edge.
    for (int y = 0; y < h + 2 * e; ++y)
        for (int x = 0; x < w + 2 * e; ++x) {
            const int gx = x0 + x, gy = y0 + y;
            const std::uint32_t g = t.Get(gx, gy), q = t.Get(half + gx, gy);
            std::uint32_t gp, qp;
            if (binary) {
                gp = g ? full : t.rgb;
                // Edge pixels are drawn only where the body has no ink.
                qp = !g && q ? full : t.rgb;
            } else if (src.format == 7) {
                // Full body coverage (64) hides the edge at that pixel.
                if (g == 64) {
                    gp = full;
                    qp = t.rgb;
                } else {
                    auto level = [&](std::uint32_t v) {
                        return v == 0 ? t.rgb : (static_cast<std::uint32_t>(kLevel64To255[std::min<std::uint32_t>(v, 64)]) << t.alphaShift) | t.rgb;
                    };
                    gp = level(g);
                    qp = level(q);
                }
            } else {
                gp = (std::min<std::uint32_t>(g, 255) << t.alphaShift) | t.rgb;
                qp = (std::min<std::uint32_t>(q, 255) << t.alphaShift) | t.rgb;
            }
            t.Set(gx, gy, gp);
            t.Set(half + gx, gy, qp);
        }
    return 0;
}

void ClearCell(FONT_HANDLE_DATA* f, const FONT_GLYPH_RECORD* rec) {
    const int cell = f->Params.CellSize;
    if (!f->UsesTextureCache) {
        std::memset(f->MemCachePixels + static_cast<std::size_t>(rec->CellRow) * cell * f->MemCacheRowBytes, 0,
                    static_cast<std::size_t>(cell) * f->MemCacheRowBytes);
        return;
    }
    const COLOR_FORMAT& cf = f->CacheImage.ColorFormat;
    const TexturePixels t{&f->CacheImage, cf.BytesPerPixel, cf.RedMask | cf.GreenMask | cf.BlueMask, cf.AlphaMask,
                          cf.AlphaShift, cf.AlphaWidth};
    const bool edge = FontTypeHasEdge(f->FontType);
    // Edged cells are cleared to 0 because spreading reads the pixels as integer levels. Other
    // cells get the colour with zero alpha.
    const std::uint32_t empty = edge ? 0 : t.rgb;
    const int x0 = rec->CellColumn * cell, y0 = rec->CellRow * cell;
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            t.Set(x0 + x, y0 + y, empty);
            if (edge) t.Set(f->CacheImageWidth + x0 + x, y0 + y, 0);
        }
}

// Removes the record from the code index, or from the large-code list while keeping that list's
// order. A record that is not registered is left alone.
void Unregister(FONT_HANDLE_DATA* f, FONT_GLYPH_RECORD* rec) {
    if (!rec->Registered) return;
    FONT_GLYPH_CACHE& c = f->Cache;
    if (rec->IndexEntry != nullptr) {
        rec->IndexEntry->Present = 0;
        rec->IndexEntry->Record = nullptr;
        rec->IndexEntry = nullptr;
    } else {
        for (int i = 0; i < c.LargeCodeCount; ++i)
            if (c.LargeCodes[i] == rec) {
                std::memmove(&c.LargeCodes[i], &c.LargeCodes[i + 1],
                             static_cast<std::size_t>(c.LargeCodeCount - i - 1) * sizeof c.LargeCodes[0]);
                c.LargeCodes[--c.LargeCodeCount] = nullptr;
                break;
            }
    }
    rec->Registered = 0;
}

void Register(FONT_HANDLE_DATA* f, FONT_GLYPH_RECORD* rec) {
    FONT_GLYPH_CACHE& c = f->Cache;
    if (rec->Code <= 0xFFFF && rec->VariationSelector == 0) {
        FONT_CODE_INDEX_ENTRY& entry = c.CodeIndex[rec->Code];
        entry.Present = 1;
        entry.Record = rec;
        rec->IndexEntry = &entry;
    } else {
        rec->IndexEntry = nullptr;
        // When the large-code list is full, the oldest entry is dropped. Its cell keeps its
        // pixels, but lookups no longer find it.
        if (c.LargeCodeCount >= FONT_LARGE_CODE_MAX) Unregister(f, c.LargeCodes[0]);
        c.LargeCodes[c.LargeCodeCount++] = rec;
    }
    rec->Registered = 1;
}

}  // namespace

// Steps in order: unregister the record, set its code and kerning, compute its metrics, clip,
// clear the cell, convert, write, grow by the edge, mark dirty, register. On failure the record
// stays unregistered with its cell cleared, so lookups miss it.
int WriteGlyphToCache(FONT_HANDLE_DATA* f, FONT_GLYPH_RECORD* rec, const GLYPH_BITMAP* glyph) {
    const GLYPH_BITMAP& g = *glyph;
    Unregister(f, rec);
    const int factor = SourceFactor(g.SourceFormat);
    const bool edgeType = FontTypeHasEdge(f->FontType);
    const int e = edgeType ? f->EdgeSize : 0;
    rec->Code = g.Code;
    rec->VariationSelector = g.VariationSelector;
    rec->KerningPairs = nullptr;
    rec->KerningPairCount = 0;
    // Takes the run of adjacent pairs whose first character is this glyph; pairs of that code
    // outside the run are not counted.
    if (f->Params.KerningPairCount > 0 && f->KerningTable != nullptr) {
        FONT_KERNING_PAIR* begin = f->KerningTable;
        FONT_KERNING_PAIR* end = begin + f->Params.KerningPairCount;
        // A font-data image keeps its pairs in the order they were written,
        // so the run is looked for from the start rather than bisected.
        FONT_KERNING_PAIR* first =
            std::find_if(begin, end, [&](const FONT_KERNING_PAIR& p) { return p.First == g.Code; });
        FONT_KERNING_PAIR* last = first;
        while (last != end && last->First == g.Code) ++last;
        if (last != first) {
            rec->KerningPairs = first;
            rec->KerningPairCount = static_cast<int>(last - first);
        }
    }
    // Rounding bias for the downscaled metrics, 0 when the factor is 1. Example, factor 8: an
    // advance of 100 gives FloorDiv(102, 8) = 12.
    const int quarter = factor / 4;
    if (g.AdvanceOnly || g.Bits == nullptr) {
        rec->XOffset = rec->YOffset = 0;
        rec->Width = rec->Height = 0;
        rec->Advance = static_cast<std::int16_t>(FloorDiv(g.Advance + quarter, factor) + 2 * e);
        Register(f, rec);
        return 0;
    }
    rec->XOffset = static_cast<std::int16_t>(FloorDiv(g.XOrigin + quarter, factor));
    rec->Advance = static_cast<std::int16_t>(FloorDiv(g.Advance + quarter, factor));
    rec->YOffset = static_cast<std::int16_t>(FloorDiv(g.YOrigin, factor));
    // Example, factor 4 and YOrigin -5: YOffset is -2 and r is 3, so the source begins 3 samples
    // into the first block and `fullH` grows by r.
    const int r = FloorMod(g.YOrigin, factor);
    // Clipped to what the cell holds beside the margin and the edge.
    const int cell = f->Params.CellSize;
    // Example: a cell of 20 with edge 2 in a texture cache leaves 20 − 4 − 1 = 15 pixels each way.
    const int room = std::max(0, cell - 2 * e - (f->UsesTextureCache ? 1 : 0));
    // Computed in 64 bits so that a very large width or height cannot wrap before it is clipped.
    const long long fullW = (static_cast<long long>(g.Width) + factor - 1) / factor;
    const long long fullH = (static_cast<long long>(g.Height) + r + factor - 1) / factor;
    const int w = static_cast<int>(std::min<long long>(fullW, room));
    const int h = static_cast<int>(std::min<long long>(fullH, room));
    rec->Width = static_cast<std::uint16_t>(w);
    rec->Height = static_cast<std::uint16_t>(h);

    ClearCell(f, rec);
    Levels src{};
    int result = Prepare(f, g, f->UsesTextureCache != 0, w, h, r, &src) ? 0 : -1;
    if (result == 0) result = f->UsesTextureCache ? WriteTexture(f, rec, src, w, h) : WriteMemory(f, rec, src, w, h);
    if (result < 0) return -1;

    if (edgeType) {
        // The edge adds 2e after writing. The advance-only branch above adds it to the advance
        // alone.
        rec->Advance = static_cast<std::int16_t>(rec->Advance + 2 * e);
        rec->Width = static_cast<std::uint16_t>(rec->Width + 2 * e);
        rec->Height = static_cast<std::uint16_t>(rec->Height + 2 * e);
    }
    if (f->UsesTextureCache && g.MarkDirty) {
        // The dirty area grows to the union of whole cells in cache-image coordinates, and
        // FlushGlyphCacheImage uploads it.
        const int left = rec->CellColumn * cell, topY = rec->CellRow * cell;
        if (!f->Dirty) {
            f->Dirty = 1;
            f->DirtyRect[0] = left;
            f->DirtyRect[1] = topY;
            f->DirtyRect[2] = left + cell;
            f->DirtyRect[3] = topY + cell;
        } else {
            f->DirtyRect[0] = std::min(f->DirtyRect[0], left);
            f->DirtyRect[1] = std::min(f->DirtyRect[1], topY);
            f->DirtyRect[2] = std::max(f->DirtyRect[2], left + cell);
            f->DirtyRect[3] = std::max(f->DirtyRect[3], topY + cell);
        }
    }
    Register(f, rec);
    return 0;
}

}  // namespace VuDav
