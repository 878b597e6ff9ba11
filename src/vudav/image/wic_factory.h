// The platform imaging component's factory, made at base-image start-up.
#pragma once

namespace VuDav {

// The factory object, null when it could not be made or after shut-down.
extern void* WicImagingFactory;
// 0 at program start; 1 once base-image start-up has tried to make the
// factory (made or not), which puts the platform loader behind the built-in
// image loaders.
extern int PlatformImageLoaderLast;

// Tries to make the factory, then sets PlatformImageLoaderLast; 0.
int CreateWicImagingFactory();
// Releases the factory when there is one; 0.
int ReleaseWicImagingFactory();

}  // namespace VuDav
