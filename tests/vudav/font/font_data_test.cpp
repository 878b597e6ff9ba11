// Fonts made from font-data images written by the project's writer: both
// versions, plain and packed glyphs in each glyph format with and without
// an edge, the record that wins a code, large codes, the kerning table,
// async creation, glyphs drawn into both kinds of cache and read back, the
// rebuild after a device loss, and damaged images refused.
#include <cstring>
#include <string>
#include <vector>

#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/thread.h"
#include "vudav/file/decode.h"
#include "vudav/font/font_fixture.h"
#include "writers/font_data_writer.h"

namespace {

using namespace VuDav;
using font_test::FontFixture;
using Rows = std::vector<std::string>;

const Rows kGlyphA = {"X...X", ".X.X.", "..X..", "XXXXX"};
const Rows kGlyphB = {"XX", "XX", "XX"};

// The rows ('X' ink) in a glyph format of the image: 0 one bit a pixel
// (rows of two bytes, wider than needed), 1 four bits, 2 eight bits.
writers::FontDataGlyph Glyph(std::uint32_t code, int format, bool packed, const Rows& rows, std::int16_t advance = 7) {
    writers::FontDataGlyph g;
    g.Code = code;
    g.Packed = packed;
    g.XOrigin = 1;
    g.YOrigin = 2;
    g.Advance = advance;
    g.Width = static_cast<std::uint16_t>(rows[0].size());
    g.Height = static_cast<std::uint16_t>(rows.size());
    g.Pitch = format == 0 ? 2 : format == 1 ? (g.Width + 1) / 2 : g.Width;
    g.Bits.assign(static_cast<std::size_t>(g.Pitch) * g.Height, 0);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] != 'X') continue;
            std::uint8_t& b = g.Bits[y * g.Pitch + (format == 0 ? x / 8 : format == 1 ? x / 2 : x)];
            if (format == 0) b |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            else if (format == 1) b |= x % 2 ? 0x0F : 0xF0;
            else b = 255;
        }
    return g;
}

writers::FontDataImage Image(int version, int format, bool packed) {
    writers::FontDataImage image;
    image.Version = version;
    image.Face = u"Data Gothic";
    image.Params.Size = 12;
    image.Params.Height = 14;
    image.Params.CellSize = 16;
    image.GlyphFormat = static_cast<std::uint8_t>(format);
    // A format byte the font does not know draws as one bit a pixel.
    const int bits = format > 2 ? 0 : format;
    image.Glyphs = {Glyph(u'A', bits, packed, kGlyphA), Glyph(0x20000, bits, packed, kGlyphB, 9),
                    Glyph(u' ', bits, packed, {""}, 4)};
    image.Glyphs[2].Width = image.Glyphs[2].Height = 0;
    image.Glyphs[2].Bits.clear();
    return image;
}

class FontData : public FontFixture {
protected:
    static int Make(const std::vector<std::uint8_t>& bytes, int edge = 0, int handle = -1, int async = 0) {
        FONT_CREATE_SETTINGS s;
        FillFontCreateSettings(&s);
        return CreateFontHandleFromFontData(&s, bytes.data(), static_cast<int>(bytes.size()), edge, handle, async);
    }
    static int FontCount() { return GetHandleTypeTable(HANDLE_TYPE_FONT)->Num; }

