#include "vudav/image/convert_blt.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define VUDAV_CONVERT_AVX2_ROWS 1
#endif
#include <string>
#include <type_traits>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"

namespace VuDav {

namespace {

// ---- Format tests ---------------------------------------------------------

bool IsChannelFormat(const COLOR_FORMAT& f) { return f.ChannelCount != 0 && f.ChannelBits != 0; }

bool IsChannel16(const COLOR_FORMAT& f) { return IsChannelFormat(f) && !f.IsFloat && f.ChannelBits == 16; }

bool IsChannel8(const COLOR_FORMAT& f, int count) {
    return IsChannelFormat(f) && !f.IsFloat && f.ChannelBits == 8 && f.ChannelCount == count;
}

bool IsPlainMask(const COLOR_FORMAT& f) {
    return f.Kind == COLOR_FORMAT_KIND_PLAIN && !f.IsFloat && f.ChannelCount == 0;
}

bool Is(const COLOR_FORMAT& f, int depth, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return IsPlainMask(f) && f.Depth == depth && f.RedMask == r && f.GreenMask == g && f.BlueMask == b &&
           f.AlphaMask == a;
}

bool IsRgbMasks(const COLOR_FORMAT& f, int depth, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return IsPlainMask(f) && f.Depth == depth && f.RedMask == r && f.GreenMask == g && f.BlueMask == b;
}

bool IsP8(const COLOR_FORMAT& f) { return IsPlainMask(f) && f.Depth == 8 && f.BytesPerPixel == 1; }
bool IsR5G6B5(const COLOR_FORMAT& f) { return Is(f, 16, 0xF800, 0x7E0, 0x1F, 0); }
bool IsX1R5G5B5(const COLOR_FORMAT& f) { return Is(f, 16, 0x7C00, 0x3E0, 0x1F, 0); }
bool IsA1R5G5B5(const COLOR_FORMAT& f) { return Is(f, 16, 0x7C00, 0x3E0, 0x1F, 0x8000); }
bool IsR5G5B5X1(const COLOR_FORMAT& f) { return Is(f, 16, 0xF800, 0x7C0, 0x3E, 0); }
bool IsR5G5B5A1(const COLOR_FORMAT& f) { return Is(f, 16, 0xF800, 0x7C0, 0x3E, 0x1); }
bool IsA4R4G4B4(const COLOR_FORMAT& f) { return Is(f, 16, 0xF00, 0xF0, 0xF, 0xF000); }
bool IsR8G8B8(const COLOR_FORMAT& f) { return Is(f, 24, 0xFF0000, 0xFF00, 0xFF, 0); }
bool IsB8G8R8(const COLOR_FORMAT& f) { return Is(f, 24, 0xFF, 0xFF00, 0xFF0000, 0); }
bool IsX8R8G8B8(const COLOR_FORMAT& f) { return Is(f, 32, 0xFF0000, 0xFF00, 0xFF, 0); }
bool IsA8R8G8B8(const COLOR_FORMAT& f) { return Is(f, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u); }
bool IsX8B8G8R8(const COLOR_FORMAT& f) { return Is(f, 32, 0xFF, 0xFF00, 0xFF0000, 0); }
bool IsA8B8G8R8(const COLOR_FORMAT& f) { return Is(f, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u); }
bool IsRGB32(const COLOR_FORMAT& f) {
    return IsRgbMasks(f, 32, 0xFF0000, 0xFF00, 0xFF) || IsRgbMasks(f, 32, 0xFF, 0xFF00, 0xFF0000);
}
// 16-bit destinations without alpha that the 565/555 loops write.
bool Is565Or555(const COLOR_FORMAT& f) { return IsR5G6B5(f) || IsX1R5G5B5(f); }

bool HasAlpha(const COLOR_FORMAT& f) {
    if (IsChannelFormat(f)) return f.ChannelCount >= 4;
    return f.AlphaMask != 0;
}

// ---- Pixel access ---------------------------------------------------------

inline std::uint32_t Load(const std::uint8_t* p, int bytes) {
    switch (bytes) {
        case 1: return p[0];
        case 2: return static_cast<std::uint32_t>(p[0] | p[1] << 8);
        case 3: return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16;
        default: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

inline void Store(std::uint8_t* p, std::uint32_t v, int bytes) {
    switch (bytes) {
        case 1: p[0] = static_cast<std::uint8_t>(v); break;
        case 2: {
            std::uint16_t w = static_cast<std::uint16_t>(v);
            std::memcpy(p, &w, 2);
            break;
        }
        case 3:
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            p[2] = static_cast<std::uint8_t>(v >> 16);
            break;
        default: std::memcpy(p, &v, 4); break;
    }
}

inline std::uint32_t PaletteValue(const COLOR_FORMAT& f, std::uint32_t index) {
    const COLORPALETTE_ENTRY& e = f.Palette[index & 0xFF];
    return static_cast<std::uint32_t>(e.Alpha) << 24 | static_cast<std::uint32_t>(e.Red) << 16 |
           static_cast<std::uint32_t>(e.Green) << 8 | e.Blue;
}

struct Blt {
    std::uint8_t* dst;
    int dstPitch;
    const std::uint8_t* src;
    int srcPitch;
    const std::uint8_t* alpha;
    int alphaPitch;
    int width, height;
};

// Runs `convert` over every pixel: source value in, destination value out.
// Everything the inner loop reads is copied into locals first, so that the
// byte stores cannot be taken to alias it and the loop can be vectorised.
template <int SrcBytes, int DstBytes, class F>
void Loop(const Blt& b, F convert) {
    const int width = b.width, height = b.height;
    const std::ptrdiff_t srcPitch = b.srcPitch, dstPitch = b.dstPitch;
    const std::uint8_t* const src = b.src;
    std::uint8_t* const dst = b.dst;
    const F conv = convert;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* __restrict s = src + y * srcPitch;
        std::uint8_t* __restrict d = dst + y * dstPitch;
        if constexpr (SrcBytes == 3) {
            // Whole-word reads for all but the last pixel, which would read
            // past the row.
            int x = 0;
            for (; x + 1 < width; ++x) {
                std::uint32_t v;
                std::memcpy(&v, s + x * 3, 4);
                Store(d + x * DstBytes, conv(v & 0xFFFFFFu), DstBytes);
            }
            if (x < width) Store(d + x * DstBytes, conv(Load(s + x * 3, 3)), DstBytes);
        } else {
            for (int x = 0; x < width; ++x) Store(d + x * DstBytes, conv(Load(s + x * SrcBytes, SrcBytes)), DstBytes);
        }
    }
}

// 32-bit pixels to 16-bit ones, four at a time: `lanes` makes each 32-bit
// lane's 16-bit result from four source pixels, `one` a single pixel for the
// row ends. The results are sign-extended from 16 bits before the
// saturating pack, which then keeps their bits as they are.
template <class Lanes, class One>
void Narrow32To16(const Blt& b, Lanes lanes, One one) {
#if defined(__SSE2__)
    for (int y = 0; y < b.height; ++y) {
        const std::uint8_t* s = b.src + static_cast<std::ptrdiff_t>(y) * b.srcPitch;
        std::uint8_t* d = b.dst + static_cast<std::ptrdiff_t>(y) * b.dstPitch;
        int x = 0;
        for (; x + 8 <= b.width; x += 8) {
            const auto widen = [](__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); };
            const __m128i lo = widen(lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x))));
            const __m128i hi = widen(lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x + 16))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), _mm_packs_epi32(lo, hi));
        }
        for (; x < b.width; ++x) Store(d + 2 * x, one(Load(s + 4 * x, 4)), 2);
    }
#else
    Loop<4, 2>(b, one);
#endif
}

// Rows whose pixels a vector row function converts from the first on (it
// returns how many it did) and `one` finishes pixel by pixel. With
// `alignDestination`, `one` first takes the pixels before the destination's
// next 32-byte boundary, which streaming stores need; every row must then
// start on a whole pixel of that alignment.
template <int SrcBytes, int DstBytes, class Row, class One>
void RowsThen(const Blt& blt, Row row, One one, bool alignDestination = false) {
    // Rows that follow one another with no gap in both images are one long
    // row: its ends and its alignment are then dealt with once. The rows
    // count bytes in int, so the long row's bytes must fit one.
    Blt b = blt;
    if (b.height > 1 && b.srcPitch == b.width * SrcBytes && b.dstPitch == b.width * DstBytes &&
        static_cast<std::int64_t>(b.width) * b.height * (SrcBytes > DstBytes ? SrcBytes : DstBytes) <= INT32_MAX) {
        b.width *= b.height;
        b.height = 1;
    }
    for (int y = 0; y < b.height; ++y) {
        const std::uint8_t* s = b.src + static_cast<std::ptrdiff_t>(y) * b.srcPitch;
        std::uint8_t* d = b.dst + static_cast<std::ptrdiff_t>(y) * b.dstPitch;
        int x = 0;
        if (alignDestination) {
            const int head = static_cast<int>(((32 - (reinterpret_cast<std::uintptr_t>(d) & 31)) & 31) / DstBytes);
            for (; x < head && x < b.width; ++x) Store(d + x * DstBytes, one(Load(s + x * SrcBytes, SrcBytes)), DstBytes);
        }
        if (x < b.width) x += row(s + x * SrcBytes, d + x * DstBytes, b.width - x);
        for (; x < b.width; ++x) Store(d + x * DstBytes, one(Load(s + x * SrcBytes, SrcBytes)), DstBytes);
    }
}

CONVERT_BLT_ROWS RowLimit = CONVERT_BLT_ROWS_512;

#if VUDAV_CONVERT_AVX2_ROWS
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

// The 512-bit rows pick bytes across registers and bit fields within
// words, which the byte-permute extension does in one step each.
bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                            __builtin_cpu_supports("avx512vbmi") != 0;
    return has;
}

bool UseAvx2Rows() { return RowLimit >= CONVERT_BLT_ROWS_256 && HasAvx2(); }
bool UseAvx512Rows() { return RowLimit >= CONVERT_BLT_ROWS_512 && HasAvx512(); }

// A destination larger than this is written around the caches: on its way
// to memory it would only push out the source still to be read.
constexpr std::int64_t kStreamDestinationBytes = std::int64_t{4} << 20;

// Whether a blit's 32-byte vector stores go around the caches: a large
// destination whose rows all start on a whole pixel.
bool StreamDestination(const Blt& b, int dstBytes) {
    return static_cast<std::int64_t>(b.width) * b.height * dstBytes > kStreamDestinationBytes &&
           reinterpret_cast<std::uintptr_t>(b.dst) % static_cast<unsigned>(dstBytes) == 0 &&
           b.dstPitch % dstBytes == 0;
}

template <bool Stream>
__attribute__((target("avx2"), always_inline)) inline void Store32(std::uint8_t* d, __m256i v) {
    if constexpr (Stream) _mm256_stream_si256(reinterpret_cast<__m256i*>(d), v);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
}

// Runs a pair's 256-bit row in its cached or streaming form.
template <int SrcBytes, int DstBytes, class Cached, class Streaming, class One>
void RunAvx2Rows(const Blt& b, Cached cached, Streaming streaming, One one) {
    if (StreamDestination(b, DstBytes)) {
        RowsThen<SrcBytes, DstBytes>(b, streaming, one, true);
        _mm_sfence();  // the streamed stores are seen before anything later
    } else {
        RowsThen<SrcBytes, DstBytes>(b, cached, one);
    }
}

// Runs a pair's 512-bit row, which does whole rows itself, in its cached or
// streaming form.
template <int SrcBytes, int DstBytes, class Cached, class Streaming, class One>
void RunAvx512Rows(const Blt& b, Cached cached, Streaming streaming, One one) {
    if (StreamDestination(b, DstBytes)) {
        RowsThen<SrcBytes, DstBytes>(b, streaming, one);
        _mm_sfence();  // the streamed stores are seen before anything later
    } else {
        RowsThen<SrcBytes, DstBytes>(b, cached, one);
    }
}

// How far ahead of the pixels being read the vector rows ask for the
// source: the hardware's own prefetching leaves a source that fell out of
// the nearest caches arriving late. A request past the image is harmless.
constexpr int kSourcePrefetchBytes = 1024;
// The same for a source in main memory, read by rows that stream their
// destination.
constexpr int kStreamSourcePrefetchBytes = 4096;

