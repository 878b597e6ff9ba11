// Model bases and models made from a compact description, for tests, fuzz
// targets and benchmarks: no model file format exists, so this is the one
// maker of the records the renderer reads. Every count is taken as given
// (a broken description makes broken records, for the record check to
// refuse), but sizes are bounded so no description makes an allocation
// its own size cannot justify. The model services must be running.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vudav/base/handle.h"
#include "vudav/base/memory.h"
#include "vudav/model/model_internal.h"

namespace test_support {

// One frame of the description. A parent of -1, or any index outside the frame list, makes a
// top-level frame. The positions and normals counts size the frame's arrays, and bonePointers sets
// how many skin-matrix pointers the model's frame gets.
struct ModelFrameDesc {
    int parent = -1;
    int positions = 8;
    int normals = 8;
    int bonePointers = 4;
    float boxMin[3] = {-1, -1, -1};
    float boxMax[3] = {1, 1, 1};
    bool noCulling = false;
    float opacity = 1.0f;
    bool visible = true;
};

struct ModelMaterialDesc {
    int type = 0;
    bool normalMap = false;
    int blendMode = 1;
    int blendParam = 255;
    float diffuseAlpha = 1.0f;
};

// One mesh. frame and material are indices into the description's lists; one out of range leaves
// the base's pointer null. texCoords is limited to 0..16 by FactoryAccepts.
struct ModelMeshDesc {
    int frame = 0;
    int material = 0;
    int texCoords = 2;
    int vertices = 4;
    bool hasShape = false;
    bool useVertexDiffuse = false;
    bool semiTransparentVertex = false;
    bool drawLast = false;
    float opacity = 1.0f;
    int blendModeOverride = -1;
};

// One triangle list. mesh indexes the description's meshes, not the sorted slots. The vertex type
// picks the source record layout that FillBase writes.
struct ModelListDesc {
    int mesh = 0;
    int type = VuDav::MODEL_VERTEX_RIGID;
    int vertices = 4;
    std::vector<std::uint16_t> indices = {0, 1, 2};
    std::vector<std::uint16_t> outline = {};
    std::vector<int> usedBones = {};  // four-bone and eight-bone lists
    int copies = 1;              // copies per draw of an instancing base
    int maxWeights = 2;          // free-bone lists
    int freeBoneStride = 0;      // 0: just enough for maxWeights
    int boneOverride = -1;       // not -1: every bone index byte / free bone
    float firstWeight = 0.5f;    // weight 0 of skinned vertices
    std::vector<int> meshVertices = {};  // empty: vertex i uses mesh vertex i % count
};

// A shape of one frame. Each delta names a mesh by its description index and a vertex of that
// mesh.
struct ModelShapeDesc {
    int frame = 0;
    struct Delta {
        int mesh;
        int vertex;
        float position[3];
        float normal[3];
    };
    std::vector<Delta> deltas = {};
};

// The whole model. The defaults describe one frame, one material, one mesh and one rigid list with
// a single triangle.
struct ModelDesc {
    bool instancing = false;
    int matricesPerCopy = 0;  // 0: frames plus the most bone pointers
    int frameMatrixOffset = 0;
    bool sortByMaterial = false;
    int attachSlots = 0;
    int instancesQueued = 0;
    std::vector<ModelFrameDesc> frames = {ModelFrameDesc{}};
    std::vector<ModelMaterialDesc> materials = {ModelMaterialDesc{}};
    std::vector<ModelMeshDesc> meshes = {ModelMeshDesc{}};
    std::vector<ModelListDesc> lists = {ModelListDesc{}};
    std::vector<ModelShapeDesc> shapes;
};

// The deterministic contents every source vertex is made with.
inline float FactoryPosition(int list, int vertex, int axis) {
    // Example: list 1, vertex 2, axis 0 gives (1000 + 6 + 0) * 0.25 = 251.5. Tests can recompute
    // any source position from these three numbers.
    return static_cast<float>(list * 1000 + vertex * 3 + axis) * 0.25f;
}

namespace model_factory_detail {

// Zeroed, 16-aligned blocks: hung on a chain the owner frees when deleted,
// or cut from one block of a size a first run measured.
class Arena {
public:
    // Chain mode: each request is its own zeroed allocation pushed onto *chain. Used() still adds
    // up the rounded sizes, so a run in this mode measures what block mode will need for the same
    // requests.
    explicit Arena(VuDav::MODEL_CHAIN_NODE** chain) : chain_(chain) {}
    // Block mode: requests are cut in turn from a block the caller zeroed. Arena does not clear
    // memory itself.
    Arena(void* block, std::size_t size) : block_(static_cast<std::uint8_t*>(block)), size_(size) {}
    template <typename T>
    T* Make(std::size_t count) {
        return static_cast<T*>(Bytes(sizeof(T) * count));
    }
    void* Bytes(std::size_t bytes) {
        // Every request is rounded up to a multiple of 16, so each following piece stays
        // 16-aligned. Example: 20 bytes takes 32.
        const std::size_t rounded = (bytes + 15) & ~std::size_t{15};
        if (block_) {
            // Block mode refuses a request that would run past the end and records the failure. A
            // later, smaller request may still fit and succeed.
            if (used_ + rounded > size_) {
                failed_ = true;
                return nullptr;
            }
            void* p = block_ + used_;
            used_ += rounded;
            return p;
        }
        // The allocation starts with a 32-byte head that holds the node's link. The 16 spare bytes
        // cover rounding the returned address up to 16. A zero-byte request still allocates a node
        // and returns a non-null pointer.
        auto* node = static_cast<VuDav::MODEL_CHAIN_NODE*>(VD_ALLOC_ZEROED(32 + bytes + 16));
        if (!node) {
            failed_ = true;
            return nullptr;
        }
        used_ += rounded;
        node->Next = *chain_;
        *chain_ = node;
        const auto a = reinterpret_cast<std::uintptr_t>(node) + 32;
        return reinterpret_cast<void*>((a + 15) & ~std::uintptr_t{15});
    }
    bool Failed() const { return failed_; }
    std::size_t Used() const { return used_; }

private:
    VuDav::MODEL_CHAIN_NODE** chain_ = nullptr;
    std::uint8_t* block_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    bool failed_ = false;
};

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Bytes per source vertex: rigid 32, four-bone 48, eight-bone 64. Any other type is handled as
// free-bone: the given stride, or 32 plus 8 per weight (maxWeights 2 gives 48). A negative
// maxWeights counts as 0.
inline int SourceStride(const ModelListDesc& l) {
    switch (l.type) {
        case VuDav::MODEL_VERTEX_RIGID: return 32;
        case VuDav::MODEL_VERTEX_SKIN_4BONE: return 48;
        case VuDav::MODEL_VERTEX_SKIN_8BONE: return 64;
        default: return l.freeBoneStride > 0 ? l.freeBoneStride : 32 + 8 * std::max(l.maxWeights, 0);
    }
}

}  // namespace model_factory_detail

// The bounds of what the factory makes at all.
inline constexpr int kFactoryMaxCount = 4096;
// 2^21 = 2,097,152. It caps each single count, and four times this caps the weighted total in
// FactoryAccepts.
inline constexpr long long kFactoryMaxVertices = 1 << 21;

// Checks only sizes and counts, never the indices that link records, so a description with bad
// indices still passes. The sums run in long long, so even the largest allowed values cannot
// overflow.
inline bool FactoryAccepts(const ModelDesc& d) {
    auto within = [](std::size_t n) { return n <= static_cast<std::size_t>(kFactoryMaxCount); };
    if (!within(d.frames.size()) || !within(d.meshes.size()) || !within(d.lists.size()) ||
        !within(d.materials.size()) || !within(d.shapes.size()))
        return false;
    // Attach slots are limited to 0..64 and queued instances to 0..1024, which bounds the model's
    // per-frame attach arrays and its instance-matrix array.
    if (d.attachSlots < 0 || d.attachSlots > 64 || d.instancesQueued < 0 || d.instancesQueued > 1024) return false;
    if (d.matricesPerCopy < 0 || d.matricesPerCopy > kFactoryMaxCount) return false;
    long long vertices = 0;
    for (const ModelFrameDesc& f : d.frames) {
        if (f.positions < 0 || f.normals < 0 || f.bonePointers < 0 || f.positions > kFactoryMaxVertices ||
            f.normals > kFactoryMaxVertices || f.bonePointers > kFactoryMaxCount)
            return false;
        vertices += f.positions + f.normals;
    }
    for (const ModelMeshDesc& m : d.meshes) {
        if (m.vertices < 0 || m.vertices > kFactoryMaxVertices || m.texCoords < 0 || m.texCoords > 16) return false;
        vertices += m.vertices;
    }
    for (const ModelListDesc& l : d.lists) {
        if (l.vertices < 0 || l.vertices > kFactoryMaxVertices || l.indices.size() > 0xFFFF ||
            l.outline.size() > 0xFFFF || l.usedBones.size() > 64 || l.maxWeights < 0 || l.maxWeights > 64 ||
            l.freeBoneStride < 0 || l.freeBoneStride > 0xFFFF || l.copies < 0 || l.copies > 1024)
            return false;
        // A list counts its vertices once for the mesh-vertex index array and once per 16 bytes of
        // stride. Example: 4 rigid vertices weigh 4 * (1 + 32 / 16) = 12.
        vertices += static_cast<long long>(l.vertices) * (1 + model_factory_detail::SourceStride(l) / 16);
    }
    for (const ModelShapeDesc& s : d.shapes)
        if (s.deltas.size() > static_cast<std::size_t>(kFactoryMaxVertices)) return false;
    return vertices <= kFactoryMaxVertices * 4;
}

// Holds the handles, -1 when none. Base() and Model() look the entry up again on every call
// instead of keeping a pointer.
struct MadeModel {
    int base = -1;
    int model = -1;
    VuDav::MODEL_BASE* Base() const { return reinterpret_cast<VuDav::MODEL_BASE*>(VuDav::GetHandleEntry(base)); }
    VuDav::MODEL* Model() const { return reinterpret_cast<VuDav::MODEL*>(VuDav::GetHandleEntry(model)); }
};

// Makes the base and (with makeModel) one model of it; false, with
// nothing made, for a description beyond the factory's bounds or when
// memory or handles run out.
inline bool MakeModel(const ModelDesc& d, MadeModel* out, bool makeModel = true);
// Another model of a made base.
inline int MakeModelOf(const ModelDesc& d, int base);
// Deletes the model (if any) and the base.
inline void DeleteMadeModel(MadeModel* made);

namespace model_factory_detail {

// Builds every base record on arena blocks chained onto the base's ExtraBlocks. meshOrder receives
// the slot-to-description mapping of meshes, which FillModel needs later.
inline bool FillBase(const ModelDesc& d, VuDav::MODEL_BASE* b, std::vector<int>* meshOrder) {
    using namespace VuDav;
    Arena arena(&b->ExtraBlocks);
    const int frames = static_cast<int>(d.frames.size());
    const int meshes = static_cast<int>(d.meshes.size());
    const int lists = static_cast<int>(d.lists.size());
    const int materials = static_cast<int>(d.materials.size());
    b->Instancing = d.instancing ? 1 : 0;
    b->FrameMatrixOffset = d.frameMatrixOffset;
    b->SortByMaterial = d.sortByMaterial ? 1 : 0;
    int mostBones = 0;
    for (const ModelFrameDesc& f : d.frames) mostBones = std::max(mostBones, f.bonePointers);
    // Example: the default description has one frame with four bone pointers, so 1 + 4 = 5
    // matrices per copy.
    b->MatricesPerCopy = d.matricesPerCopy > 0 ? d.matricesPerCopy : frames + mostBones;
    b->FrameCount = frames;
    b->MeshCount = meshes;
    b->TriangleListCount = lists;
    b->MaterialCount = materials;
    b->Frames = arena.Make<MODEL_FRAME_BASE>(frames);
    b->Meshes = arena.Make<MODEL_MESH_BASE>(meshes);
    b->TriangleLists = arena.Make<MODEL_TRIANGLE_LIST_BASE>(lists);
    b->MaterialBases = arena.Make<MODEL_MATERIAL_BASE>(materials);
    // Stops before anything else is written when one of the four main arrays could not be had.
    if (arena.Failed()) return false;
    // Meshes in frame order and lists in mesh order, each stable.
    std::vector<int>& order = *meshOrder;
    // order maps a slot to a description index, and slotOf is its inverse. Example: mesh frames
    // {1, 0, 1} give order {1, 0, 2} and slotOf {1, 0, 2}.
    order.resize(meshes);
    for (int i = 0; i < meshes; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return d.meshes[x].frame < d.meshes[y].frame; });
    std::vector<int> slotOf(meshes);
    for (int i = 0; i < meshes; ++i) slotOf[order[i]] = i;
    std::vector<int> listOrder(lists);
    for (int i = 0; i < lists; ++i) listOrder[i] = i;
    // A list whose mesh index is out of range gets slot -1, so it sorts ahead of every valid list
    // and gets no MeshBase.
    auto meshSlot = [&](int descMesh) { return descMesh >= 0 && descMesh < meshes ? slotOf[descMesh] : -1; };
    std::stable_sort(listOrder.begin(), listOrder.end(),
                     [&](int x, int y) { return meshSlot(d.lists[x].mesh) < meshSlot(d.lists[y].mesh); });
    for (int i = 0; i < materials; ++i) {
        b->MaterialBases[i].Type = d.materials[i].type;
        b->MaterialBases[i].NormalMap = d.materials[i].normalMap ? 1 : 0;
    }
    for (int i = 0; i < frames; ++i) {
        const ModelFrameDesc& fd = d.frames[i];
        MODEL_FRAME_BASE& f = b->Frames[i];
        f.BonePointerCount = fd.bonePointers;
        f.PositionCount = fd.positions;
        f.PositionStride = 16;
        // Positions are four floats apart; the fourth float stays zero from the zeroed memory.
        // Example: frame 1, position 2, axis 1 holds 20 + 1 + 100 = 121.
        auto* positions = arena.Make<float>(static_cast<std::size_t>(fd.positions) * 4);
        // The loops test the pointer, so a failed allocation skips filling here and is reported by
        // arena.Failed() at the end.
        for (int k = 0; positions && k < fd.positions; ++k)
            for (int a = 0; a < 3; ++a) positions[4 * k + a] = static_cast<float>(k * 10 + a + i * 100);
        f.Positions = positions;
        f.NormalCount = fd.normals;
        auto* normals = arena.Make<float>(static_cast<std::size_t>(fd.normals) * 9);
        for (int k = 0; normals && k < fd.normals; ++k)
            for (int a = 0; a < 9; ++a) normals[9 * k + a] = static_cast<float>(k) + 0.125f * static_cast<float>(a + 1);
        f.Normals = normals;
        std::memcpy(f.BoxMin, fd.boxMin, sizeof f.BoxMin);
        std::memcpy(f.BoxMax, fd.boxMax, sizeof f.BoxMax);
        f.NoCulling = fd.noCulling ? 1 : 0;
        // Only shapes naming this exact index count. FillModel's owner search relies on these
        // counts together with the frame-sorted shape array.
        for (const ModelShapeDesc& s : d.shapes)
            if (s.frame == i) ++f.ShapeCount;
    }
    // Slots follow frame order, so the meshes of one frame sit next to each other. This is why the
    // code below can store only a frame's first mesh and a count.
    for (int slot = 0; slot < meshes; ++slot) {
        const ModelMeshDesc& md = d.meshes[order[slot]];
        MODEL_MESH_BASE& m = b->Meshes[slot];
        m.FrameBase = md.frame >= 0 && md.frame < frames ? &b->Frames[md.frame] : nullptr;
        m.MaterialBase = md.material >= 0 && md.material < materials ? &b->MaterialBases[md.material] : nullptr;
        m.HasShape = md.hasShape ? 1 : 0;
        m.TexCoordCount = md.texCoords;
        m.VertexCount = md.vertices;
        // Each texture-coordinate set adds two floats (8 bytes) after the fixed header. Example: 3
        // sets give the header plus 24 bytes.
        m.VertexRecordSize = kModelMeshVertexHeader + 8 * md.texCoords;
        m.UseVertexDiffuse = md.useVertexDiffuse ? 1 : 0;
        m.SemiTransparentVertex = md.semiTransparentVertex ? 1 : 0;
        m.DrawLast = md.drawLast ? 1 : 0;
        auto* records = static_cast<std::uint8_t*>(arena.Bytes(static_cast<std::size_t>(md.vertices) * m.VertexRecordSize));
        m.VertexRecords = records;
        const ModelFrameDesc* fd = m.FrameBase ? &d.frames[md.frame] : nullptr;
        for (int k = 0; records && k < md.vertices; ++k) {
            auto* v = reinterpret_cast<MODEL_MESH_VERTEX*>(records + static_cast<std::size_t>(k) * m.VertexRecordSize);
            v->PositionIndex = fd && fd->positions ? k % fd->positions : 0;
            // Example: vertex 3 of a frame with 8 normals uses normal 21 % 8 = 5. A frame with no
            // normals, or no frame, gives index 0.
            v->NormalIndex = fd && fd->normals ? (k * 7) % fd->normals : 0;
            // The first diffuse byte is the vertex number cut to 8 bits, so vertices 0 and 256
            // share a colour.
            const std::uint8_t diffuse[4] = {static_cast<std::uint8_t>(k), 0x20, 0x40, 0xFF};
            const std::uint8_t specular[4] = {0x11, static_cast<std::uint8_t>(k * 3), 0x33, 0x44};
            std::memcpy(v->Diffuse, diffuse, 4);
            std::memcpy(v->Specular, specular, 4);
            float* uv = &v->UV[0][0];
            for (int t = 0; t < md.texCoords; ++t) {
                uv[2 * t] = static_cast<float>(t) + 0.5f * static_cast<float>(k);
                uv[2 * t + 1] = static_cast<float>(t) * 2.0f - 0.25f * static_cast<float>(k);
            }
        }
        if (m.FrameBase) {
            if (m.FrameBase->MeshCount == 0) m.FrameBase->MeshBases = &m;
            ++m.FrameBase->MeshCount;
        }
    }
    // Lists are filled in mesh-slot order, so a mesh's lists are next to each other and
    // TriangleLists points at the first of them.
    for (int slot = 0; slot < lists; ++slot) {
        const int li = listOrder[slot];
        const ModelListDesc& ld = d.lists[li];
        MODEL_TRIANGLE_LIST_BASE& l = b->TriangleLists[slot];
        const int ms = meshSlot(ld.mesh);
        l.MeshBase = ms >= 0 ? &b->Meshes[ms] : nullptr;
        if (l.MeshBase) {
            if (l.MeshBase->TriangleListCount == 0) l.MeshBase->TriangleLists = &l;
            ++l.MeshBase->TriangleListCount;
        }
        l.VertexType = static_cast<std::uint16_t>(ld.type);
        const int stride = SourceStride(ld);
        // FreeBoneStride is set only for the free-bone type. Rigid, four-bone and eight-bone lists
        // store 0 and take their stride from the type.
        l.FreeBoneStride = static_cast<std::uint16_t>(ld.type == MODEL_VERTEX_SKIN_FREEBONE ? stride : 0);
        l.VertexCount = ld.vertices;
        l.MaxWeights = ld.maxWeights;
        l.UsedBoneCount = static_cast<int>(ld.usedBones.size());
        // At most kModelMaxUsedBones entries are copied, while UsedBoneCount keeps the
        // description's full count.
        for (std::size_t k = 0; k < ld.usedBones.size() && k < kModelMaxUsedBones; ++k) l.UsedBones[k] = ld.usedBones[k];
        l.CopiesPerDraw = ld.copies;
        const int meshVertices = l.MeshBase ? l.MeshBase->VertexCount : 0;
        auto* mv = arena.Make<std::int32_t>(static_cast<std::size_t>(ld.vertices));
        // A mesh-vertex index comes from the explicit list, then wraps over the mesh's vertices,
        // then falls back to 0 when no mesh or an empty mesh is named. Example: 5 list vertices on
        // a 6-vertex mesh use 0..4.
        for (int i = 0; mv && i < ld.vertices; ++i)
            mv[i] = i < static_cast<int>(ld.meshVertices.size()) ? ld.meshVertices[i]
                    : meshVertices                               ? i % meshVertices
                                                                 : 0;
        l.MeshVertexIndices = mv;
        auto* src = static_cast<std::uint8_t*>(arena.Bytes(static_cast<std::size_t>(ld.vertices) * stride));
        l.SourceVertices = src;
        // At least 1, so the modulo below never divides by zero. Example: 3 used bones and vertex
        // 2 give bone bytes 2, 0, 1, 2, ...
        const int bones = std::max(l.UsedBoneCount, 1);
        const int frameBones = l.MeshBase && l.MeshBase->FrameBase ? std::max(l.MeshBase->FrameBase->BonePointerCount, 1) : 1;
        for (int i = 0; src && i < ld.vertices; ++i) {
            std::uint8_t* v = src + static_cast<std::size_t>(i) * stride;
            float position[3];
            for (int a = 0; a < 3; ++a) position[a] = FactoryPosition(li, i, a);
            const float normal[3] = {0.0f, 1.0f, static_cast<float>(i)};
            // A field is written only if it ends inside the stride. A free-bone stride smaller
            // than its layout drops the later pairs instead of writing past the record.
            auto put = [&](int at, const void* p, std::size_t n) {
                if (at >= 0 && static_cast<std::size_t>(at) + n <= static_cast<std::size_t>(stride)) std::memcpy(v + at, p, n);
            };
            // With the default first weight of 0.5 the four weights add up to 1.
            const float weights[8] = {ld.firstWeight, 0.25f, 0.125f, 0.125f, 0.0f, 0.0f, 0.0f, 0.0f};
            std::uint8_t boneBytes[8];
            for (int k = 0; k < 8; ++k)
                boneBytes[k] = static_cast<std::uint8_t>(ld.boneOverride >= 0 ? ld.boneOverride : (i + k) % bones);
            switch (ld.type) {
                case MODEL_VERTEX_RIGID:
                    put(0, position, 12);
                    put(16, normal, 12);
                    break;
                case MODEL_VERTEX_SKIN_4BONE:
                    put(0, weights, 16);
                    put(16, position, 12);
                    put(32, normal, 12);
                    put(44, boneBytes, 4);
                    break;
                case MODEL_VERTEX_SKIN_8BONE:
                    put(0, weights, 32);
                    put(32, normal, 12);
                    put(44, boneBytes, 4);
                    put(48, position, 12);
                    put(60, boneBytes + 4, 4);
                    break;
                default: {
                    put(0, position, 12);
                    put(16, normal, 12);
                    // Vertex i has (i mod (max + 1)) pairs, then bone -1.
                    const int pairs = ld.maxWeights > 0 ? i % (ld.maxWeights + 1) : 0;
                    // Every one of the maxWeights slots is written. Example: maxWeights 2 and
                    // vertex 1 give one real pair, then bone -1 with weight 0.5.
                    for (int k = 0; k < ld.maxWeights; ++k) {
                        const std::int32_t bone = k < pairs ? (ld.boneOverride >= 0 ? ld.boneOverride : (i + k) % frameBones) : -1;
                        const float weight = k == 0 ? ld.firstWeight : 0.5f;
                        put(32 + 8 * k, &bone, 4);
                        put(36 + 8 * k, &weight, 4);
                    }
                    break;
                }
            }
        }
        // One spare element means even an empty index list gets its own allocation. IndexCount
        // fits 16 bits because FactoryAccepts limits the size to 0xFFFF.
        auto* indices = arena.Make<std::uint16_t>(ld.indices.size() + 1);
        if (indices && !ld.indices.empty()) std::memcpy(indices, ld.indices.data(), ld.indices.size() * 2);
        l.Indices = indices;
        l.IndexCount = static_cast<std::uint16_t>(ld.indices.size());
        auto* outline = arena.Make<std::uint16_t>(ld.outline.size() + 1);
        if (outline && !ld.outline.empty()) std::memcpy(outline, ld.outline.data(), ld.outline.size() * 2);
        l.OutlineIndices = outline;
        l.OutlineIndexCount = static_cast<std::uint16_t>(ld.outline.size());
    }
    const int shapes = static_cast<int>(d.shapes.size());
    b->ShapeCount = shapes;
    b->Shapes = arena.Make<MODEL_SHAPE_BASE>(static_cast<std::size_t>(shapes) + 1);
    // Shapes in frame order, so a frame's shapes follow each other.
    std::vector<int> shapeOrder(shapes);
    for (int i = 0; i < shapes; ++i) shapeOrder[i] = i;
    std::stable_sort(shapeOrder.begin(), shapeOrder.end(),
                     [&](int x, int y) { return d.shapes[x].frame < d.shapes[y].frame; });
    // The loop runs only if the shape array was allocated. A failed entry or delta allocation
    // breaks out, and the failure surfaces through arena.Failed().
    for (int si = 0; b->Shapes && si < shapes; ++si) {
        const ModelShapeDesc& sd = d.shapes[shapeOrder[si]];
        MODEL_SHAPE_BASE& s = b->Shapes[si];
        // One mesh entry per mesh the deltas name, in the order first named.
        std::vector<int> meshList;
        for (const ModelShapeDesc::Delta& delta : sd.deltas)
            if (std::find(meshList.begin(), meshList.end(), delta.mesh) == meshList.end()) meshList.push_back(delta.mesh);
        auto* entries = arena.Make<MODEL_SHAPE_MESH>(meshList.size() + 1);
        auto* deltas = arena.Make<MODEL_SHAPE_DELTA>(sd.deltas.size() + 1);
        if (!entries || !deltas) break;
        std::size_t at = 0;
        // Each entry's deltas form one run of the shared array. Example: deltas on meshes {2, 0,
        // 2} give entry 0 at offset 0 with 2 deltas and entry 1 at offset 2 with 1 delta.
        for (std::size_t e = 0; e < meshList.size(); ++e) {
            // Delta mesh numbers are description indices, so they are mapped to slots. An unknown
            // mesh gives a null MeshBase but keeps its deltas.
            const int ms = meshSlot(meshList[e]);
            entries[e].MeshBase = ms >= 0 ? &b->Meshes[ms] : nullptr;
            entries[e].Deltas = deltas + at;
            for (const ModelShapeDesc::Delta& delta : sd.deltas) {
                if (delta.mesh != meshList[e]) continue;
                MODEL_SHAPE_DELTA& out = deltas[at++];
                out.Vertex = delta.vertex;
                std::memcpy(out.Position, delta.position, 12);
                std::memcpy(out.Normal, delta.normal, 12);
                ++entries[e].DeltaCount;
            }
        }
        s.MeshCount = static_cast<int>(meshList.size());
        s.Meshes = entries;
    }
    return !arena.Failed();
}

// The model's records live in its own block, which its deletion frees last.
inline bool FillModel(const ModelDesc& d, VuDav::MODEL_BASE* b, VuDav::MODEL* m, const std::vector<int>& meshOrder,
                      Arena& arena) {
    using namespace VuDav;
    // The base must already be filled; every array here mirrors the base's order slot for slot.
    // Each allocation asks for one extra element so that zero counts still get a block.
    const int frames = b->FrameCount, meshes = b->MeshCount, lists = b->TriangleListCount;
    m->Frames = arena.Make<MODEL_FRAME>(static_cast<std::size_t>(frames) + 1);
    m->Meshes = arena.Make<MODEL_MESH>(static_cast<std::size_t>(meshes) + 1);
    m->TriangleLists = arena.Make<MODEL_TRIANGLE_LIST>(static_cast<std::size_t>(lists) + 1);
    m->Materials = arena.Make<MODEL_MATERIAL>(static_cast<std::size_t>(b->MaterialCount) + 1);
    int mostBones = 1;
    for (int i = 0; i < frames; ++i) mostBones = std::max(mostBones, b->Frames[i].BonePointerCount);
    // At least as many matrices as any frame's bone pointers. This also keeps the modulo in the
    // bone-pointer loop below from ever changing k.
    m->SkinMatrixCount = std::max(mostBones, b->MatricesPerCopy);
    m->SkinMatrices = arena.Make<MODEL_SKIN_MATRIX>(static_cast<std::size_t>(m->SkinMatrixCount));
    if (arena.Failed()) return false;
    // Identity rotation with an x translation equal to the index, so each skin matrix can be told
    // apart in output.
    for (int i = 0; i < m->SkinMatrixCount; ++i) {
        MODEL_MATRIX3X4& s = m->SkinMatrices[i].Matrix;
        s.M[0][0] = s.M[1][1] = s.M[2][2] = 1.0f;
        s.M[0][3] = static_cast<float>(i);
    }
    m->AttachSlotCount = d.attachSlots;
    m->Draw.Visible = 1;
    m->Draw.Opacity = 1.0f;
    m->DepthEnable = m->DepthWrite = 1;
    m->DepthFunc = 4;
    m->MaxAnisotropy = 1;
    m->QueuedInstanceCount = d.instancesQueued;
    auto* instances = arena.Make<MODEL_MATRIX3X4>(static_cast<std::size_t>(d.instancesQueued) * b->MatricesPerCopy + 1);
    m->InstanceMatrices = instances;
    for (int i = 0; i < b->MaterialCount; ++i) {
        MODEL_MATERIAL& mat = m->Materials[i];
        const ModelMaterialDesc& md = d.materials[i];
        mat.MaterialBase = &b->MaterialBases[i];
        mat.DiffuseAlpha = md.diffuseAlpha;
        mat.BlendMode = md.blendMode;
        mat.BlendParam = md.blendParam;
        mat.OutlineDotWidth = 1.0f;
    }
    // Change bits: bit 0 all frames, then one per frame, then one per mesh.
    const int bits = 1 + frames + meshes;
    // Example: 2 frames and 3 meshes use 6 bits, which fit in one word; 40 frames and no meshes
    // use 41 bits, which need two words.
    m->ChangeWordCount = (bits + 31) / 32;
    m->ChangeWords = arena.Make<std::uint32_t>(static_cast<std::size_t>(m->ChangeWordCount));
    auto* masks = arena.Make<MODEL_CHANGE_MASK>(static_cast<std::size_t>(frames + meshes) + 1);
    if (!m->ChangeWords || !masks) return false;
    // Sets *word to the bit's mask within its own word and returns that word's index. Example: bit
    // 33 gives mask 1 << 1 and word 1.
    auto bitOf = [](int bit, std::uint32_t* word) {
        *word = 1u << (bit % 32);
        return bit / 32;
    };
    // Siblings are chained in index order. Top frames start at FirstTopFrame, and each parent's
    // children start at its FirstChild; lastChild remembers each parent's tail.
    MODEL_FRAME* lastTop = nullptr;
    std::vector<MODEL_FRAME*> lastChild(frames, nullptr);
    for (int i = 0; i < frames; ++i) {
        MODEL_FRAME& f = m->Frames[i];
        const ModelFrameDesc& fd = d.frames[i];
        f.Model = m;
        f.FrameBase = &b->Frames[i];
        f.World.M[0][0] = f.World.M[1][1] = f.World.M[2][2] = 1.0f;
        f.Draw.Visible = fd.visible ? 1 : 0;
        f.Draw.Opacity = fd.opacity;
        f.Draw.CombinedVisible = f.Draw.Visible;
        f.Draw.CombinedOpacity = f.Draw.Opacity;
        f.Parent = fd.parent >= 0 && fd.parent < frames ? &m->Frames[fd.parent] : nullptr;
        if (!f.Parent) {
            if (lastTop) lastTop->NextSibling = &f;
            else m->FirstTopFrame = &f;
            lastTop = &f;
        } else {
            MODEL_FRAME*& last = lastChild[fd.parent];
            if (last) last->NextSibling = &f;
            else f.Parent->FirstChild = &f;
            last = &f;
        }
        f.BonePointers = arena.Make<MODEL_SKIN_MATRIX*>(static_cast<std::size_t>(b->Frames[i].BonePointerCount) + 1);
        for (int k = 0; f.BonePointers && k < b->Frames[i].BonePointerCount; ++k)
            f.BonePointers[k] = &m->SkinMatrices[k % m->SkinMatrixCount];
        f.ShapeStates = arena.Make<MODEL_SHAPE_STATE>(static_cast<std::size_t>(b->Frames[i].ShapeCount) + 1);
        int s = 0;
        // Walks the running totals of ShapeCount to find the frame owning base shape k. Example:
        // counts {2, 0, 1} give shapes 0 and 1 to frame 0 and shape 2 to frame 2. The s guard
        // keeps a frame from taking more states than it counts.
        for (int k = 0; f.ShapeStates && k < b->ShapeCount; ++k) {
            // The base keeps a frame's shapes together, in frame order.
            int owner = 0, seen = 0;
            for (int j = 0; j < frames; ++j) {
                if (k < seen + b->Frames[j].ShapeCount) {
                    owner = j;
                    break;
                }
                seen += b->Frames[j].ShapeCount;
            }
            if (owner == i && s < b->Frames[i].ShapeCount) f.ShapeStates[s++] = {&b->Shapes[k], 1, 0.0f};
        }
        f.AttachEntries = arena.Make<MODEL_FRAME_ATTACH>(static_cast<std::size_t>(d.attachSlots) + 1);
        // Model meshes share the base's slot order, so the offset of the frame's first base mesh
        // is also the offset of its first model mesh.
        if (b->Frames[i].MeshCount > 0) f.Meshes = &m->Meshes[b->Frames[i].MeshBases - b->Meshes];
        // Mask: own bit, and the subtree's bits from its own word on.
        MODEL_CHANGE_MASK& mask = masks[i];
        const int word = bitOf(1 + i, &mask.Single);
        f.Change.Words = m->ChangeWords + word;
        f.Change.Mask = &mask;
    }
    // Subtree masks: every frame's bits (its own and its meshes') go into
    // the masks of the frame and of each frame above it, from the mask's
    // own word on (bits in earlier words are left out).
    for (int i = 0; i < frames; ++i) {
        MODEL_CHANGE_MASK& mask = masks[i];
        // The mask covers only the words from its own bit's word onward. Example: with two words,
        // frame 40's bit 41 is in word 1, so WordCount is 1.
        mask.WordCount = m->ChangeWordCount - (1 + i) / 32;
        auto* words = arena.Make<std::uint32_t>(static_cast<std::size_t>(mask.WordCount));
        if (!words) return false;
        mask.Words = words;
    }
    for (int j = 0; j < frames; ++j) {
        const int meshBase = b->Frames[j].MeshCount > 0 ? static_cast<int>(b->Frames[j].MeshBases - b->Meshes) : 0;
        int steps = 0;
        // The walk goes from frame j up through its ancestors. Stopping after frames + 1 steps
        // keeps a description with a parent cycle from looping forever.
        for (const MODEL_FRAME* up = &m->Frames[j]; up && steps <= frames; up = up->Parent, ++steps) {
            MODEL_CHANGE_MASK& mask = masks[up - m->Frames];
            auto* words = const_cast<std::uint32_t*>(mask.Words);
            const int word = m->ChangeWordCount - mask.WordCount;
            auto add = [&](int bit) {
                if (bit / 32 >= word) words[bit / 32 - word] |= 1u << (bit % 32);
            };
            add(1 + j);
            // Mesh bits follow the frame bits, one per slot: 1 + frames + slot.
            for (int k = 0; k < b->Frames[j].MeshCount; ++k) add(1 + frames + meshBase + k);
        }
    }
    for (int k = 0; k < meshes; ++k) {
        MODEL_MESH& mesh = m->Meshes[k];
        MODEL_MESH_BASE& mb = b->Meshes[k];
        // meshOrder turns the slot back into a description index for the per-mesh opacity and
        // blend override.
        const ModelMeshDesc& md = d.meshes[meshOrder[k]];
        mesh.MeshBase = &mb;
        mesh.Frame = mb.FrameBase ? &m->Frames[mb.FrameBase - b->Frames] : nullptr;
        mesh.Material = mb.MaterialBase ? &m->Materials[mb.MaterialBase - b->MaterialBases] : nullptr;
        mesh.Draw.Visible = 1;
        mesh.Draw.Opacity = md.opacity;
        mesh.Draw.CombinedVisible = 1;
        mesh.Draw.CombinedOpacity = md.opacity;
        mesh.BlendModeOverride = md.blendModeOverride;
        mesh.BlendParamOverride = -1;
        if (mb.HasShape) {
            // Six floats per vertex for the deformed copy, allocated only for meshes that have a
            // shape.
            mesh.DeformedVertices = arena.Make<float>(static_cast<std::size_t>(mb.VertexCount) * 6 + 1);
            if (!mesh.DeformedVertices) return false;
        }
        if (mb.TriangleListCount > 0) mesh.TriangleLists = &m->TriangleLists[mb.TriangleLists - b->TriangleLists];
        MODEL_CHANGE_MASK& mask = masks[frames + k];
        const int word = bitOf(1 + frames + k, &mask.Single);
        mesh.Change.Words = m->ChangeWords + word;
        mesh.Change.Mask = &mask;
    }
    for (int i = 0; i < lists; ++i) {
        const MODEL_TRIANGLE_LIST_BASE& l = b->TriangleLists[i];
        MODEL_TRIANGLE_LIST& r = m->TriangleLists[i];
        const MODEL_MESH_BASE* mb = l.MeshBase;
        r.Frame = mb && mb->FrameBase ? &m->Frames[mb->FrameBase - b->Frames] : nullptr;
        r.Holder = arena.Make<MODEL_TRIANGLE_LIST_HOLDER>(1);
        if (mb && mb->HasShape) {
            // The same strides as SourceStride, taken from the base's record. For a non-rigid,
            // non-skinned type this uses FreeBoneStride.
            const int stride = l.VertexType == MODEL_VERTEX_RIGID     ? 32
                               : l.VertexType == MODEL_VERTEX_SKIN_4BONE ? 48
                               : l.VertexType == MODEL_VERTEX_SKIN_8BONE ? 64
                                                                         : l.FreeBoneStride;
            const std::size_t bytes = static_cast<std::size_t>(l.VertexCount) * stride;
            // The deformed source starts as a byte copy of the base's source vertices, read from
            // their address rounded up to 16.
            r.DeformedSource = arena.Bytes(bytes);
            if (r.DeformedSource && l.SourceVertices) {
                const auto a = reinterpret_cast<std::uintptr_t>(l.SourceVertices);
                std::memcpy(r.DeformedSource, reinterpret_cast<const void*>((a + 15) & ~std::uintptr_t{15}), bytes);
            }
        }
        // Every list needs a holder. The check comes after the deformed copy, so a failed holder
        // allocation still fails the whole fill.
        if (!r.Holder) return false;
    }
    return !arena.Failed();
}

// Nothing of the model points into memory it does not own.
inline void ForgetRecords(VuDav::MODEL* m) {
    // Called after the measuring run, whose chain blocks are already freed, and after a failed
    // fill. The model keeps no pointer into freed memory or into a block that deletion will not
    // free. Counts are cleared along with their arrays.
    m->Frames = nullptr;
    m->Meshes = nullptr;
    m->TriangleLists = nullptr;
    m->Materials = nullptr;
    m->SkinMatrices = nullptr;
    m->SkinMatrixCount = 0;
    m->FirstTopFrame = nullptr;
    m->ChangeWords = nullptr;
    m->ChangeWordCount = 0;
    m->InstanceMatrices = nullptr;
}

// Creates a model handle and appends it to the tail of the base's instance list. It raises both
// InstanceCount and UseCount, then fills the model twice. Returns the handle, or -1 with the
// handle deleted.
inline int AttachModel(const ModelDesc& d, int baseHandle, const std::vector<int>& order) {
    using namespace VuDav;
    auto* b = reinterpret_cast<MODEL_BASE*>(GetHandleEntry(baseHandle));
    if (!b) return -1;
    const int handle = CreateHandle(HANDLE_TYPE_MODEL, 0, -1);
    if (handle < 0) return -1;
    auto* m = reinterpret_cast<MODEL*>(GetHandleEntry(handle));
    m->BaseHandle = baseHandle;
    m->Base = b;
    m->Prev = b->LastInstance;
    if (b->LastInstance) b->LastInstance->Next = m;
    else b->FirstInstance = m;
    b->LastInstance = m;
    ++b->InstanceCount;
    ++b->UseCount;
    // A first run on chained blocks measures; the second cuts one block.
    MODEL_CHAIN_NODE* probe = nullptr;
    Arena measure(&probe);
    // The measuring run makes the same sequence of requests as the real run, so measure.Used() is
    // exactly the size the block needs.
    const bool measured = FillModel(d, b, m, order, measure);
    for (MODEL_CHAIN_NODE* n = probe; n;) {
        MODEL_CHAIN_NODE* next = n->Next;
        VD_FREE(n);
        n = next;
    }
    ForgetRecords(m);
    // The 16 extra bytes let the start be rounded up to 16 without losing any of the measured
    // space. The block comes zeroed, which Arena's block mode relies on.
    m->OwnBlock = measured ? VD_ALLOC_ZEROED(measure.Used() + 16) : nullptr;
    if (d.attachSlots > 0 && m->OwnBlock)
        m->AttachSlots = static_cast<MODEL_ATTACH_SLOT*>(
            VD_ALLOC_ZEROED(sizeof(MODEL_ATTACH_SLOT) * static_cast<std::size_t>(d.attachSlots)));
    // The count is cleared so it no longer claims slots that were never allocated.
    if (!m->OwnBlock || (d.attachSlots > 0 && !m->AttachSlots)) {
        m->AttachSlotCount = 0;
        DeleteHandle(handle);
        return -1;
    }
    const auto a = reinterpret_cast<std::uintptr_t>(m->OwnBlock);
    Arena block(reinterpret_cast<void*>((a + 15) & ~std::uintptr_t{15}), measure.Used());
    if (!FillModel(d, b, m, order, block)) {
        ForgetRecords(m);
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

// The same stable frame sort as FillBase. A later model lines up with the base only if it is made
// from the description the base came from.
inline std::vector<int> MeshOrder(const ModelDesc& d) {
    std::vector<int> order(d.meshes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return d.meshes[x].frame < d.meshes[y].frame; });
    return order;
}

}  // namespace model_factory_detail

// Resets *out first. On every failure it deletes whatever handles were made and leaves *out with
// both handles at -1.
inline bool MakeModel(const ModelDesc& d, MadeModel* out, bool makeModel) {
    using namespace VuDav;
    *out = MadeModel{};
    if (!FactoryAccepts(d)) return false;
    const int base = CreateHandle(HANDLE_TYPE_MODEL_BASE, 0, -1);
    if (base < 0) return false;
    auto* b = reinterpret_cast<MODEL_BASE*>(GetHandleEntry(base));
    // The maker's hold on the base; AttachModel adds one more per model.
    b->UseCount = 1;  // the maker's
    std::vector<int> order;
    if (!model_factory_detail::FillBase(d, b, &order)) {
        DeleteHandle(base);
        return false;
    }
    out->base = base;
    if (makeModel) {
        out->model = model_factory_detail::AttachModel(d, base, order);
        if (out->model < 0) {
            DeleteHandle(base);
            *out = MadeModel{};
            return false;
        }
    }
    return true;
}

// Runs no FactoryAccepts check. d must be the description the base was made from, since slots and
// counts are read from both.
inline int MakeModelOf(const ModelDesc& d, int base) {
    return model_factory_detail::AttachModel(d, base, model_factory_detail::MeshOrder(d));
}

// Deletes the model before its base. *made is reset, so a second call does nothing.
inline void DeleteMadeModel(MadeModel* made) {
    if (made->model >= 0) VuDav::DeleteHandle(made->model);
    if (made->base >= 0) VuDav::DeleteHandle(made->base);
    *made = MadeModel{};
}

}  // namespace test_support
