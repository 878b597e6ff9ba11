// System variables (VariableId 9,000,000 + n) and system strings
// (9,900,000 + n): the events' numbered access to settings and live values
// that are not ordinary variables. Nothing is stored here: each number reads
// and writes the screen state of the store that asks, the live screen and
// system state, the input state, the map, the clock, the window, the random
// source or the sound and download owners.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

struct Game_VariableStore;
struct Game_ScreenState;

// The write of system variable n. Numbers outside the table are ignored.
void SetSystemVariable(Game_VariableStore& store, std::int32_t n, std::int32_t value);
// The read of system variable n: -1 for numbers outside the table, 0 for
// every number while the store has no screen state.
std::int32_t GetSystemVariable(Game_VariableStore& store, std::int32_t n);
// System strings act on the live state whatever store asked; numbers outside
// the table read an empty text and ignore writes.
void SetSystemString(std::int32_t n, const std::string& value);
std::string GetSystemString(std::int32_t n);

// Key assignments 0-2: keyboard codes 100-355, pad codes 301-320 (kept as
// their bits). A code another assignment holds swaps with it; a code out of
// range changes nothing (reported in test play). Null state: the live one.
void SetKeyAssignment(std::int32_t code, int assignment, bool keyboard, Game_ScreenState* state);
// The keyboard code, or the pad code of the bit (0 for bits outside 301-315).
std::int32_t GetKeyAssignment(int assignment, bool keyboard, Game_ScreenState* state);
// The key's display name, or "Button k" for pad codes 301-315 (empty else).
std::string GetKeyAssignmentName(int assignment, bool keyboard);

// Why the game came back to the title: 1 the reset key, 2 the title command,
// 0 else. Kept over the title/reset entry.
extern std::int32_t ResetCause;

// What the system variables need of the map: its size in tiles, its
// looping and its display position in quarter pixels. The map sits on a
// floor above, so it installs its answers; the default has no map loaded.
class MapPositionAccess {
public:
    virtual ~MapPositionAccess() = default;
    virtual bool Loaded() { return false; }
    virtual std::int32_t WidthTiles() { return 0; }
    virtual std::int32_t HeightTiles() { return 0; }
    virtual bool LoopsX() { return false; }
    virtual bool LoopsY() { return false; }
    virtual std::int32_t DisplayX() { return 0; }
    virtual std::int32_t DisplayY() { return 0; }
    virtual void SetDisplayX(std::int32_t) {}
    virtual void SetDisplayY(std::int32_t) {}
};
MapPositionAccess& MapPosition();
// Null restores the default.
void SetMapPositionAccess(MapPositionAccess* access);

// The short location text of the interpreter running now, installed by the
// interpreter's floor (empty without one).
void SetShortEventLocationHook(std::string (*hook)());

// The host's metrics the window scale is bounded by (GetSystemMetrics when
// null); tests fake the full-screen client size.
void SetSystemMetricsHook(int (*metrics)(int index));

}  // namespace runtime
