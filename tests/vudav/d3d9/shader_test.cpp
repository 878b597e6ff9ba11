// The built-in shaders: the road the shader model and the packs allow, the
// log lines that report it, the slots a pack fills, and the base pixel
// programs drawn on llvmpipe against the blend variants' recipes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "d3d9_fixture.h"
#include "host/gl/shader_descriptor.h"
#include "vudav/d3d9/d3d9_shader_code.h"
#include "vudav/d3d9/d3d9_vertex_decl.h"
#include "writers/archive_writer.h"
#include "writers/base64_text.h"
#include "writers/lz_encoder.h"

namespace d3d9_backend_test {
namespace {

using namespace host;
namespace gl = host::gl;

// The log line expected when setup takes the programmable road. kNotUsed is the line for the
// fixed-function road, and each test expects exactly one of the two.
const std::string kUsed = "プログラマブルシェーダーを使用します";
const std::string kNotUsed = "プログラマブルシェーダーを使用しません";

class BuiltInShaders : public D3d9BackendTest {
protected:
    // The pack texts go back to null after the base teardown, so a pack that one case installed
    // cannot reach the next test's device setup.
    void TearDown() override {
        D3d9BackendTest::TearDown();
        SetD3D9ShaderPackTextsForTesting(nullptr, nullptr, nullptr);
    }

    // Every base slot filled (or every one empty).
    static void ExpectSlots(bool filled) {
        // Every slot must agree with filled: Vertex2D, Mask, each Plain and Blend entry, and all
        // four MaskChannel and MaskChannelReverse entries. A half-filled set therefore fails
        // whichever way it is called.
        const D3D9_BASE_SHADERS& b = D3D9BaseShaders;
        EXPECT_EQ(b.Vertex2D != nullptr, filled);
        EXPECT_EQ(b.Mask != nullptr, filled);
        for (auto* s : b.Plain) EXPECT_EQ(s != nullptr, filled);
        for (auto* s : b.Blend) EXPECT_EQ(s != nullptr, filled);
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(b.MaskChannel[n] != nullptr, filled) << n;
            EXPECT_EQ(b.MaskChannelReverse[n] != nullptr, filled) << n;
        }
    }
    // Copies the 16 bytes of register reg, in area `area` of kind `kind`, out of
    // D3D9ShaderConstants as four floats, so they can be compared with a vector literal.
    static std::vector<float> Register(int kind, int area, int reg) {
        std::vector<float> v(4);
        std::memcpy(v.data(), D3D9ShaderConstants.Areas[kind][area].Values[reg], 16);
        return v;
    }
};

// Builds the smallest serialized program for a stage. The vertex form passes one four-float
// POSITION input through, and the pixel form writes constant white to one COLOR output. The pack
// tests store a program of the wrong stage under a member name so that the device refuses it.
std::vector<std::uint8_t> Program(gl::ShaderStage stage) {
    gl::ShaderDescriptor d;
    d.stage = stage;
    d.name = "test_program";
    if (stage == gl::ShaderStage::Vertex) {
        d.inputs.push_back({0, 4, gl::ShaderValueType::Float, 0, "POSITION", "position"});
        d.body = "in vec4 position;\nvoid main() { gl_Position = position; }\n";
    } else {
        d.outputs.push_back({0, 4, gl::ShaderValueType::Float, 0, "COLOR", "target"});
        d.body = "out vec4 target;\nvoid main() { target = vec4(1.0); }\n";
    }
    return gl::SerializeShaderDescriptor(d);
}

// A pack's stored text as the back end carries it: an unkeyed archive of
// the members, LZ-packed, then Base64.
std::string ArchiveText(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members) {
    // Keyed off and no pack header give the unkeyed archive. Members are stored with
    // ArchivePacking::None because the whole archive is LZ-packed afterwards.
    writers::ArchiveWriterOptions options;
    options.Keyed = false;
    options.PackHeader = false;
    writers::ArchiveWriter w(options);
    // A member that cannot be added is reported, but the archive is still built without it.
    for (const auto& [name, bytes] : members)
        EXPECT_TRUE(w.AddFile(name, bytes.data(), bytes.size(), writers::ArchivePacking::None));
    const std::vector<std::uint8_t> archive = w.Build();
    const std::vector<std::uint8_t> lz = writers::EncodeLz(archive.data(), archive.size());
    return writers::EncodeBase64Text(lz.data(), static_cast<std::uint32_t>(lz.size()));
}

// Nine pixel members: ps_mask_blend, then a forward and a reverse program for each of the channels
// a, r, g and b. The last entry is therefore the blue reverse one, which the pack tests drop with
// pop_back.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> MaskMembers() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> m = {
        {"ps_mask_blend.pso", Program(gl::ShaderStage::Pixel)}};
    for (const char c : {'a', 'r', 'g', 'b'}) {
        m.push_back({std::string("ps_mask_blend_use_grhandle_ch") + c + ".pso", Program(gl::ShaderStage::Pixel)});
        m.push_back({std::string("ps_mask_blend_use_grhandle_ch") + c + "_reverse.pso", Program(gl::ShaderStage::Pixel)});
    }
    return m;
}

