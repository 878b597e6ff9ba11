// Files and names in folders: open, read, write, seek, sizes and times;
// delete, move, copy, folders and attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/file/file_internal.h"
#include "host/file/path_parts.h"

namespace host {

// Maps an errno value to a system error code. Any errno not listed, such as EACCES, EPERM or
// EROFS, falls to ERROR_ACCESS_DENIED, so every failure gets some code. ENOSPC and EDQUOT both
// read as a full disk.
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

namespace {

// The kernel object behind a file or folder handle. It holds the open descriptor and the access
// asked for at open time. ReadFile, WriteFile, SetEndOfFile and LockFile check these flags, not
// the descriptor's own mode. A folder handle has directory set and both access flags false. The
// destructor closes the descriptor.
struct FileObject final : KernelObject {
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    bool directory = false;
    ~FileObject() override {
        if (fd >= 0) ::close(fd);
    }
    // Reports signaled unconditionally: a file handle has no pending state to wait for.
    bool Signaled() const override { return true; }
};

// Copies in 64 KiB chunks until read returns 0. Each chunk is written in an inner loop because
// write may move fewer bytes than asked. EINTR repeats the same call. Any other read error, or a
// write that moves nothing, returns false.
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

// Copies between two already resolved paths. The source must open and must not be a folder.
// Without failIfExists, an existing target is truncated and overwritten in place. Once the target
// is open, any failure unlinks it and reports ERROR_WRITE_FAULT, whatever the cause.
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
    // With failIfExists, O_EXCL makes an existing target fail with EEXIST, which maps to
    // ERROR_FILE_EXISTS. The mode 0666 is further narrowed by the umask.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0), 0666);
    if (out < 0) {
        // errno is saved first because close(in) may overwrite it.
        const int e = errno;
        ::close(in);
        SetLastError(ErrorFromErrno(e));
        return false;
    }
    const bool ok = CopyContents(in, out);
    // A copy keeps the source's last-write time, as the system's does.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // Times are set only after a complete copy. The result of futimens is ignored, so failing to
    // set them does not fail the copy.
    if (ok) ::futimens(out, times);
    ::close(in);
    // close(out) is checked because a deferred write error can first show at close. Either that or
    // a failed copy removes the half-written target.
    if (::close(out) != 0 || !ok) {
        ::unlink(to.c_str());
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

// Looks up the handle as a FileObject and runs fn on it. When the lookup yields nothing, the
// result is ERROR_INVALID_HANDLE and false. Otherwise fn sets its own error and decides the
// result.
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

// --- Files ---

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD flags,
                   HANDLE) {
    // Valid dispositions run from 1 to 5. Anything else is refused before any path work.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // OPEN_EXISTING and TRUNCATE_EXISTING need every component to exist. The other three let the
    // last one be missing so it can be created.
    const bool mustExist = disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING;
    std::string real;
    if (!Resolve(path, mustExist ? ResolveMode::Existing : ResolveMode::ParentExists, real))
        return INVALID_HANDLE_VALUE;
    struct stat st;
    // existed drives three things: the folder branch, the read-only check and the
    // ERROR_ALREADY_EXISTS report at the end.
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
        // A folder is opened read-only whatever access was asked. canRead and canWrite stay false,
        // so ReadFile and WriteFile refuse it.
        obj->fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        obj->directory = true;
    } else {
        // A read-only file (no write permission bit at all) refuses writing
        // and emptying whoever asks, root included, as a read-only file does
        // on Windows.
        const bool empties = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
        // 0222 covers the owner, group and other write bits. For example, mode 0444 is refused for
        // GENERIC_WRITE or CREATE_ALWAYS. Mode 0644 goes on to open, where the system may still
        // refuse.
        if (existed && (w || empties) && (st.st_mode & 0222) == 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // Read and write give O_RDWR, write alone gives O_WRONLY, and anything else gives
        // O_RDONLY. An access of 0 also gives O_RDONLY.
        int oflags = O_CLOEXEC | (r && w ? O_RDWR : w ? O_WRONLY : O_RDONLY);
        bool truncate = false;
        switch (disposition) {
            // CREATE_NEW on an existing name fails with EEXIST, which maps to ERROR_FILE_EXISTS.
            // OPEN_EXISTING adds no flags, so a missing file fails at open with ENOENT.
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
            // Only CREATE_ALWAYS without write access gets here. For example, GENERIC_READ with
            // CREATE_ALWAYS opens O_RDWR, but canWrite stays false, so WriteFile still refuses.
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
    // Success also sets the last error. ERROR_ALREADY_EXISTS tells a CREATE_ALWAYS or OPEN_ALWAYS
    // caller the file was already there. Otherwise ERROR_SUCCESS clears any older code.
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
    // Zeroed first so the count reads 0 on every early failure.
    if (moved) *moved = 0;
    // A null buffer is accepted only with zero bytes. A zero-byte call still passes the handle and
    // access checks, then succeeds without calling io.
    if (overlapped || (!buffer && bytes)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithFile(file, [&](FileObject& f) {
        // The check uses the access recorded at open, not the descriptor's mode. So a
        // CREATE_ALWAYS handle opened O_RDWR for emptying still cannot write unless write access
        // was asked.
        if (!(write ? f.canWrite : f.canRead) || f.directory) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        // total is both the bytes moved so far and the offset into the caller's buffer. For
        // example, a 10-byte read answered with 4 and then 6 bytes calls io at offsets 0 and 4.
        DWORD total = 0;
        while (total < bytes) {
            const ssize_t n = io(f.fd, total, bytes - total);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 && !write) break;  // end of file
            // On failure the caller still learns how many bytes moved before it. errno is read
            // here, right after the failing call, to tell a full disk from other write errors.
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

namespace {

// Locks held per open file description, so two handles of one process
// exclude each other as two processes do.
BOOL SetRangeLock(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh, short type) {
    // The two halves form one 64-bit value. For example, offsetHigh 1 with offsetLow 0 is
    // 4294967296.
    const std::uint64_t offset = (std::uint64_t{offsetHigh} << 32) | offsetLow;
    const std::uint64_t bytes = (std::uint64_t{bytesHigh} << 32) | bytesLow;
    // Zero bytes is refused because l_len 0 would mean "to the end of the file" to fcntl. offset
    // plus bytes must fit in a signed 64-bit off_t, so offset INT64_MAX with bytes 1 fails.
    if (bytes == 0 || offset > INT64_MAX || bytes > static_cast<std::uint64_t>(INT64_MAX) - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithFile(file, [&](FileObject& f) {
        // Only F_WRLCK needs write access, so UnlockFile works on any file handle. Folders are
        // refused either way.
        if (f.directory || (type == F_WRLCK && !f.canWrite)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = static_cast<off_t>(offset);
        range.l_len = static_cast<off_t>(bytes);
        int r;
        // F_OFD_SETLK never waits: a conflicting lock fails at once with EAGAIN or EACCES. Both
        // are reported as ERROR_LOCK_VIOLATION.
        do r = ::fcntl(f.fd, F_OFD_SETLK, &range);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            SetLastError(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : ErrorFromErrno(errno));
            return false;
        }
        return true;
    }) ? TRUE : FALSE;
}

}  // namespace

BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh) {
    // Always an exclusive write lock. There is no shared form.
    return SetRangeLock(file, offsetLow, offsetHigh, bytesLow, bytesHigh, F_WRLCK);
}

BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh) {
    return SetRangeLock(file, offsetLow, offsetHigh, bytesLow, bytesHigh, F_UNLCK);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, DWORD* bytesRead, OVERLAPPED* overlapped) {
    auto* p = static_cast<char*>(buffer);
    // The lambda captures the buffer pointer and reads into it at the offset MoveAllBytes passes.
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
    // Stays 0 for FILE_BEGIN, so the distance is then the absolute position.
    std::int64_t base = 0;
    if (method == FILE_CURRENT) {
        // lseek returns -1 on failure, which the base check below reports as ERROR_INVALID_HANDLE.
        base = ::lseek(f.fd, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat st;
        // FILE_END takes the size from fstat rather than seeking to the end.
        base = ::fstat(f.fd, &st) == 0 ? st.st_size : -1;
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (base < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Checked before adding so the sum cannot overflow. For example, base 10 with distance -11
    // gives ERROR_NEGATIVE_SEEK, and so does a move past INT64_MAX. Neither case moves the
    // position.
    if ((distance < 0 && base + distance < 0) || (distance > 0 && base > INT64_MAX - distance)) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    const std::int64_t target = base + distance;
    // Every method ends as one absolute SEEK_SET to target. A target past the end is allowed.
    if (::lseek(f.fd, target, SEEK_SET) < 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    result = target;
    return true;
}

}  // namespace

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    // With distanceHigh, the two halves form one signed 64-bit distance. For example, high
    // 0xFFFFFFFF with low 0xFFFFFFFE is -2. Without it, the low half is sign-extended, so -2 alone
    // is also -2.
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
    // Needed because a real position of 0xFFFFFFFF equals INVALID_SET_FILE_POINTER. The caller
    // tells the two apart by the last error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method) {
    std::int64_t pos = 0;
    const bool ok = WithFile(file, [&](FileObject& f) { return MovePointer(f, distance.QuadPart, method, pos); });
    // newPosition is optional. The move happens whether or not it is given.
    if (ok && newPosition) newPosition->QuadPart = pos;
    return ok;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    std::uint64_t size = 0;
    const bool ok = WithFile(file, [&](FileObject& f) {
        struct stat st;
        if (::fstat(f.fd, &st) != 0) return false;
        // A folder reports size 0 whatever fstat says.
        size = f.directory ? 0 : static_cast<std::uint64_t>(st.st_size);
        return true;
    });
    if (!ok) return INVALID_FILE_SIZE;
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    // Set because a size whose low half is 0xFFFFFFFF, such as 4294967295 bytes, looks like
    // INVALID_FILE_SIZE. GetFileSizeEx relies on this to tell them apart.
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
    // INVALID_FILE_SIZE counts as failure only when GetFileSize left a last error other than
    // ERROR_SUCCESS.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return FALSE;
    size->QuadPart = static_cast<LONGLONG>((static_cast<std::uint64_t>(high) << 32) | low);
    return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    return WithFile(file, [&](FileObject& f) {
        EntryInfo info;
        // The empty name with AT_EMPTY_PATH asks Describe about the open descriptor itself, so the
        // times belong to the handle's file, not to a name.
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
        // Read-only and folder handles get -1 here and fail without calling ftruncate. Otherwise
        // the file is cut or extended to the current position: position 100 in a 50-byte file
        // grows it to 100 bytes, the new ones zero.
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
        // EINVAL means the descriptor does not support syncing, so it counts as success.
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
    // Only files and links go: a device, pipe or socket under the name is no
    // file to delete (a save aimed at a device must not replace the device).
    if (::lstat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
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
    // The mode 0777 is narrowed by the umask. EEXIST becomes ERROR_ALREADY_EXISTS here, not the
    // ERROR_FILE_EXISTS that ErrorFromErrno would give.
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
        // A name that is not a folder gives ENOTDIR, reported as ERROR_DIRECTORY. EEXIST, and
        // ENOTEMPTY through ErrorFromErrno, both become ERROR_DIR_NOT_EMPTY.
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) { return WithWideName(path, FALSE, RemoveDirectoryW); }

// Syncs the folder that holds `path`, so a rename into it survives a power
// cut. A file system that cannot sync folders (EINVAL) has nothing to do.
static bool SyncFolderOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    // The folder part of the path: "a/b" gives "a", "name" gives "." and "/x" gives "/".
    const std::string folder = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : path.substr(0, cut);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    if (!ok) SetLastError(ErrorFromErrno(errno));
    ::close(fd);
    return ok;
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
    std::string from, to;
    // The source must exist in full. The destination may lack its last component, which the rename
    // creates.
    if (!Resolve(existing, ResolveMode::Existing, from) || !Resolve(newName, ResolveMode::ParentExists, to))
        return FALSE;
    // Equal results mean both names found the same entry through the case-blind lookup. The last
    // component is rebuilt from newName as typed. For example, renaming "Save.DAT" to "save.dat"
    // yields a different to, so the rename changes only the case.
    if (from == to) {
        // Same file under another spelling: a change of letter case only.
        const std::u16string_view n(newName);
        std::size_t cut = n.size();
        while (cut > 0 && !IsPathSeparator(n[cut - 1])) --cut;
        to = from.substr(0, from.rfind('/') + 1) + Utf16ToUtf8(n.substr(cut));
        if (to == from) return TRUE;
    } else {
        struct stat st;
        // lstat counts a link at the destination as taken, whatever it points to. A folder there
        // is refused even with MOVEFILE_REPLACE_EXISTING.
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
    if (::rename(from.c_str(), to.c_str()) == 0) {
        // With write-through, a rename that succeeded still returns FALSE if syncing the new
        // name's folder fails.
        if (flags & MOVEFILE_WRITE_THROUGH) return SyncFolderOf(to) ? TRUE : FALSE;
        return TRUE;
    }
    // rename cannot cross file systems (EXDEV). With copy allowed, the file is copied over any
    // existing target, then the source name is unlinked.
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
        if (!CopyResolved(from, to, false)) return FALSE;
        ::unlink(from.c_str());
        return TRUE;
    }
    SetLastError(errno == EXDEV ? 17u /* not the same device */ : ErrorFromErrno(errno));
    return FALSE;
}

// Passes only MOVEFILE_COPY_ALLOWED, so a taken new name fails with ERROR_ALREADY_EXISTS.
BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName) { return MoveFileExW(existing, newName, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
    std::string from, to;
    if (!Resolve(existing, ResolveMode::Existing, from) || !Resolve(newName, ResolveMode::ParentExists, to))
        return FALSE;
    // Refused before any open, because opening the target with O_TRUNC would empty the source
    // itself.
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
    // Only level 0 is supported, and a null output buffer is refused before the path is resolved.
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
    // The 64-bit size is split into halves. For example, 5 GiB gives high 1 and low 0x40000000.
    d->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(info.size);
    return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR path, ULONGLONG* freeForCaller, ULONGLONG* total, ULONGLONG* totalFree) {
    std::string real;
    // A null path means the current directory, resolved like any relative name.
    if (!Resolve(path ? path : u".", ResolveMode::Existing, real)) return FALSE;
    struct statvfs vs;
    if (::statvfs(real.c_str(), &vs) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    // Block counts are multiplied by the fragment size. f_bavail leaves out blocks reserved for
    // the superuser, so freeForCaller can be less than totalFree. For example, 1000 available
    // blocks of 4096 bytes give 4096000.
    if (freeForCaller) *freeForCaller = static_cast<ULONGLONG>(vs.f_bavail) * vs.f_frsize;
    if (total) *total = static_cast<ULONGLONG>(vs.f_blocks) * vs.f_frsize;
    if (totalFree) *totalFree = static_cast<ULONGLONG>(vs.f_bfree) * vs.f_frsize;
    return TRUE;
}

}  // namespace host
