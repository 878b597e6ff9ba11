// The window's title: the game's own title, or while the game loads a
// loading text with a gauge of four cells.
#pragma once
#include <string>

namespace runtime {

// -1: the game's title (Game.dat texts 0 and 8); 0-4: the loading title with
// that many filled cells, after which the window's messages are pumped once
// so it shows during long loading steps.
void UpdateWindowTitle(int step);
// The text a step gives, as UTF-8.
std::string WindowTitleText(int step);

// Tests watch every title set (null: none).
using WindowTitleObserver = void (*)(int step, const std::u16string& title);
void SetWindowTitleObserver(WindowTitleObserver observer);

}  // namespace runtime
