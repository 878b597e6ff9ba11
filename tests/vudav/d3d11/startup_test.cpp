// Start-up, release, shut-down and reset of the device, read from the log
// line by line, with every failure the host's hooks can drive.
#include <array>
#include <functional>

#include "d3d11_fixture.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/transform.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using Lines = std::vector<std::string>;

// Test fixture for the device's whole life cycle. Its SetUp runs the base fixture's SetUp first,
// then replaces the host's displays and adapters, so every test and every StartCases entry starts
// from the same single adapter and output.
class D3D11Startup : public D3D11BackendTest {
protected:
    void SetUp() override {
        D3D11BackendTest::SetUp();
        // One adapter with one display, so the adapter lines are known.
        host::DisplayDescription d{};
        // These bounds reach the log unchanged, as the output line "( 0, 0 )-( 1280, 720 )" of
        // kCleanStartUp shows.
        d.bounds = {0, 0, 1280, 720};
        d.usable = d.bounds;
        host::SetDisplaysForTesting({d});
        // 256ull << 20 is 268435456 bytes, which the log shows as "VRAM:256MB". The description
        // appears twice in the log: on the adapter line and again as "Graphics Device:Test
        // Adapter".
        host::SetDxgiAdaptersForTesting({{u"Test Adapter", 256ull << 20, false, {0}}});
    }
};

// Every log in this file ends with these two lines, the object report and a total of 0. The tests
// compare a log's last two lines against this list and build longer expected runs from its
// elements.
const Lines kReportClean = {"Direct3D11 のオブジェクト数を出力", "Direct3D11 のオブジェクト合計数 : 0"};

