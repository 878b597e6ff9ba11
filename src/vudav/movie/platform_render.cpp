/*
 * A filter-graph video renderer that takes one uncompressed video format per media type. It copies
 * each sample into an RGB buffer with rows ordered top-down, and for YUV formats it also splits
 * the sample into a luma plane and a chroma plane. CheckMediaType finds the subtype's row and sets
 * FormatIndex. SetMediaType then fixes the size, the pitches and the conversion mode, and
 * allocates. DoRenderSample fills the buffers under FrameLock and raises NewFrame. NewMovieRender
 * builds the object with placement new in zeroed memory and DeleteMovieRender runs the destructor
 * before freeing, so the two must be used as a pair.
 */
#include "vudav/movie/platform_render.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vudav/base/memory.h"
#include "vudav/graphics/platform.h"
#include "vudav/image/video_frame.h"

namespace VuDav {
namespace {

// Subtypes in the order they are compared.
struct SubtypeRow {
    // The subtype GUID the incoming media type is compared against.
    const MEDIA_GUID* Subtype;
    // The MOVIE_RENDER_ value that becomes FormatIndex when this row matches.
    int Index;
};
// CheckMediaType takes the first row whose GUID equals the type's subtype; a subtype in no row is
// refused with E_FAIL.
const SubtypeRow kSubtypes[] = {
    {&MEDIASUBTYPE_RGB8, MOVIE_RENDER_RGB8},     {&MEDIASUBTYPE_RGB555, MOVIE_RENDER_RGB555},
    {&MEDIASUBTYPE_RGB565, MOVIE_RENDER_RGB565}, {&MEDIASUBTYPE_NV11, MOVIE_RENDER_NV11},
    {&MEDIASUBTYPE_YVYU, MOVIE_RENDER_YVYU},     {&MEDIASUBTYPE_UYVY, MOVIE_RENDER_UYVY},
    {&MEDIASUBTYPE_YUY2, MOVIE_RENDER_YUY2},     {&MEDIASUBTYPE_NV12, MOVIE_RENDER_NV12},
    {&MEDIASUBTYPE_YV12, MOVIE_RENDER_YV12},     {&MEDIASUBTYPE_RGB32, MOVIE_RENDER_RGB32},
    {&MEDIASUBTYPE_RGB24, MOVIE_RENDER_RGB24},
};

// An RGB8 palette of 256 entries of four bytes each, in blue, green, red, reserved order, as
// SetFrameImageFromRenderer reads them.
constexpr std::uint32_t kPaletteBytes = 256 * 4;

// Called only for YUV indexes; any index not listed, including NV11, gives the NV11 layout.
VIDEO_FRAME_LAYOUT LayoutOf(int index) {
    switch (index) {
        case MOVIE_RENDER_YV12: return VIDEO_FRAME_YV12;
        case MOVIE_RENDER_NV12: return VIDEO_FRAME_NV12;
        case MOVIE_RENDER_YUY2: return VIDEO_FRAME_YUY2;
        case MOVIE_RENDER_UYVY: return VIDEO_FRAME_UYVY;
        case MOVIE_RENDER_YVYU: return VIDEO_FRAME_YVYU;
        default: return VIDEO_FRAME_NV11;
    }
}

// Only valid after CheckMediaType has confirmed a VideoInfo format block at least as long as its
// header.
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE* type) {
    return reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
}

}  // namespace

namespace {
// Means the device's shader model is asked for when the media type is set, rather than a fixed
// value being used.
constexpr int kAskDeviceShaderModel = -1;
}  // namespace

