#include "vudav/model/model_draw_common.h"

#include "vudav/graphics/backend_types.h"

namespace VuDav {

MODEL_DRAW_VALUES ModelDrawValues{};

void CountModelDrawCall() { ++ScreenSettings.DrawCallCount; }

int ModelListBaseVertex(const MODEL_TRIANGLE_LIST& list, const MODEL_TRIANGLE_LIST_BASE& base) {
    return list.Holder && list.Holder->Buffer ? 0 : base.BaseVertex;
}

void* ModelListVertexBuffer(const MODEL_TRIANGLE_LIST& list, const MODEL_TRIANGLE_LIST_BASE& base, int device) {
    if (list.Holder && list.Holder->Buffer) return list.Holder->Buffer;
    if (!base.VertexBuffer) return nullptr;
    // Direct3D 9 records hold {FVF code, vertex buffer, index buffer},
    // Direct3D 11 records {vertex buffer, index buffer}.
    return base.VertexBuffer->Objects[device == GRAPHICS_API_TYPE_D3D9 ? 1 : 0];
}

}  // namespace VuDav
