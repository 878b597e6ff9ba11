// HEIF and AVIF (still images, through libheif): the primary image, as
// 32-bit RGBA when it has alpha and 24-bit RGB otherwise, the order libheif
// hands its interleaved planes in. Rotation, mirroring and cropping the
// file asks for are applied by the library.
#include <cstring>

#include "host/imaging/imaging_internal.h"
#include "host/imaging/libraries_internal.h"

namespace host::imaging {
namespace {

// libheif's own size limit, as the largest width or height: 16384 x 16384
// 32-bit pixels is 1 GiB, inside the component's 2 GiB.
constexpr int kMaxSide = 16384;

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool StillBrand(const std::uint8_t* b) {
    for (const char* brand : {"heic", "heix", "heim", "heis", "mif1", "avif"})
        if (std::memcmp(b, brand, 4) == 0) return true;
    return false;
}

class HeifCodec final : public FrameCodec {
public:
    HeifCodec(const Libraries* lib, heif_context* ctx, heif_image_handle* handle, bool alpha)
        : lib_(lib), ctx_(ctx), handle_(handle), alpha_(alpha) {
        info_.Width = static_cast<std::uint32_t>(lib->HeifHandleWidth(handle));
        info_.Height = static_cast<std::uint32_t>(lib->HeifHandleHeight(handle));
        info_.Format = alpha ? GUID_WICPixelFormat32bppRGBA : GUID_WICPixelFormat24bppRGB;
        info_.BytesPerPixel = alpha ? 4 : 3;
    }
    ~HeifCodec() override {
        lib_->HeifHandleRelease(handle_);
        lib_->HeifContextFree(ctx_);
    }

    bool Decode(FramePixels* out) override {
        heif_image* image = nullptr;
        if (lib_->HeifDecodeImage(handle_, &image, heif_colorspace_RGB,
                                  alpha_ ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
                .code != heif_error_Ok)
            return false;
        int stride = 0;
        const std::uint8_t* plane = lib_->HeifPlane(image, heif_channel_interleaved, &stride);
        const std::size_t row = std::size_t{info_.Width} * info_.BytesPerPixel;
        // The decoded image must be the size announced and 8 bits a sample
        // (the stride covers a row), or nothing is copied.
        const bool ok = plane && stride > 0 && std::size_t(stride) >= row &&
                        lib_->HeifImageWidth(image, heif_channel_interleaved) == int(info_.Width) &&
                        lib_->HeifImageHeight(image, heif_channel_interleaved) == int(info_.Height);
        if (ok) {
            out->Rows.resize(row * info_.Height);
            for (std::uint32_t y = 0; y < info_.Height; ++y)
                std::memcpy(out->Rows.data() + row * y, plane + std::size_t(stride) * y, row);
        }
        lib_->HeifImageRelease(image);
        return ok;
    }

private:
    const Libraries* lib_;
    heif_context* ctx_;
    heif_image_handle* handle_;
    bool alpha_;
};

}  // namespace

// An ISO media file whose first box is a file-type box naming a still
// image brand, major or compatible.
bool LooksLikeHeif(std::span<const std::uint8_t> data) {
    if (data.size() < 16 || std::memcmp(data.data() + 4, "ftyp", 4) != 0) return false;
    const std::uint64_t box = Be32(data.data());
    if (box < 16 || box > data.size()) return false;
    if (StillBrand(data.data() + 8)) return true;
    for (std::size_t at = 16; at + 4 <= box; at += 4)
        if (StillBrand(data.data() + at)) return true;
    return false;
}

std::unique_ptr<FrameCodec> OpenHeif(std::span<const std::uint8_t> data) {
    const Libraries* lib = LooksLikeHeif(data) ? UseLibraries() : nullptr;
    if (!lib || !lib->HasHeif()) return nullptr;
    heif_context* ctx = lib->HeifContextAlloc();
    if (!ctx) return nullptr;
    lib->HeifSetMaximumImageSize(ctx, kMaxSide);
    heif_image_handle* handle = nullptr;
    if (lib->HeifReadFromMemory(ctx, data.data(), data.size(), nullptr).code != heif_error_Ok ||
        lib->HeifPrimaryHandle(ctx, &handle).code != heif_error_Ok || !handle) {
        lib->HeifContextFree(ctx);
        return nullptr;
    }
    const int w = lib->HeifHandleWidth(handle), h = lib->HeifHandleHeight(handle);
    // Premultiplied alpha would need dividing back out; such files are
    // refused rather than shown with dark edges.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
        !ImageFits(std::uint64_t(w), std::uint64_t(h), 4) ||
        // Both codecs code a flat picture of any size in a few hundred bytes.
        !host::PixelsJustified(std::uint64_t(w), std::uint64_t(h), data.size()) ||
        (lib->HeifHandleHasAlpha(handle) && lib->HeifHandleIsPremultiplied(handle))) {
        lib->HeifHandleRelease(handle);
        lib->HeifContextFree(ctx);
        return nullptr;
    }
    return std::make_unique<HeifCodec>(lib, ctx, handle, lib->HeifHandleHasAlpha(handle) != 0);
}

}  // namespace host::imaging
