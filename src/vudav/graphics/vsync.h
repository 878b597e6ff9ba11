// Waiting for the vertical blank. The software flip and the Direct3D 9 back
// end pace themselves by one clock object: here the host's composition
// flush (DwmFlush), which returns at the display's next vertical blank (the
// host derives it from the display's refresh rate and its clock; it never
// blocks on a display that shows nothing or under a test clock). Without the
// object every wait returns at once.
#pragma once
#include <cstdint>

namespace VuDav {

// Makes the clock object (releasing an old one). 0, or -1 when the host has
// no composition flush (logged with error code 0x1020001).
int CreateDirectDraw7();
// Forgets the object and the measured period; 0.
int ReleaseDirectDraw7();
// 1 while the object exists.
int IsDirectDraw7Created();
// Sets the vertical-blank period, then waits once: the host's own period
// where it tells it, else measured as 10 steady intervals (within 1 ms of
// each other) in at most 60 tries. The period stays -1 when there is no
// object or no steady run.
void MeasureVSyncInterval();
// The measured period in performance-counter counts, -1 while unmeasured.
std::int64_t GetVSyncInterval();
// Waits for the next vertical blank when the object exists; at once
// otherwise. A blank that came less than the period minus 3 ms ago is
// waited out in 1 ms sleeps first.
void WaitVSyncWithDirectDraw7();

}  // namespace VuDav
