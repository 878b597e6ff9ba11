// Fuzz target: the graph filter dispatcher on the software renderer with
// fuzzed calls: a pass mode, a type, the source rectangle and destination
// position, small source and destination graphs filled with the input's
// bytes, the destination (another graph, the source itself, the back
// screen or a handle that is none) and an argument pack of fuzzed kinds
// and values; blend passes (the other graph as the blend graph) with
// fuzzed types, ratios and selectors, and YUV conversions with UV graphs of
// fuzzed sizes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/image/base_image.h"

namespace {

bool StartGraphics() {
    VuDav::SetLogOutput(0);
    VuDav::InitializeBaseFunctions();
    if (!VuDav::IsBaseImageSystemStarted()) VuDav::InitializeBaseImageSystem();
    VuDav::SetGraphicsApiChoice(0);
    VuDav::SetGraphicsStartScreen(64, 48, 32);
    return VuDav::InitializeGraphics() == 0;
}

// A 32-bit graph with alpha of that size, its pixels from the bytes.
int MakeGraph(int w, int h, const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    VuDav::GRAPH_SETUP_PARAM setup{};
    VuDav::InitGraphSetupParam(&setup, 32, 1, 0);
    const int graph = VuDav::CreateEmptyGraphWithParam(&setup, w, h, 0, 0, 0, 0, 0);
    if (graph < 0) return -1;
    VuDav::BASEIMAGE image{};
    if (VuDav::CreateARGB8BaseImage(w, h, &image) == 0) {
        auto* px = static_cast<std::uint8_t*>(image.Pixels);
        const std::size_t n = static_cast<std::size_t>(image.Pitch) * h;
        for (std::size_t i = 0; i < n; ++i)
            px[i] = bytes.empty() ? static_cast<std::uint8_t>(i * 37) : bytes[(offset + i) % bytes.size()];
        const host::RECT all{0, 0, w, h};
        VuDav::TransferBaseImageToGraph(&all, 0, 0, graph, &image, nullptr, 0, 0, 0);
        VuDav::ReleaseBaseImage(&image);
    }
    return graph;
}

}  // namespace

// Layout: the mode byte (bit 0 the pass mode, bits 1-2 the destination: 0
// another graph, 1 the source, 2 the back screen, 3 no graph, bits 3-7 the
// blend ratio as 9 x value - 18), the type
// (signed byte), the source rectangle and destination position (4 bytes
// each), source and destination sizes (a byte each), the argument count,
// then per argument a kind byte (odd: a double of 8 bytes, else a 4-byte
// integer); the rest fills the pixels.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace VuDav;
    static const bool started = StartGraphics();
    if (!started) return 0;
    fuzz::Input in(data, size);
    const int mode = in.U8();
    const int passMode = mode & 1, destKind = mode >> 1 & 3;
    const int type = static_cast<std::int8_t>(in.U8());
    int rect[6];
    for (int& v : rect) v = static_cast<std::int32_t>(in.U32());
    const int srcW = 1 + in.U8() % 48, srcH = 1 + in.U8() % 48;
    const int destW = 1 + in.U8() % 48, destH = 1 + in.U8() % 48;
    std::vector<GRAPHFILTER_ARG> args;
    const int count = in.U8() % 12;
    for (int i = 0; i < count; ++i) {
        if (in.U8() & 1) {
            const std::uint64_t bits = in.U32() | static_cast<std::uint64_t>(in.U32()) << 32;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            args.emplace_back(d);
        } else {
            args.emplace_back(static_cast<int>(in.U32()));
        }
    }
    const std::vector<std::uint8_t> pixels = in.Rest();
    const int source = MakeGraph(srcW, srcH, pixels, 0);
    const int other = MakeGraph(destW, destH, pixels, 7);
    // A gradient map's map graph given as 0 or 1 names the source or the
    // other graph, so the map's read is reached.
    if ((type == 9 || type == 27) && !args.empty() && args[0].ArgKind == GRAPHFILTER_ARG::Int &&
        (args[0].IntValue & ~1) == 0)
        args[0] = GRAPHFILTER_ARG(args[0].IntValue ? other : source);
    // A YUV conversion's UV graph given as an integer below 0x10000 is made
    // with the size its two low bytes give (1-96 each), so UV graphs of
    // every size, fitting a layout or not, reach the conversion.
    int uv = -1;
    if (passMode == 0 && (type == 14 || type == 16) && !args.empty() && args[0].ArgKind == GRAPHFILTER_ARG::Int &&
        (args[0].IntValue >> 16) == 0) {
        const int v = args[0].IntValue;
        uv = MakeGraph(1 + (v & 0xFF) % 96, 1 + (v >> 8 & 0xFF) % 96, pixels, 13);
        args[0] = GRAPHFILTER_ARG(uv);
    }
    if (source >= 0 && other >= 0) {
        const int dest = destKind == 0 ? other : destKind == 1 ? source : destKind == 2 ? -2 : 0x7FFF;
        const GRAPHFILTER_ARGS pack{args.data(), static_cast<int>(args.size())};
        // Blend ratios from below 0 to above 255, both clamped.
        const int ratio = (mode >> 3) * 9 - 18;
        GraphFilter_Dispatch(passMode, source, other, dest, ratio, type, rect[0], rect[1], rect[2], rect[3], 0, 0, 0,
                             0, 0, 0, rect[4], rect[5], &pack);
    }
    DeleteGraphHandle(source);
    DeleteGraphHandle(other);
    if (uv >= 0) DeleteGraphHandle(uv);
    return 0;
}
