// The filter bodies of one pass: each converts its arguments, hands them to
// the device form while the device's shaders are available, and otherwise
// runs its software filter on the pass's images.
#include <cmath>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/base/handle.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/filter/graph_filter_internal.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"

namespace VuDav {

namespace {

using filter::ClampF;
using filter::ClampI;

// The device path is taken only when the shared flag is exactly 1; any other value sends every
// filter body below to its software form.
bool ShadersAvailable() { return GraphicsSystemState.GraphicsShadersAvailable == 1; }

// The software frame: read the images, filter, write the result. A filter
// that refuses its images leaves the destination as it was.
// Every filter run here writes each pixel from the source pixel at the same
// place (or, reading the destination first, leaves it), so a graph filtered
// onto itself is filtered in its own pixels.
template <class Soft>
int RunSoftware(GRAPHFILTER_INFO* info, int newDest, Soft soft) {
    // When the in-place begin call returns 1, the filter reads and writes the pass's own images;
    // the end call runs whether the filter succeeded or not, and a negative filter result becomes
    // -1, any other 0.
    if (GraphFilter_BeginSoftwareInPlace(info) == 1) {
        const int result = soft(&info->SrcImage, &info->DestImage);
        GraphFilter_EndSoftwareInPlace(info);
        return result < 0 ? -1 : 0;
    }
    // newDest is passed through unchanged: 1 from most bodies, 0 from BrightClip.
    if (GraphFilter_BeginSoftware(info, newDest, -1, -1, nullptr) < 0) return -1;
    // On a filter failure the software images are dropped, so the destination is not written, and
    // -1 is returned.
    if (soft(&info->SrcImage, &info->DestImage) < 0) {
        GraphFilter_DropSoftware(info);
        return -1;
    }
    // Only a successful filter reaches the write-back, and its result is the body's result.
    return GraphFilter_EndSoftware(info);
}

// The gamma key is kept as the raw bits of a float inside an int table entry; memcpy moves the
// bits without reading an int object as a float.
float LoadKey() {
    float key;
    std::memcpy(&key, &GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaKey], sizeof key);
    return key;
}
void StoreKey(float key) { std::memcpy(&GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaKey], &key, sizeof key); }

}  // namespace

// Keeps one 256 x 1 lookup graph for the Level filter and refills its pixels only when the
// requested gamma differs from the one last written.
int GraphFilter_LevelGammaLookupGraph(float gamma) {
    int& graph = GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaGraph];
    // -1 means no graph yet, on the first call or after the graph was deleted, so it is made here.
    if (graph == -1) {
        GRAPH_SETUP_PARAM setup{};
        InitGraphSetupParam(&setup, 32, 0, 0);
        const int made = CreateEmptyGraphWithParam(&setup, 256, 1, 0, 0, 0, 0, 0);
        if (made < 0) return -1;
        graph = made;
        // Deleting the graph puts -1 back into the entry.
        SetHandleLostFlagPointer(made, &graph);
        // A key of -10,000,000 differs from any usable gamma by far more than 0.0001, so the new
        // graph is always filled below.
        StoreKey(-10000000.0f);
    }
    // The negated <= also refills when either value is NaN, since that comparison is false; e.g.
    // key 1.0 and gamma 1.5 differ by 0.5 and refill.
    if (!(std::fabs(LoadKey() - gamma) <= 0.0001f)) {
        BASEIMAGE table{};
        // Without its image the graph keeps its previous contents.
        if (CreateXRGB8BaseImage(256, 1, &table) == 0) {
            const int* v = filter::LevelGammaValues(gamma);
            auto* px = static_cast<std::uint8_t*>(table.Pixels);
            // Each entry v[i] is written to all four bytes of pixel i, so whichever channel is
            // sampled gives the same value.
            for (int i = 0; i < 256; ++i) std::memset(px + 4 * i, v[i], 4);
            // The key is updated only after a successful transfer, so a failed one is retried on
            // the next call.
            if (TransferDIBOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &table, nullptr, 0, 0, graph) == 0)
                StoreKey(gamma);
            ReleaseBaseImage(&table);
        }
    }
    // Returns the graph even when the refill failed; -1 only when the graph could not be made.
    return graph;
}

