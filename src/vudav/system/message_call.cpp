// The library lock and the per-frame message call.
#include <atomic>

#include "vudav/base/async_load.h"
#include "vudav/base/memory.h"
#include "vudav/base/network.h"
#include "vudav/base/thread.h"
#include "vudav/base/timer.h"
#include "vudav/input/input.h"
#include "vudav/input/joypad.h"
#include "vudav/input/text_input.h"
#include "vudav/system/neighbours.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace VuDav {

namespace {

// Waiter slots; when all are taken, further arrivals poll with Sleep(1) instead of queueing.
constexpr int kLockQueue = 4096;

// Re-entrant, and strictly first come first served: a thread that arrives
// while others wait queues behind them even when the lock is free.
struct LIBRARY_LOCK {
    // Re-entry depth of the owner; the lock is released only when this drops back from 1.
    int count = 0;
    int locked = 0;
    // All ones means no owner.
    std::uint32_t owner = 0xFFFFFFFFu;
    struct Waiter {
        std::uint32_t thread;
        host::HANDLE event;
    } queue[kLockQueue]{};
    int queueLength = 0;
    // Published with release order after the events and section exist, so a thread that reads 1
    // sees them ready.
    std::atomic<int> created{0};
    // Guards every other field; held only briefly, never while waiting for the library lock
    // itself.
    TRACKED_CRITICAL_SECTION section;
};

LIBRARY_LOCK& TheLock() {
    // Allocated on first use; DestroyLibraryLock resets it but never frees it.
    static LIBRARY_LOCK* lock = new LIBRARY_LOCK;
    return *lock;
}

// The lock's first use may come from any thread.
void CreateLockOnce() {
    static std::atomic<int> creating{0};
    LIBRARY_LOCK& l = TheLock();
    if (l.created.load(std::memory_order_acquire)) return;
    int expected = 0;
    // Only the thread that wins this exchange builds the lock; the others spin with Sleep(0) until
    // created is published.
    if (!creating.compare_exchange_strong(expected, 1)) {
        while (!l.created.load(std::memory_order_acquire)) host::Sleep(0);
        return;
    }
    EnsureWinApiTable();
    // Every slot gets a manual-reset event that starts unsignalled; without CreateEventA the
    // slot's event is null and its waiter polls instead.
    for (auto& w : l.queue) w.event = WinAPIData.CreateEventA ? WinAPIData.CreateEventA(nullptr, 1, 0, nullptr) : nullptr;
    InitializeTrackedCriticalSection(&l.section);
    l.created.store(1, std::memory_order_release);
    // Cleared so that after DestroyLibraryLock a later first use can build the lock again.
    creating.store(0);
}

void Acquire(LIBRARY_LOCK& l, std::uint32_t self) {
    ++l.count;
    l.locked = 1;
    l.owner = self;
}

// Entry 0 leaves the queue; its event moves to the free end, so each slot
// keeps one event and the events travel with their waiting threads.
void Dequeue(LIBRARY_LOCK& l) {
    // A lone waiter needs no shift; its slot simply keeps its event.
    if (l.queueLength == 1) {
        l.queueLength = 0;
        return;
    }
    const host::HANDLE first = l.queue[0].event;
    for (int i = 1; i < l.queueLength; ++i) l.queue[i - 1] = l.queue[i];
    // For example, [A:e0, B:e1, C:e2] becomes [B:e1, C:e2, empty:e0], with length 2.
    l.queue[l.queueLength - 1] = {0, first};
    --l.queueLength;
}

bool OnWindowThread() { return SystemState.windowThreadId == GetCurrentLibraryThreadId(); }

// True while the window is inactive or minimised, background running is off, no activation change
// waits and no close is requested; the message loop then keeps going even after an empty pass.
bool Paused() {
    const LIBRARY_SYSTEM_STATE& s = SystemState;
    return !s.closeRequested && s.activationCount == 0 && !s.settings.runInBackground && (!s.active || s.minimized);
}

bool InactiveAndForeground() {
    const LIBRARY_SYSTEM_STATE& s = SystemState;
    return (!s.active || s.minimized) && !s.settings.runInBackground;
}

void SoundSteps() {
    ProcessSoftSoundPlayers();
    ProcessSoftSoundPlayerEnd();
    ProcessSoundBufferCycles();
    ProcessPlayingSounds();
}

// One message taken from the queue: 1 when it counts as handled.
int HandleMessage(host::MSG& m, bool* endPasses) {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    // A modeless dialog's own messages are consumed before anything else.
    if (s.modelessDialog && CallIsDialogMessageW(s.modelessDialog, &m)) return 1;
    // The active flag follows WM_ACTIVATEAPP even for a message that is dropped because quit is
    // already set.
    if (m.message == host::WM_ACTIVATEAPP && WindowedOrScalingMode0()) s.active = host::LOWORD(m.wParam) ? 1 : 0;
    if (s.quit) {
        *endPasses = true;  // dropped undispatched
        return 0;
    }
    // WM_QUIT sets both flags and is still translated and dispatched below.
    if (m.message == host::WM_QUIT) {
        s.quit = 1;
        g_endRequest = 1;
    }
    if (CallTranslateAcceleratorW(s.mainWindow, nullptr, &m)) return 1;
    if (WinAPIData.TranslateMessage) WinAPIData.TranslateMessage(&m);
    CallDispatchMessageW(&m);
    return 1;
}

}  // namespace

