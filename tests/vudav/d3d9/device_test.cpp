// Device creation: the log of a start-up line by line, the format rows and
// their refusals, the lock decision, the depth buffer, the lookup volume,
// and the failures start-up survives with nothing left alive.
#include <cstdint>
#include <string>
#include <vector>

#include "d3d9_fixture.h"
#include "host/gl/gl.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/device_common/device_common.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

// A line of a log table: the whole line, or (ending in "*") its start.
bool LineMatches(const std::string& line, const std::string& pattern) {
    // A trailing "*" is dropped and the rest must start the line, so a starred driver line accepts
    // any description starting with llvmpipe; any other pattern must equal the line.
    if (!pattern.empty() && pattern.back() == '*') return line.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
    return line == pattern;
}

void ExpectLogTable(const std::vector<std::string>& lines, const std::vector<std::string>& table) {
    // A count mismatch stops the comparison and prints every captured line, since a shifted table
    // would make each later row fail on its own.
    ASSERT_EQ(lines.size(), table.size()) << [&] {
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        return all;
    }();
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_TRUE(LineMatches(lines[i], table[i])) << i << ": " << lines[i];
}

// The format rows llvmpipe offers, as the rows' texts print them.
const std::vector<std::string> kFormatRowLines = {
    "16bit カラーフォーマットは D3DFMT_R5G6B5 です",
    "32bit カラーフォーマットは D3DFMT_X8R8G8B8 です",
    "アルファ付き 16bit カラーフォーマットは D3DFMT_A4R4G4B4 です",
    "アルファ付き 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です",
    "アルファテスト用 16bit カラーフォーマットは D3DFMT_A1R5G5B5 です",
    "アルファテスト用 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です",
    "ＤＸＴ１テクスチャフォーマットは使えません",
    "ＤＸＴ２テクスチャフォーマットは使えません",
    "ＤＸＴ３テクスチャフォーマットは使えません",
    "ＤＸＴ４テクスチャフォーマットは使えません",
    "ＤＸＴ５テクスチャフォーマットは使えません",
    "ABGR 整数 16 ビット型カラーフォーマットは D3DFMT_A16B16G16R16 です",
    "ABGR 浮動小数点 16 ビット型カラーフォーマットは D3DFMT_A16B16G16R16F です",
    "ABGR 浮動小数点 32 ビット型カラーフォーマットは D3DFMT_A32B32G32R32F です",
    "１チャンネル整数 8 ビット型カラーフォーマットは D3DFMT_A8R8G8B8 です",
    "１チャンネル整数 16 ビット型カラーフォーマットは D3DFMT_G16R16 です",
    "１チャンネル浮動小数点 16 ビット型カラーフォーマットは D3DFMT_R16F です",
    "１チャンネル浮動小数点 32 ビット型カラーフォーマットは D3DFMT_R32F です",
    "２チャンネル整数 8 ビット型カラーフォーマットは D3DFMT_A8R8G8B8 です",
    "２チャンネル整数 16 ビット型カラーフォーマットは D3DFMT_G16R16 です",
    "２チャンネル浮動小数点 16 ビット型カラーフォーマットは D3DFMT_G16R16F です",
    "２チャンネル浮動小数点 32 ビット型カラーフォーマットは D3DFMT_G32R32F です",
    "描画用 16bit カラーフォーマットは D3DFMT_R5G5B5 です",
    "描画用 32bit カラーフォーマットは D3DFMT_X8R8G8B8 です",
    "描画用アルファ付き 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です",
    "描画用 ABGR 整数 16 ビット型カラーフォーマットは D3DFMT_A16B16G16R16 です",
    "描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは D3DFMT_A16B16G16R16F です",
    "描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは D3DFMT_A32B32G32R32F です",
    "描画用１チャンネル整数 8 ビット型カラーフォーマットは D3DFMT_L8 です",
    "描画用１チャンネル整数 16 ビット型カラーフォーマットは D3DFMT_L16 です",
    "描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは D3DFMT_R16F です",
    "描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは D3DFMT_R32F です",
    "描画用２チャンネル整数 8 ビット型カラーフォーマットは D3DFMT_A8L8 です",
    "描画用２チャンネル整数 16 ビット型カラーフォーマットは D3DFMT_G16R16 です",
    "描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは D3DFMT_G16R16F です",
    "描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは D3DFMT_G32R32F です",
};

