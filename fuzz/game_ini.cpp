// The Game.ini reader over any bytes, then what it read written and read
// again: every setting comes back as it was, whatever the proxy texts held.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/globals.h"
#include "runtime/shell/game_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    std::int32_t first[5] = {};
    ParseGameIni(std::string_view(reinterpret_cast<const char*>(data), size),
                 {&first[0], &first[1], &first[2], &first[3], &first[4]});
    SoftModeFlag = first[1];
    WindowModeFlag = first[2];
    SEandBGM = first[3];
    const std::int32_t others[] = {ScreenShotFlag, F12_Reset, Display_Number, Old_DirectX_Use,
                                   ClipBoard_Use, MainText_to_ClipBoard, SelectedText_to_ClipBoard_F2};
    // What is written of a proxy text: up to a zero byte, without line breaks and "=".
    auto written = [](const std::string& value) {
        std::string out;
        for (char c : value) {
            if (c == '\0') break;
            if (c != '\r' && c != '\n' && c != '=') out += c;
        }
        return out;
    };
    const std::string proxy = written(Proxy), proxyPort = written(ProxyPort);
    const std::string text = FormatGameIni(first[0], first[4]);
    std::int32_t second[5] = {};
    ParseGameIni(text, {&second[0], &second[1], &second[2], &second[3], &second[4]});
    for (int i = 0; i < 5; ++i)
        if (first[i] != second[i]) __builtin_trap();
    const std::int32_t again[] = {ScreenShotFlag, F12_Reset, Display_Number, Old_DirectX_Use,
                                  ClipBoard_Use, MainText_to_ClipBoard, SelectedText_to_ClipBoard_F2};
    for (int i = 0; i < 7; ++i)
        if (others[i] != again[i]) __builtin_trap();
    // Spaces are removed when read.
    auto spaceless = [](std::string s) {
        std::erase(s, ' ');
        return s;
    };
    if (Proxy != spaceless(proxy) || ProxyPort != spaceless(proxyPort)) __builtin_trap();
    return 0;
}
