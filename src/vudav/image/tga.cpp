// Truevision TGA images: raw and run-length, true colour and colour-mapped,
// in all four orientations.
#include <cstring>
#include <type_traits>

#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_loader_internal.h"

namespace VuDav {

namespace {

constexpr char kFooterSignature[18] = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                                       'N', '-', 'X', 'F', 'I', 'L', 'E', '.', '\0'};

// `n` copies of the `Bpp`-byte value at `value` from `out` on. Three-byte
// values are stored four bytes at a time but for the last, whose spare byte
// would land past the run.
template <int Bpp>
inline void FillTgaRun(std::uint8_t* out, const std::uint8_t* value, std::size_t n) {
    if constexpr (Bpp == 1) {
        std::memset(out, *value, n);
    } else if constexpr (Bpp == 3) {
        std::uint32_t v = 0;
        std::memcpy(&v, value, 3);
        std::size_t i = 0;
        for (; i + 1 < n; ++i) std::memcpy(out + i * 3, &v, 4);
        std::memcpy(out + i * 3, &v, 3);
    } else {
        using Word = std::conditional_t<Bpp == 2, std::uint16_t, std::uint32_t>;
        Word v;
        std::memcpy(&v, value, Bpp);
        for (std::size_t i = 0; i < n; ++i) std::memcpy(out + i * Bpp, &v, Bpp);
    }
}

// Run-length packets of `Bpp`-byte values into `count` values; stops at the
// end of the data or of the output, the rest staying as it is.
template <int Bpp>
void DecodeTgaRle(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t count) {
    std::size_t pos = 0, done = 0;
    while (done < count && pos < size) {
        const std::uint8_t head = data[pos++];
        std::size_t n = (head & 0x7Fu) + 1;
        if (n > count - done) n = count - done;
        if (head & 0x80) {
            if (pos + Bpp > size) break;
            FillTgaRun<Bpp>(out + done * Bpp, data + pos, n);
            done += n;
            pos += Bpp;
        } else {
            const std::size_t have = (size - pos) / Bpp;
            const std::size_t take = n < have ? n : have;
            std::memcpy(out + done * Bpp, data + pos, take * Bpp);
            done += take;
            pos += take * Bpp;
            if (take < n) break;
        }
    }
}

void DecodeTgaRle(const std::uint8_t* data, std::size_t size, int bpp, std::uint8_t* out, std::size_t count) {
    switch (bpp) {
        case 1: DecodeTgaRle<1>(data, size, out, count); break;
        case 2: DecodeTgaRle<2>(data, size, out, count); break;
        case 3: DecodeTgaRle<3>(data, size, out, count); break;
        default: DecodeTgaRle<4>(data, size, out, count); break;
    }
}

// One output row of a colour-mapped image: each index's table entry, the
// indices taken right to left when `mirrored`. Three-byte entries are stored
// four bytes at a time but for the last.
template <int Bpp>
void ExpandMappedRow(const std::uint8_t* indices, const std::uint32_t* entries, std::uint8_t* out, int width,
                     bool mirrored) {
    for (int x = 0; x < width; ++x) {
        const std::uint32_t v = entries[indices[mirrored ? width - 1 - x : x]];
        if (Bpp == 3 && x + 1 == width) {
            std::memcpy(out + x * 3, &v, 3);
        } else {
            std::memcpy(out + x * Bpp, &v, Bpp == 3 ? 4 : Bpp);
        }
    }
}

void ExpandMappedRow(int bpp, const std::uint8_t* indices, const std::uint32_t* entries, std::uint8_t* out, int width,
                     bool mirrored) {
    switch (bpp) {
        case 2: ExpandMappedRow<2>(indices, entries, out, width, mirrored); break;
        case 3: ExpandMappedRow<3>(indices, entries, out, width, mirrored); break;
        default: ExpandMappedRow<4>(indices, entries, out, width, mirrored); break;
    }
}

// A row's pixels in reverse order, in place.
template <int Bpp>
void MirrorRow(std::uint8_t* row, int width) {
    for (int l = 0, r = width - 1; l < r; ++l, --r) {
        std::uint8_t t[Bpp];
        std::memcpy(t, row + l * Bpp, Bpp);
        std::memcpy(row + l * Bpp, row + r * Bpp, Bpp);
        std::memcpy(row + r * Bpp, t, Bpp);
    }
}

void MirrorRow(int bpp, std::uint8_t* row, int width) {
    switch (bpp) {
        case 2: MirrorRow<2>(row, width); break;
        case 3: MirrorRow<3>(row, width); break;
        default: MirrorRow<4>(row, width); break;
    }
}

// Two rows exchanged through a small buffer.
void SwapRows(std::uint8_t* a, std::uint8_t* b, std::size_t n) {
    std::uint8_t t[512];
    while (n > 0) {
        const std::size_t k = n < sizeof(t) ? n : sizeof(t);
        std::memcpy(t, a, k);
        std::memcpy(a, b, k);
        std::memcpy(b, t, k);
        a += k, b += k, n -= k;
    }
}

}  // namespace