    // The cell's pixel at glyph position (x, y) (the edge and the texture
    // margin added): the glyph's level, and whether the edge is there.
    struct Pixel {
        bool glyph, edge;
    };
    static Pixel At(const FONT_HANDLE_DATA* f, const FONT_GLYPH_RECORD& r, int x, int y) {
        const int cell = f->Params.CellSize;
        const bool hasEdge = FontTypeHasEdge(f->FontType);
        const int e = hasEdge ? f->EdgeSize : 0;
        if (!f->UsesTextureCache) {
            const std::uint8_t* row =
                f->MemCachePixels + static_cast<std::size_t>(r.CellRow * cell + y + e) * f->MemCacheRowBytes;
            const int px = x + e;
            if (f->FontType == 0) return {((row[px / 8] >> (7 - px % 8)) & 1) != 0, false};
            const std::uint8_t v = row[px];
            if (f->FontType == 1) return {v == 1, v == 2};
            if (hasEdge) return {(v & 0x0F) != 0, (v >> 4) != 0};
            return {v != 0, false};
        }
        const BASEIMAGE& img = f->CacheImage;
        auto alpha = [&](int px, int py) {
            const auto* p = static_cast<const std::uint8_t*>(img.Pixels) + static_cast<std::size_t>(py) * img.Pitch +
                            static_cast<std::size_t>(px) * img.ColorFormat.BytesPerPixel;
            std::uint32_t v = 0;
            std::memcpy(&v, p, img.ColorFormat.BytesPerPixel);
            return (v & img.ColorFormat.AlphaMask) != 0;
        };
        const int px = r.CellColumn * cell + 1 + e + x, py = r.CellRow * cell + 1 + e + y;
        return {alpha(px, py), hasEdge && alpha(px + f->CacheImageWidth, py)};
    }
    // Every pixel of the glyph's box against the rows, and the edge left of
    // the top-left ink.
    static void ExpectGlyph(const FONT_HANDLE_DATA* f, const FONT_GLYPH_RECORD& r, const Rows& rows) {
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::size_t x = 0; x < rows[y].size(); ++x)
                EXPECT_EQ(At(f, r, static_cast<int>(x), static_cast<int>(y)).glyph, rows[y][x] == 'X')
                    << "at " << x << "," << y;
        if (FontTypeHasEdge(f->FontType)) {
            EXPECT_TRUE(At(f, r, -1, 0).edge);
            // The binary forms keep the edge off the glyph's own pixels.
            if (!FontTypeAntialiased(f->FontType)) {
                EXPECT_FALSE(At(f, r, 0, 0).edge);
            }
        }
    }
};

// Each glyph format gives its font type (the edge bit with an edge size),
// in both versions, plain and packed; the glyphs drawn into the cells read
// back as written.
class FontDataFormats : public FontData {
protected:
    static void Run(bool device) {
    struct Case {
        int format;
        std::uint32_t type;
        int sourceFormat;
    };
    const Case cases[] = {{0, 0, 0}, {1, 18, 4}, {2, 34, 8}, {7, 0, 0}};
        for (const Case& c : cases)
            for (int version : {0, 1})
                for (bool packed : {false, true})
                    for (int edge : {0, 2}) {
                        SCOPED_TRACE(testing::Message() << "device " << device << " format " << c.format << " version "
                                                        << version << " packed " << packed << " edge " << edge);
                        const auto bytes = writers::WriteFontData(Image(version, c.format, packed));
                        const int h = Make(bytes, edge);
                        ASSERT_GE(h, 0);
                        FONT_HANDLE_DATA* f = Data(h);
                        EXPECT_EQ(f->FontDataFlag, 1);
                        EXPECT_EQ(f->FontType, c.type | (edge > 0 ? 1u : 0u));
                        EXPECT_EQ(f->FontDataGlyphFormat, c.sourceFormat);
                        EXPECT_EQ(f->EdgeSize, edge);
                        EXPECT_EQ(f->UsesTextureCache, device ? 1 : 0);
                        EXPECT_EQ(std::u16string(f->FaceName), u"Data Gothic");
                        EXPECT_EQ(GetFontHandleSize(h), 12);
                        EXPECT_EQ(f->Params.Ascent, 15);
                        EXPECT_EQ(f->Params.CellSize, edge ? 24 : 16);
                        FONT_GLYPH_RECORD* a = GetGlyphCacheRecord(f, u'A', 0, nullptr, nullptr, nullptr, 1, 1);
                        ASSERT_NE(a, nullptr);
                        EXPECT_EQ(a->XOffset, 1);
                        EXPECT_EQ(a->YOffset, 2);
                        EXPECT_EQ(a->Advance, 7 + 2 * edge);
                        EXPECT_EQ(a->Width, 5 + 2 * edge);
                        EXPECT_EQ(a->Height, 4 + 2 * edge);
                        ExpectGlyph(f, *a, kGlyphA);
                        FONT_GLYPH_RECORD* large = GetGlyphCacheRecord(f, 0x20000, 0, nullptr, nullptr, nullptr, 1, 1);
                        ASSERT_NE(large, nullptr);
                        EXPECT_EQ(large->Advance, 9 + 2 * edge);
                        EXPECT_EQ(large->IndexEntry, nullptr);
                        ExpectGlyph(f, *large, kGlyphB);
                        FONT_GLYPH_RECORD* space = GetGlyphCacheRecord(f, u' ', 0, nullptr, nullptr, nullptr, 1, 1);
                        ASSERT_NE(space, nullptr);
                        EXPECT_EQ(space->Advance, 4 + 2 * edge);
                        DeleteHandle(h);
                    }
    }
};

