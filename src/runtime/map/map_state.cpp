#include "runtime/map/map_state.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/sound_requests.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/data_message.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/save_cursor.h"
#include "runtime/data/text_conversion.h"
#include "runtime/map/character_save.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"

namespace runtime {

Game_MapState MapState;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"MapState", MapState},
};

constexpr std::int32_t kMapSettingsType = 0;
constexpr std::int32_t kBgmByName = -3;
constexpr std::int32_t kNotRegistered = -10;

std::int32_t MapItemCount() { return GetDBItemCount(SystemDB, kMapSettingsType); }
std::int32_t MapItem(std::int32_t map, std::int32_t item) { return GetDBInt(SystemDB, kMapSettingsType, map, item); }

// Loads the map file of map `map`; a map without width or height is
// refused like a damaged file (nothing can stand on it, and every wrap
// divides by its size).
bool LoadMapOf(std::int32_t map, Data_Map& into) {
    const std::string name = GetDBString(SystemDB, kMapSettingsType, map, 0);
    if (!LoadMapFile(into, name)) return false;
    if (into.info.width <= 0 || into.info.height <= 0) {
        ShowDataMessageBox(
            FormatUIText(u"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。", name.c_str()),
            TranslateUIText(u"マップ移動エラー"), DataMessageButtons::Ok);
        return false;
    }
    return true;
}

// The decimal at the start of `text` after white space, saturating at the
// int range; 0 when there is none.
std::int32_t LeadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 32);
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void ApplyPanoramaSetting(std::int32_t map) {
    const std::int32_t items = MapItemCount();
    if (items < 5) return;
    Game_ScreenState& screen = GameScreenState;
    const std::int32_t v = MapItem(map, 4);
    if (v >= -1) {
        screen.panoramaSettings[0] = v;
        return;
    }
    if (v != kBgmByName || items < 8) return;
    const PanoramaText text = ParsePanoramaText(GetDBString(SystemDB, kMapSettingsType, map, 7));
    screen.panoramaImage = text.name;
    screen.panoramaSettings[1] = text.settings[0];
    screen.panoramaSettings[2] = text.settings[1];
    screen.panoramaValue = text.settings[2];
    GameSystemState.panoramaReload = text.name.empty() ? 0 : 1;
    if (text.name.empty()) screen.panoramaSettings[0] = -1;
}

// One of the two sounds of the map: kind 0 the BGM (items 1 and 5), 1 the
// BGS (items 2 and 6).
void PlayMapSound(std::int32_t map, int kind) {
    const std::int32_t numberItem = 1 + kind, nameItem = 5 + kind;
    const std::int32_t b = MapItem(map, numberItem);
    if (b == kBgmByName && MapItemCount() >= nameItem + 1) {
        const std::int32_t number =
            RegisterSoundByName(GetDBString(SystemDB, kMapSettingsType, map, nameItem), kind, 5, 0, 100, 100, 0);
        // A BGS that is already playing by name goes on when the new one
        // cannot be registered.
        const bool keep = number == kNotRegistered && (kind == 0 || CurrentSoundNumber(1) == kBgmByName);
        if (!keep) PlayMapSoundById(kind, number, 5, 0, -1);
        TakeRegisteredVolume(kind);
    } else if (b >= -1) {
        PlayMapSoundById(kind, b, 5, 0, -1);
    }
    StartMapVolumeChange(kind);
}

// The size of a saved map: cells on both sides or on neither (a map of no
// cells is what a state that never loaded one writes), each side within the
// map file reader's bound. A side of 0 beside one of millions would size
// millions of empty columns from a few bytes.
bool SavedMapSizeFits(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0 || width > kMaxMapSide || height > kMaxMapSide) return false;
    return (width == 0) == (height == 0);
}

// A text of the map part, in UTF-8 whatever the save's texts are: every
// byte its count holds but the terminating zero, so a text-code marker's
// zero byte inside does not end it.
bool ReadSaveText(SaveDataCursor& save, std::string& text) {
    if (!save.ReadCountedText(text)) return false;
    if (!save.utf8) text = CodedTextToUtf8(text, GameLocaleName());
    return true;
}


