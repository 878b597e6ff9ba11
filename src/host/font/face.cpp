#include "host/font/face_internal.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>

#include <fontconfig/fontconfig.h>
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include "host/file/file.h"
#include "host/font/font.h"
#include "host/kernel/object.h"
#include "host/testing.h"
#include "host/utf.h"

namespace host::font_internal {

namespace {

// One AddFontResourceExW or AddFontMemResourceEx call; memoryHandle 0 marks a file registration,
// which RemoveFontResourceExW finds by nameKey, while memory ones are found by handle.
struct Registration {
    std::u16string nameKey;  // the file name as registered (folded); empty for memory fonts
    std::uintptr_t memoryHandle = 0;
    std::vector<std::shared_ptr<FaceEntry>> faces;
};

// installedRead turns true once installed has been read; nextMemoryHandle is what the next memory
// registration receives, advancing by 4; noOutlineKey is the NameKey set by SetNoOutlineFamily,
// empty when none is set.
struct Catalogue {
    bool installedRead = false;
    std::vector<std::shared_ptr<FaceEntry>> installed;
    std::vector<Registration> registrations;
    std::uintptr_t nextMemoryHandle = 0x00900010;
    std::u16string noOutlineKey;
};

// Guarded by FreeTypeLock, like every face it lists.
Catalogue& C() {
    // Allocated once and never freed, so it is not destroyed during exit.
    static Catalogue* c = new Catalogue;
    return *c;
}

// The installed outline fonts, as fontconfig lists them (not its best
// match for a pattern, which always answers something).
std::vector<std::shared_ptr<FaceEntry>> ListInstalled() {
    std::vector<std::shared_ptr<FaceEntry>> installed;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return installed;
    FcPattern* pattern = FcPatternCreate();
    // Only outline fonts are asked for; the object set names the properties each listed pattern
    // carries.
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_OUTLINE, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8* file = nullptr;
        // A pattern without a file cannot be opened, so it is skipped.
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
        auto entry = std::make_shared<FaceEntry>();
        auto f = std::make_shared<FontFile>();
        f->path = reinterpret_cast<const char*>(file);
        entry->file = std::move(f);
        int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        entry->index = index & 0xFFFF;  // named instances of variable fonts: their default
        // Converts fontconfig's weight scale to OpenType weights, the scale BestStyle compares.
        entry->weight = FcWeightToOpenType(weight);
        entry->italic = slant != FC_SLANT_ROMAN;
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(p, FC_FAMILY, n, &family) == FcResultMatch; ++n)
            entry->families.push_back(Utf8ToUtf16(reinterpret_cast<const char*>(family)));
        // A face with no family name could never be matched, so it is dropped.
        if (!entry->families.empty()) installed.push_back(std::move(entry));
    }
    if (set != nullptr) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return installed;
}

// The list read ahead on a thread of its own (PrefetchInstalledFonts).
std::mutex g_prefetchMutex;
std::future<std::vector<std::shared_ptr<FaceEntry>>> g_prefetch;

void ReadInstalled() {
    Catalogue& c = C();
    if (c.installedRead) return;
    // Set before reading, so the list is taken only once even when it turns out empty.
    c.installedRead = true;
    std::future<std::vector<std::shared_ptr<FaceEntry>>> ahead;
    {
        std::lock_guard lock(g_prefetchMutex);
        // Moving the future out under the mutex leaves g_prefetch empty, so its result is used
        // once; get waits while the prefetch thread is still listing.
        ahead = std::move(g_prefetch);
    }
    c.installed = ahead.valid() ? ahead.get() : ListInstalled();
}

