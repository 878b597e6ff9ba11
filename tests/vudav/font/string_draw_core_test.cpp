// The string drawing core with glyphs of the tests' own making: measured
// extents (spacing, kerning over whole codes, line feeds, vertical text,
// scales), the pixels the memory road writes for every font type on 8-, 16-
// and 32-bit screens, and the graph draws of the texture road on the null
// device (positions, rectangles, draw areas, brightness, edge before glyph).
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "vudav/base/async_load.h"
#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/font/font_fixture.h"
#include "vudav/font/string_draw_internal.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/image/base_image_util.h"
#include "writers/font_data_writer.h"
#include "vudav/graphics/screen_mode.h"

namespace {

using namespace VuDav;
using font_test::FontFixture;
using font_test::g_fake;
using font_test::Metrics;

constexpr double kPi = 3.14159265358979323846;

// One glyph of a test: where it sits, how far it advances, its size, and its
// cache pixels as rows of text ('.' 0; '0'-'9' and 'a'-'f' that value; for
// type 3 two characters a pixel, edge level then glyph level).
struct Glyph {
    std::uint32_t code;
    int ox, oy, advance, w, h;
    std::vector<std::string> rows;
};

// What a draw call of the null device saw: its entry, arguments, the graph
// it drew (the shared image's rectangle), the draw area, the brightness and
// the blend graph at that moment, and a quad list's vertices.
struct SeenDraw {
    std::string name;
    std::vector<double> values;
    int imageX = 0, imageY = 0, width = 0, height = 0;
    host::RECT area{};
    std::uint32_t bright = 0;
    int blendGraph = 0;
    int textDraw = 0;
    std::vector<float> vertices;
};
std::vector<SeenDraw> g_seen;

void Observe(const char* name) {
    if (std::strncmp(name, "Graphics_Platform_DrawGraph", 27) != 0) return;
    const NULL_BACKEND_CALL* call = NullGraphicsBackend_Call(NullGraphicsBackend_CallCount() - 1);
    SeenDraw d;
    d.name = name + 27;
    d.values.assign(call->Values, call->Values + call->ArgCount);
    int graphArg = 4;
    if (d.name == "Stretched" || d.name == "QuadF") graphArg = 8;
    if (d.name == "QuadList") {
        const auto* list = reinterpret_cast<const GRAPH_QUAD_LIST*>(call->Args[0]);
        d.vertices.assign(list->Vertices, list->Vertices + 16 * list->QuadCount);
        graphArg = 1;
    }
    const auto* entry = reinterpret_cast<const GRAPH_ENTRY*>(call->Args[graphArg]);
    d.imageX = entry->ImageX;
    d.imageY = entry->ImageY;
    d.width = entry->Width;
    d.height = entry->Height;
    d.area = GraphicsDrawState.DrawArea;
    d.bright = GraphicsDrawState.DrawBright & 0xFFFFFF;
    d.blendGraph = GraphicsDrawState.BlendGraph;
    d.textDraw = GraphicsDrawState.TextDrawFlag;
    g_seen.push_back(d);
}

class StringCore : public FontFixture {
protected:
    void TearDown() override {
        NullGraphicsBackend_SetCallObserver(nullptr);
        if (image_.ValidMark) MemImg_Release(&image_);
        FontFixture::TearDown();
    }

    // A font of the fake system: height 16, no adjustment, no spacing, no
    // kerning, cells of 16; characters the test has not put fail.
    FONT_HANDLE_DATA* MakeFont(bool texture, int type, int depth = 32, int apiType = GRAPHICS_API_TYPE_D3D11) {
        if (texture) {
            EXPECT_EQ(StartOnNullDevice(640, 480, apiType), 0);
            EXPECT_EQ(InitializeFontSystem(), 0);
        } else {
            StartSoftware(depth);
        }
        InstallFakes();
        g_fake.noOutline = false;
        const int factor = FontTypeFactor(static_cast<std::uint32_t>(type));
        g_fake.metrics = {Metrics(15 * factor, 12 * factor, 0, 0, 12 * factor)};
        const int handle = Make(u"Fake", 16, type, 1);
        EXPECT_GE(handle, 0);
        FONT_HANDLE_DATA* f = Data(handle);
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(f->UsesTextureCache, texture ? 1 : 0);
        EXPECT_GE(f->Params.CellSize, 16);
        f->Params.Height = 16;
        f->Params.HeightAdjust = 0;
        g_fake.noOutline = true;
        return f;
    }

    // The font's kerning table (sorted by first character), before the
    // glyphs are put so their records point into it.
    static void SetKerning(FONT_HANDLE_DATA* f, std::initializer_list<FONT_KERNING_PAIR> pairs) {
        VD_FREE(f->KerningTable);
        f->KerningTable = static_cast<FONT_KERNING_PAIR*>(VD_ALLOC(pairs.size() * sizeof(FONT_KERNING_PAIR)));
        std::copy(pairs.begin(), pairs.end(), f->KerningTable);
        f->Params.KerningPairCount = static_cast<std::uint32_t>(pairs.size());
    }

