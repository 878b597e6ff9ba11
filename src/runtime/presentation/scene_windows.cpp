/*
 * Links the event commands and the frame loop to the two scene windows through the shared
 * WindowRoad record. The commands write pending texts, owners and the result slot into it, and the
 * windows read them in their own update. Each frame call builds fresh Window_Settings from the
 * screen and run state and Window_Input from the input state, then copies the windows' results
 * (start index, cursor, open flag) back. Nothing runs on a window until ConstructSceneWindows has
 * published both pointers, and DestroySceneWindows withdraws them again.
 */
#include "runtime/presentation/scene_windows.h"

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/stand_ins.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/state/event_interpreter_record.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/graphics/mask.h"

namespace runtime {

Message_Window* ActiveMessageWindow = nullptr;
Choice_Window* ActiveChoiceWindow = nullptr;

namespace {

const GlobalObjectRegistration kRegistered[] = {
    {"ActiveMessageWindow", ActiveMessageWindow},
    {"ActiveChoiceWindow", ActiveChoiceWindow},
};

// Installed as the choice window's sound player only between ConstructSceneWindows and
// DestroySceneWindows.
void PlayChoiceSound(std::int32_t number) { SoundChannels.PlayNamedSoundEffect(number); }

// Slot 8 of the screen's window settings; UpdateChoiceWindow writes the window's start index back
// into the same slot.
std::int32_t ChoiceStartIndexOf(const Game_ScreenState& screen) { return screen.windowSettings[8]; }

}  // namespace

void ConstructSceneWindows(Message_Window& message, Choice_Window& choice) {
    message.Construct();
    choice.Construct();
    // Published only after both windows are constructed, so no frame call reaches a half-built
    // window.
    ActiveMessageWindow = &message;
    ActiveChoiceWindow = &choice;
    SetChoiceSoundPlayer(&PlayChoiceSound);
}

void DestroySceneWindows() {
    if (ActiveChoiceWindow != nullptr) ActiveChoiceWindow->Destroy();
    if (ActiveMessageWindow != nullptr) ActiveMessageWindow->Destroy();
    // Cleared after Destroy, so every later frame call finds null and returns without touching the
    // windows.
    ActiveChoiceWindow = nullptr;
    ActiveMessageWindow = nullptr;
    SetChoiceSoundPlayer(nullptr);
}

// ---- the commands' hand-over ----

bool WindowHandOverPending() {
    // Either text counts, so a message handed together with a choice keeps blocking until both are
    // gone.
    return !WindowRoad.PendingMessageText.empty() || !WindowRoad.PendingChoiceText.empty();
}

bool WindowsBusy() { return WindowRoad.WindowBusy != 0; }

void HandMessageToWindow(Game_EventInterpreter& owner, const std::string& expandedText) {
    Window_Road& road = WindowRoad;
    owner.waitMessage = 1;
    road.MessageOwnerKind = 1;
    road.MessageOwner = &owner;
    // An empty expansion becomes one space, so PendingMessageText is never empty after a handover
    // and WindowHandOverPending still reports it.
    road.PendingMessageText = expandedText.empty() ? std::string(" ") : expandedText;
    // Snapshot taken now: a later change of messageSettings[2] leaves this message's RunOpenDelay
    // unchanged, since WindowSettingsFrom reads the snapshot.
    GameSystemState.MessageDelaySnapshot = GameScreenState.messageSettings[2];
    // Drops a close request left from before, so the new message is not closed at its first
    // update.
    road.MessageCloseRequest = 0;
}

bool HandChoiceToWindow(Game_EventInterpreter& owner, std::int32_t parameter1,
                        const std::vector<std::string>& expandedTexts, std::int32_t indent, bool withMessage) {
    Window_Road& road = WindowRoad;
    if (withMessage) {
        road.MessageWithChoice = 1;
        road.ChoiceFinished = 0;
    }
    // Example: parameter1 0x134 gives count 4, cancel index ((0x13) & 15) - 2 = 1 and options 1.
    road.ChoiceCount = parameter1 & 15;
    road.ChoiceEmpty = 0;
    road.PendingChoiceText.clear();
    bool allEmpty = true;
    // Each text is followed by '\n', so "A", "", "B" give "A\n\nB\n"; an empty list leaves
    // allEmpty true and takes the immediate path.
    for (const std::string& text : expandedTexts) {
        road.PendingChoiceText += text;
        road.PendingChoiceText += '\n';
        if (!text.empty()) allEmpty = false;
    }
    owner.waitMessage = 1;
    road.ChoiceCancelIndex = ((parameter1 >> 4) & 15) - 2;
    road.ChoiceOptions = (parameter1 >> 8) & 15;
    road.ChoiceOwner = &owner;
    road.ChoiceResultSlot = indent;
    if (!allEmpty) return true;
    road.ChoiceEmpty = 1;
    road.MessageCloseRequest = 0;
    road.PendingChoiceText.clear();
    // The branch state gets the raw cancel field (index + 2), e.g. field 3 writes 3; an indent
    // outside 0..kBranchDepths-1 writes nothing.
    if (indent >= 0 && indent < kBranchDepths) owner.branchState[indent] = road.ChoiceCancelIndex + 2;
    owner.waitMessage = 0;
    // Nobody waits for a choice that finished at once: a later close must
    // not write into an interpreter that has gone on (or gone).
    road.ChoiceOwner = nullptr;
    road.ChoiceResultSlot = -1;
    if (withMessage) road.MessageWithChoice = 0;
    return false;
}

void RequestMessageClose() { WindowRoad.MessageCloseRequest = 1; }

// Compared by address only; the interpreter is never read, so this works while it is being torn
// down.
void ForgetWindowOwner(const Game_EventInterpreter& interpreter) {
    Window_Road& road = WindowRoad;
    if (road.MessageOwner == &interpreter) {
        road.MessageOwner = nullptr;
        road.MessageOwnerKind = -1;
    }
    if (road.ChoiceOwner == &interpreter) {
        road.ChoiceOwner = nullptr;
        road.ChoiceResultSlot = -1;
    }
}

void CloseSceneWindows() {
    NoteShellStep("CloseSceneWindows");
    if (ActiveChoiceWindow != nullptr) ActiveChoiceWindow->Close();
    if (ActiveMessageWindow != nullptr) ActiveMessageWindow->Close();
}

// ---- the frame ----

Window_Settings WindowSettingsFrom(const Game_ScreenState& screen, const Game_SystemState& run) {
    Window_Settings s;
    s.MessageSpeed = screen.messageSettings[0];
    s.MessageOpenDelay = screen.messageSettings[2];
    s.RunOpenDelay = run.MessageDelaySnapshot;
    s.MessageWindowX = screen.windowSettings[1];
    s.MessageWindowY = screen.windowSettings[2];
    s.PageCursorX = screen.messageCenterX;
    s.PageCursorYOffset = screen.messageY;
    s.MouseMessageMode = screen.windowValue;
    s.ChoiceStartIndex = ChoiceStartIndexOf(screen);
    s.ChoiceWindowX = screen.windowSettings[3];
    s.ChoiceWindowY = screen.windowSettings[4];
    s.ChoicePaddingX = screen.choiceSizes[0];
    s.ChoicePaddingY = screen.choiceSizes[1];
    // Kept in a byte, read back signed as its system variable reads it.
    s.ChoiceFadeMode = static_cast<std::int8_t>(screen.choiceSetting);
    s.ChoiceCursorBlend = screen.choiceValue;
    s.DecisionSound = screen.windowSettings[5];
    s.CursorSound = screen.windowSettings[6];
    s.CancelSound = screen.windowSettings[7];
    return s;
}

Window_Input WindowInputFrom(const Game_InputState& input) {
    Window_Input in;
    // With key repeat, so a held key runs down the choices.
    in.direction = input.verticalRepeat;
    in.decision = input.buttonPressed[kInputDecide] != 0;
    in.cancel = input.buttonPressed[kInputCancel] != 0;
    in.left = input.horizontalPressed == 4;
    in.right = input.horizontalPressed == 6;
    in.mouseLeft = input.mousePressed[0] != 0;
    in.mouseRight = input.mousePressed[1] != 0;
    // Only a scale of exactly 2 doubles the cursor (100 becomes 200); any other scale passes game
    // pixels through unchanged.
    const std::int32_t scale = ScreenScale == 2 ? 2 : 1;
    in.mouseX = input.cursorX * scale;
    in.mouseY = input.cursorY * scale;
    return in;
}

void UpdateChoiceWindow() {
    NoteShellStep("UpdateChoiceWindow");
    // The close command of the interpreter raises the run state's request;
    // the windows read it from here on.
    if (GameSystemState.MessageCloseRequest != 0) {
        WindowRoad.MessageCloseRequest = 1;
        GameSystemState.MessageCloseRequest = 0;
    }
    if (ActiveChoiceWindow == nullptr) return;
    // Kept in a local so the start index this settings object holds after Update can be written
    // back to the screen state.
    Window_Settings settings = WindowSettingsFrom(GameScreenState, GameSystemState);
    ActiveChoiceWindow->Update(settings, WindowInputFrom(GameInput));
    GameScreenState.windowSettings[8] = settings.ChoiceStartIndex;
    // The run state mirrors the road's cursor index after every choice update.
    GameSystemState.lastChoice = WindowRoad.ChoiceCursorIndex;
}

void UpdateMessageWindow() {
    NoteShellStep("UpdateMessageWindow");
    if (ActiveMessageWindow == nullptr) return;
    ActiveMessageWindow->Update(WindowSettingsFrom(GameScreenState, GameSystemState), WindowInputFrom(GameInput));
    // The player stands still and system variable 12 reads 1 while a
    // message is open.
    GameSystemState.messageValue = WindowRoad.MessageWindowOpen;
    GameSystemState.windowOpen = WindowRoad.MessageWindowOpen != 0 ? 1 : 0;
}

void DrawMessageWindow() {
    NoteShellStep("DrawMessageWindow");
    if (ActiveMessageWindow != nullptr) ActiveMessageWindow->Draw(WindowSettingsFrom(GameScreenState, GameSystemState));
}

void DrawChoiceWindow() {
    NoteShellStep("DrawChoiceWindow");
    if (ActiveChoiceWindow != nullptr) ActiveChoiceWindow->Draw(WindowSettingsFrom(GameScreenState, GameSystemState));
}

void CloseChoiceWindow() {
    NoteShellStep("CloseChoiceWindow");
    if (ActiveChoiceWindow != nullptr) ActiveChoiceWindow->Close();
}

void CloseMessageWindow() {
    NoteShellStep("CloseMessageWindow");
    if (ActiveMessageWindow != nullptr) ActiveMessageWindow->Close();
}

void LoadWindowSkins() {
    NoteShellStep("LoadWindowSkins");
    // Only the choice window has skins; the message window's page cursor is loaded separately.
    if (ActiveChoiceWindow != nullptr) LoadWindowSkins(*ActiveChoiceWindow);
}

void LoadMessageCursorGraphic() {
    NoteShellStep("LoadMessageCursorGraphic");
    if (ActiveMessageWindow != nullptr) LoadMessageCursorGraphic(*ActiveMessageWindow);
}

void InitWindowGraphics() {
    NoteShellStep("InitWindowGraphics");
    // Same loads as the two wrappers above, message cursor first, with the mask created after
    // them.
    if (ActiveMessageWindow != nullptr) LoadMessageCursorGraphic(*ActiveMessageWindow);
    if (ActiveChoiceWindow != nullptr) LoadWindowSkins(*ActiveChoiceWindow);
    // Every title entry starts with a mask of its own, switched off.
    NoteShellStep("CreateScreenMask");
    VuDav::CreateScreenMask();
    VuDav::SetUseScreenMaskFlag(0);
}

}  // namespace runtime
