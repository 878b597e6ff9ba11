/*
 * Keeps the back-end record in use, lets it change only while the current record has no device,
 * and reports its API type.
 */
#include "vudav/graphics/backend.h"

#include <atomic>

namespace VuDav {

std::atomic<const GRAPHICS_BACKEND*> GraphicsBackendInUse{nullptr};

int SetGraphicsBackend(const GRAPHICS_BACKEND* backend) {
    const GRAPHICS_BACKEND* current = GetGraphicsBackend();
    if (current == backend) return 0;
    // A record without an IsDeviceCreated entry counts as having no device, so it can always be
    // replaced.
    if (current && current->IsDeviceCreated && current->IsDeviceCreated()) return -1;
    GraphicsBackendInUse.store(backend, std::memory_order_release);
    return 0;
}

int GetGraphicsApiType() {
    const GRAPHICS_BACKEND* backend = GetGraphicsBackend();
    return backend ? backend->ApiType : -1;
}

}  // namespace VuDav
