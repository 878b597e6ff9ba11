// The demo game's window images and window sounds, drawn and synthesised
// here: the message window's page cursor (a bobbing arrow in four frames),
// the choice window's frame (a dark blue panel with a light rim) and its
// cursor bar (two frames of a light bar), and the choice window's cursor
// and cancel sounds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace demo_game {

struct WindowFile {
    std::string name;  // below the data folder
    std::vector<std::uint8_t> bytes;
};

std::vector<WindowFile> WindowFiles();

// The names and frame counts the system database's window-image type gives
// (data 0 the page cursor, 1 the choice frame, 2 the choice cursor).
inline constexpr const char* kPageCursor = "SystemFile/demo_page_cursor.png";
inline constexpr int kPageCursorFrames = 4;
inline constexpr const char* kChoiceFrame = "SystemFile/demo_window.png";
inline constexpr const char* kChoiceCursor = "SystemFile/demo_choice_cursor.png";
inline constexpr int kChoiceCursorFrames = 2;
// Sound-effect entries 1 and 2 (entry 0, the chime, serves as the decision).
inline constexpr const char* kCursorSound = "SE/demo_cursor.wav";
inline constexpr const char* kCancelSound = "SE/demo_cancel.wav";

}  // namespace demo_game
