/*
 * Builds, at compile time, the one Direct3D 11 backend record: a table of function pointers
 * through which the graphics front end reaches the device code for setup, state, masks, models,
 * lights, fog, matrices, drawing, render targets, shaders, buffers and readback. MakeRecord fills
 * the device-lifetime and state entries around a given initialize function. MakeDrawingRecord
 * builds on it with the drawing entries, using captureless lambdas where the front end's signature
 * differs from the device function's by argument order, dropped arguments or a fixed extra
 * argument. The finished record is a constant, and both getters hand out its address. The two
 * small helpers answer capability and vertex-colour requests from the device's shared records.
 */
#include "vudav/d3d11/d3d11_backend.h"

#include "vudav/d3d11/d3d11_draw_graph.h"
#include "vudav/d3d11/d3d11_filter.h"
#include "vudav/d3d11/d3d11_draw_quad.h"
#include "vudav/d3d11/d3d11_draw_shape.h"
#include "vudav/d3d11/d3d11_draw_rotated.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_mask.h"
#include "vudav/d3d11/d3d11_model_buffers.h"
#include "vudav/d3d11/d3d11_model_draw.h"
#include "vudav/d3d11/d3d11_readback.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_shader_constant.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

namespace {

// Copies from the D3D11DeviceCaps record at call time; caps must not be null. BlendOperations
// reports the subtract-blend flag and NonPowerOfTwoConditional is always 0.
int GetCaps(GRAPHICS_DEVICE_CAPS* caps) {
    const D3D11_DEVICE_CAPS_RECORD& c = D3D11DeviceCaps;
    caps->MaxTextureWidth = c.MaxTextureWidth;
    caps->MaxTextureHeight = c.MaxTextureHeight;
    caps->PowerOfTwoTextures = c.PowerOfTwoRequired;
    caps->SquareTextures = c.SquareOnly;
    caps->RenderTargetCount = c.RenderTargetCount;
    caps->BlendOperations = c.SubtractBlend;
    caps->NonPowerOfTwoConditional = 0;
    return 0;
}

// The draw brightness with the blend parameter as alpha (opaque in mode 0),
// in the device's colour order, for every batched vertex.
int RefreshDrawVertexColor(int red, int green, int blue) {
    // Blend mode 0 forces full alpha; any other mode uses the blend parameter as alpha.
    const int alpha = GraphicsDrawState.BlendMode != 0 ? GraphicsDrawState.BlendParam : 255;
    // Each channel keeps its low 8 bits: red 255, green 128, blue 0 with parameter 128 in a
    // nonzero mode gives 0x80FF8000, and a channel of 256 would wrap to 0.
    D3D11VertexBatch.VertexColor = static_cast<std::uint32_t>(alpha & 0xFF) << 24 |
                                   static_cast<std::uint32_t>(red & 0xFF) << 16 |
                                   static_cast<std::uint32_t>(green & 0xFF) << 8 | static_cast<std::uint32_t>(blue & 0xFF);
    return 0;
}

// constexpr so the record can be built during constant initialization; Initialize comes from the
// caller, and every entry not set here stays null from value initialization.
constexpr GRAPHICS_BACKEND MakeRecord(int (*initialize)(int, int, int)) {
    GRAPHICS_BACKEND b{};
    b.Name = "Direct3D 11";
    b.ApiType = GRAPHICS_API_TYPE_D3D11;
    b.Initialize = initialize;
    b.Terminate = Graphics_D3D11_Shutdown;
    // IsDeviceCreated and IsGraphicsDeviceCreated map to the same query.
    b.IsDeviceCreated = D3D11_IsDeviceCreated;
    b.CompleteSetup = Graphics_D3D11_CompleteSetup;
    b.GetDeviceCaps = GetCaps;
    b.IsGraphicsDeviceCreated = D3D11_IsDeviceCreated;
    b.ReleaseGraphicsDeviceObjects = Graphics_D3D11_ReleaseDeviceObjects;
    b.Graphics_Platform_ResetGraphicsSystem = Graphics_D3D11_ResetGraphicsSystem;
    // The front end's default-state setup is the state cache's initializer.
    b.SetupDeviceDefaultState = Graphics_D3D11_StateCache_Initialize;
    b.Graphics_Platform_Mask_ReleaseTexturesForResize = Graphics_D3D11_Mask_ReleaseTexturesForResize;
    b.Graphics_Platform_Mask_CreateTextures = Graphics_D3D11_Mask_CreateTextures;
    b.Graphics_Platform_Mask_InitializeTextures = Graphics_D3D11_Mask_InitializeTextures;
    b.Graphics_Platform_Mask_BeginDraw = Graphics_D3D11_Mask_BeginDraw;
    b.Graphics_Platform_Mask_ApplyToDrawTarget = Graphics_D3D11_Mask_ApplyToDrawTarget;
    b.Graphics_Platform_Mask_FillImageTexture = Graphics_D3D11_Mask_FillImageTexture;
    b.Graphics_Platform_Mask_SetUse = Graphics_D3D11_Mask_SetUse;
    b.Graphics_Platform_Mask_UpdateImageTextureRect = Graphics_D3D11_Mask_UpdateImageTextureRect;
    b.Graphics_Platform_Mask_ReleaseTextures = Graphics_D3D11_Mask_ReleaseTextures;
    b.Graphics_Platform_Model_CreateBuffer = Graphics_D3D11_Model_CreateBuffer;
    b.Graphics_Platform_Model_FillBuffer = Graphics_D3D11_Model_FillBuffer;
    b.Graphics_Platform_Model_ReleaseBuffer = Graphics_D3D11_Model_ReleaseBuffer;
    b.Graphics_Platform_Model_BeginDraw = Graphics_D3D11_Platform_Model_BeginDraw;
    b.Graphics_Platform_Model_DrawMesh = Graphics_D3D11_Platform_Model_DrawMesh;
    b.Graphics_Platform_Model_EndDraw = Graphics_D3D11_Model_EndDraw;
    b.Graphics_Platform_SetDrawMode = Graphics_D3D11_Platform_SetDrawMode;
    b.Graphics_Platform_SetTextureAddressUV = Graphics_D3D11_Platform_SetTextureAddressUV;
    b.Graphics_Platform_SetLight = Graphics_D3D11_Platform_SetLight;
    b.Graphics_Platform_SetLightEnable = Graphics_D3D11_Platform_SetLightEnable;
    b.Graphics_Platform_SetLighting = Graphics_D3D11_Platform_SetLighting;
    b.Graphics_Platform_SetFogColor = Graphics_D3D11_Platform_SetFogColor;
    b.Graphics_Platform_SetFogEnable = Graphics_D3D11_Platform_SetFogEnable;
    b.Graphics_Platform_RefreshFogEnable = Graphics_D3D11_RefreshFogEnable;
    b.Graphics_Platform_SetFogMode = Graphics_D3D11_Platform_SetFogMode;
    b.Graphics_Platform_SetFogStartEnd = Graphics_D3D11_Platform_SetFogStartEnd;
    b.Graphics_Platform_SetTextureTransform = Graphics_D3D11_Platform_SetTextureTransform;
    b.Graphics_Platform_SetViewMatrix = Graphics_D3D11_Platform_SetViewMatrix;
    b.Graphics_Platform_SetWorldMatrix = Graphics_D3D11_Platform_SetWorldMatrix;
    // The front end loads its 3-D matrices (and a model's world) through these.
    b.Graphics_Platform_ApplyViewMatrix = Graphics_D3D11_Platform_SetViewMatrix;
    b.Graphics_Platform_ApplyWorldMatrix = Graphics_D3D11_Platform_SetWorldMatrix;
    b.Graphics_Platform_SetDrawAdditiveColor = Graphics_D3D11_Platform_SetDrawAdditiveColor;
    b.Graphics_Platform_UpdateShadowMapParams = Graphics_D3D11_Platform_UpdateShadowMapParams;
    b.Graphics_Platform_UpdateShadowMapMatrices = Graphics_D3D11_Platform_UpdateShadowMapMatrices;
    return b;
}

// The record with every drawing entry built so far.
constexpr GRAPHICS_BACKEND MakeDrawingRecord() {
    // The three ints of the front end's initialize call are dropped; a captureless lambda converts
    // to a plain function pointer and so fits a constexpr record.
    GRAPHICS_BACKEND b = MakeRecord([](int, int, int) { return Graphics_D3D11_TrySetupDevice(); });
    b.Present = Graphics_D3D11_FlipScreen;
    b.RefreshGraphicsDeviceState = Graphics_D3D11_RefreshDeviceState;
    b.RefreshDrawVertexColor = RefreshDrawVertexColor;
    // Forwards the loading-thread flag with a fixed -1 as the first argument.
    b.RenderVertexBatch = [](int fromLoadingThread) { return Graphics_D3D11_FlushVertexBatch(-1, fromLoadingThread); };
    b.CreateGraphTextures = Graphics_D3D11_CreateGraphTextures;
    b.ReleaseGraphTextures = Graphics_D3D11_ReleaseGraphTextures;
    b.Graphics_Platform_TransferImageToGraph = Graphics_D3D11_TransferImageToGraph;
    // The front end asks about one image at a time (the alpha image in a
    // call of its own): 1 when it must become plain pixels first.
    b.Graphics_Platform_CheckImageNeedsConversion = [](GRAPH_SHARED_IMAGE* image, const BASEIMAGE* source,
                                                       const BASEIMAGE*) {
        int needs = 0;
        // Only the main image's colour-format kind decides; the alpha image is ignored and a null
        // source answers 0.
        if (source) Graphics_D3D11_CheckImageNeedsConversion(image, source->ColorFormat.Kind, &needs, -1, nullptr);
        return needs;
    };
    b.Graphics_Platform_DrawGraphAt = Graphics_D3D11_DrawGraphAt;
    b.Graphics_Platform_DrawGraphStretched = Graphics_D3D11_DrawGraphStretched;
    b.Graphics_Platform_DrawGraphQuadF = Graphics_D3D11_DrawGraphQuadF;
    b.Graphics_Platform_DrawGraphRotated = Graphics_D3D11_DrawGraphRotated;
    b.Graphics_Platform_DrawGraphRotatedFast = Graphics_D3D11_DrawGraphRotatedFast;
    b.Graphics_Platform_DrawGraphQuadList = Graphics_D3D11_DrawGraphQuadList;
    b.Graphics_Platform_Draw2DQuadF = Graphics_D3D11_Draw2DQuadF;
    b.Graphics_Platform_Draw2DFillBox = Graphics_D3D11_Draw2DFillBox;
    b.Graphics_Platform_Draw2DLineBox = Graphics_D3D11_Draw2DLineBox;
    b.Graphics_Platform_Draw2DLine = Graphics_D3D11_Draw2DLine;
    b.Graphics_Platform_DrawPrimitive2D = Graphics_D3D11_DrawPrimitive2D;
    b.Graphics_Platform_Draw2DTriangle = Graphics_D3D11_Draw2DTriangle;
    b.Graphics_Platform_Draw2DCircle = Graphics_D3D11_Draw2DCircle;
    b.Graphics_Platform_Draw2DOval = Graphics_D3D11_Draw2DOval;
    b.Graphics_Platform_Draw2DCircleThick = Graphics_D3D11_Draw2DCircleThick;
    b.Graphics_Platform_Draw2DOvalThick = Graphics_D3D11_Draw2DOvalThick;
    // The rectangle is dropped: the device call clears the draw targets without an area.
    b.Graphics_Platform_ClearDrawTarget = [](const host::RECT*) { return Graphics_D3D11_ClearDrawTargets(); };
    b.Graphics_Platform_FillGraphColor = Graphics_D3D11_FillGraphColor;
    b.Graphics_Platform_UpdateDrawTargetAlphaFlag = Graphics_D3D11_UpdateDrawTargetAlphaFlag;
    b.Graphics_Platform_EnsureSubBackBuffer = Graphics_D3D11_EnsureSubBackBuffer;
    b.Graphics_Platform_SetBlendGraph = Graphics_D3D11_SetBlendGraph;
    // The rectangle is dropped; the device call takes no argument.
    b.Graphics_Platform_ApplyDrawArea = [](const host::RECT*) { return Graphics_D3D11_ApplyDrawArea(); };
    b.Graphics_Platform_ChangeDrawTarget = [](int target, int face, int mip, GRAPH_ENTRY* newEntry,
                                              GRAPH_ENTRY* oldEntry) {
        return Graphics_D3D11_ChangeDrawTarget(target, face, mip, newEntry, oldEntry);
    };
    // After each draw-target change the front-screen timer is started.
    b.Graphics_Platform_AfterDrawTargetChange = Graphics_D3D11_StartFrontScreenTimer;
    b.Graphics_Platform_SetRenderTargetGraph = Graphics_D3D11_SetRenderTargetGraph;
    b.Graphics_Platform_ApplyProjectionMatrix = Graphics_D3D11_ApplyProjectionMatrix;
    b.Graphics_Platform_ApplyDepthBuffer = Graphics_D3D11_Platform_ApplyDepthBuffer;
    b.Graphics_Platform_CreateShaderHandleObject = Graphics_D3D11_Platform_CreateShaderHandleObject;
    b.Graphics_Platform_ReleaseShaderHandleObject = Graphics_D3D11_Platform_ReleaseShaderHandleObject;
    b.Graphics_Platform_GetShaderModelVersion = Graphics_D3D11_GetShaderModelVersion;
    // Vertex and index data go through the same device function.
    b.Graphics_Platform_SetVertexBufferData = Graphics_D3D11_Platform_SetBufferData;
    b.Graphics_Platform_SetIndexBufferData = Graphics_D3D11_Platform_SetBufferData;
    b.Graphics_Platform_ReleaseHandleBuffer = Graphics_D3D11_Platform_ReleaseHandleBuffer;
    b.Graphics_Platform_ReleaseConstantBufferHandle = Graphics_D3D11_Platform_ReleaseConstantBufferHandle;
    b.Graphics_Platform_ReleaseShadowMapObjects = Graphics_D3D11_Platform_ReleaseShadowMapObjects;
    // The new slot number is dropped.
    b.Graphics_Platform_OnShadowMapSlotChange = [](int) { return Graphics_D3D11_OnShadowMapSlotChange(); };
    // Reorders the arguments: the rectangle and image move to the front, and tileIndex comes
    // before tileCoordinates in the device call, the reverse of the front end's order.
    b.Graphics_Platform_LockDrawTargetRect = [](GRAPH_ENTRY* graph, int face, int mipLevel, const host::RECT* rect,
                                                BASEIMAGE* image, int tileCoordinates, int tileIndex) {
        return Graphics_D3D11_LockDrawTargetRect(rect, image, graph, face, mipLevel, tileIndex, tileCoordinates);
    };
    b.Graphics_Platform_UnlockDrawTargetRect = Graphics_D3D11_UnlockDrawTargetRect;
    b.Graphics_Platform_GetScreenPixel = Graphics_D3D11_GetScreenPixel;
    // The two int arguments after mipLevel are dropped; a null rectangle gives -1, otherwise its
    // four edges are passed one by one and the destination moves first.
    b.Graphics_Platform_CopyGraphRect = [](GRAPH_ENTRY* source, int sourceHandle, int face, int mipLevel, int, int,
                                           const host::RECT* rect, GRAPH_ENTRY* destination, int destX, int destY) {
        if (!rect) return -1;
        return Graphics_D3D11_CopyGraphRect(destination, source, sourceHandle, face, mipLevel, rect->left, rect->top,
                                            rect->right, rect->bottom, destX, destY);
    };
    // The graph filters run on the device once its built-in programs exist.
    Graphics_D3D11_Filter_FillBackend(&b);
    // Reads the pointer at call time, so the answer turns to 1 once the built-in transfer program
    // exists, though the record itself is constant.
    b.Graphics_Platform_ShadersAvailable = [] { return D3D11BuiltinShaders.TransferPixel != nullptr ? 1 : 0; };
    return b;
}
// Evaluated during compilation, so the record is complete before any dynamic initialization runs.
constexpr GRAPHICS_BACKEND kBackend = MakeDrawingRecord();

}  // namespace

// Both getters return the address of this same record.
const GRAPHICS_BACKEND* GetDirect3D11GraphicsBackend() { return &kBackend; }
const GRAPHICS_BACKEND* GetDirect3D11GraphicsBackendAsBuilt() { return &kBackend; }

// Only the first adapter decides the answer.
int IsDeviceRendererSoftware() { return DXGI_IsFirstAdapterSoftware(); }

}  // namespace VuDav
