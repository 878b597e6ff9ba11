// The library's own PNG decoder: a walk over the chunks of the file image in
// memory, one zlib stream over all image data into one buffer, and row
// reconstruction followed at once by conversion into the output format.
#include <emmintrin.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "vudav/image/convert_blt.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_loader_internal.h"
#include "vudav/image/png_internal.h"

namespace VuDav {

namespace {

// Deflate turns one input byte into at most 1,032 output bytes (two one-bit
// codes for a 258-byte match); a buffer beyond that cannot be filled.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// Output is inflated in steps of this size and reconstructed while it is
// still in the cache.
constexpr std::uint32_t kInflateStep = 1u << 17;
// The decoding buffer is a window over the image's filtered rows: the row
// above, the rows being inflated, at least this many bytes of them.
constexpr std::uint64_t kWindowBytes = 1u << 18;

struct PngInfo {
    const std::uint8_t* Ihdr = nullptr;
    const std::uint8_t* Plte = nullptr;
    std::uint32_t PlteLength = 0;
    const std::uint8_t* Trns = nullptr;
    std::uint32_t TrnsLength = 0;
    std::uint64_t IdatBytes = 0;
    bool HasIdat = false;
};

std::uint32_t ChunkType(const char* t) { return LoadBE32(reinterpret_cast<const std::uint8_t*>(t)); }

// Walks the chunks from offset 8. Fails on chunk lengths past the file and
// on a second IHDR or PLTE. Stops at IEND or at the end of the file.
bool WalkChunks(const std::uint8_t* data, std::uint32_t size, PngInfo* info) {
    std::uint64_t pos = 8;
    while (pos + 8 <= size) {
        const std::uint32_t length = LoadBE32(data + pos);
        const std::uint32_t type = LoadBE32(data + pos + 4);
        const std::uint64_t body = pos + 8;
        if (body + length > size) return false;
        const std::uint8_t* d = data + body;
        if (type == ChunkType("IHDR")) {
            if (info->Ihdr != nullptr || length < 13) return false;
            info->Ihdr = d;
        } else if (type == ChunkType("PLTE")) {
            if (info->Plte != nullptr) return false;
            info->Plte = d;
            info->PlteLength = length;
        } else if (type == ChunkType("tRNS")) {
            info->Trns = d;
            info->TrnsLength = length;
        } else if (type == ChunkType("IDAT")) {
            info->HasIdat = true;
            info->IdatBytes += length;
        } else if (type == ChunkType("IEND")) {
            break;
        }
        pos = body + length + 4;
    }
    return true;
}

// Hands the IDAT chunks to the inflater one after another.
struct IdatCursor {
    const std::uint8_t* Data;
    std::uint32_t Size;
    std::uint64_t Pos = 8;

