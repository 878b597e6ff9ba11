#include "runtime/shell/shell_services.h"

#include "runtime/data/text_conversion.h"
#include "runtime/host_services.h"
#include "runtime/state/save_data.h"
#include "vudav/base/log.h"
#include "vudav/system/system.h"

namespace runtime {

std::string DataFolderPath;
std::string DataFolderPrefix = "Data/";

namespace {
ErrorWindowObserver g_errorObserver = nullptr;
void (*g_endProgramHook)() = nullptr;
}  // namespace

std::string GetEventLocationText() { return std::string(); }

void ShowErrorWindow(bool flushSaves, const std::string& message, const std::string& text2,
                     const std::string& text3) {
    if (flushSaves) FlushDirtySaves();
    for (const std::string* text : {&message, &text2, &text3}) {
        // Each text a line of its own, not run into the next log line.
        if (!text->empty()) VuDav::AddLogW(Utf8ToWide((*text + "\n").c_str()));
    }
    if (g_errorObserver) g_errorObserver(flushSaves, message, text2, text3);
}

void SetErrorWindowObserver(ErrorWindowObserver observer) { g_errorObserver = observer; }

void EndProgram(int exitCode) {
    if (g_endProgramHook) g_endProgramHook();
    // The library ends its parts and closes its window and log first.
    VuDav::EndLibrary();
    host::ExitProcess(static_cast<host::UINT>(exitCode));
}

void SetEndProgramHook(void (*hook)()) { g_endProgramHook = hook; }

}  // namespace runtime
