// CPU-side images and the description of their pixel layouts, the shared
// lookup tables of the image, filter and movie code, and 16-bit floats.
#pragma once
#include <cstdint>

#include "host/win_types.h"

namespace VuDav {

// Format kinds of COLOR_FORMAT::Kind.
enum : std::uint8_t {
    COLOR_FORMAT_KIND_PLAIN = 0,
    COLOR_FORMAT_KIND_DXT1 = 1,
    COLOR_FORMAT_KIND_DXT2 = 2,
    COLOR_FORMAT_KIND_DXT3 = 3,
    COLOR_FORMAT_KIND_DXT4 = 4,
    COLOR_FORMAT_KIND_DXT5 = 5,
    COLOR_FORMAT_KIND_BC7 = 6,
    COLOR_FORMAT_KIND_BC7_SRGB = 7,
};

// One palette entry; read as a little-endian 32-bit value it is 0xAARRGGBB.
struct COLORPALETTE_ENTRY {
    std::uint8_t Blue;
    std::uint8_t Green;
    std::uint8_t Red;
    std::uint8_t Alpha;
};

struct COLOR_FORMAT {
    std::uint8_t Kind;           // 0 plain, 1-5 DXT1-DXT5, 6-7 BC7
    std::uint8_t ChannelCount;   // 0 for a mask format
    std::uint8_t ChannelBits;    // 8, 16 or 32 for a channel format
    std::uint8_t IsFloat;
    std::uint8_t BytesPerPixel;  // 0 for block-compressed kinds
    std::uint8_t Depth;          // bits a pixel of a mask format
    std::uint8_t UnusedShift;
    std::uint8_t UnusedWidth;
    std::uint8_t RedWidth, GreenWidth, BlueWidth, AlphaWidth;
    std::uint8_t RedShift, GreenShift, BlueShift, AlphaShift;
    std::uint32_t RedMask, GreenMask, BlueMask, AlphaMask;
    std::uint32_t UnusedMask;  // bits that belong to no channel
    std::int32_t HighestPaletteIndex;
    COLORPALETTE_ENTRY Palette[256];
};

// A channel's value in a pixel value, and a channel value put in its place.
// A channel of no bits may stand at shift 32 (bit-field DIBs with a zero
// mask, "DBIM" dumps): it reads as 0 and puts nothing, where a plain shift
// by 32 would be undefined.
inline std::uint32_t ChannelValue(std::uint32_t pixel, std::uint32_t mask, int shift) {
    return shift < 32 ? (pixel & mask) >> shift : 0;
}
inline std::uint32_t ChannelPlaced(std::uint32_t value, int shift) { return shift < 32 ? value << shift : 0; }

struct BASEIMAGE {
    COLOR_FORMAT ColorFormat;
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t Pitch;  // 0 for block-compressed kinds
    void* Pixels;        // library allocator block, unless the record is a view
    std::int32_t MipCount;
    std::int32_t CubeFlag;  // 0, or 6 for a cube map
};

// ---- Format records -------------------------------------------------------
int InitColorFormat(COLOR_FORMAT* format, int depth, std::uint32_t redMask, std::uint32_t greenMask,
                    std::uint32_t blueMask, std::uint32_t alphaMask, int channelCount = 0,
                    int channelBits = 0, int floatFlag = 0);
int InitARGB8ColorFormat(COLOR_FORMAT* format);
int InitABGR8ColorFormat(COLOR_FORMAT* format);
int InitXRGB8ColorFormat(COLOR_FORMAT* format);
int InitFullColorFormat(COLOR_FORMAT* format);  // R8G8B8
int InitBGR8ColorFormat(COLOR_FORMAT* format);  // B8G8R8
int InitR5G6B5ColorFormat(COLOR_FORMAT* format);
int InitX1R5G5B5ColorFormat(COLOR_FORMAT* format);
int InitPAL8ColorFormat(COLOR_FORMAT* format, int alphaFlag);
int InitPAL8ColorFormatNoPalette(COLOR_FORMAT* format);
int InitGray8ColorFormat(COLOR_FORMAT* format);
void UpdateUnusedBitMask(COLOR_FORMAT* format);

// True when the format is exactly A8R8G8B8.
bool IsARGB8ColorFormat(const COLOR_FORMAT& format);

// ---- Images ---------------------------------------------------------------

// The longest side of a picture the library takes from outside: an image
// read from a file or from memory, a Mask image, a soft image. A graph is
// drawn from textures of at most 16384 pixels a side and the software
// renderer's scaled draw takes no wider target than 32767, so no back end
// draws a larger picture whole; no picture a game shows comes near it,
// while a few bytes of a damaged file can declare millions of rows. Every
// reader checks it before it allocates anything by the declared size.
// (Working images the library makes of a graph's own size are not held to
// it: their size is the graph's.)
inline constexpr int kMaxImageSide = 32768;
// Whether width x height is a picture size the library makes: each side from
// 1 to kMaxImageSide.
inline constexpr bool ImageSizeFits(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// Creators return 0, or -1 when the size is negative, too large for a 32-bit
// pitch or block, or the allocation fails (then Pixels is null).
int CreateARGB8BaseImage(int width, int height, BASEIMAGE* image);
int CreateXRGB8BaseImage(int width, int height, BASEIMAGE* image);
int CreateRGB8BaseImage(int width, int height, BASEIMAGE* image);
int CreateARGBF32BaseImage(int width, int height, BASEIMAGE* image);
int CreatePAL8BaseImage(int width, int height, BASEIMAGE* image, int alphaFlag);
int CreateBaseImageFromFormat(int width, int height, const COLOR_FORMAT* format, BASEIMAGE* image);
int ReleaseBaseImage(BASEIMAGE* image);
int CreateDerivedBaseImage(const BASEIMAGE* image, int left, int top, int right, int bottom,
                           BASEIMAGE* outImage);
// Bytes of one face with its mip levels; block counts truncate (a 5 x 5 DXT1
// image is 8 bytes). -1 for an unknown kind.
int GetBaseImageDataSize(const BASEIMAGE* image);
// Bytes that the pixel block really holds: block counts round up, every mip
// level and every cube face counted. Use it to size copies. -1 for an
// unknown kind or a size that does not fit.
std::int64_t GetBaseImageStorageSize(const BASEIMAGE* image);
// Bytes of one face (top level and its mips) as the image loaders lay them
// out: block counts round up, and a block-compressed mip chain rounds the
// size up to multiples of 4 before halving it; plain levels after the top
// one (which keeps the pitch) are unpadded. -1 as above.
std::int64_t GetBaseImageFaceStorageSize(const BASEIMAGE* image);
int GetBaseImageMaxPaletteIndex(const BASEIMAGE* image);

// ---- Colour values --------------------------------------------------------
std::uint32_t PackColorForFormat(const COLOR_FORMAT* format, int red, int green, int blue, int alpha);
int GetColorComponentsF(const COLOR_FORMAT* format, std::uint32_t value, int* red, int* green,
                        int* blue, int* alpha);
std::uint32_t GetBaseImagePixelARGB(const BASEIMAGE* image, int x, int y);
float ConvertFloat16ToFloat32(std::uint16_t half);
std::uint16_t ConvertFloat32ToFloat16(float value);

// ---- Rectangles -----------------------------------------------------------
// Orders each axis, then clamps every coordinate into the clip rectangle. 0.
int ClipRect(host::RECT* rect, const host::RECT* clip);

// ---- Lookup tables (filled when the program is loaded) --------------------
// Index -512..767 through BYTE_CLAMP_TABLE.
struct BYTE_CLAMP_TABLE_T {
    std::uint8_t Values[1280];
};
extern BYTE_CLAMP_TABLE_T BYTE_CLAMP_TABLE_STORAGE;
extern std::uint8_t* const BYTE_CLAMP_TABLE;

struct YUV_TO_RGB_TABLES_T {
    std::int32_t RedFromV[256];
    std::int32_t GreenFromU[256];
    std::int32_t GreenFromV[256];
    std::int32_t BlueFromU[256];
    std::int32_t Luma[256];
};
extern YUV_TO_RGB_TABLES_T YUV_TO_RGB_TABLES;

// ALPHA_MUL_TABLE[a][b] and ALPHA_DIV_TABLE[c][a], one block so the division
// table follows the multiplication table.
struct ALPHA_TABLES_T {
    std::uint8_t Mul[256][256];
    std::uint8_t Div[256][256];
};
extern ALPHA_TABLES_T ALPHA_TABLES;
#define ALPHA_MUL_TABLE (::VuDav::ALPHA_TABLES.Mul)
#define ALPHA_DIV_TABLE (::VuDav::ALPHA_TABLES.Div)

// ---- System ---------------------------------------------------------------
int InitializeBaseImageSystem();
int TerminateBaseImageSystem();
bool IsBaseImageSystemStarted();

}  // namespace VuDav
