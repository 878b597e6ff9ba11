#include "vudav/base/handle.h"

#include <atomic>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"

namespace VuDav {
namespace {

HANDLE_TYPE_TABLE g_types[HANDLE_TYPE_COUNT];

// Fields that a thread may read without the type lock (slot pointers, the
// async-load count) are accessed atomically so that those reads see whole
// values and publish the entries they point to.
template <typename T>
T LoadAtomic(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}
template <typename T>
void StoreAtomic(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

int TypeOf(RESOURCE_HANDLE handle) { return (handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT; }
int CheckOf(RESOURCE_HANDLE handle) { return (handle & HANDLE_CHECK_MASK) >> HANDLE_CHECK_SHIFT; }
int IndexOf(RESOURCE_HANDLE handle) { return handle & HANDLE_INDEX_MASK; }

// Validation shared by every operation; the caller holds the lock or, as
// `GetHandleEntry` allows, does not.
HANDLE_ENTRY_HEADER* FindEntry(RESOURCE_HANDLE handle, HANDLE_TYPE_TABLE** typeOut) {
    if (handle < 0) return nullptr;
    HANDLE_TYPE_TABLE& t = g_types[TypeOf(handle)];
    if (!LoadAtomic(t.Initialized)) return nullptr;
    const int index = IndexOf(handle);
    if (index >= t.MaxNum) return nullptr;
    HANDLE_ENTRY_HEADER* entry = LoadAtomic(t.Slots[index]);
    if (!entry || entry->CheckValue != CheckOf(handle)) return nullptr;
    if (typeOut) *typeOut = &t;
    return entry;
}

// The entry of `handle` found again under its type's lock, which `lock` then
// holds (the type in *typeOut); null, with nothing held, when the handle is
// not valid or its entry went away before the lock was had. The lock is
// recorded under the caller's line.
HANDLE_ENTRY_HEADER* LockEntry(RESOURCE_HANDLE handle, HANDLE_TYPE_TABLE** typeOut, ScopedTrackedLock& lock,
                               std::source_location where = std::source_location::current()) {
    HANDLE_TYPE_TABLE* tp = nullptr;
    if (!FindEntry(handle, &tp)) return nullptr;
    lock.Lock(&tp->Lock, where);
    HANDLE_ENTRY_HEADER* entry = FindEntry(handle, nullptr);
    if (!entry) {
        lock.Unlock();
        return nullptr;
    }
    *typeOut = tp;
    return entry;
}

// Whether `entry` is still the live entry of `handle`; under the type lock.
bool StillLive(RESOURCE_HANDLE handle, HANDLE_ENTRY_HEADER* entry) {
    return FindEntry(handle, nullptr) == entry;
}

// The next used slot above `from` (exclusive), or -1.
int NextUsedAbove(HANDLE_TYPE_TABLE& t, int from) {
    for (int i = from + 1; i <= t.AreaMax; ++i)
        if (t.Slots[i]) return i;
    return -1;
}
int NextUsedBelow(HANDLE_TYPE_TABLE& t, int from) {
    for (int i = from - 1; i >= t.AreaMin; --i)
        if (t.Slots[i]) return i;
    return -1;
}

// Waits, with the type lock (held by `lock`) released, until the entry's
// loading has ended or the entry is gone. Returns with the lock held; true
// when the entry is still the live entry of the handle.
bool WaitLoadingEnded(ScopedTrackedLock& lock, RESOURCE_HANDLE handle, HANDLE_ENTRY_HEADER* entry, int sleepMs) {
    for (;;) {
        // The state is re-read under the lock each time: another thread may
        // delete the entry (a delete request) while this one waits.
        if (!StillLive(handle, entry)) return false;
        if (LoadAtomic(entry->ASyncLoadCount) <= 0) return true;
        lock.Unlock();
        ProcessMainThreadRequests();
        SleepMilliseconds(sleepMs);
        lock.Relock();
    }
}

}  // namespace

HANDLE_TYPE_TABLE* GetHandleTypeTable(int type) {
    if (type < 0 || type >= HANDLE_TYPE_COUNT) return nullptr;
    return &g_types[type];
}

int InitializeHandleType(int type, int entrySize, int maxNum, HANDLE_INIT_CALLBACK initCallback,
                         HANDLE_DELETE_CALLBACK deleteCallback, HANDLE_DUMP_CALLBACK dumpCallback,
                         const char16_t* name) {
    if (type < 0 || type >= HANDLE_TYPE_COUNT) return -1;
    // Slots beyond the 18 index bits could never be named by a handle, and an
    // entry smaller than its header would be overrun by the manager itself.
    if (maxNum <= 0 || maxNum > HANDLE_INDEX_MASK + 1) return -1;
    if (entrySize < static_cast<int>(sizeof(HANDLE_ENTRY_HEADER))) return -1;
    HANDLE_TYPE_TABLE& t = g_types[type];
    if (t.Initialized) return -1;

    const int checkCounter = t.CheckCounter;
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    t.EntrySize = entrySize;
    t.MaxNum = maxNum;
    t.InitCallback = initCallback;
    t.DeleteCallback = deleteCallback;
    t.DumpCallback = dumpCallback;
    t.TypeBits = type << HANDLE_TYPE_SHIFT;
    t.Name = name;
    t.CheckCounter = checkCounter;

    // The name is already UTF-16 (the wide char code); at most 63 units.
    std::size_t n = 0;
    if (name)
        while (name[n] && n < sizeof t.NameCopy / sizeof t.NameCopy[0] - 1) ++n;
    if (n) std::memcpy(t.NameCopy, name, n * sizeof(char16_t));
    t.NameCopy[n] = 0;

    t.Slots = static_cast<HANDLE_ENTRY_HEADER**>(
        AllocZeroedMemoryTracked(sizeof(HANDLE_ENTRY_HEADER*) * static_cast<std::size_t>(maxNum), __FILE__, __LINE__));
    if (!t.Slots) return -1;
    InitializeHandleList(&t.ListHead, &t.ListTail);
    InitializeTrackedCriticalSection(&t.Lock);
    StoreAtomic(t.Initialized, 1);
    return 0;
}

int TerminateHandleType(int type) {
    if (type < 0 || type >= HANDLE_TYPE_COUNT) return -1;
    HANDLE_TYPE_TABLE& t = g_types[type];
    if (!t.Initialized) return -1;
    DeleteHandlesOfType(type, nullptr);
    StoreAtomic(t.Initialized, 0);
    FreeMemoryTracked(t.Slots);
    DeleteTrackedCriticalSection(&t.Lock);
    const int checkCounter = t.CheckCounter;
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    t.CheckCounter = checkCounter;
    return 0;
}

RESOURCE_HANDLE CreateHandle(int type, int asyncFlag, RESOURCE_HANDLE requestedHandle) {
    if (type < 0 || type >= HANDLE_TYPE_COUNT) return -1;
    HANDLE_TYPE_TABLE& t = g_types[type];
    if (!t.Initialized) return -1;
    ScopedTrackedLock lock(t.Lock);

    if (t.Num >= t.MaxNum) {
        lock.Unlock();
        AddLogFormatW(u"%Sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません", t.NameCopy, t.MaxNum);
        return -1;
    }

    int index = -1;
    // A requested slot must lie inside the table; otherwise it is ignored
    // rather than written past the slot array.
    if (requestedHandle >= 0 && IndexOf(requestedHandle) < t.MaxNum && !t.Slots[IndexOf(requestedHandle)]) {
        index = IndexOf(requestedHandle);
    } else if (t.Num == 0) {
        index = 0;
    } else if (t.AreaMax + 1 < t.MaxNum) {
        index = t.AreaMax + 1;
    } else if (t.AreaMin > 0) {
        index = t.AreaMin - 1;
    } else {
        for (int i = 0; i < t.MaxNum; ++i)
            if (!t.Slots[i]) {
                index = i;
                break;
            }
    }

    auto* entry =
        static_cast<HANDLE_ENTRY_HEADER*>(AllocZeroedMemoryTracked(static_cast<std::size_t>(t.EntrySize), __FILE__, __LINE__));
    if (!entry) {
        lock.Unlock();
        AddLogFormatW(u"%Sハンドルのデータを格納するメモリ領域の確保に失敗しました", t.NameCopy);
        return -1;
    }

    int check;
    if (requestedHandle >= 0) {
        check = CheckOf(requestedHandle);
    } else {
        check = t.CheckCounter + 1;
        if (check > HANDLE_CHECK_LIMIT) check = 0;
        t.CheckCounter = check;
    }

    entry->CheckValue = check;
    entry->EntrySize = t.EntrySize;
    entry->DeleteRequest = 0;
    entry->CompletionCallback = nullptr;
    entry->CompletionData = 0;
    entry->ASyncJobIndex = -1;
    if (asyncFlag) entry->ASyncLoadCount = 1;
    entry->Handle = (check << HANDLE_CHECK_SHIFT) | t.TypeBits | index;

    ++t.Num;
    if (t.Num == 1) {
        t.AreaMin = t.AreaMax = index;
    } else {
        if (index < t.AreaMin) t.AreaMin = index;
        if (index > t.AreaMax) t.AreaMax = index;
    }
    InsertListNodeAfter(&t.ListHead, &entry->ListNode, entry->Handle, entry);
    StoreAtomic(t.Slots[index], entry);

    if (t.InitCallback) t.InitCallback(entry);
    return entry->Handle;
}

HANDLE_ENTRY_HEADER* GetHandleEntry(RESOURCE_HANDLE handle) { return FindEntry(handle, nullptr); }

int DeleteHandle(RESOURCE_HANDLE handle) {
    HANDLE_TYPE_TABLE* tp = nullptr;
    ScopedTrackedLock lock;
    HANDLE_ENTRY_HEADER* entry = LockEntry(handle, &tp, lock);
    if (!entry) return -1;
    HANDLE_TYPE_TABLE& t = *tp;

    if (LoadAtomic(entry->ASyncLoadCount) > 0) {
        int result = -2;
        if (entry->ASyncJobIndex >= 0) result = DeleteASyncLoadJob(entry->ASyncJobIndex, 1);
        // A job already running (or not queued yet) must end before its
        // entry goes away; the loading thread needs this lock to finish.
        if (result == -2 && !WaitLoadingEnded(lock, handle, entry, 0)) return -1;
    }

    if (t.DeleteCallback && t.DeleteCallback(entry) == 1) return 0;

    if (entry->LostFlag) *entry->LostFlag = -1;
    UnlinkListNode(&entry->ListNode);
    const int index = IndexOf(handle);
    StoreAtomic(t.Slots[index], static_cast<HANDLE_ENTRY_HEADER*>(nullptr));
    FreeMemoryTracked(entry);

    --t.Num;
    if (t.Num == 0) {
        t.AreaMin = t.AreaMax = 0;
    } else if (index == t.AreaMax) {
        t.AreaMax = NextUsedBelow(t, index);
    } else if (index == t.AreaMin) {
        t.AreaMin = NextUsedAbove(t, index);
    }
    return 0;
}

int DeleteHandlesOfType(int type, HANDLE_FILTER filter) {
    if (type < 0 || type >= HANDLE_TYPE_COUNT) return -1;
    HANDLE_TYPE_TABLE& t = g_types[type];
    if (!t.Initialized) return -1;
    // The scan moves forward only: an entry whose owner keeps it (delete
    // callback 1) would otherwise be found again and again without end.
    int from = 0;
    for (;;) {
        RESOURCE_HANDLE found = -1;
        ScopedTrackedLock lock(t.Lock);
        if (t.Num > 0) {
            const int start = from > t.AreaMin ? from : t.AreaMin;
            for (int i = start; i <= t.AreaMax; ++i) {
                HANDLE_ENTRY_HEADER* e = t.Slots[i];
                if (!e) continue;
                if (!filter || filter(e) == 0) {
                    found = e->Handle;
                    from = i + 1;
                    break;
                }
            }
        }
        lock.Unlock();
        if (found < 0) return 0;
        DeleteHandle(found);
    }
}

int ResizeHandleEntry(RESOURCE_HANDLE handle, int newSize) {
    HANDLE_TYPE_TABLE* tp = nullptr;
    HANDLE_ENTRY_HEADER* entry = FindEntry(handle, &tp);
    if (!entry) return -1;
    if (newSize == entry->EntrySize) return 0;
    // The header must survive the move.
    if (newSize < static_cast<int>(sizeof(HANDLE_ENTRY_HEADER))) return -1;
    ScopedTrackedLock lock;
    entry = LockEntry(handle, &tp, lock);
    if (!entry) return -1;
    HANDLE_TYPE_TABLE& t = *tp;
    auto* moved = static_cast<HANDLE_ENTRY_HEADER*>(
        ReallocMemoryTracked(entry, static_cast<std::size_t>(newSize), __FILE__, __LINE__));
    if (!moved) return -1;
    if (moved != entry) {
        StoreAtomic(t.Slots[IndexOf(handle)], moved);
        moved->ListNode.Data = moved;
        moved->ListNode.Prev->Next = &moved->ListNode;
        moved->ListNode.Next->Prev = &moved->ListNode;
    }
    return 0;
}

int SetHandleLostFlagPointer(RESOURCE_HANDLE handle, int* lostFlag) {
    HANDLE_ENTRY_HEADER* entry = FindEntry(handle, nullptr);
    if (!entry) return -1;
    entry->LostFlag = lostFlag;
    return 0;
}

int IncrementHandleASyncCount(RESOURCE_HANDLE handle, int asyncJobIndex) {
    HANDLE_TYPE_TABLE* tp = nullptr;
    ScopedTrackedLock lock;
    HANDLE_ENTRY_HEADER* entry = LockEntry(handle, &tp, lock);
    if (!entry) return -1;
    StoreAtomic(entry->ASyncLoadCount, entry->ASyncLoadCount + 1);
    entry->ASyncJobIndex = asyncJobIndex;
    return 0;
}

int AddHandleASyncLoadJob(RESOURCE_HANDLE handle, ASYNC_LOAD_JOB* job) {
    if (!job) return -1;
    HANDLE_TYPE_TABLE* tp = nullptr;
    // Type lock before the async-load lock, the same order as DeleteHandle.
    ScopedTrackedLock lock;
    HANDLE_ENTRY_HEADER* entry = LockEntry(handle, &tp, lock);
    if (!entry) return -1;
    if (AddASyncLoadJob(job) != 0) return -1;
    StoreAtomic(entry->ASyncLoadCount, entry->ASyncLoadCount + 1);
    entry->ASyncJobIndex = job->Index;
    return 0;
}

int DecrementHandleASyncCount(RESOURCE_HANDLE handle) {
    HANDLE_TYPE_TABLE* tp = nullptr;
    ScopedTrackedLock lock;
    HANDLE_ENTRY_HEADER* entry = LockEntry(handle, &tp, lock);
    if (!entry) return -1;
    const int count = entry->ASyncLoadCount - 1;
    StoreAtomic(entry->ASyncLoadCount, count);
    if (count == 0) {
        if (entry->DeleteRequest) {
            DeleteHandle(handle);  // the lock is re-entrant
        } else if (entry->CompletionCallback) {
            entry->CompletionCallback(handle, entry->CompletionData);
        }
    }
    return 0;
}

void EndHandleASyncLoadJob(RESOURCE_HANDLE handle, int result, bool deleteOnFailure) {
    // A failed load is deleted by the same locked step that lowers the count:
    // deleted only after the count is 0, a waiter on another thread would see
    // the load ended and use the half-built entry while it goes away.
    HANDLE_TYPE_TABLE* tp = nullptr;
    ScopedTrackedLock lock;
    HANDLE_ENTRY_HEADER* entry = LockEntry(handle, &tp, lock);
    if (!entry) return;
    entry->ASyncLoadResult = result;
    if (result < 0 && deleteOnFailure) entry->DeleteRequest = 1;
    DecrementHandleASyncCount(handle);  // the lock is re-entrant
}

int IsHandleASyncLoading(RESOURCE_HANDLE handle) {
    HANDLE_ENTRY_HEADER* entry = FindEntry(handle, nullptr);
    if (!entry) return -1;
    return LoadAtomic(entry->ASyncLoadCount) > 0 ? 1 : 0;
}

int FinishHandleASyncLoadNow(RESOURCE_HANDLE handle, int jobIndex) {
    if (FinishASyncLoadJobNow(jobIndex) >= 0) return 0;
    return IsHandleASyncLoading(handle) == 1 ? -1 : 0;
}

int WaitHandleASyncLoad(RESOURCE_HANDLE handle) {
    HANDLE_TYPE_TABLE* tp = nullptr;
    ScopedTrackedLock lock;
    HANDLE_ENTRY_HEADER* entry = LockEntry(handle, &tp, lock);
    if (!entry) return -1;
    return WaitLoadingEnded(lock, handle, entry, 1) ? 0 : -1;
}

namespace {

// The two list node kinds share one doubly linked list; only their payload
// differs, which the public functions set.
template <typename Node>
void LinkSentinels(Node* head, Node* tail) {
    head->Data = nullptr;
    head->Prev = nullptr;
    head->Next = tail;
    tail->Data = nullptr;
    tail->Prev = head;
    tail->Next = nullptr;
}

template <typename Node>
void LinkAfter(Node* node, Node* newNode) {
    newNode->Prev = node;
    newNode->Next = node->Next;
    if (node->Next) node->Next->Prev = newNode;
    node->Next = newNode;
}

template <typename Node>
void JoinNeighbours(Node* node) {
    if (node->Prev) node->Prev->Next = node->Next;
    if (node->Next) node->Next->Prev = node->Prev;
}

}  // namespace

void InitializeHandleList(HANDLE_LIST_NODE* head, HANDLE_LIST_NODE* tail) {
    LinkSentinels(head, tail);
    head->Handle = -1;
    tail->Handle = -1;
}

void InsertListNodeAfter(HANDLE_LIST_NODE* node, HANDLE_LIST_NODE* newNode, int handle, void* data) {
    newNode->Handle = handle;
    newNode->Data = data;
    LinkAfter(node, newNode);
}

void UnlinkListNode(HANDLE_LIST_NODE* node) {
    JoinNeighbours(node);
    node->Prev = nullptr;
    node->Next = nullptr;
}

void InitializeSimpleList(SIMPLE_LIST_NODE* head, SIMPLE_LIST_NODE* tail) { LinkSentinels(head, tail); }

void InsertSimpleListNodeAfter(SIMPLE_LIST_NODE* node, SIMPLE_LIST_NODE* newNode, void* data) {
    newNode->Data = data;
    LinkAfter(node, newNode);
}

void UnlinkSimpleListNode(SIMPLE_LIST_NODE* node) { JoinNeighbours(node); }

}  // namespace VuDav
