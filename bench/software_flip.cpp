// The software flip's conversion and stretch beside pixman: a 640x480 16-bit
// (R5G6B5) back screen shown in a 1280x960 window, converted to the window's
// 32-bit pixels with each source pixel doubled (nearest).
//   Flip/Stretch: StretchDIBits into a held window device context (the
//     conversion and the stretch alone);
//   Flip/Present: the whole software present (device context, StretchDIBits,
//     and the hand-over to SDL's window surface on release);
//   Pixman: pixman_image_composite32 SRC from r5g6b5 to x8r8g8b8 through a
//     half-scale nearest transform.
// Windows come from SDL's dummy video driver. The figure is ours divided by
// pixman's. On the shared 8-core development machine, heavily loaded at the
// time (processor times, medians of 5 runs): Stretch 0.44, Present 0.92 (the
// hand-over to SDL costs about as much again as the stretch).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/gdi/gdi.h"
#include "host/window/window.h"
#include "vudav/graphics/software_flip.h"
#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;

constexpr int kSrcW = 640, kSrcH = 480, kDstW = 1280, kDstH = 960;

host::LRESULT Proc(host::HWND w, host::UINT m, host::WPARAM wp, host::LPARAM lp) {
    return host::DefWindowProcW(w, m, wp, lp);
}

struct FlipScene {
    host::HWND window = nullptr;
    MEMIMG screen{};

    FlipScene() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        host::WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = &Proc;
        cls.lpszClassName = u"FlipBench";
        host::RegisterClassExW(&cls);
        window = host::CreateWindowExW(0, u"FlipBench", u"flip", host::WS_POPUP | host::WS_VISIBLE, 0, 0, kDstW, kDstH,
                                       nullptr, nullptr, nullptr, nullptr);
        MemImg_CreatePlain(&screen, kSrcW, kSrcH, MEMIMG_COLOR_16BIT);
        for (int y = 0; y < kSrcH; ++y)
            for (int x = 0; x < kSrcW; ++x) {
                const std::uint16_t v = static_cast<std::uint16_t>((x * 7 + y) * 131);
                std::memcpy(screen.Pixels + static_cast<std::ptrdiff_t>(y) * screen.Base->Pitch + x * 2, &v, 2);
            }
    }
    ~FlipScene() {
        MemImg_Release(&screen);
        host::DestroyWindow(window);
    }
};

void BM_Flip_Stretch(benchmark::State& state) {
    FlipScene s;
    struct {
        host::BITMAPINFOHEADER header;
        std::uint32_t masks[3];
    } dib{};
    dib.header.biSize = sizeof dib.header;
    dib.header.biWidth = s.screen.Base->Pitch / 2;
    dib.header.biHeight = -kSrcH;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 16;
    dib.header.biCompression = host::BI_BITFIELDS;
    dib.masks[0] = 0xF800, dib.masks[1] = 0x07E0, dib.masks[2] = 0x001F;
    const auto* info = reinterpret_cast<const host::BITMAPINFO*>(&dib);
    const host::HDC dc = host::GetDC(s.window);
    for (auto _ : state)
        benchmark::DoNotOptimize(host::StretchDIBits(dc, 0, 0, kDstW, kDstH, 0, 0, kSrcW, kSrcH, s.screen.Pixels,
                                                     info, host::DIB_RGB_COLORS, host::SRCCOPY));
    host::ReleaseDC(s.window, dc);
    state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
}
BENCHMARK(BM_Flip_Stretch)->Unit(benchmark::kMillisecond);

void BM_Flip_Present(benchmark::State& state) {
    FlipScene s;
    const host::RECT r{0, 0, kDstW, kDstH};
    for (auto _ : state) benchmark::DoNotOptimize(PresentSoftwareScreen(s.window, &s.screen, r));
    state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
}
BENCHMARK(BM_Flip_Present)->Unit(benchmark::kMillisecond);

void BM_Flip_Pixman(benchmark::State& state) {
    FlipScene s;
    std::vector<std::uint32_t> dst(static_cast<std::size_t>(kDstW) * kDstH);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_r5g6b5, kSrcW, kSrcH,
                                                   reinterpret_cast<std::uint32_t*>(s.screen.Pixels), s.screen.Base->Pitch);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_x8r8g8b8, kDstW, kDstH, dst.data(), kDstW * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, out, 0, 0, 0, 0, 0, 0, kDstW, kDstH);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(out);
    state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
}
BENCHMARK(BM_Flip_Pixman)->Unit(benchmark::kMillisecond);

}  // namespace
