// A line of text in a font without antialiasing and in antialiased fonts,
// drawn by Direct3D 11 (plainly and through the quad lists), by Direct3D 9
// and by the software renderer, pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "text_line_fixture.h"

namespace d3d11_backend_test {
namespace font_type_text_test {

using namespace VuDav;

constexpr const char16_t* kLine = u"Glyphs 1-bit: AaWg 123";

using FontTypeText = TextLineTest;

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// The rows of the screen as text, '#' for a lit pixel: what a failure shows.
std::string Picture(const std::vector<std::uint32_t>& pixels) {
    std::string out;
    for (int y = 0; y < kTextH; ++y) {
        for (int x = 0; x < kTextW; ++x) out += pixels[static_cast<std::size_t>(y * kTextW + x)] != 0 ? '#' : '.';
        out += '\n';
    }
    return out;
}

struct Drawn {
    const char* name;
    int choice;
    bool turned;
    int expectedApi;
};

constexpr Drawn kDevices[] = {
    {"Direct3D 11", 3, false, GRAPHICS_API_TYPE_D3D11},
    {"Direct3D 11 through the quad lists", 3, true, GRAPHICS_API_TYPE_D3D11},
    {"Direct3D 9", 1, false, GRAPHICS_API_TYPE_D3D9},
};

// A glyph without antialiasing is ink or nothing: the texture cache holds
// white of alpha 0 around the ink and its graph is drawn with the alpha
// test, so every renderer lights exactly the software renderer's pixels, in
// the text colour, and nothing of the cells around them.
TEST_F(FontTypeText, OneBitGlyphsLightExactlyTheSoftwarePixelsOnEveryDevice) {
    for (const int type : {-1, int{VD_FONTTYPE_NORMAL}}) {
        SCOPED_TRACE(type);
        int softType = -1;
        const std::vector<std::uint32_t> soft = DrawTextLine(0, false, type, kLine, &softType);
        Forget();
        ASSERT_EQ(softType, GRAPHICS_API_TYPE_SOFTWARE);
        ASSERT_EQ(soft.size(), static_cast<std::size_t>(kTextW * kTextH));
        int softLit = 0;
        for (const std::uint32_t p : soft) {
            softLit += p != 0;
            EXPECT_TRUE(p == 0 || p == 0xFFFFFF) << std::hex << p;
        }
        EXPECT_GT(softLit, 200) << "the line shows";
        EXPECT_LT(softLit, kTextW * kTextH / 4) << "glyphs, not boxes";
        for (const Drawn& d : kDevices) {
            SCOPED_TRACE(d.name);
            int apiType = -1;
            const std::vector<std::uint32_t> device = DrawTextLine(d.choice, d.turned, type, kLine, &apiType);
            Forget();
            ASSERT_EQ(apiType, d.expectedApi);
            ASSERT_EQ(device.size(), soft.size());
            EXPECT_EQ(device, soft) << "software:\n" << Picture(soft) << "device:\n" << Picture(device);
        }
    }
}

// Antialiased glyphs: the levels of the two caches differ by their own
// arithmetic. Sixteen-fold supersampling counts c of 16 sub-pixels; the
// texture cache stores alpha 16c - 4, the memory-image cache of the
// software renderer level c - 1, drawn as alpha 16(c - 1) from c = 2 on. So
// white on black the device's pixel is the software's plus 12 wherever the
// software lights one, and 0 or 12 where it does not. Gray-level glyphs are
// rounded to 64 levels for the texture (alpha 4(v - 1)) and to 16 for the
// memory image (alpha 16(v - 1)): the device is brighter by 4 to 20 where
// the software lights a pixel and at most 20 where it does not. One more
// either way for the renderers' own rounding of the blend.
TEST_F(FontTypeText, AntialiasedGlyphsDifferByTheCachesLevelsOnly) {
    struct Case {
        int type;
        int litLow, litHigh;  // the device's pixel less the software's where it is lit
        int darkHigh;         // the device's pixel at most, where the software's is dark
        bool darkExact;       // ... and then exactly 0 or that
    };
    const Case cases[] = {
        {VD_FONTTYPE_ANTIALIASING_4X4, 12, 12, 12, true},
        {VD_FONTTYPE_ANTIALIASING, 4, 20, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        int softType = -1;
        const std::vector<std::uint32_t> soft = DrawTextLine(0, false, c.type, kLine, &softType);
        Forget();
        ASSERT_EQ(softType, GRAPHICS_API_TYPE_SOFTWARE);
        ASSERT_EQ(soft.size(), static_cast<std::size_t>(kTextW * kTextH));
        int softLit = 0;
        for (const std::uint32_t p : soft) softLit += p != 0;
        EXPECT_GT(softLit, 200) << "the line shows";
        for (const Drawn& d : kDevices) {
            SCOPED_TRACE(d.name);
            int apiType = -1;
            const std::vector<std::uint32_t> device = DrawTextLine(d.choice, d.turned, c.type, kLine, &apiType);
            Forget();
            ASSERT_EQ(apiType, d.expectedApi);
            ASSERT_EQ(device.size(), soft.size());
            int faults = 0;
            for (std::size_t i = 0; i < soft.size() && faults < 8; ++i) {
                bool fine = true;
                for (const int shift : {0, 8, 16}) {
                    const int s = Channel(soft[i], shift), v = Channel(device[i], shift);
                    if (s != 0)
                        fine = fine && v - s >= c.litLow - 1 && v - s <= c.litHigh + 1;
                    else if (c.darkExact)
                        fine = fine && (v == 0 || std::abs(v - c.darkHigh) <= 1);
                    else
                        fine = fine && v <= c.darkHigh + 1;
                }
                if (!fine) {
                    ++faults;
                    ADD_FAILURE() << "pixel (" << i % kTextW << ", " << i / kTextW << "): software " << std::hex
                                  << soft[i] << ", device " << device[i];
                }
            }
        }
    }
}

}  // namespace font_type_text_test
}  // namespace d3d11_backend_test
