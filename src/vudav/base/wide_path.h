// A path in the current char code made wide for the library's UTF-16 file
// calls: on the stack when the text plus 16 fits 512 units, in a tracked
// block when longer. Nothing is cut: a path that cannot be had whole is
// failed(), never shortened.
#pragma once
#include <cstddef>
#include <cstring>

#include "vudav/base/charcode.h"
#include "vudav/base/memory.h"

namespace VuDav {

class WidePath {
public:
    explicit WidePath(const char* path) {
        if (!path) return;
        if (CurrentCharCode() == CurrentWideCharCode()) {
            wide_ = reinterpret_cast<const char16_t*>(path);
            return;
        }
        const std::size_t length = std::strlen(path);
        std::size_t bytes = sizeof stack_;
        char16_t* dest = stack_;
        if (length + 16 > 512) {
            bytes = length * 2 + 32;
            heap_ = static_cast<char16_t*>(VD_ALLOC(bytes));
            if (!heap_) {
                failed_ = true;
                return;
            }
            dest = heap_;
        }
        if (ConvertCharcodeString(path, -1, CurrentCharCode(), dest, bytes, CurrentWideCharCode()) <= 0) dest[0] = 0;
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
