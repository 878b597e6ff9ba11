// The record of one open plain file and the commands of its reader thread:
// private to the file layer (src/vudav/file/).
#pragma once
#include <atomic>
#include <cstdint>

#include "host/win_types.h"
#include "vudav/file/win_file.h"

namespace VuDav {

enum : int {
    WIN_FILE_COMMAND_OPEN = 0,
    WIN_FILE_COMMAND_CLOSE = 1,
    WIN_FILE_COMMAND_READ = 2,
    WIN_FILE_COMMAND_SEEK = 3,
    WIN_FILE_COMMAND_QUIT = 4,
};

struct WIN_FILE_ACCESS {
    int EofFlag;
    std::uint64_t Position;
    std::uint64_t Size;
    int ASyncFlag;
    int UseCacheFlag;
    int ThreadFlag;

    // Direct mode.
    host::HANDLE Handle;

    // Thread mode. The caller touches the command fields only while the
    // done event is signalled, the worker only between command and done.
    host::DWORD ThreadID;
    host::HANDLE ThreadHandle;
    host::HANDLE ThreadFileHandle;
    host::HANDLE CommandEvent;  // manual reset, starts clear
    host::HANDLE DoneEvent;     // manual reset, starts signalled
    int Command;
    std::atomic<int> EndFlag;
    int OpenErrorFlag;
    char16_t Path[WIN_FILE_PATH_UNITS];
    void* ReadBuffer;
    std::uint64_t ReadPosition;
    std::uint64_t ReadSize;
    std::uint64_t SeekPoint;

    // Read-ahead cache (use-cache flag only).
    std::uint8_t* CacheBuffer;
    std::uint64_t CachePosition;
    std::uint64_t CacheSize;
};

}  // namespace VuDav