int GraphFilter_Mono(GRAPHFILTER_INFO* info, float cb, float cr) {
    if (ShadersAvailable()) {
        // The device gets cb and cr divided by 200 and clamped to -0.5 .. 0.5, e.g. cb 150 gives
        // 0.75, clamped to 0.5; the software form gets the raw values.
        GraphFilterDevice_Mono(info, ClampF(cb / 200.0f, -0.5f, 0.5f), ClampF(cr / 200.0f, -0.5f, 0.5f));
        return 0;
    }
    return RunSoftware(info, 1, [&](const BASEIMAGE* s, BASEIMAGE* d) { return GraphFilterSoft_Mono(s, d, cb, cr); });
}

int GraphFilter_Gauss(GRAPHFILTER_INFO* info, int pixelWidth, float strength) {
    // The weights are settled first: the device blurs with the same table.
    const int kernel = GraphFilter_GaussKernelSize(pixelWidth);
    const float* weights = GraphFilter_GaussWeights(kernel, strength);
    if (ShadersAvailable()) {
        GraphFilterDevice_Gauss(info, kernel, strength, weights);
        return 0;
    }
    // Gauss does not go through RunSoftware: it has no in-place path, and a filter failure still
    // returns 0.
    if (GraphFilter_BeginSoftware(info, 1, -1, -1, nullptr) < 0) return -1;
    // Without its work image the blur is not done and the destination keeps
    // its pixels; the call still counts as done.
    if (GraphFilterSoft_Gauss(&info->SrcImage, &info->DestImage, kernel, strength) < 0) {
        GraphFilter_DropSoftware(info);
        return 0;
    }
    return GraphFilter_EndSoftware(info);
}

int GraphFilter_DownScale(GRAPHFILTER_INFO* info, int divisor) {
    if (ShadersAvailable()) {
        GraphFilterDevice_DownScale(info, divisor);
        return 0;
    }
    // The divisor is checked only on the software path; the device form receives it as given.
    if (divisor != 2 && divisor != 4 && divisor != 8) return -1;
    // Integer division drops leftover pixels: a 10-pixel-wide rectangle with divisor 4 gives a
    // 2-pixel-wide destination.
    const int w = (info->SrcX2 - info->SrcX1) / divisor, h = (info->SrcY2 - info->SrcY1) / divisor;
    // A rectangle narrower or lower than the divisor has no block to
    // average: nothing is written.
    if (w <= 0 || h <= 0) return 0;
    // The reduced size w x h is passed so the destination is made at that size rather than the
    // source's.
    if (GraphFilter_BeginSoftware(info, 1, w, h, nullptr) < 0) return -1;
    if (GraphFilterSoft_DownScale(&info->SrcImage, &info->DestImage, divisor) < 0) {
        GraphFilter_DropSoftware(info);
        return -1;
    }
    GraphFilter_ClearInPlaceSource(info);
    return GraphFilter_EndSoftware(info);
}

int GraphFilter_BrightClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fillFlag,
                           const float* fillColor, int premultiplied) {
    // Both checks come before the device branch, so an unknown comparison or a missing fill colour
    // is refused on both paths.
    if (comparison != 2 && comparison != 5) return -1;
    if (fillFlag != 0 && fillColor == nullptr) return -1;
    if (ShadersAvailable()) {
        // The device gets the threshold scaled to 0 .. 1, e.g. 300 / 255 is clamped to 1.0; the
        // software form gets the raw value.
        GraphFilterDevice_BrightClip(info, comparison, ClampF(threshold / 255.0f, 0.0f, 1.0f), fillFlag, fillColor,
                                     premultiplied);
        return 0;
    }
    // Clipped pixels without a fill keep the destination's own pixels.
    return RunSoftware(info, 0, [&](const BASEIMAGE* s, BASEIMAGE* d) {
        return GraphFilterSoft_BrightClip(s, d, comparison, threshold, fillFlag, fillColor, premultiplied);
    });
}

