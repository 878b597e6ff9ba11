// Paths: full-path conversion, splitting, and the current directory.
//
// Full paths keep drive letters and network paths as the system writes
// them ("C:\game\a.txt", "\\srv\share\f"). A base directory that is a POSIX
// path ("/home/me/game") gives POSIX results joined with '/', and a path
// with one leading separator then starts at the POSIX root; ".." never
// climbs above a drive or the root.
#pragma once
#include <cstddef>

namespace VuDav {

// `path` made full against the folder `baseDir` (null: empty). 0; -1 (with
// an empty output) when the result does not fit `destBytes`. Pure text work:
// nothing is read from the stream table or the disk.
int ComposeFullPathW(const char16_t* path, const char16_t* baseDir, char16_t* dest, std::size_t destBytes);
// The same, with `baseDir` null meaning the stream table's current directory.
int ConvertFullPathW(const char16_t* path, char16_t* dest, std::size_t destBytes, const char16_t* baseDir);
// The same over texts in the current char code.
int ConvertFullPath(const char* path, char* dest, std::size_t destBytes, const char* baseDir);

int SplitPathFileAndDirW(const char16_t* path, char16_t* fileName, std::size_t fileNameBytes, char16_t* dirPath,
                         std::size_t dirPathBytes);
// Each part is cut to 127 units.
int SplitFileNameAndExtW(const char16_t* path, char16_t* name, std::size_t nameBytes, char16_t* ext,
                         std::size_t extBytes);

// Paths in the wide char code. 0, or -1 when the folder cannot be set.
int SetCurrentDirectoryWide(const char16_t* path);
char16_t* GetCurrentDirectoryWide(char16_t* buffer, std::size_t bufferBytes);

}  // namespace VuDav
