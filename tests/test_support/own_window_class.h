// The library's window class name, made this process's own. Start-up refuses
// to run while a window of its class lives in another process (a second copy
// of the program), and every test case runs in a process of its own, often
// side by side: test processes that share a class name would refuse each
// other. Tests of that refusal make their second copy with the same name.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "vudav/system/system_internal.h"

namespace test_support {

inline void UseOwnWindowClassName(const char16_t* prefix = u"VuDavTest") {
    std::u16string name = prefix;
    for (char c : std::to_string(::getpid())) name += static_cast<char16_t>(c);
    char16_t (&out)[256] = VuDav::SystemState.settings.className;
    const std::size_t n = std::min(name.size(), std::size(out) - 1);
    name.copy(out, n);
    out[n] = 0;
}

}  // namespace test_support
