#include "runtime/shell/frame_picture.h"

#include <string>

#include "runtime/data/game_path.h"
#include "runtime/data/text_conversion.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"

namespace runtime {

int LoadFramePicture(const std::string& path) {
    // Loaded by its name, so a picture that cannot be read is logged with
    // that name; the name comes from game data and stays inside the game
    // folder.
    std::string relative;
    if (ResolveGamePathUtf8(path, relative) != GamePathError::None) return -1;
    const std::u16string wide = Utf8ToWide(relative.c_str());
    return VuDav::LoadGraphFromFileW(wide.c_str(), 1, 0, 0);
}

void DrawFramePicture(int graph) {
    VuDav::DrawGraphAt(32, 32, graph, 1);
    VuDav::DrawGraphStretched(320, 32, 608, 192, graph, 1);
    VuDav::SetBlendMode(1, 128);
    VuDav::DrawGraphAt(192, 200, graph, 1);
    VuDav::SetBlendMode(0, 0);
}

}  // namespace runtime
