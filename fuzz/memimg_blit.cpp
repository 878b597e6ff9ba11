// Memory-image blits with fuzzed colour types, sizes, draw state and
// positions: the unscaled draw (with and without a blend graph), the
// converting copy and the fill.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "vudav/soft/memimg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool tables = (VuDav::MemImg_BuildBlendTables(), true);
    (void)tables;
    fuzz::Input in(data, size);
    VuDav::MEMIMG dst{}, src{}, graph{};
    const int dstType = in.U8() % 2, srcType = in.U8() % 4;
    const int dw = in.Range(1, 48), dh = in.Range(1, 48), sw = in.Range(1, 48), sh = in.Range(1, 48);
    if (VuDav::MemImg_Create(&dst, dw, dh, -1, 0, dstType, 0, in.U8() & 1, 0, nullptr) < 0) return 0;
    if (VuDav::MemImg_Create(&src, sw, sh, -1, static_cast<std::int32_t>(in.U32()), srcType, in.U8() & 1,
                             in.U8() & 1, 0, nullptr) < 0) {
        VuDav::MemImg_Release(&dst);
        return 0;
    }
    const bool useGraph = in.U8() & 1;
    if (useGraph) VuDav::MemImg_Create(&graph, sw, sh, -1, 0, VuDav::MEMIMG_COLOR_CHANNEL8, 0, 0, 0, nullptr);
    // Pixels of the source from the input.
    const std::vector<std::uint8_t> fill = in.Bytes(4096);
    if (!fill.empty()) {
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < src.Base->Pitch; ++x)
                src.Pixels[y * src.Base->Pitch + x] = fill[(static_cast<std::size_t>(y) * 131 + x) % fill.size()];
    }
    // The draw state as the front end keeps it: the area inside the target,
    // parameters in range, modes the renderer has.
    static const int kModes[] = {0, 1, 2, 3, 4, 10, 11};
    const int left = in.Range(0, dw), top = in.Range(0, dh);
    const host::RECT area{left, top, in.Range(left, dw), in.Range(top, dh)};
    VuDav::MemImg_SetDrawArea(&area);
    VuDav::MemImg_SetBlendMode(kModes[in.U8() % 7], in.U8());
    VuDav::MemImg_SetDrawBright(in.U32() & 0xFFFFFF);
    VuDav::MemImg_SetBlendGraphParam(in.U8(), in.U8());
    const int x = in.Range(-60, 60), y = in.Range(-60, 60);
    VuDav::MemImg_DrawImage(&dst, &src, x, y, in.U8() & 1, useGraph ? &graph : nullptr);
    // A converting copy of a fuzzed rectangle, and a fill.
    const host::RECT rect{in.Range(-5, 50), in.Range(-5, 50), in.Range(-5, 50), in.Range(-5, 50)};
    VuDav::MemImg_Copy(&dst, &src, &rect, in.Range(-5, 50), in.Range(-5, 50));
    VuDav::MemImg_FillRect(&dst, &rect, in.U32());
    if (useGraph) VuDav::MemImg_Release(&graph);
    VuDav::MemImg_Release(&src);
    VuDav::MemImg_Release(&dst);
    return 0;
}
