#include "runtime/interpreter/file_system_command.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/map/map_state.h"
#include "runtime/map/tilemap.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/graphics/screen_save.h"

namespace runtime {

namespace {

// The full name of a game-folder name, or empty after the path report
// (in test play) when the name could leave the game folder.
std::string ConfinedName(const std::string& name) {
    std::string relative;
    if (name.find(':') == std::string::npos && name.find("..") == std::string::npos && ConfineToGameFolder(name, relative)) {
        std::string full = ExeFolder;
        if (!full.empty() && full.back() != '/' && full.back() != '\\') full += '/';
        return full + relative;
    }
    if (TestPlayMode != 0)
        ShowErrorWindow(true, TranslateUIText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                        name, GetEventLocationText());
    return {};
}

std::string FirstText(const Game_EventInterpreter& it) {
    const auto& texts = it.currentCommand->texts;
    return texts.empty() ? std::string() : texts[0];
}

std::string ExpandedFirstText(const Game_EventInterpreter& it) {
    return ExpandTextCodes(it.eventId, it.commonId, MapState.mapId, true, false, nullptr, nullptr, false, FirstText(it));
}

// The standard decimal reading (leading blanks, a sign, digits; 0 without
// any), held to the 32-bit range instead of overflowing.
std::int64_t ReadSettingNumber(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<std::int64_t>(value * 10 + (text[at] - '0'), std::int64_t{1} << 31);
    value = negative ? -value : value;
    return std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
}

// The setting's next field: `rest` up to the separator (all of it without
// one); `rest` then becomes what follows the separator, or, without one,
// stays (`keep`) or empties.
std::string TakeField(std::string& rest, const char* separator, bool keep) {
    const std::size_t at = rest.find(separator);
    if (at == std::string::npos) {
        std::string field = rest;
        if (!keep) rest.clear();
        return field;
    }
    std::string field = rest.substr(0, at);
    rest.erase(0, at + 1);
    return field;
}

void ReportMapSetting() { ShowErrorWindow(true, "[MapSetting Error] Not found \"=>\"", GetEventLocationText(), ""); }

// The extra tileset images: "RESET", or "file=>slot,a,b/c,d".
void SetExtraTilesetImage(const std::string& setting) {
    auto& names = GameScreenState.tilesetCacheNames;
    std::vector<std::int32_t>* lists[4] = {&GameScreenState.tilesetCacheLists[0], &GameScreenState.tilesetCacheLists[1],
                                           &GameScreenState.moreTilesetCaches[0], &GameScreenState.moreTilesetCaches[1]};
    // The map is drawn from these images (map-image mode) while any is
    // named; "RESET" gives the tileset its tiles back. The images change at
    // the next tileset load: the map's rebuild at a transfer, or the reload
    // a stored setting asks for.
    if (setting == "RESET") {
        names.clear();
        for (auto* list : lists) list->clear();
        SetMapImageMode(0);
        return;
    }
    const std::size_t arrow = setting.find("=>");
    if (arrow == std::string::npos) return ReportMapSetting();
    const std::string file = setting.substr(0, arrow);
    std::string rest = setting.substr(arrow + 2);
    const std::int64_t slotField = ReadSettingNumber(TakeField(rest, ",", true));
    const std::int64_t values[4] = {ReadSettingNumber(TakeField(rest, ",", true)),
                                    ReadSettingNumber(TakeField(rest, "/", false)),
                                    ReadSettingNumber(TakeField(rest, ",", false)),
                                    ReadSettingNumber(TakeField(rest, ",", false))};
    const std::int64_t slot = slotField + 1;
    if (slot <= 1) return;
    // A text may name any slot: the lists grow only to a bounded one.
    if (slot > kExtraTilesetSlotLimit) return ReportMapSetting();
    const std::size_t k = static_cast<std::size_t>(slot);
    if (k >= names.size()) {
        names.resize(k + 1);
        for (auto* list : lists) list->resize(k + 1, 0);
    }
    // The lists may have been grown apart by a loaded tileset: each holds k.
    for (auto* list : lists)
        if (list->size() <= k) list->resize(k + 1, 0);
    names[k] = file;
    SetMapImageMode(1);
    MapImagesChanged = 1;
    (*lists[0])[k] = static_cast<std::int32_t>(values[0]);
    (*lists[1])[k] = static_cast<std::int32_t>(values[1]);
    (*lists[2])[k] = values[2] >= 1 ? static_cast<std::int32_t>(values[2]) : 1;
    (*lists[3])[k] = values[3] >= 1 ? static_cast<std::int32_t>(values[3]) : 1;
    GameSystemState.tilesetReload = 1;
}

}  // namespace

std::uint8_t SpecialCommand(Game_EventInterpreter& it) {
    switch (RawParameter(it, 1)) {
    case 14:
        // Does not return when start-up registered the restart.
        RestartProgram();
        return 1;
    case 16: {
        const std::string folder = ConfinedName(FirstText(it));
        // One level only; a folder that exists or lacks its parent is no error.
        if (!folder.empty()) host::CreateDirectoryW(host::Utf8ToUtf16(folder).c_str(), nullptr);
        return 1;
    }
    case 17: {
        // A file the library cannot write is not reported.
        const std::string path = ConfinedName(ExpandedFirstText(it));
        if (!path.empty())
            VuDav::SaveDrawScreenToFileW(0, 0, ScreenWidth, ScreenHeight, host::Utf8ToUtf16(path).c_str(),
                                         VuDav::SAVE_FILE_TYPE_JPEG, 95, 1, -1);
        return 1;
    }
    case 18: {
        const std::string order = ExpandedFirstText(it);
        const std::size_t arrow = order.find(">>");
        if (arrow == std::string::npos) {
            ShowErrorWindow(true, "[Copy Error] Not found \">>\"", GetEventLocationText(), "");
            return 1;
        }
        const std::string source = ConfinedName(order.substr(0, arrow));
        if (source.empty()) return 1;
        const std::string destination = ConfinedName(order.substr(arrow + 2));
        if (destination.empty()) return 1;
        const std::u16string to = host::Utf8ToUtf16(destination);
        host::DeleteFileW(to.c_str());
        host::CopyFileW(host::Utf8ToUtf16(source).c_str(), to.c_str(), host::FALSE);
        return 1;
    }
    case 20:
        SetExtraTilesetImage(ExpandedFirstText(it));
        return 1;
    default:
        return 1;
    }
}

}  // namespace runtime