// Names of the Windows platform's family records (plain and typographic),
// UTF-16 big-endian in the file.
void ReadFamilyNames(FT_Face face, std::vector<std::u16string>& out) {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
        if (name.platform_id != TT_PLATFORM_MICROSOFT || (name.name_id != TT_NAME_ID_FONT_FAMILY && name.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY))
            continue;
        if (name.encoding_id != TT_MS_ID_UNICODE_CS && name.encoding_id != TT_MS_ID_UCS_4 && name.encoding_id != TT_MS_ID_SYMBOL_CS)
            continue;
        std::u16string text;
        // Each pair of bytes is one unit, high byte first: 0x00 0x41 gives "A"; an odd last byte
        // is ignored.
        for (FT_UInt b = 0; b + 1 < name.string_len; b += 2)
            text.push_back(static_cast<char16_t>((name.string[b] << 8) | name.string[b + 1]));
        if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
    }
    // FreeType's own family name comes last, and only when it is not already listed.
    if (face->family_name != nullptr) {
        std::u16string plain = Utf8ToUtf16(face->family_name);
        if (!plain.empty() && std::find(out.begin(), out.end(), plain) == out.end()) out.push_back(std::move(plain));
    }
}

// The scalable faces of a font file's bytes; none when FreeType refuses it.
std::vector<std::shared_ptr<FaceEntry>> ReadPrivateFaces(std::shared_ptr<const FontFile> file, bool enumerable) {
    std::vector<std::shared_ptr<FaceEntry>> faces;
    FT_Face first = nullptr;
    // Face 0 is opened only to learn the face count; bytes FreeType refuses give an empty list.
    if (FT_New_Memory_Face(FreeTypeLibrary(), file->bytes.data(), static_cast<FT_Long>(file->bytes.size()), 0, &first) != 0)
        return faces;
    // A collection's header states its face count; each face needs at least
    // a table directory, so the bytes bound it.
    const FT_Long count = std::min<FT_Long>(first->num_faces, static_cast<FT_Long>(file->bytes.size() / 12));
    FT_Done_Face(first);
    for (FT_Long i = 0; i < count; ++i) {
        FT_Face face = nullptr;
        // FreeType reads the buffer in place, so each entry holds the shared file to keep the
        // bytes alive while the face may be opened.
        if (FT_New_Memory_Face(FreeTypeLibrary(), file->bytes.data(), static_cast<FT_Long>(file->bytes.size()), i, &face) != 0)
            continue;
        if (FT_IS_SCALABLE(face)) {
            auto entry = std::make_shared<FaceEntry>();
            entry->file = file;
            entry->index = static_cast<int>(i);
            entry->isPrivate = true;
            entry->enumerable = enumerable;
            entry->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            // Weight comes from OS/2 usWeightClass when present and non-zero, else 700 for a bold
            // style flag and 400 otherwise.
            entry->weight = os2 != nullptr && os2->usWeightClass != 0 ? os2->usWeightClass
                            : (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
            ReadFamilyNames(face, entry->families);
            // Faces with no family name are left out, so every private entry has at least one
            // family.
            if (!entry->families.empty()) faces.push_back(std::move(entry));
        }
        FT_Done_Face(face);
    }
    return faces;
}

bool HasName(const FaceEntry& e, const std::u16string& key) {
    for (const auto& n : e.families)
        if (NameKey(n) == key) return true;
    return false;
}

// The closest style of a family: italic as asked first, then the nearest
// weight (at equal distance the lighter, as bold is synthesised).
std::shared_ptr<FaceEntry> BestStyle(const std::vector<std::shared_ptr<FaceEntry>>& candidates, int weight, bool italic) {
    std::shared_ptr<FaceEntry> best;
    int bestScore = 0;
    for (const auto& e : candidates) {
        // An italic mismatch costs 10000, outweighing any weight gap; the gap counts double, plus
        // one when the face is heavier. Asking 500, faces of 400 and 600 score 200 and 201, so 400
        // wins; a tie keeps the earlier candidate.
        const int score = (e->italic != italic ? 10000 : 0) + std::abs(e->weight - weight) * 2 + (e->weight > weight ? 1 : 0);
        if (!best || score < bestScore) {
            best = e;
            bestScore = score;
        }
    }
    return best;
}

// Installed fonts are read and consulted only when no private face carries the name.
std::shared_ptr<FaceEntry> FindFamily(const std::u16string& key, int weight, bool italic) {
    std::vector<std::shared_ptr<FaceEntry>> found;
    // Private fonts come before the installed ones.
    for (const auto& r : C().registrations)
        for (const auto& e : r.faces)
            if (HasName(*e, key)) found.push_back(e);
    if (found.empty()) {
        ReadInstalled();
        for (const auto& e : C().installed)
            if (HasName(*e, key)) found.push_back(e);
    }
    return found.empty() ? nullptr : BestStyle(found, weight, italic);
}

// The faces programs ask for and the free fonts that stand in for them, in
// order of preference (Noto CJK where installed, else the small packages).
struct Substitute {
    // face is the requested name; standIns is a null-terminated list that FirstOf tries in order.
    const char16_t* face;
    const char16_t* const* standIns;
};
constexpr const char16_t* kJaGothic[] = {u"IPAGothic", u"Noto Sans CJK JP", u"Noto Sans Mono CJK JP", nullptr};
constexpr const char16_t* kJaPGothic[] = {u"IPAPGothic", u"Noto Sans CJK JP", u"IPAGothic", nullptr};
constexpr const char16_t* kJaMincho[] = {u"IPAMincho", u"Noto Serif CJK JP", u"IPAGothic", nullptr};
constexpr const char16_t* kJaPMincho[] = {u"IPAPMincho", u"Noto Serif CJK JP", u"IPAMincho", nullptr};
constexpr const char16_t* kKoSans[] = {u"Noto Sans CJK KR", u"NanumGothic", nullptr};
constexpr const char16_t* kKoSerif[] = {u"Noto Serif CJK KR", u"NanumMyeongjo", u"NanumGothic", nullptr};
constexpr const char16_t* kTcSans[] = {u"Noto Sans CJK TC", u"WenQuanYi Micro Hei", nullptr};
constexpr const char16_t* kTcSerif[] = {u"Noto Serif CJK TC", u"Noto Sans CJK TC", u"WenQuanYi Micro Hei", nullptr};
constexpr const char16_t* kScSans[] = {u"Noto Sans CJK SC", u"WenQuanYi Micro Hei", nullptr};
constexpr const char16_t* kScSerif[] = {u"Noto Serif CJK SC", u"Noto Sans CJK SC", u"WenQuanYi Micro Hei", nullptr};
constexpr const char16_t* kSans[] = {u"Liberation Sans", u"DejaVu Sans", nullptr};
constexpr const char16_t* kSerif[] = {u"Liberation Serif", u"DejaVu Serif", nullptr};
constexpr const char16_t* kMono[] = {u"Liberation Mono", u"DejaVu Sans Mono", nullptr};

// Compared by NameKey, so letter case and long names follow the same rules as real families; a
// name not listed falls through to the character-set defaults.
constexpr Substitute kSubstitutes[] = {
    {u"ＭＳ ゴシック", kJaGothic}, {u"MS Gothic", kJaGothic}, {u"ＭＳ Ｐゴシック", kJaPGothic}, {u"MS PGothic", kJaPGothic},
    {u"MS UI Gothic", kJaPGothic}, {u"Meiryo", kJaPGothic}, {u"メイリオ", kJaPGothic}, {u"Meiryo UI", kJaPGothic},
    {u"Yu Gothic", kJaPGothic}, {u"游ゴシック", kJaPGothic}, {u"ＭＳ 明朝", kJaMincho}, {u"MS Mincho", kJaMincho},
    {u"ＭＳ Ｐ明朝", kJaPMincho}, {u"MS PMincho", kJaPMincho}, {u"Yu Mincho", kJaPMincho}, {u"游明朝", kJaPMincho},
    {u"Malgun Gothic", kKoSans}, {u"맑은 고딕", kKoSans}, {u"Gulim", kKoSans}, {u"굴림", kKoSans},
    {u"Dotum", kKoSans}, {u"돋움", kKoSans}, {u"Batang", kKoSerif}, {u"바탕", kKoSerif}, {u"Gungsuh", kKoSerif},
    {u"궁서", kKoSerif}, {u"Microsoft JhengHei", kTcSans}, {u"微軟正黑體", kTcSans}, {u"PMingLiU", kTcSerif},
    {u"新細明體", kTcSerif}, {u"MingLiU", kTcSerif}, {u"細明體", kTcSerif}, {u"Microsoft YaHei", kScSans},
    {u"微软雅黑", kScSans}, {u"黑体", kScSans}, {u"SimHei", kScSans}, {u"KaiTi", kScSerif}, {u"楷体", kScSerif},
    {u"SimSun", kScSerif}, {u"宋体", kScSerif}, {u"SimSun-ExtB", kScSerif}, {u"中易宋体", kScSerif},
    {u"NSimSun", kScSerif}, {u"新宋体", kScSerif}, {u"Arial", kSans}, {u"Segoe UI", kSans}, {u"Tahoma", kSans},
    {u"Verdana", kSans}, {u"MS Sans Serif", kSans}, {u"Microsoft Sans Serif", kSans}, {u"System", kSans},
    {u"Times New Roman", kSerif}, {u"MS Serif", kSerif}, {u"Courier New", kMono}, {u"Courier", kMono},
};

// The dialog faces of Windows ("MS Shell Dlg", "MS Shell Dlg 2") are not
// fonts but aliases for the desktop's UI face: here, the sans-serif face that
// fontconfig chooses for Japanese text, when that face covers Japanese.
const std::vector<std::u16string>& DialogFamilies() {
    // Computed once, on first call, and never freed; fontconfig's configured and default
    // substitutions are applied before matching.
    static const std::vector<std::u16string>* families = [] {
        auto* list = new std::vector<std::u16string>;
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (!config) return list;
        if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"))) {
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
                FcLangSet* langs = nullptr;
                const bool japanese = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch && langs &&
                                      FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
                FcChar8* family = nullptr;
                for (int n = 0; japanese && FcPatternGetString(match, FC_FAMILY, n, &family) == FcResultMatch; ++n)
                    list->push_back(Utf8ToUtf16(reinterpret_cast<const char*>(family)));
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        FcConfigDestroy(config);
        return list;
    }();
    return *families;
}

bool IsDialogFace(const std::u16string& key) {
    return key == NameKey(u"MS Shell Dlg") || key == NameKey(u"MS Shell Dlg 2");
}

// Korean sets get the Korean sans list, GB2312 the simplified and Big5 the traditional Chinese
// sans lists; every other set, Western included, gets the Japanese gothic list.
const char16_t* const* DefaultsForCharset(int charSet) {
    switch (charSet) {
    case HANGUL_CHARSET:
    case JOHAB_CHARSET: return kKoSans;
    case GB2312_CHARSET: return kScSans;
    case CHINESEBIG5_CHARSET: return kTcSans;
    default: return kJaGothic;  // the default face of the library is a Japanese gothic
    }
}

// The first name in the list that finds a face wins; later names are not tried.
std::shared_ptr<FaceEntry> FirstOf(const char16_t* const* list, int weight, bool italic) {
    for (; *list != nullptr; ++list)
        if (auto e = FindFamily(NameKey(*list), weight, italic)) return e;
    return nullptr;
}

}  // namespace

