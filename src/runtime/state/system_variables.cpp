/*
 * Maps numbered system variables and system strings onto the runtime's live state.
 * GetSystemVariable and SetSystemVariable switch on n and touch the asking store's screen state,
 * the live screen and system state, input, the map, the clock, the window and the sound owners. A
 * write first handles the numbers that act beyond the store's own screen state, and only then, if
 * the store has a screen state, the plain field writes. Helpers in the anonymous namespace hold
 * wide products to the int range, convert map positions between quarter pixels and pixels, derive
 * clock fields with civil-date arithmetic, and drive window mode and scale through the graphics
 * library. The map access and two hooks are process-wide pointers swapped in by setters, with
 * defaults used while none is installed.
 */
#include "runtime/state/system_variables.h"

#include <algorithm>
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/font_requests.h"
#include "runtime/core/sound_requests.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/data/key_codes.h"
#include "runtime/state/character_access.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "vudav/base/timer.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/input/input.h"
#include "vudav/system/window.h"

namespace runtime {

// Written by system variable 120, which clamps it to 0-2.
std::int32_t ResetCause = 0;

namespace {

// The default access reports no map loaded, so every map read gives 0 and every map write is
// dropped.
MapPositionAccess g_noMap;
// Never null: SetMapPositionAccess substitutes g_noMap for a null pointer.
MapPositionAccess* g_map = &g_noMap;
// While null, system string 55 reads empty and Metric falls back to the host call.
std::string (*g_shortLocation)() = nullptr;
int (*g_metrics)(int) = nullptr;

// Each process-wide value above is listed here under a name in the global object registration
// table.
const GlobalObjectRegistration kRegistered[] = {
    {"ResetCause", ResetCause},
    {"map position access", g_map},
    {"short event location hook", g_shortLocation},
    {"system metrics hook", g_metrics},
};

// Products of values events give can leave the int range: they are
// computed wide and held to it.
std::int32_t ToInt(std::int64_t v) {
    // Example: 3,000,000,000 clamps to 2,147,483,647 rather than wrapping negative.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
// Example: Clamp(5, 0, 3) gives 3, and Clamp(-2, 0, 3) gives 0.
std::int32_t Clamp(std::int32_t v, std::int32_t low, std::int32_t high) { return std::max(low, std::min(v, high)); }

// The pad bit of each pad code 301-320.
constexpr std::int32_t kPadBits[20] = {16,     32,     64,     128,    256,     512,     1024,
                                       2048,   4096,   8192,   16384,  32768,   65536,   131072,
                                       262144, 524288, 1048576, 1024,  8192,    4194304};

const char16_t* const kButtonNames[15] = {u"ボタン1",  u"ボタン2",  u"ボタン3",  u"ボタン4",  u"ボタン5",
                                          u"ボタン6",  u"ボタン7",  u"ボタン8",  u"ボタン9",  u"ボタン10",
                                          u"ボタン11", u"ボタン12", u"ボタン13", u"ボタン14", u"ボタン15"};

// Inverts only the bits 16 << 0 through 16 << 14 to codes 301-315, and any other bit gives 0. For
// example, 1024 = 16 << 6 gives 307, and 524288 (code 316) gives 0.
std::int32_t PadCodeOfBit(std::int32_t bit) {
    for (int k = 1; k <= 15; ++k)
        if (bit == (16 << (k - 1))) return 300 + k;
    return 0;
}

// Outside test play an out-of-range key code is dropped silently.
void ReportKeyRange(bool keyboard) {
    if (!TestPlayMode) return;
    ShowErrorWindow(true,
                    TranslateUIText(keyboard ? u"ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"
                                             : u"ERROR:キー設定(パッド)で範囲外(301～308外)の値を与えました"),
                    "", "");
}

// An installed hook always takes precedence over the host metrics.
int Metric(int index) { return g_metrics ? g_metrics(index) : host::GetSystemMetrics(index); }

// Screen size in unscaled game pixels: a width of 640 at scale 2 gives 320, and a scale of 0 or
// less leaves the width unchanged.
std::int32_t GameWidth() { return ScreenScale > 0 ? ScreenWidth / ScreenScale : ScreenWidth; }
std::int32_t GameHeight() { return ScreenScale > 0 ? ScreenHeight / ScreenScale : ScreenHeight; }

// Requiring a positive size and tile size keeps the span used as a modulus in ReadMapPosition
// nonzero.
bool MapUsable() {
    MapPositionAccess& map = MapPosition();
    return map.Loaded() && map.WidthTiles() > 0 && map.HeightTiles() > 0 && TileSize > 0;
}

// The display position is in quarter pixels, so it is divided by 4 and then reduced modulo one map
// span. Positions past the last screenful are shifted back by a span, so a looping view can read
// negative.
std::int32_t ReadMapPosition(bool y) {
    if (!MapUsable()) return 0;
    MapPositionAccess& map = MapPosition();
    const std::int64_t tiles = y ? map.HeightTiles() : map.WidthTiles();
    const std::int64_t span = tiles * TileSize;
    // Example: 20 tiles of 16 give a span of 320. A DisplayX of 1200 becomes 300, which exceeds
    // (20-10)*16 = 160, so it reads -20.
    std::int64_t p = static_cast<std::int64_t>((y ? map.DisplayY() : map.DisplayX()) / 4) % span;
    if (y) {
        // The vertical bound sits 7.5 tiles from the end. For 15 tiles of 16 the bound is 120, so
        // a pixel position of 200 reads -40.
        const double bound = (static_cast<double>(tiles) - 7.5) * TileSize;
        while (static_cast<double>(p) > bound) p -= span;
    } else {
        while (p > (tiles - 10) * TileSize) p -= span;
    }
    return ToInt(p);
}

// Clamps the pixel position to the range the map allows, then stores four times it as the
// quarter-pixel display position.
void WriteMapPosition(bool y, std::int32_t value) {
    if (!MapUsable()) return;
    MapPositionAccess& map = MapPosition();
    const std::int64_t t = TileSize;
    std::int64_t low = 0, high = 0;
    if (!y) {
        const std::int64_t w = map.WidthTiles();
        // A looping x runs from 1-10 tiles to width-10 tiles. A non-looping x runs from 0 to
        // width-20 tiles: 30 tiles of 16 allow 0 to 160.
        if (map.LoopsX()) low = 1 - 10 * t, high = (w - 10) * t;
        else high = (w - 20) * t;
    } else {
        const std::int64_t h = map.HeightTiles();
        if (map.LoopsY()) {
            // With tiles of 16 this gives -121 and, for a height of 15, a high of 121.
            low = -static_cast<std::int64_t>(7.5 * static_cast<double>(t)) - 1;
            high = static_cast<std::int64_t>((static_cast<double>(h) - 7.5) * static_cast<double>(t) + 1);
        } else {
            // For 20 tiles of 16 the highest position is 81.
            high = (h - 15) * t + 1;
        }
    }
    // A map smaller than the screen keeps the view at its edge.
    const std::int64_t p = std::max(low, std::min<std::int64_t>(value, high));
    if (y) map.SetDisplayY(ToInt(4 * p));
    else map.SetDisplayX(ToInt(4 * p));
}

// Days since 1970-01-01 of a civil date, and back.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
// The exact inverse of DaysFromCivil; day 0 gives 1970, 1, 1. Month and year are corrected back
// from the March-based year at the end.
void CivilFromDays(std::int64_t z, std::int64_t& y, std::int64_t& m, std::int64_t& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

// Field 0-5 (year, month, day, hour, minute, second) of the clock: the
// current time, UTC in clock mode 1 and local else, plus the clock offset.
std::int32_t ClockField(int field) {
    host::SYSTEMTIME st{};
    if (GameSystemState.clockMode == 1) host::GetSystemTime(&st);
    else host::GetLocalTime(&st);
    std::int64_t seconds = DaysFromCivil(st.wYear, st.wMonth, st.wDay) * 86400 + st.wHour * 3600 +
                           st.wMinute * 60 + st.wSecond + GameSystemState.clockOffset;
    std::int64_t days = seconds / 86400, rest = seconds % 86400;
    // Integer division truncates toward zero, so a total of -1 seconds would leave days 0 and rest
    // -1. The remainder is moved to day -1 and second 86399 instead.
    if (rest < 0) rest += 86400, --days;
    std::int64_t y = 0, m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    const std::int64_t fields[6] = {y, m, d, rest / 3600, rest / 60 % 60, rest % 60};
    return ToInt(fields[field]);
}

bool WindowMaximised() { return host::IsZoomed(VuDav::GetLibraryWindowHandle()) != 0; }

void SendSystemCommand(host::WPARAM command) {
    host::SendMessageW(VuDav::GetLibraryWindowHandle(), host::WM_SYSCOMMAND, command, 0);
}

// Two steps, the first a hundredth larger, so the window is resized even
// when the rate asked for is the present one.
void ApplyWindowScale(double scale) {
    NoteShellStep("SetWindowScale");
    VuDav::SetWindowStyleType(7);
    VuDav::SetWindowScaleRates(scale + 0.01, -1);
    VuDav::SetWindowStyleType(7);
    VuDav::SetWindowScaleRates(scale, -1);
}

// The percent is raised to at least 25 and lowered to the most the full-screen client area allows.
// For example, a client width of 1920 over a screen width of 640 caps it at 300. The window is
// restored before scaling so a maximised window leaves that state.
void SetWindowScalePercent(std::int32_t value) {
    std::int64_t p = std::max(value, 25);
    if (ScreenWidth > 0) p = std::min<std::int64_t>(p, static_cast<std::int64_t>(Metric(host::SM_CXFULLSCREEN)) * 100 / ScreenWidth);
    if (ScreenHeight > 0) p = std::min<std::int64_t>(p, static_cast<std::int64_t>(Metric(host::SM_CYFULLSCREEN)) * 100 / ScreenHeight);
    NoteShellStep("RestoreWindow");
    SendSystemCommand(host::SC_RESTORE);
    ApplyWindowScale(static_cast<double>(p) / 100.0);
}

// Numbers 0 windowed, 1 maximised and 2 full screen, matching WindowModeNumber. Any other value is
// ignored. The prior mode is captured before anything changes, because later steps depend on it.
void SetWindowModeNumber(std::int32_t value) {
    if (value < 0 || value > 2) return;
    const bool wasFull = !VuDav::IsWindowMode();
    const bool wasMaximised = WindowMaximised();
    // Entering full screen always reloads the graphics and resets the draw target to the back
    // buffer.
    if (value == 2) {
        NoteShellStep("ChangeWindowMode 0");
        VuDav::ChangeWindowMode(0);
        WindowModeFlag = 0;
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        ReloadAllGraphics();
        VuDav::SetMouseCursorVisible(GameScreenState.mouseCursorShown);
        return;
    }
    double scale = 0.0;
    // The scale is read while still in the old mode, so a plain windowed switch can keep the
    // current rate.
    VuDav::GetWindowScaleRates(&scale, nullptr);
    NoteShellStep("ChangeWindowMode 1");
    VuDav::ChangeWindowMode(1);
    WindowModeFlag = 1;
    VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
    if (value == 1) {
        NoteShellStep("MaximiseWindow");
        VuDav::SetWindowStyleType(2);
        SendSystemCommand(host::SC_MAXIMIZE);
        VuDav::SetMouseCursorVisible(GameScreenState.mouseCursorShown);
        if (wasFull) ReloadAllGraphics();
        return;
    }
    // The rate falls back to 1.0 when it is near zero or when the window is leaving full screen or
    // maximised.
    if (scale <= 0.01 || wasFull || wasMaximised) scale = 1.0;
    NoteShellStep("RestoreWindow");
    SendSystemCommand(host::SC_RESTORE);
    VuDav::SetMouseCursorVisible(GameScreenState.mouseCursorShown);
    // Graphics are reloaded only when leaving full screen.
    if (wasFull) ReloadAllGraphics();
    ApplyWindowScale(scale);
}

std::int32_t WindowModeNumber() {
    if (!VuDav::IsWindowMode()) return 2;
    return WindowMaximised() ? 1 : 0;
}

// The value is a percent applied to the master volume of kind 0 (BGM) or 1 (BGS). For example, a
// master of 80 with a value of 50 starts a change to 40. The raw percent is kept in both the play
// settings and the system factors.
void SetVolume(int kind, std::int32_t value) {
    Game_ScreenState& live = GameScreenState;
    const std::int64_t master = live.soundVolumes[kind];
    (kind == 0 ? live.bgmPlaySettings : live.bgsPlaySettings)[0] = value;
    GameSystemState.soundFactors[kind] = value;
    StartSoundVolumeChange(kind, 3, 3, ToInt(static_cast<std::int64_t>(value) * master / 100));
}

// BGM played through MIDI changes tempo, with 150 giving a master tempo of 1.5. Any other sound
// scales its recorded frequency instead: 44100 at 150 gives 66150.
void SetSpeed(int kind, std::int32_t value) {
    SetSoundSpeed(kind, value);
    if (kind == 0 && BgmPlaysThroughMidi()) {
        if (auto tempo = GetMidiPlayer().SetMasterTempo) tempo(static_cast<float>(value * 0.01));
        return;
    }
    SetCurrentSoundFrequency(kind, ToInt(static_cast<std::int64_t>(RecordedSoundFrequency(kind)) * value / 100));
}

// Only the main variable store changes what is playing, using the master times the stored factor.
// Any store with a screen state records the master, floored at 0.
void SetMasterVolume(Game_VariableStore& store, int kind, std::int32_t value) {
    if (&store == &GameVariables)
        StartSoundVolumeChange(kind, 1, 0,
                               ToInt(static_cast<std::int64_t>(value) * GameSystemState.soundFactors[kind] / 100));
    if (store.screenState) store.screenState->soundVolumes[kind] = std::max(value, 0);
}

// Replaces each occurrence of the three-byte sequence with '/', then collapses runs of '/' to one,
// so "a//b" becomes "a/b".
std::string NormaliseGraphicName(std::string name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 3, "\x01\x02\x01") == 0) {
            out += '/';
            i += 2;
        } else {
            out += name[i];
        }
    }
    std::string collapsed;
    for (char c : out)
        if (!(c == '/' && !collapsed.empty() && collapsed.back() == '/')) collapsed += c;
    return collapsed;
}

}  // namespace

