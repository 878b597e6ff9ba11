#include "runtime/state/screen_state.h"

#include "runtime/core/global_objects.h"

namespace runtime {

Game_ScreenState GameScreenState;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"GameScreenState", GameScreenState},
};
}  // namespace

}  // namespace runtime
