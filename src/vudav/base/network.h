// The hooks of the socket layer that the rest of the library calls. The
// socket layer itself is never started, so each hook finds it stopped.
#pragma once
#include <cstdint>

#include "host/win_types.h"
#include "vudav/base/handle.h"

namespace VuDav {

// The socket notification message the main window hands to the network.
inline constexpr unsigned int WM_NETWORK_SOCKET = 0x505;

// The start of a network handle's entry, enough to find it by its socket.
struct NETWORK_HANDLE_ENTRY {
    HANDLE_ENTRY_HEADER Header;
    std::uintptr_t Socket;
};

// Per message call; 0.
int ProcessNetworkMessages(int deleteClosed);
// At library shut-down; 0.
int EndNetworkSystem();
// The main window's handler of the socket notification message; 0.
int HandleNetworkSocketMessage(host::HWND window, unsigned int message, host::WPARAM socket, host::LPARAM eventWord);
// Whether the socket layer runs (never, in this system).
int IsNetworkSystemStarted();

}  // namespace VuDav