// Sixteen 32-bit pixels as two registers whose pack, which works within each
// 128-bit half, leaves the results in order: the first register holds
// pixels 0-3 and 8-11, the second 4-7 and 12-15. Four 16-byte loads cost
// less than the cross-half permute the pack would otherwise need. The 64
// bytes are one cache line's worth, so each call asks for one line ahead.
__attribute__((target("avx2"), always_inline)) inline void SixteenForPack(const std::uint8_t* s, __m256i* a, __m256i* b) {
    _mm_prefetch(reinterpret_cast<const char*>(s + kSourcePrefetchBytes), _MM_HINT_T0);
    const auto quarter = [s](int n) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * n)); };
    *a = _mm256_inserti128_si256(_mm256_castsi128_si256(quarter(0)), quarter(2), 1);
    *b = _mm256_inserti128_si256(_mm256_castsi128_si256(quarter(1)), quarter(3), 1);
}

// 32-bit A8R8G8B8 to A4R4G4B4, sixteen pixels at a time: the top four bits
// of each byte, two bytes paired into one by a multiply-add.
template <bool Stream>
__attribute__((target("avx2"))) int Argb8ToArgb4RowAvx2(const std::uint8_t* s, std::uint8_t* d, int width) {
    const __m256i nibbles = _mm256_set1_epi16(0x0F0F);
    const __m256i pair = _mm256_set1_epi16(0x1001);  // low byte x 1 + high byte x 16
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i a, b;
        SixteenForPack(s + 4 * x, &a, &b);
        const __m256i pa = _mm256_maddubs_epi16(_mm256_and_si256(_mm256_srli_epi16(a, 4), nibbles), pair);
        const __m256i pb = _mm256_maddubs_epi16(_mm256_and_si256(_mm256_srli_epi16(b, 4), nibbles), pair);
        Store32<Stream>(d + 2 * x, _mm256_packus_epi16(pa, pb));
    }
    return x;
}

// 32-bit X8R8G8B8 to R5G6B5, sixteen pixels at a time: red and blue placed
// by one multiply-add, green by a shift, all three exact.
// Each channel's top bits where they are (five of blue and red, six of
// green): a byte multiply-add puts green above blue, a word multiply-add red
// above both, which gives the pixel times 8, and the last shift drops that.
__attribute__((target("avx2"), always_inline)) inline __m256i Xrgb8To565Lanes(__m256i v) {
    const __m256i tops = _mm256_set1_epi32(0x00F8FCF8);
    const __m256i greenOverBlue = _mm256_set1_epi32(0x00014001);  // bytes 1, 64, 1, 0
    const __m256i redOverBoth = _mm256_set1_epi32(0x08000001);    // words 1, 2048
    const __m256i fields = _mm256_and_si256(v, tops);
    return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_maddubs_epi16(fields, greenOverBlue), redOverBoth), 3);
}

template <bool Stream>
__attribute__((target("avx2"))) int Xrgb8To565RowAvx2(const std::uint8_t* s, std::uint8_t* d, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i a, b;
        SixteenForPack(s + 4 * x, &a, &b);
        Store32<Stream>(d + 2 * x, _mm256_packus_epi32(Xrgb8To565Lanes(a), Xrgb8To565Lanes(b)));
    }
    return x;
}

// 32-bit pixels with the first and third byte swapped (`Swap`), ORed with
// `fill`, eight at a time.
template <bool Swap, bool Stream>
__attribute__((target("avx2"))) int Swizzle32RowAvx2(const std::uint8_t* s, std::uint8_t* d, int width,
                                                     std::uint32_t fill) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                           2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i ones = _mm256_set1_epi32(static_cast<int>(fill));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(s + 4 * x + kSourcePrefetchBytes), _MM_HINT_T0);
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
        if constexpr (Swap) v = _mm256_shuffle_epi8(v, order);
        Store32<Stream>(d + 4 * x, _mm256_or_si256(v, ones));
    }
    return x;
}

// R5G6B5 to X8R8G8B8, sixteen pixels a step, worked in 16-bit lanes before
// widening: the low half of each result (blue, then green, each channel at
// the top of its byte) and the high half (red, the fourth byte 0), then the
// two interleaved. The quarters are put in the order the in-lane unpacks
// need first, so that the stores come out in pixel order.
template <bool Stream>
__attribute__((target("avx2"))) int R565ToXrgb8RowAvx2(const std::uint8_t* s, std::uint8_t* d, int width) {
    const __m256i blueMask = _mm256_set1_epi16(0x00F8), greenMask = _mm256_set1_epi16(static_cast<short>(0xFC00));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(s + 2 * x + kSourcePrefetchBytes), _MM_HINT_T0);
        const __m256i v = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * x)), 0xD8);
        const __m256i low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 3), blueMask),
                                            _mm256_and_si256(_mm256_slli_epi16(v, 5), greenMask));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 8), blueMask);
        Store32<Stream>(d + 4 * x, _mm256_unpacklo_epi16(low, high));
        Store32<Stream>(d + 4 * x + 32, _mm256_unpackhi_epi16(low, high));
    }
    return x;
}

// Runs the byte swizzle rows of 32-bit pixels.
template <bool Swap, class One>
void RunSwizzle32Rows(const Blt& b, std::uint32_t fill, One one) {
    RunAvx2Rows<4, 4>(
        b, [fill](const std::uint8_t* s, std::uint8_t* d, int w) { return Swizzle32RowAvx2<Swap, false>(s, d, w, fill); },
        [fill](const std::uint8_t* s, std::uint8_t* d, int w) { return Swizzle32RowAvx2<Swap, true>(s, d, w, fill); },
        one);
}

#define VUDAV_AVX512_ROWS __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// 32-bit pixels to 16-bit ones where each result byte is made of two bit
// fields of its pixel: for each pixel, the bytes of two windows of eight
// source bits (first, second: where each window starts for the low and the
// high result byte), merged by `fromFirst`, which marks the result bits the
// first window gives. A byte multishift cuts the windows, a ternary logic
// step merges them, and one two-register byte permute packs the results of
// thirty-two pixels into one store.
struct TwoWindows {
    int firstLow, firstHigh, secondLow, secondHigh;
    std::uint16_t fromFirst;
};

// Window starts for the two pixels of each 64-bit lane, in the lane's
// first four bytes.
constexpr std::int64_t WindowStarts(int low, int high) {
    return static_cast<std::int64_t>(low | high << 8 | (32 + low) << 16 | (32 + high) << 24);
}

// A8R8G8B8 to A4R4G4B4: the low byte takes blue's top four bits from the
// window at bit 4 and green's from the window at bit 8; the high byte red's
// and alpha's from 20 and 24.
constexpr TwoWindows kArgb8ToArgb4{4, 20, 8, 24, 0x0F0F};
// X8R8G8B8 to R5G6B5: blue's top five bits and red's from the windows at
// bits 3 and 16, green's six split across the two bytes from 5 and 13.
constexpr TwoWindows kXrgb8To565{3, 16, 5, 13, 0xF81F};

template <const TwoWindows& W>
VUDAV_AVX512_ROWS __attribute__((always_inline)) inline __m512i TwoWindowsOf(__m512i pixels) {
    // (The masked form with every byte selected: the plain one leaves the
    // compiler warning of its undefined pass-through register.)
    const __mmask64 all = ~__mmask64{0};
    const __m512i first =
        _mm512_maskz_multishift_epi64_epi8(all, _mm512_set1_epi64(WindowStarts(W.firstLow, W.firstHigh)), pixels);
    const __m512i second =
        _mm512_maskz_multishift_epi64_epi8(all, _mm512_set1_epi64(WindowStarts(W.secondLow, W.secondHigh)), pixels);
    // fromFirst ? first : second, bit by bit.
    return _mm512_ternarylogic_epi32(first, second, _mm512_set1_epi16(static_cast<short>(W.fromFirst)), 0xE4);
}

// The first four bytes of each 64-bit lane of two registers, in order.
VUDAV_AVX512_ROWS __attribute__((always_inline)) inline __m512i LaneHeads() {
    alignas(64) static constexpr std::uint8_t kIndex[64] = {
        0,  1,  2,  3,  8,  9,  10, 11, 16, 17, 18, 19, 24, 25, 26, 27,
        32, 33, 34, 35, 40, 41, 42, 43, 48, 49, 50, 51, 56, 57, 58, 59,
        64, 65, 66, 67, 72, 73, 74, 75, 80, 81, 82, 83, 88, 89, 90, 91,
        96, 97, 98, 99, 104, 105, 106, 107, 112, 113, 114, 115, 120, 121, 122, 123};
    return _mm512_load_si512(kIndex);
}

// A whole row, thirty-two pixels a step. One side is brought to a 64-byte
// boundary first (when whole pixels reach one), and the pixels before it
// and after the last whole step are done by masked steps, which touch
// nothing outside the row. The streaming form aligns the destination, as
// its stores need. The cached form aligns the source: two source lines go
// to each destination line, and loads split across lines slow the steps
// far more than a split store does (a quarter-megabyte image took 1.5
// times as long with the destination aligned as with the source).
template <const TwoWindows& W, bool Stream>
VUDAV_AVX512_ROWS int Narrow32To16RowAvx512(const std::uint8_t* s, std::uint8_t* d, int width) {
    const __m512i heads = LaneHeads();
    const auto masked = [&](int x, int n) VUDAV_AVX512_ROWS {
        const __mmask32 m = n >= 32 ? ~__mmask32{0} : (__mmask32{1} << n) - 1;
        const __m512i a = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(m), s + 4 * x);
        const __m512i b = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(m >> 16), s + 4 * x + 64);
        _mm512_mask_storeu_epi16(d + 2 * x, m, _mm512_permutex2var_epi8(TwoWindowsOf<W>(a), heads, TwoWindowsOf<W>(b)));
    };
    int x = 0;
    const std::uintptr_t aligned = Stream ? reinterpret_cast<std::uintptr_t>(d) : reinterpret_cast<std::uintptr_t>(s);
    const unsigned pixelBytes = Stream ? 2 : 4;
    if (aligned % pixelBytes == 0) {
        const int head = static_cast<int>(((0 - aligned) & 63) / pixelBytes);
        x = head < width ? head : width;
        if (x > 0) masked(0, x);
    }
    if constexpr (Stream) {
        // The source is then read in whole lines from memory, each step's
        // pixels cut from three by two dword permutes, and asked for well
        // ahead: an image in main memory took a third less time so than by
        // loads split across lines. The line holding the first pixel is
        // read from that pixel on only, and a step runs only while its
        // third line lies within the row.
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(s + 4 * x);
        if (first % 4 == 0 && x + 32 <= width) {
            const int skip = static_cast<int>(first & 63) / 4;
            const std::uint8_t* line = s + 4 * x - 4 * skip;
            const std::uint8_t* const end = s + 4 * static_cast<std::ptrdiff_t>(width);
            const __m512i cut = _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                                 _mm512_set1_epi32(skip));
            __m512i previous = _mm512_maskz_load_epi32(static_cast<__mmask16>(0xFFFFu << skip), line);
            for (; x + 32 <= width && end - line >= 192; x += 32, line += 128) {
                _mm_prefetch(reinterpret_cast<const char*>(line + kStreamSourcePrefetchBytes), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(line + 64 + kStreamSourcePrefetchBytes), _MM_HINT_T0);
                const __m512i middle = _mm512_load_si512(line + 64), next = _mm512_load_si512(line + 128);
                const __m512i a = _mm512_permutex2var_epi32(previous, cut, middle);
                const __m512i b = _mm512_permutex2var_epi32(middle, cut, next);
                _mm512_stream_si512(reinterpret_cast<__m512i*>(d + 2 * x),
                                    _mm512_permutex2var_epi8(TwoWindowsOf<W>(a), heads, TwoWindowsOf<W>(b)));
                previous = next;
            }
        }
    }
    for (; x + 32 <= width; x += 32) {
        _mm_prefetch(reinterpret_cast<const char*>(s + 4 * x + kSourcePrefetchBytes), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(s + 4 * x + 64 + kSourcePrefetchBytes), _MM_HINT_T0);
        const __m512i a = _mm512_loadu_si512(s + 4 * x);
        const __m512i b = _mm512_loadu_si512(s + 4 * x + 64);
        const __m512i out = _mm512_permutex2var_epi8(TwoWindowsOf<W>(a), heads, TwoWindowsOf<W>(b));
        if constexpr (Stream) _mm512_stream_si512(reinterpret_cast<__m512i*>(d + 2 * x), out);
        else _mm512_storeu_si512(d + 2 * x, out);
    }
    if (x < width) masked(x, width - x);
    return width;
}