// The renderer's class id.
constexpr MEDIA_GUID kMovieRenderClass{0x71771540, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

// This constructor leaves the shader model to the device; the other takes the version it is given.
D_CMovieRender::D_CMovieRender() : D_CBaseVideoRenderer(kMovieRenderClass), shaderModelVersion_(kAskDeviceShaderModel) {}
D_CMovieRender::D_CMovieRender(int shaderModelVersion)
    : D_CBaseVideoRenderer(kMovieRenderClass), shaderModelVersion_(shaderModelVersion) {}

D_CMovieRender::~D_CMovieRender() { FreeBuffers(); }

// UVPlane points inside PlaneBlock, so it is only nulled, never freed. The conversion image's
// pixels are released before the struct itself is freed.
void D_CMovieRender::FreeBuffers() {
    if (RgbBuffer) VD_FREE(RgbBuffer);
    if (PlaneBlock) VD_FREE(PlaneBlock);
    RgbBuffer = PlaneBlock = UVPlane = nullptr;
    if (ConversionImage) {
        ReleaseBaseImage(ConversionImage);
        VD_FREE(ConversionImage);
        ConversionImage = nullptr;
    }
}

// Returns E_INVALIDARG for a format or size it cannot use, E_FAIL for a major type other than
// video or an unlisted subtype, and S_OK with FormatIndex set. SetMediaType relies on that side
// effect.
HRESULT D_CMovieRender::CheckMediaType(const AM_MEDIA_TYPE* type) {
    if (!type) return host::E_POINTER;
    if (IsGuidDifferent(&type->formattype, &FORMAT_VideoInfo)) return host::E_INVALIDARG;
    // A format block that is missing or too short for its header is as
    // unusable as a format of another kind.
    if (!type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER)) return host::E_INVALIDARG;
    if (IsGuidDifferent(&type->majortype, &MEDIATYPE_Video)) return host::E_FAIL;
    for (const SubtypeRow& row : kSubtypes) {
        if (IsGuidDifferent(&type->subtype, row.Subtype)) continue;
        const host::BITMAPINFOHEADER& bih = VideoInfoOf(type)->bmiHeader;
        // A negative height means rows are stored top-down. The height is made positive in 64
        // bits, so the smallest int does not overflow when negated.
        const std::int64_t height = bih.biHeight < 0 ? -static_cast<std::int64_t>(bih.biHeight) : bih.biHeight;
        if (bih.biWidth < 1 || bih.biWidth > kMovieRenderMaxSide || height < 1 || height > kMovieRenderMaxSide)
            return host::E_INVALIDARG;
        // RGB8 needs its palette right after the header: the block must be at least
        // sizeof(VIDEOINFOHEADER) + 1024 bytes long.
        if (row.Index == MOVIE_RENDER_RGB8 && type->cbFormat < sizeof(VIDEOINFOHEADER) + kPaletteBytes)
            return host::E_INVALIDARG;
        FormatIndex = row.Index;
        return host::S_OK;
    }
    return host::E_FAIL;
}