// The system variables' view of the live map.
struct LiveMapPosition : MapPositionAccess {
    bool Loaded() override { return MapState.mapId >= 0; }
    std::int32_t WidthTiles() override { return GetMapWidth(MapState); }
    std::int32_t HeightTiles() override { return GetMapHeight(MapState); }
    bool LoopsX() override { return MapState.loopX != 0; }
    bool LoopsY() override { return MapState.loopY != 0; }
    std::int32_t DisplayX() override { return MapState.displayX; }
    std::int32_t DisplayY() override { return MapState.displayY; }
    void SetDisplayX(std::int32_t x) override { MapState.displayX = x; }
    void SetDisplayY(std::int32_t y) override { MapState.displayY = y; }
} g_liveMapPosition;
[[maybe_unused]] const bool kMapPositionInstalled = (SetMapPositionAccess(&g_liveMapPosition), true);
}  // namespace

std::int32_t GetMapWidth(const Game_MapState& state) { return state.map.info.width; }
std::int32_t GetMapHeight(const Game_MapState& state) { return state.map.info.height; }

void ResetMapState(Game_MapState& state) {
    state.mapId = -1;
    state.displayX = state.displayY = 0;
    state.zoomTargetX = state.zoomStartX = state.zoomTargetY = state.zoomStartY = 0;
    state.zoomTarget = state.zoomStart = state.zoom = 100;
    state.zoomFrames = state.zoomLeft = state.zoomX = state.zoomY = 0;
    state.screenShakeX = state.screenShakeY = 0;
    state.shakePowerX = state.shakeSpeedX = state.shakePowerY = state.shakeSpeedY = 0;
    state.shakeFramesX = state.shakeFramesY = state.shakeSpare = 0;
    state.shakeValueX = state.shakeValueY = state.shakeSignX = state.shakeSignY = 0;
    state.frameCounter = 0;
    state.refreshPending = 0;
    state.events.clear();
    state.parallelCommons.clear();
    state.spareInts.clear();
}

void FreeMapData(Data_Map& map) {
    map.events.clear();
    map.layers.clear();
    DestroyMapInfo(map.info);
}

void FreeMapState(Game_MapState& state) {
    state.eventIdsByName.clear();
    state.tileSets.clear();
    state.spareInts.clear();
    state.parallelCommons.clear();
    state.events.clear();
    state.tileFlagsOriginal.clear();
    state.tileFlags.clear();
    state.tileTags.clear();
    state.autoTileImageNames.clear();
    state.chipImageName.clear();
    FreeMapData(state.map);
}

PanoramaText ParsePanoramaText(const std::string& source) {
    std::string text;
    text.reserve(source.size());
    for (char c : source) {
        if (c != '\r') text.push_back(c);
    }
    PanoramaText result;
    std::size_t lineFeed = text.find('\n');
    result.name = text.substr(0, lineFeed);
    // A missing line feed counts as the start of the text.
    std::size_t start = 0;
    for (std::int32_t& setting : result.settings) {
        start = lineFeed == std::string::npos ? 0 : lineFeed + 1;
        setting = LeadingInt(std::string_view(text).substr(std::min(start, text.size())));
        if (lineFeed != std::string::npos) lineFeed = text.find('\n', lineFeed + 1);
    }
    return result;
}

