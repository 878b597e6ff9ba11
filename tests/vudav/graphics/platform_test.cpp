#include "vudav/graphics/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "graphics_fixture.h"
#include "vudav/d3d11/d3d11_backend.h"
#include "vudav/d3d9/d3d9_backend.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/soft/soft_backend.h"

namespace {

using namespace VuDav;
class PlatformDispatch : public graphics_test::GraphicsFixture {};

// A distinct value for argument i of each type: integers 100 + i, floats
// i + 0.25, pointers an address that is never followed.
template <typename T>
T ArgValue(int i) {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<T>(static_cast<std::uintptr_t>(0x10000 + 16 * i));
    else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(i + 0.25);
    else return static_cast<T>(100 + i);
}

template <typename T>
std::int64_t ExpectedArg(T v) {
    if constexpr (std::is_pointer_v<T>) return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(v));
    else return static_cast<std::int64_t>(v);
}

template <typename T>
double ExpectedValue(T v) {
    if constexpr (std::is_pointer_v<T>) return 0.0;
    else return static_cast<double>(v);
}

// What a call through a dispatcher handed on: its arguments, each as the
// null device records it.
struct Passed {
    int Count = 0;
    std::int64_t Args[kNullBackendArgs] = {};
    double Values[kNullBackendArgs] = {};
};

// Calls the dispatcher with distinct arguments, notes them in *passed and
// returns its answer (0 for a void one). Only this is made per dispatcher;
// the checks below are plain functions, so the file compiles in seconds.
template <typename Result, typename... Params, std::size_t... I>
int CallWithValues(Result (*dispatcher)(Params...), std::index_sequence<I...>, Passed* passed) {
    static_assert(sizeof...(Params) <= kNullBackendArgs);
    passed->Count = static_cast<int>(sizeof...(Params));
    ((passed->Args[I] = ExpectedArg(ArgValue<Params>(static_cast<int>(I))),
      passed->Values[I] = ExpectedValue(ArgValue<Params>(static_cast<int>(I)))),
     ...);
    if constexpr (std::is_void_v<Result>) {
        dispatcher(ArgValue<Params>(static_cast<int>(I))...);
        return 0;
    } else {
        return dispatcher(ArgValue<Params>(static_cast<int>(I))...);
    }
}

template <typename Result, typename... Params>
int CallThrough(Result (*dispatcher)(Params...), Passed* passed) {
    return CallWithValues(dispatcher, std::index_sequence_for<Params...>{}, passed);
}

struct Dispatcher {
    const char* Name;
    bool Answers;  // not void
    int (*Call)(Passed* passed);
    bool (*SoftDraws)();  // the software record fills the entry
};

#define VD_PLATFORM_ENTRY(Result, Name, Params, Args)                                                     \
    {#Name, !std::is_void_v<Result>, [](Passed* passed) { return CallThrough(&Name, passed); }, \
     [] { return GetSoftGraphicsBackend()->Name != nullptr; }},
const Dispatcher kDispatchers[] = {
#include "vudav/graphics/platform_list.inc"
};
#undef VD_PLATFORM_ENTRY

void CheckForwarded(const Dispatcher& dispatcher) {
    SCOPED_TRACE(dispatcher.Name);
    NullGraphicsBackend_ClearCalls();
    Passed passed;
    dispatcher.Call(&passed);
    ASSERT_EQ(NullGraphicsBackend_CallCount(), 1u);
    const NULL_BACKEND_CALL* call = NullGraphicsBackend_Call(0);
    EXPECT_EQ(std::string(call->Name), dispatcher.Name);
    ASSERT_EQ(call->ArgCount, passed.Count);
    for (int i = 0; i < passed.Count; ++i) {
        EXPECT_EQ(call->Args[i], passed.Args[i]) << "argument " << i;
        EXPECT_EQ(call->Values[i], passed.Values[i]) << "argument " << i;
    }
    if (dispatcher.Answers) {
        // A forced answer comes back unchanged.
        NullGraphicsBackend_SetResult(dispatcher.Name, -7);
        EXPECT_EQ(dispatcher.Call(&passed), -7);
        NullGraphicsBackend_Reset();
    }
}

