#include "host/file/file.h"
#include "host/testing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/copy_out.h"
#include "host/kernel/object.h"
#include "host/file/path_parts.h"
#include "host/kernel/settings.h"
#include "host/utf.h"

namespace host {
namespace {

DWORD ErrorFromErrno(int e) {
    switch (e) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        default: return ERROR_ACCESS_DENIED;
    }
}

// --- Names ---

std::u16string FoldName(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out) c = FoldNameUnit(c);
    return out;
}

// --- Folder listings, cached per folder ---

struct FolderListing {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    bool settled = false;
    std::unordered_map<std::u16string, std::string> byFold;
};

std::mutex g_cacheMutex;
std::unordered_map<std::string, FolderListing> g_cache;
constexpr std::size_t kMaxCachedFolders = 1024;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A listing is trusted only when the folder had not changed for a second
// before it was read: a later change then always moves the folder's time,
// even on file systems with coarse time stamps.
bool Settled(const timespec& mtime) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long double age = (now.tv_sec - mtime.tv_sec) + (now.tv_nsec - mtime.tv_nsec) / 1e9L;
    return age >= 1.0L;
}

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
    if (::lstat(exact.c_str(), &st) == 0) {
        actual = name8;
        return true;
    }
    if (errno == ENOTDIR) return false;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const std::u16string key = FoldName(name);
    std::lock_guard lock(g_cacheMutex);
    auto it = g_cache.find(dir);
    const bool fresh = it != g_cache.end() && it->second.settled && it->second.dev == st.st_dev &&
                       it->second.ino == st.st_ino && SameTime(it->second.mtime, st.st_mtim);
    if (!fresh) {
        if (it == g_cache.end() && g_cache.size() >= kMaxCachedFolders) g_cache.clear();
        FolderListing listing;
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
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        error = ERROR_BAD_NETPATH;
        return false;
    }
    if (path.size() >= 2 && path[1] == u':') {
        error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    auto add = [&](std::u16string_view p) {
        ForEachPathPart(p, [&](std::u16string_view c) {
            if (c.empty() || c == u".") {
            } else if (c == u"..") {
                if (!comps.empty()) comps.pop_back();
            } else {
                comps.emplace_back(c);
            }
            return true;
        });
    };
    if (!IsPathSeparator(path[0])) {
        char16_t cwd[4096];
        const DWORD n = GetCurrentDirectoryW(4096, cwd);
        if (n == 0 || n >= 4096) {
            error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        add(std::u16string_view(cwd, n));
    }
    add(path);
    return true;
}

std::string Join(const std::string& dir, const std::string& name) { return (dir == "/" ? "" : dir) + "/" + name; }

// --- Kernel objects ---

struct FileObject final : KernelObject {
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    bool directory = false;
    ~FileObject() override {
        if (fd >= 0) ::close(fd);
    }
    bool Signaled() const override { return true; }
};

struct EntryInfo {
    std::u16string name;
    DWORD attributes = 0;
    ULONGLONG size = 0;
    FILETIME creation{}, access{}, write{};
};

struct FindObject final : KernelObject {
    std::mutex mutex;
    std::vector<EntryInfo> entries;
    std::size_t next = 0;
    bool Signaled() const override { return false; }
};

FILETIME ToFileTime(std::int64_t sec, std::int64_t nsec) {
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
    info.attributes = dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((sx.stx_mode & 0222) == 0) info.attributes |= FILE_ATTRIBUTE_READONLY;
    info.size = dir ? 0 : sx.stx_size;
    info.write = ToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    info.access = ToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    info.creation = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : info.write;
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

std::u16string Widen(LPCSTR s) { return Utf8ToUtf16(s); }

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

template <typename Ch>
void CopyName(Ch (&dst)[MAX_PATH], const std::basic_string<Ch>& src) {
    const std::size_t n = std::min<std::size_t>(src.size(), MAX_PATH - 1);
    std::memcpy(dst, src.data(), n * sizeof(Ch));
    dst[n] = 0;
}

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
        std::size_t k = MAX_PATH - 1;
        while (k > 0 && (static_cast<unsigned char>(n[k]) & 0xC0) == 0x80) --k;
        n.resize(k);
    }
    CopyName(a->cFileName, n);
}

bool EntryOrder(const EntryInfo& a, const EntryInfo& b) {
    auto rank = [](const std::u16string& n) { return n == u"." ? 0 : n == u".." ? 1 : 2; };
    if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
    const std::u16string fa = FoldName(a.name), fb = FoldName(b.name);
    if (fa != fb) return fa < fb;
    return Utf16ToUtf8(a.name) < Utf16ToUtf8(b.name);
}

