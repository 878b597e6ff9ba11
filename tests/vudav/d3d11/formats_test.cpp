// The format and capability tables under the full profile of the drawing
// service and reduced ones, with the lines they log; the colour
// descriptions of the DXGI formats.
#include "d3d11_fixture.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using host::gl::Format;
using Lines = std::vector<std::string>;

class D3D11Formats : public D3D11BackendTest {};

// One setup to run. It gives the formats the host hooks refuse, the screen depth, the table
// entries and depth views expected afterwards, and the lines the setup must log.
struct Profile {
    const char* name;
    // Formats the host reports as unusable. An empty list is the full profile, where every format
    // is offered.
    std::vector<Format> refused;
    // Written to ScreenSettings.ColorBitDepth before the setup. The 16-bit profile shows it
    // changes the format at index 49 only.
    int screenDepth;
    // Only the listed indexes are checked. Every other entry of D3D11TextureFormatTable goes
    // unchecked for that profile.
    std::vector<std::pair<int, host::DXGI_FORMAT>> table;  // index, format
    // When empty, the depth views go unchecked. Otherwise entry k is compared with
    // D3D11DepthFormatTable.DepthView[k].
    std::vector<host::DXGI_FORMAT> depthViews;           // kinds 0-2
    Lines run;
};

using namespace host;  // the DXGI_FORMAT_ names as the tables give them

// Built once, on the first call, and kept for the run. The order of the profiles does not matter,
// because the test resets the hooks before each one.
const std::vector<Profile>& Profiles() {
    static const std::vector<Profile> profiles = {
        {"full: compressed kinds fall back, 16 and 32-bit mask by the screen", {}, 32,
         {{0, DXGI_FORMAT_R8G8B8A8_UNORM}, {5, DXGI_FORMAT_R8G8B8A8_UNORM}, {6, DXGI_FORMAT_B5G6R5_UNORM},
          {7, DXGI_FORMAT_B8G8R8X8_UNORM}, {10, DXGI_FORMAT_B5G5R5A1_UNORM}, {12, DXGI_FORMAT_B5G5R5A1_UNORM},
          {13, DXGI_FORMAT_R8G8B8A8_UNORM}, {14, DXGI_FORMAT_R8G8B8A8_UNORM}, {18, DXGI_FORMAT_R8G8B8A8_UNORM},
          {19, DXGI_FORMAT_UNKNOWN}, {23, DXGI_FORMAT_UNKNOWN}, {44, DXGI_FORMAT_R32_FLOAT},
          {49, DXGI_FORMAT_B8G8R8X8_UNORM}, {50, DXGI_FORMAT_R8_UNORM}},
         {DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D32_FLOAT},
         {}},
        {"a 16-bit screen takes the 16-bit mask format", {}, 16, {{49, DXGI_FORMAT_B5G6R5_UNORM}}, {}, {}},
        {"no 16-bit formats",
         {Format::R5G6B5, Format::A1R5G5B5, Format::A4R4G4B4},
         32,
         {{6, DXGI_FORMAT_R8G8B8A8_UNORM}, {7, DXGI_FORMAT_B8G8R8X8_UNORM}, {8, DXGI_FORMAT_R8G8B8A8_UNORM},
          {10, DXGI_FORMAT_R8G8B8A8_UNORM}, {12, DXGI_FORMAT_R8G8B8A8_UNORM}, {35, DXGI_FORMAT_B8G8R8X8_UNORM}},
         {},
         {"16bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
          "32bit カラーフォーマットは DXGI_FORMAT_B8G8R8X8_UNORM です",
          "アルファ付き 16bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です"}},
        {"no 16-bit formats nor B8G8R8X8: 32-bit follows 16-bit",
         {Format::R5G6B5, Format::A1R5G5B5, Format::A4R4G4B4, Format::BGRX8},
         32,
         {{7, DXGI_FORMAT_R8G8B8A8_UNORM}, {35, DXGI_FORMAT_R8G8B8A8_UNORM}, {36, DXGI_FORMAT_R8G8B8A8_UNORM}},
         {},
         {"16bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
          "32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です"}},
        {"no 24 or 32-bit depth: all three are 16-bit",
         {Format::D24S8, Format::D32F},
         32,
         {},
         {DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM},
         {"16bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
          "24bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
          "32bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です"}},
        {"32-bit depth without 24-bit",
         {Format::D24S8},
         32,
         {},
         {DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D32_FLOAT},
         {"24bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
          "32bit Zバッファフォーマットは DXGI_FORMAT_D32_FLOAT です"}},
        {"no four-channel floats: those kinds are empty, the others step on",
         {Format::RGBA32F, Format::RGBA16F},
         32,
         {{25, DXGI_FORMAT_UNKNOWN}, {26, DXGI_FORMAT_UNKNOWN}, {29, DXGI_FORMAT_R16_FLOAT},
          {39, DXGI_FORMAT_UNKNOWN}, {40, DXGI_FORMAT_UNKNOWN}},
         {},
         {"使用できるABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした",
          "使用できるABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした"}},
        {"no one-channel 32-bit float: the next candidate",
         {Format::R32F},
         32,
         {{30, DXGI_FORMAT_R32G32_FLOAT}, {44, DXGI_FORMAT_R32G32_FLOAT}},
         {},
         {"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは DXGI_FORMAT_R32G32_FLOAT です"}},
    };
    return profiles;
}

