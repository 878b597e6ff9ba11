// The format table: exact upload and read-back, sampled values, the probe.
#include <cmath>
#include <random>

#include "gl_fixture.h"

namespace gl_test {
namespace {

using gl::Format;
using gl::Status;

// Relies on Format values running from 0 to kFormatCount - 1 without gaps.
std::vector<Format> AllFormats() {
    std::vector<Format> all;
    for (int i = 0; i < gl::kFormatCount; ++i) all.push_back(static_cast<Format>(i));
    return all;
}

// Reads an IEEE half from its 16 bits with no table: exponent 0 gives mantissa x 2^-24, any other
// gives (1024 + mantissa) x 2^(exponent - 25); for 0x3C00, exponent 15 and mantissa 0 give 1024 x
// 2^-10 = 1.0. The bytes PixelBytes makes never carry exponent 31.
float HalfToFloat(std::uint16_t h) {
    const int sign = h >> 15, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    float v = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                            : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    return sign ? -v : v;
}

// Bytes of `count` pixels that every format stores as they are: floats
// finite (depth in 0..1), halves without infinities or NaNs.
std::vector<std::uint8_t> PixelBytes(Format f, int count, std::uint32_t seed) {
    // Starts from random bytes from a Mersenne Twister seeded by the caller, so each seed gives
    // the same pixels on every run.
    const int bpp = gl::DescribeFormat(f).bytesPerPixel;
    std::vector<std::uint8_t> b(static_cast<std::size_t>(count) * bpp);
    std::mt19937 rng(seed);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    const bool half = f == Format::R16F || f == Format::RG16F || f == Format::RGBA16F;
    const bool single = f == Format::R32F || f == Format::RG32F || f == Format::RGBA32F;
    // The high byte of each little-endian half holds the sign and the five exponent bits under
    // mask 0x7C; when all five are set, clearing bits 0x40 and 0x04 turns exponent 31 into 14, for
    // example 0x7F becomes 0x3B.
    for (std::size_t i = 0; half && i + 1 < b.size(); i += 2)
        if ((b[i + 1] & 0x7C) == 0x7C) b[i + 1] &= 0xBB;
    // Each 32-bit float is replaced by a signed integer over 65536, a finite value within about
    // plus or minus 32768 with 16 fraction bits.
    for (std::size_t i = 0; single && i + 3 < b.size(); i += 4) {
        float v = static_cast<float>(static_cast<std::int32_t>(rng())) / 65536.0f;
        std::memcpy(&b[i], &v, 4);
    }
    // Depth floats are k / 1000000 for k from 0 to 1000000, so they stay within 0..1.
    for (std::size_t i = 0; f == Format::D32F && i + 3 < b.size(); i += 4) {
        float v = static_cast<float>(rng() % 1000001) / 1000000.0f;
        std::memcpy(&b[i], &v, 4);
    }
    return b;
}

// What a shader samples from one pixel of a format.
void Expected(Format f, const std::uint8_t* p, float out[4]) {
    // Reads the i-th little-endian 16-bit channel.
    auto u16 = [&](int i) { return static_cast<std::uint32_t>(p[i * 2] | (p[i * 2 + 1] << 8)); };
    auto f32 = [&](int i) {
        float v;
        std::memcpy(&v, p + i * 4, 4);
        return v;
    };
    auto set = [&](float r, float g, float b, float a) { out[0] = r, out[1] = g, out[2] = b, out[3] = a; };
    const float n8 = 255.0f, n16 = 65535.0f;
    // Each case converts the stored bits to the float vector a sampling shader returns: unsigned
    // normalised channels are divided by their maximum, missing colour channels read as 0 and
    // missing alpha as 1.
    switch (f) {
        // Stored blue, green, red, alpha; sampled in red, green, blue, alpha order.
        case Format::BGRA8: set(p[2] / n8, p[1] / n8, p[0] / n8, p[3] / n8); break;
        case Format::BGRX8: set(p[2] / n8, p[1] / n8, p[0] / n8, 1); break;
        case Format::RGBA8: set(p[0] / n8, p[1] / n8, p[2] / n8, p[3] / n8); break;
        // Red in the top 5 bits, green in the middle 6, blue in the low 5; 0xF800 gives red 31/31
        // = 1, green and blue 0.
        case Format::R5G6B5: {
            const std::uint32_t v = u16(0);
            set((v >> 11) / 31.0f, ((v >> 5) & 63) / 63.0f, (v & 31) / 31.0f, 1);
            break;
        }
        // Bit 15 is alpha for A1R5G5B5 and ignored for X1R5G5B5, which always samples alpha 1.
        case Format::X1R5G5B5:
        case Format::A1R5G5B5: {
            const std::uint32_t v = u16(0);
            set(((v >> 10) & 31) / 31.0f, ((v >> 5) & 31) / 31.0f, (v & 31) / 31.0f,
                f == Format::X1R5G5B5 ? 1.0f : static_cast<float>(v >> 15));
            break;
        }
        // Alpha is the top nibble, then red, green and blue.
        case Format::A4R4G4B4: {
            const std::uint32_t v = u16(0);
            set(((v >> 8) & 15) / 15.0f, ((v >> 4) & 15) / 15.0f, (v & 15) / 15.0f, (v >> 12) / 15.0f);
            break;
        }
        case Format::R8: set(p[0] / n8, 0, 0, 1); break;
        case Format::RG8: set(p[0] / n8, p[1] / n8, 0, 1); break;
        // Luminance formats repeat the one value into red, green and blue.
        case Format::L8: set(p[0] / n8, p[0] / n8, p[0] / n8, 1); break;
        // Byte 0 is luminance, byte 1 alpha.
        case Format::A8L8: set(p[0] / n8, p[0] / n8, p[0] / n8, p[1] / n8); break;
        case Format::L16: set(u16(0) / n16, u16(0) / n16, u16(0) / n16, 1); break;
        case Format::R16: set(u16(0) / n16, 0, 0, 1); break;
        case Format::RG16: set(u16(0) / n16, u16(1) / n16, 0, 1); break;
        case Format::RGBA16: set(u16(0) / n16, u16(1) / n16, u16(2) / n16, u16(3) / n16); break;
        case Format::R16F: set(HalfToFloat(static_cast<std::uint16_t>(u16(0))), 0, 0, 1); break;
        case Format::RG16F:
            set(HalfToFloat(static_cast<std::uint16_t>(u16(0))), HalfToFloat(static_cast<std::uint16_t>(u16(1))), 0, 1);
            break;
        case Format::RGBA16F:
            set(HalfToFloat(static_cast<std::uint16_t>(u16(0))), HalfToFloat(static_cast<std::uint16_t>(u16(1))),
                HalfToFloat(static_cast<std::uint16_t>(u16(2))), HalfToFloat(static_cast<std::uint16_t>(u16(3))));
            break;
        case Format::R32F: set(f32(0), 0, 0, 1); break;
        case Format::RG32F: set(f32(0), f32(1), 0, 1); break;
        case Format::RGBA32F: set(f32(0), f32(1), f32(2), f32(3)); break;
        // Integer formats are not normalised: the raw value comes back as a float through the
        // unsigned sampler.
        case Format::R32_UINT: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            set(static_cast<float>(v), 0, 0, 1);
            break;
        }
        case Format::RGBA8_UINT: set(p[0], p[1], p[2], p[3]); break;
        case Format::D16: set(u16(0) / n16, u16(0) / n16, u16(0) / n16, 1); break;
        // The depth is the upper 24 bits of the 32-bit word over 2^24 - 1; the low 8 bits do not
        // reach the sampled value.
        case Format::D24S8:
        case Format::D24X8: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            const float d = static_cast<float>(v >> 8) / 16777215.0f;
            set(d, d, d, 1);
            break;
        }
        case Format::D32F: set(f32(0), f32(0), f32(0), 1); break;
        // Count names no format, so out is left as it was.
        case Format::Count: break;
    }
}

