// What the rest of the host calls of the audio service: the classes
// CoCreateInstance makes for it, and the SDL device events the window
// layer's event pump hands on.
#pragma once
#include <cstdint>

#include "host/com/com.h"

namespace host::audio {

HRESULT CreateDeviceEnumerator(const IID& iid, void** object);
HRESULT CreateNullEndpoint(const IID& iid, void** object);
// An output device came or went: the endpoint's default render device has
// changed for every role.
void OnSdlAudioDeviceEvent(bool added, std::uint32_t which, bool capture);

}  // namespace host::audio
