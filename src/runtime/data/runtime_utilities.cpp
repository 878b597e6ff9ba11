/*
 * Shared helpers for texts, files, folders and the clipboard, each standing alone with no state
 * between calls. Coded-text searching and stripping walk internal markers through MarkerSize; the
 * file writers pass text through ToTextMode and WriteAll; MoveFolderContents relies on
 * ResolvedFolder to refuse moving a folder onto itself. Paths arrive as UTF-8 and are converted to
 * UTF-16 only at each host call.
 */
#include "runtime/data/runtime_utilities.h"

#include <cstring>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/data_message.h"
#include "runtime/data/game_path.h"
#include "runtime/data/text_code_markers.h"

namespace runtime {

namespace {

constexpr char kMarker = kCodeMarkerByte;
constexpr std::size_t kMaxPathBytes = 260;  // the narrow path buffers, terminator included

// Text written as Windows text: a bare LF is stored as CR LF and a CR LF
// stays as it is, so a line never ends in a doubled CR. A lone CR is kept.
std::string ToTextMode(std::string_view text) {
    std::string out;
    // The extra sixteenth is room for added CRs, so a text with up to one LF per 16 bytes does not
    // reallocate.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A LF at the very start has no byte before it and always gains a CR; "a\nb\r\n" becomes
        // "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

bool WriteAll(host::HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Each call writes at most 2^30 bytes, so the chunk always fits the DWORD length.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        host::DWORD written = 0;
        // A call that reports zero bytes written counts as failure, so the loop cannot spin
        // without progress.
        if (!host::WriteFile(file, bytes.data() + done, static_cast<host::DWORD>(chunk), &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// The real folder a name stands for, as the host resolves it without regard
// to letter case; empty when it cannot be resolved.
std::string ResolvedFolder(const std::string& path) {
    std::string real;
    host::DWORD error = 0;
    if (!host::ResolveHostPath(host::Utf8ToUtf16(path), host::ResolveMode::ParentExists, real, error)) return "";
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    return real;
}

}  // namespace

int FindInCodedText(std::string_view text, std::string_view search, int start) {
    if (search.empty()) return -1;
    // A negative start is treated as 0.
    const std::size_t from = start > 0 ? static_cast<std::size_t>(start) : 0;
    if (from >= text.size()) return -1;
    // Searches of four or more bytes use a plain find, so they can match inside a marker's
    // payload.
    if (search.size() >= 4) {
        const std::size_t at = text.find(search, from);
        return at == std::string_view::npos ? -1 : static_cast<int>(at);
    }
    // A search that begins with the marker byte must be able to land on a marker, so markers are
    // then compared like any other byte.
    const bool skipMarkers = search[0] != kMarker;
    std::size_t p = from;
    while (p + search.size() <= text.size()) {
        if (skipMarkers && text[p] == kMarker) {
            const std::size_t size = MarkerSize(text, p);
            // A zero size means a broken marker; nothing past it is searched.
            if (size == 0) return -1;
            p += size;
            continue;
        }
        if (text.compare(p, search.size(), search) == 0) return static_cast<int>(p);
        ++p;
    }
    return -1;
}

std::string StripTextCodes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != kMarker) {
            out += text[i++];
            continue;
        }
        const std::size_t size = MarkerSize(text, i);
        if (size == 0) break;
        // The code is the byte after the marker's length byte; a marker too short to hold one gets
        // -1 and is simply dropped.
        const int code = size >= 3 ? static_cast<unsigned char>(text[i + 2]) : -1;
        i += size;
        if (code == 1) {
            out += '\\';
        } else if (code == 9) {
            // For a code-9 marker followed by "abc,1]def", "abc" is kept and ",1]" dropped, giving
            // "abcdef".
            const std::size_t comma = text.find(',', i);
            if (comma == std::string_view::npos) {
                // Without a comma the rest of the text is kept as it is.
                out.append(text.substr(i));
                break;
            }
            out.append(text.substr(i, comma - i));
            const std::size_t close = text.find(']', comma);
            // A missing "]" drops everything to the end of the text.
            i = close == std::string_view::npos ? text.size() : close + 1;
        } else if (code == 23 || code == 34) {
            const std::size_t close = text.find(']', i);
            i = close == std::string_view::npos ? text.size() : close + 1;
        }
    }
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
    if (search.empty()) return std::string(text);
    std::string out;
    std::size_t from = 0;
    // The search resumes after the inserted match, so "aaa" with "aa" replaced by "b" gives "ba".
    for (std::size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, from)) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
        from = at + search.size();
    }
    out.append(text.substr(from));
    return out;
}

