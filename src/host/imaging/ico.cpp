// ICO and CUR: of the directory's images the largest (then the deepest) is
// decoded, from its BMP payload (1, 4, 8, 24 or 32 bits, with the AND mask)
// or its PNG payload, into 32-bit BGRA. Every offset and size is checked
// against the file before it is used.
#include <cstring>

#include "host/imaging/imaging_internal.h"

namespace host::imaging {
namespace {

// These read little-endian values; Le32 joins two 16-bit halves.
std::uint32_t Le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8); }
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// A payload that starts with this signature is decoded as PNG, and any other payload as a BMP
// header.
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One directory image that passed ReadEntry. Payload points into the caller's file data, which
// must outlive the codec.
struct Entry {
    std::span<const std::uint8_t> Payload;
    bool Png = false;
    std::uint32_t Width = 0, Height = 0, Bits = 0;
    // BMP payloads only.
    std::uint32_t HeaderSize = 0, PaletteCount = 0;
};

// BMP rows are padded to a multiple of 4 bytes. Width 5 at 4 bits is 20 bits, giving (20 + 31) /
// 32 * 4 = 4 bytes; width 3 at 24 bits gives 12 bytes.
std::uint64_t RowBytes(std::uint64_t width, std::uint32_t bits) { return (width * bits + 31) / 32 * 4; }

// Reads an entry's payload header; false when it cannot be decoded.
bool ReadEntry(std::span<const std::uint8_t> payload, Entry* e) {
    e->Payload = payload;
    // Bits is set to 32 so that, between entries of equal area, a PNG ranks as deep as the deepest
    // BMP.
    if (payload.size() >= 8 && std::memcmp(payload.data(), kPngSignature, 8) == 0) {
        e->Png = true;
        e->Bits = 32;
        return PngSize(payload, &e->Width, &e->Height);
    }
    // 40 bytes cover every header field read below, the last being at offset 32.
    if (payload.size() < 40) return false;
    const std::uint8_t* h = payload.data();
    e->HeaderSize = Le32(h);
    const auto width = static_cast<std::int32_t>(Le32(h + 4));
    const auto doubleHeight = static_cast<std::int32_t>(Le32(h + 8));
    e->Bits = Le16(h + 14);
    const std::uint32_t compression = Le32(h + 16);
    const std::uint32_t used = Le32(h + 32);
    // Only uncompressed payloads are taken. HeaderSize must not exceed the payload, so the palette
    // starts inside it.
    if (e->HeaderSize < 40 || e->HeaderSize > payload.size() || width <= 0 || doubleHeight <= 0 ||
        compression != 0)
        return false;
    if (e->Bits != 1 && e->Bits != 4 && e->Bits != 8 && e->Bits != 24 && e->Bits != 32) return false;
    e->Width = static_cast<std::uint32_t>(width);
    // An odd height loses its last row; a height of 1 becomes 0 and is refused.
    e->Height = static_cast<std::uint32_t>(doubleHeight) / 2;  // the XOR image and the AND mask
    if (e->Height == 0 || !ImageFits(e->Width, e->Height, 4)) return false;
    if (e->Bits <= 8) {
        // A count of 0 means the full table for the depth, for example 16 entries at 4 bits. A
        // larger count than the depth allows is refused.
        e->PaletteCount = used == 0 ? (1u << e->Bits) : used;
        if (e->PaletteCount > (1u << e->Bits)) return false;
    }
    // The colour rows must be there (a byte for every 8 pixels at least,
    // well within the pixel budget); the mask may be cut short.
    const std::uint64_t needed =
        std::uint64_t{e->HeaderSize} + std::uint64_t{e->PaletteCount} * 4 + RowBytes(e->Width, e->Bits) * e->Height;
    return needed <= payload.size();
}

// Decode reads only from the entry's payload span and builds the output again on every call.
class IcoCodec final : public FrameCodec {
public:
    explicit IcoCodec(const Entry& e) : e_(e) {
        info_.Width = e.Width;
        info_.Height = e.Height;
        info_.Format = GUID_WICPixelFormat32bppBGRA;
        info_.BytesPerPixel = 4;
    }

