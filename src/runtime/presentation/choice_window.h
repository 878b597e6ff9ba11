// The choice window: takes the choices the show-choice command hands over,
// one line each, draws a nine-piece frame and a pulsing cursor bar, moves
// the cursor by keys or mouse and hands the chosen branch to the waiting
// interpreter. The map scene owns it.
#pragma once
#include <cstdint>

#include "runtime/presentation/message_text.h"
#include "runtime/presentation/message_window.h"
#include "runtime/presentation/window_images.h"

namespace runtime {

// The sound effect the window plays (by database number); the channels
// install the real one, until then nothing plays.
void SetChoiceSoundPlayer(void (*play)(std::int32_t number));

struct Window_Rect {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct Choice_Window : Window_Skins {
    Message_Text Text;
    std::int32_t FadeIn = 0;
    std::uint8_t Active = 0;
    std::int32_t CursorTick = 0;
    std::int32_t WindowAlpha = 0;
    std::int32_t PulsePhase = 0;
    std::int32_t CursorAlpha = 255;
    std::int32_t Cursor = 0;
    std::int32_t Shown = 0;
    std::int32_t Left = 0, Top = 0;
    std::int32_t ContentWidth = 0, ContentHeight = 0;
    std::int32_t OpenDelay = 0;

    // Constructs the text in choice mode and loads the skins.
    void Construct();
    void Open(Window_Settings& settings);
    void Update(Window_Settings& settings, const Window_Input& input);
    void Draw(const Window_Settings& settings);
    // Ends the choice and hands `Cursor` + 2 to the waiting interpreter.
    void Close();
    void Destroy();
    // The cursor rectangle of choice `c` in logical pixels; false when the
    // layout recorded no line for it (no rectangle, no cursor bar).
    bool CursorRect(const Window_Settings& settings, std::int32_t c, Window_Rect& rect) const;
    // The frame rectangle in logical pixels.
    Window_Rect FrameRect(const Window_Settings& settings) const;
};

}  // namespace runtime
