// The string drawing core: set-up of colours, position, scales and the code
// buffers; the layout of a text in doubles (advances, spacing, kerning, line
// feeds, vertical columns); and the two roads a glyph takes to the target,
// graph draws out of the cache texture (or an image character's graph), or
// pixels written straight into a memory image.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "vudav/base/async_load.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/memory.h"
#include "vudav/font/font_internal.h"
#include "vudav/font/string_draw_internal.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/transform.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

namespace {

constexpr int kStaticUnits = 1024;

// The code buffers of texts up to 1,024 units: shared by every call, which
// is why the core may neither run on two threads nor re-enter itself.
std::uint32_t g_codes[kStaticUnits];
std::uint32_t g_selectors[kStaticUnits];
#ifndef NDEBUG
int g_busy = 0;
#endif

// The text-draw flag is 1 for the whole call and 0 on every way out.
struct TextDrawScope {
    TextDrawScope() { GraphicsDrawState.TextDrawFlag = 1; }
    ~TextDrawScope() { GraphicsDrawState.TextDrawFlag = 0; }
    TextDrawScope(const TextDrawScope&) = delete;
    TextDrawScope& operator=(const TextDrawScope&) = delete;
};

// Toward 0, held to the 32-bit range: a far position or a huge spacing
// gives the range's end rather than undefined arithmetic.
int Trunc(double v) { return SaturateToInt32(v); }
int Clamp32(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Stores a brightness (low 24 bits) and tells the renderer in use (the
// software one keeps it for its memory-image draws); nothing when it is
// already the stored one.
void SetTextBrightness(std::uint32_t rgb) {
    rgb &= 0xFFFFFF;
    if ((GraphicsDrawState.DrawBright & 0xFFFFFF) == rgb) return;
    GraphicsDrawState.DrawBright = rgb;
    RefreshDrawVertexColor(static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                           static_cast<int>(rgb & 0xFF));
}

// The main and edge colour in the target's format (raw) and as tints of the
// brightness (0xFFRRGGBB), both already multiplied by the draw brightness.
struct TEXT_COLORS {
    std::uint32_t Main, Edge;
    std::uint32_t MainTint, EdgeTint;
};

TEXT_COLORS SplitColors(std::uint32_t color, std::uint32_t edgeColor) {
    int shift[3], bits[3];
    std::uint32_t mask[3], unused;
    // A renderer drawing into memory images packs colours in the screen
    // images' layout; a device takes 8 bits a channel.
    if (!DrawsIntoMemoryImages()) {
        for (int i = 0; i < 3; ++i) {
            shift[i] = 16 - 8 * i;
            bits[i] = 8;
            mask[i] = 0xFFu << shift[i];
        }
        unused = 0xFF000000u;
    } else {
        const COLOR_FORMAT* cf = MemImg_GetColorData(GetScreenColorBitDepth() == 16 ? 0 : 1, 0, 0);
        shift[0] = cf->RedShift, shift[1] = cf->GreenShift, shift[2] = cf->BlueShift;
        bits[0] = cf->RedWidth, bits[1] = cf->GreenWidth, bits[2] = cf->BlueWidth;
        mask[0] = cf->RedMask, mask[1] = cf->GreenMask, mask[2] = cf->BlueMask;
        unused = cf->UnusedMask;
    }
    std::uint32_t raw[2] = {color, edgeColor};
    int c[2][3];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t top = (1u << bits[i]) - 1;
            c[k][i] = static_cast<int>(((raw[k] & mask[i]) >> shift[i]) * 255 / top);
        }
    const std::uint32_t bright = GraphicsDrawState.DrawBright & 0xFFFFFF;
    if (bright != 0xFFFFFF) {
        const int b[3] = {static_cast<int>(bright >> 16 & 0xFF), static_cast<int>(bright >> 8 & 0xFF),
                          static_cast<int>(bright & 0xFF)};
        for (int k = 0; k < 2; ++k) {
            raw[k] = 0;
            for (int i = 0; i < 3; ++i) {
                c[k][i] = c[k][i] * b[i] / 255;
                raw[k] += (static_cast<std::uint32_t>(c[k][i]) >> (8 - bits[i])) << shift[i];
            }
        }
    }
    TEXT_COLORS out{};
    out.Main = raw[0] & ~unused;
    out.Edge = raw[1] & ~unused;
    out.MainTint = 0xFF000000u | static_cast<std::uint32_t>(c[0][0]) << 16 | static_cast<std::uint32_t>(c[0][1]) << 8 |
                   static_cast<std::uint32_t>(c[0][2]);
    out.EdgeTint = 0xFF000000u | static_cast<std::uint32_t>(c[1][0]) << 16 | static_cast<std::uint32_t>(c[1][1]) << 8 |
                   static_cast<std::uint32_t>(c[1][2]);
    return out;
}

// What every glyph of one call shares.
struct TEXT_DRAW {
    FONT_HANDLE_DATA* Font;
    int Vertical;
    int IntegerPosition;
    int Scaled;  // the stretched forms: scale on, or a position between pixels
    int Rotated;
    double Sx, Sy;
    std::int64_t X, Y;  // the start point of an integer position
    double Xd, Yd;   // the start point either way
    float Sin, Cos;  // of the angle (a quarter turn more for vertical text)
    float Cx, Cy;    // the rotation centre
    double D;        // half-pixel shift of a back end that addresses pixel corners
    TEXT_COLORS Colors;
    MEMIMG* Destination;
    host::RECT Clip;
    int CellSize;
    int FontHeight;
    // The memory road's pixel of each cache value, made with the first glyph.
    int PixelTableBuilt;
    std::uint32_t PixelTable[256];
};

// ---- the texture road ----

// The draw area is narrowed around a turned glyph, so the whole-texture quad
// shows only that glyph, and set back afterwards.
class DrawAreaNarrowing {
public:
    DrawAreaNarrowing(int left, int top, int right, int bottom) : saved_(GraphicsDrawState.DrawArea) {
        host::RECT r{left, top, right, bottom};
        ClipRect(&r, &saved_);
        SetDrawClipArea(r.left, r.top, r.right, r.bottom);
    }
    ~DrawAreaNarrowing() { SetDrawClipArea(saved_.left, saved_.top, saved_.right, saved_.bottom); }
    DrawAreaNarrowing(const DrawAreaNarrowing&) = delete;
    DrawAreaNarrowing& operator=(const DrawAreaNarrowing&) = delete;

private:
    host::RECT saved_;
};

void DrawTurnedBox(double r, double t, double left, double bottom, double d, int graph) {
    DrawGraphQuadF(static_cast<float>(r + d), static_cast<float>(t + d), static_cast<float>(r + d),
                   static_cast<float>(bottom + d), static_cast<float>(left + d), static_cast<float>(bottom + d),
                   static_cast<float>(left + d), static_cast<float>(t + d), graph, 1);
}

// The four corners of (x0, y0)-(x1, y1) in text space turned about the
// centre onto the screen: top-left, top-right, bottom-left, bottom-right.
void TurnCorners(const TEXT_DRAW& c, float ul, float ur, float vt, float vb, float su, float sv, float (&px)[4],
                 float (&py)[4]) {
    const float x0 = (ul - c.Cx) * su, x1 = (ur - c.Cx) * su;
    const float y0 = (vt - c.Cy) * sv, y1 = (vb - c.Cy) * sv;
    const float fx = c.IntegerPosition ? static_cast<float>(c.X + c.D) : static_cast<float>(c.Xd);
    const float fy = c.IntegerPosition ? static_cast<float>(c.Y + c.D) : static_cast<float>(c.Yd);
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        px[i] = xs[i] * c.Cos - ys[i] * c.Sin + fx;
        py[i] = xs[i] * c.Sin + ys[i] * c.Cos + fy;
    }
}

void DrawImageChar(const TEXT_DRAW& c, const FONT_GLYPH_RECORD& r, double a, double l) {
    const int graph = r.Slot;
    const double ox = r.XOffset, oy = r.YOffset, w = r.Width, h = r.Height, H = c.FontHeight;
    if (c.Rotated) {
        const float su = static_cast<float>(c.Vertical ? c.Sy : c.Sx), sv = static_cast<float>(c.Vertical ? c.Sx : c.Sy);
        const float ta = static_cast<float>(a) / su, tl = static_cast<float>(l) / sv;
        const float ul = ta + r.XOffset, vt = tl + r.YOffset;
        float px[4], py[4];
        TurnCorners(c, ul, ul + r.Width, vt, vt + r.Height, su, sv, px, py);
        DrawGraphQuadF(px[0], py[0], px[1], py[1], px[3], py[3], px[2], py[2], graph, 1);
    } else if (!c.Vertical && !c.Scaled) {
        DrawGraphAt(Clamp32(c.X + Trunc(a) + r.XOffset), Clamp32(c.Y + Trunc(l) + r.YOffset), graph, 1);
    } else if (!c.Vertical) {
        const double left = c.Xd + a + ox * c.Sx, top = c.Yd + l + oy * c.Sy;
        DrawGraphStretchedF(static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + w * c.Sx),
                            static_cast<float>(top + h * c.Sy), graph, 1);
    } else if (!c.Scaled) {
        const double R = static_cast<double>(c.X) + H - oy - Trunc(l), T = static_cast<double>(c.Y) + Trunc(a) + ox;
        DrawTurnedBox(R, T, R - h, T + w, c.D, graph);
    } else {
        const double R = c.Xd - l + (H - oy) * c.Sx, T = c.Yd + a + ox * c.Sy;
        DrawTurnedBox(R, T, R - h * c.Sx, T + w * c.Sy, c.D, graph);
    }
}