TEST_F(BuiltInShaders, TheShaderModelChoosesTheRoadAndTheProgrammableOneGetsEverySlotAndDeclaration) {
    // Models 30 and 20 must both take the programmable road and 11 the fixed-function one. Device
    // data and settings are reset on each pass, so one model's results cannot carry into the next.
    for (const auto& [model, programmable] : {std::pair{30, true}, std::pair{20, true}, std::pair{11, false}}) {
        SCOPED_TRACE(model);
        D3D9DeviceData = D3D9_DEVICE_DATA{};
        D3D9DeviceSettings = D3D9_DEVICE_SETTINGS{};
        SetD3d9ShaderModelForTesting(model);
        // LogOf collects the lines logged during setup. An ASSERT inside the lambda only leaves
        // the lambda, so the checks below still run after a failed setup.
        const auto lines = LogOf([] { ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0); });
        EXPECT_EQ(D3D9DeviceSettings.ProgrammableShaders, programmable ? 1 : 0);
        EXPECT_EQ(Has(lines, kUsed), programmable);
        EXPECT_EQ(Has(lines, kNotUsed), !programmable);
        ExpectSlots(programmable);
        // The vertex declarations follow the same road: each Format entry exists only when the
        // programmable shaders are on.
        for (auto* d : D3D9VertexDeclarations.Format) EXPECT_EQ(d != nullptr, programmable);
        // Whichever road was taken, shutdown must empty every slot, leave the code table not
        // unpacked and release every device object.
        Graphics_D3D9_Shutdown();
        ExpectSlots(false);
        EXPECT_EQ(D3D9ShaderCode.Unpacked, 0);
        EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
    }
}

TEST_F(BuiltInShaders, VertexThreeWithPixelTwoStillTakesTheProgrammableRoad) {
    // The device is set up once, and CreateBase is then re-run with the capability flags forced.
    // In these cases the programmable road is taken exactly when both the 2.0 vertex and 2.0 pixel
    // flags are set, whatever the 3.0 flags say.
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    const struct {
        int vs20, ps20, vs30, ps30;
        bool programmable;
    } cases[] = {
        {1, 1, 1, 0, true}, {1, 1, 1, 1, true}, {1, 1, 0, 0, true}, {1, 0, 1, 0, false}, {0, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vs20 << c.ps20 << c.vs30 << c.ps30);
        D3D9_DEVICE_DATA& d = D3D9DeviceData;
        d.VertexShader20 = c.vs20;
        d.PixelShader20 = c.ps20;
        d.VertexShader30 = c.vs30;
        d.PixelShader30 = c.ps30;
        // Register c0 and its device copy are zeroed for kinds 0 and 3, so the checks below prove
        // CreateBase writes them again on each pass.
        for (const int kind : {0, 3}) {
            std::memset(D3D9ShaderConstants.Areas[kind][0].Values[0], 0, 16);
            std::memset(D3D9ShaderConstants.DeviceCopy[kind][0], 0, 16);
        }
        int result = 0;
        const auto lines = LogOf([&] { result = Graphics_D3D9_Shader_CreateBase(); });
        // CreateBase reports 1 on both roads. The road shows only in ProgrammableShaders, in the
        // single log line and in the slots.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(D3D9DeviceSettings.ProgrammableShaders, c.programmable ? 1 : 0);
        EXPECT_EQ(lines, std::vector<std::string>{c.programmable ? kUsed : kNotUsed});
        ExpectSlots(c.programmable);
        // c0 of both stages on either road, the device copy with them.
        EXPECT_EQ(Register(0, 0, 0), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f}));
        EXPECT_EQ(Register(3, 0, 0), (std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f}));
        // Kind 3's device copy must match its area register byte for byte.
        EXPECT_EQ(std::memcmp(D3D9ShaderConstants.DeviceCopy[3][0], D3D9ShaderConstants.Areas[3][0].Values[0], 16), 0);
    }
}

