// Windows, classes, message queues and timers over SDL2.
#include "host/window/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <deque>
#include <map>
#include <unordered_map>

#include "host/address_sanitizer.h"
#include "host/codepage/codepage.h"
#include "host/kernel/object.h"
#include "host/kernel/thread.h"
#include "host/kernel/time.h"
#include "host/module.h"
#include "host/testing.h"
#include "host/utf.h"
#include "host/window/window_internal.h"
#include "host/window/x11_title.h"

namespace host {

// TakeClassLock calls this between opening the lock file and locking it, when it is set. A test
// can use that moment to swap or unlink the file and exercise the retry. Null means no call.
void (*g_classLockOpenedHookForTesting)() = nullptr;

using namespace window_internal;

namespace {

// The key change rides with its message: S().keys takes it only when PeekMessageW removes the
// message or DestroyWindow drops it. So GetKeyState follows what the thread has read, while
// asyncKeys follows what has arrived.
struct Queued {
    MSG msg;
    KeyChange change;
};

// PeekMessageW searches `posted` before `input`, so a message posted during input handling
// overtakes the input still waiting. WM_QUIT is a flag rather than an entry, reported only when
// neither deque holds a match.
struct ThreadQueue {
    std::deque<Queued> posted;
    std::deque<Queued> input;
    // A flag, not a queue: a second PostQuitMessage before the first is read just replaces
    // quitCode.
    bool quit = false;
    int quitCode = 0;
};

// A timer is known by the pair (window, id). SetTimer on an existing pair replaces the entry
// instead of adding another.
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    // The absolute monotonic time, in nanoseconds, when the timer is next due. Removal moves it to
    // "now + elapse", so a timer read late fires once, not once for every missed period.
    std::int64_t dueNs;
    // The thread whose PeekMessageW reports the timer: the window's owner for window timers, the
    // caller for thread timers.
    DWORD thread;
};

// All window, class, queue, timer, key and cursor state of the process, in one record guarded by
// Lock().
struct State {
    // Keyed by handle value. Handles only grow, so iterating the ordered map visits windows in
    // creation order, which FindWindowW and the WM_PAINT scan both rely on.
    std::map<std::uintptr_t, std::shared_ptr<Window>> windows;
    std::vector<std::shared_ptr<WindowClass>> classes;
    // One queue per thread id, created on first use by operator[] from any of the posting or
    // peeking calls.
    std::unordered_map<DWORD, ThreadQueue> queues;
    std::vector<Timer> timers;
    // The count behind the next handle, never reused. ResetWindows leaves it alone, so a handle
    // kept from before a reset matches no later window.
    std::uintptr_t nextWindow = 1;
    // Class atoms count up from 0xC000, one per RegisterClassExW call, so a successful
    // registration never returns 0.
    ATOM nextAtom = 0xC000;
    // Ids for timers with no window come from here and count up; SetTimer ignores the caller's id
    // for these.
    UINT_PTR nextThreadTimer = 0x7FF0;
    HWND active = nullptr;
    // The windows that were active, the most recent last.
    std::vector<HWND> activationOrder;
    // Key state as the thread has consumed it (0x80 down, 0x01 toggle), changed when input
    // messages are removed.
    BYTE keys[256] = {};
    // Key state as it arrives, changed by PostInput before the message is queued.
    BYTE asyncKeys[256] = {};
    POINT cursor{};
    // ClipCursor's rectangle (desktop coordinates) while it confines the cursor.
    bool cursorClipped = false;
    RECT cursorClip{};
    // ShowCursor's counter: the cursor is shown while it is 0 or more. It starts at 0, so one
    // ShowCursor(FALSE) makes it -1 and hides the cursor.
    int cursorCount = 0;
    // A null shape hides the cursor just as a negative count does. Any other value only shows it,
    // since SDL draws its own arrow.
    HCURSOR cursorShape = nullptr;
    // EnsureVideo tries SDL's video once. videoOk keeps that result for every later call.
    bool videoTried = false;
    bool videoOk = false;
    // The thread that started SDL video. Only that thread pumps SDL events in PeekMessageW and
    // waits on them in GetMessageW.
    DWORD windowThread = 0;
    // Only stored and returned by the SPI_GET/SETFOREGROUNDLOCKTIMEOUT actions. ResetWindows puts
    // back 200000.
    DWORD foregroundLockTimeout = 200000;
};

State& S() {
    // Outlives every static destructor that might still post.
    static State* s = [] {
        auto* state = new State;
        // The same value StockCursor(IDC_ARROW_ID) yields, written out because StockCursor is
        // defined further down.
        state->cursorShape = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(0x00100000 + IDC_ARROW_ID));
        return state;
    }();
    return *s;
}

// A handle is kWindowBase + kWindowStep × n with n from 1: 0x00010004, 0x00010008 and so on.
// Handles are never null and lie above the desktop, task bar and foreign pseudo handles, which all
// sit below 0x10000.
constexpr std::uintptr_t kWindowBase = 0x00010000;
constexpr std::uintptr_t kWindowStep = 4;
// These pseudo handles are never in the windows map, so Find returns null for them. GetWindowRect
// and FindWindowW test for them by value before any lookup.
const HWND kDesktopWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x0000FFF0));
const HWND kTaskBarWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x0000FFF4));
// A window of another process, known only by its class.
const HWND kForeignWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x0000FFF8));

// Windows of other processes are seen through one lock file per class name,
// in the user's runtime folder: a window holds an exclusive lock on it for
// its life, so a copy that was killed leaves no lock behind. The file is
// named from a hash of the class name, never from the name itself.
std::string LockFolder() {
    // The runtime folder counts only when it is an absolute path to a directory owned by the
    // current user.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st{};
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
        return runtime;
    // The fallback folder is per user. mkdir's result is ignored because an existing folder is
    // fine; the lstat check below decides.
    const std::string own = "/tmp/vudav-" + std::to_string(::getuid());
    ::mkdir(own.c_str(), 0700);
    // Only a real folder of our own, never one another user planted.
    if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    // An empty result means no lock folder. TakeClassLock then returns -1 and ForeignWindowExists
    // reports false.
    return own;
}

std::string ClassLockPath(std::u16string_view className) {
    const std::string folder = LockFolder();
    if (folder.empty()) return {};
    // The hash starts from a fixed 64-bit value. For each UTF-16 unit it folds a–z to upper case,
    // then XORs the low byte and multiplies, then does the same with the high byte. So "Game" and
    // "GAME" share one lock file, just as SameName matches them.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char16_t c : className) {
        const char16_t u = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
        h = (h ^ (u & 0xFF)) * 0x100000001b3ull;
        h = (h ^ (u >> 8)) * 0x100000001b3ull;
    }
    // The prefix plus 16 hex digits and the terminator fit in 64 bytes.
    char name[64];
    std::snprintf(name, sizeof name, "/vudav-window-%016llx.lock", static_cast<unsigned long long>(h));
    return folder + name;
}

// Takes the class's lock for a new window; -1 when another holds it.
// A holder unlinks the file before it lets go, so a file opened just before
// that can be locked after it: the lock would then sit on a file no one else
// can find while a third process makes and locks a new one. The lock counts
// only while the path still names the locked file; otherwise it is tried
// again on the file the path names now.
int TakeClassLock(const std::string& path) {
    // Without a lock folder no class lock is taken; the window is still created, with classLock
    // -1.
    if (path.empty()) return -1;
    // Each round that finds the path moved to another file tries again. After 100 rounds it gives
    // up and answers as if the lock were held.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link planted at the path. O_CREAT makes the file for the
        // first window of the class, with owner-only access.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return -1;
        if (g_classLockOpenedHookForTesting) g_classLockOpenedHookForTesting();
        // LOCK_NB fails at once instead of waiting. flock locks belong to each open file, so a
        // second window of the same class in this process also gets -1 here.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        // Same device and inode means the path still names the file now locked. Otherwise the
        // locked file was unlinked in the meantime and the lock guards nothing.
        struct stat locked{}, named{};
        if (::fstat(fd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    // Reached after 100 rounds in which the path kept naming a different file from the one just
    // locked.
    return -1;
}

// The path is unlinked before the lock is released, the order TakeClassLock's inode check expects.
// -1 marks a window that holds no lock, so a second call does nothing.
void ReleaseClassLock(Window& w) {
    if (w.classLock < 0) return;
    ::unlink(w.classLockPath.c_str());
    ::close(w.classLock);
    w.classLock = -1;
}

// Whether a window of this class lives in another process.
bool ForeignWindowExists(std::u16string_view className) {
    // The probe opens without O_CREAT, so looking for a foreign window never leaves a file behind.
    const std::string path = ClassLockPath(className);
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // A shared lock fails only while someone holds the exclusive one. A shared lock that succeeds
    // is dropped again by the close.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Standard cursors and icons are pseudo handles: the host draws no cursor
// shapes of its own, SDL's arrow stands for all of them.
HCURSOR StockCursor(int id) { return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(0x00100000 + id)); }
// Icons use their own base, so the same resource number gives an icon handle distinct from the
// cursor handle.
HICON StockIcon(int id) { return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x00200000 + id)); }

// The first call measures the text including its terminator. For example, "abc" gives n = 4; the
// resize then drops the terminator, leaving 3 units. Null text or a failed measurement gives an
// empty string.
std::u16string Widen(LPCSTR text) {
    if (!text) return {};
    const int n = MultiByteToWideChar(0, 0, text, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(0, 0, text, -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

// Only ASCII a–z fold. Every other unit, accented letters included, must match exactly.
char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// A class named by text or by atom (a value below 0x10000).
std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
    // Null names no class. A value below 0x10000 is compared with each class's atom, and any other
    // value with its name, ignoring ASCII case. The first class that matches wins.
    if (!name) return nullptr;
    for (auto& c : S().classes) {
        if (IS_INTRESOURCE(name)) {
            if (c->atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name))) return c;
        } else if (SameName(c->name, name)) {
            return c;
        }
    }
    return nullptr;
}

// Width and Height can go negative for an inverted rectangle; Shrink clamps, so client rectangles
// never do.
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// FrameFor gives the frame's thickness on each side. For example, a frame of {8, 31, 8, 8} turns
// client {100, 100, 740, 580} into outer {92, 69, 748, 588}.
RECT Grow(const RECT& client, DWORD style, DWORD exStyle) {
    const RECT f = FrameFor(style, exStyle);
    return {client.left - f.left, client.top - f.top, client.right + f.right, client.bottom + f.bottom};
}

