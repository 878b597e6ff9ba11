/*
 * Stores typed UTF-16 units in a fixed ring whose read and write positions both advance modulo its
 * size. PushInputChar writes at the write position, and ReadInputChar takes whole characters from
 * the read position, keeping a surrogate pair's two units together.
 */
#include "vudav/input/input_chars.h"

namespace VuDav {

namespace {

// One slot always stays empty, so the ring holds at most 1,024 units.
constexpr int kRingUnits = 1025;
char16_t g_ring[kRingUnits];
int g_read = 0;
int g_write = 0;

int Next(int i) { return (i + 1) % kRingUnits; }

}  // namespace

int IsInputCharRingFull() { return Next(g_write) == g_read ? 1 : 0; }

int PushInputChar(char16_t unit) {
    if (IsInputCharRingFull()) return -1;
    g_ring[g_write] = unit;
    g_write = Next(g_write);
    return 0;
}

int ReadInputChar(char16_t* buffer, int advance) {
    if (!buffer) return 0;
    buffer[0] = 0;
    if (g_read == g_write) return 0;
    const char16_t first = g_ring[g_read];
    int units = 1;
    if (first >= 0xD800 && first <= 0xDBFF) {
        if (Next(g_read) == g_write) return 0;  // the second half has not arrived
        units = 2;
        buffer[1] = g_ring[Next(g_read)];
    }
    buffer[0] = first;
    buffer[units] = 0;
    if (advance) g_read = (g_read + units) % kRingUnits;
    return units;
}

void ClearInputChars() { g_read = g_write = 0; }

}  // namespace VuDav
