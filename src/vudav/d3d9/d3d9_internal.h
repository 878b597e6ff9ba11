// The back end's own helpers, shared by its files only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include "host/d3d9/d3d9.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/device_common/device_request.h"

namespace VuDav {

// The callback of a queued call: unpacks the request's words into the
// body's parameters, in order, and calls it on the main thread. A device
// call queued while the device went answers as Direct3D 9 does for a call it
// refuses, instead of calling through a null device.
template <auto Fn, bool NeedsDevice>
struct D3D9QueuedCall;

template <typename R, typename... P, R (*Fn)(P...), bool NeedsDevice>
struct D3D9QueuedCall<Fn, NeedsDevice> {
    static int Run(MAIN_THREAD_REQUEST* head) {
        if (NeedsDevice && !D3D9DeviceData.Device) return host::D3DERR_INVALIDCALL;
        return Invoke(DeviceRequestOf(head)->Words, std::index_sequence_for<P...>{});
    }
    template <std::size_t... I>
    static int Invoke(const std::uintptr_t* words, std::index_sequence<I...>) {
        return static_cast<int>(Fn(UnpackRequestWord<P>(words[I])...));
    }
};

// Hands the call of Fn with these arguments to the main thread and waits:
// Fn's result, or -1 when the request cannot be queued.
template <auto Fn, bool NeedsDevice, typename... A>
int D3D9QueueCall(A... args) {
    return RequestDeviceCall(&D3D9QueuedCall<Fn, NeedsDevice>::Run, args...);
}

}  // namespace VuDav