    // The next IDAT's data; false at IEND or the end of the file.
    bool Next(const std::uint8_t** chunk, std::uint32_t* length) {
        while (Pos + 8 <= Size) {
            const std::uint32_t len = LoadBE32(Data + Pos);
            const std::uint32_t type = LoadBE32(Data + Pos + 4);
            const std::uint64_t body = Pos + 8;
            if (body + len > Size || type == ChunkType("IEND")) return false;
            Pos = body + len + 4;
            if (type == ChunkType("IDAT") && len != 0) {
                *chunk = Data + body;
                *length = len;
                return true;
            }
        }
        return false;
    }
};

inline std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    if (pb <= pc) return static_cast<std::uint8_t>(b);
    return static_cast<std::uint8_t>(c);
}

// Reconstructs one row in place; `prior` is the reconstructed row above or
// null for the first row. A fixed distance lets the compiler keep the loops
// tight for the common pixel sizes.
template <int Bpp>
void Unfilter(int filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t n, int bppRuntime) {
    const std::size_t bpp = Bpp > 0 ? static_cast<std::size_t>(Bpp) : static_cast<std::size_t>(bppRuntime);
    switch (filter) {
        case 1:
            for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
            break;
        case 2:
            if (prior)
                for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
            break;
        case 3:
            if (prior) {
                for (std::size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (prior[i] >> 1));
                for (std::size_t i = bpp; i < n; ++i)
                    row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
            } else {
                for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (row[i - bpp] >> 1));
            }
            break;
        case 4:
            if (prior) {
                for (std::size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
                for (std::size_t i = bpp; i < n; ++i)
                    row[i] = static_cast<std::uint8_t>(row[i] + Paeth(row[i - bpp], prior[i], prior[i - bpp]));
            } else {
                // With the row above zero, Paeth picks the left neighbour.
                for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
            }
            break;
        default: break;
    }
}

// Whole pixels of 3 or 4 bytes with SSE2: each pixel's bytes in 16-bit
// lanes, the serial dependence on the left pixel kept. A pixel is read as
// four bytes (the fourth lane is carried along and never written back)
// except the row's last, whose fourth byte may lie past the buffer; the
// row above always has a byte after it, the next row's filter type.
inline __m128i Widen8(std::uint32_t v) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128()); }
inline std::uint32_t Load4(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
template <int Bpp>
inline __m128i LoadPixel(const std::uint8_t* p, bool last) {
    if (Bpp == 4 || !last) return Widen8(Load4(p));
    return Widen8(p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16));
}
template <int Bpp>
inline void StorePixel(std::uint8_t* p, __m128i v) {
    const std::uint32_t w = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    if (Bpp == 4) {
        std::memcpy(p, &w, 4);
    } else {
        const std::uint16_t lo = static_cast<std::uint16_t>(w);
        std::memcpy(p, &lo, 2);
        p[2] = static_cast<std::uint8_t>(w >> 16);
    }
}
inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <int Bpp>
void UnfilterPixels(int filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
    const std::size_t pixels = n / Bpp;
    const __m128i byteMask = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    switch (filter) {
        case 1:
            for (std::size_t i = 0; i < pixels; ++i) {
                std::uint8_t* p = row + i * Bpp;
                a = _mm_and_si128(_mm_add_epi16(LoadPixel<Bpp>(p, i + 1 == pixels), a), byteMask);
                StorePixel<Bpp>(p, a);
            }
            break;
        case 3:
            for (std::size_t i = 0; i < pixels; ++i) {
                std::uint8_t* p = row + i * Bpp;
                const __m128i b = Widen8(Load4(prior + i * Bpp));
                const __m128i avg = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
                a = _mm_and_si128(_mm_add_epi16(LoadPixel<Bpp>(p, i + 1 == pixels), avg), byteMask);
                StorePixel<Bpp>(p, a);
            }
            break;
        case 4:
            for (std::size_t i = 0; i < pixels; ++i) {
                std::uint8_t* p = row + i * Bpp;
                const __m128i b = Widen8(Load4(prior + i * Bpp));
                const __m128i bc = _mm_sub_epi16(b, c);
                const __m128i ac = _mm_sub_epi16(a, c);
                const __m128i pa = Abs16(bc);
                const __m128i pb = Abs16(ac);
                const __m128i pc = Abs16(_mm_add_epi16(bc, ac));
                const __m128i pickA = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
                                                       _mm_set1_epi16(-1));
                const __m128i pickB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
                const __m128i pred = Select(pickA, a, Select(pickB, b, c));
                a = _mm_and_si128(_mm_add_epi16(LoadPixel<Bpp>(p, i + 1 == pixels), pred), byteMask);
                c = b;
                StorePixel<Bpp>(p, a);
            }
            break;
        default: break;
    }
}

// Up: the row above added byte by byte, sixteen at a time.
void UnfilterUp(std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(r, b));
    }
    for (; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
}

void UnfilterRow(int filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t n, int bpp) {
    if (filter == 2) {
        if (prior) UnfilterUp(row, prior, n);
        return;
    }
    if ((bpp == 3 || bpp == 4) && !(filter != 1 && prior == nullptr) && n % bpp == 0) {
        if (bpp == 3) {
            UnfilterPixels<3>(filter, row, prior, n);
        } else {
            UnfilterPixels<4>(filter, row, prior, n);
        }
        return;
    }
    switch (bpp) {
        case 1: Unfilter<1>(filter, row, prior, n, 1); break;
        case 2: Unfilter<2>(filter, row, prior, n, 2); break;
        case 3: Unfilter<3>(filter, row, prior, n, 3); break;
        case 4: Unfilter<4>(filter, row, prior, n, 4); break;
        case 8: Unfilter<8>(filter, row, prior, n, 8); break;
        default: Unfilter<0>(filter, row, prior, n, bpp); break;
    }
}

