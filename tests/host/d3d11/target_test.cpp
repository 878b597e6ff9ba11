// Depth targets and their views, several colour targets drawn together,
// volume textures and the cube and volume views shaders sample.
#include <cstring>

#include "d3d11_fixture.h"
#include "host/gl/gl_fixture.h"

namespace d3d11_test {
namespace {

using gl_test::Descriptor;
using gl_test::Sig;

// Each vertex carries two float pairs: a position in target pixels, as Quad fills it, and a
// texture coordinate. This matches the two R32G32 elements of kTargetElements and the stride Quad
// binds.
struct TargetVertex {
    float x, y, u, v;
};

// TEXCOORD is appended after POSITION, so it starts at byte 8, where u sits in TargetVertex. Both
// elements read vertex buffer slot 0.
const D3D11_INPUT_ELEMENT_DESC kTargetElements[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, 0, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, 0, 0},
};

// Two colour outputs of one solid colour, the second with red and blue swapped.
constexpr const char* kTwoTargetsFragment = R"(
layout(std140) uniform Solid { vec4 solid; };
out vec4 first;
out vec4 second;
void main() { first = solid; second = solid.bgra; }
)";
// Texel (u, v) of slice solid.x, fetched exactly.
constexpr const char* kVolumeFragment = R"(
in vec2 uv;
uniform sampler3D volume;
layout(std140) uniform Solid { vec4 solid; };
out vec4 color;
void main() { color = texelFetch(volume, ivec3(ivec2(uv * vec2(textureSize(volume, 0).xy)), int(solid.x)), 0); }
)";
// Pixel n of a six-pixel row looks along the axis of cube face n.
constexpr const char* kCubeFragment = R"(
in vec2 uv;
uniform samplerCube cube;
out vec4 color;
const vec3 axes[6] = vec3[6](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1), vec3(0, 0, -1));
void main() { color = texture(cube, axes[int(uv.x * 6.0)]); }
)";

class D3D11Targets : public D3D11Test {
protected:
    // Each test gets the quad vertex shader, its input layout, a six-vertex dynamic buffer, two
    // 16-byte constant buffers and the default solid-colour pixel shader. Quad rebinds all of
    // these on every draw. The layout is created against vsCode, so the POSITION and TEXCOORD
    // semantics in the descriptor must match the names in kTargetElements.
    void SetUp() override {
        D3D11Test::SetUp();
        MakeDeviceOrFail();
        // The descriptor declares a constant buffer at slot 0 named Frame. Quad fills it with the
        // target size and depth before each draw.
        vsCode = Descriptor(gl::ShaderStage::Vertex, "quad_vs", gl_test::kQuadVertex,
                            {Sig(0, 2, "position", "POSITION"), Sig(1, 2, "texcoord", "TEXCOORD")}, {},
                            {{gl::ShaderResourceKind::ConstantBuffer, 0, 1, "Frame"}});
        ASSERT_EQ(device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &vs), S_OK) << GlLog();
        ASSERT_EQ(device->CreateInputLayout(kTargetElements, 2, vsCode.data(), vsCode.size(), &layout), S_OK);
        // Room for exactly one quad as two triangles. The buffer is dynamic with CPU write access
        // so Quad can refill it with WRITE_DISCARD before every draw.
        const D3D11_BUFFER_DESC vd{6 * sizeof(TargetVertex), D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER,
                                   D3D11_CPU_ACCESS_WRITE, 0, 0};
        ASSERT_EQ(device->CreateBuffer(&vd, nullptr, &vertices), S_OK);
        // Each buffer holds one float4. frame gets width, height and depth; solid gets the colour
        // that the pixel shaders read through their Solid block.
        const D3D11_BUFFER_DESC cd{16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        ASSERT_EQ(device->CreateBuffer(&cd, nullptr, &frame), S_OK);
        ASSERT_EQ(device->CreateBuffer(&cd, nullptr, &solid), S_OK);
        // This is the shader Quad uses when it is given none. Its Solid block is declared at slot
        // 1, where Quad binds the solid buffer.
        pixelShader = PixelShader(gl_test::kSolidFragment, {Sig(0, 4, "color", "SV_Target")},
                                  {{gl::ShaderResourceKind::ConstantBuffer, 1, 1, "Solid"}});
    }
    void TearDown() override {
        // Unbinding everything first means the context drops its hold on the shaders, layout and
        // buffers that the Resets below release.
        if (context) context->ClearState();
        vs.Reset();
        layout.Reset();
        vertices.Reset();
        frame.Reset();
        solid.Reset();
        pixelShader.Reset();
        // The base fixture is torn down only after this fixture's own objects are released.
        D3D11Test::TearDown();
    }