// One pass of a cache glyph: the edge pass out of the edge half, or the
// glyph pass out of the glyph half.
void DrawCacheGlyphPass(const TEXT_DRAW& c, const FONT_GLYPH_RECORD& r, double a, double l, bool edgePass) {
    const FONT_HANDLE_DATA* f = c.Font;
    const int cacheGraph = f->CacheGraphs[FONT_CACHE_GRAPH];
    const int graph = edgePass ? f->CacheGraphs[FONT_CACHE_EDGE_GRAPH] : cacheGraph;
    const int cx0 = r.CellColumn * c.CellSize + 1, cy0 = r.CellRow * c.CellSize + 1;
    const int w = r.Width, h = r.Height;
    const double ox = r.XOffset, oy = r.YOffset, H = c.FontHeight;
    if (c.Rotated) {
        const float su = static_cast<float>(c.Vertical ? c.Sy : c.Sx), sv = static_cast<float>(c.Vertical ? c.Sx : c.Sy);
        const float ta = static_cast<float>(a) / su, tl = static_cast<float>(l) / sv;
        const float ul = ta + r.XOffset - 1, vt = tl + r.YOffset - 1;
        float px[4], py[4];
        TurnCorners(c, ul, ul + w + 2, vt, vt + h + 2, su, sv, px, py);
        const float rw = f->InvTextureWidth, rh = f->InvTextureHeight;
        const float shift = edgePass ? 0.5f : 0.0f;
        const float u0 = (cx0 - 1) * rw + shift, u1 = (cx0 + w + 1) * rw + shift;
        const float v0 = (cy0 - 1) * rh, v1 = (cy0 + h + 1) * rh;
        const float vertices[16] = {px[0], py[0], u0, v0, px[1], py[1], u1, v0,
                                    px[2], py[2], u0, v1, px[3], py[3], u1, v1};
        const GRAPH_QUAD_LIST list{1, vertices, cacheGraph, 1};
        DrawGraphQuadList(&list);
    } else if (!c.Vertical && !c.Scaled) {
        DrawGraphPart(Clamp32(c.X + Trunc(a) + r.XOffset), Clamp32(c.Y + Trunc(l) + r.YOffset), cx0, cy0, w, h, graph, 1,
                      0, 0);
    } else if (!c.Vertical) {
        const double left = c.Xd + a + (ox - 1) * c.Sx, top = c.Yd + l + (oy - 1) * c.Sy;
        DrawGraphPartStretchedF(static_cast<float>(left), static_cast<float>(top),
                                static_cast<float>(left + (w + 2) * c.Sx), static_cast<float>(top + (h + 2) * c.Sy),
                                cx0 - 1, cy0 - 1, w + 2, h + 2, graph, 1);
    } else if (!c.Scaled) {
        // The whole texture turned a quarter, placed so this glyph's cell
        // lands on the turned box; the narrowed draw area cuts the rest.
        const double R = static_cast<double>(c.X) + H - oy - Trunc(l), T = static_cast<double>(c.Y) + Trunc(a) + ox;
        int W = 0, Ht = 0;
        QueryGraphSize(cacheGraph, &W, &Ht);
        const double W2 = edgePass ? W - (W >> 1) : W;
        const double gx = R + cy0, gy = T - cx0;
        DrawTurnedBox(gx, gy, gx - Ht, gy + W2, c.D, graph);
    } else {
        const double R = c.Xd - l + (H - oy + 1) * c.Sx, T = c.Yd + a + (ox - 1) * c.Sy;
        const int part = CreateDerivedGraph(cx0 - 1, cy0 - 1, w + 2, h + 2, graph);
        if (part < 0) return;
        DrawTurnedBox(R, T, R - (h + 2) * c.Sx, T + (w + 2) * c.Sy, c.D, part);
        DeleteGraphHandle(part);
    }
}

