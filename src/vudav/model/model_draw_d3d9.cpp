// One model's begin on Direct3D 9: the constant areas of the library and
// the model renderer, the masked draw held open, lights and fog brought up
// to date, the model's depth and raster states, the 3-D matrices applied
// and then marked stale, and the 2-D draw's cached choices spoiled so the
// next 2-D draw sets them again.
#include <algorithm>

#include "vudav/d3d9/d3d9_model_draw.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_shader_constant.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/light.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model_draw_common.h"

namespace VuDav {

namespace {

constexpr int kVertexFloat = 0, kPixelFloat = 3;
constexpr int kLibraryArea = 0, kModelArea = 2;

// The front end's 3-D matrices are on the device: its 3-D mode holds and
// nothing has been loaded over them since (a 2-D draw loads its own
// projection without leaving the mode).
bool Draw3DMatricesApplied() {
    const TRANSFORM_STATE& t = TransformState;
    return t.Draw3DMode && t.WorldApplied && t.ViewApplied && t.ProjectionApplied;
}

}  // namespace

void Graphics_D3D9_Model_SetMatrixRegisters(const float* matrices, int count) {
    if (!matrices || count <= 0) return;
    count = std::min(count, kModelMaxDrawMatrices);
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, kVertexFloat, kModelArea, kModelFirstMatrixRegister,
                                     matrices, count * 3, 1);
}

int Graphics_D3D9_Model_BeginDraw(MODEL* model) {
    if (!model) return 0;
    const MODEL& m = *model;
    Graphics_D3D9_ShaderConstant_SetUseAreaMask(&D3D9ShaderConstants, 1 << kLibraryArea | 1 << kModelArea);
    if (IsScreenMaskActive() && !IsScreenMaskDrawPending()) OpenPendingScreenMaskDraw();
    FlushDrawBatch();
    RefreshLightState();
    ModelDrawValues.WorldIsIdentity = 0;
    Graphics_D3D9_BeginScene();

    Graphics_D3D9_StateCache_SetDepthEnable(m.DepthEnable);
    Graphics_D3D9_StateCache_SetDepthWriteEnable(m.DepthWrite);
    Graphics_D3D9_StateCache_SetDepthFunc(m.DepthFunc);
    Graphics_D3D9_StateCache_SetDepthBias(m.DepthBias);
    Graphics_D3D9_StateCache_SetShadeMode(2);  // Gouraud
    RefreshFogEnableState();
    for (int sampler = 0; sampler < 3; ++sampler) Graphics_D3D9_StateCache_SetMaxAnisotropy(m.MaxAnisotropy, sampler);
    Graphics_D3D9_StateCache_SetFillMode(m.Wireframe ? 2 : 3);

    if (!Draw3DMatricesApplied() && GraphicsSystemState.DeviceInUse) ApplyDraw3DMatrices(0);
    // The meshes load their own world matrices.
    TransformState.WorldApplied = 0;
    TransformState.Draw3DMode = 0;

    // None of the draw modes 0-2 and the set-up's own alpha test: the next
    // 2-D draw finds both changed and applies its own.
    D3D9_STATE_CACHE& c = D3D9StateCache;
    c.DrawMode = 3;
    D3D9_BLEND_PARAMS& p = D3D9BlendParams;
    p.Request.AlphaTestMode = -1;
    p.Request.AlphaTestRef = 0;
    p.BlendDirty = 1;
    c.StateChanged = 1;

    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    const float register22[4] = {m.MultiplyAlphaToColor ? 1.0f : 0.0f, static_cast<float>(s.AdditiveColor[0]) / 255.0f,
                                 static_cast<float>(s.AdditiveColor[1]) / 255.0f,
                                 static_cast<float>(s.AdditiveColor[2]) / 255.0f};
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, kPixelFloat, kLibraryArea, 22, register22, 1, 1);
    return 0;
}

int Graphics_D3D9_Platform_Model_BeginDraw(void* model) {
    return Graphics_D3D9_Model_BeginDraw(static_cast<MODEL*>(model));
}

}  // namespace VuDav
