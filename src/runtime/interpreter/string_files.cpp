/*
 * Serves the file side of the string-operation commands: answering query keywords that start with
 * "<<", loading a text file or its Base64 form into a string, writing a string to a file, and
 * listing a folder. Each name is first unexpanded and confined to the game folder by the path
 * resolver. A name with ':' or '..' is refused, and that report shows only in test play. Reads go
 * through the library's file functions in 64 KiB pieces, up to kStringFileLimit; writes and
 * listings go through the host's wide-character file calls on the full path under ExeFolder.
 */
#include "runtime/interpreter/string_files.h"

#include <algorithm>
#include <array>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/common_event.h"
#include "runtime/data/game_path.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"
#include "runtime/interpreter/string_operation.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/presentation/text_codes.h"
#include "vudav/base/handle.h"
#include "vudav/file/file_handle.h"
#include "vudav/file/stream.h"
#include "vudav/sound/sound_load.h"
#include "vudav/sound/sound_play.h"

namespace runtime {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr std::size_t kReadPiece = 64 * 1024;

std::string T(const char16_t* key) { return TranslateUIText(key); }

std::string OutsideText() { return T(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"); }

// The report of a name with ":" or "..", shown in test play only.
void ReportOutsideName() {
    if (TestPlayMode == 0) return;
    ShowErrorWindow(true, T(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"), OutsideText(),
                    GetEventLocationText());
}

bool HasColonOrParent(const std::string& name) {
    // Any '..' counts, even one inside a name such as "a..b".
    return name.find(':') != std::string::npos || name.find("..") != std::string::npos;
}

// The name relative to the game folder, or false when the resolver refuses
// it (an absolute name passes the command's own tests on this system).
bool Confine(const std::string& name, std::string& relative) {
    return ResolveGamePathUtf8(name, relative) == GamePathError::None;
}

// A full name inside the game folder, so the host's current folder does
// not matter.
std::string InGameFolder(const std::string& relative) {
    // With no known game folder the relative name is used as it is; otherwise a '/' is added only
    // when ExeFolder does not already end in a separator, so "/g" and "a.txt" give "/g/a.txt".
    if (ExeFolder.empty()) return relative;
    const char last = ExeFolder.back();
    return ExeFolder + (last == '/' || last == '\\' ? "" : "/") + relative;
}


// The bytes of a game file (archive members found) read in bounded pieces;
// false when it does not open or holds more than the limit.
bool ReadBoundedFile(const std::string& relative, std::string& bytes) {
    bytes.clear();
    // A handle of 0 or -1 counts as a failed open.
    const int handle = VuDav::OpenFileHandle(relative.c_str(), 0);
    if (handle == 0 || handle == -1) return false;
    // A size the file reports above the limit is refused before any read.
    if (VuDav::GetFileSizeByPath(relative.c_str()) > kStringFileLimit) {
        VuDav::CloseFileHandle(handle);
        return false;
    }
    // Each read fills at most kReadPiece bytes.
    std::vector<char> piece(kReadPiece);
    bool ok = true;
    for (;;) {
        const std::int64_t got = VuDav::ReadFileHandle(piece.data(), piece.size(), handle);
        if (got <= 0) break;
        // The running total is checked again on every piece, since the bytes actually read may
        // differ from the reported size; going over the limit drops everything read so far.
        if (static_cast<std::int64_t>(bytes.size()) + got > kStringFileLimit) {
            ok = false;
            break;
        }
        bytes.append(piece.data(), static_cast<std::size_t>(got));
    }
    VuDav::CloseFileHandle(handle);
    // Swapping with an empty string also releases the buffer's memory.
    if (!ok) std::string().swap(bytes);
    return ok;
}

// The name of a file to read, relative to the game folder (empty for an
// empty name, which opens nothing); false, after the test-play report, when
// it would leave the game folder.
bool ConfineReadName(const std::string& name, std::string& relative) {
    relative.clear();
    if (name.empty()) return true;
    if (HasColonOrParent(name) || !Confine(name, relative)) {
        ReportOutsideName();
        return false;
    }
    return true;
}

std::string Decimal(std::int64_t v) { return std::to_string(v); }

// ---- the queries ----

std::string SoundTime(const std::string& name) {
    std::string relative;
    // A name the resolver refuses answers "-1", the same as a sound that fails to load.
    if (!Confine(name, relative)) return "-1";
    const int handle = VuDav::LoadStreamingSound(relative.c_str());
    if (handle == -1) return "-1";
    const std::int64_t time = VuDav::GetSoundTotalTime(handle);
    // Only the length was wanted: the sound is not kept.
    VuDav::DeleteHandle(handle);
    return Decimal(time);
}

std::string FileExists(const std::string& name) {
    std::string relative;
    // Answers "1" when StreamFindFirst finds any match and "0" otherwise; the find handle is
    // closed at once.
    if (!Confine(name, relative)) return "0";
    VuDav::FILE_INFO info{};
    const VuDav::FIND_HANDLE find = VuDav::StreamFindFirst(relative.c_str(), &info);
    if (find == -1) return "0";
    VuDav::StreamFindClose(find);
    return "1";
}

std::string MapEventIdFromName(const std::string& name) {
    // An exact lookup in the map's name index; no match answers "-1".
    const auto found = MapState.eventIdsByName.find(name);
    return found == MapState.eventIdsByName.end() ? "-1" : Decimal(found->second);
}

std::string MapEventNameFromId(std::int32_t id) {
    // When several events share the id, the last one in the list wins.
    const Game_Event* last = nullptr;
    for (const Game_Event& event : MapState.events)
        if (event.id == id) last = &event;
    return last ? last->definition.name : "<<NotFound>>";
}

std::string CommonEventIdFromName(const std::string& name) {
    const auto found = CommonEventIndex.find(name);
    return found == CommonEventIndex.end() ? "-1" : Decimal(found->second);
}

std::string TileFileName(std::int32_t index) {
    const std::vector<std::string>& names = MapState.tileSet.imageNames;
    // The index must fall within both kTileSetImageCount and the loaded names; otherwise the
    // answer is "<<NotFound>>".
    if (index < 0 || index >= kTileSetImageCount || static_cast<std::size_t>(index) >= names.size()) return "<<NotFound>>";
    return names[static_cast<std::size_t>(index)];
}

std::string MapEventFileName(std::int32_t id) {
    for (const Game_Event& event : MapState.events) {
        if (event.id != id) continue;
        // Unlike the name query, the first event with the id is used. A tile graphic answers
        // "<TILE>" and its number plus 32, so tile 5 gives "<TILE>37"; otherwise the answer is the
        // graphic name with each overlay name on a line of its own.
        if (event.tileGraphic >= 0) return "<TILE>" + Decimal(std::int64_t{event.tileGraphic} + 32);
        std::string text = event.graphicName;
        for (const std::string& overlay : event.overlayNames) text += "\n" + overlay;
        return text;
    }
    return "<<NotFound>>";
}

std::string StringWidth(Game_EventInterpreter& it, const std::string& argument) {
    // Each backslash and each stored escaped backslash becomes 'X' before expansion, so each is
    // measured as a one-character 'X'.
    std::string text = ReplaceAll(ReplaceAll(argument, "\\", "X"), "\x01\x02\x01", "X");
    text = StripTextCodes(ExpandTextCodes(it.eventId, it.commonId, it.mapId, false, false, nullptr, nullptr, false,
                                          std::move(text)));
    // Line breaks are removed, so the width is that of one line holding all of the text.
    text = ReplaceAll(ReplaceAll(text, "\r\n", ""), "\n", "");
    return Decimal(GetTextDisplayWidth(text.c_str()));
}

enum class Query {
    SoundTime,
    FileExists,
    MapEventId,
    MapEventName,
    CommonEventId,
    PictureFile,
    TileFile,
    MapEventFile,
    StringWidth,
};

struct QueryRow {
    std::string_view keyword;
    Query query;
};

// Keywords are tried in this order as prefixes of the text; the first one that matches wins, and
// whatever follows it is the argument.
constexpr QueryRow kQueries[] = {
    {"<<GET_SOUNDTIME>>", Query::SoundTime},
    {"<<GET_FILE_EXIST>>", Query::FileExists},
    {"<<GET_MAPEVENT_ID_FROM_NAME>>", Query::MapEventId},
    {"<<GET_MAPEVENT_NAME_FROM_ID>>", Query::MapEventName},
    {"<<GET_COMMONEVENT_ID_FROM_NAME>>", Query::CommonEventId},
    {"<<GET_FILENAME_FROM_PICTURE>>", Query::PictureFile},
    {"<<GET_TILE_FILENAME>>", Query::TileFile},
    {"<<GET_MAPEV_FILENAME>>", Query::MapEventFile},
    {"<<GET_STRING_WIDTH_COUNT>>", Query::StringWidth},
};

}  // namespace

bool AnswerStringQuery(Game_EventInterpreter& it, const std::string& text, std::string& answer) {
    // A quick reject, since every keyword starts with "<<".
    if (!text.starts_with("<<")) return false;
    for (const QueryRow& row : kQueries) {
        if (!text.starts_with(row.keyword)) continue;
        const std::string argument = text.substr(row.keyword.size());
        // Numeric queries use the integer that LeadingInteger reads from the start of the
        // argument.
        const auto number = [&argument] { return LeadingInteger(argument); };
        switch (row.query) {
        case Query::SoundTime: answer = SoundTime(argument); break;
        case Query::FileExists: answer = FileExists(argument); break;
        case Query::MapEventId: answer = MapEventIdFromName(argument); break;
        case Query::MapEventName: answer = MapEventNameFromId(number()); break;
        case Query::CommonEventId: answer = CommonEventIdFromName(argument); break;
        case Query::PictureFile: answer = GetPictureFileNameText(number()); break;
        case Query::TileFile: answer = TileFileName(number()); break;
        case Query::MapEventFile: answer = MapEventFileName(number()); break;
        case Query::StringWidth: answer = StringWidth(it, argument); break;
        }
        return true;
    }
    // Text that starts with "<<" but matches no keyword gives false, so the loader below treats it
    // as a file name.
    return false;
}

bool LoadStringOperand(Game_EventInterpreter& it, std::string& text, FileTextEncoding encoding) {
    // Both the query test and the file name see the unexpanded text.
    text = UnexpandTextCodes(std::move(text));
    std::string answer;
    if (AnswerStringQuery(it, text, answer)) {
        text = std::move(answer);
        return true;
    }
    std::string relative;
    // False only for a name that would leave the game folder; the text then keeps its unexpanded
    // form.
    if (!ConfineReadName(text, relative)) return false;
    std::string bytes;
    // An empty name, a file that does not open and a file over the limit all give "<NoFile>" and
    // true.
    if (relative.empty() || !ReadBoundedFile(relative, bytes)) {
        text = "<NoFile>";
        return true;
    }
    // The text ends at its first zero byte.
    text.assign(bytes.c_str());
    std::string().swap(bytes);
    // A positive encoding converts only when it is 2; zero or below converts only when the bytes
    // are not valid UTF-8.
    const bool convert = encoding > 0 ? encoding == 2 : !IsValidUtf8(text.c_str());
    // Conversion from the game locale's encoding runs when the text lacks kBom and needs
    // converting, and always when GameCompatibilitySetting is 0.
    if ((!text.starts_with(kBom) && convert) || GameCompatibilitySetting == 0)
        text = GameTextToUtf8(text.c_str(), nullptr, GameLocaleName());
    // A leading kBom is dropped after any conversion.
    if (text.starts_with(kBom)) text.erase(0, 3);
    return true;
}

void WriteStringFile(const std::string& name, const std::string& content, FileTextEncoding encoding) {
    // Outside test play an empty name goes on to the open step, where an empty relative name opens
    // nothing and the output-failure window shows.
    if (TestPlayMode != 0 && name.empty()) {
        ShowErrorWindow(true, T(u"[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"),
                        GetEventLocationText(), "");
        return;
    }
    // The ':' and '..' test runs on the raw name, before it is unexpanded.
    if (HasColonOrParent(name)) {
        ReportOutsideName();
        return;
    }
    const std::string path = UnexpandTextCodes(name);
    std::string relative;
    // A non-empty path the resolver refuses gets the outside-folder error in any mode.
    if (!IsSafeRelativePath(path) || (!path.empty() && !Confine(path, relative))) {
        ShowErrorWindow(true, OutsideText(), name, GetEventLocationText());
        return;
    }
    // Folders on the way are created under ExeFolder before the checks and the open below.
    if (!relative.empty()) CreateFolderPath(relative, ExeFolder);
    // The written name and the resolved one are upper-cased and joined, so the test below catches
    // the folder in either spelling.
    std::string upper = path + "|" + relative;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Any folder whose name ends in "BASICDATA" matches, and then any ".DAT" or ".PROJECT"
    // anywhere in either name refuses the write.
    const bool dataFolder = upper.find("BASICDATA\\") != std::string::npos || upper.find("BASICDATA/") != std::string::npos;
    if (dataFolder && (upper.find(".DAT") != std::string::npos || upper.find(".PROJECT") != std::string::npos)) {
        ShowErrorWindow(true, T(u"【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"),
                        path, GetEventLocationText());
        return;
    }
    // An empty name opens nothing.
    const host::HANDLE file =
        relative.empty() ? host::INVALID_HANDLE_VALUE
                         : host::CreateFileW(host::Utf8ToUtf16(InGameFolder(relative)).c_str(), host::GENERIC_WRITE, 0,
                                             nullptr, host::CREATE_ALWAYS, host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == host::INVALID_HANDLE_VALUE) {
        ShowErrorWindow(true, T(u"【テキスト出力】 ファイルを出力できませんでした。"),
                        T(u"フォルダが存在しないか、アクセス制限されている可能性があります"), path);
        return;
    }
    std::string body = UnexpandTextCodes(content);
    // With GameCompatibilitySetting 0 the body goes out in the game locale's code page; a failed
    // conversion writes an empty body.
    if (GameCompatibilitySetting == 0) {
        const std::u16string wide = host::Utf8ToUtf16(body);
        const char* narrow = WideToCodePageText(wide.c_str(), GameLocaleName());
        body = narrow ? narrow : "";
    }
    // Encoding 1 puts kBom in front unless the body already starts with it.
    if (encoding == 1 && !body.starts_with(kBom)) body.insert(0, kBom);
    // Text mode: every line feed goes out as carriage return and line feed.
    std::string out;
    out.reserve(body.size() + body.size() / 16);
    for (const char c : body) {
        if (c == '\n') out += '\r';
        out += c;
    }
    std::size_t at = 0;
    while (at < out.size()) {
        // Each WriteFile call writes at most 2^30 bytes; a failed call, or one that writes
        // nothing, stops the loop and leaves a shorter file.
        const host::DWORD piece = static_cast<host::DWORD>(std::min<std::size_t>(out.size() - at, 1u << 30));
        host::DWORD written = 0;
        if (!host::WriteFile(file, out.data() + at, piece, &written, nullptr) || written == 0) break;
        at += written;
    }
    host::CloseHandle(file);
}

bool ListStringFolder(std::string& text) {
    text = UnexpandTextCodes(std::move(text));
    // A refusal shows its error only in test play and always gives false.
    const auto refuse = [&text] {
        if (TestPlayMode != 0)
            ShowErrorWindow(true, T(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"), text,
                            GetEventLocationText());
        return false;
    };
    if (!IsSafeRelativePath(text)) return refuse();
    // An empty name lists the game folder itself.
    std::string relative;
    if (!text.empty() && !Confine(text, relative)) return refuse();
    const std::string folder = InGameFolder(relative);
    const std::u16string folder16 = host::Utf8ToUtf16(folder);
    // A named folder that does not exist gives false after its error window, which shows in any
    // mode.
    if (!text.empty() && host::GetFileAttributesW(folder16.c_str()) == host::INVALID_FILE_ATTRIBUTES) {
        ShowErrorWindow(true, T(u"【文字列操作】指定されたフォルダが存在しません。"), text, GetEventLocationText());
        return false;
    }
    // A name starting with '/' leaves the unexpanded text as it is and gives true; its report
    // shows only in test play.
    if (!text.empty() && text[0] == '/') {
        if (TestPlayMode != 0)
            ShowErrorWindow(true, T(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:フォルダのファイルリスト取得では"),
                            T(u"先頭に「/」を入れても機能しません。"), GetEventLocationText());
        return true;
    }
    const host::DWORD attributes = host::GetFileAttributesW(folder16.c_str());
    // A path that exists but is not a folder gives "<<ERROR>>" instead of a listing.
    if (attributes == host::INVALID_FILE_ATTRIBUTES || !(attributes & host::FILE_ATTRIBUTE_DIRECTORY)) {
        text = "<<ERROR>>";
        return true;
    }
    std::u16string pattern = folder16;
    if (!pattern.empty() && pattern.back() != u'/' && pattern.back() != u'\\') pattern += u'/';
    pattern += u'*';
    std::string list;
    host::WIN32_FIND_DATAW entry;
    const host::HANDLE find = host::FindFirstFileW(pattern.c_str(), &entry);
    // A failed find gives an empty list, not an error.
    if (find != host::INVALID_HANDLE_VALUE) {
        bool first = true;
        do {
            const std::u16string name = entry.cFileName;
            // Files and folders are both listed, except "." and "..". They are joined by '\n' with
            // no trailing one, in the order the host returns them.
            if (name == u"." || name == u"..") continue;
            if (!first) list += '\n';
            list += host::Utf16ToUtf8(name);
            first = false;
        } while (host::FindNextFileW(find, &entry));
        host::FindClose(find);
    }
    text = std::move(list);
    return true;
}

bool EncodeStringFile(std::string& text) {
    text = UnexpandTextCodes(std::move(text));
    std::string relative;
    // The same confinement, empty-name and size rules as loading a text apply, but the bytes are
    // kept whole, zero bytes included, and turned into Base64 with no text conversion.
    if (!ConfineReadName(text, relative)) return false;
    std::string bytes;
    if (relative.empty() || !ReadBoundedFile(relative, bytes)) {
        text = "<NoFile>";
        return true;
    }
    text = EncodeBase64(bytes.data(), bytes.size());
    return true;
}

}  // namespace runtime
