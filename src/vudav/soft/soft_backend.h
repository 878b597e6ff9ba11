// The software renderer as a graphics back end: the back-end record filled
// with the memory-image blits. The back screen and every image are MEMIMGs.
#pragma once
#include "vudav/graphics/backend.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

const GRAPHICS_BACKEND* GetSoftGraphicsBackend();
// The software renderer's image of a shared graph image and its view of one
// graph, kept in their records' back-end storage (zeroed: no image).
// Inline: every graph draw asks for its graph's view.
inline MEMIMG* SoftBackend_SharedImage(GRAPH_SHARED_IMAGE* image) {
    return image ? reinterpret_cast<MEMIMG*>(image->BackendImage.Bytes) : nullptr;
}
inline MEMIMG* SoftBackend_GraphView(GRAPH_ENTRY* graph) {
    return graph ? reinterpret_cast<MEMIMG*>(graph->BackendView.Bytes) : nullptr;
}
inline const MEMIMG* SoftBackend_SharedImage(const GRAPH_SHARED_IMAGE* image) {
    return SoftBackend_SharedImage(const_cast<GRAPH_SHARED_IMAGE*>(image));
}
inline const MEMIMG* SoftBackend_GraphView(const GRAPH_ENTRY* graph) {
    return SoftBackend_GraphView(const_cast<GRAPH_ENTRY*>(graph));
}
// The back screen the window shows at the flip; null before Initialize.
const MEMIMG* SoftBackend_GetBackScreen();
// The memory image behind one of the back end's images.
MEMIMG* SoftBackend_GetImage(GRAPHICS_BACKEND_IMAGE* image);
// The draw target's own image (the back screen for a screen); clears and
// pixel reads go there. Null before Initialize.
MEMIMG* SoftBackend_GetTargetImage();
// A graph's memory image as the draw target (null: the back end's own
// target, the back screen unless one of its images was bound); the caller
// sets null again before the image goes.
void SoftBackend_SetTargetGraphImage(MEMIMG* image);
// While masking is on the mask screen hands its work image here and every
// draw lands in it instead of the target (null: draws go to the target).
// The caller keeps the image alive while it is set.
void SoftBackend_SetMaskImage(MEMIMG* image);
// The screen mask's work image while it exists, else null.
MEMIMG* SoftBackend_GetMaskWorkImage();
// Where draws land now: the mask's work image, else the target's image.
MEMIMG* SoftBackend_GetDrawImage();
// The front-screen timer: started when the front screen (-4) becomes the
// draw target, so the screen flip shows it while it is drawn into; the flip
// stops it. The flip gives the starter of its window timer (null: none).
int SoftBackend_IsFrontScreenTimerRunning();
void SoftBackend_StopFrontScreenTimer();
void SoftBackend_SetFrontScreenTimerStarter(int (*start)());

}  // namespace VuDav
