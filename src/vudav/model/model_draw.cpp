// The draw of one model: visible frames inside the view, the colour scale,
// opacity and visibility inherited down the hierarchy, the meshes sorted
// into an opaque and two semi-transparent lists and handed to the device's
// mesh draw.
#include <cstring>

#include "vudav/base/memory.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model.h"
#include "vudav/model/model_internal.h"

namespace VuDav {

namespace draw_detail {

// Combines own and parent draw state: colour scale, opacity, visibility.
void Combine(MODEL_DRAW_STATE& d, const MODEL_DRAW_STATE& p) {
    if (!p.CombinedColorValid) {
        // Without a valid parent scale, the frame's own scale is used if it has one; otherwise the
        // combined scale stays invalid.
        if (d.ColorScaleSet) std::memcpy(d.CombinedColorScale, d.ColorScale, sizeof d.ColorScale);
        d.CombinedColorValid = d.ColorScaleSet ? 1 : 0;
    } else if (!d.ColorScaleSet) {
        std::memcpy(d.CombinedColorScale, p.CombinedColorScale, sizeof d.CombinedColorScale);
        d.CombinedColorValid = 1;
    } else {
        // Both scales are set, so the 16 values multiply element by element: an own 2.0 under a
        // parent's 0.5 gives 1.0.
        for (int i = 0; i < 16; ++i) d.CombinedColorScale[i] = d.ColorScale[i] * p.CombinedColorScale[i];
        d.CombinedColorValid = 1;
    }
    // Opacity multiplies down the hierarchy: own 0.5 under a parent's 0.4 gives 0.2. A frame is
    // visible only if it and its parent's combined state are both visible.
    d.CombinedOpacity = d.Opacity * p.CombinedOpacity;
    d.CombinedVisible = d.Visible && p.CombinedVisible ? 1 : 0;
}

// The model as the top frames' parent: its own state is its combined one.
const MODEL_DRAW_STATE& ParentState(const MODEL_FRAME& f) {
    // Top frames take the model's state, whose combined fields are rewritten from its own on every
    // call, so model-level changes reach them.
    if (f.Parent) return f.Parent->Draw;
    MODEL_DRAW_STATE& top = f.Model->Draw;
    top.CombinedColorValid = top.ColorScaleSet;
    if (top.ColorScaleSet) std::memcpy(top.CombinedColorScale, top.ColorScale, sizeof top.ColorScale);
    top.CombinedOpacity = top.Opacity;
    top.CombinedVisible = top.Visible;
    return top;
}

void RefreshFrame(MODEL_FRAME& f) {
    Combine(f.Draw, ParentState(f));
    f.Draw.Extra = 0;
}

void RefreshMesh(MODEL_MESH& m) {
    Combine(m.Draw, m.Frame->Draw);
    // Clearing the known flag makes IsModelMeshSemiTransparent recompute its cached answer from
    // the new opacity and colour.
    m.SemiTransparentKnown = 0;
}

void RefreshFrameAndMeshes(MODEL_FRAME& f) {
    RefreshFrame(f);
    const int meshes = f.FrameBase ? f.FrameBase->MeshCount : 0;
    // Meshes are refreshed after their frame because RefreshMesh combines with the frame's fresh
    // Draw.
    for (int i = 0; f.Meshes && i < meshes; ++i) RefreshMesh(f.Meshes[i]);
}

void ClearSingle(MODEL_CHANGE_FLAGS& flags) {
    // Clears only the Single bit of word 0, unlike ClearModelChangeFlags, which clears the whole
    // mask.
    if (flags.Words && flags.Mask) flags.Words[0] &= ~flags.Mask->Single;
}

int MaterialIndex(const MODEL_MESH& mesh) {
    const MODEL_BASE& b = *mesh.Frame->Model->Base;
    // The material's offset in the base's MaterialBases array, which is used as the sort key.
    return static_cast<int>(mesh.MeshBase->MaterialBase - b.MaterialBases);
}

// The semi-transparency of the image a material's first texture uses now.
bool TextureSemiTransparent(const MODEL& m, int texture) {
    const MODEL_BASE& b = *m.Base;
    // A texture index that is out of range, or missing texture arrays, count as not
    // semi-transparent.
    if (texture < 0 || texture >= b.TextureCount || !m.Textures || !b.Textures) return false;
    const MODEL_TEXTURE& t = m.Textures[texture];
    // The order of precedence is: a set graph's alpha channel, then a texture loaded into the
    // model, then the base's replacement, then the base's own flag.
    if (t.SetGraph >= 0) {
        const GRAPH_ENTRY* g = GetGraphEntry(t.SetGraph);
        return g && g->Image && g->Image->Format.AlphaChannel;
    }
    if (t.LoadedIntoModel) return t.SemiTransparent != 0;
    const MODEL_TEXTURE_BASE& tb = b.Textures[texture];
    if (tb.HasReplacement) return tb.ReplacementSemiTransparent != 0;
    return tb.SemiTransparent != 0;
}

int DecideSemiTransparent(const MODEL& m, const MODEL_MESH& mesh) {
    const MODEL_MATERIAL& mat = *mesh.Material;
    // An override of -1 means the material's own value. For example, material blend 1 with
    // BlendParamOverride 128 gives 1 at the param test.
    const int blend = mesh.BlendModeOverride == -1 ? mat.BlendMode : mesh.BlendModeOverride;
    if (blend != 1) return 1;
    const int param = mesh.BlendParamOverride == -1 ? mat.BlendParam : mesh.BlendParamOverride;
    if (param != 255) return 1;
    // With vertex diffuse, only the vertex flag counts. Otherwise the material's diffuse alpha and
    // element 3 of the combined colour scale must both be exactly 1.
    if (mesh.MeshBase->UseVertexDiffuse) {
        if (mesh.MeshBase->SemiTransparentVertex) return 1;
    } else {
        if (mat.DiffuseAlpha != 1.0f) return 1;
        if (mesh.Draw.CombinedColorValid && mesh.Draw.CombinedColorScale[3] != 1.0f) return 1;
    }
    if (mesh.Draw.CombinedOpacity != 1.0f) return 1;
    if (mat.TextureCount > 0 && TextureSemiTransparent(m, mat.FirstTexture)) return 1;
    return 0;
}

// The box corners in the order the frustum test takes them.
void BoxCorners(const MODEL_FRAME& f, FLOAT3 out[8]) {
    const float* lo = f.FrameBase->BoxMin;
    const float* hi = f.FrameBase->BoxMax;
    const float pick[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]},
                              {lo[0], hi[1], lo[2]}, {lo[0], hi[1], hi[2]}, {lo[0], lo[1], hi[2]},
                              {hi[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}};
    // Each local corner goes through the frame's World transform, so the frustum test gets
    // world-space points.
    for (int i = 0; i < 8; ++i) {
        float p[3];
        TransformModelPosition(f.World, pick[i], p);
        out[i] = FLOAT3{p[0], p[1], p[2]};
    }
}

}  // namespace draw_detail

