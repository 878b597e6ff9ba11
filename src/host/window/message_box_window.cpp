// The message box drawn in an SDL window of the host's own. SDL's X11 box
// draws with the X server's core fonts, which many displays (Xvfb, most
// current desktops) do not have, and which hold no Japanese where they do:
// there it cannot be shown at all. This box draws its text with FreeType
// from a font fontconfig finds for Japanese, so it shows wherever a window
// can.
#include "host/window/message_box_internal.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/testing.h"
#include "host/utf.h"
#include "host/window/message_box.h"
#include "host/window/window_internal.h"
#include "host/window/window_records.h"
#include "host/window/x11_title.h"

namespace host {

namespace {

// The hook is read and written only under this lock.
std::mutex g_hookLock;
MessageBoxShownHook g_shownHook = nullptr;

// Sizes are in pixels: glyphs are requested 16 pixels high, and text wraps before it would pass
// 560 pixels.
constexpr int kPixelSize = 16;
constexpr int kMargin = 16;
constexpr int kMaxTextWidth = 560;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 10;
// Colours are ARGB8888 with full alpha, the format of the canvas Paint draws into.
constexpr std::uint32_t kBackground = 0xFFF0F0F0u;
constexpr std::uint32_t kInk = 0xFF000000u;
constexpr std::uint32_t kFrame = 0xFF7A7A7Au;
constexpr std::uint32_t kFocus = 0xFF0078D7u;
constexpr std::uint32_t kButtonFace = 0xFFE1E1E1u;

// A font that holds Japanese, as fontconfig picks it; empty when none.
std::string FindFontFile(int* index) {
    std::string path;
    // A configuration of its own is loaded for each call and destroyed before returning.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return path;
    // Substitution fills in the pattern's defaults before FcFontMatch picks the best installed
    // face for it.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
    if (pattern) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                path = reinterpret_cast<const char*>(file);
            int i = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &i);
            *index = i & 0xFFFF;
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return path;
}

struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int ascent = 0;
    int lineHeight = 0;
    ~Font() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // On any failure, library and face stay as far as they were set, and the destructor releases
    // whichever exists.
    bool Open() {
        int index = 0;
        const std::string file = FindFontFile(&index);
        if (file.empty() || FT_Init_FreeType(&library) != 0) return false;
        if (FT_New_Face(library, file.c_str(), index, &face) != 0) return false;
        if (FT_Set_Pixel_Sizes(face, 0, kPixelSize) != 0) return false;
        // FreeType metrics are 26.6 fixed point: >>6 takes whole pixels, and +63 rounds the height
        // up, so 1217 (about 19.02 px) gives (1217+63)>>6 = 20.
        ascent = static_cast<int>(face->size->metrics.ascender >> 6);
        lineHeight = static_cast<int>((face->size->metrics.height + 63) >> 6);
        // A face that reports no height falls back to 20 pixels.
        if (lineHeight <= 0) lineHeight = kPixelSize + 4;
        return true;
    }
    int Advance(char32_t c) {
        // A character that fails to load adds no width; Draw skips it without moving the pen, so
        // the two agree.
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) return 0;
        return static_cast<int>((face->glyph->advance.x + 63) >> 6);
    }
    int Width(const std::u32string& text) {
        int w = 0;
        for (char32_t c : text) w += Advance(c);
        return w;
    }
    // Draws a line with its baseline at y, blending coverage into the pixels.
    void Draw(SDL_Surface* s, int x, int y, const std::u32string& text, std::uint32_t ink) {
        auto* pixels = static_cast<std::uint32_t*>(s->pixels);
        const int pitch = s->pitch / 4;
        for (char32_t c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
            const FT_Bitmap& b = face->glyph->bitmap;
            // bitmap_left and bitmap_top place the bitmap relative to the pen on the baseline;
            // rows and columns that fall outside the surface are clipped.
            const int left = x + face->glyph->bitmap_left, top = y - face->glyph->bitmap_top;
            for (unsigned row = 0; row < b.rows; ++row) {
                const int py = top + static_cast<int>(row);
                if (py < 0 || py >= s->h) continue;
                for (unsigned col = 0; col < b.width; ++col) {
                    const int px = left + static_cast<int>(col);
                    if (px < 0 || px >= s->w) continue;
                    // Each rendered byte is coverage from 0 to 255, indexed by pitch rather than
                    // width; 0 leaves the pixel untouched.
                    const unsigned a = b.buffer[row * static_cast<unsigned>(b.pitch) + col];
                    if (a == 0) continue;
                    std::uint32_t& p = pixels[py * pitch + px];
                    std::uint32_t out = 0xFF000000u;
                    // Each colour channel blends as (ink·a + background·(255−a))/255 and alpha is
                    // forced to 0xFF; black ink at a = 128 over 0xF0 gives 240·127/255 = 119.
                    for (int shift = 0; shift < 24; shift += 8) {
                        const unsigned bg = (p >> shift) & 0xFF, fg = (ink >> shift) & 0xFF;
                        out |= ((fg * a + bg * (255 - a)) / 255) << shift;
                    }
                    p = out;
                }
            }
            // The pen moves by the rounded-up advance, the same amount Advance measures, so Width
            // matches what Draw covers.
            x += static_cast<int>((face->glyph->advance.x + 63) >> 6);
        }
    }
};

