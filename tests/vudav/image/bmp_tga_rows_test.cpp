// BMP and TGA rows against plain per-pixel references: every TGA kind, value
// size and orientation over odd widths, with run-length packets crossing row
// ends; BMP 1- and 4-bit rows of every width up to 17; RLE8 runs and literals
// cut at a row's end, moves and lines past the image.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "test_support/heap_region_hold.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"

namespace {

using namespace VuDav;
using image_test::Bytes;
using image_test::Decoded;

// Appends the low `n` bytes of `v`, least significant first, which is the byte order of the TGA
// and BMP header fields built here. For example, v 0x0102 with n 2 appends 0x02 and then 0x01.
void RowsLe(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Values of `n` bytes as run and raw packets over the whole sequence, so
// packets run on across row ends.
Bytes RowsRunLength(const Bytes& values, int n) {
    Bytes out;
    const std::size_t count = values.size() / n;
    // Compares the whole `n`-byte values at indices `a` and `b`, so a pixel counts as repeated
    // only when every one of its bytes matches.
    auto same = [&](std::size_t a, std::size_t b) { return std::memcmp(&values[a * n], &values[b * n], n) == 0; };
    std::size_t i = 0;
    while (i < count) {
        // A run is capped at 128 values because the packet header keeps the count minus one in its
        // low 7 bits.
        std::size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            // A run packet is the count minus one with the high bit set, followed by one value.
            // For example, three equal values give 0x82 and then the value once.
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), &values[i * n], &values[i * n] + n);
            i += run;
            continue;
        }
        // A raw packet stops just before a pair of equal values so that the pair can open a run.
        // For example, values A B C C give a raw packet 0x01 holding A and B, then a run packet
        // 0x81 holding C.
        std::size_t raw = 1;
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1))) ++raw;
        // A raw packet header is the count minus one with the high bit clear, followed by every
        // value it covers.
        out.push_back(static_cast<std::uint8_t>(raw - 1));
        out.insert(out.end(), &values[i * n], &values[i * n] + raw * n);
        i += raw;
    }
    return out;
}

