/*
 * Keeps window and screen device contexts, brushes, pens and stock fonts in one handle table under
 * the window module's Lock(). DeleteDC, DeleteObject and SelectObject first hand memory DCs, DIB
 * sections and created fonts to their own services. GetDC and BeginPaint open a context, and
 * drawing (FillRect and the DIB calls) writes into the window's 32-bit surface and marks the
 * context drawn. ReleaseDC and EndPaint present the window only when something was drawn, then
 * drop the context. StretchDIBits and SetDIBitsToDevice read 16-, 24- or 32-bit DIBs through
 * DibView and map each axis with MapAxis, taking the nearest source pixel.
 */
#include "host/gdi/gdi.h"

#include "host/gdi/dib_section_internal.h"
#include "host/font/font_objects.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>
#include <map>
#include <string_view>

#include "host/kernel/object.h"
#include "host/window/window.h"
#include "host/window/window_records.h"

namespace host {

using namespace window_records;

namespace {

struct DeviceContext {
    HWND window;  // null: the screen
    // Recorded by SelectObject and returned by the next selection. FillRect takes its brush as an
    // argument and does not read this one.
    HGDIOBJ brush;
    // Set by any drawing, and read by Release to decide whether to present.
    bool drawn = false;
    int display = -1;  // a display's own context (CreateDCW): its index
};

struct GdiObject {
    enum Kind { Brush, Pen, Font } kind;
    COLORREF color;
    bool null;  // the null brush or pen draws nothing
    // DeleteObject reports success for stock objects but does not erase them.
    bool stock;
};

struct GdiState {
    std::map<std::uintptr_t, DeviceContext> dcs;
    std::map<std::uintptr_t, GdiObject> objects;
    std::uintptr_t nextDc = 0x00400010;
    std::uintptr_t nextObject = 0x00500100;
};

constexpr std::uintptr_t kStockBase = 0x00500000;

GdiState& G() {
    static GdiState* g = [] {
        auto* s = new GdiState;
        // Entry i is stored at kStockBase+i, following the GDI stock indices: five brushes from
        // white to black, the null brush, white and black pens, and the null pen.
        // GetStockObject(index) is therefore just kStockBase+index.
        const GdiObject stock[] = {
            {GdiObject::Brush, RGB(255, 255, 255), false, true}, {GdiObject::Brush, RGB(192, 192, 192), false, true},
            {GdiObject::Brush, RGB(128, 128, 128), false, true}, {GdiObject::Brush, RGB(64, 64, 64), false, true},
            {GdiObject::Brush, RGB(0, 0, 0), false, true},       {GdiObject::Brush, 0, true, true},
            {GdiObject::Pen, RGB(255, 255, 255), false, true},   {GdiObject::Pen, RGB(0, 0, 0), false, true},
            {GdiObject::Pen, 0, true, true},
        };
        for (std::size_t i = 0; i < std::size(stock); ++i) s->objects[kStockBase + i] = stock[i];
        // Stock fonts carry no colour; SelectObject recognises them by kind and passes them to
        // SelectStockFont.
        for (int font : {10, 11, 12, 13, 14, 16, 17}) s->objects[kStockBase + font] = {GdiObject::Font, 0, false, true};
        return s;
    }();
    return *g;
}

HDC NewDc(HWND window) {
    std::lock_guard lock(Lock());
    const std::uintptr_t h = G().nextDc;
    G().nextDc += 4;
    // Every new context starts with the white stock brush selected.
    G().dcs[h] = DeviceContext{window, reinterpret_cast<HGDIOBJ>(kStockBase + WHITE_BRUSH)};
    return reinterpret_cast<HDC>(h);
}

// The caller must hold Lock().
DeviceContext* FindDc(HDC dc) {
    const auto it = G().dcs.find(reinterpret_cast<std::uintptr_t>(dc));
    return it == G().dcs.end() ? nullptr : &it->second;
}

// Shows what was drawn and forgets the context.
BOOL Release(HWND window, HDC dc) {
    std::shared_ptr<Window> w;
    bool drawn;
    {
        std::lock_guard lock(Lock());
        const DeviceContext* d = FindDc(dc);
        // A context can only be released for the window it was taken for.
        if (!d || d->window != window) return FALSE;
        // Read before the entry is erased, because d points into the map.
        drawn = d->drawn;
        G().dcs.erase(reinterpret_cast<std::uintptr_t>(dc));
        w = Find(window);
        if (w && drawn) Present(*w);
    }
    return TRUE;
}

void Fill(Window& w, RECT r, COLORREF color) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, w.surfaceWidth);
    r.bottom = std::min<LONG>(r.bottom, w.surfaceHeight);
    // Turns COLORREF 0x00BBGGRR into the surface's opaque 0xAARRGGBB, so RGB(255,0,0) = 0x0000FF
    // becomes 0xFFFF0000. An empty or inverted rectangle writes nothing, because fill_n does
    // nothing for counts of zero or less.
    const std::uint32_t pixel = 0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    for (LONG y = r.top; y < r.bottom; ++y)
        std::fill_n(w.surface.begin() + static_cast<std::ptrdiff_t>(y) * w.surfaceWidth + r.left, r.right - r.left, pixel);
}