void LockLibrary() {
    CreateLockOnce();
    LIBRARY_LOCK& l = TheLock();
    const std::uint32_t self = GetCurrentLibraryThreadId();
    for (;;) {
        LockTrackedCriticalSection(&l.section, __FILE__, __LINE__);
        // The owner re-entering, or a free lock with nobody waiting, is taken at once.
        if ((l.locked && l.owner == self) || (!l.locked && l.queueLength == 0)) {
            Acquire(l, self);
            UnlockTrackedCriticalSection(&l.section);
            return;
        }
        // A free lock with waiters goes only to the head of the queue; any other thread queues
        // behind it.
        if (!l.locked && l.queue[0].thread == self) {
            Dequeue(l);
            Acquire(l, self);
            UnlockTrackedCriticalSection(&l.section);
            return;
        }
        // Behind the others: into the queue, or polling when it is full.
        if (l.queueLength >= kLockQueue) {
            UnlockTrackedCriticalSection(&l.section);
            host::Sleep(1);
            continue;
        }
        // A thread woken but not first queues again: keep one entry per thread.
        bool queued = false;
        host::HANDLE event = nullptr;
        for (int i = 0; i < l.queueLength; ++i)
            if (l.queue[i].thread == self) queued = true, event = l.queue[i].event;
        if (!queued) {
            l.queue[l.queueLength].thread = self;
            event = l.queue[l.queueLength].event;
            ++l.queueLength;
        }
        UnlockTrackedCriticalSection(&l.section);
        // Waits on its own slot's event; Dequeue shifts events together with their threads, so
        // this is still the event UnlockLibrary signals when this thread reaches the head.
        if (event && WinAPIData.WaitForSingleObject) {
            WinAPIData.WaitForSingleObject(event, host::INFINITE);
            // Manual-reset events stay signalled, so the event is reset before the thread goes
            // round to try again.
            if (WinAPIData.ResetEvent) WinAPIData.ResetEvent(event);
        } else {
            host::Sleep(1);
        }
    }
}

void UnlockLibrary() {
    LIBRARY_LOCK& l = TheLock();
    if (!l.created.load(std::memory_order_acquire)) return;
    LockTrackedCriticalSection(&l.section, __FILE__, __LINE__);
    bool wake = false;
    // Only the outermost release frees the lock and wakes the head of the queue; the woken thread
    // still has to win the check in LockLibrary.
    if (l.count == 1) {
        l.locked = 0;
        l.owner = 0xFFFFFFFFu;
        wake = l.queueLength > 0;
    }
    --l.count;
    const host::HANDLE first = wake ? l.queue[0].event : nullptr;
    UnlockTrackedCriticalSection(&l.section);
    if (wake) {
        if (first && WinAPIData.SetEvent) WinAPIData.SetEvent(first);
        // Gives up the time slice so the woken thread can run.
        host::Sleep(0);
    }
}

// Closes every slot's event, deletes the section and clears created, so the next LockLibrary
// builds everything anew.
void DestroyLibraryLock() {
    LIBRARY_LOCK& l = TheLock();
    if (!l.created.load(std::memory_order_acquire)) return;
    for (auto& w : l.queue) {
        if (w.event && WinAPIData.CloseHandle) WinAPIData.CloseHandle(w.event);
        w = {0, nullptr};
    }
    DeleteTrackedCriticalSection(&l.section);
    l.count = 0;
    l.locked = 0;
    l.owner = 0xFFFFFFFFu;
    l.queueLength = 0;
    l.created.store(0, std::memory_order_release);
}

int LibraryLockWaitersForTesting() {
    CreateLockOnce();
    LIBRARY_LOCK& l = TheLock();
    const ScopedTrackedLock hold(l.section);
    return l.queueLength;
}

int ProcessLibraryMessages() {
    LockLibrary();
    // The core runs under the library lock here; hooks and the inactive wait call the core
    // directly.
    const int r = ProcessLibraryMessagesCore();
    UnlockLibrary();
    return r;
}

