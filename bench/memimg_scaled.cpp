// Stretched draws by the software renderer beside pixman's nearest-filter
// transform of the same images:
//   a 320x240 image scaled to 640x480 (the screen presentation's stretch),
//     opaque (SRC) and with alpha (OVER);
//   a 64x64 texture drawn as a quad at twice its size (two triangles, one call),
//     opaque (SRC) and with alpha (OVER);
//   a 64x64 sprite rotated by 30 degrees at scales 1 and 2 into a 256x256
//     image, pixman compositing the rotated sprite's bounding box, opaque
//     and with alpha, both OVER (for the opaque sprite pixman writes only
//     the sprite's pixels, as ours does; SRC would write the whole box).
// 32-bit pixels; pixman's alpha images are premultiplied a8r8g8b8, ours are
// drawn in blend mode 0 with the key, which mixes by alpha as OVER does.
// Compare each pair's times; the figure is ours divided by pixman's. On the
// shared 8-core development machine (medians of 5 to 7 runs, a few per cent
// of noise): scale SRC 0.45, scale OVER 0.40, quad SRC 1.4, quad OVER 1.3,
// rotated SRC about 0.6 and 0.55 (scales 1 and 2), rotated OVER about 0.8.
// The opaque rotated sprite against pixman's OVER in place of SRC (pinned,
// medians of 6 paired runs, load 19): 0.52 and 0.59 (0.52 and 0.67 against
// SRC in the same run); the quad 2.0 (opaque) and 1.6 (alpha).
// The quad's spans now find their run of texels inside the source before
// the first pixel and copy, or gather and blend, without a test per pixel
// (pinned, medians of 8 paired runs, load 4-5): opaque 1.87 before, 1.1
// after; alpha 2.1 before, 0.89 after; the rotated draws, which share the
// spans, take about half their former time. The opaque quad still paid
// per span (two triangles' spans against pixman's one scanline a row).
// The quad is now drawn by the four-point draw's own call, which walks both
// triangles together when they map pixels alike and copy texels, one span a
// row, and enlarged copies take eight texels a load with 256-bit rows
// (pinned, medians of 6 to 8 paired runs): opaque 1.01 before, 0.70 after
// at load 1.5 (1.0-1.16 before, 0.74-0.77 after at load 7-19; 0.94 with
// the eight-texel loads but two walks); alpha unchanged within the noise
// (0.85 before, 0.87 after at load 1.5).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;

// A picture with round translucent patches over an opaque gradient.
std::uint32_t PictureAlpha(int x, int y) {
    const int dx = (x % 32) * 2 - 31, dy = (y % 32) * 2 - 31;
    const int r2 = dx * dx + dy * dy;
    return r2 < 20 * 20 ? 255u : r2 > 31 * 31 ? 0u : static_cast<std::uint32_t>(255 * (31 * 31 - r2) / (31 * 31 - 400));
}
std::uint32_t PictureColor(int x, int y) {
    return static_cast<std::uint32_t>(((x * 3) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x ^ y) & 0xFF));
}

struct Scene {
    int srcW, srcH, dstW, dstH;
    bool alpha;
    MEMIMG ourSrc{}, ourDst{};
    std::vector<std::uint32_t> pixSrcBits, pixDstBits;
    pixman_image_t* pixSrc = nullptr;
    pixman_image_t* pixDst = nullptr;

    Scene(int sw, int sh, int dw, int dh, bool withAlpha) : srcW(sw), srcH(sh), dstW(dw), dstH(dh), alpha(withAlpha) {
        MemImg_BuildBlendTables();
        const host::RECT area{0, 0, dw, dh};
        MemImg_SetDrawArea(&area);
        MemImg_SetBlendMode(0, 255);
        MemImg_SetDrawBright(0xFFFFFF);
        MemImg_CreatePlain(&ourDst, dw, dh, 1);
        MemImg_FillRect(&ourDst, nullptr, 0x00336699);
        MemImg_Create(&ourSrc, sw, sh, -1, 0, 1, 0, withAlpha, 0, nullptr);
        pixSrcBits.assign(static_cast<std::size_t>(sw * sh), 0);
        pixDstBits.assign(static_cast<std::size_t>(dw * dh), 0x00336699);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const std::uint32_t a = withAlpha ? PictureAlpha(x, y) : 255, c = PictureColor(x, y);
                const std::uint32_t ours = c | a << 24;
                std::memcpy(ourSrc.Pixels + y * ourSrc.Base->Pitch + x * 4, &ours, 4);
                const auto mul = [a](std::uint32_t ch) { return ch * a / 255; };
                pixSrcBits[static_cast<std::size_t>(y * sw + x)] =
                    a << 24 | mul(c >> 16 & 0xFF) << 16 | mul(c >> 8 & 0xFF) << 8 | mul(c & 0xFF);
            }
        pixSrc = pixman_image_create_bits(withAlpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, sw, sh, pixSrcBits.data(),
                                          sw * 4);
        pixDst = pixman_image_create_bits(PIXMAN_x8r8g8b8, dw, dh, pixDstBits.data(), dw * 4);
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(sw) / dw),
                                    pixman_double_to_fixed(static_cast<double>(sh) / dh));
        pixman_image_set_transform(pixSrc, &t);
        pixman_image_set_filter(pixSrc, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    // Destination to source: turned by -angle about (cx, cy), scaled by
    // 1 / scale, the source's centre on (cx, cy).
    void SetRotation(double angle, double scale, double cx, double cy) {
        const double c = std::cos(angle) / scale, s = std::sin(angle) / scale;
        pixman_f_transform f{};
        f.m[0][0] = c;
        f.m[0][1] = s;
        f.m[0][2] = -(c * cx + s * cy) + srcW / 2;
        f.m[1][0] = -s;
        f.m[1][1] = c;
        f.m[1][2] = s * cx - c * cy + srcH / 2;
        f.m[2][2] = 1;
        pixman_transform_t t;
        pixman_transform_from_pixman_f_transform(&t, &f);
        pixman_image_set_transform(pixSrc, &t);
    }
    ~Scene() {
        pixman_image_unref(pixSrc);
        pixman_image_unref(pixDst);
        MemImg_Release(&ourSrc);
        MemImg_Release(&ourDst);
    }
};

