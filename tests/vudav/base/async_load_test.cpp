/*
 * Tests the asynchronous loading module from the main thread's side: parameter block packing,
 * start and run-limit rules, the order queued jobs are taken in, finishing a job early, requests
 * that loading threads hand to the main thread, COM forwarding, the job table limit and deleting a
 * handle whose job is queued, plus a few log messages from handles, ring buffers and the network
 * layer. Most tests start the module through the ASyncLoadTest fixture, whose TearDown ends the
 * threads and the module and clears the virtual clock. Jobs run on other threads, so each records
 * what it did in global atomics that the main thread then checks. Waiting loops either serve
 * requests (PumpUntil) or only wake threads (WakeUntil), which lets a test keep a request pending
 * on purpose.
 */
#include "vudav/base/async_load.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel/settings.h"
#include "vudav/base/win_api.h"
#include "host/kernel/time.h"
#include "vudav/base/com_call.h"
#include "vudav/base/handle.h"
#include "vudav/base/network.h"
#include "vudav/base/ring_buffer.h"
#include "host/testing.h"

namespace {

using namespace VuDav;

// Log lines reach stderr through the debugger output.
template <typename F>
std::string CaptureLog(F&& f) {
    // Log lines only reach stderr with this setting on, and it is left on after the capture ends.
    host::Settings().debugOutputToStderr = true;
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// Spins the main thread's side of the protocol until `done` holds. The
// deadline only turns a hang into a failure; no result depends on timing.
template <typename Done, typename Step>
bool RunUntil(Done&& done, Step&& step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        // On timeout RunUntil returns false, so the ASSERT_TRUE around the call fails instead of
        // the test hanging.
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
        // A zero sleep yields the processor so the loading threads can make progress between
        // steps.
        SleepMilliseconds(0);
    }
    return true;
}
template <typename Done>
bool PumpUntil(Done&& done) {
    // Serving requests each step lets jobs blocked in RequestMainThreadCall return, so they can
    // finish.
    return RunUntil(done, [] { ProcessMainThreadRequests(); });
}
// Waits without serving any request: only wakes threads.
template <typename Done>
bool WakeUntil(Done&& done) {
    // Never runs a request, so a job waiting on the main thread stays blocked for as long as this
    // loop spins.
    return RunUntil(done, [] { WakeASyncLoadThread(0); });
}

// A job whose parameter is an index into the test's own table of slots.
struct Probe {
    // Counts how many times the job body ran, so a job run twice shows as 2.
    std::atomic<int> runs{0};
    // Thread index the job ran on, compared against ASYNC_LOAD_RESERVED_THREAD; -1 means not run
    // yet.
    std::atomic<int> thread{-1};
    // Set as soon as the job begins, so the test knows a worker is occupied before it queues more.
    std::atomic<bool> started{false};
};

ASYNC_LOAD_JOB* MakeJob(ASYNC_LOAD_JOB_FUNCTION run, int param) {
    // First pass with a null buffer only measures: one int advances the cursor by 4, which becomes
    // the block size.
    int size = 0;
    PutASyncParamInt(nullptr, &size, param);
    ASYNC_LOAD_JOB* job = AllocASyncLoadJob(size);
    job->Run = run;
    int cursor = 0;
    // Second pass writes the same value into the job's own block with a fresh cursor.
    PutASyncParamInt(job->Params(), &cursor, param);
    return job;
}
int ParamOf(ASYNC_LOAD_JOB* job) {
    // Reads the first int from the start of the block, the one MakeJob wrote.
    int cursor = 0;
    return GetASyncParamInt(job->Params(), &cursor);
}

// Each case is measured with a null buffer and then written for real; both cursors must move by
// the same amount. The sizes show the layout: a string is a 2-byte length plus its characters and
// terminator, so u"abc" takes 2 + 4*2 = 10, u"" takes 4, a null string only the 2-byte length, and
// 3 data bytes take 2 + 3 = 5.
TEST(ASyncParams, PackingSizesAndRoundTrip) {
    const std::uint8_t blob[3] = {7, 8, 9};
    struct Case {
        const char* what;
        int (*put)(void*, int*, const std::uint8_t*);
        int bytes;
    } cases[] = {
        {"int", [](void* b, int* c, const std::uint8_t*) { return PutASyncParamInt(b, c, -2); }, 4},
        {"int64", [](void* b, int* c, const std::uint8_t*) { return PutASyncParamInt64(b, c, 0x1122334455667788); }, 8},
        {"null string", [](void* b, int* c, const std::uint8_t*) { return PutASyncParamString(b, c, nullptr); }, 2},
        {"empty string", [](void* b, int* c, const std::uint8_t*) { return PutASyncParamString(b, c, u""); }, 4},
        {"abc", [](void* b, int* c, const std::uint8_t*) { return PutASyncParamString(b, c, u"abc"); }, 10},
        {"data", [](void* b, int* c, const std::uint8_t* d) { return PutASyncParamData(b, c, d, 3); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int measured = 0;
        EXPECT_EQ(c.put(nullptr, &measured, blob), 0);
        EXPECT_EQ(measured, c.bytes);
        // 16 bytes cover the largest single case, 10 bytes.
        std::uint8_t block[16] = {};
        int written = 0;
        c.put(block, &written, blob);
        EXPECT_EQ(written, measured);
    }

    // One block with everything, read back in the same order.
    int size = 0;
    auto putAll = [&](void* b, int* c) {
        PutASyncParamInt(b, c, -2);
        PutASyncParamData(b, c, blob, 3);  // leaves the cursor odd
        PutASyncParamString(b, c, u"path/日本");
        PutASyncParamInt64(b, c, 0x1122334455667788);
        PutASyncParamString(b, c, nullptr);
        PutASyncParamString(b, c, u"");
    };
    putAll(nullptr, &size);
    // Rounding up to whole uint64 words gives the block 8-byte alignment, so any padding Put
    // inserts lines up the same way Get expects it.
    std::vector<std::uint64_t> storage((static_cast<std::size_t>(size) + 7) / 8);
    auto* block = reinterpret_cast<std::uint8_t*>(storage.data());
    int cursor = 0;
    putAll(block, &cursor);
    // The writing pass must end exactly where the measuring pass did, padding included.
    EXPECT_EQ(cursor, size);
    EXPECT_EQ(block[0], 0xFE);  // little-endian
    cursor = 0;
    EXPECT_EQ(GetASyncParamInt(block, &cursor), -2);
    EXPECT_EQ(0, std::memcmp(GetASyncParamData(block, &cursor), blob, 3));
    const char16_t* s = GetASyncParamString(block, &cursor);
    // The string follows 3 data bytes that left the cursor odd, so this checks the reader skipped
    // the same padding the writer inserted.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % alignof(char16_t), 0u);
    EXPECT_EQ(std::u16string(s), u"path/日本");
    EXPECT_EQ(GetASyncParamInt64(block, &cursor), 0x1122334455667788);
    // A null string reads back as nullptr while the empty string reads back as a real pointer to a
    // terminator, so the two stay distinct.
    EXPECT_EQ(GetASyncParamString(block, &cursor), nullptr);
    const char16_t* empty = GetASyncParamString(block, &cursor);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], u'\0');
    // The reads consume exactly the bytes the writes produced.
    EXPECT_EQ(cursor, size);
}

TEST(ASyncParams, ItemsTooLongForTheirLengthAreRefused) {
    // 32765 characters plus the terminator is the longest string accepted; one more character is
    // refused.
    const std::u16string longest(32765, u'a'), tooLong(32766, u'a');
    int c = 0;
    EXPECT_EQ(PutASyncParamString(nullptr, &c, longest.c_str()), 0);
    // 2 length bytes plus 32766 units of 2 bytes each, the terminator counted.
    EXPECT_EQ(c, 2 + 32766 * 2);
    c = 0;
    EXPECT_EQ(PutASyncParamString(nullptr, &c, tooLong.c_str()), -1);
    EXPECT_EQ(c, 2);  // stored as a null string, never cut
    c = 0;
    // 65536 data bytes are refused as well.
    EXPECT_EQ(PutASyncParamData(nullptr, &c, nullptr, 0x10000), -1);
}

class ASyncLoadTest : public ::testing::Test {
protected:
    // The run limit is set before the module starts; passing threads as false keeps every queued
    // job waiting.
    void Start(int runLimit, bool threads = true) {
        SetASyncLoadRunLimit(runLimit);
        ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
        if (threads) {
            // Four threads, more than most tests' limits, so the limit is what caps how many jobs
            // run at once.
            ASSERT_EQ(CreateASyncLoadThreads(4), 0);
        }
    }
    void TearDown() override {
        // Threads end before the module does; EndASyncLoad on a module already ended returns -1.
        EndASyncLoadThreads();
        EndASyncLoad();
        host::SetVirtualClock(nullptr);
    }
    int Queue(ASYNC_LOAD_JOB_FUNCTION run, int param) {
        ASYNC_LOAD_JOB* job = MakeJob(run, param);
        EXPECT_EQ(AddASyncLoadJob(job), 0);
        // The job's index in the table, assigned by AddASyncLoadJob, which FinishASyncLoadJobNow
        // takes.
        return job->Index;
    }
};

// A job that holds its worker until the test opens the gate.
std::atomic<bool> g_gate{false};
Probe g_gateProbe;
int GateJob(ASYNC_LOAD_JOB*) {
    // Set before the wait so the test can tell the worker is held rather than not yet started.
    g_gateProbe.started = true;
    while (!g_gate.load()) SleepMilliseconds(0);
    ++g_gateProbe.runs;
    return 0;
}

// Before StartASyncLoad, ProcessMainThreadRequests and EndASyncLoad return -1 and any thread
// counts as allowed.
TEST_F(ASyncLoadTest, StartAndRunLimitRules) {
    EXPECT_EQ(ProcessMainThreadRequests(), -1);  // not initialised
    EXPECT_EQ(EndASyncLoad(), -1);
    // Before the loading threads start every thread may use what is shared
    // between calls; afterwards only the main thread.
    int otherBefore = -1, otherAfter = -1;
    std::thread([&] { otherBefore = IsMainThreadOrNoLoading(); }).join();
    EXPECT_EQ(otherBefore, 1);
    // StartASyncLoad alone, with no loading thread created, is enough to make other threads answer
    // 0.
    Start(3, false);
    // A second start is refused.
    EXPECT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), -1);
    EXPECT_EQ(IsMainThread(), 1);
    EXPECT_EQ(IsMainThreadOrNoLoading(), 1);
    std::thread([&] { otherAfter = IsMainThreadOrNoLoading(); }).join();
    EXPECT_EQ(otherAfter, 0);
    struct Case {
        int set, got;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {32, 32}, {33, 32}};
    for (const Case& c : cases) {
        SetASyncLoadRunLimit(c.set);
        EXPECT_EQ(GetASyncLoadRunLimit(), c.got) << c.set;
    }
    // Unset, the limit leaves one processor to the main thread.
    const Case defaults[] = {{1, 1}, {2, 1}, {8, 7}, {0, 1}};
    for (const Case& c : defaults) EXPECT_EQ(GetDefaultASyncLoadRunLimit(c.set), c.got) << c.set;
}