int GraphFilter_BrightnessScale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied) {
    if (ShadersAvailable()) {
        // Device bounds: the minimum is clamped to 0 .. 254 and the maximum to 1 .. 255.
        const int lo = ClampI(minimum, 0, 254);
        int hi = ClampI(maximum, 1, 255);
        // Equal bounds are pulled apart by one, e.g. 200 and 200 become 200 and 201, so the device
        // never gets an empty range.
        if (hi == lo) hi = lo + 1;
        GraphFilterDevice_BrightnessScale(info, lo, hi, premultiplied);
        return 0;
    }
    return RunSoftware(info, 1, [&](const BASEIMAGE* s, BASEIMAGE* d) {
        return GraphFilterSoft_BrightnessScale(s, d, minimum, maximum, premultiplied);
    });
}

int GraphFilter_HSB(GRAPHFILTER_INFO* info, int hueType, float hue, float saturation, float brightness,
                    int premultiplied) {
    if (ShadersAvailable()) {
        // Hue type 0 maps hue to -0.5 .. 0.5 of a turn, other types to 0 .. 1; times 6 gives
        // sixths, e.g. hue 90 with type 0 gives 0.25, then 1.5.
        const float turn = hueType == 0 ? ClampF(hue / 360.0f, -0.5f, 0.5f) : ClampF(hue / 360.0f, 0.0f, 1.0f);
        // Saturation is clamped to -1 .. 1, while brightness is only divided by 100.
        GraphFilterDevice_HSB(info, hueType, turn * 6.0f, ClampF(saturation / 100.0f, -1.0f, 1.0f),
                              brightness / 100.0f, premultiplied);
        return 0;
    }
    return RunSoftware(info, 1, [&](const BASEIMAGE* s, BASEIMAGE* d) {
        return GraphFilterSoft_HSB(s, d, hueType, hue, saturation, brightness, premultiplied);
    });
}

int GraphFilter_Invert(GRAPHFILTER_INFO* info, int premultiplied) {
    if (ShadersAvailable()) {
        GraphFilterDevice_Invert(info, premultiplied);
        return 0;
    }
    return RunSoftware(info, 1,
                       [&](const BASEIMAGE* s, BASEIMAGE* d) { return GraphFilterSoft_Invert(s, d, premultiplied); });
}

int GraphFilter_Level(GRAPHFILTER_INFO* info, float minimum, float maximum, float gamma, float outputMinimum,
                      float outputMaximum, int premultiplied) {
    if (ShadersAvailable()) {
        const float inMin = ClampF(minimum / 255.0f, 0.0f, 1.0f), inMax = ClampF(maximum / 255.0f, 0.0f, 1.0f);
        // A gamma below 0.001, or NaN, becomes 0.001.
        const float gammaV = !(gamma >= 0.001f) ? 0.001f : gamma;
        const float outMin = ClampF(outputMinimum / 255.0f, 0.0f, 1.0f);
        const float outMax = ClampF(outputMaximum / 255.0f, 0.0f, 1.0f);
        // The lookup graph is brought up to date for gammaV before the device call.
        GraphFilter_LevelGammaLookupGraph(gammaV);
        // Each minimum passed is the smaller of the pair, so an inverted range collapses: an input
        // minimum of 0.8 with a maximum of 0.4 gives 0.4 and 0.4.
        GraphFilterDevice_Level(info, inMin < inMax ? inMin : inMax, inMax, gammaV, outMin < outMax ? outMin : outMax,
                                outMax, premultiplied);
        return 0;
    }
    return RunSoftware(info, 1, [&](const BASEIMAGE* s, BASEIMAGE* d) {
        return GraphFilterSoft_Level(s, d, minimum, maximum, gamma, outputMinimum, outputMaximum, premultiplied);
    });
}

int GraphFilter_TwoColor(GRAPHFILTER_INFO* info, float threshold, const float* lowColor, const float* highColor,
                         int premultiplied) {
    // Missing colours are refused before either path runs.
    if (lowColor == nullptr || highColor == nullptr) return -1;
    if (ShadersAvailable()) {
        GraphFilterDevice_TwoColor(info, threshold, lowColor, highColor, premultiplied);
        return 0;
    }
    return RunSoftware(info, 1, [&](const BASEIMAGE* s, BASEIMAGE* d) {
        return GraphFilterSoft_TwoColor(s, d, threshold, lowColor, highColor, premultiplied);
    });
}

