/*
 * Decodes DXT1 to DXT5 block-compressed images into 32-bit A8R8G8B8 pixels.
 * DecodeBlockCompressedBaseImage walks each face's 4×4 blocks and lets DecodeBlock expand each
 * one. DecodeBlock takes colours from GetDxtColorTable and alpha either from explicit 4-bit values
 * (DXT2/3) or from GetDxtAlphaTable (DXT4/5), then undoes premultiplied alpha for DXT2 and DXT4.
 * Only the top level of each face is decoded, with rows and columns rounded up to whole blocks,
 * and the new block replaces the record's pixels.
 */
#include "vudav/image/dxt.h"

#include <cstring>
#include <limits>

#include "vudav/image/graphics_memory.h"

namespace VuDav {

namespace {

struct Rgb {
    std::uint32_t r, g, b;
};

// Scales 5- and 6-bit channels to 0–255, truncating; e.g. 5-bit 16 gives 16×255/31 = 131 and 6-bit
// 32 gives 129.
Rgb Expand565(std::uint16_t c) {
    return {((c >> 11) & 0x1Fu) * 255u / 31u, ((c >> 5) & 0x3Fu) * 255u / 63u, (c & 0x1Fu) * 255u / 31u};
}

std::uint32_t Pack(std::uint32_t a, const Rgb& c) { return a << 24 | c.r << 16 | c.g << 8 | c.b; }

// Little-endian reads, independent of host byte order and alignment.
std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Read32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Colour value rescaled from premultiplied form.
std::uint32_t Unpremultiply(std::uint32_t value, std::uint32_t alpha) {
    // Callers pass only nonzero alpha; a value above its alpha would exceed 255 and is clamped.
    // E.g. 64 with alpha 128 gives 127.
    std::uint32_t v = value * 255u / alpha;
    return v > 255u ? 255u : v;
}

void DecodeBlock(std::uint8_t kind, const std::uint8_t* block, std::uint32_t out[16]) {
    // DXT1 blocks are 8 bytes of colour only; the other kinds put 8 bytes of alpha first.
    const std::uint8_t* colour = kind == COLOR_FORMAT_KIND_DXT1 ? block : block + 8;
    std::uint32_t table[4];
    GetDxtColorTable(Read16(colour), Read16(colour + 2), kind == COLOR_FORMAT_KIND_DXT1, table);
    const std::uint32_t indices = Read32(colour + 4);
    // Two index bits per pixel, pixel 0 in the lowest bits, in row-major order across the block.
    for (int n = 0; n < 16; ++n) out[n] = table[(indices >> (2 * n)) & 3u];
    if (kind == COLOR_FORMAT_KIND_DXT1) return;

    if (kind == COLOR_FORMAT_KIND_DXT2 || kind == COLOR_FORMAT_KIND_DXT3) {
        for (int n = 0; n < 16; ++n) {
            // Two 4-bit alphas per byte, low nibble first; multiplying by 17 maps 15 to 255.
            std::uint32_t nibble = (block[n / 2] >> ((n & 1) * 4)) & 0xFu;
            out[n] = (out[n] & 0xFFFFFFu) | (nibble * 17u) << 24;
        }
    } else {
        std::uint8_t alphas[8];
        GetDxtAlphaTable(block[0], block[1], alphas);
        // The 48 bits of 3-bit alpha indices are read as two 24-bit halves of eight pixels each.
        const std::uint32_t lo = block[2] | block[3] << 8 | static_cast<std::uint32_t>(block[4]) << 16;
        const std::uint32_t hi = block[5] | block[6] << 8 | static_cast<std::uint32_t>(block[7]) << 16;
        for (int n = 0; n < 16; ++n) {
            std::uint32_t index = n < 8 ? (lo >> (3 * n)) & 7u : (hi >> (3 * (n - 8))) & 7u;
            out[n] = (out[n] & 0xFFFFFFu) | static_cast<std::uint32_t>(alphas[index]) << 24;
        }
    }

    if (kind == COLOR_FORMAT_KIND_DXT2 || kind == COLOR_FORMAT_KIND_DXT4) {
        for (int n = 0; n < 16; ++n) {
            std::uint32_t a = out[n] >> 24;
            if (a == 0) {
                // DXT2 clears a fully transparent pixel, DXT4 keeps its colour.
                if (kind == COLOR_FORMAT_KIND_DXT2) out[n] = 0;
                continue;
            }
            Rgb c{Unpremultiply((out[n] >> 16) & 0xFFu, a), Unpremultiply((out[n] >> 8) & 0xFFu, a),
                  Unpremultiply(out[n] & 0xFFu, a)};
            out[n] = Pack(a, c);
        }
    }
}

}  // namespace

void GetDxtColorTable(std::uint16_t color0, std::uint16_t color1, bool dxt1, std::uint32_t table[4]) {
    const Rgb c0 = Expand565(color0), c1 = Expand565(color1);
    table[0] = Pack(255, c0);
    table[1] = Pack(255, c1);
    // Four-colour mode puts two points at one and two thirds between the endpoints; e.g. red 255
    // and 0 give 170 and 85. DXT1 with color0 <= color1 uses the midpoint and a transparent fourth
    // entry instead.
    if (!dxt1 || color0 > color1) {
        table[2] = Pack(255, {(2 * c0.r + c1.r) / 3, (2 * c0.g + c1.g) / 3, (2 * c0.b + c1.b) / 3});
        table[3] = Pack(255, {(c0.r + 2 * c1.r) / 3, (c0.g + 2 * c1.g) / 3, (c0.b + 2 * c1.b) / 3});
    } else {
        const Rgb mid{(c0.r + c1.r) / 2, (c0.g + c1.g) / 2, (c0.b + c1.b) / 2};
        table[2] = Pack(255, mid);
        table[3] = Pack(0, mid);
    }
}

void GetDxtAlphaTable(std::uint8_t alpha0, std::uint8_t alpha1, std::uint8_t table[8]) {
    const int a0 = alpha0, a1 = alpha1;
    table[0] = alpha0;
    table[1] = alpha1;
    if (a0 > a1) {
        // Six values in sevenths; e.g. 255 and 0 give table[2] = 6×255/7 = 218.
        for (int i = 1; i <= 6; ++i) table[i + 1] = static_cast<std::uint8_t>(((7 - i) * a0 + i * a1) / 7);
    } else {
        // Otherwise four values in fifths, followed by fixed 0 and 255.
        for (int i = 1; i <= 4; ++i) table[i + 1] = static_cast<std::uint8_t>(((5 - i) * a0 + i * a1) / 5);
        table[6] = 0;
        table[7] = 255;
    }
}

int DecodeBlockCompressedBaseImage(BASEIMAGE* image, int freeFlag) {
    const std::uint8_t kind = image->ColorFormat.Kind;
    if (kind == COLOR_FORMAT_KIND_PLAIN) return 0;
    if (kind < COLOR_FORMAT_KIND_DXT1 || kind > COLOR_FORMAT_KIND_DXT5) return -1;
    if (image->Width < 0 || image->Height < 0 || image->Pixels == nullptr) return -1;

    // Sizes round up to whole 4×4 blocks; e.g. width 5 gives 2 blocks and an output pitch of 32
    // bytes (8 pixels × 4 bytes).
    const std::int64_t blocksX = (static_cast<std::int64_t>(image->Width) + 3) / 4;
    const std::int64_t blocksY = (static_cast<std::int64_t>(image->Height) + 3) / 4;
    const std::int64_t pitch = blocksX * 16;
    const std::int64_t faceBytes = pitch * blocksY * 4;
    const int faces = image->CubeFlag != 0 ? 6 : 1;
    // Compressed faces follow one another with their mip levels.
    const std::int64_t faceStride = GetBaseImageFaceStorageSize(image);
    // Pitch and the whole output must fit in int32, the type Pitch is stored in; a negative stride
    // rejects the layout.
    if (faceStride < 0 || pitch > std::numeric_limits<std::int32_t>::max() ||
        faceBytes * faces > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    auto* output = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(faceBytes * faces)));
    if (output == nullptr) return -1;