struct RowConverter {
    int ColorType;
    int Depth;
    int Width;
    bool HasTrns;
    std::uint8_t KeyGrey, KeyRed, KeyGreen, KeyBlue;  // compared bytes
    // For rows written as 32-bit pixels: the pixel of each 8-bit grey value
    // or palette index, or null where the file's own layout is written.
    const std::uint32_t* Lut = nullptr;

    // Converts one reconstructed row (filter byte excluded) into `out`.
    template <int S>
    void ConvertBytes(const std::uint8_t* raw, std::uint8_t* out) const {
        const int w = Width;
        switch (ColorType) {
            case 0:
                if (!HasTrns) {
                    if (S == 1) {
                        std::memcpy(out, raw, static_cast<std::size_t>(w));
                    } else {
                        for (int x = 0; x < w; ++x) out[x] = raw[x * S];
                    }
                } else {
                    for (int x = 0; x < w; ++x, out += 4) {
                        const std::uint8_t v = raw[x * S];
                        out[0] = out[1] = out[2] = v;
                        out[3] = v == KeyGrey ? 0 : 255;
                    }
                }
                break;
            case 2:
                if (!HasTrns) {
                    for (int x = 0; x < w; ++x, raw += 3 * S, out += 3) {
                        out[0] = raw[2 * S];
                        out[1] = raw[S];
                        out[2] = raw[0];
                    }
                } else {
                    for (int x = 0; x < w; ++x, raw += 3 * S, out += 4) {
                        out[0] = raw[2 * S];
                        out[1] = raw[S];
                        out[2] = raw[0];
                        out[3] = raw[0] == KeyRed && raw[S] == KeyGreen && raw[2 * S] == KeyBlue ? 0 : 255;
                    }
                }
                break;
            case 3: std::memcpy(out, raw, static_cast<std::size_t>(w)); break;
            case 4:
                for (int x = 0; x < w; ++x, raw += 2 * S, out += 4) {
                    out[0] = out[1] = out[2] = raw[0];
                    out[3] = raw[S];
                }
                break;
            case 6:
                if (S == 1) {
                    for (int x = 0; x < w; ++x) {
                        std::uint32_t v;
                        std::memcpy(&v, raw + x * 4, 4);
                        v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
                        std::memcpy(out + x * 4, &v, 4);
                    }
                    break;
                }
                for (int x = 0; x < w; ++x, raw += 4 * S, out += 4) {
                    out[0] = raw[2 * S];
                    out[1] = raw[S];
                    out[2] = raw[0];
                    out[3] = raw[3 * S];
                }
                break;
            default: break;
        }
    }

    // Samples below 8 bits: grey or palette indices, most significant first.
    void ConvertPacked(const std::uint8_t* raw, std::uint8_t* out) const {
        const int d = Depth;
        const unsigned mask = (1u << d) - 1;
        for (int x = 0; x < Width; ++x) {
            const int bit = x * d;
            const unsigned v = (raw[bit >> 3] >> (8 - d - (bit & 7))) & mask;
            if (ColorType == 3) {
                out[x] = static_cast<std::uint8_t>(v);
            } else if (!HasTrns) {
                out[x] = ScaleGreySample(v, d);
            } else {
                const std::uint8_t g = ScaleGreySample(v, d);
                std::uint8_t* o = out + x * 4;
                o[0] = o[1] = o[2] = g;
                o[3] = v == KeyGrey ? 0 : 255;
            }
        }
    }

