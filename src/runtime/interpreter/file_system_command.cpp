#include "runtime/interpreter/file_system_command.h"

#include <string>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_path.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/text_codes.h"

namespace runtime {

namespace {

// The full name of a game-folder name, or empty after the path report
// (in test play) when the name could leave the game folder.
std::string ConfinedName(const std::string& name) {
    std::string relative;
    if (name.find(':') == std::string::npos && name.find("..") == std::string::npos && IsSafeRelativePath(name) &&
        ResolveGamePathUtf8(name, relative) == GamePathError::None) {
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

}  // namespace

std::uint8_t SpecialCommand(Game_EventInterpreter& it) {
    switch (RawParameter(it, 1)) {
    case 16: {
        const std::string folder = ConfinedName(FirstText(it));
        // One level only; a folder that exists or lacks its parent is no error.
        if (!folder.empty()) host::CreateDirectoryW(host::Utf8ToUtf16(folder).c_str(), nullptr);
        return 1;
    }
    case 18: {
        const std::string order =
            ExpandTextCodes(it.eventId, it.commonId, MapState.mapId, true, false, nullptr, nullptr, false, FirstText(it));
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
    default:
        return 1;
    }
}

}  // namespace runtime