void SetupMapEvents(Game_MapState& state, std::int32_t mapNumber) {
    state.mapId = mapNumber;
    Data_Map loaded;
    if (!LoadMapOf(mapNumber, loaded)) {
        GameSystemState.SceneState = -1;
        return;
    }
    state.map = std::move(loaded);
    std::int32_t tileSetNumber = state.map.info.tileSet;
    if (state.tileSets.empty()) state.tileSets.emplace_back();
    if (tileSetNumber < 0 || static_cast<std::size_t>(tileSetNumber) >= state.tileSets.size()) {
        // The map names a tileset the game does not have: the default one.
        ShowErrorWindow(false, TranslateUIText(u"タイルセットデータの読み込みに失敗しました"),
                        GetDBString(SystemDB, kMapSettingsType, mapNumber, 0), GetEventLocationText());
        tileSetNumber = 0;
        state.tileSet = Data_TileSet();
    } else {
        state.tileSet = state.tileSets[static_cast<std::size_t>(tileSetNumber)];
    }
    const Data_TileSet& tiles = state.tileSet;
    state.chipImageName = tiles.imageNames.empty() ? std::string() : tiles.imageNames[0];
    state.autoTileImageNames.assign(32, std::string());
    for (std::size_t k = 0; k < 31 && k + 1 < tiles.imageNames.size(); ++k) state.autoTileImageNames[k] = tiles.imageNames[k + 1];
    state.tileFlags = tiles.attributes;
    state.tileFlagsOriginal = state.tileFlags;
    state.tileTags = tiles.tags;
    state.displayX = state.displayY = 0;
    state.refreshPending = 0;
    state.events.clear();
    state.events.reserve(state.map.events.size());
    for (const Data_MapEvent& definition : state.map.events) {
        state.events.push_back(SetupMapEvent(state, mapNumber, definition));
    }
    if (state.parallelCommons.empty()) {
        for (std::size_t i = 0; i < CommonEventList.size(); ++i) {
            const int kind = CommonEventList[i].startCondition & 0x0F;
            if (kind != 2 && kind != 3) continue;
            ParallelCommonEntry entry;
            entry.index = static_cast<std::int32_t>(i);
            RefreshCommonEventTrigger(entry);
            state.parallelCommons.push_back(std::move(entry));
        }
    }
    state.scrollDirX = state.scrollDirY = state.scrollLeftX = state.scrollLeftY = 0;
    state.scrollSpeedX = state.scrollSpeedY = 4;
    ApplyPanoramaSetting(mapNumber);
    const std::int32_t loop = MapItem(mapNumber, 3);
    state.loopX = loop == 1 || loop == 3 ? 1 : 0;
    state.loopY = loop == 2 || loop == 3 ? 1 : 0;
    state.eventIdsByName.clear();
    for (const Data_MapEvent& definition : state.map.events) state.eventIdsByName[definition.name] = definition.id;
}

void LoadMapData(Game_MapState& state, std::int32_t mapNumber) {
    state.mapId = mapNumber;
    Data_Map loaded;
    if (!LoadMapOf(mapNumber, loaded)) {
        GameSystemState.SceneState = -1;
        return;
    }
    // The layers as the file has them: a map resized since the save keeps
    // to its own size, so no lookup runs past its layers.
    state.map.layers = std::move(loaded.layers);
    state.map.info.width = loaded.info.width;
    state.map.info.height = loaded.info.height;
}

void PlayMapMusic(Game_MapState& state) {
    PlayMapSound(state.mapId, 0);
    PlayMapSound(state.mapId, 1);
}

