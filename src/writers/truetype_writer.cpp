/*
 * Builds a minimal TrueType font whose glyphs are unions of axis-aligned boxes. Each table is
 * built as big-endian bytes in a Be buffer and stored under its tag in a std::map, which keeps the
 * tags sorted. WriteTrueTypeFont then writes the table directory with checksums and 4-byte-aligned
 * offsets, followed by the table bodies in the same order. Glyf fills the loca offsets while it
 * writes the outlines, so it must run before loca is built. Cmap writes format 4, format 12 and,
 * when variations exist, format 14 subtables; Name writes English and optional Japanese names.
 */
#include "writers/truetype_writer.h"

#include <algorithm>
#include <map>

namespace writers {

namespace {

// TrueType is big-endian throughout.
struct Be {
    std::vector<std::uint8_t> b;
    void U8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
    // Taking an int means negative values are written as their low 16 bits in two's complement,
    // e.g. -100 becomes 0xFF9C.
    void U16(int v) {
        U8((static_cast<unsigned>(v) >> 8) & 0xFF);
        U8(static_cast<unsigned>(v) & 0xFF);
    }
    void U24(std::uint32_t v) {
        U8(v >> 16);
        U16(static_cast<int>(v & 0xFFFF));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<int>(v >> 16));
        U16(static_cast<int>(v & 0xFFFF));
    }
    void Zeros(std::size_t n) { b.insert(b.end(), n, 0); }
    void Pad4() {
        while (b.size() % 4) U8(0);
    }
    // Overwrites four bytes already present at `at`, to patch a length once the body's size is
    // known.
    void Put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
};

struct Bounds {
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// A glyph without boxes gets all-zero bounds. Otherwise the bounds start from the first box, so
// they are not pulled toward 0.
Bounds BoundsOf(const TrueTypeGlyph& g) {
    Bounds r;
    if (g.Boxes.empty()) return r;
    r = {g.Boxes[0][0], g.Boxes[0][1], g.Boxes[0][2], g.Boxes[0][3]};
    for (const auto& box : g.Boxes) {
        r.xMin = std::min(r.xMin, box[0]);
        r.yMin = std::min(r.yMin, box[1]);
        r.xMax = std::max(r.xMax, box[2]);
        r.yMax = std::max(r.yMax, box[3]);
    }
    return r;
}

// loca gets one offset per glyph plus a final end offset, so an empty glyph is a zero-length
// entry. The offsets are written as 32-bit values, matching indexToLocFormat 1 in head.
std::vector<std::uint8_t> Glyf(const TrueTypeFont& f, std::vector<std::uint32_t>& loca) {
    Be t;
    for (const TrueTypeGlyph& g : f.Glyphs) {
        loca.push_back(static_cast<std::uint32_t>(t.b.size()));
        if (g.Boxes.empty()) continue;
        const Bounds r = BoundsOf(g);
        t.U16(static_cast<int>(g.Boxes.size()));
        t.U16(r.xMin), t.U16(r.yMin), t.U16(r.xMax), t.U16(r.yMax);
        // Each box is a 4-point contour, so box i ends at point 4i+3; for two boxes, that is 3 and
        // 7.
        for (std::size_t i = 0; i < g.Boxes.size(); ++i) t.U16(static_cast<int>(i * 4 + 3));
        t.U16(0);  // no instructions
        // Only the on-curve bit is set; with the short and same bits clear, each coordinate is a
        // signed 16-bit delta.
        for (std::size_t i = 0; i < g.Boxes.size() * 4; ++i) t.U8(0x01);  // on-curve, 16-bit deltas
        // Clockwise outer contours: up the left side, along the top, down the right.
        std::vector<std::array<int, 2>> points;
        for (const auto& box : g.Boxes) {
            points.push_back({box[0], box[1]});
            points.push_back({box[0], box[3]});
            points.push_back({box[2], box[3]});
            points.push_back({box[2], box[1]});
        }
        int last = 0;
        // Deltas run from the previous point, starting at 0. For box (10,0,50,70), the x deltas
        // are 10, 0, 40, 0.
        for (const auto& p : points) t.U16(p[0] - last), last = p[0];
        last = 0;
        for (const auto& p : points) t.U16(p[1] - last), last = p[1];
        // Each glyph is padded to 4 bytes, so every loca offset stays aligned.
        t.Pad4();
    }
    loca.push_back(static_cast<std::uint32_t>(t.b.size()));
    return t.b;
}

std::vector<std::uint8_t> Cmap(const TrueTypeFont& f) {
    // Glyph 0 is skipped and code 0 means unmapped. The map sorts by code, and a later glyph with
    // the same code wins.
    std::map<char32_t, int> map;
    for (std::size_t i = 1; i < f.Glyphs.size(); ++i)
        if (f.Glyphs[i].Code != 0) map[f.Glyphs[i].Code] = static_cast<int>(i);
    // Format 4: one segment per character and the closing one.
    Be f4;
    std::vector<std::pair<char32_t, int>> bmp;
    for (const auto& [c, g] : map)
        if (c < 0xFFFF) bmp.emplace_back(c, g);
    // searchRange is twice the largest power of two not above the segment count. For 5 characters:
    // 6 segments, power 4, searchRange 8, entrySelector 2, rangeShift 12-8 = 4.
    const int segments = static_cast<int>(bmp.size()) + 1;
    int power = 1, log = 0;
    while (power * 2 <= segments) power *= 2, ++log;
    f4.U16(4), f4.U16(16 + segments * 8), f4.U16(0);
    f4.U16(segments * 2), f4.U16(power * 2), f4.U16(log), f4.U16(segments * 2 - power * 2);
    for (const auto& [c, g] : bmp) f4.U16(static_cast<int>(c));
    f4.U16(0xFFFF);
    // reservedPad; the start codes equal the end codes, making one-character segments.
    f4.U16(0);
    for (const auto& [c, g] : bmp) f4.U16(static_cast<int>(c));
    f4.U16(0xFFFF);
    // The delta is (glyph - code) mod 65536, so code plus delta gives the glyph. For example, 0x41
    // mapped to glyph 3 gives 0xFFC2.
    for (const auto& [c, g] : bmp) f4.U16((g - static_cast<int>(c)) & 0xFFFF);
    // The closing segment's delta of 1 maps 0xFFFF to glyph 0.
    f4.U16(1);
    // All idRangeOffsets are 0, so the deltas alone give the glyphs.
    for (int i = 0; i < segments; ++i) f4.U16(0);
    // Format 12: every character.
    Be f12;
    // Format 12 header: format, reserved, length (16 plus 12 per group), language, then the group
    // count. Each character is its own group.
    f12.U16(12), f12.U16(0), f12.U32(16 + 12 * static_cast<std::uint32_t>(map.size())), f12.U32(0);
    f12.U32(static_cast<std::uint32_t>(map.size()));
    for (const auto& [c, g] : map) f12.U32(c), f12.U32(c), f12.U32(static_cast<std::uint32_t>(g));
    // Format 14: the non-default variation sequences, by selector.
    Be f14;
    if (!f.Variations.empty()) {
        std::map<char32_t, std::vector<TrueTypeVariation>> bySelector;
        for (const auto& v : f.Variations) bySelector[v.Selector].push_back(v);
        // The header is 10 bytes (format, length, record count) plus 11 per selector record
        // (3-byte selector, 4-byte default offset, 4-byte non-default offset).
        const std::uint32_t header = 10 + 11 * static_cast<std::uint32_t>(bySelector.size());
        f14.U16(14), f14.U32(0), f14.U32(static_cast<std::uint32_t>(bySelector.size()));
        std::uint32_t offset = header;
        for (auto& [selector, list] : bySelector) {
            // A default-table offset of 0 means no default sequences for this selector.
            f14.U24(selector), f14.U32(0), f14.U32(offset);
            // Each non-default table takes a 4-byte count plus 5 bytes per mapping (3-byte code,
            // 2-byte glyph).
            offset += 4 + 5 * static_cast<std::uint32_t>(list.size());
        }
        for (auto& [selector, list] : bySelector) {
            std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.Code < b.Code; });
            f14.U32(static_cast<std::uint32_t>(list.size()));
            for (const auto& v : list) f14.U24(v.Code), f14.U16(v.Glyph);
        }
        // The length field follows the 2-byte format and is patched once the size is known.
        f14.Put32(2, static_cast<std::uint32_t>(f14.b.size()));
    }
    Be t;
    const int tables = f14.b.empty() ? 2 : 3;
    t.U16(0), t.U16(tables);
    std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(tables);
    if (!f14.b.empty()) t.U16(0), t.U16(5), t.U32(offset), offset += static_cast<std::uint32_t>(f14.b.size());
    t.U16(3), t.U16(1), t.U32(offset), offset += static_cast<std::uint32_t>(f4.b.size());
    t.U16(3), t.U16(10), t.U32(offset);
    for (const Be* s : {&f14, &f4, &f12}) t.b.insert(t.b.end(), s->b.begin(), s->b.end());
    return t.b;
}

