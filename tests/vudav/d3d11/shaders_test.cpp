// The built-in shaders (and the standard draw vertex buffer made just
// before them): the packs unpacked once, the base pack's objects
// made at start-up with their log lines, damaged packs refused with the
// failing entry named, and the register layout the sources share with the
// back end's constant layout header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "d3d11_fixture.h"
#include "host/gl/gl.h"
#include "host/gl/shader_descriptor.h"
#include "vudav/d3d11/d3d11_constant_layout.h"
#include "vudav/d3d11/d3d11_input_layout.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/light.h"
#include "vudav/graphics/shadow_map.h"
#include "writers/base64_text.h"
#include "writers/lz_encoder.h"

namespace d3d11_shaders_test {

using namespace VuDav;
using d3d11_backend_test::HasRun;
using d3d11_backend_test::Joined;
using d3d11_backend_test::LogLines;
using Lines = std::vector<std::string>;

// Shared by most tests here. Its TearDown resets all five pack texts, so a damaged or swapped pack
// that one test installs is not read by the next test's start-up.
class D3D11Shaders : public d3d11_backend_test::D3D11BackendTest {
protected:
    void TearDown() override {
        // Five nulls select the generated texts again. The damaged-pack test uses the same call at
        // its end to return to a start-up that succeeds. This runs before the base TearDown, so
        // whatever that teardown does already sees the generated packs.
        SetD3D11ShaderPackTextsForTesting(nullptr, nullptr, nullptr, nullptr, nullptr);
        D3D11BackendTest::TearDown();
    }
};

// The base pack's entries (unpacked once more, from the generated text).
std::vector<std::vector<std::uint8_t>> BaseEntries() {
    // Unpacks the generated base text a second time into a local pack, independent of the device's
    // copy in D3D11ShaderPacks. A return of 0 is the success this expects.
    SHADER_PACK pack{};
    EXPECT_EQ(ReadShaderTablePack(D3D11BaseShaderPackText, std::strlen(D3D11BaseShaderPackText),
                                  kD3D11BaseShaderCount, &pack),
              0);
    // One vector per base entry. An entry the pack leaves absent stays an empty vector, and
    // PackText writes it back as size 0.
    std::vector<std::vector<std::uint8_t>> entries(kD3D11BaseShaderCount);
    // If the read failed and left Slots null, the loop is skipped and every entry stays empty
    // rather than reading through a null table.
    for (int i = 0; i < kD3D11BaseShaderCount && pack.Slots; ++i) {
        const auto* code = static_cast<const std::uint8_t*>(pack.Slots[i].Code);
        // A slot with null Code is an absent entry. The bytes are copied out here because the pack
        // is released two lines below.
        if (code) entries[i].assign(code, code + pack.Slots[i].Size);
    }
    ReleaseShaderPack(&pack);
    return entries;
}

// A table pack's stored text from its entries; `tableSizes` overrides the
// size table when not empty (a table that does not match the data).
std::string PackText(const std::vector<std::vector<std::uint8_t>>& entries, std::vector<std::uint16_t> tableSizes = {}) {
    // Stored layout: one 16-bit little-endian size per entry, then every entry's bytes end to end,
    // LZ-compressed and then Base64-encoded. For example, sizes 300 and 0 give the table bytes 2C
    // 01 00 00.
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A non-empty tableSizes must have at least entries.size() values. The table is written
        // from it while the data below still comes from entries, so the two can disagree on
        // purpose.
        const std::uint16_t size =
            tableSizes.empty() ? static_cast<std::uint16_t>(entries[i].size()) : tableSizes[i];
        // Low byte first, then high byte. A size above 65535 would be cut to 16 bits by the cast.
        bytes.push_back(static_cast<std::uint8_t>(size & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(size >> 8));
    }
    // The data follows the whole size table, in entry order, with no padding between entries. An
    // empty entry adds no bytes.
    for (const auto& e : entries) bytes.insert(bytes.end(), e.begin(), e.end());
    const auto lz = writers::EncodeLz(bytes.data(), bytes.size());
    return writers::EncodeBase64Text(lz.data(), static_cast<std::uint32_t>(lz.size()));
}

// Checks that a full start-up creates every base-pack object and logs its steps in order, and that
// releasing the device clears them all again.
TEST_F(D3D11Shaders, StartUpMakesEveryBaseObjectWithItsStepLineAndTheReleaseClearsThemAll) {
    LogLines log;
    // 0 is the start-up's success value; -1 is its failure value in the tests below.
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    EXPECT_EQ(GraphicsSystemState.GraphicsShadersAvailable, 1);
    // Seven base vertex programs plus the two transfer vertex programs (TransferVertex and
    // Transfer8Vertex).
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_VERTEX_SHADER], 7 + 2);
    // 14 untextured pixel variants (7 types × 2 alpha-check forms), 224 textured ones (4 blend
    // modes × 7 types × 2 × 2 × 2), 10 mask programs and 1 transfer program. This matches entries
    // 7–20, 21–244, 245–254 and the transfer pixel entry used below.
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_PIXEL_SHADER], 14 + 224 + 10 + 1);
    // A reference, not a copy, so the check after the release sees the cleared struct.
    const D3D11_BUILTIN_SHADERS& s = D3D11BuiltinShaders;
    for (auto* v : s.BaseVertex) EXPECT_NE(v, nullptr);
    for (auto* p : s.BasePixelNoTex) EXPECT_NE(p, nullptr);
    for (auto* p : s.BasePixelTex) EXPECT_NE(p, nullptr);
    for (auto* p : s.MaskGraph) EXPECT_NE(p, nullptr);
    for (auto* p : s.MaskGraphReverse) EXPECT_NE(p, nullptr);
    EXPECT_TRUE(s.MaskScreen && s.MaskScreenReverse && s.TransferVertex && s.Transfer8Vertex && s.TransferPixel);
    // The tables of every pack have their entry counts; the packs that wait
    // for their programs hold only absent entries.
    EXPECT_EQ(D3D11ShaderPacks.Base.SlotCount, kD3D11BaseShaderCount);
    EXPECT_EQ(D3D11ShaderPacks.RgbaMix.SlotCount, kD3D11RgbaMixShaderCount);
    // The filter pack is only checked for its archive flag. Its slots are not counted here.
    EXPECT_EQ(D3D11ShaderPacks.Filter.IsArchive, 1);
    // The standard draw vertex buffer the batch maps and fills.
    ASSERT_NE(D3D11StandardDrawVertexBuffer, nullptr);
    host::D3D11_BUFFER_DESC desc{};
    D3D11StandardDrawVertexBuffer->GetDesc(&desc);
    // 65536 bytes, dynamic, written by the CPU and bound as vertex input only, so the batch can
    // map it each draw.
    EXPECT_EQ(desc.ByteWidth, 65536u);
    EXPECT_EQ(desc.Usage, host::D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(desc.BindFlags, host::D3D11_BIND_VERTEX_BUFFER);
    EXPECT_EQ(desc.CPUAccessFlags, host::D3D11_CPU_ACCESS_WRITE);
    EXPECT_EQ(desc.MiscFlags, 0u);
    // Release must null the buffer pointer and every built-in shader pointer.
    Graphics_D3D11_ReleaseDevice();
    EXPECT_EQ(D3D11StandardDrawVertexBuffer, nullptr);
    const D3D11_BUILTIN_SHADERS empty{};
    // Byte comparison with a value-initialised struct: every pointer field in D3D11BuiltinShaders
    // must be null again.
    EXPECT_EQ(std::memcmp(&s, &empty, sizeof s), 0);
    // The start-up lines must appear as this run, in this order, among everything logged since the
    // LogLines was made.
    EXPECT_TRUE(HasRun(log.Take(), {"最大テクスチャサイズ　幅:16384 高さ:16384", "標準描画用の頂点バッファの作成.... 成功",
                                    "シェーダーコード関係の初期化.... 成功", "各種シェーダー用定数バッファの作成.... 成功",
                                    "各種 ID3D11InputLayout の作成.... 成功"}));
}

