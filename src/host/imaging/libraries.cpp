/*
 * Loads giflib and libwebp with dlopen, then tries libheif, and fills the shared Libraries table
 * with their entry points; it also provides the size check the format readers run before
 * allocating pixels. Open is the loader handed to the RuntimeLibraries holder. It needs both
 * required libraries and every one of their symbols. libheif's entry points reach the table only
 * as a complete set whose decoder has started.
 */
#include <dlfcn.h>

#include "host/imaging/imaging_internal.h"
#include "host/imaging/libraries_internal.h"
#include "host/library_symbols.h"
#include "host/testing.h"

namespace host::imaging {
namespace {

RuntimeLibraries<Libraries> libraries;
// The table the loaders write into and UseLibraries hands out, reached by reference straight into
// the holder.
Libraries& table = libraries.table;

// The optional HEIF/AVIF decoder: every entry point or none.
void OpenHeif() {
    void* heif = dlopen(VUDAV_HEIF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!heif) return;
    // Symbols are gathered into a copy, so a libheif missing any one of them leaves the table's
    // libheif entries as they were and HasHeif unchanged.
    Libraries t = table;
    const bool ok = FindSymbol(heif, "heif_init", &t.HeifInit) &&
                    FindSymbol(heif, "heif_context_alloc", &t.HeifContextAlloc) &&
                    FindSymbol(heif, "heif_context_free", &t.HeifContextFree) &&
                    FindSymbol(heif, "heif_context_set_maximum_image_size_limit", &t.HeifSetMaximumImageSize) &&
                    FindSymbol(heif, "heif_context_read_from_memory_without_copy", &t.HeifReadFromMemory) &&
                    FindSymbol(heif, "heif_context_get_primary_image_handle", &t.HeifPrimaryHandle) &&
                    FindSymbol(heif, "heif_image_handle_release", &t.HeifHandleRelease) &&
                    FindSymbol(heif, "heif_image_handle_get_width", &t.HeifHandleWidth) &&
                    FindSymbol(heif, "heif_image_handle_get_height", &t.HeifHandleHeight) &&
                    FindSymbol(heif, "heif_image_handle_has_alpha_channel", &t.HeifHandleHasAlpha) &&
                    FindSymbol(heif, "heif_image_handle_is_premultiplied_alpha", &t.HeifHandleIsPremultiplied) &&
                    FindSymbol(heif, "heif_decode_image", &t.HeifDecodeImage) &&
                    FindSymbol(heif, "heif_image_get_width", &t.HeifImageWidth) &&
                    FindSymbol(heif, "heif_image_get_height", &t.HeifImageHeight) &&
                    FindSymbol(heif, "heif_image_get_plane_readonly", &t.HeifPlane) &&
                    FindSymbol(heif, "heif_image_release", &t.HeifImageRelease);
    // Started once for the life of the program: the decoder plugins are
    // registered here.
    if (!ok || t.HeifInit(nullptr).code != heif_error_Ok) {
        dlclose(heif);
        return;
    }
    // Committed only after heif_init succeeded, so HasHeif is true only for a decoder that has
    // started.
    table = t;
}

// By the names the linker would record, so a machine with other major
// versions sees the component absent rather than a mismatched library.
bool Open() {
    void* gif = dlopen(VUDAV_GIF_SONAME, RTLD_NOW | RTLD_LOCAL);
    void* webp = dlopen(VUDAV_WEBP_SONAME, RTLD_NOW | RTLD_LOCAL);
    // Both required libraries must load; the symbol lookups below are skipped when either one is
    // missing.
    bool ok = gif != nullptr && webp != nullptr;
    ok = ok && FindSymbol(gif, "DGifOpen", &table.DGifOpen) &&
         FindSymbol(gif, "DGifCloseFile", &table.DGifCloseFile) &&
         FindSymbol(gif, "DGifGetRecordType", &table.DGifGetRecordType) &&
         FindSymbol(gif, "DGifGetImageDesc", &table.DGifGetImageDesc) &&
         FindSymbol(gif, "DGifGetLine", &table.DGifGetLine) &&
         FindSymbol(gif, "DGifGetExtension", &table.DGifGetExtension) &&
         FindSymbol(gif, "DGifGetExtensionNext", &table.DGifGetExtensionNext) &&
         FindSymbol(webp, "WebPGetFeaturesInternal", &table.WebPGetFeaturesInternal) &&
         FindSymbol(webp, "WebPDecodeBGRAInto", &table.WebPDecodeBGRAInto) &&
         FindSymbol(webp, "WebPDecodeBGRInto", &table.WebPDecodeBGRInto);
    if (!ok) {
        // Kept open only when every entry point is there.
        if (gif) dlclose(gif);
        if (webp) dlclose(webp);
        return false;
    }
    // Runs only once the required set is complete. Its outcome does not change Open's result, so
    // HEIF and AVIF files are refused later without failing the other formats.
    OpenHeif();
    return true;
}

}  // namespace

const Libraries* UseLibraries() { return libraries.Use(Open); }

bool LibrariesMayLoad() { return libraries.MayLoad(); }

bool ImageFits(std::uint64_t width, std::uint64_t height, std::uint32_t bytesPerPixel) {
    // Capping each side first keeps width * 4 * height within 64 bits for images of up to 4 bytes
    // a pixel.
    if (width == 0 || height == 0 || width > kMaxImageBytes || height > kMaxImageBytes) return false;
    // The BGRA form's 4 bytes is the floor. A 1000 x 1000 24-bit image is checked as 1000 * 4 *
    // 1000 = 4,000,000 bytes.
    const std::uint32_t widest = bytesPerPixel > 4 ? bytesPerPixel : 4;
    return width * widest * height <= kMaxImageBytes;
}

}  // namespace host::imaging

namespace host {
void SetImagingComponentAbsent(bool absent) { imaging::libraries.SetAbsentForTesting(absent); }
}  // namespace host
