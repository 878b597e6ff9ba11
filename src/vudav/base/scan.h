// The library's own scanf: input and format in one char code; %c/%s/%C/%S
// store in the char code the conversion asks for, %[ in the input's.
//
// Every destination carries the number of bytes it may receive (SCAN_ARG),
// so no input or format can make the scanner write past a destination:
// - numbers store their low-order bytes, cut to the destination's size;
// - texts are cut to fit with their terminator (the input is consumed as if
//   the whole text had been stored, so later conversions see the same input);
// - a conversion that would store but has no destination left ends the scan.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vudav/base/charcode.h"

namespace VuDav {

struct SCAN_ARG {
    void* Pointer = nullptr;
    std::size_t Bytes = 0;
};

struct SCAN_ARG_LIST {
    const SCAN_ARG* Args = nullptr;
    int Count = 0;
};

// A destination of `bytes` bytes at `pointer` (for text buffers known only
// by pointer and size).
inline SCAN_ARG ScanBuffer(void* pointer, std::size_t bytes) { return {pointer, bytes}; }

// A pointer to one object: that object's size. An array: the whole array.
template <typename T>
SCAN_ARG MakeScanArg(T&& arg) {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<U, SCAN_ARG>) {
        return arg;
    } else if constexpr (std::is_array_v<U>) {
        static_assert(!std::is_const_v<std::remove_extent_t<std::remove_reference_t<T>>>, "scan destinations are writable");
        return {arg, sizeof(U)};
    } else {
        static_assert(std::is_pointer_v<U>, "scan destinations are pointers, arrays or ScanBuffer");
        using P = std::remove_pointer_t<U>;
        static_assert(!std::is_void_v<P> && !std::is_const_v<P>, "scan destinations are writable typed objects");
        return {arg, sizeof(P)};
    }
}

// Reads `input` by `format`. Returns the number of conversions that
// assigned a value (suppressed ones do not count); 0 when a work array
// cannot be allocated.
int CharcodeVsscanf(CHARCODE_FORMAT charCode, int wideFlag, CHARCODE_FORMAT narrowCharCode,
                    CHARCODE_FORMAT wideCharCode, const void* input, const void* format, SCAN_ARG_LIST args);

template <typename... A>
int CharcodeSscanf(CHARCODE_FORMAT charCode, int wideFlag, CHARCODE_FORMAT narrowCharCode,
                   CHARCODE_FORMAT wideCharCode, const void* input, const void* format, A&&... args) {
    const SCAN_ARG list[sizeof...(A) + 1] = {MakeScanArg(args)..., SCAN_ARG{}};
    return CharcodeVsscanf(charCode, wideFlag, narrowCharCode, wideCharCode, input, format,
                           SCAN_ARG_LIST{list, static_cast<int>(sizeof...(A))});
}

// Leading codes 9, 10, 13 and 32 of a code array (11 and 12 are not white
// space here).
int SkipWhiteCodes(const std::uint32_t* codes);

}  // namespace VuDav