// Shows that the base pack is unpacked at most once per process and that an extra pack, once
// released, is unpacked once more on its next setup.
TEST_F(D3D11Shaders, EachPackUnpacksOncePerProcess) {
    // Snapshot of the per-pack unpack counters, so the counts can be compared however many earlier
    // tests already ran a start-up.
    const D3D11_SHADER_PACK_UNPACKS before = D3D11ShaderPackUnpacksForTesting();
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    Graphics_D3D11_ReleaseDevice();
    Forget();
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    // Set up before this test or by its first start-up: never twice.
    EXPECT_LE(D3D11ShaderPackUnpacksForTesting().Base - before.Base, 1);
    const int baseUnpacks = D3D11ShaderPackUnpacksForTesting().Base;
    // Setting up again reports 1 and leaves the counter unchanged: the unpacked base pack is
    // reused.
    EXPECT_EQ(Graphics_D3D11_BaseShaderPacks_Setup(), 1);
    EXPECT_EQ(D3D11ShaderPackUnpacksForTesting().Base, baseUnpacks);

    // Releasing the extra packs first means the next setup of each has to unpack.
    Graphics_D3D11_ExtraShaderPacks_Release();
    const D3D11_SHADER_PACK_UNPACKS extra = D3D11ShaderPackUnpacksForTesting();
    EXPECT_EQ(Graphics_D3D11_Normal3DShaderPack_Setup(), 1);
    EXPECT_EQ(Graphics_D3D11_Normal3DShaderPack_Setup(), 1);
    EXPECT_EQ(Graphics_D3D11_ModelShaderPack_Setup(), 1);
    EXPECT_EQ(Graphics_D3D11_ModelShaderPack_Setup(), 1);
    // Two setups in a row add exactly one unpack each: the first unpacks and the second finds the
    // pack in place.
    EXPECT_EQ(D3D11ShaderPackUnpacksForTesting().Normal3D, extra.Normal3D + 1);
    EXPECT_EQ(D3D11ShaderPackUnpacksForTesting().Model, extra.Model + 1);
    ASSERT_EQ(D3D11ShaderPacks.Normal3D.SlotCount, kD3D11Normal3DShaderCount);
    ASSERT_EQ(D3D11ShaderPacks.Model.SlotCount, kD3D11ModelShaderCount);
    // The model pack's two single entries are reached by no choice.
    EXPECT_EQ(D3D11ShaderPacks.Model.Slots[0].Code, nullptr);
    EXPECT_NE(D3D11ShaderPacks.Model.Slots[kD3D11ModelLayoutVertexFirst].Code, nullptr);
    // The channel mix's compiled programs are all there.
    ASSERT_EQ(D3D11ShaderPacks.RgbaMix.SlotCount, kD3D11RgbaMixShaderCount);
    // Every channel-mix slot must hold code; the index is printed with a failure.
    for (int i = 0; i < kD3D11RgbaMixShaderCount; ++i) ASSERT_NE(D3D11ShaderPacks.RgbaMix.Slots[i].Code, nullptr) << i;
    Graphics_D3D11_ExtraShaderPacks_Release();
}

// A damaged base pack (swapped in for the generated one): start-up fails
// with the step's message, shaders are no longer available, nothing stays
// alive, and the front end would fall back.
TEST_F(D3D11Shaders, ADamagedBasePackEndsStartUpWithItsMessageAndNothingAlive) {
    // Each case below is a copy of the good entries with one change, repacked with PackText.
    const auto good = BaseEntries();
    auto refused5 = good;
    // Four bytes that are no program. The pack unpacks fine, but making vertex object No.5 fails.
    refused5[5] = {1, 2, 3, 4};
    auto refused250 = good;
    // Entry 250 keeps only its first 12 bytes. The log line names the mask object by its own
    // number, not by the pack index 250.
    refused250[250] = std::vector<std::uint8_t>(good[250].begin(), good[250].begin() + 12);
    std::vector<std::uint16_t> mismatched;
    for (const auto& e : good) mismatched.push_back(static_cast<std::uint16_t>(e.size()));
    // One size claims a byte more than the data holds, so the table overruns the unpacked bytes.
    // That is reported as the unpack-memory failure, the same line as a truncated or empty text.
    mismatched[100] += 1;  // one byte more than the data holds in all
    // Cutting the good text in half leaves an LZ stream that cannot be fully unpacked.
    const std::string whole = PackText(good);
    const struct {
        const char* name;
        std::string text;
        Lines run;
    } cases[] = {
        {"entry 5 refused", PackText(refused5),
         {"シェーダーコード関係の初期化.... 標準描画用の複雑な処理を行わない頂点シェーダーオブジェクト No.5 "
          "の作成に失敗しました"}},
        {"mask entry 250 cut short", PackText(refused250),
         {"シェーダーコード関係の初期化.... マスク処理用のピクセルシェーダーオブジェクト No.3 の作成に失敗しました"}},
        {"size table beyond the data", PackText(good, mismatched),
         {"シェーダーコード関係の初期化.... シェーダーコードを展開するメモリ領域の確保に失敗しました"}},
        {"truncated text", whole.substr(0, whole.size() / 2),
         {"シェーダーコード関係の初期化.... シェーダーコードを展開するメモリ領域の確保に失敗しました"}},
        {"empty text", "",
         {"シェーダーコード関係の初期化.... シェーダーコードを展開するメモリ領域の確保に失敗しました"}},
    };
    // Every case runs the same checks: start-up fails, shaders are unavailable, no host object is
    // alive, and the step's line is logged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the device's unpacked base pack, so the next start-up reads the swapped text
        // instead of reusing the old entries.
        Graphics_D3D11_BaseShaderPacks_Release();
        // The text must outlive the start-up that reads it. c.text lives in cases for the whole
        // loop.
        SetD3D11ShaderPackTextsForTesting(c.text.c_str(), nullptr, nullptr, nullptr, nullptr);
        LogLines log;
        EXPECT_EQ(Graphics_D3D11_TrySetupDevice(), -1);
        EXPECT_EQ(GraphicsSystemState.GraphicsShadersAvailable, 0);
        // The host's live-object counter must be back to 0, so a failed start-up releases whatever
        // it made before the failing step.
        EXPECT_EQ(host::D3D11LiveObjectsForTesting(), 0);
        for (int i = 0; i < D3D11_OBJECT_KIND_COUNT; ++i) EXPECT_EQ(D3D11ObjectCounts.Count[i], 0) << i;
        const Lines lines = log.Take();
        EXPECT_TRUE(HasRun(lines, c.run)) << Joined(lines);
        // Fixture helper, run before the next case starts up again.
        Forget();
    }
    // The generated pack again: start-up succeeds.
    Graphics_D3D11_BaseShaderPacks_Release();
    SetD3D11ShaderPackTextsForTesting(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    EXPECT_EQ(GraphicsSystemState.GraphicsShadersAvailable, 1);
}

