/*
 * Keeps kernel objects in a slot table whose handles encode a slot and a generation, and
 * implements events, semaphores and waits over them. g_tableMutex guards the table and its free
 * list. g_waitMutex guards every object's signal state, and one condition variable wakes all
 * waiters whenever any object may have become signalled, with each waiter rechecking its own
 * objects. Lookups copy the shared pointer, so an object outlives CloseHandle while a wait still
 * holds it.
 */
#include "host/kernel/object.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace host {
namespace {

// Handle values are (slot + 1) * 4 so that null and INVALID_HANDLE_VALUE
// never name an object; a generation in the upper bits refuses stale handles.
struct Slot {
    std::shared_ptr<KernelObject> object;
    std::uint32_t generation = 0;
};

std::mutex g_tableMutex;
// Indexed by slot. A closed slot keeps its generation with a null object, and its index goes to
// g_free for reuse.
std::vector<Slot> g_slots;
std::vector<std::size_t> g_free;

std::mutex g_waitMutex;
// Never destroyed: a suspended thread may still wait on it when the process
// exits, and destroying a condition that has waiters blocks for ever.
std::condition_variable& g_waitCv = *new std::condition_variable;

thread_local DWORD t_lastError = 0;

// After the shift by 2, the low 20 bits hold slot + 1 and the bits above hold the generation.
constexpr std::uintptr_t kSlotBits = 20;

std::uintptr_t Encode(std::size_t slot, std::uint32_t generation) {
    // Slot 0 at generation 1 encodes as ((1 << 20) | 1) << 2 = 0x400004.
    return ((static_cast<std::uintptr_t>(generation) << kSlotBits) | (slot + 1)) << 2;
}

bool Decode(HANDLE handle, std::size_t& slot, std::uint32_t& generation) {
    const auto v = reinterpret_cast<std::uintptr_t>(handle);
    if (v == 0 || (v & 3) != 0 || handle == INVALID_HANDLE_VALUE) return false;
    const std::uintptr_t body = v >> 2;
    const std::uintptr_t s = body & ((std::uintptr_t{1} << kSlotBits) - 1);
    if (s == 0) return false;
    slot = s - 1;
    generation = static_cast<std::uint32_t>(body >> kSlotBits);
    return true;
}

struct Event final : KernelObject {
    bool manual;
    bool state;
    Event(bool m, bool s) : manual(m), state(s) {}
    bool Signaled() const override { return state; }
    // Called only by a successful wait, so an auto-reset event lets one waiter through and then
    // closes again.
    void Consume() override {
        if (!manual) state = false;
    }
};

struct Semaphore final : KernelObject {
    LONG count;
    LONG maximum;
    Semaphore(LONG c, LONG m) : count(c), maximum(m) {}
    bool Signaled() const override { return count > 0; }
    void Consume() override { --count; }
};

}  // namespace

HANDLE InsertObject(std::shared_ptr<KernelObject> object) {
    std::lock_guard lock(g_tableMutex);
    std::size_t slot;
    if (!g_free.empty()) {
        slot = g_free.back();
        g_free.pop_back();
    } else {
        // Caps the slot count so slot + 1 fits the 20-bit field; the caller gets null when the
        // table is full.
        if (g_slots.size() >= (std::size_t{1} << kSlotBits) - 2) return nullptr;
        slot = g_slots.size();
        g_slots.emplace_back();
    }
    Slot& s = g_slots[slot];
    s.object = std::move(object);
    // A reused slot gets a new generation, so handles to its previous object stop matching. The
    // generation keeps 10 bits and wraps from 1023 to 0.
    s.generation = (s.generation + 1) & 0x3FF;
    return reinterpret_cast<HANDLE>(Encode(slot, s.generation));
}

std::shared_ptr<KernelObject> LookupObject(HANDLE handle) {
    std::size_t slot;
    std::uint32_t generation;
    if (!Decode(handle, slot, generation)) return nullptr;
    std::lock_guard lock(g_tableMutex);
    // A slot that is closed but not yet reused still matches on generation and yields its null
    // object.
    if (slot >= g_slots.size() || g_slots[slot].generation != generation) return nullptr;
    return g_slots[slot].object;
}

