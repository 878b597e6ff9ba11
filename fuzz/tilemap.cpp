// Fuzz target: one frame of the tilemap over fuzzed small layers, flag
// words and map-image lists, drawn on a headless software screen. The
// tileset's pictures are made once and put into the graphic cache under
// their names, so no file is read. A negative stored value takes the
// program's exit road, which is hooked here to end the frame instead.
//
// Input: byte 0 options (bit 0 map-image mode, 1 loops across, 2 loops
// down, 3 smooth, 4 scale 2), bytes 1-2 the map's width and height (1-16),
// byte 3 the zoom (signed, x 4), bytes 4-5 the shake (signed), bytes 6-7 the
// view (signed, x 4), byte 8 the frame counter (x 7), byte 9 the number of
// flag words, then those words, then the map-image frame counts, intervals
// and offsets (4 images, a byte each), then the layers' values, 4 bytes
// each, as far as they go (the rest empty).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_graphics.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_state.h"
#include "runtime/map/tilemap.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/image/base_image.h"

namespace {

struct ProgramEnded {};
void ThrowInsteadOfEnding() { throw ProgramEnded{}; }

// A graph of w x h whose pixels are a pattern, cached under `name` with
// `columns` x `rows` cells.
void CachePicture(const char* name, int w, int h, int columns, int rows) {
    using namespace runtime;
    VuDav::BASEIMAGE image{};
    VuDav::CreateXRGB8BaseImage(w, h, &image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<std::uint32_t*>(image.Pixels)[y * image.Pitch / 4 + x] =
                static_cast<std::uint32_t>(x * 7 + y * 13) * 0x010305u;
    const int whole = VuDav::CreateGraphFromBaseImage(&image, nullptr, 1, 0);
    VuDav::ReleaseBaseImage(&image);
    std::vector<std::int32_t> list{whole};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            list.push_back(VuDav::CreateDerivedGraph(c * (w / columns), r * (h / rows), w / columns, h / rows, whole));
    GraphicCache[name] = static_cast<std::int32_t>(GraphicHandleLists.size());
    GraphicHandleLists.push_back(list);
    GraphicColumnCounts.push_back(columns);
    GraphicRowCounts.push_back(rows);
}

bool Start() {
    if (!fuzz::StartSoftwareGraphics()) return false;
    runtime::TileSize = 8;
    runtime::ScreenWidth = 64;
    runtime::ScreenHeight = 48;
    CachePicture("base", 64, 16, 8, 2);
    CachePicture("auto", 24, 40, 6, 10);  // three frames of 8 x 40
    CachePicture("image", 8, 24, 1, 3);
    runtime::SetEndProgramHook(&ThrowInsteadOfEnding);
    return true;
}

std::int32_t Int(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    static const bool started = Start();
    if (!started || size < 10) return 0;
    const std::uint8_t options = data[0];
    const int w = data[1] % 16 + 1, h = data[2] % 16 + 1;
    Game_MapState& map = MapState;
    map = Game_MapState();
    map.map.info.width = w;
    map.map.info.height = h;
    map.zoom = static_cast<std::int8_t>(data[3]) * 4;
    map.screenShakeX = static_cast<std::int8_t>(data[4]);
    map.screenShakeY = static_cast<std::int8_t>(data[5]);
    map.displayX = static_cast<std::int8_t>(data[6]) * 4;
    map.displayY = static_cast<std::int8_t>(data[7]) * 4;
    map.frameCounter = data[8] * 7;
    map.loopX = options >> 1 & 1;
    map.loopY = options >> 2 & 1;
    DrawSmoothing = options >> 3 & 1;
    ScreenScale = options & 0x10 ? 2 : 1;
    std::size_t at = 10;
    for (int i = 0; i < data[9] && at + 4 <= size; ++i, at += 4) map.tileFlags.push_back(Int(data + at));
    map.chipImageName = "base";
    map.autoTileImageNames.assign(32, "");
    map.autoTileImageNames[0] = "auto";
    map.autoTileImageNames[2] = "auto";

    SetMapImageMode(options & 1);
    MapImageNames() = {"image", "", "image", "image"};
    for (std::vector<std::int32_t>* list : {&MapImageFrameCounts(), &MapImageFrameIntervals(), &MapImageOffsetsX(),
                                            &MapImageOffsetsY()}) {
        list->clear();
        for (int i = 0; i < 4; ++i) list->push_back(at < size ? static_cast<std::int8_t>(data[at++]) : 1);
    }
    // Layers of any length: each layer holds the columns the input reaches.
    map.map.layers.assign(3, {});
    for (int layer = 0; layer < 3; ++layer)
        for (int x = 0; x < w && at < size; ++x) {
            map.map.layers[static_cast<std::size_t>(layer)].emplace_back();
            for (int y = 0; y < h && at + 4 <= size; ++y, at += 4)
                map.map.layers[static_cast<std::size_t>(layer)].back().push_back(Int(data + at));
        }

    Map_Tilemap tilemap;
    tilemap.viewX = map.displayX / 4;
    tilemap.viewY = map.displayY / 4;
    VisibleColumnStart = kWindowUnset;
    try {
        tilemap.DrawTiles(0, 0);
        for (int row = -2; row < h + 2; ++row) tilemap.DrawTiles(1, row);
        tilemap.DrawTiles(2, 0);
        (void)tilemap.GetTileInfo(data[8] % 7, 1, data[1], data[2], data[3] % 4, options & 0x20);
    } catch (const ProgramEnded&) {
    }
    CurrentTilemap = nullptr;
    return 0;
}
