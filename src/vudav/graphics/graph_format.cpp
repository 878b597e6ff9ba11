/*
 * Decides how a graph image is stored before it exists. Setup parameters become a
 * GRAPH_FORMAT_DESC, and the description becomes an index into a 49-record texture format table.
 * Image sizes are cut into device textures, and rectangles are clipped against those tiles. The
 * format table and the five standard formats are each built once, on first use, in function-local
 * statics. GraphicsDeviceCaps steers tile planning, and BuildGraphFormatDesc reads
 * GraphicsSystemState and ScreenSettings at each call to choose the hardware or software path and
 * the default depth.
 */
#include "vudav/graphics/graph_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/graphics/graphics_system.h"

namespace VuDav {

// While zero, a maximum of 0 makes ListTextureTileSizes refuse any size above 1 (4 when
// compressed) unless maxOverride is given.
GRAPHICS_DEVICE_CAPS GraphicsDeviceCaps{};

namespace {

// Indexes 0-48; records 0-5 and 23 are never filled and stay marked absent.
constexpr int kFormatCount = 49;

// Records and Present are parallel arrays; a record is returned only when its Present flag is set.
struct FormatTable {
    COLOR_FORMAT Records[kFormatCount];
    bool Present[kFormatCount];
};

// Channel formats: depth is count x bits (4 channels of 16 bits give 64), with no colour masks.
void Channels(FormatTable& t, int index, int count, int bits, int floatFlag) {
    InitColorFormat(&t.Records[index], count * bits, 0, 0, 0, 0, count, bits, floatFlag);
    t.Present[index] = true;
}

void Masks(FormatTable& t, int index, int depth, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    InitColorFormat(&t.Records[index], depth, r, g, b, a);
    t.Present[index] = true;
}

// Index layout: 6-11 masked 16- and 32-bit formats (plain, with alpha, with the alpha-test masks),
// 12-22 block kinds 1-11, 24-34 the channel texture formats, and 35-48 the draw-target forms.
// GetTextureFormatIndex depends on this layout.
FormatTable BuildFormatTable() {
    FormatTable t{};
    Masks(t, 6, 16, 0xF800, 0x7E0, 0x1F, 0);
    Masks(t, 7, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    Masks(t, 8, 16, 0xF00, 0xF0, 0xF, 0xF000);
    Masks(t, 9, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    Masks(t, 10, 16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    Masks(t, 11, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    // Block formats carry only their kind and depth (4 for kind 1, 8 for the rest); every other
    // field is zero.
    for (int kind = 1; kind <= 11; ++kind) {
        COLOR_FORMAT& f = t.Records[11 + kind];
        std::memset(&f, 0, sizeof f);
        f.Kind = static_cast<std::uint8_t>(kind);
        f.Depth = kind == 1 ? 4 : 8;
        t.Present[11 + kind] = true;
    }
    Channels(t, 24, 4, 16, 0);
    Channels(t, 25, 4, 16, 1);
    Channels(t, 26, 4, 32, 1);
    Channels(t, 27, 1, 8, 0);
    Channels(t, 28, 1, 16, 0);
    Channels(t, 29, 1, 16, 1);
    Channels(t, 30, 1, 32, 1);
    Channels(t, 31, 2, 8, 0);
    Channels(t, 32, 2, 16, 0);
    Channels(t, 33, 2, 16, 1);
    Channels(t, 34, 2, 32, 1);
    Masks(t, 35, 16, 0xF800, 0x7E0, 0x1F, 0);
    Masks(t, 36, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    Masks(t, 37, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    Channels(t, 38, 4, 16, 0);
    Channels(t, 39, 4, 16, 1);
    Channels(t, 40, 4, 32, 1);
    Channels(t, 41, 1, 8, 0);
    Channels(t, 42, 1, 16, 0);
    Channels(t, 43, 1, 16, 1);
    Channels(t, 44, 1, 32, 1);
    Channels(t, 45, 2, 8, 0);
    Channels(t, 46, 2, 16, 0);
    Channels(t, 47, 2, 16, 1);
    Channels(t, 48, 2, 32, 1);
    return t;
}

// Built on the first call and shared afterwards; C++ runs the static's construction once, even
// with concurrent callers.
const FormatTable& Table() {
    static const FormatTable table = BuildFormatTable();
    return table;
}

struct StandardFormats {
    COLOR_FORMAT Records[5];
};

StandardFormats BuildStandardFormats() {
    StandardFormats s{};
    InitR5G6B5ColorFormat(&s.Records[0]);
    InitColorFormat(&s.Records[1], 16, 0xF800, 0x7C0, 0x3E, 0);
    InitX1R5G5B5ColorFormat(&s.Records[2]);
    InitColorFormat(&s.Records[3], 32, 0xFF, 0xFF00, 0xFF0000, 0);
    InitXRGB8ColorFormat(&s.Records[4]);
    return s;
}

// Counts levels down to 1x1, halving each side and keeping it at least 1; 256x64 gives 9 levels,
// ending 2x1, 1x1.
int FullMipChain(int width, int height) {
    int levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++levels;
    }
    return levels;
}

// A zero screen depth counts as 16.
int ScreenDepth() { return ScreenSettings.ColorBitDepth == 0 ? 16 : ScreenSettings.ColorBitDepth; }

// The +3 is done in 64 bits, so a value near INT32_MAX does not overflow before masking.
int RoundUp4(int v) { return static_cast<int>((static_cast<std::int64_t>(v) + 3) & ~std::int64_t{3}); }

// Logs the refused size and the per-side tile limit, then returns -1 for the caller to pass on.
int RefuseTiles(int size) {
    AddLogFormatW(u"画像のサイズ %d はテクスチャ %d 枚以内に分割できません", size, kMaxTilesPerSide);
    return -1;
}

// Intersects [x, x + w) x [y, y + h) with the tile area [tx, tx + tw) x
// [ty, ty + th); the part in the tile (shifted by the texture origin) and
// in the source. 64-bit sums, so no edge overflows.
int ClipToArea(std::int64_t tx, std::int64_t ty, std::int64_t tw, std::int64_t th, std::int64_t textureX,
               std::int64_t textureY, int sourceX, int sourceY, int width, int height, int x, int y, host::RECT* inTile,
               host::RECT* inSource, int roundTo4) {
    // The clipped rectangle in destination coordinates; it is empty when the destination lies
    // outside the tile area.
    std::int64_t l = std::max<std::int64_t>(x, tx), t = std::max<std::int64_t>(y, ty);
    std::int64_t r = std::min<std::int64_t>(std::int64_t{x} + width, tx + tw);
    std::int64_t b = std::min<std::int64_t>(std::int64_t{y} + height, ty + th);
    if (l >= r || t >= b) return -1;
    // Example: tile at x 512, width 512, texture origin 0; destination x 401, width 200; sourceX
    // 0. This gives inTile 0-89 and inSource 111-200; with roundTo4 they become 0-92 and 108-200.
    std::int64_t il = l - tx + textureX, it = t - ty + textureY, ir = r - tx + textureX, ib = b - ty + textureY;
    std::int64_t sl = l - x + sourceX, st = t - y + sourceY, sr = r - x + sourceX, sb = b - y + sourceY;
    // Rounding widens outward (left and top down, right and bottom up), so the rectangles cover
    // whole 4x4 blocks.
    if (roundTo4) {
        auto down = [](std::int64_t v) { return v & ~std::int64_t{3}; };
        auto up = [](std::int64_t v) { return (v + 3) & ~std::int64_t{3}; };
        il = down(il), it = down(it), ir = up(ir), ib = up(ib);
        sl = down(sl), st = down(st), sr = up(sr), sb = up(sb);
    }
    if (inTile) *inTile = {static_cast<host::LONG>(il), static_cast<host::LONG>(it), static_cast<host::LONG>(ir),
                           static_cast<host::LONG>(ib)};
    if (inSource) *inSource = {static_cast<host::LONG>(sl), static_cast<host::LONG>(st), static_cast<host::LONG>(sr),
                               static_cast<host::LONG>(sb)};
    return 0;
}

}  // namespace

// Zeroes every field first, so any field not set here is 0; returns -1 only for a null setup.
int InitGraphSetupParam(GRAPH_SETUP_PARAM* setup, int bitDepth, int alphaChannel, int alphaTest) {
    if (!setup) return -1;
    *setup = {};
    setup->TransColor = 0xFF00FF;
    setup->Managed = 1;
    setup->MipCount = 1;
    setup->NoAlphaImageFile = 1;
    setup->ColorBitDepth = bitDepth;
    setup->AlphaChannel = alphaChannel;
    setup->AlphaTest = alphaTest;
    return 0;
}

int InitGraphSetupParamPlain(GRAPH_SETUP_PARAM* setup, int bitDepth, int alphaChannel) {
    if (InitGraphSetupParam(setup, bitDepth, alphaChannel, 0) < 0) return -1;
    setup->DrawTarget = 1;
    setup->DrawTargetAlpha = alphaChannel;
    return 0;
}

// Returns -1 for a null out or setup, else 0; out is written only once the whole description is
// built.
int BuildGraphFormatDesc(GRAPH_FORMAT_DESC* out, const GRAPH_SETUP_PARAM* s, int width, int height, int alphaChannel,
                         int paletteFlag, int paletteBits, int blockKind, int mipCount) {
    if (!out || !s) return -1;
    GRAPH_FORMAT_DESC d{};
    const bool hardware = GraphicsSystemState.DeviceInUse != 0;
    d.Hardware = hardware;
    d.CubeMap = s->CubeMap != 0;
    d.Managed = s->Managed != 0;
    d.UsageHint1 = s->UsageHint1 != 0;
    d.UsageHint2 = s->UsageHint2 != 0;
    d.BlockKind = static_cast<std::uint8_t>(blockKind);
    // An explicit mipCount other than -1 wins. Otherwise the setup's count applies, with 0 meaning
    // 1 and -1 the full chain for width x height. The result is stored clamped to 0-255.
    int mips = mipCount != -1 ? mipCount : s->MipCount != -1 ? (s->MipCount == 0 ? 1 : s->MipCount)
                                                             : FullMipChain(width, height);
    d.MipCount = static_cast<std::uint8_t>(std::clamp(mips, 0, 255));
    // Draw targets take their alpha from DrawTargetAlpha rather than the alphaChannel argument,
    // and start with one mip level.
    if (s->DrawTarget) {
        d.DrawTarget = 1;
        d.AlphaChannel = s->DrawTargetAlpha != 0;
        d.MipCount = 1;
    } else {
        d.AlphaChannel = alphaChannel != 0;
        d.AlphaTest = s->AlphaTest != 0;
        d.BlendGraph = s->BlendGraph != 0;
    }
    if (hardware) {
        // With no depth set, an alphaChannel argument of exactly 1 picks 32 bits; any other value
        // takes the screen depth.
        d.ColorBitDepth = static_cast<std::uint8_t>(s->ColorBitDepth ? s->ColorBitDepth
                                                                     : alphaChannel == 1 ? 32 : ScreenDepth());
        d.ChannelCount = static_cast<std::uint8_t>(s->ChannelCount);
        d.ChannelBits = static_cast<std::uint8_t>(s->ChannelCount > 0 ? s->ChannelBits : 0);
        d.FloatType = s->FloatType != 0;
        // Alpha channel and alpha test exclude each other here, and the alpha channel wins.
        if (d.AlphaChannel) d.AlphaTest = 0;
        // A blend graph is always a 32-bit alpha texture, never a draw target and never
        // alpha-tested.
        if (d.BlendGraph) {
            d.ColorBitDepth = 32;
            d.AlphaChannel = 1;
            d.DrawTarget = 0;
            d.AlphaTest = 0;
        } else {
            if (d.DrawTarget) {
                // Replaces the single level set above with DrawTargetMipCount, kept at least 1.
                d.MipCount = static_cast<std::uint8_t>(std::clamp(s->DrawTargetMipCount, 1, 255));
                d.ChannelCount = static_cast<std::uint8_t>(s->DrawTargetChannelCount);
                // The channel bits still come from ChannelBits; only the channel count is the
                // draw-target one.
                d.ChannelBits = static_cast<std::uint8_t>(s->DrawTargetChannelCount > 0 ? s->ChannelBits : 0);
                d.FloatType = s->DrawTargetFloat != 0;
                d.MultiSampleCount = static_cast<std::uint8_t>(s->MultiSampleCount);
                d.MultiSampleQuality = static_cast<std::uint8_t>(s->MultiSampleQuality);
            }
            // A palette image gets depth 4 for 4-bit palettes and 8 for any other bit count.
            if (paletteFlag) d.ColorBitDepth = paletteBits == 4 ? 4 : 8;
        }
    } else {
        // With no device in use the image is a software image. It has no block compression, is a
        // draw target unless it is a blend graph, and has its texture-only fields cleared,
        // including a mip count of 0. Only this path sets Palette.
        d.SoftwareImage = 1;
        d.BlockKind = 0;
        d.ColorBitDepth = static_cast<std::uint8_t>(s->ColorBitDepth ? s->ColorBitDepth : ScreenDepth());
        d.Palette = paletteFlag != 0;
        d.DrawTarget = !d.BlendGraph;
        d.CubeMap = d.Managed = d.MipCount = d.AlphaTest = d.FloatType = 0;
        d.ChannelCount = d.ChannelBits = d.MultiSampleCount = d.MultiSampleQuality = 0;
    }
    *out = d;
    return 0;
}

// Maps a description to a table index, with 0 for null. Block kinds 1-11 map to 12-22, ahead of
// every other field.
int GetTextureFormatIndex(const GRAPH_FORMAT_DESC* d) {
    if (!d) return 0;
    if (d->BlockKind >= 1 && d->BlockKind <= 11) return 11 + d->BlockKind;
    const int bits = d->ChannelBits, depth = d->ColorBitDepth;
    const bool dt = d->DrawTarget != 0, fl = d->FloatType != 0;
    // For one channel, the wider choice comes from ChannelBits, or from the depth when bits are 0.
    // A 16-bit non-float texture gives 28, and its draw-target form gives 42.
    if (d->ChannelCount == 1) {
        const bool second = fl ? (bits >= 32 || (bits == 0 && depth >= 32)) : (bits >= 16 || (bits == 0 && depth >= 16));
        if (fl) return dt ? (second ? 44 : 43) : (second ? 30 : 29);
        return dt ? (second ? 42 : 41) : (second ? 28 : 27);
    }
    if (d->ChannelCount == 2) {
        // Two channels double the depth thresholds for the bits-0 case: 32 instead of 16 for
        // integer, and 64 instead of 32 for float.
        const bool second = fl ? (bits >= 32 || (bits == 0 && depth >= 64)) : (bits >= 16 || (bits == 0 && depth >= 32));
        if (fl) return dt ? (second ? 48 : 47) : (second ? 34 : 33);
        return dt ? (second ? 46 : 45) : (second ? 32 : 31);
    }
    // Depths 4 and 8 give 0-5, which have no table record, so GetTextureFormatByIndex returns null
    // for them.
    if (depth == 4) return d->AlphaChannel ? 2 : d->AlphaTest ? 4 : 0;
    if (depth == 8) return d->AlphaChannel ? 3 : d->AlphaTest ? 5 : 1;
    // A 128-bit depth counts as 32-bit float channels.
    const bool wide = bits >= 32 || depth == 128;
    if (dt) {
        if (fl) return wide ? 40 : 39;
        if (bits > 8) return 38;
        if (d->AlphaChannel || d->AlphaTest) return 37;
        return depth == 16 ? 35 : 36;
    }
    if (fl) return wide ? 26 : 25;
    if (bits > 8) return 24;
    // Worked values: 16-bit gives 6, plus 2 with alpha (8) or 4 with alpha test (10); 32-bit gives
    // 7, 9 or 11.
    return (depth == 16 ? 6 : 7) + (d->AlphaChannel ? 2 : 0) + (d->AlphaTest ? 4 : 0);
}

// Null for an index outside the table or one never filled.
const COLOR_FORMAT* GetTextureFormatByIndex(int index) {
    if (index < 0 || index >= kFormatCount) return nullptr;
    const FormatTable& t = Table();
    return t.Present[index] ? &t.Records[index] : nullptr;
}

const COLOR_FORMAT* GetTextureColorFormat(int alphaChannel, int alphaTest, int bit32, int drawTarget) {
    GRAPH_FORMAT_DESC d{};
    d.ColorBitDepth = bit32 ? 32 : 16;
    d.AlphaChannel = alphaChannel != 0;
    // Alpha test is set only without an alpha channel, so GetTextureFormatIndex's sum stays within
    // 6-11.
    d.AlphaTest = !d.AlphaChannel && alphaTest != 0;
    d.DrawTarget = drawTarget != 0;
    return GetTextureFormatByIndex(GetTextureFormatIndex(&d));
}

const COLOR_FORMAT* GetStandardColorFormat(int n) {
    static const StandardFormats formats = BuildStandardFormats();
    return n >= 0 && n < 5 ? &formats.Records[n] : nullptr;
}

// Returns the count and fills out with the sizes. With no force, no power-of-two-only device and a
// size within the maximum, one texture of the image's size is used, rounded up to 4 when
// compressed (30 becomes 32). Otherwise sizes come from halving the maximum: with maximum 1024,
// size 300 gives one 512, and size 2500 gives 1024, 1024, 512. fitFlag is not used.
int ListTextureTileSizes(int size, int* out, int /*fitFlag*/, int forceFlag, int maxOverride, int compressed) {
    if (!out || size <= 0) return -1;
    const int max = maxOverride > 0 ? maxOverride : GraphicsDeviceCaps.MaxTextureWidth;
    const bool powerOfTwo = GraphicsDeviceCaps.PowerOfTwoTextures && !GraphicsDeviceCaps.NonPowerOfTwoConditional;
    if (!forceFlag && !powerOfTwo && size <= max) {
        out[0] = compressed ? RoundUp4(size) : size;
        return 1;
    }
    const int m = compressed ? 4 : 1;
    // Sizes up to the minimum (1, or 4 for compressed blocks) use one texture of that minimum.
    if (size <= m) {
        out[0] = m;
        return 1;
    }
    if (max <= 0) return RefuseTiles(size);
    std::int64_t e = max;
    while (e > m && e > size) e /= 2;
    if (e * 2 <= max) {
        out[0] = static_cast<int>(e < size ? e * 2 : e);
        return 1;
    }
    int count = 0;
    std::int64_t rest = size;
    while (true) {
        if (count == kMaxTilesPerSide) return RefuseTiles(size);
        out[count++] = static_cast<int>(e);
        rest -= e;
        if (rest <= 0) break;
        // When the rest is over three quarters of the current size and the tile can still grow,
        // the last tile is doubled to cover the rest, and the list ends.
        if (rest * 4 > e * 3 && e < max) {
            out[count - 1] = static_cast<int>(e * 2);
            break;
        }
        while (e > rest && e > m) e /= 2;
    }
    // Two equal last tiles merge into one of twice the size when that fits the maximum, such as
    // 512, 512 into 1024.
    if (count >= 2 && out[count - 1] == out[count - 2] && std::int64_t{out[count - 1]} * 2 <= max) {
        out[count - 2] *= 2;
        --count;
    }
    return count;
}

// Fills tiles and returns how many there are. The count is checked against capacity before any
// tile is written. A draw target needing more than one tile returns -1 without logging.
int PlanGraphTextureTiles(int width, int height, int drawTarget, int compressed, int maxOverride,
                          GRAPH_TEXTURE_TILE* tiles, int capacity) {
    if (!tiles || width <= 0 || height <= 0) return -1;
    int widths[kMaxTilesPerSide], heights[kMaxTilesPerSide];
    const int columns = ListTextureTileSizes(width, widths, 1, 0, maxOverride, compressed);
    const int rows = ListTextureTileSizes(height, heights, 1, 0, maxOverride, compressed);
    if (columns < 0 || rows < 0) return -1;
    if (drawTarget && columns * rows > 1) return -1;
    std::int64_t total = std::int64_t{columns} * rows;
    // A square-only device cuts each tile into squares of its shorter side.
    if (GraphicsDeviceCaps.SquareTextures) {
        total = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const int a = std::max(widths[c], heights[r]), b = std::min(widths[c], heights[r]);
                // Pieces per tile round up: 512x256 needs 2 squares of 256, and 300x128 needs 3 of
                // 128.
                total += (a + b - 1) / b;
            }
    }
    if (total > kMaxTextureTiles || total > capacity) {
        AddLogFormatW(u"画像 %d x %d に必要なテクスチャの数 %d が限界の %d を超えています", width, height,
                      static_cast<int>(std::min<std::int64_t>(total, INT32_MAX)), kMaxTextureTiles);
        return -1;
    }
    // extra starts right after the columns x rows grid tiles, so the squares cut off on a
    // square-only device follow them in the array.
    int count = 0, extra = columns * rows;
    std::int64_t y = 0;
    for (int r = 0; r < rows; ++r) {
        std::int64_t x = 0;
        for (int c = 0; c < columns; ++c) {
            GRAPH_TEXTURE_TILE& t = tiles[count++];
            t = {};
            t.X = static_cast<int>(x);
            t.Y = static_cast<int>(y);
            t.TextureWidth = widths[c];
            t.TextureHeight = heights[r];
            // Example: a 512x256 tile becomes a 256x256 tile at x, plus one extra square at x +
            // 256 with the same y.
            if (GraphicsDeviceCaps.SquareTextures && widths[c] != heights[r]) {
                const int side = std::min(widths[c], heights[r]);
                const bool across = widths[c] > heights[r];
                const int pieces = (std::max(widths[c], heights[r]) + side - 1) / side;
                t.TextureWidth = t.TextureHeight = side;
                for (int p = 1; p < pieces; ++p) {
                    GRAPH_TEXTURE_TILE& s = tiles[extra++];
                    s = {};
                    s.X = static_cast<int>(across ? x + std::int64_t{side} * p : x);
                    s.Y = static_cast<int>(across ? y : y + std::int64_t{side} * p);
                    s.TextureWidth = s.TextureHeight = side;
                }
            }
            x += widths[c];
        }
        y += heights[r];
    }
    // The used size is what remains of the image from the tile origin, clamped to 0..texture size:
    // width 2500 with a 512 texture at x 2048 uses 452.
    for (int i = 0; i < extra; ++i) {
        GRAPH_TEXTURE_TILE& t = tiles[i];
        t.UsedWidth = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{width} - t.X, 0, t.TextureWidth));
        t.UsedHeight = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{height} - t.Y, 0, t.TextureHeight));
    }
    return extra;
}

// Clips against the tile's used area only, with the tile's texture origin at 0.
int ClipRectToTextureTile(const GRAPH_TEXTURE_TILE* tile, int sourceX, int sourceY, int width, int height, int x,
                          int y, host::RECT* inTile, host::RECT* inSource, int roundTo4) {
    if (!tile) return -1;
    return ClipToArea(tile->X, tile->Y, tile->UsedWidth, tile->UsedHeight, 0, 0, sourceX, sourceY, width, height, x, y,
                      inTile, inSource, roundTo4);
}

// Clips against the draw tile's area, with inTile offset by the tile's texture origin.
int ClipRectToGraphTile(const GRAPH_DRAW_TILE* tile, int sourceX, int sourceY, int width, int height, int x, int y,
                        host::RECT* inTile, host::RECT* inSource, int roundTo4) {
    if (!tile) return -1;
    return ClipToArea(tile->X, tile->Y, tile->Width, tile->Height, tile->TextureX, tile->TextureY, sourceX, sourceY,
                      width, height, x, y, inTile, inSource, roundTo4);
}

}  // namespace VuDav
