/*
 * Checks graphics start-up and shut-down. It checks which back end a start ends on for each API
 * choice and for each device that can or cannot be made, and which requests a choice sets and when
 * they are refused. It also checks the screens, handle types, default light and work buffers a
 * start makes and a shut-down removes, and the hooks through which back ends call upward. Every
 * test shares global graphics state through GraphicsFixture, so cases call Clean or the fixture's
 * start helpers before acting. The null back end keeps a list of its calls, which tests count,
 * search and order.
 */
#include "vudav/graphics/graphics_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "host/testing.h"
#include "vudav/base/handle.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_handles.h"
#include "vudav/graphics/light.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/soft/soft_backend.h"

namespace {

using namespace VuDav;

// Adds nothing to GraphicsFixture; it only gives these tests their own suite name.
class GraphicsStartup : public graphics_test::GraphicsFixture {};

// The null back end as a device that cannot be made.
GRAPHICS_BACKEND RefusingDevice() {
    // Dereferencing copies the null back end's record by value, so replacing Initialize below
    // changes only this copy and leaves the shared null back end working.
    GRAPHICS_BACKEND b = *GetNullGraphicsBackend();
    // Initialize returning -1 is how the start learns this device cannot be made, so it moves on
    // to the next API in its order.
    b.Initialize = [](int, int, int) { return -1; };
    return b;
}

// Which back end a start with the requests of a choice ends on, for each
// of the devices that can be made.
TEST_F(GraphicsStartup, RequestMatrixChoosesInTheOrderDirect3D11Direct3D9Software) {
    // Static so the address handed to SetGraphicsDeviceBackendForTesting stays valid for every
    // case of the loop.
    static const GRAPHICS_BACKEND refusing = RefusingDevice();
    // Choice 0 ends on software even with both devices working. Choices 1 and 2 end on Direct3D 9,
    // or on software when it refuses, without taking Direct3D 11. Choice 3 and no choice try 11,
    // then 9, then software.
    const struct {
        int choice;  // -1: no choice made
        bool d3d11Works, d3d9Works;
        int expectedType;
    } cases[] = {
        {-1, true, true, GRAPHICS_API_TYPE_D3D11},
        {-1, false, true, GRAPHICS_API_TYPE_D3D9},
        {-1, false, false, GRAPHICS_API_TYPE_SOFTWARE},
        {0, true, true, GRAPHICS_API_TYPE_SOFTWARE},
        {1, true, true, GRAPHICS_API_TYPE_D3D9},  // Direct3D 9 even when 11 would work
        {1, true, false, GRAPHICS_API_TYPE_SOFTWARE},
        {2, true, true, GRAPHICS_API_TYPE_D3D9},
        {3, true, true, GRAPHICS_API_TYPE_D3D11},
        {3, false, true, GRAPHICS_API_TYPE_D3D9},
        {3, false, false, GRAPHICS_API_TYPE_SOFTWARE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << c.choice << " d3d11 " << c.d3d11Works << " d3d9 " << c.d3d9Works);
        // Clean before each case, so a choice or device from the case before does not carry into
        // this one.
        Clean();
        // A working device is the null back end; a failing one is the refusing copy.
        SetGraphicsDeviceBackendForTesting(GRAPHICS_API_TYPE_D3D11, c.d3d11Works ? GetNullGraphicsBackend() : &refusing);
        SetGraphicsDeviceBackendForTesting(GRAPHICS_API_TYPE_D3D9, c.d3d9Works ? GetNullGraphicsBackend() : &refusing);
        if (c.choice >= 0) {
            ASSERT_EQ(SetGraphicsApiChoice(c.choice), 0);
        }
        // InitializeGraphics returns 0 even when both devices refuse, because the software back
        // end is the last step of the order.
        ASSERT_EQ(InitializeGraphics(), 0);
        EXPECT_EQ(GRAPHICS_API_TYPE, c.expectedType);
        // A device in use, a created device and a missing software back screen must go together.
        // After any start, exactly one of a device or a back screen is present.
        const bool device = c.expectedType != GRAPHICS_API_TYPE_SOFTWARE;
        EXPECT_EQ(GraphicsSystemState.DeviceInUse, device ? 1 : 0);
        EXPECT_EQ(IsGraphicsDeviceCreated(), device ? 1 : 0);
        EXPECT_EQ(GetSoftwareBackScreen() != nullptr, !device);
    }
}

// Without a choice by name, neither device is started on a software
// rasteriser (the log says why for each); on a GPU, or asked for by name, a
// device is tried, Direct3D 9 after Direct3D 11 fails.
TEST_F(GraphicsStartup, ASoftwareRasteriserSkipsEachDeviceUnlessItIsNamed) {
    // The skipped fields say the skip line for that device must be logged. The tried fields say
    // its library load or release line must be logged.
    const struct {
        const char* name;
        bool softwareAdapter;
        int choice;  // -1: none
        bool skipped, tried;     // Direct3D 11: skipped for the rasteriser, tried
        bool skipped9, tried9;   // the same for Direct3D 9
    } cases[] = {
        {"software rasteriser", true, -1, true, false, true, false},
        {"GPU", false, -1, false, true, false, true},
        {"software rasteriser, Direct3D 11 asked by name", true, 3, false, true, true, false},
        // Asking for Direct3D 9 refuses Direct3D 11 without a word.
        {"software rasteriser, Direct3D 9 asked by name", true, 2, false, false, false, true},
        {"software rasteriser, Direct3D 9 without Ex asked by name", true, 1, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetGraphicsApiChoice(0);  // forgets an earlier choice by name; Clean undoes its requests
        Clean();
        // The adapter list decides what the start sees; software marks the one adapter as a
        // software rasteriser.
        host::FakeDxgiAdapter adapter{};
        adapter.description = u"fake";
        adapter.software = c.softwareAdapter;
        host::SetDxgiAdaptersForTesting({adapter});
        if (c.choice >= 0) {
            ASSERT_EQ(SetGraphicsApiChoice(c.choice), 0);
        }
        std::string log;
        {
            graphics_test::LogCapture capture;
            ASSERT_EQ(InitializeGraphics(), 0);  // no window: every device fails
            log = capture.Text();
        }
        // Each expectation searches the captured text for one fixed message and compares its
        // presence with the case's flag; the log is printed on failure.
        EXPECT_EQ(log.find("ソフトウェアラスタライザなので Direct3D 11 は使いません") != std::string::npos, c.skipped)
            << log;
        EXPECT_EQ(log.find("d3d11.dll の読み込み") != std::string::npos, c.tried) << log;
        EXPECT_EQ(log.find("ソフトウェアラスタライザなので Direct3D 9 は使いません") != std::string::npos, c.skipped9)
            << log;
        EXPECT_EQ(log.find("d3d9.dll の解放") != std::string::npos, c.tried9) << log;
        // Empties the adapter list and drops the choice again, so the next case and later tests
        // begin without either.
        host::SetDxgiAdaptersForTesting({});
        SetGraphicsApiChoice(0);
    }
}

// Values outside 0..3 return -1. Choice 0 sets all three refusals and turns hardware off. Choice 1
// allows hardware but keeps both Direct3D refusals. Choice 2 also allows Direct3D 9Ex. Choice 3
// clears the Direct3D 11 refusal too.
TEST_F(GraphicsStartup, ChoicesSetTheRequestsAndChoice3UndoesThem) {
    EXPECT_EQ(SetGraphicsApiChoice(4), -1);
    EXPECT_EQ(SetGraphicsApiChoice(-1), -1);
    ASSERT_EQ(SetGraphicsApiChoice(0), 0);
    EXPECT_EQ(GraphicsSystemState.NoHardwareRequest, 1);
    EXPECT_EQ(GraphicsSystemState.NoDirect3D11Request, 1);
    EXPECT_EQ(GraphicsSystemState.NoDirect3D9ExRequest, 1);
    EXPECT_EQ(GetUseHardwareFlag(), 0);
    ASSERT_EQ(SetGraphicsApiChoice(1), 0);
    EXPECT_EQ(GraphicsSystemState.NoHardwareRequest, 0);
    EXPECT_EQ(GraphicsSystemState.NoDirect3D11Request, 1);
    EXPECT_EQ(GraphicsSystemState.NoDirect3D9ExRequest, 1);
    ASSERT_EQ(SetGraphicsApiChoice(2), 0);
    EXPECT_EQ(GraphicsSystemState.NoDirect3D9ExRequest, 0);
    ASSERT_EQ(SetGraphicsApiChoice(3), 0);
    EXPECT_EQ(GraphicsSystemState.NoHardwareRequest, 0);
    EXPECT_EQ(GraphicsSystemState.NoDirect3D11Request, 0);
    EXPECT_EQ(GetUseHardwareFlag(), 1);
}

// Once the library counts as started, every request setter returns -1. The memcmp against a copy
// taken before shows not one byte of the state was written.
TEST_F(GraphicsStartup, RequestsAreRefusedOnceTheLibraryStarted) {
    ASSERT_EQ(SetUseDirect3D11(0), 0);
    graphics_test::g_libraryStarted = 1;
    const GRAPHICS_SYSTEM_STATE before = GraphicsSystemState;
    EXPECT_EQ(SetUseDirect3D11(1), -1);
    EXPECT_EQ(SetUseHardwareFlag(0), -1);
    EXPECT_EQ(SetHardwareDrawFlag(0), -1);
    EXPECT_EQ(SelectDirect3D9Backend(1), -1);
    EXPECT_EQ(SetGraphicsApiChoice(3), -1);
    EXPECT_EQ(std::memcmp(&before, &GraphicsSystemState, sizeof before), 0);
}

// Before a start, GetUseHardwareFlag answers the request. After a start where both devices failed,
// it answers what was actually made, here 0.
TEST_F(GraphicsStartup, UseHardwareFlagAnswersTheDeviceAfterAStartOnWhichBothDevicesFailed) {
    EXPECT_EQ(GetUseHardwareFlag(), 1);  // the request
    ASSERT_EQ(InitializeGraphics(), 0);  // both Direct3D records refuse
    graphics_test::g_libraryStarted = 1;
    EXPECT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_SOFTWARE);
    EXPECT_EQ(GetUseHardwareFlag(), 0);
}

// Zero width, height and depth mean 640 x 480 at 16 bits. The back screen and the three other
// screens are made at that width and colour type, and only the alpha font screen uses alpha.
TEST_F(GraphicsStartup, ZeroScreenStartsAs640x480At16Bits) {
    ASSERT_EQ(SetGraphicsStartScreen(0, 0, 0), 0);
    ASSERT_EQ(InitializeGraphics(), 0);
    EXPECT_EQ(ScreenSettings.Width, 640);
    EXPECT_EQ(ScreenSettings.Height, 480);
    EXPECT_EQ(ScreenSettings.ColorBitDepth, 16);
    const MEMIMG* back = GetSoftwareBackScreen();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width, 640);
    EXPECT_EQ(back->Height, 480);
    EXPECT_EQ(back->Base->ColorType, MEMIMG_COLOR_16BIT);
    for (const MEMIMG* screen : {GetSoftwareAuxScreen(), GetFontWorkScreen(), GetFontWorkScreenAlpha()}) {
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->Width, 640);
        EXPECT_EQ(screen->Base->ColorType, MEMIMG_COLOR_16BIT);
    }
    EXPECT_EQ(GetFontWorkScreen()->Base->UseAlpha, 0);
    EXPECT_EQ(GetFontWorkScreenAlpha()->Base->UseAlpha, 1);
    EXPECT_EQ(SetGraphicsStartScreen(320, 240, 32), -1);  // not while graphics run
    MemImg_SetDefaultColorType(MEMIMG_COLOR_16BIT);  // the process default
}

