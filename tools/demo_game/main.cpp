// Writes a small game folder: Game.dat (a title, 640 x 480), the tileset
// file and a tileset image drawn here, a walled map of four screens with
// events of every kind, the common
// events (a title that runs by itself) and the three databases (the system database in the layout a new
// game starts from), as loose files.
//
//   demo_game OUTPUT_FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "chip_sets.h"
#include "feature_scenes.h"
#include "picture_images.h"
#include "window_images.h"
#include "writers/database_writer.h"
#include "writers/game_dat_writer.h"
#include "writers/game_data_writer.h"
#include "writers/png_file_writer.h"
#include "writers/wave_writer.h"

namespace {

namespace fs = std::filesystem;
using demo_game::Command;
using demo_game::DemoEvent;

// The title's common event and the variable that ends it (variable 1).
constexpr int kTitleEvent = 2;
constexpr std::int32_t kTitleVariable = 2000001;
// The save screen the title's Continue calls (scenes_saves.cpp).
constexpr int kSaveScreenEvent = 14;

bool Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The demo's sounds, made here: a tune of eight notes that loops (BGM), a
// soft wind (BGS) and a chime (SE), 16-bit mono at 22,050 Hz; and the same
// tune as a standard MIDI file for the MIDI option.
constexpr std::uint32_t kSoundRate = 22050;
constexpr int kTuneNotes[8] = {60, 64, 67, 72, 71, 67, 64, 62};  // MIDI note numbers

double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

std::vector<std::uint8_t> PcmBytes(const std::vector<double>& samples) {
    std::vector<std::uint8_t> bytes;
    for (double v : samples) {
        const auto s = static_cast<std::int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767.0));
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    return bytes;
}

// A note with a short attack and a falling tail, a little of its octave added.
void AddNote(std::vector<double>& out, double frequency, double seconds, double level) {
    const auto count = static_cast<std::size_t>(seconds * kSoundRate);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSoundRate;
        const double envelope = std::fmin(1.0, t / 0.01) * std::exp(-3.0 * t / seconds);
        const double phase = 2.0 * M_PI * frequency * t;
        out.push_back(level * envelope * (std::sin(phase) + 0.25 * std::sin(2.0 * phase)));
    }
}

std::vector<std::uint8_t> TuneWave() {
    std::vector<double> samples;
    for (int note : kTuneNotes) AddNote(samples, NoteFrequency(note), 0.25, 0.4);
    return writers::WritePcmWave(1, kSoundRate, 16, PcmBytes(samples));
}

std::vector<std::uint8_t> WindWave() {
    // Noise through a slow one-pole filter, swelling and falling once over
    // two seconds so the loop joins without a click.
    std::vector<double> samples;
    std::uint32_t seed = 12345;
    double low = 0.0;
    const std::size_t count = 2 * kSoundRate;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        low += 0.02 * (white - low);
        const double swell = 0.6 + 0.4 * std::sin(2.0 * M_PI * static_cast<double>(i) / count);
        samples.push_back(1.5 * low * swell);
    }
    return writers::WritePcmWave(1, kSoundRate, 16, PcmBytes(samples));
}

std::vector<std::uint8_t> ChimeWave() {
    std::vector<double> samples;
    AddNote(samples, NoteFrequency(84), 0.3, 0.5);
    return writers::WritePcmWave(1, kSoundRate, 16, PcmBytes(samples));
}

// Format 0, one track, 96 ticks a quarter note at the default tempo: the
// tune's notes an eighth each.
std::vector<std::uint8_t> TuneMidi() {
    std::vector<std::uint8_t> track = {0x00, 0xC0, 0x00};  // piano
    for (int note : kTuneNotes) {
        const auto n = static_cast<std::uint8_t>(note);
        // On at once, off an eighth later.
        const std::uint8_t events[] = {0x00, 0x90, n, 0x60, 0x30, 0x80, n, 0x40};
        track.insert(track.end(), events, events + sizeof events);
    }
    const std::uint8_t end[] = {0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), end, end + sizeof end);
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const auto length = static_cast<std::uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<std::uint8_t>(length >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// Eight tiles a row of 32 x 32 pixels: grass, water, sand, stone and more,
// each with a darker border.
bool WriteTilesetPng(const fs::path& path) {
    constexpr int kW = 256, kH = 256, kTile = 32;
    static const unsigned char colours[8][3] = {{64, 160, 64},  {40, 90, 200},  {220, 200, 120}, {120, 120, 120},
                                               {90, 60, 30},   {200, 60, 60},  {240, 240, 240}, {20, 20, 20}};
    writers::PngSpec png;
    png.Width = kW;
    png.Height = kH;
    png.ColorType = 6;
    png.Samples.resize(static_cast<std::size_t>(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int tile = (y / kTile * (kW / kTile) + x / kTile) % 8;
            const bool edge = x % kTile == 0 || y % kTile == 0;
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * kW + x) * 4];
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint16_t>(edge ? colours[tile][c] / 2 : colours[tile][c]);
            p[3] = 255;
        }
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    return !bytes.empty() && Write(path, bytes);
}

