// File handles: the handle-based way to read a file. A File handle reads
// through the active stream table, so an archive member and a loose file
// look the same to its user.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/base/handle.h"
#include "vudav/file/stream.h"

namespace VuDav {

inline constexpr int FILE_HANDLE_MAX = 32768;

enum : int {
    FILE_HANDLE_KIND_STREAM = 0,
    FILE_HANDLE_KIND_MEMORY = 1,  // a file image held wholly in memory
};

struct FILE_HANDLE_DATA {
    HANDLE_ENTRY_HEADER Header;
    int Kind;
    STREAM_CALLBACKS Callbacks;  // copied when the stream was opened
    STREAM_DATA DataHandle;
    STREAM_HANDLE StreamHandle;
    // Kind 1 only.
    int OwnedImage;
    void* Image;
    std::uint64_t ImageSize;
};

int InitializeFileAccess();
int TerminateFileAccess();
int IsFileAccessInitialized();

// Path in the current char code. The handle, or 0 when the file cannot be
// opened or no handle is free (-1 only when memory for the path runs out).
int OpenFileHandle(const char* path, int asyncReadFlag);
// Bytes read; -1 for an invalid handle; 0 when the read was queued.
std::int64_t ReadFileHandle(void* buffer, std::size_t bytes, int fileHandle);
int CloseFileHandle(int fileHandle);
// The size of a file or archive member, or -1 when it cannot be opened.
std::int64_t GetFileSizeByPath(const char* path);

// Opens the stream of a handle made by OpenFileHandle (path in the wide
// char code); -1 when the handle is not a File handle or the open fails.
int OpenFileHandleStream(int fileHandle, const char16_t* path, int asyncReadFlag);

int DeleteFileHandleData(HANDLE_ENTRY_HEADER* entry);
void DumpFileHandle(HANDLE_ENTRY_HEADER* entry);

}  // namespace VuDav
