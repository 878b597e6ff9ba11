// The graph filters over graph handles: the three public calls, the
// dispatcher that checks the handles, clips the rectangles, unpacks the
// type's arguments and runs the filter pass by pass, the filter bodies that
// hand their work to the device while its shaders are available and run in
// software otherwise, the reads and writes of the software bodies' images,
// and the device filters' shader table with the level filter's lookup graph.
//
// Every call runs on the main thread (device work and async waits need it).
// The type's own arguments come as a typed pack (graph_filter.h) and are read
// by kind, never past the last one given; the templates below make the pack
// from the call's arguments.
#pragma once
#include <array>
#include <cstdint>

#include "host/win_types.h"
#include "vudav/filter/graph_filter.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// ---- the public calls ---------------------------------------------------------

// Filters the whole graph in place.
int ApplyGraphFilterArgs(int graph, int type, const GRAPHFILTER_ARGS* args);
// Filters the whole source into the destination at (0, 0).
int ApplyGraphFilterToDestArgs(int source, int dest, int type, const GRAPHFILTER_ARGS* args);
// Filters (x1, y1, x2, y2) of the source into the destination at (destX, destY).
int ApplyGraphFilterRectToDestArgs(int source, int dest, int x1, int y1, int x2, int y2, int destX, int destY,
                                   int type, const GRAPHFILTER_ARGS* args);

template <class... A>
int ApplyGraphFilter(int graph, int type, A... args) {
    const std::array<GRAPHFILTER_ARG, sizeof...(A)> pack{GRAPHFILTER_ARG(args)...};
    const GRAPHFILTER_ARGS list{pack.data(), static_cast<int>(pack.size())};
    return ApplyGraphFilterArgs(graph, type, &list);
}
template <class... A>
int ApplyGraphFilterToDest(int source, int dest, int type, A... args) {
    const std::array<GRAPHFILTER_ARG, sizeof...(A)> pack{GRAPHFILTER_ARG(args)...};
    const GRAPHFILTER_ARGS list{pack.data(), static_cast<int>(pack.size())};
    return ApplyGraphFilterToDestArgs(source, dest, type, &list);
}
template <class... A>
int ApplyGraphFilterRectToDest(int source, int dest, int x1, int y1, int x2, int y2, int destX, int destY, int type,
                               A... args) {
    const std::array<GRAPHFILTER_ARG, sizeof...(A)> pack{GRAPHFILTER_ARG(args)...};
    const GRAPHFILTER_ARGS list{pack.data(), static_cast<int>(pack.size())};
    return ApplyGraphFilterRectToDestArgs(source, dest, x1, y1, x2, y2, destX, destY, type, &list);
}

// The dispatcher. passMode 0 runs filter type 0-28, 1 a blend of type 0-33
// with blendGraph (no public call starts a blend pass yet). blendRatio 0-255 (clamped). dest -2 is the back screen. 0 when
// nothing had to be done or every planned pass ran, -1 for a bad handle,
// rectangle, type or arguments, or a pass that could not be set up; a
// body's own failure is not the result.
int GraphFilter_Dispatch(int passMode, int source, int blendGraph, int dest, int blendRatio, int type, int x1, int y1,
                         int x2, int y2, int blendX, int blendY, int blendRect0, int blendRect1, int blendRect2,
                         int blendRect3, int destX, int destY, const GRAPHFILTER_ARGS* args);

// ---- pass functions (the device refines the software renderer's plan) ----

int GraphFilter_BeginPasses(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS* params);
int GraphFilter_PreparePass(GRAPHFILTER_INFO* info, int* passSource, int* passDest);
int GraphFilter_FinishPasses(GRAPHFILTER_INFO* info, int lastDest, int lastResult);
int GraphFilter_EndPasses();

// ---- software images ----------------------------------------------------------

// Reads the rectangle (null: the info's source rectangle) of SrcHandle into
// SrcImage (and of BlendHandle into BlendImage in a blend pass); DestImage is
// a new image of width x height (both below 0: the rectangle's size),
// cleared to transparent black, or with newDest 0 the destination's own
// pixels at (DestX, DestY). 0, or -1 with every image released.
int GraphFilter_BeginSoftware(GRAPHFILTER_INFO* info, int newDest, int width, int height, const host::RECT* rect);
// Writes DestImage (when it holds pixels) to DestHandle at (DestX, DestY),
// replacing the pixels there, and releases the three images. 0.
int GraphFilter_EndSoftware(GRAPHFILTER_INFO* info);
// For a filter whose every output pixel comes from the source pixel at the
// same place, filtering a rectangle of a graph in memory onto itself: the
// source and destination images both become the graph's own pixels (a view,
// not to be released), so the filter writes its result where it stays and
// no copy is made. 1 when so, 0 when the pass needs the copies (another
// destination or place, a device's graph, a pixel layout other than ARGB8).
int GraphFilter_BeginSoftwareInPlace(GRAPHFILTER_INFO* info);
// Ends a pass begun in place: forgets the view and ends the read.
void GraphFilter_EndSoftwareInPlace(GRAPHFILTER_INFO* info);
// Releases the three images without writing anything.
void GraphFilter_DropSoftware(GRAPHFILTER_INFO* info);
// A rectangle (null: the whole graph) of a graph, or of the back screen
// (-2), as a new ARGB8 image; a hardware graph is read texture tile by
// texture tile, only the tiles the rectangle overlaps. -1 for a handle that
// is no graph (shadow maps included), a rectangle that does not lie inside
// it, or a failed read (the image is then released).
int GraphFilter_ReadRectToImage(int graph, BASEIMAGE* image, const host::RECT* rect);

