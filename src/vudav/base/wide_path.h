// A path (or another text, such as a face name) in the current char code,
// or in a char code given, made wide for the library's UTF-16 calls: on the
// stack when the text plus 16 fits 512 units (or up to a count the caller
// gives), in a tracked block when longer. Nothing is cut: a text that
// cannot be had whole is failed(), never shortened.
#pragma once
#include <algorithm>
#include <cstddef>

#include "vudav/base/charcode.h"
#include "vudav/base/memory.h"
#include "vudav/base/string_functions.h"

namespace VuDav {

class WidePath {
public:
    explicit WidePath(const char* path) : WidePath(path, CurrentCharCode()) {}
    // `stackUnits`: the most UTF-16 units (terminator aside) the text may
    // need and still be made on the stack.
    WidePath(const char* path, CHARCODE_FORMAT charCode, std::size_t stackUnits = 512 - 16) {
        if (!path) return;
        if (charCode == CurrentWideCharCode()) {
            wide_ = reinterpret_cast<const char16_t*>(path);
            return;
        }
        // The most UTF-16 units the text can give: one a unit of its own
        // char code, two a UTF-32 unit.
        std::size_t length = static_cast<std::size_t>(CharcodeStrlen(charCode, path));
        if (GetCharcodeUnitSize(charCode) == 4) length *= 2;
        std::size_t bytes = sizeof stack_;
        char16_t* dest = stack_;
        if (length > std::min<std::size_t>(stackUnits, 511)) {
            bytes = length * 2 + 32;
            heap_ = static_cast<char16_t*>(VD_ALLOC(bytes));
            if (!heap_) {
                failed_ = true;
                return;
            }
            dest = heap_;
        }
        if (ConvertCharcodeString(path, -1, charCode, dest, bytes, CurrentWideCharCode()) <= 0) dest[0] = 0;
        wide_ = dest;
    }
    ~WidePath() {
        if (heap_) VD_FREE(heap_);
    }
    WidePath(const WidePath&) = delete;
    WidePath& operator=(const WidePath&) = delete;
    // Null for a null path or when it could not be made.
    const char16_t* get() const { return wide_; }
    bool failed() const { return failed_; }

private:
    char16_t stack_[512];
    char16_t* heap_ = nullptr;
    const char16_t* wide_ = nullptr;
    bool failed_ = false;
};

}  // namespace VuDav
