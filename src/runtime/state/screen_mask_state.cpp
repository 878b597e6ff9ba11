/*
 * Defines the live screen mask record and registers it under the name ScreenMask.
 */
#include "runtime/state/screen_mask_state.h"

#include "runtime/core/global_objects.h"

namespace runtime {

ScreenMaskState ScreenMask;

namespace {
const GlobalObjectRegistration kRegistered[] = {{"ScreenMask", ScreenMask}};
}  // namespace

}  // namespace runtime
