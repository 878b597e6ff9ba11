#include "runtime/interpreter/message_commands.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_conversion.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/presentation/message_window.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"

namespace runtime {

namespace {

constexpr std::int32_t kChoiceCode = 102;

std::string TextParameter(const Data_EventCommand* line, std::size_t k) {
    return line && k < line->texts.size() ? line->texts[k] : std::string();
}

std::string ExpandPlain(const Game_EventInterpreter& it, std::string text) {
    return ExpandTextCodes(it.eventId, it.commonId, it.mapId, false, false, nullptr, nullptr, false, std::move(text));
}


void AppendDebugLog(const std::string& utf8) {
    DebugLogText += Utf8ToGameText(utf8.c_str(), GameLocaleName());
}

void WatchLogLine(const std::string& line) {
    if (DebugWindowOpen >= 1) AppendDebugLog(line + "\r\n");
}

// The "ON=" / "OFF=" head of a watch directive: true for on; the head is
// taken off. Without either the watch is switched off.
bool TakeWatchMode(std::string& rest) {
    if (rest.starts_with("ON=")) {
        rest.erase(0, 3);
        return true;
    }
    if (rest.starts_with("OFF=")) rest.erase(0, 4);
    return false;
}

// Adds the number to a watch list or takes it off, logs which, and has the
// debug window show the change.
void SetWatch(std::map<std::int32_t, std::int32_t>& list, std::int32_t n, bool on, const char16_t* startText,
              const char16_t* stopText) {
    if (on) {
        list[n] = 1;
        WatchLogLine(FormatUIText(startText, n));
    } else {
        list.erase(n);
        WatchLogLine(FormatUIText(stopText, n));
    }
    DebugRefreshRequested = 1;
}

void PictureWatch(Game_EventInterpreter& it, std::string rest) {
    const bool on = TakeWatchMode(rest);
    const std::int32_t n = ReadCodeNumber(ExpandPlain(it, std::move(rest)), 0);
    SetWatch(PictureWatchList, n, on, u"# 開始 ﾋﾟｸﾁｬ番号監視 %d", u"# 終了 ﾋﾟｸﾁｬ番号監視 %d");
}

void ValueWatch(Game_EventInterpreter& it, std::string rest) {
    const bool on = TakeWatchMode(rest);
    std::int64_t n = ReadCodeNumber(ExpandPlain(it, std::move(rest)), 0);
    if (n >= 1600000 && n <= 1699999) {
        n = 15000000 + std::int64_t{it.commonId} * 100 + n % 100;
    } else if (n >= 1100000 && n <= 1199999) {
        if (it.eventId == -1) {
            ShowErrorWindow(true,
                            FormatUIText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d",
                                         static_cast<std::int32_t>(n)),
                            GetEventLocationText(), "");
            return;
        }
        n = 1000000 + std::int64_t{it.eventId} * 10 + n % 10;
    } else if (n >= 9190000 && n <= 9199999) {
        n = 9100000 + std::int64_t{it.eventId} * 10 + n % 10;
    }
    // Ids of events far beyond any real one would leave the id range.
    const auto id = static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
    SetWatch(ValWatchList, id, on, u"# 開始 変数監視=> %d", u"# 停止 変数監視=> %d");
}

}  // namespace

namespace {

// The choice line's texts expanded (the first ten) into the system strings
// and handed to the choice window; false when all were empty.
bool HandChoice(Game_EventInterpreter& it, Data_EventCommand line, bool withMessage) {
    Game_SystemState& system = GameSystemState;
    for (std::string& text : system.ChoiceTexts) text.clear();
    std::vector<std::string> texts;
    const std::size_t count = std::min(line.texts.size(), kChoiceTextLimit);
    for (std::size_t i = 0; i < count; ++i) {
        texts.push_back(ExpandPlain(it, std::move(line.texts[i])));
        system.ChoiceTexts[i] = texts.back();
    }
    const std::int32_t settings = line.arguments.size() > 1 ? line.arguments[1] : 0;
    // As an unsigned byte the indent always names a branch state.
    const std::uint8_t indent = it.currentCommand ? it.currentCommand->indent : line.indent;
    return HandChoiceToWindow(it, settings, texts, indent, withMessage);
}

}  // namespace

std::uint8_t ShowMessageCommand(Game_EventInterpreter& it) {
    if (WindowHandOverPending()) return 0;
    const std::string before = GetSystemString(26);
    const std::string after = GetSystemString(27);
    const std::string text = ExpandTextCodes(it.eventId, it.commonId, it.mapId, false, true, &before, &after, true,
                                             TextParameter(it.currentCommand, 0));
    // An empty message still opens the window (as a single space).
    HandMessageToWindow(it, text);
    GameSystemState.lastMessageText = text;  // system string 25
    if (MainText_to_ClipBoard >= 1 && ClipBoard_Use >= 1) SetClipboardText(StripTextCodes(text));
    const Data_EventCommand* next = CommandLineAt(it, std::int64_t{it.line} + 1);
    if (next && !next->arguments.empty() && next->arguments[0] == kChoiceCode) {
        it.line += 1;
        it.currentCommand = next;
        // A choice with nothing to show leaves the message alone; its
        // reader still waits for it before the cancel case runs.
        if (!HandChoice(it, *next, true)) it.waitMessage = 1;
    }
    return 1;
}

std::uint8_t ChoiceCommand(Game_EventInterpreter& it, Data_EventCommand line) {
    return HandChoice(it, std::move(line), WindowRoad.MessageWithChoice != 0) ? 1 : 0;
}

std::uint8_t ChoiceLineCommand(Game_EventInterpreter& it) {
    if (WindowHandOverPending()) return 0;
    Window_Road& road = WindowRoad;
    road.ChoiceEmpty = 1;
    road.MessageWithChoice = 0;
    ChoiceCommand(it, *it.currentCommand);
    return 1;
}

std::uint8_t CommentCommand(Game_EventInterpreter& it) {
    const std::string text = TextParameter(it.currentCommand, 0);
    if (text.starts_with("MessageBox:")) {
        const std::string shown = ExpandPlain(it, text.substr(11));
        host::MessageBoxW(nullptr, host::Utf8ToUtf16(shown).c_str(), u"Message", host::MB_OK);
    }
    if (text.starts_with("PictureWatch:")) {
        PictureWatch(it, text.substr(13));
        return 1;
    }
    if (text.starts_with("ValWatch:")) {
        ValueWatch(it, text.substr(9));
        return 1;
    }
    if (DebugWindowOpen < 1) return 1;
    std::string expanded = ExpandPlain(it, text);
    std::string lines;
    lines.reserve(expanded.size());
    for (const char c : expanded) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    AppendDebugLog(StripTextCodes(lines));
    AppendDebugLog(RecordedLocationTag() + "\r\n");
    DebugRefreshRequested = 1;
    return 1;
}

}  // namespace runtime