// A square picture of `size` pixels filled by `shade`(x, y) with full alpha.
bool WriteShadedPng(const fs::path& path, int width, int height,
                    const std::function<void(int, int, std::uint16_t*)>& shade) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = 6;
    png.Samples.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * width + x) * 4];
            shade(x, y, p);
            p[3] = 255;
        }
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    return !bytes.empty() && Write(path, bytes);
}

// Three icons of 24 pixels (a red disc, a green diamond, a blue square) with
// the list file that names them, and a face sheet of 2 x 2 faces of 48
// pixels for the cut-out images of messages.
bool WriteIconsAndFaces(const fs::path& data) {
    constexpr int kIcon = 24, kFace = 48;
    bool ok = true;
    const char* names[3] = {"icon0001.png", "icon0002.png", "icon0003.png"};
    for (int i = 0; i < 3; ++i) {
        ok = ok && WriteShadedPng(data / "BasicData" / names[i], kIcon, kIcon, [i](int x, int y, std::uint16_t* p) {
            const int dx = x - kIcon / 2, dy = y - kIcon / 2;
            const bool inside = i == 0 ? dx * dx + dy * dy < 100 : i == 1 ? std::abs(dx) + std::abs(dy) < 11
                                                                          : std::abs(dx) < 9 && std::abs(dy) < 9;
            const std::uint16_t on = inside ? 230 : 40;
            p[0] = i == 0 ? on : 40;
            p[1] = i == 1 ? on : 40;
            p[2] = i == 2 ? on : 40;
        });
    }
    const std::string list = "icon0001.png\r\nicon0002.png\r\nicon0003.png\r\n";
    ok = ok && Write(data / "BasicData" / "EncodedIconList.xxxxx", std::vector<std::uint8_t>(list.begin(), list.end()));
    ok = ok && WriteShadedPng(data / "Picture" / "demo_faces.png", 2 * kFace, 2 * kFace,
                              [](int x, int y, std::uint16_t* p) {
                                  const int face = y / kFace * 2 + x / kFace;
                                  const int fx = x % kFace - kFace / 2, fy = y % kFace - kFace / 2;
                                  const bool eye = (std::abs(fx + 10) < 4 || std::abs(fx - 10) < 4) &&
                                                   std::abs(fy + 8) < 4;
                                  const bool mouth = std::abs(fx) < 12 && std::abs(fy - 12) < 2 + face;
                                  const bool head = fx * fx + fy * fy < 22 * 22;
                                  const std::uint16_t skin = static_cast<std::uint16_t>(200 - face * 30);
                                  p[0] = eye || mouth ? 30 : head ? 250 : 60;
                                  p[1] = eye || mouth ? 30 : head ? skin : 60;
                                  p[2] = eye || mouth ? 30 : head ? 150 : 90;
                              });
    return ok;
}

// An autotile picture: `frames` frames of 32 pixels side by side, five tile
// rows of 32, each 16 x 16 piece coloured from `colour` by its tile row,
// its frame and its quarter, with a darker edge, so a frame drawn from it
// shows which piece each quarter took.
bool WriteAutotilePng(const fs::path& path, int frames, const unsigned char colour[3]) {
    constexpr int kTile = 32, kPiece = 16;
    writers::PngSpec png;
    png.Width = frames * kTile;
    png.Height = 5 * kTile;
    png.ColorType = 6;
    png.Samples.resize(static_cast<std::size_t>(png.Width) * png.Height * 4);
    for (int y = 0; y < png.Height; ++y)
        for (int x = 0; x < png.Width; ++x) {
            const int row = y / kTile, frame = x / kTile;
            const int quarter = (x % kTile) / kPiece + 2 * ((y % kTile) / kPiece);
            const bool edge = x % kPiece == 0 || y % kPiece == 0;
            const int shade = 40 + row * 30 + frame * 12 + quarter * 5;
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * png.Width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const int v = colour[c] * shade / 160;
                p[c] = static_cast<std::uint16_t>(std::min(255, edge ? v / 2 : v));
            }
            p[3] = 255;
        }
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    return !bytes.empty() && Write(path, bytes);
}

writers::GameDatSpec GameDat(bool midi, bool tall) {
    writers::GameDatSpec spec;
    // 32-pixel tiles, 60 frames a second, UTF-8 texts; a MIDI BGM needs the
    // MIDI player. Byte 19 is 0: the game, its sounds and its movie wait
    // while another window has the focus, as most players want.
    for (int i = 0; i < 35; ++i)
        spec.bytes.push_back(static_cast<std::int8_t>(i == 0 ? 32 : i == 4 ? 60 : i == 17 ? 1 : 0));
    if (midi) spec.bytes[3] = 1;
    spec.bytes[2] = 8;  // the player walks in eight directions
    // F5's permission (the frame-skip key), as a game writes it. Loading the
    // file turns it off again at every title entry, so F5 stays unused.
    spec.bytes[23] = 1;
    spec.bytes[5] = 1;  // characters cast the shadow graphic
    // Smooth drawing: what is drawn scaled (pictures, a zoomed map) is
    // filtered on the devices, unless the picture filter switch asks for
    // sharp pixels; the map itself is drawn unscaled and stays sharp.
    spec.bytes[18] = 1;
    if (tall) {
        // Figures drawn in eight directions with five patterns, a body two
        // half-tile rows tall, steps of half a tile: a tall body keeps a
        // figure out of the row in front of another.
        spec.bytes[1] = 8;
        spec.bytes[7] = 5;
        spec.bytes[9] = 1;
    } else {
        // Four directions, three patterns, whole-tile steps: every figure
        // stands on a tile of its own, and the decision key reaches the
        // figure one tile ahead (or across a counter).
        spec.bytes[8] = 1;
    }
    for (int i = 0; i < 13; ++i) spec.texts.push_back("");
    spec.texts[0] = "デモゲーム";
    spec.texts[7] = demo_game::kPlayerChipSet;
    spec.shorts.assign(22, 0);
    // The pixel speeds of move speeds 0 to 6, the player's row and the other
    // characters' row: 1, 2, 4 ... 64 quarter pixels a frame.
    for (int speed = 0; speed <= 6; ++speed) spec.shorts[1 + 2 * speed] = spec.shorts[2 + 2 * speed] = 1 << speed;
    spec.shorts[16] = 640;
    spec.shorts[17] = 480;
    spec.shorts[18] = 314;
    spec.built = "1.0";
    return spec;
}

