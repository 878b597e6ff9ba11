// DirectDraw Surface images: the reader (uncompressed, channel, float and
// block-compressed pixels with mip chains and cube maps) and the
// uncompressed writer.
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/file/win_file.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_loader_internal.h"
#include "vudav/image/image_writer.h"
#include "vudav/image/image_writer_internal.h"

namespace VuDav {

namespace {

constexpr std::uint32_t kFlagPitch = 0x8;
constexpr std::uint32_t kFlagMipCount = 0x20000;
constexpr std::uint32_t kPfAlpha = 0x1;
constexpr std::uint32_t kPfFourCC = 0x4;
constexpr std::uint32_t kPfRgb = 0x40;
constexpr std::uint32_t kCapsAlpha = 0x2;
constexpr std::uint32_t kCapsComplex = 0x8;
constexpr std::uint32_t kCapsTexture = 0x1000;
constexpr std::uint32_t kCapsMipMap = 0x400000;
constexpr std::uint32_t kCaps2Cube = 0x200;
constexpr std::uint32_t kCaps2AllFaces = 0xFC00;

// Packs four characters with the first in the lowest byte, which matches the little-endian load of
// the code field, so for "DXT5" the '5' sits in the top byte.
constexpr std::uint32_t FourCC(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[0])) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3])) << 24);
}

