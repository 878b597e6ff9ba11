// The two passes around a device reset: every handle's device objects go
// before the device does, and come again on the new device from what the
// handle records kept (tile layout, buffer copies, shader code, constant
// copies). Texture contents are not kept; the front end's restore callback
// refills the graphs afterwards.
#include <functional>

#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"

namespace VuDav {

namespace {

// Calls `visit` with the header of every live handle of the type, lowest
// slot first; a type whose table is not set up has none.
void ResetForEachHandle(int type, const std::function<void(HANDLE_ENTRY_HEADER*)>& visit) {
    const HANDLE_TYPE_TABLE* table = GetHandleTypeTable(type);
    if (!table || !table->Initialized || !table->Slots || table->Num <= 0) return;
    for (int i = table->AreaMin; i <= table->AreaMax && i < table->MaxNum; ++i) {
        HANDLE_ENTRY_HEADER* header = table->Slots[i];
        if (header) visit(header);
    }
}

// Lets a loading thread still working on the handle finish first (the wait
// serves its main-thread requests); its result does not matter here. The
// entry is looked up again, as a failed load deletes it.
HANDLE_ENTRY_HEADER* ResetAfterLoad(HANDLE_ENTRY_HEADER* header) {
    const int handle = header->Handle;
    if (IsHandleASyncLoading(handle) == 1) WaitHandleASyncLoad(handle);
    return GetHandleEntry(handle);
}

void ResetReleaseHandleBufferObject(BUFFER_HANDLE_ENTRY* entry) {
    if (!entry->DeviceObject) return;
    D3D11_ReleaseBuffer(static_cast<host::ID3D11Buffer*>(entry->DeviceObject));
    entry->DeviceObject = nullptr;
}

void ResetRecreateHandleBufferObject(BUFFER_HANDLE_ENTRY* entry, int type) {
    const bool vertex = type == HANDLE_TYPE_VERTEX_BUFFER;
    host::D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<host::UINT>(entry->UnitSize) * static_cast<host::UINT>(entry->UnitCount);
    desc.Usage = host::D3D11_USAGE_DEFAULT;
    desc.BindFlags = vertex ? host::D3D11_BIND_VERTEX_BUFFER : host::D3D11_BIND_INDEX_BUFFER;
    host::ID3D11Buffer* buffer = nullptr;
    if (entry->UnitSize <= 0 || entry->UnitCount <= 0 || D3D11_CreateBuffer(&desc, nullptr, &buffer) < 0 || !buffer) {
        if (buffer) D3D11_ReleaseBuffer(buffer);
        AddLogW(vertex ? u"頂点バッファハンドル用の頂点バッファの作成に失敗しました\n"
                       : u"インデックスバッファハンドル用のインデックスバッファの作成に失敗しました\n");
        return;
    }
    entry->DeviceObject = buffer;
    // Filled again from the entry's copy, as a write of every unit would.
    if (entry->Data) Graphics_D3D11_Buffer_SetData(entry, 0, entry->Data, entry->UnitCount);
}

void ResetReleaseShaderObject(SHADER_ENTRY* entry) {
    if (!entry->DeviceObject) return;
    switch (entry->Kind) {
        case 0: D3D11_ReleaseVertexShader(static_cast<host::ID3D11VertexShader*>(entry->DeviceObject)); break;
        case 1: D3D11_ReleasePixelShader(static_cast<host::ID3D11PixelShader*>(entry->DeviceObject)); break;
        case 2: D3D11_ReleaseGeometryShader(static_cast<host::ID3D11GeometryShader*>(entry->DeviceObject)); break;
        default: return;
    }
    entry->DeviceObject = nullptr;
}

void ResetRecreateShaderObject(SHADER_ENTRY* entry) {
    if (entry->DeviceObject || !entry->Code || entry->CodeSize <= 0) return;
    const auto size = static_cast<host::SIZE_T>(entry->CodeSize);
    switch (entry->Kind) {
        case 0: {
            host::ID3D11VertexShader* made = nullptr;
            D3D11_CreateVertexShader(entry->Code, size, nullptr, &made);
            entry->DeviceObject = made;
            break;
        }
        case 1: {
            host::ID3D11PixelShader* made = nullptr;
            D3D11_CreatePixelShader(entry->Code, size, nullptr, &made);
            entry->DeviceObject = made;
            break;
        }
        case 2: {
            host::ID3D11GeometryShader* made = nullptr;
            D3D11_CreateGeometryShader(entry->Code, size, nullptr, &made);
            entry->DeviceObject = made;
            break;
        }
        default: break;
    }
}

// A constant buffer handle keeps its record and its copy of the registers;
// only the device buffer goes, and the next update sends the whole copy.
void ResetReleaseConstantBufferObject(SHADER_CONSTANT_BUFFER_ENTRY* entry) {
    auto* record = static_cast<D3D11_CONSTANT_BUFFER*>(entry->DeviceObject);
    if (!record || !record->Buffer) return;
    D3D11_ReleaseBuffer(record->Buffer);
    record->Buffer = nullptr;
}

void ResetRecreateConstantBufferObject(SHADER_CONSTANT_BUFFER_ENTRY* entry) {
    auto* record = static_cast<D3D11_CONSTANT_BUFFER*>(entry->DeviceObject);
    if (!record || record->Buffer) return;
    host::D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<host::UINT>(record->Size);
    desc.Usage = host::D3D11_USAGE_DEFAULT;
    desc.BindFlags = host::D3D11_BIND_CONSTANT_BUFFER;
    if (D3D11_CreateBuffer(&desc, nullptr, &record->Buffer) < 0 || !record->Buffer) {
        if (record->Buffer) D3D11_ReleaseBuffer(record->Buffer);
        record->Buffer = nullptr;
        AddLogW(u"定数バッファ用の ID3D11Buffer の作成に失敗しました\n");
        return;
    }
    record->ChangeFlag = 1;
    Graphics_D3D11_ConstantBuffer_Update(record);
}

// The state cache lets go of what the passes released, without a device call.
void ResetForgetReleasedBindings() {
    D3D11_STATE_CACHE& c = D3D11StateCache;
    for (auto& v : c.ResourceViews) v = nullptr;
    c.VertexShader = nullptr;
    c.PixelShader = nullptr;
    c.IndexBuffer = nullptr;
    c.InputLayout = nullptr;
    c.VertexBuffer = nullptr;
    for (int i = 0; i < kD3D11RenderTargets; ++i) {
        c.RenderTargetTextures[i] = nullptr;
        c.RenderTargetViews[i] = nullptr;
    }
    c.DepthTexture = nullptr;
    c.DepthView = nullptr;
}

}  // namespace

int Graphics_D3D11_ReleaseAllGraphResources() {
    ResetForEachHandle(HANDLE_TYPE_GRAPH, [](HANDLE_ENTRY_HEADER* header) {
        auto* graph = reinterpret_cast<GRAPH_ENTRY*>(ResetAfterLoad(header));
        if (!graph || !graph->Image) return;
        // An image shared by several graphs is released at its first graph;
        // the later ones find nothing left.
        Graphics_D3D11_ReleaseGraphTextures(graph->Image);
        if (graph->Image->Movie != -1) MarkMovieSurfaceLostHook();
    });
    ResetForEachHandle(HANDLE_TYPE_SHADOWMAP, [](HANDLE_ENTRY_HEADER* header) {
        if (auto* map = reinterpret_cast<SHADOW_MAP_ENTRY*>(ResetAfterLoad(header)))
            Graphics_D3D11_ReleaseShadowMapObjects(map);
    });
    for (const int type : {HANDLE_TYPE_VERTEX_BUFFER, HANDLE_TYPE_INDEX_BUFFER})
        ResetForEachHandle(type, [](HANDLE_ENTRY_HEADER* header) {
            if (auto* buffer = reinterpret_cast<BUFFER_HANDLE_ENTRY*>(ResetAfterLoad(header)))
                ResetReleaseHandleBufferObject(buffer);
        });
    ResetForEachHandle(HANDLE_TYPE_SHADER, [](HANDLE_ENTRY_HEADER* header) {
        if (auto* shader = reinterpret_cast<SHADER_ENTRY*>(ResetAfterLoad(header))) ResetReleaseShaderObject(shader);
    });
    ResetForEachHandle(HANDLE_TYPE_SHADER_CONSTANT_BUFFER, [](HANDLE_ENTRY_HEADER* header) {
        if (auto* buffer = reinterpret_cast<SHADER_CONSTANT_BUFFER_ENTRY*>(ResetAfterLoad(header)))
            ResetReleaseConstantBufferObject(buffer);
    });
    ResetForgetReleasedBindings();
    return 0;
}

int Graphics_D3D11_RecreateAllGraphResources() {
    // Without a device (a start-up that failed) nothing can be made: every
    // handle keeps a null device object.
    if (!D3D11DeviceObjects.Device) return 0;
    ResetForEachHandle(HANDLE_TYPE_GRAPH, [](HANDLE_ENTRY_HEADER* header) {
        auto* graph = reinterpret_cast<GRAPH_ENTRY*>(header);
        if (graph->Image) Graphics_D3D11_CreateGraphTextures(graph->Image, 0);
    });
    ResetForEachHandle(HANDLE_TYPE_SHADOWMAP, [](HANDLE_ENTRY_HEADER* header) {
        Graphics_D3D11_CreateShadowMapObjects(reinterpret_cast<SHADOW_MAP_ENTRY*>(header), 0);
    });
    for (const int type : {HANDLE_TYPE_VERTEX_BUFFER, HANDLE_TYPE_INDEX_BUFFER})
        ResetForEachHandle(type, [type](HANDLE_ENTRY_HEADER* header) {
            auto* buffer = reinterpret_cast<BUFFER_HANDLE_ENTRY*>(header);
            if (!buffer->DeviceObject) ResetRecreateHandleBufferObject(buffer, type);
        });
    ResetForEachHandle(HANDLE_TYPE_SHADER,
                  [](HANDLE_ENTRY_HEADER* header) { ResetRecreateShaderObject(reinterpret_cast<SHADER_ENTRY*>(header)); });
    ResetForEachHandle(HANDLE_TYPE_SHADER_CONSTANT_BUFFER, [](HANDLE_ENTRY_HEADER* header) {
        ResetRecreateConstantBufferObject(reinterpret_cast<SHADER_CONSTANT_BUFFER_ENTRY*>(header));
    });
    return 0;
}

}  // namespace VuDav
