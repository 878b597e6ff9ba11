// The Direct3D 9 back end's draw preparation and vertex batch: 2-D draws
// append their vertices to fixed system-memory arrays that leave in one
// DrawPrimitiveUP per flush; the scene is opened lazily; the per-draw
// parameters the blend applier reads are cached here and the device state is
// brought in line with the front end's draw state once per change of the
// set-up flags a draw passes. Main thread only (a loading thread's flush is
// handed to the main thread).
#pragma once
#include <cstdint>

#include "host/d3d9/d3d9.h"

namespace VuDav {

// The set-up flags a draw passes to the preparation.
enum : int {
    D3D9_SETUP_TRANSPARENT = 0x1,
    D3D9_SETUP_WHOLE_PIXELS = 0x2,
    D3D9_SETUP_GOURAUD = 0x8,
    D3D9_SETUP_CALLER_VERTICES = 0x10,
    D3D9_SETUP_VERTEX_COLOR = 0x20,
    D3D9_SETUP_VERTEX_ALPHA = 0x40,
    D3D9_SETUP_FOG = 0x80,
    D3D9_SETUP_NO_BLEND_PARAMS = 0x100,
    D3D9_SETUP_LIGHTING = 0x200,
    D3D9_SETUP_SPECULAR = 0x400,
    D3D9_SETUP_DEPTH_3D = 0x800,
    D3D9_SETUP_ADDRESS_FROM_FRONT = 0x1000,
    D3D9_SETUP_KEEP_USER_SHADERS = 0x2000,
    D3D9_SETUP_CULL_FROM_FRONT = 0x4000,
    D3D9_SETUP_GRAPH = 0x8000,
    D3D9_SETUP_GRAPH_ALPHA = 0x10000,
    D3D9_SETUP_GRAPH_ALPHA_TEST = 0x20000,
};

// One row per (3-D flag x 3 + texture-stage count): vertex format id,
// stride, the most vertices one array holds (0: not used).
struct D3D9_VERTEX_TYPE {
    int FormatId;
    int Stride;
    int MaxVertices;
};
extern const D3D9_VERTEX_TYPE D3D9_VERTEX_TYPE_TABLE[6];

inline constexpr int kD3D9ColorArrayBytes = 64512;
inline constexpr int kD3D9ArrayBytes = 65536;

struct D3D9_VERTEX_BATCH {
    int Is3D;
    int VertexCount;
    int StageCount;     // 0 colour only, 1 one texture, 2 texture and blend texture
    int PrimitiveType;  // 1 point list .. 6 triangle fan
    std::uint32_t DrawColor;  // A8R8G8B8 of 2-D vertices
    int DrawNothing;          // the blend-graph set-up draws nothing: the full flush drops
    std::uint8_t* WritePointer;
    std::uint8_t* Arrays[5];  // (0,0) (0,1) (0,2) (1,0) (1,1); the two 3-D kinds share one
};
extern D3D9_VERTEX_BATCH D3D9VertexBatch;

// What the preparation keeps besides the blend request (D3D9BlendParams):
// the last set-up flags (0 forces the next preparation) and the blend
// texture's size with its reciprocals.
struct D3D9_DRAW_PARAMS {
    int LastSetupFlags;
    float BlendTextureWidth, BlendTextureHeight;
    float BlendTextureInvWidth, BlendTextureInvHeight;
};
extern D3D9_DRAW_PARAMS D3D9DrawParams;

// ---- batch and scene ----
// Fills the arrays' constant members, points the batch at them and sets
// the draw parameters' and the batch's start values.
void Graphics_D3D9_InitializeDrawState();
// The start-up's one point at the origin, which the first flush draws.
void Graphics_D3D9_ResetBatchToStartPoint();
void Graphics_D3D9_BeginScene();
// The device's answer, or 1 with no scene open (0 without a Direct3D object).
int Graphics_D3D9_EndScene();
// Draws and empties the batch; 0, or -1 without a device. async: the flush
// runs on the main thread and its result comes back.
int Graphics_D3D9_FlushVertexBatch(int async);
// Room for `vertices` more vertices of primitive type `type` (a list kind)
// in the 2-D batch, flushing first (without the end-request and draw-nothing
// checks) when the batch holds another type, is 3-D or would reach its
// array's limit; the place to write them, the count already advanced. Null
// without a device or for a count no array holds.
std::uint8_t* Graphics_D3D9_BatchAppend(int type, int vertices);
// Full flushes asked for (each call counts, whatever it drew).
int& D3D9VertexBatchFlushCallsForTesting();

// ---- draw parameters (0, or -1 without a device) ----
int Graphics_D3D9_SetDrawTexture(void* texture);
int Graphics_D3D9_SetBlendTexture(void* texture, int width, int height);
int Graphics_D3D9_SetBlendGraphParams(int kind, const int* params);
int Graphics_D3D9_SetBlendStateParams(int blendMode, const int* customBlend, int graphAlphaTest, int graphAlphaBlend);
int Graphics_D3D9_SetAlphaTestParams(int mode, int reference);
int Graphics_D3D9_SetShaderVariantSwitch(int on);
int Graphics_D3D9_SetKeepTargetAlpha(int on);
int Graphics_D3D9_SetUseDiffuseColor(int on);
int Graphics_D3D9_SetUseDiffuseAlpha(int on);

// ---- preparation ----
int Graphics_D3D9_PrepareDraw(int flags);
// The key test: prepares when the front end's draw state or the device
// state changed, or the flags differ from the last ones. 1 when it prepared.
int Graphics_D3D9_PrepareDrawIfNeeded(int flags);
// Preparations run (tests).
int& D3D9PrepareDrawCallsForTesting();

// The 2-D vertex colour from the draw brightness (red, green, blue) and the
// blend mode; 0.
int Graphics_D3D9_RefreshDrawVertexColor(int red, int green, int blue);
// The whole device state again under the force flag, the ten blend values
// and one preparation; -1 without a device.
int Graphics_D3D9_RefreshGraphicsDeviceState();

// The front end's switches the preparation reads that its draw state does
// not hold yet (font tinting, shader variant, keep-target-alpha, the 2-D
// transform); all 0 until their owners set them.
struct D3D9_FRONT_SWITCHES {
    int ForceVertexColor;
    int ShaderVariant;
    int KeepTargetAlpha;
};
extern D3D9_FRONT_SWITCHES D3D9FrontSwitches;

}  // namespace VuDav
