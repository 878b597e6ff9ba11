#include <cstring>
#include <string>

#include "input_fixture.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/input/text_input.h"
#include "vudav/input/text_input_internal.h"
#include "vudav/soft/memimg.h"

namespace {

using namespace input_test;
using namespace VuDav;

// A recording back end with a fixed-width font of size 16: ASCII 8 pixels
// wide, everything else 16.
struct Recorder {
    struct Box {
        int x1, y1, x2, y2;
        std::uint32_t color;
        int fill;
    };
    struct Char {
        int x, y;
        std::u16string text;
        std::uint32_t color, edge;
    };
    host::RECT area{0, 0, 200, 100};
    std::vector<Box> boxes;
    std::vector<Char> chars;
};
Recorder* g_rec = nullptr;

int Width(const char16_t* t, int units) {
    int w = 0;
    for (int i = 0; i < units; ++i) {
        if (t[i] >= 0xDC00 && t[i] <= 0xDFFF) continue;
        w += t[i] < 0x80 ? 8 : 16;
    }
    return w;
}

const TEXT_INPUT_DRAW_HOOKS kRecorderHooks = {
    [](host::RECT* r) {
        *r = g_rec->area;
        return 0;
    },
    [](int x1, int y1, int x2, int y2, std::uint32_t color, int fill) {
        g_rec->boxes.push_back({x1, y1, x2, y2, color, fill});
        return 0;
    },
    [] { return 1; },
    [](int) { return 16; },
    [](const char16_t* t, int units, int) { return Width(t, units); },
    [](int x, int y, const char16_t* t, std::uint32_t color, int, std::uint32_t edge) {
        g_rec->chars.push_back({x, y, t, color, edge});
        return 0;
    },
};

class TextInputDrawTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        OpenWithInput();
        InitializeTextInput();
        g_rec = &rec;
        SetTextInputDrawHooks(&kRecorderHooks);
    }
    void TearDown() override {
        SetTextInputDrawHooks(nullptr);
        g_rec = nullptr;
        InputTest::TearDown();
    }
    int Field(const std::u16string& text, int multi = 0) {
        const int h = CreateTextInputField(100, 0, 0, 0, 0, multi);
        SetActiveTextInputField(h);
        SetTextInputFieldStringWide(text.c_str(), h);
        return h;
    }
    const Recorder::Char* CharOf(char16_t c) const {
        for (const auto& ch : rec.chars)
            if (ch.text[0] == c) return &ch;
        return nullptr;
    }
    Recorder rec;
};

TEST_F(TextInputDrawTest, TextWrapsPastTheRightEdge) {
    rec.area = {0, 0, 40, 100};
    const int h = Field(u"abcdefg");
    ASSERT_EQ(DrawTextInputField(-5, -5, h, 0), 0);  // raised to the area
    const struct {
        char16_t c;
        int x, y;
    } table[] = {{u'a', 0, 0}, {u'e', 32, 0}, {u'f', 0, 19}, {u'g', 8, 19}};
    for (const auto& c : table) {
        const auto* ch = CharOf(c.c);
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(ch->x, c.x) << char(c.c);
        EXPECT_EQ(ch->y, c.y) << char(c.c);
        EXPECT_EQ(ch->color, ImeState.colors[TIC_FIELD_TEXT]);
    }
    // The cursor box after g, 2 wide and one font size high.
    ASSERT_FALSE(rec.boxes.empty());
    const auto& cursor = rec.boxes.back();
    EXPECT_EQ(cursor.x1, 16);
    EXPECT_EQ(cursor.y1, 19);
    EXPECT_EQ(cursor.x2 - cursor.x1, 2);
    EXPECT_EQ(cursor.y2 - cursor.y1, 16);
    EXPECT_EQ(cursor.color, ImeState.colors[TIC_FIELD_CURSOR]);
}

TEST_F(TextInputDrawTest, ScrollingKeepsTheCursorsLineInView) {
    rec.area = {0, 0, 200, 38};  // two lines of 19
    const int h = Field(u"a\nb\nc\nd", 1);
    ASSERT_EQ(DrawTextInputField(0, 0, h, 0), 0);
    EXPECT_EQ(TextInputFields[h & 0xFFFF].firstDrawnUnit, 4);
    ASSERT_NE(CharOf(u'c'), nullptr);
    EXPECT_EQ(CharOf(u'c')->y, 0);
    EXPECT_EQ(CharOf(u'd')->y, 19);
    EXPECT_EQ(CharOf(u'a'), nullptr);
    // Back at the start, everything from the first line again once it fits.
    SetTextInputFieldStringWide(u"a\nb", h);
    rec.chars.clear();
    DrawTextInputField(0, 0, h, 0);
    EXPECT_EQ(TextInputFields[h & 0xFFFF].firstDrawnUnit, 0);
    EXPECT_NE(CharOf(u'a'), nullptr);
}

