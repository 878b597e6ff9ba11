/*
 * Builds the Direct3D 9 back end's entry table and runs the back end's life cycle. The table is a
 * GRAPHICS_BACKEND filled at compile time, partly with direct function addresses and partly with
 * small lambdas that drop, reorder or fix arguments, or add a return value of 0, to fit the front
 * end's signatures. Start-up goes library, DirectDraw 7 object, Direct3D object, device, depth
 * buffer, then the programmable-path objects; EndBackEnd and FailStart release them in close to
 * reverse order. A reset releases everything, adjusts the screen values, starts again and then
 * puts the render targets, states, graphs and front-end matrices back. The work is shared through
 * globals: D3D9DeviceData, D3D9DeviceSettings, ScreenSettings, the sub back buffer and the span
 * offsets.
 */
#include "vudav/d3d9/d3d9_backend.h"

#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_filter.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_format.h"
#include "vudav/d3d9/d3d9_graph_draw.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_mask.h"
#include "vudav/d3d9/d3d9_model_buffers.h"
#include "vudav/d3d9/d3d9_model_draw.h"
#include "vudav/d3d9/d3d9_model_shader.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/d3d9/d3d9_shader_code.h"
#include "vudav/d3d9/d3d9_shape.h"
#include "vudav/d3d9/d3d9_shader_constant.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_targets.h"
#include "vudav/d3d9/d3d9_upload.h"
#include "vudav/d3d9/d3d9_vertex_decl.h"
#include "vudav/d3d9/d3d9_present.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// Zero until CreateSubBackBuffer fills it; EndBackEnd releases and nulls its surface and texture,
// so a later start makes a new one.
D3D9_SUB_BACK_BUFFER D3D9SubBackBuffer{};
// Zero until CompleteSetup calibrates both offsets.
D3D9_SPAN_END_OFFSETS D3D9SpanEndOffsets{};