int GraphFilter_GradientMap(GRAPHFILTER_INFO* info, int mapGraph, int reverse, int premultiplied) {
    if (ShadersAvailable()) {
        GraphFilterDevice_GradientMap(info, mapGraph, reverse, premultiplied);
        return 0;
    }
    int mapW = 0, mapH = 0;
    // On the software path the map graph must exist and report a size; its pixels are then read
    // into an image, which is released after the filter whatever the result.
    if (mapGraph < 0 || QueryGraphSize(mapGraph, &mapW, &mapH) != 0) return -1;
    BASEIMAGE map{};
    if (GraphFilter_ReadRectToImage(mapGraph, &map, nullptr) != 0) return -1;
    const int result = RunSoftware(info, 1, [&](const BASEIMAGE* s, BASEIMAGE* d) {
        return GraphFilterSoft_GradientMap(s, d, &map, reverse, premultiplied);
    });
    ReleaseBaseImage(&map);
    return result;
}

int GraphFilter_Replacement(GRAPHFILTER_INFO* info, std::uint32_t targetColor, std::uint32_t newColor,
                            int premultiplied) {
    if (ShadersAvailable()) {
        GraphFilterDevice_Replacement(info, targetColor, newColor, premultiplied);
        return 0;
    }
    return RunSoftware(info, 1, [&](const BASEIMAGE* s, BASEIMAGE* d) {
        return GraphFilterSoft_Replacement(s, d, targetColor, newColor, premultiplied);
    });
}

int GraphFilter_PremultipliedAlpha(GRAPHFILTER_INFO* info) {
    if (ShadersAvailable()) {
        GraphFilterDevice_PremultipliedAlpha(info);
        return 0;
    }
    return RunSoftware(info, 1,
                       [](const BASEIMAGE* s, BASEIMAGE* d) { return GraphFilterSoft_PremultipliedAlpha(s, d); });
}

int GraphFilter_InterpolatedAlpha(GRAPHFILTER_INFO* info) {
    if (ShadersAvailable()) {
        GraphFilterDevice_InterpolatedAlpha(info);
        return 0;
    }
    return RunSoftware(info, 1,
                       [](const BASEIMAGE* s, BASEIMAGE* d) { return GraphFilterSoft_InterpolatedAlpha(s, d); });
}

}  // namespace VuDav

