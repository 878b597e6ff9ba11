/*
 * Ends the process, and starts other programs without waiting for them, giving each the host's
 * environment and, when it can be read, the host's current folder.
 */
#include "host/kernel/process.h"

#include <spawn.h>

#include <cerrno>
#include <cstdlib>

#include "host/file/file.h"
#include "host/kernel/object.h"
#include "host/utf.h"

extern char** environ;

namespace host {

void ExitProcess(UINT exitCode) { std::_Exit(static_cast<int>(exitCode)); }

BOOL StartProgram(const std::string& path, const std::vector<std::string>& words) {
    constexpr DWORD kFileNotFound = 2;
    if (path.empty()) {
        SetLastError(kFileNotFound);
        return FALSE;
    }
    std::vector<char*> argv;
    // Room for the path as argv[0], each word, and the closing null.
    argv.reserve(words.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // The host's current folder, which is the process's own only in name.
    char16_t folder[4096] = {};
    const DWORD length = GetCurrentDirectoryW(4096, folder);
    // A length of 0, or 4096 and above, means the folder was not read whole; then no change of
    // folder is asked for and the child starts in the process's own working folder.
    const std::string current = length > 0 && length < 4096 ? Utf16ToUtf8(folder) : std::string();
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!current.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, current.c_str());
    pid_t child = 0;
    const int error = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // ENOENT becomes file not found; any other errno value becomes the last error as it is.
        SetLastError(error == ENOENT ? kFileNotFound : static_cast<DWORD>(error));
        return FALSE;
    }
    return TRUE;
}

}  // namespace host