// Each format gets an odd-sized texture uploaded at a tight pitch and read back into a wider
// buffer; the bytes must come back unchanged and the gap after each row must keep its fill.
TEST_F(GlTest, EveryFormatReadsBackTheBytesItWasGiven) {
    for (Format f : AllFormats()) {
        SCOPED_TRACE(gl::DescribeFormat(f).name);
        const int bpp = gl::DescribeFormat(f).bytesPerPixel;
        gl::TextureDesc d;
        d.format = f;
        d.width = 13;  // odd sizes: rows that are no multiple of four bytes
        d.height = 7;
        gl::Handle t = 0;
        ASSERT_EQ(gl::CreateTexture(d, &t), Status::Ok);
        // A different seed per format so formats of the same size do not share test data.
        const auto bytes = PixelBytes(f, 13 * 7, static_cast<std::uint32_t>(f) + 1);
        ASSERT_EQ(gl::UploadTexture(t, 0, 0, 0, 0, 13, 7, bytes.data(), 13 * static_cast<std::size_t>(bpp)), Status::Ok);
        // Read into a wider pitch; the padding stays untouched.
        const std::size_t pitch = 16 * static_cast<std::size_t>(bpp);
        // 0xCD fills the whole buffer so any write into the padding shows.
        std::vector<std::uint8_t> back(pitch * 7, 0xCD);
        ASSERT_EQ(gl::ReadTexture(t, 0, 0, back.data(), pitch), Status::Ok);
        for (int y = 0; y < 7; ++y) {
            EXPECT_EQ(std::memcmp(back.data() + y * pitch, bytes.data() + y * 13 * bpp, 13 * static_cast<std::size_t>(bpp)), 0)
                << "row " << y;
            // Checks the first byte after each row, where a read at the tight pitch would write.
            EXPECT_EQ(back[y * pitch + 13 * bpp], 0xCD);
        }
        gl::DestroyTexture(t);
    }
}

