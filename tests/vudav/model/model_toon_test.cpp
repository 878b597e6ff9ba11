// The software toon shading against a double-precision working of the same
// rules, the colour-spread rule, the 3x4 matrix product, and extreme
// records through every Direct3D 9 mesh resource.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model_d3d9_fixture.h"
#include "test_support/vec3d.h"

namespace model_toon_test {

using namespace VuDav;
using model_d3d9_test::ModelD3D9;
using test_support::ModelDesc;

// Each list built by MakeList and checked by Check holds this many vertices.
constexpr int kVertices = 16;

using test_support::V3;
using test_support::Dot;
using test_support::Unit;
// Row vector times a row-major 4x4 matrix.
V3 Times(V3 a, const float (*m)[4], bool translate) {
    // For a point, w is 1 and the fourth row's translation is added. For a normal or direction, w
    // is 0 and only the 3x3 part applies.
    const double w = translate ? 1.0 : 0.0;
    return {a.x * m[0][0] + a.y * m[1][0] + a.z * m[2][0] + w * m[3][0],
            a.x * m[0][1] + a.y * m[1][1] + a.z * m[2][1] + w * m[3][1],
            a.x * m[0][2] + a.y * m[1][2] + a.z * m[2][2] + w * m[3][2]};
}
double Max3(V3 a) { return std::max(a.x, std::max(a.y, a.z)); }

// The colour-spread rule in double precision.
V3 MaxValue(V3 c) {
    // A colour whose channels sum to less than 1e-5 spreads to white, as does one whose channels
    // lie within 1e-5 of each other.
    if (c.x + c.y + c.z < 0.00001) return {1, 1, 1};
    double in[3] = {c.x, c.y, c.z};
    const double big = std::max(in[0], std::max(in[1], in[2])), small = std::min(in[0], std::min(in[1], in[2]));
    if (big - small < 0.00001) return {1, 1, 1};
    double out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = in[i] == big ? 1.0 : 1.0 - (1.0 - (in[i] - small) / (big - small)) * (big - small) / big;
    return {out[0], out[1], out[2]};
}

struct Expected {
    int diffuse[4], specular[4];  // blue, green, red, alpha
    double u1, u2;
    double sphere[2];
};

// Values at or below 0 give 0. Others are capped at top and truncated, so a cap of 254.9999 turns
// 300 into 254.
int ClampByte(double v, double top) { return v > 0 ? static_cast<int>(std::min(v, top)) : 0; }

// What the shading must give for one vertex, from the rules as stated:
// material and lights as the back end keeps them, worked in view space.
Expected Oracle(V3 p, V3 n, const float (*world)[4], bool normalise, int type, const std::uint8_t* vertexDiffuse,
                const std::uint8_t* vertexSpecular) {
    const D3D9_STATE_CACHE& c = D3D9StateCache;
    const host::D3DMATERIAL9& mat = c.Material;
    // Scales a 0..1 channel to a truncated byte. For example, 0.8 gives 204.
    auto byte = [](float v) { return ClampByte(v * 255.0, 255.0); };
    const int md[4] = {byte(mat.Diffuse.b), byte(mat.Diffuse.g), byte(mat.Diffuse.r), byte(mat.Diffuse.a)};
    const int ms[4] = {byte(mat.Specular.b), byte(mat.Specular.g), byte(mat.Specular.r), byte(mat.Specular.a)};
    int dBytes[4], sBytes[4];
    for (int k = 0; k < 4; ++k) {
        // A vertex colour, when one is given, replaces the material's bytes for that channel set.
        dBytes[k] = vertexDiffuse ? vertexDiffuse[k] : md[k];
        sBytes[k] = vertexSpecular ? vertexSpecular[k] : ms[k];
    }
    // The world matrix applies before the renormalisation and the view after it, so a scaling
    // world's stretch of the normals survives only when normalise is off.
    if (world) {
        p = Times(p, world, true);
        n = Times(n, world, false);
    }
    if (normalise) n = Unit(n);
    const float (*view)[4] = TransformState.ViewF.m;
    p = Times(p, view, true);
    n = Times(n, view, false);
    // The global ambient is the draw-state ambient times the material's ambient, plus the
    // emissive, per red, green and blue channel.
    const V3 globalAmbient = {c.Ambient[0] * mat.Ambient.r + mat.Emissive.r, c.Ambient[1] * mat.Ambient.g + mat.Emissive.g,
                              c.Ambient[2] * mat.Ambient.b + mat.Emissive.b};
    double intensity = 0;
    V3 diffuseSum{}, colorSum{}, ambientSum{}, specularSum{};
    // In view space the eye is at the origin, so this is the unit vector from the vertex towards
    // the eye.
    const V3 e = Unit(p * -1.0);
    for (int i = 0; i < LightSystemState.DeviceLightCount; ++i) {
        if (!c.LightEnabled[i]) continue;
        const host::D3DLIGHT9& l = c.Lights[i];
        const V3 position = Times({l.Position.x, l.Position.y, l.Position.z}, view, true);
        const V3 direction = Times({l.Direction.x, l.Direction.y, l.Direction.z}, view, false);
        const V3 diffuse = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b}, specular = {l.Specular.r, l.Specular.g, l.Specular.b};
        const V3 ambient = {l.Ambient.r * mat.Ambient.r, l.Ambient.g * mat.Ambient.g, l.Ambient.b * mat.Ambient.b};
        V3 L;
        double att = 1, factor = 1;
        // Type 3 lights by direction alone. L points against the light's direction, with no
        // attenuation or cone factor.
        if (l.Type == 3) {
            L = direction * -1.0;
        } else {
            const V3 v = position - p;
            const double d = std::sqrt(Dot(v, v));
            // A light sitting on the vertex gives a zero L and hence no diffuse term.
            L = d > 0 ? v * (1.0 / d) : V3{0, 0, 0};
            const double denom = l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d * d;
            // When all three attenuation terms are 0 the denominator is 0, and the attenuation is
            // taken as 1.
            att = denom > 0 ? 1.0 / denom : 1.0;
            if (l.Type == 2) {
                // Theta and Phi are full cone angles, so halves are used. With Light's 0.4 and
                // 0.8, cosInner is about 0.980 and cosOuter about 0.921.
                const double cosOuter = std::cos(l.Phi / 2.0), cosInner = std::cos(l.Theta / 2.0);
                double spread = cosInner - cosOuter;
                // Equal cones make the spread zero. The floor of 1e-7 keeps the division finite.
                if (std::fabs(spread) < 0.0000001) spread = 0.0000001;
                // cc is the cosine of the angle between the spot's direction and the ray from the
                // light to the vertex.
                const double cc = -Dot(direction, L);
                factor = cc < cosOuter ? 0 : cc > cosInner ? 1 : (cc - cosOuter) / spread;
            }
        }
        const double k = std::max(0.0, Dot(n, L));
        // Type 2 adds the attenuated, coned cosine to a scalar intensity and sums the unweighted
        // diffuse and ambient. Type 1 weights both by the cosine, the attenuation and the cone
        // factor.
        if (type == 2) {
            intensity += k * att * factor;
            colorSum = colorSum + diffuse;
            ambientSum = ambientSum + ambient;
        } else {
            diffuseSum = diffuseSum + diffuse * (k * att * factor);
            colorSum = colorSum + (diffuse * k + ambient) * (att * factor);
        }
        const V3 h = Unit(e + L);
        const double nh = Dot(n, h);
        double s = nh > 0 ? std::pow(nh, static_cast<double>(mat.Power)) : 0.0;
        // Only positional lights scale the specular by attenuation and cone.
        if (l.Type != 3) s *= att * factor;
        specularSum = specularSum + specular * s;
    }
    Expected out{};
    // The channels are reordered to blue, green, red so that the index b matches the byte order of
    // the vertex colours.
    const double sums[3][3] = {{colorSum.z, colorSum.y, colorSum.x},
                               {ambientSum.z, ambientSum.y, ambientSum.x},
                               {specularSum.z, specularSum.y, specularSum.x}};  // blue first
    const double ga[3] = {globalAmbient.z, globalAmbient.y, globalAmbient.x};
    if (type == 2) {
        for (int b = 0; b < 3; ++b) {
            // The diffuse is the vertex byte times the summed light diffuse, plus the global and
            // light ambient as bytes. The cap of 254.9999 keeps a full channel at 254.
            out.diffuse[b] = ClampByte(dBytes[b] * sums[0][b] + (ga[b] + sums[1][b]) * 255.0, 254.9999);
            out.specular[b] = ClampByte(sBytes[b] * sums[2][b], 254.9999);
        }
        out.u1 = intensity;
        // The sphere coordinates map the view-space normal's x from -1..1 to 0..1 and flip y so
        // that up reads towards v = 0.
        out.sphere[0] = n.x * 0.5 + 0.5;
        out.sphere[1] = 0.5 - n.y * 0.5;
    } else {
        // Type 1 spreads the summed diffuse and specular so their largest channel is 1 before
        // scaling the bytes. The ramp coordinates carry the brightness instead.
        const V3 d = MaxValue(diffuseSum), s = MaxValue(specularSum);
        const double dd[3] = {d.z, d.y, d.x}, ss[3] = {s.z, s.y, s.x};
        for (int b = 0; b < 3; ++b) {
            out.diffuse[b] = ClampByte(dd[b] * dBytes[b], 255.0);
            out.specular[b] = ClampByte(ss[b] * sBytes[b], 255.0);
        }
        out.u1 = Max3(globalAmbient + colorSum);
        out.u2 = Max3(specularSum);
    }
    // Alpha bytes pass through unlit.
    out.diffuse[3] = dBytes[3];
    out.specular[3] = sBytes[3];
    return out;
}

