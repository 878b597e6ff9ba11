// The device filters' shader table as both devices number it: the entry of
// each filter shader file among the 638 entries, and the entry chosen by a
// filter's settings. The table itself (the Shader handles) is the front
// end's GRAPHFILTER_SHADER_TABLE; this is its layout and the file names.
#pragma once
#include <cstdint>

namespace VuDav {

enum : int {
    kFilterEntryGauss = 0,             // 3: 8, 16, 32 pixels
    kFilterEntryBrightClip = 3,        // 8
    kFilterEntryBrightnessScale = 11,  // 2
    kFilterEntryDownScale = 13,        // 3
    kFilterEntryHsb = 16,              // 6: 2 x stage + pm
    kFilterEntryMono = 22,
    kFilterEntryInvert = 23,           // 2
    kFilterEntryLevel = 25,            // 2
    kFilterEntryLevelGammaGraph = 27,  // not a shader: the level filter's lookup graph
    kFilterEntryLevelGammaKey = 28,    // and the gamma it holds (a float's bits)
    kFilterEntryTwoColor = 29,         // 2
    kFilterEntryGradientMap = 31,      // 4
    kFilterEntryReplacement = 35,      // 2
    kFilterEntryPremultipliedAlpha = 37,
    kFilterEntryInterpolatedAlpha = 38,
    kFilterEntryYuv = 39,  // 4
    kFilterEntryBicubic = 43,
    kFilterEntryLanczos3 = 44,
    kFilterEntrySsao = 45,  // 3
    kFilterEntrySpare = 48,
    kFilterEntryFloatColorScale = 49,
    kFilterEntryBlend = 50,              // 34
    kFilterEntryChannelMixBase = 84,     // 2
    kFilterEntryChannelMixPattern = 86,  // 40
    kFilterEntryChannelMixCode = 126,    // 512
    kFilterShaderEntries = 638,
};

// The file name of an entry on Direct3D 9 (device 1) or Direct3D 11
// (device 2); null for entries without a file (the lookup pair, the spare,
// the channel-mix patterns and codes, which are named or built otherwise,
// and the entries one device lacks).
const char* GraphFilterShaderFileName(int device, int entry);

// Entries by a filter's settings.
inline int GaussShaderEntry(int pixelWidth) {
    return kFilterEntryGauss + (pixelWidth == 16 ? 1 : (pixelWidth == 32 ? 2 : 0));
}
inline int HsbShaderEntry(int stage, int pm) { return kFilterEntryHsb + 2 * stage + (pm ? 1 : 0); }
inline int PmShaderEntry(int first, int pm) { return first + (pm ? 1 : 0); }

// The channel-mix program a blend's four selectors choose (0-3 the
// source's red, green, blue, alpha; 4-7 the blend graph's). Selectors all
// on the blend graph swap the two graphs and count as the source's; then
// selectors all in 0-3 take a compiled entry of their own; three equal
// colour selectors, or the source's colour as it is, with an alpha from
// the other graph take a pattern entry (the two graphs swapped when the
// colour comes from the blend graph); anything else, and any selector
// outside 0-7, takes the generic program, which reads the caller's
// selectors with the graphs unswapped.
enum class ChannelMixKind { Generic, Code, Pattern };
struct ChannelMixChoice {
    ChannelMixKind Kind;
    int Entry;         // in the shader table
    int Pattern;       // a pattern entry's colour: 0 the source's own, 1-3 its red, green or blue in all three
    int Selectors[4];  // the selectors the program is handed (each plus 0.5 in its registers)
    bool Swap;         // source and blend graph change places
};
ChannelMixChoice ChooseChannelMixProgram(int red, int green, int blue, int alpha, int premultiplied);
// A pattern entry's file name ("RGBAMix_SRSGSBBA.pso" and the like) into
// out, cut to size.
void ChannelMixPatternFileName(int pattern, int alphaSelector, int premultiplied, char* out, int size);

// The smallest e with 2^e at least size (0 for sizes 0 and 1); -1 above
// 2^17, which the work-target caches have no entry for.
int FilterWorkSizeExponent(int size);

// A pre-transformed vertex a filter body hands its pass instead of the
// quad the pass builds: position (pixels of the pass target) and 1 / w, a
// colour, eight texture-coordinate pairs. Four make a quad, in strip order
// (top left, top right, bottom left, bottom right).
struct FILTER_VERTEX {
    float X, Y, Z, Rhw;
    std::uint32_t Diffuse;
    float Tex[8][2];
};
static_assert(sizeof(FILTER_VERTEX) == 84);

// The quad of the two scaling filters (bicubic false: Lanczos with three
// lobes): the whole source texture (tw x th) onto (0, 0)-(width, height) of
// the pass target, the corners' positions moved by `shift` and at depth z,
// each texture pair the texture coordinates moved by its tap offset, in
// texels: the cubic's eight pairs the first two tap columns (-1.5, -0.5)
// by its four rows (-1.5 to 1.5), the program reaching the other two
// columns two texels further; the Lanczos kernel's six pairs the middle
// column (-0.5) by its six rows (-2.5 to 2.5), pairs 6 and 7 empty.
void FillFilterScalingQuad(bool bicubic, int width, int height, int tw, int th, float shift, float z,
                           FILTER_VERTEX out[4]);

}  // namespace VuDav
