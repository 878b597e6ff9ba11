// The vertex and index buffers of a model base: every triangle list of one
// layout kind shares one buffer pair, chained into further pairs before a
// pair reaches its limits. Contents are written into system memory in the
// device's layout and handed to the device in one fill per buffer.
#include <atomic>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/memory.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/platform.h"
#include "vudav/model/model_internal.h"
#include "vudav/model/model_vertex.h"

namespace VuDav {

namespace buffers_detail {

// A base of a valid handle of type 13 (its async load finished first).
MODEL_BASE* BaseEntry(int base) {
    // Returns null when type 13's table is missing or not started, when the handle is negative, or
    // when its type bits differ from that type's, so a handle of another type never reaches the
    // entry look-up. A failed finish of a pending async load also gives null.
    const HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_MODEL_BASE);
    if (!t || !t->Initialized || base < 0 || (base & HANDLE_TYPE_MASK) != t->TypeBits) return nullptr;
    HANDLE_ENTRY_HEADER* e = GetHandleEntry(base);
    if (!e) return nullptr;
    if (std::atomic_ref<int>(e->ASyncLoadCount).load() != 0) {
        if (FinishHandleASyncLoadNow(base, e->ASyncJobIndex) < 0) return nullptr;
        // The entry is looked up again after the load is finished rather than reusing the pointer
        // taken before it.
        e = GetHandleEntry(base);
        if (!e) return nullptr;
    }
    // The model base record is read at the handle entry's own address.
    return reinterpret_cast<MODEL_BASE*>(e);
}

// The slot layout depends on the device. On device 1, slot 0 holds the format word CreateBuffers
// stores, and slots 1 and 2 hold the vertex and index buffers. On other devices, slots 0 and 1
// hold them. Objects and system-memory copies are released and then nulled, so a second call finds
// nothing to release. The record itself is not freed here.
void ReleaseRecordObjects(MODEL_VERTEX_BUFFER* r, int device, int asyncThread) {
    void** vb = &r->Objects[device == 1 ? 1 : 0];
    void** ib = &r->Objects[device == 1 ? 2 : 1];
    if (*vb) Graphics_Platform_Model_ReleaseBuffer(*vb, asyncThread);
    if (*ib) Graphics_Platform_Model_ReleaseBuffer(*ib, asyncThread);
    *vb = nullptr;
    *ib = nullptr;
    if (r->VertexData) VD_FREE(r->VertexData);
    if (r->IndexData) VD_FREE(r->IndexData);
    r->VertexData = nullptr;
    r->IndexData = nullptr;
}

// Everything of every kind goes: objects, copies and records.
void ReleaseAllRecords(MODEL_BASE* b, int device, int asyncThread) {
    // Afterwards every kind chain and counter is zero and every triangle list's placement is
    // cleared, so no list keeps pointing at a freed record and a later set-up starts from nothing.
    for (int kind = 0; kind < kModelLayoutKinds; ++kind) {
        for (MODEL_VERTEX_BUFFER* r = b->KindFirst[kind]; r;) {
            MODEL_VERTEX_BUFFER* next = r->Next;
            ReleaseRecordObjects(r, device, asyncThread);
            VD_FREE(r);
            r = next;
        }
        b->KindFirst[kind] = b->KindLast[kind] = nullptr;
        b->KindRecordCount[kind] = 0;
    }
    b->VertexBufferCount = 0;
    for (int i = 0; i < b->TriangleListCount; ++i) {
        MODEL_TRIANGLE_LIST_BASE& l = b->TriangleLists[i];
        l.VertexBuffer = nullptr;
        l.BaseVertex = 0;
        l.StartIndex = 0;
        l.OutlineStartIndex = 0;
    }
}

// The zeroed allocation leaves counts, links, copies and object slots at zero or null. Both the
// base's total and the kind's counter rise here, and every place that drops a record lowers both
// again.
MODEL_VERTEX_BUFFER* NewRecord(MODEL_BASE* b, int kind) {
    auto* r = static_cast<MODEL_VERTEX_BUFFER*>(VD_ALLOC_ZEROED(sizeof(MODEL_VERTEX_BUFFER)));
    if (!r) return nullptr;
    r->DeviceObjects = r->Objects;
    ++b->VertexBufferCount;
    ++b->KindRecordCount[kind];
    return r;
}

void* VertexBufferObject(const MODEL_VERTEX_BUFFER* r, int device) { return r->Objects[device == 1 ? 1 : 0]; }
void* IndexBufferObject(const MODEL_VERTEX_BUFFER* r, int device) { return r->Objects[device == 1 ? 2 : 1]; }

// Step 4: every list to a record of its kind. False when a record cannot
// be allocated.
bool AssignLists(MODEL_BASE* b, int device) {
    // Holds, per kind, the record that takes the next list; lists are placed in their array order.
    MODEL_VERTEX_BUFFER* current[kModelLayoutKinds] = {};
    for (int i = 0; i < b->TriangleListCount; ++i) {
        MODEL_TRIANGLE_LIST_BASE& l = b->TriangleLists[i];
        const int kind = ModelListKind(*b, l, device);
        // A list whose kind is -1 gets no placement from this pass.
        if (kind < 0) continue;
        // With instancing a list is stored CopiesPerDraw times over. For example, 100 vertices,
        // 300 indices, 30 outline indices and 4 copies take 400 vertices and 1320 indices.
        const int copies = b->Instancing ? l.CopiesPerDraw : 1;
        const int vertices = l.VertexCount * copies;
        const int indices = (l.IndexCount + l.OutlineIndexCount) * copies;
        MODEL_VERTEX_BUFFER*& r = current[kind];
        // A record is chained when adding the list would reach either limit. Only the current
        // record is tested, so a list that alone reached a limit would still land in a fresh
        // record. CheckModelRecords refuses such lists before this runs.
        if (!r) {
            r = NewRecord(b, kind);
            if (!r) return false;
            b->KindFirst[kind] = b->KindLast[kind] = r;
        } else if (r->IndexCount + indices >= kModelBufferIndexLimit ||
                   r->VertexCount + vertices >= kModelBufferVertexLimit) {
            MODEL_VERTEX_BUFFER* next = NewRecord(b, kind);
            if (!next) return false;
            r->Next = next;
            next->Prev = r;
            b->KindLast[kind] = next;
            r = next;
        }
        // Continuing the example, with a record already at 1000 vertices and 3000 indices:
        // BaseVertex 1000, StartIndex 3000, OutlineStartIndex 3000 + 300 * 4 = 4200. The record
        // moves to 1400 vertices and 4320 indices, with all main-index copies ahead of all outline
        // copies.
        l.VertexBuffer = r;
        l.BaseVertex = r->VertexCount;
        l.StartIndex = r->IndexCount;
        l.OutlineStartIndex = l.StartIndex + l.IndexCount * copies;
        r->VertexCount += vertices;
        r->IndexCount += indices;
    }
    // A kind whose last record got no index closes without it.
    for (int kind = 0; kind < kModelLayoutKinds; ++kind) {
        // Only the last record of each kind is tested. It is unlinked, freed and removed from both
        // counters.
        MODEL_VERTEX_BUFFER* last = b->KindLast[kind];
        if (!last || last->IndexCount != 0) continue;
        b->KindLast[kind] = last->Prev;
        if (last->Prev) last->Prev->Next = nullptr;
        else b->KindFirst[kind] = nullptr;
        VD_FREE(last);
        --b->VertexBufferCount;
        --b->KindRecordCount[kind];
    }
    return true;
}

// Builds device 1's format word from a set count: fixed flags, the count shifted left by 8, and
// for each set k the value 2 at bit 16 + 2k. For example, 2 sets add 0x200, 0x20000 and 0x80000 to
// the flags.
std::uint32_t RigidFvf(int sets) {
    std::uint32_t fvf = 0x002 | 0x010 | 0x040 | 0x080 | (static_cast<std::uint32_t>(sets) << 8);
    for (int k = 0; k < sets; ++k) fvf |= 2u << (16 + 2 * k);
    return fvf;
}

// Step 6: the device buffers and their system-memory copies, kind by kind.
bool CreateBuffers(MODEL_BASE* b, int device, int asyncThread) {
    const int shaders = GraphicsSystemState.GraphicsShadersAvailable;
    for (int kind = 0; kind < kModelLayoutKinds; ++kind) {
        const int stride = ModelKindStride(device, kind);
        // For kinds below 9 the kind number itself is the set count handed to RigidFvf.
        const bool plainRigid = kind < 9;
        // On device 1 without shaders, kinds 9 and up get no device buffers, so FillOrDrop later
        // drops their records and unplaces their lists.
        if (device == 1 && !plainRigid && !shaders) continue;
        for (MODEL_VERTEX_BUFFER* r = b->KindFirst[kind]; r; r = r->Next) {
            r->Stride = stride;
            const std::uint32_t fvf = device == 1 && plainRigid ? RigidFvf(kind) : 0;
            // The format word is stored as a pointer-sized integer in slot 0, which is why device
            // 1's buffers sit one slot higher.
            if (device == 1) r->Objects[0] = reinterpret_cast<void*>(static_cast<std::uintptr_t>(fvf));
            void** vb = &r->Objects[device == 1 ? 1 : 0];
            void** ib = &r->Objects[device == 1 ? 2 : 1];
            const std::size_t vbytes = static_cast<std::size_t>(r->VertexCount) * stride;
            const std::size_t ibytes = static_cast<std::size_t>(r->IndexCount) * 2;
            // Index bytes are two per index. Any failure returns false with whatever was made
            // still on the records, and the caller then releases it all.
            if (Graphics_Platform_Model_CreateBuffer(0, static_cast<int>(vbytes), fvf, 0, vb, asyncThread) < 0 ||
                !*vb)
                return false;
            r->VertexData = VD_ALLOC_ZEROED(vbytes);
            if (!r->VertexData) return false;
            if (Graphics_Platform_Model_CreateBuffer(1, static_cast<int>(ibytes), 0, 0, ib, asyncThread) < 0 || !*ib)
                return false;
            r->IndexData = VD_ALLOC_ZEROED(ibytes);
            if (!r->IndexData) return false;
        }
    }
    return true;
}

// Steps 7 to 9 for one list.
void WriteList(const MODEL_BASE& b, const MODEL_TRIANGLE_LIST_BASE& l, int device) {
    // This needs the record's system-memory copies from CreateBuffers. The vertex region starts
    // BaseVertex * Stride bytes in, and copy j is written VertexCount * Stride bytes after copy j
    // - 1.
    MODEL_VERTEX_BUFFER* r = l.VertexBuffer;
    const int copies = b.Instancing ? l.CopiesPerDraw : 1;
    auto* vertices = static_cast<std::uint8_t*>(r->VertexData) + static_cast<std::size_t>(l.BaseVertex) * r->Stride;
    // On device 2, an instanced free-bone list's vertices are not written here, and its region
    // stays zeroed.
    if (!(device == 2 && b.Instancing && l.VertexType == MODEL_VERTEX_SKIN_FREEBONE))
        for (int j = 0; j < copies; ++j)
            WriteModelListVertices(b, l, device, j, nullptr,
                                   vertices + static_cast<std::size_t>(j) * l.VertexCount * r->Stride);
    auto* indices = static_cast<std::uint16_t*>(r->IndexData);
    for (int j = 0; j < copies; ++j) {
        // Copy j's indices are shifted by j * VertexCount so they reach that copy's vertices; for
        // example, copy 2 of a 100-vertex list adds 200. The 16-bit store relies on CheckList
        // capping VertexCount * copies at 65536.
        const auto add = static_cast<std::uint16_t>(j * l.VertexCount);
        std::uint16_t* main = indices + l.StartIndex + static_cast<std::size_t>(j) * l.IndexCount;
        for (int i = 0; i < l.IndexCount; ++i) main[i] = static_cast<std::uint16_t>(l.Indices[i] + add);
        std::uint16_t* outline = indices + l.OutlineStartIndex + static_cast<std::size_t>(j) * l.OutlineIndexCount;
        for (int i = 0; i < l.OutlineIndexCount; ++i)
            outline[i] = static_cast<std::uint16_t>(l.OutlineIndices[i] + add);
    }
}

// Step 10: records without device buffers go; the others get their bytes.
bool FillOrDrop(MODEL_BASE* b, int device, int asyncThread) {
    // The next link is read first because r may be freed in this pass.
    for (int kind = 0; kind < kModelLayoutKinds; ++kind) {
        for (MODEL_VERTEX_BUFFER* r = b->KindFirst[kind]; r;) {
            MODEL_VERTEX_BUFFER* next = r->Next;
            // A record missing either device object is unlinked from its chain and released. Any
            // list placed in it loses its VertexBuffer, and both counters drop.
            if (!VertexBufferObject(r, device) || !IndexBufferObject(r, device)) {
                if (r->Prev) r->Prev->Next = r->Next;
                else b->KindFirst[kind] = r->Next;
                if (r->Next) r->Next->Prev = r->Prev;
                else b->KindLast[kind] = r->Prev;
                ReleaseRecordObjects(r, device, asyncThread);
                for (int i = 0; i < b->TriangleListCount; ++i)
                    if (b->TriangleLists[i].VertexBuffer == r) b->TriangleLists[i].VertexBuffer = nullptr;
                VD_FREE(r);
                --b->VertexBufferCount;
                --b->KindRecordCount[kind];
            } else {
                // Fills are VertexCount * Stride and IndexCount * 2 bytes. After both succeed, the
                // system-memory copies are freed. A failed fill returns false, and the caller
                // releases everything.
                if (Graphics_Platform_Model_FillBuffer(VertexBufferObject(r, device), r->VertexData,
                                                       r->VertexCount * r->Stride, 0, asyncThread) < 0 ||
                    Graphics_Platform_Model_FillBuffer(IndexBufferObject(r, device), r->IndexData, r->IndexCount * 2,
                                                       0, asyncThread) < 0)
                    return false;
                VD_FREE(r->VertexData);
                VD_FREE(r->IndexData);
                r->VertexData = nullptr;
                r->IndexData = nullptr;
            }
            r = next;
        }
    }
    return true;
}

}  // namespace buffers_detail

