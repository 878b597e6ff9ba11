// One graph-filter call as the dispatcher sees it: the pass record every
// filter body reads, the unpacked type arguments, the typed argument pack
// the calls hand in, and the dispatcher's steps that need no graph: reading
// the pack, clipping and fitting the rectangles, planning the passes of the
// software renderer and running a software body on the pass's images.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "vudav/graphics/backend_types.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// Filter types (pass mode 0); 21-28 are 3-10 on premultiplied images.
enum : int {
    GRAPHFILTER_MONO = 0,
    GRAPHFILTER_GAUSS = 1,
    GRAPHFILTER_DOWN_SCALE = 2,
    GRAPHFILTER_BRIGHT_CLIP = 3,
    GRAPHFILTER_BRIGHT_SCALE = 4,
    GRAPHFILTER_HSB = 5,
    GRAPHFILTER_INVERT = 6,
    GRAPHFILTER_LEVEL = 7,
    GRAPHFILTER_TWO_COLOR = 8,
    GRAPHFILTER_GRADIENT_MAP = 9,
    GRAPHFILTER_REPLACEMENT = 10,
    GRAPHFILTER_PREMUL_ALPHA = 11,
    GRAPHFILTER_INTERP_ALPHA = 12,
    GRAPHFILTER_YUV_TO_RGB = 13,
    GRAPHFILTER_YUV_TO_RGB_UV = 14,
    GRAPHFILTER_YUV_TO_RGB_RRA = 15,
    GRAPHFILTER_YUV_TO_RGB_UV_RRA = 16,
    GRAPHFILTER_BICUBIC_SCALE = 17,
    GRAPHFILTER_LANCZOS3_SCALE = 18,
    GRAPHFILTER_SSAO = 19,
    GRAPHFILTER_FLOAT_COLOR_SCALE = 20,
    GRAPHFILTER_PMA_BRIGHT_CLIP = 21,
    GRAPHFILTER_PMA_REPLACEMENT = 28,
    GRAPHFILTER_TYPE_LAST = 28,
    GRAPHFILTER_BLEND_TYPE_LAST = 33,
};

// The type's own arguments of a filter call, each with its kind, so that
// they are read by type and never past the last one given.
struct GRAPHFILTER_ARG {
    enum Kind : int { Int = 0, Double = 1 } ArgKind;
    union {
        std::int32_t IntValue;
        double DoubleValue;
    };
    GRAPHFILTER_ARG(int v) : ArgKind(Int), IntValue(v) {}  // NOLINT: the pack reads as a call's list
    GRAPHFILTER_ARG(double v) : ArgKind(Double), DoubleValue(v) {}  // NOLINT
    // Packed colours come as unsigned values; they are integers all the same.
    GRAPHFILTER_ARG(unsigned v) : ArgKind(Int), IntValue(static_cast<std::int32_t>(v)) {}  // NOLINT
};

struct GRAPHFILTER_ARGS {
    const GRAPHFILTER_ARG* Values;
    int Count;
};

inline GRAPHFILTER_ARGS GraphFilterArgs(std::initializer_list<GRAPHFILTER_ARG> list) {
    return {list.begin(), static_cast<int>(list.size())};
}

// Unpacks the arguments of a filter type (pass mode 0, types 0-28) or of a
// blend type (pass mode 1, 0-33) into params, cleared first, and sets
// *scale (1, or the down-scale divisor). -1 for a type out of range, an
// argument missing or of the wrong kind (a double where an integer is
// taken or the reverse) and a missing argument pack with arguments due.
int GraphFilter_UnpackArgs(int passMode, int type, const GRAPHFILTER_ARGS* args, GRAPHFILTER_PARAMS* params,
                           int* scale);

// The rectangles of one call before and after clipping and fitting.
struct GRAPHFILTER_GEOMETRY {
    int SrcX1, SrcY1, SrcX2, SrcY2;
    int DestX, DestY;
    int BlendX, BlendY;
};

// Clips the source rectangle against negative corners, the source and the
// destination (a down-scale with divisor scale > 1 fits w / scale); 64-bit
// throughout, so no corner overflows. -1 for a rectangle given with
// x2 <= x1 or y2 <= y1, 0 when nothing is left to filter, 1 with *geometry
// clipped.
int GraphFilter_ClipGeometry(GRAPHFILTER_GEOMETRY* geometry, int srcWidth, int srcHeight, int destWidth,
                             int destHeight, int scale);

// The pass functions of the software renderer: one pass for every type
// (the software blur blurs in both directions in its one call), the pass
// destination the caller's, nothing to finish.
int GraphFilter_BeginPassesSoftware(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS* params);
int GraphFilter_PreparePassSoftware(GRAPHFILTER_INFO* info, int* passSource, int* passDest);
int GraphFilter_FinishPassesSoftware(GRAPHFILTER_INFO* info, int lastDest, int lastResult);
int GraphFilter_EndPassesSoftware();

// What a software body needs of the pass's images: the size of its result
// (the rectangle's, or divided by the down-scale divisor) and whether the
// result starts as the destination's own pixels (bright clip) instead of
// a new image.
void GraphFilter_SoftwareResultSize(const GRAPHFILTER_INFO* info, int* width, int* height);
bool GraphFilter_SoftwareReadsDestination(const GRAPHFILTER_INFO* info);

// Runs the software body of the info's type on SrcImage (and BlendImage in a
// blend pass) into DestImage (all made for the pass); the gradient map's map
// graph comes read as mapImage. The device-only types 17-20 leave DestImage
// alone. 0, or -1 for a body that refuses its arguments or images, or a type
// that has no software body here (the YUV conversion, which needs its
// graphs' sizes, runs only through its body).
int GraphFilter_RunSoftwareBody(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS* params,
                                const BASEIMAGE* mapImage);

}  // namespace VuDav
