// GIF: the first frame, at its own size, as 8-bit indices with the colour
// table (local, else global) as the palette; the graphic control
// extension's transparent index gets alpha 0.
#include <cstring>

#include "host/imaging/imaging_internal.h"
#include "host/imaging/libraries_internal.h"

namespace host::imaging {
namespace {

// The read cursor that giflib's input callback advances over the in-memory file. The codec owns it
// and hands its address to DGifOpen as user data, so it must live as long as gif_.
struct Reader {
    std::span<const std::uint8_t> Data;
    std::size_t Position = 0;
};

// Copies at most count bytes from the cursor and returns how many it copied, which is fewer at the
// end of the data; the short count is how giflib learns the data has run out. For example, with 10
// bytes left and count 16 it copies 10 and returns 10, and the next call returns 0. Position never
// passes Data.size(), because n is at most what is left.
int ReadBytes(GifFileType* gif, GifByteType* out, int count) {
    auto* r = static_cast<Reader*>(gif->UserData);
    if (count <= 0) return 0;
    const std::size_t left = r->Data.size() - r->Position;
    const std::size_t n = static_cast<std::size_t>(count) < left ? static_cast<std::size_t>(count) : left;
    if (n) std::memcpy(out, r->Data.data() + r->Position, n);
    r->Position += n;
    return static_cast<int>(n);
}

// An LZW code is at least 3 bits and stands for at most 4096 pixels, so a
// frame cannot hold more pixels than this many times its data bytes.
constexpr std::uint64_t kPixelsPerByte = 8 * 4096 / 3 + 1;

// Open must succeed before Decode. Open leaves giflib just past the first image descriptor, where
// DGifGetLine reads that frame's pixel rows.
class GifCodec final : public FrameCodec {
public:
    // gif_ stays null until Open, so the destructor closes only a file that was actually opened.
    GifCodec(const Libraries* lib, std::span<const std::uint8_t> data) : lib_(lib) { reader_.Data = data; }
    ~GifCodec() override {
        if (gif_) lib_->DGifCloseFile(gif_, nullptr);
    }

    // Reads up to the first image descriptor.
    bool Open() {
        int error = 0;
        gif_ = lib_->DGifOpen(&reader_, &ReadBytes, &error);
        if (!gif_) return false;
        int transparent = -1;
        for (;;) {
            GifRecordType type;
            if (lib_->DGifGetRecordType(gif_, &type) != GIF_OK) return false;
            if (type == IMAGE_DESC_RECORD_TYPE) break;
            if (type != EXTENSION_RECORD_TYPE) return false;  // the end before any image
            int code = 0;
            GifByteType* block = nullptr;
            if (lib_->DGifGetExtension(gif_, &code, &block) != GIF_OK) return false;
            // Only the first sub-block of a graphic control extension carries the flags; later
            // sub-blocks are read and skipped. block[0] is the sub-block's length, so it must be
            // at least 4 before block[4] is read. Each such extension overwrites transparent, so
            // the last one before the image wins, and one without the flag clears it.
            bool first = true;
            while (block != nullptr) {
                // The graphic control block: flags, delay (2), transparent index.
                if (first && code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4)
                    transparent = (block[1] & 1) ? block[4] : -1;
                first = false;
                if (lib_->DGifGetExtensionNext(gif_, &block) != GIF_OK) return false;
            }
        }
        // This fills gif_->Image with the frame's size, its local colour map and its interlace
        // flag.
        if (lib_->DGifGetImageDesc(gif_) != GIF_OK) return false;
        const GifImageDesc& d = gif_->Image;
        if (d.Width <= 0 || d.Height <= 0) return false;
        // Width times Height is computed in 64 bits so the int fields cannot overflow. left counts
        // only the bytes not yet read. For example, with 100 bytes left, at most 100 * 10923 =
        // 1,092,300 pixels pass, so a 2000 x 1000 frame is refused.
        const std::uint64_t pixels = static_cast<std::uint64_t>(d.Width) * static_cast<std::uint64_t>(d.Height);
        const std::uint64_t left = reader_.Data.size() - reader_.Position;
        if (!ImageFits(static_cast<std::uint64_t>(d.Width), static_cast<std::uint64_t>(d.Height), 1) ||
            pixels > left * kPixelsPerByte ||
            !host::PixelsJustified(static_cast<std::uint64_t>(d.Width), static_cast<std::uint64_t>(d.Height),
                                   reader_.Data.size()))
            return false;
        info_.Width = static_cast<std::uint32_t>(d.Width);
        info_.Height = static_cast<std::uint32_t>(d.Height);
        info_.Format = GUID_WICPixelFormat8bppIndexed;
        info_.BytesPerPixel = 1;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
        // Entries past the colour table's count decode as opaque black.
        palette_.fill(0xFF000000u);
        if (map && map->Colors) {
            // palette_ has 256 slots, so a longer table is cut to fit.
            const int count = map->ColorCount < 256 ? map->ColorCount : 256;
            for (int i = 0; i < count; ++i) {
                const GifColorType& c = map->Colors[i];
                palette_[static_cast<std::size_t>(i)] = 0xFF000000u | (std::uint32_t{c.Red} << 16) |
                                                        (std::uint32_t{c.Green} << 8) | c.Blue;
            }
        }
        // transparent comes from one byte, so it indexes inside the 256 entries. Only the alpha
        // byte is cleared and the colour is kept.
        if (transparent >= 0) palette_[static_cast<std::size_t>(transparent)] &= 0x00FFFFFFu;
        interlaced_ = d.Interlace;
        return true;
    }

    // The call works once because giflib reads forward through reader_. Rows holds one index byte
    // per pixel, packed w bytes to a row.
    bool Decode(FramePixels* out) override {
        if (decoded_) return false;  // the data is read once
        decoded_ = true;
        const std::uint32_t w = info_.Width, h = info_.Height;
        out->Rows.assign(static_cast<std::size_t>(w) * h, 0);
        out->Palette = palette_;
        auto line = [&](std::uint32_t y) {
            return lib_->DGifGetLine(gif_, out->Rows.data() + static_cast<std::size_t>(y) * w, static_cast<int>(w)) ==
                   GIF_OK;
        };
        if (!interlaced_) {
            for (std::uint32_t y = 0; y < h; ++y)
                if (!line(y)) return false;
            return true;
        }
        // An interlaced frame stores every 8th row from 0, then every 8th row from 4, then every
        // 4th row from 2, then every 2nd row from 1. For h = 5 the order is 0, 4, 2, 1, 3.
        static constexpr std::uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (std::uint32_t y = start[pass]; y < h; y += step[pass])
                if (!line(y)) return false;
        return true;
    }

private:
    const Libraries* lib_;
    Reader reader_;
    GifFileType* gif_ = nullptr;
    // Each entry is 0xAARRGGBB, and entries start opaque.
    std::array<std::uint32_t, 256> palette_{};
    bool interlaced_ = false;
    bool decoded_ = false;
};

}  // namespace

bool LooksLikeGif(std::span<const std::uint8_t> data) {
    return data.size() >= 6 && (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0);
}

// The libraries are requested only for data that carries a GIF signature. If Open fails, the
// unique_ptr destroys the codec, which closes any gif_ it opened.
std::unique_ptr<FrameCodec> OpenGif(std::span<const std::uint8_t> data) {
    const Libraries* lib = LooksLikeGif(data) ? UseLibraries() : nullptr;
    if (!lib) return nullptr;
    auto codec = std::make_unique<GifCodec>(lib, data);
    if (!codec->Open()) return nullptr;
    return codec;
}

}  // namespace host::imaging
