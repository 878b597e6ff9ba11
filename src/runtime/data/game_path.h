// Names that come from game data, a save or an event command are confined
// to the game folder: every such name passes through ResolveGamePath before
// it reaches the file layer. Absolute paths, drive letters, network paths
// and ".." steps are refused, never followed, so a game cannot read or
// write outside its own folder.
#pragma once
#include <string>
#include <string_view>

namespace runtime {

enum class GamePathError {
    None,
    Empty,         // nothing but separators and "." steps
    Absolute,      // starts with "/" or "\"
    Network,       // starts with two separators ("\\host\share")
    Drive,         // holds ':' (a drive letter such as "C:\x", or a stream name)
    ParentStep,    // holds a ".." component
    BadCharacter,  // holds a control character, which no file name may hold
};

// Checks `name` and gives it back relative to the game folder, components
// joined by '\' with empty and "." components dropped. On refusal `relative`
// is left empty and the error tells why.
GamePathError ResolveGamePath(std::u16string_view name, std::u16string& relative);
// The same over UTF-8 text (the runtime's own texts).
GamePathError ResolveGamePathUtf8(std::string_view name, std::string& relative);
// A one-line English explanation for logs and error reports.
const char* GamePathErrorText(GamePathError error);

}  // namespace runtime

// The resolver lived in the host before it moved to the runtime; callers
// written against those names keep working.
namespace host {
using runtime::GamePathError;
using runtime::GamePathErrorText;
using runtime::ResolveGamePath;
using runtime::ResolveGamePathUtf8;
}  // namespace host
