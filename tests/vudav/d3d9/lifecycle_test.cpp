// Start-up, reset, the sub back buffer, shut-down, the record as graphics
// start-up meets it and the loss check on window activation.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/transform.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

// Value the IsWindowMode hook hands back; it is 1 for windowed start-up, and the shader test sets
// it to 0 to take the exclusive full-screen path, where the swap chain reports Windowed as FALSE.
int g_windowMode = 1;
// Counts calls of the RestartInputSystem hook, so a test can tell whether a reset bound the input
// devices again.
int g_inputRestarts = 0;

// Fixture that keeps GraphicsSystemState for the length of each test and installs neighbour hooks
// that read and write the two globals above.
class LifeCycle : public D3d9BackendTest {
protected:
    // The state is kept before anything touches it, so TearDown can put back exactly what the
    // previous test left.
    void SetUp() override {
        D3d9BackendTest::SetUp();
        keptState_ = GraphicsSystemState;
        g_windowMode = 1;
        GRAPHICS_NEIGHBOUR_HOOKS hooks{};
        // Captureless lambdas convert to plain function pointers, which is what lets them sit in
        // the hook record.
        hooks.IsWindowMode = [] { return g_windowMode; };
        // The comma expression bumps the counter and then yields 0 as the hook's result.
        hooks.RestartInputSystem = [] { return ++g_inputRestarts, 0; };
        // Zeroed before the hooks are installed, so the count covers only calls made by the test
        // itself.
        g_inputRestarts = 0;
        SetGraphicsNeighbourHooks(&hooks);
    }
    // Undoes SetUp in reverse: the hooks come off first, then the kept state returns, then the
    // base fixture tears down.
    void TearDown() override {
        SetGraphicsNeighbourHooks(nullptr);
        GraphicsSystemState = keptState_;
        D3d9BackendTest::TearDown();
    }
    // Counts lines that contain part anywhere; a line counts once however often part appears. For
    // example, {"IDirect3D9Ex x", "y"} with part "IDirect3D9Ex" gives 1, and "IDirect3DDevice9Ex"
    // does not contain "IDirect3D9Ex".
    static int Count(const std::vector<std::string>& lines, const std::string& part) {
        int n = 0;
        for (const std::string& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    GRAPHICS_SYSTEM_STATE keptState_{};
};

// A forced CreateDeviceEx failure makes one start-up call fall back from the Ex interface to the
// plain one. The refusal then stays recorded in ExRefused, so a later reset goes straight to the
// plain path even after the forced failure is lifted.
TEST_F(LifeCycle, AnExtendedDeviceFailureRunsTheLoopTwiceAndLaterResetsGoPlainAtOnce) {
    SetD3d9CreateDeviceExFailingForTesting(true);
    // LogOf gathers the log lines written while the lambda runs; a failing ASSERT inside the
    // lambda leaves only the lambda, but it still marks the test failed.
    const auto start = LogOf([] { ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0); });
    const int exFailed = IndexOf(start, "IDirect3DDevice9Ex オブジェクトを取得します.... Direct3DDevice9Ex の作成に失敗しました");
    ASSERT_GE(exFailed, 0);
    // The four start-up lines are adjacent: if the Ex device failure is at index 5, the Ex
    // interface is at 4, the plain interface at 6 and the plain device at 7.
    EXPECT_EQ(IndexOf(start, "IDirect3D9Ex オブジェクトを取得します.... 成功"), exFailed - 1);
    EXPECT_EQ(IndexOf(start, "IDirect3D9 オブジェクトを取得します.... 成功"), exFailed + 1);
    EXPECT_EQ(IndexOf(start, "IDirect3DDevice9 オブジェクトを取得します.... ハードウエア頂点演算を使用します"), exFailed + 2);
    EXPECT_EQ(D3D9DeviceData.ExRefused, 1);
    EXPECT_EQ(D3D9DeviceData.DeviceEx, nullptr);

    // The failure switch is cleared here, so any Ex line in the reset log could only come from the
    // reset retrying Ex by itself.
    SetD3d9CreateDeviceExFailingForTesting(false);
    // The asked-for 800 x 600 must show up both in ScreenSettings and in the rebuilt back buffer's
    // size.
    const auto reset = LogOf([] { EXPECT_EQ(Graphics_D3D9_ResetGraphicsSystem(1, 800, 600, 32, 60), 0); });
    // Contrast with the mode-0 reset below, which restarts input once.
    EXPECT_EQ(g_inputRestarts, 0) << "a screen-mode change keeps the input devices";
    EXPECT_EQ(Count(reset, "IDirect3D9Ex"), 0);
    EXPECT_EQ(Count(reset, "IDirect3DDevice9Ex"), 0);
    EXPECT_TRUE(Has(reset, "IDirect3DDevice9 オブジェクトを取得します.... ハードウエア頂点演算を使用します"));
    // The release came first, in its order.
    EXPECT_LT(IndexOf(reset, "Direct3DDevice9 の解放 2"), IndexOf(reset, "d3d9.dll の解放 1"));
    // The old interface is released before a new one is obtained, so the new device is never
    // created while the old one is alive.
    EXPECT_LT(IndexOf(reset, "d3d9.dll の解放 1"), IndexOf(reset, "IDirect3D9 オブジェクトを取得します.... 成功"));
    EXPECT_EQ(ScreenSettings.Width, 800);
    EXPECT_EQ(ScreenSettings.Height, 600);
    D3DSURFACE_DESC desc{};
    // Reading the back buffer's own description shows that the device was really remade at the new
    // size, not just that the settings changed.
    ASSERT_NE(D3D9DeviceData.BackBuffer, nullptr);
    ASSERT_EQ(D3D9DeviceData.BackBuffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
}

// A reset whose first argument is 0 keeps the current screen (640 wide, 32-bit) even though it
// asks for 800 x 600 at 16 bits. It still rebinds input and leaves a ready device.
TEST_F(LifeCycle, AResetKeepsTheScreenInModeZero) {
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    // Taken after the first start-up, so getting the same count afterwards means the reset freed
    // as many objects as it made.
    const int live = D3d9LiveObjectCountForTesting();
    EXPECT_EQ(Graphics_D3D9_ResetGraphicsSystem(0, 800, 600, 16, 60), 0);
    EXPECT_EQ(g_inputRestarts, 1) << "after a loss the input devices bind to the window anew";
    EXPECT_EQ(ScreenSettings.Width, 640);
    EXPECT_EQ(ScreenSettings.ColorBitDepth, 32);
    EXPECT_EQ(D3D9_IsDeviceCreated(), 1);
    EXPECT_EQ(D3D9DeviceSettings.HardwareReady, 1);
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), live) << "the first device's objects are gone";
}

