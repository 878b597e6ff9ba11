// Waiting for the vertical blank. The software flip, the message pump and the
// Direct3D 9 back end pace themselves by one DirectDraw 7 object, kept for
// its vertical-blank wait only. Without the object (the class missing, or
// its initialisation refused) every wait returns at once.
#pragma once
#include <cstdint>

namespace VuDav {

// Makes the DirectDraw 7 object (releasing an old one) and sets its normal
// cooperative level. 0, or -1 when it cannot be had (logged with error code
// 0x1020001) or initialised (0x1020002).
int CreateDirectDraw7();
// Forgets the object and the measured period; 0.
int ReleaseDirectDraw7();
// 1 while the object exists.
int IsDirectDraw7Created();
// Adds DDSCL_FPUPRESERVE to the cooperative level of objects made after.
void SetDirectDraw7FpuPreserve(int on);
// Takes the vertical-blank period from the display's refresh rate where the
// display says it; otherwise measures it as the mean of 10 steady intervals
// (each within 1 ms of the one before) in at most 60 waits 5 ms apart, then
// waits once. The period stays -1 when there is no object or no steady run.
void MeasureVSyncInterval();
// The measured period in performance-counter counts, -1 while unmeasured.
std::int64_t GetVSyncInterval();
// Waits for the next vertical blank when the object exists; at once
// otherwise. A blank that came less than the period minus 3 ms ago is
// waited out in 1 ms sleeps first.
void WaitVSyncWithDirectDraw7();

}  // namespace VuDav
