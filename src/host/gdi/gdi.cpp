#include "host/gdi/gdi.h"

#include "host/gdi/dib_section_internal.h"
#include "host/font/font_internal.h"

#include <algorithm>
#include <map>

#include "host/kernel/object.h"
#include "host/window/window.h"
#include "host/window/window_internal.h"

namespace host {

using namespace window_internal;

namespace {

struct DeviceContext {
    HWND window;  // null: the screen
    HGDIOBJ brush;
    bool drawn = false;
};

struct GdiObject {
    enum Kind { Brush, Pen, Font } kind;
    COLORREF color;
    bool null;  // the null brush or pen draws nothing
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
        const GdiObject stock[] = {
            {GdiObject::Brush, RGB(255, 255, 255), false, true}, {GdiObject::Brush, RGB(192, 192, 192), false, true},
            {GdiObject::Brush, RGB(128, 128, 128), false, true}, {GdiObject::Brush, RGB(64, 64, 64), false, true},
            {GdiObject::Brush, RGB(0, 0, 0), false, true},       {GdiObject::Brush, 0, true, true},
            {GdiObject::Pen, RGB(255, 255, 255), false, true},   {GdiObject::Pen, RGB(0, 0, 0), false, true},
            {GdiObject::Pen, 0, true, true},
        };
        for (std::size_t i = 0; i < std::size(stock); ++i) s->objects[kStockBase + i] = stock[i];
        for (int font : {10, 11, 12, 13, 14, 16, 17}) s->objects[kStockBase + font] = {GdiObject::Font, 0, false, true};
        return s;
    }();
    return *g;
}

HDC NewDc(HWND window) {
    std::lock_guard lock(Lock());
    const std::uintptr_t h = G().nextDc;
    G().nextDc += 4;
    G().dcs[h] = DeviceContext{window, reinterpret_cast<HGDIOBJ>(kStockBase + WHITE_BRUSH)};
    return reinterpret_cast<HDC>(h);
}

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
        if (!d || d->window != window) return FALSE;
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
    const std::uint32_t pixel = 0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    for (LONG y = r.top; y < r.bottom; ++y)
        std::fill_n(w.surface.begin() + static_cast<std::ptrdiff_t>(y) * w.surfaceWidth + r.left, r.right - r.left, pixel);
}

}  // namespace

HDC GetDC(HWND window) {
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
    paint->rcPaint = w->needsPaint ? w->invalid : RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    w->needsPaint = false;
    // The class background, as WM_ERASEBKGND's default does.
    if (w->cls->background) {
        const auto it = G().objects.find(reinterpret_cast<std::uintptr_t>(w->cls->background));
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

HDC CreateDCW(LPCWSTR, LPCWSTR, LPCWSTR, const void*) { return NewDc(nullptr); }

BOOL DeleteDC(HDC dc) {
    font_internal::ForgetDc(dc);
    if (dib_internal::IsMemoryDc(dc)) return dib_internal::DeleteMemoryDc(dc);
    std::lock_guard lock(Lock());
    return G().dcs.erase(reinterpret_cast<std::uintptr_t>(dc)) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC dc, int index) {
    HWND window = nullptr;
    {
        std::lock_guard lock(Lock());
        const DeviceContext* d = FindDc(dc);
        if (!d) return 0;
        window = d->window;
    }
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const HMONITOR m = window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    GetMonitorInfoW(m, &info);
    UINT dpiX = 96, dpiY = 96;
    GetDpiForMonitor(m, MDT_EFFECTIVE_DPI, &dpiX, &dpiY);
    const auto displays = Displays();
    const std::size_t i = reinterpret_cast<std::uintptr_t>(m) - 0x00300000;
    switch (index) {
    case HORZRES:
    case DESKTOPHORZRES: return info.rcMonitor.right - info.rcMonitor.left;
    case VERTRES:
    case DESKTOPVERTRES: return info.rcMonitor.bottom - info.rcMonitor.top;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case LOGPIXELSX: return static_cast<int>(dpiX);
    case LOGPIXELSY: return static_cast<int>(dpiY);
    case VREFRESH: return i < displays.size() ? displays[i].refresh : 60;
    default: return 0;
    }
}

HGDIOBJ GetStockObject(int index) {
    std::lock_guard lock(Lock());
    const std::uintptr_t h = kStockBase + static_cast<std::uintptr_t>(index);
    if (index < 0 || !G().objects.count(h)) return nullptr;
    return reinterpret_cast<HGDIOBJ>(h);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    std::lock_guard lock(Lock());
    const std::uintptr_t h = G().nextObject;
    G().nextObject += 4;
    G().objects[h] = GdiObject{GdiObject::Brush, color & 0xFFFFFF, false, false};
    return reinterpret_cast<HBRUSH>(h);
}

BOOL DeleteObject(HGDIOBJ object) {
    if (dib_internal::IsDibSection(object)) return dib_internal::DeleteDibSection(object);
    if (font_internal::IsFont(object)) return font_internal::DeleteFont(object);
    std::lock_guard lock(Lock());
    const auto it = G().objects.find(reinterpret_cast<std::uintptr_t>(object));
    if (it == G().objects.end()) return FALSE;
    if (!it->second.stock) G().objects.erase(it);
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    const bool font = font_internal::IsFont(object);
    bool stockFont = false;
    bool knownDc = dib_internal::IsMemoryDc(dc);
    {
        std::lock_guard lock(Lock());
        const auto it = G().objects.find(reinterpret_cast<std::uintptr_t>(object));
        stockFont = it != G().objects.end() && it->second.kind == GdiObject::Font;
        knownDc = knownDc || FindDc(dc) != nullptr;
    }
    if (font || stockFont) {
        if (!knownDc) return nullptr;
        return font ? font_internal::SelectFont(dc, object) : font_internal::SelectStockFont(dc);
    }
    if (dib_internal::IsMemoryDc(dc)) return dib_internal::SelectIntoMemoryDc(dc, object);
    std::lock_guard lock(Lock());
    DeviceContext* d = FindDc(dc);
    const auto it = G().objects.find(reinterpret_cast<std::uintptr_t>(object));
    if (!d || it == G().objects.end()) return nullptr;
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
    if (it->second.null || !d->window) return 1;
    const auto w = Find(d->window);
    if (!w) return 0;
    Fill(*w, *rect, it->second.color);
    d->drawn = true;
    return 1;
}

std::uint32_t WindowSurfacePixel(HWND window, int x, int y) {
    std::lock_guard lock(Lock());
    const auto w = Find(window);
    if (!w || x < 0 || y < 0 || x >= w->surfaceWidth || y >= w->surfaceHeight) return 0;
    return w->surface[static_cast<std::size_t>(y) * static_cast<std::size_t>(w->surfaceWidth) + static_cast<std::size_t>(x)];
}

}  // namespace host