// Shrink undoes Grow. When the outer rectangle is smaller than the frame, the client collapses to
// zero width or height at its left/top edge rather than inverting.
RECT Shrink(const RECT& outer, DWORD style, DWORD exStyle) {
    const RECT f = FrameFor(style, exStyle);
    RECT r{outer.left + f.left, outer.top + f.top, outer.right - f.right, outer.bottom - f.bottom};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// A filter of 0, 0 admits every message. Any other pair is an inclusive range, which admits
// nothing when lo > hi.
bool InRange(UINT message, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (message >= lo && message <= hi); }

// A null filter admits everything, thread messages included. HWND_THREAD_MESSAGES admits only
// messages without a window, and any other handle admits only its own.
bool WindowMatches(HWND filter, HWND window) {
    if (filter == nullptr) return true;
    if (filter == HWND_THREAD_MESSAGES) return window == nullptr;
    return filter == window;
}

// Every message is stamped with timeGetTime and the host's cursor as they are when it is queued or
// made.
MSG MakeMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = timeGetTime();
    m.pt = S().cursor;
    return m;
}

// Without video there is no SDL cursor to change. The cursor is shown only when the count is at
// least 0 and a shape is set.
void ApplyCursorShape() {
    if (!S().videoOk) return;
    SDL_ShowCursor(S().cursorCount >= 0 && S().cursorShape ? SDL_ENABLE : SDL_DISABLE);
}

