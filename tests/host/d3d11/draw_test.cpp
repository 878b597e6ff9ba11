// Buffers, shaders from descriptors, input layouts, samplers and draws: a
// textured quad through the back buffer reaches the window exactly.
#include <algorithm>

#include "d3d11_fixture.h"
#include "host/gl/gl_fixture.h"
#include "host/window/window.h"

namespace d3d11_test {
namespace {

using gl_test::Descriptor;
using gl_test::Sig;

// Positions arrive in pixels, and the Frame block's size maps them to clip space with y flipped,
// so (0, 0) is the top left; for example x = 64 with size.x = 64 gives 64 / 64 * 2 - 1 = 1, the
// right edge.
constexpr const char* kVertexBody = R"(
in vec2 position;
in vec2 texcoord;
layout(std140) uniform Frame { vec4 size; };
out vec2 uv;
void main() {
    uv = texcoord;
    gl_Position = vec4(position.x / size.x * 2.0 - 1.0, 1.0 - position.y / size.y * 2.0, 0.0, 1.0);
}
)";
// Samples image at the interpolated uv and writes the texel unchanged.
constexpr const char* kPixelBody = R"(
in vec2 uv;
uniform sampler2D image;
out vec4 color;
void main() { color = texture(image, uv); }
)";

// Pixel position followed by texture coordinate, 16 bytes in all, laid out as kElements describes.
struct Vertex {
    float x, y, u, v;
};

class D3D11Draw : public D3D11Test {
protected:
    void SetUp() override {
        D3D11Test::SetUp();
        MakeDeviceOrFail();
        // The descriptors tie the GLSL inputs to the POSITION and TEXCOORD semantics and the Frame
        // block to constant slot 0, and tie image to texture slot 0 and the pixel output to
        // SV_Target.
        vsCode = Descriptor(gl::ShaderStage::Vertex, "quad_vs", kVertexBody,
                            {Sig(0, 2, "position", "POSITION"), Sig(1, 2, "texcoord", "TEXCOORD")}, {},
                            {{gl::ShaderResourceKind::ConstantBuffer, 0, 1, "Frame"}});
        psCode = Descriptor(gl::ShaderStage::Pixel, "sample_ps", kPixelBody, {}, {Sig(0, 4, "color", "SV_Target")},
                            {{gl::ShaderResourceKind::Texture, 0, 1, "image"}});
    }

    // Clears a 64 x 48 target to red and draws a quad of `pixels` over it
    // with the given states (without `bound`, the image's slot is left
    // empty); the target's pixels.
    std::vector<std::uint32_t> DrawQuad(const std::vector<std::uint32_t>& pixels, ID3D11BlendState* blend,
                                        ID3D11RasterizerState* raster, const float* factor = nullptr,
                                        bool bound = true);

    std::vector<std::uint8_t> vsCode, psCode;
};

// TEXCOORD is appended right after POSITION, at byte offset 8 of each vertex.
const D3D11_INPUT_ELEMENT_DESC kElements[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, 0, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, 0, 0},
};

