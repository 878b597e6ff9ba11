// The built-in toon textures and the white and black substitutes the mesh
// renderers bind where a material has none. Three of them are stored as
// run-length TGA files with the version 2 footer, built here at compile
// time so their bytes cannot drift from their pictures.
#include <array>
#include <cstdint>

#include "vudav/base/handle.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/image/base_image.h"
#include "vudav/model/model.h"
#include "vudav/model/model_internal.h"

namespace VuDav {

namespace {

// One band of equal pixels: a run packet of `count` (1-128) pixels.
struct TgaBand {
    int Count;
    std::uint8_t B, G, R, A;
};

template <std::size_t N>
struct TgaBytes {
    std::array<std::uint8_t, N> Bytes{};
    std::size_t At = 0;
    constexpr void Put(std::uint8_t b) { Bytes[At++] = b; }
    constexpr void Put16(int v) {
        Put(static_cast<std::uint8_t>(v & 0xFF));
        Put(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
};

// A run-length true-colour TGA, top row first, every row the same bands.
template <std::size_t N, std::size_t BandCount>
constexpr std::array<std::uint8_t, N> MakeRleTga(int width, int height, int depth,
                                                 const std::array<TgaBand, BandCount>& row) {
    TgaBytes<N> t;
    t.Put(0);   // no id
    t.Put(0);   // no colour map
    t.Put(10);  // run-length true colour
    for (int i = 0; i < 5; ++i) t.Put(0);
    t.Put16(0);
    t.Put16(0);
    t.Put16(width);
    t.Put16(height);
    t.Put(static_cast<std::uint8_t>(depth));
    t.Put(static_cast<std::uint8_t>(0x20 | (depth == 32 ? 8 : 0)));
    for (int y = 0; y < height; ++y) {
        for (const TgaBand& band : row) {
            t.Put(static_cast<std::uint8_t>(0x80 | (band.Count - 1)));
            t.Put(band.B);
            t.Put(band.G);
            t.Put(band.R);
            if (depth == 32) t.Put(band.A);
        }
    }
    for (int i = 0; i < 8; ++i) t.Put(0);  // no extension area, no developer area
    for (char c : "TRUEVISION-XFILE.") t.Put(static_cast<std::uint8_t>(c));
    if (t.At != N) throw "size mismatch";  // a compile-time error in a constant
    return t.Bytes;
}

constexpr std::size_t kHeader = 18, kFooter = 26;
constexpr auto kToonImage = MakeRleTga<kHeader + 8 * 4 * 4 + kFooter>(
    256, 8, 24,
    std::array<TgaBand, 4>{{{64, 0, 0, 0, 0}, {64, 85, 85, 85, 0}, {64, 170, 170, 170, 0}, {64, 255, 255, 255, 0}}});
constexpr auto kWhiteImage =
    MakeRleTga<84>(8, 8, 32, std::array<TgaBand, 1>{{{8, 255, 255, 255, 255}}});
constexpr auto kBlackImage = MakeRleTga<76>(8, 8, 24, std::array<TgaBand, 1>{{{8, 0, 0, 0, 0}}});

// The load parameters of the toon textures: the library's defaults with
// the colour-key transfer on, 32 bits with alpha.
void ToonLoadParam(LOAD_GRAPH_PARAM* param) {
    InitLoadGraphParam(param);
    param->ColorKeyOff = 0;
    InitGraphSetupParam(&param->Setup, 32, 1, 0);
}

// Keeps a made graph in its field: the field turns -1 when the graph goes,
// and a lost device deletes it rather than restoring it.
int KeepGraph(int graph, int* field) {
    *field = graph;
    if (graph < 0) return -1;
    SetHandleLostFlagPointer(graph, field);
    SetGraphLostDeleteFlag(graph, 1);
    return graph;
}

}  // namespace

MODEL_BUILTIN_IMAGE GetToonTextureImage() { return {kToonImage.data(), kToonImage.size()}; }
MODEL_BUILTIN_IMAGE GetNoTextureWhiteImage() { return {kWhiteImage.data(), kWhiteImage.size()}; }
MODEL_BUILTIN_IMAGE GetNoTextureBlackImage() { return {kBlackImage.data(), kBlackImage.size()}; }

int CreateToonGradationGraph() {
    BASEIMAGE image{};
    if (CreateXRGB8BaseImage(256, 8, &image) < 0) return -1;
    for (int y = 0; y < 8; ++y) {
        auto* row = static_cast<std::uint8_t*>(image.Pixels) + static_cast<std::ptrdiff_t>(y) * image.Pitch;
        for (int x = 0; x < 256; ++x) {
            const auto v = static_cast<std::uint8_t>(x);
            row[x * 4 + 0] = v;
            row[x * 4 + 1] = v;
            row[x * 4 + 2] = v;
            row[x * 4 + 3] = 0xFF;
        }
    }
    LOAD_GRAPH_PARAM param;
    ToonLoadParam(&param);
    const int graph = CreateGraphFromBaseImageWithParam(&param, 0, -1, &image, nullptr, 1, 0, 0, 0);
    ReleaseBaseImage(&image);
    return graph;
}

int GetDefaultToonTexture(int index) {
    MODEL_SYSTEM_STATE& s = ModelSystemState;
    if (index == -2) {
        if (s.ToonTexture[1] >= 0) return s.ToonTexture[1];
        return KeepGraph(CreateToonGradationGraph(), &s.ToonTexture[1]);
    }
    if (index == -1) {
        if (s.ToonTexture[0] >= 0) return s.ToonTexture[0];
        LOAD_GRAPH_PARAM param;
        ToonLoadParam(&param);
        const int graph = CreateGraphFromMemoryImageWithParam(&param, 0, -1, kToonImage.data(), kToonImage.size(),
                                                              nullptr, 0, 1, 0, 0);
        return KeepGraph(graph, &s.ToonTexture[0]);
    }
    return -1;
}

int SetupNoTextureGraphs() {
    MODEL_SYSTEM_STATE& s = ModelSystemState;
    LOAD_GRAPH_PARAM param;
    InitLoadGraphParam(&param);
    // The colour-key transfer and the option after it off.
    param.ColorKeyOff = 1;
    param.ColorKeyToAlpha = 0;
    InitGraphSetupParam(&param.Setup, 32, 1, 0);
    param.Setup.TransColor = 0xFF00FF;
    KeepGraph(CreateGraphFromMemoryImageWithParam(&param, 0, -1, kWhiteImage.data(), kWhiteImage.size(), nullptr, 0,
                                                  1, 0, 0),
              &s.NoTextureWhite);
    return KeepGraph(CreateGraphFromMemoryImageWithParam(&param, 0, -1, kBlackImage.data(), kBlackImage.size(),
                                                         nullptr, 0, 1, 0, 0),
                     &s.NoTextureBlack) < 0
               ? -1
               : 0;
}

}  // namespace VuDav
