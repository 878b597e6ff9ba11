// The Direct3D 9 graph filters: the pass chain (planning, work render
// targets by size class, the source copy, the final copy), the draw state
// saved around a filter call, the shaders made from the filter archive on
// first use into the front end's shader table, one pass drawn as a quad of
// pre-transformed vertices with a filter program reading its source texel
// by texel, and the filter bodies with their registers in use area 1.
// Main thread only; one filter call at a time.
#pragma once
#include <cstdint>

#include "vudav/graphics/backend_types.h"

namespace VuDav {

// The pass functions of the dispatcher on this device.
int Graphics_D3D9_Filter_BeginPasses(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS* params);
int Graphics_D3D9_Filter_PreparePass(GRAPHFILTER_INFO* info, int* passSource, int* passDest);
int Graphics_D3D9_Filter_FinishPasses(GRAPHFILTER_INFO* info, int lastDest, int lastResult);
int Graphics_D3D9_Filter_EndPasses();

int Graphics_D3D9_Filter_SaveDrawState(int outputBlendMode);
int Graphics_D3D9_Filter_RestoreDrawState();
// The work target of the class and size class, slot 0 or 1; -1 (with its
// log line) when it cannot be made, and for a size above 131,072 pixels in
// a dimension, which the caches have no entry for.
int Graphics_D3D9_Filter_GetWorkTarget(int floatFlag, int bits, int width, int height, int slot);
// A Shader handle from the filter archive's member, or -1.
int Graphics_D3D9_Filter_LoadShader(const char* fileName, int kind);

// The bodies (0, or -1 without a device or a shader).
int Graphics_D3D9_Filter_Mono(GRAPHFILTER_INFO* info, float cb, float cr);
int Graphics_D3D9_Filter_Gauss(GRAPHFILTER_INFO* info, int pixelWidth, float strength, const float* weights);
int Graphics_D3D9_Filter_HSB(GRAPHFILTER_INFO* info, int hueType, float hue, float saturation, float brightness,
                             int premultiplied);
int Graphics_D3D9_Filter_Invert(GRAPHFILTER_INFO* info, int premultiplied);
int Graphics_D3D9_Filter_Level(GRAPHFILTER_INFO* info, float minimum, float maximum, float gamma,
                               float outputMinimum, float outputMaximum, int premultiplied);
int Graphics_D3D9_Filter_DownScale(GRAPHFILTER_INFO* info, int divisor);
int Graphics_D3D9_Filter_BrightClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fillFlag,
                                    const float* fillColor, int premultiplied);
int Graphics_D3D9_Filter_BrightnessScale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied);
int Graphics_D3D9_Filter_TwoColor(GRAPHFILTER_INFO* info, float threshold, const float* lowColor,
                                  const float* highColor, int premultiplied);
int Graphics_D3D9_Filter_GradientMap(GRAPHFILTER_INFO* info, int mapGraph, int reverse, int premultiplied);
int Graphics_D3D9_Filter_Replacement(GRAPHFILTER_INFO* info, std::uint32_t targetColor, std::uint32_t newColor,
                                     int premultiplied);
int Graphics_D3D9_Filter_PremultipliedAlpha(GRAPHFILTER_INFO* info);
int Graphics_D3D9_Filter_InterpolatedAlpha(GRAPHFILTER_INFO* info);
int Graphics_D3D9_Filter_YUVToRGB(GRAPHFILTER_INFO* info, int uvGraph);
// The whole source texture scaled by the cubic or the three-lobe Lanczos
// kernel onto (0, 0)-(width, height) of the pass target.
int Graphics_D3D9_Filter_Bicubic(GRAPHFILTER_INFO* info, int width, int height);
int Graphics_D3D9_Filter_Lanczos3(GRAPHFILTER_INFO* info, int width, int height);
// The graph blend of types 0, 2-17 and 19-33 (the info's Type).
int Graphics_D3D9_Filter_Blend(GRAPHFILTER_INFO* info);
// The channel mix (blend types 1 and 18) by four selectors: a compiled
// program of the code table, a pattern program or the generic one.
int Graphics_D3D9_Filter_BlendRGBAMix(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha,
                                      int premultiplied);
