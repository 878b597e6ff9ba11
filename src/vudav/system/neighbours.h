// The least of the neighbouring areas that the window and the message call
// need before those areas exist: the sound, movie, pad and network turns.
// Each stands in until its area brings the real one, which then takes its
// place here by name. Every call that changes something is recorded, so
// tests see what the window did to its neighbours.
#pragma once
#include <string>
#include <vector>

#include "vudav/base/win_api.h"
// The Direct3D 11 back end's exclusive full screen, switched on activation.
#include "vudav/d3d11/d3d11_backend.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_system.h"
// The graphics front end's own draw target, mask switch, GDI drawing switch,
// device operations (the loss check, the release before a reset, the idle
// work objects, the DirectDraw object), restore, display list, screen
// settings, full screen and flip.
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/display_info.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"

namespace VuDav {

// The calls made so far ("PauseAllSoundHandles(1)", ...), oldest first.
std::vector<std::string>& NeighbourCallLog();
// Adds a call of a neighbour that keeps no record of its own.
void NoteNeighbourCall(const char* name);

// --- graphics front end ---
// 1 while the Direct3D 11 back end is in use with its device.
int IsDirect3D11InUse();

// --- sound and movies ---
// The sound side's own per-pass steps, the device-change check and the
// soft-sound, music and MIDI notify calls come from sound_system.h and
// sound_output.h. Activation pauses and resumes sound handles through this
// step, which records the call and runs PauseAllSoundHandles.
void PauseSoundHandlesForActivation(int pause);
void ProcessSoundBufferCycles();
// Record the step and pause or resume the movies.
void PauseMoviesForDeactivation();
void ResumeMoviesForActivation();


// --- network ---
host::LRESULT HandleNetworkSocketMessage(host::HWND window, host::WPARAM wParam, host::LPARAM lParam);

// Puts every stand-in back as it was at program start.
void ResetNeighboursForTesting();

}  // namespace VuDav
