#include "vudav/graphics/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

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

// Calls the dispatcher with distinct arguments and returns them.
template <typename Result, typename... Params, std::size_t... I>
std::tuple<Params...> CallWithValues(Result (*dispatcher)(Params...), std::index_sequence<I...>,
                                     std::type_identity_t<Result>* result) {
    std::tuple<Params...> args{ArgValue<Params>(static_cast<int>(I))...};
    if constexpr (std::is_void_v<Result>) {
        dispatcher(std::get<I>(args)...);
    } else {
        *result = dispatcher(std::get<I>(args)...);
    }
    return args;
}

template <typename Result, typename... Params>
void CheckForwarded(const char* name, Result (*dispatcher)(Params...)) {
    SCOPED_TRACE(name);
    NullGraphicsBackend_ClearCalls();
    using Stored = std::conditional_t<std::is_void_v<Result>, int, Result>;
    Stored result{};
    const auto args = [&] {
        if constexpr (std::is_void_v<Result>) return CallWithValues(dispatcher, std::index_sequence_for<Params...>{}, nullptr);
        else return CallWithValues(dispatcher, std::index_sequence_for<Params...>{}, &result);
    }();
    ASSERT_EQ(NullGraphicsBackend_CallCount(), 1u);
    const NULL_BACKEND_CALL* call = NullGraphicsBackend_Call(0);
    EXPECT_EQ(std::string(call->Name), name);
    ASSERT_EQ(call->ArgCount, static_cast<int>(sizeof...(Params)));
    std::int64_t expectedArgs[sizeof...(Params) + 1] = {};
    double expectedValues[sizeof...(Params) + 1] = {};
    std::apply(
        [&](auto... values) {
            int i = 0;
            ((expectedArgs[i] = ExpectedArg(values), expectedValues[i] = ExpectedValue(values), ++i), ...);
        },
        args);
    for (std::size_t i = 0; i < sizeof...(Params); ++i) {
        EXPECT_EQ(call->Args[i], expectedArgs[i]) << "argument " << i;
        EXPECT_EQ(call->Values[i], expectedValues[i]) << "argument " << i;
    }
    if constexpr (!std::is_void_v<Result>) {
        // A forced answer comes back unchanged.
        NullGraphicsBackend_SetResult(name, -7);
        Stored forced{};
        CallWithValues(dispatcher, std::index_sequence_for<Params...>{}, &forced);
        EXPECT_EQ(forced, -7);
        NullGraphicsBackend_Reset();
    }
}

template <typename Result, typename... Params>
void CheckSoftwareAnswer(const char* name, Result (*dispatcher)(Params...)) {
    SCOPED_TRACE(name);
    if constexpr (std::is_void_v<Result>) {
        CallWithValues(dispatcher, std::index_sequence_for<Params...>{}, nullptr);
    } else {
        Result result = -1;
        CallWithValues(dispatcher, std::index_sequence_for<Params...>{}, &result);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(PlatformDispatch, EveryDispatcherHandsItsArgumentsToTheDeviceUnchanged) {
    ASSERT_EQ(SetGraphicsBackend(GetNullGraphicsBackend()), 0);
#define VD_PLATFORM_ENTRY(Result, Name, Params, Args) CheckForwarded(#Name, &Name);
#include "vudav/graphics/platform_list.inc"
#undef VD_PLATFORM_ENTRY
}

TEST_F(PlatformDispatch, OnSoftwareEveryDispatcherAnswersZeroWithoutWork) {
    ASSERT_EQ(StartOnSoftware(64, 48), 0);
    ASSERT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_SOFTWARE);
    SoftBackend_StopFrontScreenTimer();
    // Every dispatcher but the target-change one, which is checked below.
#define VD_PLATFORM_ENTRY(Result, Name, Params, Args) \
    if (std::string(#Name) != "Graphics_Platform_AfterDrawTargetChange") CheckSoftwareAnswer(#Name, &Name);
#include "vudav/graphics/platform_list.inc"
#undef VD_PLATFORM_ENTRY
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
#define VD_PLATFORM_ENTRY(Result, Name, Params, Args) CheckSoftwareAnswer(#Name, &Name);
#include "vudav/graphics/platform_list.inc"
#undef VD_PLATFORM_ENTRY
}

TEST_F(PlatformDispatch, DeviceRecordsRefuseTheirSetUpAndHaveNoOtherWork) {
    for (const GRAPHICS_BACKEND* backend : {GetDirect3D11GraphicsBackend(), GetDirect3D9GraphicsBackend()}) {
        SCOPED_TRACE(backend->Name);
        EXPECT_EQ(backend->Initialize(640, 480, 32), -1);
        EXPECT_EQ(backend->IsDeviceCreated(), 0);
        EXPECT_EQ(backend->RenderVertexBatch, nullptr);
        EXPECT_EQ(backend->Graphics_Platform_Draw2DLine, nullptr);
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
