// The two other ways to show a picture: by its four corners, drawing the
// image into any quadrilateral, and as text laid out and drawn by the
// message renderer. Like the image show, each freezes the running
// transition first, so a visible picture changes smoothly into its new
// form, and a delay queues the call instead. Failures are reported and
// leave the picture erased (or, for too high a pattern, its frame counts
// unchanged); nothing is thrown. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/presentation/picture_state.h"

namespace runtime {

// The operation kinds the delay queue stores for these two shows.
inline constexpr std::int32_t kPictureQueueText = 1;
inline constexpr std::int32_t kPictureQueueCorners = 5;

// Corners in the order top-left, top-right, bottom-left, bottom-right.
struct PictureCornerArguments {
    std::int32_t divisionsX = 1, divisionsY = 1;
    std::array<std::int32_t, 4> x{}, y{};
    std::int32_t pattern = 1;
    std::int32_t opacity = 255;
    // Bits 0-3 the blend (15 keeps), bit 8 map coordinates.
    std::int32_t flags = 0;
    std::int32_t frames = 0;
    // Used only for game data before version 312; from then on a
    // four-corner picture is neither zoomed nor turned.
    std::int32_t zoomX = 100, zoomY = 100;
    std::int32_t angle = 0;
    std::int32_t anchor = 0;
    std::int32_t colour = 0x646464;
    std::int32_t delay = 0;
    std::int32_t relative = 0;
    std::string name;
};

struct PictureTextArguments {
    std::int32_t x = 0, y = 0;
    std::int32_t pattern = 1;
    std::int32_t opacity = 255;
    std::int32_t flags = 0;
    std::int32_t frames = 0;
    std::int32_t zoomX = 100, zoomY = 100;
    std::int32_t angle = 0;
    std::int32_t anchor = 0;
    std::int32_t colour = 0x646464;
    std::int32_t delay = 0;
    std::int32_t relative = 0;
    // In the internal form, its text codes already expanded.
    std::string text;
};

void ShowPictureCorners(Picture_State& picture, const PictureCornerArguments& arguments);
void ShowTextPicture(Picture_State& picture, const PictureTextArguments& arguments);

// The queued integers of each show back into its arguments (the element
// after the kind onwards, with delay 0); false when the entry is too short.
bool CornerArgumentsFromQueue(const std::vector<std::int32_t>& ints, const std::string& name,
                              PictureCornerArguments& out);
bool TextArgumentsFromQueue(const std::vector<std::int32_t>& ints, const std::string& text,
                            PictureTextArguments& out);

}  // namespace runtime
