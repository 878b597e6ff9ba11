// A 640 x 480 picture transferred into a Direct3D 9 graph (a drawable one
// through a system-memory surface, a plain one through a pooled texture)
// and a 640 x 480 drawable graph read back through a pooled surface, beside
// the software renderer's road for the same pixels: the conversion blit into
// plain memory and a row copy out of it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d9_bench_device.h"
#include "vudav/d3d9/d3d9_format.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/image/base_image.h"
#include "vudav/image/convert_blt.h"

namespace {

using namespace VuDav;

// Every buffer, pitch and byte count below comes from these two sizes: one 640 x 480 picture at 4
// bytes a pixel is 1,228,800 bytes. kFormatIndex is the slot of D3D9DeviceData.TextureFormats that
// each device benchmark sets to A8R8G8B8 before making textures.
constexpr int kWidth = 640, kHeight = 480;
constexpr int kFormatIndex = 4;

struct Picture {
    std::vector<std::uint32_t> Pixels;
    BASEIMAGE Image{};
    Picture() : Pixels(static_cast<std::size_t>(kWidth) * kHeight) {
        // Each pixel is its index times a fixed multiplier, cut to 32 bits, with the top byte
        // forced to 0xFF. This makes neighbouring pixels differ while every pixel stays opaque.
        for (std::size_t i = 0; i < Pixels.size(); ++i) Pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u);
        InitARGB8ColorFormat(&Image.ColorFormat);
        Image.Width = kWidth;
        Image.Height = kHeight;
        // The pitch is a tight 2,560 bytes a row, matching the vector's layout with no padding.
        Image.Pitch = kWidth * 4;
        // The image borrows the vector's storage, so it is valid only while this Picture lives.
        Image.Pixels = Pixels.data();
    }
};

// A one-tile graph of the picture's size on the device.
struct BenchGraph {
    // Image, Tile and Platform point at one another and Entry points at Image and Tile. These
    // links hold only while the BenchGraph stays where it was constructed.
    GRAPH_SHARED_IMAGE Image{};
    GRAPH_TEXTURE_TILE Tile{};
    GRAPH_PLATFORM_TEXTURE Platform{};
    GRAPH_ENTRY Entry{};
    explicit BenchGraph(int target) {
        Image.Format.Hardware = 1;
        // The target is 1 for the drawable graph and 0 for the plain one. The drawable path goes
        // through a system-memory surface and the plain path through a pooled texture.
        Image.Format.DrawTarget = static_cast<std::uint8_t>(target);
        Image.TextureFormatIndex = kFormatIndex;
        Image.Width = kWidth;
        Image.Height = kHeight;
        Image.MipCount = 1;
        Image.TileCount = 1;
        Image.Tiles = &Tile;
        Image.PlatformTextures = &Platform;
        Tile.PlatformTexture = &Platform;
        Tile.UsedWidth = Tile.TextureWidth = kWidth;
        Tile.UsedHeight = Tile.TextureHeight = kHeight;
        Entry.Image = &Image;
        Entry.Width = kWidth;
        Entry.Height = kHeight;
        Entry.DrawTileCount = 1;
        Entry.DrawTiles[0].Width = kWidth;
        Entry.DrawTiles[0].Height = kHeight;
        Entry.DrawTiles[0].Tile = &Tile;
    }
};

