// The drawing service beside its peers, on whatever GL the machine has
// (llvmpipe when there is no GPU):
//   Present/Gl: a 640x480 BGRA frame uploaded into a texture and presented
//     headless into a 640x480 window's present surface (drawn, read back);
//   Present/Memcpy: memcpy of the same 1,228,800 bytes;
//   Quads/Gl: 2,000 16x16 textured quads with alpha blending streamed into
//     one vertex buffer (orphaned each frame) and drawn in one draw into a
//     640x480 target, finished by reading one pixel back;
//   Quads/Soft: the software renderer drawing the same 2,000 sprites with
//     alpha into a 640x480 memory image.
// The counter gl_calls is the GL calls of one frame. Figures are ours
// divided by the peer's, in wall time (llvmpipe draws on threads of its
// own). On the shared 8-core development machine under heavy load (load
// average near 20), llvmpipe, medians of 3: Present 88 (2.9 ms against
// 0.033 ms; 15 GL calls a frame), Quads 16 (5.6 ms against 0.34 ms; 10 GL
// calls a frame). Without a GPU the software renderer is the faster road,
// which is why the player's automatic choice takes it on a software
// rasteriser.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/gl/gl.h"
#include "host/gl/shader_descriptor.h"
#include "host/window/window.h"
#include "vudav/soft/memimg.h"

namespace {

namespace gl = host::gl;

// Both the GL and the software runs draw every one of the kQuads sprites as a kSprite square at
// QuadPosition inside a kW x kH target, so the two rows draw the same scene.
constexpr int kW = 640, kH = 480, kQuads = 2000, kSprite = 16;

// The present window's procedure passes every message straight to the default handler.
host::LRESULT Proc(host::HWND w, host::UINT m, host::WPARAM wp, host::LPARAM lp) {
    return host::DefWindowProcW(w, m, wp, lp);
}

// Alpha ramps along the diagonal: (x + y) * 255 / 30, so 0 at (0,0) and 255 at (15,15); red is x *
// 16 and green y * 16 (0 to 240, each fits a byte), blue a fixed 0x40, packed as A, R, G, B from
// the top byte down.
std::uint32_t SpritePixel(int x, int y) {
    const std::uint32_t a = static_cast<std::uint32_t>((x + y) * 255 / (2 * kSprite - 2));
    return a << 24 | static_cast<std::uint32_t>(x * 16) << 16 | static_cast<std::uint32_t>(y * 16) << 8 | 0x40;
}

// The multiply comes before the division by 7, and the moduli keep each quad inside the target: i
// = 10 gives (370, 530 / 7 = 75), and the largest x, 623, plus 16 ends at 639.
std::pair<int, int> QuadPosition(int i) { return {(i * 37) % (kW - kSprite), (i * 53 / 7) % (kH - kSprite)}; }

// Fills one shader descriptor and returns its serialised bytes, the form CreateShader takes.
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

// ok turns true only at the end of the constructor; a failed context creation returns early and
// leaves it false, which both GL benchmarks check before timing.
struct GlScene {
    bool ok = false;
    host::HWND window = nullptr;
    gl::Handle frame = 0, target = 0, targetTexture = 0, sprite = 0, vertices = 0, constants = 0, vs = 0, ps = 0;
    std::vector<std::uint32_t> framePixels;
    std::vector<float> quadData;
    gl::VertexLayout layout;
    gl::SamplerDesc sampler;

