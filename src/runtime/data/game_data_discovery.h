// Finding the game data before the library starts: a small key file beside
// the program (or inside the data folder) names the extension under which
// the game's folders are packed as archives and the key string that opens
// them. Also the program's folder, and the archive probe's reader record.
#pragma once
#include <cstdint>
#include <string>

#include "vudav/file/archive.h"

namespace runtime {

inline constexpr int kKeyFileNameCount = 5;
inline constexpr int kKeyFileExtensionCount = 8;
extern const char16_t* const KeyFileNames[kKeyFileNameCount];
extern const char16_t* const KeyFileExtensions[kKeyFileExtensionCount];

// Key-file layout.
inline constexpr std::int32_t kKeyFileSize = 23736;
inline constexpr std::int32_t kKeyFileExtensionByte = 2;
inline constexpr std::int32_t kKeyFileSeedByte = 4;
inline constexpr std::int32_t kKeyFileKeyLengthByte = 19;
inline constexpr std::int32_t kKeyFileScrambledStart = 20;
inline constexpr std::int32_t kKeyFileScrambledLast = 23734;
inline constexpr std::int32_t kKeyFileKeyStart = 30;
inline constexpr std::int32_t kKeyFileKeySpan = 22705;
inline constexpr std::int32_t kKeyFileCheckByte = 23735;
inline constexpr std::uint8_t kKeyFileCheckValue = 149;
inline constexpr int kKeyFileMaxKeyLength = 127;

// where: -1 beside the program, 0 in the data folder; any other value gives
// an empty text at once. Tries each name with each extension in turn (every
// extension of a name before the next name) and reads the first that
// exists. Returns its key text and sets `extension` (UTF-8, with its leading
// dot, e.g. ".data") when the file is valid; otherwise an empty text and
// `extension` unchanged. The caller strips the dot before handing the
// extension to SetArchiveExtension, which refuses separators in it.
// Reseeds the shared random generator.
std::string LocateGameData(int where, std::string& extension);

// The key text of the key-file image the data-file reader holds (freed on
// return); the same checks and results as LocateGameData.
std::string ReadKeyFileImage(std::string& extension);

// The game folder (ExeFolder) once start-up has set it, else the running
// program's folder; ending with a separator.
std::u16string GetExeFolderW();
std::string GetExeFolder();

// The archive probe's record: an archive opened over a file or a memory
// image through the library's archive code, which also keys a caller's
// image again when it was un-keyed in place.
struct ArchiveFileReader {
    VuDav::VDA_ARCHIVE archive;
    bool hasSource = false;
    ArchiveFileReader() { VuDav::InitializeArchiveRecord(&archive); }
};

// Open forms; 0 on success, -1 when the archive cannot be opened.
int OpenArchiveFileReader(ArchiveFileReader& reader, const char16_t* path, const char* keyString);
// With `copy` the reader keeps its own copy; without it the caller's image
// is un-keyed in place and keyed again at close.
int OpenArchiveFileReaderFromImage(ArchiveFileReader& reader, void* image, std::uint64_t size, bool copy,
                                   const char* keyString);
// 0. A reader that holds no source changes nothing.
int CloseArchiveFileReader(ArchiveFileReader& reader);
void DestroyArchiveFileReader(ArchiveFileReader& reader);

}  // namespace runtime