    // Rows of 8-bit grey, palette indices or RGB widened straight into
    // 32-bit pixels: grey and indices through the table, RGB opaque.
    template <int S>
    void Widen(const std::uint8_t* raw, std::uint32_t* out) const {
        const int w = Width;
        if (ColorType != 2) {
            for (int x = 0; x < w; ++x) out[x] = Lut[raw[x * S]];
            return;
        }
        if (S == 1) {
            // Four bytes read for each pixel's three: the last pixel on its own.
            int x = 0;
            for (; x + 1 < w; ++x) {
                std::uint32_t v;
                std::memcpy(&v, raw + x * 3, 4);
                out[x] = (__builtin_bswap32(v) >> 8) | 0xFF000000u;
            }
            if (x < w) out[x] = 0xFF000000u | (raw[x * 3] << 16) | (raw[x * 3 + 1] << 8) | raw[x * 3 + 2];
            return;
        }
        for (int x = 0; x < w; ++x, raw += 3 * S)
            out[x] = 0xFF000000u | (static_cast<std::uint32_t>(raw[0]) << 16) | (raw[S] << 8) | raw[2 * S];
    }

    void WidenPacked(const std::uint8_t* raw, std::uint32_t* out) const {
        const int d = Depth;
        const unsigned mask = (1u << d) - 1;
        const bool grey = ColorType == 0;
        for (int x = 0; x < Width; ++x) {
            const int bit = x * d;
            const unsigned v = (raw[bit >> 3] >> (8 - d - (bit & 7))) & mask;
            out[x] = Lut[grey ? ScaleGreySample(v, d) : v];
        }
    }

    void Convert(const std::uint8_t* raw, std::uint8_t* out) const {
        if (Lut != nullptr && (ColorType == 3 || !HasTrns) && (ColorType == 0 || ColorType == 2 || ColorType == 3)) {
            auto* out32 = reinterpret_cast<std::uint32_t*>(out);
            if (Depth < 8) {
                WidenPacked(raw, out32);
            } else if (Depth == 8) {
                Widen<1>(raw, out32);
            } else {
                Widen<2>(raw, out32);
            }
            return;
        }
        if (Depth < 8) {
            ConvertPacked(raw, out);
        } else if (Depth == 8) {
            ConvertBytes<1>(raw, out);
        } else {
            ConvertBytes<2>(raw, out);
        }
    }
};

