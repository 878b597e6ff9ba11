/*
 * Defines the one shared input record and pairs it with the name GameInput for the global objects.
 */
#include "runtime/core/input_state.h"

#include "runtime/core/global_objects.h"

namespace runtime {

Game_InputState GameInput;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"GameInput", GameInput},
};
}  // namespace

}  // namespace runtime
