// The largest single C-heap request a call makes (malloc and new, Debian's
// libraries included): the measure of "no allocation its input cannot
// justify" for readers of outside data. The library's own heap takes its
// regions from the host's page allocator and is not seen here. It rides on
// the address sanitizer's allocation hooks, so it works in the sanitizer
// build the tests run in; elsewhere Available() is false.
#pragma once
#include <atomic>
#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace test_support {

class AllocationProbe {
public:
    static bool Available() { return Install(); }

    // The largest request `call` made (on any thread while it ran).
    template <typename Call>
    static std::size_t LargestDuring(Call&& call) {
        Install();
        Largest() = 0;
        Recording() = true;
        call();
        Recording() = false;
        return Largest();
    }

private:
    static std::atomic<bool>& Recording() {
        static std::atomic<bool> on{false};
        return on;
    }
    static std::atomic<std::size_t>& Largest() {
        static std::atomic<std::size_t> largest{0};
        return largest;
    }
    static void OnMalloc(const volatile void*, std::size_t size) {
        if (!Recording()) return;
        std::size_t seen = Largest();
        while (size > seen && !Largest().compare_exchange_weak(seen, size)) {
        }
    }
    static void OnFree(const volatile void*) {}
    // The hooks cannot be removed and their slots are few: installed once.
    static bool Install() {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                      __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        return installed;
    }
};

}  // namespace test_support
