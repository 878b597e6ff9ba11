// Temporary folder and temporary file names.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/copy_out_internal.h"
#include "host/file/file_internal.h"
#include "host/file/path_parts.h"

namespace host {

namespace {

// TMPDIR counts only when it is absolute and names an existing folder; the result always ends in
// "/", e.g. "/var/tmp" gives "/var/tmp/".
std::u16string TempFolder() {
    std::string t;
    const char* env = std::getenv("TMPDIR");
    struct stat st;
    if (env && env[0] == '/' && ::stat(env, &st) == 0 && S_ISDIR(st.st_mode)) t = env;
    else t = "/tmp";
    if (t.back() != '/') t += '/';
    return Utf8ToUtf16(t);
}

// Builds path, a separator if needed, up to three prefix units, the number in upper-case hex
// without padding, and ".tmp": "/tmp", "abcd" and 0x1A2 give "/tmp/abc1A2.tmp". The separator
// added is "/" when the path starts with "/", else a backslash.
std::u16string TempName(std::u16string_view path, std::u16string_view prefix, UINT number) {
    std::u16string name(path);
    if (!name.empty() && !IsPathSeparator(name.back())) name += name[0] == u'/' ? u'/' : u'\\';
    name += prefix.substr(0, 3);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", number);
    name += Utf8ToUtf16(hex);
    name += u".tmp";
    return name;
}

}  // namespace

DWORD GetTempPathW(DWORD size, LPWSTR buffer) { return CopyOrNeed(TempFolder(), size, buffer); }

DWORD GetTempPathA(DWORD size, LPSTR buffer) { return CopyOrNeed(Utf16ToUtf8(TempFolder()), size, buffer); }

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
    if (!path || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string_view pre = prefix ? std::u16string_view(prefix) : std::u16string_view();
    auto emit = [&](UINT number) -> bool {
        const std::u16string name = TempName(path, pre, number);
        if (name.size() >= MAX_PATH) {
            SetLastError(111);  // buffer overflow
            return false;
        }
        std::memcpy(tempFileName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        return true;
    };
    // Only the low 16 bits count; a non-zero number just forms the name, with no file created and
    // no check of the folder.
    unique &= 0xFFFF;
    if (unique != 0) return emit(unique) ? unique : 0;
    std::string dir;
    DWORD error = 0;
    struct stat st;
    if (!ResolveHostPath(path, ResolveMode::Existing, dir, error) || ::stat(dir.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The first try comes from the clock's microseconds plus the process id, so separate callers
    // tend to start at different numbers.
    UINT start = static_cast<UINT>((now.tv_nsec / 1000 + ::getpid()) & 0xFFFF);
    for (UINT i = 0; i < 0xFFFF; ++i) {
        // Wraps within 16 bits and turns 0 into 1, since 0 means failure to the caller.
        const UINT number = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
        if (!emit(number)) return 0;
        // CREATE_NEW fails on an existing name, so success means this number was free; the empty
        // file it made stays for the caller.
        HANDLE h = CreateFileW(tempFileName, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            SetLastError(ERROR_SUCCESS);
            return number;
        }
        // Only an existing name moves on to the next number; any other failure ends the search
        // with that error.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    if (!path || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // MAX_PATH units are enough because the wide call refuses longer names; the UTF-8 form may
    // still be longer, hence the second check.
    char16_t wide[MAX_PATH];
    const UINT r = GetTempFileNameW(Widen(path).c_str(), prefix ? Widen(prefix).c_str() : nullptr, unique, wide);
    if (r == 0) return 0;
    const std::string n = Utf16ToUtf8(wide);
    if (n.size() >= MAX_PATH) {
        SetLastError(111);
        return 0;
    }
    std::memcpy(tempFileName, n.c_str(), n.size() + 1);
    return r;
}

}  // namespace host
