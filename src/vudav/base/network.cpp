#include "vudav/base/network.h"

#include "vudav/base/log.h"
#include "vudav/base/thread.h"

namespace VuDav {
namespace {
// Nothing starts the socket layer; the state exists so that the hooks keep
// their shape for the callers.
int g_started = 0;
host::HWND g_socketWindow = nullptr;
}  // namespace

int IsNetworkSystemStarted() { return g_started; }

int ProcessNetworkMessages(int deleteClosed) {
    if (!g_started) return 0;
    return 0;
}

int EndNetworkSystem() {
    if (!g_started) return 0;
    g_started = 0;
    g_socketWindow = nullptr;
    return 0;
}

int HandleNetworkSocketMessage(host::HWND window, unsigned int message, host::WPARAM socket, host::LPARAM eventWord) {
    HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_NETWORK);
    bool found = false;
    if (t->Initialized) {
        ScopedTrackedLock lock(t->Lock);
        for (HANDLE_LIST_NODE* n = t->ListHead.Next; n && n != &t->ListTail; n = n->Next) {
            if (static_cast<NETWORK_HANDLE_ENTRY*>(n->Data)->Socket == socket) {
                found = true;
                break;
            }
        }
    }
    if (!found) AddLogW(u"通信エラー No.1\n");
    return 0;
}

}  // namespace VuDav
