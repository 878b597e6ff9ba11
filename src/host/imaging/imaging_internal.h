// The imaging component's decoders behind its COM objects: each opens the
// data, reads its first frame's size and pixel format, and decodes that frame
// on demand into rows of its own pixel format.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/imaging/imaging.h"
#include "host/pixel_budget.h"

namespace host::imaging {

// Every image the component hands out: rows of at most this many bytes in
// all (pitch times height), as the library's images are addressed with
// 32-bit signed offsets. Checked before any pixel block is allocated.
inline constexpr std::uint64_t kMaxImageBytes = 0x7FFFFFFFu;

// Whether a width x height image of bytesPerPixel bytes a pixel fits; the
// 32-bit BGRA form is checked too, since a converter may be asked for it.
bool ImageFits(std::uint64_t width, std::uint64_t height, std::uint32_t bytesPerPixel);

struct FrameInfo {
    std::uint32_t Width = 0, Height = 0;
    GUID Format{};
    std::uint32_t BytesPerPixel = 0;
};

// The decoded first frame: rows of Width * BytesPerPixel bytes, with the
// palette (0xAARRGGBB) of an indexed format.
struct FramePixels {
    std::vector<std::uint8_t> Rows;
    std::array<std::uint32_t, 256> Palette{};
};

class FrameCodec {
public:
    virtual ~FrameCodec() = default;
    const FrameInfo& Info() const { return info_; }
    // false when the data fails part-way (the pixels are then unusable).
    virtual bool Decode(FramePixels* out) = 0;

protected:
    FrameInfo info_;
};

// Each returns null when the data is not of its kind or its first frame
// cannot be read (damaged, too large, or its library missing).
std::unique_ptr<FrameCodec> OpenGif(std::span<const std::uint8_t> data);
std::unique_ptr<FrameCodec> OpenIco(std::span<const std::uint8_t> data);
std::unique_ptr<FrameCodec> OpenWebp(std::span<const std::uint8_t> data);
std::unique_ptr<FrameCodec> OpenHeif(std::span<const std::uint8_t> data);

bool LooksLikeGif(std::span<const std::uint8_t> data);
bool LooksLikeIco(std::span<const std::uint8_t> data);
bool LooksLikeWebp(std::span<const std::uint8_t> data);
bool LooksLikeHeif(std::span<const std::uint8_t> data);

// Whether the decoding libraries (libraries_internal.h) may load, without
// loading them: false once a load failed or while a test hides them.
bool LibrariesMayLoad();

// PNG (inside icons) through libpng's memory reader into BGRA rows; false
// for damaged or oversized data.
bool PngSize(std::span<const std::uint8_t> data, std::uint32_t* width, std::uint32_t* height);
bool DecodePngBgra(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                   std::uint8_t* out);

}  // namespace host::imaging
