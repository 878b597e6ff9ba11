// Deletion of model bases and models: each frees exactly the blocks it owns.
#include "vudav/base/handle.h"
#include "vudav/base/memory.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/model/model.h"
#include "vudav/model/model_internal.h"

namespace VuDav {

namespace {

// A block without its owned flag is someone else's: left as it is.
void FreeOwned(MODEL_OWNED_BLOCK* block) {
    if (!block->Owned) return;
    if (block->Data) VD_FREE(block->Data);
    // Data and Owned are both cleared, so a second call on the same block frees nothing.
    block->Data = nullptr;
    block->Owned = 0;
}

void FreeChain(MODEL_CHAIN_NODE** chain) {
    for (MODEL_CHAIN_NODE* node = *chain; node;) {
        // Next is read before the node is freed, because the node's memory cannot be read after
        // VD_FREE.
        MODEL_CHAIN_NODE* next = node->Next;
        VD_FREE(node);
        node = next;
    }
    *chain = nullptr;
}

void FreeAux(MODEL_AUX_BLOCK* aux) {
    if (aux->Data) VD_FREE(aux->Data);
    aux->Data = nullptr;
    // Data is nulled, so a repeated call frees nothing.
    aux->InUse = 0;
}

void FreeChained(MODEL_CHAINED_BLOCK* chained) {
    // The nodes go first, then the block the chain hangs from.
    FreeChain(&chained->Nodes);
    if (chained->Block) VD_FREE(chained->Block);
    chained->Block = nullptr;
}

// The owner of aux and chained blocks a (frame, mesh) pair selects: the
// model itself, a frame, or a mesh of the model (a frame's mesh counts as
// the model's, the instance keeping one mesh array). Null for an index
// outside the counts.
struct BlockOwner {
    // Points at the owner's two-by-two aux table, which FreeModelAuxBlocks indexes as
    // [kind][variant], each 0 or 1.
    MODEL_AUX_BLOCK (*Aux)[2];
    MODEL_CHAINED_BLOCK* Chain;
};

// A non-negative mesh wins over the frame: (frame 2, mesh 0) selects mesh 0 if frame 2 is within
// FrameCount. Both negative select the model's own blocks, and no base is needed for that.
bool SelectOwner(MODEL* m, int frame, int mesh, BlockOwner* owner) {
    const MODEL_BASE* base = m->Base;
    if (mesh >= 0) {
        if (!base || mesh >= base->MeshCount || !m->Meshes) return false;
        if (frame >= 0 && frame >= base->FrameCount) return false;
        *owner = {m->Meshes[mesh].Aux, &m->Meshes[mesh].Chain};
        return true;
    }
    if (frame >= 0) {
        if (!base || frame >= base->FrameCount || !m->Frames) return false;
        *owner = {m->Frames[frame].Aux, &m->Frames[frame].Chain};
        return true;
    }
    *owner = {m->Aux, &m->Chain};
    return true;
}

}  // namespace

void SetModelChangeFlags(MODEL_FRAME* frame) {
    if (!frame) return;
    frame->ChangeFlags |= 1;
    // Change is the frame's MODEL_CHANGE_FLAGS, so this calls the other overload rather than this
    // function again, and marks the frame for the next draw-state refresh.
    SetModelChangeFlags(&frame->Change);
}

int OnDeleteModelBase(HANDLE_ENTRY_HEADER* entry) {
    auto* b = reinterpret_cast<MODEL_BASE*>(entry);
    // Every model holds one use: the base stays until the last one goes.
    if (--b->UseCount > 0) return 1;
    // The device-side teardown runs first, while VertexData and the other blocks below still
    // exist.
    Model_TerminateVertexBuffer(b->Header.Handle);
    Model_DeleteModelBase(b->Header.Handle);
    if (b->VertexData) VD_FREE(b->VertexData);
    b->VertexData = nullptr;
    b->VertexDataSize = 0;
    b->VertexCount = 0;
    for (int i = 0; b->Textures && i < b->TextureCount; ++i) {
        MODEL_TEXTURE_BASE& t = b->Textures[i];
        for (auto& pair : t.FileImages)
            for (MODEL_OWNED_BLOCK& image : pair) FreeOwned(&image);
        // Graph is set to -1 after the delete, so the handle is not deleted twice.
        if (t.Graph >= 0) DeleteGraphHandle(t.Graph);
        t.Graph = -1;
        for (void*& extra : t.Extra) {
            if (extra) VD_FREE(extra);
            extra = nullptr;
        }
    }
    // The texture array is freed only when the base owns it; the pointer is cleared either way.
    if (b->TexturesOwned && b->Textures) VD_FREE(b->Textures);
    b->Textures = nullptr;
    b->TexturesOwned = 0;
    // Only the owned blocks of shapes, frames and meshes are freed here, not the arrays that hold
    // them.
    for (int i = 0; b->Shapes && i < b->ShapeCount; ++i) FreeOwned(&b->Shapes[i].Block);
    for (int i = 0; b->Frames && i < b->FrameCount; ++i) FreeOwned(&b->Frames[i].Block);
    for (int i = 0; b->Meshes && i < b->MeshCount; ++i) FreeOwned(&b->Meshes[i].Block);
    for (int i = 0; b->TriangleLists && i < b->TriangleListCount; ++i) {
        for (MODEL_OWNED_BLOCK& block : b->TriangleLists[i].Blocks) FreeOwned(&block);
        // Each triangle list's work data is released after its blocks.
        Model_ReleaseTriangleListWork(&b->TriangleLists[i]);
    }
    for (int i = 0; b->PhysicsRecords && i < b->PhysicsRecordCount; ++i)
        for (MODEL_OWNED_BLOCK& block : b->PhysicsRecords[i].Blocks) FreeOwned(&block);
    FreeChain(&b->ExtraBlocks);
    // The base's own block is freed last, after every other member has been read.
    if (b->OwnBlock) VD_FREE(b->OwnBlock);
    b->OwnBlock = nullptr;
    // Returns 0 after the teardown, and 1 above while other uses remain.
    return 0;
}

int DetachModelAnimation(int model, int slot) {
    MODEL* m = GetModelEntry(model);
    if (!m || slot < 0 || slot >= m->AttachSlotCount || !m->AttachSlots) return -1;
    MODEL_ATTACH_SLOT& s = m->AttachSlots[slot];
    // An empty slot skips the teardown, but the animation state is still reset below.
    if (s.InUse) {
        for (int i = 0; s.Targets && i < s.TargetCount; ++i) {
            if (MODEL_FRAME* f = s.Targets[i]) {
                f->Animated = 0;
                // Each target frame stops being animated and is flagged for a draw-state refresh.
                SetModelChangeFlags(f);
            }
        }
        if (s.Block) VD_FREE(s.Block);
        s.Block = nullptr;
        s.Targets = nullptr;
        s.TargetCount = 0;
        s.InUse = 0;
        const int frames = m->Base ? m->Base->FrameCount : 0;
        for (int i = 0; m->Frames && i < frames; ++i) {
            MODEL_FRAME& f = m->Frames[i];
            // SlotTable is indexed by slot, so each frame drops only this slot's entry.
            if (f.SlotTable) f.SlotTable[slot] = nullptr;
            if (m->Base->Frames && m->Base->Frames[i].RefreshOnDetach) f.Refresh = 1;
        }
        m->Refresh = 1;
        --m->AttachedCount;
    }
    m->AnimationState[0] = 0;
    m->AnimationState[1] = 0;
    return 0;
}

// Returns -1 for an unknown model, a kind or variant outside 0 and 1, or an owner that SelectOwner
// rejects. For example, (model, 3, 1, 0, -1) frees frame 3's Aux[1][0].
int FreeModelAuxBlocks(int model, int frame, int kind, int variant, int mesh) {
    MODEL* m = GetModelEntry(model);
    if (!m || kind < 0 || kind > 1 || variant < 0 || variant > 1) return -1;
    BlockOwner owner{};
    if (!SelectOwner(m, frame, mesh, &owner)) return -1;
    FreeAux(&owner.Aux[kind][variant]);
    return 0;
}

// Uses the same owner choice as FreeModelAuxBlocks; -1 for both frame and mesh frees the model's
// own chain.
int FreeModelChainedBlock(int model, int frame, int mesh) {
    MODEL* m = GetModelEntry(model);
    if (!m) return -1;
    BlockOwner owner{};
    if (!SelectOwner(m, frame, mesh, &owner)) return -1;
    FreeChained(owner.Chain);
    return 0;
}

int OnDeleteModel(HANDLE_ENTRY_HEADER* entry) {
    auto* m = reinterpret_cast<MODEL*>(entry);
    const int handle = m->Header.Handle;
    MODEL_BASE* base = m->Base;
    if (base) {
        // Slots are detached before AttachSlots is freed, because DetachModelAnimation reads that
        // array and the frames.
        for (int slot = 0; slot < m->AttachSlotCount; ++slot) DetachModelAnimation(handle, slot);
        Model_TerminateShapeVertexBuffer(handle);
        if (m->AttachSlots) VD_FREE(m->AttachSlots);
        m->AttachSlots = nullptr;
        m->AttachSlotCount = 0;
        for (int kind = 0; kind < 2; ++kind)
            for (int variant = 0; variant < 2; ++variant)
                if (GetModelEntry(handle)) FreeAux(&m->Aux[kind][variant]);
        // These go through the public entry with -1 for the other index, so SelectOwner
        // range-checks each frame and mesh.
        for (int f = 0; f < base->FrameCount; ++f)
            for (int kind = 0; kind < 2; ++kind)
                for (int variant = 0; variant < 2; ++variant) FreeModelAuxBlocks(handle, f, kind, variant, -1);
        for (int mesh = 0; mesh < base->MeshCount; ++mesh)
            for (int kind = 0; kind < 2; ++kind)
                for (int variant = 0; variant < 2; ++variant) FreeModelAuxBlocks(handle, -1, kind, variant, mesh);
        FreeChained(&m->Chain);
        for (int f = 0; f < base->FrameCount; ++f) FreeModelChainedBlock(handle, f, -1);
        for (int mesh = 0; mesh < base->MeshCount; ++mesh) FreeModelChainedBlock(handle, -1, mesh);
        // Physics is released only when the base declares rigid bodies.
        if (base->RigidBodyCount > 0) ReleaseModelPhysics(m);
        for (int i = 0; m->Textures && i < base->TextureCount; ++i) {
            MODEL_TEXTURE& t = m->Textures[i];
            // Textures that were not loaded into the model keep their blocks and graph.
            if (!t.LoadedIntoModel) continue;
            for (void*& block : t.Blocks) {
                if (block) VD_FREE(block);
                block = nullptr;
            }
            if (t.Graph >= 0) DeleteGraphHandle(t.Graph);
            t.Graph = -1;
            t.LoadedIntoModel = 0;
        }
        if (m->TexturesOwned && m->Textures) VD_FREE(m->Textures);
        m->Textures = nullptr;
        m->TexturesOwned = 0;
        // Out of the base's instance list, then this instance's use of the
        // base goes: the last use frees the base here.
        if (m->Prev) m->Prev->Next = m->Next;
        else base->FirstInstance = m->Next;
        if (m->Next) m->Next->Prev = m->Prev;
        else base->LastInstance = m->Prev;
        m->Next = m->Prev = nullptr;
        --base->InstanceCount;
        // Base is nulled before DeleteHandle, because that call can free the base.
        m->Base = nullptr;
        DeleteHandle(m->BaseHandle);
    }
    // The model's own block is freed whether or not it had a base.
    if (m->OwnBlock) VD_FREE(m->OwnBlock);
    m->OwnBlock = nullptr;
    return 0;
}

}  // namespace VuDav