bool CopyContents(int in, int out) {
    char buf[65536];
    for (;;) {
        const ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(r - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

bool CopyResolved(const std::string& from, const std::string& to, bool failIfExists) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0), 0666);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        SetLastError(ErrorFromErrno(e));
        return false;
    }
    const bool ok = CopyContents(in, out);
    // A copy keeps the source's last-write time, as the system's does.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (ok) ::futimens(out, times);
    ::close(in);
    if (::close(out) != 0 || !ok) {
        ::unlink(to.c_str());
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

template <typename Fn>
bool WithFile(HANDLE handle, Fn&& fn) {
    auto f = LookupObjectAs<FileObject>(handle);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return fn(*f);
}

}  // namespace

// --- Names ---

char16_t FoldNameUnit(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    if (c < 0xE0) return c;
    if (c <= 0xFE) return c == 0xF7 ? c : static_cast<char16_t>(c - 0x20);  // Latin-1
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A pairs
        if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c & ~1u);
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : static_cast<char16_t>(c - 1);
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<char16_t>(c - 0x20);  // Greek
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);                 // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);  // full-width Latin
    return c;
}

bool MatchFileWildcard(std::u16string_view pattern, std::u16string_view name) {
    std::u16string p = FoldName(pattern);
    const std::u16string n = FoldName(name);
    if (p == u"*.*") p = u"*";
    // A trailing "." asks for names without an extension.
    if (p.size() > 1 && p.back() == u'.' && p != u"..") {
        while (!p.empty() && p.back() == u'.') p.pop_back();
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
        std::swap(cur, next);
    }
    return next[0] != 0;
}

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
            error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
            return false;
        }
    }
    out = cur;
    return true;
}

void ClearFolderCache() {
    std::lock_guard lock(g_cacheMutex);
    g_cache.clear();
}

