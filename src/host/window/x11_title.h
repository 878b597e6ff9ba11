// The window title in the X properties older tools read.
#pragma once
#include <SDL.h>

namespace host {

// Sets WM_NAME and WM_ICON_NAME of an SDL window on an X display to the
// UTF-8 title in a form X tools decode; nothing on other video drivers.
void SetLegacyWindowTitle(SDL_Window* window, const char* utf8);

// Another client (a window manager, xkill, a script) can destroy the X
// window under us. The requests still in flight for it then fail, and X's
// default answer to an error is to end the program on the spot: Game.ini
// and pending saves unwritten. Windows watched here are guarded: an error
// naming one of them ends nothing, and the program is asked to quit, as a
// window closed from outside. Errors about anything else go where they went.
void WatchX11Window(SDL_Window* window);

}  // namespace host
