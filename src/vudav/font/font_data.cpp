// Fonts made from a font-data image ("FNTF"), the library's pre-rendered
// font form: the image is checked whole, copied with its unpacked header
// into one block beside a code index, a list of the large codes and the
// work area a packed glyph is unpacked into, and the font's glyphs are then
// taken from it instead of from the system. Images come from games as well
// as from the library itself, so every size, count, offset and pitch in
// them is bounded by the bytes there are before anything is read.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/charcode.h"
#include "vudav/base/memory.h"
#include "vudav/file/decode.h"
#include "vudav/font/font_internal.h"

namespace VuDav {

namespace {

constexpr std::uint64_t kHeadSize = sizeof(FONT_DATA_FILE_HEAD);
constexpr std::uint64_t kHeaderSize = sizeof(FONT_DATA_HEADER);
// What a version-0 body lacks: the kerning pair count and 40 reserved bytes
// of the parameter block.
constexpr std::uint64_t kVersion0Gap = 44;
constexpr std::uint64_t kVersion0GapAt = 300;
constexpr std::uint64_t kCodeIndexEntries = 65536;
// The largest cell side and line height taken from an image: a cache holds
// at least 20 cells, so a bigger cell would ask for memory no image of a
// font's glyphs can justify.
constexpr int kCellSideMax = 2048;

std::uint64_t Align16(std::uint64_t n) { return (n + 15) & ~std::uint64_t{15}; }

// The block of a font-data font, offsets from its start.
struct BLOCK_LAYOUT {
    std::uint64_t Header;     // FONT_DATA_HEADER (the image copy is at 0)
    std::uint64_t CodeIndex;  // 65,536 record pointers
    std::uint64_t LargeCodes; // M record pointers
    std::uint64_t Work;       // the glyph work area
    std::uint64_t Size;       // without the work area
};

// The cell side CreateFontToHandle will make of the parameter block.
int CellSideOf(const FONT_PARAMETERS& p, std::uint32_t type, int edge) {
    const bool hasEdge = FontTypeHasEdge(type);
    int cell = p.CellSize + (hasEdge ? 2 * edge : 0);
    cell = (cell + 7) / 8 * 8;
    int height = p.Height + (hasEdge ? 2 * edge : 0);
    height = (height + 1) / 2 * 2;
    return std::max(cell, height);
}

// The checks of the unpacked header and its records against the image:
// counts within the header, record bitmaps (plain: pitch x height bytes;
// packed: an LZ block whose unpacked size holds pitch x height and fits the
// work size) inside the image, the large-code count exact, the kerning
// table within the header. Gives the work area the packed glyphs need, or
// -1 (0 when no glyph is packed).
std::int64_t CheckFontDataRecords(const std::uint8_t* image, std::uint64_t imageSize, const FONT_DATA_HEADER* h,
                                  std::uint64_t headerSize) {
    const std::uint64_t count = h->Head.CharCount;
    if (count > (headerSize - kHeaderSize) / sizeof(FONT_DATA_CHAR)) return -1;
    const std::uint64_t recordsEnd = kHeaderSize + count * sizeof(FONT_DATA_CHAR);
    const std::uint64_t kerning = h->Params.KerningPairCount;
    if (kerning > (headerSize - recordsEnd) / sizeof(FONT_KERNING_PAIR)) return -1;
    const std::uint64_t glyphs = h->Head.GlyphOffset;
    if (glyphs > imageSize) return -1;
    const auto* records = reinterpret_cast<const FONT_DATA_CHAR*>(h + 1);
    std::uint64_t large = 0, work = 0;
    bool packed = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const FONT_DATA_CHAR& r = records[i];
        if (r.Code >= 0x10000) ++large;
        const std::uint64_t at = glyphs + r.BitmapOffset;
        const std::uint64_t bytes = static_cast<std::uint64_t>(r.Pitch) * r.Height;
        if (at > imageSize) return -1;
        if (r.Packed) {
            const std::int64_t unpacked = GetLzUnpackedSize(image + at, imageSize - at);
            if (unpacked < 0 || static_cast<std::uint64_t>(unpacked) > h->Head.GlyphWorkSize ||
                bytes > static_cast<std::uint64_t>(unpacked))
                return -1;
            work = std::max(work, static_cast<std::uint64_t>(unpacked));
            packed = true;
        } else if (bytes > imageSize - at) {
            return -1;
        }
    }
    if (large != h->Head.LargeCharCount) return -1;
    // A packed glyph of no bytes still needs a place to point at.
    return static_cast<std::int64_t>(packed ? std::max<std::uint64_t>(work, 1) : 0);
}

void ReleaseFontData(FONT_HANDLE_DATA* f) {
    VD_FREE(f->FontDataBlock);
    f->FontDataBlock = nullptr;
    f->FontDataHeader = nullptr;
    f->FontDataChars = nullptr;
    f->FontDataGlyphs = nullptr;
    f->FontDataCodeIndex = nullptr;
    f->FontDataLargeCodes = nullptr;
    f->FontDataWork = nullptr;
    f->KerningTable = nullptr;  // it lay inside the block
}

// Steps 2-5: checks the image, builds the block and fills the font-data
// fields. 0 or -1 (nothing kept).
int LoadFontDataBlock(FONT_HANDLE_DATA* f, const std::uint8_t* image, std::uint64_t imageSize) {
    if (image == nullptr || imageSize < kHeadSize) return -1;
    FONT_DATA_FILE_HEAD head;
    std::memcpy(&head, image, sizeof head);
    if (std::memcmp(head.Magic, "FNTF", 4) != 0 || head.Version > 1) return -1;
    f->FontDataFlag = 1;
    const std::int64_t body = GetLzUnpackedSize(image + kHeadSize, imageSize - kHeadSize);
    if (body < 0) return -1;
    const std::uint64_t gap = head.Version == 0 ? kVersion0Gap : 0;
    const std::uint64_t headerSize = kHeadSize + static_cast<std::uint64_t>(body) + gap;
    if (headerSize < kHeaderSize) return -1;
    // The large codes are among the records, so the header bounds M too.
    if (head.LargeCharCount > head.CharCount ||
        head.CharCount > (headerSize - kHeaderSize) / sizeof(FONT_DATA_CHAR))
        return -1;

    BLOCK_LAYOUT l;
    l.Header = Align16(imageSize);
    l.CodeIndex = Align16(l.Header + headerSize);
    l.LargeCodes = l.CodeIndex + kCodeIndexEntries * sizeof(void*);
    l.Work = Align16(l.LargeCodes + static_cast<std::uint64_t>(head.LargeCharCount) * sizeof(void*));
    l.Size = l.Work;
    auto* block = static_cast<std::uint8_t*>(VD_ALLOC(l.Size));
    if (block == nullptr) return -1;
    std::memcpy(block, image, imageSize);
    std::uint8_t* header = block + l.Header;
    std::memcpy(header, &head, sizeof head);
    if (DecodeLzBounded(image + kHeadSize, imageSize - kHeadSize, header + kHeadSize,
                        static_cast<std::size_t>(body)) < 0) {
        VD_FREE(block);
        return -1;
    }
    if (gap != 0) {
        // A version-0 body: everything from the gap on moves up by 44 bytes.
        std::memmove(header + kVersion0GapAt + gap, header + kVersion0GapAt,
                     static_cast<std::size_t>(headerSize - gap - kVersion0GapAt));
        std::memset(header + kVersion0GapAt, 0, gap);
    }
    const auto* h = reinterpret_cast<const FONT_DATA_HEADER*>(header);
    const std::int64_t work = CheckFontDataRecords(block, imageSize, h, headerSize);
    if (work < 0) {
        VD_FREE(block);
        return -1;
    }
    // The work area as large as the biggest packed glyph (never more than
    // the head's work size, which was checked against each of them).
    if (work > 0) {
        auto* grown = static_cast<std::uint8_t*>(VD_REALLOC(block, l.Size + static_cast<std::uint64_t>(work)));
        if (grown == nullptr) {
            VD_FREE(block);
            return -1;
        }
        block = grown;
    }
    f->FontDataBlock = block;
    f->FontDataSize = static_cast<int>(imageSize);
    f->FontDataHeader = block + l.Header;
    f->FontDataChars = block + l.Header + kHeaderSize;
    f->FontDataGlyphs = block + reinterpret_cast<const FONT_DATA_HEADER*>(block + l.Header)->Head.GlyphOffset;
    f->FontDataCodeIndex = reinterpret_cast<void**>(block + l.CodeIndex);
    f->FontDataLargeCodes = reinterpret_cast<void**>(block + l.LargeCodes);
    f->FontDataWork = work > 0 ? block + l.Work : nullptr;
    return 0;
}

int PackFontDataCreation(void* params, int* cursor, const FONT_CREATE_SETTINGS* settings, int handle,
                         const void* image, int imageSize, int edgeSize) {
    int r = PutASyncParamData(params, cursor, settings, static_cast<int>(sizeof *settings));
    r |= PutASyncParamInt(params, cursor, handle);
    r |= PutASyncParamInt64(params, cursor, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(image)));
    r |= PutASyncParamInt(params, cursor, imageSize);
    r |= PutASyncParamInt(params, cursor, edgeSize);
    return r;
}

}  // namespace

