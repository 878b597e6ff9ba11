// What the window service shares with the GDI service: the window records
// (drawing goes into a window's present surface), their lock, the display
// list and showing a present surface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/testing.h"
#include "host/window/user_types.h"

struct SDL_Window;

namespace host::window_records {

struct WindowClass {
    std::u16string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    ATOM atom = 0;
};

struct Window {
    HWND handle = nullptr;
    SDL_Window* sdl = nullptr;
    std::uint32_t sdlId = 0;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string title;
    DWORD thread = 0;
    // The client area in desktop coordinates.
    RECT client{};
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    RECT restoreClient{};  // before maximising
    bool needsPaint = false;
    RECT invalid{};  // client coordinates; the union of what needs painting
    bool destroying = false;
    bool touch = false;
    LONG_PTR userData = 0;
    // The lock that shows other processes a window of this class exists.
    int classLock = -1;
    std::string classLockPath;
    // The present surface: 32-bit BGRA pixels of the client area, drawn by
    // GDI and shown by Present.
    std::vector<std::uint32_t> surface;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    // Set while device frames go to the window straight through GL: the
    // surface then holds what GDI drew, shown around the frame by the next
    // swap, and its frame area is filled in only when a reader asks
    // (`frameStale` until then). Each change GDI hands over raises the
    // generation, so the swap uploads the surface only when it changed.
    bool direct = false;
    bool frameStale = false;
    std::uint64_t surfaceGeneration = 0;
};

using HostDisplay = DisplayDescription;

// The one lock of window records, queues, classes and displays. Never held
// while a window procedure runs.
std::recursive_mutex& Lock();
std::shared_ptr<Window> Find(HWND window);
// The display list (from SDL or the test hook).
std::vector<HostDisplay> Displays();
// "\\.\DISPLAY1" for the first display, and so on.
std::u16string DisplayDeviceName(std::size_t index);
// The display a device name names, or -1.
int DisplayIndexByName(const char16_t* name, std::size_t count);
// Shows the window's present surface on screen; for a window that GL
// presents to, only notes the change for its next swap.
void Present(Window& w);

// What the drawing service does for the windows it presents to: `settle`
// fills a stale frame area of the surface with the frame last shown (one
// read, on the drawing thread only); `going` lets go of a window before it
// is destroyed. Both are called with the records' lock held.
struct DirectHooks {
    void (*settle)(Window& w) = nullptr;
    void (*going)(Window& w) = nullptr;
};
void SetDirectHooks(const DirectHooks& hooks);
// Brings the surface up to what the screen shows (see DirectHooks).
void Settle(Window& w);
// A swap that waited for the vertical blank just returned: the blank clock
// keeps its phase from it (see DwmFlush).
void NoteVerticalBlankSwap();
// Nanoseconds on the monotonic clock of the last such swap; 0: none.
std::int64_t LastVerticalBlankSwap();
// Before a window is destroyed: GL lets go of it.
void LetGoOfDirect(Window& w);

}  // namespace host::window_records
