// The blend modes of the unscaled blit: every channel value against every
// destination value, compared with the reference, and the single pixels whose
// results are known by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "blend_reference.h"
#include "random_draw.h"
#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;
using blend_reference::Get;
using blend_reference::Put;

using random_draw::ScopedImage;

// The blend modes, draw area and brightness are global draw state, so each test sets them in SetUp
// and resets them in TearDown. The draw area, 1000 pixels each way, is larger than any image used
// here, so no pixel is clipped by it.
class MemImgBlendTest : public testing::Test {
protected:
    void SetUp() override {
        MemImg_BuildBlendTables();
        const host::RECT area{0, 0, 1000, 1000};
        MemImg_SetDrawArea(&area);
        MemImg_SetDrawBright(0xFFFFFF);
        MemImg_SetBlendGraphParam(128, 255);  // identity: G is the blend-graph byte
    }
    void TearDown() override {
        MemImg_SetBlendMode(0, 0);
        MemImg_SetDrawBright(0xFFFFFF);
    }
};

// kDirect has no alpha or palette; kAlphaKeyed and kAlphaUnkeyed are alpha sources drawn with and
// without the key flag; kPalette reads the colour through a palette.
enum Kind { kDirect, kAlphaKeyed, kAlphaUnkeyed, kPalette };

// Source colour x: every channel takes every value of its width as x runs,
// the three in different orders.
std::uint32_t SweepColor(bool wide, int x) {
    // 3 is coprime to 256 and to 32, so red takes every value. In 32 bits green runs 255 down to 0
    // and blue 0 up to 255; in 16 bits, over x from 0 to 63, green runs 63 down to 0 and blue
    // repeats 0..31.
    if (wide) return static_cast<std::uint32_t>(((3 * x) & 0xFF) << 16 | (255 - x) << 8 | x);
    return static_cast<std::uint32_t>(((3 * x) & 0x1F) << 11 | (63 - (x & 63)) << 5 | (x & 0x1F));
}
// Destination row y: likewise, and byte 3 varies to show whether it is kept.
std::uint32_t SweepDest(bool wide, int x, int y) {
    // 5 is coprime to the field sizes, so red covers every value as y runs, green follows y and
    // blue runs downward. Byte 3 follows x + y, so a kept byte 3 differs from one that was
    // rewritten.
    if (wide) return static_cast<std::uint32_t>(((x + y) & 0xFF) << 24 | ((5 * y) & 0xFF) << 16 | y << 8 | (255 - y));
    return static_cast<std::uint32_t>(((5 * y) & 0x1F) << 11 | (y & 63) << 5 | ((31 - y) & 0x1F));
}