    const std::int64_t blockBytes = kind == COLOR_FORMAT_KIND_DXT1 ? 8 : 16;
    const auto* source = static_cast<const std::uint8_t*>(image->Pixels);
    for (int face = 0; face < faces; ++face) {
        // Each face's blocks start at face × faceStride, past the previous face and its mip
        // levels; only the top level is read.
        const std::uint8_t* blocks = source + face * faceStride;
        std::uint8_t* faceOut = output + face * faceBytes;
        for (std::int64_t by = 0; by < blocksY; ++by) {
            for (std::int64_t bx = 0; bx < blocksX; ++bx) {
                std::uint32_t pixels[16];
                DecodeBlock(kind, blocks + (by * blocksX + bx) * blockBytes, pixels);
                for (int row = 0; row < 4; ++row) {
                    // Block (bx, by) fills output rows by×4 to by×4+3 from byte offset bx×16.
                    std::uint8_t* dest = faceOut + (by * 4 + row) * pitch + bx * 16;
                    for (int col = 0; col < 4; ++col) {
                        const std::uint32_t v = pixels[row * 4 + col];
                        // Bytes go out as B, G, R, A, the in-memory order of 0xAARRGGBB stored
                        // little-endian.
                        dest[col * 4 + 0] = static_cast<std::uint8_t>(v);
                        dest[col * 4 + 1] = static_cast<std::uint8_t>(v >> 8);
                        dest[col * 4 + 2] = static_cast<std::uint8_t>(v >> 16);
                        dest[col * 4 + 3] = static_cast<std::uint8_t>(v >> 24);
                    }
                }
            }
        }
    }

    // The old block is freed only after decoding has succeeded; the earlier failures leave the
    // image untouched.
    if (freeFlag) FreeGraphicsMemory(image->Pixels);
    image->Pixels = output;
    // Width and Height stay as they were, so rows and pitch may reach past them to the block
    // boundary.
    InitARGB8ColorFormat(&image->ColorFormat);
    image->Pitch = static_cast<std::int32_t>(pitch);
    return 0;
}

int DecodeBlockCompressedBaseImageToTopLevel(BASEIMAGE* image) {
    if (image->ColorFormat.Kind == COLOR_FORMAT_KIND_PLAIN) return 0;
    if (DecodeBlockCompressedBaseImage(image, 1) != 0) return -1;
    // The new block has no mip levels, so the count is cleared.
    image->MipCount = 0;
    return 0;
}

}  // namespace VuDav
