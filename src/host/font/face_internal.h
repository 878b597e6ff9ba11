// The faces fonts are made from: the installed outline fonts (from
// fontconfig) and the private ones, the matching of requested faces, and
// the one lock every FreeType call is made under.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "host/font/font_types.h"
#include "host/font/kern_table.h"

namespace host::font_internal {

// FreeType's library and faces are not safe across threads: every call
// into FreeType holds this lock.
std::mutex& FreeTypeLock();
FT_Library FreeTypeLibrary();  // under the lock

struct FontFile {
    std::string path;                 // an installed file
    std::vector<std::uint8_t> bytes;  // a private file's contents
};

struct FaceEntry {
    std::shared_ptr<const FontFile> file;
    int index = 0;
    std::vector<std::u16string> families;  // every localized family name
    int weight = 400;
    bool italic = false;
    bool enumerable = true;
    bool isPrivate = false;
    // From the OS/2 table, read on first need.
    bool signatureRead = false;
    DWORD codePages[2] = {};
    DWORD unicodeRanges[4] = {};
};

// Opens a face of the entry (under the lock); null when FreeType refuses it.
FT_Face OpenFace(const FaceEntry& entry);

struct FaceChoice {
    std::shared_ptr<FaceEntry> entry;  // null: no face at all
    bool synthesiseBold = false, synthesiseItalic = false;
};
// The face a request is made with: a private or installed family of that
// name, else the stand-in of the substitution table, else the default face
// of the charset.
FaceChoice MatchFace(std::u16string_view face, int weight, bool italic, int charSet);

// Every enumerable face, private ones first.
std::vector<std::shared_ptr<FaceEntry>> AllFaces();
// Reads the code-page and Unicode-range bits of the entry once.
void ReadSignature(FaceEntry& entry);

// A family-name comparison key: the first 31 units, letter case folded.
std::u16string NameKey(std::u16string_view name);


// Test hook: faces of this family act as if they had no outlines.
void SetNoOutlineFamily(std::u16string_view family);
bool IsNoOutlineFamily(const FaceEntry& entry);

}  // namespace host::font_internal