// --- Files ---

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD flags,
                   HANDLE) {
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool mustExist = disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING;
    std::string real;
    if (!Resolve(path, mustExist ? ResolveMode::Existing : ResolveMode::ParentExists, real))
        return INVALID_HANDLE_VALUE;
    struct stat st;
    const bool existed = ::stat(real.c_str(), &st) == 0;
    auto obj = std::make_shared<FileObject>();
    const bool r = (access & (GENERIC_READ | 0x10000000u | 0x1u)) != 0;  // read, all, read data
    const bool w = (access & (GENERIC_WRITE | 0x10000000u | 0x2u)) != 0;  // write, all, write data
    if (existed && S_ISDIR(st.st_mode)) {
        // A folder opens only for its information, and only when asked so.
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        obj->fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        obj->directory = true;
    } else {
        int oflags = O_CLOEXEC | (r && w ? O_RDWR : w ? O_WRONLY : O_RDONLY);
        bool truncate = false;
        switch (disposition) {
            case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
            case CREATE_ALWAYS: oflags |= O_CREAT; truncate = true; break;
            case OPEN_ALWAYS: oflags |= O_CREAT; break;
            case TRUNCATE_EXISTING:
                if (!w) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return INVALID_HANDLE_VALUE;
                }
                truncate = true;
                break;
            default: break;
        }
        if (truncate) {
            oflags |= O_TRUNC;
            if (!w) oflags = (oflags & ~O_ACCMODE) | O_RDWR;  // emptying needs write access here
        }
        obj->fd = ::open(real.c_str(), oflags, 0666);
        obj->canRead = r;
        obj->canWrite = w;
    }
    if (obj->fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = InsertObject(obj);
    if (!h) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    (void)share;
    SetLastError((existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                            : ERROR_SUCCESS);
    return h;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* attributes, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
    return WithWideName(path, INVALID_HANDLE_VALUE, [&](LPCWSTR wide) {
        return CreateFileW(wide, access, share, attributes, disposition, flags, templateFile);
    });
}

namespace {

// What ReadFile and WriteFile share: argument and access checks, then
// `io(fd, offset, count)` (read or write at an offset in the caller's buffer)
// until all bytes have moved, retrying on signals. A read stops at the end of
// the file and succeeds with fewer bytes; a write that moves nothing fails.
template <typename Io>
BOOL MoveAllBytes(HANDLE file, const void* buffer, DWORD bytes, DWORD* moved, OVERLAPPED* overlapped, bool write,
                  Io io) {
    if (moved) *moved = 0;
    if (overlapped || (!buffer && bytes)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithFile(file, [&](FileObject& f) {
        if (!(write ? f.canWrite : f.canRead) || f.directory) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        DWORD total = 0;
        while (total < bytes) {
            const ssize_t n = io(f.fd, total, bytes - total);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 && !write) break;  // end of file
            if (n <= 0) {
                if (moved) *moved = total;
                if (!write) SetLastError(ERROR_READ_FAULT);
                else SetLastError(n < 0 && errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
                return false;
            }
            total += static_cast<DWORD>(n);
        }
        if (moved) *moved = total;
        return true;
    });
}

}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, DWORD* bytesRead, OVERLAPPED* overlapped) {
    auto* p = static_cast<char*>(buffer);
    return MoveAllBytes(file, buffer, bytes, bytesRead, overlapped, false,
                        [p](int fd, DWORD at, DWORD count) { return ::read(fd, p + at, count); });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, DWORD* bytesWritten, OVERLAPPED* overlapped) {
    const auto* p = static_cast<const char*>(buffer);
    return MoveAllBytes(file, buffer, bytes, bytesWritten, overlapped, true,
                        [p](int fd, DWORD at, DWORD count) { return ::write(fd, p + at, count); });
}

namespace {

// Moves a file's position; the target may lie past the end but never before
// the start.
bool MovePointer(FileObject& f, std::int64_t distance, DWORD method, std::int64_t& result) {
    std::int64_t base = 0;
    if (method == FILE_CURRENT) {
        base = ::lseek(f.fd, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat st;
        base = ::fstat(f.fd, &st) == 0 ? st.st_size : -1;
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (base < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if ((distance < 0 && base + distance < 0) || (distance > 0 && base > INT64_MAX - distance)) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    const std::int64_t target = base + distance;
    if (::lseek(f.fd, target, SEEK_SET) < 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    result = target;
    return true;
}

}  // namespace

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    const std::int64_t d = distanceHigh
                               ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                           static_cast<DWORD>(distance))
                               : static_cast<std::int64_t>(distance);
    std::int64_t pos = 0;
    const bool ok = WithFile(file, [&](FileObject& f) { return MovePointer(f, d, method, pos); });
    if (!ok) return INVALID_SET_FILE_POINTER;
    if (distanceHigh) {
        *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(pos) >> 32);
    } else if (pos > 0xFFFFFFFFLL) {
        // The position was moved but cannot be told in 32 bits.
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method) {
    std::int64_t pos = 0;
    const bool ok = WithFile(file, [&](FileObject& f) { return MovePointer(f, distance.QuadPart, method, pos); });
    if (ok && newPosition) newPosition->QuadPart = pos;
    return ok;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    std::uint64_t size = 0;
    const bool ok = WithFile(file, [&](FileObject& f) {
        struct stat st;
        if (::fstat(f.fd, &st) != 0) return false;
        size = f.directory ? 0 : static_cast<std::uint64_t>(st.st_size);
        return true;
    });
    if (!ok) return INVALID_FILE_SIZE;
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return FALSE;
    size->QuadPart = static_cast<LONGLONG>((static_cast<std::uint64_t>(high) << 32) | low);
    return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    return WithFile(file, [&](FileObject& f) {
        EntryInfo info;
        if (!Describe(f.fd, "", AT_EMPTY_PATH, info)) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        if (creation) *creation = info.creation;
        if (lastAccess) *lastAccess = info.access;
        if (lastWrite) *lastWrite = info.write;
        return true;
    });
}

BOOL SetEndOfFile(HANDLE file) {
    return WithFile(file, [&](FileObject& f) {
        const off_t pos = f.canWrite ? ::lseek(f.fd, 0, SEEK_CUR) : -1;
        if (pos < 0 || ::ftruncate(f.fd, pos) != 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        return true;
    });
}

BOOL FlushFileBuffers(HANDLE file) {
    return WithFile(file, [&](FileObject& f) {
        if (::fsync(f.fd) != 0 && errno != EINVAL) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        return true;
    });
}

// --- Names in folders ---

BOOL DeleteFileW(LPCWSTR path) {
    std::string real;
    if (!Resolve(path, ResolveMode::Existing, real)) return FALSE;
    struct stat st;
    if (::lstat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(real.c_str()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path) { return WithWideName(path, FALSE, DeleteFileW); }

BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES*) {
    std::string real;
    if (!Resolve(path, ResolveMode::ParentExists, real)) return FALSE;
    if (::mkdir(real.c_str(), 0777) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, SECURITY_ATTRIBUTES* attributes) {
    return WithWideName(path, FALSE, [attributes](LPCWSTR wide) { return CreateDirectoryW(wide, attributes); });
}

BOOL RemoveDirectoryW(LPCWSTR path) {
    std::string real;
    if (!Resolve(path, ResolveMode::Existing, real)) return FALSE;
    if (::rmdir(real.c_str()) != 0) {
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) { return WithWideName(path, FALSE, RemoveDirectoryW); }

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
    std::string from, to;
    if (!Resolve(existing, ResolveMode::Existing, from) || !Resolve(newName, ResolveMode::ParentExists, to))
        return FALSE;
    if (from == to) {
        // Same file under another spelling: a change of letter case only.
        const std::u16string_view n(newName);
        std::size_t cut = n.size();
        while (cut > 0 && !IsPathSeparator(n[cut - 1])) --cut;
        to = from.substr(0, from.rfind('/') + 1) + Utf16ToUtf8(n.substr(cut));
        if (to == from) return TRUE;
    } else {
        struct stat st;
        if (::lstat(to.c_str(), &st) == 0) {
            if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return FALSE;
            }
            if (S_ISDIR(st.st_mode)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
        }
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return TRUE;
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
        if (!CopyResolved(from, to, false)) return FALSE;
        ::unlink(from.c_str());
        return TRUE;
    }
    SetLastError(errno == EXDEV ? 17u /* not the same device */ : ErrorFromErrno(errno));
    return FALSE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName) { return MoveFileExW(existing, newName, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
    std::string from, to;
    if (!Resolve(existing, ResolveMode::Existing, from) || !Resolve(newName, ResolveMode::ParentExists, to))
        return FALSE;
    if (from == to) {
        SetLastError(failIfExists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return CopyResolved(from, to, failIfExists != 0);
}

DWORD GetFileAttributesW(LPCWSTR path) {
    std::string real;
    if (!Resolve(path, ResolveMode::Existing, real)) return INVALID_FILE_ATTRIBUTES;
    EntryInfo info;
    if (!Describe(AT_FDCWD, real.c_str(), 0, info)) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return info.attributes;
}

DWORD GetFileAttributesA(LPCSTR path) { return WithWideName(path, INVALID_FILE_ATTRIBUTES, GetFileAttributesW); }

BOOL GetFileAttributesExW(LPCWSTR path, int level, LPVOID information) {
    if (level != 0 || !information) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string real;
    if (!Resolve(path, ResolveMode::Existing, real)) return FALSE;
    EntryInfo info;
    if (!Describe(AT_FDCWD, real.c_str(), 0, info)) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    d->dwFileAttributes = info.attributes;
    d->ftCreationTime = info.creation;
    d->ftLastAccessTime = info.access;
    d->ftLastWriteTime = info.write;
    d->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(info.size);
    return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR path, ULONGLONG* freeForCaller, ULONGLONG* total, ULONGLONG* totalFree) {
    std::string real;
    if (!Resolve(path ? path : u".", ResolveMode::Existing, real)) return FALSE;
    struct statvfs vs;
    if (::statvfs(real.c_str(), &vs) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    if (freeForCaller) *freeForCaller = static_cast<ULONGLONG>(vs.f_bavail) * vs.f_frsize;
    if (total) *total = static_cast<ULONGLONG>(vs.f_blocks) * vs.f_frsize;
    if (totalFree) *totalFree = static_cast<ULONGLONG>(vs.f_bfree) * vs.f_frsize;
    return TRUE;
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
    const std::u16string dirPart = cut == 0 ? u"." : cut == 1 ? std::u16string(p.substr(0, 1)) : std::u16string(p.substr(0, cut - 1));
    std::string dir;
    DWORD error = 0;
    if (!ResolveHostPath(dirPart, ResolveMode::Existing, dir, error)) {
        SetLastError(error == ERROR_BAD_NETPATH ? error : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        if (!Describe(::dirfd(d), name8.c_str(), 0, info) && !Describe(::dirfd(d), name8.c_str(), AT_SYMLINK_NOFOLLOW, info))
            continue;
        find->entries.push_back(std::move(info));
    }
    ::closedir(d);
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::sort(find->entries.begin(), find->entries.end(), EntryOrder);
    FillFindData(find->entries[0], data);
    find->next = 1;
    HANDLE h = InsertObject(find);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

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
    if (!LookupObjectAs<FindObject>(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(find);
}

// --- Temporary files ---

namespace {

std::u16string TempFolder() {
    std::string t;
    const char* env = std::getenv("TMPDIR");
    struct stat st;
    if (env && env[0] == '/' && ::stat(env, &st) == 0 && S_ISDIR(st.st_mode)) t = env;
    else t = "/tmp";
    if (t.back() != '/') t += '/';
    return Utf8ToUtf16(t);
}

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
    UINT start = static_cast<UINT>((now.tv_nsec / 1000 + ::getpid()) & 0xFFFF);
    for (UINT i = 0; i < 0xFFFF; ++i) {
        const UINT number = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
        if (!emit(number)) return 0;
        HANDLE h = CreateFileW(tempFileName, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            SetLastError(ERROR_SUCCESS);
            return number;
        }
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
