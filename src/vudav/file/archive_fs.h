// Archives read as folders: the archive-aware set of the stream table.
//
// A path such as Data/Map/A.mps is found either as the loose file or as the
// member Map/A.mps of the archive "Data." plus the archive extension lying
// next to the folder Data. Each directory of the full path, from the root
// down, is tried as such an archive; the outermost one that exists wins.
// The lookup order decides whether the member or the loose file is tried
// first.
//
// Archives stay open in a shared table with reference counts: an archive
// whose last member closes stays open (its header block decoded) until a
// sweep for unused archives runs. Preloaded archives are read whole into
// memory and keep a reference until released.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/file/archive.h"
#include "vudav/file/archive_stream.h"
#include "vudav/file/stream.h"

namespace VuDav {

inline constexpr int ARCHIVE_TABLE_MAX = 4096;
inline constexpr int ARCHIVE_DIR_FILE_MAX = 32768;
inline constexpr int ARCHIVE_EXTENSION_MAX = 63;
// The stream handles of this set are slot indices with these bits set.
inline constexpr std::uint32_t ARCHIVE_DIR_HANDLE_BITS = 0xF0000000u;

// Settings, read at each open.
// Extension in the current char code; 1 to 63 characters are kept, anything
// else (and a text holding a path separator) restores the default "VDA". 0.
int SetArchiveExtension(const char* extension);
int SetArchiveDirExtension(const char16_t* extension);
// Null restores the default key string; longer texts are cut to 63 bytes. 0.
int SetArchiveKeyString(const char* keyString);
// 0: the archive member first, then the loose file; other: loose file first. 0.
int SetArchiveLookupOrder(int order);
int GetArchiveLookupOrder();
// The extension in use ("VDA" when none is set).
const char16_t* GetArchiveDirExtension();

// Start-up and shut-down. Initialising twice or terminating when not
// initialised gives -1. Termination closes every open file, search and
// archive. The first open initialises when start-up has not run.
int InitializeArchiveSystem();
int TerminateArchiveSystem();
// Closes every archive without a reference; the number closed.
int CloseUnusedArchives();

// The archive-aware set (paths in the wide char code).
STREAM_HANDLE OpenArchiveDirFile(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncFlag);
int CloseArchiveDirFile(STREAM_HANDLE handle);
std::int64_t TellArchiveDirFile(STREAM_HANDLE handle);
int SeekArchiveDirFile(STREAM_HANDLE handle, std::int64_t offset, int origin);
// A member reads elementSize * count bytes (fewer at its end) and returns
// the whole elements among them: the bytes of a last partial element are
// read too and move the position. A loose file reads whole elements only.
std::size_t ReadArchiveDirFile(void* buffer, std::uint32_t elementSize, std::uint32_t count, STREAM_HANDLE handle);
int EofArchiveDirFile(STREAM_HANDLE handle);
int IdleCheckArchiveDirFile(STREAM_HANDLE handle);
// 1 for an archive member, 0 for a loose file, -1 for no open file.
int IsArchiveDirFileMember(STREAM_HANDLE handle);
int ArchiveDirChangeDir(const char16_t* path);
int ArchiveDirGetDir(char16_t* buffer);
int ArchiveDirGetDirSized(char16_t* buffer, std::size_t bufferBytes);
// A pattern whose directory lies in an archive is searched there only;
// otherwise it is a folder search. -1 when nothing matches.
FIND_HANDLE ArchiveDirFindFirst(const char16_t* pattern, FILE_INFOW* info);
int ArchiveDirFindNext(FIND_HANDLE find, FILE_INFOW* info);
int ArchiveDirFindClose(FIND_HANDLE find);

extern const STREAM_FUNCTION_TABLE ArchiveDirStreamFunctions;
// Registers the set above as the stream table's archive-aware set, the
// default (done at library start-up). 0.
int InstallArchiveStreamFunctions();
const STREAM_FUNCTION_TABLE* GetArchiveDirFunctions();

// Archives read whole into memory that stay open until released. Paths in
// the current char code. Preload: 0, or -1 when it cannot be opened.
int PreloadArchive(const char* path, int asyncFlag);
int ReleasePreloadedArchive(const char* path);

// Searching inside one archive; `innerPattern` in the archive's code page.
struct ARCHIVE_FIND_STATE {
    std::uint64_t Directory;  // directory-table offset searched
    std::uint64_t NextEntry;  // next entry of the directory, in table order
    int VirtualStep;          // 0 ".", 1 "..", 2 done
    std::uint32_t* Pattern;   // upper-cased character codes, 0-terminated
};
int ArchiveFindFirst(VDA_ARCHIVE* archive, const char* innerPattern, ARCHIVE_FIND_STATE* state, FILE_INFOW* info);
int ArchiveFindNextEntry(VDA_ARCHIVE* archive, ARCHIVE_FIND_STATE* state, FILE_INFOW* info);
void ArchiveFindClose(ARCHIVE_FIND_STATE* state);
// Wildcard match of character codes, forward only: "?" is one character;
// "*" (a run counts as one) followed by c skips the name to the first c
// (c taken literally, "?" too) and goes on from there, so *.TXT does not
// match A.B.TXT; a "*" at the end matches the rest. ASCII letters compare
// without regard to case. 0 on match, -1 otherwise.
int MatchArchiveWildcard(const std::uint32_t* name, const std::uint32_t* pattern);

// Inspection.
int GetOpenArchiveCount();
int GetOpenArchiveDirFileCount();
// The reference count of the archive opened under `archivePath` (compared
// without regard to ASCII case), or -1 when it is not in the table.
int GetArchiveReferenceCount(const char16_t* archivePath);

}  // namespace VuDav
