// The public text operations: byte texts converted to UTF-16, the framing
// every draw shares (window wait, font check, 2-D matrices, the screen mask
// and the subtract emulation), and the two roads under it. The texture road
// hands the text to the string core with the graph draws of the front end;
// the memory road has the core write into the software target, straight or
// through one of the two screen-sized work images, which the software blits
// (unscaled, scaled or rotated) then put on the target.
#include "vudav/font/string_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "vudav/base/base_functions.h"
#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/string_functions.h"
#include "vudav/base/wide_path.h"
#include "vudav/font/font_internal.h"
#include "vudav/font/string_draw_internal.h"
#include "vudav/graphics/draw_front.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/transform.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

namespace {

constexpr char16_t kInvalidFontHandle[] = u"フォントハンドル値が異常です\n";
constexpr std::uint32_t kWhite = 0xFFFFFF;

// ---- small steps --------------------------------------------------------------

// A double truncated toward 0 into an int; values beyond the int range stop
// at its ends and NaN gives 0, so a huge scale never wraps a coordinate.
int TruncToInt(double v) { return SaturateToInt32(v); }
int ClampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

int FontHeight(const FONT_HANDLE_DATA* font) { return font->Params.Height; }
int HalfHeightAdjust(const FONT_HANDLE_DATA* font) { return font->Params.HeightAdjust >> 1; }

// The software draw area and brightness, kept in step in the front end's
// state and the software renderer's.
void SetBothDrawArea(const host::RECT& area) {
    GraphicsDrawState.DrawArea = area;
    MemImg_SetDrawArea(&area);
}
void SetBothDrawBright(std::uint32_t bright) {
    GraphicsDrawState.DrawBright = bright;
    MemImg_SetDrawBright(bright);
}

// The blend graph's memory image, or none.
const MEMIMG* BlendGraphImage() {
    if (GraphicsDrawState.BlendGraph <= 0) return nullptr;
    const MEMIMG* picture = GetGraphMemoryImage(GetGraphEntry(GraphicsDrawState.BlendGraph));
    return picture && MemImg_IsValid(picture) ? picture : nullptr;
}

// The text's extent (width, height) unscaled; {0, 0} when it cannot be
// measured.
struct Extent {
    int Width = 0, Height = 0;
};
Extent MeasureExtent(FONT_HANDLE_DATA* font, const char16_t* text, int length, int vertical) {
    int size[2] = {0, 0};
    if (DrawCachedString(0, 0, 0, 0.0f, 0.0f, 1, 0, 1.0, 1.0, 0, 0.0f, 0.0f, 0.0, text, length, 0, nullptr, nullptr,
                         font, 0, vertical, size) < 0)
        return {};
    return {size[0], size[1]};
}

// ---- the texture road ---------------------------------------------------------------

int DrawStringTexturePath(int x, int y, float fx, float fy, int integerPosition, const char16_t* text, int length,
                          std::uint32_t color, FONT_HANDLE_DATA* font, std::uint32_t edgeColor, int vertical) {
    if (!font->UsesTextureCache) return 0;
    if (font->CacheGraphLost == 1) RecreateGlyphCacheGraph(font, 0);
    const host::RECT clip = GraphicsDrawState.DrawArea;
    DrawCachedString(1, x, y, fx, fy, integerPosition, 0, 1.0, 1.0, 0, 0.0f, 0.0f, 0.0, text, length, color, nullptr,
                     &clip, font, edgeColor, vertical, nullptr);
    return 0;
}

int DrawScaledStringTexturePath(int x, int y, float fx, float fy, int integerPosition, double scaleX, double scaleY,
                                const char16_t* text, int length, std::uint32_t color, FONT_HANDLE_DATA* font,
                                std::uint32_t edgeColor, int vertical) {
    if (!font->UsesTextureCache) return 0;
    RecreateGlyphCacheGraph(font, 0);
    const host::RECT clip = GraphicsDrawState.DrawArea;
    DrawCachedString(1, x, y, fx, fy, integerPosition, 1, scaleX, scaleY, 0, 0.0f, 0.0f, 0.0, text, length, color,
                     nullptr, &clip, font, edgeColor, vertical, nullptr);
    return 0;
}

int DrawTransformedStringTexturePath(int x, int y, float fx, float fy, int integerPosition, double scaleX,
                                     double scaleY, double centerX, double centerY, double angle,
                                     const char16_t* text, int length, std::uint32_t color, FONT_HANDLE_DATA* font,
                                     std::uint32_t edgeColor, int vertical) {
    if (!font->UsesTextureCache) return 0;
    RecreateGlyphCacheGraph(font, 0);
    const host::RECT clip = GraphicsDrawState.DrawArea;
    DrawCachedString(1, x, y, fx, fy, integerPosition, 1, scaleX, scaleY, 1, static_cast<float>(centerX),
                     static_cast<float>(centerY), angle, text, length, color, nullptr, &clip, font, edgeColor,
                     vertical, nullptr);
    return 0;
}

// ---- the memory road ----------------------------------------------------------------

// The work image's key: 0 for the anti-aliased types (their pixels carry
// alpha); for the others the current key stepped past the two colours, so
// no drawn pixel is taken for a hole.
void ChooseWorkKey(MEMIMG* work, const FONT_HANDLE_DATA* font, std::uint32_t color, std::uint32_t edgeColor) {
    MEMIMG_BASE* base = work->Base;
    if (FontTypeAntialiased(font->FontType)) {
        base->TransColor = 0;
        return;
    }
    auto key = static_cast<std::uint32_t>(base->TransColor);
    while (key == color || key == edgeColor) ++key;
    base->TransColor = static_cast<std::int32_t>(key);
}

MEMIMG* WorkImageFor(const FONT_HANDLE_DATA* font) {
    return FontTypeAntialiased(font->FontType) ? GetFontWorkScreenAlpha() : GetFontWorkScreen();
}

// The rectangle (0, 0, width, height) kept inside the work image.
host::RECT WorkRect(const MEMIMG* work, std::int64_t width, std::int64_t height) {
    host::RECT r{0, 0, ClampToInt(width), ClampToInt(height)};
    const host::RECT all{0, 0, work->Width, work->Height};
    ClipRect(&r, &all);
    return r;
}

// The start x in the work image: further columns of vertical text run to
// the left, so the first one starts far enough right for all of them.
int WorkStartX(const FONT_HANDLE_DATA* font, int width, int vertical) {
    return vertical ? width - FontHeight(font) : 0;
}

int DrawStringMemImgPath(int x, int y, const char16_t* text, int length, std::uint32_t color, FONT_HANDLE_DATA* font,
                         std::uint32_t edgeColor, int vertical) {
    MEMIMG* target = GetDrawTargetMemoryImage();
    if (!target) return 0;
    const int mode = GraphicsDrawState.BlendMode, param = GraphicsDrawState.BlendParam;
    if (!FontTypeAntialiased(font->FontType) && (mode == 0 || (mode == 1 && param == 255))) {
        const host::RECT clip = GraphicsDrawState.DrawArea;
        DrawCachedString(1, x, y, 0.0f, 0.0f, 1, 0, 1.0, 1.0, 0, 0.0f, 0.0f, 0.0, text, length, color, target, &clip,
                         font, edgeColor, vertical, nullptr);
        return 0;
    }
    MEMIMG* work = WorkImageFor(font);
    if (!work) return 0;
    const Extent extent = MeasureExtent(font, text, length, vertical);
    const host::RECT savedArea = GraphicsDrawState.DrawArea;
    const std::uint32_t savedBright = GraphicsDrawState.DrawBright;
    // An italic line leans past its advance.
    const int lean = font->Params.Italic ? font->Params.CellSize >> 1 : 0;
    const host::RECT rect = WorkRect(work, std::int64_t{extent.Width} + lean, extent.Height);
    SetBothDrawArea(rect);
    ChooseWorkKey(work, font, color, edgeColor);
    MemImg_FillRect(work, &rect, static_cast<std::uint32_t>(work->Base->TransColor));
    const int x0 = WorkStartX(font, extent.Width, vertical);
    DrawCachedString(1, x0, 0, 0.0f, 0.0f, 1, 0, 1.0, 1.0, 0, 0.0f, 0.0f, 0.0, text, length, color, work, &rect, font,
                     edgeColor, vertical, nullptr);
    const int left = ClampToInt(std::int64_t{x} - x0);
    host::RECT area{left, y, ClampToInt(std::int64_t{left} + rect.right), ClampToInt(std::int64_t{y} + rect.bottom)};
    ClipRect(&area, &savedArea);
    SetBothDrawArea(area);
    SetBothDrawBright(kWhite);
    MemImg_DrawImage(target, work, left, y, 1, BlendGraphImage());
    SetBothDrawArea(savedArea);
    SetBothDrawBright(savedBright);
    return 0;
}

// What RenderStringToWorkImage hands back for the caller's blit.
struct WorkRender {
    MEMIMG* Work = nullptr;
    Extent Size;
    host::RECT Rect{};
    host::RECT SavedArea{};
    std::uint32_t SavedBright = kWhite;
};

int RenderStringToWorkImage(FONT_HANDLE_DATA* font, const char16_t* text, int length, std::uint32_t color,
                            std::uint32_t edgeColor, int vertical, WorkRender* out) {
    out->Size = MeasureExtent(font, text, length, vertical);
    out->Work = WorkImageFor(font);
    out->SavedArea = GraphicsDrawState.DrawArea;
    out->SavedBright = GraphicsDrawState.DrawBright;
    MEMIMG* work = out->Work;
    if (!work) return -1;
    out->Rect = WorkRect(work, out->Size.Width, out->Size.Height);
    SetBothDrawArea(out->Rect);
    ChooseWorkKey(work, font, color, edgeColor);
    const host::RECT fill = WorkRect(work, std::int64_t{out->Rect.right} + 4, std::int64_t{out->Rect.bottom} + 4);
    MemImg_FillRect(work, &fill, static_cast<std::uint32_t>(work->Base->TransColor));
    DrawCachedString(1, WorkStartX(font, out->Size.Width, vertical), 0, 0.0f, 0.0f, 1, 0, 1.0, 1.0, 0, 0.0f, 0.0f,
                     0.0, text, length, color, work, &out->Rect, font, edgeColor, vertical, nullptr);
    SetBothDrawBright(kWhite);
    return 0;
}

void RestoreAfterWork(const WorkRender& r) {
    SetBothDrawArea(r.SavedArea);
    SetBothDrawBright(r.SavedBright);
}

int DrawScaledStringMemImgPath(int x, int y, double scaleX, double scaleY, const char16_t* text, int length,
                               std::uint32_t color, FONT_HANDLE_DATA* font, std::uint32_t edgeColor, int vertical) {
    MEMIMG* target = GetDrawTargetMemoryImage();
    if (!target) return 0;
    WorkRender r;
    if (RenderStringToWorkImage(font, text, length, color, edgeColor, vertical, &r) < 0) {
        RestoreAfterWork(r);
        return 0;
    }
    const int left =
        vertical ? ClampToInt(std::int64_t{x} - TruncToInt((r.Size.Width - FontHeight(font)) * scaleX)) : x;
    host::RECT area{left, y, ClampToInt(std::int64_t{left} + TruncToInt(r.Rect.right * scaleX) + 3),
                    ClampToInt(std::int64_t{y} + TruncToInt(r.Rect.bottom * scaleY) + 3)};
    ClipRect(&area, &r.SavedArea);
    SetBothDrawArea(area);
    // The whole work image is stretched, so its size times the scale can
    // pass the int range: worked out in 64 bits and kept inside it (the
    // blit refuses such a rectangle rather than drawing a wrapped one).
    const host::RECT stretched{left, y,
                               ClampToInt(std::int64_t{left} + TruncToInt(r.Work->Width * scaleX) + 3),
                               ClampToInt(std::int64_t{y} + TruncToInt(r.Work->Height * scaleY) + 3)};
    MemImg_DrawImageScaled(target, r.Work, &stretched, 1, BlendGraphImage());
    RestoreAfterWork(r);
    return 0;
}

int DrawTransformedStringMemImgPath(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                                    double angle, const char16_t* text, int length, std::uint32_t color,
                                    FONT_HANDLE_DATA* font, std::uint32_t edgeColor, int vertical) {
    MEMIMG* target = GetDrawTargetMemoryImage();
    if (!target) return 0;
    WorkRender r;
    if (RenderStringToWorkImage(font, text, length, color, edgeColor, vertical, &r) < 0) {
        RestoreAfterWork(r);
        return 0;
    }
    // The drawn part of the work image; a derived view starts from a zeroed
    // record.
    MEMIMG view;
    std::memset(&view, 0, sizeof view);
    MemImg_Derive(&view, r.Work, 0, 0, r.Rect.right, r.Rect.bottom);
    SetBothDrawArea(r.SavedArea);
    if (MemImg_IsValid(&view)) {
        const double w = r.Size.Width, h = r.Size.Height;
        const MEMIMG* blend = BlendGraphImage();
        if (angle != 0.0) {
            const double ox = (w * 0.5 - centerX) * scaleX, oy = (h * 0.5 - centerY) * scaleY;
            float sine = 0.0f, cosine = 1.0f;
            SinCosFloat(static_cast<float>(angle), &sine, &cosine);
            MemImg_DrawImageRotated(target, &view, TruncToInt(cosine * ox - sine * oy + x),
                                    TruncToInt(sine * ox + cosine * oy + y), static_cast<float>(angle),
                                    static_cast<float>(scaleX), static_cast<float>(scaleY), 1, 0, 0, blend);
        } else if (scaleX == 1.0 && scaleY == 1.0) {
            MemImg_DrawImage(target, &view, TruncToInt(x - centerX), TruncToInt(y - centerY), 1, blend);
        } else {
            const int left = TruncToInt(x - scaleX * centerX), top = TruncToInt(y - scaleY * centerY);
            const host::RECT rect{left, top, TruncToInt(w * scaleX + left), TruncToInt(h * scaleY + top)};
            MemImg_DrawImageScaled(target, &view, &rect, 1, blend);
        }
        MemImg_Release(&view);
    }
    SetBothDrawBright(r.SavedBright);
    return 0;
}

// ---- the framing ----------------------------------------------------------------

// How a draw places its text, for the framing rectangle.
enum class Placement { Plain, Scaled, WholeArea };

// The rectangle the screen mask and the subtract emulation work on. It
// covers every line of the text, measured first: lines below the first
// (further columns to the left in vertical writing) would otherwise fall
// outside the mask and the emulation. False when the text starts at or
// beyond the draw area's right edge: nothing of it is drawn then.
bool FramingRect(Placement placement, int x, int y, double scaleX, double scaleY, const char16_t* text, int length,
                 FONT_HANDLE_DATA* font, int vertical, host::RECT* out) {
    const host::RECT& area = GraphicsDrawState.DrawArea;
    if (placement == Placement::WholeArea) {
        *out = area;
        return true;
    }
    const int height = FontHeight(font);
    const Extent extent = MeasureExtent(font, text, length, vertical);
    const int across = vertical ? extent.Width : extent.Height;
    // How far the lines after the first reach beyond one line height.
    const std::int64_t more = std::max(0, across - (height - font->Params.HeightAdjust));
    std::int64_t left, top, right, bottom;
    if (placement == Placement::Plain) {
        const int e = HalfHeightAdjust(font);
        if (vertical) {
            left = std::int64_t{x} + e - more, top = y, right = std::int64_t{x} + 2 * e + height + 3,
            bottom = area.bottom;
        } else {
            left = x, top = std::int64_t{y} - e, right = area.right, bottom = std::int64_t{y} + height + 3 + more;
        }
    } else {
        const std::int64_t h = TruncToInt(height * scaleY);
        if (vertical) {
            left = std::int64_t{x} - TruncToInt(static_cast<double>(more) * scaleX), top = y,
            right = std::int64_t{x} + h + 3, bottom = area.bottom;
        } else {
            left = x, top = y, right = area.right,
            bottom = std::int64_t{y} + h + 3 + TruncToInt(static_cast<double>(more) * scaleY);
        }
    }
    if (left >= area.right) return false;
    *out = host::RECT{ClampToInt(left), ClampToInt(top), ClampToInt(right), ClampToInt(bottom)};
    return true;
}

// The steps every UTF-16 draw takes before its road, and the bracket of the
// screen mask and the subtract emulation around it. `road` draws with the
// resolved font.
template <typename Road>
int FramedDraw(const char16_t* text, int length, int fontHandle, Placement placement, int x, int y, double scaleX,
               double scaleY, int vertical, Road&& road) {
    if (!text || text[0] == 0 || length == 0 || GraphicsDrawState.DrawAreaEmpty) return 0;
    FontWaitWhileWindowInactive();
    FONT_HANDLE_DATA* font = GetFontHandleData(fontHandle);
    if (!font) {
        AddLogW(kInvalidFontHandle);
        return -1;
    }
    if (GraphicsSystemState.DeviceInUse && !GraphicsDrawState.Matrices2DApplied) ApplyDraw2DMatrices();
    const bool texture = font->UsesTextureCache != 0;
    auto draw = [&] { return road(font); };
    if (!SubtractEmulationNeeded(texture) && !MaskedDrawNeeded()) return draw();
    host::RECT rect;
    if (!FramingRect(placement, x, y, scaleX, scaleY, text, length, font, vertical, &rect)) return 0;
    // Only the plain draw's rectangle is clamped into the draw area.
    return RunDraw(texture, rect, placement == Placement::Plain, draw);
}

// ---- byte texts ---------------------------------------------------------------

// A byte text in the font's char code, converted to UTF-16 on the stack for
// up to 504 units or, when longer, in a block of its own; no text is an
// empty one.
class WideText {
public:
    // The handle must be resolved (not -2).
    WideText(const char* text, int fontHandle) {
        const int charCode = GetFontHandleCharCode(fontHandle);
        if (charCode < 0) return;
        // Zeros enough to end a text in any char code.
        alignas(4) static constexpr char kNoText[8] = {};
        wide_.emplace(text ? text : kNoText, static_cast<CHARCODE_FORMAT>(charCode), 504);
        if (wide_->get()) length_ = WideStringLength(wide_->get());
    }

