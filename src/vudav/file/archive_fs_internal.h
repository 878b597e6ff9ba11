// The archive layer's own records and lookups: the table slots, the open
// directory files and the path-to-archive resolution. Private to the file
// layer (src/vudav/file/); tests of the layer read them too.
#pragma once
#include <cstddef>

#include "vudav/file/archive_fs.h"
#include "vudav/file/win_file.h"

namespace VuDav {

inline constexpr std::size_t ARCHIVE_SLOT_PATH_UNITS = 520;

struct VDA_ARCHIVE_SLOT {
    int RefCount;
    VDA_ARCHIVE Archive;
    char16_t Path[ARCHIVE_SLOT_PATH_UNITS];  // the full path it was opened under
};

enum : int {
    ARCHIVE_DIR_FILE_LOOSE = 0,
    ARCHIVE_DIR_FILE_MEMBER = 1,
};

struct ARCHIVE_DIR_FILE {
    int Kind;
    WIN_FILE_ACCESS* PlainFile;  // loose file
    int ArchiveIndex;            // member: its archive's table index
    VDA_STREAM Stream;           // member
};

// Path resolution: the archive holding `path` (one reference taken) and the
// path inside it in the archive's code page. 0, or -1 when no directory of
// the path has an archive. The caller holds the archive lock (open, find).
int FindArchiveForPath(const char16_t* path, int* archiveIndex, char* innerPath, std::size_t innerPathBytes);
// The table index of the archive at `archivePath` (one reference taken),
// opening it when it is not in the table; `indexHint` (or -1) is tried
// first. -1 when it cannot be opened or the table is full.
int OpenArchiveInTable(const char16_t* archivePath, int readIntoMemory, int asyncFlag, int indexHint);

// The key string set with SetArchiveKeyString, cut to fit `bytes`; 1 when
// one is set, 0 when the default key is used (the buffer then holds "").
int CopyArchiveKeyString(char* buffer, std::size_t bytes);

}  // namespace VuDav
