// The one GL context: loading, making it (on the X display through GLX, or
// headless through EGL), the thread
// rule, loss, the call counter and the test hooks.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "host/diagnostics.h"
#include "host/gl/gl_internal.h"
#include "host/testing.h"

namespace host::gl {
namespace internal {
namespace {

// Test hooks that shape what the context code finds and does. A default Hooks behaves as if no
// hook were set, and ResetGlHooksForTesting restores it by assigning a fresh one.
struct Hooks {
    GlAvailabilityForTesting availability = GlAvailabilityForTesting::Normal;
    bool creationFailing = false;
    int outOfMemoryAt = 0;  // counts down; the allocation that takes it to 0 fails
    // Counts down like outOfMemoryAt, but in GL calls counted by CountCall. With 3, the third
    // counted call marks the context lost; 0 leaves the hook off.
    std::uint64_t lostAt = 0;
    // Indexed by a Format's integer value; the setter ignores indexes outside 0 .. kFormatCount -
    // 1.
    bool formatRefused[kFormatCount] = {};
    bool compileFailing = false;
    bool clipControlHidden = false;
    // When true, a call off the context's thread trips an assert in debug builds; tests set it
    // false to receive WrongThread instead.
    bool threadAssert = true;
    bool windowRefused = false;
    // Handed out unchanged by DrawShiftByHook; what it shifts is decided by the callers.
    float drawShift = 0;
};
Hooks g_hooks;

// The single context: null until CreateContext succeeds, and null again after DestroyContext.
std::unique_ptr<Context> g_context;
// Calls counted by CountCall since the last EndFrame, which moves the total into g_lastFrameCalls.
std::uint64_t g_frameCalls = 0;
std::uint64_t g_lastFrameCalls = 0;

// Guards only g_log, for Log and TakeGlLogForTesting; the hooks and counters are not under it.
std::mutex g_logLock;
// Oldest line at the front; Log keeps at most 256.
std::deque<std::string> g_log;
// Totals summed over every frame since the context was made; DestroyContext prints them and clears
// them.
WorkCounts g_work;

// The work counts per frame, on the log, when the environment asks.
void ReportWork() {
    // Only an exact "1" enables the report. Returning on zero frames also keeps per() from
    // dividing by zero.
    const char* asked = std::getenv("VUDAV_GL_COUNTS");
    if (!asked || std::string(asked) != "1" || g_work.frames == 0) return;
    const WorkCounts& w = g_work;
    const double f = static_cast<double>(w.frames);
    // A mean per frame: 300 draws over 100 frames prints 3.0.
    const auto per = [f](std::uint64_t v) { return static_cast<double>(v) / f; };
    char line[512];
    std::snprintf(line, sizeof line,
                  "gl counts: %llu frames; per frame: draws %.1f, clears %.2f, target switches %.1f, blits %.2f "
                  "(%.0f px), texture uploads %.2f (%.0f bytes), buffer uploads %.1f (%.0f bytes), present quads %.2f "
                  "(%.0f px), read-backs %.2f",
                  static_cast<unsigned long long>(w.frames), per(w.draws), per(w.clears), per(w.targetSwitches),
                  per(w.blits), per(w.blitPixels), per(w.textureUploads), per(w.textureBytes), per(w.bufferUploads),
                  per(w.bufferBytes), per(w.presentDraws), per(w.presentPixels), per(w.readBacks));
    Log(line);
}

// Substring match on the renderer text, so any renderer string containing one of these names
// counts as software.
bool IsSoftwareRenderer(const std::string& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR"})
        if (renderer.find(name) != std::string::npos) return true;
    return false;
}


// Debug-output callback: errors of any severity and messages of high severity are logged, and
// everything else is dropped.
void GLAPIENTRY DebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                             const void*) {
    if (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH) return;
    Log(std::string("gl: ") + (message ? message : "(no text)"));
}

void FillInfo(Context& c) {
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    ContextInfo& info = c.info;
    info.renderer = text(GL_RENDERER);
    info.vendor = text(GL_VENDOR);
    info.version = text(GL_VERSION);
    glGetIntegerv(GL_MAJOR_VERSION, &info.major);
    glGetIntegerv(GL_MINOR_VERSION, &info.minor);
    // The Below33 hook overrides the queried version with 3.0, so CreateContext's version check
    // fails as it would on an old driver.
    if (g_hooks.availability == GlAvailabilityForTesting::Below33) info.major = 3, info.minor = 0;
    info.software = IsSoftwareRenderer(info.renderer);
    info.headless = c.headless;
    info.direct = c.glx;
    // Needs GL 4.5 (epoxy reports 45) or the ARB extension. The hook can hide it so the path
    // without clip control runs.
    info.clipControl = !g_hooks.clipControlHidden &&
                       (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
    info.anisotropic = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                       epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
    info.mirrorClampToEdge = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge") ||
                             epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp");
    info.debugOutput = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug");
    // Queried only when anisotropy is available; otherwise maxAnisotropy keeps its initial value.
    if (info.anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &info.maxAnisotropy);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info.maxTextureSize);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &info.max3DTextureSize);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &info.maxArrayLayers);
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &info.maxColorSamples);
    glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &info.maxDepthSamples);
    glGetIntegerv(GL_MAX_INTEGER_SAMPLES, &info.maxIntegerSamples);
}