    GlScene() {
        // The last argument 0 keeps a video driver the caller already chose; otherwise the dummy
        // driver lets the run go headless.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (gl::CreateContext(nullptr) != gl::Status::Ok) return;
        host::WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = &Proc;
        cls.lpszClassName = u"GlBench";
        host::RegisterClassExW(&cls);
        window = host::CreateWindowExW(0, u"GlBench", u"gl", host::WS_POPUP | host::WS_VISIBLE, 0, 0, kW, kH, nullptr,
                                       nullptr, nullptr, nullptr);
        gl::TextureDesc d;
        d.width = kW;
        d.height = kH;
        // frame takes framePixels on every Present iteration; targetTexture backs the framebuffer
        // target the quads are drawn into. d is reused below for the 16x16 sprite.
        gl::CreateTexture(d, &frame);
        gl::CreateTexture(d, &targetTexture);
        gl::Attachment color{targetTexture, 0, 0};
        gl::CreateFramebuffer(&color, 1, nullptr, &target);
        framePixels.resize(static_cast<std::size_t>(kW) * kH);
        // Each pixel is its index times a large odd constant, cut to 32 bits, so neighbouring
        // pixels differ.
        for (std::size_t i = 0; i < framePixels.size(); ++i) framePixels[i] = static_cast<std::uint32_t>(i * 2654435761u);
        d.width = d.height = kSprite;
        gl::CreateTexture(d, &sprite);
        std::vector<std::uint32_t> spritePixels(kSprite * kSprite);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) spritePixels[y * kSprite + x] = SpritePixel(x, y);
        gl::UploadTexture(sprite, 0, 0, 0, 0, kSprite, kSprite, spritePixels.data(), kSprite * 4);
        // Each quad is two triangles of three vertices, each vertex four floats (pixel x, pixel y,
        // u, v): 2,000 x 6 x 4 = 48,000 floats, 192,000 bytes.
        for (int i = 0; i < kQuads; ++i) {
            const auto [x, y] = QuadPosition(i);
            const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
            const float x1 = x0 + kSprite, y1 = y0 + kSprite;
            const float q[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1},
                                   {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
            for (const auto& v : q) quadData.insert(quadData.end(), v, v + 4);
        }
        // Sized in bytes and made with no data; DrawQuads uploads the whole array into it each
        // frame.
        gl::CreateBuffer(gl::BufferKind::Vertex, quadData.size() * 4, true, nullptr, &vertices);
        // The Frame uniform: the vertex shader maps pixel x to x / 640 * 2 - 1 and flips y, so
        // (320, 0) lands at clip (0, 1), the top centre.
        const float size[4] = {kW, kH, 0, 0};
        gl::CreateBuffer(gl::BufferKind::Constant, sizeof size, false, size, &constants);
        auto sig = [](std::uint8_t location, std::uint8_t components, const char* name) {
            gl::ShaderSignatureEntry e;
            e.location = location;
            e.components = components;
            e.name = name;
            return e;
        };
        // Input locations 0 and 1 must match layout.attribs below: two floats each at byte offsets
        // 0 and 8 of a 16-byte vertex.
        const auto vsBytes = Descriptor(gl::ShaderStage::Vertex, "bench_vs", R"(
in vec2 position;
in vec2 texcoord;
layout(std140) uniform Frame { vec4 size; };
out vec2 uv;
void main() {
    uv = texcoord;
    gl_Position = vec4(position.x / size.x * 2.0 - 1.0, 1.0 - position.y / size.y * 2.0, 0.0, 1.0);
}
)",
                                        {sig(0, 2, "position"), sig(1, 2, "texcoord")}, {},
                                        {{gl::ShaderResourceKind::ConstantBuffer, 0, 1, "Frame"}});
        const auto psBytes = Descriptor(gl::ShaderStage::Pixel, "bench_ps", R"(
in vec2 uv;
uniform sampler2D image;
out vec4 color;
void main() { color = texture(image, uv); }
)",
                                        {}, {sig(0, 4, "color")}, {{gl::ShaderResourceKind::Texture, 0, 1, "image"}});
        gl::CreateShader(vsBytes.data(), vsBytes.size(), &vs);
        gl::CreateShader(psBytes.data(), psBytes.size(), &ps);
        layout.count = 2;
        layout.attribs[0] = {0, 2, gl::AttribType::Float, 0, 0};
        layout.attribs[1] = {1, 2, gl::AttribType::Float, 0, 8};
        // Nearest filtering without mipmaps: the quads are drawn at 1:1, so texels map straight to
        // pixels.
        sampler.min = sampler.mag = gl::Filter::Nearest;
        sampler.mipmaps = false;
        // This state is set once and lasts for every DrawQuads call: the target, a viewport over
        // all of it, source-alpha blending, and no culling, so the triangles draw whatever winding
        // the y flip gives them.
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
        ok = true;
    }
    // The context goes first, then the window its present surface belongs to.
    ~GlScene() {
        gl::DestroyContext();
        if (window) host::DestroyWindow(window);
    }

    // Returns false as soon as the upload, the draw or the read-back reports a status other than
    // Ok.
    bool DrawQuads() {
        if (gl::UploadBuffer(vertices, 0, quadData.size() * 4, quadData.data(), true) != gl::Status::Ok) return false;
        gl::DrawCall call;
        call.vertexShader = vs;
        call.pixelShader = ps;
        call.layout = &layout;
        call.vertexBuffers[0] = vertices;
        // 16 bytes a vertex, four floats; count is 2,000 x 6 = 12,000 vertices in the one draw.
        call.strides[0] = 16;
        call.count = kQuads * 6;
        call.textures[0] = sprite;
        call.samplers[0] = &sampler;
        call.constants[0] = constants;
        if (gl::Draw(call) != gl::Status::Ok) return false;
        std::uint32_t pixel = 0;
        // Reading a pixel back makes the GL finish the draw, so wall time covers llvmpipe's
        // threads too.
        return gl::ReadFramebuffer(target, 0, {0, 0, 1, 1}, &pixel, 4) == gl::Status::Ok;
    }
};