std::vector<std::uint32_t> D3D11Draw::DrawQuad(const std::vector<std::uint32_t>& pixels, ID3D11BlendState* blend,
                                               ID3D11RasterizerState* raster, const float* factor, bool bound) {
    // The target is also bindable as a shader resource; the image below reuses this description
    // with only that bind flag.
    D3D11_TEXTURE2D_DESC td{64, 48, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                            D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, 0, 0};
    Ref<ID3D11Texture2D> target, image;
    Ref<ID3D11RenderTargetView> rtv;
    EXPECT_EQ(device->CreateTexture2D(&td, nullptr, &target), S_OK);
    EXPECT_EQ(device->CreateRenderTargetView(target, nullptr, &rtv), S_OK);
    // The row pitch of 64 * 4 bytes means pixels must hold 64 * 48 entries.
    const D3D11_SUBRESOURCE_DATA data{pixels.data(), 64 * 4, 0};
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    EXPECT_EQ(device->CreateTexture2D(&td, &data, &image), S_OK);
    Ref<ID3D11ShaderResourceView> view;
    EXPECT_EQ(device->CreateShaderResourceView(image, nullptr, &view), S_OK);
    Ref<ID3D11VertexShader> vs;
    Ref<ID3D11PixelShader> ps;
    Ref<ID3D11InputLayout> layout;
    EXPECT_EQ(device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &vs), S_OK);
    EXPECT_EQ(device->CreatePixelShader(psCode.data(), psCode.size(), nullptr, &ps), S_OK);
    EXPECT_EQ(device->CreateInputLayout(kElements, 2, vsCode.data(), vsCode.size(), &layout), S_OK);
    // Two triangles that cover the whole 64 x 48 target; both wind clockwise on screen, which the
    // culling cases rely on.
    const Vertex quad[6] = {{0, 0, 0, 0}, {64, 0, 1, 0}, {0, 48, 0, 1}, {64, 0, 1, 0}, {64, 48, 1, 1}, {0, 48, 0, 1}};
    const D3D11_BUFFER_DESC vd{sizeof quad, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA vdata{quad, 0, 0};
    Ref<ID3D11Buffer> vertices, constants;
    EXPECT_EQ(device->CreateBuffer(&vd, &vdata, &vertices), S_OK);
    // The frame size the vertex program divides by; it matches the viewport so that vertex pixels
    // land on target pixels.
    const float frame[4] = {64, 48, 0, 0};
    const D3D11_BUFFER_DESC cd{16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA cdata{frame, 0, 0};
    EXPECT_EQ(device->CreateBuffer(&cd, &cdata, &constants), S_OK);
    const float red[4] = {1, 0, 0, 1};
    context->ClearRenderTargetView(rtv, red);
    context->OMSetRenderTargets(1, &rtv.p, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, 64, 48, 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetInputLayout(layout);
    const UINT stride = sizeof(Vertex), offset = 0;
    context->IASetVertexBuffers(0, 1, &vertices.p, &stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(vs, nullptr, 0);
    context->PSSetShader(ps, nullptr, 0);
    context->VSSetConstantBuffers(0, 1, &constants.p);
    if (bound) context->PSSetShaderResources(0, 1, &view.p);
    // Null blend and rasterizer states select the defaults; with the default blend, the quad
    // replaces the red clear.
    context->OMSetBlendState(blend, factor, 0xFFFFFFFFu);
    context->RSSetState(raster);
    context->Draw(6, 0);
    // Unbinds everything, the target and the image view included, so ReadBack can copy the target
    // and the next call starts with empty slots.
    context->ClearState();
    return ReadBack(target);
}

// A slot the pixel shader reads with no view bound reads 0 in every
// channel, alpha included, also where an earlier draw had a texture.
TEST_F(D3D11Draw, AnEmptySlotReadsZero) {
    const std::vector<std::uint32_t> white(64 * 48, 0xFFFFFFFFu);
    // The first draw binds a white image and shows white; its view is unbound again by ClearState.
    EXPECT_EQ(DrawQuad(white, nullptr, nullptr)[0], 0xFFFFFFFFu);
    // The second draw leaves the slot empty, so every pixel must read 0, replacing the red clear
    // instead of showing it.
    const std::vector<std::uint32_t> shown = DrawQuad(white, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0u), 64 * 48) << std::hex << shown[0];
}

TEST_F(D3D11Draw, BlendAndRasterizerStatesReachTheDraw) {
    // In the B8G8R8A8 word, alpha is the top byte and blue the bottom, so this is blue at alpha
    // 0x80 over a red target cleared to 0xFFFF0000.
    std::vector<std::uint32_t> pixels(64 * 48, 0x800000FFu);  // blue at half alpha
    auto blendState = [&](D3D11_BLEND src, D3D11_BLEND dst, D3D11_BLEND_OP op, HRESULT expected) {
        D3D11_BLEND_DESC d{};
        // Alpha always blends ONE and ZERO, so every case keeps the source alpha 0x80; the write
        // mask 0xF enables all four channels.
        d.RenderTarget[0] = {TRUE, src, dst, op, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 0xF};
        ID3D11BlendState* state = nullptr;
        EXPECT_EQ(device->CreateBlendState(&d, &state), expected) << src << " " << dst << " " << op;
        return state;
    };
    // What GL 3.3 cannot follow, and what is no blend at all, is refused.
    EXPECT_EQ(blendState(D3D11_BLEND_ONE, D3D11_BLEND_SRC_ALPHA_SAT, D3D11_BLEND_OP_ADD, E_INVALIDARG), nullptr);
    EXPECT_EQ(blendState(static_cast<D3D11_BLEND>(12), D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD, E_INVALIDARG), nullptr);
    EXPECT_EQ(blendState(D3D11_BLEND_ONE, D3D11_BLEND_ONE, static_cast<D3D11_BLEND_OP>(6), E_INVALIDARG), nullptr);
    // A null description is refused before anything is written.
    EXPECT_EQ(device->CreateBlendState(nullptr, nullptr), E_INVALIDARG);

    struct Case {
        const char* name;
        D3D11_BLEND src, dst;
        std::uint32_t expected;
    };
    // Traced against the red clear: keep gives the destination colour FF0000 with the source
    // alpha; add gives 0x0000FF + 0xFF0000 = 0xFF00FF; the saturated factor is min(0.5, 1 - 1) =
    // 0, so the colour is black.
    const Case cases[] = {
        {"copy", D3D11_BLEND_ONE, D3D11_BLEND_ZERO, 0x800000FFu},
        {"keep", D3D11_BLEND_ZERO, D3D11_BLEND_ONE, 0x80FF0000u},  // alpha: one, zero
        {"add", D3D11_BLEND_ONE, D3D11_BLEND_ONE, 0x80FF00FFu},
        {"saturated source", D3D11_BLEND_SRC_ALPHA_SAT, D3D11_BLEND_ZERO, 0x80000000u},  // min(0.5, 1 - 1)
    };
    for (const Case& c : cases) {
        ID3D11BlendState* state = blendState(c.src, c.dst, D3D11_BLEND_OP_ADD, S_OK);
        // The state gives back the description it was made from.
        D3D11_BLEND_DESC kept{};
        if (state) state->GetDesc(&kept);
        EXPECT_EQ(kept.RenderTarget[0].SrcBlend, c.src) << c.name;
        EXPECT_EQ(kept.RenderTarget[0].DestBlend, c.dst) << c.name;
        EXPECT_EQ(kept.RenderTarget[0].RenderTargetWriteMask, 0xF) << c.name;
        const auto shown = DrawQuad(pixels, state, nullptr);
        if (state) state->Release();
        ASSERT_EQ(shown.size(), pixels.size());
        EXPECT_EQ(shown[0], c.expected) << c.name;
        // Checks the first pixel and the last one (row 47, column 63), so the blend covers the
        // whole target.
        EXPECT_EQ(shown[47 * 64 + 63], c.expected) << c.name;
    }

    // Culling the clockwise side draws nothing; counter-clockwise fronts swap it.
    for (BOOL ccw : {FALSE, TRUE}) {
        D3D11_RASTERIZER_DESC r{};
        r.FillMode = D3D11_FILL_SOLID;
        r.CullMode = D3D11_CULL_FRONT;
        r.FrontCounterClockwise = ccw;
        r.DepthClipEnable = TRUE;
        Ref<ID3D11RasterizerState> raster;
        ASSERT_EQ(device->CreateRasterizerState(&r, &raster), S_OK);
        EXPECT_EQ(DrawQuad(pixels, nullptr, raster)[0], ccw ? 0x800000FFu : 0xFFFF0000u) << ccw;
    }
    D3D11_RASTERIZER_DESC bad{};
    bad.FillMode = 9;
    bad.CullMode = D3D11_CULL_NONE;
    Ref<ID3D11RasterizerState> refused;
    // A fill mode outside the enumeration is refused.
    EXPECT_EQ(device->CreateRasterizerState(&bad, &refused), E_INVALIDARG);
    D3D11_DEPTH_STENCIL_DESC ds{};
    ds.DepthEnable = TRUE;
    ds.DepthWriteMask = 1;
    ds.DepthFunc = 0;
    Ref<ID3D11DepthStencilState> depth;
    // A depth test with comparison function 0 is refused, and the same description is accepted
    // once it names LESS_EQUAL.
    EXPECT_EQ(device->CreateDepthStencilState(&ds, &depth), E_INVALIDARG);
    ds.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
    EXPECT_EQ(device->CreateDepthStencilState(&ds, &depth), S_OK);
}

TEST_F(D3D11Draw, ShadersComeOnlyFromDescriptorsAndLayoutsMustMatchThem) {
    Ref<ID3D11VertexShader> vs;
    Ref<ID3D11PixelShader> ps;
    ASSERT_EQ(device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &vs), S_OK) << GlLog();
    ASSERT_EQ(device->CreatePixelShader(psCode.data(), psCode.size(), nullptr, &ps), S_OK);
    // A blob that is not a shader descriptor is refused, like a descriptor for the other stage or
    // one cut short by a single byte; bad must stay null after all three.
    const std::uint8_t foreign[] = {'D', 'X', 'B', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Ref<ID3D11PixelShader> bad;
    EXPECT_EQ(device->CreatePixelShader(foreign, sizeof foreign, nullptr, &bad), E_INVALIDARG);
    EXPECT_EQ(device->CreatePixelShader(vsCode.data(), vsCode.size(), nullptr, &bad), E_INVALIDARG);  // wrong stage
    EXPECT_EQ(device->CreatePixelShader(psCode.data(), psCode.size() - 1, nullptr, &bad), E_INVALIDARG);
    EXPECT_EQ(bad.p, nullptr);
    Ref<ID3D11GeometryShader> gs;
    // No descriptor can make a geometry shader; the call fails and leaves gs null.
    EXPECT_EQ(device->CreateGeometryShader(vsCode.data(), vsCode.size(), nullptr, &gs), E_INVALIDARG);
    EXPECT_EQ(gs.p, nullptr);
    // The stages the library only ever clears take null without complaint.
    context->GSSetShader(nullptr, nullptr, 0);
    context->HSSetShader(nullptr, nullptr, 0);
    context->DSSetShader(nullptr, nullptr, 0);
    context->CSSetShader(nullptr, nullptr, 0);

    Ref<ID3D11InputLayout> layout;
    // The layout must match the vertex descriptor's inputs: each case below breaks one of these
    // rules and is refused.
    EXPECT_EQ(device->CreateInputLayout(kElements, 2, vsCode.data(), vsCode.size(), &layout), S_OK);
    struct Case {
        const char* name;
        std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
    };
    const Case cases[] = {
        {"an input nothing feeds", {kElements[0]}},
        {"an unknown semantic", {kElements[0], {"COLOR", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, 0, 0}}},
        {"a fed input twice", {kElements[0], kElements[1], kElements[1]}},
        {"a format without a vertex form", {kElements[0], {"TEXCOORD", 0, DXGI_FORMAT_BC1_UNORM, 0, 8, 0, 0}}},
        {"a slot out of range", {kElements[0], {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 40, 8, 0, 0}}},
        {"a null semantic", {kElements[0], {nullptr, 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, 0, 0}}},
    };
    for (const Case& c : cases) {
        Ref<ID3D11InputLayout> refused;
        EXPECT_EQ(device->CreateInputLayout(c.elements.data(), static_cast<UINT>(c.elements.size()), vsCode.data(),
                                            vsCode.size(), &refused),
                  E_INVALIDARG)
            << c.name;
    }
    Ref<ID3D11InputLayout> refused;
    // A layout is checked against a vertex descriptor; the pixel descriptor is refused.
    EXPECT_EQ(device->CreateInputLayout(kElements, 2, psCode.data(), psCode.size(), &refused), E_INVALIDARG);
}

// The vertex and pixel stages keep their own constant slots: both read
// slot 1 here, the vertex program its frame size, the pixel program a tint.
// The vertex colour arrives in either byte order the layout names.
TEST_F(D3D11Draw, EachStageReadsItsOwnConstantSlotsAndColoursComeInBothByteOrders) {
    const auto stageVs = Descriptor(gl::ShaderStage::Vertex, "stage_vs", R"(
in vec2 position;
in vec4 colorIn;
layout(std140) uniform VsFrame { vec4 size; };
out vec4 color;
void main() {
    color = colorIn;
    gl_Position = vec4(position.x / size.x * 2.0 - 1.0, 1.0 - position.y / size.y * 2.0, 0.0, 1.0);
}
)",
                                    {Sig(0, 2, "position", "POSITION"), Sig(1, 4, "colorIn", "COLOR")}, {},
                                    {{gl::ShaderResourceKind::ConstantBuffer, 1, 1, "VsFrame"}});
    const auto stagePs = Descriptor(gl::ShaderStage::Pixel, "stage_ps", R"(
in vec4 color;
layout(std140) uniform PsTint { vec4 tint; };
out vec4 target;
void main() { target = color * tint; }
)",
                                    {Sig(0, 4, "color", "COLOR")}, {Sig(0, 4, "target", "SV_Target")},
                                    {{gl::ShaderResourceKind::ConstantBuffer, 1, 1, "PsTint"}});
    Ref<ID3D11VertexShader> vs;
    Ref<ID3D11PixelShader> ps;
    ASSERT_EQ(device->CreateVertexShader(stageVs.data(), stageVs.size(), nullptr, &vs), S_OK);
    ASSERT_EQ(device->CreatePixelShader(stagePs.data(), stagePs.size(), nullptr, &ps), S_OK);
    auto constantBuffer = [&](const float (&values)[4]) {
        const D3D11_BUFFER_DESC cd{16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA data{values, 0, 0};
        Ref<ID3D11Buffer> b;
        EXPECT_EQ(device->CreateBuffer(&cd, &data, &b), S_OK);
        return b;
    };
    // The frame is the 8 x 8 target size; the tint keeps the colour and halves the alpha.
    const float frame[4] = {8, 8, 0, 0};
    const float tint[4] = {1, 1, 1, 0.5f};
    Ref<ID3D11Buffer> frameBuffer = constantBuffer(frame), tintBuffer = constantBuffer(tint);

    struct ColouredVertex {
        float x, y;
        std::uint8_t bytes[4];
    };
    struct Case {
        DXGI_FORMAT format;
        std::uint8_t bytes[4];  // in memory order
    };
    // Both give red 0x10, green 0x80, blue 0xF0, alpha 0xFF; the tint halves
    // the alpha.
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, {0x10, 0x80, 0xF0, 0xFF}},
        {DXGI_FORMAT_B8G8R8A8_UNORM, {0xF0, 0x80, 0x10, 0xFF}},
    };
    for (const Case& c : cases) {
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, 0, 0},
            {"COLOR", 0, c.format, 0, 8, 0, 0},
        };
        Ref<ID3D11InputLayout> layout;
        ASSERT_EQ(device->CreateInputLayout(elements, 2, stageVs.data(), stageVs.size(), &layout), S_OK) << c.format;
        ColouredVertex quad[6] = {{0, 0, {}}, {8, 0, {}}, {0, 8, {}}, {8, 0, {}}, {8, 8, {}}, {0, 8, {}}};
        for (ColouredVertex& v : quad) std::memcpy(v.bytes, c.bytes, 4);
        const D3D11_BUFFER_DESC vd{sizeof quad, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA vdata{quad, 0, 0};
        Ref<ID3D11Buffer> vertices;
        ASSERT_EQ(device->CreateBuffer(&vd, &vdata, &vertices), S_OK);
        const D3D11_TEXTURE2D_DESC td{8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_RENDER_TARGET, 0, 0};
        Ref<ID3D11Texture2D> target;
        Ref<ID3D11RenderTargetView> rtv;
        ASSERT_EQ(device->CreateTexture2D(&td, nullptr, &target), S_OK);
        ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &rtv), S_OK);
        const float black[4] = {0, 0, 0, 0};
        // Cleared to transparent black with no blend, so every pixel shows only the shader's
        // output.
        context->ClearRenderTargetView(rtv, black);
        context->OMSetRenderTargets(1, &rtv.p, nullptr);
        const D3D11_VIEWPORT viewport{0, 0, 8, 8, 0, 1};
        context->RSSetViewports(1, &viewport);
        context->IASetInputLayout(layout);
        const UINT stride = sizeof(ColouredVertex), offset = 0;
        context->IASetVertexBuffers(0, 1, &vertices.p, &stride, &offset);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(vs, nullptr, 0);
        context->PSSetShader(ps, nullptr, 0);
        // Both stages use slot 1; if the stages shared slots, the second call would overwrite the
        // first and the frame size or tint would be wrong.
        context->VSSetConstantBuffers(1, 1, &frameBuffer.p);
        context->PSSetConstantBuffers(1, 1, &tintBuffer.p);
        context->Draw(6, 0);
        context->ClearState();
        const auto pixels = ReadBack(target);
        ASSERT_EQ(pixels.size(), 64u);
        // Bytes R, G, B, A of an R8G8B8A8 target read as one little-endian word.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], 0x80F08010u) << "format " << c.format << " pixel " << i << "\n" << GlLog();
    }
}

