// The vertex-type-5 programs drawn on the drawing service: lit pixels
// against a double-precision reference of the lighting registers' meaning,
// a quad's shadow on the quad behind it, and unlit draws against the same
// draw as a 2-D graph.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "host/gl/shader_descriptor.h"
#include "state_cache_fixture.h"
#include "test_support/vec3d.h"
#include "texture_read_back.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_constant_layout.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/device_common/shader_pack.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/light.h"
#include "vudav/graphics/shadow_map.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;

constexpr int kWidth = 64, kHeight = 48;
constexpr int kTriangleList = 4;

struct Vertex3D {
    float position[3];
    float normal[3];
    std::uint32_t diffuse, specular;
    float tex0[2], tex1[2];
};
static_assert(sizeof(Vertex3D) == 48);

using Vec = test_support::V3;
using test_support::Dot;
using test_support::Unit;

// The projection of every draw here: view x -4..4 and y 3..-3 fill the
// 64 x 48 target, view depth 0..10 the depth range.
FLOAT4X4 Orthographic(double slope = 0.0) {
    FLOAT4X4 m{};
    m.m[0][0] = 0.25f;
    m.m[2][0] = static_cast<float>(-0.25 * slope);  // x shifted by depth: a light's slanted view
    m.m[1][1] = 1.0f / 3.0f;
    m.m[2][2] = 0.1f;
    m.m[3][3] = 1.0f;
    return m;
}
FLOAT4X4 Identity() {
    FLOAT4X4 m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}
// The view point at the centre of pixel (px, py) at depth z.
Vec PixelPoint(double px, double py, double z) { return {((px + 0.5) / 32.0 - 1.0) * 4.0, (1.0 - (py + 0.5) / 24.0) * 3.0, z}; }

std::uint32_t Argb(double r, double g, double b, double a = 1.0) {
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}
Vec Rgb(std::uint32_t argb) {
    return {(argb >> 16 & 0xFF) / 255.0, (argb >> 8 & 0xFF) / 255.0, (argb & 0xFF) / 255.0};
}

// A light, material and fog set-up, in view space (the view is the identity).
struct Scene {
    std::vector<DEVICE_LIGHT> lights;
    DEVICE_MATERIAL material{{0.8f, 0.7f, 0.6f, 1.0f}, {0.3f, 0.4f, 0.3f, 1.0f}, {0.5f, 0.6f, 0.7f, 1.0f},
                             {0.05f, 0.02f, 0.0f, 0.0f}, 8.0f};
    float globalAmbient[4] = {0.1f, 0.05f, 0.1f, 1.0f};
    int specular = 1, vertexDiffuse = 0, vertexSpecular = 0;
    int fogMode = 0;
    float fogStart = 0.5f, fogEnd = 3.5f;
    std::uint32_t fogColour = 0x4080C0;
};

DEVICE_LIGHT Directional(Vec d) {
    DEVICE_LIGHT l{};
    l.Type = 3;
    l.Direction[0] = static_cast<float>(d.x);
    l.Direction[1] = static_cast<float>(d.y);
    l.Direction[2] = static_cast<float>(d.z);
    const float diffuse[4] = {0.9f, 0.8f, 0.7f, 1.0f}, specular[4] = {1.0f, 0.9f, 0.8f, 1.0f},
                ambient[4] = {0.1f, 0.2f, 0.1f, 1.0f};
    std::copy_n(diffuse, 4, l.Diffuse);
    std::copy_n(specular, 4, l.Specular);
    std::copy_n(ambient, 4, l.Ambient);
    return l;
}
DEVICE_LIGHT Point(Vec p, float range, float a0, float a1, float a2) {
    DEVICE_LIGHT l = Directional({0, 0, 1});
    l.Type = 1;
    l.Diffuse[0] = 0.4f;
    l.Diffuse[2] = 1.0f;
    l.Position[0] = static_cast<float>(p.x);
    l.Position[1] = static_cast<float>(p.y);
    l.Position[2] = static_cast<float>(p.z);
    l.Range = range;
    l.Attenuation0 = a0;
    l.Attenuation1 = a1;
    l.Attenuation2 = a2;
    return l;
}
DEVICE_LIGHT Spot(Vec p, Vec d, float theta, float phi, float falloff) {
    DEVICE_LIGHT l = Point(p, 20.0f, 0.6f, 0.1f, 0.02f);
    l.Type = 2;
    l.Diffuse[1] = 1.0f;
    l.Direction[0] = static_cast<float>(d.x);
    l.Direction[1] = static_cast<float>(d.y);
    l.Direction[2] = static_cast<float>(d.z);
    l.Theta = theta;
    l.Phi = phi;
    l.Falloff = falloff;
    return l;
}