std::atomic<int> g_inside{0}, g_maxInside{0}, g_finished{0};
int CountingJob(ASYNC_LOAD_JOB*) {
    // Number of jobs inside at this moment, this one included.
    const int now = ++g_inside;
    int seen = g_maxInside.load();
    // Raises the maximum only when this count is higher; on failure compare_exchange_weak reloads
    // seen and the loop retries.
    while (now > seen && !g_maxInside.compare_exchange_weak(seen, now)) {
    }
    SleepMilliseconds(1);  // give other threads the chance to overlap
    --g_inside;
    ++g_finished;
    return 0;
}

// For limits 1 and 3, 24 jobs on four threads must overlap at least once and never more than the
// limit.
TEST_F(ASyncLoadTest, NeverMoreWorkersRunThanTheLimit) {
    for (int limit : {1, 3}) {
        SCOPED_TRACE(limit);
        Start(limit);
        g_inside = g_maxInside = g_finished = 0;
        for (int i = 0; i < 24; ++i) Queue(&CountingJob, i);
        ASSERT_TRUE(PumpUntil([] { return g_finished.load() == 24; }));
        EXPECT_GE(g_maxInside.load(), 1);
        EXPECT_LE(g_maxInside.load(), limit);
        // g_finished can reach 24 before the last jobs leave the table, so the count is waited for
        // separately.
        ASSERT_TRUE(PumpUntil([] { return GetASyncLoadJobCount() == 0; }));
        // Ending here lets the next iteration call Start again.
        EndASyncLoadThreads();
        EndASyncLoad();
    }
}

