/*
 * Implements the modeless text dialogs by keeping each dialog's state in a global map keyed by its
 * window handle. A recursive mutex guards that map, the control counter and the focus. Controls
 * are not windows: each gets an invented handle from a counter, and FindControl finds it again by
 * scanning every dialog. CreateTextDialogW turns template dialog units into pixels from the font's
 * metrics, builds the controls and sets their text, which splits a text view into measured lines.
 * It then creates the window, registers it and sends WM_INITDIALOG. DialogWindowProc routes paint,
 * mouse, wheel and key messages to the drawing and scrolling helpers, passes the rest to the
 * dialog procedure, and drops the map entry on WM_NCDESTROY; the public calls change the same
 * Control records that Paint reads.
 */
#include "host/window/text_dialog.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/font/font.h"
#include "host/gdi/dib_section.h"
#include "host/gdi/gdi.h"
#include "host/window/window.h"

namespace host {

namespace {

// Virtual-key codes that Key matches for Space and for the paging and arrow keys.
constexpr BYTE kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25,
               kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
// ViewText always takes this width off the right and the bottom of a text view, even when all the
// text fits.
constexpr int kScrollBar = 17;  // pixels at 96 dots per inch
// Lines moved per wheel notch: a delta of -240 gives -(-240)*3/120 = 6 lines down, and a delta of
// +120 gives 3 lines up.
constexpr int kWheelLines = 3;
// Control handles are kControlBase + kControlStep * n for a global counter n, so the first is
// 0x40000000 and the next 0x40000004; they are only keys that FindControl matches.
constexpr std::uintptr_t kControlBase = 0x40000000;
constexpr std::uintptr_t kControlStep = 4;
// Every dialog window is created with this class, which RegisterDialogClass registers.
constexpr char16_t kClassName[] = u"#32770";

// COLORREF values; Canvas::Fill unpacks each into blue, green and red bytes in that order for the
// 24-bit DIB.
constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kViewBack = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kEdge = RGB(160, 160, 160);
constexpr COLORREF kTrack = RGB(232, 232, 232);
constexpr COLORREF kThumb = RGB(192, 192, 192);
constexpr COLORREF kButtonFace = RGB(225, 225, 225);
constexpr COLORREF kButtonFrame = RGB(173, 173, 173);
constexpr COLORREF kFocusFrame = RGB(0, 120, 215);

// One control of a dialog, kept as a plain record rather than a window.
struct Control {
    int id = 0;
    DialogControlKind kind = DialogControlKind::Static;
    HWND handle = nullptr;
    // Converted from dialog units by CreateTextDialogW; hit tests and drawing both use it.
    RECT rect{};  // client pixels
    std::u16string text;
    // Text views.
    std::vector<std::u16string> lines;
    // Pixel width of each entry of `lines`, same index, measured once in SetText; LongestLine
    // takes the horizontal scroll range from it.
    std::vector<int> widths;
    // Clamp keeps this between 0 and the line count less the visible lines.
    int first = 0;  // first line shown
    // Clamp keeps this between 0 and the longest line plus 4 less the inner width.
    int across = 0;  // pixels scrolled across
    // Cleared by WM_SETREDRAW with a zero wParam; while false, Repaint does not invalidate.
    bool redraw = true;
};

// State of one dialog, shared through g_dialogs; it owns the font and the measuring DC and frees
// them in its destructor.
struct Dialog {
    HWND handle = nullptr;
    HWND owner = nullptr;
    DLGPROC proc = nullptr;
    HFONT font = nullptr;
    // Memory DC with the dialog font selected, so TextWidth and WrapText measure in that font.
    HDC measure = nullptr;
    // These three defaults stay when the font's metrics cannot be read.
    int lineHeight = 13;
    int ascent = 11;
    int averageWidth = 6;
    // Client size in pixels; Paint makes its canvas this size.
    int width = 0, height = 0;
    std::vector<Control> controls;
    // Index into `controls`, or -1 for none.
    int focus = -1;
    // Index of the button held down by the mouse, or -1; Paint draws it in the track colour.
    int pressed = -1;
    // Runs when the last shared_ptr goes, which can be after the map entry is erased while a
    // handler still holds one.
    ~Dialog() {
        if (measure) DeleteDC(measure);
        if (font) DeleteObject(font);
    }
};

// Guards g_dialogs, g_nextControl and g_focus; a Dialog's own fields are read and changed without
// it.
std::recursive_mutex g_lock;
std::map<std::uintptr_t, std::shared_ptr<Dialog>> g_dialogs;
// Never reset, so no control handle is handed out twice.
std::uintptr_t g_nextControl = 0;
// Whatever SetFocus last stored; WM_NCDESTROY clears it when it names the dying dialog or one of
// its controls.
HWND g_focus = nullptr;

// Returns a shared_ptr so the dialog stays alive after the lock is released, even if WM_NCDESTROY
// erases it meanwhile.
std::shared_ptr<Dialog> FindDialog(HWND dialog) {
    std::lock_guard lock(g_lock);
    const auto it = g_dialogs.find(reinterpret_cast<std::uintptr_t>(dialog));
    return it == g_dialogs.end() ? nullptr : it->second;
}

// The dialog and index of a control handle.
std::shared_ptr<Dialog> FindControl(HWND control, int* index) {
    // Linear search over every control of every dialog; `*index` is left untouched when nothing
    // matches.
    std::lock_guard lock(g_lock);
    for (auto& [key, d] : g_dialogs)
        for (std::size_t i = 0; i < d->controls.size(); ++i)
            if (d->controls[i].handle == control) {
                *index = static_cast<int>(i);
                return d;
            }
    return nullptr;
}

// The first control with this id, so a duplicate id reaches only the earlier one.
Control* ControlById(Dialog& d, int id) {
    for (Control& c : d.controls)
        if (c.id == id) return &c;
    return nullptr;
}

// 0 for empty text, no measuring DC or a failed measurement.
int TextWidth(Dialog& d, const std::u16string& text) {
    if (text.empty() || !d.measure) return 0;
    SIZE size{};
    if (!GetTextExtentPoint32W(d.measure, text.c_str(), static_cast<int>(text.size()), &size)) return 0;
    return size.cx;
}

// The area inside the view's edge, less its scroll bars.
RECT ViewText(const Control& c) {
    // Insets the rectangle by one pixel of edge and a scroll bar; std::max keeps the size
    // non-negative. Example: rect {10,10,110,60} gives {11,11,92,42}.
    return RECT{c.rect.left + 1, c.rect.top + 1, std::max(c.rect.left + 1, c.rect.right - 1 - kScrollBar),
                std::max(c.rect.top + 1, c.rect.bottom - 1 - kScrollBar)};
}

// Whole lines only, at least 1: an inner height of 31 with lineHeight 13 gives 2.
int VisibleLines(const Dialog& d, const Control& c) {
    const RECT r = ViewText(c);
    return std::max(1, (r.bottom - r.top) / std::max(1, d.lineHeight));
}

int LongestLine(const Control& c) {
    int w = 0;
    for (int x : c.widths) w = std::max(w, x);
    return w;
}

// Limits `first` so that the last page is still full: with 50 lines and 10 visible, `first` stays
// within 0..40.
void Clamp(const Dialog& d, Control& c) {
    const int lastFirst = std::max(0, static_cast<int>(c.lines.size()) - VisibleLines(d, c));
    c.first = std::clamp(c.first, 0, lastFirst);
    const RECT r = ViewText(c);
    // Two pixels of margin at the left, as a text view has.
    c.across = std::clamp(c.across, 0, std::max(0, LongestLine(c) + 4 - static_cast<int>(r.right - r.left)));
}

// Invalidates the whole client area without erasing, since Paint covers all of it.
void Repaint(Dialog& d, const Control& c) {
    if (c.redraw) InvalidateRect(d.handle, nullptr, FALSE);
}

// Stores the text as given. A text view also splits it into lines, measures them and scrolls back
// to the top left; statics wrap only when painted.
void SetText(Dialog& d, Control& c, const std::u16string& text) {
    c.text = text;
    if (c.kind == DialogControlKind::TextView) {
        c.lines.assign(1, std::u16string());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t u = text[i];
            // The CR of a CRLF pair is skipped and the LF then breaks the line; a lone CR falls
            // under u < 0x20 and becomes a space, so "a\r\nb\tc" gives "a" and "b c".
            if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
            if (u == u'\n') {
                c.lines.emplace_back();
                continue;
            }
            c.lines.back().push_back(u == u'\t' || u < 0x20 ? u' ' : u);
        }
        c.widths.clear();
        for (const auto& line : c.lines) c.widths.push_back(TextWidth(d, line));
        c.first = 0;
        c.across = 0;
        Clamp(d, c);
    }
    Repaint(d, c);
}

// Adds the deltas and then clamps, so a large step such as End's line count lands on the last
// page.
void Scroll(Dialog& d, Control& c, int across, int down) {
    c.across += across;
    c.first += down;
    Clamp(d, c);
    Repaint(d, c);
}

// --- Drawing into a 24-bit top-down canvas ---

struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    BYTE* bits = nullptr;
    int width = 0, height = 0, stride = 0;
    // Sizes are raised to at least 1; the negative biHeight makes the rows top-down, so row 0 is
    // the top of the canvas.
    Canvas(int w, int h, HFONT font) : width(std::max(1, w)), height(std::max(1, h)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0) : nullptr;
        // On failure `bits` stays null and Ok() is false; each caller checks Ok() before drawing.
        if (!bitmap) return;
        bits = static_cast<BYTE*>(p);
        // Rows are padded to 4 bytes: a width of 5 needs 15 bytes and gets a stride of 16.
        stride = (width * 3 + 3) & ~3;
        // Selecting the bitmap makes GDI text land in `bits`; the transparent mode keeps the fill
        // behind the text.
        SelectObject(dc, bitmap);
        if (font) SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
    }
    ~Canvas() {
        // The DC is deleted first, which releases the bitmap selected into it before that bitmap
        // is deleted.
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
    }
    bool Ok() const { return bits != nullptr; }
    // Clips to the canvas and writes the bytes directly instead of going through GDI.
    void Fill(RECT r, COLORREF colour) {
        r.left = std::max<LONG>(r.left, 0), r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, width), r.bottom = std::min<LONG>(r.bottom, height);
        for (LONG y = r.top; y < r.bottom; ++y) {
            BYTE* row = bits + static_cast<std::ptrdiff_t>(y) * stride;
            for (LONG x = r.left; x < r.right; ++x) {
                row[x * 3] = static_cast<BYTE>((colour >> 16) & 0xFF);
                row[x * 3 + 1] = static_cast<BYTE>((colour >> 8) & 0xFF);
                row[x * 3 + 2] = static_cast<BYTE>(colour & 0xFF);
            }
        }
    }
    // A one-pixel outline just inside r.
    void Frame(const RECT& r, COLORREF colour) {
        Fill({r.left, r.top, r.right, r.top + 1}, colour);
        Fill({r.left, r.bottom - 1, r.right, r.bottom}, colour);
        Fill({r.left, r.top, r.left + 1, r.bottom}, colour);
        Fill({r.right - 1, r.top, r.right, r.bottom}, colour);
    }
    void Text(int x, int y, const std::u16string& text, COLORREF colour) {
        if (text.empty()) return;
        SetTextColor(dc, colour);
        TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    }
    // Copies another canvas's pixels to (x, y).
    void Put(const Canvas& from, int x, int y) {
        for (int row = 0; row < from.height; ++row) {
            const int ty = y + row;
            if (ty < 0 || ty >= height) continue;
            for (int col = 0; col < from.width; ++col) {
                const int tx = x + col;
                if (tx < 0 || tx >= width) continue;
                std::copy_n(from.bits + static_cast<std::ptrdiff_t>(row) * from.stride + col * 3, 3,
                            bits + static_cast<std::ptrdiff_t>(ty) * stride + tx * 3);
            }
        }
    }
};