// SDL's bordered and resizable states and the always-on-top state follow the style.
void SyncSdlStyle(Window& w) {
    // A window with no SDL window has nothing to update.
    if (!w.sdl) return;
    SDL_SetWindowBordered(w.sdl, (w.style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w.sdl, (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(w.sdl, (w.exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
}

// Reads the frame the window manager gave a bordered window, once.
void LearnFrame(Window& w);

// Each message goes out only when its part changed, WM_MOVE before WM_SIZE, both in client
// coordinates. maximized only picks the wParam of WM_SIZE.
void SendSizeAndMove(HWND h, const RECT& before, const RECT& after, bool maximized) {
    if (after.left != before.left || after.top != before.top)
        Deliver(h, WM_MOVE, 0, MAKELPARAM(after.left, after.top));
    if (Width(after) != Width(before) || Height(after) != Height(before))
        Deliver(h, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(Width(after), Height(after)));
}

// The display that contains the client area's centre supplies the usable rectangle. For example,
// client {100, 100, 740, 580} has its centre at (420, 340). With no display found it falls back to
// the first display's usable area, or to 1024 × 768 when there are no displays.
RECT DisplayUsableFor(const RECT& client) {
    const auto displays = Displays();
    const LONG cx = client.left + Width(client) / 2;
    const LONG cy = client.top + Height(client) / 2;
    for (const auto& d : displays)
        if (cx >= d.bounds.left && cx < d.bounds.right && cy >= d.bounds.top && cy < d.bounds.bottom) return d.usable;
    return displays.empty() ? RECT{0, 0, 1024, 768} : displays[0].usable;
}

// The state changes under the lock, and the messages go out after it is released, so other threads
// are not held while the window procedure runs.
void Maximize(const std::shared_ptr<Window>& w) {
    RECT before;
    {
        std::lock_guard lock(Lock());
        if (w->maximized) return;
        before = w->client;
        // The client rectangle from before maximizing is kept so Restore can put it back.
        w->restoreClient = w->client;
        w->maximized = true;
        w->minimized = false;
        w->style |= WS_MAXIMIZE;
        // The maximized client fills the usable area of the window's display minus the frame.
        w->client = Shrink(DisplayUsableFor(w->client), w->style, w->exStyle);
        SyncSdlGeometry(*w);
        if (w->sdl) SDL_MaximizeWindow(w->sdl);
    }
    if (before.left != w->client.left || before.top != w->client.top)
        Deliver(w->handle, WM_MOVE, 0, MAKELPARAM(w->client.left, w->client.top));
    // WM_SIZE goes out even when the size came out unchanged, so the program always learns the
    // maximized state.
    Deliver(w->handle, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(Width(w->client), Height(w->client)));
}

// The client rectangle is left as it was; GetClientRect reports it as empty while minimized.
void Minimize(const std::shared_ptr<Window>& w, bool deactivate) {
    {
        std::lock_guard lock(Lock());
        if (w->minimized) return;
        w->minimized = true;
        w->style |= WS_MINIMIZE;
        if (w->sdl) SDL_MinimizeWindow(w->sdl);
    }
    Deliver(w->handle, WM_SIZE, SIZE_MINIMIZED, 0);
    // Only ShowWindow's SW_MINIMIZE and SW_SHOWMINNOACTIVE pass deactivate. When the window was
    // active, the program then loses activation altogether.
    if (deactivate && ActiveWindow() == w->handle) Activate(nullptr);
}

void Restore(const std::shared_ptr<Window>& w) {
    // A minimized window comes back to whichever state it had before: a window maximized before
    // minimizing stays maximized. Only a maximized window that is not minimized gets its saved
    // rectangle back.
    bool wasMin, wasMax;
    RECT before;
    {
        std::lock_guard lock(Lock());
        wasMin = w->minimized;
        wasMax = w->maximized;
        before = w->client;
        w->minimized = false;
        w->style &= ~WS_MINIMIZE;
        if (!wasMin && wasMax) {
            w->maximized = false;
            w->style &= ~WS_MAXIMIZE;
            w->client = w->restoreClient;
            SyncSdlGeometry(*w);
        }
        if (w->sdl) SDL_RestoreWindow(w->sdl);
    }
    if (wasMin) {
        // After a minimize, WM_SIZE reports the state the window returns to, maximized or
        // restored.
        Deliver(w->handle, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                MAKELPARAM(Width(w->client), Height(w->client)));
    } else if (wasMax) {
        // Coming out of maximized, the move and size messages describe the change back to the
        // saved rectangle.
        SendSizeAndMove(w->handle, before, w->client, false);
        Deliver(w->handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(w->client), Height(w->client)));
    }
}

}  // namespace

namespace window_records {

// Recursive, so a function that holds it can call Find, Activate or ConfinedCursor, which take it
// again on the same thread. Allocated and never freed, so it stays usable while static objects are
// destroyed.
std::recursive_mutex& Lock() {
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

// The shared pointer keeps the record alive for the caller even after DestroyWindow erases it.
// Windows in the middle of destruction are returned too, so callers check `destroying` where that
// matters.
std::shared_ptr<Window> Find(HWND window) {
    std::lock_guard lock(Lock());
    const auto it = S().windows.find(reinterpret_cast<std::uintptr_t>(window));
    if (it == S().windows.end()) return nullptr;
    return it->second;
}

}  // namespace window_records

namespace window_internal {

// A window in the middle of DestroyWindow is skipped, so SDL events that arrive for it find no
// target.
std::shared_ptr<Window> FindBySdlId(std::uint32_t id) {
    std::lock_guard lock(Lock());
    for (auto& [k, w] : S().windows)
        if (w->sdlId == id && !w->destroying) return w;
    return nullptr;
}

// What a user without a window meets and can do about it, after the reason.
// A run that ends itself after a count of frames was asked for as it is.
namespace {
// A run limited by VUDAV_EXIT_AFTER_FRAMES to a positive count gets only a short note, since it
// ends by itself.
const char* HeadlessAdvice() {
    if (const char* frames = SDL_getenv("VUDAV_EXIT_AFTER_FRAMES"); frames && std::atoi(frames) > 0)
        return "; windows are headless";
    return ": no window will open and the game runs unseen until it is stopped (Ctrl+C); to see it, set "
           "DISPLAY or start it under xvfb-run; VUDAV_EXIT_AFTER_FRAMES=N ends it after N frames";
}
}  // namespace

bool EnsureVideo() {
    // Only the first call does the work; later calls return its result, even if the environment
    // has changed since.
    std::lock_guard lock(Lock());
    State& s = S();
    if (s.videoTried) return s.videoOk;
    s.videoTried = true;
    // The library decides about the screen saver and the quit request itself.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // SDL is told not to turn the close of its last window into a quit request; closing stays a
    // matter of window messages.
    SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
    // A click on a window without focus is delivered as well as focusing it.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Present surfaces reach the screen through the display's own image
    // calls, never a GL renderer of SDL's: the drawing service's context is
    // current on this thread, and a second API's context beside it fails.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without a display there is nothing to probe: go headless at once.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "host: no display (DISPLAY and WAYLAND_DISPLAY are unset)%s\n", HeadlessAdvice());
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    // When the chosen driver fails, one more attempt is made with the dummy driver. If dummy
    // itself was the driver that failed, videoOk stays false and every CreateWindowExW fails.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const char* driver = SDL_getenv("SDL_VIDEODRIVER");
        if (!driver || std::strcmp(driver, "dummy") != 0) {
            std::fprintf(stderr, "host: no display could be opened (%s)%s\n", SDL_GetError(), HeadlessAdvice());
            // Both the hint and the environment variable are set, so the retry and any later SDL
            // start see the dummy driver.
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
            SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
            s.videoOk = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
    } else {
        s.videoOk = true;
    }
    if (s.videoOk) {
        // Recorded only on success. IsWindowThread compares against this value.
        s.windowThread = GetCurrentThreadId();
        // SDL text input events are turned on once, on the video thread, as the source of
        // printable characters.
        SDL_StartTextInput();
    }
    return s.videoOk;
}

// False on every thread while video is not running, so no thread then pumps SDL.
bool IsWindowThread() {
    std::lock_guard lock(Lock());
    return S().videoOk && S().windowThread == GetCurrentThreadId();
}

namespace {

// SDL's full screen at a changed display mode for a borderless window that
// covers that display; a plain window otherwise.
void FitFullScreen(Window& w) {
    // Full screen requires all of these: WS_POPUP, a changed mode on the primary display, a client
    // rectangle exactly equal to that display's bounds, and a closest SDL mode. For example, with
    // bounds {0, 0, 1920, 1080} the client must be exactly {0, 0, 1920, 1080}.
    if (!w.sdl) return;
    bool full = false;
    DisplayModeDescription mode{};
    // Only the primary display's mode is ever changed.
    if ((w.style & WS_POPUP) && ChangedDisplayMode(0, &mode)) {
        const RECT b = Displays()[0].bounds;
        // A pixel format of 0 lets SDL pick any format with the wanted size and rate.
        SDL_DisplayMode wanted{0, mode.width, mode.height, mode.refresh, nullptr};
        SDL_DisplayMode closest{};
        if (w.client.left == b.left && w.client.top == b.top && w.client.right == b.right &&
            w.client.bottom == b.bottom && SDL_GetClosestDisplayMode(0, &wanted, &closest))
            full = SDL_SetWindowDisplayMode(w.sdl, &closest) == 0 &&
                   ((SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_FULLSCREEN) == SDL_WINDOW_FULLSCREEN ||
                    SDL_SetWindowFullscreen(w.sdl, SDL_WINDOW_FULLSCREEN) == 0);
    }
    // A window that no longer qualifies, or whose switch failed, leaves full screen.
    if (!full && (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_FULLSCREEN) == SDL_WINDOW_FULLSCREEN)
        SDL_SetWindowFullscreen(w.sdl, 0);
}

}  // namespace

void RefitFullScreenWindows() {
    // The windows are copied under the lock, and each one is then refit under a fresh lock. The
    // shared pointers keep records alive meanwhile; a window destroyed in between has no SDL
    // window, and FitFullScreen returns at once for it.
    std::vector<std::shared_ptr<Window>> all;
    {
        std::lock_guard lock(Lock());
        for (auto& [k, w] : S().windows) all.push_back(w);
    }
    for (auto& w : all) {
        std::lock_guard lock(Lock());
        FitFullScreen(*w);
    }
}

void SyncSdlGeometry(Window& w) {
    // SDL and the surface get at least 1 × 1, even for an empty or collapsed client area.
    const int cw = std::max(1, Width(w.client));
    const int ch = std::max(1, Height(w.client));
    FitFullScreen(w);
    if (w.sdl) {
        int x = 0, y = 0, sw = 0, sh = 0;
        SDL_GetWindowPosition(w.sdl, &x, &y);
        SDL_GetWindowSize(w.sdl, &sw, &sh);
        // SDL is moved or resized only when it differs from the record, so an unchanged rectangle
        // makes no SDL call.
        if (x != w.client.left || y != w.client.top) SDL_SetWindowPosition(w.sdl, w.client.left, w.client.top);
        if (sw != cw || sh != ch) SDL_SetWindowSize(w.sdl, cw, ch);
    }
    // A new size reallocates the surface, keeping the top-left block both sizes share and filling
    // the rest with 0xFF000000, black with the top byte set. For example, 640 × 480 to 800 × 600
    // copies 480 rows of 640 pixels each.
    if (w.surfaceWidth != cw || w.surfaceHeight != ch) {
        std::vector<std::uint32_t> next(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch), 0xFF000000u);
        for (int y = 0; y < std::min(ch, w.surfaceHeight); ++y)
            std::copy_n(w.surface.begin() + static_cast<std::ptrdiff_t>(y) * w.surfaceWidth,
                        std::min(cw, w.surfaceWidth), next.begin() + static_cast<std::ptrdiff_t>(y) * cw);
        w.surface.swap(next);
        w.surfaceWidth = cw;
        w.surfaceHeight = ch;
    }
}

}  // namespace window_internal

namespace window_records {

namespace {
// Set through SetDirectHooks. An empty member means Settle or LetGoOfDirect calls nothing for it.
DirectHooks g_directHooks;
}  // namespace

void SetDirectHooks(const DirectHooks& hooks) {
    std::lock_guard lock(Lock());
    g_directHooks = hooks;
}

// Runs the settle hook only for a window GL presents directly whose frame is marked stale.
void Settle(Window& w) {
    if (w.direct && w.frameStale && g_directHooks.settle) g_directHooks.settle(w);
}

namespace {
// Written on each swap that waited for a blank and read by vblank.cpp's BlankPhase without Lock(),
// hence atomic. 0 means no such swap yet, which BlankPhase treats as no phase.
std::atomic<std::int64_t> g_lastBlankSwap{0};
}  // namespace

void NoteVerticalBlankSwap() { g_lastBlankSwap = MonotonicNanoseconds(); }
std::int64_t LastVerticalBlankSwap() { return g_lastBlankSwap; }

// The hook runs before the flag is cleared, so it still sees a direct window. The flag is cleared
// even when no hook is set.
void LetGoOfDirect(Window& w) {
    if (w.direct && g_directHooks.going) g_directHooks.going(w);
    w.direct = false;
}

void Present(Window& w) {
    if (w.direct) {
        // The swap draws the surface around the frame; putting the surface
        // on screen here would cover the frame with the surface's older one.
        ++w.surfaceGeneration;
        return;
    }
    // Without an SDL window or with an empty surface there is nothing to show, and nothing is
    // reported.
    if (!w.sdl || w.surface.empty()) return;
    SDL_Surface* target = SDL_GetWindowSurface(w.sdl);
    if (!target) return;
    // Every writer keeps the surface opaque, so it is handed over as XRGB:
    // SDL then copies rows into a window surface of that format instead of
    // blending an alpha channel in pixel by pixel, which shows the same.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(w.surface.data(), w.surfaceWidth, w.surfaceHeight, 32,
                                                             w.surfaceWidth * 4, SDL_PIXELFORMAT_XRGB8888);
    if (!source) return;
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(w.sdl);
}

}  // namespace window_records

namespace window_internal {

// Only the procedure pointer is read under the lock; the procedure itself runs without the lock.
// An unknown handle returns 0 and calls nothing. A window in DestroyWindow stays in the map until
// its WM_NCDESTROY, so it still receives both destroy messages.
LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard lock(Lock());
        const auto it = S().windows.find(reinterpret_cast<std::uintptr_t>(window));
        if (it == S().windows.end()) return 0;
        proc = it->second->proc;
    }
    // A null procedure, such as one set through GWL_WNDPROC, falls back to DefWindowProcW.
    return proc ? proc(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, KeyChange change) {
    std::lock_guard lock(Lock());
    // The arrival state changes at once. When the window is gone or going, the consumed state
    // changes too, because no message will be removed to apply the change later and the key would
    // otherwise stay down.
    ApplyKeyChange(S().asyncKeys, change);
    const auto w = Find(window);
    if (!w || w->destroying) {
        ApplyKeyChange(S().keys, change);
        return;
    }
    // Input goes to the queue of the window's owning thread, which may not be the calling thread.
    S().queues[w->thread].input.push_back(Queued{MakeMsg(window, message, wParam, lParam), change});
}

void ApplyKeyChange(BYTE* keys, KeyChange change) {
    // vk 0 means the message carries no key change, as with every posted message.
    if (change.vk == 0) return;
    auto set = [&](BYTE vk, bool down) {
        if (down) {
            // The toggle bit flips only when the key goes from up to down, so repeated downs from
            // auto-repeat leave it alone. For Caps Lock: 0x00, then 0x81 when pressed, 0x01 when
            // released, 0x80 when pressed again.
            if (!(keys[vk] & 0x80)) keys[vk] ^= 1;
            keys[vk] |= 0x80;
        } else {
            keys[vk] &= static_cast<BYTE>(~0x80);
        }
    };
    set(change.vk, change.down);
    // The neutral key follows "either side is down". For example, after left Shift down, right
    // Shift down, left Shift up, VK_SHIFT is still down. A change to a key outside these pairs
    // leaves the neutral keys alone.
    auto pair = [&](BYTE neutral, BYTE left, BYTE right) {
        if (change.vk == left || change.vk == right) set(neutral, ((keys[left] | keys[right]) & 0x80) != 0);
    };
    pair(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    pair(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    pair(VK_MENU, VK_LMENU, VK_RMENU);
}

// Pointers into the shared state, returned without the lock. TranslateMessage and DefWindowProcW
// read single bytes through it.
BYTE* KeyStates() { return S().keys; }
BYTE* AsyncKeyStates() { return S().asyncKeys; }

std::vector<HWND> ThreadWindows() {
    std::lock_guard lock(Lock());
    std::vector<HWND> out;
    const DWORD thread = GetCurrentThreadId();
    for (auto& [k, w] : S().windows)
        if (w->thread == thread && !w->destroying) out.push_back(w->handle);
    return out;
}
// A reference into the shared state, returned without taking the lock.
POINT& CursorPosition() { return S().cursor; }

POINT ConfinedCursor(POINT p) {
    std::lock_guard lock(Lock());
    const State& s = S();
    if (!s.cursorClipped) return p;
    // Right and bottom are exclusive, so the last allowed pixel is one less. ClipCursor keeps the
    // rectangle at least 1 × 1, so each clamp range is valid. For example, clip {0, 0, 800, 600}
    // turns (900, -5) into (799, 0).
    p.x = std::clamp(p.x, s.cursorClip.left, s.cursorClip.right - 1);
    p.y = std::clamp(p.y, s.cursorClip.top, s.cursorClip.bottom - 1);
    return p;
}

HWND ActiveWindow() {
    std::lock_guard lock(Lock());
    return S().active;
}

namespace {

// Child windows and windows in the middle of destruction are not top-level.
bool TopLevel(const Window& w) { return !w.destroying && !(w.style & WS_CHILD); }

// The program's top-level windows, `first` (when it is one) first.
std::vector<HWND> TopLevelWindows(HWND first) {
    // `first` is listed first only when it is itself a live top-level window. The rest follow in
    // creation order.
    std::lock_guard lock(Lock());
    std::vector<HWND> out;
    if (const auto w = Find(first); w && TopLevel(*w)) out.push_back(first);
    for (auto& [k, w] : S().windows)
        if (w->handle != first && TopLevel(*w)) out.push_back(w->handle);
    return out;
}

// The window that takes the activation when the active one goes: the one
// of the program active most recently before it that is still shown.
HWND Successor(HWND leaving) {
    // The order is walked newest first, skipping the leaving window and any window that is hidden,
    // minimized, a child or being destroyed. For example, with the order [A, B, C] and C leaving
    // while B is minimized, A takes over.
    std::lock_guard lock(Lock());
    auto& order = S().activationOrder;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (*it == leaving) continue;
        const auto w = Find(*it);
        if (w && TopLevel(*w) && w->visible && !w->minimized) return *it;
    }
    return nullptr;
}

void GiveInputFocus(HWND window) {
    std::lock_guard lock(Lock());
    if (const auto w = Find(window); w && w->sdl) {
        SDL_RaiseWindow(w->sdl);
        SDL_SetWindowInputFocus(w->sdl);
    }
}

// Hands the activation and the input focus on from a window that is going,
// once its SDL window is hidden. True when another window of the program
// took it.
bool HandOnActivation(HWND leaving) {
    // Returns true only when another window took the activation. ShowWindow(SW_HIDE) then does not
    // also deactivate the program.
    const HWND active = ActiveWindow();
    if (active == leaving) {
        const HWND next = Successor(leaving);
        if (!next) return false;
        Activate(next);
        GiveInputFocus(next);
        return true;
    }
    // The display may have given the going window the focus before SDL
    // reported the gain (another program set it a moment ago): hidden, it
    // left the focus on no window, and the late report of the active
    // window's loss would make the whole program inactive. The focus goes
    // back to the window recorded active.
    if (!active) return false;
    bool nowhere;
    {
        std::lock_guard lock(Lock());
        const auto w = Find(active);
        nowhere = w && w->sdl && X11InputFocusIsOnNoWindow(w->sdl);
    }
    if (nowhere) GiveInputFocus(active);
    return false;
}

}  // namespace

// The bookkeeping happens under the lock and the messages after it. Activating the window that is
// already active, or an unknown handle, does nothing. Switching A to B sends A WA_INACTIVE and B
// WA_ACTIVE and no WM_ACTIVATEAPP; switching to or from no window also sends WM_ACTIVATEAPP to
// every top-level window.
void Activate(HWND window) {
    HWND old;
    {
        std::lock_guard lock(Lock());
        old = S().active;
        if (old == window) return;
        if (window && !Find(window)) return;
        S().active = window;
        if (window) {
            auto& order = S().activationOrder;
            // Erasing before pushing keeps each handle in the order once, the newest last.
            order.erase(std::remove(order.begin(), order.end(), window), order.end());
            order.push_back(window);
        }
    }
    if (old) {
        const auto w = Find(old);
        const WORD minimized = (w && w->minimized) ? 1 : 0;
        // The high word tells the window whether it is minimized; lParam names the other window,
        // or null.
        Deliver(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, minimized), reinterpret_cast<LPARAM>(window));
        // Focus moving between two windows of the program leaves the
        // program active: only losing it to no window of ours tells them all.
        if (!window)
            for (const HWND each : TopLevelWindows(old)) Deliver(each, WM_ACTIVATEAPP, FALSE, 0);
    }
    if (window) {
        const auto w = Find(window);
        const WORD minimized = (w && w->minimized) ? 1 : 0;
        if (!old)
            for (const HWND each : TopLevelWindows(window)) Deliver(each, WM_ACTIVATEAPP, TRUE, 0);
        Deliver(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, minimized), reinterpret_cast<LPARAM>(old));
    }
}

void FocusLeft(HWND window) {
    // A loss for a window that is not the active one changes nothing.
    if (ActiveWindow() != window) return;
    // SDL reports the loss and the gain one window at a time; the display
    // knows already which window has the focus now.
    HWND next = nullptr;
    {
        std::lock_guard lock(Lock());
        // A loss reported late, after the focus came back (a message box
        // that closed gives it back), changes nothing.
        if (const auto w = Find(window); w && w->sdl && HasX11InputFocus(w->sdl)) return;
        // When several windows report the focus, the last one in creation order wins. When none
        // does, next stays null and the program deactivates.
        for (auto& [k, w] : S().windows)
            if (w->handle != window && w->sdl && TopLevel(*w) && w->visible && HasX11InputFocus(w->sdl)) next = w->handle;
    }
    Activate(next);
}

void UserMoved(HWND window, int x, int y) {
    const auto w = Find(window);
    if (!w) return;
    {
        std::lock_guard lock(Lock());
        // While minimized, the window manager's moves are ignored. An unchanged origin sends
        // nothing.
        if (w->minimized || (w->client.left == x && w->client.top == y)) return;
        const int cw = Width(w->client), ch = Height(w->client);
        // A move keeps the client size and shifts only its origin.
        w->client = {x, y, x + cw, y + ch};
    }
    Deliver(window, WM_MOVE, 0, MAKELPARAM(x, y));
}

void UserResized(HWND window, int width, int height) {
    const auto w = Find(window);
    if (!w) return;
    RECT proposed, before;
    WPARAM edge;
    {
        std::lock_guard lock(Lock());
        // Minimized windows and unchanged sizes are ignored.
        if (w->minimized || (Width(w->client) == width && Height(w->client) == height)) return;
        before = w->client;
        // A maximized window gets only WM_SIZE with SIZE_MAXIMIZED, with no WM_SIZING, since there
        // is no dragged edge.
        if (w->maximized) {
            w->client.right = w->client.left + width;
            w->client.bottom = w->client.top + height;
            SyncSdlGeometry(*w);
            proposed = w->client;
            edge = 0;
        } else {
            // The sides that moved tell which edge the user dragged.
            int x = w->client.left, y = w->client.top;
            if (w->sdl) SDL_GetWindowPosition(w->sdl, &x, &y);
            const bool leftMoved = x != w->client.left;
            const bool topMoved = y != w->client.top;
            const bool horizontal = width != Width(w->client);
            const bool vertical = height != Height(w->client);
            RECT client{x, y, x + width, y + height};
            proposed = Grow(client, w->style, w->exStyle);
            // For example, a left drag of client {100, 100, 740, 580} to SDL x = 80, width 660
            // moves the left edge and changes only the width, giving WMSZ_LEFT. Both dimensions
            // changing picks a corner.
            if (horizontal && vertical)
                edge = topMoved ? (leftMoved ? WMSZ_TOPLEFT : WMSZ_TOPRIGHT) : (leftMoved ? WMSZ_BOTTOMLEFT : WMSZ_BOTTOMRIGHT);
            else if (horizontal)
                edge = leftMoved ? WMSZ_LEFT : WMSZ_RIGHT;
            else
                edge = topMoved ? WMSZ_TOP : WMSZ_BOTTOM;
        }
    }
    if (edge == 0) {
        Deliver(window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(width, height));
        return;
    }
    // lParam points at the proposed outer rectangle, which the procedure may edit in place to
    // limit or snap the size.
    Deliver(window, WM_SIZING, edge, reinterpret_cast<LPARAM>(&proposed));
    RECT after;
    {
        std::lock_guard lock(Lock());
        // The procedure may have destroyed the window during WM_SIZING; then nothing more is done.
        if (!Find(window)) return;
        // The client follows the proposal as the procedure left it. SyncSdlGeometry pushes any
        // change back onto the SDL window.
        w->client = Shrink(proposed, w->style, w->exStyle);
        SyncSdlGeometry(*w);
        after = w->client;
    }
    if (after.left != before.left || after.top != before.top)
        Deliver(window, WM_MOVE, 0, MAKELPARAM(after.left, after.top));
    // WM_SIZE goes out even when the procedure kept the old size.
    Deliver(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(after), Height(after)));
}