BOOL CloseHandle(HANDLE handle) {
    std::size_t slot;
    std::uint32_t generation;
    std::shared_ptr<KernelObject> dropped;  // released outside the table lock
    {
        std::lock_guard lock(g_tableMutex);
        if (!Decode(handle, slot, generation) || slot >= g_slots.size() ||
            g_slots[slot].generation != generation || !g_slots[slot].object) {
            t_lastError = ERROR_INVALID_HANDLE;
            return FALSE;
        }
        dropped = std::move(g_slots[slot].object);
        g_free.push_back(slot);
    }
    return TRUE;
}

// These let other code change an object's signal state under the same lock the waits use, then
// wake them.
void LockWaits() { g_waitMutex.lock(); }
void UnlockWaits() { g_waitMutex.unlock(); }
void NotifyWaiters() { g_waitCv.notify_all(); }

void WaitWhile(const std::function<bool()>& condition) {
    std::unique_lock lock(g_waitMutex);
    // The condition is evaluated with g_waitMutex held, and is rechecked after every notification.
    g_waitCv.wait(lock, [&] { return !condition(); });
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > 64 || !handles) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return WAIT_FAILED;
    }
    // Handles are resolved under the table lock before the wait lock is taken, so the two are
    // never held together here.
    std::vector<std::shared_ptr<KernelObject>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto o = LookupObject(handles[i]);
        if (!o) {
            t_lastError = ERROR_INVALID_HANDLE;
            return WAIT_FAILED;
        }
        // An all-wait would consume one object twice (a semaphore count
        // going negative), so naming one twice is refused as the system does.
        if (waitAll) {
            for (const auto& seen : objects)
                if (seen == o) {
                    t_lastError = ERROR_INVALID_PARAMETER;
                    return WAIT_FAILED;
                }
        }
        objects.push_back(std::move(o));
    }
    std::unique_lock lock(g_waitMutex);
    // Checked and consumed under g_waitMutex. An all-wait consumes only when every object is
    // signalled. An any-wait consumes the lowest-index signalled object; with only the second of
    // two handles signalled, it returns WAIT_OBJECT_0 + 1.
    auto ready = [&]() -> DWORD {
        if (waitAll) {
            for (auto& o : objects)
                if (!o->Signaled()) return WAIT_TIMEOUT;
            for (auto& o : objects) o->Consume();
            return WAIT_OBJECT_0;
        }
        for (DWORD i = 0; i < count; ++i)
            if (objects[i]->Signaled()) {
                objects[i]->Consume();
                return WAIT_OBJECT_0 + i;
            }
        return WAIT_TIMEOUT;
    };
    DWORD r = ready();
    if (r != WAIT_TIMEOUT || milliseconds == 0) return r;
    if (milliseconds == INFINITE) {
        for (;;) {
            g_waitCv.wait(lock);
            if ((r = ready()) != WAIT_TIMEOUT) return r;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // At the deadline there is one last check, so a signal arriving with the timeout still
        // counts.
        if (g_waitCv.wait_until(lock, deadline) == std::cv_status::timeout) return ready();
        if ((r = ready()) != WAIT_TIMEOUT) return r;
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR) {
    return InsertObject(std::make_shared<Event>(manualReset != 0, initialState != 0));
}

BOOL SetEvent(HANDLE event) {
    auto e = LookupObjectAs<Event>(event);
    if (!e) return FALSE;
    std::lock_guard lock(g_waitMutex);
    // Set under the wait lock and broadcast. Every waiter rechecks, and an auto-reset event is
    // consumed by the first that sees it.
    e->state = true;
    g_waitCv.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto e = LookupObjectAs<Event>(event);
    if (!e) return FALSE;
    std::lock_guard lock(g_waitMutex);
    // No notify, since a reset cannot make any wait succeed.
    e->state = false;
    return TRUE;
}

HANDLE CreateSemaphoreA(SECURITY_ATTRIBUTES*, LONG initialCount, LONG maximumCount, LPCSTR) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    return InsertObject(std::make_shared<Semaphore>(initialCount, maximumCount));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
    auto s = LookupObjectAs<Semaphore>(semaphore);
    if (!s || releaseCount <= 0) return FALSE;
    std::lock_guard lock(g_waitMutex);
    // Written as a subtraction so count + releaseCount cannot overflow. With maximum 5 and count
    // 3, releasing 3 fails because 3 > 5 - 3.
    if (s->count > s->maximum - releaseCount) return FALSE;
    if (previousCount) *previousCount = s->count;
    s->count += releaseCount;
    g_waitCv.notify_all();
    return TRUE;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

}  // namespace host
