// Exports of the MIDI player library, provided in-process: start-up's load
// by name, from whatever folder, finds these and never a file on disk.
#include "host/midi/midi_player.h"
#include "host/module.h"

namespace host {

std::span<const ModuleExport> MidiPlayerExports() {
    static const ModuleExport exports[] = {
        {"GGS4OpenDevice", Export(&GGS4OpenDevice)},
        {"GGS4CloseDevice", Export(&GGS4CloseDevice)},
        {"GGS4Play", Export(&GGS4Play)},
        {"GGS4Stop", Export(&GGS4Stop)},
        {"GGS4Pause", Export(&GGS4Pause)},
        {"GGS4Restart", Export(&GGS4Restart)},
        {"GGS4SetMasterTempo", Export(&GGS4SetMasterTempo)},
        {"GGS4SetMasterVolume", Export(&GGS4SetMasterVolume)},
        {"GGS4GetPlayerStatus", Export(&GGS4GetPlayerStatus)},
        {"GGS4AddListFromMemory", Export(&GGS4AddListFromMemory)},
        {"GGS4DeleteListItem", Export(&GGS4DeleteListItem)},
        {"GGS4ClearList", Export(&GGS4ClearList)},
        {"GGS4GetSmfInformation", Export(&GGS4GetSmfInformation)},
    };
    return exports;
}

}  // namespace host