    bool Ok() const { return wide_ && wide_->get() != nullptr; }
    const char16_t* Text() const { return wide_->get(); }
    int Length() const { return length_; }

private:
    std::optional<WidePath> wide_;
    int length_ = 0;
};

int ResolveHandle(int fontHandle) { return fontHandle == DEFAULT_FONT_HANDLE ? GetDefaultFontHandle() : fontHandle; }

}  // namespace

// ---- drawing ----------------------------------------------------------------------

int DrawStringWithFontW(int x, int y, const char16_t* text, int length, std::uint32_t color, int fontHandle,
                        std::uint32_t edgeColor, int verticalFlag) {
    return FramedDraw(text, length, fontHandle, Placement::Plain, x, y, 1.0, 1.0, verticalFlag,
                      [&](FONT_HANDLE_DATA* font) {
                          if (font->UsesTextureCache)
                              return DrawStringTexturePath(x, y, 0.0f, 0.0f, 1, text, length, color, font, edgeColor,
                                                           verticalFlag);
                          return DrawStringMemImgPath(x, y, text, length, color, font, edgeColor, verticalFlag);
                      });
}

int DrawScaledStringWithFontW(float x, float y, double scaleX, double scaleY, const char16_t* text, int length,
                              std::uint32_t color, int fontHandle, std::uint32_t edgeColor, int verticalFlag) {
    const int ix = TruncToInt(x), iy = TruncToInt(y);
    return FramedDraw(text, length, fontHandle, Placement::Scaled, ix, iy, scaleX, scaleY, verticalFlag,
                      [&](FONT_HANDLE_DATA* font) {
                          if (font->UsesTextureCache)
                              return DrawScaledStringTexturePath(ix, iy, x, y, 0, scaleX, scaleY, text, length, color,
                                                                 font, edgeColor, verticalFlag);
                          return DrawScaledStringMemImgPath(ix, iy, scaleX, scaleY, text, length, color, font,
                                                            edgeColor, verticalFlag);
                      });
}

