// Device-independent bitmaps drawn into a window: formats, the 1:1 copy,
// nearest-pixel stretching, mirroring, clipping, partial rows and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "window_fixture.h"
#include "test_support/window_events.h"

using namespace window_test;

namespace {

// A header with room for its three masks.
struct DibInfo {
    // The header comes first and the masks right after it, because get() hands over the struct's
    // own address as a BITMAPINFO; the three masks then sit where its colour entries start.
    host::BITMAPINFOHEADER bmiHeader;
    // MakeDib copies Format::masks here; for the BI_RGB formats they stay zero.
    std::uint32_t bmiColors[3];
    const host::BITMAPINFO* get() const { return reinterpret_cast<const host::BITMAPINFO*>(this); }
};

// A DIB with its masks and bytes, pixels given as 0xRRGGBB.
struct TestDib {
    DibInfo info{};
    // Rows padded to a multiple of four bytes, stored in the order the sign of biHeight gives; see
    // MakeDib.
    std::vector<std::uint8_t> bits;
    // Always the positive size; only the header's biHeight carries the top-down sign.
    int width = 0;
    int height = 0;
};

struct Format {
    const char* name;
    int bpp;
    host::DWORD compression;
    // Read only with BI_BITFIELDS; for BI_RGB, Through and Pack put 5-5-5 masks at 16 bits and
    // 8-8-8 masks otherwise in their place.
    std::uint32_t masks[3];
};

// The colour a pixel becomes after a trip through the format's channels.
std::uint32_t Through(const Format& f, std::uint32_t rgb) {
    // Expected pixels carry a full alpha byte, as does the cleared background 0xFF000000 that the
    // tests compare against.
    std::uint32_t out = 0xFF000000u;
    const int shifts[3] = {16, 8, 0};
    std::uint32_t masks[3] = {f.masks[0], f.masks[1], f.masks[2]};
    if (f.compression == host::BI_RGB) {
        if (f.bpp == 16) masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
        else masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    // Per channel: the mask's lowest set bit, its width, and the source's top bits widened back to
    // 0..255 with rounding. For 565 green (mask 0x07E0): shift 5, max 63, 6 bits; a green of 133
    // keeps 133 >> 2 = 33, which becomes (33 * 255 + 31) / 63 = 134.
    for (int c = 0; c < 3; ++c) {
        const int shift = __builtin_ctz(masks[c]);
        const std::uint32_t max = masks[c] >> shift;
        const std::uint32_t bits = 32 - __builtin_clz(max);
        const std::uint32_t v = ((rgb >> shifts[c]) & 0xFF) >> (8 - bits);
        out |= ((v * 255 + max / 2) / max) << shifts[c];
    }
    return out;
}

// Encodes a colour as the format's pixel value, keeping each channel's top bits at its mask's
// position. For 565, 0xFF8000 gives red 31 << 11 and green 32 << 5, so the value is 0xFC00.
std::uint32_t Pack(const Format& f, std::uint32_t rgb) {
    std::uint32_t masks[3] = {f.masks[0], f.masks[1], f.masks[2]};
    if (f.compression == host::BI_RGB) {
        if (f.bpp == 16) masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
        else masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    const int shifts[3] = {16, 8, 0};
    std::uint32_t v = 0;
    for (int c = 0; c < 3; ++c) {
        const int shift = __builtin_ctz(masks[c]);
        const std::uint32_t max = masks[c] >> shift;
        const std::uint32_t bits = 32 - __builtin_clz(max);
        v |= ((((rgb >> shifts[c]) & 0xFF) >> (8 - bits)) & max) << shift;
    }
    return v;
}

// Every pixel a different colour.
std::uint32_t PatternAt(int x, int y) { return static_cast<std::uint32_t>((x * 37 + 11) << 16 | (y * 53 + 7) << 8 | ((x ^ y) * 29 + 3)) & 0xFFFFFF; }

// Builds a DIB whose pixel (x, y), counted from the top, holds PatternAt(x, y) packed in the
// format, whichever row order is chosen.
TestDib MakeDib(const Format& f, int width, int height, bool topDown) {
    TestDib d;
    d.width = width;
    d.height = height;
    auto& h = d.info.bmiHeader;
    h.biSize = sizeof h;
    h.biWidth = width;
    // A negative height marks the rows as stored top-down.
    h.biHeight = topDown ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<host::WORD>(f.bpp);
    h.biCompression = f.compression;
    std::memcpy(d.info.bmiColors, f.masks, sizeof f.masks);
    // Rows round up to whole 32-bit words. 7 pixels at 24 bits is (168 + 31) / 32 * 4 = 24 bytes,
    // 21 of them used; at 16 bits it is 16 bytes, 14 used.
    const int pitch = (width * f.bpp + 31) / 32 * 4;
    d.bits.assign(static_cast<std::size_t>(pitch) * height, 0xEE);  // padding bytes are never read as pixels
    for (int y = 0; y < height; ++y) {
        // A bottom-up DIB stores the image's last row first.
        const int stored = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = Pack(f, PatternAt(x, y));
            // Copies the first bpp / 8 bytes of v into the pixel's place in its stored row.
            std::memcpy(d.bits.data() + static_cast<std::size_t>(stored) * pitch + static_cast<std::size_t>(x) * f.bpp / 8, &v,
                        static_cast<std::size_t>(f.bpp / 8));
        }
    }
    return d;
}

// Tests pick entries by index ([0] 32 plain, [1] 32 fields, [3] 565), so reordering changes which
// format they run. The swapped entry puts red in the low byte.
const Format kFormats[] = {
    {"32 plain", 32, host::BI_RGB, {0, 0, 0}},
    {"32 fields", 32, host::BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}},
    {"32 fields swapped", 32, host::BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}},
    {"16 565", 16, host::BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {"16 555 plain", 16, host::BI_RGB, {0, 0, 0}},
    {"24 plain", 24, host::BI_RGB, {0, 0, 0}},
};

// WindowTest supplies the window that every drawing here goes to.
class DibTest : public WindowTest {
protected:
    // Draws through a device context and shows it.
    template <class F>
    void Draw(F&& draw) {
        const host::HDC dc = host::GetDC(window);
        ASSERT_NE(dc, nullptr);
        draw(dc);
        // Releasing a window's device context is expected to report 1.
        EXPECT_EQ(host::ReleaseDC(window, dc), 1);
    }
    // Blackens a rectangle that reaches past the client area, so pixels a draw leaves alone read
    // 0xFF000000 and nothing from an earlier case remains.
    void Clear() {
        Draw([&](host::HDC dc) {
            host::RECT all{0, 0, 2000, 2000};
            host::FillRect(dc, &all, host::GetStockObject(host::BLACK_BRUSH));
        });
    }
};

TEST_F(DibTest, EveryFormatCopiesOneToOneTopDownAndBottomUp) {
    for (const Format& f : kFormats) {
        for (const bool topDown : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (topDown ? " top-down" : " bottom-up"));
            Clear();
            const TestDib d = MakeDib(f, 7, 5, topDown);  // 7 pixels: padded rows at 16 and 24 bits
            Draw([&](host::HDC dc) {
                EXPECT_EQ(host::SetDIBitsToDevice(dc, 10, 20, 7, 5, 0, 0, 0, 5, d.bits.data(), d.info.get(),
                                                  host::DIB_RGB_COLORS),
                          5);
            });
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x)
                    ASSERT_EQ(host::WindowSurfacePixel(window, 10 + x, 20 + y), Through(f, PatternAt(x, y))) << x << "," << y;
            // The pixels just right and left of the image stay black: nothing spills past its
            // width.
            EXPECT_EQ(host::WindowSurfacePixel(window, 17, 20), 0xFF000000u);
            EXPECT_EQ(host::WindowSurfacePixel(window, 9, 20), 0xFF000000u);
            int w = 0, h = 0;
            // The presented buffer is row-major with row width w, so pixel (10 + x, 20 + y) is at
            // (20 + y) * w + 10 + x.
            const auto shown = host::PresentedWindowPixels(window, &w, &h);
            ASSERT_GE(w, 17);
            ASSERT_GE(h, 25);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x)
                    ASSERT_EQ(shown[static_cast<std::size_t>(20 + y) * w + 10 + x], Through(f, PatternAt(x, y)));
        }
    }
}