// A high surrogate followed by a low one combines, so D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200
// = 0x1F600; an unpaired surrogate passes through as its own value.
std::u32string ToUtf32(const std::u16string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

// The text in lines: at its line breaks, and wrapped where a line is wider
// than the box may be (between any two characters, as Japanese wraps).
std::vector<std::u32string> Lay(Font& font, const std::u16string& text) {
    // Starting with one empty line means empty text still lays out as one line high.
    std::vector<std::u32string> lines(1);
    int width = 0;
    for (char32_t c : ToUtf32(text)) {
        // Carriage returns are dropped so CRLF breaks once, and a tab counts as one space.
        if (c == U'\r') continue;
        if (c == U'\n') {
            lines.emplace_back();
            width = 0;
            continue;
        }
        if (c == U'\t') c = U' ';
        const int advance = font.Advance(c);
        // The break comes before the character that would pass the limit, unless the line is still
        // empty, so a glyph wider than the limit sits alone on its line instead of leaving an
        // empty one before it.
        if (width + advance > kMaxTextWidth && !lines.back().empty()) {
            lines.emplace_back();
            width = 0;
        }
        lines.back().push_back(c);
        width += advance;
    }
    return lines;
}

void Fill(SDL_Surface* s, const SDL_Rect& r, std::uint32_t colour) { SDL_FillRect(s, &r, colour); }

// Each pass draws a one-pixel frame and shrinks the rectangle by one on every side, so thickness 2
// gives two nested frames.
void Outline(SDL_Surface* s, SDL_Rect r, std::uint32_t colour, int thickness) {
    for (int i = 0; i < thickness; ++i) {
        Fill(s, {r.x, r.y, r.w, 1}, colour);
        Fill(s, {r.x, r.y + r.h - 1, r.w, 1}, colour);
        Fill(s, {r.x, r.y, 1, r.h}, colour);
        Fill(s, {r.x + r.w - 1, r.y, 1, r.h}, colour);
        r = {r.x + 1, r.y + 1, r.w - 2, r.h - 2};
    }
}

bool Inside(const SDL_Rect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

struct Box {
    Font font;
    std::vector<std::u32string> lines;
    std::u32string labels[2] = {U"OK", U"Cancel"};
    int buttonCount = 1;
    SDL_Rect buttons[2] = {};
    int focus = 0;
    int width = 0, height = 0;

    // Width is the largest of the text, the button row and 200, plus both margins; one 300-pixel
    // line with two buttons (2·88 + 10 = 186) gives 332. Buttons are right-aligned on the bottom
    // margin, OK first.
    void Layout() {
        int textWidth = 0;
        for (const auto& line : lines) textWidth = std::max(textWidth, font.Width(line));
        const int buttonsWidth = buttonCount * kButtonWidth + (buttonCount - 1) * kButtonGap;
        width = std::max({textWidth, buttonsWidth, 200}) + 2 * kMargin;
        const int textHeight = static_cast<int>(lines.size()) * font.lineHeight;
        // Height stacks margin, text lines, margin, button row and margin.
        height = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
        int x = width - kMargin - buttonsWidth;
        for (int i = 0; i < buttonCount; ++i, x += kButtonWidth + kButtonGap)
            buttons[i] = {x, height - kMargin - kButtonHeight, kButtonWidth, kButtonHeight};
    }

    void Paint(SDL_Surface* s) {
        SDL_LockSurface(s);
        Fill(s, {0, 0, s->w, s->h}, kBackground);
        // The first baseline sits one ascent below the top margin.
        int y = kMargin + font.ascent;
        for (const auto& line : lines) {
            font.Draw(s, kMargin, y, line, kInk);
            y += font.lineHeight;
        }
        for (int i = 0; i < buttonCount; ++i) {
            Fill(s, buttons[i], kButtonFace);
            // The focused button gets a two-pixel frame in the focus colour, the others a
            // one-pixel grey one.
            Outline(s, buttons[i], i == focus ? kFocus : kFrame, i == focus ? 2 : 1);
            const int w = font.Width(labels[i]);
            // Labels are centred across by their measured width and down by the line height.
            font.Draw(s, buttons[i].x + (buttons[i].w - w) / 2,
                      buttons[i].y + (buttons[i].h - font.lineHeight) / 2 + font.ascent, labels[i], kInk);
        }
        SDL_UnlockSurface(s);
    }
};

// Keyboard, text and mouse events fall in the first range of SDL's event numbers, touch and
// gesture events in the second.
bool IsInput(Uint32 type) {
    return (type >= SDL_KEYDOWN && type < SDL_JOYAXISMOTION) || (type >= SDL_FINGERDOWN && type <= SDL_MULTIGESTURE);
}

// Events without a window field give 0 and are handled as another window's.
Uint32 EventWindow(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
    }
}

// Focus goes back only to a window whose record still exists, is visible, is not being destroyed
// and has an SDL window; the records lock is held throughout.
void RefocusAfterBox(HWND before) {
    if (!before) return;
    std::lock_guard lock(window_records::Lock());
    const auto w = window_records::Find(before);
    if (!w || w->destroying || !w->visible || !w->sdl) return;
    SDL_RaiseWindow(w->sdl);
    SDL_SetWindowInputFocus(w->sdl);
}

}  // namespace

