// One message text in internal form with what its layout and gradual
// reveal need: where it is drawn, how far it is revealed, the metrics of
// each laid-out line, the settings the renderer carries while it walks the
// text, and the colour table. The message and choice windows and every
// string picture own one; owners write `SourceText` and read the metrics.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

struct Message_Text {
    std::string WorkText;
    std::string SourceText;
    std::string PreparedText;
    float OriginX = 0.0f;  // screen pixels; also the centre of rotation
    float OriginY = 0.0f;
    std::int32_t PenX = 0;  // screen pixels from the line start
    std::int32_t PenY = 0;
    std::int32_t LineIndex = 0;
    std::int32_t ReadPos = 0;
    std::int32_t ColourIndex = 0;
    std::int32_t FontSize = 24;
    std::int32_t EdgeSize = 0;
    double Speed = 240.0;
    double Revealed = 0.0;
    std::uint8_t ShowAll = 0;
    std::vector<std::int32_t> LineWidths;  // logical pixels
    std::vector<std::int32_t> LineTops;    // logical pixels
    std::vector<std::int32_t> LineHeights;
    std::vector<std::int32_t> LineEndX;  // screen pixels
    std::int32_t FontFamily = 0;
    std::uint8_t ChoiceMode = 0;
    std::uint8_t Paused = 0;
    std::uint8_t AutoClose = 0;
    std::int32_t WaitPos = 0;
    std::int32_t WaitFrames = 0;
    std::int32_t PausePos = 0;
    std::int32_t MaxLineWidth = 0;
    std::int32_t MaxLineEndX = 0;
    std::int32_t HiddenBytes = 0;
    // Screen pixels = logical x UnitDivisor / 2.
    std::int32_t UnitDivisor = 1;
    std::uint8_t ColoursDirty = 1;
    std::int32_t EdgeColourIndex = -1;
    std::int32_t ShadowColourIndex = -1;
    std::vector<std::int32_t> Colours;
    std::int32_t KeepNearestFilter = 0;
    // The width the last layout pass measured for each character it placed
    // (by byte position of the work text, with the font handle), so that
    // the draw passes of every frame do not measure them again. Valid while
    // the work text, the font generation and the library table are those
    // of that pass; emptied whenever the work text is prepared.
    struct LaidOutGlyph {
        std::int32_t position;
        std::int32_t font;
        std::int32_t width;
    };
    std::vector<LaidOutGlyph> LaidOutGlyphs;
    std::uint64_t LaidOutFontGeneration = 0;
    const void* LaidOutLibrary = nullptr;

    // The defaults; also sets the library's default font type (anti-aliased)
    // and thickness, as every construction does.
    void Construct();
    void CopyAssign(const Message_Text& source) { *this = source; }
    void Destroy();
};

Message_Text CopyMessageText(const Message_Text& source);

// Starts the layout of `SourceText` over (the reveal too), capping the speed
// so that a leading speed marker governs the rest of the text.
void PrepareMessageText(Message_Text& text);
// The size drawn for a requested font size, by pixel scale and data version.
std::int32_t ClampMessageFontSize(std::int32_t size);
// The metrics of the current line; the renderer's layout pass calls it.
void RecordLineMetrics(Message_Text& text, std::int32_t lineHeight);
// Entry `index` of the colour table; black outside it.
std::int32_t GetMessageColour(const Message_Text& text, std::int32_t index);
// The thickness of message fonts the screen state gives (system variable 125).
std::int32_t GetMessageFontThickness();
// The other message settings of the screen state: the message font size
// (system variable 8), the ruby font size (system variable 23), the shadow
// offset that \sh+ and a text's start take (system variable 21) and the
// speed a speed marker of 0 asks for (system variable 11).
std::int32_t GetMessageFontSize();
std::int32_t GetRubyFontSize();
std::int32_t GetTextShadowOffset();
std::int32_t GetSpeedCodeDefault();
// Lays the text out without drawing; the widest line and the lowest line
// bottom in logical pixels, both 0 without lines.
void MeasureMessageText(Message_Text& text, std::int32_t* width, std::int32_t* height);
// Rebuilds the colour table from the system database's text colours and
// clears the dirty flag.
void RebuildMessageColours(Message_Text& text);

}  // namespace runtime