// Order 0 is registration at start and order 1 removal at shut-down. They are not mirror images:
// 15 stays before 16 and 12 before 19 in both, where a plain reverse would give 18, 16, 15, 19,
// 12, 1.
TEST_F(GraphicsStartup, HandleTypesAreRegisteredAndRemovedInTheirOrders) {
    ASSERT_EQ(StartOnSoftware(), 0);
    int count = 0;
    const int* order = GetGraphicsHandleTypeOrder(0, &count);
    EXPECT_EQ(std::vector<int>(order, order + count), (std::vector<int>{1, 12, 19, 15, 16, 18}));
    const struct {
        int type;
        const char16_t* name;
        int max;
    } types[] = {{1, u"Graph", 262144},       {12, u"Shader", 4096},      {19, u"ShaderConstantBuffer", 32768},
                 {15, u"VertexBuffer", 16384}, {16, u"IndexBuffer", 16384}, {18, u"ShadowMap", 8192}};
    for (const auto& t : types) {
        const HANDLE_TYPE_TABLE* table = GetHandleTypeTable(t.type);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->Initialized, 1) << t.type;
        EXPECT_EQ(std::u16string(table->Name), t.name);
        EXPECT_EQ(table->MaxNum, t.max);
    }
    EXPECT_NE(GetHandleTypeTable(1)->DumpCallback, nullptr);
    // Vertex and index buffers share one delete callback and one init callback.
    EXPECT_EQ(GetHandleTypeTable(15)->DeleteCallback, GetHandleTypeTable(16)->DeleteCallback);
    EXPECT_EQ(GetHandleTypeTable(15)->InitCallback, GetHandleTypeTable(16)->InitCallback);

    ASSERT_EQ(TerminateGraphics(), 0);
    order = GetGraphicsHandleTypeOrder(1, &count);
    EXPECT_EQ(std::vector<int>(order, order + count), (std::vector<int>{18, 15, 16, 12, 19, 1}));
    // After shut-down, each of the six types is marked not initialised.
    for (const auto& t : types) EXPECT_EQ(GetHandleTypeTable(t.type)->Initialized, 0) << t.type;
}

