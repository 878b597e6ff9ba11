// Graphs from PNG files whose picture ends as ARGB8 whatever the file's
// layout (the key colour made alpha at creation, or a premultiplied load
// with its key): the file decoded straight to ARGB8 must give what the file
// decoded in its own layout and then converted gives, for every colour type.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "vudav/file/stream.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_create_internal.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/convert_blt.h"
#include "vudav/image/image_loader.h"
#include "writers/png_file_writer.h"

namespace {

using namespace VuDav;

// One PNG layout under test: the PNG colour type (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6
// RGBA), the bit depth, and whether a tRNS chunk is written.
struct ArgbRoadKind {
    const char* Name;
    int ColorType, Depth;
    bool Trns;
};
// Thirteen layouts; both tests walk every one, and only grey, RGB and palette kinds carry tRNS.
constexpr ArgbRoadKind kArgbRoadKinds[] = {
    {"palette 8", 3, 8, false}, {"palette 4", 3, 4, false}, {"palette 8 tRNS", 3, 8, true},
    {"grey 8", 0, 8, false},    {"grey 16", 0, 16, false},  {"grey 8 tRNS", 0, 8, true},
    {"rgb 8", 2, 8, false},     {"rgb 16", 2, 16, false},   {"rgb 8 tRNS", 2, 8, true},
    {"rgb 16 tRNS", 2, 16, true}, {"grey alpha 8", 4, 8, false}, {"rgba 8", 6, 8, false},
    {"rgba 16", 6, 16, false},
};

// A small picture with few distinct values, so the key colour (and a tRNS
// key) meets several pixels.
std::vector<std::uint8_t> ArgbRoadFile(const ArgbRoadKind& k, std::uint32_t seed) {
    writers::PngSpec s;
    s.Width = 23;
    s.Height = 9;
    s.ColorType = k.ColorType;
    s.Depth = k.Depth;
    std::mt19937 rng(seed);
    const int spp = writers::PngSamplesPerPixel(k.ColorType);
    // The largest sample value at this depth: 15 at depth 4, 255 at 8, 65535 at 16.
    const std::uint32_t top = (1u << k.Depth) - 1;
    for (int i = 0; i < s.Width * s.Height; ++i) {
        // pick runs from 0 to 3, so the colour samples take at most four distinct values and a key
        // colour recurs across the picture.
        const std::uint32_t pick = rng() % 4;
        for (int c = 0; c < spp; ++c) {
            // Palette pixels get index pick*3, so 0, 3, 6 or 9, which fits even the 16 entries of
            // depth 4. Other channels take bits of pick*0x5A5A5A5A shifted 5 per channel and
            // masked to the depth; for example, pick 1, channel 0 at depth 8 gives 0x5A, and pick
            // 0 gives 0 everywhere.
            std::uint32_t v = k.ColorType == 3 ? pick * 3 % (top + 1) : (pick * 0x5A5A5A5Au >> (c * 5)) & top;
            // The last sample of grey-alpha and RGBA kinds is alpha: opaque unless the first draw
            // is divisible by 3, in which case a second draw gives a random alpha.
            if (k.ColorType >= 4 && c == spp - 1) v = rng() % 3 == 0 ? rng() & top : top;
            s.Samples.push_back(static_cast<std::uint16_t>(v));
        }
    }
    if (k.ColorType == 3) {
        // (1 << depth) palette entries of three random bytes each, 48 bytes at depth 4 and 768 at
        // depth 8, so every index used has a colour.
        for (int i = 0; i < (1 << k.Depth) * 3; ++i) s.Palette.push_back(static_cast<std::uint8_t>(rng()));
        // Five random tRNS alphas cover indices 0 to 4, which include the indices 0 and 3 that
        // picks 0 and 1 produce.
        if (k.Trns)
            for (int i = 0; i < 5; ++i) s.Trns.push_back(static_cast<std::uint16_t>(rng() & 0xFF));
    } else if (k.Trns) {
        // The grey or RGB tRNS key is copied from the first pixel's samples, so that pixel and
        // every pixel with the same pick match it.
        for (int c = 0; c < (k.ColorType == 2 ? 3 : 1); ++c) s.Trns.push_back(s.Samples[static_cast<std::size_t>(c)]);
    }
    return writers::WritePngBytes(s);
}

// The file decoded in its own layout, as the loader table gives it.
bool DecodeOwnLayout(const std::vector<std::uint8_t>& file, BASEIMAGE* image) {
    LOAD_BASEIMAGE_PARAM param;
    InitLoadBaseImageParam(&param);
    // With premultiplying off, the loader hands back the picture in the layout it decodes to;
    // success is a return of 0.
    param.ConvertPremultipliedAlpha = 0;
    *image = {};
    return DecodeImageSource(&param, nullptr, file.data(), file.size(), 1, 0, 0, 0, image, nullptr, nullptr) == 0;
}

// The old premultiplied load: the own layout converted to ARGB8, then the
// key (a picture without alpha) or the premultiply (one with alpha).
bool PremultipliedTheOldWay(const std::vector<std::uint8_t>& file, std::uint32_t key, BASEIMAGE* out) {
    BASEIMAGE own{};
    if (!DecodeOwnLayout(file, &own)) return false;
    // A picture with alpha is only premultiplied. out takes over own's pixel buffer, so own is not
    // released on this path.
    if (own.ColorFormat.AlphaWidth != 0) {
        *out = own;
        return ConvertBaseImageToPremultipliedAlpha(out) == 0;
    }
    // A picture without alpha is first copied whole into a fresh ARGB8 image of the same size, and
    // own is released once the blit is done.
    if (CreateARGB8BaseImage(own.Width, own.Height, out) != 0) return false;
    const host::RECT all{0, 0, own.Width, own.Height};
    const CONVERT_BLT_BOUNDS bounds{own.Width, own.Height, own.Width, own.Height};
    ConvertColorFormatBlt(out->Pixels, out->Pitch, &out->ColorFormat, own.Pixels, own.Pitch, &own.ColorFormat, nullptr,
                          0, nullptr, 0, 0, &all, 0, 0, 0, 0, 0, 0, &bounds);
    ReleaseBaseImage(&own);
    // Every pixel equal to the opaque key colour then becomes all-zero bytes, alpha included.
    // memcpy reads the 32-bit value without an unaligned access.
    for (int y = 0; y < out->Height; ++y) {
        auto* row = static_cast<std::uint8_t*>(out->Pixels) + static_cast<std::ptrdiff_t>(y) * out->Pitch;
        for (int x = 0; x < out->Width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, row + x * 4, 4);
            if (v == (0xFF000000u | key)) std::memset(row + x * 4, 0, 4);
        }
    }
    return true;
}

