// Soft images (handle type 2 "SoftImage"): base images in memory owned by
// a handle. The runtime captures the screen into one and makes graphs of
// the capture.
#pragma once
#include "vudav/base/handle.h"
#include "vudav/image/base_image.h"

namespace VuDav {

struct SOFTIMAGE_ENTRY {
    HANDLE_ENTRY_HEADER Header;
    BASEIMAGE Image;
};

inline constexpr int kMaxSoftImageHandles = 8192;

// Registers type 2 (its delete step releases the image); -1 when already
// started. The end deletes what is left; -1 when not started.
int InitializeSoftImageManager();
int TerminateSoftImageManager();

// The entry of a valid soft image, or null (a pending async step of the
// handle is waited for first).
SOFTIMAGE_ENTRY* GetSoftImageEntry(int softImage);

// A handle whose image is a new X8R8G8B8 base image; -1 when the size is
// refused (a side below 1 or past kMaxImageSide) or memory runs out.
int CreateXRGB8SoftImage(int width, int height);
// 0, or -1 for a handle that is no valid soft image.
int DeleteSoftImage(int softImage);
// Deletes every soft image. 0, or -1 before the manager started.
int DeleteAllSoftImages();

// Copies (x1, y1, x2, y2) of the current draw target into the image at
// (0, 0). -1 for an invalid handle, an empty or negative rectangle, one
// past the draw target, or one larger than the image.
int CopyScreenRectToSoftImage(int x1, int y1, int x2, int y2, int softImage);

// A graph of the soft image's picture with the current create-graph
// settings; -1 for an invalid handle or a failed creation.
int CreateGraphFromSoftImage(int softImage);

}  // namespace VuDav
