// The message and choice windows of the running scene: what the event
// commands hand them, and what the frame asks of them. The shell owns the
// two windows and publishes them here; until it has (and after it has let
// them go) every call below finds no window and does nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/message_window.h"

namespace runtime {

struct Game_EventInterpreter;
struct Game_InputState;
struct Game_ScreenState;
struct Game_SystemState;

// The scene's windows (null: none built).
extern Message_Window* ActiveMessageWindow;
extern Choice_Window* ActiveChoiceWindow;

// Constructs both windows (texts, page cursor, skins), publishes them and
// lets the choice window's sounds reach the sound channels.
void ConstructSceneWindows(Message_Window& message, Choice_Window& choice);
// Frees the skins, destroys both windows and withdraws them.
void DestroySceneWindows();

// ---- for the event commands ----

// A message or a choice has been handed over and its window has not closed
// yet: a new message or choice has to wait (its command runs again next
// frame).
bool WindowHandOverPending();
// A message or a choice window is open.
bool WindowsBusy();
// Hands a message to the message window: `expandedText` is the text after
// its text codes were expanded (empty shows as a single space). `owner`
// waits (its waitMessage) until the window closes. The open delay the
// window uses with newer data is taken from the screen state now.
void HandMessageToWindow(Game_EventInterpreter& owner, const std::string& expandedText);
// Hands a choice to the choice window. `parameter1` is the command's first
// number (bits 0-3 the count, 4-7 the cancel case, 8-11 the extra keys),
// `expandedTexts` its texts after expansion, `indent` the depth whose
// branch state receives the result (index + 2, or the cancel case). With
// `withMessage` the choice belongs to the message handed just before: both
// show together and the message closes with the choice. True when the
// window will open and `owner` waits; false when every text expanded to
// nothing: the cancel case is written at once and `owner` goes on.
bool HandChoiceToWindow(Game_EventInterpreter& owner, std::int32_t parameter1,
                        const std::vector<std::string>& expandedTexts, std::int32_t indent, bool withMessage);
// The open message closes at the window's next update (unless a choice
// belongs to it).
void RequestMessageClose();
// Closes the choice window, then the message window, releasing whoever
// waits (an interpreter reset while it waits; the scene's end).
void CloseSceneWindows();
// An interpreter that goes away is nobody the windows may release any
// more: they forget it (a later close would write into freed memory).
void ForgetWindowOwner(const Game_EventInterpreter& interpreter);

// ---- for the frame ----

// The windows' settings as the screen state and the run state hold them.
Window_Settings WindowSettingsFrom(const Game_ScreenState& screen, const Game_SystemState& run);
// The frame's input as the windows read it; the mouse in screen pixels.
Window_Input WindowInputFrom(const Game_InputState& input);

// One frame's update of each window, with the live screen state's settings
// and the frame's input; the run state's copies of the open flag and the
// choice cursor follow. The frame update calls the choice window first.
void UpdateChoiceWindow();
void UpdateMessageWindow();
// Each window's drawing, message first.
void DrawMessageWindow();
void DrawChoiceWindow();
// Closes one window (the reset branch of the frame update).
void CloseChoiceWindow();
void CloseMessageWindow();
// Loads the published windows' images again: the choice window's frame and
// cursor, the message window's page cursor (which also resets it).
void LoadWindowSkins();
void LoadMessageCursorGraphic();
// The title/reset entry's load of both windows' images.
void InitWindowGraphics();

}  // namespace runtime
