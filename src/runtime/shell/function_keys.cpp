/*
 * Reacts to the keys that steer the player program, once per call: each key's flag in GameInput,
 * gated by a Game.dat byte, a Game.ini flag or test play, picks a step for the window, frame skip,
 * full screen, the debug lists, the data reload, the reset or the screenshot. Every window and
 * system call goes through the table g_hooks, which holds the library's and the host's calls
 * unless a test sets its own. TrackWindowMaximize keeps MainWindowMaximized from system commands,
 * and the F4 and F11 steps read it to choose between restoring and maximising. The screenshot
 * notice polls its own input until a key, a click or the program's end, and can call the key
 * handler again.
 */
#include "runtime/shell/function_keys.h"

#include <algorithm>
#include <cstdio>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/font_requests.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/presentation/icons.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/shell/graphics_reload.h"
#include "runtime/shell/list_windows.h"
#include "runtime/shell/startup.h"
#include "runtime/state/input_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/system_variables.h"
#include "runtime/state/variable_store.h"
#include "vudav/base/handle.h"
#include "vudav/base/timer.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_save.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"
#include "vudav/system/window.h"

namespace runtime {

// Written only by TrackWindowMaximize here; WindowSizeStep and FullScreenStep read it.
std::int32_t MainWindowMaximized = 0;
// HandleFunctionKeys sets it, and only FullScreenRecovery clears it.
std::int32_t WindowsKeyFlag = 0;

namespace {

// Blend mode given together with an opacity parameter: 180 for the dark boxes, 255 for the text.
// Mode 0 puts drawing back to plain.
constexpr int kBlendAlpha = 1;
// The host's key code for GetAsyncKeyState; kPrintScreenKey is the index into
// GameInput.keyPermissions, a separate numbering.
constexpr int kVirtualKeyPrintScreen = 0x2C;
constexpr int kPrintScreenKey = 0xB7;
// Style types for setStyle: framed for a scaled window, frameless for the maximised one that
// stands in for full screen.
constexpr int kStyleFramed = 7;
constexpr int kStyleFrameless = 2;
// Set again each time the window goes back to framed.
constexpr int kIconResource = 100;
// Pause between the notice's input polls.
constexpr int kNoticePollMs = 16;

// Game.dat's byte settings of the keys.
enum : std::size_t {
    // Indices handed to GameByteSetting; a non-zero byte allows that key.
    kAllowF4 = 22, kAllowF5 = 23, kAllowF8 = 24, kAllowF11 = 25, kAllowF12 = 26, kAllowScreenShot = 27,
};

// Null makes the notice's input update use UpdateInputState.
void (*g_noticeInput)() = nullptr;

// Acts only when the position could be read (0) and the top is negative; x is kept.
void FixNegativeTop() {
    int x = 0, y = 0;
    if (VuDav::GetMainWindowPosition(&x, &y) == 0 && y < 0) VuDav::SetMainWindowPosition(x, 0);
}

// The program's table. printScreenDown reduces the async state's high bit to 1 or 0, systemCommand
// does nothing before the main window exists, and updateInput reads g_noticeInput at each call, so
// SetScreenShotNoticeInput works without a new table.
const FunctionKeyHooks kLibraryHooks = {
    [] { return VuDav::GetWindowActiveFlag(); },
    [] { return (host::GetAsyncKeyState(kVirtualKeyPrintScreen) & 0x8000) != 0 ? 1 : 0; },
    [](int* width, int* height) {
        *width = host::GetSystemMetrics(host::SM_CXSCREEN);
        *height = host::GetSystemMetrics(host::SM_CYSCREEN);
    },
    [] { return VuDav::GetWindowScaleRates(nullptr, nullptr); },
    [](double x, double y) { VuDav::SetWindowScaleRates(x, y); },
    [](int type) { VuDav::SetWindowStyleType(type); },
    [](host::WPARAM command) {
        if (MainWindowHandle != nullptr) host::SendMessageW(MainWindowHandle, host::WM_SYSCOMMAND, command, 0);
    },
    [](int id) { VuDav::SetWindowIconResource(id); },
    &FixNegativeTop,
    [](int windowed) { VuDav::ChangeWindowMode(windowed); },
    [] { VuDav::SetMouseCursorVisible(GameScreenState.mouseCursorShown); },
    [](int mode) { UpdateMouseClip(mode); },
    [] { TakeScreenShot(); },
    &ReloadTestPlayData,
    &ResetToTitle,
    [] { return VuDav::ProcessLibraryMessages(); },
    [] { (g_noticeInput ? g_noticeInput : &UpdateInputState)(); },
    [](int ms) { VuDav::WaitMilliseconds(ms); },
};
// Never null: SetFunctionKeyHooks falls back to kLibraryHooks.
const FunctionKeyHooks* g_hooks = &kLibraryHooks;

const GlobalObjectRegistration kRegistered[] = {
    {"MainWindowMaximized", MainWindowMaximized},
    {"WindowsKeyFlag", WindowsKeyFlag},
    {"function key hooks", g_hooks},
    {"screenshot notice input", g_noticeInput},
};

bool Allowed(std::size_t byte) { return GameByteSetting(byte) != 0; }
bool Key(int slot) { return GameInput.functionKeys[slot] != 0; }

// The scale rates twice, so the window takes the size anew even when the
// rate was already the one asked for.
void FramedAtScale(double scale) {
    g_hooks->setStyle(kStyleFramed);
    g_hooks->setScaleRates(scale + 0.001, -1.0);
    g_hooks->setStyle(kStyleFramed);
    g_hooks->setScaleRates(scale, -1.0);
}

void MaximiseFrameless() {
    g_hooks->setStyle(kStyleFrameless);
    g_hooks->systemCommand(host::SC_MAXIMIZE);
}

// Outside windowed mode (WindowModeFlag other than 1) only the scale goes back to 1. A maximised
// window returns to framed at 1. Any other window grows by one scale step when the screen holds it
// with a small margin; otherwise it becomes frameless and maximised. With a 640x480 game on a
// 1920x1080 screen: rate 1 gives n 1 and next 2.01, and 1286.4x964.8 fits, so the scale becomes 2.
// At rate 2, 3.01 times 640 is 1926.4, which is too wide, so the window is maximised.
void WindowSizeStep() {
    if (WindowModeFlag != 1) {
        g_hooks->setScaleRates(1.0, -1.0);
        g_hooks->fixNegativeTop();
        g_hooks->updateMouseClip(-1);
        return;
    }
    if (MainWindowMaximized == 1) {
        g_hooks->systemCommand(host::SC_RESTORE);
        FramedAtScale(1.0);
        g_hooks->setIcon(kIconResource);
        g_hooks->fixNegativeTop();
    } else {
        // The 0.01 keeps a rate stored as 1.999 at 2 rather than 1.
        const int n = static_cast<int>(g_hooks->scaleRate() + 0.01);
        int width = 0, height = 0;
        g_hooks->primaryScreen(&width, &height);
        const double next = n + 1.01;
        if (width >= ScreenWidth * next && height >= ScreenHeight * next) {
            g_hooks->systemCommand(host::SC_RESTORE);
            FramedAtScale(n + 1.0);
            g_hooks->setIcon(kIconResource);
            g_hooks->fixNegativeTop();
        } else {
            MaximiseFrameless();
        }
    }
    // Cursor visibility and clip set again after any windowed change.
    g_hooks->applyCursorVisible();
    g_hooks->updateMouseClip(-1);
}

void FrameSkipStep() {
    // Cycles 0, 1, 2, 0. The clamp covers a negative stored level: -2 gives (-2+1)%3 = -1, then 0.
    int level = (GameScreenState.FrameSkipLevel + 1) % 3;
    level = std::clamp(level, 0, 2);
    GameScreenState.FrameSkipLevel = level;
    FrameSkip = level;
    GameScreenState.drawRate = DrawRateForFrameSkip(level);
}

// Restores, goes framed at scale 1 and marks the mode windowed.
void BackToFramedWindow() {
    g_hooks->systemCommand(host::SC_RESTORE);
    FramedAtScale(1.0);
    WindowModeFlag = 1;
    g_hooks->setIcon(kIconResource);
}

// The real full-screen mode is only ever left here, never entered: a window
// becomes a frameless maximised window and back.
void FullScreenStep() {
    // A flag of 0 or less is the real full-screen mode. It is left for a window first, the back
    // screen is made the draw target again, and then the window is made framed.
    if (WindowModeFlag <= 0) {
        g_hooks->changeWindowMode(1);
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        ReloadAllGraphics();  // the mode change lost the graphs
        g_hooks->applyCursorVisible();
        g_hooks->setStyle(kStyleFramed);
        BackToFramedWindow();
    } else if (MainWindowMaximized == 1) {
        BackToFramedWindow();
    } else {
        MaximiseFrameless();
    }
}

// Acts only after a Windows key, once the window is active again and while the real full-screen
// mode (0) still holds. It sets the scale back to 1 and reloads the graphs before the flag is
// cleared.
void FullScreenRecovery() {
    if (WindowsKeyFlag != 1 || g_hooks->windowActive() == 0 || WindowModeFlag != 0) return;
    g_hooks->setScaleRates(1.0, -1.0);
    ReloadAllGraphics();
    g_hooks->applyCursorVisible();
    WindowsKeyFlag = 0;
}

// Needs an active window, Game.ini's ScreenShotFlag and the Game.dat byte. Then either the game's
// held flag or the OS Print Screen state together with that key's permission.
bool ScreenShotWanted() {
    if (g_hooks->windowActive() == 0 || ScreenShotFlag == 0 || !Allowed(kAllowScreenShot)) return false;
    if (GameInput.printHeld) return true;
    return g_hooks->printScreenDown() != 0 && GameInput.keyPermissions[kPrintScreenKey] != 0;
}

// Draws over the current frame and leaves the flip to the caller. The font size stays at 10
// afterwards; ReloadTestPlayData sets the default size back.
void DrawReloadNotice() {
    VuDav::SetBlendMode(kBlendAlpha, 180);
    VuDav::SetDefaultFontSize(10);
    VuDav::Draw2DFillBox(0, 0, ScreenWidth, ScreenHeight, VuDav::PackScreenColor(0, 0, 0));
    VuDav::SetBlendMode(kBlendAlpha, 255);
    const std::uint32_t colour = VuDav::PackScreenColor(200, 200, 255);
    static constexpr struct {
        int y;
        const char16_t* text;
    } kLines[] = {
        {150, u"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化です！）"},
        {168, u"・マップファイル"},
        {186, u"・タイルセット設定"},
        {204, u"・ユーザデータベース・システムデータベース"},
        {222, u"・コモンイベント"},
        {249, u"以上のファイルを最新版に更新しています。"},
        {294, u"※可変データベースは更新されませんのでご注意下さい。"},
    };
    for (const auto& line : kLines) VuDav::DrawStringDefault(50, line.y, TranslateUIText(line.text), colour, 0);
    VuDav::SetBlendMode(0, 255);
}

// The notice over the frame just saved, then its wait.
void ShowScreenShotNotice(const std::string& fileName) {
    // s is at least 1, so h and centre stay defined for a scale of 0. The centre is rounded down
    // to a multiple of s: 642 at s 2 gives 321/2 = 160, then 320.
    const int s = std::max(1, ScreenScale);
    const int h = ScreenHeight / s;
    const int font = VuDav::CreateFontHandle(nullptr, 12, -1, 0, -1, -1, 0, -1);
    const std::string textA = TranslateUIText(u"スクリーンショットを撮影しました");
    // Widths below zero count as 0, so a failed measure cannot push the text to the right.
    const int widthA = std::max(0, VuDav::MeasureStringWidth(textA.c_str(), -1, font, 0));
    const int widthB = std::max(0, VuDav::MeasureStringWidth(fileName.c_str(), -1, font, 0));
    VuDav::SetBlendMode(kBlendAlpha, 180);
    VuDav::Draw2DFillBox(0, static_cast<int>(h * 0.4 * s), ScreenWidth, static_cast<int>(h * 0.6 * s),
                         VuDav::PackScreenColor(0, 90, 0));
    VuDav::SetBlendMode(0, 255);
    int offset = 0;
    if (TileSize == 16) offset = s >= 2 ? -20 : -10;
    const int centre = ScreenWidth / s / 2 * s;
    const std::uint32_t white = VuDav::PackScreenColor(255, 255, 255);
    VuDav::DrawStringWithFont(centre - widthA / 2, offset + static_cast<int>(h / 2.1) * s, textA.c_str(), white, font,
                              0, 0);
    VuDav::DrawStringWithFont(centre - widthB / 2, offset + static_cast<int>(h / 1.9) * s, fileName.c_str(), white,
                              font, 0, 0);
    // Only a created handle (0 or more) is deleted.
    if (font >= 0) VuDav::DeleteHandle(font);
    VuDav::FlipScreen();

    // A non-zero message result means the program is ending, so the notice returns before reading
    // input.
    if (g_hooks->messages() != 0) return;
    g_hooks->updateInput();
    for (;;) {
        // F11 or F12 held hands over to the key handler, which may go to full screen or reset, and
        // the notice ends.
        if (Key(kF12Held) || Key(kF11Held)) {
            HandleFunctionKeys();
            return;
        }
        if (GameInput.buttonPressed[kInputDecide] || GameInput.escapePressed || GameInput.mousePressed[0] ||
            GameInput.mousePressed[1]) {
            // The same values TakeScreenShot sets when its write fails.
            GameSystemState.InfoDisplayMode = TestPlayMode ? -11 : -10;
            return;
        }
        g_hooks->wait(kNoticePollMs);
        if (g_hooks->messages() != 0) return;
        g_hooks->updateInput();
    }
}

}  // namespace

const FunctionKeyHooks& LibraryFunctionKeyHooks() { return kLibraryHooks; }
void SetFunctionKeyHooks(const FunctionKeyHooks* hooks) { g_hooks = hooks ? hooks : &kLibraryHooks; }
void SetScreenShotNoticeInput(void (*updateInput)()) { g_noticeInput = updateInput; }

// The system keeps the four low bits of the command for itself, so they are masked off before
// comparing. Any other message is ignored, and the result is always 0.
host::LRESULT TrackWindowMaximize(host::HWND, host::UINT message, host::WPARAM wParam, host::LPARAM) {
    if (message != host::WM_SYSCOMMAND) return 0;
    const host::WPARAM command = wParam & ~static_cast<host::WPARAM>(0xF);
    if (command == host::SC_RESTORE) MainWindowMaximized = 0;
    else if (command == host::SC_MAXIMIZE) MainWindowMaximized = 1;
    return 0;
}

std::string ScreenShotFileName(const host::SYSTEMTIME& t) {
    // Every field but the year is padded to two digits; 64 bytes is enough for the name's fixed
    // shape.
    char name[64];
    std::snprintf(name, sizeof name, "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return name;
}

// The name is relative, so the file goes to the current folder. The screen is copied into a
// temporary drawable graph and saved with parameter 6, and the graph is deleted whether or not the
// save succeeded.
std::string TakeScreenShot() {
    VuDav::SetMainWindowText(TranslateUIText(u"スクリーンショット撮影中です、しばらくお待ち下さい"));
    host::SYSTEMTIME now{};
    host::GetLocalTime(&now);
    const std::string fileName = ScreenShotFileName(now);
    bool written = false;
    const int graph = VuDav::CreateDrawableGraph(ScreenWidth, ScreenHeight, 0);
    if (graph >= 0) {
        if (VuDav::CopyScreenRectToGraph(0, 0, ScreenWidth, ScreenHeight, graph) == 0)
            written = VuDav::SaveGraphToPNG(graph, 0, 0, ScreenWidth, ScreenHeight, fileName.c_str(), 6) == 0;
        VuDav::DeleteGraphHandle(graph);
    }
    if (!written) {
        // No notice for a file that is not there: the error window says
        // which file could not be written.
        const std::string text = FormatUIText(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。",
                                              fileName.c_str());
        // The error window gets the text before the first CR LF and the rest separately; with no
        // CR LF the second part is empty.
        const std::size_t cut = text.find("\r\n");
        ShowErrorWindow(false, text.substr(0, cut), cut == std::string::npos ? "" : text.substr(cut + 2), "");
        GameSystemState.InfoDisplayMode = TestPlayMode ? -11 : -10;
        return {};
    }
    ShowScreenShotNotice(fileName);
    return fileName;
}

void CopySelectedTextToClipboard() {
    // Both Game.ini flags must be at least 1; HandleFunctionKeys calls this only when the F2 flag
    // is exactly 1.
    if (SelectedText_to_ClipBoard_F2 < 1 || ClipBoard_Use < 1) return;
    std::string text;
    const std::int32_t choice = GameSystemState.lastChoice;
    // A choice index from 0 to 9 takes that choice's text. Any other value searches the pictures
    // from the end of the list for a string picture drawn with some opacity whose
    // GetPictureScreenRect check returns 1.
    if (choice >= 0 && choice <= 9) {
        text = GameSystemState.ChoiceTexts[choice];
    } else {
        bool found = false;
        for (auto it = PictureList.Pictures.rbegin(); it != PictureList.Pictures.rend() && !found; ++it) {
            Picture_State& picture = *it;
            if (!picture.IsStringPicture || picture.LastDrawnOpacity < 1) continue;
            if (GetPictureScreenRect(picture, 8) != 1) continue;
            text = GetPictureFileNameText(picture.Number);
            found = true;
        }
        if (!found) return;
    }
    // Text codes are stripped twice before the copy.
    SetClipboardText(StripTextCodes(StripTextCodes(text)));
}

// The notice is flipped before the slow reload so it is seen. ResetRequested makes the next
// UpdateFrame rebuild the scene from the new data.
void ReloadTestPlayData() {
    DrawReloadNotice();
    VuDav::FlipScreen();
    ReloadGameData();
    GameSystemState.ResetRequested = 1;
    GameSystemState.reloadRequest = 1;
    VuDav::SetDefaultFontSize(GameScreenState.defaultFontSize);
}

// Blacks the screen and waits for downloads before freeing graphics, fonts and pictures. Icons are
// loaded again, and scene state 0 with ResetRequested sends the next frame through the rebuild.
void ResetToTitle() {
    SetSystemVariable(GameVariables, 120, 1);
    VuDav::Draw2DFillBox(0, 0, ScreenWidth, ScreenHeight, VuDav::PackScreenColor(0, 0, 0));
    VuDav::FlipScreen();
    WaitNetDownload();
    ReleaseAllGraphics();
    ClearFontCache();
    PictureList.Clear(true);
    LoadIcons();
    GameSystemState.SceneState = 0;
    GameSystemState.ResetRequested = 1;
}

// Each key is checked in this order within one call. F9 does two things: it toggles the cursor
// lock when Game.ini allows it, and it opens the variable list in test play.
void HandleFunctionKeys() {
    NoteShellStep("HandleFunctionKeys");
    if (Key(kF2Pressed) && SelectedText_to_ClipBoard_F2 == 1) CopySelectedTextToClipboard();
    if (Key(kF3Pressed) && TestPlayMode) {
        if (DebugWindowOpen == 0) OpenDebugWindow(nullptr);
        else CloseDebugWindow();
    }
    if (Key(kF4Pressed) && Allowed(kAllowF4)) WindowSizeStep();
    if (Key(kF5Pressed) && Allowed(kAllowF5)) FrameSkipStep();
    if (Key(kF8Pressed) && Allowed(kAllowF8))
        GameSystemState.InfoDisplayMode = (GameSystemState.InfoDisplayMode + 1) % 2;
    if (Key(kF7Pressed) && TestPlayMode) ShowPictureListWindow();
    if (Key(kF9Pressed) && GameSystemState.mouseClipAllowed != 0) {
        g_hooks->updateMouseClip(1 - GameSystemState.mouseClipOn);
        GameSystemState.InfoDisplayMode = -10;
    }
    if (Key(kF9Pressed) && TestPlayMode) ShowVariableListWindow(true);
    if (Key(kF11Pressed)) {
        const bool shift = GameInput.shiftHeld != 0;
        // In test play, Shift+F11 switches full screen and F11 alone reloads the data. Outside
        // test play the Game.dat byte decides.
        if (TestPlayMode ? shift : Allowed(kAllowF11)) FullScreenStep();
        if (TestPlayMode && !shift) g_hooks->reloadData();
    }
    // Needs both Game.ini's F12_Reset and the Game.dat byte; the reset itself runs through the
    // hook.
    if (Key(kF12Pressed) && F12_Reset != 0 && Allowed(kAllowF12)) g_hooks->resetToTitle();
    // A Windows key pressed in this very pass sets the flag again after
    // the recovery.
    if (GameInput.windowsKeyPressed) WindowsKeyFlag = 1;
    FullScreenRecovery();
    if (GameInput.windowsKeyPressed) WindowsKeyFlag = 1;
    if (ScreenShotWanted()) g_hooks->screenshot();
}

}  // namespace runtime
