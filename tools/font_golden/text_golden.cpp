/*
 * Draws a fixed text scene with four IPA Gothic font handles through the library's string
 * operations onto the software back screen, and writes and reads the stamp that goes beside its
 * screenshot. The scene mixes plain and edged types, direct and blended drawing, horizontal,
 * vertical, scaled and turned text. The stamp reuses the glyph data's stamp format, with no
 * records allowed after it.
 */
#include "font_golden/text_golden.h"

#include <sstream>

#include "font_golden/font_golden.h"
#include "vudav/base/handle.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/soft/memimg.h"

namespace font_golden {

bool DrawTextScene() {
    using namespace VuDav;
    // Starts each font from the default create settings, so only the size, the thickness of 6 and
    // the type differ between the four handles.
    auto make = [](int size, int type) {
        FONT_CREATE_SETTINGS settings;
        FillFontCreateSettings(&settings);
        return CreateFontHandleW(&settings, kFace, size, 6, type, 1, -1, 0, -1, 0);
    };
    const int plain = make(16, VD_FONTTYPE_NORMAL), edged = make(16, VD_FONTTYPE_EDGE);
    const int smooth = make(20, VD_FONTTYPE_ANTIALIASING_4X4), smoothEdged = make(18, VD_FONTTYPE_ANTIALIASING_EDGE_8X8);
    // A negative handle means the font could not be made; the scene is then not drawn and false is
    // returned.
    for (const int font : {plain, edged, smooth, smoothEdged})
        if (font < 0) return false;
    MEMIMG* screen = GetSoftwareBackScreen();
    if (!screen) return false;
    // Fills the back screen with one colour first, so each run starts from the same background and
    // the PNG depends only on the draws below.
    MemImg_FillRect(screen, nullptr, 0x202030);
    SetBlendMode(0, 255);
    SetDrawBrightness(255, 255, 255);
    // Straight into the screen.
    DrawStringWithFontW(4, 2, u"あいう ABC xyz", -1, 0xFFFFFF, plain, 0, 0);
    DrawStringWithFontW(4, 22, u"漢字「縁」", -1, 0xFFD040, edged, 0x2040C0, 0);
    // Through the work image: anti-aliased, blended, dimmed, two lines.
    DrawStringWithFontW(4, 42, u"かな\nKana", -1, 0x80FF80, smooth, 0, 0);
    // Blend mode and brightness are put back to their defaults right after this one string, so no
    // later string picks up the translucency or the dimming.
    SetBlendMode(1, 160);
    SetDrawBrightness(255, 200, 200);
    DrawStringWithFontW(150, 2, u"半透明", -1, 0xFFFFFF, smoothEdged, 0xC02020, 0);
    SetDrawBrightness(255, 255, 255);
    SetBlendMode(0, 255);
    // Vertical, scaled and turned.
    DrawStringWithFontW(290, 2, u"縦書き\nです", -1, 0xFFFFFF, plain, 0, 1);
    DrawExtendedStringWithFontW(120, 26, 1.5, 1.25, u"Scale", -1, 0x40E0FF, smooth, 0, 0);
    DrawTransformedStringWithFontW(200, 70, 1.0, 1.0, 30.0, 10.0, 0.35, 0xFFA0FF, smoothEdged, 0x303030, 0,
                                   u"回転", -1);
    // All four handles are deleted once every string is drawn, since several draws share the same
    // handles.
    for (const int font : {plain, edged, smooth, smoothEdged}) DeleteHandle(font);
    return true;
}

std::string WriteTextStamp() {
    std::ostringstream s;
    s << "# The stamp of ipa_gothic_text.png: text drawn with IPA Gothic by the library.\n"
      << "# Regenerate both with the font_text_golden tool (tools/font_golden).\n";
    // The stamp records the host as it is now, not as it was when the PNG was made, so it is only
    // valid when written alongside a fresh screenshot.
    WriteStamp(s, FreeTypeVersion(), FileChecksum(kFontPath));
    return s.str();
}

bool ParseTextStamp(const std::string& text, std::string& freeType, std::string& checksum) {
    // The callback refuses every record line, so a stamp text may hold only comments, the freetype
    // line and the checksum line.
    return ParseRecords(text, freeType, checksum, [](const std::string&, std::istream&, std::istream&) { return false; }) &&
           !freeType.empty();
}

}  // namespace font_golden