void ClearModelChangeFlags(MODEL_CHANGE_FLAGS* flags) {
    if (!flags || !flags->Words || !flags->Mask) return;
    const MODEL_CHANGE_MASK& m = *flags->Mask;
    // A mask without Words covers only the Single bit of word 0; otherwise WordCount words are
    // cleared by the mask's words.
    if (!m.Words) {
        flags->Words[0] &= ~m.Single;
        return;
    }
    for (int i = 0; i < m.WordCount; ++i) flags->Words[i] &= ~m.Words[i];
}

void SetModelChangeFlags(MODEL_CHANGE_FLAGS* flags) {
    if (!flags || !flags->Words || !flags->Mask) return;
    const MODEL_CHANGE_MASK& m = *flags->Mask;
    // A set Single bit in word 0 counts as already raised, so a second call changes nothing.
    if (flags->Words[0] & m.Single) return;
    if (!m.Words) {
        flags->Words[0] |= m.Single;
        return;
    }
    for (int i = 0; i < m.WordCount; ++i) flags->Words[i] |= m.Words[i];
}

void RefreshModelDrawState(MODEL_FRAME* frame, MODEL_MESH* mesh) {
    namespace dd = draw_detail;
    MODEL_FRAME* f = frame ? frame : (mesh ? mesh->Frame : nullptr);
    if (!f || !f->Model || !f->Model->Base) return;
    // If the frame has no pending change, only the given mesh is recombined and loses its Single
    // bit.
    if (!ModelChangeFlagsSet(f->Change)) {
        if (mesh) {
            dd::RefreshMesh(*mesh);
            dd::ClearSingle(mesh->Change);
        }
        return;
    }
    MODEL& model = *f->Model;
    const int frames = model.Base->FrameCount;
    struct Entry {
        MODEL_FRAME* Frame;
        bool WalkSiblings;
    };
    Entry stack[kModelMaxFrameDepth];
    int depth = 0;
    // Bit 0 of the model's first change word means the whole model changed: every word is cleared
    // and all top frames and their siblings are walked.
    if (model.ChangeWords && model.ChangeWordCount > 0 && (model.ChangeWords[0] & 1u)) {
        std::memset(model.ChangeWords, 0, sizeof(std::uint32_t) * static_cast<std::size_t>(model.ChangeWordCount));
        if (model.FirstTopFrame) stack[depth++] = {model.FirstTopFrame, true};
    } else {
        MODEL_FRAME* start = f;
        // Climbs to the highest flagged ancestor, stopping at the first clear one, with at most
        // FrameCount steps. With C under B under A, and only B flagged, the walk starts at B.
        for (int guard = 0; start->Parent && ModelChangeFlagsSet(start->Parent->Change) && guard < frames; ++guard)
            start = start->Parent;
        ClearModelChangeFlags(&start->Change);
        // The start entry does not walk siblings, so only the start's subtree is refreshed.
        stack[depth++] = {start, false};
    }
    // Each frame is refreshed at most once per frame of the model: a
    // hierarchy that loops cannot hold the walk.
    for (int steps = 0; depth > 0 && steps < frames; ++steps) {
        const Entry e = stack[--depth];
        dd::RefreshFrameAndMeshes(*e.Frame);
        // The sibling is pushed before the child, so the child is popped first and the walk is
        // depth first. Pushes beyond kModelMaxFrameDepth are skipped.
        if (e.WalkSiblings && e.Frame->NextSibling && depth < kModelMaxFrameDepth)
            stack[depth++] = {e.Frame->NextSibling, true};
        if (e.Frame->FirstChild && depth < kModelMaxFrameDepth) stack[depth++] = {e.Frame->FirstChild, true};
    }
}

