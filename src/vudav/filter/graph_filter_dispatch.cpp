// The dispatcher's steps that need no graph: the argument pack, the
// rectangle clipping, the software pass plan and the software bodies.
#include <cstdint>
#include <cstring>

#include "vudav/filter/graph_filter.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/image/base_image_util.h"

namespace VuDav {

namespace {

// Reads the pack in order; any read past its end or of the wrong kind marks
// it failed, and the failed pack gives zeros from then on.
class ArgReader {
public:
    // A null pack is accepted here; the first read then fails, and every later read gives zero.
    explicit ArgReader(const GRAPHFILTER_ARGS* args) : args_(args) {}
    int Int() {
        const GRAPHFILTER_ARG* a = Next(GRAPHFILTER_ARG::Int);
        return a != nullptr ? a->IntValue : 0;
    }
    // Takes a Double argument but narrows it to float, because every field it fills holds a float.
    float Double() {
        const GRAPHFILTER_ARG* a = Next(GRAPHFILTER_ARG::Double);
        return a != nullptr ? static_cast<float>(a->DoubleValue) : 0.0f;
    }
    // An integer scaled as the colour filters take their percentages.
    float Percent255() { return static_cast<float>(Int()) * 100.0f / 255.0f; }
    // A packed colour and an alpha, as four floats r, g, b, a of 0.0-1.0.
    void Color(float* rgba) {
        // Reads two arguments in order, the packed colour and then the alpha; an alpha of 128, for
        // example, becomes 128 / 255 ≈ 0.502.
        const std::uint32_t packed = static_cast<std::uint32_t>(Int());
        const int alpha = Int();
        int r = 0, g = 0, b = 0;
        GetColorComponents(packed, &r, &g, &b);
        rgba[0] = static_cast<float>(r) / 255.0f;
        rgba[1] = static_cast<float>(g) / 255.0f;
        rgba[2] = static_cast<float>(b) / 255.0f;
        rgba[3] = static_cast<float>(alpha) / 255.0f;
    }
    bool Failed() const { return failed_; }

private:
    // next_ moves on only when the kind matches, and failed_ is never cleared. After one missing
    // or wrong argument, every later read returns null, and the caller learns this through Failed.
    const GRAPHFILTER_ARG* Next(GRAPHFILTER_ARG::Kind kind) {
        if (failed_ || args_ == nullptr || args_->Values == nullptr || next_ >= args_->Count ||
            args_->Values[next_].ArgKind != kind) {
            failed_ = true;
            return nullptr;
        }
        return &args_->Values[next_++];
    }
    const GRAPHFILTER_ARGS* args_;
    int next_ = 0;
    bool failed_ = false;
};

// Each case reads its arguments in a fixed order. Numbers 21 to 28 share the fields and order of 3
// to 10, and the body tells them apart only by its pm flag.
void UnpackFilter(int type, ArgReader& in, GRAPHFILTER_PARAMS* p, int* scale) {
    switch (type) {
        case GRAPHFILTER_MONO:
            p->MonoCb = in.Percent255();
            p->MonoCr = in.Percent255();
            break;
        case GRAPHFILTER_GAUSS:
            p->GaussPixelWidth = in.Int();
            // The strength arrives in hundredths, so 250 gives 2.5.
            p->GaussStrength = static_cast<float>(in.Int()) / 100.0f;
            break;
        case GRAPHFILTER_DOWN_SCALE: {
            // The divisor rounds up to 2, 4 or 8. For example, 3 gives 4 and 5 gives 8, zero or a
            // negative value gives 2, and anything above 8 gives 8.
            const int d = in.Int();
            *scale = d <= 2 ? 2 : (d <= 4 ? 4 : 8);
            break;
        }
        case 3:
        case 21:
            p->ClipComparison = in.Int();
            p->ClipThreshold = static_cast<float>(in.Int());
            p->ClipFillFlag = in.Int();
            // The fill colour and alpha are read only when the flag is non-zero, so a pack whose
            // flag is zero carries three arguments.
            if (p->ClipFillFlag != 0) in.Color(p->ClipFillColor);
            break;
        case 4:
        case 22:
            p->ScaleMinimum = in.Int();
            p->ScaleMaximum = in.Int();
            break;
        case 5:
        case 23:
            p->HsbHueType = in.Int();
            p->HsbHue = static_cast<float>(in.Int());
            p->HsbSaturation = in.Percent255();
            p->HsbBrightness = in.Percent255();
            break;
        case 7:
        case 25:
            p->LevelMinimum = static_cast<float>(in.Int());
            p->LevelMaximum = static_cast<float>(in.Int());
            // The gamma is in hundredths as well, so 150 gives 1.5.
            p->LevelGamma = static_cast<float>(in.Int()) / 100.0f;
            p->LevelOutputMinimum = static_cast<float>(in.Int());
            p->LevelOutputMaximum = static_cast<float>(in.Int());
            break;
        case 8:
        case 26:
            p->TwoColorThreshold = static_cast<float>(in.Int());
            in.Color(p->TwoColorLow);
            in.Color(p->TwoColorHigh);
            break;
        case 9:
        case 27:
            p->GradientMapGraph = in.Int();
            p->GradientMapReverse = in.Int();
            break;
        case 10:
        case 28: {
            int v[8];
            // Reads eight arguments: target R, G, B, A, then new R, G, B, A.
            for (int& x : v) x = in.Int();
            // Arguments R, G, B, A; stored B, G, R, A.
            const int order[4] = {2, 1, 0, 3};
            for (int i = 0; i < 4; ++i) {
                // With target arguments 10, 20, 30 and 40, the stored bytes are {30, 20, 10, 40}.
                // The mask keeps only the low byte, so 256 becomes 0.
                p->ReplacementTarget[i] = static_cast<std::uint8_t>(v[order[i]] & 0xFF);
                p->ReplacementNew[i] = static_cast<std::uint8_t>(v[4 + order[i]] & 0xFF);
            }
            break;
        }
        case GRAPHFILTER_YUV_TO_RGB:
        case GRAPHFILTER_YUV_TO_RGB_RRA:
            // These types read no UV argument, and -1 marks that no UV graph is given.
            p->UVGraph = -1;
            break;
        case GRAPHFILTER_YUV_TO_RGB_UV:
        case GRAPHFILTER_YUV_TO_RGB_UV_RRA:
            p->UVGraph = in.Int();
            break;
        case GRAPHFILTER_BICUBIC_SCALE:
        case GRAPHFILTER_LANCZOS3_SCALE:
            p->ScalingWidth = in.Int();
            p->ScalingHeight = in.Int();
            break;
        case GRAPHFILTER_SSAO:
            p->SsaoGraph = in.Int();
            for (float& v : p->SsaoValues) v = in.Double();
            p->SsaoColor = in.Int();
            p->SsaoColorStrength = in.Double();
            // The second graph is not read from the pack; it repeats the first handle.
            p->SsaoSecondGraph = p->SsaoGraph;
            break;
        case GRAPHFILTER_FLOAT_COLOR_SCALE:
            for (float& v : p->ColorScaleValues) v = in.Double();
            break;
        default:  // 6, 11, 12 take nothing
            break;
    }
}

// The result has the same bytes in memory as the four-byte array, whatever the machine's byte
// order.
std::uint32_t PackBytes(const std::uint8_t* bgra) {
    std::uint32_t v;
    std::memcpy(&v, bgra, 4);
    return v;
}

}  // namespace

// Because params is zeroed first, any field a type does not read stays zero. scale stays 1 except
// for the down-scale. The result is -1 for an out-of-range type or a failed read, and 0 otherwise.
int GraphFilter_UnpackArgs(int passMode, int type, const GRAPHFILTER_ARGS* args, GRAPHFILTER_PARAMS* params,
                           int* scale) {
    std::memset(params, 0, sizeof(*params));
    *scale = 1;
    // Pass mode 1 is the blend pass; any other value is checked and unpacked as a filter.
    const int last = passMode == 1 ? GRAPHFILTER_BLEND_TYPE_LAST : GRAPHFILTER_TYPE_LAST;
    if (type < 0 || type > last) return -1;
    ArgReader in(args);
    if (passMode == 1) {
        // Only blend types 1 and 18 take arguments, one integer per selector. Every other blend
        // reads nothing.
        if (type == 1 || type == 18) {
            for (int& s : params->BlendSelectors) s = in.Int();
        }
    } else {
        UnpackFilter(type, in, params, scale);
    }
    // Arguments left unread are not an error; only missing or wrongly kinded ones are.
    return in.Failed() ? -1 : 0;
}

// Returns -1 for an empty or inverted source rectangle, 0 when nothing remains to draw, and 1
// after rewriting g. The 64-bit locals keep the shifts below from overflowing int.
int GraphFilter_ClipGeometry(GRAPHFILTER_GEOMETRY* g, int srcWidth, int srcHeight, int destWidth, int destHeight,
                             int scale) {
    std::int64_t sx1 = g->SrcX1, sy1 = g->SrcY1, sx2 = g->SrcX2, sy2 = g->SrcY2;
    std::int64_t dx = g->DestX, dy = g->DestY, bx = g->BlendX, by = g->BlendY;
    if (sx2 <= sx1 || sy2 <= sy1) return -1;
    // Negative corners move the other rectangles with them.
    if (sx1 < 0) dx -= sx1, bx -= sx1, sx1 = 0;
    if (sy1 < 0) dy -= sy1, by -= sy1, sy1 = 0;
    // For example, with DestX = -3 and SrcX1 = 2, the source start becomes 5, the destination
    // becomes 0, and the blend x moves right by 3.
    if (dx < 0) sx1 -= dx, bx -= dx, dx = 0;
    if (dy < 0) sy1 -= dy, by -= dy, dy = 0;
    // The input was valid, so a rectangle that the shifts emptied gives 0 rather than -1.
    if (sx2 <= sx1 || sy2 <= sy1) return 0;
    if (sx2 > srcWidth) sx2 = srcWidth;
    if (sy2 > srcHeight) sy2 = srcHeight;
    if (sx1 >= srcWidth || sy1 >= srcHeight || sx2 <= 0 || sy2 <= 0) return 0;
    if (dx >= destWidth || dy >= destHeight) return 0;
    std::int64_t w = sx2 - sx1, h = sy2 - sy1;
    if (w <= 0 || h <= 0) return 0;
    // Fit into the destination; a down-scale fits its reduced size.
    const std::int64_t s = scale > 1 ? scale : 1;
    // With scale 2, w = 100, dx = 30 and destWidth = 70: 50 + 30 = 80 exceeds 70, so w becomes (70
    // - 30) * 2 = 80, which reduces to exactly 40 columns.
    if (w / s + dx > destWidth) w = (destWidth - dx) * s, sx2 = sx1 + w;
    if (h / s + dy > destHeight) h = (destHeight - dy) * s, sy2 = sy1 + h;
    if (w <= 0 || h <= 0) return 0;
    // Clamps each value to the int range, since the blend position may have been shifted past it.
    auto to32 = [](std::int64_t v) {
        return static_cast<int>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
    };
    // Every source and destination value is now inside its image; only the
    // blend position, which the filter calls never use, may be out of range.
    *g = {to32(sx1), to32(sy1), to32(sx2), to32(sy2), to32(dx), to32(dy), to32(bx), to32(by)};
    return 1;
}

// The software plan is always a single pass that writes its result straight to the destination,
// with no separate result image.
int GraphFilter_BeginPassesSoftware(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS*) {
    info->PassCount = 1;
    info->SeparateResult = 0;
    return 0;
}

// The single pass targets the destination handle; the second argument is not used.
int GraphFilter_PreparePassSoftware(GRAPHFILTER_INFO* info, int*, int* passDest) {
    *passDest = info->DestHandle;
    return 0;
}

// The software passes have nothing to finish or release.
int GraphFilter_FinishPassesSoftware(GRAPHFILTER_INFO*, int, int) { return 0; }

int GraphFilter_EndPassesSoftware() { return 0; }

// The result size is the source rectangle divided by the scale, truncating: 101 columns at scale 2
// give 50.
void GraphFilter_SoftwareResultSize(const GRAPHFILTER_INFO* info, int* width, int* height) {
    const int s = info->Scale > 1 ? info->Scale : 1;
    *width = (info->SrcX2 - info->SrcX1) / s;
    *height = (info->SrcY2 - info->SrcY1) / s;
}

// True only for the bright-clip filters, 3 and 21, in filter mode. Every blend and every other
// filter gives false.
bool GraphFilter_SoftwareReadsDestination(const GRAPHFILTER_INFO* info) {
    return info->PassMode == 0 && (info->Type == 3 || info->Type == 21);
}

int GraphFilter_RunSoftwareBody(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS* p, const BASEIMAGE* mapImage) {
    const BASEIMAGE* s = &info->SrcImage;
    BASEIMAGE* d = &info->DestImage;
    // In blend mode, types from 17 up are the pm variants of the base type Type - 17. For example,
    // 20 runs blend 3 with pm set.
    if (info->PassMode != 0) {
        const int pm = info->Type >= 17 ? 1 : 0;
        // Types 1 and 18 mix channels by the selectors that UnpackArgs read, and they take no pm
        // flag.
        if (info->Type == 1 || info->Type == 18)
            return GraphFilterSoft_BlendRGBAMix(s, &info->BlendImage, d, p->BlendSelectors);
        return GraphFilterSoft_Blend(s, &info->BlendImage, d, pm ? info->Type - 17 : info->Type, info->BlendRatio, pm);
    }
    // Filter pm variants start at 21, because 17 to 20 are the device-only filters handled below.
    const int pm = info->Type >= 21 ? 1 : 0;
    switch (info->Type) {
        case 0: return GraphFilterSoft_Mono(s, d, p->MonoCb, p->MonoCr);
        case 1: return GraphFilterSoft_Gauss(s, d, p->GaussPixelWidth, p->GaussStrength);
        case 2: return GraphFilterSoft_DownScale(s, d, info->Scale);
        case 3:
        case 21:
            // The fill colour is passed only when the flag is set; otherwise the body receives
            // null.
            return GraphFilterSoft_BrightClip(s, d, p->ClipComparison, p->ClipThreshold, p->ClipFillFlag,
                                              p->ClipFillFlag != 0 ? p->ClipFillColor : nullptr, pm);
        case 4:
        case 22: return GraphFilterSoft_BrightnessScale(s, d, p->ScaleMinimum, p->ScaleMaximum, pm);
        case 5:
        case 23:
            return GraphFilterSoft_HSB(s, d, p->HsbHueType, p->HsbHue, p->HsbSaturation, p->HsbBrightness, pm);
        case 6:
        case 24: return GraphFilterSoft_Invert(s, d, pm);
        case 7:
        case 25:
            return GraphFilterSoft_Level(s, d, p->LevelMinimum, p->LevelMaximum, p->LevelGamma, p->LevelOutputMinimum,
                                         p->LevelOutputMaximum, pm);
        case 8:
        case 26: return GraphFilterSoft_TwoColor(s, d, p->TwoColorThreshold, p->TwoColorLow, p->TwoColorHigh, pm);
        case 9:
        // The map image comes from the caller; the GradientMapGraph handle itself is not used
        // here.
        case 27: return GraphFilterSoft_GradientMap(s, d, mapImage, p->GradientMapReverse, pm);
        case 10:
        case 28:
            return GraphFilterSoft_Replacement(s, d, PackBytes(p->ReplacementTarget), PackBytes(p->ReplacementNew),
                                               pm);
        case 11: return GraphFilterSoft_PremultipliedAlpha(s, d);
        case 12: return GraphFilterSoft_InterpolatedAlpha(s, d);
        // The scalings, SSAO and the colour scale draw only on a device.
        case 17:
        case 18:
        case 19:
        // These return success without writing anything to the destination.
        case 20: return 0;
        default: return -1;  // the YUV conversion reads its graphs' sizes: only its body runs it
    }
}

}  // namespace VuDav
