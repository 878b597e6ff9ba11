// Fuzz target: the graph filters' steps on fuzzed calls: a pass mode, a
// type, rectangles, sizes and an argument pack of fuzzed kinds and values
// are unpacked and clipped as the dispatcher does it, and the software body
// runs on small images of the clipped size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "vudav/filter/graph_filter.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/image/base_image.h"

// Layout: pass mode, type (signed byte), source rectangle and destination
// position (4 bytes each), source and destination sizes (a byte each), the
// argument count, then per argument a kind byte (odd: a double of 8 bytes,
// else a 4-byte integer); the rest fills the pixels.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace VuDav;
    if (!IsBaseImageSystemStarted()) InitializeBaseImageSystem();
    fuzz::Input in(data, size);
    const int passMode = in.U8() & 1;
    const int type = static_cast<std::int8_t>(in.U8());
    GRAPHFILTER_GEOMETRY g{};
    g.SrcX1 = static_cast<std::int32_t>(in.U32());
    g.SrcY1 = static_cast<std::int32_t>(in.U32());
    g.SrcX2 = static_cast<std::int32_t>(in.U32());
    g.SrcY2 = static_cast<std::int32_t>(in.U32());
    g.DestX = static_cast<std::int32_t>(in.U32());
    g.DestY = static_cast<std::int32_t>(in.U32());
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
    const GRAPHFILTER_ARGS pack{args.data(), static_cast<int>(args.size())};
    GRAPHFILTER_PARAMS params;
    int scale = 1;
    if (GraphFilter_UnpackArgs(passMode, type, &pack, &params, &scale) != 0) return 0;
    if (GraphFilter_ClipGeometry(&g, srcW, srcH, destW, destH, scale) != 1) return 0;

    GRAPHFILTER_INFO info{};
    info.PassMode = passMode;
    info.Type = type;
    info.Scale = scale;
    info.SrcX1 = g.SrcX1, info.SrcY1 = g.SrcY1, info.SrcX2 = g.SrcX2, info.SrcY2 = g.SrcY2;
    info.DestX = g.DestX, info.DestY = g.DestY;
    int w = 0, h = 0;
    GraphFilter_SoftwareResultSize(&info, &w, &h);
    if (w <= 0 || h <= 0) return 0;
    const std::vector<std::uint8_t> pixels = in.Rest();
    BASEIMAGE map{};
    auto fill = [&](BASEIMAGE& img) {
        auto* px = static_cast<std::uint8_t*>(img.Pixels);
        const std::size_t bytes = static_cast<std::size_t>(img.Pitch) * img.Height;
        for (std::size_t i = 0; i < bytes; ++i)
            px[i] = pixels.empty() ? static_cast<std::uint8_t>(i * 37) : pixels[i % pixels.size()];
    };
    if (CreateARGB8BaseImage(1 + static_cast<int>(pixels.size() % 7), 1, &map) == 0 &&
        CreateARGB8BaseImage(info.SrcX2 - info.SrcX1, info.SrcY2 - info.SrcY1, &info.SrcImage) == 0 &&
        CreateARGB8BaseImage(w, h, &info.DestImage) == 0) {
        fill(info.SrcImage);
        fill(info.DestImage);
        fill(map);
        GraphFilter_RunSoftwareBody(&info, &params, &map);
    }
    ReleaseBaseImage(&info.SrcImage);
    ReleaseBaseImage(&info.DestImage);
    ReleaseBaseImage(&map);
    return 0;
}
