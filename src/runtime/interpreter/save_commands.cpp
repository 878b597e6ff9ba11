#include "runtime/interpreter/save_commands.h"

#include <string_view>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/event_command.h"
#include "runtime/data/game_path.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/interpreter/screen_commands.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/save_values.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"

namespace runtime {

namespace {

constexpr std::string_view kEscapedBackslash = "\x01\x02\x01";
constexpr const char* kErrorText = "<<ERROR>>";

// Files beside the program that a save name must never reach: the game's
// settings and the logs the player and the library write.
constexpr std::string_view kProtectedFiles[] = {"game.ini", "game_errorlog.txt", "debuglog.txt", "log.txt"};

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The data folder relative to the game folder, lower case, components
// joined by '\' (empty when it cannot be told).
std::string DataFolderRelative() {
    std::string folder = DataFolder;
    if (!ExeFolder.empty() && folder.compare(0, ExeFolder.size(), ExeFolder) == 0) folder.erase(0, ExeFolder.size());
    std::string relative;
    if (ResolveGamePathUtf8(folder, relative) != GamePathError::None) return std::string();
    return Lower(relative);
}


// Which file the command names: a slot with the default prefix, or a whole
// name with slot 0.
struct SaveTarget {
    std::int32_t slot = 0;
    std::string name = kDefaultSavePrefix;
};

SaveTarget NamedTarget(const std::string& text) {
    SaveTarget target;
    target.name = FoldSaveFileName(text);
    return target;
}

// Commands 221 and 222: an integer place (or a constant) gives the slot.
SaveTarget ValueCommandTarget(Game_EventInterpreter& it) {
    const std::int32_t raw = RawParameter(it, 2);
    if (IsNumericVariableId(raw)) {
        SaveTarget target;
        target.slot = ValueParameter(it, 2);
        return target;
    }
    return NamedTarget(GetInterpreterString(it, raw));
}

// The path test; a refused name is reported and the command ends.
bool PassesPathTest(const SaveTarget& target) {
    if (IsUsableSaveName(target.name)) return true;
    ShowErrorWindow(true, TranslateUIText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                    target.name, GetEventLocationText());
    return false;
}

// The id read or written inside the save: parameter 3, itself read as a
// value when bit 0 of parameter 4 asks for it.
std::int32_t SaveValueId(Game_EventInterpreter& it) {
    const bool indirect = it.currentCommand->arguments.size() >= 5 && (RawParameter(it, 4) & 1) != 0;
    return indirect ? ValueParameter(it, 3) : RawParameter(it, 3);
}

}  // namespace

std::string FoldSaveFileName(std::string name) {
    for (std::size_t at; (at = name.find(kEscapedBackslash)) != std::string::npos;) name.replace(at, 3, "\\");
    for (std::size_t at; (at = name.find("\\\\")) != std::string::npos;) name.replace(at, 2, "\\");
    return name;
}

bool IsUsableSaveName(const std::string& name) {
    std::string relative;
    if (!ConfineToGameFolder(name, relative)) return false;
    relative = Lower(relative);
    for (std::string_view file : kProtectedFiles)
        if (relative == file) return false;
    const std::string data = DataFolderRelative();
    if (!data.empty()) {
        // The folder itself, anything in it, and the archive made of it.
        if (relative == data || relative.starts_with(data + "\\")) return false;
        if (relative == data + Lower(ArchiveExtension)) return false;
    }
    return true;
}

std::uint8_t SaveLoadCommand(Game_EventInterpreter& it) {
    FlushDirtySaves();
    const std::int32_t operation = RawParameter(it, 1);
    SaveTarget target;
    const std::string text = GetInterpreterString(it, RawParameter(it, 2));
    if (text != kErrorText) target = NamedTarget(text);
    else target.slot = ValueParameter(it, 2);
    if (!PassesPathTest(target)) return 1;

    if (operation == 0) {
        SaveGameToFile(target.slot, target.name);
    } else if (operation == 1) {
        if (it.parallelFlag >= 1) {
            ShowErrorWindow(true,
                            TranslateUIText(u"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"),
                            GetEventLocationText(), std::string());
            return 1;
        }
        if (LoadSaveFile(target.slot, true, false, target.name)) {
            // The loaded game shows through a transition from the frame
            // captured before it; nothing else runs in this frame.
            RunTransitionCommand();
            LoadedThisFrame = 1;
            MainInterpreter.commandList = nullptr;
        }
    } else if (operation == 2) {
        if (LoadSaveFile(target.slot, false, true, target.name)) LoadedThisFrame = 1;
    }
    return 1;
}

std::uint8_t ReadSaveValueCommand(Game_EventInterpreter& it) {
    const SaveTarget target = ValueCommandTarget(it);
    const std::int32_t id = SaveValueId(it);
    if (!PassesPathTest(target)) return 1;
    const std::int32_t destination = RawParameter(it, 1);
    if (IsNumericVariableId(destination)) {
        SetInterpreterVariable(it, destination, ReadSaveVariable(target.slot, id, target.name));
    } else {
        SetInterpreterStringVariable(it, destination, ReadSaveStringVariable(target.slot, id, target.name));
    }
    return 1;
}

std::uint8_t WriteSaveValueCommand(Game_EventInterpreter& it) {
    const SaveTarget target = ValueCommandTarget(it);
    const std::int32_t id = SaveValueId(it);
    if (!PassesPathTest(target)) return 1;
    const std::int32_t source = RawParameter(it, 1);
    if (IsNumericVariableId(source)) {
        WriteSaveVariable(target.slot, id, ValueParameter(it, 1), target.name);
    } else {
        WriteSaveStringVariable(target.slot, id, GetInterpreterString(it, source), target.name);
    }
    return 1;
}

}  // namespace runtime
