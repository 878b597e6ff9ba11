// The own PNG decoder writing 32-bit pixels row by row against the plain
// road: the file's own layout decoded, then converted to ARGB8 by the
// library's conversion. Every colour type, depth, key, filter and odd width.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "test_support/heap_region_hold.h"
#include "vudav/image/base_image.h"
#include "vudav/image/convert_blt.h"
#include "vudav/image/image_loader.h"
#include "writers/png_file_writer.h"

namespace {

using namespace VuDav;
using image_test::Bytes;
using image_test::Decoded;
using writers::PngSpec;

// `file` decoded in its own layout and converted to ARGB8 afterwards.
Bytes WidenedThePlainWay(const Bytes& file, BASEIMAGE* shape) {
    Decoded plain(ReadPngImageOwn, file);
    EXPECT_EQ(plain.Result, 0);
    if (plain.Result != 0) return {};
    *shape = plain.Image;
    BASEIMAGE argb{};
    EXPECT_EQ(CreateARGB8BaseImage(plain.Image.Width, plain.Image.Height, &argb), 0);
    const host::RECT all{0, 0, plain.Image.Width, plain.Image.Height};
    ConvertColorFormatBlt(argb.Pixels, argb.Pitch, &argb.ColorFormat, plain.Image.Pixels, plain.Image.Pitch,
                          &plain.Image.ColorFormat, nullptr, 0, nullptr, 0, 0, &all, 0, 0, 0, 0, 0, 0);
    Bytes rows = image_test::RowsOf(argb, argb.Width * 4);
    ReleaseBaseImage(&argb);
    return rows;
}

PngSpec WidenSpec(int colorType, int depth, bool trns, int width, int height, int filter, std::uint32_t seed,
                  int paletteEntries = 0) {
    PngSpec s;
    s.Width = width;
    s.Height = height;
    s.ColorType = colorType;
    s.Depth = depth;
    s.Filter = filter;
    std::mt19937 rng(seed);
    const int spp = writers::PngSamplesPerPixel(colorType);
    s.Samples.resize(static_cast<std::size_t>(width) * height * spp);
    // Smooth runs with noise, so the chosen filters vary from row to row.
    for (std::size_t i = 0; i < s.Samples.size(); ++i) {
        const unsigned v = (rng() % 4 == 0) ? rng() : static_cast<unsigned>(i / 3 + (rng() % 3));
        s.Samples[i] = static_cast<std::uint16_t>(v & ((1u << depth) - 1));
    }
    image_test::AddPaletteAndKey(s, rng, trns, paletteEntries > 0 ? paletteEntries : 1 << depth);
    return s;
}

void ExpectWidenedEqualsPlainFile(const PngSpec& spec, const Bytes& file) {
    ASSERT_FALSE(file.empty());
    BASEIMAGE shape{};
    const Bytes want = WidenedThePlainWay(file, &shape);
    Decoded wide(ReadPngImageOwnARGB8, file);
    ASSERT_EQ(wide.Result, 0);
    EXPECT_TRUE(IsARGB8ColorFormat(wide.Image.ColorFormat));
    EXPECT_EQ(wide.Image.Width, spec.Width);
    EXPECT_EQ(wide.Image.Height, spec.Height);
    EXPECT_EQ(wide.Image.Pitch, spec.Width * 4);
    EXPECT_EQ(image_test::RowsOf(wide.Image, spec.Width * 4), want);
}

void ExpectWidenedEqualsPlain(const PngSpec& spec) { ExpectWidenedEqualsPlainFile(spec, writers::WritePngBytes(spec)); }

TEST(PngWidenedRows, EveryKindFilterAndWidthEqualsTheConvertedImage) {
    const test_support::HeapRegionHold hold;
    std::uint32_t seed = 100;
    for (const image_test::PngTypeDepth k : image_test::kPngTypeDepths) {
        for (bool trns : {false, true}) {
            if (trns && (k.ColorType == 4 || k.ColorType == 6)) continue;
            for (int width : {1, 2, 3, 7, 33, 130}) {
                for (int filter : {-1, 0, 1, 2, 3, 4}) {
                    SCOPED_TRACE("type " + std::to_string(k.ColorType) + " depth " + std::to_string(k.Depth) +
                                 " trns " + std::to_string(trns) + " width " + std::to_string(width) + " filter " +
                                 std::to_string(filter));
                    ExpectWidenedEqualsPlain(WidenSpec(k.ColorType, k.Depth, trns, width, 6, filter, seed++));
                }
            }
        }
    }
}

TEST(PngWidenedRows, TallImagesAcrossTheRowWindowAndIndicesPastThePalette) {
    const test_support::HeapRegionHold hold;
    // Rows enough to move the decoding window several times, filters chosen
    // per row by the writer; 16-bit RGB and RGBA take the byte-wise filters.
    using image_test::PngTypeDepth;
    for (const PngTypeDepth k : {PngTypeDepth{2, 8}, {6, 8}, {3, 8}, {0, 8}, {3, 4}, {2, 16}, {6, 16}})
        for (int width : {301, 1024}) {
            SCOPED_TRACE("type " + std::to_string(k.ColorType) + " width " + std::to_string(width));
            const PngSpec spec = WidenSpec(k.ColorType, k.Depth, false, width, 400, -1, 7u + width);
            ExpectWidenedEqualsPlain(spec);
            // The reconstructed rows themselves against libpng's.
            const Bytes file = writers::WritePngBytes(spec);
            Decoded own(ReadPngImageOwn, file), lib(ReadPngImageLib, file);
            ASSERT_EQ(own.Result, 0);
            ASSERT_EQ(lib.Result, 0);
            const int rowBytes = own.Image.ColorFormat.BytesPerPixel * width;
            EXPECT_EQ(image_test::RowsOf(own.Image, rowBytes), image_test::RowsOf(lib.Image, rowBytes));
        }
    // Indices beyond the palette's last entry (the palette cut to five
    // entries after writing), with and without alphas.
    for (bool trns : {false, true}) {
        const PngSpec spec = WidenSpec(3, 8, trns, 64, 8, -1, 9);
        Bytes file = writers::WritePngBytes(spec);
        ASSERT_TRUE(writers::ReplacePngChunk(file, "PLTE", Bytes(spec.Palette.begin(), spec.Palette.begin() + 15)));
        ExpectWidenedEqualsPlainFile(spec, file);
    }
}

TEST(PngWidenedRows, RefusesWhatTheOwnDecoderRefuses) {
    const test_support::HeapRegionHold hold;
    PngSpec interlaced = WidenSpec(6, 8, false, 9, 9, -1, 3);
    interlaced.Interlaced = true;
    EXPECT_EQ(Decoded(ReadPngImageOwnARGB8, writers::WritePngBytes(interlaced)).Result, -1);
    Bytes cut = writers::WritePngBytes(WidenSpec(2, 8, false, 40, 40, -1, 4));
    cut.resize(cut.size() / 2);
    EXPECT_EQ(Decoded(ReadPngImageOwnARGB8, cut).Result, -1);
    for (std::uint32_t seed = 0; seed < 4; ++seed)
        image_test::DamageRun(ReadPngImageOwnARGB8, writers::WritePngBytes(WidenSpec(3, 8, true, 20, 12, -1, seed)),
                              seed, 40);
}

}  // namespace
