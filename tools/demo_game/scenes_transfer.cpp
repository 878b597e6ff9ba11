// The demo's scenes of transfers, sounds and doors: a doorway beside the
// first screen rings the chime and leads, through a fade out and in, to a
// small second map under a night tint, whose own doorway leads back; a
// signpost sends the player to the shop, a place registered in the system
// database; and the title's own tune, played by file name.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "feature_scenes.h"
#include "writers/wave_writer.h"

namespace demo_game {

namespace {

namespace fs = std::filesystem;

// Map event ids (25-29 are this feature's) and the maps and place they name:
// map 0 the start map, map 2 the night map (system database type 0), place
// 1 the shop (type 7).
constexpr int kDoorEvent = 25;
constexpr int kShopSignEvent = 26;
constexpr int kNightDoorEvent = 27;
constexpr std::int32_t kStartMap = 0;
constexpr std::int32_t kNightMap = 2;
constexpr std::int32_t kShopPlace = 1;

bool WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The doorway tile (basic chip 7, nearly black, passable) and the tint of
// the night map: red and green 35, blue 90 of 200 (dark blue).
constexpr std::int32_t kDoorwayChip = 7;
constexpr std::int32_t kNightTone = 90 << 16 | 35 << 8 | 35;
constexpr std::int32_t kNeutralTone = 0x646464;
// The chime, sound effect 0.
constexpr std::int32_t kChime = 0;

// Transfer (code 130) of the player to map `map`, tile (x, y), with a
// transition of `kind` (1 one fade, 2 a fade out and in).
writers::EventCommand TransferTo(std::int32_t map, std::int32_t x, std::int32_t y, std::int32_t kind) {
    return Command({130, -1, x, y, map, kind << 4});
}

// Sound (code 140): play sound effect `n` at once.
writers::EventCommand PlaySe(std::int32_t n) { return Command({140, 2 << 4 | n << 8, 0}); }

// A doorway at (x, y) that the player steps on: the chime, a short plain
// fade chosen, the transfer with a fade out and in, then the tone of the
// map it leads to.
writers::MapEvent Doorway(int id, int x, int y, std::int32_t map, std::int32_t toX, std::int32_t toY,
                          std::int32_t tone) {
    writers::MapEvent door = DemoEvent(id, x, y, "", 3);
    door.pages[0].commands = {PlaySe(kChime), Command({160, -1, 20}), TransferTo(map, toX, toY, 2),
                              Command({151, tone, 0}), writers::EventCommand()};
    return door;
}

// The night map, 20 x 15 tiles: grass inside a wall, scattered bushes and a
// patch of them, and the doorway back to the start map, below where the
// player arrives.
writers::MapFile NightMap() {
    constexpr int kW = 20, kH = 15;
    writers::MapFile map;
    map.width = kW;
    map.height = kH;
    map.cells.assign(3u * kW * kH, 100000);
    auto cell = [&map](int layer, int x, int y) -> std::int32_t& {
        return map.cells[static_cast<std::size_t>((layer * kW + x) * kH + y)];
    };
    for (int x = 0; x < kW; ++x)
        for (int y = 0; y < kH; ++y) {
            const bool edge = x == 0 || y == 0 || x == kW - 1 || y == kH - 1;
            cell(0, x, y) = edge ? 1 : (x * 7 + y * 3) % 11 == 0 ? 3 : 0;
        }
    for (int x = 5; x <= 7; ++x)
        for (int y = 4; y <= 6; ++y) cell(0, x, y) = 3;
    cell(0, 10, 13) = 0;
    cell(1, 10, 13) = kDoorwayChip;
    map.events.push_back(Doorway(kNightDoorEvent, 10, 13, kStartMap, 19, 7, kNeutralTone));
    return map;
}

// The title's tune: a slow arpeggio, an octave under the map's, 16-bit mono
// at 22,050 Hz; it loops.
std::vector<std::uint8_t> TitleTune() {
    constexpr std::uint32_t kRate = 22050;
    constexpr int kNotes[8] = {48, 55, 60, 64, 67, 64, 60, 55};
    constexpr double kPi = 3.14159265358979323846;
    std::vector<std::uint8_t> bytes;
    for (int note : kNotes) {
        const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        const auto count = static_cast<std::size_t>(0.4 * kRate);
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double envelope = std::fmin(1.0, t / 0.02) * std::exp(-2.5 * t / 0.4);
            const double v = 0.45 * envelope * (std::sin(2.0 * kPi * frequency * t) + 0.3 * std::sin(4.0 * kPi * frequency * t));
            const auto s = static_cast<std::int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767.0));
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
        }
    }
    return writers::WritePcmWave(1, kRate, 16, bytes);
}

}  // namespace

bool AddTransferScenes(Scenes& scenes) {
    writers::MapFile& start = scenes.startMap;
    // The doorway to the night map, just right of the first screen, in the
    // player's row at the start.
    const int doorX = 20, doorY = 7;
    start.cells[static_cast<std::size_t>((1 * start.width + doorX) * start.height + doorY)] = kDoorwayChip;
    start.events.push_back(Doorway(kDoorEvent, doorX, doorY, kNightMap, 10, 11, kNightTone));
    // The signpost to the shop: talked to, it sends the player to the
    // registered place with one fade.
    start.events.push_back(DemoEvent(kShopSignEvent, 21, 4, "CharaChip/demo_sign$.png", 0));
    start.events.back().pages[0].commands = {Command({160, -1, 20}), Command({130, -10001, kShopPlace, 0, 0, 1 << 4}),
                                             writers::EventCommand()};
    return WriteBytes(scenes.data / "MapData" / "Night.mps", writers::BuildMapFile(NightMap())) &&
           WriteBytes(scenes.data / "BGM" / "demo_title.wav", TitleTune());
}

}  // namespace demo_game
