// The model scenes tools/model_demo shows and the picture tests draw: made
// with the model factory and then given real shapes (a textured cube, a lit
// sphere, a cube in fog, a bar bent over four bones, a toon figure with an
// outline, 100 instanced cubes). Each stands at its own place in one world
// and turns about its vertical axis. One scene's picture is that scene
// alone in a square target, the camera straight in front of it; the demo
// draws the same picture when asked for one scene at a fixed angle.
// Graphics and the model services must be running.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "test_support/model_factory.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/transform.h"
#include "vudav/image/base_image.h"
#include "vudav/model/model.h"
#include "vudav/model/model_internal.h"
#include "vudav/model/model_vertex.h"

namespace test_support {

enum ModelSceneKind { kTexturedCube, kLitSphere, kFoggedCube, kBentBar, kToonFigure, kInstancedCubes, kModelSceneCount };

// One scene's picture: its side in pixels, the angle every scene is turned
// to, the camera's distance in front of the scene and its view angle.
inline constexpr int kModelPictureSize = 256;
inline constexpr float kModelPictureAngle = 0.6f;
inline constexpr double kModelCameraDistance = 4.0;
inline constexpr double kModelCameraNear = 0.5, kModelCameraFar = 100.0, kModelCameraHalfAngle = 0.5236;
// Fog of the fogged cube: linear, from this far before the scene's centre
// to this far behind it, in this colour.
inline constexpr double kModelFogBefore = 3.0, kModelFogBehind = 1.5;
inline constexpr std::uint32_t kModelFogColor = 0x6080A0;
// The textured cube's texture: 16 x 16 texels in four quadrants (top left,
// top right, bottom left, bottom right).
inline constexpr std::uint32_t kModelTextureQuadrants[4] = {0xE04030, 0x30C050, 0x3060E0, 0xE0D040};
inline constexpr int kModelTextureSide = 16;
inline constexpr int kModelInstanceCount = 100, kModelInstancesPerDraw = 25;
inline constexpr float kModelOutlineWidth = 0.03f;

struct ModelSceneVertex {
    float p[3], n[3], uv[2];
    float w[4];
    std::uint8_t bones[4];
};
struct ModelSceneGeometry {
    std::vector<ModelSceneVertex> vertices;
    std::vector<std::uint16_t> indices;
};

struct ModelScene {
    ModelSceneKind kind;
    const char* name;
    MadeModel made;
    ModelSceneGeometry geometry;  // in the model's own space
    float place[3];               // where it stands in the world
    float colour[3];              // the material's diffuse colour
    int texture = -1;             // the graph of the textured cube
    std::vector<VuDav::MODEL_TEXTURE> textures;
    std::vector<VuDav::MODEL_TEXTURE_BASE> baseTextures;
};

namespace model_scenes_detail {

using namespace VuDav;

// A box of half-sizes (x, y, z) around `at`, four vertices per face; the
// texture runs over each face from (0, 0) to (1, 1).
inline void AddBox(ModelSceneGeometry* g, const float at[3], float x, float y, float z) {
    static const float kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float half[3] = {x, y, z};
    for (const auto& n : kFaces) {
        // Two axes across the face.
        const int a = n[0] != 0 ? 1 : 0, b = n[2] != 0 ? 1 : 2;
        const auto base = static_cast<std::uint16_t>(g->vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            ModelSceneVertex v{};
            for (int k = 0; k < 3; ++k) v.p[k] = at[k] + n[k] * half[k];
            v.p[a] += c[0] * half[a];
            v.p[b] += c[1] * half[b];
            std::memcpy(v.n, n, sizeof v.n);
            v.uv[0] = (c[0] + 1) / 2;
            v.uv[1] = (c[1] + 1) / 2;
            v.w[0] = 1.0f;
            g->vertices.push_back(v);
        }
        // Front faces turn clockwise on screen: seen from outside, the
        // first edge crossed with the second points out along the normal.
        // The outline pass culls the shell's front faces by this.
        float ea[3] = {}, eb[3] = {};
        ea[a] = 1;
        eb[b] = 1;
        const float cross[3] = {ea[1] * eb[2] - ea[2] * eb[1], ea[2] * eb[0] - ea[0] * eb[2], ea[0] * eb[1] - ea[1] * eb[0]};
        const bool outward = cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2] > 0;
        static const int kOut[6] = {0, 1, 2, 0, 2, 3}, kIn[6] = {0, 2, 1, 0, 3, 2};
        for (int k : outward ? kOut : kIn) g->indices.push_back(static_cast<std::uint16_t>(base + k));
    }
}

inline ModelSceneGeometry Sphere(float r, int rings, int segments) {
    ModelSceneGeometry g;
    const float pi = 3.14159265f;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j) {
            const float t = pi * static_cast<float>(i) / static_cast<float>(rings);
            const float f = 2 * pi * static_cast<float>(j) / static_cast<float>(segments);
            ModelSceneVertex v{};
            v.n[0] = std::sin(t) * std::cos(f);
            v.n[1] = std::cos(t);
            v.n[2] = std::sin(t) * std::sin(f);
            for (int k = 0; k < 3; ++k) v.p[k] = r * v.n[k];
            v.uv[0] = static_cast<float>(j) / static_cast<float>(segments);
            v.uv[1] = static_cast<float>(i) / static_cast<float>(rings);
            v.w[0] = 1.0f;
            g.vertices.push_back(v);
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = i * (segments + 1) + j, b = a + segments + 1;
            // Clockwise seen from outside, as the boxes.
            for (int k : {a, a + 1, b, a + 1, b + 1, b}) g.indices.push_back(static_cast<std::uint16_t>(k));
        }
    return g;
}