int ReadTgaImage(LOADER_STREAM* stream, BASEIMAGE* image) {
    const std::int64_t size = LoaderStreamSize(stream);
    bool footerWithoutExtension = false;
    if (size >= 26) {
        std::uint8_t footer[26];
        stream->Seek(stream->Data, size - 26, STREAM_SEEKTYPE_SET);
        if (LoaderReadExact(stream, footer, 26))
            footerWithoutExtension = std::memcmp(footer + 8, kFooterSignature, 18) == 0 && LoadLE32(footer) == 0;
        stream->Seek(stream->Data, 0, STREAM_SEEKTYPE_SET);
    }
    std::uint8_t h[18];
    if (!LoaderReadExact(stream, h, 18)) return -1;
    stream->Seek(stream->Data, h[0], STREAM_SEEKTYPE_CUR);
    const int type = h[2];
    const int mapFirst = LoadLE16(h + 3);
    const int mapLength = LoadLE16(h + 5);
    const int mapEntryBits = h[7];
    const int width = LoadLE16(h + 12);
    const int height = LoadLE16(h + 14);
    const bool mapped = type == 1 || type == 9;
    const bool rle = type == 9 || type == 10;
    if (type != 1 && type != 2 && type != 9 && type != 10) return -1;
    if (LoadLE16(h + 8) != 0 || LoadLE16(h + 10) != 0) return -1;
    if (!ImageSizeFits(width, height)) return -1;
    const int depth = mapped ? mapEntryBits : h[16];
    if (depth != 16 && depth != 24 && depth != 32) return -1;
    // Only 256 table entries exist.
    if (mapped && mapFirst + mapLength > 256) return -1;
    const int bpp = depth / 8;
    COLOR_FORMAT format{};
    if (depth == 32) {
        InitARGB8ColorFormat(&format);
    } else if (depth == 24) {
        InitFullColorFormat(&format);
    } else {
        InitX1R5G5B5ColorFormat(&format);
    }
    std::int32_t pitch = 0;
    const std::int64_t bytes = CheckedImageBytes(width, height, bpp, &pitch);
    if (bytes < 0) return -1;
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    std::uint8_t table[256 * 4] = {};
    if (mapped && !LoaderReadExact(stream, table + mapFirst * bpp, static_cast<std::size_t>(mapLength) * bpp)) return -1;
    const int valueBytes = mapped ? 1 : bpp;
    const std::int64_t here = stream->Tell(stream->Data);
    const std::int64_t end = footerWithoutExtension ? size - 26 : size;
    const std::int64_t present = end - here;
    // Nothing is allocated that the data cannot fill: raw pixels are all
    // there, and a run packet gives at most 128 values.
    if (present <= 0) return -1;
    if (!rle && present < static_cast<std::int64_t>(pixelCount) * valueBytes) return -1;
    if (rle && static_cast<std::int64_t>(pixelCount) > present * 128) return -1;
    if (!PixelsJustified(width, height, size)) return -1;

    const bool bottomUp = (h[17] & 0x20) == 0;
    const bool rightToLeft = (h[17] & 0x10) != 0;
    // Row y of the image is row `FileRow(y)` of the file's values.
    auto fileRow = [&](int y) { return static_cast<std::size_t>(bottomUp ? height - 1 - y : y); };
    auto* pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC_ZEROED(static_cast<std::size_t>(bytes)));
    if (pixels == nullptr) return -1;
    std::uint8_t* indices = nullptr;
    if (mapped) {
        indices = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC_ZEROED(pixelCount));
        if (indices == nullptr) {
            FreeGraphicsMemory(pixels);
            return -1;
        }
    }
    bool ok = true;
    // Rows already where they belong (raw values read row by row into
    // their place); otherwise they are put in order afterwards.
    bool placed = false;
    if (!rle && !mapped) {
        for (int y = 0; ok && y < height; ++y)
            ok = LoaderReadExact(stream, pixels + fileRow(y) * static_cast<std::size_t>(pitch), static_cast<std::size_t>(pitch));
        placed = true;
    } else if (!rle) {
        ok = LoaderReadExact(stream, indices, pixelCount);
    } else {
        auto* data = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(present)));
        ok = data != nullptr && LoaderReadExact(stream, data, static_cast<std::size_t>(present));
        if (ok) DecodeTgaRle(data, static_cast<std::size_t>(present), valueBytes, mapped ? indices : pixels, pixelCount);
        if (data != nullptr) FreeGraphicsMemory(data);
    }
    if (mapped) {
        if (ok) {
            std::uint32_t entries[256];
            for (int i = 0; i < 256; ++i) {
                entries[i] = 0;
                std::memcpy(&entries[i], table + i * bpp, static_cast<std::size_t>(bpp));
            }
            for (int y = 0; y < height; ++y)
                ExpandMappedRow(bpp, indices + fileRow(y) * static_cast<std::size_t>(width), entries,
                                pixels + static_cast<std::size_t>(y) * pitch, width, rightToLeft);
        }
        FreeGraphicsMemory(indices);
    } else if (ok) {
        if (bottomUp && !placed)
            for (int y = 0; y < height / 2; ++y)
                SwapRows(pixels + static_cast<std::size_t>(y) * pitch, pixels + static_cast<std::size_t>(height - 1 - y) * pitch,
                         static_cast<std::size_t>(pitch));
        if (rightToLeft)
            for (int y = 0; y < height; ++y) MirrorRow(bpp, pixels + static_cast<std::size_t>(y) * pitch, width);
    }
    if (!ok) {
        FreeGraphicsMemory(pixels);
        return -1;
    }
    return SetLoadedImage(image, format, width, height, pitch, pixels);
}

}  // namespace VuDav