HRESULT D_CMovieRender::SetMediaType(const AM_MEDIA_TYPE* type) {
    // The graph offers only checked types; a type that would not pass is
    // refused here too, so that no size is taken from a bad block.
    const HRESULT checked = CheckMediaType(type);
    if (checked != host::S_OK) return checked;
    // Held while the size and buffers change, so DoRenderSample, which takes the same lock, never
    // sees a half-set type.
    std::lock_guard guard(FrameLock);
    const host::BITMAPINFOHEADER& bih = VideoInfoOf(type)->bmiHeader;
    const int width = bih.biWidth;
    // This follows the bitmap header's rule: a negative height means top-down rows, a positive one
    // means bottom-up rows that need flipping.
    if (bih.biHeight < 0) {
        BottomUp = 0;
        Height = -bih.biHeight;
    } else {
        BottomUp = 1;
        Height = bih.biHeight;
    }
    Width = width;
    // Sizes may have changed, so every buffer goes; AllocBuffers makes them again below.
    FreeBuffers();
    Convert = 0;
    NoPlanes = 0;
    YWidth = YHeight = YPitch = UVWidth = UVHeight = UVPitch = 0;
    switch (FormatIndex) {
        // RGB rows are padded to 4 bytes. For example, a width of 101 gives 303 bytes, rounded up
        // to 304.
        case MOVIE_RENDER_RGB24: RgbPitch = (width * 3 + 3) / 4 * 4; break;
        case MOVIE_RENDER_RGB32: RgbPitch = width * 4; break;
        case MOVIE_RENDER_RGB565:
        case MOVIE_RENDER_RGB555: RgbPitch = (width * 2 + 3) / 4 * 4; break;
        case MOVIE_RENDER_RGB8:
            RgbPitch = (width + 3) / 4 * 4;
            std::memcpy(Palette, type->pbFormat + sizeof(VIDEOINFOHEADER), kPaletteBytes);
            break;
        // YUV formats are converted to top-down XRGB, which is why BottomUp is cleared. The planes
        // are left out when the shader model is below 200.
        default:
            RgbPitch = width * 4;
            BottomUp = 0;
            Convert = 1;
            NoPlanes = (shaderModelVersion_ == kAskDeviceShaderModel ? Graphics_Platform_GetShaderModelVersion()
                                                                     : shaderModelVersion_) < 200
                           ? 1
                           : 0;
            YWidth = width;
            YHeight = Height;
            YPitch = width;
            // For YV12 and NV12, chroma is half the width and half the height, with an even pitch:
            // a width of 101 gives 50 pairs and a pitch of 100. NV11 uses a quarter of the width
            // at full height. The packed 4:2:2 formats use half the width at full height.
            if (FormatIndex == MOVIE_RENDER_YV12 || FormatIndex == MOVIE_RENDER_NV12) {
                UVWidth = width / 2;
                UVHeight = Height / 2;
                UVPitch = width / 2 * 2;
            } else if (FormatIndex == MOVIE_RENDER_NV11) {
                UVWidth = width >> 2;
                UVHeight = Height;
                UVPitch = 2 * (width >> 2);
            } else {
                UVWidth = width >> 1;
                UVHeight = Height;
                UVPitch = 2 * (width >> 1);
            }
            break;
    }
    // MediaTypeSet is set first because AllocBuffers does nothing while it is 0.
    const HRESULT allocated = (MediaTypeSet = 1, AllocBuffers());
    NewFrame = 0;
    return allocated;
}

// The least number of bytes a sample must hold: the YUV layout's frame size, or RGB pitch times
// height.
std::int64_t D_CMovieRender::SourceFrameBytes() const {
    if (IsYuv()) return GetVideoFrameSize(LayoutOf(FormatIndex), Width, Height);
    return static_cast<std::int64_t>(RgbPitch) * Height;
}

// The chroma part of the plane block: the table's size, or what the split
// writes when that is more (the splits step their chroma rows by the frame
// width, which for odd widths is more than the table's pitch).
std::int64_t D_CMovieRender::UVBlockBytes() const {
    // Example for YV12 with width 101 and height 100: the table gives 100 × 50 = 5000, the split
    // gives 101 × 50 = 5050, so 5050 is used.
    const std::int64_t table = static_cast<std::int64_t>(UVPitch) * UVHeight;
    const std::int64_t w = Width, h = Height;
    std::int64_t split = 0;
    switch (FormatIndex) {
        case MOVIE_RENDER_YV12:
        case MOVIE_RENDER_NV12: split = w * (h / 2); break;
        case MOVIE_RENDER_NV11: split = (w / 2) * h; break;
        default: split = w * h; break;
    }
    return std::max(table, split);
}

