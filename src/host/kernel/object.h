// Kernel-object handles: threads, events and semaphores live in one table
// and are named by HANDLE values that the host hands out. A wrong or closed
// handle is refused, never dereferenced.
#pragma once
#include <functional>
#include <memory>

#include "host/win_types.h"

namespace host {

struct KernelObject {
    virtual ~KernelObject() = default;
    // Called with the wait lock held: whether a wait would return now, and
    // when it does, whatever a successful wait consumes (auto-reset events,
    // semaphore counts).
    virtual bool Signaled() const = 0;
    virtual void Consume() {}
};

HANDLE InsertObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupObject(HANDLE handle);
template <typename T>
std::shared_ptr<T> LookupObjectAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

// The lock and condition every waitable object's state changes under.
void LockWaits();
void UnlockWaits();
void NotifyWaiters();  // call with the wait lock held
// Blocks, without the wait lock held on entry, while `condition` (evaluated
// under the wait lock) is true.
void WaitWhile(const std::function<bool()>& condition);

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateSemaphoreA(SECURITY_ATTRIBUTES* attributes, LONG initialCount, LONG maximumCount, LPCSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace host