// Everything after the object and device lines of a clean start-up.
std::vector<std::string> AfterDevice(const std::string& screenFormat) {
    // The order is fixed: success, driver, screen and depth-format lines, the format rows, one
    // line for each of five vertex-texture-fetch formats, then capability, lock, depth-buffer and
    // shader lines; starred rows hold values that vary by machine or timing.
    std::vector<std::string> t = {
        "成功",
        "Driver:vudav-gl  Description:llvmpipe*",
        "画面のフォーマットは " + screenFormat + " です",
        "16bit Zバッファフォーマットは D3DFMT_D16 です",
        "24bit Zバッファフォーマットは D3DFMT_D24X8 です",
        "32bit Zバッファフォーマットは D3DFMT_D32 です",
    };
    t.insert(t.end(), kFormatRowLines.begin(), kFormatRowLines.end());
    for (const char* f : {"A8R8G8B8", "X8R8G8B8", "R5G6B5", "A1R5G5B5", "X1R5G5B5"})
        t.push_back(std::string(f) + " カラーフォーマットは頂点テクスチャフェッチに使用できます");
    for (const char* l : {"一度に描画できるプリミティブの最大数:*", "対応している最大頂点インデックス:*",
                          "同時にレンダリングできるバッファの数:1", "最大テクスチャサイズ　幅:*",
                          "テクスチャステージテンポラリレジスタ：使用可", "減算合成のハードウェア対応：ネイティブ",
                          "ハードウェア頂点シェーダーバージョンコード：300",
                          "エミュレーション頂点シェーダーバージョンコード：エミュレーション無し",
                          "ピクセルシェーダーバージョンコード：300",
                          "バックバッファロック転送の時間:*", "バックバッファロックを使用*", "Ｚバッファを作成します.... 成功",
                          "プログラマブルシェーダーを使用します"})
        t.push_back(l);
    return t;
}

// The two lines a successful start-up writes before the Direct3D object's line.
const std::vector<std::string> kDirectDrawLines = {"DirectDraw オブジェクトの取得を行います....  成功",
                                                   "引き続き初期化処理... 初期化に成功しました"};

// Joins the parts in the order given.
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class DeviceCreation : public D3d9BackendTest {};

TEST_F(DeviceCreation, ACleanStartUpWithTheExtendedObject) {
    // An ASSERT inside the lambda leaves only the lambda; the table check still runs on what was
    // logged.
    const auto lines = LogOf([] { ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0); });
    // The extended object and device lines sit between the DirectDraw lines and the common lines,
    // and the device line reports hardware vertex processing.
    ExpectLogTable(lines, Concat({kDirectDrawLines,
                                  {"IDirect3D9Ex オブジェクトを取得します.... 成功",
                                   "IDirect3DDevice9Ex オブジェクトを取得します.... ハードウエア頂点演算を使用します"},
                                  AfterDevice("D3DFMT_X8R8G8B8")}));
    const D3D9_DEVICE_DATA& d = D3D9DeviceData;
    EXPECT_EQ(D3D9_IsObjectExCreated(), 1);
    EXPECT_NE(d.DeviceEx, nullptr);
    EXPECT_EQ(d.ScreenFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(ScreenSettings.ColorBitDepth, 32);
    EXPECT_EQ(std::string(D3D9DeviceSettings.ApiName), "DirectX 9");
    EXPECT_EQ(std::string(D3D9DeviceSettings.AdapterDriver), "vudav-gl");
    EXPECT_EQ(std::string(D3D9DeviceSettings.AdapterDescription).rfind("llvmpipe", 0), 0u);
    // The table's derived indices.
    const D3DFORMAT* t = d.TextureFormats;
    EXPECT_EQ(t[0], t[7]);
    EXPECT_EQ(t[2], t[9]);
    EXPECT_EQ(t[4], t[11]);
    EXPECT_EQ(t[12], t[10]) << "DXT1 in the alpha-test format's place";
    EXPECT_EQ(t[13], t[9]);
    EXPECT_EQ(t[17], t[9]);
    EXPECT_EQ(t[49], t[36]);
    EXPECT_EQ(t[50], t[11]);
    for (int i = 19; i <= 23; ++i) EXPECT_EQ(t[i], 0u) << i;
    EXPECT_NE(d.MaxBrightnessVolumeTexture, nullptr);
    EXPECT_EQ(D3D9DeviceSettings.HardwareReady, 1);
    // A swap chain without multisampling copies and may be locked.
    D3DPRESENT_PARAMETERS p{};
    ASSERT_EQ(d.SwapChain->GetPresentParameters(&p), D3D_OK);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(p.Flags, 1u);
    EXPECT_EQ(p.Windowed, TRUE);
    EXPECT_EQ(p.BackBufferWidth, 640u);
}

