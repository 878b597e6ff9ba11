// The host's drawing service: OpenGL 3.3 core through libepoxy, on Mesa or
// the machine's GPU. With SDL's windows on an X display the context is a
// GLX one and frames are drawn straight into the window and swapped; with
// no display (or no GL for it) it is a headless EGL context (surfaceless,
// else a pbuffer) and frames are read back into the window's present
// surface, the road GDI and the software flip take. Both device facades
// stand on it; the library never includes it.
//
// One context at a time, current on the thread that made it (the main
// thread, to which every device call is sent); a call from another thread is
// refused with WrongThread (and asserts in debug builds). Once the context
// is lost every call answers Lost until it is destroyed and made again.
//
// Conventions of everything drawn here, whichever way the context gets
// there: row 0 of every texture and target is the top row, depth runs 0..1,
// pixel centres lie at +0.5, and the front face of a triangle is the one
// that is clockwise on screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/win_types.h"

namespace host::gl {

enum class Status : int {
    Ok = 0,
    NoGl,           // no OpenGL 3.3 core here (or no context was made)
    Lost,           // the context was lost; destroy it and make it again
    OutOfMemory,
    WrongThread,    // not the thread that made the context
    BadParameter,   // unknown handle, size out of range, bad descriptor
    Unsupported,    // the format or feature is not offered by this context
    CompileFailed,  // a program did not compile or link; the draw is refused
};
const char* StatusText(Status status);

// What the adapter descriptions of the facades report.
struct ContextInfo {
    std::string renderer;
    std::string vendor;
    std::string version;
    int major = 0;
    int minor = 0;
    bool software = false;  // a software rasteriser (llvmpipe, softpipe, swrast)
    bool headless = false;  // EGL without a window; presents read back into the window
    bool direct = false;    // made on the X display: presents swap into the window
    bool clipControl = false;
    bool anisotropic = false;
    bool mirrorClampToEdge = false;
    bool debugOutput = false;
    float maxAnisotropy = 1.0f;
    int maxTextureSize = 0;
    int max3DTextureSize = 0;
    int maxArrayLayers = 0;
    int maxColorSamples = 0;
    int maxDepthSamples = 0;
    int maxIntegerSamples = 0;
};

// ---- context ----
// Makes the one context for `window` (null: none yet). A second call while
// one exists answers Ok and keeps it.
Status CreateContext(HWND window);
// Frees every object and the context (also a lost one).
void DestroyContext();
bool HasContext();
// Ok, Lost, NoGl (no context) or WrongThread: the answer every call starts with.
Status ContextStatus();
// Null without a context.
const ContextInfo* Info();
// What a caller choosing between the device and a software road needs to
// know, asked of EGL's device list without making a context (a context of
// the driver costs a quarter of a second or more; the list a few tens of
// milliseconds). False when the list cannot tell (no device enumeration,
// a test hook on the service's GL): make a context and read Info() then.
struct RendererProbe {
    bool software = false;  // every device is a software rasteriser
    std::string name;       // the first hardware device's node, or "software rasteriser"
};
bool ProbeRenderer(RendererProbe* probe);
// Ends a frame for the call counter (presents do it themselves).
void EndFrame();

// ---- formats ----
// The vocabulary both facades map onto. Bytes of a pixel in memory are as
// the Direct3D formats of the same names lay them out (BGRA8: B, G, R, A).
enum class Format : std::uint8_t {
    BGRA8, BGRX8, RGBA8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4,
    R8, RG8, L8, A8L8, L16, R16, RG16, RGBA16,
    R16F, RG16F, RGBA16F, R32F, RG32F, RGBA32F,
    R32_UINT, RGBA8_UINT,
    D16, D24S8, D24X8, D32F,
    Count,
};
constexpr int kFormatCount = static_cast<int>(Format::Count);

struct FormatDescription {
    const char* name;
    int bytesPerPixel;
    int channels;      // stored channels as read back
    bool depth;
    bool stencil;
    bool integer;
    bool floating;
};
const FormatDescription& DescribeFormat(Format format);
// Block-compressed formats have no entry: the facades convert before upload.

struct FormatCaps {
    bool sampleable = false;
    bool renderable = false;
    bool blendable = false;
    bool filterable = false;
    std::uint32_t sampleCounts = 0;  // bit n: n samples work (bit 1 always with renderable)
};
// The probe made once per context; Unsupported answers with all false.
Status ProbeFormat(Format format, FormatCaps* caps);

// ---- resources ----
using Handle = std::uint32_t;  // 0: none

enum class TextureKind : std::uint8_t { Tex2D, Tex2DArray, Cube, Tex3D, Tex2DMultisample };
struct TextureDesc {
    TextureKind kind = TextureKind::Tex2D;
    Format format = Format::BGRA8;
    int width = 1;
    int height = 1;
    int depth = 1;   // 3-D depth, array layers; 1 otherwise (6 faces for cubes implied)
    int levels = 1;  // 0: the whole chain
    int samples = 1; // multisample textures only
};
Status CreateTexture(const TextureDesc& desc, Handle* texture);
// Rows of `data` are `pitch` bytes apart, top row first. `layer` is the array
// layer, the cube face (+X, -X, +Y, -Y, +Z, -Z) or the 3-D slice.
Status UploadTexture(Handle texture, int level, int layer, int x, int y, int width, int height, const void* data,
                     std::size_t pitch);
// Reads a whole level of a layer, face or slice back in the upload's layout.
Status ReadTexture(Handle texture, int level, int layer, void* data, std::size_t pitch);
Status GenerateMipmaps(Handle texture);
void DestroyTexture(Handle texture);
bool DescribeTexture(Handle texture, TextureDesc* desc);

Status CreateRenderbuffer(Format format, int width, int height, int samples, Handle* renderbuffer);
void DestroyRenderbuffer(Handle renderbuffer);

enum class BufferKind : std::uint8_t { Vertex, Index, Constant };
Status CreateBuffer(BufferKind kind, std::size_t size, bool dynamic, const void* initial, Handle* buffer);
// Writes bytes; `discard` orphans the old store first, so a draw still
// reading it is not waited for.
Status UploadBuffer(Handle buffer, std::size_t offset, std::size_t size, const void* data, bool discard);
// Maps a range for writing (discard: the whole old contents may go) or
// reading; Unmap ends it.
Status MapBuffer(Handle buffer, std::size_t offset, std::size_t size, bool write, bool discard, void** pointer);
Status UnmapBuffer(Handle buffer);
void DestroyBuffer(Handle buffer);

// An attachment: a texture (level, layer or face) or a renderbuffer.
struct Attachment {
    Handle object = 0;
    int level = 0;
    int layer = 0;
};
constexpr int kMaxColorTargets = 8;
Status CreateFramebuffer(const Attachment* colors, int colorCount, const Attachment* depth, Handle* framebuffer);
void DestroyFramebuffer(Handle framebuffer);
// Copies a rectangle (top-left origin on both sides); colour with nearest or
// linear filtering, depth and stencil only nearest and unscaled.
Status BlitFramebuffer(Handle source, const RECT& from, Handle destination, const RECT& to, bool color, bool depth,
                       bool stencil, bool linear);
// Reads colour attachment `index` (or depth when -1) of a rectangle.
Status ReadFramebuffer(Handle framebuffer, int index, const RECT& rect, void* data, std::size_t pitch);

// ---- state ----
enum class BlendFactor : std::uint8_t {
    Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha, DestColor, InvDestColor,
    SrcAlphaSat, BlendFactor, InvBlendFactor,
};
enum class BlendOp : std::uint8_t { Add, Subtract, RevSubtract, Min, Max };
enum class Compare : std::uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class CullMode : std::uint8_t { None, Front, Back };
enum class FillMode : std::uint8_t { Solid, Wireframe };

struct BlendState {
    bool enable = false;
    BlendFactor src = BlendFactor::One, dst = BlendFactor::Zero;
    BlendOp op = BlendOp::Add;
    BlendFactor srcAlpha = BlendFactor::One, dstAlpha = BlendFactor::Zero;
    BlendOp opAlpha = BlendOp::Add;
    std::uint8_t writeMask = 0xF;  // bit 0 red .. bit 3 alpha
    float factor[4] = {0, 0, 0, 0};
};
struct DepthState {
    bool test = false;
    bool write = false;
    Compare compare = Compare::Less;
    bool stencil = false;
    Compare stencilCompare = Compare::Always;
    std::uint8_t stencilRef = 0;
};
struct RasterState {
    CullMode cull = CullMode::Back;
    FillMode fill = FillMode::Solid;
    bool scissor = false;
    bool depthClip = true;
};
enum class Filter : std::uint8_t { Nearest, Linear };
enum class Address : std::uint8_t { Wrap, Mirror, Clamp, Border, MirrorOnce };
struct SamplerDesc {
    Filter min = Filter::Linear, mag = Filter::Linear, mip = Filter::Linear;
    bool mipmaps = true;
    Address u = Address::Clamp, v = Address::Clamp, w = Address::Clamp;
    float maxAnisotropy = 1.0f;
    float lodBias = 0.0f;
    float minLod = -1000.0f, maxLod = 1000.0f;
    float border[4] = {0, 0, 0, 0};
    bool compare = false;
    Compare compareFunc = Compare::LessEqual;
};

// The framebuffer drawn into; draws and clears need one.
Status SetRenderTarget(Handle framebuffer);
Status SetViewport(int x, int y, int width, int height, float minDepth, float maxDepth);
Status SetScissor(const RECT& rect);
Status SetBlend(const BlendState& blend);
Status SetDepth(const DepthState& depth);
Status SetRaster(const RasterState& raster);
Status Clear(const float* color, const float* depth, const int* stencil);

// ---- programs ----
// A shader object is a parsed descriptor (shader_descriptor.h); it is
// compiled with its partner and linked when a draw first uses the pair.
Status CreateShader(const void* descriptor, std::size_t size, Handle* shader);
void DestroyShader(Handle shader);

// UByteNormBgra: four normalised bytes in memory order B, G, R, A (a packed
// 0xAARRGGBB colour) read as r, g, b, a; its component count must be 4.
enum class AttribType : std::uint8_t { Float, UByteNorm, UByte, Short, ShortNorm, UShortNorm, Int, UInt, Half, UByteNormBgra };
struct VertexAttrib {
    std::uint8_t location = 0;
    std::uint8_t components = 4;
    AttribType type = AttribType::Float;
    std::uint8_t stream = 0;
    std::uint32_t offset = 0;
};
constexpr int kMaxVertexAttribs = 16;
constexpr int kMaxVertexStreams = 4;
struct VertexLayout {
    VertexAttrib attribs[kMaxVertexAttribs];
    int count = 0;
};
enum class Topology : std::uint8_t { Points, Lines, LineStrip, Triangles, TriangleStrip, TriangleFan };
constexpr int kMaxTextureSlots = 16;
constexpr int kMaxConstantSlots = 14;
struct DrawCall {
    Handle vertexShader = 0;
    Handle pixelShader = 0;
    const VertexLayout* layout = nullptr;
    Handle vertexBuffers[kMaxVertexStreams] = {};
    std::uint32_t strides[kMaxVertexStreams] = {};
    std::uint32_t offsets[kMaxVertexStreams] = {};
    Handle indexBuffer = 0;
    int indexSize = 2;  // 2 or 4
    std::size_t indexOffset = 0;
    Topology topology = Topology::Triangles;
    int first = 0;  // first vertex or index
    int count = 0;
    int baseVertex = 0;
    Handle textures[kMaxTextureSlots] = {};
    const SamplerDesc* samplers[kMaxTextureSlots] = {};
    // Each stage has its own constant slots: a vertex program's blocks read
    // `constants`, a pixel program's `pixelConstants`, and a pixel slot left
    // 0 reads `constants` (callers whose stages share one table fill only
    // that). A block both stages declare under one name is one block to GL
    // and reads the pixel stage's slot.
    Handle constants[kMaxConstantSlots] = {};
    Handle pixelConstants[kMaxConstantSlots] = {};
};
Status Draw(const DrawCall& call);

// ---- presentation ----
// Shows `source` of `frame` (null: all of it) in the window's client area
// at `dest` (client coordinates), top row first, with nearest or linear
// filtering. What GDI drew in the window's present surface stays visible
// around the frame. On the window road the frame and that surface are drawn
// into the window and swapped, waiting for the vertical blank when
// `swapInterval` is 1; nothing is read back until a reader of the window
// asks. On the read-back road (headless, or a window GL cannot draw into)
// the frame is read back into the present surface and the window shows the
// surface. A minimised window is not drawn.
Status Present(HWND window, Handle frame, const RECT& dest, bool linear, int swapInterval,
               const RECT* source = nullptr);

// Calls sent to GL in the frame before the last EndFrame or Present.
std::uint64_t CallsLastFrame();

// What the context asked GL to do since it was made: the work a back end
// sends per frame, beside its time (VUDAV_GL_COUNTS=1 in the environment
// prints the figures per frame to the log when the context goes).
struct WorkCounts {
    std::uint64_t frames = 0;          // presents and EndFrame calls
    std::uint64_t draws = 0;           // the facades' draw calls
    std::uint64_t clears = 0;
    std::uint64_t targetSwitches = 0;  // render-target bindings that changed
    std::uint64_t blits = 0;           // framebuffer copies
    std::uint64_t blitPixels = 0;      // pixels those copies wrote
    std::uint64_t textureUploads = 0;
    std::uint64_t textureBytes = 0;
    std::uint64_t bufferUploads = 0;   // uploads and writing maps of buffers
    std::uint64_t bufferBytes = 0;
    std::uint64_t presentDraws = 0;    // quads drawn by the presentation itself
    std::uint64_t presentPixels = 0;
    std::uint64_t readBacks = 0;
};
WorkCounts Counts();

}  // namespace host::gl