// Packs only Width * BytesPerPixel bytes per row, so padding past each row's end does not take
// part in comparisons.
std::vector<std::uint8_t> ArgbRoadRows(const BASEIMAGE& image) {
    std::vector<std::uint8_t> rows;
    const std::size_t bytes = static_cast<std::size_t>(image.Width) * image.ColorFormat.BytesPerPixel;
    for (int y = 0; y < image.Height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(image.Pixels) + static_cast<std::ptrdiff_t>(y) * image.Pitch;
        rows.insert(rows.end(), row, row + bytes);
    }
    return rows;
}

class GraphPngArgbRoad : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        SetStreamFunctionsWide(nullptr);
        // Saved so TearDown can undo the load settings the second test changes, including
        // TransColorFlag, which the test itself never clears.
        savedLoad_ = LoadBaseImageSettings;
        GraphCreateSettings = {};
        ResetGraphCreateSettings();
        GraphCreateSettings.NoAlphaImageFile = 1;
    }
    void TearDown() override {
        // Create settings are zeroed on the way out, so flags left set by a failed assertion do
        // not reach the next test.
        GraphCreateSettings = {};
        LoadBaseImageSettings = savedLoad_;
        GraphicsFixture::TearDown();
    }
    // The key: the colour of a pixel of the picture, so it is met.
    static std::uint32_t KeyOf(const std::vector<std::uint8_t>& file) {
        // The key is the colour of pixel (4, 3), which lies inside the 23 by 9 picture, with alpha
        // dropped. A failed decode gives key 0.
        BASEIMAGE own{};
        if (!DecodeOwnLayout(file, &own)) return 0;
        const std::uint32_t key = GetBaseImagePixelARGB(&own, 4, 3) & 0x00FFFFFFu;
        ReleaseBaseImage(&own);
        return key;
    }
    LOAD_BASEIMAGE_SETTINGS savedLoad_{};
};

