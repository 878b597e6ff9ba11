// The font shims of the Windows-function table: wide forms when they work,
// narrow forms with converted texts otherwise, failure without either.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing.h"
#include "test_support/win_api_table.h"
#include "vudav/base/win_api.h"

namespace {

using namespace VuDav;

// Each test starts with a freshly loaded table; Reload rebuilds it after exports are withheld.
class FontShims : public test_support::FreshWinApiTable {
protected:
    // Makes a Japanese-named font, reads its request back, measures and
    // draws a text into an 8-bit section, all through the shims; returns
    // the measured width and the number of inked pixels.
    static void MakeMeasureAndDraw(long* width, int* inked) {
        // Height -20 with the Shift-JIS charset and non-antialiased quality; the face name is
        // checked on the way back in wide form.
        const host::HFONT font = CallCreateFontW(-20, 0, 0, 0, 400, 0, 0, 0, host::SHIFTJIS_CHARSET, 0, 0,
                                                 host::NONANTIALIASED_QUALITY, 1, u"ＭＳ ゴシック");
        ASSERT_NE(font, nullptr);
        host::LOGFONTW lf{};
        // The object query returns the number of bytes written, here the full size of LOGFONTW.
        ASSERT_EQ(CallGetFontObjectW(font, &lf), static_cast<int>(sizeof lf));
        EXPECT_EQ(std::u16string(lf.lfFaceName), u"ＭＳ ゴシック");
        EXPECT_EQ(lf.lfHeight, -20);
        EXPECT_EQ(lf.lfCharSet, host::SHIFTJIS_CHARSET);

        // Room for the header plus 256 palette entries of 4 bytes each, as an 8-bit section needs.
        std::vector<std::uint8_t> info(sizeof(host::BITMAPINFOHEADER) + 256 * 4);
        auto* h = reinterpret_cast<host::BITMAPINFOHEADER*>(info.data());
        h->biSize = sizeof *h;
        h->biWidth = 64;
        // A negative height makes the section top-down, 24 rows of 64 bytes.
        h->biHeight = -24;
        h->biPlanes = 1;
        h->biBitCount = 8;
        void* bits = nullptr;
        const host::HDC dc = host::CreateCompatibleDC(nullptr);
        const host::HBITMAP section = host::CreateDIBSection(
            dc, reinterpret_cast<const host::BITMAPINFO*>(info.data()), host::DIB_PAL_COLORS, &bits, nullptr, 0);
        ASSERT_NE(section, nullptr);
        const host::HGDIOBJ oldBitmap = host::SelectObject(dc, section);
        const host::HGDIOBJ oldFont = host::SelectObject(dc, font);

        host::TEXTMETRICW tm{};
        ASSERT_TRUE(CallGetTextMetricsW(dc, &tm));
        EXPECT_GE(tm.tmHeight, 20);
        host::SIZE size{};
        // Only two of the three characters are measured (count 2), and only one is drawn below.
        ASSERT_TRUE(CallGetTextExtentPoint32W(dc, u"あいう", 2, &size));
        EXPECT_EQ(size.cy, tm.tmHeight);
        *width = size.cx;
        host::SetTextColor(dc, 0xFFFFFF);
        host::SetBkColor(dc, 0);
        ASSERT_TRUE(CallTextOutW(dc, 0, 0, u"あいう", 1));
        *inked = 0;
        // Counts nonzero pixels over the 64 x 24 section; 64-byte rows need no padding, so the
        // bytes are contiguous.
        for (int i = 0; i < 64 * 24; ++i) *inked += static_cast<const std::uint8_t*>(bits)[i] != 0;

        // The original bitmap and font are selected back into the DC before the section and font
        // are deleted.
        host::SelectObject(dc, oldFont);
        host::SelectObject(dc, oldBitmap);
        host::DeleteObject(section);
        host::DeleteObject(font);
        host::DeleteDC(dc);
    }
};

TEST_F(FontShims, NarrowFormsGiveWhatTheWideOnesGive) {
    ASSERT_EQ(WinAPIData.WideApiWorks, 1);
    long wideWidth = 0;
    int wideInk = 0;
    MakeMeasureAndDraw(&wideWidth, &wideInk);
    // Two full-width characters at height 20 give a width between 20 and 60; three would exceed
    // that range.
    EXPECT_GT(wideWidth, 20);  // two full-width characters, not three
    EXPECT_LT(wideWidth, 60);
    EXPECT_GT(wideInk, 10);

    // With the five wide exports withheld, each shim must take its narrow form, and width and ink
    // must match the wide results exactly.
    for (const char* fn : {"CreateFontW", "GetObjectW", "GetTextMetricsW", "GetTextExtentPoint32W", "TextOutW"})
        host::WithholdExport("gdi32.dll", fn);
    Reload();
    ASSERT_EQ(WinAPIData.CreateFontW, nullptr);
    long narrowWidth = 0;
    int narrowInk = 0;
    MakeMeasureAndDraw(&narrowWidth, &narrowInk);
    EXPECT_EQ(narrowWidth, wideWidth);
    EXPECT_EQ(narrowInk, wideInk);
}

TEST_F(FontShims, NeitherFormFailsAsTheSystemWould) {
    // Without gdi32.dll neither form exists, so each shim returns the failure value: null, 0 or
    // false.
    host::WithholdModule("gdi32.dll");
    Reload();
    EXPECT_EQ(CallCreateFontW(16, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 3, 1, u"x"), nullptr);
    host::LOGFONTW lf{};
    EXPECT_EQ(CallGetFontObjectW(nullptr, &lf), 0);
    host::TEXTMETRICW tm{};
    EXPECT_FALSE(CallGetTextMetricsW(nullptr, &tm));
    host::SIZE size{};
    EXPECT_FALSE(CallGetTextExtentPoint32W(nullptr, u"a", 1, &size));
    EXPECT_FALSE(CallTextOutW(nullptr, 0, 0, u"a", 1));
}

}  // namespace
