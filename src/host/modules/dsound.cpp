// Exports of "dsound.dll" that the host provides: the per-buffer output over
// the audio sink, and the list of its devices.
#include "host/audio/dsound.h"
#include "host/module.h"

namespace host {

std::span<const ModuleExport> DSoundExports() {
    static const ModuleExport exports[] = {
        {"DirectSoundCreate", Export(&DirectSoundCreate)},
        {"DirectSoundEnumerateW", Export(&DirectSoundEnumerateW)},
    };
    return exports;
}

}  // namespace host