enum class Draw { Scaled, Quad, Rotated };

constexpr double kAngle = M_PI / 6;

// The bounding box of the rotated sprite about the destination's centre.
struct RotatedBox {
    int x, y, w, h;
    RotatedBox(int sw, int sh, int dw, int dh, double scale) {
        const double c = std::cos(kAngle), s = std::sin(kAngle);
        const double hw = (sw * c + sh * s) * scale / 2, hh = (sw * s + sh * c) * scale / 2;
        x = static_cast<int>(dw / 2 - hw);
        y = static_cast<int>(dh / 2 - hh);
        w = static_cast<int>(2 * hw) + 1;
        h = static_cast<int>(2 * hh) + 1;
    }
};

void RunOurs(benchmark::State& state, Draw draw, int sw, int sh, int dw, int dh, bool alpha, double scale) {
    Scene s(sw, sh, dw, dh, alpha);
    const int key = alpha ? 1 : 0;
    const MEMIMG_VERTEX a[3] = {{0, 0, 0, 0}, {dw, 0, sw, 0}, {0, dh, 0, sh}};
    const MEMIMG_VERTEX b[3] = {{dw, 0, sw, 0}, {0, dh, 0, sh}, {dw, dh, sw, sh}};
    s.ourSrc.Base->UseTransColor = key;
    for (auto _ : state) {
        if (draw == Draw::Scaled) {
            const host::RECT rect{0, 0, dw, dh};
            MemImg_DrawImageScaled(&s.ourDst, &s.ourSrc, &rect, key, nullptr);
        } else if (draw == Draw::Rotated) {
            MemImg_DrawImageRotated(&s.ourDst, &s.ourSrc, dw / 2, dh / 2, static_cast<float>(kAngle),
                                    static_cast<float>(scale), static_cast<float>(scale), key, 0, 0, nullptr);
        } else {
            MemImg_DrawTrianglePair(&s.ourDst, &s.ourSrc, a, b, key, nullptr);
        }
        benchmark::ClobberMemory();
    }
}

// pixman's peer op: OVER for alpha; SRC for the opaque stretches, which
// cover their whole rectangle; OVER of the opaque source for the rotated
// sprite, since SRC would write the whole bounding box where ours writes
// only the sprite (pixman's OVER of an opaque source is its copy inside the
// sprite and leaves the rest).
pixman_op_t PixmanOp(Draw draw, bool alpha) {
    return alpha || draw == Draw::Rotated ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
}

void RunPixman(benchmark::State& state, Draw draw, int sw, int sh, int dw, int dh, bool alpha, double scale) {
    Scene s(sw, sh, dw, dh, alpha);
    const pixman_op_t op = PixmanOp(draw, alpha);
    int x = 0, y = 0, w = dw, h = dh;
    if (draw == Draw::Rotated) {
        s.SetRotation(kAngle, scale, dw / 2, dh / 2);
        const RotatedBox box(sw, sh, dw, dh, scale);
        x = box.x, y = box.y, w = box.w, h = box.h;
    }
    for (auto _ : state) {
        pixman_image_composite32(op, s.pixSrc, nullptr, s.pixDst, x, y, 0, 0, x, y, w, h);
        benchmark::ClobberMemory();
    }
}

struct Case {
    const char* name;
    Draw draw;
    int sw, sh, dw, dh;
    double scale;
};
constexpr Case kCases[] = {
    {"Scale320To640", Draw::Scaled, 320, 240, 640, 480, 1},
    {"Quad64To128", Draw::Quad, 64, 64, 128, 128, 1},
    {"Rotate64By30", Draw::Rotated, 64, 64, 256, 256, 1},
    {"Rotate64By30Scale2", Draw::Rotated, 64, 64, 256, 256, 2},
};

const bool g_registered = [] {
    for (const Case& c : kCases) {
        for (bool alpha : {false, true}) {
            const std::string name = std::string("BM_") + c.name + (alpha ? "_Alpha" : "_Opaque");
            benchmark::RegisterBenchmark((name + "_MemImg").c_str(), [c, alpha](benchmark::State& s) {
                RunOurs(s, c.draw, c.sw, c.sh, c.dw, c.dh, alpha, c.scale);
            });
            const char* peer = PixmanOp(c.draw, alpha) == PIXMAN_OP_OVER ? "_Pixman_OVER" : "_Pixman_SRC";
            benchmark::RegisterBenchmark((name + peer).c_str(),
                                         [c, alpha](benchmark::State& s) {
                                             RunPixman(s, c.draw, c.sw, c.sh, c.dw, c.dh, alpha, c.scale);
                                         });
        }
    }
    return true;
}();

}  // namespace