// Allocates only what is still missing, so a call after an earlier allocation failure retries just
// the buffers that failed.
HRESULT D_CMovieRender::AllocBuffers() {
    if (!MediaTypeSet) return host::S_OK;
    if (Convert && !ConversionImage) {
        auto* image = static_cast<BASEIMAGE*>(VD_ALLOC_ZEROED(sizeof(BASEIMAGE)));
        if (!image) return host::E_OUTOFMEMORY;
        if (CreateXRGB8BaseImage(Width, Height, image) != 0) {
            VD_FREE(image);
            return host::E_OUTOFMEMORY;
        }
        ConversionImage = image;
    }
    if (!RgbBuffer) {
        RgbBuffer = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(RgbPitch) * Height));
        if (!RgbBuffer) return host::E_OUTOFMEMORY;
    }
    // One block holds the luma plane followed by the chroma part; UVPlane points just past the
    // luma bytes.
    if (!PlaneBlock && !NoPlanes && IsYuv()) {
        const std::int64_t yBytes = static_cast<std::int64_t>(YPitch) * YHeight;
        PlaneBlock = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(yBytes + UVBlockBytes())));
        if (!PlaneBlock) return host::E_OUTOFMEMORY;
        UVPlane = PlaneBlock + yBytes;
    }
    return host::S_OK;
}

// Each sample takes the lock, makes sure the buffers exist, checks the length, and then fills the
// RGB buffer and/or the planes.
HRESULT D_CMovieRender::DoRenderSample(IMediaSample* sample) {
    if (!sample) return host::E_POINTER;
    std::lock_guard guard(FrameLock);
    // A sample before any media type has no size to be read by.
    if (!MediaTypeSet) return host::E_FAIL;
    if (AllocBuffers() != host::S_OK) return host::E_OUTOFMEMORY;
    std::uint8_t* data = nullptr;
    if (sample->GetPointer(&data) != host::S_OK || !data) return host::E_FAIL;
    // A sample shorter than its frame would be read past its end.
    const long length = sample->GetActualDataLength();
    if (length < 0 || length < SourceFrameBytes()) return host::E_FAIL;
    // Without planes, RGB is produced for every sample. Once planes exist, RGB is made only for
    // the first sample after the flag was last cleared, and the planes carry the frames from then
    // on.
    if (RgbBuffer && !(PlaneBlock && RgbProduced)) {
        RgbProduced = 1;
        const std::uint8_t* source = data;
        std::size_t sourcePitch = static_cast<std::size_t>(RgbPitch);
        if (IsYuv()) {
            int converted = -1;
            switch (FormatIndex) {
                case MOVIE_RENDER_YV12: converted = ConvertYV12FrameToXRGB(data, Width, Height, ConversionImage); break;
                case MOVIE_RENDER_NV12: converted = ConvertNV12FrameToXRGB(data, Width, Height, ConversionImage); break;
                case MOVIE_RENDER_YUY2: converted = ConvertYUY2FrameToXRGB(data, Width, Height, ConversionImage); break;
                case MOVIE_RENDER_UYVY: converted = ConvertUYVYFrameToXRGB(data, Width, Height, ConversionImage); break;
                case MOVIE_RENDER_YVYU: converted = ConvertYVYUFrameToXRGB(data, Width, Height, ConversionImage); break;
                default: converted = ConvertNV11FrameToXRGB(data, Width, Height, ConversionImage); break;
            }
            // A failed conversion leaves RgbProduced set but NewFrame untouched for this sample.
            if (converted != 0) return host::E_FAIL;
            source = static_cast<const std::uint8_t*>(ConversionImage->Pixels);
            sourcePitch = static_cast<std::size_t>(ConversionImage->Pitch);
        }
        const std::size_t row = static_cast<std::size_t>(RgbPitch);
        // Bottom-up sources are flipped row by row. Equal pitches allow one block copy. Otherwise
        // each row copies the smaller of the two pitches, as the conversion image's pitch may
        // differ from RgbPitch.
        if (BottomUp) {
            for (int y = 0; y < Height; ++y)
                std::memcpy(RgbBuffer + static_cast<std::size_t>(y) * row,
                            source + static_cast<std::size_t>(Height - 1 - y) * sourcePitch, row);
        } else if (sourcePitch == row) {
            std::memcpy(RgbBuffer, source, row * static_cast<std::size_t>(Height));
        } else {
            for (int y = 0; y < Height; ++y)
                std::memcpy(RgbBuffer + static_cast<std::size_t>(y) * row,
                            source + static_cast<std::size_t>(y) * sourcePitch, std::min(row, sourcePitch));
        }
        NewFrame = 1;
    }
    // The planes are split from the raw sample every time, independent of the RGB step.
    if (PlaneBlock) {
        switch (FormatIndex) {
            case MOVIE_RENDER_YV12: SplitYV12FrameToPlanes(data, YWidth, YHeight, PlaneBlock, UVPlane); break;
            case MOVIE_RENDER_NV12: SplitNV12FrameToPlanes(data, YWidth, YHeight, PlaneBlock, UVPlane); break;
            case MOVIE_RENDER_YUY2: SplitYUY2FrameToPlanes(data, YWidth, YHeight, PlaneBlock, UVPlane); break;
            case MOVIE_RENDER_UYVY: SplitUYVYFrameToPlanes(data, YWidth, YHeight, PlaneBlock, UVPlane); break;
            case MOVIE_RENDER_YVYU: SplitYVYUFrameToPlanes(data, YWidth, YHeight, PlaneBlock, UVPlane); break;
            default: SplitNV11FrameToPlanes(data, YWidth, YHeight, PlaneBlock, UVPlane); break;
        }
        NewFrame = 1;
    }
    return host::S_OK;
}

