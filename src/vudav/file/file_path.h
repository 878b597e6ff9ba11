// Paths: full-path conversion, splitting, and the current directory.
//
// Full paths keep drive letters and network paths as the system writes
// them ("C:\game\a.txt", "\\srv\share\f"). A base directory that is a POSIX
// path ("/home/me/game") gives POSIX results joined with '/', and a path
// with one leading separator then starts at the POSIX root; ".." never
// climbs above a drive or the root.
#pragma once
#include <cstddef>

#include "vudav/base/memory.h"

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

// A full path (against the stream table's current directory) in a tracked
// block of kUnits units, as loaders pack it into their async jobs (whose
// strings hold at most that many); null when it cannot be made whole (never
// cut).
class FullPath {
public:
    static constexpr std::size_t kUnits = 32766;
    explicit FullPath(const char16_t* path) {
        if (!path) return;
        block_ = static_cast<char16_t*>(VD_ALLOC(kUnits * sizeof(char16_t)));
        if (block_ && ConvertFullPathW(path, block_, kUnits * sizeof(char16_t), nullptr) != 0) {
            VD_FREE(block_);
            block_ = nullptr;
        }
    }
    ~FullPath() {
        if (block_) VD_FREE(block_);
    }
    FullPath(const FullPath&) = delete;
    FullPath& operator=(const FullPath&) = delete;
    const char16_t* get() const { return block_; }

private:
    char16_t* block_ = nullptr;
};

}  // namespace VuDav
