// What the host's file code shares between its parts (open/read/write,
// find, temporary names, path resolution): private to src/host/file/.
#pragma once
#include <string>
#include <string_view>

#include "host/file/file.h"
#include "host/kernel/object.h"
#include "host/utf.h"

namespace host {

// A system error code for an errno value.
DWORD ErrorFromErrno(int e);
// The name with every unit folded by FoldNameUnit.
std::u16string FoldName(std::u16string_view name);
// `dir` + "/" + `name`, without doubling the root's slash.
std::string Join(const std::string& dir, const std::string& name);
FILETIME ToFileTime(std::int64_t sec, std::int64_t nsec);

struct EntryInfo {
    std::u16string name;
    DWORD attributes = 0;
    ULONGLONG size = 0;
    FILETIME creation{}, access{}, write{};
};

// Attributes, size and times of an entry at `path` below the folder `dirfd`
// (statx flags); the creation time is the birth time where the file system
// keeps one, else the last-write time.
bool Describe(int dirfd, const char* path, int flags, EntryInfo& info);

// ResolveHostPath for a caller's name: a null name or a failed resolution
// sets the last error and gives false.
bool Resolve(LPCWSTR path, ResolveMode mode, std::string& out);

inline std::u16string Widen(LPCSTR s) { return Utf8ToUtf16(s); }

// A narrow call by name: a null name is refused with `failure`; otherwise
// `wide` is called with the name widened.
template <typename Result, typename Wide>
Result WithWideName(LPCSTR path, Result failure, Wide wide) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return failure;
    }
    return wide(Widen(path).c_str());
}

}  // namespace host
