// The message fonts: the faces of the four font families that messages
// choose between, and one cache of library font handles keyed by family,
// edge size, type set and size, so each handle is created once. The same
// object keeps the icon graphics and their sizes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

struct Message_FontCache {
    // 100 lists: number 20 x family + 2 x edge size + type set; within a list
    // the index is the font size; 0 where no handle was created yet.
    std::vector<std::vector<std::int32_t>> handleLists = std::vector<std::vector<std::int32_t>>(100);
    std::int32_t plainType = 34;  // font type of edge size 0 from the settings
    std::int32_t edgeType = 35;   // font type of edge sizes 1 and above
    std::int32_t createdCount = 0;
    std::int32_t charsets[4] = {7, 7, 7, 7};
    std::int32_t typeSet = 1;
    std::string defaultFace;
    std::vector<std::string> faces = std::vector<std::string>(4);
    std::vector<std::int32_t> iconHandles;
    std::vector<std::int32_t> iconWidths;
    std::vector<std::int32_t> iconHeights;
    std::int32_t textScalePercent = 100;
    std::int32_t drawCharCode = 65001;
};

extern Message_FontCache MessageFontCache;

// The library calls the cache makes; tests put a recording table in their
// place (null restores the library's).
struct MessageFontLibrary {
    int (*checkFontNameInstalled)(const char* face, int charsetIndex);
    int (*createFontHandle)(const char* face, int size, int thickness, int fontType, int charsetIndex, int edgeSize);
    int (*deleteAllFontHandles)();
    int (*setFontCacheCharCount)(int count);
    int (*setDefaultFontFace)(const char* face, int charsetIndex);
    int (*setDefaultFontSize)(int size);
    int (*setDefaultFontThickness)(int thickness);
};
void SetMessageFontLibrary(const MessageFontLibrary* library);

// The faces tried in order for a font set (byte setting 17 modulo 100); the
// last one is taken unchecked. Empty for sets 8 and above.
std::vector<std::string> FontSetFaces(int fontSet);

// Chooses the faces from the settings and the installed fonts, sets the
// library's default font and empties the cache.
void ChooseDefaultFonts();
// The handle of a message font, created on first use. `typeSet` 0 or 1
// picks that type pair; any other value the settings' pair. Family 4 is the
// text-input face; a negative size counts as 0.
std::int32_t GetMessageFontHandle(int family, int size, int thickness, int edgeSize, int typeSet);
// Deletes every library font and empties the cache (the request of the
// lower floors reaches this through the hook installed here).
void ClearMessageFontCache();
// Counts the events after which a font handle may name another font than
// before: every clear (all library fonts deleted), every change of the
// default font's settings and every change of library table. Creating a
// font leaves the handles made before as they are and counts nothing.
std::uint64_t MessageFontGeneration();
// Applies one face of a loaded save to family `family` (0..3; 4 text
// input), noting whether it is installed; always true.
bool RebuildFontsAfterLoad(int family, const std::string& face);

}  // namespace runtime
