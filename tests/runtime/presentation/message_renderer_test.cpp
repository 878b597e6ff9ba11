#include "runtime/presentation/message_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/graphic_requests.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/screen_state.h"
#include "sized_fonts.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

// Fonts are handles 1000 + pixel size; a one-byte character is half its
// size wide, a longer one its whole size: a fixed-width font per size.
constexpr int kFontBase = test_support::kSizedFontBase;

struct RecordedDraw {
    char kind;  // 's' string, 'c' scaled, 't' turned, 'g' graph stretched, 'r' graph turned
    double x, y;
    std::string text;
    std::uint32_t colour;
    int font;  // the graph for graphs
    double x2 = 0, y2 = 0;
};
struct RendererRecord {
    std::vector<RecordedDraw> draws;
    std::vector<int> filters;
    std::vector<std::string> reports;
    int onDevice = 0;
    int texture = 1;
};
RendererRecord* rec = nullptr;

int MeasureFixed(const char* text, int length, int font) {
    const int size = font - kFontBase;
    int w = 0;
    for (int i = 0; i < length;) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        w += n == 1 ? size / 2 : size;
        i += n;
    }
    return w;
}

const MessageDrawLibrary kRecorder = {
    [](int x, int y, const char* text, std::uint32_t colour, int font, std::uint32_t) {
        rec->draws.push_back({'s', double(x), double(y), text, colour, font});
        return 0;
    },
    [](float x, float y, double, double, const char* text, std::uint32_t colour, int font, std::uint32_t) {
        rec->draws.push_back({'c', x, y, text, colour, font});
        return 0;
    },
    [](int x, int y, double, double, double, const char* text, std::uint32_t colour, int font, std::uint32_t) {
        rec->draws.push_back({'t', double(x), double(y), text, colour, font});
        return 0;
    },
    &MeasureFixed,
    [](int x1, int y1, int x2, int y2, int graph) {
        rec->draws.push_back({'g', double(x1), double(y1), "", 0, graph, double(x2), double(y2)});
        return 0;
    },
    [](int x, int y, double, double, double, int graph) {
        rec->draws.push_back({'r', double(x), double(y), "", 0, graph});
        return 0;
    },
    [] { return rec->onDevice; },
    [](int) { return rec->texture; },
    [](int filter) { return rec->filters.push_back(filter), 0; },
};

const MessageFontLibrary& kFonts = test_support::kSizedFonts;

class MessageRendererTest : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        rec = &record;
        SetMessageDrawLibrary(&kRecorder);
        SetMessageFontLibrary(&kFonts);
        SetErrorWindowObserver([](bool, const std::string& a, const std::string& b, const std::string&) {
            rec->reports.push_back(a + "|" + b);
        });
        InitGameBasicData();
        Version(250);
        ScreenScale = 1;
        ScreenWidth = 640;
        ScreenHeight = 480;
        TileSize = 32;
        FrameFactor = 1;
        GameScreenState.defaultFontSize = 20;
        GameScreenState.mapSettings[3] = 10;  // ruby size
        GameScreenState.messageValue = 0;    // no shadow
        MessageFontCache = Message_FontCache();
        text.Construct();
        text.ColoursDirty = 0;
        text.Colours.clear();
        for (std::uint32_t i = 0; i < 14; ++i) text.Colours.push_back(static_cast<std::int32_t>(0x100 + i));
    }
    void TearDown() override {
        SetErrorWindowObserver(nullptr);
        SetMessageFontLibrary(nullptr);
        SetMessageDrawLibrary(nullptr);
        rec = nullptr;
    }
    static void Version(int v) { GameBasic.shorts[15] = static_cast<std::int16_t>(v); }
    // The written text's internal form, laid out.
    void Layout(const std::string& written) {
        text.SourceText = ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, false, written);
        RenderMessageText(text, false, 0.0, 1.0, 1.0);
    }
    // Laid out, then drawn wholly revealed.
    void Draw(const std::string& written, double angle = 0.0, double sx = 1.0, double sy = 1.0) {
        Layout(written);
        record.draws.clear();
        text.Revealed = 1e6;
        RenderMessageText(text, true, angle, sx, sy);
    }
    std::string Drawn() const {
        std::string s;
        for (const RecordedDraw& d : record.draws) s += d.text;
        return s;
    }
    RendererRecord record;
    Message_Text text;
};

