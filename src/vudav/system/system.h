// Start-up and shut-down of the library. This is the one area that may
// call every other: start-up brings the areas up in order and installs the
// callbacks through which the lower areas reach upward (the log's folder,
// the memory error report, the timer's message pump); no other area
// includes this header. The window, its modes and the message call are in
// window.h.
#pragma once
#include <cstdint>

namespace VuDav {

// 0 when already started (nothing else happens); else the start-up under
// the library lock: 0, or -1 with the lines and codes in the log.
int InitLibrary();
// 0 when not started; else the shut-down under the lock, then the lock's
// events and section are closed.
int EndLibrary();
int InitLibraryCore();
int EndLibraryCore();
// 1 between a successful start-up and the start of shut-down.
int IsLibraryInitialized();
// The system lines of the log; fills the processor count and the system code.
void LogSystemInformation();
int InitializeCom();
int TerminateCom();
// Stores the code and the text (null empties it) as the last error.
int SetLibraryLastError(int code, const char16_t* text);
// Writes the text to the log, ends the library and the process (-1).
[[noreturn]] void FatalLibraryError(const char* text);
[[noreturn]] void FatalLibraryErrorW(const char16_t* text);
template <typename... A>
[[noreturn]] void FatalLibraryErrorFormat(const char16_t* format, A... args);
// The operating-system code the start-up found (0x10C for Windows 10).
int GetOsCode();
int GetLogicalProcessorCount();

// The per-frame message call (window.h has the rest).
int ProcessLibraryMessagesCore();

}  // namespace VuDav

#include "vudav/base/format.h"

namespace VuDav {

[[noreturn]] void FatalLibraryErrorFormatV(const char16_t* format, FORMAT_ARG_LIST args);
template <typename... A>
[[noreturn]] void FatalLibraryErrorFormat(const char16_t* format, A... args) {
    FatalLibraryErrorFormatV(format, FORMAT_ARG_PACK<A...>(args...));
}

}  // namespace VuDav
