// The handle manager: every library resource is named by a 32-bit handle
// that encodes its type, a slot index and a check value, so that a stale or
// forged handle is refused instead of reaching a freed or foreign entry.
#pragma once
#include <cstdint>

#include "vudav/base/thread.h"

namespace VuDav {

// Bit 31 clear in every valid handle; bits 26-30 type, 18-25 check value,
// 0-17 slot index. Negative values mean "no handle" (-1 usually).
using RESOURCE_HANDLE = std::int32_t;

inline constexpr int HANDLE_TYPE_COUNT = 32;
inline constexpr int HANDLE_TYPE_SHIFT = 26;
inline constexpr int HANDLE_CHECK_SHIFT = 18;
inline constexpr std::int32_t HANDLE_TYPE_MASK = 0x1F << HANDLE_TYPE_SHIFT;
inline constexpr std::int32_t HANDLE_CHECK_MASK = 0xFF << HANDLE_CHECK_SHIFT;
inline constexpr std::int32_t HANDLE_INDEX_MASK = (1 << HANDLE_CHECK_SHIFT) - 1;
// The check counter runs 0..254 and wraps.
inline constexpr int HANDLE_CHECK_LIMIT = 254;

enum : int {
    HANDLE_TYPE_GRAPH = 1,
    HANDLE_TYPE_SOFTIMAGE = 2,
    HANDLE_TYPE_SOUND = 3,
    HANDLE_TYPE_SOFTSOUND = 4,
    HANDLE_TYPE_MUSIC = 5,
    HANDLE_TYPE_MOVIE = 6,
    HANDLE_TYPE_MASK_SCREEN = 7,
    HANDLE_TYPE_FONT = 8,
    HANDLE_TYPE_INPUT_STRING = 9,  // text-input fields keep a private table
    HANDLE_TYPE_NETWORK = 10,      // never registered
    HANDLE_TYPE_LIGHT = 11,        // not used
    HANDLE_TYPE_SHADER = 12,
    HANDLE_TYPE_MODEL_BASE = 13,
    HANDLE_TYPE_MODEL = 14,
    HANDLE_TYPE_VERTEX_BUFFER = 15,
    HANDLE_TYPE_INDEX_BUFFER = 16,
    HANDLE_TYPE_FILE = 17,
    HANDLE_TYPE_SHADOWMAP = 18,
    HANDLE_TYPE_SHADER_CONSTANT_BUFFER = 19,
    HANDLE_TYPE_LIVE2D_MODEL = 20,
};

struct HANDLE_LIST_NODE {
    int Handle;  // -1 in the sentinels
    void* Data;  // the entry; null in the sentinels
    HANDLE_LIST_NODE* Prev;
    HANDLE_LIST_NODE* Next;
};

struct SIMPLE_LIST_NODE {
    void* Data;
    SIMPLE_LIST_NODE* Prev;
    SIMPLE_LIST_NODE* Next;
};

using HANDLE_COMPLETION_CALLBACK = void (*)(int handle, int data);

// The first fields of every registered type's entry; the owner's own fields
// follow. Entries are allocated zero-filled.
struct HANDLE_ENTRY_HEADER {
    int CheckValue;
    RESOURCE_HANDLE Handle;
    int EntrySize;  // as created; resizing leaves it alone
    int* LostFlag;  // -1 is written through it when the entry is deleted
    // Pending asynchronous loading steps; usable when 0. Read outside the
    // type lock by waiters, so it is accessed atomically.
    int ASyncLoadCount;
    int ASyncLoadResult;
    int ASyncJobIndex;  // -1 while no job is queued yet
    int DeleteRequest;  // delete as soon as loading ends
    HANDLE_COMPLETION_CALLBACK CompletionCallback;
    int CompletionData;
    HANDLE_LIST_NODE ListNode;
};

using HANDLE_INIT_CALLBACK = void (*)(HANDLE_ENTRY_HEADER* entry);
// Returning 1 keeps the entry (the owner still needs it).
using HANDLE_DELETE_CALLBACK = int (*)(HANDLE_ENTRY_HEADER* entry);
using HANDLE_DUMP_CALLBACK = void (*)(HANDLE_ENTRY_HEADER* entry);
using HANDLE_FILTER = int (*)(HANDLE_ENTRY_HEADER* entry);

struct HANDLE_TYPE_TABLE {
    int Initialized;
    HANDLE_ENTRY_HEADER** Slots;  // MaxNum pointers, null for a free slot
    HANDLE_LIST_NODE ListHead;    // live entries, newest first
    HANDLE_LIST_NODE ListTail;
    std::int32_t TypeBits;  // type << 26
    int EntrySize;
    int MaxNum;
    int Num;
    int AreaMin;  // lowest and highest used index; both 0 when none is live
    int AreaMax;
    int CheckCounter;  // last check value handed out; survives termination
    TRACKED_CRITICAL_SECTION Lock;
    HANDLE_INIT_CALLBACK InitCallback;
    HANDLE_DELETE_CALLBACK DeleteCallback;
    HANDLE_DUMP_CALLBACK DumpCallback;
    const char16_t* Name;
    char16_t NameCopy[64];
};

// The record of a type number (0-31), or null for a number out of range.
HANDLE_TYPE_TABLE* GetHandleTypeTable(int type);

int InitializeHandleType(int type, int entrySize, int maxNum, HANDLE_INIT_CALLBACK initCallback,
                         HANDLE_DELETE_CALLBACK deleteCallback, HANDLE_DUMP_CALLBACK dumpCallback,
                         const char16_t* name);
int TerminateHandleType(int type);

// The new handle, or -1. `requestedHandle` (or -1) asks for the slot and
// check value of a handle given back earlier.
RESOURCE_HANDLE CreateHandle(int type, int asyncFlag, RESOURCE_HANDLE requestedHandle);
// The entry, or null when the handle is not valid. Takes no lock.
HANDLE_ENTRY_HEADER* GetHandleEntry(RESOURCE_HANDLE handle);
int DeleteHandle(RESOURCE_HANDLE handle);
int DeleteHandlesOfType(int type, HANDLE_FILTER filter);
int ResizeHandleEntry(RESOURCE_HANDLE handle, int newSize);
int SetHandleLostFlagPointer(RESOURCE_HANDLE handle, int* lostFlag);

int IncrementHandleASyncCount(RESOURCE_HANDLE handle, int asyncJobIndex);
struct ASYNC_LOAD_JOB;
// Queues a loader's job and counts it on its handle in one step under the
// type lock, so that the job cannot lower the count before it was raised.
// 0, or -1 for an invalid handle or a full job table (the job is then not
// queued and stays the caller's to free).
int AddHandleASyncLoadJob(RESOURCE_HANDLE handle, ASYNC_LOAD_JOB* job);
int DecrementHandleASyncCount(RESOURCE_HANDLE handle);
// The end of a loader's job on `handle`: its result goes to the handle for
// whoever waits on it, the handle's job count falls, and a failed load loses
// the handle when `deleteOnFailure` is set.
void EndHandleASyncLoadJob(RESOURCE_HANDLE handle, int result, bool deleteOnFailure = true);
int IsHandleASyncLoading(RESOURCE_HANDLE handle);
// Finishes the handle's pending load job `jobIndex` now, on the caller's
// thread. The job may end, and leave the job table, between the caller's look
// at the handle's count and this call; the finish then finds no job, which is
// a load done, not a failure: -1 only while a job is still pending on the
// handle. A failed load has deleted the handle, so callers find the entry
// again by its handle afterwards.
int FinishHandleASyncLoadNow(RESOURCE_HANDLE handle, int jobIndex);
int WaitHandleASyncLoad(RESOURCE_HANDLE handle);

void InitializeHandleList(HANDLE_LIST_NODE* head, HANDLE_LIST_NODE* tail);
void InsertListNodeAfter(HANDLE_LIST_NODE* node, HANDLE_LIST_NODE* newNode, int handle, void* data);
void UnlinkListNode(HANDLE_LIST_NODE* node);
void InitializeSimpleList(SIMPLE_LIST_NODE* head, SIMPLE_LIST_NODE* tail);
void InsertSimpleListNodeAfter(SIMPLE_LIST_NODE* node, SIMPLE_LIST_NODE* newNode, void* data);
// Leaves the node's own links as they were.
void UnlinkSimpleListNode(SIMPLE_LIST_NODE* node);

}  // namespace VuDav
