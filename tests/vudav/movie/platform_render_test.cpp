// The graph player's renderer over our own media types: which types it
// takes, the sizes it lays out per format, how frames land in its buffers
// (bottom-up rows turned over, YUV converted as the frame converters do,
// planes only once RGB has been produced on a device that converts
// colour), the RGB8 palette, and refusals of damaged types and samples.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "test_support/byte_media_sample.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/image/base_image.h"
#include "vudav/image/video_frame.h"
#include "vudav/movie/platform_render.h"

namespace {

using VuDav::AM_MEDIA_TYPE;
using VuDav::D_CMovieRender;
using VuDav::MEDIA_GUID;
using VuDav::VIDEOINFOHEADER;

// A video media type with its format block (and a palette for RGB8).
struct VideoType {
    // Lays out the header and then extra bytes in one vector. The default of 1024 extra bytes is
    // exactly 256 four-byte palette entries for RGB8, so 1023 falls one byte short. pbFormat
    // points into this object's own block, so the type is usable only while this VideoType lives.
    VideoType(const MEDIA_GUID& subtype, int width, int height, std::size_t extra = 1024) {
        block.assign(sizeof(VIDEOINFOHEADER) + extra, 0);
        VIDEOINFOHEADER vih{};
        vih.bmiHeader.biSize = 40;
        vih.bmiHeader.biWidth = width;
        vih.bmiHeader.biHeight = height;
        std::memcpy(block.data(), &vih, sizeof vih);
        // Fills the tail with i*3+1, wrapping at 256, so palette entry i reads 12i+1, 12i+4, 12i+7
        // and 12i+10 mod 256; entry 0 is 1, 4, 7, 10.
        for (std::size_t i = 0; i < extra; ++i) block[sizeof vih + i] = static_cast<std::uint8_t>(i * 3 + 1);
        type.majortype = VuDav::MEDIATYPE_Video;
        type.subtype = subtype;
        type.formattype = VuDav::FORMAT_VideoInfo;
        // The declared size covers header and tail together, and tests shrink it afterwards to
        // damage the type.
        type.cbFormat = static_cast<host::ULONG>(block.size());
        type.pbFormat = block.data();
    }
    std::vector<std::uint8_t> block;
    AM_MEDIA_TYPE type{};
};

// One expected layout per subtype and height sign: the FormatIndex the check picks, the RGB
// buffer's pitch, whether frames are converted from YUV, whether rows arrive bottom-up, and the
// chroma plane's size and pitch.
struct FormatRow {
    const MEDIA_GUID* subtype;
    int index, width, height;
    int rgbPitch, convert, bottomUp;
    int uvWidth, uvHeight, uvPitch;
};

// RGB pitches are the row bytes rounded up to four: RGB24 at width 101 is 303 bytes, padded to
// 304; RGB565 gives 202, padded to 204; RGB8 gives 101, padded to 104. RGB32 and every YUV format
// give 404, four bytes a pixel. In each YUV row UVPitch is twice UVWidth: YV12 at 101x7 has a 50x3
// chroma plane of pitch 100, and NV11 at width 102 has quarter width 25 with pitch 50. Only
// positive-height RGB types are bottom-up.
TEST(PlatformRenderer, FormatTablePitchesAndPlanes) {
    const FormatRow rows[] = {
        {&VuDav::MEDIASUBTYPE_RGB24, 0, 101, 7, 304, 0, 1, 0, 0, 0},
        {&VuDav::MEDIASUBTYPE_RGB24, 0, 101, -7, 304, 0, 0, 0, 0, 0},
        {&VuDav::MEDIASUBTYPE_RGB32, 1, 101, 7, 404, 0, 1, 0, 0, 0},
        {&VuDav::MEDIASUBTYPE_YV12, 2, 101, 7, 404, 1, 0, 50, 3, 100},
        {&VuDav::MEDIASUBTYPE_NV12, 3, 64, 48, 256, 1, 0, 32, 24, 64},
        {&VuDav::MEDIASUBTYPE_YUY2, 4, 101, 7, 404, 1, 0, 50, 7, 100},
        {&VuDav::MEDIASUBTYPE_UYVY, 5, 64, 8, 256, 1, 0, 32, 8, 64},
        {&VuDav::MEDIASUBTYPE_YVYU, 6, 64, -8, 256, 1, 0, 32, 8, 64},
        {&VuDav::MEDIASUBTYPE_NV11, 7, 102, 7, 408, 1, 0, 25, 7, 50},
        {&VuDav::MEDIASUBTYPE_RGB565, 8, 101, 7, 204, 0, 1, 0, 0, 0},
        {&VuDav::MEDIASUBTYPE_RGB555, 9, 101, 7, 204, 0, 1, 0, 0, 0},
        {&VuDav::MEDIASUBTYPE_RGB8, 10, 101, 7, 104, 0, 1, 0, 0, 0},
    };
    for (const FormatRow& r : rows) {
        SCOPED_TRACE(r.index);
        VideoType t(*r.subtype, r.width, r.height);
        // A fresh renderer per row, made with 200; the YV12 test below shows that 100 leaves
        // NoPlanes set and no plane block.
        D_CMovieRender render(200);
        ASSERT_EQ(render.CheckMediaType(&t.type), host::S_OK);
        // FormatIndex is already set by CheckMediaType alone, before any SetMediaType.
        EXPECT_EQ(render.FormatIndex, r.index);
        ASSERT_EQ(render.SetMediaType(&t.type), host::S_OK);
        EXPECT_EQ(render.Width, r.width);
        // A negative height marks a top-down type, and Height keeps its magnitude, so -7 gives 7
        // with BottomUp 0.
        EXPECT_EQ(render.Height, r.height < 0 ? -r.height : r.height);
        EXPECT_EQ(render.RgbPitch, r.rgbPitch);
        EXPECT_EQ(render.Convert, r.convert);
        EXPECT_EQ(render.BottomUp, r.bottomUp);
        EXPECT_EQ(render.UVWidth, r.uvWidth);
        EXPECT_EQ(render.UVHeight, r.uvHeight);
        EXPECT_EQ(render.UVPitch, r.uvPitch);
        // Converting formats get a luma plane as wide as the frame with no padding, a plane block
        // and a conversion image; RGB formats have no plane block.
        if (r.convert) {
            EXPECT_EQ(render.YWidth, r.width);
            EXPECT_EQ(render.YPitch, r.width);
            EXPECT_NE(render.PlaneBlock, nullptr);
            EXPECT_NE(render.ConversionImage, nullptr);
        } else {
            EXPECT_EQ(render.PlaneBlock, nullptr);
        }
        EXPECT_NE(render.RgbBuffer, nullptr);
        // MediaTypeSet becomes 1 on a successful SetMediaType; the refusal test sees it stay 0.
        EXPECT_EQ(render.MediaTypeSet, 1);
        // Every frame of its own size goes in, whatever the format.
        const std::int64_t need = r.convert ? VuDav::GetVideoFrameSize(
                                                  r.index == 2   ? VuDav::VIDEO_FRAME_YV12
                                                  : r.index == 3 ? VuDav::VIDEO_FRAME_NV12
                                                  : r.index == 4 ? VuDav::VIDEO_FRAME_YUY2
                                                  : r.index == 5 ? VuDav::VIDEO_FRAME_UYVY
                                                  : r.index == 6 ? VuDav::VIDEO_FRAME_YVYU
                                                                 : VuDav::VIDEO_FRAME_NV11,
                                                  render.Width, render.Height)
                                            : static_cast<std::int64_t>(r.rgbPitch) * render.Height;
        // RGB formats need pitch times height, so RGB24 at 101x7 needs 304*7 = 2128 bytes; YUV
        // formats need the frame converters' size for the matching layout.
        test_support::ByteMediaSample exact(std::vector<std::uint8_t>(static_cast<std::size_t>(need), 0x80));
        EXPECT_EQ(render.DoRenderSample(&exact), host::S_OK);
        // An accepted sample sets NewFrame to 1.
        EXPECT_EQ(render.NewFrame.load(), 1);
        // One byte short is refused and changes nothing.
        render.NewFrame = 0;
        test_support::ByteMediaSample shortOne(std::vector<std::uint8_t>(static_cast<std::size_t>(need - 1), 0x10));
        // NewFrame was cleared just before, so staying 0 shows the refused sample raised no flag.
        EXPECT_EQ(render.DoRenderSample(&shortOne), host::E_FAIL);
        EXPECT_EQ(render.NewFrame.load(), 0);
    }
}

// Two return codes split the refusals: E_INVALIDARG for a damaged or foreign format block, and
// E_FAIL for a well-formed type whose major type or subtype the renderer does not take.
TEST(PlatformRenderer, CheckMediaTypeRefusesFormatThenMajorThenSubtype) {
    D_CMovieRender render(0);
    // A null type gives E_POINTER.
    EXPECT_EQ(render.CheckMediaType(nullptr), host::E_POINTER);
    {
        VideoType t(VuDav::MEDIASUBTYPE_RGB32, 8, 8);
        t.type.formattype = VuDav::FORMAT_WaveFormatEx;
        t.type.majortype = VuDav::MEDIATYPE_Audio;  // the format is looked at first
        EXPECT_EQ(render.CheckMediaType(&t.type), host::E_INVALIDARG);
    }
    {
        VideoType t(VuDav::MEDIASUBTYPE_RGB32, 8, 8);
        t.type.majortype = VuDav::MEDIATYPE_Audio;
        EXPECT_EQ(render.CheckMediaType(&t.type), host::E_FAIL);
        t.type.majortype = VuDav::MEDIATYPE_Video;
        // IYUV is not among the subtypes in the format table, so this video type is refused with
        // E_FAIL.
        t.type.subtype = VuDav::MEDIASUBTYPE_IYUV;
        EXPECT_EQ(render.CheckMediaType(&t.type), host::E_FAIL);
    }
    // Damaged format blocks and sizes.
    struct Bad {
        const char* name;
        int width, height;
        std::size_t extra;
        host::ULONG cb;  // 0: the block's own size
        // Clears pbFormat while cbFormat still claims the full block.
        bool nullBlock;
        const MEDIA_GUID* subtype;
    };
    // Each row damages one thing: a null or truncated block, an RGB8 palette one byte short, a
    // width of zero or below, or a zero height. Others use INT_MIN as the height, whose magnitude
    // is not an int; an RGB24 width whose row bytes overflow int; or a side one past
    // kMovieRenderMaxSide.
    const Bad bad[] = {
        {"no block", 8, 8, 0, 0, true, &VuDav::MEDIASUBTYPE_RGB32},
        {"short block", 8, 8, 0, sizeof(VIDEOINFOHEADER) - 1, false, &VuDav::MEDIASUBTYPE_RGB32},
        {"RGB8 without its palette", 8, 8, 1023, 0, false, &VuDav::MEDIASUBTYPE_RGB8},
        {"zero width", 0, 8, 0, 0, false, &VuDav::MEDIASUBTYPE_RGB32},
        {"negative width", -8, 8, 0, 0, false, &VuDav::MEDIASUBTYPE_RGB32},
        {"zero height", 8, 0, 0, 0, false, &VuDav::MEDIASUBTYPE_RGB32},
        {"lowest height", 8, INT_MIN, 0, 0, false, &VuDav::MEDIASUBTYPE_YV12},
        {"huge width", INT_MAX, 2, 0, 0, false, &VuDav::MEDIASUBTYPE_RGB24},
        {"too tall", 16, VuDav::kMovieRenderMaxSide + 1, 0, 0, false, &VuDav::MEDIASUBTYPE_NV12},
    };
    // The same renderer meets every bad row, so MediaTypeSet staying 0 and RgbBuffer staying null
    // show that a refused SetMediaType leaves no partly set state.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        VideoType t(*b.subtype, b.width, b.height, b.extra);
        // A cb of 0 keeps the block's own size.
        if (b.cb) t.type.cbFormat = b.cb;
        if (b.nullBlock) t.type.pbFormat = nullptr;
        EXPECT_EQ(render.CheckMediaType(&t.type), host::E_INVALIDARG);
        EXPECT_EQ(render.SetMediaType(&t.type), host::E_INVALIDARG);
        EXPECT_EQ(render.MediaTypeSet, 0);
        EXPECT_EQ(render.RgbBuffer, nullptr);
    }
    // A sample before any media type is refused.
    test_support::ByteMediaSample early(std::vector<std::uint8_t>(64, 0));
    // Every earlier SetMediaType was refused, so this renderer still has no type and the sample
    // gets E_FAIL; a null sample gets E_POINTER.
    EXPECT_EQ(render.DoRenderSample(&early), host::E_FAIL);
    EXPECT_EQ(render.DoRenderSample(nullptr), host::E_POINTER);
}

