// Inside the audio service: its test switches and the notification of
// device changes. What other services call is in audio_devices.h.
#pragma once

namespace host::audio_internal {

bool PullSinkOn();
bool NoDeviceForced();
// The shared-mode endpoint is failed by a test or by VUDAV_AUDIO_ENDPOINT=off.
bool EndpointFailing();
// True once after ForceAudioBufferSizeNotAlignedOnce.
bool TakeForcedNotAligned();
// Calls every registered notification client.
void RaiseDefaultDeviceChanged(int flow, int role);

}  // namespace host::audio_internal
