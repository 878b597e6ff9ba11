// Drawing a text input field and the input method's composition with its
// candidate window, one character at a time, through the drawing hooks.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "vudav/base/win_api.h"
#include "vudav/input/input_internal.h"
#include "vudav/input/text_input.h"
#include "vudav/input/text_input_internal.h"

namespace VuDav {

namespace {

// Zeroed until SetTextInputDrawHooks installs a table; every drawing path checks Ready before it
// calls any of these pointers.
TEXT_INPUT_DRAW_HOOKS g_draw{};

// All six hooks must be set. A table with only some of them set counts as not installed, so
// nothing is drawn.
bool Ready() {
    return g_draw.GetDrawArea && g_draw.Draw2DBox && g_draw.GetDefaultFontHandle && g_draw.GetFontHandleSize &&
           g_draw.MeasureStringWidthW && g_draw.DrawStringWithFontW;
}

// A high surrogate is paired into a 2-unit character only when another unit follows it inside the
// length. A lone one at the end counts as 1 unit.
bool High(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// One laid-out character. The final entry has units 0 and marks the end of the text. Line counts
// from 0 at the layout's first unit, not at the text's start.
struct Placed {
    int unit, units;  // where the character starts and its length
    int x, y, width;
    int line;
};

// Characters of text[from, length) laid out left to right from (x, y); a
// line break or a character passing `right` goes to the next line at
// lineStart.
std::vector<Placed> Layout(const char16_t* text, int from, int length, int x, int y, int lineStart, int right,
                           int lineHeight, int font) {
    std::vector<Placed> out;
    int cx = x, cy = y, line = 0;
    // A character wraps only when it passes right and does not already start a line. Example: with
    // lineStart 0 and right 100, a 16-wide character at cx 90 moves to x 0 on the next line. A
    // 120-wide character at cx 0 stays there, so the loop cannot wrap forever.
    for (int p = from; p < length;) {
        const int units = (High(text[p]) && p + 1 < length) ? 2 : 1;
        // A line break gets a zero-width entry at the current position. Cursor lookup can then
        // land on it before the next line starts.
        if (text[p] == 10) {
            out.push_back({p, 1, cx, cy, 0, line});
            cx = lineStart;
            cy += lineHeight;
            ++line;
            p += 1;
            continue;
        }
        const int w = g_draw.MeasureStringWidthW(text + p, units, font);
        if (cx + w > right && cx > lineStart) {
            cx = lineStart;
            cy += lineHeight;
            ++line;
        }
        out.push_back({p, units, cx, cy, w, line});
        cx += w;
        p += units;
    }
    // Because this end entry has unit == length, a cursor at the end of the text resolves to it in
    // CursorAt.
    out.push_back({length, 0, cx, cy, 0, line});  // where the text ends
    return out;
}

// Where the cursor stands: before the character at `unit`, or after the last.
void CursorAt(const std::vector<Placed>& placed, int unit, int x, int y, int* cx, int* cy, int* line) {
    *cx = x, *cy = y, *line = 0;
    for (const Placed& p : placed) {
        // The first entry at or past the unit gives the position. A cursor inside a surrogate pair
        // therefore lands on the character after the pair. When the loop finds no such entry, the
        // end of the last entry is used.
        if (p.unit >= unit) {
            *cx = p.x, *cy = p.y, *line = p.line;
            return;
        }
        *cx = p.x + p.width, *cy = p.y, *line = p.line;
    }
}

void DrawChar(const char16_t* text, int units, int x, int y, std::uint32_t color, std::uint32_t edge, int font) {
    // The character is copied into a terminated buffer because the drawing hook takes no length.
    char16_t c[3] = {text[0], units > 1 ? text[1] : char16_t{0}, 0};
    g_draw.DrawStringWithFontW(x, y, c, color, font, edge);
}

// A box w wide that continues on the next line when it passes the right edge.
void WrappedBox(int x, int y, int w, int h, int right, int lineStart, int lineHeight, std::uint32_t color) {
    // At most two pieces are drawn. Example: x 99, w 2, right 100 gives 99..100 here and
    // lineStart..lineStart+1 on the next line. A box starting at or past right is drawn whole.
    if (x + w <= right || x >= right) {
        g_draw.Draw2DBox(x, y, x + w, y + h, color, 1);
        return;
    }
    g_draw.Draw2DBox(x, y, right, y + h, color, 1);
    g_draw.Draw2DBox(lineStart, y + lineHeight, lineStart + (x + w - right), y + lineHeight + h, color, 1);
}

int DrawCandidates(const host::RECT& area, int left, int cursorY, int compositionTop, int size, int font,
                   int maxLines) {
    const auto* list = static_cast<const host::CANDIDATELIST*>(ImeState.candidateList);
    // The list's 24-byte header must be present and hold at least one candidate.
    if (!list || ImeState.candidateListSize < 24 || list->dwCount == 0) return 0;
    const auto* base = static_cast<const char*>(ImeState.candidateList);
    const int count = static_cast<int>(list->dwCount);
    // The offset table must fit in the block. The product is 64-bit so a huge count cannot
    // overflow the check.
    if (24 + 4LL * count > ImeState.candidateListSize) return 0;
    auto candidate = [&](int i) -> const char16_t* {
        const auto offset = list->dwOffset[i];
        // An offset too close to the block's end yields an empty candidate, which later counts as
        // having no text.
        if (offset + 2 > static_cast<std::uint32_t>(ImeState.candidateListSize)) return u"";
        return reinterpret_cast<const char16_t*>(base + offset);
    };
    // Each candidate line is one font size tall, with a third of it as padding around the window.
    const int k = size, pad = size / 3;
    const int areaHeight = area.bottom - area.top;
    int n = std::max(1, maxLines);
    // The page shrinks so its lines, the page line and the padding fit the area. Example: size 30,
    // pad 10, height 150 gives (150-20)/30-1 = 3 lines.
    if ((n + 1) * k + 2 * pad > areaHeight) n = std::max(1, (areaHeight - 2 * pad) / k - 1);
    const int selection = std::clamp(static_cast<int>(list->dwSelection), 0, count - 1);
    // Pages start at multiples of n. Example: selection 7 with n 5 shows candidates 5 to 9, or
    // fewer at the list's end.
    const int start = selection - selection % n;
    const int shown = std::min(n, count - start);
    std::vector<std::u16string> lines;
    bool any = false;
    for (int i = 0; i < shown; ++i) {
        std::u16string line;
        char number[16];
        // Numbers restart at 1 on each page.
        std::snprintf(number, sizeof number, "%d:", i + 1);
        for (const char* c = number; *c; ++c) line += static_cast<char16_t>(*c);
        const char16_t* text = candidate(start + i);
        // Bounded by the list's own block.
        const char16_t* end = reinterpret_cast<const char16_t*>(base + ImeState.candidateListSize);
        for (const char16_t* c = text; c < end && *c; ++c) line += *c;
        // Only a candidate with text beyond its number counts. A page of empty candidates draws
        // nothing.
        any = any || line.size() > std::string(number).size();
        lines.push_back(line);
    }
    if (!any) return 0;
    char page[32];
    // The page line shows the selection's position out of the whole count. It is right-aligned
    // under the widest line.
    std::snprintf(page, sizeof page, "%d/%d", selection + 1, count);
    std::u16string pageLine;
    for (const char* c = page; *c; ++c) pageLine += static_cast<char16_t>(*c);
    int widest = 0;
    for (const auto& l : lines) widest = std::max(widest, g_draw.MeasureStringWidthW(l.c_str(), static_cast<int>(l.size()), font));
    const int pageWidth = g_draw.MeasureStringWidthW(pageLine.c_str(), static_cast<int>(pageLine.size()), font);
    widest = std::max(widest, pageWidth);
    const int width = widest + 2 * pad;
    const int height = (shown + 1) * k + 2 * pad;
    // The window goes one and a half lines below the cursor's top. When that overflows, it goes
    // above the composition's first line if that fits, else against the area's bottom. The
    // horizontal position is clamped only at the right edge.
    int x = left, y = cursorY + k + k / 2;
    if (y + height > area.bottom) {
        if (compositionTop - height >= area.top) y = compositionTop - height;
        else y = area.bottom - height;
    }
    if (x + width > area.right) x = area.right - width;
    const std::uint32_t* c = ImeState.colors;
    // The fill is drawn first, then the outline over it.
    g_draw.Draw2DBox(x, y, x + width, y + height, c[TIC_CANDIDATE_BACK], 1);
    g_draw.Draw2DBox(x, y, x + width, y + height, c[TIC_CANDIDATE_FRAME], 0);
    for (int i = 0; i < shown; ++i) {
        const bool selected = start + i == selection;
        g_draw.DrawStringWithFontW(x + pad, y + pad + i * k, lines[i].c_str(),
                                   c[selected ? TIC_SELECTED_CANDIDATE_TEXT : TIC_CANDIDATE_TEXT], font,
                                   c[selected ? TIC_SELECTED_CANDIDATE_EDGE : TIC_CANDIDATE_TEXT_EDGE]);
    }
    g_draw.DrawStringWithFontW(x + pad + widest - pageWidth, y + pad + shown * k, pageLine.c_str(),
                               c[TIC_CANDIDATE_TEXT], font, c[TIC_CANDIDATE_TEXT_EDGE]);
    // The input method pages as the window shows.
    const host::HWND window = InputHooks().MainWindow ? InputHooks().MainWindow() : nullptr;
    if (window && WinAPIData.ImmNotifyIME && WinAPIData.ImmGetContext) {
        if (const host::HIMC context = WinAPIData.ImmGetContext(window)) {
            // The input method is told the page size and start that were drawn, so its paging keys
            // move through the same pages.
            WinAPIData.ImmNotifyIME(context, host::NI_SETCANDIDATE_PAGESIZE, 0, static_cast<host::DWORD>(n));
            WinAPIData.ImmNotifyIME(context, host::NI_SETCANDIDATE_PAGESTART, 0, static_cast<host::DWORD>(start));
            if (WinAPIData.ImmReleaseContext) WinAPIData.ImmReleaseContext(window, context);
        }
    }
    return 0;
}

// The draw area and the default font's measures; false when nothing can be
// drawn.
struct DrawSetup {
    host::RECT area{};
    int font = 0, size = 0, lineHeight = 0;
};
// Line height adds three tenths of the size in whole tenths. Example: size 16 gives 19, size 9
// gives 9.
bool BeginDraw(DrawSetup* d) {
    if (!Ready()) return false;
    g_draw.GetDrawArea(&d->area);
    if (d->area.right <= d->area.left || d->area.bottom <= d->area.top) return false;
    d->font = g_draw.GetDefaultFontHandle();
    d->size = g_draw.GetFontHandleSize(d->font);
    d->lineHeight = d->size + (d->size / 10) * 3;
    return true;
}

}  // namespace

void SetTextInputDrawHooks(const TEXT_INPUT_DRAW_HOOKS* hooks) { g_draw = hooks ? *hooks : TEXT_INPUT_DRAW_HOOKS{}; }

int DrawImeComposition(int x, int y, int candidateFlag, int maxLines) {
    IME_STATE& s = ImeState;
    // Without hooks, with the input method off or closed, or with no composition, this returns 0
    // without drawing. -1 means only an empty draw area.
    if (!Ready() || !s.enabled || !s.open || !s.composition[0]) return 0;
    DrawSetup d;
    if (!BeginDraw(&d)) return -1;
    const host::RECT& area = d.area;
    const int font = d.font, size = d.size, lineHeight = d.lineHeight;
    int length = 0;
    while (length < 511 && s.composition[length]) ++length;
    const std::vector<Placed> placed =
        Layout(s.composition, 0, length, x, y, area.left, area.right, lineHeight, font);
    const std::uint32_t* c = s.colors;
    for (const Placed& p : placed) {
        if (p.units == 0) continue;
        // Attributes are indexed by unit, and value 1 marks the target clause.
        const bool target = p.unit < s.attributeCount && s.attributes[p.unit] == 1;
        const std::uint32_t back = c[target ? TIC_TARGET_CLAUSE_BACK : TIC_COMPOSITION_BACK];
        // A target clause uses its own background as edge. Other text uses the composition edge
        // colour only once that colour has been set.
        const std::uint32_t edge =
            target ? c[TIC_TARGET_CLAUSE_BACK] : (s.compositionEdgeSet ? c[TIC_COMPOSITION_TEXT_EDGE] : back);
        g_draw.Draw2DBox(p.x, p.y, p.x + p.width, p.y + size, back, 1);
        DrawChar(s.composition + p.unit, p.units, p.x, p.y,
                 c[target ? TIC_TARGET_CLAUSE_TEXT : TIC_COMPOSITION_TEXT], edge, font);
    }
    // The composition cursor, before its character or after the last.
    int cursorUnit = 0;
    // The cursor counts characters and is converted to units. Example: "a", a surrogate pair, then
    // "b" with cursor 2 gives unit 3.
    for (int chars = 0; cursorUnit < length && chars < s.compositionCursor; ++chars)
        cursorUnit += (High(s.composition[cursorUnit]) && cursorUnit + 1 < length) ? 2 : 1;
    int cx, cy, cline;
    CursorAt(placed, cursorUnit, x, y, &cx, &cy, &cline);
    if (s.candidateList) g_draw.Draw2DBox(cx, cy, cx + 2, cy + size, c[TIC_COMPOSITION_CURSOR], 1);
    // Clause underlines, under each clause's characters line by line.
    const int u = size / 10;
    const int w = 4 * std::max(1, size / 20);
    // The clause table holds boundaries, so clauseCount entries describe clauseCount-1 clauses.
    for (int k = 0; k + 1 < s.clauseCount; ++k) {
        const int from = static_cast<int>(s.clauses[k]), to = static_cast<int>(s.clauses[k + 1]);
        int width = 0;
        for (const Placed& p : placed)
            if (p.unit >= from && p.unit < to) width += p.width;
        if (width <= w) continue;
        const int t = (from < s.attributeCount && s.attributes[from] == 1) ? 1 : 0;
        int lineLeft = -1, lineRight = 0, lineY = 0, line = -1;
        auto flush = [&] {
            if (lineLeft >= 0)
                g_draw.Draw2DBox(lineLeft, lineY + size + u, lineRight, lineY + size + (2 + t) * u,
                                 c[TIC_CLAUSE_LINE], 1);
            lineLeft = -1;
        };
        // Entries are gathered per layout line so a wrapped clause gets one underline per line.
        // Zero-width entries such as breaks and the end marker are skipped.
        for (const Placed& p : placed) {
            if (p.unit < from || p.unit >= to || p.width == 0) continue;
            if (p.line != line) {
                flush();
                line = p.line;
                lineLeft = p.x;
                lineY = p.y;
            }
            lineRight = p.x + p.width;
        }
        flush();
    }
    // The candidate window's own return value is not passed on.
    if (candidateFlag) DrawCandidates(area, cx, cy, placed.front().y, size, font, maxLines);
    return 0;
}

int DrawTextInputField(int x, int y, int handle, int candidateFlag) {
    TEXT_INPUT_FIELD* field = GetTextInputField(handle);
    DrawSetup d;
    // -1 when the handle is invalid, the field is completed, or nothing can be drawn.
    if (!field || field->completed || !BeginDraw(&d)) return -1;
    TEXT_INPUT_FIELD& f = *field;
    const host::RECT& area = d.area;
    const int font = d.font, size = d.size, lineHeight = d.lineHeight;
    x = std::max(x, static_cast<int>(area.left));
    y = std::max(y, static_cast<int>(area.top));
    // Wrapped lines start under x, unless x is already at or past the right edge; then they start
    // at the area's left.
    const int lineStart = x < area.right ? x : static_cast<int>(area.left);
    // At least one line counts as visible, even when y is at the bottom.
    const int visible = std::max(1, (static_cast<int>(area.bottom) - y) / std::max(1, lineHeight));
    // Scrolling: from the start when everything fits, else so that the
    // cursor's line is the last one shown.
    auto cursorLine = [&](int from) {
        const auto placed = Layout(f.text, from, f.length, x, y, lineStart, area.right, lineHeight, font);
        int cx, cy, line;
        CursorAt(placed, f.cursor, x, y, &cx, &cy, &line);
        // Both lines are counted from the layout's first unit: the cursor's line and the text's
        // last line.
        return std::pair<int, int>(line, placed.back().line);
    };
    // When the whole text fits from its start, any earlier scrolling is dropped.
    if (cursorLine(0).second < visible) {
        f.firstDrawnUnit = 0;
    } else {
        // A cursor moved above the first drawn unit pulls the view back to it.
        if (f.cursor < f.firstDrawnUnit) f.firstDrawnUnit = f.cursor;
        const int last = visible == 1 ? 0 : visible - 1;
        // The start advances one character at a time, with a fresh layout each step, until the
        // cursor's line is within the visible lines.
        while (f.firstDrawnUnit < f.cursor && cursorLine(f.firstDrawnUnit).first > last)
            f.firstDrawnUnit += (High(f.text[f.firstDrawnUnit]) && f.firstDrawnUnit + 1 < f.length) ? 2 : 1;
    }
    const auto placed = Layout(f.text, f.firstDrawnUnit, f.length, x, y, lineStart, area.right, lineHeight, font);
    const std::uint32_t* c = ImeState.colors;
    const int selA = std::min(f.selectionAnchor, f.selectionEnd), selB = std::max(f.selectionAnchor, f.selectionEnd);
    const bool selection = f.selectionAnchor >= 0 && f.selectionEnd >= 0 && selA != selB;
    for (const Placed& p : placed) {
        // Layout lines only grow downward, so the first character below the area ends drawing.
        if (p.y >= area.bottom) break;
        // Line breaks and the end marker are not drawn.
        if (p.units == 0 || f.text[p.unit] == 10) continue;
        const bool selected = selection && p.unit >= selA && p.unit < selB;
        if (selected) g_draw.Draw2DBox(p.x, p.y, p.x + p.width, p.y + size, c[TIC_SELECTION_BOX], 1);
        DrawChar(f.text + p.unit, p.units, p.x, p.y, c[selected ? TIC_SELECTED_TEXT : TIC_FIELD_TEXT],
                 c[selected ? TIC_SELECTED_TEXT_EDGE : TIC_FIELD_TEXT_EDGE], font);
    }
    // Only the active field draws its cursor and the composition. The composition starts at the
    // cursor, with up to 5 candidate lines.
    if (ImeState.activeField == handle) {
        int cx, cy, line;
        CursorAt(placed, f.cursor, x, y, &cx, &cy, &line);
        WrappedBox(cx, cy, 2, size, area.right, lineStart, lineHeight, c[TIC_FIELD_CURSOR]);
        DrawImeComposition(cx, cy, candidateFlag, 5);
    }
    return 0;
}

}  // namespace VuDav
