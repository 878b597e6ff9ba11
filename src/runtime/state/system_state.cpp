#include "runtime/state/system_state.h"

#include "runtime/core/global_objects.h"

namespace runtime {

Game_SystemState GameSystemState;
std::uint8_t LoadedThisFrame = 0;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"GameSystemState", GameSystemState},
    {"LoadedThisFrame", LoadedThisFrame},
};
}  // namespace

}  // namespace runtime
