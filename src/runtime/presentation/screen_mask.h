// The operations on the runtime's screen mask (state/screen_mask_state.h):
// fills and mask images written into the library's screen mask, each
// logged so that a graphics restore can build the same mask again.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/state/screen_mask_state.h"

namespace runtime {

// Logs an operation: kind 1 a mask image at (x, y) in `value`'s mode, kind
// -1 a fill with `value`, which starts the log afresh. Nothing while a
// replay runs.
void FindMaskGraphic(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t value, const std::string& name);
// Deletes the cached mask images; a created mask is filled with 0 and the
// log starts from that fill.
void ClearMaskCache();
// Writes the mask image of the file `name` (under the data folder) into the
// screen mask at game position (x, y), or centred there; mode 0 ANDs, 1
// ORs, any other mode does nothing. A file that cannot be loaded is
// reported once per name.
void LoadMaskGraphic(std::int32_t x, std::int32_t y, std::int32_t mode, std::int32_t centred, const std::string& name);
// Fills the screen mask (0, or 0xFF for any other value), creating it first
// when needed, and logs the fill.
void FillMaskGraphic(std::int32_t value);
// Builds the screen mask again from the log.
void RestoreScreenMask();

}  // namespace runtime
