// Folder search: wildcard matching and find handles over sorted listings.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "host/file/file_internal.h"
#include "host/file/path_parts.h"

namespace host {
namespace {

// A find handle's state: the matching entries, listed and sorted once when the handle is made, and
// the index of the one FindNextFileW hands out next; the mutex serialises callers that share one
// handle. Signaled always reports false.
struct FindObject final : KernelObject {
    std::mutex mutex;
    std::vector<EntryInfo> entries;
    std::size_t next = 0;
    bool Signaled() const override { return false; }
};

// Copies at most MAX_PATH - 1 units and always writes the terminator, so a longer name is cut
// rather than overflowing the fixed array.
template <typename Ch>
void CopyName(Ch (&dst)[MAX_PATH], const std::basic_string<Ch>& src) {
    const std::size_t n = std::min<std::size_t>(src.size(), MAX_PATH - 1);
    std::memcpy(dst, src.data(), n * sizeof(Ch));
    dst[n] = 0;
}

// Zeroing first leaves every field not set here at zero; the 64-bit size is split into 32-bit
// halves, e.g. 0x100000005 bytes gives high 1 and low 5.
void FillFindData(const EntryInfo& e, WIN32_FIND_DATAW* d) {
    std::memset(d, 0, sizeof *d);
    d->dwFileAttributes = e.attributes;
    d->ftCreationTime = e.creation;
    d->ftLastAccessTime = e.access;
    d->ftLastWriteTime = e.write;
    d->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(e.size);
    CopyName(d->cFileName, e.name);
}

void NarrowFindData(const WIN32_FIND_DATAW& w, WIN32_FIND_DATAA* a) {
    std::memset(a, 0, sizeof *a);
    a->dwFileAttributes = w.dwFileAttributes;
    a->ftCreationTime = w.ftCreationTime;
    a->ftLastAccessTime = w.ftLastAccessTime;
    a->ftLastWriteTime = w.ftLastWriteTime;
    a->nFileSizeHigh = w.nFileSizeHigh;
    a->nFileSizeLow = w.nFileSizeLow;
    std::string n = Utf16ToUtf8(w.cFileName);
    // Never cut inside a UTF-8 sequence.
    if (n.size() > MAX_PATH - 1) {
        // Steps back over continuation bytes (10xxxxxx) from the limit, so the cut lands on a lead
        // byte and that whole character is dropped: if the byte at MAX_PATH - 1 is the second byte
        // of a two-byte character, both bytes go.
        std::size_t k = MAX_PATH - 1;
        while (k > 0 && (static_cast<unsigned char>(n[k]) & 0xC0) == 0x80) --k;
        n.resize(k);
    }
    CopyName(a->cFileName, n);
}

// Strict ordering for std::sort: "." first, ".." second, then folded names; names equal once
// folded fall back to UTF-8 byte order, so "A" (0x41) precedes "a" (0x61) whatever order the
// listing gave.
bool EntryOrder(const EntryInfo& a, const EntryInfo& b) {
    auto rank = [](const std::u16string& n) { return n == u"." ? 0 : n == u".." ? 1 : 2; };
    if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
    const std::u16string fa = FoldName(a.name), fb = FoldName(b.name);
    if (fa != fb) return fa < fb;
    return Utf16ToUtf8(a.name) < Utf16ToUtf8(b.name);
}

}  // namespace

// Matches a whole name against a pattern of "*" and "?", both folded so letter case never matters.
// The table is filled from the pattern's end: next holds row i + 1 and cur row i, and j runs
// downward so cur[j + 1] is already set when "*" needs it.
bool MatchFileWildcard(std::u16string_view pattern, std::u16string_view name) {
    std::u16string p = FoldName(pattern);
    const std::u16string n = FoldName(name);
    if (p == u"*.*") p.resize(1);  // "*"; resizing keeps GCC's optimiser from a false overlap warning
    // A trailing "." asks for names without an extension.
    if (p.size() > 1 && p.back() == u'.' && p != u"..") {
        while (!p.empty() && p.back() == u'.') p.pop_back();
        // With the dots stripped, any name containing a dot is refused before matching: "abc."
        // matches "abc" but never "abc.txt".
        if (n.find(u'.') != std::u16string::npos) return false;
    }
    const std::size_t P = p.size(), N = n.size();
    // match[i][j]: p[i..] matches n[j..]; names are short, so a table is fine.
    std::vector<char> next(N + 1, 0), cur(N + 1, 0);
    next[N] = 1;  // empty pattern matches only the empty rest
    for (std::size_t i = P; i-- > 0;) {
        const char16_t pc = p[i];
        for (std::size_t j = N + 1; j-- > 0;) {
            bool m = false;
            if (pc == u'*') {
                // Either "*" takes nothing (next[j]), or it takes n[j] and stays on the same
                // pattern unit (cur[j + 1]).
                m = next[j] || (j < N && cur[j + 1]);
            } else if (pc == u'?') {
                // One unit; a "?" facing the end of the name or of its stem
                // may also match nothing ("???.txt" takes "ab.txt").
                std::size_t k = i;
                while (k < P && p[k] == u'?') ++k;
                const bool stemEnd = j == N || (n[j] == u'.' && (k == P || p[k] == u'.'));
                m = (j < N && next[j + 1]) || (stemEnd && next[j]);
            } else {
                m = j < N && n[j] == pc && next[j + 1];
            }
            cur[j] = m;
        }
        // After the swap, next holds the row just filled, ready to serve as row i + 1 for the
        // preceding pattern unit.
        std::swap(cur, next);
    }
    return next[0] != 0;
}

// --- Folder search ---

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string_view p(pattern);
    std::size_t cut = p.size();
    while (cut > 0 && !IsPathSeparator(p[cut - 1])) --cut;
    const std::u16string_view namePattern = p.substr(cut);
    if (namePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // No separator searches the current folder; a lone leading separator is kept, so "/x" searches
    // "/"; otherwise the trailing separator is dropped.
    const std::u16string dirPart = cut == 0 ? u"." : cut == 1 ? std::u16string(p.substr(0, 1)) : std::u16string(p.substr(0, cut - 1));
    std::string dir;
    DWORD error = 0;
    if (!ResolveHostPath(dirPart, ResolveMode::Existing, dir, error)) {
        // Every resolution failure other than a network path is reported as a missing path, a
        // missing last folder included.
        SetLastError(error == ERROR_BAD_NETPATH ? error : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Once fdopendir succeeds the DIR owns dirfd and closedir releases it, so the fd is closed by
    // hand only when fdopendir fails.
    DIR* d = dirfd >= 0 ? ::fdopendir(dirfd) : nullptr;
    if (!d) {
        if (dirfd >= 0) ::close(dirfd);
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    while (dirent* e = ::readdir(d)) {
        const std::string name8 = e->d_name;
        // The root has no "." or ".." entries on the system.
        if (dir == "/" && (name8 == "." || name8 == "..")) continue;
        EntryInfo info;
        info.name = Utf8ToUtf16(name8);
        if (!MatchFileWildcard(namePattern, info.name)) continue;
        // Links are followed first; a link whose target is missing is then described as itself,
        // and an entry that fails both is left out.
        if (!Describe(::dirfd(d), name8.c_str(), 0, info) && !Describe(::dirfd(d), name8.c_str(), AT_SYMLINK_NOFOLLOW, info))
            continue;
        // Links are marked, so a walker can move them without following them.
        struct stat linkStat;
        // When the listing gives no type, fstatat without following links decides.
        const bool link = e->d_type == DT_LNK ||
                          (e->d_type == DT_UNKNOWN && ::fstatat(::dirfd(d), name8.c_str(), &linkStat, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISLNK(linkStat.st_mode));
        if (link) info.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        find->entries.push_back(std::move(info));
    }
    ::closedir(d);
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The entries are fixed here: later changes to the folder are not seen by FindNextFileW.
    std::sort(find->entries.begin(), find->entries.end(), EntryOrder);
    FillFindData(find->entries[0], data);
    // The first entry is returned straight away, so the cursor starts at the second.
    find->next = 1;
    HANDLE h = InsertObject(find);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// Reuses the wide call; data is converted only on success, and any error is the one the wide call
// set.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATAW w;
    HANDLE h = FindFirstFileW(Widen(pattern).c_str(), &w);
    if (h != INVALID_HANDLE_VALUE) NarrowFindData(w, data);
    return h;
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
    auto f = LookupObjectAs<FindObject>(find);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Reading and advancing next happen under one lock, so two threads on one handle never receive
    // the same entry.
    std::lock_guard lock(f->mutex);
    if (f->next >= f->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    FillFindData(f->entries[f->next++], data);
    return TRUE;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WIN32_FIND_DATAW w;
    if (!FindNextFileW(find, &w)) return FALSE;
    NarrowFindData(w, data);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    // Checking the type first means handles of other kinds are refused here instead of being
    // closed.
    if (!LookupObjectAs<FindObject>(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(find);
}

}  // namespace host
