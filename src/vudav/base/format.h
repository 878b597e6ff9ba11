// The library's own printf: format, output and every string or character
// argument may each be in a different char code.
//
// Arguments are captured with their C++ type (FORMAT_ARG) instead of being
// read from raw stack slots, so a format string from outside the program can
// never make the formatter read or write memory it was not given:
// - %s/%S dereference only an argument passed as a text pointer whose unit
//   size matches the char code the conversion reads; anything else (an
//   integer, a void pointer, text of another unit size) writes nothing, as a
//   null string does;
// - a conversion with no argument left reads 0 (a null string);
// - integer conversions of a non-integer argument read its bit pattern
//   (pointers: the address), float conversions read the 64-bit pattern of a
//   non-double argument;
// - %n writes nothing and takes no argument.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vudav/base/charcode.h"

namespace VuDav {

struct FORMAT_ARG {
    enum Kind : std::uint8_t { KIND_INT, KIND_DOUBLE, KIND_POINTER, KIND_TEXT };
    Kind ArgKind = KIND_INT;
    // Integers: byte size of the type passed. Texts: the unit size.
    std::uint8_t Size = 4;
    union {
        std::int64_t Int = 0;  // sign- or zero-extended as the type was
        double Double;
        const void* Pointer;
    };
};

// The argument list of the V forms: the arguments in order.
struct FORMAT_ARG_LIST {
    const FORMAT_ARG* Args = nullptr;
    int Count = 0;
};

template <typename T>
constexpr FORMAT_ARG MakeFormatArg(T value) {
    FORMAT_ARG arg;
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
        arg.ArgKind = FORMAT_ARG::KIND_POINTER;
        arg.Size = sizeof(void*);
        arg.Pointer = nullptr;
    } else if constexpr (std::is_pointer_v<T>) {
        using P = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_same_v<P, char> || std::is_same_v<P, signed char> || std::is_same_v<P, unsigned char> ||
                      std::is_same_v<P, char8_t>) {
            arg.ArgKind = FORMAT_ARG::KIND_TEXT;
            arg.Size = 1;
        } else if constexpr (std::is_same_v<P, char16_t>) {
            arg.ArgKind = FORMAT_ARG::KIND_TEXT;
            arg.Size = 2;
        } else if constexpr (std::is_same_v<P, char32_t>) {
            arg.ArgKind = FORMAT_ARG::KIND_TEXT;
            arg.Size = 4;
        } else {
            arg.ArgKind = FORMAT_ARG::KIND_POINTER;
            arg.Size = sizeof(void*);
        }
        arg.Pointer = static_cast<const void*>(value);
    } else if constexpr (std::is_enum_v<T>) {
        return MakeFormatArg(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_integral_v<T>) {
        arg.ArgKind = FORMAT_ARG::KIND_INT;
        arg.Size = sizeof(T);
        if constexpr (std::is_signed_v<T>) {
            arg.Int = static_cast<std::int64_t>(value);
        } else {
            arg.Int = static_cast<std::int64_t>(static_cast<std::uint64_t>(value));
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        arg.ArgKind = FORMAT_ARG::KIND_DOUBLE;
        arg.Size = 8;
        arg.Double = static_cast<double>(value);
    } else {
        static_assert(std::is_pointer_v<T>, "formatter arguments are integers, floats and pointers");
    }
    return arg;
}

// Formats into `buffer` (`bufferSize` units of `charCode`). `wideFlag` 0 for
// the narrow entry points, 1 for the wide ones: it decides whether %c/%s use
// `narrowCharCode` and %C/%S `wideCharCode` or the other way round.
// Returns the units written without the terminator; 0 when the buffer cannot
// hold the terminator; -1 when the format's work copy cannot be allocated.
int CharcodeVsnprintf(CHARCODE_FORMAT charCode, int wideFlag, CHARCODE_FORMAT narrowCharCode,
                      CHARCODE_FORMAT wideCharCode, void* buffer, int bufferSize, const void* format,
                      FORMAT_ARG_LIST args);

// Unbounded form (size 0x7FFFFFFF units): the caller vouches for the room.
int CharcodeVsprintf(CHARCODE_FORMAT charCode, int wideFlag, CHARCODE_FORMAT narrowCharCode,
                     CHARCODE_FORMAT wideCharCode, void* buffer, const void* format, FORMAT_ARG_LIST args);

template <typename... A>
int CharcodeSnprintf(CHARCODE_FORMAT charCode, int wideFlag, CHARCODE_FORMAT narrowCharCode,
                     CHARCODE_FORMAT wideCharCode, void* buffer, int bufferSize, const void* format, A... args) {
    const FORMAT_ARG list[sizeof...(A) + 1] = {MakeFormatArg(args)..., FORMAT_ARG{}};
    return CharcodeVsnprintf(charCode, wideFlag, narrowCharCode, wideCharCode, buffer, bufferSize, format,
                             FORMAT_ARG_LIST{list, static_cast<int>(sizeof...(A))});
}

template <typename... A>
int CharcodeSprintf(CHARCODE_FORMAT charCode, int wideFlag, CHARCODE_FORMAT narrowCharCode,
                    CHARCODE_FORMAT wideCharCode, void* buffer, const void* format, A... args) {
    const FORMAT_ARG list[sizeof...(A) + 1] = {MakeFormatArg(args)..., FORMAT_ARG{}};
    return CharcodeVsprintf(charCode, wideFlag, narrowCharCode, wideCharCode, buffer, format,
                            FORMAT_ARG_LIST{list, static_cast<int>(sizeof...(A))});
}

// Builds an argument list in place: FORMAT_ARGS(a, b) lives until the end of
// the full expression it appears in.
template <typename... A>
struct FORMAT_ARG_PACK {
    FORMAT_ARG Args[sizeof...(A) + 1];
    explicit constexpr FORMAT_ARG_PACK(A... args) : Args{MakeFormatArg(args)..., FORMAT_ARG{}} {}
    constexpr operator FORMAT_ARG_LIST() const { return {Args, static_cast<int>(sizeof...(A))}; }
};

// A decimal number at `codes` (at most 1,024 digits, wrapping in 32 bits);
// `*consumed` gets the number of codes read.
int ParseDecimalCodes(const std::uint32_t* codes, int* consumed);

// ---- wrappers bound to the current and the wide char code ----

// Current char code, narrow entry point; `bufferSize` in units.
template <typename... A>
int FormatCharStringSafe(char* buffer, int bufferSize, const char* format, A... args) {
    const CHARCODE_FORMAT current = CurrentCharCode();
    const CHARCODE_FORMAT wide = CurrentWideCharCode();
    return CharcodeSnprintf(current, 0, current, wide, buffer, bufferSize, format, args...);
}

int FormatWideStringSafeV(char16_t* buffer, int bufferSize, const char16_t* format, FORMAT_ARG_LIST args);

template <typename... A>
int FormatWideStringSafe(char16_t* buffer, int bufferSize, const char16_t* format, A... args) {
    return FormatWideStringSafeV(buffer, bufferSize, format, FORMAT_ARG_PACK<A...>(args...));
}

// Unbounded: the caller vouches for the room.
template <typename... A>
int FormatWideString(char16_t* buffer, const char16_t* format, A... args) {
    const CHARCODE_FORMAT current = CurrentCharCode();
    const CHARCODE_FORMAT wide = CurrentWideCharCode();
    return CharcodeSprintf(wide, 1, current, wide, buffer, format, args...);
}

}  // namespace VuDav
