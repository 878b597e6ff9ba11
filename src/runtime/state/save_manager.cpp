/*
 * Writes and reads the game's save files for the snapshots that SaveManager caches under each full
 * file name. Writing runs the section writers at the shared save cursor in two passes, scrambles
 * the body with three drawn keys, fills the header and writes the image under a temporary name
 * that is then renamed over the save. Reading loads the whole file, unscrambles it in place and
 * checks the markers, header, trailing bytes and check byte into a scratch snapshot. Only then
 * does the data reach the cache, and the live game when that is asked for. The loaded, missing and
 * dirty maps decide whether a name is read again, skipped or flushed, and g_seams lets tests
 * replace the disk query, fail single steps, force keys or choose an older format version.
 */
#include "runtime/state/save_manager.h"

#include <ctime>
#include <utility>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/data_file.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/save_cursor.h"
#include "runtime/data/text_conversion.h"
#include "runtime/state/system_state.h"

namespace runtime {

Game_SaveManager SaveManager;

namespace {
// Lists SaveManager under the name "SaveManager" in the global object registrations.
const GlobalObjectRegistration kRegistered[] = {
    {"SaveManager", SaveManager},
};

// Default-constructed, so every hook is null, forceKeys is false and writeVersion is 0 until
// SetSaveFileSeams replaces them.
SaveFileSeams g_seams;

// Stored in header byte 6. On reading, a match makes the cursor treat texts as UTF-8; otherwise
// the title is converted from the game's locale coding.
constexpr std::uint8_t kUtf8Mark = 0x55;
constexpr std::size_t kMaxRelativeName = 255;

// True only when a failStep hook is set and it asks this step to fail.
bool StepFails(const char* step, const std::string& fileName) {
    return g_seams.failStep && g_seams.failStep(step, fileName);
}

// The first text of GameBasic is the title that the header records and that CheckSaveHeader
// compares against; it is empty when there are no texts.
std::string GameTitleText() { return GameBasic.texts.empty() ? std::string() : GameBasic.texts[0]; }

// The folder part of a full name, with its trailing slash ("" for none).
std::string FolderOf(const std::string& fileName) {
    // Either slash counts. For example, "C:\g\Save/SaveData01.sav" gives "C:\g\Save/".
    const std::size_t cut = fileName.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : fileName.substr(0, cut + 1);
}

// When the query fails this returns the largest value, so the space check in WriteSaveFile passes
// and the write itself decides. An empty folder is queried as ".".
std::uint64_t FreeSpaceOf(const std::string& folder) {
    if (g_seams.freeSpace) return g_seams.freeSpace(folder);
    host::ULONGLONG free = 0;
    const std::u16string path = host::Utf8ToUtf16(folder.empty() ? std::string(".") : folder);
    if (!host::GetDiskFreeSpaceExW(path.c_str(), &free, nullptr, nullptr)) return ~std::uint64_t{0};
    return free;
}

// Moves a file aside to name + suffix, then with one more "x" while that
// name is taken (at most kMaxAsideRetries more). The new name, or empty
// when the file could not be moved.
std::string MoveAside(const std::string& fileName, const char* suffix) {
    const std::u16string source = host::Utf8ToUtf16(fileName);
    std::string target = fileName + suffix;
    // With ".broken" this tries "a.sav.broken", then "a.sav.brokenx", and so on, up to
    // kMaxAsideRetries + 1 names in all.
    for (int attempt = 0; attempt <= kMaxAsideRetries; ++attempt, target += 'x') {
        if (host::MoveFileExW(source.c_str(), host::Utf8ToUtf16(target).c_str(), 0)) return target;
        // Only a taken name is worth another "x"; a missing file or a
        // read-only folder fails the same way every time.
        if (host::GetLastError() != host::ERROR_ALREADY_EXISTS) break;
    }
    return std::string();
}

void ReportDamagedSave(const std::string& fileName) {
    // The new name is ignored, so the report shows the original path even when the move failed.
    MoveAside(fileName, ".broken");
    ShowErrorWindow(true, TranslateUIText(u"セーブデータが破損しています、.brokenファイルに置き換えました"), fileName,
                    std::string());
}

// Writes the whole image under a temporary name in the save's folder,
// syncs it and renames it over the save, the folder synced after.
bool WriteFileWhole(const std::string& fileName, const std::vector<std::uint8_t>& image) {
    // The temporary sits in the same folder, so the final rename stays within one folder and never
    // copies across disks.
    const std::string temporary = fileName + ".writing";
    const std::u16string temporary16 = host::Utf8ToUtf16(temporary);
    if (StepFails("create", fileName)) return false;
    // CREATE_ALWAYS truncates a ".writing" file left behind by an earlier failed write. Share mode
    // 0 keeps others out while it is written.
    const host::HANDLE file = host::CreateFileW(temporary16.c_str(), host::GENERIC_WRITE, 0, nullptr,
                                                host::CREATE_ALWAYS, host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == host::INVALID_HANDLE_VALUE) return false;
    bool ok = !StepFails("write", fileName);
    std::size_t done = 0;
    while (ok && done < image.size()) {
        // Each call writes at most 1 GiB so the count fits a DWORD; a 3 GiB image takes three
        // calls. A short write ends the loop with ok false.
        const std::size_t chunk = std::min<std::size_t>(image.size() - done, 1u << 30);
        host::DWORD written = 0;
        ok = host::WriteFile(file, image.data() + done, static_cast<host::DWORD>(chunk), &written, nullptr) &&
             written == chunk;
        done += written;
    }
    // The flush runs only if every write succeeded. The handle is closed in every case before the
    // rename is tried.
    ok = ok && !StepFails("sync", fileName) && host::FlushFileBuffers(file);
    host::CloseHandle(file);
    ok = ok && !StepFails("rename", fileName) &&
         host::MoveFileExW(temporary16.c_str(), host::Utf8ToUtf16(fileName).c_str(),
                           host::MOVEFILE_REPLACE_EXISTING | host::MOVEFILE_WRITE_THROUGH);
    // On any failure only the temporary is removed; the existing save is never opened, so it stays
    // as it was.
    if (!ok) host::DeleteFileW(temporary16.c_str());
    return ok;
}

// Reads a whole loose file; false when it cannot be opened or read.
bool ReadFileWhole(const std::string& fileName, std::vector<std::uint8_t>& out) {
    out.clear();
    const host::HANDLE file = host::CreateFileW(host::Utf8ToUtf16(fileName).c_str(), host::GENERIC_READ,
                                                host::FILE_SHARE_READ, nullptr, host::OPEN_EXISTING,
                                                host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == host::INVALID_HANDLE_VALUE) return false;
    host::LARGE_INTEGER size{};
    // Sizes above 0x7FFFFFFF are refused so the length fits the int32 that the save cursor uses.
    bool ok = host::GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= 0x7FFFFFFF;
    if (ok) {
        out.resize(static_cast<std::size_t>(size.QuadPart));
        std::size_t done = 0;
        while (ok && done < out.size()) {
            host::DWORD got = 0;
            ok = host::ReadFile(file, out.data() + done, static_cast<host::DWORD>(out.size() - done), &got, nullptr) &&
                 got > 0;
            done += got;
        }
    }
    host::CloseHandle(file);
    if (!ok) out.clear();
    return ok;
}

// The sum modulo 256 of bytes[from, to). For example, bytes 200 and 100 give 44.
std::uint8_t SumOf(const std::uint8_t* bytes, std::size_t from, std::size_t to) {
    std::uint32_t sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += bytes[i];
    return static_cast<std::uint8_t>(sum);
}

}  // namespace

void SetSaveFileSeams(const SaveFileSeams& seams) { g_seams = seams; }

std::string SaveFileName(std::int32_t slot, const std::string& prefixOrName) {
    // Slot 3 with "Save/SaveData" gives "Save/SaveData03.sav", and slot 12 gives
    // "Save/SaveData12.sav"; slot 0 uses the name as given.
    std::string relative = slot != 0 ? FormatText("%s%.2i.sav", prefixOrName.c_str(), slot) : prefixOrName;
    if (relative.size() > kMaxRelativeName) return std::string();
    return ExeFolder + relative;
}

Game_SaveState& FindSaveSnapshot(const std::string& fileName) {
    auto found = SaveManager.snapshots.find(fileName);
    // Entries are made on lookup, so callers always get a reference. Because std::map nodes do not
    // move, the reference stays valid while other names are added.
    if (found == SaveManager.snapshots.end()) found = SaveManager.snapshots.emplace(fileName, Game_SaveState()).first;
    return found->second;
}

void ClearSaveCache() {
    SaveManager.snapshots.clear();
    SaveManager.loadedNames.clear();
    SaveManager.missingNames.clear();
}

void ResetSaveManager() {
    NoteShellStep("ResetSaveManager");
    SaveManager = Game_SaveManager();
}

// Only the value 1 counts as dirty in FlushDirtySaves.
void MarkSaveDirty(const std::string& fileName) { SaveManager.dirtyNames[fileName] = 1; }

// ---- writing ----

void WriteSaveHeader() {
    SaveDataCursor& save = gSaveDataCursor;
    const std::string title = GameTitleText();
    // The length includes the terminating zero. For example, a title "Quest" writes 6, then the 5
    // bytes, then a 0.
    save.WriteShort(static_cast<std::int16_t>(static_cast<std::uint16_t>(title.size() + 1)));
    save.WriteBytes(title.data(), static_cast<std::int32_t>(title.size()));
    save.WriteByte(0);
    // A forced version is used only when it is between 1 and below kSaveFormatVersion; any other
    // value writes the program's version.
    const std::int16_t version = g_seams.writeVersion > 0 && g_seams.writeVersion < kSaveFormatVersion
                                     ? g_seams.writeVersion
                                     : kSaveFormatVersion;
    save.WriteShort(version);
    // The section writers write the layout of this version.
    save.formatVersion = version;
}

std::vector<std::uint8_t> BuildSaveImage(Game_SaveState& snapshot) {
    SaveDataCursor& save = gSaveDataCursor;
    std::int32_t length = 0;
    // The first pass, with the cursor in its first-pass mode, gives the length. The second pass
    // writes into a zeroed buffer of that length plus 100 spare bytes.
    for (int pass = 0; pass < 2; ++pass) {
        save.BeginPass(pass == 0);
        if (pass == 1) save.image.assign(static_cast<std::size_t>(length) + 100, 0);
        // Both passes begin after the plain header, whose bytes are filled only after scrambling.
        save.position = kSaveHeaderBytes;
        save.WriteByte(kSaveMarker);
        WriteSaveHeader();
        WriteSaveBody(snapshot);
        length = save.position;
    }
    // The cursor gives up its buffer and is put back into first-pass mode, so a later build starts
    // clean.
    std::vector<std::uint8_t> image = std::move(save.image);
    save.image = std::vector<std::uint8_t>();
    image.resize(static_cast<std::size_t>(length));
    save.BeginPass(true);

    std::uint8_t keys[3];
    if (g_seams.forceKeys) {
        for (int k = 0; k < 3; ++k) keys[k] = g_seams.keys[k];
    } else {
        // Up to two rounds are drawn to avoid all-zero keys, because all-zero keys mark a plain
        // file whose check byte is never verified; the second round is kept even if it is also
        // zero.
        SeedSharedRandom(static_cast<std::uint32_t>(std::time(nullptr)));
        for (int round = 0; round < 2; ++round) {
            for (std::uint8_t& key : keys) key = static_cast<std::uint8_t>(DrawSharedRandom() >> 4);
            if (keys[0] || keys[1] || keys[2]) break;
        }
    }
    std::uint8_t check = 0;
    // Scrambles bytes 20 up to length with the three keys and returns their check byte in check.
    UnscrambleDataFile(image.data(), kSaveHeaderBytes, length, 3, keys, kScrambleAndSum, &check, std::string());
    // The whole header first gets random filler; then the fixed bytes are set: keys at 0, 3 and 9,
    // the check byte at 2, zero at 8 and the text mark at 6.
    for (std::int32_t i = 0; i < kSaveHeaderBytes; ++i) image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(DrawSharedRandom() >> 8);
    image[0] = keys[0];
    image[3] = keys[1];
    image[9] = keys[2];
    image[2] = check;
    image[8] = 0;
    image[6] = kUtf8Mark;
    return image;
}

bool WriteSaveFile(bool showErrors, const std::string& fileName) {
    std::vector<std::uint8_t> image = BuildSaveImage(FindSaveSnapshot(fileName));
    const std::string folder = FolderOf(fileName);
    // Missing folders are created only for names under ExeFolder, with the relative part passed
    // on.
    if (fileName.compare(0, ExeFolder.size(), ExeFolder) == 0) {
        CreateFolderPath(fileName.substr(ExeFolder.size()), ExeFolder);
    }
    // The whole file must fit beside the old one until the rename.
    if (FreeSpaceOf(folder) < image.size()) {
        if (showErrors) {
            ShowErrorWindow(true, TranslateUIText(u"セーブ処理エラー：ハードディスク容量が足りませんでした"),
                            TranslateUIText(u"不要なデータを削除して、ファイル容量を増やしてください"),
                            GetEventLocationText());
        }
        return false;
    }
    if (!WriteFileWhole(fileName, image)) {
        if (showErrors) {
            ShowErrorWindow(false,
                            TranslateUIText(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
                            fileName, GetEventLocationText());
        }
        return false;
    }
    // The file now matches the snapshot. Clearing the flush-failure mark lets a later failed flush
    // be reported again.
    SaveManager.loadedNames[fileName] = true;
    SaveManager.missingNames[fileName] = false;
    SaveManager.dirtyNames.erase(fileName);
    SaveManager.flushFailuresReported.erase(fileName);
    return true;
}

bool SaveGameToFile(std::int32_t slot, const std::string& name) {
    // During replay playback the command succeeds without touching any file.
    if (ReplayPlaying) return true;
    // Only slot-0 names are free text; a drive colon or ".." is refused, and the error window is
    // shown only in test play.
    if (slot == 0 && (name.find(':') != std::string::npos || name.find("..") != std::string::npos)) {
        if (TestPlayMode) {
            ShowErrorWindow(true,
                            TranslateUIText(u"[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                            TranslateUIText(u"ゲームフォルダ外部にはファイル出力できません。"), GetEventLocationText());
        }
        return false;
    }
    const std::string fileName = SaveFileName(slot, name);
    if (fileName.empty()) return false;
    Game_SaveState& snapshot = FindSaveSnapshot(fileName);
    // The live game is copied into the cached snapshot and lastSaveSlot is set before the write,
    // so both stay even when the write fails.
    TakeSnapshotFromLive(snapshot);
    GameScreenState.lastSaveSlot = slot;
    return WriteSaveFile(true, fileName);
}

void FlushDirtySaves() {
    // Copied first: a report raised by a write may flush again.
    std::vector<std::string> names;
    for (const auto& [name, dirty] : SaveManager.dirtyNames) {
        if (dirty == 1) names.push_back(name);
    }
    for (const std::string& name : names) {
        if (WriteSaveFile(false, name)) continue;
        // Kept dirty: the next flush tries again. Reported once, without a
        // flush of its own.
        if (SaveManager.flushFailuresReported.insert(name).second) {
            ShowErrorWindow(false,
                            TranslateUIText(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
                            name, std::string());
        }
    }
    // Names whose write succeeded were already erased in WriteSaveFile; failed ones still hold 1
    // and stay, and any other value is dropped here.
    for (auto it = SaveManager.dirtyNames.begin(); it != SaveManager.dirtyNames.end();) {
        it = it->second == 1 ? std::next(it) : SaveManager.dirtyNames.erase(it);
    }
}

// ---- reading ----

bool CheckSaveHeader() {
    SaveDataCursor& save = gSaveDataCursor;
    std::int16_t length = 0;
    if (!save.ReadShort(length)) return false;
    // The writer always writes at least the terminating zero.
    if (length <= 0) {
        save.overrun = true;
        return false;
    }
    std::string title(static_cast<std::size_t>(length), '\0');
    if (!save.ReadBytes(title.data(), length)) return false;
    // The title is cut at its first zero byte, so padding after it is ignored.
    title.resize(title.find('\0') == std::string::npos ? title.size() : title.find('\0'));
    if (!save.utf8) title = CodedTextToUtf8(title, GameLocaleName());
    std::int16_t version = 0;
    if (!save.ReadShort(version)) return false;
    save.formatVersion = version;
    const bool otherGame = title != GameTitleText();
    // The same game with an equal or older version is accepted; formatVersion then tells each
    // section reader which layout to expect.
    if (!otherGame && version <= kSaveFormatVersion) return true;
    // The overrun mark is left unset here, so the caller returns OtherGame. The report names the
    // moved file, or the original when the move failed.
    const std::string moved = MoveAside(SaveManager.currentFileName, ".anotherGame");
    const std::string shown = moved.empty() ? SaveManager.currentFileName : moved;
    const std::string line2 =
        otherGame ? FormatUIText(u"異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します",
                                 title.c_str())
                  : std::string(TranslateUIText(
                        u"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。"));
    ShowErrorWindow(true, TranslateUIText(u"【セーブエラー】"), line2,
                    FormatUIText(u"ファイル 「%s」 を削除して下さい", shown.c_str()));
    return false;
}

SaveImageResult ReadSaveImage(std::vector<std::uint8_t>& image, Game_SaveState& into, const std::string& fileName,
                              std::int32_t* bodyStart) {
    SaveDataCursor& save = gSaveDataCursor;
    // Clamped so the size fits the cursor's int32.
    if (image.size() > 0x7FFFFFFF) image.resize(0x7FFFFFFF);
    const auto size = static_cast<std::int32_t>(image.size());
    save.Attach(image.data(), size);
    save.databaseToSave = false;
    // A file of 20 bytes or fewer has no room for the start marker.
    if (size <= kSaveHeaderBytes) {
        save.overrun = true;
        return SaveImageResult::Short;
    }
    // The keys are taken from the plain header before unscrambling, which touches only bytes from
    // offset 20 on.
    const std::uint8_t keys[3] = {image[0], image[3], image[9]};
    UnscrambleDataFile(image.data(), kSaveHeaderBytes, size, 3, keys, kNoCheck, nullptr, fileName);
    save.utf8 = image[6] == kUtf8Mark;
    save.position = kSaveHeaderBytes;
    std::uint8_t marker = 0;
    save.ReadByte(marker);
    if (marker != kSaveMarker) {
        ReportDamagedSave(fileName);
        return SaveImageResult::Damaged;
    }
    if (!CheckSaveHeader()) return save.overrun ? SaveImageResult::HeaderShort : SaveImageResult::OtherGame;
    if (bodyStart) *bodyStart = save.position;
    ReadSaveBody(into, false, false);
    // Left() counts the bytes after the body, including the end marker. More than 200 of them, or
    // any overrun, marks the file as damaged.
    bool damaged = save.overrun || save.Left() > kSaveTrailingLimit;
    if (!damaged) {
        std::uint8_t end = 0;
        damaged = !save.ReadByte(end) || end != kSaveMarker;
    }
    // The check byte covers the bytes up to the end marker; a plain file
    // (all keys 0) has none.
    if (!damaged && (keys[0] || keys[1] || keys[2])) {
        damaged = SumOf(image.data(), kSaveHeaderBytes, static_cast<std::size_t>(save.position)) != image[2];
    }
    if (damaged) {
        ReportDamagedSave(fileName);
        return SaveImageResult::Damaged;
    }
    return SaveImageResult::Ok;
}

bool LoadSaveFile(std::int32_t slot, bool intoLive, bool forReplay, const std::string& prefix) {
    const std::string fileName = SaveFileName(slot, prefix);
    if (fileName.empty()) return false;
    // Only the cached read of the value commands uses the maps; live loads and replay loads always
    // read the file.
    if (!intoLive && !forReplay) {
        if (SaveManager.loadedNames[fileName]) return true;
        if (SaveManager.missingNames[fileName]) return false;
    }
    // CheckSaveHeader renames this name when the save belongs to another game or is too new.
    SaveManager.currentFileName = fileName;
    std::vector<std::uint8_t> image;
    if (!ReadFileWhole(fileName, image)) {
        SaveManager.missingNames[fileName] = true;
        return false;
    }
    SaveManager.missingNames[fileName] = false;
    GameSystemState.CurrentInterpreter = nullptr;

    // The whole file is read and checked into a scratch snapshot first:
    // nothing cached or live changes unless it is sound.
    Game_SaveState scratch;
    std::int32_t bodyStart = 0;
    const SaveImageResult result = ReadSaveImage(image, scratch, fileName, &bodyStart);
    if (result != SaveImageResult::Ok) {
        // The cached snapshot of a refused file is reset to a fresh one, and its loaded mark stays
        // unset, so a later cached read tries the file again.
        FindSaveSnapshot(fileName) = Game_SaveState();
        // Detached before the local image is freed.
        gSaveDataCursor.Attach(nullptr, 0);
        return false;
    }
    if (intoLive && scratch.database.types.empty()) {
        // Such a save holds no map and database data; the running game is
        // kept as it is.
        ShowErrorWindow(true,
                        TranslateUIText(u"マップならびに可変DB情報が保存されていないセーブデータをロードしました、ゲームを終了します"),
                        GetEventLocationText(), std::string());
        gSaveDataCursor.Attach(nullptr, 0);
        return false;
    }
    if (forReplay && !HoldsReplayFrames(scratch.replay)) {
        // Saves the game writes carry no record: playing one back would end
        // at its first frame and drop the game to the title for nothing.
        ShowErrorWindow(true, TranslateUIText(u"リプレイデータが記録されていないセーブデータのため、リプレイを開始できません"),
                        fileName, GetEventLocationText());
        gSaveDataCursor.Attach(nullptr, 0);
        return false;
    }
    scratch.PointStoreAtScreen();
    scratch.screen.loadedFlag = 1;
    if (intoLive) {
        // The same verified bytes, read again into the running game.
        SaveDataCursor& save = gSaveDataCursor;
        // The image was already unscrambled in place, so the second read starts straight at
        // bodyStart.
        save.Attach(image.data(), static_cast<std::int32_t>(image.size()));
        save.utf8 = image[6] == kUtf8Mark;
        save.position = bodyStart;
        ReadSaveBody(scratch, true, false);
        GameVariables.screenState = &GameScreenState;
        LoadedThisFrame = 1;
    }
    gSaveDataCursor.Attach(nullptr, 0);
    Game_SaveState& entry = FindSaveSnapshot(fileName);
    // Moved in only after the live read, which uses scratch's parts to reset and fill the running
    // game.
    entry = std::move(scratch);
    SaveManager.loadedNames[fileName] = true;
    if (forReplay) {
        GameSystemState.SceneState = 0;
        ReplayPlaying = true;
        ReplayStopRequested = false;
        // The live player receives a copy; the cached entry keeps its own record.
        ReplayRecord = entry.replay;
    } else if (intoLive) {
        GameScreenState.lastSaveSlot = slot;
        // A live load drops every cached snapshot, including the entry just stored, together with
        // the loaded and missing marks.
        ClearSaveCache();
    }
    return true;
}

}  // namespace runtime