// CompleteSetup is forced to fail. The start must then undo every earlier step: the device, the
// Graph handle type, the lights and the Started flag.
TEST_F(GraphicsStartup, AFailingLastStepUnwindsEverything) {
    NullGraphicsBackend_SetResult("CompleteSetup", -1);
    EXPECT_EQ(StartOnNullDevice(), -1);
    EXPECT_EQ(GraphicsSystemState.Started, 0);
    EXPECT_EQ(GraphicsSystemState.DeviceInUse, 0);
    EXPECT_EQ(GetNullGraphicsBackend()->IsDeviceCreated(), 0);
    EXPECT_EQ(GetHandleTypeTable(1)->Initialized, 0);
    EXPECT_EQ(GetLightCount(), 0);
    // Nothing is left that keeps a next start from working.
    NullGraphicsBackend_Reset();
    EXPECT_EQ(InitializeGraphics(), 0);
    EXPECT_EQ(GraphicsSystemState.Started, 1);
}

TEST_F(GraphicsStartup, SecondStartReturnsAtOnceAndShutDownWithoutStartOnlyEndsFonts) {
    // Static so the captureless lambda below can count into it; it is zeroed here because a static
    // keeps its value between runs.
    static int fontEnds = 0;
    fontEnds = 0;
    GRAPHICS_NEIGHBOUR_HOOKS hooks = GetGraphicsNeighbourHooks();
    // The comma operator counts the call, then yields 0 as the hook's result.
    hooks.TerminateFontSystem = [] { return ++fontEnds, 0; };
    SetGraphicsNeighbourHooks(&hooks);
    // Shut-down with no start still ends the font system, once.
    EXPECT_EQ(TerminateGraphics(), 0);
    EXPECT_EQ(fontEnds, 1);

    ASSERT_EQ(StartOnNullDevice(), 0);
    // Calls are cleared after the first start, so a count of 0 shows the second InitializeGraphics
    // never reached the back end.
    NullGraphicsBackend_ClearCalls();
    EXPECT_EQ(InitializeGraphics(), 0);
    EXPECT_EQ(NullGraphicsBackend_CallCount(), 0u);
    ASSERT_EQ(TerminateGraphics(), 0);
    // The shut-down after a real start ends fonts again, making 2.
    EXPECT_EQ(fontEnds, 2);
}