// A vertex program whose inputs do not match its format's layout ends
// start-up with that layout's message, and nothing stays alive.
TEST_F(D3D11Shaders, ALayoutItsProgramRefusesEndsStartUpWithItsMessage) {
    // Each case gives one vertex entry the code of another, so the program still compiles but its
    // inputs no longer match the layout built for that entry.
    const auto good = BaseEntries();
    const struct {
        int entry, takesCodeOf;
        const char* line;
    } cases[] = {
        {0, 1, "各種 ID3D11InputLayout の作成.... 標準描画用の ID3D11InputLayout の作成に失敗"},
        {6, 5, "各種 ID3D11InputLayout の作成.... 標準描画用の ID3D11InputLayout の作成に失敗"},
        {kD3D11TransferVertexEntry, kD3D11Transfer8VertexEntry,
         "各種 ID3D11InputLayout の作成.... 単純転送用の ID3D11InputLayout の作成に失敗"},
        {kD3D11Transfer8VertexEntry, kD3D11TransferVertexEntry,
         "各種 ID3D11InputLayout の作成.... テクスチャ座標8個の単純転送用の ID3D11InputLayout の作成に失敗"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        auto entries = good;
        // Entries 0 and 6 take the code of entries 1 and 5. Each transfer program takes the
        // other's code, whose texture-coordinate count differs (3 against 9 inputs in the layout
        // test below).
        entries[c.entry] = good[c.takesCodeOf];
        const std::string text = PackText(entries);
        // Release so that this start-up unpacks the swapped text.
        Graphics_D3D11_BaseShaderPacks_Release();
        SetD3D11ShaderPackTextsForTesting(text.c_str(), nullptr, nullptr, nullptr, nullptr);
        LogLines log;
        EXPECT_EQ(Graphics_D3D11_TrySetupDevice(), -1);
        EXPECT_EQ(host::D3D11LiveObjectsForTesting(), 0);
        for (int i = 0; i < D3D11_OBJECT_KIND_COUNT; ++i) EXPECT_EQ(D3D11ObjectCounts.Count[i], 0) << i;
        const D3D11_INPUT_LAYOUTS none{};
        // A failed layout step must leave no input layout pointer set, not only the one that
        // failed.
        EXPECT_EQ(std::memcmp(&D3D11InputLayouts, &none, sizeof none), 0);
        const Lines lines = log.Take();
        EXPECT_TRUE(HasRun(lines, {c.line})) << Joined(lines);
        Forget();
    }
    Graphics_D3D11_BaseShaderPacks_Release();
}

// The base pixel programs on the drawing service: each variant, drawn over
// one texel and one diffuse colour into an 8-bit target, gives what its
// recipe computes (within 1 where the result rounds half-way).
class D3D11BasePixelPrograms : public D3D11Shaders {
protected:
    // One pixel's colour as four floats in 0..1.
    struct Rgba {
        float r, g, b, a;
    };
    // Bytes scaled by 1/255; for example, 128 becomes about 0.502.
    static Rgba FromBytes(const std::uint8_t* p) { return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f}; }

    // The device start-up is needed because Draw takes pixel programs from D3D11ShaderPacks.Base,
    // which start-up fills.
    void SetUp() override {
        D3D11Shaders::SetUp();
        ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
        namespace gl = host::gl;
        // Only the format is set; the uploads below write the single texel at (0, 0).
        gl::TextureDesc d;
        d.format = gl::Format::RGBA8;
        ASSERT_EQ(gl::CreateTexture(d, &target_), gl::Status::Ok);
        gl::Attachment color{target_, 0, 0};
        ASSERT_EQ(gl::CreateFramebuffer(&color, 1, nullptr, &framebuffer_), gl::Status::Ok);
        ASSERT_EQ(gl::CreateTexture(d, &texture_), gl::Status::Ok);
        ASSERT_EQ(gl::CreateTexture(d, &blendTexture_), gl::Status::Ok);
        ASSERT_EQ(gl::UploadTexture(texture_, 0, 0, 0, 0, 1, 1, kTexel, 4), gl::Status::Ok);
        ASSERT_EQ(gl::UploadTexture(blendTexture_, 0, 0, 0, 0, 1, 1, kBlendTexel, 4), gl::Status::Ok);
        // Five 16-byte registers, filled again by every Draw through UploadBuffer.
        ASSERT_EQ(gl::CreateBuffer(gl::BufferKind::Constant, 5 * 16, true, nullptr, &psConstants_), gl::Status::Ok);
        // Vertex: float4 position at byte 0, four colour bytes at 16, float2 texture coordinate at
        // 20, 28 bytes in all. The static_assert and the layout in Draw depend on these offsets.
        struct V {
            float x, y, z, w;
            std::uint8_t c[4];
            float u, v;
        };
        std::vector<V> quad;
        // Two triangles covering the clip square, so the 1×1 viewport's one pixel is drawn. Every
        // vertex samples at (0, 0) with the same diffuse colour.
        for (const auto& xy : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {-1.f, 1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
            quad.push_back({xy.first, xy.second, 0, 1, {kDiffuse[0], kDiffuse[1], kDiffuse[2], kDiffuse[3]}, 0, 0});
        static_assert(sizeof(V) == 28);
        ASSERT_EQ(gl::CreateBuffer(gl::BufferKind::Vertex, quad.size() * sizeof(V), false, quad.data(), &vertices_),
                  gl::Status::Ok);
        // A pass-through vertex program of the test's own: the drawing
        // service has one constant table for both stages, and the base
        // vertex and pixel programs each read their stage's slot 1.
        gl::ShaderDescriptor v;
        v.name = "pass_through";
        v.stage = gl::ShaderStage::Vertex;
        // Builds one signature entry. Its semanticIndex keeps the descriptor's default unless set
        // afterwards.
        const auto sig = [](std::uint8_t location, std::uint8_t components, const char* semantic, const char* name) {
            gl::ShaderSignatureEntry e;
            e.location = location;
            e.components = components;
            e.semantic = semantic;
            e.name = name;
            return e;
        };
        v.inputs = {sig(0, 4, "POSITION", "vd_inPosition"), sig(1, 4, "COLOR", "vd_inColor"),
                    sig(2, 2, "TEXCOORD", "vd_inTex0")};
        v.outputs = {sig(0, 4, "COLOR", "vd_color"), sig(1, 2, "TEXCOORD", "vd_tex0"), sig(2, 2, "TEXCOORD", "vd_tex1")};
        // The second TEXCOORD output is TEXCOORD1; without this both outputs would claim
        // TEXCOORD0.
        v.outputs[2].semanticIndex = 1;
        v.body =
            "in vec4 vd_inPosition;\nin vec4 vd_inColor;\nin vec2 vd_inTex0;\n"
            "out vec4 vd_color;\nout vec2 vd_tex0;\nout vec2 vd_tex1;\n"
            "void main() { gl_Position = vd_inPosition; vd_color = vd_inColor; vd_tex0 = vd_inTex0; "
            "vd_tex1 = vd_inTex0; }\n";
        const auto bytes = gl::SerializeShaderDescriptor(v);
        ASSERT_EQ(gl::CreateShader(bytes.data(), bytes.size(), &vertexShader_), gl::Status::Ok);
    }
    // Destroys everything SetUp made before the base TearDown runs.
    void TearDown() override {
        namespace gl = host::gl;
        gl::DestroyShader(vertexShader_);
        gl::DestroyBuffer(vertices_);
        gl::DestroyBuffer(psConstants_);
        gl::DestroyTexture(texture_);
        gl::DestroyTexture(blendTexture_);
        gl::DestroyFramebuffer(framebuffer_);
        gl::DestroyTexture(target_);
        D3D11Shaders::TearDown();
    }
    // Draws base-pack pixel entry `entry` with the alpha check's comparison
    // and reference; the target is cleared to 0 first. Its pixel bytes.
    std::array<std::uint8_t, 4> Draw(int entry, int alphaFunc, float alphaRef) {
        namespace gl = host::gl;
        // Twenty floats for the five registers. Register 0 holds kFactor and the rest start at 0.
        float ps[5 * 4] = {kFactor.r, kFactor.g, kFactor.b, kFactor.a};
        // The reference goes in the .y component of the alpha-reference register.
        ps[VD_CB_ALPHA_REF * 4 + 1] = alphaRef;
        // The comparison is stored as the int's bit pattern in a float slot, not converted to a
        // float value.
        std::memcpy(&ps[VD_CB_ALPHA_FUNC * 4], &alphaFunc, 4);
        EXPECT_EQ(gl::UploadBuffer(psConstants_, 0, sizeof ps, ps, true), gl::Status::Ok);
        // Entries come from the device's unpacked pack. Each Draw makes a fresh pixel program and
        // destroys it before returning.
        const SHADER_CODE_SLOT& slot = D3D11ShaderPacks.Base.Slots[entry];
        gl::Handle pixelShader = 0;
        EXPECT_EQ(gl::CreateShader(slot.Code, slot.Size, &pixelShader), gl::Status::Ok);
        EXPECT_EQ(gl::SetRenderTarget(framebuffer_), gl::Status::Ok);
        // One pixel, depth range 0 to 1.
        EXPECT_EQ(gl::SetViewport(0, 0, 1, 1, 0.0f, 1.0f), gl::Status::Ok);
        EXPECT_EQ(gl::SetBlend(gl::BlendState{}), gl::Status::Ok);
        EXPECT_EQ(gl::SetDepth(gl::DepthState{}), gl::Status::Ok);
        gl::RasterState raster;
        raster.cull = gl::CullMode::None;
        EXPECT_EQ(gl::SetRaster(raster), gl::Status::Ok);
        const float clear[4] = {0, 0, 0, 0};
        // Clears to 0, so a pixel the program discards reads back as 0 0 0 0.
        EXPECT_EQ(gl::Clear(clear, nullptr, nullptr), gl::Status::Ok);
        gl::VertexLayout layout;
        layout.count = 3;
        // Location, components, type and byte offset match V: 0, 16, 20.
        layout.attribs[0] = {0, 4, gl::AttribType::Float, 0, 0};
        layout.attribs[1] = {1, 4, gl::AttribType::UByteNorm, 0, 16};
        layout.attribs[2] = {2, 2, gl::AttribType::Float, 0, 20};
        gl::DrawCall call;
        call.vertexShader = vertexShader_;
        call.pixelShader = pixelShader;
        call.layout = &layout;
        call.vertexBuffers[0] = vertices_;
        // Stride 28, as the static_assert in SetUp fixes it.
        call.strides[0] = 28;
        call.count = 6;
        // Only the pixel-stage slot is bound. The pass-through vertex program reads no constants.
        call.constants[VD_CB_PS_SLOT_BASE] = psConstants_;
        gl::SamplerDesc nearest;
        nearest.min = nearest.mag = gl::Filter::Nearest;
        nearest.mipmaps = false;
        call.textures[0] = texture_;
        call.textures[1] = blendTexture_;
        // Nearest filtering and no mipmaps, so each sampler returns the exact texel.
        call.samplers[0] = call.samplers[1] = &nearest;
        EXPECT_EQ(gl::Draw(call), gl::Status::Ok) << "entry " << entry;
        // The drawing service logs compile and link errors. Any line taken here fails the test
        // with the text.
        for (const auto& l : host::TakeGlLogForTesting()) ADD_FAILURE() << l;  // a program that did not compile
        std::array<std::uint8_t, 4> out{};
        // Four bytes of the one target pixel, in RGBA order.
        EXPECT_EQ(gl::ReadTexture(target_, 0, 0, out.data(), 4), gl::Status::Ok);
        gl::DestroyShader(pixelShader);
        return out;
    }

    // The texel all textured variants sample from texture 0.
    static constexpr std::uint8_t kTexel[4] = {200, 100, 50, 128};
    // The texel sampler 1 returns: the blend input and the mask.
    static constexpr std::uint8_t kBlendTexel[4] = {10, 20, 240, 100};
    // Every vertex carries this colour. Its alpha of 200 is what the alpha-check test compares.
    static constexpr std::uint8_t kDiffuse[4] = {255, 128, 64, 200};
    // Written to register 0. Its .a and .b feed the blend recipes below.
    static constexpr Rgba kFactor = {0.2f, 0.4f, 0.6f, 0.3f};
    host::gl::Handle target_ = 0, framebuffer_ = 0, texture_ = 0, blendTexture_ = 0, psConstants_ = 0, vertices_ = 0, vertexShader_ = 0;
};

TEST_F(D3D11BasePixelPrograms, EveryVariantDrawsItsRecipe) {
    // d is the diffuse colour, b the blend texel and f the factor register.
    const Rgba d = FromBytes(kDiffuse), b = FromBytes(kBlendTexel), f = kFactor;
    // entry, textured, B, X, Z, V (A is 0: the check is tried below).
    struct Variant {
        int entry, textured, blend, ignoreColor, ignoreAlpha, type;
    };
    std::vector<Variant> variants;
    // Untextured entries 7, 9, …, 19 for types 0–6. The odd entry after each is its alpha-checking
    // form.
    for (int v = 0; v < 7; ++v) variants.push_back({7 + 2 * v, 0, 0, 0, 0, v});
    for (int bl = 0; bl < 4; ++bl)
        for (int v = 0; v < 7; ++v)
            for (int x = 0; x < 2; ++x)
                for (int z = 0; z < 2; ++z) variants.push_back({21 + 2 * z + 4 * x + 8 * v + 56 * bl, 1, bl, x, z, v});
    for (const Variant& c : variants) {
        // Untextured variants behave as if the texel were white.
        Rgba s = c.textured ? FromBytes(kTexel) : Rgba{1, 1, 1, 1};
        // Blend 1 moves the texel toward the blend texel by f.a. Red: 0.784 + (0.039 − 0.784) ×
        // 0.3 ≈ 0.561.
        if (c.blend == 1) s = {s.r + (b.r - s.r) * f.a, s.g + (b.g - s.g) * f.a, s.b + (b.b - s.b) * f.a,
                               s.a + (b.a - s.a) * f.a};
        // Blend 2 scales only the alpha, by (blend alpha + f.a) × f.b clamped to 0..1. Blend 3
        // scales it by the blend alpha.
        if (c.blend == 2) s.a *= std::clamp((b.a + f.a) * f.b, 0.0f, 1.0f);
        if (c.blend == 3) s.a *= b.a;
        // X replaces the colour with white and Z replaces the alpha with 1, after any blend.
        if (c.ignoreColor) s.r = s.g = s.b = 1;
        if (c.ignoreAlpha) s.a = 1;
        // Output alpha for every type: the source alpha times the diffuse alpha.
        const float a = s.a * d.a;
        // Texel times diffuse in whole steps, cut down.
        const auto steps = [](float v) { return std::floor(v * 255.0f + 0.001f) / 255.0f; };
        // One colour channel of the expected pixel for the variant's type: sc from the source, dc
        // from the diffuse colour.
        const auto recipe = [&](float sc, float dc) {
            const float product = steps(sc * dc);
            switch (c.type) {
                case 0: return product;
                // Type 1 fades the product toward white as alpha falls: with a = 0, every channel
                // is 1.
                case 1: return 1.0f + (product - 1.0f) * a;
                // Without a texture the complement is the diffuse colour's.
                case 2: return c.textured ? steps((1 - sc) * dc) : 1 - dc;
                // Type 3 is the product times four, capped at 1.
                case 3: return std::min(4 * product, 1.0f);
                case 4: return product * a;
                case 5: return (c.textured ? steps((1 - sc) * dc) : 1 - dc) * a;
                default: return std::min(4 * product, 1.0f) * a;
            }
        };
        const float want[4] = {recipe(s.r, d.r), recipe(s.g, d.g), recipe(s.b, d.b), a};
        // Each variant is drawn twice: in plain form and in its alpha-checking form one entry
        // later.
        for (int alphaCheck = 0; alphaCheck < 2; ++alphaCheck) {
            // With the check on, "always" lets every pixel through.
            const auto got = Draw(c.entry + alphaCheck, 8, 0.0f);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[k], want[k] * 255.0f, 1.0f)
                    << "entry " << c.entry + alphaCheck << " component " << k << " B" << c.blend << " X"
                    << c.ignoreColor << " Z" << c.ignoreAlpha << " V" << c.type;
        }
    }
}

TEST_F(D3D11BasePixelPrograms, TheAlphaCheckComparesTheAlphaWithRegisterOneY) {
    // The untextured plain variant: alpha is the diffuse's, 200.
    const struct {
        int func;
        int reference;
        bool drawn;
    } cases[] = {{1, 0, false},   {2, 201, true}, {2, 200, false}, {3, 200, true},  {3, 199, false},
                 {4, 200, true},  {5, 200, false}, {5, 199, true}, {6, 200, false}, {7, 200, true},
                 {7, 201, false}, {8, 255, true}};
    for (const auto& c : cases) {
        // Entry 8 is the checking form of the untextured type-0 program. The reference is sent as
        // bytes / 255.
        const auto got = Draw(8, c.func, c.reference / 255.0f);
        // Only the alpha byte is checked: 200 when drawn, 0 from the clear when discarded.
        EXPECT_EQ(got[3], c.drawn ? 200 : 0) << "function " << c.func << " reference " << c.reference;
    }
    // Without the check the comparison register is not read: the test is
    // "greater" against the same reference, and reference -1 (no test in
    // force) lets every alpha through.
    const struct {
        int func;
        int reference;
        bool drawn;
    } unchecked[] = {{1, 0, true}, {1, 199, true}, {8, 200, false}, {7, 200, false}, {1, 255, false}, {1, -1, true}};
    for (const auto& c : unchecked) {
        // Entry 7, the plain form, still applies a greater-than test against the reference
        // register.
        const auto got = Draw(7, c.func, static_cast<float>(c.reference) / 255.0f);
        EXPECT_EQ(got[3], c.drawn ? 200 : 0) << "unchecked, function " << c.func << " reference " << c.reference;
    }
}

// The mask programs take the mask from sampler 1 (here the texel 10, 20,
// 240, 100); the transfer program copies its source exactly.
TEST_F(D3D11BasePixelPrograms, MaskAndTransferProgramsTreatTheirTexelsAsTheirRolesSay) {
    // The mask programs run in the shader stretch, whose vertices carry no
    // colour: the diffuse colour of this draw does not reach them.
    const Rgba s = FromBytes(kTexel), m = FromBytes(kBlendTexel);
    const float rgb[3] = {s.r, s.g, s.b};
    // For each mask entry, whether the pixel is drawn and the factor the mask puts on the texel's
    // alpha.
    const struct {
        int entry;
        bool drawn;
        float alpha;  // the mask's factor on the alpha
    } cases[] = {
        {245, false, 0},  // the mask screen's byte is not 0: held back
        {246, true, 1},   // reversed: let through
        {247, true, m.a}, {248, true, m.r},     {249, true, m.g},     {250, true, m.b},
        {251, true, 1 - m.a}, {252, true, 1 - m.r}, {253, true, 1 - m.g}, {254, true, 1 - m.b},
    };
    for (const auto& c : cases) {
        // The mask programs keep the texel's colour unscaled by the diffuse colour, and never
        // multiply its alpha by 200/255.
        const auto got = Draw(c.entry, 8, 0.0f);
        // For example, entry 247 expects alpha 128/255 × 100/255, about 50 as a byte.
        const float want[4] = {rgb[0], rgb[1], rgb[2], s.a * c.alpha};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], c.drawn ? want[k] * 255.0f : 0.0f, 1.0f) << "entry " << c.entry << " component " << k;
    }
    // The transfer program must return the texel's four bytes unchanged, checked exactly rather
    // than within 1.
    const auto copied = Draw(kD3D11TransferPixelEntry, 8, 0.0f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(copied[k], kTexel[k]) << k;
}

