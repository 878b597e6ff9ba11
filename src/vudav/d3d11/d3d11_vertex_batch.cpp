/*
 * Batches vertices that draw code writes straight into the mapped standard draw vertex buffer, and
 * sends them with a single Draw when flushed. It also grows and fills the common vertex and index
 * buffers for vertex arrays that a caller builds in its own memory. All of it shares the batch
 * record B and the state cache C. Reset or Restart maps the buffer; ReserveBatchVertices hands out
 * write pointers and adds to PendingCount; Flush unmaps, binds the state for the batch's vertex
 * type, draws, and maps a fresh discard region for the next batch. A caller draw grows a common
 * buffer, copies the vertices in, binds state, commits and draws.
 */
#include "vudav/d3d11/d3d11_vertex_batch.h"

#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_input_layout.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

D3D11_VERTEX_BATCH D3D11VertexBatch{};
host::ID3D11Buffer* D3D11CommonVertexBuffer = nullptr;
std::int32_t D3D11CommonVertexBufferCapacity = 0;
host::ID3D11Buffer* D3D11CommonIndexBuffer = nullptr;
std::int32_t D3D11CommonIndexBufferCapacity = 0;

namespace {

D3D11_VERTEX_BATCH& B = D3D11VertexBatch;
D3D11_STATE_CACHE& C = D3D11StateCache;
// Counts every main-thread flush call, including those with no device and those made during a
// draw; tests read it through the accessor below.
int g_flushRequests = 0;

bool HasDevice() { return D3D11StateCache_HasDevice(); }

// Maps the standard buffer when it is not mapped; a failed map leaves it
// unmapped, and nothing is written until a later map succeeds.
void MapStandardBuffer() {
    // An early return while the buffer is mapped matters: mapping again with discard would throw
    // away the vertices already written.
    if (!D3D11StandardDrawVertexBuffer || B.MappedStart) return;
    host::D3D11_MAPPED_SUBRESOURCE mapped{};
    if (D3D11_Map(D3D11StandardDrawVertexBuffer, 0, host::D3D11_MAP_WRITE_DISCARD, 0, &mapped) == host::S_OK)
        B.MappedStart = static_cast<std::uint8_t*>(mapped.pData);
}

void UnmapStandardBuffer() {
    if (!D3D11StandardDrawVertexBuffer || !B.MappedStart) return;
    // With asyncFlag 0, the _ASync form calls Unmap directly instead of queuing it; clearing
    // MappedStart afterwards is what MapStandardBuffer checks.
    D3D11_Unmap_ASync(D3D11StandardDrawVertexBuffer, 0, 0);
    B.MappedStart = nullptr;
}

// Types 0-6 are the seven entries of kD3D11VertexTypeTable.
bool IsVertexType(int type) { return type >= 0 && type < 7; }

// The library vertex program of a type, bound straight (the caller-vertex
// draws keep a geometry program bound, unlike the batch).
void BindLibraryVertexShader(int type) {
    host::ID3D11VertexShader* shader = D3D11BuiltinShaders.BaseVertex[type];
    if (C.VertexShader != shader || C.Force) D3D11_VSSetShader(shader, nullptr, 0);
    C.VertexShader = shader;
    C.LibraryVertexShader = 1;
}

void SetTopologyAndLayout(int type, int topology) {
    if (C.Topology != topology || C.Force) {
        C.Topology = topology;
        D3D11_IASetPrimitiveTopology(static_cast<host::D3D11_PRIMITIVE_TOPOLOGY>(topology));
    }
    host::ID3D11InputLayout* layout = D3D11InputLayouts.VertexType[type];
    if (C.InputLayout != layout || C.Force) {
        // A null layout is still recorded in the cache but is not set on the device; Reprepare is
        // raised on every change.
        if (layout) D3D11_IASetInputLayout(layout);
        C.InputLayout = layout;
        C.Reprepare = 1;
    }
}

// Copies `bytes` into a whole-buffer discard map: false when it cannot.
bool Fill(host::ID3D11Buffer* buffer, const void* data, int bytes) {
    if (!buffer) return false;
    host::D3D11_MAPPED_SUBRESOURCE mapped{};
    // Success needs both exactly S_OK and a non-null pointer; with bytes 0 the buffer is mapped
    // and unmapped with nothing copied.
    if (D3D11_Map(buffer, 0, host::D3D11_MAP_WRITE_DISCARD, 0, &mapped) != host::S_OK || !mapped.pData) return false;
    if (bytes > 0) std::memcpy(mapped.pData, data, static_cast<std::size_t>(bytes));
    D3D11_Unmap_ASync(buffer, 0, 0);
    return true;
}

int ReserveBuffer(host::ID3D11Buffer*& buffer, std::int32_t& capacity, int bytes, unsigned bind,
                  const char16_t* failure) {
    // Capacity only grows: a request at or below it keeps the current buffer.
    if (bytes <= capacity) return 0;
    // Guards the sum below so that bytes + 16384 + 15 cannot overflow int.
    if (bytes > 0x7FFFFFFF - 16384 - 15) return -1;  // no buffer such a request could describe
    host::D3D11_BUFFER_DESC desc{};
    // Example: bytes 1000 gives (1000 + 16384 + 15) / 16 * 16 = 1087 * 16 = 17392, which is the
    // request plus 16,384, rounded up to a multiple of 16.
    desc.ByteWidth = static_cast<host::UINT>((bytes + 16384 + 15) / 16 * 16);
    // Dynamic usage with CPU write is what lets Fill map the buffer with WRITE_DISCARD.
    desc.Usage = host::D3D11_USAGE_DYNAMIC;
    desc.BindFlags = bind;
    desc.CPUAccessFlags = host::D3D11_CPU_ACCESS_WRITE;
    host::ID3D11Buffer* made = nullptr;
    if (D3D11_CreateBuffer(&desc, nullptr, &made) != host::S_OK || !made) {
        // The failure format receives the rounded width that was asked for; buffer and capacity
        // are left unchanged.
        AddLogFormatW(failure, static_cast<int>(desc.ByteWidth));
        return -1;
    }
    buffer = made;
    // Capacity records the rounded width, so later requests up to it reuse the buffer without
    // creating a new one.
    capacity = static_cast<std::int32_t>(desc.ByteWidth);
    return 0;
}

}  // namespace