// Shaders below 2.0: no lookup volume and, in scaled full screen, no sub
// back buffer; from 2.0 up both are made.
TEST_F(LifeCycle, ShadersBelowTwoMakeNoVolumeOrSubBackBuffer) {
    // model is the shader model code under test (11 and 20, either side of 2.0); made says whether
    // the lookup volume and the sub back buffer are expected.
    struct Case {
        int model;
        bool made;
    };
    // Each pass starts from zeroed device data and settings and ends in Shutdown, so the second
    // case never sees objects from the first.
    for (const Case c : {Case{11, false}, Case{20, true}}) {
        SCOPED_TRACE(c.model);
        D3D9DeviceData = D3D9_DEVICE_DATA{};
        D3D9DeviceSettings = D3D9_DEVICE_SETTINGS{};
        SetD3d9ShaderModelForTesting(c.model);
        // Window mode 0 together with scaling mode 1 gives the scaled exclusive full screen, the
        // case in which the sub back buffer depends on the shader model.
        g_windowMode = 0;
        ScreenSettings.ScalingModeRequest = ScreenSettings.ScalingModeInUse = 1;
        int result = 0;
        const auto lines = LogOf([&] { result = Graphics_D3D9_TrySetupDevice(); });
        ASSERT_EQ(result, 0);
        EXPECT_EQ(D3D9DeviceSettings.ProgrammableShaders, c.made ? 1 : 0);
        EXPECT_EQ(D3D9DeviceData.MaxBrightnessVolumeTexture != nullptr, c.made);
        EXPECT_EQ(D3D9SubBackBuffer.Surface != nullptr, c.made);
        if (!c.made) {
            // The version codes logged for the hardware and the emulated vertex shaders must both
            // read as in this line when the model is below 2.0.
            EXPECT_TRUE(Has(lines, "ハードウェア頂点シェーダーバージョンコード：101"));
            EXPECT_TRUE(Has(lines, "エミュレーション頂点シェーダーバージョンコード：101"));
        }
        // Exclusive full screen: the chosen mode, discarded, never windowed.
        const DISPLAY_MODE& m = ScreenSettings.FullScreenMode;
        // The expected line is built from the chosen mode's fields; its spacing, including the two
        // blanks before the refresh-rate part, must match the log exactly.
        EXPECT_TRUE(Has(lines, "画面解像度を " + std::to_string(m.Width) + " x " + std::to_string(m.Height) +
                                   "  リフレッシュレートを " + std::to_string(m.RefreshRate) + "Hz に変更します"));
        D3DPRESENT_PARAMETERS p{};
        // The swap chain's present parameters confirm the exclusive mode: not windowed, discard
        // swap effect, the chosen mode's width and an X8R8G8B8 back buffer.
        ASSERT_EQ(D3D9DeviceData.SwapChain->GetPresentParameters(&p), D3D_OK);
        EXPECT_EQ(p.Windowed, FALSE);
        EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
        EXPECT_EQ(p.BackBufferWidth, static_cast<UINT>(m.Width));
        EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
        Graphics_D3D9_Shutdown();
        // After Shutdown no tracked object may survive, before the next case builds again.
        EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
    }
}