// Jobs append from several loading threads, so g_order is only touched under this mutex.
std::mutex g_orderMutex;
std::vector<int> g_order;
int OrderJob(ASYNC_LOAD_JOB* job) {
    std::lock_guard lock(g_orderMutex);
    g_order.push_back(ParamOf(job));
    return 0;
}
// Virtual time in nanoseconds that the module reads once SetVirtualClock is given the lambda
// below.
std::atomic<std::int64_t> g_clockNs{0};

// Queue times are 1030, 1010, 1020, 1010 and 1030 ms for jobs 0 to 4. The two 10 ms jobs come
// first with index 3 before 1, then job 2, then the 30 ms pair with 4 before 0, which gives {3, 1,
// 2, 4, 0}.
TEST_F(ASyncLoadTest, OldestJobFirstAndOnEqualTimesTheHigherIndex) {
    host::SetVirtualClock([] { return g_clockNs.load(); });
    g_clockNs = 1'000'000'000;
    Start(1);
    g_gate = false;
    g_gateProbe.started = false;
    // The only worker allowed is held, so the rest wait in the table.
    Queue(&GateJob, 0);
    ASSERT_TRUE(PumpUntil([] { return g_gateProbe.started.load(); }));
    g_order.clear();
    const int startMs[] = {30, 10, 20, 10, 30};
    for (int i = 0; i < 5; ++i) {
        // For example, startMs 30 gives (1000 + 30) * 1'000'000 = 1'030'000'000 ns.
        g_clockNs = (1000 + startMs[i]) * 1'000'000LL;
        Queue(&OrderJob, i);
    }
    // Opening the gate frees the single allowed worker, which then takes the waiting jobs one at a
    // time.
    g_gate = true;
    ASSERT_TRUE(PumpUntil([] { return GetASyncLoadJobCount() == 0; }));
    std::lock_guard lock(g_orderMutex);
    EXPECT_EQ(g_order, (std::vector<int>{3, 1, 2, 4, 0}));
}