int DrawExtendedStringWithFontW(int x, int y, double scaleX, double scaleY, const char16_t* text, int length,
                                std::uint32_t color, int fontHandle, std::uint32_t edgeColor, int verticalFlag) {
    return FramedDraw(text, length, fontHandle, Placement::Scaled, x, y, scaleX, scaleY, verticalFlag,
                      [&](FONT_HANDLE_DATA* font) {
                          if (font->UsesTextureCache)
                              return DrawScaledStringTexturePath(x, y, static_cast<float>(x), static_cast<float>(y), 1,
                                                                 scaleX, scaleY, text, length, color, font, edgeColor,
                                                                 verticalFlag);
                          return DrawScaledStringMemImgPath(x, y, scaleX, scaleY, text, length, color, font, edgeColor,
                                                            verticalFlag);
                      });
}

int DrawTransformedStringWithFontW(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                                   double angle, std::uint32_t color, int fontHandle, std::uint32_t edgeColor,
                                   int verticalFlag, const char16_t* text, int length) {
    return FramedDraw(text, length, fontHandle, Placement::WholeArea, x, y, scaleX, scaleY, verticalFlag,
                      [&](FONT_HANDLE_DATA* font) {
                          if (font->UsesTextureCache)
                              return DrawTransformedStringTexturePath(x, y, static_cast<float>(x),
                                                                      static_cast<float>(y), 1, scaleX, scaleY, centerX,
                                                                      centerY, angle, text, length, color, font,
                                                                      edgeColor, verticalFlag);
                          return DrawTransformedStringMemImgPath(x, y, scaleX, scaleY, centerX, centerY, angle, text,
                                                                 length, color, font, edgeColor, verticalFlag);
                      });
}