TEST_F(BuiltInShaders, ABrokenPackEndsOnTheFixedFunctionRoadAndAnAbsentMemberLeavesItsSlotEmpty) {
    // masksOnly is used three ways: as a base pack, which succeeds; as a code table, which fails;
    // and cut to half its length as a filter pack, which also fails.
    const std::string masksOnly = ArchiveText(MaskMembers());
    auto noReverseBlue = MaskMembers();
    noReverseBlue.pop_back();
    auto badPlain = MaskMembers();
    // The broken packs all extend the mask set. badPlain adds a plain member built as a vertex
    // program, badVertex adds the 2D vertex member built as a pixel program, and badMask replaces
    // ps_mask_blend with a vertex program.
    badPlain.push_back({"ps_nonetex_type3_ach0.pso", Program(gl::ShaderStage::Vertex)});
    auto badVertex = MaskMembers();
    badVertex.push_back({"Base2DVertexShader.vso", Program(gl::ShaderStage::Pixel)});
    auto badMask = MaskMembers();
    badMask[0].second = Program(gl::ShaderStage::Vertex);
    const struct {
        const char* name;
        std::string base, codeTable, filter;
        const char* failure;  // the line before the fixed-function one; null: the programmable road
    } cases[] = {
        {"damaged base text", "not a pack", "", "", "シェーダーコードを展開するメモリ領域の確保に失敗しました"},
        {"code table that is an archive", "", masksOnly, "", "シェーダーコードを展開するメモリ領域の確保に失敗しました"},
        {"filter pack cut short", "", "", masksOnly.substr(0, masksOnly.size() / 2),
         "シェーダーコードを展開するメモリ領域の確保に失敗しました"},
        {"a mask member missing", ArchiveText(noReverseBlue), "", "", "マスク処理用シェーダーオブジェクトの作成に失敗しました"},
        {"a mask member the device refuses", ArchiveText(badMask), "", "", "マスク処理用シェーダーオブジェクトの作成に失敗しました"},
        {"a plain member the device refuses", ArchiveText(badPlain), "", "", "基本シェーダーオブジェクトの作成に失敗しました"},
        {"a vertex member the device refuses", ArchiveText(badVertex), "", "",
         "２Ｄ描画用基本頂点シェーダーオブジェクトの作成に失敗しました"},
        {"only the mask members", masksOnly, "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string is passed as null, which is the same value TearDown uses to reset the
        // pack texts.
        SetD3D9ShaderPackTextsForTesting(c.base.empty() ? nullptr : c.base.c_str(),
                                         c.codeTable.empty() ? nullptr : c.codeTable.c_str(),
                                         c.filter.empty() ? nullptr : c.filter.c_str());
        const auto lines = LogOf([] { ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0); });
        const D3D9_BASE_SHADERS& b = D3D9BaseShaders;
        if (c.failure) {
            EXPECT_EQ(D3D9DeviceSettings.ProgrammableShaders, 0);
            ASSERT_GE(IndexOf(lines, c.failure), 0);
            // The fixed-function line must come immediately after the failure line, not merely
            // somewhere after it.
            EXPECT_EQ(IndexOf(lines, kNotUsed), IndexOf(lines, c.failure) + 1);
            EXPECT_FALSE(Has(lines, kUsed));
            // No declarations on the fixed-function road.
            EXPECT_EQ(D3D9VertexDeclarations.Format[0], nullptr);
        } else {
            EXPECT_EQ(D3D9DeviceSettings.ProgrammableShaders, 1);
            EXPECT_TRUE(Has(lines, kUsed));
            // A pack holding only the mask members still gives the programmable road. Every absent
            // member leaves its slot null, while the mask slots, up to the last reverse channel,
            // are filled.
            EXPECT_EQ(b.Vertex2D, nullptr);
            for (auto* s : b.Plain) EXPECT_EQ(s, nullptr);
            for (auto* s : b.Blend) EXPECT_EQ(s, nullptr);
            EXPECT_NE(b.Mask, nullptr);
            EXPECT_NE(b.MaskChannelReverse[3], nullptr);
        }
        Graphics_D3D9_Shutdown();
        EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
    }
}

