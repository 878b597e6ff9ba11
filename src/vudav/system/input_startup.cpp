/*
 * Hands the input area two tables of function pointers, so that input can reach the window, system
 * state, clipboard, graphics and fonts through them. A few entries are small adapters defined here
 * that read SystemState or pin the font calls' extra arguments. InstallInputHooks fills the tables
 * once, and start-up is to call it before input runs.
 */
#include "vudav/system/input_startup.h"

#include "vudav/base/thread.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"
#include "vudav/input/input.h"
#include "vudav/input/text_input.h"
#include "vudav/system/system.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace VuDav {

namespace {

constexpr int kWindowsVista = 0x108;

// 1 only when the caller's library thread id matches the thread recorded as the window's thread.
int OnWindowThread() {
    return SystemState.windowThreadId == GetCurrentLibraryThreadId() ? 1 : 0;
}
int RunsInBackground() { return SystemState.settings.runInBackground; }
// Gives out the address of the shared accumulator itself, so the input side reads and changes the
// same value the window updates.
int* WindowWheel() { return &SystemState.wheel; }
// Compares SystemState.osCode with the constant above; any code at or above it counts as later.
int VistaOrLater() { return SystemState.osCode >= kWindowsVista ? 1 : 0; }

// A field's pieces of text, measured and drawn horizontally with the font's
// own operations: the whole piece, no cap.
int MeasureFieldText(const char16_t* text, int units, int font) {
    return MeasureStringWidthW(text, units, -1, font, 0);
}
int DrawFieldText(int x, int y, const char16_t* text, std::uint32_t color, int font, std::uint32_t edgeColor) {
    return DrawStringWithFontW(x, y, text, -1, color, font, edgeColor, 0);
}

}  // namespace

void InstallInputHooks() {
    // Value-initialised, so any hook not assigned below stays null.
    INPUT_NEIGHBOUR_HOOKS h{};
    h.WaitWhileWindowInactive = &WaitWhileWindowInactive;
    h.IsWindowCloseRequested = &IsWindowCloseRequested;
    h.ProcessMessages = &ProcessLibraryMessagesCore;
    h.IsWindowThread = &OnWindowThread;
    h.IsWindowActive = &GetWindowActiveFlag;
    h.IsRunInBackground = &RunsInBackground;
    h.WindowWheelAccumulator = &WindowWheel;
    h.ConvertWindowPosToDrawScreenPos = &ConvertWindowPosToDrawScreenPos;
    h.ConvertDrawScreenPosToWindowPos = &ConvertDrawScreenPosToWindowPos;
    h.IsVistaOrLater = &VistaOrLater;
    h.MainWindow = &GetLibraryWindowHandle;
    h.GetClipboardTextW = &GetClipboardTextW;
    h.SetClipboardTextW = &SetClipboardTextW;
    h.PackScreenColor = &PackScreenColor;
    SetInputNeighbourHooks(&h);
    // Text fields draw their boxes through graphics and their text through
    // the font operations.
    TEXT_INPUT_DRAW_HOOKS draw{};
    // A second table, separate from the neighbour hooks, handed over through its own setter.
    draw.GetDrawArea = &GetDrawArea;
    draw.Draw2DBox = &Draw2DBox;
    draw.GetDefaultFontHandle = &GetDefaultFontHandle;
    draw.GetFontHandleSize = &GetFontHandleSize;
    draw.MeasureStringWidthW = &MeasureFieldText;
    draw.DrawStringWithFontW = &DrawFieldText;
    SetTextInputDrawHooks(&draw);
}

}  // namespace VuDav
