// Shared inside the host: the audio test switches and the SDL device events
// the window layer's event pump hands on.
#pragma once
#include <cstdint>

#include "host/com/com.h"

namespace host::audio_internal {

bool PullSinkOn();
bool NoDeviceForced();
// True once after ForceAudioBufferSizeNotAlignedOnce.
bool TakeForcedNotAligned();
// An output device came or went: the endpoint's default render device has
// changed for every role.
void OnSdlAudioDeviceEvent(bool added, std::uint32_t which, bool capture);
// Calls every registered notification client.
void RaiseDefaultDeviceChanged(int flow, int role);
// The classes CoCreateInstance makes for the audio service.
HRESULT CreateDeviceEnumerator(const IID& iid, void** object);
HRESULT CreateNullEndpoint(const IID& iid, void** object);

}  // namespace host::audio_internal