Probe g_now;
int NowJob(ASYNC_LOAD_JOB*) {
    g_now.thread = GetCurrentASyncLoadThreadIndex();
    ++g_now.runs;
    return 0;
}

// With the only worker held by GateJob, NowJob is still queued, so FinishASyncLoadJobNow must run
// it itself under the reserved thread index.
TEST_F(ASyncLoadTest, FinishNowRunsAQueuedJobOnTheReservedThreadOnce) {
    Start(1);
    g_gate = false;
    g_gateProbe.started = false;
    Queue(&GateJob, 0);
    ASSERT_TRUE(PumpUntil([] { return g_gateProbe.started.load(); }));
    g_now.runs = 0;
    g_now.thread = -1;
    const int index = Queue(&NowJob, 0);
    EXPECT_EQ(FinishASyncLoadJobNow(index), 0);
    EXPECT_EQ(g_now.runs.load(), 1);
    EXPECT_EQ(g_now.thread.load(), ASYNC_LOAD_RESERVED_THREAD);
    // The job's table slot is freed after it ran, so the same index is refused.
    EXPECT_EQ(FinishASyncLoadJobNow(index), -1);  // gone
    g_gate = true;
    ASSERT_TRUE(PumpUntil([] { return GetASyncLoadJobCount() == 0; }));
    // After the gate opens, the worker does not run the finished job a second time.
    EXPECT_EQ(g_now.runs.load(), 1);

    // Only the main thread may finish a job now.
    std::atomic<int> result{0};
    // Called from a thread that is not the main thread, it is refused whatever the index.
    std::thread other([&] { result = FinishASyncLoadJobNow(0); });
    other.join();
    EXPECT_EQ(result.load(), -1);
}

