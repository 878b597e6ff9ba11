// Start-up and shut-down of the model services, the deferred draw and the
// device hooks.
#include <atomic>

#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/memory.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/model/model.h"
#include "vudav/model/model_internal.h"

namespace VuDav {

MODEL_SYSTEM_STATE ModelSystemState{0, nullptr, nullptr, 0, {}, 0, 0, {-1, -1}, -1, -1, nullptr, 0.0f, 0, {}};

namespace {

// Slot capacity used when registering each of the two model handle types.
constexpr int kModelMaxNum = 32768;
constexpr float kDefaultAngle = 1.5620697f;  // 89.5 degrees in radians

// Entries need no setup when created; deletion goes through OnDeleteModelBase and OnDeleteModel.
void NoInit(HANDLE_ENTRY_HEADER*) {}

bool TypeRegistered(int type) {
    const HANDLE_TYPE_TABLE* t = GetHandleTypeTable(type);
    return t && t->Initialized;
}

// The entry in a slot of a registered type, or null.
HANDLE_ENTRY_HEADER* SlotEntry(int type, int index) {
    const HANDLE_TYPE_TABLE* t = GetHandleTypeTable(type);
    if (!t || !t->Initialized || !t->Slots || index < 0 || index >= t->MaxNum) return nullptr;
    return t->Slots[index];
}

// Runs `step` on every live entry of the type, re-reading the used range
// after each step, since a step may delete handles.
template <typename Step>
void WalkType(int type, Step step) {
    // The table is fetched again on each pass and i skips ahead to AreaMin. The walk ends once i
    // passes AreaMax or the type has no handles left.
    for (int i = 0;; ++i) {
        const HANDLE_TYPE_TABLE* t = GetHandleTypeTable(type);
        if (!t || !t->Initialized || t->Num == 0) return;
        if (i < t->AreaMin) i = t->AreaMin;
        if (i > t->AreaMax) return;
        if (HANDLE_ENTRY_HEADER* e = SlotEntry(type, i)) step(e->Handle);
    }
}

// What the device hooks draw first: the vertex batch, then a deferred model.
void DrawWhatIsHeld() {
    RenderVertexBatch(0);
    FlushPendingModelDraw();
}

}  // namespace

// Returns null for a handle of another type, or for an empty slot. If an async load is still
// counted, it is finished on this thread and the entry looked up again; a failed finish returns
// null.
MODEL* GetModelEntry(int model) {
    const HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_MODEL);
    if (!t || !t->Initialized || model < 0 || (model & HANDLE_TYPE_MASK) != t->TypeBits) return nullptr;
    HANDLE_ENTRY_HEADER* e = GetHandleEntry(model);
    if (!e) return nullptr;
    // The count is read atomically because a loading thread may change it.
    if (std::atomic_ref<int>(e->ASyncLoadCount).load() != 0) {
        if (FinishHandleASyncLoadNow(model, e->ASyncJobIndex) < 0) return nullptr;
        e = GetHandleEntry(model);
        if (!e) return nullptr;
    }
    return reinterpret_cast<MODEL*>(e);
}

int InitializeModelSystem() {
    MODEL_SYSTEM_STATE& s = ModelSystemState;
    // When already initialized, or when hardware use is off, this does nothing and returns 0.
    if (s.Initialized || GetUseHardwareFlag() == 0) return 0;
    InitializeHandleType(HANDLE_TYPE_MODEL_BASE, static_cast<int>(sizeof(MODEL_BASE)), kModelMaxNum, &NoInit,
                         &OnDeleteModelBase, nullptr, u"ModelBase");
    InitializeHandleType(HANDLE_TYPE_MODEL, static_cast<int>(sizeof(MODEL)), kModelMaxNum, &NoInit, &OnDeleteModel,
                         nullptr, u"Model");
    s.ToonTexture[0] = -1;
    s.ToonTexture[1] = -1;
    s.NoTextureWhite = -1;
    s.NoTextureBlack = -1;
    s.DefaultAngle = kDefaultAngle;
    s.DefaultValue = 0;
    for (auto& group : s.DefaultGroups)
        for (auto& b : group) b = 0;
    s.Initialized = 1;
    return 0;
}

int TerminateModelSystem() {
    MODEL_SYSTEM_STATE& s = ModelSystemState;
    if (!s.Initialized) return 0;
    // Models are deleted before the bases they use, and handles before their types are terminated.
    DeleteHandlesOfType(HANDLE_TYPE_MODEL, nullptr);
    DeleteHandlesOfType(HANDLE_TYPE_MODEL_BASE, nullptr);
    if (s.MeshListBuffer) VD_FREE(s.MeshListBuffer);
    s.MeshListBuffer = nullptr;
    s.MeshListCapacity = 0;
    Model_Terminate();
    TerminateHandleType(HANDLE_TYPE_MODEL);
    TerminateHandleType(HANDLE_TYPE_MODEL_BASE);
    if (s.WorkBlock) VD_FREE(s.WorkBlock);
    s.WorkBlock = nullptr;
    // A held model is dropped here without being drawn.
    s.PendingModel = nullptr;
    s.Initialized = 0;
    return 0;
}

int DeleteAllModelHandles() { return DeleteHandlesOfType(HANDLE_TYPE_MODEL, nullptr); }

int DeleteAllModelBaseHandles() { return DeleteHandlesOfType(HANDLE_TYPE_MODEL_BASE, nullptr); }

int FlushPendingModelDraw() {
    MODEL* model = ModelSystemState.PendingModel;
    if (!model) return 0;
    // Emptied first: the draw's own state changes must not draw it again.
    ModelSystemState.PendingModel = nullptr;
    return DrawModelPass(model);
}

int SetupAllModelVertexBuffers(int option) {
    if (!TypeRegistered(HANDLE_TYPE_MODEL_BASE)) return -1;
    // Held draws are flushed before any base's vertex buffers are set up.
    DrawWhatIsHeld();
    WalkType(HANDLE_TYPE_MODEL_BASE, [option](int base) { Model_SetupVertexBuffer(base, 1, option); });
    return 0;
}

int TerminateAllModelVertexBuffers() {
    DrawWhatIsHeld();
    if (TypeRegistered(HANDLE_TYPE_MODEL_BASE))
        WalkType(HANDLE_TYPE_MODEL_BASE, [](int base) {
            // Each handle's async load is awaited before its buffers are released.
            WaitHandleASyncLoad(base);
            Model_TerminateVertexBuffer(base);
        });
    if (TypeRegistered(HANDLE_TYPE_MODEL))
        WalkType(HANDLE_TYPE_MODEL, [](int model) {
            WaitHandleASyncLoad(model);
            Model_TerminateShapeVertexBuffer(model);
        });
    return 0;
}

}  // namespace VuDav