writers::TileSetFile TileSets() {
    writers::TileSet t;
    t.name = "デモ";
    for (int i = 0; i < 32; ++i) t.imageNames.push_back("");
    t.imageNames[0] = "MapChip/demo_tiles.png";
    // Autotile 1 is water with four frames, autotile 2 a path.
    t.imageNames[1] = "MapChip/demo_water.png";
    t.imageNames[2] = "MapChip/demo_path.png";
    t.tags.assign(64, 0);
    t.attributes.assign(64, 0);
    // Basic chip n is tile number 32 + n: 1 a wall, 2 a counter, 3 a bush
    // (drawn sunk at the feet), 4 an overhead tile; the bush carries tag 1.
    t.attributes[33] = 0xF;
    t.attributes[34] = 0x80 | 0xF;
    t.attributes[35] = 0x40;
    t.attributes[36] = 0x10;
    // 5 a post drawn among the characters, 6 a roof drawn above them.
    t.attributes[37] = 0x100;
    t.attributes[38] = 0x10;
    t.tags[35] = 1;
    // Autotile 1, the water, is walked round, not through.
    t.attributes[1] = 0xF;
    writers::TileSetFile file;
    file.tileSets = {t};
    return file;
}

// The stored value of autotile `a` at a cell of `inside`: per quarter the
// tile row of its shape (0 inside, 1 an edge across, 2 an edge along, 3 an
// outer corner, 4 an inner corner), from the quarter's neighbours.
std::int32_t AutotileValue(int a, int x, int y, const std::function<bool(int, int)>& inside) {
    std::int32_t digits = 0;
    for (int q = 0; q < 4; ++q) {
        const int dx = q % 2 == 0 ? -1 : 1, dy = q < 2 ? -1 : 1;
        const bool across = inside(x + dx, y), along = inside(x, y + dy), diagonal = inside(x + dx, y + dy);
        const int digit = !across && !along ? 3 : across && !along ? 1 : !across ? 2 : diagonal ? 0 : 4;
        digits = digits * 10 + digit;
    }
    return (a + 1) * 100000 + digits;
}

// A gap in the start map's ground below its first screen, beside the left
// wall: no tile on any layer, so the panorama behind the map shows there.
void CutSkyGap(writers::MapFile& map) {
    for (int x = 1; x <= 6; ++x)
        for (int y = 18; y <= 26; ++y)
            for (int layer = 0; layer < 3; ++layer)
                map.cells[static_cast<std::size_t>((layer * map.width + x) * map.height + y)] = 100000;
}

