/*
 * Passes the sound side the processor count and the library's message pump, then sets sound up;
 * both calls return the sound system's own result.
 */
#include "vudav/system/sound_startup.h"

#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_system.h"
#include "vudav/system/system.h"
#include "vudav/system/system_internal.h"

namespace VuDav {

int StartLibrarySound() {
    SetSoundLogicalProcessorCount(SystemState.processorCount);
    SetSoundMessagePump(&ProcessLibraryMessagesCore);
    return SetupSoundSystem();
}

int EndLibrarySound() { return ShutdownSoundSystem(); }

}  // namespace VuDav
