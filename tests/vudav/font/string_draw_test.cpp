// The text operations with fonts of exact metrics made from font-data
// images: the measuring rules for lengths and caps, the default and an
// invalid handle, empty draw areas, memory-image fonts asked to scale, text
// written straight into the software screen and through the work images
// (blended, scaled, turned, vertical), the screen mask and the subtract
// emulation over every line of a text, byte texts and the formatted draw,
// and blend graphs smaller than the work image.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vudav/font/font_fixture.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/image/base_image_util.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/soft_backend.h"
#include "writers/font_data_writer.h"
#include "writers/png_file_writer.h"

namespace {

using namespace VuDav;
using font_test::FontFixture;
using Pixels = std::map<std::pair<int, int>, std::uint32_t>;  // (x, y) -> value, black left out

// The test face: 'A' a 4 x 6 block at (1, 2) with advance 6, 'B' a 3 x 3
// block at (0, 0) with advance 5, a space of advance 4, U+20000 a 2 x 2
// block with advance 9; line height 12.
constexpr int kHeight = 12;
constexpr int kAdvanceA = 6, kAdvanceB = 5, kAdvanceLarge = 9;

writers::FontDataGlyph Block(std::uint32_t code, int format, int w, int h, int ox, int oy, int advance) {
    writers::FontDataGlyph g;
    g.Code = code;
    g.XOrigin = static_cast<std::int16_t>(ox);
    g.YOrigin = static_cast<std::int16_t>(oy);
    g.Advance = static_cast<std::int16_t>(advance);
    g.Width = static_cast<std::uint16_t>(w);
    g.Height = static_cast<std::uint16_t>(h);
    g.Pitch = static_cast<std::uint32_t>(format == 0 ? (w + 7) / 8 : (w + 1) / 2);
    g.Bits.assign(static_cast<std::size_t>(g.Pitch) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t& b = g.Bits[static_cast<std::size_t>(y) * g.Pitch + static_cast<std::size_t>(format == 0 ? x / 8 : x / 2)];
            if (format == 0) b |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            else b |= x % 2 ? 0x0F : 0xF0;  // full coverage
        }
    return g;
}

// Format 0: one bit a pixel (font type 0); 1: sixteen levels (an
// anti-aliased type).
std::vector<std::uint8_t> FaceImage(int format) {
    writers::FontDataImage image;
    image.Face = u"Strip Gothic";
    image.Params.Size = 12;
    image.Params.Height = kHeight;
    image.Params.CellSize = 16;
    image.Params.CharsetCharCode = 0xFFFF;
    image.GlyphFormat = static_cast<std::uint8_t>(format);
    image.Glyphs = {Block(u'A', format, 4, 6, 1, 2, kAdvanceA), Block(u'B', format, 3, 3, 0, 0, kAdvanceB),
                    Block(u' ', format, 0, 0, 0, 0, 4), Block(0x20000, format, 2, 2, 0, 0, kAdvanceLarge)};
    return writers::WriteFontData(image);
}

class StringDraw : public FontFixture {
protected:
    void SetUp() override {
        FontFixture::SetUp();
        graphics_test::g_libraryStarted = 1;
    }
    int MakeFace(int format = 0) {
        image_ = FaceImage(format);
        FONT_CREATE_SETTINGS s;
        FillFontCreateSettings(&s);
        return CreateFontHandleFromFontData(&s, image_.data(), static_cast<int>(image_.size()), 0, -1, 0);
    }
    static MEMIMG* Screen() { return GetSoftwareBackScreen(); }
    static std::uint32_t PixelAt(const MEMIMG* image, int x, int y) {
        const int bytes = image->Base->ColorData->BytesPerPixel;
        std::uint32_t v = 0;
        std::memcpy(&v, image->Pixels + static_cast<std::ptrdiff_t>(y) * image->Base->Pitch + x * bytes, bytes);
        return v;
    }
    // Every pixel of the screen that is not black.
    static Pixels Ink() {
        Pixels p;
        const MEMIMG* s = Screen();
        for (int y = 0; y < s->Height; ++y)
            for (int x = 0; x < s->Width; ++x)
                if (const std::uint32_t v = PixelAt(s, x, y); v != 0) p[{x, y}] = v;
        return p;
    }
    static void Clear() { MemImg_FillRect(Screen(), nullptr, 0); }
    // What the software blit makes of one pixel of `value` over black in the
    // blend mode now set, at full brightness.
    static std::uint32_t BlitOnBlack(std::uint32_t value) {
        const int type = Screen()->Base->ColorType;
        MEMIMG source{}, target{};
        MemImg_Create(&source, 1, 1, -1, value == 0 ? 1 : 0, type, 0, 0, 0, nullptr);
        MemImg_Create(&target, 1, 1, -1, 0, type, 0, 0, 0, nullptr);
        MemImg_FillRect(&source, nullptr, value);
        MemImg_FillRect(&target, nullptr, 0);
        MemImg_SetDrawBright(0xFFFFFF);
        MemImg_DrawImage(&target, &source, 0, 0, 0, nullptr);
        MemImg_SetDrawBright(GraphicsDrawState.DrawBright);
        const std::uint32_t out = PixelAt(&target, 0, 0);
        MemImg_Release(&source);
        MemImg_Release(&target);
        return out;
    }
    static Pixels Block(int left, int top, int w, int h, std::uint32_t value) {
        Pixels p;
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x) p[{x, y}] = value;
        return p;
    }
    static Pixels Join(Pixels a, const Pixels& b) {
        a.insert(b.begin(), b.end());
        return a;
    }
    static std::vector<std::pair<int, int>> Places(const Pixels& p) {
        std::vector<std::pair<int, int>> out;
        for (const auto& [xy, v] : p) out.push_back(xy);
        return out;
    }
    // The bounding box of the ink: left, top, right, bottom (exclusive).
    static std::vector<int> Bounds(const Pixels& p) {
        if (p.empty()) return {0, 0, 0, 0};
        int l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
        for (const auto& [xy, v] : p) {
            l = std::min(l, xy.first), t = std::min(t, xy.second);
            r = std::max(r, xy.first + 1), b = std::max(b, xy.second + 1);
        }
        return {l, t, r, b};
    }
    // The places where two pictures differ, for a failure's message.
    static std::string Difference(const Pixels& a, const Pixels& b) {
        std::string out;
        for (const auto& [xy, v] : a)
            if (!b.count(xy)) out += " +" + std::to_string(xy.first) + "," + std::to_string(xy.second);
        for (const auto& [xy, v] : b)
            if (!a.count(xy)) out += " -" + std::to_string(xy.first) + "," + std::to_string(xy.second);
        return out;
    }
    static void ExpectBoundsNear(const Pixels& p, std::vector<int> want, int slack) {
        const std::vector<int> got = Bounds(p);
        for (int i = 0; i < 4; ++i) EXPECT_LE(std::abs(got[i] - want[i]), slack) << "edge " << i;
    }

private:
    std::vector<std::uint8_t> image_;
};