void UserMinimized(HWND window, bool minimized) {
    const auto w = Find(window);
    if (!w) return;
    if (minimized) {
        // A minimize from the window manager does not deactivate; ShowWindow's SW_MINIMIZE path
        // does.
        Minimize(w, false);
    } else {
        bool was;
        {
            std::lock_guard lock(Lock());
            was = w->minimized;
            w->minimized = false;
            w->style &= ~WS_MINIMIZE;
        }
        if (was) {
            // After a minimize, WM_SIZE reports the state the window returns to.
            Deliver(window, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                    MAKELPARAM(Width(w->client), Height(w->client)));
        } else if (w->maximized) {
            // The window manager restored it: the program sees the restore
            // command the title bar would have sent, and the default
            // procedure acts on it.
            Deliver(window, WM_SYSCOMMAND, SC_RESTORE, 0);
            // DefWindowProcW turns SC_RESTORE into ShowWindow(SW_RESTORE). When the procedure
            // handled the command itself and the window is still maximized, the restore is done
            // here so the record matches the window manager.
            if (w->maximized) Restore(w);
        }
    }
}

void UserMaximized(HWND window) {
    const auto w = Find(window);
    // Nothing happens for an unknown handle or a window that is already maximized.
    if (!w) return;
    bool already;
    {
        std::lock_guard lock(Lock());
        already = w->maximized;
    }
    if (already) return;
    // As the maximise box would: the command first, so a program that
    // tracks the window's state sees it.
    Deliver(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    Maximize(w);
}

void Invalidate(Window& w, const RECT* rect) {
    const RECT whole{0, 0, Width(w.client), Height(w.client)};
    // The rectangle is in client coordinates, null meaning the whole client, and is cut to the
    // client area. A rectangle with nothing left after clipping leaves the state as it was.
    RECT r = rect ? *rect : whole;
    r.left = std::max(r.left, whole.left);
    r.top = std::max(r.top, whole.top);
    r.right = std::min(r.right, whole.right);
    r.bottom = std::min(r.bottom, whole.bottom);
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (!w.needsPaint) {
        w.invalid = r;
    } else {
        // A pending area grows to the bounding box of both. For example, {0, 0, 10, 10} plus {50,
        // 50, 60, 60} gives {0, 0, 60, 60}. DefWindowProcW's WM_PAINT clears needsPaint.
        w.invalid.left = std::min(w.invalid.left, r.left);
        w.invalid.top = std::min(w.invalid.top, r.top);
        w.invalid.right = std::max(w.invalid.right, r.right);
        w.invalid.bottom = std::max(w.invalid.bottom, r.bottom);
    }
    w.needsPaint = true;
}

}  // namespace window_internal

namespace {

void LearnFrame(Window& w) {
    // Only captioned windows have a frame to read. A reported top of 0 is not taken.
    if (!w.sdl || (w.style & WS_CAPTION) != WS_CAPTION) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w.sdl, &top, &left, &bottom, &right) == 0 && top > 0)
        SetCaptionFrame(RECT{left, top, right, bottom});
}

// Like Find, but a miss also sets ERROR_INVALID_WINDOW_HANDLE for the caller to report.
std::shared_ptr<Window> Checked(HWND window) {
    auto w = Find(window);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

}  // namespace

// --- Classes ---