// The whole log of a successful Graphics_D3D11_TrySetupDevice under this fixture, in order. The
// first test compares the taken log with this list plus kReleaseAfterStart by equality, so any
// added, dropped or reordered start-up line fails it. The window line's 64 matches the back-buffer
// width that test checks.
const Lines kCleanStartUp = {
    "d3d11.dll の読み込み.... 成功",
    "dxgi.dll の読み込み.... 成功",
    "API CreateDXGIFactory2 のアドレスを取得します.... 成功",
    "IDXGIFactory2 を作成します.... 成功",
    "API CreateDXGIFactory6 のアドレスを取得します.... 成功",
    "IDXGIAdapter を列挙",
    "\tAdapter No.0 Desc:Test Adapter  VRAM:256MB",
    "\t\tOutput Device No.0 Name:\\\\.\\DISPLAY1 ( 0, 0 )-( 1280, 720 )",
    "API D3D11CreateDevice のアドレスを取得します.... 成功",
    "IDXGIAdapter を取得します.... 成功",
    "IDXGIAdapter1 を取得します.... 成功",
    "IDXGIAdapter2 を取得します.... 成功",
    "IDXGIAdapter3 を取得します.... 成功",
    "IDXGIAdapter4 を取得します.... 成功",
    "Direct3D 11 FeatureLevel 11_0 以上を対象とします",
    "ID3D11Device オブジェクトを取得します.... 成功",
    "IDXGIDevice1 を取得します.... 成功",
    "IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました",
    "[ウインドウモード 64x48 ( 0, 0 )-( 64, 48 )]",
    "IDXGISwapChain2 を作成します.... 成功",
    "IDXGIFactory2->CreateSwapChainForHwnd の戻り値：0x00000000",
    "IDXGIOutput を取得します.... 成功",
    "Graphics Device:Test Adapter",
    "画面のフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
    "16bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
    "24bit Zバッファフォーマットは DXGI_FORMAT_D24_UNORM_S8_UINT です",
    "32bit Zバッファフォーマットは DXGI_FORMAT_D32_FLOAT です",
    "16bit カラーフォーマットは DXGI_FORMAT_B5G6R5_UNORM です",
    "32bit カラーフォーマットは DXGI_FORMAT_B8G8R8X8_UNORM です",
    "アルファ付き 16bit カラーフォーマットは DXGI_FORMAT_B4G4R4A4_UNORM です",
    "アルファ付き 32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
    "アルファテスト用 16bit カラーフォーマットは DXGI_FORMAT_B5G5R5A1_UNORM です",
    "アルファテスト用 32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
    "ＤＸＴ１テクスチャフォーマットは使えません",
    "ＤＸＴ２テクスチャフォーマットは使えません",
    "ＤＸＴ３テクスチャフォーマットは使えません",
    "ＤＸＴ４テクスチャフォーマットは使えません",
    "ＤＸＴ５テクスチャフォーマットは使えません",
    "BC7_UNORM テクスチャフォーマットは使えません",
    "BC7_UNORM_SRGB テクスチャフォーマットは使えません",
    "ABGR 整数 16 ビット型カラーフォーマットは DXGI_FORMAT_R16G16B16A16_UNORM です",
    "ABGR 浮動小数点 16 ビット型カラーフォーマットは DXGI_FORMAT_R16G16B16A16_FLOAT です",
    "ABGR 浮動小数点 32 ビット型カラーフォーマットは DXGI_FORMAT_R32G32B32A32_FLOAT です",
    "１チャンネル整数 8 ビット型カラーフォーマットは DXGI_FORMAT_R8_UNORM です",
    "１チャンネル整数 16 ビット型カラーフォーマットは DXGI_FORMAT_R16_UNORM です",
    "１チャンネル浮動小数点 16 ビット型カラーフォーマットは DXGI_FORMAT_R16_FLOAT です",
    "１チャンネル浮動小数点 32 ビット型カラーフォーマットは DXGI_FORMAT_R32_FLOAT です",
    "２チャンネル整数 8 ビット型カラーフォーマットは DXGI_FORMAT_R8G8_UNORM です",
    "２チャンネル整数 16 ビット型カラーフォーマットは DXGI_FORMAT_R16G16_UNORM です",
    "２チャンネル浮動小数点 16 ビット型カラーフォーマットは DXGI_FORMAT_R16G16_FLOAT です",
    "２チャンネル浮動小数点 32 ビット型カラーフォーマットは DXGI_FORMAT_R32G32_FLOAT です",
    "描画用 16bit カラーフォーマットは DXGI_FORMAT_B5G6R5_UNORM です",
    "描画用 32bit カラーフォーマットは DXGI_FORMAT_B8G8R8X8_UNORM です",
    "描画用アルファ付き 32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
    "描画用 ABGR 整数 16 ビット型カラーフォーマットは DXGI_FORMAT_R16G16B16A16_UNORM です",
    "描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは DXGI_FORMAT_R16G16B16A16_FLOAT です",
    "描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは DXGI_FORMAT_R32G32B32A32_FLOAT です",
    "描画用１チャンネル整数 8 ビット型カラーフォーマットは DXGI_FORMAT_R8_UNORM です",
    "描画用１チャンネル整数 16 ビット型カラーフォーマットは DXGI_FORMAT_R16_UNORM です",
    "描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは DXGI_FORMAT_R16_FLOAT です",
    "描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは DXGI_FORMAT_R32_FLOAT です",
    "描画用２チャンネル整数 8 ビット型カラーフォーマットは DXGI_FORMAT_R8G8_UNORM です",
    "描画用２チャンネル整数 16 ビット型カラーフォーマットは DXGI_FORMAT_R16G16_UNORM です",
    "描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは DXGI_FORMAT_R16G16_FLOAT です",
    "描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは DXGI_FORMAT_R32G32_FLOAT です",
    "使用する機能レベル:D3D_FEATURE_LEVEL_11_1",
    "同時にレンダリングできるバッファの数:8",
    "最大テクスチャサイズ　幅:16384 高さ:16384",
    "標準描画用の頂点バッファの作成.... 成功",
    "シェーダーコード関係の初期化.... 成功",
    "各種シェーダー用定数バッファの作成.... 成功",
    "各種 ID3D11InputLayout の作成.... 成功",
    "画像の単純転送処理の初期化... 成功",
    "深度バッファを作成します.... 成功",
};
// What a release after a successful start writes: d3d11.dll freed before dxgi.dll, then the clean
// report. The reset test expects this same run directly before start-up begins again.
const Lines kReleaseAfterStart = {"d3d11.dll の解放 1", "dxgi.dll の解放 1", kReportClean[0], kReportClean[1]};