// The colour formats of the format-number codes; false for any other code.
bool FormatFromCode(std::uint32_t code, COLOR_FORMAT* f) {
    // One uncompressed layout: its code, bits per pixel and the red, green, blue and alpha masks.
    struct Mask {
        std::uint32_t Code;
        int Depth;
        std::uint32_t R, G, B, A;
    };
    static const Mask kMasks[] = {
        {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {23, 16, 0xF800, 0x07E0, 0x001F, 0},
        {24, 16, 0x7C00, 0x03E0, 0x001F, 0},
        {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
        {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
        {27, 8, 0xE0, 0x1C, 0x03, 0},
        {29, 16, 0xE0, 0x1C, 0x03, 0xFF00},
        {30, 16, 0x0F00, 0x00F0, 0x000F, 0},
        {31, 32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000},
        {32, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
        {33, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
        {35, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
    };
    // One layout of equal channels: how many, bits per channel, and whether they hold floats.
    struct Channels {
        std::uint32_t Code;
        int Count, Bits, Float;
    };
    static const Channels kChannels[] = {
        {34, 2, 16, 0},  {36, 4, 16, 0},  {81, 1, 16, 0},  {111, 1, 16, 1}, {112, 2, 16, 1},
        {113, 4, 16, 1}, {114, 1, 32, 1}, {115, 2, 32, 1}, {116, 4, 32, 1},
    };
    // The mask table is searched first; no code appears in both tables, so the order never changes
    // a result.
    for (const Mask& m : kMasks) {
        if (m.Code == code) {
            InitColorFormat(f, m.Depth, m.R, m.G, m.B, m.A);
            return true;
        }
    }
    for (const Channels& c : kChannels) {
        if (c.Code == code) {
            InitColorFormat(f, 0, 0, 0, 0, 0, c.Count, c.Bits, c.Float);
            return true;
        }
    }
    return false;
}

// Starts from an ARGB8 format so the remaining fields hold defined values, then clears the channel
// fields. BytesPerPixel is 0 because blocks have no per-pixel size, and the writer refuses such a
// format. Depth follows from the block size: 8 bytes for 16 pixels is 4 bits each, 16 bytes is 8.
void SetBlockFormat(COLOR_FORMAT* f, std::uint8_t kind) {
    InitARGB8ColorFormat(f);
    f->Kind = kind;
    f->ChannelCount = 0;
    f->ChannelBits = 0;
    f->IsFloat = 0;
    f->BytesPerPixel = 0;
    f->Depth = kind == COLOR_FORMAT_KIND_DXT1 ? 4 : 8;
}

// Halves a mip dimension but never below 1: 3 gives 1, 1 stays 1.
std::uint32_t Half(std::uint32_t v) { return v > 1 ? v / 2 : 1; }

}  // namespace

// Returns 0 and fills image only on success. On every -1 the image is left untouched and any pixel
// buffer already allocated is freed.
int ReadDdsImage(LOADER_STREAM* stream, BASEIMAGE* image) {
    std::uint8_t h[128];
    // Reads the magic and the header-size field together. Only the first three magic bytes are
    // compared.
    if (!LoaderReadExact(stream, h, 8) || std::memcmp(h, "DDS", 3) != 0) return -1;
    // 120 header bytes follow the size field whatever it says: size minus 4
    // can wrap or go negative, and a standard header has 124.
    if (!LoaderReadExact(stream, h + 8, 120)) return -1;
    const std::uint32_t flags = LoadLE32(h + 8);
    const std::uint32_t height = LoadLE32(h + 12);
    const std::uint32_t width = LoadLE32(h + 16);
    const std::uint32_t headerPitch = LoadLE32(h + 20);
    const std::uint32_t headerMips = LoadLE32(h + 28);
    const std::uint32_t pfFlags = LoadLE32(h + 80);
    const std::uint32_t code = LoadLE32(h + 84);
    const std::uint32_t bitCount = LoadLE32(h + 88);
    const std::uint32_t masks[4] = {LoadLE32(h + 92), LoadLE32(h + 96), LoadLE32(h + 100), LoadLE32(h + 104)};
    const std::uint32_t caps = LoadLE32(h + 108);
    const std::uint32_t caps2 = LoadLE32(h + 112);
    // Width and height are checked before any format work, so later size sums start from bounded
    // values.
    if (!ImageSizeFits(width, height)) return -1;

    COLOR_FORMAT format{};
    // The code tables are used only when the FourCC flag is the sole pixel-format flag.
    bool known = pfFlags == kPfFourCC && FormatFromCode(code, &format);
    // A FourCC that is not in the tables, or that comes with other flags, is tried as a block
    // format. format is reset first, so nothing from the table lookup carries over.
    if (!known && (pfFlags & kPfFourCC) != 0) {
        std::memset(&format, 0, sizeof(format));
        // The extended header's 20 bytes are consumed here, so the pixels start after them. Only
        // the two format numbers the code maps to BC7 and BC7_SRGB are accepted; any other DX10
        // format falls through to the RGB path.
        if (code == FourCC("DX10")) {
            std::uint8_t ext[20];
            if (!LoaderReadExact(stream, ext, 20)) return -1;
            const std::uint32_t dxgi = LoadLE32(ext);
            if (dxgi == 98 || dxgi == 99) {
                SetBlockFormat(&format, dxgi == 98 ? COLOR_FORMAT_KIND_BC7 : COLOR_FORMAT_KIND_BC7_SRGB);
                known = true;
            }
        } else if (code >= FourCC("DXT1") && code <= FourCC("DXT5") && (code & 0x00FFFFFF) == (FourCC("DXT1") & 0x00FFFFFF)) {
            // Offsets the kind by the final digit: DXT1 gives the DXT1 kind, and DXT5 gives that
            // kind plus 4.
            SetBlockFormat(&format, static_cast<std::uint8_t>(COLOR_FORMAT_KIND_DXT1 + ((code >> 24) - '1')));
            known = true;
        }
    }
    if (!known) {
        // Anything still unknown must describe itself with the RGB flag and masks, or it is
        // refused.
        if ((pfFlags & kPfRgb) == 0) return -1;
        // Only whole-byte pixels of up to 4 bytes are read.
        if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return -1;
        // A lone 0xFF red mask at 8 bits, or 0xFF00/0x00FF at 16 bits, becomes one or two plain
        // 8-bit channels. This is how the writer's 1- and 2-channel output reads back.
        if (bitCount == 8 && masks[0] == 0xFF) {
            InitColorFormat(&format, 0, 0, 0, 0, 0, 1, 8, 0);
        } else if (bitCount == 16 && masks[0] == 0xFF00 && masks[1] == 0x00FF) {
            InitColorFormat(&format, 0, 0, 0, 0, 0, 2, 8, 0);
        } else {
            InitColorFormat(&format, static_cast<int>(bitCount), masks[0], masks[1], masks[2], masks[3]);
        }
    }

    // The header's mip count is trusted only when the count flag and both the mip-map and complex
    // caps are set; otherwise mips is 0.
    std::uint32_t mips = (flags & kFlagMipCount) != 0 && (caps & (kCapsMipMap | kCapsComplex)) == (kCapsMipMap | kCapsComplex)
                             ? headerMips
                             : 0;
    // A cube with any of the six face bits missing is read as a single face.
    const int faces = (caps2 & kCaps2Cube) != 0 && (caps2 & kCaps2AllFaces) == kCaps2AllFaces ? 6 : 1;
    // Every size below is checked against the bytes actually left in the stream, capped at
    // kMaxBaseImageBytes.
    const std::int64_t present = LoaderStreamSize(stream) - stream->Tell(stream->Data);
    const std::int64_t limit = present < kMaxBaseImageBytes ? present : kMaxBaseImageBytes;
    const std::uint32_t levels = mips > 1 ? mips : 1;
    std::int32_t pitch = 0;
    std::uint8_t* pixels = nullptr;

    if (format.Kind != COLOR_FORMAT_KIND_PLAIN) {
        // Each 4x4 block takes 8 bytes for DXT1 and 16 for the other block kinds.
        const std::int64_t blockBytes = format.Kind == COLOR_FORMAT_KIND_DXT1 ? 8 : 16;
        std::uint64_t w = width, hgt = height;
        if (mips > 1) {
            // With a chain, the top level is first rounded up to a multiple of 4. Width 10 then
            // gives levels 12, 6, 3, 1 rather than 10, 5, 2, 1.
            w = (w + 3) & ~std::uint64_t{3};
            hgt = (hgt + 3) & ~std::uint64_t{3};
        }
        // Counted in 64 bits against the bytes present before allocating.
        std::int64_t faceBytes = 0;
        // Each step is compared before it is multiplied, so sizes from a
        // damaged header cannot overflow the count.
        for (std::uint32_t l = 0; l < levels; ++l) {
            // Partial blocks count as whole ones: a 10x10 level has 3*3 = 9 blocks, which is 72
            // bytes for DXT1.
            const std::uint64_t blocks = (w + 3) / 4 * ((hgt + 3) / 4);
            if (blocks > static_cast<std::uint64_t>(limit / blockBytes)) return -1;
            faceBytes += static_cast<std::int64_t>(blocks) * blockBytes;
            // Keeping faceBytes within limit / faces guarantees the six-face product below cannot
            // exceed limit.
            if (faceBytes > limit / faces) return -1;
            w = Half(static_cast<std::uint32_t>(w));
            hgt = Half(static_cast<std::uint32_t>(hgt));
        }
        // Block formats leave pitch at 0; their rows are counted in blocks, not pixels.
        const std::int64_t total = faceBytes * faces;
        pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(total)));
        if (pixels == nullptr) return -1;
        if (!LoaderReadExact(stream, pixels, static_cast<std::size_t>(total))) {
            FreeGraphicsMemory(pixels);
            return -1;
        }
    } else {
        const std::int64_t bpp = format.BytesPerPixel;
        if (bpp <= 0) return -1;
        std::int32_t rowBytes = 0;
        // A negative result means width times bytes per pixel, or the whole image, is too large.
        if (CheckedImageBytes(width, height, bpp, &rowBytes) < 0) return -1;
        if (mips > 1) {
            // Levels are read unpadded; the top level's pitch is its width.
            pitch = rowBytes;
            // Levels whose bytes are not there are not read: a damaged
            // tail shortens the chain.
            auto levelSize = [&](std::uint32_t level) {
                // Halving stops once both sides reach 1, so levels past the end of the chain stay
                // 1x1.
                std::uint32_t w = width, hgt = height;
                for (std::uint32_t i = 0; i < level && (w > 1 || hgt > 1); ++i) {
                    w = Half(w);
                    hgt = Half(hgt);
                }
                // One level's bytes across all faces. For 4x4 at 4 bytes on one face, levels 0 to
                // 2 take 64, 16 and 4 bytes.
                return bpp * w * hgt * faces;
            };
            std::int64_t total = 0;
            std::uint32_t read = 0;
            for (; read < levels; ++read) {
                const std::int64_t size = levelSize(read);
                // Stops at the first level that would pass the limit, so the levels kept are
                // always a prefix of the chain.
                if (total + size > limit) break;
                total += size;
            }
            if (read == 0) return -1;
            pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(total)));
            if (pixels == nullptr) return -1;
            if (!LoaderReadExact(stream, pixels, static_cast<std::size_t>(total))) {
                FreeGraphicsMemory(pixels);
                return -1;
            }
            // The stored mip count is the number of levels actually read, which can be 1 even when
            // the header asked for more.
            mips = read;
        } else {
            // The header pitch is cast to a signed value, so a huge one turns negative and fails
            // the check below.
            pitch = (flags & kFlagPitch) != 0 ? static_cast<std::int32_t>(headerPitch) : rowBytes;
            if (pitch < rowBytes || pitch > kMaxBaseImageBytes) return -1;
            // Rows are read with the chosen pitch, so any padding past rowBytes is kept in the
            // buffer.
            const std::int64_t total = static_cast<std::int64_t>(pitch) * height * faces;
            if (total > limit) return -1;
            pixels = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(total)));
            if (pixels == nullptr) return -1;
            if (!LoaderReadExact(stream, pixels, static_cast<std::size_t>(total))) {
                FreeGraphicsMemory(pixels);
                return -1;
            }
        }
    }
    // The image is filled only after every read has succeeded.
    image->ColorFormat = format;
    image->Width = static_cast<int>(width);
    image->Height = static_cast<int>(height);
    image->Pitch = pitch;
    image->Pixels = pixels;
    image->MipCount = static_cast<int>(mips);
    image->CubeFlag = faces == 6 ? 6 : 0;
    return 0;
}

