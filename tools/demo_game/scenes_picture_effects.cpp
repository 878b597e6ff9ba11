// The demo's scenes of moving pictures and their effects: a glowing orb
// watched by test play (a "PictureWatch:" comment), whose delayed moves
// appear in the debug window as they are queued and as they run, and the
// picture the image filters are seen on, its hues turned and then inverted.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "feature_scenes.h"
#include "writers/png_file_writer.h"

namespace demo_game {

namespace {

namespace fs = std::filesystem;

// Strong colours for the filters: six saturated hue bands across the top
// half, a white-to-black ramp and a checker of primaries below, a bright
// disc over it all. A hue shift turns the bands, a blur softens the checker,
// an invert and the levels show on the ramp.
bool WriteFilterPicture(const fs::path& path) {
    constexpr int kW = 96, kH = 48;
    writers::PngSpec png;
    png.Width = kW;
    png.Height = kH;
    png.ColorType = 2;
    png.Samples.resize(static_cast<std::size_t>(kW) * kH * 3);
    static const std::uint16_t kBands[6][3] = {{255, 0, 0},   {255, 255, 0}, {0, 255, 0},
                                               {0, 255, 255}, {0, 0, 255},   {255, 0, 255}};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * kW + x) * 3];
            const double disc = std::hypot(x - 72.0, y - 24.0);
            if (disc < 10) {
                p[0] = 255, p[1] = 240, p[2] = 200;
            } else if (y < kH / 2) {
                for (int c = 0; c < 3; ++c) p[c] = kBands[x * 6 / kW][c];
            } else if (x < kW / 2) {
                const auto g = static_cast<std::uint16_t>(255 - x * 255 / (kW / 2 - 1));
                p[0] = p[1] = p[2] = g;
            } else {
                const int cell = ((x / 4) + (y / 4)) % 3;
                p[0] = cell == 0 ? 255 : 0, p[1] = cell == 1 ? 255 : 0, p[2] = cell == 2 ? 255 : 0;
            }
        }
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    if (bytes.empty()) return false;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

constexpr std::int32_t kOrbPicture = 36;
constexpr std::int32_t kFilterPicture = 37;

// A picture line of `count` integers: the settings, then parameters 2..
// as given, the rest 0.
writers::EventCommand Picture(std::int32_t settings, std::vector<std::int32_t> parameters, std::size_t count,
                              std::vector<std::string> texts = {}) {
    std::vector<std::int32_t> arguments{150, settings};
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    arguments.resize(count, 0);
    return Command(std::move(arguments), 0, std::move(texts));
}
// A move of picture `number` to (x, y) over `frames`, anchored at its
// centre, after `delay` frames.
writers::EventCommand MoveAfter(std::int32_t number, std::int32_t x, std::int32_t y, std::int32_t frames,
                                std::int32_t delay) {
    //                        2       3       4  5  6  7    8  9  10   11 12 13        14
    return Picture(0x1001, {number, frames, 1, 1, 1, 255, x, y, 100, 0, 0, 0x646464, delay}, 15);
}
// One picture effect of `kind` on picture `number`.
writers::EventCommand Effect(std::int32_t number, std::int32_t kind, std::int32_t frames, std::int32_t a,
                             std::int32_t b = 0, std::int32_t c = 0) {
    return Command({290, kind << 4, frames, number, number, a, b, c});
}

}  // namespace

bool AddPictureEffectScenes(Scenes& scenes) {
    if (!WriteFilterPicture(scenes.data / "Picture" / "demo_filters.png")) return false;
    // The orb: shown, then three moves and the erase given at once with
    // growing delays, so they run one after the other while the event has
    // long ended; test play logs each as it is queued and as it runs.
    writers::MapEvent orb = DemoEvent(35, 36, 8, "CharaChip/demo_sign$.png", 0);
    orb.pages[0].commands = {
        Command({101}, 0, {"光の玉を見張ります。\nテストプレイではデバッグ窓に記録が出ます。"}),
        Command({106}, 0, {"PictureWatch:ON=" + std::to_string(kOrbPicture)}),
        Picture(0x1000, {kOrbPicture, 20, 1, 1, 1, 255, 320, 200, 100, 0, 0, 0x646464}, 14,
                {"Picture/demo_glow.png"}),
        MoveAfter(kOrbPicture, 480, 160, 40, 20),
        MoveAfter(kOrbPicture, 160, 160, 60, 60),
        MoveAfter(kOrbPicture, 320, 200, 40, 120),
        Picture(2, {kOrbPicture, 30, 160}, 5),  // erased over 30 frames, after 160
        writers::EventCommand(),
    };
    scenes.startMap.events.push_back(std::move(orb));
    // The filter picture at twice its size, its hues turned a third of the
    // way round, then inverted, then faded out.
    writers::MapEvent filters = DemoEvent(36, 36, 10, "CharaChip/demo_sign$.png", 0);
    filters.pages[0].commands = {
        Picture(0x1000, {kFilterPicture, 20, 1, 1, 1, 255, 320, 200, 200, 0, 0, 0x646464}, 14,
                {"Picture/demo_filters.png"}),
        Command({101}, 0, {"色の帯の絵です。"}),
        Effect(kFilterPicture, 21, 0, 120),
        Command({101}, 0, {"色相を回しました。"}),
        Effect(kFilterPicture, 24, 0, 0),
        Command({101}, 0, {"色を反転しました。"}),
        Picture(2, {kFilterPicture, 30}, 4),
        Command({180, 30}),
        writers::EventCommand(),
    };
    scenes.startMap.events.push_back(std::move(filters));
    return true;
}

}  // namespace demo_game