// Each profile refuses its formats, sets up the device and checks the tables, its log lines and
// the count of per-kind lines. It then releases the device, so the next profile starts from a
// fresh setup.
TEST_F(D3D11Formats, EachProfileFillsTheTablesAndLogsItsLines) {
    for (const Profile& p : Profiles()) {
        // Reset first, so a refusal left over from an earlier profile does not carry into this
        // one.
        host::ResetGlHooksForTesting();
        for (Format f : p.refused) host::SetGlFormatRefusedForTesting(static_cast<int>(f), true);
        // Set before the setup so the screen depth is in force while the tables are filled.
        ScreenSettings.ColorBitDepth = p.screenDepth;
        Forget();
        LogLines log;
        // A setup that fails stops this test at this profile, naming it.
        ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0) << p.name;
        const Lines lines = log.Take();
        // Each listed index is compared on its own, and the message names the index that differs.
        for (const auto& [index, format] : p.table)
            EXPECT_EQ(D3D11TextureFormatTable.Format[index], format) << p.name << ", index " << index;
        for (std::size_t k = 0; k < p.depthViews.size(); ++k)
            EXPECT_EQ(D3D11DepthFormatTable.DepthView[k], p.depthViews[k]) << p.name << ", depth kind " << k;
        // On failure the whole log is printed, so the missing or misplaced lines can be seen.
        EXPECT_TRUE(HasRun(lines, p.run)) << p.name << "\n" << Joined(lines);
        // One line per kind whatever the profile: 3 depth, 6 colour, 7
        // compressed, 11 wide, 14 draw kinds, between the screen format and
        // the feature level.
        const auto first = std::find(lines.begin(), lines.end(), "画面のフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です");
        const auto last = std::find(lines.begin(), lines.end(), "使用する機能レベル:D3D_FEATURE_LEVEL_11_1");
        ASSERT_TRUE(first != lines.end() && last != lines.end()) << p.name;
        // Worked: 3 + 6 + 7 + 11 + 14 = 41 lines lie strictly between the two landmarks. The
        // landmark at first is itself excluded by the minus one.
        EXPECT_EQ(last - first - 1, 3 + 6 + 7 + 11 + 14) << p.name;
        // Released so the next profile's setup builds the device again under its own refusals.
        Graphics_D3D11_ReleaseDevice();
    }
}

TEST_F(D3D11Formats, TheCapabilitiesAreThoseOfLevel11) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    GRAPHICS_DEVICE_CAPS caps{};
    // The caps are read through the backend's GetDeviceCaps, which returns 0 once it has filled
    // the struct.
    const GRAPHICS_BACKEND* backend = GetDirect3D11GraphicsBackendAsBuilt();
    ASSERT_EQ(backend->GetDeviceCaps(&caps), 0);
    // A level 11 device allows textures of 16384 texels each way and 8 render targets. It needs
    // neither power-of-two nor square sizes.
    EXPECT_EQ(caps.MaxTextureWidth, 16384);
    EXPECT_EQ(caps.MaxTextureHeight, 16384);
    EXPECT_EQ(caps.RenderTargetCount, 8);
    EXPECT_EQ(caps.PowerOfTwoTextures, 0);
    EXPECT_EQ(caps.SquareTextures, 0);
    EXPECT_EQ(caps.BlendOperations, 1);
    // These two flags live in D3D11DeviceCaps, apart from the backend's caps, and are checked
    // there.
    EXPECT_EQ(D3D11DeviceCaps.VertexColorBgra, 1);
    EXPECT_EQ(D3D11DeviceCaps.NoHalfPixelOffset, 1);
}

