// A thread of the test's process seen blocked in the system, so a test can
// order its threads by what they do rather than by how long it sleeps: the
// kernel's record of the system call a thread is in (/proc/self/task/ID/
// syscall) names the call and its first argument.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace test_support {

// The calling thread's id in the kernel, for the calls below.
inline pid_t ThisThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Whether the thread is blocked now: in a futex wait (on `address`, when
// given) or in a sleep.
inline bool ThreadWaits(pid_t thread, const volatile void* address = nullptr) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    std::string first;
    if (!(in >> number >> first)) return false;  // running ("running") or gone
    if (number == SYS_futex)
        return !address || std::stoull(first, nullptr, 16) == reinterpret_cast<std::uintptr_t>(address);
    return !address && (number == SYS_nanosleep || number == SYS_clock_nanosleep);
}

// Waits until the thread is seen blocked as above; false when it was not
// within `limit` (a fault, reported by the caller, instead of a hang).
inline bool WaitUntilThreadWaits(pid_t thread, const volatile void* address = nullptr,
                                 std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ThreadWaits(thread, address)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace test_support