TEST(PlatformRenderer, BottomUpRgb24ShowsItsFirstDeliveredRowAtTheBottom) {
    // Width 10 gives 30 row bytes, padded to a pitch of 32, and 240 rows keep each row number
    // within a byte.
    VideoType t(VuDav::MEDIASUBTYPE_RGB24, 10, 240);
    D_CMovieRender render(0);
    ASSERT_EQ(render.SetMediaType(&t.type), host::S_OK);
    ASSERT_EQ(render.BottomUp, 1);
    const int pitch = render.RgbPitch;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(pitch) * 240);
    // Every byte of row n holds n, so a buffer line's first byte tells which delivered row it came
    // from.
    for (int row = 0; row < 240; ++row) std::memset(&frame[static_cast<std::size_t>(row) * pitch], row, pitch);
    test_support::ByteMediaSample s(frame);
    ASSERT_EQ(render.DoRenderSample(&s), host::S_OK);
    for (int y = 0; y < 240; ++y) ASSERT_EQ(render.RgbBuffer[static_cast<std::size_t>(y) * pitch], 239 - y) << y;
    // Top-down rows are kept in their order.
    VideoType top(VuDav::MEDIASUBTYPE_RGB24, 10, -240);
    // The same renderer takes a new type, and the top-down type has the same pitch and size, so
    // the same sample still fits.
    ASSERT_EQ(render.SetMediaType(&top.type), host::S_OK);
    ASSERT_EQ(render.DoRenderSample(&s), host::S_OK);
    for (int y = 0; y < 240; ++y) ASSERT_EQ(render.RgbBuffer[static_cast<std::size_t>(y) * pitch], y) << y;
}