// ---- device-independent bitmaps ----

// One colour channel of a DIB: where its bits are and how its values widen
// to 8 bits (rounded, so 31 of 5 bits is 255).
struct DibChannel {
    int shift = 0;
    std::uint32_t max = 0;
    std::vector<std::uint8_t> table;  // by channel value, when max fits 16 bits

    bool Set(std::uint32_t mask) {
        if (mask == 0) return false;
        shift = std::countr_zero(mask);
        max = mask >> shift;
        // max+1 must be a power of two. For mask 0x03E0, shift is 5 and max is 31, which passes;
        // 0x0500 would fail.
        if ((max & (max + 1)) != 0) return false;  // the bits must be contiguous
        table.clear();
        // Masks wider than 16 bits compute each value on demand instead of building a table.
        if (max <= 0xFFFF) {
            table.resize(max + 1);
            for (std::uint32_t c = 0; c <= max; ++c) table[c] = Widen(c);
        }
        return true;
    }
    std::uint8_t Widen(std::uint32_t c) const {
        // Rounds to the nearest value: 31 of 5 bits gives (7905+15)/31 = 255, and 16 gives 4095/31
        // = 132.
        return static_cast<std::uint8_t>((static_cast<std::uint64_t>(c) * 255 + max / 2) / max);
    }
    std::uint32_t Of(std::uint32_t pixel) const {
        const std::uint32_t c = (pixel >> shift) & max;
        return table.empty() ? Widen(c) : table[c];
    }
};

// A DIB as the drawing reads it: rows addressed top-down, only the rows the
// caller handed over readable.
struct DibView {
    const std::uint8_t* bits = nullptr;  // the first row handed over
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bpp = 0;
    std::int64_t pitch = 0;
    std::int64_t firstStored = 0;  // in memory order
    std::int64_t storedRows = 0;
    bool plain32 = false;  // 8-bit channels in the surface's own order
    DibChannel red, green, blue;

    // The row of a top-down row index, or null when the caller did not give it.
    const std::uint8_t* Row(std::int64_t y) const {
        if (y < 0 || y >= height) return nullptr;
        // With a bottom-up height of 10, firstStored 2 and storedRows 3, top-down row 7 is stored
        // row 2, which is the first row handed over. Row 0 is stored row 9, which was not handed
        // over and gives null.
        const std::int64_t stored = (topDown ? y : height - 1 - y) - firstStored;
        if (stored < 0 || stored >= storedRows) return nullptr;
        return bits + stored * pitch;
    }
    std::uint32_t Pixel(const std::uint8_t* row, std::int64_t x) const {
        std::uint32_t v = 0;
        if (bpp == 32) {
            std::memcpy(&v, row + x * 4, 4);
            if (plain32) return v | 0xFF000000u;
        } else if (bpp == 16) {
            std::uint16_t h;
            std::memcpy(&h, row + x * 2, 2);
            v = h;
        } else {
            const std::uint8_t* p = row + x * 3;
            // A 24-bit pixel is blue, green, red in memory, so red lands in bits 16..23, matching
            // the default mask.
            v = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
        }
        return 0xFF000000u | (red.Of(v) << 16) | (green.Of(v) << 8) | blue.Of(v);
    }
};

