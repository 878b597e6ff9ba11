/*
 * Turns an image file or a memory image into a BASEIMAGE, or into a DIB, by offering it to format
 * loaders one after another. A file is first read whole into a library block, so every loader
 * works on a memory stream. RunImageLoaders puts the platform list before or after the built-in
 * table according to PlatformImageLoaderLast. DecodeSource then runs, in this order, the mirror,
 * the colour-key or premultiply step and the DIB conversion. DecodeImageWithAlphaImage adds a
 * second decode for a separate alpha image.
 */
#include "vudav/image/image_loader.h"

#include <cstring>

#include "vudav/image/base_image_util.h"
#include "vudav/image/convert_blt.h"
#include "vudav/image/dib.h"
#include "vudav/image/dxt.h"
#include "vudav/image/graphics_memory.h"
#include "vudav/image/image_loader_internal.h"
#include "vudav/image/wic_factory.h"

namespace VuDav {

// Order matters: the first loader that returns 0 wins, so a loader that accepts some bytes hides
// every loader after it for those bytes.
const IMAGE_LOADER IMAGE_LOADER_TABLE[] = {
    ReadBmpImage, ReadJpegImage, ReadPngImageOwn, ReadPngImageLib, ReadTgaImage,
    ReadDdsImage, ReadTiffImage, ReadRawBgraImage, ReadDbimImage, nullptr,
};

const IMAGE_LOADER PLATFORM_IMAGE_LOADER_TABLE[] = {ReadWicImage, nullptr};

// Premultiplied conversion starts off and TransColorFlag starts at 1. InitLoadBaseImageParam
// copies these values, so a later change reaches only parameters filled after it.
LOAD_BASEIMAGE_SETTINGS LoadBaseImageSettings = {0, 1, 0};

// The stream tables and settings are copied by value into the parameter; the function always
// returns 0.
int InitLoadBaseImageParam(LOAD_BASEIMAGE_PARAM* param) {
    param->StreamFunctions = *GetStreamFunctionTable();
    param->FileStreamCallbacks = *GetFileStreamCallbacks();
    param->MemStreamCallbacks = *GetMemStreamCallbacks();
    param->ConvertPremultipliedAlpha = LoadBaseImageSettings.ConvertPremultipliedAlpha;
    param->TransColorFlag = LoadBaseImageSettings.TransColorFlag;
    param->TransparentColor = LoadBaseImageSettings.TransparentColor;
    return 0;
}

namespace {

// Each loader gets the stream rewound to 0 and a zeroed image, because a loader that refused may
// have moved the position or written fields. Returns true at the first loader that returns 0,
// false when the null end is reached.
bool RunLoaderList(const IMAGE_LOADER* list, LOADER_STREAM* stream, BASEIMAGE* image) {
    for (; *list != nullptr; ++list) {
        stream->Seek(stream->Data, 0, STREAM_SEEKTYPE_SET);
        std::memset(image, 0, sizeof(*image));
        if ((*list)(stream, image) == 0) return true;
    }
    return false;
}

// The colour-key step of a premultiplied load: an image without alpha
// becomes A8R8G8B8 and the transparent colour becomes fully transparent.
int ApplyColorKey(BASEIMAGE* image, std::uint32_t transparentColor) {
    // Block-compressed pixels are expanded first, so the per-pixel key test below sees plain
    // 32-bit words.
    if (DecodeBlockCompressedBaseImageToTopLevel(image) != 0) return -1;
    // A format without ARGB8 layout is redrawn into a new A8R8G8B8 image of the same size. If that
    // image cannot be created, only it is released and the original is left untouched.
    if (!IsARGB8ColorFormat(image->ColorFormat)) {
        BASEIMAGE converted{};
        if (CreateARGB8BaseImage(image->Width, image->Height, &converted) != 0) {
            ReleaseBaseImage(&converted);
            return -1;
        }
        const host::RECT rect{0, 0, image->Width, image->Height};
        const CONVERT_BLT_BOUNDS bounds{image->Width, image->Height, image->Width, image->Height};
        ConvertColorFormatBlt(converted.Pixels, converted.Pitch, &converted.ColorFormat, image->Pixels,
                              image->Pitch, &image->ColorFormat, nullptr, 0, nullptr, 0, 0, &rect, 0, 0,
                              0, 0, 0, 0, &bounds);
        ReleaseBaseImage(image);
        *image = converted;
    }
    // The key carries a full alpha byte, so only pixels with alpha 0xFF and the same low 24 bits
    // match; colour 0x00FF00FF gives key 0xFFFF00FF. A matching pixel becomes all zero.
    const std::uint32_t key = 0xFF000000u | (transparentColor & 0x00FFFFFFu);
    for (int y = 0; y < image->Height; ++y) {
        auto* row = static_cast<std::uint8_t*>(image->Pixels) + static_cast<std::ptrdiff_t>(y) * image->Pitch;
        for (int x = 0; x < image->Width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, row + x * 4, 4);
            if (v == key) std::memset(row + x * 4, 0, 4);
        }
    }
    return 0;
}

// Reads a whole file through the parameter's stream table into a library
// block; null when it cannot be opened or read in full.
std::uint8_t* ReadWholeFile(const LOAD_BASEIMAGE_PARAM* param, const char16_t* path, std::size_t* size) {
    if (path == nullptr || param->StreamFunctions.Open == nullptr) return nullptr;
    const STREAM_FUNCTION_TABLE& t = param->StreamFunctions;
    const STREAM_HANDLE file = t.Open(path, 0, 1, 0);
    if (file == 0) return nullptr;
    t.Seek(file, 0, STREAM_SEEKTYPE_END);
    const std::int64_t bytes = t.Tell(file);
    t.Seek(file, 0, STREAM_SEEKTYPE_SET);
    std::uint8_t* block = nullptr;
    // A memory stream addresses 32 bits; a larger or unmeasurable file is
    // no image, and a short read would leave the block's tail unset.
    if (bytes > 0 && bytes <= 0xFFFFFFFFll) {
        block = static_cast<std::uint8_t*>(VD_GRAPHICS_ALLOC(static_cast<std::size_t>(bytes)));
        if (block != nullptr) {
            const std::int64_t before = t.Tell(file);
            // One element of the whole size is read. The Tell difference confirms that every byte
            // arrived, because the count alone reports a cut-off element as read.
            const std::size_t n = t.Read(block, static_cast<std::uint32_t>(bytes), 1, file);
            if (n != 1 || t.Tell(file) - before != bytes) {
                FreeGraphicsMemory(block);
                block = nullptr;
            }
        }
    }
    // The file is closed on every path after the open; the block belongs to the caller, who frees
    // it with FreeGraphicsMemory.
    t.Close(file);
    *size = static_cast<std::size_t>(bytes);
    return block;
}

}  // namespace