// Builds a YV12 frame of exactly the expected size with bytes i*13+seed, so different seeds give
// different frames.
std::vector<std::uint8_t> Yv12Frame(int w, int h, int seed) {
    std::vector<std::uint8_t> f(static_cast<std::size_t>(VuDav::GetVideoFrameSize(VuDav::VIDEO_FRAME_YV12, w, h)));
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return f;
}

TEST(PlatformRenderer, Yv12WithShadersFillsRgbOnceAndThenOnlyPlanes) {
    const int w = 16, h = 8;
    VideoType t(VuDav::MEDIASUBTYPE_YV12, w, h);
    D_CMovieRender render(200);
    ASSERT_EQ(render.SetMediaType(&t.type), host::S_OK);
    ASSERT_NE(render.PlaneBlock, nullptr);
    test_support::ByteMediaSample first(Yv12Frame(w, h, 1));
    // After a type is set, the first frame is both converted to RGB and split into planes.
    ASSERT_EQ(render.DoRenderSample(&first), host::S_OK);
    // The RGB of the first frame equals the frame converter's.
    VuDav::BASEIMAGE want{};
    ASSERT_EQ(VuDav::CreateXRGB8BaseImage(w, h, &want), 0);
    ASSERT_EQ(VuDav::ConvertYV12FrameToXRGB(first.data.data(), w, h, &want), 0);
    // Keeps the first frame's RGB, RgbPitch*h = 64*8 bytes here, to show later that the second
    // frame leaves it alone.
    const std::vector<std::uint8_t> rgbFirst(render.RgbBuffer, render.RgbBuffer + render.RgbPitch * h);
    // Each row is compared over its w*4 pixel bytes, stepping each buffer by its own pitch.
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(std::memcmp(rgbFirst.data() + y * render.RgbPitch,
                              static_cast<const std::uint8_t*>(want.Pixels) + y * want.Pitch, w * 4),
                  0);
    VuDav::ReleaseBaseImage(&want);
    // The planes equal the splitter's.
    std::vector<std::uint8_t> y(w * h), uv(w * h / 2);
    VuDav::SplitYV12FrameToPlanes(first.data.data(), w, h, y.data(), uv.data());
    // PlaneBlock begins with the luma plane, and UVPlane holds the chroma as the splitter lays it
    // out.
    EXPECT_EQ(std::memcmp(render.PlaneBlock, y.data(), y.size()), 0);
    EXPECT_EQ(std::memcmp(render.UVPlane, uv.data(), uv.size()), 0);
    // The second frame: planes only.
    test_support::ByteMediaSample second(Yv12Frame(w, h, 77));
    // Cleared so the check below shows that the second sample itself raised NewFrame.
    render.NewFrame = 0;
    ASSERT_EQ(render.DoRenderSample(&second), host::S_OK);
    EXPECT_EQ(render.NewFrame.load(), 1);
    // RgbBuffer still holds the first frame's conversion, because with planes only the first frame
    // is converted.
    EXPECT_EQ(std::memcmp(render.RgbBuffer, rgbFirst.data(), rgbFirst.size()), 0);
    // The expected planes now come from the second frame, whose bytes differ from the first's by
    // seed.
    VuDav::SplitYV12FrameToPlanes(second.data.data(), w, h, y.data(), uv.data());
    EXPECT_EQ(std::memcmp(render.PlaneBlock, y.data(), y.size()), 0);
    // Without shaders there are no planes and every frame is converted.
    D_CMovieRender cpu(100);
    ASSERT_EQ(cpu.SetMediaType(&t.type), host::S_OK);
    EXPECT_EQ(cpu.NoPlanes, 1);
    EXPECT_EQ(cpu.PlaneBlock, nullptr);
    ASSERT_EQ(cpu.DoRenderSample(&first), host::S_OK);
    const std::vector<std::uint8_t> a(cpu.RgbBuffer, cpu.RgbBuffer + cpu.RgbPitch * h);
    ASSERT_EQ(cpu.DoRenderSample(&second), host::S_OK);
    // The two frames differ, so a changed RgbBuffer shows the second frame was converted too.
    EXPECT_NE(std::memcmp(cpu.RgbBuffer, a.data(), a.size()), 0);
}

