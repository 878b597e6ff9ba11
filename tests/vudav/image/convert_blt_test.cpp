/*
 * Tests ConvertColorFormatBlt and ConvertColorFormatBltGeneral, which copy a rectangle of pixels
 * from one colour format into another. A lazily built table F gives each Fmt its COLOR_FORMAT,
 * ConvertOne pushes a single pixel through a 1×1 blit, and RunCases checks tables of expected
 * outputs together with a zero result. Later tests drive whole rectangles to check refusals
 * (return -1, destination untouched), 4-bit and palette routes, and that the fast loops and the
 * general path produce identical bytes. The parameterised fixture caps the vector row width before
 * each case and sets the 512-bit cap again afterwards.
 */
#include "vudav/image/convert_blt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace VuDav {
namespace {

// Indexes both the format table in F and kNames. FmtCount must stay last because it sizes the
// table, and kNames must list the names in the same order.
enum Fmt {
    P8Gray, P8Cube, G8, RG8, R5G6B5, X1R5G5B5, A1R5G5B5, R5G5B5X1, R5G5B5A1, A4R4G4B4,
    R8G8B8, B8G8R8, X8R8G8B8, A8R8G8B8, X8B8G8R8, A8B8G8R8, Red8, RGBA16, F32x4, F16x4, RGB8x3, RGBA8x4, FmtCount
};

// Looked up by Fmt value only in failure messages, so an entry out of order mislabels failures
// without changing any result.
const char* const kNames[] = {"P8Gray", "P8Cube", "G8", "RG8", "R5G6B5", "X1R5G5B5", "A1R5G5B5",
                              "R5G5B5X1", "R5G5B5A1", "A4R4G4B4", "R8G8B8", "B8G8R8", "X8R8G8B8",
                              "A8R8G8B8", "X8B8G8R8", "A8B8G8R8", "Red8", "RGBA16", "F32x4", "F16x4",
                              "RGB8x3", "RGBA8x4"};

// Returns the shared COLOR_FORMAT for f. Every entry is filled on the first call, and later calls
// return references into the same static array. Tests that need an edited format copy an entry
// first, as ChannelsOfNoBitsAtShift32 does, so the table itself never changes.
const COLOR_FORMAT& F(Fmt f) {
    static COLOR_FORMAT formats[FmtCount];
    static bool made = false;
    if (!made) {
        // The two palette formats differ. In the grey palette, index n is grey n, so 0x40 converts
        // to 0xFF404040. In the other palette, index 7 is pure red, 0xFFFF0000 in X8R8G8B8.
        InitGray8ColorFormat(&formats[P8Gray]);
        InitPAL8ColorFormat(&formats[P8Cube], 1);
        // With bit count and masks all zero, the later arguments describe byte-channel layouts:
        // channel count, bits per channel, and a final flag that is set only for F32x4 and F16x4,
        // whose tests feed floats and halves.
        InitColorFormat(&formats[G8], 0, 0, 0, 0, 0, 1, 8, 0);
        InitColorFormat(&formats[RG8], 0, 0, 0, 0, 0, 2, 8, 0);
        // Five-argument form: bits per pixel, then the red, green, blue and alpha masks. R5G6B5
        // puts red in bits 11–15, green in 5–10 and blue in 0–4, so 0x123456 narrows to
        // (0x12>>3)<<11 | (0x34>>2)<<5 | 0x56>>3 = 0x11AA.
        InitColorFormat(&formats[R5G6B5], 16, 0xF800, 0x7E0, 0x1F, 0);
        InitColorFormat(&formats[X1R5G5B5], 16, 0x7C00, 0x3E0, 0x1F, 0);
        InitColorFormat(&formats[A1R5G5B5], 16, 0x7C00, 0x3E0, 0x1F, 0x8000);
        // The colour channels are shifted up one bit, which leaves bit 0 for the unused bit here
        // and for the alpha bit on the next line.
        InitColorFormat(&formats[R5G5B5X1], 16, 0xF800, 0x7C0, 0x3E, 0);
        InitColorFormat(&formats[R5G5B5A1], 16, 0xF800, 0x7C0, 0x3E, 0x1);
        InitColorFormat(&formats[A4R4G4B4], 16, 0xF00, 0xF0, 0xF, 0xF000);
        InitColorFormat(&formats[R8G8B8], 24, 0xFF0000, 0xFF00, 0xFF, 0);
        InitColorFormat(&formats[B8G8R8], 24, 0xFF, 0xFF00, 0xFF0000, 0);
        InitColorFormat(&formats[X8R8G8B8], 32, 0xFF0000, 0xFF00, 0xFF, 0);
        InitColorFormat(&formats[A8R8G8B8], 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
        InitColorFormat(&formats[X8B8G8R8], 32, 0xFF, 0xFF00, 0xFF0000, 0);
        InitColorFormat(&formats[A8B8G8R8], 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);
        // All three colour masks share one byte. GeneralPath uses this format only together with
        // the colour-zero and red-is-alpha flags.
        InitColorFormat(&formats[Red8], 8, 0xFF, 0xFF, 0xFF, 0);
        InitColorFormat(&formats[RGBA16], 0, 0, 0, 0, 0, 4, 16, 0);
        InitColorFormat(&formats[F32x4], 0, 0, 0, 0, 0, 4, 32, 1);
        InitColorFormat(&formats[F16x4], 0, 0, 0, 0, 0, 4, 16, 1);
        InitColorFormat(&formats[RGB8x3], 0, 0, 0, 0, 0, 3, 8, 0);
        InitColorFormat(&formats[RGBA8x4], 0, 0, 0, 0, 0, 4, 8, 0);
        made = true;
    }
    return formats[f];
}

// Optional flags forwarded by ConvertOne. tta turns on the transparent-colour test against key, a
// 0xRRGGBB colour; colorZero and redIsAlpha are passed through unchanged. A default-constructed
// Flags means no key and no flags.
struct Flags {
    int tta = 0;
    std::uint32_t key = 0;
    int colorZero = 0;
    int redIsAlpha = 0;
};

// Converts one pixel given as its little-endian bytes; returns the
// destination pixel's bytes as a value.
std::uint64_t ConvertOne(Fmt src, std::uint64_t pixel, Fmt dst, Flags flags = {}, int* result = nullptr,
                         const void* alphaPixel = nullptr, const COLOR_FORMAT* alphaFormat = nullptr) {
    // Sixteen bytes on each side fit the widest format, F32x4. Only the low eight input bytes come
    // from pixel; the rest stay zero.
    std::uint8_t in[16] = {}, out[16];
    std::memcpy(in, &pixel, 8);
    // Bytes the conversion does not write keep 0xCC, so a route that skips part of a pixel shows
    // in the returned value. For example, the top byte of X8R8G8B8 written from R5G6B5 must read
    // 0, not 0xCC.
    std::memset(out, 0xCC, sizeof(out));
    // A one-pixel rectangle at the origin. The bounds declare both images 1×1 for the same bounds
    // checks that RefusesWhatLeavesTheImages exercises.
    const host::RECT rect{0, 0, 1, 1};
    const CONVERT_BLT_BOUNDS bounds{1, 1, 1, 1};
    // Source, destination and the optional alpha image all use a 16-byte pitch, and the pixel is
    // placed at dx, dy = 0, 0.
    const int r = ConvertColorFormatBlt(out, 16, &F(dst), in, 16, &F(src), alphaPixel, 16, alphaFormat, 0, 0, &rect,
                                        flags.tta, flags.key, 0, flags.colorZero, flags.redIsAlpha, 0, &bounds);
    if (result) *result = r;
    std::uint64_t v = 0;
    // Only eight destination bytes fit the returned value, so wider formats such as F32x4 come
    // back with just their first two channels.
    const int bytes = F(dst).BytesPerPixel < 8 ? F(dst).BytesPerPixel : 8;
    std::memcpy(&v, out, static_cast<std::size_t>(bytes));
    return v;
}

// One table row for RunCases. pixel holds the source bytes read little-endian, and expected holds
// the destination bytes read the same way.
struct Case {
    Fmt src;
    std::uint32_t pixel;
    Fmt dst;
    Flags flags;
    std::uint32_t expected;
};

// Runs each case through ConvertOne and checks both the converted value and that the call returned
// 0. Failure messages name the formats through kNames, so the failing row can be found.
void RunCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // Starts away from 0, so the result check passes only if the call really returned 0.
        int result = 99;
        EXPECT_EQ(ConvertOne(c.src, c.pixel, c.dst, c.flags, &result), c.expected)
            << kNames[c.src] << " 0x" << std::hex << c.pixel << " -> " << kNames[c.dst];
        EXPECT_EQ(result, 0) << kNames[c.src] << " -> " << kNames[c.dst];
    }
}

