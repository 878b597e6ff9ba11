/*
 * Registers the graphics handle types with the shared handle system and takes them down again. One
 * table supplies each type's entry size, maximum count, and init, delete and dump callbacks.
 * InitializeGraphicsHandleTypes registers the types in table order, records that order, and on any
 * failure terminates whatever has been registered. TerminateGraphicsHandleTypes follows a fixed
 * order of its own, skips types whose table is missing or uninitialized, and records which types
 * it took down. GetGraphicsHandleTypeOrder returns either record.
 */
#include "vudav/graphics/graphics_handles.h"

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/shader_handle.h"
#include "vudav/graphics/shadow_map.h"

namespace VuDav {

namespace {

constexpr int kTypeCount = 6;
int g_registered[kTypeCount];
int g_registeredCount = 0;
int g_unregistered[kTypeCount];
int g_unregisteredCount = 0;

int DeleteConstantBuffer(HANDLE_ENTRY_HEADER* entry) {
    Graphics_Platform_ReleaseConstantBufferHandle(entry);
    return 0;
}

// Vertex and index buffers share their callbacks; the data lives behind
// the record in the same entry.
void InitBuffer(HANDLE_ENTRY_HEADER* entry) {
    auto* buffer = reinterpret_cast<BUFFER_HANDLE_ENTRY*>(entry);
    // Data points just past the record, one BUFFER_HANDLE_ENTRY on from its start.
    buffer->Data = buffer + 1;
}
int DeleteBuffer(HANDLE_ENTRY_HEADER* entry) {
    Graphics_Platform_ReleaseHandleBuffer(entry);
    return 0;
}

}  // namespace

SHADOW_MAP_ENTRY* GetShadowMapEntry(int shadowMap) {
    // A negative handle, or one whose type bits name another type, gives null without any entry
    // lookup.
    if (shadowMap < 0 || ((shadowMap & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT) != HANDLE_TYPE_SHADOWMAP) return nullptr;
    return reinterpret_cast<SHADOW_MAP_ENTRY*>(GetHandleEntry(shadowMap));
}

namespace {

struct TypeSpec {
    int Type;
    int EntrySize;
    int MaxNum;
    HANDLE_INIT_CALLBACK Init;
    HANDLE_DELETE_CALLBACK Delete;
    HANDLE_DUMP_CALLBACK Dump;
    const char16_t* Name;
};

// In the order of registration.
const TypeSpec kTypes[kTypeCount] = {
    {HANDLE_TYPE_GRAPH, sizeof(GRAPH_ENTRY), 262144, nullptr, DeleteGraphCallback, DumpGraphHandle, u"Graph"},
    {HANDLE_TYPE_SHADER, sizeof(SHADER_ENTRY), 4096, nullptr, DeleteShaderHandleCallback, nullptr, u"Shader"},
    {HANDLE_TYPE_SHADER_CONSTANT_BUFFER, sizeof(SHADER_CONSTANT_BUFFER_ENTRY), 32768, nullptr, DeleteConstantBuffer,
     nullptr, u"ShaderConstantBuffer"},
    {HANDLE_TYPE_VERTEX_BUFFER, sizeof(BUFFER_HANDLE_ENTRY), 16384, InitBuffer, DeleteBuffer, nullptr, u"VertexBuffer"},
    {HANDLE_TYPE_INDEX_BUFFER, sizeof(BUFFER_HANDLE_ENTRY), 16384, InitBuffer, DeleteBuffer, nullptr, u"IndexBuffer"},
    {HANDLE_TYPE_SHADOWMAP, sizeof(SHADOW_MAP_ENTRY), 8192, InitShadowMapCallback, DeleteShadowMapCallback, nullptr,
     u"ShadowMap"},
};

// Shadow maps are taken down first and graphs last.
constexpr int kTerminationOrder[kTypeCount] = {
    HANDLE_TYPE_SHADOWMAP, HANDLE_TYPE_VERTEX_BUFFER, HANDLE_TYPE_INDEX_BUFFER,
    HANDLE_TYPE_SHADER,     HANDLE_TYPE_SHADER_CONSTANT_BUFFER, HANDLE_TYPE_GRAPH,
};

}  // namespace

int InitializeGraphicsHandleTypes() {
    // Only the registered count is cleared here; the shader selection and shadow-map slots are
    // reset before any type is registered.
    g_registeredCount = 0;
    ResetShaderSelection();
    ResetShadowMapSlots();
    for (const TypeSpec& t : kTypes) {
        if (InitializeHandleType(t.Type, t.EntrySize, t.MaxNum, t.Init, t.Delete, t.Dump, t.Name) < 0) {
            // A partial registration is undone here, so the caller sees only -1; termination skips
            // the types that never initialized.
            TerminateGraphicsHandleTypes();
            return -1;
        }
        g_registered[g_registeredCount++] = t.Type;
    }
    return 0;
}

int TerminateGraphicsHandleTypes() {
    g_unregisteredCount = 0;
    for (int type : kTerminationOrder) {
        const HANDLE_TYPE_TABLE* table = GetHandleTypeTable(type);
        if (!table || !table->Initialized) continue;
        TerminateHandleType(type);
        g_unregistered[g_unregisteredCount++] = type;
    }
    return 0;
}

const int* GetGraphicsHandleTypeOrder(int terminating, int* count) {
    // A non-zero terminating selects the termination record; count may be null.
    if (count) *count = terminating ? g_unregisteredCount : g_registeredCount;
    return terminating ? g_unregistered : g_registered;
}

}  // namespace VuDav
