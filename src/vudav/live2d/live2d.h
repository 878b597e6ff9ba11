// The Live2D service's life inside the library: the Live2D model handle type
// (20 "Live2DModel"), the binding of the Live2D core library when a program
// ships one, the built-in shader pack of the device in use and the
// framework's shared values. Nothing in the library makes a Live2D model
// yet; the service still starts and ends with the library.
#pragma once

namespace VuDav {

// 0, or -1 when the core cannot be bound or no shader pack fits the back
// end (the library goes on without Live2D).
int InitializeLive2DSystem();
// 0; also when the service never started.
int TerminateLive2DSystem();
int DeleteAllLive2DModelHandles();

}  // namespace VuDav
