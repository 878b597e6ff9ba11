// The Direct3D 11 facade beside the drawing service's raw streaming path it
// stands on, on whatever GL the machine has (llvmpipe when there is no GPU):
//   Quads/Facade: a 640x480 frame of 2,000 16x16 textured quads with alpha
//     blending, written 389 quads at a time into a dynamic vertex buffer
//     through write-discard maps and drawn 389 quads per Draw (six draws), as
//     the library's batch does;
//   Quads/Raw: the same quads through the service itself: MapBuffer with
//     discard, UnmapBuffer and Draw per 389 quads.
// Both end the frame by reading one pixel back. The counter gl_calls is the
// GL calls of one frame. The facade's overhead is its figure divided by the
// raw one; llvmpipe draws on threads of its own, so the CPU time of the
// calling thread shows the facade's own work. On the shared 8-core
// development machine under heavy load (load average near 30), llvmpipe,
// medians of 5: wall time 5.95 ms against 6.68 ms (within the load's noise;
// another run 6.48 against 5.27), calling-thread CPU 0.76 ms against
// 0.58 ms (1.3, about 30 microseconds per map and draw), 42 GL calls a
// frame on both sides: the state shadow drops every repeated state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/d3d11/d3d11.h"
#include "host/gl/gl.h"
#include "host/gl/shader_descriptor.h"
#include "host/testing.h"

namespace {

namespace gl = host::gl;
using namespace host;

// At 389 quads a fill, 2,000 quads take six draws: five of 389 and one of 55.
constexpr int kW = 640, kH = 480, kQuads = 2000, kSprite = 16, kPerDraw = 389;
// Six vertices of four floats (x, y, u, v) make 96 bytes a quad, so a full fill is 37,344 bytes.
constexpr std::size_t kQuadBytes = 6 * 4 * sizeof(float);

std::uint32_t SpritePixel(int x, int y) {
    // Alpha rises along the diagonal, from 0 at (0, 0) to 30 × 255 / 30 = 255 at (15, 15). Red
    // steps by 16 with x, green by 16 with y, and blue stays at 0x40.
    const std::uint32_t a = static_cast<std::uint32_t>((x + y) * 255 / (2 * kSprite - 2));
    return a << 24 | static_cast<std::uint32_t>(x * 16) << 16 | static_cast<std::uint32_t>(y * 16) << 8 | 0x40;
}

std::vector<float> QuadData() {
    std::vector<float> data;
    for (int i = 0; i < kQuads; ++i) {
        // Steps of 37 and 53 / 7, taken modulo the frame minus the sprite, keep every quad inside
        // 640 × 480. For example, i = 20 gives x0 = 740 % 624 = 116 and y0 = 151.
        const float x0 = static_cast<float>((i * 37) % (kW - kSprite)), y0 = static_cast<float>((i * 53 / 7) % (kH - kSprite));
        const float x1 = x0 + kSprite, y1 = y0 + kSprite;
        // Two triangles: top-left, top-right, bottom-left, then top-right, bottom-right,
        // bottom-left.
        const float q[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
        for (const auto& v : q) data.insert(data.end(), v, v + 4);
    }
    return data;
}

gl::ShaderSignatureEntry Sig(std::uint8_t location, std::uint8_t components, const char* name, const char* semantic) {
    gl::ShaderSignatureEntry e;
    e.location = location;
    e.components = components;
    e.name = name;
    e.semantic = semantic;
    return e;
}

// Both scenes build their programs from the same serialized descriptors. The program maps pixels
// to clip space with size = (640, 480): x 0 becomes -1, x 640 becomes 1, and y 0 becomes 1 at the
// top.
std::vector<std::uint8_t> VertexCode() {
    gl::ShaderDescriptor d;
    d.stage = gl::ShaderStage::Vertex;
    d.name = "bench_vs";
    d.body = R"(
in vec2 position;
in vec2 texcoord;
layout(std140) uniform Frame { vec4 size; };
out vec2 uv;
void main() {
    uv = texcoord;
    gl_Position = vec4(position.x / size.x * 2.0 - 1.0, 1.0 - position.y / size.y * 2.0, 0.0, 1.0);
}
)";
    // Locations 0 and 1 match the raw layout's attribute indices. The semantics match the facade's
    // POSITION and TEXCOORD elements.
    d.inputs = {Sig(0, 2, "position", "POSITION"), Sig(1, 2, "texcoord", "TEXCOORD")};
    // The Frame block sits in constant slot 0, which VSSetConstantBuffers(0, ...) and
    // call.constants[0] fill.
    d.resources = {{gl::ShaderResourceKind::ConstantBuffer, 0, 1, "Frame"}};
    return gl::SerializeShaderDescriptor(d);
}

std::vector<std::uint8_t> PixelCode() {
    gl::ShaderDescriptor d;
    d.stage = gl::ShaderStage::Pixel;
    d.name = "bench_ps";
    d.body = R"(
in vec2 uv;
uniform sampler2D image;
out vec4 color;
void main() { color = texture(image, uv); }
)";
    d.outputs = {Sig(0, 4, "color", "SV_Target")};
    // Texture slot 0, filled by PSSetShaderResources(0, ...) and call.textures[0].
    d.resources = {{gl::ShaderResourceKind::Texture, 0, 1, "image"}};
    return gl::SerializeShaderDescriptor(d);
}

