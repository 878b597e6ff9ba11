/*
 * Keeps a message text's state and the helpers the renderer uses with it. PrepareMessageText
 * copies the source into the working text and resets reveal, wait and pause state and the layout
 * lists; RenderMessageText calls it whenever the source has changed. During layout,
 * RecordLineMetrics fills per-line widths, tops and heights, which MeasureMessageText then reduces
 * to one width and height. Colours come from the system database through RebuildMessageColours,
 * and font sizes pass through ClampMessageFontSize's allowed steps.
 */
#include "runtime/presentation/message_text.h"

#include <algorithm>
#include <cstddef>

#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/message_renderer.h"
#include "runtime/state/screen_state.h"
#include "vudav/font/font.h"
#include "vudav/image/base_image_util.h"

namespace runtime {

namespace {
constexpr std::int32_t kTextColourType = 12;
}  // namespace

// Resets every field to its default, then sets the font library's default type and thickness.
void Message_Text::Construct() {
    *this = Message_Text();
    VuDav::SetDefaultFontType(34);
    VuDav::SetDefaultFontThickness(5);
}

// Replaces each string and list with an empty one.
void Message_Text::Destroy() {
    WorkText = std::string();
    SourceText = std::string();
    PreparedText = std::string();
    LineWidths = LineTops = LineHeights = LineEndX = Colours = std::vector<std::int32_t>();
    LaidOutGlyphs = std::vector<LaidOutGlyph>();
}

Message_Text CopyMessageText(const Message_Text& source) { return source; }

void PrepareMessageText(Message_Text& text) {
    text.PreparedText = text.SourceText;
    text.LineWidths.clear();
    text.LineTops.clear();
    text.LineHeights.clear();
    text.MaxLineWidth = 0;
    text.MaxLineEndX = 0;
    // ShowAll starts with a reveal count large enough to show the whole text.
    text.Revealed = text.ShowAll != 0 ? 1000000.0 : 0.0;
    text.WorkText = text.SourceText;
    text.LaidOutGlyphs.clear();
    text.WaitPos = text.WaitFrames = text.PausePos = text.HiddenBytes = 0;
    text.Paused = text.AutoClose = 0;
    // The head of a speed marker: with this cap the first frame's reveal ends
    // on it, and the speed it sets governs the rest.
    static const char kSpeedHead[] = {'\x01', '\x06', '\x0c'};
    // Example: with the speed marker at byte 9 and FrameFactor 1, the speed is capped at 300; the
    // result is never below 1.
    const std::size_t p = text.WorkText.find(std::string(kSpeedHead, 3));
    if (p != std::string::npos) {
        const double factor = FrameFactor > 0 ? FrameFactor : 1;
        text.Speed = std::max(1.0, std::min(text.Speed, static_cast<double>(p + 1) * 30.0 / factor));
    }
}

// At screen scale 2, sizes stay between 2 and 64, and some sizes move to a neighbour (4 to 3, 5 to
// 6). Otherwise sizes stay between 4 and 128 (at least 7 before version 220), and some step down
// (10 and 11 become 9).
std::int32_t ClampMessageFontSize(std::int32_t n) {
    const int version = GameDataVersion;
    if (ScreenScale == 2) {
        if (version < 220) n = std::min(n, 80);
        n = std::max(n, 2);
        switch (n) {
        case 4: n = 3; break;
        case 5: n = 6; break;
        case 9: n = 8; break;
        case 11: n = 10; break;
        case 13: n = 12; break;
        default: break;
        }
        return std::min(n, 128 / 2);
    }
    int smallest = 4;
    if (version < 220) n = std::min(n, 128), smallest = 7;
    n = std::max(n, smallest);
    switch (n) {
    case 8: n = 7; break;
    case 10:
    case 11: n = 9; break;
    case 13: n = 12; break;
    case 18: n = 17; break;
    case 22: n = 21; break;
    case 26: n = 25; break;
    default: break;
    }
    return std::min(n, 128);
}

// Widths are stored in font units as PenX*2/UnitDivisor: PenX 40 with UnitDivisor 4 gives 20. A
// line's width and end only grow, while its top and height are overwritten on each call.
void RecordLineMetrics(Message_Text& text, std::int32_t lineHeight) {
    if (text.LineIndex < 0) return;
    const std::size_t line = static_cast<std::size_t>(text.LineIndex);
    // Called for every character laid out: the lists are grown only when a
    // line is new to one of them.
    if (text.LineWidths.size() <= line || text.LineTops.size() <= line || text.LineHeights.size() <= line ||
        text.LineEndX.size() <= line) {
        for (std::vector<std::int32_t>* v : {&text.LineWidths, &text.LineTops, &text.LineHeights, &text.LineEndX})
            if (v->size() <= line) v->resize(line + 1, 0);
    }
    const std::int32_t divisor = text.UnitDivisor != 0 ? text.UnitDivisor : 1;
    const std::int32_t w = text.PenX * 2 / divisor;
    if (text.LineWidths[line] < w) {
        text.LineWidths[line] = w;
        text.LineEndX[line] = text.PenX;
        text.MaxLineWidth = std::max(text.MaxLineWidth, w);
        text.MaxLineEndX = std::max(text.MaxLineEndX, text.PenX);
    }
    text.LineTops[line] = text.PenY * 2 / divisor;
    text.LineHeights[line] = lineHeight;
}

std::int32_t GetMessageColour(const Message_Text& text, std::int32_t index) {
    if (index >= 0 && static_cast<std::size_t>(index) < text.Colours.size())
        return text.Colours[static_cast<std::size_t>(index)];
    // An index outside the colour list gives the colour packed from 0, 0, 0.
    return static_cast<std::int32_t>(VuDav::PackScreenColor(0, 0, 0));
}

std::int32_t GetMessageFontThickness() { return GameScreenState.screenSettings[2]; }
std::int32_t GetMessageFontSize() { return GameScreenState.defaultFontSize; }
std::int32_t GetRubyFontSize() { return GameScreenState.mapSettings[3]; }
std::int32_t GetTextShadowOffset() { return GameScreenState.messageValue; }
std::int32_t GetSpeedCodeDefault() { return GameScreenState.messageSettings[1]; }

// Runs a layout pass, then gives the widest line's width and the lowest line bottom as the height.
// Null outputs are skipped.
void MeasureMessageText(Message_Text& text, std::int32_t* width, std::int32_t* height) {
    RenderMessageText(text, false, 0.0, 1.0, 1.0);
    std::int32_t w = 0, h = 0;
    for (std::int32_t v : text.LineWidths) w = std::max(w, v);
    const std::size_t lines = std::min(text.LineTops.size(), text.LineHeights.size());
    for (std::size_t i = 0; i < lines; ++i) h = std::max(h, text.LineTops[i] + text.LineHeights[i]);
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
}

void RebuildMessageColours(Message_Text& text) {
    text.ColoursDirty = 0;
    // Builds one colour per record of the text-colour type; a negative count gives an empty list.
    const std::int32_t count = std::max(0, GetDBDataCount(SystemDB, kTextColourType));
    text.Colours.assign(static_cast<std::size_t>(count), 0);
    for (std::int32_t i = 0; i < count; ++i) {
        // Negative colour components are raised to 0.
        const int r = std::max(0, GetDBInt(SystemDB, kTextColourType, i, 0));
        const int g = std::max(0, GetDBInt(SystemDB, kTextColourType, i, 1));
        const int b = std::max(0, GetDBInt(SystemDB, kTextColourType, i, 2));
        text.Colours[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(VuDav::PackScreenColor(r, g, b));
    }
}

}  // namespace runtime