    // Registers the glyph in the font's next cell and writes its pixels
    // into a memory cache.
    static const FONT_GLYPH_RECORD* Put(FONT_HANDLE_DATA* f, const Glyph& g) {
        FONT_GLYPH_CACHE& c = f->Cache;
        FONT_GLYPH_RECORD* r = &c.Records[c.NextSlot];
        const GLYPH_BITMAP space{g.code, 0, 1, 0, nullptr, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(WriteGlyphToCache(f, r, &space), 0);
        c.NextSlot = (c.NextSlot + 1) % c.Capacity;
        r->XOffset = static_cast<std::int16_t>(g.ox);
        r->YOffset = static_cast<std::int16_t>(g.oy);
        r->Advance = static_cast<std::int16_t>(g.advance);
        r->Width = static_cast<std::uint16_t>(g.w);
        r->Height = static_cast<std::uint16_t>(g.h);
        if (!f->UsesTextureCache) {
            const int cell = f->Params.CellSize;
            std::uint8_t* top = f->MemCachePixels + static_cast<std::size_t>(r->CellRow) * cell * f->MemCacheRowBytes;
            std::memset(top, 0, static_cast<std::size_t>(cell) * f->MemCacheRowBytes);
            for (std::size_t y = 0; y < g.rows.size(); ++y) {
                std::uint8_t* row = top + y * f->MemCacheRowBytes;
                const std::string& s = g.rows[y];
                if ((f->FontType & 0xF) == 3) {
                    for (std::size_t x = 0; 2 * x + 1 < s.size(); ++x)
                        row[x] = static_cast<std::uint8_t>(Level(s[2 * x]) << 4 | Level(s[2 * x + 1]));
                } else {
                    for (std::size_t x = 0; x < s.size(); ++x) {
                        if (f->FontType == 0) {
                            if (s[x] != '.') row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                        } else {
                            row[x] = static_cast<std::uint8_t>(Level(s[x]));
                        }
                    }
                }
            }
        }
        return r;
    }
    static int Level(char ch) { return ch == '.' ? 0 : ch <= '9' ? ch - '0' : ch - 'a' + 10; }

    // Measures (mode 0) with an integer position and no destination.
    static int Measure(FONT_HANDLE_DATA* f, const char16_t* text, int length, int vertical, int* size,
                       int scaleOn = 0, double sx = 1.0, double sy = 1.0) {
        return DrawCachedString(0, 0, 0, 0.0f, 0.0f, 1, scaleOn, sx, sy, 0, 0.0f, 0.0f, 0.0, text, length, 0xFFFFFF,
                                nullptr, nullptr, f, 0, vertical, size);
    }

    // A destination image of the screen's kind, filled with a marker.
    MEMIMG* Destination(int width, int height, int colorType, int alphaFlag, std::uint32_t fill) {
        if (image_.ValidMark) MemImg_Release(&image_);
        EXPECT_EQ(MemImg_Create(&image_, width, height, -1, 0, colorType, 0, alphaFlag, 0, nullptr), 0);
        MemImg_FillRect(&image_, nullptr, fill);
        return &image_;
    }
    std::uint32_t At(int x, int y) const {
        const int bytes = image_.Base->ColorData->BytesPerPixel;
        std::uint32_t v = 0;
        std::memcpy(&v, image_.Pixels + static_cast<std::size_t>(y) * image_.Base->Pitch + static_cast<std::size_t>(x) * bytes,
                    static_cast<std::size_t>(bytes));
        return v;
    }
    // Every pixel of the image that is not the fill: (x, y) -> value.
    std::vector<std::pair<std::pair<int, int>, std::uint32_t>> Changed(std::uint32_t fill) const {
        std::vector<std::pair<std::pair<int, int>, std::uint32_t>> out;
        for (int y = 0; y < image_.Height; ++y)
            for (int x = 0; x < image_.Width; ++x)
                if (At(x, y) != fill) out.push_back({{x, y}, At(x, y)});
        return out;
    }
    static int DrawInto(FONT_HANDLE_DATA* f, const char16_t* text, int x, int y, std::uint32_t color,
                        std::uint32_t edge, MEMIMG* dst, const host::RECT* clip, int vertical = 0) {
        return DrawCachedString(1, x, y, 0.0f, 0.0f, 1, 0, 1.0, 1.0, 0, 0.0f, 0.0f, 0.0, text, -1, color, dst, clip, f,
                                edge, vertical, nullptr);
    }

    // A graph of w x h in one colour, registered as the font's image
    // character for `code` at offsets (2, 3) with advance 9.
    static int AddImageChar(FONT_HANDLE_DATA* f, std::uint32_t code, int w, int h) {
        BASEIMAGE b{};
        EXPECT_EQ(CreateXRGB8BaseImage(w, h, &b), 0);
        FillBaseImage(&b, 200, 100, 50, 255);
        // The top-left pixel tells which way the picture lies.
        FillBaseImageRect(&b, 0, 0, 1, 1, 1, 2, 3, 255);
        const int g = CreateGraphFromBaseImage(&b, nullptr, 0, 0);
        ReleaseBaseImage(&b);
        EXPECT_GE(g, 0);
        FONT_GLYPH_RECORD& r = f->ImageChars[f->ImageCharCount++];
        r = FONT_GLYPH_RECORD{};
        r.Code = code;
        r.ImageChar = 1;
        r.XOffset = 2;
        r.YOffset = 3;
        r.Advance = 9;
        r.Width = static_cast<std::uint16_t>(w);
        r.Height = static_cast<std::uint16_t>(h);
        r.Slot = g;
        return g;
    }

    static void Watch() {
        g_seen.clear();
        NullGraphicsBackend_SetCallObserver(&Observe);
    }

    MEMIMG image_{};
};

using Pixels = std::vector<std::pair<std::pair<int, int>, std::uint32_t>>;

// A font-data image of exact metrics: height 14 with an adjustment of 2,
// 'A' and 'B' and U+20000 inked at offsets (1, 2), two spaces, and kerning
// between A, B and U+20000. Format 0 is one bit a pixel, 1 four bits.
writers::FontDataImage TextFontData(int format) {
    const auto glyph = [&](std::uint32_t code, std::int16_t advance, std::vector<std::string> rows) {
        writers::FontDataGlyph g;
        g.Code = code;
        g.XOrigin = 1;
        g.YOrigin = 2;
        g.Advance = advance;
        g.Width = static_cast<std::uint16_t>(rows.empty() ? 0 : rows[0].size());
        g.Height = static_cast<std::uint16_t>(rows.size());
        g.Pitch = format == 0 ? 1 : (g.Width + 1u) / 2;
        g.Bits.assign(static_cast<std::size_t>(g.Pitch) * g.Height, 0);
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] == 'X') {
                    std::uint8_t& b = g.Bits[y * g.Pitch + (format == 0 ? x / 8 : x / 2)];
                    b |= format == 0 ? static_cast<std::uint8_t>(0x80 >> (x % 8)) : x % 2 ? 0x0F : 0xF0;
                }
        if (rows.empty()) g.XOrigin = g.YOrigin = 0;
        return g;
    };
    writers::FontDataImage image;
    image.Face = u"Text Data";
    image.Params.Size = 12;
    image.Params.Height = 14;
    image.Params.HeightAdjust = 2;
    image.Params.CellSize = 16;
    image.GlyphFormat = static_cast<std::uint8_t>(format);
    image.Glyphs = {glyph(u'A', 7, {"X...X", ".X.X.", "..X.."}), glyph(u'B', 5, {"XX", "XX"}),
                    glyph(0x20000, 9, {"X"}), glyph(u' ', 4, {}), glyph(0x3000, 14, {})};
    image.Kerning = {{u'A', u'B', -2}, {u'B', 0x20000, 3}, {0x20000, u'A', -1}};
    return image;
}

// ---- measuring ----