std::mutex& FreeTypeLock() {
    // Heap-allocated and never freed, so the lock stays usable during exit.
    static std::mutex* m = new std::mutex;
    return *m;
}

FT_Library FreeTypeLibrary() {
    // Initialised once by the function-local static, which is thread-safe; null when FreeType
    // fails to start, and it then stays null.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
        return l;
    }();
    return library;
}

FT_Face OpenFace(const FaceEntry& entry) {
    FT_Library lib = FreeTypeLibrary();
    if (lib == nullptr) return nullptr;
    FT_Face face = nullptr;
    const FontFile& f = *entry.file;
    // An empty path marks a font held in memory; the caller owns the returned face and releases it
    // with FT_Done_Face.
    const FT_Error error = f.path.empty()
        ? FT_New_Memory_Face(lib, f.bytes.data(), static_cast<FT_Long>(f.bytes.size()), entry.index, &face)
        : FT_New_Face(lib, f.path.c_str(), entry.index, &face);
    return error == 0 ? face : nullptr;
}

std::u16string NameKey(std::u16string_view name) {
    // Only the first LF_FACESIZE - 1 units count, so two names that share those units get the same
    // key.
    std::u16string key(name.substr(0, LF_FACESIZE - 1));
    for (char16_t& c : key) c = FoldNameUnit(c);
    return key;
}