MapPositionAccess& MapPosition() { return *g_map; }
// Passing null puts back the default that reports no map.
void SetMapPositionAccess(MapPositionAccess* access) { g_map = access ? access : &g_noMap; }
void SetShortEventLocationHook(std::string (*hook)()) { g_shortLocation = hook; }
void SetSystemMetricsHook(int (*metrics)(int)) { g_metrics = metrics; }

// Assignments outside 0-2 are ignored without a report. A keyboard code is stored as is, and a pad
// code as its bit from kPadBits.
void SetKeyAssignment(std::int32_t code, int assignment, bool keyboard, Game_ScreenState* state) {
    if (assignment < 0 || assignment > 2) return;
    std::int32_t b = 0;
    if (keyboard) {
        if (code < 100 || code > 355) return ReportKeyRange(true);
        b = code;
    } else {
        if (code < 301 || code > 320) return ReportKeyRange(false);
        b = kPadBits[code - 301];
    }
    // keyAssignments holds three keyboard entries followed by three pad bits, so pad writes start
    // at offset 3.
    std::int32_t* a = (state ? *state : GameScreenState).keyAssignments + (keyboard ? 0 : 3);
    const std::int32_t before = a[assignment];
    // A duplicate takes this slot's old value. For example, with {100, 101, 102}, assigning 101 to
    // slot 0 gives {101, 100, 102}.
    for (int j = 0; j < 3; ++j)
        if (j != assignment && a[j] == b) a[j] = before;
    a[assignment] = b;
}

