// Path resolution: every component looked up without regard to letter
// case against a per-folder cache of listings, and the host's own current
// directory that relative paths start from.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/copy_out_internal.h"
#include "host/file/file_internal.h"
#include "host/file/path_parts.h"
#include "host/testing.h"

namespace host {
namespace {

// Guards g_cwd and g_cwdSet; held around every call to Cwd.
std::mutex g_cwdMutex;
// The host's current folder in UTF-16; relative paths start from it, and the process's own working
// folder is read once, only to seed it.
std::u16string g_cwd;
bool g_cwdSet = false;
// Seeds g_cwd from getcwd on first use, falling back to "/" when getcwd fails, e.g. for a path
// longer than the 4096-byte buffer; the caller must hold g_cwdMutex.
std::u16string& Cwd() {
    if (!g_cwdSet) {
        char buf[4096];
        g_cwd = ::getcwd(buf, sizeof buf) ? Utf8ToUtf16(buf) : u"/";
        g_cwdSet = true;
    }
    return g_cwd;
}

// --- Folder listings, cached per folder ---

struct FolderListing {
    // dev, ino and mtime identify the folder and its contents as they were read; a listing is
    // reused only while all three still match.
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    bool settled = false;
    // Folded name to the spelling on disk, e.g. "README.TXT" to "readme.txt".
    std::unordered_map<std::u16string, std::string> byFold;
};

std::mutex g_cacheMutex;
std::unordered_map<std::string, FolderListing> g_cache;
// When a folder not yet cached would go past this count, the whole cache is dropped rather than
// one entry.
constexpr std::size_t kMaxCachedFolders = 1024;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A listing is trusted only when the folder had not changed for a second
// before it was read: a later change then always moves the folder's time,
// even on file systems with coarse time stamps.
bool Settled(const timespec& mtime) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds and nanoseconds combined: mtime 10.5 s with now 11.2 s gives 0.7, not settled, so
    // the listing is read again at the next lookup.
    const long double age = (now.tv_sec - mtime.tv_sec) + (now.tv_nsec - mtime.tv_nsec) / 1e9L;
    return age >= 1.0L;
}

// Replaces listing wholesale and records the folder's identity from st, which the caller took
// before reading; "." and ".." never enter the map.
bool ReadListing(const std::string& dir, const struct stat& st, FolderListing& listing) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    listing = FolderListing{};
    listing.dev = st.st_dev;
    listing.ino = st.st_ino;
    listing.mtime = st.st_mtim;
    listing.settled = Settled(st.st_mtim);
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // "Readme" and "README" both fold to "README"; "README" is kept, as 'E' (0x45) sorts
        // before 'e' (0x65), whatever order readdir gives.
        auto [it, inserted] = listing.byFold.try_emplace(FoldName(Utf8ToUtf16(name)), name);
        // Among names equal but for case, the smallest in byte order wins.
        if (!inserted && name < it->second) it->second = name;
    }
    ::closedir(d);
    return true;
}

// The name on disk in `dir` for `name`, matched without regard to case.
bool LookupName(const std::string& dir, std::u16string_view name, const std::string& name8, std::string& actual) {
    const std::string exact = (dir == "/" ? "" : dir) + "/" + name8;
    struct stat st;
    // The exact spelling is tried first, without touching the cache; lstat also finds links whose
    // targets are missing.
    if (::lstat(exact.c_str(), &st) == 0) {
        actual = name8;
        return true;
    }
    // ENOTDIR means some part of dir is not a folder, so no other spelling can succeed either.
    if (errno == ENOTDIR) return false;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const std::u16string key = FoldName(name);
    std::lock_guard lock(g_cacheMutex);
    auto it = g_cache.find(dir);
    // An unsettled listing is never fresh, so a folder changed within the last second is listed
    // again on every miss.
    const bool fresh = it != g_cache.end() && it->second.settled && it->second.dev == st.st_dev &&
                       it->second.ino == st.st_ino && SameTime(it->second.mtime, st.st_mtim);
    if (!fresh) {
        // Only a folder not yet cached can grow the map, so refreshing an existing key never
        // clears the cache.
        if (it == g_cache.end() && g_cache.size() >= kMaxCachedFolders) g_cache.clear();
        FolderListing listing;
        // A folder that cannot be listed gives false, and any older entry for it stays as it was.
        if (!ReadListing(dir, st, listing)) return false;
        it = g_cache.insert_or_assign(dir, std::move(listing)).first;
    }
    auto found = it->second.byFold.find(key);
    if (found == it->second.byFold.end()) return false;
    actual = found->second;
    return true;
}

// The components of a path below the root, with "." dropped and ".."
// applied by name, as the system does.
bool AbsoluteComponents(std::u16string_view path, std::vector<std::u16string>& comps, DWORD& error) {
    if (path.empty()) {
        error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    // Two leading separators of either kind mark a network path, e.g. "\\server\share".
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        error = ERROR_BAD_NETPATH;
        return false;
    }
    // Any path whose second unit is ':' is refused, so drive-letter paths such as "C:\x" are not
    // found.
    if (path.size() >= 2 && path[1] == u':') {
        error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    auto add = [&](std::u16string_view p) {
        ForEachPathPart(p, [&](std::u16string_view c) {
            if (c.empty() || c == u".") {
            } else if (c == u"..") {
                // A ".." at the root stays at the root, since popping an empty list does nothing.
                if (!comps.empty()) comps.pop_back();
            } else {
                comps.emplace_back(c);
            }
            return true;
        });
    };
    // Relative paths start from the current folder: with "/home/u" and "..\b\.\c" the list becomes
    // home, u; the ".." pops u; then b and c are added, giving /home/b/c.
    if (!IsPathSeparator(path[0])) {
        char16_t cwd[4096];
        const DWORD n = GetCurrentDirectoryW(4096, cwd);
        // Zero, or a count too large for the 4096-unit buffer, counts as failure.
        if (n == 0 || n >= 4096) {
            error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        add(std::u16string_view(cwd, n));
    }
    add(path);
    return true;
}

}  // namespace

std::u16string FoldName(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out) c = FoldNameUnit(c);
    return out;
}

