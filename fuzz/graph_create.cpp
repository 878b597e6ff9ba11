// Fuzz target: graphs made from an image in memory on the software renderer,
// whole or cut into cells, or from a base image decoded first (with the
// load-time mirror and premultiply steps), which the graph keeps a copy of;
// the first input bytes choose mirroring, the colour-key steps, the cell
// grid and cell sizes; every graph made is read back and deleted.
#include <cstddef>
#include <cstdint>

#include "fuzz_graphics.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"

namespace {

void ReadBackAndDelete(int graph) {
    int w = 0, h = 0;
    if (VuDav::QueryGraphSize(graph, &w, &h) == 0 && w > 0 && h > 0) {
        const host::RECT rect{0, 0, w, h};
        VuDav::BASEIMAGE view{};
        if (VuDav::ReadScreenRectToBaseImage(&rect, &view, graph, 0, 0, 0, 0) == 0) VuDav::FlushPendingPlatformState();
    }
    VuDav::DeleteGraphHandle(graph);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = fuzz::StartSoftwareGraphics();
    if (!started || size < 4) return 0;
    const std::uint8_t flags = data[0];
    VuDav::GraphCreateSettings.ColorKeyToAlpha = flags >> 1 & 1;
    VuDav::GraphCreateSettings.TopLeftKey = flags >> 2 & 1;
    VuDav::GraphCreateSettings.NoDivisionCheck = flags >> 3 & 1;
    const int mirror = flags & 1;
    const std::uint8_t* image = data + 4;
    const std::size_t imageSize = size - 4;
    if (flags & 0x20) {
        VuDav::LOAD_BASEIMAGE_PARAM param;
        VuDav::InitLoadBaseImageParam(&param);
        param.ConvertPremultipliedAlpha = flags >> 6 & 1;
        param.TransColorFlag = flags >> 7 & 1;
        VuDav::BASEIMAGE base{};
        if (VuDav::DecodeImageSource(&param, nullptr, image, imageSize, 1, 0, mirror, 0, &base, nullptr, nullptr) == 0) {
            const int graph = VuDav::CreateGraphFromBaseImagePair(&base, nullptr, 1, 0);
            if (graph >= 0) ReadBackAndDelete(graph);
            VuDav::ReleaseBaseImage(&base);
        }
    } else if (flags & 0x10) {
        const int columns = data[1] % 8 + 1, rows = data[2] % 8 + 1;
        const int cellWidth = data[3] & 15, cellHeight = data[3] >> 4;
        int cells[64];
        if (VuDav::CreateDividedGraphsFromMem(image, imageSize, columns * rows, columns, rows, cellWidth, cellHeight,
                                              cells, 1, mirror, nullptr, 0) == 0)
            for (int i = 0; i < columns * rows; ++i) ReadBackAndDelete(cells[i]);
    } else {
        const int graph = VuDav::CreateGraphFromMemoryImage(image, imageSize, nullptr, 0, 1, mirror);
        if (graph >= 0) ReadBackAndDelete(graph);
    }
    VuDav::GraphCreateSettings = {};
    return 0;
}
