// Showing a picture: an image file, a screen capture or a figure (a window
// frame cut from an image, or a drawn shape) given to one record of the
// picture list, or queued when a delay is given. A show of a visible
// picture freezes its running transition and glides from there. Failures
// are reported and leave the record erased; nothing is thrown.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/presentation/picture_state.h"

namespace runtime {

inline constexpr std::int32_t kPictureKindImage = 0;
inline constexpr std::int32_t kPictureKindFigure = 4;

// The arguments of a show, in the order the delay queue keeps them.
struct PictureShowArguments {
    std::int32_t divisionsX = 1, divisionsY = 1;  // a figure: its width and height
    std::int32_t x = 0, y = 0;
    std::int32_t pattern = 1;
    std::int32_t opacity = 255;
    // Bits 0-3 the blend (15 keeps), bit 8 map coordinates, bit 9 a tiled frame.
    std::int32_t flags = 0;
    std::int32_t frames = 0;
    std::int32_t zoomX = 100, zoomY = 100;
    std::int32_t angle = 0;
    std::int32_t anchor = 0;
    std::int32_t colour = 0x646464;
    std::int32_t delay = 0;
    std::int32_t relative = 0;
    std::int32_t kind = kPictureKindImage;
    std::string name;
};

void ShowPicture(Picture_State& picture, const PictureShowArguments& arguments);

// Where the map's display is scrolled to, in quarter pixels; map-linked
// positions add a quarter of it. The map installs its source (none: 0, 0).
using MapScrollSource = void (*)(std::int32_t* x, std::int32_t* y);
void SetPictureMapScrollSource(MapScrollSource source);
// The scroll now, from the source; false (and nothing written) without one.
bool ReadPictureMapScroll(std::int32_t* x, std::int32_t* y);

// A "<CUT/X a-b/Y c-d>name" prefix noted in the picture's cut (missing
// numbers count as 0); the name after the prefix.
std::string TakePictureCutPrefix(Picture_State& picture, const std::string& name);
// Keeps the noted cut inside one cell of the loaded image.
void ClampPictureCut(Picture_State& picture);

}  // namespace runtime