host::D3DLIGHT9 Light(int type, V3 position, V3 direction, float r, float g, float b) {
    host::D3DLIGHT9 l{};
    l.Type = static_cast<host::DWORD>(type);
    l.Diffuse = {r, g, b, 1};
    // The specular is a fixed fraction of the diffuse per channel. The attenuation 0.5 + 0.05d +
    // 0.01d² gives 0.56 at distance 1.
    l.Specular = {0.9f * r, 0.8f * g, 0.7f * b, 1};
    l.Ambient = {0.2f, 0.25f, 0.3f, 1};
    l.Position = {static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(position.z)};
    l.Direction = {static_cast<float>(direction.x), static_cast<float>(direction.y), static_cast<float>(direction.z)};
    l.Attenuation0 = 0.5f;
    l.Attenuation1 = 0.05f;
    l.Attenuation2 = 0.01f;
    l.Theta = 0.4f;
    l.Phi = 0.8f;
    return l;
}

class Toon : public ModelD3D9 {
protected:
    void SetUp() override {
        ModelD3D9::SetUp();
        // The initialiser follows D3DMATERIAL9's order: diffuse, ambient, specular, emissive, then
        // a power of 8.
        D3D9StateCache.Material = {{0.8f, 0.6f, 0.4f, 0.9f}, {0.5f, 0.4f, 0.6f, 1}, {0.3f, 0.5f, 0.7f, 1}, {0.05f, 0.1f, 0, 0}, 8.0f};
        D3D9StateCache.Ambient[0] = 0.2f;
        D3D9StateCache.Ambient[1] = 0.1f;
        D3D9StateCache.Ambient[2] = 0.3f;
        D3D9StateCache.Ambient[3] = 1.0f;
        // A turned and moved view.
        const float c = std::cos(0.3f), s = std::sin(0.3f);
        // The first three rows turn by 0.3 rad about y. The fourth moves by (0.5, -1, 8), so the
        // vertices end up ahead of the eye.
        const FLOAT4X4 view = {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0.5f, -1, 8, 1}}};
        TransformState.ViewF = view;
        SetLights({});
    }
    void SetLights(const std::vector<host::D3DLIGHT9>& lights) {
        // All enabled flags are cleared first, so lights from an earlier case with more lights do
        // not stay on.
        std::memset(D3D9StateCache.LightEnabled, 0, sizeof D3D9StateCache.LightEnabled);
        for (std::size_t i = 0; i < lights.size(); ++i) {
            D3D9StateCache.Lights[i] = lights[i];
            D3D9StateCache.LightEnabled[i] = 1;
        }
        LightSystemState.DeviceLightCount = static_cast<int>(lights.size());
    }
    // A type-1 or type-2 list of kVertices vertices in front of the lights,
    // its copy made, positions and normals spread.
    MODEL_TRIANGLE_LIST_BASE* MakeList(int type, int texCoords = 1) {
        ModelDesc d;
        d.materials = {{.type = type}};
        d.meshes = {{.texCoords = texCoords, .vertices = kVertices}};
        d.lists = {{.vertices = kVertices}};
        test_support::MadeModel& made = Make(d);
        MODEL_TRIANGLE_LIST_BASE* l = Keep(&made.Base()->TriangleLists[0]);
        // A sphere texture of 0 is set on the material base for every list made.
        made.Base()->MaterialBases[0].SphereTexture = 0;
        // The fixed-function copy must exist before its bytes are written. Its position occupies
        // bytes 0..11 and its normal bytes 12..23.
        EXPECT_TRUE(Graphics_D3D9_Model_MakeVertexCopy(l));
        for (int i = 0; i < kVertices; ++i) {
            // x runs from -3.0 to 3.0 in steps of 0.4. y and z cycle with periods 3 and 5, so the
            // vertices are not collinear.
            const float p[3] = {-3.0f + 0.4f * i, 0.3f * static_cast<float>(i % 3), 0.1f * static_cast<float>(i % 5)};
            const float n[3] = {std::sin(0.7f * i) * 0.6f, 0.8f, std::cos(0.7f * i) * 0.6f - 0.3f};
            std::uint8_t* v = static_cast<std::uint8_t*>(l->FixedFunctionCopy) + i * l->CopyStride;
            std::memcpy(v, p, 12);
            std::memcpy(v + 12, n, 12);
        }
        return l;
    }
    // Shades and compares every vertex with the oracle.
    void Check(MODEL_TRIANGLE_LIST_BASE* l, int normalise, const float (*world)[4]) {
        const MODEL_MESH_BASE& mb = *l->MeshBase;
        const int type = mb.MaterialBase->Type;
        // The expectations are worked from the copy as it stands before the shading call writes
        // its colours and coordinates.
        std::vector<Expected> want;
        for (int i = 0; i < kVertices; ++i) {
            const std::uint8_t* v = static_cast<const std::uint8_t*>(l->FixedFunctionCopy) + i * l->CopyStride;
            float p[3], n[3];
            std::memcpy(p, v, 12);
            std::memcpy(n, v + 12, 12);
            // In a vertex record the diffuse bytes sit at offset 8 and the specular bytes at 12.
            // They are passed on only when the mesh base uses them.
            const auto* r = static_cast<const std::uint8_t*>(mb.VertexRecords) + l->MeshVertexIndices[i] * mb.VertexRecordSize;
            want.push_back(Oracle({p[0], p[1], p[2]}, {n[0], n[1], n[2]}, world, normalise != 0, type,
                                  mb.UseVertexDiffuse ? r + 8 : nullptr, mb.UseVertexSpecular ? r + 12 : nullptr));
        }
        Graphics_D3D9_Model_ShadeToonVertices(l, normalise, world);
        for (int i = 0; i < kVertices; ++i) {
            SCOPED_TRACE(i);
            const std::uint8_t* v = static_cast<const std::uint8_t*>(l->FixedFunctionCopy) + i * l->CopyStride;
            for (int k = 0; k < 4; ++k) {
                // The shaded diffuse bytes sit at 24..27 and the specular at 28..31, each allowed
                // one step of error.
                EXPECT_NEAR(v[24 + k], want[i].diffuse[k], 1) << "diffuse " << k;
                EXPECT_NEAR(v[28 + k], want[i].specular[k], 1) << "specular " << k;
            }
            float uv[6];
            // The first coordinate pair at byte 48 must both equal u1. The second, at 64, holds
            // the sphere coordinates for type 2 or u2 for type 1.
            std::memcpy(uv, v + 48, 8);
            std::memcpy(uv + 2, v + 64, 8);
            // The tolerance grows with u1, since summed intensities can exceed 1.
            const double tolerance = 1e-4 * (1.0 + std::fabs(want[i].u1));
            EXPECT_NEAR(uv[0], want[i].u1, tolerance);
            EXPECT_NEAR(uv[1], want[i].u1, tolerance);
            if (type == 2) {
                EXPECT_NEAR(uv[2], want[i].sphere[0], 1e-5);
                EXPECT_NEAR(uv[3], want[i].sphere[1], 1e-5);
            } else {
                EXPECT_NEAR(uv[2], want[i].u2, 1e-4 * (1.0 + std::fabs(want[i].u2)));
            }
        }
    }
};