TEST_F(GraphicsStartup, DeviceStartClearsAndFlipsSixTimesAfterTheDefaultState) {
    ASSERT_EQ(StartOnNullDevice(), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("SetupDeviceDefaultState"), 1u);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_ClearDrawTarget"), 6u);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Present"), 6u);
    EXPECT_EQ(NullGraphicsBackend_CountOf("CompleteSetup"), 1u);
    // The clears follow the set-up's last step.
    std::size_t complete = 0, firstClear = 0;
    // Records where CompleteSetup ran and where the first clear ran. firstClear uses 0 as "not
    // found yet", so only a clear after index 0 is recorded.
    for (std::size_t i = 0; i < NullGraphicsBackend_CallCount(); ++i) {
        const std::string name = NullGraphicsBackend_Call(i)->Name;
        if (name == "CompleteSetup") complete = i;
        if (name == "Graphics_Platform_ClearDrawTarget" && !firstClear) firstClear = i;
    }
    EXPECT_LT(complete, firstClear);
    // The presents left a flip time stamp and no flip still marked as running.
    EXPECT_NE(ScreenSettings.LatestFlipPerfCount, 0u);
    EXPECT_EQ(ScreenSettings.FlipInProgress, 0);

    NullGraphicsBackend_ClearCalls();
    ASSERT_EQ(TerminateGraphics(), 0);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Terminate"), 1u);
    EXPECT_EQ(NullGraphicsBackend_CountOf("Graphics_Platform_ReleaseSysMemPools"), 1u);
    EXPECT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_D3D11);  // kept for the next start to choose again
}

