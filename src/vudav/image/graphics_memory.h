// Allocation of pixel blocks and work buffers of the graphics code. Every
// such block comes from the library allocator, so that a BASEIMAGE handed
// between loaders, graphs and back ends is released by whoever owns it last.
#pragma once
#include "vudav/base/memory.h"

#define VD_GRAPHICS_ALLOC(size) VD_ALLOC(size)
#define VD_GRAPHICS_ALLOC_ZEROED(size) VD_ALLOC_ZEROED(size)

namespace VuDav {
inline void FreeGraphicsMemory(void* block) { FreeMemoryTracked(block); }
}  // namespace VuDav