int& D3D11VertexBatchFlushRequestsForTesting() { return g_flushRequests; }

int D3D11_BatchVertexType() {
    // Any class outside 0-2 is treated as 1.
    const int cls = C.BatchTextureClass >= 0 && C.BatchTextureClass <= 2 ? C.BatchTextureClass : 1;
    static constexpr int k3D[3] = {3, 4, 0};
    // In 3-D, classes 0, 1 and 2 become types 3, 4 and 0; in 2-D the class itself is the type. For
    // example, class 2 is type 0 in 3-D and type 2 in 2-D.
    return B.Dimension == 1 ? k3D[cls] : cls;
}

int Graphics_D3D11_FlushVertexBatch(int dimension, int fromLoadingThread) {
    if (fromLoadingThread) {
        // The callback casts the head back to this layout, so Head must stay first and both
        // Request structs must match.
        struct Request {
            MAIN_THREAD_REQUEST Head;
            int Dimension;
        } request{};
        request.Head.Function = Graphics_D3D11_FlushVertexBatch_ASyncCallback;
        request.Dimension = dimension;
        return RequestMainThreadCall(&request.Head);
    }
    // Counted before the device check, so failed calls are counted too.
    ++g_flushRequests;
    if (!HasDevice()) return -1;
    // A setter called by the draw below asks again: the batch is being sent.
    if (B.Drawing) return 0;
    const int pending = B.PendingCount;
    // Pending is cleared before the checks, so a batch dropped by an end request, by suppression
    // or by a missing map is discarded rather than carried into the next batch.
    B.PendingCount = 0;
    if (pending > 0 && !GraphicsEndRequestFlag() && !C.BatchSuppressDraw && B.MappedStart) {
        // While Drawing is set, flushes asked for by the state setters below return 0 and
        // reservations return null.
        B.Drawing = 1;
        const int type = D3D11_BatchVertexType();
        // The buffer is unmapped before the draw because the device cannot read a resource that is
        // still mapped.
        UnmapStandardBuffer();
        if (C.Topology != B.Topology) Graphics_D3D11_StateCache_SetPrimitiveTopology(B.Topology);
        if (C.InputLayout != D3D11InputLayouts.VertexType[type])
            Graphics_D3D11_StateCache_SetInputLayout(D3D11InputLayouts.VertexType[type]);
        // The batch always draws with the library vertex program of its type and with no geometry
        // program, whichever branch runs.
        if (C.VertexShader != D3D11BuiltinShaders.BaseVertex[type]) {
            Graphics_D3D11_StateCache_SetVertexShader(D3D11BuiltinShaders.BaseVertex[type], 1);
            if (C.GeometryShader) Graphics_D3D11_StateCache_ResetGeometryShader();
        } else if (C.GeometryShader) {
            Graphics_D3D11_StateCache_ResetGeometryShader();
        }
        const auto stride = static_cast<std::uint32_t>(kD3D11VertexTypeTable.Stride[type]);
        if (C.VertexBuffer != D3D11StandardDrawVertexBuffer || C.VertexStride != stride)
            Graphics_D3D11_StateCache_SetVertexBuffer(D3D11StandardDrawVertexBuffer, stride);
        // Pending state changes have to reach the device before the Draw uses them.
        Graphics_D3D11_StateCache_CommitChanges();
        // The pending vertices always begin at vertex 0, because each batch starts at the start of
        // a fresh discard map.
        D3D11_Draw(static_cast<host::UINT>(pending), 0);
        ++ScreenSettings.DrawCallCount;
        B.Drawing = 0;
    }
    // -1 keeps the current dimension; the 2-D reservation path passes 0.
    if (dimension >= 0) B.Dimension = dimension;
    MapStandardBuffer();
    // If the map failed, WritePosition is null, and ReserveBatchVertices tries the map again.
    B.WritePosition = B.MappedStart;
    return 0;
}

