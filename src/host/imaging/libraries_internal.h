// The decoding libraries' entry points, found at the first load.
#pragma once
#include <gif_lib.h>
#include <libheif/heif.h>
#include <webp/decode.h>

namespace host::imaging {

struct Libraries {
    GifFileType* (*DGifOpen)(void* user, InputFunc read, int* error);
    int (*DGifCloseFile)(GifFileType* gif, int* error);
    int (*DGifGetRecordType)(GifFileType* gif, GifRecordType* type);
    int (*DGifGetImageDesc)(GifFileType* gif);
    int (*DGifGetLine)(GifFileType* gif, GifPixelType* line, int length);
    int (*DGifGetExtension)(GifFileType* gif, int* code, GifByteType** extension);
    int (*DGifGetExtensionNext)(GifFileType* gif, GifByteType** extension);
    VP8StatusCode (*WebPGetFeaturesInternal)(const uint8_t* data, size_t size, WebPBitstreamFeatures* features,
                                             int version);
    uint8_t* (*WebPDecodeBGRAInto)(const uint8_t* data, size_t size, uint8_t* out, size_t outSize, int stride);
    uint8_t* (*WebPDecodeBGRInto)(const uint8_t* data, size_t size, uint8_t* out, size_t outSize, int stride);
    // libheif: optional; all null when it (or one of these) is missing, and
    // HEIF and AVIF files are then refused as formats without a codec.
    heif_error (*HeifInit)(heif_init_params* params);
    heif_context* (*HeifContextAlloc)();
    void (*HeifContextFree)(heif_context* ctx);
    void (*HeifSetMaximumImageSize)(heif_context* ctx, int maximumWidth);
    heif_error (*HeifReadFromMemory)(heif_context* ctx, const void* data, size_t size, const heif_reading_options*);
    heif_error (*HeifPrimaryHandle)(heif_context* ctx, heif_image_handle** handle);
    void (*HeifHandleRelease)(const heif_image_handle* handle);
    int (*HeifHandleWidth)(const heif_image_handle* handle);
    int (*HeifHandleHeight)(const heif_image_handle* handle);
    int (*HeifHandleHasAlpha)(const heif_image_handle* handle);
    int (*HeifHandleIsPremultiplied)(const heif_image_handle* handle);
    heif_error (*HeifDecodeImage)(const heif_image_handle* handle, heif_image** image, heif_colorspace colorspace,
                                  heif_chroma chroma, const heif_decoding_options* options);
    int (*HeifImageWidth)(const heif_image* image, heif_channel channel);
    int (*HeifImageHeight)(const heif_image* image, heif_channel channel);
    const uint8_t* (*HeifPlane)(const heif_image* image, heif_channel channel, int* stride);
    void (*HeifImageRelease)(const heif_image* image);
    bool HasHeif() const { return HeifDecodeImage != nullptr; }
};

// The decoding libraries, loaded once, at the first file of their formats;
// null when giflib or libwebp cannot be. libheif is optional: without it
// HEIF and AVIF files are refused.
const Libraries* UseLibraries();

}  // namespace host::imaging
