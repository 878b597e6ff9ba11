// Read-only files with a 64-bit position, the plain-file operations of the
// stream table, folder search, files opened for writing and temporary
// files. A file opened with the cache or async flag gets a worker thread of
// its own that serves reads, with a 128 KiB read-ahead cache when asked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/win_types.h"
#include "vudav/file/stream.h"

namespace VuDav {

inline constexpr std::size_t WIN_FILE_CACHE_SIZE = 0x20000;
inline constexpr int WIN_FILE_PATH_UNITS = 1536;

// One open plain file; its fields are the file layer's own (win_file_internal.h).
struct WIN_FILE_ACCESS;

// The plain-file set. Paths are UTF-16; the block-read flag is ignored.
WIN_FILE_ACCESS* OpenPlainFile(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncFlag);
int ClosePlainFile(WIN_FILE_ACCESS* file);
std::int64_t TellPlainFile(WIN_FILE_ACCESS* file);
int SeekPlainFile(WIN_FILE_ACCESS* file, std::int64_t offset, int origin);
// Whole elements read; a last partial element is not read.
std::size_t ReadPlainFile(void* buffer, std::uint32_t elementSize, std::uint32_t count, WIN_FILE_ACCESS* file);
int EofPlainFile(WIN_FILE_ACCESS* file);
int IdleCheckPlainFile(WIN_FILE_ACCESS* file);
FIND_HANDLE PlainFindFirst(const char16_t* pattern, FILE_INFOW* info);
int PlainFindNext(FIND_HANDLE find, FILE_INFOW* info);
int PlainFindClose(FIND_HANDLE find);
int PlainChangeDir(const char16_t* path);
int PlainGetDir(char16_t* buffer);
int PlainGetDirWithSize(char16_t* buffer, std::size_t bufferBytes);

// The plain-file set as a stream table.
const STREAM_FUNCTION_TABLE* GetPlainFileFunctions();

// Files for writing; a Windows handle, or null.
host::HANDLE OpenFileForWrite(const char16_t* path);
int CloseFileForWrite(host::HANDLE file);
int DeleteFileByPath(const char16_t* path);
int SeekFileForWrite(host::HANDLE file, std::int64_t offset, int origin);
int WriteFileData(host::HANDLE file, const void* data, std::uint32_t size, std::uint32_t* written);

// A new temporary file open for writing; its full name is copied to
// `pathOut` (bounded by `pathBytes`) when given. Null on failure.
host::HANDLE CreateTempFileForWrite(char16_t* pathOut, std::size_t pathBytes, const char16_t* extension);

}  // namespace VuDav