int Graphics_D3D11_FlushVertexBatch_ASyncCallback(MAIN_THREAD_REQUEST* request) {
    struct Request {
        MAIN_THREAD_REQUEST Head;
        int Dimension;
    };
    // Passes 0 so that, on the main thread, the flush runs directly instead of being queued again.
    return Graphics_D3D11_FlushVertexBatch(reinterpret_cast<Request*>(request)->Dimension, 0);
}

void* D3D11_ReserveBatchVertices(int count, int topology) {
    // Refusing reservations while Drawing is set keeps the draw body from writing into a batch
    // that is being sent.
    if (!HasDevice() || count <= 0 || B.Drawing) return nullptr;
    FlushPendingModelDrawHook();
    // Example: type 0 has stride 20 and limit 3276; 3276 * 20 = 65520 bytes.
    const int limit = kD3D11VertexTypeTable.BatchLimit[D3D11_BatchVertexType()];
    // A count equal to the limit is also refused, because the test below flushes at >= limit.
    if (count >= limit) return nullptr;  // never fits one batch
    // A 3-D batch, a new topology, or reaching the limit flushes first. Example for type 0: 3000
    // pending + 276 = 3276 >= 3276 flushes, and the 276 then start a new batch.
    if (B.Dimension != 0 || B.Topology != topology || B.PendingCount + count >= limit) {
        Graphics_D3D11_FlushVertexBatch(0, 0);
        // The topology is set after the flush, because the flush draws with the old one.
        B.Topology = topology;
    }
    if (!B.MappedStart) {
        // The last map failed: try once more, write nothing without memory.
        MapStandardBuffer();
        B.WritePosition = B.MappedStart;
        B.PendingCount = 0;
        if (!B.MappedStart) return nullptr;
    }
    std::uint8_t* at = B.WritePosition;
    // The type is read again after the flush, since dimension 0 may have changed it.
    B.WritePosition += static_cast<std::size_t>(count) * kD3D11VertexTypeTable.Stride[D3D11_BatchVertexType()];
    B.PendingCount += count;
    return at;
}

