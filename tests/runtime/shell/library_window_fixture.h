// Starting and ending the library in a window for one test, as the frame and
// golden tests of the shell do.
#pragma once
#include <unistd.h>

#include <string>

#include "host/testing.h"
#include "vudav/base/log.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/system/system.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace test_support {

// Logging off, a window of width x height titled with the name and this
// process's id (other test processes start libraries too); false when the
// library does not start.
inline bool StartLibraryInWindow(std::u16string name, int width, int height) {
    VuDav::SetLogOutput(0);
    for (char c : std::to_string(::getpid())) name += static_cast<char16_t>(c);
    VuDav::SetMainWindowTextW(name.c_str());
    VuDav::ChangeWindowMode(1);
    VuDav::SetGraphicsApiChoice(0);
    VuDav::SetScreenMode(width, height, 32, 60);
    return VuDav::InitLibrary() == 0;
}

// Ends the library and puts its window state (whether it is active, among
// others) back to what it was, for the tests after this one.
inline void EndLibraryInWindow(const VuDav::LIBRARY_SYSTEM_STATE& saved) {
    VuDav::EndLibrary();
    VuDav::SystemState = saved;
    host::ResetWindowSystemForTesting();
    VuDav::SetLogOutput(1);
}

}  // namespace test_support