int DrawStringWithFont(int x, int y, const char* text, std::uint32_t color, int fontHandle, std::uint32_t edgeColor,
                       int verticalFlag) {
    const int handle = ResolveHandle(fontHandle);
    const WideText wide(text, handle);
    if (!wide.Ok()) return -1;
    return DrawStringWithFontW(x, y, wide.Text(), wide.Length(), color, handle, edgeColor, verticalFlag);
}

int DrawStringDefault(int x, int y, const char* text, std::uint32_t color, std::uint32_t edgeColor) {
    return DrawStringWithFont(x, y, text, color, DEFAULT_FONT_HANDLE, edgeColor, 0);
}

int DrawScaledStringWithFont(float x, float y, double scaleX, double scaleY, const char* text, std::uint32_t color,
                             int fontHandle, std::uint32_t edgeColor, int verticalFlag) {
    const int handle = ResolveHandle(fontHandle);
    const WideText wide(text, handle);
    if (!wide.Ok()) return -1;
    return DrawScaledStringWithFontW(x, y, scaleX, scaleY, wide.Text(), wide.Length(), color, handle, edgeColor,
                                     verticalFlag);
}

int DrawTransformedStringWithFont(int x, int y, double scaleX, double scaleY, double centerX, double centerY,
                                  double angle, std::uint32_t color, int fontHandle, std::uint32_t edgeColor,
                                  int verticalFlag, const char* text) {
    const int handle = ResolveHandle(fontHandle);
    const WideText wide(text, handle);
    if (!wide.Ok()) return -1;
    return DrawTransformedStringWithFontW(x, y, scaleX, scaleY, centerX, centerY, angle, color, handle, edgeColor,
                                          verticalFlag, wide.Text(), wide.Length());
}

