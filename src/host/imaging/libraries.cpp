#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "host/imaging/imaging_internal.h"
#include "host/imaging/libraries_internal.h"
#include "host/testing.h"

namespace host::imaging {
namespace {

Libraries table;
std::atomic<const Libraries*> loaded{nullptr};
std::atomic<bool> absentForTesting{false};

template <class F>
bool Find(void* library, const char* name, F* slot) {
    *slot = reinterpret_cast<F>(dlsym(library, name));
    return *slot != nullptr;
}

// The optional HEIF/AVIF decoder: every entry point or none.
void OpenHeif() {
    void* heif = dlopen(VUDAV_HEIF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!heif) return;
    Libraries t = table;
    const bool ok = Find(heif, "heif_init", &t.HeifInit) && Find(heif, "heif_context_alloc", &t.HeifContextAlloc) &&
                    Find(heif, "heif_context_free", &t.HeifContextFree) &&
                    Find(heif, "heif_context_set_maximum_image_size_limit", &t.HeifSetMaximumImageSize) &&
                    Find(heif, "heif_context_read_from_memory_without_copy", &t.HeifReadFromMemory) &&
                    Find(heif, "heif_context_get_primary_image_handle", &t.HeifPrimaryHandle) &&
                    Find(heif, "heif_image_handle_release", &t.HeifHandleRelease) &&
                    Find(heif, "heif_image_handle_get_width", &t.HeifHandleWidth) &&
                    Find(heif, "heif_image_handle_get_height", &t.HeifHandleHeight) &&
                    Find(heif, "heif_image_handle_has_alpha_channel", &t.HeifHandleHasAlpha) &&
                    Find(heif, "heif_image_handle_is_premultiplied_alpha", &t.HeifHandleIsPremultiplied) &&
                    Find(heif, "heif_decode_image", &t.HeifDecodeImage) &&
                    Find(heif, "heif_image_get_width", &t.HeifImageWidth) &&
                    Find(heif, "heif_image_get_height", &t.HeifImageHeight) &&
                    Find(heif, "heif_image_get_plane_readonly", &t.HeifPlane) &&
                    Find(heif, "heif_image_release", &t.HeifImageRelease);
    // Started once for the life of the program: the decoder plugins are
    // registered here.
    if (!ok || t.HeifInit(nullptr).code != heif_error_Ok) {
        dlclose(heif);
        return;
    }
    table = t;
}

// By the names the linker would record, so a machine with other major
// versions sees the component absent rather than a mismatched library.
bool Open() {
    void* gif = dlopen(VUDAV_GIF_SONAME, RTLD_NOW | RTLD_LOCAL);
    void* webp = dlopen(VUDAV_WEBP_SONAME, RTLD_NOW | RTLD_LOCAL);
    bool ok = gif != nullptr && webp != nullptr;
    ok = ok && Find(gif, "DGifOpen", &table.DGifOpen) && Find(gif, "DGifCloseFile", &table.DGifCloseFile) &&
         Find(gif, "DGifGetRecordType", &table.DGifGetRecordType) &&
         Find(gif, "DGifGetImageDesc", &table.DGifGetImageDesc) && Find(gif, "DGifGetLine", &table.DGifGetLine) &&
         Find(gif, "DGifGetExtension", &table.DGifGetExtension) &&
         Find(gif, "DGifGetExtensionNext", &table.DGifGetExtensionNext) &&
         Find(webp, "WebPGetFeaturesInternal", &table.WebPGetFeaturesInternal) &&
         Find(webp, "WebPDecodeBGRAInto", &table.WebPDecodeBGRAInto) &&
         Find(webp, "WebPDecodeBGRInto", &table.WebPDecodeBGRInto);
    if (!ok) {
        // Kept open only when every entry point is there.
        if (gif) dlclose(gif);
        if (webp) dlclose(webp);
        return false;
    }
    OpenHeif();
    return true;
}

}  // namespace

bool LoadLibraries() {
    if (absentForTesting.load()) return false;
    static std::once_flag once;
    std::call_once(once, [] {
        if (Open()) loaded.store(&table);
    });
    return loaded.load() != nullptr;
}

const Libraries* Loaded() { return absentForTesting.load() ? nullptr : loaded.load(); }

bool ImageFits(std::uint64_t width, std::uint64_t height, std::uint32_t bytesPerPixel) {
    if (width == 0 || height == 0 || width > kMaxImageBytes || height > kMaxImageBytes) return false;
    const std::uint32_t widest = bytesPerPixel > 4 ? bytesPerPixel : 4;
    return width * widest * height <= kMaxImageBytes;
}

}  // namespace host::imaging

namespace host {
void SetImagingComponentAbsent(bool absent) { imaging::absentForTesting.store(absent); }
}  // namespace host
