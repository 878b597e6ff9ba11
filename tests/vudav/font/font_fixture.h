// The font tests' fixture: graphics started on the software renderer or on
// the null device, the font system started and ended around each test, and
// fakes for the font entries of the Windows-function table whose metrics,
// kerning pairs and outline answers each test chooses.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/font/font.h"
#include "host/gdi/dib_section.h"
#include "host/gdi/gdi.h"
#include "host/testing.h"
#include "vudav/base/charcode.h"
#include "vudav/base/win_api.h"
#include "vudav/font/font.h"
#include "vudav/font/font_internal.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_fixture.h"
#include "vudav/graphics/screen_mode.h"

namespace font_test {

// What the fake GDI answers; reset before each test.
struct FakeGdi {
    std::vector<int> heights;                // heights asked of CreateFontW, in order
    std::vector<std::u16string> faces;       // faces asked
    std::vector<int> charsets;               // charsets asked
    std::vector<host::TEXTMETRICW> metrics;  // the answer to the n-th font (the last one repeats)
    std::vector<host::KERNINGPAIR> pairs;
    bool noOutline = false;
    int failCreations = 0;  // CreateFontW answers null this many times first
};
inline FakeGdi g_fake;

inline bool IsFakeFont(const void* object) {
    const auto v = reinterpret_cast<std::uintptr_t>(object);
    return v >= 0x7F000000u && v < 0x7F100000u;
}

inline host::HFONT FakeCreateFontW(int height, int, int, int, int, host::DWORD, host::DWORD, host::DWORD,
                                   host::DWORD charset, host::DWORD, host::DWORD, host::DWORD, host::DWORD,
                                   host::LPCWSTR face) {
    if (g_fake.failCreations > 0) {
        --g_fake.failCreations;
        return nullptr;
    }
    g_fake.heights.push_back(height);
    g_fake.faces.push_back(face ? face : u"");
    g_fake.charsets.push_back(static_cast<int>(charset));
    return reinterpret_cast<host::HFONT>(static_cast<std::uintptr_t>(0x7F000000u + g_fake.heights.size()));
}

inline int FakeGetObjectW(host::HGDIOBJ object, int size, void* out) {
    if (!IsFakeFont(object)) return host::GetObjectW(object, size, out);
    const std::size_t n = reinterpret_cast<std::uintptr_t>(object) - 0x7F000000u;
    host::LOGFONTW lf{};
    lf.lfHeight = g_fake.heights[n - 1];
    // The face the fake "system" uses for an empty request.
    const std::u16string face = g_fake.faces[n - 1].empty() ? u"FakeDefault" : g_fake.faces[n - 1];
    std::copy_n(face.c_str(), std::min<std::size_t>(face.size(), 31), lf.lfFaceName);
    std::memcpy(out, &lf, sizeof lf);
    return sizeof lf;
}

inline host::BOOL FakeGetTextMetricsW(host::HDC, host::TEXTMETRICW* tm) {
    if (g_fake.metrics.empty()) return host::FALSE;
    *tm = g_fake.metrics[std::min(g_fake.heights.size(), g_fake.metrics.size()) - 1];
    return host::TRUE;
}

inline host::DWORD FakeGetKerningPairsW(host::HDC, host::DWORD count, host::KERNINGPAIR* pairs) {
    if (pairs == nullptr) return static_cast<host::DWORD>(g_fake.pairs.size());
    const std::size_t n = std::min<std::size_t>(count, g_fake.pairs.size());
    std::copy_n(g_fake.pairs.begin(), n, pairs);
    return static_cast<host::DWORD>(n);
}

inline host::DWORD FakeGetGlyphOutlineW(host::HDC, host::UINT, host::UINT, host::GLYPHMETRICS*, host::DWORD, void*,
                                        const host::MAT2*) {
    return g_fake.noOutline ? host::GDI_ERROR : 0;
}

inline host::DWORD FakeGetFontUnicodeRanges(host::HDC, host::GLYPHSET*) { return 0; }

inline host::BOOL FakeDeleteObject(host::HGDIOBJ object) {
    return IsFakeFont(object) ? host::TRUE : host::DeleteObject(object);
}

// Metrics of a fake font: height, ascent, leadings, widest character.
inline host::TEXTMETRICW Metrics(int height, int ascent, int internalLeading, int externalLeading, int maxWidth) {
    host::TEXTMETRICW tm{};
    tm.tmHeight = height;
    tm.tmAscent = ascent;
    tm.tmDescent = height - ascent;
    tm.tmInternalLeading = internalLeading;
    tm.tmExternalLeading = externalLeading;
    tm.tmMaxCharWidth = maxWidth;
    return tm;
}

class FontFixture : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        VuDav::EnsureWinApiTable();
        saved_ = VuDav::WinAPIData;
        g_fake = FakeGdi{};
        VuDav::DefaultFont = VuDav::InitialDefaultFontState();
    }
    void TearDown() override {
        VuDav::TerminateFontSystem();
        VuDav::WinAPIData = saved_;
        VuDav::SetFontCacheCharCount(0);
        VuDav::SetFontPendingJobHook(nullptr);
        host::SetFontWithoutOutlines(u"");
        GraphicsFixture::TearDown();
    }
    // The font entries of the table answer from g_fake.
    static void InstallFakes() {
        VuDav::WIN_API_TABLE& t = VuDav::WinAPIData;
        t.CreateFontW = &FakeCreateFontW;
        t.GetObjectW = &FakeGetObjectW;
        t.GetTextMetricsW = &FakeGetTextMetricsW;
        t.GetKerningPairsW = &FakeGetKerningPairsW;
        t.GetGlyphOutlineW = &FakeGetGlyphOutlineW;
        t.GetFontUnicodeRanges = &FakeGetFontUnicodeRanges;
        t.DeleteObject = &FakeDeleteObject;
    }
    // Software renderer (memory-image caches) or the null device (texture
    // caches), then the font system.
    static void StartSoftware(int depth = 32) {
        ASSERT_EQ(StartOnSoftware(640, 480, depth), 0);
        ASSERT_EQ(VuDav::InitializeFontSystem(), 0);
    }
    static void StartDevice() {
        ASSERT_EQ(StartOnNullDevice(640, 480), 0);
        ASSERT_EQ(VuDav::InitializeFontSystem(), 0);
    }
    static VuDav::FONT_HANDLE_DATA* Data(int handle) { return VuDav::GetFontHandleData(handle); }
    static int Make(const char16_t* face, int size, int type, int edge = -1, int italic = 0, int charset = 1) {
        VuDav::FONT_CREATE_SETTINGS s;
        VuDav::FillFontCreateSettings(&s);
        return VuDav::CreateFontHandleW(&s, face, size, 6, type, charset, edge, italic, -1, 0);
    }

    // A font of the default face at a given handle value.
    static int MakeAt(int handle) {
        VuDav::FONT_CREATE_SETTINGS s;
        VuDav::FillFontCreateSettings(&s);
        return VuDav::CreateFontHandleW(&s, u"", 16, 6, 0, 1, -1, 0, handle, 0);
    }

private:
    VuDav::WIN_API_TABLE saved_{};
};

}  // namespace font_test