int D3D11_RestartVertexBatch() {
    MapStandardBuffer();
    B.WritePosition = B.MappedStart;
    return 0;
}

int D3D11_ResetVertexBatch() {
    B.VertexColor = 0xFFFFFFFFu;
    B.PendingCount = 0;
    B.Dimension = 0;
    // A topology of 0 becomes 4, the triangle list.
    if (B.Topology == 0) B.Topology = 4;
    return D3D11_RestartVertexBatch();
}

int D3D11_VertexBatch_Release() {
    UnmapStandardBuffer();
    // The map was released above, so zeroing the pointers loses no mapped memory.
    B = D3D11_VERTEX_BATCH{};
    return 0;
}

int Graphics_D3D11_CommonVertexBuffer_Reserve(int bytes) {
    if (bytes <= D3D11CommonVertexBufferCapacity) return 0;
    // Releasing first means that a failed creation leaves the buffer null with capacity 0.
    if (D3D11CommonVertexBuffer) Graphics_D3D11_CommonVertexBuffer_Release();
    return ReserveBuffer(D3D11CommonVertexBuffer, D3D11CommonVertexBufferCapacity, bytes,
                         host::D3D11_BIND_VERTEX_BUFFER,
                         u"汎用描画用の頂点バッファの作成に失敗しました( サイズ %d byte )\n");
}

int Graphics_D3D11_CommonIndexBuffer_Reserve(int bytes) {
    if (bytes <= D3D11CommonIndexBufferCapacity) return 0;
    // Called unconditionally; the Release function skips the device call when the buffer is null.
    Graphics_D3D11_CommonIndexBuffer_Release();
    return ReserveBuffer(D3D11CommonIndexBuffer, D3D11CommonIndexBufferCapacity, bytes,
                         host::D3D11_BIND_INDEX_BUFFER,
                         u"汎用描画用のインデックスバッファの作成に失敗しました( サイズ %d byte )\n");
}

int Graphics_D3D11_CommonVertexBuffer_Release() {
    if (D3D11CommonVertexBuffer) {
        if (C.VertexBuffer == D3D11CommonVertexBuffer) {
            // With a device, the unbind goes through the state cache; without one, only the cached
            // pointer is forgotten.
            if (HasDevice())
                Graphics_D3D11_StateCache_SetVertexBuffer(nullptr, 0);
            else
                C.VertexBuffer = nullptr;
        }
        D3D11_ReleaseBuffer(D3D11CommonVertexBuffer);
    }
    D3D11CommonVertexBuffer = nullptr;
    D3D11CommonVertexBufferCapacity = 0;
    return 0;
}

int Graphics_D3D11_CommonIndexBuffer_Release() {
    if (D3D11CommonIndexBuffer) {
        if (C.IndexBuffer == D3D11CommonIndexBuffer) {
            C.IndexBuffer = nullptr;
            // Resetting the cached format, together with the pointer, makes the next indexed draw
            // bind its buffer again.
            C.IndexFormat = host::DXGI_FORMAT_R16_UINT;
        }
        D3D11_ReleaseBuffer(D3D11CommonIndexBuffer);
    }
    D3D11CommonIndexBuffer = nullptr;
    D3D11CommonIndexBufferCapacity = 0;
    return 0;
}