// Covers the identical-layout copy, conversion to a palette index, and how the key decides alpha.
// With tta 1 and key 0xFF0000, X1R5G5B5 0x7C00 (red 31) matches and gets alpha 0, while 0x001F
// does not match and gets bit 15 set (0x801F). With a white key, 0xFFFF still matches because bit
// 15 is not colour, giving 0x7FFF.
TEST(ConvertColorFormatBlt, CopiesAndTransparentColourRoutes) {
    const Flags red{1, 0xFF0000};
    const Flags key123456{1, 0x123456};
    RunCases({
        {A8R8G8B8, 0x12345678, A8R8G8B8, {}, 0x12345678},       // identical layout
        {R5G6B5, 0xFFFF, P8Gray, {}, 255},                     // colour to index
        {R5G6B5, 0x8410, P8Gray, {}, 130},                     // 5/6-bit values scaled first
        {X1R5G5B5, 0x7C00, A1R5G5B5, red, 0x7C00},             // same layout, key: alpha cleared
        {X1R5G5B5, 0x001F, A1R5G5B5, red, 0x801F},
        {X1R5G5B5, 0xFFFF, A1R5G5B5, {1, 0xFFFFFF}, 0x7FFF},
        {X8R8G8B8, 0x00123456, A8R8G8B8, key123456, 0x00123456},
        {X8R8G8B8, 0x00123457, A8R8G8B8, key123456, 0xFF123457},
    });
}

// Pairs with dedicated loops. Example: R8G8B8 0x123456 into X1R5G5B5 is (0x12>>3)<<10 |
// (0x34>>3)<<5 | 0x56>>3 = 0x08CA. Widening here is done by shifts: X1R5G5B5 0x0421 gives 1<<3 =
// 0x08 per channel, and R5G6B5 0xFFFF gives 0xF8FCF8 rather than 0xFFFFFF. RG8 0x1234 into
// X8R8G8B8 gives red and blue 0x34, and green and the top byte 0x12.
TEST(ConvertColorFormatBlt, FastLoops) {
    // Each row pins the exact bits its loop produces. X1R5G5B5 0x03E0 into R5G6B5 turns green 31
    // into 63 (0x07E0), while R5G5B5X1 0xFFFE turns it into 62 (0xFFDF).
    RunCases({
        {G8, 0x5A, G8, {}, 0x5A},
        {G8, 0x5A, RG8, {}, 0x5A5A},
        {G8, 0x5A, X8R8G8B8, {}, 0x5A5A5A5A},
        {RG8, 0x1234, RG8, {}, 0x1234},
        {RG8, 0x1234, X8R8G8B8, {}, 0x12341234},
        {P8Cube, 7, R5G6B5, {}, 0xF800},
        {P8Cube, 7, X1R5G5B5, {}, 0x7C00},
        {P8Cube, 7, X8R8G8B8, {}, 0xFFFF0000},
        {P8Cube, 7, A8R8G8B8, {}, 0xFFFF0000},
        {P8Cube, 7, A8B8G8R8, {}, 0xFF0000FF},
        {P8Gray, 0x40, A8R8G8B8, {}, 0xFF404040},  // no alpha in the palette format: 0xFF
        {P8Gray, 0x40, X8R8G8B8, {}, 0xFF404040},
        {R8G8B8, 0x123456, R5G6B5, {}, 0x11AA},
        {R8G8B8, 0x123456, X1R5G5B5, {}, 0x08CA},
        {R8G8B8, 0x123456, X8R8G8B8, {}, 0xFF123456},
        {R8G8B8, 0x123456, A8B8G8R8, {}, 0xFF563412},
        {R8G8B8, 0x123456, X8B8G8R8, {}, 0xFF563412},
        {B8G8R8, 0x563412, R5G6B5, {}, 0x11AA},
        {B8G8R8, 0x563412, X1R5G5B5, {}, 0x88CA},  // bit 15 set
        {B8G8R8, 0x563412, A1R5G5B5, {}, 0x88CA},
        {B8G8R8, 0x563412, A8R8G8B8, {}, 0xFF123456},
        {B8G8R8, 0x563412, A8B8G8R8, {}, 0xFF563412},
        {A8R8G8B8, 0x80123456, A8B8G8R8, {}, 0x80563412},
        {A8R8G8B8, 0x80123456, X8R8G8B8, {}, 0x80123456},  // alpha lands in the unused byte
        {X8R8G8B8, 0x00123456, R5G6B5, {}, 0x11AA},
        {X8R8G8B8, 0x00123456, X1R5G5B5, {}, 0x08CA},
        {X8R8G8B8, 0x00123456, A8B8G8R8, {}, 0xFF563412},
        {X8B8G8R8, 0x00563412, R5G6B5, {}, 0x11AA},
        {X8B8G8R8, 0x00563412, X1R5G5B5, {}, 0x08CA},
        {X8B8G8R8, 0x00563412, X8R8G8B8, {}, 0xFF123456},
        {X8B8G8R8, 0x00563412, A8R8G8B8, {}, 0xFF123456},
        {A1R5G5B5, 0x8421, A8B8G8R8, {}, 0xFF080808},
        {A1R5G5B5, 0x0421, A8B8G8R8, {}, 0x00080808},
        {X1R5G5B5, 0x0421, R5G6B5, {}, 0x0861},
        {X1R5G5B5, 0x03E0, R5G6B5, {}, 0x07E0},
        {X1R5G5B5, 0x0421, A1R5G5B5, {}, 0x8421},
        {X1R5G5B5, 0x4210, A4R4G4B4, {}, 0xF888},
        {X1R5G5B5, 0x0421, A8R8G8B8, {}, 0xFF080808},
        {X1R5G5B5, 0x0421, A8B8G8R8, {}, 0xFF080808},
        {R5G6B5, 0xFFFF, R8G8B8, {}, 0xF8FCF8},
        {R5G6B5, 0xF800, R8G8B8, {}, 0xF80000},
        {R5G6B5, 0xFFFF, X8R8G8B8, {}, 0x00F8FCF8},  // fourth byte 0
        {R5G6B5, 0xFFFF, A8B8G8R8, {}, 0xFFF8FCF8},
        {R5G6B5, 0xFFFF, X1R5G5B5, {}, 0x7FFF},
        {R5G6B5, 0x0000, A1R5G5B5, {}, 0x8000},
        {R5G5B5X1, 0xFFFE, R5G6B5, {}, 0xFFDF},
        {R5G5B5X1, 0x0842, X1R5G5B5, {}, 0x8421},
        {R5G5B5X1, 0xFFFE, A4R4G4B4, {}, 0xFFFF},
        {R5G5B5X1, 0xFFFE, A8R8G8B8, {}, 0xFFF8F8F8},
    });
}

