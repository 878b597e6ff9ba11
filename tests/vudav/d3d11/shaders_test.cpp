// The built-in shaders: the packs unpacked once, the base pack's objects
// made at start-up with their log lines, damaged packs refused with the
// failing entry named, and the register layout the sources share with the
// back end's constant layout header.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "d3d11_fixture.h"
#include "vudav/d3d11/d3d11_constant_layout.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/graphics/backend_types.h"
#include "writers/base64_text.h"
#include "writers/lz_encoder.h"

namespace d3d11_shaders_test {

using namespace VuDav;
using d3d11_backend_test::HasRun;
using d3d11_backend_test::Joined;
using d3d11_backend_test::LogLines;
using Lines = std::vector<std::string>;

class D3D11Shaders : public d3d11_backend_test::D3D11BackendTest {
protected:
    void TearDown() override {
        SetD3D11ShaderPackTextsForTesting(nullptr, nullptr, nullptr, nullptr, nullptr);
        D3D11BackendTest::TearDown();
    }
};

// The base pack's entries (unpacked once more, from the generated text).
std::vector<std::vector<std::uint8_t>> BaseEntries() {
    SHADER_PACK pack{};
    EXPECT_EQ(ReadShaderTablePack(D3D11BaseShaderPackText, std::strlen(D3D11BaseShaderPackText),
                                  kD3D11BaseShaderCount, &pack),
              0);
    std::vector<std::vector<std::uint8_t>> entries(kD3D11BaseShaderCount);
    for (int i = 0; i < kD3D11BaseShaderCount && pack.Slots; ++i) {
        const auto* code = static_cast<const std::uint8_t*>(pack.Slots[i].Code);
        if (code) entries[i].assign(code, code + pack.Slots[i].Size);
    }
    ReleaseShaderPack(&pack);
    return entries;
}

// A table pack's stored text from its entries; `tableSizes` overrides the
// size table when not empty (a table that does not match the data).
std::string PackText(const std::vector<std::vector<std::uint8_t>>& entries, std::vector<std::uint16_t> tableSizes = {}) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint16_t size =
            tableSizes.empty() ? static_cast<std::uint16_t>(entries[i].size()) : tableSizes[i];
        bytes.push_back(static_cast<std::uint8_t>(size & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(size >> 8));
    }
    for (const auto& e : entries) bytes.insert(bytes.end(), e.begin(), e.end());
    const auto lz = writers::EncodeLz(bytes.data(), bytes.size());
    return writers::EncodeBase64Text(lz.data(), static_cast<std::uint32_t>(lz.size()));
}

TEST_F(D3D11Shaders, StartUpMakesEveryBaseObjectWithItsStepLineAndTheReleaseClearsThemAll) {
    LogLines log;
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    EXPECT_EQ(GraphicsSystemState.GraphicsShadersAvailable, 1);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_VERTEX_SHADER], 7 + 2);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_PIXEL_SHADER], 14 + 224 + 10 + 1);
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
    EXPECT_EQ(D3D11ShaderPacks.Filter.IsArchive, 1);
    Graphics_D3D11_ReleaseDevice();
    const D3D11_BUILTIN_SHADERS empty{};
    EXPECT_EQ(std::memcmp(&s, &empty, sizeof s), 0);
    EXPECT_TRUE(HasRun(log.Take(), {"最大テクスチャサイズ　幅:16384 高さ:16384", "シェーダーコード関係の初期化.... 成功",
                                    "各種シェーダー用定数バッファの作成.... 成功"}));
}

TEST_F(D3D11Shaders, EachPackUnpacksOncePerProcess) {
    const D3D11_SHADER_PACK_UNPACKS before = D3D11ShaderPackUnpacksForTesting();
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    Graphics_D3D11_ReleaseDevice();
    Forget();
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    // Set up before this test or by its first start-up: never twice.
    EXPECT_LE(D3D11ShaderPackUnpacksForTesting().Base - before.Base, 1);
    const int baseUnpacks = D3D11ShaderPackUnpacksForTesting().Base;
    EXPECT_EQ(Graphics_D3D11_BaseShaderPacks_Setup(), 1);
    EXPECT_EQ(D3D11ShaderPackUnpacksForTesting().Base, baseUnpacks);

    Graphics_D3D11_ExtraShaderPacks_Release();
    const D3D11_SHADER_PACK_UNPACKS extra = D3D11ShaderPackUnpacksForTesting();
    EXPECT_EQ(Graphics_D3D11_Normal3DShaderPack_Setup(), 1);
    EXPECT_EQ(Graphics_D3D11_Normal3DShaderPack_Setup(), 1);
    EXPECT_EQ(Graphics_D3D11_ModelShaderPack_Setup(), 1);
    EXPECT_EQ(Graphics_D3D11_ModelShaderPack_Setup(), 1);
    EXPECT_EQ(D3D11ShaderPackUnpacksForTesting().Normal3D, extra.Normal3D + 1);
    EXPECT_EQ(D3D11ShaderPackUnpacksForTesting().Model, extra.Model + 1);
    const struct {
        const SHADER_PACK* pack;
        int entries;
    } waiting[] = {{&D3D11ShaderPacks.Normal3D, kD3D11Normal3DShaderCount},
                   {&D3D11ShaderPacks.Model, kD3D11ModelShaderCount},
                   {&D3D11ShaderPacks.RgbaMix, kD3D11RgbaMixShaderCount}};
    for (const auto& w : waiting) {
        ASSERT_EQ(w.pack->SlotCount, w.entries);
        for (int i = 0; i < w.entries; ++i) ASSERT_EQ(w.pack->Slots[i].Code, nullptr) << w.entries << " " << i;
    }
    Graphics_D3D11_ExtraShaderPacks_Release();
}

