// A job on the library's loading thread whose device calls go to the main
// thread: the job is queued and the test serves the main thread's requests
// (waking the loading thread each pass) until the job says it is done or
// about five seconds have gone by.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vudav/base/async_load.h"

namespace d3d11_backend_test {

// Call under ASSERT_NO_FATAL_FAILURE: fails when the job cannot be queued.
template <class Done>
void RunJobServingMainThread(VuDav::ASYNC_LOAD_JOB_FUNCTION run, const Done& done) {
    VuDav::ASYNC_LOAD_JOB* j = VuDav::AllocASyncLoadJob(0);
    ASSERT_NE(j, nullptr);
    j->Run = run;
    ASSERT_EQ(VuDav::AddASyncLoadJob(j), 0);
    for (int i = 0; i < 5000 && !done(); ++i) {
        VuDav::ProcessMainThreadRequests();
        VuDav::WakeASyncLoadThread(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace d3d11_backend_test
