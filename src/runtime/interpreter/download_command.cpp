/*
 * Runs the download command. It reads the flags, the request options, the target variable and the
 * three strings from the current line, and builds the URL and an optional POST body from them.
 * Text is converted to the game encoding and URL-encoded as the option bits ask. The output path
 * is checked before the request is passed to the download service.
 */
#include "runtime/interpreter/download_command.h"

#include <string>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/net_download.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/text_codes.h"

namespace runtime {

namespace {

// A missing string expands as empty; codes are expanded against the global map id, not the
// interpreter's own.
std::string Expanded(const Game_EventInterpreter& it, std::size_t index) {
    const auto& texts = it.currentCommand->texts;
    const std::string text = index < texts.size() ? texts[index] : std::string();
    return ExpandTextCodes(it.eventId, it.commonId, MapState.mapId, false, false, nullptr, nullptr, false, text);
}

std::string ToGameText(const std::string& text) {
    // A failed conversion gives an empty string.
    const char* converted = Utf8ToGameText(text.c_str(), GameLocaleName());
    return converted ? converted : "";
}

}  // namespace

std::uint8_t NetDownloadCommand(Game_EventInterpreter& it) {
    const std::size_t count = it.currentCommand->arguments.size();
    const std::size_t strings = it.currentCommand->texts.size();
    const std::int32_t flags = RawParameter(it, 1);
    // Options are read only from lines with at least four arguments; shorter lines get 0.
    const std::int32_t options = count >= 4 ? RawParameter(it, 3) : 0;
    std::string url = Expanded(it, 0);
    const std::string outputPath = UnexpandTextCodes(Expanded(it, 1));
    // With flag bit 2 the service gets a pointer to the interpreter's wait field.
    std::int32_t* const waitFlag = (flags & 2) ? &it.downloadWait : nullptr;
    std::int32_t target = RawParameter(it, 2);
    // The running common event's own variable, made absolute so that it
    // still names that variable when the download ends in a later frame.
    if (target >= 1600000 && target <= 1699999)
        target = 15000000 + static_cast<std::int32_t>((static_cast<std::int64_t>(it.commonId) * 100) % 100000000) +
                 target % 100;
    if (!(options & 2)) url = ToGameText(url);
    const bool convertResult = !(options & 0x100);
    bool post = false;
    std::string postData;
    if (count >= 4) {
        if (options & 4) {
            const std::size_t query = url.find('?');
            // Only the part after the first '?' is encoded; the '?' itself and the address before
            // it stay as they are.
            if (query != std::string::npos) url = url.substr(0, query + 1) + UrlEncode(url.substr(query + 1));
        }
        // A POST body needs option bit 0x10 and a third string.
        if ((options & 0x10) && strings >= 3) {
            post = true;
            postData = UnexpandTextCodes(Expanded(it, 2));
            if (!(options & 0x20)) postData = ToGameText(postData);
            if (options & 0x40) postData = UrlEncode(postData);
        }
    }
    // Targets -4 and -1 end the command before any path check or download.
    if (target == -4 || target == -1) return 1;
    if (!IsSafeRelativePath(outputPath)) {
        ShowErrorWindow(true, TranslateUIText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                        outputPath, GetEventLocationText());
        return 1;
    }
    // A refused start is reported with the URL as written, not as expanded.
    if (!StartNetDownload(url, outputPath, (flags & 1) != 0, target, waitFlag, post, postData, convertResult)) {
        const auto& texts = it.currentCommand->texts;
        ShowErrorWindow(true, TranslateUIText(u"前のインターネット接続が未終了です、以下のURLに接続できませんでした"),
                        texts.empty() ? std::string() : texts[0], "");
    }
    return 1;
}

}  // namespace runtime
