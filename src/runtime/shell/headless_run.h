// Headless runs (tests, CI): a fixed frame clock under the frame loop, so
// time advances exactly one frame period per frame and nothing waits; an
// input script whose key, mouse, focus and pad events reach the window
// through the host's event queue on the frames they name; and the count of
// frames run and presented.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// One scripted event. Kinds and their numbers, by line "FRAME KIND CODE
// [VALUE]" of a script:
//   key CODE [1|0]     a key by its key code (1-255), pressed (the default) or released
//   button N [1|0]     a mouse button: 1 left, 2 right, 3 middle, where the
//                      script last moved the cursor
//   move X Y           the cursor to (X, Y) in the window, -32768..32767
//   wheel N            the wheel turned N notches (-100..100, not 0)
//   focus 1            the window gains the focus (a game that does not run in
//                      the background would wait for it for good after losing it)
//   pad N [1|0]        pad 1's button N (0-23)
//   hat ANGLE          pad 1's hat in hundredths of degrees (0, 4500, ... 31500; -1 centred)
//   axis N VALUE       pad 1's axis N (0-5: X, Y, Z, R, U, V) at -32768..32767
//   text CHAR          a character typed (its Unicode code point), as text input gives it
//   compose CHAR       the input method composes that character (text then commits one)
enum class ScriptedInputKind { Key, Button, Move, Wheel, Focus, Pad, Hat, Axis, Text, Compose };
struct ScriptedInput {
    std::int32_t frame = 0;  // 1: the run's first frame
    ScriptedInputKind kind = ScriptedInputKind::Key;
    std::int32_t code = 0;
    std::int32_t value = 0;
    bool operator==(const ScriptedInput&) const = default;
};

// Reads a script: one event a line, numbers in decimal or 0x hex, blank
// lines and lines starting with '#' skipped. The events come out in frame
// order, those of one frame in the script's order. False, with "line N:"
// and the reason in `error`, for the first line that is not an event.
bool ParseInputScript(std::string_view text, std::vector<ScriptedInput>& events, std::string& error);
// The script file at `path` (UTF-8; at most 4 MiB), as ParseInputScript.
bool LoadInputScript(const std::string& path, std::vector<ScriptedInput>& events, std::string& error);

// Puts the headless hooks under the frame loop with the script's events;
// attaches the scripted pad when the script moves one.
void StartHeadlessRun(std::vector<ScriptedInput> script);
// Takes them away again and detaches the pad.
void EndHeadlessRun();

struct HeadlessRunCounts {
    int frames = 0;     // frame-loop iterations that read the input
    int presented = 0;  // flips
};
HeadlessRunCounts GetHeadlessRunCounts();

}  // namespace runtime