// SSAO and the float colour scale have no program on this device: 0, and
// nothing drawn.
int Graphics_D3D9_Filter_SSAO(GRAPHFILTER_INFO* info, int ssaoGraph, float value0, float value1, float value2,
                              float value3, int color, float colorStrength, int secondGraph);
int Graphics_D3D9_Filter_FloatColorScale(GRAPHFILTER_INFO* info, float r0, float g0, float b0, float a0, float r1,
                                         float g1, float b1, float a1);

// Fills the back-end record's filter entries.
constexpr void Graphics_D3D9_Filter_FillBackend(GRAPHICS_BACKEND* b) {
    b->GraphFilterDevice_BeginPasses = &Graphics_D3D9_Filter_BeginPasses;
    b->GraphFilterDevice_PreparePass = &Graphics_D3D9_Filter_PreparePass;
    b->GraphFilterDevice_FinishPasses = &Graphics_D3D9_Filter_FinishPasses;
    b->GraphFilterDevice_EndPasses = &Graphics_D3D9_Filter_EndPasses;
    b->GraphFilterDevice_Mono = &Graphics_D3D9_Filter_Mono;
    b->GraphFilterDevice_Gauss = &Graphics_D3D9_Filter_Gauss;
    b->GraphFilterDevice_HSB = &Graphics_D3D9_Filter_HSB;
    b->GraphFilterDevice_Invert = &Graphics_D3D9_Filter_Invert;
    b->GraphFilterDevice_Level = &Graphics_D3D9_Filter_Level;
    b->GraphFilterDevice_DownScale = &Graphics_D3D9_Filter_DownScale;
    b->GraphFilterDevice_BrightClip = &Graphics_D3D9_Filter_BrightClip;
    b->GraphFilterDevice_BrightnessScale = &Graphics_D3D9_Filter_BrightnessScale;
    b->GraphFilterDevice_TwoColor = &Graphics_D3D9_Filter_TwoColor;
    b->GraphFilterDevice_GradientMap = &Graphics_D3D9_Filter_GradientMap;
    b->GraphFilterDevice_Replacement = &Graphics_D3D9_Filter_Replacement;
    b->GraphFilterDevice_PremultipliedAlpha = &Graphics_D3D9_Filter_PremultipliedAlpha;
    b->GraphFilterDevice_InterpolatedAlpha = &Graphics_D3D9_Filter_InterpolatedAlpha;
    b->GraphFilterDevice_YUVToRGB = &Graphics_D3D9_Filter_YUVToRGB;
    b->GraphFilterDevice_Bicubic = &Graphics_D3D9_Filter_Bicubic;
    b->GraphFilterDevice_Lanczos3 = &Graphics_D3D9_Filter_Lanczos3;
    b->GraphFilterDevice_Blend = &Graphics_D3D9_Filter_Blend;
    b->GraphFilterDevice_BlendRGBAMix = &Graphics_D3D9_Filter_BlendRGBAMix;
    b->GraphFilterDevice_SSAO = &Graphics_D3D9_Filter_SSAO;
    b->GraphFilterDevice_FloatColorScale = &Graphics_D3D9_Filter_FloatColorScale;
}

// Tests: what the passes of the last filter call drew with: the registers
// of area 1 of the last pass (pixel floats from c0) and how many, per pass
// its shader entry, destination, quad size and quad corners (left, top,
// right, bottom positions), the source copies made and the gradient maps
// resolved first. Cleared by the planner.
struct D3D9_FILTER_PASS_TRACE {
    float Registers[24][4];
    int RegisterCount;
    int Entry;
    int Passes;
    int Entries[4];
    int Destinations[4];
    int QuadWidth[4], QuadHeight[4];
    float Quad[4][4];
    int SourceCopies;
    int Resolves;
};
extern D3D9_FILTER_PASS_TRACE D3D9FilterPassTrace;

}  // namespace VuDav