int ProcessLibraryMessagesCore() {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    // Set while the text input runs, so a call made from inside the text input returns at once
    // with 0.
    if (s.textInputGuard) return 0;
    s.inMessageProcessing = 1;
    if (s.mainWindow) {
        int passes = 0;
        int handledLastPass = -1;  // before the first pass only the quit flag counts
        for (;;) {
            // When not paused, the loop stops once quit is set or the last pass handled nothing;
            // while paused it keeps looping and sleeping until activation comes back.
            if (!Paused() && (s.quit || handledLastPass == 0)) break;
            int handled = 0;
            bool endPasses = false;
            if (InactiveAndForeground()) {
                host::Sleep(1);
                // While paused, a pending repaint is presented at most once every 64 ms.
                if (s.repaintPending && GetNowMilliseconds() - s.lastRepaintTime > 64) {
                    PresentAndFlip();
                    s.lastRepaintTime = GetNowMilliseconds();
                    s.repaintPending = 0;
                }
            }
            for (;;) {
                host::MSG m{};
                bool found = false;
                // A message peeked anywhere without removal is then removed; otherwise thread
                // messages and the main window's messages are tried in turn.
                if (CallPeekMessageW(&m, nullptr, 0, 0, host::PM_NOREMOVE)) {
                    found = CallPeekMessageW(&m, nullptr, 0, 0, host::PM_REMOVE) != 0;
                } else if (CallPeekMessageW(&m, host::HWND_THREAD_MESSAGES, 0, 0, host::PM_REMOVE) ||
                           (WinAPIData.PeekMessageW && WinAPIData.PeekMessageW(&m, s.mainWindow, 0, 0, host::PM_REMOVE))) {
                    found = true;
                }
                if (found) handled |= HandleMessage(m, &endPasses);
                if (endPasses) break;
                if (s.modelessDialog) {
                    host::MSG d{};
                    if (CallPeekMessageW(&d, s.modelessDialog, 0, 0, host::PM_REMOVE))
                        CallIsDialogMessageW(s.modelessDialog, &d);
                }
                // The inner loop ends at the first empty peek, after the dialog has been given its
                // turn.
                if (!found) break;
            }
            if (InactiveAndForeground()) {
                ProcessMemorySystem();
                ProcessNetworkMessages(1);
                if (s.processorCount == 1) SoundSteps();
                RefillStreamSounds();
                ReleaseIdleGraphicsWorkObjects();
                ProcessMainThreadRequests();
                host::Sleep(1);
            }
            // Threads other than the window's thread make only one pass.
            if (endPasses || s.quit || !OnWindowThread()) break;
            ++passes;
            // Once ending has begun, at most 10 passes are made.
            if (s.endingState != 0 && passes >= 10) break;
            handledLastPass = handled;
        }
        if (OnWindowThread()) UpdateFullScreenCursorState();
        if (!s.closeRequested) {
            // Activation changes queued in the ring are replayed in arrival order, skipped while a
            // close is requested.
            while (s.activationCount > 0) {
                const ACTIVATION_CHANGE c = s.activationRing[s.activationRead];
                s.activationRead = (s.activationRead + 1) % kActivationRingSize;
                --s.activationCount;
                ProcessWindowActivation(c.activation, c.other, c.fromActivateApp, 0);
            }
        }
        // With a single processor the sound steps run on this call rather than elsewhere.
        if (s.processorCount == 1) SoundSteps();
        RefillStreamSounds();
        ReleaseIdleGraphicsWorkObjects();
        if (!s.quit) ProcessMainThreadRequests();
        ProcessMusicHandles();
        RefreshKeyboardState(0);
        ProcessJoypadVibration();
        ProcessNetworkMessages(1);
        ProcessMemorySystem();
        ProcessSoundDeviceChange();
        // The guard keeps a message call made from inside the text input
        // (its message pumps) from running the text input again.
        s.textInputGuard = 1;
        ProcessTextInput();
        s.textInputGuard = 0;
    }
    s.inMessageProcessing = 0;
    // -1 tells callers such as WaitWhileWindowInactive that quit was seen.
    return s.quit ? -1 : 0;
}

int IsInactiveWaitNeeded() {
    const LIBRARY_SYSTEM_STATE& s = SystemState;
    // No waiting during a flip, during start-up or inside a paint.
    if (ScreenSettings.FlipInProgress || g_startupInProgress || s.inPaint) return 0;
    return ((!s.active || s.minimized) && !s.settings.runInBackground) ? 1 : 0;
}

void WaitWhileWindowInactive() {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    if (s.inActivation || !IsInactiveWaitNeeded() || s.quit || !s.mainWindow) return;
    // Pumps messages until the window is active and not minimised, or until the core reports quit
    // with -1.
    while (ProcessLibraryMessagesCore() == 0) {
        if (s.active && !s.minimized) break;
    }
}

int SetRunInBackgroundFlag(int flag) {
    SystemState.settings.runInBackground = flag;
    return 0;
}

int GetRunInBackgroundFlag() { return SystemState.settings.runInBackground; }

int SetModelessDialogWindow(host::HWND dialog) {
    SystemState.modelessDialog = dialog;
    return 0;
}

}  // namespace VuDav
