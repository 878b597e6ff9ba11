// Fuzz target: command lists made from the input run for a few frames on a
// small state. Each line takes a code from the interpreter's table (or an
// unknown one), an indent, any number of parameters (raw or picked from the
// edges of the int range and the variable forms), texts and prepared jump
// targets, and the list ends with its end line as the readers give it. The
// step budget is nearly spent at each frame's start, so an endless loop ends
// its frame quickly; the quit command is left out (it ends the process).
// Between frames the message and choice windows close as the input says,
// handing over a branch, and a window or a transition may be left open.
// Unless the input asks otherwise, both lists are prepared before they run,
// as common events are, so the prepared forms and their jumps run too.
// The database commands work on a small database; their files, the string
// operation's files and folder lists, and the saves of the save commands
// stay in the target's own temporary game folder, which holds empty
// database files for the loads of saves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/command_preparation.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/screen_commands.h"
#include "runtime/map/map_characters.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/message_window.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "writers/database_writer.h"

namespace {

struct Bytes {
    const std::uint8_t* at;
    std::size_t left;
    std::uint8_t Byte() {
        if (left == 0) return 0;
        --left;
        return *at++;
    }
    std::int32_t Int() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = v << 8 | Byte();
        return static_cast<std::int32_t>(v);
    }
};

constexpr std::int32_t kCodes[] = {-1,  104, 105, 107, 111, 112, 121, 141, 170, 171, 172, 173, 174, 176, 178,
                                   179, 180, 201, 202, 211, 212, 230, 231, 240, 280, 401, 402, 420, 421, 498,
                                   499, 1000, 1001, 1002, 9999, 498000, 0, 103, 106, 213, 212, 103000, 171000,
                                   176000, 179000, 498001, 420000, 210000, 210012, 210031, 210040, 210041, 210, 300,
                                   111000, 111004, 111006, 101, 102, 151, 160, 161, 162, 177, 101, 102, 241,
                                   123, 124, 125, 126, 130, 140,
                                   242, 270, 281, 290, 122, 150, 220, 221, 222, 260, 10001};
// The database commands and their prepared forms: the code bytes from 250
// up (250, 251 and 252 name their own codes), whatever kCodes holds.
constexpr std::int32_t kDatabaseCodes[] = {250, 251, 252, 250100, 250101};

std::int32_t PickCode(std::uint8_t byte) {
    if (byte >= 250) return kDatabaseCodes[(byte - 250u) % std::size(kDatabaseCodes)];
    return kCodes[byte % std::size(kCodes)];
}

constexpr std::int32_t kValues[] = {0, 1, -1, 2, 3, 5, 16, 0x13, 0x113, 0x200, 1000000, 1100000, 1600003,
                                    1600007, 2000000, 2000001, 3000000, 500001, 600100, 9190000,
                                    std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                                    1100000000, -1000000};

std::int32_t Parameter(Bytes& in) {
    const std::uint8_t how = in.Byte();
    if (how < 160) return kValues[how % std::size(kValues)];
    if (how < 200) return static_cast<std::int32_t>(0x0C | (in.Byte() << 8) | (in.Byte() << 16));
    return in.Int();
}

