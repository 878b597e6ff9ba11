// The window road: a GLX context on the X display, current on the window a
// frame goes to, and a real swap. X11's GL windows present through shared
// memory where an EGL window surface of the same driver copies the picture
// over the socket (on llvmpipe under Xvfb a 1280 x 960 swap took 3 ms through
// GLX and 120 ms through EGL), and the context must exist before any window
// does, so it is made here on a connection of its own rather than through
// SDL's GL windows, which bind a context to windows made GL-capable at birth.
#include <cstdlib>
#include <string>

#include "host/gl/gl_internal.h"
#include "host/window/window_records.h"

// After the service's own headers: Xlib defines Status, None, Always ...
#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/glx.h>
#undef Status

namespace host::gl::internal {
namespace {

int g_xError = 0;
int TrapError(Display*, XErrorEvent* event) {
    g_xError = event->error_code ? event->error_code : 1;
    return 0;
}

// X errors arrive late and Xlib's default handler ends the process, so every
// request that may be refused runs between two syncs under a handler of its
// own.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        g_xError = 0;
        old_ = XSetErrorHandler(TrapError);
    }
    ~ErrorTrap() { End(); }
    // The error code seen (0: none).
    int End() {
        if (display_) {
            XSync(display_, False);
            XSetErrorHandler(old_);
            display_ = nullptr;
        }
        return g_xError;
    }

private:
    Display* display_;
    XErrorHandler old_ = nullptr;
};

// One connection for the process: closing it after a context of the driver
// has been made loses what the driver set up for it.
Display* OwnDisplay() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// The visual SDL makes its windows with: the one named by
// SDL_VIDEO_X11_VISUALID, else a DirectColor one of the screen's depth (for
// gamma ramps), else the screen's default.
VisualID WindowVisual(Display* display, int screen) {
    if (const char* named = SDL_getenv("SDL_VIDEO_X11_VISUALID"); named && *named)
        return static_cast<VisualID>(std::strtoul(named, nullptr, 0));
    XVisualInfo info{};
    if (XMatchVisualInfo(display, screen, DefaultDepth(display, screen), DirectColor, &info)) return info.visualid;
    return XVisualIDFromVisual(DefaultVisual(display, screen));
}

// A window's visual holds pixels as the context's does (SDL picks its own
// visual among equals; GLX then accepts the window).
bool SameLayout(Display* display, const XWindowAttributes& window, unsigned long visual) {
    if (XVisualIDFromVisual(window.visual) == visual) return true;
    XVisualInfo want{};
    want.visualid = visual;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(display, VisualIDMask, &want, &count);
    if (!found) return false;
    const Visual* v = window.visual;
    const bool same = count > 0 && found[0].depth == window.depth && found[0].c_class == v->c_class &&
                      found[0].red_mask == v->red_mask && found[0].green_mask == v->green_mask &&
                      found[0].blue_mask == v->blue_mask;
    XFree(found);
    return same;
}

Display* X(const Context& c) { return static_cast<Display*>(c.xDisplay); }
GLXContext Glx(const Context& c) { return static_cast<GLXContext>(c.glxContext); }

}  // namespace

bool GlxWanted() {
    // The driver SDL runs, or the one it will pick: X11 first where a display
    // is named.
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : SDL_getenv("SDL_VIDEODRIVER");
    if (driver) return std::string(driver) == "x11";
    return SDL_getenv("DISPLAY") != nullptr;
}

gl::Status MakeGlx(Context& c, std::string* why) {
    if (!LibraryPresent("libGLX.so.0") && !LibraryPresent("libGL.so.1")) {
        *why = "no GLX library (install the package libglx0)";
        return gl::Status::NoGl;
    }
    Display* display = OwnDisplay();
    if (!display) {
        *why = "the X display could not be opened";
        return gl::Status::NoGl;
    }
    const int screen = DefaultScreen(display);
    if (!epoxy_has_glx_extension(display, screen, "GLX_ARB_create_context_profile")) {
        *why = "GLX makes no core contexts";
        return gl::Status::NoGl;
    }
    const VisualID visual = WindowVisual(display, screen);
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, screen, &count);
    GLXFBConfig chosen = nullptr;
    for (int i = 0; configs && i < count && !chosen; ++i) {
        int id = 0, drawable = 0, render = 0, doubled = 0;
        glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &id);
        glXGetFBConfigAttrib(display, configs[i], GLX_DRAWABLE_TYPE, &drawable);
        glXGetFBConfigAttrib(display, configs[i], GLX_RENDER_TYPE, &render);
        glXGetFBConfigAttrib(display, configs[i], GLX_DOUBLEBUFFER, &doubled);
        if (static_cast<VisualID>(id) == visual && (drawable & GLX_WINDOW_BIT) && (render & GLX_RGBA_BIT) && doubled)
            chosen = configs[i];
    }
    if (configs) XFree(configs);
    if (!chosen) {
        *why = "GLX offers no configuration for the screen's visual";
        return gl::Status::NoGl;
    }
    const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                              GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                              GLX_CONTEXT_FLAGS_ARB, kDebugContext ? GLX_CONTEXT_DEBUG_BIT_ARB : 0, None};
    ErrorTrap trap(display);
    GLXContext context = glXCreateContextAttribsARB(display, chosen, nullptr, True, attributes);
    if (trap.End() != 0 || !context) {
        if (context) glXDestroyContext(display, context);
        *why = "GLX made no OpenGL 3.3 core context";
        return gl::Status::NoGl;
    }
    c.glx = true;
    c.xDisplay = display;
    c.glxContext = context;
    c.visual = visual;
    // Current without a drawable until a frame goes to a window.
    ErrorTrap current(display);
    const bool made = glXMakeContextCurrent(display, None, None, context);
    if (current.End() != 0 || !made) {
        *why = "the GLX context could not be made current";
        return gl::Status::NoGl;
    }
    return gl::Status::Ok;
}

