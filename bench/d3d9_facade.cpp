// The Direct3D 9 facade beside the drawing service it stands on, on
// whatever GL the machine has (llvmpipe when there is no GPU):
//   Quads/D3d9: 2,000 16x16 textured, coloured quads with alpha blending, as
//     the back end draws them: user-pointer triangle lists of at most 389
//     quads (pretransformed vertices with a colour and a texture set, 28
//     bytes) through the generated fixed-function program, into a 640x480
//     back buffer, finished by reading one pixel back;
//   Quads/Gl: the same quads in the same batches streamed straight into the
//     drawing service (its streaming buffer, one draw per batch, a program
//     of two small descriptors, 20-byte vertices), finished the same way.
// The figure is the facade's time divided by the service's, in wall time.
// On the shared 8-core development machine (llvmpipe, other builds
// running), medians of 3 in two runs: 1.47 (6.6 ms against 4.5 ms a frame,
// load average near 30) and 1.05 (6.6 ms against 6.3 ms, near 17); 34 GL
// calls a frame against 31, the facade's read-back going through a copy to
// a 1x1 target. In the calling thread's CPU time the facade is level with
// the service (0.62-0.66 ms against 0.76-0.80 ms): llvmpipe's drawing, not
// the facade, is the cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/d3d9/d3d9.h"
#include "host/gl/gl.h"
#include "host/gl/shader_descriptor.h"
#include "host/window/window.h"

namespace {

namespace gl = host::gl;
using namespace host;

// Batches of at most 389 quads split the 2,000 into five of 389 and a last one of 55 (389 × 5 =
// 1,945), so either path makes six draws a frame. kSprite is both the sprite texture's size and
// its size on screen in pixels.
constexpr int kW = 640, kH = 480, kQuads = 2000, kBatch = 389, kSprite = 16;

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Alpha ramps along the diagonal as (x + y) × 255 / 30: 0 at the top-left texel and 255 at (15,
// 15). Red is x × 16, green is y × 16 and blue is a fixed 0x40. For (3, 5): alpha is 8 × 255 / 30
// = 68, red is 48 and green is 80.
std::uint32_t SpritePixel(int x, int y) {
    const std::uint32_t a = static_cast<std::uint32_t>((x + y) * 255 / (2 * kSprite - 2));
    return a << 24 | static_cast<std::uint32_t>(x * 16) << 16 | static_cast<std::uint32_t>(y * 16) << 8 | 0x40;
}

// Places quad i so its 16-pixel square stays inside the 640×480 target, with x below 624 and y
// below 464. For i = 10: x = 370 % 624 = 370, y = 530 / 7 = 75. Both paths call this, so they draw
// the same squares.
std::pair<int, int> QuadPosition(int i) { return {(i * 37) % (kW - kSprite), (i * 53 / 7) % (kH - kSprite)}; }

// The overwrite flag of 0 keeps any SDL_VIDEODRIVER the caller has already set. Each benchmark
// makes its own window here and destroys it before returning.
HWND MakeWindow() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &Proc;
    cls.lpszClassName = u"D3d9Bench";
    RegisterClassExW(&cls);
    return CreateWindowExW(0, u"D3d9Bench", u"d3d9", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr, nullptr,
                           nullptr);
}

// Four floats, a 32-bit colour and two floats: 28 bytes, in the order that D3DFVF_XYZRHW |
// D3DFVF_DIFFUSE | D3DFVF_TEX(1) describes. This lets DrawPrimitiveUP step through the array with
// sizeof(Vertex).
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};

// Builds six vertices a quad, two triangles sharing the (x1, y0)–(x0, y1) edge, 12,000 in all. The
// −0.5 shift lines pixel centres up with texel centres under Direct3D 9's rasterisation rules. The
// colour keeps alpha at 0xFF and darkens RGB by one step a quad, cycling every 64: quad 63 gets
// 0xFFC0C0C0.
std::vector<Vertex> QuadVertices() {
    std::vector<Vertex> out;
    for (int i = 0; i < kQuads; ++i) {
        const auto [x, y] = QuadPosition(i);
        const float x0 = static_cast<float>(x) - 0.5f, y0 = static_cast<float>(y) - 0.5f;
        const float x1 = x0 + kSprite, y1 = y0 + kSprite;
        const D3DCOLOR c = 0xFFFFFFFFu - static_cast<D3DCOLOR>(i % 64) * 0x010101u;
        const Vertex q[6] = {{x0, y0, 0, 1, c, 0, 0}, {x1, y0, 0, 1, c, 1, 0}, {x0, y1, 0, 1, c, 0, 1},
                             {x1, y0, 0, 1, c, 1, 0}, {x1, y1, 0, 1, c, 1, 1}, {x0, y1, 0, 1, c, 0, 1}};
        out.insert(out.end(), q, q + 6);
    }
    return out;
}

