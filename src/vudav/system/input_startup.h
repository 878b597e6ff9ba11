// How the input area reaches the window: start-up installs these hooks
// before it starts input.
#pragma once

namespace VuDav {

void InstallInputHooks();

}  // namespace VuDav
