// The default font (handle -2): the state it is made from, settled at
// start-up, and its rebuild when it is missing or no longer matches the
// state. A default font that cannot be made as a system font is left
// missing; the built-in bitmap font that stands in then comes with the
// font-data fonts.
#include <cstring>
#include <string>

#include "vudav/base/charcode.h"
#include "vudav/font/font_internal.h"

namespace VuDav {

DEFAULT_FONT_STATE DefaultFont = [] {
    DEFAULT_FONT_STATE d{};
    d.Size = 16;
    d.Thickness = 6;
    d.EdgeSize = 1;
    d.Handle = -1;
    return d;
}();

void SettleDefaultFontState() {
    DEFAULT_FONT_STATE& d = DefaultFont;
    if (!d.FaceSet) std::memset(d.FaceName, 0, sizeof d.FaceName);
    if (!d.TypeSet) d.FontType = 0;
    if (!d.SizeSet) d.Size = 16;
    if (!d.ThicknessSet) d.Thickness = 6;
    if (!d.CharsetSet) {
        SetupDefaultCharcode();
        d.CharsetIndex = GetCharsetIndex();
        d.CharsetChanged = 1;
    }
    if (!d.EdgeSet) d.EdgeSize = 1;
    if (!d.ItalicSet) d.Italic = 0;
    if (!d.SpacingSet) d.Spacing = 0;
    d.FaceSet = d.TypeSet = d.SizeSet = d.ThicknessSet = d.CharsetSet = d.EdgeSet = d.ItalicSet = d.SpacingSet = 0;
}

int RefreshDefaultFont() {
    if (!FontSystem.Initialized) return 0;
    DEFAULT_FONT_STATE& d = DefaultFont;
    if (d.Handle > 0) {
        FONT_HANDLE_DATA* f = GetFontHandleDataNoDefault(d.Handle);
        if (f != nullptr) {
            const bool faceDiffers = d.FaceName[0] != 0 &&
                std::char_traits<char16_t>::compare(d.FaceName, f->FaceName, 256) != 0;
            const int size = d.Size == -1 ? 16 : d.Size;
            const int thickness = d.Thickness == -1 ? 6 : d.Thickness;
            const int edge = d.EdgeSize == -1 ? 1 : d.EdgeSize;
            if (!faceDiffers && static_cast<std::uint32_t>(d.FontType) == f->FontType && size == f->Params.Size &&
                thickness == f->Params.Thickness && !d.CharsetChanged &&
                (!FontTypeHasEdge(f->FontType) || edge == f->EdgeSize) && d.Italic == f->Params.Italic)
                return 0;
        }
        DeleteHandle(d.Handle);
    }
    FONT_CREATE_SETTINGS settings;
    FillFontCreateSettings(&settings);
    FontWaitWhileWindowInactive();
    int handle = CreateHandle(HANDLE_TYPE_FONT, 0, -1);
    if (handle >= 0 &&
        InitializeFontHandle(&settings, handle, d.FaceName, d.Size, d.Thickness, d.FontType, d.CharsetIndex,
                             FontTypeHasEdge(static_cast<std::uint32_t>(d.FontType)) ? d.EdgeSize : -1, d.Italic, 0) < 0) {
        DeleteHandle(handle);
        handle = -1;
    }
    d.Handle = handle;
    d.CharsetChanged = 0;
    if (handle < 0) return 0;
    SetFontHandleSpacing(d.Spacing, handle);
    SetHandleLostFlagPointer(handle, &d.Handle);
    return 0;
}

int GetDefaultFontHandle() {
    RefreshDefaultFont();
    return DefaultFont.Handle;
}

}  // namespace VuDav