int IsModelMeshSemiTransparent(int model, int meshIndex) {
    MODEL* m = GetModelEntry(model);
    // Returns -1 for an unknown model, a missing base or meshes, or an index outside MeshCount.
    if (!m || !m->Base || !m->Meshes || meshIndex < 0 || meshIndex >= m->Base->MeshCount) return -1;
    MODEL_MESH& mesh = m->Meshes[meshIndex];
    if (ModelChangeFlagsSet(mesh.Change)) RefreshModelDrawState(nullptr, &mesh);
    // The answer stays cached until RefreshMesh clears the known flag.
    if (mesh.SemiTransparentKnown) return mesh.SemiTransparent;
    mesh.SemiTransparent = static_cast<std::uint8_t>(draw_detail::DecideSemiTransparent(*m, mesh));
    mesh.SemiTransparentKnown = 1;
    return mesh.SemiTransparent;
}

int Model_BeginDraw(MODEL* model) {
    Graphics_Platform_Model_BeginDraw(model);
    return 0;
}

void Model_DrawMesh(MODEL_MESH* mesh, int list) { Graphics_Platform_Model_DrawMesh(mesh, list); }

int Model_EndDraw() {
    Graphics_Platform_Model_EndDraw();
    return 0;
}

int DrawModelPass(MODEL* model) {
    namespace dd = draw_detail;
    MODEL_SYSTEM_STATE& s = ModelSystemState;
    // Returns -1 when the model system is not initialised or the list buffer cannot be allocated,
    // and 0 without drawing for a null model or a model with no base.
    if (!s.Initialized) return -1;
    if (!model || !model->Base) return 0;
    MODEL_BASE& b = *model->Base;
    // Movies shown in the model's textures advance once per pass.
    for (int i = 0; model->Textures && i < b.TextureCount; ++i) {
        const int graph = model->Textures[i].SetGraph;
        if (graph < 0) continue;
        const GRAPH_ENTRY* g = GetGraphEntry(graph);
        if (g && g->Image && g->Image->Movie != -1)
            if (const auto step = GetGraphicsNeighbourHooks().UpdateMovie) step(g->Image->Movie);
    }
    const int meshes = b.MeshCount;
    // The buffer only grows. Capacity is zeroed before the allocation, so a failed allocation
    // leaves capacity 0 with a null buffer.
    if (meshes > s.MeshListCapacity) {
        if (s.MeshListBuffer) VD_FREE(s.MeshListBuffer);
        s.MeshListBuffer = VD_ALLOC(sizeof(MODEL_MESH*) * 3 * static_cast<std::size_t>(meshes));
        s.MeshListCapacity = 0;
        if (!s.MeshListBuffer) return -1;
        s.MeshListCapacity = meshes;
    }
    auto** listA = static_cast<MODEL_MESH**>(s.MeshListBuffer);
    // One buffer holds the three lists, each with room for every mesh: with 4 meshes, B starts at
    // entry 4 and C at entry 8.
    MODEL_MESH** listB = listA ? listA + meshes : nullptr;
    MODEL_MESH** listC = listB ? listB + meshes : nullptr;
    int countA = 0, countB = 0, countC = 0;
    if (b.ShapeCount != 0) Model_UpdateShapeVertices(model->Header.Handle);
    int red = 0, green = 0, blue = 0;
    // The current additive colour is saved here and restored after Model_EndDraw, so the caller
    // sees the same colour after the pass.
    GetDrawAdditiveColor(&red, &green, &blue);
    s.SavedAddColor[0] = static_cast<float>(red);
    s.SavedAddColor[1] = static_cast<float>(green);
    s.SavedAddColor[2] = static_cast<float>(blue);
    Model_BeginDraw(model);
    // Culling is off for instanced bases and while a shadow map is being drawn.
    const bool cull = !b.Instancing && !ShadowMapSlotState.Drawing;
    for (int fi = 0; fi < b.FrameCount; ++fi) {
        MODEL_FRAME& f = model->Frames[fi];
        // Frames without meshes are skipped before any refresh.
        if (!f.FrameBase || f.FrameBase->MeshCount <= 0) continue;
        if (ModelChangeFlagsSet(f.Change)) RefreshModelDrawState(&f, nullptr);
        if (!f.Draw.CombinedVisible) continue;
        if (cull && !f.FrameBase->NoCulling) {
            FLOAT3 corners[8];
            dd::BoxCorners(f, corners);
            // Only a result of 1 skips the frame's meshes; any other result draws them.
            if (IsBoxOutsideViewFrustum(corners) == 1) continue;
        }
        for (int k = 0; k < f.FrameBase->MeshCount; ++k) {
            MODEL_MESH& mesh = f.Meshes[k];
            if (ModelChangeFlagsSet(mesh.Change)) RefreshModelDrawState(nullptr, &mesh);
            if (!mesh.Draw.CombinedVisible) continue;
            if (b.SortByMaterial) {
                // Lists B and C stay empty: B's room keeps the material
                // index of each mesh of A, for a binary search of the place
                // after every equal or smaller index.
                auto* keys = reinterpret_cast<std::intptr_t*>(listB);
                const std::intptr_t material = dd::MaterialIndex(mesh);
                // With keys {0,2,2,5} and material 2: mid 2 holds 2, so lo becomes 3; mid 3 holds
                // 5, so hi becomes 3. The mesh lands after the equal keys, and equal materials
                // keep their arrival order.
                int lo = 0, hi = countA;
                while (lo < hi) {
                    const int mid = (lo + hi) / 2;
                    if (keys[mid] <= material) lo = mid + 1;
                    else hi = mid;
                }
                const auto moved = static_cast<std::size_t>(countA - lo);
                // The ranges overlap, so memmove shifts the tail of both lists one place right.
                std::memmove(listA + lo + 1, listA + lo, sizeof(MODEL_MESH*) * moved);
                std::memmove(keys + lo + 1, keys + lo, sizeof(std::intptr_t) * moved);
                listA[lo] = &mesh;
                keys[lo] = material;
                ++countA;
                continue;
            }
            // Reached only without material sorting: semi-transparent meshes go to B, or to C when
            // DrawLast is set, and C is drawn after B.
            const int semi = IsModelMeshSemiTransparent(model->Header.Handle, static_cast<int>(&mesh - model->Meshes));
            if (semi == 1) {
                if (mesh.MeshBase->DrawLast) listC[countC++] = &mesh;
                else listB[countB++] = &mesh;
            } else {
                listA[countA++] = &mesh;
            }
        }
    }
    const int mode = s.SemiTransDrawMode;
    // Mode 0 draws all lists, mode 1 only the semi-transparent ones and mode 2 only A; any other
    // mode draws nothing.
    if (mode == 0 || mode == 2)
        for (int i = 0; i < countA; ++i) Model_DrawMesh(listA[i], -1);
    if (mode == 0 || mode == 1) {
        for (int i = 0; i < countB; ++i) Model_DrawMesh(listB[i], -1);
        for (int i = 0; i < countC; ++i) Model_DrawMesh(listC[i], -1);
    }
    Model_EndDraw();
    SetDrawAdditiveColor(red, green, blue);
    // The queued instance count is reset after each pass.
    model->QueuedInstanceCount = 0;
    return 0;
}

}  // namespace VuDav