TEST_F(Toon, ShadingMatchesTheDoublePrecisionWorkingWithinOnePerByte) {
    const V3 down = {0.2, -1, 0.3};
    const host::D3DLIGHT9 directional = Light(3, {}, down, 1.0f, 0.9f, 0.8f);
    const host::D3DLIGHT9 point = Light(1, {1, 2, -3}, {}, 0.7f, 0.8f, 1.0f);
    host::D3DLIGHT9 spot = Light(2, {0, 0.5, -5}, {0, 0, 1}, 1.0f, 1.0f, 0.6f);
    host::D3DLIGHT9 hardSpot = spot;
    // Equal cones send the shading through the floored spread.
    hardSpot.Theta = hardSpot.Phi = 0.6f;
    host::D3DLIGHT9 unattenuated = point;
    // All attenuation terms at zero make the denominator zero, giving an attenuation of 1.
    unattenuated.Attenuation0 = unattenuated.Attenuation1 = unattenuated.Attenuation2 = 0.0f;
    // This world doubles every size and moves the model by (1, -2, 0.5). The normals therefore
    // double unless renormalised.
    const float scale2[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, -2, 0.5f, 1}};
    // A turn about z whose cosine is 0.8 and sine 0.6, moved by (0, 1, 2).
    const float turn[4][4] = {{0.8f, 0.6f, 0, 0}, {-0.6f, 0.8f, 0, 0}, {0, 0, 1, 0}, {0, 1, 2, 1}};
    struct Case {
        const char* name;
        int type;
        std::vector<host::D3DLIGHT9> lights;
        bool vertexColours;
        int normalise;
        const float (*world)[4];
    };
    const std::vector<Case> cases = {
        {"directional, type 1", 1, {directional}, false, 1, nullptr},
        {"directional, type 2 with its sphere coordinates", 2, {directional}, false, 1, nullptr},
        {"point, type 1", 1, {point}, false, 1, nullptr},
        {"point, type 2, unattenuated", 2, {unattenuated}, false, 1, nullptr},
        {"spot inside, between and outside its cones, type 1", 1, {spot}, false, 1, nullptr},
        {"spot, type 2", 2, {spot}, false, 1, nullptr},
        {"spot with equal cones", 1, {hardSpot}, false, 1, nullptr},
        {"three lights, vertex colours", 1, {directional, point, spot}, true, 1, nullptr},
        {"three lights, type 2, vertex colours", 2, {directional, point, spot}, true, 1, nullptr},
        {"not renormalised", 1, {directional, point}, false, 0, nullptr},
        {"a scaling world, renormalised", 1, {directional, point}, false, 1, scale2},
        {"a scaling world, not renormalised", 2, {directional, spot}, false, 0, scale2},
        {"a turning world", 1, {directional, point, spot}, true, 0, turn},
        {"no lights", 2, {}, false, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLights(c.lights);
        MODEL_TRIANGLE_LIST_BASE* l = MakeList(c.type);
        // Vertex colours switch on diffuse and specular together.
        l->MeshBase->UseVertexDiffuse = l->MeshBase->UseVertexSpecular = c.vertexColours ? 1 : 0;
        Check(l, c.normalise, c.world);
    }
}

