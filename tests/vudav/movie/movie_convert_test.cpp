// The YUV to RGB conversion: flat frames through the decoder, the chroma
// each pixel takes at every subsampling, and colours in a program that has
// not started the image system.
#include <cstdlib>

#include "movie_fixture.h"

namespace movie_test {
namespace {

// Channel values held as plain ints so EXPECT_NEAR can compare them with a signed tolerance;
// PixelAt fills one from the image's bytes.
struct Rgb {
    int R, G, B;
};

// Reference conversion in floating point: Y is offset by 16 and scaled by 1.164, U and V are
// centred on 128, and each channel is clamped to 0..255 and truncated. Example: Y 81, U 90, V 240
// gives yf 75.66, then R 254.41 → 254, G −0.54 → 0, B −1.02 → 0, the pure red the tests expect.
Rgb FloatFormula(int y, int u, int v) {
    const float yf = static_cast<float>(y - 16) * 1.164f;
    auto clamp = [](float f) { return f <= 0.0f ? 0 : f >= 255.0f ? 255 : static_cast<int>(f); };
    return {clamp(yf + 1.596f * static_cast<float>(v - 128)),
            clamp(yf - 0.391f * static_cast<float>(u - 128) - 0.813f * static_cast<float>(v - 128)),
            clamp(yf + 2.018f * static_cast<float>(u - 128))};
}

// Reads one pixel of an XRGB8 image: rows lie Pitch bytes apart, each pixel takes four bytes, and
// the bytes run blue, green, red in memory, so p[2] is red.
Rgb PixelAt(const VuDav::BASEIMAGE* image, int x, int y) {
    const auto* p = static_cast<const std::uint8_t*>(image->Pixels) + y * image->Pitch + x * 4;
    return {p[2], p[1], p[0]};
}

TEST_F(MovieFixture, FlatFramesGiveTheirColours) {
    struct Flat {
        int Y, U, V;
        Rgb Want;
    };
    // Each flat colour is encoded once at every subsampling the writer offers.
    for (const int chroma : {420, 422, 444}) {
        // Black, white, red and green as Y/U/V with the RGB they must decode to; white is 254, not
        // 255, because 219 × 1.164 = 254.9 truncates.
        for (const Flat f : {Flat{16, 128, 128, {0, 0, 0}}, Flat{235, 128, 128, {254, 254, 254}},
                             Flat{81, 90, 240, {254, 0, 0}}, Flat{145, 54, 34, {0, 254, 0}}}) {
            SCOPED_TRACE(::testing::Message() << chroma << " Y " << f.Y << " U " << f.U << " V " << f.V);
            writers::OggTheoraOptions o;
            o.Frames = 2;
            o.Chroma = chroma;
            o.Flat = true;
            o.FlatY = static_cast<std::uint8_t>(f.Y);
            o.FlatU = static_cast<std::uint8_t>(f.U);
            o.FlatV = static_cast<std::uint8_t>(f.V);
            o.Quality = 63;
            const int movie = OpenMemory(writers::WriteOggTheora(o));
            ASSERT_GE(movie, 0);
            const VuDav::BASEIMAGE* image = VuDav::GetTheoraFrameImage(Decoder(movie));
            const Rgb formula = FloatFormula(f.Y, f.U, f.V);
            // The first pixel, an inner one and the one at (63, 47), so the whole frame must hold
            // the colour and not only one corner.
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{31, 20}, std::pair{63, 47}}) {
                const Rgb got = PixelAt(image, x, y);
                EXPECT_NEAR(got.R, f.Want.R, 2);
                EXPECT_NEAR(got.G, f.Want.G, 2);
                EXPECT_NEAR(got.B, f.Want.B, 2);
                // 4:2:0 frames take the table conversion (see the death test below), so they
                // answer only to the expected colours; the other layouts must also match the float
                // formula within 2.
                if (chroma != 420) {
                    EXPECT_NEAR(got.R, formula.R, 2);
                    EXPECT_NEAR(got.G, formula.G, 2);
                    EXPECT_NEAR(got.B, formula.B, 2);
                }
            }
            VuDav::DeleteHandle(movie);
        }
    }
}