// A table of 256 32-bit values as four planes of its bytes, lowest first.
struct PalettePlanes {
    alignas(64) std::uint8_t Bytes[4][256];
};

// 8-bit indices through a table of 256 32-bit values, sixty-four at a time,
// with the table held in registers: each plane of its bytes is looked up by
// two two-register byte permutes (one for each half of the indices, chosen
// by the index's top bit), and the four planes' bytes are then woven into
// pixels by two more permutes and a blend for every sixteen. As in the
// 16-bit rows, the destination is brought to a 64-byte boundary first and
// the row's ends are done by masked steps.
// The loops over planes and sixteens are unrolled so that the tables,
// planes and pixels stay in registers: left as loops, they went through
// the stack and the row took half as long again.
template <bool Stream>
VUDAV_AVX512_ROWS int PaletteRowAvx512(const std::uint8_t* s, std::uint8_t* d, int width, const PalettePlanes* planes) {
    __m512i t[4][4];
#pragma GCC unroll 4
    for (int n = 0; n < 4; ++n)
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) t[n][q] = _mm512_load_si512(planes->Bytes[n] + 64 * q);
    // Pixel k of a sixteen: bytes 0 and 2 from the first register of a
    // pair of planes, 1 and 3 from the second.
    alignas(64) static constexpr std::uint8_t kWeave[64] = {
        0,  64, 0,  64, 1,  65, 1,  65, 2,  66, 2,  66, 3,  67, 3,  67, 4,  68, 4,  68, 5,  69,
        5,  69, 6,  70, 6,  70, 7,  71, 7,  71, 8,  72, 8,  72, 9,  73, 9,  73, 10, 74, 10, 74,
        11, 75, 11, 75, 12, 76, 12, 76, 13, 77, 13, 77, 14, 78, 14, 78, 15, 79, 15, 79};
    const __m512i weave = _mm512_load_si512(kWeave);
    const __mmask64 upperPair = 0xCCCCCCCCCCCCCCCCull;  // bytes 2 and 3 of each pixel
    const auto step = [&](int x, __mmask64 m) VUDAV_AVX512_ROWS {
        const __m512i indices = _mm512_maskz_loadu_epi8(m, s + x);
        const __mmask64 high = _mm512_movepi8_mask(indices);
        __m512i plane[4];
#pragma GCC unroll 4
        for (int n = 0; n < 4; ++n) {
            const __m512i low = _mm512_permutex2var_epi8(t[n][0], indices, t[n][1]);
            const __m512i upper = _mm512_permutex2var_epi8(t[n][2], indices, t[n][3]);
            plane[n] = _mm512_mask_blend_epi8(high, low, upper);
        }
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            const __m512i at = _mm512_add_epi8(weave, _mm512_set1_epi8(static_cast<char>(16 * r)));
            const __m512i pixels = _mm512_mask_blend_epi8(upperPair, _mm512_permutex2var_epi8(plane[0], at, plane[1]),
                                                          _mm512_permutex2var_epi8(plane[2], at, plane[3]));
            const __mmask16 part = static_cast<__mmask16>(m >> (16 * r));
            if (part == 0xFFFF) {
                if constexpr (Stream) _mm512_stream_si512(reinterpret_cast<__m512i*>(d + 4 * x + 64 * r), pixels);
                else _mm512_storeu_si512(d + 4 * x + 64 * r, pixels);
            } else {
                _mm512_mask_storeu_epi32(d + 4 * x + 64 * r, part, pixels);
            }
        }
    };
    const auto first = [](int n) { return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1; };
    int x = 0;
    if ((reinterpret_cast<std::uintptr_t>(d) & 3) == 0) {
        const int head = static_cast<int>(((0 - reinterpret_cast<std::uintptr_t>(d)) & 63) / 4);
        x = head < width ? head : width;
        if (x > 0) step(0, first(x));
    }
    for (; x + 64 <= width; x += 64) step(x, ~__mmask64{0});
    if (x < width) step(x, first(width - x));
    return width;
}

// Eight 24-bit pixels spread to one 32-bit lane each by `spread`. Each half
// reads 16 bytes for its 12, so a row loop stops while the row has 4 bytes
// beyond the block.
__attribute__((target("avx2"), always_inline)) inline __m256i EightRgb8(const std::uint8_t* s, __m256i spread) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
    return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), spread);
}

// 24-bit R8G8B8 to A8R8G8B8 with a key colour, eight pixels at a time:
// alpha 0 where the colour is the key, else 255.
__attribute__((target("avx2"))) int Rgb8ToArgb8KeyRowAvx2(const std::uint8_t* s, std::uint8_t* d, int width,
                                                         std::uint32_t key) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i keys = _mm256_set1_epi32(static_cast<int>(key));
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 10 <= width; x += 8) {
        const __m256i rgb = EightRgb8(s + 3 * x, spread);
        const __m256i alpha = _mm256_andnot_si256(_mm256_cmpeq_epi32(rgb, keys), opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), _mm256_or_si256(rgb, alpha));
    }
    return x;
}

// R5G6B5 to X8R8G8B8, a whole row thirty-two pixels a step, worked as the
// 256-bit row does: blue and green placed in 16-bit lanes as the low half
// of each result, red as the high half, the two interleaved. The 64-bit
// quarters are put in the order the in-lane unpacks need first. The
// destination is brought to a 64-byte boundary first (when whole pixels
// reach one), and the pixels before it and after the last whole step are
// done by masked steps.
template <bool Stream>
VUDAV_AVX512_ROWS int R565ToXrgb8RowAvx512(const std::uint8_t* s, std::uint8_t* d, int width) {
    const __m512i order = _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7);
    const __m512i blueMask = _mm512_set1_epi16(0x00F8), greenMask = _mm512_set1_epi16(static_cast<short>(0xFC00));
    const auto halves = [&](__m512i pixels, __m512i* first, __m512i* second) VUDAV_AVX512_ROWS {
        // (The masked form with every lane selected, as in the 16-bit rows.)
        const __m512i v = _mm512_maskz_permutexvar_epi64(0xFF, order, pixels);
        const __m512i low = _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi16(v, 3), blueMask),
                                            _mm512_and_si512(_mm512_slli_epi16(v, 5), greenMask));
        const __m512i high = _mm512_and_si512(_mm512_srli_epi16(v, 8), blueMask);
        *first = _mm512_unpacklo_epi16(low, high);
        *second = _mm512_unpackhi_epi16(low, high);
    };
    const auto masked = [&](int x, int n) VUDAV_AVX512_ROWS {
        const __mmask32 m = n >= 32 ? ~__mmask32{0} : (__mmask32{1} << n) - 1;
        __m512i first, second;
        halves(_mm512_maskz_loadu_epi16(m, s + 2 * x), &first, &second);
        _mm512_mask_storeu_epi32(d + 4 * x, static_cast<__mmask16>(m), first);
        _mm512_mask_storeu_epi32(d + 4 * x + 64, static_cast<__mmask16>(m >> 16), second);
    };
    int x = 0;
    if ((reinterpret_cast<std::uintptr_t>(d) & 3) == 0) {
        const int head = static_cast<int>(((0 - reinterpret_cast<std::uintptr_t>(d)) & 63) / 4);
        x = head < width ? head : width;
        if (x > 0) masked(0, x);
    }
    for (; x + 32 <= width; x += 32) {
        _mm_prefetch(reinterpret_cast<const char*>(s + 2 * x + kSourcePrefetchBytes), _MM_HINT_T0);
        __m512i first, second;
        halves(_mm512_loadu_si512(s + 2 * x), &first, &second);
        if constexpr (Stream) {
            _mm512_stream_si512(reinterpret_cast<__m512i*>(d + 4 * x), first);
            _mm512_stream_si512(reinterpret_cast<__m512i*>(d + 4 * x + 64), second);
        } else {
            _mm512_storeu_si512(d + 4 * x, first);
            _mm512_storeu_si512(d + 4 * x + 64, second);
        }
    }
    if (x < width) masked(x, width - x);
    return width;
}

// 24-bit colour to 32-bit, a whole row sixteen pixels a step: one byte
// permute spreads the 48 bytes of a step to 64 (the fourth byte of each
// pixel zero; with `Reverse` the first and third swapped too). Without
// `Keyed` every pixel is then made opaque; with it, a compare finds the key
// colour and a masked OR makes every other pixel opaque. The destination
// is brought to a 64-byte boundary first (when whole pixels reach one); the
// pixels before it, and the last ones, whose full 64-byte read would pass
// the row, are done by masked steps.
template <bool Keyed, bool Reverse, bool Stream>
VUDAV_AVX512_ROWS int Rgb8To32RowAvx512(const std::uint8_t* s, std::uint8_t* d, int width, std::uint32_t key) {
    alignas(64) static constexpr std::uint8_t kSpread[2][64] = {
        {0,  1,  2,  0, 3,  4,  5,  0, 6,  7,  8,  0, 9,  10, 11, 0, 12, 13, 14, 0, 15, 16,
         17, 0,  18, 19, 20, 0, 21, 22, 23, 0, 24, 25, 26, 0, 27, 28, 29, 0, 30, 31, 32, 0,
         33, 34, 35, 0,  36, 37, 38, 0, 39, 40, 41, 0, 42, 43, 44, 0, 45, 46, 47, 0},
        {2,  1,  0,  0, 5,  4,  3,  0, 8,  7,  6,  0, 11, 10, 9,  0, 14, 13, 12, 0, 17, 16,
         15, 0,  20, 19, 18, 0, 23, 22, 21, 0, 26, 25, 24, 0, 29, 28, 27, 0, 32, 31, 30, 0,
         35, 34, 33, 0,  38, 37, 36, 0, 41, 40, 39, 0, 44, 43, 42, 0, 47, 46, 45, 0}};
    const __m512i spread = _mm512_load_si512(kSpread[Reverse ? 1 : 0]);
    const __m512i keys = _mm512_set1_epi32(static_cast<int>(key));
    const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __mmask64 colourBytes = 0x7777777777777777ull;
    const auto convert = [&](__m512i bytes) VUDAV_AVX512_ROWS {
        const __m512i rgb = _mm512_maskz_permutexvar_epi8(colourBytes, spread, bytes);
        if constexpr (Keyed) return _mm512_mask_or_epi32(rgb, _mm512_cmpneq_epi32_mask(rgb, keys), rgb, opaque);
        else return _mm512_or_si512(rgb, opaque);
    };
    // Up to sixteen pixels from x, reading and writing only theirs.
    const auto masked = [&](int x, int n) VUDAV_AVX512_ROWS {
        const __mmask64 in = (__mmask64{1} << (3 * n)) - 1;
        const __mmask16 out = static_cast<__mmask16>((1u << n) - 1);
        _mm512_mask_storeu_epi32(d + 4 * x, out, convert(_mm512_maskz_loadu_epi8(in, s + 3 * x)));
    };
    int x = 0;
    if ((reinterpret_cast<std::uintptr_t>(d) & 3) == 0) {
        const int head = static_cast<int>(((0 - reinterpret_cast<std::uintptr_t>(d)) & 63) / 4);
        x = head < width ? head : width;
        if (x > 0) masked(0, x);
    }
    // A whole step reads 64 bytes for its 48: it stops while 16 more
    // bytes of the row are left.
    const std::int64_t sourceBytes = std::int64_t{3} * width;
    for (; 3 * static_cast<std::int64_t>(x) + 64 <= sourceBytes; x += 16) {
        const __m512i out = convert(_mm512_loadu_si512(s + 3 * x));
        if constexpr (Stream) _mm512_stream_si512(reinterpret_cast<__m512i*>(d + 4 * x), out);
        else _mm512_storeu_si512(d + 4 * x, out);
    }
    for (; x < width; x += 16) masked(x, width - x < 16 ? width - x : 16);
    return width;
}