void BM_Present_Gl(benchmark::State& state) {
    GlScene scene;
    if (!scene.ok) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    for (auto _ : state) {
        // The whole frame is uploaded anew each iteration, so the timing holds upload and present,
        // 1,228,800 bytes each.
        gl::UploadTexture(scene.frame, 0, 0, 0, 0, kW, kH, scene.framePixels.data(), kW * 4);
        if (gl::Present(scene.window, scene.frame, {0, 0, kW, kH}, false, 0) != gl::Status::Ok) {
            state.SkipWithError("present failed");
            break;
        }
    }
    // Read after the loop, so it counts the GL calls of the last frame presented.
    state.counters["gl_calls"] = static_cast<double>(gl::CallsLastFrame());
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_Present_Gl)->Unit(benchmark::kMillisecond);

void BM_Present_Memcpy(benchmark::State& state) {
    // The peer copies the same 1,228,800 bytes; DoNotOptimize and ClobberMemory keep the copy from
    // being dropped.
    std::vector<std::uint32_t> from(static_cast<std::size_t>(kW) * kH, 0x12345678), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_Present_Memcpy)->Unit(benchmark::kMillisecond);

void BM_Quads_Gl(benchmark::State& state) {
    GlScene scene;
    if (!scene.ok) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    for (auto _ : state) {
        // EndFrame opens each iteration so the call counter spans exactly one DrawQuads; the one
        // after the loop closes the last frame before CallsLastFrame is read.
        gl::EndFrame();
        if (!scene.DrawQuads()) {
            state.SkipWithError("draw failed");
            break;
        }
    }
    gl::EndFrame();
    state.counters["gl_calls"] = static_cast<double>(gl::CallsLastFrame());
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_Quads_Gl)->Unit(benchmark::kMillisecond);

void BM_Quads_Soft(benchmark::State& state) {
    using namespace VuDav;
    // The blend tables are built before any draw; the draw area, blend mode 0 at 255 and full
    // brightness stay set for the whole run.
    MemImg_BuildBlendTables();
    const host::RECT area{0, 0, kW, kH};
    MemImg_SetDrawArea(&area);
    MemImg_SetBlendMode(0, 255);
    MemImg_SetDrawBright(0xFFFFFF);
    MEMIMG screen{}, sprite{};
    MemImg_CreatePlain(&screen, kW, kH, MEMIMG_COLOR_32BIT);
    MemImg_Create(&sprite, kSprite, kSprite, -1, 0, MEMIMG_COLOR_32BIT, 0, 1, 0, nullptr);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            const std::uint32_t v = SpritePixel(x, y);
            // Rows are stepped by the image's Pitch, not by kSprite * 4, since a row may be wider
            // than its pixels.
            std::memcpy(sprite.Pixels + y * sprite.Base->Pitch + x * 4, &v, 4);
        }
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i) {
            const auto [x, y] = QuadPosition(i);
            MemImg_DrawImage(&screen, &sprite, x, y, 1, nullptr);
        }
        // Makes the screen's pixels count as used, so the draws are not dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    MemImg_Release(&sprite);
    MemImg_Release(&screen);
}
BENCHMARK(BM_Quads_Soft)->Unit(benchmark::kMillisecond);

}  // namespace
