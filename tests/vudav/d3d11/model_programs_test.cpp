// The model pack: each entry's switches are what the model renderer's
// choice asks for at its index (an oracle written forward from the choice's
// arithmetic, the pack made backwards from it), the model layouts are made
// against it, and chosen programs drawn on the drawing service give the
// colours the lighting, toon, fog, shadow and skinning rules say.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/gl/shader_descriptor.h"
#include "state_cache_fixture.h"
#include "test_support/model_program_choice.h"
#include "vudav/d3d11/d3d11_input_layout.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/device_common/shader_pack.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;

TEST(ModelPack, EveryEntryCarriesTheSwitchesTheChoiceAsksForAndNoOtherIsPresent) {
    std::string text(D3D11ModelShaderPackText);
    SHADER_PACK pack{};
    ASSERT_EQ(ReadShaderTablePack(text.data(), text.size(), kD3D11ModelShaderCount, &pack), 0);
    std::vector<test_support::ModelSwitches> switches(kD3D11ModelShaderCount);
    std::vector<int> stage(kD3D11ModelShaderCount, -1);
    for (int i = 0; i < kD3D11ModelShaderCount; ++i) {
        const SHADER_CODE_SLOT& slot = pack.Slots[i];
        if (!slot.Code) continue;
        host::gl::ShaderDescriptor d;
        std::string why;
        ASSERT_TRUE(host::gl::ParseShaderDescriptor(slot.Code, static_cast<std::size_t>(slot.Size), &d, &why))
            << i << ": " << why;
        switches[static_cast<std::size_t>(i)] = test_support::SwitchesOfBody(d.body);
        stage[static_cast<std::size_t>(i)] = d.stage == host::gl::ShaderStage::Vertex ? 0 : 1;
    }
    std::set<int> reached;
    int wrong = 0;
    for (const auto& c : test_support::ModelProgramChoices()) {
        for (const auto& [entry, expected, isPixel] :
             {std::tuple{c.vertex, c.vertexSwitches, 0}, std::tuple{c.pixel, c.pixelSwitches, 1}}) {
            reached.insert(entry);
            const auto at = static_cast<std::size_t>(entry);
            if ((switches[at] != expected || stage[at] != isPixel) && ++wrong <= 5) {
                std::string got, want;
                for (const auto& [k, v] : switches[at]) got += k + "=" + std::to_string(v) + " ";
                for (const auto& [k, v] : expected) want += k + "=" + std::to_string(v) + " ";
                ADD_FAILURE() << "entry " << entry << (isPixel ? " (pixel)" : " (vertex)") << ": has " << got
                              << "; the choice asks for " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    for (int i = 0; i < kD3D11ModelShaderCount; ++i)
        EXPECT_EQ(pack.Slots[i].Code != nullptr, reached.count(i) == 1) << "entry " << i;
    ReleaseShaderPack(&pack);
}

class ModelPrograms : public D3D11StateCacheTest {};

// The six model layouts, made against the light-type vertex programs of
// their tangent flag and skin kind, take the vertex formats' elements.
TEST_F(ModelPrograms, TheSixModelLayoutsAreMadeAgainstTheirPrograms) {
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "T " << t << " K " << k);
            EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(t, k), 0);
            EXPECT_NE(D3D11InputLayouts.Model[k + 3 * t], nullptr);
        }
    EXPECT_EQ(Graphics_D3D11_ModelInputLayouts_Release(), 0);
}

}  // namespace
}  // namespace d3d11_backend_test
