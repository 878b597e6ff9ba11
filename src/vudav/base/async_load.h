// Asynchronous loading: loaders queue jobs that a pool of loading threads
// runs oldest first, and loading threads hand work that only the main thread
// may do (device and COM calls) back to it as main-thread requests, parking
// until the main thread has run them inside its per-frame message call.
#pragma once
#include <cstdint>

#include "vudav/base/handle.h"
#include "vudav/base/thread.h"

namespace VuDav {

inline constexpr int ASYNC_LOAD_JOB_MAX = 32768;
inline constexpr int ASYNC_LOAD_WORKER_NUM = 32;
// The workers, then the one thread reserved for jobs the main thread waits on.
inline constexpr int ASYNC_LOAD_THREAD_NUM = ASYNC_LOAD_WORKER_NUM + 1;
inline constexpr int ASYNC_LOAD_RESERVED_THREAD = ASYNC_LOAD_WORKER_NUM;
// Each loading thread waits until its request has run, so one place each.
inline constexpr int MAIN_THREAD_REQUEST_MAX = ASYNC_LOAD_THREAD_NUM;
// The main thread stops running requests after this long in one call.
inline constexpr int MAIN_THREAD_REQUEST_TIME_SLICE_MS = 2;

struct ASYNC_LOAD_JOB;
using ASYNC_LOAD_JOB_FUNCTION = int (*)(ASYNC_LOAD_JOB* job);

struct ASYNC_LOAD_JOB {
    int Index;
    int Running;
    int* DoneFlag;  // 1 is written through it as the job is deleted
    int StartTime;  // GetNowMilliseconds when queued; the scheduling key
    ASYNC_LOAD_JOB_FUNCTION Run;
    int ParamSize;
    // The packed parameters, which follow the record in the same block.
    std::uint8_t* Params();
};

inline constexpr int ASYNC_LOAD_JOB_PARAM_OFFSET = (static_cast<int>(sizeof(ASYNC_LOAD_JOB)) + 15) & ~15;
inline std::uint8_t* ASYNC_LOAD_JOB::Params() {
    return reinterpret_cast<std::uint8_t*>(this) + ASYNC_LOAD_JOB_PARAM_OFFSET;
}

struct MAIN_THREAD_REQUEST;
using MAIN_THREAD_REQUEST_FUNCTION = int (*)(MAIN_THREAD_REQUEST* request);

// Built by the requesting code, usually as the first part of a record that
// carries the call's own arguments after it.
struct MAIN_THREAD_REQUEST {
    MAIN_THREAD_REQUEST_FUNCTION Function;
    int ThreadIndex;
    int Result;
};

struct ASYNC_LOAD_THREAD {
    LIBRARY_THREAD Thread;
    int Ended;
    int Busy;
    int WaitingMainThread;  // its request is queued and not yet run
    int ParkedForRequest;
    int Idle;  // suspended (no work, or parked)
    int IdleSince;
    ASYNC_LOAD_JOB* CurrentJob;
};

int StartASyncLoad(std::uint32_t mainThreadId);
int CreateASyncLoadThreads(int logicalProcessorNum);
int SetASyncLoadRunLimit(int count);
int GetASyncLoadRunLimit();
// The run limit when none was set: the logical processors less one, at least 1.
int GetDefaultASyncLoadRunLimit(int logicalProcessorNum);

ASYNC_LOAD_JOB* AllocASyncLoadJob(int paramSize);
// Frees a job that was never queued.
void FreeASyncLoadJob(ASYNC_LOAD_JOB* job);

// Parameter packing. With a null block the puts only advance the cursor, so
// a first pass measures the block. A put returns 0, or -1 when the item is
// too long for its 16-bit length (it is then stored as null or empty, so the
// caller must give up the load).
int PutASyncParamInt(void* block, int* cursor, int value);
int PutASyncParamInt64(void* block, int* cursor, std::int64_t value);
int PutASyncParamString(void* block, int* cursor, const char16_t* text);
int PutASyncParamData(void* block, int* cursor, const void* data, int size);
int GetASyncParamInt(const void* block, int* cursor);
std::int64_t GetASyncParamInt64(const void* block, int* cursor);
// Points into the block; null for a null string.
const char16_t* GetASyncParamString(const void* block, int* cursor);
const void* GetASyncParamData(const void* block, int* cursor);

// A job whose parameters `pack(block, cursor)` puts: packed twice, once
// with a null block to measure, once into the job. Null when the measure
// fails (a put too long) or no job can be had.
template <typename Pack>
ASYNC_LOAD_JOB* MakeASyncLoadJob(Pack pack, ASYNC_LOAD_JOB_FUNCTION run) {
    int size = 0;
    if (pack(static_cast<std::uint8_t*>(nullptr), &size) != 0) return nullptr;
    ASYNC_LOAD_JOB* job = AllocASyncLoadJob(size);
    if (!job) return nullptr;
    int cursor = 0;
    pack(job->Params(), &cursor);
    job->Run = run;
    return job;
}

// Makes the job and queues it counted on `handle`. 0, or -1 with nothing
// queued (the job, if made, is freed).
template <typename Pack>
int QueueHandleASyncLoadJob(RESOURCE_HANDLE handle, Pack pack, ASYNC_LOAD_JOB_FUNCTION run) {
    ASYNC_LOAD_JOB* job = MakeASyncLoadJob(pack, run);
    if (!job) return -1;
    if (AddHandleASyncLoadJob(handle, job) != 0) {
        FreeASyncLoadJob(job);
        return -1;
    }
    return 0;
}

int AddASyncLoadJob(ASYNC_LOAD_JOB* job);
// 0 deleted, -1 no job at the index, -2 when keepRunning is set and the job runs.
int DeleteASyncLoadJob(int jobIndex, int keepRunning);
int GetASyncLoadJobCount();
int FinishASyncLoadJobNow(int jobIndex);

int RequestMainThreadCall(MAIN_THREAD_REQUEST* request);
int ProcessMainThreadRequests();
int GetMainThreadRequestCount();
int WakeASyncLoadThread(int extraAllowance);
int IsMainThread();
// IsMainThread, except that before the loading threads start (and after they
// end) no other thread of the library runs, so any thread counts. For checks
// of code that shares static work memory between calls.
int IsMainThreadOrNoLoading();

int EndASyncLoadThreads();
int EndASyncLoad();

// The index (0-32) of the calling loading thread, or -1 on any other thread.
int GetCurrentASyncLoadThreadIndex();
// A copy of one thread record taken under the lock (for diagnosis and tests).
int GetASyncLoadThreadState(int index, ASYNC_LOAD_THREAD* out);
// Threads not idle.
int GetASyncLoadRunningCount();

// The message call registers its core here so that waiting for a job on the
// main thread keeps the window alive; the hook returns non-zero when the
// program is ending. Without a hook the waits only serve requests.
using ASYNC_LOAD_MESSAGE_HOOK = int (*)();
void SetASyncLoadMessageHook(ASYNC_LOAD_MESSAGE_HOOK hook);

}  // namespace VuDav