int InitializeFontHandleFromFontData(const FONT_CREATE_SETTINGS* settings, int handle, const void* image,
                                     int imageSize, int edgeSize, int asyncFlag) {
    FONT_HANDLE_DATA* f = FontRecordToFill(handle);
    if (f == nullptr) return -1;
    if (edgeSize < 0) edgeSize = 0;
    const auto fail = [f] {
        ReleaseGdiFont(f);
        ReleaseFontData(f);
        return -1;
    };
    if (imageSize < 0 || LoadFontDataBlock(f, static_cast<const std::uint8_t*>(image),
                                           static_cast<std::uint64_t>(imageSize)) < 0)
        return fail();
    const auto* h = static_cast<const FONT_DATA_HEADER*>(f->FontDataHeader);
    const auto* records = static_cast<const FONT_DATA_CHAR*>(f->FontDataChars);
    const std::uint32_t count = h->Head.CharCount;
    f->KerningTable = h->Params.KerningPairCount > 0
        ? reinterpret_cast<FONT_KERNING_PAIR*>(const_cast<FONT_DATA_CHAR*>(records + count))
        : nullptr;

    std::uint32_t type = 0;
    int format = 0;
    switch (h->GlyphFormat) {
    case 1: type = VD_FONTTYPE_ANTIALIASING_4X4, format = 4; break;
    case 2: type = VD_FONTTYPE_ANTIALIASING_8X8, format = 8; break;
    default: break;
    }
    if (edgeSize > 0) type |= VD_FONTTYPE_EDGE;
    f->FontType = type;
    f->FontDataGlyphFormat = format;

    std::memset(f->FontDataCodeIndex, 0, kCodeIndexEntries * sizeof(void*));
    std::uint32_t large = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const FONT_DATA_CHAR* r = &records[i];
        if (r->Code < 0x10000) f->FontDataCodeIndex[r->Code] = const_cast<FONT_DATA_CHAR*>(r);
        else f->FontDataLargeCodes[large++] = const_cast<FONT_DATA_CHAR*>(r);
    }

    std::memcpy(&f->Params, &h->Params, sizeof f->Params);
    f->EdgeSize = edgeSize;
    ResetFontRecordUse(f);
    // The header's name field holds 128 units; a full one has no terminator.
    std::memset(f->FaceName, 0, sizeof f->FaceName);
    for (std::size_t i = 0; i < std::size(h->FaceName) && h->FaceName[i] != 0; ++i) f->FaceName[i] = h->FaceName[i];
    ConvertCharcodeString(f->FaceName, -1, CurrentWideCharCode(), f->FaceNameCurrent, sizeof f->FaceNameCurrent,
                          CurrentCharCode());
    // A cell the cache cannot be made of (none at all, or one too large for
    // any image to justify) refuses the image.
    const int cell = CellSideOf(f->Params, type, edgeSize);
    if (cell <= 0 || f->Params.CellSize > kCellSideMax || f->Params.Height > kCellSideMax) return fail();

    if (edgeSize > 4 && MakeFontEdgeBrush(f) < 0) return -1;
    if (CreateGdiFont(settings, f, 0) < 0 || CreateFontToHandle(settings, f, asyncFlag) < 0) return fail();
    return 0;
}

