// The records a graphics back end may read and write, and the front-end
// operations it may call: with backend.h the only front-end headers the
// back ends (soft/, d3d9/, d3d11/) include. The front-end headers include
// this one instead of defining these records themselves.
//
// Records the front end keeps for a back end are opaque where their content
// is the back end's own (GRAPH_PLATFORM_TEXTURE for a device's texture,
// GRAPH_BACKEND_RECORD for the software renderer's image and view).
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/win_types.h"
#include "vudav/base/handle.h"
#include "vudav/base/vector_math.h"
#include "vudav/graphics/backend.h"
#include "vudav/image/base_image.h"

namespace VuDav {

struct GRAPH_RESTORE_SOURCE;

// Storage a back end keeps its own record of an image or a view in; zeroed
// when the graph is made, read and written only by that back end.
struct GRAPH_BACKEND_RECORD {
    alignas(std::max_align_t) unsigned char Bytes[48];
};

// ---- graphs ----

// How an image is stored: 19 one-byte fields.
struct GRAPH_FORMAT_DESC {
    std::uint8_t Hardware;
    std::uint8_t CubeMap;
    std::uint8_t AlphaChannel;
    std::uint8_t DrawTarget;
    std::uint8_t SoftwareImage;
    std::uint8_t Managed;
    std::uint8_t UsageHint1;  // frequently updated (font caches, movies)
    std::uint8_t UsageHint2;
    std::uint8_t BlockKind;  // 0 none, 1-11 block-compressed kinds
    std::uint8_t MipCount;
    std::uint8_t AlphaTest;
    std::uint8_t FloatType;
    std::uint8_t ColorBitDepth;
    std::uint8_t ChannelCount;
    std::uint8_t ChannelBits;
    std::uint8_t BlendGraph;
    std::uint8_t Palette;
    std::uint8_t MultiSampleCount;
    std::uint8_t MultiSampleQuality;
};
static_assert(sizeof(GRAPH_FORMAT_DESC) == 19);

// A texture of a graph image on the hardware path.
struct GRAPH_TEXTURE_TILE {
    void* PlatformTexture;
    int X, Y;  // in the image
    int UsedWidth, UsedHeight;
    int TextureWidth, TextureHeight;
};

// One texture tile's part in a graph.
struct GRAPH_DRAW_TILE {
    int X, Y;
    float XF, YF;
    int TextureX, TextureY;
    float TextureXF, TextureYF;
    int Width, Height;
    float WidthF, HeightF;
    float Corners[4][4];  // top-left, top-right, bottom-left, bottom-right: x, y, u, v
    std::uint8_t CornerFlags[4];
    GRAPH_TEXTURE_TILE* Tile;
};

// The back end's record of one texture: opaque to the front end, zeroed
// when the image is made; the back end keeps what it needs in it.
struct GRAPH_PLATFORM_TEXTURE {
    std::uintptr_t Words[16];
};

// One image, shared by the graph that made it and every graph derived
// from it.
struct GRAPH_SHARED_IMAGE {
    int RefCount;
    // Hardware path: the texture format table's index (0-48). Software
    // path: 51 16-bit, 52 16-bit with alpha, 53 32-bit, 54 32-bit with
    // alpha (a blend graph keeps 0).
    int TextureFormatIndex;
    GRAPH_FORMAT_DESC Format;
    std::uint32_t TransColor;  // 0x00RRGGBB
    int Width, Height;
    int OwnDepthBuffer;   // a hardware draw target with a depth buffer of its own
    int DepthBufferKind;  // 0 16-bit, 1 24-bit, 2 32-bit
    int Restored;         // refilled after a device loss
    void* ExternalTexture;
    int Movie;  // the movie handle feeding the image, -1 for none
    // A device format asked for directly (0 none; Direct3D 9: 1-22), used
    // in place of the texture format index's.
    int PlatformTextureFormat;
    // The software renderer's image of the pixels (opaque here; soft/
    // fills it).
    GRAPH_BACKEND_RECORD BackendImage;
    // Hardware path: the textures. Tiles and PlatformTextures point into
    // the same block behind this record; tile i's PlatformTexture is
    // &PlatformTextures[i].
    int MipCount;
    int TileCount;
    GRAPH_TEXTURE_TILE* Tiles;
    GRAPH_PLATFORM_TEXTURE* PlatformTextures;
};

inline constexpr int kGraphEntryDrawTiles = 4;

struct GRAPH_ENTRY {
    HANDLE_ENTRY_HEADER Header;
    int* DeletedFlag;  // SetGraphLostFlagPointer: 0 when set, 1 when the graph is deleted
    GRAPH_RESTORE_SOURCE* RestoreSource;
    int SourceX, SourceY;  // where the pixels lie in the source image
    float SourceXF, SourceYF;
    GRAPH_SHARED_IMAGE* Image;
    int ImageX, ImageY;  // top-left of this graph in the shared image
    float ImageXF, ImageYF;
    int Width, Height;
    float WidthF, HeightF;
    int KeepAlways;             // DeleteAllGraphs never deletes it (only the handle type's end)
    int KeepUnlessTerminating;  // DeleteAllGraphs keeps it unless graphics shut down
    int DeleteOnDeviceLoss;
    // The software renderer's view of this graph's rectangle of the shared
    // image (opaque here; soft/ fills it).
    GRAPH_BACKEND_RECORD BackendView;
    // Hardware path: the draw tiles. The entry is made with room for four
    // and enlarged to exactly as many as the graph needs.
    int DrawTileCount;
    int DrawTileRoom;  // tiles the entry holds; 0 counts as four
    GRAPH_DRAW_TILE DrawTiles[kGraphEntryDrawTiles];
};

// The draw tiles of an entry (DrawTileCount of them, possibly more than four).
inline GRAPH_DRAW_TILE* GetGraphDrawTiles(GRAPH_ENTRY* entry) { return &entry->DrawTiles[0]; }

// The record of DrawGraphQuadList: four vertices a quad (x, y, u, v as
// floats; top-left, top-right, bottom-left, bottom-right; u, v 0..1 of the
// graph's texture).
struct GRAPH_QUAD_LIST {
    std::int32_t QuadCount;
    const float* Vertices;
    std::int32_t Graph;
    std::int32_t TransFlag;
};

struct SHADER_ENTRY {
    HANDLE_ENTRY_HEADER Header;
    int Kind;  // 0 vertex, 1 pixel, 2 geometry
    void* Code;
    int CodeSize;
    void* DeviceObject;
    // The constant descriptions a device found in the code (inside Code;
    // null and 0 without a table).
    const void* ConstantDescriptions;
    int ConstantCount;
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
    int Kind;  // vertex buffers: 0 the 3-D vertex, 1 the caller's layout; index buffers: 1 32-bit, else 16-bit
};

struct SHADOW_MAP_ENTRY {
    HANDLE_ENTRY_HEADER Header;
    FLOAT3 LightDirection;
    FLOAT4X4 LightViewMatrix;
    FLOAT4X4 LightViewMatrixUsed;
    float Param0, Param1;
    int BlurSize;
    int Drawing;
    void* DeviceObject;  // the device back end's objects of the map
    // Set when the map is made: its size, its bit depth (16 or 32) and
    // whether it holds floats.
    int Width, Height;
    int BitDepth;
    int FloatType;
    // Chosen by a device when it makes the map's objects: the colour
    // format (42 one 16-bit integer channel, 43 one 16-bit float channel,
    // 44 one 32-bit float channel) and the depth kind (0 16-bit, 2 32-bit).
    int TextureFormatIndex;
    int DepthKind;
    // The shadow area the projection is fitted to (min x, y, z, max x, y,
    // z); none set: a box of 2000 around the origin.
    int AreaSet;
    FLOAT3 AreaMin, AreaMax;
    // The view and projection fitted to the area, and their product.
    FLOAT4X4 FittedView, FittedProjection;
};

// The three shadow-map slots the 3-D draws read, and the shadow-map draw.
inline constexpr int kShadowMapSlots = 3;
struct SHADOW_MAP_SLOT_STATE {
    int Handle[kShadowMapSlots];  // ShadowMap handles; -1 (or 0) for none
    int InUseCount;               // slots holding a handle
    int Drawing;                  // 1 while a shadow map is drawn into
    int DrawingHandle;            // that map, -1 otherwise
};
extern SHADOW_MAP_SLOT_STATE ShadowMapSlotState;

struct COLOR_F {
    float r, g, b, a;
};

struct LIGHT_ENTRY {
    std::int32_t CheckValue;
    std::int32_t Handle;
    std::int32_t Type;  // 1 point, 2 spot, 3 directional
    COLOR_F Diffuse;
    COLOR_F Specular;
    COLOR_F Ambient;
    FLOAT3 Position;
    FLOAT3 Direction;
    float Range;
    float Falloff;
    float Attenuation0, Attenuation1, Attenuation2;
    float Theta, Phi;
    std::int32_t DeviceIndex;
    std::int32_t Enabled;
    std::int32_t Changed;
    // Whether the light casts the shadows of each shadow-map slot (1 each
    // when made).
    std::int32_t ShadowMapSlotUse[kShadowMapSlots];
};

struct MATERIAL_PARAM {
    COLOR_F Diffuse, Specular, Emissive, Ambient;
    float Power;
};

// The front end's lights as a device loads them: the lighting switch, the
// device light order and the material.
inline constexpr int kMaxDeviceLights = 256;
struct LIGHT_SYSTEM_STATE {
    int LightsChanged;
    int ForceAllLights;
    int LightingOff;
    int DeviceLightList[kMaxDeviceLights];  // light slots in device order
    int DeviceLightCount;
    int HighestDeviceIndex;  // -1 when none was used
    int DefaultLight;        // -1 when none
    MATERIAL_PARAM Material;
    int MaterialChanged;   // set with every change, cleared by the device that loads it
    float MaterialExtra[4];  // four further material values the model renderer fills
};
extern LIGHT_SYSTEM_STATE LightSystemState;
// The light at `index` of the device light order, null past its end.
const LIGHT_ENTRY* GetDeviceOrderLight(int index);

inline constexpr int DX_SCREEN_BACK = -2;
inline constexpr int DX_SCREEN_FRONT = -4;
inline constexpr int kTextureStageCount = 16;
inline constexpr int kRenderTargetSlots = 8;

struct GRAPHICS_DRAW_STATE {
    // 2-D and 3-D Z-buffer use, write, compare function, depth bias.
    std::int32_t ZBuffer2D[4];
    std::int32_t ZBuffer3D[4];
    std::int32_t DrawAreaEmpty;
    std::int32_t FillMode;
    std::int32_t CullMode;
    std::int32_t AddressU[kTextureStageCount];
    std::int32_t AddressV[kTextureStageCount];
    std::int32_t AddressW[kTextureStageCount];
    std::int32_t FogEnable;
    std::int32_t FogMode;
    std::uint32_t FogColor;
    float FogStart;
    float FogEnd;
    float Depth2D;
    std::int32_t TextureFilter;
    std::int32_t MaxAnisotropy;
    std::int32_t TargetHasAlpha;
    std::int32_t BlendMode;
    std::int32_t BlendParam;
    std::int32_t CustomBlend[7];
    std::int32_t BlendGraph;
    std::int32_t BorderParam;
    std::int32_t BorderRange;
    // Where the blend graph lies: mode 1 anchors it to the draw target,
    // offset by the position; any other mode lays it over the drawn graph,
    // moved by the position. All start at 0; SetBlendGraphPlace and the
    // offset blend draw set them.
    std::int32_t BlendGraphX, BlendGraphY;
    std::int32_t BlendGraphPositionMode;
    std::int32_t AlphaTestMode;
    std::int32_t AlphaTestRef;
    std::uint32_t DrawBright;  // 0x00RRGGBB
    float AdditiveColorF[3];
    std::int32_t AdditiveColor[3];
    std::int32_t RenderTarget[kRenderTargetSlots];
    std::int32_t RenderTargetSurface[kRenderTargetSlots];
    std::int32_t RenderTargetMipLevel[kRenderTargetSlots];
    host::RECT RequestedDrawArea;
    host::RECT DrawArea;
    float DrawAreaF[4];
    std::int32_t TargetWidth;
    std::int32_t TargetHeight;
    float ViewportScale;
    std::int32_t Matrices2DApplied;
    // The 2-D transform: while the switch is on, every 2-D draw's target
    // pixel positions go through Transform2D before the projection (on a
    // device with vertex programs), and the devices leave clipping to their
    // scissor rectangle instead of cutting quads to the draw area.
    // Projection2D is the 2-D projection last loaded: target pixels to the
    // whole target's clip space, after the transform when the switch is on.
    std::int32_t Use2DTransform;
    FLOAT4X4 Transform2D;
    FLOAT4X4 Projection2D;
    // The front end's 3-D projection and viewport matrices: outside 2-D
    // drawing a device projects by projection x viewport, which gives target
    // pixels, then brings those into its draw area's clip space.
    FLOAT4X4 ProjectionMatrix;
    FLOAT4X4 ViewportMatrix;
    // The start-up marks and settings ResetDrawSettings sets.
    std::int32_t LightsChangedMark;
    std::int32_t ModelDrawSetting;  // kept across a reset
    // 1 while a text is being drawn: the glyphs are tinted through the
    // brightness, so a device must not take a white brightness as "no tint".
    std::int32_t TextDrawFlag;
    // Switches a device's draw preparation follows; all start at 0 and
    // nothing of this system sets them: colour ignored, the target's alpha
    // kept, specular off, diffuse and specular taken from the material
    // instead of the vertex.
    std::int32_t IgnoreColor;
    std::int32_t KeepDestAlpha;
    std::int32_t SpecularOff;
    std::int32_t MaterialDiffuse;
    std::int32_t MaterialSpecular;
};
extern GRAPHICS_DRAW_STATE GraphicsDrawState;
// Set by every change the device must apply again; its draw preparation
// reads and clears it.
extern int DrawSettingsChanged;

// One display mode: a size, a bit depth and a refresh rate (-1 each when
// there is none).
struct DISPLAY_MODE {
    int Width;
    int Height;
    int BitDepth;
    int RefreshRate;
};

struct SCREEN_SETTINGS {
    int Width;  // 0 until set: start-up makes 0 x 0 into 640 x 480
    int Height;
    int RequestedWidth;  // as last given to SetMainScreenSize (0 read as 640 x 480)
    int RequestedHeight;
    int ColorBitDepth;  // 8, 16 or 32; 0: 16
    int RefreshRate;    // Hz; 0: any
    int Emulation320x240;
    int ScalingModeRequest;  // full-screen scaling mode asked for (0-3)
    int ScalingModeInUse;    // the mode in use after the display-mode choice
    int ScalingFilter;       // 0 bilinear, 1 nearest
    int ScalingFilterParam;  // stored only
    DISPLAY_MODE FullScreenMode;
    host::RECT ScaleRect;      // the screen image on the display in full screen
    host::RECT DisplayOrigin;  // the device's display on the desktop (0 in software)
    int PreviousWidth;         // the size before the latest mode change
    int PreviousHeight;
    int ModeChangeInProgress;
    int BlackFillFlips;  // full-screen flips left that first paint the display black
    int BackgroundSet;   // 1 once a background colour was set
    int BackgroundRed, BackgroundGreen, BackgroundBlue, BackgroundAlpha;
    // The flip's own state.
    int FlipInProgress;        // 1 during a flip (the start-up flips too)
    int ScreenLogDrawing;      // 1 while the on-screen log is drawn inside a flip
    int NoWaitVSync;           // 1: the software flip does not wait for the vertical blank
    std::uint32_t FlipCount;   // flips since the program started
    std::uint32_t DrawCallCount;       // the back ends count draw calls here
    std::uint32_t LastFrameDrawCalls;  // the count of the frame before
    std::uint64_t LatestFlipPerfCount;  // the latest flip's performance counter
    std::uint64_t PreviousFlipPerfCount;
};
extern SCREEN_SETTINGS ScreenSettings;

struct GRAPHICS_SYSTEM_STATE {
    std::int32_t Started;      // 1 between a successful start and the end of the shut-down
    std::int32_t Terminating;  // 1 while TerminateGraphics runs
    std::int32_t DeviceInUse;  // 1 when a Direct3D device was made
    std::int32_t NoHardwareRequest;
    std::int32_t NoDirect3D11Request;
    std::int32_t NoDirect3D9ExRequest;
    std::int32_t DisplayModeChanged;
    std::int32_t GdiDrawingMode;
    // 1 while the device in use has set up its programmable shaders (the
    // graph filters then hand their work to the device), else 0; always 0
    // on the software renderer.
    std::int32_t GraphicsShadersAvailable;
};
extern GRAPHICS_SYSTEM_STATE GraphicsSystemState;

struct GRAPHFILTER_INFO {
    int LinearSampling;
    int OutputBlendMode;
    int PassMode;  // 0 filter, 1 blend
    int Type;
    int SrcHandle;
    int BlendHandle;
    int DestHandle;  // -2 the back screen
    int ClearSourceAfterFirstPass;
    float BlendRatio;
    int PassIndex;
    int SrcX1, SrcY1, SrcX2, SrcY2;  // right and bottom exclusive
    int Scale;
    int BlendX, BlendY;
    int BlendRect[4];
    int DestX, DestY;
    int PassCount;
    int SeparateResult;
    int Width, Height;  // of the software result image
    BASEIMAGE SrcImage, BlendImage, DestImage;
    GRAPH_ENTRY* SrcEntry;
    GRAPH_ENTRY* DestEntry;
    GRAPH_ENTRY* BlendEntry;
    GRAPH_ENTRY* DrawTargetEntry;
};

struct GRAPHFILTER_PARAMS {
    int GaussPixelWidth;
    float GaussStrength;
    int ClipComparison;
    float ClipThreshold;
    int ClipFillFlag;
    float ClipFillColor[4];  // r, g, b, a
    int ScaleMinimum, ScaleMaximum;
    int HsbHueType;
    float HsbHue, HsbSaturation, HsbBrightness;
    float MonoCb, MonoCr;
    float LevelMinimum, LevelMaximum, LevelGamma, LevelOutputMinimum, LevelOutputMaximum;
    float TwoColorThreshold;
    float TwoColorLow[4], TwoColorHigh[4];
    int GradientMapGraph, GradientMapReverse;
    int UVGraph;
    int ScalingWidth, ScalingHeight;
    std::uint8_t ReplacementTarget[4], ReplacementNew[4];  // B, G, R, A
    int SsaoGraph;
    float SsaoValues[4];
    int SsaoColor;
    float SsaoColorStrength;
    int SsaoSecondGraph;
    float ColorScaleValues[8];
    int BlendSelectors[4];
};

// ---- what the back ends may call of the front end ----

// One scan line of a ring: the outer shape's extent, the inner shape's
// innermost pixels of its left and right half, and which of them are set.
struct THICKNESS_SPAN {
    std::int16_t OuterLeft;
    std::int16_t OuterRight;
    std::int16_t InnerLeft;
    std::int16_t InnerRight;
    std::int16_t Flags;
};
enum : int {
    THICKNESS_SPAN_OUTER_LEFT = 1,
    THICKNESS_SPAN_OUTER_RIGHT = 2,
    THICKNESS_SPAN_INNER_LEFT = 4,
    THICKNESS_SPAN_INNER_RIGHT = 8,
};

// Fill the span records (indexed by y) of a ring of `thickness` pixels
// around the circle or ellipse, only for lines inside the draw area; the
// array must reach the draw area's bottom and start cleared. The ring runs
// from radius r + t div 2 inwards to r - t div 2 (one more for an even t),
// both outlines traced with the software renderer's own stepping. x values
// beyond the 16-bit range are stored at its ends. The oval form gives -1,
// writing nothing, when an inner or outer radius is 0 or less.
int GetCircleThicknessSpans(int x, int y, int r, int thickness, THICKNESS_SPAN* spans);
int GetOvalThicknessSpans(int x, int y, int rx, int ry, int thickness, THICKNESS_SPAN* spans);


// The entry of a valid graph handle, or null (an async set-up is finished
// first outside an async job, asyncThread 0).
GRAPH_ENTRY* GetGraphEntry(int graph, int asyncThread);
// The entry of a valid ShadowMap handle, or null.
SHADOW_MAP_ENTRY* GetShadowMapEntry(int shadowMap);
// Halves both sizes `level` times, each at least 1. 0.
int GetMipLevelSize(int width, int height, int level, int* outWidth, int* outHeight);
// Grows scratch buffer `index` (0-2) to at least `size` bytes keeping its
// contents: 0, or -1 (the buffer then stays as it was).
int EnsureGraphicsWorkBuffer(int index, std::size_t size);
void* GetGraphicsWorkBuffer(int index);
std::size_t GetGraphicsWorkBufferSize(int index);
// Intersects a destination rectangle with a texture tile or a graph's draw
// tile (graph_format.h tells the rules); -1 when it misses.
int ClipRectToTextureTile(const GRAPH_TEXTURE_TILE* tile, int sourceX, int sourceY, int width, int height, int x,
                          int y, host::RECT* inTile, host::RECT* inSource, int roundTo4);
int ClipRectToGraphTile(const GRAPH_DRAW_TILE* tile, int sourceX, int sourceY, int width, int height, int x, int y,
                        host::RECT* inTile, host::RECT* inSource, int roundTo4);
// The sine and cosine of the front end's table.
void GetSinCosFromTable(float angle, float* outSin, float* outCos);
// A device that loaded the projection for a new draw area says so: 3-D
// drawing then need not load it again.
void MarkProjectionApplied();
// Orders and clamps the rectangle to the draw target; -1 for a target
// whose size cannot be found.
int SetDrawClipArea(int left, int top, int right, int bottom);
int SetMainScreenSize(int width, int height);
// The full-screen helpers: the display mode for the scaling request and
// the screen image's place on the display.
int SetupFullScreenDisplayMode();
int UpdateFullScreenScaleRect();
// The desktop rectangle of the display full screen uses (the target display,
// else the primary), building the display list first; -1 without one.
int GetDisplayInUseDesktopRect(host::RECT* rect);
// Loads the enabled lights into the device again. 0.
int RefreshLightState();
// The texture transform when the device has not loaded it yet: 1 with its
// use flag and matrix, now marked loaded; else 0.
int TakeTextureTransformForDevice(int* useFlag, FLOAT4X4* matrix);
// After a device was made again: the world, view, projection and texture
// matrices are loaded anew before the next 3-D draw.
int MarkDeviceMatricesLost();
// The depth graph chosen for drawing (-2 for none).
int GetDepthBufferGraph();
// How many lights the device light order holds (directional, then spot,
// then point).
int GetDeviceLightOrderCount();
// The screen mask's bytes and size (null and 0 when there is none), its
// release before a device reset and its re-creation after one.
const std::uint8_t* GetScreenMaskBuffer(int* width, int* height, int* pitch);
int ReleaseScreenMaskSurface();
int RecreateScreenMask();

// What the Direct3D 9 back end's life cycle asks of the front end: the
// window the device shows in, window mode, the scaling mode in use, the
// v-blank wait setting and clock object, the colour type of new MEMIMGs
// (soft/), the restore after a lost device and the graph refill of a reset.
host::HWND GetGraphicsWindowHandle();
int IsGraphicsWindowMode();
int GetFullScreenScalingModeInUse();
int GetWaitVSyncFlag();
// The window's scale rates (1.0 each without a window layer); 1 with the
// client rectangle while the window is maximised, else 0.
int GetGraphicsWindowScaleRates(double* x, double* y);
int GetGraphicsWindowMaximisedClient(host::RECT* client);
// Arms the timer that presents the front screen while it is the draw target.
int StartFrontScreenTimer();
int CreateDirectDraw7();
int ReleaseDirectDraw7();
void MeasureVSyncInterval();
void WaitVSyncWithDirectDraw7();
void SetDirectDraw7FpuPreserve(int on);
// What the device's flip reads of the front end and the window: the size
// the screen was asked for, the standard pixel formats of a user screen
// image, the tool bar's height (0 without one), the run-in-background
// switch and the window's paint request (answered once).
int GetRequestedScreenSize(int* width, int* height);
const COLOR_FORMAT* GetStandardColorFormat(int n);
int GetGraphicsToolbarHeight();
int GetGraphicsRunInBackgroundFlag();
int TakeScreenBorderRepaintRequest();
// The strips of the client area around `destination` painted in the
// background colour (black when none is set) on the three presents after a
// paint request; `countdown` is the caller's. The strips painted, 0 when the
// picture covers the client, -1 when nothing was due or no device context.
int RepaintScreenBorders(host::HWND window, const host::RECT& destination, int* countdown);
int MemImg_SetDefaultColorType(int colorType);
// The front end's world, view, projection and viewport matrices as its
// setters keep them: what a device reset saves before it rebuilds the
// device state and puts back after (through the setters, so the device gets
// them too; the projection keeps the way it is made).
struct FRONT_END_MATRICES {
    DOUBLE4X4 World, View, Projection, Viewport;
};
int GetFrontEndMatrices(FRONT_END_MATRICES* out);
int RestoreFrontEndMatrices(const FRONT_END_MATRICES* matrices);
int RestoreGraphicsSystem();
int DeleteLostFlagGraphs();
int RestoreAllGraphs();

// The areas above the front end, reached through what they register
// (GRAPHICS_NEIGHBOUR_HOOKS): each answers 0 while its area is not there.
int SetupAllModelVertexBuffersHook(int option);
int TerminateAllModelVertexBuffersHook();
int FlushPendingModelDrawHook();
// 1 once the end of the program was asked for (through the screen's hooks).
int GraphicsEndRequestFlag();
int ResetGraphFilterShaderTableHook();
// ---- what the device graph filters ask of the front end ----

// The device filters' shader table: one Shader handle per filter shader
// file, -1 until made (entry layout: device_common/filter/
// graph_filter_shader_table.h); each entry is its handle's lost-flag
// pointer, so a deleted handle leaves -1 behind.
inline constexpr int kGraphFilterShaderTableSize = 638;
extern int GRAPHFILTER_SHADER_TABLE[kGraphFilterShaderTableSize];
// A pixel-shader Shader handle from shader code (copied), made at once;
// -1 when the device refuses it.
int CreateGraphFilterPixelShader(const void* code, int size);
// A drawable power-of-two work graph of the filters' pass chain, 32-bit
// with alpha, or of floats (16 or 32 bits a channel) with floatFlag; -1
// when it cannot be made.
int CreateGraphFilterWorkGraph(int floatFlag, int bits, int width, int height);
// CopyGraphRect of graph_transfer.h: (x1, y1)-(x2, y2) of the source's
// surface and level to (destX, destY) of the destination graph.
int CopyGraphRect(int source, int surface, int mipLevel, int x1, int y1, int x2, int y2, int destX, int destY,
                  int destGraph);
// The texture size of a graph's first tile; -1 for no graph.
int QueryGraphTextureSize(int graph, int* width, int* height);

int MarkMovieSurfaceLostHook();
int RestartInputSystemHook();
// 1 once the end of the program was asked for (the screen's neighbour hook).
int GetEndRequestFlagHook();
// One message pass through the screen's neighbour hook: non-zero once the
// program ends, 0 without the hook. Waits for a device resource run it
// between tries.
int ProcessLibraryMessagesHook();

// The Direct3D 9 blend and texture-stage set-up a caller hands the back
// end's blend applier (the draw preparation, the screen flip, the mask
// screen, the model renderer). A value of -1 leaves the device's value.
inline constexpr int kD3D9BlendStages = 16;

struct D3D9_STAGE_INFO {
    // The texture object, or a Graph or ShadowMap handle in a set-up handed
    // with the handles switch.
    void* Texture;
    std::int32_t TexCoordIndex;
    std::int32_t ResultToTemp;  // -1 leaves it; other nonzero: the result goes to the temporary register
    std::int16_t AlphaArg1, AlphaArg2, AlphaOp;
    std::int16_t ColorArg1, ColorArg2, ColorOp;
};

struct D3D9_BLEND_INFO {
    std::int32_t AlphaTestEnable;
    std::int32_t AlphaRef;
    std::int32_t AlphaFunc;
    std::int32_t AlphaBlendEnable;
    std::int32_t SeparateAlphaBlendEnable;
    std::uint32_t TextureFactor;  // 0xAARRGGBB
    std::int32_t SrcBlend, DestBlend, BlendOp;
    std::int32_t SrcBlendAlpha, DestBlendAlpha, BlendOpAlpha;
    std::int32_t StageCount;
    D3D9_STAGE_INFO Stages[kD3D9BlendStages];
};

}  // namespace VuDav