std::vector<std::uint8_t> Name(const TrueTypeFont& f) {
    struct Record {
        int language, id;
        std::u16string text;
    };
    // Name IDs 1, 2, 4 and 6 are family, subfamily, full name and PostScript name; the last is the
    // family with spaces removed.
    std::vector<Record> records = {{0x409, 1, f.Family}, {0x409, 2, u"Regular"}, {0x409, 4, f.Family}};
    std::u16string postscript;
    for (char16_t c : f.Family)
        if (c != u' ') postscript.push_back(c);
    records.push_back({0x409, 6, postscript});
    if (!f.JapaneseFamily.empty()) {
        records.push_back({0x411, 1, f.JapaneseFamily});
        records.push_back({0x411, 4, f.JapaneseFamily});
    }
    // Records are sorted by language, then name ID; all share platform 3, encoding 1.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.language != b.language ? a.language < b.language : a.id < b.id;
    });
    Be t, strings;
    // stringOffset is the 6-byte header plus 12 bytes per record.
    t.U16(0), t.U16(static_cast<int>(records.size())), t.U16(6 + 12 * static_cast<int>(records.size()));
    for (const Record& r : records) {
        t.U16(3), t.U16(1), t.U16(r.language), t.U16(r.id);
        // The length is in bytes, two per UTF-16 unit. Each record gets its own copy of its
        // string, even when the text repeats.
        t.U16(static_cast<int>(r.text.size() * 2)), t.U16(static_cast<int>(strings.b.size()));
        for (char16_t c : r.text) strings.U16(c);
    }
    t.b.insert(t.b.end(), strings.b.begin(), strings.b.end());
    return t.b;
}

