// An image character written into a memory image: the memory road's
// destination (the software screen, or a work image that is blitted later)
// takes the character's graph itself, so the character lands where its text
// does instead of at work-image coordinates on the draw target.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vudav/font/string_draw_internal.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

namespace {

struct Rgba {
    std::uint32_t R, G, B, A;
};

std::uint32_t Load(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, static_cast<std::size_t>(bytes));
    return v;
}
void Store(std::uint8_t* p, std::uint32_t v, int bytes) { std::memcpy(p, &v, static_cast<std::size_t>(bytes)); }

// A raw value of a 16- or 32-bit layout as 8-bit channels.
Rgba Channels(std::uint32_t v, int colorType, bool alpha) {
    if (colorType == MEMIMG_COLOR_16BIT) {
        const std::uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return {r * 255 / 31, g * 255 / 63, b * 255 / 31, alpha ? (v >> 16) & 0xFF : 255};
    }
    return {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, alpha ? v >> 24 : 255};
}

std::uint32_t Pack(const Rgba& c, int colorType, bool alpha) {
    if (colorType == MEMIMG_COLOR_16BIT) {
        const std::uint32_t v = ((c.R >> 3) << 11) | ((c.G >> 2) << 5) | (c.B >> 3);
        return alpha ? v | (c.A << 16) : v;
    }
    const std::uint32_t v = (c.R << 16) | (c.G << 8) | c.B;
    return alpha ? v | (c.A << 24) : v;
}

// The source pixel as channels; false for a pixel that shows nothing.
bool SourcePixel(const MEMIMG& source, int x, int y, Rgba* out) {
    const MEMIMG_BASE* b = source.Base;
    const std::uint8_t* p = source.Pixels + static_cast<std::ptrdiff_t>(y) * b->Pitch;
    const int bytes = b->ColorData->BytesPerPixel;
    std::uint32_t v;
    if (b->UsePalette) {
        const std::uint32_t index = p[x];
        if (b->UseTransColor && index == static_cast<std::uint32_t>(b->TransColor)) return false;
        if (b->Palette == nullptr) return false;
        const int entry = b->ColorType == MEMIMG_COLOR_16BIT ? 2 : 4;
        v = Load(static_cast<const std::uint8_t*>(b->Palette) + index * static_cast<std::uint32_t>(entry), entry);
    } else {
        v = Load(p + static_cast<std::ptrdiff_t>(x) * bytes, bytes);
        // The top byte of a 32-bit pixel without alpha means nothing.
        const std::uint32_t colour = b->ColorType == MEMIMG_COLOR_32BIT ? v & 0xFFFFFF : v;
        if (b->UseTransColor && !b->UseAlpha && colour == static_cast<std::uint32_t>(b->TransColor)) return false;
    }
    *out = Channels(v, b->ColorType, b->UseAlpha != 0 && !b->UsePalette);
    return out->A != 0;
}

}  // namespace

void DrawImageCharToMemImg(MEMIMG* destination, const host::RECT& clip, int graph, int left, int top, int vertical,
                           std::uint32_t tint) {
    const GRAPH_ENTRY* entry = GetGraphEntry(graph);
    const MEMIMG* picture = GetGraphMemoryImage(entry);
    if (!picture || !MemImg_IsValid(picture) || !MemImg_IsValid(destination)) return;
    const MEMIMG& source = *picture;
    MEMIMG_BASE* db = destination->Base;
    if (source.Base->ColorType != db->ColorType || db->UsePalette ||
        (db->ColorType != MEMIMG_COLOR_16BIT && db->ColorType != MEMIMG_COLOR_32BIT))
        return;
    const bool destAlpha = db->UseAlpha != 0;
    const int dbytes = db->ColorData->BytesPerPixel;
    // The clip rectangle kept inside the destination.
    const int cl = std::max<int>(clip.left, 0), ct = std::max<int>(clip.top, 0);
    const int cr = std::min<int>(clip.right, destination->Width), cb = std::min<int>(clip.bottom, destination->Height);
    const std::uint32_t tr = (tint >> 16) & 0xFF, tg = (tint >> 8) & 0xFF, tb = tint & 0xFF;
    const int w = source.Width, h = source.Height;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Vertical writing turns the character a quarter clockwise, as
            // the glyphs of its text.
            const std::int64_t dx = vertical ? std::int64_t{left} + h - 1 - r : std::int64_t{left} + c;
            const std::int64_t dy = vertical ? std::int64_t{top} + c : std::int64_t{top} + r;
            if (dx < cl || dx >= cr || dy < ct || dy >= cb) continue;
            Rgba s;
            if (!SourcePixel(source, c, r, &s)) continue;
            s.R = s.R * tr / 255, s.G = s.G * tg / 255, s.B = s.B * tb / 255;
            std::uint8_t* p = destination->Pixels + dy * db->Pitch + dx * dbytes;
            if (!destAlpha && s.A != 255) {
                const Rgba d = Channels(Load(p, dbytes), db->ColorType, false);
                s.R = d.R + (static_cast<int>(s.R) - static_cast<int>(d.R)) * static_cast<int>(s.A) / 255;
                s.G = d.G + (static_cast<int>(s.G) - static_cast<int>(d.G)) * static_cast<int>(s.A) / 255;
                s.B = d.B + (static_cast<int>(s.B) - static_cast<int>(d.B)) * static_cast<int>(s.A) / 255;
            }
            Store(p, Pack(s, db->ColorType, destAlpha), dbytes);
        }
}

}  // namespace VuDav