// In place, the down-scale's first pass clears its source rectangle to
// transparent black; the software body calls this between its read and its
// write (a device pass is cleared after by the dispatcher).
void GraphFilter_ClearInPlaceSource(const GRAPHFILTER_INFO* info);

// ---- the filter bodies, one pass each ----------------------------------------
// Arguments as the dispatcher unpacks them. Each runs the device form while
// the device's shaders are available (returning 0), else its software body.

int GraphFilter_Mono(GRAPHFILTER_INFO* info, float cb, float cr);
int GraphFilter_Gauss(GRAPHFILTER_INFO* info, int pixelWidth, float strength);
int GraphFilter_DownScale(GRAPHFILTER_INFO* info, int divisor);
int GraphFilter_BrightClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fillFlag,
                           const float* fillColor, int premultiplied);
int GraphFilter_BrightnessScale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied);
int GraphFilter_HSB(GRAPHFILTER_INFO* info, int hueType, float hue, float saturation, float brightness,
                    int premultiplied);
int GraphFilter_Invert(GRAPHFILTER_INFO* info, int premultiplied);
int GraphFilter_Level(GRAPHFILTER_INFO* info, float minimum, float maximum, float gamma, float outputMinimum,
                      float outputMaximum, int premultiplied);
int GraphFilter_TwoColor(GRAPHFILTER_INFO* info, float threshold, const float* lowColor, const float* highColor,
                         int premultiplied);
int GraphFilter_GradientMap(GRAPHFILTER_INFO* info, int mapGraph, int reverse, int premultiplied);
int GraphFilter_Replacement(GRAPHFILTER_INFO* info, std::uint32_t targetColor, std::uint32_t newColor,
                            int premultiplied);
int GraphFilter_PremultipliedAlpha(GRAPHFILTER_INFO* info);
int GraphFilter_InterpolatedAlpha(GRAPHFILTER_INFO* info);
// Types 13-16: the source's luma with the UV graph's chroma (-1 for types 13
// and 15, which have none and so fail in software). Types 15 and 16 take
// the left half of the source as their rectangle and its right half as the
// alpha picture's luma. A UV graph that matches no software layout converts
// nothing; only the rectangle's whole blocks are written.
int GraphFilter_YUVToRGB(GRAPHFILTER_INFO* info, int uvGraph);
// Types 17-20 exist only on the device; in software they leave the
// destination alone. 0 always.
int GraphFilter_Bicubic(GRAPHFILTER_INFO* info, int width, int height);
int GraphFilter_Lanczos3(GRAPHFILTER_INFO* info, int width, int height);
int GraphFilter_SSAO(GRAPHFILTER_INFO* info, int ssaoGraph, float value0, float value1, float value2, float value3,
                     int color, float colorStrength, int secondGraph);
int GraphFilter_FloatColorScale(GRAPHFILTER_INFO* info, const float* first, const float* second);
// The blend pass: SrcImage with the same rectangle of the blend graph by the
// info's Type (0 and 2-16, or 17 and 19-33 with premultiplied 1), and the
// channel mix of types 1 and 18 by four selectors.
int GraphFilter_Blend(GRAPHFILTER_INFO* info, int premultiplied);
int GraphFilter_BlendRGBAMix(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha, int premultiplied);

// ---- the device filters' shader table -----------------------------------------

// (GRAPHFILTER_SHADER_TABLE itself is declared with the back ends' records.)
// The level filter's lookup graph and the gamma it holds (a float's bits).
inline constexpr int kGraphFilterLevelGammaGraph = 27;
inline constexpr int kGraphFilterLevelGammaKey = 28;
// Deletes the level filter's lookup graph and every filter Shader handle
// the table holds (each deletion would otherwise later write -1 over the
// entry of its replacement), then sets every entry to -1. 0.
int ResetGraphFilterShaderTable();
// The lookup graph, made (256 x 1, 32-bit) when there is none and refilled
// with the gamma's table when its gamma moved by more than 0.0001; -1 when
// it cannot be made. The device form of the level filter reads it.
int GraphFilter_LevelGammaLookupGraph(float gamma);

}  // namespace VuDav
