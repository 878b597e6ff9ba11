/*
 * Builds the window title from translated UI templates and the Game.dat texts, sets it on the main
 * window and reports it to an optional observer. During loading steps it also pumps the library's
 * messages once. The observer is a file-level pointer registered as a global object and is changed
 * only through SetWindowTitleObserver.
 */
#include "runtime/shell/window_title.h"

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_conversion.h"
#include "vudav/system/window.h"

namespace runtime {

namespace {

WindowTitleObserver g_observer = nullptr;

const GlobalObjectRegistration kRegistered[] = {
    {"window title observer", g_observer},
};

// An index past the end gives an empty string, so a Game.dat with few texts still yields a title.
std::string GameText(std::size_t index) {
    return index < GameBasic.texts.size() ? GameBasic.texts[index] : std::string();
}

}  // namespace

std::string WindowTitleText(int step) {
    if (step < 0) {
        std::string title = TranslateUIText(u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
        title = ReplaceAll(title, "<TITLE>", GameText(0));
        title = ReplaceAll(title, "<TITLE_PLUS>", GameText(8));
        // The game's title always drops the <SOFT> placeholder; only the loading title can show
        // the software-mode marker.
        return ReplaceAll(title, "<SOFT>", "");
    }
    // Steps above 4 are capped, so step 7 gives four filled cells and no empty ones, and step 0
    // gives four empty cells.
    const int filled = step > 4 ? 4 : step;
    std::string title = TranslateUIText(u"起動中です、初期化処理を行っています");
    title += " <GUAGE>  <SOFT>";
    std::string gauge;
    for (int i = 0; i < filled; ++i) gauge += TranslateUIText(u"■ ");
    for (int i = filled; i < 4; ++i) gauge += TranslateUIText(u"□ ");
    title = ReplaceAll(title, "<GUAGE>", gauge);
    return ReplaceAll(title, "<SOFT>", SoftModeFlag >= 1 ? std::string(TranslateUIText(u"【ソフトウェアモード】")) : "");
}

void UpdateWindowTitle(int step) {
    const std::u16string title = Utf8ToWide(WindowTitleText(step).c_str());
    VuDav::SetMainWindowTextW(title.c_str());
    if (g_observer) g_observer(step, title);
    // Messages are pumped only for loading steps, so the new title shows while start-up is still
    // busy.
    if (step >= 0) VuDav::ProcessLibraryMessages();
}

void SetWindowTitleObserver(WindowTitleObserver observer) { g_observer = observer; }

}  // namespace runtime