    bool Decode(FramePixels* out) override {
        const std::uint32_t w = e_.Width, h = e_.Height;
        // The output is zeroed first, so a pixel whose index is past the palette comes out black
        // before its alpha is set.
        out->Rows.assign(std::size_t{w} * h * 4, 0);
        if (e_.Png) return DecodePngBgra(e_.Payload, w, h, out->Rows.data());
        const std::uint8_t* base = e_.Payload.data();
        const std::uint8_t* palette = base + e_.HeaderSize;
        const std::uint8_t* colour = palette + std::size_t{e_.PaletteCount} * 4;
        const std::size_t colourRow = static_cast<std::size_t>(RowBytes(w, e_.Bits));
        // The AND mask follows the colour rows, with 1-bit rows padded the same way.
        const std::uint8_t* mask = colour + colourRow * h;
        const std::size_t maskRow = static_cast<std::size_t>(RowBytes(w, 1));
        // When the mask is cut short it is ignored entirely, not applied in part.
        const bool haveMask =
            static_cast<std::size_t>(mask - base) + maskRow * h <= e_.Payload.size();
        bool anyAlpha = false;
        for (std::uint32_t y = 0; y < h; ++y) {
            // Rows are stored bottom-up.
            const std::uint8_t* src = colour + colourRow * (h - 1 - y);
            std::uint8_t* dst = out->Rows.data() + std::size_t{w} * 4 * y;
            for (std::uint32_t x = 0; x < w; ++x, dst += 4) {
                std::uint32_t index = 0;
                switch (e_.Bits) {
                case 32:
                    // A 32-bit payload is already in B, G, R, A order. anyAlpha records whether
                    // any pixel has a nonzero alpha.
                    std::memcpy(dst, src + x * 4, 4);
                    anyAlpha = anyAlpha || dst[3] != 0;
                    continue;
                case 24:
                    std::memcpy(dst, src + x * 3, 3);
                    dst[3] = 0xFF;
                    continue;
                case 8: index = src[x]; break;
                // The high nibble comes first: pixel 3 is the low nibble of byte 1.
                case 4: index = (src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF; break;
                // The most significant bit comes first: pixel 10 is bit 5 of byte 1.
                default: index = (src[x / 8] >> (7 - x % 8)) & 1; break;
                }
                // Palette entries are 4 bytes in B, G, R order plus one unused byte; only the
                // three colour bytes are copied.
                if (index < e_.PaletteCount) std::memcpy(dst, palette + index * 4, 3);
                dst[3] = 0xFF;
            }
        }
        // The AND mask makes pixels transparent, except in a 32-bit image
        // whose own alpha is in use.
        if (haveMask && !(e_.Bits == 32 && anyAlpha)) {
            for (std::uint32_t y = 0; y < h; ++y) {
                const std::uint8_t* m = mask + maskRow * (h - 1 - y);
                std::uint8_t* dst = out->Rows.data() + std::size_t{w} * 4 * y;
                for (std::uint32_t x = 0; x < w; ++x)
                    dst[x * 4 + 3] = ((m[x / 8] >> (7 - x % 8)) & 1) ? 0 : 0xFF;
            }
        } else if (e_.Bits == 32 && !anyAlpha) {
            // This branch is reached only without a usable mask. A 32-bit image whose alpha is all
            // zero is then shown opaque instead of invisible.
            for (std::size_t i = 3; i < out->Rows.size(); i += 4) out->Rows[i] = 0xFF;
        }
        return true;
    }

private:
    Entry e_;
};

}  // namespace

// The check needs a reserved word of 0, a type of 1 or 2, and at least one entry.
bool LooksLikeIco(std::span<const std::uint8_t> data) {
    if (data.size() < 6 || Le16(data.data()) != 0) return false;
    const std::uint32_t type = Le16(data.data() + 2);
    return (type == 1 || type == 2) && Le16(data.data() + 4) != 0;
}

std::unique_ptr<FrameCodec> OpenIco(std::span<const std::uint8_t> data) {
    if (!LooksLikeIco(data)) return nullptr;
    const std::uint32_t count = Le16(data.data() + 4);
    // The directory is a 6-byte header followed by 16 bytes per entry, and all of it must lie in
    // the file.
    if (6 + std::uint64_t{count} * 16 > data.size()) return nullptr;
    Entry best;
    bool found = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* d = data.data() + 6 + i * 16;
        const std::uint64_t size = Le32(d + 8), offset = Le32(d + 12);
        // The sum is taken in 64 bits from 32-bit fields, so it cannot wrap. A payload must start
        // after the directory, end inside the file and be non-empty.
        if (offset < 6 + std::uint64_t{count} * 16 || offset + size > data.size() || size == 0) continue;
        Entry e;
        // An entry that cannot be decoded is skipped, and the next entry is considered.
        if (!ReadEntry(data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)), &e)) continue;
        const std::uint64_t area = std::uint64_t{e.Width} * e.Height, bestArea = std::uint64_t{best.Width} * best.Height;
        // The larger area wins, and on equal area the greater depth wins. So 48 x 48 at 4 bits
        // beats 32 x 32 at 32 bits, and 32 x 32 at 32 bits beats 32 x 32 at 8 bits. found lets the
        // first valid entry win against best's zero size.
        if (!found || area > bestArea || (area == bestArea && e.Bits > best.Bits)) best = e, found = true;
    }
    if (!found) return nullptr;
    return std::make_unique<IcoCodec>(best);
}

}  // namespace host::imaging
