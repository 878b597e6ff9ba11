// A picture's way through the device and out to a file: transferred into
// a drawable graph, copied on the device into another, drawn onto the back
// screen and saved with SaveDrawScreenToFile (and the graph with
// SaveGraphToFile). Every file equals, byte for byte, the one the software
// renderer writes for the same calls.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "d3d9_fixture.h"
#include "test_support/temp_dir.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_save.h"
#include "vudav/graphics/shape_draw.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

// Draws the scene with the graphics started and saves it under `stem`:
// the back screen as BMP and PNG, the copied graph as PNG. False when a
// step failed.
bool DrawAndSaveScene(const std::string& stem) {
    std::vector<std::uint32_t> pixels(40 * 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            pixels[y * 40 + x] = 0xFF000000u | static_cast<std::uint32_t>(x * 6) << 16 |
                                 static_cast<std::uint32_t>(y * 10) << 8 | static_cast<std::uint32_t>((x ^ y) * 5);
    BASEIMAGE picture{};
    InitARGB8ColorFormat(&picture.ColorFormat);
    picture.Width = 40;
    picture.Height = 24;
    picture.Pitch = 160;
    picture.Pixels = pixels.data();
    const int first = CreateDrawableGraph(40, 24, 0), second = CreateDrawableGraph(40, 24, 0);
    if (first < 0 || second < 0) return false;
    const host::RECT all{0, 0, 40, 24};
    if (TransferBaseImageToGraph(&all, 0, 0, first, &picture, nullptr, 0, 0, 0) != 0) return false;
    // The lower-right part of the first graph into the upper-left of the
    // second, which holds the whole picture already.
    if (TransferBaseImageToGraph(&all, 0, 0, second, &picture, nullptr, 0, 0, 0) != 0) return false;
    if (CopyGraphRect(first, 0, 0, 20, 12, 40, 24, 0, 0, second) != 0) return false;
    SetDrawTarget(DX_SCREEN_BACK);
    Draw2DBox(0, 0, 64, 48, 0x102030, 1);
    DrawGraphAt(6, 5, first, 0);
    DrawGraphAt(20, 22, second, 0);
    return SaveDrawScreenToFile(0, 0, 64, 48, (stem + "_screen.bmp").c_str(), SAVE_FILE_TYPE_BMP, 0, 0, 0) == 0 &&
           SaveDrawScreenToFile(2, 3, 62, 47, (stem + "_screen.png").c_str(), SAVE_FILE_TYPE_PNG, 0, 0, 6) == 0 &&
           SaveGraphToFile(second, 0, 0, 40, 24, (stem + "_graph.png").c_str(), SAVE_FILE_TYPE_PNG, 0, 0, 6) == 0;
}

class D3d9SaveScreen : public D3d9BackendTest {};

TEST_F(D3d9SaveScreen, SavedFilesEqualTheSoftwareRenderersFiles) {
    test_support::TempDir dir("vdd3d9save");
    {
        FrontEndOnD3D9ThenSoftware frontEnd;
        ASSERT_NO_FATAL_FAILURE(frontEnd.StartOnD3D9());
        EXPECT_TRUE(DrawAndSaveScene(dir.Path() + "/d3d9"));
        ASSERT_NO_FATAL_FAILURE(frontEnd.SwitchToSoftware());
        EXPECT_TRUE(DrawAndSaveScene(dir.Path() + "/software"));
        TerminateGraphics();
    }

    for (const char* file : {"_screen.bmp", "_screen.png", "_graph.png"}) {
        SCOPED_TRACE(file);
        const std::string device = test_support::ReadWholeFile(dir.Path() + "/d3d9" + file);
        const std::string software = test_support::ReadWholeFile(dir.Path() + "/software" + file);
        EXPECT_FALSE(software.empty());
        EXPECT_TRUE(device == software) << device.size() << " bytes against " << software.size();
    }
}

}  // namespace
}  // namespace d3d9_backend_test