void BM_Quads_D3d9(benchmark::State& state) {
    HWND window = MakeWindow();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) {
        state.SkipWithError("no OpenGL 3.3 core context");
        DestroyWindow(window);
        return;
    }
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.BackBufferWidth = kW;
    p.BackBufferHeight = kH;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* sprite = nullptr;
    IDirect3DSurface9 *back = nullptr, *corner = nullptr, *copy = nullptr;
    // The && chain stops at the first failure and leaves the later objects null. The release loop
    // at the end skips nulls, so a partial setup is still torn down. The 1×1 render target and the
    // system-memory surface are the read-back path used at the end of each frame.
    bool ok = d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device) == D3D_OK &&
              device->CreateTexture(kSprite, kSprite, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &sprite, nullptr) == D3D_OK &&
              device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK &&
              device->CreateRenderTarget(1, 1, D3DFMT_X8R8G8B8, 0, 0, FALSE, &corner, nullptr) == D3D_OK &&
              device->CreateOffscreenPlainSurface(1, 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr) == D3D_OK;
    if (ok) {
        D3DLOCKED_RECT l{};
        sprite->LockRect(0, &l, nullptr, 0);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                const std::uint32_t v = SpritePixel(x, y);
                // Rows are addressed by the locked pitch, which can exceed 16 × 4 bytes. memcpy
                // stores the texel without assuming how pBits is aligned.
                std::memcpy(static_cast<std::uint8_t*>(l.pBits) + y * l.Pitch + x * 4, &v, 4);
            }
        sprite->UnlockRect(0);
        device->SetTexture(0, sprite);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX(1));
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // In Direct3D 9's enums, 1 is D3DCULL_NONE, 5 is D3DBLEND_SRCALPHA and 6 is
        // D3DBLEND_INVSRCALPHA: the same no-cull, source-alpha blending that the GL path sets.
        device->SetRenderState(D3DRS_CULLMODE, 1);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, 5);
        device->SetRenderState(D3DRS_DESTBLEND, 6);
    }
    const std::vector<Vertex> vertices = QuadVertices();
    const RECT one{0, 0, 1, 1};
    for (auto _ : state) {
        // A failure in the previous frame ends the loop here, and the error is raised once after
        // the loop.
        if (!ok) break;
        // Calling EndFrame before each frame, and once after the loop, bounds the frame whose GL
        // calls CallsLastFrame reports as gl_calls: the last one measured.
        gl::EndFrame();
        ok = device->BeginScene() == D3D_OK;
        for (int first = 0; ok && first < kQuads; first += kBatch) {
            const int n = std::min(kBatch, kQuads - first);
            // Each batch is n × 2 triangles starting at vertex first × 6. The last batch draws 55
            // quads, which is 110 triangles.
            ok = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(n * 2), &vertices[first * 6],
                                         sizeof(Vertex)) == D3D_OK;
        }
        // Copying the top-left pixel into the 1×1 target and pulling it into system memory ends
        // each frame on a read-back. The frame's drawing has to finish before those four bytes
        // arrive.
        ok = ok && device->EndScene() == D3D_OK &&
             device->StretchRect(back, &one, corner, nullptr, D3DTEXF_NONE) == D3D_OK &&
             device->GetRenderTargetData(corner, copy) == D3D_OK;
    }
    if (!ok) state.SkipWithError("draw failed");
    gl::EndFrame();
    state.counters["gl_calls"] = static_cast<double>(gl::CallsLastFrame());
    state.SetItemsProcessed(state.iterations() * kQuads);
    // Unbinds the sprite first, then releases the surfaces and texture before the device, and the
    // device before the Direct3D object.
    if (device) device->SetTexture(0, nullptr);
    for (IUnknown* o : std::initializer_list<IUnknown*>{copy, corner, back, sprite, device, d3d})
        if (o) o->Release();
    DestroyWindow(window);
}
BENCHMARK(BM_Quads_D3d9)->Unit(benchmark::kMillisecond);

