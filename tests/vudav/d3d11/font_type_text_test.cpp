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

constexpr const char16_t* kLine = u"Ink: AaWg 12";

using FontTypeText = TextLineTest;

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

constexpr std::uint32_t kEdge = 0x0000FF;

// The rows of the screen as text, '#' for white, 'o' for the edge colour,
// '?' for any other lit pixel: what a failure shows.
std::string Picture(const std::vector<std::uint32_t>& pixels) {
    std::string out;
    for (int y = 0; y < kTextH; ++y) {
        for (int x = 0; x < kTextW; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y * kTextW + x)];
            out += p == 0 ? '.' : p == 0xFFFFFF ? '#' : p == kEdge ? 'o' : '?';
        }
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

// The screen as it would be with an outline of edge size 1 around the white
// pixels: each dark pixel next to a white one, left, right, above or below
// (and, with the diagonals, at a corner too), in the edge colour.
std::vector<std::uint32_t> Outlined(const std::vector<std::uint32_t>& pixels, bool diagonals) {
    std::vector<std::uint32_t> out(pixels.size(), 0);
    for (int y = 0; y < kTextH; ++y)
        for (int x = 0; x < kTextW; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * kTextW + x);
            if (pixels[i] == 0xFFFFFF) {
                out[i] = 0xFFFFFF;
                continue;
            }
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    const bool corner = dx != 0 && dy != 0;
                    if ((dx == 0 && dy == 0) || (corner && !diagonals)) continue;
                    if (nx < 0 || ny < 0 || nx >= kTextW || ny >= kTextH) continue;
                    if (pixels[static_cast<std::size_t>(ny * kTextW + nx)] == 0xFFFFFF) out[i] = kEdge;
                }
        }
    return out;
}

// A glyph without antialiasing is ink or nothing: the texture cache holds
// white of alpha 0 around the ink and its graph is drawn with the alpha
// test, so every renderer lights exactly the software renderer's pixels, in
// the text colour, and nothing of the cells around them. The edge type's
// outline differs by its caches' neighbourhoods: the memory image marks the
// four neighbours of an ink pixel, the texture all eight, so the devices
// add the outline's corners.
TEST_F(FontTypeText, OneBitGlyphsLightExactlyTheSoftwarePixelsOnEveryDevice) {
    for (const int type : {-1, int{VD_FONTTYPE_NORMAL}, int{VD_FONTTYPE_EDGE}}) {
        SCOPED_TRACE(type);
        const bool edge = type == VD_FONTTYPE_EDGE;
        int softType = -1;
        const std::vector<std::uint32_t> soft = DrawTextLine(0, false, type, kLine, &softType, kEdge);
        Forget();
        ASSERT_EQ(softType, GRAPHICS_API_TYPE_SOFTWARE);
        ASSERT_EQ(soft.size(), static_cast<std::size_t>(kTextW * kTextH));
        int softInk = 0;
        for (const std::uint32_t p : soft) softInk += p == 0xFFFFFF;
        EXPECT_GT(softInk, 200) << "the line shows";
        EXPECT_LT(softInk, kTextW * kTextH / 4) << "glyphs, not boxes";
        std::vector<std::uint32_t> want = soft;
        if (edge) {
            EXPECT_EQ(soft, Outlined(soft, false)) << "software:\n" << Picture(soft);
            want = Outlined(soft, true);
        } else {
            for (const std::uint32_t p : soft) EXPECT_TRUE(p == 0 || p == 0xFFFFFF) << std::hex << p;
        }
        for (const Drawn& d : kDevices) {
            SCOPED_TRACE(d.name);
            int apiType = -1;
            const std::vector<std::uint32_t> device = DrawTextLine(d.choice, d.turned, type, kLine, &apiType, kEdge);
            Forget();
            ASSERT_EQ(apiType, d.expectedApi);
            ASSERT_EQ(device.size(), want.size());
            EXPECT_EQ(device, want) << "expected:\n" << Picture(want) << "device:\n" << Picture(device);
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

// The edged antialiased type, white with a blue outline on black: the two
// caches build the outline by different rules. The memory image of the
// software renderer keeps, per pixel, the largest glyph level less one of
// its four neighbours (left, right, above, below), and the pixel blends the
// glyph's colour over the outline's by the glyph level. The texture of the
// devices raises each pixel of the outline by every one of its eight
// neighbours, the corners too, as q + (64 - q) v / 64, and is drawn under
// the glyph in a pass of its own. So the glyph's share (red, which the
// outline lacks) differs only by the levels, equal at full coverage; the
// outline (blue) is on a device never weaker than on the software renderer
// and is often stronger: at the outline's corners, which the memory image
// leaves empty, and where several partly covered neighbours add up.
TEST_F(FontTypeText, EdgedAntialiasedGlyphsFollowEachCachesOutlineRule) {
    const int type = VD_FONTTYPE_ANTIALIASING_EDGE_4X4;
    int softType = -1;
    const std::vector<std::uint32_t> soft = DrawTextLine(0, false, type, kLine, &softType, kEdge);
    Forget();
    ASSERT_EQ(softType, GRAPHICS_API_TYPE_SOFTWARE);
    ASSERT_EQ(soft.size(), static_cast<std::size_t>(kTextW * kTextH));
    for (const Drawn& d : kDevices) {
        SCOPED_TRACE(d.name);
        int apiType = -1;
        const std::vector<std::uint32_t> device = DrawTextLine(d.choice, d.turned, type, kLine, &apiType, kEdge);
        Forget();
        ASSERT_EQ(apiType, d.expectedApi);
        ASSERT_EQ(device.size(), soft.size());
        bool strongerOutline = false, cornerOnlyThere = false;
        int faults = 0;
        for (std::size_t i = 0; i < soft.size() && faults < 8; ++i) {
            const int sr = Channel(soft[i], 16), sg = Channel(soft[i], 8), sb = Channel(soft[i], 0);
            const int vr = Channel(device[i], 16), vg = Channel(device[i], 8), vb = Channel(device[i], 0);
            // Sixteen sub-pixels c: the texture's glyph alpha floor(255c / 16),
            // full at 16; the memory image's about 16(c - 1), full at 16.
            const bool glyph = vr == vg && sr == sg && vr - sr >= -1 && vr - sr <= 17 && (sr == 255) == (vr == 255);
            const bool outline = vb >= sb - 2 && vb >= vr - 1;
            if (!glyph || !outline) {
                ++faults;
                ADD_FAILURE() << "pixel (" << i % kTextW << ", " << i / kTextW << "): software " << std::hex
                              << soft[i] << ", device " << device[i];
            }
            strongerOutline = strongerOutline || vb - vr > sb - sr + 16;
            cornerOnlyThere = cornerOnlyThere || (soft[i] == 0 && vr == 0 && vb > 0);
        }
        EXPECT_TRUE(strongerOutline) << "partly covered neighbours add up on the texture";
        EXPECT_TRUE(cornerOnlyThere) << "the texture's outline takes the corners";
    }
}

}  // namespace font_type_text_test
}  // namespace d3d11_backend_test