int DrawFormattedStringV(int x, int y, std::uint32_t color, const char* format, FORMAT_ARG_LIST args) {
    constexpr int kUnits = 2048;
    const int charCode = GetFontHandleCharCode(GetDefaultFontHandle());
    if (charCode < 0) return -1;
    const int unitSize = GetCharcodeUnitSize(charCode);
    if (unitSize <= 0) return -1;
    // Four bytes a unit covers every char code.
    static_assert(kUnits * 4 <= 8192);
    std::uint32_t buffer[kUnits];
    if (CharcodeVsnprintf(charCode, 0, CurrentCharCode(), CurrentWideCharCode(), buffer, kUnits, format, args) < 0)
        return -1;
    return DrawStringWithFont(x, y, reinterpret_cast<const char*>(buffer), color, DEFAULT_FONT_HANDLE, 0, 0);
}

// ---- measuring ----------------------------------------------------------------------

namespace {

// A length of 0 takes the whole text, cut to the cap when one is given.
// No text at all is left to the core, which still refuses a scale for a
// memory-image font before it finds nothing to measure.
int MeasuredLength(const char16_t* text, int length, int cap) {
    if (length != 0 || text == nullptr) return length;
    const int whole = WideStringLength(text);
    return cap >= 0 ? std::min(whole, cap) : whole;
}

int Measure(const char16_t* text, int length, int cap, int fontHandle, int vertical, int scaleOn, double scale) {
    FONT_HANDLE_DATA* font = GetFontHandleData(fontHandle);
    if (!font) return -1;
    return DrawCachedString(0, 0, 0, 0.0f, 0.0f, 1, scaleOn, scale, 1.0, 0, 0.0f, 0.0f, 0.0, text,
                            MeasuredLength(text, length, cap), 0, nullptr, nullptr, font, 0, vertical, nullptr);
}

}  // namespace