FaceChoice MatchFace(std::u16string_view face, int weight, bool italic, int charSet) {
    if (!face.empty() && face[0] == u'@') face.remove_prefix(1);  // the vertical variant: the same face here
    // Zero or a negative weight means FW_NORMAL.
    if (weight <= 0) weight = FW_NORMAL;
    const std::u16string key = NameKey(face);
    std::shared_ptr<FaceEntry> e;
    // An empty name goes straight to the character-set defaults.
    if (!key.empty()) {
        e = FindFamily(key, weight, italic);
        // Dialog aliases are resolved only when no font actually carries that name.
        if (!e && IsDialogFace(key)) {
            for (const std::u16string& family : DialogFamilies())
                if (!e) e = FindFamily(NameKey(family), weight, italic);
            if (!e) e = FirstOf(kJaPGothic, weight, italic);
        }
        for (const Substitute& s : kSubstitutes)
            if (!e && NameKey(s.face) == key) e = FirstOf(s.standIns, weight, italic);
    }
    if (!e) e = FirstOf(DefaultsForCharset(charSet), weight, italic);
    if (!e) e = FirstOf(kSans, weight, italic);
    // Last resort: the first installed face, whatever its family.
    if (!e) {
        ReadInstalled();
        if (!C().installed.empty()) e = C().installed.front();
    }
    FaceChoice choice;
    choice.entry = e;
    if (e) {
        // Bold is synthesised when more than 550 is asked of a face lighter than 600: asking 700
        // of a 400 face synthesises it, asking 600 of a 600 face does not.
        choice.synthesiseBold = weight > 550 && e->weight < 600;
        choice.synthesiseItalic = italic && !e->italic;
    }
    return choice;
}