// Joins the line lists in argument order into one list, so an expected log can be built from parts
// such as start-up and release.
Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Checks six signs of a device: the created flag, the host's live-object count, a GL context, both
// module handles and the output-window count. Each failure carries what, so a looping test names
// the case that left something alive.
void ExpectNothingAlive(const char* what) {
    EXPECT_EQ(D3D11_IsDeviceCreated(), 0) << what;
    EXPECT_EQ(host::D3D11LiveObjectsForTesting(), 0) << what;
    EXPECT_FALSE(host::gl::HasContext()) << what;
    EXPECT_EQ(D3D11DeviceObjects.D3D11Module, nullptr) << what;
    EXPECT_EQ(D3D11DeviceObjects.DxgiModule, nullptr) << what;
    EXPECT_EQ(D3D11OutputWindowCount, 0) << what;
}

// The LogLines is made before start-up, so the taken log holds every line from the first module
// load through the final report.
TEST_F(D3D11Startup, ACleanStartUpLogsEveryStepAndTheReleaseLeavesNothing) {
    LogLines log;
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    EXPECT_EQ(D3D11_IsDeviceCreated(), 1);
    EXPECT_EQ(D3D11DeviceObjects.FeatureLevel, host::D3D_FEATURE_LEVEL_11_1);
    EXPECT_EQ(D3D11OutputWindowCount, 1);
    EXPECT_EQ(D3D11OutputWindows[0].Window, g_window);
    EXPECT_EQ(D3D11OutputWindows[0].BackBufferDesc.Width, 64u);
    // The back buffer the swap chain hands out counts as a texture, its
    // views as views; beside it the default depth buffer and the volume
    // texture with its view.
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D], 2);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_SHADER_RESOURCE_VIEW], 2);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_RENDER_TARGET_VIEW], 1);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_DEPTH_STENCIL_VIEW], 1);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE3D], 1);
    // The release follows start-up directly, so the log must be exactly the start-up lines
    // followed by the four release lines.
    Graphics_D3D11_ReleaseDevice();
    ExpectNothingAlive("after the release");
    EXPECT_EQ(log.Take(), Concat({kCleanStartUp, kReleaseAfterStart}));
}

// A release with nothing to release and a shut-down both answer 0, and each still writes the clean
// report, so the log holds that pair twice.
TEST_F(D3D11Startup, ASecondReleaseReleasesNothingAndReportsAgain) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    Graphics_D3D11_ReleaseDevice();
    // Made after the first release, so that release's lines stay out of the comparison.
    LogLines log;
    EXPECT_EQ(Graphics_D3D11_ReleaseDevice(), 0);
    EXPECT_EQ(Graphics_D3D11_Shutdown(), 0);
    EXPECT_EQ(log.Take(), Concat({kReportClean, kReportClean}));
}

// Each case: what the host withholds or fails, the start-up's answer and
// the run of lines that must appear (the log always ends with the report).
struct StartCase {
    const char* name;
    // Runs after the per-case SetUp and before start-up. It withholds a module or export, arms a
    // host hook or changes the fixture's state.
    std::function<void()> arrange;
    // The expected return of start-up. It is -1 for a step that ends start-up and 0 where the
    // host's gap only changes which path start-up takes.
    int result;
    // Must appear in the taken log in this order, as checked by HasRun. For failing cases it runs
    // from the failing step's line into the two module releases and, for some, the report.
    Lines run;
    Lines absent;  // lines that must not appear
};