// The kind combines three parts. Slot is the texture-coordinate count on device 1, with 1 raised
// to 2, and 2 elsewhere. Tangent is 1 when the material has a normal map. Skin is 0 for a plain
// rigid list, 1 for a rigid list under instancing or for 4-bone, and 2 for 8-bone. For example, on
// device 1 an 8-bone list with 3 sets and a normal map gives ModelLayoutKind(3, 1, 2).
int ModelListKind(const MODEL_BASE& b, const MODEL_TRIANGLE_LIST_BASE& l, int device) {
    int skin;
    switch (l.VertexType) {
        case MODEL_VERTEX_RIGID: skin = b.Instancing ? 1 : 0; break;
        case MODEL_VERTEX_SKIN_4BONE: skin = 1; break;
        case MODEL_VERTEX_SKIN_8BONE: skin = 2; break;
        default:
            // On device 1 any other vertex type has no kind and gets no buffer.
            if (device == 1) return -1;
            skin = 0;
            break;
    }
    const MODEL_MESH_BASE* mesh = l.MeshBase;
    const int tangent = mesh->MaterialBase && mesh->MaterialBase->NormalMap ? 1 : 0;
    int slot = 2;
    if (device == 1) slot = mesh->TexCoordCount == 1 ? 2 : mesh->TexCoordCount;
    return ModelLayoutKind(slot, tangent, skin);
}

