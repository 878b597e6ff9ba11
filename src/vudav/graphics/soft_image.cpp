/*
 * Keeps the soft image handle type. The manager registers the type once, with a delete step that
 * releases the picture. Creation pairs a new handle with an X8R8G8B8 base image. Every lookup
 * checks the handle's type bits and waits for a pending async step before use, and both screen
 * capture and graph creation go through that lookup.
 */
#include "vudav/graphics/soft_image.h"

#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"

namespace VuDav {
namespace {

// Guards against a second start and against a stop without a start.
int g_softImageManagerStarted = 0;

int DeleteSoftImageCallback(HANDLE_ENTRY_HEADER* header) {
    auto* entry = reinterpret_cast<SOFTIMAGE_ENTRY*>(header);
    // An entry whose image was never made has no pixels and is left alone.
    if (entry->Image.Pixels) ReleaseBaseImage(&entry->Image);
    return 0;
}

}  // namespace

int InitializeSoftImageManager() {
    if (g_softImageManagerStarted) return -1;
    if (InitializeHandleType(HANDLE_TYPE_SOFTIMAGE, sizeof(SOFTIMAGE_ENTRY), kMaxSoftImageHandles, nullptr,
                             DeleteSoftImageCallback, nullptr, u"SoftImage") != 0)
        return -1;
    g_softImageManagerStarted = 1;
    return 0;
}

int TerminateSoftImageManager() {
    if (!g_softImageManagerStarted) return -1;
    // The flag is cleared before the handle type is torn down.
    g_softImageManagerStarted = 0;
    TerminateHandleType(HANDLE_TYPE_SOFTIMAGE);
    return 0;
}

SOFTIMAGE_ENTRY* GetSoftImageEntry(int softImage) {
    // Handles of another type are refused before any table lookup.
    if ((softImage & HANDLE_TYPE_MASK) != (HANDLE_TYPE_SOFTIMAGE << HANDLE_TYPE_SHIFT)) return nullptr;
    if (!GetHandleEntry(softImage)) return nullptr;
    if (IsHandleASyncLoading(softImage) == 1 && WaitHandleASyncLoad(softImage) != 0) return nullptr;
    return reinterpret_cast<SOFTIMAGE_ENTRY*>(GetHandleEntry(softImage));
}

int CreateXRGB8SoftImage(int width, int height) {
    if (!ImageSizeFits(width, height)) return -1;
    const int handle = CreateHandle(HANDLE_TYPE_SOFTIMAGE, 0, -1);
    if (handle < 0) return -1;
    auto* entry = reinterpret_cast<SOFTIMAGE_ENTRY*>(GetHandleEntry(handle));
    // A failed image creation deletes the handle again, so no entry without a picture is left
    // behind.
    if (!entry || CreateXRGB8BaseImage(width, height, &entry->Image) != 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

int DeleteSoftImage(int softImage) {
    if (!GetSoftImageEntry(softImage)) return -1;
    return DeleteHandle(softImage);
}

int DeleteAllSoftImages() { return DeleteHandlesOfType(HANDLE_TYPE_SOFTIMAGE, nullptr); }

int CopyScreenRectToSoftImage(int x1, int y1, int x2, int y2, int softImage) {
    SOFTIMAGE_ENTRY* entry = GetSoftImageEntry(softImage);
    if (!entry) return -1;
    return GetDrawTargetBaseImage(x1, y1, x2, y2, &entry->Image);
}

int CreateGraphFromSoftImage(int softImage) {
    SOFTIMAGE_ENTRY* entry = GetSoftImageEntry(softImage);
    if (!entry) return -1;
    return CreateGraphFromBaseImageSimple(&entry->Image);
}

}  // namespace VuDav