std::string UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::strchr("*.-_&=", c) != nullptr;
        // strchr also finds the string's own terminator, so the zero byte would count as plain; it
        // is excluded here and becomes "%00".
        if (plain && c != 0) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // For example "a b/" becomes "a+b%2F".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string EncodeBase64(const void* bytes, std::size_t count) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (bytes == nullptr || count == 0) return std::string();
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    // Four output characters for each started group of three bytes: 2 bytes give 4 characters.
    out.reserve((count + 2) / 3 * 4);
    for (std::size_t i = 0; i < count; i += 3) {
        const std::size_t left = count - i;
        // Bytes past the end read as zero; two bytes "Ma" give group 0x4D6100 and "TWE=".
        const std::uint32_t group = (static_cast<std::uint32_t>(in[i]) << 16) |
                                    (left > 1 ? static_cast<std::uint32_t>(in[i + 1]) << 8 : 0) |
                                    (left > 2 ? in[i + 2] : 0);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::string CreateFolderPath(const std::string& path, const std::string& baseFolder) {
    std::string slashed = path;
    for (char& c : slashed) {
        if (c == '\\') c = '/';
    }
    // Folders are made by their full names: the current directory, which
    // loading threads and the download worker resolve names against, stays
    // where it is until the base folder is made current at the end.
    if (slashed.size() > 1) {
        std::string folder = baseFolder;
        if (!folder.empty() && !EndsWithSeparator(folder)) folder += '/';
        std::size_t from = 0;
        // Only components followed by a slash are made folders; "a\\b\\c.txt" below "save" makes
        // "save/a/" and "save/a/b/" and returns "c.txt".
        for (std::size_t slash = slashed.find('/'); slash != std::string::npos; slash = slashed.find('/', from)) {
            folder += slashed.substr(from, slash - from);
            folder += '/';
            // A failure here, including an existing folder, is not checked.
            host::CreateDirectoryW(host::Utf8ToUtf16(folder).c_str(), nullptr);
            from = slash + 1;
        }
    }
    // This happens even when no folder was made.
    host::SetCurrentDirectoryW(host::Utf8ToUtf16(baseFolder).c_str());
    const std::size_t last = slashed.rfind('/');
    return last == std::string::npos ? slashed : slashed.substr(last + 1);
}

int MoveFolderContents(const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr) return 0;
    std::string from = source;
    std::string to = destination;
    // Both paths end in a backslash, so a name can be appended directly.
    if (!EndsWithSeparator(from)) from += '\\';
    if (!EndsWithSeparator(to)) to += '\\';
    // The limit leaves room for the terminator of the narrow path buffers.
    if (from.size() >= kMaxPathBytes || to.size() >= kMaxPathBytes) return 0;
    const std::u16string from16 = host::Utf8ToUtf16(from);
    // The source must exist before anything is resolved or made.
    if (host::GetFileAttributesW(from16.c_str()) == host::INVALID_FILE_ATTRIBUTES) return 0;
    const std::string realFrom = ResolvedFolder(from);
    if (realFrom.empty() || realFrom == ResolvedFolder(to)) return 0;
    // The destination may already exist; the result of this call is not checked.
    host::CreateDirectoryW(host::Utf8ToUtf16(to).c_str(), nullptr);

    host::WIN32_FIND_DATAW entry;
    // The pattern is the source folder followed by "*", listing every entry in it.
    const host::HANDLE find = host::FindFirstFileW((from16 + u"*").c_str(), &entry);
    if (find == host::INVALID_HANDLE_VALUE) return 0;
    int result = 1;
    do {
        const std::string name = host::Utf16ToUtf8(entry.cFileName);
        // Any name beginning with a dot is skipped, not only "." and ".."; continue still reaches
        // FindNextFileW in the loop condition.
        if (name.empty() || name[0] == '.') continue;
        const std::string sourceName = from + name;
        const std::string destinationName = to + name;
        if (sourceName.size() >= kMaxPathBytes || destinationName.size() >= kMaxPathBytes) {
            result = 0;
            break;
        }
        const std::u16string source16 = host::Utf8ToUtf16(sourceName);
        const std::u16string destination16 = host::Utf8ToUtf16(destinationName);
        bool moved;
        if (entry.dwFileAttributes & host::FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link moves as a link; what it points to is never touched.
            moved = host::MoveFileExW(source16.c_str(), destination16.c_str(), host::MOVEFILE_REPLACE_EXISTING) != 0;
        } else if (entry.dwFileAttributes & host::FILE_ATTRIBUTE_DIRECTORY) {
            // A folder is emptied by the same function first and removed only when that succeeded
            // fully.
            moved = MoveFolderContents(sourceName.c_str(), destinationName.c_str()) == 1 &&
                    host::RemoveDirectoryW(source16.c_str()) != 0;
        } else {
            // Files are copied over any existing destination (fail-if-exists is 0) and the source
            // deleted only after a good copy.
            moved = host::CopyFileW(source16.c_str(), destination16.c_str(), 0) != 0 &&
                    host::DeleteFileW(source16.c_str()) != 0;
        }
        if (!moved) {
            result = 0;
            break;
        }
    } while (host::FindNextFileW(find, &entry));
    // The search handle is closed on every path after it opened, including early breaks.
    host::FindClose(find);
    return result;
}

