// The 2-D vertex batch of the Direct3D 11 back end: draw bodies write their
// vertices straight into the mapped standard draw vertex buffer and one
// Draw sends them when state changes, the topology or dimension changes or
// the buffer is full. Also the growable common vertex and index buffers for
// vertices a caller builds in its own memory. Main thread only; no lock.
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"

namespace VuDav {

// Stride and batch limit (65,536 bytes / stride) of vertex types 0-6.
struct VERTEX_TYPE_TABLE {
    std::int32_t Stride[7];
    std::int32_t BatchLimit[7];
};
inline constexpr VERTEX_TYPE_TABLE kD3D11VertexTypeTable = {{20, 28, 40, 16, 24, 48, 88},
                                                            {3276, 2340, 1638, 4096, 2730, 1365, 744}};

// The batch's own fields (its texture class and suppress-draw flag lie in
// the state cache, which the blend applier writes).
struct D3D11_VERTEX_BATCH {
    std::uint8_t* MappedStart;  // null while the buffer is not mapped
    std::uint8_t* WritePosition;
    std::int32_t PendingCount;
    std::int32_t Dimension;  // 0 2-D, 1 3-D
    std::int32_t Topology;   // 4 triangle list, 2 line list
    std::uint32_t VertexColor;
    std::int32_t Drawing;  // 1 inside a flush's draw (a setter's flush then waits)
};
extern D3D11_VERTEX_BATCH D3D11VertexBatch;

// The vertex type the pending vertices have (from dimension and class).
int D3D11_BatchVertexType();

// Draws what is pending and starts an empty batch of `dimension` (-1 keeps
// it). With `fromLoadingThread` the call is queued for the main thread and
// its result returned (-1 when the caller is not a loading thread). 0, -1
// without a device. Pending vertices are dropped without a draw while the
// end of the program is asked for or the blend applier suppresses draws.
int Graphics_D3D11_FlushVertexBatch(int dimension, int fromLoadingThread);
struct MAIN_THREAD_REQUEST;
int Graphics_D3D11_FlushVertexBatch_ASyncCallback(MAIN_THREAD_REQUEST* request);
// Room for `count` vertices of `topology` in the batch, flushing first when
// they cannot join it: where to write them, or null (no device, the buffer
// could not be mapped, or more vertices than one batch of the type holds).
void* D3D11_ReserveBatchVertices(int count, int topology);
// The batch at the start of the mapped buffer (mapped first when needed).
int D3D11_RestartVertexBatch();
// The device-state start values: class 1 is the state cache's; colour
// white, nothing pending, dimension 0, the buffer mapped.
int D3D11_ResetVertexBatch();
// Unmaps the standard buffer and forgets the pointers (device release).
int D3D11_VertexBatch_Release();

// Common buffers: capacity only grows, by (request + 16,384) rounded up to
// a multiple of 16. 0, or -1 (logged) when the buffer cannot be made.
extern host::ID3D11Buffer* D3D11CommonVertexBuffer;
extern std::int32_t D3D11CommonVertexBufferCapacity;
extern host::ID3D11Buffer* D3D11CommonIndexBuffer;
extern std::int32_t D3D11CommonIndexBufferCapacity;
int Graphics_D3D11_CommonVertexBuffer_Reserve(int bytes);
int Graphics_D3D11_CommonIndexBuffer_Reserve(int bytes);
int Graphics_D3D11_CommonVertexBuffer_Release();
int Graphics_D3D11_CommonIndexBuffer_Release();
// Caller vertices (type 0-6) drawn at once; the caller has flushed the batch
// and prepared the draw. 0, or -1 without drawing when the type, count or
// pointer is bad, a common buffer cannot be grown or mapped, or the
// vertex-type-5 programs cannot be set up.
int Graphics_D3D11_CommonVertexBuffer_Draw(int vertexType, int topology, const void* vertices, int count,
                                           int bindLibraryShader);
// The indexed twin: 16-bit (57) or 32-bit (42) indices; another format
// counts 0 bytes per index.
int Graphics_D3D11_CommonVertexBuffer_DrawIndexed(int vertexType, int topology, const void* vertices,
                                                  int vertexCount, const void* indices, int indexCount,
                                                  host::DXGI_FORMAT indexFormat, int bindLibraryShader);

// Tests: how many flushes were asked for (every setter's change asks).
int& D3D11VertexBatchFlushRequestsForTesting();

}  // namespace VuDav
