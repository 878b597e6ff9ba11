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
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/mask.h"
#include "vudav/image/base_image.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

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
// Where the blend graph lies: mode 1 anchors its top-left corner to (x, y)
// of the draw target; any other mode lays it over each drawn graph with its
// point (x, y) on the graph's top-left corner. (0, 0, 0) lays it over the
// graph as it is, the start value. The software renderer lays it only on
// unscaled draws and refuses a draw the placed blend graph does not cover. 0.
int SetBlendGraphPlace(int x, int y, int mode);
int GetBlendGraphPlace(int* x, int* y, int* mode);

// Copies (x1, y1, x2, y2) of the draw target into the image at (x, y) (at
// 0, 0), converting to the image's format; -1 for an empty or negative
// rectangle or an image too small for it.
int GetDrawTargetBaseImage(int x1, int y1, int x2, int y2, BASEIMAGE* image);
int GetDrawTargetBaseImageAt(int x1, int y1, int x2, int y2, BASEIMAGE* image, int x, int y);

// The memory image draws go into when the back end in use offers one (the
// mask screen's work image while masking is on, else the target graph's or
// the back screen's); null on a back end that offers none or before
// start-up.
MEMIMG* GetDrawTargetMemoryImage();
// 1 when the back end in use draws into memory images it offers (it
// fills the record's memory-image entry), else 0.
int DrawsIntoMemoryImages();
// A graph's picture as a memory image of the back end in use: null when
// it offers none (a device's texture), or an image to test for validity.
MEMIMG* GetGraphMemoryImage(const GRAPH_ENTRY* graph);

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
