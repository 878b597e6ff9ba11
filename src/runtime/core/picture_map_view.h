// What the pictures that follow the map need to know of it: the scroll in
// quarter pixels, the loop flags and the map's size in pixels. The map
// scene fills it when it draws (the map and the pictures are sibling
// floors, so the record sits below both).
#pragma once
#include <cstdint>

namespace runtime {

struct PictureMapView {
    std::int32_t displayX = 0, displayY = 0;
    std::uint8_t loopX = 0, loopY = 0;
    std::int64_t widthPixels = 0, heightPixels = 0;
};

extern PictureMapView PictureMap;

}  // namespace runtime