TEST(MovieConversion, EachPixelTakesTheChromaOfItsOwnSample) {
    // No fixture here: the planes go straight to the converter, so the image system is started by
    // hand.
    if (!VuDav::IsBaseImageSystemStarted()) VuDav::InitializeBaseImageSystem();
    constexpr int w = 6, h = 4;
    struct Layout {
        const char* Name;
        int ShiftX, ShiftY;
    };
    // ShiftX and ShiftY are the right shifts that map a luma position to its chroma sample: 1
    // halves that axis, 0 keeps it whole.
    for (const Layout l : {Layout{"4:2:0", 1, 1}, Layout{"4:2:2", 1, 0}, Layout{"4:4:4", 0, 0}}) {
        SCOPED_TRACE(l.Name);
        const int uw = w >> l.ShiftX, uh = h >> l.ShiftY;
        // Luma is a flat 120; the chroma plane holds interleaved U,V pairs, uw pairs per row, so
        // its pitch is uw * 2.
        std::vector<std::uint8_t> yPlane(w * h, 120), uv(static_cast<std::size_t>(uw * 2 * uh));
        for (int r = 0; r < uh; ++r)
            for (int k = 0; k < uw; ++k) {
                // U grows with the column and V with the row, so a pixel that took a neighbouring
                // sample would show the wrong colour.
                uv[static_cast<std::size_t>(r * uw * 2 + 2 * k)] = static_cast<std::uint8_t>(60 + 20 * k);
                uv[static_cast<std::size_t>(r * uw * 2 + 2 * k + 1)] = static_cast<std::uint8_t>(70 + 30 * r);
            }
        VuDav::BASEIMAGE image{};
        ASSERT_EQ(VuDav::CreateXRGB8BaseImage(w, h, &image), 0);
        VuDav::ConvertTheoraPlanesToXRGB(yPlane.data(), w, h, w, uv.data(), uw, uh, uw * 2, l.ShiftX, l.ShiftY, &image);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The expected sample comes from shifting the position. Example: pixel (5, 3) in
                // 4:2:0 takes k 2 and r 1, so U 100 and V 100; in 4:2:2 it takes r 3, so V 160.
                const int u = 60 + 20 * (x >> l.ShiftX), v = 70 + 30 * (y >> l.ShiftY);
                const Rgb want = FloatFormula(120, u, v);
                const Rgb got = PixelAt(&image, x, y);
                EXPECT_NEAR(got.R, want.R, 1) << x << "," << y;
                EXPECT_NEAR(got.G, want.G, 1) << x << "," << y;
                EXPECT_NEAR(got.B, want.B, 1) << x << "," << y;
            }
        VuDav::ReleaseBaseImage(&image);
    }
}

// A movie shown by a program whose set-up never started the image system
// (a test's partial start-up, or a tool) still gets its colours: the
// conversion tables hold their values from the program's load. Checked in a
// fresh process, where nothing has filled any table; the frame is 4:2:0
// (the table road) and 4:4:4 (the formula road).
TEST(MovieConversionDeathTest, FramesHaveTheirColoursWithoutTheImageSystemStarted) {
    // The threadsafe style runs the child by starting the test binary again, so the conversion
    // below runs in a process where nothing has started the image system.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto convertedRight = [] {
        // A started image system means the process is not fresh and the check would prove nothing,
        // so it counts as failure.
        if (VuDav::IsBaseImageSystemStarted()) return false;  // not a fresh process
        constexpr int w = 4, h = 2;
        // Shift 1 on both axes is 4:2:0, shift 0 is 4:4:4; both roads must give red.
        for (const int shift : {1, 0}) {
            const int uw = w >> shift, uh = h >> shift;
            // Pure red: Y 81, U 90, V 240.
            std::vector<std::uint8_t> yPlane(w * h, 81), uv(static_cast<std::size_t>(uw * 2 * uh));
            for (std::size_t i = 0; i < uv.size(); i += 2) {
                uv[i] = 90;
                uv[i + 1] = 240;
            }
            VuDav::BASEIMAGE image{};
            if (VuDav::CreateXRGB8BaseImage(w, h, &image) != 0) return false;
            VuDav::ConvertTheoraPlanesToXRGB(yPlane.data(), w, h, w, uv.data(), uw, uh, uw * 2, shift, shift, &image);
            bool right = true;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const Rgb got = PixelAt(&image, x, y);
                    // The formula gives 254, 0, 0 for this colour; any channel off by more than 4
                    // fails.
                    if (got.R < 250 || got.G > 4 || got.B > 4) right = false;
                }
            VuDav::ReleaseBaseImage(&image);
            if (!right) return false;
        }
        return true;
    };
    // The child reports its result through its exit code; only code 0 passes, and no output is
    // required.
    EXPECT_EXIT(std::exit(convertedRight() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace movie_test
