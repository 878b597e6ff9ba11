// Exports of "wininet.dll": HTTP and HTTPS requests.
#include "host/module.h"
#include "host/net/net.h"

namespace host {

// Binds each of the eight wininet names to the host function of the same name, which carries HTTP
// over libcurl.
std::span<const ModuleExport> WininetExports() {
    // Static, so the span handed out below refers to storage that lives until exit.
    static const ModuleExport exports[] = {
        {"InternetCrackUrlA", Export(&InternetCrackUrlA)},
        {"InternetOpenA", Export(&InternetOpenA)},
        {"InternetConnectA", Export(&InternetConnectA)},
        {"HttpOpenRequestA", Export(&HttpOpenRequestA)},
        {"HttpSendRequestA", Export(&HttpSendRequestA)},
        {"HttpQueryInfoA", Export(&HttpQueryInfoA)},
        {"InternetReadFile", Export(&InternetReadFile)},
        {"InternetCloseHandle", Export(&InternetCloseHandle)},
    };
    return exports;
}

}  // namespace host