TEST_F(FontDataFormats, OnTheMemoryCache) {
    StartSoftware();
    Run(false);
}

TEST_F(FontDataFormats, OnTheTextureCache) {
    StartDevice();
    Run(true);
}

// A code the image lacks, a variation selector and a large code it lacks
// take no cell; a code the image holds twice is drawn from the later record.
TEST_F(FontData, MissingCodesSelectorsAndTheLaterRecord) {
    StartSoftware();
    writers::FontDataImage image = Image(1, 0, true);
    image.Glyphs.push_back(Glyph(u'A', 0, false, kGlyphB, 11));
    const int h = Make(writers::WriteFontData(image));
    ASSERT_GE(h, 0);
    FONT_HANDLE_DATA* f = Data(h);
    const auto* records = static_cast<const FONT_DATA_CHAR*>(f->FontDataChars);
    EXPECT_EQ(f->FontDataCodeIndex[u'A'], &records[3]);
    EXPECT_EQ(f->FontDataLargeCodes[0], &records[1]);
    FONT_GLYPH_RECORD* a = GetGlyphCacheRecord(f, u'A', 0, nullptr, nullptr, nullptr, 1, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Advance, 11);
    ExpectGlyph(f, *a, kGlyphB);
    const int next = f->Cache.NextSlot;
    EXPECT_EQ(GetGlyphCacheRecord(f, u'Z', 0, nullptr, nullptr, nullptr, 1, 0), nullptr);
    EXPECT_EQ(GetGlyphCacheRecord(f, u'A', 0xE0100, nullptr, nullptr, nullptr, 1, 0), nullptr);
    EXPECT_EQ(GetGlyphCacheRecord(f, 0x20001, 0, nullptr, nullptr, nullptr, 1, 0), nullptr);
    EXPECT_EQ(f->Cache.NextSlot, next);
    // A text pre-caches in one batch; the characters the image lacks are
    // skipped.
    int count = 0;
    ASSERT_EQ(CacheStringGlyphs(f, u"A A\U00020000Q", -1, nullptr, nullptr, &count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(f->Cache.NextSlot, next + 2);  // the space and U+20000
    EXPECT_EQ(f->Cache.CodeIndex[u'Q'].Present, 0);
}

// The kerning pairs follow the records inside the block; each cached glyph
// points at the pairs of its code. A version-0 image has none (its body
// lacks the count), and its format byte comes from where that body keeps it.
TEST_F(FontData, KerningTableAndTheVersion0Body) {
    StartSoftware();
    for (int version : {1, 0}) {
        SCOPED_TRACE(version);
        writers::FontDataImage image = Image(version, 2, false);
        image.Kerning = {{u'A', u'A', -1}, {u'A', u'V', -2}, {u'V', u'A', -3}};
        const auto bytes = writers::WriteFontData(image);
        const int h = Make(bytes);
        ASSERT_GE(h, 0);
        FONT_HANDLE_DATA* f = Data(h);
        EXPECT_EQ(f->FontType, 34u);
        const auto* header = static_cast<const FONT_DATA_HEADER*>(f->FontDataHeader);
        const auto* records = static_cast<const FONT_DATA_CHAR*>(f->FontDataChars);
        EXPECT_EQ(static_cast<const void*>(records), static_cast<const void*>(header + 1));
        EXPECT_EQ(records[0].Code, u'A');
        EXPECT_EQ(records[1].Code, 0x20000u);
        EXPECT_EQ(header->GlyphFormat, 2);
        EXPECT_EQ(header->Params.CellSize, 16);
        FONT_GLYPH_RECORD* a = GetGlyphCacheRecord(f, u'A', 0, nullptr, nullptr, nullptr, 1, 1);
        ASSERT_NE(a, nullptr);
        if (version == 1) {
            EXPECT_EQ(f->Params.KerningPairCount, 3u);
            EXPECT_EQ(static_cast<const void*>(f->KerningTable), static_cast<const void*>(records + 3));
            EXPECT_EQ(a->KerningPairs, f->KerningTable);
            EXPECT_EQ(a->KerningPairCount, 2);
            EXPECT_EQ(f->KerningTable[2].Amount, -3);
        } else {
            EXPECT_EQ(f->Params.KerningPairCount, 0u);
            EXPECT_EQ(f->KerningTable, nullptr);
            EXPECT_EQ(a->KerningPairCount, 0);
            // The 44 bytes the version-0 body lacks are zero.
            const auto* raw = reinterpret_cast<const std::uint8_t*>(header);
            EXPECT_EQ(std::vector<std::uint8_t>(raw + 300, raw + 344), std::vector<std::uint8_t>(44, 0));
        }
        DeleteHandle(h);
    }
}

// Damaged images give -1 and leave no handle; nothing past the image is
// read (the address sanitizer watches the exact-size buffers).
TEST_F(FontData, DamagedImagesAreRefused) {
    StartSoftware();
    const auto good = [] { return Image(1, 0, true); };
    auto patched = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    const std::vector<std::uint8_t> base = writers::WriteFontData(good());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than the head", std::vector<std::uint8_t>(base.begin(), base.begin() + 23)});
    cases.push_back({"another magic", patched(base, 0, 0x46544E47)});
    cases.push_back({"version 2", patched(base, 4, 2)});
    cases.push_back({"body cut", std::vector<std::uint8_t>(base.begin(), base.begin() + 40)});
    cases.push_back({"body's packed size beyond the image", patched(base, 28, 0x7FFFFFFF)});
    cases.push_back({"glyph offset beyond the image", patched(base, 8, static_cast<std::uint32_t>(base.size() + 1))});
    cases.push_back({"more records than the body holds", patched(base, 16, 4)});
    cases.push_back({"record count near 2^32", patched(base, 16, 0xFFFFFFF0)});
    cases.push_back({"large-code count too high", patched(base, 20, 2)});
    cases.push_back({"large-code count too low", patched(base, 20, 0)});
    cases.push_back({"work size below a packed glyph", patched(base, 12, 1)});
    auto make = [](auto edit) {
        writers::FontDataImage image = Image(1, 0, false);
        edit(image);
        return writers::WriteFontData(image);
    };
    cases.push_back({"plain bitmap past the end", make([](auto& i) { i.Glyphs[0].Pitch = 1000; })});
    cases.push_back({"bitmap offset past the end", make([](auto& i) { i.Glyphs[1].OffsetField = 0xFFFFFF00; })});
    cases.push_back({"pitch times height beyond 32 bits",
                     make([](auto& i) { i.Glyphs[0].Pitch = 0x10000001; i.Glyphs[0].Height = 16; })});
    cases.push_back({"packed bitmap shorter than its rows", [] {
                         writers::FontDataImage i = Image(1, 0, true);
                         i.Glyphs[0].Height = 40;
                         return writers::WriteFontData(i);
                     }()});
    cases.push_back({"kerning table beyond the body", make([](auto& i) {
                         i.Kerning = {{1, 2, 3}};
                         i.KerningCountField = 2;
                     })});
    cases.push_back({"kerning count near 2^32", make([](auto& i) { i.KerningCountField = 0xFFFFFFFF; })});
    cases.push_back({"header shorter than its fixed part", make([](auto& i) {
                         i.Glyphs.clear();
                         i.BodyCut = 1;
                     })});
    cases.push_back({"version-0 header shorter than its fixed part", make([](auto& i) {
                         i.Version = 0;
                         i.Glyphs.clear();
                         i.BodyCut = 1;
                     })});
    // Refused after the block was made: the kerning table inside it goes
    // with it (the deletion frees no pointer into it).
    cases.push_back({"no cell at all", make([](auto& i) {
                         i.Params.CellSize = i.Params.Height = 0;
                         i.Kerning = {{1, 2, 3}};
                     })});
    cases.push_back({"a cell no image justifies", make([](auto& i) { i.Params.CellSize = 60000; })});
    cases.push_back({"a line height no image justifies", make([](auto& i) { i.Params.Height = 60000; })});
    const int before = FontCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Make(c.bytes), -1);
        EXPECT_EQ(FontCount(), before);
    }
    // A negative size and a null image too; the unchanged image is taken.
    FONT_CREATE_SETTINGS s;
    FillFontCreateSettings(&s);
    EXPECT_EQ(CreateFontHandleFromFontData(&s, base.data(), -1, 0, -1, 0), -1);
    EXPECT_EQ(CreateFontHandleFromFontData(&s, nullptr, 100, 0, -1, 0), -1);
    EXPECT_GE(Make(base), 0);
}