// Enumerable private faces come first, then every installed one; memory fonts never appear, being
// registered as not enumerable.
std::vector<std::shared_ptr<FaceEntry>> AllFaces() {
    ReadInstalled();
    std::vector<std::shared_ptr<FaceEntry>> all;
    for (const auto& r : C().registrations)
        for (const auto& e : r.faces)
            if (e->enumerable) all.push_back(e);
    all.insert(all.end(), C().installed.begin(), C().installed.end());
    return all;
}

void ReadSignature(FaceEntry& entry) {
    // Read once per entry, even when the face then fails to open.
    if (entry.signatureRead) return;
    entry.signatureRead = true;
    FT_Face face = OpenFace(entry);
    if (face == nullptr) return;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The code-page fields exist only from OS/2 version 1, so a version 0 table leaves them as
    // they were.
    if (os2 != nullptr && os2->version >= 1) {
        entry.codePages[0] = static_cast<DWORD>(os2->ulCodePageRange1);
        entry.codePages[1] = static_cast<DWORD>(os2->ulCodePageRange2);
    }
    if (os2 != nullptr) {
        entry.unicodeRanges[0] = static_cast<DWORD>(os2->ulUnicodeRange1);
        entry.unicodeRanges[1] = static_cast<DWORD>(os2->ulUnicodeRange2);
        entry.unicodeRanges[2] = static_cast<DWORD>(os2->ulUnicodeRange3);
        entry.unicodeRanges[3] = static_cast<DWORD>(os2->ulUnicodeRange4);
    }
    // A face without code-page bits still serves Western text.
    if (entry.codePages[0] == 0 && entry.codePages[1] == 0) entry.codePages[0] = 1;
    FT_Done_Face(face);
}