TEST_F(D3D11Formats, SeventeenDxgiFormatsHaveColourDescriptions) {
    struct Case {
        host::DXGI_FORMAT format;
        int bytes;
        // The red and alpha masks of a packed format. They are 0 for formats described by channel
        // count and width instead, and alpha is 0 where the format has none.
        std::uint32_t red, alpha;
        // All three are 0 for the six packed formats, which are described by masks.
        int channels, channelBits, isFloat;
    };
    const Case cases[] = {
        {DXGI_FORMAT_B5G6R5_UNORM, 2, 0xF800, 0, 0, 0, 0},
        {DXGI_FORMAT_B5G5R5A1_UNORM, 2, 0x7C00, 0x8000, 0, 0, 0},
        {DXGI_FORMAT_B4G4R4A4_UNORM, 2, 0x0F00, 0xF000, 0, 0, 0},
        {DXGI_FORMAT_R8G8B8A8_UNORM, 4, 0xFF, 0xFF000000, 0, 0, 0},
        {DXGI_FORMAT_B8G8R8X8_UNORM, 4, 0xFF0000, 0, 0, 0, 0},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 4, 0xFF0000, 0xFF000000, 0, 0, 0},
        {DXGI_FORMAT_R16G16B16A16_UNORM, 8, 0, 0, 4, 16, 0},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 0, 0, 4, 16, 1},
        {DXGI_FORMAT_R32G32B32A32_FLOAT, 16, 0, 0, 4, 32, 1},
        {DXGI_FORMAT_R8_UNORM, 1, 0, 0, 1, 8, 0},
        {DXGI_FORMAT_R16_UNORM, 2, 0, 0, 1, 16, 0},
        {DXGI_FORMAT_R16_FLOAT, 2, 0, 0, 1, 16, 1},
        {DXGI_FORMAT_R32_FLOAT, 4, 0, 0, 1, 32, 1},
        {DXGI_FORMAT_R8G8_UNORM, 2, 0, 0, 2, 8, 0},
        {DXGI_FORMAT_R16G16_UNORM, 4, 0, 0, 2, 16, 0},
        {DXGI_FORMAT_R16G16_FLOAT, 4, 0, 0, 2, 16, 1},
        {DXGI_FORMAT_R32G32_FLOAT, 8, 0, 0, 2, 32, 1},
    };
    for (const Case& c : cases) {
        const COLOR_FORMAT* f = Graphics_D3D11_GetDXGIFormatColorFormat(c.format);
        ASSERT_NE(f, nullptr) << c.format;
        EXPECT_EQ(f->BytesPerPixel, c.bytes) << c.format;
        EXPECT_EQ(f->RedMask, c.red) << c.format;
        EXPECT_EQ(f->AlphaMask, c.alpha) << c.format;
        EXPECT_EQ(f->ChannelCount, c.channels) << c.format;
        EXPECT_EQ(f->ChannelBits, c.channelBits) << c.format;
        EXPECT_EQ(f->IsFloat, c.isFloat) << c.format;
        // A second call returns the same pointer, so the description is kept rather than made per
        // call.
        EXPECT_EQ(Graphics_D3D11_GetDXGIFormatColorFormat(c.format), f) << "kept for the run";
    }
    // Unknown, block-compressed, depth and sRGB formats have no colour description: the call gives
    // nullptr.
    for (host::DXGI_FORMAT other : {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_D16_UNORM,
                                    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB})
        EXPECT_EQ(Graphics_D3D11_GetDXGIFormatColorFormat(other), nullptr) << other;
}

}  // namespace
}  // namespace d3d11_backend_test