void DrawTextureGlyph(const TEXT_DRAW& c, const FONT_GLYPH_RECORD& r, double a, double l) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    const int blendGraph = s.BlendGraph, borderParam = s.BorderParam, borderRange = s.BorderRange;
    if (blendGraph > 0) SetBlendGraph(-1, 0, 0);
    const bool edge = FontTypeHasEdge(c.Font->FontType);
    if (r.ImageChar) {
        if (edge) SetTextBrightness(c.Colors.MainTint);
        DrawImageChar(c, r, a, l);
    } else {
        auto passes = [&] {
            if (edge) {
                SetTextBrightness(c.Colors.EdgeTint);
                DrawCacheGlyphPass(c, r, a, l, true);
                SetTextBrightness(c.Colors.MainTint);
            }
            DrawCacheGlyphPass(c, r, a, l, false);
        };
        if (c.Vertical && !c.Rotated && !c.Scaled) {
            const std::int64_t R = c.X + c.FontHeight - r.YOffset - Trunc(l), T = c.Y + Trunc(a) + r.XOffset;
            const DrawAreaNarrowing narrowed(Clamp32(R - r.Height - 1), Clamp32(T), Clamp32(R + 1), Clamp32(T + r.Width));
            passes();
        } else if (c.Vertical && !c.Rotated && c.IntegerPosition) {
            const double R = c.Xd - l + (c.FontHeight - r.YOffset + 1) * c.Sx;
            const double T = c.Yd + a + (r.XOffset - 1) * c.Sy;
            const double bottom = T + (r.Width + 2) * c.Sy;
            const DrawAreaNarrowing narrowed(Clamp32(std::int64_t{Trunc(R - Trunc((r.Height + 2) * c.Sx))} - 1),
                                             Clamp32(std::int64_t{Trunc(T)} - 1), Clamp32(std::int64_t{Trunc(R)} + 1),
                                             Clamp32(std::int64_t{Trunc(bottom)} + 1));
            passes();
        } else {
            passes();
        }
    }
    if (blendGraph > 0) SetBlendGraph(blendGraph, borderParam, borderRange);
}