TEST_F(BuiltInShaders, TheCodeTableIndexesItsEntriesAndLeavesTheUpperHalfEmpty) {
    // After one unpack, the first kD3D9CodeTableSizes entries each have code and a positive size,
    // and every later entry up to kD3D9CodeTableEntries has neither.
    ASSERT_EQ(Graphics_D3D9_ShaderCode_Unpack(), 1);
    const D3D9_SHADER_CODE& c = D3D9ShaderCode;
    // Entries 0-255 hold the compiled channel-mix programs; 256-511 stay
    // empty.
    for (int k = 0; k < kD3D9CodeTableEntries; ++k) {
        if (k < kD3D9CodeTableSizes) {
            EXPECT_NE(c.Code[k], nullptr) << k;
            EXPECT_GT(c.Size[k], 0) << k;
        } else {
            EXPECT_EQ(c.Code[k], nullptr) << k;
            EXPECT_EQ(c.Size[k], 0) << k;
        }
    }
    // Unpacking an already unpacked table still reports 1.
    EXPECT_EQ(Graphics_D3D9_ShaderCode_Unpack(), 1);
    EXPECT_EQ(Graphics_D3D9_ShaderCode_Release(), 1);
    EXPECT_EQ(c.Unpacked, 0);
    // Releasing a table that is already released still reports 1, so both calls can be repeated
    // safely.
    EXPECT_EQ(Graphics_D3D9_ShaderCode_Release(), 1);
}

// ---- the programs on the device ----

struct Color {
    double r, g, b, a;
};

Color FromArgb(std::uint32_t c) {
    // Splits an A8R8G8B8 value into unit floats. For example, 0x80C86432 gives a = 128/255 ≈
    // 0.502, r = 200/255 ≈ 0.784, g ≈ 0.392 and b ≈ 0.196.
    return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0, (c >> 24) / 255.0};
}

// The blend variant's recipe on the draw texture's texel (or, without one,
// white, and the complementing variants complement d), the vertex colour d and the texture factor f, as the stage
// recipes compute it when the draw uses the vertex colour and alpha; the
// premultiplied variants 4 and 5 take the vertex colour times its alpha
// (the stage table's form with both switches on drops the colour and
// applies the alpha twice).
Color Recipe(int type, bool textured, bool igcolor, bool igtalpha, Color texel, Color d, Color f) {
    // s starts as the texel, or as white when there is no texture. With igcolor, the texel's
    // colour is replaced by the factor while its alpha is kept. Without a texture, or with
    // igtalpha, the alpha is forced to 1.
    Color s = textured ? texel : Color{1, 1, 1, 1};
    if (textured && igcolor) s = {f.r, f.g, f.b, s.a};
    if (!textured || igtalpha) s.a = 1;
    // Every type outputs this alpha. For the test's texel and diffuse colour it is 0.502 × 0.753 ≈
    // 0.378, which is 96 out of 255.
    const double a = s.a * d.a;
    const auto channel = [&](double sx, double dx, double fx) {
        switch (type) {
            // For the textured red channel: 0.784 × 0.627 ≈ 0.492, which is 125 out of 255.
            case 0: return sx * dx;
            case 1: return sx * dx * a + fx * (1 - a);
            // Without a texture the complement is the vertex colour's, as
            // the fixed stages take it.
            case 2: return textured ? (1 - sx) * dx : 1 - dx;
            // Four times the product, clamped at 1. The textured red channel gives 4 × 0.492 ≈
            // 1.97, which is clamped to 1.
            case 3: return std::min(4 * sx * dx, 1.0);
            case 4: return sx * dx * d.a;
            case 5: return (textured ? (1 - sx) * dx : 1 - dx) * d.a;
            // Type 6, and any higher type, is type 3 scaled by the vertex alpha.
            default: return std::min(4 * sx * dx, 1.0) * d.a;
        }
    };
    return {channel(s.r, d.r, f.r), channel(s.g, d.g, f.g), channel(s.b, d.b, f.b), a};
}

