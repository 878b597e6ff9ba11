/*
 * Turns a PngSpec's samples into a PNG held in memory, and edits chunks of an existing PNG's
 * bytes. WritePngBytes packs the samples into filter-free rows at the requested bit depth and
 * hands them to libpng, whose output goes through Append into a local vector. A libpng error jumps
 * back to the setjmp point, and the function then returns an empty vector. The chunk helpers walk
 * the chunk list by its stored lengths and splice in a chunk rebuilt by MakeChunk, so its CRC
 * matches its bytes.
 */
#include "writers/png_file_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace writers {

namespace {

// libpng write callback: the io pointer is the vector given to png_set_write_fn, so each block
// libpng emits is appended in order.
void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// The output is already in memory, so there is nothing to flush.
void NoFlush(png_structp) {}

std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Chunk layout is a 4-byte length counting only the data, a 4-byte type, the data, then a 4-byte
// CRC, so empty data gives a 12-byte chunk.
std::vector<std::uint8_t> MakeChunk(const char type[4], const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> c(12 + data.size());
    const auto n = static_cast<std::uint32_t>(data.size());
    c[0] = static_cast<std::uint8_t>(n >> 24);
    c[1] = static_cast<std::uint8_t>(n >> 16);
    c[2] = static_cast<std::uint8_t>(n >> 8);
    c[3] = static_cast<std::uint8_t>(n);
    std::memcpy(&c[4], type, 4);
    if (!data.empty()) std::memcpy(&c[8], data.data(), data.size());
    // zlib's crc32 started from 0 is the PNG CRC, taken over type and data but not over the
    // length.
    const uLong crc = crc32(0, &c[4], static_cast<uInt>(4 + data.size()));
    const std::size_t e = 8 + data.size();
    c[e] = static_cast<std::uint8_t>(crc >> 24);
    c[e + 1] = static_cast<std::uint8_t>(crc >> 16);
    c[e + 2] = static_cast<std::uint8_t>(crc >> 8);
    c[e + 3] = static_cast<std::uint8_t>(crc);
    return c;
}

// Offset of the first chunk of this type, or 0.
std::size_t FindChunk(const std::vector<std::uint8_t>& f, const char type[4]) {
    // Starting at 8 skips the signature, so 0 can never be a chunk offset and serves as "not
    // found". A length that points past the end stops the loop.
    std::size_t pos = 8;
    while (pos + 12 <= f.size()) {
        if (std::memcmp(&f[pos + 4], type, 4) == 0) return pos;
        pos += 12 + Be32(&f[pos]);
    }
    return 0;
}

}  // namespace

// Grey (0) and palette index (3) take the default of one sample.
int PngSamplesPerPixel(int colorType) {
    switch (colorType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

std::vector<std::uint8_t> WritePngBytes(const PngSpec& spec) {
    const int spp = PngSamplesPerPixel(spec.ColorType);
    // Bits are rounded up to whole bytes. For example, Width 5 at depth 2 with one sample is 10
    // bits, which gives (10+7)/8 = 2 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(spec.Width) * spp * spec.Depth + 7) / 8;
    std::vector<std::uint8_t> raw(rowBytes * spec.Height, 0);
    for (int y = 0; y < spec.Height; ++y) {
        std::uint8_t* row = &raw[rowBytes * y];
        for (int i = 0; i < spec.Width * spp; ++i) {
            const std::size_t idx = static_cast<std::size_t>(y) * spec.Width * spp + i;
            // Samples beyond the end of the vector read as 0, so a short vector pads the picture
            // instead of overrunning.
            const unsigned v = idx < spec.Samples.size() ? spec.Samples[idx] : 0;
            if (spec.Depth == 16) {
                row[i * 2] = static_cast<std::uint8_t>(v >> 8);
                row[i * 2 + 1] = static_cast<std::uint8_t>(v);
            } else if (spec.Depth == 8) {
                row[i] = static_cast<std::uint8_t>(v);
            } else {
                const int bit = i * spec.Depth;
                // Depths below 8 are packed from the most significant bit, which relies on raw
                // starting zeroed and on values below 2^Depth. For depth 2 and i = 5: bit 10 lands
                // in byte 1, shifted left by 8-2-2 = 4.
                row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - spec.Depth - bit % 8));
            }
        }
    }
    // The row pointers point into raw, which must outlive png_write_image.
    std::vector<png_bytep> rows(spec.Height);
    for (int y = 0; y < spec.Height; ++y) rows[y] = &raw[rowBytes * y];
    std::vector<png_color> palette;
    // The palette is read in triples, and a trailing one or two bytes are ignored.
    for (std::size_t i = 0; i + 2 < spec.Palette.size(); i += 3)
        palette.push_back({spec.Palette[i], spec.Palette[i + 1], spec.Palette[i + 2]});
    std::vector<png_byte> trnsAlpha;
    png_color_16 key{};
    if (spec.ColorType == 3) {
        for (auto a : spec.Trns) trnsAlpha.push_back(static_cast<png_byte>(a));
    } else if (spec.ColorType == 0 && !spec.Trns.empty()) {
        key.gray = spec.Trns[0];
    } else if (spec.ColorType == 2 && spec.Trns.size() >= 3) {
        key.red = spec.Trns[0];
        key.green = spec.Trns[1];
        key.blue = spec.Trns[2];
    }

    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On any libpng error, control returns here, the structs are freed, and any partial output is
    // dropped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_compression_level(png, spec.CompressionLevel);
    if (spec.Filter >= 0) {
        static const int kFilters[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                        PNG_FILTER_PAETH};
        png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilters[spec.Filter]);
    }
    png_set_IHDR(png, info, spec.Width, spec.Height, spec.Depth, spec.ColorType,
                 spec.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    // PLTE is set whenever Palette holds at least one full triple, whatever the colour type.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // Type 3 gets per-entry alphas. Grey or RGB get the single key colour filled in above.
    if (spec.ColorType == 3 && !trnsAlpha.empty())
        png_set_tRNS(png, info, trnsAlpha.data(), static_cast<int>(trnsAlpha.size()), nullptr);
    else if ((spec.ColorType == 0 || spec.ColorType == 2) && !spec.Trns.empty())
        png_set_tRNS(png, info, nullptr, 0, &key);
    // The order is fixed: header chunks, then image data, then png_write_end, which emits IEND.
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool ReplacePngChunk(std::vector<std::uint8_t>& file, const char type[4], const std::vector<std::uint8_t>& data) {
    const std::size_t pos = FindChunk(file, type);
    if (pos == 0) return false;
    // The old chunk's full size comes from its stored length plus 12. Only the first chunk of the
    // type is replaced, and later chunks shift by the size difference.
    const std::size_t old = 12 + Be32(&file[pos]);
    const auto chunk = MakeChunk(type, data);
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(pos), file.begin() + static_cast<std::ptrdiff_t>(pos + old));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(pos), chunk.begin(), chunk.end());
    return true;
}

void InsertPngChunkBeforeIend(std::vector<std::uint8_t>& file, const char type[4], const std::vector<std::uint8_t>& data) {
    std::size_t pos = FindChunk(file, "IEND");
    // Without an IEND, the chunk is appended at the end of the bytes.
    if (pos == 0) pos = file.size();
    const auto chunk = MakeChunk(type, data);
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(pos), chunk.begin(), chunk.end());
}

}  // namespace writers