std::int32_t GetKeyAssignment(int assignment, bool keyboard, Game_ScreenState* state) {
    if (assignment < 0 || assignment > 2) return 0;
    const std::int32_t* a = (state ? *state : GameScreenState).keyAssignments;
    // Pad bits read back through PadCodeOfBit: codes 318 and 319 hold 1024 and 8192, which read as
    // 307 and 310.
    return keyboard ? a[assignment] : PadCodeOfBit(a[3 + assignment]);
}

// Always reads the live screen state. The key name is looked up by the code minus 100.
std::string GetKeyAssignmentName(int assignment, bool keyboard) {
    if (assignment < 0 || assignment > 2) return std::string();
    if (keyboard) return GetKeyCodeName(GameScreenState.keyAssignments[assignment] - 100);
    const std::int32_t code = GetKeyAssignment(assignment, false, nullptr);
    return code >= 301 && code <= 315 ? TranslateUIText(kButtonNames[code - 301]) : std::string();
}

// A store without a screen state reads 0 for every number. Most numbers read that store's state,
// but those taken from live or run always read the live state. Numbers with no case, such as 34,
// 38 or 58, read -1.
std::int32_t GetSystemVariable(Game_VariableStore& store, std::int32_t n) {
    Game_ScreenState* s = store.screenState;
    if (!s) return 0;
    Game_ScreenState& live = GameScreenState;
    Game_SystemState& run = GameSystemState;
    switch (n) {
    case 0: return s->windowSettings[0];
    case 1: case 2: case 3: case 4: return s->windowSettings[n];
    case 5: return s->messageCenterX;
    case 6: return s->messageY;
    case 7: return s->windowSettings[8];
    case 8: return s->defaultFontSize;
    case 9: return s->messageSettings[0];
    case 10: return s->messageSettings[2];
    case 11: return s->messageSettings[1];
    case 12: return run.messageValue;
    case 13: return MainInterpreterBusy() ? 1 : 0;
    // The stored byte is read as signed, so 255 reads -1.
    case 14: return static_cast<std::int8_t>(s->choiceSetting);
    case 15: return s->keyRepeatDelay;
    case 16: return s->keyRepeatInterval;
    case 17: case 18: case 19: return s->windowSettings[n - 12];
    case 20: return run.lastChoice;
    case 21: return live.messageValue;
    case 22: return live.choiceValue;
    case 23: return live.mapSettings[3];
    case 24: return s->loadedFlag;
    case 25: return s->lastSaveSlot;
    case 26: case 27: return s->choiceSizes[n - 26];
    case 28: return s->FrameCounter;
    case 29: return s->PlayTimeSeconds;
    case 30: {
        // Milliseconds since the recorded start of the current second, capped at 1999.
        const std::int64_t since = static_cast<std::int64_t>(VuDav::GetNowMilliseconds()) - run.secondStartMs;
        return since >= 2000 ? 1999 : ToInt(since);
    }
    case 31: return s->MeasuredFrameRate;
    case 32: return s->overlayTiming;
    case 33: return s->FrameSkipLevel;
    case 35: return Characters().PlayerBetweenCells();
    case 36: return s->partyByte;
    case 37: return s->followerSpacing;
    case 39: return s->textInputResult;
    case 40: return s->textInputX;
    case 41: return s->textInputY;
    case 42: return s->mapSettings[1];
    case 43: case 44: case 45: case 46: case 47: return GetDownloadProgress(n - 43);
    case 48: return GetDownloadStatus();
    case 49: return s->mapSettings[0];
    case 50: return s->mapSettings[2];
    case 51: return run.downloadResult;
    case 52: case 53: case 54: return s->keyAssignments[n - 52];
    case 55: case 56: case 57: return GetKeyAssignment(n - 55, false, s);
    case 59: case 60: return s->keyInputRepeat[n - 59];
    case 61: case 62: case 63: case 64: case 65: return s->fogSettings[n - 61];
    case 66: case 67: case 68: return s->panoramaSettings[n - 66];
    case 69: return run.mouseClipAllowed;
    case 70: return run.mouseClipOn;
    case 71: return GameInput.cursorX;
    case 72: return GameInput.cursorY;
    case 73: return s->windowValue;
    case 74: return s->mouseCursorShown ? 1 : 0;
    case 75: return run.clockMode;
    case 76: return host::GetDaylightSavingFlag();
    case 77: case 78: case 79: case 80: case 81: case 82: return ClockField(n - 77);
    case 83: return run.clockOffset;
    case 84: {
        const std::int32_t w = GameWidth(), h = GameHeight();
        // A code for the game resolution: 0 for 320x240, 1 for 640x480, 2 for 800x600, and -1 for
        // anything else.
        if (w == 320 && h == 240) return 0;
        if (w == 640 && h == 480) return 1;
        if (w == 800 && h == 600) return 2;
        return -1;
    }
    // Reads 1 whenever the hardware flag is anything but 1.
    case 85: return VuDav::GetUseHardwareFlag() != 1 ? 1 : 0;
    case 87: case 88: case 89: case 90: case 91: {
        const auto i = static_cast<std::size_t>(n - 87);
        // Entries past the overrides list read 0, and writes to them are dropped.
        return i < s->memberByteOverrides.size() ? s->memberByteOverrides[i] : 0;
    }
    case 95: return live.bgmPlaySettings[0];
    case 96: return GetSoundSpeed(0);
    case 97: return live.bgsPlaySettings[0];
    case 98: return GetSoundSpeed(1);
    case 100: case 101: case 102: return s->soundVolumes[n - 100];
    case 104: return ReadMapPosition(false);
    case 105: return ReadMapPosition(true);
    case 108: return run.FrameStepCount;
    case 110: return GameRandom(kGameRandomRead, 0);
    case 111: return VuDav::GetWindowActiveFlag();
    case 112: return TestPlayMode ? 1 : 0;
    case 113: case 114: case 143: return 0;
    case 115: return 314;
    case 116: return GameWidth();
    case 117: return GameHeight();
    case 118: return GameByteSetting(0);
    case 119: return ScreenScale;
    case 120: return ResetCause;
    case 121: return s->mapSettings[4];
    case 122: return s->screenSettings[1];
    case 123: return s->screenSettings[0];
    case 125: return s->screenSettings[2];
    case 127: return s->screenSettings[3];
    // Maps 129 and 130 to screenSettings 4 and 5.
    case 129: case 130: return s->screenSettings[n - 125];
    case 131: return s->displayOffsetX;
    case 132: return s->displayOffsetY;
    case 134: return s->hatAsDirections;
    case 135: return s->stickAsDirections;
    case 137: {
        double x = 0.0;
        VuDav::GetWindowScaleRates(&x, nullptr);
        // Adding 0.001 keeps a rate just under a whole percent from truncating down: 1.4999999
        // gives 150. Out-of-range results saturate at the int limits.
        const double percent = (x + 0.001) * 100.0;
        return percent >= 2147483647.0 ? std::numeric_limits<std::int32_t>::max() : percent <= 0 ? 0 : static_cast<std::int32_t>(percent);
    }
    case 138: return WindowModeNumber();
    default: return -1;
    }
}