Probe g_busy;
std::atomic<bool> g_served{false};
// Its request can only be served by the main thread, so finishing this job from the main thread
// must serve requests while it waits or both sides would wait forever.
int BusyJob(ASYNC_LOAD_JOB*) {
    g_busy.thread = GetCurrentASyncLoadThreadIndex();
    g_busy.started = true;
    // Holds the job running until the main thread serves this request.
    MAIN_THREAD_REQUEST r{};
    r.Function = [](MAIN_THREAD_REQUEST*) {
        g_served = true;
        return 0;
    };
    RequestMainThreadCall(&r);
    ++g_busy.runs;
    return 0;
}

TEST_F(ASyncLoadTest, FinishNowOnARunningJobWaitsInsteadOfRunningItTwice) {
    Start(2);
    g_busy.runs = 0;
    g_busy.started = false;
    g_served = false;
    const int index = Queue(&BusyJob, 0);
    // WakeUntil serves nothing, so the job is known to be blocked in its request at this point.
    ASSERT_TRUE(WakeUntil([] { return g_busy.started.load(); }));
    EXPECT_FALSE(g_served.load());
    EXPECT_EQ(FinishASyncLoadJobNow(index), 0);
    EXPECT_TRUE(g_served.load());
    EXPECT_EQ(g_busy.runs.load(), 1);
    // The job finished on its own worker; the main thread only waited and served its request.
    EXPECT_NE(g_busy.thread.load(), ASYNC_LOAD_RESERVED_THREAD);
    EXPECT_EQ(GetASyncLoadJobCount(), 0);
}

// A job that stays running until a main-thread request opens its gate, and
// then cannot end before the main thread serves one more request of its own.
std::atomic<bool> g_heldOpen{false};
std::atomic<int> g_heldIndex{-1}, g_heldRuns{0}, g_innerFinish{1};
// Spins until a main-thread request opens its gate, then needs a second main-thread request before
// it can end.
int HeldJob(ASYNC_LOAD_JOB*) {
    g_busy.started = true;
    while (!g_heldOpen.load()) SleepMilliseconds(0);
    MAIN_THREAD_REQUEST r{};
    r.Function = [](MAIN_THREAD_REQUEST*) { return 0; };
    RequestMainThreadCall(&r);
    ++g_heldRuns;
    return 0;
}
// Its request, run by the main thread while it already waits for the held
// job, waits for that same job again.
int FinishHeldFromRequestJob(ASYNC_LOAD_JOB*) {
    MAIN_THREAD_REQUEST r{};
    r.Function = [](MAIN_THREAD_REQUEST*) {
        g_heldOpen = true;
        // A wait on g_heldIndex's job nested inside the main thread's outer wait for the same job.
        g_innerFinish = FinishASyncLoadJobNow(g_heldIndex.load());
        return 0;
    };
    RequestMainThreadCall(&r);
    return 0;
}

// The main thread waits for HeldJob and meanwhile serves FinishHeldFromRequestJob's request, which
// opens the gate and waits for HeldJob again from inside that request. The inner wait must serve
// HeldJob's own request and return 0, and then the outer wait must also return 0. A limit of 2
// lets both jobs run at once.
TEST_F(ASyncLoadTest, NestedWaitsForTheSameRunningJobBothEnd) {
    Start(2);
    g_busy.started = false;
    g_heldOpen = false;
    g_heldRuns = 0;
    // Starts at 1 so that a 0 afterwards proves the inner FinishASyncLoadJobNow returned 0.
    g_innerFinish = 1;
    g_heldIndex = Queue(&HeldJob, 0);
    ASSERT_TRUE(WakeUntil([] { return g_busy.started.load(); }));
    Queue(&FinishHeldFromRequestJob, 0);
    // The one pending request is FinishHeldFromRequestJob's, since HeldJob is still spinning on
    // its gate.
    ASSERT_TRUE(WakeUntil([] { return GetMainThreadRequestCount() == 1; }));
    EXPECT_EQ(FinishASyncLoadJobNow(g_heldIndex.load()), 0);
    EXPECT_EQ(g_innerFinish.load(), 0);
    EXPECT_EQ(g_heldRuns.load(), 1);
    ASSERT_TRUE(PumpUntil([] { return GetASyncLoadJobCount() == 0; }));
}