// A scroll bar's track and thumb: `total` units of which `shown` show from `at`.
void DrawBar(Canvas& canvas, RECT track, bool vertical, int total, int shown, int at) {
    canvas.Fill(track, kTrack);
    if (total <= shown || total <= 0) return;
    const int length = vertical ? track.bottom - track.top : track.right - track.left;
    const int thumb = std::max(8, length * shown / total);
    const int start = (length - thumb) * at / std::max(1, total - shown);
    if (vertical) canvas.Fill({track.left + 2, track.top + start, track.right - 2, track.top + start + thumb}, kThumb);
    else canvas.Fill({track.left + start, track.top + 2, track.left + start + thumb, track.bottom - 2}, kThumb);
}

// Text goes into its own canvas the size of the inner area, so lines are cut at the edge and never
// reach the scroll bars. `shown` + 1 lines are drawn so a partly visible last line shows. The
// horizontal bar uses the same range of the longest line plus 4 as Clamp, and the corner between
// the two bars gets the face colour.
void DrawView(Dialog& d, Canvas& canvas, const Control& c) {
    canvas.Frame(c.rect, kEdge);
    const RECT inner = ViewText(c);
    Canvas text(inner.right - inner.left, inner.bottom - inner.top, d.font);
    if (!text.Ok()) return;
    text.Fill({0, 0, text.width, text.height}, kViewBack);
    const int shown = VisibleLines(d, c);
    for (int i = 0; i <= shown && c.first + i < static_cast<int>(c.lines.size()); ++i)
        text.Text(2 - c.across, i * d.lineHeight, c.lines[static_cast<std::size_t>(c.first + i)], kInk);
    canvas.Put(text, inner.left, inner.top);
    DrawBar(canvas, {inner.right, inner.top, c.rect.right - 1, inner.bottom}, true, static_cast<int>(c.lines.size()),
            shown, c.first);
    DrawBar(canvas, {inner.left, inner.bottom, inner.right, c.rect.bottom - 1}, false, LongestLine(c) + 4,
            inner.right - inner.left, c.across);
    canvas.Fill({inner.right, inner.bottom, c.rect.right - 1, c.rect.bottom - 1}, kFace);
}

