#include "runtime/shell/frame_picture.h"

#include <cstdint>
#include <vector>

#include "runtime/data/data_file.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"

namespace runtime {

int LoadFramePicture(const std::string& path) {
    std::vector<std::uint8_t> image;
    if (!ReadGameFile(path, &image) || image.empty()) return -1;
    // The memory image is only read while the graph is made: asynchronous
    // loading is off in the player.
    return VuDav::CreateGraphFromMemoryImage(image.data(), image.size(), nullptr, 0, 1, 0);
}

void DrawFramePicture(int graph) {
    VuDav::DrawGraphAt(32, 32, graph, 1);
    VuDav::DrawGraphStretched(320, 32, 608, 192, graph, 1);
    VuDav::SetBlendMode(1, 128);
    VuDav::DrawGraphAt(192, 200, graph, 1);
    VuDav::SetBlendMode(0, 0);
}

}  // namespace runtime