// The start map: 40 x 30 tiles, four screens, walled on its edges. The view
// at the start shows its top-left screen: grass under a wall, a counter, a
// bush, a pond, a path, posts, an overhead tile and a roof. Further on lie a
// walled room with a counter and a shopkeeper behind it, bushes, an overhead
// arch, a wall to walk around, and events of every trigger: solid ones
// (drawn) and passive ones (nothing drawn), one that approaches the player,
// one that wanders and one that walks a route of setting commands.
writers::MapFile Map() {
    constexpr int kW = 40, kH = 30;
    writers::MapFile map;
    map.width = kW;
    map.height = kH;
    map.cells.assign(3u * kW * kH, 100000);
    auto cell = [&map](int layer, int x, int y) -> std::int32_t& {
        return map.cells[static_cast<std::size_t>((layer * kW + x) * kH + y)];
    };
    // Layer 0: grass; walls along the edges (the first screen's left edge
    // is the map's own), a counter, a bush and a pond of water missing one
    // corner, so its edge has every shape.
    for (int x = 0; x < kW; ++x)
        for (int y = 0; y < kH; ++y)
            cell(0, x, y) = y == 0 || y == kH - 1 || x == kW - 1 || (x == 0 && y >= 15) ? 1 : 0;
    cell(0, 10, 3) = 2;
    cell(0, 5, 10) = 3;
    auto pond = [](int x, int y) { return x >= 12 && x <= 17 && y >= 6 && y <= 11 && !(x == 17 && y == 6); };
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 15; ++y)
            if (pond(x, y)) cell(0, x, y) = AutotileValue(1, x, y, pond);
    // The room: walls from (24, 4) to (34, 12), doors at (29, 12) and
    // (24, 8), a counter across it with the shopkeeper behind.
    for (int x = 24; x <= 34; ++x)
        for (int y = 4; y <= 12; ++y)
            if ((x == 24 || x == 34 || y == 4 || y == 12) && !(x == 29 && y == 12) && !(x == 24 && y == 8))
                cell(0, x, y) = 1;
    for (int x = 26; x <= 32; ++x) cell(0, x, 7) = 2;
    // A wall to walk around, bushes and an overhead arch.
    for (int x = 8; x <= 16; ++x) cell(0, x, 20) = 1;
    for (int x = 21; x <= 23; ++x)
        for (int y = 16; y <= 18; ++y) cell(0, x, y) = 3;
    // Layer 1: a path and two posts drawn among the characters.
    auto path = [](int x, int y) { return (y == 12 && x >= 1 && x <= 10) || (x == 2 && y >= 9 && y <= 12); };
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 15; ++y)
            if (path(x, y)) cell(1, x, y) = AutotileValue(2, x, y, path);
    cell(1, 3, 8) = 5;
    cell(1, 9, 8) = 5;
    // Layer 2: the overhead tile, a roof above the characters and the arch.
    cell(2, 8, 8) = 4;
    for (int x = 6; x <= 9; ++x) cell(2, x, 2) = 6;
    for (int x = 26; x <= 28; ++x) cell(2, x, 20) = 4;
    // The first screen's three message events, nothing drawn.
    for (int id = 0; id < 3; ++id)
        map.events.push_back(DemoEvent(id, 3 + id * 4, 5, "", 0, 0, {}, "こんにちは " + std::to_string(id)));
    // The drawn events each show another of the chip sets: the shopkeeper
    // the plain person (a test lays the hat over it), the signpost the
    // single picture, and the walkers kinds 2, 1 and 0. The game draws
    // characters in four directions with three patterns (Game.dat), so the
    // walkers' chip sets are of that layout; the others are written for
    // the tests.
    const std::string person = demo_game::kPersonChipSet;
    map.events.push_back(DemoEvent(3, 29, 6, person, 0, 0, {}, "いらっしゃいませ"));  // across the counter
    map.events.push_back(DemoEvent(4, 21, 10, "CharaChip/demo_sign$.png", 3, 0, {}, "こんにちは"));  // touched
    map.events.push_back(DemoEvent(5, 30, 16, "", 4));                               // a passive trap
    map.events.push_back(DemoEvent(6, 20, 24, "", 3));                               // a floor switch
    // Runs by itself once variable 0 is 1 (nothing sets it yet), so it
    // never holds the player for good.
    map.events.push_back(DemoEvent(7, 37, 27, "", 1));
    map.events.back().pages[0].conditionOperators[0] = 0x21;
    map.events.back().pages[0].conditionLeft[0] = 2000000;
    map.events.back().pages[0].conditionRight[0] = 1;
    map.events.push_back(DemoEvent(8, 37, 2, "", 2));                                // runs beside the player
    map.events.push_back(DemoEvent(9, 12, 24, "CharaChip/demo_four_p3_kind2TX.png", 0, 3));  // approaches the player
    map.events.push_back(DemoEvent(10, 32, 24, "CharaChip/demo_four_p3_kind1T.png", 0, 2));  // wanders
    // Walks back and forth, slower and half seen one way, through things
    // and pausing the other way.
    auto move = [](std::uint8_t code, std::vector<std::int32_t> arguments = {}) {
        return writers::MoveCommand{code, std::move(arguments), ""};
    };
    map.events.push_back(DemoEvent(11, 22, 27, "CharaChip/demo_four_p3_kind0.png", 0, 1,
                                   {move(29, {2}), move(45, {128}), move(38), move(2), move(2), move(2), move(47, {30}),
                                    move(29, {4}), move(45, {255}), move(39), move(1), move(1), move(1), move(47, {30})}));
    CutSkyGap(map);
    // The records signpost, beside the first screen: talking to it writes
    // the changeable database's type 0 to CSV/records.csv, reads back the
    // edited copy CSV/edited.csv (a spreadsheet may change it), puts record
    // 0's number into variable 3, copies record 0 over record 3, inserts a
    // record at 1 and writes the result to CSV/after.csv.
    map.events.push_back(DemoEvent(12, 22, 8, "CharaChip/demo_sign$.png", 0));
    {
        const auto line = [](std::vector<std::int32_t> arguments, std::vector<std::string> texts = {}) {
            writers::EventCommand c;
            c.arguments = std::move(arguments);
            c.texts = std::move(texts);
            return c;
        };
        map.events.back().pages[0].commands = {line({251, 0, 0, 0, 0x1000, 100}, {"CSV/records.csv"}),
                                               line({251, 0, 0, 0, 0x0000, 100}, {"CSV/edited.csv"}),
                                               line({250, 0, 0, 0, 0x1000, 2000003}),
                                               line({252, 0, 3, 0, 0x2000, 0}),
                                               line({252, 0, 1, 0, 0x0000, 1}),
                                               line({251, 0, 0, 0, 0x1000, 100}, {"CSV/after.csv"}),
                                               writers::EventCommand()};
    }
    // Beside it a person, who becomes a signpost while the number read back
    // is 100 or more (the shipped copy says 120).
    map.events.push_back(DemoEvent(13, 22, 6, person, 0));
    map.events.back().pages.push_back(map.events.back().pages[0]);
    map.events.back().pages[1].graphicName = "CharaChip/demo_sign$.png";
    map.events.back().pages[1].conditionOperators[0] = 0x11;  // variable 3 >= 100
    map.events.back().pages[1].conditionLeft[0] = 2000003;
    map.events.back().pages[1].conditionRight[0] = 100;
    // A stone to pick up (nothing drawn) where the player touches it: a
    // white flash, a message, and the stone is gone.
    map.events.push_back(DemoEvent(14, 15, 3, "", 3));
    map.events.back().pages[0].commands = {Command({151, (1 << 24) | 0xC8C8C8, 20}),
                                           Command({101}, 0, {"光る石を拾った"}), Command({173, -1, 0}),
                                           writers::EventCommand()};
    return map;
}