// The lines a static text shows in `width` pixels: a line that does not fit
// breaks after its last space, or, with none (Japanese text), before the
// character that would cross the edge.
std::vector<std::u16string> WrapText(Dialog& d, const std::u16string& text, int width) {
    std::vector<std::u16string> lines(1);
    for (std::size_t i = 0; i < text.size();) {
        const bool pair = (text[i] & 0xFC00) == 0xD800 && i + 1 < text.size() && (text[i + 1] & 0xFC00) == 0xDC00;
        const std::u16string unit = text.substr(i, pair ? 2 : 1);
        i += unit.size();
        if (unit == u"\n") {
            lines.emplace_back();
            continue;
        }
        if (unit == u"\r") continue;
        std::u16string& line = lines.back();
        if (line.empty() || TextWidth(d, line + unit) <= width) {
            line += unit;
            continue;
        }
        const std::size_t space = line.find_last_of(u' ');
        if (space != std::u16string::npos && space > 0 && unit != u" ") {
            std::u16string rest = line.substr(space + 1) + unit;
            line.resize(space);
            lines.push_back(std::move(rest));
        } else {
            lines.push_back(unit == u" " ? std::u16string() : unit);
        }
    }
    return lines;
}

// A static text in its sunken edge, wrapped to its width and cut at its
// edge, so a long text never runs under the control beside it.
void DrawStatic(Dialog& d, Canvas& canvas, const Control& c) {
    // Sunken: dark above and at the left, light below and at the right.
    canvas.Fill({c.rect.left, c.rect.top, c.rect.right, c.rect.top + 1}, kEdge);
    canvas.Fill({c.rect.left, c.rect.top, c.rect.left + 1, c.rect.bottom}, kEdge);
    canvas.Fill({c.rect.left, c.rect.bottom - 1, c.rect.right, c.rect.bottom}, kViewBack);
    canvas.Fill({c.rect.right - 1, c.rect.top, c.rect.right, c.rect.bottom}, kViewBack);
    // The area inside the one-pixel edge on each side.
    const int width = static_cast<int>(c.rect.right - c.rect.left) - 2;
    const int height = static_cast<int>(c.rect.bottom - c.rect.top) - 2;
    if (width <= 0 || height <= 0 || c.text.empty()) return;
    Canvas inner(width, height, d.font);
    if (!inner.Ok()) return;
    inner.Fill({0, 0, width, height}, kFace);
    const std::vector<std::u16string> lines = WrapText(d, c.text, width);
    // Only lines that start within the height are drawn; the last of them may be cut by the inner
    // canvas.
    for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) * d.lineHeight < height; ++i)
        inner.Text(0, static_cast<int>(i) * d.lineHeight, lines[i], kInk);
    canvas.Put(inner, c.rect.left + 1, c.rect.top + 1);
}