// Reads the header; false for what the drawing does not serve.
bool OpenDib(const BITMAPINFO* info, const void* bits, UINT usage, DibView& v) {
    if (!info || !bits || usage != DIB_RGB_COLORS) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
    v.bpp = h.biBitCount;
    if (v.bpp != 16 && v.bpp != 24 && v.bpp != 32) return false;
    std::uint32_t masks[3];
    // BI_BITFIELDS at 24 bits falls through to the final else and is refused.
    if (h.biCompression == BI_BITFIELDS && v.bpp != 24) {
        // The masks follow the 40-byte header (and sit at the same place in
        // the longer headers).
        std::memcpy(masks, reinterpret_cast<const std::uint8_t*>(info) + 40, sizeof masks);
    } else if (h.biCompression == BI_RGB) {
        if (v.bpp == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else {
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        }
    } else {
        return false;
    }
    // The masks of a 16-bit image must lie within its 16 bits.
    if (v.bpp == 16 && ((masks[0] | masks[1] | masks[2]) >> 16) != 0) return false;
    if (!v.red.Set(masks[0]) || !v.green.Set(masks[1]) || !v.blue.Set(masks[2])) return false;
    // A 32-bit image with the default masks is read directly in Pixel and copied row by row in
    // DrawDib.
    v.plain32 = v.bpp == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    v.bits = static_cast<const std::uint8_t*>(bits);
    v.width = h.biWidth;
    v.topDown = h.biHeight < 0;
    v.height = v.topDown ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
    v.pitch = (v.width * v.bpp + 31) / 32 * 4;
    v.firstStored = 0;
    // The whole image counts as handed over; SetDIBitsToDevice narrows this afterwards.
    v.storedRows = v.height;
    return true;
}

// One axis of a stretch: the visible destination cells and, for each, its
// source index (-1: outside the source image).
std::vector<std::int64_t> MapAxis(std::int64_t dest, std::int64_t destSize, std::int64_t src, std::int64_t srcSize,
                                  std::int64_t limit, std::int64_t imageSize, std::int64_t& first) {
    // A negative size means the rectangle extends to the left of, or above, its origin. Exactly
    // one negative size mirrors the axis.
    const bool flip = (destSize < 0) != (srcSize < 0);
    if (destSize < 0) dest += destSize, destSize = -destSize;
    if (srcSize < 0) src += srcSize, srcSize = -srcSize;
    first = std::max<std::int64_t>(dest, 0);
    // The destination is clipped to [0, limit), and `first` is the first visible cell.
    const std::int64_t end = std::min(dest + destSize, limit);
    std::vector<std::int64_t> map;
    if (end <= first) return map;
    map.resize(static_cast<std::size_t>(end - first));
    for (std::int64_t d = first; d < end; ++d) {
        // Samples at the centre of each destination cell. With destSize 4 and srcSize 2, the
        // offsets 0..3 give 2/8, 6/8, 10/8 and 14/8, so k is 0, 0, 1, 1.
        std::int64_t k = ((d - dest) * 2 + 1) * srcSize / (destSize * 2);
        if (flip) k = srcSize - 1 - k;
        const std::int64_t s = src + k;
        // Cells whose source falls outside the image get -1 and are skipped when drawing.
        map[static_cast<std::size_t>(d - first)] = s >= 0 && s < imageSize ? s : -1;
    }
    return map;
}

// Draws the DIB into the context's window; the number of source rows, 0 on
// failure.
int DrawDib(HDC dc, std::int64_t xDest, std::int64_t yDest, std::int64_t destWidth, std::int64_t destHeight,
            std::int64_t xSrc, std::int64_t ySrc, std::int64_t srcWidth, std::int64_t srcHeight, const DibView& v) {
    if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return 0;
    std::lock_guard lock(Lock());
    DeviceContext* d = FindDc(dc);
    // Screen contexts, which have no window, draw nothing and return 0.
    if (!d || !d->window) return 0;
    const auto w = Find(d->window);
    if (!w) return 0;
    // The source's top in top-down rows: a bottom-up DIB counts y from its bottom.
    // (A mirrored source, negative height, ends at its y.)
    std::int64_t srcTop = ySrc;
    // For a bottom-up source with height 100, ySrc 0 and srcHeight 10, srcTop is 90. With
    // srcHeight -10, srcTop is 100, and MapAxis moves it back to 90 and mirrors it.
    if (!v.topDown) srcTop = srcHeight > 0 ? v.height - ySrc - srcHeight : v.height - ySrc;
    std::int64_t firstX, firstY;
    const auto xs = MapAxis(xDest, destWidth, xSrc, srcWidth, w->surfaceWidth, v.width, firstX);
    const auto ys = MapAxis(yDest, destHeight, srcTop, srcHeight, w->surfaceHeight, v.height, firstY);
    if (!xs.empty()) {
        // A plain 32-bit source drawn one to one (the software screen's
        // every present) is a run of neighbouring pixels: its rows are
        // copied whole, with the opaque alpha set.
        bool run = v.plain32 && xs[0] >= 0;
        // Consecutive values starting at an in-image index must all lie inside the image, because
        // MapAxis marks outside cells with -1.
        for (std::size_t i = 1; run && i < xs.size(); ++i) run = xs[i] == xs[0] + static_cast<std::int64_t>(i);
        // -2 never matches a row index or the -1 marker, so the first row is always drawn.
        std::int64_t lastRow = -2;
        std::uint32_t* lastOut = nullptr;
        for (std::size_t j = 0; j < ys.size(); ++j) {
            const std::uint8_t* row = ys[j] < 0 ? nullptr : v.Row(ys[j]);
            if (!row) continue;
            std::uint32_t* out = w->surface.data() + (firstY + static_cast<std::int64_t>(j)) * w->surfaceWidth + firstX;
            if (ys[j] == lastRow) {
                // Rows stretched from one source row are copies of the first.
                std::memcpy(out, lastOut, xs.size() * sizeof(std::uint32_t));
                continue;
            }
            if (run) {
                const std::uint8_t* from = row + xs[0] * 4;
                for (std::size_t i = 0; i < xs.size(); ++i) {
                    std::uint32_t pixel;
                    std::memcpy(&pixel, from + i * 4, 4);
                    out[i] = pixel | 0xFF000000u;
                }
            } else {
                for (std::size_t i = 0; i < xs.size(); ++i)
                    if (xs[i] >= 0) out[i] = v.Pixel(row, xs[i]);
            }
            lastRow = ys[j];
            lastOut = out;
        }
        // Set whenever some column is visible, even if no row could be read.
        d->drawn = true;
    }
    // The source height is returned whether or not rows were drawn.
    return static_cast<int>(srcHeight < 0 ? -srcHeight : srcHeight);
}

}  // namespace