std::vector<runtime::Data_EventCommand> MakeList(Bytes& in) {
    std::vector<runtime::Data_EventCommand> lines;
    const std::size_t count = in.Byte() % 48;
    static const char* const kNames[] = {"A", "B", "\\v[0]", "MessageBox:", "ValWatch:",
                                         // The string operation's files, queries and refused names.
                                         "diary/day.txt", "<<GET_FILE_EXIST>>diary/day.txt", "/tmp", "../x.txt",
                                         "BasicData/x.dat", "<<GET_STRING_WIDTH_COUNT>>\\v[0]"};
    static const char* const kDirectives[] = {"PictureWatch:ON=3", "PictureWatch:7", "ValWatch:ON=1600003",
                                              "ValWatch:OFF=1100001", "ValWatch:ON=9190009", "@1\nx", "\x01",
                                              "", "MessageBox:\\v[0]"};
    for (std::size_t k = 0; k < count && in.left > 0; ++k) {
        runtime::Data_EventCommand line;
        line.arguments = {PickCode(in.Byte())};
        line.indent = in.Byte();
        const std::size_t params = in.Byte() % 12;
        for (std::size_t p = 0; p < params; ++p) line.arguments.push_back(Parameter(in));
        const std::size_t texts = in.Byte() % 3;
        for (std::size_t t = 0; t < texts; ++t) {
            const std::uint8_t how = in.Byte();
            if (how < 128) line.texts.push_back(kNames[how % std::size(kNames)]);
            else if (how >= 248) line.texts.push_back(kDirectives[how % std::size(kDirectives)]);
            else line.texts.push_back(std::string(in.Byte() % 8, static_cast<char>(in.Byte())));
        }
        if (in.Byte() > 220) {
            const std::size_t targets = in.Byte() % 12;
            for (std::size_t t = 0; t < targets; ++t) line.jumpTargets.push_back(static_cast<std::int32_t>(in.Byte()) - 8);
        }
        lines.push_back(std::move(line));
    }
    runtime::EndCommandList(lines);
    return lines;
}

// The game folder of the database commands' files: a temporary folder of
// this process, the current folder while the lists run, emptied after each
// input and removed at exit.
const std::filesystem::path& GameFolder() {
    // Never destroyed: the exit handler still needs it.
    static const std::filesystem::path* const folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_interpreter_XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        auto* path = new std::filesystem::path(made ? std::filesystem::path(made) : std::filesystem::temp_directory_path());
        if (made) std::atexit([] {
            std::error_code ec;
            std::filesystem::current_path(GameFolder().parent_path(), ec);
            std::filesystem::remove_all(GameFolder(), ec);
        });
        return path;
    }();
    return *folder;
}

// A changeable database of two types (a number, a text and a number; one
// number) with names, and a user database of one type.
void SetUpDatabases() {
    using namespace runtime;
    const auto type = [](std::vector<std::int32_t> codes, std::size_t records) {
        Data_DBType t = InitDBType();
        t.itemCodes = std::move(codes);
        std::int32_t numeric = 0, text = 0;
        CountDBItemCodes(t, numeric, text);
        t.records.assign(records, Data_DBData{std::vector<std::int32_t>(static_cast<std::size_t>(numeric), 3),
                                              std::vector<std::string>(static_cast<std::size_t>(text), "t")});
        return t;
    };
    VariableDB = InitDataBase(kVariableDB);
    VariableDB.types = {type({1000, 2000, 1001}, 3), type({1000}, 2)};
    VariableDB.typeInfos.resize(2);
    VariableDB.typeInfos[0].typeName = "A";
    VariableDB.typeInfos[0].dataNames = {"A", "B", "A"};
    VariableDB.typeInfos[0].itemNames = {"A", "B", "\\d[1]"};
    VariableDB.typeInfos[0].itemDefaults = {1, 0, 2};
    VariableDBDataCounts = {3, 2};
    UserDB = InitDataBase(kUserDB);
    UserDB.types = {type({1000, 2000}, 2)};
    BuildDBNameTables();
}