// Reads a big-endian kern table: a version word that must be 0 and a subtable count, then per
// subtable a version, length and coverage word. A format 0 body holds a pair count and three
// search words (8 bytes), then 6-byte pairs of left glyph, right glyph and signed value.
std::vector<KernEntry> ParseKernTable(std::span<const std::uint8_t> t) {
    std::vector<KernEntry> pairs;
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>((t[at] << 8) | t[at + 1]); };
    if (t.size() < 4 || u16(0) != 0) return pairs;  // only the Windows form of the table
    const unsigned tables = u16(2);
    std::size_t at = 4;
    for (unsigned i = 0; i < tables && at + 6 <= t.size(); ++i) {
        const std::size_t length = u16(at + 2);
        const std::uint16_t coverage = u16(at + 4);
        const std::size_t body = at + 6;
        // Horizontal, not minimum values, not cross-stream, format 0.
        if ((coverage & 0x0007) == 0x0001 && (coverage >> 8) == 0 && body + 8 <= t.size()) {
            const std::size_t count = u16(body);
            // The stated length is 16 bits and overflows for large tables:
            // the pairs are bounded by the bytes there are instead.
            const std::size_t fit = (t.size() - body - 8) / 6;
            // With 100 bytes and the body at 10 there is room for (100 - 10 - 8) / 6 = 13 pairs,
            // however many are stated.
            const std::size_t n = std::min(count, fit);
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t p = body + 8 + k * 6;
                pairs.push_back({u16(p), u16(p + 2), static_cast<std::int16_t>(u16(p + 4))});
            }
            // After truncated pairs the stated length cannot be trusted, so later subtables are
            // not read.
            if (length < 6 || n < count) break;
        }
        // A length under 6 would not move past the subtable header, so the loop stops instead of
        // reading the same place again.
        if (length < 6) break;
        at += length;
    }
    return pairs;
}

void SetNoOutlineFamily(std::u16string_view family) {
    std::lock_guard lock(FreeTypeLock());
    // One family only: a later call replaces it, and an empty name clears it.
    C().noOutlineKey = NameKey(family);
}

bool IsNoOutlineFamily(const FaceEntry& entry) {
    // Reads the catalogue, so the caller holds FreeTypeLock.
    return !C().noOutlineKey.empty() && HasName(entry, C().noOutlineKey);
}

}  // namespace host::font_internal

