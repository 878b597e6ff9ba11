// Picture tests: a game folder with graphics on the software renderer
// (map_test::DrawingMapTest), the picture list, its image cache and the
// screen mask emptied before and after, and PNG pictures whose pixels name
// their place.
#pragma once
#include <gtest/gtest.h>

#include "runtime/core/globals.h"
#include "runtime/map/graphics_test_util.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/presentation/screen_mask.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/soft_image.h"

namespace picture_test {

// Pixel (x, y) holds x in red and y in green.
inline std::vector<std::uint8_t> Coded(int w, int h) {
    return map_test::Picture(w, h, [](int x, int y) {
        return static_cast<std::uint32_t>(x & 0xFF) << 16 | static_cast<std::uint32_t>(y & 0xFF) << 8;
    });
}

class PictureTest : public map_test::DrawingMapTest {
protected:
    void SetUp() override {
        DrawingMapTest::SetUp();
        runtime::TestPlayMode = 0;
        runtime::DataFolder = "Data/";
        runtime::ScreenWidth = kScreenW;
        runtime::ScreenHeight = kScreenH;
        softImagesStarted_ = VuDav::InitializeSoftImageManager() == 0;
        Reset();
    }
    void TearDown() override {
        Reset();
        if (softImagesStarted_) VuDav::TerminateSoftImageManager();
        DrawingMapTest::TearDown();
    }
    static void Reset() {
        runtime::PictureList.Clear(true);
        runtime::ReleasedImageNames.clear();
        runtime::ReleasedImageOwners.clear();
        runtime::ScreenMask = runtime::ScreenMaskState();
    }
    // A record of that number in the live list (kept in order).
    static runtime::Picture_State& Picture(std::int32_t number) {
        auto& pictures = runtime::PictureList.Pictures;
        const std::size_t at = runtime::PictureList.FindPictureIndex(number);
        if (at < pictures.size() && pictures[at].Number == number) return pictures[at];
        pictures.emplace(pictures.begin() + static_cast<std::ptrdiff_t>(at));
        pictures[at].Number = number;
        runtime::PictureList.RebuildSamples();
        return pictures[at];
    }
    bool softImagesStarted_ = false;

    static bool Valid(int graph) {
        int w = 0, h = 0;
        return VuDav::QueryGraphSize(graph, &w, &h) == 0;
    }
    static std::pair<int, int> Size(int graph) {
        int w = 0, h = 0;
        VuDav::QueryGraphSize(graph, &w, &h);
        return {w, h};
    }
    // The top-left pixel of `graph` drawn at the screen's origin.
    static std::uint32_t FirstPixel(int graph) {
        Clear();
        VuDav::DrawGraphAt(0, 0, graph, 0);
        return Pixel(0, 0);
    }
};

}  // namespace picture_test