// A second map, 10 x 8 tiles, that loops both ways.
writers::MapFile LoopingMap() {
    writers::MapFile map;
    map.width = 10;
    map.height = 8;
    map.cells.assign(3u * 10u * 8u, 100000);
    for (int x = 0; x < 10; ++x) map.cells[static_cast<std::size_t>(x * 8 + 4)] = 3;
    return map;
}

// The title: runs by itself while variable 1 is 0, over the start map, to
// a tune of its own. A black tone hides the map for a frame, which is
// captured; a dim tone then shows it half seen while the capture fades
// away (the title fades in). A message shows the game's name with the
// choice of a new game, a saved game or the end: a new game sets variable 1 (the title
// is not run again) and transfers the player to the start, the screen
// fading to black and in again on the map at its own tone, with the map's
// tune; Continue opens the save screen; the end quits. Variable 1 is
// watched in test play.
writers::CommonEvent TitleEvent() {
    writers::CommonEvent e;
    e.id = kTitleEvent;
    e.name = "タイトル";
    e.startCondition = 0x21;  // runs by itself while the variable equals the value
    e.conditionVariable = kTitleVariable;
    e.conditionValue = 0;
    e.commands = {
        // The choices' sounds (system variables 17-19, sound effects by
        // number): the chime decides, a tick moves the cursor, two falling
        // notes cancel.
        Command({121, 9000017, 0, 0, 0x0C}),
        Command({121, 9000018, 1, 0, 0x0C}),
        Command({121, 9000019, 2, 0, 0x0C}),
        Command({140, 0x2000000, 0, 0, 0, 0, 0, 0}, 0, {"BGM/demo_title.wav"}),  // its own tune, by name
        Command({151, 0x000000, -1}),  // black at once
        Command({106}, 0, {"ValWatch:ON=" + std::to_string(kTitleVariable)}),
        Command({160, -1, 40}),  // a plain fade of 40 frames
        Command({180, 1}),       // one black frame drawn
        Command({161}),          // and captured
        demo_game::TitleBannerShow(),
        Command({151, 0x282828, -1}),
        Command({162}),
        Command({180, 40}),
        // The name in colour 2 with an icon, and a ruby line that counts the
        // days: variable 1 is still 0 while the title shows.
        Command({101}, 0, {"\\c[2]デモゲーム\\c[0] \\i[1]\n\\r[冒険,ぼうけん]の\\c[4]\\v[1]\\c[0]日目"}),
        Command({102, 0x13}, 0, {"New game", "Continue", "Quit"}),  // three rows, no cancel
        Command({401, 2}),
        Command({121, kTitleVariable, 1, 0, 0x0C}, 1),
        Command({180, 1}, 1),                   // the windows gone, so the screen is captured
        Command({130, -1, 9, 7, -1, 0x20}, 1),  // to the start, fading out and in
        Command({140, 0, 30}, 1),                // the map's tune again
        Command({151, 0x646464, 0}, 1),
        Command({401, 3}),
        Command({210, 500000 + kSaveScreenEvent, 0}, 1),  // the save screen lists the slots and loads one
        Command({401, 4}),
        Command({175}, 1),
        Command({499}),
        writers::EventCommand(),
    };
    return e;
}

writers::CommonEventFile CommonEvents(bool title) {
    writers::CommonEventFile file;
    file.spec.kindLetter = 'C';
    for (int id = 0; id < kTitleEvent; ++id) {
        writers::CommonEvent e;
        e.id = id;
        e.name = "共通" + std::to_string(id);
        file.events.push_back(e);
    }
    if (title) file.events.push_back(TitleEvent());
    return file;
}

// One item of a database type: its name and kind (1000 numeric, 2000 text).
struct Item {
    const char* name;
    std::int32_t code;
};