void Model_SetupVertexBuffer(int base, int asyncThread) {
    const int device = ModelDeviceType();
    // Device 0, or a platform that reports no vertex buffers, leaves the base untouched.
    if (device == 0 || Graphics_Platform_Model_NoVertexBuffers() != 0) return;
    MODEL_BASE* b = buffers_detail::BaseEntry(base);
    // A base already built is skipped until Model_TerminateVertexBuffer clears its flag.
    if (!b || b->VertexBuffersReady) return;
    // A base that breaks the renderer's limits, or has a model that does,
    // is not built at all.
    if (CheckModelRecords(b, nullptr, nullptr) < 0) return;
    // Each model made from the base is checked too, and one failure stops the whole build.
    for (const MODEL* m = b->FirstInstance; m; m = m->Next)
        if (CheckModelRecords(b, m, nullptr) < 0) return;
    // The chains and counts start empty for AssignLists.
    for (int kind = 0; kind < kModelLayoutKinds; ++kind) {
        b->KindRecordCount[kind] = 0;
        b->KindFirst[kind] = b->KindLast[kind] = nullptr;
    }
    b->VertexBufferCount = 0;
    // A failure in placement or creation releases every record, so VertexBuffersReady stays 0 and
    // a later call can retry.
    if (!buffers_detail::AssignLists(b, device) || !buffers_detail::CreateBuffers(b, device, asyncThread)) {
        buffers_detail::ReleaseAllRecords(b, device, asyncThread);
        return;
    }
    for (int i = 0; i < b->TriangleListCount; ++i) {
        const MODEL_TRIANGLE_LIST_BASE& l = b->TriangleLists[i];
        // Lists without a record, or whose record has no device objects, are not written.
        if (l.VertexBuffer && buffers_detail::VertexBufferObject(l.VertexBuffer, device) &&
            buffers_detail::IndexBufferObject(l.VertexBuffer, device))
            buffers_detail::WriteList(*b, l, device);
    }
    if (!buffers_detail::FillOrDrop(b, device, asyncThread)) {
        buffers_detail::ReleaseAllRecords(b, device, asyncThread);
        return;
    }
    b->VertexBuffersReady = 1;
    // Each model's shape buffers are set up only once its base is ready.
    for (MODEL* m = b->FirstInstance; m; m = m->Next) Model_SetupShapeVertexBuffer(m->Header.Handle, asyncThread);
}