ATOM RegisterClassExW(const WNDCLASSEXW* cls) {
    // cbSize must match exactly, and both a class name and a procedure are required.
    if (!cls || cls->cbSize != sizeof(WNDCLASSEXW) || !cls->lpszClassName || !cls->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(Lock());
    // Text names must be unique, ignoring ASCII case. A class named by an integer atom skips this
    // check.
    if (!IS_INTRESOURCE(cls->lpszClassName) && FindClass(cls->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    // A class named by an atom gets an empty name. It can then be found only through the new atom
    // it is given here, and its windows take no class lock.
    c->name = IS_INTRESOURCE(cls->lpszClassName) ? u"" : std::u16string(cls->lpszClassName);
    c->style = cls->style;
    c->proc = cls->lpfnWndProc;
    c->instance = cls->hInstance;
    c->icon = cls->hIcon;
    c->cursor = cls->hCursor;
    c->background = cls->hbrBackground;
    c->atom = S().nextAtom++;
    S().classes.push_back(c);
    return c->atom;
}

ATOM RegisterClassExA(const WNDCLASSEXA* cls) {
    // Only cbSize is checked here; RegisterClassExW checks the name and procedure of the forwarded
    // record.
    if (!cls || cls->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // `name` holds the widened text for the whole call, and RegisterClassExW copies it into the
    // class record.
    const std::u16string name = IS_INTRESOURCE(cls->lpszClassName) ? u"" : Widen(cls->lpszClassName);
    WNDCLASSEXW w{sizeof(WNDCLASSEXW), cls->style, cls->lpfnWndProc, cls->cbClsExtra, cls->cbWndExtra,
                  cls->hInstance, cls->hIcon, cls->hCursor, cls->hbrBackground, nullptr,
                  IS_INTRESOURCE(cls->lpszClassName) ? reinterpret_cast<LPCWSTR>(cls->lpszClassName) : name.c_str(),
                  cls->hIconSm};
    return RegisterClassExW(&w);
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance) {
    std::lock_guard lock(Lock());
    // The class is looked up by name or atom. The instance argument plays no part.
    const auto c = FindClass(name);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Any window of the class still in the map blocks the removal, including one in the middle of
    // destruction.
    for (auto& [k, w] : S().windows)
        if (w->cls == c) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    auto& v = S().classes;
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    return TRUE;
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance) {
    if (IS_INTRESOURCE(name)) return UnregisterClassW(reinterpret_cast<LPCWSTR>(name), instance);
    // The widened name lives until the end of the full expression, which covers the call.
    return UnregisterClassW(Widen(name).c_str(), instance);
}

ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
    std::lock_guard lock(Lock());
    // The class record is shared, so a new icon or cursor applies to every window of that class.
    // The previous value is returned.
    const auto w = Checked(window);
    if (!w) return 0;
    ULONG_PTR old = 0;
    switch (index) {
    case GCL_HICON:
        old = reinterpret_cast<ULONG_PTR>(w->cls->icon);
        w->cls->icon = reinterpret_cast<HICON>(value);
        break;
    case GCL_HCURSOR:
        old = reinterpret_cast<ULONG_PTR>(w->cls->cursor);
        w->cls->cursor = reinterpret_cast<HCURSOR>(value);
        break;
    case GCL_HICONSM:
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return old;
}

DWORD SetClassLongW(HWND window, int index, LONG value) {
    // The value is sign-extended to pointer width, and the old value is cut back to 32 bits.
    return static_cast<DWORD>(SetClassLongPtrW(window, index, value));
}
DWORD SetClassLongA(HWND window, int index, LONG value) { return SetClassLongW(window, index, value); }

// --- Windows ---

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // Fails when SDL video cannot start, with no last error set.
    if (!EnsureVideo()) return nullptr;
    auto w = std::make_shared<Window>();
    {
        std::lock_guard lock(Lock());
        w->cls = FindClass(className);
        if (!w->cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        w->proc = w->cls->proc;
        w->style = style;
        w->exStyle = exStyle;
        w->title = title ? std::u16string(title) : std::u16string();
        w->thread = GetCurrentThreadId();
        // CW_USEDEFAULT in x moves y as well, and CW_USEDEFAULT in width sets the height too.
        if (x == CW_USEDEFAULT) x = 32, y = 32;
        if (width == CW_USEDEFAULT) width = 640, height = 480;
        // Negative sizes count as 0. The given rectangle is the outer one, so the client is what
        // remains inside the frame.
        w->client = Shrink(RECT{x, y, x + std::max(0, width), y + std::max(0, height)}, style, exStyle);
        // The SDL window starts hidden; ShowWindow reveals it.
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
        if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
        if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        if (exStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
        w->sdl = SDL_CreateWindow(Utf16ToUtf8(w->title).c_str(), w->client.left, w->client.top,
                                  std::max(1, Width(w->client)), std::max(1, Height(w->client)), flags);
        if (!w->sdl) {
            std::fprintf(stderr, "host: SDL_CreateWindow failed: %s\n", SDL_GetError());
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        w->sdlId = SDL_GetWindowID(w->sdl);
        SetLegacyWindowTitle(w->sdl, Utf16ToUtf8(w->title).c_str());
        SyncSdlGeometry(*w);
        // The handle is assigned only after SDL succeeded, so a failed creation uses up no handle
        // number.
        w->handle = reinterpret_cast<HWND>(kWindowBase + kWindowStep * S().nextWindow++);
        if (!w->cls->name.empty()) {
            w->classLockPath = ClassLockPath(w->cls->name);
            // A lock that cannot be taken leaves classLock at -1; the window is created all the
            // same.
            w->classLock = TakeClassLock(w->classLockPath);
        }
        // The record is published before WM_NCCREATE, so the procedure can already use the handle
        // in API calls.
        S().windows[reinterpret_cast<std::uintptr_t>(w->handle)] = w;
    }
    const HWND h = w->handle;
    // The sizes in CREATESTRUCTW are the client's. An atom class name is passed on as null.
    CREATESTRUCTW cs{param, instance, menu, parent, Height(w->client), Width(w->client), w->client.top, w->client.left,
                     static_cast<LONG>(style), title, IS_INTRESOURCE(className) ? nullptr : className, exStyle};
    // WM_NCCREATE returning 0 or WM_CREATE returning -1 cancels creation. DefWindowProcW answers
    // TRUE to WM_NCCREATE.
    if (!Deliver(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        Deliver(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    // The procedure may have destroyed the window while handling creation.
    if (!Find(h)) return nullptr;
    Deliver(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(w->client), Height(w->client)));
    Deliver(h, WM_MOVE, 0, MAKELPARAM(w->client.left, w->client.top));
    if (style & WS_VISIBLE) {
        {
            std::lock_guard lock(Lock());
            // WS_VISIBLE is cleared so the style reports visible only once ShowWindow has actually
            // shown the window; ShowWindow sets the bit again.
            w->style &= ~WS_VISIBLE;
        }
        ShowWindow(h, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    }
    return Find(h) ? h : nullptr;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // `cls` and `text` keep the widened strings alive for the call. A null title stays null rather
    // than becoming empty.
    const std::u16string cls = IS_INTRESOURCE(className) ? u"" : Widen(className);
    const std::u16string text = Widen(title);
    return CreateWindowExW(exStyle, IS_INTRESOURCE(className) ? reinterpret_cast<LPCWSTR>(className) : cls.c_str(),
                           title ? text.c_str() : nullptr, style, x, y, width, height, parent, menu, instance, param);
}

BOOL DestroyWindow(HWND window) {
    std::shared_ptr<Window> w;
    {
        std::lock_guard lock(Lock());
        w = Checked(window);
        if (!w) return FALSE;
        // Only the owning thread may destroy a window. A second call during destruction returns
        // TRUE and repeats nothing.
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->destroying) return TRUE;
    }
    // As a closing dialog or list window gives the activation back to the
    // window active before it, so the program stays active. The window is
    // hidden first, so the display cannot hand the focus to it again in
    // between.
    {
        std::lock_guard lock(Lock());
        if (w->sdl) SDL_HideWindow(w->sdl);
    }
    // Activation is handed on before the window is marked destroying, because Successor skips
    // destroying windows and the leaving one must still be found.
    HandOnActivation(window);
    {
        std::lock_guard lock(Lock());
        w->destroying = true;
        // A window still recorded as active is dropped without WM_ACTIVATE messages.
        if (S().active == window) S().active = nullptr;
        auto& order = S().activationOrder;
        order.erase(std::remove(order.begin(), order.end(), window), order.end());
    }
    // The record is still in the map during both messages, so Deliver reaches the procedure, while
    // IsWindow already reports false.
    Deliver(window, WM_DESTROY, 0, 0);
    Deliver(window, WM_NCDESTROY, 0, 0);
    std::lock_guard lock(Lock());
    State& s = S();
    s.windows.erase(reinterpret_cast<std::uintptr_t>(window));
    for (auto& [t, q] : s.queues) {
        auto gone = [&](const Queued& m) {
            // Dropped input still carries key changes. Applying them keeps the consumed key state
            // from sticking with a key held down.
            if (m.msg.hwnd == window) ApplyKeyChange(s.keys, m.change);
            return m.msg.hwnd == window;
        };
        q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), gone), q.posted.end());
        q.input.erase(std::remove_if(q.input.begin(), q.input.end(), gone), q.input.end());
    }
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.window == window; }),
                   s.timers.end());
    window_records::LetGoOfDirect(*w);
    if (w->sdl) SDL_DestroyWindow(w->sdl);
    w->sdl = nullptr;
    // The lock is released last, after the SDL window is gone, so another process sees the class
    // free only once the window has ended.
    ReleaseClassLock(*w);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    const auto w = Find(window);
    // IsWindow reports false once destruction has begun. IsWindowVisible, IsIconic and IsZoomed do
    // not look at that flag.
    return (w && !w->destroying) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    const auto w = Find(window);
    return (w && w->visible) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    const auto w = Find(window);
    return (w && w->minimized) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window) {
    const auto w = Find(window);
    return (w && w->maximized) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int command) {
    const auto w = Checked(window);
    if (!w) return FALSE;
    // The result is the visibility before the call, not success.
    const BOOL wasVisible = w->visible ? TRUE : FALSE;
    bool activate = false;
    if (command == SW_HIDE) {
        {
            std::lock_guard lock(Lock());
            w->visible = false;
            w->style &= ~WS_VISIBLE;
            if (w->sdl) SDL_HideWindow(w->sdl);
        }
        // Hiding the active window passes activation to another window of the program when there
        // is one, and otherwise leaves the program with no active window.
        if (!HandOnActivation(window) && ActiveWindow() == window) Activate(nullptr);
        return wasVisible;
    }
    {
        std::lock_guard lock(Lock());
        w->visible = true;
        w->style |= WS_VISIBLE;
        // Each show invalidates the whole client area, so the next PeekMessageW reports WM_PAINT.
        Invalidate(*w, nullptr);
        if (w->sdl) SDL_ShowWindow(w->sdl);
        LearnFrame(*w);
    }
    switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // SW_MINIMIZE and SW_SHOWMINNOACTIVE deactivate the window, while SW_SHOWMINIMIZED leaves
        // activation where it was.
        Minimize(w, true);
        break;
    case SW_SHOWMINIMIZED:
        Minimize(w, false);
        break;
    case SW_SHOWMAXIMIZED:
        Maximize(w);
        activate = true;
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (w->minimized || w->maximized) Restore(w);
        activate = true;
        break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        break;
    // SW_SHOW and every command not listed here show the window and activate it.
    default:
        activate = true;
        break;
    }
    if (activate) Activate(window);
    return wasVisible;
}

BOOL UpdateWindow(HWND window) {
    const auto w = Checked(window);
    if (!w) return FALSE;
    // WM_PAINT is sent at once, bypassing the queue, and only when the window is visible and has
    // an area to paint.
    if (w->visible && w->needsPaint) Deliver(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    std::lock_guard lock(Lock());
    // A null window invalidates the whole client area of every window of every thread.
    if (!window) {
        for (auto& [k, w] : S().windows) Invalidate(*w, nullptr);
        return TRUE;
    }
    const auto w = Checked(window);
    if (!w) return FALSE;
    Invalidate(*w, rect);
    return TRUE;
}

BOOL BringWindowToTop(HWND window) {
    const auto w = Checked(window);
    if (!w) return FALSE;
    {
        std::lock_guard lock(Lock());
        if (w->sdl && w->visible) SDL_RaiseWindow(w->sdl);
    }
    // A hidden window is neither raised nor activated, yet the call still returns TRUE.
    if (w->visible) Activate(window);
    return TRUE;
}

BOOL SetForegroundWindow(HWND window) { return BringWindowToTop(window); }

HWND GetForegroundWindow() { return ActiveWindow(); }

HWND SetActiveWindow(HWND window) {
    const HWND old = ActiveWindow();
    // A null window deactivates the program. A bad handle returns null and sets the last error.
    if (window && !Checked(window)) return nullptr;
    Activate(window);
    return old;
}

HWND GetActiveWindow() { return ActiveWindow(); }

HWND GetDesktopWindow() { return kDesktopWindow; }

BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
    const auto w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Only this process's windows are in the map, so the process is always the current one. Pseudo
    // handles fail.
    if (processId) *processId = GetCurrentProcessId();
    return w->thread;
}

namespace {

// The task bar of the primary display: the strip between its bounds and its
// usable bounds, or none when they are equal.
bool TaskBarRect(RECT* out) {
    // The first side where the usable area falls short of the bounds wins, in the order top,
    // bottom, left, right. For example, bounds {0, 0, 1920, 1080} with usable {0, 0, 1920, 1040}
    // give {0, 1040, 1920, 1080}.
    const auto displays = Displays();
    if (displays.empty()) return false;
    const RECT b = displays[0].bounds, u = displays[0].usable;
    RECT r;
    if (u.top > b.top) r = {b.left, b.top, b.right, u.top};
    else if (u.bottom < b.bottom) r = {b.left, u.bottom, b.right, b.bottom};
    else if (u.left > b.left) r = {b.left, b.top, u.left, b.bottom};
    else if (u.right < b.right) r = {u.right, b.top, b.right, b.bottom};
    else return false;
    if (out) *out = r;
    return true;
}

}  // namespace

HWND FindWindowW(LPCWSTR className, LPCWSTR title) {
    // The task bar class is answered from the primary display's geometry; no window of that class
    // is ever created.
    if (className && !IS_INTRESOURCE(className) && SameName(className, u"Shell_TrayWnd"))
        return TaskBarRect(nullptr) ? kTaskBarWindow : nullptr;
    {
        std::lock_guard lock(Lock());
        for (auto& [k, w] : S().windows) {
            if (w->destroying) continue;
            if (className) {
                if (IS_INTRESOURCE(className)) {
                    if (w->cls->atom != static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(className))) continue;
                } else if (!SameName(w->cls->name, className)) {
                    continue;
                }
            }
            // Titles must match exactly, while class names ignore ASCII case.
            if (title && w->title != title) continue;
            return w->handle;
        }
    }
    // A foreign window is found only by a text class name with no title, and every class gives the
    // same kForeignWindow handle.
    if (className && !IS_INTRESOURCE(className) && !title && ForeignWindowExists(className)) return kForeignWindow;
    return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR title) {
    const std::u16string c = IS_INTRESOURCE(className) ? u"" : Widen(className);
    const std::u16string t = Widen(title);
    return FindWindowW(IS_INTRESOURCE(className) ? reinterpret_cast<LPCWSTR>(className) : c.c_str(),
                       title ? t.c_str() : nullptr);
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    std::lock_guard lock(Lock());
    const auto w = Checked(window);
    if (!w) return FALSE;
    // A null text clears the title. No WM_SETTEXT is sent.
    w->title = text ? std::u16string(text) : std::u16string();
    if (w->sdl) {
        const std::string title = Utf16ToUtf8(w->title);
        SDL_SetWindowTitle(w->sdl, title.c_str());
        SetLegacyWindowTitle(w->sdl, title.c_str());
    }
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) { return SetWindowTextW(window, Widen(text).c_str()); }