std::vector<std::uint32_t> SpritePixels() {
    // Row-major with 64 bytes a row, the pitch both scenes give their uploads.
    std::vector<std::uint32_t> pixels(kSprite * kSprite);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) pixels[y * kSprite + x] = SpritePixel(x, y);
    return pixels;
}

template <typename T>
void Release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Everything is created and bound once, in the constructor. ok becomes true only after the last
// step succeeds, and the destructor releases whatever exists.
struct FacadeScene {
    bool ok = false;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    ID3D11Texture2D* sprite = nullptr;
    ID3D11ShaderResourceView* spriteView = nullptr;
    ID3D11SamplerState* sampler = nullptr;
    ID3D11BlendState* blend = nullptr;
    ID3D11RasterizerState* raster = nullptr;
    ID3D11Buffer* vertices = nullptr;
    ID3D11Buffer* constants = nullptr;
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    ID3D11InputLayout* layout = nullptr;
    gl::Handle readBack = 0;
    std::vector<float> quads = QuadData();

    FacadeScene() {
        // The 0 leaves an SDL_VIDEODRIVER already set in the environment alone. Otherwise SDL's
        // dummy driver is chosen, so no window is needed.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        if (D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &device,
                              nullptr, &context) != S_OK)
            return;
        // The 640 × 480 BGRA target can be both rendered to and sampled. The sprite description
        // copies it and shrinks it to 16 × 16.
        D3D11_TEXTURE2D_DESC td{kW, kH, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
        const auto pixels = SpritePixels();
        const D3D11_SUBRESOURCE_DATA spriteData{pixels.data(), kSprite * 4, 0};
        D3D11_TEXTURE2D_DESC sd = td;
        sd.Width = sd.Height = kSprite;
        sd.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // Sized for one 389-quad fill. Being dynamic with CPU write access, the buffer is refilled
        // through write-discard maps.
        const D3D11_BUFFER_DESC vd{static_cast<UINT>(kPerDraw * kQuadBytes), D3D11_USAGE_DYNAMIC,
                                   D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        const float size[4] = {kW, kH, 0, 0};
        // 16 bytes: the four floats of size.
        const D3D11_BUFFER_DESC cd{16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA cdata{size, 0, 0};
        D3D11_SAMPLER_DESC smp{};
        smp.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        smp.AddressU = smp.AddressV = smp.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        smp.MaxLOD = 1000.0f;
        D3D11_BLEND_DESC bd{};
        // Colour blends as source × alpha + destination × (1 − alpha). The alpha channel keeps the
        // source's alpha, and mask 0xF writes all four channels.
        bd.RenderTarget[0] = {TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                              D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 0xF};
        D3D11_RASTERIZER_DESC rd{};
        rd.FillMode = D3D11_FILL_SOLID;
        // With culling off, the triangles' winding does not matter.
        rd.CullMode = D3D11_CULL_NONE;
        rd.DepthClipEnable = TRUE;
        const auto vsCode = VertexCode(), psCode = PixelCode();
        // Two float2 elements, the second appended at byte 8, matching the raw layout's offset 8
        // and the 16-byte stride.
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, 0, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, 0, 0},
        };
        // Any failure returns with ok still false. The destructor then releases whatever was made.
        if (device->CreateTexture2D(&td, nullptr, &target) != S_OK ||
            device->CreateRenderTargetView(target, nullptr, &view) != S_OK ||
            device->CreateTexture2D(&sd, &spriteData, &sprite) != S_OK ||
            device->CreateShaderResourceView(sprite, nullptr, &spriteView) != S_OK ||
            device->CreateSamplerState(&smp, &sampler) != S_OK || device->CreateBlendState(&bd, &blend) != S_OK ||
            device->CreateRasterizerState(&rd, &raster) != S_OK ||
            device->CreateBuffer(&vd, nullptr, &vertices) != S_OK ||
            device->CreateBuffer(&cd, &cdata, &constants) != S_OK ||
            device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &vs) != S_OK ||
            device->CreatePixelShader(psCode.data(), psCode.size(), nullptr, &ps) != S_OK ||
            device->CreateInputLayout(elements, 2, vsCode.data(), vsCode.size(), &layout) != S_OK)
            return;
        // The one-pixel read that ends a frame, as on the raw side.
        const gl::Attachment color{D3D11GlTextureForTesting(target), 0, 0};
        // readBack wraps the facade target's own GL texture, so the frame ends with the same
        // ReadFramebuffer call as the raw scene.
        if (gl::CreateFramebuffer(&color, 1, nullptr, &readBack) != gl::Status::Ok) return;
        // State is bound once here. Each frame then only maps, unmaps and draws.
        context->OMSetRenderTargets(1, &view, nullptr);
        const D3D11_VIEWPORT viewport{0, 0, kW, kH, 0, 1};
        context->RSSetViewports(1, &viewport);
        context->IASetInputLayout(layout);
        const UINT stride = 16, offset = 0;
        context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(vs, nullptr, 0);
        context->PSSetShader(ps, nullptr, 0);
        context->VSSetConstantBuffers(0, 1, &constants);
        context->PSSetShaderResources(0, 1, &spriteView);
        context->PSSetSamplers(0, 1, &sampler);
        context->OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
        context->RSSetState(raster);
        ok = true;
    }
    ~FacadeScene() {
        if (readBack) gl::DestroyFramebuffer(readBack);
        if (context) context->ClearState();
        Release(layout), Release(ps), Release(vs), Release(constants), Release(vertices), Release(raster);
        Release(blend), Release(sampler), Release(spriteView), Release(sprite), Release(view), Release(target);
        Release(context), Release(device);
    }

    // Each pass maps with discard, copies n quads of 24 floats, unmaps and draws n × 6 vertices.
    // The last pass has first = 1945, n = 55 and 330 vertices. A one-pixel read ends the frame, as
    // on the raw side.
    bool DrawQuads() {
        for (int first = 0; first < kQuads; first += kPerDraw) {
            const int n = std::min(kPerDraw, kQuads - first);
            D3D11_MAPPED_SUBRESOURCE m{};
            if (context->Map(vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &m) != S_OK) return false;
            std::memcpy(m.pData, quads.data() + static_cast<std::size_t>(first) * 24, n * kQuadBytes);
            context->Unmap(vertices, 0);
            context->Draw(static_cast<UINT>(n * 6), 0);
        }
        std::uint32_t pixel = 0;
        return gl::ReadFramebuffer(readBack, 0, {0, 0, 1, 1}, &pixel, 4) == gl::Status::Ok;
    }
};

