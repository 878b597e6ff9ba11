/*
 * Creates the Direct3D 9 object and device and records what the device can do in D3D9DeviceData
 * and D3D9DeviceSettings. Graphics_D3D9_LoadLibrary loads d3d9.dll,
 * Graphics_D3D9_CreateDirect3DObject takes the extended object from it when it can and the plain
 * one otherwise, and Graphics_D3D9_SetupDevice then creates the device with fallbacks, takes its
 * back buffer and swap chain, reads its caps and fills the depth and texture format tables,
 * logging each choice. The format checks run against ScreenFormat, so the back buffer must be read
 * first. The depth buffer and the max-brightness volume texture are built by their own calls once
 * a device exists.
 */
#include "vudav/d3d9/d3d9_device.h"

#include <algorithm>
#include <cstring>

#include "host/module.h"
#include "vudav/base/log.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"
#include "vudav/d3d9/d3d9_format.h"
#include "vudav/d3d9/d3d9_internal.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/device_common/device_common.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// Shared device state: the Direct3D and device interfaces, the caps, the screen format and the
// chosen depth and texture format tables.
D3D9_DEVICE_DATA D3D9DeviceData{};
// Shared settings: the adapter choice, multisampling and the capability switches derived from the
// caps in ReadCaps.
D3D9_DEVICE_SETTINGS D3D9DeviceSettings{};

