// Start-up and shut-down of the library, the per-frame message call and the
// window procedure. This is the one area that may call every other: start-up
// brings the areas up in order and installs the callbacks through which the
// lower areas reach upward (the log's folder, the memory error report, ...);
// no other area includes this header.
//
// The window, its procedure and the message loop come with the window layer;
// until then the message call runs the per-frame steps that exist.
#pragma once

namespace VuDav {

// Brings up the areas that exist, in order: the Windows-function table, file
// access (the archive-aware stream set becomes the default, the log learns
// its folder from the stream layer), the log's error report for memory, the
// async-load threads. 0, or -1 when a step fails (what started is ended).
int InitLibraryCore();
// Ends what InitLibraryCore started, in reverse order. 0.
int EndLibraryCore();
// 1 between a successful InitLibraryCore and EndLibraryCore.
int IsLibraryInitialized();

// The per-frame message call: main-thread requests of the loading threads,
// the memory system's frame step, network messages. 0, or -1 once the
// library is ending or not started.
int ProcessLibraryMessagesCore();

}  // namespace VuDav