// An image character into the destination image: its graph's picture at
// the layout position, turned like a glyph for vertical text, clipped to the
// clip rectangle. False when the graph has no picture in memory (a device's
// texture), which then goes the graph-draw way.
bool DrawImageCharIntoImage(const TEXT_DRAW& c, const FONT_GLYPH_RECORD& r, double a, double l) {
    const GRAPH_ENTRY* entry = GetGraphEntry(r.Slot);
    const MEMIMG* picture = GetGraphMemoryImage(entry);
    if (picture == nullptr || !MemImg_IsValid(picture)) return false;
    // Written, not blitted: a work image with alpha takes no blit, and one
    // the front end blends afterwards must not be blended into now.
    const std::int64_t ia = Trunc(a), il = Trunc(l);
    const std::int64_t left = c.Vertical ? c.X + c.FontHeight - r.YOffset - il - r.Height : c.X + ia + r.XOffset;
    const std::int64_t top = c.Vertical ? c.Y + ia + r.XOffset : c.Y + il + r.YOffset;
    DrawImageCharToMemImg(c.Destination, c.Clip, r.Slot, Clamp32(left), Clamp32(top), c.Vertical, c.Colors.MainTint);
    return true;
}

// ---- the memory road ----

// The edge types' anti-aliased pixel: glyph level m over edge level e.
std::uint32_t BlendEdgePixel(int m, int e, std::uint32_t main, std::uint32_t edge, bool wide) {
    const int alphaShift = wide ? 24 : 16;
    if (m == 0) return static_cast<std::uint32_t>(16 * e) << alphaShift | edge;
    if (m == 15) return 0xFFu << alphaShift | main;
    const int alpha = 16 * m + (15 - m) * e;
    const int t = 4096 * m / alpha;
    // Channel by channel, so a channel never borrows from its neighbour.
    static constexpr int kShift32[3] = {16, 8, 0}, kBits32[3] = {8, 8, 8};
    static constexpr int kShift16[3] = {11, 5, 0}, kBits16[3] = {5, 6, 5};
    const int* shift = wide ? kShift32 : kShift16;
    const int* bits = wide ? kBits32 : kBits16;
    std::uint32_t out = static_cast<std::uint32_t>(alpha) << alphaShift;
    for (int i = 0; i < 3; ++i) {
        const int top = (1 << bits[i]) - 1;
        const int mc = static_cast<int>(main >> shift[i]) & top, ec = static_cast<int>(edge >> shift[i]) & top;
        // An arithmetic shift floors the negative products too.
        const int v = ec + (((mc - ec) * t) >> 8);
        out |= static_cast<std::uint32_t>(v & top) << shift[i];
    }
    return out;
}

