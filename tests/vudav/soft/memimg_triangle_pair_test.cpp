// The quad's two triangles drawn by one call against the same triangles
// drawn one after the other: where the call walks both together and draws
// a row's touching spans as one, every pixel must still come out as the two
// separate draws leave it. A table of quads (upright at several scales,
// mirrored, one row or one column, turned, not parallelograms, beyond the
// destination's edges), each under a random draw area, for every variant of
// the blend modes that copy, blend by alpha and add, with and without the
// 256-bit rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "random_draw.h"
#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;

class TrianglePair : public random_draw::DrawTest {};

// An upright quad: its width and height are the source's times num / den
// (den 0: num pixels), negative for a mirrored axis; its top-left pixel.
struct UprightQuad {
    const char* name;
    int wNum, wDen, hNum, hDen, x, y;
};
constexpr UprightQuad kUpright[] = {
    {"at size", 1, 1, 1, 1, 3, 2},
    {"twice", 2, 1, 2, 1, 0, 0},
    {"three times, beyond the right and bottom", 3, 1, 3, 1, 10, 8},
    {"halved", 1, 2, 1, 2, 5, 5},
    {"seven thirds, beyond the left and top", 7, 3, 7, 3, -6, -5},
    {"wide and flat", 5, 2, 2, 3, 1, 4},
    {"mirrored across", -2, 1, 2, 1, 2, 1},
    {"mirrored up", 2, 1, -2, 1, 4, 3},
    {"mirrored both ways", -3, 2, -3, 2, 0, 2},
    {"one row", 2, 1, 1, 0, 1, 6},
    {"one column", 1, 0, 2, 1, 7, 0},
};

// Other quads, as fractions (in 64ths) of the destination's size.
struct FreeQuad {
    const char* name;
    int points[8];
};
constexpr FreeQuad kFree[] = {
    {"turned a little", {10, 2, 62, 12, 0, 50, 52, 62}},
    {"turned a quarter", {60, 4, 60, 60, 4, 4, 4, 60}},
    {"narrowed at the top", {20, 0, 44, 0, 0, 64, 64, 64}},
    {"a kite", {32, 0, 64, 30, 0, 34, 32, 64}},
    {"beyond every edge", {-20, -16, 84, -16, -20, 80, 84, 80}},
};

void QuadPoints(const random_draw::Scene& sc, int shape, std::int32_t (&points)[8]) {
    const int dw = sc.dst.image.Width, dh = sc.dst.image.Height;
    if (shape >= static_cast<int>(std::size(kUpright))) {
        const FreeQuad& q = kFree[shape - static_cast<int>(std::size(kUpright))];
        for (int i = 0; i < 8; ++i) points[i] = q.points[i] * (i % 2 ? dh : dw) / 64;
        return;
    }
    const UprightQuad& q = kUpright[shape];
    const int w = q.wDen == 0 ? q.wNum : sc.src.image.Width * q.wNum / q.wDen;
    const int h = q.hDen == 0 ? q.hNum : sc.src.image.Height * q.hNum / q.hDen;
    const int left = q.x + (w < 0 ? -w : 0), top = q.y + (h < 0 ? -h : 0);
    const std::int32_t p[8] = {left, top, left + w, top, left, top + h, left + w, top + h};
    std::copy(std::begin(p), std::end(p), std::begin(points));
}

TEST_F(TrianglePair, DrawsAsTheTwoTriangles) {
    constexpr int kShapes = static_cast<int>(std::size(kUpright) + std::size(kFree));
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "256-bit rows allowed" : "128-bit rows only");
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        soft::AllowAvx2Rows(wide);
#endif
        for (int mode : {0, 1, 2}) {
            const unsigned seed = (wide ? 90000u : 190000u) + 1000 * static_cast<unsigned>(mode);
            random_draw::CompareVariants(mode, seed, kShapes, 24, 20, 48, 40, [](random_draw::Scene& sc, int trial) {
                const int shape = trial;
                SCOPED_TRACE(shape < static_cast<int>(std::size(kUpright))
                                 ? kUpright[shape].name
                                 : kFree[shape - static_cast<int>(std::size(kUpright))].name);
                std::int32_t p[8];
                QuadPoints(sc, shape, p);
                const int w = sc.src.image.Width, h = sc.src.image.Height;
                const MEMIMG_VERTEX first[3] = {{p[0], p[1], 0, 0}, {p[2], p[3], w, 0}, {p[4], p[5], 0, h}};
                const MEMIMG_VERTEX second[3] = {{p[2], p[3], w, 0}, {p[4], p[5], 0, h}, {p[6], p[7], w, h}};
                MemImg_DrawTrianglePair(&sc.dst.image, &sc.src.image, first, second, sc.key, sc.Graph());
                MemImg_DrawTriangle(&sc.ref.image, &sc.src.image, first, sc.key, sc.Graph(), 0);
                MemImg_DrawTriangle(&sc.ref.image, &sc.src.image, second, sc.key, sc.Graph(), 0);
            });
        }
    }
}

}  // namespace