// images holds faces * levels entries, face-major: face f, level l is images[f * levels + l]. Only
// the first image's format is used, for all of them.
int WriteDdsFile(const char16_t* path, const BASEIMAGE* images, int cubeFlag, int mipCount) {
    const BASEIMAGE& first = images[0];
    const COLOR_FORMAT& f = first.ColorFormat;
    // No block-compressed output exists.
    if (f.Kind != COLOR_FORMAT_KIND_PLAIN || f.BytesPerPixel == 0 || first.Width <= 0 || first.Height <= 0) return -1;
    const bool chain = mipCount >= 2;
    std::uint8_t h[128] = {};
    std::memcpy(h, "DDS ", 4);
    StoreLE32(h + 4, 124);
    StoreLE32(h + 8, chain ? 0x2100F : 0x100F);
    StoreLE32(h + 12, static_cast<std::uint32_t>(first.Height));
    StoreLE32(h + 16, static_cast<std::uint32_t>(first.Width));
    // The stored pitch is the packed row size, because the rows below are written without padding.
    StoreLE32(h + 20, static_cast<std::uint32_t>(f.BytesPerPixel * first.Width));
    StoreLE32(h + 28, chain ? static_cast<std::uint32_t>(mipCount) : 0);
    StoreLE32(h + 76, 32);
    std::uint32_t caps = chain ? (kCapsMipMap | kCapsComplex | kCapsTexture) : kCapsTexture;
    std::uint32_t pfFlags = 0, code = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
    // Float channels map to codes 111 + index (16-bit) or 114 + index (32-bit). Two 32-bit
    // channels give 115, which FormatFromCode reads back as two float channels.
    if (f.ChannelCount != 0 && f.IsFloat) {
        pfFlags = kPfFourCC;
        const int index = f.ChannelCount == 1 ? 0 : f.ChannelCount == 2 ? 1 : f.ChannelCount == 4 ? 2 : -1;
        if (index < 0) {
            AddLogW(u"ＤＤＳセーブエラー：非対応のfloat型チャンネル数です\n");
            return -1;
        }
        if (f.ChannelBits != 16 && f.ChannelBits != 32) {
            AddLogW(u"ＤＤＳセーブエラー：非対応のfloat型ビット数です\n");
            return -1;
        }
        code = (f.ChannelBits == 16 ? 111 : 114) + static_cast<std::uint32_t>(index);
    } else if (f.ChannelCount != 0 && f.ChannelBits == 16) {
        pfFlags = kPfFourCC;
        if (f.ChannelCount != 1 && f.ChannelCount != 2 && f.ChannelCount != 4) {
            AddLogW(u"ＤＤＳセーブエラー：非対応の整数型1チャンネル16ビットの型チャンネル数です\n");
            return -1;
        }
        // These are the same codes the reader's channel table maps back to 16-bit integer
        // channels.
        code = f.ChannelCount == 1 ? 81 : f.ChannelCount == 2 ? 34 : 36;
    } else if (f.ChannelCount != 0 && f.ChannelBits == 8) {
        // 8-bit channels are described by byte masks. The reader turns 1 and 2 channels back into
        // channel formats, and 3 and 4 into mask formats.
        pfFlags = kPfRgb;
        switch (f.ChannelCount) {
            case 1: bits = 8, r = 0xFF; break;
            case 2: bits = 16, r = 0xFF00, g = 0xFF; break;
            case 3: bits = 24, r = 0xFF0000, g = 0xFF00, b = 0xFF; break;
            case 4: bits = 32, r = 0xFF0000, g = 0xFF00, b = 0xFF, a = 0xFF000000; break;
            default: return -1;
        }
    } else if (f.ChannelBits == 0) {
        // Both the alpha pixel-format flag and the alpha cap are set only when the format has
        // alpha bits.
        pfFlags = f.AlphaWidth != 0 ? (kPfRgb | kPfAlpha) : kPfRgb;
        if (f.AlphaWidth != 0) caps |= kCapsAlpha;
        bits = f.Depth;
        r = f.RedMask;
        g = f.GreenMask;
        b = f.BlueMask;
        a = f.AlphaMask;
    } else {
        return -1;
    }
    StoreLE32(h + 80, pfFlags);
    StoreLE32(h + 84, code);
    StoreLE32(h + 88, bits);
    StoreLE32(h + 92, r);
    StoreLE32(h + 96, g);
    StoreLE32(h + 100, b);
    StoreLE32(h + 104, a);
    StoreLE32(h + 108, caps);
    // 0xFE00 is kCaps2Cube together with kCaps2AllFaces, exactly what the reader needs to see six
    // faces.
    StoreLE32(h + 112, cubeFlag ? 0xFE00 : 0);

    // Any old file is deleted first, so nothing of it remains after a shorter write.
    DeleteFileByPath(path);
    const host::HANDLE file = OpenFileForWrite(path);
    if (file == nullptr) {
        AddLogW(u"ＤＤＳセーブ用ファイルのオープンに失敗しました\n");
        return -1;
    }
    bool ok = WriteAllToFile(file, h, sizeof(h));
    const int faces = cubeFlag ? 6 : 1;
    const int levels = chain ? mipCount : 1;
    static const std::uint8_t kZeros[8] = {};
    for (int face = 0; face < faces && ok; ++face) {
        for (int level = 0; level < levels && ok; ++level) {
            const BASEIMAGE& im = images[face * levels + level];
            const std::size_t rowBytes = static_cast<std::size_t>(f.BytesPerPixel) * static_cast<std::size_t>(im.Width);
            // Rows are written one by one at rowBytes each, so padding beyond the source pitch is
            // dropped. The first failed write stops every loop.
            for (int y = 0; y < im.Height && ok; ++y)
                ok = WriteAllToFile(file, static_cast<const std::uint8_t*>(im.Pixels) + static_cast<std::ptrdiff_t>(y) * im.Pitch, rowBytes);
            const std::size_t levelBytes = rowBytes * static_cast<std::size_t>(im.Height);
            // In a chain, a level smaller than 8 bytes is padded with zeros up to 8; a 1x1 level
            // at 4 bytes per pixel gets 4 zero bytes.
            if (chain && levelBytes < 8 && ok) ok = WriteAllToFile(file, kZeros, 8 - levelBytes);
        }
    }
    // The file is closed even after a failed write, and the result is still -1 in that case.
    CloseFileForWrite(file);
    return ok ? 0 : -1;
}

}  // namespace VuDav