int MeasureStringWidthW(const char16_t* text, int length, int cap, int fontHandle, int verticalFlag) {
    return Measure(text, length, cap, fontHandle, verticalFlag, 0, 1.0);
}

int MeasureStringWidthExtendW(double scale, const char16_t* text, int length, int cap, int fontHandle,
                              int verticalFlag) {
    return Measure(text, length, cap, fontHandle, verticalFlag, 1, scale);
}

int MeasureStringWidth(const char* text, int length, int fontHandle, int verticalFlag) {
    const int handle = ResolveHandle(fontHandle);
    if (length < 0) {
        const WideText wide(text, handle);
        if (!wide.Ok()) return -1;
        return MeasureStringWidthW(wide.Text(), 0, -1, handle, verticalFlag);
    }
    const int charCode = GetFontHandleCharCode(handle);
    if (charCode < 0) return -1;
    const int unitSize = GetCharcodeUnitSize(charCode);
    const int whole = text ? CharcodeStrlen(charCode, text) : 0;
    if (unitSize <= 0 || whole < 0) return -1;
    // The first units with a terminator of eight zero units, which ends the
    // text in any char code.
    const std::size_t units = static_cast<std::size_t>(std::min(length, whole));
    const std::size_t bytes = (units + 8) * static_cast<std::size_t>(unitSize);
    alignas(4) char stack[512];
    char* copy = stack;
    if (bytes > sizeof stack) {
        copy = static_cast<char*>(VD_ALLOC(bytes));
        if (!copy) return -1;
    }
    if (units) std::memcpy(copy, text, units * static_cast<std::size_t>(unitSize));
    std::memset(copy + units * static_cast<std::size_t>(unitSize), 0, 8 * static_cast<std::size_t>(unitSize));
    int result;
    {
        // The copy holds the units asked for already; a cap of the same
        // count would cut the converted text wherever a unit became two
        // (a four-byte code's character beyond U+FFFF).
        const WideText wide(copy, handle);
        result = wide.Ok() ? MeasureStringWidthW(wide.Text(), 0, -1, handle, verticalFlag) : -1;
    }
    if (copy != stack) VD_FREE(copy);
    return result;
}

int MeasureStringWidthDefaultFont(const char* text, int length, int verticalFlag) {
    return MeasureStringWidth(text, length, DEFAULT_FONT_HANDLE, verticalFlag);
}

}  // namespace VuDav
