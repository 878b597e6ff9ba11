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