// Built once, on the first call, as a function-local static. The arrange lambdas capture nothing,
// so the same entries serve every pass of the loop.
const std::vector<StartCase>& StartCases() {
    static const std::vector<StartCase> cases = {
        {"no d3d11.dll", [] { host::WithholdModule("d3d11.dll"); }, -1,
         {"d3d11.dll の読み込み.... 失敗", kReportClean[0], kReportClean[1]},
         {"dxgi.dll の読み込み.... 成功", "d3d11.dll の解放 1"}},
        {"no dxgi.dll: d3d11.dll goes with it", [] { host::WithholdModule("dxgi.dll"); }, -1,
         {"d3d11.dll の読み込み.... 成功", "dxgi.dll の読み込み.... 失敗", kReportClean[0], kReportClean[1]},
         {"d3d11.dll の解放 1"}},
        {"no CreateDXGIFactory2: version 1 and the older swap chain",
         [] { host::WithholdExport("dxgi.dll", "CreateDXGIFactory2"); }, 0,
         {"API CreateDXGIFactory2 のアドレスを取得します.... 失敗",
          "API CreateDXGIFactory1 のアドレスを取得します.... 成功", "IDXGIFactory1 を作成します.... 成功",
          "API CreateDXGIFactory6 のアドレスを取得します.... 成功"},
         {}},
        {"the older swap chain's lines", [] { host::WithholdExport("dxgi.dll", "CreateDXGIFactory2"); }, 0,
         {"[ウインドウモード 64x48 ( 0, 0 )-( 64, 48 )]", "IDXGISwapChain を作成します.... 成功",
          "IDXGIFactory->CreateSwapChain の戻り値：0x00000000", "IDXGIOutput を取得します.... 成功"},
         {}},
        {"version 2 failing falls back to 1", [] { host::SetDxgiFactoryVersionFailingForTesting(2); }, 0,
         {"API CreateDXGIFactory2 のアドレスを取得します.... 成功", "IDXGIFactory2 を作成します.... 失敗",
          "API CreateDXGIFactory1 のアドレスを取得します.... 成功", "IDXGIFactory1 を作成します.... 成功"},
         {}},
        {"only the oldest entry, and it fails",
         [] {
             // Both newer entries are withheld and the failure is armed for version 0, so start-up
             // reaches only the plain CreateDXGIFactory, whose factory creation fails. The absent
             // enumeration line shows that nothing after it ran.
             host::WithholdExport("dxgi.dll", "CreateDXGIFactory2");
             host::WithholdExport("dxgi.dll", "CreateDXGIFactory1");
             host::SetDxgiFactoryVersionFailingForTesting(0);
         },
         -1,
         {"API CreateDXGIFactory2 のアドレスを取得します.... 失敗",
          "API CreateDXGIFactory1 のアドレスを取得します.... 失敗",
          "API CreateDXGIFactory のアドレスを取得します.... 成功", "IDXGIFactory を作成します.... 失敗",
          "d3d11.dll の解放 1", "dxgi.dll の解放 1", kReportClean[0], kReportClean[1]},
         {"IDXGIAdapter を列挙"}},
        {"no factory entry at all",
         [] {
             // All three factory entry names are withheld, so even the oldest lookup fails, and
             // both modules are released without any factory made.
             for (const char* e : {"CreateDXGIFactory2", "CreateDXGIFactory1", "CreateDXGIFactory"})
                 host::WithholdExport("dxgi.dll", e);
         },
         -1,
         {"API CreateDXGIFactory のアドレスを取得します.... 失敗", "d3d11.dll の解放 1", "dxgi.dll の解放 1"}, {}},
        {"no IDXGIFactory6, later adapters or IDXGIDevice1: only logged",
         [] { host::SetDxgiLaterInterfacesHiddenForTesting(true); }, 0,
         {"API CreateDXGIFactory6 のアドレスを取得します.... 失敗", "IDXGIAdapter を列挙"}, {}},
        {"the later interfaces stop at the first missing one",
         [] { host::SetDxgiLaterInterfacesHiddenForTesting(true); }, 0,
         {"IDXGIAdapter を取得します.... 成功", "IDXGIAdapter1 を取得します.... 失敗",
          "Direct3D 11 FeatureLevel 11_0 以上を対象とします", "ID3D11Device オブジェクトを取得します.... 成功",
          "IDXGIDevice1 を取得します.... 失敗", "[ウインドウモード 64x48 ( 0, 0 )-( 64, 48 )]"},
         {"IDXGIAdapter2 を取得します.... 失敗", "IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました"}},
        {"no D3D11CreateDevice", [] { host::WithholdExport("d3d11.dll", "D3D11CreateDevice"); }, -1,
         {"API D3D11CreateDevice のアドレスを取得します.... 失敗", "d3d11.dll の解放 1", "dxgi.dll の解放 1",
          kReportClean[0], kReportClean[1]},
         {"IDXGIAdapter を取得します.... 成功"}},
        {"the adapter of the index cannot be fetched",
         [] {
             // The window shows on no output, so the index stays where it
             // was: past the only adapter.
             host::DisplayDescription far{};
             far.bounds = {5000, 5000, 6000, 6000};
             far.usable = far.bounds;
             host::SetDisplaysForTesting({far});
             // Index 3 lies past the single adapter No.0 that SetUp registered.
             D3D11DeviceObjects.AdapterIndex = 3;
         },
         -1, {"IDXGIAdapter を取得します.... 失敗", "d3d11.dll の解放 1", "dxgi.dll の解放 1"},
         {"IDXGIAdapter1 を取得します.... 成功"}},
        {"D3D11CreateDevice fails", [] { host::SetD3D11CreateDeviceFailingForTesting(true); }, -1,
         {"ID3D11Device オブジェクトを取得します.... 失敗", "d3d11.dll の解放 1", "dxgi.dll の解放 1"},
         {"IDXGIDevice1 を取得します.... 成功"}},
        {"only level 10_1 is offered", [] { host::SetD3D11OnlyLevel10_1ForTesting(true); }, -1,
         {"ID3D11Device オブジェクトを取得します.... 失敗", "d3d11.dll の解放 1", "dxgi.dll の解放 1"}, {}},
        {"the swap chain cannot be made (no window)", [] { g_window = nullptr; }, -1,
         {"IDXGISwapChain2 を作成します.... 失敗 エラーコード：0x80070057", "d3d11.dll の解放 1",
          "dxgi.dll の解放 1", kReportClean[0], kReportClean[1]},
         {"Graphics Device:Test Adapter"}},
    };
    return cases;
}