// A bar along x from -2 to 2 in eight segments; each vertex leans on the
// two bones nearest it (four bones, one per unit of length).
inline ModelSceneGeometry Bar() {
    ModelSceneGeometry g;
    for (int s = 0; s < 8; ++s) {
        const float at[3] = {-1.75f + 0.5f * static_cast<float>(s), 0, 0};
        AddBox(&g, at, 0.25f, 0.2f, 0.2f);
    }
    for (ModelSceneVertex& v : g.vertices) {
        const float u = std::fmin(std::fmax(v.p[0] + 1.5f, 0.0f), 3.0f);  // bone centres at -1.5 .. 1.5
        const int lo = std::min(static_cast<int>(u), 2);
        const float t = u - static_cast<float>(lo);
        v.bones[0] = static_cast<std::uint8_t>(lo);
        v.bones[1] = static_cast<std::uint8_t>(lo + 1);
        v.w[0] = 1.0f - t;
        v.w[1] = t;
    }
    return g;
}

// A body, a head and two arms: one list whose outline is its own triangles.
inline ModelSceneGeometry Figure() {
    ModelSceneGeometry g;
    const float body[3] = {0, 0, 0}, head[3] = {0, 1.0f, 0}, left[3] = {-0.7f, 0.1f, 0}, right[3] = {0.7f, 0.1f, 0};
    AddBox(&g, body, 0.4f, 0.6f, 0.3f);
    AddBox(&g, head, 0.3f, 0.3f, 0.3f);
    AddBox(&g, left, 0.15f, 0.5f, 0.15f);
    AddBox(&g, right, 0.15f, 0.5f, 0.15f);
    return g;
}

inline ModelDesc DescOf(const ModelSceneGeometry& g, int type, int material, bool instancing) {
    ModelDesc d;
    const int n = static_cast<int>(g.vertices.size());
    d.instancing = instancing;
    d.instancesQueued = instancing ? kModelInstanceCount : 0;
    d.frames[0].positions = n;
    d.frames[0].normals = n;
    d.frames[0].bonePointers = type == MODEL_VERTEX_SKIN_4BONE ? 4 : 0;
    // The copies spread past the base's box, and the bar bends out of it.
    d.frames[0].noCulling = instancing || type == MODEL_VERTEX_SKIN_4BONE;
    d.materials[0].type = material;
    d.meshes[0].vertices = n;
    ModelListDesc l;
    l.type = type;
    l.vertices = n;
    l.indices = g.indices;
    if (material == 1 || material == 2) l.outline = g.indices;
    if (type == MODEL_VERTEX_SKIN_4BONE) l.usedBones = {0, 1, 2, 3};
    if (instancing) l.copies = kModelInstancesPerDraw;
    for (int i = 0; i < n; ++i) l.meshVertices.push_back(i);
    d.lists = {l};
    return d;
}

