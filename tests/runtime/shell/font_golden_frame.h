// A captured frame with text compared with its golden picture: pixel for
// pixel when the golden was made with this FreeType and this font file, else
// within a tolerance (few far-off pixels against the text's ink). With
// VUDAV_WRITE_GOLDEN set the capture becomes the golden and its stamp.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "font_golden/font_golden.h"
#include "host/utf.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/image_loader.h"

namespace test_support {

// Decodes an image file into a BASEIMAGE when constructed, and sets ok only when the decoder
// returns 0. The destructor releases the image only in that case, and copying is deleted so that
// the image is released once.
struct DecodedPicture {
    VuDav::BASEIMAGE image{};
    bool ok = false;
    explicit DecodedPicture(const std::string& path) {
        // The decoder takes a UTF-16 path, so the UTF-8 path is converted first.
        const std::u16string p = host::Utf8ToUtf16(path);
        ok = VuDav::DecodeImageSourceDefault(p.c_str(), nullptr, 0, 0, 0, 0, 1, &image, nullptr, nullptr) == 0;
    }
    ~DecodedPicture() {
        if (ok) VuDav::ReleaseBaseImage(&image);
    }
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture& operator=(const DecodedPicture&) = delete;
    // Red, green and blue are shifted out of the ARGB value and the alpha byte is dropped. For
    // example, 0xFF102030 gives 16, 32 and 48.
    void Rgb(int x, int y, int rgb[3]) const {
        const std::uint32_t argb = VuDav::GetBaseImagePixelARGB(&image, x, y);
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<int>(argb >> (16 - 8 * c) & 0xFF);
    }
};

struct FontGoldenFrame {
    std::string golden, stamp, fontFile;
    int width = 0, height = 0;
    const char* what = "";         // named in the messages: "message", "band"
    const char* stampHeader = "";  // the stamp's comment lines
    // Called on every golden pixel with no null check, so it must be set before comparing.
    bool (*isInk)(const int rgb[3]) = nullptr;  // a golden pixel of text
};

inline void ExpectMatchesFontGolden(const FontGoldenFrame& f, const std::string& captured) {
    const std::string freeType = font_golden::FreeTypeVersion(), checksum = font_golden::FileChecksum(f.fontFile.c_str());
    // The golden and its stamp are written before they are read back. A rewrite run therefore
    // finds matching versions and compares the capture with its own copy, exactly.
    if (std::getenv("VUDAV_WRITE_GOLDEN")) {
        std::filesystem::copy_file(captured, f.golden, std::filesystem::copy_options::overwrite_existing);
        std::ofstream stamp(f.stamp);
        stamp << f.stampHeader;
        font_golden::WriteStamp(stamp, freeType, checksum);
    }
    std::ifstream in(f.stamp);
    std::stringstream stampText;
    stampText << in.rdbuf();
    std::string goldenFreeType, goldenChecksum;
    // A stamp that cannot be parsed stops the test before any picture is decoded.
    ASSERT_TRUE(font_golden::ParseRecords(stampText.str(), goldenFreeType, goldenChecksum,
                                          [](const std::string&, std::istream&, std::istream&) { return false; }));
    // An exact comparison needs both the FreeType version and the font's checksum to equal those
    // recorded in the stamp.
    const bool exact = goldenFreeType == freeType && goldenChecksum == checksum;
    if (!exact)
        std::fprintf(stderr, "golden %s made with FreeType %s and font %s: compared with tolerance\n", f.what,
                     goldenFreeType.c_str(), goldenChecksum.c_str());

    const DecodedPicture golden(f.golden), now(captured);
    ASSERT_TRUE(golden.ok && now.ok);
    ASSERT_EQ(golden.image.Width, f.width);
    ASSERT_EQ(golden.image.Height, f.height);
    ASSERT_EQ(now.image.Width, f.width);
    ASSERT_EQ(now.image.Height, f.height);
    long differing = 0, far = 0, ink = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            int g[3], n[3];
            golden.Rgb(x, y, g);
            now.Rgb(x, y, n);
            ink += f.isInk(g);
            // d is the largest difference over the three channels. For golden (10, 20, 30) against
            // (12, 20, 90), d is 60: the pixel counts as differing but not as far, which needs
            // more than 64.
            const int d = std::max({std::abs(g[0] - n[0]), std::abs(g[1] - n[1]), std::abs(g[2] - n[2])});
            // The scan runs row by row, so the first pixel recorded is the topmost, then the
            // leftmost, difference.
            if (d != 0 && firstX < 0) firstX = x, firstY = y;
            differing += d != 0;
            far += d > 64;
        }
    // Without enough ink the tolerance of ink / 20 would come close to 0, so a blank golden is
    // rejected.
    EXPECT_GT(ink, 1000) << "the " << f.what << " holds text";
    const char* regenerate = "; if the change is intended, run the test with VUDAV_WRITE_GOLDEN=1 and look at the picture";
    if (exact)
        EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY << regenerate;
    else
        EXPECT_LE(far, ink / 20) << "first difference at " << firstX << "," << firstY << regenerate;
}

}  // namespace test_support
