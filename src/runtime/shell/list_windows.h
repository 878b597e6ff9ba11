// The test-play list windows: F7's list of the shown pictures and F9's list
// of every variable with the names the databases give them. Each freezes
// the game: it takes the screen as its background, runs its own input loop
// and returns to the frame when closed. Outside test play both return at
// once.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

void ShowPictureListWindow();
// `startAnew` puts the list's horizontal offset back to 0 first (F9 does).
void ShowVariableListWindow(bool startAnew);

// The page the picture list opens at next, and the variable list's offset.
extern std::int32_t PictureListPage;
extern std::int32_t VariableListOffset;

// The screen and input calls of the windows, replaceable so tests can drive
// the loops and see what each page draws. Colours are 0xRRGGBB; an alpha
// of 255 draws without blending.
struct ListWindowHooks {
    int (*messages)();                 // the library's message call; non-zero: end
    void (*updateInput)();             // fills GameInput
    void (*wait)(int ms);
    int (*captureBackground)();        // the screen copied into a new graph (its handle)
    void (*drawBackground)(int graph);
    void (*deleteBackground)(int graph);
    void (*setFont)(int size);         // the windows' font at a size (-1: the game's default)
    void (*text)(int x, int y, const std::string& text, std::uint32_t colour);
    void (*box)(int x1, int y1, int x2, int y2, std::uint32_t colour, bool fill, int alpha);
    void (*line)(int x1, int y1, int x2, int y2, std::uint32_t colour);
    void (*triangle)(int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t colour, int alpha);
    void (*flip)();
};
// Null restores the library's calls.
void SetListWindowHooks(const ListWindowHooks* hooks);
const ListWindowHooks& LibraryListWindowHooks();

}  // namespace runtime
