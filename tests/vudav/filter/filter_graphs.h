// Graphs for the filter tests: a 32-bit graph with an alpha channel made from
// the reference's pixels, and a graph read back into them through the
// filters' own read.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "filter_test_support.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/image/base_image_util.h"

namespace filter_test {

inline int MakeGraph(int w, int h, const Image& px) {
    VuDav::GRAPH_SETUP_PARAM setup{};
    VuDav::InitGraphSetupParam(&setup, 32, 1, 0);
    const int graph = VuDav::CreateEmptyGraphWithParam(&setup, w, h, 0, 0, 0, 0, 0);
    EXPECT_GE(graph, 0);
    OwnedImage image(px, w, h);
    const host::RECT all{0, 0, w, h};
    EXPECT_EQ(VuDav::TransferBaseImageToGraph(&all, 0, 0, graph, &image.img, nullptr, 0, 0, 0), 0);
    return graph;
}

inline Image ReadGraph(int graph) {
    int w = 0, h = 0;
    EXPECT_EQ(VuDav::QueryGraphSize(graph, &w, &h), 0);
    VuDav::BASEIMAGE image{};
    if (VuDav::GraphFilter_ReadRectToImage(graph, &image, nullptr) != 0) return {};
    Image out;
    for (int y = 0; y < h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(image.Pixels) + static_cast<std::ptrdiff_t>(y) * image.Pitch;
        for (int x = 0; x < w; ++x) out.push_back({row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]});
    }
    VuDav::ReleaseBaseImage(&image);
    return out;
}

}  // namespace filter_test