// Undoes both native kinds, GLX first and then EGL. The null checks make it usable on a half-built
// context, as CreateContext does after a failed step.
void TearDownNative(Context& c) {
    TearDownGlx(c);
    if (c.eglDisplay) {
        EGLDisplay d = static_cast<EGLDisplay>(c.eglDisplay);
        // Releases the context and surface from the thread before destroying them.
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (c.eglSurface) eglDestroySurface(d, static_cast<EGLSurface>(c.eglSurface));
        if (c.eglContext) eglDestroyContext(d, static_cast<EGLContext>(c.eglContext));
        // The display stays initialised for the next context: terminating it
        // unloads the driver, which loses what its set-up allocated.
        eglReleaseThread();
        // Clearing the pointers makes a second call skip the EGL part.
        c.eglDisplay = c.eglContext = c.eglSurface = nullptr;
    }
}

// Headless: EGL on Mesa's surfaceless platform, else the default display
// with a 1 x 1 pbuffer.
Status MakeHeadless(Context& c) {
    // Either the NoEgl hook or a missing libEGL gives NoGl before any EGL call is made through
    // epoxy.
    if (g_hooks.availability == GlAvailabilityForTesting::NoEgl || !LibraryPresent("libEGL.so.1")) {
        Log("gl: no EGL library (install the package libegl1)");
        return Status::NoGl;
    }
    // Static, so only the first headless context picks and initialises a display; later ones reuse
    // it, since TearDownNative never terminates it.
    static EGLDisplay initialised = EGL_NO_DISPLAY;
    EGLDisplay display = initialised;
    if (display == EGL_NO_DISPLAY) {
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        // The surfaceless platform needs both client extensions. Without them, or when it yields
        // no display, the default display is used.
        if (clientExtensions && epoxy_extension_in_string(clientExtensions, "EGL_MESA_platform_surfaceless") &&
            epoxy_extension_in_string(clientExtensions, "EGL_EXT_platform_base"))
            display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            Log("gl: EGL has no usable display (install the packages libegl-mesa0 and libgl1-mesa-dri)");
            return Status::NoGl;
        }
        initialised = display;
    }
    c.eglDisplay = display;
    // Desktop OpenGL rather than GLES. EGL binds the API per thread.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        Log("gl: EGL offers no desktop OpenGL (install the package libegl-mesa0)");
        return Status::NoGl;
    }
    // A config is chosen unless the display can make a context both without a config and without a
    // surface; in that case config stays EGL_NO_CONFIG_KHR.
    const bool noConfig = epoxy_has_egl_extension(display, "EGL_KHR_no_config_context") ||
                          epoxy_has_egl_extension(display, "EGL_MESA_configless_context");
    const bool surfacelessContext = epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context");
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!noConfig || !surfacelessContext) {
        const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                               EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
        EGLint found = 0;
        // Takes only the first config that matches.
        if (!eglChooseConfig(display, want, &config, 1, &found) || found < 1) {
            Log("gl: EGL has no OpenGL configuration (install the package libgl1-mesa-dri)");
            return Status::NoGl;
        }
    }
    // Asks for 3.3 core, with the debug flag following kDebugContext.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG, kDebugContext ? EGL_TRUE : EGL_FALSE, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        Log("gl: EGL made no OpenGL 3.3 core context (install the package libgl1-mesa-dri)");
        return Status::NoGl;
    }
    // Stored before the surface step, so TearDownNative destroys it if a later step fails.
    c.eglContext = context;
    EGLSurface surface = EGL_NO_SURFACE;
    // Without surfaceless support, a 1 x 1 pbuffer gives the context a surface to be current on.
    if (!surfacelessContext) {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, size);
        if (surface == EGL_NO_SURFACE) {
            Log("gl: EGL made no pbuffer");
            return Status::NoGl;
        }
        c.eglSurface = surface;
    }
    // With surfaceless support, surface is still EGL_NO_SURFACE here, for both drawing and
    // reading.
    if (!eglMakeCurrent(display, surface, surface, context)) {
        Log("gl: the EGL context could not be made current");
        return Status::NoGl;
    }
    return Status::Ok;
}

}  // namespace