constexpr std::uint32_t kRed = 0xFF0000;
constexpr const char* kBadHandle = "フォントハンドル値が異常です";

// ---- measuring ----

TEST_F(StringDraw, MeasuredLengthsAndCaps) {
    StartSoftware();
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    const int whole = 2 * (kAdvanceA + kAdvanceB);
    struct Case {
        int length, cap, width;
    };
    const Case cases[] = {
        {0, -1, whole},                         // 0: the whole text
        {0, 2, kAdvanceA + kAdvanceB},          // cut to the cap
        {0, 0, 0},                              // a cap of 0
        {0, 10, whole},                         // a cap beyond the text
        {3, 1, 2 * kAdvanceA + kAdvanceB},      // a length given: no cap
        {-1, 1, whole},                         // negative: up to the terminator
        {-7, 0, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " cap " << c.cap);
        EXPECT_EQ(MeasureStringWidthW(u"ABAB", c.length, c.cap, font, 0), c.width);
    }
    // Byte texts: the first units, or all of them when negative.
    const std::pair<int, int> bytes[] = {{2, kAdvanceA + kAdvanceB}, {-1, whole}, {0, 0}, {9, whole}};
    for (const auto& [length, width] : bytes) EXPECT_EQ(MeasureStringWidth("ABAB", length, font, 0), width) << length;
    // A long byte text goes through a block of its own.
    const std::string many(700, 'A');
    EXPECT_EQ(MeasureStringWidth(many.c_str(), -1, font, 0), 700 * kAdvanceA);
    EXPECT_EQ(MeasureStringWidth(many.c_str(), 600, font, 0), 600 * kAdvanceA);
    // Lines: the longest one.
    EXPECT_EQ(MeasureStringWidthW(u"A\nABA", 0, -1, font, 0), 2 * kAdvanceA + kAdvanceB);
    EXPECT_EQ(MeasureStringWidthW(nullptr, 0, -1, font, 0), 0);
}

// A byte text of a four-byte char code may become two UTF-16 units a unit:
// its conversion gets the room for all of them.
TEST_F(StringDraw, ByteTextsOfFourByteUnitsKeepEveryCharacter) {
    StartSoftware();
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    ASSERT_EQ(SetFontHandleCharCode(CHARCODE_UTF32LE, font), 0);
    for (const int count : {100, 300, 600}) {
        SCOPED_TRACE(count);
        std::vector<std::uint32_t> text(static_cast<std::size_t>(count), 0x20000);
        text.push_back(0);
        const char* bytes = reinterpret_cast<const char*>(text.data());
        EXPECT_EQ(MeasureStringWidth(bytes, -1, font, 0), count * kAdvanceLarge);
        EXPECT_EQ(MeasureStringWidth(bytes, count - 1, font, 0), (count - 1) * kAdvanceLarge);
        Clear();
        EXPECT_EQ(DrawStringWithFont(0, 0, bytes, kRed, font, 0, 1), 0);
        // Vertical: one column, every character a block 9 further down.
        const Pixels ink = Ink();
        EXPECT_EQ(ink.size(), static_cast<std::size_t>(std::min(count, 480 / kAdvanceLarge + 1) * 4));
    }
}