TEST_F(GraphPngArgbRoad, KeyMadeAlphaAtCreationGivesTheConvertedPicturesGraph) {
    // Each screen depth starts graphics afresh; Clean shuts it down before the next depth. The
    // seed restarts at 1, so both depths see the same files.
    for (const int depth : {32, 16}) {
        ASSERT_EQ(StartOnSoftware(640, 480, depth), 0);
        std::uint32_t seed = 1;
        for (const ArgbRoadKind& k : kArgbRoadKinds) {
            SCOPED_TRACE(std::string(k.Name) + " screen " + std::to_string(depth));
            const std::vector<std::uint8_t> file = ArgbRoadFile(k, seed++);
            ASSERT_FALSE(file.empty());
            const std::uint32_t key = KeyOf(file);
            // The key is split into its red, green and blue bytes.
            SetTransparentColor(static_cast<int>(key >> 16), static_cast<int>(key >> 8 & 0xFF),
                                static_cast<int>(key & 0xFF));
            GraphCreateSettings.ColorKeyToAlpha = 1;
            BASEIMAGE own{};
            ASSERT_TRUE(DecodeOwnLayout(file, &own));
            // The reference graph comes from the picture already decoded in its own layout; the
            // direct graph comes from the file bytes. Both handles must be positive.
            const int before = CreateGraphFromBaseImageSimple(&own);
            ReleaseBaseImage(&own);
            const int direct = CreateGraphFromMemoryImage(file.data(), file.size(), nullptr, 0, 1, 0);
            ASSERT_GT(before, 0);
            ASSERT_GT(direct, 0);
            const std::vector<std::uint32_t> want = graphics_test::ReadGraphPixels(before);
            EXPECT_EQ(want.size(), 23u * 9u);
            EXPECT_EQ(graphics_test::ReadGraphPixels(direct), want);
            // Besides equal pixels, the two graphs' image formats must match byte for byte.
            EXPECT_EQ(std::memcmp(&GetGraphEntry(direct)->Image->Format, &GetGraphEntry(before)->Image->Format,
                                  sizeof(GetGraphEntry(before)->Image->Format)),
                      0);
            // The flag is cleared before the next kind sets its own key.
            GraphCreateSettings.ColorKeyToAlpha = 0;
            DeleteGraphHandle(before);
            DeleteGraphHandle(direct);
        }
        Clean();
    }
}

TEST_F(GraphPngArgbRoad, PremultipliedLoadWithKeyGivesTheConvertedPicture) {
    ASSERT_EQ(StartOnSoftware(640, 480, 32), 0);
    std::uint32_t seed = 50;
    for (const ArgbRoadKind& k : kArgbRoadKinds) {
        // Each kind is tried with the key in use and switched off, each time from a new file, so
        // seeds run from 50 through 75.
        for (const int keyOff : {0, 1}) {
            SCOPED_TRACE(std::string(k.Name) + " key off " + std::to_string(keyOff));
            const std::vector<std::uint8_t> file = ArgbRoadFile(k, seed++);
            ASSERT_FALSE(file.empty());
            const std::uint32_t key = KeyOf(file);
            LOAD_BASEIMAGE_PARAM param;
            InitLoadBaseImageParam(&param);
            param.ConvertPremultipliedAlpha = 1;
            param.TransColorFlag = 1;
            param.TransparentColor = key;
            BASEIMAGE got{}, want{};
            ASSERT_EQ(DecodeImageSource(&param, nullptr, file.data(), file.size(), 1, 0, 0, keyOff, &got, nullptr,
                                        nullptr),
                      0);
            if (keyOff) {
                // No key and no alpha: the picture stays in its own layout.
                ASSERT_TRUE(DecodeOwnLayout(file, &want));
                if (want.ColorFormat.AlphaWidth != 0) {
                    ASSERT_EQ(ConvertBaseImageToPremultipliedAlpha(&want), 0);
                }
            } else {
                ASSERT_TRUE(PremultipliedTheOldWay(file, key, &want));
            }
            // Format, pitch and packed pixel rows must all match the expected image.
            EXPECT_EQ(std::memcmp(&got.ColorFormat, &want.ColorFormat, sizeof(COLOR_FORMAT)), 0);
            EXPECT_EQ(got.Pitch, want.Pitch);
            EXPECT_EQ(ArgbRoadRows(got), ArgbRoadRows(want));
            // And the graph made by the premultiplied load.
            LoadBaseImageSettings.ConvertPremultipliedAlpha = 1;
            LoadBaseImageSettings.TransColorFlag = 1;
            SetTransparentColor(static_cast<int>(key >> 16), static_cast<int>(key >> 8 & 0xFF),
                                static_cast<int>(key & 0xFF));
            GraphCreateSettings.ColorKeyOff = keyOff;
            const int direct = CreateGraphFromMemoryImage(file.data(), file.size(), nullptr, 0, 1, 0);
            const int before = CreateGraphFromBaseImageSimple(&want);
            ASSERT_GT(direct, 0);
            ASSERT_GT(before, 0);
            EXPECT_EQ(graphics_test::ReadGraphPixels(direct), graphics_test::ReadGraphPixels(before));
            // TransColorFlag is not reset here; TearDown restores it from savedLoad_.
            LoadBaseImageSettings.ConvertPremultipliedAlpha = 0;
            GraphCreateSettings.ColorKeyOff = 0;
            DeleteGraphHandle(direct);
            DeleteGraphHandle(before);
            // Both images are released only after the reference graph has been built from want.
            ReleaseBaseImage(&got);
            ReleaseBaseImage(&want);
        }
    }
}

}  // namespace