TEST_F(TextInputDrawTest, SelectedCharactersGetBoxesAndTheirColours) {
    const int h = Field(u"abcd");
    TEXT_INPUT_FIELD& f = TextInputFields[h & 0xFFFF];
    f.selectionAnchor = 1;
    f.selectionEnd = 3;
    DrawTextInputField(0, 0, h, 0);
    int selectionBoxes = 0;
    for (const auto& b : rec.boxes)
        if (b.color == ImeState.colors[TIC_SELECTION_BOX] && b.x2 - b.x1 == 8 && b.fill) ++selectionBoxes;
    EXPECT_GE(selectionBoxes, 2);
    EXPECT_EQ(CharOf(u'b')->color, ImeState.colors[TIC_SELECTED_TEXT]);
    EXPECT_EQ(CharOf(u'b')->edge, ImeState.colors[TIC_SELECTED_TEXT_EDGE]);
    EXPECT_EQ(CharOf(u'd')->color, ImeState.colors[TIC_FIELD_TEXT]);
    // A completed field and a bad handle are not drawn.
    EXPECT_EQ(DrawTextInputField(0, 0, 12345, 0), -1);
    rec.area = {0, 0, 0, 0};
    EXPECT_EQ(DrawTextInputField(0, 0, h, 0), -1);
}

void Compose(std::u16string text, std::vector<std::uint8_t> attributes, std::vector<std::uint32_t> clauses) {
    ImeState.enabled = 1;
    ImeState.open = 1;
    std::memcpy(ImeState.composition, text.c_str(), (text.size() + 1) * 2);
    std::copy(attributes.begin(), attributes.end(), ImeState.attributes);
    ImeState.attributeCount = static_cast<int>(attributes.size());
    std::copy(clauses.begin(), clauses.end(), ImeState.clauses);
    ImeState.clauseCount = static_cast<int>(clauses.size());
}

TEST_F(TextInputDrawTest, TheCompositionGetsBoxesAndClauseUnderlines) {
    const int h = Field(u"ab");
    Compose(u"かなに", {0, 1, 1}, {0, 1, 3});
    DrawTextInputField(0, 0, h, 0);
    const auto* ka = CharOf(u'か');
    const auto* na = CharOf(u'な');
    ASSERT_NE(ka, nullptr);
    ASSERT_NE(na, nullptr);
    EXPECT_EQ(ka->x, 16);  // at the field's cursor
    EXPECT_EQ(ka->color, ImeState.colors[TIC_COMPOSITION_TEXT]);
    EXPECT_EQ(ka->edge, ImeState.colors[TIC_COMPOSITION_BACK]);  // no edge colour set
    EXPECT_EQ(na->color, ImeState.colors[TIC_TARGET_CLAUSE_TEXT]);
    EXPECT_EQ(na->edge, ImeState.colors[TIC_TARGET_CLAUSE_BACK]);
    std::vector<Recorder::Box> lines;
    for (const auto& b : rec.boxes)
        if (b.color == ImeState.colors[TIC_CLAUSE_LINE] && b.y1 > 0) lines.push_back(b);
    // s 16, u 1: the plain clause from 17 to 18, the target clause to 19.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].x1, 16);
    EXPECT_EQ(lines[0].x2, 32);
    EXPECT_EQ(lines[0].y1, 17);
    EXPECT_EQ(lines[0].y2, 18);
    EXPECT_EQ(lines[1].x1, 32);
    EXPECT_EQ(lines[1].x2, 64);
    EXPECT_EQ(lines[1].y2, 19);
    // Continuation lines of a composition start at the area's left edge.
    rec.chars.clear();
    rec.area = {0, 0, 60, 100};
    DrawImeComposition(30, 0, 0, 5);
    EXPECT_EQ(CharOf(u'か')->x, 30);
    EXPECT_EQ(CharOf(u'な')->x, 0);
    EXPECT_EQ(CharOf(u'な')->y, 19);
}

