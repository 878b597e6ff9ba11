// The image loader chain: an image file (read whole into memory) or an
// image in memory is offered to a fixed list of format loaders until one
// accepts it, and comes back as a BASEIMAGE, with the load-time steps the
// graph code asks for (mirror, premultiplied alpha with a colour key, a
// separate alpha image found by file name).
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/file/stream.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// What every loader receives: the six stream operations and the data handle.
struct LOADER_STREAM {
    std::int64_t (*Tell)(STREAM_DATA data);
    int (*Seek)(STREAM_DATA data, std::int64_t offset, int origin);
    std::size_t (*Read)(void* buffer, std::uint32_t elementSize, std::uint32_t count, STREAM_DATA data);
    int (*Eof)(STREAM_DATA data);
    int (*IdleCheck)(STREAM_DATA data);
    int (*Close)(STREAM_DATA data);
    STREAM_DATA Data;
};

// A loader: 0 when it recognised and decoded the data (the image owns a
// library block), -1 otherwise with everything it allocated freed.
using IMAGE_LOADER = int (*)(LOADER_STREAM* stream, BASEIMAGE* image);

// The built-in loaders in the order they are tried, ended by null.
extern const IMAGE_LOADER IMAGE_LOADER_TABLE[];
// The platform loaders, ended by null. Their place before or after the
// built-in ones follows PlatformImageLoaderLast (wic_factory.h).
extern const IMAGE_LOADER PLATFORM_IMAGE_LOADER_TABLE[];

struct LOAD_BASEIMAGE_PARAM {
    STREAM_FUNCTION_TABLE StreamFunctions;
    STREAM_CALLBACKS FileStreamCallbacks;
    STREAM_CALLBACKS MemStreamCallbacks;
    int ConvertPremultipliedAlpha;
    int TransColorFlag;             // only 1 switches the colour-key step on
    std::uint32_t TransparentColor;  // 0x00RRGGBB
};

// The library-wide load settings behind InitLoadBaseImageParam.
struct LOAD_BASEIMAGE_SETTINGS {
    int ConvertPremultipliedAlpha;
    int TransColorFlag;
    std::uint32_t TransparentColor;
};
extern LOAD_BASEIMAGE_SETTINGS LoadBaseImageSettings;

int InitLoadBaseImageParam(LOAD_BASEIMAGE_PARAM* param);
int RunImageLoaders(const LOAD_BASEIMAGE_PARAM* param, LOADER_STREAM* stream, BASEIMAGE* image);


// sourceKind 0 reads `path`, anything else takes the memory image. With
// dibFlag the result is a DIB through outBitmapInfo and outPixels (both the
// caller's to free) instead of outImage. 0 or -1.
int DecodeImageSource(const LOAD_BASEIMAGE_PARAM* param, const char16_t* path, const void* memImage,
                      std::size_t memSize, int sourceKind, int dibFlag, int mirrorFlag,
                      int noColorKeyFlag, BASEIMAGE* outImage, void** outBitmapInfo,
                      void** outPixels);
int DecodeImageSourceDefault(const char16_t* path, const void* memImage, std::size_t memSize,
                             int sourceKind, int dibFlag, int mirrorFlag, int noColorKeyFlag,
                             BASEIMAGE* outImage, void** outBitmapInfo, void** outPixels);
// -1 when the main image failed, 0 when both were decoded, 1 when only the
// main image was. alphaSource 0 derives the alpha file's name from `path`,
// 1 takes the alpha memory image, anything else loads none. mainToARGB8
// says the caller turns the main picture into ARGB8 whatever its format: a
// PNG is then decoded to ARGB8 directly (the same pixels).
int DecodeImageWithAlphaImage(const LOAD_BASEIMAGE_PARAM* param, const char16_t* path,
                              const void* memImage, std::size_t memSize, int sourceKind,
                              const void* alphaMemImage, std::size_t alphaMemSize, int alphaSource,
                              BASEIMAGE* outImage, BASEIMAGE* outAlphaImage, int mirrorFlag,
                              int noColorKeyFlag, int mainToARGB8 = 0);
// "chara.png" gives "chara_a.png"; a name without a full stop gets "_a" at
// its end. bufferBytes bounds what is written, terminator included. 0, or
// -1 with an empty name when the whole name does not fit (never cut).
int MakeAlphaImageFileName(const char16_t* path, char16_t* buffer, std::size_t bufferBytes);

// ---- The loaders ----------------------------------------------------------
int ReadBmpImage(LOADER_STREAM* stream, BASEIMAGE* image);
int ReadJpegImage(LOADER_STREAM* stream, BASEIMAGE* image);
int ReadPngImageOwn(LOADER_STREAM* stream, BASEIMAGE* image);
// The own PNG decoder with every colour type written as ARGB8 pixels, row
// by row as the rows are reconstructed: the same pixels as ReadPngImageOwn's
// image converted to ARGB8 afterwards, without the second pass. Not in the
// loader table.
int ReadPngImageOwnARGB8(LOADER_STREAM* stream, BASEIMAGE* image);
// Whether the image ReadPngImageOwn makes of this PNG file has an alpha
// channel (alpha samples, or a transparency chunk it takes): 1 or 0; -1
// for bytes that are no PNG with a header.
int PngFileHasAlpha(const void* data, std::size_t size);
int ReadPngImageLib(LOADER_STREAM* stream, BASEIMAGE* image);
int ReadTgaImage(LOADER_STREAM* stream, BASEIMAGE* image);
int ReadDdsImage(LOADER_STREAM* stream, BASEIMAGE* image);
int ReadTiffImage(LOADER_STREAM* stream, BASEIMAGE* image);
int ReadRawBgraImage(LOADER_STREAM* stream, BASEIMAGE* image);
int ReadDbimImage(LOADER_STREAM* stream, BASEIMAGE* image);
int ReadWicImage(LOADER_STREAM* stream, BASEIMAGE* image);

// A loader stream over a memory image (a MEMORY_STREAM the caller closes
// with CloseMemStream); null when memory runs out.
MEMORY_STREAM* OpenLoaderMemStream(const void* image, std::size_t size, LOADER_STREAM* stream);

}  // namespace VuDav
