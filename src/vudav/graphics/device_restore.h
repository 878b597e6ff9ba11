// Setting graphics up again after a device loss or for new screen values,
// and the callback that refills graphs afterwards. The Direct3D resets are
// entries of the device back ends (Graphics_Platform_ResetGraphicsSystem);
// the software renderer's path is here: its clock object made again and,
// in scaled full screen, the display switched into the screen's mode
// again. The dialog-box mode, the idle work objects, the device-state
// refresh and the loss check are the back ends' entries (platform.h).
#pragma once

namespace VuDav {

using RESTORE_GRAPH_CALLBACK = void (*)();

// Null selects the default, RestoreGraphsFromSources. 0.
int SetRestoreGraphCallback(RESTORE_GRAPH_CALLBACK callback);
// 1 once a callback is stored (after library start-up always).
int IsRestoreGraphCallbackSet();
// Forgets the callback (library shut-down and tests).
void ClearRestoreGraphCallback();

// Refills every graph: async loading off meanwhile, the registered
// callback (or the default rebuild), then the font handles' caches. 0.
int RestoreAllGraphs();
// The default rebuild: every graph from the source it was made from.
int RestoreGraphsFromSources();
// What re-creates the font handles' glyph caches (null: nothing).
void SetRestoreAllFontHandlesHook(int (*hook)());

// Sets graphics up again with the screen values unchanged. Always 0.
int RestoreGraphicsSystem();
// Mode 0 restores, mode 1 also applies the new size, depth and rate.
// Returns once no async load job is queued, serving the loading threads'
// main-thread requests meanwhile. 0, or -1 when the set-up failed.
int RestoreOrChangeGraphicsSystem(int mode, int width, int height, int colorBitDepth, int refreshRate);

}  // namespace VuDav