int GetWindowTextW(HWND window, LPWSTR buffer, int size) {
    std::lock_guard lock(Lock());
    const auto w = Checked(window);
    if (!w || !buffer || size <= 0) return 0;
    // The title is cut to size − 1 units and terminated. For example, "Hello" with size 4 gives
    // "Hel" and returns 3.
    const int n = std::min<int>(size - 1, static_cast<int>(w->title.size()));
    std::copy_n(w->title.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    std::shared_ptr<Window> w;
    LONG_PTR old = 0;
    {
        std::lock_guard lock(Lock());
        w = Checked(window);
        if (!w) return 0;
        switch (index) {
        case GWL_STYLE: {
            old = static_cast<LONG_PTR>(w->style);
            const DWORD next = static_cast<DWORD>(value);
            // The outer rectangle stays where it is and the client is recomputed for the new
            // frame. For example, WS_OVERLAPPEDWINDOW to WS_POPUP lets the client grow to fill the
            // old outer rectangle.
            const RECT outer = Grow(w->client, w->style, w->exStyle);
            w->style = next;
            // The window rectangle stays; the client area follows the new frame.
            w->client = Shrink(outer, w->style, w->exStyle);
            SyncSdlStyle(*w);
            SyncSdlGeometry(*w);
            // A change to WS_VISIBLE shows or hides the SDL window directly, with no activation
            // changes and no messages.
            if ((next & WS_VISIBLE) && !w->visible) {
                w->visible = true;
                if (w->sdl) SDL_ShowWindow(w->sdl);
            } else if (!(next & WS_VISIBLE) && w->visible) {
                w->visible = false;
                if (w->sdl) SDL_HideWindow(w->sdl);
            }
            break;
        }
        case GWL_EXSTYLE: {
            old = static_cast<LONG_PTR>(w->exStyle);
            const RECT outer = Grow(w->client, w->style, w->exStyle);
            w->exStyle = static_cast<DWORD>(value);
            w->client = Shrink(outer, w->style, w->exStyle);
            SyncSdlStyle(*w);
            SyncSdlGeometry(*w);
            break;
        }
        case GWL_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            // The previous procedure is returned so the caller can chain to it. Deliver reads
            // w->proc for each message, so the very next message reaches the new one.
            w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWL_USERDATA:
            old = w->userData;
            w->userData = value;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    return old;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    std::lock_guard lock(Lock());
    const auto w = Checked(window);
    if (!w) return 0;
    switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_USERDATA: return w->userData;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
    // Styles are 32-bit words: keep the bits, not the sign.
    const LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE) ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                                     : static_cast<LONG_PTR>(value);
    return static_cast<LONG>(SetWindowLongPtrW(window, index, v));
}
LONG SetWindowLongA(HWND window, int index, LONG value) { return SetWindowLongW(window, index, value); }
// The 32-bit forms cut pointer-width values, including procedure addresses, to their low 32 bits.
LONG GetWindowLongW(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrW(window, index)); }
LONG GetWindowLongA(HWND window, int index) { return GetWindowLongW(window, index); }

// --- Geometry ---

BOOL GetWindowRect(HWND window, RECT* rect) {
    // The outer rectangle is rebuilt from the client area and frame. The desktop reports the
    // primary display's bounds, or 1024 × 768 when there are no displays.
    if (!rect) return FALSE;
    if (window == kTaskBarWindow) return TaskBarRect(rect) ? TRUE : FALSE;
    if (window == kDesktopWindow) {
        const auto d = Displays();
        *rect = d.empty() ? RECT{0, 0, 1024, 768} : d[0].bounds;
        return TRUE;
    }
    std::lock_guard lock(Lock());
    const auto w = Checked(window);
    if (!w) return FALSE;
    *rect = Grow(w->client, w->style, w->exStyle);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    std::lock_guard lock(Lock());
    const auto w = Checked(window);
    if (!w) return FALSE;
    *rect = w->minimized ? RECT{0, 0, 0, 0} : RECT{0, 0, Width(w->client), Height(w->client)};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    if (!point) return FALSE;
    std::lock_guard lock(Lock());
    const auto w = Checked(window);
    if (!w) return FALSE;
    // The client origin is its top-left corner in desktop coordinates, so conversion is a plain
    // offset either way.
    point->x += w->client.left;
    point->y += w->client.top;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (!point) return FALSE;
    std::lock_guard lock(Lock());
    const auto w = Checked(window);
    if (!w) return FALSE;
    point->x -= w->client.left;
    point->y -= w->client.top;
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    *rect = Grow(*rect, style, exStyle);
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    std::shared_ptr<Window> w;
    RECT before, after;
    bool maximized;
    {
        std::lock_guard lock(Lock());
        w = Checked(window);
        if (!w) return FALSE;
        before = w->client;
        // x, y, width and height describe the outer rectangle. For example, outer {0, 0, 800, 600}
        // moved with SWP_NOSIZE to (100, 50) becomes {100, 50, 900, 650}.
        RECT outer = Grow(w->client, w->style, w->exStyle);
        if (!(flags & SWP_NOMOVE)) {
            const int ow = Width(outer), oh = Height(outer);
            outer = {x, y, x + ow, y + oh};
        }
        if (!(flags & SWP_NOSIZE)) {
            outer.right = outer.left + std::max(0, width);
            outer.bottom = outer.top + std::max(0, height);
        }
        // Only TOPMOST and NOTOPMOST change anything here; other insertAfter values only bear on
        // activation below.
        if (!(flags & SWP_NOZORDER)) {
            if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            else if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
        }
        w->client = Shrink(outer, w->style, w->exStyle);
        SyncSdlStyle(*w);
        SyncSdlGeometry(*w);
        // Only a change of size invalidates, and only without SWP_NOREDRAW.
        if (!(flags & SWP_NOREDRAW) && (Width(before) != Width(w->client) || Height(before) != Height(w->client)))
            Invalidate(*w, nullptr);
        after = w->client;
        maximized = w->maximized;
    }
    // Showing and hiding run after the lock is released, since ShowWindow takes it itself and may
    // send messages.
    if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
    SendSizeAndMove(window, before, after, maximized);
    // Activates only a visible window, only when neither NOACTIVATE nor NOZORDER is given, and
    // never for NOTOPMOST or BOTTOM.
    if (!(flags & (SWP_NOACTIVATE | SWP_NOZORDER)) && w->visible && insertAfter != HWND_NOTOPMOST &&
        insertAfter != HWND_BOTTOM)
        Activate(window);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    const BOOL r = SetWindowPos(window, nullptr, x, y, width, height,
                                SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
    // A repaint request invalidates the whole client area even when the size did not change.
    if (r && repaint) InvalidateRect(window, nullptr, TRUE);
    return r;
}

// --- Messages ---

BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    // SDL events are pumped only on the video thread. Other threads see input once that thread has
    // pumped it.
    if (IsWindowThread()) PumpSdlEvents();
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard lock(Lock());
    State& s = S();
    ThreadQueue& q = s.queues[thread];
    for (auto* queue : {&q.posted, &q.input}) {
        for (auto it = queue->begin(); it != queue->end(); ++it) {
            // The first match wins, searching posted messages before input.
            if (!WindowMatches(window, it->msg.hwnd) || !InRange(it->msg.message, filterMin, filterMax)) continue;
            // A null msg lets the call only test for a match, and still remove it when PM_REMOVE
            // is given.
            if (msg) *msg = it->msg;
            if (remove & PM_REMOVE) {
                // The key state the thread sees changes only now, as the input is consumed.
                ApplyKeyChange(s.keys, it->change);
                queue->erase(it);
            }
            return TRUE;
        }
    }
    // WM_QUIT comes only after every matching queued message, and PM_REMOVE clears the flag.
    if (q.quit && InRange(WM_QUIT, filterMin, filterMax)) {
        if (msg) *msg = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
        if (remove & PM_REMOVE) q.quit = false;
        return TRUE;
    }
    // WM_PAINT is made up on each call while needsPaint is set and is never queued, so PM_REMOVE
    // has no effect on it.
    if (InRange(WM_PAINT, filterMin, filterMax)) {
        for (auto& [k, w] : s.windows) {
            if (w->thread != thread || !w->needsPaint || !w->visible || w->destroying || !WindowMatches(window, w->handle))
                continue;
            if (msg) *msg = MakeMsg(w->handle, WM_PAINT, 0, 0);
            return TRUE;
        }
    }
    // Timers are checked in vector order, and lParam carries the TIMERPROC for DispatchMessageW.
    if (InRange(WM_TIMER, filterMin, filterMax)) {
        const std::int64_t now = MonotonicNanoseconds();
        for (Timer& t : s.timers) {
            if (t.thread != thread || t.dueNs > now || !WindowMatches(window, t.window)) continue;
            if (msg) *msg = MakeMsg(t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
            // Only removal moves the due time on, so peeking with PM_NOREMOVE reports the same
            // timer again.
            if (remove & PM_REMOVE) t.dueNs = now + static_cast<std::int64_t>(t.elapse) * 1000000;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    return PeekMessageW(msg, window, filterMin, filterMax, remove);
}

BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    MSG m{};
    while (!PeekMessageW(&m, window, filterMin, filterMax, PM_REMOVE)) {
        // Waits up to 2 ms for an SDL event on the video thread, or sleeps 1 ms elsewhere, then
        // polls again. The loop ends only with a message.
        if (IsWindowThread()) SDL_WaitEventTimeout(nullptr, 2);
        else Sleep(1);
    }
    if (msg) *msg = m;
    // FALSE only for WM_QUIT; it never returns -1.
    return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    return GetMessageW(msg, window, filterMin, filterMax);
}

BOOL PostThreadMessageW(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(Lock());
    // Any thread id is accepted, and its queue is made on demand. The message has no window and
    // carries no key change.
    S().queues[thread].posted.push_back(Queued{MakeMsg(nullptr, message, wParam, lParam), {}});
    return TRUE;
}

BOOL PostThreadMessageA(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostThreadMessageW(thread, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window posts to the calling thread's own queue.
    if (!window) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
    std::lock_guard lock(Lock());
    const auto w = Checked(window);
    if (!w || w->destroying) return FALSE;
    // The message goes to the queue of the thread that owns the window.
    S().queues[w->thread].posted.push_back(Queued{MakeMsg(window, message, wParam, lParam), {}});
    return TRUE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(window, message, wParam, lParam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Checked(window)) return 0;
    // The procedure runs on the calling thread, even for a window another thread owns.
    return Deliver(window, message, wParam, lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    std::lock_guard lock(Lock());
    ThreadQueue& q = S().queues[GetCurrentThreadId()];
    // Only a flag and a code. A second call before the first is read replaces the code.
    q.quit = true;
    q.quitCode = exitCode;
}

BOOL TranslateMessage(const MSG* msg) {
    // TRUE for every key-down, including those that produce no character.
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    const BYTE* keys = KeyStates();
    const bool ctrl = keys[VK_CONTROL] & 0x80;
    const bool alt = keys[VK_MENU] & 0x80;
    WPARAM ch = 0;
    switch (msg->wParam) {
    case VK_BACK: ch = 0x08; break;
    case VK_TAB: ch = 0x09; break;
    case VK_RETURN: ch = 0x0D; break;
    case VK_ESCAPE: ch = 0x1B; break;
    default:
        // Printable characters come from the text input; control letters
        // are made here as the system's keyboard layer makes them.
        if (ctrl && !alt && msg->wParam >= 'A' && msg->wParam <= 'Z') ch = msg->wParam - 'A' + 1;
        break;
    }
    if (ch == 0) return TRUE;
    std::lock_guard lock(Lock());
    const auto w = Find(msg->hwnd);
    if (!w) return TRUE;
    // The character is posted, and posted messages are searched before input, so it arrives before
    // any further keys.
    S().queues[w->thread].posted.push_back(
        Queued{MakeMsg(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam), {}});
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // A timer with a TIMERPROC calls it directly with the current time, and the window
        // procedure never sees the message.
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, timeGetTime());
        return 0;
    }
    // Thread messages without a window have no procedure to reach and are dropped.
    if (!msg->hwnd) return 0;
    return Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DispatchMessageA(const MSG* msg) { return DispatchMessageW(msg); }

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // TRUE lets window creation go on.
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT: {
        std::lock_guard lock(Lock());
        // Only the flag is cleared. The invalid rectangle keeps its old value until the next
        // Invalidate replaces it.
        if (const auto w = Find(window)) w->needsPaint = false;
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_SETCURSOR: {
        const auto w = Find(window);
        // The class cursor is set only for the client area.
        if (w && LOWORD(static_cast<std::uintptr_t>(lParam)) == HTCLIENT) SetCursor(w->cls->cursor);
        return FALSE;
    }
    case WM_SYSKEYDOWN:
        // Key 0x73 with Alt down becomes SC_CLOSE, sent through SendMessageW so the procedure can
        // intercept WM_SYSCOMMAND.
        if (wParam == 0x73 && (KeyStates()[VK_MENU] & 0x80)) SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND: {
        const auto w = Find(window);
        if (!w) return 0;
        // The low four bits are masked off. 0xF030 equals SC_MAXIMIZE and 0xF120 equals SC_RESTORE
        // from the header.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageW(window, WM_CLOSE, 0, 0); break;
        case 0xF020: ShowWindow(window, SW_MINIMIZE); break;
        case 0xF030: ShowWindow(window, SW_MAXIMIZE); break;
        case 0xF120: ShowWindow(window, SW_RESTORE); break;
        default: break;
        }
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

int TranslateAcceleratorW(HWND, HACCEL, MSG*) { return 0; }
int TranslateAcceleratorA(HWND, HACCEL, MSG*) { return 0; }

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    std::lock_guard lock(Lock());
    State& s = S();
    DWORD thread = GetCurrentThreadId();
    // A window timer belongs to the window's owner thread. A thread timer always gets a fresh id,
    // so calling again adds a timer instead of replacing one.
    if (window) {
        const auto w = Checked(window);
        if (!w) return 0;
        thread = w->thread;
    } else {
        id = s.nextThreadTimer++;
    }
    // Periods are held between 10 ms and 0x7FFFFFFF ms, so SetTimer(h, 1, 0, …) fires every 10 ms.
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    const std::int64_t due = MonotonicNanoseconds() + static_cast<std::int64_t>(elapse) * 1000000;
    for (Timer& t : s.timers)
        if (t.window == window && t.id == id) {
            t = Timer{window, id, elapse, proc, due, thread};
            // A window timer with id 0 reports 1.
            return window ? (id ? id : 1) : id;
        }
    s.timers.push_back(Timer{window, id, elapse, proc, due, thread});
    return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    std::lock_guard lock(Lock());
    auto& v = S().timers;
    // Timers are not queued, so a removed timer is never reported again.
    const auto it = std::find_if(v.begin(), v.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == v.end()) return FALSE;
    v.erase(it);
    return TRUE;
}

// --- Keyboard, cursor, mouse ---

BOOL GetKeyboardState(BYTE* keys) {
    if (!keys) return FALSE;
    std::lock_guard lock(Lock());
    // Copies all 256 bytes of the consumed state, with the same down and toggle bits GetKeyState
    // reads.
    std::memcpy(keys, S().keys, 256);
    return TRUE;
}

SHORT GetKeyState(int virtualKey) {
    std::lock_guard lock(Lock());
    const BYTE k = S().keys[virtualKey & 0xFF];
    // Bit 15 is down and bit 0 the toggle, so a down key reads negative. For example, a byte of
    // 0x81 gives 0x8001.
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int virtualKey) {
    std::lock_guard lock(Lock());
    // Only the down bit is reported, never the toggle.
    return static_cast<SHORT>((S().asyncKeys[virtualKey & 0xFF] & 0x80) ? 0x8000 : 0);
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    std::lock_guard lock(Lock());
    *point = S().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    std::lock_guard lock(Lock());
    // The position is recorded even without video. ClipCursor's rectangle is not applied to it
    // here.
    S().cursor = {x, y};
    if (S().videoOk) SDL_WarpMouseGlobal(x, y);
    return TRUE;
}

int ShowCursor(BOOL show) {
    std::lock_guard lock(Lock());
    // Returns the new count; the cursor is visible while it is 0 or more.
    S().cursorCount += show ? 1 : -1;
    ApplyCursorShape();
    return S().cursorCount;
}

HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard lock(Lock());
    const HCURSOR old = S().cursorShape;
    // Returns the previous shape. A null shape hides the cursor.
    S().cursorShape = cursor;
    ApplyCursorShape();
    return old;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    // The host holds no resources of its own: only the system's cursors exist.
    if (instance || !IS_INTRESOURCE(name)) {
        SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    return StockCursor(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)));
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    return LoadCursorW(instance, reinterpret_cast<LPCWSTR>(name));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    // Same rule as LoadCursorW, with the icon base instead.
    if (instance || !IS_INTRESOURCE(name)) {
        SetLastError(1814);
        return nullptr;
    }
    return StockIcon(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)));
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return LoadIconW(instance, reinterpret_cast<LPCWSTR>(name)); }

