// The platform image loader over the host's imaging component: the colour
// format each frame format gives, the converter road, the place in the
// loader chain, and refusals with nothing left allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/testing.h"
#include "image_test_util.h"
#include "test_support/image_fixtures.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "vudav/image/wic_factory.h"

namespace {

using namespace VuDav;
using image_test::Bytes;

// The factory made afresh for each test, as base-image start-up makes it,
// and released afterwards.
class WicImage : public ::testing::Test {
protected:
    void SetUp() override {
        savedOrder_ = PlatformImageLoaderLast;
        ReleaseWicImagingFactory();
        CreateWicImagingFactory();
        ASSERT_NE(WicImagingFactory, nullptr);
    }
    void TearDown() override {
        host::SetImagingComponentAbsent(false);
        ReleaseWicImagingFactory();
        PlatformImageLoaderLast = savedOrder_;
    }
    int savedOrder_ = 0;
};

test_support::GifSpec PalettedGif() {
    test_support::GifSpec g;
    g.Width = 6;
    g.Height = 4;
    g.Palette = {0x000000, 0xFF8000, 0x2040C0, 0xFFFFFF};
    for (int i = 0; i < 24; ++i) g.Indices.push_back(std::uint8_t(i % 4));
    g.Transparent = 3;
    return g;
}

std::uint32_t PixelArgb(const BASEIMAGE& im, int x, int y) {
    std::uint32_t v = 0;
    std::memcpy(&v, static_cast<const std::uint8_t*>(im.Pixels) + y * im.Pitch + x * 4, 4);
    return v;
}

bool SameFormat(const COLOR_FORMAT& a, int (*init)(COLOR_FORMAT*)) {
    COLOR_FORMAT b{};
    init(&b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(WicImage, PalettedGifComesBackArgb8ThroughTheConverter) {
    const test_support::GifSpec g = PalettedGif();
    image_test::Decoded d(ReadWicImage, test_support::GifBytes(g));
    ASSERT_EQ(d.Result, 0);
    EXPECT_EQ(d.Image.Width, 6);
    EXPECT_EQ(d.Image.Height, 4);
    EXPECT_EQ(d.Image.Pitch, 24);
    EXPECT_EQ(d.Image.MipCount, 0);
    EXPECT_EQ(d.Image.CubeFlag, 0);
    EXPECT_TRUE(SameFormat(d.Image.ColorFormat, InitARGB8ColorFormat));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const int i = g.Indices[std::size_t(y * 6 + x)];
            const std::uint32_t want = i == 3 ? 0x00FFFFFFu : 0xFF000000u | g.Palette[std::size_t(i)];
            EXPECT_EQ(PixelArgb(d.Image, x, y), want) << x << "," << y;
        }
}

TEST_F(WicImage, FrameFormatsOfTheTableKeepTheirLayout) {
    // 24-bit BGR of width 3: R8G8B8 with an unrounded pitch of 9.
    Bytes bgr;
    for (int i = 0; i < 3 * 5; ++i) bgr.insert(bgr.end(), {std::uint8_t(i), std::uint8_t(100 + i), std::uint8_t(200 + i)});
    image_test::Decoded opaque(ReadWicImage, test_support::WebpLosslessBytes(bgr, 3, 5, false));
    ASSERT_EQ(opaque.Result, 0);
    EXPECT_EQ(opaque.Image.Pitch, 9);
    EXPECT_TRUE(SameFormat(opaque.Image.ColorFormat, InitFullColorFormat));
    EXPECT_EQ(std::memcmp(opaque.Image.Pixels, bgr.data(), bgr.size()), 0);
    // 32-bit BGRA: A8R8G8B8 copied as it is.
    test_support::IconImage icon{2, 2, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, {}, {}, {}};
    image_test::Decoded ico(ReadWicImage, test_support::IconFile({icon}));
    ASSERT_EQ(ico.Result, 0);
    EXPECT_EQ(ico.Image.Pitch, 8);
    EXPECT_TRUE(SameFormat(ico.Image.ColorFormat, InitARGB8ColorFormat));
    EXPECT_EQ(std::memcmp(ico.Image.Pixels, icon.Bgra.data(), 16), 0);
}

TEST_F(WicImage, TheChainReachesItOnlyForFilesTheBuiltInLoadersRefuse) {
    const Bytes gif = test_support::GifBytes(PalettedGif());
    test_support::IconImage icon{3, 3, 24, Bytes(36, 0x7F), {}, {}, {}, {}};
    const Bytes ico = test_support::IconFile({icon});
    for (const Bytes* file : {&gif, &ico}) {
        BASEIMAGE im{};
        ASSERT_EQ(DecodeImageSourceDefault(nullptr, file->data(), file->size(), 1, 0, 0, 0, &im, nullptr, nullptr), 0);
        EXPECT_TRUE(SameFormat(im.ColorFormat, InitARGB8ColorFormat));
        ReleaseBaseImage(&im);
    }
    // Without the component (its libraries missing) the same files fail to
    // load, and the built-in formats still load.
    ReleaseWicImagingFactory();
    host::SetImagingComponentAbsent(true);
    CreateWicImagingFactory();
    EXPECT_EQ(WicImagingFactory, nullptr);
    EXPECT_EQ(PlatformImageLoaderLast, 1);
    for (const Bytes* file : {&gif, &ico}) {
        BASEIMAGE im{};
        EXPECT_EQ(DecodeImageSourceDefault(nullptr, file->data(), file->size(), 1, 0, 0, 0, &im, nullptr, nullptr), -1);
        image_test::Decoded direct(ReadWicImage, *file);
        EXPECT_EQ(direct.Result, -1);
    }
}

TEST_F(WicImage, FailuresFreeWhatWasAllocated) {
    const Bytes gif = test_support::GifBytes(PalettedGif());
    // The header and frame descriptor read, the pixel data cut: the decode
    // fails after the pixel block was allocated, and the block goes.
    std::size_t descriptor = 0;
    for (std::size_t i = 13 + 12; i < gif.size(); ++i)
        if (gif[i] == 0x2C) {
            descriptor = i;
            break;
        }
    ASSERT_GT(descriptor, 0u);
    for (std::size_t cut = descriptor + 10; cut < gif.size() - 1; ++cut) {
        image_test::Decoded d(ReadWicImage, Bytes(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_EQ(d.Result, -1) << cut;
        EXPECT_EQ(d.Image.Pixels, nullptr);
    }
    // Only a memory stream carries the whole file.
    LOADER_STREAM stream;
    MEMORY_STREAM* mem = OpenLoaderMemStream(gif.data(), gif.size(), &stream);
    ASSERT_NE(mem, nullptr);
    stream.Read = [](void*, std::uint32_t, std::uint32_t, STREAM_DATA) -> std::size_t { return 0; };
    BASEIMAGE im{};
    EXPECT_EQ(ReadWicImage(&stream, &im), -1);
    CloseMemStream(reinterpret_cast<STREAM_DATA>(mem));
}

}  // namespace