// The lit colour of a vertex as the registers describe it, in double
// precision: per light the attenuation 1 / (a0 + a1 d + a2 d^2) within the
// range (none beyond, 1 when the terms sum to 0 or less), the cone factor
// ((rho - cos(phi/2)) / (cos(theta/2) - cos(phi/2)))^falloff clamped to
// 0..1 (100000 in place of the reciprocal for equal angles), ambient, N.L
// diffuse and the half-vector highlight; then global ambient and emissive,
// each sum clamped, the specular added, and the fog laid over by the
// factor of its mode at the view depth. `lightsLeft` scales light j's
// diffuse and specular (the shadows).
Vec Reference(const Scene& s, Vec p, Vec n, std::uint32_t vertexDiffuse, std::uint32_t vertexSpecular,
              const std::vector<double>& lightsLeft = {}) {
    const DEVICE_MATERIAL& m = s.material;
    const Vec md = s.vertexDiffuse ? Rgb(vertexDiffuse) : Vec{m.Diffuse[0], m.Diffuse[1], m.Diffuse[2]};
    const Vec ms = s.vertexSpecular ? Rgb(vertexSpecular) : Vec{m.Specular[0], m.Specular[1], m.Specular[2]};
    Vec base{s.globalAmbient[0] * double{m.Ambient[0]} + m.Emissive[0],
             s.globalAmbient[1] * double{m.Ambient[1]} + m.Emissive[1],
             s.globalAmbient[2] * double{m.Ambient[2]} + m.Emissive[2]};
    Vec spec{0, 0, 0};
    n = Unit(n);
    for (std::size_t i = 0; i < s.lights.size(); ++i) {
        const DEVICE_LIGHT& l = s.lights[i];
        const Vec pos{l.Position[0], l.Position[1], l.Position[2]}, dir{l.Direction[0], l.Direction[1], l.Direction[2]};
        Vec to;
        double att = 1.0;
        if (l.Type == 3) {
            to = Unit(dir) * -1.0;
        } else {
            const Vec v = pos - p;
            const double d2 = Dot(v, v), d = std::sqrt(d2);
            to = d > 0 ? v * (1.0 / d) : n;
            const double den = l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d2;
            att = d2 > double{l.Range} * l.Range ? 0.0 : den > 0 ? 1.0 / den : 1.0;
            if (l.Type == 2) {
                const double cosTheta = std::cos(l.Theta / 2.0), cosPhi = std::cos(l.Phi / 2.0);
                const double inv = std::abs(cosTheta - cosPhi) < 1e-7 ? 100000.0 : 1.0 / (cosTheta - cosPhi);
                const double t = std::clamp((Dot(Unit(dir), to * -1.0) - cosPhi) * inv, 0.0, 1.0);
                att *= t > 0 ? std::pow(t, double{l.Falloff}) : 0.0;
            }
        }
        const double left = i < lightsLeft.size() ? lightsLeft[i] : 1.0;
        const double nl = std::max(Dot(n, to), 0.0);
        const double nh = std::max(Dot(n, Unit(to + Unit(p * -1.0))), 0.0);
        base = base + Vec{l.Ambient[0] * double{m.Ambient[0]}, l.Ambient[1] * double{m.Ambient[1]},
                          l.Ambient[2] * double{m.Ambient[2]}} * att;
        base = base + Vec{l.Diffuse[0] * md.x, l.Diffuse[1] * md.y, l.Diffuse[2] * md.z} * (nl * att * left);
        if (s.specular && nl > 0 && nh > 0)
            spec = spec + Vec{l.Specular[0] * ms.x, l.Specular[1] * ms.y, l.Specular[2] * ms.z} *
                              (std::pow(nh, std::max(double{m.Power}, 1e-11)) * att * left);
    }
    auto clamp = [](Vec v) { return Vec{std::clamp(v.x, 0.0, 1.0), std::clamp(v.y, 0.0, 1.0), std::clamp(v.z, 0.0, 1.0)}; };
    Vec c = clamp(clamp(base) + clamp(spec));
    double f = 1.0;
    const double z = p.z, density = 1.0, range = double{s.fogEnd} - s.fogStart;
    if (s.fogMode == 1) f = std::exp(-density * z);
    if (s.fogMode == 2) f = std::exp(-(density * z) * (density * z));
    if (s.fogMode == 3) f = range == 0 ? 0.0 : (s.fogEnd - z) / range;
    f = std::clamp(f, 0.0, 1.0);
    const Vec fog = Rgb(s.fogColour);
    return fog * (1.0 - f) + c * f;
}

