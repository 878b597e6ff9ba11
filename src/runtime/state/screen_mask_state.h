// The runtime's screen mask: whether it made the library's screen mask, the
// mask images it loaded by file name, and the log of the operations that
// built the present mask, which a graphics restore replays (the library's
// mask is lost with the device). The operations are the presentation's
// (presentation/screen_mask.h); the record sits here because the map's
// drawing reads `Created` too.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace runtime {

// The x of a logged fill; an image's logged x is never below -9998.
inline constexpr std::int32_t ScreenMaskClearMarker = -9999;

struct ScreenMaskState {
    std::int32_t Created = 0;
    // File name to Mask image handle; a failed load is kept as -1.
    std::map<std::string, std::int32_t> MaskImages;
    // (x, y, mode) of an image in screen pixels, or (-9999, -1, value) of a fill.
    std::vector<std::array<std::int32_t, 3>> Operations;
    std::vector<std::string> OperationNames;  // empty for a fill
    std::int32_t Recording = 1;
};

extern ScreenMaskState ScreenMask;

}  // namespace runtime