// The renderer asks the device in use for its shader model when a type is
// set: here the null back end, claiming shaders (model 200) or not (0).
class NullDeviceRenderer : public ::testing::Test {
protected:
    // Uninstalls the null back end and clears its results and counts, so later tests see no
    // device.
    void TearDown() override {
        VuDav::SetGraphicsBackend(nullptr);
        VuDav::NullGraphicsBackend_Reset();
    }
    // Resets before setting results so nothing from an earlier claim carries over. Shaders count
    // as available from model 200 up. The back end is installed last, before the test builds its
    // renderer.
    static void Claim(int shaderModel) {
        VuDav::NullGraphicsBackend_Reset();
        VuDav::NullGraphicsBackend_SetResult("Graphics_Platform_ShadersAvailable", shaderModel >= 200 ? 1 : 0);
        VuDav::NullGraphicsBackend_SetResult("Graphics_Platform_GetShaderModelVersion", shaderModel);
        ASSERT_EQ(VuDav::SetGraphicsBackend(VuDav::GetNullGraphicsBackend()), 0);
    }
};

TEST_F(NullDeviceRenderer, Yv12OnADeviceWithShadersFillsRgbOnceAndThenOnlyPlanes) {
    const int w = 16, h = 8;
    VideoType t(VuDav::MEDIASUBTYPE_YV12, w, h);
    // Claim comes before the renderer is made and its type set, so the query reaches the null
    // device.
    Claim(200);
    // Built without a number, so what it learns about shaders comes from the installed back end.
    D_CMovieRender render;
    ASSERT_EQ(render.SetMediaType(&t.type), host::S_OK);
    // Counts start at Claim's reset, so at least one call shows the renderer asked the device.
    EXPECT_GE(VuDav::NullGraphicsBackend_CountOf("Graphics_Platform_GetShaderModelVersion"), 1u);
    EXPECT_EQ(render.NoPlanes, 0);
    ASSERT_NE(render.PlaneBlock, nullptr);
    test_support::ByteMediaSample first(Yv12Frame(w, h, 3));
    ASSERT_EQ(render.DoRenderSample(&first), host::S_OK);
    const std::vector<std::uint8_t> rgbFirst(render.RgbBuffer, render.RgbBuffer + render.RgbPitch * h);
    std::vector<std::uint8_t> y(w * h), uv(w * h / 2);
    test_support::ByteMediaSample second(Yv12Frame(w, h, 91));
    ASSERT_EQ(render.DoRenderSample(&second), host::S_OK);
    // RGB stays the first frame's; the planes follow the second.
    EXPECT_EQ(std::memcmp(render.RgbBuffer, rgbFirst.data(), rgbFirst.size()), 0);
    VuDav::SplitYV12FrameToPlanes(second.data.data(), w, h, y.data(), uv.data());
    EXPECT_EQ(std::memcmp(render.PlaneBlock, y.data(), y.size()), 0);
    EXPECT_EQ(std::memcmp(render.UVPlane, uv.data(), uv.size()), 0);

    // The same device without shaders: no planes, every frame converted.
    Claim(0);
    D_CMovieRender cpu;
    // The same type object is set on a second renderer, so first and second remain fitting
    // samples.
    ASSERT_EQ(cpu.SetMediaType(&t.type), host::S_OK);
    EXPECT_EQ(cpu.NoPlanes, 1);
    EXPECT_EQ(cpu.PlaneBlock, nullptr);
    ASSERT_EQ(cpu.DoRenderSample(&first), host::S_OK);
    const std::vector<std::uint8_t> a(cpu.RgbBuffer, cpu.RgbBuffer + cpu.RgbPitch * h);
    ASSERT_EQ(cpu.DoRenderSample(&second), host::S_OK);
    EXPECT_NE(std::memcmp(cpu.RgbBuffer, a.data(), a.size()), 0);
}

