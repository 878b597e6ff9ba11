// Walks an open archive the way its readers do: every directory row, every
// member loaded whole and streamed, a search of each directory.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "vudav/file/archive.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/archive_stream.h"

namespace fuzz {

inline void WalkArchiveDirectory(VuDav::VDA_ARCHIVE* a, std::uint64_t offset, const std::string& path, int depth,
                                 std::set<std::uint64_t>& seen) {
    if (depth > 16 || !seen.insert(offset).second) return;
    VuDav::VDA_DIRECTORY_ENTRY dir{};
    if (VuDav::GetArchiveDirectoryEntry(a, offset, &dir) != 0) return;
    const bool byteNames = VuDav::GetCharcodeUnitSize(a->CodePage) == 1;
    for (std::uint64_t i = 0; i < dir.FileCount && i < 4096; ++i) {
        const VuDav::VDA_FILE_ENTRY* e = VuDav::GetArchiveFileEntry(a, dir.FirstFileOffset + i * 72);
        if (e == nullptr) break;
        const char* name = VuDav::GetArchiveEntryName(a, e);
        const std::string full = byteNames && name ? (path.empty() ? std::string(name) : path + "\\" + name) : std::string();
        if (e->Attributes & VuDav::kArchiveAttributeDirectory) {
            WalkArchiveDirectory(a, e->DataOffset, full, depth + 1, seen);
            continue;
        }
        // Loaded whole, as a packed member is when opened.
        if (e->DataSize <= (1u << 22)) {
            std::vector<std::uint8_t> out(static_cast<std::size_t>(e->DataSize));
            VuDav::LoadArchiveMember(a, e, offset, out.data(), out.size());
        }
        // Streamed through the member stream, in odd-sized pieces.
        if (!full.empty()) {
            VuDav::VDA_STREAM s{};
            if (VuDav::InitializeArchiveStream(&s, a, full.c_str(), 0) == 0) {
                std::uint8_t buffer[1000];
                for (int n = 0; n < 64 && VuDav::ReadArchiveStream(&s, buffer, sizeof buffer) > 0; ++n) {
                }
                VuDav::SeekArchiveStream(&s, -3, 2);
                VuDav::ReadArchiveStream(&s, buffer, 7);
                VuDav::TerminateArchiveStream(&s);
            }
        }
    }
}

// An ASCII text in the archive's code page, ending in a whole zero unit.
inline std::string InCodePage(const VuDav::VDA_ARCHIVE* a, const char* ascii) {
    std::string out;
    for (const char* p = ascii; *p; ++p) {
        char unit[8] = {};
        const int n = VuDav::PutCharCode(static_cast<unsigned char>(*p), a->CodePage, unit);
        out.append(unit, static_cast<std::size_t>(n > 0 ? n : 0));
    }
    out.append(4, '\0');
    return out;
}

inline void WalkArchive(VuDav::VDA_ARCHIVE* a) {
    std::set<std::uint64_t> seen;
    WalkArchiveDirectory(a, 0, "", 0, seen);
    // A search of the root with a wildcard, and a lookup by a name.
    VuDav::ARCHIVE_FIND_STATE state{};
    VuDav::FILE_INFOW info{};
    const std::string all = InCodePage(a, "*");
    if (VuDav::ArchiveFindFirst(a, all.c_str(), &state, &info) == 0) {
        for (int n = 0; n < 4096 && VuDav::ArchiveFindNextEntry(a, &state, &info) == 0; ++n) {
        }
    }
    VuDav::ArchiveFindClose(&state);
    std::uint64_t dir = 0;
    VuDav::FindArchiveFileEntry(a, InCodePage(a, "a\\b.txt").c_str(), &dir);
    VuDav::ChangeArchiveDirectory(a, InCodePage(a, "a").c_str(), 1, nullptr);
}

}  // namespace fuzz
