// The demo frame composed from the decoded tileset pictures by the software
// renderer's written-out rules, and frames compared pixel by pixel, shared
// by the tests of the frames the player draws.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/data/common_event.h"
#include "runtime/data/map_data.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_state.h"
#include "test_support/read_file.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/image_writer.h"
#include "vudav/soft/blend_reference.h"
#include "vudav/soft/memimg.h"

namespace demo_frame {

using namespace VuDav;

constexpr int kW = 640, kH = 480;
using Frame = std::vector<std::uint32_t>;  // 0x00RRGGBB, row by row

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    const std::string bytes = test_support::ReadWholeFile(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The picture file decoded, each pixel 0x00RRGGBB (alpha dropped) or with
// alpha as decoded; empty when it does not decode.
struct Decoded {
    BASEIMAGE image{};
    bool ok = false;
    explicit Decoded(const std::string& path) {
        const std::vector<std::uint8_t> bytes = ReadBytes(path);
        ok = !bytes.empty() && DecodeImageSourceDefault(nullptr, bytes.data(), bytes.size(), 1, 0, 0, 0, &image,
                                                        nullptr, nullptr) == 0;
    }
    ~Decoded() {
        if (ok) ReleaseBaseImage(&image);
    }
    std::uint32_t Rgb(int x, int y) const { return GetBaseImagePixelARGB(&image, x, y) & 0x00FFFFFFu; }
};

// A character as the frame shows it: the chip-set cell (numbered from 1,
// `columns` a row, cells of `width` x `height`) whose bottom centre stands
// on the feet point (screen pixels of the view), the shadow cell (32 x 12,
// three a row) whose bottom centre stands on the same point; in a bush the
// lower 16 rows of both are drawn at a third of the opacity.
struct ComposedSprite {
    std::string chipSet;  // below the data folder
    int cell = 2, columns = 3, width = 32, height = 48;
    int footX = 0, footY = 0;
    int shadowCell = 2;
    bool bush = false;
};

// A picture tiled over the view (the panorama below the map, the fog over
// it): view pixel (X, Y) shows the picture's pixel ((X - x) mod width,
// (Y - y) mod height) within the picture's size from the view's top left,
// drawn with the blend mode and parameter given, its transparent colour
// left out when `key` is set.
struct ComposedLayer {
    std::string picture;  // below the data folder
    int x = 0, y = 0;
    int mode = 0, param = 255;
    bool key = false;
};

// What a frame of the demo map shows: the view's top left in map pixels,
// the draw brightness (0xRRGGBB), the characters in their drawing order and
// the screen scale (2: the view is half the screen, every pixel doubled).
struct ComposedView {
    int displayX = 0, displayY = 0;
    std::uint32_t bright = 0xFFFFFF;
    std::vector<ComposedSprite> sprites;
    int scale = 1;
    int animationStep = 0;  // the autotiles show frame step % their frame count
    std::optional<ComposedLayer> panorama, fog;
    std::string mapFile = "MapData/Demo.mps";  // under the game's Data folder
};

// The frame the player draws of the demo map (or the view's map), composed from the decoded
// tileset and chip-set pictures of the game folder `game`: black, the
// panorama, then each
// cell of the demo map in view (tiles of 32 pixels) with its three layers
// in order, each basic chip a 32 x 32 cell of the base picture (8 a row),
// each autotile four 16 x 16 pieces of its picture in the view's frame taken from
// the tile rows its four last digits name, leaving out the tiles drawn
// above the characters (basic chips 4 and 6); then the characters, each
// its shadow and then its cell; then the tiles above them; then the fog.
// Every draw at
// the view's brightness. No tile reaches into another cell, and the views
// the tests compose put no character across a tile drawn among them (the
// posts), so the passes need no finer order.
inline Frame ComposeMapFrame(const std::string& game, const ComposedView& view) {
    constexpr int kT = 32, kHalf = kT / 2;
    const int viewW = kW / view.scale, viewH = kH / view.scale;
    const std::string folder = game + "/Data/MapChip/";
    Decoded base(folder + "demo_tiles.png"), water(folder + "demo_water.png"), path(folder + "demo_path.png");
    EXPECT_TRUE(base.ok && water.ok && path.ok);
    runtime::Data_Map map;
    const std::string root = runtime::GameDataRoot;
    runtime::GameDataRoot = game + "/Data/";
    EXPECT_TRUE(runtime::LoadMapFile(map, view.mapFile));
    runtime::GameDataRoot = root;
    EXPECT_EQ(map.layers.size(), 3u);

    MemImg_BuildBlendTables();
    MEMIMG screen{};
    MemImg_Create(&screen, viewW, viewH, -1, 0, MEMIMG_COLOR_32BIT, 0, 0, 0, nullptr);
    MemImg_FillRect(&screen, nullptr, 0);
    const host::RECT all{0, 0, viewW, viewH};
    MemImg_SetDrawArea(&all);
    MemImg_SetDrawBright(view.bright);
    MemImg_SetBlendMode(0, 0);
    auto part = [&screen](const BASEIMAGE& picture, int sx, int sy, int w, int h, int dx, int dy) {
        MEMIMG source{};
        MemImg_Create(&source, w, h, -1, 0, MEMIMG_COLOR_32BIT, 0, 1, 0, nullptr);
        MemImg_CopyFromBaseImage(&picture, nullptr, &source, sx, sy, w, h, 0, 0, 0);
        blend_reference::Draw(screen, source, dx, dy, 1, nullptr);
        MemImg_Release(&source);
    };
    auto piece = [&part](const BASEIMAGE& picture, int sx, int sy, int size, int dx, int dy) {
        part(picture, sx, sy, size, size, dx, dy);
    };
    auto tiled = [&screen, &game](const ComposedLayer& layer) {
        Decoded picture(game + "/Data/" + layer.picture);
        EXPECT_TRUE(picture.ok) << layer.picture;
        if (!picture.ok) return;
        const int w = picture.image.Width, h = picture.image.Height;
        BASEIMAGE shifted{};
        ASSERT_EQ(CreateXRGB8BaseImage(w, h, &shifted), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                static_cast<std::uint32_t*>(shifted.Pixels)[y * shifted.Pitch / 4 + x] =
                    picture.Rgb(((x - layer.x) % w + w) % w, ((y - layer.y) % h + h) % h);
        MEMIMG source{};
        MemImg_Create(&source, w, h, -1, 0, MEMIMG_COLOR_32BIT, 0, 0, 0, nullptr);
        MemImg_CopyFromBaseImage(&shifted, nullptr, &source, 0, 0, w, h, 0, 0, 0);
        MemImg_SetBlendMode(layer.mode, layer.param);
        blend_reference::Draw(screen, source, 0, 0, layer.key ? 1 : 0, nullptr);
        MemImg_SetBlendMode(0, 0);
        MemImg_Release(&source);
        ReleaseBaseImage(&shifted);
    };
    if (view.panorama) tiled(*view.panorama);
    const int width = static_cast<int>(map.layers[0].size());
    const int height = width > 0 ? static_cast<int>(map.layers[0][0].size()) : 0;
    auto tiles = [&](bool above) {
        for (std::size_t layer = 0; layer < map.layers.size(); ++layer)
            for (int x = view.displayX / kT; x <= (view.displayX + viewW) / kT && x < width; ++x)
                for (int y = view.displayY / kT; y <= (view.displayY + viewH) / kT && y < height; ++y) {
                    const std::int32_t v = map.layers[layer][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
                    const int dx = x * kT - view.displayX, dy = y * kT - view.displayY;
                    if (v < 100000) {
                        if ((v == 4 || v == 6) == above) piece(base.image, v % 8 * kT, v / 8 * kT, kT, dx, dy);
                        continue;
                    }
                    const int autotile = v / 100000 - 1;
                    if (above || (autotile != 1 && autotile != 2)) continue;
                    const Decoded& picture = autotile == 1 ? water : path;
                    const int frames = std::max(1, picture.image.Width / kT);
                    const int frame = view.animationStep % frames;
                    const int digits[4] = {v % 100000 / 1000, v % 1000 / 100, v % 100 / 10, v % 10};
                    for (int q = 0; q < 4; ++q)
                        piece(picture.image, (2 * frame + q % 2) * kHalf, (2 * digits[q] + q / 2) * kHalf, kHalf,
                              dx + q % 2 * kHalf, dy + q / 2 * kHalf);
                }
    };
    tiles(false);
    const std::string chips = game + "/Data/";
    Decoded shadow(chips + "CharaChip/demo_shadow.png");
    EXPECT_TRUE(shadow.ok);
    for (const ComposedSprite& s : view.sprites) {
        Decoded chip(chips + s.chipSet);
        EXPECT_TRUE(chip.ok) << s.chipSet;
        if (!chip.ok) continue;
        const int sx = (s.cell - 1) % s.columns * s.width, sy = (s.cell - 1) / s.columns * s.height;
        const int shx = (s.shadowCell - 1) % 3 * 32, shy = (s.shadowCell - 1) / 3 * 12;
        const int left = s.footX - s.width / 2, top = s.footY - s.height;
        if (!s.bush) {
            MemImg_SetBlendMode(0, 255);
            part(shadow.image, shx, shy, 32, 12, s.footX - 16, s.footY - 12);
            part(chip.image, sx, sy, s.width, s.height, left, top);
            continue;
        }
        // The lower strip a third seen, the rest whole; the shadow lies
        // within the strip.
        MemImg_SetBlendMode(1, 255 / 3);
        part(shadow.image, shx, shy, 32, 12, s.footX - 16, s.footY - 12);
        part(chip.image, sx, sy + s.height - kHalf, s.width, kHalf, left, s.footY - kHalf);
        MemImg_SetBlendMode(1, 255);
        part(chip.image, sx, sy, s.width, s.height - kHalf, left, top);
    }
    MemImg_SetBlendMode(0, 0);
    tiles(true);
    if (view.fog) tiled(*view.fog);
    MemImg_SetDrawBright(0xFFFFFF);
    Frame out;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            out.push_back(blend_reference::Get(screen, x / view.scale, y / view.scale) & 0x00FFFFFFu);
    MemImg_Release(&screen);
    return out;
}

// The frame the player draws at the start of the demo game (the view at
// the map's top left) at the brightness given; with `player`, the player
// where a new game starts it (tile 9, 7), facing down, pattern 1.
inline Frame ComposeFrame(const std::string& game, std::uint32_t bright = 0xFFFFFF, bool player = false) {
    ComposedView view;
    view.bright = bright;
    if (player) view.sprites.push_back({"CharaChip/demo_hero.png", 2, 3, 32, 48, 9 * 32 + 16, 8 * 32, 2, false});
    return ComposeMapFrame(game, view);
}

inline void WriteFrame(const std::string& path, const std::vector<std::uint32_t>& pixels) {
    BASEIMAGE image{};
    ASSERT_EQ(CreateXRGB8BaseImage(kW, kH, &image), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            static_cast<std::uint32_t*>(image.Pixels)[y * image.Pitch / 4 + x] = pixels[y * kW + x];
    const std::filesystem::path p(path);
    WritePngFile(p.u16string().c_str(), &image, 6);
    ReleaseBaseImage(&image);
}

// The picture file's pixels as a frame; empty when it is not a picture of
// the frame's size.
inline Frame ReadFrame(const std::string& path) {
    Decoded picture(path);
    Frame pixels;
    if (!picture.ok || picture.image.Width != kW || picture.image.Height != kH) return pixels;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) pixels.push_back(picture.Rgb(x, y));
    return pixels;
}

// Compares a frame with the expected one; on a mismatch writes the frame
// and a difference image (each channel's distance) into the test's output
// folder, named after the label.
inline void ExpectSameFrame(const Frame& actual, const Frame& expected, const std::string& label) {
    ASSERT_EQ(actual.size(), static_cast<std::size_t>(kW * kH)) << label;
    ASSERT_EQ(expected.size(), actual.size()) << label;
    Frame difference;
    int mismatches = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t a = actual[y * kW + x], e = expected[y * kW + x];
            std::uint32_t d = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int ca = static_cast<int>(a >> shift & 0xFF), ce = static_cast<int>(e >> shift & 0xFF);
                d |= static_cast<std::uint32_t>(ca > ce ? ca - ce : ce - ca) << shift;
            }
            difference.push_back(d);
            mismatches += a != e;
        }
    if (mismatches == 0) return;
    const std::string base = std::string(TEST_OUTPUT_DIR) + "/" + label;
    WriteFrame(base + "_actual.png", actual);
    WriteFrame(base + "_difference.png", difference);
    ADD_FAILURE() << label << ": " << mismatches << " pixels differ; see " << base << "_actual.png and "
                  << base << "_difference.png";
}

// Compares the captured picture file with the expected frame.
inline void ExpectFrame(const std::string& captured, const Frame& expected, const std::string& label) {
    const Frame actual = ReadFrame(captured);
    ASSERT_FALSE(actual.empty()) << captured << " is no " << kW << " x " << kH << " picture";
    ExpectSameFrame(actual, expected, label);
}

// The back screen as the frame the scene tests compare.
inline Frame BackScreenFrame() {
    VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
    Frame pixels;
    // A device reads the screen back in one go: a read-back per pixel costs
    // it a copy and a wait each, minutes for a frame.
    if (VuDav::GetGraphicsApiType() != VuDav::GRAPHICS_API_TYPE_SOFTWARE) {
        const host::RECT all{0, 0, kW, kH};
        BASEIMAGE read{};
        if (VuDav::ReadScreenRectToBaseImage(&all, &read, -2, -1, -1, 0, 0) != 0) {
            ADD_FAILURE() << "the back screen could not be read";
            return Frame(static_cast<std::size_t>(kW) * kH, 0);
        }
        pixels.resize(static_cast<std::size_t>(kW) * kH);
        std::uint32_t* out = pixels.data();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) *out++ = VuDav::GetBaseImagePixelARGB(&read, x, y) & 0xFFFFFFu;
        VuDav::FlushPendingPlatformState();
        return pixels;
    }
    // Written through a pointer into the whole frame: a growing vector's
    // calls for each pixel were a good part of a frame test in the
    // unoptimised sanitizer build.
    pixels.resize(static_cast<std::size_t>(kW) * kH);
    std::uint32_t* out = pixels.data();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) *out++ = static_cast<std::uint32_t>(VuDav::GetScreenPixel(x, y)) & 0xFFFFFFu;
    return pixels;
}