// The factory's records take the geometry: source vertices, the frame's
// positions and normals, the mesh's vertex records.
inline void Shape(const MadeModel& made, const ModelSceneGeometry& g) {
    MODEL_BASE& b = *made.Base();
    MODEL_FRAME_BASE& f = b.Frames[0];
    MODEL_MESH_BASE& mesh = b.Meshes[0];
    MODEL_TRIANGLE_LIST_BASE& l = b.TriangleLists[0];
    auto* positions = const_cast<float*>(static_cast<const float*>(f.Positions));
    auto* normals = const_cast<float*>(static_cast<const float*>(f.Normals));
    std::uint8_t* source = ModelSourceVertices(l);
    const int stride = ModelSourceStride(l);
    for (std::size_t i = 0; i < g.vertices.size(); ++i) {
        const ModelSceneVertex& v = g.vertices[i];
        std::memcpy(positions + 4 * i, v.p, 12);
        std::memset(normals + 9 * i, 0, 36);
        std::memcpy(normals + 9 * i, v.n, 12);
        auto* r = reinterpret_cast<MODEL_MESH_VERTEX*>(static_cast<std::uint8_t*>(mesh.VertexRecords) +
                                                       i * static_cast<std::size_t>(mesh.VertexRecordSize));
        r->PositionIndex = r->NormalIndex = static_cast<std::int32_t>(i);
        std::memset(r->Diffuse, 0xFF, 4);
        std::memset(r->Specular, 0xFF, 4);
        for (int t = 0; t < mesh.TexCoordCount; ++t) std::memcpy(&r->UV[0][0] + 2 * t, v.uv, 8);
        std::uint8_t* s = source + i * static_cast<std::size_t>(stride);
        if (l.VertexType == MODEL_VERTEX_SKIN_4BONE) {
            std::memcpy(s, v.w, 16);
            std::memcpy(s + 16, v.p, 12);
            std::memcpy(s + 32, v.n, 12);
            std::memcpy(s + 44, v.bones, 4);
        } else {
            std::memcpy(s, v.p, 12);
            std::memcpy(s + 16, v.n, 12);
        }
    }
}

// A material lit in its own colour: ambient a third of it, a white
// specular peak, a dark blue outline.
inline void Colour(MODEL_MATERIAL* mat, const float colour[3]) {
    for (int c = 0; c < 3; ++c) {
        mat->Diffuse[c] = colour[c];
        mat->Ambient[c] = colour[c] / 3.0f;
        mat->Specular[c] = 0.6f;
        mat->AmbientValue[c] = 0.25f;
    }
    mat->Ambient[3] = mat->Specular[3] = mat->AmbientValue[3] = 1.0f;
    mat->Power = 20.0f;
    const float outline[4] = {0.05f, 0.05f, 0.25f, 1.0f};
    std::memcpy(mat->OutlineColor, outline, sizeof outline);
}

// The textured cube's graph: four quadrants of one colour each.
inline int QuadrantGraph() {
    BASEIMAGE image{};
    if (CreateXRGB8BaseImage(kModelTextureSide, kModelTextureSide, &image) < 0) return -1;
    const int half = kModelTextureSide / 2;
    for (int y = 0; y < kModelTextureSide; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(image.Pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * image.Pitch);
        for (int x = 0; x < kModelTextureSide; ++x)
            row[x] = 0xFF000000u | kModelTextureQuadrants[(y < half ? 0 : 2) + (x < half ? 0 : 1)];
    }
    const int graph = CreateGraphFromBaseImageSimple(&image);
    ReleaseBaseImage(&image);
    return graph;
}

