// One model's begin and end on Direct3D 11: lights and fog brought up to
// date, the model's depth and raster states, the 3-D matrices applied and
// then marked stale, the 2-D draw's cached choices spoiled so the next 2-D
// draw sets them again; the end gives the front end's world matrix back.
#include "vudav/d3d11/d3d11_model_draw.h"
#include "vudav/d3d11/d3d11_shader_constant.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/light.h"
#include "vudav/graphics/transform.h"
#include "vudav/model/model_draw_common.h"

namespace VuDav {

int Graphics_D3D11_Model_BeginDraw(MODEL* model) {
    if (!model) return 0;
    const MODEL& m = *model;
    FlushDrawBatch();
    RefreshLightState();
    ModelDrawValues.WorldIsIdentity = 0;
    Graphics_D3D11_StateCache_SetDepthEnable(m.DepthEnable);
    Graphics_D3D11_StateCache_SetDepthWriteEnable(m.DepthWrite);
    Graphics_D3D11_StateCache_SetDepthFunc(m.DepthFunc);
    Graphics_D3D11_StateCache_SetDepthBias(m.DepthBias);
    RefreshFogEnableState();
    for (int sampler = 0; sampler < 3; ++sampler) Graphics_D3D11_StateCache_SetMaxAnisotropy(m.MaxAnisotropy, sampler);
    Graphics_D3D11_StateCache_SetFillMode(m.Wireframe ? 2 : 3);

    const TRANSFORM_STATE& t = TransformState;
    const bool applied = t.Draw3DMode && t.WorldApplied && t.ViewApplied && t.ProjectionApplied;
    if (!applied && GraphicsSystemState.DeviceInUse) ApplyDraw3DMatrices(0);
    TransformState.WorldApplied = 0;
    TransformState.Draw3DMode = 0;

    // None of the draw modes 0-2 and the automatic alpha test: the next
    // 2-D draw finds both changed and applies its own.
    D3D11_STATE_CACHE& c = D3D11StateCache;
    c.DrawMode = 3;
    c.AlphaTestMode = -1;
    c.AlphaTestRef = 0;
    c.StateChanged = 1;
    c.TextureChanged = 1;
    Graphics_D3D11_StateCache_SetMultiplyAlphaToColor(m.MultiplyAlphaToColor);
    return 0;
}

int Graphics_D3D11_Model_EndDraw() { return Graphics_D3D11_StateCache_SetWorldMatrix(&TransformState.WorldF); }

int Graphics_D3D11_Platform_Model_BeginDraw(void* model) {
    return Graphics_D3D11_Model_BeginDraw(static_cast<MODEL*>(model));
}

}  // namespace VuDav
