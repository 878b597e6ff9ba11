#include "runtime/core/runtime_services.h"

#include <vector>

#include "runtime/core/global_objects.h"
#include "runtime/core/host_services.h"
#include "vudav/base/log.h"
#include "vudav/system/system.h"

namespace runtime {

namespace {
ErrorWindowObserver g_errorObserver = nullptr;
void (*g_endProgramHook)() = nullptr;
void (*g_flushSavesHook)() = nullptr;
std::string (*g_locationHook)() = nullptr;
ErrorWindowHook g_windowHook = nullptr;
bool (*g_reportGate)() = nullptr;

const GlobalObjectRegistration kRegistered[] = {
    {"error window observer", g_errorObserver},
    {"end-program hook", g_endProgramHook},
    {"flush-saves hook", g_flushSavesHook},
    {"event location hook", g_locationHook},
    {"error window hook", g_windowHook},
    {"error report gate", g_reportGate},
};

// The whole text up to its first zero byte, as UTF-16 for the log (the
// runtime's text conversions sit above this floor).
std::u16string LogText(const std::string& text) {
    std::u16string out;
    const int units = host::MultiByteToWideChar(host::CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (units <= 0) return out;
    std::vector<char16_t> buffer(static_cast<std::size_t>(units) + 1, u'\0');
    if (host::MultiByteToWideChar(host::CP_UTF8, 0, text.c_str(), -1, buffer.data(), units) > 0)
        out.assign(buffer.data());
    return out;
}
}  // namespace

std::string GetEventLocationText() { return g_locationHook ? g_locationHook() : std::string(); }

void SetEventLocationHook(std::string (*hook)()) { g_locationHook = hook; }

void ShowErrorWindow(bool flushSaves, const std::string& message, const std::string& text2,
                     const std::string& text3) {
    // The library's log keeps a trace of every report, also of those the
    // window drops; the window writes the pending saves itself.
    if (!g_windowHook && flushSaves && g_flushSavesHook) g_flushSavesHook();
    for (const std::string* text : {&message, &text2, &text3}) {
        // Each text a line of its own, not run into the next log line.
        if (!text->empty()) VuDav::AddLogW(LogText(*text + "\n").c_str());
    }
    if (g_windowHook) g_windowHook(flushSaves, message, text2, text3);
    if (g_errorObserver) g_errorObserver(flushSaves, message, text2, text3);
}

void SetErrorWindowHook(ErrorWindowHook hook) { g_windowHook = hook; }

bool ErrorReportsDropped() { return g_reportGate && g_reportGate(); }

void SetErrorReportGate(bool (*dropped)()) { g_reportGate = dropped; }

void SetFlushSavesHook(void (*hook)()) { g_flushSavesHook = hook; }

void FlushPendingSaves() {
    if (g_flushSavesHook) g_flushSavesHook();
}

void SetErrorWindowObserver(ErrorWindowObserver observer) { g_errorObserver = observer; }

void EndProgram(int exitCode) {
    if (g_endProgramHook) g_endProgramHook();
    // The library ends its parts and closes its window and log first.
    VuDav::EndLibrary();
    host::ExitProcess(static_cast<host::UINT>(exitCode));
}

void SetEndProgramHook(void (*hook)()) { g_endProgramHook = hook; }

namespace {
void (*g_restartHook)() = nullptr;
}  // namespace

void RestartProgram() {
    if (g_restartHook) g_restartHook();
}

void SetRestartHook(void (*hook)()) { g_restartHook = hook; }

}  // namespace runtime
