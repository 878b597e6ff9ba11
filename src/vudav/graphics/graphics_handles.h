// The handle types graphics start-up registers and their entry records:
// 1 "Graph", 12 "Shader", 19 "ShaderConstantBuffer", 15 "VertexBuffer",
// 16 "IndexBuffer", 18 "ShadowMap". The graph entry grows with the graph
// handles; the others hold what their delete steps release.
#pragma once
#include <cstdint>

#include "vudav/base/handle.h"
#include "vudav/base/vector_math.h"
#include "vudav/graphics/graph_handle.h"

namespace VuDav {

struct SHADER_ENTRY {
    HANDLE_ENTRY_HEADER Header;
    int Kind;  // 0 vertex, 1 pixel, 2 geometry
    void* Code;
    int CodeSize;
    void* DeviceObject;
};

struct SHADER_CONSTANT_BUFFER_ENTRY {
    HANDLE_ENTRY_HEADER Header;
    void* DeviceObject;
};

// Vertex (15) and index (16) buffers.
struct BUFFER_HANDLE_ENTRY {
    HANDLE_ENTRY_HEADER Header;
    void* Data;  // the storage behind the record (the entry is made large enough)
    int UnitCount;
    int UnitSize;
    void* DeviceObject;
};

struct SHADOW_MAP_ENTRY {
    HANDLE_ENTRY_HEADER Header;
    FLOAT3 LightDirection;
    FLOAT4X4 LightViewMatrix;
    FLOAT4X4 LightViewMatrixUsed;
    float Param0, Param1;
    int BlurSize;
    int Drawing;
    void* DeviceObject;
};

// Registers the six types in the order 1, 12, 19, 15, 16, 18; on a failure
// unregisters what it registered. 0 or -1.
int InitializeGraphicsHandleTypes();
// Unregisters them in the order 18, 15, 16, 12, 19, 1. 0.
int TerminateGraphicsHandleTypes();
// The type numbers in the order of the last registration and of the last
// unregistration (for tests of the order).
const int* GetGraphicsHandleTypeOrder(int terminating, int* count);

}  // namespace VuDav
