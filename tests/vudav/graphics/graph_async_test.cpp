// Empty graphs set up by async jobs: the handle comes back at once, every
// use waits for the job, device calls run on the main thread, and a failed
// set-up takes its handle away.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "graphics_fixture.h"
#include "test_support/settings_guards.h"
#include "vudav/base/async_load.h"
#include "vudav/base/thread.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"

namespace {

using namespace VuDav;

std::atomic<int> g_deviceCallsOffMain{0};
std::atomic<int> g_textureCalls{0};

// Device calls from anywhere but the main thread are counted (the null
// back end's record is only ever written by the main thread then).
void CountDeviceCall(const char* name) {
    if (!IsMainThread()) g_deviceCallsOffMain.fetch_add(1);
    if (std::strcmp(name, "CreateGraphTextures") == 0) g_textureCalls.fetch_add(1);
}

class AsyncGraphs : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        g_deviceCallsOffMain = 0;
        g_textureCalls = 0;
        ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
        ASSERT_EQ(CreateASyncLoadThreads(4), 0);
    }
    void TearDown() override {
        Clean();  // graphs go while the loading threads still run
        NullGraphicsBackend_SetCallObserver(nullptr);
        EndASyncLoadThreads();
        EndASyncLoad();
        GraphicsFixture::TearDown();
    }
    static int StartOn(bool hardware) {
        if (!hardware) return StartOnSoftware();
        const int result = StartOnNullDevice();
        NullGraphicsBackend_SetCallObserver(&CountDeviceCall);
        return result;
    }
};

TEST_F(AsyncGraphs, TheHandleComesBackAtOnceAndUsesWait) {
    for (const bool hardware : {true, false}) {
        ASSERT_EQ(StartOn(hardware), 0);
        const test_support::AsyncLoadFlagGuard async(1);
        const int g = CreateEmptyGraph(640, 480, 1);
        ASSERT_GE(g, 0);
        if (hardware) {
            // The job needs the main thread for the textures, which only
            // serves it while it waits: the set-up cannot have ended.
            EXPECT_EQ(IsHandleASyncLoading(g), 1);
            EXPECT_EQ(g_textureCalls.load(), 0);
        }
        int w = 0, h = 0;
        EXPECT_EQ(QueryGraphSize(g, &w, &h), 0);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        EXPECT_EQ(IsHandleASyncLoading(g), 0);
        EXPECT_EQ(GetGraphEntry(g)->Header.ASyncLoadResult, 0);
        EXPECT_EQ(GetGraphEntry(g)->Image->Format.Hardware, hardware ? 1 : 0);
        if (hardware) {
            EXPECT_EQ(g_textureCalls.load(), 1);
        }
        // A derived graph of a graph still loading waits for it.
        const int src = CreateEmptyGraph(64, 64, 1);
        const int d = CreateDerivedGraph(8, 8, 100, 100, src);
        ASSERT_GE(d, 0);
        EXPECT_EQ(QueryGraphSize(d, &w, &h), 0);
        EXPECT_EQ(w, 56);
        EXPECT_EQ(g_deviceCallsOffMain.load(), 0);
        Clean();
    }
}

TEST_F(AsyncGraphs, AFailedSetUpTakesItsHandleAway) {
    ASSERT_EQ(StartOn(true), 0);
    const test_support::AsyncLoadFlagGuard async(1);
    // A size no image can have, and textures the device refuses.
    const int bad = CreateEmptyGraph(0, 10, 1);
    ASSERT_GE(bad, 0);
    EXPECT_EQ(IsGraphHandleValid(bad), 0);
    NullGraphicsBackend_SetResult("CreateGraphTextures", -1);
    const int refused = CreateEmptyGraph(32, 32, 1);
    ASSERT_GE(refused, 0);
    EXPECT_EQ(QueryGraphSize(refused, nullptr, nullptr), -1);
    EXPECT_EQ(GetGraphHandleCount(), 0);
    EXPECT_EQ(g_deviceCallsOffMain.load(), 0);
}

TEST_F(AsyncGraphs, DeletingAGraphWhileItLoads) {
    ASSERT_EQ(StartOn(true), 0);
    const test_support::AsyncLoadFlagGuard async(1);
    int deleted = 0;
    const int g = CreateEmptyGraph(32, 32, 1);
    ASSERT_GE(g, 0);
    EXPECT_EQ(SetGraphLostDeleteFlag(g, 1), 0);  // no wait
    EXPECT_EQ(DeleteGraphHandle(g), 0);
    EXPECT_EQ(IsGraphHandleValid(g), 0);
    const int h = CreateEmptyGraph(32, 32, 1);
    EXPECT_EQ(SetGraphLostFlagPointer(h, &deleted), 0);  // waits
    EXPECT_EQ(IsHandleASyncLoading(h), 0);
    EXPECT_EQ(DeleteAllGraphs(), 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(GetGraphHandleCount(), 0);
    EXPECT_EQ(g_deviceCallsOffMain.load(), 0);
}

// Many graphs at once on both paths: made, derived, queried and deleted
// while their jobs run (ThreadSanitizer runs this one).
class GraphHandleStress : public AsyncGraphs {};

TEST_F(GraphHandleStress, AsyncEmptyGraphsUnderLoad) {
    for (const bool hardware : {true, false}) {
        ASSERT_EQ(StartOn(hardware), 0);
        const test_support::AsyncLoadFlagGuard async(1);
        for (int round = 0; round < 40; ++round) {
            std::vector<int> graphs;
            for (int i = 0; i < 12; ++i) graphs.push_back(CreateEmptyGraph(16 + i, i == 5 ? 0 : 8 + i, 1));
            // Some go while they load, some are derived from while they load.
            DeleteGraphHandle(graphs[round % 12]);
            const int d = CreateDerivedGraph(1, 1, 4, 4, graphs[(round + 3) % 12]);
            for (std::size_t i = 0; i < graphs.size(); ++i) {
                int w = 0, h = 0;
                const int r = QueryGraphSize(graphs[i], &w, &h);
                if (i == 5 || static_cast<int>(i) == round % 12) {
                    EXPECT_EQ(r, -1) << i;
                } else {
                    EXPECT_EQ(r, 0) << i;
                    EXPECT_EQ(w, 16 + static_cast<int>(i));
                }
            }
            if ((round + 3) % 12 != 5 && (round + 3) % 12 != round % 12) {
                EXPECT_GE(d, 0);
            }
            if (round % 2) DeleteAllGraphs();
            else DeleteLostFlagGraphs();
        }
        DeleteAllGraphs();
        EXPECT_EQ(GetGraphHandleCount(), 0);
        EXPECT_EQ(g_deviceCallsOffMain.load(), 0);
        Clean();
    }
}

}  // namespace