// Every vertex program compiles and links with the pixel programs it
// serves (a draw of no vertices still links the pair).
TEST_F(D3D11BasePixelPrograms, EveryVertexProgramLinksWithItsPixelPrograms) {
    namespace gl = host::gl;
    // Each base vertex program is paired with a pixel program it is drawn with, and the two
    // transfer vertex programs with the transfer pixel program.
    const struct {
        int vertex, pixel;
    } pairs[] = {{0, 7},  {1, 21},  {2, 21 + 56}, {3, 7}, {4, 21}, {5, 21}, {6, 21}, {1, 245},
                 {255, kD3D11TransferPixelEntry}, {256, kD3D11TransferPixelEntry}};
    for (const auto& p : pairs) {
        const SHADER_CODE_SLOT& vs = D3D11ShaderPacks.Base.Slots[p.vertex];
        const SHADER_CODE_SLOT& ps = D3D11ShaderPacks.Base.Slots[p.pixel];
        gl::Handle v = 0, f = 0;
        ASSERT_EQ(gl::CreateShader(vs.Code, vs.Size, &v), gl::Status::Ok) << p.vertex;
        ASSERT_EQ(gl::CreateShader(ps.Code, ps.Size, &f), gl::Status::Ok) << p.pixel;
        ASSERT_EQ(gl::SetRenderTarget(framebuffer_), gl::Status::Ok);
        // A default layout and a default draw call, so no vertices are read. The draw still builds
        // the program pair.
        gl::VertexLayout layout;
        gl::DrawCall call;
        call.vertexShader = v;
        call.pixelShader = f;
        call.layout = &layout;
        EXPECT_EQ(gl::Draw(call), gl::Status::Ok) << p.vertex << " with " << p.pixel;
        // A link error between the pair shows up as a log line and fails the test.
        for (const auto& l : host::TakeGlLogForTesting()) ADD_FAILURE() << l;
        gl::DestroyShader(v);
        gl::DestroyShader(f);
    }
}

