// The save manager: the game-state snapshots the game keeps per save-file
// name between writes, the save files themselves and their layout.
//
// A save file is 20 header bytes (three key bytes, the check byte, the text
// mark, filler), the start marker 25, the title and the format version,
// the body sections and the end marker 25; everything from offset 20 on is
// scrambled with the three keys, and the check byte is the sum of those
// bytes before scrambling.
//
// Writing never leaves a half-written save behind: the file is written
// under a temporary name in its own folder, synced, renamed over the old
// one and the folder synced, so a kill or a power cut at any moment leaves
// the old save or the new one whole. Reading checks the whole file
// (markers, length, trailing bytes, check byte) into a scratch snapshot
// before anything takes its data; only a verified file reaches the cache
// or the running game. A damaged file is moved aside to "<name>.broken"
// and refused with a report; the game goes on.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/state/save_state.h"

namespace runtime {

inline constexpr const char* kDefaultSavePrefix = "Save/SaveData";
// Offset of the start marker; the bytes before it are the plain header.
inline constexpr std::int32_t kSaveHeaderBytes = 20;
inline constexpr std::uint8_t kSaveMarker = 25;
// A valid save may be followed by at most this many unread bytes.
inline constexpr std::int64_t kSaveTrailingLimit = 200;
// How many more "x" a rename aside tries after the first name.
inline constexpr int kMaxAsideRetries = 64;

struct Game_SaveManager {
    std::map<std::string, Game_SaveState> snapshots;
    std::map<std::string, bool> loadedNames;
    std::map<std::string, bool> missingNames;
    std::map<std::string, std::int32_t> dirtyNames;
    std::string currentFileName;
    // Names whose flush failed and was reported; each is reported once.
    std::set<std::string> flushFailuresReported;
};

extern Game_SaveManager SaveManager;

// The full name of a save: ExeFolder, then for a slot other than 0 the
// prefix with the slot as "%.2i" and ".sav", for slot 0 the name itself.
// Empty when the relative name would pass 255 bytes.
std::string SaveFileName(std::int32_t slot, const std::string& prefixOrName);
// The snapshot cached under a full name, made fresh when there is none.
Game_SaveState& FindSaveSnapshot(const std::string& fileName);

// Drops every snapshot and every loaded or missing mark; the dirty marks
// and the current name stay.
void ClearSaveCache();
// The title/reset entry's fresh manager.
void ResetSaveManager();
// A value write changed the snapshot of that name: written at the next flush.
void MarkSaveDirty(const std::string& fileName);

// The save command: copies the live game into the snapshot of the file and
// writes it at once. True without writing while a replay plays back.
bool SaveGameToFile(std::int32_t slot, const std::string& name);
// Writes the snapshot of the full name as a save file (made fresh when the
// cache has none).
bool WriteSaveFile(bool showErrors, const std::string& fileName);
// Reads a save into its snapshot and, with `intoLive`, into the running
// game; with `forReplay` its replay record is handed to the live recorder
// and the game goes back to the title. With neither flag it is the cached
// read of the value commands.
bool LoadSaveFile(std::int32_t slot, bool intoLive, bool forReplay, const std::string& prefix);
// The header fields from the title length to the format version at the
// save cursor, and their reading and check.
void WriteSaveHeader();
bool CheckSaveHeader();
// Writes every dirty snapshot. A write that fails keeps its name dirty for
// the next flush and is reported once per name.
void FlushDirtySaves();

// ---- the file image ----

// The whole file of a snapshot: both passes, the keys, the scrambling and
// the header bytes. The keys come from the shared generator seeded with the
// time (or the forced keys of the seams).
std::vector<std::uint8_t> BuildSaveImage(Game_SaveState& snapshot);

// What reading a file image found.
enum class SaveImageResult {
    Ok,
    Short,        // fewer bytes than the start marker needs: refused silently
    HeaderShort,  // the header ends early: refused silently
    OtherGame,    // another game's title or a newer version (renamed, reported)
    Damaged,      // markers, overrun, trailing bytes or check byte
};
// Reads a whole file image into `into` (mode A) and checks it; reports and
// renames as the result says, under `fileName`. The image is unscrambled in
// place. `bodyStart` receives the offset of the first body section.
SaveImageResult ReadSaveImage(std::vector<std::uint8_t>& image, Game_SaveState& into, const std::string& fileName,
                              std::int32_t* bodyStart = nullptr);

// ---- seams for tests (null: the real ones) ----
struct SaveFileSeams {
    // Free bytes for the caller on the disk of `folder`.
    std::uint64_t (*freeSpace)(const std::string& folder) = nullptr;
    // Called before each step of a file write ("create", "write", "sync",
    // "rename"); true makes that step fail.
    bool (*failStep)(const char* step, const std::string& fileName) = nullptr;
    // Keys used in place of the drawn ones.
    bool forceKeys = false;
    std::uint8_t keys[3] = {0, 0, 0};
    // An older format version to write (0: the program's): every section
    // then takes the layout its reader expects of that version. Texts are
    // written as they stand, so they should hold no text-code markers.
    std::int16_t writeVersion = 0;
};
void SetSaveFileSeams(const SaveFileSeams& seams);

}  // namespace runtime