// epoxy aborts when a library it needs is missing, so look first. A
// library found stays loaded: epoxy takes it next, and unloading it would
// lose what its set-up allocated.
bool LibraryPresent(const char* name) { return dlopen(name, RTLD_LAZY | RTLD_LOCAL) != nullptr; }

bool WindowRefusedByHook() { return g_hooks.windowRefused; }
float DrawShiftByHook() { return g_hooks.drawShift; }
// One read-back added to the totals that ReportWork prints.
void CountReadBack() { ++g_work.readBacks; }
WorkCounts& Work() { return g_work; }

// Each line goes to the diagnostics and into the bounded log that TakeGlLogForTesting drains.
void Log(const std::string& line) {
    ReportDiagnostic(line);
    std::lock_guard lock(g_logLock);
    g_log.push_back(line);
    if (g_log.size() > 256) g_log.pop_front();
}

// Runs once per counted GL call. With the loss hook armed, the countdown ends by marking the
// context lost; for example, lostAt 2 loses it on the second call.
void CountCall() {
    ++g_frameCalls;
    if (g_hooks.lostAt > 0 && --g_hooks.lostAt == 0) MarkLost();
}

Context* Current() { return g_context.get(); }

// Handles run on across contexts, so one of a lost context is never taken
// for an object of the next.
Handle NewHandle() {
    // Starts at 1 and skips 0 when the counter wraps, so 0 is never issued.
    static Handle next = 1;
    const Handle h = next++;
    if (next == 0) next = 1;
    return h;
}

// Only the first loss is flagged and logged. Later calls, and calls with no context, do nothing.
void MarkLost() {
    if (g_context && !g_context->lost) {
        g_context->lost = true;
        Log("gl: the context was lost");
    }
}

// The gate in front of each service. No context gives NoGl, the wrong thread gives WrongThread,
// and a lost context gives Lost. The thread check comes first, so a lost context used off its
// thread reports WrongThread.
Status Enter() {
    Context* c = Current();
    if (!c) return Status::NoGl;
    if (std::this_thread::get_id() != c->thread) {
        assert(!g_hooks.threadAssert && "GL service called off the thread that made the context");
        return Status::WrongThread;
    }
    return c->lost ? Status::Lost : Status::Ok;
}

