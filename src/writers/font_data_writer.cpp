/*
 * Builds a font-data image in two stages. FontDataBody lays out the face name, the parameter
 * block, one 32-byte record per glyph and, for any nonzero version, the kerning count and pairs.
 * WriteFontData LZ-packs that body, appends every glyph bitmap after it, and puts a 24-byte head
 * in front. Glyph records carry running offsets into the bitmap region, so the order of Glyphs
 * fixes both the records and the bitmaps. Each packed bitmap is encoded twice, once here to
 * measure it and once in WriteFontData to write it.
 */
#include "writers/font_data_writer.h"

#include <algorithm>

#include "writers/byte_writer.h"
#include "writers/lz_encoder.h"

namespace writers {

namespace {

constexpr std::size_t kFaceBytes = 256;

// Counts glyphs whose code needs more than 16 bits; for example, 0x1F600 counts and 0xFFFF does
// not.
std::uint32_t LargeCount(const FontDataImage& image) {
    return static_cast<std::uint32_t>(std::count_if(image.Glyphs.begin(), image.Glyphs.end(),
                                                    [](const FontDataGlyph& g) { return g.Code >= 0x10000; }));
}

}  // namespace

std::vector<std::uint8_t> FontDataBody(const FontDataImage& image) {
    ByteWriter w;
    // Writes exactly 128 units (256 bytes). Extra face units are dropped and shorter names are
    // padded with zero units.
    for (std::size_t i = 0; i < kFaceBytes / 2; ++i) w.U16(i < image.Face.size() ? image.Face[i] : 0);
    const FontDataParameters& p = image.Params;
    w.U16(p.Thickness);
    w.U16(p.Size);
    w.U16(p.Height);
    w.U16(p.HeightAdjust);
    w.U8(p.Italic);
    // This pad byte brings the fields written here to 20 bytes.
    w.U8(0);
    w.U16(p.CellSize);
    w.U16(p.CharsetIndex);
    w.U16(p.CharsetCharCode);
    w.U16(p.Ascent);
    w.U16(0);
    // For a nonzero version, 4 count bytes and 40 zero bytes extend the 20-byte block to 64.
    if (image.Version != 0) {
        w.U32(image.KerningCountField.value_or(static_cast<std::uint32_t>(image.Kerning.size())));
        w.Zeros(40);
    }
    w.U8(image.GlyphFormat);
    w.Zeros(67);
    std::uint32_t offset = 0;
    for (const FontDataGlyph& g : image.Glyphs) {
        // The running offset must advance by what actually lands in the bitmap region, which is
        // the LZ output size for packed glyphs.
        const std::size_t stored = g.Packed ? EncodeLz(g.Bits.data(), g.Bits.size()).size() : g.Bits.size();
        w.U32(g.Code);
        w.U8(g.Packed ? 1 : 0);
        w.U8(0);
        // Signed metrics are stored as their 16-bit pattern, so an origin of -3 becomes 0xFFFD.
        w.U16(static_cast<std::uint16_t>(g.XOrigin));
        w.U16(static_cast<std::uint16_t>(g.YOrigin));
        w.U16(static_cast<std::uint16_t>(g.Advance));
        w.U16(g.Width);
        w.U16(g.Height);
        // An override changes only this stored value. The running offset still advances by real
        // sizes, so later glyphs keep their true offsets.
        w.U32(g.OffsetField.value_or(offset));
        w.U32(g.Pitch);
        w.Zeros(8);
        offset += static_cast<std::uint32_t>(stored);
    }
    if (image.Version != 0)
        for (const FontDataKerningPair& k : image.Kerning) {
            w.U32(k.First);
            w.U32(k.Second);
            w.I32(k.Amount);
            w.U32(0);
        }
    std::vector<std::uint8_t> body = w.Take();
    // The cut is clamped to the body size, so a cut larger than the body leaves it empty. It is
    // applied before packing.
    body.resize(body.size() - std::min(image.BodyCut, body.size()));
    return body;
}

std::vector<std::uint8_t> WriteFontData(const FontDataImage& image) {
    const std::vector<std::uint8_t> body = FontDataBody(image);
    const std::vector<std::uint8_t> packedBody = EncodeLz(body.data(), body.size());
    ByteWriter glyphs;
    // Largest unpacked size among packed glyphs only. It stays 0 when no glyph is packed.
    std::uint32_t work = 0;
    for (const FontDataGlyph& g : image.Glyphs) {
        if (g.Packed) {
            const auto packed = EncodeLz(g.Bits.data(), g.Bits.size());
            glyphs.Bytes(packed.data(), packed.size());
            work = std::max(work, static_cast<std::uint32_t>(g.Bits.size()));
        } else {
            glyphs.Bytes(g.Bits.data(), g.Bits.size());
        }
    }
    ByteWriter w;
    w.Text("FNTF");
    w.U16(static_cast<std::uint16_t>(image.Version));
    w.U16(0);
    // Head is 4+2+2+4+4+4+4 = 24 bytes, so this value is the offset where the glyph bitmaps begin.
    w.U32(static_cast<std::uint32_t>(24 + packedBody.size()));
    w.U32(image.WorkSizeField.value_or(work));
    w.U32(image.RecordCountField.value_or(static_cast<std::uint32_t>(image.Glyphs.size())));
    w.U32(image.LargeCountField.value_or(LargeCount(image)));
    w.Bytes(packedBody.data(), packedBody.size());
    w.Bytes(glyphs.Data().data(), glyphs.Size());
    return w.Take();
}

}  // namespace writers
