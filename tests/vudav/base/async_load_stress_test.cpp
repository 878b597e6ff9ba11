// Several loading threads and the main thread working on handles of two
// types at once: jobs that ask the main thread for work, jobs finished early,
// handles deleted while their jobs are queued or running, and requests that
// create and delete handles of the other type. Run under ThreadSanitizer by
// scripts/test-tsan; any deadlock between the per-type locks and the waits
// shows as a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"

namespace {

using namespace VuDav;

constexpr int kLoadType = HANDLE_TYPE_MODEL;
constexpr int kSideType = HANDLE_TYPE_SHADER;
constexpr int kHandles = 400;

struct Entry {
    HANDLE_ENTRY_HEADER Header;
    int Payload;
};

std::atomic<int> g_runs[kHandles];
std::atomic<int> g_completions[kHandles];
std::atomic<int> g_deleted[kHandles];

void Completed(int, int slot) { ++g_completions[slot]; }

// Work only the main thread does: it makes and drops a handle of the other type.
struct SideRequest {
    MAIN_THREAD_REQUEST Request;
    int Slot;
};
int SideWork(MAIN_THREAD_REQUEST* request) {
    const RESOURCE_HANDLE h = CreateHandle(kSideType, 0, -1);
    if (h < 0) return -1;
    reinterpret_cast<Entry*>(GetHandleEntry(h))->Payload = reinterpret_cast<SideRequest*>(request)->Slot;
    DeleteHandle(h);
    return 1;
}

int LoadJob(ASYNC_LOAD_JOB* job) {
    int cursor = 0;
    const RESOURCE_HANDLE h = GetASyncParamInt(job->Params(), &cursor);
    const int slot = GetASyncParamInt(job->Params(), &cursor);
    ++g_runs[slot];
    // The loading thread's own use of the other type's lock.
    const RESOURCE_HANDLE side = CreateHandle(kSideType, 0, -1);
    if (side >= 0) DeleteHandle(side);
    if (slot % 3 == 0) {
        SideRequest r{};
        r.Request.Function = &SideWork;
        r.Slot = slot;
        EXPECT_EQ(RequestMainThreadCall(&r.Request), 1);
    }
    // The entry lives until the count falls: deleting waits for it.
    reinterpret_cast<Entry*>(GetHandleEntry(h))->Payload = slot + 1;
    GetHandleEntry(h)->ASyncLoadResult = 0;
    DecrementHandleASyncCount(h);
    return 0;
}

RESOURCE_HANDLE StartLoad(int slot) {
    const RESOURCE_HANDLE h = CreateHandle(kLoadType, 0, -1);
    if (h < 0) return -1;
    HANDLE_ENTRY_HEADER* e = GetHandleEntry(h);
    e->CompletionCallback = &Completed;
    e->CompletionData = slot;
    int size = 0;
    PutASyncParamInt(nullptr, &size, h);
    PutASyncParamInt(nullptr, &size, slot);
    ASYNC_LOAD_JOB* job = AllocASyncLoadJob(size);
    job->Run = &LoadJob;
    int cursor = 0;
    PutASyncParamInt(job->Params(), &cursor, h);
    PutASyncParamInt(job->Params(), &cursor, slot);
    if (AddHandleASyncLoadJob(h, job) != 0) {
        FreeASyncLoadJob(job);
        DeleteHandle(h);
        return -1;
    }
    return h;
}

int OnDelete(HANDLE_ENTRY_HEADER* e) {
    const int slot = reinterpret_cast<Entry*>(e)->Header.CompletionData;
    if (slot >= 0 && slot < kHandles) ++g_deleted[slot];
    return 0;
}

TEST(ASyncLoadStress, LoadersRequestsAndDeletionsRunClean) {
    for (int i = 0; i < kHandles; ++i) g_runs[i] = g_completions[i] = g_deleted[i] = 0;
    ASSERT_EQ(InitializeHandleType(kLoadType, sizeof(Entry), 1024, nullptr, &OnDelete, nullptr, u"Model"), 0);
    ASSERT_EQ(InitializeHandleType(kSideType, sizeof(Entry), 4096, nullptr, nullptr, nullptr, u"Shader"), 0);
    SetASyncLoadRunLimit(4);
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    ASSERT_EQ(CreateASyncLoadThreads(5), 0);

    std::vector<RESOURCE_HANDLE> handles(kHandles, -1);
    for (int i = 0; i < kHandles; ++i) {
        handles[i] = StartLoad(i);
        ASSERT_GE(handles[i], 0);
        HANDLE_ENTRY_HEADER* e = GetHandleEntry(handles[i]);
        switch (i % 5) {
            case 0:  // needed now: finished on the reserved thread or waited for
                FinishASyncLoadJobNow(e->ASyncJobIndex);
                break;
            case 1:  // dropped at once, queued or running
                DeleteHandle(handles[i]);
                handles[i] = -1;
                break;
            case 2:  // dropped once its loading ends
            {
                HANDLE_TYPE_TABLE* t = GetHandleTypeTable(kLoadType);
                LockTrackedCriticalSection(&t->Lock, __FILE__, __LINE__);
                if (IsHandleASyncLoading(handles[i]) == 1) {
                    e->DeleteRequest = 1;
                    handles[i] = -1;
                }
                UnlockTrackedCriticalSection(&t->Lock);
                break;
            }
            default:
                ProcessMainThreadRequests();
                break;
        }
    }
    for (int i = 0; i < kHandles; ++i) {
        if (handles[i] >= 0) {
            EXPECT_EQ(WaitHandleASyncLoad(handles[i]), 0);
        }
    }
    while (GetASyncLoadJobCount() > 0) {
        ProcessMainThreadRequests();
        SleepMilliseconds(0);
    }

    for (int i = 0; i < kHandles; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(g_runs[i].load(), 1);
        if (handles[i] >= 0) {
            // Kept: loaded once, completed once, its data in place.
            EXPECT_EQ(g_runs[i].load(), 1);
            EXPECT_EQ(g_completions[i].load(), 1);
            EXPECT_EQ(reinterpret_cast<Entry*>(GetHandleEntry(handles[i]))->Payload, i + 1);
        } else {
            // Dropped: deleted exactly once, never completed after its deletion.
            EXPECT_EQ(g_deleted[i].load(), 1);
            EXPECT_LE(g_completions[i].load(), g_runs[i].load());
        }
    }

    EndASyncLoadThreads();
    EndASyncLoad();
    EXPECT_EQ(GetHandleTypeTable(kSideType)->Num, 0);
    TerminateHandleType(kLoadType);
    TerminateHandleType(kSideType);
}

}  // namespace
