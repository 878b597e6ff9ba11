/*
 * Walks a message's working text byte by byte, either measuring it (the layout pass, which records
 * each line's width, top and height and each glyph's width) or drawing as much as the reveal count
 * has reached. RenderMessageText resets the text's pen, font and colour state and fills a Walk
 * with the call's constants. Run then reads one character at a time: marker bytes go to Marker,
 * which changes walk or text state or places rubies, icons and images; newlines go to LineFeed;
 * other characters go to Glyph. Every draw and measure goes through g_library, a table of function
 * pointers that SetMessageDrawLibrary can swap.
 */
#include "runtime/presentation/message_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/graphic_requests.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/screen_state.h"
#include "vudav/base/charcode.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"

namespace runtime {

namespace {

// The default table forwards each entry to the VuDav call and adds that library's fixed trailing
// arguments.
const MessageDrawLibrary kLibrary = {
    [](int x, int y, const char* text, std::uint32_t colour, int font, std::uint32_t edge) {
        return VuDav::DrawStringWithFont(x, y, text, colour, font, edge, 0);
    },
    [](float x, float y, double sx, double sy, const char* text, std::uint32_t colour, int font, std::uint32_t edge) {
        return VuDav::DrawScaledStringWithFont(x, y, sx, sy, text, colour, font, edge, 0);
    },
    [](int x, int y, double sx, double sy, double angle, const char* text, std::uint32_t colour, int font,
       std::uint32_t edge) {
        // The transformed call takes the text last, with two zero arguments after the scales.
        return VuDav::DrawTransformedStringWithFont(x, y, sx, sy, 0.0, 0.0, angle, colour, font, edge, 0, text);
    },
    [](const char* text, int length, int font) { return VuDav::MeasureStringWidth(text, length, font, 0); },
    [](int x1, int y1, int x2, int y2, int graph) { return VuDav::DrawGraphStretched(x1, y1, x2, y2, graph, 1); },
    [](int x, int y, double sx, double sy, double angle, int graph) {
        return VuDav::DrawGraphRotatedXY(x, y, 0, 0, sx, sy, angle, graph, 1, 0, 0);
    },
    [] { return VuDav::GetUseHardwareFlag(); },
    [](int font) { return VuDav::CheckFontHandle(font) != 0 && VuDav::GetFontUsesTextureCache(font) == 1 ? 1 : 0; },
    [](int filter) { return VuDav::SetDrawTextureFilter(filter); },
};
// Points at the default table until SetMessageDrawLibrary replaces it.
const MessageDrawLibrary* g_library = &kLibrary;

// Means no line-spacing marker has set spaceOverride, so LineFeed uses the game's spacing setting
// instead.
constexpr std::int32_t kNoSpaceOverride = -1000000;

// A payload number: digit bytes holding their part plus 14, the first the
// most significant, in base 64. Digits the marker does not hold count 0.
std::int32_t Digits(std::string_view payload, std::size_t count) {
    std::int32_t v = 0;
    // Example: payload bytes 15 and 16 with count 2 give 1*64 + 2 = 66; with count 3 the missing
    // third digit counts 0, giving 66*64 = 4224.
    for (std::size_t i = 0; i < count; ++i)
        v = v * 64 + (i < payload.size() ? static_cast<std::uint8_t>(payload[i]) - 14 : 0);
    return v;
}
// Returns the raw byte; each caller subtracts its own bias.
std::int32_t FirstByte(std::string_view payload) { return payload.empty() ? 0 : static_cast<std::uint8_t>(payload[0]); }

// Whether the payload of a marker code counts as hidden (no reveal unit);
// icon payloads are reveal units.
bool HiddenPayload(int code) { return code != 22 && code != 31; }

bool IsMarkerCode(int code) {
    // Codes outside this set are not handled as markers by Marker.
    return code >= 1 && code <= 41 && code != 8 && code != 10 && code != 13;
}

// State of one pass over t.WorkText; `draw` chooses drawing over layout. Pen position, colour and
// font size live in `t`, while spacing, alignment, shadow and icon scale set by markers live here
// and last for the rest of the pass.
struct Walk {
    Message_Text& t;
    bool draw;
    double angle, sx, sy;
    int typeSet;
    int itemCount = 0;
    // The current line's height in font units: raised by glyphs, pictures and size markers, and
    // reset or reseeded by LineFeed.
    std::int32_t d = 0;
    // Letter spacing from marker 7, taken off each advance after scaling by UnitDivisor/2.
    std::int32_t spacing = 0;
    std::int32_t spaceOverride = kNoSpaceOverride;
    std::int32_t lineStartX = 0;
    // Set from markers 19 to 21 as 0, 1 or 2. AlignOffset multiplies the line's slack by half of
    // this, so 1 shifts a line by half its slack and 2 by all of it.
    int alignment = 0;
    // Set by marker 32 and cleared by marker 11. While set, a draw pass raises Revealed with each
    // character instead of stopping at it.
    bool instant = false;
    std::int32_t shadow = 0;
    std::int32_t iconPercent = 100;
    // Vertical pixel-unit factor for glyph and picture offsets; RenderMessageText sets it from the
    // version, screen scale and text scale.
    std::int32_t U = 2;
    // Constants of the call.
    int S = 1, P = 100, V = 0, T = 32, W = 0, H = 0;
    // t0 is a game setting that LineFeed caps at 32 and uses as a fraction of 32 for line spacing.
    int g = 0, messageSpacing = 0, choiceSpacing = 0, t0 = 32;