// 24-bit colour to 32-bit with an opaque fourth byte, eight pixels at a
// time; `reverse` swaps the first and third byte of each pixel, for a
// destination whose red sits at the other end from the source's.
template <bool Stream>
__attribute__((target("avx2"))) int Rgb8To32RowAvx2(const std::uint8_t* s, std::uint8_t* d, int width, bool reverse) {
    const __m256i spread =
        reverse ? _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                                   2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                : _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                   0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 10 <= width; x += 8) Store32<Stream>(d + 4 * x, _mm256_or_si256(EightRgb8(s + 3 * x, spread), opaque));
    return x;
}

// 8-bit indices through a table of 256 destination values (32-bit, or
// 16-bit ones held in 32-bit entries), sixteen pixels at a time by gathers.
template <int DstBytes, bool Stream>
__attribute__((target("avx2"))) int PaletteRowAvx2(const std::uint8_t* s, std::uint8_t* d, int width,
                                                  const std::uint32_t* table) {
    const int* entries = reinterpret_cast<const int*>(table);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m256i lo = _mm256_i32gather_epi32(entries, _mm256_cvtepu8_epi32(indices), 4);
        const __m256i hi = _mm256_i32gather_epi32(entries, _mm256_cvtepu8_epi32(_mm_unpackhi_epi64(indices, indices)), 4);
        if constexpr (DstBytes == 4) {
            Store32<Stream>(d + 4 * x, lo);
            Store32<Stream>(d + 4 * x + 32, hi);
        } else {
            // The entries fit 16 bits, so the saturating pack keeps them.
            Store32<Stream>(d + 2 * x, _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8));
        }
    }
    return x;
}
#endif

void CopyRows(const Blt& b, int bytesPerPixel) {
    const std::size_t rowBytes = static_cast<std::size_t>(b.width) * bytesPerPixel;
    // Rows end to end in both images are one block: one copy in place of a
    // call a row, when the two blocks do not overlap (where they do, the
    // rows are moved one by one as before, in the same order).
    if (b.height > 1 && static_cast<std::size_t>(b.srcPitch) == rowBytes &&
        static_cast<std::size_t>(b.dstPitch) == rowBytes) {
        const std::size_t bytes = rowBytes * static_cast<std::size_t>(b.height);
        const std::uintptr_t dst = reinterpret_cast<std::uintptr_t>(b.dst), src = reinterpret_cast<std::uintptr_t>(b.src);
        if (dst + bytes <= src || src + bytes <= dst) {
            std::memcpy(b.dst, b.src, bytes);
            return;
        }
    }
    for (int y = 0; y < b.height; ++y) {
        std::memmove(b.dst + static_cast<std::ptrdiff_t>(y) * b.dstPitch,
                     b.src + static_cast<std::ptrdiff_t>(y) * b.srcPitch, rowBytes);
    }
}

// Bytes one pixel of the general path reads or writes for a mask format.
int AccessBytes(const COLOR_FORMAT& f) {
    if (IsChannelFormat(f)) return f.BytesPerPixel;
    switch (f.Depth) {
        case 8: return 1;
        case 24: return 3;
        case 32: return 4;
        default: return 2;
    }
}

// ---- Colour helpers for the fast loops ------------------------------------

inline std::uint32_t To565(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
}
inline std::uint32_t To555(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
}
inline std::uint32_t To5551(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1;
}
// A byte-order aware 32-bit pixel: red in bits 16-23 unless the destination
// keeps red in the low byte.
inline std::uint32_t To32(bool redLow, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return redLow ? a << 24 | b << 16 | g << 8 | r : a << 24 | r << 16 | g << 8 | b;
}
inline std::uint32_t ToNarrow16(bool x1555, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return x1555 ? To555(r, g, b) : To565(r, g, b);
}

// ---- Width change of the general path -------------------------------------

inline std::uint32_t ChangeWidth(std::uint32_t v, int from, int to) {
    if (from == to || from <= 0) return v;
    if (to <= 0) return 0;  // a channel of no bits keeps none of the value
    if (to < from) return v >> (from - to);
    const int k = to - from;
    const std::uint64_t fromMax = (std::uint64_t{1} << from) - 1;
    const std::uint64_t kMax = (std::uint64_t{1} << k) - 1;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(v) << k) + v * kMax / fromMax);
}

std::uint8_t FloatToByte(float v) {
    if (v > 1.0f) return 255;
    if (v > 0.0f) return static_cast<std::uint8_t>(TruncateToInt32(static_cast<double>(v) * 255.0));
    return 0;
}

std::uint16_t FloatToWord(float v) {
    if (v > 1.0f) return 0xFFFF;
    if (v > 0.0f) return static_cast<std::uint16_t>(TruncateToInt32(static_cast<double>(v) * 65535.0));
    return 0;
}

// Channel formats take the A8R8G8B8 masks for the integer steps; the
// caller has noted their channel layout before.
void DescribeAsARGB8(COLOR_FORMAT* f) {
    InitARGB8ColorFormat(f);
    f->UnusedShift = 0;
    f->UnusedWidth = 0;
}

struct GeneralArgs {
    COLOR_FORMAT dst, src, alpha;
    bool alphaImage;  // use the alpha image
    bool tta;
    std::uint32_t transparentColor;
    bool colorZero, redIsAlpha;
};

// The general path between two integer layouts, with every per-blit choice
// made once: channel widths become lookup tables where the source channel has
// at most 8 bits, and the pixel sizes become constants.
struct IntegerPlan {
    std::uint32_t srcMask[4];
    int srcShift[4];
    int dstShift[4];
    bool palette;
    const COLOR_FORMAT* src;
    // Alpha: 0 key test, 1 alpha image, 2 source alpha, 3 full.
    int alphaMode;
    bool redIsAlpha, colorZero;
    std::uint32_t keyR, keyG, keyB, fullAlpha, dstAlphaMask;
    const COLOR_FORMAT* alphaFormat;
    int alphaAccess;
    // Width conversion per channel: from -> to, with a table when from <= 8.
    int from[4], to[4];
    bool convert[4];
    std::uint32_t table[4][256];
    std::uint32_t orMask;
    int dstDepth;
};

inline std::uint32_t ConvertChannel(const IntegerPlan& p, int c, std::uint32_t v) {
    if (!p.convert[c]) return v;
    return p.from[c] <= 8 ? p.table[c][v & 0xFF] : ChangeWidth(v, p.from[c], p.to[c]);
}

template <int SrcBytes, int DstBytes>
void RunIntegerGeneral(const Blt& b, const IntegerPlan& p) {
    for (int y = 0; y < b.height; ++y) {
        const std::uint8_t* srow = b.src + static_cast<std::ptrdiff_t>(y) * b.srcPitch;
        std::uint8_t* drow = b.dst + static_cast<std::ptrdiff_t>(y) * b.dstPitch;
        const std::uint8_t* arow = p.alphaMode == 1 ? b.alpha + static_cast<std::ptrdiff_t>(y) * b.alphaPitch : nullptr;
        for (int x = 0; x < b.width; ++x) {
            std::uint32_t value = Load(srow + x * SrcBytes, SrcBytes);
            if (p.palette) value = PaletteValue(*p.src, value);
            std::uint32_t r = (value & p.srcMask[0]) >> p.srcShift[0];
            std::uint32_t g = (value & p.srcMask[1]) >> p.srcShift[1];
            std::uint32_t bl = (value & p.srcMask[2]) >> p.srcShift[2];
            std::uint32_t al;
            switch (p.alphaMode) {
                case 0: al = (r == p.keyR && g == p.keyG && bl == p.keyB) ? 0 : p.fullAlpha; break;
                case 1: {
                    std::uint32_t av = Load(arow + static_cast<std::ptrdiff_t>(x) * p.alphaAccess, p.alphaAccess);
                    if (p.alphaFormat->Depth == 8) av = PaletteValue(*p.alphaFormat, av);
                    al = ChannelValue(av, p.alphaFormat->RedMask, p.alphaFormat->RedShift);
                    break;
                }
                case 2: al = p.dstAlphaMask == 0 ? 0 : (value & p.srcMask[3]) >> p.srcShift[3]; break;
                default: al = p.fullAlpha; break;
            }
            if (p.redIsAlpha && p.alphaMode != 0) al = r;
            r = ConvertChannel(p, 0, r);
            g = ConvertChannel(p, 1, g);
            bl = ConvertChannel(p, 2, bl);
            al = ConvertChannel(p, 3, al);
            if (p.colorZero) r = g = bl = 0;
            // Shifts of up to 32 (planned so): one of 32 puts nothing.
            const std::uint32_t out = static_cast<std::uint32_t>(
                std::uint64_t{al} << p.dstShift[3] | std::uint64_t{bl} << p.dstShift[2] |
                std::uint64_t{g} << p.dstShift[1] | std::uint64_t{r} << p.dstShift[0]);
            Store(drow + x * DstBytes, out | p.orMask, DstBytes);
        }
    }
}

template <int SrcBytes>
void RunIntegerGeneralTo(const Blt& b, const IntegerPlan& p) {
    switch (p.dstDepth) {
        case 32: RunIntegerGeneral<SrcBytes, 4>(b, p); break;
        case 24: RunIntegerGeneral<SrcBytes, 3>(b, p); break;
        case 8: RunIntegerGeneral<SrcBytes, 1>(b, p); break;
        default: RunIntegerGeneral<SrcBytes, 2>(b, p); break;
    }
}