// Each route compares the key in its own way. R5G6B5 0xFFDF into A1R5G5B5 matches a white key
// because green is narrowed to five bits first. Into A8R8G8B8 it does not match, so it keeps alpha
// 0xFF. P8Gray 0x40 into A1R5G5B5 with key 0x404040 gives 0x40>>3 = 8 per channel, 0x2108, with
// bit 15 clear.
TEST(ConvertColorFormatBlt, FastLoopsWithTransparentColour) {
    // Each Flags sets tta to 1 and the key to the given 0xRRGGBB colour; colorZero and redIsAlpha
    // stay 0.
    const Flags grey40{1, 0x404040}, key123456{1, 0x123456}, white{1, 0xFFFFFF}, grey8{1, 0x080808};
    RunCases({
        {P8Gray, 0x40, A8R8G8B8, grey40, 0x00404040},
        {P8Gray, 0x41, A8R8G8B8, grey40, 0xFF414141},
        {P8Gray, 0x40, A1R5G5B5, grey40, 0x2108},
        {P8Gray, 0x40, A8B8G8R8, grey40, 0x00404040},
        {R8G8B8, 0x123456, A8B8G8R8, key123456, 0x00563412},
        {R8G8B8, 0x123456, A1R5G5B5, key123456, 0x08CA},
        {R8G8B8, 0x123457, A8R8G8B8, key123456, 0xFF123457},
        {B8G8R8, 0x563412, A8R8G8B8, key123456, 0x00123456},
        {X8R8G8B8, 0xAB123456, A8B8G8R8, key123456, 0x00563412},  // top byte ignored
        {X8R8G8B8, 0x00123455, A8B8G8R8, key123456, 0xFF553412},
        {R5G6B5, 0xFFFF, R5G5B5A1, white, 0xFFFE},
        {R5G6B5, 0x0000, R5G5B5A1, white, 0x0001},
        {R5G6B5, 0xFFFF, A1R5G5B5, white, 0x7FFF},
        {R5G6B5, 0xFFDF, A1R5G5B5, white, 0x7FFF},  // compared after green loses its low bit
        {R5G6B5, 0xFFFF, A8R8G8B8, white, 0x00F8FCF8},
        {R5G6B5, 0xFFDF, A8R8G8B8, white, 0xFFF8F8F8},  // compared before conversion
        {X1R5G5B5, 0x8421, R5G5B5A1, grey8, 0x0842},
        {X1R5G5B5, 0x0422, R5G5B5A1, grey8, 0x0845},
        {X1R5G5B5, 0xFFFF, A8R8G8B8, white, 0x00F8F8F8},  // bit 15 is not colour
        {X1R5G5B5, 0x7FFE, A8B8G8R8, white, 0xFFF0F8F8},
    });
}

// The general path widens by scaling, not shifting. R5G6B5 0xFFFF gives 0xFFFFFFFF here, against
// 0xF8FCF8 on the fast loop. 0x0821 has each channel at 1 and gives red 255/31 ≈ 8 and green
// 255/63 ≈ 4. In the flag rows, colorZero zeroes the colour bytes but keeps alpha (0x80000000),
// and redIsAlpha copies the red byte 0x12 into alpha (0x12123456).
TEST(ConvertColorFormatBlt, GeneralPath) {
    RunCases({
        {R5G6B5, 0xFFFF, A8R8G8B8, {}, 0xFFFFFFFF},  // widened by scaling
        {R5G6B5, 0x0821, A8R8G8B8, {}, 0xFF080408},
        {A8R8G8B8, 0x80FF8000, R5G6B5, {}, 0xFC00},
        {A8R8G8B8, 0x80FFFFFF, A4R4G4B4, {}, 0x8FFF},
        {A1R5G5B5, 0xFFFF, A8R8G8B8, {}, 0xFFFFFFFF},
        {A1R5G5B5, 0x7FFF, A8R8G8B8, {}, 0x00FFFFFF},
        {R8G8B8, 0x123456, A1R5G5B5, {}, 0x88CA},
        {A8B8G8R8, 0x80563412, A8R8G8B8, {}, 0x80123456},
        {A8R8G8B8, 0x80123456, X1R5G5B5, {}, 0x88CA},  // unused bit set
        {X8R8G8B8, 0x00123456, A8R8G8B8, {0, 0, 0, 1}, 0x12123456},    // red is alpha
        {A8R8G8B8, 0x80123456, Red8, {0, 0, 1, 1}, 0x12},              // colour zero, red is alpha
        {A8R8G8B8, 0x80123456, A8R8G8B8, {0, 0, 1, 0}, 0x80000000},    // colour zero
        {P8Cube, 7, R5G5B5A1, {}, 0xF801},
    });
}

// A channel of no bits may sit at shift 32: bit-field DIBs give a zero mask
// that shift, and a "DBIM" dump may name one. It reads as nothing and takes
// nothing, on the general path as on the fast loops, as if it were absent.
TEST(ConvertColorFormatBlt, ChannelsOfNoBitsAtShift32) {
    // Copies of table entries, edited so that a channel of zero width and mask sits at shift 32.
    // Each case is checked against the same conversion through the unedited formats listed in
    // SameAs.
    COLOR_FORMAT noAlpha32 = F(X8R8G8B8);
    noAlpha32.AlphaShift = 32;  // width and mask stay 0
    COLOR_FORMAT noBlue32 = F(X8R8G8B8);
    // Blue is removed entirely here, so the reference noBlue0 needs the same zero-width blue at
    // shift 0 rather than plain X8R8G8B8, whose blue carries data.
    noBlue32.BlueMask = 0, noBlue32.BlueWidth = 0, noBlue32.BlueShift = 32;
    COLOR_FORMAT noBlue0 = noBlue32;
    noBlue0.BlueShift = 0;
    COLOR_FORMAT noAlpha16 = F(X1R5G5B5);
    noAlpha16.AlphaShift = 32;
    // In the reference run, SameAs[0] replaces Src and SameAs[1] replaces Dst. Tta 1 turns on the
    // key 0x123456, which the first pixel's colour matches.
    const struct {
        const char* Name;
        const COLOR_FORMAT* Src;
        const COLOR_FORMAT* Dst;
        const COLOR_FORMAT* SameAs[2];  // the same conversion without the shift
        int Tta;
    } cases[] = {
        {"source alpha", &noAlpha32, &F(A8R8G8B8), {&F(X8R8G8B8), &F(A8R8G8B8)}, 0},
        {"source alpha, keyed", &noAlpha32, &F(A8R8G8B8), {&F(X8R8G8B8), &F(A8R8G8B8)}, 1},
        {"source blue", &noBlue32, &F(R5G6B5), {&noBlue0, &F(R5G6B5)}, 0},
        {"destination alpha", &F(A8R8G8B8), &noAlpha32, {&F(A8R8G8B8), &F(X8R8G8B8)}, 0},
        {"destination alpha, 16 bits", &F(A8R8G8B8), &noAlpha16, {&F(A8R8G8B8), &F(X1R5G5B5)}, 0},
        {"both", &noAlpha32, &noAlpha16, {&F(X8R8G8B8), &F(X1R5G5B5)}, 1},
    };
    // Four pixels in one row: a key match (0x80123456), all bits set, and two patterns of
    // alternating zero and full bytes.
    const std::uint32_t pixels[4] = {0x80123456u, 0xFFFFFFFFu, 0x00FF00FFu, 0x7F00FF00u};
    const host::RECT rect{0, 0, 4, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case runs twice, once through ConvertColorFormatBlt and once directly through
        // ConvertColorFormatBltGeneral, and both must equal their own reference run.
        for (const bool general : {false, true}) {
            std::uint8_t got[16], want[16];
            // Both buffers start as 0xCC, so bytes left unwritten must also agree between got and
            // want.
            std::memset(got, 0xCC, sizeof got);
            std::memset(want, 0xCC, sizeof want);
            auto run = [&](std::uint8_t* out, const COLOR_FORMAT* dst, const COLOR_FORMAT* src) {
                return general ? ConvertColorFormatBltGeneral(out, 16, dst, pixels, 16, src, nullptr, 0, nullptr, 0, 0,
                                                              &rect, c.Tta, 0x123456, 0, 0)
                               : ConvertColorFormatBlt(out, 16, dst, pixels, 16, src, nullptr, 0, nullptr, 0, 0, &rect,
                                                       c.Tta, 0x123456, 0, 0, 0, 0);
            };
            EXPECT_EQ(run(got, c.Dst, c.Src), 0) << general;
            // An ASSERT, because a failed reference run would make the byte comparison below
            // meaningless.
            ASSERT_EQ(run(want, c.SameAs[1], c.SameAs[0]), 0) << general;
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << general;
        }
    }
}

