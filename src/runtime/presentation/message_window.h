// The message window: takes the text the show-message command hands over,
// lays it out, reveals it at the message speed, waits for the player's key
// (or closes by itself) and then releases the waiting interpreter. It draws
// the text and a next-page cursor, no frame. The map scene owns it.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/presentation/message_text.h"

namespace runtime {

struct Game_EventInterpreter;

// The shared state of the message and choice road: what the commands hand
// over, who waits, and the flags both windows and the interpreter read.
struct Window_Road {
    std::string PendingMessageText;
    std::int32_t MessageOwnerKind = -1;  // 1: an interpreter waits
    Game_EventInterpreter* MessageOwner = nullptr;
    std::uint8_t WindowBusy = 0;
    std::uint8_t MessageFullyShown = 0;
    std::int32_t MessageWindowOpen = 0;
    std::uint8_t MessageCloseRequest = 0;
    std::uint8_t MessageWithChoice = 0;
    std::uint8_t ChoiceFinished = 0;
    // The choice road, filled by the show-choice command.
    std::string PendingChoiceText;
    std::int32_t ChoiceCount = 0;
    std::int32_t ChoiceCancelIndex = -1;
    std::int32_t ChoiceOptions = 0;
    std::int32_t ChoiceResultSlot = -1;
    Game_EventInterpreter* ChoiceOwner = nullptr;
    std::uint8_t ChoiceEmpty = 0;
    std::int32_t ChoiceCursorIndex = -1;
};
extern Window_Road WindowRoad;

// The window settings of the screen state and the run state's own copy of
// the open delay; -1 positions are the defaults.
struct Window_Settings {
    std::int32_t MessageSpeed = 240;
    std::int32_t MessageOpenDelay = 0;
    std::int32_t RunOpenDelay = 0;
    std::int32_t MessageWindowX = -1;
    std::int32_t MessageWindowY = -1;
    std::int32_t PageCursorX = 0;
    std::int32_t PageCursorYOffset = 0;
    std::int32_t MouseMessageMode = 0;
    std::int32_t ChoiceStartIndex = 0;
    std::int32_t ChoiceWindowX = -1;
    std::int32_t ChoiceWindowY = -1;
    std::int32_t ChoicePaddingX = 0;
    std::int32_t ChoicePaddingY = 0;
    std::int32_t ChoiceFadeMode = 1;
    std::int32_t ChoiceCursorBlend = 0;
    std::int32_t DecisionSound = 0;
    std::int32_t CursorSound = 0;
    std::int32_t CancelSound = 0;
};

// The frame's input as the windows read it (pressed this frame).
struct Window_Input {
    std::int32_t direction = 0;  // numeric-keypad code: 8 up, 2 down
    bool decision = false;
    bool cancel = false;
    bool left = false;
    bool right = false;
    bool mouseLeft = false;
    bool mouseRight = false;
    std::int32_t mouseX = 0;  // screen pixels
    std::int32_t mouseY = 0;
};

struct Message_Window {
    Message_Text Text;
    std::uint8_t Open = 0;
    std::uint8_t WaitingForKey = 0;
    std::int32_t CursorGraph = -1;
    std::int32_t Placed = 0;
    std::int32_t OpenDelay = 0;
    std::int32_t CursorTick = 0;
    std::int32_t CursorFrames = 1;
    std::int32_t CursorWidth = 0;
    std::int32_t CursorHeight = 0;
    std::uint8_t CursorAvailable = 0;

    // Constructs the text and loads the page cursor.
    void Construct();
    void Update(const Window_Settings& settings, const Window_Input& input);
    void Draw(const Window_Settings& settings);
    // Closes the window and releases a waiting owner.
    void Close();
    void Destroy();
};

// Resets the window and loads the page cursor (window image data 0).
void LoadMessageCursorGraphic(Message_Window& window);
// The reveal of one update and whether the text is completely revealed;
// the choice window reveals the same way.
void MessageRevealStep(Message_Text& text);
bool MessageFullyRevealed(const Message_Text& text);

}  // namespace runtime