int CreateFontHandleFromFontData(const FONT_CREATE_SETTINGS* settings, const void* image, int imageSize, int edgeSize,
                                 int handle, int asyncFlag) {
    return MakeFontHandle(
        handle, asyncFlag,
        [&](std::uint8_t* b, int* c, int h) {
            return PackFontDataCreation(b, c, settings, h, image, imageSize, edgeSize);
        },
        &CreateFontHandleFromFontDataASyncJob,
        [&](int h) { return InitializeFontHandleFromFontData(settings, h, image, imageSize, edgeSize, 0); });
}

int CreateFontHandleFromFontDataASyncJob(ASYNC_LOAD_JOB* job) {
    const std::uint8_t* params = job->Params();
    int cursor = 0;
    FONT_CREATE_SETTINGS settings;
    std::memcpy(&settings, GetASyncParamData(params, &cursor), sizeof settings);
    const int handle = GetASyncParamInt(params, &cursor);
    const auto* image = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(GetASyncParamInt64(params, &cursor)));
    const int imageSize = GetASyncParamInt(params, &cursor);
    const int edgeSize = GetASyncParamInt(params, &cursor);
    const int result = InitializeFontHandleFromFontData(&settings, handle, image, imageSize, edgeSize, 1);
    EndHandleASyncLoadJob(handle, result);
    return result;
}