// With non-maskable multisampling, the sub back buffer is a bare surface rather than a texture,
// keeps the multisample type and is 640 wide. It is filled from the back buffer by StretchRect and
// made render target 0.
TEST_F(LifeCycle, AMultisampledSubBackBufferIsAPlainRenderTarget) {
    D3D9DeviceSettings.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    // Tracing starts after device start-up, so the trace holds only the calls made while creating
    // the sub back buffer.
    SetD3d9TraceForTesting(true);
    ASSERT_EQ(Graphics_D3D9_CreateSubBackBuffer(), 0);
    EXPECT_EQ(D3D9SubBackBuffer.Texture, nullptr);
    ASSERT_NE(D3D9SubBackBuffer.Surface, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(D3D9SubBackBuffer.Surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_NONMASKABLE);
    EXPECT_EQ(desc.Width, 640u);
    const auto trace = TakeD3d9TraceForTesting();
    EXPECT_TRUE(Has(trace, "IDirect3DDevice9::StretchRect 0")) << "the back buffer copied in";
    EXPECT_TRUE(Has(trace, "IDirect3DDevice9::SetRenderTarget 0"));
    EXPECT_EQ(Graphics_D3D9_CreateSubBackBuffer(), 0) << "once made, kept";
}

TEST_F(LifeCycle, AUserScreenImageTurnsMultisamplingOffAndIsNoRenderTarget) {
    D3D9DeviceSettings.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
    // Device start-up runs before the user image is set, so the image affects only the sub back
    // buffer created below.
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    int image = 0;
    D3D9DeviceSettings.UserScreenImage = &image;
    D3D9DeviceSettings.UserScreenImagePixelFormat = 4;
    // Power-of-two sizing rounds 640 x 480 up to 1024 x 512 for the texture checked below.
    D3D9DeviceSettings.PowerOfTwoTextures = 1;
    SetD3d9TraceForTesting(true);
    ASSERT_EQ(Graphics_D3D9_CreateSubBackBuffer(), 0);
    // A user screen image turns multisampling off in the settings themselves, not just for this
    // one surface.
    EXPECT_EQ(D3D9DeviceSettings.MultiSampleType, 0);
    ASSERT_NE(D3D9SubBackBuffer.Texture, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(D3D9SubBackBuffer.Texture->GetLevelDesc(0, &desc), D3D_OK);
    // A Usage of 0 means the texture was created without D3DUSAGE_RENDERTARGET.
    EXPECT_EQ(desc.Usage, 0u);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 512u);
    EXPECT_EQ(desc.Format, D3D9DeviceData.TextureFormats[7]) << "X8R8G8B8 takes index 7";
    const auto trace = TakeD3d9TraceForTesting();
    // With no render target there is nothing to copy the back buffer into or to bind, so neither
    // call appears in the trace.
    EXPECT_FALSE(Has(trace, "IDirect3DDevice9::StretchRect 0"));
    EXPECT_FALSE(Has(trace, "IDirect3DDevice9::SetRenderTarget 0"));
}

// Without a device, the dialog-box switch returns 0 and does nothing. With a device, turning it on
// clears the cache's open-scene mark, and turning it off again also returns 0.
TEST_F(LifeCycle, TheDialogBoxSwitchClosesAnOpenScene) {
    EXPECT_EQ(Graphics_D3D9_ApplyDialogBoxMode(1), 0) << "without a device nothing happens";
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    ASSERT_EQ(D3D9_BeginScene(), D3D_OK);
    // The cache's scene mark is set by hand so the test can see the switch clear it.
    D3D9StateCache.SceneOpen = 1;
    EXPECT_EQ(Graphics_D3D9_ApplyDialogBoxMode(1), 0);
    EXPECT_EQ(D3D9StateCache.SceneOpen, 0);
    EXPECT_EQ(Graphics_D3D9_ApplyDialogBoxMode(0), 0);
}

// Graphics start-up with Direct3D 9 asked for: the run is on it, with the
// whole start-up logged; graphics shut-down leaves none of its objects.
TEST_F(LifeCycle, TheRecordThroughGraphicsStartUp) {
    // Goes through the front end: choosing the Direct3D 9 backend and then InitializeGraphics must
    // leave the API type on D3D9 with a device in use.
    ASSERT_EQ(SelectDirect3D9Backend(1), 0);
    const auto lines = LogOf([] { ASSERT_EQ(InitializeGraphics(), 0); });
    EXPECT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_D3D9);
    EXPECT_EQ(GraphicsSystemState.DeviceInUse, 1);
    EXPECT_TRUE(Has(lines, "IDirect3DDevice9Ex オブジェクトを取得します.... ハードウエア頂点演算を使用します"));
    EXPECT_TRUE(Has(lines, "画面のフォーマットは D3DFMT_X8R8G8B8 です"));
    EXPECT_GE(IndexOf(lines, "Ｚバッファを作成します.... 成功"), 0);
    // An index of -1 means no device release appears during start-up, so start-up built its device
    // once without tearing one down.
    EXPECT_EQ(IndexOf(lines, "Direct3DDevice9 の解放 2"), -1);
    const auto end = LogOf([] { TerminateGraphics(); });
    // On shut-down the device is released before the library, the same order as in a reset.
    EXPECT_LT(IndexOf(end, "Direct3DDevice9 の解放 2"), IndexOf(end, "d3d9.dll の解放 1"));
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
    // Puts the front end back on the software renderer so the next test does not start on D3D9.
    GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
}