class Normal3DPixels : public D3D11StateCacheTest {
protected:
    void SetUp() override {
        D3D11StateCacheTest::SetUp();
        host::SetD3D11TraceForTesting(false);
        ASSERT_EQ(D3D11DeviceCaps.VertexColorBgra, 1);
        const FLOAT4X4 identity = Identity(), projection = Orthographic();
        ASSERT_EQ(Graphics_D3D11_StateCache_SetViewMatrix(&identity), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetWorldMatrix(&identity), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetProjectionMatrix(&projection), 0);
        FLOAT4X4 twoD{};
        twoD.m[0][0] = 2.0f / kWidth;
        twoD.m[1][1] = -2.0f / kHeight;
        twoD.m[2][2] = 1.0f;
        twoD.m[3][0] = -1.0f;
        twoD.m[3][1] = 1.0f;
        twoD.m[3][3] = 1.0f;
        ASSERT_EQ(Graphics_D3D11_StateCache_Set2DProjectionMatrix(&twoD), 0);
        const int custom[7] = {};
        ASSERT_EQ(Graphics_D3D11_SetBlendStateParams(0, custom, 0, 0), 0);
        ASSERT_EQ(Graphics_D3D11_ApplyBlendState(), 0);
        // The draw texture of a draw without a graph: plain white.
        host::D3D11_TEXTURE2D_DESC d{};
        d.Width = d.Height = d.MipLevels = d.ArraySize = 1;
        d.Format = host::DXGI_FORMAT_B8G8R8A8_UNORM;
        d.SampleDesc.Count = 1;
        d.BindFlags = host::D3D11_BIND_SHADER_RESOURCE;
        const std::uint32_t white = 0xFFFFFFFFu;
        const host::D3D11_SUBRESOURCE_DATA data{&white, 4, 0};
        ASSERT_EQ(D3D11_CreateTexture2D(&d, &data, &white_), host::S_OK);
        ASSERT_EQ(D3D11_CreateShaderResourceView(white_, nullptr, &whiteView_), host::S_OK);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetTexture(white_, whiteView_), 0);
    }
    void TearDown() override {
        ResetShadowMapSlots();
        LightSystemState.DeviceLightCount = 0;
        if (D3D11DeviceObjects.Device) Graphics_D3D11_StateCache_SetTexture(nullptr, nullptr);
        if (whiteView_) D3D11_ReleaseShaderResourceView(whiteView_);
        if (white_) D3D11_ReleaseTexture2D(white_);
        D3D11StateCache.Texture = nullptr;
        D3D11StateCacheTest::TearDown();
    }
    host::ID3D11Texture2D* white_ = nullptr;
    host::ID3D11ShaderResourceView* whiteView_ = nullptr;
    static void Clear(std::uint32_t rgb) {
        const Vec c = Rgb(rgb);
        const float colour[4] = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z), 1.0f};
        D3D11_ClearRenderTargetView(D3D11OutputWindows[0].BackBufferRTV, colour);
    }
    // The back buffer as 0x00RRGGBB, row after row.
    static std::vector<std::uint32_t> Shown() {
        host::D3D11_TEXTURE2D_DESC d{};
        std::vector<std::uint32_t> texels = ReadBackTexels(D3D11OutputWindows[0].BackBuffer, &d);
        for (auto& t : texels) t = TexelRgb(t, d.Format);
        return texels;
    }
    // Puts the scene's lights, material, switches and fog into the cache;
    // `deviceLights` is the front end's light count the choice reads (above
    // three: lit per pixel).
    static void Apply(const Scene& s, int deviceLights) {
        ASSERT_EQ(Graphics_D3D11_StateCache_SetLighting(1), 0);
        for (int i = 0; i < kD3D11Lights; ++i) {
            const bool on = i < static_cast<int>(s.lights.size());
            if (on) { ASSERT_EQ(Graphics_D3D11_StateCache_SetLight(i, &s.lights[static_cast<std::size_t>(i)]), 0); }
            ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(i, on ? 1 : 0), 0);
        }
        LightSystemState.DeviceLightCount = deviceLights;
        ASSERT_EQ(Graphics_D3D11_StateCache_SetGlobalAmbient(s.globalAmbient), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(&s.material), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetSpecularEnable(s.specular), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetUseVertexDiffuseColor(s.vertexDiffuse), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetUseVertexSpecularColor(s.vertexSpecular), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetFogEnable(s.fogMode != 0), 0);
        ASSERT_EQ(Graphics_D3D11_Platform_SetFogMode(s.fogMode), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetFogColor(s.fogColour), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetFogStartEnd(s.fogStart, s.fogEnd), 0);
    }
    // As a draw body would: the blend applier binds the texture, then the
    // vertices go to the device with the vertex-type-5 programs.
    static int Draw(const std::vector<Vertex3D>& v) {
        if (Graphics_D3D11_ApplyBlendState() != 0) return -1;
        return Graphics_D3D11_CommonVertexBuffer_Draw(5, kTriangleList, v.data(), static_cast<int>(v.size()), 1);
    }
};