// Drains every pending GL error, not just the first, so none carry over to the next check. A lost
// context outranks out of memory.
Status CheckAllocation() {
    bool outOfMemory = false;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        if (e == GL_OUT_OF_MEMORY) outOfMemory = true;
        if (e == GL_CONTEXT_LOST) MarkLost();
    }
    // With outOfMemoryAt 2, the second checked allocation reports OutOfMemory even when GL
    // reported none.
    if (g_hooks.outOfMemoryAt > 0 && --g_hooks.outOfMemoryAt == 0) outOfMemory = true;
    if (Current() && Current()->lost) return Status::Lost;
    return outOfMemory ? Status::OutOfMemory : Status::Ok;
}

// Empties the error queue. In release builds the errors are not logged, but a context loss still
// marks the context lost.
void DrainErrors(const char* where) {
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        if (e == GL_CONTEXT_LOST) MarkLost();
#ifndef NDEBUG
        char text[160];
        std::snprintf(text, sizeof text, "gl: error 0x%04x in %s", e, where);
        Log(text);
#else
        (void)where;
#endif
    }
}

// Expects a Format whose value is below kFormatCount.
bool FormatRefusedByHook(Format format) { return g_hooks.formatRefused[static_cast<int>(format)]; }
bool CompileFailingByHook() { return g_hooks.compileFailing; }

}  // namespace internal

using namespace internal;

// Text for log lines; a value outside the listed cases gives "?".
const char* StatusText(Status status) {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::NoGl: return "no OpenGL 3.3 core";
        case Status::Lost: return "context lost";
        case Status::OutOfMemory: return "out of memory";
        case Status::WrongThread: return "called off the context's thread";
        case Status::BadParameter: return "bad parameter";
        case Status::Unsupported: return "unsupported";
        case Status::CompileFailed: return "program did not compile";
    }
    return "?";
}

// When a context already exists, a call returns its Enter status if that is not Ok. Otherwise it
// returns Ok if the window matches or the context is headless or GLX, and BadParameter for any
// other window.
Status CreateContext(HWND window) {
    if (g_context) {
        const Status s = Enter();
        if (s != Status::Ok) return s;
        return g_context->window == window || g_context->headless || g_context->glx ? Status::Ok : Status::BadParameter;
    }
    // Either GL library is enough; looking first keeps epoxy from aborting.
    if (g_hooks.availability == GlAvailabilityForTesting::NoGl ||
        (!LibraryPresent("libOpenGL.so.0") && !LibraryPresent("libGL.so.1"))) {
        Log("gl: no OpenGL library (install the package libgl1)");
        return Status::NoGl;
    }
    if (g_hooks.creationFailing) {
        Log("gl: context creation failed");
        return Status::NoGl;
    }
    // Built apart and moved into g_context only when every step succeeds, so a failure leaves no
    // context.
    auto c = std::make_unique<Context>();
    // The making thread is the only one Enter accepts from now on.
    c->thread = std::this_thread::get_id();
    c->window = window;
    // With SDL's windows on an X display the context is made there and
    // frames are swapped into the windows; elsewhere (no display, the dummy
    // driver, or no GL for the display) it is headless and frames are read
    // back into the windows' present surfaces.
    Status s = Status::NoGl;
    if (GlxWanted()) {
        std::string why;
        s = MakeGlx(*c, &why);
        if (s != Status::Ok) {
            Log("gl: windows cannot be drawn into directly (" + why + "); frames are read back into them");
            // A failed GLX attempt is torn down before the headless try, so nothing of it remains.
            TearDownGlx(*c);
        }
    }
    if (s != Status::Ok) {
        c->headless = true;
        s = MakeHeadless(*c);
    }
    if (s == Status::Ok) {
        FillInfo(*c);
        // The version compares as major x 10 + minor: 4.6 gives 46 and passes, 3.0 gives 30 and is
        // refused.
        if (c->info.major * 10 + c->info.minor < 33) {
            Log("gl: OpenGL " + c->info.version + " is below 3.3 core");
            s = Status::NoGl;
        }
    }
    if (s != Status::Ok) {
        // Tears down whichever native kind got partway through.
        TearDownNative(*c);
        return s;
    }
    g_context = std::move(c);
    if (kDebugContext && g_context->info.debugOutput) {
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(DebugMessage, nullptr);
    }
    if (g_context->info.clipControl) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // Rows are packed with no padding for both read-backs and uploads, so a row is width x bytes
    // per pixel.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (g_context->info.anisotropic) {
        // Nothing to set globally; samplers carry their own.
    }
    ResetShadow();
    // Errors raised by the set-up calls are logged under "context set-up" and cleared, so later
    // checks start clean.
    DrainErrors("context set-up");
    // Only GLX contexts install direct hooks; DestroyContext removes them.
    if (g_context->glx) InstallDirectHooks(true);
    return Status::Ok;
}