// The object is built in zeroed memory that comes from the library's allocator, so
// DeleteMovieRender is the only matching way to destroy it.
D_CMovieRender* NewMovieRender(int shaderModelVersion) {
    void* block = VD_ALLOC_ZEROED(sizeof(D_CMovieRender));
    if (!block) return nullptr;
    return new (block) D_CMovieRender(shaderModelVersion);
}

D_CMovieRender* NewMovieRender() {
    void* block = VD_ALLOC_ZEROED(sizeof(D_CMovieRender));
    if (!block) return nullptr;
    return new (block) D_CMovieRender();
}

// Runs the destructor, which frees the buffers, and then frees the block. A null pointer is
// ignored.
void DeleteMovieRender(D_CMovieRender* render) {
    if (!render) return;
    render->~D_CMovieRender();
    VD_FREE(render);
}

// The image borrows RgbBuffer and RgbPitch, so it is valid only while the renderer lives and its
// type does not change. Alpha is used only for RGB32 when useAlpha is set.
void SetFrameImageFromRenderer(const D_CMovieRender* render, int useAlpha, BASEIMAGE* image) {
    image->Width = render->Width;
    image->Height = render->Height;
    image->Pitch = render->RgbPitch;
    image->Pixels = render->RgbBuffer;
    image->MipCount = 0;
    image->CubeFlag = 0;
    switch (render->FormatIndex) {
        case MOVIE_RENDER_RGB24: InitFullColorFormat(&image->ColorFormat); break;
        case MOVIE_RENDER_RGB32:
            if (useAlpha) InitARGB8ColorFormat(&image->ColorFormat);
            else InitXRGB8ColorFormat(&image->ColorFormat);
            break;
        case MOVIE_RENDER_RGB565: InitR5G6B5ColorFormat(&image->ColorFormat); break;
        case MOVIE_RENDER_RGB555: InitX1R5G5B5ColorFormat(&image->ColorFormat); break;
        case MOVIE_RENDER_RGB8:
            InitPAL8ColorFormatNoPalette(&image->ColorFormat);
            for (int i = 0; i < 256; ++i) {
                COLORPALETTE_ENTRY& e = image->ColorFormat.Palette[i];
                e.Blue = render->Palette[i * 4];
                e.Green = render->Palette[i * 4 + 1];
                e.Red = render->Palette[i * 4 + 2];
                e.Alpha = 255;
            }
            break;
        default: InitXRGB8ColorFormat(&image->ColorFormat); break;
    }
}

}  // namespace VuDav