// Checks the light-combination tables: index formulas, numbering order and the reverse tables.
TEST(D3D11LightCombinations, NonIncreasingTypesAreNumberedInNestedLoopOrderAndOthersReadZero) {
    D3D11_BuildLightCombinationTables();
    const D3D11_LIGHT_COMBINATION_TABLES& t = D3D11LightCombinations;
    const struct {
        std::array<int, 6> types;
        int expected;
    } six[] = {{{0, 0, 0, 0, 0, 0}, 0},  {{1, 0, 0, 0, 0, 0}, 1},  {{3, 0, 0, 0, 0, 0}, 28},
               {{2, 2, 1, 1, 1, 0}, 16}, {{3, 3, 2, 1, 0, 0}, 55}, {{3, 3, 3, 3, 3, 3}, 83},
               {{0, 1, 0, 0, 0, 0}, 0},  {{3, 2, 3, 0, 0, 0}, 0}};
    // Index in base 4 with the first light's type most significant: {1,0,0,0,0,0} is 1 × 4⁵ =
    // 1024.
    for (const auto& c : six) {
        int index = 0;
        for (int v : c.types) index = index * 4 + v;
        // Only non-increasing lists are numbered, 0 to 83: {3,3,3,3,3,3} is 83, one less than the
        // 84 such lists of six over four types. All-off and every increasing list read 0.
        EXPECT_EQ(t.SixLights[index], c.expected) << index;
        // Several lists share 0, so its reverse record is not checked here.
        if (c.expected == 0) continue;
        // The reverse table maps a number back to the six types it was given for.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(t.SixLightTypes[c.expected][i], c.types[i]) << c.expected;
    }
    const struct {
        std::array<int, 3> types;
        int expected;
    } three[] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{2, 1, 0}, 5}, {{3, 2, 1}, 14}, {{3, 3, 3}, 19}, {{1, 2, 0}, 0}};
    for (const auto& c : three) {
        // Base 4 again, with 20 numbers: {3,3,3} is 19. For 0, the reverse record holds all zeros.
        EXPECT_EQ(t.ThreeLights[c.types[0] * 16 + c.types[1] * 4 + c.types[2]], c.expected);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(t.ThreeLightTypes[c.expected][i], c.expected ? c.types[i] : 0);
    }
    // Classes: off, point or spot, directional; their records as light types.
    const struct {
        std::array<int, 3> classes;
        int expected;
        std::array<int, 3> asTypes;
    } classes[] = {{{0, 0, 0}, 0, {0, 0, 0}}, {{1, 0, 0}, 1, {1, 0, 0}}, {{2, 1, 1}, 6, {3, 1, 1}},
                   {{2, 2, 2}, 9, {3, 3, 3}}, {{0, 2, 0}, 0, {0, 0, 0}}};
    for (const auto& c : classes) {
        // Base 3 with 10 numbers: {2,2,2} is 9. An increasing list such as {0,2,0} reads 0.
        EXPECT_EQ(t.ThreeClasses[c.classes[0] * 9 + c.classes[1] * 3 + c.classes[2]], c.expected);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(t.ThreeClassTypes[c.expected][i], c.asTypes[i]);
    }
}

// The choice of the vertex-type-5 programs from the cached state. The
// normal 3-D pack is swapped for one whose every entry is present (the
// per-pixel group is taken only when its entries are), or whose listed
// entries hold programs of the base pack.
class D3D11Normal3D : public D3D11Shaders {
protected:
    void SetUp() override {
        D3D11Shaders::SetUp();
        ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    }
    void TearDown() override {
        D3D11StateCache.Texture = nullptr;
        ResetShadowMapSlots();
        LightSystemState.DeviceLightCount = 0;
        GraphicsDrawState.TargetHasAlpha = 0;
        Graphics_D3D11_ExtraShaderPacks_Release();
        D3D11Shaders::TearDown();
    }
    // A normal 3-D pack of the given entries (absent where empty), set up.
    void UseNormal3DPack(const std::vector<std::vector<std::uint8_t>>& entries) {
        // Kept in a member because the setter is given the text's pointer, which must stay valid
        // after this call.
        text_ = PackText(entries);
        SetD3D11ShaderPackTextsForTesting(nullptr, nullptr, nullptr, text_.c_str(), nullptr);
        // Release so that the setup below unpacks the new text instead of reusing the old pack.
        Graphics_D3D11_ExtraShaderPacks_Release();
        ASSERT_EQ(Graphics_D3D11_Normal3DShaderPack_Setup(), 1);
    }
    static void SetLights(std::array<int, 6> types) {
        for (int i = 0; i < 6; ++i) {
            // A disabled light is still given type 1, so the choice has to go by LightEnable, not
            // by a type of 0.
            D3D11StateCache.Lights[i].Type = types[i] ? types[i] : 1;
            D3D11StateCache.LightEnable[i] = types[i] != 0;
        }
    }
    std::string text_;
};