// A grid of 8 x 6 cells whose vertices sit on pixel centres (4, 4) to
// (60, 44) of a plane leaning back to the right (view depth 1 to 3), with
// normals and colours that differ from vertex to vertex. The pixel of an
// inner vertex takes that vertex's values exactly, lit per vertex or per
// pixel.
struct Grid {
    std::vector<Vertex3D> triangles;
    struct Sample {
        int px, py;
        Vec position, normal;
        std::uint32_t diffuse, specular;
    };
    std::vector<Sample> inner;
};
Grid MakeGrid() {
    auto at = [](int i, int j) {
        Grid::Sample s{};
        s.px = 4 + 8 * i;
        s.py = 4 + 8 * j;
        const Vec flat = PixelPoint(s.px, s.py, 0);
        s.position = {flat.x, flat.y, 2.0 + 0.25 * flat.x};
        s.normal = {0.25 + 0.08 * std::sin(i * 1.3), 0.15 * std::cos(j * 0.9) - 0.05, -1.0};
        s.diffuse = Argb(0.3 + 0.09 * i, 0.9 - 0.1 * j, 0.5 + 0.04 * (i + j));
        s.specular = Argb(1.0 - 0.1 * j, 0.4 + 0.07 * i, 0.8);
        return s;
    };
    auto vertex = [](const Grid::Sample& s) {
        Vertex3D v{};
        v.position[0] = static_cast<float>(s.position.x);
        v.position[1] = static_cast<float>(s.position.y);
        v.position[2] = static_cast<float>(s.position.z);
        v.normal[0] = static_cast<float>(s.normal.x);
        v.normal[1] = static_cast<float>(s.normal.y);
        v.normal[2] = static_cast<float>(s.normal.z);
        v.diffuse = s.diffuse;
        v.specular = s.specular;
        return v;
    };
    Grid g;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 7; ++i) {
            const Vertex3D a = vertex(at(i, j)), b = vertex(at(i + 1, j)), c = vertex(at(i, j + 1)),
                           d = vertex(at(i + 1, j + 1));
            for (const Vertex3D& v : {a, b, c, c, b, d}) g.triangles.push_back(v);
        }
    for (int j = 1; j < 5; ++j)
        for (int i = 1; i < 7; ++i) g.inner.push_back(at(i, j));
    return g;
}

