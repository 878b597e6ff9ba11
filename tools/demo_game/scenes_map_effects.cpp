// The demo's scenes of the map commands, in the start map's bottom-right
// corner: a pond that a signpost bridges by changing its water into path
// auto-tiles, a watchman who pans the camera to the far corner and back, a
// villager tinted and shaken, a companion who joins and follows (the
// line-up stored first) and a post that restores the line-up, so she
// leaves; the zoomed cut-scene and the spotlight are common event 15, which
// the watchman's pan ends with.
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

#include "feature_scenes.h"
#include "chip_sets.h"
#include "writers/png_file_writer.h"

namespace demo_game {

namespace {

constexpr int kPondLeft = 34, kPondTop = 19, kPondRight = 38, kPondBottom = 22;
constexpr int kBridgeX = 36;
constexpr int kCutSceneEvent = 15;
constexpr const char* kSpotImage = "Picture/demo_spot.png";
// System variable 66, the panorama number, and the variable that keeps it
// while the spotlight's cave is dark.
constexpr std::int32_t kPanoramaNumber = 9000066, kSavedPanorama = 2000052;
constexpr const char* kCompanion = "CharaChip/demo_four_p3_kind0.png";
// A range of character codes that holds every character: the party, the
// player, this event and every map event id. The ends are read as values,
// and a number from 1,000,000 up names a variable, so the top end is the
// largest plain number (an end of 2,147,483,646 would read a variable, 0,
// and leave every map event above id 0 outside the range).
constexpr std::int32_t kEveryCharacterLow = -2147483647, kEveryCharacterHigh = 999999;

bool InPond(int x, int y) { return x >= kPondLeft && x <= kPondRight && y >= kPondTop && y <= kPondBottom; }

// The stored value of auto-tile number `tile` at (x, y) of a region, with
// the shape the tile change computes: one digit a quarter from its
// vertical, horizontal and diagonal neighbours.
std::int32_t AutoTileCell(int tile, int x, int y, const std::function<bool(int, int)>& inside) {
    std::int32_t shape = 0;
    for (int q = 0; q < 4; ++q) {
        const int dx = q % 2 == 0 ? -1 : 1, dy = q < 2 ? -1 : 1;
        const bool v = inside(x, y + dy), h = inside(x + dx, y), d = inside(x + dx, y + dy);
        shape = shape * 10 + (v && h ? (d ? 4 : 3) : v ? 1 : h ? 2 : 0);
    }
    return (tile + 1) * 100000 + shape;
}

// The spotlight's mask image: a black disc (0 lets drawing through) on white.
bool WriteSpotImage(const std::filesystem::path& data) {
    constexpr int kSize = 200;
    writers::PngSpec png;
    png.Width = png.Height = kSize;
    png.ColorType = 2;
    png.Samples.resize(static_cast<std::size_t>(kSize) * kSize * 3);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double r = std::hypot(x - kSize / 2.0, y - kSize / 2.0);
            const std::uint16_t v = r < kSize / 2.0 - 4 ? 0 : 255;
            for (int c = 0; c < 3; ++c) png.Samples[(static_cast<std::size_t>(y) * kSize + x) * 3 + c] = v;
        }
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    if (bytes.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories((data / kSpotImage).parent_path(), ec);
    std::FILE* f = std::fopen((data / kSpotImage).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

writers::CommonEvent CutScene() {
    writers::CommonEvent e;
    e.id = kCutSceneEvent;
    e.name = "ズームと照明";
    e.commands = {
        // The map zooms in on the screen's centre and out again.
        Command({290, 0x02, 30, 0, 0, 320, 240, 200}),
        Command({180, 60}),
        Command({290, 0x02, 30, 0, 0, 320, 240, 100}),
        Command({180, 30}),
        // A spotlight: the mask filled (nothing drawn), the disc cut into it,
        // the tiles and every character drawn through it; then all back.
        // The sky behind the map goes (panorama -1) for the cave, so
        // nothing but black lies outside the lit disc; the panorama it had
        // comes back afterwards.
        Command({121, kSavedPanorama, kPanoramaNumber, 0, 0x08}),
        Command({121, kPanoramaNumber, -1, 0, 0x0C}),
        Command({290, 0x43}),
        Command({290, 0x53, 0, 0, 0, 320, 240, 1}, 0, {kSpotImage}),
        Command({290, 0x93}),
        Command({290, 0x73, 0, kEveryCharacterLow, kEveryCharacterHigh}),
        Command({101}, 0, {"暗い洞窟の中を照らした"}),
        Command({290, 0x83, 0, kEveryCharacterLow, kEveryCharacterHigh}),
        Command({290, 0xA3}),
        Command({290, 0x03}),
        Command({121, kPanoramaNumber, kSavedPanorama, 0, 0x08}),
        writers::EventCommand()};
    return e;
}

}  // namespace

bool AddMapEffectScenes(Scenes& scenes) {
    writers::MapFile& map = scenes.startMap;
    auto cell = [&map](int layer, int x, int y) -> std::int32_t& {
        return map.cells[static_cast<std::size_t>((layer * map.width + x) * map.height + y)];
    };
    // The pond: water auto-tiles (tile number 1) with their shapes.
    for (int x = kPondLeft; x <= kPondRight; ++x)
        for (int y = kPondTop; y <= kPondBottom; ++y) cell(0, x, y) = AutoTileCell(1, x, y, InPond);

    // 55: the signpost that lays a path (auto-tile 2) across the pond.
    writers::MapEvent bridge = DemoEvent(55, 37, 18, "CharaChip/demo_sign$.png", 0);
    bridge.pages[0].commands = {Command({242, 1, kBridgeX, kPondTop, 1, kPondBottom - kPondTop + 1, 2}),
                                Command({101}, 0, {"池に橋が架かった"}), writers::EventCommand()};
    // 56: the watchman pans the camera to the map's top-left corner and
    // back to the player, each time waiting, with the display locked.
    writers::MapEvent pan = DemoEvent(56, 32, 21, kPersonChipSet, 0);
    pan.pages[0].commands = {Command({281, 2}),
                             Command({281, 0x150, -20, -15}),
                             Command({180, 30}),
                             Command({281, 0x151}),
                             Command({281, 3}),
                             Command({210, 500000 + kCutSceneEvent, 0}),
                             writers::EventCommand()};
    // 57: a villager who turns red and shakes when spoken to.
    writers::MapEvent villager = DemoEvent(57, 32, 23, kPersonChipSet, 0);
    villager.pages[0].commands = {Command({290, 0x01, 60, -1, 0, 100, -60, -60}),
                                  Command({290, 0x11, 3, -1, 0, 4, 0, 6}),
                                  Command({101}, 0, {"うわっ！"}), writers::EventCommand()};
    // 58: the companion joins: the line-up is stored, she takes position 2
    // and leaves her place on the map; the party follows the player.
    writers::MapEvent companion = DemoEvent(58, 38, 24, kCompanion, 0);
    companion.pages[0].commands = {Command({270, 0x74}), Command({270, 1, 2}, 0, {kCompanion}),
                                   Command({270, 0x94}), Command({101}, 0, {"一緒に行くね"}),
                                   Command({173, -1, 0}), writers::EventCommand()};
    // 59: a post that restores the stored line-up: the companion leaves.
    writers::MapEvent post = DemoEvent(59, 33, 25, "CharaChip/demo_sign$.png", 0);
    post.pages[0].commands = {Command({270, 0x84}), Command({101}, 0, {"仲間と別れた"}), writers::EventCommand()};
    for (writers::MapEvent* e : {&bridge, &pan, &villager, &companion, &post}) map.events.push_back(std::move(*e));
    scenes.commonEvents.push_back(CutScene());
    return WriteSpotImage(scenes.data);
}

}  // namespace demo_game