// A spot at z = -5 looking along +z, unattenuated and without ambient, seen through the identity
// view. Type 2's u1 is then the cosine k times the cone factor.
TEST_F(Toon, TheSpotConeSplitsTheVerticesIntoItsThreeParts) {
    host::D3DLIGHT9 spot = Light(2, {0, 0, -5}, {0, 0, 1}, 1.0f, 1.0f, 1.0f);
    spot.Ambient = {0, 0, 0, 0};
    spot.Attenuation0 = 1.0f;
    spot.Attenuation1 = spot.Attenuation2 = 0.0f;
    SetLights({spot});
    TransformState.ViewF = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    MODEL_TRIANGLE_LIST_BASE* l = MakeList(2);
    // Vertices on the x axis facing the light: angle atan(x / 5).
    const float xs[3] = {0.5f, 1.5f, 3.0f};  // inside the inner cone, between, outside
    for (int i = 0; i < 3; ++i) {
        std::uint8_t* v = static_cast<std::uint8_t*>(l->FixedFunctionCopy) + i * l->CopyStride;
        const float p[3] = {xs[i], 0, 0}, n[3] = {0, 0, -1};
        std::memcpy(v, p, 12);
        std::memcpy(v + 12, n, 12);
    }
    Graphics_D3D9_Model_ShadeToonVertices(l, 1, nullptr);
    float u[3];
    for (int i = 0; i < 3; ++i)
        std::memcpy(&u[i], static_cast<const std::uint8_t*>(l->FixedFunctionCopy) + i * l->CopyStride + 48, 4);
    const double cos0 = 5 / std::sqrt(25 + 0.25);
    EXPECT_NEAR(u[0], cos0, 1e-5);  // k alone: the spot gives all
    EXPECT_GT(u[1], 0.0f);
    // At x = 1.5 the cosine is about 0.958, between 0.921 and 0.980. The cone factor of about 0.62
    // keeps u below k alone, which is about 0.958.
    EXPECT_LT(u[1], 5 / std::sqrt(25 + 2.25) - 1e-3);
    // At x = 3 the cosine, about 0.857, lies outside the outer cone, so the factor and u are 0.
    EXPECT_EQ(u[2], 0.0f);
}