// Each channel of every source value over each channel of every destination
// value (256 x 256 for 32-bit, 64 x 64 for the 5- and 6-bit fields), for every
// mode and width, at chosen parameters, alphas, blend-graph factors and
// brightnesses.
TEST_F(MemImgBlendTest, ChannelSweepsMatchReference) {
    // Each configuration fixes the blend parameter, the source alpha (255 when the source has
    // none), the graph byte and the brightness.
    struct Config {
        const char* name;
        Kind kind;
        int param, alpha, graph;  // graph: the blend-graph byte, -1 for none
        std::uint32_t bright;
    } configs[] = {
        {"direct P170", kDirect, 170, 255, -1, 0xFFFFFF},  // 170 x 3 = 2 x 255: exact quotients occur
        {"direct P1 bright", kDirect, 1, 255, -1, 0x80C0FE},
        {"direct P254 graph", kDirect, 254, 255, 200, 0xFFFFFF},
        {"direct graph 255 bright", kDirect, 77, 255, 255, 0x40FF80},
        {"direct P255", kDirect, 255, 255, -1, 0xFFFFFF},
        {"keyed alpha 128", kAlphaKeyed, 200, 128, -1, 0xFFFFFF},
        {"keyed alpha 255", kAlphaKeyed, 254, 255, -1, 0x00FFFFFE},
        {"keyed alpha graph bright", kAlphaKeyed, 31, 77, 128, 0x808080},
        {"unkeyed alpha 254 P255", kAlphaUnkeyed, 255, 254, -1, 0xFFFFFF},
        {"unkeyed alpha 1 bright", kAlphaUnkeyed, 99, 1, -1, 0xFFFFFE},
        {"unkeyed alpha 255 graph 255", kAlphaUnkeyed, 255, 255, 255, 0xFFFFFF},
        {"unkeyed alpha 0 graph bright", kAlphaUnkeyed, 160, 0, 90, 0x204060},
        {"palette P0", kPalette, 0, 255, -1, 0xFFFFFF},
        {"palette graph bright", kPalette, 180, 255, 60, 0xC08040},
    };
    // Modes 1, 2, 3, 4, 10 and 11, each tried on both colour types and under every configuration.
    for (int mode : {1, 2, 3, 4, 10, 11}) {
        for (int colorType : {0, 1}) {
            const bool wide = colorType == 1;
            // 256 covers every 8-bit value; 64 covers the 6-bit green and, twice over, the 5-bit
            // red and blue.
            const int n = wide ? 256 : 64;
            for (const Config& cf : configs) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << (wide ? " 32-bit " : " 16-bit ") << cf.name);
                MemImg_SetBlendMode(mode, cf.param);
                MemImg_SetDrawBright(cf.bright);
                const bool alpha = cf.kind == kAlphaKeyed || cf.kind == kAlphaUnkeyed;
                ScopedImage src, dst, ref, graph;
                // Transparent colour 0x7FFFFFFF matches no pixel.
                ASSERT_EQ(MemImg_Create(&src.image, n, n, -1, 0x7FFFFFFF, colorType, cf.kind == kPalette, alpha, 0,
                                        nullptr),
                          0);
                // Palette entries hold the sweep colours with 0xA5 in byte 3. A 16-bit palette
                // takes only 2 bytes per entry, and only indices below n are used.
                if (cf.kind == kPalette) {
                    for (int i = 0; i < 256; ++i) {
                        const std::uint32_t e = SweepColor(wide, i) | 0xA5000000u;
                        std::memcpy(static_cast<std::uint8_t*>(src.image.Base->Palette) + i * (wide ? 4 : 2), &e,
                                    wide ? 4 : 2);
                    }
                }
                const auto a = static_cast<std::uint32_t>(cf.alpha);
                for (int y = 0; y < n; ++y) {
                    for (int x = 0; x < n; ++x) {
                        std::uint32_t v = SweepColor(wide, x);
                        // A palette pixel stores its index. A 32-bit alpha pixel carries the alpha
                        // in byte 3, while a 16-bit one carries it in bits 16..23 with 0x5A above
                        // it. A 32-bit direct pixel varies byte 3 with x ^ y.
                        if (cf.kind == kPalette) v = static_cast<std::uint32_t>(x);
                        else if (alpha) v |= wide ? a << 24 : a << 16 | 0x5A000000u;
                        else if (wide) v |= static_cast<std::uint32_t>(x ^ y) << 24;
                        Put(src.image, x, y, v);
                    }
                }
                if (cf.graph >= 0) {
                    // The graph is a plain 8-bit image filled with the single graph byte, so every
                    // pixel gets the same G.
                    ASSERT_EQ(MemImg_CreatePlain(&graph.image, n, n, 2), 0);
                    MemImg_FillRect(&graph.image, nullptr, static_cast<std::uint32_t>(cf.graph));
                }
                ASSERT_EQ(MemImg_CreatePlain(&dst.image, n, n, colorType), 0);
                // The library draws into dst and the reference into ref; both start from the same
                // destination sweep.
                ASSERT_EQ(MemImg_CreatePlain(&ref.image, n, n, colorType), 0);
                for (int y = 0; y < n; ++y) {
                    for (int x = 0; x < n; ++x) {
                        Put(dst.image, x, y, SweepDest(wide, x, y));
                        Put(ref.image, x, y, SweepDest(wide, x, y));
                    }
                }
                // The transparent colour matches no pixel, so the key flag only changes how alpha
                // pixels choose their operation.
                const int key = cf.kind == kAlphaKeyed ? 1 : 0;
                const MEMIMG* g = cf.graph >= 0 ? &graph.image : nullptr;
                MemImg_DrawImage(&dst.image, &src.image, 0, 0, key, g);
                blend_reference::Draw(ref.image, src.image, 0, 0, key, g);
                // At most five mismatches are reported per configuration, which keeps a failure's
                // output readable.
                int wrong = 0;
                for (int y = 0; y < n && wrong < 5; ++y) {
                    for (int x = 0; x < n && wrong < 5; ++x) {
                        if (Get(dst.image, x, y) == Get(ref.image, x, y)) continue;
                        ++wrong;
                        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << Get(dst.image, x, y)
                                      << " want " << Get(ref.image, x, y);
                    }
                }
            }
        }
    }
}