// A drawn frame against the golden `name`.png in `folder`; with
// VUDAV_WRITE_GOLDEN set the drawn frame becomes the golden first (look at
// it before keeping it).
inline void CheckGoldenFrame(const std::string& folder, const std::string& prefix, const std::string& name,
                             const Frame& drawn) {
    const std::string golden = folder + name + ".png";
    if (std::getenv("VUDAV_WRITE_GOLDEN")) {
        std::filesystem::create_directories(folder);
        WriteFrame(golden, drawn);
    }
    const Frame kept = ReadFrame(golden);
    ASSERT_FALSE(kept.empty()) << golden;
    ExpectSameFrame(drawn, kept, prefix + name + "_drawn");
}

// The messages of the map's events and of the common events become
// waits of `frames`: the frames then show no text, whose glyphs hang on
// the machine's fonts, and nothing waits for a key.
inline void MessagesToWaits(std::int32_t frames) {
    const auto swap = [frames](std::vector<runtime::Data_EventCommand>& list) {
        for (runtime::Data_EventCommand& c : list)
            if (!c.arguments.empty() && c.arguments[0] == 101) {
                c.arguments = {180, frames};
                c.texts.clear();
                c.wideTexts.clear();
            }
    };
    for (runtime::Game_Event& e : runtime::MapState.events) {
        swap(e.commands);
        swap(e.activePage.commands);
        for (runtime::Data_EventPage& page : e.definition.pages) swap(page.commands);
    }
    for (runtime::Data_MapEvent& e : runtime::MapState.map.events)
        for (runtime::Data_EventPage& page : e.pages) swap(page.commands);
    for (runtime::Data_CommonEvent& e : runtime::CommonEventList) swap(e.commands);
}

}  // namespace demo_frame
