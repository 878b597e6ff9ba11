// The handle types graphics start-up registers and their entry records:
// 1 "Graph", 12 "Shader", 19 "ShaderConstantBuffer", 15 "VertexBuffer",
// 16 "IndexBuffer", 18 "ShadowMap". The graph entry grows with the graph
// handles; the others hold what their delete steps release.
#pragma once
#include <cstdint>

#include "vudav/base/handle.h"
#include "vudav/base/vector_math.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/graph_handle.h"

namespace VuDav {

// Registers the six types in the order 1, 12, 19, 15, 16, 18; on a failure
// unregisters what it registered. 0 or -1.
int InitializeGraphicsHandleTypes();
// Unregisters them in the order 18, 15, 16, 12, 19, 1. 0.
int TerminateGraphicsHandleTypes();
// The type numbers in the order of the last registration and of the last
// unregistration (for tests of the order).
const int* GetGraphicsHandleTypeOrder(int terminating, int* count);

}  // namespace VuDav
