// What the movie path and the sound decoder share of the second media
// framework: whether it is present in the host, and the once-per-run
// start-up.
#pragma once
#include "vudav/media/media_types.h"

namespace VuDav {

inline constexpr host::DWORD MF_STARTUP_VERSION = 0x20070;
inline constexpr host::DWORD MFSTARTUP_FULL = 0;

using MF_STARTUP_FUNCTION = HRESULT (*)(host::DWORD version, host::DWORD flags);
using MF_SHUTDOWN_FUNCTION = HRESULT (*)();

// 1 once the start-up has been tried in this run (whatever it answered):
// the start-up is tried once per run.
int GetMediaFoundationStartedFlag();
// Tries the start-up unless it has been tried: S_OK when tried before,
// else the start-up's answer (E_FAIL without the entry point).
HRESULT StartMediaFoundationOnce();
// Clears the flag and shuts the framework down when it was started. 0.
int ShutdownMediaFoundation();
// 1 when both modules and the entry points the movie reader needs (and,
// for the sound reader, also those of the byte stream and the format
// query) are in the host's function table.
int HasMediaFoundationMovieEntryPoints();
int HasMediaFoundationSoundEntryPoints();

}  // namespace VuDav