// Redraws the whole client area whatever ps.rcPaint holds, through one canvas, and copies it to
// the device in one call; EndPaint is reached once BeginPaint gave a DC.
void Paint(Dialog& d) {
    PAINTSTRUCT ps{};
    const HDC dc = BeginPaint(d.handle, &ps);
    if (!dc) return;
    Canvas canvas(d.width, d.height, d.font);
    if (canvas.Ok()) {
        canvas.Fill({0, 0, canvas.width, canvas.height}, kFace);
        for (std::size_t i = 0; i < d.controls.size(); ++i) {
            const Control& c = d.controls[i];
            switch (c.kind) {
            case DialogControlKind::TextView: DrawView(d, canvas, c); break;
            case DialogControlKind::Static: DrawStatic(d, canvas, c); break;
            // Pressed buttons fill with the track colour and the focused one gets the blue frame;
            // the text is centred across by its measured width and down by the line height.
            case DialogControlKind::Button: {
                const bool focused = d.focus == static_cast<int>(i);
                canvas.Fill(c.rect, d.pressed == static_cast<int>(i) ? kTrack : kButtonFace);
                canvas.Frame(c.rect, focused ? kFocusFrame : kButtonFrame);
                const int w = TextWidth(d, c.text);
                canvas.Text(c.rect.left + (c.rect.right - c.rect.left - w) / 2,
                            c.rect.top + (c.rect.bottom - c.rect.top - d.lineHeight) / 2, c.text, kInk);
                break;
            }
            }
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = canvas.width;
        // Negative height, to match the canvas's top-down rows.
        info.bmiHeader.biHeight = -canvas.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(canvas.width), static_cast<DWORD>(canvas.height), 0, 0, 0,
                          static_cast<UINT>(canvas.height), canvas.bits, &info, DIB_RGB_COLORS);
    }
    EndPaint(d.handle, &ps);
}