TEST_F(D3D11Normal3D, TheStateChoosesTheGroupAndTheVariant) {
    // Every entry holds one byte. That is enough for the choice, which looks only at whether an
    // entry is present.
    UseNormal3DPack(std::vector<std::vector<std::uint8_t>>(kD3D11Normal3DShaderCount, {0x55}));
    // The pointer is only stored in the state cache so that a texture counts as set.
    host::ID3D11Texture2D* const someTexture = reinterpret_cast<host::ID3D11Texture2D*>(&text_);
    struct Case {
        const char* name;
        int lighting;
        std::array<int, 6> lights;
        int deviceLights, fogEnable, fogMode, blendMode, targetAlpha, texture, alphaBlendTrans, alphaCheck, shadow,
            drawingShadow;
        int vertex, pixel, f, v, l, m, r;
    };
    // Unlit rows give vertex 2362 + F and pixel 2528 + A + 2V. For example, fog 2, alpha check, V
    // 2 gives 2364 and 2533. Per-vertex lit rows give vertex 2366 + M + 20(F + 4S) and pixel 2542
    // + A + 2V + 14(R + 10S). Four lights use the per-pixel group: vertex 4S, pixel 8 + A + 14(L +
    // 84S), so 778 for L 55.
    const Case cases[] = {
        {"four lights: per pixel", 1, {3, 3, 2, 1, 0, 0}, 4, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 8 + 2 * 7 * 55, 0, 0, 55, 18, 8},
        {"four lights, shadow and alpha check", 1, {3, 3, 2, 1, 0, 0}, 4, 0, 0, 1, 0, 0, 0, 1, 1, 0,
         4, 8 + 1 + 2 * 7 * (55 + 84), 0, 0, 55, 18, 8},
        {"three lights: per vertex", 1, {3, 2, 1, 0, 0, 0}, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0,
         2366 + 14, 2542 + 2 * 7 * 6, 0, 0, 35, 14, 6},
        {"all lights off", 1, {0, 0, 0, 0, 0, 0}, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2366, 2542, 0, 0, 0, 0, 0},
        {"increasing types", 1, {0, 3, 0, 0, 0, 0}, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2366, 2542, 0, 0, 0, 0, 0},
        {"fog mode 3 enabled", 1, {3, 0, 0, 0, 0, 0}, 1, 1, 3, 1, 0, 0, 0, 0, 1, 0,
         2366 + 10 + 20 * (3 + 4), 2542 + 2 * 7 * (4 + 10), 3, 0, 28, 10, 4},
        {"fog mode 3 disabled", 0, {}, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 2362, 2528, 0, 0, 0, 0, 0},
        {"unlit, fog 2, inverse blend", 0, {}, 0, 1, 2, 10, 0, 0, 0, 1, 0, 0, 2362 + 2, 2528 + 1 + 2 * 2, 2, 2, 0, 0, 0},
        {"mode 0 on an alpha target: row 14", 0, {}, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2362, 2528, 0, 0, 0, 0, 0},
        {"mode 0, texture, alpha blending: row 1", 0, {}, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 2362, 2528, 0, 0, 0, 0, 0},
        {"mode 3: row 16", 0, {}, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 2362, 2528, 0, 0, 0, 0, 0},
        {"premultiplied times four", 0, {}, 0, 0, 0, 22, 0, 0, 0, 0, 0, 0, 2362, 2528 + 12, 0, 6, 0, 0, 0},
        {"into a shadow map", 1, {3, 3, 3, 3, 0, 0}, 4, 1, 1, 1, 0, 0, 0, 1, 1, 1, 2360, 2527, 1, 0, 0, 0, 0},
    };
    // Each row sets every input the choice reads, so nothing carries over from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3D11_STATE_CACHE& s = D3D11StateCache;
        s.Lighting = c.lighting;
        SetLights(c.lights);
        LightSystemState.DeviceLightCount = c.deviceLights;
        s.FogEnable = c.fogEnable;
        s.FogMode = c.fogMode;
        s.BlendMode = c.blendMode;
        GraphicsDrawState.TargetHasAlpha = c.targetAlpha;
        s.Texture = c.texture ? someTexture : nullptr;
        s.AlphaBlendTrans = c.alphaBlendTrans;
        s.AlphaCheck = c.alphaCheck;
        // Handle 7 means a shadow map is in slot 1; −1 means none.
        ShadowMapSlotState.Handle[1] = c.shadow ? 7 : -1;
        ShadowMapSlotState.Drawing = c.drawingShadow;
        // The choice returns both entries and the factors that index them: F, V, S and A, plus L,
        // M and R when lit.
        const D3D11_NORMAL3D_CHOICE k = Graphics_D3D11_Normal3DShaderChoice();
        EXPECT_EQ(k.VertexEntry, c.vertex);
        EXPECT_EQ(k.PixelEntry, c.pixel);
        // F follows the fog mode only while fog is enabled: mode 3 disabled gives F 0.
        EXPECT_EQ(k.F, c.f);
        EXPECT_EQ(k.V, c.v);
        EXPECT_EQ(k.S, c.shadow);
        EXPECT_EQ(k.A, c.alphaCheck);
        // L, M and R are checked only when lighting is on and no shadow map is being drawn.
        if (c.lighting && !c.drawingShadow) {
            EXPECT_EQ(k.L, c.l);
            EXPECT_EQ(k.M, c.m);
            EXPECT_EQ(k.R, c.r);
        }
    }
    // Clears the address-only texture before the sparse pack is tested.
    D3D11StateCache.Texture = nullptr;
    // Per-pixel entries absent: four lights take the per-vertex group.
    auto sparse = std::vector<std::vector<std::uint8_t>>(kD3D11Normal3DShaderCount, {0x55});
    // An empty entry is written as size 0, so the pack reports that entry absent.
    sparse[8 + 2 * 7 * 55].clear();
    UseNormal3DPack(sparse);
    D3D11StateCache.Lighting = 1;
    D3D11StateCache.FogEnable = 0;
    D3D11StateCache.BlendMode = 1;
    D3D11StateCache.AlphaCheck = 0;
    ShadowMapSlotState.Handle[1] = -1;
    ShadowMapSlotState.Drawing = 0;
    SetLights({3, 3, 2, 1, 0, 0});
    LightSystemState.DeviceLightCount = 4;
    const D3D11_NORMAL3D_CHOICE k = Graphics_D3D11_Normal3DShaderChoice();
    // Without that entry, four lights fall back to the per-vertex group: 2366 + M 18 and 2542 + 14
    // × R 8 = 2654.
    EXPECT_EQ(k.VertexEntry, 2366 + 18);
    EXPECT_EQ(k.PixelEntry, 2542 + 2 * 7 * 8);
}

