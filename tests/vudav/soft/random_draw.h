// Random draws for comparing an optimised drawing function with the
// per-pixel reference: a random draw state for one blend mode and one
// variant (source kind, blend graph, brightness, key flag, key switch), a
// random source, blend graph and destination, and a copy of the destination
// for the reference to draw into.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "blend_reference.h"
#include "vudav/soft/blit_unscaled.h"
#include "vudav/soft/memimg.h"
#include "test_support/heap_region_hold.h"

namespace random_draw {

using namespace VuDav;

struct ScopedImage {
    MEMIMG image{};
    ScopedImage() = default;
    ScopedImage(const ScopedImage&) = delete;
    ScopedImage& operator=(const ScopedImage&) = delete;
    ~ScopedImage() { MemImg_Release(&image); }
};

inline void SetArea(int l, int t, int r, int b) {
    const host::RECT area{l, t, r, b};
    MemImg_SetDrawArea(&area);
}

// The draw state every drawing test starts from and leaves: a large draw
// area, blend mode 0, bright white, the identity blend-graph table (G is the
// blend-graph byte) and the 256-bit rows allowed.
class DrawTest : public testing::Test {
protected:
    void SetUp() override {
        MemImg_BuildBlendTables();
        SetArea(0, 0, 1000, 1000);
        MemImg_SetBlendMode(0, 0);
        MemImg_SetDrawBright(0xFFFFFF);
        MemImg_SetBlendGraphParam(128, 255);
    }
    void TearDown() override {
        MemImg_SetBlendMode(0, 0);
        MemImg_SetDrawBright(0xFFFFFF);
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        VuDav::soft::AllowAvx2Rows(true);
        VuDav::soft::AllowAvx512Rows(true);
#endif
    }

private:
    // The images each draw makes and frees keep their heap region.
    test_support::HeapRegionHold hold_;
};

// One variant of a draw: the axes every drawing function chooses its loop by.
struct Variant {
    int colorType;  // 0: 16-bit, 1: 32-bit
    int kind;       // 0: palette, 1: direct, 2: direct with alpha
    bool graph, white, key, useTrans;
};

// Calls f(variant) for every combination.
template <class F>
void ForEachVariant(F&& f) {
    for (int colorType = 0; colorType < 2; ++colorType)
        for (int kind = 0; kind < 3; ++kind)
            for (int bits = 0; bits < 16; ++bits)
                f(Variant{colorType, kind, (bits & 1) != 0, (bits & 8) != 0, (bits & 2) != 0, (bits & 4) != 0});
}

class Scene {
public:
    std::mt19937 rng;
    ScopedImage src, graph, dst, ref;
    int key = 0;

    explicit Scene(unsigned seed) : rng(seed) {}

    int Rnd(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // The draw state for mode and the variant's brightness.
    void SetState(int mode, const Variant& v) {
        const std::uint32_t brights[] = {0xFFFFFF, 0xFFFFFFFF, 0x808080, 0x00FF0000, 0x12C07F, 0x00FFFFFE};
        MemImg_SetDrawBright(v.white ? brights[Rnd(2)] : brights[2 + Rnd(4)]);
        // The parameter's special values, any other, and values the draw clamps.
        const int params[] = {0, 1, 254, 255, -7, 300, Rnd(256), Rnd(256)};
        MemImg_SetBlendMode(mode, params[Rnd(8)]);
        MemImg_SetBlendGraphParam(Rnd(256), Rnd(256));
    }

    // A sw x sh source of the variant (with a recurring key colour), a blend
    // graph of at least its size when the variant has one, and a random
    // dw x dh destination with its copy.
    void MakeImages(const Variant& v, int sw, int sh, int dw, int dh) {
        ASSERT_EQ(MemImg_Create(&src.image, sw, sh, -1, 0, v.colorType, v.kind == 0, v.kind == 2, 0, nullptr), 0);
        src.image.Base->UseTransColor = v.useTrans;
        if (v.kind == 0) {
            for (int i = 0; i < 256; ++i) {
                const std::uint32_t e = rng();
                std::memcpy(static_cast<std::uint8_t*>(src.image.Base->Palette) + i * (v.colorType ? 4 : 2), &e,
                            v.colorType ? 4 : 2);
            }
        }
        const std::uint8_t alphas[] = {0, 255, 1, 254, 128};
        for (int y = 0; y < sh; ++y) {
            for (int x = 0; x < sw; ++x) {
                std::uint32_t p = rng();
                if (v.kind == 0) p = static_cast<std::uint32_t>(Rnd(6));  // few indices: the key recurs
                if (v.kind == 2) {
                    const std::uint32_t a = Rnd(3) ? alphas[Rnd(5)] : static_cast<std::uint32_t>(Rnd(256));
                    p = v.colorType ? (p & 0xFFFFFF) | a << 24 : (p & 0xFF00FFFF) | a << 16;
                }
                if (v.kind == 1 && Rnd(3) == 0) p = 0x00123456;  // the key colour, recurring
                blend_reference::Put(src.image, x, y, p);
            }
        }
        src.image.Base->TransColor = v.kind == 0 ? 3 : static_cast<std::int32_t>(v.colorType ? 0x00123456u : 0x3456u);
        if (v.graph) {
            ASSERT_EQ(MemImg_Create(&graph.image, sw + Rnd(2), sh + Rnd(2), -1, 0, 2, 0, 0, 0, nullptr), 0);
            for (int y = 0; y < graph.image.Height; ++y)
                for (int x = 0; x < graph.image.Width; ++x) blend_reference::Put(graph.image, x, y, rng() & 0xFF);
        }
        ASSERT_EQ(MemImg_CreatePlain(&dst.image, dw, dh, v.colorType), 0);
        ASSERT_EQ(MemImg_CreatePlain(&ref.image, dw, dh, v.colorType), 0);
        for (int y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x) {
                const std::uint32_t p = rng();
                blend_reference::Put(dst.image, x, y, p);
                blend_reference::Put(ref.image, x, y, p);
            }
        }
        // Any non-zero flag asks for the key.
        key = v.key ? 1 + Rnd(3) : 0;
    }