// The pixel size the screen depth asks of a font type's pixels, or 0 when
// it draws nothing: anti-aliased types write 4 bytes (colour and alpha) on a
// 16-bit screen too, and nothing on an 8-bit one.
int MemoryPixelBytes(std::uint32_t type) {
    const bool plain = type == 0 || type == 1;
    const bool aa = (type & ~0x31u) == 2;  // 2, 3, 18, 19, 34, 35, 50, 51
    if (!plain && !aa) return 0;
    switch (GetScreenColorBitDepth()) {
    case 8: return aa ? 0 : 1;
    case 16: return aa ? 4 : 2;
    case 32: return 4;
    default: return 0;
    }
}

// What each cache value writes (0 writes nothing), once per call: the
// pixel loops then only look values up.
void BuildPixelTable(const TEXT_DRAW& c, std::uint32_t (&table)[256]) {
    const std::uint32_t type = c.Font->FontType;
    const int bytes = MemoryPixelBytes(type);
    const bool wide = GetScreenColorBitDepth() == 32;
    const std::uint32_t cut = bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    const std::uint32_t main = c.Colors.Main & (wide ? cut : 0xFFFFu & cut);
    const std::uint32_t edge = c.Colors.Edge & (wide ? cut : 0xFFFFu & cut);
    table[0] = 0;
    for (std::uint32_t v = 1; v < 256; ++v) {
        if (type == 0) table[v] = main;
        else if (type == 1) table[v] = v == 1 ? main : edge;
        else if ((type & 1) == 0) table[v] = (v << (wide ? 28 : 20)) + main;
        else table[v] = BlendEdgePixel(static_cast<int>(v & 0xF), static_cast<int>(v >> 4), main, edge, wide);
    }
}

