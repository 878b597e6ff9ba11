// The software renderer as a graphics back end: the back-end record filled
// with the memory-image blits. The back screen and every image are MEMIMGs.
#pragma once
#include "vudav/graphics/backend.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

const GRAPHICS_BACKEND* GetSoftGraphicsBackend();
// The back screen the window shows at the flip; null before Initialize.
const MEMIMG* SoftBackend_GetBackScreen();
// The memory image behind one of the back end's images.
MEMIMG* SoftBackend_GetImage(GRAPHICS_BACKEND_IMAGE* image);
// The front-screen timer: started when the front screen (-4) becomes the
// draw target, so the screen flip shows it while it is drawn into; the flip
// stops it. The flip gives the starter of its window timer (null: none).
int SoftBackend_IsFrontScreenTimerRunning();
void SoftBackend_StopFrontScreenTimer();
void SoftBackend_SetFrontScreenTimerStarter(int (*start)());

}  // namespace VuDav
