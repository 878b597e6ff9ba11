/*
 * Keeps the selection that shader draws use and manages Shader handles and the data of vertex and
 * index buffer handles. Every lookup goes through LiveEntry, which checks the handle's type bits
 * and, unless told not to wait, finishes a pending async load first. CreateShaderFromMem copies
 * the code into the handle, then makes the device object at once or through a queued job run by
 * CreateShaderJob. DeleteShaderHandleCallback drops the handle from the selection, frees the code
 * and releases the device object.
 */
#include "vudav/graphics/shader_handle.h"

#include <cstdint>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/library_state.h"
#include "vudav/base/memory.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/platform.h"

namespace VuDav {

// Zero-initialised, so nothing is selected until a setter stores a handle; ResetShaderSelection
// brings back this state.
SHADER_SELECTION ShaderSelection{};

namespace {

int TypeOf(int handle) { return (handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT; }

// The entry of a live handle of the type; a pending load is finished first
// unless noWait.
HANDLE_ENTRY_HEADER* LiveEntry(int handle, int type, int noWait) {
    if (handle < 0 || TypeOf(handle) != type) return nullptr;
    HANDLE_ENTRY_HEADER* header = GetHandleEntry(handle);
    if (!header || noWait || header->ASyncLoadCount == 0) return header;
    // The entry is fetched again after the load finishes instead of reusing the old pointer; a
    // handle the load deleted gives null.
    FinishHandleASyncLoadNow(handle, header->ASyncJobIndex);
    return GetHandleEntry(handle);
}

// The load job's step: the device object made on the loading thread (its
// device calls go to the main thread), or on the main thread when the job
// is finished there; a failure deletes the handle.
int CreateShaderJob(ASYNC_LOAD_JOB* job) {
    const std::uint8_t* params = job->Params();
    int cursor = 0;
    // Only the handle is read back; kind and option were packed after it and go unused here.
    const int handle = GetASyncParamInt(params, &cursor);
    HANDLE_ENTRY_HEADER* entry = GetHandleEntry(handle);
    // A vanished entry counts as a failure; the result reaches EndHandleASyncLoadJob as 0 or -1,
    // while the job itself always returns 0.
    const int result = entry ? Graphics_Platform_CreateShaderHandleObject(entry, IsMainThread() ? 0 : 1) : -1;
    EndHandleASyncLoadJob(handle, result < 0 ? -1 : 0, true);
    return 0;
}

int SetUseShader(int shader, int kind, int* selection) {
    // On a failed lookup or a shader of another kind the selection keeps its old value.
    if (shader <= 0) {
        *selection = 0;
        return 0;
    }
    auto* entry = reinterpret_cast<SHADER_ENTRY*>(LiveEntry(shader, HANDLE_TYPE_SHADER, 0));
    if (!entry || entry->Kind != kind) return -1;
    *selection = shader;
    return 0;
}

int SetBufferData(int type, int first, const void* data, int count, int buffer) {
    auto* entry = reinterpret_cast<BUFFER_HANDLE_ENTRY*>(LiveEntry(buffer, type, 0));
    if (!entry) return -1;
    // The end is summed in 64 bits, so first 2147483647 with count 1 gives 2147483648 and is
    // rejected instead of wrapping negative; a count of 0 then succeeds without looking at data.
    if (first < 0 || count < 0 || static_cast<std::int64_t>(first) + count > entry->UnitCount) return -1;
    if (count == 0) return 0;
    if (!data || entry->UnitSize <= 0) return -1;
    // The entry keeps what the device buffer holds: a device made again is
    // filled from it.
    if (entry->Data && entry->Data != data) {
        const std::size_t unit = static_cast<std::size_t>(entry->UnitSize);
        std::memmove(static_cast<std::uint8_t*>(entry->Data) + static_cast<std::size_t>(first) * unit, data,
                     static_cast<std::size_t>(count) * unit);
    }
    const int written = type == HANDLE_TYPE_VERTEX_BUFFER
                            ? Graphics_Platform_SetVertexBufferData(&entry->Header, first, data, count)
                            : Graphics_Platform_SetIndexBufferData(&entry->Header, first, data, count);
    return written < 0 ? -1 : 0;
}

}  // namespace

int CreateShaderFromMem(int kind, const void* code, int size, int option, int asyncFlag, int loadingThread) {
    const GRAPHICS_SYSTEM_STATE& g = GraphicsSystemState;
    // A device offers programmable shaders when it names a shader model.
    if (!g.Started || !g.DeviceInUse || Graphics_Platform_GetShaderModelVersion() <= 0) return -1;
    if (!code || size <= 0) return -1;
    const int handle = CreateHandle(HANDLE_TYPE_SHADER, 0, -1);
    if (handle < 0) return -1;
    auto* entry = reinterpret_cast<SHADER_ENTRY*>(GetHandleEntry(handle));
    // The code is copied so the caller's buffer is not needed afterwards; a missing entry or
    // failed allocation deletes the new handle.
    void* copy = entry ? VD_ALLOC(static_cast<std::size_t>(size)) : nullptr;
    if (!copy) {
        DeleteHandle(handle);
        return -1;
    }
    std::memcpy(copy, code, static_cast<std::size_t>(size));
    entry->Kind = kind;
    entry->Code = copy;
    entry->CodeSize = size;
    // A loading thread with the async flag makes the object directly, flagging its device calls as
    // coming from a loading thread.
    if (asyncFlag && !loadingThread) {
        // Packed in the order handle, kind, option; a failing put shows in the ORed result, and a
        // failed queue deletes the handle.
        const auto pack = [&](std::uint8_t* b, int* c) {
            int r = PutASyncParamInt(b, c, handle);
            r |= PutASyncParamInt(b, c, kind);
            r |= PutASyncParamInt(b, c, option);
            return r;
        };
        if (QueueHandleASyncLoadJob(handle, pack, CreateShaderJob) != 0) {
            DeleteHandle(handle);
            return -1;
        }
        return handle;
    }
    if (Graphics_Platform_CreateShaderHandleObject(&entry->Header, loadingThread ? 1 : 0) < 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

int CreatePixelShaderFromMem(const void* code, int size) {
    return CreateShaderFromMem(1, code, size, 0, IsASyncLoadEnabled() ? 1 : 0, 0);
}

SHADER_ENTRY* GetShaderEntry(int shader, int noWait) {
    return reinterpret_cast<SHADER_ENTRY*>(LiveEntry(shader, HANDLE_TYPE_SHADER, noWait));
}

int SetUseVertexShader(int shader) { return SetUseShader(shader, 0, &ShaderSelection.VertexShader); }
int SetUsePixelShader(int shader) { return SetUseShader(shader, 1, &ShaderSelection.PixelShader); }

int SetUseTextureToShader(int slot, int handle) {
    if (slot < 0 || slot >= kShaderTextureSlots) return -1;
    if (handle == -1) {
        ShaderSelection.Textures[slot] = 0;
        return 0;
    }
    // Negative handles other than -1 fail both tests; a graph is checked with GetGraphEntry, and
    // anything else must be a live ShadowMap handle.
    const bool live = (handle >= 0 && TypeOf(handle) == HANDLE_TYPE_GRAPH && GetGraphEntry(handle, 0)) ||
                      LiveEntry(handle, HANDLE_TYPE_SHADOWMAP, 0);
    if (!live) return -1;
    ShaderSelection.Textures[slot] = handle;
    return 0;
}

int GetShaderModelVersion() { return Graphics_Platform_GetShaderModelVersion(); }

int SetVertexBufferData(int first, const void* data, int count, int buffer) {
    return SetBufferData(HANDLE_TYPE_VERTEX_BUFFER, first, data, count, buffer);
}

int SetIndexBufferData(int first, const void* data, int count, int buffer) {
    return SetBufferData(HANDLE_TYPE_INDEX_BUFFER, first, data, count, buffer);
}

int DeleteShaderHandleCallback(HANDLE_ENTRY_HEADER* entry) {
    auto* shader = reinterpret_cast<SHADER_ENTRY*>(entry);
    SHADER_SELECTION& s = ShaderSelection;
    // Every selection naming this handle is set to 0, so no shader draw picks up the deleted
    // handle.
    for (int* selected : {&s.VertexShader, &s.PixelShader, &s.GeometryShader})
        if (*selected == entry->Handle) *selected = 0;
    if (shader->Code) {
        VD_FREE(shader->Code);
        shader->Code = nullptr;
    }
    Graphics_Platform_ReleaseShaderHandleObject(entry);
    return 0;
}

void ResetShaderSelection() { ShaderSelection = SHADER_SELECTION{}; }

}  // namespace VuDav
