/*
 * Keeps the main window's title bar up to date and, in test play with F8 held, draws a full-screen
 * panel of runtime state; DrawDebugOverlay is the per-frame entry point. It counts drawn frames
 * into a per-second rate, shows a countdown hint in the title for a few seconds after the window
 * scale changes, and draws a replay clock. It then lets WriteTitle choose the normal title, the
 * test-play measurement line or the information line by GameSystemState.InfoDisplayMode. Lasting
 * state lives in g_state, and time, title, scale, mouse and graph count come through g_hooks so a
 * test table can take their place.
 */
#include "runtime/shell/debug_overlay.h"

#include <algorithm>
#include <cstdio>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/base/timer.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"
#include "vudav/input/input.h"
#include "vudav/system/window.h"

namespace runtime {

namespace {

// Blend mode used with alphas 180 and 120 for the panel's dark boxes; mode 0 with 255 restores
// normal drawing.
constexpr int kBlendAlpha = 1;
// The hint counts down in whole seconds, so the title shows 3, then 2, then 1.
constexpr std::int32_t kHintMs = 3500;

struct OverlayState {
    bool started = false;
    // -1 matches no display mode, so the next WriteTitle cannot take its early return.
    std::int32_t lastMode = -1;
    double lastScale = 1.0;
    std::int32_t hintDeadline = 0;
    std::int32_t hintSeconds = 0;
    std::int32_t drawnFrames = 0;
    std::int32_t drawnPerSecond = 0;
    std::int32_t secondStart = 0;
    // A skip level of -1 makes the first comparison in WriteTitle differ, so the information line
    // is written at least once.
    std::int32_t lastDrawnRate = 60, lastInnerRate = 60, lastSkipLevel = -1;
    // Ring of the last five FrameStepCount samples; nextStep is where the next sample goes.
    std::int32_t steps[5] = {};
    int nextStep = 0;
};
OverlayState g_state;

const DebugOverlayHooks kLibraryHooks = {
    [] { return VuDav::GetNowMilliseconds(); },
    [](const std::string& title) { VuDav::SetMainWindowText(title.c_str()); },
    [] { return VuDav::GetWindowScaleRates(nullptr, nullptr); },
    [](int* x, int* y) { VuDav::GetMouseCursorPosition(x, y); },
    [] { return VuDav::GetGraphHandleCount(); },
};
const DebugOverlayHooks* g_hooks = &kLibraryHooks;

// Both the state and the current hook pointer are entered under these names in the global-object
// registry.
const GlobalObjectRegistration kRegistered[] = {
    {"debug overlay state", g_state},
    {"debug overlay hooks", g_hooks},
};

std::uint32_t Colour(int r, int g, int b) { return VuDav::PackScreenColor(r, g, b); }

// Indexes past the game's texts give an empty string.
std::string GameTitleText(std::size_t index) {
    return index < GameBasic.texts.size() ? GameBasic.texts[index] : std::string();
}

void NormalTitle() {
    const char* soft = SoftModeFlag >= 1 ? TranslateUIText(u"【ソフトウェアモード】") : "";
    const std::string title = GameTitleText(0), addition = GameTitleText(8);
    if (GameSystemState.mouseClipAllowed == 1)
        g_hooks->setTitle(FormatUIText(u"%s%s 　%s　 F4:画面変更 / F8:情報変更 / F9:カーソルロック[%s]",
                                       title.c_str(), addition.c_str(), soft,
                                       GameSystemState.mouseClipOn == 1 ? "ON" : "OFF"));
    else
        g_hooks->setTitle(FormatUIText(u"%s%s 　%s　 F4:画面変更 / F8:情報変更", title.c_str(), addition.c_str(), soft));
    // Setting the mode to 0 (mode -10 lands here too) lets WriteTitle skip the title on later
    // frames once lastMode has also become 0.
    GameSystemState.InfoDisplayMode = 0;
}

void TestPlayLine(int mouseX, int mouseY) {
    std::int64_t longest = 0;
    for (std::int64_t d : GameSystemState.FrameTimestamps) longest = std::max(longest, d);
    OverlayState& s = g_state;
    s.steps[s.nextStep] = GameSystemState.FrameStepCount;
    s.nextStep = (s.nextStep + 1) % 5;
    // The largest of the five samples; a negative first sample shows 0 instead.
    std::int32_t steps = *std::max_element(s.steps, s.steps + 5);
    if (s.steps[0] < 0) steps = 0;
    const int level = GameScreenState.FrameSkipLevel;
    const char* skip = level == 0 ? "NoSkip" : level == 1 ? "Skipx2" : "Skipx3";
    // Mouse coordinates are turned into logical pixels only at scales of 2 and above.
    if (ScreenScale >= 2) {
        mouseX /= ScreenScale;
        mouseY /= ScreenScale;
    }
    // Microseconds shown as milliseconds with one decimal: 16700 gives "16.7"; steps 12345
    // likewise give "12.3k".
    const std::int64_t draw = GameSystemState.FrameDrawDuration;
    const std::string update = UpdateTimeText(longest);
    g_hooks->setTitle(FormatUIText(u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s",
                                   s.drawnPerSecond, draw / 1000, draw % 1000 / 100, skip,
                                   GameScreenState.MeasuredFrameRate, mouseX, mouseY, g_hooks->graphCount(),
                                   steps / 1000, steps % 1000 / 100, update.c_str()));
}

void InformationLine() {
    const int level = GameScreenState.FrameSkipLevel;
    const char* levelText = TranslateUIText(level == 0   ? u"高スペック用/なめらか"
                                            : level == 1 ? u"中スペック用/ノーマル"
                                                         : u"低スペック用/ガクガク");
    const char* hint = GameByteSetting(23) >= 1 ? TranslateUIText(u"(F5で変更)") : "";
    const std::int32_t drawn = g_state.drawnPerSecond, inner = GameScreenState.MeasuredFrameRate;
    if (GameSystemState.mouseClipAllowed == 1)
        g_hooks->setTitle(FormatUIText(u"[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更 / F9:カーソルロック[%s]", drawn,
                                       inner, levelText, hint, GameSystemState.mouseClipOn == 1 ? "ON" : "OFF"));
    else
        g_hooks->setTitle(FormatUIText(u"[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更", drawn, inner, levelText, hint));
}

void WriteTitle(int mouseX, int mouseY) {
    OverlayState& s = g_state;
    std::int32_t& mode = GameSystemState.InfoDisplayMode;
    // The normal title has already been written and nothing has changed the mode since.
    if (mode == 0 && s.lastMode == 0) return;
    if (mode == 0 || mode == -10) {
        NormalTitle();
        return;
    }
    // Any mode other than 0, -10, 1 or -11 leaves the title untouched.
    if (mode != 1 && mode != -11) return;
    // In test play, -11 becomes 1, and the line is rewritten only on every fifth counted frame to
    // limit title updates.
    if (TestPlayMode) {
        mode = 1;
        if (s.drawnFrames % 5 == 0) TestPlayLine(mouseX, mouseY);
        return;
    }
    const int level = GameScreenState.FrameSkipLevel;
    // Outside test play, the information line is rewritten only when the mode, either rate or the
    // skip level has changed since the last write.
    if (mode == s.lastMode && s.drawnPerSecond == s.lastDrawnRate &&
        GameScreenState.MeasuredFrameRate == s.lastInnerRate && level == s.lastSkipLevel)
        return;
    InformationLine();
    s.lastDrawnRate = s.drawnPerSecond;
    s.lastInnerRate = GameScreenState.MeasuredFrameRate;
    s.lastSkipLevel = level;
}

// --- The panel of test play (F8 held) ---

void Heading(int x, int y, const char16_t* text) { VuDav::DrawStringDefault(x, y, TranslateUIText(text), Colour(255, 120, 120), 0); }
void White(int x, int y, const std::string& text) { VuDav::DrawStringDefault(x, y, text.c_str(), Colour(255, 255, 255), 0); }

// Counts nonzero handles across the three sound kinds.
int LoadedSoundCount() {
    int count = 0;
    for (int kind = 0; kind < 3; ++kind)
        for (const auto& [number, handle] : SoundChannels.loaded[kind])
            if (handle != 0) ++count;
    return count;
}

void DrawPanel() {
    VuDav::SetDrawBrightness(255, 255, 255);
    VuDav::SetBlendMode(kBlendAlpha, 180);
    // Darkens the whole screen at alpha 180 before the panel's text is drawn over it.
    VuDav::Draw2DFillBox(0, 0, ScreenWidth, ScreenHeight, Colour(0, 0, 0));
    VuDav::SetBlendMode(0, 255);
    VuDav::SetDefaultFontFace(TranslateUIText(u"Meiryo"), -1);
    VuDav::SetDefaultFontSize(11);
    VuDav::SetDefaultFontType(2);
    VuDav::SetDefaultFontThickness(5);

    White(0, 0, FormatUIText(u"[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]",
                             static_cast<int>(PictureList.Pictures.size()), static_cast<int>(PictureImages.Size()),
                             g_hooks->graphCount(), LoadedSoundCount()));

    int y = 22;
    Heading(0, y, u"[実行中並列コモン]");
    int x = 120;
    // Each busy common adds "index(line)," 60 pixels further on; the wrap check runs after every
    // entry, idle ones included.
    for (const ParallelCommonEntry& entry : MapState.parallelCommons) {
        if (!entry.interpreters.empty() && !entry.interpreters.front().Idle()) {
            char piece[32];
            std::snprintf(piece, sizeof piece, "%d(%d),", entry.index, entry.interpreters.front().line);
            White(x, y, piece);
            x += 60;
        }
        if (x > ScreenWidth - 50) {
            x = 0;
            y += 12;
        }
    }

    y += 15;
    Heading(0, y, u"[実行中イベント]");
    std::string line;
    int pieces = 0;
    bool firstRow = true;
    // Walks from the main interpreter down through each first child, one piece per nesting level;
    // a level with a child shows its line minus 1.
    for (const Game_EventInterpreter* it = MainInterpreter.Idle() ? nullptr : &MainInterpreter; it != nullptr;
         it = it->children.empty() ? nullptr : &it->children.front()) {
        const std::string eventId = it->eventId >= 0 ? std::to_string(it->eventId) : "";
        const std::string commonId = it->commonId >= 0 ? std::to_string(it->commonId) : "";
        if (pieces > 0) line += " -> ";
        line += FormatUIText(u"<%s%s%s%s %d行>", it->eventId >= 0 ? "Ev" : "", eventId.c_str(),
                             it->commonId >= 0 ? TranslateUIText(u" ｺﾓﾝ") : "", commonId.c_str(),
                             it->children.empty() ? it->line : it->line - 1);
        // Every fourth piece ends a row: the first row starts at x 120, beside the heading, and
        // later rows start at x 10.
        if (++pieces % 4 == 0) {
            White(firstRow ? 120 : 10, y, line);
            firstRow = false;
            line.clear();
            y += 12;
        }
    }
    // Draws whatever is left, an empty string included.
    White(firstRow ? 120 : 10, y, line);

    y += 22;
    Heading(0, y, u"[読込ピクチャ]");
    for (const std::string& name : PictureImages.Names) White(0, y += 12, name);

    y += 12;
    Heading(0, y, u"[読込サウンド]");
    // Names come from system database type kind + 1, only for numbers below that kind's spare
    // start.
    for (int kind = 0; kind < 3; ++kind)
        for (const auto& [number, handle] : SoundChannels.loaded[kind])
            if (handle != 0 && number < GameSystemState.SoundSpareStart[kind])
                White(0, y += 12, GetDBString(SystemDB, kind + 1, number, 0));

    // The sprite list has its own column at x 320, starting at a fixed height independent of the
    // left column.
    Heading(320, 62, u"[読込スプライト]");
    int spriteY = 76;
    for (const auto& [name, index] : GraphicCache) {
        White(320, spriteY, name);
        spriteY += 12;
    }

    // A second, lighter box (alpha 120) from y 300 holds the picture numbers, starting at y 322.
    VuDav::SetBlendMode(kBlendAlpha, 120);
    VuDav::Draw2DFillBox(0, 300, ScreenWidth, ScreenHeight, Colour(0, 0, 0));
    VuDav::SetBlendMode(0, 255);
    x = 0;
    y = 322;
    for (std::size_t i = 0; i < PictureList.Pictures.size(); ++i) {
        White(x, y, std::to_string(PictureList.Pictures[i].Number) + ",");
        x += 60;
        // Wrapping after indexes 10, 20, ... puts eleven numbers in the first row and ten in each
        // later one.
        if (i != 0 && i % 10 == 0) {
            x = 0;
            y += 12;
        }
    }
}

}  // namespace

const DebugOverlayHooks& LibraryDebugOverlayHooks() { return kLibraryHooks; }
// Null restores the library table.
void SetDebugOverlayHooks(const DebugOverlayHooks* hooks) { g_hooks = hooks ? hooks : &kLibraryHooks; }
void ResetDebugOverlay() { g_state = OverlayState(); }

std::string UpdateTimeText(std::int64_t microseconds) {
    // Negative durations count as 0.
    const std::int64_t d = std::max<std::int64_t>(0, microseconds);
    char head[48];
    std::snprintf(head, sizeof head, "%lld.%lldms", static_cast<long long>(d / 1000),
                  static_cast<long long>(d % 1000 / 100));
    std::string text = head;
    const std::int64_t whole = d / 1000;
    int added = 0;
    // Marks stop after 22. For example, 15000 microseconds gives "15.0ms", ten "|" for the first
    // ten milliseconds and one square for millisecond 12.
    for (std::int64_t i = 0; i < whole && added <= 21; ++i) {
        if (i < 10) {
            text += "|";
            ++added;
        } else if (i <= 25) {
            // From 10 to 25, a square marks every third millisecond (12, 15, 18, 21, 24); past 25,
            // a star marks every fifth.
            if (i % 3 == 0) {
                text += TranslateUIText(u"■");
                ++added;
            }
        } else if (i % 5 == 0) {
            text += TranslateUIText(u"★");
            ++added;
        }
    }
    return text;
}

void DrawDebugOverlay() {
    NoteShellStep("DrawDebugOverlay");
    OverlayState& s = g_state;
    const std::int32_t now = g_hooks->nowMilliseconds();
    // The first call starts the first one-second window.
    if (!s.started) {
        s.started = true;
        s.secondStart = now;
    }
    ++s.drawnFrames;

    const double scale = g_hooks->scaleRate();
    // Any scale change, including a first scale other than 1.0, starts a 3.5-second hint.
    if (scale != s.lastScale) {
        s.hintDeadline = now + kHintMs;
        s.lastScale = scale;
    }
    // The hint runs only while the scale differs from 1.0.
    if (s.hintDeadline > now && scale != 1.0) {
        // A mode change since the last frame (F8) ends the hint at once.
        if (GameSystemState.InfoDisplayMode != s.lastMode) {
            // F8 ends the hint at once.
            s.hintDeadline = now;
            s.hintSeconds = -1;
        } else {
            // Whole seconds left: 3500 ms gives 3 and 800 ms gives 0; the title is rewritten only
            // when this number changes.
            const std::int32_t seconds = (s.hintDeadline - now) / 1000;
            if (seconds != s.hintSeconds) {
                s.hintSeconds = seconds;
                g_hooks->setTitle(FormatUIText(
                    u"画面が停止した場合は「F4:元サイズ」か「F11：全画面化」を押してプレイを続けてください。[消去まで %d 秒]",
                    seconds));
            }
            // While a second or more remains, the rest of the frame (rate, clock, title, panel,
            // lastMode) is skipped, though the frame was still counted above.
            if (seconds >= 1) return;
            // At 0, lastMode -1 makes WriteTitle replace the hint.
            s.lastMode = -1;
        }
    } else if (s.hintSeconds != 0) {
        // Once the hint is over, the title is forced to be written once more.
        s.hintSeconds = 0;
        s.lastMode = -1;
    }

    // Frames counted over each window of at least 1000 ms become the shown drawing rate.
    if (now - s.secondStart >= 1000) {
        s.drawnPerSecond = s.drawnFrames;
        s.drawnFrames = 0;
        s.secondStart = now;
    }

    if (ReplayPlaying) {
        const std::int32_t frames = ReplayRecord.frameCount;
        // The frame count is read at 60 per second: 216000 per hour, 3600 per minute; for example
        // 219660 gives "01:01:01".
        char clock[32];
        std::snprintf(clock, sizeof clock, "%.2i:%.2i:%.2i", frames / 216000, frames % 216000 / 3600,
                      frames % 3600 / 60);
        VuDav::DrawStringDefault(530, 460, clock, Colour(235, 235, 255), 0);
    }

    int mouseX = 0, mouseY = 0;
    g_hooks->mousePosition(&mouseX, &mouseY);
    WriteTitle(mouseX, mouseY);

    // The panel is drawn only in test play, and only while F8 is held.
    if (TestPlayMode && GameInput.functionKeys[kF8Held]) DrawPanel();

    // Kept for the next frame's comparisons; the drawing rate is also passed on to the screen
    // state.
    s.lastMode = GameSystemState.InfoDisplayMode;
    GameScreenState.overlayTiming = s.drawnPerSecond;
}

}  // namespace runtime