// Each channel of each inner vertex's pixel within 2 of the reference.
void ExpectGridMatches(const std::vector<std::uint32_t>& shown, const Scene& s, const Grid& g, const char* what) {
    int wrong = 0;
    for (const auto& v : g.inner) {
        const std::uint32_t got = shown[static_cast<std::size_t>(v.py * kWidth + v.px)];
        const Vec r = Reference(s, v.position, v.normal, v.diffuse, v.specular);
        const std::uint32_t want = Argb(r.x, r.y, r.z) & 0xFFFFFF;
        for (int shift : {16, 8, 0}) {
            const int a = static_cast<int>(got >> shift & 0xFF), b = static_cast<int>(want >> shift & 0xFF);
            if (std::abs(a - b) > 2 && ++wrong <= 4)
                ADD_FAILURE() << what << ": pixel (" << v.px << ", " << v.py << ") " << std::hex << got << " want "
                              << want;
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

TEST_F(Normal3DPixels, LitCasesEqualTheReferenceWithinTwo) {
    const Grid grid = MakeGrid();
    const DEVICE_LIGHT sun = Directional({0.3, -0.5, 1.0});
    const DEVICE_LIGHT point = Point({0.5, 1.0, 0.5}, 10.0f, 0.5f, 0.2f, 0.05f);
    const DEVICE_LIGHT spot = Spot({-1.0, 0.5, -1.0}, {0.4, -0.1, 1.0}, 0.5f, 1.1f, 1.5f);
    struct Case {
        const char* name;
        Scene scene;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, std::vector<DEVICE_LIGHT> lights, auto&& change) {
        Case c{name, Scene{}};
        c.scene.lights = std::move(lights);
        change(c.scene);
        cases.push_back(c);
    };
    const auto same = [](Scene&) {};
    add("one directional light", {sun}, same);
    add("specular off", {sun}, [](Scene& s) { s.specular = 0; });
    add("vertex colours as diffuse and specular", {sun}, [](Scene& s) { s.vertexDiffuse = s.vertexSpecular = 1; });
    add("a point light with attenuation", {point}, same);
    add("a spot light with attenuation", {spot}, same);
    add("three lights of mixed types", {sun, spot, point}, [](Scene& s) { s.vertexDiffuse = 1; });
    add("four lights of mixed types", {sun, Directional({-0.6, 0.2, 1.0}), spot, point}, same);
    add("exponential fog", {sun}, [](Scene& s) { s.fogMode = 1; });
    add("squared exponential fog", {sun}, [](Scene& s) { s.fogMode = 2; });
    add("linear fog", {sun}, [](Scene& s) { s.fogMode = 3; });
    // What the registers make of bad input: no pixel becomes NaN.
    add("linear fog whose start is its end", {sun}, [](Scene& s) { s.fogMode = 3, s.fogStart = s.fogEnd = 2.0f; });
    add("a spot light whose two angles are equal",
        {Spot({-1.0, 0.5, -1.0}, {0.4, -0.1, 1.0}, 1.1f, 1.1f, 1.0f)}, same);
    add("a point light of range 0 and no attenuation", {sun, Point({0.5, 1.0, 0.5}, 0.0f, 0.0f, 0.0f, 0.0f)}, same);
    add("a point light with all attenuations 0", {Point({0.5, 1.0, 0.5}, 10.0f, 0.0f, 0.0f, 0.0f)}, same);
    for (const Case& c : cases) {
        // Three lights or fewer are lit per vertex, more per pixel; the
        // cases of fewer lights are drawn both ways.
        const int count = static_cast<int>(c.scene.lights.size());
        for (int deviceLights : count > 3 ? std::vector<int>{count} : std::vector<int>{count, 4}) {
            SCOPED_TRACE(std::string(c.name) + (deviceLights > 3 ? ", per pixel" : ", per vertex"));
            Clear(0x000000);
            Apply(c.scene, deviceLights);
            ASSERT_EQ(Draw(grid.triangles), 0);
            const D3D11_NORMAL3D_CHOICE k = Graphics_D3D11_Normal3DShaderChoice();
            EXPECT_EQ(k.VertexEntry < kD3D11N3PixelLitPixelFirst, deviceLights > 3);
            ExpectGridMatches(Shown(), c.scene, grid, c.name);
        }
    }
}

// A quad facing the eye at view depth z over the pixels x0..x1, y0..y1
// (corners on pixel edges), its normal towards the eye.
std::vector<Vertex3D> Quad(double x0, double y0, double x1, double y1, double z, std::uint32_t colour,
                           bool textured = false) {
    auto corner = [&](double px, double py, float u, float v) {
        Vertex3D c{};
        const Vec p = PixelPoint(px - 0.5, py - 0.5, z);
        c.position[0] = static_cast<float>(p.x);
        c.position[1] = static_cast<float>(p.y);
        c.position[2] = static_cast<float>(p.z);
        c.normal[2] = -1.0f;
        c.diffuse = colour;
        c.specular = 0xFF000000u;
        c.tex0[0] = textured ? u : 0.0f;
        c.tex0[1] = textured ? v : 0.0f;
        return c;
    };
    const Vertex3D a = corner(x0, y0, 0, 0), b = corner(x1, y0, 1, 0), c = corner(x0, y1, 0, 1), d = corner(x1, y1, 1, 1);
    return {a, b, c, c, b, d};
}

// A square colour target for a shadow map, cleared to the far depth.
struct ShadowTarget {
    host::ID3D11Texture2D* texture = nullptr;
    host::ID3D11RenderTargetView* target = nullptr;
    host::ID3D11ShaderResourceView* view = nullptr;
    ShadowTarget() {
        host::D3D11_TEXTURE2D_DESC d{};
        d.Width = d.Height = 64;
        d.MipLevels = d.ArraySize = 1;
        d.Format = host::DXGI_FORMAT_R32_FLOAT;
        d.SampleDesc.Count = 1;
        d.BindFlags = host::D3D11_BIND_RENDER_TARGET | host::D3D11_BIND_SHADER_RESOURCE;
        EXPECT_EQ(D3D11_CreateTexture2D(&d, nullptr, &texture), host::S_OK);
        EXPECT_EQ(D3D11_CreateRenderTargetView(texture, nullptr, &target), host::S_OK);
        EXPECT_EQ(D3D11_CreateShaderResourceView(texture, nullptr, &view), host::S_OK);
    }
    ~ShadowTarget() {
        D3D11_ReleaseShaderResourceView(view);
        D3D11_ReleaseRenderTargetView(target);
        D3D11_ReleaseTexture2D(texture);
    }
};

// Slot 0 holds a shadow map made from the light's slanted parallel view:
// the occluder quad is drawn into it as the light sees it, then the wall
// behind and the occluder are drawn lit by that light, and the wall is
// darkened to its ambient where the occluder hides it from the light. The
// shadow follows the light's slant; an emptied slot's matrix shadows
// nothing.
TEST_F(Normal3DPixels, AQuadShadowsTheQuadBehindItWhereItHidesItFromTheLight) {
    ShadowTarget map;
    ASSERT_NE(map.view, nullptr);
    host::ID3D11Texture2D* const screen = D3D11StateCache.RenderTargetTextures[0];
    host::ID3D11RenderTargetView* const screenView = D3D11StateCache.RenderTargetViews[0];
    host::ID3D11Texture2D* const depth = D3D11StateCache.DepthTexture;
    host::ID3D11DepthStencilView* const depthView = D3D11StateCache.DepthView;
    const std::vector<Vertex3D> occluder = Quad(24, 16, 40, 32, 2.0, 0xFFFFFFFFu);
    const std::vector<Vertex3D> wall = Quad(0, 0, 64, 48, 6.0, 0xFFFFFFFFu);
    const FLOAT4X4 eye = Orthographic();
    for (const double slant : {0.5, -0.5}) {
        SCOPED_TRACE(slant);
        // The light's view: x moves by -slant per unit of depth, so a point
        // and the points along (slant, 0, 1) from it meet in the map.
        const FLOAT4X4 light = Orthographic(slant);
        Scene s;
        s.lights = {Directional({slant, 0.0, 1.0})};
        s.specular = 0;
        // Into the map (the target's own size, so the light's clip space
        // covers it as the eye's covers the screen's width).
        const float far[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        D3D11_ClearRenderTargetView(map.target, far);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(map.texture, map.target, 0), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetViewportRect(0, 0, 64, 64), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetProjectionMatrix(&light), 0);
        ShadowMapSlotState.Drawing = 1;
        Apply(s, 1);
        ASSERT_EQ(Draw(occluder), 0);
        EXPECT_EQ(Graphics_D3D11_Normal3DShaderChoice().VertexEntry, kD3D11N3ShadowMapVertexFirst);
        ShadowMapSlotState.Drawing = 0;
        ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(screen, screenView, 0), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(depth, depthView), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetViewportRect(0, 0, kWidth, kHeight), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetProjectionMatrix(&eye), 0);
        // The slot's constants as the shadow-map updates write them for a
        // map in slot 0 that light 0 uses, and empty slots 1 and 2.
        ShadowMapSlotState.Handle[0] = 1;
        for (int slot = 0; slot < 3; ++slot) {
            for (int c = 0; c < 4; ++c) {
                float* reg = D3D11ConstantRegister(ConstantBufferOtherMatrixVS, VD_CB_SHADOW_MATRIX(slot) + c);
                for (int r = 0; r < 4; ++r) reg[r] = slot == 0 ? light.m[r][c] : r == 3 ? -1.0f : 0.0f;
            }
            float* p = D3D11ConstantRegister(ConstantBufferShadowMapPS, VD_CB_SHADOW_PARAMS(slot));
            p[0] = slot == 0 ? 0.002f : 1.0f;
            p[1] = slot == 0 ? 0.0007f : 0.0f;
            p[2] = p[3] = 1.0f;
            D3D11ConstantRegister(ConstantBufferShadowMapPS, VD_CB_SHADOW_PARAMS(slot) + 1)[0] = 1.0f;
        }
        ConstantBufferOtherMatrixVS->ChangeFlag = 1;
        ConstantBufferShadowMapPS->ChangeFlag = 1;
        ASSERT_EQ(Graphics_D3D11_StateCache_SetSamplerFilter(0, 8), 0);
        ASSERT_EQ(Graphics_D3D11_SetPSShaderResources(8, 1, &map.view), 0);
        Clear(0x000000);
        ASSERT_EQ(Draw(wall), 0);
        ASSERT_EQ(Draw(occluder), 0);
        EXPECT_EQ(Graphics_D3D11_Normal3DShaderChoice().S, 1);
        const std::vector<std::uint32_t> shown = Shown();
        // The occluder's square moved along the light by the 4 units of
        // depth between the quads: 2 x slant x 8 pixels sideways.
        const int shift = static_cast<int>(std::lround(4.0 * slant * 8.0));
        auto expectAt = [&](int px, int py, bool shadowed) {
            const Vec p = PixelPoint(px, py, 6.0);
            const Vec want = Reference(s, p, {0, 0, -1}, 0, 0, {shadowed ? 0.0 : 1.0});
            const std::uint32_t w = Argb(want.x, want.y, want.z) & 0xFFFFFF, got = shown[static_cast<std::size_t>(py * kWidth + px)];
            for (int k : {16, 8, 0})
                EXPECT_LE(std::abs(static_cast<int>(got >> k & 0xFF) - static_cast<int>(w >> k & 0xFF)), 2)
                    << "(" << px << ", " << py << ") " << (shadowed ? "shadowed" : "lit") << " " << std::hex << got
                    << " want " << w;
        };
        // Inside the moved square and off the occluder: shadowed; the far
        // side of the wall and above the square: lit.
        const int inside = slant > 0 ? 44 : 19;
        expectAt(inside, 24, true);
        expectAt(inside + (slant > 0 ? 4 : -4), 20, true);
        expectAt(slant > 0 ? 10 : 54, 24, false);
        expectAt(inside, 8, false);
        EXPECT_EQ(shift, slant > 0 ? 16 : -16);
        // The slot emptied: its (0, 0, 0, -1) rows put every point outside.
        for (int c = 0; c < 4; ++c) {
            float* reg = D3D11ConstantRegister(ConstantBufferOtherMatrixVS, VD_CB_SHADOW_MATRIX(0) + c);
            for (int r = 0; r < 4; ++r) reg[r] = r == 3 ? -1.0f : 0.0f;
        }
        ConstantBufferOtherMatrixVS->ChangeFlag = 1;
        Clear(0x000000);
        ASSERT_EQ(Draw(wall), 0);
        const std::vector<std::uint32_t> unshadowed = Shown();
        const Vec lit = Reference(s, PixelPoint(inside, 24, 6.0), {0, 0, -1}, 0, 0);
        EXPECT_EQ(unshadowed[static_cast<std::size_t>(24 * kWidth + inside)], Argb(lit.x, lit.y, lit.z) & 0xFFFFFF);
        ShadowMapSlotState.Handle[0] = -1;
        host::ID3D11ShaderResourceView* none = nullptr;
        Graphics_D3D11_SetPSShaderResources(8, 1, &none);
    }
}

// An unlit vertex-type-5 quad with a texture in blend modes 0 and 1 gives
// the pixels of the same quad drawn as a 2-D graph, within 1 per channel.
TEST_F(Normal3DPixels, UnlitDrawsEqualTheSameDrawAsAGraph) {
    constexpr int kSide = 8;
    std::vector<std::uint32_t> texels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            texels.push_back(static_cast<std::uint32_t>(40 + 25 * y) << 24 | static_cast<std::uint32_t>(30 * x) << 16 |
                             static_cast<std::uint32_t>(255 - 28 * y) << 8 | static_cast<std::uint32_t>(x * y * 3));
    host::D3D11_TEXTURE2D_DESC d{};
    d.Width = d.Height = kSide;
    d.MipLevels = d.ArraySize = 1;
    d.Format = host::DXGI_FORMAT_B8G8R8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.BindFlags = host::D3D11_BIND_SHADER_RESOURCE;
    const host::D3D11_SUBRESOURCE_DATA data{texels.data(), kSide * 4, 0};
    host::ID3D11Texture2D* texture = nullptr;
    host::ID3D11ShaderResourceView* view = nullptr;
    ASSERT_EQ(D3D11_CreateTexture2D(&d, &data, &texture), host::S_OK);
    ASSERT_EQ(D3D11_CreateShaderResourceView(texture, nullptr, &view), host::S_OK);
    struct Vertex2D {
        float x, y, z, rhw;
        std::uint32_t colour;
        float u, v;
    };
    const int custom[7] = {};
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const std::uint32_t colour = mode == 0 ? 0xFFC0E080u : 0xA0FFD0B0u;
        ASSERT_EQ(Graphics_D3D11_SetBlendStateParams(mode, custom, 0, mode == 1), 0);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetTexture(texture, view), 0);
        ASSERT_EQ(Graphics_D3D11_ApplyBlendState(), 0);
        const auto corner = [&](float x, float y, float u, float v) { return Vertex2D{x, y, 0.2f, 1.0f, colour, u, v}; };
        const Vertex2D a = corner(8, 8, 0, 0), b = corner(56, 8, 1, 0), c = corner(8, 40, 0, 1), e = corner(56, 40, 1, 1);
        const Vertex2D flat[] = {a, b, c, c, b, e};
        Clear(0x306090);
        ASSERT_EQ(Graphics_D3D11_CommonVertexBuffer_Draw(1, kTriangleList, flat, 6, 1), 0);
        const std::vector<std::uint32_t> graph = Shown();
        Clear(0x306090);
        ASSERT_EQ(Graphics_D3D11_StateCache_SetLighting(0), 0);
        ASSERT_EQ(Draw(Quad(8, 8, 56, 40, 5.0, colour, true)), 0);
        EXPECT_EQ(Graphics_D3D11_Normal3DShaderChoice().VertexEntry, kD3D11N3UnlitVertexFirst);
        const std::vector<std::uint32_t> unlit = Shown();
        int wrong = 0;
        for (std::size_t i = 0; i < graph.size(); ++i)
            for (int k : {16, 8, 0})
                if (std::abs(static_cast<int>(graph[i] >> k & 0xFF) - static_cast<int>(unlit[i] >> k & 0xFF)) > 1 &&
                    ++wrong <= 4)
                    ADD_FAILURE() << "pixel " << i % kWidth << ", " << i / kWidth << ": " << std::hex << unlit[i]
                                  << " as a graph " << graph[i];
        EXPECT_EQ(wrong, 0);
        EXPECT_NE(graph[20 * kWidth + 30], 0x306090u);
    }
    ASSERT_EQ(Graphics_D3D11_StateCache_SetTexture(white_, whiteView_), 0);
    D3D11_ReleaseShaderResourceView(view);
    D3D11_ReleaseTexture2D(texture);
}