// Without the extended entry, and with the extended interface refused, only
// the plain object's line is written and a plain device made.
TEST_F(DeviceCreation, ThePlainObjectWhenTheExtendedOneIsMissingOrRefused) {
    // Pass 0 withholds the extended creator; pass 1 puts exports back first, then refuses the
    // extended object through the back-end selection, so the export exists but is not used.
    for (int refused : {0, 1}) {
        SCOPED_TRACE(refused);
        D3D9DeviceData = D3D9_DEVICE_DATA{};
        if (refused) {
            ResetWithheld();
            ASSERT_EQ(SelectDirect3D9Backend(0), 0);
        } else {
            WithholdExport("d3d9.dll", "Direct3DCreate9Ex");
        }
        const auto lines = LogOf([] { ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0); });
        ExpectLogTable(lines, Concat({kDirectDrawLines,
                                      {"IDirect3D9 オブジェクトを取得します.... 成功",
                                       "IDirect3DDevice9 オブジェクトを取得します.... ハードウエア頂点演算を使用します"},
                                      AfterDevice("D3DFMT_X8R8G8B8")}));
        EXPECT_EQ(D3D9_IsObjectExCreated(), 0);
        EXPECT_EQ(D3D9DeviceData.DeviceEx, nullptr);
        // Each pass shuts down so the next starts with nothing alive.
        Graphics_D3D9_Shutdown();
        EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
    }
    // Set-up resets only the extended-request field of the graphics system state, so the whole
    // state is cleared after the selection calls.
    GraphicsSystemState = GRAPHICS_SYSTEM_STATE{};
}

TEST_F(DeviceCreation, ASixteenBitDesktop) {
    // A 16-bit desktop wins over the requested 32 bits: the screen format becomes R5G6B5 and the
    // colour depth is lowered to 16.
    DisplayDescription display{};
    display.bounds = display.usable = {0, 0, 1280, 720};
    display.bitsPerPixel = 16;
    SetDisplaysForTesting({display});
    ScreenSettings.ColorBitDepth = 32;
    SetD3d9TraceForTesting(true);
    const auto lines = LogOf([] { ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0); });
    EXPECT_EQ(D3D9DeviceData.ScreenFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(ScreenSettings.ColorBitDepth, 16);
    EXPECT_TRUE(Has(lines, "画面のフォーマットは D3DFMT_R5G6B5 です"));
    EXPECT_TRUE(Has(lines, "描画用 16bit カラーフォーマットは D3DFMT_R5G6B5 です"));
    // Row 35 asks for R5G6B5 first.
    const auto trace = TakeD3d9TraceForTesting();
    // Only the render-target checks are kept; the first one must ask for R5G6B5.
    std::vector<std::string> renderTargetChecks;
    for (const std::string& t : trace)
        if (t.rfind("IDirect3D9::CheckDeviceFormat 1 3 ", 0) == 0) renderTargetChecks.push_back(t);
    ASSERT_FALSE(renderTargetChecks.empty());
    EXPECT_EQ(renderTargetChecks[0], "IDirect3D9::CheckDeviceFormat 1 3 " + std::to_string(D3DFMT_R5G6B5));
    // The 16-bit screen's indices.
    const D3DFORMAT* t = D3D9DeviceData.TextureFormats;
    // Against the 32-bit case, each slot follows a base one lower: 0 from 6, 2 from 8, 49 from 35,
    // 50 from 10.
    EXPECT_EQ(t[0], t[6]);
    EXPECT_EQ(t[2], t[8]);
    EXPECT_EQ(t[49], t[35]);
    EXPECT_EQ(t[50], t[10]);
}