// What the whole-image check cannot see: packed codes that decode short
// are found when the glyph is drawn, and only that character fails. A face
// name that fills its field has no terminator of its own.
TEST_F(FontData, DamagedPackedCodesAndAFullFaceName) {
    StartSoftware();
    writers::FontDataImage image = Image(1, 0, true);
    image.Face.assign(128, u'F');
    image.WorkSizeField = 100;
    std::vector<std::uint8_t> bytes = writers::WriteFontData(image);
    std::uint32_t glyphs = 0, unpacked = 0;
    std::memcpy(&glyphs, bytes.data() + 8, 4);
    std::memcpy(&unpacked, bytes.data() + glyphs, 4);  // the first glyph's LZ header
    ++unpacked;
    std::memcpy(bytes.data() + glyphs, &unpacked, 4);
    const int h = Make(bytes);
    ASSERT_GE(h, 0);
    FONT_HANDLE_DATA* f = Data(h);
    EXPECT_EQ(std::u16string(f->FaceName), std::u16string(128, u'F'));
    EXPECT_EQ(f->FaceNameCurrent, std::string(128, 'F'));
    EXPECT_EQ(GetGlyphCacheRecord(f, u'A', 0, nullptr, nullptr, nullptr, 1, 0), nullptr);
    EXPECT_EQ(f->Cache.NextSlot, 0);
    FONT_GLYPH_RECORD* large = GetGlyphCacheRecord(f, 0x20000, 0, nullptr, nullptr, nullptr, 1, 0);
    ASSERT_NE(large, nullptr);
    ExpectGlyph(f, *large, kGlyphB);
}

