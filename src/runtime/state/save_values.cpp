#include "runtime/state/save_values.h"

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/save_state.h"

namespace runtime {

namespace {

// Ids that name places of the running event (its self variables and its
// relative strings): they mean nothing inside a save.
bool IsRelativeId(std::int32_t id) { return id >= 1100000 && id <= 1199999; }
bool IsRelativeStringId(std::int32_t id) { return id >= 1600000 && id <= 1699999; }

// The cached snapshot of a file that reads gave data for; null otherwise.
Game_SaveState* ReadableSnapshot(std::int32_t slot, const std::string& prefix) {
    if (!LoadSaveFile(slot, false, false, prefix)) return nullptr;
    const std::string fileName = SaveFileName(slot, prefix);
    if (fileName.empty()) return nullptr;
    Game_SaveState& snapshot = FindSaveSnapshot(fileName);
    snapshot.PointStoreAtScreen();
    return &snapshot;
}

// The snapshot a write goes into: a file without a valid save starts a new
// one, and its file is made (empty, so access problems show now) when none
// is there. An existing file is never opened for writing here: one that
// could not be read as a save is only replaced whole by the next flush.
// Null for a name that cannot be formed.
Game_SaveState* WritableSnapshot(std::int32_t slot, const std::string& prefix) {
    LoadSaveFile(slot, false, false, prefix);
    const std::string fileName = SaveFileName(slot, prefix);
    if (fileName.empty()) return nullptr;
    Game_SaveState& snapshot = FindSaveSnapshot(fileName);
    if (!SaveManager.loadedNames[fileName]) {
        snapshot = Game_SaveState();
        if (fileName.compare(0, ExeFolder.size(), ExeFolder) == 0) {
            CreateFolderPath(ReplaceAll(fileName.substr(ExeFolder.size()), "/", "\\"), ExeFolder);
        }
        const host::HANDLE file = host::CreateFileW(host::Utf8ToUtf16(fileName).c_str(), host::GENERIC_WRITE, 0,
                                                    nullptr, host::OPEN_ALWAYS, host::FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == host::INVALID_HANDLE_VALUE) {
            ShowErrorWindow(false,
                            TranslateUIText(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
                            fileName, GetEventLocationText());
        } else {
            host::CloseHandle(file);
        }
    }
    snapshot.PointStoreAtScreen();
    return &snapshot;
}

void MarkWritten(std::int32_t slot, const std::string& prefix) {
    const std::string fileName = SaveFileName(slot, prefix);
    SaveManager.dirtyNames[fileName] = 1;
    SaveManager.missingNames[fileName] = false;
    SaveManager.loadedNames[fileName] = true;
}

}  // namespace

std::int32_t ReadSaveVariable(std::int32_t slot, std::int32_t id, const std::string& prefix) {
    if (slot < 0 || IsRelativeId(id) || IsRelativeStringId(id)) return 0;
    Game_SaveState* snapshot = ReadableSnapshot(slot, prefix);
    if (!snapshot) return 0;
    return snapshot->variables.GetVariable(id, &snapshot->database);
}

std::string ReadSaveStringVariable(std::int32_t slot, std::int32_t id, const std::string& prefix) {
    if (slot < 0) return TranslateUIText(u"ERROR -1番目以下のデータを読みに行っています");
    if (IsRelativeStringId(id)) return std::string();
    Game_SaveState* snapshot = ReadableSnapshot(slot, prefix);
    if (!snapshot) return std::string();
    return snapshot->variables.GetStringVariable(id, &snapshot->database);
}

void WriteSaveVariable(std::int32_t slot, std::int32_t id, std::int32_t value, const std::string& prefix) {
    if (slot < 0 || IsRelativeId(id) || IsRelativeStringId(id)) return;
    Game_SaveState* snapshot = WritableSnapshot(slot, prefix);
    if (!snapshot) return;
    snapshot->variables.SetVariable(id, value, &snapshot->database);
    MarkWritten(slot, prefix);
}

void WriteSaveStringVariable(std::int32_t slot, std::int32_t id, const std::string& value,
                             const std::string& prefix) {
    if (slot < 0 || IsRelativeStringId(id)) return;
    Game_SaveState* snapshot = WritableSnapshot(slot, prefix);
    if (!snapshot) return;
    snapshot->variables.SetStringVariable(id, &snapshot->database, value);
    MarkWritten(slot, prefix);
}

}  // namespace runtime
