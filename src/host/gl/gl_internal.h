// The drawing service's shared records: the context, the object tables and
// the shadow of GL state. Host-private.
#pragma once
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "host/gl/gl.h"
#include "host/gl/shader_descriptor.h"

namespace host::window_records {
struct Window;
}

namespace host::gl::internal {

// One GL call sent: counts it for the frame and lets the lost-context hook
// strike at a chosen call.
void CountCall();
#define VG(call) (::host::gl::internal::CountCall(), (call))

// Every entry point starts with this: Ok, or the answer to give.
Status Enter();
// Marks the context lost (every later call answers Lost).
void MarkLost();
// After an allocating call: OutOfMemory when GL says so or the hook strikes;
// other errors are drained.
Status CheckAllocation();
// Drains GL errors, logging them in debug builds with `where`.
void DrainErrors(const char* where);
// A line to the host's log (stderr, and the tests' capture).
void Log(const std::string& line);
// One read of pixels back from GL, for the tests' count.
void CountReadBack();
// The running work counts (see gl::Counts).
WorkCounts& Work();
// Whether a shared library can be loaded (it then stays loaded).
bool LibraryPresent(const char* name);
#ifndef NDEBUG
constexpr bool kDebugContext = true;
#else
constexpr bool kDebugContext = false;
#endif
bool WindowRefusedByHook();
// The test hook's shift of every draw right and down, in pixels (0: none).
float DrawShiftByHook();

struct FormatGl {
    GLenum internal;
    GLenum format;
    GLenum type;
    GLint swizzle[4];
};
const FormatGl& FormatToGl(Format format);
// Formats kept wider than their client layout (RGBA16 for the packed 16-bit
// forms), converted on upload and read-back.
bool Widened(Format format);
void WidenPixels(Format format, const std::uint8_t* from, std::uint16_t* to, int count);
void NarrowPixels(Format format, const std::uint16_t* from, std::uint8_t* to, int count);
bool FormatRefusedByHook(Format format);

struct Texture {
    GLuint name = 0;
    GLenum target = 0;
    TextureDesc desc;
};
struct Renderbuffer {
    GLuint name = 0;
    Format format = Format::BGRA8;
    int width = 0, height = 0, samples = 1;
};
struct Buffer {
    GLuint name = 0;
    GLenum target = 0;
    std::size_t size = 0;
    bool dynamic = false;
    bool mapped = false;
};
struct Framebuffer {
    GLuint name = 0;
    int width = 0, height = 0;
    int colorCount = 0;
    Attachment colors[kMaxColorTargets];
    Attachment depth;
    bool hasDepth = false;
};
// How a program meets GL's conventions. Triangles are always drawn with
// GL's lower-left origin and y flipped in the vertex stage (the fill rule
// then falls on the top and left edges); lines and points, whose rule is
// the other way round, with clip control's upper-left origin where offered
// and otherwise flipped too, nudged off the pixel diamonds' corners.
enum Variant : int { kFlipped = 0, kUpperLeft = 1, kVariantCount = 2 };

struct Shader {
    ShaderDescriptor desc;
    GLuint object[kVariantCount] = {};  // compiled on first use
    bool failed[kVariantCount] = {};
};
struct Program {
    GLuint name = 0;
    bool failed = false;
    GLint nudgeLocation = -1;
    float nudge[2] = {0, 0};
};

struct Shadow {
    bool valid = false;
    GLuint framebuffer = 0;
    int viewport[4] = {0, 0, 0, 0};
    float depthRange[2] = {0, 1};
    int scissor[4] = {0, 0, 0, 0};
    BlendState blend;
    DepthState depth;
    RasterState raster;
    GLuint program = 0;
    bool upperLeft = false;  // the clip origin
    GLuint vertexArray = 0;
    GLuint textures[kMaxTextureSlots] = {};
    GLenum textureTargets[kMaxTextureSlots] = {};
    GLuint samplers[kMaxTextureSlots] = {};
    int activeUnit = 0;
};

// A window that frames go to straight through GL, and what it last showed.
struct DirectWindow {
    unsigned long drawable = 0;  // the X window; 0 until bound
    bool refused = false;        // the window cannot be drawn into: read back instead
    int interval = -1;           // the swap interval set for it
    Handle frame = 0;
    float uv[4] = {0, 0, 1, 1};
    RECT dest{};
    bool linear = false;
    // The window's present surface as a texture, drawn around the frame.
    GLuint surround = 0;
    int surroundWidth = 0, surroundHeight = 0;
    std::uint64_t surroundGeneration = 0;
};

struct Context {
    std::thread::id thread;
    bool lost = false;
    bool headless = false;
    HWND window = nullptr;
    void* eglDisplay = nullptr;
    void* eglContext = nullptr;
    void* eglSurface = nullptr;
    ContextInfo info;
    // Filled by the probe on first need.
    bool probed = false;
    FormatCaps caps[kFormatCount];

