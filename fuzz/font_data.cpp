// Fuzz target: a font made from a font-data image ("FNTF") on the software
// renderer, the first byte choosing the edge size; every character the
// image's records name (and a few it may not) is drawn into the glyph
// cache, then the font is rebuilt as after a device loss and deleted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_graphics.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/font/font_internal.h"
#include "vudav/graphics/graphics_system.h"

namespace {

void DrawAll(int handle) {
    VuDav::FONT_HANDLE_DATA* f = VuDav::GetFontHandleDataNoDefault(handle);
    if (f == nullptr) return;
    const auto* h = static_cast<const VuDav::FONT_DATA_HEADER*>(f->FontDataHeader);
    const auto* records = static_cast<const VuDav::FONT_DATA_CHAR*>(f->FontDataChars);
    std::vector<std::uint32_t> codes = {u'A', u' ', 0x20000, 0xFFFF};
    for (std::uint32_t i = 0; i < h->Head.CharCount && i < 256; ++i) codes.push_back(records[i].Code);
    for (std::uint32_t code : codes) VuDav::GetGlyphCacheRecord(f, code, 0, nullptr, nullptr, nullptr, 1, 0);
    const char16_t text[] = {u'A', 0xD840, 0xDC00, u'B', 0xDB40, 0xDD00, 0};
    VuDav::CacheStringGlyphs(f, text, -1, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = fuzz::StartSoftwareGraphicsWithFonts();
    if (!started || size < 1) return 0;
    const int edge = data[0] % 8;
    // The image in a block of its own exact size, so a read past it shows.
    std::vector<std::uint8_t> image(data + 1, data + size);
    VuDav::FONT_CREATE_SETTINGS settings;
    VuDav::FillFontCreateSettings(&settings);
    const int handle = VuDav::CreateFontHandleFromFontData(&settings, image.data(), static_cast<int>(image.size()),
                                                           edge, -1, 0);
    if (handle < 0) return 0;
    DrawAll(handle);
    if (data[0] & 8) {
        VuDav::RestoreAllFontHandles();
        DrawAll(handle);
    }
    VuDav::DeleteHandle(handle);
    return 0;
}