// One destination row of a glyph: `count` pixels from `out` on, reading the
// cache from (column, row) on, along the row for horizontal text and up the
// rows for vertical text (the quarter turn).
template <int Bytes, bool Vertical, bool Bits>
void WriteSpan(std::uint8_t* out, const std::uint8_t* src, std::ptrdiff_t rowBytes, std::int64_t column,
               std::int64_t count, const std::uint32_t (&table)[256]) {
    using Pixel = std::conditional_t<Bytes == 1, std::uint8_t, std::conditional_t<Bytes == 2, std::uint16_t, std::uint32_t>>;
    for (std::int64_t i = 0; i < count; ++i, out += Bytes) {
        const unsigned v = Bits ? (src[column >> 3] >> (7 - (column & 7))) & 1u : src[column];
        // Written back unchanged where the cache marks nothing: a select
        // instead of a branch the coverage would make unpredictable.
        Pixel p;
        std::memcpy(&p, out, Bytes);
        p = v != 0 ? static_cast<Pixel>(table[v]) : p;
        std::memcpy(out, &p, Bytes);
        if constexpr (Vertical) src -= rowBytes;
        else ++column;
    }
}

template <int Bytes>
void WriteSpanOf(bool vertical, bool bits, std::uint8_t* out, const std::uint8_t* src, std::ptrdiff_t rowBytes,
                 std::int64_t column, std::int64_t count, const std::uint32_t (&table)[256]) {
    if (vertical) {
        if (bits) WriteSpan<Bytes, true, true>(out, src, rowBytes, column, count, table);
        else WriteSpan<Bytes, true, false>(out, src, rowBytes, column, count, table);
    } else {
        if (bits) WriteSpan<Bytes, false, true>(out, src, rowBytes, column, count, table);
        else WriteSpan<Bytes, false, false>(out, src, rowBytes, column, count, table);
    }
}

void DrawMemoryGlyph(TEXT_DRAW& c, const FONT_GLYPH_RECORD& r, double a, double l) {
    const FONT_HANDLE_DATA* f = c.Font;
    MEMIMG* dst = c.Destination;
    if (!MemImg_IsValid(dst)) return;
    const int bytes = MemoryPixelBytes(f->FontType);
    if (bytes == 0) return;
    // The pixels go where the screen depth says; an image of another pixel
    // size would be written past its rows.
    if (dst->Base == nullptr || dst->Base->ColorData == nullptr || dst->Base->ColorData->BytesPerPixel != bytes) return;
    const std::int64_t w = r.Width, h = r.Height;
    const std::int64_t ia = Trunc(a), il = Trunc(l);
    std::int64_t left, top, right, bottom;
    if (!c.Vertical) {
        left = std::int64_t{c.X} + ia + r.XOffset;
        top = std::int64_t{c.Y} + il + r.YOffset;
        right = left + w;
        bottom = top + h;
    } else {
        left = std::int64_t{c.X} + c.FontHeight - h - il - r.YOffset;
        right = left + h;
        top = std::int64_t{c.Y} + ia + r.XOffset;
        bottom = top + w;
    }
    // The clip rectangle, and never outside the image.
    const std::int64_t cl = std::max<std::int64_t>({left, c.Clip.left, 0});
    const std::int64_t ct = std::max<std::int64_t>({top, c.Clip.top, 0});
    const std::int64_t cr = std::min<std::int64_t>({right, c.Clip.right, dst->Width});
    const std::int64_t cb = std::min<std::int64_t>({bottom, c.Clip.bottom, dst->Height});
    if (cl >= cr || ct >= cb) return;
    if (!c.PixelTableBuilt) {
        BuildPixelTable(c, c.PixelTable);
        c.PixelTableBuilt = 1;
    }
    const int cell = c.CellSize;
    const std::int64_t cx0 = std::int64_t{r.CellColumn} * cell, cy0 = std::int64_t{r.CellRow} * cell;
    const std::ptrdiff_t rowBytes = f->MemCacheRowBytes;
    const bool bits = f->FontType == 0;
    for (std::int64_t py = ct; py < cb; ++py) {
        std::uint8_t* out = dst->Pixels + py * dst->Base->Pitch + cl * bytes;
        // The glyph pixel (gc, gr) of the span's first destination pixel:
        // (px - left, py - top) horizontally, (py - top, right - 1 - px)
        // turned.
        const std::int64_t gc = c.Vertical ? py - top : cl - left;
        const std::int64_t gr = c.Vertical ? right - 1 - cl : py - top;
        const std::uint8_t* src = f->MemCachePixels + (cy0 + gr) * rowBytes;
        switch (bytes) {
        case 1: WriteSpanOf<1>(c.Vertical, bits, out, src, rowBytes, cx0 + gc, cr - cl, c.PixelTable); break;
        case 2: WriteSpanOf<2>(c.Vertical, bits, out, src, rowBytes, cx0 + gc, cr - cl, c.PixelTable); break;
        default: WriteSpanOf<4>(c.Vertical, bits, out, src, rowBytes, cx0 + gc, cr - cl, c.PixelTable); break;
        }
    }
}

