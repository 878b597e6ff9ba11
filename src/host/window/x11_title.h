// The window title in the X properties older tools read.
#pragma once
#include <SDL.h>

namespace host {

// Sets WM_NAME and WM_ICON_NAME of an SDL window on an X display to the
// UTF-8 title in a form X tools decode; nothing on other video drivers.
void SetLegacyWindowTitle(SDL_Window* window, const char* utf8);

}  // namespace host