// Refused formats: a float class only stores 0 with its line; a required
// class ends the start-up with its line and nothing alive.
TEST_F(DeviceCreation, ReducedFormatProfiles) {
    struct Case {
        std::vector<gl::Format> refused;
        std::string line;
        int result;
    };
    // Refusing both ABGR float formats is survived with result 0; refusing a required class's
    // candidates fails with -1.
    const Case cases[] = {
        {{gl::Format::RGBA16F, gl::Format::RGBA32F}, "使用できるABGR浮動小数点16ビット型カラーフォーマットがありませんでした", 0},
        {{gl::Format::R5G6B5, gl::Format::X1R5G5B5}, "使用できる 16bit カラーフォーマットが見つかりませんでした", -1},
        {{gl::Format::A4R4G4B4, gl::Format::BGRA8}, "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした", -1},
        // Rows 9-11 share row 8's candidates: row 8 fails first.
        {{gl::Format::A1R5G5B5, gl::Format::BGRA8, gl::Format::A4R4G4B4},
         "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Clears the previous case's refusals before setting this case's.
        ResetGlHooksForTesting();
        for (gl::Format f : c.refused) SetGlFormatRefusedForTesting(static_cast<int>(f), true);
        D3D9DeviceData = D3D9_DEVICE_DATA{};
        // 99 marks a result the start-up never wrote.
        int result = 99;
        const auto lines = LogOf([&] { result = Graphics_D3D9_TrySetupDevice(); });
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(Has(lines, c.line));
        if (c.result < 0) {
            // The failure path: the device, then the library.
            const int released = IndexOf(lines, "Direct3DDevice9 の解放 2");
            EXPECT_GT(released, IndexOf(lines, c.line));
            EXPECT_EQ(IndexOf(lines, "d3d9.dll の解放 1"), released + 1);
            EXPECT_EQ(D3D9_IsDeviceCreated(), 0);
            EXPECT_EQ(D3D9_IsObjectCreated(), 0);
        }
        Graphics_D3D9_Shutdown();
        EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
    }
}

TEST_F(DeviceCreation, TheLockTestSizeFollowsASmallScreen) {
    // A 200 x 150 screen must make every lock-test surface 128 x 128.
    ScreenSettings.Width = 200;
    ScreenSettings.Height = 150;
    SetD3d9TraceForTesting(true);
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    int offscreen = 0;
    for (const std::string& t : TakeD3d9TraceForTesting())
        if (t.rfind("IDirect3DDevice9::CreateOffscreenPlainSurface ", 0) == 0) {
            EXPECT_EQ(t.rfind("IDirect3DDevice9::CreateOffscreenPlainSurface 128x128", 0), 0u) << t;
            ++offscreen;
        }
    EXPECT_EQ(offscreen, 6) << "two surfaces in each of three passes";
}

// (The facade offers no back buffer of more than one sample; the
// non-maskable type stands for multisampling here.)
TEST_F(DeviceCreation, MultisamplingKeepsTheLockOffAndDiscards) {
    D3D9DeviceSettings.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
    int result = 0;
    // The refusal line is written, the lock stays off and the swap chain discards with no flags,
    // while the requested multisample type is kept.
    const auto lines = LogOf([&] { result = Graphics_D3D9_TrySetupDevice(); });
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(Has(lines, "フルシーンアンチエイリアスを使用する場合はバックバッファはロックできません"));
    EXPECT_EQ(D3D9DeviceData.BackBufferLock, 0);
    EXPECT_NE(D3D9DeviceSettings.MultiSampleType, 0);
    D3DPRESENT_PARAMETERS p{};
    ASSERT_EQ(D3D9DeviceData.SwapChain->GetPresentParameters(&p), D3D_OK);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.Windowed, TRUE);
    EXPECT_EQ(p.Flags, 0u);
}

