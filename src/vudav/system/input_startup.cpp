#include "vudav/system/input_startup.h"

#include "vudav/base/thread.h"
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

int OnWindowThread() {
    return SystemState.windowThreadId == GetCurrentLibraryThreadId() ? 1 : 0;
}
int RunsInBackground() { return SystemState.settings.runInBackground; }
int* WindowWheel() { return &SystemState.wheel; }
int VistaOrLater() { return SystemState.osCode >= kWindowsVista ? 1 : 0; }

}  // namespace

void InstallInputHooks() {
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
    // Text fields draw their boxes through graphics; they are drawn once
    // the font area hands in its text entries too.
    TEXT_INPUT_DRAW_HOOKS draw{};
    draw.GetDrawArea = &GetDrawArea;
    draw.Draw2DBox = &Draw2DBox;
    SetTextInputDrawHooks(&draw);
}

}  // namespace VuDav
