/*
 * Splits the packed parameter 1 into an operation (bits 0-3), a kind (bits 4-7), an entry number
 * (bits 8-23) and a mode (bits 24-27). Mode 0 takes the number from the packed field, mode 1 from
 * a variable, and mode 2 registers a sound by file name with the sound channels and uses the
 * number it returns. The operation then plays, preloads or releases that sound, or frees all
 * loaded sounds.
 */
#include "runtime/interpreter/sound_command.h"

#include <string>

#include "runtime/data/text_code_markers.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/presentation/text_codes.h"

namespace runtime {

namespace {

constexpr std::int32_t kRegistrationFailed = -10;
constexpr std::int32_t kNoSound = -2;  // a number that names no sound

// Volume and tempo in percent; 0 means the sound's own, 100.
std::int32_t PercentOrFull(std::int32_t v) { return v == 0 ? 100 : v; }

}  // namespace

std::uint8_t SoundCommand(Game_EventInterpreter& it) {
    const std::size_t count = it.currentCommand->arguments.size();
    const std::int32_t packed = RawParameter(it, 1);
    const int operation = packed & 0xF;
    const int kind = (packed >> 4) & 0xF;
    const int mode = (packed >> 24) & 0xF;
    // Only the three kinds have tables of their own: another names none.
    const bool knownKind = kind >= kSoundBgm && kind <= kSoundSe;
    // Any mode other than 0 starts from -1 until a number is filled in below.
    std::int32_t number = mode == 0 ? (packed >> 8) & 0xFFFF : -1;
    const std::int32_t start = count >= 5 ? ValueParameter(it, 4) : 0;
    if (mode == 1) {
        number = ValueParameter(it, 3);
        // Releasing through a variable that holds -1 ends the command without doing anything.
        if (operation == 2 && number == -1) return 1;
    } else if (mode == 2) {
        std::string name = it.currentCommand->texts.empty() ? std::string() : it.currentCommand->texts[0];
        name = UnexpandTextCodes(
            ExpandTextCodes(it.eventId, it.commonId, MapState.mapId, true, false, nullptr, nullptr, false, name));
        const std::int32_t volume = PercentOrFull(ValueParameter(it, 5));
        const std::int32_t tempo = PercentOrFull(ValueParameter(it, 6));
        // Sound effects pass 0 as the third value; the other kinds pass parameter 7.
        const std::int32_t third = kind == kSoundSe ? 0 : ValueParameter(it, 7);
        number = SoundChannels.RegisterSoundByName(kind, ValueParameter(it, 2), third, volume, tempo, start, name);
        // A failed registration ends the command, so nothing plays.
        if (number == kRegistrationFailed) return 1;
    }
    switch (operation) {
    case 0:
        if (number != kNoSound) {
            // Parameter 7 is read as the overlap only for a sound effect with at least eight
            // arguments; otherwise the overlap is 0.
            const std::int32_t overlap = count >= 8 && kind == kSoundSe ? ValueParameter(it, 7) : 0;
            PlaySoundById(kind, number, ValueParameter(it, 2), start, overlap);
        }
        break;
    case 1:
        if (number != kNoSound && knownKind) SoundChannels.LoadSoundByDbEntry(kind, number);
        break;
    case 2:
        if (knownKind) SoundChannels.UnloadSound(kind, number);
        break;
    // Operation 3 ignores the kind and the number and frees the loaded sounds, passing 0.
    case 3: FreeLoadedSounds(0); break;
    default: break;
    }
    return 1;
}

}  // namespace runtime
