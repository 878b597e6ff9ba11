// The error window: every runtime error report is logged, kept as the last
// error text, added to the debug log and shown in a band over the screen
// until the player dismisses it. Closing the window meanwhile ends the game.
#pragma once
#include <string>

namespace runtime {

// Shows one report (installed as the runtime's error window by start-up).
void ShowErrorWindowBand(bool flushSaves, const std::string& line1, const std::string& line2, const std::string& line3);
// True while reports are dropped: during a reset and while the scene does not run.
bool ErrorWindowDropsReports();
// Installs both into the runtime's error service.
void InstallErrorWindow();

// The library calls of the window, replaceable so tests can drive the wait
// loop and see the band's texts without a screen.
struct ErrorWindowHooks {
    int (*messages)();           // the library's message call; non-zero: end
    int (*closeRequested)();     // the window is to close
    void (*updateInput)();       // fills GameInput
    void (*wait)(int ms);
    int (*measure)(const std::string& text);  // drawn width with the default font
    void (*drawBand)();          // font, box, blend and brightness settings
    void (*drawText)(int x, int y, const std::string& text);
    void (*flip)();
};
// Null restores the library's calls.
void SetErrorWindowHooks(const ErrorWindowHooks* hooks);
// Whether a shown report waits to be dismissed (true unless changed). A
// headless run has nobody to dismiss it: the band is drawn, logged and
// left at once, so the run still ends after its frames.
void SetErrorWindowWaits(bool waits);

// The first half of a UTF-8 text cut at half its bytes, moved back to the
// start of the character the cut falls in; the rest is the second half.
std::size_t Utf8HalfCut(const std::string& text);

}  // namespace runtime
