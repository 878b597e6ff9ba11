// The window title as other X programs read it: the legacy name properties
// decode to the title, Japanese included, beside the UTF-8 name.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "host/utf.h"
#include "test_support/window_events.h"
#include "window_fixture.h"
// Last: the X headers define macros (None, Bool, Status) that clash with
// names in the headers above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

unsigned long XWindowOf(host::HWND w) {
    SDL_Window* sdl = SDL_GetWindowFromID(host::SdlWindowIdForTesting(w));
    if (!sdl) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

// A text property read the way X tools read it, as UTF-8.
std::string ReadTextProperty(Display* display, unsigned long window, Atom name) {
    XTextProperty property{};
    if (!XGetTextProperty(display, window, &property, name) || !property.value) return "<none>";
    char** list = nullptr;
    int count = 0;
    std::string out = "<undecodable>";
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) == Success && count > 0) out = list[0];
    if (list) XFreeStringList(list);
    XFree(property.value);
    return out;
}

std::string ReadUtf8Name(Display* display, unsigned long window) {
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out = "<none>";
    if (XGetWindowProperty(display, window, name, 0, 4096, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data && type == utf8)
        out.assign(reinterpret_cast<char*>(data), items);
    if (data) XFree(data);
    return out;
}

TEST(RealDisplay, LegacyTitlePropertiesDecodeToTheTitle) {
    if (!test_support::OnXDisplay()) GTEST_SKIP() << "needs an X display";
    host::ResetWindowSystemForTesting();
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &window_test::CALLBACK_Record;
    cls.lpszClassName = u"TitleWindow";
    ASSERT_NE(host::RegisterClassExW(&cls), 0);
    const std::u16string first = u"冒険の書 Demo";
    const host::HWND w = host::CreateWindowExW(0, u"TitleWindow", first.c_str(), 0x80CA0000 | host::WS_VISIBLE, 40,
                                               40, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    test_support::PumpMessagesFor(5);
    const unsigned long xw = XWindowOf(w);
    ASSERT_NE(xw, 0u);
    // Another client's connection, as xprop or a window manager has.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Made with the title, then changed to titles beyond ASCII and within it.
    const std::u16string titles[] = {first, u"Café à la carte", u"ゲーム：第二章「夜明け」", u"plain"};
    for (const std::u16string& title : titles) {
        const std::string expected = host::Utf16ToUtf8(title);
        SCOPED_TRACE(expected);
        if (title != first) {
            ASSERT_TRUE(host::SetWindowTextW(w, title.c_str()));
        }
        XSync(display, False);
        EXPECT_EQ(ReadTextProperty(display, xw, XA_WM_NAME), expected);
        EXPECT_EQ(ReadTextProperty(display, xw, XA_WM_ICON_NAME), expected);
        EXPECT_EQ(ReadUtf8Name(display, xw), expected);
    }
    XCloseDisplay(display);
    host::DestroyWindow(w);
    host::ResetWindowSystemForTesting();
}

}  // namespace