bool WriteErrorLog(const std::string& text) {
    // Opened for appending only: a log that cannot be opened so is kept as
    // it is, never replaced by an empty one.
    const host::HANDLE log = host::CreateFileW(u"Game_ErrorLog.txt", host::GENERIC_WRITE, host::FILE_SHARE_READ, nullptr,
                                               host::OPEN_ALWAYS, host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == host::INVALID_HANDLE_VALUE) return false;
    // The write position is moved to the end so existing lines are kept; OPEN_ALWAYS creates the
    // log when missing and never truncates it.
    bool ok = host::SetFilePointer(log, 0, nullptr, host::FILE_END) != host::INVALID_SET_FILE_POINTER;
    // The added CR LF passes through ToTextMode unchanged, so each entry ends in exactly one CR
    // LF.
    ok = ok && WriteAll(log, ToTextMode(text + "\r\n"));
    host::CloseHandle(log);
    return ok;
}

bool WriteTextFile(const std::string& text, const std::string& path) {
    // CREATE_ALWAYS truncates an existing file; no sharing is allowed while it is open.
    const host::HANDLE file = host::CreateFileW(host::Utf8ToUtf16(path).c_str(), host::GENERIC_WRITE, 0, nullptr,
                                                host::CREATE_ALWAYS, host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == host::INVALID_HANDLE_VALUE) {
        ShowDataMessageBox(FormatUIText(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。", path.c_str()),
                           TranslateUIText(u"書き込みエラー"), DataMessageButtons::Ok);
        return false;
    }
    // A failed write returns false without a message box; only a failed open shows one.
    const bool ok = WriteAll(file, ToTextMode(text));
    host::CloseHandle(file);
    return ok;
}

bool SetClipboardText(const std::string& text) {
    if (text.empty()) return false;
    if (!host::OpenClipboard(nullptr)) return false;
    const std::u16string wide = host::Utf8ToUtf16(text);
    // Four bytes per UTF-8 byte plus four is more than the UTF-16 text and its terminator need,
    // and the rest is zeroed.
    const std::size_t bytes = 4 * text.size() + 4;
    bool ok = false;
    if (host::HGLOBAL block = host::GlobalAlloc(host::GMEM_FIXED, bytes)) {
        void* memory = host::GlobalLock(block);
        std::memset(memory, 0, bytes);
        std::memcpy(memory, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
        host::GlobalUnlock(block);
        // The clipboard is emptied first so the new block replaces what was there.
        host::EmptyClipboard();
        ok = host::SetClipboardData(host::CF_UNICODETEXT, block) != nullptr;
        // A block the clipboard did not take is still ours.
        if (!ok) host::GlobalFree(block);
    }
    host::CloseClipboard();
    return ok;
}

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty()) return true;
    if (path[0] == '/' || path[0] == '\\') return false;  // absolute, and "//" or "\\" at the start
    // The search starts at 1, so ".." only at the very start is let through here; "../" and "..\"
    // still fail on the "./" and ".\" checks.
    if (path.find("..", 1) != std::string_view::npos) return false;
    for (std::string_view bad : {":", "%", ".\\", "./"}) {
        if (path.find(bad) != std::string_view::npos) return false;
    }
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool IsMovieFileName(std::string_view name) {
    // The dot must be the fourth byte from the end, so only three-letter extensions match.
    if (name.size() < 4 || name[name.size() - 4] != '.') return false;
    std::string extension(name.substr(name.size() - 3));
    for (char& c : extension) {
        // Only ASCII capitals are lowered, which is all the four extensions need.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == "avi" || extension == "mpg" || extension == "mp4" || extension == "ogv";
}

std::int32_t ConvertChipNumber(std::int32_t chip) {
    // Wraps in 32 bits at the top of the range instead of overflowing.
    if (chip >= 8) return static_cast<std::int32_t>(static_cast<std::uint32_t>(chip) + 24u);
    if (chip >= 0) return chip;
    // -11 to -34 map onto 8 to 31, the range the shift above leaves free: -11 gives 8, -34 gives
    // 31.
    if (chip >= -34 && chip <= -11) return -3 - chip;
    ShowErrorWindow(true, TranslateUIText(u"チップ番号変換に失敗しました、開発者に連絡してください"),
                    FormatUIText(u"変換しようとしたチップ番号 [%d]", chip), GetEventLocationText());
    return 0;
}

bool ConfineToGameFolder(std::string_view name, std::string& relative) {
    // The resolver runs only when the path check passes, so `relative` is left untouched for a
    // refused name.
    return IsSafeRelativePath(name) && ResolveGamePathUtf8(name, relative) == GamePathError::None;
}

}  // namespace runtime