// A creation queued as a job returns its handle at once and is finished by
// the first use; a damaged image's job takes its handle with it.
TEST_F(FontData, AsyncCreationStress) {
    StartSoftware();
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    ASSERT_EQ(CreateASyncLoadThreads(4), 0);
    std::vector<std::vector<std::uint8_t>> images;
    for (int i = 0; i < 6; ++i) images.push_back(writers::WriteFontData(Image(i % 2, i % 3, i % 2 == 0)));
    std::vector<std::uint8_t> damaged = images[0];
    damaged[4] = 7;
    std::vector<int> fonts;
    for (const auto& image : images) fonts.push_back(Make(image, 1, -1, 1));
    const int failed = Make(damaged, 0, -1, 1);
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(fonts[i], 0);
        EXPECT_EQ(GetFontHandleSize(fonts[i]), 12);
        EXPECT_EQ(IsHandleASyncLoading(fonts[i]), 0);
        FONT_HANDLE_DATA* f = Data(fonts[i]);
        EXPECT_EQ(f->FontType, (i % 3 == 0 ? 0u : i % 3 == 1 ? 18u : 34u) | 1u);
        FONT_GLYPH_RECORD* a = GetGlyphCacheRecord(f, u'A', 0, nullptr, nullptr, nullptr, 1, 1);
        ASSERT_NE(a, nullptr);
        ExpectGlyph(f, *a, kGlyphA);
    }
    ASSERT_GE(failed, 0);
    WaitHandleASyncLoad(failed);
    EXPECT_EQ(CheckFontHandle(failed), 0);
    EndASyncLoadThreads();
    EndASyncLoad();
}

// Lets the queued job run to its end, and leave the job table, in the gap
// between a resolution's look at the handle's count and its finish of the job.
void LetPendingFontJobEnd(int) {
    while (GetASyncLoadJobCount() != 0) {
        ProcessMainThreadRequests();
        SleepMilliseconds(1);
    }
}