TEST_F(DibTest, FiveBitAndSixBitChannelsWidenToTheFullRange) {
    const Format f565{"16 565", 16, host::BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}};
    // A 1x1 DIB whose single pixel is overwritten for each case.
    const TestDib d = MakeDib(f565, 1, 1, true);
    // Mid-scale channels: red 16 of 31 becomes (16 * 255 + 15) / 31 = 132 (0x84), and green 32 of
    // 63 becomes (32 * 255 + 31) / 63 = 130 (0x82). White must reach 255 in every channel, not 248
    // or 252.
    const std::uint16_t white = 0xFFFF, mid = (16 << 11) | (32 << 5) | 16;
    for (const auto& [pixel, want] : {std::pair{white, 0xFFFFFFFFu}, std::pair{mid, 0xFF848284u}}) {
        TestDib one = d;
        std::memcpy(one.bits.data(), &pixel, 2);
        Draw([&](host::HDC dc) { host::SetDIBitsToDevice(dc, 0, 0, 1, 1, 0, 0, 0, 1, one.bits.data(), one.info.get(), 0); });
        EXPECT_EQ(host::WindowSurfacePixel(window, 0, 0), want);
    }
}

TEST_F(DibTest, StretchTakesThePixelUnderEachDestinationCentre) {
    const Format& f = kFormats[3];
    const TestDib d = MakeDib(f, 10, 6, true);
    struct Case {
        int destW, destH;
    } cases[] = {{20, 12}, {30, 18}, {15, 9}, {10, 6}, {7, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.destW << "x" << c.destH);
        Clear();
        Draw([&](host::HDC dc) {
            // The return value is the source's 6 scan lines.
            EXPECT_EQ(host::StretchDIBits(dc, 3, 4, c.destW, c.destH, 0, 0, 10, 6, d.bits.data(), d.info.get(),
                                          host::DIB_RGB_COLORS, host::SRCCOPY),
                      6);
        });
        for (int y = 0; y < c.destH; ++y)
            for (int x = 0; x < c.destW; ++x) {
                // The source pixel under the centre of destination pixel x is floor((x + 0.5) * 10
                // / destW), kept in integers. For destW 15 and x 4: 9 * 10 / 30 = 3.
                const int sx = (2 * x + 1) * 10 / (2 * c.destW), sy = (2 * y + 1) * 6 / (2 * c.destH);
                ASSERT_EQ(host::WindowSurfacePixel(window, 3 + x, 4 + y), Through(f, PatternAt(sx, sy))) << x << "," << y;
            }
        // The column just past the destination width stays black.
        EXPECT_EQ(host::WindowSurfacePixel(window, 3 + c.destW, 4), 0xFF000000u);
    }
}