// Byte channels hold red, green, blue, alpha in that order, as many as the
// format has, each at 8 bits.
TEST(ConvertColorFormatBlt, ByteChannelDestinations) {
    // Byte-channel destinations receive red first: A8R8G8B8 0x80C04020 into RG8 stores 0xC0 then
    // 0x40, which reads back little-endian as 0x40C0. A source without alpha fills 0xFF, and the
    // key and colour-zero flags act as they do on packed destinations.
    RunCases({
        {A8R8G8B8, 0x80C04020, G8, {}, 0xC0},
        {A8R8G8B8, 0x80C04020, RG8, {}, 0x40C0},
        {A8R8G8B8, 0x80C04020, RGB8x3, {}, 0x2040C0},
        {A8R8G8B8, 0x80C04020, RGBA8x4, {}, 0x802040C0},
        {X8R8G8B8, 0x00C04020, RGBA8x4, {}, 0xFF2040C0},  // no source alpha: full
        {R5G6B5, 0xFFFF, RGBA8x4, {}, 0xFFFFFFFF},         // widened by scaling
        {R5G6B5, 0x0821, RGBA8x4, {}, 0xFF080408},
        {A1R5G5B5, 0x7FFF, RGBA8x4, {}, 0x00FFFFFF},
        {P8Cube, 7, RGB8x3, {}, 0x0000FF},
        {RG8, 0x3377, G8, {}, 0x77},
        {G8, 0x55, RGB8x3, {}, 0x555555},
        {X8R8G8B8, 0x00123456, RGBA8x4, {1, 0x123456}, 0x00563412},
        {X8R8G8B8, 0x00123457, RGBA8x4, {1, 0x123456}, 0xFF573412},
        {A8R8G8B8, 0x80123456, RGBA8x4, {0, 0, 1, 0}, 0x80000000},  // colour zero
    });
    // The float channels come out as if x·255 is truncated: 0.75 gives 191.25 → 0xBF, 0.25 gives
    // 63.75 → 0x3F, 0.5 gives 127.5 → 0x7F, and 1.0 gives 0xFF.
    const float in[4] = {0.75f, 0.25f, 0.5f, 1.0f};
    std::uint8_t out[4] = {};
    const host::RECT rect{0, 0, 1, 1};
    ASSERT_EQ(ConvertColorFormatBlt(out, 4, &F(RGBA8x4), in, 16, &F(F32x4), nullptr, 0, nullptr, 0, 0, &rect, 0, 0,
                                    0, 0, 0, 0),
              0);
    EXPECT_EQ(out[0], 0xBF);
    EXPECT_EQ(out[1], 0x3F);
    EXPECT_EQ(out[2], 0x7F);
    EXPECT_EQ(out[3], 0xFF);
    // The alpha image is a single P8Gray pixel, read as alpha 0x99 and stored in the fourth byte.
    std::uint8_t alphaIndex = 0x99;  // grey palette: red 0x99
    EXPECT_EQ(ConvertOne(X8R8G8B8, 0x00123456, RGBA8x4, {}, nullptr, &alphaIndex, &F(P8Gray)), 0x99563412u);
}

// Byte-channel sources lacking alpha: one channel gives its grey value, two
// give the second channel, three give full alpha.
TEST(ConvertColorFormatBlt, ByteChannelSourcesFillMissingChannels) {
    // Worked traces of the rule above. G8 0x55 fills all four nibbles with 5. RG8 0x3377 has red
    // 0x77 and green 0x33; blue copies red and alpha takes the second channel, so A4R4G4B4 reads
    // 0x3737. RGB8x3 0x2010C0 gives red 0xC0, green 0x10, blue 0x20 and alpha 0xF.
    RunCases({
        {G8, 0x55, A4R4G4B4, {}, 0x5555},
        {RG8, 0x3377, A4R4G4B4, {}, 0x3737},
        {RGB8x3, 0x2010C0, A4R4G4B4, {}, 0xFC12},
        {RGB8x3, 0x2010C0, A8R8G8B8, {}, 0xFFC01020},
        {RGB8x3, 0x2010C0, RGBA8x4, {}, 0xFF2010C0},
    });
}

// For X1R5G5B5 into A4R4G4B4, the alpha image's 8-bit 0x99 narrows to the 4-bit 0x9, so the pixel
// reads 0x9000.
TEST(ConvertColorFormatBlt, AlphaImage) {
    std::uint8_t alphaIndex = 0x99;  // grey palette: red 0x99
    // Each ConvertOne call fills result, but these checks look only at the converted values.
    int result;
    EXPECT_EQ(ConvertOne(X8R8G8B8, 0x00123456, A8R8G8B8, {}, &result, &alphaIndex, &F(P8Gray)), 0x99123456u);
    // A source with its own alpha ignores the alpha image.
    EXPECT_EQ(ConvertOne(A8R8G8B8, 0x40123456, A8R8G8B8, {}, &result, &alphaIndex, &F(P8Gray)), 0x40123456u);
    // Narrowed from the alpha image's red width to the destination's alpha.
    EXPECT_EQ(ConvertOne(X1R5G5B5, 0x0000, A4R4G4B4, {}, &result, &alphaIndex, &F(P8Gray)), 0x9000u);
    // A transparent colour is not used once alpha comes from an image.
    EXPECT_EQ(ConvertOne(X8R8G8B8, 0x00123456, A8R8G8B8, {1, 0x123456}, &result, &alphaIndex, &F(P8Gray)),
              0x99123456u);
}

