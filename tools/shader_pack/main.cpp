// shader_pack MANIFEST OUT.cpp SYMBOL NAMESPACE [HEADER]
// Packs the GLSL sources a manifest lists (shader_pack.h tells the forms)
// and writes the stored text as C++; the file is left alone when its text
// would not change. Exit code 1 with the reason for anything refused.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shader_pack.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so line endings reach the parsers unchanged; false only
// when the file cannot be opened.
bool ReadText(const fs::path& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// Returns 1 so that main can return the call directly after the reason is printed.
int Refuse(const std::string& what) {
    std::fprintf(stderr, "shader_pack: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 2, apart from the 1 of a refused input.
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr, "usage: %s MANIFEST OUT.cpp SYMBOL NAMESPACE [HEADER]\n", argv[0]);
        return 2;
    }
    const fs::path manifestPath = argv[1];
    std::string text, error;
    if (!ReadText(manifestPath, &text)) return Refuse("cannot read " + manifestPath.string());
    shader_pack::Pack pack;
    if (!shader_pack::ParseManifest(text, &pack, &error)) return Refuse(manifestPath.string() + ": " + error);
    std::vector<std::vector<std::uint8_t>> descriptors;
    for (std::size_t i = 0; i < pack.sources.size(); ++i) {
        const std::string& source = pack.sources[i];
        // An absent table entry keeps an empty descriptor in its place, so descriptors stay
        // aligned with pack.sources and BuildPack writes size 0 for it.
        if (source.empty()) {
            descriptors.emplace_back();
            continue;
        }
        // Source paths are taken relative to the manifest's directory.
        const fs::path path = manifestPath.parent_path() / source;
        std::string raw, glsl;
        if (!ReadText(path, &raw)) return Refuse("cannot read " + path.string());
        const auto read = [](const std::string& p, std::string* text) { return ReadText(p, text); };
        if (!shader_pack::ExpandIncludes(raw, path.generic_string(), read, &glsl, &error)) return Refuse(error);
        host::gl::ShaderDescriptor d;
        // Compacting keeps the leading header lines, so the @ headers still parse after it.
        if (pack.compact) glsl = shader_pack::CompactSource(glsl);
        // pack.defines is indexed like pack.sources, so entry i gets its own #define lines and @if
        // conditions.
        if (!shader_pack::ParseSourceWithDefines(glsl, pack.defines[i], &d, &error))
            return Refuse(path.string() + ": " + error);
        descriptors.push_back(host::gl::SerializeShaderDescriptor(d));
    }
    const auto bytes = shader_pack::BuildPack(pack, descriptors, &error);
    if (bytes.empty()) return Refuse(manifestPath.string() + ": " + error);
    const std::string cpp = shader_pack::GenerateCpp(bytes, argv[3], argv[4], manifestPath.filename().string(),
                                                     argc == 6 ? argv[5] : "");
    std::string old;
    // When the file already holds exactly this text it is not rewritten, so its modification time
    // stays as it was.
    if (ReadText(argv[2], &old) && old == cpp) return 0;
    std::ofstream out(argv[2], std::ios::binary);
    if (!(out << cpp)) return Refuse(std::string("cannot write ") + argv[2]);
    return 0;
}