TEST_F(DibTest, ScaleTwoRepeatsEachPixelTwiceAndAPartOfTheSourceCanBeChosen) {
    const Format& f = kFormats[0];
    for (const bool topDown : {true, false}) {
        const TestDib d = MakeDib(f, 8, 8, topDown);
        Clear();
        // The source rectangle 2..5 x 3..6 in top-down rows; a bottom-up DIB counts y from its bottom.
        const int ySrc = topDown ? 3 : 8 - 3 - 4;
        Draw([&](host::HDC dc) {
            // A 4x4 source stretched to 8x8 gives each source pixel a 2x2 block, hence the x / 2
            // and y / 2 below.
            host::StretchDIBits(dc, 0, 0, 8, 8, 2, ySrc, 4, 4, d.bits.data(), d.info.get(), 0, host::SRCCOPY);
        });
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(host::WindowSurfacePixel(window, x, y), Through(f, PatternAt(2 + x / 2, 3 + y / 2)));
    }
}

TEST_F(DibTest, NegativeSizesMirror) {
    const Format& f = kFormats[0];
    const TestDib d = MakeDib(f, 4, 3, true);
    Clear();
    // A width of -4 from x = 4 covers columns 0..3 in reverse, so column x shows source column 3 -
    // x.
    Draw([&](host::HDC dc) { host::StretchDIBits(dc, 4, 0, -4, 3, 0, 0, 4, 3, d.bits.data(), d.info.get(), 0, host::SRCCOPY); });
    for (int x = 0; x < 4; ++x) EXPECT_EQ(host::WindowSurfacePixel(window, x, 1), Through(f, PatternAt(3 - x, 1)));
    Clear();
    // A height of -3 from y = 3 flips the rows in the same way.
    Draw([&](host::HDC dc) { host::StretchDIBits(dc, 0, 3, 4, -3, 0, 0, 4, 3, d.bits.data(), d.info.get(), 0, host::SRCCOPY); });
    for (int y = 0; y < 3; ++y) EXPECT_EQ(host::WindowSurfacePixel(window, 1, y), Through(f, PatternAt(1, 2 - y)));
}

