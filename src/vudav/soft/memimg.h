// Memory images: the software renderer's pictures. A MEMIMG is a small view
// into a reference-counted pixel store (MEMIMG_BASE) that every view derived
// from it shares. Also the global software draw state, its lookup tables,
// pixel transfer into images and the unscaled blit.
//
// No locks anywhere: the graphics front end serialises every call.
#pragma once
#include <cstdint>

#include "host/win_types.h"
#include "vudav/image/base_image.h"

namespace VuDav {

inline constexpr std::uint32_t MEMIMG_VALID_MARK = 0x12345678;

// Colour types (MEMIMG_BASE::ColorType).
enum : int {
    MEMIMG_COLOR_16BIT = 0,      // R5G6B5; with alpha a 32-bit word, alpha in bits 16-23
    MEMIMG_COLOR_32BIT = 1,      // X8R8G8B8 / A8R8G8B8
    MEMIMG_COLOR_CHANNEL8 = 2,   // one 8-bit channel (blend-graph images)
    MEMIMG_COLOR_CHANNEL16 = 3,  // one 16-bit channel
};

// The shared store. Freed with the last view that uses it.
struct MEMIMG_BASE {
    std::int32_t RefCount;
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t Pitch;
    std::int32_t PitchShift;  // log2 Pitch when that is a power of two by the creation rule, else -1
    const COLOR_FORMAT* ColorData;
    std::int32_t UseTransColor;
    std::int32_t TransColor;  // raw pixel of the image's layout, or a palette index
    std::int32_t ColorType;
    std::int32_t UsePalette;
    std::int32_t PaletteCount;
    std::int32_t UseAlpha;
    std::int32_t PremulValid;
    std::int32_t RunTableValid;
    std::int32_t UserBuffer;  // 1: the creator owns PixelBuffer
    void* Palette;            // 2048-byte block: the palette, then PaletteCopy
    void* PaletteCopy;
    std::uint8_t* PixelBuffer;
    void* PremulBuffer;
    void* RunTable;
};

// The view. A zero-filled record is an uninitialised view.
struct MEMIMG {
    std::uint32_t ValidMark;
    std::int32_t Width;
    std::int32_t Height;
    std::uint8_t* Pixels;
    std::uint8_t* PremulPixels;
    MEMIMG_BASE* Base;
};

// ---- images ----------------------------------------------------------------

// 0, or -1 when the view is already initialised, an argument is out of range
// (colour type, negative size, a pitch shorter than a row, a size beyond
// 32 bits) or memory runs out. pitch -1 is automatic (rows of 16-byte
// multiples). The extra-buffers flag is accepted and ignored: no image has
// premultiplied or run-length buffers. A creator's buffer must hold
// pitch x height bytes and outlives the image.
int MemImg_Create(MEMIMG* image, int width, int height, int pitch, std::int32_t transColor, int colorType,
                  int paletteFlag, int alphaFlag, int extraBuffersFlag, void* userBuffer);
// Colour type -1 takes the default colour type. An initialised view is
// released first.
int MemImg_CreatePlain(MEMIMG* image, int width, int height, int colorType);
// A view of (x, y, width, height) of source, relative to the source view.
// Ignored when the rectangle does not lie inside the source; what the view
// held before is released.
void MemImg_Derive(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height);
int MemImg_IsValid(const MEMIMG* image);
void MemImg_Release(MEMIMG* image);
int MemImg_SetDefaultColorType(int colorType);
// The shared descriptor of a layout (built once, kept for the process);
// null for a colour type other than 0-3.
const COLOR_FORMAT* MemImg_GetColorData(int colorType, int alphaFlag, int paletteFlag);

// ---- pixel transfer ----------------------------------------------------------

// Converts (sx, sy, w, h) of a base image (with an optional image whose red
// channel supplies alpha) to (dx, dy) of the target; rebuilds the palette of
// a palette image and sets UseTransColor from the key flag. 0 or -1.
int MemImg_CopyFromBaseImage(const BASEIMAGE* image, const BASEIMAGE* alphaImage, MEMIMG* target, int sx, int sy,
                             int width, int height, int dx, int dy, int transFlag);
// Converts a rectangle of source (null: all of it) to (dx, dy) of destination.
// The conversion's result: -1, 0, or the largest index copied between two
// palette images.
int MemImg_Copy(MEMIMG* destination, const MEMIMG* source, const host::RECT* sourceRect, int dx, int dy);
// Writes one raw pixel value over a rectangle (null: the whole image).
void MemImg_FillRect(MEMIMG* image, const host::RECT* rect, std::uint32_t value);

// ---- draw state and tables -------------------------------------------------

// The draw state and the blend tables themselves are the renderer's own
// (memimg_internal.h).
int MemImg_SetDrawArea(const host::RECT* area);
int MemImg_SetBlendMode(int blendMode, int blendParam);
int MemImg_SetDrawBright(std::uint32_t bright);
void MemImg_SetBlendGraphParam(int borderParam, int borderRange);
int MemImg_BuildBlendTables();

// ---- drawing ---------------------------------------------------------------

// Draws all of source with its top-left at (x, y) of destination, by the draw
// state; the blend graph (one byte per pixel, laid over the source) may be
// null. Clipped to DrawArea and to the destination.
void MemImg_DrawImage(MEMIMG* destination, const MEMIMG* source, int x, int y, int transFlag, const MEMIMG* blendGraph);

// Draws all of source stretched over rect (left, top, right, bottom taken as
// x1, y1, x2, y2), mirrored where x1 > x2 or y1 > y2, one source pixel per
// destination pixel (nearest, 16.16 steps from the rectangle's corner). A
// same-size unmirrored rectangle is an unscaled draw. Clipped to DrawArea and
// to the destination; nothing is drawn for a destination of another layout,
// a blend graph smaller than the source, rectangles of 32768 pixels or more
// across or sources of 65536 or more.
void MemImg_DrawImageScaled(MEMIMG* destination, const MEMIMG* source, const host::RECT* rect, int transFlag,
                            const MEMIMG* blendGraph);

// One triangle corner: destination pixel x, y and source texel u, v.
struct MEMIMG_VERTEX {
    std::int32_t x;
    std::int32_t y;
    std::int32_t u;
    std::int32_t v;
};

// Draws the triangle of three corners, textured from source (affine, nearest
// texel, no wrapping) or, with no source, filled with color (R5G6B5 or
// X8R8G8B8 in the destination's layout). Rows from the top corner's to the
// one above the bottom corner's; both span ends are drawn. Clipped to
// DrawArea and to the destination; nothing is drawn for a destination with
// palette or alpha, a source of another colour type or a blend graph smaller
// than the source.
void MemImg_DrawTriangle(MEMIMG* destination, const MEMIMG* source, const MEMIMG_VERTEX* vertices, int transFlag,
                         const MEMIMG* blendGraph, std::uint32_t color);

// Draws the two triangles with the pixels MemImg_DrawTriangle gives drawing
// first, then second (colour 0 for a fill with no source). Where both give
// every pixel the same texel and the draw copies texels, the two are walked
// together and a row's touching spans drawn as one.
void MemImg_DrawTrianglePair(MEMIMG* destination, const MEMIMG* source, const MEMIMG_VERTEX* first,
                             const MEMIMG_VERTEX* second, int transFlag, const MEMIMG* blendGraph);

// Draws source turned by angle (radians, clockwise on the screen) and scaled
// by scaleX and scaleY along its own axes, its pixel (width / 2, height / 2)
// on destination pixel (x, y); nearest pixel, no filtering. With turnX or
// turnY the source is mirrored and drawn as two triangles. Clipped to
// DrawArea and to the destination; nothing is drawn for a destination of
// another layout, a scale of 0 or not finite, a source of 8192 pixels or
// more across, or a blend graph smaller than the source.
void MemImg_DrawImageRotated(MEMIMG* destination, const MEMIMG* source, int x, int y, float angle, float scaleX,
                             float scaleY, int transFlag, int turnX, int turnY, const MEMIMG* blendGraph);

// Draws all of source onto the quadrilateral of four destination points
// (x, y pairs: where the source's top-left, top-right, bottom-left and
// bottom-right land) as two textured triangles.
void MemImg_DrawImageTransformed(MEMIMG* destination, const MEMIMG* source, const std::int32_t* points,
                                 int transFlag, const MEMIMG* blendGraph);

}  // namespace VuDav
