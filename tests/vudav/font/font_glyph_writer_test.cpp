// The glyph cache writer on hand-built glyph bitmaps: metrics, the level
// reductions, every font type's pixels on memory-image and texture caches
// (the texture on the null device), the edge neighbourhoods, clipping to the
// cell, the dirty rectangle and the registration of records.
#include <cstring>

#include "vudav/font/font_fixture.h"

namespace {

using namespace VuDav;
using font_test::FontFixture;
using font_test::g_fake;
using font_test::Metrics;

// A glyph bitmap of the test's own: rows of bytes.
struct Bitmap {
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0, height = 0, pitch = 0;
    // One byte a pixel from text rows ('.' 0, '1'-'9' that level, '#' full).
    static Bitmap Levels(std::initializer_list<const char*> rows, int full) {
        Bitmap b;
        b.height = static_cast<std::uint32_t>(rows.size());
        for (const char* r : rows) b.width = std::max<std::uint32_t>(b.width, static_cast<std::uint32_t>(std::strlen(r)));
        b.pitch = (b.width + 3) & ~3u;
        b.bytes.assign(static_cast<std::size_t>(b.pitch) * b.height, 0);
        int y = 0;
        for (const char* r : rows) {
            for (int x = 0; r[x]; ++x)
                b.bytes[static_cast<std::size_t>(y) * b.pitch + x] =
                    static_cast<std::uint8_t>(r[x] == '#' ? full : r[x] == '.' ? 0 : r[x] - '0');
            ++y;
        }
        return b;
    }
    // One bit a pixel ('#' set).
    static Bitmap Bits(std::initializer_list<const char*> rows) {
        Bitmap b;
        b.height = static_cast<std::uint32_t>(rows.size());
        for (const char* r : rows) b.width = std::max<std::uint32_t>(b.width, static_cast<std::uint32_t>(std::strlen(r)));
        b.pitch = (b.width + 31) / 32 * 4;
        b.bytes.assign(static_cast<std::size_t>(b.pitch) * b.height, 0);
        int y = 0;
        for (const char* r : rows) {
            for (int x = 0; r[x]; ++x)
                if (r[x] == '#') b.bytes[static_cast<std::size_t>(y) * b.pitch + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            ++y;
        }
        return b;
    }
    // A full square of `side` bits.
    static Bitmap Square(std::uint32_t side) {
        Bitmap b;
        b.width = b.height = side;
        b.pitch = (side + 31) / 32 * 4;
        b.bytes.assign(static_cast<std::size_t>(b.pitch) * side, 0);
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) b.bytes[y * b.pitch + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        return b;
    }
    GLYPH_BITMAP Glyph(std::uint32_t code, int format, int xOrigin = 0, int yOrigin = 0, int advance = 10) const {
        return GLYPH_BITMAP{code, 0, 0, format, bytes.data(), width, height, pitch, xOrigin, yOrigin, advance, 1};
    }
};

class GlyphWriter : public FontFixture {
protected:
    // A font of cell 16 (metrics of 15 pixels, widest 12) of that type.
    int MakeWriterFont(bool texture, int type, int edge = -1) {
        if (texture) StartDevice();
        else StartSoftware();
        InstallFakes();
        g_fake.metrics = {Metrics(15 * FontTypeFactor(static_cast<std::uint32_t>(type)), 12, 0, 0,
                                  12 * FontTypeFactor(static_cast<std::uint32_t>(type)))};
        const int font = Make(u"Fake", 16, type, edge);
        EXPECT_GE(font, 0);
        return font;
    }
    // The cache pixel (x, y) of a record's cell: a memory image's stored
    // value, or a texture's alpha (edge half: the edge's).
    static int Pixel(const FONT_HANDLE_DATA* f, const FONT_GLYPH_RECORD& r, int x, int y, bool edgeHalf = false) {
        const int cell = f->Params.CellSize;
        if (!f->UsesTextureCache) {
            const std::uint8_t* row = f->MemCachePixels + static_cast<std::size_t>(r.CellRow * cell + y) * f->MemCacheRowBytes;
            return f->MemCacheBitsPerPixel == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
        }
        const BASEIMAGE& img = f->CacheImage;
        const int px = r.CellColumn * cell + x + (edgeHalf ? f->CacheImageWidth : 0), py = r.CellRow * cell + y;
        const auto* p = static_cast<const std::uint8_t*>(img.Pixels) + static_cast<std::size_t>(py) * img.Pitch +
                        static_cast<std::size_t>(px) * img.ColorFormat.BytesPerPixel;
        std::uint32_t v = 0;
        std::memcpy(&v, p, img.ColorFormat.BytesPerPixel);
        const COLOR_FORMAT& cf = img.ColorFormat;
        EXPECT_EQ(v & (cf.RedMask | cf.GreenMask | cf.BlueMask), cf.RedMask | cf.GreenMask | cf.BlueMask);
        const int a = static_cast<int>((v & cf.AlphaMask) >> cf.AlphaShift);
        return cf.AlphaWidth == 1 ? a * 255 : a;
    }
};

// Metrics: offsets and advances from source pixels through the factor,
// supersampled rows lined up by the y origin, spaces with only an advance.
TEST_F(GlyphWriter, RecordMetrics) {
    const int font = MakeWriterFont(false, 18);
    FONT_HANDLE_DATA* f = Data(font);
    const Bitmap b = Bitmap::Square(8);
    struct Case {
        const char* what;
        int format, xOrigin, yOrigin, advance, advanceOnly;
        int xOffset, yOffset, width, height, advanceOut;
    };
    const Case cases[] = {
        {"4x4: y origin 5", 1, 4, 5, 40, 0, 1, 1, 2, 3, 10},
        {"4x4: x origin -3", 1, -3, 0, 33, 0, -1, 0, 2, 2, 8},
        {"4x4: a space", 1, 0, 0, 33, 1, 0, 0, 0, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLYPH_BITMAP g = b.Glyph(u'A', c.format, c.xOrigin, c.yOrigin, c.advance);
        g.AdvanceOnly = c.advanceOnly;
        FONT_GLYPH_RECORD& r = f->Cache.Records[0];
        ASSERT_EQ(WriteGlyphToCache(f, &r, &g), 0);
        EXPECT_EQ(r.XOffset, c.xOffset);
        EXPECT_EQ(r.YOffset, c.yOffset);
        EXPECT_EQ(r.Width, c.width);
        EXPECT_EQ(r.Height, c.height);
        EXPECT_EQ(r.Advance, c.advanceOut);
    }
    // A space of an edge type carries the edge in its advance.
    const int edged = Make(u"Fake", 16, 1, 2);
    FONT_HANDLE_DATA* e = Data(edged);
    GLYPH_BITMAP space = b.Glyph(u' ', 0, 0, 0, 8);
    space.AdvanceOnly = 1;
    ASSERT_EQ(WriteGlyphToCache(e, &e->Cache.Records[0], &space), 0);
    EXPECT_EQ(e->Cache.Records[0].Advance, 12);
    EXPECT_EQ(e->Cache.Records[0].Width, 0);
}

// Levels as each cache stores them: a memory image keeps level - 1 of 16
// levels, a texture puts the level in alpha (64 levels: (v - 1) << 2).
TEST_F(GlyphWriter, LevelsOnBothCaches) {
    struct Case {
        const char* what;
        bool texture;
        int type, format, full;
        int stored;  // the full pixel as stored (memory) or its alpha (texture)
    };
    const Case cases[] = {
        {"memory, 17 levels", false, 2, 6, 16, 15},
        {"memory, 65 levels shifted", false, 2, 7, 64, 15},
        {"memory, 256 levels through T16", false, 2, 8, 255, 15},
        {"memory, 16 levels through L16", false, 2, 4, 0xFF, 15},
        {"memory, 8x8 counted", false, 34, 2, 0, 15},
        {"memory, 1 bit", false, 0, 0, 0, 1},
        {"memory, 8-bit ink to 1 bit", false, 0, 5, 9, 1},
        {"texture, 65 levels: 64 gives 252", true, 2, 7, 64, 252},
        {"texture, 256 levels", true, 50, 8, 200, 200},
        {"texture, 16 levels through L64", true, 2, 4, 0xFF, 252},
        {"texture, 4x4 counted", true, 18, 1, 0, 252},
        {"texture, 8x8 counted", true, 34, 2, 0, 252},
        {"texture, 16x16 counted: 256 kept as 255", true, 50, 3, 0, 255},
        {"texture, 1 bit", true, 0, 0, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int font = MakeWriterFont(c.texture, c.type);
        FONT_HANDLE_DATA* f = Data(font);
        const int factor = c.format >= 1 && c.format <= 3 ? 4 << (c.format - 1) : 1;
        Bitmap b;
        if (c.format == 0 || (c.format >= 1 && c.format <= 3)) b = Bitmap::Square(2 * static_cast<std::uint32_t>(factor));
        else if (c.format == 4) b = Bitmap::Levels({"##", "##"}, c.full);  // two bytes: four nibbles of 15 a row
        else b = Bitmap::Levels({"##", "##"}, c.full);
        GLYPH_BITMAP g = b.Glyph(u'A', c.format);
        if (c.format == 4) g.Width = 4;
        FONT_GLYPH_RECORD& r = f->Cache.Records[1];
        ASSERT_EQ(WriteGlyphToCache(f, &r, &g), 0);
        const int m = c.texture ? 1 : 0;  // the texture's margin
        const int width = c.format == 4 ? 4 : 2;
        EXPECT_EQ(r.Width, width);
        EXPECT_EQ(Pixel(f, r, m, m), c.stored);
        EXPECT_EQ(Pixel(f, r, m + 1, m + 1), c.stored);
        EXPECT_EQ(Pixel(f, r, m + width, m), 0);  // beside the glyph
        EXPECT_EQ(Pixel(f, r, m, m + 2), 0);      // below it
        TearDown();
        SetUp();
    }
}

// Supersampled glyphs are counted in blocks that start (y origin mod f)
// rows above the bitmap, so the block rows line up with the glyph's pixel
// rows; the last block row counts what is left of the bitmap.
TEST_F(GlyphWriter, SupersampledBlocksFollowTheYOrigin) {
    struct Case {
        const char* what;
        bool texture;
        int type, format;
        std::uint32_t rows;
        int yOrigin;
        int yOffset, height;
        int first, second;  // the stored value (memory) or alpha (texture) of the two block rows
    };
    const Case cases[] = {
        {"4x4, y origin 5, texture", true, 18, 1, 7, 5, 1, 2, 188, 252},
        {"4x4, y origin 5, memory", false, 18, 1, 7, 5, 1, 2, 11, 15},
        {"4x4, a partial last block", false, 18, 1, 6, 1, 0, 2, 11, 11},
        {"8x8, y origin 19, texture", true, 34, 2, 10, 19, 2, 2, 156, 156},
        {"16x16, y origin 24, memory", false, 50, 3, 20, 24, 1, 2, 7, 11},
        {"16x16, y origin 24, texture", true, 50, 3, 20, 24, 1, 2, 128, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int font = MakeWriterFont(c.texture, c.type);
        FONT_HANDLE_DATA* f = Data(font);
        // One glyph pixel wide: f columns of ink in every source row.
        const std::uint32_t factor = 4u << (c.format - 1);
        Bitmap b;
        b.width = factor;
        b.height = c.rows;
        b.pitch = 4;
        b.bytes.assign(static_cast<std::size_t>(b.pitch) * b.height, 0);
        for (std::uint32_t y = 0; y < c.rows; ++y)
            for (std::uint32_t x = 0; x < factor; ++x) b.bytes[y * b.pitch + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        GLYPH_BITMAP g = b.Glyph(u'A', c.format, 0, c.yOrigin);
        FONT_GLYPH_RECORD& r = f->Cache.Records[0];
        ASSERT_EQ(WriteGlyphToCache(f, &r, &g), 0);
        EXPECT_EQ(r.YOffset, c.yOffset);
        EXPECT_EQ(r.Width, 1);
        EXPECT_EQ(r.Height, c.height);
        const int m = c.texture ? 1 : 0;
        EXPECT_EQ(Pixel(f, r, m, m), c.first);
        EXPECT_EQ(Pixel(f, r, m, m + 1), c.second);
        EXPECT_EQ(Pixel(f, r, m + 1, m), 0);
        EXPECT_EQ(Pixel(f, r, m, m + 2), 0);
        TearDown();
        SetUp();
    }
}

// Edge neighbourhoods: one ink pixel spreads its edge to the 4 neighbours
// on a memory image and to all 8 on a texture for edge size 1, and to the
// fixed masks or the edge brush beyond.
TEST_F(GlyphWriter, EdgeNeighbourhoods) {
    struct Case {
        bool texture;
        int edge;
        int marked;  // edge pixels around the one glyph pixel
    };
    const Case cases[] = {{false, 1, 4}, {true, 1, 8}, {false, 2, 20}, {true, 2, 20}, {false, 3, 28},
                          {false, 4, 68}, {true, 4, 68}, {false, 5, 0}, {true, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.texture ? "texture" : "memory") << ", edge " << c.edge);
        const int font = MakeWriterFont(c.texture, 1, c.edge);
        FONT_HANDLE_DATA* f = Data(font);
        const Bitmap b = Bitmap::Bits({"#"});
        GLYPH_BITMAP g = b.Glyph(u'A', 0);
        FONT_GLYPH_RECORD& r = f->Cache.Records[0];
        ASSERT_EQ(WriteGlyphToCache(f, &r, &g), 0);
        EXPECT_EQ(r.Width, 1 + 2 * c.edge);
        EXPECT_EQ(r.Height, 1 + 2 * c.edge);
        const int m = c.texture ? 1 : 0;  // the texture's margin
        int marked = 0, brush = 0;
        for (int y = 0; y <= 2 * c.edge; ++y)
            for (int x = 0; x <= 2 * c.edge; ++x) {
                const bool centre = x == c.edge && y == c.edge;
                if (c.texture) {
                    EXPECT_EQ(Pixel(f, r, m + x, m + y), centre ? 255 : 0);
                    marked += !centre && Pixel(f, r, m + x, m + y, true) == 255;
                    EXPECT_EQ(Pixel(f, r, m + x, m + y, true) == 255 && centre, false);
                } else {
                    const int v = Pixel(f, r, x, y);
                    EXPECT_EQ(v, centre ? 1 : v == 2 ? 2 : 0);
                    marked += v == 2;
                }
                if (c.edge > 4) brush += !centre && static_cast<const std::uint8_t*>(f->EdgeBrush.Pixels)[y * f->EdgeBrush.Pitch + x] != 0;
            }
        EXPECT_EQ(marked, c.edge > 4 ? brush : c.marked);
        if (c.edge > 4) {
            EXPECT_GT(brush, 68);
        }
        TearDown();
        SetUp();
    }
}

// Anti-aliased edges: on a memory image the edge keeps the largest glyph
// level - 1 around it in the high four bits; on a texture a fully covered
// glyph pixel clears the edge under it with 65 levels but not with 256.
TEST_F(GlyphWriter, AntialiasedEdges) {
    {
        const int font = MakeWriterFont(false, 3, 1);
        FONT_HANDLE_DATA* f = Data(font);
        const Bitmap b = Bitmap::Levels({"#."}, 16);
        GLYPH_BITMAP g = b.Glyph(u'A', 6);
        FONT_GLYPH_RECORD& r = f->Cache.Records[0];
        ASSERT_EQ(WriteGlyphToCache(f, &r, &g), 0);
        EXPECT_EQ(Pixel(f, r, 1, 1), 0x0F);
        EXPECT_EQ(Pixel(f, r, 2, 1), 0xF0);
        EXPECT_EQ(Pixel(f, r, 1, 0), 0xF0);
        EXPECT_EQ(Pixel(f, r, 0, 0), 0);  // a corner is no neighbour on a memory image
        TearDown();
        SetUp();
    }
    struct Case {
        int type, format, full;
        int edgeUnderGlyph;  // alpha of the edge half under a full glyph pixel
        int edgeBeside;      // and beside the glyph
    };
    // 256 levels spread as q + (255 - q) x v / 256: a full pixel gives 254.
    const Case cases[] = {{3, 7, 64, 0, 255}, {51, 8, 255, 254, 254}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const int font = MakeWriterFont(true, c.type, 1);
        FONT_HANDLE_DATA* f = Data(font);
        const Bitmap b = Bitmap::Levels({"##"}, c.full);
        GLYPH_BITMAP g = b.Glyph(u'A', c.format);
        FONT_GLYPH_RECORD& r = f->Cache.Records[0];
        ASSERT_EQ(WriteGlyphToCache(f, &r, &g), 0);
        EXPECT_EQ(Pixel(f, r, 2, 2), 255);
        EXPECT_EQ(Pixel(f, r, 2, 2, true), c.edgeUnderGlyph);
        EXPECT_EQ(Pixel(f, r, 1, 2, true), c.edgeBeside);
        TearDown();
        SetUp();
    }
}

// On a texture each glyph pixel of level v raises the edges around it by
// (M - q) x v / 2^s, so an edge pixel between two glyph pixels takes both;
// 65 levels then go through floor(255 x v / 64), 256 levels straight.
TEST_F(GlyphWriter, PartialLevelsSpreadTogether) {
    struct Case {
        int type, format, level;
        int aboveFirst;  // edge above the first pixel: above it, and above-left of the second
        int beside;      // edge left of the first pixel: from it alone
        int glyph;
    };
    const Case cases[] = {{3, 7, 32, 191, 127, 127}, {51, 8, 128, 191, 127, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const int font = MakeWriterFont(true, c.type, 1);
        FONT_HANDLE_DATA* f = Data(font);
        const Bitmap b = Bitmap::Levels({"##"}, c.level);
        GLYPH_BITMAP g = b.Glyph(u'A', c.format);
        FONT_GLYPH_RECORD& r = f->Cache.Records[0];
        ASSERT_EQ(WriteGlyphToCache(f, &r, &g), 0);
        // The margin and the edge put the first glyph pixel at (2, 2).
        EXPECT_EQ(Pixel(f, r, 2, 2), c.glyph);
        EXPECT_EQ(Pixel(f, r, 3, 2), c.glyph);
        EXPECT_EQ(Pixel(f, r, 2, 1, true), c.aboveFirst);
        EXPECT_EQ(Pixel(f, r, 3, 1, true), c.aboveFirst);
        EXPECT_EQ(Pixel(f, r, 1, 2, true), c.beside);
        EXPECT_EQ(Pixel(f, r, 1, 1, true), c.beside);
        EXPECT_EQ(Pixel(f, r, 2, 2, true), c.beside);  // under the first: from the second alone
        TearDown();
        SetUp();
    }
}

// What a font type's cache does not take is refused, with the cell cleared
// and the record unregistered.
TEST_F(GlyphWriter, RefusedCombinations) {
    struct Case {
        bool texture;
        int type, format;
    };
    const Case cases[] = {{false, 0, 6}, {false, 2, 0}, {false, 1, 6}, {false, 3, 5}, {true, 0, 7}, {true, 2, 0}, {true, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.texture << "/" << c.type << "/" << c.format);
        const int font = MakeWriterFont(c.texture, c.type);
        FONT_HANDLE_DATA* f = Data(font);
        const Bitmap ok = Bitmap::Square(4);
        FONT_GLYPH_RECORD& r = f->Cache.Records[0];
        const bool antialiased = FontTypeAntialiased(static_cast<std::uint32_t>(c.type));
        GLYPH_BITMAP first = ok.Glyph(u'B', antialiased ? (c.texture ? 7 : 6) : 0);
        ASSERT_EQ(WriteGlyphToCache(f, &r, &first), 0);
        ASSERT_EQ(f->Cache.CodeIndex[u'B'].Present, 1);
        const Bitmap b = Bitmap::Levels({"##"}, 1);
        GLYPH_BITMAP g = b.Glyph(u'A', c.format);
        EXPECT_EQ(WriteGlyphToCache(f, &r, &g), -1);
        EXPECT_EQ(r.Registered, 0);
        EXPECT_EQ(f->Cache.CodeIndex[u'B'].Present, 0);
        EXPECT_EQ(f->Cache.CodeIndex[u'A'].Present, 0);
        EXPECT_EQ(Pixel(f, r, c.texture ? 1 : 0, c.texture ? 1 : 0), 0);
        TearDown();
        SetUp();
    }
}

// A glyph larger than its cell is cut at the cell: the next cell stays
// untouched.
TEST_F(GlyphWriter, GlyphsAreClippedToTheirCell) {
    for (bool texture : {false, true}) {
        SCOPED_TRACE(texture);
        const int font = MakeWriterFont(texture, 0);
        FONT_HANDLE_DATA* f = Data(font);
        const Bitmap big = Bitmap::Square(40);
        GLYPH_BITMAP g = big.Glyph(u'W', 0);
        FONT_GLYPH_RECORD& r = f->Cache.Records[0];
        ASSERT_EQ(WriteGlyphToCache(f, &r, &g), 0);
        const int cell = f->Params.CellSize;
        EXPECT_EQ(r.Width, texture ? cell - 1 : cell);
        EXPECT_EQ(r.Height, texture ? cell - 1 : cell);
        const FONT_GLYPH_RECORD& next = f->Cache.Records[1];
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) ASSERT_EQ(Pixel(f, next, x, y), 0) << x << "," << y;
        TearDown();
        SetUp();
    }
}

// Records: codes of the basic plane without selector in the code index,
// the others in the large-code list, whose 1,025th entry drops the oldest;
// a rewritten cell forgets its old character; kerning pairs of the code are
// pointed at; texture cells widen the dirty rectangle.
TEST_F(GlyphWriter, RegistrationKerningAndDirtyCells) {
    const int font = MakeWriterFont(true, 0);
    FONT_HANDLE_DATA* f = Data(font);
    FONT_KERNING_PAIR pairs[] = {{u'A', u'B', 1, 0}, {u'A', u'V', -2, 0}, {u'V', u'A', 3, 0}};
    f->KerningTable = pairs;
    f->Params.KerningPairCount = 3;
    const Bitmap b = Bitmap::Square(2);
    FONT_GLYPH_CACHE& c = f->Cache;
    GLYPH_BITMAP a = b.Glyph(u'A', 0);
    ASSERT_EQ(WriteGlyphToCache(f, &c.Records[0], &a), 0);
    EXPECT_EQ(c.CodeIndex[u'A'].Record, &c.Records[0]);
    EXPECT_EQ(c.Records[0].IndexEntry, &c.CodeIndex[u'A']);
    EXPECT_EQ(c.Records[0].KerningPairs, &pairs[0]);
    EXPECT_EQ(c.Records[0].KerningPairCount, 2);
    EXPECT_EQ(f->Dirty, 1);
    const int cell = f->Params.CellSize;
    EXPECT_EQ(f->DirtyRect[2], cell);
    GLYPH_BITMAP v = b.Glyph(u'V', 0);
    ASSERT_EQ(WriteGlyphToCache(f, &c.Records[0], &v), 0);  // the same cell, another character
    EXPECT_EQ(c.CodeIndex[u'A'].Present, 0);
    EXPECT_EQ(c.Records[0].KerningPairCount, 1);
    GLYPH_BITMAP farCell = b.Glyph(u'C', 0);
    FONT_GLYPH_RECORD& last = c.Records[c.Capacity - 1];
    ASSERT_EQ(WriteGlyphToCache(f, &last, &farCell), 0);
    EXPECT_EQ(f->DirtyRect[0], 0);
    EXPECT_EQ(f->DirtyRect[2], (last.CellColumn + 1) * cell);
    EXPECT_EQ(f->DirtyRect[3], f->CellsPerColumn * cell);
    f->KerningTable = nullptr;
    f->Params.KerningPairCount = 0;

    // Large codes and selectors.
    GLYPH_BITMAP selected = b.Glyph(u'A', 0);
    selected.VariationSelector = 0xE0100;
    ASSERT_EQ(WriteGlyphToCache(f, &c.Records[2], &selected), 0);
    EXPECT_EQ(c.Records[2].IndexEntry, nullptr);
    EXPECT_EQ(c.LargeCodeCount, 1);
    EXPECT_EQ(c.CodeIndex[u'A'].Present, 0);
    for (int i = 0; i < FONT_LARGE_CODE_MAX; ++i) {
        GLYPH_BITMAP big = b.Glyph(0x20000 + static_cast<std::uint32_t>(i), 0);
        ASSERT_EQ(WriteGlyphToCache(f, &c.Records[3 + i], &big), 0);
    }
    EXPECT_EQ(c.LargeCodeCount, FONT_LARGE_CODE_MAX);
    EXPECT_EQ(c.Records[2].Registered, 0);  // the oldest dropped out
    EXPECT_EQ(c.LargeCodes[0], &c.Records[3]);
    EXPECT_EQ(c.LargeCodes[FONT_LARGE_CODE_MAX - 1], &c.Records[3 + FONT_LARGE_CODE_MAX - 1]);
    // Rewriting a large-code record takes it out of the middle of the list.
    ASSERT_EQ(WriteGlyphToCache(f, &c.Records[10], &a), 0);
    EXPECT_EQ(c.LargeCodeCount, FONT_LARGE_CODE_MAX - 1);
    EXPECT_EQ(c.LargeCodes[7], &c.Records[11]);
    EXPECT_EQ(c.CodeIndex[u'A'].Record, &c.Records[10]);
}

}  // namespace