// A damaged base pack (swapped in for the generated one): start-up fails
// with the step's message, shaders are no longer available, nothing stays
// alive, and the front end would fall back.
TEST_F(D3D11Shaders, ADamagedBasePackEndsStartUpWithItsMessageAndNothingAlive) {
    const auto good = BaseEntries();
    auto refused5 = good;
    refused5[5] = {1, 2, 3, 4};
    auto refused250 = good;
    refused250[250] = std::vector<std::uint8_t>(good[250].begin(), good[250].begin() + 12);
    std::vector<std::uint16_t> mismatched;
    for (const auto& e : good) mismatched.push_back(static_cast<std::uint16_t>(e.size()));
    mismatched[100] += 1;  // one byte more than the data holds in all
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Graphics_D3D11_BaseShaderPacks_Release();
        SetD3D11ShaderPackTextsForTesting(c.text.c_str(), nullptr, nullptr, nullptr, nullptr);
        LogLines log;
        EXPECT_EQ(Graphics_D3D11_TrySetupDevice(), -1);
        EXPECT_EQ(GraphicsSystemState.GraphicsShadersAvailable, 0);
        EXPECT_EQ(host::D3D11LiveObjectsForTesting(), 0);
        for (int i = 0; i < D3D11_OBJECT_KIND_COUNT; ++i) EXPECT_EQ(D3D11ObjectCounts.Count[i], 0) << i;
        const Lines lines = log.Take();
        EXPECT_TRUE(HasRun(lines, c.run)) << Joined(lines);
        Forget();
    }
    // The generated pack again: start-up succeeds.
    Graphics_D3D11_BaseShaderPacks_Release();
    SetD3D11ShaderPackTextsForTesting(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    EXPECT_EQ(GraphicsSystemState.GraphicsShadersAvailable, 1);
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
    const std::map<std::string, int> slots = {{"VdBaseVS", VD_CB_VS_SLOT_BASE}, {"VdBasePS", VD_CB_PS_SLOT_BASE}};
    const std::string dir = std::string(TEST_SOURCE_DIR) + "/../src/vudav/d3d11/shaders/";
    const char* sources[] = {"base_vs_type0.glsl", "base_vs_type1.glsl", "base_vs_type2.glsl",
                             "base_vs_type3.glsl", "base_vs_type4.glsl", "base_vs_type5.glsl",
                             "base_vs_type6.glsl", "base_pixel.glsl",    "mask_pixel.glsl",
                             "transfer_vertex.glsl", "transfer8_vertex.glsl", "transfer_pixel.glsl"};
    const std::regex define(R"(^#define (VD_CB_\w+) (\S+)\s*$)");
    const std::regex cbuffer(R"(^// @cbuffer (\d+) (\w+)\s*$)");
    const std::regex block(R"(^layout\(std140\) uniform (\w+) \{ vec4 \w+\[(\w+)\]; \};\s*$)");
    int defines = 0, blocks = 0;
    for (const char* name : sources) {
        SCOPED_TRACE(name);
        std::ifstream in(dir + name);
        ASSERT_TRUE(in.good());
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
                ASSERT_TRUE(slots.count(m[1])) << m[1];
                EXPECT_EQ(declaredSlots[m[1]], slots.at(m[1])) << m[1];
                EXPECT_TRUE(header.count(m[2])) << "block size " << m[2] << " not a header name";
            }
        }
    }
    EXPECT_GT(defines, 0);
    EXPECT_GT(blocks, 0);
}

}  // namespace d3d11_shaders_test
