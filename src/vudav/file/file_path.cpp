/*
 * Turns a path into a full path by text work alone, splits paths into folder and file or name and
 * extension, and sets or reads the process current directory. ComposeFullPathW does the joining
 * and ".." folding. ConvertFullPathW supplies the stream table's current directory when no base is
 * given. ConvertFullPath widens narrow texts, runs the wide path and narrows the result, refusing
 * any result that does not fit whole. Outputs go through CopyBounded, which terminates whenever
 * the buffer holds at least one unit.
 */
#include "vudav/file/file_path.h"

#include <cstring>
#include <string>

#include "vudav/base/charcode.h"
#include "vudav/base/win_api.h"
#include "vudav/file/stream.h"

namespace VuDav {
namespace {

// Input may mix either separator; output uses '\\' except under a POSIX base.
bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsAsciiAlnum(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A null text counts as length 0, so callers may pass null bases and paths straight in.
std::size_t Length(const char16_t* s) {
    std::size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

// Copies into a buffer of `bytes` bytes, cut to fit and terminated.
void CopyBounded(char16_t* dest, std::size_t bytes, std::u16string_view src) {
    if (!dest || bytes < sizeof(char16_t)) return;
    const std::size_t units = bytes / sizeof(char16_t);
    // Leaves one unit for the terminator: with 8 bytes (4 units) and a 10-unit source, 3 units are
    // copied and dest[3] is set to 0.
    const std::size_t n = src.size() < units ? src.size() : units - 1;
    if (n) std::memcpy(dest, src.data(), n * sizeof(char16_t));
    dest[n] = 0;
}

}  // namespace

int ConvertFullPathW(const char16_t* path, char16_t* dest, std::size_t destBytes, const char16_t* baseDir) {
    if (baseDir) return ComposeFullPathW(path, baseDir, dest, destBytes);
    char16_t current[3072 / 2];
    // Left empty so the base is empty if the directory query writes nothing into the 1536-unit
    // buffer.
    current[0] = 0;
    GetStreamCurrentDir(current, sizeof current);
    return ComposeFullPathW(path, current, dest, destBytes);
}

int ComposeFullPathW(const char16_t* path, const char16_t* baseDir, char16_t* dest, std::size_t destBytes) {
    if (!dest || destBytes < sizeof(char16_t)) return -1;
    const std::u16string_view base(baseDir ? baseDir : u"", Length(baseDir));
    // With no path the result is the base itself, copied through CopyBounded and cut to fit
    // instead of refused.
    if (!path) {
        CopyBounded(dest, destBytes, base);
        return 0;
    }
    const std::u16string_view p(path, Length(path));
    // A base such as "/home/me" counts as POSIX; "//srv" or "/\\srv" does not, since two leading
    // separators make a network path.
    const bool baseIsPosix = !base.empty() && base[0] == u'/' && !(base.size() >= 2 && IsSep(base[1]));
    const bool baseHasDrive = base.size() >= 2 && base[1] == u':';

    std::u16string out;
    std::size_t rootLength = 0;  // ".." never cuts into the root
    char16_t sep = u'\\';
    std::size_t i = 0;
    std::size_t drive = 0;
    while (drive < p.size() && IsAsciiAlnum(p[drive])) ++drive;
    // Network path: "\\\\srv\\share" yields "\\" here, and the first component then adds the
    // second separator, giving "\\\\srv\\share".
    if (p.size() >= 2 && IsSep(p[0]) && p[0] == p[1]) {
        out = u"\\";  // the first component's separator makes the second
        i = 2;
    } else if (drive > 0 && drive < p.size() && p[drive] == u':') {
        out.assign(p.substr(0, drive + 1));
        i = drive + 1;
        if (i < p.size() && IsSep(p[i])) ++i;
    } else if (!p.empty() && IsSep(p[0])) {
        // A path with one leading separator takes the drive (the first two units) of a non-POSIX
        // base, or starts at '/' under a POSIX base.
        if (baseHasDrive || !baseIsPosix) {
            out.assign(base.substr(0, base.size() < 2 ? base.size() : 2));
        } else {
            out = u"/";
            rootLength = 1;
            sep = u'/';
        }
        i = 1;
    } else {
        // Relative path: starts from the whole base with trailing separators trimmed, but never
        // below rootLength, so a POSIX base "/" stays "/".
        out.assign(base);
        if (baseIsPosix) {
            rootLength = 1;
            sep = u'/';
        }
        while (out.size() > rootLength && IsSep(out.back())) out.pop_back();
    }

    while (i < p.size()) {
        std::size_t j = i;
        while (j < p.size() && !IsSep(p[j])) ++j;
        const std::u16string_view c = p.substr(i, j - i);
        i = j + 1;
        // Empty components (doubled or trailing separators) and "." add nothing.
        if (c.empty() || c == u".") continue;
        // Removes the last name with its separator: with rootLength 1, "/home/me" becomes "/home",
        // then "/", and a further ".." leaves "/".
        if (c == u"..") {
            std::size_t k = out.size();
            while (k > rootLength && !IsSep(out[k - 1]) && out[k - 1] != u':') --k;
            // The separator goes with the name; a colon or the root stays.
            if (k > rootLength && IsSep(out[k - 1])) --k;
            out.resize(k);
            continue;
        }
        // No separator right after the POSIX root, so "/" plus "a" is "/a", not "//a".
        if (!out.empty() && !(rootLength && out.size() == rootLength)) out += sep;
        out += c;
    }
    // Needs room for the terminator: a 5-unit result needs 12 bytes, and 10 bytes make this fail
    // with an empty output.
    if ((out.size() + 1) * sizeof(char16_t) > destBytes) {
        // A cut path would name another file.
        dest[0] = 0;
        return -1;
    }
    CopyBounded(dest, destBytes, out);
    return 0;
}

// Wraps ConvertFullPathW for texts in the current char code: both inputs are widened, joined in
// UTF-16 and narrowed back.
int ConvertFullPath(const char* path, char* dest, std::size_t destBytes, const char* baseDir) {
    if (!dest || destBytes == 0) return -1;
    const CHARCODE_FORMAT narrow = CurrentCharCode();
    const CHARCODE_FORMAT wide = CurrentWideCharCode();
    // Buffers are sized from the texts themselves, not by a size query (the
    // general conversion answers a query without room with 0): a narrow
    // byte never becomes more than one UTF-16 unit, and a unit never more
    // than three bytes (a pair of them four).
    auto widen = [&](const char* s) {
        std::u16string w(std::strlen(s) + 1, u'\0');
        ConvertCharcodeString(s, -1, narrow, w.data(), w.size() * sizeof(char16_t), wide);
        // Trims the sized buffer down to what the conversion wrote.
        w.resize(Length(w.c_str()));
        return w;
    };
    const std::u16string wpath = path ? widen(path) : std::u16string();
    const std::u16string wbase = baseDir ? widen(baseDir) : std::u16string();
    // Room for both inputs plus a current-directory-sized base of 1536 units and slack, since a
    // null baseDir pulls in the stream table's directory.
    std::u16string wout(wpath.size() + wbase.size() + 3072 / 2 + 16, u'\0');
    if (ConvertFullPathW(path ? wpath.c_str() : nullptr, wout.data(), wout.size() * sizeof(char16_t),
                         baseDir ? wbase.c_str() : nullptr) != 0) {
        dest[0] = 0;
        return -1;
    }
    const std::size_t units = Length(wout.c_str());
    std::string out(units * 3 + 4, '\0');
    const int written = ConvertCharcodeString(wout.c_str(), -1, wide, out.data(), out.size(), narrow);
    // A cut path would name another file.
    const std::size_t need = written > 0 ? std::strlen(out.c_str()) + 1 : 0;
    if (need == 0 || need > destBytes) {
        dest[0] = 0;
        return -1;
    }
    std::memcpy(dest, out.c_str(), need);
    return 0;
}

// Cuts at the last separator or colon: "C:\\a\\b.txt" gives "b.txt" and "C:\\a", "C:b" gives "b"
// and "C", and a path with neither gives the whole path and an empty folder. A null output is
// skipped; the result is always 0.
int SplitPathFileAndDirW(const char16_t* path, char16_t* fileName, std::size_t fileNameBytes, char16_t* dirPath,
                         std::size_t dirPathBytes) {
    const std::u16string_view p(path ? path : u"", Length(path));
    std::size_t cut = std::u16string_view::npos;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (IsSep(p[i]) || p[i] == u':') cut = i;
    if (cut == std::u16string_view::npos) {
        CopyBounded(fileName, fileNameBytes, p);
        CopyBounded(dirPath, dirPathBytes, u"");
    } else {
        CopyBounded(fileName, fileNameBytes, p.substr(cut + 1));
        CopyBounded(dirPath, dirPathBytes, p.substr(0, cut));
    }
    return 0;
}

int SplitFileNameAndExtW(const char16_t* path, char16_t* name, std::size_t nameBytes, char16_t* ext,
                         std::size_t extBytes) {
    char16_t file[2048];
    // Only the file part counts, so dots in folder names are ignored.
    SplitPathFileAndDirW(path, file, sizeof file, nullptr, 0);
    const std::u16string_view f(file, Length(file));
    // The last dot splits: "a.tar.gz" gives "a.tar" and "gz", ".rc" gives an empty name, and no
    // dot gives an empty extension.
    const std::size_t dot = f.rfind(u'.');
    std::u16string_view n = dot == std::u16string_view::npos ? f : f.substr(0, dot);
    std::u16string_view e = dot == std::u16string_view::npos ? std::u16string_view() : f.substr(dot + 1);
    if (n.size() > 127) n = n.substr(0, 127);
    if (e.size() > 127) e = e.substr(0, 127);
    CopyBounded(name, nameBytes, n);
    CopyBounded(ext, extBytes, e);
    return 0;
}

int SetCurrentDirectoryWide(const char16_t* path) {
    if (!path) return -1;
    return CallSetCurrentDirectoryW(path) ? 0 : -1;
}

// Answers through a 1024-unit buffer; an error (0) or a directory too long for it (n of 1024 or
// more) gives an empty text. Returns `buffer` in every case.
char16_t* GetCurrentDirectoryWide(char16_t* buffer, std::size_t bufferBytes) {
    char16_t current[1024];
    const host::DWORD n = CallGetCurrentDirectoryW(1024, current);
    if (n == 0 || n >= 1024) current[0] = 0;
    CopyBounded(buffer, bufferBytes, std::u16string_view(current, Length(current)));
    return buffer;
}

}  // namespace VuDav