// Half-open: the right and bottom edges are outside.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Calls the procedure directly, as the system's WM_COMMAND: id in the low word, BN_CLICKED in the
// high word, control handle in lParam.
void Click(Dialog& d, int index) {
    const Control& c = d.controls[static_cast<std::size_t>(index)];
    if (d.proc) d.proc(d.handle, WM_COMMAND, MAKEWPARAM(c.id, static_cast<int>(BN_CLICKED)),
                       reinterpret_cast<LPARAM>(c.handle));
}

// Only the first text view gets the keys and the wheel, wherever the focus is.
Control* FirstView(Dialog& d) {
    for (Control& c : d.controls)
        if (c.kind == DialogControlKind::TextView) return &c;
    return nullptr;
}

// The keys of the dialog: scrolling keys move the text view; Tab moves the
// focus among the buttons and the view; Enter and Space press a focused button.
void Key(Dialog& d, WPARAM key) {
    // Enter and Space on a focused button are checked first, then Tab; the scrolling keys reach
    // the view only after both.
    Control* view = FirstView(d);
    const bool buttonFocused =
        d.focus >= 0 && d.controls[static_cast<std::size_t>(d.focus)].kind == DialogControlKind::Button;
    if ((key == VK_RETURN || key == kVkSpace) && buttonFocused) {
        Click(d, d.focus);
        return;
    }
    if (key == VK_TAB) {
        const int n = static_cast<int>(d.controls.size());
        for (int step = 1; step <= n; ++step) {
            // Steps forward from the focus and wraps. With focus -1 the search starts at index 1,
            // so index 0 is tried last. If every control is static the focus stays, and with no
            // controls the loop does not run.
            const int i = (std::max(d.focus, 0) + step) % n;
            if (d.controls[static_cast<std::size_t>(i)].kind != DialogControlKind::Static) {
                d.focus = i;
                break;
            }
        }
        InvalidateRect(d.handle, nullptr, FALSE);
        return;
    }
    if (!view) return;
    const int page = VisibleLines(d, *view);
    switch (key) {
    case kVkUp: Scroll(d, *view, 0, -1); break;
    case kVkDown: Scroll(d, *view, 0, 1); break;
    // Left and right move by the font's average character width in pixels.
    case kVkLeft: Scroll(d, *view, -d.averageWidth, 0); break;
    case kVkRight: Scroll(d, *view, d.averageWidth, 0); break;
    case kVkPrior: Scroll(d, *view, 0, -page); break;
    case kVkNext: Scroll(d, *view, 0, page); break;
    case kVkHome: Scroll(d, *view, -view->across, -view->first); break;
    case kVkEnd: Scroll(d, *view, 0, static_cast<int>(view->lines.size())); break;
    default: break;
    }
}

