// The glyph cache at work: decoding a UTF-16 character, pre-caching the
// characters of a text in one rasteriser batch, looking one character up,
// filling cells round-robin and uploading the changed cells to the texture.
#include <cstring>

#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/font/font_internal.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"

namespace VuDav {

namespace {

// Texts of up to this many UTF-16 units use the static arrays below. Longer texts get one heap
// block of six arrays sized by their length. Each unit yields at most one character, so `length`
// entries per array always suffice.
constexpr int kStaticUnits = 1024;

// The six work arrays of texts up to 1,024 units.
struct WORK_ARRAYS {
    // `Codes` and `Selectors` hold the decoded characters and their variation selectors in text
    // order, unless the caller passes arrays of its own.
    std::uint32_t Codes[kStaticUnits], Selectors[kStaticUnits];
    // The queue holds the characters that are neither cached nor image characters; they are
    // rasterised together in one batch.
    std::uint32_t QueueCodes[kStaticUnits], QueueSelectors[kStaticUnits];
    // Characters outside the basic plane, or with a selector, that are already queued in this
    // call, so a repeat is queued only once.
    std::uint32_t SeenCodes[kStaticUnits], SeenSelectors[kStaticUnits];
};
// One set of arrays, shared by every call of CacheStringGlyphs on a short text.
WORK_ARRAYS g_work;

// Only the supplementary selector range counts here, so a code in U+FE00..U+FE0F is kept as a
// character of its own.
bool IsVariationSelector(std::uint32_t c) { return c >= 0xE0100 && c <= 0xE01EF; }
bool IsHighSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// For any format other than UTF-16LE the two bytes are swapped: a unit read as 0x4230 becomes
// 0x3042.
std::uint32_t UnitAt(const char16_t* p, int charCode) {
    const auto u = static_cast<std::uint16_t>(*p);
    return charCode == CHARCODE_UTF16LE ? u : static_cast<std::uint16_t>((u >> 8) | (u << 8));
}

}  // namespace

// A terminating 0 still reports 2 bytes. Example: D83D DE00 gives ((0x3D << 10) | 0x200) + 0x10000
// = 0x1F600 with 4 bytes.
std::uint32_t GetWideCharCode(const char16_t* text, int charCode, int* byteLength) {
    const std::uint32_t first = UnitAt(text, charCode);
    if (first == 0) {
        if (byteLength) *byteLength = 2;
        return 0;
    }
    // After a high surrogate, the following unit supplies the low ten bits of the code point.
    if (IsHighSurrogate(first)) {
        const std::uint32_t second = UnitAt(text + 1, charCode);
        if (byteLength) *byteLength = 4;
        return (((first & 0x3FF) << 10) | (second & 0x3FF)) + 0x10000;
    }
    if (byteLength) *byteLength = 2;
    return first;
}

// Decodes the text into characters, each with an optional trailing variation selector. Every
// character that is neither cached nor an image character then goes to FillGlyphCache in one
// batch. A length of -1 means the text is zero-terminated. Returns -1 only when the block for a
// long text cannot be had.
int CacheStringGlyphs(FONT_HANDLE_DATA* f, const char16_t* text, int length, std::uint32_t* outCodes,
                      std::uint32_t* outSelectors, int* outCount) {
    if (length < 0) {
        length = 0;
        while (text[length] != 0) ++length;
    }
    std::uint32_t *codes = g_work.Codes, *selectors = g_work.Selectors;
    std::uint32_t *queueCodes = g_work.QueueCodes, *queueSelectors = g_work.QueueSelectors;
    std::uint32_t *seenCodes = g_work.SeenCodes, *seenSelectors = g_work.SeenSelectors;
    std::uint32_t* block = nullptr;
    // 24 bytes a unit: six arrays of 4-byte entries.
    if (length > kStaticUnits) {
        // Six arrays of one entry a unit, sized in 64 bits.
        block = static_cast<std::uint32_t*>(VD_ALLOC(static_cast<std::uint64_t>(length) * 24));
        if (block == nullptr) return -1;
        const std::size_t n = static_cast<std::size_t>(length);
        codes = block, selectors = block + n, queueCodes = block + 2 * n, queueSelectors = block + 3 * n;
        seenCodes = block + 4 * n, seenSelectors = block + 5 * n;
    }
    // Arrays passed in by the caller need one entry for each unit of the text.
    if (outCodes) codes = outCodes;
    if (outSelectors) selectors = outSelectors;
    const int charCode = CurrentWideCharCode();
    FONT_GLYPH_CACHE& c = f->Cache;
    int count = 0, queued = 0, seen = 0, at = 0;
    // `at` counts UTF-16 units, so the byte lengths from GetWideCharCode are halved before they
    // are added.
    while (at < length) {
        // A high surrogate whose partner lies beyond the length is not
        // joined with what follows: the walk ends there.
        if (IsHighSurrogate(UnitAt(text + at, charCode)) && at + 1 >= length) break;
        int bytes = 0;
        const std::uint32_t code = GetWideCharCode(text + at, charCode, &bytes);
        at += bytes / 2;
        std::uint32_t selector = 0;
        // The same check as above, so that a selector cut off by the length is never read as one.
        if (at < length && !(IsHighSurrogate(UnitAt(text + at, charCode)) && at + 1 >= length)) {
            int selectorBytes = 0;
            const std::uint32_t next = GetWideCharCode(text + at, charCode, &selectorBytes);
            if (IsVariationSelector(next)) {
                selector = next;
                at += selectorBytes / 2;
            }
        }
        codes[count] = code;
        selectors[count] = selector;
        ++count;
        bool image = false;
        for (int i = 0; i < f->ImageCharCount && !image; ++i)
            image = f->ImageChars[i].Code == code && f->ImageChars[i].VariationSelector == selector;
        // Image characters are drawn from their graphs and never enter the cache. Once `Capacity`
        // characters are queued, the rest are only decoded, because a larger batch would overwrite
        // its own cells as the slots wrap round.
        if (image || queued >= c.Capacity) continue;
        if (code <= 0xFFFF && selector == 0) {
            // For the rest of this call `Present` also means "queued now", which stops a repeated
            // basic-plane character from being queued twice.
            if (c.CodeIndex[code].Present) continue;
            c.CodeIndex[code].Present = 1;  // queued: taken back below
        } else {
            // Other characters are checked against this call's seen list and then against the
            // cache's list of large codes.
            bool have = false;
            for (int i = 0; i < seen && !have; ++i) have = seenCodes[i] == code && seenSelectors[i] == selector;
            for (int i = 0; i < c.LargeCodeCount && !have; ++i)
                have = c.LargeCodes[i]->Code == code && c.LargeCodes[i]->VariationSelector == selector;
            if (have) continue;
            seenCodes[seen] = code;
            seenSelectors[seen] = selector;
            ++seen;
        }
        queueCodes[queued] = code;
        queueSelectors[queued] = selector;
        ++queued;
    }
    // The queued codes of the basic plane are exactly the marked ones, so
    // the marks come off without a list of their own.
    for (int i = 0; i < queued; ++i)
        if (queueCodes[i] <= 0xFFFF && queueSelectors[i] == 0) c.CodeIndex[queueCodes[i]].Present = 0;
    // markDirty is 1, so the new cells are uploaded by the flush inside FillGlyphCache.
    if (queued > 0) FillGlyphCache(queued, queueCodes, queueSelectors, f, 1);
    if (outCount) *outCount = count;
    VD_FREE(block);
    return 0;
}

// Looks in the image characters first (when `searchImageChars` is set), then in the code index or
// the large-code list, and on a miss rasterises the one character. `outFont` is set to `f`, and
// `addX`/`addY` to 0, in every case.
FONT_GLYPH_RECORD* GetGlyphCacheRecord(FONT_HANDLE_DATA* f, std::uint32_t code, std::uint32_t selector,
                                       FONT_HANDLE_DATA** outFont, int* addX, int* addY, int searchImageChars,
                                       int logFailure) {
    if (outFont) *outFont = f;
    if (addX) *addX = 0;
    if (addY) *addY = 0;
    if (searchImageChars)
        for (int i = 0; i < f->ImageCharCount; ++i)
            if (f->ImageChars[i].Code == code && f->ImageChars[i].VariationSelector == selector) return &f->ImageChars[i];
    FONT_GLYPH_CACHE& c = f->Cache;
    // Basic-plane codes without a selector index CodeIndex directly by their code; all others need
    // a linear search.
    if (code <= 0xFFFF && selector == 0) {
        if (c.CodeIndex[code].Present) return c.CodeIndex[code].Record;
    } else {
        for (int i = 0; i < c.LargeCodeCount; ++i)
            if (c.LargeCodes[i]->Code == code && c.LargeCodes[i]->VariationSelector == selector) return c.LargeCodes[i];
    }
    // On a miss, nullptr comes back when the fill fails, and the failure is logged only if
    // `logFailure` is set.
    FONT_GLYPH_RECORD* r = FillGlyphCache(1, &code, &selector, f, 1);
    if (r == nullptr && logFailure) AddLogW(u"テキストキャッシュの追加に失敗しました\n");
    return r;
}

// Writes the characters into consecutive cells from `NextSlot`, wrapping to 0 after `Capacity -
// 1`; the character an overwritten record held is dropped. Returns the record of the last
// character if that character succeeded, and nullptr otherwise.
FONT_GLYPH_RECORD* FillGlyphCache(int count, const std::uint32_t* codes, const std::uint32_t* selectors,
                                  FONT_HANDLE_DATA* f, int markDirty) {
    // A texture-cached font needs a started graphics system with its device in use. Without it,
    // nothing is written and the rasteriser is never begun.
    if (f->UsesTextureCache && !(GraphicsSystemState.Started && GraphicsSystemState.DeviceInUse)) return nullptr;
    const bool fontData = f->FontDataFlag != 0;
    // System fonts are rasterised between BeginGlyphRasterising and EndGlyphRasterising; font-data
    // fonts read their glyphs from the image.
    if (!fontData && BeginGlyphRasterising(f) < 0) return nullptr;
    FONT_GLYPH_CACHE& c = f->Cache;
    FONT_GLYPH_RECORD* result = nullptr;
    for (int i = 0; i < count && c.Capacity > 0; ++i) {
        FONT_GLYPH_RECORD* rec = &c.Records[c.NextSlot];
        if (!fontData) {
            // A failed character does not advance `NextSlot`, so the next character reuses the
            // same cell.
            if (RasteriseGlyph(f, rec, codes[i], selectors[i], markDirty) < 0) {
                result = nullptr;
                continue;
            }
        } else {
            // A font-data image has no variants of its characters.
            const FONT_DATA_CHAR* r = nullptr;
            const std::uint8_t* bits = nullptr;
            if (selectors[i] != 0 || GetFontDataGlyph(f, codes[i], &r, &bits) < 0) {
                result = nullptr;
                continue;
            }
            GLYPH_BITMAP g{};
            g.Code = codes[i];
            g.SourceFormat = f->FontDataGlyphFormat;
            g.Bits = bits;
            g.Width = r->Width;
            g.Height = r->Height;
            g.Pitch = r->Pitch;
            g.XOrigin = r->XOrigin;
            g.YOrigin = r->YOrigin;
            g.Advance = r->Advance;
            g.MarkDirty = markDirty;
            WriteGlyphToCache(f, rec, &g);
        }
        // Round-robin step: with Capacity 4, slot 3 is followed by slot 0.
        c.NextSlot = c.NextSlot + 1 >= c.Capacity ? 0 : c.NextSlot + 1;
        result = rec;
    }
    // One upload for the whole batch, done before the rasteriser is ended.
    FlushGlyphCacheImage(f);
    if (!fontData) EndGlyphRasterising(f);
    return result;
}

// Copies the dirty rectangle of the cache image to the cache graph. `Dirty` is cleared first, so
// with no graph the pending area is dropped.
int FlushGlyphCacheImage(FONT_HANDLE_DATA* f) {
    if (!f->Dirty) return 0;
    f->Dirty = 0;
    const int graph = f->CacheGraphs[FONT_CACHE_GRAPH];
    if (graph < 0) return 0;
    const host::RECT rect{f->DirtyRect[0], f->DirtyRect[1], f->DirtyRect[2], f->DirtyRect[3]};
    // The colour key is used unless graph creation has it turned off.
    const int useColorKey = GraphCreateSettings.ColorKeyOff == 0 ? 1 : 0;
    BltBaseImageToGraphRect(&f->CacheImage, nullptr, &rect, rect.left, rect.top, graph, useColorKey);
    if (FontTypeHasEdge(f->FontType)) {
        // The edge layer sits in the right half of the image. With a width of 1024, a dirty area
        // starting at x = 32 also uploads from x = 544.
        const int half = f->CacheImage.Width / 2;
        const host::RECT edge{rect.left + half, rect.top, rect.right + half, rect.bottom};
        BltBaseImageToGraphRect(&f->CacheImage, nullptr, &edge, edge.left, edge.top, graph, useColorKey);
    }
    return 0;
}

}  // namespace VuDav