    // Wraps a GLSL body in a pixel-stage descriptor and creates the shader from it. A failed
    // create is recorded as a non-fatal expectation, with the GL log appended, and the test goes
    // on.
    Ref<ID3D11PixelShader> PixelShader(const char* body, std::vector<gl::ShaderSignatureEntry> outputs,
                                       std::vector<gl::ShaderResource> resources) {
        const auto code = Descriptor(gl::ShaderStage::Pixel, "test_ps", body, {}, std::move(outputs), std::move(resources));
        Ref<ID3D11PixelShader> ps;
        EXPECT_EQ(device->CreatePixelShader(code.data(), code.size(), nullptr, &ps), S_OK) << GlLog();
        return ps;
    }
    // Builds a default-usage texture from TextureDesc, then overrides the sample count. A failure
    // is reported together with the format but does not stop the test, so callers that need the
    // texture check it themselves.
    Ref<ID3D11Texture2D> Texture(UINT width, UINT height, DXGI_FORMAT format, UINT bind, UINT samples = 1) {
        D3D11_TEXTURE2D_DESC d = TextureDesc(width, height, format, D3D11_USAGE_DEFAULT, bind);
        d.SampleDesc.Count = samples;
        Ref<ID3D11Texture2D> t;
        EXPECT_EQ(device->CreateTexture2D(&d, nullptr, &t), S_OK) << format;
        return t;
    }
    // Passes a null description, so the view takes its format and dimension from the texture.
    Ref<ID3D11RenderTargetView> TargetView(ID3D11Texture2D* t) {
        Ref<ID3D11RenderTargetView> v;
        EXPECT_EQ(device->CreateRenderTargetView(t, nullptr, &v), S_OK);
        return v;
    }