// Gives the scene's material the graph as its one texture, wrapped and
// filtered linearly.
inline void GiveTexture(ModelScene* s, int graph) {
    s->texture = graph;
    s->textures.assign(1, MODEL_TEXTURE{});
    s->baseTextures.assign(1, MODEL_TEXTURE_BASE{});
    MODEL_TEXTURE& t = s->textures[0];
    t.Graph = t.SetGraph = -1;
    t.AddressU = t.AddressV = 1;
    t.ScaleU = t.ScaleV = 1.0f;
    t.FilterMode = 1;
    s->baseTextures[0].Graph = graph;
    MODEL* m = s->made.Model();
    m->Textures = s->textures.data();
    m->Base->Textures = s->baseTextures.data();
    m->Base->TextureCount = 1;
    m->Materials[0].TextureCount = 1;
    m->Materials[0].FirstTexture = 0;
}

// Rotation about y by `a`, then a move to `at`.
inline MODEL_MATRIX3X4 Turned(float a, const float at[3]) {
    MODEL_MATRIX3X4 m{};
    const float c = std::cos(a), s = std::sin(a);
    m.M[0][0] = c;
    m.M[0][2] = s;
    m.M[1][1] = 1;
    m.M[2][0] = -s;
    m.M[2][2] = c;
    for (int r = 0; r < 3; ++r) m.M[r][3] = at[r];
    return m;
}

inline MODEL_MATRIX3X4 Multiply(const MODEL_MATRIX3X4& a, const MODEL_MATRIX3X4& b) {
    MODEL_MATRIX3X4 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            r.M[i][j] = a.M[i][0] * b.M[0][j] + a.M[i][1] * b.M[1][j] + a.M[i][2] * b.M[2][j];
            if (j == 3) r.M[i][j] += a.M[i][3];
        }
    return r;
}

}  // namespace model_scenes_detail

inline void DeleteModelScenes(std::vector<ModelScene>* scenes) {
    for (ModelScene& s : *scenes) {
        if (VuDav::MODEL* m = s.made.Model()) m->Textures = nullptr;
        if (VuDav::MODEL_BASE* b = s.made.Base()) {
            b->Textures = nullptr;
            b->TextureCount = 0;
        }
        DeleteMadeModel(&s.made);
        if (s.texture >= 0) VuDav::DeleteHandle(s.texture);
    }
    scenes->clear();
}

// Makes the scenes in ModelSceneKind order; false (with what was made
// deleted) when the factory or the texture refuses one.
inline bool MakeModelScenes(std::vector<ModelScene>* scenes) {
    using namespace VuDav;
    namespace d = model_scenes_detail;
    struct Made {
        ModelSceneKind kind;
        const char* name;
        ModelSceneGeometry geometry;
        int type, material;
        bool instancing;
        float place[3];
        float colour[3];
    };
    ModelSceneGeometry cube;
    const float origin[3] = {0, 0, 0};
    d::AddBox(&cube, origin, 0.8f, 0.8f, 0.8f);
    ModelSceneGeometry small;
    d::AddBox(&small, origin, 0.12f, 0.12f, 0.12f);
    const Made made[] = {
        {kTexturedCube, "textured cube", cube, MODEL_VERTEX_RIGID, 0, false, {-4, 2, 0}, {0.9f, 0.9f, 0.9f}},
        {kLitSphere, "lit sphere", d::Sphere(1.0f, 12, 16), MODEL_VERTEX_RIGID, 0, false, {0, 2, 0}, {0.2f, 0.5f, 0.9f}},
        {kFoggedCube, "cube in fog", cube, MODEL_VERTEX_RIGID, 0, false, {-5, -2, 0}, {0.9f, 0.3f, 0.6f}},
        {kBentBar, "bent four-bone bar", d::Bar(), MODEL_VERTEX_SKIN_4BONE, 0, false, {4, 2, 0}, {0.9f, 0.6f, 0.2f}},
        {kToonFigure, "toon figure", d::Figure(), MODEL_VERTEX_RIGID, 1, false, {-1.5f, -2, 0}, {0.95f, 0.75f, 0.7f}},
        {kInstancedCubes, "100 instanced cubes", small, MODEL_VERTEX_RIGID, 0, true, {2.5f, -2, 0}, {0.4f, 0.8f, 0.3f}}};
    for (const Made& m : made) {
        scenes->emplace_back();
        ModelScene& s = scenes->back();
        s.kind = m.kind;
        s.name = m.name;
        s.geometry = m.geometry;
        std::memcpy(s.place, m.place, sizeof s.place);
        std::memcpy(s.colour, m.colour, sizeof s.colour);
        if (!MakeModel(d::DescOf(m.geometry, m.type, m.material, m.instancing), &s.made)) {
            DeleteModelScenes(scenes);
            return false;
        }
        d::Shape(s.made, m.geometry);
        d::Colour(&s.made.Model()->Materials[0], m.colour);
        MODEL_MATERIAL& mat = s.made.Model()->Materials[0];
        if (m.material == 1) {
            // The built-in gradations: bands for the diffuse light laid
            // over by their alpha, the specular ramp added.
            mat.OutlineWidth = kModelOutlineWidth;
            mat.ToonDiffuseTexture = mat.ToonSpecularTexture = -1;
            mat.SphereTexture = -1;
            mat.ToonDiffuseBlendType = 0;
            mat.ToonSpecularBlendType = 1;
        }
        // The fog's cube is dull: its lit colour stays below white.
        if (m.kind == kFoggedCube)
            for (int c = 0; c < 3; ++c) mat.Specular[c] = 0.25f;
        if (m.kind == kTexturedCube) {
            const int graph = d::QuadrantGraph();
            if (graph < 0) {
                DeleteModelScenes(scenes);
                return false;
            }
            d::GiveTexture(&s, graph);
        }
        Model_SetupVertexBuffer(s.made.base, 0);
    }
    return true;
}

// The world matrix of instance `i` of the instanced cubes at `angle`.
inline VuDav::MODEL_MATRIX3X4 ModelInstanceMatrix(const ModelScene& s, int i, float angle) {
    const float at[3] = {s.place[0] + 0.35f * static_cast<float>(i % 10 - 5),
                         s.place[1] + 0.35f * static_cast<float>(i / 10 - 5), s.place[2]};
    return model_scenes_detail::Turned(angle + 0.1f * static_cast<float>(i), at);
}

// Bone k's skin matrix of the bar at `angle`: the frame's world after a
// swing of k times the bend about z at the bone's joint.
inline VuDav::MODEL_MATRIX3X4 ModelBoneMatrix(const VuDav::MODEL_MATRIX3X4& world, int k, float angle) {
    const float bend = 0.35f * std::sin(angle) * static_cast<float>(k);
    const float joint = -1.0f + static_cast<float>(k - 1);
    VuDav::MODEL_MATRIX3X4 r{};
    const float c = std::cos(bend), sn = std::sin(bend);
    r.M[0][0] = c;
    r.M[0][1] = -sn;
    r.M[1][0] = sn;
    r.M[1][1] = c;
    r.M[2][2] = 1;
    r.M[0][3] = joint - c * joint;
    r.M[1][3] = -sn * joint;
    return model_scenes_detail::Multiply(world, r);
}

// Turns every scene to `angle` radians (the bar also bends with it, each
// copy of the instanced cubes turns its own way) and marks its frames
// changed. Call it before each frame's passes.
inline void TurnModelScenes(std::vector<ModelScene>* scenes, float angle) {
    using namespace VuDav;
    for (ModelScene& s : *scenes) {
        MODEL& m = *s.made.Model();
        MODEL_FRAME& f = m.Frames[0];
        f.World = model_scenes_detail::Turned(angle, s.place);
        f.FixedMatrixValid = 0;
        const MODEL_BASE& b = *m.Base;
        // Every draw pass ends by clearing the queued copies: they are
        // queued again for each frame.
        if (b.Instancing) m.QueuedInstanceCount = kModelInstanceCount;
        if (b.Instancing && m.InstanceMatrices) {
            // A 10 x 10 grid of copies.
            auto* copies = const_cast<MODEL_MATRIX3X4*>(m.InstanceMatrices);
            for (int i = 0; i < m.QueuedInstanceCount; ++i) copies[i * b.MatricesPerCopy] = ModelInstanceMatrix(s, i, angle);
        }
        for (int k = 0; f.BonePointers && k < b.Frames[0].BonePointerCount; ++k)
            f.BonePointers[k]->Matrix = ModelBoneMatrix(f.World, k, angle);
        SetModelChangeFlags(&f);
    }
}