// Every level and layer gets different bytes, so an upload landing in the wrong level, face or
// slice would show on read-back.
TEST_F(GlTest, EveryTextureKindKeepsEachLevelAndLayerApart) {
    struct Case {
        const char* name;
        gl::TextureKind kind;
        int width, height, depth;
    };
    const Case cases[] = {
        {"2-D with mips", gl::TextureKind::Tex2D, 16, 8, 1},
        {"2-D array", gl::TextureKind::Tex2DArray, 8, 4, 3},
        {"cube", gl::TextureKind::Cube, 8, 8, 1},
        {"3-D", gl::TextureKind::Tex3D, 8, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl::TextureDesc d;
        d.kind = c.kind;
        d.format = Format::BGRA8;
        d.width = c.width;
        d.height = c.height;
        d.depth = c.depth;
        // Levels 0 leaves the count to CreateTexture; the loops use the count DescribeTexture
        // reports.
        d.levels = 0;
        gl::Handle t = 0;
        ASSERT_EQ(gl::CreateTexture(d, &t), Status::Ok);
        gl::TextureDesc got;
        ASSERT_TRUE(gl::DescribeTexture(t, &got));
        std::vector<std::vector<std::uint8_t>> written;
        for (int level = 0; level < got.levels; ++level) {
            // Each level halves the size, clamped at 1: 16 x 8 is 2 x 1 at level 3 and 1 x 1 at
            // level 4.
            const int w = std::max(1, c.width >> level), h = std::max(1, c.height >> level);
            // A cube always has 6 faces, a 3-D texture halves its depth per level, and an array
            // keeps its layer count at every level.
            const int layers = c.kind == gl::TextureKind::Cube        ? 6
                               : c.kind == gl::TextureKind::Tex3D     ? std::max(1, c.depth >> level)
                               : c.kind == gl::TextureKind::Tex2DArray ? c.depth
                                                                       : 1;
            for (int layer = 0; layer < layers; ++layer) {
                // The seed level * 31 + layer differs for every level and layer used here.
                written.push_back(PixelBytes(Format::BGRA8, w * h, static_cast<std::uint32_t>(level * 31 + layer)));
                ASSERT_EQ(gl::UploadTexture(t, level, layer, 0, 0, w, h, written.back().data(), w * 4u), Status::Ok);
            }
            // One layer past the last must be refused; the read-back below shows the refused call
            // changed nothing.
            EXPECT_EQ(gl::UploadTexture(t, level, layers, 0, 0, 1, 1, written.back().data(), 4), Status::BadParameter);
        }
        std::size_t i = 0;
        for (int level = 0; level < got.levels; ++level) {
            const int w = std::max(1, c.width >> level), h = std::max(1, c.height >> level);
            const int layers = c.kind == gl::TextureKind::Cube        ? 6
                               : c.kind == gl::TextureKind::Tex3D     ? std::max(1, c.depth >> level)
                               : c.kind == gl::TextureKind::Tex2DArray ? c.depth
                                                                       : 1;
            // i walks the same level-then-layer order the uploads pushed into written.
            for (int layer = 0; layer < layers; ++layer, ++i) {
                std::vector<std::uint8_t> back(static_cast<std::size_t>(w) * h * 4);
                ASSERT_EQ(gl::ReadTexture(t, level, layer, back.data(), w * 4u), Status::Ok);
                EXPECT_EQ(back, written[i]) << "level " << level << " layer " << layer;
            }
        }
        gl::DestroyTexture(t);
    }
}

// RGBA16 is 8 bytes a pixel, so the 9-pixel base rows are 72 bytes apart.
TEST_F(GlTest, ASubRectangleUploadWithItsOwnPitchChangesOnlyThatRectangle) {
    gl::TextureDesc d;
    d.format = Format::RGBA16;
    d.width = 9;
    d.height = 6;
    gl::Handle t = 0;
    ASSERT_EQ(gl::CreateTexture(d, &t), Status::Ok);
    auto base = PixelBytes(Format::RGBA16, 9 * 6, 1);
    ASSERT_EQ(gl::UploadTexture(t, 0, 0, 0, 0, 9, 6, base.data(), 72), Status::Ok);
    const auto patch = PixelBytes(Format::RGBA16, 5 * 3, 2);  // 3 x 3 used, pitch of 5 pixels
    // A 3 x 3 patch at (4, 2) whose source rows are 40 bytes apart, 5 pixels, of which only the
    // first 3 are used.
    ASSERT_EQ(gl::UploadTexture(t, 0, 0, 4, 2, 3, 3, patch.data(), 40), Status::Ok);
    // Mirrors the patch into the base copy: 24 bytes (3 pixels) of each patch row at row 2 + y,
    // column 4, so base becomes the whole expected texture.
    for (int y = 0; y < 3; ++y) std::memcpy(&base[((2 + y) * 9 + 4) * 8], &patch[y * 40], 24);
    std::vector<std::uint8_t> back(base.size());
    ASSERT_EQ(gl::ReadTexture(t, 0, 0, back.data(), 72), Status::Ok);
    EXPECT_EQ(back, base);
}

// Each format is sampled by a 16 x 16 quad into an RGBA32F target, one texel per pixel under the
// nearest sampler, and every channel is compared with what Expected computes from the uploaded
// bytes.
TEST_F(GlTest, SampledValuesAreEachFormatsNormalisedValues) {
    const gl::Handle sample = SampleShader(false);
    const gl::Handle sampleUInt = SampleShader(true);
    Target target = MakeTarget(16, 16, Format::RGBA32F);
    for (Format f : AllFormats()) {
        SCOPED_TRACE(gl::DescribeFormat(f).name);
        const auto& desc = gl::DescribeFormat(f);
        gl::TextureDesc d;
        d.format = f;
        d.width = d.height = 16;
        gl::Handle t = 0;
        ASSERT_EQ(gl::CreateTexture(d, &t), Status::Ok);
        const auto bytes = PixelBytes(f, 256, static_cast<std::uint32_t>(f) * 7 + 3);
        ASSERT_EQ(gl::UploadTexture(t, 0, 0, 0, 0, 16, 16, bytes.data(), 16u * desc.bytesPerPixel), Status::Ok);
        ASSERT_EQ(gl::SetRenderTarget(target.framebuffer), Status::Ok);
        // -1 is outside every normalised range, so a pixel the quad missed cannot pass.
        const float clear[4] = {-1, -1, -1, -1};
        ASSERT_EQ(gl::Clear(clear, nullptr, nullptr), Status::Ok);
        // Integer formats must go through the unsigned sampler.
        ASSERT_EQ(DrawVertices(target, Quad(0, 0, 16, 16), gl::Topology::Triangles, desc.integer ? sampleUInt : sample, t),
                  Status::Ok)
            << LogText();
        std::vector<float> back(256 * 4);
        // Pitch 256 bytes is 16 pixels of four 4-byte floats.
        ASSERT_EQ(gl::ReadTexture(target.color, 0, 0, back.data(), 16 * 16), Status::Ok);
        int wrong = 0;
        // Stops checking pixels once 4 mismatches are recorded, to keep the output of a broken
        // format short.
        for (int i = 0; i < 256 && wrong < 4; ++i) {
            float want[4];
            Expected(f, &bytes[static_cast<std::size_t>(i) * desc.bytesPerPixel], want);
            for (int c = 0; c < 4; ++c) {
                // Packed formats are kept in 16 bits a channel: within half a
                // 16-bit step of their values.
                const bool packed = f == Format::R5G6B5 || f == Format::X1R5G5B5 || f == Format::A1R5G5B5 ||
                                    f == Format::A4R4G4B4;
                // Fixed-point depth formats get a fixed 1e-6; other formats get 1e-6 of the wanted
                // value, so a wanted 0 must come back exactly 0.
                const float tolerance = packed ? 0.5f / 65535.0f + 1e-7f
                                        : desc.depth && f != Format::D32F ? 1e-6f
                                                                          : std::fabs(want[c]) * 1e-6f;
                if (std::fabs(back[i * 4 + c] - want[c]) > tolerance) {
                    ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << back[i * 4 + c] << " want " << want[c];
                    ++wrong;
                }
            }
        }
        gl::DestroyTexture(t);
    }
}

TEST_F(GlTest, ProbeAnswersForEveryFormatAndTheRefusingHookTakesOneAway) {
    for (Format f : AllFormats()) {
        SCOPED_TRACE(gl::DescribeFormat(f).name);
        const auto& d = gl::DescribeFormat(f);
        gl::FormatCaps caps;
        ASSERT_EQ(gl::ProbeFormat(f, &caps), Status::Ok);
        // Every format must be sampleable, and every one renderable except R5G6B5, which is
        // required only on a software context.
        EXPECT_TRUE(caps.sampleable);
        if (f != Format::R5G6B5 || gl::Info()->software) {
            EXPECT_TRUE(caps.renderable);
        }
        // Filtering follows from the format not being integer; blending also needs it renderable
        // and not depth.
        EXPECT_EQ(caps.filterable, !d.integer);
        EXPECT_EQ(caps.blendable, caps.renderable && !d.integer && !d.depth);
        if (caps.renderable) {
            // Bit n of sampleCounts stands for n samples, so bit 1 is single sampling and bit 4
            // four samples.
            EXPECT_TRUE(caps.sampleCounts & 2u);
        }
        if (caps.renderable && !d.integer) {
            EXPECT_TRUE(caps.sampleCounts & (1u << 4)) << "4 samples";
        }

        // With the refusing hook on, the probe must fail with every capability cleared and texture
        // creation must fail too; switching the hook off makes creation succeed again.
        host::SetGlFormatRefusedForTesting(static_cast<int>(f), true);
        EXPECT_EQ(gl::ProbeFormat(f, &caps), Status::Unsupported);
        EXPECT_FALSE(caps.sampleable || caps.renderable || caps.blendable || caps.filterable || caps.sampleCounts);
        gl::TextureDesc td;
        td.format = f;
        gl::Handle t = 0;
        EXPECT_EQ(gl::CreateTexture(td, &t), Status::Unsupported);
        host::SetGlFormatRefusedForTesting(static_cast<int>(f), false);
        EXPECT_EQ(gl::CreateTexture(td, &t), Status::Ok);
        gl::DestroyTexture(t);
    }
}

TEST_F(GlTest, MultisampleTargetsResolveThroughABlit) {
    gl::TextureDesc d;
    d.kind = gl::TextureKind::Tex2DMultisample;
    d.format = Format::RGBA8;
    d.width = d.height = 8;
    d.samples = 4;
    gl::Handle ms = 0;
    ASSERT_EQ(gl::CreateTexture(d, &ms), Status::Ok);
    gl::Handle depth = 0;
    // The depth renderbuffer has the same size and 4 samples as the colour texture, so the two can
    // share one framebuffer.
    ASSERT_EQ(gl::CreateRenderbuffer(Format::D24S8, 8, 8, 4, &depth), Status::Ok);
    gl::Attachment color{ms, 0, 0}, depthAttachment{depth, 0, 0};
    gl::Handle msTarget = 0;
    ASSERT_EQ(gl::CreateFramebuffer(&color, 1, &depthAttachment, &msTarget), Status::Ok);
    ASSERT_EQ(gl::SetRenderTarget(msTarget), Status::Ok);
    const float green[4] = {0, 1, 0, 1};
    const float one = 1.0f;
    // The clear fills every sample of both attachments.
    ASSERT_EQ(gl::Clear(green, &one, nullptr), Status::Ok);
    Target resolved = MakeTarget(8, 8);
    // A resolving blit of the whole 8 x 8, with only the first of the four flags set.
    ASSERT_EQ(gl::BlitFramebuffer(msTarget, {0, 0, 8, 8}, resolved.framebuffer, {0, 0, 8, 8}, true, false, false, false),
              Status::Ok);
    // 0xFF00FF00 is green with full alpha as bytes R, G, B, A.
    for (std::uint32_t p : ReadRGBA8(resolved)) ASSERT_EQ(p, 0xFF00FF00u);
    // A multisample texture cannot be read directly.
    std::vector<std::uint32_t> pixels(64);
    // A multisample texture has no single texel to read, so the read must be refused.
    EXPECT_EQ(gl::ReadTexture(ms, 0, 0, pixels.data(), 32), Status::BadParameter);
}

TEST_F(GlTest, BlitsCopyAndScaleRectanglesTopRowFirst) {
    Target from = MakeTarget(4, 4);
    std::vector<std::uint32_t> pixels(16);
    // Each pixel gets a distinct grey, i * 0x111111, with full alpha.
    for (int i = 0; i < 16; ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x111111);
    // Pitch 16 is four 4-byte pixels.
    ASSERT_EQ(gl::UploadTexture(from.color, 0, 0, 0, 0, 4, 4, pixels.data(), 16), Status::Ok);
    Target to = MakeTarget(8, 8);
    const float black[4] = {0, 0, 0, 1};
    // Clears the destination, which is the target MakeTarget bound last.
    ASSERT_EQ(gl::Clear(black, nullptr, nullptr), Status::Ok);
    // The top-left 2 x 2 of the source, doubled, at (2, 4).
    ASSERT_EQ(gl::BlitFramebuffer(from.framebuffer, {0, 0, 2, 2}, to.framebuffer, {2, 4, 6, 8}, true, false, false, false),
              Status::Ok);
    const auto back = ReadRGBA8(to);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint32_t want = 0xFF000000u;
            // The rectangle (2, 4) to (6, 8) doubles the source's top-left 2 x 2, so destination
            // (x, y) shows source ((x - 2) / 2, (y - 4) / 2): (5, 7) shows pixels[5], and source
            // row 0 lands on rows 4 and 5.
            if (x >= 2 && x < 6 && y >= 4) want = pixels[(y - 4) / 2 * 4 + (x - 2) / 2];
            // RGBA8 read back as bytes R, G, B, A; the source went in the same way.
            EXPECT_EQ(back[y * 8 + x], want) << x << "," << y;
        }
}

}  // namespace
}  // namespace gl_test
