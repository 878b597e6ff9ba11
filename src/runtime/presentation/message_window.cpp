/*
 * Runs the message window from the shared road state. Each update advances the cursor animation
 * and counts down the open delay. It then reveals the text by the frame factor. While the window
 * is open, it chooses between closing, waiting for a key and waiting for the choice window. While
 * it is closed, it takes up a pending message text, lays it out and places the window. Draw paints
 * the page cursor while a key is awaited, then the text, but not during the open delay. Close
 * clears the window and the message fields of the road and releases a waiting interpreter.
 */
#include "runtime/presentation/message_window.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/core/graphic_requests.h"
#include "runtime/presentation/message_renderer.h"
#include "runtime/presentation/window_images.h"
#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// The one road that both windows and the commands share; the table below registers it under the
// name "WindowRoad".
Window_Road WindowRoad;

namespace {

const GlobalObjectRegistration kRegistered[] = {{"WindowRoad", WindowRoad}};

// Only a screen scale of exactly 2 doubles the pixels; any other value draws at 1.
std::int32_t PixelScale() { return ScreenScale == 2 ? 2 : 1; }

// Reveal by the frame factor, shared with the choice window.
void RevealStep(Message_Text& text) {
    // A frame factor below 1 counts as 1, so each update makes progress.
    const std::int32_t factor = std::max(1, FrameFactor);
    if (text.Paused == 0 && text.WaitFrames <= 0)
        text.Revealed = std::min(50000000.0, text.Revealed + factor * text.Speed / 30.0);
    // The wait counts down by the factor and may pass below zero; only a value of 0 or less lets
    // the reveal go on.
    if (text.WaitFrames >= 1) text.WaitFrames -= factor;
}

bool FullyRevealed(const Message_Text& text) {
    // Hidden bytes count as revealed, e.g. Revealed 12.7, 3 hidden bytes and a 15-byte work text
    // give 12 + 3 >= 15, so the text is complete.
    return static_cast<std::int64_t>(std::floor(text.Revealed)) + text.HiddenBytes >=
           static_cast<std::int64_t>(text.WorkText.size());
}

// A position of -1 takes the default: X is a twentieth of half the screen width and Y is 9.5/15 of
// its height, floored, e.g. 640x480 gives 16, 304. A given position is multiplied by the pixel
// scale.
void Place(Message_Window& window, const Window_Settings& settings) {
    const std::int32_t S = PixelScale();
    window.Text.OriginX = settings.MessageWindowX == -1 ? static_cast<float>((ScreenWidth / 2) / 20)
                                                        : static_cast<float>(settings.MessageWindowX * S);
    window.Text.OriginY = settings.MessageWindowY == -1 ? static_cast<float>(std::floor(ScreenHeight * 9.5 / 15))
                                                        : static_cast<float>(settings.MessageWindowY * S);
    window.Placed = 1;
}

}  // namespace

void MessageRevealStep(Message_Text& text) { RevealStep(text); }
bool MessageFullyRevealed(const Message_Text& text) { return FullyRevealed(text); }

// If the load fails, CursorGraph stays -1, CursorAvailable is 0 and the size is 0x0. Marking the
// colours dirty makes the text rebuild its table.
void LoadMessageCursorGraphic(Message_Window& window) {
    const WindowDrawLibrary& lib = WindowLibrary();
    if (window.CursorGraph != -1) lib.deleteGraph(window.CursorGraph);
    window.OpenDelay = 0;
    window.Open = window.WaitingForKey = 0;
    window.Placed = 0;
    const std::string name = GetDBString(SystemDB, kWindowImageType, 0, 0);
    window.CursorFrames = WindowImageFrames(0);
    window.CursorGraph = LoadDivGraphicRequest(1, 1, nullptr, false, name);
    window.CursorAvailable = window.CursorGraph != -1 ? 1 : 0;
    window.CursorWidth = window.CursorHeight = 0;
    if (window.CursorGraph != -1) lib.queryGraphSize(window.CursorGraph, &window.CursorWidth, &window.CursorHeight);
    window.CursorTick = 0;
    window.Text.ColoursDirty = 1;
}

// CursorGraph is set to -1 first so that the loader never deletes a handle this window does not
// hold.
void Message_Window::Construct() {
    Text.Construct();
    CursorGraph = -1;
    LoadMessageCursorGraphic(*this);
}