namespace host {

using namespace font_internal;

// The two locks are never held together here; ReadInstalled takes g_prefetchMutex while its caller
// holds FreeTypeLock, so that nesting is the only one. A call after the list has been read, or a
// second call, does nothing.
void PrefetchInstalledFonts() {
    {
        std::lock_guard lock(FreeTypeLock());
        if (C().installedRead) return;
    }
    std::lock_guard lock(g_prefetchMutex);
    // std::launch::async starts ListInstalled on a new thread at once; ReadInstalled collects the
    // result.
    if (!g_prefetch.valid()) g_prefetch = std::async(std::launch::async, &ListInstalled);
}

namespace {

// A font file's contents, refused beyond a size no font reaches.
bool ReadFontFile(LPCWSTR name, std::vector<std::uint8_t>& bytes) {
    std::string path;
    DWORD error = 0;
    if (name == nullptr || !ResolveHostPath(name, ResolveMode::Existing, path, error)) {
        // A null name or a failed resolution reports the resolution's error, or file-not-found
        // when there is none.
        SetLastError(error != 0 ? error : ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // 1 GiB; an empty file is refused as well.
    constexpr std::streamoff kMaxFontFile = std::streamoff{1} << 30;
    if (size <= 0 || size > kMaxFontFile) return false;
    in.seekg(0);
    bytes.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // The stream converts to false when fewer bytes than the size could be read.
    return static_cast<bool>(in);
}

}  // namespace

void SetFontWithoutOutlines(const std::u16string& family) { SetNoOutlineFamily(family); }

// Gives the first family of every private face, memory and non-enumerable ones included;
// ReadPrivateFaces guarantees front() exists.
std::vector<std::u16string> PrivateFontFamilies() {
    std::lock_guard lock(FreeTypeLock());
    std::vector<std::u16string> out;
    for (const auto& r : C().registrations)
        for (const auto& e : r.faces) out.push_back(e->families.front());
    return out;
}

int AddFontResourceExW(LPCWSTR name, DWORD flags, LPVOID) {
    auto file = std::make_shared<FontFile>();
    // The file is read before FreeTypeLock is taken, so the I/O does not happen under the lock.
    if (!ReadFontFile(name, file->bytes)) return 0;
    std::lock_guard lock(FreeTypeLock());
    Registration r;
    // The whole name as given is folded, not its resolved path, so removal must use the same name
    // up to case; registering one file twice makes two registrations.
    r.nameKey = std::u16string(name);
    for (char16_t& c : r.nameKey) c = FoldNameUnit(c);
    r.faces = ReadPrivateFaces(file, (flags & FR_NOT_ENUM) == 0);
    if (r.faces.empty()) return 0;
    const int count = static_cast<int>(r.faces.size());
    C().registrations.push_back(std::move(r));
    // The number of faces taken; a file with none FreeType could scale gave 0 above.
    return count;
}

BOOL RemoveFontResourceExW(LPCWSTR name, DWORD, LPVOID) {
    if (name == nullptr) return FALSE;
    std::u16string key(name);
    for (char16_t& c : key) c = FoldNameUnit(c);
    std::lock_guard lock(FreeTypeLock());
    auto& regs = C().registrations;
    // The latest registration of that name goes; fonts made from it keep
    // their file until they are deleted.
    for (auto it = regs.rbegin(); it != regs.rend(); ++it) {
        if (it->memoryHandle == 0 && it->nameKey == key) {
            // std::next(it).base() is the forward iterator to the element it points at, so the
            // latest match is the one erased.
            regs.erase(std::next(it).base());
            return TRUE;
        }
    }
    return FALSE;
}

HANDLE AddFontMemResourceEx(LPVOID data, DWORD size, LPVOID, DWORD* fonts) {
    if (data == nullptr || size == 0 || fonts == nullptr) return nullptr;
    auto file = std::make_shared<FontFile>();
    // The caller's bytes are copied, so its buffer may be freed once this returns.
    file->bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    std::lock_guard lock(FreeTypeLock());
    Registration r;
    r.faces = ReadPrivateFaces(file, false);  // fonts from memory are never enumerated
    if (r.faces.empty()) return nullptr;
    *fonts = static_cast<DWORD>(r.faces.size());
    r.memoryHandle = C().nextMemoryHandle;
    // Each memory registration takes the next handle, 4 past the previous one.
    C().nextMemoryHandle += 4;
    const auto handle = r.memoryHandle;
    C().registrations.push_back(std::move(r));
    return reinterpret_cast<HANDLE>(handle);
}

BOOL RemoveFontMemResourceEx(HANDLE fonts) {
    const auto h = reinterpret_cast<std::uintptr_t>(fonts);
    std::lock_guard lock(FreeTypeLock());
    auto& regs = C().registrations;
    // A null handle never matches, even though file registrations hold 0.
    const auto it = std::find_if(regs.begin(), regs.end(), [&](const Registration& r) { return h != 0 && r.memoryHandle == h; });
    if (it == regs.end()) return FALSE;
    regs.erase(it);
    return TRUE;
}

}  // namespace host
