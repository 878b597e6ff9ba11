// The message box the host draws itself (message_box_window.cpp).
#pragma once
#include <string>

namespace host {

// Shows the box in a window of its own on the display and waits for its
// answer (IDOK or IDCANCEL into *answer). False, with nothing shown, when
// there is no display or no font to draw with.
bool ShowDrawnMessageBox(const std::u16string& text, const std::u16string& caption, bool okCancel, int* answer);

}  // namespace host
