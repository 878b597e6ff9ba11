// Writers of the game data built of event commands: map files,
// CommonEvent.dat, ".common" files and TileSetData.dat, and the move-route
// form shared with save files. Texts are given as UTF-8 and stored in the
// file's form (UTF-8 or a code page); move-command texts are stored as given.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "writers/data_file_writer.h"

namespace writers {

struct MoveCommand {
    std::uint8_t code = 0;
    std::vector<std::int32_t> arguments;
    std::string text;
};

struct MoveRoute {
    std::uint8_t settings[6] = {0, 3, 3, 3, 3, 2};  // settings 0 to 5
    std::vector<MoveCommand> commands;
};

struct EventCommand {
    std::vector<std::int32_t> arguments{0};
    std::uint8_t indent = 0;
    std::vector<std::string> texts;
    bool hasRoute = false;
    MoveRoute route;
};

// The file forms of one command and of a route, appended to `out`.
void WriteEventCommand(DataWriter& out, const EventCommand& command);
void WriteMoveRoute(ByteWriter& out, const MoveRoute& route);

// ---- Map files ----

struct EventPage {
    std::int32_t graphicNumber = -1;
    std::string graphicName;
    std::uint8_t display[4] = {2, 1, 255, 0};  // direction, pattern, opacity, blend mode
    std::uint8_t startTrigger = 0;
    std::uint8_t conditionOperators[4] = {0x20, 0x20, 0x20, 0x20};
    std::int32_t conditionLeft[4] = {0, 0, 0, 0};
    std::int32_t conditionRight[4] = {0, 0, 0, 0};
    MoveRoute route;
    std::vector<EventCommand> commands;
    std::vector<std::uint8_t> optionBytes{0, 0, 0};
};

struct MapEvent {
    std::int32_t id = 0;
    std::string name;
    std::int32_t x = 0, y = 0;
    std::vector<std::uint8_t> extraBytes;
    std::vector<EventPage> pages;
};

struct MapFile {
    bool magic = true;            // "NiskM": the body is stored plain
    std::uint8_t seeds[3] = {0, 0, 0};
    bool utf8 = true;             // text flag "U"
    std::uint32_t codePage = 932; // when not UTF-8
    char format = 'f';            // "e" or "f"
    std::string text;
    std::int32_t tileSet = 0, width = 20, height = 15;
    bool tileData = true;         // false: the int -1 stands for the tile data
    std::vector<std::int32_t> cells;  // 3 x width x height: layer, then x, then y
    std::vector<MapEvent> events;
};

std::vector<std::uint8_t> BuildMapFile(const MapFile& map);

// ---- Common events ----

struct CommonEvent {
    std::int32_t id = 0;
    std::uint8_t startMarker = 1;
    std::uint8_t startCondition = 0x20;
    std::int32_t conditionVariable = 2000000;
    std::int32_t conditionValue = 0;
    std::uint8_t furtherBytes[2] = {0, 0};
    std::string name;
    std::vector<EventCommand> commands{EventCommand()};
    std::vector<std::uint8_t> optionBytes{0};
    std::string memo;  // written when there is at least one option byte
    // The sections: the record ends at the marker of this many sections
    // (0: 0x8E after the memo; 1: tables, 0x8F; 2: self variables, 0x90;
    // 3: section text, 0x91; 4: return values, 0x92).
    int sections = 4;
    std::vector<std::string> textTable;
    std::vector<std::uint8_t> byteTable;
    std::vector<std::vector<std::string>> textListTable;
    std::vector<std::vector<std::int32_t>> intListTable;
    std::vector<std::int32_t> intTable;
    std::int32_t sectionInt = 0;
    std::vector<std::string> selfVariableTexts = std::vector<std::string>(100);
    std::string sectionText;
    std::string returnText;
    std::int32_t returnedSelfVariable = -1;
    // When 0 to 255, written in place of the marker that ends the record.
    int endMarkerOverride = -1;
};

// One record in the common-event form.
void WriteCommonEvent(DataWriter& out, const CommonEvent& event);

struct CommonEventFile {
    DataFileSpec spec;  // kind letter "C"
    std::uint8_t formatByte = 0x90;
    std::uint8_t endByte = 0x90;
    std::vector<CommonEvent> events;
};

std::vector<std::uint8_t> BuildCommonEventFile(const CommonEventFile& file);

// A ".common" file: magic 0x030C386D (UTF-8 texts) or 0x030C386C (code page).
std::vector<std::uint8_t> BuildCommonFile(const std::vector<CommonEvent>& events, bool utf8,
                                          std::uint32_t codePage = 932);

// ---- Tilesets ----

struct TileSet {
    std::string name;
    std::vector<std::string> imageNames;  // as many as the version stores: 8, 16 or 32
    std::uint8_t checkByte = 0xFF;
    std::vector<std::uint8_t> tags;
    std::vector<std::int32_t> attributes;  // bytes in version 1
};

struct TileSetFile {
    DataFileSpec spec;  // kind letter "M"
    int version = 4;    // 1 to 4: format byte 0xCF + version - 1
    std::uint8_t endByte = 0xCF;
    std::vector<TileSet> tileSets;
};

std::vector<std::uint8_t> BuildTileSetFile(const TileSetFile& file);

}  // namespace writers
