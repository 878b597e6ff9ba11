// The panorama behind the map and the fog over it: each an image tiled over
// the screen that scrolls by itself and may move against the map by a
// parallax divisor; the fog also blends by a kind and an opacity. The
// settings live in the saved screen state; the drawing state in the map
// scene's two draw records (int32 each):
//   0 the setting number last applied, 1 the graphic cache entry (-1 none),
//   2 and 3 the image's width and height, then for the panorama drawX,
//   drawY, scrollX, scrollY and for the fog scrollX, scrollY, drawX, drawY.
// Scroll and draw positions count eighths of a pixel.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

// Where each value sits in a record.
struct LayerRecordSlots {
    int drawX, drawY, scrollX, scrollY;
};
inline constexpr int kLayerLoadedNumber = 0, kLayerGraphicIndex = 1, kLayerWidth = 2, kLayerHeight = 3;
inline constexpr LayerRecordSlots kPanoramaSlots{4, 5, 6, 7};
inline constexpr LayerRecordSlots kFogSlots{6, 7, 4, 5};

// Apply the setting number (a system database type 13 entry, -2 the name
// already set, -1 none) to the record. The forms without a record take the
// scene's published record and do nothing before a scene exists.
void ChangePanorama(std::int32_t* record);
void ChangeFog(std::int32_t* record);
// Load the image by the name set (a file name or a settings text of up to
// four lines: name, speed x, speed y, parallax).
void ApplyPanoramaByName(std::int32_t* record);
void ApplyFogByName(std::int32_t* record);
// One frame's scroll.
void UpdatePanoramaScroll(std::int32_t* record);
void UpdateFogScroll(std::int32_t* record);
// Draw into the current target; first and last thing of the map drawing.
void DrawPanorama(std::int32_t* record);
void DrawFog(std::int32_t* record);

// The decimal at the start of a settings line after white space, saturating
// at the int range; 0 when there is none.
std::int32_t SettingsLineInt(const std::string& line);

}  // namespace runtime
