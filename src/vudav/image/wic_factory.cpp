#include "vudav/image/wic_factory.h"

namespace VuDav {

void* WicImagingFactory = nullptr;
int PlatformImageLoaderLast = 0;

int CreateWicImagingFactory() {
    // The host offers no imaging component, so making the factory always
    // fails here and the built-in loaders decode every image.
    WicImagingFactory = nullptr;
    PlatformImageLoaderLast = 1;
    return 0;
}

int ReleaseWicImagingFactory() {
    WicImagingFactory = nullptr;
    return 0;
}

}  // namespace VuDav

#include "vudav/image/image_loader.h"

namespace VuDav {

// Without the platform's imaging component there is no factory, and the
// loader refuses every image so that the chain goes on without it.
int ReadWicImage(LOADER_STREAM* stream, BASEIMAGE* image) {
    if (WicImagingFactory == nullptr || stream->Read != ReadMemStream) return -1;
    return -1;
}

}  // namespace VuDav