int GetFontDataGlyph(FONT_HANDLE_DATA* f, std::uint32_t code, const FONT_DATA_CHAR** record,
                     const std::uint8_t** bits) {
    const FONT_DATA_CHAR* r = nullptr;
    if (code > 0xFFFF) {
        const auto* h = static_cast<const FONT_DATA_HEADER*>(f->FontDataHeader);
        for (std::uint32_t i = 0; i < h->Head.LargeCharCount && r == nullptr; ++i) {
            const auto* candidate = static_cast<const FONT_DATA_CHAR*>(f->FontDataLargeCodes[i]);
            if (candidate->Code == code) r = candidate;
        }
    } else {
        r = static_cast<const FONT_DATA_CHAR*>(f->FontDataCodeIndex[code]);
    }
    if (r == nullptr) return -1;
    const std::uint8_t* at = f->FontDataGlyphs + r->BitmapOffset;
    if (r->Packed) {
        // Checked when the font was made: the block lies inside the image
        // copy and unpacks into the work area; the codes themselves are
        // checked as they are decoded.
        const std::uint64_t left = static_cast<std::uint64_t>(f->FontDataSize) -
            static_cast<std::uint64_t>(at - static_cast<const std::uint8_t*>(f->FontDataBlock));
        const std::int64_t unpacked = GetLzUnpackedSize(at, left);
        if (unpacked < 0 || f->FontDataWork == nullptr ||
            DecodeLzBounded(at, left, f->FontDataWork, static_cast<std::size_t>(unpacked)) < 0)
            return -1;
        at = static_cast<const std::uint8_t*>(f->FontDataWork);
    }
    *record = r;
    *bits = at;
    return 0;
}

}  // namespace VuDav