// A type of `count` records, numeric items 0 and text items empty unless
// `fill` sets them; data names `prefix` followed by the record number.
writers::DBTypeSpec Type(const std::vector<Item>& items, int count,
                         const std::function<void(int, writers::DBRecordSpec&)>& fill = nullptr) {
    writers::DBTypeSpec type;
    // Item codes name their slot: 1000 + n is numeric slot n, 2000 + n text slot n.
    std::int32_t numeric = 0, text = 0;
    for (const Item& item : items) type.codes.push_back(item.code < 2000 ? 1000 + numeric++ : 2000 + text++);
    for (int d = 0; d < count; ++d) {
        writers::DBRecordSpec record;
        for (const Item& item : items) {
            if (item.code < 2000) record.ints.push_back(0);
            else record.texts.push_back("");
        }
        if (fill) fill(d, record);
        type.records.push_back(record);
    }
    return type;
}

writers::DBTypeInfoSpec Info(const std::string& typeName, const std::vector<Item>& items, int count,
                             const std::string& prefix) {
    writers::DBTypeInfoSpec info;
    info.typeName = typeName;
    for (const Item& item : items) {
        info.itemNames.push_back(item.name);
        info.itemBytes.push_back(0);
        info.itemTexts.push_back("");
        info.itemTextLists.push_back({});
        info.itemIntLists.push_back({});
        info.itemDefaults.push_back(0);
    }
    for (int d = 0; d < count; ++d) info.dataNames.push_back(prefix + std::to_string(d));
    return info;
}

// The user and changeable databases: four small types of a number and a
// name, their records named data0 and data1.
writers::DataBaseSpec DataBase(const std::string& typeName) {
    const std::vector<Item> items = {{"数", 1000}, {"名前", 2000}};
    writers::DataBaseSpec spec;
    writers::DBTypeSpec type = Type(items, 2, [](int d, writers::DBRecordSpec& r) {
        r.ints = {10 * (d + 1)};
        r.texts = {d == 0 ? "一" : "二"};
    });
    for (int t = 0; t < 4; ++t) {
        spec.types.push_back(type);
        spec.infos.push_back(Info(typeName, items, 2, "data"));
    }
    return spec;
}

// The second map's panorama settings text, four lines: the sky by a path
// whose backslash is stored as the text's backslash marker, which only the
// unexpansion of text codes turns back; speeds 4 and -2 eighths of a pixel
// a frame; no parallax.
std::string SecondMapPanoramaText() { return std::string("Picture\x01\x02\x01" "demo_sky.png\r\n4\r\n-2\r\n0"); }

// The edited copy of the changeable database's type 0 the records event
// reads back: record 0's number raised to 120, and a third record.
std::string EditedRecords() {
    return "\xEF\xBB\xBF\"数\",\"名前\",\r\n120,\"一\",\r\n20,\"二\",\r\n30,\"三\",\r\n";
}