namespace VuDav {

int GraphFilter_YUVToRGB(GRAPHFILTER_INFO* info, int uvGraph) {
    if (ShadersAvailable()) {
        GraphFilterDevice_YUVToRGB(info, uvGraph);
        return 0;
    }
    // Types 13 and 15 have no UV graph: software cannot convert them.
    if (uvGraph < 0) return -1;
    int srcW = 0, srcH = 0;
    if (QueryGraphSize(info->SrcHandle, &srcW, &srcH) != 0) return -1;
    const bool alphaFromRight = info->Type == GRAPHFILTER_YUV_TO_RGB_RRA || info->Type == GRAPHFILTER_YUV_TO_RGB_UV_RRA;
    if (alphaFromRight) {
        // The picture is the left half; the whole graph is read, its right
        // half holding the alpha picture's luma.
        if (info->SrcX1 != 0 || info->SrcY1 != 0 || info->SrcX2 != srcW / 2 || info->SrcY2 != srcH) return -1;
        const host::RECT whole{0, 0, srcW, srcH};
        // The destination is half the graph's width, while the whole graph is read as the source.
        if (GraphFilter_BeginSoftware(info, 1, srcW / 2, srcH, &whole) < 0) return -1;
    } else if (GraphFilter_BeginSoftware(info, 1, -1, -1, nullptr) < 0) {
        return -1;
    }
    BASEIMAGE uv{};
    int blockW = 0, blockH = 0, doneW = 0, doneH = 0;
    // result stays -1 when the UV graph cannot be read.
    int result = -1;
    if (GraphFilter_ReadRectToImage(uvGraph, &uv, nullptr) == 0) {
        // A UV graph that matches no layout converts nothing and writes
        // nothing.
        if (GraphFilter_YUVLayout(srcW, srcH, uv.Width, uv.Height, &blockW, &blockH) == 0)
            result = GraphFilterSoft_YUVToRGB(&info->SrcImage, &uv, &info->DestImage, blockW, blockH,
                                              alphaFromRight ? 1 : 0, &doneW, &doneH);
        ReleaseBaseImage(&uv);
    }
    // When no whole block was converted, nothing is written, and the filter's result is returned,
    // which can be 0.
    if (result < 0 || doneW == 0 || doneH == 0) {
        GraphFilter_DropSoftware(info);
        return result;
    }
    // Only the whole blocks are written; a partial block's pixels keep what
    // the destination holds.
    info->Width = doneW;
    info->Height = doneH;
    info->DestImage.Width = doneW;
    info->DestImage.Height = doneH;
    return GraphFilter_EndSoftware(info);
}

// Device only: without shaders the call does nothing and still returns 0.
int GraphFilter_Bicubic(GRAPHFILTER_INFO* info, int width, int height) {
    if (ShadersAvailable()) GraphFilterDevice_Bicubic(info, width, height);
    return 0;
}

// Device only, like Bicubic: without shaders nothing is done and 0 is returned.
int GraphFilter_Lanczos3(GRAPHFILTER_INFO* info, int width, int height) {
    if (ShadersAvailable()) GraphFilterDevice_Lanczos3(info, width, height);
    return 0;
}

// Device only: without shaders nothing is done and 0 is returned.
int GraphFilter_SSAO(GRAPHFILTER_INFO* info, int ssaoGraph, float value0, float value1, float value2, float value3,
                     int color, float colorStrength, int secondGraph) {
    if (ShadersAvailable())
        GraphFilterDevice_SSAO(info, ssaoGraph, value0, value1, value2, value3, color, colorStrength, secondGraph);
    return 0;
}

int GraphFilter_FloatColorScale(GRAPHFILTER_INFO* info, const float* first, const float* second) {
    // The device call also needs both four-float arrays; if either is null, nothing is done and 0
    // is still returned.
    if (ShadersAvailable() && first != nullptr && second != nullptr)
        GraphFilterDevice_FloatColorScale(info, first[0], first[1], first[2], first[3], second[0], second[1],
                                          second[2], second[3]);
    return 0;
}

int GraphFilter_Blend(GRAPHFILTER_INFO* info, int premultiplied) {
    if (ShadersAvailable()) {
        GraphFilterDevice_Blend(info);
        return 0;
    }
    // Types from 17 up are folded onto the same numbers by subtracting 17, e.g. 20 becomes 3.
    const int type = info->Type >= 17 ? info->Type - 17 : info->Type;
    // Software needs pass mode 1 and a type in 0 .. 16 other than 1.
    if (info->PassMode != 1 || type < 0 || type > 16 || type == 1) return -1;
    if (GraphFilter_BeginSoftware(info, 1, -1, -1, nullptr) < 0) return -1;
    if (GraphFilterSoft_Blend(&info->SrcImage, &info->BlendImage, &info->DestImage, type, info->BlendRatio,
                              premultiplied) < 0) {
        GraphFilter_DropSoftware(info);
        return -1;
    }
    return GraphFilter_EndSoftware(info);
}

int GraphFilter_BlendRGBAMix(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha, int premultiplied) {
    if (ShadersAvailable()) {
        GraphFilterDevice_BlendRGBAMix(info, red, green, blue, alpha, premultiplied);
        return 0;
    }
    // Software blending needs pass mode 1.
    if (info->PassMode != 1) return -1;
    if (GraphFilter_BeginSoftware(info, 1, -1, -1, nullptr) < 0) return -1;
    // The selectors are passed in red, green, blue, alpha order.
    const int selectors[4] = {red, green, blue, alpha};
    if (GraphFilterSoft_BlendRGBAMix(&info->SrcImage, &info->BlendImage, &info->DestImage, selectors) < 0) {
        GraphFilter_DropSoftware(info);
        return -1;
    }
    return GraphFilter_EndSoftware(info);
}

}  // namespace VuDav
