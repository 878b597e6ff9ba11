// The Direct3D 11 graph filters: the pass chain (planning, work textures by
// size class, the source copy, the final copy), the shaders made from the
// filter archive and the channel-mix pack on first use into the front end's
// shader table, one pass drawn as one shader stretch-copy with the filter
// constant buffer at pixel slot 3, and the filter bodies with their buffer
// layouts. Main thread only; one filter call at a time.
#pragma once
#include <cstdint>

#include "vudav/device_common/filter/graph_filter_shader_table.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// The pass functions of the dispatcher on this device.
int Graphics_D3D11_Filter_BeginPasses(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS* params);
int Graphics_D3D11_Filter_PreparePass(GRAPHFILTER_INFO* info, int* passSource, int* passDest);
int Graphics_D3D11_Filter_FinishPasses(GRAPHFILTER_INFO* info, int lastDest, int lastResult);
int Graphics_D3D11_Filter_EndPasses();

// One pass from the info's source into its destination through the Shader
// handle; linear 1 samples linearly; divisor 1 or the down-scale's;
// texture1 a graph or -1 (a blend pass takes the blend graph), its second
// texture pair when texture1Second is set; texture2 a graph or -1, with the
// wrapping point sampler when texture2OwnSampler is set. 0, or -1 for an
// invalid handle or shader (nothing drawn).
int Graphics_D3D11_Filter_DrawPass(int shader, const GRAPHFILTER_INFO* info, int linear, int divisor, int texture1,
                                   int texture1Second, const FILTER_VERTEX* vertices, int texture2,
                                   int texture2OwnSampler);
// The work texture of the class for the power-of-two size holding
// width x height, slot 0 or 1; -1 (with its log line) when it cannot be
// made, and above 131,072 pixels in a dimension.
int Graphics_D3D11_Filter_GetWorkTexture(int floatFlag, int width, int height, int slot);
// A Shader handle from the filter archive's member, or -1.
int Graphics_D3D11_Filter_LoadShader(const char* fileName, int kind);

// The bodies (0, or -1 without a device or a shader).
int Graphics_D3D11_Filter_Mono(GRAPHFILTER_INFO* info, float cb, float cr);
int Graphics_D3D11_Filter_Gauss(GRAPHFILTER_INFO* info, int pixelWidth, float strength, const float* weights);
int Graphics_D3D11_Filter_DownScale(GRAPHFILTER_INFO* info, int divisor);
int Graphics_D3D11_Filter_BrightClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fillFlag,
                                     const float* fillColor, int premultiplied);
int Graphics_D3D11_Filter_BrightnessScale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied);
int Graphics_D3D11_Filter_HSB(GRAPHFILTER_INFO* info, int hueType, float hue, float saturation, float brightness,
                              int premultiplied);
int Graphics_D3D11_Filter_Invert(GRAPHFILTER_INFO* info, int premultiplied);
int Graphics_D3D11_Filter_Level(GRAPHFILTER_INFO* info, float minimum, float maximum, float gamma,
                                float outputMinimum, float outputMaximum, int premultiplied);
int Graphics_D3D11_Filter_TwoColor(GRAPHFILTER_INFO* info, float threshold, const float* lowColor,
                                   const float* highColor, int premultiplied);
int Graphics_D3D11_Filter_GradientMap(GRAPHFILTER_INFO* info, int mapGraph, int reverse, int premultiplied);
int Graphics_D3D11_Filter_Replacement(GRAPHFILTER_INFO* info, std::uint32_t targetColor, std::uint32_t newColor,
                                      int premultiplied);
int Graphics_D3D11_Filter_PremultipliedAlpha(GRAPHFILTER_INFO* info);
int Graphics_D3D11_Filter_InterpolatedAlpha(GRAPHFILTER_INFO* info);
int Graphics_D3D11_Filter_YUVToRGB(GRAPHFILTER_INFO* info, int uvGraph);
// The whole source texture scaled onto (0, 0)-(width, height) of the pass
// target by the cubic or the three-lobe Lanczos kernel.
int Graphics_D3D11_Filter_Bicubic(GRAPHFILTER_INFO* info, int width, int height);
int Graphics_D3D11_Filter_Lanczos3(GRAPHFILTER_INFO* info, int width, int height);
int Graphics_D3D11_Filter_Blend(GRAPHFILTER_INFO* info);
int Graphics_D3D11_Filter_BlendRGBAMix(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha,
                                       int premultiplied);
