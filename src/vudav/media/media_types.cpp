/*
 * Compares ids byte for byte and deep-copies or frees the format block of a media type.
 */
#include "vudav/media/media_types.h"

#include <cstring>

#include "vudav/base/memory.h"

namespace VuDav {

int IsGuidDifferent(const MEDIA_GUID* a, const MEDIA_GUID* b) {
    return std::memcmp(a, b, sizeof(MEDIA_GUID)) != 0 ? 1 : 0;
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* out, const AM_MEDIA_TYPE* source) {
    *out = *source;
    // The shallow copy above shares source's pointers; clearing them keeps out from owning
    // source's block, and pUnk is never carried over.
    out->pUnk = nullptr;
    out->pbFormat = nullptr;
    out->cbFormat = 0;
    if (source->cbFormat == 0 || !source->pbFormat) return host::S_OK;
    auto* block = static_cast<std::uint8_t*>(VD_ALLOC(source->cbFormat));
    if (!block) {
        *out = AM_MEDIA_TYPE{};
        return host::E_OUTOFMEMORY;
    }
    std::memcpy(block, source->pbFormat, source->cbFormat);
    out->pbFormat = block;
    out->cbFormat = source->cbFormat;
    return host::S_OK;
}

void FreeMediaTypeFormat(AM_MEDIA_TYPE* type) {
    if (type->pbFormat) VD_FREE(type->pbFormat);
    type->pbFormat = nullptr;
    type->cbFormat = 0;
}

}  // namespace VuDav