TEST_F(ASyncLoadTest, RequestFromTheMainThreadIsRefused) {
    Start(1, false);
    // Static so the capture-less lambda, which must convert to a plain function pointer, can reach
    // it.
    static int ran;
    ran = 0;
    MAIN_THREAD_REQUEST r{};
    r.Function = [](MAIN_THREAD_REQUEST*) { return ++ran; };
    int result = 0;
    // Asking from the main thread returns -1 and logs its message.
    const std::string log = CaptureLog([&] { result = RequestMainThreadCall(&r); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました"), std::string::npos);
    EXPECT_EQ(GetMainThreadRequestCount(), 0);
    // Nothing was queued, so serving requests runs nothing.
    ProcessMainThreadRequests();
    EXPECT_EQ(ran, 0);
    // The COM forwarder goes the same way.
    void* object = &r;
    EXPECT_LT(CallCoCreateInstance_ASync(nullptr, nullptr, 1, nullptr, &object, 1), 0);
    EXPECT_EQ(object, &r);  // never run
}

struct ValueRequest {
    // First member, so the MAIN_THREAD_REQUEST pointer handed to the function can be cast back to
    // the whole ValueRequest.
    MAIN_THREAD_REQUEST Request;
    int In;
    std::atomic<bool> ranOnMain{false};
};
Probe g_asker;
std::atomic<bool> g_afterCall{false};
std::atomic<int> g_askResult{0};
int AskingJob(ASYNC_LOAD_JOB*) {
    g_asker.thread = GetCurrentASyncLoadThreadIndex();
    ValueRequest r;
    r.Request.Function = [](MAIN_THREAD_REQUEST* q) {
        auto* v = reinterpret_cast<ValueRequest*>(q);
        v->ranOnMain = IsMainThread() == 1;
        // The function's return value becomes RequestMainThreadCall's result: 21 * 2 = 42.
        return v->In * 2;
    };
    r.In = 21;
    g_askResult = RequestMainThreadCall(&r.Request);
    // Read only after the call returned, so true means the thread waited until the main thread had
    // run the function.
    g_afterCall = r.ranOnMain.load();
    return 0;
}

TEST_F(ASyncLoadTest, LoadingThreadSleepsUntilTheMainThreadRanItsRequest) {
    Start(2);
    g_afterCall = false;
    g_askResult = 0;
    Queue(&AskingJob, 0);
    ASSERT_TRUE(WakeUntil([] { return GetMainThreadRequestCount() == 1; }));
    // While parked on its request, the thread reports ParkedForRequest, WaitingMainThread, Idle
    // and Busy all as 1.
    ASYNC_LOAD_THREAD state{};
    ASSERT_TRUE(WakeUntil([&] {
        GetASyncLoadThreadState(g_asker.thread.load(), &state);
        return state.ParkedForRequest == 1;
    }));
    EXPECT_EQ(state.WaitingMainThread, 1);
    EXPECT_EQ(state.Idle, 1);
    EXPECT_EQ(state.Busy, 1);
    // However long we wait without serving, the request stays unanswered.
    for (int i = 0; i < 50; ++i) WakeASyncLoadThread(0);
    EXPECT_FALSE(g_afterCall.load());
    EXPECT_EQ(g_askResult.load(), 0);

    ASSERT_TRUE(PumpUntil([] { return g_askResult.load() != 0; }));
    EXPECT_EQ(g_askResult.load(), 42);
    EXPECT_TRUE(g_afterCall.load());
    ASSERT_TRUE(PumpUntil([] { return GetASyncLoadJobCount() == 0; }));
    GetASyncLoadThreadState(g_asker.thread.load(), &state);
    EXPECT_EQ(state.ParkedForRequest, 0);
    // Both flags drop back to 0 once the request is served and the job ends.
    EXPECT_EQ(state.WaitingMainThread, 0);
}

// COM is not offered by the host: the call made for a loading thread by the
// main thread fails cleanly.
std::atomic<int> g_comResult{0};
int ComJob(ASYNC_LOAD_JOB*) {
    const GUID id{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Preset to its own address; a value left non-null after the call turns the result into 1, so
    // a failing call must also clear the object pointer.
    void* object = &object;
    g_comResult = CallCoCreateInstance_ASync(&id, nullptr, 1, &id, &object, 1);
    if (object != nullptr) g_comResult = 1;
    return 0;
}

TEST_F(ASyncLoadTest, CoCreateInstanceIsForwardedAndFailsWithoutCom) {
    Start(1);
    EnsureWinApiTable();
    const auto saved = WinAPIData.CoCreateInstance;
    // The host's COM knows no such class; without COM the call cannot be made.
    for (const bool com : {true, false}) {
        // With the table entry present the host's own call is made, and its result is passed back;
        // with it cleared the forwarder reports COM_CALL_UNAVAILABLE.
        WinAPIData.CoCreateInstance = com ? saved : nullptr;
        g_comResult = 0;
        Queue(&ComJob, 0);
        ASSERT_TRUE(PumpUntil([] { return GetASyncLoadJobCount() == 0; }));
        EXPECT_EQ(g_comResult.load(), com ? static_cast<host::HRESULT>(0x80040154u) : COM_CALL_UNAVAILABLE);
    }
    // Restores the table entry so later tests see the host's COM again.
    WinAPIData.CoCreateInstance = saved;
}

TEST_F(ASyncLoadTest, FullJobTableIsRefusedWithItsMessage) {
    // Jobs fill the table in index order, 0 up to ASYNC_LOAD_JOB_MAX - 1.
    Start(1, false);  // no threads: every job stays queued
    std::vector<ASYNC_LOAD_JOB*> jobs;
    for (int i = 0; i < ASYNC_LOAD_JOB_MAX; ++i) {
        jobs.push_back(MakeJob(&OrderJob, i));
        ASSERT_EQ(AddASyncLoadJob(jobs.back()), 0);
    }
    EXPECT_EQ(jobs.back()->Index, ASYNC_LOAD_JOB_MAX - 1);
    ASYNC_LOAD_JOB* extra = MakeJob(&OrderJob, 0);
    int result = 0;
    // The refused job is not freed here; the same job is added again once a slot is free.
    const std::string log = CaptureLog([&] { result = AddASyncLoadJob(extra); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("非同期読み込みデータの数が許容量を越えました終了します"), std::string::npos);
    // A freed slot below the end is found again.
    EXPECT_EQ(DeleteASyncLoadJob(100, 0), 0);
    // A slot already deleted is refused the second time.
    EXPECT_EQ(DeleteASyncLoadJob(100, 0), -1);
    ASSERT_EQ(AddASyncLoadJob(extra), 0);
    // The freed slot 100 is found again even though every slot after it is still taken.
    EXPECT_EQ(extra->Index, 100);
    for (int i = 0; i < ASYNC_LOAD_JOB_MAX; ++i) EXPECT_EQ(DeleteASyncLoadJob(i, 0), 0);
    EXPECT_EQ(GetASyncLoadJobCount(), 0);
}

struct LoadEntry {
    // The header comes first so GetHandleEntry's pointer can be cast to LoadEntry.
    HANDLE_ENTRY_HEADER Header;
    int Loaded;
};
std::atomic<int> g_loads{0};
int LoadJob(ASYNC_LOAD_JOB* job) {
    const RESOURCE_HANDLE h = ParamOf(job);
    reinterpret_cast<LoadEntry*>(GetHandleEntry(h))->Loaded = 1;
    ++g_loads;
    // Marks the handle's load as done; WaitHandleASyncLoad returns once this has happened.
    DecrementHandleASyncCount(h);
    return 0;
}

// The gate job holds the single worker, so both handle jobs stay queued. Deleting one handle
// removes its job from the table, 3 jobs to 2, and g_loads staying at 1 shows it never ran.
TEST_F(ASyncLoadTest, DeletingAHandleWhoseJobIsQueuedRemovesTheJob) {
    constexpr int kType = HANDLE_TYPE_SOUND;
    ASSERT_EQ(InitializeHandleType(kType, sizeof(LoadEntry), 16, nullptr, nullptr, nullptr, u"Sound"), 0);
    Start(1);
    g_gate = false;
    g_gateProbe.started = false;
    Queue(&GateJob, 0);
    ASSERT_TRUE(PumpUntil([] { return g_gateProbe.started.load(); }));
    g_loads = 0;
    const RESOURCE_HANDLE queued = CreateHandle(kType, 0, -1);
    ASSERT_EQ(AddHandleASyncLoadJob(queued, MakeJob(&LoadJob, queued)), 0);
    const RESOURCE_HANDLE waited = CreateHandle(kType, 0, -1);
    ASSERT_EQ(AddHandleASyncLoadJob(waited, MakeJob(&LoadJob, waited)), 0);
    EXPECT_EQ(IsHandleASyncLoading(queued), 1);
    EXPECT_EQ(GetASyncLoadJobCount(), 3);

    EXPECT_EQ(DeleteHandle(queued), 0);
    EXPECT_EQ(GetHandleEntry(queued), nullptr);
    EXPECT_EQ(GetASyncLoadJobCount(), 2);

    g_gate = true;
    EXPECT_EQ(WaitHandleASyncLoad(waited), 0);
    EXPECT_EQ(reinterpret_cast<LoadEntry*>(GetHandleEntry(waited))->Loaded, 1);
    ASSERT_TRUE(PumpUntil([] { return GetASyncLoadJobCount() == 0; }));
    EXPECT_EQ(g_loads.load(), 1);
    TerminateHandleType(kType);
}

// A table of 2 handles refuses the third with -1 and a message naming the maximum 2.
TEST(HandleMessages, FullTableLogsTheTypeAndMaximum) {
    ASSERT_EQ(InitializeHandleType(HANDLE_TYPE_FONT, sizeof(HANDLE_ENTRY_HEADER), 2, nullptr, nullptr, nullptr, u"Font"), 0);
    CreateHandle(HANDLE_TYPE_FONT, 0, -1);
    CreateHandle(HANDLE_TYPE_FONT, 0, -1);
    RESOURCE_HANDLE h = 0;
    const std::string log = CaptureLog([&] { h = CreateHandle(HANDLE_TYPE_FONT, 0, -1); });
    EXPECT_EQ(h, -1);
    EXPECT_NE(log.find("ハンドルの数が限界数( 2 )に達していて新たなハンドルを作成できません"), std::string::npos);
    TerminateHandleType(HANDLE_TYPE_FONT);
}

TEST(RingBufferMessages, FailedGrowthEmptiesTheBufferAndLogs) {
    RINGBUFFER ring;
    InitializeRingBuffer(&ring);
    ASSERT_EQ(WriteRingBufferData(&ring, "abcd", 4), 0);
    int result = 0;
    // A reservation this large fails, and on failure the buffer is released instead of keeping its
    // 4 bytes.
    const std::string log = CaptureLog([&] { result = ReserveRingBuffer(&ring, 0x7FFFFFF0); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ring.Data, nullptr);
    EXPECT_EQ(ring.DataSize, 0);
    EXPECT_NE(log.find("リングバッファの再確保に失敗しました(確保しようとしたサイズ"), std::string::npos);
    ReleaseRingBuffer(&ring);
}

TEST(NetworkHooks, StoppedLayerReturnsAtOnceAndASocketMessageIsAnError) {
    // With the network layer never started, processing and ending return 0 at once, while a socket
    // message still returns 0 and logs error No.1.
    EXPECT_EQ(IsNetworkSystemStarted(), 0);
    EXPECT_EQ(ProcessNetworkMessages(1), 0);
    EXPECT_EQ(EndNetworkSystem(), 0);
    int result = -1;
    const std::string log =
        CaptureLog([&] { result = HandleNetworkSocketMessage(nullptr, WM_NETWORK_SOCKET, 12, 0x20); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(log.find("通信エラー No.1"), std::string::npos);
}

}  // namespace
