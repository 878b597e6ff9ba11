// The ring of typed characters the window procedure fills and text input
// reads: 1,025 UTF-16 units, empty when the read and write positions are
// equal, full when the write position is one behind the read position.
// Besides characters it carries the control codes of text editing.
#pragma once

namespace VuDav {

// Appends one unit; -1 when the ring is full.
int PushInputChar(char16_t unit);
// One character (1 unit, or 2 for a surrogate pair) into a 3-unit buffer,
// NUL-terminated; the unit count, 0 when empty or when only the first half
// of a pair has arrived. With advance 0 the character stays.
int ReadInputChar(char16_t* buffer, int advance);
int IsInputCharRingFull();
void ClearInputChars();

}  // namespace VuDav