TEST(PlatformRenderer, PackedAndSemiPlanarConversionsEqualTheFrameConverters) {
    struct Row {
        const MEDIA_GUID* subtype;
        VuDav::VIDEO_FRAME_LAYOUT layout;
        // Each row names the converter whose output the renderer's RGB must equal byte for byte.
        int (*convert)(const std::uint8_t*, int, int, VuDav::BASEIMAGE*);
    };
    const Row rows[] = {
        {&VuDav::MEDIASUBTYPE_YUY2, VuDav::VIDEO_FRAME_YUY2, &VuDav::ConvertYUY2FrameToXRGB},
        {&VuDav::MEDIASUBTYPE_UYVY, VuDav::VIDEO_FRAME_UYVY, &VuDav::ConvertUYVYFrameToXRGB},
        {&VuDav::MEDIASUBTYPE_YVYU, VuDav::VIDEO_FRAME_YVYU, &VuDav::ConvertYVYUFrameToXRGB},
        {&VuDav::MEDIASUBTYPE_NV12, VuDav::VIDEO_FRAME_NV12, &VuDav::ConvertNV12FrameToXRGB},
        {&VuDav::MEDIASUBTYPE_NV11, VuDav::VIDEO_FRAME_NV11, &VuDav::ConvertNV11FrameToXRGB},
    };
    // 12 is divisible by four, so NV11's quarter-width chroma has no remainder, and 6 is even for
    // NV12's half-height chroma.
    const int w = 12, h = 6;
    for (const Row& r : rows) {
        VideoType t(*r.subtype, w, h);
        D_CMovieRender render(0);
        ASSERT_EQ(render.SetMediaType(&t.type), host::S_OK);
        std::vector<std::uint8_t> f(static_cast<std::size_t>(VuDav::GetVideoFrameSize(r.layout, w, h)));
        // Bytes i*29+5 change from byte to byte, so each Y, U and V position holds its own value.
        for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 29 + 5);
        test_support::ByteMediaSample s(f);
        ASSERT_EQ(render.DoRenderSample(&s), host::S_OK);
        VuDav::BASEIMAGE want{};
        ASSERT_EQ(VuDav::CreateXRGB8BaseImage(w, h, &want), 0);
        ASSERT_EQ(r.convert(f.data(), w, h, &want), 0);
        for (int y = 0; y < h; ++y)
            EXPECT_EQ(std::memcmp(render.RgbBuffer + y * render.RgbPitch,
                                  static_cast<const std::uint8_t*>(want.Pixels) + y * want.Pitch, w * 4),
                      0);
        VuDav::ReleaseBaseImage(&want);
    }
}