// The background bytes 0x12, 0x34 and 0x56 must show as 0x123456 in the low 24 bits of every pixel
// of the 8 x 4 back screen. The top byte is masked away and not checked, and rows are stepped by
// Pitch, not by width.
TEST_F(GraphicsStartup, SoftwareStartClearsTheBackScreenToTheBackground) {
    ScreenSettings.BackgroundRed = 0x12;
    ScreenSettings.BackgroundGreen = 0x34;
    ScreenSettings.BackgroundBlue = 0x56;
    ASSERT_EQ(StartOnSoftware(8, 4), 0);
    const MEMIMG* back = GetSoftwareBackScreen();
    ASSERT_NE(back, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(back->Pixels + y * back->Base->Pitch)[x] & 0xFFFFFF,
                      0x123456u);
}

// The default light is type 3 with x and y of the direction about 0.57735, that is 1/sqrt(3) with
// y negative, and the material power is 20.
TEST_F(GraphicsStartup, DefaultLightLivesFromStartToShutDown) {
    ASSERT_EQ(StartOnSoftware(), 0);
    const int light = LightSystemState.DefaultLight;
    const LIGHT_ENTRY* entry = GetLightEntry(light);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Type, 3);
    EXPECT_NEAR(entry->Direction.x, 0.57735f, 1e-5);
    EXPECT_NEAR(entry->Direction.y, -0.57735f, 1e-5);
    EXPECT_EQ(LightSystemState.Material.Power, 20.0f);
    // A light the program made itself must also be gone after shut-down, not only the default one.
    const int other = CreateLightHandle();
    ASSERT_NE(other, -1);
    ASSERT_EQ(TerminateGraphics(), 0);
    EXPECT_EQ(GetLightEntry(light), nullptr);
    EXPECT_EQ(GetLightEntry(other), nullptr);
    EXPECT_EQ(GetLightCount(), 0);
    EXPECT_EQ(LightSystemState.DefaultLight, -1);
}

