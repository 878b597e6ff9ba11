#include "runtime/shell/download_service.h"

#include "runtime/core/globals.h"
#include "runtime/core/host_services.h"
#include "runtime/data/runtime_utilities.h"

namespace runtime {

void DeleteNetDownloadFolder() {
    const std::string folder = GameDataRoot + "_NetDownloadData";
    const std::u16string wide = host::Utf8ToUtf16(folder);
    const host::DWORD attributes = host::GetFileAttributesW(wide.c_str());
    if (attributes == host::INVALID_FILE_ATTRIBUTES || !(attributes & host::FILE_ATTRIBUTE_DIRECTORY)) return;
    std::string root = GameDataRoot;
    if (!root.empty() && root.back() == '/') root.pop_back();
    MoveFolderContents(folder.c_str(), root.c_str());
    host::RemoveDirectoryW(wide.c_str());
}

}  // namespace runtime
