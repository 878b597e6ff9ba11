// Run-time loaded libraries: looking up their functions, and a set of them
// opened once at first use, whose table of entry points is handed out only
// when every one was found (a test hook can make the set read as absent).
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace host {

template <class F>
bool FindSymbol(void* library, const char* name, F* slot) {
    *slot = reinterpret_cast<F>(dlsym(library, name));
    return *slot != nullptr;
}

template <class Table>
class RuntimeLibraries {
public:
    // `open` fills `table` and answers whether every entry point is there;
    // it runs at most once a process.
    template <class Open>
    bool Load(Open open) {
        if (absent_.load()) return false;
        std::call_once(once_, [&] {
            if (open()) loaded_.store(&table);
            tried_.store(true);
        });
        return loaded_.load() != nullptr;
    }
    const Table* Loaded() const { return absent_.load() ? nullptr : loaded_.load(); }
    // The table, loading the set first if no load was tried yet; null when
    // it cannot load.
    template <class Open>
    const Table* Use(Open open) {
        return Load(open) ? Loaded() : nullptr;
    }
    // False once a load failed (or a test hides the set); before the first
    // load, true without opening anything.
    bool MayLoad() const { return !absent_.load() && (!tried_.load() || loaded_.load() != nullptr); }
    void SetAbsentForTesting(bool absent) { absent_.store(absent); }

    Table table{};

private:
    std::atomic<const Table*> loaded_{nullptr};
    std::atomic<bool> absent_{false};
    std::atomic<bool> tried_{false};
    std::once_flag once_;
};

}  // namespace host