void TearDownGlx(Context& c) {
    if (!c.glx) return;
    Display* display = X(c);
    ErrorTrap trap(display);
    glXMakeContextCurrent(display, None, None, nullptr);
    if (c.glxContext) glXDestroyContext(display, Glx(c));
    trap.End();
    c.glxContext = nullptr;
    c.currentDrawable = 0;
    c.glx = false;
}

bool GlxBind(Context& c, window_records::Window& w, DirectWindow& d) {
    if (d.refused) return false;
    Display* display = X(c);
    if (!d.drawable) {
        std::string why;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (WindowRefusedByHook()) {
            why = "refused by a test";
        } else if (const char* readBack = SDL_getenv("VUDAV_GL_READ_BACK"); readBack && std::string(readBack) == "1") {
            why = "VUDAV_GL_READ_BACK is 1";
        } else if (!w.sdl || !SDL_GetWindowWMInfo(w.sdl, &info) || info.subsystem != SDL_SYSWM_X11) {
            why = "not an X11 window";
        } else {
            // The window is SDL's, made on SDL's connection.
            XFlush(info.info.x11.display);
            XWindowAttributes attributes{};
            ErrorTrap trap(display);
            const bool known = XGetWindowAttributes(display, info.info.x11.window, &attributes) != 0;
            if (trap.End() != 0 || !known)
                why = "the X server does not know the window";
            else if (!SameLayout(display, attributes, c.visual))
                why = "its visual's pixels are not laid out as the context's";
            else
                d.drawable = info.info.x11.window;
        }
        if (d.drawable) Log("gl: the window presents directly (GLX swap, nothing copied back)");
        if (!d.drawable) {
            d.refused = true;
            Log("gl: the window cannot be drawn into directly (" + why + "); its frames are read back into it");
            return false;
        }
    }
    if (c.currentDrawable != d.drawable) {
        ErrorTrap trap(display);
        const bool made = glXMakeContextCurrent(display, d.drawable, d.drawable, Glx(c));
        if (trap.End() != 0 || !made) {
            d.refused = true;
            d.drawable = 0;
            glXMakeContextCurrent(display, None, None, Glx(c));
            c.currentDrawable = 0;
            Log("gl: the window cannot be drawn into directly (GLX refused it); its frames are read back into it");
            return false;
        }
        c.currentDrawable = d.drawable;
    }
    return true;
}

void GlxSwap(Context& c, DirectWindow& d, int interval) {
    Display* display = X(c);
    if (d.interval != interval) {
        const int screen = DefaultScreen(display);
        if (epoxy_has_glx_extension(display, screen, "GLX_EXT_swap_control"))
            glXSwapIntervalEXT(display, d.drawable, interval);
        else if (epoxy_has_glx_extension(display, screen, "GLX_MESA_swap_control"))
            glXSwapIntervalMESA(static_cast<unsigned>(interval));
        d.interval = interval;
    }
    glXSwapBuffers(display, d.drawable);
    // The picture goes out now, ahead of what other connections ask next.
    XFlush(display);
    if (interval == 1) window_records::NoteVerticalBlankSwap();
}

void GlxLetGo(Context& c, DirectWindow& d) {
    if (!c.glx || !d.drawable) return;
    if (c.currentDrawable == d.drawable) {
        ErrorTrap trap(X(c));
        glXMakeContextCurrent(X(c), None, None, Glx(c));
        c.currentDrawable = 0;
    }
    d.drawable = 0;
}

}  // namespace host::gl::internal