    // A quad over the whole width x height target at `depth` in `rgba`
    // (or the slice in its first component), with `ps` and slot-0 `view`.
    void Quad(UINT width, UINT height, float depth, const float rgba[4], ID3D11PixelShader* ps = nullptr,
              ID3D11ShaderResourceView* view = nullptr) {
        // Two triangles cover the corners (0, 0) to (w, h) in target pixels, sharing the (w, 0)
        // and (0, h) corners. Texture coordinates run from 0 to 1 across the quad. For example,
        // Quad(16, 8, ...) spans x 0..16 and y 0..8.
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const TargetVertex quad[6] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {0, h, 0, 1}, {w, 0, 1, 0}, {w, h, 1, 1}, {0, h, 0, 1}};
        D3D11_MAPPED_SUBRESOURCE m{};
        // WRITE_DISCARD replaces the whole buffer, so no vertices from the previous quad remain. A
        // failed Map stops the test before the draw.
        ASSERT_EQ(context->Map(vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        std::memcpy(m.pData, quad, sizeof quad);
        context->Unmap(vertices, 0);
        // Carries width, height and depth to the vertex shader's Frame block at slot 0. For
        // example, Quad(16, 8, 0.5f, ...) writes {16, 8, 0.5, 0}.
        const float frameData[4] = {w, h, depth, 0};
        context->UpdateSubresource(frame, 0, nullptr, frameData, 0, 0);
        // Copies all 16 bytes from rgba, so callers must pass four floats. kVolumeFragment reads
        // the slice index from the first of them.
        context->UpdateSubresource(solid, 0, nullptr, rgba, 0, 0);
        // With a depth range of 0 to 1 the viewport maps depth unchanged, so a vertex depth of 0.5
        // reaches the depth test as 0.5.
        const D3D11_VIEWPORT viewport{0, 0, w, h, 0, 1};
        context->RSSetViewports(1, &viewport);
        context->IASetInputLayout(layout);
        const UINT stride = sizeof(TargetVertex), offset = 0;
        context->IASetVertexBuffers(0, 1, &vertices.p, &stride, &offset);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(vs, nullptr, 0);
        // A null ps falls back to the fixture's solid-colour shader.
        context->PSSetShader(ps ? ps : pixelShader.p, nullptr, 0);
        context->VSSetConstantBuffers(0, 1, &frame.p);
        context->PSSetConstantBuffers(1, 1, &solid.p);
        // When no view is given this binds null, which clears any view an earlier draw left in
        // slot 0.
        context->PSSetShaderResources(0, 1, &view);
        context->Draw(6, 0);
    }

    // The vertex descriptor bytes. SetUp also creates the input layout against them.
    std::vector<std::uint8_t> vsCode;
    Ref<ID3D11VertexShader> vs;
    Ref<ID3D11InputLayout> layout;
    // vertices holds the six vertices Quad writes. frame feeds the vertex shader's slot 0, and
    // solid feeds the pixel shaders' slot 1.
    Ref<ID3D11Buffer> vertices, frame, solid;
    Ref<ID3D11PixelShader> pixelShader;
};

// Float colours as red, green, blue and alpha, used for clears and for the Solid buffer.
constexpr float kGreen[4] = {0, 1, 0, 1}, kBlue[4] = {0, 0, 1, 1}, kWhite[4] = {1, 1, 1, 1}, kRed[4] = {1, 0, 0, 1};
// The same colours as words read back from the B8G8R8A8 targets, with alpha, red, green and blue
// from the high byte to the low. For example, green is 0xFF00FF00.
constexpr std::uint32_t kGreenPixel = 0xFF00FF00u, kBluePixel = 0xFF0000FFu, kRedPixel = 0xFFFF0000u,
                        kWhitePixel = 0xFFFFFFFFu;

TEST_F(D3D11Targets, EveryDepthFormatKeepsTheNearerQuadAndClearsByItsFlags) {
    // Each case pairs a texture format with the format its depth view names.
    struct Case {
        DXGI_FORMAT texture, view;  // view: UNKNOWN for a null description
    };
    // The first three cases take the view format from the texture's own depth format. The typeless
    // three must name a depth format in the view.
    const Case cases[] = {
        {DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_UNKNOWN},          {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_UNKNOWN},
        {DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_UNKNOWN},          {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM},
        {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT}, {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT},
    };
    // One colour target is shared by all cases; each case binds a fresh depth texture beside it.
    auto color = Texture(16, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    auto target = TargetView(color);
    for (const Case& c : cases) {
        auto depth = Texture(16, 8, c.texture, D3D11_BIND_DEPTH_STENCIL);
        Ref<ID3D11DepthStencilView> view;
        // DXGI_FORMAT_UNKNOWN is zero, so for those cases the test passes no description and the
        // view takes the texture's format.
        D3D11_DEPTH_STENCIL_VIEW_DESC vd{c.view, D3D11_DSV_DIMENSION_TEXTURE2D, 0, 0, 0, 0};
        ASSERT_EQ(device->CreateDepthStencilView(depth, c.view ? &vd : nullptr, &view), S_OK) << c.texture;
        context->ClearRenderTargetView(target, kRed);
        // Clearing to 1.0 lets the first quad at 0.5 pass the "less" test everywhere.
        context->ClearDepthStencilView(view, D3D11_CLEAR_DEPTH, 1.0f, 0);
        context->OMSetRenderTargets(1, &target.p, view);
        // A null depth state tests with "less" and writes.
        Quad(16, 8, 0.5f, kGreen);
        // At 0.75 the blue quad is farther than the 0.5 already stored, so the test fails
        // everywhere and green remains.
        Quad(16, 8, 0.75f, kBlue);
        EXPECT_EQ(ReadBack(color)[0], kGreenPixel) << c.texture;
        // Cleared to 0, nothing is nearer; a stencil-only clear or a depth
        // outside 0..1 leaves the depth as it is.
        context->ClearDepthStencilView(view, D3D11_CLEAR_DEPTH, 0.0f, 0);
        context->ClearDepthStencilView(view, D3D11_CLEAR_STENCIL, 1.0f, 3);
        context->ClearDepthStencilView(view, D3D11_CLEAR_DEPTH, 2.0f, 0);
        // Clearing a null view must be ignored and must not disturb the bound depth target.
        context->ClearDepthStencilView(nullptr, D3D11_CLEAR_DEPTH, 1.0f, 0);
        // After the depth-0 clear, a depth of 0.1 is not less than 0, so the blue quad is refused.
        // Index 16 * 8 - 1 checks the far corner as well as the first pixel.
        Quad(16, 8, 0.1f, kBlue);
        EXPECT_EQ(ReadBack(color)[16 * 8 - 1], kGreenPixel) << c.texture;
        // Without the depth target the quad lands.
        context->OMSetRenderTargets(1, &target.p, nullptr);
        Quad(16, 8, 0.9f, kWhite);
        EXPECT_EQ(ReadBack(color)[0], kWhitePixel) << c.texture;
        D3D11_DEPTH_STENCIL_VIEW_DESC got{};
        view->GetDesc(&got);
        // A view made with a null description reports the texture's format; otherwise it reports
        // the format it named.
        EXPECT_EQ(got.Format, c.view ? c.view : c.texture);
        Ref<ID3D11Resource> back;
        view->GetResource(&back);
        // GetResource must hand back the very texture the view was made from, compared as
        // ID3D11Resource pointers.
        EXPECT_EQ(static_cast<ID3D11Resource*>(back), static_cast<ID3D11Resource*>(depth.p));
        // Unbinds this case's depth view before its texture and view go out of scope at the end of
        // the iteration.
        context->ClearState();
    }
}

TEST_F(D3D11Targets, MultisampleColourAndDepthTargetsDrawTogetherAndResolve) {
    // Four samples per pixel. The depth texture below uses the same count so that both can be
    // bound together.
    auto ms = Texture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 4);
    auto depth = Texture(8, 8, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL, 4);
    auto plain = Texture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    ASSERT_TRUE(ms && depth && plain);
    auto target = TargetView(ms);
    Ref<ID3D11DepthStencilView> dsv;
    ASSERT_EQ(device->CreateDepthStencilView(depth, nullptr, &dsv), S_OK);
    D3D11_DEPTH_STENCIL_VIEW_DESC got{};
    // A null description on a multisample texture must produce a multisample view dimension.
    dsv->GetDesc(&got);
    EXPECT_EQ(got.ViewDimension, D3D11_DSV_DIMENSION_TEXTURE2DMS);
    context->ClearRenderTargetView(target, kRed);
    context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
    context->OMSetRenderTargets(1, &target.p, dsv);
    // Depth 0.25 is nearer than 0.5, so the blue quad is hidden and every sample stays green.
    Quad(8, 8, 0.25f, kGreen);
    Quad(8, 8, 0.5f, kBlue);
    // The resolve combines the samples of ms into the single-sample plain texture, which is the
    // one read back.
    context->ResolveSubresource(plain, 0, ms, 0, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(ReadBack(plain), std::vector<std::uint32_t>(64, kGreenPixel));
    // A plain depth target beside a multisample colour one is no set GL can
    // draw into: nothing is drawn.
    auto single = Texture(8, 8, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    Ref<ID3D11DepthStencilView> singleView;
    ASSERT_EQ(device->CreateDepthStencilView(single, nullptr, &singleView), S_OK);
    context->OMSetRenderTargets(1, &target.p, singleView);
    // If this draw landed, the next resolve would turn pixel 0 white; it must stay green.
    Quad(8, 8, 0.0f, kWhite);
    context->ResolveSubresource(plain, 0, ms, 0, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(ReadBack(plain)[0], kGreenPixel);
}

TEST_F(D3D11Targets, DepthTexturesAndViewsAreCheckedBeforeAnythingIsMade) {
    struct TextureCase {
        const char* name;
        DXGI_FORMAT format;
        UINT bind;
        D3D11_USAGE usage;
        HRESULT expected;
    };
    // A typeless depth texture needs both bindings for its depth and shader views.
    const UINT both = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
    const TextureCase textures[] = {
        {"typeless read by shaders", DXGI_FORMAT_R24G8_TYPELESS, both, D3D11_USAGE_DEFAULT, S_OK},
        {"typeless without a depth binding", DXGI_FORMAT_R32_TYPELESS, D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DEFAULT, E_INVALIDARG},
        {"a depth format read by shaders", DXGI_FORMAT_D24_UNORM_S8_UINT, both, D3D11_USAGE_DEFAULT, E_INVALIDARG},
        {"a dynamic depth target", DXGI_FORMAT_D32_FLOAT, D3D11_BIND_DEPTH_STENCIL, D3D11_USAGE_DYNAMIC, E_INVALIDARG},
        {"a colour format as depth", DXGI_FORMAT_R32_FLOAT, D3D11_BIND_DEPTH_STENCIL, D3D11_USAGE_DEFAULT, E_INVALIDARG},
    };
    // Only the dynamic case is given CPU write access, so each refused case differs from an
    // accepted one in the property its name gives.
    for (const TextureCase& c : textures) {
        D3D11_TEXTURE2D_DESC d = TextureDesc(8, 8, c.format, c.usage, c.bind,
                                             c.usage == D3D11_USAGE_DYNAMIC ? D3D11_CPU_ACCESS_WRITE : 0);
        Ref<ID3D11Texture2D> t;
        EXPECT_EQ(device->CreateTexture2D(&d, nullptr, &t), c.expected) << c.name;
        // A refused create must leave the out pointer null, and a successful one must fill it.
        EXPECT_EQ(t.p != nullptr, c.expected == S_OK) << c.name;
    }

    // Two mip levels let the view cases name level 1 as valid and level 2 as one past the end.
    D3D11_TEXTURE2D_DESC md = TextureDesc(8, 8, DXGI_FORMAT_R24G8_TYPELESS, D3D11_USAGE_DEFAULT, both);
    md.MipLevels = 2;
    Ref<ID3D11Texture2D> depth, plain, colour;
    ASSERT_EQ(device->CreateTexture2D(&md, nullptr, &depth), S_OK);
    plain = Texture(8, 8, DXGI_FORMAT_D16_UNORM, D3D11_BIND_DEPTH_STENCIL);
    colour = Texture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    struct ViewCase {
        const char* name;
        ID3D11Texture2D* texture;
        D3D11_DEPTH_STENCIL_VIEW_DESC desc;
        bool null;
        HRESULT expected;
    };
    const auto D24 = DXGI_FORMAT_D24_UNORM_S8_UINT;
    // After the dimension come the flags and then the mip slice. "level 1" and "level 2 of 2"
    // differ only in the mip slice, and "read-only" only in a nonzero flag.
    const ViewCase views[] = {
        {"level 1", depth, {D24, D3D11_DSV_DIMENSION_TEXTURE2D, 0, 1, 0, 0}, false, S_OK},
        {"level 2 of 2", depth, {D24, D3D11_DSV_DIMENSION_TEXTURE2D, 0, 2, 0, 0}, false, E_INVALIDARG},
        {"typeless without a format", depth, {}, true, E_INVALIDARG},
        {"the typeless format itself", depth, {DXGI_FORMAT_R24G8_TYPELESS, D3D11_DSV_DIMENSION_TEXTURE2D, 0, 0, 0, 0}, false, E_INVALIDARG},
        {"another depth format", depth, {DXGI_FORMAT_D32_FLOAT, D3D11_DSV_DIMENSION_TEXTURE2D, 0, 0, 0, 0}, false, E_INVALIDARG},
        {"read-only", depth, {D24, D3D11_DSV_DIMENSION_TEXTURE2D, 1, 0, 0, 0}, false, E_INVALIDARG},
        {"multisample of a plain texture", depth, {D24, D3D11_DSV_DIMENSION_TEXTURE2DMS, 0, 0, 0, 0}, false, E_INVALIDARG},
        {"an unknown dimension", depth, {D24, static_cast<D3D11_DSV_DIMENSION>(9), 0, 0, 0, 0}, false, E_INVALIDARG},
        {"a depth format, null description", plain, {}, true, S_OK},
        {"a colour target", colour, {}, true, E_INVALIDARG},
        {"no resource", nullptr, {}, true, E_INVALIDARG},
    };
    for (const ViewCase& c : views) {
        Ref<ID3D11DepthStencilView> v;
        // c.null passes no description, which leaves the view format to the texture. That works
        // for D16 but not for the typeless texture.
        EXPECT_EQ(device->CreateDepthStencilView(c.texture, c.null ? nullptr : &c.desc, &v), c.expected) << c.name;
        EXPECT_EQ(v.p != nullptr, c.expected == S_OK) << c.name;
    }
    // Shader views of a typeless depth texture name the readable format.
    const D3D11_SHADER_RESOURCE_VIEW_DESC readable{DXGI_FORMAT_R24_UNORM_X8_TYPELESS, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 2, 0, 0};
    const D3D11_SHADER_RESOURCE_VIEW_DESC asDepth{D24, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 2, 0, 0};
    Ref<ID3D11ShaderResourceView> sv;
    EXPECT_EQ(device->CreateShaderResourceView(depth, &readable, &sv), S_OK);
    // Naming the depth format for a shader view is refused. So is a null description, which would
    // leave only the typeless format.
    EXPECT_EQ(device->CreateShaderResourceView(depth, &asDepth, &sv), E_INVALIDARG);
    EXPECT_EQ(device->CreateShaderResourceView(depth, nullptr, &sv), E_INVALIDARG);
    // Updates never reach a depth texture.
    const std::vector<std::uint32_t> bytes(64, 0);
    context->UpdateSubresource(plain, 0, nullptr, bytes.data(), 0, 0);
}

TEST_F(D3D11Targets, ADepthTextureIsReadByShadersThroughItsShaderView) {
    // An 8 x 4 typeless 32-bit texture bound for both depth and shader reading. The two views give
    // it D32_FLOAT and R32_FLOAT respectively.
    auto depth = Texture(8, 4, DXGI_FORMAT_R32_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    const D3D11_DEPTH_STENCIL_VIEW_DESC dd{DXGI_FORMAT_D32_FLOAT, D3D11_DSV_DIMENSION_TEXTURE2D, 0, 0, 0, 0};
    Ref<ID3D11DepthStencilView> dsv;
    ASSERT_EQ(device->CreateDepthStencilView(depth, &dd, &dsv), S_OK);
    // The clear writes 0.25 through the depth view; the shader view must then read that same
    // value.
    context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 0.25f, 0);
    // A MipLevels value of 0xFFFFFFFF asks for every level from the most detailed one down.
    const D3D11_SHADER_RESOURCE_VIEW_DESC sd{DXGI_FORMAT_R32_FLOAT, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 0xFFFFFFFFu, 0, 0};
    Ref<ID3D11ShaderResourceView> srv;
    ASSERT_EQ(device->CreateShaderResourceView(depth, &sd, &srv), S_OK);
    auto out = Texture(8, 4, DXGI_FORMAT_R32_FLOAT, D3D11_BIND_RENDER_TARGET);
    auto target = TargetView(out);
    auto sample = PixelShader(gl_test::kSampleFragment, {Sig(0, 4, "color", "SV_Target")},
                              {{gl::ShaderResourceKind::Texture, 0, 1, "image"}});
    context->OMSetRenderTargets(1, &target.p, nullptr);
    // srv goes to slot 0, the slot named by the sample shader's Texture resource.
    Quad(8, 4, 0.0f, kWhite, sample, srv);
    const auto shown = ReadBack(out);
    float value = 0;
    ASSERT_FALSE(shown.empty());
    // The target is R32_FLOAT, so the first word read back holds the float's bits. memcpy turns
    // them back into a float.
    std::memcpy(&value, &shown[0], 4);
    EXPECT_FLOAT_EQ(value, 0.25f);
}

TEST_F(D3D11Targets, SeveralColourTargetsAreDrawnTogether) {
    auto a = Texture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    auto b = Texture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    auto depth = Texture(8, 8, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    auto va = TargetView(a), vb = TargetView(b);
    Ref<ID3D11DepthStencilView> dsv;
    ASSERT_EQ(device->CreateDepthStencilView(depth, nullptr, &dsv), S_OK);
    // The two outputs sit at locations 0 and 1, named as in kTwoTargetsFragment. Output 0 is
    // written to the first bound view and output 1 to the second.
    auto two = PixelShader(kTwoTargetsFragment, {Sig(0, 4, "first", "SV_Target"), Sig(1, 4, "second", "SV_Target")},
                           {{gl::ShaderResourceKind::ConstantBuffer, 1, 1, "Solid"}});
    const float yellowish[4] = {1, 0.5f, 0, 1};
    // Both targets start white, so any pixel drawn by the refused bindings below would show.
    for (auto* v : {va.p, vb.p}) context->ClearRenderTargetView(v, kWhite);
    context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 1.0f, 0);

    // A gap among the colour targets draws nothing; more than eight is ignored.
    ID3D11RenderTargetView* gap[3] = {va, nullptr, vb};
    // The list holds a, no view, then b. With a hole in the list the draw must write neither
    // target.
    context->OMSetRenderTargets(3, gap, dsv);
    Quad(8, 8, 0.5f, yellowish, two);
    ID3D11RenderTargetView* nine[9] = {va, vb, va, vb, va, vb, va, vb, va};
    // Nine views exceed the eight slots. This draw must also leave both targets white.
    context->OMSetRenderTargets(9, nine, nullptr);
    Quad(8, 8, 0.5f, yellowish, two);
    EXPECT_EQ(ReadBack(a)[0], kWhitePixel);
    EXPECT_EQ(ReadBack(b)[0], kWhitePixel);

    ID3D11RenderTargetView* both[2] = {va, vb};
    context->OMSetRenderTargets(2, both, dsv);
    // yellowish is (1, 0.5, 0, 1). first = solid gives a the word 0xFFFF8000, with 0.5 becoming
    // 0x80. second = solid.bgra = (0, 0.5, 1, 1) gives b the word 0xFF0080FF.
    Quad(8, 8, 0.5f, yellowish, two);
    Quad(8, 8, 0.75f, kBlue, two);  // behind: the depth target is shared
    EXPECT_EQ(ReadBack(a)[63], 0xFFFF8000u);
    EXPECT_EQ(ReadBack(b)[63], 0xFF0080FFu);
    // Rebinding one target alone draws into it only.
    context->OMSetRenderTargets(1, &vb.p, nullptr);
    // The default solid shader writes only one output and only vb is bound, so a keeps its colour
    // from the two-target draw.
    Quad(8, 8, 0.5f, kGreen);
    EXPECT_EQ(ReadBack(a)[0], 0xFFFF8000u);
    EXPECT_EQ(ReadBack(b)[0], kGreenPixel);
}

TEST_F(D3D11Targets, VolumeTexturesTakeBoxesAndAreSampledBySlice) {
    // 4 x 4 x 4 texels, each its own index; rows 20 bytes and slices 96 apart.
    std::vector<std::uint32_t> initial(5 * 4 * 6, 0);
    // Each texel holds 0xFF, z, y and x in its bytes from high to low. For example, x 3, y 1, z 2
    // gives 0xFF020103 at index 2*24 + 1*5 + 3 = 56. The fifth word of each row and the sixth row
    // of each slice are padding left at zero.
    for (std::uint32_t z = 0; z < 4; ++z)
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) initial[z * 24 + y * 5 + x] = 0xFF000000u | (z << 16) | (y << 8) | x;
    // A row pitch of 20 bytes and a slice pitch of 96 match the padded layout, so the create must
    // step over the padding.
    const D3D11_SUBRESOURCE_DATA data{initial.data(), 20, 96};
    // The volume is 4 x 4 x 4 with one mip level in R8G8B8A8. Words read back from it carry the
    // same bytes as were written.
    D3D11_TEXTURE3D_DESC d{4, 4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    Ref<ID3D11Texture3D> volume;
    ASSERT_EQ(device->CreateTexture3D(&d, &data, &volume), S_OK);
    // expected reads from the padded source. want is the packed 64-texel image the texture should
    // hold, indexed z*16 + y*4 + x.
    auto expected = [&](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return initial[z * 24 + y * 5 + x]; };
    std::vector<std::uint32_t> want(64);
    for (std::uint32_t i = 0; i < 64; ++i) want[i] = expected(i % 4, i / 4 % 4, i / 16);

    // A 2 x 2 x 2 box at (1, 2, 1), packed.
    const std::uint32_t patch[8] = {0xFFAA0001u, 0xFFAA0002u, 0xFFAA0003u, 0xFFAA0004u,
                                    0xFFAA0005u, 0xFFAA0006u, 0xFFAA0007u, 0xFFAA0008u};
    // A box lists left, top, front, right, bottom and back, with exclusive ends. This one covers x
    // 1..2, y 2..3 and z 1..2.
    const D3D11_BOX box{1, 2, 1, 3, 4, 3};
    context->UpdateSubresource(volume, 0, &box, patch, 0, 0);
    // patch[i] lands at x 1 + i%2, y 2 + i/2%2, z 1 + i/4. For example, patch[5] goes to (2, 2,
    // 2), which is want[42].
    for (std::uint32_t i = 0; i < 8; ++i) want[(1 + i / 4) * 16 + (2 + i / 2 % 2) * 4 + 1 + i % 2] = patch[i];
    // Boxes past an edge, empty ones, short slice pitches and other levels change nothing.
    const D3D11_BOX bad[] = {{0, 0, 3, 1, 1, 5}, {2, 0, 0, 2, 1, 1}, {0, 0, 0, 5, 1, 1}};
    for (const D3D11_BOX& b : bad) context->UpdateSubresource(volume, 0, &b, patch, 0, 0);
    // A row pitch of 8 holds the box's two texels, but a depth pitch of 4 is shorter than the two
    // rows of a slice.
    context->UpdateSubresource(volume, 0, &box, patch, 8, 4);
    // Level 1 does not exist in a one-level texture.
    context->UpdateSubresource(volume, 1, nullptr, patch, 0, 0);
    D3D11_MAPPED_SUBRESOURCE m{};
    // A default-usage texture cannot be mapped, so the discard map is refused.
    EXPECT_EQ(context->Map(volume, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), E_INVALIDARG);

    Ref<ID3D11ShaderResourceView> view;
    // A null description must yield a 3-D view of the whole volume.
    ASSERT_EQ(device->CreateShaderResourceView(volume, nullptr, &view), S_OK);
    D3D11_SHADER_RESOURCE_VIEW_DESC got{};
    view->GetDesc(&got);
    EXPECT_EQ(got.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE3D);
    auto fetch = PixelShader(kVolumeFragment, {Sig(0, 4, "color", "SV_Target")},
                             {{gl::ShaderResourceKind::Texture, 0, 1, "volume"},
                              {gl::ShaderResourceKind::ConstantBuffer, 1, 1, "Solid"}});
    auto out = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    auto target = TargetView(out);
    context->OMSetRenderTargets(1, &target.p, nullptr);
    // The slice index travels as solid.x through Quad's Solid buffer. Each draw writes one 4 x 4
    // slice to out, which is compared with want's sixteen texels for that z.
    for (int z = 0; z < 4; ++z) {
        const float slice[4] = {static_cast<float>(z), 0, 0, 0};
        Quad(4, 4, 0.0f, slice, fetch, view);
        const auto shown = ReadBack(out);
        EXPECT_EQ(shown, std::vector<std::uint32_t>(want.begin() + z * 16, want.begin() + z * 16 + 16)) << "slice " << z;
    }

    struct Case {
        const char* name;
        D3D11_TEXTURE3D_DESC desc;
    };
    // with copies the accepted description d and applies one change to the copy, so each refused
    // case differs from a valid create in one field only.
    auto with = [&](auto change) {
        D3D11_TEXTURE3D_DESC c = d;
        change(c);
        return c;
    };
    // A 4 x 4 x 4 volume has at most three levels (4, 2, 1), so four are too many. An immutable
    // texture must be given its data at creation.
    const Case refused[] = {
        {"a depth format", with([](auto& c) { c.Format = DXGI_FORMAT_D32_FLOAT; })},
        {"no depth", with([](auto& c) { c.Depth = 0; })},
        {"too deep", with([](auto& c) { c.Depth = 2049; })},
        {"too many levels", with([](auto& c) { c.MipLevels = 4; })},
        {"a render target", with([](auto& c) { c.BindFlags |= D3D11_BIND_RENDER_TARGET; })},
        {"dynamic", with([](auto& c) { c.Usage = D3D11_USAGE_DYNAMIC; c.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE; })},
        {"immutable without data", with([](auto& c) { c.Usage = D3D11_USAGE_IMMUTABLE; })},
        {"block compressed", with([](auto& c) { c.Format = DXGI_FORMAT_BC1_UNORM; })},
    };
    // Each refused create must also leave the out pointer null.
    for (const Case& c : refused) {
        Ref<ID3D11Texture3D> t;
        EXPECT_EQ(device->CreateTexture3D(&c.desc, nullptr, &t), E_INVALIDARG) << c.name;
        EXPECT_EQ(t.p, nullptr) << c.name;
    }
    Ref<ID3D11Texture3D> t;
    EXPECT_EQ(device->CreateTexture3D(nullptr, nullptr, &t), E_INVALIDARG);
    // A slice pitch of 40 bytes is less than the 80 that four 20-byte rows take.
    const D3D11_SUBRESOURCE_DATA shortSlices{initial.data(), 20, 40};
    EXPECT_EQ(device->CreateTexture3D(&d, &shortSlices, &t), E_INVALIDARG);
    D3D11_TEXTURE3D_DESC chain = d;
    // MipLevels 0 asks for the full chain, which GetDesc must report as 3 levels for sides of 4.
    chain.MipLevels = 0;
    ASSERT_EQ(device->CreateTexture3D(&chain, nullptr, &t), S_OK);
    t->GetDesc(&chain);
    EXPECT_EQ(chain.MipLevels, 3u);
}

TEST_F(D3D11Targets, CubeViewsSampleEachFace) {
    D3D11_TEXTURE2D_DESC d = TextureDesc(1, 1, DXGI_FORMAT_R8G8B8A8_UNORM);
    // Six 1 x 1 array slices flagged as a cube, one per face.
    d.ArraySize = 6;
    d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
    // Each face gets its own texel so the read-back can tell the faces apart.
    const std::uint32_t faces[6] = {0xFF000011u, 0xFF002200u, 0xFF330000u, 0xFF004444u, 0xFF550055u, 0xFF666600u};
    D3D11_SUBRESOURCE_DATA data[6];
    // Each face is its own subresource of one texel, with a row pitch of 4 bytes and an unused
    // slice pitch of 0.
    for (int f = 0; f < 6; ++f) data[f] = {&faces[f], 4, 0};
    Ref<ID3D11Texture2D> cube;
    ASSERT_EQ(device->CreateTexture2D(&d, data, &cube), S_OK);

    struct Case {
        const char* name;
        D3D11_SHADER_RESOURCE_VIEW_DESC desc;
        HRESULT expected;
    };
    const auto F = DXGI_FORMAT_R8G8B8A8_UNORM;
    // For a cube view the fields after the dimension are the most detailed mip and the mip count.
    // The texture has one level, so starting at 1 or asking for 2 goes past it. With an unknown
    // format and a count of 0xFFFFFFFF, the view takes the texture's format and all its levels.
    const Case cases[] = {
        {"cube", {F, D3D11_SRV_DIMENSION_TEXTURECUBE, 0, 1, 0, 0}, S_OK},
        {"format left open", {DXGI_FORMAT_UNKNOWN, D3D11_SRV_DIMENSION_TEXTURECUBE, 0, 0xFFFFFFFFu, 0, 0}, S_OK},
        {"a 2-D view of a cube", {F, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 1, 0, 0}, E_INVALIDARG},
        {"an array view of a cube", {F, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 0, 1, 0, 6}, E_INVALIDARG},
        {"another format", {DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURECUBE, 0, 1, 0, 0}, E_INVALIDARG},
        {"past the last level", {F, D3D11_SRV_DIMENSION_TEXTURECUBE, 1, 1, 0, 0}, E_INVALIDARG},
        {"more levels than made", {F, D3D11_SRV_DIMENSION_TEXTURECUBE, 0, 2, 0, 0}, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        Ref<ID3D11ShaderResourceView> v;
        EXPECT_EQ(device->CreateShaderResourceView(cube, &c.desc, &v), c.expected) << c.name;
    }
    // Multisample textures have no shader view GL 3.3 could sample.
    auto ms = Texture(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 4);
    Ref<ID3D11ShaderResourceView> refused;
    // Texture only records a failed create, so the refusal is checked only when the multisample
    // texture exists.
    if (ms) {
        EXPECT_EQ(device->CreateShaderResourceView(ms, nullptr, &refused), E_INVALIDARG);
    }

    Ref<ID3D11ShaderResourceView> view;
    ASSERT_EQ(device->CreateShaderResourceView(cube, nullptr, &view), S_OK);
    D3D11_SHADER_RESOURCE_VIEW_DESC got{};
    view->GetDesc(&got);
    EXPECT_EQ(got.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);
    // Pixel n of the six-pixel row looks along axes[n]. The row read back must list the six faces
    // in order, with each axis landing on its own face.
    auto sample = PixelShader(kCubeFragment, {Sig(0, 4, "color", "SV_Target")},
                              {{gl::ShaderResourceKind::Texture, 0, 1, "cube"}});
    auto out = Texture(6, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    auto target = TargetView(out);
    context->OMSetRenderTargets(1, &target.p, nullptr);
    // kWhite goes into the Solid buffer, which kCubeFragment does not declare.
    Quad(6, 1, 0.0f, kWhite, sample, view);
    EXPECT_EQ(ReadBack(out), std::vector<std::uint32_t>(faces, faces + 6));
}

TEST_F(D3D11Targets, OutOfMemoryAtEachNewKindOfCreateLeavesNoObject) {
    auto depth = Texture(4, 4, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    auto image = Texture(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    // Counted after the two textures above exist, so the final check sees only what the failed
    // creates leave behind.
    const int before = D3D11LiveObjectsForTesting();
    const D3D11_TEXTURE3D_DESC vd{4, 4, 4, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    // Called again before each create; each of the three creates must then fail with
    // E_OUTOFMEMORY.
    SetD3D11OutOfMemoryAtForTesting(1);
    Ref<ID3D11Texture3D> volume;
    EXPECT_EQ(device->CreateTexture3D(&vd, nullptr, &volume), E_OUTOFMEMORY);
    SetD3D11OutOfMemoryAtForTesting(1);
    Ref<ID3D11DepthStencilView> dsv;
    EXPECT_EQ(device->CreateDepthStencilView(depth, nullptr, &dsv), E_OUTOFMEMORY);
    SetD3D11OutOfMemoryAtForTesting(1);
    Ref<ID3D11ShaderResourceView> srv;
    EXPECT_EQ(device->CreateShaderResourceView(image, nullptr, &srv), E_OUTOFMEMORY);
    // The out pointers must stay null and the live count must return to its starting value.
    EXPECT_EQ(volume.p, nullptr);
    EXPECT_EQ(dsv.p, nullptr);
    EXPECT_EQ(srv.p, nullptr);
    EXPECT_EQ(D3D11LiveObjectsForTesting(), before);
}

}  // namespace
}  // namespace d3d11_test