// Three passes by the info's PassIndex: occlusion from the SSAO graph's
// depth and the random texture, a blur of it, and the mix into the colour.
int Graphics_D3D11_Filter_SSAO(GRAPHFILTER_INFO* info, int ssaoGraph, float value0, float value1, float value2,
                               float value3, int color, float colorStrength, int secondGraph);
// Colour times the first four values plus the second four, per channel.
int Graphics_D3D11_Filter_FloatColorScale(GRAPHFILTER_INFO* info, float r0, float g0, float b0, float a0, float r1,
                                          float g1, float b1, float a1);

// Fills the back-end record's filter entries.
constexpr void Graphics_D3D11_Filter_FillBackend(GRAPHICS_BACKEND* b) {
    b->GraphFilterDevice_BeginPasses = &Graphics_D3D11_Filter_BeginPasses;
    b->GraphFilterDevice_PreparePass = &Graphics_D3D11_Filter_PreparePass;
    b->GraphFilterDevice_FinishPasses = &Graphics_D3D11_Filter_FinishPasses;
    b->GraphFilterDevice_EndPasses = &Graphics_D3D11_Filter_EndPasses;
    b->GraphFilterDevice_Mono = &Graphics_D3D11_Filter_Mono;
    b->GraphFilterDevice_Gauss = &Graphics_D3D11_Filter_Gauss;
    b->GraphFilterDevice_DownScale = &Graphics_D3D11_Filter_DownScale;
    b->GraphFilterDevice_BrightClip = &Graphics_D3D11_Filter_BrightClip;
    b->GraphFilterDevice_BrightnessScale = &Graphics_D3D11_Filter_BrightnessScale;
    b->GraphFilterDevice_HSB = &Graphics_D3D11_Filter_HSB;
    b->GraphFilterDevice_Invert = &Graphics_D3D11_Filter_Invert;
    b->GraphFilterDevice_Level = &Graphics_D3D11_Filter_Level;
    b->GraphFilterDevice_TwoColor = &Graphics_D3D11_Filter_TwoColor;
    b->GraphFilterDevice_GradientMap = &Graphics_D3D11_Filter_GradientMap;
    b->GraphFilterDevice_Replacement = &Graphics_D3D11_Filter_Replacement;
    b->GraphFilterDevice_PremultipliedAlpha = &Graphics_D3D11_Filter_PremultipliedAlpha;
    b->GraphFilterDevice_InterpolatedAlpha = &Graphics_D3D11_Filter_InterpolatedAlpha;
    b->GraphFilterDevice_YUVToRGB = &Graphics_D3D11_Filter_YUVToRGB;
    b->GraphFilterDevice_Bicubic = &Graphics_D3D11_Filter_Bicubic;
    b->GraphFilterDevice_Lanczos3 = &Graphics_D3D11_Filter_Lanczos3;
    b->GraphFilterDevice_Blend = &Graphics_D3D11_Filter_Blend;
    b->GraphFilterDevice_BlendRGBAMix = &Graphics_D3D11_Filter_BlendRGBAMix;
    b->GraphFilterDevice_SSAO = &Graphics_D3D11_Filter_SSAO;
    b->GraphFilterDevice_FloatColorScale = &Graphics_D3D11_Filter_FloatColorScale;
}

// Tests: what the passes of the last filter call drew with, per pass its
// shader entry, destination, sampling and whether it uploaded the constant
// buffer, the source copies made, the edge rows stretched and the last own
// quad a pass drew (first corner x, y, last corner x, y, and its depth).
// Cleared by the planner.
struct D3D11_FILTER_PASS_TRACE {
    int Entry;
    int Passes;
    int Entries[4];
    int Destinations[4];
    int Linear[4];
    int Uploads;
    int SourceCopies;
    int EdgeRows;
    float Quad[4];
    float QuadZ;
};
extern D3D11_FILTER_PASS_TRACE D3D11FilterPassTrace;

}  // namespace VuDav
