// The default font (handle -2): the state its setters fill (before the font
// system starts, too), its lazy rebuild whenever the state no longer matches
// it, the built-in bitmap font that stands in when no system font can be
// made, and image characters (a graph drawn in place of a character).
#include <cstring>
#include <string>

#include "vudav/base/charcode.h"
#include "vudav/base/library_state.h"
#include "vudav/base/memory.h"
#include "vudav/base/wide_path.h"
#include "vudav/file/decode.h"
#include "vudav/font/font_builtin_data.h"
#include "vudav/font/font_internal.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"

namespace VuDav {

DEFAULT_FONT_STATE InitialDefaultFontState() {
    DEFAULT_FONT_STATE d{};
    d.Size = 16;
    d.Thickness = 6;
    d.EdgeSize = 1;
    d.Handle = -1;
    return d;
}

DEFAULT_FONT_STATE DefaultFont = InitialDefaultFontState();
BUILTIN_FONT_GLYPHS_STATE BuiltinFontGlyphs{};

namespace {

constexpr int kGlyphColumns = 16, kGlyphRows = 8, kGlyphWidth = 8, kGlyphHeight = 16;

bool TypeHasEdge(int type) { return FontTypeHasEdge(static_cast<std::uint32_t>(type)); }

void CopyFace(char16_t* dest, const char16_t* face) {
    std::memset(dest, 0, sizeof DefaultFont.FaceName);
    if (face == nullptr) return;
    std::size_t n = 0;
    while (n < 255 && face[n] != 0) ++n;
    std::memcpy(dest, face, n * sizeof(char16_t));
}

void StoreCharset(int charsetIndex) {
    if (charsetIndex == DefaultFont.CharsetIndex) return;
    DefaultFont.CharsetIndex = charsetIndex;
    DefaultFont.CharsetChanged = 1;
}

// After a setter: the font system running brings the default font up to
// date; before, the value is marked to be kept through start-up.
void Settled(int* mark) {
    if (FontSystem.Initialized)
        RefreshDefaultFont();
    else
        *mark = 1;
}

// 1 when the default font was made from the state as it is now.
bool DefaultFontMatches(const FONT_HANDLE_DATA* f) {
    const DEFAULT_FONT_STATE& d = DefaultFont;
    if (d.FaceName[0] != 0 && std::char_traits<char16_t>::compare(d.FaceName, f->FaceName, 256) != 0) return false;
    const int size = d.Size == -1 ? 16 : d.Size;
    const int thickness = d.Thickness == -1 ? 6 : d.Thickness;
    const int edge = d.EdgeSize == -1 ? 1 : d.EdgeSize;
    return static_cast<std::uint32_t>(d.FontType) == f->FontType && size == f->Params.Size &&
           thickness == f->Params.Thickness && !d.CharsetChanged &&
           (!FontTypeHasEdge(f->FontType) || edge == f->EdgeSize) && d.Italic == f->Params.Italic;
}

// A system font from the state, or -1.
int MakeSystemDefaultFont() {
    const DEFAULT_FONT_STATE& d = DefaultFont;
    FONT_CREATE_SETTINGS settings;
    FillFontCreateSettings(&settings);
    FontWaitWhileWindowInactive();
    int handle = CreateHandle(HANDLE_TYPE_FONT, 0, -1);
    if (handle >= 0 && InitializeFontHandle(&settings, handle, d.FaceName, d.Size, d.Thickness, d.FontType,
                                            d.CharsetIndex, TypeHasEdge(d.FontType) ? d.EdgeSize : -1, d.Italic,
                                            0) < 0) {
        DeleteHandle(handle);
        handle = -1;
    }
    return handle;
}

// The glyph picture unpacked (once for the run of the font system). 0 or
// -1 when its block cannot be had.
int UnpackBuiltinPicture() {
    BUILTIN_FONT_GLYPHS_STATE& b = BuiltinFontGlyphs;
    if (b.Picture != nullptr) return 0;
    if (!BuiltinFontGlyphTextDecoded) {
        DecodeBase64Text(BuiltinFontGlyphText, BuiltinFontGlyphText);
        BuiltinFontGlyphTextDecoded = 1;
    }
    const std::uint32_t size = DecodeLz(BuiltinFontGlyphText, nullptr);
    void* picture = VD_ALLOC_ZEROED(size);
    if (picture == nullptr) return -1;
    DecodeLz(BuiltinFontGlyphText, picture);
    b.Picture = picture;
    b.PictureSize = size;
    return 0;
}

// Cuts the picture into the 128 glyph graphs: (255, 0, 255) transparent,
// kept by the deletion of all graphs, each slot its graph's lost-flag int
// (so a deleted glyph graph makes the next rebuild cut them again). What
// is left of an earlier cut goes first: nothing else would ever free it
// before graphics end.
void CutBuiltinGlyphGraphs() {
    BUILTIN_FONT_GLYPHS_STATE& b = BuiltinFontGlyphs;
    for (int& graph : b.Graphs) {
        if (graph > 0) DeleteGraphHandle(graph);
        graph = 0;
    }
    const int deletable = GetNewGraphDeletableFlag();
    int red = 0, green = 0, blue = 0;
    const bool haveColor = GetTransparentColor(&red, &green, &blue) == 0;
    SetTransparentColor(255, 0, 255);
    SetNewGraphDeletableFlag(0);
    CreateDividedGraphsFromMem(b.Picture, b.PictureSize, BUILTIN_FONT_GLYPHS, kGlyphColumns, kGlyphRows, kGlyphWidth,
                               kGlyphHeight, b.Graphs, 1, 0, nullptr, 0);
    if (haveColor) SetTransparentColor(red, green, blue);
    for (int& graph : b.Graphs) SetHandleLostFlagPointer(graph, &graph);
    SetNewGraphDeletableFlag(deletable);
}

// The built-in bitmap font as the default font: the font-data image for
// its metrics, the 128 glyph graphs as its image characters. 0, or -1 when
// the picture cannot be unpacked (the default font is already set then).
int MakeBuiltinDefaultFont() {
    DEFAULT_FONT_STATE& d = DefaultFont;
    FONT_CREATE_SETTINGS settings;
    FillFontCreateSettings(&settings);
    d.Handle = CreateFontHandleFromFontData(&settings, BuiltinFontDataImage, BuiltinFontDataSize, 0, -1,
                                            IsASyncLoadEnabled());
    if (UnpackBuiltinPicture() < 0) return -1;
    if (BuiltinFontGlyphs.Graphs[0] <= 0) CutBuiltinGlyphGraphs();
    const CHARCODE_FORMAT wide = CurrentWideCharCode();
    for (int c = 0; c < BUILTIN_FONT_GLYPHS; ++c) {
        char16_t text[4] = {};
        PutCharCode(static_cast<std::uint32_t>(c), wide, text);
        // The handle itself, not -2: the default font is not settled yet.
        AddFontCharImageW(d.Handle, text, BuiltinFontGlyphs.Graphs[c], 0, 0, kGlyphWidth);
    }
    d.BuiltIn = 1;
    SetHandleLostFlagPointer(d.Handle, &d.Handle);
    return 0;
}

}  // namespace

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

void ReleaseBuiltinFontGlyphs() {
    BUILTIN_FONT_GLYPHS_STATE& b = BuiltinFontGlyphs;
    VD_FREE(b.Picture);
    b.Picture = nullptr;
    b.PictureSize = 0;
    for (int& graph : b.Graphs) {
        if (graph > 0) DeleteGraphHandle(graph);
        graph = 0;
    }
}

int RefreshDefaultFont() {
    if (!FontSystem.Initialized) return 0;
    DEFAULT_FONT_STATE& d = DefaultFont;
    if (d.Handle > 0) {
        // The built-in font stays whatever the state says while its glyphs
        // last.
        if (d.BuiltIn && BuiltinFontGlyphs.Graphs[0] > 0) return 0;
        if (!d.BuiltIn) {
            const FONT_HANDLE_DATA* f = GetFontHandleDataNoDefault(d.Handle);
            if (f != nullptr && DefaultFontMatches(f)) return 0;
        }
        DeleteHandle(d.Handle);
    }
    d.Handle = MakeSystemDefaultFont();
    d.CharsetChanged = 0;
    if (d.Handle < 0) return MakeBuiltinDefaultFont();
    d.BuiltIn = 0;
    SetFontHandleSpacing(d.Spacing, d.Handle);
    SetHandleLostFlagPointer(d.Handle, &d.Handle);
    return 0;
}

int GetDefaultFontHandle() {
    RefreshDefaultFont();
    return DefaultFont.Handle;
}

// ---- setters ----

int SetDefaultFontFaceW(const char16_t* faceName, int charsetIndex) {
    CopyFace(DefaultFont.FaceName, faceName);
    StoreCharset(charsetIndex);
    if (!FontSystem.Initialized) DefaultFont.CharsetSet = 1;
    Settled(&DefaultFont.FaceSet);
    return 0;
}

int SetDefaultFontFace(const char* faceName, int charsetIndex) {
    const WidePath face(faceName);
    if (face.failed()) return -1;
    return SetDefaultFontFaceW(face.get(), charsetIndex);
}

int SetDefaultFontType(int fontType) {
    DefaultFont.FontType = fontType == -1 ? 0 : fontType;
    Settled(&DefaultFont.TypeSet);
    return 0;
}

int SetDefaultFontSize(int size) {
    DefaultFont.Size = size == -1 ? 16 : size;
    Settled(&DefaultFont.SizeSet);
    return 0;
}

int SetDefaultFontThickness(int thickness) {
    DefaultFont.Thickness = thickness == -1 ? 6 : thickness;
    Settled(&DefaultFont.ThicknessSet);
    return 0;
}

int SetDefaultFontSpacing(int spacing) {
    if (!FontSystem.Initialized) {
        DefaultFont.Spacing = spacing;
        DefaultFont.SpacingSet = 1;
        return 0;
    }
    RefreshDefaultFont();
    DefaultFont.Spacing = spacing;
    SetFontHandleSpacing(spacing, DefaultFont.Handle);
    return 0;
}

int SetDefaultFontParamsW(const char16_t* faceName, int size, int thickness, int fontType, int charsetIndex,
                          int edgeSize, int italic) {
    DEFAULT_FONT_STATE& d = DefaultFont;
    CopyFace(d.FaceName, faceName);
    d.Size = size < 0 ? 16 : size;
    d.Thickness = thickness < 0 ? 6 : thickness;
    d.FontType = fontType < 0 ? 0 : fontType;
    d.EdgeSize = edgeSize < 0 ? 1 : edgeSize;
    // An edge wider than one pixel asks for an edged font whatever the type.
    if (edgeSize > 1) d.FontType |= 1;
    StoreCharset(charsetIndex);
    d.Italic = italic;
    if (!FontSystem.Initialized) {
        d.FaceSet = d.TypeSet = d.SizeSet = d.ThicknessSet = d.CharsetSet = d.EdgeSet = d.ItalicSet = 1;
        return 0;
    }
    RefreshDefaultFont();
    return 0;
}

// ---- image characters ----

int AddFontCharImage(int handle, const char* text, int graph, int x, int y, int advance) {
    if (handle == DEFAULT_FONT_HANDLE) handle = GetDefaultFontHandle();
    const int charCode = GetFontHandleCharCode(handle);
    if (charCode < 0 || text == nullptr) return -1;
    const WidePath wide(text, charCode);
    if (wide.failed()) return -1;
    return AddFontCharImageW(handle, wide.get(), graph, x, y, advance);
}

int AddFontCharImageW(int handle, const char16_t* text, int graph, int x, int y, int advance) {
    FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    if (f == nullptr || text == nullptr) return -1;
    const std::uint32_t code = GetCharCodeAt(text, CurrentWideCharCode(), nullptr);
    FONT_GLYPH_RECORD* r = nullptr;
    for (int i = 0; i < f->ImageCharCount && r == nullptr; ++i)
        if (f->ImageChars[i].Code == code) r = &f->ImageChars[i];
    if (r == nullptr) {
        if (f->ImageCharCount >= FONT_IMAGE_CHAR_MAX) return -1;
        r = &f->ImageChars[f->ImageCharCount++];
    }
    int width = 0, height = 0;
    QueryGraphSize(graph, &width, &height);
    *r = FONT_GLYPH_RECORD{};
    r->Code = code;
    r->Registered = 1;
    r->ImageChar = 1;
    r->XOffset = static_cast<std::int16_t>(x);
    r->YOffset = static_cast<std::int16_t>(y);
    r->Advance = static_cast<std::int16_t>(advance);
    r->Width = static_cast<std::uint16_t>(width);
    r->Height = static_cast<std::uint16_t>(height);
    r->Slot = graph;
    return 0;
}

}  // namespace VuDav