BOOL ClipCursor(const RECT* rect) {
    std::lock_guard lock(Lock());
    State& s = S();
    // A null rectangle lifts the confinement everywhere.
    s.cursorClipped = rect != nullptr;
    if (rect) {
        // An empty or inverted rectangle still holds the cursor at its corner.
        s.cursorClip = *rect;
        s.cursorClip.right = std::max(s.cursorClip.right, s.cursorClip.left + 1);
        s.cursorClip.bottom = std::max(s.cursorClip.bottom, s.cursorClip.top + 1);
        // ConfinedCursor takes the recursive lock again and moves the host's cursor into the new
        // rectangle at once. For example, rectangle {10, 10, 10, 10} widens to {10, 10, 11, 11}
        // and holds the cursor at (10, 10).
        s.cursor = window_internal::ConfinedCursor(s.cursor);
    }
    // SDL confines the real pointer to the part of each window the rectangle
    // covers; the host's own cursor position is confined as events arrive.
    for (auto& [k, w] : s.windows) {
        if (!w->sdl) continue;
        if (!rect) {
            SDL_SetWindowMouseRect(w->sdl, nullptr);
            continue;
        }
        // The rectangle is cut to each window's client area and made window-relative. For example,
        // clip {0, 0, 800, 600} and client {100, 100, 740, 580} give x 0, y 0, 640 × 480. A window
        // that does not overlap the rectangle is left unconfined.
        const LONG left = std::max(s.cursorClip.left, w->client.left);
        const LONG top = std::max(s.cursorClip.top, w->client.top);
        const LONG right = std::min(s.cursorClip.right, w->client.right);
        const LONG bottom = std::min(s.cursorClip.bottom, w->client.bottom);
        if (right <= left || bottom <= top) {
            SDL_SetWindowMouseRect(w->sdl, nullptr);
            continue;
        }
        const SDL_Rect area{static_cast<int>(left - w->client.left), static_cast<int>(top - w->client.top),
                            static_cast<int>(right - left), static_cast<int>(bottom - top)};
        SDL_SetWindowMouseRect(w->sdl, &area);
    }
    return TRUE;
}