    std::size_t Size() const { return t.WorkText.size(); }
    std::size_t Pos() const { return static_cast<std::size_t>(t.ReadPos); }

    // The font of the last request, asked again only when the settings
    // change: only a request for other settings can empty the cache.
    int fontKey[5] = {-1, -1, -1, -1, -1};
    int lastFont = -1;
    int GlyphFont() {
        // The size in the key is scaled by UnitDivisor/2. For example, FontSize 16 with
        // UnitDivisor 4 asks for size 32.
        const int key[5] = {t.FontFamily, t.FontSize * t.UnitDivisor / 2, GetMessageFontThickness(), t.EdgeSize,
                            typeSet};
        if (!std::equal(key, key + 5, fontKey)) {
            lastFont = GetMessageFontHandle(key[0], key[1], key[2], key[3], key[4]);
            std::copy(key, key + 5, fontKey);
        }
        return lastFont;
    }
    double AlignOffset() const {
        // Returns 0 while alignment is off or the current line has no end recorded yet.
        if (alignment == 0 || t.LineIndex < 0 || static_cast<std::size_t>(t.LineIndex) >= t.LineEndX.size()) return 0.0;
        // Example: MaxLineEndX 300, this line's end 200, sx 1 and alignment 1 give floor(50) = 50.
        return std::floor(sx * (t.MaxLineEndX - t.LineEndX[static_cast<std::size_t>(t.LineIndex)]) * alignment * 0.5);
    }

    // One string draw by the call the angle and scales choose.
    int DrawText(double penX, double penY, const char* text, std::uint32_t colour, int font, std::uint32_t edge) {
        const double a = AlignOffset();
        if (angle != 0.0) {
            // Rotates the scaled pen position plus the alignment shift, then adds the origin, so
            // the text turns about t.OriginX and t.OriginY.
            const double X = sx * penX + a, Y = sy * penY;
            const int x = static_cast<int>(std::floor(std::cos(angle) * X - std::sin(angle) * Y + t.OriginX));
            const int y = static_cast<int>(std::floor(std::sin(angle) * X + std::cos(angle) * Y + t.OriginY));
            return g_library->drawTransformedString(x, y, sx, sy, angle, text, colour, font, edge);
        }
        const double x = t.OriginX + a + sx * penX, y = t.OriginY + sy * penY;
        // Only unscaled, unrotated text uses the integer-position call; any scale goes through the
        // float call.
        if (sx == 1.0 && sy == 1.0)
            return g_library->drawString(static_cast<int>(x), static_cast<int>(y), text, colour, font, edge);
        return g_library->drawScaledString(static_cast<float>(x), static_cast<float>(y), sx, sy, text, colour, font,
                                           edge);
    }
    // The shadow copy (when on) and the text; the text's result.
    int DrawWithShadow(double penX, double penY, const char* text, int font) {
        if (shadow > 0) {
            // The shadow uses one colour for both its text and its edge.
            const auto c = static_cast<std::uint32_t>(GetMessageColour(t, t.ShadowColourIndex));
            // The shadow lies `shadow` screen pixels off, whatever the scale.
            DrawText(penX + shadow / (sx != 0.0 ? sx : 1.0), penY + shadow / (sy != 0.0 ? sy : 1.0), text, c, font, c);
        }
        return DrawText(penX, penY, text, static_cast<std::uint32_t>(GetMessageColour(t, t.ColourIndex)), font,
                        static_cast<std::uint32_t>(GetMessageColour(t, t.EdgeColourIndex)));
    }

    // The byte length of the character at `at`, bounded by the text.
    std::size_t CharLength(std::size_t at) const {
        // A zero or negative length from the library counts as 1 byte. The result is cut to the
        // bytes left, so `at` must be below Size().
        const int n = VuDav::GetCharByteLength(VuDav::CHARCODE_UTF8, t.WorkText.data() + at);
        return std::clamp<std::size_t>(n > 0 ? static_cast<std::size_t>(n) : 1, 1, Size() - at);
    }
    std::int32_t Measure(const std::string& ch, int font) {
        return g_library->measureString(ch.c_str(), static_cast<int>(ch.size()), font);
    }

    // The width of the character at `at`: the layout pass measures and keeps
    // it; a draw pass takes the kept one when it was measured in the same
    // font, with the same library and no font change since.
    bool reuseWidths = false;
    std::size_t laidOutCursor = 0;
    // The layout pass appends (position, font, width) in reading order, so positions ascend. The
    // draw pass moves a cursor forward only, which works because it also reads forward. A skipped
    // position or a different font falls back to measuring.
    std::int32_t GlyphWidth(const std::string& ch, int font, std::size_t at) {
        const auto position = static_cast<std::int32_t>(at);
        if (!draw) {
            const std::int32_t w = Measure(ch, font);
            t.LaidOutGlyphs.push_back({position, font, w});
            return w;
        }
        // Handles of 0 or below are never looked up in the kept list.
        if (reuseWidths && font > 0 && MessageFontGeneration() == t.LaidOutFontGeneration) {
            const auto& kept = t.LaidOutGlyphs;
            while (laidOutCursor < kept.size() && kept[laidOutCursor].position < position) ++laidOutCursor;
            if (laidOutCursor < kept.size() && kept[laidOutCursor].position == position &&
                kept[laidOutCursor].font == font)
                return kept[laidOutCursor].width;
        }
        return Measure(ch, font);
    }

    void LineFeed() {
        // Each new line starts at lineStartX, which marker 38 sets.
        t.PenX = lineStartX;
        // The line's height is added only above version 202 or when the line placed something.
        if (V > 202 || itemCount != 0) {
            // An empty message line above version 202 still advances by one font size.
            if (t.ChoiceMode == 0 && d == 0 && V > 202) d = t.FontSize;
            // Example: d 16 with UnitDivisor 2 moves the pen down 16.
            t.PenY += t.UnitDivisor * d / 2;
        }
        const auto last = static_cast<std::size_t>(std::max(0, t.LineIndex));
        // Line spacing is added only after a line whose recorded height is not zero.
        if (last < t.LineHeights.size() && t.LineHeights[last] != 0) {
            const int tt = std::min(t0, 32);
            const int b = t.ChoiceMode != 0 ? choiceSpacing : messageSpacing;
            // Example: messageSpacing 8 with t0 16 adds (8*16/32) * UnitDivisor/2 = 4 when
            // UnitDivisor is 2. An override of 6 with UnitDivisor 2 adds (6*16)/32 = 3.
            t.PenY += spaceOverride == kNoSpaceOverride ? (b * tt / 32) * t.UnitDivisor / 2
                                                        : ((t.UnitDivisor * spaceOverride / 2) * tt) / 32;
        }
        t.LineIndex += 1;
        const auto line = static_cast<std::size_t>(std::max(0, t.LineIndex));
        // In choice mode the height list only grows to cover lines already passed, and d restarts
        // at 0, so the new line's height comes from its content alone.
        if (t.ChoiceMode != 0) {
            if (t.LineHeights.size() < line) t.LineHeights.resize(line, 0);
            d = 0;
            return;
        }
        if (t.LineHeights.size() < line + 1) t.LineHeights.resize(line + 1, 0);
        d = t.FontSize;
        // The layout pass seeds the new line's recorded height with the current font size.
        if (!draw) t.LineHeights[line] = t.FontSize * t.UnitDivisor / 2;
    }

    // Places one character of `n` bytes found at byte `at`. It draws the character when drawing,
    // then advances the pen by its measured width.
    void Glyph(const std::string& ch, std::size_t n, std::size_t at) {
        d = std::max(d, t.FontSize);
        const int font = GlyphFont();
        ++itemCount;
        if (draw) {
            bool visible = true;
            // A rotated glyph skips the bounds test and is always treated as visible.
            if (angle == 0.0) {
                const double xv = t.OriginX + AlignOffset() + std::floor(sx * t.PenX);
                const double yv = t.OriginY + std::floor(sy * (t.PenY - t.FontSize + d));
                // The bounds use W/S and H/S with integer division times S, plus a margin of the
                // scaled font size and two tiles.
                visible = yv < S * (H / S) && yv > -(std::floor(t.FontSize * sy) + 2 * T) * S &&
                          xv > -(std::floor(t.FontSize * sx) + 2 * T) * S && xv < S * (W / S);
            }
            // A glyph off the screen is neither checked nor drawn.
            if (visible && g_library->drawsOnDevice() != 0 && g_library->fontCachesOnTexture(font) == 0) {
                // Reports the character and font size in an error window. It returns before the
                // pen moves, so the glyph adds no width.
                ShowErrorWindow(false,
                                FormatUIText(u"次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d",
                                             ch.c_str(), t.FontSize),
                                "", "");
                return;
            }
            if (visible) {
                // Lowers a smaller glyph onto the line's baseline. Example: d 24, FontSize 16 and
                // U 2 give 8.
                const double y0 = (d - t.FontSize) * U / 2;
                if (DrawWithShadow(t.PenX, t.PenY + y0, ch.c_str(), font) == -1)
                    ShowErrorWindow(false, "Can't Draw Message.", t.SourceText, ch);
            }
        }
        const std::int32_t w = GlyphWidth(ch, font, at);
        // A character counts at most 2 bytes here, so any multi-byte character takes twice the
        // per-byte spacing g of a single-byte one.
        const std::int32_t m = static_cast<std::int32_t>(std::min<std::size_t>(n, 2));
        // With an edge on, a space gets 2 extra units.
        const std::int32_t e = t.EdgeSize != 0 && ch == " " ? 2 : 0;
        // Example: width 16, UnitDivisor 2, spacing 0, g 2 and a 3-byte character (m 2) give 16 -
        // 0 - 2*2*2/4 = 14.
        t.PenX += w - t.UnitDivisor * spacing / 2 - t.UnitDivisor * m * g / 4 + e;
        // Recording after every glyph lets the line's width follow its rightmost pen position.
        if (!draw) RecordLineMetrics(t, d);
    }

    // The characters up to `stop` (consumed) or the end of the text; a
    // zero byte counts as a backslash. Each one's bytes are given to `take`,
    // which may end the run by giving false (the character then stays
    // unread). True when `stop` was met.
    template <typename Take>
    bool TakeUntil(char stop, Take take) {
        // `take` must advance t.ReadPos itself when it returns true. This loop does not advance
        // it, so a take that neither advances nor stops would never end.
        while (Pos() < Size()) {
            if (t.WorkText[Pos()] == stop) {
                t.ReadPos += 1;
                return true;
            }
            const std::size_t n = CharLength(Pos());
            std::string ch = t.WorkText.substr(Pos(), n);
            // Turns a zero byte into a backslash, per the comment above.
            if (ch.size() == 1 && ch[0] == '\0') ch = "\\";
            if (!take(ch, n)) return false;
        }
        return false;
    }

    // Reads the `base,ruby]` that follows marker 9. Base characters are drawn on the line's
    // baseline; the ruby is drawn above them in the ruby font size.
    void Ruby() {
        const std::int32_t lh = std::max(t.FontSize, d);
        if (!draw) RecordLineMetrics(t, lh);
        int font = GlyphFont();
        const std::int32_t savedColour = t.ColourIndex, savedSize = t.FontSize;
        // At version 230 and up, three more bytes count as hidden before the base.
        if (V >= 230) t.HiddenBytes += 3;
        const std::int32_t x0 = t.PenX;
        const std::int32_t baseStart = t.ReadPos;
        bool cut = false;  // the reveal ended the base
        const bool metComma = TakeUntil(',', [&](const std::string& ch, std::size_t n) {
            // At version 230 and up, drawing stops at the first base character the reveal has not
            // reached. Example: Revealed 10.4 and HiddenBytes 5 give a limit of 15, so a 2-byte
            // character at ReadPos 13 (13 + 2 = 15) cuts the base and skips the ruby.
            if (draw && V >= 230 &&
                t.ReadPos + static_cast<std::int32_t>(n) >= static_cast<std::int32_t>(std::floor(t.Revealed)) + t.HiddenBytes) {
                cut = true;
                return false;
            }
            t.ReadPos += static_cast<std::int32_t>(n);
            if (draw) DrawWithShadow(t.PenX, t.PenY + lh - t.FontSize, ch.c_str(), font);
            const std::int32_t w = Measure(ch, font);
            const std::int32_t m = static_cast<std::int32_t>(std::min<std::size_t>(n, 2));
            // Unlike in Glyph, a base character's advance is never negative.
            t.PenX += std::max(0, w - t.UnitDivisor * spacing / 2 - t.UnitDivisor * m * g / 4);
            return true;
        });
        const std::int32_t baseBytes = t.ReadPos - baseStart;
        d = lh;
        // With no comma before the end of the text, the ruby part is never read.
        if (!cut && !metComma) {
            return;
        } else if (!cut) {
            t.FontSize = GetRubyFontSize();
            font = GlyphFont();
            std::string ruby;
            std::size_t k = 0;
            std::vector<std::string> chars;
            const std::int32_t rubyStart = t.ReadPos;
            TakeUntil(']', [&](const std::string& ch, std::size_t n) {
                t.ReadPos += static_cast<std::int32_t>(n);
                ruby += ch;
                chars.push_back(ch);
                ++k;
                return true;
            });
            const std::int32_t rubyBytes = t.ReadPos - rubyStart;
            // The ruby is drawn in colour index 13; the colour and size are restored below.
            t.ColourIndex = 13;
            // A ruby of no characters draws nothing.
            if (draw && k > 0) {
                const std::int32_t rw = Measure(ruby, font), bw = t.PenX - x0;
                const double y = t.PenY + lh - savedSize - GetRubyFontSize() * t.UnitDivisor / 2;
                // A ruby wider than its base is centred over the base as one string. Otherwise its
                // characters spread evenly over the base: with a base of 40, k 2 and characters 10
                // wide, they land at x0+5 and x0+25.
                if (rw > bw) {
                    DrawWithShadow((t.PenX + x0) / 2 - rw / 2, y, ruby.c_str(), font);
                } else {
                    for (std::size_t i = 0; i < k; ++i) {
                        const std::int32_t cw = Measure(chars[i], font);
                        const auto kk = static_cast<std::int32_t>(k);
                        const double x = std::floor(static_cast<double>(i) / kk * bw) + x0 + (bw / kk - cw) / 2;
                        DrawWithShadow(x, y, chars[i].c_str(), font);
                    }
                }
            }
            // Below version 230, a draw raises Revealed to the ruby's end less the base bytes, and
            // the base bytes come off the hidden count. At 230 and up, the ruby bytes and its
            // closing bracket count as hidden instead.
            if (V < 230) {
                if (draw) t.Revealed = std::max(t.Revealed, static_cast<double>(t.ReadPos - baseBytes));
                t.HiddenBytes -= baseBytes;
            } else {
                t.HiddenBytes += rubyBytes + 1;
            }
        }
        // Restoring here keeps the ruby's colour and size from leaking into the following text.
        t.ColourIndex = savedColour;
        t.FontSize = savedSize;
        ++itemCount;
        if (!draw) RecordLineMetrics(t, lh);
        d = lh;
    }