bool RestoreMapEventsFromSave(Game_MapState& state, bool reload) {
    SaveDataCursor& save = gSaveDataCursor;
    const std::int32_t version = save.formatVersion;
    std::int32_t mapNumber = 0;
    if (!save.ReadInt(mapNumber)) return false;
    state.mapId = mapNumber;
    if (reload) SetupMapEvents(state, mapNumber);
    if (!save.ReadInt(state.displayX) || !save.ReadInt(state.displayY)) return false;
    if (version >= 105) {
        std::int32_t w = 0, h = 0, marker = 0;
        if (!save.ReadInt(w) || !save.ReadInt(h)) return false;
        // Refused before anything is sized by it: the save counts as damaged.
        if (!SavedMapSizeFits(w, h)) return save.CountFits(-1, 1);
        if (!save.ReadInt(marker)) return false;
        const std::int64_t cells = static_cast<std::int64_t>(w) * h;
        if (marker == -1) {
            // The layers come from the map file (the frame driver reloads
            // them). A map file with tile data may be larger than one
            // without, so a larger size is kept; but the layers are only
            // sized until then within the bound of a map file without tile
            // data, whose cells no bytes back either.
            state.map.info.width = w;
            state.map.info.height = h;
            if (cells > kMaxMapCellsWithoutTileData) {
                state.map.layers.clear();
            } else {
                ResetMapLayers(state.map);
            }
            GameSystemState.mapTilesFromFile = 1;
        } else {
            // No flag: the int read was the first tile value (no tile is
            // negative), or, for a map of no cells, the next item. The three
            // layers' values must all be there.
            save.position -= 4;
            if (!save.CountFits(cells, 3 * 4)) return false;
            state.map.info.width = w;
            state.map.info.height = h;
            state.map.layers.assign(3, std::vector<std::vector<std::int32_t>>(
                                           static_cast<std::size_t>(w), std::vector<std::int32_t>(static_cast<std::size_t>(h))));
            for (auto& layer : state.map.layers) {
                for (auto& column : layer) {
                    for (std::int32_t& value : column) {
                        if (!save.ReadInt(value)) return false;
                    }
                }
            }
            GameSystemState.mapTilesFromFile = 0;
        }
    }
    if (!ReadSaveText(save, state.chipImageName)) return false;
    const std::size_t names = version < 115 ? 7 : version < 138 ? 15 : 31;
    state.autoTileImageNames.resize(32);
    for (std::size_t k = 0; k < names; ++k) {
        if (!ReadSaveText(save, state.autoTileImageNames[k])) return false;
    }
    std::int32_t count = 0;
    if (!save.ReadInt(count)) return false;
    const std::int64_t width = version <= 99 ? 1 : 4;
    if (!save.CountFits(count, width)) return false;
    state.tileFlags.assign(static_cast<std::size_t>(count), 0);
    for (std::int32_t& flag : state.tileFlags) {
        if (version <= 99) {
            std::uint8_t b = 0;
            if (!save.ReadByte(b)) return false;
            flag = b;
        } else if (!save.ReadInt(flag)) {
            return false;
        }
    }
    if (version < 138 && state.tileFlags.size() > 16) {
        state.tileFlags.insert(state.tileFlags.begin() + 16, 16, 0);
    }
    std::int32_t eventCount = 0;
    if (!save.ReadInt(eventCount)) return false;
    if (!save.CountFits(eventCount, kMinCharacterSaveBytes)) return false;
    if (state.events.size() < static_cast<std::size_t>(eventCount)) {
        if (reload) {
            ShowErrorWindow(true,
                            TranslateUIText(u"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
                            TranslateUIText(u"安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
                            TranslateUIText(u"このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
        }
        state.events.resize(static_cast<std::size_t>(eventCount));
    }
    for (std::int32_t i = 0; i < eventCount; ++i) {
        if (!ReadCharacterSave(state.events[static_cast<std::size_t>(i)])) return false;
    }
    if (version >= 114) {
        std::int32_t* zoomValues[] = {&state.zoomTargetX, &state.zoomStartX, &state.zoomTargetY, &state.zoomStartY,
                                      &state.zoomTarget,  &state.zoomStart,  &state.zoomFrames,  &state.zoomLeft,
                                      &state.zoomX,       &state.zoomY,      &state.zoom};
        for (std::int32_t* value : zoomValues) {
            if (!save.ReadInt(*value)) return false;
        }
    }
    if (!save.ReadInt(count) || !save.CountFits(count, 4)) return false;
    state.spareInts.assign(static_cast<std::size_t>(count), 0);
    for (std::int32_t& value : state.spareInts) {
        if (!save.ReadInt(value)) return false;
    }
    if (version < 115) {
        const std::int32_t number = state.map.info.tileSet;
        if (number >= 0 && static_cast<std::size_t>(number) < state.tileSets.size()) {
            state.tileSet = state.tileSets[static_cast<std::size_t>(number)];
        }
        state.tileFlags = state.tileSet.attributes;
    }
    return true;
}

}  // namespace runtime