// The first control containing the point handles it. A static stops the search without acting. A
// button is only marked pressed here: the click is sent on release.
void ButtonDown(Dialog& d, int x, int y) {
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        Control& c = d.controls[i];
        if (!Inside(c.rect, x, y)) continue;
        if (c.kind == DialogControlKind::Button) {
            d.pressed = static_cast<int>(i);
            d.focus = static_cast<int>(i);
            InvalidateRect(d.handle, nullptr, FALSE);
        } else if (c.kind == DialogControlKind::TextView) {
            d.focus = static_cast<int>(i);
            const RECT inner = ViewText(c);
            // A click on a scroll bar's track pages towards it.
            if (x >= inner.right && y < inner.bottom) {
                const int page = VisibleLines(d, c);
                Scroll(d, c, 0, y < (inner.top + inner.bottom) / 2 ? -page : page);
            } else if (y >= inner.bottom && x < inner.right) {
                const int page = inner.right - inner.left;
                Scroll(d, c, x < (inner.left + inner.right) / 2 ? -page : page, 0);
            }
        }
        return;
    }
}

// `pressed` is cleared in any case; the click is sent only when the release falls inside the same
// button.
void ButtonUp(Dialog& d, int x, int y) {
    const int pressed = d.pressed;
    if (pressed < 0) return;
    d.pressed = -1;
    InvalidateRect(d.handle, nullptr, FALSE);
    if (Inside(d.controls[static_cast<std::size_t>(pressed)].rect, x, y)) Click(d, pressed);
}

// Messages for a window not yet in the map, such as those sent during CreateWindowExW, go straight
// to DefWindowProcW.
LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::shared_ptr<Dialog> d = FindDialog(window);
    if (!d) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: Paint(*d); return 0;
    case WM_ERASEBKGND: return 1;
    // The procedure's return is ignored and DefWindowProcW is not called, so the close box alone
    // does nothing.
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_DESTROY:
        // A dialog closes only when its procedure destroys it.
        if (d->proc) d->proc(window, message, wParam, lParam);
        return 0;
    // The local shared_ptr keeps the Dialog alive after its entry is erased; its destructor frees
    // the font and DC when this handler returns.
    case WM_NCDESTROY: {
        if (d->proc) d->proc(window, message, wParam, lParam);
        std::lock_guard lock(g_lock);
        if (g_focus == window) g_focus = nullptr;
        for (const Control& c : d->controls)
            if (g_focus == c.handle) g_focus = nullptr;
        g_dialogs.erase(reinterpret_cast<std::uintptr_t>(window));
        return 0;
    }
    case WM_LBUTTONDOWN: ButtonDown(*d, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONUP: ButtonUp(*d, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSEWHEEL:
        if (Control* view = FirstView(*d))
            Scroll(*d, *view, 0, -GET_WHEEL_DELTA_WPARAM(wParam) * kWheelLines / 120);
        return 0;
    case WM_KEYDOWN: Key(*d, wParam); return 0;
    // The procedure sees the message, but its return is ignored and DefWindowProcW always answers.
    default:
        if (d->proc) d->proc(window, message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// No background brush is set: WM_ERASEBKGND returns 1 and Paint covers the whole client area.
void RegisterDialogClass() {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &DialogWindowProc;
    cls.lpszClassName = kClassName;
    cls.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW_ID));
    RegisterClassExW(&cls);  // already there after the first dialog
}

}  // namespace