TEST(ConvertColorFormatBlt, FloatAndWideChannels) {
    const float in[4] = {1.5f, 0.5f, -1.0f, 1.0f};
    std::uint8_t out[16];
    const host::RECT rect{0, 0, 1, 1};
    ASSERT_EQ(ConvertColorFormatBlt(out, 16, &F(A8R8G8B8), in, 16, &F(F32x4), nullptr, 0, nullptr, 0, 0, &rect, 0,
                                    0, 0, 0, 0, 0),
              0);
    std::uint32_t v;
    std::memcpy(&v, out, 4);
    EXPECT_EQ(v, 0xFFFF7F00u);

    const std::uint16_t wide[4] = {0x1234, 0x5678, 0x9ABC, 0xDEF0};
    EXPECT_EQ(ConvertColorFormatBlt(out, 16, &F(A8R8G8B8), wide, 16, &F(RGBA16), nullptr, 0, nullptr, 0, 0, &rect,
                                    0, 0, 0, 0, 0, 0),
              0);
    std::memcpy(&v, out, 4);
    EXPECT_EQ(v, 0xDE12569Au);

    // Same channel layout: copied bit for bit.
    std::uint16_t halves[4] = {0x3C00, 0x7E00, 0x8001, 0};
    std::uint16_t halvesOut[4] = {};
    // Bit patterns are compared, not values, so every pattern must pass through unchanged whatever
    // value it holds.
    EXPECT_EQ(ConvertColorFormatBlt(halvesOut, 8, &F(F16x4), halves, 8, &F(F16x4), nullptr, 0, nullptr, 0, 0, &rect,
                                    0, 0, 0, 0, 0, 0),
              0);
    EXPECT_EQ(std::memcmp(halves, halvesOut, 8), 0);

    // Integer into floats and 16-bit channels; a missing channel is full.
    const std::uint32_t xrgb = 0x00800000;
    // Source red 0x80 becomes 128/255 as a float and 0x80·257 = 0x8080 in 16 bits. X8R8G8B8 has no
    // alpha, so alpha becomes full: 1.0 and 0xFFFF.
    float f[4];
    ConvertColorFormatBlt(f, 16, &F(F32x4), &xrgb, 4, &F(X8R8G8B8), nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(f[0], 128.0f / 255.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[3], 1.0f);
    std::uint16_t w[4];
    ConvertColorFormatBlt(w, 8, &F(RGBA16), &xrgb, 4, &F(X8R8G8B8), nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(w[0], 0x8080);
    EXPECT_EQ(w[3], 0xFFFF);
    // The 16-bit alpha is scaled into 0..1 and then rounded to half precision by
    // ConvertFloat32ToFloat16, which the expectation also uses.
    ConvertColorFormatBlt(halvesOut, 8, &F(F16x4), wide, 8, &F(RGBA16), nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(halvesOut[3], ConvertFloat32ToFloat16(static_cast<float>(0xDEF0 / 65535.0)));
}

// The last integer argument turns on remapping between palettes. A plain copy returns the largest
// index copied, 255 of {0, 7, 255, 3}. A remap returns 0 and maps each index to the nearest
// destination entry, so red index 7 becomes whatever PackColorForFormat gives for pure red in
// grey.
TEST(ConvertColorFormatBlt, PaletteIndexRoutes) {
    const std::uint8_t src[4] = {0, 7, 255, 3};
    std::uint8_t dst[4];
    const host::RECT rect{0, 0, 4, 1};
    // Same palettes: indices copied, the largest returned.
    EXPECT_EQ(ConvertColorFormatBlt(dst, 4, &F(P8Gray), src, 4, &F(P8Gray), nullptr, 0, nullptr, 0, 0, &rect, 0, 0,
                                    0, 0, 0, 1),
              255);
    EXPECT_EQ(std::memcmp(dst, src, 4), 0);
    // Different palettes: nearest colour, result 0.
    EXPECT_EQ(ConvertColorFormatBlt(dst, 4, &F(P8Gray), src, 4, &F(P8Cube), nullptr, 0, nullptr, 0, 0, &rect, 0, 0,
                                    0, 0, 0, 1),
              0);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[2], 255);
    EXPECT_EQ(dst[1], PackColorForFormat(&F(P8Gray), 255, 0, 0, 0));
    // Without the remap flag the indices are copied.
    EXPECT_EQ(ConvertColorFormatBlt(dst, 4, &F(P8Gray), src, 4, &F(P8Cube), nullptr, 0, nullptr, 0, 0, &rect, 0, 0,
                                    0, 0, 0, 0),
              255);
    EXPECT_EQ(dst[1], 7);
}

// A 4-bit destination holds two pixels per byte, with the even x in the low nibble. With dx 2, the
// pixels 1, 2 and 3 land at x 2, 3 and 4. Byte 1 becomes 0x21, byte 2 gets 3 in its low nibble
// with its high nibble cleared (0xEE becomes 0x03), and byte 0 is untouched. Both dx 1 and a
// 16-bit R5G6B5 source are refused with -1.
TEST(ConvertColorFormatBlt, FourBitDestination) {
    COLOR_FORMAT four;
    InitColorFormat(&four, 4, 0, 0, 0, 0);
    const std::uint8_t src[3] = {1, 2, 3};
    std::uint8_t dst[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    const host::RECT rect{0, 0, 3, 1};
    EXPECT_EQ(ConvertColorFormatBlt(dst, 4, &four, src, 3, &F(P8Gray), nullptr, 0, nullptr, 2, 0, &rect, 0, 0, 0, 0,
                                    0, 0),
              0);
    EXPECT_EQ(dst[1], 0x21);
    EXPECT_EQ(dst[2], 0x03);
    EXPECT_EQ(dst[0], 0xEE);
    EXPECT_EQ(ConvertColorFormatBlt(dst, 4, &four, src, 3, &F(P8Gray), nullptr, 0, nullptr, 1, 0, &rect, 0, 0, 0, 0,
                                    0, 0),
              -1);
    const std::uint16_t wide[3] = {};
    EXPECT_EQ(ConvertColorFormatBlt(dst, 4, &four, wide, 6, &F(R5G6B5), nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0,
                                    0, 0),
              -1);
}

// The rectangle is left, top, right, bottom in source pixels, dx and dy place it in the
// destination, and the bounds declare both images 2×2. Each case breaks one limit and must return
// -1. The final whole 2×2 copy must pass and store pixel 4 with alpha 0xFF.
TEST(ConvertColorFormatBlt, RefusesWhatLeavesTheImages) {
    std::uint32_t src[4] = {1, 2, 3, 4}, dst[4] = {};
    struct Case {
        const char* name;
        host::RECT rect;
        int dx, dy, srcPitch;
    } cases[] = {
        {"empty width", {1, 0, 1, 2}, 0, 0, 8},
        {"empty height", {0, 1, 2, 1}, 0, 0, 8},
        {"inverted", {2, 0, 1, 2}, 0, 0, 8},
        {"right of the source", {1, 0, 3, 2}, 0, 0, 8},
        {"below the source", {0, 1, 2, 3}, 0, 0, 8},
        {"negative source", {-1, 0, 1, 1}, 0, 0, 8},
        {"right of the destination", {0, 0, 2, 2}, 1, 0, 8},
        {"below the destination", {0, 0, 1, 1}, 0, 2, 8},
        {"negative destination", {0, 0, 1, 1}, -1, 0, 8},
        {"pitch shorter than a row", {0, 0, 1, 1}, 0, 0, 4},
    };
    const CONVERT_BLT_BOUNDS bounds{2, 2, 2, 2};
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertColorFormatBlt(dst, 8, &F(A8R8G8B8), src, c.srcPitch, &F(X8R8G8B8), nullptr, 0, nullptr,
                                        c.dx, c.dy, &c.rect, 0, 0, 0, 0, 0, 0, &bounds),
                  -1)
            << c.name;
        // dst started at zero and must still be zero, which shows that a refused call writes
        // nothing.
        EXPECT_EQ(dst[0] | dst[1] | dst[2] | dst[3], 0u) << c.name;
    }
    const host::RECT whole{0, 0, 2, 2};
    EXPECT_EQ(ConvertColorFormatBlt(dst, 8, &F(A8R8G8B8), src, 8, &F(X8R8G8B8), nullptr, 0, nullptr, 0, 0, &whole, 0,
                                    0, 0, 0, 0, 0, &bounds),
              0);
    EXPECT_EQ(dst[3], 0xFF000004u);
}

// Hostile pairings and rectangles are refused, never written past the
// destination or computed with an overflow.
TEST(ConvertColorFormatBlt, RefusesWhatTheChosenRouteCannotKeepInBounds) {
    // A 4-bit format with no masks, used as the destination for the pairings below.
    COLOR_FORMAT four;
    InitColorFormat(&four, 4, 0, 0, 0, 0);
    // A 4-bit destination sized for two pixels a byte: the general path would
    // write two bytes a pixel into it.
    for (Fmt s : {F16x4, F32x4, RGBA16}) {
        SCOPED_TRACE(kNames[s]);
        const int width = 8, height = 2;
        // The source is filled with 0x11 and the destination with 0xEE; after each refusal the
        // destination must still hold only 0xEE.
        std::vector<std::uint8_t> src(static_cast<std::size_t>(F(s).BytesPerPixel) * width * height, 0x11);
        std::vector<std::uint8_t> dst(static_cast<std::size_t>(width / 2) * height, 0xEE);
        const host::RECT rect{0, 0, width, height};
        const CONVERT_BLT_BOUNDS bounds{width, height, width, height};
        EXPECT_EQ(ConvertColorFormatBlt(dst.data(), width / 2, &four, src.data(), F(s).BytesPerPixel * width, &F(s),
                                        nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0, &bounds),
                  -1);
        // The general path must refuse this pairing when called directly, not only when
        // ConvertColorFormatBlt routes to it.
        EXPECT_EQ(ConvertColorFormatBltGeneral(dst.data(), width / 2, &four, src.data(), F(s).BytesPerPixel * width,
                                               &F(s), nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0),
                  -1);
        EXPECT_EQ(dst, std::vector<std::uint8_t>(dst.size(), 0xEE));
    }
    // A width that overflows 32 bits when worked out.
    std::uint32_t one = 0, out = 0;
    // far spans -2 to INT32_MAX, a width of INT32_MAX + 2. tall spans INT32_MIN + 1 to INT32_MAX,
    // a height of 2^32 - 2. Neither fits an int, and these calls pass no bounds.
    const host::RECT far{-2, 0, INT32_MAX, 1};
    const host::RECT tall{0, INT32_MIN + 1, 1, INT32_MAX};
    for (const host::RECT& r : {far, tall}) {
        EXPECT_EQ(ConvertColorFormatBlt(&out, 4, &F(A8R8G8B8), &one, 4, &F(X8R8G8B8), nullptr, 0, nullptr, 0, 0, &r, 0,
                                        0, 0, 0, 0, 0),
                  -1);
        EXPECT_EQ(ConvertColorFormatBltGeneral(&out, 4, &F(A8R8G8B8), &one, 4, &F(X8R8G8B8), nullptr, 0, nullptr, 0, 0,
                                               &r, 0, 0, 0, 0),
                  -1);
    }
    // A 32-bit-wide channel narrowed to a channel of no bits drops them.
    COLOR_FORMAT wideRed, noRed;
    // A source whose red fills all 32 bits meets a destination with no red at all; the call must
    // still return 0.
    InitColorFormat(&wideRed, 32, 0xFFFFFFFFu, 0, 0, 0);
    InitColorFormat(&noRed, 32, 0, 0xFF00, 0xFF, 0);
    const std::uint32_t red = 0xFFFFFFFFu;
    std::uint32_t dst = 0x12345678;
    const host::RECT px{0, 0, 1, 1};
    EXPECT_EQ(ConvertColorFormatBltGeneral(&dst, 4, &noRed, &red, 4, &wideRed, nullptr, 0, nullptr, 0, 0, &px, 0, 0, 0,
                                           0),
              0);
    EXPECT_EQ(dst & 0xFFFFu, 0u);  // the source has no green or blue
}

TEST(ConvertColorFormatBlt, ReadsNoByteBeyondTightRows) {
    // Rows packed without slack, so a read past the last pixel would leave
    // the block.
    const Fmt sources[] = {R8G8B8, B8G8R8, P8Gray, R5G6B5};
    for (Fmt s : sources) {
        // The pitch equals width times bytes per pixel, and the vector is exactly pitch·height
        // long, so the last row ends at the end of the allocation. Key 0x5A5A5A matches the 0x5A
        // fill of the 24-bit and grey sources, which sends them through keyed loops.
        const int width = 3, height = 2, pitch = width * F(s).BytesPerPixel;
        std::vector<std::uint8_t> src(static_cast<std::size_t>(pitch) * height, 0x5A);
        std::vector<std::uint32_t> dst(static_cast<std::size_t>(width) * height);
        const host::RECT rect{0, 0, width, height};
        const CONVERT_BLT_BOUNDS bounds{width, height, width, height};
        EXPECT_EQ(ConvertColorFormatBlt(dst.data(), width * 4, &F(A8R8G8B8), src.data(), pitch, &F(s), nullptr, 0,
                                        nullptr, 0, 0, &rect, 1, 0x5A5A5A, 0, 0, 0, 0, &bounds),
                  0)
            << kNames[s];
    }
}

// Pairs whose fast loop only copies, reorders or narrows: the general path
// must give the same bytes, with the vector rows of each width the
// processor has.
class ConvertColorFormatBltRows : public ::testing::TestWithParam<CONVERT_BLT_ROWS> {
protected:
    // Skips widths this processor lacks; otherwise caps the row width ConvertColorFormatBlt uses
    // for the test body.
    void SetUp() override {
        if (!HasConvertBltRows(GetParam())) GTEST_SKIP() << "this processor has no rows of this width";
        LimitConvertBltRows(GetParam());
    }
    // Sets the 512-bit cap, the widest used here, so tests after this one do not inherit a
    // narrower cap.
    void TearDown() override { LimitConvertBltRows(CONVERT_BLT_ROWS_512); }
};

INSTANTIATE_TEST_SUITE_P(Widths, ConvertColorFormatBltRows,
                         ::testing::Values(CONVERT_BLT_ROWS_128, CONVERT_BLT_ROWS_256, CONVERT_BLT_ROWS_512),
                         [](const ::testing::TestParamInfo<CONVERT_BLT_ROWS>& info) {
                             // Names each instance after its width, so failures read Bits128,
                             // Bits256 or Bits512.
                             return info.param == CONVERT_BLT_ROWS_128   ? std::string("Bits128")
                                    : info.param == CONVERT_BLT_ROWS_256 ? std::string("Bits256")
                                                                         : std::string("Bits512");
                         });

// For each pair, random source bytes go once through ConvertColorFormatBlt and once through
// ConvertColorFormatBltGeneral into identical 0xAB-filled buffers. The whole buffers, gaps
// included, must match.
TEST_P(ConvertColorFormatBltRows, FastLoopsMatchTheGeneralPathWhereTheyOnlyNarrow) {
    struct Pair {
        Fmt src, dst;
        bool tta;
    } pairs[] = {
        {P8Cube, R5G6B5, false},     {P8Cube, X8R8G8B8, false},   {P8Cube, A8R8G8B8, false},
        {P8Cube, A8B8G8R8, false},   {P8Gray, A8R8G8B8, false},   {R8G8B8, R5G6B5, false},
        {R8G8B8, X8R8G8B8, false},   {R8G8B8, A8R8G8B8, false},   {R8G8B8, A8B8G8R8, false},
        {R8G8B8, X8B8G8R8, false},   {B8G8R8, R5G6B5, false},     {B8G8R8, X1R5G5B5, false},
        {B8G8R8, A1R5G5B5, false},   {B8G8R8, X8R8G8B8, false},   {B8G8R8, A8B8G8R8, false},
        {A8R8G8B8, A8B8G8R8, false}, {X8R8G8B8, R5G6B5, false},   {X8R8G8B8, A8B8G8R8, false},
        {X8B8G8R8, R5G6B5, false},   {X8B8G8R8, A8R8G8B8, false}, {X8B8G8R8, X8R8G8B8, false},
        {X1R5G5B5, A1R5G5B5, false}, {X1R5G5B5, A4R4G4B4, false}, {R5G6B5, A1R5G5B5, false},
        {R5G5B5X1, X1R5G5B5, false}, {R5G5B5X1, A4R4G4B4, false}, {R8G8B8, A8R8G8B8, true},
        {R8G8B8, A8B8G8R8, true},    {B8G8R8, A8R8G8B8, true},    {X8R8G8B8, A8B8G8R8, true},
        {X8R8G8B8, A8R8G8B8, false}, {X8B8G8R8, A8B8G8R8, false}, {A8R8G8B8, A4R4G4B4, false},
        {P8Cube, A8R8G8B8, true},    {P8Cube, A1R5G5B5, true},    {P8Gray, A8B8G8R8, true},
        {B8G8R8, X8B8G8R8, false},
    };
    // A fixed seed gives every run the same bytes, so a failure repeats.
    std::mt19937 random(12345);
    // A narrow image, and one whose rows hold several whole vector steps
    // between a head and a tail; rows with gaps between them, and tight
    // images (rows end to end, nothing beyond the last) taken whole.
    const int height = 5;
    // Widths 37, 150 and 333 give a short row and rows with several full vector steps plus a
    // remainder.
    for (const int width : {37, 150, 333})
    for (const bool tight : {false, true})
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::string(kNames[p.src]) + " -> " + kNames[p.dst] + (p.tta ? " with key" : "") + ", " +
                     std::to_string(width) + " wide" + (tight ? ", tight" : ""));
        // Untight pitches are width·4 plus 3 or plus 1, so successive rows start at shifting
        // alignments and leave gap bytes that must stay 0xAB.
        const int srcPitch = tight ? width * F(p.src).BytesPerPixel : width * 4 + 3;
        const int dstPitch = tight ? width * F(p.dst).BytesPerPixel : width * 4 + 1;
        std::vector<std::uint8_t> src(static_cast<std::size_t>(srcPitch) * height);
        for (auto& byte : src) byte = static_cast<std::uint8_t>(random());
        // The key is the colour of pixel (1, 1), repeated at (3, 2).
        const int bpp = F(p.src).BytesPerPixel;
        // Pixel (1,1) is the first keyed pixel. Copying it to (3,2) puts a second match in another
        // row, and both lie inside the rectangle that starts at (1,1) in the untight run.
        const std::uint8_t* keyPixel = src.data() + srcPitch + bpp;
        std::memcpy(src.data() + 2 * srcPitch + 3 * bpp, keyPixel, static_cast<std::size_t>(bpp));
        std::uint32_t key = 0;
        // Three bytes read little-endian give 0xRRGGBB for R8G8B8 and X8R8G8B8. B8G8R8 stores them
        // reversed, so red and blue are swapped back. For one-byte sources the key is rebuilt from
        // the palette entry the index names.
        std::memcpy(&key, keyPixel, 3);
        if (p.src == B8G8R8) key = (key & 0xFF) << 16 | (key & 0xFF00) | key >> 16;
        if (bpp == 1) {
            const COLORPALETTE_ENTRY& e = F(p.src).Palette[*keyPixel];
            key = static_cast<std::uint32_t>(e.Red) << 16 | static_cast<std::uint32_t>(e.Green) << 8 | e.Blue;
        }
        // Both outputs start from the same 0xAB buffer, so only written bytes can differ.
        std::vector<std::uint8_t> fast(static_cast<std::size_t>(dstPitch) * height, 0xAB), general = fast;
        // Untight runs start at (1,1), so rows begin one pixel into the image. Tight runs cover
        // the whole image, so the last row ends exactly at the buffer end.
        const host::RECT rect{tight ? 0 : 1, tight ? 0 : 1, width, height};
        ASSERT_EQ(ConvertColorFormatBlt(fast.data(), dstPitch, &F(p.dst), src.data(), srcPitch, &F(p.src), nullptr, 0,
                                        nullptr, 0, 0, &rect, p.tta, key & 0xFFFFFF, 0, 0, 0, 0),
                  0);
        ASSERT_EQ(ConvertColorFormatBltGeneral(general.data(), dstPitch, &F(p.dst), src.data(), srcPitch, &F(p.src),
                                               nullptr, 0, nullptr, 0, 0, &rect, p.tta, key & 0xFFFFFF, 0, 0),
                  0);
        EXPECT_EQ(fast, general);
    }

    // Destinations of several megabytes are written around the caches,
    // from the first 32-byte boundary of each row on.
    for (const Fmt from : {A8R8G8B8, X8R8G8B8}) {
        // A8R8G8B8 keeps its alpha going into A4R4G4B4; X8R8G8B8 narrows into R5G6B5.
        const Fmt to = from == A8R8G8B8 ? A4R4G4B4 : R5G6B5;
        SCOPED_TRACE(std::string(kNames[from]) + " -> " + kNames[to] + ", large");
        // 1601×1400 at two bytes a pixel is about 4.5 MB of destination. A width of 1598 makes
        // every row stop three pixels short of the pitch.
        const int bigWidth = 1601, bigHeight = 1400, srcPitch = bigWidth * 4, dstPitch = bigWidth * 2;
        std::vector<std::uint8_t> src(static_cast<std::size_t>(srcPitch) * bigHeight);
        for (auto& byte : src) byte = static_cast<std::uint8_t>(random());
        // Two spare bytes let the output start one 2-byte pixel in, which shifts every row start.
        std::vector<std::uint8_t> fast(static_cast<std::size_t>(dstPitch) * bigHeight + 2, 0xAB), general = fast;
        const host::RECT rect{0, 0, bigWidth - 3, bigHeight};
        // One pixel in, so that rows start off the 32-byte boundaries.
        ASSERT_EQ(ConvertColorFormatBlt(fast.data() + 2, dstPitch, &F(to), src.data(), srcPitch, &F(from), nullptr, 0,
                                        nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0),
                  0);
        ASSERT_EQ(ConvertColorFormatBltGeneral(general.data() + 2, dstPitch, &F(to), src.data(), srcPitch, &F(from),
                                               nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0),
                  0);
        EXPECT_TRUE(fast == general);
    }
    // The same for the index and 24-bit sources, whose rows read fewer bytes
    // than they write; the keyed pair with its key colour sprinkled through.
    const struct {
        Fmt from, to;
        bool tta;
    } largePairs[] = {{P8Cube, A8R8G8B8, false}, {P8Cube, R5G6B5, false}, {R8G8B8, X8R8G8B8, false},
                      {B8G8R8, X8R8G8B8, false}, {R8G8B8, A8R8G8B8, true}};
    for (const auto& p : largePairs) {
        SCOPED_TRACE(std::string(kNames[p.from]) + " -> " + kNames[p.to] + (p.tta ? " with key" : "") + ", large");
        const int bigWidth = 1601, bigHeight = 1400, bpp = F(p.to).BytesPerPixel;
        const int srcBytes = F(p.from).BytesPerPixel;
        const int srcPitch = bigWidth * srcBytes, dstPitch = bigWidth * bpp;
        std::vector<std::uint8_t> src(static_cast<std::size_t>(srcPitch) * bigHeight);
        for (auto& byte : src) byte = static_cast<std::uint8_t>(random());
        const std::uint32_t key = 0x00C0FFEE;
        // For keyed pairs only, the key's low three bytes are written every 997 source pixels from
        // pixel 5 on, so many rows hold a match at varying positions.
        const std::size_t keyStep = 997 * static_cast<std::size_t>(srcBytes);
        for (std::size_t at = 5 * static_cast<std::size_t>(srcBytes); p.tta && at + 3 <= src.size(); at += keyStep)
            std::memcpy(src.data() + at, &key, 3);
        // bpp spare bytes let the output start one destination pixel in.
        std::vector<std::uint8_t> fast(static_cast<std::size_t>(dstPitch) * bigHeight + bpp, 0xAB), general = fast;
        const host::RECT rect{0, 0, bigWidth - 3, bigHeight};
        ASSERT_EQ(ConvertColorFormatBlt(fast.data() + bpp, dstPitch, &F(p.to), src.data(), srcPitch, &F(p.from),
                                        nullptr, 0, nullptr, 0, 0, &rect, p.tta, key, 0, 0, 0, 0),
                  0);
        ASSERT_EQ(ConvertColorFormatBltGeneral(general.data() + bpp, dstPitch, &F(p.to), src.data(), srcPitch,
                                               &F(p.from), nullptr, 0, nullptr, 0, 0, &rect, p.tta, key, 0, 0),
                  0);
        EXPECT_TRUE(fast == general);
    }
}