// sizeof(TestVertex) is the stride passed to DrawPrimitiveUP: four position floats, a packed
// colour, then u and v.
struct TestVertex {
    float x, y, z, w;
    DWORD color;
    float u, v;
};

TEST_F(BuiltInShaders, EachPixelProgramTheApplierBindsDrawsItsVariantsRecipe) {
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    ASSERT_EQ(D3D9DeviceSettings.ProgrammableShaders, 1);
    IDirect3DDevice9* dev = D3D9DeviceData.Device;
    IDirect3DSurface9* target = nullptr;
    // A 4×4 target is enough, because only the pixel at column 1, row 1 is read back.
    ASSERT_EQ(dev->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(dev->CreateTexture(1, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    const std::uint32_t texel = 0x80C86432;  // alpha 128, red 200, green 100, blue 50
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
    // On a little-endian host, copying the uint32 lays its bytes out in the order A8R8G8B8
    // expects.
    std::memcpy(lr.pBits, &texel, 4);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    ASSERT_EQ(dev->SetRenderTarget(0, target), D3D_OK);
    // There is no depth buffer and z is off, so the quad at depth 0.5 is never rejected.
    ASSERT_EQ(dev->SetDepthStencilSurface(nullptr), D3D_OK);
    // Cull mode 1 is none.
    for (const auto& [state, value] : {std::pair{D3DRS_ALPHABLENDENABLE, DWORD{FALSE}}, std::pair{D3DRS_ZENABLE, DWORD{0}},
                                       std::pair{D3DRS_CULLMODE, DWORD{1}},
                                       std::pair{D3DRS_ALPHATESTENABLE, DWORD{FALSE}}})
        ASSERT_EQ(dev->SetRenderState(state, value), D3D_OK);
    ASSERT_EQ(dev->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(dev->SetVertexDeclaration(D3D9VertexDeclarations.Format[0]), D3D_OK);
    ASSERT_EQ(dev->SetVertexShader(D3D9BaseShaders.Vertex2D), D3D_OK);
    // The projection in c2-c5 (transposed): positions are already in clip space.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Four registers starting at c2 receive the identity, so the quad's corners at ±1 cover the
    // whole target.
    ASSERT_EQ(dev->SetVertexShaderConstantF(2, identity, 4), D3D_OK);
    const std::uint32_t factor = 0xFF285078;  // the texture factor: red 40, green 80, blue 120
    const Color f = FromArgb(factor);
    // c5 holds the factor with blue first and red third, the reverse of the Color field order.
    const float c5[4] = {static_cast<float>(f.b), static_cast<float>(f.g), static_cast<float>(f.r), static_cast<float>(f.a)};
    ASSERT_EQ(dev->SetPixelShaderConstantF(5, c5, 1), D3D_OK);

    const auto draw = [&](IDirect3DPixelShader9* shader, std::uint32_t diffuse) {
        // A triangle strip over the full clip-space square. Texture coordinates from 0 to 1 sample
        // the single texel everywhere.
        const TestVertex quad[4] = {{-1, 1, 0.5f, 1, diffuse, 0, 0},
                                    {1, 1, 0.5f, 1, diffuse, 1, 0},
                                    {-1, -1, 0.5f, 1, diffuse, 0, 1},
                                    {1, -1, 0.5f, 1, diffuse, 1, 1}};
        EXPECT_EQ(dev->SetPixelShader(shader), D3D_OK);
        // The target is cleared to 0x12345678 before each draw, so a pixel that the shader
        // discards reads back as exactly that value.
        EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x12345678, 1.0f, 0), D3D_OK);
        EXPECT_EQ(dev->BeginScene(), D3D_OK);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TestVertex)), D3D_OK);
        EXPECT_EQ(dev->EndScene(), D3D_OK);
        D3DLOCKED_RECT read{};
        std::uint32_t pixel = 0;
        EXPECT_EQ(target->LockRect(&read, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Pitch + 4 bytes addresses row 1, column 1, inside the quad. If the lock fails, pixel
        // stays 0 and the comparison fails.
        if (read.pBits) std::memcpy(&pixel, static_cast<const std::uint8_t*>(read.pBits) + read.Pitch + 4, 4);
        target->UnlockRect();
        return pixel;
    };
    const auto expectNear = [](std::uint32_t got, Color want) {
        // Each channel may be off by 1 from the rounded expectation. k = 0 reads the alpha from
        // bits 24–31, followed by red, green and blue.
        const int w[4] = {static_cast<int>(std::lround(want.a * 255)), static_cast<int>(std::lround(want.r * 255)),
                          static_cast<int>(std::lround(want.g * 255)), static_cast<int>(std::lround(want.b * 255))};
        for (int k = 0; k < 4; ++k) {
            const int g = static_cast<int>((got >> (24 - 8 * k)) & 255);
            EXPECT_LE(std::abs(g - w[k]), 1) << "channel " << "argb"[k] << " got " << g << " want " << w[k];
        }
    };
    const std::uint32_t diffuse = 0xC0A03C3C;  // alpha 192, red 160, green 60, blue 60
    for (int type = 0; type < 7; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        {
            SCOPED_TRACE("plain");
            // Plain programs sample no texture, so their recipe uses white in place of the texel.
            // Their second slot argument, 0, picks the form without the alpha check.
            expectNear(draw(D3D9BaseShaders.Plain[D3D9PlainPixelShaderSlot(type, 0)], diffuse),
                       Recipe(type, false, false, false, {}, FromArgb(diffuse), f));
        }
        for (int igcolor = 0; igcolor < 2; ++igcolor)
            for (int igtalpha = 0; igtalpha < 2; ++igtalpha) {
                SCOPED_TRACE(testing::Message() << "igcolor " << igcolor << " igtalpha " << igtalpha);
                expectNear(draw(D3D9BaseShaders.Blend[D3D9BlendPixelShaderSlot(0, type, igcolor, igtalpha, 0)], diffuse),
                           Recipe(type, true, igcolor, igtalpha, FromArgb(texel), FromArgb(diffuse), f));
            }
        // The alpha-checking forms leave a pixel whose alpha comes out 0 alone.
        EXPECT_EQ(draw(D3D9BaseShaders.Blend[D3D9BlendPixelShaderSlot(0, type, 0, 0, 1)], 0x00FFFFFF), 0x12345678u);
        EXPECT_EQ(draw(D3D9BaseShaders.Plain[D3D9PlainPixelShaderSlot(type, 1)], 0x00FFFFFF), 0x12345678u);
    }

    // The device is put back onto the back and depth buffers, with no shaders bound, before the
    // test's own objects are released.
    dev->SetPixelShader(nullptr);
    dev->SetVertexShader(nullptr);
    dev->SetVertexDeclaration(nullptr);
    dev->SetTexture(0, nullptr);
    dev->SetRenderTarget(0, D3D9DeviceData.BackBuffer);
    dev->SetDepthStencilSurface(D3D9DeviceData.DepthBuffer);
    texture->Release();
    target->Release();
}

}  // namespace
}  // namespace d3d9_backend_test
