// Creation, views and release of memory images; the shared layout descriptors.
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_internal.h"

#include <climits>

#include "vudav/base/base_functions.h"
#include "vudav/base/memory.h"

namespace VuDav {
namespace {

constexpr int kPaletteBlockBytes = 2048;

struct ColorDataSet {
    COLOR_FORMAT Direct[2][2][2];  // [colour type 0/1][alpha][palette]
    COLOR_FORMAT Channel8;
    COLOR_FORMAT Channel16;
};

void InitChannelFormat(COLOR_FORMAT* format, int bytes, std::uint32_t mask) {
    FillBytes(format, 0, sizeof(COLOR_FORMAT));
    format->BytesPerPixel = static_cast<std::uint8_t>(bytes);
    format->Depth = static_cast<std::uint8_t>(bytes * 8);
    format->RedWidth = format->GreenWidth = format->BlueWidth = format->AlphaWidth = format->Depth;
    format->RedMask = format->GreenMask = format->BlueMask = format->AlphaMask = mask;
}

// All ten descriptors are built together on first use; the function-local
// static makes that safe even if two threads ask at once.
const ColorDataSet& GetColorDataSet() {
    static const ColorDataSet set = [] {
        ColorDataSet s;
        for (int alpha = 0; alpha < 2; ++alpha) {
            for (int palette = 0; palette < 2; ++palette) {
                InitColorFormat(&s.Direct[0][alpha][palette], palette ? 8 : (alpha ? 32 : 16), 0xF800, 0x07E0, 0x001F,
                                alpha ? 0x00FF0000u : 0u);
                InitColorFormat(&s.Direct[1][alpha][palette], palette ? 8 : 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                                alpha ? 0xFF000000u : 0u);
            }
        }
        InitChannelFormat(&s.Channel8, 1, 0xFF);
        InitChannelFormat(&s.Channel16, 2, 0xFFFF);
        return s;
    }();
    return set;
}

int BytesPerPixelOf(int colorType, int usePalette, int useAlpha) {
    if (usePalette == 1) return 1;
    if (colorType == MEMIMG_COLOR_16BIT && useAlpha == 1) return 4;
    static constexpr int kBytes[4] = {2, 4, 1, 2};
    return kBytes[colorType];
}

int PitchShiftOf(std::int64_t rowBytes, std::int64_t pitch) {
    std::int64_t n = 1;
    int shift = 0;
    while (n < rowBytes) {
        n <<= 1;
        ++shift;
    }
    return pitch == n ? shift : -1;
}

}  // namespace

const COLOR_FORMAT* MemImg_GetColorData(int colorType, int alphaFlag, int paletteFlag) {
    if (colorType < 0 || colorType > 3) return nullptr;
    const ColorDataSet& set = GetColorDataSet();
    if (colorType == MEMIMG_COLOR_CHANNEL8) return &set.Channel8;
    if (colorType == MEMIMG_COLOR_CHANNEL16) return &set.Channel16;
    return &set.Direct[colorType][alphaFlag != 0][paletteFlag != 0];
}

int MemImg_SetDefaultColorType(int colorType) {
    MemImgDrawState.DefaultColorType = colorType;
    return 0;
}

int MemImg_Create(MEMIMG* image, int width, int height, int pitch, std::int32_t transColor, int colorType,
                  int paletteFlag, int alphaFlag, int extraBuffersFlag, void* userBuffer) {
    if (image == nullptr || image->ValidMark == MEMIMG_VALID_MARK) return -1;
    if (colorType < 0 || colorType > 3 || width < 0 || height < 0 || pitch < -1) return -1;

    // Flags are normalised to 0 or 1, so the pitch, the palette block and the
    // descriptor all agree on one layout.
    paletteFlag = paletteFlag != 0 ? 1 : 0;
    alphaFlag = alphaFlag != 0 ? 1 : 0;
    if (colorType >= MEMIMG_COLOR_CHANNEL8) {
        paletteFlag = 0;
        alphaFlag = 0;
    } else if (paletteFlag == 1) {
        alphaFlag = 0;
    }
    const int bytesPerPixel = BytesPerPixelOf(colorType, paletteFlag, alphaFlag);

    // Every size is checked in 64 bits so a huge request is refused instead
    // of wrapping into a short buffer.
    const std::int64_t rowBytes = static_cast<std::int64_t>(bytesPerPixel) * width;
    std::int64_t finalPitch = pitch == -1 ? (rowBytes + 15) / 16 * 16 : pitch;
    if (finalPitch < rowBytes || finalPitch > INT_MAX) return -1;
    const std::int64_t bufferBytes = finalPitch * height;
    if (bufferBytes > INT_MAX) return -1;

    // A failed creation frees what it allocated, so no base record is left
    // behind on an uninitialised view; whatever Base such a view holds is
    // not ours and is ignored.
    auto* base = static_cast<MEMIMG_BASE*>(VD_ALLOC_ZEROED(sizeof(MEMIMG_BASE)));
    if (base == nullptr) return -1;

    base->Width = width;
    base->Height = height;
    base->RefCount = 1;
    base->UseTransColor = 1;
    base->TransColor = transColor;
    base->ColorType = colorType;
    base->UsePalette = paletteFlag;
    base->UseAlpha = alphaFlag;
    base->PremulValid = 0;
    base->RunTableValid = 0;

    if (base->UsePalette == 1) {
        auto* block = static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(kPaletteBlockBytes));
        if (block == nullptr) {
            VD_FREE(base);
            return -1;
        }
        base->Palette = block;
        base->PaletteCopy = block + kPaletteBlockBytes / 2;
    }