// One source pixel over one destination pixel, with results worked out by
// hand. The blend-graph table is the identity, so G is the byte given.
TEST_F(MemImgBlendTest, KnownPixels) {
    // One pixel each of source, destination and graph. want is the destination pixel after the
    // draw, and transColor defaults to a value that no pixel matches.
    struct Case {
        const char* name;
        int mode, param, colorType;
        Kind kind;
        std::uint32_t src, dst;
        std::uint32_t bright;
        int graph;  // -1: none
        std::uint32_t want;
        std::int32_t transColor = 0x7FFFFFFF;
    } cases[] = {
        // Alpha blend.
        {"1: P128 255 over 0 and 0 over 255", 1, 128, 1, kDirect, 0x00FF00, 0x440000FF, 0xFFFFFF, -1, 0x44007F7F},
        {"1: P1 rounds down both ways", 1, 1, 1, kDirect, 0xFF0000, 0x800080, 0xFFFFFF, -1, 0x0080007F},
        {"1: 16-bit P128 rounds toward the destination", 1, 128, 0, kDirect, 0xF800, 0x001F, 0xFFFFFF, -1, 0x7810},
        {"1: 16-bit P200 alpha 128", 1, 200, 0, kAlphaUnkeyed, 0x0080F800, 0, 0xFFFFFF, -1, 0x6000},
        {"1: P254 alpha 255 keyed is opaque", 1, 254, 1, kAlphaKeyed, 0xFF0000FF, 0, 0xFFFFFF, -1, 0xFD},
        {"1: P254 alpha 255 unkeyed is partial", 1, 254, 1, kAlphaUnkeyed, 0xFF0000FF, 0, 0xFFFFFF, -1, 0xFC},
        {"1: unkeyed alpha 0 keeps", 1, 100, 1, kAlphaUnkeyed, 0x00FFFFFF, 0x44123456, 0xFFFFFF, -1, 0x44123456},
        {"1: graph 0 keeps", 1, 100, 1, kDirect, 0xFFFFFF, 0x44123456, 0xFFFFFF, 0, 0x44123456},
        {"1: graph and alpha beyond 31 bits", 1, 254, 1, kAlphaUnkeyed, 0xFF0000FF, 0, 0xFFFFFF, 255, 0xFB},
        {"1: key differs in byte 3: drawn", 1, 128, 1, kDirect, 0x01123456, 0, 0xFFFFFF, -1, 0x00091A2B,
         0x00123456},
        {"1: 16-bit bright 128 halves red first", 1, 128, 0, kDirect, 0xF800, 0, 0x80FFFF, -1, 0x3800},
        {"1: P0 draws nothing", 1, 0, 1, kDirect, 0xFFFFFF, 0x123456, 0xFFFFFF, -1, 0x123456},
        {"1: P255 is mode 0 (whole-word copy)", 1, 255, 1, kAlphaUnkeyed, 0x00ABCDEF, 0x44000000, 0xFFFFFF, -1,
         0x00ABCDEF},
        {"1: P300 clamps to 255", 1, 300, 1, kDirect, 0x00ABCDEF, 0x44000000, 0xFFFFFF, -1, 0x00ABCDEF},
        {"1: P-5 clamps to 0", 1, -5, 1, kDirect, 0x00ABCDEF, 0x44000000, 0xFFFFFF, -1, 0x44000000},
        // Additive.
        {"2: P0 draws nothing", 2, 0, 1, kDirect, 0xFFFFFF, 0x44123456, 0xFFFFFF, -1, 0x44123456},
        {"2: saturated sum, carry in byte 3", 2, 255, 1, kDirect, 0x808080, 0x808080, 0xFFFFFF, -1, 0x01FFFFFF},
        {"2: lowest green bits are ORed", 2, 255, 1, kDirect, 0x000100, 0x000100, 0xFFFFFF, -1, 0x000100},
        {"2: blue carry sets green's lowest bit", 2, 255, 1, kDirect, 0x000001, 0x0000FF, 0xFFFFFF, -1, 0x1FF},
        {"2: zero term clears byte 3", 2, 255, 1, kAlphaUnkeyed, 0x00FFFFFF, 0x44123456, 0xFFFFFF, -1, 0x00123456},
        {"2: graph 255 P255 gives 253", 2, 255, 1, kDirect, 0x0000FF, 0, 0xFFFFFF, 255, 0xFD},
        {"2: unkeyed alpha 255 gives 253", 2, 255, 1, kAlphaUnkeyed, 0xFF0000FF, 0, 0xFFFFFF, -1, 0xFD},
        {"2: keyed alpha 255 gives 255", 2, 255, 1, kAlphaKeyed, 0xFF0000FF, 0, 0xFFFFFF, -1, 0xFF},
        {"2: 16-bit green saturates at 62, red's low bit set", 2, 255, 0, kDirect, 0x0040, 0x07C0, 0xFFFFFF, -1,
         0x0FC0},
        {"2: 16-bit zero term keeps", 2, 255, 0, kAlphaUnkeyed, 0x0000FFFF, 0x1234, 0xFFFFFF, -1, 0x1234},
        {"2: 16-bit alpha before the row of P", 2, 200, 0, kAlphaUnkeyed, 0x0080F800, 0, 0xFFFFFF, -1, 0x5800},
        {"2: P300 clamps to 255", 2, 300, 1, kDirect, 0x808080, 0x808080, 0xFFFFFF, -1, 0x01FFFFFF},
        // Subtractive.
        {"3: P0 direct draws nothing", 3, 0, 1, kDirect, 0xFFFFFF, 0x44123456, 0xFFFFFF, -1, 0x44123456},
        {"3: P0 palette still rewrites", 3, 0, 1, kPalette, 0, 0x44000000, 0xFFFFFF, -1, 0x00010100},
        {"3: P0 palette white stays", 3, 0, 1, kPalette, 0, 0xFFFFFFFF, 0xFFFFFF, -1, 0x00FFFFFF},
        {"3: 16-bit P0 palette from 0", 3, 0, 0, kPalette, 0, 0x0000, 0xFFFFFF, -1, 0x0800},
        {"3: 16-bit P0 palette from white", 3, 0, 0, kPalette, 0, 0xFFFF, 0xFFFFFF, -1, 0xFFDF},
        {"3: itself minus itself", 3, 255, 1, kDirect, 0x00ABCDEF, 0x00ABCDEF, 0xFFFFFF, -1, 0x00010100},
        {"3: 16-bit itself minus itself", 3, 255, 0, kDirect, 0xABCD, 0xABCD, 0xFFFFFF, -1, 0x0800},
        {"3: red stays 255, green rises to 1", 3, 255, 1, kDirect, 0x010001, 0x00FF00FF, 0xFFFFFF, -1, 0x00FF01FE},
        {"3: unkeyed alpha 0 still rewrites", 3, 255, 1, kAlphaUnkeyed, 0x00FFFFFF, 0x44000000, 0xFFFFFF, -1,
         0x00010100},
        {"3: keyed alpha 255 subtracts 255", 3, 255, 1, kAlphaKeyed, 0xFF0000FF, 0xFF, 0xFFFFFF, -1, 0x00010100},
        {"3: unkeyed alpha 255 subtracts 253", 3, 255, 1, kAlphaUnkeyed, 0xFF0000FF, 0xFF, 0xFFFFFF, -1, 0x00010102},
        {"3: graph 255 subtracts 253", 3, 255, 1, kDirect, 0x0000FF, 0xFF, 0xFFFFFF, 255, 0x00010102},
        {"3: 16-bit graph 255 turns 31 into 30", 3, 255, 0, kDirect, 0xFFFF, 0xFFFF, 0xFFFFFF, 255, 0x0801},
        // Multiply.
        {"4: white over white keeps byte 3", 4, 0, 1, kDirect, 0xFFFFFF, 0x80FFFFFF, 0xFFFFFF, -1, 0x80FEFEFE},
        {"4: black", 4, 255, 1, kDirect, 0, 0x80FFFFFF, 0xFFFFFF, -1, 0x80000000},
        {"4: 16-bit white over white", 4, 7, 0, kDirect, 0xFFFF, 0xFFFF, 0xFFFFFF, -1, 0xF7DE},
        {"4: unkeyed alpha 255 gives 253", 4, 100, 1, kAlphaUnkeyed, 0xFF0000FF, 0xFF, 0xFFFFFF, -1, 0xFD},
        {"4: keyed alpha 255 gives 254", 4, 100, 1, kAlphaKeyed, 0xFF0000FF, 0xFF, 0xFFFFFF, -1, 0xFE},
        {"4: 16-bit unkeyed alpha 255", 4, 100, 0, kAlphaUnkeyed, 0x00FFFFFF, 0xFFFF, 0xFFFFFF, -1, 0xEFBD},
        {"4: 16-bit keyed alpha 255", 4, 100, 0, kAlphaKeyed, 0x00FFFFFF, 0xFFFF, 0xFFFFFF, -1, 0xF7DE},
        {"4: unkeyed alpha 0 blackens", 4, 100, 1, kAlphaUnkeyed, 0x00FFFFFF, 0x44FFFFFF, 0xFFFFFF, -1, 0x44000000},
        {"4: keyed alpha 0 skips", 4, 100, 1, kAlphaKeyed, 0x00FFFFFF, 0x44FFFFFF, 0xFFFFFF, -1, 0x44FFFFFF},
        {"4: graph 0 blackens", 4, 100, 1, kDirect, 0xFFFFFF, 0x44FFFFFF, 0xFFFFFF, 0, 0x44000000},
        {"4: graph 255 gives 253", 4, 100, 1, kDirect, 0xFF, 0xFF, 0xFFFFFF, 255, 0xFD},
        {"4: graph 255 unkeyed alpha 255 gives 252", 4, 100, 1, kAlphaUnkeyed, 0xFF0000FF, 0xFF, 0xFFFFFF, 255,
         0xFC},
        {"4: bright 0 blackens", 4, 100, 1, kDirect, 0xFFFFFF, 0x44FFFFFF, 0, -1, 0x44000000},
        {"4: bright 128 halves", 4, 100, 1, kDirect, 0xFF, 0xC8, 0x808080, -1, 0x64},
        // Inverted source.
        {"10: 16-bit P255 is the complement of 0", 10, 255, 0, kDirect, 0x0000, 0x1234, 0xFFFFFF, -1, 0xFFFF},
        {"10: 16-bit P255 is the complement of red", 10, 255, 0, kDirect, 0xF800, 0x1234, 0xFFFFFF, -1, 0x07FF},
        {"10: P255 black on black", 10, 255, 1, kDirect, 0, 0x44000000, 0xFFFFFF, -1, 0x44FEFEFE},
        {"10: P255 white on white", 10, 255, 1, kDirect, 0xFFFFFF, 0x44FFFFFF, 0xFFFFFF, -1, 0x44000000},
        {"10: graph 255 never reaches the complement", 10, 255, 1, kDirect, 0, 0, 0xFFFFFF, 255, 0xFDFDFD},
        {"10: unkeyed alpha 255 gives 253", 10, 255, 1, kAlphaUnkeyed, 0xFF000000, 0, 0xFFFFFF, -1, 0xFDFDFD},
        {"10: keyed alpha 255 gives 254", 10, 255, 1, kAlphaKeyed, 0xFF000000, 0, 0xFFFFFF, -1, 0xFEFEFE},
        {"10: unkeyed alpha 0 keeps", 10, 255, 1, kAlphaUnkeyed, 0x00000000, 0x44123456, 0xFFFFFF, -1, 0x44123456},
        {"10: P128 rounds down to 0", 10, 128, 1, kDirect, 0xFFFFFF, 0x010101, 0xFFFFFF, -1, 0},
        {"10: 16-bit P128 rounds toward the destination", 10, 128, 0, kDirect, 0xFFFF, 0x0821, 0xFFFFFF, -1, 0x0821},
        {"10: bright 0xFFFFFE scales blue", 10, 255, 1, kDirect, 0, 0, 0xFFFFFE, -1, 0xFEFEFD},
        {"10: 16-bit bright scales the complement", 10, 255, 0, kDirect, 0, 0, 0x80FFFF, -1, 0x7FFF},
        // Weighted multiply.
        {"11: P255 white on 128", 11, 255, 1, kDirect, 0xFFFFFF, 0x44808080, 0xFFFFFF, -1, 0x447F7F7F},
        {"11: 16-bit P255 white on white", 11, 255, 0, kDirect, 0xFFFF, 0xFFFF, 0xFFFFFF, -1, 0xF7DE},
        {"11: P255 black", 11, 255, 1, kDirect, 0, 0x44FFFFFF, 0xFFFFFF, -1, 0x44000000},
        {"11: P128 rounds down to the product", 11, 128, 1, kDirect, 0xFF, 0x01, 0xFFFFFF, -1, 0},
        {"11: 16-bit P128 rounds toward the destination", 11, 128, 0, kDirect, 0x001F, 0x0001, 0xFFFFFF, -1, 1},
        {"11: graph 255 stays above the product", 11, 255, 1, kDirect, 0, 0xFF, 0xFFFFFF, 255, 0x01},
        {"11: graph and alpha use all 32 bits", 11, 255, 1, kAlphaUnkeyed, 0xFE000000, 0xFF, 0xFFFFFF, 255, 0x03},
        {"11: unkeyed alpha 255 stays above", 11, 255, 1, kAlphaUnkeyed, 0xFF000000, 0xFF, 0xFFFFFF, -1, 0x01},
        {"11: keyed alpha 255 reaches the product", 11, 255, 1, kAlphaKeyed, 0xFF000000, 0xFF, 0xFFFFFF, -1, 0},
        {"11: unkeyed alpha 0 keeps", 11, 255, 1, kAlphaUnkeyed, 0x00000000, 0x44123456, 0xFFFFFF, -1, 0x44123456},
        {"11: 16-bit packed green", 11, 255, 0, kAlphaUnkeyed, 0x00FE0740, 0x0560, 0xFFFFFF, -1, 0x04E0},
        {"11: bright 0xFFFFFE scales blue", 11, 255, 1, kDirect, 0xFF, 0xFF, 0xFFFFFE, -1, 0xFD},
        {"11: 16-bit bright scales red", 11, 255, 0, kDirect, 0xF800, 0xF800, 0x80FFFF, -1, 0x7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemImg_SetBlendMode(c.mode, c.param);
        MemImg_SetDrawBright(c.bright);
        const bool alpha = c.kind == kAlphaKeyed || c.kind == kAlphaUnkeyed;
        ScopedImage src, dst, graph;
        // A palette source: index 0 holds the source colour.
        random_draw::MakeOnePixelImages(src, dst, graph, c.colorType, c.kind == kPalette, alpha, c.transColor, c.src,
                                        0, c.dst, c.graph);
        if (HasFatalFailure()) return;
        // The key flag is set for keyed alpha sources and for cases that give a real transparent
        // colour.
        MemImg_DrawImage(&dst.image, &src.image, 0, 0, c.kind == kAlphaKeyed || c.transColor != 0x7FFFFFFF,
                         c.graph >= 0 ? &graph.image : nullptr);
        // The actual pixel is printed in hex, next to the expected value, when they differ.
        EXPECT_EQ(Get(dst.image, 0, 0), c.want) << std::hex << Get(dst.image, 0, 0);
    }
}

}  // namespace