// Buffer 0 grows from 16 to 40000 bytes and keeps its first 16 bytes. Asking for 8 afterwards
// leaves it at 40000. Indices 3 and -1 are refused with -1.
TEST_F(GraphicsStartup, WorkBuffersGrowKeepTheirBytesAndRefuseABadIndex) {
    ASSERT_EQ(EnsureGraphicsWorkBuffer(0, 16), 0);
    std::memcpy(GetGraphicsWorkBuffer(0), "abcdefghijklmnop", 16);
    ASSERT_EQ(EnsureGraphicsWorkBuffer(0, 40000), 0);
    EXPECT_EQ(std::memcmp(GetGraphicsWorkBuffer(0), "abcdefghijklmnop", 16), 0);
    EXPECT_EQ(GetGraphicsWorkBufferSize(0), 40000u);
    ASSERT_EQ(EnsureGraphicsWorkBuffer(0, 8), 0);  // never shrinks
    EXPECT_EQ(GetGraphicsWorkBufferSize(0), 40000u);
    EXPECT_EQ(EnsureGraphicsWorkBuffer(3, 8), -1);
    EXPECT_EQ(EnsureGraphicsWorkBuffer(-1, 8), -1);
    // Shut-down frees all three, also after a start.
    ASSERT_EQ(StartOnSoftware(), 0);
    ASSERT_EQ(TerminateGraphics(), 0);
    EXPECT_EQ(GetGraphicsWorkBuffer(0), nullptr);
    EXPECT_EQ(GetGraphicsWorkBufferSize(0), 0u);
}

// What a back end calls upward reaches the areas above only through the
// hooks they register; with none registered each call answers 0.
int g_upward[5];
// Each case calls one Hook entry point. With an all-null hook record, every call returns 0. With
// counting hooks, each call returns its hook's value, 10 to 14 in table order, and bumps its own
// counter once.
TEST_F(GraphicsStartup, UpwardCallsOfTheBackEndsGoThroughTheRegisteredHooks) {
    struct Case {
        const char* name;
        int (*call)();
    };
    const Case cases[] = {
        {"SetupAllModelVertexBuffers", [] { return SetupAllModelVertexBuffersHook(0); }},
        {"TerminateAllModelVertexBuffers", TerminateAllModelVertexBuffersHook},
        {"FlushPendingModelDraw", FlushPendingModelDrawHook},
        {"ResetGraphFilterShaderTable", ResetGraphFilterShaderTableHook},
        {"MarkMovieSurfaceLost", MarkMovieSurfaceLostHook},
    };
    GRAPHICS_NEIGHBOUR_HOOKS none{};
    SetGraphicsNeighbourHooks(&none);
    for (const Case& c : cases) EXPECT_EQ(c.call(), 0) << c.name << " with no hook";
    GRAPHICS_NEIGHBOUR_HOOKS hooks{};
    // The case calls this with option 0, so its counter grows by 1 + 0 = 1, like the others.
    hooks.SetupAllModelVertexBuffers = [](int option) { return g_upward[0] += 1 + option, 10; };
    hooks.TerminateAllModelVertexBuffers = [] { return ++g_upward[1], 11; };
    hooks.FlushPendingModelDraw = [] { return ++g_upward[2], 12; };
    hooks.ResetGraphFilterShaderTable = [] { return ++g_upward[3], 13; };
    hooks.MarkMovieSurfaceLost = [] { return ++g_upward[4], 14; };
    SetGraphicsNeighbourHooks(&hooks);
    // cases[i], g_upward[i] and 10 + i are matched by index, so the case table must list the hooks
    // in the order their values are numbered.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cases[i].call(), 10 + i) << cases[i].name;
        EXPECT_EQ(g_upward[i], 1) << cases[i].name;
    }
    SetGraphicsNeighbourHooks(nullptr);
}

}  // namespace