// The function under test must agree with the double-precision rule and with the worked answers,
// out = c / max. For example, (2, 1, 1.5) gives (1, 0.5, 0.75), and a sum of 3e-6 gives white.
TEST(ToonArithmetic, TheColourSpreadRuleKeepsTheSpreadUnderAFullChannel) {
    struct Case {
        float in[3], out[3];
    };
    const Case cases[] = {
        {{0.5f, 0.25f, 0.0f}, {1.0f, 0.5f, 0.0f}},
        {{0.3f, 0.3f, 0.3f}, {1.0f, 1.0f, 1.0f}},
        {{0.0f, 0.0f, 0.000003f}, {1.0f, 1.0f, 1.0f}},
        {{0.0f, 0.8f, 0.4f}, {0.0f, 1.0f, 0.5f}},
        {{0.2f, 0.2f, 0.8f}, {0.25f, 0.25f, 1.0f}},
        {{2.0f, 1.0f, 1.5f}, {1.0f, 0.5f, 0.75f}},
    };
    for (const Case& c : cases) {
        float r, g, b;
        RGBToMaxValueRGB(c.in[0], c.in[1], c.in[2], &r, &g, &b);
        const V3 want = MaxValue({c.in[0], c.in[1], c.in[2]});
        EXPECT_NEAR(r, want.x, 1e-6);
        EXPECT_NEAR(g, want.y, 1e-6);
        EXPECT_NEAR(b, want.z, 1e-6);
        EXPECT_NEAR(r, c.out[0], 1e-6) << c.in[0] << "," << c.in[1] << "," << c.in[2];
        EXPECT_NEAR(g, c.out[1], 1e-6);
        EXPECT_NEAR(b, c.out[2], 1e-6);
    }
}

// Matrices are 3x4, row-major, rows being the x, y and z outputs of an affine map. r must map p to
// b(a(p)), and the call must return r.
TEST(ToonArithmetic, TheMatrixProductIsTheSecondMapAfterTheFirst) {
    // A fixed seed makes the 20 trials repeat from run to run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int trial = 0; trial < 20; ++trial) {
        double a[12], b[12], r[12];
        for (double& x : a) x = u(rng);
        for (double& x : b) x = u(rng);
        EXPECT_EQ(MultiplyMatrix3x4Double(r, a, b), r);
        auto apply = [](const double* m, const double* p, double* out) {
            for (int i = 0; i < 3; ++i) out[i] = m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[4 * i + 3];
        };
        const double p[3] = {u(rng), u(rng), u(rng)};
        double ap[3], bap[3], rp[3];
        apply(a, p, ap);
        apply(b, ap, bap);
        apply(r, p, rp);
        // The tolerance is relative, 1e-12 of the value plus one, since the entries reach 3 and
        // the products compound.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(rp[i], bap[i], 1e-12 * (1 + std::fabs(bap[i])));
    }
}

}  // namespace model_toon_test