int RunImageLoaders(const LOAD_BASEIMAGE_PARAM* param, LOADER_STREAM* stream, BASEIMAGE* image) {
    // PlatformImageLoaderLast 0 tries the platform list first and 1 tries it last; any other value
    // leaves it out. Returns -1 only when every list refused.
    if (PlatformImageLoaderLast == 0 && RunLoaderList(PLATFORM_IMAGE_LOADER_TABLE, stream, image)) return 0;
    if (RunLoaderList(IMAGE_LOADER_TABLE, stream, image)) return 0;
    if (PlatformImageLoaderLast == 1 && RunLoaderList(PLATFORM_IMAGE_LOADER_TABLE, stream, image)) return 0;
    return -1;
}

MEMORY_STREAM* OpenLoaderMemStream(const void* image, std::size_t size, LOADER_STREAM* stream) {
    // A memory stream takes a 32-bit size, so a larger image is refused before anything is opened.
    // The stream uses the library's memory callbacks, not those of a parameter.
    if (size > 0xFFFFFFFFu) return nullptr;
    MEMORY_STREAM* mem = OpenMemStream(image, static_cast<std::uint32_t>(size));
    if (mem == nullptr) return nullptr;
    const STREAM_CALLBACKS* cb = GetMemStreamCallbacks();
    *stream = {cb->Tell, cb->Seek, cb->Read, cb->Eof, cb->IdleCheck, cb->Close,
               reinterpret_cast<STREAM_DATA>(mem)};
    return mem;
}

