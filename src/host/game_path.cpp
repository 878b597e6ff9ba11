/*
 * Checks a file name supplied by the game and rewrites it as a path relative to the game folder,
 * with its parts joined by backslashes. Names that are empty, rooted, network, drive-qualified,
 * hold control characters or contain ".." are refused with an error code. The UTF-8 entry converts
 * through UTF-16, and GamePathErrorText gives a message for each code.
 */
#include "host/game_path.h"

#include "host/utf.h"

namespace host {
namespace {

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

GamePathError ResolveGamePath(std::u16string_view name, std::u16string& relative) {
    relative.clear();
    // The two-separator test runs before the one-separator test, so "\\server\x" reports Network
    // and not Absolute.
    if (name.size() >= 2 && IsSep(name[0]) && IsSep(name[1])) return GamePathError::Network;
    if (!name.empty() && IsSep(name[0])) return GamePathError::Absolute;
    for (char16_t c : name) {
        if (c < 0x20) return GamePathError::BadCharacter;
        if (c == u':') return GamePathError::Drive;
    }
    std::u16string out;
    std::size_t i = 0;
    // The `<=` lets the part after the last separator be taken. "a/./b//c" gives the parts "a",
    // ".", "b", "", "c" and the result "a\b\c".
    while (i <= name.size()) {
        std::size_t j = i;
        while (j < name.size() && !IsSep(name[j])) ++j;
        const std::u16string_view c = name.substr(i, j - i);
        // ".." is refused wherever it stands, even in "a/../b", rather than being folded away.
        if (c == u"..") return GamePathError::ParentStep;
        if (!c.empty() && c != u".") {
            if (!out.empty()) out += u'\\';
            out += c;
        }
        i = j + 1;
    }
    // Reached for names such as "." or "./.", whose parts are all dropped.
    if (out.empty()) return GamePathError::Empty;
    relative = std::move(out);
    return GamePathError::None;
}

GamePathError ResolveGamePathUtf8(std::string_view name, std::string& relative) {
    std::u16string r;
    const GamePathError e = ResolveGamePath(Utf8ToUtf16(name), r);
    // On any error the caller gets an empty string.
    relative = e == GamePathError::None ? Utf16ToUtf8(r) : std::string();
    return e;
}

const char* GamePathErrorText(GamePathError error) {
    switch (error) {
        case GamePathError::None: return "ok";
        case GamePathError::Empty: return "the file name is empty";
        case GamePathError::Absolute: return "absolute paths are not allowed: names are taken from the game folder";
        case GamePathError::Network: return "network paths are not allowed: names are taken from the game folder";
        case GamePathError::Drive: return "drive letters and ':' are not allowed: names are taken from the game folder";
        case GamePathError::ParentStep: return "\"..\" is not allowed: a name may not leave the game folder";
        case GamePathError::BadCharacter: return "the file name holds a control character";
    }
    // Only reached for values outside the listed enumerators.
    return "invalid file name";
}

}  // namespace host
