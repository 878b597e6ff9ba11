#include "runtime/data/map_data.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/core/runtime_services.h"
#include "runtime/data/data_file.h"
#include "runtime/data/data_message.h"
#include "runtime/data/game_path.h"

namespace runtime {

namespace {

constexpr std::int32_t kMapHeaderSize = 20;
constexpr char kMapMagic[5] = {'N', 'i', 's', 'k', 'M'};
constexpr std::int32_t kMapMagicOffset = 10;
constexpr std::int32_t kMapTextFlagOffset = 16;
constexpr std::int32_t kNoTileData = -1;

// Smallest file forms of an event (skipped bytes, id, empty name, position,
// page count, extra-byte count, end byte) and of a page (skipped byte,
// graphic, display and condition bytes and operands, an empty route, the
// command and option counts, end byte).
constexpr std::int64_t kMinEventBytes = 1 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 1;
constexpr std::int64_t kMinPageBytes = 1 + 4 + 4 + 4 + 1 + 4 + 16 + 16 + 10 + 4 + 4 + 1;

void ClearMap(Data_Map& map) {
    std::fill(map.headArea.begin(), map.headArea.end(), 0);
    map.headArea.resize(kMapHeadAreaSize, 0);
    map.info = InitMapInfo();
    map.layers.clear();
    map.events.clear();
}

void ReportNotAMap(const std::string& name) {
    ShowDataMessageBox(
        FormatUIText(u"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。", name.c_str()),
        TranslateUIText(u"マップ移動エラー"), DataMessageButtons::Ok);
}

// The layers' size, when the file can back it: width and height not
// negative, and the cells either held by the bytes left or, without tile
// data, within the fixed bound.
bool LayersFit(const Data_MapInfo& info, bool tileData) {
    if (info.width < 0 || info.height < 0 || info.width > kMaxMapSide || info.height > kMaxMapSide) {
        return DataCountFits(-1, 1);
    }
    const std::int64_t cells = static_cast<std::int64_t>(info.width) * info.height;
    if (tileData) return DataCountFits(cells, 3 * 4);
    if (cells > kMaxMapCellsWithoutTileData) return DataCountFits(-1, 1);
    return true;
}

}  // namespace

Data_MapInfo InitMapInfo() { return Data_MapInfo(); }
Data_EventPage InitEventPage() { return Data_EventPage(); }
Data_MapEvent InitMapEvent() { return Data_MapEvent(); }

Data_Map InitMap() {
    Data_Map map;
    ResetMapLayers(map);
    return map;
}

void ResetMapLayers(Data_Map& map) {
    const std::size_t width = map.info.width > 0 ? static_cast<std::size_t>(map.info.width) : 0;
    const std::size_t height = map.info.height > 0 ? static_cast<std::size_t>(map.info.height) : 0;
    map.layers.assign(3, std::vector<std::vector<std::int32_t>>(width, std::vector<std::int32_t>(height, kEmptyMapCell)));
}

int FindMapEventIndex(const Data_Map& map, std::int32_t id) {
    for (std::size_t i = 0; i < map.events.size(); ++i) {
        if (map.events[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

bool ReadMapInfo(Data_MapInfo& info) {
    info.text = ReadDataText();
    info.tileSet = ReadDataInt();
    info.width = ReadDataInt();
    info.height = ReadDataInt();
    info.eventCount = ReadDataInt();
    return !gDataFileReader.failed;
}

bool ReadEventPageGraphic(Data_EventPage& page) {
    page.graphicNumber = ReadDataInt();
    page.graphicName = ReadDataText();
    page.direction = ReadDataByte();
    page.pattern = ReadDataByte();
    page.opacity = ReadDataByte();
    page.blendMode = ReadDataByte();
    return !gDataFileReader.failed;
}

bool ReadMapEvent(Data_MapEvent& event) {
    SkipData(4);
    event.id = ReadDataInt();
    event.name = ReadDataText();
    event.x = ReadDataInt();
    event.y = ReadDataInt();
    event.pageCount = ReadDataInt();
    ReadDataBytes(ReadDataInt(), event.extraBytes);
    return !gDataFileReader.failed;
}

bool ReadEventPage(Data_EventPage& page) {
    SkipData(1);
    ReadEventPageGraphic(page);
    page.startTrigger = ReadDataByte();
    for (std::uint8_t& op : page.conditionOperators) op = ReadDataByte();
    for (std::int32_t& left : page.conditionLeft) left = ReadDataInt();
    for (std::int32_t& right : page.conditionRight) right = ReadDataInt();
    ReadMoveRoute(page.moveRoute, false);
    page.commandCount = ReadDataInt();
    // The interpreter stops at the end line; a page without commands gets one.
    if (!ReadCommandList(page.commands, page.commandCount)) return false;
    // The option list never shrinks below its three defaults.
    if (ReadGrowingBytes(page.optionBytes) < 0) return false;
    SkipData(1);
    return !gDataFileReader.failed;
}

bool LoadMapFile(Data_Map& map, const std::string& name) {
    // The name comes from game data: it must stay inside the game folder.
    std::string relative;
    const bool safe = ResolveGamePathUtf8(name, relative) == GamePathError::None;
    const std::string path = GameDataRoot + (safe ? relative : name);
    if (!safe || !ReadWholeDataFile(path)) {
        const std::string message = name.empty()
                                        ? std::string(TranslateUIText(u"マップファイル名が設定されていないマップに移動しようとしました。"))
                                        : FormatUIText(u"マップファイル %s がありません", (GameDataRoot + name).c_str());
        ShowDataMessageBox(message, TranslateUIText(u"読み込みエラー"), DataMessageButtons::OkCancel);
        return false;
    }
    ScopedDataFile file;
    return ReadMapImage(map, name);
}

bool ReadMapImage(Data_Map& map, const std::string& name) {
    ClearMap(map);
    DataFileReader& reader = gDataFileReader;
    if (reader.image.size() < static_cast<std::size_t>(kMapHeaderSize)) {
        ReportNotAMap(name);
        return false;
    }
    std::uint8_t* image = reader.image.data();
    const std::uint8_t seeds[3] = {image[0], image[3], image[9]};
    std::uint8_t check = image[2];
    const bool anySeed = seeds[0] || seeds[1] || seeds[2];
    if (std::memcmp(image + kMapMagicOffset, kMapMagic, sizeof(kMapMagic)) != 0) {
        UnscrambleDataFile(image, kMapHeaderSize, static_cast<std::int32_t>(reader.image.size()), 3, seeds, kNoCheck,
                           nullptr, name);
    }
    reader.utf8 = image[kMapTextFlagOffset] == 'U' ? 1 : 0;
    reader.position = kMapHeaderSize;

    ReadDataInt();
    const std::uint8_t format = ReadDataByte();
    if (format != 'e' && format != 'f') {
        ReportNotAMap(name);
        return false;
    }

    bool ok = ReadMapInfo(map.info);
    if (ok) {
        // The int that says "no tile data" is consumed; any other is the first cell.
        bool tileData = true;
        if (reader.Left() >= 4) {
            tileData = ReadDataInt() != kNoTileData;
            if (tileData) reader.position -= 4;
        }
        ok = LayersFit(map.info, tileData);
        if (ok) ResetMapLayers(map);
        if (ok && tileData) {
            for (auto& layer : map.layers) {
                for (auto& column : layer) {
                    for (std::int32_t& cell : column) cell = ReadDataInt();
                }
            }
        }
    }
    ok = ok && DataCountFits(map.info.eventCount, kMinEventBytes);
    for (std::int32_t e = 0; ok && e < map.info.eventCount; ++e) {
        map.events.emplace_back();
        Data_MapEvent& event = map.events.back();
        SkipData(1);
        ok = ReadMapEvent(event) && DataCountFits(event.pageCount, kMinPageBytes);
        for (std::int32_t p = 0; ok && p < event.pageCount; ++p) {
            if (p > 0) event.pages.emplace_back();
            ok = ReadEventPage(event.pages.back());
        }
        SkipData(1);
        // Insertion by id; equal ids keep file order.
        for (std::size_t i = map.events.size() - 1; i > 0 && map.events[i].id < map.events[i - 1].id; --i) {
            std::swap(map.events[i], map.events[i - 1]);
        }
    }
    SkipData(1);

    if (reader.failed) {
        // A file that ends early or holds counts it cannot back. A scrambled
        // one cannot carry a true check byte: the damage rule ends the
        // program; a plain one is refused as no map.
        if (anySeed) ReportDamagedDataFile(name);
        ClearMap(map);
        ReportNotAMap(name);
        return false;
    }
    if (anySeed) {
        UnscrambleDataFile(image, kMapHeaderSize, reader.position, 0, nullptr, kCheckSum, &check, name);
    }
    return true;
}

void AssignMapEvent(Data_MapEvent& dest, const Data_MapEvent& source) { dest = source; }

Data_EventPage MoveConstructMapEventRecord(Data_EventPage& source) {
    Data_EventPage moved = std::move(source);
    DestroyEventPage(source);
    return moved;
}

Data_MapEvent MoveMapEventDef(Data_MapEvent& source) {
    Data_MapEvent moved = std::move(source);
    DestroyMapEvent(source);
    return moved;
}

void DestroyMapInfo(Data_MapInfo& info) {
    std::string().swap(info.text);
    std::u16string().swap(info.wideText);
}

void DestroyEventPageGraphic(Data_EventPage& page) {
    std::string().swap(page.graphicName);
    std::u16string().swap(page.wideGraphicName);
}

void DestroyEventPage(Data_EventPage& page) {
    DestroyEventPageGraphic(page);
    DestroyMoveRoute(page.moveRoute);
    std::vector<Data_EventCommand>().swap(page.commands);
    std::vector<std::uint8_t>().swap(page.optionBytes);
}

void ReleaseMapEventBase(Data_MapEvent& event) {
    std::string().swap(event.name);
    std::u16string().swap(event.wideName);
    std::vector<std::uint8_t>().swap(event.extraBytes);
}

void DestroyMapEvent(Data_MapEvent& event) {
    ReleaseMapEventBase(event);
    std::vector<Data_EventPage>().swap(event.pages);
}

}  // namespace runtime