// --- Settings and odds ---

BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni) {
    // The winIni flags play no part. The screen saver actions start video when it is not yet
    // running.
    switch (action) {
    case SPI_SETSCREENSAVEACTIVE:
        if (!EnsureVideo()) return FALSE;
        if (uiParam) SDL_EnableScreenSaver();
        else SDL_DisableScreenSaver();
        return TRUE;
    case SPI_GETSCREENSAVEACTIVE:
        if (!pvParam || !EnsureVideo()) return FALSE;
        *static_cast<BOOL*>(pvParam) = SDL_IsScreenSaverEnabled() ? TRUE : FALSE;
        return TRUE;
    case SPI_GETWORKAREA: {
        if (!pvParam) return FALSE;
        const auto d = Displays();
        *static_cast<RECT*>(pvParam) = d.empty() ? RECT{0, 0, 1024, 768} : d[0].usable;
        return TRUE;
    }
    case SPI_GETFOREGROUNDLOCKTIMEOUT:
        if (!pvParam) return FALSE;
        *static_cast<DWORD*>(pvParam) = S().foregroundLockTimeout;
        return TRUE;
    case SPI_SETFOREGROUNDLOCKTIMEOUT:
        // The new value is the pointer value itself, cut to 32 bits.
        S().foregroundLockTimeout = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pvParam));
        return TRUE;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni) {
    return SystemParametersInfoW(action, uiParam, pvParam, winIni);
}

BOOL RegisterTouchWindow(HWND window, ULONG) {
    std::lock_guard lock(Lock());
    const auto w = Checked(window);
    if (!w) return FALSE;
    // Only a flag on the window; the flags argument plays no part.
    w->touch = true;
    return TRUE;
}

BOOL UnregisterTouchWindow(HWND window) {
    std::lock_guard lock(Lock());
    const auto w = Checked(window);
    if (!w) return FALSE;
    w->touch = false;
    return TRUE;
}

BOOL IsTouchWindow(HWND window, ULONG* flags) {
    const auto w = Find(window);
    // The flags always come back 0.
    if (flags) *flags = 0;
    return (w && w->touch) ? TRUE : FALSE;
}

void DragAcceptFiles(HWND, BOOL) {}


// --- Test hooks ---

void window_internal::ResetWindows() {
    // Every window is torn down without WM_DESTROY. Video stays initialised, and nextWindow keeps
    // counting, so old handles stay invalid.
    std::vector<std::shared_ptr<Window>> gone;
    {
        std::lock_guard lock(Lock());
        State& s = S();
        for (auto& [k, w] : s.windows) gone.push_back(w);
        s.windows.clear();
        s.classes.clear();
        s.queues.clear();
        s.timers.clear();
        s.active = nullptr;
        std::memset(s.keys, 0, sizeof s.keys);
        std::memset(s.asyncKeys, 0, sizeof s.asyncKeys);
        s.cursor = {};
        s.cursorClipped = false;
        s.cursorCount = 0;
        s.cursorShape = StockCursor(IDC_ARROW_ID);
        s.foregroundLockTimeout = 200000;
        // The SDL windows are destroyed and class locks released after the maps are cleared, so
        // nothing can find these windows meanwhile.
        for (auto& w : gone) {
            window_records::LetGoOfDirect(*w);
            if (w->sdl) SDL_DestroyWindow(w->sdl);
            ReleaseClassLock(*w);
        }
        if (s.videoOk) {
            SDL_PumpEvents();
            // SDL events still waiting for the destroyed windows are flushed so they cannot reach
            // windows made after the reset.
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            SDL_EnableScreenSaver();
        }
    }
}

std::uint32_t SdlWindowIdForTesting(HWND window) {
    const auto w = Find(window);
    // 0 for an unknown handle.
    return w ? w->sdlId : 0;
}

std::vector<std::uint32_t> PresentedWindowPixels(HWND window, int* width, int* height) {
    std::vector<std::uint32_t> out;
    int wOut = 0, hOut = 0;
    {
        std::lock_guard lock(Lock());
        const auto w = Find(window);
        if (w && w->direct) {
            // GL shows this window: its surface, brought up to date, is the
            // picture on screen.
            Settle(*w);
            if (width) *width = w->surfaceWidth;
            if (height) *height = w->surfaceHeight;
            out = w->surface;
            for (std::uint32_t& p : out) p |= 0xFF000000u;
            return out;
        }
        SDL_Surface* shown = w && w->sdl ? SDL_GetWindowSurface(w->sdl) : nullptr;
        // Otherwise the SDL window surface is converted to ARGB8888. No window or no surface gives
        // an empty result and 0 × 0.
        SDL_Surface* argb = shown ? SDL_ConvertSurfaceFormat(shown, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        if (argb) {
            wOut = argb->w;
            hOut = argb->h;
            out.resize(static_cast<std::size_t>(wOut) * static_cast<std::size_t>(hOut));
            SDL_LockSurface(argb);
            // Rows are copied one at a time because SDL's pitch may be wider than width × 4 bytes.
            for (int y = 0; y < hOut; ++y)
                std::memcpy(out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(wOut),
                            static_cast<const std::uint8_t*>(argb->pixels) + static_cast<std::ptrdiff_t>(y) * argb->pitch,
                            static_cast<std::size_t>(wOut) * 4);
            SDL_UnlockSurface(argb);
            SDL_FreeSurface(argb);
            for (std::uint32_t& p : out) p |= 0xFF000000u;
        }
    }
    if (width) *width = wOut;
    if (height) *height = hOut;
    return out;
}

}  // namespace host

#ifdef VD_ADDRESS_SANITIZER
// SDL's video on an X11 display opens the session bus through libdbus and
// never shuts it down; the block libdbus keeps is out of any caller's reach.
// The leak check of sanitizer builds sets that library's own blocks aside,
// so a player run on a real display ends with its own exit code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif
