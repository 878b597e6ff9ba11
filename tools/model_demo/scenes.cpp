/*
 * Builds the demo's scenes and moves them each frame. Geometry is built in memory first (boxes, a
 * sphere, a bar and a figure), DescOf describes it to the model factory, and Shape then copies it
 * into the buffers the factory made, and Colour fills in the material. TurnScenes rewrites the
 * world, instance and bone matrices for each frame, and DeleteScenes frees what MakeScenes made.
 * MakeScenes must run first, TurnScenes once per frame, and DeleteScenes last.
 */
#include "scenes.h"

#include <cmath>
#include <cstring>

#include "vudav/model/model_vertex.h"

namespace model_demo {
namespace {

using namespace VuDav;

// Used as the queued instance count at creation and again each frame; the 10 x 10 grid in
// TurnScenes is laid out for exactly this many.
constexpr int kCopies = 100;  // the instanced scene's copies

// p is position, n normal, uv texture coordinate, w bone weights and bones bone indices.
// Value-initialised vertices stay rigid with w[0] = 1 and all bone indices 0.
struct Vertex {
    float p[3], n[3], uv[2];
    float w[4];
    std::uint8_t bones[4];
};
// Indices are 16-bit, so one Geometry can address at most 65536 vertices.
struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
};

// A box of half-sizes (x, y, z) around `at`, four vertices per face.
void AddBox(Geometry* g, const float at[3], float x, float y, float z) {
    static const float kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float half[3] = {x, y, z};
    for (const auto& n : kFaces) {
        // Two axes across the face.
        const int a = n[0] != 0 ? 1 : 0, b = n[2] != 0 ? 1 : 2;
        // Index of this face's first vertex; each face appends four vertices and six indices.
        const auto base = static_cast<std::uint16_t>(g->vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            Vertex v{};
            // Starts at the face centre, at + n * half, before the corner offsets along the two
            // in-face axes.
            for (int k = 0; k < 3; ++k) v.p[k] = at[k] + n[k] * half[k];
            v.p[a] += c[0] * half[a];
            v.p[b] += c[1] * half[b];
            std::memcpy(v.n, n, sizeof v.n);
            // Maps corner coordinates -1..1 to texture coordinates 0..1.
            v.uv[0] = (c[0] + 1) / 2;
            v.uv[1] = (c[1] + 1) / 2;
            v.w[0] = 1.0f;
            g->vertices.push_back(v);
        }
        // Clockwise seen from outside, the front side: the outline pass,
        // which culls front faces, then draws only the faces turned away
        // and the body stays in front of its outline.
        const int c = n[0] != 0 ? 0 : n[1] != 0 ? 1 : 2;
        // For the +x face a = 1, b = 2 and c = 0, so (1 + 1) % 3 == 2 and n[0] > 0 both hold and
        // order {0, 1, 2, 0, 2, 3} is used; the -x face flips the second test and gets {0, 2, 1,
        // 0, 3, 2}.
        const bool clockwise = ((a + 1) % 3 == b) == (n[c] > 0);
        static const int kOrder[2][6] = {{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}};
        for (int k : kOrder[clockwise ? 1 : 0]) g->indices.push_back(static_cast<std::uint16_t>(base + k));
    }
}

// Builds a latitude-longitude grid of (rings + 1) x (segments + 1) vertices, repeating the seam
// column so u runs from 0 to 1, then two triangles per cell. For 12 rings and 16 segments that is
// 221 vertices and 1152 indices. rings and segments must both be positive.
Geometry Sphere(float r, int rings, int segments) {
    Geometry g;
    const float pi = 3.14159265f;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j) {
            const float t = pi * static_cast<float>(i) / static_cast<float>(rings);
            const float f = 2 * pi * static_cast<float>(j) / static_cast<float>(segments);
            Vertex v{};
            v.n[0] = std::sin(t) * std::cos(f);
            // y is the polar axis: ring 0 is the top (normal y = 1) and the last ring the bottom.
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
            // a is vertex j of ring i and b the same column one ring further down.
            const int a = i * (segments + 1) + j, b = a + segments + 1;
            for (int k : {a, b, a + 1, a + 1, b, b + 1}) g.indices.push_back(static_cast<std::uint16_t>(k));
        }
    return g;
}

// A bar along x from -2 to 2 in eight segments; each vertex leans on the
// two bones nearest it (four bones, one per unit of length).
Geometry Bar() {
    // Eight boxes of half-length 0.25 centred from -1.75 to 1.75 in steps of 0.5, so they tile x
    // from -2 to 2.
    Geometry g;
    for (int s = 0; s < 8; ++s) {
        const float at[3] = {-1.75f + 0.5f * static_cast<float>(s), 0, 0};
        AddBox(&g, at, 0.25f, 0.2f, 0.2f);
    }
    for (Vertex& v : g.vertices) {
        // For x = 0.25, u = 1.75, lo = 1 and t = 0.75, giving bone 1 weight 0.25 and bone 2 weight
        // 0.75. At x = -2, u clamps to 0 and bone 0 takes the full weight.
        const float u = std::fmin(std::fmax(v.p[0] + 1.5f, 0.0f), 3.0f);  // bone centres at -1.5 .. 1.5
        // At x = 2, u = 3 would give bone 4; capping lo at 2 makes t = 1, so bone 3 takes the full
        // weight instead.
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
Geometry Figure() {
    // Four boxes in one Geometry: 96 vertices and 144 indices.
    Geometry g;
    const float body[3] = {0, 0, 0}, head[3] = {0, 1.0f, 0}, left[3] = {-0.7f, 0.1f, 0}, right[3] = {0.7f, 0.1f, 0};
    AddBox(&g, body, 0.4f, 0.6f, 0.3f);
    AddBox(&g, head, 0.3f, 0.3f, 0.3f);
    AddBox(&g, left, 0.15f, 0.5f, 0.15f);
    AddBox(&g, right, 0.15f, 0.5f, 0.15f);
    return g;
}

// Describes one frame, one material, one mesh and one triangle list that all cover every vertex of
// g, so Shape can fill them by vertex index.
test_support::ModelDesc DescOf(const Geometry& g, int type, int material, bool instancing, int copies) {
    test_support::ModelDesc d;
    const int n = static_cast<int>(g.vertices.size());
    d.instancing = instancing;
    d.instancesQueued = instancing ? copies : 0;
    d.frames[0].positions = n;
    d.frames[0].normals = n;
    // Only skinned lists get the four bone pointers TurnScenes later fills.
    d.frames[0].bonePointers = type == MODEL_VERTEX_SKIN_4BONE ? 4 : 0;
    // The copies spread past the base's box, and the bar bends out of it.
    d.frames[0].noCulling = instancing || type == MODEL_VERTEX_SKIN_4BONE;
    d.materials[0].type = material;
    d.meshes[0].vertices = n;
    test_support::ModelListDesc l;
    l.type = type;
    l.vertices = n;
    l.indices = g.indices;
    // Material types 1 and 2 also get an outline, drawn with the body's own indices.
    if (material == 1 || material == 2) l.outline = g.indices;
    if (type == MODEL_VERTEX_SKIN_4BONE) l.usedBones = {0, 1, 2, 3};
    if (instancing) l.copies = 25;
    // Mesh vertex i is geometry vertex i, the identity map Shape relies on.
    for (int i = 0; i < n; ++i) l.meshVertices.push_back(i);
    d.lists = {l};
    return d;
}

// The factory's records take the geometry: source vertices, the frame's
// positions and normals, the mesh's vertex records.
void Shape(const test_support::MadeModel& made, const Geometry& g) {
    // Needs a model made from DescOf of this same g, since every buffer is indexed by g's vertex
    // count.
    MODEL_BASE& b = *made.Base();
    MODEL_FRAME_BASE& f = b.Frames[0];
    MODEL_MESH_BASE& mesh = b.Meshes[0];
    MODEL_TRIANGLE_LIST_BASE& l = b.TriangleLists[0];
    auto* positions = const_cast<float*>(static_cast<const float*>(f.Positions));
    auto* normals = const_cast<float*>(static_cast<const float*>(f.Normals));
    std::uint8_t* source = ModelSourceVertices(l);
    const int stride = ModelSourceStride(l);
    for (std::size_t i = 0; i < g.vertices.size(); ++i) {
        const Vertex& v = g.vertices[i];
        // Positions are stored four floats apart; only x, y and z are written.
        std::memcpy(positions + 4 * i, v.p, 12);
        // Each normal slot is nine floats, cleared first, with the normal in its first three.
        std::memset(normals + 9 * i, 0, 36);
        std::memcpy(normals + 9 * i, v.n, 12);
        auto* r = reinterpret_cast<MODEL_MESH_VERTEX*>(static_cast<std::uint8_t*>(mesh.VertexRecords) +
                                                       i * static_cast<std::size_t>(mesh.VertexRecordSize));
        r->PositionIndex = r->NormalIndex = static_cast<std::int32_t>(i);
        std::memset(r->Diffuse, 0xFF, 4);
        std::memset(r->Specular, 0xFF, 4);
        // Every texture coordinate set gets the same uv.
        for (int t = 0; t < mesh.TexCoordCount; ++t) std::memcpy(&r->UV[0][0] + 2 * t, v.uv, 8);
        std::uint8_t* s = source + i * static_cast<std::size_t>(stride);
        // Skinned source layout: weights at bytes 0-15, position at 16, normal at 32, bone indices
        // at 44. Rigid: position at 0, normal at 16.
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

// Rotation about y by `a`, then a move to `at`.
MODEL_MATRIX3X4 Turned(float a, const float at[3]) {
    // At angle 0 this is the identity rotation plus the move.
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

// Treats each 3x4 as an affine 4x4 with an implicit last row 0 0 0 1, so the result applies b
// first, then a.
MODEL_MATRIX3X4 Multiply(const MODEL_MATRIX3X4& a, const MODEL_MATRIX3X4& b) {
    MODEL_MATRIX3X4 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            r.M[i][j] = a.M[i][0] * b.M[0][j] + a.M[i][1] * b.M[1][j] + a.M[i][2] * b.M[2][j];
            if (j == 3) r.M[i][j] += a.M[i][3];
        }
    return r;
}

// A material lit in its own colour: ambient a third of it, a white
// specular peak, a dark blue outline.
void Colour(MODEL_MATERIAL* mat, const float colour[3]) {
    // Ambient is a third of the colour; specular is 0.6 grey.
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

}  // namespace

// Appends to `scenes`. On a factory failure DeleteScenes frees and clears everything in the
// vector, including scenes that were there before the call.
bool MakeScenes(std::vector<Scene>* scenes) {
    struct Made {
        const char* name;
        Geometry geometry;
        int type, material;
        bool instancing;
        float place[3];
        float colour[3];
    };
    Geometry cube;
    const float origin[3] = {0, 0, 0};
    AddBox(&cube, origin, 0.8f, 0.8f, 0.8f);
    Geometry small;
    AddBox(&small, origin, 0.12f, 0.12f, 0.12f);
    Made made[] = {{"textured cube", cube, MODEL_VERTEX_RIGID, 0, false, {-4, 2, 0}, {0.9f, 0.9f, 0.9f}},
                   {"lit sphere", Sphere(1.0f, 12, 16), MODEL_VERTEX_RIGID, 0, false, {0, 2, 0}, {0.2f, 0.5f, 0.9f}},
                   {"bent four-bone bar", Bar(), MODEL_VERTEX_SKIN_4BONE, 0, false, {4, 2, 0}, {0.9f, 0.6f, 0.2f}},
                   {"toon figure", Figure(), MODEL_VERTEX_RIGID, 1, false, {-2, -2, 0}, {0.95f, 0.75f, 0.7f}},
                   {"100 instanced cubes", small, MODEL_VERTEX_RIGID, 0, true, {2.5f, -2, 0}, {0.4f, 0.8f, 0.3f}}};
    for (const Made& m : made) {
        Scene s{};
        s.name = m.name;
        std::memcpy(s.place, m.place, sizeof s.place);
        // kCopies is passed for every scene, but DescOf uses it only when instancing.
        if (!test_support::MakeModel(DescOf(m.geometry, m.type, m.material, m.instancing, kCopies), &s.made)) {
            DeleteScenes(scenes);
            return false;
        }
        Shape(s.made, m.geometry);
        Colour(&s.made.Model()->Materials[0], m.colour);
        // Only the toon material gets an outline width.
        if (m.material == 1) s.made.Model()->Materials[0].OutlineWidth = 0.03f;
        scenes->push_back(s);
        // Runs after Shape, so the vertex buffer is set up from the filled geometry.
        Model_SetupVertexBuffer(s.made.base, 0);
    }
    return true;
}

void TurnScenes(std::vector<Scene>* scenes, float angle) {
    for (Scene& s : *scenes) {
        MODEL& m = *s.made.Model();
        MODEL_FRAME& f = m.Frames[0];
        f.World = Turned(angle, s.place);
        // Cleared so the fixed matrix is rebuilt from the new World.
        f.FixedMatrixValid = 0;
        const MODEL_BASE& b = *m.Base;
        // Every draw pass ends by clearing the queued copies: they are
        // queued again for each frame.
        if (b.Instancing) m.QueuedInstanceCount = kCopies;
        // The copies' matrices are written only when the model has an instance matrix array.
        if (b.Instancing && m.InstanceMatrices) {
            // A 10 x 10 grid of copies, each turned its own way.
            auto* copies = const_cast<MODEL_MATRIX3X4*>(m.InstanceMatrices);
            for (int i = 0; i < m.QueuedInstanceCount; ++i) {
                // i % 10 - 5 and i / 10 - 5 run from -5 to 4. For i = 23 the copy sits 0.7 left of
                // and 1.05 below the scene's place.
                const float at[3] = {s.place[0] + 0.35f * static_cast<float>(i % 10 - 5),
                                     s.place[1] + 0.35f * static_cast<float>(i / 10 - 5), s.place[2]};
                // Each copy owns MatricesPerCopy matrices; only the first is written.
                copies[i * b.MatricesPerCopy] = Turned(angle + 0.1f * static_cast<float>(i), at);
            }
        }
        // The bar bends: bone k turns by k times a swing about z at its joint.
        for (int k = 0; f.BonePointers && k < b.Frames[0].BonePointerCount; ++k) {
            // Bone 0 never bends, and each later bone's angle grows linearly with k.
            const float bend = 0.35f * std::sin(angle) * static_cast<float>(k);
            // Joints at x = k - 2: bone 1 at -1, bone 2 at 0, bone 3 at 1.
            const float joint = -1.0f + static_cast<float>(k - 1);
            MODEL_MATRIX3X4 r{};
            const float c = std::cos(bend), sn = std::sin(bend);
            r.M[0][0] = c;
            r.M[0][1] = -sn;
            r.M[1][0] = sn;
            r.M[1][1] = c;
            r.M[2][2] = 1;
            // Turns about the point (joint, 0): that point maps to itself, since x' = c·joint +
            // joint - c·joint and y' = sn·joint - sn·joint = 0.
            r.M[0][3] = joint - c * joint;
            r.M[1][3] = -sn * joint;
            // Bone matrix = world · local bend, so the bend happens in model space before the turn
            // and move.
            f.BonePointers[k]->Matrix = Multiply(f.World, r);
        }
        // Called after every matrix of the frame is written.
        SetModelChangeFlags(&f);
    }
}

// Frees every made model, then empties the vector.
void DeleteScenes(std::vector<Scene>* scenes) {
    for (Scene& s : *scenes) test_support::DeleteMadeModel(&s.made);
    scenes->clear();
}

}  // namespace model_demo