namespace {

using namespace host;

// The present flag asked for only when the back buffer is not multisampled, so that it can later
// be locked.
constexpr DWORD kLockableBackBuffer = 0x1;   // D3DPRESENTFLAG_LOCKABLE_BACKBUFFER
constexpr DWORD kRenderStateZEnable = 7;     // D3DRS_ZENABLE
constexpr DWORD kScanLineProgressive = 1;    // D3DSCANLINEORDERING_PROGRESSIVE
// Default memory-image colour types handed to MemImg_SetDefaultColorType for 16-bit and 32-bit
// screens.
constexpr int kColorType16 = 0, kColorType32 = 1;

// Clock hook for the lock measurement; null means the performance counter.
std::int64_t (*g_lockClock)() = nullptr;

// Every timing in the back-buffer lock measurement reads this clock, so a test can replace it
// through SetD3D9LockMeasureClockForTesting.
std::int64_t LockClock() { return g_lockClock ? g_lockClock() : static_cast<std::int64_t>(GetNowPerfCount()); }

struct FormatName {
    D3DFORMAT Format;
    const char16_t* Name;
};
// Name table for logging. NameOf searches it in order, so a format missing from it, including
// zero, logs as D3DFMT_UNKNOWN.
constexpr FormatName kFormatNames[] = {
    {D3DFMT_R8G8B8, u"D3DFMT_R8G8B8"},
    {D3DFMT_A8R8G8B8, u"D3DFMT_A8R8G8B8"},
    {D3DFMT_X8R8G8B8, u"D3DFMT_X8R8G8B8"},
    {D3DFMT_R5G6B5, u"D3DFMT_R5G6B5"},
    {D3DFMT_X1R5G5B5, u"D3DFMT_X1R5G5B5"},
    {D3DFMT_A1R5G5B5, u"D3DFMT_A1R5G5B5"},
    {D3DFMT_A4R4G4B4, u"D3DFMT_A4R4G4B4"},
    {D3DFMT_R3G3B2, u"D3DFMT_R3G3B2"},
    {D3DFMT_A8, u"D3DFMT_A8"},
    {D3DFMT_A8R3G3B2, u"D3DFMT_A8R3G3B2"},
    {D3DFMT_X4R4G4B4, u"D3DFMT_X4R4G4B4"},
    {D3DFMT_A2B10G10R10, u"D3DFMT_A2B10G10R10"},
    {D3DFMT_A8B8G8R8, u"D3DFMT_A8B8G8R8"},
    {D3DFMT_X8B8G8R8, u"D3DFMT_X8B8G8R8"},
    {D3DFMT_G16R16, u"D3DFMT_G16R16"},
    {D3DFMT_A2R10G10B10, u"D3DFMT_A2R10G10B10"},
    {D3DFMT_A16B16G16R16, u"D3DFMT_A16B16G16R16"},
    {D3DFMT_L8, u"D3DFMT_L8"},
    {D3DFMT_A8L8, u"D3DFMT_A8L8"},
    {D3DFMT_D32, u"D3DFMT_D32"},
    {D3DFMT_D24S8, u"D3DFMT_D24S8"},
    {D3DFMT_D24X8, u"D3DFMT_D24X8"},
    {D3DFMT_D16, u"D3DFMT_D16"},
    {D3DFMT_L16, u"D3DFMT_L16"},
    {D3DFMT_R16F, u"D3DFMT_R16F"},
    {D3DFMT_G16R16F, u"D3DFMT_G16R16F"},
    {D3DFMT_A16B16G16R16F, u"D3DFMT_A16B16G16R16F"},
    {D3DFMT_R32F, u"D3DFMT_R32F"},
    {D3DFMT_G32R32F, u"D3DFMT_G32R32F"},
    {D3DFMT_A32B32G32R32F, u"D3DFMT_A32B32G32R32F"},
    {D3DFMT_DXT1, u"D3DFMT_DXT1"},
    {D3DFMT_DXT2, u"D3DFMT_DXT2"},
    {D3DFMT_DXT3, u"D3DFMT_DXT3"},
    {D3DFMT_DXT4, u"D3DFMT_DXT4"},
    {D3DFMT_DXT5, u"D3DFMT_DXT5"},
};

const char16_t* NameOf(D3DFORMAT format) {
    for (const FormatName& n : kFormatNames)
        if (n.Format == format) return n.Name;
    return u"D3DFMT_UNKNOWN";
}

// Releases the interface when there is one and always leaves the pointer null, so a second call on
// the same pointer does nothing.
template <typename T>
void ReleaseAndForget(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// True when the window is not in mode 1 and a full-screen scaling mode other than 0 is in use;
// this picks the non-windowed present parameters and the monitor-rect read.
int IsExclusiveFullScreen() { return IsGraphicsWindowMode() != 1 && GetFullScreenScalingModeInUse() != 0; }

// Keeps the screen's bit depth and the default memory-image colour type in step: 32 selects the
// 32-bit type, any other depth the 16-bit type.
void SetColorDepth(int depth) {
    ScreenSettings.ColorBitDepth = depth;
    MemImg_SetDefaultColorType(depth == 32 ? kColorType32 : kColorType16);
}

// 1 when the HAL device on the adapter in use accepts the format as a texture with the given usage
// against the current ScreenFormat.
int CheckFormat(DWORD usage, D3DFORMAT format) {
    return D3D9_CheckDeviceFormat(D3D9_AdapterInUse(), D3DDEVTYPE_HAL, D3D9DeviceData.ScreenFormat, usage,
                                  D3DRTYPE_TEXTURE, format) >= 0
               ? 1
               : 0;
}

// ---- the texture format rows ----

enum class RowKind { Fail, Zero, Dxt, Row7 };

// One texture format row: the candidates are tried in order until a zero entry, and Kind decides
// what happens when none is accepted.
struct FormatRowSpec {
    int Index;
    D3DFORMAT Candidates[4];
    const char16_t* Found;  // with %s
    const char16_t* None;   // the line when none is accepted (a DXT row: unused)
    RowKind Kind;
    int FallbackIndex;  // DXT rows: the row used in place
};

// Marker candidate, not a real format: ChooseTextureFormats replaces its first use with the
// screen's own 16-bit format and its second with the other one.
constexpr D3DFORMAT kScreen16 = 0xFFFFFFFFu;  // row 35: the screen's 16-bit format, then the other

// Rows are filled in this order, and later rows read earlier ones: row 7 falls back to row 6, and
// the DXT rows fall back to rows 9 and 10, so those rows must stay ahead of them.
const FormatRowSpec kFormatRows[] = {
    {6, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, u"16bit カラーフォーマットは %s です",
     u"使用できる 16bit カラーフォーマットが見つかりませんでした\n", RowKind::Fail, 0},
    {7, {D3DFMT_X8R8G8B8}, u"32bit カラーフォーマットは %s です", nullptr, RowKind::Row7, 6},
    {8, {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8}, u"アルファ付き 16bit カラーフォーマットは %s です",
     u"使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n", RowKind::Fail, 0},
    {9, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, u"アルファ付き 32bit カラーフォーマットは %s です",
     u"使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n", RowKind::Fail, 0},
    {10, {D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, u"アルファテスト用 16bit カラーフォーマットは %s です",
     u"使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n", RowKind::Fail, 0},
    {11, {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4}, u"アルファテスト用 32bit カラーフォーマットは %s です",
     u"使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n", RowKind::Fail, 0},
    {12, {D3DFMT_DXT1}, u"ＤＸＴ１テクスチャフォーマットは%s", u"D3DFMT_DXT1 です", RowKind::Dxt, 10},
    {13, {D3DFMT_DXT2}, u"ＤＸＴ２テクスチャフォーマットは%s", u"D3DFMT_DXT2 です", RowKind::Dxt, 9},
    {14, {D3DFMT_DXT3}, u"ＤＸＴ３テクスチャフォーマットは%s", u"D3DFMT_DXT3 です", RowKind::Dxt, 9},
    {15, {D3DFMT_DXT4}, u"ＤＸＴ４テクスチャフォーマットは%s", u"D3DFMT_DXT4 です", RowKind::Dxt, 9},
    {16, {D3DFMT_DXT5}, u"ＤＸＴ５テクスチャフォーマットは%s", u"D3DFMT_DXT5 です", RowKind::Dxt, 9},
    {24, {D3DFMT_A16B16G16R16}, u"ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できるABGR整数16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {25, {D3DFMT_A16B16G16R16F}, u"ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できるABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {26, {D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}, u"ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できるABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {27, {D3DFMT_A8R8G8B8}, u"１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数8ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {28, {D3DFMT_G16R16, D3DFMT_A16B16G16R16}, u"１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {29, {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F},
     u"１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {30, {D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
     u"１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {31, {D3DFMT_A8R8G8B8}, u"２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数8ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {32, {D3DFMT_G16R16, D3DFMT_A16B16G16R16}, u"２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {33, {D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F},
     u"２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {34, {D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
     u"２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {35, {kScreen16, kScreen16, D3DFMT_X8R8G8B8}, u"描画用 16bit カラーフォーマットは %s です",
     u"使用できる描画用 16bit カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {36, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, u"描画用 32bit カラーフォーマットは %s です",
     u"使用できる描画用 32bit カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {37, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, u"描画用アルファ付き 32bit カラーフォーマットは %s です",
     u"使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {38, {D3DFMT_A16B16G16R16}, u"描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {39, {D3DFMT_A16B16G16R16F}, u"描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {40, {D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F}, u"描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {41, {D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A8R8G8B8}, u"描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数8ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {42, {D3DFMT_L16, D3DFMT_G16R16, D3DFMT_A16B16G16R16}, u"描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {43, {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F},
     u"描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {44, {D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
     u"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {45, {D3DFMT_A8L8, D3DFMT_A8R8G8B8}, u"描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数8ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {46, {D3DFMT_G16R16, D3DFMT_A16B16G16R16}, u"描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {47, {D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F},
     u"描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
    {48, {D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
     u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", RowKind::Zero, 0},
};

// -1 when a required row found no format (its line is logged).
int ChooseTextureFormats() {
    // Fills D3D9DeviceData.TextureFormats row by row from kFormatRows, then derives the remaining
    // slots from the screen depth.
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    // Row 35's marker order: on an R5G6B5 screen it tries R5G6B5 then X1R5G5B5; on any other
    // screen it tries X1R5G5B5 then R5G6B5.
    const D3DFORMAT screen16First = d.ScreenFormat == D3DFMT_R5G6B5 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    const D3DFORMAT screen16Second = screen16First == D3DFMT_R5G6B5 ? D3DFMT_X1R5G5B5 : D3DFMT_R5G6B5;
    for (const FormatRowSpec& row : kFormatRows) {
        // Rows 35 and up are draw targets, so their formats are checked with render-target usage;
        // the rest are checked as plain textures.
        const DWORD usage = row.Index >= 35 ? D3DUSAGE_RENDERTARGET : 0;
        D3DFORMAT chosen = 0;
        // A zero entry ends the candidate list early, so rows with fewer than four candidates stop
        // at their last real one.
        for (int i = 0; i < 4 && row.Candidates[i]; ++i) {
            D3DFORMAT c = row.Candidates[i];
            if (c == kScreen16) c = i == 0 ? screen16First : screen16Second;
            if (CheckFormat(usage, c)) {
                chosen = c;
                break;
            }
        }
        // Render-target rows print X1R5G5B5 by its older name.
        const char16_t* name = (row.Index == 35 || row.Index == 36) && chosen == D3DFMT_X1R5G5B5
                                   ? u"D3DFMT_R5G5B5"
                                   : NameOf(chosen);
        switch (row.Kind) {
            case RowKind::Dxt:
                // A DXT row never fails: when the compressed format is refused, the slot takes the
                // fallback row's format, for example DXT1 takes row 10's alpha-test 16-bit format.
                d.TextureFormats[row.Index] = chosen ? chosen : d.TextureFormats[row.FallbackIndex];
                // On success the row's second text, which names the format, fills the %s; on
                // refusal the unusable text does.
                AddLogFormatPlainW(row.Found, chosen ? row.None : u"使えません");
                break;
            case RowKind::Row7:
                // When X8R8G8B8 is refused, row 7 takes row 6's 16-bit format and logs that
                // format's name instead.
                if (!chosen) {
                    chosen = d.TextureFormats[row.FallbackIndex];
                    name = NameOf(chosen);
                }
                d.TextureFormats[row.Index] = chosen;
                AddLogFormatPlainW(row.Found, name);
                break;
            case RowKind::Fail:
            case RowKind::Zero:
                // A refused row stores zero in its slot; only Fail rows (6, 8 to 11) stop the
                // whole choice with -1, while Zero rows log and go on.
                d.TextureFormats[row.Index] = chosen;
                if (chosen) {
                    AddLogFormatPlainW(row.Found, name);
                } else {
                    AddLogW(row.None);
                    if (row.Kind == RowKind::Fail) return -1;
                }
                break;
        }
    }
    // Any depth other than 16 counts as 32 here.
    const int depth32 = ScreenSettings.ColorBitDepth != 16;
    D3DFORMAT* t = d.TextureFormats;
    // Slots 0 to 5 follow the screen depth in pairs: with a 32-bit screen slots 0 and 1 take row
    // 7, 2 and 3 row 9, 4 and 5 row 11; with 16 bits rows 6, 8 and 10.
    t[0] = t[1] = depth32 ? t[7] : t[6];
    t[2] = t[3] = depth32 ? t[9] : t[8];
    t[4] = t[5] = depth32 ? t[11] : t[10];
    // Slots 17 and 18 always use the 32-bit alpha format, whatever the screen depth.
    t[17] = t[18] = t[9];
    // Slot 49 takes the draw-target row for the screen depth (36 or 35), slot 50 the alpha-test
    // row for it (11 or 10).
    t[49] = depth32 ? t[36] : t[35];
    t[50] = depth32 ? t[11] : t[10];
    return 0;
}

// Fills the three depth slots for 16, 24 and 32 bits. A format counts only when it is a valid
// depth-stencil format and also matches the screen format.
void ChooseDepthFormats() {
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    const UINT adapter = D3D9_AdapterInUse();
    auto ok = [&](D3DFORMAT f) {
        return Graphics_D3D9_CheckDepthFormat(adapter, D3DDEVTYPE_HAL, d.ScreenFormat, d.ScreenFormat, f) == 0;
    };
    // Slot 0 is set to D16 without a check.
    d.DepthFormats[0] = D3DFMT_D16;
    // Slot 1 prefers D24X8, then D32, and falls back to D16 when neither is accepted.
    d.DepthFormats[1] = ok(D3DFMT_D24X8) ? D3DFMT_D24X8 : ok(D3DFMT_D32) ? D3DFMT_D32 : D3DFMT_D16;
    // Slot 2 takes the first of D32, D24X8 and D16 that is accepted; when none is, it keeps
    // whatever it held before.
    for (D3DFORMAT f : {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16}) {
        if (ok(f)) {
            d.DepthFormats[2] = f;
            break;
        }
    }
    AddLogFormatPlainW(u"16bit Zバッファフォーマットは %s です", NameOf(d.DepthFormats[0]));
    AddLogFormatPlainW(u"24bit Zバッファフォーマットは %s です", NameOf(d.DepthFormats[1]));
    AddLogFormatPlainW(u"32bit Zバッファフォーマットは %s です", NameOf(d.DepthFormats[2]));
}

// Logs, for each of the five colour formats, whether the device accepts it for vertex texture
// fetch; nothing is stored.
void LogVertexTextureFormats() {
    struct Row {
        D3DFORMAT Format;
        const char16_t* Yes;
        const char16_t* No;
    };
    static constexpr Row rows[] = {
        {D3DFMT_A8R8G8B8, u"A8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
         u"A8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
        {D3DFMT_X8R8G8B8, u"X8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
         u"X8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
        {D3DFMT_R5G6B5, u"R5G6B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
         u"R5G6B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
        {D3DFMT_A1R5G5B5, u"A1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
         u"A1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
        {D3DFMT_X1R5G5B5, u"X1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できます\n",
         u"X1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用できません\n"},
    };
    for (const Row& r : rows) AddLogW(CheckFormat(D3DUSAGE_QUERY_VERTEXTEXTURE, r.Format) ? r.Yes : r.No);
}

// Logs the limits and switches ReadCaps stored, so it must run after ReadCaps.
void LogCapabilities() {
    const D3D9_DEVICE_DATA& d = D3D9DeviceData;
    const D3DCAPS9& c = d.Caps;
    AddLogFormatW(u"一度に描画できるプリミティブの最大数:%d", static_cast<int>(c.MaxPrimitiveCount));
    AddLogFormatW(u"対応している最大頂点インデックス:%d", static_cast<int>(c.MaxVertexIndex));
    AddLogFormatW(u"同時にレンダリングできるバッファの数:%d", static_cast<int>(c.NumSimultaneousRTs));
    AddLogFormatW(u"最大テクスチャサイズ　幅:%d 高さ:%d", d.MaxTextureWidth, d.MaxTextureHeight);
    AddLogFormatPlainW(u"テクスチャステージテンポラリレジスタ：%s", d.StageTemporaryRegister ? u"使用可" : u"使用不可");
    AddLogFormatPlainW(u"減算合成のハードウェア対応：%s", d.BlendOperation ? u"ネイティブ" : u"エミュレート");
    // Only the low 16 bits, the major and minor version, are logged.
    const unsigned deviceVs = c.VertexShaderVersion & 0xFFFF;
    // With hardware vertex processing the device's own vertex shader version is the hardware one;
    // otherwise the adapter's caps give the hardware version and the device reports the emulated
    // one.
    if (d.HardwareVertexProcessing) {
        AddLogFormatW(u"ハードウェア頂点シェーダーバージョンコード：%x", deviceVs);
        AddLogW(u"エミュレーション頂点シェーダーバージョンコード：エミュレーション無し\n");
    } else {
        AddLogFormatW(u"ハードウェア頂点シェーダーバージョンコード：%x", static_cast<unsigned>(d.AdapterVertexShaderVersion & 0xFFFF));
        AddLogFormatW(u"エミュレーション頂点シェーダーバージョンコード：%x", deviceVs);
    }
    AddLogFormatW(u"ピクセルシェーダーバージョンコード：%x", static_cast<unsigned>(c.PixelShaderVersion & 0xFFFF));
}

// Copies `rows` rows of `rowBytes` between two locked rectangles.
void CopyRows(const D3DLOCKED_RECT& from, const D3DLOCKED_RECT& to, int rows, int rowBytes) {
    // The pitches can differ from rowBytes and from each other, so every row is addressed through
    // its own surface's pitch rather than by one block copy.
    for (int y = 0; y < rows; ++y)
        std::memcpy(static_cast<std::uint8_t*>(to.pBits) + static_cast<std::ptrdiff_t>(y) * to.Pitch,
                    static_cast<const std::uint8_t*>(from.pBits) + static_cast<std::ptrdiff_t>(y) * from.Pitch,
                    static_cast<std::size_t>(rowBytes));
}

// One pass of the lock measurement: the two times, -1 each when not measured.
void MeasureLockPass(int size, std::int64_t* lockTime, std::int64_t* copyTime) {
    // Times two ways of reading a size by size square from the top-left of the back buffer into a
    // system-memory surface: a direct read-only lock, and a copy through a temporary render
    // target.
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    *lockTime = *copyTime = -1;
    const COLOR_FORMAT* format = Graphics_D3D9_GetFormatColorFormat(d.ScreenFormat);
    if (!format || !d.BackBuffer) return;
    // Bytes per row come from the screen format's pixel size; without a known format or a back
    // buffer nothing is measured and both times stay -1.
    const int rowBytes = size * format->BytesPerPixel;
    const RECT rect{0, 0, size, size};
    IDirect3DSurface9* first = nullptr;
    if (D3D9_CreateOffscreenPlainSurface(size, size, d.ScreenFormat, D3DPOOL_SYSTEMMEM, &first, nullptr) < 0) return;
    D3DLOCKED_RECT firstLock{};
    if (first->LockRect(&firstLock, nullptr, 0) < 0) {
        first->Release();
        return;
    }
    D3DLOCKED_RECT backLock{};
    // The lock time covers locking the back buffer region, copying the rows and unlocking.
    if (d.BackBuffer->LockRect(&backLock, &rect, D3DLOCK_READONLY) >= 0) {
        const std::int64_t start = LockClock();
        CopyRows(backLock, firstLock, size, rowBytes);
        d.BackBuffer->UnlockRect();
        *lockTime = LockClock() - start;

        // The copy time covers creating the temporary render target and system-memory surface, the
        // StretchRect into the target, GetRenderTargetData and the row copy, so creation cost is
        // part of it.
        const std::int64_t copyStart = LockClock();
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* second = nullptr;
        D3DLOCKED_RECT secondLock{};
        // Any failing step in this chain skips the copy time, which then stays -1.
        if (D3D9_CreateRenderTarget(size, size, d.ScreenFormat, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr) >= 0 &&
            D3D9_CreateOffscreenPlainSurface(size, size, d.ScreenFormat, D3DPOOL_SYSTEMMEM, &second, nullptr) >= 0 &&
            D3D9_StretchRect(d.BackBuffer, &rect, target, nullptr, D3DTEXF_NONE) >= 0 &&
            D3D9_GetRenderTargetData(target, second) >= 0 && second->LockRect(&secondLock, nullptr, D3DLOCK_READONLY) >= 0) {
            CopyRows(secondLock, firstLock, size, rowBytes);
            second->UnlockRect();
            ReleaseAndForget(target);
            ReleaseAndForget(second);
            *copyTime = LockClock() - copyStart;
        }
        // Releases whatever the chain created before it stopped; after a full success both
        // pointers are already null and these calls do nothing.
        ReleaseAndForget(target);
        ReleaseAndForget(second);
    }
    first->UnlockRect();
    first->Release();
}

// Chooses whether the back buffer is read by locking it: off with multisampling, which logs that
// it cannot lock, and otherwise on only when the lock measurement is faster.
void DecideBackBufferLock() {
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    d.BackBufferLock = 0;
    if (D3D9DeviceSettings.MultiSampleType != 0) {
        AddLogW(u"フルシーンアンチエイリアスを使用する場合はバックバッファはロックできません\n");
        return;
    }
    // The square is 256 halved until it fits both screen sides; a 200 by 150 screen, for example,
    // gives 128.
    int size = 256;
    while (size > 1 && (size > ScreenSettings.Width || size > ScreenSettings.Height)) size /= 2;
    std::int64_t lockTime = -1, copyTime = -1;
    // Three passes are run and each one resets both times, so only the last pass decides; an
    // earlier pass can warm up the paths.
    for (int pass = 0; pass < 3; ++pass) MeasureLockPass(size, &lockTime, &copyTime);
    // Either path failing in the last pass leaves the back buffer unlocked.
    if (lockTime < 0 || copyTime < 0) {
        AddLogW(u"バックバッファはロックできません\n");
        return;
    }
    AddLogFormatW(u"バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec",
                  static_cast<int>(ConvertPerfCountToNanoseconds(static_cast<std::uint64_t>(lockTime))),
                  static_cast<int>(ConvertPerfCountToNanoseconds(static_cast<std::uint64_t>(copyTime))));
    // Equal times keep the lock off.
    if (lockTime < copyTime) {
        d.BackBufferLock = 1;
        AddLogW(u"バックバッファロックを使用します\n");
    } else {
        AddLogW(u"バックバッファロックを使用しません\n");
    }
}

// Copies the device caps into the device data and settings and derives the shader-model flags;
// called after device creation, since it reads the created device's caps.
void ReadCaps() {
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    D3D9_DEVICE_SETTINGS& s = D3D9DeviceSettings;
    D3D9_GetCreatedDeviceCaps(&d.Caps);
    const D3DCAPS9& c = d.Caps;
    d.TextureStageCount = static_cast<int>(c.MaxTextureBlendStages);
    s.VertexColorBgr = 1;
    s.Switch2 = 0;
    s.Switch3 = 1;
    // At most eight simultaneous render targets are recorded, whatever the caps report.
    s.RenderTargetCount = static_cast<int>(std::min<DWORD>(c.NumSimultaneousRTs, 8));
    s.SubtractBlend = (c.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) ? 1 : 0;
    s.SeparateAlphaBlend = (c.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) ? 1 : 0;
    s.PowerOfTwoRequired = (c.TextureCaps & D3DPTEXTURECAPS_POW2) ? 1 : 0;
    s.SquareOnly = (c.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : 0;
    s.NonPowerOfTwoConditional = (c.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ? 1 : 0;
    // A reported maximum of zero is treated as 256, and MaxTextureSize is the smaller of the two
    // sides.
    d.MaxTextureWidth = c.MaxTextureWidth ? static_cast<int>(c.MaxTextureWidth) : 256;
    d.MaxTextureHeight = c.MaxTextureHeight ? static_cast<int>(c.MaxTextureHeight) : 256;
    s.MaxTextureSize = std::min(d.MaxTextureWidth, d.MaxTextureHeight);
    s.MaxPrimitiveCount = static_cast<int>(c.MaxPrimitiveCount);
    s.MaxVertexIndex = static_cast<int>(c.MaxVertexIndex);
    d.StageTemporaryRegister = (c.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) ? 1 : 0;
    // BlendOperation and SubtractBlend both come from the same blend-operation cap.
    d.BlendOperation = s.SubtractBlend;
    const unsigned vs = c.VertexShaderVersion & 0xFFFF, ps = c.PixelShaderVersion & 0xFFFF;
    d.VertexShader20 = vs >= 0x200;
    d.PixelShader20 = ps >= 0x200;
    d.VertexShader30 = vs >= 0x300;
    d.PixelShader30 = ps >= 0x300;
    // Shader model 3.0 is kept only when both vertex and pixel shaders reach it; a 3.0 vertex
    // shader with a 2.0 pixel shader clears both 3.0 flags.
    if (!(d.VertexShader30 && d.PixelShader30)) d.VertexShader30 = d.PixelShader30 = 0;
    // Sets both state-cache values to 255 and raises StateChanged.
    D3D9StateCache.DiffuseFromVertex = D3D9StateCache.SpecularFromVertex = 255;
    D3D9StateCache.StateChanged = 1;
}

// The shader model the adapter offers (200, 300; 0 below 2.0), before a
// device exists: the multisample settings are kept only from 2.0 up.
int AdapterShaderModel() {
    // Queries the HAL caps of the adapter in use directly from the Direct3D object; a failed query
    // counts as below 2.0.
    D3DCAPS9 caps{};
    if (D3D9_GetDeviceCaps(D3D9_AdapterInUse(), D3DDEVTYPE_HAL, &caps) < 0) return 0;
    const unsigned vs = caps.VertexShaderVersion & 0xFFFF, ps = caps.PixelShaderVersion & 0xFFFF;
    if (vs >= 0x300 && ps >= 0x300) return 300;
    if (vs >= 0x200 && ps >= 0x200) return 200;
    return 0;
}

// Plain function pointer form of the check, so D3D9QueueCall can take it as a template argument.
int CheckMultiSampleQueued(D3DFORMAT format, D3DMULTISAMPLE_TYPE* type, DWORD* quality, int stop) {
    return Graphics_D3D9_CheckMultiSampleSupport(format, type, quality, stop);
}

}  // namespace

void SetD3D9LockMeasureClockForTesting(std::int64_t (*clock)()) { g_lockClock = clock; }

// The set adapter index is used only when the setting is on and the index is non-negative;
// otherwise adapter 0.
UINT D3D9_AdapterInUse() {
    return D3D9DeviceSettings.AdapterSet && D3D9DeviceSettings.Adapter >= 0
               ? static_cast<UINT>(D3D9DeviceSettings.Adapter)
               : 0;
}

const char16_t* D3D9_FormatName(D3DFORMAT format) { return NameOf(format); }

int D3D9_IsObjectCreated() { return D3D9DeviceData.Direct3D ? 1 : 0; }
int D3D9_IsObjectExCreated() { return D3D9DeviceData.Direct3DEx ? 1 : 0; }
int D3D9_IsDeviceCreated() { return D3D9DeviceData.Device ? 1 : 0; }

int Graphics_D3D9_LoadLibrary() {
    // The API table is loaded before the library, and a failed load is logged and returns -1.
    LoadWinApiTable();
    D3D9DeviceData.Library = LoadLibraryW(u"d3d9.dll");
    if (!D3D9DeviceData.Library) {
        AddLogW(u"d3d9.dll の読み込みに失敗しました\n");
        return -1;
    }
    return 0;
}

// Frees the library only when one is loaded and clears the handle, so repeated calls return 0
// without effect.
int Graphics_D3D9_FreeLibrary() {
    if (D3D9DeviceData.Library) {
        AddLogW(u"d3d9.dll の解放 1\n");
        FreeLibrary(D3D9DeviceData.Library);
        D3D9DeviceData.Library = nullptr;
    }
    return 0;
}

// Any earlier object is released first. Direct3DEx only aliases Direct3D, so it is cleared rather
// than released.
int Graphics_D3D9_CreateDirect3DObject() {
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    ReleaseAndForget(d.Direct3D);
    d.Direct3DEx = nullptr;
    if (!d.Library) return -1;
    // Once device creation on the extended object has failed, ExRefused skips the extended entry
    // and the plain object is taken.
    if (!d.ExRefused) {
        // Looked up first: a system without the extended entry logs only the
        // plain line.
        using CreateEx = HRESULT (*)(UINT, IDirect3D9Ex**);
        if (auto createEx = reinterpret_cast<CreateEx>(GetProcAddress(d.Library, "Direct3DCreate9Ex"))) {
            AddLogW(u"IDirect3D9Ex オブジェクトを取得します.... ");
            IDirect3D9Ex* ex = nullptr;
            // The extended object also fills Direct3D, so later code can use the plain interface
            // either way.
            if (createEx(D3D_SDK_VERSION, &ex) >= 0 && ex) {
                d.Direct3DEx = ex;
                d.Direct3D = ex;
            }
        }
    }
    // Reached when the extended entry is refused, missing or failed; its log line then comes after
    // the extended one.
    if (!d.Direct3D) {
        AddLogW(u"IDirect3D9 オブジェクトを取得します.... ");
        using Create = IDirect3D9* (*)(UINT);
        auto create = reinterpret_cast<Create>(GetProcAddress(d.Library, "Direct3DCreate9"));
        if (!create) {
            AddLogW(u"Direct3DCreate9 APIのアドレス取得に失敗しました\n");
            return -1;
        }
        d.Direct3D = create(D3D_SDK_VERSION);
        if (!d.Direct3D) {
            AddLogW(u"IDirect3D9 オブジェクトの取得に失敗しました\n");
            return -1;
        }
    }
    AddLogW(u"成功\n");
    return 0;
}

int Graphics_D3D9_ReleaseDirect3DObject() {
    ReleaseAndForget(D3D9DeviceData.Direct3D);
    D3D9DeviceData.Direct3DEx = nullptr;
    return 0;
}

// Builds the present parameters from the screen settings and creates the device, trying the
// extended interface when there is one. Returns -1 on a plain failure and -2 when the extended
// device fails, which also sets ExRefused.
int Graphics_D3D9_CreateDeviceObject() {
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    D3D9_DEVICE_SETTINGS& s = D3D9DeviceSettings;
    if (!d.Direct3D) return -1;
    LoadWinApiTable();
    const UINT adapter = D3D9_AdapterInUse();
    const int exclusive = IsExclusiveFullScreen();
    D3DPRESENT_PARAMETERS p{};
    D3DDISPLAYMODEEX mode{};
    // The exclusive path sizes the back buffer from the full-screen mode and fills the
    // display-mode record that only CreateDeviceEx uses.
    if (exclusive) {
        SetupFullScreenDisplayMode();
        const int depth = ScreenSettings.ColorBitDepth;
        // Only 16 and 32 bits are accepted; any other depth is logged and fails with -1.
        if (depth != 16 && depth != 32) {
            AddLogW(u"非対応のバックバッファービット深度が指定されました\n");
            return -1;
        }
        const DISPLAY_MODE& m = ScreenSettings.FullScreenMode;
        AddLogFormatW(u"画面解像度を %u x %u  リフレッシュレートを %dHz に変更します", static_cast<unsigned>(m.Width),
                      static_cast<unsigned>(m.Height), m.RefreshRate);
        p.BackBufferWidth = static_cast<UINT>(m.Width);
        p.BackBufferHeight = static_cast<UINT>(m.Height);
        // A 32-bit mode uses X8R8G8B8; a 16-bit mode uses R5G6B5 when the adapter lists modes in
        // it and X1R5G5B5 otherwise.
        p.BackBufferFormat = depth == 32 ? D3DFMT_X8R8G8B8
                             : d.Direct3D->GetAdapterModeCount(adapter, D3DFMT_R5G6B5) > 0 ? D3DFMT_R5G6B5
                                                                                           : D3DFMT_X1R5G5B5;
        // A non-positive refresh rate is passed as 0.
        p.FullScreen_RefreshRateInHz = static_cast<UINT>(m.RefreshRate > 0 ? m.RefreshRate : 0);
        p.Windowed = FALSE;
        mode.Size = sizeof mode;
        mode.Width = p.BackBufferWidth;
        mode.Height = p.BackBufferHeight;
        mode.RefreshRate = p.FullScreen_RefreshRateInHz;
        mode.Format = p.BackBufferFormat;
        mode.ScanLineOrdering = kScanLineProgressive;
    } else {
        // The windowed path uses the desktop format of adapter 0 and sets the colour depth from
        // it; a desktop format outside these four leaves the depth as it was.
        D3DDISPLAYMODE desktop{};
        d.Direct3D->GetAdapterDisplayMode(0, &desktop);
        if (desktop.Format == D3DFMT_X8R8G8B8) {
            SetColorDepth(32);
        } else if (desktop.Format == D3DFMT_R5G6B5 || desktop.Format == D3DFMT_X1R5G5B5 ||
                   desktop.Format == D3DFMT_A1R5G5B5) {
            SetColorDepth(16);
        }
        // In window mode 1 the back buffer has the screen size; otherwise, such as scaled full
        // screen on a window, it has the full-screen mode's size.
        if (IsGraphicsWindowMode() == 1) {
            p.BackBufferWidth = static_cast<UINT>(ScreenSettings.Width);
            p.BackBufferHeight = static_cast<UINT>(ScreenSettings.Height);
        } else {
            SetupFullScreenDisplayMode();
            p.BackBufferWidth = static_cast<UINT>(ScreenSettings.FullScreenMode.Width);
            p.BackBufferHeight = static_cast<UINT>(ScreenSettings.FullScreenMode.Height);
        }
        p.BackBufferFormat = desktop.Format;
        p.Windowed = TRUE;
    }
    p.BackBufferCount = 1;
    // The requested multisample type is checked against the back buffer format and D16, and
    // lowered until both accept it; the settings keep what was granted.
    if (s.MultiSampleType != 0) {
        D3DMULTISAMPLE_TYPE type = static_cast<D3DMULTISAMPLE_TYPE>(s.MultiSampleType);
        DWORD quality = static_cast<DWORD>(s.MultiSampleQuality);
        Graphics_D3D9_CheckMultiSampleSupport(p.BackBufferFormat, &type, &quality, 0);
        // A count the device cannot give falls to the next lower one it can.
        if (static_cast<int>(type) != s.MultiSampleType)
            AddLogFormatPlainW(u"マルチサンプル数 %d は使えません。%d を使用します", s.MultiSampleType,
                               static_cast<int>(type));
        s.MultiSampleType = static_cast<int>(type);
        s.MultiSampleQuality = static_cast<int>(quality);
    } else {
        s.MultiSampleQuality = 0;
    }
    const int multisample = s.MultiSampleType != 0;
    p.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(s.MultiSampleType);
    p.MultiSampleQuality = static_cast<DWORD>(s.MultiSampleQuality);
    // Discard is used for exclusive screens and for multisampling; otherwise the back buffer is
    // copied on present.
    p.SwapEffect = exclusive || multisample ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = GetGraphicsWindowHandle();
    p.Flags = multisample ? 0 : kLockableBackBuffer;
    // Presentation waits for one vertical sync when the wait flag is set, and presents at once
    // otherwise.
    p.PresentationInterval = GetWaitVSyncFlag() ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

    D3DCAPS9 adapterCaps{};
    d.Direct3D->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &adapterCaps);
    // Hardware vertex processing is tried only when the adapter reaches shader model 2.0 for both
    // vertex and pixel shaders.
    d.HardwareVertexProcessing =
        (adapterCaps.VertexShaderVersion & 0xFFFF) >= 0x200 && (adapterCaps.PixelShaderVersion & 0xFFFF) >= 0x200;
    d.AdapterVertexShaderVersion = adapterCaps.VertexShaderVersion;
    // FPU_PRESERVE is added to both attempts when the setting asks for it.
    const DWORD base = s.FpuPreserve ? D3DCREATE_FPU_PRESERVE : 0;
    const HWND focus = GetGraphicsWindowHandle();

    // Two attempts: the processing the caps suggest, then software.
    auto attempt = [&](auto create) {
        // Each attempt gets its own copy of the parameters, so the second try starts from the
        // values built above rather than from anything the first call changed.
        D3DPRESENT_PARAMETERS first = p;
        if (create(base | (d.HardwareVertexProcessing ? D3DCREATE_MIXED_VERTEXPROCESSING
                                                      : D3DCREATE_SOFTWARE_VERTEXPROCESSING),
                   &first) >= 0) {
            AddLogW(u"ハードウエア頂点演算を使用します\n");
            return true;
        }
        // After the first failure the flag stays 0, so the caps log reports software processing.
        d.HardwareVertexProcessing = 0;
        D3DPRESENT_PARAMETERS second = p;
        if (create(base | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &second) >= 0) {
            AddLogW(u"ソフトウエア頂点演算を使用します\n");
            return true;
        }
        return false;
    };
    if (d.Direct3DEx) {
        AddLogW(u"IDirect3DDevice9Ex オブジェクトを取得します.... ");
        IDirect3DDevice9Ex* device = nullptr;
        const bool made = attempt([&](DWORD flags, D3DPRESENT_PARAMETERS* params) {
            return d.Direct3DEx->CreateDeviceEx(adapter, D3DDEVTYPE_HAL, focus, flags, params,
                                                exclusive ? &mode : nullptr, &device);
        });
        if (!made) {
            d.ExRefused = 1;
            AddLogW(u"Direct3DDevice9Ex の作成に失敗しました\n");
            return -2;
        }
        d.Device = device;
        d.DeviceEx = device;
        // Limits the device to one queued frame.
        device->SetMaximumFrameLatency(1);
    } else {
        AddLogW(u"IDirect3DDevice9 オブジェクトを取得します.... ");
        IDirect3DDevice9* device = nullptr;
        const bool made = attempt([&](DWORD flags, D3DPRESENT_PARAMETERS* params) {
            return d.Direct3D->CreateDevice(adapter, D3DDEVTYPE_HAL, focus, flags, params, &device);
        });
        if (!made) {
            AddLogW(u"Direct3DDevice9 の作成に失敗しました\n");
            return -1;
        }
        d.Device = device;
    }

    const SCREEN_SETTINGS& ss = ScreenSettings;
    // In window mode 1 or scaling mode 2 the screen is cleared to the background colour, packed as
    // alpha, red, green, blue bytes; otherwise it is cleared to zero.
    const D3DCOLOR clear = IsGraphicsWindowMode() == 1 || GetFullScreenScalingModeInUse() == 2
                               ? (static_cast<D3DCOLOR>(ss.BackgroundAlpha & 0xFF) << 24) |
                                     (static_cast<D3DCOLOR>(ss.BackgroundRed & 0xFF) << 16) |
                                     (static_cast<D3DCOLOR>(ss.BackgroundGreen & 0xFF) << 8) |
                                     static_cast<D3DCOLOR>(ss.BackgroundBlue & 0xFF)
                               : 0;
    d.Device->SetRenderState(kRenderStateZEnable, TRUE);
    // Clears and presents three times, then clears once more, so that the first frame drawn starts
    // from a cleared back buffer.
    for (int i = 0; i < 3; ++i) {
        d.Device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
        d.Device->Present(nullptr, nullptr, p.hDeviceWindow, nullptr);
    }
    d.Device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    // Keeps the swap chain for later present calls; ReleaseDeviceObject releases it.
    d.Device->GetSwapChain(0, &d.SwapChain);
    std::strcpy(s.ApiName, "DirectX 9");
    return 0;
}

// Releases the back buffer and swap chain before the device. DeviceEx only aliases Device, so it
// is cleared rather than released.
int Graphics_D3D9_ReleaseDeviceObject() {
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    // The back buffer holds the device: left behind (a start-up that failed
    // after taking it), it would keep the old device alive.
    ReleaseAndForget(d.BackBuffer);
    ReleaseAndForget(d.SwapChain);
    if (d.Device) {
        AddLogW(u"Direct3DDevice9 の解放 2\n");
        ReleaseAndForget(d.Device);
    }
    d.DeviceEx = nullptr;
    return 0;
}

// Rebuilds the device from scratch and then reads everything that depends on it, in the order the
// later steps need: the back buffer before ScreenFormat, ScreenFormat before the depth and texture
// format checks, and the back buffer again for the lock measurement.
int Graphics_D3D9_SetupDevice() {
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    D3D9_DEVICE_SETTINGS& s = D3D9DeviceSettings;
    if (!d.Direct3D) return -1;
    Graphics_D3D9_ReleaseDeviceObject();
    D3D9StateCache.SceneOpen = 0;
    // Below shader model 2.0 multisampling is dropped before any device is created.
    if (AdapterShaderModel() < 200) s.MultiSampleType = s.MultiSampleQuality = 0;

    // Each retry runs only on -1: first a 32-bit screen, then 800 by 600, then 1024 by 768. The -2
    // of a failed extended device is returned without retries.
    int result = Graphics_D3D9_CreateDeviceObject();
    if (result == -1) {
        SetColorDepth(32);
        result = Graphics_D3D9_CreateDeviceObject();
    }
    if (result == -1) {
        SetMainScreenSize(800, 600);
        result = Graphics_D3D9_CreateDeviceObject();
    }
    if (result == -1) {
        SetMainScreenSize(1024, 768);
        result = Graphics_D3D9_CreateDeviceObject();
    }
    if (result < 0) return result;

    MeasureVSyncInterval();
    // A new device holds none of the old bindings, so the state cache forgets them.
    Graphics_D3D9_StateCache_ForgetBindings();
    D3D9_GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &d.BackBuffer);
    AddLogW(u"成功\n");
    if (IsExclusiveFullScreen()) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        // Only an exclusive screen records its monitor rectangle, taken from the monitor of the
        // adapter in use.
        if (CallGetMonitorInfoW(D3D9_GetAdapterMonitor(D3D9_AdapterInUse()), &info)) s.MonitorRect = info.rcMonitor;
    }
    ReadCaps();

    D3DADAPTER_IDENTIFIER9 id{};
    D3D9_GetAdapterIdentifier(0, 0, &id);
    // The identifier strings are cut at their last byte before logging and copying.
    id.Driver[sizeof id.Driver - 1] = 0;
    id.Description[sizeof id.Description - 1] = 0;
    AddLogFormatW(u"Driver:%s  Description:%s", id.Driver, id.Description);
    std::memcpy(s.AdapterDriver, id.Driver, sizeof s.AdapterDriver);
    std::memcpy(s.AdapterDescription, id.Description, sizeof s.AdapterDescription);

    D3DSURFACE_DESC desc{};
    if (d.BackBuffer) d.BackBuffer->GetDesc(&desc);
    // Without a back buffer the description stays zeroed and ScreenFormat becomes zero.
    d.ScreenFormat = desc.Format;
    // A format other than the three expected is logged by number but kept.
    if (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_R5G6B5 && desc.Format != D3DFMT_X1R5G5B5)
        AddLogFormatW(u"バックバッファが対応していないフォーマット %d です", static_cast<int>(desc.Format));
    else
        AddLogFormatPlainW(u"画面のフォーマットは %s です", NameOf(desc.Format));

    ChooseDepthFormats();
    // Only a failed required texture row fails the setup; the depth formats never do.
    if (ChooseTextureFormats() < 0) return -1;
    LogVertexTextureFormats();
    LogCapabilities();
    DecideBackBufferLock();
    return 0;
}

// Lowers *type until both the given format and D16 accept it; with stopAtFirstRefusal set, the
// first refusal instead sets *quality to 0 and returns -1. Returns -1 only without a Direct3D
// object or on that refusal.
int Graphics_D3D9_CheckMultiSampleSupport(D3DFORMAT format, D3DMULTISAMPLE_TYPE* type, DWORD* quality,
                                          int stopAtFirstRefusal) {
    IDirect3D9* d3d = D3D9DeviceData.Direct3D;
    if (!d3d) return -1;
    // The windowed flag passed to the check is true in window mode 1 or with scaling mode 0.
    const BOOL windowed = IsGraphicsWindowMode() == 1 || GetFullScreenScalingModeInUse() == 0;
    DWORD levels[2] = {0, 0};
    const D3DFORMAT formats[2] = {format, D3DFMT_D16};
    for (int i = 0; i < 2 && *type > 0; ++i) {
        while (*type > 0 && d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, formats[i], windowed, *type,
                                                            &levels[i]) < 0) {
            if (stopAtFirstRefusal) {
                *quality = 0;
                return -1;
            }
            --*type;
        }
    }
    // The quality is capped below the fewer level count of the two formats: with 3 and 2 levels
    // and a requested quality of 5, it becomes 1. A type that falls to zero clears both.
    if (*type > 0) {
        const DWORD fewest = std::min(levels[0], levels[1]);
        if (fewest > 0 && fewest - 1 < *quality) *quality = fewest - 1;
    } else {
        *type = 0;
        *quality = 0;
    }
    return 0;
}

int Graphics_D3D9_CheckMultiSampleSupport_ASync(D3DFORMAT format, D3DMULTISAMPLE_TYPE* type, DWORD* quality,
                                                int stopAtFirstRefusal, int asyncThread) {
    // Without the async flag the check runs at once; otherwise the same arguments are handed to
    // D3D9QueueCall to run the check.
    if (!asyncThread) return Graphics_D3D9_CheckMultiSampleSupport(format, type, quality, stopAtFirstRefusal);
    return D3D9QueueCall<&CheckMultiSampleQueued, false>(format, type, quality, stopAtFirstRefusal);
}

// Returns 0 only when the depth format is a depth-stencil surface format on the adapter and also
// matches the given render-target format; -1 otherwise.
int Graphics_D3D9_CheckDepthFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) {
    if (D3D9_CheckDeviceFormat(adapter, type, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depthFormat) < 0)
        return -1;
    if (D3D9_CheckDepthStencilMatch(adapter, type, adapterFormat, renderTargetFormat, depthFormat) < 0) return -1;
    return 0;
}

// Creates the depth buffer with the current multisample settings, binds it and clears it to 1.0;
// any older buffer is released first.
int Graphics_D3D9_CreateDepthBuffer() {
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    if (!d.Device) return -1;
    ReleaseAndForget(d.DepthBuffer);
    AddLogW(u"Ｚバッファを作成します.... ");
    // Without a set, non-zero size the buffer takes the screen size rounded up to powers of two:
    // 640 by 480 gives 1024 by 512.
    if (!(d.DepthBufferSizeSet && d.DepthBufferWidth != 0 && d.DepthBufferHeight != 0)) {
        int w = 1, h = 1;
        while (w < ScreenSettings.Width) w <<= 1;
        while (h < ScreenSettings.Height) h <<= 1;
        d.DepthBufferWidth = w;
        d.DepthBufferHeight = h;
    }
    D3DFORMAT format = d.DepthFormats[0];
    // A set depth of 24 or 32 picks slot 1 or 2; any other set value uses the 16-bit slot. An
    // unset depth is recorded as 16.
    if (d.DepthBufferDepthSet && d.DepthBufferDepth != 0) {
        format = d.DepthBufferDepth == 24 ? d.DepthFormats[1] : d.DepthBufferDepth == 32 ? d.DepthFormats[2]
                                                                                          : d.DepthFormats[0];
    } else {
        d.DepthBufferDepth = 16;
    }
    const D3D9_DEVICE_SETTINGS& s = D3D9DeviceSettings;
    if (D3D9_CreateDepthStencilSurface(static_cast<UINT>(d.DepthBufferWidth), static_cast<UINT>(d.DepthBufferHeight),
                                       format, static_cast<D3DMULTISAMPLE_TYPE>(s.MultiSampleType),
                                       static_cast<DWORD>(s.MultiSampleQuality), TRUE, &d.DepthBuffer, nullptr) < 0) {
        // A failed creation leaves the pointer null and binds nothing.
        d.DepthBuffer = nullptr;
        AddLogW(u"Ｚバッファの作成に失敗しました\n");
        return -1;
    }
    D3D9_SetDepthStencilSurface(d.DepthBuffer);
    D3D9_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    AddLogW(u"成功\n");
    return 0;
}

// Builds the max-brightness volume texture in default-pool memory by filling a system-memory
// volume texture of the same size from MaxBrightnessVolume and updating across. Every failure logs
// where it applies, releases both textures and returns -1.
int Graphics_D3D9_CreateMaxBrightnessVolumeTexture() {
    D3D9_DEVICE_DATA& d = D3D9DeviceData;
    if (!d.Device) return -1;
    constexpr UINT n = kMaxBrightnessVolumeSide;
    IDirect3DVolumeTexture9* source = nullptr;
    // Each failure path releases the source and the target, so no half-built texture is left in
    // the device data.
    auto fail = [&](const char16_t* line) {
        AddLogW(line);
        ReleaseAndForget(source);
        ReleaseAndForget(d.MaxBrightnessVolumeTexture);
        return -1;
    };
    // A texture from an earlier call is released before the new one is created.
    ReleaseAndForget(d.MaxBrightnessVolumeTexture);
    if (D3D9_CreateVolumeTexture(n, n, n, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &d.MaxBrightnessVolumeTexture,
                                 nullptr) < 0) {
        d.MaxBrightnessVolumeTexture = nullptr;
        return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
    }
    if (D3D9_CreateVolumeTexture(n, n, n, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr) < 0) {
        source = nullptr;
        return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失敗しました\n");
    }
    D3DLOCKED_BOX box{};
    const D3DBOX whole{0, 0, n, n, 0, n};
    if (source->LockBox(0, &box, &whole, 0) < 0)
        return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに失敗しました\n");
    // Row by row from the shared volume: its bytes (the conversion of red
    // 2z, green 2y, blue 2x) read as one X8R8G8B8 texel are the conversion of
    // red 2x, green 2y, blue 2z, since the conversion treats the three
    // components alike.
    const std::uint8_t* volume = MaxBrightnessVolume();
    // The shared volume is packed as n by n by n texels of four bytes, so row y of slice z starts
    // at (z * n + y) * n * 4; the locked box has its own slice and row pitches.
    for (UINT z = 0; z < n; ++z)
        for (UINT y = 0; y < n; ++y)
            std::memcpy(static_cast<std::uint8_t*>(box.pBits) + static_cast<std::ptrdiff_t>(z) * box.SlicePitch +
                            static_cast<std::ptrdiff_t>(y) * box.RowPitch,
                        volume + (static_cast<std::size_t>(z) * n + y) * n * 4, std::size_t{n} * 4);
    source->UnlockBox(0);
    // A failed update releases both textures and returns -1 without a log line.
    if (D3D9_UpdateTexture(source, d.MaxBrightnessVolumeTexture) < 0) {
        ReleaseAndForget(source);
        ReleaseAndForget(d.MaxBrightnessVolumeTexture);
        return -1;
    }
    ReleaseAndForget(source);
    return 0;
}

}  // namespace VuDav