// A queued creation that ends just before its first use finishes it: a font
// made answers, a failed one is gone. (The job is no longer there to finish.)
TEST_F(FontData, AsyncCreationEndingBeforeItsFinish) {
    StartSoftware();
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    ASSERT_EQ(CreateASyncLoadThreads(4), 0);
    SetFontPendingJobHook(&LetPendingFontJobEnd);
    std::vector<std::uint8_t> damaged = writers::WriteFontData(Image(1, 1, true));
    damaged[4] = 7;
    const struct {
        std::vector<std::uint8_t> bytes;
        int size;
    } cases[] = {{writers::WriteFontData(Image(1, 1, true)), 12}, {damaged, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const int h = Make(c.bytes, 1, -1, 1);
        ASSERT_GE(h, 0);
        EXPECT_EQ(GetFontHandleSize(h), c.size);
        EXPECT_EQ(CheckFontHandle(h), c.size < 0 ? 0 : 1);
    }
    EndASyncLoadThreads();
    EndASyncLoad();
}

// After a device loss a font-data font is made again from its own copy of
// the image under its handle value, with its spacing kept, and draws.
TEST_F(FontData, RestoreRebuildsFromTheImageCopy) {
    StartDevice();
    std::vector<std::uint8_t> bytes = writers::WriteFontData(Image(1, 1, true));
    const int h = Make(bytes, 3);
    ASSERT_GE(h, 0);
    SetFontHandleSpacing(2, h);
    int lost = 0;
    SetFontLostFlagPointer(h, &lost);
    std::fill(bytes.begin(), bytes.end(), 0);  // the caller's bytes are not needed again
    ASSERT_EQ(RestoreAllFontHandles(), 0);
    FONT_HANDLE_DATA* f = Data(h);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(f->FontDataFlag, 1);
    EXPECT_EQ(f->FontType, 19u);
    EXPECT_EQ(f->EdgeSize, 3);
    EXPECT_EQ(f->Spacing, 2);
    FONT_GLYPH_RECORD* a = GetGlyphCacheRecord(f, u'A', 0, nullptr, nullptr, nullptr, 1, 1);
    ASSERT_NE(a, nullptr);
    ExpectGlyph(f, *a, kGlyphA);
}

// The bytes of the image as the writer lays them out: the head, then the
// body in the LZ form, whose records start where the header says.
TEST(FontDataWriter, HeadAndBodyLayout) {
    writers::FontDataImage image = Image(1, 1, true);
    image.Kerning = {{1, 2, -5}};
    const auto bytes = writers::WriteFontData(image);
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "FNTF");
    std::uint32_t head[5];
    std::memcpy(head, bytes.data() + 4, sizeof head);
    EXPECT_EQ(head[0] & 0xFFFF, 1u);
    EXPECT_EQ(head[3], 3u);  // records
    EXPECT_EQ(head[4], 1u);  // of them large
    EXPECT_EQ(head[2], 12u); // the largest unpacked glyph: 4 rows of 3 bytes
    const std::int64_t bodySize = GetLzUnpackedSize(bytes.data() + 24, bytes.size() - 24);
    ASSERT_EQ(bodySize, 388 + 3 * 32 + 16);
    std::vector<std::uint8_t> body(static_cast<std::size_t>(bodySize));
    ASSERT_EQ(DecodeLzBounded(bytes.data() + 24, bytes.size() - 24, body.data(), body.size()), 0);
    std::uint32_t packedBody = 0;
    std::memcpy(&packedBody, bytes.data() + 28, 4);
    EXPECT_EQ(head[1], 24 + packedBody);  // the glyph bitmaps follow the body
    EXPECT_EQ(body[0], 'D');
    EXPECT_EQ(body[320], 1);  // glyph format
    std::uint32_t code = 0, kerningCount = 0;
    std::memcpy(&kerningCount, body.data() + 276, 4);
    std::memcpy(&code, body.data() + 388 + 32, 4);
    EXPECT_EQ(kerningCount, 1u);
    EXPECT_EQ(code, 0x20000u);
    EXPECT_EQ(body[388 + 4], 1);  // packed
    // Version 0 drops the 44 bytes from the kerning count on.
    image.Version = 0;
    EXPECT_EQ(writers::FontDataBody(image).size(), 388 - 44 + 3 * 32u);
}

}  // namespace
