// The player's picture of its own window: what the last screen flip
// presented, written as a PNG file.
#pragma once
#include <string>

namespace runtime {

// The library window's client area as shown, into the file (a path in
// UTF-8). False when there is no window or the file cannot be written.
bool CapturePresentedWindow(const std::string& pngPath);

}  // namespace runtime