TEST_F(D3D11Draw, BufferDescriptionsMapsAndByteRangeUpdates) {
    struct Case {
        const char* name;
        D3D11_BUFFER_DESC desc;
        HRESULT expected;
    };
    // Refused cases: a constant buffer whose size is not a multiple of 16, a zero size, a size
    // near the 32-bit limit, a dynamic buffer readable by the CPU, and a render-target binding on
    // a buffer.
    const Case cases[] = {
        {"vertex", {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, S_OK},
        {"dynamic index", {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_INDEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0}, S_OK},
        {"constant", {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0}, S_OK},
        {"constant not of 16s", {20, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0}, E_INVALIDARG},
        {"staging", {64, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0}, S_OK},
        {"empty", {0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, E_INVALIDARG},
        {"huge", {0xFFFFFFF0u, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}, E_INVALIDARG},
        {"dynamic readable", {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_READ, 0, 0}, E_INVALIDARG},
        {"render target bind", {64, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0, 0}, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        Ref<ID3D11Buffer> b;
        EXPECT_EQ(device->CreateBuffer(&c.desc, nullptr, &b), c.expected) << c.name;
    }
    const D3D11_BUFFER_DESC dyn{64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<ID3D11Buffer> b;
    ASSERT_EQ(device->CreateBuffer(&dyn, nullptr, &b), S_OK);
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(context->Map(b, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
    ASSERT_NE(m.pData, nullptr);
    std::memset(m.pData, 0x5A, 64);
    // A second map while the first is still open is refused.
    EXPECT_EQ(context->Map(b, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), E_INVALIDARG);  // already mapped
    context->Unmap(b, 0);
    // This dynamic buffer has write access only, so mapping it for reading is refused.
    EXPECT_EQ(context->Map(b, 0, D3D11_MAP_READ, 0, &m), E_INVALIDARG);
    // The test hook forces Map to fail; it is switched off again here, and TearDown resets all
    // hooks as well.
    SetD3D11MapFailingForTesting(true);
    EXPECT_EQ(context->Map(b, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), E_FAIL);
    SetD3D11MapFailingForTesting(false);
    // Byte-range updates outside the buffer are ignored.
    const D3D11_BUFFER_DESC plain{64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    Ref<ID3D11Buffer> p;
    ASSERT_EQ(device->CreateBuffer(&plain, nullptr, &p), S_OK);
    // The outside box runs from byte 60 to byte 70, past the 64-byte buffer; the source is 80
    // bytes, so reading it stays within bounds either way.
    const std::uint8_t bytes[80] = {};
    const D3D11_BOX inside{16, 0, 0, 32, 1, 1}, outside{60, 0, 0, 70, 1, 1};
    context->UpdateSubresource(p, 0, &inside, bytes, 0, 0);
    context->UpdateSubresource(p, 0, &outside, bytes, 0, 0);
}

TEST_F(D3D11Draw, ATexturedQuadThroughTheBackBufferShowsTheTexturePixelForPixel) {
    ResetWindowSystemForTesting();
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = u"D3D11DrawTest";
    ASSERT_NE(RegisterClassExW(&cls), 0);
    // A 64 x 48 popup, the size the presented pixels are checked against.
    HWND window =
        CreateWindowExW(0, u"D3D11DrawTest", u"d3d11", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    {
        Ref<IDXGIFactory> factory;
        // Asked for as IDXGIFactory1 and held as IDXGIFactory, whose CreateSwapChain is all the
        // test uses.
        ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
        // BufferDesc width and height stay zero, so the back buffer's size comes from the window.
        DXGI_SWAP_CHAIN_DESC sd{};
        sd.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        sd.SampleDesc = {1, 0};
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sd.BufferCount = 1;
        sd.OutputWindow = window;
        sd.Windowed = TRUE;
        Ref<IDXGISwapChain> chain;
        ASSERT_EQ(factory->CreateSwapChain(device, &sd, &chain), S_OK);
        Ref<ID3D11Texture2D> back;
        ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back)), S_OK);
        Ref<ID3D11RenderTargetView> target;
        ASSERT_EQ(device->CreateRenderTargetView(back, nullptr, &target), S_OK);

        std::vector<std::uint32_t> pixels(64 * 48);
        // Opaque pixels whose colour changes with the index, so a pixel landing in the wrong place
        // shows up in the comparison.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        const D3D11_SUBRESOURCE_DATA data{pixels.data(), 64 * 4, 0};
        D3D11_TEXTURE2D_DESC td{64, 48, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE,
                                D3D11_BIND_SHADER_RESOURCE, 0, 0};
        Ref<ID3D11Texture2D> image;
        ASSERT_EQ(device->CreateTexture2D(&td, &data, &image), S_OK);
        Ref<ID3D11ShaderResourceView> view;
        ASSERT_EQ(device->CreateShaderResourceView(image, nullptr, &view), S_OK);
        D3D11_SAMPLER_DESC smp{};
        // Point sampling with clamping gives each target pixel exactly one texel, because the 64 x
        // 48 quad covers a 64 x 48 texture.
        smp.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        smp.AddressU = smp.AddressV = smp.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        smp.MaxLOD = 1000.0f;
        Ref<ID3D11SamplerState> sampler;
        ASSERT_EQ(device->CreateSamplerState(&smp, &sampler), S_OK);

        Ref<ID3D11VertexShader> vs;
        Ref<ID3D11PixelShader> ps;
        Ref<ID3D11InputLayout> layout;
        ASSERT_EQ(device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &vs), S_OK);
        ASSERT_EQ(device->CreatePixelShader(psCode.data(), psCode.size(), nullptr, &ps), S_OK);
        ASSERT_EQ(device->CreateInputLayout(kElements, 2, vsCode.data(), vsCode.size(), &layout), S_OK);

        // Six vertices written through a write-discard map.
        const D3D11_BUFFER_DESC vd{6 * sizeof(Vertex), D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER,
                                   D3D11_CPU_ACCESS_WRITE, 0, 0};
        Ref<ID3D11Buffer> vertices;
        ASSERT_EQ(device->CreateBuffer(&vd, nullptr, &vertices), S_OK);
        const Vertex quad[6] = {{0, 0, 0, 0}, {64, 0, 1, 0}, {0, 48, 0, 1}, {64, 0, 1, 0}, {64, 48, 1, 1}, {0, 48, 0, 1}};
        D3D11_MAPPED_SUBRESOURCE m{};
        ASSERT_EQ(context->Map(vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        std::memcpy(m.pData, quad, sizeof quad);
        context->Unmap(vertices, 0);
        const float frame[4] = {64, 48, 0, 0};
        const D3D11_BUFFER_DESC cd{16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA cdata{frame, 0, 0};
        Ref<ID3D11Buffer> constants;
        ASSERT_EQ(device->CreateBuffer(&cd, &cdata, &constants), S_OK);

        const float clear[4] = {1, 0, 0, 1};
        context->ClearRenderTargetView(target, clear);
        context->OMSetRenderTargets(1, &target.p, nullptr);
        const D3D11_VIEWPORT viewport{0, 0, 64, 48, 0, 1};
        context->RSSetViewports(1, &viewport);
        context->IASetInputLayout(layout);
        const UINT stride = sizeof(Vertex), offset = 0;
        context->IASetVertexBuffers(0, 1, &vertices.p, &stride, &offset);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(vs, nullptr, 0);
        context->PSSetShader(ps, nullptr, 0);
        context->VSSetConstantBuffers(0, 1, &constants.p);
        context->PSSetShaderResources(0, 1, &view.p);
        context->PSSetSamplers(0, 1, &sampler.p);
        // Out-of-range slots are ignored.
        context->PSSetShaderResources(127, 2, &view.p);
        context->PSSetSamplers(16, 1, &sampler.p);
        context->VSSetConstantBuffers(14, 1, &constants.p);
        context->Draw(6, 0);
        // Present puts the back buffer into the window, and PresentedWindowPixels reads back what
        // the window received.
        ASSERT_EQ(chain->Present(0, 0), S_OK) << GlLog();
        int w = 0, h = 0;
        const auto shown = PresentedWindowPixels(window, &w, &h);
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 48);
        // Each presented pixel must equal its texel; a failure names the pixel as x,y.
        for (int i = 0; i < 64 * 48; ++i) ASSERT_EQ(shown[i], pixels[i]) << i % 64 << "," << i / 64;
        // Unbinds everything before the Refs in this scope release the swap chain and resources.
        context->ClearState();
    }
    // Runs after the scope has released the swap chain, so no D3D object still refers to the
    // window when the window system is reset.
    ResetWindowSystemForTesting();
}

}  // namespace
}  // namespace d3d11_test