// Counter for the lock-measure clock; the test resets it first.
std::int64_t g_ticks = 0;

TEST_F(DeviceCreation, EqualLockAndCopyTimesKeepTheLockOff) {
    g_ticks = 0;
    // Each read returns one more than the last, so every measured span comes out equal, lock and
    // copy tie, and a tie keeps the lock off.
    SetD3D9LockMeasureClockForTesting([] { return ++g_ticks; });
    const auto lines = LogOf([] { ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0); });
    EXPECT_TRUE(Has(lines, "バックバッファロックを使用しません"));
    EXPECT_EQ(D3D9DeviceData.BackBufferLock, 0);
}

// The lookup volume's texel at (x, y, z) as the device's X8R8G8B8 volume
// gets it: the shared volume's four bytes copied as they stand.
std::uint32_t VolumeTexel(int x, int y, int z) {
    // x runs fastest, then y, then z, four bytes a texel: (1, 0, 0) sits at byte 4 and (0, 1, 0)
    // at byte 4n, n being the side.
    constexpr std::size_t n = kMaxBrightnessVolumeSide;
    const std::uint8_t* t = MaxBrightnessVolume() + ((static_cast<std::size_t>(z) * n + static_cast<std::size_t>(y)) * n +
                                                     static_cast<std::size_t>(x)) * 4;
    std::uint32_t texel;
    std::memcpy(&texel, t, sizeof texel);
    return texel;
}