// The projection every picture and the demo use: a view angle of
// 2 x kModelCameraHalfAngle upright, the near plane half a unit out.
inline VuDav::DOUBLE4X4 ModelSceneProjection(int width, int height) {
    const double n = kModelCameraNear, f = kModelCameraFar, y = 1.0 / std::tan(kModelCameraHalfAngle),
                 x = y * height / width;
    VuDav::DOUBLE4X4 p{};
    p.m[0][0] = x;
    p.m[1][1] = y;
    p.m[2][2] = f / (f - n);
    p.m[2][3] = 1.0;
    p.m[3][2] = -n * f / (f - n);
    return p;
}

// Viewport, projection and a camera at `eye` looking along +z.
inline void AimModelCamera(int width, int height, const double eye[3]) {
    using namespace VuDav;
    ResetCameraForSize(width, height);
    const DOUBLE4X4 projection = ModelSceneProjection(width, height);
    SetProjectionMatrix(&projection);
    const FLOAT3 at{static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2])};
    SetCameraPositionAndTargetAndUpVec(at, FLOAT3{at.x, at.y, at.z + 1.0f}, FLOAT3{0, 1, 0});
}

// Where the camera of a scene's picture stands.
inline void ModelSceneEye(const ModelScene& s, double eye[3]) {
    eye[0] = s.place[0];
    eye[1] = s.place[1];
    eye[2] = s.place[2] - kModelCameraDistance;
}

// Draws one scene as seen from a camera `distance` in front of it (the fog
// is laid from there): the fogged cube with the fog on, and off again.
inline void DrawModelScene(const ModelScene& s, double distance) {
    using namespace VuDav;
    const bool fog = s.kind == kFoggedCube;
    if (fog) {
        GRAPHICS_DRAW_STATE& d = GraphicsDrawState;
        d.FogMode = 3;  // linear
        d.FogColor = kModelFogColor;
        d.FogStart = static_cast<float>(distance - kModelFogBefore);
        d.FogEnd = static_cast<float>(distance + kModelFogBehind);
        Graphics_Platform_SetFogMode(d.FogMode);
        Graphics_Platform_SetFogColor(d.FogColor);
        Graphics_Platform_SetFogStartEnd(d.FogStart, d.FogEnd);
        SetFogEnable(1);
    }
    DrawModelPass(s.made.Model());
    if (fog) SetFogEnable(0);
}

// One scene's picture: the target cleared, the camera in front of the
// scene, the scene drawn.
inline void DrawModelScenePicture(const ModelScene& s, int width, int height) {
    double eye[3];
    ModelSceneEye(s, eye);
    VuDav::ClearDrawTarget();
    AimModelCamera(width, height, eye);
    DrawModelScene(s, kModelCameraDistance);
}

// What the library's own start-up gives graphics and models, for a program
// that starts graphics alone into a window of its own: that window as the
// draw target, window mode, "started" as STARTED says (a flip and the
// settings look at it), the model service's buffers through a reset.
inline void InstallModelWindowHooks(host::HWND (*window)(), int (*started)()) {
    static VuDav::SCREEN_NEIGHBOUR_HOOKS screen{};
    screen = {};
    screen.GetDrawTargetWindowHandle = window;
    VuDav::SetScreenNeighbourHooks(&screen);
    static VuDav::GRAPHICS_NEIGHBOUR_HOOKS graphics{};
    graphics = {};
    graphics.IsWindowMode = [] { return 1; };
    graphics.IsLibraryStarted = started;
    graphics.FlushPendingModelDraw = &VuDav::FlushPendingModelDraw;
    graphics.SetupAllModelVertexBuffers = &VuDav::SetupAllModelVertexBuffers;
    graphics.TerminateAllModelVertexBuffers = &VuDav::TerminateAllModelVertexBuffers;
    graphics.RestartInputSystem = [] { return 0; };
    VuDav::SetGraphicsNeighbourHooks(&graphics);
}

}  // namespace test_support
