// WebP (still images): 32-bit BGRA when the image has alpha, 24-bit BGR
// otherwise. Animated files are refused.
#include <cstring>

#include "host/imaging/imaging_internal.h"
#include "host/imaging/libraries_internal.h"

namespace host::imaging {
namespace {

class WebpCodec final : public FrameCodec {
public:
    WebpCodec(const Libraries* lib, std::span<const std::uint8_t> data, bool alpha, int w, int h)
        : lib_(lib), data_(data), alpha_(alpha) {
        info_.Width = static_cast<std::uint32_t>(w);
        info_.Height = static_cast<std::uint32_t>(h);
        info_.Format = alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
        info_.BytesPerPixel = alpha ? 4 : 3;
    }

    bool Decode(FramePixels* out) override {
        const std::size_t stride = std::size_t{info_.Width} * info_.BytesPerPixel;
        out->Rows.assign(stride * info_.Height, 0);
        auto* into = alpha_ ? lib_->WebPDecodeBGRAInto : lib_->WebPDecodeBGRInto;
        return into(data_.data(), data_.size(), out->Rows.data(), out->Rows.size(), static_cast<int>(stride)) !=
               nullptr;
    }

private:
    const Libraries* lib_;
    std::span<const std::uint8_t> data_;
    bool alpha_;
};

}  // namespace

bool LooksLikeWebp(std::span<const std::uint8_t> data) {
    return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 && std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

std::unique_ptr<FrameCodec> OpenWebp(std::span<const std::uint8_t> data) {
    const Libraries* lib = LooksLikeWebp(data) ? UseLibraries() : nullptr;
    if (!lib) return nullptr;
    WebPBitstreamFeatures f{};
    if (lib->WebPGetFeaturesInternal(data.data(), data.size(), &f, WEBP_DECODER_ABI_VERSION) != VP8_STATUS_OK)
        return nullptr;
    if (f.has_animation || f.width <= 0 || f.height <= 0) return nullptr;
    // Lossless data codes a flat picture of any size in a few bytes: the
    // size is checked against the file's before a pixel is zeroed.
    if (!ImageFits(static_cast<std::uint64_t>(f.width), static_cast<std::uint64_t>(f.height), 4) ||
        !host::PixelsJustified(static_cast<std::uint64_t>(f.width), static_cast<std::uint64_t>(f.height), data.size()))
        return nullptr;
    return std::make_unique<WebpCodec>(lib, data, f.has_alpha != 0, f.width, f.height);
}

}  // namespace host::imaging