TEST(PlatformRenderer, FrameImagesByFormatIndexAndThePaletteAndBuffersOutliveRelease) {
    VideoType t(VuDav::MEDIASUBTYPE_RGB8, 8, 4);
    D_CMovieRender render(0);
    ASSERT_EQ(render.SetMediaType(&t.type), host::S_OK);
    VuDav::BASEIMAGE image{};
    // The second argument asks for alpha; the table below shows RGB32 with 1 gets an AlphaMask of
    // 0xFF000000.
    VuDav::SetFrameImageFromRenderer(&render, 0, &image);
    EXPECT_EQ(image.ColorFormat.Depth, 8);
    // Each palette entry comes from four bytes after the header, read as blue, green and red. The
    // fourth byte is not used, and Alpha is 255. Entry 1, bytes 13, 16, 19, 22, gives Blue 13,
    // Green 16 and Red 19.
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* p = t.block.data() + sizeof(VIDEOINFOHEADER) + i * 4;
        ASSERT_EQ(image.ColorFormat.Palette[i].Blue, p[0]);
        ASSERT_EQ(image.ColorFormat.Palette[i].Green, p[1]);
        ASSERT_EQ(image.ColorFormat.Palette[i].Red, p[2]);
        ASSERT_EQ(image.ColorFormat.Palette[i].Alpha, 255);
    }
    // The image borrows RgbBuffer rather than copying it.
    EXPECT_EQ(image.Pixels, render.RgbBuffer);
    // Eight one-byte pixels make 8 bytes, already a multiple of four, so there is no padding.
    EXPECT_EQ(image.Pitch, 8);
    // Releasing through an interface leaves the borrowed pixels alive.
    render.Release();
    EXPECT_EQ(image.Pixels, render.RgbBuffer);
    ASSERT_NE(render.RgbBuffer, nullptr);
    render.RgbBuffer[0] = 1;  // still ours to write (ASan would object)
    struct Want {
        const MEDIA_GUID* subtype;
        int alpha, depth;
        std::uint32_t alphaMask;
    };
    // RGB32 gets an alpha mask only when alpha is asked for. YUY2, converted into four-byte
    // pixels, reports depth 32 but no alpha mask even when alpha is asked for.
    const Want wants[] = {
        {&VuDav::MEDIASUBTYPE_RGB24, 0, 24, 0},          {&VuDav::MEDIASUBTYPE_RGB32, 0, 32, 0},
        {&VuDav::MEDIASUBTYPE_RGB32, 1, 32, 0xFF000000u}, {&VuDav::MEDIASUBTYPE_RGB565, 0, 16, 0},
        {&VuDav::MEDIASUBTYPE_RGB555, 0, 16, 0},          {&VuDav::MEDIASUBTYPE_YUY2, 1, 32, 0},
    };
    for (const Want& w : wants) {
        VideoType v(*w.subtype, 8, 4);
        // Each format gets its own renderer with an 8x4 type.
        D_CMovieRender r(0);
        ASSERT_EQ(r.SetMediaType(&v.type), host::S_OK);
        VuDav::BASEIMAGE im{};
        VuDav::SetFrameImageFromRenderer(&r, w.alpha, &im);
        EXPECT_EQ(im.ColorFormat.Depth, w.depth);
        EXPECT_EQ(im.ColorFormat.AlphaMask, w.alphaMask);
    }
}

}  // namespace