// The pack names each entry's variant by the choice's arithmetic: the
// defines at the head of every program give the group's fog, shadow, blend
// variant, alpha check and the light types of the combination tables' tuple
// of its index.
TEST(Normal3DPack, EachEntryIsTheVariantItsIndexNames) {
    SHADER_PACK pack{};
    std::string text(D3D11Normal3DShaderPackText);
    ASSERT_EQ(ReadShaderTablePack(text.data(), text.size(), kD3D11Normal3DShaderCount, &pack), 0);
    D3D11_BuildLightCombinationTables();
    const D3D11_LIGHT_COMBINATION_TABLES& t = D3D11LightCombinations;
    auto defines = [&](int entry) {
        std::map<std::string, int> d;
        host::gl::ShaderDescriptor desc;
        std::string error;
        const SHADER_CODE_SLOT& slot = pack.Slots[entry];
        if (!slot.Code || !host::gl::ParseShaderDescriptor(slot.Code, static_cast<std::size_t>(slot.Size), &desc, &error))
            return d;
        std::istringstream body(desc.body);
        std::string hash, name;
        int value = 0;
        while (body >> hash && hash == "#define" && body >> name >> value) d[name] = value;
        return d;
    };
    using Want = std::map<std::string, int>;
    auto expect = [&](int entry, const Want& want) {
        const auto got = defines(entry);
        for (const auto& [name, value] : want) {
            const auto it = got.find(name);
            ASSERT_TRUE(it != got.end() && it->second == value) << "entry " << entry << " " << name << " " << value;
        }
    };
    for (int s = 0; s < 2; ++s)
        for (int f = 0; f < 4; ++f) {
            expect(kD3D11N3PixelLitVertexFirst + f + 4 * s, {{"FOG", f}, {"SHADOW", s}});
            for (int m = 0; m < 20; ++m) {
                const std::uint8_t* ty = t.ThreeLightTypes[m];
                expect(kD3D11N3VertexLitVertexFirst + m + 20 * (f + 4 * s),
                       {{"FOG", f}, {"SHADOW", s}, {"T0", ty[0]}, {"T1", ty[1]}, {"T2", ty[2]}});
            }
        }
    for (int f = 0; f < 4; ++f) expect(kD3D11N3UnlitVertexFirst + f, {{"FOG", f}});
    for (int v = 0; v < 7; ++v)
        for (int a = 0; a < 2; ++a) {
            expect(kD3D11N3ShadowMapPixelFirst + a, {{"ACH", a}});
            expect(kD3D11N3UnlitPixelFirst + a + 2 * v, {{"ACH", a}, {"TYPE", v}});
            for (int s = 0; s < 2; ++s) {
                for (int l = 0; l < 84; ++l) {
                    const std::uint8_t* ty = t.SixLightTypes[l];
                    expect(kD3D11N3PixelLitPixelFirst + a + 2 * (v + 7 * (l + 84 * s)),
                           {{"ACH", a}, {"TYPE", v}, {"SHADOW", s}, {"T0", ty[0]}, {"T1", ty[1]}, {"T2", ty[2]},
                            {"T3", ty[3]}, {"T4", ty[4]}, {"T5", ty[5]}});
                }
                for (int r = 0; r < 10; ++r) {
                    const std::uint8_t* ty = t.ThreeClassTypes[r];
                    expect(kD3D11N3VertexLitPixelFirst + a + 2 * (v + 7 * (r + 10 * s)),
                           {{"ACH", a}, {"TYPE", v}, {"SHADOW", s}, {"C0", ty[0]}, {"C1", ty[1]}, {"C2", ty[2]}});
                }
            }
        }
    for (int i = 0; i < kD3D11Normal3DShaderCount; ++i) EXPECT_NE(pack.Slots[i].Code, nullptr) << i;
    ReleaseShaderPack(&pack);
}