// Does nothing without a context. Off its thread it returns without destroying anything, asserting
// first unless the hook is off.
void DestroyContext() {
    if (!g_context) return;
    if (std::this_thread::get_id() != g_context->thread) {
        assert(!g_hooks.threadAssert && "GL context destroyed off its thread");
        return;
    }
    Context& c = *g_context;
    // The counts are printed and zeroed with the context, so the next context starts from zero.
    ReportWork();
    g_work = WorkCounts{};
    if (c.glx) InstallDirectHooks(false);
    // GL calls on a lost context do nothing, so objects are deleted either
    // way; a driver that still holds them would otherwise keep them.
    const bool usable = true;
    // Present state, programs and resources are released in that order, while the native context
    // still exists.
    ReleasePresent(c, usable);
    ReleasePrograms(c, usable);
    ReleaseResources(c, usable);
    if (c.info.debugOutput && kDebugContext) glDebugMessageCallback(nullptr, nullptr);
    TearDownNative(c);
    g_context.reset();
}

namespace {

// A hardware GL driver works through a device node: a DRM node under
// /dev/dri, or the vendor's own nodes beside it. Without one, EGL can only
// offer a software rasteriser, and asking it would load that rasteriser (a
// quarter of a second on a busy machine) just to say so.
bool HardwareNodePresent() {
    // The vendor control node counts as hardware on its own.
    if (access("/dev/nvidiactl", F_OK) == 0) return true;
    DIR* dri = opendir("/dev/dri");
    if (!dri) return false;
    bool found = false;
    while (const dirent* entry = readdir(dri)) {
        // Any DRM card or render-node entry is enough.
        if (std::strncmp(entry->d_name, "card", 4) == 0 || std::strncmp(entry->d_name, "renderD", 7) == 0) {
            found = true;
            break;
        }
    }
    closedir(dri);
    return found;
}

}  // namespace