// A fresh device is made on each run rather than shared, so every run starts without cached
// textures or pools.
void TransferDevice(benchmark::State& state, int target) {
    d3d9_bench::Device device(u"BenchD3d9Upload");
    if (!device.device) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    // The colour formats are built and the format slot filled before CreateGraphTextures, which
    // reads the format through Image.TextureFormatIndex.
    Graphics_D3D9_BuildFormatColorFormats();
    D3D9DeviceData.TextureFormats[kFormatIndex] = host::D3DFMT_A8R8G8B8;
    Picture picture;
    BenchGraph graph(target);
    if (Graphics_D3D9_CreateGraphTextures(&graph.Image, 0) != 0) {
        state.SkipWithError("graph textures not made");
        return;
    }
    const host::RECT all{0, 0, kWidth, kHeight};
    // The if statement is the loop's whole body, so each iteration makes one full-picture
    // transfer.
    for (auto _ : state)
        if (Graphics_D3D9_TransferImageToGraph(&all, 0, 0, &graph.Entry, &picture.Image, nullptr, 0, 0, 0, 0) != 0)
            state.SkipWithError("transfer failed");
    // The textures are released before the system-memory pools, and both are released after the
    // timed loop, so pool reuse stays inside the measurement.
    Graphics_D3D9_ReleaseGraphTextures(&graph.Image);
    Graphics_D3D9_ReleaseSysMemPools();
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void BM_D3d9TransferDrawableGraph(benchmark::State& state) { TransferDevice(state, 1); }
void BM_D3d9TransferPlainGraph(benchmark::State& state) { TransferDevice(state, 0); }

// The graph is filled once before timing, so each iteration only reads back pixels already on the
// device.
void BM_D3d9ReadBack(benchmark::State& state) {
    d3d9_bench::Device device(u"BenchD3d9ReadBack");
    if (!device.device) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    Graphics_D3D9_BuildFormatColorFormats();
    D3D9DeviceData.TextureFormats[kFormatIndex] = host::D3DFMT_A8R8G8B8;
    Picture picture;
    BenchGraph graph(1);
    const host::RECT all{0, 0, kWidth, kHeight};
    if (Graphics_D3D9_CreateGraphTextures(&graph.Image, 0) != 0 ||
        Graphics_D3D9_TransferImageToGraph(&all, 0, 0, &graph.Entry, &picture.Image, nullptr, 0, 0, 0, 0) != 0) {
        state.SkipWithError("graph not filled");
        return;
    }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        BASEIMAGE locked{};
        // The whole rect is locked again on every iteration. A failed lock leaves the loop without
        // calling unlock.
        if (Graphics_D3D9_LockDrawTargetRect(&all, &locked, &graph.Entry, 0, 1) != 0) {
            state.SkipWithError("read-back failed");
            break;
        }
        // Rows are copied one at a time with the stride taken from locked.Pitch rather than
        // assumed to be 2,560, so a padded pitch still copies correctly.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&out[static_cast<std::size_t>(y) * kWidth],
                        static_cast<const std::uint8_t*>(locked.Pixels) + static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                        kWidth * 4);
        // Unlocking before the next iteration's lock keeps exactly one lock outstanding at a time.
        Graphics_D3D9_UnlockDrawTargetRect();
        benchmark::DoNotOptimize(out.data());
    }
    Graphics_D3D9_ReleaseGraphTextures(&graph.Image);
    Graphics_D3D9_ReleaseSysMemPools();
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

// The software renderer's transfer: the same conversion into its image's memory.
void BM_SoftwareTransfer(benchmark::State& state) {
    Picture picture;
    std::vector<std::uint32_t> image(static_cast<std::size_t>(kWidth) * kHeight);
    COLOR_FORMAT argb{};
    InitARGB8ColorFormat(&argb);
    const host::RECT all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        // Source and destination share the ARGB format and the same 2,560-byte pitch, so the blit
        // converts nothing and measures only its own copying path.
        ConvertColorFormatBlt(image.data(), kWidth * 4, &argb, picture.Pixels.data(), kWidth * 4, &argb, nullptr, 0,
                              nullptr, 0, 0, &all, 0, 0, 0, 0, 0, 0);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

// The software renderer's read-back: rows copied out of its image.
void BM_SoftwareReadBack(benchmark::State& state) {
    Picture picture;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        // The read-back copies row by row so it matches the device read-back's row copy.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&out[static_cast<std::size_t>(y) * kWidth], &picture.Pixels[static_cast<std::size_t>(y) * kWidth],
                        kWidth * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

// Everything is reported in microseconds; with SetBytesProcessed each row's bytes per second can
// be compared directly.
BENCHMARK(BM_D3d9TransferDrawableGraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D3d9TransferPlainGraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareTransfer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D3d9ReadBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareReadBack)->Unit(benchmark::kMicrosecond);

}  // namespace
