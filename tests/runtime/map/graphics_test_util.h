// Map tests that draw: a game folder (map_test::MapTest) with graphics
// started on the software renderer, pictures written by the PNG writer with
// colours that name their pixel's place, and the screen read back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "vudav/file/file_handle.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image_util.h"
#include "writers/png_file_writer.h"

namespace map_test {

// An opaque RGB picture whose pixel (x, y) has the colour `colour(x, y)`
// (0xRRGGBB).
inline std::vector<std::uint8_t> Picture(int width, int height, const std::function<std::uint32_t(int, int)>& colour) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = 6;
    png.Samples.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = c >> 16 & 0xFF;
            p[1] = c >> 8 & 0xFF;
            p[2] = c & 0xFF;
            p[3] = 255;
        }
    return writers::WritePngBytes(png);
}

inline std::vector<std::uint8_t> Solid(int width, int height, std::uint32_t colour) {
    return Picture(width, height, [colour](int, int) { return colour; });
}

class DrawingMapTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        VuDav::SetLogOutput(0);
        VuDav::TerminateGraphics();
        VuDav::SetGraphicsBackend(nullptr);
        VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_SOFTWARE;
        std::memset(&VuDav::GraphicsSystemState, 0, sizeof VuDav::GraphicsSystemState);
        std::memset(&VuDav::ScreenSettings, 0, sizeof VuDav::ScreenSettings);
        VuDav::SetGraphicsApiChoice(0);
        VuDav::SetGraphicsStartScreen(kScreenW, kScreenH, 32);
        ASSERT_EQ(VuDav::InitializeGraphics(), 0);
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        VuDav::InitializeFileAccess();
    }
    void TearDown() override {
        VuDav::TerminateGraphics();
        VuDav::SetGraphicsBackend(nullptr);
        std::memset(&VuDav::GraphicsSystemState, 0, sizeof VuDav::GraphicsSystemState);
        std::memset(&VuDav::ScreenSettings, 0, sizeof VuDav::ScreenSettings);
        MapTest::TearDown();
    }
    static std::uint32_t Pixel(int x, int y) { return static_cast<std::uint32_t>(VuDav::GetScreenPixel(x, y)) & 0xFFFFFFu; }
    static void Clear() { VuDav::ClearDrawTargetRect(nullptr); }

    static constexpr int kScreenW = 128, kScreenH = 96;
};

}  // namespace map_test