TEST_F(DeviceCreation, TheLookupVolumesTexels) {
    // The corner below 8 on every axis is all white.
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            for (int z = 0; z < 8; ++z) ASSERT_EQ(VolumeTexel(x, y, z), 0xFFFFFFFFu) << x << y << z;
    struct Case {
        int x, y, z;
        std::uint32_t texel;
    };
    // Inputs are red 2x, green 2y, blue 2z: (100, 50, 25) gives 200, 100, 50, expected as FF, 80,
    // 40, so the largest channel reaches FF and the ratio holds; (64, 64, 64) comes out white, and
    // (8, 0, 0) is first outside the white corner.
    const Case cases[] = {
        {127, 0, 0, 0xFFFF0000u}, {0, 127, 0, 0xFF00FF00u}, {0, 0, 127, 0xFF0000FFu},
        {8, 0, 0, 0xFFFF0000u},   {100, 50, 25, 0xFFFF8040u}, {64, 64, 64, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(VolumeTexel(c.x, c.y, c.z), c.texel) << c.x << "," << c.y << "," << c.z;
    // Every texel, read from the volume made once a process, is the
    // conversion of red 2x, green 2y, blue 2z.
    for (int x = 0; x < kMaxBrightnessVolumeSide; ++x)
        for (int y = 0; y < kMaxBrightnessVolumeSide; ++y)
            for (int z = 0; z < kMaxBrightnessVolumeSide; ++z) {
                std::uint8_t r = 255, g = 255, b = 255;
                if (x >= 8 || y >= 8 || z >= 8) ConvertRgbToMaxBrightness(2 * x, 2 * y, 2 * z, &r, &g, &b);
                const std::uint32_t want = 0xFF000000u | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
                // Stops at the first wrong texel so a bad volume gives one failure, not one per
                // texel.
                if (VolumeTexel(x, y, z) != want) {
                    ADD_FAILURE() << x << "," << y << "," << z;
                    return;
                }
            }
}

TEST_F(DeviceCreation, DepthBufferSettings) {
    struct Case {
        int sizeSet, width, height, depthSet, depth;
        D3DFORMAT format;
        UINT expectWidth, expectHeight;
    };
    // Without a set size, or with a set size of 0 x 0, the buffer is 1024 x 512 here; 300 x 200 is
    // taken as given. Depth 20 gives D16; without a set depth the format is D16 even with 24
    // stored, and 16 is written back.
    const Case cases[] = {
        {0, 0, 0, 1, 16, D3DFMT_D16, 1024, 512},   {0, 0, 0, 1, 20, D3DFMT_D16, 1024, 512},
        {0, 0, 0, 1, 24, D3DFMT_D24X8, 1024, 512}, {0, 0, 0, 1, 32, D3DFMT_D32, 1024, 512},
        {0, 0, 0, 0, 24, D3DFMT_D16, 1024, 512},   {1, 0, 0, 0, 0, D3DFMT_D16, 1024, 512},
        {1, 300, 200, 0, 0, D3DFMT_D16, 300, 200},
    };
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        D3D9_DEVICE_DATA& d = D3D9DeviceData;
        d.DepthBufferSizeSet = c.sizeSet;
        d.DepthBufferWidth = c.width;
        d.DepthBufferHeight = c.height;
        d.DepthBufferDepthSet = c.depthSet;
        d.DepthBufferDepth = c.depth;
        // Each case makes the buffer again on the same device.
        ASSERT_EQ(Graphics_D3D9_CreateDepthBuffer(), 0);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(d.DepthBuffer->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Width, c.expectWidth);
        EXPECT_EQ(desc.Height, c.expectHeight);
        if (!c.depthSet) {
            EXPECT_EQ(d.DepthBufferDepth, 16);
        }
    }
}

// ---- failures: each with its line, -1 and nothing alive ----

TEST_F(DeviceCreation, FailuresOfTheModuleTheObjectAndTheClock) {
    struct Case {
        const char* module;
        const char* exportName;  // null: the whole module
        std::string line;
        int directDraw;  // 1: the class is missing, 2: its initialisation fails
    };
    // The first case withholds the whole module, the others keep it and make DirectDraw missing or
    // failing; each must give -1, its line, no library and nothing alive.
    const Case cases[] = {
        {"d3d9.dll", nullptr, "d3d9.dll の読み込みに失敗しました", 0},
        {nullptr, nullptr, "DirectDraw オブジェクトの取得を行います....  オブジェクトの取得に失敗しました", 1},
        {nullptr, nullptr, "引き続き初期化処理... DirectDrawオブジェクトの初期化に失敗しました", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ResetWithheld();
        SetDirectDrawAbsentForTesting(c.directDraw == 1);
        SetDirectDrawInitializeFailingForTesting(c.directDraw == 2);
        if (c.exportName) WithholdExport(c.module, c.exportName);
        else if (c.module) WithholdModule(c.module);
        // The function table is reloaded once this case's withholdings and DirectDraw switches are
        // set.
        UnloadWinApiTable();
        LoadWinApiTable();
        int result = 0;
        const auto lines = LogOf([&] { result = Graphics_D3D9_TrySetupDevice(); });
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(Has(lines, c.line));
        EXPECT_EQ(D3D9DeviceData.Library, nullptr);
        EXPECT_EQ(ModuleReferenceCount("d3d9.dll"), 0);
        EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
    }
    // Neither creator: the plain entry's own line.
    SetDirectDrawAbsentForTesting(false);
    SetDirectDrawInitializeFailingForTesting(false);
    ResetWithheld();
    UnloadWinApiTable();
    LoadWinApiTable();
    WithholdExport("d3d9.dll", "Direct3DCreate9Ex");
    WithholdExport("d3d9.dll", "Direct3DCreate9");
    const auto lines = LogOf([] { EXPECT_EQ(Graphics_D3D9_TrySetupDevice(), -1); });
    EXPECT_TRUE(Has(lines, "IDirect3D9 オブジェクトを取得します.... Direct3DCreate9 APIのアドレス取得に失敗しました"));
    EXPECT_TRUE(Has(lines, "d3d9.dll の解放 1"));
    EXPECT_EQ(ModuleReferenceCount("d3d9.dll"), 0);
}

// A depth buffer that cannot be made ends the start-up after the device and
// its back buffer were taken: the back buffer must go with the device.
TEST_F(DeviceCreation, AFailedDepthBufferLeavesNothingAlive) {
    // A 2^20 x 2^20 depth buffer cannot be made, so start-up fails after the device and its back
    // buffer exist.
    D3D9DeviceData.DepthBufferSizeSet = 1;
    D3D9DeviceData.DepthBufferWidth = 1 << 20;
    D3D9DeviceData.DepthBufferHeight = 1 << 20;
    int result = 0;
    const auto lines = LogOf([&] { result = Graphics_D3D9_TrySetupDevice(); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Has(lines, "Ｚバッファを作成します.... Ｚバッファの作成に失敗しました"));
    EXPECT_EQ(D3D9DeviceData.BackBuffer, nullptr);
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
    // The GL context behind the device must be gone as well.
    EXPECT_FALSE(gl::HasContext());
}

// Every device attempt failing: four attempts on the plain object after the
// extended one failed, then the screen as the start-up began.
TEST_F(DeviceCreation, AllAttemptsFailingGiveTheGamesScreenBack) {
    // The screen start-up began with, checked again at the end.
    ScreenSettings.Width = ScreenSettings.RequestedWidth = 320;
    ScreenSettings.Height = ScreenSettings.RequestedHeight = 240;
    ScreenSettings.ColorBitDepth = 16;
    // 1000 failures outnumber the attempts, so every one fails: one on the extended object and
    // four on the plain one.
    SetD3d9CreateDeviceFailuresForTesting(1000);
    int result = 0;
    const auto lines = LogOf([&] { result = Graphics_D3D9_TrySetupDevice(); });
    EXPECT_EQ(result, -1);
    int plainFailures = 0;
    for (const std::string& l : lines)
        if (l.find("Direct3DDevice9 の作成に失敗しました") != std::string::npos) ++plainFailures;
    EXPECT_EQ(plainFailures, 4);
    EXPECT_TRUE(Has(lines, "IDirect3DDevice9Ex オブジェクトを取得します.... Direct3DDevice9Ex の作成に失敗しました"));
    EXPECT_EQ(ScreenSettings.Width, 320);
    EXPECT_EQ(ScreenSettings.Height, 240);
    EXPECT_EQ(ScreenSettings.RequestedWidth, 320);
    EXPECT_EQ(ScreenSettings.ColorBitDepth, 16);
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
    EXPECT_EQ(ModuleReferenceCount("d3d9.dll"), 0);
}

// Running out of memory at any creation either fails the start-up with
// nothing alive or is survived.
TEST_F(DeviceCreation, OutOfMemoryAtAnyCreation) {
    // The nth object creation runs out of memory; each pass starts from fresh device data and
    // hooks.
    for (int nth : {1, 2, 3, 4, 6, 9, 14, 20}) {
        SCOPED_TRACE(nth);
        D3D9DeviceData = D3D9_DEVICE_DATA{};
        ResetD3d9HooksForTesting();
        SetD3d9OutOfMemoryAtCreateForTesting(nth);
        int result = 0;
        LogOf([&] { result = Graphics_D3D9_TrySetupDevice(); });
        // A failure must leave nothing alive; a survived one must still have a device.
        if (result < 0) {
            EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
        } else {
            EXPECT_EQ(D3D9_IsDeviceCreated(), 1);
        }
        // Both outcomes end in shutdown, after which no object and no reference to d3d9.dll may
        // remain.
        Graphics_D3D9_Shutdown();
        EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
        EXPECT_EQ(ModuleReferenceCount("d3d9.dll"), 0);
    }
}

}  // namespace
}  // namespace d3d9_backend_test