void CheckSoftwareAnswer(const Dispatcher& dispatcher) {
    SCOPED_TRACE(dispatcher.Name);
    Passed passed;
    const int result = dispatcher.Call(&passed);
    if (dispatcher.Answers) {
        EXPECT_EQ(result, 0);
    }
}

TEST_F(PlatformDispatch, EveryDispatcherHandsItsArgumentsToTheDeviceUnchanged) {
    ASSERT_EQ(SetGraphicsBackend(GetNullGraphicsBackend()), 0);
    for (const Dispatcher& dispatcher : kDispatchers) CheckForwarded(dispatcher);
}

// The entries the software record fills: it draws the graphs and shapes
// itself (the scene test shows their pixels), fills and copies graphs,
// reads the screen's pixels, takes the blend graph's border, changes and
// clears the draw target and tints by the brightness, transfers pictures
// into graphs, hands out a graph's pixels for reading and keeps the screen
// mask's work image; every other one is device state only and answers 0
// without work.
const std::vector<std::string> kSoftDrawn = {
    "Graphics_Platform_CheckImageNeedsConversion",
    "Graphics_Platform_TransferImageToGraph",
    "Graphics_Platform_ClearDrawTarget",
    "Graphics_Platform_Draw2DCircle",
    "Graphics_Platform_Draw2DCircleThick",
    "Graphics_Platform_DrawGraphStretched",
    "Graphics_Platform_Draw2DFillBox",
    "Graphics_Platform_DrawGraphAt",
    "Graphics_Platform_Draw2DLineBox",
    "Graphics_Platform_Draw2DLine",
    "Graphics_Platform_DrawGraphQuadF",
    "Graphics_Platform_Draw2DOval",
    "Graphics_Platform_Draw2DOvalThick",
    "Graphics_Platform_Draw2DQuadF",
    "Graphics_Platform_DrawGraphRotatedFast",
    "Graphics_Platform_DrawGraphRotated",
    "Graphics_Platform_Draw2DTriangle",
    "Graphics_Platform_FillGraphColor",
    "Graphics_Platform_FillGraphRect",
    "Graphics_Platform_CopyGraphRect",
    "Graphics_Platform_GetScreenPixel",
    "Graphics_Platform_LockDrawTargetRect",
    "Graphics_Platform_SetBlendGraph",
    "RefreshDrawVertexColor",
    "Graphics_Platform_ChangeDrawTarget",
    "Graphics_Platform_AfterDrawTargetChange",
    "Graphics_Platform_Mask_ReleaseTexturesForResize",
    "Graphics_Platform_Mask_CreateTextures",
    "Graphics_Platform_Mask_BeginDraw",
    "Graphics_Platform_Mask_ApplyToDrawTarget",
    "Graphics_Platform_Mask_SetUse",
    "Graphics_Platform_Mask_ReleaseTextures",
};

TEST_F(PlatformDispatch, OnSoftwareTheDrawsAreTheSoftRecordsAndEveryOtherDispatcherAnswersZeroWithoutWork) {
    ASSERT_EQ(StartOnSoftware(64, 48), 0);
    ASSERT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_SOFTWARE);
    SoftBackend_StopFrontScreenTimer();
    std::vector<std::string> drawn;
    for (const Dispatcher& dispatcher : kDispatchers)
        if (dispatcher.SoftDraws()) drawn.push_back(dispatcher.Name);
    EXPECT_EQ(drawn, kSoftDrawn);
    // Every dispatcher the record leaves empty; the target-change one is
    // checked below.
    for (const Dispatcher& dispatcher : kDispatchers)
        if (!dispatcher.SoftDraws()) CheckSoftwareAnswer(dispatcher);
    EXPECT_EQ(IsGraphicsDeviceCreated(), 0);
    EXPECT_EQ(SoftBackend_IsFrontScreenTimerRunning(), 0);

    // The target change starts the front-screen timer for the front screen only.
    EXPECT_EQ(Graphics_Platform_AfterDrawTargetChange(-2), 0);
    EXPECT_EQ(SoftBackend_IsFrontScreenTimerRunning(), 0);
    EXPECT_EQ(Graphics_Platform_AfterDrawTargetChange(-4), 0);
    EXPECT_EQ(SoftBackend_IsFrontScreenTimerRunning(), 1);
}

