/*
 * Opens a file with the desktop's default program, as ShellExecuteW's "open" does: the name is
 * joined to the given folder unless absolute, resolved to a host path that must exist, and handed
 * to xdg-open from PATH, started in the background. A recording mode for tests, sharing one
 * mutex-guarded list, stores each request with its resolved path and answers without starting
 * anything. Results are codes cast to HINSTANCE, 42 for success and an SE_ERR_ value otherwise.
 */
#include "host/window/shell_open.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "host/file/file.h"
#include "host/utf.h"

extern char** environ;

namespace host {

namespace {

std::mutex g_recordLock;
bool g_recording = false;
std::vector<ShellOpenRequest> g_recorded;

// xdg-open's full path from PATH; empty when it is not there.
std::string FindOpener() {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    const std::string_view list = path;
    std::size_t start = 0;
    // Each colon-separated entry is tried, including an empty one after a trailing colon, where
    // start reaches list.size(); PATH="/usr/bin:" tries /usr/bin/xdg-open, then ./xdg-open.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        // An empty entry names the current folder.
        std::string candidate(end > start ? list.substr(start, end - start) : std::string_view("."));
        candidate.append("/xdg-open");
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// A desktop needs a non-empty DISPLAY or WAYLAND_DISPLAY, with SDL not forced to its dummy or
// offscreen driver.
bool DesktopPresent() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return false;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

// Starts the opener with the path as its only argument and reaps it when it
// ends, without waiting for it.
bool StartOpener(const std::string& opener, const std::string& path) {
    std::string argument = path;
    // A name that starts with '-' would be read as an option.
    if (!argument.empty() && argument[0] == '-') argument = "./" + argument;
    char* argv[] = {const_cast<char*>(opener.c_str()), argument.data(), nullptr};
    pid_t child = 0;
    // posix_spawn takes the opener's full path, so PATH is not searched again, and the child gets
    // this process's environment.
    if (::posix_spawn(&child, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // A detached thread waits for the child so it does not linger as a zombie, while the call
    // returns at once.
    std::thread([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    }).detach();
    return true;
}

HINSTANCE Result(INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); }

}  // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR directory, int show) {
    // A null operation means "open".
    const std::u16string op = operation ? std::u16string(operation) : u"open";
    const std::u16string name = file ? std::u16string(file) : std::u16string();
    std::u16string full = name;
    // Absolute means a leading slash or backslash, or a colon at index 1 as in "C:\x".
    const bool absolute = !name.empty() && (name[0] == u'/' || name[0] == u'\\' || (name.size() > 1 && name[1] == u':'));
    if (directory && *directory && !absolute) {
        full = directory;
        // A separator is added only when the folder lacks one: "docs" and "a.txt" give
        // "docs\a.txt".
        if (full.back() != u'\\' && full.back() != u'/') full += u'\\';
        full += name;
    }
    std::string resolved;
    DWORD error = 0;
    // An empty name is never found; a resolved path must also pass stat, and is cleared when it
    // does not, so records carry an empty path for missing files.
    bool found = !name.empty() && ResolveHostPath(full, ResolveMode::Existing, resolved, error);
    if (found) {
        struct stat info{};
        found = ::stat(resolved.c_str(), &info) == 0;
    }
    if (!found) resolved.clear();
    {
        std::lock_guard lock(g_recordLock);
        if (g_recording) {
            g_recorded.push_back(ShellOpenRequest{op, name, resolved, show});
            // Recorded calls get the answers a real run gives before the opener is looked for, and
            // start nothing.
            if (op != u"open") return Result(SE_ERR_ACCESSDENIED);
            return Result(found ? 42 : SE_ERR_FNF);
        }
    }
    if (op != u"open") return Result(SE_ERR_ACCESSDENIED);
    if (!found) return Result(SE_ERR_FNF);
    const std::string opener = DesktopPresent() ? FindOpener() : std::string();
    // No desktop, no xdg-open on PATH or a failed spawn reports SE_ERR_NOASSOC and notes the path
    // on standard error.
    if (opener.empty() || !StartOpener(opener, resolved)) {
        std::fprintf(stderr, "host: open %s (no desktop program to open it)\n", resolved.c_str());
        return Result(SE_ERR_NOASSOC);
    }
    return Result(42);
}

void RecordShellOpens(bool on) {
    std::lock_guard lock(g_recordLock);
    g_recording = on;
    // Turning recording on or off both empty the list.
    g_recorded.clear();
}

std::vector<ShellOpenRequest> TakeRecordedShellOpens() {
    std::lock_guard lock(g_recordLock);
    std::vector<ShellOpenRequest> out;
    out.swap(g_recorded);
    return out;
}

}  // namespace host
