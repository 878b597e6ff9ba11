// The window title in the X properties older tools read, and the X input focus.
#pragma once
#include <SDL.h>

namespace host {

// Sets WM_NAME and WM_ICON_NAME of an SDL window on an X display to the
// UTF-8 title in a form X tools decode; nothing on other video drivers.
void SetLegacyWindowTitle(SDL_Window* window, const char* utf8);

// Whether the X server gives an SDL window the input focus now; false on
// other video drivers.
bool HasX11InputFocus(SDL_Window* window);

// Whether the input focus on the X display of an SDL window is on no window
// at all (none, the pointer's root, or the root window); false on other
// video drivers.
bool X11InputFocusIsOnNoWindow(SDL_Window* window);

}  // namespace host
