#include "vudav/system/system.h"

#include <atomic>

#include "vudav/base/async_load.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/network.h"
#include "vudav/base/win_api.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/stream.h"
#include "vudav/input/input.h"

namespace VuDav {

namespace {
std::atomic<int> g_initialized{0};
}  // namespace

int InitLibraryCore() {
    if (g_initialized.load()) return 0;
    EnsureWinApiTable();
    // The log reports for the heap and tracked memory, and writes into the
    // folder game files are read from.
    InstallLogAsMemoryReport();
    InstallArchiveStreamFunctions();
    InstallStreamLogFolderSource();
    if (InitializeInputSystem() < 0) return -1;
    g_initialized.store(1);
    return 0;
}

int EndLibraryCore() {
    if (!g_initialized.exchange(0)) return 0;
    TerminateInputSystem();
    return 0;
}

int IsLibraryInitialized() { return g_initialized.load(); }

int ProcessLibraryMessagesCore() {
    if (!g_initialized.load()) return -1;
    ProcessMainThreadRequests();
    ProcessMemorySystem();
    ProcessNetworkMessages(1);
    return 0;
}

}  // namespace VuDav