// The chosen programs are made on first use and bound; an absent entry
// takes the failure road with its message and binds nothing more.
TEST_F(D3D11Normal3D, ProgramsAreMadeOnFirstUseAndAnAbsentOneIsRefusedWithItsMessage) {
    D3D11_STATE_CACHE& s = D3D11StateCache;
    s.Lighting = 0;
    s.FogEnable = 0;
    s.BlendMode = 1;
    s.AlphaCheck = 0;
    s.AlphaTestTrans = s.AlphaBlendTrans = 0;
    // Remembered to show that a failed setup binds no vertex program.
    host::ID3D11VertexShader* const boundBefore = s.VertexShader;
    {
        // A pack of absent entries.
        UseNormal3DPack(std::vector<std::vector<std::uint8_t>>(kD3D11Normal3DShaderCount));
        LogLines log;
        EXPECT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 0);
        EXPECT_EQ(s.VertexShader, boundBefore);
        EXPECT_TRUE(HasRun(log.Take(), {"Graphics_D3D11_Shader_Normal3DDraw_Setup で頂点シェーダーの作成に失敗しました"}));
    }
    // Base-pack programs are placed at the unlit entries, so the chosen pair really compiles.
    const auto base = BaseEntries();
    std::vector<std::vector<std::uint8_t>> entries(kD3D11Normal3DShaderCount);
    entries[kD3D11N3UnlitVertexFirst] = base[5];
    entries[kD3D11N3UnlitPixelFirst] = base[kD3D11BasePixelNoTexFirst];
    UseNormal3DPack(entries);
    const int vertexShaders = D3D11ObjectCounts.Count[D3D11_OBJECT_VERTEX_SHADER];
    const int pixelShaders = D3D11ObjectCounts.Count[D3D11_OBJECT_PIXEL_SHADER];
    // The second round must reuse the objects made in the first: the counts rise by one each and
    // stay there.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
        ASSERT_NE(D3D11BuiltinShaders.Normal3DUnlitVertex[0], nullptr);
        EXPECT_EQ(s.VertexShader, D3D11BuiltinShaders.Normal3DUnlitVertex[0]);
        EXPECT_EQ(s.PixelShader, D3D11BuiltinShaders.Normal3DUnlitPixel[0]);
        // Both flags are 1 after a successful setup, in both rounds.
        EXPECT_EQ(s.LibraryVertexShader, 1);
        EXPECT_EQ(s.LibraryPixelShader, 1);
        EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_VERTEX_SHADER], vertexShaders + 1);
        EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_PIXEL_SHADER], pixelShaders + 1);
    }
    // Neither transparency flag and no depth test: texture alpha ignored.
    EXPECT_EQ(s.IgnoreTextureAlpha, s.DepthStencilDesc.DepthEnable ? 0 : 1);
    // The alpha-checking pixel program is absent: its message, the vertex
    // program stays bound, the pixel program does not change.
    s.AlphaCheck = 1;
    LogLines log;
    // The setup reports 0, logs the pixel message and leaves the earlier pixel program bound.
    EXPECT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 0);
    EXPECT_EQ(s.PixelShader, D3D11BuiltinShaders.Normal3DUnlitPixel[0]);
    EXPECT_TRUE(HasRun(log.Take(), {"Graphics_D3D11_Shader_Normal3DDraw_Setup でピクセルシェーダーの作成に失敗しました"}));
}

// The vertex formats: colour elements in the device's byte order from the
// first start-up on, transfer formats without colour, and the model
// formats built from the tangent flag and the skinning kind.
TEST_F(D3D11Shaders, TheLayoutsFollowTheVertexFormats) {
    // Two full start-ups with release in between must give the same layouts. The BGRA colour
    // format has to hold from the first start-up on.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
        ASSERT_EQ(D3D11DeviceCaps.VertexColorBgra, 1);
        // Nine layouts: one per vertex type (seven, as the strides table has) plus the two
        // transfer layouts.
        EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_INPUT_LAYOUT], 9);
        for (auto* l : D3D11InputLayouts.VertexType) EXPECT_NE(l, nullptr);
        EXPECT_TRUE(D3D11InputLayouts.Transfer && D3D11InputLayouts.Transfer8);
        // Expected vertex sizes and colour-element counts for each type.
        const int strides[kD3D11VertexTypes] = {20, 28, 40, 16, 24, 48, 88};
        const int colours[kD3D11VertexTypes] = {1, 1, 2, 1, 1, 2, 2};
        for (int type = 0; type < kD3D11VertexTypes; ++type) {
            int count = 0;
            const host::D3D11_INPUT_ELEMENT_DESC* e = D3D11_VertexTypeElements(type, &count);
            int found = 0;
            unsigned end = 0;
            for (int i = 0; i < count; ++i) {
                // Vertex-type colours must be BGRA, never RGBA.
                EXPECT_NE(e[i].Format, host::DXGI_FORMAT_R8G8B8A8_UNORM) << type;
                if (e[i].Format == host::DXGI_FORMAT_B8G8R8A8_UNORM) {
                    EXPECT_STREQ(e[i].SemanticName, "COLOR");
                    ++found;
                }
                // Byte size by format. Any other format, such as the colour ones, counts as 4
                // bytes.
                const unsigned size = e[i].Format == host::DXGI_FORMAT_R32G32_FLOAT         ? 8
                                      : e[i].Format == host::DXGI_FORMAT_R32G32B32_FLOAT    ? 12
                                      : e[i].Format == host::DXGI_FORMAT_R32G32B32A32_FLOAT ? 16
                                                                                            : 4;
                // The farthest byte any element reaches must equal the stride. For example, type 0
                // ends at 20.
                end = std::max(end, e[i].AlignedByteOffset + size);
            }
            EXPECT_EQ(found, colours[type]) << type;
            EXPECT_EQ(end, static_cast<unsigned>(strides[type])) << type;
        }
        for (bool eight : {false, true}) {
            int count = 0;
            const host::D3D11_INPUT_ELEMENT_DESC* e = D3D11_TransferElements(eight, &count);
            // 3 or 9 float2 elements packed at 8-byte steps, so 24 or 72 bytes per vertex.
            EXPECT_EQ(count, eight ? 9 : 3);
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(e[i].Format, host::DXGI_FORMAT_R32G32_FLOAT);
                EXPECT_EQ(e[i].AlignedByteOffset, 8u * static_cast<unsigned>(i));
            }
        }
        Graphics_D3D11_ReleaseDevice();
        Forget();
    }
    // Model formats: element count and vertex size by T and K.
    const struct {
        int t, k, count, size;
    } models[] = {{0, 0, 6, 64}, {0, 1, 8, 84}, {0, 2, 10, 104}, {1, 0, 8, 88}, {1, 1, 10, 108}, {1, 2, 12, 128},
                  {2, 0, 0, 0},  {0, 3, 0, 0},  {-1, 0, 0, 0}};
    for (const auto& m : models) {
        // Twelve is the largest count, at T 1 and K 2.
        host::D3D11_INPUT_ELEMENT_DESC e[12]{};
        const int count = D3D11_ModelElements(m.t, m.k, e);
        EXPECT_EQ(count, m.count) << m.t << " " << m.k;
        if (count == 0) continue;
        const auto& last = e[count - 1];
        // The last element is taken as float4 if its format says so, otherwise as 12 bytes.
        const unsigned lastSize = last.Format == host::DXGI_FORMAT_R32G32B32A32_FLOAT ? 16 : 12;
        EXPECT_EQ(last.AlignedByteOffset + lastSize, static_cast<unsigned>(m.size)) << m.t << " " << m.k;
        // Unlike the vertex types, model colours stay RGBA.
        EXPECT_EQ(e[2].Format, host::DXGI_FORMAT_R8G8B8A8_UNORM);  // model colours keep their order
        EXPECT_EQ(e[3].Format, host::DXGI_FORMAT_R8G8B8A8_UNORM);
    }
    host::D3D11_INPUT_ELEMENT_DESC e[12]{};
    // At T 1 and K 2 the second blend pair follows the first: indices (4 bytes) at 108, then
    // weights at 112 running to 128.
    ASSERT_EQ(D3D11_ModelElements(1, 2, e), 12);
    EXPECT_STREQ(e[10].SemanticName, "BLENDINDICES");
    EXPECT_EQ(e[10].SemanticIndex, 1u);
    EXPECT_EQ(e[10].Format, host::DXGI_FORMAT_R8G8B8A8_UINT);
    EXPECT_EQ(e[10].AlignedByteOffset, 108u);
    EXPECT_STREQ(e[11].SemanticName, "BLENDWEIGHT");
    EXPECT_EQ(e[11].SemanticIndex, 1u);
    EXPECT_EQ(e[11].AlignedByteOffset, 112u);
}