// Runs every StartCases entry on freshly set-up state and releases any device that started. This
// way the nothing-alive, report and zero-count checks hold for failures and fall-backs alike.
TEST_F(D3D11Startup, EveryFailingStepEndsInItsLineAFullReleaseAndMinusOne) {
    // One case nulls g_window. The outer SetUp's window is kept here and put back at the end so
    // the outer TearDown sees it.
    host::HWND window = g_window;
    for (const StartCase& c : StartCases()) {
        // The previous case's hooks and withheld exports are cleared before SetUp; otherwise one
        // case's gap would carry into the next and change its path.
        host::ResetD3D11HooksForTesting();
        host::ResetWithheld();
        // SetUp here and TearDown at the loop's end are called once per case, nested inside the
        // single test's own set-up and tear-down.
        SetUp();
        // The window this SetUp made. It is restored before TearDown because arrange may have
        // replaced g_window.
        const host::HWND made = g_window;
        c.arrange();
        LogLines log;
        EXPECT_EQ(Graphics_D3D11_TrySetupDevice(), c.result) << c.name;
        // A case that starts the device is released here, so its log also ends in the report and
        // the checks below apply to it too.
        if (c.result == 0) {
            EXPECT_EQ(D3D11_IsDeviceCreated(), 1) << c.name;
            Graphics_D3D11_ReleaseDevice();
        }
        ExpectNothingAlive(c.name);
        const Lines lines = log.Take();
        // On failure the whole log is printed with the case name, since the missing run alone
        // would not show where start-up stopped.
        EXPECT_TRUE(HasRun(lines, c.run)) << c.name << "\n" << Joined(lines);
        for (const std::string& a : c.absent)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), a), 0) << c.name << ": " << a;
        // Guards the slice below: lines.end() - 2 on a log of fewer than two lines would step
        // before the start.
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_EQ(Lines(lines.end() - 2, lines.end()), kReportClean) << c.name;
        // Every object kind's count must be back at zero, including those of a start-up that
        // failed halfway.
        for (int i = 0; i < D3D11_OBJECT_KIND_COUNT; ++i) EXPECT_EQ(D3D11ObjectCounts.Count[i], 0) << c.name;
        g_window = made;
        TearDown();
    }
    g_window = window;
}

