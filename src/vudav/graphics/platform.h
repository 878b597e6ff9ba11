// The platform dispatch: the one place where the front end meets the back
// ends. Each device operation of platform_list.inc is a function of its own
// name that hands its arguments unchanged to the chosen back end's entry and
// passes the result back; an empty entry (or no back end) answers 0. The
// software renderer fills the entries that draw, transfer, fill, copy and
// read pixels and those of the screen mask's work image; the device-state
// entries it leaves empty answer 0 without side effects (soft_backend.cpp
// lists what it fills).
//
// GRAPHICS_API_TYPE says which back end graphics start-up chose (0 software,
// 1 Direct3D 9, 2 Direct3D 11); it is written only by start-up. The draws
// never ask it: each calls its operation once, and the record in use draws.
#pragma once
#include "vudav/graphics/backend.h"

namespace VuDav {

extern int GRAPHICS_API_TYPE;

#define VD_PLATFORM_ENTRY(Result, Name, Params, Args) Result Name Params;
#include "vudav/graphics/platform_list.inc"
#undef VD_PLATFORM_ENTRY

// Not dispatchers: the DirectDraw 7 object of the software path's v-blank
// wait (null while there is none) and the GDI drawing switch.
void* GetDirectDraw7Object();
int GetGdiDrawingMode();
int SetGdiDrawingMode(int mode);
// Passes a back end's own call on to Graphics_Platform_ApplyDepthBuffer.
int ForwardPlatformGraphicsCall();

}  // namespace VuDav
