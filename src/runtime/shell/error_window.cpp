#include "runtime/shell/error_window.h"

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_conversion.h"
#include "runtime/shell/debug_window.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/input_state.h"
#include "runtime/state/system_state.h"
#include "vudav/base/timer.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"
#include "vudav/system/window.h"

namespace runtime {

namespace {

constexpr int kHoldPolls = 10;  // the 11th poll with the button down ends the window
constexpr int kPollMs = 16;
constexpr std::int32_t kFullStepCount = 5000000;
constexpr int kBlendAlpha = 1;
// F11 held and F12 held in the input record's function keys.
constexpr int kF11Held = 19;
constexpr int kF12Held = 21;

// Paths in reports read relative to the game: line 1 loses everything up
// to the program folder, lines 2 and 3 only a leading one.
std::string StripFirst(const std::string& line) {
    if (ExeFolder.empty()) return line;
    const std::size_t at = line.find(ExeFolder);
    return at == std::string::npos ? line : line.substr(at + ExeFolder.size());
}
std::string StripLeading(const std::string& line) {
    if (ExeFolder.empty() || line.compare(0, ExeFolder.size(), ExeFolder) != 0) return line;
    return line.substr(ExeFolder.size());
}

void LibraryBand() {
    VuDav::SetDefaultFontFace(TranslateUIText(u"Meiryo"), -1);
    VuDav::SetDefaultFontSize(11);
    VuDav::SetDefaultFontType(2);
    VuDav::SetDefaultFontThickness(5);
    VuDav::SetBlendMode(kBlendAlpha, 240);
    VuDav::Draw2DFillBox(0, 192, ScreenWidth, 288, VuDav::PackScreenColor(0, 50, 0));
    VuDav::SetBlendMode(0, 255);
    VuDav::SetDrawBrightness(255, 255, 255);
}

const ErrorWindowHooks kLibraryHooks = {
    [] { return VuDav::ProcessLibraryMessages(); },
    [] { return VuDav::IsWindowCloseRequested(); },
    [] { UpdateInputState(); },
    [](int ms) { VuDav::WaitMilliseconds(ms); },
    [](const std::string& text) { return VuDav::MeasureStringWidthDefaultFont(text.c_str(), -1, 0); },
    &LibraryBand,
    [](int x, int y, const std::string& text) {
        VuDav::DrawStringDefault(x, y, text.c_str(), VuDav::PackScreenColor(255, 255, 255), 0);
    },
    [] { VuDav::FlipScreen(); },
};
const ErrorWindowHooks* g_hooks = &kLibraryHooks;

// A line as wide as the screen or wider is drawn in two halves.
void DrawLine(const std::string& line, int y, int secondY, bool splittable) {
    if (!splittable || g_hooks->measure(line) < ScreenWidth) {
        g_hooks->drawText(10, y, line);
        return;
    }
    const std::size_t cut = Utf8HalfCut(line);
    g_hooks->drawText(10, y, line.substr(0, cut));
    g_hooks->drawText(10, secondY, line.substr(cut));
}

void DrawBand(const std::string& line1, const std::string& line2, const std::string& line3) {
    g_hooks->drawBand();
    DrawLine(line1, 200, 210, true);
    DrawLine(line2, 234, 244, true);
    DrawLine(line3, 260, 260, false);
}

std::string GameText(const std::string& text) { return Utf8ToGameText(text.c_str(), GameLocaleName()); }

void EndingPath() {
    GameSystemState.FrameStepCount = kFullStepCount;
    GameSystemState.SceneState = -1;
}

// Two message calls; true when the library asks to end.
bool MessagesEnd() { return g_hooks->messages() != 0 || g_hooks->messages() != 0; }

// Whether a shown report waits to be dismissed; a headless run switches it
// off, and the table of globals puts it back for whatever runs next.
bool g_waits = true;
const GlobalObjectRegistration kRegisteredWaits[] = {{"error window waits", g_waits}};

// True when the report was dismissed, false when the program must end.
bool WaitForDismissal() {
    if (MessagesEnd()) return false;
    if (!g_waits) return true;
    int hold = 0;
    for (;;) {
        g_hooks->updateInput();
        if (GameInput.functionKeys[kF12Held] || GameInput.functionKeys[kF11Held]) {
            HandleFunctionKeys();
            return true;
        }
        if (GameInput.buttonPressed[kInputDecide] || GameInput.mousePressed[0]) return true;
        if (GameInput.buttonHeld[kInputDecide] || GameInput.mouseHeld[0]) {
            if (++hold > kHoldPolls) return true;
        } else {
            hold = 0;
        }
        g_hooks->wait(kPollMs);
        if (MessagesEnd()) return false;
    }
}

}  // namespace

std::size_t Utf8HalfCut(const std::string& text) {
    std::size_t cut = text.size() / 2;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

bool ErrorWindowDropsReports() { return GameSystemState.ResetRequested || GameSystemState.SceneState <= 0; }

void ShowErrorWindowBand(bool flushSaves, const std::string& line1In, const std::string& line2In,
                         const std::string& line3In) {
    if (ErrorWindowDropsReports()) return;
    if (flushSaves) FlushPendingSaves();
    const std::string line1 = StripFirst(line1In), line2 = StripLeading(line2In), line3 = StripLeading(line3In);
    // A line that cannot be appended is lost; the log is never deleted.
    for (const std::string* line : {&line1, &line2, &line3}) WriteErrorLog(*line);
    WriteErrorLog("--------------------");

    const bool ending = g_hooks->closeRequested() != 0 || GameSystemState.SceneState == -1;
    if (!ending) {
        DrawBand(line1, line2, line3);
        g_hooks->flip();
    }
    DebugLogText += GameText(line1) + "\r\n" + GameText(line2) + "\r\n" + GameText(line3) +
                    GameText(RecordedLocationTag()) + "\r\n";
    DebugRefreshRequested = 1;
    RefreshDebugWindow();
    GameSystemState.LastErrorText = line1 + "\n" + line2 + "\n" + line3;
    if (ending || !WaitForDismissal()) {
        EndingPath();
        return;
    }
    VuDav::SetDefaultFontSize(GameScreenState.defaultFontSize);
}

void SetErrorWindowHooks(const ErrorWindowHooks* hooks) { g_hooks = hooks ? hooks : &kLibraryHooks; }

void SetErrorWindowWaits(bool waits) { g_waits = waits; }

void InstallErrorWindow() {
    SetErrorWindowHook(&ShowErrorWindowBand);
    SetErrorReportGate(&ErrorWindowDropsReports);
}

}  // namespace runtime