// Answers whether rendering would be software without making a context. It gives no answer when
// the hooks change availability or creation, or when libEGL is absent. The answer is cached in
// statics, so later calls repeat it.
bool ProbeRenderer(RendererProbe* probe) {
    // The hooks shape what a context finds; only a context shows them.
    const Hooks defaults;
    if (g_hooks.availability != defaults.availability || g_hooks.creationFailing) return false;
    if (!LibraryPresent("libEGL.so.1")) return false;
    static bool asked = false;
    static bool answered = false;
    static RendererProbe found;
    // With no device node, the answer is software without touching EGL.
    if (!asked && !HardwareNodePresent()) {
        asked = true;
        found.software = true;
        found.name = "software rasteriser";
        answered = true;
    }
    // asked is set before the query, so a failed enumeration is never retried. answered then stays
    // false, and every later call returns false.
    if (!asked) {
        asked = true;
        const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        EGLDeviceEXT devices[16];
        EGLint count = 0;
        // Enumerates at most 16 devices.
        if (extensions && (epoxy_extension_in_string(extensions, "EGL_EXT_device_enumeration") ||
                           epoxy_extension_in_string(extensions, "EGL_EXT_device_base")) &&
            eglQueryDevicesEXT(16, devices, &count) && count > 0) {
            found.software = true;
            // Stays software until a device lacks the Mesa software extension. The loop stops at
            // that device and names it by its DRM file when it has one. For example, devices
            // [software, /dev/dri/card0] give hardware named /dev/dri/card0.
            for (EGLint i = 0; i < count && found.software; ++i) {
                const char* device = eglQueryDeviceStringEXT(devices[i], EGL_EXTENSIONS);
                if (device && epoxy_extension_in_string(device, "EGL_MESA_device_software")) continue;
                found.software = false;
                const char* node = device && epoxy_extension_in_string(device, "EGL_EXT_device_drm")
                                       ? eglQueryDeviceStringEXT(devices[i], EGL_DRM_DEVICE_FILE_EXT)
                                       : nullptr;
                found.name = node ? node : "hardware device";
            }
            if (found.software) found.name = "software rasteriser";
            answered = true;
        }
    }
    if (answered) *probe = found;
    return answered;
}

bool HasContext() { return g_context != nullptr; }
// The same gating each service goes through, without doing anything else.
Status ContextStatus() { return Enter(); }
const ContextInfo* Info() { return g_context ? &g_context->info : nullptr; }

// Closes a frame: counts it and moves the call counter into the last-frame value.
void EndFrame() {
    ++g_work.frames;
    g_lastFrameCalls = g_frameCalls;
    g_frameCalls = 0;
}
std::uint64_t CallsLastFrame() { return g_lastFrameCalls; }
WorkCounts Counts() { return g_work; }

}  // namespace host::gl

namespace host {

void SetGlAvailabilityForTesting(GlAvailabilityForTesting availability) {
    gl::internal::g_hooks.availability = availability;
}
void SetGlContextCreationFailingForTesting(bool failing) { gl::internal::g_hooks.creationFailing = failing; }
// The nth checked allocation fails; 0 turns the hook off.
void SetGlOutOfMemoryAtForTesting(int nth) { gl::internal::g_hooks.outOfMemoryAt = nth; }
void SetGlContextLostAtCallForTesting(std::uint64_t nth) { gl::internal::g_hooks.lostAt = nth; }
void SetGlFormatRefusedForTesting(int format, bool refused) {
    // Format indexes outside the range are ignored.
    if (format >= 0 && format < gl::kFormatCount) gl::internal::g_hooks.formatRefused[format] = refused;
}
void SetGlCompileFailingForTesting(bool failing) { gl::internal::g_hooks.compileFailing = failing; }
void SetGlClipControlHiddenForTesting(bool hidden) { gl::internal::g_hooks.clipControlHidden = hidden; }
void SetGlThreadAssertForTesting(bool on) { gl::internal::g_hooks.threadAssert = on; }
void SetGlWindowRefusedForTesting(bool refused) { gl::internal::g_hooks.windowRefused = refused; }
void SetGlDrawShiftForTesting(float pixels) { gl::internal::g_hooks.drawShift = pixels; }
std::uint64_t GlReadBacksForTesting() { return gl::internal::g_work.readBacks; }
// Calls since the last EndFrame, unlike CallsLastFrame, which reports the finished frame.
std::uint64_t GlCallsThisFrameForTesting() { return gl::internal::g_frameCalls; }
// Copies and clears the log under its lock.
std::vector<std::string> TakeGlLogForTesting() {
    std::lock_guard lock(gl::internal::g_logLock);
    std::vector<std::string> out(gl::internal::g_log.begin(), gl::internal::g_log.end());
    gl::internal::g_log.clear();
    return out;
}
// Only the hooks return to their defaults; the counters and the log are left as they are.
void ResetGlHooksForTesting() { gl::internal::g_hooks = {}; }

}  // namespace host
