// Key codes as event commands and the key-assignment display speak of them:
// 100-355 a keyboard key (code - 100 is the library's key index), 301-315
// pad button 1 to 15 of the first pad (bit k + 3 of the pad bits; 300 and
// 316-320 name no button). The two ranges overlap; the function called
// decides which one a code means. The states come from the runtime's input
// record.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

// A code from 100 to 355 asks for that key (the code while it is down, else
// 0). Any other code scans the key indexes 2 to 146 for one down (Backspace,
// Enter, both Shifts, Space, Caps Lock and Kana excepted); with remember or
// newOnly set, the key in last and keys already down in the previous frame
// are passed over, and last becomes the found index (remember) or 0. No key:
// last becomes 0, the result is 0.
std::int32_t GetPressedKeyCode(int remember, int newOnly, std::int32_t& last, std::int32_t code);
// The same for pad buttons: 301-315 ask for one button, any other code
// scans buttons 1 to 15; a button whose code is in last gives 0.
std::int32_t GetPressedPadCode(int remember, int newOnly, std::int32_t& last, std::int32_t code);
// The display name of a key index (at most 31 bytes of UTF-8), "???" for
// an index not named.
std::string GetKeyCodeName(int keyIndex);

}  // namespace runtime