TEST_F(TextInputDrawTest, TheCandidateWindowPagesAndStaysInTheArea) {
    Field(u"");
    Compose(u"かんじ", {1, 1, 1}, {0, 3});
    host::SetImeCandidatesForTesting({u"漢字", u"感じ", u"幹事", u"監事", u"完治", u"寛治", u"莞爾"}, 5);
    Post(host::WM_IME_NOTIFY, host::IMN_OPENCANDIDATE);
    Pump();
    ASSERT_NE(ImeState.candidateList, nullptr);
    ImeState.compositionCursor = 3;  // after the last character
    rec.area = {0, 0, 300, 300};
    ASSERT_EQ(DrawImeComposition(10, 10, 1, 5), 0);
    // Page of 5 starting at 5: "1:寛治" selected, "2:莞爾", then "6/7".
    std::vector<const Recorder::Char*> lines;
    for (const auto& ch : rec.chars)
        if (ch.text.size() > 1) lines.push_back(&ch);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->text, u"1:寛治");
    EXPECT_EQ(lines[0]->color, ImeState.colors[TIC_SELECTED_CANDIDATE_TEXT]);
    EXPECT_EQ(lines[1]->text, u"2:莞爾");
    EXPECT_EQ(lines[1]->color, ImeState.colors[TIC_CANDIDATE_TEXT]);
    EXPECT_EQ(lines[2]->text, u"6/7");
    // K 16, pad 5: left at the cursor (after the composition), top at the
    // line's y + 24.
    const int cursorX = 10 + 48;
    EXPECT_EQ(lines[0]->x, cursorX + 5);
    EXPECT_EQ(lines[0]->y, 10 + 24 + 5);
    // Near the bottom right the window moves above the composition and left.
    rec.chars.clear();
    rec.boxes.clear();
    rec.area = {0, 0, 100, 140};
    DrawImeComposition(40, 120, 1, 5);
    const Recorder::Box* frame = nullptr;
    for (const auto& b : rec.boxes)
        if (!b.fill) frame = &b;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->x2, 100);
    EXPECT_LE(frame->y2, 120);
    EXPECT_EQ(frame->y2 - frame->y1, 3 * 16 + 10);  // two lines and the page line
    host::SetImeCandidatesForTesting({}, 0);
}

}  // namespace

namespace {

// The boxes reach the screen through the graphics front end itself.
TEST_F(TextInputDrawTest, BoxesAreDrawnIntoTheDrawTarget) {
    SetGraphicsApiChoice(0);
    SetGraphicsStartScreen(200, 100, 32);
    ASSERT_EQ(InitializeGraphics(), 0);
    SetDrawTarget(-2);
    MemImg_FillRect(GetSoftwareBackScreen(), nullptr, 0);
    TEXT_INPUT_DRAW_HOOKS hooks = kRecorderHooks;
    hooks.GetDrawArea = &GetDrawArea;
    hooks.Draw2DBox = &Draw2DBox;
    SetTextInputDrawHooks(&hooks);
    const int h = Field(u"abc");
    ASSERT_EQ(DrawTextInputField(0, 0, h, 0), 0);
    // The cursor box after c: 2 wide, one font size high.
    const MEMIMG& screen = *GetSoftwareBackScreen();
    auto pixel = [&](int x, int y) {
        std::uint32_t v = 0;
        std::memcpy(&v, screen.Pixels + y * screen.Base->Pitch + x * 4, 4);
        return v;
    };
    const std::uint32_t cursor = ImeState.colors[TIC_FIELD_CURSOR];
    ASSERT_NE(cursor, 0u);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 30; ++x)
            EXPECT_EQ(pixel(x, y), x >= 24 && x < 26 && y < 16 ? cursor : 0u) << x << "," << y;
    SetTextInputDrawHooks(&kRecorderHooks);
    TerminateGraphics();
}

// With the hooks start-up installs, a field's text is measured and drawn by
// the font operations with the default font.
TEST_F(TextInputDrawTest, TheInstalledHooksDrawTheFieldsText) {
    SetGraphicsApiChoice(0);
    SetGraphicsStartScreen(200, 100, 32);
    ASSERT_EQ(InitializeGraphics(), 0);
    // Graphics start-up may have started the fonts already.
    const bool ownFonts = InitializeFontSystem() == 0;
    ASSERT_EQ(IsFontSystemInitialized(), 1);
    InstallInputHooks();
    SetDrawTarget(-2);
    MemImg_FillRect(GetSoftwareBackScreen(), nullptr, 0);
    const int h = Field(u"WWW");
    ASSERT_EQ(DrawTextInputField(0, 0, h, 0), 0);
    const MEMIMG& screen = *GetSoftwareBackScreen();
    const std::uint32_t text = ImeState.colors[TIC_FIELD_TEXT] & 0xFFFFFF;
    const int width = MeasureStringWidthW(u"WWW", 0, -1, GetDefaultFontHandle(), 0);
    ASSERT_GT(width, 8);
    int inked = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, screen.Pixels + y * screen.Base->Pitch + x * 4, 4);
            if ((v & 0xFFFFFF) != text) continue;
            // The cursor follows the text.
            if (y < 24 && x < width) ++inked;
            else if (y >= 24 || x >= width + 4) ++outside;
        }
    EXPECT_GT(inked, 20) << "the text is drawn where the field starts";
    EXPECT_EQ(outside, 0);
    SetTextInputDrawHooks(&kRecorderHooks);
    if (ownFonts) TerminateFontSystem();
    TerminateGraphics();
}