TEST_F(StringDraw, HandlesAndScalesWhenMeasuring) {
    graphics_test::LogCapture log;
    StartSoftware();
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    // The default font (-2) is the one GetDefaultFontHandle gives.
    const int byDefault = MeasureStringWidthW(u"AB", 0, -1, DEFAULT_FONT_HANDLE, 0);
    EXPECT_GT(byDefault, 0);
    EXPECT_EQ(byDefault, MeasureStringWidthW(u"AB", 0, -1, GetDefaultFontHandle(), 0));
    EXPECT_EQ(MeasureStringWidthDefaultFont("AB", -1, 0), byDefault);
    EXPECT_EQ(MeasureStringWidth("AB", -1, DEFAULT_FONT_HANDLE, 0), byDefault);
    // An invalid handle: -1, without a log line when measuring.
    EXPECT_EQ(MeasureStringWidthW(u"AB", 0, -1, -1, 0), -1);
    EXPECT_EQ(MeasureStringWidth("AB", -1, -1, 0), -1);
    EXPECT_EQ(MeasureStringWidthExtendW(1.0, u"AB", 0, -1, -1, 0), -1);
    // A memory-image font cannot scale, even by 1, whatever the text (none
    // at all included).
    struct Case {
        const char16_t* text;
        int length;
        double scale;
    };
    const Case cases[] = {{u"AB", 0, 1.0}, {u"AB", 0, 2.0}, {u"AB", -1, -1.0},
                          {u"", 0, 2.0},   {nullptr, 0, 1.0}, {nullptr, -1, 2.0}};
    for (const Case& c : cases)
        EXPECT_EQ(MeasureStringWidthExtendW(c.scale, c.text, c.length, -1, font, 0), -1)
            << (c.text ? "text " : "no text ") << c.length << " " << c.scale;
    // Unscaled, no text measures 0.
    EXPECT_EQ(MeasureStringWidthW(nullptr, 0, 3, font, 0), 0);
    EXPECT_EQ(log.Text().find(kBadHandle), std::string::npos);
}

TEST_F(StringDraw, ADeviceFontMeasuresScaledAlongItsLinesOnly) {
    StartDevice();
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    ASSERT_EQ(GetFontUsesTextureCache(font), 1);
    const int whole = kAdvanceA + kAdvanceB;
    EXPECT_EQ(MeasureStringWidthExtendW(2.0, u"AB", 0, -1, font, 0), 2 * whole);
    EXPECT_EQ(MeasureStringWidthExtendW(2.0, u"ABAB", 0, 2, font, 0), 2 * whole);
    // Vertical text advances by the other scale, which stays 1.
    EXPECT_EQ(MeasureStringWidthExtendW(2.0, u"AB", 0, -1, font, 1), whole);
}

// ---- nothing to draw ----

TEST_F(StringDraw, NothingToDrawIsNoFailure) {
    graphics_test::LogCapture log;
    StartSoftware();
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    Clear();
    EXPECT_EQ(DrawStringWithFontW(10, 10, u"AB", 0, kRed, font, 0, 0), 0) << "length 0";
    EXPECT_EQ(DrawStringWithFontW(10, 10, nullptr, -1, kRed, font, 0, 0), 0);
    EXPECT_EQ(DrawStringWithFontW(10, 10, u"", -1, kRed, font, 0, 0), 0);
    EXPECT_EQ(DrawStringWithFont(10, 10, "", kRed, font, 0, 0), 0);
    ASSERT_EQ(SetDrawClipArea(10, 10, 10, 30), 0);
    ASSERT_EQ(GraphicsDrawState.DrawAreaEmpty, 1);
    const std::function<int()> draws[] = {
        [&] { return DrawStringWithFontW(10, 10, u"AB", -1, kRed, font, 0, 0); },
        [&] { return DrawStringWithFont(10, 10, "AB", kRed, font, 0, 1); },
        [&] { return DrawScaledStringWithFontW(10.5f, 10.5f, 2.0, 2.0, u"AB", -1, kRed, font, 0, 0); },
        [&] { return DrawExtendedStringWithFontW(10, 10, 2.0, 2.0, u"AB", -1, kRed, font, 0, 0); },
        [&] { return DrawTransformedStringWithFontW(10, 10, 1.0, 1.0, 0, 0, 0.5, kRed, font, 0, 0, u"AB", -1); },
        // An invalid handle is not even looked at with nothing to draw.
        [&] { return DrawStringWithFontW(10, 10, u"AB", -1, kRed, -1, 0, 0); },
    };
    for (const auto& draw : draws) EXPECT_EQ(draw(), 0);
    EXPECT_TRUE(Ink().empty());
    EXPECT_EQ(log.Text().find(kBadHandle), std::string::npos);
}

TEST_F(StringDraw, AnInvalidHandleFailsAndTheWideDrawsLogIt) {
    graphics_test::LogCapture log;
    StartSoftware();
    EXPECT_EQ(DrawStringWithFont(0, 0, "AB", kRed, -1, 0, 0), -1);
    EXPECT_EQ(DrawScaledStringWithFont(0, 0, 1, 1, "AB", kRed, 0x7FFF, 0, 0), -1);
    EXPECT_EQ(DrawTransformedStringWithFont(0, 0, 1, 1, 0, 0, 0, kRed, -1, 0, 0, "AB"), -1);
    EXPECT_EQ(log.Text().find(kBadHandle), std::string::npos) << "byte texts log nothing";
    EXPECT_EQ(DrawStringWithFontW(0, 0, u"AB", -1, kRed, -1, 0, 0), -1);
    const std::string text = log.Text();
    const std::size_t first = text.find(kBadHandle);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(kBadHandle, first + 1), std::string::npos) << "one line";
    EXPECT_TRUE(Ink().empty());
}

