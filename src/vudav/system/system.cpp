#include "vudav/system/system.h"

#include <atomic>

#include "vudav/base/async_load.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/network.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/stream.h"
#include "vudav/input/input.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace VuDav {


int InitLibraryCore() {
    if (g_libraryInitialized) return 0;
    EnsureWinApiTable();
    // The log reports for the heap and tracked memory, and writes into the
    // folder game files are read from.
    InstallLogAsMemoryReport();
    InstallArchiveStreamFunctions();
    InstallStreamLogFolderSource();
    // Waits of the timer keep the window alive by pumping its messages.
    SetWaitMessageHook(&ProcessLibraryMessagesCore);
    if (InitializeInputSystem() < 0) return -1;
    g_libraryInitialized = 1;
    return 0;
}

int EndLibraryCore() {
    if (!g_libraryInitialized) return 0;
    g_libraryInitialized = 0;
    TerminateInputSystem();
    return 0;
}

int IsLibraryInitialized() { return g_libraryInitialized; }


}  // namespace VuDav
