// A line of text through the front end: on Direct3D 11 drawn turned by
// angle 0, so each glyph goes through the quad-list draw, against the same
// line drawn plainly on the device and by the software renderer.
#include <gtest/gtest.h>

#include <vector>

#include "text_line_fixture.h"

namespace d3d11_backend_test {
namespace rotated_text_test {

using namespace VuDav;

constexpr const char16_t* kLine = u"Turned 0: AaWg 123";

using QuadListText = TextLineTest;

// A line of antialiased text turned by angle 0 goes glyph by glyph
// through the quad-list draw: it shows exactly the pixels the plain draw of
// the same line shows on the device; against the software renderer every
// pixel the software line lights is lit in the same place. The levels
// differ by the glyph caches' own: a texture cache keeps 64 coverage
// levels (full coverage alpha 252), a memory-image cache 16 (240), so the
// device's text is brighter by up to about 20 on this line and lights a
// few more faint edge pixels.
TEST_F(QuadListText, ATurnedLineEqualsThePlainLineAndCoversTheSoftwareLine) {
    for (const int type : {int{VD_FONTTYPE_ANTIALIASING}, int{VD_FONTTYPE_ANTIALIASING_4X4}}) {
        SCOPED_TRACE(type);
        int softType = -1, turnedType = -1, plainType = -1;
        const std::vector<std::uint32_t> soft = DrawTextLine(0, false, type, kLine, &softType);
        Forget();
        const std::vector<std::uint32_t> turned = DrawTextLine(3, true, type, kLine, &turnedType);
        Forget();
        const std::vector<std::uint32_t> plain = DrawTextLine(3, false, type, kLine, &plainType);
        Forget();
        ASSERT_EQ(softType, GRAPHICS_API_TYPE_SOFTWARE);
        ASSERT_EQ(turnedType, GRAPHICS_API_TYPE_D3D11);
        ASSERT_EQ(plainType, GRAPHICS_API_TYPE_D3D11);
        ASSERT_EQ(soft.size(), static_cast<std::size_t>(kTextW * kTextH));
        ASSERT_EQ(turned.size(), soft.size());
        EXPECT_EQ(turned, plain);
        int softLit = 0, litOnBoth = 0;
        for (std::size_t i = 0; i < soft.size(); ++i) {
            softLit += soft[i] != 0;
            litOnBoth += soft[i] != 0 && turned[i] != 0;
        }
        EXPECT_GT(softLit, 300) << "the line shows";
        EXPECT_EQ(litOnBoth, softLit);
    }
}

}  // namespace rotated_text_test
}  // namespace d3d11_backend_test
