#include "host/window/x11_title.h"

#include <SDL_syswm.h>

#include <cstring>

#include "host/testing.h"
#include "host/window/window_records.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace host {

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

std::vector<std::uint32_t> ScreenPixelsForTesting(HWND window, int* width, int* height) {
    std::vector<std::uint32_t> out;
    int w = 0, h = 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_Window* sdl = nullptr;
    {
        std::lock_guard lock(window_records::Lock());
        if (const auto record = window_records::Find(window)) sdl = record->sdl;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl && SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11) {
        Display* display = info.info.x11.display;
        XSync(display, False);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, info.info.x11.window, &attributes);
        XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image) {
            w = attributes.width;
            h = attributes.height;
            out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                        0xFF000000u | (static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0x00FFFFFFu);
            XDestroyImage(image);
        }
    }
#else
    (void)window;
#endif
    if (width) *width = w;
    if (height) *height = h;
    return out;
}

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// The X window holding the input focus on the display of `window`; false
// when that is not an X display.
bool X11Focus(SDL_Window* window, SDL_SysWMinfo& info, ::Window& focus) {
    if (!window) return false;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    int revert = 0;
    focus = 0;
    XGetInputFocus(info.info.x11.display, &focus, &revert);
    return true;
}
#endif

}  // namespace

bool HasX11InputFocus(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    ::Window focus;
    return X11Focus(window, info, focus) && focus != 0 && focus == info.info.x11.window;
#else
    (void)window;
    return false;
#endif
}

bool X11InputFocusIsOnNoWindow(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    ::Window focus;
    if (!X11Focus(window, info, focus)) return false;
    return focus == None || focus == PointerRoot || focus == DefaultRootWindow(info.info.x11.display);
#else
    (void)window;
    return false;
#endif
}

}  // namespace host
