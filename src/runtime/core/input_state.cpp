#include "runtime/core/input_state.h"

#include <cstring>

#include "runtime/core/global_objects.h"
#include "vudav/input/input.h"
#include "vudav/input/joypad.h"

namespace runtime {

RuntimeInputRecord InputRecord{};

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"InputRecord", InputRecord},
};
}  // namespace

void UpdateInputState() {
    std::memcpy(InputRecord.previousKeys, InputRecord.keys, sizeof InputRecord.keys);
    if (VuDav::GetAllKeyStates(InputRecord.keys) != 0) std::memset(InputRecord.keys, 0, sizeof InputRecord.keys);
    const int bits = VuDav::GetPadInputBits(1);
    InputRecord.padBits = bits < 0 ? 0 : static_cast<std::uint32_t>(bits);
}

}  // namespace runtime