namespace {

// The decode of a file or memory image; `wantARGB8` says the caller makes
// the picture ARGB8 whatever the file's format.
int DecodeSource(const LOAD_BASEIMAGE_PARAM* param, const char16_t* path, const void* memImage, std::size_t memSize,
                 int sourceKind, int dibFlag, int mirrorFlag, int noColorKeyFlag, bool wantARGB8,
                 BASEIMAGE* outImage, void** outBitmapInfo, void** outPixels) {
    // fileBlock is set only for a file source, and it is freed on every return after this point,
    // success included.
    std::uint8_t* fileBlock = nullptr;
    const void* data = memImage;
    std::size_t size = memSize;
    if (sourceKind == 0) {
        fileBlock = ReadWholeFile(param, path, &size);
        if (fileBlock == nullptr) return -1;
        data = fileBlock;
    } else if (memImage == nullptr || memSize > 0xFFFFFFFFu) {
        return -1;
    }
    // fail frees only the file block, so a decoded image must be released before fail is called.
    auto fail = [&]() {
        if (fileBlock != nullptr) FreeGraphicsMemory(fileBlock);
        return -1;
    };

    MEMORY_STREAM* mem = OpenMemStream(data, static_cast<std::uint32_t>(size));
    if (mem == nullptr) return fail();
    const STREAM_CALLBACKS& cb = param->MemStreamCallbacks;
    LOADER_STREAM stream{cb.Tell, cb.Seek, cb.Read, cb.Eof, cb.IdleCheck, cb.Close,
                         reinterpret_cast<STREAM_DATA>(mem)};
    BASEIMAGE image{};
    // A PNG whose picture ends as ARGB8 anyway (made so by the caller, or by
    // the premultiplied load's key or alpha step) is decoded to ARGB8 as its
    // rows are reconstructed, sparing the conversion pass over the image;
    // the same pixels. A palette or other image that stays in its own
    // format takes the loader table. The platform loader, when it comes
    // first, keeps its turn.
    int fileAlpha = -1;  // the file's own alpha when decoded straight to ARGB8
    int found = -1;
    // The direct ARGB8 PNG path is skipped for a DIB. It is also skipped while the platform loader
    // would go first (PlatformImageLoaderLast 0 with a factory present).
    if (!dibFlag && (PlatformImageLoaderLast != 0 || WicImagingFactory == nullptr)) {
        const int alpha = PngFileHasAlpha(data, size);
        const bool keyed = param->TransColorFlag == 1 && noColorKeyFlag == 0;
        // alpha is -1 for bytes that are no PNG. For example, an RGB PNG with premultiply on and
        // keying active has alpha 0 and keyed true, so it is decoded straight to ARGB8; without a
        // key and without wantARGB8, it goes through the table.
        if (alpha >= 0 && (wantARGB8 || (param->ConvertPremultipliedAlpha && (alpha == 1 || keyed)))) {
            stream.Seek(stream.Data, 0, STREAM_SEEKTYPE_SET);
            if (ReadPngImageOwnARGB8(&stream, &image) == 0) {
                found = 0;
                fileAlpha = alpha;
            } else {
                // A failed direct decode is reset and falls through to the loader chain, which
                // rewinds the stream again.
                image = {};
            }
        }
    }
    if (found != 0) found = RunImageLoaders(param, &stream, &image);
    CloseMemStream(reinterpret_cast<STREAM_DATA>(mem));
    if (found != 0) return fail();

    if (mirrorFlag == 1) {
        DecodeBlockCompressedBaseImageToTopLevel(&image);
        MirrorBaseImageHorizontally(&image);
    }
    if (param->ConvertPremultipliedAlpha) {
        // The file's format decides, not the ARGB8 it may have been decoded
        // to; a picture without alpha is left as it is by the premultiply.
        const bool noAlpha = fileAlpha >= 0 ? fileAlpha == 0 : image.ColorFormat.AlphaWidth == 0;
        // The key applies only when the picture has no alpha, TransColorFlag is exactly 1 and
        // noColorKeyFlag is 0. A picture with alpha is premultiplied instead, and one with neither
        // stays as it is.
        if (noAlpha && param->TransColorFlag == 1 && noColorKeyFlag == 0) {
            if (ApplyColorKey(&image, param->TransparentColor) != 0) {
                ReleaseBaseImage(&image);
                return fail();
            }
        } else if (!noAlpha && ConvertBaseImageToPremultipliedAlpha(&image) != 0) {
            ReleaseBaseImage(&image);
            return fail();
        }
    }
    if (dibFlag) {
        DecodeBlockCompressedBaseImageToTopLevel(&image);
        // The info block is zeroed and has the size of a BITMAPINFO_256. On success, the block and
        // the DIB pixels pass to the caller.
        auto* info = static_cast<BITMAPINFO_256*>(VD_GRAPHICS_ALLOC_ZEROED(sizeof(BITMAPINFO_256)));
        if (info == nullptr) {
            ReleaseBaseImage(&image);
            return fail();
        }
        void* pixels = nullptr;
        const int r = BaseImageToDIB(&image, reinterpret_cast<host::BITMAPINFO*>(info), &pixels, 0, 0);
        if (r == -1) {
            ReleaseBaseImage(&image);
            FreeGraphicsMemory(info);
            return fail();
        }
        // Only return value 1 releases the base image here.
        if (r == 1) ReleaseBaseImage(&image);
        *outBitmapInfo = info;
        *outPixels = pixels;
    } else {
        *outImage = image;
    }
    if (fileBlock != nullptr) FreeGraphicsMemory(fileBlock);
    return 0;
}

}  // namespace