// A model layout is made on request against its model-pack program, once;
// with that program absent it fails with its message.
TEST_F(D3D11Shaders, AModelLayoutIsMadeOnceAndNotWithoutItsProgram) {
    // Before start-up there is no device, and creation fails without logging a program failure.
    EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(1, 2), -1);  // no device
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    // A model pack with every entry absent, set as the fifth text.
    const std::string empty = PackText(std::vector<std::vector<std::uint8_t>>(kD3D11ModelShaderCount));
    SetD3D11ShaderPackTextsForTesting(nullptr, nullptr, nullptr, nullptr, empty.c_str());
    // Released so that the next request unpacks the all-absent text.
    Graphics_D3D11_ExtraShaderPacks_Release();
    {
        LogLines log;
        EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(1, 2), -1);
        // The layout index for T 1 and K 2 is 5, and for T 0 and K 2 it is 2. That fits 3T + K.
        EXPECT_EQ(D3D11InputLayouts.Model[5], nullptr);
        EXPECT_TRUE(HasRun(log.Take(), {"Graphics_D3D11_InputLayout_Model_Create で頂点シェーダーの作成に失敗しました"}));
    }
    // A program taking the twelve inputs of T = 1, K = 2.
    host::gl::ShaderDescriptor d;
    // A vertex program whose inputs match the twelve elements of T 1, K 2 in order and semantic
    // index.
    d.name = "model_test_vs";
    d.stage = host::gl::ShaderStage::Vertex;
    const struct {
        const char* semantic;
        int index;
    } inputs[] = {{"POSITION", 0}, {"NORMAL", 0},   {"COLOR", 0},        {"COLOR", 1},
                  {"TEXCOORD", 0}, {"TEXCOORD", 1}, {"TANGENT", 0},      {"BINORMAL", 0},
                  {"BLENDINDICES", 0}, {"BLENDWEIGHT", 0}, {"BLENDINDICES", 1}, {"BLENDWEIGHT", 1}};
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        host::gl::ShaderSignatureEntry in;
        in.location = static_cast<std::uint8_t>(i);
        in.semantic = inputs[i].semantic;
        in.semanticIndex = static_cast<std::uint8_t>(inputs[i].index);
        in.name = "vd_in" + std::to_string(i);
        d.inputs.push_back(in);
    }
    d.body = "void main() { gl_Position = vec4(0.0); }";
    std::vector<std::vector<std::uint8_t>> entries(kD3D11ModelShaderCount);
    // The request for T 1, K 2 reads kD3D11ModelLayoutVertexFirst + 80 × 5, so the program is
    // placed 400 entries after the first one.
    const int entry = kD3D11ModelLayoutVertexFirst + 80 * (1 + 2 * 2);
    entries[entry] = host::gl::SerializeShaderDescriptor(d);
    const std::string text = PackText(entries);
    SetD3D11ShaderPackTextsForTesting(nullptr, nullptr, nullptr, nullptr, text.c_str());
    // Release again so that the pack holding the program is read on the next request.
    Graphics_D3D11_ExtraShaderPacks_Release();
    const int layouts = D3D11ObjectCounts.Count[D3D11_OBJECT_INPUT_LAYOUT];
    const int vertexShaders = D3D11ObjectCounts.Count[D3D11_OBJECT_VERTEX_SHADER];
    // Asked twice: the second request must reuse both the layout and the program, so each count
    // rises by only one.
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(1, 2), 0);
        EXPECT_NE(D3D11InputLayouts.Model[5], nullptr);
        EXPECT_NE(D3D11BuiltinShaders.ModelVertex[entry], nullptr);
        EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_INPUT_LAYOUT], layouts + 1);
        EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_VERTEX_SHADER], vertexShaders + 1);
    }
    // Another format's program is absent.
    EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(0, 2), -1);
    EXPECT_EQ(D3D11InputLayouts.Model[2], nullptr);
    // Releasing the model layouts returns 0 and clears the slot that was made.
    EXPECT_EQ(Graphics_D3D11_ModelInputLayouts_Release(), 0);
    EXPECT_EQ(D3D11InputLayouts.Model[5], nullptr);
    Graphics_D3D11_ExtraShaderPacks_Release();
}

TEST(D3D11ShaderChoice, ACustomAlphaTestIsAnyEnabledComparisonButGreater) {
    const struct {
        int flag, function, expected;
    } cases[] = {{0, 2, 0}, {1, 5, 0}, {1, 2, 1}, {1, 8, 1}, {2, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Graphics_D3D11_IsCustomAlphaTest(c.flag, c.function), c.expected) << c.flag << " " << c.function;
}

// The shader sources spell the registers of the buffers they read as
// #define lines: each must say what the back end's layout header says, and
// each buffer block must sit in the slot the header gives it.
TEST(D3D11ShaderSources, TheirRegisterLayoutIsTheConstantLayoutHeaders) {
    // Names the sources may define, with the values from the constant layout header.
    const std::map<std::string, int> header = {
        {"VD_CB_BASE_VS_REGISTERS", VD_CB_BASE_VS_REGISTERS},
        {"VD_CB_BASE_PS_REGISTERS", VD_CB_BASE_PS_REGISTERS},
        {"VD_CB_PROJECTION_2D", VD_CB_PROJECTION_2D},
        {"VD_CB_PROJECTION", VD_CB_PROJECTION},
        {"VD_CB_VIEW", VD_CB_VIEW},
        {"VD_CB_WORLD", VD_CB_WORLD},
        {"VD_CB_FACTOR_COLOR", VD_CB_FACTOR_COLOR},
        {"VD_CB_ALPHA_REF", VD_CB_ALPHA_REF},
        {"VD_CB_ALPHA_FUNC", VD_CB_ALPHA_FUNC},
        {"VD_CB_IGNORE", VD_CB_IGNORE},
    };
    // The slot each named buffer block must be declared at.
    const std::map<std::string, int> slots = {{"VdBaseVS", VD_CB_VS_SLOT_BASE}, {"VdBasePS", VD_CB_PS_SLOT_BASE}};
    // Sources are read from the source tree at test time, relative to TEST_SOURCE_DIR.
    const std::string dir = std::string(TEST_SOURCE_DIR) + "/../src/vudav/d3d11/shaders/";
    const char* sources[] = {"base_vertex.glsl",     "base_pixel.glsl",       "mask_pixel.glsl",
                             "transfer_vertex.glsl", "transfer8_vertex.glsl", "transfer_pixel.glsl"};
    // The value is compared as text with the header value in decimal, so the source must spell it
    // exactly that way.
    const std::regex define(R"(^#define (VD_CB_\w+) (\S+)\s*$)");
    // A slot annotation for a block. It must come before the block's line to be seen there.
    const std::regex cbuffer(R"(^// @cbuffer (\d+) (\w+)\s*$)");
    // The only block form accepted: one std140 vec4 array whose size is a name.
    const std::regex block(R"(^layout\(std140\) uniform (\w+) \{ vec4 \w+\[(\w+)\]; \};\s*$)");
    int defines = 0, blocks = 0;
    for (const char* name : sources) {
        SCOPED_TRACE(name);
        std::ifstream in(dir + name);
        ASSERT_TRUE(in.good());
        // Reset for each file. A block with no annotation reads 0 from operator[].
        std::map<std::string, int> declaredSlots;
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_match(line, m, define)) {
                ++defines;
                const auto it = header.find(m[1]);
                ASSERT_NE(it, header.end()) << m[1] << " is not in the layout header's table here";
                EXPECT_EQ(m[2].str(), std::to_string(it->second)) << m[1];
            } else if (std::regex_match(line, m, cbuffer)) {
                declaredSlots[m[2]] = std::stoi(m[1]);
            } else if (line.find("uniform") != std::string::npos && line.find("sampler") == std::string::npos) {
                ASSERT_TRUE(std::regex_match(line, m, block)) << "an unknown form of block: " << line;
                ++blocks;
                // The block must be one of the two named buffers, at its header slot, with a size
                // the header table names.
                ASSERT_TRUE(slots.count(m[1])) << m[1];
                EXPECT_EQ(declaredSlots[m[1]], slots.at(m[1])) << m[1];
                EXPECT_TRUE(header.count(m[2])) << "block size " << m[2] << " not a header name";
            }
        }
    }
    // At least one define and one block must be found, so an empty or reshaped source cannot pass
    // with nothing checked.
    EXPECT_GT(defines, 0);
    EXPECT_GT(blocks, 0);
}

}  // namespace d3d11_shaders_test