// Whichever facade object runs out of memory, start-up ends in -1 with
// nothing alive; counting on, it succeeds at last.
TEST_F(D3D11Startup, OutOfMemoryInAnyStepReleasesEverything) {
    // nth picks which facade object runs out of memory, counting from 1. The loop ends at the
    // first try that starts the device, or after 399 tries.
    bool started = false;
    for (int nth = 1; nth < 400 && !started; ++nth) {
        host::SetD3D11OutOfMemoryAtForTesting(nth);
        LogLines log;
        const int result = Graphics_D3D11_TrySetupDevice();
        if (result == 0) {
            started = true;
            Graphics_D3D11_ReleaseDevice();
        }
        // A failed try must already have released what it made before the failing object, and a
        // successful one is released just above, so both meet the same check.
        ExpectNothingAlive("out of memory");
        const Lines lines = log.Take();
        ASSERT_GE(lines.size(), 2u) << nth;
        EXPECT_EQ(Lines(lines.end() - 2, lines.end()), kReportClean) << nth << "\n" << Joined(lines);
        Forget();
    }
    // Fails if every one of the 399 tries ran out of memory somewhere, which would leave start-up
    // never completed under this hook.
    EXPECT_TRUE(started);
}

// Through the front end: start-up asks for Direct3D 11 first and keeps it
// when its device starts; when the device cannot be made it goes on to
// Direct3D 9 with nothing of Direct3D 11 left. Either way the end leaves
// nothing alive and no shader pack allocated.
TEST_F(D3D11Startup, TheFrontEndKeepsDirect3D11OrFallsBackWithNothingLeftAlive) {
    // Two passes: in the first D3D11CreateDevice succeeds, in the second the host makes it fail.
    for (bool failing : {false, true}) {
        // Set before Forget and InitializeGraphics so the whole front-end start-up of this pass
        // sees it.
        host::SetD3D11CreateDeviceFailingForTesting(failing);
        Forget();
        LogLines log;
        ASSERT_EQ(SetGraphicsApiChoice(3), 0);
        SetGraphicsStartScreen(64, 48, 32);
        ASSERT_EQ(InitializeGraphics(), 0) << failing;
        // The API type shows which back end the front end kept: Direct3D 9 only on the failing
        // pass.
        EXPECT_EQ(GRAPHICS_API_TYPE, failing ? GRAPHICS_API_TYPE_D3D9 : GRAPHICS_API_TYPE_D3D11) << failing;
        if (failing) {
            // Direct3D 9's device holds the drawing service now; nothing of
            // Direct3D 11 is left.
            EXPECT_EQ(D3D11_IsDeviceCreated(), 0);
            EXPECT_EQ(host::D3D11LiveObjectsForTesting(), 0);
            EXPECT_EQ(D3D11DeviceObjects.D3D11Module, nullptr);
            EXPECT_EQ(D3D11DeviceObjects.DxgiModule, nullptr);
        }
        TerminateGraphics();
        ExpectNothingAlive(failing ? "device failing" : "device started");
        // Checked after TerminateGraphics on both passes, so neither a kept nor an abandoned
        // Direct3D 11 start leaves shader-pack memory behind.
        EXPECT_EQ(D3D11ShaderPacks.BaseReady, 0);
        EXPECT_EQ(D3D11ShaderPacks.Base.Slots, nullptr);
        EXPECT_EQ(D3D11ShaderPacks.RgbaMix.Slots, nullptr);
        const Lines lines = log.Take();
        // On the failing pass only the device line is required. On the other pass the run from the
        // texture-size line through the transfer set-up is required, followed later by the full
        // release run.
        if (failing) {
            EXPECT_TRUE(HasRun(lines, Lines{"ID3D11Device オブジェクトを取得します.... 失敗"})) << Joined(lines);
        } else {
            EXPECT_TRUE(HasRun(lines, Lines{"最大テクスチャサイズ　幅:16384 高さ:16384",
                                            "標準描画用の頂点バッファの作成.... 成功",
                                            "シェーダーコード関係の初期化.... 成功",
                                            "各種シェーダー用定数バッファの作成.... 成功",
                                            "各種 ID3D11InputLayout の作成.... 成功", "画像の単純転送処理の初期化... 成功"}))
                << Joined(lines);
            EXPECT_TRUE(HasRun(lines, Lines{"d3d11.dll の解放 1", "dxgi.dll の解放 1", kReportClean[0], kReportClean[1]}))
                << Joined(lines);
        }
        SetGraphicsApiChoice(0);
    }
}

