#include "host/window/x11_title.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

struct WatchedWindows {
    std::mutex lock;
    std::vector<unsigned long> ids;  // X ids of the windows made here
    int (*previous)(Display*, XErrorEvent*) = nullptr;
    std::atomic<bool> vanished{false};
};

WatchedWindows& Watched() {
    static WatchedWindows watched;
    return watched;
}

int OnXError(Display* display, XErrorEvent* error) {
    WatchedWindows& w = Watched();
    bool ours = false;
    {
        std::lock_guard guard(w.lock);
        ours = std::find(w.ids.begin(), w.ids.end(), error->resourceid) != w.ids.end();
    }
    const int code = error->error_code;
    if (ours && (code == BadWindow || code == BadDrawable)) {
        w.vanished = true;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return 0;
    }
    // Once a window has gone, freeing what was made for it (its graphics
    // context, its image) fails in turn while the program closes.
    if (w.vanished && (code == BadWindow || code == BadDrawable || code == BadGC || code == BadPixmap ||
                       code == BadMatch))
        return 0;
    return w.previous ? w.previous(display, error) : 0;
}

}  // namespace
#endif

void WatchX11Window(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    WatchedWindows& w = Watched();
    std::lock_guard guard(w.lock);
    // Installed once; SDL's own short-lived handlers put it back after them.
    static std::once_flag installed;
    std::call_once(installed, [&] { w.previous = XSetErrorHandler(OnXError); });
    if (std::find(w.ids.begin(), w.ids.end(), info.info.x11.window) == w.ids.end())
        w.ids.push_back(info.info.x11.window);
#else
    (void)window;
#endif
}

// SDL writes the legacy name (WM_NAME) as the title's bytes in the locale's
// code set but types it as Latin-1 text, so a title beyond ASCII reads as
// mojibake in every X tool that reads that property. It is written again
// here: as Latin-1 when the title fits it, else as compound text, which X
// tools decode in any locale. _NET_WM_NAME, SDL's UTF-8 form, stays.
void SetLegacyWindowTitle(SDL_Window* window, const char* utf8) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window || !utf8) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    char* list[1] = {const_cast<char*>(utf8)};
    XTextProperty property{};
    // Success, or the number of characters no charset of compound text holds
    // (each written as a question mark): the rest still reads right.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) < Success) return;
    XSetWMName(display, info.info.x11.window, &property);
    XSetWMIconName(display, info.info.x11.window, &property);
    XFree(property.value);
    // Synchronously, so a client that reads the title next finds the new one.
    XSync(display, False);
#else
    (void)window;
    (void)utf8;
#endif
}

}  // namespace host
