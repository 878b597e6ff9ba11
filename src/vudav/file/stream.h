// Every file the library reads goes through one table of file-system
// operations, so loaders never know whether bytes come from a loose file,
// an archive member or memory. Two sets exist: the plain-file set
// (win_file.h) and the archive-aware set (archive_fs.h), the default once
// the library has started. Loaders read through STREAM_CALLBACKS
// with an opaque data handle: over the table's streams, or over a file
// image in memory (MEMORY_STREAM).
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/base/timer.h"

namespace VuDav {

// A stream handle of the table's open: opaque, pointer-sized, 0 for none.
using STREAM_HANDLE = std::uintptr_t;
// A search handle of the table's find first: opaque, pointer-sized, -1 for none.
using FIND_HANDLE = std::intptr_t;
// The data handle of a STREAM_CALLBACKS set.
using STREAM_DATA = std::uintptr_t;

inline constexpr int FILE_INFO_NAME_MAX = 260;

// A folder entry, name in the current char code.
struct FILE_INFO {
    char Name[FILE_INFO_NAME_MAX];
    int DirFlag;
    std::uint64_t Size;
    LOCAL_DATE CreationTime;
    LOCAL_DATE LastWriteTime;
};

// The same, name in the wide char code; what the table fills.
struct FILE_INFOW {
    char16_t Name[FILE_INFO_NAME_MAX];
    int DirFlag;
    std::uint64_t Size;
    LOCAL_DATE CreationTime;
    LOCAL_DATE LastWriteTime;
};

// Paths in the wide char code.
struct STREAM_FUNCTION_TABLE {
    STREAM_HANDLE (*Open)(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncFlag);
    int (*Close)(STREAM_HANDLE stream);
    std::int64_t (*Tell)(STREAM_HANDLE stream);
    int (*Seek)(STREAM_HANDLE stream, std::int64_t offset, int origin);
    std::size_t (*Read)(void* buffer, std::uint32_t elementSize, std::uint32_t count, STREAM_HANDLE stream);
    int (*Eof)(STREAM_HANDLE stream);
    int (*IdleCheck)(STREAM_HANDLE stream);
    int (*IsArchiveMember)(STREAM_HANDLE stream);
    int (*ChangeDir)(const char16_t* path);
    int (*GetDir)(char16_t* buffer);
    int (*GetDirWithSize)(char16_t* buffer, std::size_t bufferBytes);
    FIND_HANDLE (*FindFirst)(const char16_t* pattern, FILE_INFOW* info);
    int (*FindNext)(FIND_HANDLE find, FILE_INFOW* info);
    int (*FindClose)(FIND_HANDLE find);
};

// A caller's set with paths in the current char code (no member query).
struct STREAM_FUNCTION_TABLE_CHAR {
    STREAM_HANDLE (*Open)(const char* path, int useCacheFlag, int blockReadFlag, int asyncFlag);
    int (*Close)(STREAM_HANDLE stream);
    std::int64_t (*Tell)(STREAM_HANDLE stream);
    int (*Seek)(STREAM_HANDLE stream, std::int64_t offset, int origin);
    std::size_t (*Read)(void* buffer, std::uint32_t elementSize, std::uint32_t count, STREAM_HANDLE stream);
    int (*Eof)(STREAM_HANDLE stream);
    int (*IdleCheck)(STREAM_HANDLE stream);
    int (*ChangeDir)(const char* path);
    int (*GetDir)(char* buffer);
    int (*GetDirWithSize)(char* buffer, std::size_t bufferBytes);
    FIND_HANDLE (*FindFirst)(const char* pattern, FILE_INFO* info);
    int (*FindNext)(FIND_HANDLE find, FILE_INFO* info);
    int (*FindClose)(FIND_HANDLE find);
};

struct STREAM_CALLBACKS {
    std::int64_t (*Tell)(STREAM_DATA data);
    int (*Seek)(STREAM_DATA data, std::int64_t offset, int origin);
    std::size_t (*Read)(void* buffer, std::uint32_t elementSize, std::uint32_t count, STREAM_DATA data);
    int (*Eof)(STREAM_DATA data);
    int (*IdleCheck)(STREAM_DATA data);
    int (*Close)(STREAM_DATA data);
};

// A file image in memory; the image is not owned.
struct MEMORY_STREAM {
    const std::uint8_t* Image;
    std::uint32_t Size;
    std::uint32_t Position;
    int EofFlag;
};

inline constexpr int STREAM_SEEKTYPE_SET = 0;
inline constexpr int STREAM_SEEKTYPE_CUR = 1;
inline constexpr int STREAM_SEEKTYPE_END = 2;

STREAM_FUNCTION_TABLE* GetStreamFunctionTable();
// Installs a caller's set as it is; null installs the default set. 0.
int SetStreamFunctionsWide(const STREAM_FUNCTION_TABLE* table);
// Installs a caller's narrow set behind converting operations; null
// installs the default set. 0.
int SetStreamFunctions(const STREAM_FUNCTION_TABLE_CHAR* table);
int IsDefaultStreamFunctionSet();
int SetUseArchive(int flag);
int GetUseArchive();

// The plain-file set, and the archive-aware set (registered by the archive
// layer at start-up, InstallArchiveStreamFunctions; null makes the plain-file
// set stand in for it). When the default set is active, registering installs
// the new default at once.
const STREAM_FUNCTION_TABLE* GetPlainStreamFunctionSet();
void SetArchiveStreamFunctionSet(const STREAM_FUNCTION_TABLE* set);

STREAM_HANDLE OpenStreamFile(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncFlag);
int IsStreamArchiveMember(STREAM_HANDLE stream);
// Makes the stream table's current directory the folder of the log (done at
// library start-up).
void InstallStreamLogFolderSource();
int SetStreamCurrentDir(const char16_t* path);
int GetStreamCurrentDir(char16_t* buffer, std::size_t bufferBytes);
// Pattern and entry in the current char code; -1 when nothing matches (the
// record is then left alone).
FIND_HANDLE StreamFindFirst(const char* pattern, FILE_INFO* info);
int StreamFindNext(FIND_HANDLE find, FILE_INFO* info);
int StreamFindClose(FIND_HANDLE find);

int ConvertFileInfoToWide(const FILE_INFO* src, FILE_INFOW* dest);
int ConvertFileInfoFromWide(const FILE_INFOW* src, FILE_INFO* dest);

const STREAM_CALLBACKS* GetFileStreamCallbacks();
const STREAM_CALLBACKS* GetMemStreamCallbacks();

// The file set: each forwards to the active table.
std::int64_t TellFileStream(STREAM_DATA data);
int SeekFileStream(STREAM_DATA data, std::int64_t offset, int origin);
std::size_t ReadFileStream(void* buffer, std::uint32_t elementSize, std::uint32_t count, STREAM_DATA data);
int EofFileStream(STREAM_DATA data);
int IdleCheckFileStream(STREAM_DATA data);
int CloseFileStream(STREAM_DATA data);

// Null when memory runs out.
MEMORY_STREAM* OpenMemStream(const void* image, std::uint32_t size);
std::int64_t TellMemStream(STREAM_DATA data);
int SeekMemStream(STREAM_DATA data, std::int64_t offset, int origin);
std::size_t ReadMemStream(void* buffer, std::uint32_t elementSize, std::uint32_t count, STREAM_DATA data);
int EofMemStream(STREAM_DATA data);
int IdleCheckMemStream(STREAM_DATA data);
int CloseMemStream(STREAM_DATA data);

}  // namespace VuDav