// The system database in the layout the runtime reads: 0 the maps, 1-3 the
// sounds (BGM, BGS, SE; the loader adds ten spare records to each), 4-6 the
// names of the string variables, system strings and system variables, 7 the
// places (record 0: where a new game starts), 8 and 9 further lists, 10 the
// window images, 11 a further list, 12 the text
// colours (16), 13 the panoramas, and 14-23
// the normal variables and the nine spare variable sets, one record each.
writers::DataBaseSpec SystemDataBase(bool midi) {
    writers::DataBaseSpec spec;
    auto add = [&spec](const std::string& name, const std::vector<Item>& items, int count, const std::string& prefix,
                       const std::function<void(int, writers::DBRecordSpec&)>& fill = nullptr) {
        spec.types.push_back(Type(items, count, fill));
        spec.infos.push_back(Info(name, items, count, prefix));
    };
    add("マップ",
        {{"ファイル", 2000}, {"BGM", 1000}, {"BGS", 1000}, {"ループ", 1000}, {"遠景", 1000},
         {"BGMファイル", 2000}, {"BGSファイル", 2000}, {"遠景設定", 2000}},
        4, "デモマップ", [](int d, writers::DBRecordSpec& r) {
            // Map 0 plays the first BGM and BGS over panorama 0; map 1
            // loops both ways, leaves the BGM playing, stops the BGS and
            // names its panorama by a settings text.
            r.texts[0] = d == 0 ? "MapData/Demo.mps" : "MapData/Loop.mps";
            r.ints = d == 0 ? std::vector<std::int32_t>{0, 0, 0, 0} : std::vector<std::int32_t>{-2, -1, 3, -3};
            if (d == 1) r.texts[3] = SecondMapPanoramaText();
            // Map 2, the night map of the doorway: the wind alone, no panorama.
            if (d == 2) r.texts[0] = "MapData/Night.mps";
            if (d == 2) r.ints = {-1, 0, 0, -1};
            // Map 3, the gallery drawn from whole images: the tune goes on,
            // the wind stops, no panorama.
            if (d == 3) r.texts[0] = demo_game::GalleryMapFile();
            if (d == 3) r.ints = {-2, -1, 0, -1};
        });
    const std::vector<Item> sound = {{"ファイル", 2000}, {"音量", 1000}, {"速度", 1000}, {"開始", 1000}};
    const std::string firstSound[3] = {midi ? "BGM/demo_theme.mid" : "BGM/demo_theme.wav", "BGS/demo_wind.wav",
                                       "SE/demo_chime.wav"};
    for (int kind = 0; kind < 3; ++kind) {
        const char* name = kind == 0 ? "BGM" : kind == 1 ? "BGS" : "SE";
        add(name, sound, 3, name, [&](int d, writers::DBRecordSpec& r) {
            r.ints = {100, 100, 0};
            if (d == 0) r.texts[0] = firstSound[kind];
            // The choice window's cursor and cancel sounds.
            if (kind == 2 && d > 0) r.texts[0] = d == 1 ? demo_game::kCursorSound : demo_game::kCancelSound;
        });
    }
    const std::vector<Item> name = {{"メモ", 2000}};
    add("文字列変数", name, 5, "文字列");
    add("システム文字列", name, 5, "システム文字列");
    add("システム変数", name, 10, "システム変数");
    // Place 1: the shop, where the signpost sends the player.
    add("場所", {{"マップ", 1000}, {"X", 1000}, {"Y", 1000}}, 2, "開始位置",
        [](int d, writers::DBRecordSpec& r) { r.ints = d == 0 ? std::vector<std::int32_t>{0, 9, 7} : std::vector<std::int32_t>{0, 29, 10}; });
    const std::vector<Item> file = {{"ファイル", 2000}};
    for (const char* list : {"移動", "影"})
        add(list, file, 1, list, [list](int, writers::DBRecordSpec& r) {
            // Shadow 0, the one every character casts by default.
            if (std::string(list) == "影") r.texts[0] = demo_game::kShadowGraphic;
        });
    // The window images: the page cursor, the choice frame, the choice cursor.
    add("ウィンドウ画像", {{"ファイル", 2000}, {"縦分割数", 1000}}, 3, "ウィンドウ", [](int d, writers::DBRecordSpec& r) {
        const char* names[3] = {demo_game::kPageCursor, demo_game::kChoiceFrame, demo_game::kChoiceCursor};
        r.texts[0] = names[d];
        r.ints = {d == 0 ? demo_game::kPageCursorFrames : d == 2 ? demo_game::kChoiceCursorFrames : 1};
    });
    // The transition rules: data 0 the spiral the rule transition wipes by.
    add("画面切替", file, 1, "画面切替",
        [](int, writers::DBRecordSpec& r) { r.texts[0] = demo_game::RuleImageFile(); });
    // The text colours of messages: colour 0 white, then a palette; ruby
    // takes colour 13. The typed name and its cursor take colour 10: light,
    // so that the field reads over the map's path and grass.
    static const int kColours[16][3] = {
        {255, 255, 255}, {255, 80, 80},   {80, 255, 80},   {100, 160, 255}, {255, 255, 80},  {255, 80, 255},
        {80, 255, 255},  {160, 160, 160}, {255, 160, 60},  {190, 120, 255}, {255, 240, 170}, {0, 0, 0},
        {255, 200, 200}, {255, 230, 150}, {200, 255, 200}, {200, 220, 255}};
    add("文字色", {{"R", 1000}, {"G", 1000}, {"B", 1000}}, 16, "色", [](int d, writers::DBRecordSpec& r) {
        r.ints = {kColours[d][0], kColours[d][1], kColours[d][2]};
    });
    // Image 0 the sky behind the start map (a pixel a frame to the left,
    // half the map's movement), image 1 the mist a fog number shows.
    add("遠景", {{"ファイル", 2000}, {"速度X", 1000}, {"速度Y", 1000}, {"視差", 1000}}, 2, "遠景",
        [](int d, writers::DBRecordSpec& r) {
            r.texts[0] = d == 0 ? "Picture/demo_sky.png" : "Picture/demo_mist.png";
            r.ints = d == 0 ? std::vector<std::int32_t>{-8, 0, 2} : std::vector<std::int32_t>{4, 2, 0};
        });
    const std::vector<Item> value = {{"値", 1000}};
    add("変数", value, 100, "変数");
    for (int set = 1; set <= 9; ++set) add("予備変数" + std::to_string(set), value, 10, "予備");
    return spec;
}

}  // namespace