TEST_F(DibTest, DrawingIsClippedToTheWindowAndToTheSource) {
    const Format& f = kFormats[0];
    const TestDib d = MakeDib(f, 6, 6, true);
    // The client size places the second draw so that only its top-left 2x2 corner falls inside the
    // window.
    host::RECT client;
    ASSERT_TRUE(host::GetClientRect(window, &client));
    Clear();
    Draw([&](host::HDC dc) {
        // Starting at (-3, -2), window pixel (0, 0) shows source pixel (3, 2).
        host::SetDIBitsToDevice(dc, -3, -2, 6, 6, 0, 0, 0, 6, d.bits.data(), d.info.get(), 0);
        // The window's last pixel is the image's pixel (1, 1).
        host::SetDIBitsToDevice(dc, client.right - 2, client.bottom - 2, 6, 6, 0, 0, 0, 6, d.bits.data(), d.info.get(), 0);
        // Huge sizes and a source rectangle mostly outside the image.
        host::StretchDIBits(dc, 100, 100, 0x7FFFFFFF, 4, 0, 0, 6, 6, d.bits.data(), d.info.get(), 0, host::SRCCOPY);
        // The source rectangle 4..7 lies mostly past the 6-pixel image, so only source pixels 4..5
        // can land, at window 50..51.
        host::StretchDIBits(dc, 50, 50, 4, 4, 4, 4, 4, 4, d.bits.data(), d.info.get(), 0, host::SRCCOPY);
    });
    EXPECT_EQ(host::WindowSurfacePixel(window, 0, 0), Through(f, PatternAt(3, 2)));
    EXPECT_EQ(host::WindowSurfacePixel(window, client.right - 1, client.bottom - 1), Through(f, PatternAt(1, 1)));
    EXPECT_EQ(host::WindowSurfacePixel(window, 50, 50), Through(f, PatternAt(4, 4)));
    // Window (52, 52) would take source (6, 6).
    EXPECT_EQ(host::WindowSurfacePixel(window, 52, 52), 0xFF000000u);  // beyond the image: left as it was
}

TEST_F(DibTest, OnlyTheRowsHandedOverAreDrawn) {
    const Format& f = kFormats[0];
    const TestDib d = MakeDib(f, 4, 6, false);  // bottom-up: stored rows 2 and 3 are top-down rows 3 and 2
    Clear();
    // 4 pixels of 4 bytes each, so 16 bytes per row with no padding.
    const std::size_t pitch = 16;
    Draw([&](host::HDC dc) {
        // Start scan 2 with 2 lines and the bits pointer moved to stored row 2: only those two
        // rows are handed over, and 2 is returned.
        EXPECT_EQ(host::SetDIBitsToDevice(dc, 0, 0, 4, 6, 0, 0, 2, 2, d.bits.data() + 2 * pitch, d.info.get(), 0), 2);
    });
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(host::WindowSurfacePixel(window, 1, y), y == 2 || y == 3 ? Through(f, PatternAt(1, y)) : 0xFF000000u) << y;
}