// A composition the input method reports with a selected span, through
// SDL's event queue: the span is the target clause, drawn in the target
// colours and underlined thicker, the clauses before and after it thinner.
// The golden holds the field's pixels by colour (the characters themselves
// go to the recorder, so no font's shapes enter it).
TEST_F(TextInputDrawTest, ASelectedClauseIsDrawnAsTheTargetClause) {
    SetGraphicsApiChoice(0);
    SetGraphicsStartScreen(48, 20, 32);
    ASSERT_EQ(InitializeGraphics(), 0);
    SetDrawTarget(-2);
    MemImg_FillRect(GetSoftwareBackScreen(), nullptr, 0);
    TEXT_INPUT_DRAW_HOOKS hooks = kRecorderHooks;
    hooks.GetDrawArea = &GetDrawArea;
    hooks.Draw2DBox = &Draw2DBox;
    SetTextInputDrawHooks(&hooks);
    const int h = Field(u"x");
    const auto edit = [&](const char* text, int start, int length) {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        e.edit.windowID = host::SdlWindowIdForTesting(window);
        std::strcpy(e.edit.text, text);
        e.edit.start = start;
        e.edit.length = length;
        host::InjectSdlEvent(e);
        Pump();
    };
    edit("abcd", 1, 2);
    ASSERT_EQ(IsImeComposing(), 1);
    ASSERT_EQ(ImeState.clauseCount, 4);
    EXPECT_EQ(ImeState.clauses[1], 1u);
    EXPECT_EQ(ImeState.clauses[2], 3u);
    EXPECT_EQ(ImeState.clauses[3], 4u);
    ASSERT_EQ(ImeState.attributeCount, 4);
    EXPECT_EQ(ImeState.compositionCursor, 1);
    ASSERT_EQ(DrawTextInputField(0, 0, h, 0), 0);
    const MEMIMG& screen = *GetSoftwareBackScreen();
    const std::uint32_t* c = ImeState.colors;
    const struct {
        std::uint32_t color;
        char mark;
    } marks[] = {
        {c[TIC_COMPOSITION_BACK], 'Y'}, {c[TIC_TARGET_CLAUSE_BACK], 'R'},
        {c[TIC_CLAUSE_LINE], 'U'},      {0, '.'},
    };
    std::string picture;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 48; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, screen.Pixels + y * screen.Base->Pitch + x * 4, 4);
            char mark = '?';
            for (const auto& m : marks)
                if ((v & 0xFFFFFF) == (m.color & 0xFFFFFF)) {
                    mark = m.mark;
                    break;
                }
            picture += mark;
        }
        picture += '\n';
    }
    std::string golden;
    for (int y = 0; y < 16; ++y) golden += "........YYYYYYYYRRRRRRRRRRRRRRRRYYYYYYYY........\n";
    golden += "................................................\n";
    golden += "........UUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUU........\n";
    golden += "................UUUUUUUUUUUUUUUU................\n";
    golden += "................................................\n";
    EXPECT_EQ(picture, golden);
    // The target clause's characters in its colours, the others in the
    // composition's.
    const Recorder::Char* b = CharOf(u'b');
    const Recorder::Char* d = CharOf(u'd');
    ASSERT_TRUE(b && d);
    EXPECT_EQ(b->color, c[TIC_TARGET_CLAUSE_TEXT]);
    EXPECT_EQ(d->color, c[TIC_COMPOSITION_TEXT]);
    // A selection reaching past the text is cut at its end: one target
    // clause from the cursor to the end.
    edit("abcd", 2, 9);
    ASSERT_EQ(ImeState.clauseCount, 3);
    EXPECT_EQ(ImeState.clauses[1], 2u);
    EXPECT_EQ(ImeState.clauses[2], 4u);
    EXPECT_EQ(ImeState.attributes[3], 1);
    edit("abcd", 7, 3);
    EXPECT_EQ(ImeState.clauseCount, 2);
    EXPECT_EQ(ImeState.compositionCursor, 4);
    // Reconversion is refused: the window answers 0.
    EXPECT_EQ(HandleImeMessage(window, host::WM_IME_REQUEST, host::IMR_RECONVERTSTRING, 0), 0);
    SetTextInputDrawHooks(&kRecorderHooks);
    TerminateGraphics();
}

}  // namespace