    std::unordered_map<Handle, Texture> textures;
    std::unordered_map<Handle, Renderbuffer> renderbuffers;
    std::unordered_map<Handle, Buffer> buffers;
    std::unordered_map<Handle, Framebuffer> framebuffers;
    std::unordered_map<Handle, std::unique_ptr<Shader>> shaders;
    std::map<std::tuple<Handle, Handle, int>, Program> programs;
    std::map<std::vector<std::uint32_t>, GLuint> vertexArrays;
    std::map<std::vector<std::uint32_t>, GLuint> samplers;

    Shadow shadow;
    // The service's own objects: the presentation program, its quad and the
    // headless read-back target.
    GLuint presentProgram = 0;
    GLuint presentVertexArray = 0;
    GLuint presentTarget = 0;
    GLuint presentTexture = 0;
    int presentWidth = 0, presentHeight = 0;
    GLuint surfaceTexture = 0;
    int surfaceWidth = 0, surfaceHeight = 0;
    GLuint scratchFramebuffer = 0;
    GLint presentUvLocation = -1;

    // The window road (GLX): set when the context was made on the X display.
    bool glx = false;
    void* xDisplay = nullptr;
    void* glxContext = nullptr;
    unsigned long visual = 0;
    unsigned long currentDrawable = 0;
    std::unordered_map<HWND, DirectWindow> direct;
};

// Null without a context.
Context* Current();
Handle NewHandle();

// State helpers that send only changes.
void BindFramebuffer(GLuint framebuffer);
void UseProgram(GLuint program);
void BindVertexArray(GLuint vertexArray);
void BindTextureUnit(int unit, GLenum target, GLuint texture);
void BindSampler(int unit, GLuint sampler);
void ApplyViewport(int x, int y, int width, int height);
// Drops the vertex arrays that use a buffer about to be deleted: GL hands
// its name out again while the arrays still hold the old store.
void ForgetVertexArraysOf(GLuint buffer);
// The sampler object of a description, made once per context.
GLuint SamplerFor(const SamplerDesc& sampler);
// Puts the default conventions back after a service-internal draw.
void ResetShadow();

// A program of the service's own (GLSL bodies without #version), with the
// same conventions as descriptor programs; 0 when it does not build.
// The linked program of a shader pair, made on first use; CompileFailed
// (logged once with the descriptor's name) when it does not build.
Status LinkedProgram(Handle vertex, Handle pixel, Variant variant, Program** program);
// The uniform-buffer binding of a stage's constant slot: the pixel stage's
// follow the vertex stage's (GL offers at least 36 bindings).
inline GLuint ConstantBinding(ShaderStage stage, int slot) {
    return static_cast<GLuint>(stage == ShaderStage::Pixel ? kMaxConstantSlots + slot : slot);
}
// Sets the clip origin (clip control only) and a program's line nudge in
// clip space, sending only changes.
void SetClipOrigin(bool upperLeft);
void SetNudge(Program& program, float x, float y);
bool CompileFailingByHook();
GLuint CompileProgram(const std::string& vertex, const std::string& fragment, const std::string& name);

// The window road (glx.cpp). GlxWanted: SDL shows windows on an X display.
bool GlxWanted();
// Makes the context on the X display (`why` says what failed).
Status MakeGlx(Context& context, std::string* why);
void TearDownGlx(Context& context);
// Makes the window's drawable current; false (logged once) when the window
// cannot be drawn into, which then takes the read-back road.
bool GlxBind(Context& context, window_records::Window& w, DirectWindow& d);
void GlxSwap(Context& context, DirectWindow& d, int interval);
// Lets go of a window's drawable (current: none) before the window goes.
void GlxLetGo(Context& context, DirectWindow& d);
// The window hooks of the direct road, set while a GLX context lives.
void InstallDirectHooks(bool on);

void ReleaseResources(Context& context, bool glUsable);
void ReleasePrograms(Context& context, bool glUsable);
void ReleasePresent(Context& context, bool glUsable);

}  // namespace host::gl::internal
