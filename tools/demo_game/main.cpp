// Writes a small game folder: Game.dat (a title, 640 x 480), the tileset
// file and a tileset image drawn here, a map with a few events, the common
// events and the three databases, as loose files.
//
//   demo_game OUTPUT_FOLDER
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "writers/database_writer.h"
#include "writers/game_dat_writer.h"
#include "writers/game_data_writer.h"
#include "writers/png_file_writer.h"

namespace {

namespace fs = std::filesystem;

bool Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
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

writers::GameDatSpec GameDat() {
    writers::GameDatSpec spec;
    for (int i = 0; i < 35; ++i) spec.bytes.push_back(static_cast<std::int8_t>(i == 0 ? 32 : i == 17 ? 1 : 0));
    for (int i = 0; i < 13; ++i) spec.texts.push_back("");
    spec.texts[0] = "デモゲーム";
    spec.shorts.assign(22, 0);
    spec.shorts[16] = 640;
    spec.shorts[17] = 480;
    spec.shorts[18] = 314;
    spec.built = "1.0";
    return spec;
}

writers::TileSetFile TileSets() {
    writers::TileSet t;
    t.name = "デモ";
    for (int i = 0; i < 32; ++i) t.imageNames.push_back(i == 0 ? "MapChip/demo_tiles.png" : "");
    t.tags.assign(64, 0);
    t.attributes.assign(64, 0);
    writers::TileSetFile file;
    file.tileSets = {t};
    return file;
}

writers::MapFile Map() {
    writers::MapFile map;
    map.width = 20;
    map.height = 15;
    map.cells.assign(3u * 20u * 15u, 0);
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 15; ++y) map.cells[static_cast<std::size_t>(x * 15 + y)] = (x + y) % 4 == 0 ? 100001 : 100000;
    for (int id = 0; id < 3; ++id) {
        writers::MapEvent e;
        e.id = id;
        e.name = "イベント" + std::to_string(id);
        e.x = 3 + id * 4;
        e.y = 5;
        writers::EventPage page;
        writers::EventCommand message;
        message.arguments = {101};
        message.texts = {"こんにちは " + std::to_string(id)};
        page.commands = {message, writers::EventCommand()};
        e.pages = {page, page};
        map.events.push_back(e);
    }
    return map;
}

writers::CommonEventFile CommonEvents() {
    writers::CommonEventFile file;
    file.spec.kindLetter = 'C';
    for (int id = 0; id < 2; ++id) {
        writers::CommonEvent e;
        e.id = id;
        e.name = "共通" + std::to_string(id);
        file.events.push_back(e);
    }
    return file;
}

writers::DataBaseSpec DataBase(const std::string& typeName) {
    writers::DataBaseSpec spec;
    writers::DBTypeSpec type;
    type.codes = {1000, 2000};
    type.records = {{{10}, {"一"}}, {{20}, {"二"}}};
    // The runtime looks into the first types of every database.
    spec.types = {type, type, type, type};
    writers::DBTypeInfoSpec info;
    info.typeName = typeName;
    info.itemNames = {"数", "名前"};
    info.dataNames = {"a", "b"};
    info.itemBytes = {0, 0};
    info.itemTexts = {"", ""};
    info.itemTextLists = {{}, {}};
    info.itemIntLists = {{}, {}};
    info.itemDefaults = {0, 0};
    spec.infos = {info, info, info, info};
    return spec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: demo_game OUTPUT_FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path data = root / "Data";
    bool ok = Write(data / "BasicData" / "Game.dat", writers::BuildGameDat(GameDat()));
    ok = ok && Write(data / "BasicData" / "TileSetData.dat", writers::BuildTileSetFile(TileSets()));
    ok = ok && WriteTilesetPng(data / "MapChip" / "demo_tiles.png");
    ok = ok && Write(data / "MapData" / "Demo.mps", writers::BuildMapFile(Map()));
    ok = ok && Write(data / "BasicData" / "CommonEvent.dat", writers::BuildCommonEventFile(CommonEvents()));
    for (const char* name : {"DataBase", "CDataBase", "SysDataBase"}) {
        const writers::DataBaseSpec db = DataBase(name);
        ok = ok && Write(data / "BasicData" / (std::string(name) + ".dat"), writers::BuildDBDat(db));
        ok = ok && Write(data / "BasicData" / (std::string(name) + ".project"), writers::BuildDBProject(db));
    }
    if (!ok) {
        std::fprintf(stderr, "demo_game: cannot write into %s\n", root.c_str());
        return 1;
    }
    std::printf("demo_game: wrote %s\n", data.c_str());
    return 0;
}
