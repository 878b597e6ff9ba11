// The draw state: the settings every two-dimensional draw obeys, kept in
// one record (GRAPHICS_DRAW_STATE). Each setter stores the new value and
// tells whichever renderer runs: the software renderer's own state, or the
// device through the platform dispatch.
//
// Draw-target ids: -2 the back screen, -4 the front screen; -3, -6 and -16
// are accepted ids no operation makes; every other target is a graph made
// as a draw target.
#pragma once
#include <cstdint>

#include "host/win_types.h"
#include "vudav/base/vector_math.h"
#include "vudav/graphics/backend.h"
#include "vudav/image/base_image.h"
#include "vudav/soft/memimg.h"
#include "vudav/graphics/mask.h"

namespace VuDav {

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
    // The start-up marks and settings ResetDrawSettings sets.
    std::int32_t LightsChangedMark;
    std::int32_t ModelDrawSetting;  // kept across a reset
    // 1 while a text is being drawn: the glyphs are tinted through the
    // brightness, so a device must not take a white brightness as "no tint".
    std::int32_t TextDrawFlag;
};
extern GRAPHICS_DRAW_STATE GraphicsDrawState;
// Set by every change the device must apply again; its draw preparation
// reads and clears it.
extern int DrawSettingsChanged;

// Puts the draw state back to its start values. 0.
int ResetDrawSettings();
// Draws what the device batched and any model work held back.
int FlushDrawBatch();

int SetDrawTarget(int target);
int GetDrawTargetHandle();
// Orders and clamps the rectangle to the draw target; -1 for a target
// whose size cannot be found (nothing changes then).
int SetDrawClipArea(int left, int top, int right, int bottom);
int GetDrawArea(host::RECT* rect);
// The whole draw target (ClearDrawTargetRect with no rectangle).
int ClearDrawTarget();
// Fills the rectangle (null, or one with a negative left or top: all) of
// the draw target with the background colour.
int ClearDrawTargetRect(const host::RECT* rect);

// The size of a draw target: the screens' size for -2, -4 (and -3, -16),
// the stored target size for -6, a draw-target graph's own size. -1 for an
// id or handle that is no draw target.
int GetDrawTargetSize(int target, int* width, int* height);

// ---- blend, brightness and the rest of the 2-D settings ----
// Each setter returns 0 at once when the value is already the stored one,
// so the per-picture calls of a frame cost a comparison. Values outside
// 0-255 are clamped, never refused.
int SetBlendMode(int blendMode, int blendParam);
// Either pointer may be null.
int GetBlendMode(int* blendMode, int* blendParam);
int SetDrawBrightness(int red, int green, int blue);
// Stored unclamped; the software renderer does not use it.
int SetDrawAdditiveColor(int red, int green, int blue);
int GetDrawAdditiveColor(int* red, int* green, int* blue);
int SetAlphaTestMode(int mode, int reference);
// 0 nearest, 1 bilinear, 2 anisotropic.
int SetDrawTextureFilter(int filter);
int SetFogEnable(int flag);
int SetUseZBufferFlag(int flag);
// stage -1: all sixteen; a stage above 15 is ignored (0, no effect).
int SetTextureAddressMode(int addressU, int addressV, int stage);
// Slot 0 with surface and mip 0 is SetDrawTarget; the other slots (and
// surfaces and mip levels) are for devices only: -1 on the software path.
int SetRenderTargetGraph(int slot, int graph, int surface, int mipLevel);

// The blend graph: a graph whose levels decide, pixel by pixel, how much of
// each drawn graph shows (graph 0 or less: none). Blend type 0 takes one
// parameter, type 1 the border parameter and range, type 2 none; another
// type is -1, as is a graph that is no valid handle.
int SetBlendGraph(int graph, int borderParam, int borderRange);
int SetBlendGraphParam(int graph, int blendType, int param0, int param1);
int ApplyBlendGraphParam(int graph, int blendType, const int* params);

// Copies (x1, y1, x2, y2) of the draw target into the image at (x, y) (at
// 0, 0), converting to the image's format; -1 for an empty or negative
// rectangle or an image too small for it.
int GetDrawTargetBaseImage(int x1, int y1, int x2, int y2, BASEIMAGE* image);
int GetDrawTargetBaseImageAt(int x1, int y1, int x2, int y2, BASEIMAGE* image, int x, int y);

// Software path: the image draws go into (the mask screen's work image
// while masking is on, else the target graph's or the back screen's); null
// on a device or before start-up.
MEMIMG* GetSoftDrawTargetImage();

// 1 when the back end puts pixel centres on whole coordinates (every back
// end but Direct3D 9); with 0 the glyph and rotated draws shift by half a
// pixel.
int GetGlyphDrawFlag();

// What a caller saves before changing the draw state for a while and puts
// back afterwards (the graph fill, the filters, the models).
struct DRAW_STATE_SNAPSHOT {
    std::int32_t HardwareDraw;
    std::int32_t BackgroundRed, BackgroundGreen, BackgroundBlue, BackgroundAlpha;
    std::int32_t BlendMode, BlendParam, TextureFilter;
    std::int32_t WaitVSync;
    std::int32_t DrawTarget;
    DOUBLE4X4 View, Viewport, World;
    std::int32_t ProjectionKind;  // 0 perspective, 1 orthographic, 2 direct matrix
    double ProjectionFov, ProjectionOrthoSize, ProjectionNear, ProjectionFar, ProjectionDotAspect;
    DOUBLE4X4 Projection;
    host::RECT DrawArea;
    std::int32_t AddressU[kTextureStageCount];
    std::int32_t AddressV[kTextureStageCount];
    std::int32_t AddressW[kTextureStageCount];
    std::int32_t MaxAnisotropy, CullMode;
};
int GetDrawStateSnapshot(DRAW_STATE_SNAPSHOT* snapshot);
int SetDrawStateSnapshot(const DRAW_STATE_SNAPSHOT* snapshot);

// The mask screens and their switch, SetUseScreenMaskFlag, are in mask.h.

}  // namespace VuDav
