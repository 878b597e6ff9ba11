// The request record of the device back ends' _ASync wrappers: a call that
// a load job makes on the device is packed into a main-thread request and
// carried out by its callback on the main thread. Every argument word is as
// wide as a pointer, so a pointer (or a 64-bit value) goes through whole;
// integers narrower than a word are widened by their own signedness and
// narrowed back. Values that fit no word (four floats of a clear colour, a
// float passed by value) travel as the address of the caller's value, which
// stays valid while the caller waits for the main thread.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vudav/base/async_load.h"

namespace VuDav {

inline constexpr int kDeviceRequestWords = 16;

struct DEVICE_REQUEST {
    MAIN_THREAD_REQUEST Head;  // first, so the callback finds the record from the head
    std::uintptr_t Words[kDeviceRequestWords];
};

// One value as an argument word.
template <typename T>
std::uintptr_t PackRequestWord(T value) {
    static_assert(sizeof(T) <= sizeof(std::uintptr_t), "pass the address of a value wider than a word");
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::uintptr_t>(value);
    } else if constexpr (std::is_enum_v<T>) {
        return PackRequestWord(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_integral_v<T>) {
        // Signed values widen by sign, so they come back whole.
        if constexpr (std::is_signed_v<T>)
            return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(value));
        else
            return static_cast<std::uintptr_t>(value);
    } else {
        static_assert(std::is_trivially_copyable_v<T>, "a request word holds plain values only");
        std::uintptr_t word = 0;
        std::memcpy(&word, &value, sizeof value);
        return word;
    }
}

// The value a word holds, read as T.
template <typename T>
T UnpackRequestWord(std::uintptr_t word) {
    static_assert(sizeof(T) <= sizeof(std::uintptr_t), "pass the address of a value wider than a word");
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(word);
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(UnpackRequestWord<std::underlying_type_t<T>>(word));
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(word);
    } else {
        T value;
        std::memcpy(&value, &word, sizeof value);
        return value;
    }
}

// Fills the record: the callback and the arguments in words 0 upwards (at
// most kDeviceRequestWords); the other words are 0.
template <typename... A>
void PackDeviceRequest(DEVICE_REQUEST* request, MAIN_THREAD_REQUEST_FUNCTION callback, A... args) {
    static_assert(sizeof...(A) <= kDeviceRequestWords, "a request holds at most sixteen words");
    *request = DEVICE_REQUEST{};
    request->Head.Function = callback;
    int i = 0;
    ((request->Words[i++] = PackRequestWord(args)), ...);
}

// The record a callback receives (the head is its first member).
inline DEVICE_REQUEST* DeviceRequestOf(MAIN_THREAD_REQUEST* head) { return reinterpret_cast<DEVICE_REQUEST*>(head); }

// Packs the call and hands it to the main thread, waiting until it ran; the
// callback's result, or -1 when it cannot be queued.
template <typename... A>
int RequestDeviceCall(MAIN_THREAD_REQUEST_FUNCTION callback, A... args) {
    DEVICE_REQUEST request;
    PackDeviceRequest(&request, callback, args...);
    return RequestMainThreadCall(&request.Head);
}

}  // namespace VuDav