    // Places an icon or image of `w` x `h` (before scaling) drawn from
    // `graph`, sharp or filtered.
    void Picture(int graph, std::int32_t w, std::int32_t h, bool sharp) {
        // A sharp picture draws with filter 0; the filter is reset after the picture, below.
        if (draw && sharp) g_library->setTextureFilter(0);
        d = std::max(d, h);
        if (draw) {
            const double a = AlignOffset();
            // Example: U 2, h 32 and d 40 give 2*(32-40)/2 = -8, so the picture's top sits 8 below
            // the pen and its bottom meets the line's height.
            const std::int32_t q = U * (2 * h / U - d) / 2;
            bool visible = true;
            if (angle == 0.0) {
                const double xv = t.OriginX + std::floor(sx * t.PenX);
                const double yv = t.OriginY + std::floor(sy * (t.PenY - h + d));
                visible = xv > -(2 * T + std::floor(sx * w)) * S && xv < S * (W / S) && yv < S * (H / S) &&
                          yv > -(std::floor(sy * h) + 2 * T) * S;
            }
            // At text scale 100, an unrotated picture is stretched from the pen to w*UnitDivisor/2
            // wide, with its bottom on the line's baseline.
            if (visible && angle == 0.0 && P == 100) {
                g_library->drawGraphStretched(
                    static_cast<int>(t.OriginX + a + std::floor(sx * t.PenX)),
                    static_cast<int>(t.OriginY + std::floor(sy * (t.PenY - h + d))),
                    static_cast<int>(t.OriginX + a + std::floor(sx * (t.PenX + w * t.UnitDivisor / 2))),
                    static_cast<int>(std::floor(sy * (t.PenY + d + (t.UnitDivisor - 2) * h / 2) + t.OriginY)), graph);
            } else if (visible && angle == 0.0) {
                g_library->drawGraphStretched(static_cast<int>(std::floor(sx * t.PenX + t.OriginX + a)),
                                              static_cast<int>(std::floor(sy * (t.PenY - q) + t.OriginY)),
                                              static_cast<int>(std::floor(sx * (t.PenX + w * U / S) + t.OriginX + a)),
                                              static_cast<int>(std::floor(sy * (U * d / 2 + t.PenY) + t.OriginY)), graph);
            } else if (angle != 0.0) {
                // A rotated picture turns its top-left corner about the origin, and its size comes
                // from the scales, S and iconPercent rather than from w and h.
                const double X = sx * t.PenX + a, Y = P == 100 ? sy * (t.PenY - h + d) : sy * (t.PenY - q);
                g_library->drawGraphRotated(
                    static_cast<int>(std::floor(std::cos(angle) * X - std::sin(angle) * Y + t.OriginX)),
                    static_cast<int>(std::floor(std::sin(angle) * X + std::cos(angle) * Y + t.OriginY)),
                    sx * S * iconPercent / 100.0, sy * S * iconPercent / 100.0, angle, graph);
            }
        }
        // 2/S is integer division, so at text scale 200 the width doubles when S is 1 and stays
        // the same when S is 2.
        if (P == 200) w = (2 / S) * w;
        t.PenX += t.UnitDivisor * w / 2 - t.UnitDivisor * spacing / 2;
        ++itemCount;
        // The filter goes back to nearest when KeepNearestFilter is 1, and to DrawSmoothing
        // otherwise.
        if (draw && sharp) g_library->setTextureFilter(t.KeepNearestFilter == 1 ? 0 : DrawSmoothing);
        // Pictures raise the line height like glyphs do, so layout records it here.
        if (!draw) RecordLineMetrics(t, d);
    }

    // Makes sure LineEndX has an entry for the current line before a picture, so AlignOffset can
    // read it.
    void GrowLineEnds() {
        const auto line = static_cast<std::size_t>(std::max(0, t.LineIndex));
        if (t.LineEndX.size() < line + 1) t.LineEndX.resize(line + 1, 0);
    }