// ---- the memory road ----

TEST_F(StringDraw, StraightIntoTheScreenAndThroughTheWorkImage) {
    for (const int depth : {16, 32}) {
        SCOPED_TRACE(depth);
        StartSoftware(depth);
        const int font = MakeFace();
        ASSERT_GE(font, 0);
        // Red dimmed to 128 by the brightness; blended at 128 as the blit
        // blends.
        const bool wide = depth == 32;
        const std::uint32_t red = wide ? kRed : 0xF800, dimmed = wide ? 0x800000 : 0x8000;
        SetBlendMode(1, 128);
        const std::uint32_t blended = BlitOnBlack(red), both = BlitOnBlack(dimmed);
        ASSERT_NE(blended, dimmed);
        const auto glyphs = [&](int x, int y, std::uint32_t v) {
            return Join(Block(x + 1, y + 2, 4, 6, v), Block(x + kAdvanceA, y, 3, 3, v));
        };
        struct Case {
            const char* what;
            int mode, param, bright;
            std::uint32_t value;
        };
        const Case cases[] = {
            {"straight", 0, 255, 255, red},
            {"straight at full alpha", 1, 255, 255, red},
            {"straight, dimmed", 0, 255, 128, dimmed},
            {"blended through the work image", 1, 128, 255, blended},
            {"brightness once through the work image", 1, 128, 128, both},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Clear();
            SetBlendMode(c.mode, c.param);
            SetDrawBrightness(c.bright, c.bright, c.bright);
            EXPECT_EQ(DrawStringWithFontW(100, 50, u"AB", -1, red, font, 0, 0), 0);
            EXPECT_EQ(Ink(), glyphs(100, 50, c.value));
            // The draw state is as it was.
            EXPECT_EQ(GraphicsDrawState.DrawBright, static_cast<std::uint32_t>(c.bright * 0x010101));
            EXPECT_EQ(GraphicsDrawState.DrawArea.right, 640);
        }
        SetBlendMode(0, 255);
        SetDrawBrightness(255, 255, 255);
        // Byte texts draw the same.
        Clear();
        EXPECT_EQ(DrawStringWithFont(100, 50, "AB", red, font, 0, 0), 0);
        EXPECT_EQ(Ink(), glyphs(100, 50, red));
        TerminateFontSystem();
        TerminateGraphics();
    }
}

TEST_F(StringDraw, AnAntialiasedFontIsBlendedOnce) {
    StartSoftware(32);
    const int font = MakeFace(1);
    ASSERT_GE(font, 0);
    ASSERT_TRUE(FontTypeAntialiased(Data(font)->FontType));
    Clear();
    EXPECT_EQ(DrawStringWithFontW(20, 30, u"A", -1, kRed, font, 0, 0), 0);
    const Pixels ink = Ink();
    EXPECT_EQ(Places(ink), Places(Block(21, 32, 4, 6, 1)));
    // Full coverage is alpha 240 over black.
    for (const auto& [xy, v] : ink) EXPECT_NEAR(static_cast<int>(v >> 16), 240, 1);
}

TEST_F(StringDraw, VerticalTextThroughTheWorkImageKeepsEveryColumn) {
    StartSoftware();
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    // Columns run down and further columns to the left: the first 'A' turned
    // lies at x + H - h - oy, the second a line to its left.
    const Pixels turned = Join(Block(200 + kHeight - 6 - 2, 40 + 1, 6, 4, kRed),
                               Block(200 + kHeight - 6 - 2 - kHeight, 40 + 1, 6, 4, kRed));
    Clear();
    EXPECT_EQ(DrawStringWithFontW(200, 40, u"A\nA", -1, kRed, font, 0, 1), 0);
    EXPECT_EQ(Ink(), turned);
    Clear();
    SetBlendMode(1, 128);
    EXPECT_EQ(DrawStringWithFontW(200, 40, u"A\nA", -1, kRed, font, 0, 1), 0);
    EXPECT_EQ(Places(Ink()), Places(turned));
}

