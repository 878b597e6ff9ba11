/*
 * Shows a Windows-style message box along one of three paths, tried in order: a recording mode for
 * tests that stores the call and answers IDOK, a box the host draws itself, and SDL's own message
 * box. With no display, or when SDL's box fails, the text goes to standard error and the answer is
 * IDOK. The record list and its flag are shared under one mutex, so a test turns recording on,
 * triggers boxes, then takes them with TakeRecordedMessageBoxes.
 */
#include "host/window/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/testing.h"
#include "host/utf.h"
#include "host/window/message_box_internal.h"

namespace host {

namespace {

std::mutex g_recordLock;
bool g_recording = false;
std::vector<MessageBoxCall> g_recorded;

// Headless when SDL is forced to its dummy or offscreen driver, or when neither DISPLAY nor
// WAYLAND_DISPLAY holds a non-empty value; DISPLAY=":0" with no Wayland variable is not headless.
bool Headless() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (!x11 || !*x11) && (!wayland || !*wayland);
}

}  // namespace

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    const std::u16string text16 = text ? std::u16string(text) : std::u16string();
    // A null caption becomes "Error" and a null text becomes empty.
    const std::u16string caption16 = caption ? std::u16string(caption) : std::u16string(u"Error");
    {
        // The call is stored and answered before any display check, so a recorded box never
        // reaches the screen or standard error.
        std::lock_guard<std::mutex> lock(g_recordLock);
        if (g_recording) {
            g_recorded.push_back({text16, caption16, type});
            return IDOK;
        }
    }
    const std::string text8 = Utf16ToUtf8(text16);
    const std::string caption8 = Utf16ToUtf8(caption16);
    if (Headless()) {
        std::fprintf(stderr, "[message box] %s: %s\n", caption8.c_str(), text8.c_str());
        return IDOK;
    }
    // The low four bits hold the button set; only MB_OKCANCEL gives two buttons, and any other set
    // is shown with OK alone.
    const bool okCancel = (type & 0xF) == MB_OKCANCEL;
    int answer = IDOK;
    if (ShowDrawnMessageBox(text16, caption16, okCancel, &answer)) return answer;
    // Without a font of our own SDL's box may still show (it needs the X
    // server's core fonts); else the text goes to standard error.
    SDL_MessageBoxButtonData buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"},
    };
    // With OK as the only button, Escape must answer OK too, so that button takes both defaults.
    if (!okCancel) buttons[0].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    // MB_ICONERROR (0x10) and MB_ICONWARNING (0x30) map to SDL's icons; any other icon value shows
    // as information.
    if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
    // A button count of 1 limits SDL to the OK entry for a plain box.
    const SDL_MessageBoxData data = {flags, nullptr, caption8.c_str(), text8.c_str(), okCancel ? 2 : 1, buttons, nullptr};
    int pressed = IDOK;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        std::fprintf(stderr, "[message box] %s: %s\n", caption8.c_str(), text8.c_str());
        return IDOK;
    }
    // Any value other than IDCANCEL that SDL reports becomes IDOK.
    return pressed == IDCANCEL ? IDCANCEL : IDOK;
}

void RecordMessageBoxes(bool on) {
    std::lock_guard<std::mutex> lock(g_recordLock);
    g_recording = on;
    // Turning recording off also drops what was stored but not yet taken.
    if (!on) g_recorded.clear();
}

// Hands over the stored calls and leaves the list empty, while recording stays as it was.
std::vector<MessageBoxCall> TakeRecordedMessageBoxes() {
    std::lock_guard<std::mutex> lock(g_recordLock);
    std::vector<MessageBoxCall> out;
    out.swap(g_recorded);
    return out;
}

}  // namespace host
