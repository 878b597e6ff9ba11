/*
 * Checks names taken from game data and turns them into paths relative to the game folder.
 * ResolveGamePath checks UTF-16 text and rebuilds the joined form, the UTF-8 variant converts
 * around it, and GamePathErrorText gives each refusal a fixed English line.
 */
#include "runtime/data/game_path.h"

#include "runtime/core/host_services.h"

namespace runtime {

using host::ForEachPathPart;
using host::IsPathSeparator;

GamePathError ResolveGamePath(std::u16string_view name, std::u16string& relative) {
    relative.clear();
    // Network is tested before Absolute, since two leading separators would also match the
    // one-separator test.
    if (name.size() >= 2 && IsPathSeparator(name[0]) && IsPathSeparator(name[1])) return GamePathError::Network;
    if (!name.empty() && IsPathSeparator(name[0])) return GamePathError::Absolute;
    for (char16_t c : name) {
        if (c < 0x20) return GamePathError::BadCharacter;
        if (c == u':') return GamePathError::Drive;
    }
    std::u16string out;
    // Components are rebuilt with '\' between them, dropping empty and "." ones: maps\.\a.map
    // becomes maps\a.map. A ".." is refused, never collapsed against an earlier component.
    const bool noParentStep = ForEachPathPart(name, [&](std::u16string_view c) {
        if (c == u"..") return false;
        if (!c.empty() && c != u".") {
            if (!out.empty()) out += u'\\';
            out += c;
        }
        return true;
    });
    if (!noParentStep) return GamePathError::ParentStep;
    // Reached for "" and names made only of "." steps.
    if (out.empty()) return GamePathError::Empty;
    relative = std::move(out);
    return GamePathError::None;
}

GamePathError ResolveGamePathUtf8(std::string_view name, std::string& relative) {
    std::u16string r;
    const GamePathError e = ResolveGamePath(host::Utf8ToUtf16(name), r);
    relative = e == GamePathError::None ? host::Utf16ToUtf8(r) : std::string();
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
    // Reached only for a value outside the listed enumerators.
    return "invalid file name";
}

}  // namespace runtime
