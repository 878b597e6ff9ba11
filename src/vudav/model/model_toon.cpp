// The software toon shading of a triangle list's fixed-function copy: per
// vertex the lights in use give a diffuse and a specular colour and the
// coordinates the toon gradation stages look up (type 2 also the sphere
// map's); and the two pieces of arithmetic beside it. Lighting is worked
// in view space, where the back end keeps its light registers. A NaN never
// reaches a colour byte: it becomes 0.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model_d3d9.h"
#include "vudav/model/model_internal.h"

namespace VuDav {

namespace model_toon_detail {

// The device's light slots.
constexpr int kToonLights = 256;

// One enabled light in the form the vertex loop reads, copied out of the device's light slots by
// BuildSetup with position and direction already moved into view space. Ambient is pre-multiplied
// by the material's ambient and the attenuation terms are copied as they stand. The spot cone is
// kept as half-angle cosines, with InvSpread the reciprocal of their difference.
struct ToonLight {
    int Type;  // 1 point, 2 spot, 3 directional
    float Position[3], Direction[3];  // view space
    float Diffuse[3], Specular[3], Ambient[3];
    float A0, A1, A2;
    float CosOuter, CosInner, InvSpread;
};

// Everything the per-vertex shading needs for one call, filled once by BuildSetup before the
// vertex loop; Lights holds LightCount entries packed from the front.
struct ToonSetup {
    int LightCount;
    ToonLight Lights[kToonLights];
    float GlobalAmbient[3];
    float Power;
    std::uint8_t Diffuse[4], Specular[4];  // blue, green, red, alpha
    float View[4][4];
};

inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void Normalize(float* v) {
    const float l2 = Dot(v, v);
    if (!(l2 > 0.0f)) return;  // a zero-length (or NaN) vector stays as it is
    const float inv = 1.0f / std::sqrt(l2);
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
}

// Row vector times a 4x4 row-major matrix, with or without translation.
inline void Transform(const float* in, const float (*m)[4], bool translate, float* out) {
    // The result goes through a temporary, so in and out may be the same array, as
    // ShadeToonVertices does when it applies the world matrix in place.
    float r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = in[0] * m[0][j] + in[1] * m[1][j] + in[2] * m[2][j] + (translate ? m[3][j] : 0.0f);
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

// Maps a 0..1 material channel to a byte by scaling and truncating: 0.5 gives 127.5 and so 127,
// anything at or above 1 gives 255, and zero, negative or NaN gives 0.
std::uint8_t ByteOf(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<std::uint8_t>(scaled);
}

// A colour channel held to 0..254.9999 and truncated; a NaN gives 0.
inline std::uint8_t Channel(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 254.9999f ? 254 : static_cast<std::uint8_t>(v);
}
// The same held to 0..255.
inline std::uint8_t Channel255(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<std::uint8_t>(v);
}

inline float MaxOf3(const float* v) {
    const float m = v[0] > v[1] ? v[0] : v[1];
    return m > v[2] ? m : v[2];
}

// Reads the device's material, ambient register, view matrix and lights into s; the material
// colours become bytes in the same blue, green, red, alpha order as the vertex colours.
void BuildSetup(ToonSetup* s) {
    const MODEL_D3D9_LIGHTING c = ModelD3D9Calls().Lighting();
    const host::D3DMATERIAL9& mat = *c.Material;
    s->Diffuse[0] = ByteOf(mat.Diffuse.b);
    s->Diffuse[1] = ByteOf(mat.Diffuse.g);
    s->Diffuse[2] = ByteOf(mat.Diffuse.r);
    s->Diffuse[3] = ByteOf(mat.Diffuse.a);
    s->Specular[0] = ByteOf(mat.Specular.b);
    s->Specular[1] = ByteOf(mat.Specular.g);
    s->Specular[2] = ByteOf(mat.Specular.r);
    s->Specular[3] = ByteOf(mat.Specular.a);
    s->Power = mat.Power;
    // The global ambient register: ambient x material ambient + emissive.
    s->GlobalAmbient[0] = c.Ambient[0] * mat.Ambient.r + mat.Emissive.r;
    s->GlobalAmbient[1] = c.Ambient[1] * mat.Ambient.g + mat.Emissive.g;
    s->GlobalAmbient[2] = c.Ambient[2] * mat.Ambient.b + mat.Emissive.b;
    // The view matrix is copied first because each light's position and direction are transformed
    // by it below, and ShadeToonVertices reuses it for every vertex.
    std::memcpy(s->View, TransformState.ViewF.m, sizeof s->View);
    int count = LightSystemState.DeviceLightCount;
    // The count is held both to the device's slot count and to the size of Lights, so neither
    // c.Lights nor s->Lights is read past its end.
    if (count > c.LightSlots) count = c.LightSlots;
    if (count > kToonLights) count = kToonLights;
    s->LightCount = 0;
    for (int i = 0; i < count; ++i) {
        const host::D3DLIGHT9& l = c.Lights[i];
        // Disabled slots and types outside 1..3 are dropped without leaving a gap; LightCount
        // counts only the lights kept.
        if (!c.LightEnabled[i] || l.Type < 1 || l.Type > 3) continue;
        ToonLight& t = s->Lights[s->LightCount++];
        t.Type = static_cast<int>(l.Type);
        const float pos[3] = {l.Position.x, l.Position.y, l.Position.z};
        const float dir[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
        // Positions take the translation row and directions do not, so a directional light's
        // direction is only rotated.
        Transform(pos, s->View, true, t.Position);
        Transform(dir, s->View, false, t.Direction);
        t.Diffuse[0] = l.Diffuse.r;
        t.Diffuse[1] = l.Diffuse.g;
        t.Diffuse[2] = l.Diffuse.b;
        t.Specular[0] = l.Specular.r;
        t.Specular[1] = l.Specular.g;
        t.Specular[2] = l.Specular.b;
        t.Ambient[0] = l.Ambient.r * mat.Ambient.r;
        t.Ambient[1] = l.Ambient.g * mat.Ambient.g;
        t.Ambient[2] = l.Ambient.b * mat.Ambient.b;
        t.A0 = l.Attenuation0;
        t.A1 = l.Attenuation1;
        t.A2 = l.Attenuation2;
        // Phi and Theta are full cone angles, so the cosine of half of each is what the cosine of
        // the angle off the spot axis is compared against.
        t.CosOuter = std::cos(l.Phi * 0.5f);
        t.CosInner = std::cos(l.Theta * 0.5f);
        float spread = t.CosInner - t.CosOuter;
        // Equal cone angles make the spread zero; it is raised to 1e-7 so InvSpread stays finite
        // (1e7) and the falloff becomes a near step.
        if (std::fabs(spread) < 0.0000001f) spread = 0.0000001f;
        t.InvSpread = 1.0f / spread;
    }
}

// One vertex: view-space position and normal in, the sums out.
struct ToonSums {
    float Intensity;
    float DiffuseSum[3], ColorSum[3], AmbientSum[3], SpecularSum[3];
};

// Sums every light in the setup for one view-space vertex. The eye sits at the view-space origin,
// so e is the unit vector from the point to the eye. Type 2 gathers a scalar intensity for the
// gradation lookup plus unweighted diffuse and ambient totals; other types gather the weighted
// diffuse, the diffuse plus ambient, and the specular per channel.
inline void LightVertex(const ToonSetup& s, bool type2, const float* p, const float* n, ToonSums* out) {
    ToonSums r{};
    float e[3] = {-p[0], -p[1], -p[2]};
    Normalize(e);
    for (int i = 0; i < s.LightCount; ++i) {
        const ToonLight& l = s.Lights[i];
        float L[3];
        float scale = 1.0f;  // attenuation x spot factor
        // A directional light shines along Direction, so the vector toward it is the negation, and
        // scale stays 1.
        if (l.Type == 3) {
            L[0] = -l.Direction[0];
            L[1] = -l.Direction[1];
            L[2] = -l.Direction[2];
        } else {
            L[0] = l.Position[0] - p[0];
            L[1] = l.Position[1] - p[1];
            L[2] = l.Position[2] - p[2];
            const float d = std::sqrt(Dot(L, L));
            if (d > 0.0f) {
                const float inv = 1.0f / d;
                L[0] *= inv;
                L[1] *= inv;
                L[2] *= inv;
            } else {
                L[0] = L[1] = L[2] = 0.0f;  // a light at the vertex lights it from nowhere
            }
            // d is the distance before normalising. Example: A0 1, A1 0.5, A2 0 and d 2 give denom
            // 2 and scale 0.5.
            const float denom = l.A0 + l.A1 * d + l.A2 * d * d;
            // Terms summing to 0 or less leave the light unattenuated.
            scale = denom > 0.0f ? 1.0f / denom : 1.0f;
            if (l.Type == 2) {
                // c is the cosine between the spot axis and the ray from the light to the vertex.
                // Between the cone cosines the factor ramps linearly: CosOuter 0.8 and CosInner
                // 0.9 (InvSpread 10) with c 0.85 give 0.5.
                const float c = -Dot(l.Direction, L);
                scale *= c < l.CosOuter ? 0.0f : c > l.CosInner ? 1.0f : (c - l.CosOuter) * l.InvSpread;
            }
        }
        const float k0 = Dot(n, L);
        // Light from behind the surface adds no diffuse, but the specular term below is still
        // worked out from it.
        const float k = k0 > 0.0f ? k0 : 0.0f;
        if (type2) {
            r.Intensity += k * scale;
            for (int c = 0; c < 3; ++c) {
                r.ColorSum[c] += l.Diffuse[c];
                r.AmbientSum[c] += l.Ambient[c];
            }
        } else {
            for (int c = 0; c < 3; ++c) {
                r.DiffuseSum[c] += l.Diffuse[c] * k * scale;
                r.ColorSum[c] += (l.Diffuse[c] * k + l.Ambient[c]) * scale;
            }
        }
        // The specular term is the normal dotted with the half vector between the eye and light
        // directions, raised to the material power; a negative dot gives 0.
        float h[3] = {e[0] + L[0], e[1] + L[1], e[2] + L[2]};
        Normalize(h);
        const float nh = Dot(n, h);
        float sp = nh > 0.0f ? std::pow(nh, s.Power) : 0.0f;
        if (l.Type != 3) sp *= scale;
        for (int c = 0; c < 3; ++c) r.SpecularSum[c] += l.Specular[c] * sp;
    }
    *out = r;
}

}  // namespace model_toon_detail

// Rescales a colour so its largest channel is 1: the smallest becomes 1 - (max - min)/max and the
// middle is interpolated between them, which works out to each channel divided by the maximum.
// Example (0.8, 0.4, 0.2): hi is red, lo is blue, share is 0.75, giving (1, 0.5, 0.25). A sum
// below 1e-5, or channels within 1e-5 of each other, give white.
void RGBToMaxValueRGB(float r, float g, float b, float* outR, float* outG, float* outB) {
    float* out[3] = {outR, outG, outB};
    const float in[3] = {r, g, b};
    if (r + g + b < 0.00001f) {
        *outR = *outG = *outB = 1.0f;
        return;
    }
    int hi = 0;
    for (int i = 1; i < 3; ++i)
        if (in[i] > in[hi]) hi = i;
    // lo starts on an index other than hi, so a tie with the highest never picks hi as the lowest;
    // mid is the remaining index because the three indices sum to 3.
    int lo = hi == 0 ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        if (i != hi && in[i] < in[lo]) lo = i;
    const int mid = 3 - hi - lo;
    const float big = in[hi], small = in[lo], spread = big - small;
    if (spread < 0.00001f) {
        *outR = *outG = *outB = 1.0f;
        return;
    }
    const float share = spread / big;
    *out[hi] = 1.0f;
    *out[lo] = 1.0f - share;
    *out[mid] = 1.0f - (1.0f - (in[mid] - small) / spread) * share;
}

// Multiplies two 3x4 row-major affine matrices as if each had a fourth row (0, 0, 0, 1). Row i of
// result is row i of second times first, with second's column 3 added into the translation column;
// returns result.
double* MultiplyMatrix3x4Double(double* result, const double* first, const double* second) {
    for (int i = 0; i < 3; ++i) {
        const double* b = second + 4 * i;
        for (int j = 0; j < 4; ++j)
            result[4 * i + j] = b[0] * first[j] + b[1] * first[4 + j] + b[2] * first[8 + j] + (j == 3 ? b[3] : 0.0);
    }
    return result;
}

// Rewrites the colours and toon coordinates of every vertex in the list's fixed-function copy.
// Each vertex's position and normal are read from offsets 0 and 12, optionally moved by world and
// normalised, taken to view space and lit by LightVertex. The diffuse and specular bytes go to 24
// and 28. Nothing is done without a copy or a mesh.
void Graphics_D3D9_Model_ShadeToonVertices(MODEL_TRIANGLE_LIST_BASE* list, int normalise, const float (*world)[4]) {
    using namespace model_toon_detail;
    if (!list->FixedFunctionCopy || !list->MeshBase) return;
    const MODEL_MESH_BASE& mb = *list->MeshBase;
    const MODEL_MATERIAL_BASE* matBase = mb.MaterialBase;
    const bool type2 = matBase && matBase->Type == 2;
    const int stride = list->CopyStride;
    // The copy's sets 1 and 2 (u, v at 48 and 64) are written only when the
    // stride holds them.
    const bool set1 = stride >= 56, set2 = stride >= 72;
    // The sphere map set is written only for type 2 materials that name a sphere texture and whose
    // copy has room for set 2.
    const bool sphere = type2 && matBase->SphereTexture >= 0 && set2;
    static ToonSetup setup;  // main thread only; 256 lights are too many for the stack
    // The setup is rebuilt on every call, so lights or a material changed since the last call are
    // picked up.
    BuildSetup(&setup);
    const ToonSetup& s = setup;
    auto* copy = static_cast<std::uint8_t*>(list->FixedFunctionCopy);
    const auto* records = static_cast<const std::uint8_t*>(mb.VertexRecords);
    for (int i = 0; i < list->VertexCount; ++i) {
        std::uint8_t* v = copy + static_cast<std::size_t>(i) * stride;
        float p[3], n[3];
        std::memcpy(p, v, 12);
        std::memcpy(n, v + 12, 12);
        if (world) {
            Transform(p, world, true, p);
            Transform(n, world, false, n);
        }
        if (normalise) Normalize(n);
        float pv[3], nv[3];
        Transform(p, s.View, true, pv);
        Transform(n, s.View, false, nv);
        ToonSums sums;
        LightVertex(s, type2, pv, nv, &sums);

        // The vertex's own colours when the mesh uses them.
        const std::uint8_t* diffuse = s.Diffuse;
        const std::uint8_t* specular = s.Specular;
        // Without an index table, or with an index outside the mesh, the material colours stay;
        // vertex records hold diffuse at byte 8 and specular at byte 12 in the same byte order.
        const int index = list->MeshVertexIndices ? list->MeshVertexIndices[i] : -1;
        if (records && index >= 0 && index < mb.VertexCount) {
            const std::uint8_t* r = records + static_cast<std::size_t>(index) * mb.VertexRecordSize;
            if (mb.UseVertexDiffuse) diffuse = r + 8;
            if (mb.UseVertexSpecular) specular = r + 12;
        }
        std::uint8_t outD[4], outS[4];
        float u1, u2 = 0.0f;
        if (type2) {
            for (int c = 0; c < 3; ++c) {
                // Bytes are blue, green, red; the sums red, green, blue.
                const int b = 2 - c;
                // Type 2 scales the colour byte by the light sum and adds the ambient in byte
                // units, held to 254 at most.
                outD[b] = Channel(diffuse[b] * sums.ColorSum[c] + (s.GlobalAmbient[c] + sums.AmbientSum[c]) * 255.0f);
                outS[b] = Channel(specular[b] * sums.SpecularSum[c]);
            }
            u1 = sums.Intensity;
        } else {
            float d[3], sp[3], ambientColor[3];
            // Other types keep only the hue of the light sums, normalised so the brightest channel
            // is 1, and move the brightness into the coordinates: u1 is the largest
            // ambient-plus-colour channel and u2 the largest specular sum.
            RGBToMaxValueRGB(sums.DiffuseSum[0], sums.DiffuseSum[1], sums.DiffuseSum[2], &d[0], &d[1], &d[2]);
            RGBToMaxValueRGB(sums.SpecularSum[0], sums.SpecularSum[1], sums.SpecularSum[2], &sp[0], &sp[1], &sp[2]);
            for (int c = 0; c < 3; ++c) {
                const int b = 2 - c;
                outD[b] = Channel255(d[c] * diffuse[b]);
                outS[b] = Channel255(sp[c] * specular[b]);
                ambientColor[c] = s.GlobalAmbient[c] + sums.ColorSum[c];
            }
            u1 = MaxOf3(ambientColor);
            u2 = MaxOf3(sums.SpecularSum);
        }
        // Alpha comes straight from the chosen diffuse and specular colours.
        outD[3] = diffuse[3];
        outS[3] = specular[3];
        std::memcpy(v + 24, outD, 4);
        std::memcpy(v + 28, outS, 4);
        if (set1) {
            // u and v carry the same value, so the gradation texture is read along its diagonal.
            const float uv[2] = {u1, u1};
            std::memcpy(v + 48, uv, 8);
        }
        if (type2) {
            if (sphere) {
                // The view-space normal's x and y become sphere map coordinates in 0..1 with v
                // flipped; a normal of (0, 1, 0) gives (0.5, 0).
                const float uv[2] = {nv[0] * 0.5f + 0.5f, 0.5f - nv[1] * 0.5f};
                std::memcpy(v + 64, uv, 8);
            }
        } else if (set2) {
            const float uv[2] = {u2, u2};
            std::memcpy(v + 64, uv, 8);
        }
    }
}

}  // namespace VuDav
