// The two PNG readers against the sample rules, over a matrix of files
// written through libpng, and against damaged files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "test_support/allocation_probe.h"
#include "vudav/base/memory.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "writers/png_file_writer.h"
#include "test_support/heap_region_hold.h"

namespace {

using namespace VuDav;
using image_test::Bytes;
using image_test::Decoded;
using writers::PngSpec;

// Widens a grey sample to 8 bits as the reader must. Depth 1 gives 0 or 255, and depth 2 times 85
// and depth 4 times 17 map the top value (3 or 15) to 255. Depth 16 keeps the high byte.
std::uint8_t Scale(unsigned v, int depth) {
    switch (depth) {
        case 1: return v ? 255 : 0;
        case 2: return static_cast<std::uint8_t>(v * 85);
        case 4: return static_cast<std::uint8_t>(v * 17);
        case 16: return static_cast<std::uint8_t>(v >> 8);
        default: return static_cast<std::uint8_t>(v);
    }
}
// Colour and alpha samples are never widened: types 2, 4 and 6 exist only at depths 8 and 16, so
// only 16 needs the high byte.
std::uint8_t High(unsigned v, int depth) { return static_cast<std::uint8_t>(depth == 16 ? v >> 8 : v); }
// The byte a key is compared by: the low byte up to 8 bits, else the high one.
std::uint8_t KeyByte(unsigned v, int depth) { return static_cast<std::uint8_t>(depth == 16 ? v >> 8 : v & 0xFF); }

// Output bytes a pixel of the sample rules.
int OutBpp(const PngSpec& s) {
    // Grey without a key is one palette-index byte. A key adds alpha, so keyed grey and keyed RGB
    // both become 4-byte ARGB. Palette pixels stay 1-byte indices, and types 4 and 6 always carry
    // alpha.
    const bool trns = !s.Trns.empty();
    switch (s.ColorType) {
        case 0: return trns ? 4 : 1;
        case 2: return trns ? 4 : 3;
        case 3: return 1;
        default: return 4;
    }
}

// The rows a reader must produce for the sample images below.
Bytes Expected(const PngSpec& s) {
    Bytes out;
    const int spp = writers::PngSamplesPerPixel(s.ColorType);
    const bool trns = !s.Trns.empty();
    for (int i = 0; i < s.Width * s.Height; ++i) {
        // Samples hold spp 16-bit values per pixel, in row order.
        const std::uint16_t* p = &s.Samples[static_cast<std::size_t>(i) * spp];
        switch (s.ColorType) {
            case 0:
                if (!trns) {
                    out.push_back(Scale(p[0], s.Depth));
                } else {
                    const std::uint8_t g = Scale(p[0], s.Depth);
                    // At 16 bits the key matches on the high byte only. A sample 0x1234 and a key
                    // 0x12FF both give 0x12, so that pixel becomes transparent.
                    const bool key = KeyByte(p[0], s.Depth) == KeyByte(s.Trns[0], s.Depth);
                    out.insert(out.end(), {g, g, g, static_cast<std::uint8_t>(key ? 0 : 255)});
                }
                break;
            case 2: {
                const std::uint8_t r = High(p[0], s.Depth), g = High(p[1], s.Depth), b = High(p[2], s.Depth);
                if (!trns) {
                    out.insert(out.end(), {b, g, r});
                } else {
                    const bool key = KeyByte(p[0], s.Depth) == KeyByte(s.Trns[0], s.Depth) &&
                                     KeyByte(p[1], s.Depth) == KeyByte(s.Trns[1], s.Depth) &&
                                     KeyByte(p[2], s.Depth) == KeyByte(s.Trns[2], s.Depth);
                    out.insert(out.end(), {b, g, r, static_cast<std::uint8_t>(key ? 0 : 255)});
                }
                break;
            }
            // Palette pixels are checked as raw indices; their colours are checked through the
            // palette in ExpectFormat.
            case 3: out.push_back(static_cast<std::uint8_t>(p[0])); break;
            case 4: {
                const std::uint8_t g = High(p[0], s.Depth);
                out.insert(out.end(), {g, g, g, High(p[1], s.Depth)});
                break;
            }
            case 6:
                // The order is blue, green, red, alpha: the file's red, green, blue order
                // reversed, with alpha last.
                out.insert(out.end(), {High(p[2], s.Depth), High(p[1], s.Depth), High(p[0], s.Depth), High(p[3], s.Depth)});
                break;
        }
    }
    return out;
}

PngSpec MakeSpec(int colorType, int depth, bool trns, int width, int height, int filter, bool interlaced,
                 std::uint32_t seed) {
    PngSpec s;
    s.Width = width;
    s.Height = height;
    s.ColorType = colorType;
    s.Depth = depth;
    s.Filter = filter;
    s.Interlaced = interlaced;
    std::mt19937 rng(seed);
    const int spp = writers::PngSamplesPerPixel(colorType);
    // At depth 8, palette indices stay below 16, so every index has one of the 16 entries
    // AddPaletteAndKey makes. Other depths use the full range, for example 65536 values at 16
    // bits.
    const unsigned limit = colorType == 3 ? (depth == 8 ? 16u : 1u << depth) : (1u << depth);
    s.Samples.resize(static_cast<std::size_t>(width) * height * spp);
    for (auto& v : s.Samples) v = static_cast<std::uint16_t>(rng() % limit);
    // Makes 16 entries at depth 8 and 2 to the depth otherwise, matching the index range above; on
    // other types with a key, the first pixel's samples become the key.
    image_test::AddPaletteAndKey(s, rng, trns, depth == 8 ? 16 : 1 << depth);
    return s;
}

void ExpectFormat(const PngSpec& s, const BASEIMAGE& image) {
    const COLOR_FORMAT& f = image.ColorFormat;
    const int bpp = OutBpp(s);
    EXPECT_EQ(f.BytesPerPixel, bpp);
    EXPECT_EQ(image.Width, s.Width);
    EXPECT_EQ(image.Height, s.Height);
    if (bpp == 4) {
        EXPECT_TRUE(IsARGB8ColorFormat(f));
    }
    if (bpp == 3) {
        EXPECT_EQ(f.RedMask, 0xFF0000u);
    }
    // Without a key, grey pixels are indices into a palette that must be the identity, so OutBpp's
    // single byte is the grey level itself.
    if (s.ColorType == 0 && s.Trns.empty()) {
        for (int i = 0; i < 256; ++i) ASSERT_EQ(f.Palette[i].Red, i);
    }
    if (s.ColorType == 3) {
        const int entries = static_cast<int>(s.Palette.size() / 3);
        EXPECT_EQ(f.HighestPaletteIndex, entries - 1);
        EXPECT_EQ(f.AlphaWidth, s.Trns.empty() ? 0 : 8);
        for (int i = 0; i < entries; ++i) {
            EXPECT_EQ(f.Palette[i].Red, s.Palette[i * 3]);
            EXPECT_EQ(f.Palette[i].Green, s.Palette[i * 3 + 1]);
            EXPECT_EQ(f.Palette[i].Blue, s.Palette[i * 3 + 2]);
            // Palette entries past the last tRNS byte read as alpha 255; with no tRNS chunk at
            // all, every alpha reads 0 and AlphaWidth is 0.
            const int alpha = s.Trns.empty() ? 0 : i < static_cast<int>(s.Trns.size()) ? s.Trns[i] : 255;
            EXPECT_EQ(f.Palette[i].Alpha, alpha);
        }
    }
}

TEST(PngReaders, MatrixDecodesToTheSampleRules) {
    const test_support::HeapRegionHold hold;
    std::uint32_t seed = 1;
    for (const image_test::PngTypeDepth td : image_test::kPngTypeDepths) {
        for (bool trns : {false, true}) {
            // Types 4 and 6 already carry alpha and take no tRNS chunk.
            if (trns && (td.ColorType == 4 || td.ColorType == 6)) continue;
            // At depths below 8, these widths end rows mid-byte: 33 one-bit pixels fill 4 bytes
            // and 1 bit of a fifth.
            for (int width : {1, 3, 7, 33}) {
                for (int filter : {-1, 0, 1, 2, 3, 4}) {
                    for (bool interlaced : {false, true}) {
                        // Every file gets its own seed, so each of the 1248 combinations holds
                        // different samples; all of them share height 5.
                        const PngSpec spec = MakeSpec(td.ColorType, td.Depth, trns, width, 5, filter, interlaced, seed++);
                        const Bytes file = writers::WritePngBytes(spec);
                        SCOPED_TRACE("type " + std::to_string(td.ColorType) + " depth " + std::to_string(td.Depth) +
                                     " trns " + std::to_string(trns) + " width " + std::to_string(width) +
                                     " filter " + std::to_string(filter) + " interlaced " + std::to_string(interlaced));
                        ASSERT_FALSE(file.empty());
                        const Bytes want = Expected(spec);
                        // RowsOf compares only these bytes of each row. The library reader's pitch
                        // is left free, while the own reader's must equal this value.
                        const int rowBytes = OutBpp(spec) * width;
                        Decoded lib(ReadPngImageLib, file);
                        ASSERT_EQ(lib.Result, 0);
                        ExpectFormat(spec, lib.Image);
                        EXPECT_EQ(image_test::RowsOf(lib.Image, rowBytes), want);
                        Decoded own(ReadPngImageOwn, file);
                        // The own reader refuses interlaced files; only the library reader decodes
                        // them.
                        if (interlaced) {
                            EXPECT_EQ(own.Result, -1);
                            continue;
                        }
                        ASSERT_EQ(own.Result, 0);
                        ExpectFormat(spec, own.Image);
                        EXPECT_EQ(own.Image.Pitch, rowBytes);
                        EXPECT_EQ(image_test::RowsOf(own.Image, rowBytes), want);
                    }
                }
            }
        }
    }
}

TEST(PngReaders, EdgeCasesOfTheSampleRules) {
    // A 1-bit grey image gives pixels 0 and 255.
    PngSpec grey = MakeSpec(0, 1, false, 8, 1, -1, false, 7);
    // Overwrites MakeSpec's random samples; 8 one-bit pixels fill exactly one byte.
    grey.Samples = {0, 1, 1, 0, 1, 0, 0, 1};
    Decoded g(ReadPngImageOwn, writers::WritePngBytes(grey));
    ASSERT_EQ(g.Result, 0);
    EXPECT_EQ(image_test::RowsOf(g.Image, 8), (Bytes{0, 255, 255, 0, 255, 0, 0, 255}));

    // An RGB key of magenta clears exactly the magenta pixels.
    PngSpec rgb = MakeSpec(2, 8, false, 3, 1, -1, false, 8);
    // The second pixel differs from the key only in blue (254), so it stays opaque. The blue-first
    // output with alpha is 255,0,255,0, then 254,0,255,255, then 0,0,0,255.
    rgb.Samples = {255, 0, 255, 255, 0, 254, 0, 0, 0};
    rgb.Trns = {255, 0, 255};
    for (IMAGE_LOADER loader : {ReadPngImageOwn, ReadPngImageLib}) {
        Decoded d(loader, writers::WritePngBytes(rgb));
        ASSERT_EQ(d.Result, 0);
        EXPECT_EQ(image_test::RowsOf(d.Image, 12), (Bytes{255, 0, 255, 0, 254, 0, 255, 255, 0, 0, 0, 255}));
    }

    // A 16-bit RGBA image keeps the high bytes.
    PngSpec rgba = MakeSpec(6, 16, false, 1, 1, -1, false, 9);
    // The samples are red 0x1234, green 0x5678, blue 0x9ABC and alpha 0xDEF0, so the output's
    // blue, green, red, alpha bytes are 0x9A, 0x56, 0x12, 0xDE.
    rgba.Samples = {0x1234, 0x5678, 0x9ABC, 0xDEF0};
    Decoded r(ReadPngImageOwn, writers::WritePngBytes(rgba));
    ASSERT_EQ(r.Result, 0);
    EXPECT_EQ(image_test::RowsOf(r.Image, 4), (Bytes{0x9A, 0x56, 0x12, 0xDE}));
}

// A small image whose chunks the damage cases edit.
Bytes SmallPalettePng() { return writers::WritePngBytes(MakeSpec(3, 8, true, 7, 4, 4, false, 11)); }

TEST(PngReaders, OwnDecoderRefusesDamagedStructure) {
    struct Case {
        const char* Name;
        Bytes (*Make)();
    };
    const Case cases[] = {
        {"second PLTE", [] {
             // The base file is a 7 x 4 palette image at depth 8, with 16 entries (48 bytes) and 9
             // tRNS bytes. This second PLTE is itself a valid size, so only the repetition makes
             // the file invalid.
             Bytes f = SmallPalettePng();
             writers::InsertPngChunkBeforeIend(f, "PLTE", Bytes(48, 1));
             return f;
         }},
        {"PLTE not a multiple of 3", [] {
             Bytes f = SmallPalettePng();
             // 47 bytes is not a whole number of 3-byte entries.
             writers::ReplacePngChunk(f, "PLTE", Bytes(47, 1));
             return f;
         }},
        {"PLTE over 256 entries", [] {
             Bytes f = SmallPalettePng();
             // 771 bytes is 257 entries, one more than a palette may hold.
             writers::ReplacePngChunk(f, "PLTE", Bytes(771, 1));
             return f;
         }},
        {"tRNS over 256 bytes", [] {
             Bytes f = SmallPalettePng();
             writers::ReplacePngChunk(f, "tRNS", Bytes(257, 1));
             return f;
         }},
        {"zero width", [] {
             Bytes f = SmallPalettePng();
             // IHDR's 13 bytes are width and height (4 bytes each, big-endian), then depth, colour
             // type, compression, filter and interlace; here the width is 0 and the height 4.
             writers::ReplacePngChunk(f, "IHDR", Bytes{0, 0, 0, 0, 0, 0, 0, 4, 8, 3, 0, 0, 0});
             return f;
         }},
        {"huge size", [] {
             Bytes f = SmallPalettePng();
             // Sets width 0x7FFFFFFF and height 0x00100000 (1048576).
             writers::ReplacePngChunk(f, "IHDR", Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x10, 0, 0, 8, 3, 0, 0, 0});
             return f;
         }},
        {"more rows than the data holds", [] {
             Bytes f = SmallPalettePng();
             // The data holds 4 rows of 7 pixels, so a height of 5 runs out of data.
             writers::ReplacePngChunk(f, "IHDR", Bytes{0, 0, 0, 7, 0, 0, 0, 5, 8, 3, 0, 0, 0});
             return f;
         }},
        {"fewer rows than the data holds", [] {
             Bytes f = SmallPalettePng();
             // A height of 3 leaves a row of data unused, which the own reader also refuses.
             writers::ReplacePngChunk(f, "IHDR", Bytes{0, 0, 0, 7, 0, 0, 0, 3, 8, 3, 0, 0, 0});
             return f;
         }},
        {"bad depth", [] {
             Bytes f = SmallPalettePng();
             // Palette images allow depths of at most 8.
             writers::ReplacePngChunk(f, "IHDR", Bytes{0, 0, 0, 7, 0, 0, 0, 4, 16, 3, 0, 0, 0});
             return f;
         }},
        {"colour type 5", [] {
             Bytes f = SmallPalettePng();
             // 5 is not a defined colour type.
             writers::ReplacePngChunk(f, "IHDR", Bytes{0, 0, 0, 7, 0, 0, 0, 4, 8, 5, 0, 0, 0});
             return f;
         }},
        {"chunk length past the end", [] {
             Bytes f = SmallPalettePng();
             // The 8 signature bytes plus IHDR's 25 (length, type, 13 data bytes, CRC) put the
             // next chunk at 33. Raising its most significant length byte makes the length at
             // least 0x7F000000.
             f[33] = 0x7F;  // the length of the chunk after IHDR
             return f;
         }},
        {"no IDAT", [] {
             Bytes f = SmallPalettePng();
             for (std::size_t i = 8; i + 4 < f.size(); ++i)
                 if (std::memcmp(&f[i], "IDAT", 4) == 0) std::memcpy(&f[i], "iDAT", 4);
             return f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Decoded d(ReadPngImageOwn, c.Make());
        EXPECT_EQ(d.Result, -1);
    }
}

TEST(PngReaders, FilterTypesAboveFourAreRefused) {
    // A stored (uncompressed) deflate stream, so the filter byte can be set.
    PngSpec spec = MakeSpec(0, 8, false, 4, 2, 0, false, 12);
    spec.CompressionLevel = 0;
    Bytes f = writers::WritePngBytes(spec);
    // idat becomes the offset of the chunk data, just after the type; if several IDAT chunks are
    // found, the last one wins.
    std::size_t idat = 0;
    for (std::size_t i = 8; i + 4 < f.size(); ++i)
        if (std::memcmp(&f[i], "IDAT", 4) == 0) idat = i + 4;
    ASSERT_NE(idat, 0u);
    // zlib header (2), stored block header (5), then row 0's filter byte.
    Bytes bad = f;
    // Offset 7 lies past the 2-byte zlib header and the stored block's 1-byte header and 2-byte
    // LEN and NLEN. Filter types run from 0 to 4, so 5 is invalid; the unedited file must still
    // decode.
    bad[idat + 7] = 5;
    EXPECT_EQ(Decoded(ReadPngImageOwn, bad).Result, -1);
    EXPECT_EQ(Decoded(ReadPngImageOwn, f).Result, 0);
}

TEST(PngReaders, DamagedFilesAreRefusedOrDecodedSafely) {
    std::uint32_t seed = 100;
    for (const image_test::PngTypeDepth td : image_test::kPngTypeDepths) {
        for (bool interlaced : {false, true}) {
            // Only palette files get a tRNS chunk. Each image is 9 x 6 and comes in both layouts;
            // each reader gets its own mutation seed, and the own reader meets the interlaced
            // files too.
            const Bytes file = writers::WritePngBytes(MakeSpec(td.ColorType, td.Depth, td.ColorType == 3, 9, 6, -1, interlaced, seed));
            image_test::DamageRun(ReadPngImageOwn, file, seed, 60);
            image_test::DamageRun(ReadPngImageLib, file, seed + 1, 60);
            ++seed;
        }
    }
}

TEST(PngReaders, HugeDeclaredSizesAllocateNothingLarge) {
    // A 60000 x 60000 RGBA header over a few bytes of data: both readers
    // refuse before allocating the pixel block.
    Bytes hugeHeader = writers::WritePngBytes(MakeSpec(6, 8, false, 2, 2, -1, false, 13));
    // 0xEA60 is 60000; at 8-bit RGBA the pixel block would be 14.4 billion bytes.
    writers::ReplacePngChunk(hugeHeader, "IHDR", Bytes{0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60, 8, 6, 0, 0, 0});
    // A text chunk before the image data whose length states about 1 GB in
    // a file of a few hundred bytes: libpng sizes its chunk buffer from the
    // length alone.
    Bytes hugeChunk = writers::WritePngBytes(MakeSpec(3, 4, false, 7, 5, -1, false, 14));
    const std::string file(hugeChunk.begin(), hugeChunk.end());
    const std::size_t idat = file.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // The length 0x3F000025 comes before the tEXt type. The chunk is inserted 4 bytes before
    // "IDAT", that is, before IDAT's length field, so it comes ahead of the image data.
    const Bytes text{0x3F, 0x00, 0x00, 0x25, 't', 'E', 'X', 't', 'd', 'a', 't', 'e', 0, '2', '0'};
    hugeChunk.insert(hugeChunk.begin() + static_cast<std::ptrdiff_t>(idat) - 4, text.begin(), text.end());

    const bool measured = test_support::AllocationProbe::Available();
    for (const Bytes* f : {&hugeHeader, &hugeChunk}) {
        for (IMAGE_LOADER reader : {ReadPngImageOwn, ReadPngImageLib}) {
            int result = 0;
            const std::size_t largest =
                test_support::AllocationProbe::LargestDuring([&] { result = Decoded(reader, *f).Result; });
            EXPECT_EQ(result, -1);
            if (measured) {
                // The bound is 1 << 20 (1 MiB); without the probe, only the -1 is checked.
                EXPECT_LT(largest, std::size_t{1} << 20);
            }
        }
    }
}

}  // namespace
