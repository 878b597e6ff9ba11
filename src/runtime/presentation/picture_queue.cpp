/*
 * Stores delayed picture calls and builds the picture-watch log line that goes with them. Each
 * call adds one entry to both queues of the picture, so entry i of the integers matches entry i of
 * the strings. The watch line rides as a second string of that entry. The running command's
 * location comes from a callback the interpreter installs.
 */
#include "runtime/presentation/picture_queue.h"

#include <utility>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"

namespace runtime {

namespace {

PictureWatchLocation g_location = nullptr;

}  // namespace

PictureWatchLocation SetPictureWatchLocationSource(PictureWatchLocation source) {
    return std::exchange(g_location, source);
}

void QueuePictureCall(Picture_State& picture, std::vector<std::int32_t> ints, const std::string& text,
                      int watchType) {
    picture.QueuedInts.push_back(std::move(ints));
    picture.QueuedStrings.push_back({text});
    if (TestPlayMode != 0 && DebugWindowOpen != 0)
        picture.QueuedStrings.back().push_back(BuildPictureWatchLine(picture, watchType));
}

std::string BuildPictureWatchLine(const Picture_State& picture, int type) {
    if (DebugWindowOpen == 0 || PictureWatchList.empty() || PictureWatchList.count(picture.Number) == 0) return "";
    std::string label;
    if (type == kWatchNew) label = TranslateUIText(u"New");
    else if (type == kWatchMove) label = TranslateUIText(u"Move");
    else if (type == kWatchDelete) label = TranslateUIText(u"Delete");
    label += "/";
    label += TranslateUIText(u"D");
    std::int32_t mapEvent = -1, commonEvent = -1, line = 0;
    // With no source installed the defaults stand, so neither event part is appended and the line
    // part reads 0.
    if (g_location != nullptr) g_location(&mapEvent, &commonEvent, &line);
    std::string text = FormatUIText(u"# PictureWatch=> %d <%s>", picture.Number, label.c_str());
    text += "\r\n     -->[";
    if (mapEvent != -1) text += "MapEv" + std::to_string(mapEvent) + "/";
    if (commonEvent != -1) text += FormatUIText(u"ｺﾓﾝ%d/", commonEvent);
    text += FormatUIText(u"%d行]", line);
    return text;
}

}  // namespace runtime