namespace {

// The common part of both caller-vertex draws up to the vertex buffer's
// binding: false when nothing may be drawn.
bool PrepareCallerDraw(int type, int topology, const void* vertices, int count, int bindLibraryShader,
                       bool resetGeometry) {
    if (!HasDevice() || !IsVertexType(type) || count <= 0 || !vertices) return false;
    const int stride = kD3D11VertexTypeTable.Stride[type];
    // Overflow guard: with stride 88, counts above 24403223 are refused.
    if (count > 0x7FFFFFFF / stride) return false;
    const int bytes = stride * count;
    if (Graphics_D3D11_CommonVertexBuffer_Reserve(bytes) < 0) return false;
    if (!Fill(D3D11CommonVertexBuffer, vertices, bytes)) return false;
    SetTopologyAndLayout(type, topology);
    if (bindLibraryShader) {
        // Type 5 goes through the normal 3-D setup instead of a library vertex program, and its
        // geometry program is not reset here.
        if (type == 5) {
            if (!Graphics_D3D11_Shader_Normal3DDraw_Setup()) return false;
        } else {
            BindLibraryVertexShader(type);
            // Only the indexed draw passes true; the plain draw leaves a bound geometry program in
            // place.
            if (resetGeometry && C.GeometryShader) Graphics_D3D11_StateCache_ResetGeometryShader();
        }
    }
    Graphics_D3D11_StateCache_SetVertexBuffer(D3D11CommonVertexBuffer, static_cast<std::uint32_t>(stride));
    return true;
}

}  // namespace

int Graphics_D3D11_CommonVertexBuffer_Draw(int vertexType, int topology, const void* vertices, int count,
                                           int bindLibraryShader) {
    // false keeps any bound geometry program.
    if (!PrepareCallerDraw(vertexType, topology, vertices, count, bindLibraryShader, false)) return -1;
    Graphics_D3D11_StateCache_CommitChanges();
    D3D11_Draw(static_cast<host::UINT>(count), 0);
    ++ScreenSettings.DrawCallCount;
    return 0;
}

int Graphics_D3D11_CommonVertexBuffer_DrawIndexed(int vertexType, int topology, const void* vertices,
                                                  int vertexCount, const void* indices, int indexCount,
                                                  host::DXGI_FORMAT indexFormat, int bindLibraryShader) {
    // Any other format gets size 0 and is refused on the next line.
    const int indexSize = indexFormat == host::DXGI_FORMAT_R32_UINT   ? 4
                          : indexFormat == host::DXGI_FORMAT_R16_UINT ? 2
                                                                       : 0;
    if (indexCount <= 0 || !indices || indexSize == 0 || indexCount > 0x7FFFFFFF / indexSize) return -1;
    const int indexBytes = indexCount * indexSize;
    // The index buffer is grown before the vertex path runs, so a later failure leaves it grown
    // but not drawn with.
    if (!HasDevice() || Graphics_D3D11_CommonIndexBuffer_Reserve(indexBytes) < 0) return -1;
    if (!PrepareCallerDraw(vertexType, topology, vertices, vertexCount, bindLibraryShader, true)) return -1;
    if (!Fill(D3D11CommonIndexBuffer, indices, indexBytes)) return -1;
    // The format is compared too: the same buffer with wider indices must
    // be bound again, or the device reads them with the old size.
    if (C.IndexBuffer != D3D11CommonIndexBuffer || C.IndexFormat != indexFormat || C.Force) {
        D3D11_IASetIndexBuffer(D3D11CommonIndexBuffer, indexFormat, 0);
        C.IndexBuffer = D3D11CommonIndexBuffer;
        C.IndexFormat = indexFormat;
    }
    Graphics_D3D11_StateCache_CommitChanges();
    // Start index 0 and base vertex 0, because both buffers were filled from their beginning.
    D3D11_DrawIndexed(static_cast<host::UINT>(indexCount), 0, 0);
    ++ScreenSettings.DrawCallCount;
    return 0;
}

}  // namespace VuDav
