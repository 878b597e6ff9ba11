// What the device offers: the capability values the front end plans by,
// the DXGI format of every texture kind and depth kind, each logged, and
// the colour descriptions of the DXGI formats the back end converts to.
#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// Indexed by texture kind. Graphics_D3D11_SetupCapsAndFormats rewrites every slot from 0 to 50
// each time it runs. A slot holding DXGI_FORMAT_UNKNOWN means that kind has no usable format.
D3D11_TEXTURE_FORMAT_TABLE D3D11TextureFormatTable{};
// Kinds 0, 1 and 2 are the 16-, 24- and 32-bit depth buffers. Each has three parallel rows: the
// texture format, the format a shader samples it through, and the depth-stencil view format.
D3D11_DEPTH_FORMAT_TABLE D3D11DepthFormatTable{};
// Setup writes this again, to the same value, before logging it.
host::DXGI_FORMAT D3D11ScreenFormat = host::DXGI_FORMAT_R8G8B8A8_UNORM;
// Setup fills it with fixed numbers; the device is not queried for them.
D3D11_DEVICE_CAPS_RECORD D3D11DeviceCaps{};

namespace {

using F = host::DXGI_FORMAT;
using namespace host;  // the DXGI_FORMAT_ names read as the tables give them

// The support a candidate format must show for its kind to take it.
enum Test { kTexture, kDraw, kScreenDraw, kDepth };

// Asks the device for the format's support bits, and any result other than S_OK counts as
// unsupported. kDraw needs both the 2D-texture and render-target bits, kScreenDraw is met by
// either one, and kDepth needs the depth-stencil bit.
bool Passes(F format, Test test) {
    UINT support = 0;
    if (D3D11_CheckFormatSupport(format, &support) != S_OK) return false;
    switch (test) {
        case kTexture: return (support & D3D11_FORMAT_SUPPORT_TEXTURE2D) != 0;
        case kDraw: {
            constexpr UINT both = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET;
            return (support & both) == both;
        }
        case kScreenDraw:
            return (support & (D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET)) != 0;
        case kDepth: return (support & D3D11_FORMAT_SUPPORT_DEPTH_STENCIL) != 0;
    }
    // Reached only for a Test value outside the four named ones.
    return false;
}

// A kind with candidates: the first that passes, or 0 with the no-format
// text.
struct Kind {
    // Slot in D3D11TextureFormatTable that receives the choice.
    int index;
    Test test;
    // Tried in order. Trailing entries left out of an initialiser are zero, which DXGI defines as
    // DXGI_FORMAT_UNKNOWN, so they end the search.
    F candidates[4];
    // Log pattern whose one %s takes the chosen format's name.
    const char16_t* line;
    // Logged as it stands when no candidate passes.
    const char16_t* none;
};

// Stores the first candidate that passes, else DXGI_FORMAT_UNKNOWN, so the slot is overwritten
// either way. Example: kind 29 on a device that lacks R16_FLOAT but samples R16G16_FLOAT stores
// R16G16_FLOAT and logs its name.
void Choose(const Kind& k) {
    F chosen = DXGI_FORMAT_UNKNOWN;
    for (F f : k.candidates) {
        if (f == DXGI_FORMAT_UNKNOWN) break;
        if (Passes(f, k.test)) {
            chosen = f;
            break;
        }
    }
    D3D11TextureFormatTable.Format[k.index] = chosen;
    if (chosen != DXGI_FORMAT_UNKNOWN) {
        AddLogFormatW(k.line, D3D11_FormatName(chosen));
    } else {
        AddLogW(k.none);
    }
}

// Stores a format the caller already chose, with no device check; a null line skips the log.
void Store(int index, F format, const char16_t* line) {
    D3D11TextureFormatTable.Format[index] = format;
    if (line) AddLogFormatW(line, D3D11_FormatName(format));
}

// Sampled-only kinds for slots 24 to 34, all checked with kTexture. The candidates widen to more
// channels, and each float list ends with the other float width, so a fallback may carry unused
// channels or a different precision.
constexpr Kind kWideKinds[] = {
    {24, kTexture, {DXGI_FORMAT_R16G16B16A16_UNORM}, u"ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる ABGR 整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {25, kTexture, {DXGI_FORMAT_R16G16B16A16_FLOAT}, u"ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できるABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {26, kTexture, {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     u"ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できるABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
    {27, kTexture, {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
     u"１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数 8 ビット型カラーフォーマットがありませんでした\n"},
    {28, kTexture, {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
     u"１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {29, kTexture,
     {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
     u"１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {30, kTexture,
     {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     u"１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
    {31, kTexture, {DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
     u"２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数 8 ビット型カラーフォーマットがありませんでした\n"},
    {32, kTexture, {DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
     u"２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {33, kTexture, {DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
     u"２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {34, kTexture, {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     u"２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
};

// Render-target kinds for slots 35 to 48. Slots 35 to 37 use kScreenDraw, and slot 35 can fall
// back to 32-bit formats. Slots 38 to 48 use kDraw and repeat the candidate lists of slots 24 to
// 34 in the same order.
constexpr Kind kDrawKinds[] = {
    {35, kScreenDraw, {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
     u"描画用 16bit カラーフォーマットは %s です", u"使用できる 16bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {36, kScreenDraw, {DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
     u"描画用 32bit カラーフォーマットは %s です", u"使用できる 32bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {37, kScreenDraw, {DXGI_FORMAT_R8G8B8A8_UNORM}, u"描画用アルファ付き 32bit カラーフォーマットは %s です",
     u"使用できるアルファ付き 32bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {38, kDraw, {DXGI_FORMAT_R16G16B16A16_UNORM}, u"描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用 ABGR 整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {39, kDraw, {DXGI_FORMAT_R16G16B16A16_FLOAT}, u"描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {40, kDraw, {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     u"描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
    {41, kDraw, {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
     u"描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数 8 ビット型カラーフォーマットがありませんでした\n"},
    {42, kDraw, {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
     u"描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {43, kDraw,
     {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
     u"描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {44, kDraw,
     {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     u"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
    {45, kDraw, {DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
     u"描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数 8 ビット型カラーフォーマットがありませんでした\n"},
    {46, kDraw, {DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
     u"描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {47, kDraw, {DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
     u"描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {48, kDraw, {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
};

// Slot 0 is D16_UNORM with no device check. Slots 1 and 2 take a typeless texture with matching
// shader-view and depth-view formats when the device accepts the depth format; otherwise they copy
// the slot below, name included. Example: a device that passes D32_FLOAT but not D24_UNORM_S8_UINT
// gets the 16-bit set in slot 1 and the 32-bit set in slot 2.
void ChooseDepthFormats() {
    D3D11_DEPTH_FORMAT_TABLE& t = D3D11DepthFormatTable;
    // Each log names the depth-view format, not the typeless texture format that is actually
    // stored.
    const char* names[3] = {"DXGI_FORMAT_D16_UNORM", "DXGI_FORMAT_D24_UNORM_S8_UINT", "DXGI_FORMAT_D32_FLOAT"};
    t.Texture[0] = DXGI_FORMAT_D16_UNORM;
    t.ShaderView[0] = DXGI_FORMAT_R16_UNORM;
    t.DepthView[0] = DXGI_FORMAT_D16_UNORM;
    AddLogFormatW(u"16bit Zバッファフォーマットは %s です", names[0]);
    if (Passes(DXGI_FORMAT_D24_UNORM_S8_UINT, kDepth)) {
        t.Texture[1] = DXGI_FORMAT_R24G8_TYPELESS;
        t.ShaderView[1] = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
        t.DepthView[1] = DXGI_FORMAT_D24_UNORM_S8_UINT;
    } else {
        t.Texture[1] = t.Texture[0];
        t.ShaderView[1] = t.ShaderView[0];
        t.DepthView[1] = t.DepthView[0];
        names[1] = names[0];
    }
    AddLogFormatW(u"24bit Zバッファフォーマットは %s です", names[1]);
    if (Passes(DXGI_FORMAT_D32_FLOAT, kDepth)) {
        t.Texture[2] = DXGI_FORMAT_R32_TYPELESS;
        t.ShaderView[2] = DXGI_FORMAT_R32_FLOAT;
        t.DepthView[2] = DXGI_FORMAT_D32_FLOAT;
    } else {
        // Copies slot 1, which by this point may itself hold the 16-bit set.
        t.Texture[2] = t.Texture[1];
        t.ShaderView[2] = t.ShaderView[1];
        t.DepthView[2] = t.DepthView[1];
        names[2] = names[1];
    }
    AddLogFormatW(u"32bit Zバッファフォーマットは %s です", names[2]);
}

// Fills slots 0 to 11. The 16-bit choice f6 tries B5G6R5, then B5G5R5A1, then takes R8G8B8A8_UNORM
// untested. Slot 7 falls back to whatever f6 became, while slots 8 and 10 fall back to
// R8G8B8A8_UNORM. Slots 9, 11 and 0 to 5 are R8G8B8A8_UNORM with no check, and slots 0 to 5 are
// not logged.
void ChooseColorFormats() {
    F* table = D3D11TextureFormatTable.Format;
    // 6: 16-bit colour
    F f6 = DXGI_FORMAT_R8G8B8A8_UNORM;
    if (Passes(DXGI_FORMAT_B5G6R5_UNORM, kTexture)) f6 = DXGI_FORMAT_B5G6R5_UNORM;
    else if (Passes(DXGI_FORMAT_B5G5R5A1_UNORM, kTexture)) f6 = DXGI_FORMAT_B5G5R5A1_UNORM;
    Store(6, f6, u"16bit カラーフォーマットは %s です");
    Store(7, Passes(DXGI_FORMAT_B8G8R8X8_UNORM, kTexture) ? DXGI_FORMAT_B8G8R8X8_UNORM : f6,
          u"32bit カラーフォーマットは %s です");
    Store(8, Passes(DXGI_FORMAT_B4G4R4A4_UNORM, kTexture) ? DXGI_FORMAT_B4G4R4A4_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM,
          u"アルファ付き 16bit カラーフォーマットは %s です");
    Store(9, DXGI_FORMAT_R8G8B8A8_UNORM, u"アルファ付き 32bit カラーフォーマットは %s です");
    Store(10, Passes(DXGI_FORMAT_B5G5R5A1_UNORM, kTexture) ? DXGI_FORMAT_B5G5R5A1_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM,
          u"アルファテスト用 16bit カラーフォーマットは %s です");
    Store(11, DXGI_FORMAT_R8G8B8A8_UNORM, u"アルファテスト用 32bit カラーフォーマットは %s です");
    for (int i = 0; i <= 5; ++i) table[i] = DXGI_FORMAT_R8G8B8A8_UNORM;
}

// Compressed kinds never stay empty: an unsampled kind takes a plain format.
void ChooseCompressedFormats() {
    F* table = D3D11TextureFormatTable.Format;
    struct Compressed {
        int index;
        F candidate;
        // Slot copied when the block format fails. It must already be filled, so
        // ChooseColorFormats has to run before this.
        int fallback;
        const char16_t* line;
        // Appended to a line whose %s has no space before it, so this text carries its own leading
        // space.
        const char16_t* taken;
    };
    // Each kind tests a single block format. Slots 13 and 15 are never tested and always copy slot
    // 9; slots 19 to 23 are cleared to DXGI_FORMAT_UNKNOWN.
    static constexpr Compressed kKinds[] = {
        {12, DXGI_FORMAT_BC1_UNORM, 10, u"ＤＸＴ１テクスチャフォーマットは%s", u" DXGI_FORMAT_BC1_UNORM です"},
        {14, DXGI_FORMAT_BC2_UNORM, 9, u"ＤＸＴ３テクスチャフォーマットは%s", u" DXGI_FORMAT_BC2_UNORM です"},
        {16, DXGI_FORMAT_BC3_UNORM, 9, u"ＤＸＴ５テクスチャフォーマットは%s", u" DXGI_FORMAT_BC3_UNORM です"},
        {17, DXGI_FORMAT_BC7_UNORM, 9, u"BC7_UNORM テクスチャフォーマットは%s", u" DXGI_FORMAT_BC7_UNORM です"},
        {18, DXGI_FORMAT_BC7_UNORM_SRGB, 9, u"BC7_UNORM_SRGB テクスチャフォーマットは%s",
         u" DXGI_FORMAT_BC7_UNORM_SRGB です"},
    };
    for (const Compressed& k : kKinds) {
        const bool ok = Passes(k.candidate, kTexture);
        // Example: a device without BC7_UNORM gets slot 9's format in slot 17, and the line is
        // logged with the not-usable text.
        table[k.index] = ok ? k.candidate : table[k.fallback];
        AddLogFormatPlainW(k.line, ok ? k.taken : u"使えません");
        if (k.index == 12) {
            table[13] = table[9];
            AddLogW(u"ＤＸＴ２テクスチャフォーマットは使えません\n");
        }
        if (k.index == 14) {
            table[15] = table[9];
            AddLogW(u"ＤＸＴ４テクスチャフォーマットは使えません\n");
        }
    }
    for (int i = 19; i <= 23; ++i) table[i] = DXGI_FORMAT_UNKNOWN;
}

}  // namespace

// Returns the spelling of each listed format's name. Any other format, including the typeless
// depth textures the depth table stores, yields the text "DXGI_FORMAT_UNKNOWN".
const char* D3D11_FormatName(host::DXGI_FORMAT format) {
    switch (format) {
#define VD_NAME(f) \
    case f: return #f;
        VD_NAME(DXGI_FORMAT_R32G32B32A32_FLOAT)
        VD_NAME(DXGI_FORMAT_R16G16B16A16_FLOAT)
        VD_NAME(DXGI_FORMAT_R16G16B16A16_UNORM)
        VD_NAME(DXGI_FORMAT_R32G32_FLOAT)
        VD_NAME(DXGI_FORMAT_R8G8B8A8_UNORM)
        VD_NAME(DXGI_FORMAT_R16G16_FLOAT)
        VD_NAME(DXGI_FORMAT_R16G16_UNORM)
        VD_NAME(DXGI_FORMAT_R32_FLOAT)
        VD_NAME(DXGI_FORMAT_R8G8_UNORM)
        VD_NAME(DXGI_FORMAT_R16_FLOAT)
        VD_NAME(DXGI_FORMAT_D16_UNORM)
        VD_NAME(DXGI_FORMAT_R16_UNORM)
        VD_NAME(DXGI_FORMAT_R8_UNORM)
        VD_NAME(DXGI_FORMAT_D24_UNORM_S8_UINT)
        VD_NAME(DXGI_FORMAT_D32_FLOAT)
        VD_NAME(DXGI_FORMAT_BC1_UNORM)
        VD_NAME(DXGI_FORMAT_BC2_UNORM)
        VD_NAME(DXGI_FORMAT_BC3_UNORM)
        VD_NAME(DXGI_FORMAT_BC7_UNORM)
        VD_NAME(DXGI_FORMAT_BC7_UNORM_SRGB)
        VD_NAME(DXGI_FORMAT_B5G6R5_UNORM)
        VD_NAME(DXGI_FORMAT_B5G5R5A1_UNORM)
        VD_NAME(DXGI_FORMAT_B8G8R8A8_UNORM)
        VD_NAME(DXGI_FORMAT_B8G8R8X8_UNORM)
        VD_NAME(DXGI_FORMAT_B4G4R4A4_UNORM)
#undef VD_NAME
        default: return "DXGI_FORMAT_UNKNOWN";
    }
}

// Fills D3D11DeviceCaps, the screen format, the depth table and texture slots 0 to 50, logging
// each choice.
void Graphics_D3D11_SetupCapsAndFormats() {
    // Feature levels 11_0 and 11_1 fix these; nothing is asked of the device.
    D3D11_DEVICE_CAPS_RECORD& c = D3D11DeviceCaps;
    c.RenderTargetCount = 8;
    c.MaxTextureWidth = 16384;
    c.MaxTextureHeight = 16384;
    c.TextureSizeLimit = 16384;
    c.NonPowerOfTwo = 1;
    c.PowerOfTwoRequired = 0;
    c.SquareOnly = 0;
    c.VertexColorBgra = 1;
    c.SubtractBlend = 1;
    c.NoHalfPixelOffset = 1;
    Graphics_D3D11_StateCache_MarkChanged();

    const int index = D3D11DeviceObjects.AdapterIndex;
    // An adapter index outside the list logs an empty description instead of reading past the
    // list.
    const char16_t* description = index >= 0 && index < DxgiAdapterList.AdapterCount
                                      ? DxgiAdapterList.Adapters[index].Desc.Description
                                      : u"";
    AddLogFormatPlainW(u"Graphics Device:%s", description);
    D3D11ScreenFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    AddLogFormatW(u"画面のフォーマットは %s です", D3D11_FormatName(D3D11ScreenFormat));

    // The order matters. ChooseCompressedFormats reads slots 9 and 10, which ChooseColorFormats
    // writes. Slot 49 copies slot 35 or 36 from kDrawKinds, so it is set after them.
    ChooseDepthFormats();
    ChooseColorFormats();
    ChooseCompressedFormats();
    for (const Kind& k : kWideKinds) Choose(k);
    for (const Kind& k : kDrawKinds) Choose(k);
    F* table = D3D11TextureFormatTable.Format;
    // A colour depth of 32 takes the 32-bit draw format of slot 36; any other value takes the
    // 16-bit one of slot 35.
    table[49] = ScreenSettings.ColorBitDepth == 32 ? table[36] : table[35];
    table[50] = DXGI_FORMAT_R8_UNORM;

    // Any feature level other than 11_1 is logged as 11_0.
    AddLogFormatW(u"使用する機能レベル:%s", D3D11DeviceObjects.FeatureLevel == D3D_FEATURE_LEVEL_11_1
                                                      ? "D3D_FEATURE_LEVEL_11_1"
                                                      : "D3D_FEATURE_LEVEL_11_0");
    AddLogFormatW(u"同時にレンダリングできるバッファの数:%d", c.RenderTargetCount);
    AddLogFormatW(u"最大テクスチャサイズ　幅:%d 高さ:%d", c.MaxTextureWidth, c.MaxTextureHeight);
    // The result is dropped; this call builds the function's static table during setup.
    Graphics_D3D11_GetDXGIFormatColorFormat(DXGI_FORMAT_R8G8B8A8_UNORM);
}

// Looks a DXGI format up in a fixed list of colour descriptions and returns a pointer into static
// storage that lives for the whole program. A format not listed, such as a block or depth format
// or DXGI_FORMAT_UNKNOWN, gives nullptr.
const COLOR_FORMAT* Graphics_D3D11_GetDXGIFormatColorFormat(host::DXGI_FORMAT format) {
    struct Entry {
        F format;
        COLOR_FORMAT color;
    };
    // Built on the first call and kept for the run.
    static const auto table = [] {
        struct Table {
            // Sized to the exact number of calls below, 6 to masks and 11 to channels. Adding a
            // format means raising this count.
            Entry entries[17];
        } t{};
        int n = 0;
        // Describes a packed format by its bit depth and one mask per channel over the pixel word.
        // For R8G8B8A8_UNORM, red is the low byte 0xFF and alpha is 0xFF000000.
        auto masks = [&](F f, int depth, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
            t.entries[n].format = f;
            InitColorFormat(&t.entries[n++].color, depth, r, g, b, a);
        };
        // Describes a format by channel count, bits per channel and a float flag, leaving the
        // depth and masks zero.
        auto channels = [&](F f, int count, int bits, int isFloat) {
            t.entries[n].format = f;
            InitColorFormat(&t.entries[n++].color, 0, 0, 0, 0, 0, count, bits, isFloat);
        };
        masks(DXGI_FORMAT_B5G6R5_UNORM, 16, 0xF800, 0x07E0, 0x001F, 0);
        masks(DXGI_FORMAT_B5G5R5A1_UNORM, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
        masks(DXGI_FORMAT_B4G4R4A4_UNORM, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
        masks(DXGI_FORMAT_R8G8B8A8_UNORM, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
        masks(DXGI_FORMAT_B8G8R8X8_UNORM, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        masks(DXGI_FORMAT_B8G8R8A8_UNORM, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        channels(DXGI_FORMAT_R16G16B16A16_UNORM, 4, 16, 0);
        channels(DXGI_FORMAT_R16G16B16A16_FLOAT, 4, 16, 1);
        channels(DXGI_FORMAT_R32G32B32A32_FLOAT, 4, 32, 1);
        channels(DXGI_FORMAT_R8_UNORM, 1, 8, 0);
        channels(DXGI_FORMAT_R16_UNORM, 1, 16, 0);
        channels(DXGI_FORMAT_R16_FLOAT, 1, 16, 1);
        channels(DXGI_FORMAT_R32_FLOAT, 1, 32, 1);
        channels(DXGI_FORMAT_R8G8_UNORM, 2, 8, 0);
        channels(DXGI_FORMAT_R16G16_UNORM, 2, 16, 0);
        channels(DXGI_FORMAT_R16G16_FLOAT, 2, 16, 1);
        channels(DXGI_FORMAT_R32G32_FLOAT, 2, 32, 1);
        return t;
    }();
    for (const Entry& e : table.entries)
        if (e.format == format) return &e.color;
    return nullptr;
}

}  // namespace VuDav
