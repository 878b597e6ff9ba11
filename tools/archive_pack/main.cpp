// archive_pack: packs a folder into an archive of the library's format.
//
//   archive_pack [options] SOURCE_DIR OUTPUT_FILE
//     --key TEXT       key string (default: the library's default key string)
//     --no-key         write the archive without keying
//     --plain-header   store the header block unpacked
//     --span KIB       Huffman span in KiB, 0-255 (255, the default: whole members)
//     --pack MODE      none | lz | huffman | both | smallest (default)
//     --codepage N     code page the names are written in (default 932)
//     --generation W   the generation word (0, 300 or 314) in the header, and
//                      the archive keyed with that generation's key text, as
//                      the player reads it (a --key given after it wins)
//
// Names on disk are UTF-8; they are converted to the chosen code page, and a
// name that cannot be written in it stops the run.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/archive_generation.h"
#include "vudav/base/charcode.h"
#include "writers/archive_writer.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: archive_pack [--key TEXT | --no-key] [--plain-header] [--span KIB]\n"
                 "                    [--pack none|lz|huffman|both|smallest] [--codepage N] [--generation 0|300|314]\n"
                 "                    SOURCE_DIR OUTPUT_FILE\n");
    return 2;
}

// UTF-8 to the code page; false when a character has no place there.
bool ConvertName(const std::string& utf8, int codePage, std::string* out) {
    if (codePage == VuDav::CHARCODE_UTF8) {
        *out = utf8;
        return true;
    }
    std::vector<char> buffer(utf8.size() * 4 + 8);
    if (VuDav::ConvertCharcodeString(utf8.c_str(), -1, VuDav::CHARCODE_UTF8, buffer.data(), buffer.size(), codePage) <= 0)
        return false;
    const int unit = std::max(1, VuDav::GetCharcodeUnitSize(codePage));
    std::size_t length = 0;
    while (true) {  // up to the terminator unit
        bool zero = true;
        for (int i = 0; i < unit; ++i) zero = zero && buffer[length + static_cast<std::size_t>(i)] == 0;
        if (zero) break;
        length += static_cast<std::size_t>(unit);
    }
    out->assign(buffer.data(), length);
    // The name's length is given in units: a std::string ends in one zero
    // byte, not the whole zero unit a UTF-16 or UTF-32 text needs.
    std::vector<char> back(utf8.size() + 8);
    VuDav::ConvertCharcodeString(out->data(), static_cast<int>(length / static_cast<std::size_t>(unit)), codePage,
                                 back.data(), back.size(), VuDav::CHARCODE_UTF8);
    return utf8 == back.data();
}

writers::ArchiveEntryTimes TimesOf(const fs::path& path) {
    struct stat st {};
    writers::ArchiveEntryTimes t;
    if (stat(path.c_str(), &st) != 0) return t;
    // Windows file times count 100 ns from 1601.
    auto fileTime = [](const timespec& ts) {
        return (static_cast<std::uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<std::uint64_t>(ts.tv_nsec) / 100;
    };
    t.LastWrite = fileTime(st.st_mtim);
    t.LastAccess = fileTime(st.st_atim);
    t.Creation = t.LastWrite;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    writers::ArchiveWriterOptions options;
    writers::ArchivePacking packing = writers::ArchivePacking::Smallest;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--key") {
            const char* v = value();
            if (v == nullptr) return Usage();
            options.KeyString = v;
        } else if (arg == "--no-key") {
            options.Keyed = false;
        } else if (arg == "--plain-header") {
            options.PackHeader = false;
        } else if (arg == "--span") {
            const char* v = value();
            if (v == nullptr) return Usage();
            const int span = std::atoi(v);
            if (span < 0 || span > 255) return Usage();
            options.HuffmanSpanKiB = static_cast<std::uint8_t>(span);
        } else if (arg == "--pack") {
            const char* v = value();
            if (v == nullptr) return Usage();
            const std::string mode = v;
            if (mode == "none") packing = writers::ArchivePacking::None;
            else if (mode == "lz") packing = writers::ArchivePacking::Lz;
            else if (mode == "huffman") packing = writers::ArchivePacking::Huffman;
            else if (mode == "both") packing = writers::ArchivePacking::LzHuffman;
            else if (mode == "smallest") packing = writers::ArchivePacking::Smallest;
            else return Usage();
        } else if (arg == "--codepage") {
            const char* v = value();
            if (v == nullptr) return Usage();
            options.CodePage = static_cast<std::uint32_t>(std::atoi(v));
            if (VuDav::GetCharcodeUnitSize(static_cast<int>(options.CodePage)) < 0) return Usage();
        } else if (arg == "--generation") {
            const char* v = value();
            if (v == nullptr) return Usage();
            const int generation = runtime::ArchiveGenerationOfWord(static_cast<std::uint16_t>(std::atoi(v)));
            if (generation < 0 || std::string(v) != std::to_string(runtime::ArchiveGenerationWord(generation)))
                return Usage();
            options.GenerationWord = runtime::ArchiveGenerationWord(generation);
            options.KeyString = runtime::ArchiveGenerationKeyText(generation);
        } else if (arg.starts_with("--")) {
            return Usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return Usage();
    const fs::path source = positional[0];
    const fs::path output = positional[1];
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        std::fprintf(stderr, "archive_pack: %s is not a folder\n", source.c_str());
        return 1;
    }
    const fs::path outputFull = fs::weakly_canonical(output, ec);

    // Sorted, so the same folder always gives the same archive.
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        entries.push_back(it->path());
    }
    if (ec) {
        std::fprintf(stderr, "archive_pack: cannot read %s: %s\n", source.c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(entries.begin(), entries.end());

    writers::ArchiveWriter writer(options);
    const int codePage = static_cast<int>(options.CodePage);
    for (const fs::path& p : entries) {
        if (fs::weakly_canonical(p, ec) == outputFull) continue;  // an output inside the folder
        std::string relative = fs::relative(p, source).generic_string();
        std::replace(relative.begin(), relative.end(), '/', '\\');
        std::string name;
        if (!ConvertName(relative, codePage, &name)) {
            std::fprintf(stderr, "archive_pack: %s cannot be named in code page %d\n", relative.c_str(), codePage);
            return 1;
        }
        bool ok;
        if (fs::is_directory(p, ec)) {
            ok = writer.AddDirectory(name, TimesOf(p));
        } else {
            std::ifstream in(p, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "archive_pack: cannot read %s\n", p.c_str());
                return 1;
            }
            ok = writer.AddFile(name, bytes.data(), bytes.size(), packing, TimesOf(p));
        }
        if (!ok) {
            std::fprintf(stderr, "archive_pack: %s clashes with another name\n", relative.c_str());
            return 1;
        }
    }
    const std::vector<std::uint8_t> archive = writer.Build();
    if (archive.empty()) {
        std::fprintf(stderr, "archive_pack: a file is too large for an archive\n");
        return 1;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "archive_pack: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
