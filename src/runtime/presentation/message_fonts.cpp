/*
 * Keeps the message fonts. ChooseDefaultFonts picks the default face from the game's font set and
 * the installed fonts and fills the four family faces; GetMessageFontHandle creates library font
 * handles on demand and keeps them in lists keyed by family, edge size and type set, indexed by
 * size; ClearMessageFontCache deletes all library fonts and zeroes those lists. Every library call
 * goes through a replaceable function table, and a generation counter rises on each clear and each
 * change that can make an old handle name a different font.
 */
#include "runtime/presentation/message_fonts.h"

#include <algorithm>
#include <cstddef>

#include "runtime/core/font_requests.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/game_basic.h"
#include "runtime/state/screen_state.h"
#include "vudav/font/font.h"

namespace runtime {

Message_FontCache MessageFontCache;

namespace {

// Registers the cache as a named global object.
const GlobalObjectRegistration kRegistered[] = {
    {"MessageFontCache", MessageFontCache},
};

constexpr int kUtf8Charset = 7;
constexpr int kSizesPresized = 200;
// GetMessageFontHandle clears everything once more than 100 creations have happened since the last
// clear.
constexpr int kCreationsBeforeClear = 100;
constexpr int kGlyphCacheChars = 170;

// Adapts the library's creation call to the table's six-argument shape, fixing the remaining
// arguments.
int LibraryCreate(const char* face, int size, int thickness, int fontType, int charset, int edgeSize) {
    return VuDav::CreateFontHandle(face, size, thickness, fontType, charset, edgeSize, 0, -1);
}

const MessageFontLibrary kLibrary = {
    VuDav::CheckFontNameInstalled, LibraryCreate,           VuDav::DeleteAllFontHandles,  VuDav::SetFontCacheCharCount,
    VuDav::SetDefaultFontFace,     VuDav::SetDefaultFontSize, VuDav::SetDefaultFontThickness,
};
const MessageFontLibrary* library = &kLibrary;
std::uint64_t fontGeneration = 0;

// The request of the lower floors reaches the real clear once this file is
// part of the program.
const bool kHookInstalled = (SetFontCacheClearHook(&ClearMessageFontCache), true);

std::string ConfiguredFace(int family) {
    // Families 0..3 read game text entries 3..6; a missing entry gives an empty face.
    const std::size_t index = static_cast<std::size_t>(3 + family);
    return index < GameBasic.texts.size() ? GameBasic.texts[index] : std::string();
}

}  // namespace

void SetMessageFontLibrary(const MessageFontLibrary* replacement) {
    library = replacement != nullptr ? replacement : &kLibrary;
    // Switching tables counts as a generation change, as existing handles came from the old table.
    ++fontGeneration;
}

std::uint64_t MessageFontGeneration() { return fontGeneration; }

std::vector<std::string> FontSetFaces(int fontSet) {
    // Sets 0 and 1, and negative values, share the first list.
    int set = fontSet % 100;
    if (set <= 1) return {"Meiryo", "MS UI Gothic"};
    switch (set) {
    case 2: return {"Malgun Gothic", "Batang", "Gulim", "Malgun Gothic"};
    case 3: return {"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體", "Microsoft JhengHei"};
    case 4:
        return {"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体", "SimSun", "宋体", "SimSun-ExtB", "中易宋体",
                "Microsoft YaHei"};
    case 5: return {"Arial", "Segoe UI", "Times New Roman", "MS Serif", "System", "Arial"};
    case 6:
    case 7: return {"Segoe UI", "Times New Roman", "MS Serif", "Arial"};
    default: return {};
    }
}

void ClearMessageFontCache() {
    ++fontGeneration;
    library->deleteAllFontHandles();
    MessageFontCache.createdCount = 0;
    // Ensures exactly 100 lists of 200 zeros each, so sizes below 200 need no growth.
    MessageFontCache.handleLists.resize(100);
    for (std::vector<std::int32_t>& list : MessageFontCache.handleLists) list.assign(kSizesPresized, 0);
}

void ChooseDefaultFonts() {
    NoteShellStep("ChooseDefaultFonts");
    Message_FontCache& cache = MessageFontCache;
    cache.faces.resize(4);
    for (int family = 0; family < 4; ++family) cache.faces[static_cast<std::size_t>(family)] = ConfiguredFace(family);
    ++fontGeneration;
    library->setDefaultFontSize(10);
    library->setDefaultFontThickness(5);

    const std::vector<std::string> tried = FontSetFaces(GameByteSetting(17));
    if (!tried.empty()) {
        std::size_t chosen = 0;
        while (chosen + 1 < tried.size() && library->checkFontNameInstalled(tried[chosen].c_str(), -1) == 0) ++chosen;
        cache.defaultFace = tried[chosen];
    }
    cache.drawCharCode = 65001;
    GameScreenState.currentFontFace = cache.defaultFace;
    library->setDefaultFontFace(cache.defaultFace.c_str(), kUtf8Charset);
    for (int family = 0; family < 4; ++family) {
        std::string& face = cache.faces[static_cast<std::size_t>(family)];
        // Empty configured faces take the default face just chosen.
        if (face.empty()) face = cache.defaultFace;
        cache.charsets[family] = kUtf8Charset;
    }
    // Drops any handle made under the earlier settings.
    ClearMessageFontCache();

    cache.textScalePercent = 100;
    // Byte setting 14 picks the type pair: 0 gives 34/35 with type set 1, 1 gives 0/1 with type
    // set 0, 2 gives 0/1 at 200% scale keeping the type set; other values keep the previous
    // choice.
    switch (GameByteSetting(14)) {
    case 0: cache.plainType = 34, cache.edgeType = 35, cache.typeSet = 1; break;
    case 1: cache.plainType = 0, cache.edgeType = 1, cache.typeSet = 0; break;
    case 2: cache.plainType = 0, cache.edgeType = 1, cache.textScalePercent = 200; break;
    default: break;
    }
}

std::int32_t GetMessageFontHandle(int family, int size, int thickness, int edgeSize, int typeSet) {
    Message_FontCache& cache = MessageFontCache;
    library->setFontCacheCharCount(kGlyphCacheChars);
    int plain = cache.plainType, edged = cache.edgeType, half = cache.typeSet;
    if (typeSet == 0) plain = 0, edged = 1, half = 0;
    else if (typeSet == 1) plain = 34, edged = 35, half = 1;
    // Clearing before the lookup keeps the list reference below valid for the first attempt.
    if (cache.createdCount > kCreationsBeforeClear) ClearMessageFontCache();

    family = std::clamp(family, 0, 4);
    edgeSize = std::clamp(edgeSize, 0, 9);
    half = std::clamp(half, 0, 1);
    size = std::max(size, 0);
    // List number 20 x family + 2 x edge size + type set: family 1, edge 2, type set 1 gives 25;
    // the largest, 4, 9, 1, gives 99 of the 100 lists.
    std::vector<std::int32_t>& list = cache.handleLists[static_cast<std::size_t>(20 * family + 2 * edgeSize + half)];
    if (static_cast<std::size_t>(size) >= list.size()) list.resize(static_cast<std::size_t>(size) + 1, 0);
    std::int32_t& entry = list[static_cast<std::size_t>(size)];
    if (entry != 0) return entry;

    // Family 4 is the text input's, which has a face of its own in the screen
    // state and the charset of the others.
    auto face = [&]() -> std::string& {
        return family == 4 ? GameScreenState.currentFontFace : cache.faces[static_cast<std::size_t>(family)];
    };
    // Family 4 uses family 3's charset.
    const int charset = cache.charsets[std::min(family, 3)];
    const int fontType = edgeSize == 0 ? plain : edged;
    auto create = [&] { return library->createFontHandle(face().c_str(), size, thickness, fontType, charset, edgeSize); };
    std::int32_t handle = create();
    // A failed creation is retried once after clearing every font, then, after an error window,
    // with the default face, which also replaces the family's face for later calls.
    if (handle <= 0) {
        ClearMessageFontCache();
        handle = create();
        if (handle <= 0) {
            ShowErrorWindow(false, face(), "This font was not generable.", "");
            face() = cache.defaultFace;
            handle = create();
        }
    }
    // The clears above emptied the lists: the entry is looked up again.
    std::vector<std::int32_t>& stored = cache.handleLists[static_cast<std::size_t>(20 * family + 2 * edgeSize + half)];
    if (static_cast<std::size_t>(size) >= stored.size()) stored.resize(static_cast<std::size_t>(size) + 1, 0);
    stored[static_cast<std::size_t>(size)] = handle;
    ++cache.createdCount;
    return handle;
}

bool RebuildFontsAfterLoad(int family, const std::string& face) {
    Game_ScreenState& screen = GameScreenState;
    // Families outside 0..4 change nothing but still report true.
    if (family < 0 || family > 4) return true;
    const std::size_t k = static_cast<std::size_t>(family);
    if (screen.fontFaces.size() <= k) screen.fontFaces.resize(k + 1);
    if (screen.fontHandles.size() <= k) screen.fontHandles.resize(k + 1, 0);
    screen.fontFaces[k] = face;
    Message_FontCache& cache = MessageFontCache;
    // An installed face (checked with the UTF-8 charset) is marked 1 and takes effect; otherwise
    // -1 is marked and the family falls back to its configured face or the default.
    if (!face.empty() && library->checkFontNameInstalled(face.c_str(), kUtf8Charset) != 0) {
        screen.fontHandles[k] = 1;
        if (family < 4) cache.faces[k] = face;
        else screen.currentFontFace = face;
    } else {
        screen.fontHandles[k] = -1;
        if (family < 4) {
            const std::string configured = ConfiguredFace(family);
            cache.faces[k] = configured.empty() ? cache.defaultFace : configured;
        } else {
            screen.currentFontFace = cache.defaultFace;
        }
    }
    // An empty face is marked 0 rather than -1.
    if (face.empty()) screen.fontHandles[k] = 0;
    // The next lookup then creates handles with the new faces.
    ClearMessageFontCache();
    return true;
}

}  // namespace runtime
