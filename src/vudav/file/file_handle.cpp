/*
 * Manages File handles, which read a file through the active stream table. OpenFileHandle creates
 * a handle and opens its stream either at once or through a queued async-load job that carries the
 * full path. ReadFileHandle first waits for any pending load on the handle, then reads at once or
 * queues a read job. DeleteFileHandleData, called when a handle is deleted, closes the stream or
 * releases the memory image. Each step looks the entry up again by handle, because a finished job
 * may have deleted the handle.
 */
#include "vudav/file/file_handle.h"

#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/charcode.h"
#include "vudav/base/library_state.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/wide_path.h"
#include "vudav/file/file_path.h"

namespace VuDav {

namespace {

// Set to 1 by a successful InitializeFileAccess and back to 0 by TerminateFileAccess;
// OpenFileHandle initializes on demand when it is 0.
int g_initialized = 0;

bool AsyncLoading() { return IsASyncLoadEnabled() != 0; }

// The entry of a File handle; null for any other handle.
FILE_HANDLE_DATA* Entry(int handle) {
    // A negative handle, or one whose type bits (masked, then shifted down) are not the File type,
    // gives null.
    if (handle < 0 || ((handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT) != HANDLE_TYPE_FILE) return nullptr;
    return reinterpret_cast<FILE_HANDLE_DATA*>(GetHandleEntry(handle));
}

// fromJob is true only when called from the open job itself, so the job does not wait for the load
// it is running. The stream goes into both DataHandle, which the callbacks use, and StreamHandle,
// which DeleteFileHandleData closes.
int OpenStream(int handle, const char16_t* path, int asyncReadFlag, bool fromJob) {
    FILE_HANDLE_DATA* entry = Entry(handle);
    if (!entry || entry->Kind != FILE_HANDLE_KIND_STREAM || !path) return -1;
    // A caller outside the job makes the pending load finish first; the handle may be gone
    // afterwards, so its entry is fetched again.
    if (!fromJob && IsHandleASyncLoading(handle) == 1) {
        FinishASyncLoadJobNow(entry->Header.ASyncJobIndex);
        entry = Entry(handle);
        if (!entry) return -1;
    }
    const STREAM_HANDLE stream = GetStreamFunctionTable()->Open(path, 0, 1, asyncReadFlag != 0 ? 1 : 0);
    if (stream == 0) return -1;
    entry->Callbacks = *GetFileStreamCallbacks();
    entry->DataHandle = stream;
    entry->StreamHandle = stream;
    return 0;
}

// Reads the parameters in the order OpenFileHandle packed them: handle, full path, flag. The
// open's result reaches waiters through EndHandleASyncLoadJob, so the job itself always returns 0.
int OpenFileHandleJob(ASYNC_LOAD_JOB* job) {
    const std::uint8_t* params = job->Params();
    int cursor = 0;
    const int handle = GetASyncParamInt(params, &cursor);
    const char16_t* path = GetASyncParamString(params, &cursor);
    const int asyncRead = GetASyncParamInt(params, &cursor);
    const int result = OpenStream(handle, path, asyncRead, true);
    // A failed open drops the handle in the same locked step that ends the
    // load: a waiter released first would find the handle still there.
    EndHandleASyncLoadJob(handle, result, true);
    return 0;
}

// Returns the bytes actually read; a request of 0 bytes skips the loop and gives 0.
std::int64_t ReadNow(FILE_HANDLE_DATA* entry, void* buffer, std::size_t bytes) {
    if (!entry->Callbacks.Read) return -1;
    // The callbacks count in 32 bits; larger reads go in pieces.
    std::uint64_t total = 0;
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (total < bytes) {
        const std::uint64_t left = bytes - total;
        // For example, a 3 GiB request (0xC0000000) is read as three 1 GiB pieces; a short piece
        // ends the loop and the total so far is returned.
        const std::uint32_t chunk = left > 0x40000000u ? 0x40000000u : static_cast<std::uint32_t>(left);
        const std::size_t got = entry->Callbacks.Read(p + total, 1, chunk, entry->DataHandle);
        total += got;
        if (got < chunk) break;
    }
    return static_cast<std::int64_t>(total);
}

// Parameters come in the order ReadFileHandle packed them: handle, buffer address as a 64-bit
// value, byte count. A handle that is no longer a File handle ends the job with -1.
int ReadFileHandleJob(ASYNC_LOAD_JOB* job) {
    const std::uint8_t* params = job->Params();
    int cursor = 0;
    const int handle = GetASyncParamInt(params, &cursor);
    void* buffer = reinterpret_cast<void*>(static_cast<std::uintptr_t>(GetASyncParamInt64(params, &cursor)));
    const auto bytes = static_cast<std::size_t>(GetASyncParamInt64(params, &cursor));
    FILE_HANDLE_DATA* entry = Entry(handle);
    EndHandleASyncLoadJob(handle, entry ? static_cast<int>(ReadNow(entry, buffer, bytes)) : -1, false);
    return 0;
}

}  // namespace

int InitializeFileAccess() {
    // A second initialization without a termination in between is refused.
    if (g_initialized) return -1;
    AddLogW(u"ファイルアクセス処理の初期化...");
    if (InitializeHandleType(HANDLE_TYPE_FILE, sizeof(FILE_HANDLE_DATA), FILE_HANDLE_MAX, nullptr,
                             DeleteFileHandleData, DumpFileHandle, u"File") != 0) {
        AddLogW(u"失敗\n");
        return -1;
    }
    // Both callback sets are fixed tables (stream.h); the platform step has
    // nothing to do.
    AddLogW(u"成功\n");
    g_initialized = 1;
    return 0;
}

int TerminateFileAccess() {
    if (!g_initialized) return -1;
    TerminateHandleType(HANDLE_TYPE_FILE);
    g_initialized = 0;
    return 0;
}

int IsFileAccessInitialized() { return g_initialized; }

int OpenFileHandle(const char* path, int asyncReadFlag) {
    WidePath wide(path);
    if (wide.failed()) return -1;
    // A null converted path gives 0 (no handle), while a failed conversion gives -1.
    if (!wide.get()) return 0;
    if (!g_initialized && InitializeFileAccess() != 0) return 0;
    const int handle = CreateHandle(HANDLE_TYPE_FILE, 0, -1);
    if (handle < 0) return 0;
    FILE_HANDLE_DATA* entry = Entry(handle);
    if (!entry) return 0;
    entry->Kind = FILE_HANDLE_KIND_STREAM;

    // In async mode the handle is returned before its stream is opened; the job reports the open's
    // result later.
    if (AsyncLoading()) {
        // The job uses the full path of now: a later change of the current
        // directory must not change which file it opens.
        char16_t full[1024];
        if (ConvertFullPathW(wide.get(), full, sizeof full, nullptr) != 0) {
            DeleteHandle(handle);
            return 0;
        }
        const auto pack = [&](std::uint8_t* b, int* c) {
            int r = PutASyncParamInt(b, c, handle);
            r |= PutASyncParamString(b, c, full);
            r |= PutASyncParamInt(b, c, asyncReadFlag);
            return r;
        };
        if (QueueHandleASyncLoadJob(handle, pack, OpenFileHandleJob) != 0) {
            DeleteHandle(handle);
            return 0;
        }
        return handle;
    }

    if (OpenStream(handle, wide.get(), asyncReadFlag, false) != 0) {
        DeleteHandle(handle);
        return 0;
    }
    return handle;
}

int OpenFileHandleStream(int fileHandle, const char16_t* path, int asyncReadFlag) {
    return OpenStream(fileHandle, path, asyncReadFlag, false);
}

std::int64_t ReadFileHandle(void* buffer, std::size_t bytes, int fileHandle) {
    if (!Entry(fileHandle)) return -1;
    // A pending load (an open or an earlier read) must end before this read starts; if it fails,
    // -1 is returned.
    if (IsHandleASyncLoading(fileHandle) == 1 && WaitHandleASyncLoad(fileHandle) != 0) return -1;
    FILE_HANDLE_DATA* entry = Entry(fileHandle);
    if (!entry) return -1;
    // A null buffer is allowed only for a read of 0 bytes.
    if (bytes > 0 && !buffer) return -1;

    if (!AsyncLoading()) return ReadNow(entry, buffer, bytes);

    const auto pack = [&](std::uint8_t* b, int* c) {
        int r = PutASyncParamInt(b, c, fileHandle);
        r |= PutASyncParamInt64(b, c, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(buffer)));
        r |= PutASyncParamInt64(b, c, static_cast<std::int64_t>(bytes));
        return r;
    };
    // The buffer's address is stored in the job, so the buffer has to stay valid until the queued
    // read has run.
    return QueueHandleASyncLoadJob(fileHandle, pack, ReadFileHandleJob);
}

int CloseFileHandle(int fileHandle) {
    if (!Entry(fileHandle)) return -1;
    return DeleteHandle(fileHandle);
}

std::int64_t GetFileSizeByPath(const char* path) {
    WidePath wide(path);
    if (wide.failed() || !wide.get()) return -1;
    STREAM_FUNCTION_TABLE* t = GetStreamFunctionTable();
    // Opens a stream without making a handle; seeking to the end and reading the position gives
    // the size.
    const STREAM_HANDLE stream = t->Open(wide.get(), 0, 1, 0);
    if (stream == 0) return -1;
    t->Seek(stream, 0, STREAM_SEEKTYPE_END);
    const std::int64_t size = t->Tell(stream);
    t->Close(stream);
    return size;
}

int DeleteFileHandleData(HANDLE_ENTRY_HEADER* header) {
    auto* entry = reinterpret_cast<FILE_HANDLE_DATA*>(header);
    // Stream handles are closed through the stream table. Memory handles are closed through their
    // copied callbacks, and the image is freed only when OwnedImage is set.
    if (entry->Kind == FILE_HANDLE_KIND_STREAM) {
        if (entry->StreamHandle) {
            STREAM_FUNCTION_TABLE* t = GetStreamFunctionTable();
            if (t->Close) t->Close(entry->StreamHandle);
            entry->StreamHandle = 0;
        }
    } else if (entry->Image) {
        if (entry->Callbacks.Close) entry->Callbacks.Close(entry->DataHandle);
        entry->DataHandle = 0;
        if (entry->OwnedImage) VD_FREE(entry->Image);
        entry->Image = nullptr;
    }
    return 0;
}

void DumpFileHandle(HANDLE_ENTRY_HEADER* header) {
    auto* entry = reinterpret_cast<FILE_HANDLE_DATA*>(header);
    const STREAM_CALLBACKS& cb = entry->Callbacks;
    std::int64_t position = 0;
    if (cb.Tell) position = cb.Tell(entry->DataHandle);
    if (entry->Kind == FILE_HANDLE_KIND_STREAM) {
        std::int64_t size = 0;
        // The size is found by seeking to the end, then the earlier position is restored, so
        // dumping leaves the read position unchanged.
        if (cb.Seek && cb.Tell) {
            cb.Seek(entry->DataHandle, 0, STREAM_SEEKTYPE_END);
            size = cb.Tell(entry->DataHandle);
            cb.Seek(entry->DataHandle, position, STREAM_SEEKTYPE_SET);
        }
        AddLogFormatPlainW(u"Handle:0x%08x Type:Normal    FileSize:%lld CurrentPos:%lld", header->Handle,
                           static_cast<long long>(size), static_cast<long long>(position));
    } else {
        AddLogFormatPlainW(u"Handle:0x%08x Type:FullyLoad FileSize:%lld CurrentPos:%lld", header->Handle,
                           static_cast<long long>(entry->ImageSize), static_cast<long long>(position));
    }
}

}  // namespace VuDav