bool ShowDrawnMessageBox(const std::u16string& text, const std::u16string& caption, bool okCancel, int* answer) {
    if (!window_internal::EnsureVideo()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // Under the dummy or offscreen driver nothing is created and false sends MessageBoxW on to
    // SDL's box.
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) return false;
    Box box;
    if (!box.font.Open()) return false;
    box.lines = Lay(box.font, text);
    box.buttonCount = okCancel ? 2 : 1;
    box.Layout();
    // The window active before the box gets the activation and the input
    // focus back when it is answered, as an owner does.
    const HWND before = window_internal::ActiveWindow();
    SDL_Window* window =
        SDL_CreateWindow(Utf16ToUtf8(caption).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, box.width,
                         box.height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
    if (!window) return false;
    SetLegacyWindowTitle(window, Utf16ToUtf8(caption).c_str());
    const Uint32 id = SDL_GetWindowID(window);
    SDL_RaiseWindow(window);
    // Escape, the close button and SDL_QUIT give Cancel in an OK/Cancel box and OK in an OK box.
    const int escapeAnswer = okCancel ? IDCANCEL : IDOK;
    // Turns a button index, or the focus index, into its answer.
    const int ids[2] = {IDOK, IDCANCEL};
    int result = 0;
    bool announced = false;
    // Events of other windows wait until the box is answered, as the owner
    // gets no input while a modal box is up; their input is dropped.
    std::vector<SDL_Event> kept;
    // Runs until an answer is set; if no surface or canvas can be had the loop breaks with result
    // 0, and false is returned after the window is destroyed.
    for (bool paint = true; result == 0;) {
        if (paint) {
            // Drawn in a canvas of known layout, then copied into the
            // window's surface in whatever layout the display has.
            SDL_Surface* surface = SDL_GetWindowSurface(window);
            if (!surface) break;
            SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (!canvas) break;
            box.Paint(canvas);
            SDL_BlitSurface(canvas, nullptr, surface, nullptr);
            SDL_FreeSurface(canvas);
            SDL_UpdateWindowSurface(window);
            paint = false;
            // The hook runs once, after the first paint, with the window ID and each button as a
            // RECT in window coordinates, right = x + w and bottom = y + h.
            if (!announced) {
                announced = true;
                MessageBoxShownHook hook;
                {
                    std::lock_guard lock(g_hookLock);
                    // The hook is copied under the lock and called outside it, so it may call
                    // SetMessageBoxShownHook itself without deadlocking the non-recursive mutex.
                    hook = g_shownHook;
                }
                if (hook) {
                    MessageBoxShown shown{id, box.buttonCount, {}};
                    for (int i = 0; i < box.buttonCount; ++i)
                        shown.buttons[i] = RECT{box.buttons[i].x, box.buttons[i].y, box.buttons[i].x + box.buttons[i].w,
                                                box.buttons[i].y + box.buttons[i].h};
                    hook(shown);
                }
            }
        }
        SDL_Event e;
        // The 100 ms timeout only brings the loop round again; nothing else happens on it.
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        // A termination signal closes the box as its close button would, and
        // goes on to the program's windows: a box must not keep it alive.
        if (e.type == SDL_QUIT) {
            kept.push_back(e);
            result = escapeAnswer;
            continue;
        }
        if (EventWindow(e) != id) {
            if (!IsInput(e.type)) kept.push_back(e);
            continue;
        }
        switch (e.type) {
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) result = escapeAnswer;
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                paint = true;
            break;
        case SDL_KEYDOWN:
            switch (e.key.keysym.sym) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
            // Enter, keypad Enter and Space answer with the focused button.
            case SDLK_SPACE: result = ids[box.focus]; break;
            case SDLK_ESCAPE: result = escapeAnswer; break;
            case SDLK_TAB:
            case SDLK_LEFT:
            case SDLK_RIGHT:
                // Tab and both arrows cycle the focus the same way; with one button (0+1)%1 keeps
                // it at 0.
                box.focus = (box.focus + 1) % box.buttonCount;
                paint = true;
                break;
            default: break;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            // Only a left-button release inside a button answers; a release outside every button
            // is ignored.
            if (e.button.button == SDL_BUTTON_LEFT)
                for (int i = 0; i < box.buttonCount; ++i)
                    if (Inside(box.buttons[i], e.button.x, e.button.y)) result = ids[i];
            break;
        default: break;
        }
    }
    SDL_DestroyWindow(window);
    // The earlier window is refocused before the kept events are pushed back, so they reach the
    // program after the box is gone.
    RefocusAfterBox(before);
    for (SDL_Event& e : kept) {
        // The focus went to the box, a window of the program, and comes back.
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) continue;
        // Kept events are pushed in the order they arrived.
        SDL_PushEvent(&e);
    }
    // Result 0 means the loop broke on a surface failure, and the caller falls back.
    if (result == 0) return false;
    *answer = result;
    return true;
}

// A null hook turns the announcement off.
void SetMessageBoxShownHook(MessageBoxShownHook hook) {
    std::lock_guard lock(g_hookLock);
    g_shownHook = hook;
}

}  // namespace host
