// Include once in a benchmark program whose two sides lock or allocate: one
// idle thread is started before any benchmark runs, so both sides are
// measured in a process that has threads. The C library takes faster paths
// while a process has a single thread, which the library never has once its
// loaders run.
#pragma once
#include <future>
#include <thread>

namespace process_threads {

struct IdleThread {
    std::promise<void> stop;
    std::thread thread;
    IdleThread() : thread([f = stop.get_future()]() mutable { f.wait(); }) {}
    ~IdleThread() {
        stop.set_value();
        thread.join();
    }
};

inline IdleThread g_idle;

}  // namespace process_threads
