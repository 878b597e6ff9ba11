// The sound side's place in library start-up and shut-down: start-up calls
// StartLibrarySound after input, once the window exists and the processor
// count is recorded; the end calls EndLibrarySound after input, before the
// window goes.
#pragma once

namespace VuDav {

// Tells the sound side the logical processor count and the message pump its
// processing thread's stop keeps running, then sets sound up. 0 or -1.
int StartLibrarySound();
// 0, or -1 when the output could not be stopped.
int EndLibrarySound();

}  // namespace VuDav