// Pairs whose fast loop widens channels by shifting, which the general path
// does by scaling: their vector rows must give the bytes of the plain rows,
// on small images and on one large enough to be written around the caches.
TEST_P(ConvertColorFormatBltRows, WideningFastLoopsMatchThePlainRows) {
    // The reference is the same call capped at 128-bit rows, so under Bits128 both runs use the
    // same cap.
    std::mt19937 random(4321);
    const struct {
        Fmt from, to;
    } pairs[] = {{R5G6B5, X8R8G8B8}};
    const struct {
        int width, height;
        bool tight;
    } sizes[] = {{37, 5, false}, {150, 5, false}, {150, 5, true}, {1601, 1400, false}};
    for (const auto& p : pairs)
    for (const auto& z : sizes) {
        SCOPED_TRACE(std::string(kNames[p.from]) + " -> " + kNames[p.to] + ", " + std::to_string(z.width) + " wide" +
                     (z.tight ? ", tight" : ""));
        const int srcBytes = F(p.from).BytesPerPixel, dstBytes = F(p.to).BytesPerPixel;
        // The destination pitch has no slack. Untight sources gain 3 bytes per row, and untight
        // runs convert 3 fewer pixels and write one pixel in, so each row still fits.
        const int srcPitch = z.width * srcBytes + (z.tight ? 0 : 3), dstPitch = z.width * dstBytes;
        std::vector<std::uint8_t> src(static_cast<std::size_t>(srcPitch) * z.height);
        for (auto& byte : src) byte = static_cast<std::uint8_t>(random());
        // One pixel in, so that rows start off the vector boundaries.
        std::vector<std::uint8_t> wide(static_cast<std::size_t>(dstPitch) * z.height + dstBytes, 0xAB), plain = wide;
        const host::RECT rect{0, 0, z.tight ? z.width : z.width - 3, z.height};
        const int offset = z.tight ? 0 : dstBytes;
        ASSERT_EQ(ConvertColorFormatBlt(wide.data() + offset, dstPitch, &F(p.to), src.data(), srcPitch, &F(p.from),
                                        nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0),
                  0);
        // Switches to 128-bit rows for the reference run, then back to the parameter's width
        // before comparing.
        LimitConvertBltRows(CONVERT_BLT_ROWS_128);
        ASSERT_EQ(ConvertColorFormatBlt(plain.data() + offset, dstPitch, &F(p.to), src.data(), srcPitch, &F(p.from),
                                        nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0),
                  0);
        LimitConvertBltRows(GetParam());
        EXPECT_TRUE(wide == plain);
    }
}

