// Text drawn with IPA Gothic through the library's text operations on a
// software screen, compared with the golden screenshot. With the FreeType
// version and font file it was made with every pixel must match; with
// others the comparison gives way to a tolerance (few pixels far off).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "font_golden/font_golden.h"
#include "font_golden/text_golden.h"
#include "host/utf.h"
#include "vudav/font/font_fixture.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/image_loader.h"

namespace {

using namespace VuDav;

// Appended to every failure message, so a mismatch says to rebuild the screenshot and its stamp
// together.
constexpr const char* kRegenerate =
    "; if the change is intended, regenerate tests/vudav/font/golden/ipa_gothic_text.png and .txt with the "
    "font_text_golden tool (tools/font_golden)";

// Paths are rooted at TEST_SOURCE_DIR, so the golden files are read from the source tree whatever
// the working directory.
std::string Golden(const char* name) { return std::string(TEST_SOURCE_DIR) + "/vudav/font/golden/" + name; }

class TextGolden : public font_test::FontFixture {};

TEST_F(TextGolden, IpaGothicTextMatchesTheScreenshot) {
    std::ifstream in(Golden(font_golden::kTextStampName));
    std::stringstream text;
    text << in.rdbuf();
    std::string freeType, checksum;
    // The stamp holds the FreeType version and font checksum the screenshot was made with; without
    // it the test stops.
    ASSERT_TRUE(font_golden::ParseTextStamp(text.str(), freeType, checksum)) << "no stamp" << kRegenerate;
    BASEIMAGE golden{};
    // The decoder takes a UTF-16 path, so the UTF-8 path is converted first.
    const std::u16string png = host::Utf8ToUtf16(Golden(font_golden::kTextPngName));
    ASSERT_EQ(DecodeImageSourceDefault(png.c_str(), nullptr, 0, 0, 0, 0, 1, &golden, nullptr, nullptr), 0)
        << "no screenshot" << kRegenerate;
    const int w = font_golden::kTextScreenWidth, h = font_golden::kTextScreenHeight;
    ASSERT_EQ(golden.Width, w);
    ASSERT_EQ(golden.Height, h);

    // The screen is made at the golden's size and 32 bits, so pixels read back line up one to one
    // with the golden.
    ASSERT_EQ(StartOnSoftware(w, h, 32), 0);
    graphics_test::g_libraryStarted = 1;
    ASSERT_EQ(InitializeFontSystem(), 0);
    ASSERT_TRUE(font_golden::DrawTextScene()) << "IPA Gothic is missing: run scripts/setup";
    BASEIMAGE now{};
    ASSERT_EQ(CreateARGB8BaseImage(w, h, &now), 0);
    ASSERT_EQ(GetDrawTargetBaseImage(0, 0, w, h, &now), 0);

    // Every pixel must match only when both the FreeType version and the font file's checksum
    // equal the stamp's.
    const bool exact = freeType == font_golden::FreeTypeVersion() && checksum == font_golden::FileChecksum(font_golden::kFontPath);
    if (!exact)
        std::fprintf(stderr, "golden screenshot made with FreeType %s and font %s: compared with tolerance\n",
                     freeType.c_str(), checksum.c_str());
    long differing = 0, far = 0, ink = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r0, g0, b0, a0, r1, g1, b1, a1;
            GetBaseImagePixel(&golden, x, y, &r0, &g0, &b0, &a0);
            GetBaseImagePixel(&now, x, y, &r1, &g1, &b1, &a1);
            // Counts golden pixels that are not (32, 32, 48); the scene must have over 1000 of
            // them.
            ink += r0 != 32 || g0 != 32 || b0 != 48;
            // The largest channel difference; alpha is read but never compared.
            const int d = std::max({std::abs(r0 - r1), std::abs(g0 - g1), std::abs(b0 - b1)});
            // The first difference in row order, reported in the failure message.
            if (d != 0 && firstX < 0) firstX = x, firstY = y;
            differing += d != 0;
            // Pixels off by more than 64 in some channel; smaller differences never count against
            // the tolerance.
            far += d > 64;
        }
    EXPECT_GT(ink, 1000) << "the scene draws text";
    if (exact)
        EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY << kRegenerate;
    else
        EXPECT_LE(far, ink / 20) << "first difference at " << firstX << "," << firstY << kRegenerate;
    ReleaseBaseImage(&now);
    ReleaseBaseImage(&golden);
}

}  // namespace