int DecodeImageSource(const LOAD_BASEIMAGE_PARAM* param, const char16_t* path, const void* memImage,
                      std::size_t memSize, int sourceKind, int dibFlag, int mirrorFlag,
                      int noColorKeyFlag, BASEIMAGE* outImage, void** outBitmapInfo,
                      void** outPixels) {
    return DecodeSource(param, path, memImage, memSize, sourceKind, dibFlag, mirrorFlag, noColorKeyFlag, false,
                        outImage, outBitmapInfo, outPixels);
}

int DecodeImageSourceDefault(const char16_t* path, const void* memImage, std::size_t memSize,
                             int sourceKind, int dibFlag, int mirrorFlag, int noColorKeyFlag,
                             BASEIMAGE* outImage, void** outBitmapInfo, void** outPixels) {
    LOAD_BASEIMAGE_PARAM param;
    InitLoadBaseImageParam(&param);
    return DecodeImageSource(&param, path, memImage, memSize, sourceKind, dibFlag, mirrorFlag,
                             noColorKeyFlag, outImage, outBitmapInfo, outPixels);
}

int MakeAlphaImageFileName(const char16_t* path, char16_t* buffer, std::size_t bufferBytes) {
    // Sizes are counted in char16_t units; with less than one unit there is no room even for the
    // terminator.
    const std::size_t units = bufferBytes / sizeof(char16_t);
    if (units == 0) return -1;
    std::size_t length = 0;
    std::size_t dot = static_cast<std::size_t>(-1);
    // dot ends at the last full stop, so "a.b.png" keeps ".png" as the part placed after "_a".
    for (; path[length] != 0; ++length)
        if (path[length] == u'.') dot = length;
    if (dot == static_cast<std::size_t>(-1)) dot = length;
    // A name that does not fit is refused, never cut: a cut name could be
    // another file's.
    if (length + 2 + 1 > units) {
        buffer[0] = 0;
        return -1;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < dot; ++i) buffer[out++] = path[i];
    buffer[out++] = u'_';
    buffer[out++] = u'a';
    for (std::size_t i = dot; i < length; ++i) buffer[out++] = path[i];
    buffer[out] = 0;
    return 0;
}

int DecodeImageWithAlphaImage(const LOAD_BASEIMAGE_PARAM* param, const char16_t* path,
                              const void* memImage, std::size_t memSize, int sourceKind,
                              const void* alphaMemImage, std::size_t alphaMemSize, int alphaSource,
                              BASEIMAGE* outImage, BASEIMAGE* outAlphaImage, int mirrorFlag,
                              int noColorKeyFlag, int mainToARGB8) {
    // The main image keeps the caller's mirror and key flags; its failure is the only case that
    // returns -1.
    if (DecodeSource(param, path, memImage, memSize, sourceKind, 0, mirrorFlag, noColorKeyFlag, mainToARGB8 != 0,
                     outImage, nullptr, nullptr) != 0)
        return -1;
    if (outAlphaImage == nullptr) return 1;
    if (alphaSource == 0) {
        if (path == nullptr) return 1;
        // The buffer holds 1536 units, so a derived name fits when path is at most 1533 units
        // long.
        char16_t name[1536];
        if (MakeAlphaImageFileName(path, name, sizeof(name)) != 0) return 1;
        // The alpha image is never keyed and never made a DIB. If it fails, the result is 1 and
        // the main image stays in outImage.
        return DecodeImageSource(param, name, nullptr, 0, 0, 0, mirrorFlag, 0, outAlphaImage, nullptr,
                                 nullptr) == 0
                   ? 0
                   : 1;
    }
    if (alphaSource == 1) {
        return DecodeImageSource(param, nullptr, alphaMemImage, alphaMemSize, 1, 0, mirrorFlag, 0,
                                 outAlphaImage, nullptr, nullptr) == 0
                   ? 0
                   : 1;
    }
    return 1;
}

}  // namespace VuDav