TEST_F(D3D11Startup, AScreenModeChangeStartsAgainWithoutListingTheAdapters) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    LogLines log;
    // Resizes the running device to 80x60; the checks below read the new size from both the screen
    // settings and the back buffer.
    EXPECT_EQ(Graphics_D3D11_ResetGraphicsSystem(1, 80, 60, 32, 0), 0);
    EXPECT_EQ(D3D11_IsDeviceCreated(), 1);
    EXPECT_EQ(ScreenSettings.Width, 80);
    EXPECT_EQ(D3D11OutputWindows[0].BackBufferDesc.Width, 80u);
    EXPECT_EQ(D3D11OutputWindows[0].BackBufferDesc.Height, 60u);
    const Lines lines = log.Take();
    // The release run followed directly by a module load shows that the reset releases the whole
    // device and then runs start-up again.
    EXPECT_TRUE(HasRun(lines, Concat({kReleaseAfterStart, {"d3d11.dll の読み込み.... 成功"}}))) << Joined(lines);
    // The enumeration line is absent but the adapter is fetched once, so the second start-up skips
    // listing adapters yet still picks one.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "IDXGIAdapter を列挙"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "IDXGIAdapter を取得します.... 成功"), 1);
}

// A reset whose start-up fails leaves no device; it still answers 0 and
// nothing after it touches a device that is not there.
TEST_F(D3D11Startup, AResetWhoseStartUpFailsLeavesNoDevice) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    // From here on every device creation fails, so the start-up inside each reset fails too.
    host::SetD3D11CreateDeviceFailingForTesting(true);
    // Both window modes are tried; the second reset runs with no device, since the first left
    // none.
    for (int windowMode : {1, 0}) {
        g_windowMode = windowMode;
        EXPECT_EQ(Graphics_D3D11_ResetGraphicsSystem(1, 80, 60, 32, 0), 0);
        ExpectNothingAlive(windowMode ? "windowed reset" : "full-screen reset");
        // With no device, the full-screen switch still answers 0.
        EXPECT_EQ(Graphics_D3D11_SetFullscreenState(1), 0);
    }
}

TEST_F(D3D11Startup, OnlyAResetOfAnotherModeRestartsTheInputSystem) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    EXPECT_EQ(Graphics_D3D11_ResetGraphicsSystem(1, 80, 60, 32, 0), 0);
    EXPECT_EQ(g_inputRestarts, 0) << "a screen-mode change keeps the input layer";
    EXPECT_EQ(VuDav::ScreenSettings.Width, 80);
    // Only this reset, whose first argument changes from 1 to 0, adds an input restart.
    EXPECT_EQ(Graphics_D3D11_ResetGraphicsSystem(0, 80, 60, 32, 0), 0);
    EXPECT_EQ(g_inputRestarts, 1);
}

TEST_F(D3D11Startup, ExclusiveFullScreenIsEnteredAndLeftOnlyWhenTheRequestDiffers) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    host::SetD3D11TraceForTesting(true);
    struct Step {
        int request;
        Lines calls;
    };
    // The requests run 0, 1, 1, 0, 1. A swap-chain call appears only where the request differs
    // from the current state, and the last step leaves exclusive mode on so the release below has
    // it to leave.
    const Step steps[] = {
        {0, {}},  // never exclusive: nothing to leave
        {1, {"IDXGISwapChain::SetFullscreenState 1 output"}},
        {1, {}},
        {0, {"IDXGISwapChain::SetFullscreenState 0"}},
        {1, {"IDXGISwapChain::SetFullscreenState 1 output"}},
    };
    for (const Step& s : steps) {
        // Drains earlier calls so each comparison sees only the calls of its own request.
        host::TakeD3D11TraceForTesting();
        EXPECT_EQ(Graphics_D3D11_SetFullscreenState(s.request), 0);
        EXPECT_EQ(host::TakeD3D11TraceForTesting(), s.calls) << s.request;
        EXPECT_EQ(D3D11ExclusiveFullScreen, s.request);
    }
    // The release leaves it first.
    Graphics_D3D11_ReleaseDevice();
    // The release's calls: the run checks that leaving exclusive mode is among them, and the flag
    // reads 0 afterwards.
    const Lines trace = host::TakeD3D11TraceForTesting();
    EXPECT_TRUE(HasRun(trace, {"IDXGISwapChain::SetFullscreenState 0"})) << Joined(trace);
    EXPECT_EQ(D3D11ExclusiveFullScreen, 0);
}