TEST_F(StringDraw, ScaledAndTurnedThroughTheWorkImage) {
    StartSoftware();
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    // Scaled from a whole or a truncated position: the work image of the
    // screen's size stretched by (size x scale + 3) / size.
    for (const auto& draw : std::vector<std::function<int()>>{
             [&] { return DrawExtendedStringWithFontW(100, 50, 2.0, 2.0, u"A", -1, kRed, font, 0, 0); },
             [&] { return DrawScaledStringWithFontW(100.9f, 50.9f, 2.0, 2.0, u"A", -1, kRed, font, 0, 0); },
             [&] { return DrawScaledStringWithFont(100.9f, 50.9f, 2.0, 2.0, "A", kRed, font, 0, 0); }}) {
        Clear();
        EXPECT_EQ(draw(), 0);
        const Pixels ink = Ink();
        ExpectBoundsNear(ink, {102, 54, 110, 66}, 1);
        EXPECT_NEAR(static_cast<double>(ink.size()), 8.0 * 12.0, 12.0);
    }
    // Turned by a quarter about the start: the block (1..5, 2..8) becomes
    // (-8..-2, 1..5) from the start point.
    Clear();
    EXPECT_EQ(DrawTransformedStringWithFontW(300, 200, 1.0, 1.0, 0.0, 0.0, M_PI / 2, kRed, font, 0, 0, u"A", -1), 0);
    Pixels ink = Ink();
    ExpectBoundsNear(ink, {292, 201, 298, 205}, 1);
    EXPECT_NEAR(static_cast<double>(ink.size()), 24.0, 6.0);
    // Unturned and unscaled: the centre lands on the position.
    Clear();
    EXPECT_EQ(DrawTransformedStringWithFontW(300, 200, 1.0, 1.0, 3.0, 4.0, 0.0, kRed, font, 0, 0, u"A", -1), 0);
    EXPECT_EQ(Ink(), Block(300 - 3 + 1, 200 - 4 + 2, 4, 6, kRed));
    // Unturned and scaled: the view stretched from position - scale x centre.
    Clear();
    EXPECT_EQ(DrawTransformedStringWithFont(300, 200, 2.0, 3.0, 3.0, 4.0, 0.0, kRed, font, 0, 0, "A"), 0);
    EXPECT_EQ(Ink(), Block(300 - 6 + 2, 200 - 12 + 6, 8, 18, kRed));
    // Turned text with a blend parameter is blended once.
    Clear();
    SetBlendMode(1, 128);
    EXPECT_EQ(DrawTransformedStringWithFontW(300, 200, 1.0, 1.0, 0.0, 0.0, M_PI / 2, kRed, font, 0, 0, u"A", -1), 0);
    ink = Ink();
    ASSERT_FALSE(ink.empty());
    const std::uint32_t blended = BlitOnBlack(kRed);
    for (const auto& [xy, v] : ink) EXPECT_EQ(v, blended);
}

TEST_F(StringDraw, AHugeScaleDrawsNothingRatherThanAWrappedRectangle) {
    StartSoftware();
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    Clear();
    for (const double scale : {60.0, 5.0e6, 1.0e12}) {
        EXPECT_EQ(DrawExtendedStringWithFontW(10, 10, scale, scale, u"AB", -1, kRed, font, 0, 0), 0) << scale;
        EXPECT_EQ(DrawExtendedStringWithFontW(10, 10, scale, scale, u"A\nB", -1, kRed, font, 0, 1), 0) << scale;
    }
    EXPECT_TRUE(Ink().empty());
    EXPECT_EQ(GraphicsDrawState.DrawArea.right, 640);
}

TEST_F(StringDraw, ABlendGraphSmallerThanTheWorkImageIsNeverReadPast) {
    StartSoftware();
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    // A 16 x 16 blend graph of full weight.
    BASEIMAGE picture{};
    ASSERT_EQ(CreateXRGB8BaseImage(16, 16, &picture), 0);
    FillBaseImage(&picture, 255, 255, 255, 255);
    const int kept = GraphCreateSettings.BlendGraph;
    GraphCreateSettings.BlendGraph = 1;
    const int blend = CreateGraphFromBaseImage(&picture, nullptr, 0, 0);
    GraphCreateSettings.BlendGraph = kept;
    ReleaseBaseImage(&picture);
    ASSERT_GE(blend, 0);
    ASSERT_EQ(SetBlendGraph(blend, 0, 255), 0);  // full weight for every level
    SetBlendMode(1, 254);  // through the work image
    // The unscaled blit is cut to the blend graph laid over the work image.
    Clear();
    EXPECT_EQ(DrawStringWithFontW(0, 0, u"AAAAAA", -1, kRed, font, 0, 0), 0);
    const Pixels ink = Ink();
    ASSERT_FALSE(ink.empty());
    for (const auto& [xy, v] : ink) EXPECT_TRUE(xy.first < 16 && xy.second < 16) << xy.first << "," << xy.second;
    // The others refuse or stay inside it; none reads past it.
    EXPECT_EQ(DrawExtendedStringWithFontW(0, 0, 2.0, 2.0, u"AAAAAA", -1, kRed, font, 0, 0), 0);
    EXPECT_EQ(DrawTransformedStringWithFontW(20, 20, 1.5, 1.5, 0, 0, 0.3, kRed, font, 0, 0, u"AAAAAA", -1), 0);
    EXPECT_EQ(DrawTransformedStringWithFontW(20, 20, 2.0, 2.0, 0, 0, 0.0, kRed, font, 0, 0, u"AAAAAA", -1), 0);
    EXPECT_EQ(DrawTransformedStringWithFontW(20, 20, 1.0, 1.0, 0, 0, 0.0, kRed, font, 0, 0, u"A\nA\nA\nA", -1), 0);
    SetBlendGraph(-1, 0, 0);
}

// ---- image characters ----

