/*
 * Maps the loaders' button choice to the host's message-box style, adds the system-modal flag on
 * request, and shows the box with no owner window and both texts converted from UTF-8 to UTF-16.
 */
#include "runtime/data/data_message.h"

#include "runtime/core/host_services.h"

namespace runtime {

namespace {
constexpr unsigned kSystemModal = 0x1000;  // MB_SYSTEMMODAL
}  // namespace

void ShowDataMessageBox(const std::string& text, const std::string& caption, DataMessageButtons buttons,
                        bool systemModal) {
    unsigned type = buttons == DataMessageButtons::OkCancel ? host::MB_OKCANCEL : host::MB_OK;
    if (systemModal) type |= kSystemModal;
    host::MessageBoxW(nullptr, host::Utf8ToUtf16(text).c_str(), host::Utf8ToUtf16(caption).c_str(), type);
}

}  // namespace runtime
