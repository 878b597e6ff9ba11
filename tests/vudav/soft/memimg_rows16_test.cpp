// The 16-bit screen's whole-row kernels against the pixel loop, bit for bit:
// the alpha blend of a source without alpha (with the key, a key no 16-bit
// pixel has, and without) and the keyed copy of a source with alpha, on
// random rows of every width from 1 to 70 at odd byte offsets, at the
// parameters that pick a path, in the 512-, 256- and 128-bit rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vudav/soft/blend_mode0.h"
#include "vudav/soft/blend_mode1.h"
#include "vudav/soft/memimg.h"
#include "random_draw.h"

namespace {

using namespace VuDav;

class SixteenBitRows : public random_draw::DrawTest {};

#if defined(__SSE2__)
// Lets the rows use vectors of at most that many bits; false where this
// build has no rows that wide.
bool UseRowsOf(int lanes) {
#if VUDAV_SOFT_HAVE_AVX2_ROWS
    soft::AllowAvx2Rows(lanes > 128);
    soft::AllowAvx512Rows(lanes > 256);
    return true;
#else
    return lanes <= 128;
#endif
}
#endif

using RowRun = void (*)(const soft::BlitContext&, std::uint8_t*, const std::uint8_t*, int);
struct RowUnderTest {
    const char* name;
    bool alphaSource;  // four-byte source pixels
    RowRun row, pixels;
};

template <class Kernel, class Src, bool kKey>
RowUnderTest Pair16(const char* name) {
    return {name, Src::kAlpha,
            [](const soft::BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
                soft::RowKernel<Kernel, Src, false, true, kKey>::Run(c, d, s, nullptr, w);
            },
            [](const soft::BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
                soft::PixelRow<Kernel, Src, false, true, kKey>(c, d, s, nullptr, 0, w);
            }};
}

TEST_F(SixteenBitRows, MatchThePixelLoop) {
#if defined(__SSE2__)
    const RowUnderTest rows[] = {
        Pair16<soft::BlendMode1, soft::Direct16Source, true>("alpha blend, key"),
        Pair16<soft::BlendMode1, soft::Direct16Source, false>("alpha blend, no key"),
        Pair16<soft::BlendMode0, soft::Direct16AlphaSource, true>("copy of an alpha source, key"),
    };
    std::mt19937 rng(8086);
    constexpr std::uint32_t kKeyColour = 0x3456;
    // The alphas of the source with alpha: runs of 32 wholly opaque or
    // wholly clear pixels (the shortcuts), or each pixel its own.
    auto alphaFor = [&](int pattern, int i) -> std::uint32_t {
        static const std::uint32_t kAlphas[] = {0, 255, 1, 254, 128};
        switch (pattern) {
            case 0: return (i / 32) % 2 ? 255u : 0u;
            case 1: return rng() % 4 ? 255u : rng() % 256;
            default: return rng() % 2 ? kAlphas[rng() % 5] : rng() % 256;
        }
    };
    for (int lanes : {512, 256, 128}) {
        if (!UseRowsOf(lanes)) continue;
        for (const RowUnderTest& r : rows)
            for (int param : {0, 1, 127, 128, 254, 255})
                for (std::uint32_t key : {kKeyColour, 0x12345u})
                    for (int width = 1; width <= 70; ++width)
                        for (int offset : {0, 1, 3, 6})
                            for (int pattern = 0; pattern < 3; ++pattern) {
                                SCOPED_TRACE(testing::Message()
                                             << r.name << ", parameter " << param << ", key " << std::hex << key
                                             << std::dec << ", width " << width << ", offset " << offset
                                             << ", pattern " << pattern << ", " << lanes << "-bit");
                                const int sourceBytes = r.alphaSource ? 4 : 2;
                                std::vector<std::uint8_t> source(static_cast<std::size_t>(width * sourceBytes + 8));
                                std::vector<std::uint8_t> viaRow(static_cast<std::size_t>(width * 2 + 8));
                                std::uint8_t* const s = source.data() + offset;
                                for (int i = 0; i < width; ++i) {
                                    std::uint32_t colour = rng() & 0xFFFF;
                                    if (pattern == 0 && rng() % 3 == 0) colour = kKeyColour;  // the key recurs
                                    if (pattern == 1) colour = rng() % 2 ? 0xFFFFu : 0u;     // the extremes
                                    if (r.alphaSource)
                                        soft::Store32(s + i * 4, colour | alphaFor(pattern, i) << 16 |
                                                                     (rng() & 0xFF000000u));  // junk above the alpha
                                    else
                                        soft::Store16(s + i * 2, colour);
                                }
                                for (std::uint8_t& b : viaRow) b = static_cast<std::uint8_t>(rng());
                                std::vector<std::uint8_t> viaPixels = viaRow;
                                const soft::BlitContext c =
                                    soft::MakeBlitContext(MemImgDrawState, param, nullptr, static_cast<std::int32_t>(key));
                                r.row(c, viaRow.data() + (offset ^ 1), s, width);
                                r.pixels(c, viaPixels.data() + (offset ^ 1), s, width);
                                ASSERT_EQ(viaRow, viaPixels);
                            }
    }
#else
    GTEST_SKIP() << "no 128-bit integer vectors";
#endif
}

// The keyed copy of an alpha source over whole rectangles (tiles and
// character cells are drawn that way): rows of the widths it takes and of
// one it leaves to the rows, source and destination rows apart by more than
// a row, against the pixel loop row by row.
TEST_F(SixteenBitRows, RectanglesMatchThePixelLoop) {
#if defined(__SSE2__)
    using Row = soft::RowKernel<soft::BlendMode0, soft::Direct16AlphaSource, false, true, true>;
    std::mt19937 rng(6502);
    constexpr int kHeight = 5;
    for (int lanes : {512, 256, 128}) {
        if (!UseRowsOf(lanes)) continue;
        for (int width : {16, 24, 32, 48, 64, 96}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", " << lanes << "-bit");
            const std::intptr_t sourcePitch = width * 4 + 12, destPitch = width * 2 + 6;
            std::vector<std::uint8_t> source(static_cast<std::size_t>(sourcePitch * kHeight));
            for (std::size_t i = 0; i + 4 <= source.size(); i += 4) {
                static const std::uint32_t kAlphas[] = {0, 255, 255, 255, 1, 128};
                soft::Store32(&source[i], (rng() & 0xFF00FFFFu) | kAlphas[rng() % 6] << 16);
            }
            std::vector<std::uint8_t> viaRect(static_cast<std::size_t>(destPitch * kHeight));
            for (std::uint8_t& b : viaRect) b = static_cast<std::uint8_t>(rng());
            std::vector<std::uint8_t> viaPixels = viaRect;
            soft::UnscaledCall call{};
            call.Context = soft::MakeBlitContext(MemImgDrawState, 255, nullptr, 0x12345);
            call.Kind = soft::SourceKind::Direct16Alpha;
            call.Source = source.data();
            call.SourcePitch = sourcePitch;
            call.Dest = viaRect.data();
            call.DestPitch = destPitch;
            call.Width = width;
            call.Height = kHeight;
            call.Key = true;
            call.White = true;
            if (!Row::RunRect(call))
                for (int y = 0; y < kHeight; ++y)
                    Row::Run(call.Context, viaRect.data() + y * destPitch, source.data() + y * sourcePitch, nullptr,
                             width);
            for (int y = 0; y < kHeight; ++y)
                soft::PixelRow<soft::BlendMode0, soft::Direct16AlphaSource, false, true, true>(
                    call.Context, viaPixels.data() + y * destPitch, source.data() + y * sourcePitch, nullptr, 0, width);
            ASSERT_EQ(viaRect, viaPixels);
        }
    }
#else
    GTEST_SKIP() << "no 128-bit integer vectors";
#endif
}

}  // namespace