void DrawGlyph(TEXT_DRAW& c, const FONT_GLYPH_RECORD& r, double a, double l) {
    // An image character given a destination image goes into that image,
    // not onto the draw target at the image's coordinates.
    if (r.ImageChar && c.Destination && DrawImageCharIntoImage(c, r, a, l)) return;
    if (r.ImageChar || c.Font->UsesTextureCache) DrawTextureGlyph(c, r, a, l);
    else if (c.Destination) DrawMemoryGlyph(c, r, a, l);
}

}  // namespace

int DrawCachedString(int mode, int x, int y, float fx, float fy, int integerPosition, int scaleOn, double scaleX,
                     double scaleY, int rotateOn, float centerX, float centerY, double angle, const char16_t* text,
                     int length, std::uint32_t color, MEMIMG* destination, const host::RECT* clipRect,
                     FONT_HANDLE_DATA* font, std::uint32_t edgeColor, int vertical, int* sizeOut) {
    assert(IsMainThreadOrNoLoading());
#ifndef NDEBUG
    assert(g_busy == 0 && "the string core does not re-enter");
    g_busy = 1;
    struct BusyScope {
        ~BusyScope() { g_busy = 0; }
    } busyScope;
#endif
    if (font == nullptr) return -1;
    // 1. A texture cache is drawn by the device.
    if (font->UsesTextureCache && !(GraphicsSystemState.Started && GraphicsSystemState.DeviceInUse)) return -1;
    // 2.
    const TextDrawScope textDraw;
    if (sizeOut) sizeOut[0] = sizeOut[1] = 0;

    TEXT_DRAW c{};
    c.Font = font;
    c.Vertical = vertical ? 1 : 0;
    c.Destination = destination;
    c.CellSize = font->Params.CellSize;
    c.FontHeight = font->Params.Height;
    // 3. Memory images take whole pixels only, unscaled and unturned.
    if (destination == nullptr && font->UsesTextureCache) {
        c.IntegerPosition = integerPosition ? 1 : 0;
        c.Sx = scaleOn ? scaleX : 1.0;
        c.Sy = scaleOn ? scaleY : 1.0;
    } else {
        if (scaleOn || rotateOn) return -1;
        c.IntegerPosition = 1;
        c.Sx = c.Sy = 1.0;
    }
    c.Scaled = scaleOn || !c.IntegerPosition ? 1 : 0;
    // 4.
    if (rotateOn) {
        c.Rotated = 1;
        SinCosFloat(static_cast<float>(vertical ? angle + 3.14159265358979323846 / 2 : angle), &c.Sin, &c.Cos);
        c.Cx = centerX;
        c.Cy = centerY;
    } else {
        c.Sin = 0.0f;
        c.Cos = 1.0f;
    }
    // 5. The start offset: half the height the fitting added is taken off.
    const int heightAdjust = font->Params.HeightAdjust;
    c.X = x, c.Y = y;
    c.Xd = c.IntegerPosition ? x : fx;
    c.Yd = c.IntegerPosition ? y : fy;
    if (heightAdjust != 0) {
        const double offset = -(heightAdjust >> 1) * c.Sy;
        if (c.IntegerPosition) {
            (vertical ? c.X : c.Y) += Trunc(offset);
            c.Xd = static_cast<double>(c.X), c.Yd = static_cast<double>(c.Y);
        } else {
            (vertical ? c.Xd : c.Yd) += offset;
        }
    }
    const double advanceScale = vertical ? c.Sy : c.Sx;
    const double acrossScale = vertical ? c.Sx : c.Sy;
    // 6.
    c.Colors = SplitColors(color, edgeColor);
    // 7.
    if (text == nullptr || text[0] == 0) return 0;
    // 8.
    if (length < 0) length = WideStringLength(text);
    std::uint32_t* codes = g_codes;
    std::uint32_t* selectors = g_selectors;
    std::uint32_t* block = nullptr;
    if (length > kStaticUnits) {
        block = static_cast<std::uint32_t*>(VD_ALLOC(static_cast<std::uint64_t>(length) * 8));
        if (block == nullptr) return -1;
        codes = block;
        selectors = block + length;
    }
    struct BlockScope {
        std::uint32_t* Block;
        ~BlockScope() { VD_FREE(Block); }
    } blockScope{block};
    // 9.
    if (destination && clipRect) c.Clip = *clipRect;
    else if (destination) c.Clip = host::RECT{0, 0, destination->Width, destination->Height};
    // 10.
    const double lineStep = (font->LineSpacingSet ? font->LineSpacing : c.FontHeight - heightAdjust) * acrossScale;
    // 11.
    int n = 0;
    if (CacheStringGlyphs(font, text, length, codes, selectors, &n) < 0) return -1;

    const bool draw = mode != 0;
    const std::uint32_t savedBright = GraphicsDrawState.DrawBright;
    if (draw) {
        c.D = font->UsesTextureCache && GetGlyphDrawFlag() == 0 ? -0.5 : 0.0;
        if (!FontTypeHasEdge(font->FontType)) SetTextBrightness(c.Colors.MainTint);
    }
    const int kerningCount = static_cast<int>(font->Params.KerningPairCount);
    double A = 0, L = 0, M = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t code = codes[i];
        const FONT_GLYPH_RECORD* r = nullptr;
        if (draw || code != 10) r = GetGlyphCacheRecord(font, code, selectors[i], nullptr, nullptr, nullptr, 1, 0);
        if (draw && r && code != 10 && code != 32 && (code & 0xFFFF) != FontSystem.FullWidthSpace &&
            (r->Width != 0 || r->Height != 0)) {
            DrawGlyph(c, *r, A, L);
        }
        if (code == 10) {
            L += lineStep;
            A = 0;
        } else {
            A += ((r ? r->Advance : 0) + static_cast<double>(font->Spacing)) * advanceScale;
        }
        if (kerningCount != 0 && i < n - 1) {
            const std::uint32_t next = codes[i + 1];
            const FONT_KERNING_PAIR* pair = nullptr;
            const FONT_KERNING_PAIR* end = nullptr;
            if (r) {
                if (r->KerningPairCount != 0 && r->KerningPairs) {
                    pair = r->KerningPairs;
                    end = pair + r->KerningPairCount;
                }
            } else if (font->KerningTable) {
                const FONT_KERNING_PAIR* table = font->KerningTable;
                pair = std::find_if(table, table + kerningCount, [&](const FONT_KERNING_PAIR& k) { return k.First == code; });
                end = table + kerningCount;
            }
            for (; pair && pair < end && pair->First == code; ++pair)
                if (pair->Second == next) {
                    A += pair->Amount * advanceScale;
                    break;
                }
        }
        M = std::max(M, A);
    }
    const double total = (c.FontHeight - heightAdjust) * acrossScale + L;
    if (sizeOut) {
        sizeOut[0] = Trunc(vertical ? total : M);
        sizeOut[1] = Trunc(vertical ? M : total);
    }
    if (draw) SetTextBrightness(savedBright);
    return Trunc(M);
}

}  // namespace VuDav