// A 3 x 5 white graph whose top-left pixel is the key colour.
int ImageCharGraph() {
    BASEIMAGE picture{};
    if (CreateXRGB8BaseImage(3, 5, &picture) < 0) return -1;
    FillBaseImage(&picture, 255, 255, 255, 255);
    SetBaseImagePixel(&picture, 0, 0, 255, 0, 255, 255);
    int r = 0, g = 0, b = 0;
    GetTransparentColor(&r, &g, &b);
    SetTransparentColor(255, 0, 255);
    const int graph = CreateGraphFromBaseImage(&picture, nullptr, 1, 0);
    SetTransparentColor(r, g, b);
    ReleaseBaseImage(&picture);
    return graph;
}

// With a destination image, an image character goes into that image at its
// place in the text, whichever road the text takes: straight into the
// screen, or into the work image (with or without alpha) that is then
// blended onto the screen once.
TEST_F(StringDraw, ImageCharactersLandWithTheirText) {
    StartSoftware(32);
    const int graph = ImageCharGraph();
    ASSERT_GE(graph, 0);
    for (const int format : {0, 1}) {
        const int font = MakeFace(format);
        ASSERT_GE(font, 0);
        // The graph is drawn for 'C' at (0, 1) with advance 4.
        ASSERT_EQ(AddFontCharImageW(font, u"C", graph, 0, 1, 4), 0);
        for (const int vertical : {0, 1})
            for (const int param : {255, 128}) {
                SCOPED_TRACE(testing::Message() << "format " << format << " vertical " << vertical << " param " << param);
                SetBlendMode(1, param);
                const std::uint32_t value = param == 255 ? kRed : BlitOnBlack(kRed);
                // The character's pixels (c, r), the key pixel left out; 'A'
                // comes first.
                Pixels want = vertical ? Block(100 + kHeight - 6 - 2, 51, 6, 4, value) : Block(101, 52, 4, 6, value);
                for (int r = 0; r < 5; ++r)
                    for (int c = 0; c < 3; ++c) {
                        if (r == 0 && c == 0) continue;
                        const std::pair<int, int> at =
                            vertical ? std::pair{100 + kHeight - 1 - 1 - r, 50 + kAdvanceA + c}
                                     : std::pair{100 + kAdvanceA + c, 51 + r};
                        want[at] = value;
                    }
                Clear();
                EXPECT_EQ(DrawStringWithFontW(100, 50, u"AC", -1, kRed, font, 0, vertical), 0);
                const Pixels ink = Ink();
                if (format == 0) {
                    EXPECT_EQ(ink, want) << Difference(ink, want);
                } else {
                    EXPECT_EQ(Places(ink), Places(want)) << Difference(ink, want);
                }
            }
    }
    SetBlendMode(0, 255);
}

// The built-in font, which stands in when no system font can be made, is
// made of image characters: its text lands where it is drawn on both
// roads, horizontally and vertically.
TEST_F(StringDraw, BuiltInFontTextLandsWhereItIsDrawn) {
    WinAPIData.CreateFontW = nullptr;
    WinAPIData.CreateFontA = nullptr;
    for (const int depth : {16, 32}) {
        SCOPED_TRACE(depth);
        StartSoftware(depth);
        const int font = GetDefaultFontHandle();
        ASSERT_GT(font, 0);
        ASSERT_EQ(Data(font)->ImageCharCount, 128);
        const std::uint32_t white = depth == 32 ? 0xFFFFFF : 0xFFFF;
        // Where each glyph graph of "Hi" has ink, 8 pixels apart (vertical:
        // turned a quarter below one another).
        const auto expected = [&](std::uint32_t value, int vertical) {
            Pixels p;
            const char16_t text[] = u"Hi";
            for (int i = 0; i < 2; ++i) {
                const FONT_GLYPH_RECORD* r = GetGlyphCacheRecord(Data(font), text[i], 0, nullptr, nullptr, nullptr, 1, 0);
                const MEMIMG& g = (*SoftBackend_GraphView(GetGraphEntry(r->Slot)));
                for (int y = 0; y < g.Height; ++y)
                    for (int x = 0; x < g.Width; ++x) {
                        std::uint32_t v = PixelAt(&g, x, y);
                        if (depth == 32) v &= 0xFFFFFF;
                        if (v == static_cast<std::uint32_t>(g.Base->TransColor)) continue;
                        const int h = Data(font)->Params.Height;
                        if (vertical) p[{40 + h - 1 - y, 30 + 8 * i + x}] = value;
                        else p[{40 + 8 * i + x, 30 + y}] = value;
                    }
            }
            return p;
        };
        for (const int vertical : {0, 1})
            for (const int param : {255, 128}) {
                SCOPED_TRACE(testing::Message() << "vertical " << vertical << " param " << param);
                SetBlendMode(1, param);
                const std::uint32_t value = param == 255 ? white : BlitOnBlack(white);
                Clear();
                ASSERT_EQ(DrawStringWithFont(40, 30, "Hi", white, DEFAULT_FONT_HANDLE, 0, vertical), 0);
                const Pixels want = expected(value, vertical);
                ASSERT_GT(want.size(), 20u);
                EXPECT_EQ(Ink(), want) << Difference(Ink(), want);
            }
        SetBlendMode(0, 255);
        TerminateFontSystem();
        TerminateGraphics();
    }
}

// ---- the framing ----

