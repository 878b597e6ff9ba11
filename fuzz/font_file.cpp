// Fuzz target: a font file as a game ships it, registered privately from
// memory and then measured and rasterised in every glyph form; and the
// legacy kerning-table reader over the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/font/font.h"
#include "host/font/kern_table.h"
#include "host/gdi/dib_section.h"
#include "host/gdi/gdi.h"
#include "host/testing.h"

// Runs the kerning-table parser over the raw bytes, then registers a copy of them as a private
// memory font. For each family host::PrivateFontFamilies returns, it selects bold italic fonts at
// three heights into a memory DC and queries text metrics, glyph bitmaps in three forms, kerning
// pairs and Unicode ranges. Each sized query is made twice: first for the size, then into a buffer
// of that size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::font_internal::ParseKernTable(std::span<const std::uint8_t>(data, size));
    host::DWORD count = 0;
    std::vector<std::uint8_t> copy(data, data + size);
    const host::HANDLE fonts = host::AddFontMemResourceEx(copy.data(), static_cast<host::DWORD>(size), nullptr, &count);
    if (fonts == nullptr) return 0;
    // Each MAT2 entry is a fixed-point pair of fraction then whole part, so {0, 1} is 1.0 and this
    // matrix is the unit transform.
    const host::MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (const std::u16string& family : host::PrivateFontFamilies()) {
        const host::HDC dc = host::CreateCompatibleDC(nullptr);
        // A negative height asks for character height and a positive one for cell height.
        for (int height : {-12, 16, 128}) {
            const host::HFONT font = host::CreateFontW(height, 0, 0, 0, 700, 1, 0, 0, 1, 0, 0, 3, 1, family.c_str());
            if (font == nullptr) continue;
            const host::HGDIOBJ old = host::SelectObject(dc, font);
            host::TEXTMETRICW tm{};
            host::GetTextMetricsW(dc, &tm);
            for (char16_t c : {u' ', u'A', u'g', u'\u3042', u'\u6F22'}) {
                for (host::UINT format : {host::GGO_BITMAP, host::GGO_GRAY4_BITMAP, host::GGO_GRAY8_BITMAP}) {
                    host::GLYPHMETRICS gm{};
                    const host::DWORD n = host::GetGlyphOutlineW(dc, c, format, &gm, 0, nullptr, &identity);
                    // An error, a zero size (as for a blank glyph such as a space) or more than 16
                    // MiB skips the fill call, which keeps each allocation bounded.
                    if (n == host::GDI_ERROR || n == 0 || n > (1u << 24)) continue;
                    std::vector<std::uint8_t> bits(n);
                    host::GetGlyphOutlineW(dc, c, format, &gm, n, bits.data(), &identity);
                }
            }
            // The first call, with no array, gives the pair count that sizes the vector for the
            // second.
            std::vector<host::KERNINGPAIR> pairs(host::GetKerningPairsW(dc, 0, nullptr));
            host::GetKerningPairsW(dc, static_cast<host::DWORD>(pairs.size()), pairs.data());
            // The size query returns bytes for a variable-length GLYPHSET, so a byte vector holds
            // it, and an empty answer skips the fill.
            std::vector<std::uint8_t> ranges(host::GetFontUnicodeRanges(dc, nullptr));
            if (!ranges.empty()) host::GetFontUnicodeRanges(dc, reinterpret_cast<host::GLYPHSET*>(ranges.data()));
            // The previous object is selected back first, because a font still selected into the
            // DC must not be deleted.
            host::SelectObject(dc, old);
            host::DeleteObject(font);
        }
        host::DeleteDC(dc);
    }
    host::RemoveFontMemResourceEx(fonts);
    return 0;
}