int main(int argc, char** argv) {
    // --midi: the BGM is the tune as a MIDI file, played by the synthesiser.
    // --no-title: no title runs; the game opens on its start map (for the
    // tests that look at the map from the first frame).
    // --tall: the same game with tall bodies, half-tile steps and figures
    // drawn in eight directions with five patterns.
    // --window-size-step: F4 steps the window size, which the demo leaves
    // off (for the presentation bench at twice the size).
    // --list-scenes: after writing, one line "scene EVENT_ID X Y" for each
    // event of the start map a player meets: one started by Return or by
    // the hero's touch that runs commands or shows a figure (the test that
    // docs/demo.md names every scene with where it stands reads them).
    bool midi = false, title = true, tall = false, sizeStep = false, listScenes = false;
    int arg = 1;
    for (; arg < argc - 1; ++arg) {
        if (std::strcmp(argv[arg], "--midi") == 0) midi = true;
        else if (std::strcmp(argv[arg], "--no-title") == 0) title = false;
        else if (std::strcmp(argv[arg], "--tall") == 0) tall = true;
        else if (std::strcmp(argv[arg], "--window-size-step") == 0) sizeStep = true;
        else if (std::strcmp(argv[arg], "--list-scenes") == 0) listScenes = true;
        else break;
    }
    if (argc < 2 || arg != argc - 1) {
        std::fprintf(stderr, "usage: demo_game [--midi] [--no-title] [--tall] [--window-size-step] [--list-scenes] "
                             "OUTPUT_FOLDER\n");
        return 2;
    }
    demo_game::TallFigures = tall;
    const fs::path root = argv[argc - 1];
    const fs::path data = root / "Data";
    writers::GameDatSpec gameDat = GameDat(midi, tall);
    if (sizeStep) gameDat.bytes[22] = 1;
    bool ok = Write(data / "BasicData" / "Game.dat", writers::BuildGameDat(gameDat));
    ok = ok && Write(data / "BasicData" / "TileSetData.dat", writers::BuildTileSetFile(TileSets()));
    ok = ok && WriteTilesetPng(data / "MapChip" / "demo_tiles.png");
    static const unsigned char kWater[3] = {60, 120, 255}, kPath[3] = {230, 190, 110};
    ok = ok && WriteAutotilePng(data / "MapChip" / "demo_water.png", 4, kWater);
    ok = ok && WriteAutotilePng(data / "MapChip" / "demo_path.png", 1, kPath);
    for (const demo_game::ChipSetFile& chipSet : demo_game::ChipSets(tall)) ok = ok && Write(data / chipSet.name, chipSet.bytes);
    writers::MapFile start = Map();
    writers::CommonEventFile common = CommonEvents(title);
    demo_game::Scenes scenes{start, common.events, data, title};
    ok = ok && demo_game::AddFeatureScenes(scenes);
    demo_game::NumberCommonEvents(common.events);
    ok = ok && Write(data / "MapData" / "Demo.mps", writers::BuildMapFile(start));
    ok = ok && Write(data / "MapData" / "Loop.mps", writers::BuildMapFile(LoopingMap()));
    ok = ok && Write(data / "BasicData" / "CommonEvent.dat", writers::BuildCommonEventFile(common));
    ok = ok && WriteIconsAndFaces(data);
    ok = ok && demo_game::WritePictureImages(data);
    for (const demo_game::WindowFile& f : demo_game::WindowFiles()) ok = ok && Write(data / f.name, f.bytes);
    // The sky: larger than the screen, bands of blue with soft clouds; the
    // mist: screen-sized grey veils.
    ok = ok && WriteShadedPng(data / "Picture" / "demo_sky.png", 800, 600, [](int x, int y, std::uint16_t* p) {
        const double cloud = 0.5 + 0.25 * std::sin(x * 0.0314159 * 2) * std::sin(y * 0.0209440 * 3) +
                             0.25 * std::sin((x + 2 * y) * 0.0157080);
        const int lift = cloud > 0.7 ? static_cast<int>((cloud - 0.7) * 400) : 0;
        p[0] = static_cast<std::uint16_t>(std::min(255, 90 + lift + y / 12));
        p[1] = static_cast<std::uint16_t>(std::min(255, 140 + lift + y / 12));
        p[2] = static_cast<std::uint16_t>(std::min(255, 220 + lift / 4));
    });
    ok = ok && WriteShadedPng(data / "Picture" / "demo_mist.png", 640, 480, [](int x, int y, std::uint16_t* p) {
        const int v = 150 + static_cast<int>(60 * std::sin(x * 0.0196350) * std::cos(y * 0.0261799));
        p[0] = p[1] = p[2] = static_cast<std::uint16_t>(v);
    });
    ok = ok && Write(data / "BGM" / (midi ? "demo_theme.mid" : "demo_theme.wav"), midi ? TuneMidi() : TuneWave());
    ok = ok && Write(data / "BGS" / "demo_wind.wav", WindWave());
    ok = ok && Write(data / "SE" / "demo_chime.wav", ChimeWave());
    for (const char* name : {"DataBase", "CDataBase", "SysDataBase"}) {
        const writers::DataBaseSpec db = std::string(name) == "SysDataBase" ? SystemDataBase(midi) : DataBase(name);
        ok = ok && Write(data / "BasicData" / (std::string(name) + ".dat"), writers::BuildDBDat(db));
        ok = ok && Write(data / "BasicData" / (std::string(name) + ".project"), writers::BuildDBProject(db));
    }
    const std::string edited = EditedRecords();
    ok = ok && Write(root / "CSV" / "edited.csv", std::vector<std::uint8_t>(edited.begin(), edited.end()));
    if (!ok) {
        std::fprintf(stderr, "demo_game: cannot write into %s\n", root.c_str());
        return 1;
    }
    std::printf("demo_game: wrote %s\n", data.c_str());
    if (listScenes) {
        // Triggers 0 (Return) and 3 (the hero's touch); a list of more than
        // its closing command runs something.
        const auto met = [](const writers::EventPage& p) {
            return (p.startTrigger == 0 || p.startTrigger == 3) && (p.commands.size() > 1 || !p.graphicName.empty());
        };
        for (const writers::MapEvent& e : start.events)
            if (std::any_of(e.pages.begin(), e.pages.end(), met)) std::printf("scene %d %d %d\n", e.id, e.x, e.y);
    }
    return 0;
}