    void Icon(std::int32_t n, bool sharp) {
        GrowLineEnds();
        const Message_FontCache& cache = MessageFontCache;
        // Indices outside 0 to 9999 or the cache, and handles below 1, place nothing and leave the
        // pen where it is.
        if (n < 0 || n >= 10000 || static_cast<std::size_t>(n) >= cache.iconHandles.size()) return;
        const auto i = static_cast<std::size_t>(n);
        const int graph = cache.iconHandles[i];
        if (graph < 1) return;
        // A missing width or height counts as 0. Both are scaled by iconPercent: 32 at 150 gives
        // 48.
        const std::int32_t w = (i < cache.iconWidths.size() ? cache.iconWidths[i] : 0) * iconPercent / 100;
        const std::int32_t h = (i < cache.iconHeights.size() ? cache.iconHeights[i] : 0) * iconPercent / 100;
        Picture(graph, w, h, sharp);
    }

    void Image(bool sharp) {
        GrowLineEnds();
        std::string name;
        TakeUntil(']', [&](const std::string& ch, std::size_t n) {
            t.ReadPos += static_cast<std::int32_t>(n);
            name += ch;
            return true;
        });
        name = UnexpandTextCodes(name);
        if (name.empty()) return;
        enum { Whole, Cut, Anime } kind = Whole;
        int x1 = 0, x2 = 0, y1 = 0, y2 = 0, columns = 1, rows = 1, interval = 1;
        std::string file = name;
        // Headers take the forms `<CUT/X..-../Y..-..>file` and `<ANIME/X../Y../..>file`; shorter
        // names are always treated as a whole file.
        if (name.size() >= 14 && (name.rfind("<CUT/X", 0) == 0 || name.rfind("<ANIME/X", 0) == 0)) {
            const std::size_t close = name.find('>');
            // Without a '>', the file name is empty.
            file = close == std::string::npos ? std::string() : name.substr(close + 1);
            const std::string_view head(name.data(), close == std::string::npos ? name.size() : close);
            // Finds `key` in the header at or after `from` and reads a number from at most `limit`
            // bytes after it. A missing key gives 0 and leaves the search position unchanged.
            auto numberAfter = [&](std::string_view key, std::size_t from, std::size_t limit) {
                const std::size_t at = head.find(key, from);
                if (at == std::string_view::npos) return std::pair<int, std::size_t>{0, from};
                const std::string_view digits = head.substr(at + key.size(), limit);
                return std::pair<int, std::size_t>{ReadCodeNumber(digits, 0), at + key.size()};
            };
            if (name.rfind("<CUT/X", 0) == 0) {
                kind = Cut;
                // The four numbers are read after "<CUT/X", the next "-", then "/Y" and the "-"
                // after it, each search starting where the last key ended.
                auto [a, p1] = numberAfter("<CUT/X", 0, std::string_view::npos);
                auto [b, p2] = numberAfter("-", p1, std::string_view::npos);
                auto [c, p3] = numberAfter("/Y", p2, std::string_view::npos);
                auto [e, p4] = numberAfter("-", p3, std::string_view::npos);
                (void)p4;
                x1 = a, x2 = b, y1 = c, y2 = e;
            } else {
                kind = Anime;
                // The column and row counts are read from at most 4 bytes each.
                auto [a, p1] = numberAfter("<ANIME/X", 0, 4);
                auto [b, p2] = numberAfter("/Y", p1, 4);
                auto [c, p3] = numberAfter("/", p2, std::string_view::npos);
                (void)p3;
                columns = std::max(1, a), rows = std::max(1, b);
                // An interval of 0 or less counts as 1.
                interval = std::max(1, c);
            }
        }
        const int whole = LoadCachedGraphic(file);
        if (whole < 1) return;
        int width = 0, height = 0;
        VuDav::QueryGraphSize(whole, &width, &height);
        int graph = whole;
        std::int32_t w = width, h = height;
        if (kind == Cut) {
            // The cut size is clipped to the image's size, but its start is not.
            const int cw = std::min(width, x2 - x1), ch = std::min(height, y2 - y1);
            // A cut of no width or height draws nothing.
            if (cw < 1 || ch < 1) return;
            graph = VuDav::CreateDerivedGraph(x1, y1, cw, ch, whole);
            w = cw, h = ch;
        } else if (kind == Anime) {
            // Example: a 96x64 sheet with 3 columns and 2 rows gives 32x32 frames and 6 frames in
            // all. FrameCounter 50 with interval 10 picks frame 5, taken from (64, 32).
            const int cw = std::max(1, width / columns), ch = std::max(1, height / rows);
            const int k = width / cw;
            const int frames = k * (height / ch);
            if (k < 1 || frames < 1) return;
            const int frame = (GameScreenState.FrameCounter / interval) % frames;
            graph = VuDav::CreateDerivedGraph(cw * (frame % k), ch * (frame / k), cw, ch, whole);
            w = cw, h = ch;
        }
        if (graph < 1) return;
        Picture(graph, w * iconPercent / 100, h * iconPercent / 100, sharp);
        // The derived handle is deleted after drawing; the whole image's handle is left as it is.
        if (graph != whole) VuDav::DeleteGraphHandle(graph);
    }