void Message_Window::Update(const Window_Settings& settings, const Window_Input& input) {
    Window_Road& road = WindowRoad;
    // Cleared on each update, so the flag holds only in an update that finds the text complete.
    road.MessageFullyShown = 0;
    road.MessageWindowOpen = Open != 0 ? 1 : 0;
    // 64-bit: a frame count near the int32 limit must not overflow the period.
    const std::int64_t period = std::max<std::int64_t>(1, static_cast<std::int64_t>(CursorFrames) * 5);
    // The tick runs from 0 to frames x 5 - 1, e.g. 4 frames give a period of 20; Draw shows frame
    // tick / 5.
    CursorTick = static_cast<std::int32_t>((static_cast<std::int64_t>(CursorTick) + 1) % period);
    // During the delay nothing is revealed. The update in which the delay reaches 0 places the
    // window and returns.
    if (OpenDelay > 0) {
        if (--OpenDelay == 0) Place(*this, settings);
        return;
    }
    RevealStep(Text);
    // The key is decision or cancel, or the left mouse button when MouseMessageMode is 1.
    const bool key = input.decision || input.cancel || (settings.MouseMessageMode == 1 && input.mouseLeft);
    if (Open != 0) {
        // A close request counts only when no choice goes with the message.
        if (road.MessageWithChoice == 0 && road.MessageCloseRequest != 0) {
            Close();
        } else if (Text.Paused != 0) {
            WaitingForKey = 1;
            if (key) Text.Paused = 0;
        } else if (FullyRevealed(Text)) {
            road.MessageFullyShown = 1;
            WaitingForKey = 1;
            // With a choice the page cursor is hidden, and the window closes once the choice
            // window reports that it is finished.
            if (road.MessageWithChoice != 0) {
                WaitingForKey = 0;
                if (road.ChoiceFinished != 0) Close();
            } else if (key || Text.AutoClose != 0) {
                Close();
            }
        }
        // A key that closed the window is spent: it does not open the next
        // message in the same update.
        return;
    }
    // When no text is pending, the first idle update after a message clears Placed and WindowBusy
    // once.
    if (road.PendingMessageText.empty()) {
        if (Placed != 0) {
            Placed = 0;
            road.WindowBusy = 0;
        }
        return;
    }
    Open = 1;
    road.WindowBusy = 1;
    // The source text is set and the prepared text cleared before the render call, so that the
    // call lays out the new text. The call passes false here, where Draw passes true.
    Text.Speed = settings.MessageSpeed;
    Text.PreparedText.clear();
    Text.SourceText = road.PendingMessageText;
    // Data version 315 and later take the run state's own open delay.
    OpenDelay = GameDataVersion >= 315 ? settings.RunOpenDelay : settings.MessageOpenDelay;
    RenderMessageText(Text, false, 0.0, 1.0, 1.0);
    Place(*this, settings);
}

void Message_Window::Draw(const Window_Settings& settings) {
    const WindowDrawLibrary& lib = WindowLibrary();
    // The sheet holds CursorFrames frames stacked vertically; fh is the height of one frame. The
    // cursor is centred on PageCursorX.
    if (CursorAvailable != 0 && WaitingForKey != 0 && CursorGraph != -1 && CursorFrames >= 1) {
        lib.setBlendMode(SoftModeFlag != 0 ? 1 : 0, SoftModeFlag != 0 ? 254 : 255);
        const std::int32_t S = PixelScale();
        const std::int32_t fh = CursorHeight / CursorFrames;
        const std::int32_t f = CursorTick / 5;
        const std::int32_t x = settings.PageCursorX - CursorWidth / 2;
        const std::int32_t right = (CursorWidth - CursorWidth / 2 + settings.PageCursorX) * S;
        std::int32_t y = 0, bottom = 0;
        if (settings.MessageWindowY == -1) {
            // Default placement: y is 14.2/15 of the screen height, floored, e.g. 480 gives 454.
            y = static_cast<std::int32_t>(std::floor(ScreenHeight * 14.2 / 15));
            bottom = (fh + static_cast<std::int32_t>(std::floor(14.2 * TileSize))) * S;
            if (S == 1)
                lib.drawGraphPart(x, y, 0, f * fh, CursorWidth, fh, CursorGraph);
            else
                lib.drawGraphPartStretched(x * S, y, right, bottom, 0, f * fh, CursorWidth, fh, CursorGraph);
        } else {
            // Given placement: y is the window Y plus the offset, capped at 14.5/15 of the screen
            // height and kept at 0 or above, e.g. Y 400 and offset 80 on a 480 screen give 464.
            y = std::min(static_cast<std::int32_t>(std::floor(ScreenHeight * 14.5 / 15)),
                         settings.MessageWindowY + settings.PageCursorYOffset);
            y = std::max(0, y);
            bottom = CursorHeight * S / CursorFrames + y * S;
            if (S == 1)
                lib.drawGraphPart(x, y, 0, f * fh, CursorWidth, fh, CursorGraph);
            else
                lib.drawGraphPartStretched(x * S, y * S, right, bottom, 0, f * fh, CursorWidth, fh, CursorGraph);
        }
    }
    // The text waits for the open delay to end. The blend is reset to plain opaque before the text
    // is drawn.
    if (OpenDelay > 0) return;
    lib.setBlendMode(0, 255);
    RenderMessageText(Text, true, 0.0, 1.0, 1.0);
}

void Message_Window::Close() {
    Window_Road& road = WindowRoad;
    WaitingForKey = 0;
    Text.SourceText.clear();
    Open = 0;
    // Only an owner of kind 1 has its waitMessage cleared. Clearing the pending text stops the
    // next update from opening the same message again.
    if (road.MessageOwnerKind == 1 && road.MessageOwner != nullptr) road.MessageOwner->waitMessage = 0;
    road.MessageCloseRequest = 0;
    road.PendingMessageText.clear();
    road.MessageOwnerKind = -1;
    road.MessageOwner = nullptr;
    road.WindowBusy = 0;
    road.MessageWithChoice = 0;
    road.ChoiceFinished = 0;
}

void Message_Window::Destroy() {
    if (CursorGraph != -1) WindowLibrary().deleteGraph(CursorGraph);
    CursorGraph = -1;
    Text.Destroy();
}

}  // namespace runtime