// A Mask image of 0 (open) and 1 (kept) rows.
int MaskOfRows(int width, int height, int openRows) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint16_t b = y < openRows ? 0 : 255;
            png.Samples.insert(png.Samples.end(), {b, b, b});
        }
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    return LoadMaskImageFromMem(bytes.data(), bytes.size());
}

TEST_F(StringDraw, EveryLineOfATextIsDrawnThroughTheMask) {
    StartSoftware();
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    const std::function<int()> draws[] = {
        [&] { return DrawStringWithFontW(100, 50, u"A\nA\nA", -1, kRed, font, 0, 0); },
        [&] { return DrawStringWithFontW(100, 50, u"A\nA\nA", -1, kRed, font, 0, 1); },
        [&] { return DrawExtendedStringWithFontW(100, 50, 1.0, 1.0, u"A\nA\nA", -1, kRed, font, 0, 0); },
        [&] { return DrawExtendedStringWithFontW(100, 50, 1.0, 1.0, u"A\nA\nA", -1, kRed, font, 0, 1); },
        [&] { return DrawTransformedStringWithFontW(100, 50, 1, 1, 0, 0, 0, kRed, font, 0, 0, u"A\nA\nA", -1); },
    };
    for (const int mode : {0, 1}) {
        SetBlendMode(mode, 128);
        for (const auto& draw : draws) {
            SCOPED_TRACE(mode);
            Clear();
            ASSERT_EQ(draw(), 0);
            const Pixels unmasked = Ink();
            ASSERT_EQ(Bounds(unmasked)[3] - Bounds(unmasked)[1] >= 2 * kHeight ||
                          Bounds(unmasked)[2] - Bounds(unmasked)[0] >= 2 * kHeight,
                      true);
            // An open mask lets every line through.
            ASSERT_EQ(CreateScreenMask(), 0);
            ASSERT_EQ(FillScreenMask(0), 0);
            ASSERT_EQ(SetUseScreenMaskFlag(1), 0);
            Clear();
            ASSERT_EQ(draw(), 0);
            EXPECT_EQ(Ink(), unmasked);
            // A closed mask keeps every line out.
            ASSERT_EQ(FillScreenMask(1), 0);
            Clear();
            ASSERT_EQ(draw(), 0);
            EXPECT_TRUE(Ink().empty());
            // Open down to the middle of the second line.
            const int opening = MaskOfRows(640, 480, 50 + kHeight + 5);
            ASSERT_GE(opening, 0);
            ASSERT_EQ(DrawMaskImageToScreenMask(0, 0, opening, 0), 0);
            Clear();
            ASSERT_EQ(draw(), 0);
            Pixels open;
            for (const auto& [xy, v] : unmasked)
                if (xy.second < 50 + kHeight + 5) open[xy] = v;
            EXPECT_EQ(Ink(), open);
            SetUseScreenMaskFlag(0);
            DeleteScreenMask();
        }
    }
}

TEST_F(StringDraw, MaskedTextFromTheRightEdgeOnIsNotDrawn) {
    StartSoftware();
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    ASSERT_EQ(SetDrawClipArea(0, 0, 300, 200), 0);
    ASSERT_EQ(CreateScreenMask(), 0);
    ASSERT_EQ(FillScreenMask(0), 0);
    ASSERT_EQ(SetUseScreenMaskFlag(1), 0);
    Clear();
    EXPECT_EQ(DrawStringWithFontW(300, 50, u"AB", -1, kRed, font, 0, 0), 0);
    EXPECT_EQ(DrawExtendedStringWithFontW(305, 50, 1.0, 1.0, u"AB", -1, kRed, font, 0, 0), 0);
    EXPECT_TRUE(Ink().empty());
    // Vertical text whose later columns reach into the area is drawn.
    EXPECT_EQ(DrawStringWithFontW(296, 50, u"A\nA", -1, kRed, font, 0, 1), 0);
    EXPECT_FALSE(Ink().empty());
    SetUseScreenMaskFlag(0);
    DeleteScreenMask();
}