    void PositionMarker(int code, std::int32_t n) {
        // Offsets are halved at text scale 200. Codes 24 and 25 move the pen; 28 and 29 set X; 30
        // sets Y.
        const std::int32_t v = n * 100 / P;
        const std::int32_t dBefore = d;
        switch (code) {
            case 24: t.PenX += v; break;
            case 25: t.PenY += v; break;
            case 28:
            case 29: t.PenX = v; break;
            default:
                t.PenY = v;
                // At version 220 and up, setting Y resets the line height to 0.
                d = V >= 220 ? 0 : dBefore;
                break;
        }
        // At version 202 and below, a move counts as an item, so LineFeed adds the line's height.
        if (V <= 202) ++itemCount;
        if (!draw) RecordLineMetrics(t, d);
    }

    // The marker at the 0x01 just read; false ends the walk.
    bool Marker(std::size_t at) {
        // A size of 0 means the marker is cut off by the end of the text.
        const std::size_t size = MarkerSize(t.WorkText, at);
        // A marker cut by the end of the text ends the walk.
        if (size == 0) return false;
        // The marker's code is its third byte; its payload follows.
        const int code = size >= 3 ? static_cast<std::uint8_t>(t.WorkText[at + 2]) : 0;
        if (!IsMarkerCode(code)) return true;  // its bytes are laid out as characters
        // Run already moved past the lead byte; this jumps over the whole marker.
        t.ReadPos = static_cast<std::int32_t>(at + size);
        // The three head bytes count as hidden, and so does the payload unless HiddenPayload says
        // otherwise, so most markers cost no reveal.
        t.HiddenBytes += 3;
        const std::string_view payload = std::string_view(t.WorkText).substr(at + 3, size - 3);
        if (HiddenPayload(code)) t.HiddenBytes += static_cast<std::int32_t>(payload.size());
        switch (code) {
            case 1: Glyph("\\", 1, at); break;
            case 2: {
                const auto last = static_cast<std::int32_t>(t.Colours.size()) - 1;
                // The index is capped at the last colour. With no colours it becomes -1, which
                // GetMessageColour maps to the colour packed from 0, 0, 0.
                t.ColourIndex = std::min(Digits(payload, 3), last);
                break;
            }
            case 3:
                t.FontSize = ClampMessageFontSize(Digits(payload, 2));
                d = std::max(d, t.FontSize);
                break;
            case 4: d = Digits(payload, 2); break;
            case 5: t.EdgeSize = 1; break;
            case 6: t.EdgeSize = 0; break;
            // Example: a first byte of 122 gives spacing 2; bytes below 120 give negative spacing.
            case 7: spacing = FirstByte(payload) - 120; break;
            case 9: Ruby(); break;
            case 11: instant = false; break;
            case 12: {
                const std::int32_t n = Digits(payload, 3);
                // A payload of 0 or 65535 means the default speed setting; a draw keeps the speed
                // at 1 or more.
                const std::int32_t v = n == 0 || n == 65535 ? GetSpeedCodeDefault() : n;
                if (draw) t.Speed = std::max(1, v);
                ++itemCount;
                break;
            }
            case 14:
                // Sets a 16-frame wait that Run honours once ReadPos reaches WaitPos - 1. It fires
                // only past the last wait position.
                if (draw && t.ReadPos > t.WaitPos) t.WaitPos = t.ReadPos + 1, t.WaitFrames = 16;
                break;
            case 15:
                // Pauses only outside choice mode and only past the last pause position.
                if (draw && t.ReadPos > t.PausePos && t.ChoiceMode == 0) t.PausePos = t.ReadPos, t.Paused = 1;
                break;
            case 16:
                if (draw) t.AutoClose = 1;
                break;
            // The family comes from the first byte minus 14, clamped to 0 to 3.
            case 17: t.FontFamily = std::clamp(FirstByte(payload) - 14, 0, 3); break;
            // Stored with a bias of 1000, so negative spacings can be expressed.
            case 18: spaceOverride = Digits(payload, 2) - 1000; break;
            case 19:
            case 20:
            case 21: alignment = code - 19; break;
            case 22:
            case 31: Icon(Digits(payload, 3), code == 31); break;
            case 23:
            case 34: Image(code == 34); break;
            case 24:
            case 25:
            case 28:
            case 29:
            // Offsets are stored with a bias of 5000: 5010 means +10 and 4990 means -10.
            case 30: PositionMarker(code, Digits(payload, 2) - 5000); break;
            case 26: typeSet = 1; break;
            case 27: typeSet = 0; break;
            case 32: instant = true; break;
            // Colour indices are stored one higher, so 0 becomes -1.
            case 33: t.EdgeColourIndex = Digits(payload, 3) - 1; break;
            case 35: t.EdgeSize = std::min(Digits(payload, 2), 9); break;
            case 36: t.ShadowColourIndex = Digits(payload, 3) - 1; break;
            case 37: iconPercent = Digits(payload, 3); break;
            // Takes effect at the next LineFeed.
            case 38: lineStartX = (Digits(payload, 2) - 5000) * 100 / P; break;
            case 39:
                t.FontSize = ClampMessageFontSize(t.FontSize + Digits(payload, 2) - 5000);
                d = std::max(d, t.FontSize);
                break;
            // Turning the shadow on uses an offset of at least 1 pixel.
            case 40: shadow = std::max(1, GetTextShadowOffset()); break;
            case 41: shadow = 0; break;
            default: break;
        }
        return true;
    }