TEST_F(StringCore, MeasuredExtents) {
    FONT_HANDLE_DATA* f = MakeFont(false, 0);
    // 'Z' and U+1005A have no glyph: they advance by the spacing alone, and
    // their kerning is looked up in the whole table by the whole code.
    SetKerning(f, {{u'A', u'B', -3, 0}, {u'B', u'A', 1, 0}, {u'Z', u'A', 5, 0}, {0x1005A, u'A', 50, 0}});
    Put(f, {u'A', 0, 0, 7, 5, 9, {}});
    Put(f, {u'B', 0, 0, 5, 4, 9, {}});
    Put(f, {u' ', 0, 0, 4, 0, 0, {}});
    Put(f, {0x3000, 0, 0, 16, 0, 0, {}});
    f->Spacing = 2;
    struct Case {
        const char* what;
        std::u16string text;
        int length, vertical;
        int result, width, height;
        int lineSpacing = -1;  // set when not -1
        int heightAdjust = 0;
    };
    const Case cases[] = {
        {"line feeds only", u"\n\n", -1, 0, 0, 0, 48},
        {"line feeds with a set line spacing", u"\n\n", -1, 0, 0, 0, 56, 20},
        {"line feeds after a height adjustment", u"\n\n", -1, 0, 0, 0, 36, -1, 4},
        {"trailing spacing counts", u"BB", -1, 0, 14, 14, 16},
        {"kerning inside the text", u"AB", -1, 0, 13, 13, 16},
        {"kerning the other way", u"BA", -1, 0, 17, 17, 16},
        {"the last character never looks past the end", u"AB", 1, 0, 9, 9, 16},
        {"spaces advance", u" \u3000A", -1, 0, 33, 33, 16},
        {"no glyph: spacing and the whole table's kerning", u"ZA", -1, 0, 16, 16, 16},
        {"a code beyond 16 bits kerns as a whole", u"\U0001005AA", -1, 0, 61, 61, 16},
        {"the longest line", u"A\nAB\nB", -1, 0, 13, 13, 48},
        {"vertical: columns across, advance down", u"A\nA", -1, 1, 9, 32, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f->LineSpacingSet = c.lineSpacing >= 0;
        f->LineSpacing = c.lineSpacing >= 0 ? c.lineSpacing : 0;
        f->Params.HeightAdjust = static_cast<std::uint16_t>(c.heightAdjust);
        int size[2] = {-1, -1};
        EXPECT_EQ(Measure(f, c.text.c_str(), c.length, c.vertical, size), c.result);
        EXPECT_EQ(size[0], c.width);
        EXPECT_EQ(size[1], c.height);
        EXPECT_EQ(GraphicsDrawState.TextDrawFlag, 0);
    }
}

// Scales multiply every advance and line step, across and along by the
// direction; the total across the lines is truncated after the sum.
TEST_F(StringCore, ScaledMeasuresOnATextureFont) {
    FONT_HANDLE_DATA* f = MakeFont(true, 0);
    Put(f, {u'A', 0, 0, 7, 5, 9, {}});
    f->Spacing = 1;
    struct Case {
        int vertical;
        double sx, sy;
        int result, width, height;
    };
    const Case cases[] = {
        {0, 2.0, 3.0, 32, 32, 96},       // along 2 x 16, across 3 x (16 + 16)
        {1, 2.0, 3.0, 48, 64, 48},       // along 3 x 16, across 2 x 32
        {0, 1.25, 0.5, 20, 20, 16},
        {0, 0.3, 0.3, 4, 4, 9},          // 4.8 and 9.6, truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.sx << " " << c.sy);
        int size[2] = {-1, -1};
        EXPECT_EQ(Measure(f, u"AA\n", -1, c.vertical, size, 1, c.sx, c.sy), c.result);
        EXPECT_EQ(size[0], c.width);
        EXPECT_EQ(size[1], c.height);
    }
}

TEST_F(StringCore, RefusalsAndEmptyTexts) {
    FONT_HANDLE_DATA* memory = MakeFont(false, 0);
    Put(memory, {u'A', 0, 0, 7, 5, 9, {}});
    MEMIMG* dst = Destination(8, 8, MEMIMG_COLOR_32BIT, 0, 0);
    struct Case {
        const char* what;
        std::function<int(int*)> call;
        int result;
        int size0;  // the size out afterwards
    };
    const Case cases[] = {
        {"memory font asked to scale (measuring)",
         [&](int* s) { return DrawCachedString(0, 0, 0, 0, 0, 1, 1, 2.0, 2.0, 0, 0, 0, 0, u"A", -1, 0, nullptr, nullptr, memory, 0, 0, s); },
         -1, 0},
        {"memory font asked to rotate (drawing)",
         [&](int* s) { return DrawCachedString(1, 0, 0, 0, 0, 1, 0, 1.0, 1.0, 1, 0, 0, 0.5, u"A", -1, 0, dst, nullptr, memory, 0, 0, s); },
         -1, 0},
        {"a null text", [&](int* s) { return DrawCachedString(0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, nullptr, -1, 0, nullptr, nullptr, memory, 0, 0, s); }, 0, 0},
        {"an empty text", [&](int* s) { return DrawCachedString(0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, u"", 5, 0, nullptr, nullptr, memory, 0, 0, s); }, 0, 0},
        {"length 0", [&](int* s) { return DrawCachedString(0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, u"AA", 0, 0, nullptr, nullptr, memory, 0, 0, s); }, 0, 0},
        {"a negative length: up to the end", [&](int* s) { return DrawCachedString(0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, u"AA", -7, 0, nullptr, nullptr, memory, 0, 0, s); }, 14, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int size[2] = {99, 99};
        EXPECT_EQ(c.call(size), c.result);
        EXPECT_EQ(size[0], c.size0);
        EXPECT_EQ(GraphicsDrawState.TextDrawFlag, 0);
    }
    EXPECT_TRUE(Changed(0).empty());
}

TEST_F(StringCore, TextureFontsNeedTheDeviceAndRefuseScalesIntoImages) {
    FONT_HANDLE_DATA* f = MakeFont(true, 0);
    Put(f, {u'A', 0, 0, 7, 5, 9, {}});
    int size[2] = {99, 99};
    // Into a memory image a texture font takes no scale either.
    MEMIMG dst{};
    ASSERT_EQ(MemImg_CreatePlain(&dst, 8, 8, MEMIMG_COLOR_32BIT), 0);
    EXPECT_EQ(DrawCachedString(1, 0, 0, 0, 0, 1, 1, 2.0, 2.0, 0, 0, 0, 0, u"A", -1, 0, &dst, nullptr, f, 0, 0, size), -1);
    MemImg_Release(&dst);
    EXPECT_EQ(Measure(f, u"A", -1, 0, size, 1, 2.0, 2.0), 14);
    GraphicsSystemState.DeviceInUse = 0;
    size[0] = 99;
    EXPECT_EQ(Measure(f, u"A", -1, 0, size), -1);
    EXPECT_EQ(size[0], 99) << "refused before anything else";
    EXPECT_EQ(GraphicsDrawState.TextDrawFlag, 0);
    GraphicsSystemState.DeviceInUse = 1;
}

// Texts beyond the static buffers take a heap block; the character after
// 1,100 spaces still lands where the layout puts it.
TEST_F(StringCore, TextsOverTheStaticBuffers) {
    FONT_HANDLE_DATA* f = MakeFont(false, 0);
    Put(f, {u' ', 0, 0, 6, 0, 0, {}});
    Put(f, {u'A', 1, 2, 7, 2, 1, {"##"}});
    std::u16string text(1100, u' ');
    text += u'A';
    int size[2];
    EXPECT_EQ(Measure(f, text.c_str(), -1, 0, size), 1100 * 6 + 7);
    MEMIMG* dst = Destination(1100 * 6 + 8, 4, MEMIMG_COLOR_32BIT, 0, 0);
    const int before = GetAllocationCount();
    EXPECT_EQ(DrawInto(f, text.c_str(), 0, 0, 0x123456, 0, dst, nullptr), 1100 * 6 + 7);
    EXPECT_EQ(GetAllocationCount(), before) << "the block is freed";
    EXPECT_EQ(Changed(0), (Pixels{{{6601, 2}, 0x123456}, {{6602, 2}, 0x123456}}));
}

// Starts at the ends of the 32-bit range and spacings that carry the text
// past it: nothing lands in the image, and extents end at the range's end.
// (The graph draws take no positions that near the end themselves, so the
// texture road is given only the spacings.)
TEST_F(StringCore, PositionsAndExtentsAtTheEndsOfTheRange) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    for (const bool texture : {false, true}) {
        SCOPED_TRACE(texture ? "texture" : "memory");
        FONT_HANDLE_DATA* f = MakeFont(texture, 0);
        Put(f, {u'A', -3, -2, 7, 2, 2, {"##", "##"}});
        f->Params.HeightAdjust = 6;
        MEMIMG* dst = texture ? nullptr : Destination(8, 8, MEMIMG_COLOR_32BIT, 0, 0);
        struct Case {
            int x, y, vertical, spacing;
            int result;
        };
        const Case cases[] = {
            {0, 0, 0, kMax, kMax}, {0, 0, 1, kMin, 0},
            {kMax, kMax, 0, 0, 14}, {kMin, kMin, 0, 0, 14}, {kMin, kMin, 1, 0, 14}, {kMax - 1, kMin + 1, 1, 0, 14},
        };
        for (const Case& c : cases) {
            if (texture && c.spacing == 0) continue;
            SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.vertical << " " << c.spacing);
            f->Spacing = c.spacing;
            int size[2];
            EXPECT_EQ(DrawCachedString(1, c.x, c.y, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, u"A\nAA", -1, 9, dst, nullptr, f, 0,
                                       c.vertical, size),
                      c.result);
            EXPECT_EQ(size[c.vertical ? 1 : 0], c.result);
        }
        if (!texture) {
            EXPECT_TRUE(Changed(0).empty());
        }
        TerminateFontSystem();
        Clean();
    }
}

