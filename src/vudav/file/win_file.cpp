/*
 * Implements the plain-file stream set on the Windows API. A file opened without cache or async is
 * read directly through its own handle and position. Otherwise a worker thread per file holds a
 * second handle and serves open, read, seek and quit commands through a manual-reset command event
 * and done event, and with a cache it reads ahead while idle. A caller must wait on the done event
 * (BeginCommand) before writing the request fields, then IssueCommand; synchronous reads wait
 * again for completion. Every open file and search record sits in a live set, so handles already
 * closed or never made are refused. Write-side helpers and temporary-file creation use the same
 * API table.
 */
#include "vudav/file/win_file.h"
#include "vudav/file/win_file_internal.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/timer.h"
#include "vudav/base/thread.h"
#include "vudav/base/win_api.h"
#include "vudav/file/file_path.h"

namespace VuDav {
namespace {

// Makes sure the API table is filled before any entry in it is used.
WIN_API_TABLE& Api() {
    EnsureWinApiTable();
    return WinAPIData;
}

// Moves a Windows file to a 64-bit position; false on failure.
bool SetFilePointer64Win(host::HANDLE file, std::uint64_t position) {
    WIN_API_TABLE& api = Api();
    // The high half goes in through the pointer and the low half as the distance, from the file
    // start.
    host::LONG high = static_cast<host::LONG>(position >> 32);
    const host::DWORD low =
        api.SetFilePointer(file, static_cast<host::LONG>(static_cast<host::DWORD>(position)), &high, host::FILE_BEGIN);
    // INVALID_SET_FILE_POINTER can also be a valid low half, so it means failure only when the
    // last error is set.
    return !(low == host::INVALID_SET_FILE_POINTER && api.GetLastError() != host::ERROR_SUCCESS);
}

// ReadFile in pieces a DWORD can count; the bytes read.
std::uint64_t ReadWin(host::HANDLE file, void* buffer, std::uint64_t bytes) {
    WIN_API_TABLE& api = Api();
    std::uint64_t total = 0;
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (total < bytes) {
        const std::uint64_t left = bytes - total;
        // Pieces of at most 1 GiB fit a DWORD: 3 GiB takes three calls.
        const host::DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<host::DWORD>(left);
        host::DWORD got = 0;
        if (!api.ReadFile(file, p + total, chunk, &got, nullptr) || got == 0) break;
        total += got;
        // An error, a zero read or a short read ends the loop; the total so far is returned.
        if (got < chunk) break;
    }
    return total;
}

host::HANDLE OpenReadOnlyWin(const char16_t* path) {
    return CallCreateFileW(path, host::GENERIC_READ, host::FILE_SHARE_READ, nullptr, host::OPEN_EXISTING,
                           host::FILE_ATTRIBUTE_NORMAL, nullptr);
}

void ResetCache(WIN_FILE_ACCESS* f, std::uint64_t position) {
    f->CachePosition = position;
    f->CacheSize = 0;
}

// With a cache, the command wait times out every 100 ms so idle time reads ahead; without one it
// waits for a command indefinitely. Only this thread touches the cache fields.
host::DWORD FileAccessThreadProc(void* param) {
    auto* f = static_cast<WIN_FILE_ACCESS*>(param);
    WIN_API_TABLE& api = Api();
    for (;;) {
        if (f->CacheBuffer) {
            if (api.WaitForSingleObject(f->CommandEvent, 100) == host::WAIT_TIMEOUT) {
                // Idle: read ahead into the rest of the cache.
                if (f->ThreadFileHandle && f->CacheSize < WIN_FILE_CACHE_SIZE) {
                    // Read-ahead continues where the cache ends, so the cache always holds bytes
                    // from CachePosition onward.
                    SetFilePointer64Win(f->ThreadFileHandle, f->CachePosition + f->CacheSize);
                    f->CacheSize += ReadWin(f->ThreadFileHandle, f->CacheBuffer + f->CacheSize,
                                            WIN_FILE_CACHE_SIZE - f->CacheSize);
                }
                continue;
            }
        } else {
            api.WaitForSingleObject(f->CommandEvent, host::INFINITE);
        }
        // Both events are manual-reset, so each is cleared by hand before the command is run.
        api.ResetEvent(f->CommandEvent);
        api.ResetEvent(f->DoneEvent);
        switch (f->Command) {
            case WIN_FILE_COMMAND_OPEN: {
                const host::HANDLE h = OpenReadOnlyWin(f->Path);
                if (h == host::INVALID_HANDLE_VALUE) {
                    // On failure the thread signals done, marks its end and exits, leaving cleanup
                    // to the opener, which waits on EndFlag.
                    f->OpenErrorFlag = 1;
                    api.SetEvent(f->DoneEvent);
                    f->EndFlag.store(1, std::memory_order_release);
                    return 1;
                }
                f->ThreadFileHandle = h;
                break;
            }
            case WIN_FILE_COMMAND_CLOSE:
                if (f->ThreadFileHandle) api.CloseHandle(f->ThreadFileHandle);
                f->ThreadFileHandle = nullptr;
                break;
            case WIN_FILE_COMMAND_READ: {
                auto* dest = static_cast<std::uint8_t*>(f->ReadBuffer);
                std::uint64_t position = f->ReadPosition;
                std::uint64_t left = f->ReadSize;
                // The cache is used only when it starts exactly at the read position: a cache of
                // 4096 bytes at 100 serving 1000 bytes from 100 now starts at 1100 with 3096
                // bytes, moved to the buffer front.
                if (f->CacheBuffer && f->CachePosition == position && f->CacheSize > 0) {
                    const std::uint64_t n = f->CacheSize < left ? f->CacheSize : left;
                    std::memcpy(dest, f->CacheBuffer, n);
                    dest += n;
                    position += n;
                    left -= n;
                    f->CachePosition += n;
                    f->CacheSize -= n;
                    std::memmove(f->CacheBuffer, f->CacheBuffer + n, f->CacheSize);
                }
                if (left > 0) {
                    SetFilePointer64Win(f->ThreadFileHandle, position);
                    const std::uint64_t got = ReadWin(f->ThreadFileHandle, dest, left);
                    // After a direct read the cache starts empty just past the bytes read, so
                    // read-ahead continues from there.
                    ResetCache(f, position + got);
                }
                break;
            }
            case WIN_FILE_COMMAND_SEEK:
                SetFilePointer64Win(f->ThreadFileHandle, f->SeekPoint);
                // A seek empties the cache at the new position.
                ResetCache(f, f->SeekPoint);
                break;
            case WIN_FILE_COMMAND_QUIT:
            // Quit and any unknown command close the handle, signal done and end the thread.
            default:
                if (f->ThreadFileHandle) api.CloseHandle(f->ThreadFileHandle);
                f->ThreadFileHandle = nullptr;
                api.SetEvent(f->DoneEvent);
                f->EndFlag.store(1, std::memory_order_release);
                return 1;
        }
        api.SetEvent(f->DoneEvent);
    }
}

// Caller side of the command protocol: wait for the previous command to
// end (only then may the request fields be written), then hand one over.
void BeginCommand(WIN_FILE_ACCESS* f) { Api().WaitForSingleObject(f->DoneEvent, host::INFINITE); }

void IssueCommand(WIN_FILE_ACCESS* f, int command) {
    WIN_API_TABLE& api = Api();
    f->Command = command;
    // DoneEvent is cleared before the command is raised, so a later wait sees only this command's
    // completion.
    api.ResetEvent(f->DoneEvent);
    api.SetEvent(f->CommandEvent);
}

void WaitDone(WIN_FILE_ACCESS* f) { Api().WaitForSingleObject(f->DoneEvent, host::INFINITE); }

WIN_FILE_ACCESS* NewRecord() {
    void* block = VD_ALLOC_ZEROED(sizeof(WIN_FILE_ACCESS));
    if (!block) return nullptr;
    // Zeroed raw memory with a placement-constructed record; FreeRecord must be used to destroy
    // it.
    return new (block) WIN_FILE_ACCESS{};
}

void FreeRecord(WIN_FILE_ACCESS* f) {
    f->~WIN_FILE_ACCESS();
    VD_FREE(f);
}

// Fields are nulled after release, so a second call does nothing.
void ReleaseThreadParts(WIN_FILE_ACCESS* f) {
    WIN_API_TABLE& api = Api();
    if (f->CacheBuffer) VD_FREE(f->CacheBuffer);
    f->CacheBuffer = nullptr;
    if (f->ThreadHandle) api.CloseHandle(f->ThreadHandle);
    if (f->CommandEvent) api.CloseHandle(f->CommandEvent);
    if (f->DoneEvent) api.CloseHandle(f->DoneEvent);
    f->ThreadHandle = f->CommandEvent = f->DoneEvent = nullptr;
}

// Wraps the system search handle so the FIND_HANDLE is a record address the live set can check.
struct FindRecord {
    host::HANDLE Find;
};

// The open files and searches. Their handles are addresses a caller hands
// back: one that names nothing open (closed already, or never made) is
// refused instead of followed into freed memory.
std::mutex g_liveMutex;
// Made on first use and never destroyed, so files opened or closed while
// the program starts or ends are still checked.
std::unordered_set<const void*>& Live() {
    static auto* live = new std::unordered_set<const void*>;
    return *live;
}

void AddLive(const void* record) {
    std::lock_guard lock(g_liveMutex);
    Live().insert(record);
}

// Null is never live.
bool IsLive(const void* record) {
    if (!record) return false;
    std::lock_guard lock(g_liveMutex);
    return Live().count(record) != 0;
}

// False when the record was not live; it is no longer live afterwards.
bool TakeLive(const void* record) {
    if (!record) return false;
    std::lock_guard lock(g_liveMutex);
    return Live().erase(record) != 0;
}

// A handle not in the live set becomes null, which each plain operation treats as failure: Tell
// -1, Seek -1, Read 0, Eof 0, IdleCheck 1.
WIN_FILE_ACCESS* LiveFile(STREAM_HANDLE s) {
    auto* f = reinterpret_cast<WIN_FILE_ACCESS*>(s);
    return IsLive(f) ? f : nullptr;
}

void ConvertFindDataToFileInfo(const host::WIN32_FIND_DATAW& d, FILE_INFOW* info) {
    if (!info) return;
    // Zeroing first terminates the name, which is cut to 259 units.
    std::memset(info, 0, sizeof *info);
    std::size_t n = 0;
    while (n < FILE_INFO_NAME_MAX - 1 && d.cFileName[n]) ++n;
    std::memcpy(info->Name, d.cFileName, n * sizeof(char16_t));
    info->DirFlag = (d.dwFileAttributes & host::FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    // The 64-bit size is joined from its two DWORD halves.
    info->Size = (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    ConvertFileTimeToLocalDate(&d.ftCreationTime, &info->CreationTime);
    ConvertFileTimeToLocalDate(&d.ftLastWriteTime, &info->LastWriteTime);
}

}  // namespace

WIN_FILE_ACCESS* OpenPlainFile(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncFlag) {
    (void)blockReadFlag;
    if (!path) return nullptr;
    WIN_API_TABLE& api = Api();
    WIN_FILE_ACCESS* f = NewRecord();
    if (!f) return nullptr;
    f->ASyncFlag = asyncFlag;
    f->UseCacheFlag = useCacheFlag;
    // A worker thread serves the file when it is cached or asynchronous.
    f->ThreadFlag = (useCacheFlag || asyncFlag) ? 1 : 0;

    // Opened once here to check it exists and to read its size; in worker mode this handle is
    // closed and the worker opens the file again by name.
    const host::HANDLE h = OpenReadOnlyWin(path);
    if (h == host::INVALID_HANDLE_VALUE) {
        // A worker-served file reports a failed open in the log, whether
        // the name was missing from the start or vanished before the
        // worker opened it; a direct open fails silently.
        if (f->ThreadFlag) AddLogW(u"ファイルのオープンに失敗しました\n");
        FreeRecord(f);
        return nullptr;
    }
    host::DWORD high = 0;
    const host::DWORD low = api.GetFileSize(h, &high);
    f->Size = (static_cast<std::uint64_t>(high) << 32) | low;
    if (!f->ThreadFlag) {
        f->Handle = h;
        AddLive(f);
        return f;
    }
    api.CloseHandle(h);

    // The worker opens the file by name; a name it could not hold whole
    // would name another file, so it is refused.
    std::size_t length = 0;
    while (path[length]) ++length;
    // The check leaves one unit for the terminator copied with the name below.
    if (length >= WIN_FILE_PATH_UNITS) {
        AddLogW(u"ファイルのオープンに失敗しました\n");
        FreeRecord(f);
        return nullptr;
    }
    if (useCacheFlag) {
        f->CacheBuffer = static_cast<std::uint8_t*>(VD_ALLOC(WIN_FILE_CACHE_SIZE));
        if (!f->CacheBuffer) {
            AddLogW(u"ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
            FreeRecord(f);
            return nullptr;
        }
    }
    // Both events are manual-reset; DoneEvent starts signalled so the first BeginCommand passes at
    // once.
    f->CommandEvent = api.CreateEventA(nullptr, host::TRUE, host::FALSE, nullptr);
    f->DoneEvent = api.CreateEventA(nullptr, host::TRUE, host::TRUE, nullptr);
    if (f->CommandEvent && f->DoneEvent)
        f->ThreadHandle = api.CreateThread(nullptr, 0, FileAccessThreadProc, f, 0, &f->ThreadID);
    // If either event failed, ThreadHandle is still null in the zeroed record, so this one check
    // covers both failures.
    if (!f->ThreadHandle) {
        ReleaseThreadParts(f);
        AddLogW(u"ファイルアクセス専用スレッドの作成に失敗しました\n");
        FreeRecord(f);
        return nullptr;
    }
    // Lowest priority keeps read-ahead from competing with the caller.
    api.SetThreadPriority(f->ThreadHandle, host::THREAD_PRIORITY_LOWEST);

    BeginCommand(f);
    // Path is written only after BeginCommand, while the worker is waiting for a command.
    std::memcpy(f->Path, path, (length + 1) * sizeof(char16_t));
    IssueCommand(f, WIN_FILE_COMMAND_OPEN);
    WaitDone(f);
    // The worker has already exited after a failed open; EndFlag confirms it before its parts are
    // released.
    if (f->OpenErrorFlag) {
        while (!f->EndFlag.load(std::memory_order_acquire)) SleepMilliseconds(0);
        // The events go with the thread: nothing else would close them.
        ReleaseThreadParts(f);
        AddLogW(u"ファイルのオープンに失敗しました\n");
        FreeRecord(f);
        return nullptr;
    }
    // Registered as live only once fully open, so a handle from a failed open is never accepted.
    AddLive(f);
    return f;
}

int ClosePlainFile(WIN_FILE_ACCESS* f) {
    // Taken out of the live set first, so a second close of the same handle, even from another
    // thread, returns -1.
    if (!TakeLive(f)) return -1;
    WIN_API_TABLE& api = Api();
    if (!f->ThreadFlag) {
        if (!api.CloseHandle(f->Handle)) {
            AddLive(f);  // the record is kept
            return -1;
        }
        FreeRecord(f);
        return 0;
    }
    // Quit is issued only after any earlier command has finished, including an asynchronous read.
    BeginCommand(f);
    IssueCommand(f, WIN_FILE_COMMAND_QUIT);
    WaitDone(f);
    while (!f->EndFlag.load(std::memory_order_acquire)) SleepMilliseconds(1);
    // The worker may still be returning from its procedure; its handle
    // waits for that.
    api.WaitForSingleObject(f->ThreadHandle, host::INFINITE);
    ReleaseThreadParts(f);
    FreeRecord(f);
    return 0;
}

// The position is kept on the caller side and is never asked of the system or the worker.
std::int64_t TellPlainFile(WIN_FILE_ACCESS* f) { return f ? static_cast<std::int64_t>(f->Position) : -1; }

int SeekPlainFile(WIN_FILE_ACCESS* f, std::int64_t offset, int origin) {
    if (!f) return -1;
    std::int64_t target;
    const auto size = static_cast<std::int64_t>(f->Size);
    // The sum saturates rather than wrapping, so a far target clamps to the end.
    auto from = [offset](std::int64_t base) { return offset > INT64_MAX - base ? INT64_MAX : base + offset; };
    switch (origin) {
        case STREAM_SEEKTYPE_SET: target = offset; break;
        case STREAM_SEEKTYPE_CUR: target = from(static_cast<std::int64_t>(f->Position)); break;
        case STREAM_SEEKTYPE_END: target = from(size); break;
        default: return -1;
    }
    if (target < 0) target = 0;
    if (target > size) target = size;
    if (!f->ThreadFlag) {
        if (!SetFilePointer64Win(f->Handle, static_cast<std::uint64_t>(target))) return -1;
    } else {
        // In worker mode the seek is not waited for; the next BeginCommand waits for it to finish.
        BeginCommand(f);
        f->SeekPoint = static_cast<std::uint64_t>(target);
        IssueCommand(f, WIN_FILE_COMMAND_SEEK);
    }
    f->Position = static_cast<std::uint64_t>(target);
    f->EofFlag = 0;
    return 0;
}

std::size_t ReadPlainFile(void* buffer, std::uint32_t elementSize, std::uint32_t count, WIN_FILE_ACCESS* f) {
    if (!f || elementSize == 0) return 0;
    if (f->Position >= f->Size) {
        f->EofFlag = 1;
        return 0;
    }
    const std::uint64_t left = f->Size - f->Position;
    // Whole elements only: Size 10, Position 4, elements of 4 and count 3 read one element (4
    // bytes); with under one element left the end flag is set and 0 is returned.
    if (static_cast<std::uint64_t>(elementSize) * count > left) {
        count = static_cast<std::uint32_t>(left / elementSize);
        if (count == 0) {
            f->EofFlag = 1;
            return 0;
        }
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(elementSize) * count;
    std::uint64_t got;
    if (!f->ThreadFlag) {
        got = ReadWin(f->Handle, buffer, bytes);
    } else {
        BeginCommand(f);
        f->ReadBuffer = buffer;
        f->ReadPosition = f->Position;
        f->ReadSize = bytes;
        IssueCommand(f, WIN_FILE_COMMAND_READ);
        // Asynchronous reads return before the data is there; IdleCheck reports when the worker is
        // done, and the bytes are counted as read in advance.
        if (!f->ASyncFlag) WaitDone(f);
        got = bytes;
    }
    f->Position += got;
    // A direct short read still counts only the whole elements actually read.
    return static_cast<std::size_t>(got / elementSize);
}

// Answers -1, not 1, when the end flag is set, and 0 for a handle that is not live.
int EofPlainFile(WIN_FILE_ACCESS* f) { return f && f->EofFlag ? -1 : 0; }

int IdleCheckPlainFile(WIN_FILE_ACCESS* f) {
    if (!f || !f->ThreadFlag) return 1;
    // A zero-timeout poll: 1 when the last command has finished, 0 while the worker is still busy.
    return Api().WaitForSingleObject(f->DoneEvent, 0) == host::WAIT_OBJECT_0 ? 1 : 0;
}

FIND_HANDLE PlainFindFirst(const char16_t* pattern, FILE_INFOW* info) {
    if (!pattern) return -1;
    // The search handle is the record's address, registered live only after the system search
    // found a first entry.
    auto* record = static_cast<FindRecord*>(VD_ALLOC(sizeof(FindRecord)));
    if (!record) return -1;
    host::WIN32_FIND_DATAW data;
    record->Find = CallFindFirstFileW(pattern, &data);
    if (record->Find == host::INVALID_HANDLE_VALUE) {
        VD_FREE(record);
        return -1;
    }
    ConvertFindDataToFileInfo(data, info);
    AddLive(record);
    return reinterpret_cast<FIND_HANDLE>(record);
}

int PlainFindNext(FIND_HANDLE find, FILE_INFOW* info) {
    auto* record = reinterpret_cast<FindRecord*>(find);
    // -1 and handles that are not live are refused before the record is read.
    if (find == -1 || !IsLive(record)) return -1;
    host::WIN32_FIND_DATAW data;
    if (!CallFindNextFileW(record->Find, &data)) return -1;
    ConvertFindDataToFileInfo(data, info);
    return 0;
}

int PlainFindClose(FIND_HANDLE find) {
    auto* record = reinterpret_cast<FindRecord*>(find);
    // Taken out of the live set first; if the system close fails or the API table has no FindClose
    // entry, the record is made live again and kept.
    if (find == -1 || !TakeLive(record)) return -1;
    WIN_API_TABLE& api = Api();
    if (!api.FindClose || !api.FindClose(record->Find)) {
        AddLive(record);
        return -1;
    }
    VD_FREE(record);
    return 0;
}

// Answers with the system call's result, nonzero on success, not 0 or -1.
int PlainChangeDir(const char16_t* path) { return CallSetCurrentDirectoryW(path); }

// No size is given here, so a large unit count is claimed; the caller's buffer must hold the whole
// directory. Returns the length the system reports.
int PlainGetDir(char16_t* buffer) { return static_cast<int>(CallGetCurrentDirectoryW(0x7FFFFFFF / 2, buffer)); }

int PlainGetDirWithSize(char16_t* buffer, std::size_t bufferBytes) {
    // Bytes become units, capped at 0x7FFFFFFF so the count fits both the DWORD and the int
    // result.
    const std::size_t units = bufferBytes / 2 > 0x7FFFFFFF ? 0x7FFFFFFF : bufferBytes / 2;
    return static_cast<int>(CallGetCurrentDirectoryW(static_cast<host::DWORD>(units), buffer));
}

const STREAM_FUNCTION_TABLE* GetPlainFileFunctions() {
    // Each handle operation goes through LiveFile except Close, which checks liveness itself
    // through TakeLive; no plain file is ever an archive member.
    static const STREAM_FUNCTION_TABLE table = {
        [](const char16_t* path, int useCache, int blockRead, int async) -> STREAM_HANDLE {
            return reinterpret_cast<STREAM_HANDLE>(OpenPlainFile(path, useCache, blockRead, async));
        },
        [](STREAM_HANDLE s) { return ClosePlainFile(reinterpret_cast<WIN_FILE_ACCESS*>(s)); },
        [](STREAM_HANDLE s) { return TellPlainFile(LiveFile(s)); },
        [](STREAM_HANDLE s, std::int64_t offset, int origin) { return SeekPlainFile(LiveFile(s), offset, origin); },
        [](void* buffer, std::uint32_t size, std::uint32_t count, STREAM_HANDLE s) {
            return ReadPlainFile(buffer, size, count, LiveFile(s));
        },
        [](STREAM_HANDLE s) { return EofPlainFile(LiveFile(s)); },
        [](STREAM_HANDLE s) { return IdleCheckPlainFile(LiveFile(s)); },
        [](STREAM_HANDLE) { return 0; },
        PlainChangeDir,
        PlainGetDir,
        PlainGetDirWithSize,
        PlainFindFirst,
        PlainFindNext,
        PlainFindClose,
    };
    return &table;
}

host::HANDLE OpenFileForWrite(const char16_t* path) {
    // Any existing file is deleted first so CREATE_NEW can make it again; the file is not shared,
    // and failure gives null.
    CallDeleteFileW(path);
    const host::HANDLE h = CallCreateFileW(path, host::GENERIC_WRITE, 0, nullptr, host::CREATE_NEW,
                                           host::FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == host::INVALID_HANDLE_VALUE ? nullptr : h;
}

// Nonzero on success, as the system call reports.
int CloseFileForWrite(host::HANDLE file) { return Api().CloseHandle(file); }

int DeleteFileByPath(const char16_t* path) {
    CallDeleteFileW(path);
    return 0;
}

int SeekFileForWrite(host::HANDLE file, std::int64_t offset, int origin) {
    WIN_API_TABLE& api = Api();
    const host::DWORD method = origin == STREAM_SEEKTYPE_CUR   ? host::FILE_CURRENT
                               : origin == STREAM_SEEKTYPE_END ? host::FILE_END
                                                               : host::FILE_BEGIN;
    // Only the low 32 bits of the offset are passed and no high part, so SetFilePointer takes them
    // as a signed 32-bit distance; an unknown origin counts from the start. Always answers 0.
    api.SetFilePointer(file, static_cast<host::LONG>(static_cast<std::uint32_t>(offset)), nullptr, method);
    return 0;
}

int WriteFileData(host::HANDLE file, const void* data, std::uint32_t size, std::uint32_t* written) {
    WIN_API_TABLE& api = Api();
    host::DWORD n = 0;
    // `written` gets the byte count the system reported, 0 if nothing was written; the result is
    // always 0.
    if (api.WriteFile) api.WriteFile(file, data, size, &n, nullptr);
    if (written) *written = n;
    return 0;
}

host::HANDLE CreateTempFileForWrite(char16_t* pathOut, std::size_t pathBytes, const char16_t* extension) {
    // Two units beyond the query's limit hold an added separator and terminator.
    char16_t folder[WIN_FILE_PATH_UNITS + 2];
    const host::DWORD n = CallGetTempPathW(WIN_FILE_PATH_UNITS, folder);
    // GetTempPathW returns the needed size when the buffer is too small, so n at or above the
    // limit is refused like an error.
    if (n == 0 || n >= WIN_FILE_PATH_UNITS) return nullptr;
    // Either separator ends a folder name here.
    if (folder[n - 1] != u'\\' && folder[n - 1] != u'/') {
        folder[n] = u'\\';
        folder[n + 1] = 0;
    }
    char16_t temp[host::MAX_PATH + 1];
    // With unique 0, GetTempFileNameW makes an empty file under a new name, which reserves it.
    if (CallGetTempFileNameW(folder, u"tmp", 0, temp) == 0) return nullptr;
    char16_t full[WIN_FILE_PATH_UNITS];
    ConvertFullPathW(temp, full, sizeof full, nullptr);
    if (extension) {
        std::size_t len = 0, ext = 0;
        while (full[len]) ++len;
        while (extension[ext]) ++ext;
        // The dot, the extension and a terminator must all fit: the reserved "X.tmp" with
        // extension "wav" becomes "X.tmp.wav".
        if (len + 1 + ext >= WIN_FILE_PATH_UNITS) return nullptr;
        full[len] = u'.';
        std::memcpy(full + len + 1, extension, (ext + 1) * sizeof(char16_t));
    }
    const host::HANDLE h = OpenFileForWrite(full);
    // With an extension the empty file that reserved the unique name is not
    // the one handed out; it goes once the named file holds the name apart
    // (or at once when that file could not be made), so nothing is left behind.
    if (extension) CallDeleteFileW(temp);
    if (!h) return nullptr;
    // The path is cut to fit `pathBytes` and always terminated; the file stays open either way.
    if (pathOut && pathBytes >= sizeof(char16_t)) {
        const std::size_t units = pathBytes / sizeof(char16_t);
        std::size_t i = 0;
        for (; i + 1 < units && full[i]; ++i) pathOut[i] = full[i];
        pathOut[i] = 0;
    }
    return h;
}

}  // namespace VuDav