// The registers the 3-D sources spell as defines are the layout header's.
TEST(Normal3DPack, TheSourcesRegistersAreTheLayoutHeaders) {
    const std::map<std::string, int> header = {
        {"VD_CB_COMMON_REGISTERS", VD_CB_COMMON_REGISTERS},
        {"VD_CB_BASE_VS_REGISTERS", VD_CB_BASE_VS_REGISTERS},
        {"VD_CB_OTHER_MATRIX_VS_REGISTERS", VD_CB_OTHER_MATRIX_VS_REGISTERS},
        {"VD_CB_BASE_PS_REGISTERS", VD_CB_BASE_PS_REGISTERS},
        {"VD_CB_SHADOW_MAP_PS_REGISTERS", VD_CB_SHADOW_MAP_PS_REGISTERS},
        {"VD_CB_LIGHT_STRIDE", VD_CB_LIGHT_STRIDE},
        {"VD_CB_LIGHT_POSITION", VD_CB_LIGHT_POSITION},
        {"VD_CB_LIGHT_DIRECTION", VD_CB_LIGHT_DIRECTION},
        {"VD_CB_LIGHT_DIFFUSE", VD_CB_LIGHT_DIFFUSE},
        {"VD_CB_LIGHT_SPECULAR", VD_CB_LIGHT_SPECULAR},
        {"VD_CB_LIGHT_AMBIENT", VD_CB_LIGHT_AMBIENT},
        {"VD_CB_LIGHT_ATTENUATION", VD_CB_LIGHT_ATTENUATION},
        {"VD_CB_MATERIAL_DIFFUSE", VD_CB_MATERIAL_DIFFUSE},
        {"VD_CB_MATERIAL_SPECULAR", VD_CB_MATERIAL_SPECULAR},
        {"VD_CB_AMBIENT_EMISSIVE", VD_CB_AMBIENT_EMISSIVE},
        {"VD_CB_MATERIAL_POWER", VD_CB_MATERIAL_POWER},
        {"VD_CB_FOG", VD_CB_FOG},
        {"VD_CB_FOG_COLOR", VD_CB_FOG_COLOR},
        {"VD_CB_PROJECTION", VD_CB_PROJECTION},
        {"VD_CB_VIEW", VD_CB_VIEW},
        {"VD_CB_WORLD", VD_CB_WORLD},
        {"VD_CB_VERTEX_SWITCHES", VD_CB_VERTEX_SWITCHES},
        {"VD_CB_TEXTURE_TRANSFORM", VD_CB_TEXTURE_TRANSFORM},
        {"VD_CB_ALPHA_REF", VD_CB_ALPHA_REF},
        {"VD_CB_ALPHA_FUNC", VD_CB_ALPHA_FUNC},
        {"VD_CB_IGNORE", VD_CB_IGNORE},
    };
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/../src/vudav/d3d11/shaders/normal3d/registers.glsl");
    ASSERT_TRUE(in.good());
    std::string hash, name;
    int value = 0, seen = 0;
    while (in >> hash >> name >> value) {
        ASSERT_EQ(hash, "#define");
        const auto it = header.find(name);
        ASSERT_NE(it, header.end()) << name << " is not in this test's table";
        EXPECT_EQ(value, it->second) << name;
        ++seen;
    }
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(seen, static_cast<int>(header.size()));
}

}  // namespace
}  // namespace d3d11_backend_test
