/*
 * Maps the device filters' shader-table entries to shader file names and works out which entry a
 * filter's settings pick. GraphFilterShaderFileName indexes the blend entries in two 17-name
 * arrays by blend type and searches kNames for every other named entry. ChooseChannelMixProgram
 * sorts a channel-mix blend's four selectors into a generic, compiled-code or pattern entry, and
 * ChannelMixPatternFileName spells the pattern entries' names. FilterWorkSizeExponent and
 * FillFilterScalingQuad give a filter pass its work-target size step and the scaling filters'
 * vertices. None of the functions keeps state between calls.
 */
#include "vudav/device_common/filter/graph_filter_shader_table.h"

#include <cstdio>

namespace VuDav {

namespace {

// One named entry: a null D3D11 name means Direct3D 11 uses the D3D9 name, and an empty string on
// either side means that device has no file for the entry.
struct Named {
    int Entry;
    const char* D3D9;
    const char* D3D11;
};

// Entries whose names the two devices share are given once.
constexpr Named kNames[] = {
    {0, "Gauss_08Pixel_PS.pso", nullptr},
    {1, "Gauss_16Pixel_PS.pso", nullptr},
    {2, "Gauss_32Pixel_PS.pso", nullptr},
    {3, "BrightClipLess.pso", nullptr},
    {4, "BrightClipLess_PMA.pso", nullptr},
    {5, "BrightClipFillLess.pso", nullptr},
    {6, "BrightClipFillLess_PMA.pso", nullptr},
    {7, "BrightClipGreater.pso", nullptr},
    {8, "BrightClipGreater_PMA.pso", nullptr},
    {9, "BrightClipFillGreater.pso", nullptr},
    {10, "BrightClipFillGreater_PMA.pso", nullptr},
    {11, "BrightnessScale.pso", nullptr},
    {12, "BrightnessScale_PMA.pso", nullptr},
    {13, "DownScaleX2.pso", nullptr},
    {14, "DownScaleX4.pso", nullptr},
    {15, "DownScaleX8.pso", nullptr},
    {16, "Hsb_RGB_TO_HSB.pso", "Hsb_HSB_BASE.pso"},
    {17, "Hsb_RGB_TO_HSB_PMA.pso", "Hsb_HSB_BASE_PMA.pso"},
    {18, "Hsb_HSB_TO_RGB.pso", "Hsb_HSB_HLOCK.pso"},
    {19, "Hsb_HSB_TO_RGB_PMA.pso", "Hsb_HSB_HLOCK_PMA.pso"},
    {20, "Hsb_HSB_HLOCK.pso", ""},
    {21, "Hsb_HSB_HLOCK_PMA.pso", ""},
    {22, "Mono.pso", nullptr},
    {23, "Invert.pso", nullptr},
    {24, "Invert_PMA.pso", nullptr},
    {25, "Level.pso", nullptr},
    {26, "Level_PMA.pso", nullptr},
    {29, "TwoColor.pso", nullptr},
    {30, "TwoColor_PMA.pso", nullptr},
    {31, "GradientMap.pso", nullptr},
    {32, "GradientMap_PMA.pso", nullptr},
    {33, "GradientMapRev.pso", nullptr},
    {34, "GradientMapRev_PMA.pso", nullptr},
    {35, "Replacement.pso", nullptr},
    {36, "Replacement_PMA.pso", nullptr},
    {37, "PremultipliedAlpha.pso", nullptr},
    {38, "InterpolatedAlpha.pso", nullptr},
    {39, "Y2uv2ToRgb.pso", nullptr},
    {40, "Y2uv1ToRgb.pso", nullptr},
    {41, "Y2uv2ToRgb_RRA.pso", nullptr},
    {42, "Y2uv1ToRgb_RRA.pso", nullptr},
    {43, "Bicubic.pso", nullptr},
    {44, "Lanczos3.pso", nullptr},
    {45, "", "SSAO.pso"},
    {46, "", "SSAO_Blur.pso"},
    {47, "", "SSAO_MIX.pso"},
    {49, "", "FloatColorScale.pso"},
    {84, "RGBAMix_Base.pso", nullptr},
    {85, "RGBAMix_Base_PMA.pso", nullptr},
};

// The blend files of types 0-16; types 17-33 add "_PMA".
constexpr const char* kBlendNames[17] = {
    "BasBF_Normal.pso",  nullptr,                 "BasBF_Multiple.pso",         "BasBF_Difference.pso",
    "BasBF_Add.pso",     "BasBF_Screen.pso",      "BasBF_Overlay.pso",          "BasBF_Dodge.pso",
    "BasBF_Burn.pso",    "BasBF_Darken.pso",      "BasBF_Lighten.pso",          "BasBF_SoftLight.pso",
    "BasBF_HardLight.pso", "BasBF_Exclusion.pso", "BasBF_Normal_AlphaCh.pso",   "BasBF_Add_AlphaCh.pso",
    "BasBF_Multiple_AOnly.pso",
};
// Index 1 is null in both arrays, so blend types 1 and 18 (entries 51 and 68) have no file.
constexpr const char* kBlendPmaNames[17] = {
    "BasBF_Normal_PMA.pso",    nullptr,                      "BasBF_Multiple_PMA.pso",
    "BasBF_Difference_PMA.pso", "BasBF_Add_PMA.pso",         "BasBF_Screen_PMA.pso",
    "BasBF_Overlay_PMA.pso",   "BasBF_Dodge_PMA.pso",        "BasBF_Burn_PMA.pso",
    "BasBF_Darken_PMA.pso",    "BasBF_Lighten_PMA.pso",      "BasBF_SoftLight_PMA.pso",
    "BasBF_HardLight_PMA.pso", "BasBF_Exclusion_PMA.pso",    "BasBF_Normal_AlphaCh_PMA.pso",
    "BasBF_Add_AlphaCh_PMA.pso", "BasBF_Multiple_AOnly_PMA.pso",
};

}  // namespace

const char* GraphFilterShaderFileName(int device, int entry) {
    if (device != 1 && device != 2) return nullptr;
    // Blend entries 50-83 are indexed, not searched: entry 69 is type 19, index 2 of the PMA
    // array, which gives BasBF_Multiple_PMA.pso.
    if (entry >= kFilterEntryBlend && entry < kFilterEntryBlend + 34) {
        const int type = entry - kFilterEntryBlend;
        return type < 17 ? kBlendNames[type] : kBlendPmaNames[type - 17];
    }
    for (const Named& n : kNames) {
        if (n.Entry != entry) continue;
        // Entry 16 gives Hsb_HSB_BASE.pso on device 2 and Hsb_RGB_TO_HSB.pso on device 1; entry 20
        // on device 2 finds an empty name and gives null.
        const char* name = device == 2 && n.D3D11 != nullptr ? n.D3D11 : n.D3D9;
        return name != nullptr && name[0] != '\0' ? name : nullptr;
    }
    // Entries absent from kNames, such as 27, 28, 48 and the channel-mix patterns and codes from
    // 86 on, fall through to null.
    return nullptr;
}

ChannelMixChoice ChooseChannelMixProgram(int red, int green, int blue, int alpha, int premultiplied) {
    const int pm = premultiplied ? 1 : 0;
    // The generic program reads the caller's selectors as they are.
    const ChannelMixChoice generic{ChannelMixKind::Generic, kFilterEntryChannelMixBase + pm, 0,
                                   {red, green, blue, alpha}, false};
    // c starts as a copy of generic; each fallback returns generic itself, so any shift or swap
    // already made to c's selectors is dropped.
    ChannelMixChoice c = generic;
    int* sel = c.Selectors;
    const auto all = [&](int lo, int hi) {
        for (int k = 0; k < 4; ++k)
            if (sel[k] < lo || sel[k] > hi) return false;
        return true;
    };
    if (!all(0, 7)) return generic;
    // Selectors all on the blend graph, such as 4,5,6,7, become 0,1,2,3 with Swap set, and so
    // always reach the Code branch below.
    if (all(4, 7)) {
        for (int k = 0; k < 4; ++k) sel[k] -= 4;
        c.Swap = true;
    }
    if (all(0, 3)) {
        c.Kind = ChannelMixKind::Code;
        // The four selectors are read as a base-4 number, with two entries per code for the PMA
        // pair: 0,1,2,3 gives ((1*4+2)*4+3) = 27, so the entry is 126 + 54 + pm = 180 + pm.
        c.Entry = kFilterEntryChannelMixCode + 2 * (((sel[0] * 4 + sel[1]) * 4 + sel[2]) * 4 + sel[3]) + pm;
        return c;
    }
    // Colour selectors 3 and 7 are alphas, so three equal alphas make no pattern. Example: 0,0,0,5
    // is the source's red in all three with the blend graph's green as alpha, giving pattern 1 and
    // entry 86 + 8 + 2 + pm = 96 + pm.
    const bool oneColour = sel[0] == sel[1] && sel[1] == sel[2] && sel[0] != 3 && sel[0] != 7;
    const bool ownColour = (sel[0] == 0 && sel[1] == 1 && sel[2] == 2 && sel[3] >= 4) ||
                           (sel[0] == 4 && sel[1] == 5 && sel[2] == 6 && sel[3] <= 3);
    if (!oneColour && !ownColour) return generic;
    // The colour from the blend graph: the graphs change places.
    if (sel[0] >= 4) {
        // Example: 4,5,6,1 becomes 0,1,2,5 with Swap set, giving pattern 0 and entry 86 + 0 + 2 +
        // pm = 88 + pm.
        for (int k = 0; k < 3; ++k) sel[k] -= 4;
        sel[3] += 4;
        c.Swap = true;
    }
    if (sel[3] < 4 || sel[3] > 7) return generic;
    c.Kind = ChannelMixKind::Pattern;
    c.Pattern = oneColour ? 1 + sel[0] : 0;
    c.Entry = kFilterEntryChannelMixPattern + 8 * c.Pattern + 2 * (sel[3] - 4) + pm;
    return c;
}

void ChannelMixPatternFileName(int pattern, int alphaSelector, int premultiplied, char* out, int size) {
    if (!out || size <= 0) return;
    static const char* const kLetters[4] = {"R", "G", "B", "A"};
    // Pattern 0 spells the source's own R, G and B, and pattern p spells letter p-1 three times.
    // The & 3 folds blend-graph alpha selectors 4-7 onto the letters, so pattern 1 with alpha 5,
    // premultiplied, gives RGBAMix_SRSRSRBG_PMA.pso; snprintf cuts a longer name to size - 1
    // characters and ends it with a nul.
    const int r = pattern == 0 ? 0 : pattern - 1, g = pattern == 0 ? 1 : pattern - 1, b = pattern == 0 ? 2 : pattern - 1;
    std::snprintf(out, static_cast<std::size_t>(size), "RGBAMix_S%sS%sS%sB%s%s.pso", kLetters[r & 3],
                  kLetters[g & 3], kLetters[b & 3], kLetters[alphaSelector & 3], premultiplied ? "_PMA" : "");
}

int FilterWorkSizeExponent(int size) {
    int e = 0;
    while (e <= 17 && (1 << e) < size) ++e;
    // Size 5 gives 3 and 131072 gives 17; 131073 runs e to 18 and returns -1. Sizes 0 and 1 and
    // negative sizes give 0.
    return e > 17 ? -1 : e;
}

void FillFilterScalingQuad(bool bicubic, int width, int height, int tw, int th, float shift, float z,
                           FILTER_VERTEX out[4]) {
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    // A texture size of 0 or less makes the texel step 0, which collapses every tap onto the
    // corner's plain coordinate.
    const float du = tw > 0 ? 1.0f / static_cast<float>(tw) : 0.0f, dv = th > 0 ? 1.0f / static_cast<float>(th) : 0.0f;
    for (int corner = 0; corner < 4; ++corner) {
        // The corners come out in strip order as (0,0), (1,0), (0,1), (1,1), so the quad covers
        // the whole texture from 0 to 1.
        const int cx = corner & 1, cy = corner >> 1;
        FILTER_VERTEX& v = out[corner];
        // Zeroing the vertex first leaves the Lanczos quad's pairs 6 and 7 at 0.
        v = FILTER_VERTEX{};
        v.X = static_cast<float>(cx) * fw + shift;
        v.Y = static_cast<float>(cy) * fh + shift;
        v.Z = z;
        v.Rhw = 1.0f;
        v.Diffuse = 0xFFFFFFFFu;
        const int pairs = bicubic ? 8 : 6;
        for (int k = 0; k < pairs; ++k) {
            const float ou = bicubic ? (k < 4 ? -1.5f : -0.5f) : -0.5f;
            const float ov = bicubic ? static_cast<float>(k % 4) - 1.5f : static_cast<float>(k) - 2.5f;
            // With tw 256, corner 1, bicubic pair 0: u = 1 - 1.5/256 = 0.994140625 and v = 0 - 1.5
            // * dv.
            v.Tex[k][0] = static_cast<float>(cx) + ou * du;
            v.Tex[k][1] = static_cast<float>(cy) + ov * dv;
        }
    }
}

}  // namespace VuDav
