#include "runtime/shell/game_ini.h"

#include <string>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/host_services.h"
#include "runtime/data/data_file.h"

namespace runtime {

namespace {

bool IsIniSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Where the value of the first "key=" in the text starts, or npos.
std::size_t FindValue(std::string_view text, std::string_view key) {
    std::string pattern(key);
    pattern += '=';
    const std::size_t at = text.find(pattern);
    return at == std::string_view::npos ? at : at + pattern.size();
}

void ReadInt(std::string_view text, std::string_view key, std::size_t limit, std::int32_t fallback,
             std::int32_t* out) {
    if (!out) return;
    const std::size_t at = FindValue(text, key);
    *out = at == std::string_view::npos ? fallback : ReadIniNumber(text.substr(at), limit);
}

// To the first line feed after "=", less the character before it (the CR of
// a CR LF line end); without one, to the end less its last character. A
// value that would be shorter than nothing is empty.
std::string ReadLine(std::string_view text, std::string_view key) {
    const std::size_t at = FindValue(text, key);
    if (at == std::string_view::npos) return std::string();
    const std::size_t lf = text.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (end - at < 1) return std::string();
    return std::string(text.substr(at, end - at - 1));
}

// A proxy text as written: no line break, which would end the line, and no
// "=", which would let a game's text be read as another key's value.
std::string CleanValue(const std::string& value) {
    std::string out;
    for (char c : value)
        if (c != '\r' && c != '\n' && c != '=') out += c;
    return out;
}

std::string GameIniPath() { return ExeFolder + "Game.ini"; }

}  // namespace

std::int32_t ReadIniNumber(std::string_view text, std::size_t limit) {
    if (limit != 0 && text.size() > limit) text = text.substr(0, limit);
    std::size_t i = 0;
    while (i < text.size() && IsIniSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x80000000LL) value = 0x80000000LL;  // beyond every 32-bit value
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    return static_cast<std::int32_t>(value);
}

void ParseGameIni(std::string_view file, const GameIniTargets& targets) {
    // Spaces are removed before any key is looked for; other white space stays.
    std::string text;
    text.reserve(file.size());
    for (char c : file)
        if (c != ' ') text += c;
    ReadInt(text, "Start", 0, 0, targets.start);
    ReadInt(text, "SoftModeFlag", 1, 0, targets.softModeFlag);
    ReadInt(text, "WindowModeFlag", 2, 1, targets.windowModeFlag);
    ReadInt(text, "SEandBGM", 1, 3, targets.seAndBgm);
    ReadInt(text, "FrameSkip", 1, 0, targets.frameSkip);
    Proxy = ReadLine(text, "Proxy");
    ProxyPort = ReadLine(text, "ProxyPort");
    ReadInt(text, "ScreenShotFlag", 1, 1, &ScreenShotFlag);
    ReadInt(text, "F12_Reset", 1, 1, &F12_Reset);
    ReadInt(text, "Display_Number", 1, 0, &Display_Number);
    ReadInt(text, "Old_DirectX_Use", 1, 0, &Old_DirectX_Use);
    ReadInt(text, "ClipBoard_Use", 1, 1, &ClipBoard_Use);
    ReadInt(text, "MainText_to_ClipBoard", 1, 0, &MainText_to_ClipBoard);
    ReadInt(text, "SelectedText_to_ClipBoard_F2", 1, 0, &SelectedText_to_ClipBoard_F2);
}

bool ReadGameIni(const GameIniTargets& targets) {
    std::vector<std::uint8_t> bytes;
    if (!ReadGameFile(GameIniPath(), &bytes)) bytes.clear();
    ParseGameIni(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), targets);
    return true;
}

std::string FormatGameIni(std::int32_t start, std::int32_t frameSkip) {
    const std::string proxy = CleanValue(Proxy), proxyPort = CleanValue(ProxyPort);
    const std::string text = FormatUIText(
        u"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ "
        u"3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\n"
        u"Old_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n",
        start, SoftModeFlag, WindowModeFlag, SEandBGM, frameSkip, proxy.c_str(), proxyPort.c_str(), ScreenShotFlag,
        F12_Reset, Display_Number, Old_DirectX_Use, ClipBoard_Use, MainText_to_ClipBoard,
        SelectedText_to_ClipBoard_F2);
    // Written as a text file: every line feed stored as CR LF.
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool WriteGameIni(std::int32_t start, std::int32_t frameSkip) {
    const std::string bytes = FormatGameIni(start, frameSkip);
    const std::u16string path = host::Utf8ToUtf16(GameIniPath());
    const std::u16string temporary = path + u".new";
    bool ok = false;
    const host::HANDLE file = host::CreateFileW(temporary.c_str(), host::GENERIC_WRITE, 0, nullptr,
                                                host::CREATE_ALWAYS, host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != host::INVALID_HANDLE_VALUE) {
        host::DWORD written = 0;
        ok = host::WriteFile(file, bytes.data(), static_cast<host::DWORD>(bytes.size()), &written, nullptr) &&
             written == bytes.size();
        ok = host::CloseHandle(file) && ok;
        // The old file stays whole until the new one is complete.
        ok = ok && host::MoveFileExW(temporary.c_str(), path.c_str(), host::MOVEFILE_REPLACE_EXISTING);
        if (!ok) host::DeleteFileW(temporary.c_str());
    }
    if (ok) return true;
    host::MessageBoxW(nullptr,
                      TranslateUITextW(u"Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"),
                      TranslateUITextW(u"書き込みエラー"), host::MB_OK);
    return false;
}

}  // namespace runtime
