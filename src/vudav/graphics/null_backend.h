// The null back end: draws nothing and records each call with its arguments,
// so front-end tests can check what reached the back end, in which order,
// without a screen. It can also stand in for a device: with the limits a
// test sets (texture size, power-of-two and square textures, render
// targets, blend operations), and with any entry made to answer a chosen
// result, so the front end's hardware paths and failures run on it. Made to
// answer 1 to Graphics_Platform_ShadersAvailable it claims programmable
// shaders, and the graph filters hand it their work (recorded, not drawn).
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/graphics/backend.h"

namespace VuDav {

inline constexpr int kNullBackendArgs = 16;

struct NULL_BACKEND_CALL {
    const char* Name;  // the record's entry name, "DrawImage"
    int ArgCount;
    // Arguments in order: integers as they are, pointers by their address
    // (images of this back end by their id), floating-point values as
    // their integer part. Values holds every argument as a double (a
    // pointer as 0), so float arguments can be checked exactly.
    std::int64_t Args[kNullBackendArgs];
    double Values[kNullBackendArgs];
};

const GRAPHICS_BACKEND* GetNullGraphicsBackend();
// The calls since the last clear, oldest first (the most recent 1024 are kept).
std::size_t NullGraphicsBackend_CallCount();
const NULL_BACKEND_CALL* NullGraphicsBackend_Call(std::size_t index);
// The most recent call of that entry since the clear, or null.
const NULL_BACKEND_CALL* NullGraphicsBackend_FindLast(const char* name);
// How many calls of that entry the kept calls hold.
std::size_t NullGraphicsBackend_CountOf(const char* name);
void NullGraphicsBackend_ClearCalls();
// The id the null back end gives an image (1, 2, ... in creation order).
std::int64_t NullGraphicsBackend_ImageId(const GRAPHICS_BACKEND_IMAGE* image);

// With the picture on, a read-back of the draw target or a graph
// (LockDrawTargetRect, which then fills the image it is handed) gives an
// A8R8G8B8 picture of the rectangle whose pixel at (x, y) of that surface
// and mip level is ReadBackPixel's value, so a test can tell every face
// and level. Off (the default), the back end looks through no pointer.
void NullGraphicsBackend_SetReadBackPicture(int on);
std::uint32_t NullGraphicsBackend_ReadBackPixel(int surface, int mipLevel, int x, int y);

// The device the null back end claims. Defaults: 4096 x 4096 textures of
// any size, 4 render targets, blend operations.
void NullGraphicsBackend_SetDeviceCaps(const GRAPHICS_DEVICE_CAPS& caps);
// Makes an int entry (by name) answer `result` instead of its normal
// answer, until NullGraphicsBackend_ResetResults. Up to 16 at once.
void NullGraphicsBackend_SetResult(const char* name, int result);
// Called with each entry's name as the call is recorded (null: none), so
// a test can see device calls in order with its own records.
void NullGraphicsBackend_SetCallObserver(void (*observer)(const char* name));
// With model buffers on (off by default, when the model entries only
// record), the model renderer's buffers on the null device hold real
// bytes: a buffer's contents and size; how many live; and the nth buffer
// creation or fill from now (counting both) made to fail (0: none). Turn
// it off only with no model buffer alive.
void NullGraphicsBackend_SetModelBuffers(int on);
const std::uint8_t* NullGraphicsBackend_ModelBufferBytes(const void* object, int* bytes);
int NullGraphicsBackend_ModelBuffersLive();
void NullGraphicsBackend_FailModelBufferStep(int nth);

// Default caps, no forced results, no calls, no read-back picture, no
// model buffers.
void NullGraphicsBackend_Reset();

}  // namespace VuDav
