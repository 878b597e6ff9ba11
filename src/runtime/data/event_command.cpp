#include "runtime/data/event_command.h"

#include <cstring>

#include "runtime/data/data_file.h"
#include "runtime/data/save_cursor.h"
#include "vudav/base/log.h"

namespace runtime {

namespace {

// Smallest file forms, to bound counts by the bytes left before any list is
// sized by them: a command is four count and indent bytes at least, a move
// command three, a text its 4-byte length.
constexpr std::int64_t kMinCommandBytes = 4;
constexpr std::int64_t kMinMoveCommandBytes = 3;
constexpr std::int64_t kMinTextBytes = 4;
// The longest move-command text the save form's one-byte count can carry.
constexpr std::size_t kMaxSavedMoveText = 254;

// The setting order of the file form: settings 1, 2, 3, 0, 4, 5.
constexpr int kRouteFileOrder[6] = {1, 2, 3, 0, 4, 5};

// Reads a signed count byte and checks it against the bytes left; a count
// of 128 or more comes out negative and is refused with the file.
bool ReadByteCount(std::int32_t& count, std::int64_t minBytes) {
    count = static_cast<std::int8_t>(ReadDataByte());
    return DataCountFits(count, minBytes);
}

bool ReadMoveCommandFromFile(Data_MoveCommand& command) {
    command.code = ReadDataByte();
    const std::int32_t argumentCount = ReadDataByte();
    if (!DataCountFits(argumentCount, 4)) return false;
    command.arguments.assign(static_cast<std::size_t>(argumentCount), 0);
    for (std::int32_t& argument : command.arguments) argument = ReadDataInt();
    const std::int32_t textBytes = ReadDataByte();
    std::vector<std::uint8_t> bytes;
    ReadDataBytes(textBytes, bytes);
    command.text.clear();
    if (!bytes.empty()) {
        const auto* text = reinterpret_cast<const char*>(bytes.data());
        command.text.assign(text, ::strnlen(text, bytes.size()));
    }
    return !gDataFileReader.failed;
}

bool ReadMoveCommandFromSave(Data_MoveCommand& command) {
    SaveDataCursor& save = gSaveDataCursor;
    std::uint8_t argumentCount = 0;
    if (!save.ReadByte(command.code) || !save.ReadByte(argumentCount)) return false;
    // The arguments must be there before the list is sized by their count.
    if (!save.Need(4 * static_cast<std::int64_t>(argumentCount))) return false;
    command.arguments.assign(argumentCount, 0);
    for (std::int32_t& argument : command.arguments) {
        if (!save.ReadInt(argument)) return false;
    }
    std::uint8_t textBytes = 0;
    if (!save.ReadByte(textBytes)) return false;
    char text[256];
    if (!save.ReadBytes(text, textBytes)) return false;
    command.text.assign(text, ::strnlen(text, textBytes));
    return true;
}

}  // namespace

Data_EventCommand InitEventCommand() { return Data_EventCommand(); }

Data_EventCommand MoveConstructEventCommand(Data_EventCommand& source) {
    Data_EventCommand moved;
    moved.arguments = std::move(source.arguments);
    moved.indent = source.indent;
    moved.texts = std::move(source.texts);
    moved.wideTexts = std::move(source.wideTexts);
    moved.route = std::move(source.route);
    moved.jumpTargets = std::move(source.jumpTargets);
    moved.directOperands = std::move(source.directOperands);
    DestroyEventCommand(source);
    return moved;
}

void DestroyEventCommand(Data_EventCommand& command) {
    std::vector<std::int32_t>().swap(command.arguments);
    std::vector<std::string>().swap(command.texts);
    std::vector<std::u16string>().swap(command.wideTexts);
    std::vector<Data_MoveRoute>().swap(command.route);
    std::vector<std::int32_t>().swap(command.jumpTargets);
    std::vector<std::int32_t*>().swap(command.directOperands);
}

void DestroyMoveRoute(Data_MoveRoute& route) { std::vector<Data_MoveCommand>().swap(route.commands); }

bool ReadEventCommand(Data_EventCommand& command) {
    std::int32_t argumentCount = 0;
    if (!ReadByteCount(argumentCount, 4)) return false;
    command.arguments.assign(static_cast<std::size_t>(argumentCount), 0);
    for (std::int32_t& argument : command.arguments) argument = ReadDataInt();
    command.indent = ReadDataByte();
    std::int32_t textCount = 0;
    if (!ReadByteCount(textCount, kMinTextBytes)) return false;
    command.texts.assign(static_cast<std::size_t>(textCount), std::string());
    for (std::string& text : command.texts) text = ReadDataText();
    const std::int8_t routeFlag = static_cast<std::int8_t>(ReadDataByte());
    if (routeFlag >= 1) {
        command.route.assign(1, Data_MoveRoute());
        ReadMoveRoute(command.route[0], false);
    }
    return !gDataFileReader.failed;
}

bool ReadMoveRoute(Data_MoveRoute& route, bool fromSave) {
    std::int32_t count = 0;
    if (fromSave) {
        SaveDataCursor& save = gSaveDataCursor;
        for (int k : kRouteFileOrder) {
            if (!save.ReadByte(route.settings[k])) return false;
        }
        if (!save.ReadInt(count)) return false;
        // Sized only by what the image still holds.
        if (count < 0 || count > kMaxMoveCommands || !save.Need(kMinMoveCommandBytes * count)) {
            save.overrun = true;
            return false;
        }
        route.commands.assign(static_cast<std::size_t>(count), Data_MoveCommand());
        // Like the file form, the route does not test its steps: the save
        // reader's failure flag tells the save loader.
        for (Data_MoveCommand& command : route.commands) ReadMoveCommandFromSave(command);
        return true;
    }
    for (int k : kRouteFileOrder) route.settings[k] = ReadDataByte();
    count = ReadDataInt();
    if (count > kMaxMoveCommands) {
        // The page and command readers do not test this result: the cursor
        // is marked so that the file is refused instead of read on misaligned.
        DataCountFits(-1, 1);
        return false;
    }
    if (!DataCountFits(count, kMinMoveCommandBytes)) return false;
    route.commands.assign(static_cast<std::size_t>(count), Data_MoveCommand());
    for (Data_MoveCommand& command : route.commands) {
        if (!ReadMoveCommandFromFile(command)) return false;
    }
    return true;
}

bool ReadMoveCommand(Data_MoveCommand& command, bool fromSave) {
    return fromSave ? ReadMoveCommandFromSave(command) : ReadMoveCommandFromFile(command);
}

void WriteMoveRoute(const Data_MoveRoute& route) {
    SaveDataCursor& save = gSaveDataCursor;
    for (int k : kRouteFileOrder) save.WriteByte(route.settings[k]);
    save.WriteInt(static_cast<std::int32_t>(route.commands.size()));
    for (const Data_MoveCommand& command : route.commands) {
        save.WriteByte(command.code);
        // The count is one byte: at most 255 arguments are stored.
        const std::size_t argumentCount = command.arguments.size() > 255 ? 255 : command.arguments.size();
        save.WriteByte(static_cast<std::uint8_t>(argumentCount));
        for (std::size_t i = 0; i < argumentCount; ++i) save.WriteInt(command.arguments[i]);
        std::size_t textBytes = ::strnlen(command.text.c_str(), command.text.size());
        if (textBytes > kMaxSavedMoveText) {
            if (!save.counting) {
                VuDav::AddLogFormatA("Move command text of %d bytes cut to %d for the save\n",
                                     static_cast<int>(textBytes), static_cast<int>(kMaxSavedMoveText));
            }
            textBytes = kMaxSavedMoveText;
        }
        save.WriteByte(static_cast<std::uint8_t>(textBytes + 1));
        save.WriteBytes(command.text.data(), static_cast<std::int32_t>(textBytes));
        save.WriteByte(0);
    }
}

bool ReadCommandList(std::vector<Data_EventCommand>& commands, std::int32_t count) {
    if (!DataCountFits(count, kMinCommandBytes)) return false;
    commands.assign(static_cast<std::size_t>(count), Data_EventCommand());
    for (Data_EventCommand& command : commands) {
        if (!ReadEventCommand(command)) return false;
    }
    EndCommandList(commands);
    return true;
}

std::int32_t ReadGrowingBytes(std::vector<std::uint8_t>& bytes) {
    const std::int32_t count = ReadDataInt();
    if (!DataCountFits(count, 1)) return -1;
    if (bytes.size() < static_cast<std::size_t>(count)) bytes.resize(static_cast<std::size_t>(count), 0);
    for (std::int32_t i = 0; i < count; ++i) bytes[static_cast<std::size_t>(i)] = ReadDataByte();
    return count;
}

void EndCommandList(std::vector<Data_EventCommand>& commands) {
    if (commands.empty()) commands.emplace_back();
    std::vector<std::int32_t>& arguments = commands.back().arguments;
    if (arguments.empty()) arguments.push_back(0);
    arguments[0] = kEndOfCommandList;
}

}  // namespace runtime