// Empty database files: reading a save (and loading one into the game)
// reads the databases' descriptions again.
void PutEmptyDatabases() {
    static const std::vector<std::uint8_t> dat = writers::BuildDBDat(writers::DataBaseSpec());
    static const std::vector<std::uint8_t> project = writers::BuildDBProject(writers::DataBaseSpec());
    const std::filesystem::path folder = GameFolder() / "Data" / "BasicData";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const char* name : {"DataBase", "CDataBase", "SysDataBase"}) {
        std::ofstream(folder / (std::string(name) + ".dat"), std::ios::binary)
            .write(reinterpret_cast<const char*>(dat.data()), static_cast<std::streamsize>(dat.size()));
        std::ofstream(folder / (std::string(name) + ".project"), std::ios::binary)
            .write(reinterpret_cast<const char*>(project.data()), static_cast<std::streamsize>(project.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    Bytes in{data, size};
    InitGameBasicData();
    *GameDataVersion = static_cast<std::int16_t>(in.Byte() & 1 ? 230 : 200);
    FrameFactor = 1 + in.Byte() % 3;
    CommonEventList.assign(4, Data_CommonEvent());
    for (std::size_t i = 0; i < CommonEventList.size(); ++i) CommonEventList[i].id = static_cast<std::int32_t>(i);
    SystemDB = InitDataBase(kSystemDB);
    GameVariables = ConstructVariableStore();
    GameVariables.variableSets[0].assign(16, 0);
    GameVariables.stringVariables.assign(4, "");
    GameSystemState = ConstructSystemState();
    GameSystemState.SceneState = 1;
    MapState = Game_MapState();
    MapState.mapId = 0;
    MapState.tileFlags.assign(16, 0);
    MapState.tileFlagsOriginal.assign(16, 1);
    // Tiles to change and characters for the effects: a 20 x 15 map, the player and the party.
    ResetMapLayers(MapState.map);
    SetCharacterAccess(&MapCharacterAccess());
    LoadedThisFrame = 0;
    SetUpDatabases();
    // With its separator: save names are joined to it as they stand, so
    // the saves of 220-222 stay inside the temporary folder.
    ExeFolder = GameFolder().string() + "/";
    SaveManager = Game_SaveManager();
    DataFolder = "Data/";
    PutEmptyDatabases();
    std::filesystem::current_path(GameFolder());
    // Relative names the library opens resolve in the host's own current folder.
    host::SetCurrentDirectoryW(host::Utf8ToUtf16(GameFolder().string()).c_str());
    WindowRoad = Window_Road();
    SetScreenCaptureHook([](std::int32_t) {});
    DebugLogText.clear();
    PictureList.Clear(true);
    // The download command stays offline: every connection is refused.
    host::SetNetRefused(true);

    std::vector<Data_EventCommand> main = MakeList(in);
    CommonEventList[1].commands = MakeList(in);
    const std::uint8_t prepare = in.Byte();
    DebugWindowOpen = (prepare & 2) ? 1 : 0;
    if (prepare < 200) {
        const bool testPlay = prepare & 1;
        PrepareCommandList(main, 0, testPlay);
        PrepareCommandList(CommonEventList[1].commands, 1, testPlay);
        // Preparing again is safe and changes nothing.
        PrepareCommandList(main, 0, testPlay);
    }
    Game_EventInterpreter it = ConstructInterpreter();
    ResetInterpreter(it, true);
    it.commonId = 0;
    it.commandList = &main;
    for (int frame = 0; frame < 6 && GameSystemState.SceneState > 0; ++frame) {
        GameSystemState.FrameStepCount = kFrameStepBudget - 2000;
        RunInterpreter(it);
        // The windows close as they do on a key: the choice hands over a
        // branch the input picks, the message releases its reader.
        const std::uint8_t close = in.Byte();
        if (close & 1) {
            Choice_Window choice;
            choice.Cursor = static_cast<std::int32_t>(in.Byte()) - 2;
            if (WindowRoad.ChoiceOwner != nullptr || (close & 4)) choice.Close();
        }
        if (close & 2) {
            Message_Window message;
            message.Close();
        }
        GameSystemState.transitionRunning = (close & 8) ? 1 : 0;
        WindowRoad.WindowBusy = (close & 16) ? 1 : 0;
    }
    WindowRoad = Window_Road();
    // A download still running holds the interpreter's wait flag.
    WaitNetDownload();
    DestroyInterpreter(it);
    GameSystemState.CurrentInterpreter = nullptr;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(GameFolder(), ec)) std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