// Sums big-endian 32-bit words with wraparound, treating a short last word as zero-padded, so it
// equals the sum over the padded table.
std::uint32_t CheckSum(const std::vector<std::uint8_t>& b) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 4) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | (i + k < b.size() ? b[i + k] : 0);
        sum += v;
    }
    return sum;
}

}  // namespace

std::vector<std::uint8_t> WriteTrueTypeFont(const TrueTypeFont& f) {
    const int count = static_cast<int>(f.Glyphs.size());
    // The overall bounds start at zero, so they always include the origin.
    Bounds all;
    int maxAdvance = 0, maxPoints = 0, maxContours = 0;
    for (const TrueTypeGlyph& g : f.Glyphs) {
        const Bounds r = BoundsOf(g);
        all.xMin = std::min(all.xMin, r.xMin), all.yMin = std::min(all.yMin, r.yMin);
        all.xMax = std::max(all.xMax, r.xMax), all.yMax = std::max(all.yMax, r.yMax);
        maxAdvance = std::max(maxAdvance, g.Advance);
        maxContours = std::max(maxContours, static_cast<int>(g.Boxes.size()));
        maxPoints = std::max(maxPoints, static_cast<int>(g.Boxes.size() * 4));
    }
    std::map<std::string, std::vector<std::uint8_t>> tables;
    std::vector<std::uint32_t> offsets;
    tables["glyf"] = Glyf(f, offsets);
    Be loca;
    for (std::uint32_t o : offsets) loca.U32(o);
    tables["loca"] = loca.b;
    Be head;
    // Version 1.0, revision 1.0, checksum adjustment written as 0, the magic number, then flags
    // 0x000B.
    head.U32(0x00010000), head.U32(0x00010000), head.U32(0), head.U32(0x5F0F3CF5), head.U16(0x000B);
    // The 16 zero bytes are the created and modified times.
    head.U16(f.UnitsPerEm), head.Zeros(16);
    head.U16(all.xMin), head.U16(all.yMin), head.U16(all.xMax), head.U16(all.yMax);
    // macStyle 0, lowest readable size 8, direction hint 2, long loca offsets (1), glyph data
    // format 0.
    head.U16(0), head.U16(8), head.U16(2), head.U16(1), head.U16(0);
    tables["head"] = head.b;
    Be hhea;
    hhea.U32(0x00010000), hhea.U16(f.HheaAscent), hhea.U16(f.HheaDescent), hhea.U16(f.LineGap), hhea.U16(maxAdvance);
    // Caret slope rise 1 and run 0 give a vertical caret. The 8 zero bytes are reserved, followed
    // by metric data format 0.
    hhea.U16(0), hhea.U16(0), hhea.U16(all.xMax), hhea.U16(1), hhea.U16(0), hhea.U16(0), hhea.Zeros(8), hhea.U16(0);
    // The number of horizontal metrics equals the glyph count, so every glyph has its own hmtx
    // entry.
    hhea.U16(count);
    tables["hhea"] = hhea.b;
    Be hmtx;
    // The left side bearing is the glyph's xMin, agreeing with its glyf bounds.
    for (const TrueTypeGlyph& g : f.Glyphs) hmtx.U16(g.Advance), hmtx.U16(BoundsOf(g).xMin);
    tables["hmtx"] = hmtx.b;
    Be maxp;
    maxp.U32(0x00010000), maxp.U16(count), maxp.U16(maxPoints), maxp.U16(maxContours), maxp.U16(0), maxp.U16(0);
    // maxZones is 2, and the 16 zero bytes cover the eight instruction and composite limits.
    maxp.U16(2), maxp.Zeros(16);
    tables["maxp"] = maxp.b;
    Be os2;
    char32_t first = 0xFFFF, last = 0;
    for (const TrueTypeGlyph& g : f.Glyphs)
        if (g.Code != 0) first = std::min(first, g.Code), last = std::max(last, g.Code);
    // OS/2 version 4; average width is half the widest advance; width class 5; fsType 0. The zero
    // runs cover sub- and superscript metrics, strikeout, family class, panose and Unicode ranges.
    os2.U16(4), os2.U16(maxAdvance / 2), os2.U16(f.Weight), os2.U16(5), os2.U16(0);
    os2.Zeros(20), os2.U16(0), os2.Zeros(10), os2.Zeros(16), os2.U32(0x56445453);  // vendor "VDTS"
    // fsSelection 0x40 marks the face as regular.
    os2.U16(0x40), os2.U16(static_cast<int>(std::min<char32_t>(first, 0xFFFF))), os2.U16(static_cast<int>(std::min<char32_t>(last, 0xFFFF)));
    // The typographic metrics copy the hhea values.
    os2.U16(f.HheaAscent), os2.U16(f.HheaDescent), os2.U16(f.LineGap), os2.U16(f.WinAscent), os2.U16(f.WinDescent);
    // The second code-page word, x-height, cap height and default char are 0; the break char is
    // space.
    os2.U32(f.CodePages1), os2.U32(0), os2.U16(0), os2.U16(0), os2.U16(0), os2.U16(0x20), os2.U16(0);
    tables["OS/2"] = os2.b;
    tables["cmap"] = Cmap(f);
    tables["name"] = Name(f);
    Be post;
    // Version 3.0 stores no glyph names. Underline position is -100, thickness 50, not fixed
    // pitch, and the memory hints are zero.
    post.U32(0x00030000), post.U32(0), post.U16(-100), post.U16(50), post.U32(0), post.Zeros(16);
    tables["post"] = post.b;
    if (!f.Kerning.empty()) {
        auto pairs = f.Kerning;
        // Pairs are sorted by left, then right glyph, the order kern format 0 requires.
        std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
            return a.Left != b.Left ? a.Left < b.Left : a.Right < b.Right;
        });
        Be kern;
        // The subtable length is its 6-byte header plus the 8-byte pair-list header plus 6 bytes
        // per pair. Coverage 0x0001 means horizontal, format 0.
        kern.U16(0), kern.U16(1), kern.U16(0), kern.U16(14 + 6 * static_cast<int>(pairs.size())), kern.U16(0x0001);
        // searchRange, entrySelector and rangeShift are written as 0.
        kern.U16(static_cast<int>(pairs.size())), kern.U16(0), kern.U16(0), kern.U16(0);
        for (const auto& p : pairs) kern.U16(p.Left), kern.U16(p.Right), kern.U16(p.Value);
        tables["kern"] = kern.b;
    }
    // The table directory, tables in tag order, each on a 4-byte boundary.
    Be out;
    const int n = static_cast<int>(tables.size());
    int power = 1, log = 0;
    while (power * 2 <= n) power *= 2, ++log;
    // Same power-of-two scheme as cmap, in 16-byte units. Ten tables give 128, 3, 32; eleven with
    // kern give 128, 3, 48.
    out.U32(0x00010000), out.U16(n), out.U16(power * 16), out.U16(log), out.U16(n * 16 - power * 16);
    // Table bodies start after the 12-byte header and one 16-byte record per table.
    std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(n);
    // std::map orders tags by byte value, so "OS/2" sorts before the lowercase tags.
    for (const auto& [tag, body] : tables) {
        for (char c : tag) out.U8(static_cast<unsigned char>(c));
        out.U32(CheckSum(body)), out.U32(offset), out.U32(static_cast<std::uint32_t>(body.size()));
        // The recorded length is unpadded, but the next offset skips the padding that Pad4 adds
        // below.
        offset += (static_cast<std::uint32_t>(body.size()) + 3) & ~3u;
    }
    // Bodies are written in the same map order, so each lands at the offset recorded for it.
    for (const auto& [tag, body] : tables) {
        out.b.insert(out.b.end(), body.begin(), body.end());
        out.Pad4();
    }
    return out.b;
}

}  // namespace writers