struct RawScene {
    bool ok = false;
    // Handles left at 0 by a failed create are what the ok test at the end of the constructor
    // catches.
    gl::Handle targetTexture = 0, target = 0, sprite = 0, vertices = 0, constants = 0, vs = 0, ps = 0;
    gl::VertexLayout layout;
    gl::SamplerDesc sampler;
    std::vector<float> quads = QuadData();

    RawScene() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        // If no context can be created, ok stays false and the row is skipped.
        if (gl::CreateContext(nullptr) != gl::Status::Ok) return;
        gl::TextureDesc d;
        d.width = kW;
        d.height = kH;
        gl::CreateTexture(d, &targetTexture);
        const gl::Attachment color{targetTexture, 0, 0};
        gl::CreateFramebuffer(&color, 1, nullptr, &target);
        d.width = d.height = kSprite;
        gl::CreateTexture(d, &sprite);
        const auto pixels = SpritePixels();
        gl::UploadTexture(sprite, 0, 0, 0, 0, kSprite, kSprite, pixels.data(), kSprite * 4);
        // A dynamic vertex buffer, flagged true, holding one 389-quad fill with no initial data.
        gl::CreateBuffer(gl::BufferKind::Vertex, kPerDraw * kQuadBytes, true, nullptr, &vertices);
        const float size[4] = {kW, kH, 0, 0};
        gl::CreateBuffer(gl::BufferKind::Constant, sizeof size, false, size, &constants);
        const auto vsCode = VertexCode(), psCode = PixelCode();
        gl::CreateShader(vsCode.data(), vsCode.size(), &vs);
        gl::CreateShader(psCode.data(), psCode.size(), &ps);
        layout.count = 2;
        // Position is attribute 0 at byte 0 and texcoord is attribute 1 at byte 8, two floats
        // each, in a 16-byte vertex.
        layout.attribs[0] = {0, 2, gl::AttribType::Float, 0, 0};
        layout.attribs[1] = {1, 2, gl::AttribType::Float, 0, 8};
        // Nearest filtering without mipmaps, like the facade's point sampler.
        sampler.min = sampler.mag = gl::Filter::Nearest;
        sampler.mipmaps = false;
        gl::SetRenderTarget(target);
        gl::SetViewport(0, 0, kW, kH, 0, 1);
        gl::BlendState blend;
        blend.enable = true;
        blend.src = gl::BlendFactor::SrcAlpha;
        blend.dst = gl::BlendFactor::InvSrcAlpha;
        gl::SetBlend(blend);
        gl::RasterState raster;
        raster.cull = gl::CullMode::None;
        gl::SetRaster(raster);
        // ok is judged from the handles the create calls filled in. targetTexture is not part of
        // the test.
        ok = target && sprite && vertices && constants && vs && ps;
    }
    ~RawScene() { gl::DestroyContext(); }

    bool DrawQuads() {
        for (int first = 0; first < kQuads; first += kPerDraw) {
            const int n = std::min(kPerDraw, kQuads - first);
            void* p = nullptr;
            // Maps the buffer's full size on every pass, even for the 55-quad tail.
            if (gl::MapBuffer(vertices, 0, kPerDraw * kQuadBytes, true, true, &p) != gl::Status::Ok) return false;
            std::memcpy(p, quads.data() + static_cast<std::size_t>(first) * 24, n * kQuadBytes);
            gl::UnmapBuffer(vertices);
            // Every draw carries all of its bindings in the call itself, while the facade sets its
            // state once.
            gl::DrawCall call;
            call.vertexShader = vs;
            call.pixelShader = ps;
            call.layout = &layout;
            call.vertexBuffers[0] = vertices;
            call.strides[0] = 16;
            call.count = n * 6;
            call.textures[0] = sprite;
            call.samplers[0] = &sampler;
            call.constants[0] = constants;
            if (gl::Draw(call) != gl::Status::Ok) return false;
        }
        std::uint32_t pixel = 0;
        return gl::ReadFramebuffer(target, 0, {0, 0, 1, 1}, &pixel, 4) == gl::Status::Ok;
    }
};

template <typename Scene>
void RunQuads(benchmark::State& state) {
    // The scene is built and torn down outside the timed loop.
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    for (auto _ : state) {
        // EndFrame opens each iteration, so each timed frame lies between two EndFrame calls.
        gl::EndFrame();
        if (!scene.DrawQuads()) {
            state.SkipWithError("draw failed");
            // Stops the loop at once after a failed draw or read.
            break;
        }
    }
    // Closes the last timed frame before gl_calls is read from CallsLastFrame.
    gl::EndFrame();
    state.counters["gl_calls"] = static_cast<double>(gl::CallsLastFrame());
    // Items are quads, 2,000 a frame.
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_Quads_Facade(benchmark::State& state) { RunQuads<FacadeScene>(state); }
BENCHMARK(BM_Quads_Facade)->Unit(benchmark::kMillisecond);

void BM_Quads_Raw(benchmark::State& state) { RunQuads<RawScene>(state); }
BENCHMARK(BM_Quads_Raw)->Unit(benchmark::kMillisecond);

}  // namespace