    const MEMIMG* Graph() const { return graph.image.ValidMark ? &graph.image : nullptr; }

    // The two destinations agree pixel for pixel.
    void ExpectSame() const {
        for (int y = 0; y < dst.image.Height; ++y)
            for (int x = 0; x < dst.image.Width; ++x)
                ASSERT_EQ(blend_reference::Get(dst.image, x, y), blend_reference::Get(ref.image, x, y))
                    << "at " << x << "," << y;
    }
};

// For every variant of mode, trials random scenes (seeds from seed on): the
// draw state, a draw area about a dw x dh destination, a source of up to
// maxSw x maxSh; draw(scene) draws into the destination and its copy, which
// must then agree.
template <class F>
void CompareVariants(int mode, unsigned seed, int trials, int maxSw, int maxSh, int dw, int dh, F&& draw) {
    ForEachVariant([&](const Variant& v) {
        for (int trial = 0; trial < trials; ++trial) {
            Scene sc(seed++);
            SCOPED_TRACE(testing::Message() << "mode " << mode << " type " << v.colorType << " kind " << v.kind
                                            << " graph " << v.graph << " white " << v.white << " key " << v.key
                                            << " trans " << v.useTrans << " trial " << trial);
            sc.SetState(mode, v);
            SetArea(sc.Rnd(8) - 3, sc.Rnd(8) - 3, 10 + sc.Rnd(dw), 6 + sc.Rnd(dh));
            sc.MakeImages(v, 1 + sc.Rnd(maxSw), 1 + sc.Rnd(maxSh), dw, dh);
            if (testing::Test::HasFatalFailure()) return;
            draw(sc, trial);
            sc.ExpectSame();
            if (testing::Test::HasFatalFailure()) return;
        }
    });
}

// One-pixel images: a source holding color (a palette source holds it at
// entry index and index as its pixel), a destination holding dstValue and,
// for graphValue 0 or above, a blend graph holding it.
inline void MakeOnePixelImages(ScopedImage& src, ScopedImage& dst, ScopedImage& graph, int colorType, bool palette,
                               bool alpha, std::int32_t transColor, std::uint32_t color, int index,
                               std::uint32_t dstValue, int graphValue) {
    ASSERT_EQ(MemImg_Create(&src.image, 1, 1, -1, transColor, colorType, palette, alpha, 0, nullptr), 0);
    if (palette) {
        std::memcpy(static_cast<std::uint8_t*>(src.image.Base->Palette) + index * (colorType ? 4 : 2), &color,
                    colorType ? 4 : 2);
        blend_reference::Put(src.image, 0, 0, static_cast<std::uint32_t>(index));
    } else {
        blend_reference::Put(src.image, 0, 0, color);
    }
    ASSERT_EQ(MemImg_CreatePlain(&dst.image, 1, 1, colorType), 0);
    blend_reference::Put(dst.image, 0, 0, dstValue);
    if (graphValue >= 0) {
        ASSERT_EQ(MemImg_CreatePlain(&graph.image, 1, 1, 2), 0);
        blend_reference::Put(graph.image, 0, 0, static_cast<std::uint32_t>(graphValue));
    }
}

}  // namespace random_draw