int RunGeneral(const Blt& b, GeneralArgs& a) {
    COLOR_FORMAT& sf = a.src;
    COLOR_FORMAT& df = a.dst;
    const bool srcFloat = IsChannelFormat(sf) && sf.IsFloat;
    const bool srcWide = IsChannel16(sf);
    const bool srcBytes = IsChannelFormat(sf) && !sf.IsFloat && sf.ChannelBits == 8;
    const bool dstFloat = IsChannelFormat(df) && df.IsFloat;
    const bool dstWide = IsChannel16(df);
    const bool dstBytes = IsChannelFormat(df) && !df.IsFloat && df.ChannelBits == 8;
    const int srcChannels = sf.ChannelCount, srcChannelBits = sf.ChannelBits;
    const int dstChannels = df.ChannelCount, dstChannelBits = df.ChannelBits;
    const int srcAccess = AccessBytes(sf);
    const int dstAccess = AccessBytes(df);
    const int srcStep = IsChannelFormat(sf) ? sf.BytesPerPixel : srcAccess;
    const int dstStep = IsChannelFormat(df) ? df.BytesPerPixel : dstAccess;
    const int alphaAccess = a.alphaImage ? AccessBytes(a.alpha) : 0;

    if (srcFloat || srcWide || dstFloat || dstWide) {
        a.tta = false;
        a.alphaImage = false;
    }
    if (srcFloat || srcWide || srcBytes) DescribeAsARGB8(&sf);
    if (dstFloat || dstWide) DescribeAsARGB8(&df);

    const bool dstAlpha = df.AlphaMask != 0 || (dstBytes && dstChannels >= 4);
    const bool srcAlpha = sf.AlphaMask != 0;
    // Byte channels have no masks: every component is brought to 8 bits.
    const int dstAlphaWidth = dstBytes ? 8 : df.AlphaWidth;

    // Components of the transparent colour as the source stores it.
    std::uint32_t keyR = 0, keyG = 0, keyB = 0;
    if (a.tta) {
        std::uint32_t key = PackColorForFormat(&sf, (a.transparentColor >> 16) & 0xFF,
                                               (a.transparentColor >> 8) & 0xFF, a.transparentColor & 0xFF, 255);
        if (sf.Depth == 8) key = PaletteValue(sf, key);
        keyR = ChannelValue(key, sf.RedMask, sf.RedShift);
        keyG = ChannelValue(key, sf.GreenMask, sf.GreenShift);
        keyB = ChannelValue(key, sf.BlueMask, sf.BlueShift);
    }
    const bool widthChange = sf.RedWidth != df.RedWidth || sf.GreenWidth != df.GreenWidth ||
                             (a.alphaImage && a.alpha.RedWidth != df.AlphaWidth);
    const std::uint32_t fullAlpha = dstBytes ? 0xFFu : df.AlphaShift < 32 ? df.AlphaMask >> df.AlphaShift : 0;

    if (!srcFloat && !srcWide && !srcBytes && !dstFloat && !dstWide && !dstBytes) {
        IntegerPlan p{};
        const std::uint32_t srcMasks[4] = {sf.RedMask, sf.GreenMask, sf.BlueMask, sf.AlphaMask};
        const int srcShifts[4] = {sf.RedShift, sf.GreenShift, sf.BlueShift, sf.AlphaShift};
        const int dstShifts[4] = {df.RedShift, df.GreenShift, df.BlueShift, df.AlphaShift};
        const int srcWidths[4] = {sf.RedWidth, sf.GreenWidth, sf.BlueWidth, sf.AlphaWidth};
        const int dstWidths[4] = {df.RedWidth, df.GreenWidth, df.BlueWidth, df.AlphaWidth};
        for (int c = 0; c < 4; ++c) {
            // A channel of no bits at shift 32 reads as 0 and puts nothing.
            const bool srcOut = srcShifts[c] >= 32;
            p.srcMask[c] = srcOut ? 0 : srcMasks[c];
            p.srcShift[c] = srcOut ? 0 : srcShifts[c];
            p.dstShift[c] = dstShifts[c] < 32 ? dstShifts[c] : 32;
        }
        p.palette = sf.Depth == 8;
        p.src = &sf;
        p.alphaMode = dstAlpha && a.tta ? 0 : a.alphaImage ? 1 : srcAlpha ? 2 : 3;
        p.redIsAlpha = a.redIsAlpha;
        p.colorZero = a.colorZero;
        p.keyR = keyR;
        p.keyG = keyG;
        p.keyB = keyB;
        p.fullAlpha = fullAlpha;
        p.dstAlphaMask = df.AlphaMask;
        p.alphaFormat = &a.alpha;
        p.alphaAccess = alphaAccess;
        for (int c = 0; c < 3; ++c) {
            p.from[c] = srcWidths[c];
            p.to[c] = dstWidths[c];
            p.convert[c] = widthChange && srcMasks[c] != 0 && srcWidths[c] != dstWidths[c];
        }
        // Alpha arrives in the width of wherever it came from.
        int alphaFrom = df.AlphaWidth;
        if (p.alphaMode == 1 && a.alpha.RedMask != 0) alphaFrom = a.alpha.RedWidth;
        if (p.alphaMode == 2) alphaFrom = sf.AlphaWidth;
        if (p.redIsAlpha && p.alphaMode != 0) alphaFrom = df.AlphaWidth;
        p.from[3] = alphaFrom;
        p.to[3] = df.AlphaWidth;
        p.convert[3] = df.AlphaMask != 0 && alphaFrom > 0 && alphaFrom != df.AlphaWidth;
        for (int c = 0; c < 4; ++c) {
            if (!p.convert[c] || p.from[c] > 8) continue;
            for (std::uint32_t v = 0; v < 256; ++v) p.table[c][v] = ChangeWidth(v, p.from[c], p.to[c]);
        }
        p.dstDepth = df.Depth;
        p.orMask = df.Depth == 32 || (df.Depth != 24 && df.Depth != 8) ? df.UnusedMask : 0;
        switch (srcAccess) {
            case 1: RunIntegerGeneralTo<1>(b, p); break;
            case 2: RunIntegerGeneralTo<2>(b, p); break;
            case 3: RunIntegerGeneralTo<3>(b, p); break;
            default: RunIntegerGeneralTo<4>(b, p); break;
        }
        return 0;
    }

    for (int y = 0; y < b.height; ++y) {
        const std::uint8_t* srow = b.src + static_cast<std::ptrdiff_t>(y) * b.srcPitch;
        std::uint8_t* drow = b.dst + static_cast<std::ptrdiff_t>(y) * b.dstPitch;
        const std::uint8_t* arow = a.alphaImage ? b.alpha + static_cast<std::ptrdiff_t>(y) * b.alphaPitch : nullptr;
        for (int x = 0; x < b.width; ++x) {
            const std::uint8_t* sp = srow + static_cast<std::ptrdiff_t>(x) * srcStep;
            std::uint8_t* dp = drow + static_cast<std::ptrdiff_t>(x) * dstStep;

            float fc[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            std::uint32_t wc[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
            std::uint32_t value = 0;
            if (srcFloat) {
                for (int n = 0; n < srcChannels && n < 4; ++n) {
                    if (srcChannelBits == 16) {
                        std::uint16_t h;
                        std::memcpy(&h, sp + 2 * n, 2);
                        fc[n] = h == 0 ? 0.0f : ConvertFloat16ToFloat32(h);
                    } else if (srcChannelBits == 32) {
                        std::memcpy(&fc[n], sp + 4 * n, 4);
                    }
                }
            } else if (srcWide) {
                for (int n = 0; n < srcChannels && n < 4; ++n) wc[n] = Load(sp + 2 * n, 2);
            } else if (srcBytes) {
                // Byte channels read the way the grey fast loops write them:
                // a missing alpha is the grey value (one channel) or the
                // second channel (two); three channels get full alpha.
                const std::uint32_t c0 = sp[0];
                const std::uint32_t c1 = srcChannels >= 2 ? sp[1] : c0;
                const std::uint32_t c2 = srcChannels >= 3 ? sp[2] : c0;
                const std::uint32_t c3 = srcChannels >= 4 ? sp[3] : srcChannels == 3 ? 0xFFu : c1;
                value = c3 << 24 | c0 << 16 | c1 << 8 | c2;
            } else {
                value = Load(sp, srcAccess);
                if (sf.Depth == 8) value = PaletteValue(sf, value);
            }

            if (dstFloat || dstWide) {
                for (int n = 0; n < dstChannels && n < 4; ++n) {
                    const std::uint32_t masks[4] = {sf.RedMask, sf.GreenMask, sf.BlueMask, sf.AlphaMask};
                    const int shifts[4] = {sf.RedShift, sf.GreenShift, sf.BlueShift, sf.AlphaShift};
                    const std::uint32_t m = ChannelValue(masks[n], masks[n], shifts[n]);
                    const std::uint32_t c = ChannelValue(value, masks[n], shifts[n]);
                    if (dstFloat) {
                        float out;
                        if (srcFloat) out = fc[n];
                        else if (srcWide) out = static_cast<float>(wc[n] / 65535.0);
                        else out = m == 0 ? 1.0f : static_cast<float>(static_cast<double>(c) / m);
                        if (dstChannelBits == 32) {
                            std::memcpy(dp + 4 * n, &out, 4);
                        } else {
                            Store(dp + 2 * n, ConvertFloat32ToFloat16(out), 2);
                        }
                    } else {
                        std::uint32_t out;
                        if (srcFloat) out = FloatToWord(fc[n]);
                        else if (srcWide) out = wc[n];
                        else out = m == 0 ? 0xFFFFu : static_cast<std::uint32_t>(static_cast<std::uint64_t>(c) * 0xFFFF / m);
                        Store(dp + 2 * n, out, 2);
                    }
                }
                continue;
            }

            if (srcFloat) {
                value = static_cast<std::uint32_t>(FloatToByte(fc[3])) << 24 |
                        static_cast<std::uint32_t>(FloatToByte(fc[0])) << 16 |
                        static_cast<std::uint32_t>(FloatToByte(fc[1])) << 8 | FloatToByte(fc[2]);
            } else if (srcWide) {
                value = (wc[3] >> 8) << 24 | (wc[0] >> 8) << 16 | (wc[1] >> 8) << 8 | (wc[2] >> 8);
            }

            std::uint32_t r = ChannelValue(value, sf.RedMask, sf.RedShift);
            std::uint32_t g = ChannelValue(value, sf.GreenMask, sf.GreenShift);
            std::uint32_t bl = ChannelValue(value, sf.BlueMask, sf.BlueShift);
            std::uint32_t al;
            int alphaFrom;  // width the alpha value is in
            if (dstAlpha && a.tta) {
                al = (r == keyR && g == keyG && bl == keyB) ? 0 : fullAlpha;
                alphaFrom = dstAlphaWidth;
            } else if (a.alphaImage) {
                std::uint32_t av = Load(arow + static_cast<std::ptrdiff_t>(x) * alphaAccess, alphaAccess);
                if (a.alpha.Depth == 8) av = PaletteValue(a.alpha, av);
                al = ChannelValue(av, a.alpha.RedMask, a.alpha.RedShift);
                alphaFrom = a.alpha.RedMask != 0 ? a.alpha.RedWidth : dstAlphaWidth;
            } else if (srcAlpha) {
                al = !dstAlpha ? 0 : ChannelValue(value, sf.AlphaMask, sf.AlphaShift);
                alphaFrom = sf.AlphaWidth;
            } else {
                al = fullAlpha;
                alphaFrom = dstAlphaWidth;
            }
            if (a.redIsAlpha && !(dstAlpha && a.tta)) {
                al = r;
                alphaFrom = dstAlphaWidth;  // taken as read
            }
            if (dstBytes) {
                r = ChangeWidth(r, sf.RedWidth, 8);
                g = ChangeWidth(g, sf.GreenWidth, 8);
                bl = ChangeWidth(bl, sf.BlueWidth, 8);
            } else if (widthChange) {
                if (sf.RedMask != 0) r = ChangeWidth(r, sf.RedWidth, df.RedWidth);
                if (sf.GreenMask != 0) g = ChangeWidth(g, sf.GreenWidth, df.GreenWidth);
                if (sf.BlueMask != 0) bl = ChangeWidth(bl, sf.BlueWidth, df.BlueWidth);
            }
            if (dstAlpha) al = ChangeWidth(al, alphaFrom, dstAlphaWidth);
            if (a.colorZero) r = g = bl = 0;

            if (dstBytes) {
                const std::uint32_t c[4] = {r, g, bl, al};
                for (int n = 0; n < dstChannels && n < 4; ++n) dp[n] = static_cast<std::uint8_t>(c[n]);
                continue;
            }
            std::uint32_t out = ChannelPlaced(al, df.AlphaShift) | ChannelPlaced(bl, df.BlueShift) |
                                ChannelPlaced(g, df.GreenShift) | ChannelPlaced(r, df.RedShift);
            switch (df.Depth) {
                case 32: Store(dp, out | df.UnusedMask, 4); break;
                case 24: Store(dp, out, 3); break;
                case 8: Store(dp, out, 1); break;
                default: Store(dp, out | df.UnusedMask, 2); break;
            }
        }
    }
    return 0;
}

// ---- Fast loops -----------------------------------------------------------

// Calls f with std::true_type or std::false_type, so that a choice made once
// per blit becomes a constant inside the pixel loop.
template <class F>
void WithBool(bool value, F f) {
    if (value) f(std::true_type{});
    else f(std::false_type{});
}

// An 8-bit index image through a table of 256 destination values.
template <int DstBytes>
void PaletteLoop(const Blt& b, const std::uint32_t (&table)[256]) {
    const int width = b.width, height = b.height;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* __restrict s = b.src + static_cast<std::ptrdiff_t>(y) * b.srcPitch;
        std::uint8_t* __restrict d = b.dst + static_cast<std::ptrdiff_t>(y) * b.dstPitch;
        for (int x = 0; x < width; ++x) Store(d + x * DstBytes, table[s[x]], DstBytes);
    }
}

void RunPalette(const Blt& b, int dstBytes, const std::uint32_t (&table)[256]) {
#if VUDAV_CONVERT_AVX2_ROWS
    const std::uint32_t* entries = table;
    const auto one = [entries](std::uint32_t i) { return entries[i]; };
    if (dstBytes == 4 && UseAvx512Rows()) {
        PalettePlanes planes;
        for (int i = 0; i < 256; ++i)
            for (int n = 0; n < 4; ++n) planes.Bytes[n][i] = static_cast<std::uint8_t>(table[i] >> (8 * n));
        const PalettePlanes* p = &planes;
        RunAvx512Rows<1, 4>(
            b, [p](const std::uint8_t* s, std::uint8_t* d, int w) { return PaletteRowAvx512<false>(s, d, w, p); },
            [p](const std::uint8_t* s, std::uint8_t* d, int w) { return PaletteRowAvx512<true>(s, d, w, p); }, one);
        return;
    }
    if (UseAvx2Rows()) {
        WithBool(dstBytes == 2, [&](auto Narrow) {
            constexpr int bytes = decltype(Narrow)::value ? 2 : 4;
            RunAvx2Rows<1, bytes>(
                b,
                [entries](const std::uint8_t* s, std::uint8_t* d, int w) { return PaletteRowAvx2<bytes, false>(s, d, w, entries); },
                [entries](const std::uint8_t* s, std::uint8_t* d, int w) { return PaletteRowAvx2<bytes, true>(s, d, w, entries); },
                one);
        });
        return;
    }
#endif
    if (dstBytes == 2) PaletteLoop<2>(b, table);
    else PaletteLoop<4>(b, table);
}

// Three 5-bit colour fields, blue starting at bit Low (X1R5G5B5: 0,
// R5G5B5X1: 1), into A4R4G4B4 or opaque 32-bit colour; false for any other
// destination.
template <int Low>
bool From555Fields(const Blt& b, const COLOR_FORMAT& df) {
    if (IsA4R4G4B4(df)) {
        Loop<2, 2>(b, [](std::uint32_t v) {
            return 0xF000u | ((v >> (11 + Low)) & 0xF) << 8 | ((v >> (6 + Low)) & 0xF) << 4 | ((v >> (1 + Low)) & 0xF);
        });
        return true;
    }
    if (IsA8R8G8B8(df) || IsA8B8G8R8(df)) {
        WithBool(IsA8B8G8R8(df), [&](auto RedLow) {
            Loop<2, 4>(b, [](std::uint32_t v) {
                return To32(decltype(RedLow)::value, ((v >> (10 + Low)) & 0x1F) << 3, ((v >> (5 + Low)) & 0x1F) << 3,
                            ((v >> Low) & 0x1F) << 3, 0xFF);
            });
        });
        return true;
    }
    return false;
}

bool FastLoop(const Blt& b, const COLOR_FORMAT& sf, const COLOR_FORMAT& df) {
    // Grey and two-channel byte images.
    if (IsChannel8(sf, 1)) {
        if (IsChannel8(df, 1)) { CopyRows(b, 1); return true; }
        if (IsChannel8(df, 2)) { Loop<1, 2>(b, [](std::uint32_t v) { return v | v << 8; }); return true; }
        if (IsRGB32(df)) { Loop<1, 4>(b, [](std::uint32_t v) { return v * 0x01010101u; }); return true; }
        return false;
    }
    if (IsChannel8(sf, 2)) {
        if (IsChannel8(df, 2)) { CopyRows(b, 2); return true; }
        if (IsRGB32(df)) { Loop<2, 4>(b, [](std::uint32_t v) { return v | v << 16; }); return true; }
        return false;
    }
    if (IsP8(sf)) {
        std::uint32_t table[256];
        int dstBytes = 4;
        if (Is565Or555(df)) {
            const bool x1 = IsX1R5G5B5(df);
            for (int i = 0; i < 256; ++i) {
                const std::uint32_t e = PaletteValue(sf, static_cast<std::uint32_t>(i));
                table[i] = ToNarrow16(x1, (e >> 16) & 0xFF, (e >> 8) & 0xFF, e & 0xFF);
            }
            dstBytes = 2;
        } else if (IsX8R8G8B8(df)) {
            for (int i = 0; i < 256; ++i) table[i] = PaletteValue(sf, static_cast<std::uint32_t>(i)) | 0xFF000000u;
        } else if (IsA8R8G8B8(df) || IsA8B8G8R8(df)) {
            const bool redLow = IsA8B8G8R8(df);
            const bool keepAlpha = sf.AlphaWidth != 0;
            for (int i = 0; i < 256; ++i) {
                const std::uint32_t e = PaletteValue(sf, static_cast<std::uint32_t>(i));
                table[i] = To32(redLow, (e >> 16) & 0xFF, (e >> 8) & 0xFF, e & 0xFF, keepAlpha ? e >> 24 : 0xFF);
            }
        } else {
            return false;
        }
        RunPalette(b, dstBytes, table);
        return true;
    }
    if (IsR8G8B8(sf) || IsB8G8R8(sf)) {
        const bool bgr = IsB8G8R8(sf);
#if VUDAV_CONVERT_AVX2_ROWS
        if (IsRGB32(df) && UseAvx512Rows()) {
            const bool reverse = bgr != (df.RedMask == 0xFF);
            const auto one = [reverse](std::uint32_t v) {
                return 0xFF000000u | (reverse ? (v & 0xFF) << 16 | (v & 0xFF00) | v >> 16 : v);
            };
            WithBool(reverse, [&](auto Reverse) {
                constexpr bool r = decltype(Reverse)::value;
                RunAvx512Rows<3, 4>(
                    b, [](const std::uint8_t* s, std::uint8_t* d, int w) { return Rgb8To32RowAvx512<false, r, false>(s, d, w, 0); },
                    [](const std::uint8_t* s, std::uint8_t* d, int w) { return Rgb8To32RowAvx512<false, r, true>(s, d, w, 0); },
                    one);
            });
            return true;
        }
        if (IsRGB32(df) && UseAvx2Rows()) {
            // The bytes as they are, or the first and third swapped, and an
            // opaque fourth.
            const bool reverse = bgr != (df.RedMask == 0xFF);
            RunAvx2Rows<3, 4>(
                b,
                [reverse](const std::uint8_t* s, std::uint8_t* d, int w) { return Rgb8To32RowAvx2<false>(s, d, w, reverse); },
                [reverse](const std::uint8_t* s, std::uint8_t* d, int w) { return Rgb8To32RowAvx2<true>(s, d, w, reverse); },
                [reverse](std::uint32_t v) {
                    return 0xFF000000u | (reverse ? (v & 0xFF) << 16 | (v & 0xFF00) | v >> 16 : v);
                });
            return true;
        }
#endif
        bool done = false;
        WithBool(bgr, [&](auto Bgr) {
            // Unpacks to 0x00RRGGBB whichever byte order the source has.
            auto rgb = [](std::uint32_t v) {
                if constexpr (decltype(Bgr)::value) return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16);
                else return v;
            };
            if (!decltype(Bgr)::value && Is565Or555(df)) {
                WithBool(IsX1R5G5B5(df), [&](auto X1) {
                    Loop<3, 2>(b, [=](std::uint32_t v) {
                        return ToNarrow16(decltype(X1)::value, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
                    });
                });
                done = true;
            } else if (decltype(Bgr)::value && IsR5G6B5(df)) {
                Loop<3, 2>(b, [=](std::uint32_t v) { v = rgb(v); return To565((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); });
                done = true;
            } else if (decltype(Bgr)::value && IsRgbMasks(df, 16, 0x7C00, 0x3E0, 0x1F)) {
                Loop<3, 2>(b, [=](std::uint32_t v) {
                    v = rgb(v);
                    return To555((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF) | 0x8000u;
                });
                done = true;
            } else if (IsRGB32(df)) {
                WithBool(df.RedMask == 0xFF, [&](auto RedLow) {
                    Loop<3, 4>(b, [=](std::uint32_t v) {
                        v = rgb(v);
                        return To32(decltype(RedLow)::value, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 0xFF);
                    });
                });
                done = true;
            }
        });
        return done;
    }
    if (IsA8R8G8B8(sf)) {
        if (IsA4R4G4B4(df)) {
            // The top four bits of each channel, alpha included.
            const auto one = [](std::uint32_t v) {
                return (v >> 16 & 0xF000) | (v >> 12 & 0x0F00) | (v >> 8 & 0x00F0) | (v >> 4 & 0x000F);
            };
#if VUDAV_CONVERT_AVX2_ROWS
            if (UseAvx512Rows()) {
                RunAvx512Rows<4, 2>(b, Narrow32To16RowAvx512<kArgb8ToArgb4, false>,
                                    Narrow32To16RowAvx512<kArgb8ToArgb4, true>, one);
                return true;
            }
            if (UseAvx2Rows()) {
                RunAvx2Rows<4, 2>(b, Argb8ToArgb4RowAvx2<false>, Argb8ToArgb4RowAvx2<true>, one);
                return true;
            }
#endif
            Narrow32To16(
                b,
                [](auto v) {
                    const auto part = [&](int shift, int mask) {
                        return _mm_and_si128(_mm_srli_epi32(v, shift), _mm_set1_epi32(mask));
                    };
                    return _mm_or_si128(_mm_or_si128(part(16, 0xF000), part(12, 0x0F00)),
                                        _mm_or_si128(part(8, 0x00F0), part(4, 0x000F)));
                },
                one);
            return true;
        }
        if (IsA8B8G8R8(df)) {
            const auto one = [](std::uint32_t v) { return (v & 0xFF00FF00u) | (v >> 16 & 0xFF) | (v & 0xFF) << 16; };
#if VUDAV_CONVERT_AVX2_ROWS
            if (UseAvx2Rows()) {
                RunSwizzle32Rows<true>(b, 0, one);
                return true;
            }
#endif
            Loop<4, 4>(b, one);
            return true;
        }
        if (IsX8R8G8B8(df)) { CopyRows(b, 4); return true; }
        return false;
    }
    if (IsX8R8G8B8(sf) || IsX8B8G8R8(sf)) {
        const bool redLow = IsX8B8G8R8(sf);
        if (!redLow && IsR5G6B5(df)) {
            // The screen pair: the top bits of each channel.
            const auto one = [](std::uint32_t v) { return To565((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); };
#if VUDAV_CONVERT_AVX2_ROWS
            if (UseAvx512Rows()) {
                RunAvx512Rows<4, 2>(b, Narrow32To16RowAvx512<kXrgb8To565, false>,
                                    Narrow32To16RowAvx512<kXrgb8To565, true>, one);
                return true;
            }
            if (UseAvx2Rows()) {
                RunAvx2Rows<4, 2>(b, Xrgb8To565RowAvx2<false>, Xrgb8To565RowAvx2<true>, one);
                return true;
            }
#endif
            Narrow32To16(
                b,
                [](auto v) {
                    const auto part = [&](int shift, int mask) {
                        return _mm_and_si128(_mm_srli_epi32(v, shift), _mm_set1_epi32(mask));
                    };
                    return _mm_or_si128(_mm_or_si128(part(8, 0xF800), part(5, 0x07E0)), part(3, 0x001F));
                },
                one);
            return true;
        }
        if (Is565Or555(df)) {
            WithBool(redLow, [&](auto RedLow) {
                WithBool(IsX1R5G5B5(df), [&](auto X1) {
                    Loop<4, 2>(b, [](std::uint32_t v) {
                        constexpr bool low = decltype(RedLow)::value;
                        const std::uint32_t r = low ? v & 0xFF : (v >> 16) & 0xFF;
                        const std::uint32_t bl = low ? (v >> 16) & 0xFF : v & 0xFF;
                        return ToNarrow16(decltype(X1)::value, r, (v >> 8) & 0xFF, bl);
                    });
                });
            });
            return true;
        }
        const bool swapTarget = redLow ? (IsRgbMasks(df, 32, 0xFF0000, 0xFF00, 0xFF) &&
                                          (df.AlphaMask == 0 || df.AlphaMask == 0xFF000000u))
                                       : IsA8B8G8R8(df);
        if (swapTarget) {
            const auto one = [](std::uint32_t v) {
                return 0xFF000000u | (v & 0xFF00) | (v >> 16 & 0xFF) | (v & 0xFF) << 16;
            };
#if VUDAV_CONVERT_AVX2_ROWS
            if (UseAvx2Rows()) {
                RunSwizzle32Rows<true>(b, 0xFF000000u, one);
                return true;
            }
#endif
            Loop<4, 4>(b, one);
            return true;
        }
        // The same channel order with alpha: the unused byte becomes opaque.
        if (redLow ? IsA8B8G8R8(df) : IsA8R8G8B8(df)) {
            const auto one = [](std::uint32_t v) { return v | 0xFF000000u; };
#if VUDAV_CONVERT_AVX2_ROWS
            if (UseAvx2Rows()) {
                RunSwizzle32Rows<false>(b, 0xFF000000u, one);
                return true;
            }
#endif
            Loop<4, 4>(b, one);
            return true;
        }
        return false;
    }
    if (IsA1R5G5B5(sf)) {
        if (IsA8B8G8R8(df)) {
            Loop<2, 4>(b, [](std::uint32_t v) {
                return To32(true, ((v >> 10) & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, (v & 0x1F) << 3,
                            (v & 0x8000) ? 0xFF : 0);
            });
            return true;
        }
        return false;
    }
    if (IsX1R5G5B5(sf)) {
        if (IsR5G6B5(df)) {
            Loop<2, 2>(b, [](std::uint32_t v) {
                std::uint32_t g5 = (v >> 5) & 0x1F;
                return ((v >> 10) & 0x1F) << 11 | (g5 * 2 + (g5 & 1)) << 5 | (v & 0x1F);
            });
            return true;
        }
        if (IsA1R5G5B5(df)) { Loop<2, 2>(b, [](std::uint32_t v) { return v | 0x8000u; }); return true; }
        return From555Fields<0>(b, df);
    }
    if (IsR5G6B5(sf)) {
        auto r8 = [](std::uint32_t v) { return ((v >> 11) & 0x1F) << 3; };
        auto g8 = [](std::uint32_t v) { return ((v >> 5) & 0x3F) << 2; };
        auto b8 = [](std::uint32_t v) { return (v & 0x1F) << 3; };
        if (IsR8G8B8(df)) { Loop<2, 3>(b, [=](std::uint32_t v) { return r8(v) << 16 | g8(v) << 8 | b8(v); }); return true; }
        if (IsX8R8G8B8(df)) {
            const auto one = [=](std::uint32_t v) { return r8(v) << 16 | g8(v) << 8 | b8(v); };
#if VUDAV_CONVERT_AVX2_ROWS
            if (UseAvx512Rows()) {
                RunAvx512Rows<2, 4>(b, R565ToXrgb8RowAvx512<false>, R565ToXrgb8RowAvx512<true>, one);
                return true;
            }
            if (UseAvx2Rows()) {
                RunAvx2Rows<2, 4>(b, R565ToXrgb8RowAvx2<false>, R565ToXrgb8RowAvx2<true>, one);
                return true;
            }
#endif
            Loop<2, 4>(b, one);
            return true;
        }
        if (IsA8B8G8R8(df)) { Loop<2, 4>(b, [=](std::uint32_t v) { return To32(true, r8(v), g8(v), b8(v), 0xFF); }); return true; }
        if (IsX1R5G5B5(df) || IsA1R5G5B5(df)) {
            const std::uint32_t top = IsA1R5G5B5(df) ? 0x8000u : 0u;
            Loop<2, 2>(b, [=](std::uint32_t v) { return top | (v & 0xF800) >> 1 | (v & 0x7C0) >> 1 | (v & 0x1F); });
            return true;
        }
        return false;
    }
    if (IsR5G5B5X1(sf)) {
        if (IsR5G6B5(df)) {
            Loop<2, 2>(b, [](std::uint32_t v) { return (v & 0xF800) | ((v >> 6) & 0x1F) << 6 | ((v >> 1) & 0x1F); });
            return true;
        }
        if (IsRgbMasks(df, 16, 0x7C00, 0x3E0, 0x1F) && (df.AlphaMask == 0 || df.AlphaMask == 0x8000)) {
            Loop<2, 2>(b, [](std::uint32_t v) { return (v >> 1) | 0x8000u; });
            return true;
        }
        return From555Fields<1>(b, df);
    }
    return false;
}

// The three destinations that take byte colours with a key result.
enum class KeyDest { A1R5G5B5, A8R8G8B8, A8B8G8R8 };

template <KeyDest D>
inline std::uint32_t KeyOut(std::uint32_t rgb, bool transparent) {
    const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, bl = rgb & 0xFF;
    if constexpr (D == KeyDest::A1R5G5B5) return To555(r, g, bl) | (transparent ? 0u : 0x8000u);
    else return To32(D == KeyDest::A8B8G8R8, r, g, bl, transparent ? 0u : 0xFFu);
}

// Calls f with the destination as a constant and its pixel size.
template <class F>
bool WithKeyDest(const COLOR_FORMAT& df, F f) {
    if (IsA1R5G5B5(df)) f(std::integral_constant<KeyDest, KeyDest::A1R5G5B5>{});
    else if (IsA8R8G8B8(df)) f(std::integral_constant<KeyDest, KeyDest::A8R8G8B8>{});
    else if (IsA8B8G8R8(df)) f(std::integral_constant<KeyDest, KeyDest::A8B8G8R8>{});
    else return false;
    return true;
}

bool FastLoopTransparent(const Blt& b, const COLOR_FORMAT& sf, const COLOR_FORMAT& df, std::uint32_t key) {
    const std::uint32_t kr = (key >> 16) & 0xFF, kg = (key >> 8) & 0xFF, kb = key & 0xFF;
    if (IsP8(sf)) {
        std::uint32_t table[256];
        const bool handled = WithKeyDest(df, [&](auto D) {
            for (int i = 0; i < 256; ++i) {
                const std::uint32_t e = PaletteValue(sf, static_cast<std::uint32_t>(i));
                table[i] = KeyOut<decltype(D)::value>(e & 0xFFFFFF, e == key);
            }
        });
        if (!handled) return false;
        RunPalette(b, IsA1R5G5B5(df) ? 2 : 4, table);
        return true;
    }
#if VUDAV_CONVERT_AVX2_ROWS
    if (IsR8G8B8(sf) && IsA8R8G8B8(df) && UseAvx512Rows()) {
        RunAvx512Rows<3, 4>(
            b, [key](const std::uint8_t* s, std::uint8_t* d, int w) { return Rgb8To32RowAvx512<true, false, false>(s, d, w, key); },
            [key](const std::uint8_t* s, std::uint8_t* d, int w) { return Rgb8To32RowAvx512<true, false, true>(s, d, w, key); },
            [key](std::uint32_t v) { return KeyOut<KeyDest::A8R8G8B8>(v, v == key); });
        return true;
    }
    if (IsR8G8B8(sf) && IsA8R8G8B8(df) && UseAvx2Rows()) {
        RowsThen<3, 4>(
            b, [key](const std::uint8_t* s, std::uint8_t* d, int width) { return Rgb8ToArgb8KeyRowAvx2(s, d, width, key); },
            [key](std::uint32_t v) { return KeyOut<KeyDest::A8R8G8B8>(v, v == key); });
        return true;
    }
#endif
    if (IsR8G8B8(sf) || IsB8G8R8(sf)) {
        return WithKeyDest(df, [&](auto D) {
            WithBool(IsB8G8R8(sf), [&](auto Bgr) {
                auto conv = [key](std::uint32_t v) {
                    if constexpr (decltype(Bgr)::value) v = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16);
                    return KeyOut<decltype(D)::value>(v, v == key);
                };
                if constexpr (decltype(D)::value == KeyDest::A1R5G5B5) Loop<3, 2>(b, conv);
                else Loop<3, 4>(b, conv);
            });
        });
    }
    if (IsX8R8G8B8(sf) && IsA8B8G8R8(df)) {
        Loop<4, 4>(b, [key](std::uint32_t v) {
            return KeyOut<KeyDest::A8B8G8R8>(v & 0xFFFFFF, (v & 0xFFFFFF) == key);
        });
        return true;
    }
    if (IsR5G6B5(sf)) {
        const std::uint32_t key565 = To565(kr, kg, kb), key555 = To555(kr, kg, kb), key5551 = To5551(kr, kg, kb);
        if (IsR5G5B5A1(df)) {
            Loop<2, 2>(b, [=](std::uint32_t v) {
                std::uint32_t c = (v & 0xF800) | (v & 0x7C0) | (v & 0x1F) << 1;
                return c | (c == key5551 ? 0u : 1u);
            });
            return true;
        }
        if (IsA1R5G5B5(df)) {
            Loop<2, 2>(b, [=](std::uint32_t v) {
                std::uint32_t c = (v & 0xF800) >> 1 | (v & 0x7C0) >> 1 | (v & 0x1F);
                return c | (c == key555 ? 0u : 0x8000u);
            });
            return true;
        }
        if (IsA8R8G8B8(df) || IsA8B8G8R8(df)) {
            WithBool(IsA8B8G8R8(df), [&](auto RedLow) {
                Loop<2, 4>(b, [=](std::uint32_t v) {
                    return To32(decltype(RedLow)::value, ((v >> 11) & 0x1F) << 3, ((v >> 5) & 0x3F) << 2,
                                (v & 0x1F) << 3, v == key565 ? 0u : 0xFFu);
                });
            });
            return true;
        }
        return false;
    }
    if (IsX1R5G5B5(sf)) {
        const std::uint32_t key555 = To555(kr, kg, kb);
        if (IsR5G5B5A1(df)) {
            Loop<2, 2>(b, [=](std::uint32_t v) {
                std::uint32_t c = v & 0x7FFF;
                return c << 1 | (c == key555 ? 0u : 1u);
            });
            return true;
        }
        if (IsA1R5G5B5(df)) {
            Loop<2, 2>(b, [=](std::uint32_t v) {
                std::uint32_t c = v & 0x7FFF;
                return c | (c == key555 ? 0u : 0x8000u);
            });
            return true;
        }
        if (IsA8R8G8B8(df) || IsA8B8G8R8(df)) {
            WithBool(IsA8B8G8R8(df), [&](auto RedLow) {
                Loop<2, 4>(b, [=](std::uint32_t v) {
                    std::uint32_t c = v & 0x7FFF;
                    return To32(decltype(RedLow)::value, ((c >> 10) & 0x1F) << 3, ((c >> 5) & 0x1F) << 3,
                                (c & 0x1F) << 3, c == key555 ? 0u : 0xFFu);
                });
            });
            return true;
        }
        return false;
    }
    return false;
}

// ---- Safety checks --------------------------------------------------------

int RowBytes(const COLOR_FORMAT& f, int width) {
    if (!IsChannelFormat(f) && f.Depth == 4) return (width + 1) / 2;
    const int step = IsChannelFormat(f) ? f.BytesPerPixel : AccessBytes(f);
    return width * step;
}

bool Refuse(const char16_t* why) {
    AddLogW((std::u16string(u"ConvertColorFormatBlt: ") + why + u"\n").c_str());
    return false;
}

// Whether the rectangle and position stay inside the images. Without the
// sizes only the signs and the formats can be checked.
bool CheckArguments(const Blt& b, const COLOR_FORMAT& df, const COLOR_FORMAT& sf, const COLOR_FORMAT* af,
                    const host::RECT& rect, int destX, int destY, const CONVERT_BLT_BOUNDS* bounds) {
    if (b.dst == nullptr || b.src == nullptr) return Refuse(u"null image");
    if (rect.left < 0 || rect.top < 0 || destX < 0 || destY < 0) return Refuse(u"negative position");
    if (df.Kind != COLOR_FORMAT_KIND_PLAIN || sf.Kind != COLOR_FORMAT_KIND_PLAIN)
        return Refuse(u"block-compressed image");
    auto sane = [](const COLOR_FORMAT& f) {
        if (IsChannelFormat(f)) return f.BytesPerPixel != 0 && f.ChannelCount <= 4;
        if (f.Depth == 4) return true;
        return f.BytesPerPixel >= AccessBytes(f) && f.BytesPerPixel <= 4;
    };
    if (!sane(df) || !sane(sf) || (af != nullptr && b.alpha != nullptr && !sane(*af)) || (!IsChannelFormat(sf) && sf.Depth == 4))
        return Refuse(u"unsupported pixel size");
    if (bounds == nullptr) return true;
    const std::int64_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (rect.right > bounds->SrcWidth || rect.bottom > bounds->SrcHeight ||
        destX + w > bounds->DestWidth || destY + h > bounds->DestHeight)
        return Refuse(u"rectangle outside the image");
    if (b.srcPitch < RowBytes(sf, bounds->SrcWidth) || b.dstPitch < RowBytes(df, bounds->DestWidth) ||
        (b.alpha != nullptr && af != nullptr && b.alphaPitch < RowBytes(*af, bounds->SrcWidth)))
        return Refuse(u"pitch shorter than a row");
    return true;
}

// The rectangle's width and height, worked out without overflow; false for
// an empty rectangle or one too wide to count in an int.
bool RectSize(const host::RECT& r, int* width, int* height) {
    const std::int64_t w = static_cast<std::int64_t>(r.right) - r.left;
    const std::int64_t h = static_cast<std::int64_t>(r.bottom) - r.top;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// A 4-bit destination takes two 8-bit indices a byte, written by its own
// loop; the general path writes whole bytes a pixel and cannot serve it.
bool IsFourBit(const COLOR_FORMAT& f) { return !IsChannelFormat(f) && f.Depth == 4; }

int PixelOffset(const COLOR_FORMAT& f, int x) {
    if (!IsChannelFormat(f) && f.Depth == 4) return x / 2;
    return x * (IsChannelFormat(f) ? f.BytesPerPixel : AccessBytes(f));
}

}  // namespace

void LimitConvertBltRows(CONVERT_BLT_ROWS widest) { RowLimit = widest; }

bool HasConvertBltRows(CONVERT_BLT_ROWS rows) {
#if VUDAV_CONVERT_AVX2_ROWS
    if (rows == CONVERT_BLT_ROWS_512) return HasAvx512();
    if (rows == CONVERT_BLT_ROWS_256) return HasAvx2();
#endif
    return rows == CONVERT_BLT_ROWS_128;
}

int ConvertColorFormatBltGeneral(void* destPixels, int destPitch, const COLOR_FORMAT* destFormat,
                                 const void* srcPixels, int srcPitch, const COLOR_FORMAT* srcFormat,
                                 const void* alphaPixels, int alphaPitch, const COLOR_FORMAT* alphaFormat,
                                 int destX, int destY, const host::RECT* srcRect, int transparentToAlpha,
                                 std::uint32_t transparentColor, int colorZero, int redIsAlpha) {
    GeneralArgs a{};
    a.dst = *destFormat;
    a.src = *srcFormat;
    if (alphaPixels != nullptr && alphaFormat != nullptr) a.alpha = *alphaFormat;
    const bool dstAlpha = HasAlpha(a.dst), srcAlpha = HasAlpha(a.src), given = alphaPixels != nullptr;
    const bool alphaFromSource = dstAlpha && (given || srcAlpha);
    a.alphaImage = dstAlpha && given && !srcAlpha;
    a.tta = transparentToAlpha && !alphaFromSource && dstAlpha && !redIsAlpha;
    a.transparentColor = transparentColor;
    a.colorZero = colorZero != 0;
    a.redIsAlpha = redIsAlpha != 0;
    int width = 0, height = 0;
    if (!RectSize(*srcRect, &width, &height) || IsFourBit(a.dst) || IsFourBit(a.src)) return -1;
    Blt b{static_cast<std::uint8_t*>(destPixels) + static_cast<std::ptrdiff_t>(destY) * destPitch +
              PixelOffset(a.dst, destX),
          destPitch,
          static_cast<const std::uint8_t*>(srcPixels) + static_cast<std::ptrdiff_t>(srcRect->top) * srcPitch +
              PixelOffset(a.src, srcRect->left),
          srcPitch,
          a.alphaImage ? static_cast<const std::uint8_t*>(alphaPixels) +
                             static_cast<std::ptrdiff_t>(srcRect->top) * alphaPitch + PixelOffset(a.alpha, srcRect->left)
                       : nullptr,
          alphaPitch,
          width,
          height};
    return RunGeneral(b, a);
}

int ConvertColorFormatBlt(void* destPixels, int destPitch, const COLOR_FORMAT* destFormat,
                          const void* srcPixels, int srcPitch, const COLOR_FORMAT* srcFormat,
                          const void* alphaPixels, int alphaPitch, const COLOR_FORMAT* alphaFormat,
                          int destX, int destY, const host::RECT* srcRect, int transparentToAlpha,
                          std::uint32_t transparentColor, int ditherMode, int colorZero, int redIsAlpha,
                          int paletteRemap, const CONVERT_BLT_BOUNDS* bounds) {
    const COLOR_FORMAT& df = *destFormat;
    const COLOR_FORMAT& sf = *srcFormat;
    COLOR_FORMAT noAlphaFormat{};
    const COLOR_FORMAT& af = alphaPixels != nullptr && alphaFormat != nullptr ? *alphaFormat : noAlphaFormat;
    const bool given = alphaPixels != nullptr;

    const bool dstAlpha = HasAlpha(df), srcAlpha = HasAlpha(sf);
    const bool alphaFromSource = dstAlpha && (given || srcAlpha);
    const bool useAlphaImage = dstAlpha && given && !srcAlpha;
    bool tta = transparentToAlpha != 0;
    if (alphaFromSource || !dstAlpha || redIsAlpha) tta = false;

    int width = 0, height = 0;
    if (!RectSize(*srcRect, &width, &height)) return -1;

    Blt b{static_cast<std::uint8_t*>(destPixels), destPitch, static_cast<const std::uint8_t*>(srcPixels), srcPitch,
          static_cast<const std::uint8_t*>(alphaPixels), alphaPitch, width, height};
    if (!CheckArguments(b, df, sf, given ? &af : nullptr, *srcRect, destX, destY, bounds)) return -1;
    b.dst += static_cast<std::ptrdiff_t>(destY) * destPitch + PixelOffset(df, destX);
    b.src += static_cast<std::ptrdiff_t>(srcRect->top) * srcPitch + PixelOffset(sf, srcRect->left);
    if (b.alpha != nullptr) b.alpha += static_cast<std::ptrdiff_t>(srcRect->top) * alphaPitch + PixelOffset(af, srcRect->left);

    auto general = [&] {
        return ConvertColorFormatBltGeneral(destPixels, destPitch, destFormat, srcPixels, srcPitch, srcFormat,
                                            alphaPixels, alphaPitch, alphaFormat, destX, destY, srcRect,
                                            tta ? 1 : 0, transparentColor, colorZero, redIsAlpha);
    };
    const bool plainCopyFlags = !tta && !useAlphaImage && !colorZero && !redIsAlpha;
    auto sameChannels = [&] {
        return sf.IsFloat == df.IsFloat && sf.ChannelBits == df.ChannelBits && sf.ChannelCount == df.ChannelCount &&
               sf.BytesPerPixel == df.BytesPerPixel;
    };

    // 1-2: 16-bit integer channels and floats: copied as they are, or the general path.
    if (IsChannel16(sf) || IsChannel16(df) || (IsChannelFormat(sf) && sf.IsFloat) ||
        (IsChannelFormat(df) && df.IsFloat)) {
        if (plainCopyFlags && sameChannels()) {
            CopyRows(b, sf.BytesPerPixel);
            return 0;
        }
        // The bounds were measured at half a byte a pixel for a 4-bit
        // destination; the general path would write two.
        if (IsFourBit(df)) return -1;
        return general();
    }

    const bool srcChannel = IsChannelFormat(sf), dstChannel = IsChannelFormat(df);
    const int sDepth = srcChannel ? 0 : sf.Depth, dDepth = dstChannel ? 0 : df.Depth;

    // 3: 4-bit destination, two source indices a byte.
    if (dDepth == 4) {
        if (sDepth != 8 || (destX & 1) != 0) return -1;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* s = b.src + static_cast<std::ptrdiff_t>(y) * srcPitch;
            std::uint8_t* d = b.dst + static_cast<std::ptrdiff_t>(y) * destPitch;
            int x = 0;
            for (; x + 1 < width; x += 2) *d++ = static_cast<std::uint8_t>(s[x + 1] << 4 | s[x]);
            if (x < width) *d = s[x];
        }
        return 0;
    }

    // 4: indices between two different palettes go through their colours.
    if (paletteRemap && sDepth == 8 && dDepth == 8 && std::memcmp(sf.Palette, df.Palette, sizeof(sf.Palette)) != 0) {
        std::uint8_t map[256];
        for (int i = 0; i < 256; ++i)
            map[i] = static_cast<std::uint8_t>(
                PackColorForFormat(&df, sf.Palette[i].Red, sf.Palette[i].Green, sf.Palette[i].Blue, 0));
        Loop<1, 1>(b, [&](std::uint32_t i) { return static_cast<std::uint32_t>(map[i]); });
        return 0;
    }

    // 5: colours to the nearest index.
    if (dDepth == 8 && sDepth != 8 && !redIsAlpha) {
        if (sDepth != 16 && sDepth != 24 && sDepth != 32) return 0;
        auto toByteScale = [](std::uint32_t v, int w) -> int {
            if (w <= 0) return 0;
            if (w == 8) return static_cast<int>(v);
            return static_cast<int>(static_cast<std::uint64_t>(v) * 255u / ((std::uint64_t{1} << w) - 1));
        };
        const int bytes = sDepth / 8;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* s = b.src + static_cast<std::ptrdiff_t>(y) * srcPitch;
            std::uint8_t* d = b.dst + static_cast<std::ptrdiff_t>(y) * destPitch;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = Load(s + x * bytes, bytes);
                d[x] = static_cast<std::uint8_t>(PackColorForFormat(
                    &df, toByteScale(ChannelValue(v, sf.RedMask, sf.RedShift), sf.RedWidth),
                    toByteScale(ChannelValue(v, sf.GreenMask, sf.GreenShift), sf.GreenWidth),
                    toByteScale(ChannelValue(v, sf.BlueMask, sf.BlueShift), sf.BlueWidth),
                    toByteScale(ChannelValue(v, sf.AlphaMask, sf.AlphaShift), sf.AlphaWidth)));
            }
        }
        return 0;
    }

    // 6: index copy, returning the largest index.
    if (dDepth == 8 && !colorZero && !redIsAlpha) {
        if (sDepth != 8) return -1;
        std::uint8_t largest = 0;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* s = b.src + static_cast<std::ptrdiff_t>(y) * srcPitch;
            std::memmove(b.dst + static_cast<std::ptrdiff_t>(y) * destPitch, s, static_cast<std::size_t>(width));
            for (int x = 0; x < width; ++x)
                if (s[x] > largest) largest = s[x];
        }
        return largest;
    }

    // 7: identical layouts are copied.
    if (plainCopyFlags && !srcChannel && !dstChannel && sDepth == dDepth && sf.RedMask == df.RedMask &&
        sf.GreenMask == df.GreenMask && sf.BlueMask == df.BlueMask && sf.AlphaMask == df.AlphaMask) {
        if (sDepth == 8 || sDepth == 16 || sDepth == 24 || sDepth == 32) CopyRows(b, sDepth / 8);
        return 0;
    }

    // 8: same colour layout, the transparent colour becomes alpha 0.
    if (tta && !colorZero && !redIsAlpha && !srcChannel && !dstChannel && sDepth == dDepth &&
        sf.RedMask == df.RedMask && sf.GreenMask == df.GreenMask && sf.BlueMask == df.BlueMask) {
        const std::uint32_t key = PackColorForFormat(&df, (transparentColor >> 16) & 0xFF,
                                                     (transparentColor >> 8) & 0xFF, transparentColor & 0xFF, 255);
        const std::uint32_t depthMask = sDepth >= 32 ? 0xFFFFFFFFu : (1u << sDepth) - 1u;
        const std::uint32_t fill = depthMask & ~(sf.RedMask | sf.GreenMask | sf.BlueMask);
        auto conv = [=](std::uint32_t v) {
            v |= fill;
            return v == key ? v & ~df.AlphaMask : v | df.AlphaMask;
        };
        switch (sDepth) {
            case 8: Loop<1, 1>(b, conv); break;
            case 16: Loop<2, 2>(b, conv); break;
            case 24: Loop<3, 3>(b, conv); break;
            case 32: Loop<4, 4>(b, conv); break;
            default: break;
        }
        return 0;
    }

    // 9: the common pairs.
    if (ditherMode == 0 && !colorZero && !redIsAlpha && !given) {
        if (tta ? FastLoopTransparent(b, sf, df, transparentColor) : FastLoop(b, sf, df)) return 0;
    }

    // 10: everything else.
    return general();
}

}  // namespace VuDav