TEST_F(PlatformDispatch, WithoutABackEndEveryDispatcherAnswersZero) {
    ASSERT_EQ(SetGraphicsBackend(nullptr), 0);
    for (const Dispatcher& dispatcher : kDispatchers) CheckSoftwareAnswer(dispatcher);
}

TEST_F(PlatformDispatch, DeviceRecordsRefuseTheirSetUpAndDrawOnlyOnADevice) {
    for (const GRAPHICS_BACKEND* backend : {GetDirect3D11GraphicsBackend(), GetDirect3D9GraphicsBackend()}) {
        SCOPED_TRACE(backend->Name);
        EXPECT_EQ(backend->Initialize(640, 480, 32), -1);
        EXPECT_EQ(backend->IsDeviceCreated(), 0);
        if (backend->ApiType == GRAPHICS_API_TYPE_D3D11) {
            // Direct3D 11 batches and draws graphs and shapes; without its
            // device each refuses.
            ASSERT_NE(backend->RenderVertexBatch, nullptr);
            ASSERT_NE(backend->Graphics_Platform_DrawGraphAt, nullptr);
            ASSERT_NE(backend->Graphics_Platform_Draw2DLine, nullptr);
            ASSERT_NE(backend->Graphics_Platform_Draw2DCircle, nullptr);
            ASSERT_NE(backend->Graphics_Platform_DrawPrimitive2D, nullptr);
            EXPECT_EQ(backend->RenderVertexBatch(0), -1);
            EXPECT_EQ(backend->Graphics_Platform_Draw2DLine(0, 0, 4, 4, 0xFFFFFF), -1);
            EXPECT_EQ(backend->Graphics_Platform_Draw2DCircle(8, 8, 4, 0xFFFFFF, 1, 0, 0), -1);
            GRAPH_SHARED_IMAGE image{};
            GRAPH_ENTRY graph{};
            graph.Image = &image;
            EXPECT_EQ(backend->Graphics_Platform_DrawGraphAt(0, 0, 0, 0, &graph, nullptr, 0, 1), -1);
            EXPECT_EQ(backend->Present(), -1);
            continue;
        }
        // Direct3D 9 batches and draws shapes; without its device each refuses.
        ASSERT_NE(backend->RenderVertexBatch, nullptr);
        ASSERT_NE(backend->Graphics_Platform_Draw2DLine, nullptr);
        EXPECT_EQ(backend->RenderVertexBatch(0), -1);
        EXPECT_EQ(backend->Graphics_Platform_Draw2DLine(0, 0, 4, 4, 0xFFFFFF), -1);
    }
    EXPECT_EQ(GetDirect3D11GraphicsBackend()->ApiType, GRAPHICS_API_TYPE_D3D11);
    EXPECT_EQ(GetDirect3D9GraphicsBackend()->ApiType, GRAPHICS_API_TYPE_D3D9);
}

TEST_F(PlatformDispatch, NullDeviceReportsTheLimitsATestSets) {
    const GRAPHICS_BACKEND* null = GetNullGraphicsBackend();
    GRAPHICS_DEVICE_CAPS caps{};
    ASSERT_EQ(null->GetDeviceCaps(&caps), 0);
    EXPECT_EQ(caps.MaxTextureWidth, 4096);
    EXPECT_EQ(caps.RenderTargetCount, 4);
    NullGraphicsBackend_SetDeviceCaps({256, 128, 1, 1, 1, 0, 0});
    ASSERT_EQ(null->GetDeviceCaps(&caps), 0);
    EXPECT_EQ(caps.MaxTextureWidth, 256);
    EXPECT_EQ(caps.MaxTextureHeight, 128);
    EXPECT_EQ(caps.PowerOfTwoTextures, 1);
    EXPECT_EQ(caps.SquareTextures, 1);
    EXPECT_EQ(caps.RenderTargetCount, 1);
    EXPECT_EQ(caps.BlendOperations, 0);
    EXPECT_EQ(null->GetDeviceCaps(nullptr), -1);
}

}  // namespace