// Through the front end: a viewport matrix set after the projection moves
// where 3-D drawing lands (projection x viewport, into the draw area's clip
// space) and is never loaded as the projection itself; 2-D drawing keeps
// mapping the target's pixels to the whole clip space.
TEST_F(D3D11Startup, AViewportMatrixMoves3DDrawingWithoutBecomingTheProjection) {
    ASSERT_EQ(SetGraphicsApiChoice(3), 0);
    SetGraphicsStartScreen(64, 48, 32);
    ASSERT_EQ(InitializeGraphics(), 0);
    ASSERT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_D3D11);
    // Reads base VS constant registers 4 to 7. Register 4+c holds the coefficients of clip
    // component c, so the sum is that component of (x, y, z, 1) after the loaded matrix.
    const auto clipOf = [](double x, double y, double z) {
        std::array<double, 4> out{};
        for (int c = 0; c < 4; ++c) {
            const float* col = D3D11ConstantRegister(ConstantBufferBaseVS, 4 + c);
            out[static_cast<std::size_t>(c)] = col[0] * x + col[1] * y + col[2] * z + col[3];
        }
        return out;
    };
    // With the row-vector product, (0, 2, 0.5, 1) gives x = 0*0.5 = 0, y = 2*0.25 = 0.5, z = 0.5*1
    // + 1*(-0.125) = 0.375 and w = 1.
    DOUBLE4X4 projection{};
    projection.m[0][0] = 0.5;
    projection.m[1][1] = 0.25;
    projection.m[2][2] = 1.0;
    projection.m[3][2] = -0.125;
    projection.m[3][3] = 1.0;
    ASSERT_EQ(SetProjectionMatrix(&projection), 0);
    // The camera's screen centre a quarter of the width right of the middle.
    DOUBLE4X4 viewport;
    CreateViewportMatrixDouble(&viewport, 48.0, 24.0, 64.0, 48.0);
    ASSERT_EQ(SetViewportMatrix(&viewport), 0);
    ASSERT_EQ(ApplyDraw3DMatrices(0), 0);
    // (0, 2, 0.5) -> projection (0, 0.5, 0.375) -> pixel (48, 12) -> clip (0.5, 0.5).
    const auto p = clipOf(0.0, 2.0, 0.5);
    // The viewport puts clip y 0.5 at pixel 24 - 0.5*24 = 12. Back on the 64x48 target, x = 48/32
    // - 1 = 0.5 and y = 1 - 12/24 = 0.5, while z and w keep the projection's 0.375 and 1.
    EXPECT_NEAR(p[0], 0.5, 1e-5);
    EXPECT_NEAR(p[1], 0.5, 1e-5);
    EXPECT_NEAR(p[2], 0.375, 1e-5);
    EXPECT_NEAR(p[3], 1.0, 1e-5);
    // After the 2-D matrices, the same registers map pixels straight to clip space with x/32 - 1
    // and 1 - y/24 on this target, so the corners come out at (-1, 1) and (1, -1).
    ASSERT_EQ(ApplyDraw2DMatrices(), 0);
    const auto topLeft = clipOf(0.0, 0.0, 0.0), bottomRight = clipOf(64.0, 48.0, 0.0);
    EXPECT_NEAR(topLeft[0], -1.0, 1e-5);
    EXPECT_NEAR(topLeft[1], 1.0, 1e-5);
    EXPECT_NEAR(bottomRight[0], 1.0, 1e-5);
    EXPECT_NEAR(bottomRight[1], -1.0, 1e-5);
    TerminateGraphics();
    SetGraphicsApiChoice(0);
}

}  // namespace
}  // namespace d3d11_backend_test