// Out-of-range values are mostly clamped or truncated into the field, not rejected.
void SetSystemVariable(Game_VariableStore& store, std::int32_t n, std::int32_t v) {
    Game_ScreenState* s = store.screenState;
    Game_ScreenState& live = GameScreenState;
    Game_SystemState& run = GameSystemState;
    // First the numbers that reach beyond the store's own screen state.
    switch (n) {
    case 21: live.messageValue = v; return;
    // Clamped to 0-3.
    case 22: live.choiceValue = Clamp(v, 0, 3); return;
    case 23: live.mapSettings[3] = std::max(v, 0); return;
    case 30:
        if (s) s->playTimeMilliseconds = v;
        return;
    // The store keeps the raw level, while the live level is clamped to 0-2 and sets the draw rate
    // to 1, 0.5 or 0.25.
    case 33: {
        if (s) s->FrameSkipLevel = v;
        const std::int32_t level = Clamp(v, 0, 2);
        live.FrameSkipLevel = level;
        FrameSkip = level;
        live.drawRate = level == 0 ? 1.0f : level == 1 ? 0.5f : 0.25f;
        return;
    }
    case 48:
        // Only -1 acts, by waiting for the download; any other value is ignored.
        if (v == -1) WaitNetDownload();
        return;
    case 52: case 53: case 54: SetKeyAssignment(v, n - 52, true, s); return;
    case 55: case 56: case 57: SetKeyAssignment(v, n - 55, false, s); return;
    case 61:
        if (s) s->fogSettings[0] = v;
        // The fog is rebuilt only when its rebuild value is nonzero, and the same holds for the
        // panorama in case 66.
        if (run.spriteRebuildValues[1] != 0) ChangeFog();
        return;
    case 66:
        if (s) s->panoramaSettings[0] = v;
        if (run.spriteRebuildValues[0] != 0) ChangePanorama();
        return;
    case 71:
        // Game coordinates are scaled to window pixels, and the other axis comes from the current
        // input state. At scale 2, x = 100 moves the cursor to 200.
        VuDav::SetMouseCursorPosition(ToInt(static_cast<std::int64_t>(v) * ScreenScale),
                                      ToInt(static_cast<std::int64_t>(GameInput.cursorY) * ScreenScale));
        GameInput.cursorX = v;
        return;
    case 72:
        VuDav::SetMouseCursorPosition(ToInt(static_cast<std::int64_t>(GameInput.cursorX) * ScreenScale),
                                      ToInt(static_cast<std::int64_t>(v) * ScreenScale));
        GameInput.cursorY = v;
        return;
    case 74:
        if (s) s->mouseCursorShown = v != 0;
        // The live setting applies only while the raw cursor y is nonnegative and the window is
        // active. Otherwise the cursor is shown.
        VuDav::SetMouseCursorVisible(GameInput.rawCursorY >= 0 && VuDav::GetWindowActiveFlag()
                                         ? live.mouseCursorShown
                                         : 1);
        return;
    // The clock mode and offset are what 77-82 read; nothing else sets them.
    case 75: run.clockMode = v; return;
    case 83: run.clockOffset = v; return;
    case 95: SetVolume(0, v); return;
    case 97: SetVolume(1, v); return;
    case 96: SetSpeed(0, v); return;
    case 98: SetSpeed(1, v); return;
    case 100: SetMasterVolume(store, 0, v); return;
    case 101: SetMasterVolume(store, 1, v); return;
    case 104:
        // Only the main variable store moves the map view, and the same holds for case 105.
        if (&store == &GameVariables) WriteMapPosition(false, v);
        return;
    case 105:
        if (&store == &GameVariables) WriteMapPosition(true, v);
        return;
    case 110: GameRandom(kGameRandomSet, v); return;
    case 120: ResetCause = Clamp(v, 0, 2); return;
    case 125:
        if (!s) return;
        // The cache is cleared when the unclamped value differs from the stored one, before the
        // clamp to 1-10.
        if (v != s->screenSettings[2]) ClearFontCache();
        s->screenSettings[2] = Clamp(v, 1, 10);
        return;
    case 137: SetWindowScalePercent(v); return;
    case 138: SetWindowModeNumber(v); return;
    default: break;
    }
    // Every number below writes only the store's own screen state.
    if (!s) return;
    switch (n) {
    case 0: s->windowSettings[0] = v; break;
    // -1 selects a default derived from the tile size. With tiles of 16 the defaults are 8, 152
    // and 160, and case 4 gives 170 divided by the scale.
    case 1: s->windowSettings[1] = v == -1 ? TileSize / 2 : v; break;
    case 2: s->windowSettings[2] = v == -1 ? static_cast<std::int32_t>(TileSize * 9.5) : v; break;
    case 3: s->windowSettings[3] = v == -1 ? ToInt(static_cast<std::int64_t>(TileSize) * 10) : v; break;
    case 4: s->windowSettings[4] = v == -1 ? 170 / std::max(ScreenScale, 1) : v; break;
    // Truncated to 16 bits, like the other int16 fields below.
    case 5: s->messageCenterX = static_cast<std::int16_t>(v); break;
    case 6: s->messageY = static_cast<std::int16_t>(v); break;
    case 7: s->windowSettings[8] = v; break;
    case 8: s->defaultFontSize = v; break;
    case 9: s->messageSettings[0] = v; break;
    case 10: s->messageSettings[2] = v; break;
    case 11: s->messageSettings[1] = v; break;
    case 14: s->choiceSetting = static_cast<std::uint8_t>(v); break;
    // Kept at least 1, as is the interval in case 16.
    case 15: s->keyRepeatDelay = std::max(v, 1); break;
    case 16: s->keyRepeatInterval = std::max(v, 1); break;
    case 17: case 18: case 19: s->windowSettings[n - 12] = v; break;
    case 25: s->lastSaveSlot = v; break;
    case 26: case 27:
        // Written only when the basic data has more than 15 shorts and the data version is at
        // least 230.
        if (GameBasic.shorts.size() > 15 && GameDataVersion >= 230) s->choiceSizes[n - 26] = v;
        break;
    case 28: s->FrameCounter = v; break;
    case 29: s->PlayTimeSeconds = v; break;
    case 36: s->partyByte = static_cast<std::int16_t>(v); break;
    case 37: s->followerSpacing = static_cast<std::int16_t>(v); break;
    case 40: s->textInputX = static_cast<std::int16_t>(v); break;
    case 41: s->textInputY = static_cast<std::int16_t>(v); break;
    case 42: s->mapSettings[1] = Clamp(v, 0, 3); break;
    case 59: case 60: s->keyInputRepeat[n - 59] = v; break;
    case 62: case 63: case 64: case 65: s->fogSettings[n - 61] = v; break;
    case 67: case 68: s->panoramaSettings[n - 66] = v; break;
    case 73: s->windowValue = v; break;
    case 87: case 88: case 89: case 90: case 91: {
        const auto i = static_cast<std::size_t>(n - 87);
        if (i < s->memberByteOverrides.size()) s->memberByteOverrides[i] = v;
        break;
    }
    case 102: s->soundVolumes[2] = v; break;
    case 122: s->screenSettings[1] = Clamp(v, 0, 1); break;
    case 123: s->screenSettings[0] = Clamp(v, 0, 1); break;
    case 127: s->screenSettings[3] = Clamp(v, 0, 1); break;
    case 129: case 130: s->screenSettings[n - 125] = Clamp(v, 0, 10000); break;
    case 131: s->displayOffsetX = Clamp(v, -99999, 99999); break;
    case 132: s->displayOffsetY = Clamp(v, -99999, 99999); break;
    case 134: s->hatAsDirections = v >= 1 ? 1 : 0; break;
    case 135: s->stickAsDirections = v >= 1 ? 1 : 0; break;
    default: break;
    }
}

