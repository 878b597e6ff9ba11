// Looking up a run-time loaded library's functions: each slot takes the
// address the library gives for its name, and the caller learns whether it
// was there (so a library missing an entry point is treated as absent).
#pragma once

#include <dlfcn.h>

namespace host {

template <class F>
bool FindSymbol(void* library, const char* name, F* slot) {
    *slot = reinterpret_cast<F>(dlsym(library, name));
    return *slot != nullptr;
}

}  // namespace host
