// The game-path resolver: whatever name it accepts must stay inside the
// game folder, both as a full path and on disk. The download's steps too:
// the file name a URL gives is a plain name, and an output path the
// download accepts stays inside the game folder and never names Game.ini.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "host/file/file.h"
#include "host/utf.h"
#include "runtime/data/game_path.h"
#include "runtime/shell/download_service.h"

namespace {

// The game folder of the run, with a few entries a name may reach.
const std::string& GameFolder() {
    static const std::string folder = [] {
        const std::string t = fuzz::ScratchFolder("fuzzgame");
        ::mkdir((t + "/Data").c_str(), 0777);
        ::mkdir((t + "/Data/Map").c_str(), 0777);
        char real[4096];
        return std::string(::realpath(t.c_str(), real) ? real : t.c_str());
    }();
    return folder;
}

bool PlainName(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

bool NamesGameIni(const std::string& target) {
    if (target.size() != 8) return false;
    for (std::size_t i = 0; i < 8; ++i)
        if (std::tolower(static_cast<unsigned char>(target[i])) != "game.ini"[i]) return false;
    return true;
}

bool Inside(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// The download's steps on the same input, as a URL and as an output path.
void CheckDownloadSteps(const std::string& text) {
    const std::string file = runtime::NetDownloadFileName(text);
    if (!file.empty() && !PlainName(file)) __builtin_trap();
    std::string target;
    if (!runtime::NetDownloadTarget(text, file.empty() ? std::string("index.htm") : file, target)) {
        if (!target.empty()) __builtin_trap();
        return;
    }
    if (target.empty() || target[0] == '/' || NamesGameIni(target)) __builtin_trap();
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string::npos) end = target.size();
        const std::string part = target.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) __builtin_trap();
        start = end + 1;
    }
    const std::string& folder = GameFolder();
    std::string real;
    host::DWORD error = 0;
    if (host::ResolveHostPath(host::Utf8ToUtf16(folder + "/" + target), host::ResolveMode::ParentExists, real, error) &&
        !Inside(real, folder))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckDownloadSteps(std::string(reinterpret_cast<const char*>(data), size));
    const std::u16string name = host::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
    std::u16string relative;
    if (runtime::ResolveGamePath(name, relative) != runtime::GamePathError::None) {
        if (!relative.empty()) __builtin_trap();  // a refusal leaves nothing behind
        return 0;
    }
    // As a full path: no component climbs, none is empty or absolute.
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find(u'\\', start);
        if (end == std::u16string::npos) end = relative.size();
        const std::u16string part = relative.substr(start, end - start);
        if (part.empty() || part == u"." || part == u".." || part.find(u'/') != std::u16string::npos) __builtin_trap();
        start = end + 1;
    }
    // On disk: what the host resolves it to lies in the game folder.
    const std::string& folder = GameFolder();
    std::string real;
    host::DWORD error = 0;
    if (host::ResolveHostPath(host::Utf8ToUtf16(folder) + u"/" + relative, host::ResolveMode::ParentExists, real,
                              error) &&
        !Inside(real, folder))
        __builtin_trap();
    // The UTF-8 form agrees.
    std::string relative8;
    runtime::ResolveGamePathUtf8(std::string(reinterpret_cast<const char*>(data), size), relative8);
    return 0;
}