// Upper-cases one UTF-16 unit with no context: ASCII, Latin-1 (0xF7 excepted, 0xFF going to
// 0x178), the paired Latin Extended-A letters, Greek without final sigma 0x3C2, Cyrillic and
// full-width Latin; every other unit, including unpaired ones such as 0x138 or 0x17F, comes back
// unchanged.
char16_t FoldNameUnit(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    if (c < 0xE0) return c;
    if (c <= 0xFE) return c == 0xF7 ? c : static_cast<char16_t>(c - 0x20);  // Latin-1
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A pairs
        // In these ranges the upper case is the even unit of each pair (0x101 gives 0x100); in the
        // next ranges it is the odd one (0x13A gives 0x139).
        if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c & ~1u);
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : static_cast<char16_t>(c - 1);
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<char16_t>(c - 0x20);  // Greek
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);                 // Cyrillic
    // 0x450 to 0x45F map to 0x400 to 0x40F.
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);  // full-width Latin
    return c;
}

// "/" and "x" give "/x"; "/a" and "x" give "/a/x".
std::string Join(const std::string& dir, const std::string& name) { return (dir == "/" ? "" : dir) + "/" + name; }

FILETIME ToFileTime(std::int64_t sec, std::int64_t nsec) {
    // Seconds are shifted by a fixed offset and scaled by 10,000,000, nanoseconds divided by 100,
    // so both are in 100-nanosecond units; a negative total clamps to zero.
    const std::int64_t t = (sec + 11644473600LL) * 10000000LL + nsec / 100;
    const auto u = static_cast<std::uint64_t>(t < 0 ? 0 : t);
    return FILETIME{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
}

// Attributes, size and times of an entry; the creation time is the birth
// time where the file system keeps one, else the last-write time.
bool Describe(int dirfd, const char* path, int flags, EntryInfo& info) {
    struct statx sx;
    if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    const bool dir = S_ISDIR(sx.stx_mode);
    // Anything that is not a folder is marked archive; read-only means no write bit for owner,
    // group or others.
    info.attributes = dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((sx.stx_mode & 0222) == 0) info.attributes |= FILE_ATTRIBUTE_READONLY;
    info.size = dir ? 0 : sx.stx_size;
    info.write = ToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    info.access = ToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    // stx_mask tells whether the file system filled in the birth time.
    info.creation = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : info.write;
    return true;
}

// Walks from "/" one component at a time, replacing each with its spelling on disk, so "\TMP\Foo"
// can give "/tmp/foo".
bool ResolveHostPath(std::u16string_view path, ResolveMode mode, std::string& out, DWORD& error) {
    std::vector<std::u16string> comps;
    if (!AbsoluteComponents(path, comps, error)) return false;
    std::string cur = "/";
    for (std::size_t i = 0; i < comps.size(); ++i) {
        const bool last = i + 1 == comps.size();
        const std::string name8 = Utf16ToUtf8(comps[i]);
        std::string actual;
        if (LookupName(cur, comps[i], name8, actual)) {
            cur = Join(cur, actual);
        } else if (last && mode == ResolveMode::ParentExists) {
            cur = Join(cur, name8);
        } else {
            // A missing last component reads as a missing file, an earlier one as a missing path.
            error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
            return false;
        }
    }
    // A path with no components left, such as "/" or "\..", resolves to "/".
    out = cur;
    return true;
}

bool Resolve(LPCWSTR path, ResolveMode mode, std::string& out) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    DWORD error = 0;
    if (!ResolveHostPath(path, mode, out, error)) {
        SetLastError(error);
        return false;
    }
    return true;
}

// Drops every cached listing, so the next misses list their folders afresh.
void ClearFolderCache() {
    std::lock_guard lock(g_cacheMutex);
    g_cache.clear();
}

// --- The current directory ---

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    // Locked because Cwd may seed g_cwd on this call.
    std::lock_guard lock(g_cwdMutex);
    return CopyOrNeed(Cwd(), size, buffer);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::lock_guard lock(g_cwdMutex);
    return CopyOrNeed(Utf16ToUtf8(Cwd()), size, buffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Resolved like every other path: backslashes, any letter case.
    std::string real;
    DWORD error = 0;
    // Resolution runs before g_cwdMutex is taken: relative paths reach GetCurrentDirectoryW, which
    // locks the same non-recursive mutex.
    if (!ResolveHostPath(path, ResolveMode::Existing, real, error)) {
        SetLastError(error);
        return FALSE;
    }
    struct stat st;
    // stat follows links, so a link to a folder is accepted; the path stored is the resolved one,
    // not the link's target.
    if (::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    std::lock_guard lock(g_cwdMutex);
    // Only the host's folder changes; the process's working folder is left as it was.
    g_cwd = Utf8ToUtf16(real);
    g_cwdSet = true;
    return TRUE;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    // A null name gives FALSE without setting a last error; an empty one reaches the wide call and
    // is refused there.
    if (!path) return FALSE;
    return SetCurrentDirectoryW(Utf8ToUtf16(path).c_str());
}

}  // namespace host