#ifndef NDEBUG
// The code buffers are shared between calls: once the loading threads run,
// a debug build stops a call made on any thread but the main one.
TEST_F(StringCore, DebugBuildsStopACallOffTheMainThread) {
    FONT_HANDLE_DATA* f = MakeFont(false, 0);
    Put(f, {u'A', 0, 0, 7, 0, 0, {}});
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    EXPECT_EQ(Measure(f, u"A", -1, 0, nullptr), 7);
    EXPECT_DEATH(std::thread([&] { Measure(f, u"A", -1, 0, nullptr); }).join(), "IsMainThreadOrNoLoading");
    EndASyncLoad();
}
#endif

// ---- the memory road ----

// Every font type's pixels as the screen depth writes them: the glyph at
// (1, 1) from a start at (2, 1) covers (3, 2) onwards.
TEST_F(StringCore, MemoryRoadPixelsOfEveryFontType) {
    struct Case {
        const char* what;
        int depth, type;
        int colorType, alphaFlag;
        std::uint32_t main, edge, fill;
        std::vector<std::string> rows;
        Pixels expected;
    };
    const std::uint32_t m32 = 0x00FF8000, e32 = 0x000040FF, m16 = 0xFC00, e16 = 0x021F;
    const Case cases[] = {
        {"1 bit, 32-bit", 32, 0, 1, 0, m32, e32, 0x01010101, {"#.#", ".#."},
         {{{3, 2}, m32}, {{5, 2}, m32}, {{4, 3}, m32}}},
        {"1 bit, 16-bit", 16, 0, 0, 0, m16, e16, 0x0101, {"#.#", ".#."},
         {{{3, 2}, m16}, {{5, 2}, m16}, {{4, 3}, m16}}},
        {"glyph and edge, 32-bit", 32, 1, 1, 0, m32, e32, 0x01010101, {"12.", "..3"},
         {{{3, 2}, m32}, {{4, 2}, e32}, {{5, 3}, e32}}},
        {"glyph and edge, 16-bit", 16, 1, 0, 0, m16, e16, 0x0101, {"12.", "..3"},
         {{{3, 2}, m16}, {{4, 2}, e16}, {{5, 3}, e16}}},
        {"coverage, 32-bit", 32, 2, 1, 0, m32, e32, 0x01010101, {"5.f"},
         {{{3, 2}, 0x50FF8000}, {{5, 2}, 0xF0FF8000}}},
        {"coverage, 16-bit: alpha above the colour", 16, 2, 0, 1, m16, e16, 0x0101, {"5.f"},
         {{{3, 2}, 0x0050FC00}, {{5, 2}, 0x00F0FC00}}},
        {"coverage of a supersampled type", 32, 18, 1, 0, m32, e32, 0x01010101, {"7"}, {{{3, 2}, 0x70FF8000}}},
        {"glyph over edge, 32-bit", 32, 3, 1, 0, m32, e32, 0x01010101, {"00a03ff804"},
         {{{4, 2}, 0xA00040FF}, {{5, 2}, 0xFFFF8000}, {{6, 2}, 0xE98B6373}, {{7, 2}, 0x40FF8000}}},
        {"glyph over edge, 16-bit", 16, 3, 0, 1, m16, e16, 0x0101, {"00a03ff804"},
         {{{4, 2}, 0x00A0021F}, {{5, 2}, 0x00FFFC00}, {{6, 2}, 0x00E9830E}, {{7, 2}, 0x0040FC00}}},
        {"glyph over edge of a supersampled type", 32, 51, 1, 0, m32, e32, 0x01010101, {"f8"},
         {{{3, 2}, 0xE98B6373}}},
        {"8-bit: one byte of the colour", 8, 0, 2, 0, 0x00FF80C4, e32, 0x01, {"#"}, {{{3, 2}, 0xC4}}},
        {"8-bit: anti-aliased draws nothing", 8, 2, 2, 0, m32, e32, 0x01, {"f"}, {}},
        {"8-bit: anti-aliased edges draw nothing", 8, 3, 2, 0, m32, e32, 0x01, {"ff"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FONT_HANDLE_DATA* f = MakeFont(false, c.type, c.depth == 16 ? 16 : 32);
        if (c.depth == 8) ScreenSettings.ColorBitDepth = 8;
        const int w = static_cast<int>((c.type & 0xF) == 3 ? c.rows[0].size() / 2 : c.rows[0].size());
        Put(f, {u'A', 1, 1, 7, w, static_cast<int>(c.rows.size()), c.rows});
        MEMIMG* dst = Destination(10, 6, c.colorType, c.alphaFlag, c.fill);
        EXPECT_EQ(DrawInto(f, u"A", 2, 1, c.main, c.edge, dst, nullptr), 7);
        EXPECT_EQ(Changed(c.fill), c.expected);
        TerminateFontSystem();
        Clean();
    }
}

// The draw brightness multiplies both colours before they are put back
// into the screen's format; it is the same afterwards.
TEST_F(StringCore, MemoryRoadColoursThroughTheBrightness) {
    struct Case {
        int depth;
        std::uint32_t color, expected;
    };
    const Case cases[] = {
        {32, 0xFFFF8040, 0x00808000},  // the unused top byte cleared too
        {16, 0xFFFF, 0x87E0},          // 128, 255, 0 back into 5, 6, 5 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        FONT_HANDLE_DATA* f = MakeFont(false, 1, c.depth);
        Put(f, {u'A', 0, 0, 7, 2, 1, {"12"}});
        SetDrawBrightness(128, 255, 0);
        const std::uint32_t fill = c.depth == 32 ? 0x01010101u : 0x0101u;
        MEMIMG* dst = Destination(4, 2, c.depth == 32 ? 1 : 0, 0, fill);
        EXPECT_EQ(DrawInto(f, u"A", 0, 0, c.color, c.color, dst, nullptr), 7);
        EXPECT_EQ(Changed(fill), (Pixels{{{0, 0}, c.expected}, {{1, 0}, c.expected}}));
        EXPECT_EQ(GraphicsDrawState.DrawBright, 0x80FF00u);
        TerminateFontSystem();
        Clean();
    }
}

// Spaces, the full-width space and line feeds are not drawn even with ink
// in their cells; vertical text turns each glyph a quarter clockwise and
// puts the next column to the left; the height adjustment lifts the start.
TEST_F(StringCore, MemoryRoadPlacement) {
    FONT_HANDLE_DATA* f = MakeFont(false, 0);
    Put(f, {u' ', 0, 0, 4, 2, 1, {"##"}});
    Put(f, {0x3000, 0, 0, 4, 2, 1, {"##"}});
    Put(f, {u'\n', 0, 0, 4, 2, 1, {"##"}});
    // (0, 0) and (2, 1) inked.
    Put(f, {u'A', 1, 1, 5, 3, 2, {"#..", "..#"}});
    struct Case {
        const char* what;
        std::u16string text;
        int x, y, vertical, heightAdjust;
        Pixels expected;
    };
    const Case cases[] = {
        {"horizontal", u" \u3000A\nA", 2, 1, 0, 0,
         {{{11, 2}, 9}, {{13, 3}, 9}, {{3, 18}, 9}, {{5, 19}, 9}}},
        {"horizontal, lifted by half the adjustment", u"A", 2, 5, 0, 5, {{{3, 4}, 9}, {{5, 5}, 9}}},
        // Left = 10 + 16 - 2 - 1 = 23: (0, 0) lands on (24, 4), (2, 1) on
        // (23, 6); the second column 16 to the left.
        {"vertical", u"A\n \u3000A", 10, 3, 1, 0,
         {{{24, 4}, 9}, {{23, 6}, 9}, {{8, 12}, 9}, {{7, 14}, 9}}},
        {"vertical, moved left by half the adjustment", u"A", 12, 3, 1, 4, {{{24, 4}, 9}, {{23, 6}, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f->Params.HeightAdjust = static_cast<std::uint16_t>(c.heightAdjust);
        MEMIMG* dst = Destination(32, 24, MEMIMG_COLOR_32BIT, 0, 0);
        EXPECT_GE(DrawInto(f, c.text.c_str(), c.x, c.y, 9, 0, dst, nullptr, c.vertical), 0);
        EXPECT_EQ(Changed(0), c.expected);
    }
}

// Only glyph pixels inside the clip rectangle are written, on each side;
// the image's own edges bound the writes whatever the rectangle says, and
// an image whose pixels are not the size the screen depth asks for is left
// alone.
TEST_F(StringCore, MemoryRoadClipping) {
    FONT_HANDLE_DATA* f = MakeFont(false, 0);
    Put(f, {u'A', 0, 0, 5, 3, 3, {"##.", "#.#", ".##"}});
    struct Case {
        const char* what;
        host::RECT clip;
        int x, y, vertical;
        Pixels expected;
        int imageW = 24, imageH = 8;
    };
    const auto p = [](int x, int y) { return std::pair<std::pair<int, int>, std::uint32_t>{{x, y}, 9}; };
    const Case cases[] = {
        {"left and top cut", {3, 3, 20, 20}, 2, 2, 0, {p(4, 3), p(3, 4), p(4, 4)}},
        {"right and bottom cut", {0, 0, 4, 4}, 2, 2, 0, {p(2, 2), p(3, 2), p(2, 3)}},
        // Columns 17-19 hold glyph rows 2-0: only row 0 is left.
        {"vertical, cut on the left", {19, 0, 32, 32}, 4, 0, 1, {p(19, 0), p(19, 1)}},
        {"missed entirely", {0, 0, 2, 2}, 5, 5, 0, {}},
        {"a rectangle larger than the image", {-50, -50, 500, 500}, 6, -1, 0, {p(6, 0), p(7, 1)}, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MEMIMG* dst = Destination(c.imageW, c.imageH, MEMIMG_COLOR_32BIT, 0, 0);
        EXPECT_EQ(DrawInto(f, u"A", c.x, c.y, 9, 0, dst, &c.clip, c.vertical), 5);
        EXPECT_EQ(Changed(0), c.expected);
    }
    // A 16-bit screen asks for 4-byte pixels of an anti-aliased font: a
    // 2-byte image is not written past its rows.
    TerminateFontSystem();
    Clean();
    FONT_HANDLE_DATA* aa = MakeFont(false, 2, 16);
    Put(aa, {u'A', 0, 0, 5, 3, 1, {"fff"}});
    MEMIMG* dst = Destination(3, 1, MEMIMG_COLOR_16BIT, 0, 0x0101);
    EXPECT_EQ(DrawInto(aa, u"A", 0, 0, 0xFFFF, 0, dst, nullptr), 5);
    EXPECT_TRUE(Changed(0x0101).empty());
}

// ---- the texture road ----

// What one graph draw must show: its entry, the values from `at` on, the
// drawn graph's rectangle of the shared image, the draw area and the
// brightness; a quad list's vertices (x, y, u, v) four times.
struct Want {
    std::string name;
    int at;
    std::vector<double> values;
    int imageX, imageY, width, height;
    host::RECT area;
    std::uint32_t bright;
    std::vector<double> vertices = {};
};

void ExpectDraws(const std::vector<Want>& wants) {
    ASSERT_EQ(g_seen.size(), wants.size());
    for (std::size_t i = 0; i < wants.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "draw " << i);
        const SeenDraw& d = g_seen[i];
        const Want& w = wants[i];
        EXPECT_EQ(d.name, w.name);
        for (std::size_t k = 0; k < w.values.size(); ++k)
            EXPECT_NEAR(d.values[w.at + k], w.values[k], 1e-3) << "value " << w.at + k;
        EXPECT_EQ(d.imageX, w.imageX);
        EXPECT_EQ(d.imageY, w.imageY);
        EXPECT_EQ(d.width, w.width);
        EXPECT_EQ(d.height, w.height);
        EXPECT_EQ(d.area.left, w.area.left);
        EXPECT_EQ(d.area.top, w.area.top);
        EXPECT_EQ(d.area.right, w.area.right);
        EXPECT_EQ(d.area.bottom, w.area.bottom);
        EXPECT_EQ(d.bright, w.bright);
        EXPECT_EQ(d.blendGraph, -1);
        EXPECT_EQ(d.textDraw, 1);
        ASSERT_EQ(d.vertices.size(), w.vertices.size());
        for (std::size_t k = 0; k < w.vertices.size(); ++k) EXPECT_NEAR(d.vertices[k], w.vertices[k], 1e-4) << k;
    }
}

struct Layout {
    int integer;
    int x, y;
    float fx, fy;
    int scaleOn;
    double sx, sy;
    int rotateOn;
    float cx, cy;
    double angle;
    int vertical;
};

int DrawText(FONT_HANDLE_DATA* f, const char16_t* text, const Layout& l, std::uint32_t color = 0x102030,
             std::uint32_t edge = 0x405060) {
    return DrawCachedString(1, l.x, l.y, l.fx, l.fy, l.integer, l.scaleOn, l.sx, l.sy, l.rotateOn, l.cx, l.cy, l.angle,
                            text, -1, color, nullptr, nullptr, f, edge, l.vertical, nullptr);
}

// The glyph 'A' (offsets 1, 2, 3 x 4 pixels) after a line feed and a
// glyph of no size that advances 5, so both the advance and the line
// offset enter every position, for each geometry of the texture road.
TEST_F(StringCore, TextureRoadGeometry) {
    for (const bool edged : {false, true}) {
        SCOPED_TRACE(edged ? "edge type" : "plain type");
        FONT_HANDLE_DATA* f = MakeFont(true, edged ? 1 : 0);
        Put(f, {u'x', 0, 0, 5, 0, 0, {}});
        const FONT_GLYPH_RECORD* a = Put(f, {u'A', 1, 2, 7, 3, 4, {}});
        const int cell = f->Params.CellSize;
        const int cx0 = a->CellColumn * cell + 1, cy0 = a->CellRow * cell + 1;
        const int cache = f->CacheGraphs[FONT_CACHE_GRAPH];
        int W = 0, Ht = 0;
        ASSERT_EQ(QueryGraphSize(cache, &W, &Ht), 0);
        const int half = f->CacheImageWidth;
        ASSERT_EQ(edged ? W - (W >> 1) : W, half);
        const double rw = f->InvTextureWidth, rh = f->InvTextureHeight;
        const host::RECT all{0, 0, 640, 480};
        const std::uint32_t mainTint = 0x102030, edgeTint = 0x405060;
        struct Case {
            const char* what;
            Layout layout;
            // One pass: the graph's x in the shared image (0 or the edge half),
            // its width (the whole texture's or the half's) and the tint.
            std::function<Want(int imageX, int width, std::uint32_t bright, bool edgePass)> want;
        };
        const Case cases[] = {
            {"horizontal", {1, 100, 50, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0},
             [&](int ix, int gw, std::uint32_t b, bool) {
                 return Want{"At", 0, {106.0 - cx0, 68.0 - cy0}, ix, 0, gw, Ht, {106, 68, 109, 72}, b};
             }},
            {"horizontal, scaled", {1, 100, 50, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0},
             [&](int ix, int, std::uint32_t b, bool) {
                 return Want{"Stretched", 4, {110, 101, 120, 119}, ix + cx0 - 1, cy0 - 1, 5, 6, all, b};
             }},
            {"horizontal, between pixels", {0, 0, 0, 100.25f, 50.5f, 0, 1, 1, 0, 0, 0, 0, 0},
             [&](int ix, int, std::uint32_t b, bool) {
                 return Want{"Stretched", 4, {105.25, 67.5, 110.25, 73.5}, ix + cx0 - 1, cy0 - 1, 5, 6, all, b};
             }},
            // The whole texture turned, the draw area narrowed to the glyph.
            {"vertical", {1, 100, 50, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1},
             [&](int ix, int gw, std::uint32_t b, bool) {
                 const double r = 98 + cy0, t = 56 - cx0;
                 return Want{"QuadF", 0, {r, t, r, t + gw, r - Ht, t, r - Ht, t + gw}, ix, 0, gw, Ht, {93, 56, 99, 59}, b};
             }},
            {"vertical, scaled", {1, 100, 50, 0, 0, 1, 2, 3, 0, 0, 0, 0, 1},
             [&](int ix, int, std::uint32_t b, bool) {
                 return Want{"QuadF", 0, {98, 65, 98, 80, 86, 65, 86, 80}, ix + cx0 - 1, cy0 - 1, 5, 6, {85, 64, 99, 81}, b};
             }},
            {"vertical, between pixels: no narrowing", {0, 0, 0, 100.5f, 50.25f, 0, 1, 1, 0, 0, 0, 0, 1},
             [&](int ix, int, std::uint32_t b, bool) {
                 return Want{"QuadF", 0, {99.5, 55.25, 99.5, 60.25, 93.5, 55.25, 93.5, 60.25}, ix + cx0 - 1, cy0 - 1, 5, 6, all, b};
             }},
            // Quarter turn clockwise about the start point: (x, y) -> (-y, x).
            {"rotated, scaled", {1, 100, 50, 0, 0, 1, 2, 3, 1, 0, 0, kPi / 2, 0},
             [&](int, int, std::uint32_t b, bool edge) {
                 const double s = edge ? 0.5 : 0.0;
                 const double u0 = (cx0 - 1) * rw + s, u1 = (cx0 + 4) * rw + s, v0 = (cy0 - 1) * rh, v1 = (cy0 + 5) * rh;
                 return Want{"QuadList", 0, {}, 0, 0, W, Ht, all, b, {49, 60, u0, v0, 49, 70, u1, v0, 31, 60, u0, v1, 31, 70, u1, v1}};
             }},
            {"rotated about a centre", {1, 100, 50, 0, 0, 0, 1, 1, 1, 2, 8, 0, 0},
             [&](int, int, std::uint32_t b, bool edge) {
                 const double s = edge ? 0.5 : 0.0;
                 const double u0 = (cx0 - 1) * rw + s, u1 = (cx0 + 4) * rw + s, v0 = (cy0 - 1) * rh, v1 = (cy0 + 5) * rh;
                 return Want{"QuadList", 0, {}, 0, 0, W, Ht, all, b, {103, 59, u0, v0, 108, 59, u1, v0, 103, 65, u0, v1, 108, 65, u1, v1}};
             }},
            // Vertical text turns a quarter more.
            {"rotated vertical", {1, 100, 50, 0, 0, 1, 2, 3, 1, 0, 0, 0, 1},
             [&](int, int, std::uint32_t b, bool edge) {
                 const double s = edge ? 0.5 : 0.0;
                 const double u0 = (cx0 - 1) * rw + s, u1 = (cx0 + 4) * rw + s, v0 = (cy0 - 1) * rh, v1 = (cy0 + 5) * rh;
                 return Want{"QuadList", 0, {}, 0, 0, W, Ht, all, b, {66, 65, u0, v0, 66, 80, u1, v0, 54, 65, u0, v1, 54, 80, u1, v1}};
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Watch();
            EXPECT_EQ(DrawText(f, u"\nxA", c.layout), 0 + static_cast<int>((c.layout.scaleOn ? (c.layout.vertical ? c.layout.sy : c.layout.sx) : 1.0) * 12));
            NullGraphicsBackend_SetCallObserver(nullptr);
            std::vector<Want> wants;
            // The edge first, out of the edge half, then the glyph.
            if (edged) wants.push_back(c.want(half, half, edgeTint, true));
            wants.push_back(c.want(0, W, mainTint, false));
            ExpectDraws(wants);
            EXPECT_EQ(GraphicsDrawState.DrawBright, 0xFFFFFFu);
            EXPECT_EQ(GraphicsDrawState.DrawArea.right, 640);
            EXPECT_EQ(GraphicsDrawState.TextDrawFlag, 0);
        }
        TerminateFontSystem();
        Clean();
    }
}

// Image characters are one graph draw of their own graph, tinted with the
// main colour even in an edge font, and never narrow the draw area.
TEST_F(StringCore, TextureRoadImageCharacters) {
    FONT_HANDLE_DATA* f = MakeFont(true, 1);
    Put(f, {u'x', 0, 0, 5, 0, 0, {}});
    AddImageChar(f, u'I', 4, 5);
    const host::RECT all{0, 0, 640, 480};
    struct Case {
        const char* what;
        Layout layout;
        Want want;
    };
    const Case cases[] = {
        {"horizontal", {1, 100, 50, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0}, {"At", 0, {107, 69}, 0, 0, 4, 5, all, 0x102030}},
        {"horizontal, scaled", {1, 100, 50, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0},
         {"Stretched", 4, {114, 107, 122, 122}, 0, 0, 4, 5, all, 0x102030}},
        {"vertical", {1, 100, 50, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1},
         {"QuadF", 0, {97, 57, 97, 61, 92, 57, 92, 61}, 0, 0, 4, 5, all, 0x102030}},
        {"vertical, scaled", {1, 100, 50, 0, 0, 1, 2, 3, 0, 0, 0, 0, 1},
         {"QuadF", 0, {94, 71, 94, 83, 84, 71, 84, 83}, 0, 0, 4, 5, all, 0x102030}},
        {"rotated", {1, 100, 50, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0},
         {"QuadF", 0, {107, 69, 111, 69, 107, 74, 111, 74}, 0, 0, 4, 5, all, 0x102030}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watch();
        EXPECT_GE(DrawText(f, u"\nxI", c.layout), 14);
        NullGraphicsBackend_SetCallObserver(nullptr);
        ExpectDraws({c.want});
    }
}

// Given a destination image, an image character goes into that image (turned
// for vertical text), and the draw target keeps its pixels.
TEST_F(StringCore, ImageCharactersGoIntoTheDestinationImage) {
    FONT_HANDLE_DATA* f = MakeFont(false, 0);
    AddImageChar(f, u'I', 4, 5);
    MEMIMG* screen = GetDrawTargetMemoryImage();
    ASSERT_NE(screen, nullptr);
    MemImg_FillRect(screen, nullptr, 0);
    struct Case {
        const char* what;
        int vertical;
        host::RECT box;  // where the picture lands
        int cornerX, cornerY;  // where its top-left pixel lands
    };
    const Case cases[] = {
        {"horizontal", 0, {5, 7, 9, 12}, 5, 7},
        {"vertical: the turned box, top to the right", 1, {11, 6, 16, 10}, 15, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MEMIMG* dst = Destination(24, 24, MEMIMG_COLOR_32BIT, 0, 0);
        EXPECT_EQ(DrawInto(f, u"I", 3, 4, 0xFFFFFF, 0, dst, nullptr, c.vertical), 9);
        const Pixels changed = Changed(0);
        EXPECT_EQ(changed.size(), 20u);
        for (const auto& [at, v] : changed) {
            EXPECT_GE(at.first, c.box.left);
            EXPECT_LT(at.first, c.box.right);
            EXPECT_GE(at.second, c.box.top);
            EXPECT_LT(at.second, c.box.bottom);
            EXPECT_EQ(v & 0xFFFFFF, at.first == c.cornerX && at.second == c.cornerY ? 0x010203u : 0xC86432u);
        }
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                std::uint32_t v = 0;
                std::memcpy(&v, screen->Pixels + static_cast<std::size_t>(y) * screen->Base->Pitch + x * 4, 4);
                ASSERT_EQ(v, 0u) << x << "," << y;
            }
    }
    // A clip rectangle holds for image characters too.
    MEMIMG* dst = Destination(24, 24, MEMIMG_COLOR_32BIT, 0, 0);
    const host::RECT clip{0, 0, 7, 24};
    EXPECT_EQ(DrawInto(f, u"I", 3, 4, 0xFFFFFF, 0, dst, &clip), 9);
    EXPECT_EQ(Changed(0).size(), 10u);
}

// The built-in bitmap font (image characters of 8 x 16 keyed graphs) drawn
// with a destination image: its glyphs' ink lands in that image inside each
// character's box, the draw target keeps its pixels.
TEST_F(StringCore, BuiltInFontTextGoesIntoTheDestinationImage) {
    WinAPIData.CreateFontW = nullptr;  // no system font: the built-in one stands in
    WinAPIData.CreateFontA = nullptr;
    StartSoftware();
    FONT_HANDLE_DATA* f = Data(-2);
    ASSERT_NE(f, nullptr);
    ASSERT_GT(f->ImageCharCount, 0);
    MEMIMG* screen = GetDrawTargetMemoryImage();
    MemImg_FillRect(screen, nullptr, 0);
    MEMIMG* dst = Destination(24, 24, MEMIMG_COLOR_32BIT, 0, 0);
    EXPECT_EQ(DrawInto(f, u"AB", 2, 3, 0xFFFFFF, 0, dst, nullptr), 16);
    const Pixels ink = Changed(0);
    EXPECT_GT(ink.size(), 20u);
    for (const auto& [at, v] : ink) {
        EXPECT_GE(at.first, 2);
        EXPECT_LT(at.first, 18);
        EXPECT_GE(at.second, 3);
        EXPECT_LT(at.second, 19);
    }
    int screenInk = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, screen->Pixels + static_cast<std::size_t>(y) * screen->Base->Pitch + x * 4, 4);
            screenInk += v != 0;
        }
    EXPECT_EQ(screenInk, 0);
}

// The brightness of the caller multiplies the tints and is back after the
// call; a blend graph is off for each glyph and back afterwards; a back end
// that addresses pixel corners shifts turned glyphs by half a pixel.
TEST_F(StringCore, TextureRoadStateAroundTheGlyphs) {
    FONT_HANDLE_DATA* f = MakeFont(true, 0, 32, GRAPHICS_API_TYPE_D3D9);
    Put(f, {u'x', 0, 0, 5, 0, 0, {}});
    const FONT_GLYPH_RECORD* a = Put(f, {u'A', 1, 2, 7, 3, 4, {}});
    const int cell = f->Params.CellSize;
    const int cx0 = a->CellColumn * cell + 1, cy0 = a->CellRow * cell + 1;
    int W = 0, Ht = 0;
    ASSERT_EQ(QueryGraphSize(f->CacheGraphs[FONT_CACHE_GRAPH], &W, &Ht), 0);
    BASEIMAGE b{};
    ASSERT_EQ(CreateXRGB8BaseImage(8, 8, &b), 0);
    const int blend = CreateGraphFromBaseImage(&b, nullptr, 0, 0);
    ReleaseBaseImage(&b);
    ASSERT_EQ(SetBlendGraph(blend, 10, 20), 0);
    SetDrawBrightness(200, 100, 50);
    Watch();
    EXPECT_EQ(DrawText(f, u"\nxA", {1, 100, 50, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1}), 12);
    NullGraphicsBackend_SetCallObserver(nullptr);
    // 0x10, 0x20, 0x30 times 200, 100, 50 / 255.
    const double r = 98 + cy0 - 0.5, t = 56 - cx0 - 0.5;
    ExpectDraws({{"QuadF", 0, {r, t, r, t + W, r - Ht, t, r - Ht, t + W}, 0, 0, W, Ht, {93, 56, 99, 59}, 0x0C0C09}});
    EXPECT_EQ(GraphicsDrawState.DrawBright, 0xC86432u);
    EXPECT_EQ(GraphicsDrawState.BlendGraph, blend);
    EXPECT_EQ(GraphicsDrawState.BorderParam, 10);
    EXPECT_EQ(GraphicsDrawState.BorderRange, 20);
    // Rotated: the start point moves by the half pixel.
    Watch();
    EXPECT_EQ(DrawText(f, u"\nxA", {1, 100, 50, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0}), 12);
    NullGraphicsBackend_SetCallObserver(nullptr);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_NEAR(g_seen[0].vertices[0], 104.5, 1e-4);
    EXPECT_NEAR(g_seen[0].vertices[1], 66.5, 1e-4);
}

// ---- fonts from font-data images ----

class StringCoreFontData : public StringCore {
protected:
    static FONT_HANDLE_DATA* MakeDataFont(bool texture, int format, int edge, int depth = 32) {
        return MakeDataFontOf(TextFontData(format), texture, edge, depth);
    }
    static FONT_HANDLE_DATA* MakeDataFontOf(const writers::FontDataImage& image, bool texture, int edge, int depth = 32) {
        if (texture) StartDevice();
        else StartSoftware(depth);
        const std::vector<std::uint8_t> bytes = writers::WriteFontData(image);
        FONT_CREATE_SETTINGS s;
        FillFontCreateSettings(&s);
        const int h = CreateFontHandleFromFontData(&s, bytes.data(), static_cast<int>(bytes.size()), edge, -1, 0);
        EXPECT_GE(h, 0);
        EXPECT_EQ(SetFontHandleSpacing(1, h), 0);
        FONT_HANDLE_DATA* f = Data(h);
        EXPECT_EQ(f->UsesTextureCache, texture ? 1 : 0);
        return f;
    }
};

// Widths and heights of written fonts: advances plus the spacing, kerning
// between the characters of the text only (whole codes), spaces, line
// feeds at height - adjustment, vertical extents turned.
TEST_F(StringCoreFontData, MeasuredExtents) {
    FONT_HANDLE_DATA* f = MakeDataFont(false, 0, 0);
    EXPECT_EQ(f->Params.Height, 14);
    EXPECT_EQ(f->Params.HeightAdjust, 2);
    struct Case {
        std::u16string text;
        int vertical;
        int result, width, height;
    };
    const Case cases[] = {
        // 8 - 2 + 6 + 15 + 6 + 3 + 10 - 1 + 8
        {u"AB\u3000B\U00020000A", 0, 53, 53, 12},
        {u"A B", 0, 19, 19, 12},
        {u"BA", 0, 14, 14, 12},
        {u"A\n\nB", 0, 8, 8, 36},
        {u"A\n\nB", 1, 8, 36, 8},
        {u"\n", 0, 0, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " units, vertical " << c.vertical);
        int size[2] = {-1, -1};
        EXPECT_EQ(Measure(f, c.text.c_str(), -1, c.vertical, size), c.result);
        EXPECT_EQ(size[0], c.width);
        EXPECT_EQ(size[1], c.height);
    }
}

// A font-data image holds its kerning pairs in whatever order it was
// written. A character's pairs are the first run of entries with it as first
// character, found from the start of the table: a cached glyph's record and
// the whole-table search agree, so a glyph measures alike when it is
// rendered and when it is found cached.
TEST_F(StringCoreFontData, KerningTablesInAnyOrder) {
    using Pair = writers::FontDataKerningPair;
    const Pair ab{u'A', u'B', -2}, aWide{u'A', 0x20000, 4}, bWide{u'B', 0x20000, 3}, wideA{0x20000, u'A', -1};
    struct Order {
        std::vector<Pair> pairs;
        int widths[5];  // of the texts below
    };
    // Advances 7, 5 and 9, spacing 1 after each character.
    const std::u16string texts[5] = {u"AB", u"B\U00020000", u"\U00020000A", u"A\U00020000", u"BA"};
    const Order orders[] = {
        {{ab, aWide, bWide, wideA}, {12, 19, 17, 22, 14}},
        {{wideA, bWide, aWide, ab}, {12, 19, 17, 22, 14}},
        // A's first run holds only A-B, the later A-U+20000 is not reached.
        {{bWide, ab, wideA, aWide}, {12, 19, 17, 18, 14}},
        // ... and here only A-U+20000.
        {{aWide, wideA, ab, bWide}, {14, 19, 17, 22, 14}},
    };
    for (std::size_t o = 0; o < std::size(orders); ++o) {
        SCOPED_TRACE(testing::Message() << "order " << o);
        writers::FontDataImage image = TextFontData(0);
        image.Kerning = orders[o].pairs;
        FONT_HANDLE_DATA* f = MakeDataFontOf(image, false, 0);
        ASSERT_NE(f, nullptr);
        for (std::size_t t = 0; t < std::size(texts); ++t) {
            SCOPED_TRACE(testing::Message() << "text " << t);
            int size[2] = {-1, -1};
            // Twice: the first call renders the glyphs, the second finds
            // them cached.
            EXPECT_EQ(Measure(f, texts[t].c_str(), -1, 0, size), orders[o].widths[t]);
            EXPECT_EQ(Measure(f, texts[t].c_str(), -1, 0, size), orders[o].widths[t]);
            EXPECT_EQ(size[0], orders[o].widths[t]);
        }
        TerminateFontSystem();
        Clean();
    }
}

// A written one-bit font drawn into a 16-bit image: every glyph pixel where
// the layout puts it, lifted by half the adjustment; vertical columns turned
// and running to the left.
TEST_F(StringCoreFontData, OneBitPixelsHorizontalAndVertical) {
    FONT_HANDLE_DATA* f = MakeDataFont(false, 0, 0, 16);
    const auto inked = [](int x, int y) { return std::pair<std::pair<int, int>, std::uint32_t>{{x, y}, 0xF81F}; };
    // "AB" at (10, 20): the start is lifted to 19; A's box at (11, 21), B's
    // at 10 + 6 + 1 = 17.
    Pixels horizontal = {inked(11, 21), inked(15, 21), inked(12, 22), inked(14, 22), inked(13, 23),
                         inked(17, 21), inked(18, 21), inked(17, 22), inked(18, 22)};
    std::sort(horizontal.begin(), horizontal.end(), [](const auto& a, const auto& b) {
        return a.first.second != b.first.second ? a.first.second < b.first.second : a.first.first < b.first.first;
    });
    MEMIMG* dst = Destination(40, 40, MEMIMG_COLOR_16BIT, 0, 0);
    EXPECT_EQ(DrawInto(f, u"AB", 10, 20, 0xF81F, 0, dst, nullptr), 12);
    EXPECT_EQ(Changed(0), horizontal);
    // "A\nB" vertical at (20, 5): the start moves left to 19; A's turned box
    // has right = 19 + 14 - 2 = 31 and top 5 + 1 = 6: glyph pixel (c, r)
    // on (30 - r, 6 + c). B's column lies 12 to the left, its top at 6.
    Pixels vertical = {inked(30, 6), inked(30, 10), inked(29, 7), inked(29, 9), inked(28, 8),
                       inked(18, 6), inked(18, 7), inked(17, 6), inked(17, 7)};
    std::sort(vertical.begin(), vertical.end(), [](const auto& a, const auto& b) {
        return a.first.second != b.first.second ? a.first.second < b.first.second : a.first.first < b.first.first;
    });
    dst = Destination(40, 40, MEMIMG_COLOR_16BIT, 0, 0);
    EXPECT_EQ(DrawInto(f, u"A\nB", 20, 5, 0xF81F, 0, dst, nullptr, 1), 8);
    EXPECT_EQ(Changed(0), vertical);
}

// Written anti-aliased fonts, with and without an edge, on 32- and 16-bit
// screens: full coverage and edge pixels take the formulas' values.
TEST_F(StringCoreFontData, AntiAliasedPixels) {
    struct Case {
        const char* what;
        int edge, depth, colorType;
        std::uint32_t main, edgeColor;
        // (x, y) of the image and the value there; (-1, -1) ends.
        Pixels expected;
    };
    // 'B' at (0, 0): start lifted to y = -1, its box at (1, 1); with an
    // edge of 1 the glyph proper starts one further right and down, and the
    // edge surrounds it.
    const Case cases[] = {
        {"coverage, 32-bit", 0, 32, 1, 0x00FF8000, 0, {{{1, 1}, 0xF0FF8000}, {{2, 2}, 0xF0FF8000}, {{3, 1}, 0x01010101}}},
        {"coverage, 16-bit", 0, 16, 0, 0xFC00, 0, {{{1, 1}, 0x00F0FC00}, {{2, 2}, 0x00F0FC00}, {{3, 1}, 0x01010101}}},
        {"glyph and edge, 32-bit", 1, 32, 1, 0x00FF8000, 0x000040FF,
         {{{2, 2}, 0xFFFF8000}, {{3, 3}, 0xFFFF8000}, {{1, 2}, 0xF00040FF}, {{4, 3}, 0xF00040FF}}},
        {"glyph and edge, 16-bit", 1, 16, 0, 0xFC00, 0x021F,
         {{{2, 2}, 0x00FFFC00}, {{3, 3}, 0x00FFFC00}, {{1, 2}, 0x00F0021F}, {{4, 3}, 0x00F0021F}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FONT_HANDLE_DATA* f = MakeDataFont(false, 1, c.edge, c.depth);
        EXPECT_EQ(f->FontType, c.edge ? 19u : 18u);
        MEMIMG* dst = Destination(8, 8, c.colorType, 1, 0x01010101);
        EXPECT_GE(DrawInto(f, u"B", 0, 0, c.main, c.edgeColor, dst, nullptr), 6);
        for (const auto& [at, v] : c.expected) EXPECT_EQ(At(at.first, at.second), v) << at.first << "," << at.second;
        TerminateFontSystem();
        Clean();
    }
}

// On the texture cache a written font's glyphs are part draws at the
// kerned positions; the edge type draws each edge first.
TEST_F(StringCoreFontData, TextureRoadPositions) {
    FONT_HANDLE_DATA* f = MakeDataFont(true, 0, 1);
    ASSERT_EQ(f->FontType, 1u);
    Watch();
    // A advances 7 + 2 (edge) + 1 (spacing), kerned by -2; B 5 + 2 + 1.
    EXPECT_EQ(DrawText(f, u"AB", {1, 100, 50, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0}), 16);
    NullGraphicsBackend_SetCallObserver(nullptr);
    ASSERT_EQ(g_seen.size(), 4u);
    const int xs[4] = {101, 101, 109, 109};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_seen[i].area.left, xs[i]);
        EXPECT_EQ(g_seen[i].area.top, 50 - 1 + 2);
        EXPECT_EQ(g_seen[i].imageX, i % 2 == 0 ? f->CacheImageWidth : 0) << "edge first";
    }
}

}  // namespace