// The window's activation finds the device lost: the release and a second
// start-up, none of the first device's objects left, the run on Direct3D 9.
TEST_F(LifeCycle, ALostDeviceFoundAtActivationIsMadeAgain) {
    ASSERT_EQ(SelectDirect3D9Backend(1), 0);
    ASSERT_EQ(InitializeGraphics(), 0);
    ASSERT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_D3D9);
    ASSERT_EQ(GraphicsSystemState.DeviceInUse, 1);
    // Taken after the first start-up; the same count after recovery means the first device's
    // objects were freed and rebuilt one for one.
    const int live = D3d9LiveObjectCountForTesting();
    // Activation with the device usable: nothing happens.
    EXPECT_TRUE(LogOf([] { CheckGraphicsDeviceLost(); }).empty());
    // The lost flag is set and cleared before the check, yet the check below must still release
    // and rebuild the device, so the loss has to be recorded when the flag is set.
    SetD3d9DeviceLostForTesting(true);
    SetD3d9DeviceLostForTesting(false);
    const auto lines = LogOf([] { CheckGraphicsDeviceLost(); });
    // The new device must be obtained after this release line, never before it.
    const int released = IndexOf(lines, "Direct3DDevice9 の解放 2");
    ASSERT_GE(released, 0);
    EXPECT_GT(IndexOf(lines, "IDirect3DDevice9Ex オブジェクトを取得します.... ハードウエア頂点演算を使用します"), released);
    EXPECT_TRUE(Has(lines, "グラフィックの復帰が完了しました"));
    // A cooperative-level result of 0 after recovery means the rebuilt device is usable.
    EXPECT_EQ(D3D9_TestCooperativeLevel(), 0);
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), live);
    EXPECT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_D3D9);
    // GDI drawing switches the device's dialog-box mode, which closes a scene.
    D3D9StateCache.SceneOpen = 1;
    EXPECT_EQ(SetGdiDrawingMode(1), 0);
    EXPECT_EQ(D3D9StateCache.SceneOpen, 0);
    EXPECT_EQ(SetGdiDrawingMode(0), 0);
    TerminateGraphics();
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
    GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
}


