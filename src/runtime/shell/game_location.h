// Where the game data lies and how the library reads it: one archive for
// the whole data folder, a folder whose subfolders are archives (with loose
// files or not), or loose files only. The archives' generation chooses the
// key text; archives of different or unknown generations are refused.
#pragma once
#include <string>

namespace runtime {

// The probe's answers.
enum ArchiveKind : int {
    kArchiveFolderInstead = 0,  // no readable file, but the path less its extension exists
    kArchiveMissing = -1,       // neither exists
    kArchiveNotArchive = -2,    // not an archive, or too short to judge
    kArchiveUnknownGeneration = -3,
    kArchiveTooOld = 9,         // another format version
};

// The path is UTF-8, absolute or relative to the host's current directory.
// 10-12 for an archive of that generation. Only bytes the file has are
// judged: a file too short for a field is not an archive.
int ProbeArchive(const std::string& path);

// Locates the game data from ExeFolder, DataFolder and ArchiveExtension and
// hands the library its archive settings. False after a refusal, whose box
// has been shown; the library is not started then.
bool LocateGameDataFolder();

}  // namespace runtime