    void Run() {
        while (Pos() < Size()) {
            // Stops at a pending wait and resumes there on a later call.
            if (t.WaitFrames >= 1 && t.ReadPos >= t.WaitPos - 1) return;
            const std::size_t at = Pos();
            const std::size_t n = CharLength(at);
            t.ReadPos += static_cast<std::int32_t>(n);
            // A character of n bytes counts n-2 bytes as hidden. Example: a 3-byte character adds
            // 3 to ReadPos and 1 to HiddenBytes, so it costs 2 reveal units, the same as a 2-byte
            // one.
            t.HiddenBytes += static_cast<std::int32_t>(std::max<std::size_t>(n, 2) - 2);
            if (draw) {
                // Drawing stops once ReadPos passes floor(Revealed) + HiddenBytes, unless instant
                // mode raises Revealed to keep up.
                if (instant)
                    t.Revealed = std::max(t.Revealed, static_cast<double>(t.ReadPos - t.HiddenBytes));
                else if (t.ReadPos > static_cast<std::int32_t>(std::floor(t.Revealed)) + t.HiddenBytes)
                    return;
            }
            // Stops past the pause position while paused.
            if (t.Paused != 0 && t.PausePos < t.ReadPos) return;
            const char c = t.WorkText[at];
            if (c == kCodeMarkerByte) {
                if (!Marker(at)) return;
            } else if (c == '\n') {
                LineFeed();
            } else if (c != '\r') {
                Glyph(t.WorkText.substr(at, n), n, at);
            }
        }
    }
};

}  // namespace

// Passing null puts the default table back.
void SetMessageDrawLibrary(const MessageDrawLibrary* library) { g_library = library != nullptr ? library : &kLibrary; }

void RenderMessageText(Message_Text& text, bool draw, double angle, double scaleX, double scaleY) {
    // Only a source text that differs from PreparedText, or an empty work text, triggers a new
    // prepare.
    if (text.SourceText.empty()) return;
    if (text.SourceText != text.PreparedText || text.WorkText.empty()) PrepareMessageText(text);
    const int V = GameDataVersion;
    const int P = MessageFontCache.textScalePercent == 200 ? 200 : 100;
    // The angle is used only from version 230. At text scale 200, P/100 is 2 and the scales
    // double.
    Walk w{text, draw, V >= 230 ? angle : 0.0, scaleX * (P / 100), scaleY * (P / 100), MessageFontCache.typeSet};
    if (text.ColoursDirty != 0) RebuildMessageColours(text);
    w.S = ScreenScale == 2 ? 2 : 1;
    w.P = P;
    w.V = V;
    w.T = TileSize;
    w.W = ScreenWidth;
    w.H = ScreenHeight;
    w.g = GameByteSetting(10);
    w.messageSpacing = GameByteSetting(11);
    w.choiceSpacing = GameByteSetting(12);
    w.t0 = GameByteSetting(0);
    // Every pass restarts from the same state, so the draw pass follows the same positions the
    // layout pass recorded.
    text.ReadPos = text.ColourIndex = text.FontFamily = text.EdgeSize = 0;
    text.FontSize = ClampMessageFontSize(GetMessageFontSize());
    text.EdgeColourIndex = text.ShadowColourIndex = -1;
    GetMessageFontHandle(0, text.FontSize, GetMessageFontThickness(), 0, -1);
    text.PenX = text.PenY = text.LineIndex = text.HiddenBytes = 0;
    // Example: screen scale 2 at text scale 100 gives UnitDivisor 4; at text scale 200 it gives 2.
    text.UnitDivisor = P == 200 ? w.S : 2 * w.S;
    w.shadow = GetTextShadowOffset();
    // U is 2 up to version 202 and 2*S after that, then halved at text scale 200.
    w.U = V <= 202 ? 2 : 2 * w.S;
    if (P == 200) w.U /= 2;
    const std::uint64_t generation = MessageFontGeneration();
    if (draw) {
        // Kept widths are reused only when they were laid out under the current font generation
        // and with this library.
        w.reuseWidths = text.LaidOutFontGeneration == generation && text.LaidOutLibrary == g_library;
        w.Run();
        return;
    }
    // The layout pass drops old widths before measuring them again.
    text.LaidOutGlyphs.clear();
    w.Run();
    // Widths measured before a font change in the pass are not kept.
    if (MessageFontGeneration() != generation) text.LaidOutGlyphs.clear();
    text.LaidOutFontGeneration = generation;
    text.LaidOutLibrary = g_library;
}

}  // namespace runtime