// The fast loops into X1R5G5B5 leave the bit that belongs to no channel
// clear, where the general path stores the no-channel mask with every
// pixel; the colour bits are the same.
TEST(ConvertColorFormatBlt, FastLoopsIntoX1R5G5B5LeaveTheNoChannelBitClear) {
    std::mt19937 random(777);
    const int width = 41, height = 3;
    for (const Fmt from : {P8Cube, R8G8B8, X8R8G8B8, X8B8G8R8}) {
        SCOPED_TRACE(kNames[from]);
        const int srcPitch = width * F(from).BytesPerPixel, dstPitch = width * 2;
        std::vector<std::uint8_t> src(static_cast<std::size_t>(srcPitch) * height);
        for (auto& byte : src) byte = static_cast<std::uint8_t>(random());
        // Both buffers are filled with 0xABAB, which has bit 15 set, so a pixel the fast loop left
        // unwritten fails the clear-bit check.
        std::vector<std::uint16_t> fast(static_cast<std::size_t>(width) * height, 0xABAB), general = fast;
        const host::RECT rect{0, 0, width, height};
        ASSERT_EQ(ConvertColorFormatBlt(fast.data(), dstPitch, &F(X1R5G5B5), src.data(), srcPitch, &F(from), nullptr,
                                        0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0),
                  0);
        ASSERT_EQ(ConvertColorFormatBltGeneral(general.data(), dstPitch, &F(X1R5G5B5), src.data(), srcPitch,
                                               &F(from), nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0),
                  0);
        // For each pixel, the fast output has bit 15 clear, the general output has it set, and the
        // remaining 15 bits agree.
        for (std::size_t i = 0; i < fast.size(); ++i) {
            ASSERT_EQ(fast[i] & 0x8000, 0) << "pixel " << i;
            ASSERT_EQ(general[i] & 0x8000, 0x8000) << "pixel " << i;
            ASSERT_EQ(fast[i], general[i] & 0x7FFF) << "pixel " << i;
        }
    }
}

}  // namespace
}  // namespace VuDav