TEST(TgaRows, EveryKindSizeAndOrientationEqualsThePlainReference) {
    const test_support::HeapRegionHold hold;
    // The fixed seed makes each failing combination repeat exactly.
    std::mt19937 rng(17);
    for (int type : {1, 2, 9, 10}) {
        // Types 1 and 9 store one-byte colour-map indices. Types 2 and 10 store the pixel itself.
        // Types 9 and 10 are the run-length forms (see `data` below).
        const bool mapped = type == 1 || type == 9;
        for (int bits : {16, 24, 32}) {
            const int bpp = bits / 8;
            for (int descriptor : {0x00, 0x10, 0x20, 0x30}) {
                for (int width : {1, 2, 5, 33}) {
                    const int height = 3;
                    SCOPED_TRACE("type " + std::to_string(type) + " bits " + std::to_string(bits) + " descriptor " +
                                 std::to_string(descriptor) + " width " + std::to_string(width));
                    const int valueBytes = mapped ? 1 : bpp;
                    // Few distinct values, so runs form.
                    Bytes palette(256 * bpp);
                    for (auto& v : palette) v = static_cast<std::uint8_t>(rng());
                    Bytes values(static_cast<std::size_t>(width) * height * valueBytes);
                    for (std::size_t i = 0; i < values.size(); i += valueBytes) {
                        // Only three distinct values are drawn. Indices become 3, 73 or 143, and
                        // true-colour byte c becomes pick*40+c, so neighbouring pixels often
                        // match.
                        const unsigned pick = rng() % 3;
                        for (int c = 0; c < valueBytes; ++c)
                            values[i + c] = static_cast<std::uint8_t>(mapped ? pick * 70 + 3 : pick * 40 + c);
                    }
                    // Header bytes 0 to 2 are the image ID length (0), whether a colour map is
                    // present, and the image type.
                    Bytes f = {0, static_cast<std::uint8_t>(mapped ? 1 : 0), static_cast<std::uint8_t>(type)};
                    // Colour-map fields: first entry 0, then 256 entries, then the entry size in
                    // bits. An entry is therefore `bpp` bytes, as in `palette`.
                    RowsLe(f, 0, 2), RowsLe(f, mapped ? 256 : 0, 2), f.push_back(static_cast<std::uint8_t>(mapped ? bits : 0));
                    // The x and y origins are 0, followed by the width and height, each two bytes.
                    RowsLe(f, 0, 2), RowsLe(f, 0, 2), RowsLe(f, static_cast<std::uint32_t>(width), 2),
                        RowsLe(f, static_cast<std::uint32_t>(height), 2);
                    // Pixel depth is 8 for an index and `bits` for a true-colour pixel. The
                    // descriptor byte carries the orientation bits.
                    f.push_back(static_cast<std::uint8_t>(mapped ? 8 : bits)), f.push_back(static_cast<std::uint8_t>(descriptor));
                    if (mapped) f.insert(f.end(), palette.begin(), palette.end());
                    // The run-length types get packets over the whole image at once, so a packet
                    // can straddle a row boundary, which the reader must follow.
                    const Bytes data = type >= 9 ? RowsRunLength(values, valueBytes) : values;
                    f.insert(f.end(), data.begin(), data.end());

                    Bytes want;
                    for (int y = 0; y < height; ++y) {
                        // With bit 0x20 clear, the stored rows run bottom-up. Reference row y then
                        // comes from stored row height-1-y; with height 3, row 0 is read from
                        // stored row 2.
                        const int fy = (descriptor & 0x20) ? y : height - 1 - y;
                        for (int x = 0; x < width; ++x) {
                            // Bit 0x10 stores each row right to left, so reference x comes from
                            // stored x width-1-x.
                            const int fx = (descriptor & 0x10) ? width - 1 - x : x;
                            const std::uint8_t* v = &values[(static_cast<std::size_t>(fy) * width + fx) * valueBytes];
                            // A mapped pixel is resolved through the palette, `bpp` bytes an
                            // entry, giving the reference the same bytes the reader should output.
                            const std::uint8_t* p = mapped ? &palette[*v * bpp] : v;
                            want.insert(want.end(), p, p + bpp);
                        }
                    }
                    Decoded d(ReadTgaImage, f);
                    ASSERT_EQ(d.Result, 0);
                    EXPECT_EQ(d.Image.ColorFormat.BytesPerPixel, bpp);
                    EXPECT_EQ(image_test::RowsOf(d.Image, width * bpp), want);
                }
            }
        }
    }
}