HWND CreateTextDialogW(HINSTANCE instance, const TEXT_DIALOG_TEMPLATE* dialogTemplate, HWND owner, DLGPROC proc,
                       LPARAM param) {
    // Null is returned for a missing template, a negative count, or a positive count with no
    // array.
    if (!dialogTemplate || dialogTemplate->controlCount < 0 ||
        (dialogTemplate->controlCount > 0 && !dialogTemplate->controls))
        return nullptr;
    auto d = std::make_shared<Dialog>();
    d->owner = owner;
    d->proc = proc;
    // The point size at 96 dots per inch, as a character height.
    const int pixels = (std::max(1, dialogTemplate->pointSize) * 96 + 36) / 72;
    // A negative height asks for that character height; 9 points gives (9*96+36)/72 = 12 pixels,
    // rounded to nearest.
    d->font = CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                          dialogTemplate->face ? dialogTemplate->face : u"MS Shell Dlg");
    d->measure = CreateCompatibleDC(nullptr);
    if (d->measure && d->font) SelectObject(d->measure, d->font);
    // Dialog units: a quarter of the average width of the Latin letters
    // across and an eighth of the character height down, as the system
    // measures them.
    int baseX = 6, baseY = 13;
    TEXTMETRICW metrics{};
    if (d->measure && GetTextMetricsW(d->measure, &metrics) && metrics.tmHeight > 0) {
        baseY = static_cast<int>(metrics.tmHeight);
        d->lineHeight = static_cast<int>(metrics.tmHeight);
        d->ascent = static_cast<int>(metrics.tmAscent);
        const std::u16string letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        SIZE size{};
        if (GetTextExtentPoint32W(d->measure, letters.c_str(), 52, &size) && size.cx > 0)
            baseX = static_cast<int>((size.cx / 26 + 1) / 2);
        // Kept apart from baseX; it is the step for horizontal scrolling and EM_LINESCROLL.
        d->averageWidth = std::max(1, static_cast<int>(metrics.tmAveCharWidth));
    }
    // Rounded to nearest: with baseX 6, 100 units gives (600+2)/4 = 150; with baseY 13, 50 units
    // gives (650+4)/8 = 81.
    auto toX = [&](int units) { return (units * baseX + 2) / 4; };
    auto toY = [&](int units) { return (units * baseY + 4) / 8; };
    d->width = toX(dialogTemplate->cx);
    d->height = toY(dialogTemplate->cy);
    for (int i = 0; i < dialogTemplate->controlCount; ++i) {
        const DIALOG_CONTROL& t = dialogTemplate->controls[i];
        Control c;
        c.id = t.id;
        c.kind = t.kind;
        // Both corners are converted, so controls that touch in dialog units still touch in pixels
        // after rounding.
        c.rect = RECT{toX(t.x), toY(t.y), toX(t.x + t.cx), toY(t.y + t.cy)};
        {
            std::lock_guard lock(g_lock);
            // The counter is global across dialogs, so it is taken under the lock.
            c.handle = reinterpret_cast<HWND>(kControlBase + kControlStep * g_nextControl++);
        }
        d->controls.push_back(std::move(c));
    }
    // Text is set only after every control is pushed, so the Control references SetText gets
    // cannot be moved by a later push_back.
    for (std::size_t i = 0; i < d->controls.size(); ++i)
        SetText(*d, d->controls[i], dialogTemplate->controls[i].text ? dialogTemplate->controls[i].text : u"");
    // The focus goes to the first control that is not static; the loop stops once it is set.
    for (std::size_t i = 0; i < d->controls.size() && d->focus < 0; ++i)
        if (d->controls[i].kind != DialogControlKind::Static) d->focus = static_cast<int>(i);

    RegisterDialogClass();
    // No WS_VISIBLE, so the dialog starts hidden.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, d->width, d->height};
    // Grows the rectangle so that the client area, not the frame, is width by height.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const HWND window = CreateWindowExW(0, kClassName, dialogTemplate->caption, style, 0, 0, frame.right - frame.left,
                                        frame.bottom - frame.top, owner, nullptr, instance, nullptr);
    if (!window) return nullptr;
    d->handle = window;
    {
        std::lock_guard lock(g_lock);
        // The dialog is registered only after creation, which is why messages during
        // CreateWindowExW find no Dialog.
        g_dialogs[reinterpret_cast<std::uintptr_t>(window)] = d;
    }
    const HWND focusControl = d->focus >= 0 ? d->controls[static_cast<std::size_t>(d->focus)].handle : nullptr;
    // wParam is the handle of the first focused control; the procedure's return is ignored.
    if (proc) proc(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(focusControl), param);
    // Null when the procedure destroyed the window during WM_INITDIALOG.
    return IsWindow(window) ? window : nullptr;
}

HWND GetDlgItem(HWND dialog, int id) {
    const auto d = FindDialog(dialog);
    if (!d) return nullptr;
    Control* c = ControlById(*d, id);
    return c ? c->handle : nullptr;
}