namespace {

using namespace host;

// Nulling the pointer matters because several release paths can reach the same field (FailStart,
// then EndBackEnd on a later reset); a null pointer is only reset to null.
template <typename T>
void ReleaseAndForget(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Only 32 selects default colour type 1 for memory images; 16 or any other depth selects 0.
void SetColorDepth(int depth) {
    ScreenSettings.ColorBitDepth = depth;
    MemImg_SetDefaultColorType(depth == 32 ? 1 : 0);
}

// The start sequence's failure path, in its order.
int FailStart() {
    // The depth buffer goes before the device and the device before the Direct3D object that made
    // it; returning -1 lets each failing step write `return FailStart();`.
    ReleaseAndForget(D3D9DeviceData.DepthBuffer);
    Graphics_D3D9_ReleaseDeviceObject();
    // The state cache's open-scene flag is cleared together with the device, so it does not report
    // a scene on a device that is gone.
    D3D9StateCache.SceneOpen = 0;
    Graphics_D3D9_ReleaseDirect3DObject();
    Graphics_D3D9_FreeLibrary();
    ReleaseDirectDraw7();
    return -1;
}

// The three arguments are ignored; the device must exist before the state cache can set its
// default states, so a failed setup returns -1 without touching the cache.
int Initialize(int, int, int) {
    if (Graphics_D3D9_TrySetupDevice() < 0) return -1;
    return Graphics_D3D9_StateCache_Initialize() < 0 ? -1 : 0;
}

// Copies only what start-up has already measured; it always returns 0 and expects a non-null caps.
int GetDeviceCaps(GRAPHICS_DEVICE_CAPS* caps) {
    const D3D9_DEVICE_SETTINGS& s = D3D9DeviceSettings;
    caps->MaxTextureWidth = D3D9DeviceData.MaxTextureWidth;
    caps->MaxTextureHeight = D3D9DeviceData.MaxTextureHeight;
    caps->PowerOfTwoTextures = s.PowerOfTwoRequired;
    caps->SquareTextures = s.SquareOnly;
    caps->RenderTargetCount = s.RenderTargetCount;
    caps->BlendOperations = s.SubtractBlend;
    caps->NonPowerOfTwoConditional = s.NonPowerOfTwoConditional;
    return 0;
}

// Both stages must reach a level: VS 3.0 with PS 2.0 falls to the 2.0 test and gives 200 only when
// VertexShader20 is also set; without a device the answer is 0.
int ShaderModelVersion() {
    const D3D9_DEVICE_DATA& d = D3D9DeviceData;
    if (!d.Device) return 0;
    if (d.VertexShader30 && d.PixelShader30) return 300;
    return d.VertexShader20 && d.PixelShader20 ? 200 : 0;
}

// The screen mask's surface is released before the device objects it was made on.
void ReleaseGraphicsDeviceObjectsEntry() {
    ReleaseScreenMaskSurface();
    Graphics_D3D9_ReleaseDeviceObjects();
}

// The screen mask's nine operations.
constexpr void AddMaskEntries(GRAPHICS_BACKEND& b) {
    b.Graphics_Platform_Mask_ReleaseTexturesForResize = &Graphics_D3D9_Mask_KeepPreviousTextures;
    b.Graphics_Platform_Mask_CreateTextures = &Graphics_D3D9_Mask_CreateTextures;
    b.Graphics_Platform_Mask_InitializeTextures = &Graphics_D3D9_Mask_InitializeTextures;
    b.Graphics_Platform_Mask_BeginDraw = &Graphics_D3D9_Mask_BeginDraw;
    b.Graphics_Platform_Mask_ApplyToDrawTarget = &Graphics_D3D9_Mask_ApplyToDrawTarget;
    b.Graphics_Platform_Mask_FillImageTexture = &Graphics_D3D9_Mask_FillImageTexture;
    b.Graphics_Platform_Mask_SetUse = &Graphics_D3D9_Mask_SetUse;
    b.Graphics_Platform_Mask_UpdateImageTextureRect = &Graphics_D3D9_Mask_UpdateImageTextureRect;
    b.Graphics_Platform_Mask_ReleaseTextures = &Graphics_D3D9_Mask_ReleaseTextures;
}

// Graph textures, transfers, read-back, draw targets and the state entries.
constexpr void AddTargetEntries(GRAPHICS_BACKEND& b) {
    b.CreateGraphTextures = &Graphics_D3D9_CreateGraphTextures;
    b.ReleaseGraphTextures = &Graphics_D3D9_ReleaseGraphTextures;
    b.Graphics_Platform_CanUseAsRenderTarget = &Graphics_D3D9_CanUseAsRenderTarget;
    b.Graphics_Platform_TransferImageToGraph = &Graphics_D3D9_TransferImageToGraph;
    // The front end asks about one image at a time: 1 when it must become
    // plain pixels first.
    b.Graphics_Platform_CheckImageNeedsConversion = [](GRAPH_SHARED_IMAGE* image, const BASEIMAGE* source,
                                                       const BASEIMAGE*) {
        int needs = 0;
        if (image && source)
            Graphics_D3D9_CheckImageNeedsConversion(image, source->ColorFormat.Kind, &needs, -1, nullptr);
        return needs;
    };
    b.Graphics_Platform_FillGraphColor = &Graphics_D3D9_FillGraphColor;
    // The adapter drops the second, third, fifth and sixth arguments and moves the mip level from
    // fourth place to last.
    b.Graphics_Platform_CopyGraphRect = [](GRAPH_ENTRY* source, int, int surface, int mipLevel, int, int,
                                           const host::RECT* sourceRect, GRAPH_ENTRY* destination, int destX,
                                           int destY) {
        return Graphics_D3D9_CopyGraphRect(source, surface, sourceRect, destination, destX, destY, mipLevel);
    };
    b.Graphics_Platform_GetScreenPixel = &Graphics_D3D9_GetScreenPixel;
    // The order changes: the rectangle and output image come first, a fixed 1 goes in fifth place,
    // and the tile index comes before the tile coordinates.
    b.Graphics_Platform_LockDrawTargetRect = [](GRAPH_ENTRY* graph, int surface, int mipLevel, const host::RECT* rect,
                                                BASEIMAGE* locked, int tileCoordinates, int tileIndex) {
        return Graphics_D3D9_LockDrawTargetRect(rect, locked, graph, surface, 1, mipLevel, tileIndex,
                                                tileCoordinates);
    };
    b.Graphics_Platform_UnlockDrawTargetRect = &Graphics_D3D9_UnlockDrawTargetRect;
    b.Graphics_Platform_CopyMovieFrameToGraph = &Graphics_D3D9_CopyMovieFrameToGraph;
    b.Graphics_Platform_ClearDrawTarget = &Graphics_D3D9_ClearDrawTargetRect;
    b.Graphics_Platform_UpdateDrawTargetAlphaFlag = &Graphics_D3D9_UpdateDrawTargetAlphaFlag;
    // The new target's handle is used only to look up a shadow map entry; the third argument is
    // dropped.
    b.Graphics_Platform_ChangeDrawTarget = [](int newTarget, int oldSurface, int, GRAPH_ENTRY* newEntry,
                                              GRAPH_ENTRY* oldEntry) {
        return Graphics_D3D9_ChangeDrawTarget(oldSurface, newEntry, oldEntry, GetShadowMapEntry(newTarget));
    };
    b.Graphics_Platform_AfterDrawTargetChange = &Graphics_D3D9_UpdateFrontScreenTimer;
    // The fourth argument is dropped.
    b.Graphics_Platform_SetRenderTargetGraph = [](int slot, int graph, int surface, int) {
        return Graphics_D3D9_SetRenderTargetGraph(slot, graph, surface);
    };
    b.Graphics_Platform_ApplyDepthBuffer = &Graphics_D3D9_ApplyDrawTargetDepthBuffer;
    b.Graphics_Platform_ApplyDrawArea = &Graphics_D3D9_ApplyDrawArea;
    b.Graphics_Platform_ApplyProjectionMatrix = &Graphics_D3D9_ApplyProjectionMatrix;
    b.Graphics_Platform_SetBlendGraph = &Graphics_D3D9_SetBlendGraph;
    b.Graphics_Platform_SetDrawAdditiveColor = &Graphics_D3D9_SetDrawAdditiveColor;
    b.Graphics_Platform_EnsureSubBackBuffer = &Graphics_D3D9_EnsureSubBackBuffer;
    b.Present = &Graphics_D3D9_PresentScreen;
    b.Graphics_Platform_SetVertexBufferData = &Graphics_D3D9_SetVertexBufferData;
    b.Graphics_Platform_SetIndexBufferData = &Graphics_D3D9_SetIndexBufferData;
    b.Graphics_Platform_ReleaseHandleBuffer = &Graphics_D3D9_ReleaseHandleBuffer;
    b.Graphics_Platform_Model_NoVertexBuffers = &Graphics_D3D9_Model_NoVertexBuffers;
    b.Graphics_Platform_Model_CreateBuffer = &Graphics_D3D9_Model_CreateBuffer;
    b.Graphics_Platform_Model_FillBuffer = &Graphics_D3D9_Model_FillBuffer;
    b.Graphics_Platform_Model_ReleaseBuffer = &Graphics_D3D9_Model_ReleaseBuffer;
    b.Graphics_Platform_Model_BeginDraw = &Graphics_D3D9_Platform_Model_BeginDraw;
    b.Graphics_Platform_Model_DrawMesh = &Graphics_D3D9_Platform_Model_DrawMesh;
    b.Graphics_Platform_CreateShaderHandleObject = &Graphics_D3D9_CreateShaderHandleObject;
    b.Graphics_Platform_ReleaseShaderHandleObject = &Graphics_D3D9_ReleaseShaderHandleObject;
    b.Graphics_Platform_UpdateShadowMapParams = &Graphics_D3D9_UpdateShadowMapParams;
    b.Graphics_Platform_UpdateShadowMapMatrices = &Graphics_D3D9_UpdateShadowMapMatrices;
    // The slot number is dropped; the back end reacts to any slot change the same way.
    b.Graphics_Platform_OnShadowMapSlotChange = [](int) { return Graphics_D3D9_OnShadowMapSlotChange(); };
    b.Graphics_Platform_ReleaseShadowMapObjects = &Graphics_D3D9_ReleaseShadowMapObjects;
    b.Graphics_Platform_SetLightEnable = &Graphics_D3D9_Platform_SetLightEnable;
    b.Graphics_Platform_SetLight = &Graphics_D3D9_Platform_SetLight;
    b.Graphics_Platform_SetLighting = &Graphics_D3D9_StateCache_SetLighting;
    // The state-cache setters return nothing, so these lambdas add the 0 the table expects.
    b.Graphics_Platform_SetDrawMode = [](int mode) {
        Graphics_D3D9_StateCache_SetDrawMode(mode);
        return 0;
    };
    b.Graphics_Platform_SetFogColor = [](std::uint32_t color) {
        Graphics_D3D9_StateCache_SetFogColor(color);
        return 0;
    };
    b.Graphics_Platform_SetFogEnable = [](int on) {
        Graphics_D3D9_StateCache_SetFogEnable(on);
        return 0;
    };
    b.Graphics_Platform_SetFogMode = [](int mode) {
        Graphics_D3D9_StateCache_SetFogVertexMode(mode);
        return 0;
    };
    b.Graphics_Platform_SetFogStartEnd = [](float start, float end) {
        Graphics_D3D9_StateCache_SetFogStartEnd(start, end);
        return 0;
    };
    // The second argument is fixed at -1.
    b.Graphics_Platform_SetMaxAnisotropy = [](int value) {
        Graphics_D3D9_StateCache_SetMaxAnisotropy(value, -1);
        return 0;
    };
    b.Graphics_Platform_SetTextureAddressUV = &Graphics_D3D9_Platform_SetTextureAddressUV;
    b.Graphics_Platform_SetTextureTransform = &Graphics_D3D9_Platform_SetTextureTransform;
    b.Graphics_Platform_SetViewMatrix = &Graphics_D3D9_Platform_SetViewMatrix;
    b.Graphics_Platform_SetWorldMatrix = &Graphics_D3D9_Platform_SetWorldMatrix;
    // The front end loads its 3-D matrices (and a model's world) through these.
    b.Graphics_Platform_ApplyViewMatrix = &Graphics_D3D9_Platform_SetViewMatrix;
    b.Graphics_Platform_ApplyWorldMatrix = &Graphics_D3D9_Platform_SetWorldMatrix;
    b.Graphics_Platform_RenewShaderSelection = [] {
        Graphics_D3D9_ModelShader_UpdateVariantBase();
        return 0;
    };
    b.ReleaseIdleGraphicsWorkObjects = &Graphics_D3D9_ReleaseIdleWorkObjects;
    b.Graphics_Platform_DrawGraphAt = &Graphics_D3D9_DrawGraphAt;
    b.Graphics_Platform_DrawGraphStretched = &Graphics_D3D9_DrawGraphStretched;
    b.Graphics_Platform_DrawGraphQuadF = &Graphics_D3D9_DrawGraphQuadF;
    b.Graphics_Platform_DrawGraphQuadList = &Graphics_D3D9_DrawGraphQuadList;
    // Any non-zero transparency flag becomes D3D9_SETUP_TRANSPARENT; the two ints before the tile
    // index are dropped.
    b.Graphics_Platform_DrawPrimitive2D = [](void* vertices, int count, int type, GRAPH_ENTRY* graph, int transFlag,
                                             int depthFlag, int, int, int tileIndex) {
        return Graphics_D3D9_DrawPrimitive2D(vertices, count, type, graph, transFlag ? D3D9_SETUP_TRANSPARENT : 0,
                                             depthFlag, tileIndex);
    };
    // The integer position and the last int are dropped; only the float position is drawn from.
    b.Graphics_Platform_DrawGraphRotatedFast = [](int, int, float fx, float fy, float scale, float angle,
                                                  GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int transFlag,
                                                  int turnX, int turnY, int) {
        return Graphics_D3D9_DrawGraphRotatedFast(fx, fy, scale, angle, graph, blendGraph, transFlag, turnX, turnY);
    };
    // Here the integer and float positions both pass on; only the last int is dropped.
    b.Graphics_Platform_DrawGraphRotated = [](int x, int y, float fx, float fy, double scale, double angle,
                                              GRAPH_ENTRY* graph, GRAPH_ENTRY* blendGraph, int transFlag, int turnX,
                                              int turnY, int) {
        return Graphics_D3D9_DrawGraphRotated(x, y, fx, fy, scale, angle, graph, blendGraph, transFlag, turnX, turnY);
    };
    b.Graphics_Platform_ReleaseSysMemPools = [] {
        Graphics_D3D9_ReleaseSysMemPools();
        return 0;
    };
}

// The filter module fills its entries first, so any field it shares with the assignments below is
// overwritten by them.
constexpr GRAPHICS_BACKEND MakeBackend() {
    GRAPHICS_BACKEND b{};
    Graphics_D3D9_Filter_FillBackend(&b);
    b.Name = "Direct3D 9";
    b.ApiType = GRAPHICS_API_TYPE_D3D9;
    b.Initialize = &Initialize;
    b.Terminate = &Graphics_D3D9_Shutdown;
    b.IsDeviceCreated = &D3D9_IsDeviceCreated;
    b.CompleteSetup = &Graphics_D3D9_CompleteSetup;
    b.GetDeviceCaps = &GetDeviceCaps;
    b.IsGraphicsDeviceCreated = &D3D9_IsDeviceCreated;
    b.Graphics_Platform_GetShaderModelVersion = &ShaderModelVersion;
    // The graph filters run as pixel programs while the built-in shaders do.
    b.Graphics_Platform_ShadersAvailable = [] { return D3D9DeviceSettings.ProgrammableShaders == 1 ? 1 : 0; };
    b.ReleaseGraphicsDeviceObjects = &ReleaseGraphicsDeviceObjectsEntry;
    b.SetGraphicsDialogBoxMode = &Graphics_D3D9_ApplyDialogBoxMode;
    b.CheckGraphicsDeviceLost = &Graphics_D3D9_CheckDeviceLost;
    b.Graphics_Platform_ResetGraphicsSystem = &Graphics_D3D9_ResetGraphicsSystem;
    b.RefreshGraphicsDeviceState = &Graphics_D3D9_RefreshGraphicsDeviceState;
    b.SetupDeviceDefaultState = &Graphics_D3D9_StateCache_Initialize;
    b.RenderVertexBatch = &Graphics_D3D9_FlushVertexBatch;
    b.RefreshDrawVertexColor = &Graphics_D3D9_RefreshDrawVertexColor;
    // The last two ints are dropped for both the circle and the oval.
    b.Graphics_Platform_Draw2DCircle = [](int x, int y, int r, std::uint32_t color, int fillFlag, int, int) {
        return Graphics_D3D9_Draw2DCircle(x, y, r, color, fillFlag);
    };
    b.Graphics_Platform_Draw2DCircleThick = &Graphics_D3D9_Draw2DCircleThick;
    b.Graphics_Platform_Draw2DOval = [](int x, int y, int rx, int ry, std::uint32_t color, int fillFlag, int, int) {
        return Graphics_D3D9_Draw2DOval(x, y, rx, ry, color, fillFlag);
    };
    b.Graphics_Platform_Draw2DOvalThick = &Graphics_D3D9_Draw2DOvalThick;
    b.Graphics_Platform_Draw2DFillBox = &Graphics_D3D9_Draw2DFillBox;
    b.Graphics_Platform_Draw2DLineBox = &Graphics_D3D9_Draw2DBoxOutline;
    b.Graphics_Platform_Draw2DLine = &Graphics_D3D9_Draw2DLine;
    b.Graphics_Platform_Draw2DTriangle = &Graphics_D3D9_Draw2DTriangle;
    b.Graphics_Platform_Draw2DQuadF = &Graphics_D3D9_Draw2DQuadF;
    // The target and mask entries are assigned last, so they take precedence over earlier
    // assignments of the same field.
    AddTargetEntries(b);
    AddMaskEntries(b);
    return b;
}

// Built once at compile time; GetDirect3D9GraphicsBackend hands out its address, so every caller
// shares this one table.
constexpr GRAPHICS_BACKEND kBackend = MakeBackend();

// The sub back buffer's format for the user screen image's pixel format.
D3DFORMAT UserScreenImageFormat() {
    struct Row {
        D3DFORMAT Candidates[3];
        int Fallback;  // index into the texture format table
    };
    static constexpr Row rows[] = {
        {{D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5}, 6},
        {{D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5}, 6},
        {{D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5}, 10},
        {{D3DFMT_X8B8G8R8, 0, 0}, 7},
        {{0, 0, 0}, 7},
    };
    const int pixelFormat = D3D9DeviceSettings.UserScreenImagePixelFormat;
    if (pixelFormat < 0 || pixelFormat > 4) return D3D9SubBackBuffer.Format;
    const Row& row = rows[pixelFormat];
    for (D3DFORMAT c : row.Candidates) {
        if (c && D3D9_CheckDeviceFormat(D3D9_AdapterInUse(), D3DDEVTYPE_HAL, D3D9DeviceData.ScreenFormat, 0,
                                        D3DRTYPE_TEXTURE, c) >= 0)
            return c;
    }
    return D3D9DeviceData.TextureFormats[row.Fallback];
}

}  // namespace

const GRAPHICS_BACKEND* GetDirect3D9GraphicsBackend() { return &kBackend; }

// Shader constants are set up only after the start sequence succeeds, with the area mask on from
// the start.
int Graphics_D3D9_TrySetupDevice() {
    // Built before any loading thread can ask for them.
    Graphics_D3D9_BuildFormatColorFormats();
    // A front-end request for no extended device is turned into the refusal flag before the first
    // device attempt, so the attempt uses the plain object.
    if (GraphicsSystemState.NoDirect3D9ExRequest) D3D9DeviceData.ExRefused = 1;
    if (Graphics_D3D9_StartBackEnd() < 0) return -1;
    Graphics_D3D9_ShaderConstant_Initialize(&D3D9ShaderConstants);
    Graphics_D3D9_ShaderConstant_SetUseAreaMask(&D3D9ShaderConstants, 1);
    return 0;
}

int Graphics_D3D9_StartBackEnd() {
    D3D9_DEVICE_SETTINGS& s = D3D9DeviceSettings;
    // HardwareReady is 0 through every failure path and becomes 1 only once all steps have
    // succeeded.
    s.HardwareReady = 0;
    if (Graphics_D3D9_LoadLibrary() < 0) return FailStart();
    // The FPU setting is handed over before the DirectDraw object is created.
    SetDirectDraw7FpuPreserve(D3D9DeviceSettings.FpuPreserve);
    if (CreateDirectDraw7() < 0) return FailStart();
    // The screen as the start-up began: the device attempts change it.
    const SCREEN_SETTINGS before = ScreenSettings;
    // Only a setup result of -2 repeats the loop, and each pass creates the Direct3D object again;
    // every other result returns.
    for (;;) {
        if (Graphics_D3D9_CreateDirect3DObject() != 0) return FailStart();
        const int setup = Graphics_D3D9_SetupDevice();
        // The extended device failed and is refused from now: again with
        // the plain object.
        if (setup == -2) continue;
        if (setup != 0) {
            if (!D3D9DeviceData.Device) {
                // No attempt made a device: the software renderer the front
                // end falls back to runs at the game's own size and depth,
                // not the last attempt's 1024 x 768 at 32 bits.
                ScreenSettings.Width = before.Width;
                ScreenSettings.Height = before.Height;
                ScreenSettings.RequestedWidth = before.RequestedWidth;
                ScreenSettings.RequestedHeight = before.RequestedHeight;
                SetColorDepth(before.ColorBitDepth);
            }
            return FailStart();
        }
        // A depth buffer failure goes through FailStart, which releases the depth buffer field
        // first.
        if (Graphics_D3D9_CreateDepthBuffer() != 0) return FailStart();
        Graphics_D3D9_Shader_CreateBase();
        // The declarations and volume texture are made only on the programmable path. A sub back
        // buffer is made up front only in full screen with a scaling mode in use.
        if (s.ProgrammableShaders) {
            Graphics_D3D9_VertexDecl_CreateAll();
            Graphics_D3D9_CreateMaxBrightnessVolumeTexture();
            if (IsGraphicsWindowMode() != 1 && GetFullScreenScalingModeInUse() != 0) Graphics_D3D9_CreateSubBackBuffer();
        }
        s.HardwareReady = 1;
        return 0;
    }
}

// Both offsets start at -0.5. If test 0 fails, Left becomes -0.1, and if test 1 then fails too,
// Left becomes 0. Right stays -0.5 in every case, and the result is always 0. The state cache is
// refreshed first so the tests draw with known states.
int Graphics_D3D9_CompleteSetup() {
    Graphics_D3D9_StateCache_Refresh();
    D3D9SpanEndOffsets.Left = -0.5f;
    D3D9SpanEndOffsets.Right = -0.5f;
    if (!Graphics_D3D9_CalibrationTestPasses(0)) {
        D3D9SpanEndOffsets.Left = -0.1f;
        if (!Graphics_D3D9_CalibrationTestPasses(1)) D3D9SpanEndOffsets.Left = 0.0f;
    }
    return 0;
}

// An existing surface returns 0 at once, so repeated calls do nothing. Pending vertex and model
// draws are flushed and the scene closed before the back buffer is copied and cleared.
int Graphics_D3D9_CreateSubBackBuffer() {
    D3D9_SUB_BACK_BUFFER& sub = D3D9SubBackBuffer;
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    D3D9_DEVICE_SETTINGS& s = D3D9DeviceSettings;
    if (sub.Surface) return 0;
    if (!d.Device) return -1;
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
    Graphics_D3D9_StateCache_EndScene();
    const int user = s.UserScreenImage != nullptr;
    // A user screen image forces multisampling off, so the texture branch below is always taken
    // for it.
    if (user) s.MultiSampleType = s.MultiSampleQuality = 0;
    sub.Texture = nullptr;
    if (s.MultiSampleType == 0 && s.MultiSampleQuality == 0) {
        int w = ScreenSettings.Width, h = ScreenSettings.Height;
        // Each side is rounded up separately: 800 x 600 becomes 1024 x 1024.
        if (s.PowerOfTwoTextures) {
            int pw = 1, ph = 1;
            while (pw < w) pw <<= 1;
            while (ph < h) ph <<= 1;
            w = pw;
            h = ph;
        }
        sub.Width = w;
        sub.Height = h;
        sub.Format = user ? UserScreenImageFormat() : d.ScreenFormat;
        // For a user image the texture is a plain texture with usage 0; otherwise it is a render
        // target in the screen format.
        if (D3D9_CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), 1, user ? 0 : D3DUSAGE_RENDERTARGET,
                               sub.Format, D3DPOOL_DEFAULT, &sub.Texture, nullptr) < 0) {
            // A texture failure is only logged here; without a user image the multisample-free
            // render target below is tried instead, because Surface is still null.
            sub.Texture = nullptr;
            AddLogFormatW(u"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                          static_cast<int>(d.ScreenFormat), w, h);
        } else if (D3D9_GetSurfaceLevel_ASync(sub.Texture, 0, &sub.Surface, 0) < 0) {
            sub.Surface = nullptr;
            AddLogW(u"サブバックバッファ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
            return -1;
        }
    }
    // The render-target path uses the unrounded screen size and the multisample settings. What is
    // already on the back buffer is copied into the sub surface before the back buffer is cleared
    // to 0.
    if (!user) {
        if (!sub.Surface) {
            if (D3D9_CreateRenderTarget(static_cast<UINT>(ScreenSettings.Width), static_cast<UINT>(ScreenSettings.Height),
                                        d.ScreenFormat, static_cast<D3DMULTISAMPLE_TYPE>(s.MultiSampleType),
                                        static_cast<DWORD>(s.MultiSampleQuality), FALSE, &sub.Surface, nullptr) < 0) {
                sub.Surface = nullptr;
                AddLogW(u"サブバックバッファの作成に失敗しました\n");
                return -1;
            }
        }
        D3D9_StretchRect(d.BackBuffer, nullptr, sub.Surface, nullptr, D3DTEXF_NONE);
    }
    D3D9_ColorFill(d.BackBuffer, nullptr, 0);
    // Draws are redirected to the sub surface only without a user image.
    if (!user) D3D9_SetRenderTarget(0, sub.Surface);
    return 0;
}

// Objects owned by handles go first, while the device they were made on still exists.
int Graphics_D3D9_ReleaseDeviceObjects() {
    Graphics_D3D9_ReleaseHandleDeviceObjects();
    return Graphics_D3D9_EndBackEnd();
}

int Graphics_D3D9_ReleaseHandleDeviceObjects() {
    // Any open lock is undone before the textures it could belong to are released.
    Graphics_D3D9_UnlockDrawTargetRect();
    Graphics_D3D9_ReleaseAllGraphTextures();
    Graphics_D3D9_ReleaseAllShadowMapObjects();
    Graphics_D3D9_ReleaseHandleBuffersAndShaders();
    // The pools keep their entries across a reset; only the objects go.
    Graphics_D3D9_ReleaseSysMemPoolObjects();
    return 0;
}

int Graphics_D3D9_EndBackEnd() {
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    // The API table is loaded before the display-settings pointer is read; the pointer may be
    // null, which skips the mode restore.
    LoadWinApiTable();
    TerminateAllModelVertexBuffersHook();
    Graphics_D3D9_VertexDecl_ReleaseAll();
    Graphics_D3D9_Shader_ReleaseAll();
    if (GraphicsSystemState.DisplayModeChanged) {
        GraphicsSystemState.DisplayModeChanged = 0;
        // A null mode with flags 0 returns the display to its registry mode.
        if (WinAPIData.ChangeDisplaySettingsW) WinAPIData.ChangeDisplaySettingsW(nullptr, 0);
    }
    ReleaseAndForget(d.DepthBuffer);
    ReleaseAndForget(D3D9SubBackBuffer.Surface);
    ReleaseAndForget(D3D9SubBackBuffer.Texture);
    ReleaseAndForget(d.BackBuffer);
    ReleaseAndForget(d.MaxBrightnessVolumeTexture);
    Graphics_D3D9_ReleaseDeviceObject();
    D3D9StateCache.SceneOpen = 0;
    Graphics_D3D9_ReleaseDirect3DObject();
    ReleaseDirectDraw7();
    Graphics_D3D9_FreeLibrary();
    D3D9DeviceSettings.HardwareReady = 0;
    return 0;
}

// Mode 1 takes new size, refresh rate and depth; any other mode restarts input and keeps the
// screen values. The draw area is saved before release, because recreating targets can change it.
int Graphics_D3D9_ResetGraphicsSystem(int mode, int width, int height, int colorBitDepth, int refreshRate) {
    // The front end's restore has released the screen mask already and
    // makes it again once this returns.
    const host::RECT drawArea = GraphicsDrawState.DrawArea;
    Graphics_D3D9_ReleaseDeviceObjects();
    if (mode == 1) {
        SetMainScreenSize(width, height);
        ScreenSettings.RefreshRate = refreshRate;
        // Only 32 stays 32; 24 or any other depth becomes 16.
        SetColorDepth(colorBitDepth == 32 ? 32 : 16);
    } else {
        RestartInputSystemHook();
    }
    // A pending scaling-mode request takes effect with the new device, because sub back buffer
    // creation reads the mode in use.
    ScreenSettings.ScalingModeInUse = ScreenSettings.ScalingModeRequest;
    // A failed start leaves no device; the steps below then change nothing on it.
    Graphics_D3D9_StartBackEnd();
    Graphics_D3D9_RecreateDeviceObjects();
    // After a lost device the front end's matrices are put back as they were.
    FRONT_END_MATRICES matrices{};
    // The matrices are read after the restart, before the render target and state re-application
    // below, and are put back at the end, so those calls cannot leave them changed.
    if (mode == 0) GetFrontEndMatrices(&matrices);
    // Slot 0 is restored first because the state and graph restoration draws to it; the other
    // slots follow at the end, bounded by both the device's count and the array size.
    Graphics_D3D9_SetRenderTargetGraph(0, GraphicsDrawState.RenderTarget[0], GraphicsDrawState.RenderTargetSurface[0]);
    Graphics_D3D9_StateCache_ReapplyAll();
    DeleteLostFlagGraphs();
    RestoreAllGraphs();
    Graphics_D3D9_StateCache_Refresh();
    SetupAllModelVertexBuffersHook(0);
    // Marks the lights as changed so they are sent again to the new device.
    GraphicsDrawState.LightsChangedMark = 1;
    if (mode == 0) {
        SetDrawClipArea(drawArea.left, drawArea.top, drawArea.right, drawArea.bottom);
        RestoreFrontEndMatrices(&matrices);
    }
    for (int slot = 1; slot < D3D9DeviceSettings.RenderTargetCount && slot < kRenderTargetSlots; ++slot)
        Graphics_D3D9_SetRenderTargetGraph(slot, GraphicsDrawState.RenderTarget[slot],
                                           GraphicsDrawState.RenderTargetSurface[slot]);
    return 0;
}

// Without a device it does nothing and returns 0; otherwise the open scene is closed before the
// mode switches.
int Graphics_D3D9_ApplyDialogBoxMode(int flag) {
    if (!D3D9DeviceData.Device) return 0;
    Graphics_D3D9_StateCache_EndScene();
    D3D9_SetDialogBoxMode(flag ? TRUE : FALSE);
    return 0;
}

// The pools are emptied before EndBackEnd, which releases the device; the shader code goes last
// because nothing above needs it.
int Graphics_D3D9_Shutdown() {
    // Graphics shut-down empties both pools before the device goes.
    Graphics_D3D9_ReleaseSysMemPools();
    Graphics_D3D9_EndBackEnd();
    Graphics_D3D9_ShaderCode_Release();
    return 0;
}

// The open scene is closed before the cooperative level is tested; any non-zero result rebuilds
// graphics through the front end's restore.
void Graphics_D3D9_CheckDeviceLost() {
    if (!D3D9DeviceData.Device) return;
    Graphics_D3D9_StateCache_EndScene();
    if (D3D9_TestCooperativeLevel()) RestoreGraphicsSystem();
}

}  // namespace VuDav
