#include "vudav/graphics/backend.h"

#include <atomic>

namespace VuDav {

namespace {
// Set once at graphics start-up and read from every draw call; atomic so a
// loading thread that asks which back end runs sees a whole pointer.
std::atomic<const GRAPHICS_BACKEND*> g_backend{nullptr};
}  // namespace

const GRAPHICS_BACKEND* GetGraphicsBackend() { return g_backend.load(std::memory_order_acquire); }

int SetGraphicsBackend(const GRAPHICS_BACKEND* backend) {
    const GRAPHICS_BACKEND* current = GetGraphicsBackend();
    if (current == backend) return 0;
    if (current && current->IsDeviceCreated && current->IsDeviceCreated()) return -1;
    g_backend.store(backend, std::memory_order_release);
    return 0;
}

int GetGraphicsApiType() {
    const GRAPHICS_BACKEND* backend = GetGraphicsBackend();
    return backend ? backend->ApiType : -1;
}

}  // namespace VuDav
