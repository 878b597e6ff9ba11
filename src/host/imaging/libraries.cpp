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
    }
    return ok;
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