HDC GetDC(HWND window) {
    // A null window asks for a screen context, with no window check.
    if (window && !Find(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return NewDc(window);
}

int ReleaseDC(HWND window, HDC dc) { return Release(window, dc); }

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    const auto w = Find(window);
    if (!w || !paint) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const HDC dc = NewDc(window);
    std::lock_guard lock(Lock());
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->fErase = TRUE;
    // The invalid rectangle when a paint is pending, and otherwise the whole client area in client
    // coordinates.
    paint->rcPaint = w->needsPaint ? w->invalid : RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    w->needsPaint = false;
    // The class background, as WM_ERASEBKGND's default does.
    if (w->cls->background) {
        const auto it = G().objects.find(reinterpret_cast<std::uintptr_t>(w->cls->background));
        // An unknown handle or the null brush leaves the background as it is.
        if (it != G().objects.end() && it->second.kind == GdiObject::Brush && !it->second.null) {
            Fill(*w, paint->rcPaint, it->second.color);
            FindDc(dc)->drawn = true;
        }
    }
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    return Release(window, paint->hdc);
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const void*) {
    // "DISPLAY" is the whole screen; a display's device name, given as the
    // driver or the device, is that display alone.
    const LPCWSTR name = device ? device : driver;
    int display = -1;
    // A missing name, or "DISPLAY", leaves display at -1, which means the whole screen.
    if (name && std::u16string_view(name) != u"DISPLAY") {
        display = DisplayIndexByName(name, Displays().size());
        if (display < 0) return nullptr;
    }
    const HDC dc = NewDc(nullptr);
    std::lock_guard lock(Lock());
    FindDc(dc)->display = display;
    return dc;
}

BOOL DeleteDC(HDC dc) {
    // Font state held for the DC is dropped before the DC itself is deleted.
    font_objects::ForgetDc(dc);
    if (dib_internal::IsMemoryDc(dc)) return dib_internal::DeleteMemoryDc(dc);
    std::lock_guard lock(Lock());
    return G().dcs.erase(reinterpret_cast<std::uintptr_t>(dc)) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC dc, int index) {
    HWND window = nullptr;
    int display = -1;
    {
        std::lock_guard lock(Lock());
        const DeviceContext* d = FindDc(dc);
        if (!d) return 0;
        window = d->window;
        display = d->display;
    }
    const auto displays = Displays();
    std::size_t i = 0;
    if (display >= 0 && static_cast<std::size_t>(display) < displays.size()) {
        i = static_cast<std::size_t>(display);
    } else {
        const HMONITOR m = window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                                  : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        // The monitor handle is turned into an index into Displays(), and a result out of range
        // falls back to the first display.
        i = reinterpret_cast<std::uintptr_t>(m) - 0x00300000;
        if (i >= displays.size()) i = 0;
    }
    const HostDisplay& d = displays[i];
    switch (index) {
    case HORZRES:
    case DESKTOPHORZRES: return d.bounds.right - d.bounds.left;
    case VERTRES:
    case DESKTOPVERTRES: return d.bounds.bottom - d.bounds.top;
    case BITSPIXEL: return d.bitsPerPixel;
    case PLANES: return 1;
    case LOGPIXELSX: return d.dpiX;
    case LOGPIXELSY: return d.dpiY;
    case VREFRESH: return d.refresh;
    // Indices not listed here give 0.
    default: return 0;
    }
}

HGDIOBJ GetStockObject(int index) {
    std::lock_guard lock(Lock());
    const std::uintptr_t h = kStockBase + static_cast<std::uintptr_t>(index);
    // Unused indices such as 9 and 15 have no entry and give null.
    if (index < 0 || !G().objects.count(h)) return nullptr;
    return reinterpret_cast<HGDIOBJ>(h);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    std::lock_guard lock(Lock());
    const std::uintptr_t h = G().nextObject;
    G().nextObject += 4;
    // The colour is kept to its low 24 bits.
    G().objects[h] = GdiObject{GdiObject::Brush, color & 0xFFFFFF, false, false};
    return reinterpret_cast<HBRUSH>(h);
}

BOOL DeleteObject(HGDIOBJ object) {
    // Sections and fonts are checked before this table, so their handles never reach the erase
    // below.
    if (dib_internal::IsDibSection(object)) return dib_internal::DeleteDibSection(object);
    if (font_objects::IsFont(object)) return font_objects::DeleteFont(object);
    std::lock_guard lock(Lock());
    const auto it = G().objects.find(reinterpret_cast<std::uintptr_t>(object));
    if (it == G().objects.end()) return FALSE;
    if (!it->second.stock) G().objects.erase(it);
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    const bool font = font_objects::IsFont(object);
    bool stockFont = false;
    bool knownDc = dib_internal::IsMemoryDc(dc);
    {
        std::lock_guard lock(Lock());
        const auto it = G().objects.find(reinterpret_cast<std::uintptr_t>(object));
        // Stock fonts live in this table, while created fonts are known to font_objects.
        stockFont = it != G().objects.end() && it->second.kind == GdiObject::Font;
        // Memory DCs are valid for font selection too, although they are not in this table.
        knownDc = knownDc || FindDc(dc) != nullptr;
    }
    if (font || stockFont) {
        if (!knownDc) return nullptr;
        return font ? font_objects::SelectFont(dc, object) : font_objects::SelectStockFont(dc);
    }
    if (dib_internal::IsMemoryDc(dc)) return dib_internal::SelectIntoMemoryDc(dc, object);
    std::lock_guard lock(Lock());
    DeviceContext* d = FindDc(dc);
    const auto it = G().objects.find(reinterpret_cast<std::uintptr_t>(object));
    if (!d || it == G().objects.end()) return nullptr;
    // Pens come back unchanged, and the context's brush stays as it was.
    if (it->second.kind != GdiObject::Brush) return object;  // pens and fonts are not drawn with yet
    const HGDIOBJ old = d->brush;
    d->brush = object;
    return old;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    std::lock_guard lock(Lock());
    DeviceContext* d = FindDc(dc);
    const auto it = G().objects.find(reinterpret_cast<std::uintptr_t>(brush));
    if (!d || it == G().objects.end() || it->second.kind != GdiObject::Brush) return 0;
    // The null brush and screen contexts report success without drawing.
    if (it->second.null || !d->window) return 1;
    const auto w = Find(d->window);
    if (!w) return 0;
    Fill(*w, *rect, it->second.color);
    d->drawn = true;
    return 1;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    DibView v;
    // Only the plain copy raster operation is supported.
    if (rop != SRCCOPY || !OpenDib(info, bits, usage, v)) return 0;
    return DrawDib(dc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, v);
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    if (dib_internal::IsMemoryDc(dc))
        return dib_internal::SetDIBitsToMemoryDc(dc, xDest, yDest, width, height, xSrc, ySrc, startScan, lines, bits,
                                                 info, usage);
    DibView v;
    if (!OpenDib(info, bits, usage, v) || lines == 0) return 0;
    // Only scans startScan to startScan+lines-1, in memory order, can be read. Row then returns
    // null for the others, and they are left undrawn.
    v.firstStored = startScan;
    v.storedRows = lines;
    // Sizes are clamped to the int range so they fit DrawDib's signed arithmetic.
    const std::int64_t w = static_cast<std::int64_t>(std::min<DWORD>(width, 0x7FFFFFFF));
    const std::int64_t h = static_cast<std::int64_t>(std::min<DWORD>(height, 0x7FFFFFFF));
    // Any success reports the number of lines handed over, not the number of rows actually drawn.
    return DrawDib(dc, xDest, yDest, w, h, xSrc, ySrc, w, h, v) ? static_cast<int>(lines) : 0;
}

std::uint32_t WindowSurfacePixel(HWND window, int x, int y) {
    std::lock_guard lock(Lock());
    const auto w = Find(window);
    if (!w || x < 0 || y < 0 || x >= w->surfaceWidth || y >= w->surfaceHeight) return 0;
    // The surface is brought up to date before it is read. Coordinates outside it give 0.
    Settle(*w);
    return w->surface[static_cast<std::size_t>(y) * static_cast<std::size_t>(w->surfaceWidth) + static_cast<std::size_t>(x)];
}

}  // namespace host