// On a device without subtractive blending, a texture font's text is drawn
// between two inversions of a rectangle that covers all its lines.
TEST_F(StringDraw, TheSubtractEmulationCoversEveryLine) {
    StartDevice();
    GRAPHICS_DEVICE_CAPS caps = GraphicsDeviceCaps;
    caps.BlendOperations = 0;
    NullGraphicsBackend_SetDeviceCaps(caps);
    GraphicsDeviceCaps.BlendOperations = 0;
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    ASSERT_EQ(SetDrawClipArea(0, 0, 400, 300), 0);
    SetBlendMode(3, 255);
    struct Case {
        const char* what;
        std::function<int()> draw;
        std::vector<std::int64_t> rect;
    };
    const Case cases[] = {
        {"one line", [&] { return DrawStringWithFontW(10, 20, u"AB", -1, 0xFFFFFF, font, 0, 0); },
         {10, 20, 400, 20 + kHeight + 3}},
        {"three lines", [&] { return DrawStringWithFontW(10, 20, u"A\nB\nA", -1, 0xFFFFFF, font, 0, 0); },
         {10, 20, 400, 20 + 3 * kHeight + 3}},
        {"three columns", [&] { return DrawStringWithFontW(100, 20, u"A\nB\nA", -1, 0xFFFFFF, font, 0, 1); },
         {100 - 2 * kHeight, 20, 100 + kHeight + 3, 300}},
        {"scaled lines", [&] { return DrawExtendedStringWithFontW(10, 20, 1.0, 2.0, u"A\nA", -1, 0xFFFFFF, font, 0, 0); },
         {10, 20, 400, 20 + 2 * kHeight + 3 + 2 * kHeight}},
        {"turned", [&] { return DrawTransformedStringWithFontW(10, 20, 1, 1, 0, 0, 1, 0xFFFFFF, font, 0, 0, u"A", -1); },
         {0, 0, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NullGraphicsBackend_ClearCalls();
        ASSERT_EQ(c.draw(), 0);
        ASSERT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_Draw2DFillBox"), 2u);
        std::vector<std::size_t> boxes;
        for (std::size_t i = 0; i < NullGraphicsBackend_CallCount(); ++i)
            if (std::string(NullGraphicsBackend_Call(i)->Name) == "Graphics_Platform_Draw2DFillBox") boxes.push_back(i);
        for (const std::size_t i : boxes) {
            const NULL_BACKEND_CALL* call = NullGraphicsBackend_Call(i);
            EXPECT_EQ(std::vector<std::int64_t>(call->Args, call->Args + 4), c.rect);
        }
        EXPECT_GT(boxes[1] - boxes[0], 1u) << "the text between the inversions";
        EXPECT_EQ(GraphicsDrawState.BlendMode, 3);
    }
    // From the right edge on nothing is drawn, not even the inversions.
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(DrawStringWithFontW(400, 20, u"AB", -1, 0xFFFFFF, font, 0, 0), 0);
    EXPECT_EQ(NullGraphicsBackend_CallCount(), 0u);
}

// The scaled draw hands its float position on, the extended draw its whole
// one; a texture lost since the last draw is made again first.
TEST_F(StringDraw, ADeviceFontDrawsFromItsPositionOutOfItsTexture) {
    StartDevice();
    graphics_test::g_libraryStarted = 1;
    const int font = MakeFace();
    ASSERT_GE(font, 0);
    FONT_HANDLE_DATA* f = Data(font);
    struct Case {
        const char* what;
        std::function<int()> draw;
        double left, top;
    };
    // 'A' is drawn from one pixel before its box: (ox - 1, oy - 1) scaled.
    const Case cases[] = {
        {"scaled", [&] { return DrawScaledStringWithFontW(10.5f, 20.25f, 2.0, 2.0, u"A", -1, kRed, font, 0, 0); },
         10.5, 22.25},
        {"scaled, byte text", [&] { return DrawScaledStringWithFont(10.5f, 20.25f, 2.0, 2.0, "A", kRed, font, 0, 0); },
         10.5, 22.25},
        {"extended", [&] { return DrawExtendedStringWithFontW(10, 20, 2.0, 2.0, u"A", -1, kRed, font, 0, 0); },
         10.0, 22.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NullGraphicsBackend_ClearCalls();
        ASSERT_EQ(c.draw(), 0);
        const NULL_BACKEND_CALL* call = NullGraphicsBackend_FindLast("Graphics_Platform_DrawGraphStretched");
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->Values[4], c.left);
        EXPECT_EQ(call->Values[5], c.top);
    }
    // The texture goes; the next draw makes it again and draws out of it.
    const int lost = f->CacheGraphs[FONT_CACHE_GRAPH];
    ASSERT_EQ(DeleteGraphHandle(lost), 0);
    ASSERT_EQ(f->CacheGraphLost, 1);
    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(DrawStringWithFontW(10, 20, u"AB", -1, kRed, font, 0, 0), 0);
    EXPECT_EQ(f->CacheGraphLost, 0);
    EXPECT_GE(f->CacheGraphs[FONT_CACHE_GRAPH], 0);
    EXPECT_GE(NullGraphicsBackend_CountOf("Graphics_Platform_DrawGraphAt") +
                  NullGraphicsBackend_CountOf("Graphics_Platform_DrawGraphStretched"),
              2u);
}

// ---- the default font and formatted text ----

TEST_F(StringDraw, TheDefaultFontAndTheFormattedDraw) {
    StartSoftware();
    Clear();
    EXPECT_EQ(DrawStringDefault(20, 20, "42 x", 0xFFFFFF, 0), 0);
    const Pixels plain = Ink();
    EXPECT_FALSE(plain.empty());
    Clear();
    EXPECT_EQ(DrawFormattedString(20, 20, 0xFFFFFF, "%d %s", 42, "x"), 0);
    EXPECT_EQ(Ink(), plain);
    Clear();
    EXPECT_EQ(DrawStringWithFontW(20, 20, u"42 x", -1, 0xFFFFFF, DEFAULT_FONT_HANDLE, 0, 0), 0);
    EXPECT_EQ(Ink(), plain);
    // Output past 2,048 units is cut, never written past the buffer.
    const std::string wide(3000, 'x');
    Clear();
    EXPECT_EQ(DrawFormattedString(0, 0, 0xFFFFFF, "%s", wide.c_str()), 0);
}

}  // namespace