// The work goes to the async thread only when the flag is set and the caller is neither the main
// thread nor outside loading. The third argument is ignored, and the result is always 0.
int Model_SetupVertexBuffer(int base, int flag, int) {
    // The device hooks run on the main thread: their calls need no queue.
    Model_SetupVertexBuffer(base, flag && !IsMainThreadOrNoLoading() ? 1 : 0);
    return 0;
}

// Gives -1 for a handle that BaseEntry refuses and 0 for a base that is not built. Release runs
// with asyncThread 0, and then each model's shape buffers are terminated.
int Model_TerminateVertexBuffer(int base) {
    const int device = ModelDeviceType();
    MODEL_BASE* b = buffers_detail::BaseEntry(base);
    if (!b) return -1;
    if (!b->VertexBuffersReady) return 0;
    buffers_detail::ReleaseAllRecords(b, device, 0);
    b->VertexBuffersReady = 0;
    for (MODEL* m = b->FirstInstance; m; m = m->Next) Model_TerminateShapeVertexBuffer(m->Header.Handle);
    return 0;
}

// Ignores its handle and always gives 0.
int Model_DeleteModelBase(int) { return 0; }

// A null list gives 0. Device 1 frees both the fixed-function copy and the outline vertices,
// device 2 frees only the outline vertices, and other devices free nothing. The result is always
// 0.
int Model_ReleaseTriangleListWork(MODEL_TRIANGLE_LIST_BASE* list) {
    if (!list) return 0;
    const int device = ModelDeviceType();
    if (device == 1) {
        if (list->FixedFunctionCopy) VD_FREE(list->FixedFunctionCopy);
        list->FixedFunctionCopy = nullptr;
        if (list->OutlineVertices) VD_FREE(list->OutlineVertices);
        list->OutlineVertices = nullptr;
    } else if (device == 2) {
        if (list->OutlineVertices) VD_FREE(list->OutlineVertices);
        list->OutlineVertices = nullptr;
    }
    return 0;
}

}  // namespace VuDav