// Through the front end: a viewport matrix set after the projection moves
// where 3-D drawing lands (projection x viewport, into the draw area's clip
// space, in the projection transform and in c2-c5 alike) and is never loaded
// as the projection itself; 2-D drawing keeps mapping the target's pixels to
// the whole clip space.
TEST_F(LifeCycle, AViewportMatrixMoves3DDrawingWithoutBecomingTheProjection) {
    ASSERT_EQ(SelectDirect3D9Backend(1), 0);
    ASSERT_EQ(InitializeGraphics(), 0);
    ASSERT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_D3D9);
    // Target size as doubles, for the expected clip coordinates below.
    const double w = GraphicsDrawState.TargetWidth, h = GraphicsDrawState.TargetHeight;
    ASSERT_GT(w, 0.0);
    // The first half of the test relies on the draw area covering the whole target.
    ASSERT_EQ(GraphicsDrawState.DrawArea.right, GraphicsDrawState.TargetWidth);
    ASSERT_EQ(GraphicsDrawState.DrawArea.bottom, GraphicsDrawState.TargetHeight);
    // Clip coordinates of a point through the vertex programs' rows c2-c5
    // and through the device's projection transform.
    const auto clipOf = [](double x, double y, double z) {
        std::array<double, 4> out{};
        for (int c = 0; c < 4; ++c) {
            float row[4];
            std::memcpy(row, D3D9ShaderConstants.Areas[0][0].Values[2 + c], sizeof row);
            out[static_cast<std::size_t>(c)] = row[0] * x + row[1] * y + row[2] * z + row[3];
        }
        return out;
    };
    // Uses Direct3D's row-vector convention: output c is the point times column c of the
    // projection transform. For one combined matrix, both helpers must therefore give the same
    // clip coordinates.
    const auto transformOf = [](double x, double y, double z) {
        D3DMATRIX m{};
        EXPECT_EQ(D3D9DeviceData.Device->GetTransform(D3DTS_PROJECTION, &m), D3D_OK);
        std::array<double, 4> out{};
        for (int c = 0; c < 4; ++c)
            out[static_cast<std::size_t>(c)] = m.m[0][c] * x + m.m[1][c] * y + m.m[2][c] * z + m.m[3][c];
        return out;
    };
    // Maps (x, y, z) to (0.5x, 0.25y, z - 0.125, 1); for example, (0, 2, 0.5) becomes (0, 0.5,
    // 0.375, 1).
    DOUBLE4X4 projection{};
    projection.m[0][0] = 0.5;
    projection.m[1][1] = 0.25;
    projection.m[2][2] = 1.0;
    projection.m[3][2] = -0.125;
    projection.m[3][3] = 1.0;
    ASSERT_EQ(SetProjectionMatrix(&projection), 0);
    // The camera's screen centre a quarter of the width right of the middle.
    DOUBLE4X4 viewport;
    CreateViewportMatrixDouble(&viewport, w * 0.75, h * 0.5, w, h);
    ASSERT_EQ(SetViewportMatrix(&viewport), 0);
    // Applying the 3-D matrices is what writes the combined matrix into the constants and into the
    // projection transform that the helpers read.
    ASSERT_EQ(ApplyDraw3DMatrices(0), 0);
    // (0, 2, 0.5) -> projection (0, 0.5, 0.375) -> pixel (0.75 w, 0.25 h) -> clip (0.5, 0.5).
    for (const auto& p : {clipOf(0.0, 2.0, 0.5), transformOf(0.0, 2.0, 0.5)}) {
        EXPECT_NEAR(p[0], 0.5, 1e-5);
        EXPECT_NEAR(p[1], 0.5, 1e-5);
        EXPECT_NEAR(p[2], 0.375, 1e-5);
        EXPECT_NEAR(p[3], 1.0, 1e-5);
    }
    // 2-D drawing maps pixels to clip space with y flipped: (0, 0) lands at (-1, 1) and (w, h) at
    // (1, -1).
    ASSERT_EQ(ApplyDraw2DMatrices(), 0);
    const auto topLeft = clipOf(0.0, 0.0, 0.0), bottomRight = clipOf(w, h, 0.0);
    EXPECT_NEAR(topLeft[0], -1.0, 1e-5);
    EXPECT_NEAR(topLeft[1], 1.0, 1e-5);
    EXPECT_NEAR(bottomRight[0], 1.0, 1e-5);
    EXPECT_NEAR(bottomRight[1], -1.0, 1e-5);
    // A draw area of a quarter of the target: the device's viewport is the
    // area, so target pixels still land where they are, the area's corners
    // at the clip space's.
    ASSERT_EQ(SetDrawClipArea(static_cast<int>(w / 4), static_cast<int>(h / 4), static_cast<int>(w / 2),
                              static_cast<int>(h / 2)),
              0);
    // After the draw area changes, the 2-D matrices are applied again and the applied flag must be
    // set.
    ASSERT_EQ(ApplyDraw2DMatrices(), 0);
    ASSERT_EQ(GraphicsDrawState.Matrices2DApplied, 1);
    for (const bool registers : {true, false}) {
        SCOPED_TRACE(registers ? "c2-c5" : "projection transform");
        const auto at = [&](double x, double y) { return registers ? clipOf(x, y, 0.0) : transformOf(x, y, 0.0); };
        // The int casts reproduce the exact corners given to SetDrawClipArea; with a 640 x 480
        // target these are (160, 120) and (320, 240), and they must land on the clip space's
        // corners.
        const auto areaTopLeft = at(static_cast<int>(w / 4), static_cast<int>(h / 4));
        const auto areaBottomRight = at(static_cast<int>(w / 2), static_cast<int>(h / 2));
        EXPECT_NEAR(areaTopLeft[0], -1.0, 1e-5);
        EXPECT_NEAR(areaTopLeft[1], 1.0, 1e-5);
        EXPECT_NEAR(areaBottomRight[0], 1.0, 1e-5);
        EXPECT_NEAR(areaBottomRight[1], -1.0, 1e-5);
    }
    // Shut-down and the return to the software renderer happen only if every ASSERT above passed.
    TerminateGraphics();
    GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
}

}  // namespace
}  // namespace d3d9_backend_test