// Pen advance of fixed-width glyphs at size 20 (10 a half-width
// character): letter spacing from the code and Game.dat, the edged space,
// the font size codes and full-width characters.
TEST_F(MessageRendererTest, PenAdvance) {
    struct Case {
        std::string written;
        int letterSpacing;  // Game.dat
        int width;          // logical pixels of line 0
    };
    const Case cases[] = {
        {"ab", 0, 20},
        {"\\-[2]ab", 0, 16},
        {"\\-[-3]ab", 0, 26},
        {"ab", 4, 16},
        {"\xe3\x81\x82", 4, 16},  // a full-width character counts twice: 20 - 4
        {"a b", 0, 30},
        {"\\Ea b", 0, 32},
        {"\\E\\Na b", 0, 30},
        {"\\f[30]ab", 0, 30},
        {"\\f+[10]ab", 0, 30},
        {"a\\\\b", 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        GameBasic.bytes[10] = static_cast<std::int8_t>(c.letterSpacing);
        Layout(c.written);
        ASSERT_FALSE(text.LineWidths.empty());
        EXPECT_EQ(text.LineWidths[0], c.width);
    }
}

// Line tops and heights: the line spacing of Game.dat (6) or of \space,
// old and new line feeds, and a taller font raising its line.
TEST_F(MessageRendererTest, LineTopsAndHeights) {
    struct Case {
        int version;
        std::string written;
        std::vector<std::int32_t> tops, heights;
    };
    const Case cases[] = {
        {250, "a\nb", {0, 26}, {20, 20}},
        {250, "\\space[10]a\nb", {0, 30}, {20, 20}},
        {250, "a\n\nb", {0, 0, 52}, {20, 20, 20}},  // an empty line records no top
        {250, "\\f[30]a\nb", {0, 36}, {30, 30}},
        {250, "\na", {0, 20}, {0, 20}},
        // Before version 203 a line feed ahead of any character moves nothing.
        {200, "\na", {0, 0}, {0, 20}},
        {200, "a\nb", {0, 26}, {20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.written);
        Version(c.version);
        text = Message_Text();
        text.ColoursDirty = 0;
        Layout(c.written);
        std::vector<std::int32_t> tops = text.LineTops, heights = text.LineHeights;
        tops.resize(c.tops.size());
        EXPECT_EQ(tops, c.tops);
        heights.resize(c.heights.size());
        EXPECT_EQ(heights, c.heights);
    }
}

// Alignment offsets come from the layout pass; the position codes move the
// pen (logical numbers at a text scale of 100).
TEST_F(MessageRendererTest, AlignmentAndPositionCodes) {
    struct Case {
        std::string written;
        std::string character;
        double x, y;
    };
    const Case cases[] = {
        {"ab\nabcd", "a", 0, 0},
        {"<C>ab\nabcd", "a", 10, 0},
        {"<R>ab\nabcd", "a", 20, 0},
        {"\\ax[100]a", "a", 100, 0},
        {"b\\mx[5]a", "a", 15, 0},
        {"\\ay[40]a", "a", 0, 40},
        {"\\my[7]a", "a", 0, 7},
        {"\\bx[30]b\na", "a", 30, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        text.OriginX = 5;
        text.OriginY = 3;
        Draw(c.written);
        bool found = false;
        for (const RecordedDraw& d : record.draws)
            if (d.text == c.character && !found) {
                found = true;
                EXPECT_EQ(d.x, 5 + c.x);
                EXPECT_EQ(d.y, 3 + c.y);
            }
        EXPECT_TRUE(found);
    }
}

// The string call by angle, scale and data version; glyphs far off the
// screen are not drawn but still advance the pen.
TEST_F(MessageRendererTest, StringCallsAndCulling) {
    struct Case {
        int version;
        double angle, sx;
        float originX;
        std::string kinds;
    };
    const Case cases[] = {
        {250, 0.0, 1.0, 0, "ss"},   {250, 0.0, 1.5, 0, "cc"},   {250, 0.5, 1.0, 0, "tt"},
        {229, 0.5, 1.0, 0, "ss"},   {250, 0.0, 1.0, 640, ""},   {250, 0.0, 1.0, 630, "s"},
        // The left margin: the glyph's size and two tiles.
        {250, 0.0, 1.0, -83, "ss"}, {250, 0.0, 1.0, -84, "s"},  {250, 0.0, 1.0, -93, "s"},
        {250, 0.0, 1.0, -94, ""},   {250, 0.5, 1.0, 5000, "tt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.angle << " " << c.sx << " " << c.originX);
        Version(c.version);
        text.OriginX = c.originX;
        Draw("ab", c.angle, c.sx, c.sx);
        std::string kinds;
        for (const RecordedDraw& d : record.draws) kinds += d.kind;
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(text.PenX, 20);
    }
}

// Colours clamp to the table, text without a table is black; the shadow
// copy comes first in the shadow colour.
TEST_F(MessageRendererTest, ColoursAndShadow) {
    Draw("\\c[3]a\\c[99]b");
    ASSERT_EQ(record.draws.size(), 2u);
    EXPECT_EQ(record.draws[0].colour, 0x103u);
    EXPECT_EQ(record.draws[1].colour, 0x10Du);
    GameScreenState.messageValue = 2;
    Draw("\\cS[4]a\\sh-b");
    ASSERT_EQ(record.draws.size(), 3u);
    EXPECT_EQ(record.draws[0].colour, 0x104u);
    EXPECT_EQ(record.draws[0].x, record.draws[1].x + 2);
    EXPECT_EQ(record.draws[1].colour, 0x100u);
    GameScreenState.messageValue = 0;
    text.Colours.clear();
    text.SourceText.clear();
    Draw("\\c[3]a");
    ASSERT_EQ(record.draws.size(), 1u);
    EXPECT_EQ(record.draws[0].colour, static_cast<std::uint32_t>(GetMessageColour(text, 0)));
}

// Ruby in colour 13 above its base: one string centred when wider than
// the base, else spread a character at a time. A ruby of no characters
// draws nothing.
TEST_F(MessageRendererTest, RubyIsCentredOrSpread) {
    struct Case {
        std::string written;
        std::vector<std::pair<std::string, double>> rubies;  // text, x
    };
    const Case cases[] = {
        {"\\r[a,xyzwv]", {{"xyzwv", -7}}},          // 25 wide over 10: (10 + 0) / 2 - 12
        {"\\r[abcd,xy]", {{"x", 7}, {"y", 27}}},    // spread over 40
        {"\\r[ab,]c", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        text.SourceText.clear();
        Draw(c.written);
        std::vector<std::pair<std::string, double>> rubies;
        for (const RecordedDraw& d : record.draws)
            if (d.colour == 0x10Du) rubies.emplace_back(d.text, d.x);
        EXPECT_EQ(rubies, c.rubies);
        EXPECT_TRUE(record.reports.empty());
    }
    Layout("\\r[ab,xy]c");
    EXPECT_EQ(text.LineWidths[0], 30);
}

// Icons take their table's size times \isize; a missing icon moves
// nothing. Sharp forms set the nearest filter and restore it.
TEST_F(MessageRendererTest, IconsAndSizes) {
    MessageFontCache.iconHandles = {0, 0, 0, 77};
    MessageFontCache.iconWidths = {0, 0, 0, 24};
    MessageFontCache.iconHeights = {0, 0, 0, 16};
    DrawSmoothing = 1;
    struct Case {
        std::string written;
        int penX;
        std::vector<double> box;  // x1 y1 x2 y2 of the graph, none when empty
        std::vector<int> filters;
    };
    const Case cases[] = {
        {"\\i[3]", 24, {0, 0, 24, 16}, {}},
        {"\\isize[50]\\i[3]", 12, {0, 0, 12, 8}, {}},
        {"\\iS[3]", 24, {0, 0, 24, 16}, {0, 1}},
        {"a\\i[3]", 34, {10, 4, 34, 20}, {}},  // on the bottom of a 20 line
        {"\\i[2]", 0, {}, {}},
        {"\\i[9999]", 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        record.filters.clear();
        text.SourceText.clear();
        Draw(c.written);
        EXPECT_EQ(text.PenX, c.penX);
        std::vector<double> box;
        for (const RecordedDraw& d : record.draws)
            if (d.kind == 'g') box = {d.x, d.y, d.x2, d.y2};
        EXPECT_EQ(box, c.box);
        EXPECT_EQ(record.filters, c.filters);
    }
}

// Waits, pauses and the auto-close flag in the draw pass only; a choice
// text ignores pauses.
TEST_F(MessageRendererTest, WaitsPausesAndAutoClose) {
    Draw("a\\.bc");
    EXPECT_EQ(Drawn(), "a");
    EXPECT_EQ(text.WaitFrames, 16);
    text.WaitFrames = 0;
    RenderMessageText(text, true, 0.0, 1.0, 1.0);
    EXPECT_EQ(Drawn(), "aabc");
    record.draws.clear();
    Draw("a\\!b\\^");
    EXPECT_EQ(Drawn(), "a");
    EXPECT_EQ(text.Paused, 1);
    text.Paused = 0;
    record.draws.clear();
    RenderMessageText(text, true, 0.0, 1.0, 1.0);
    EXPECT_EQ(Drawn(), "ab");
    EXPECT_EQ(text.AutoClose, 1);
    text.SourceText.clear();
    text.ChoiceMode = 1;
    Draw("a\\!b");
    EXPECT_EQ(Drawn(), "ab");
    EXPECT_EQ(text.Paused, 0);
    // The layout pass sets none of them.
    text = Message_Text();
    text.ColoursDirty = 0;
    Layout("a\\.\\!\\^b");
    EXPECT_EQ(text.WaitFrames, 0);
    EXPECT_EQ(text.Paused, 0);
    EXPECT_EQ(text.AutoClose, 0);
}

// The reveal: one unit per one-byte character and two per longer one;
// a marker takes effect once the reveal reached its first byte, its hidden
// payload costs nothing, an icon's payload counts; \> reveals at once.
TEST_F(MessageRendererTest, RevealUnits) {
    MessageFontCache.iconHandles = {0, 5};
    MessageFontCache.iconWidths = {0, 8};
    MessageFontCache.iconHeights = {0, 8};
    struct Case {
        std::string written;
        double revealed;
        std::string drawn;
    };
    const Case cases[] = {
        {"abc", 2, "ab"},
        {"\xe3\x81\x82" "b", 2, "\xe3\x81\x82"},
        {"\xe3\x81\x82" "b", 3, "\xe3\x81\x82" "b"},
        {"a\\c[2]b", 1, "a"},
        {"a\\c[2]b", 2, "ab"},
        {"a\\i[1]b", 2, "a"},
        {"a\\i[1]b", 4, "a"},
        {"a\\i[1]b", 5, "ab"},
        {"a\\>bcd", 1, "a"},
        {"a\\>bcd", 2, "abcd"},
        {"a\\>b\\<cd", 2, "abc"},  // the closing marker is reached while instant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.written << " " << c.revealed);
        text.SourceText = ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, false, c.written);
        RenderMessageText(text, false, 0.0, 1.0, 1.0);
        record.draws.clear();
        text.Revealed = c.revealed;
        RenderMessageText(text, true, 0.0, 1.0, 1.0);
        EXPECT_EQ(Drawn(), c.drawn);
    }
}

// Device drawing reports a glyph on the screen its font cannot cache and
// leaves it undrawn and unadvanced; the software renderer never checks.
TEST_F(MessageRendererTest, GlyphCacheIsCheckedOnlyOnADevice) {
    record.texture = 0;
    Draw("ab");
    EXPECT_EQ(Drawn(), "ab");
    EXPECT_TRUE(record.reports.empty());
    record.onDevice = 1;
    text.SourceText.clear();
    Draw("ab");
    EXPECT_EQ(Drawn(), "");
    EXPECT_EQ(record.reports.size(), 2u);
    EXPECT_EQ(text.PenX, 0);
    // Off the screen nothing is checked: the pen goes on.
    record.reports.clear();
    text.OriginX = 2000;
    text.SourceText.clear();
    Draw("ab");
    EXPECT_TRUE(record.reports.empty());
    EXPECT_EQ(text.PenX, 20);
}

// Hostile texts: markers cut by the end, unknown codes, payloads of any
// bytes, unclosed ruby and image names. Nothing is read past the text.
TEST_F(MessageRendererTest, HostileTextsEndTheWalk) {
    const std::string cases[] = {
        std::string("a\x01", 2),
        std::string("a\x01\x05\x02", 4),
        std::string("a\x01\x02", 3),
        std::string("a\x01\x00\x02", 4),
        std::string("\x01\x02\x09" "abc", 6),
        std::string("\x01\x02\x17" "name", 7),
        std::string("\x01\x02\x2a" "x", 4),
        std::string("\x01\x06\x02\xff\xff\xff\x01" "a", 8),
        std::string("\x01\x03\x11\x00" "b", 5),
        std::string("\x01\x03\x07\x00" "b", 5),
        std::string("\x01\x02\x09\x00,\x00]", 7),
        std::string("\xf0", 1),
        std::string("ab\xe3", 3),
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        text = Message_Text();
        text.ColoursDirty = 0;
        text.SourceText = c;
        RenderMessageText(text, false, 0.0, 1.0, 1.0);
        text.Revealed = 1e6;
        RenderMessageText(text, true, 0.3, 2.0, 0.5);
        EXPECT_LE(text.ReadPos, static_cast<std::int32_t>(c.size()));
    }
}

// Measuring gives the widest line and the lowest line bottom.
// The draw passes take the widths the layout pass measured instead of
// measuring every character each frame; after a font clear, with another
// library table or for a text prepared again they measure, and the pen
// follows the new widths.
int reuseMeasureCalls = 0;
int reuseWidthScale = 1;
int CountedMeasure(const char* text, int length, int font) {
    ++reuseMeasureCalls;
    return MeasureFixed(text, length, font) * reuseWidthScale;
}

TEST_F(MessageRendererTest, DrawPassesReuseLaidOutWidthsUntilFontsChange) {
    static MessageDrawLibrary counting, other;
    counting = kRecorder;
    counting.measureString = &CountedMeasure;
    other = counting;
    enum class Between { Nothing, FontClear, OtherTable, PreparedAgain };
    struct Case {
        Between between;
        int drawMeasures;
        double secondX;  // where "b" is drawn
    };
    text.ShowAll = 1;  // a text prepared again in the draw pass is revealed whole
    const Case cases[] = {
        {Between::Nothing, 0, 10},
        {Between::FontClear, 2, 20},
        {Between::OtherTable, 2, 20},
        {Between::PreparedAgain, 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.between));
        SetMessageDrawLibrary(&counting);
        reuseWidthScale = 1;
        Layout("ab");
        reuseWidthScale = 2;
        if (c.between == Between::FontClear) ClearMessageFontCache();
        if (c.between == Between::OtherTable) SetMessageDrawLibrary(&other);
        if (c.between == Between::PreparedAgain) text.PreparedText.clear();
        record.draws.clear();
        reuseMeasureCalls = 0;
        text.Revealed = 1e6;
        RenderMessageText(text, true, 0.0, 1.0, 1.0);
        EXPECT_EQ(reuseMeasureCalls, c.drawMeasures);
        ASSERT_EQ(record.draws.size(), 2u);
        EXPECT_EQ(record.draws[1].x, c.secondX);
    }
    SetMessageDrawLibrary(&kRecorder);
}

TEST_F(MessageRendererTest, MeasureGivesWidestLineAndLowestBottom) {
    text.SourceText = "ab\nabcd";
    std::int32_t w = -1, h = -1;
    MeasureMessageText(text, &w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 46);
}

}  // namespace