TEST_F(DibTest, WhatIsNotServedIsRefusedAndDrawsNothing) {
    // A BI_BITFIELDS format, so the cases that change the masks or the bit count are read as
    // fields.
    const Format& f = kFormats[1];
    struct Case {
        const char* name;
        void (*change)(DibInfo&, host::UINT& usage, host::DWORD& rop);
    } cases[] = {
        {"8 bits", [](DibInfo& i, host::UINT&, host::DWORD&) { i.bmiHeader.biBitCount = 8; }},
        {"run-length", [](DibInfo& i, host::UINT&, host::DWORD&) { i.bmiHeader.biCompression = 1; }},
        {"fields at 24", [](DibInfo& i, host::UINT&, host::DWORD&) { i.bmiHeader.biBitCount = 24; }},
        {"width 0", [](DibInfo& i, host::UINT&, host::DWORD&) { i.bmiHeader.biWidth = 0; }},
        {"height 0", [](DibInfo& i, host::UINT&, host::DWORD&) { i.bmiHeader.biHeight = 0; }},
        {"short header", [](DibInfo& i, host::UINT&, host::DWORD&) { i.bmiHeader.biSize = 12; }},
        {"two planes", [](DibInfo& i, host::UINT&, host::DWORD&) { i.bmiHeader.biPlanes = 2; }},
        {"mask 0", [](DibInfo& i, host::UINT&, host::DWORD&) { i.bmiColors[1] = 0; }},
        {"split mask",
         [](DibInfo& i, host::UINT&, host::DWORD&) { i.bmiColors[0] = 0xF00F; }},
        {"palette colours", [](DibInfo&, host::UINT& u, host::DWORD&) { u = 1; }},
        {"other raster op", [](DibInfo&, host::UINT&, host::DWORD& r) { r = 0x00EE0086; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDib d = MakeDib(f, 2, 2, true);
        host::UINT usage = host::DIB_RGB_COLORS;
        host::DWORD rop = host::SRCCOPY;
        // Each case changes one thing from a DIB that would otherwise be drawn.
        c.change(d.info, usage, rop);
        Clear();
        Draw([&](host::HDC dc) {
            EXPECT_EQ(host::StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, d.bits.data(), d.info.get(), usage, rop), 0);
            // SetDIBitsToDevice takes no raster operation, so only the cases that leave it at
            // SRCCOPY are also tried through it.
            if (rop == host::SRCCOPY) {
                EXPECT_EQ(host::SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, d.bits.data(), d.info.get(), usage), 0);
            }
        });
        // A black pixel shows that nothing was drawn before the refusal.
        EXPECT_EQ(host::WindowSurfacePixel(window, 0, 0), 0xFF000000u);
    }
    const TestDib d = MakeDib(f, 2, 2, true);
    Draw([&](host::HDC dc) {
        // Missing bits, a missing header, a zero destination width, and a request for zero scan
        // lines are each refused with 0.
        EXPECT_EQ(host::StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, nullptr, d.info.get(), 0, host::SRCCOPY), 0);
        EXPECT_EQ(host::StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, d.bits.data(), nullptr, 0, host::SRCCOPY), 0);
        EXPECT_EQ(host::StretchDIBits(dc, 0, 0, 0, 2, 0, 0, 2, 2, d.bits.data(), d.info.get(), 0, host::SRCCOPY), 0);
        EXPECT_EQ(host::SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 0, d.bits.data(), d.info.get(), 0), 0);
    });
    // The context from GetDC(nullptr) is expected to refuse the DIB as well.
    const host::HDC screen = host::GetDC(nullptr);
    EXPECT_EQ(host::StretchDIBits(screen, 0, 0, 2, 2, 0, 0, 2, 2, d.bits.data(), d.info.get(), 0, host::SRCCOPY), 0);
    host::ReleaseDC(nullptr, screen);
    EXPECT_EQ(host::StretchDIBits(nullptr, 0, 0, 2, 2, 0, 0, 2, 2, d.bits.data(), d.info.get(), 0, host::SRCCOPY), 0);
}

// A real window: the pixels SDL was given for the screen are the DIB's.
TEST(RealDisplay, DibReachesTheWindowPixelForPixel) {
    // Needs an X display, unlike the other tests here, which read the window's surface directly.
    if (!test_support::OnXDisplay()) GTEST_SKIP() << "needs an X display";
    host::ResetWindowSystemForTesting();
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &CALLBACK_Record;
    cls.lpszClassName = u"RealDibWindow";
    ASSERT_NE(host::RegisterClassExW(&cls), 0);
    const host::HWND w = host::CreateWindowExW(0, u"RealDibWindow", u"dib", host::WS_POPUP | host::WS_VISIBLE, 40, 40,
                                               64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // Gives the new window time to appear on the display before drawing.
    test_support::PumpMessagesFor(20);
    // The 32-bit plain format and the 565 fields format.
    for (const Format& f : {kFormats[0], kFormats[3]}) {
        SCOPED_TRACE(f.name);
        const TestDib d = MakeDib(f, 64, 48, true);
        const host::HDC dc = host::GetDC(w);
        ASSERT_EQ(host::SetDIBitsToDevice(dc, 0, 0, 64, 48, 0, 0, 0, 48, d.bits.data(), d.info.get(), 0), 48);
        host::ReleaseDC(w, dc);
        int width = 0, height = 0;
        const auto shown = host::PresentedWindowPixels(w, &width, &height);
        // The presented buffer is expected to be exactly the popup's 64x48, so a row is 64 pixels
        // wide.
        ASSERT_EQ(width, 64);
        ASSERT_EQ(height, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) ASSERT_EQ(shown[static_cast<std::size_t>(y) * 64 + x], Through(f, PatternAt(x, y)));
    }
    host::DestroyWindow(w);
    // The window system is reset again so later tests start without this window or class.
    host::ResetWindowSystemForTesting();
}

}  // namespace