bool ValidDepth(int colorType, int depth) {
    switch (colorType) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

int SamplesPerPixel(int colorType) {
    switch (colorType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

// The pixel each of the 256 values of a one-byte format comes to in ARGB8,
// by the library's own conversion, so a widened row equals the file's
// layout converted afterwards.
void WidenTable(const COLOR_FORMAT& source, std::uint32_t* table) {
    std::uint8_t values[256];
    for (int i = 0; i < 256; ++i) values[i] = static_cast<std::uint8_t>(i);
    COLOR_FORMAT argb{};
    InitARGB8ColorFormat(&argb);
    const host::RECT all{0, 0, 256, 1};
    ConvertColorFormatBlt(table, 256 * 4, &argb, values, 256, &source, nullptr, 0, nullptr, 0, 0, &all, 0, 0, 0, 0, 0,
                          0);
}

// The own decoder; `to32` writes every colour type as ARGB8 pixels.
int DecodeOwnPng(LOADER_STREAM* stream, BASEIMAGE* image, bool to32) {
    const MEMORY_STREAM* mem = LoaderMemoryImage(stream);
    if (mem == nullptr || mem->Image == nullptr || mem->Size < 8) return -1;
    const std::uint8_t* data = mem->Image;
    if (std::memcmp(data, kPngSignature, 8) != 0) return -1;

    PngInfo info;
    if (!WalkChunks(data, mem->Size, &info)) return -1;
    if (info.Ihdr == nullptr || !info.HasIdat) return -1;
    const std::uint32_t width = LoadBE32(info.Ihdr);
    const std::uint32_t height = LoadBE32(info.Ihdr + 4);
    const int depth = info.Ihdr[8];
    const int colorType = info.Ihdr[9];
    if (info.Ihdr[10] != 0 || info.Ihdr[11] != 0 || info.Ihdr[12] != 0) return -1;
    if (!ValidDepth(colorType, depth)) return -1;
    if (info.Plte != nullptr && (info.PlteLength % 3 != 0 || info.PlteLength > 768)) return -1;
    if (colorType == 3 && (info.Plte == nullptr || info.PlteLength == 0)) return -1;
    if (info.Trns != nullptr && info.TrnsLength > 256) return -1;
    // A key too short for its colour type is ignored, as libpng ignores it.
    bool hasTrns = info.Trns != nullptr;
    if (colorType == 0 && info.TrnsLength < 2) hasTrns = false;
    if (colorType == 2 && info.TrnsLength < 6) hasTrns = false;
    if (colorType == 4 || colorType == 6) hasTrns = false;

    COLOR_FORMAT format{};
    const int fileBpp = SetPngOutputFormat(&format, colorType, hasTrns);
    const int outBpp = to32 ? 4 : fileBpp;
    std::int32_t pitch = 0;
    const std::int64_t pixelBytes = CheckedImageBytes(width, height, outBpp, &pitch);
    if (pixelBytes < 0 || !PixelsJustified(width, height, static_cast<std::int64_t>(mem->Size))) return -1;

    const std::uint64_t bitsPerPixel = static_cast<std::uint64_t>(depth) * SamplesPerPixel(colorType);
    const std::uint64_t rowBytes = 1 + (bitsPerPixel * width + 7) / 8;
    const std::uint64_t bufferBytes = rowBytes * height;
    if (bufferBytes > info.IdatBytes * kMaxInflateRatio + 1024) return -1;
    const int distance = bitsPerPixel < 8 ? 1 : static_cast<int>(bitsPerPixel / 8);

    if (colorType == 3) {
        const int entries = static_cast<int>(info.PlteLength / 3);
        for (int i = 0; i < entries; ++i)
            format.Palette[i] = {info.Plte[i * 3 + 2], info.Plte[i * 3 + 1], info.Plte[i * 3], 0};
        if (hasTrns) {
            for (int i = 0; i < 256; ++i)
                format.Palette[i].Alpha = i < static_cast<int>(info.TrnsLength) ? info.Trns[i] : 255;
        }
        format.HighestPaletteIndex = entries - 1;
    }
    RowConverter conv{colorType, depth, static_cast<int>(width), hasTrns, 0, 0, 0, 0};
    std::uint32_t widen[256];
    // 8-bit grey and palette rows (whose bytes are already the file
    // layout's) are widened by the library's own conversion rows, a step's
    // rows at a time while they are in the cache; RGB and other depths as
    // each row is reconstructed.
    const COLOR_FORMAT fileFormat = format;
    const bool widenSteps = to32 && fileBpp == 1 && depth == 8;
    if (to32 && fileBpp != 4) {
        if (fileBpp == 1 && !widenSteps) WidenTable(format, widen);
        conv.Lut = widen;
        format = COLOR_FORMAT{};
        InitARGB8ColorFormat(&format);
    }
    if (hasTrns && colorType != 3) {
        // Up to 8 bits the low byte of the key meets the sample as stored;
        // 16-bit samples are compared by their high bytes.
        const int k = depth == 16 ? 0 : 1;
        conv.KeyGrey = info.Trns[k];
        if (colorType == 2) {
            conv.KeyRed = info.Trns[k];
            conv.KeyGreen = info.Trns[2 + k];
            conv.KeyBlue = info.Trns[4 + k];
        }
    }

    auto* pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(pixelBytes)));
    std::uint64_t windowRows = kWindowBytes / rowBytes + 3;
    if (windowRows > static_cast<std::uint64_t>(height) + 1) windowRows = static_cast<std::uint64_t>(height) + 1;
    const std::uint64_t windowBytes = windowRows * rowBytes;
    auto* buffer = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(windowBytes)));
    auto fail = [&]() {
        if (pixels != nullptr) FreeGraphicsMemory(pixels);
        if (buffer != nullptr) FreeGraphicsMemory(buffer);
        return -1;
    };
    if (pixels == nullptr || buffer == nullptr) return fail();

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return fail();
    IdatCursor idat{data, mem->Size};
    std::uint64_t produced = 0;  // bytes inflated in all
    std::uint64_t rowsDone = 0;
    std::uint64_t start = 0;  // window offset of the next row to reconstruct
    std::uint64_t fill = 0;   // window bytes inflated
    int ret = Z_OK;
    bool bad = false;
    while (!bad) {
        if (z.avail_in == 0) {
            const std::uint8_t* chunk = nullptr;
            std::uint32_t length = 0;
            if (!idat.Next(&chunk, &length)) break;
            z.next_in = const_cast<Bytef*>(chunk);
            z.avail_in = length;
        }
        if (fill == windowBytes && start >= rowBytes) {
            // Keep the row above and the partial row; the rest is done.
            const std::uint64_t keep = fill - (start - rowBytes);
            std::memmove(buffer, buffer + start - rowBytes, static_cast<std::size_t>(keep));
            start = rowBytes;
            fill = keep;
        }
        std::uint64_t room = windowBytes - fill;
        if (room > bufferBytes - produced) room = bufferBytes - produced;
        if (room > kInflateStep) room = kInflateStep;
        z.next_out = buffer + fill;
        z.avail_out = static_cast<uInt>(room);
        ret = inflate(&z, Z_NO_FLUSH);
        const std::uint64_t got = static_cast<std::uint64_t>(z.next_out - (buffer + fill));
        fill += got;
        produced += got;
        const std::uint64_t stepStart = start, stepFirstRow = rowsDone;
        for (; start + rowBytes <= fill; start += rowBytes, ++rowsDone) {
            std::uint8_t* row = buffer + start;
            if (row[0] > 4) {
                bad = true;
                break;
            }
            const std::uint8_t* prior = rowsDone == 0 ? nullptr : row - rowBytes + 1;
            UnfilterRow(row[0], row + 1, prior, static_cast<std::size_t>(rowBytes - 1), distance);
            if (!widenSteps) conv.Convert(row + 1, pixels + rowsDone * static_cast<std::uint64_t>(pitch));
        }
        if (widenSteps && !bad && rowsDone > stepFirstRow) {
            const host::RECT rows{0, 0, static_cast<int>(width), static_cast<int>(rowsDone - stepFirstRow)};
            ConvertColorFormatBlt(pixels + stepFirstRow * static_cast<std::uint64_t>(pitch), pitch, &format,
                                  buffer + stepStart + 1, static_cast<int>(rowBytes), &fileFormat, nullptr, 0, nullptr,
                                  0, 0, &rows, 0, 0, 0, 0, 0, 0);
        }
        if (ret == Z_STREAM_END) break;
        if (ret == Z_BUF_ERROR && z.avail_in == 0) continue;
        if (ret != Z_OK) bad = true;
    }
    inflateEnd(&z);
    if (bad || ret != Z_STREAM_END || produced != bufferBytes || rowsDone != height) return fail();

    FreeGraphicsMemory(buffer);
    return SetLoadedImage(image, format, static_cast<int>(width), static_cast<int>(height), pitch, pixels);
}

}  // namespace

int ReadPngImageOwn(LOADER_STREAM* stream, BASEIMAGE* image) { return DecodeOwnPng(stream, image, false); }

int ReadPngImageOwnARGB8(LOADER_STREAM* stream, BASEIMAGE* image) { return DecodeOwnPng(stream, image, true); }

int PngFileHasAlpha(const void* data, std::size_t size) {
    if (data == nullptr || size < 8 || size > 0xFFFFFFFFu) return -1;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (std::memcmp(bytes, kPngSignature, 8) != 0) return -1;
    PngInfo info;
    if (!WalkChunks(bytes, static_cast<std::uint32_t>(size), &info) || info.Ihdr == nullptr) return -1;
    const int colorType = info.Ihdr[9];
    if (colorType == 4 || colorType == 6) return 1;
    // The same rule as the decoder's: a key too short for its colour type
    // is no key.
    if (info.Trns == nullptr) return 0;
    if (colorType == 0) return info.TrnsLength >= 2 ? 1 : 0;
    if (colorType == 2) return info.TrnsLength >= 6 ? 1 : 0;
    return colorType == 3 ? 1 : 0;
}

}  // namespace VuDav
