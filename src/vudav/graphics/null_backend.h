// The null back end: draws nothing and records each call with its integer
// arguments, so front-end tests can check what reached the back end, in
// which order, without a screen.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/graphics/backend.h"

namespace VuDav {

struct NULL_BACKEND_CALL {
    const char* Name;          // the record's entry name, "DrawImage"
    std::int64_t Args[6];      // integer arguments in order; images by their id
};

const GRAPHICS_BACKEND* GetNullGraphicsBackend();
// The calls since the last clear, oldest first (the most recent 1024 are kept).
std::size_t NullGraphicsBackend_CallCount();
const NULL_BACKEND_CALL* NullGraphicsBackend_Call(std::size_t index);
void NullGraphicsBackend_ClearCalls();
// The id the null back end gives an image (1, 2, ... in creation order).
std::int64_t NullGraphicsBackend_ImageId(const GRAPHICS_BACKEND_IMAGE* image);

}  // namespace VuDav