// Packs a shader's GLSL body, with its input, output and resource lists, into the serialized
// descriptor bytes that gl::CreateShader takes.
std::vector<std::uint8_t> Descriptor(gl::ShaderStage stage, const char* name, const char* body,
                                     std::vector<gl::ShaderSignatureEntry> inputs,
                                     std::vector<gl::ShaderSignatureEntry> outputs,
                                     std::vector<gl::ShaderResource> resources) {
    gl::ShaderDescriptor d;
    d.stage = stage;
    d.name = name;
    d.body = body;
    d.inputs = std::move(inputs);
    d.outputs = std::move(outputs);
    d.resources = std::move(resources);
    return gl::SerializeShaderDescriptor(d);
}

// Draws the same quads straight on the drawing service, as the baseline that the facade's time is
// divided by.
void BM_Quads_Gl(benchmark::State& state) {
    HWND window = MakeWindow();
    if (gl::CreateContext(nullptr) != gl::Status::Ok) {
        state.SkipWithError("no OpenGL 3.3 core context");
        DestroyWindow(window);
        return;
    }
    gl::Handle target = 0, targetTexture = 0, sprite = 0, vertices = 0, constants = 0, vs = 0, ps = 0;
    gl::TextureDesc d;
    d.width = kW;
    d.height = kH;
    gl::CreateTexture(d, &targetTexture);
    gl::Attachment color{targetTexture, 0, 0};
    gl::CreateFramebuffer(&color, 1, nullptr, &target);
    // The texture descriptor is reused for the sprite with only its size changed, so both textures
    // share every other setting.
    d.width = d.height = kSprite;
    gl::CreateTexture(d, &sprite);
    std::vector<std::uint32_t> pixels(kSprite * kSprite);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) pixels[y * kSprite + x] = SpritePixel(x, y);
    gl::UploadTexture(sprite, 0, 0, 0, 0, kSprite, kSprite, pixels.data(), kSprite * 4);
    // Five floats a vertex: position, texture coordinate and a shade fixed at 1, giving 20 bytes.
    // Positions carry no −0.5 shift, since GL samples at pixel centres without one.
    std::vector<float> data;
    for (int i = 0; i < kQuads; ++i) {
        const auto [x, y] = QuadPosition(i);
        const float x0 = static_cast<float>(x), y0 = static_cast<float>(y), x1 = x0 + kSprite, y1 = y0 + kSprite;
        const float q[6][5] = {{x0, y0, 0, 0, 1}, {x1, y0, 1, 0, 1}, {x0, y1, 0, 1, 1},
                               {x1, y0, 1, 0, 1}, {x1, y1, 1, 1, 1}, {x0, y1, 0, 1, 1}};
        for (const auto& v : q) data.insert(data.end(), v, v + 5);
    }
    // A full batch is 389 × 6 × 20 = 46,680 bytes of vertices. The 256 KiB streaming buffer holds
    // five full batches (233,400 bytes), not six.
    constexpr std::size_t kStride = 20, kBatchBytes = kBatch * 6 * kStride, kCapacity = 256 * 1024;
    gl::CreateBuffer(gl::BufferKind::Vertex, kCapacity, true, nullptr, &vertices);
    // Matches the single vec4 of the std140 block Frame. The vertex shader divides positions by it
    // to reach clip space with y pointing down, so pixel (320, 240) maps to (0, 0).
    const float size[4] = {kW, kH, 0, 0};
    gl::CreateBuffer(gl::BufferKind::Constant, sizeof size, false, size, &constants);
    auto sig = [](std::uint8_t location, std::uint8_t components, const char* name) {
        gl::ShaderSignatureEntry e;
        e.location = location;
        e.components = components;
        e.name = name;
        return e;
    };
    const auto vsBytes = Descriptor(gl::ShaderStage::Vertex, "bench_vs", R"(
in vec2 position;
in vec2 texcoord;
in float shade;
layout(std140) uniform Frame { vec4 size; };
out vec2 uv;
out float light;
void main() {
    uv = texcoord;
    light = shade;
    gl_Position = vec4(position.x / size.x * 2.0 - 1.0, 1.0 - position.y / size.y * 2.0, 0.0, 1.0);
}
)",
                                    {sig(0, 2, "position"), sig(1, 2, "texcoord"), sig(2, 1, "shade")}, {},
                                    {{gl::ShaderResourceKind::ConstantBuffer, 0, 1, "Frame"}});
    const auto psBytes = Descriptor(gl::ShaderStage::Pixel, "bench_ps", R"(
in vec2 uv;
in float light;
uniform sampler2D image;
out vec4 color;
void main() { color = texture(image, uv) * light; }
)",
                                    {}, {sig(0, 4, "color")}, {{gl::ShaderResourceKind::Texture, 0, 1, "image"}});
    gl::CreateShader(vsBytes.data(), vsBytes.size(), &vs);
    gl::CreateShader(psBytes.data(), psBytes.size(), &ps);
    // Byte offsets 0, 8 and 16 within the 20-byte stride pick position, texcoord and shade,
    // feeding signature locations 0, 1 and 2 of the vertex shader.
    gl::VertexLayout layout;
    layout.count = 3;
    layout.attribs[0] = {0, 2, gl::AttribType::Float, 0, 0};
    layout.attribs[1] = {1, 2, gl::AttribType::Float, 0, 8};
    layout.attribs[2] = {2, 1, gl::AttribType::Float, 0, 16};
    // Nearest filtering without mipmaps, source-alpha blending and no culling mirror the states
    // the Direct3D 9 side sets.
    gl::SamplerDesc sampler;
    sampler.min = sampler.mag = gl::Filter::Nearest;
    sampler.mipmaps = false;
    gl::BlendState blend;
    blend.enable = true;
    blend.src = gl::BlendFactor::SrcAlpha;
    blend.dst = gl::BlendFactor::InvSrcAlpha;
    gl::RasterState raster;
    raster.cull = gl::CullMode::None;
    bool ok = true;
    std::size_t used = 0;
    for (auto _ : state) {
        gl::EndFrame();
        // Target, viewport, blend and raster state are set anew in every frame, so they count
        // among each frame's GL calls.
        gl::SetRenderTarget(target);
        gl::SetViewport(0, 0, kW, kH, 0, 1);
        gl::SetBlend(blend);
        gl::SetRaster(raster);
        for (int first = 0; ok && first < kQuads; first += kBatch) {
            const int n = std::min(kBatch, kQuads - first);
            const std::size_t bytes = static_cast<std::size_t>(n) * 6 * kStride;
            // The wrap test uses a full batch's size whatever n is, so every batch fits. Starting
            // from 0, five full batches end at 233,400; the sixth test gives 280,080 > 262,144, so
            // that batch restarts at 0 and leaves used at 6,600. The next frame's last test
            // (240,000 + 46,680) wraps again.
            const bool wrap = used + kBatchBytes > kCapacity;
            const std::size_t at = wrap ? 0 : used;
            // The wrap flag tells UploadBuffer when the write restarts at offset 0 of the
            // streaming buffer.
            ok = gl::UploadBuffer(vertices, at, bytes, &data[static_cast<std::size_t>(first) * 6 * 5], wrap) ==
                 gl::Status::Ok;
            used = at + bytes;
            gl::DrawCall call;
            call.vertexShader = vs;
            call.pixelShader = ps;
            call.layout = &layout;
            call.vertexBuffers[0] = vertices;
            call.strides[0] = kStride;
            // The draw starts at the batch's vertex index in the buffer: a batch at 6,600 bytes
            // starts at vertex 330.
            call.first = static_cast<int>(at / kStride);
            call.count = n * 6;
            call.textures[0] = sprite;
            call.samplers[0] = &sampler;
            call.constants[0] = constants;
            ok = ok && gl::Draw(call) == gl::Status::Ok;
        }
        std::uint32_t pixel = 0;
        // Reading one pixel of the target ends the frame the same way the Direct3D 9 path does,
        // four bytes into pixel.
        ok = ok && gl::ReadFramebuffer(target, 0, {0, 0, 1, 1}, &pixel, 4) == gl::Status::Ok;
        if (!ok) {
            state.SkipWithError("draw failed");
            break;
        }
    }
    gl::EndFrame();
    state.counters["gl_calls"] = static_cast<double>(gl::CallsLastFrame());
    state.SetItemsProcessed(state.iterations() * kQuads);
    gl::DestroyContext();
    DestroyWindow(window);
}
BENCHMARK(BM_Quads_Gl)->Unit(benchmark::kMillisecond);

}  // namespace