int GetDlgCtrlID(HWND control) {
    int index = 0;
    const auto d = FindControl(control, &index);
    // 0 for a handle that is no control.
    return d ? d->controls[static_cast<std::size_t>(index)].id : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    const auto d = FindDialog(dialog);
    Control* c = d ? ControlById(*d, id) : nullptr;
    if (!c) return FALSE;
    SetText(*d, *c, text ? text : u"");
    return TRUE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
    const auto d = FindDialog(dialog);
    Control* c = d ? ControlById(*d, id) : nullptr;
    if (!c || !buffer || size <= 0) return 0;
    // Example: size 4 and text "hello" copy "hel" and a zero and return 3.
    const std::size_t n = std::min(c->text.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(c->text.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto d = FindDialog(dialog);
    Control* c = d ? ControlById(*d, id) : nullptr;
    if (!c) return 0;
    switch (message) {
    // A null lParam clears the text.
    case WM_SETTEXT: SetText(*d, *c, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u""); return TRUE;
    case WM_SETREDRAW:
        // Turning redraw on repaints at once through Repaint; turning it off invalidates nothing.
        c->redraw = wParam != 0;
        Repaint(*d, *c);
        return 0;
    case EM_LINESCROLL:
        if (c->kind != DialogControlKind::TextView) return FALSE;
        // The INT_PTR cast keeps a negative wParam negative, so it scrolls left by that many
        // average widths.
        Scroll(*d, *c, static_cast<int>(static_cast<INT_PTR>(wParam)) * d->averageWidth, static_cast<int>(lParam));
        return TRUE;
    // Answered for any kind; for a control that is not a text view it is 0.
    case EM_GETFIRSTVISIBLELINE: return c->first;
    case EM_GETLINECOUNT: return static_cast<LRESULT>(c->lines.size());
    default: return 0;
    }
}

int GetScrollPos(HWND control, int bar) {
    int index = 0;
    const auto d = FindControl(control, &index);
    if (!d) return 0;
    const Control& c = d->controls[static_cast<std::size_t>(index)];
    // Pixels across, not characters; 0 for an unknown handle or bar.
    return bar == SB_HORZ ? c.across : bar == SB_VERT ? c.first : 0;
}

// The previous focus is read before any change. A control also gets its dialog's focus index and
// activates that dialog; a null window clears the focus without activating anything.
HWND SetFocus(HWND window) {
    HWND previous = nullptr;
    {
        std::lock_guard lock(g_lock);
        previous = g_focus;
    }
    int index = 0;
    HWND top = window;
    if (const auto d = FindControl(window, &index)) {
        d->focus = index;
        top = d->handle;
        InvalidateRect(d->handle, nullptr, FALSE);
    } else if (window && !IsWindow(window)) {
        return nullptr;
    }
    if (top) SetActiveWindow(top);
    std::lock_guard lock(g_lock);
    g_focus = window;
    return previous;
}

HWND GetFocus() {
    std::lock_guard lock(g_lock);
    return g_focus;
}

// Control handles are not windows, so a message addressed to one of this dialog's controls is
// dispatched to the dialog window instead; messages for other windows return FALSE for the
// caller's loop.
BOOL IsTextDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !dialog || !FindDialog(dialog)) return FALSE;
    int index = 0;
    if (msg->hwnd != dialog) {
        const auto d = FindControl(msg->hwnd, &index);
        if (!d || d->handle != dialog) return FALSE;
        MSG m = *msg;
        m.hwnd = dialog;
        DispatchMessageW(&m);
        return TRUE;
    }
    DispatchMessageW(msg);
    return TRUE;
}

// Both character-set forms do the same.
BOOL IsDialogMessageW(HWND dialog, MSG* msg) { return IsTextDialogMessage(dialog, msg); }
BOOL IsDialogMessageA(HWND dialog, MSG* msg) { return IsTextDialogMessage(dialog, msg); }

BOOL GetDlgItemRect(HWND dialog, int id, RECT* rect) {
    const auto d = FindDialog(dialog);
    Control* c = d ? ControlById(*d, id) : nullptr;
    if (!c || !rect) return FALSE;
    *rect = c->rect;
    return TRUE;
}

}  // namespace host
