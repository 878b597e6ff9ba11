// The decoding libraries' entry points, found at the first load.
#pragma once
#include <gif_lib.h>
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
};

// Null until LoadLibraries succeeded.
const Libraries* Loaded();

}  // namespace host::imaging