// Reads the live state whatever store asked; numbers with no case read empty.
std::string GetSystemString(std::int32_t n) {
    Game_ScreenState& live = GameScreenState;
    Game_SystemState& run = GameSystemState;
    switch (n) {
    case 1: case 2: case 3: return GetKeyAssignmentName(n - 1, true);
    case 4: case 5: case 6: return GetKeyAssignmentName(n - 4, false);
    case 10: case 11: case 12: case 13: case 14: case 15: {
        // Slots 10-15 address characters 0-5 with the flag false. A missing character reads empty.
        const CharacterRef who{false, n - 10};
        return Characters().Exists(who) ? Characters().Graphic(who) : std::string();
    }
    case 20: return Proxy;
    case 21: return ProxyPort;
    case 25: return run.lastMessageText;
    case 26: return live.textSlotA;
    case 27: return live.textSlotB;
    case 30: return live.panoramaImage;
    case 31: return live.fogImage;
    case 33: return live.bgmFileName;
    case 34: return live.bgsFileName;
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49:
        return run.ChoiceTexts[n - 40];
    case 52: return DataFolder;
    case 54: return run.LastErrorText;
    case 55: return g_shortLocation ? g_shortLocation() : std::string();
    default: return std::string();
    }
}

// Writes the live state; read-only numbers such as 25 and numbers with no case are ignored.
void SetSystemString(std::int32_t n, const std::string& value) {
    Game_ScreenState& live = GameScreenState;
    Game_SystemState& run = GameSystemState;
    switch (n) {
    case 10: case 11: case 12: case 13: case 14: case 15: {
        const CharacterRef who{false, n - 10};
        // The name is normalised before it is set, and a missing character is skipped.
        if (Characters().Exists(who)) Characters().SetGraphic(who, NormaliseGraphicName(value));
        break;
    }
    case 20: Proxy = value; break;
    case 21: ProxyPort = value; break;
    case 26: live.textSlotA = value; break;
    case 27: live.textSlotB = value; break;
    case 30:
        live.panoramaImage = value;
        // Sets the reload flag alongside the new image name, as case 31 does for the fog.
        run.panoramaReload = 1;
        break;
    case 31:
        live.fogImage = value;
        run.fogReload = 1;
        break;
    default: break;
    }
}

}  // namespace runtime