// Builds a BMP with a 14-byte file header, a 40-byte info header and a full palette of 1 << bits
// entries of 4 bytes each. The pixels sit at offset 54 + colours*4; for 8 bits that is 54 + 1024 =
// 1078.
Bytes RowsBmp(int bits, std::uint32_t compression, int width, int height, const Bytes& data) {
    Bytes f = {'B', 'M'};
    const int colours = 1 << bits;
    const std::uint32_t offset = 54 + colours * 4;
    RowsLe(f, offset + static_cast<std::uint32_t>(data.size()), 4), RowsLe(f, 0, 4), RowsLe(f, offset, 4);
    RowsLe(f, 40, 4), RowsLe(f, static_cast<std::uint32_t>(width), 4), RowsLe(f, static_cast<std::uint32_t>(height), 4);
    // Planes must be 1. The compression code follows the bit count: 0 is plain rows and 1 is RLE8.
    RowsLe(f, 1, 2), RowsLe(f, static_cast<std::uint32_t>(bits), 2), RowsLe(f, compression, 4);
    // The five remaining info-header fields (image size, resolutions and colour counts) are left
    // 0.
    for (int i = 0; i < 5; ++i) RowsLe(f, 0, 4);
    // Entry i holds i in each of its three colour bytes, so the palette is a grey ramp.
    for (int i = 0; i < colours; ++i) RowsLe(f, static_cast<std::uint32_t>(i) * 0x010101u, 4);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

TEST(BmpRows, PackedIndicesOfEveryWidthEqualThePlainReference) {
    const test_support::HeapRegionHold hold;
    std::mt19937 rng(23);
    for (int bits : {1, 4}) {
        for (int width = 1; width <= 17; ++width) {
            // A positive height stores rows bottom-up and a negative one top-down; both are
            // checked.
            for (int height : {2, -2}) {
                SCOPED_TRACE("bits " + std::to_string(bits) + " width " + std::to_string(width) + " height " +
                             std::to_string(height));
                const int rows = 2;
                // Each row is rounded up to whole 32-bit words. For width 9 at 4 bits, 36 bits
                // need (36+31)/32 = 2 words, which is 8 bytes.
                const int pitch = ((width * bits + 31) / 32) * 4;
                Bytes data(static_cast<std::size_t>(pitch) * rows);
                for (auto& b : data) b = static_cast<std::uint8_t>(rng());
                Bytes want;
                for (int y = 0; y < rows; ++y) {
                    // For a bottom-up file, the top image row is the last stored row.
                    const std::uint8_t* src = &data[static_cast<std::size_t>(height < 0 ? y : rows - 1 - y) * pitch];
                    for (int x = 0; x < width; ++x) {
                        const int bit = x * bits;
                        // Pixels are packed from the most significant bit. At 4 bits, x 0 shifts
                        // by 4 and x 1 by 0. At 1 bit, x 3 shifts by 8-1-3 = 4.
                        want.push_back(static_cast<std::uint8_t>((src[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)));
                    }
                }
                Decoded d(ReadBmpImage, RowsBmp(bits, 0, width, height, data));
                ASSERT_EQ(d.Result, 0);
                // The reader is expected to unpack indices to one byte a pixel, so each row is
                // compared over `width` bytes.
                EXPECT_EQ(image_test::RowsOf(d.Image, width), want);
            }
        }
    }
}

TEST(BmpRows, RunLengthRunsAndLiteralsAreCutAtTheRowEnd) {
    const test_support::HeapRegionHold hold;
    struct Case {
        const char* Name;
        int Width, Height;
        Bytes Data;
        // Data is an RLE8 stream of byte pairs. A zero first byte introduces an escape: 0 is end
        // of line, 1 is end of bitmap, 2 is a move, and more starts a literal padded to an even
        // length.
        Bytes Rows;  // top row first
    } cases[] = {
        // A run past the row's end, then a literal past it, a run with x
        // already past the end.
        {"cut", 4, 2, {6, 9, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 2, 7, 0, 1}, {1, 2, 3, 4, 9, 9, 9, 9}},
        // A move, a run, a literal reaching past the end from x 3.
        {"move", 4, 3, {0, 2, 1, 1, 2, 7, 0, 3, 8, 8, 8, 0, 0, 1}, {0, 0, 0, 0, 0, 7, 7, 8, 0, 0, 0, 0}},
        // A move below the last line: nothing more is written.
        {"past the image", 3, 2, {3, 5, 0, 2, 0, 4, 3, 6, 0, 3, 1, 2, 3, 0}, {0, 0, 0, 5, 5, 5}},
        // A literal of one byte (padded) and a run of exactly the width.
        {"exact", 3, 1, {0, 3, 4, 5, 6, 0, 0, 0, 3, 2}, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Compression 1 is RLE8 and the height is positive, so the first line decoded is the
        // bottom row. In "cut", the run 6 x 9 fills only the 4 pixels of the bottom row, and the
        // end of line moves on to the top row. There the literal 1..5 keeps 1 to 4, and the run 2
        // x 7 starts past the end and writes nothing.
        Decoded d(ReadBmpImage, RowsBmp(8, 1, c.Width, c.Height, c.Data));
        ASSERT_EQ(d.Result, 0);
        EXPECT_EQ(image_test::RowsOf(d.Image, c.Width), c.Rows);
    }
}

}  // namespace