    base->Pitch = static_cast<std::int32_t>(finalPitch);
    base->PitchShift = PitchShiftOf(pitch == -1 ? rowBytes : pitch, finalPitch);
    base->ColorData = MemImg_GetColorData(colorType, base->UseAlpha, base->UsePalette);

    if (userBuffer != nullptr) {
        base->PixelBuffer = static_cast<std::uint8_t*>(userBuffer);
        base->UserBuffer = 1;
    } else {
        base->PixelBuffer = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(bufferBytes)));
        base->UserBuffer = 0;
        if (base->PixelBuffer == nullptr) {
            VD_FREE(base->Palette);
            VD_FREE(base);
            return -1;
        }
    }
    (void)extraBuffersFlag;  // no image ever gets the extra buffers
    base->PremulBuffer = nullptr;
    base->RunTable = nullptr;

    image->Base = base;
    image->Width = width;
    image->Height = height;
    image->ValidMark = MEMIMG_VALID_MARK;
    image->Pixels = base->PixelBuffer;
    image->PremulPixels = nullptr;
    return 0;
}

int MemImg_CreatePlain(MEMIMG* image, int width, int height, int colorType) {
    if (image == nullptr) return -1;
    // Dropping an initialised view without release would leak its store.
    MemImg_Release(image);
    FillBytes(image, 0, sizeof(MEMIMG));
    return MemImg_Create(image, width, height, -1, 0, colorType == -1 ? MemImgDrawState.DefaultColorType : colorType, 0,
                         0, 0, nullptr);
}

void MemImg_Derive(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height) {
    if (view == nullptr || !MemImg_IsValid(source)) return;
    if (x < 0 || y < 0 || width < 0 || height < 0) return;
    if (static_cast<std::int64_t>(x) + width > source->Width) return;
    if (static_cast<std::int64_t>(y) + height > source->Height) return;

    MEMIMG_BASE* base = source->Base;
    // The old contents are released only after the new reference is taken,
    // so deriving a view from itself (or from its own base) stays safe.
    MEMIMG old = *view;
    const std::int64_t offset =
        static_cast<std::int64_t>(x) * base->ColorData->BytesPerPixel + static_cast<std::int64_t>(y) * base->Pitch;
    view->Pixels = source->Pixels + offset;
    view->Height = height;
    view->Width = width;
    view->ValidMark = MEMIMG_VALID_MARK;
    view->PremulPixels = nullptr;
    view->Base = base;
    base->RefCount += 1;
    MemImg_Release(&old);
}

int MemImg_IsValid(const MEMIMG* image) {
    return image != nullptr && image->ValidMark == MEMIMG_VALID_MARK && image->Base != nullptr ? 1 : 0;
}

void MemImg_Release(MEMIMG* image) {
    if (image == nullptr || image->ValidMark != MEMIMG_VALID_MARK) return;
    MEMIMG_BASE* base = image->Base;
    if (base != nullptr) {
        base->RefCount -= 1;
        if (base->RefCount <= 0) {
            if (base->UserBuffer != 1) VD_FREE(base->PixelBuffer);
            base->PixelBuffer = nullptr;
            VD_FREE(base->Palette);
            base->Palette = nullptr;
            base->PaletteCopy = nullptr;
            VD_FREE(base);
        }
    }
    image->Base = nullptr;
    image->ValidMark = 0;
}

}  // namespace VuDav
