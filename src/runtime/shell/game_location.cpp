/*
 * Finds the game data and sets up the archive library before it starts. LocateGameDataFolder first
 * probes one archive named after the data folder. When only the folder exists, it lists the
 * folder's archives, probes each one and requires them all to share one generation. ProbeArchive
 * reads at most the first 64 bytes and checks the magic, the format version and the generation
 * word. The generation chooses the key text that is handed to the library with the extension and
 * lookup order. Each refusal shows a box and returns false, and the caller must not start the
 * library then.
 */
#include "runtime/shell/game_location.h"

#include <cstdint>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/archive_generation.h"
#include "runtime/core/globals.h"
#include "runtime/core/host_services.h"
#include "runtime/data/game_data_discovery.h"
#include "runtime/shell/download_service.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/stream.h"

namespace runtime {

namespace {

// Enough for every field the probe reads; the last one, the generation word, sits at bytes 46 and
// 47.
constexpr std::size_t kProbeBytes = 64;
constexpr std::uint16_t kMagic = 0x5844;
constexpr std::uint16_t kVersion = 8;
constexpr std::size_t kMaxKeyText = 63;

// Any attribute result, file or folder, counts as existing; only INVALID_FILE_ATTRIBUTES means
// absent.
bool Exists(const std::string& path) {
    return host::GetFileAttributesW(host::Utf8ToUtf16(path).c_str()) != host::INVALID_FILE_ATTRIBUTES;
}

// The box has no owner window and blocks until the player closes it.
void RefusalBox(const std::string& text) {
    host::MessageBoxW(nullptr, host::Utf8ToUtf16(text).c_str(), u"Error!", host::MB_OK);
}

// The archives of the data folder, in the order the folder lists them.
std::vector<std::string> ListArchives() {
    std::vector<std::string> names;
    host::WIN32_FIND_DATAW found{};
    const std::u16string pattern = host::Utf8ToUtf16(GameDataRoot + "*" + ArchiveExtension);
    const host::HANDLE find = host::FindFirstFileW(pattern.c_str(), &found);
    // No match, or no such folder, gives an empty list.
    if (find == host::INVALID_HANDLE_VALUE) return names;
    do {
        // Folders whose names match the pattern are left out.
        if (!(found.dwFileAttributes & host::FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(host::Utf16ToUtf8(found.cFileName));
    } while (host::FindNextFileW(find, &found));
    host::FindClose(find);
    return names;
}

}  // namespace

int ProbeArchive(const std::string& path) {
    const host::HANDLE file = host::CreateFileW(host::Utf8ToUtf16(path).c_str(), host::GENERIC_READ,
                                                host::FILE_SHARE_READ, nullptr, host::OPEN_EXISTING,
                                                host::FILE_ATTRIBUTE_NORMAL, nullptr);
    // A path that cannot be opened, or that is a folder, is judged only by whether the same path
    // less its extension exists.
    if (file == host::INVALID_HANDLE_VALUE ||
        (host::GetFileAttributesW(host::Utf8ToUtf16(path).c_str()) & host::FILE_ATTRIBUTE_DIRECTORY)) {
        // Closed here, since nothing below reads from it.
        if (file != host::INVALID_HANDLE_VALUE) host::CloseHandle(file);
        // The extension is looked for in the last name only: a dot in a
        // folder above it is no extension.
        const std::size_t name = path.find_last_of("/\\");
        // For "C:/Game/Data.nisk" the dot follows the last slash, so "C:/Game/Data" is checked.
        // For "C:/My.Games/Data" the dot lies before it, so the whole path is checked.
        std::size_t dot = path.rfind('.');
        if (dot != std::string::npos && name != std::string::npos && dot < name) dot = std::string::npos;
        return Exists(dot == std::string::npos ? path : path.substr(0, dot)) ? kArchiveFolderInstead
                                                                              : kArchiveMissing;
    }
    std::uint8_t header[kProbeBytes] = {};
    std::size_t got = 0;
    // ReadFile may return fewer bytes than asked. The loop reads on until it has 64 bytes, reaches
    // the end of the file or meets an error, and got counts the real bytes.
    while (got < kProbeBytes) {
        host::DWORD read = 0;
        if (!host::ReadFile(file, header + got, static_cast<host::DWORD>(kProbeBytes - got), &read, nullptr) ||
            read == 0)
            break;
        got += read;
    }
    host::CloseHandle(file);
    // A little-endian 16-bit word at a byte offset: the bytes 0x08 then 0x00 give 8.
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(header[at] | header[at + 1] << 8); };
    // Each field is judged only once enough bytes are present: 2 for the magic, 4 for the version,
    // 48 for the generation word at offset 46. Any version other than kVersion answers too old.
    if (got < 2 || u16(0) != kMagic) return kArchiveNotArchive;
    if (got < 4) return kArchiveNotArchive;
    if (u16(2) != kVersion) return kArchiveTooOld;
    if (got < 48) return kArchiveNotArchive;
    return ArchiveGenerationOfWord(u16(46));
}

bool LocateGameDataFolder() {
    VuDav::SetUseArchive(1);
    DeleteNetDownloadFolder();
    // This key is the one kept unless an archive generation replaces it below.
    std::string key = LocateGameData(-1, ArchiveExtension);
    if (key.size() > kMaxKeyText) key.resize(kMaxKeyText);

    // The probe path drops DataFolder's trailing slash: ExeFolder "C:/Game/" with "Data/" and
    // ".nisk" gives "C:/Game/Data.nisk".
    std::string folderName = DataFolder;
    if (!folderName.empty() && folderName.back() == '/') folderName.pop_back();
    std::string probePath = ExeFolder + folderName + ArchiveExtension;
    int code = ProbeArchive(probePath);
    if (code == kArchiveMissing) {
        RefusalBox(FormatUIText(u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s",
                                (ExeFolder + DataFolder).c_str()));
        return false;
    }
    // For the single archive an unknown generation is refused at once; in the folder case it is
    // refused file by file below.
    if (code == kArchiveUnknownGeneration) {
        RefusalBox(FormatUIText(u"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s",
                                probePath.c_str()));
        return false;
    }
    // Only the folder exists, so the archives inside it are probed one by one.
    if (code == kArchiveFolderInstead) {
        std::string discarded;
        // Called again with 0 and its result discarded, so key keeps the first call's text.
        LocateGameData(0, discarded);
        int agreed = 0;
        std::string agreedName, last;
        // Files are probed in listing order. The first archive of a known generation fixes that
        // generation, and every later archive must match it.
        for (const std::string& name : ListArchives()) {
            last = name;
            const int kind = ProbeArchive(GameDataRoot + name);
            if (kind >= kArchiveGenerationFirst && kind <= kArchiveGenerationLast) {
                if (agreed != 0 && kind != agreed) {
                    RefusalBox(FormatUIText(u"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されてい"
                                            u"なければデータを読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s",
                                            agreedName.c_str(), name.c_str()));
                    return false;
                }
                if (agreed == 0) agreedName = name;
                agreed = kind;
            } else if (kind == kArchiveUnknownGeneration) {
                RefusalBox(FormatUIText(u"以下の暗号化データは、現在の Runtime.exe では\r\n動作させられない未知のバージョンのため読み込めません"
                                        u"。\r\n起動を中断します。\r\n\r\n %s",
                                        name.c_str()));
                return false;
            } else if (kind == kArchiveTooOld) {
                RefusalBox(FormatUIText(u"以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断"
                                        u"します。\r\n\r\n %s",
                                        name.c_str()));
                return false;
            }
            // Anything else is no archive of the game: skipped.
        }
        probePath = DataFolder + last;
        // The agreed generation is carried on, so a file that is no archive
        // listed last does not end start-up.
        code = agreed;
    }
    // With no archive in the folder, agreed stays 0 and matches neither branch here, so the key
    // from LocateGameData is kept.
    if (code >= kArchiveGenerationFirst && code <= kArchiveGenerationLast) {
        key = ArchiveGenerationKeyText(code);
    } else if (code == kArchiveNotArchive || code == kArchiveTooOld) {
        RefusalBox(FormatUIText(u"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止"
                                u"します。\r\n\r\n %s",
                                probePath.c_str()));
        return false;
    }
    // The library takes the extension without its dot: ".nisk" becomes "nisk".
    const std::string extension = !ArchiveExtension.empty() && ArchiveExtension[0] == '.' ? ArchiveExtension.substr(1)
                                                                                          : ArchiveExtension;
    VuDav::SetArchiveExtension(extension.c_str());
    VuDav::SetArchiveKeyString(key.c_str());
    VuDav::SetArchiveLookupOrder(0);
    // Start-up's copy of the key is not left in memory.
    std::uint32_t noise = host::GetTickCount() * 2654435761u;
    // Each character is overwritten with the top byte of a running value seeded from the tick
    // count; the length stays the same.
    for (char& c : key) {
        noise = noise * 1664525u + 1013904223u;
        c = static_cast<char>(noise >> 24);
    }
    return true;
}

}  // namespace runtime
