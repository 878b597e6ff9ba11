// The model and Live2D services start and end with the library: on the
// software renderer, on a device (the null back end standing in), with and
// without a Live2D core beside the program.
#include <unistd.h>

#include <string>
#include <vector>

#include "host/testing.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/live2d/live2d.h"
#include "vudav/live2d/live2d_internal.h"
#include "vudav/model/model.h"
#include "vudav/model/model_internal.h"
#include "vudav/sound/sound_convert.h"
#include "vudav/system/sound_startup.h"
#include "vudav/system/system.h"
#include "window_fixture.h"

namespace {

using namespace VuDav;

// One empty function serves as the address of every export the fake core offers, so the cases
// differ only in which export names are present.
void Fake() {}

// A fake core: every export, less the one a case leaves out.
std::vector<host::ModuleExport> CoreExports(const char* without) {
    // Copies each name from kLive2DCoreExports. With `without` null the list is whole; otherwise
    // only the matching name is dropped, so "csmGetVersion" leaves every other export in place.
    std::vector<host::ModuleExport> list;
    for (const LIVE2D_CORE_EXPORT& e : kLive2DCoreExports)
        if (!without || std::string(e.Export) != without) list.push_back({e.Export, host::Export(&Fake)});
    return list;
}

// Filled by the shutdown observer in TheEndRunsLive2DMusicModelsGraphicsInOrder; that observer
// lambda captures nothing, so it records into this global.
std::vector<std::string> g_steps;

// Each case starts from a fresh system state in windowed mode, with the log in the scratch root.
// TearDown ends the library before it clears the device back ends, the core module, the core path
// and the step observer, so the end still sees what the start saw.
class ModelStartUp : public test_support::CurrentDirTest {
protected:
    void SetUp() override {
        CurrentDirTest::SetUp();
        host::ResetWindowSystemForTesting();
        ResetNeighboursForTesting();
        SystemState = LIBRARY_SYSTEM_STATE{};
        SystemState.settings.windowMode = 1;
        SetLogFolder(Root16().c_str());
        std::u16string n = u"ModelStartUpTest";
        // Appends the process number digit by digit, so process 4321 gets the window text
        // ModelStartUpTest4321 and other test processes' windows do not clash with this one.
        for (char c : std::to_string(::getpid())) n += static_cast<char16_t>(c);
        SetMainWindowTextW(n.c_str());
    }
    void TearDown() override {
        // Ending a library that is not running does nothing and returns 0, so cases that end it
        // themselves go through here too.
        EndLibrary();
        SetGraphicsDeviceBackendForTesting(GRAPHICS_API_TYPE_D3D11, nullptr);
        SetGraphicsDeviceBackendForTesting(GRAPHICS_API_TYPE_D3D9, nullptr);
        host::UnregisterModuleForTesting("Live2DCubismCore.dll");
        SetLive2DCoreLibraryPathForTesting(nullptr);
        g_shutdownStepObserverForTesting = nullptr;
        CloseLogFile();
        SetLogFolder(u"");
        SystemState = LIBRARY_SYSTEM_STATE{};
        host::ResetWindowSystemForTesting();
        CurrentDirTest::TearDown();
    }
    // The device a case names stays named for the starts after it.
    test_support::GraphicsRequestsGuard keptRequests_;
    // Closes the log first, so every line written so far is in Log.txt before it is read.
    std::string Log() {
        CloseLogFile();
        return Get("Log.txt");
    }
    // A type counts only when its table exists and is marked initialized; a null table reads as
    // not registered.
    static bool Registered(int type) {
        const HANDLE_TYPE_TABLE* t = GetHandleTypeTable(type);
        return t && t->Initialized;
    }
    // A device stands in through the null back end.
    static void UseNullDevice(int apiType) {
        // Choice 3 goes with D3D11 and 1 with D3D9. Both the choice and the back end are set, so
        // start-up picks that device and finds the null back end behind it.
        SetGraphicsApiChoice(apiType == GRAPHICS_API_TYPE_D3D11 ? 3 : 1);
        SetGraphicsDeviceBackendForTesting(apiType, GetNullGraphicsBackend());
    }
};

// On choice 0 no model handle type is registered. Vertex buffer setup reports -1 while terminating
// them still returns 0, and the log holds no Live2D line at all.
TEST_F(ModelStartUp, OnTheSoftwareRendererNoModelTypeExists) {
    SetGraphicsApiChoice(0);
    ASSERT_EQ(InitLibrary(), 0);
    EXPECT_FALSE(Registered(HANDLE_TYPE_MODEL_BASE));
    EXPECT_FALSE(Registered(HANDLE_TYPE_MODEL));
    EXPECT_FALSE(Registered(HANDLE_TYPE_LIVE2D_MODEL));
    EXPECT_EQ(SetupAllModelVertexBuffers(0), -1);
    EXPECT_EQ(TerminateAllModelVertexBuffers(), 0);
    ASSERT_EQ(EndLibrary(), 0);
    const std::string log = Log();
    EXPECT_EQ(log.find("Live2D"), std::string::npos);
}

// Every pixel of a graph as 0xAARRGGBB, read back on the software renderer.
std::vector<std::uint32_t> GraphPixels(int graph, int* width) {
    int w = 0, h = 0;
    if (QueryGraphSize(graph, &w, &h) != 0) return {};
    *width = w;
    const host::RECT rect{0, 0, w, h};
    BASEIMAGE view{};
    if (ReadScreenRectToBaseImage(&rect, &view, graph, 0, 0, 0, 0) != 0) return {};
    std::vector<std::uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(GetBaseImagePixelARGB(&view, x, y) & 0xFFFFFFu);
    FlushPendingPlatformState();
    return out;
}

// The -1 toon is 256 by 8 in four flat bands: columns 0 to 63 are black, 64 starts 0x555555, and
// 255 is white. The -2 toon is a ramp in which column x repeats x in each channel, so column 128
// is 0x808080. Each substitute texture is 64 pixels of one colour.
TEST_F(ModelStartUp, TheToonAndSubstituteTexturesHoldTheirPictures) {
    SetGraphicsApiChoice(0);
    ASSERT_EQ(InitLibrary(), 0);
    int w = 0;
    const std::vector<std::uint32_t> bands = GraphPixels(GetDefaultToonTexture(-1), &w);
    ASSERT_EQ(bands.size(), 256u * 8u);
    for (int y = 0; y < 8; ++y) {
        for (int x = 1; x < 256; ++x) {
            // A pixel may differ from its left neighbour only at the three band starts, so a band
            // that is off by one column fails at that column.
            const bool edge = x == 64 || x == 128 || x == 192;
            EXPECT_EQ(bands[y * 256 + x] != bands[y * 256 + x - 1], edge) << x << "," << y;
        }
        EXPECT_EQ(bands[y * 256], 0x000000u);
        EXPECT_EQ(bands[y * 256 + 64], 0x555555u);
        EXPECT_EQ(bands[y * 256 + 255], 0xFFFFFFu);
    }
    const std::vector<std::uint32_t> ramp = GraphPixels(GetDefaultToonTexture(-2), &w);
    ASSERT_EQ(ramp.size(), 256u * 8u);
    for (int y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 256; ++x) EXPECT_EQ(ramp[y * 256 + x], x << 16 | x << 8 | x);
    ASSERT_EQ(SetupNoTextureGraphs(), 0);
    EXPECT_EQ(GraphPixels(ModelSystemState.NoTextureWhite, &w), std::vector<std::uint32_t>(64, 0xFFFFFFu));
    EXPECT_EQ(GraphPixels(ModelSystemState.NoTextureBlack, &w), std::vector<std::uint32_t>(64, 0x000000u));
    ASSERT_EQ(EndLibrary(), 0);
    // The toon slot is back at -1 after the end, because the ending deleted the graphs it held.
    EXPECT_EQ(ModelSystemState.ToonTexture[0], -1);  // went with the graphs
    EXPECT_EQ(ModelSystemState.NoTextureWhite, -1);
}

// A screen mode change deletes both model and Live2D model handles. A base whose UseCount is set
// to 1 survives the change and is freed only when the library ends.
TEST_F(ModelStartUp, AScreenModeChangeTakesModelsButNotTheirBases) {
    static std::vector<host::ModuleExport> whole;
    whole = CoreExports(nullptr);
    host::RegisterModuleForTesting("Live2DCubismCore.dll", whole);
    UseNullDevice(GRAPHICS_API_TYPE_D3D9);
    ASSERT_EQ(InitLibrary(), 0);
    const int base = CreateHandle(HANDLE_TYPE_MODEL_BASE, 0, -1);
    const int model = CreateHandle(HANDLE_TYPE_MODEL, 0, -1);
    const int live2d = CreateHandle(HANDLE_TYPE_LIVE2D_MODEL, 0, -1);
    ASSERT_GE(base, 0);
    ASSERT_GE(model, 0);
    ASSERT_GE(live2d, 0);
    reinterpret_cast<MODEL_BASE*>(GetHandleEntry(base))->UseCount = 1;
    ASSERT_EQ(SetScreenMode(320, 240, 32, 0), 0);
    EXPECT_EQ(GetHandleEntry(model), nullptr);
    EXPECT_EQ(GetHandleEntry(live2d), nullptr);
    EXPECT_NE(GetHandleEntry(base), nullptr);
    ASSERT_EQ(EndLibrary(), 0);
    EXPECT_EQ(GetHandleEntry(base), nullptr);
}

// The same start and end run on D3D9 and then D3D11. Each pass registers its own fake core and
// clears the device and module afterwards, so the second pass starts as fresh as the first.
TEST_F(ModelStartUp, OnEachDeviceTheTypesExistAndThePackOpens) {
    for (int api : {GRAPHICS_API_TYPE_D3D9, GRAPHICS_API_TYPE_D3D11}) {
        SCOPED_TRACE(api);
        host::RegisterModuleForTesting("Live2DCubismCore.dll", {});
        static std::vector<host::ModuleExport> whole;
        whole = CoreExports(nullptr);
        host::RegisterModuleForTesting("Live2DCubismCore.dll", whole);
        UseNullDevice(api);
        ASSERT_EQ(InitLibrary(), 0);
        EXPECT_TRUE(Registered(HANDLE_TYPE_MODEL_BASE));
        EXPECT_TRUE(Registered(HANDLE_TYPE_MODEL));
        EXPECT_TRUE(Registered(HANDLE_TYPE_LIVE2D_MODEL));
        EXPECT_EQ(Live2DSystemState.Initialized, 1);
        EXPECT_EQ(Live2DSystemState.ShaderArchiveOpen, 1);
        EXPECT_EQ(Live2DSystemState.Direct3D11, api == GRAPHICS_API_TYPE_D3D11 ? 1 : 0);
        // The core is held by exactly one reference while the library runs and by none after the
        // end.
        EXPECT_EQ(host::ModuleReferenceCount("Live2DCubismCore.dll"), 1);
        EXPECT_EQ(SetupAllModelVertexBuffers(0), 0);
        EXPECT_EQ(TerminateAllModelVertexBuffers(), 0);

        // Toon and substitute textures.
        const int toon = GetDefaultToonTexture(-1);
        ASSERT_GE(toon, 0);
        // A second request for a default toon returns the same handle, while index 0 gives -1.
        // Deleting the toon empties its slot, and the next request makes a new one.
        EXPECT_EQ(GetDefaultToonTexture(-1), toon);
        EXPECT_GE(GetDefaultToonTexture(-2), 0);
        EXPECT_EQ(GetDefaultToonTexture(0), -1);
        DeleteGraphHandle(toon);
        EXPECT_EQ(ModelSystemState.ToonTexture[0], -1);
        EXPECT_GE(GetDefaultToonTexture(-1), 0);
        EXPECT_EQ(SetupNoTextureGraphs(), 0);
        EXPECT_GE(ModelSystemState.NoTextureWhite, 0);
        EXPECT_GE(ModelSystemState.NoTextureBlack, 0);

        ASSERT_EQ(EndLibrary(), 0);
        EXPECT_FALSE(Registered(HANDLE_TYPE_MODEL));
        EXPECT_FALSE(Registered(HANDLE_TYPE_LIVE2D_MODEL));
        EXPECT_EQ(host::ModuleReferenceCount("Live2DCubismCore.dll"), 0);
        EXPECT_EQ(Live2DSystemState.ShaderPackBlock, nullptr);
        host::UnregisterModuleForTesting("Live2DCubismCore.dll");
        SetGraphicsDeviceBackendForTesting(api, nullptr);
    }
    // Each pack was decoded once; the second start found it decoded.
    EXPECT_EQ(*GetLive2DShaderPackD3D9().Decoded, 1);
    EXPECT_EQ(*GetLive2DShaderPackD3D11().Decoded, 1);
}

// `line` is the text the log must contain for that case.
struct CoreCase {
    const char* without;  // null: a whole core
    const char* line;
};

// A core missing any one export leaves Live2D uninitialized, yet the core is still released and
// still logs the line a whole core logs.
TEST_F(ModelStartUp, FakeCoresLogWhatTheyLack) {
    const CoreCase cases[] = {
        {nullptr, "Live2DCubismCore.dll の読み込みに成功しました"},
        {"csmResetDrawableDynamicFlags", "Error : Live2D API _csmResetDrawableDynamicFlags@4\tを取得できませんでした"},
        {"csmGetVersion", "Error : Live2D API _csmGetVersion@0\t\t\t\t\tを取得できませんでした"},
        {"csmInitializeModelInPlace", "Error : Live2D API _csmInitializeModelInPlace@12\t\tを取得できませんでした"},
    };
    for (const CoreCase& c : cases) {
        SCOPED_TRACE(c.line);
        static std::vector<host::ModuleExport> exports;
        exports = CoreExports(c.without);
        host::RegisterModuleForTesting("Live2DCubismCore.dll", exports);
        UseNullDevice(GRAPHICS_API_TYPE_D3D9);
        ASSERT_EQ(InitLibrary(), 0);
        EXPECT_EQ(Live2DSystemState.Initialized, c.without ? 0 : 1);
        ASSERT_EQ(EndLibrary(), 0);
        EXPECT_EQ(host::ModuleReferenceCount("Live2DCubismCore.dll"), 0);
        const std::string log = Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_NE(log.find("Live2DCubismCore.dll の読み込みに成功しました"), std::string::npos);
        // Each case's log is removed, so the next case cannot match a line left by an earlier one.
        std::remove((root_ + "/Log.txt").c_str());
    }
}

// With a core present but the software renderer chosen, the core is loaded and released during the
// start itself: no reference remains afterwards, and Live2D is never initialized.
TEST_F(ModelStartUp, ACoreOnTheSoftwareRendererIsLoadedAndFreedAtOnce) {
    static std::vector<host::ModuleExport> whole;
    whole = CoreExports(nullptr);
    host::RegisterModuleForTesting("Live2DCubismCore.dll", whole);
    SetGraphicsApiChoice(0);
    ASSERT_EQ(InitLibrary(), 0);
    EXPECT_EQ(host::ModuleReferenceCount("Live2DCubismCore.dll"), 0);
    EXPECT_EQ(Live2DSystemState.Initialized, 0);
    ASSERT_EQ(EndLibrary(), 0);
    EXPECT_NE(Log().find("Live2DCubismCore.dll の読み込みに成功しました"), std::string::npos);
}

// A core path that points at no file makes start-up log the failure line, yet the library still
// starts and ends with 0.
TEST_F(ModelStartUp, ASetPathToNothingIsLogged) {
    SetLive2DCoreLibraryPathForTesting(u"C:\\nowhere\\NoCore.dll");
    UseNullDevice(GRAPHICS_API_TYPE_D3D9);
    ASSERT_EQ(InitLibrary(), 0);
    ASSERT_EQ(EndLibrary(), 0);
    EXPECT_NE(Log().find("Live2DCubismCore.dll の読み込みに失敗しました"), std::string::npos);
}

// The observer records each named shutdown step in the order it runs. With no device chosen, all
// four steps still appear.
TEST_F(ModelStartUp, TheEndRunsLive2DMusicModelsGraphicsInOrder) {
    g_steps.clear();
    g_shutdownStepObserverForTesting = [](const char* step) { g_steps.push_back(step); };
    ASSERT_EQ(InitLibrary(), 0);
    ASSERT_EQ(EndLibrary(), 0);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"Live2D", "music", "models", "graphics"}));
    // Ending Live2D again after the library has ended still returns 0.
    EXPECT_EQ(TerminateLive2DSystem(), 0);  // never started: still fine
}

}  // namespace
