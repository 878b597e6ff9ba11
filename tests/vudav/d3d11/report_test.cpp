// The report of live objects written at every device release.
#include "d3d11_fixture.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using Lines = std::vector<std::string>;

class D3D11Report : public D3D11BackendTest {};

TEST_F(D3D11Report, OnlyCountsAboveZeroAreShownAndAdded) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> counts;  // kind, count
        Lines lines;                               // between the heading and the total
        int total;
    };
    // Geometry shaders are never listed or added to the total. Negative counts are skipped rather
    // than subtracted. Setting kinds 0 to 14 to 1 therefore yields 14 lines and a total of 14, in
    // the order shown.
    const Case cases[] = {
        {"clean", {}, {}, 0},
        {"one blend state left", {{D3D11_OBJECT_BLEND_STATE, 1}}, {"ID3D11BlendState : 1"}, 1},
        {"a geometry shader shows nowhere", {{D3D11_OBJECT_GEOMETRY_SHADER, 3}}, {}, 0},
        {"a count below zero is neither shown nor taken off", {{D3D11_OBJECT_TEXTURE2D, -1}}, {}, 0},
        {"a mixture",
         {{D3D11_OBJECT_SAMPLER_STATE, 1}, {D3D11_OBJECT_BUFFER, 2}, {D3D11_OBJECT_RENDER_TARGET_VIEW, -2},
          {D3D11_OBJECT_GEOMETRY_SHADER, 1}},
         {"ID3D11Buffer : 2", "ID3D11SamplerState : 1"},
         3},
        {"every kind in the report's order",
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1},
          {13, 1}, {14, 1}},
         {"ID3D11Buffer : 1", "ID3D11Texture1D : 1", "ID3D11Texture2D : 1", "ID3D11Texture3D : 1",
          "ID3D11ShaderResourceView : 1", "ID3D11RenderTargetView : 1", "ID3D11DepthStencilView : 1",
          "ID3D11InputLayout : 1", "ID3D11VertexShader : 1", "ID3D11PixelShader : 1", "ID3D11BlendState : 1",
          "ID3D11DepthStencilState : 1", "ID3D11RasterizerState : 1", "ID3D11SamplerState : 1"},
         14},
    };
    for (const Case& c : cases) {
        // Counts are reset for each case, so values from an earlier case cannot leak into this
        // report.
        D3D11ObjectCounts = D3D11_OBJECT_COUNTS{};
        for (const auto& [kind, count] : c.counts) D3D11ObjectCounts.Count[kind] = count;
        LogLines log;
        D3D11_DumpObjectCounts();
        // A report is the heading, the lines for counts above zero, then the total line.
        Lines expected = {"Direct3D11 のオブジェクト数を出力"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("Direct3D11 のオブジェクト合計数 : " + std::to_string(c.total));
        EXPECT_EQ(log.Take(), expected) << c.name;
    }
    // Counts are cleared so the values set here do not carry into later tests.
    D3D11ObjectCounts = D3D11_OBJECT_COUNTS{};
}

// A blend state some step forgot shows in the report of the release.
TEST_F(D3D11Report, AnObjectLeftAtTheReleaseShowsInItsReport) {
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    host::D3D11_BLEND_DESC d{};
    // Blending is disabled, with ONE/ZERO/ADD for both colour and alpha and a write mask of 0xF.
    d.RenderTarget[0] = {0, host::D3D11_BLEND_ONE, host::D3D11_BLEND_ZERO, host::D3D11_BLEND_OP_ADD,
                         host::D3D11_BLEND_ONE, host::D3D11_BLEND_ZERO, host::D3D11_BLEND_OP_ADD, 0xF};
    host::ID3D11BlendState* forgotten = nullptr;
    ASSERT_EQ(D3D11_CreateBlendState(&d, &forgotten), host::S_OK);
    LogLines log;
    // The blend state is still alive at the release, so the report lists it and a total of 1.
    Graphics_D3D11_ReleaseDevice();
    const Lines lines = log.Take();
    EXPECT_TRUE(HasRun(lines, {"Direct3D11 のオブジェクト数を出力", "ID3D11BlendState : 1",
                               "Direct3D11 のオブジェクト合計数 : 1"}))
        << Joined(lines);
    // The blend state is released only after its report has been taken.
    D3D11_ReleaseBlendState(forgotten);
}

}  // namespace
}  // namespace d3d11_backend_test
