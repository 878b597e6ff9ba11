// The Windows glyph rasteriser: glyphs of a GDI font asked of GetGlyphOutlineW
// in the form the font type needs (or, for a face without outlines, drawn
// with text output into the font's DIB section) and handed to the cache
// writer. One batch at a time: a device context with the font selected
// serves every glyph of a text.
#include <cstring>

#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/win_api.h"
#include "vudav/font/font_internal.h"

namespace VuDav {

namespace {

struct BATCH_STATE {
    host::HDC Dc;
    host::HGDIOBJ PreviousFont;
    host::HGDIOBJ PreviousBitmap;
    host::TEXTMETRICW Metrics;
};
BATCH_STATE g_batch{};

const host::MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

int Hand(FONT_HANDLE_DATA* f, FONT_GLYPH_RECORD* rec, std::uint32_t code, std::uint32_t selector, int advanceOnly,
         int format, const std::uint8_t* bits, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
         int xOrigin, int yOrigin, int advance, int markChanged) {
    const GLYPH_BITMAP g{code, selector, advanceOnly, format, bits, width, height, pitch, xOrigin, yOrigin, advance,
                         markChanged};
    WriteGlyphToCache(f, rec, &g);
    return 0;
}

}  // namespace

int BeginGlyphRasterising(FONT_HANDLE_DATA* f) {
    EnsureWinApiTable();
    g_batch = BATCH_STATE{};
    g_batch.Dc = WinAPIData.CreateCompatibleDC ? WinAPIData.CreateCompatibleDC(nullptr) : nullptr;
    if (g_batch.Dc == nullptr) {
        AddLogW(u"テキストキャッシュサーフェスのデバイスコンテキストの取得に失敗しました");
        return -1;
    }
    g_batch.PreviousFont = WinAPIData.SelectObject ? WinAPIData.SelectObject(g_batch.Dc, f->Platform->GdiFont) : nullptr;
    if (g_batch.PreviousFont == nullptr) {
        if (WinAPIData.DeleteDC) WinAPIData.DeleteDC(g_batch.Dc);
        g_batch.Dc = nullptr;
        AddLogW(u"テキストキャッシュサーフェスのデバイスコンテキストの取得に失敗しました");
        return -1;
    }
    CallGetTextMetricsW(g_batch.Dc, &g_batch.Metrics);
    if (f->Platform->NoOutline) {
        g_batch.PreviousBitmap = WinAPIData.SelectObject(g_batch.Dc, f->Platform->DibSection);
        if (WinAPIData.SetTextColor) WinAPIData.SetTextColor(g_batch.Dc, 0xFFFFFF);
        if (WinAPIData.SetBkColor) WinAPIData.SetBkColor(g_batch.Dc, 0);
        if (WinAPIData.SetBkMode) WinAPIData.SetBkMode(g_batch.Dc, host::OPAQUE);
    }
    return 0;
}

int EndGlyphRasterising(FONT_HANDLE_DATA* f) {
    if (g_batch.Dc == nullptr) return 0;
    if (WinAPIData.SelectObject) {
        WinAPIData.SelectObject(g_batch.Dc, g_batch.PreviousFont);
        if (f->Platform->NoOutline && g_batch.PreviousBitmap != nullptr)
            WinAPIData.SelectObject(g_batch.Dc, g_batch.PreviousBitmap);
    }
    g_batch.PreviousBitmap = nullptr;
    if (WinAPIData.DeleteDC) WinAPIData.DeleteDC(g_batch.Dc);
    g_batch.Dc = nullptr;
    return 0;
}

int RasteriseGlyph(FONT_HANDLE_DATA* f, FONT_GLYPH_RECORD* rec, std::uint32_t code, std::uint32_t selector,
                   int markChanged) {
    FONT_PLATFORM_DATA& p = *f->Platform;
    const host::HDC dc = g_batch.Dc;
    const int spaceKind = code == 0x20 ? 1 : code == FontSystem.FullWidthSpace ? 2 : 0;
    char16_t text[16] = {};
    int units = PutCharCodeToBuffer(code, CHARCODE_UTF16LE, text, sizeof text) / 2;
    if (selector != 0) units += PutCharCodeToBuffer(selector, CHARCODE_UTF16LE, text + units, sizeof text - units * 2) / 2;

    if (p.NoOutline) {
        host::SIZE size{};
        CallGetTextExtentPoint32W(dc, text, units, &size);
        CallTextOutW(dc, 0, 0, text, units);
        return Hand(f, rec, code, selector, 0, 5, static_cast<const std::uint8_t*>(p.DibBits),
                    static_cast<std::uint32_t>(std::max<long>(size.cx, 0)), static_cast<std::uint32_t>(std::max<long>(size.cy, 0)),
                    static_cast<std::uint32_t>(p.DibPitch), 0, 0, size.cx, markChanged);
    }

    host::UINT format = host::GGO_BITMAP;
    int source = 0;
    switch (f->FontType) {
    case 18: case 19: source = 1; break;
    case 34: case 35: source = 2; break;
    case 50: case 51: source = 3; break;
    case 2: case 3:
        if (f->UsesTextureCache && f->CacheBitDepth == 32) format = host::GGO_GRAY8_BITMAP, source = 7;
        else format = host::GGO_GRAY4_BITMAP, source = 6;
        break;
    default: break;
    }

    host::UINT asked = code;
    if (code > 0xFFFF || selector != 0) {
        if (selector == 0) {
            char16_t glyphs[2] = {};
            host::GCP_RESULTSW results{};
            results.lStructSize = 36;
            results.lpGlyphs = glyphs;
            results.nGlyphs = 2;
            if (!WinAPIData.GetCharacterPlacementW ||
                WinAPIData.GetCharacterPlacementW(dc, text, units, 0, &results, host::GCP_GLYPHSHAPE) == 0) {
                AddLogW(u"Win32API GetCharacterPlacement が失敗しました\n");
                return -1;
            }
            asked = glyphs[0];
        } else {
            if (!WinAPIData.ScriptItemize || !WinAPIData.ScriptShape) {
                AddLogW(u"Win32API ScriptShape 又は Win32 ScriptItemize が使用できませんでした\n");
                return -1;
            }
            host::SCRIPT_ITEM items[3] = {};
            int itemCount = 0;
            host::WORD glyphs[22] = {}, clusters[16] = {};
            host::SCRIPT_VISATTR attributes[22] = {};
            host::SCRIPT_CACHE cache = nullptr;
            int glyphCount = 0;
            if (WinAPIData.ScriptItemize(text, units, 2, nullptr, nullptr, items, &itemCount) != 0 || itemCount < 1 ||
                WinAPIData.ScriptShape(dc, &cache, text, units, 22, &items[0].a, glyphs, clusters, attributes,
                                       &glyphCount) != 0 ||
                glyphCount < 1) {
                AddLogW(u"Win32API ScriptShape による異体字のグリフインデックスの取得に失敗しました\n");
                return -1;
            }
            asked = glyphs[0];
        }
        format |= host::GGO_GLYPH_INDEX;
    }

    host::GLYPHMETRICS gm{};
    const host::DWORD bytes =
        WinAPIData.GetGlyphOutlineW ? WinAPIData.GetGlyphOutlineW(dc, asked, format, &gm, 0, nullptr, &kIdentity) : host::GDI_ERROR;
    if (bytes == host::GDI_ERROR) {
        AddLogW(u"Win32API GetGlyphOutline が失敗しました\n");
        return -1;
    }
    if (spaceKind != 0) return Hand(f, rec, code, selector, 1, source, nullptr, 0, 0, 0, 0, 0, gm.gmCellIncX, markChanged);
    if (bytes == 0) return Hand(f, rec, code, selector, 0, source, nullptr, 0, 0, 0, 0, 0, gm.gmCellIncX, markChanged);

    const std::uint32_t rowBytes = (f->FontType == 2 || f->FontType == 3) ? gm.gmBlackBoxX : (gm.gmBlackBoxX + 7) / 8;
    const std::uint32_t pitch = (rowBytes + 3) & ~3u;
    if (pitch == 0) return Hand(f, rec, code, selector, 0, source, nullptr, 0, 0, 0, 0, 0, gm.gmCellIncX, markChanged);
    const std::uint32_t rows = bytes / pitch;
    // Zero rows above the bitmap (at least the block rows a supersampled
    // glyph is read from) and one below it; sized in 64 bits.
    const std::uint64_t needed = static_cast<std::uint64_t>(bytes) + static_cast<std::uint64_t>(rows + 2) * pitch;
    if (needed > 0x7FFFFFFF) {
        AddLogW(u"アンチエイリアス文字取得用バッファの確保に失敗しました");
        return -1;
    }
    if (static_cast<std::uint64_t>(p.GlyphBufferSize) < needed) {
        VD_FREE(p.GlyphBuffer);
        p.GlyphBuffer = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(needed)));
        p.GlyphBufferSize = p.GlyphBuffer != nullptr ? static_cast<int>(needed) : 0;
        if (p.GlyphBuffer == nullptr) {
            AddLogW(u"アンチエイリアス文字取得用バッファの確保に失敗しました");
            return -1;
        }
    }
    std::memset(p.GlyphBuffer, 0, static_cast<std::size_t>(needed));
    std::uint8_t* bitmap = p.GlyphBuffer + static_cast<std::size_t>(rows + 1) * pitch;
    if (WinAPIData.GetGlyphOutlineW(dc, asked, format, &gm, bytes, bitmap, &kIdentity) == host::GDI_ERROR) {
        AddLogW(u"Win32API GetGlyphOutline が失敗しました\n");
        return -1;
    }
    return Hand(f, rec, code, selector, 0, source, bitmap, gm.gmBlackBoxX, rows, pitch, gm.gmptGlyphOrigin.x,
                g_batch.Metrics.tmAscent - gm.gmptGlyphOrigin.y, gm.gmCellIncX, markChanged);
}

}  // namespace VuDav
