// Map files: a map's info, its three tile layers and its events with their
// pages. The records are also the working copies the map scene keeps of the
// current map.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/data/event_command.h"

namespace runtime {

struct Data_MapInfo {
    std::string text = TranslateUIText(u"なし");
    std::u16string wideText;
    std::int32_t tileSet = 0;
    std::int32_t width = 20;
    std::int32_t height = 15;
    std::int32_t eventCount = 0;
};

struct Data_EventPage {
    std::int32_t graphicNumber = -1;
    std::string graphicName;
    std::u16string wideGraphicName;
    // Display bytes: direction, pattern, opacity, blend mode.
    std::uint8_t direction = 2;
    std::uint8_t pattern = 1;
    std::uint8_t opacity = 255;
    std::uint8_t blendMode = 0;
    std::uint8_t startTrigger = 0;
    std::uint8_t conditionOperators[4] = {0x20, 0x20, 0x20, 0x20};
    std::int32_t conditionLeft[4] = {0, 0, 0, 0};
    std::int32_t conditionRight[4] = {0, 0, 0, 0};
    Data_MoveRoute moveRoute{{0, 3, 3, 3, 3, 2}, {}};
    std::int32_t commandCount = 0;  // as read
    std::vector<Data_EventCommand> commands{Data_EventCommand()};
    // Entries 1 and 2 are the reach of a page with start trigger 4.
    std::vector<std::uint8_t> optionBytes{0, 0, 0};
};

struct Data_MapEvent {
    std::int32_t id = -1;
    std::string name;
    std::u16string wideName;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t pageCount = 1;  // as read
    std::vector<std::uint8_t> extraBytes;
    std::vector<Data_EventPage> pages{Data_EventPage()};
};

inline constexpr std::size_t kMapHeadAreaSize = 5120;
inline constexpr std::int32_t kEmptyMapCell = 100000;

// The largest map the map file reader takes. Each column is a list of its
// own, even when the map has no height: the sides are bounded so that empty
// columns cannot be asked for by the billion. A map whose file holds no tile
// data still gets its layers; their size is then not backed by bytes of the
// file, so its cells are bounded too (a 2048 x 2048 map at most). The save
// readers keep to the same bounds.
inline constexpr std::int32_t kMaxMapSide = 65536;
inline constexpr std::int64_t kMaxMapCellsWithoutTileData = std::int64_t{2048} * 2048;

struct Data_Map {
    std::vector<std::uint8_t> headArea = std::vector<std::uint8_t>(kMapHeadAreaSize, 0);
    Data_MapInfo info;
    // layers[layer][x][y]
    std::vector<std::vector<std::vector<std::int32_t>>> layers;
    std::vector<Data_MapEvent> events;  // ascending id; equal ids in file order
};

Data_MapInfo InitMapInfo();
Data_EventPage InitEventPage();
Data_MapEvent InitMapEvent();
Data_Map InitMap();

// Exactly three layers of width x height cells, every cell 100000. A
// negative width or height gives empty layers.
void ResetMapLayers(Data_Map& map);
// The index of the first event with that id, or -1.
int FindMapEventIndex(const Data_Map& map, std::int32_t id);
// Loads the map file `name` (from game data; resolved inside the game folder)
// at GameDataRoot + name. False, with a message box, when the file is
// missing or not a map; a damaged scrambled file ends the program.
bool LoadMapFile(Data_Map& map, const std::string& name);

// The reading of LoadMapFile over the file image already in the data-file
// cursor (the caller frees it).
bool ReadMapImage(Data_Map& map, const std::string& name);

// Record readers at the data-file cursor; false when the cursor failed.
bool ReadMapInfo(Data_MapInfo& info);
bool ReadEventPageGraphic(Data_EventPage& page);
bool ReadMapEvent(Data_MapEvent& event);
bool ReadEventPage(Data_EventPage& page);

void AssignMapEvent(Data_MapEvent& dest, const Data_MapEvent& source);
// Member-wise moves; the source is left empty (no lists, no texts).
Data_EventPage MoveConstructMapEventRecord(Data_EventPage& source);
Data_MapEvent MoveMapEventDef(Data_MapEvent& source);
void DestroyMapInfo(Data_MapInfo& info);
void DestroyEventPage(Data_EventPage& page);
void DestroyEventPageGraphic(Data_EventPage& page);
void DestroyMapEvent(Data_MapEvent& event);
void ReleaseMapEventBase(Data_MapEvent& event);

}  // namespace runtime
