// Every program of the model pack compiles, and links with a partner the
// model renderer's choice pairs it with, on the drawing service; every
// entry no choice reaches is absent. Swept in slices, one test each.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "host/gl/gl.h"
#include "host/gl/gl_internal.h"
#include "host/testing.h"
#include "test_support/model_program_choice.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/device_common/shader_pack.h"

namespace d3d11_programs_test {
namespace {

namespace gl = host::gl;
using namespace VuDav;

// One pair for each entry: the first choice that brings it in.
std::vector<std::pair<int, int>> ModelPairs() {
    std::set<int> covered;
    std::vector<std::pair<int, int>> pairs;
    for (const auto& c : test_support::ModelProgramChoices()) {
        const bool newVertex = covered.insert(c.vertex).second;
        const bool newPixel = covered.insert(c.pixel).second;
        if (newVertex || newPixel) pairs.emplace_back(c.vertex, c.pixel);
    }
    return pairs;
}

constexpr int kModelSlices = 16;

class ModelPrograms : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        host::ResetGlHooksForTesting();
        host::TakeGlLogForTesting();
        const gl::Status s = gl::CreateContext(nullptr);
        ASSERT_EQ(s, gl::Status::Ok) << "no headless OpenGL 3.3 core context (" << gl::StatusText(s) << ")";
        std::string text(D3D11ModelShaderPackText);
        ASSERT_EQ(ReadShaderTablePack(text.data(), text.size(), kD3D11ModelShaderCount, &pack_), 0);
    }
    void TearDown() override {
        ReleaseShaderPack(&pack_);
        gl::DestroyContext();
        host::ResetGlHooksForTesting();
    }
    SHADER_PACK pack_{};
};

TEST_P(ModelPrograms, EachEntryOfTheSliceCompilesAndLinks) {
    const auto pairs = ModelPairs();
    const std::size_t from = pairs.size() * static_cast<std::size_t>(GetParam()) / kModelSlices;
    const std::size_t to = pairs.size() * static_cast<std::size_t>(GetParam() + 1) / kModelSlices;
    std::map<int, gl::Handle> shaders;
    auto shader = [&](int entry) {
        auto [it, added] = shaders.emplace(entry, 0);
        if (added) {
            const SHADER_CODE_SLOT& slot = pack_.Slots[entry];
            EXPECT_NE(slot.Code, nullptr) << "entry " << entry << " is absent";
            if (slot.Code)
                EXPECT_EQ(gl::CreateShader(slot.Code, static_cast<std::size_t>(slot.Size), &it->second), gl::Status::Ok)
                    << entry;
        }
        return it->second;
    };
    int failed = 0;
    for (std::size_t i = from; i < to; ++i) {
        const auto [vertex, pixel] = pairs[i];
        const gl::Handle vs = shader(vertex), ps = shader(pixel);
        if (!vs || !ps) continue;
        gl::internal::Program* program = nullptr;
        const gl::Status s = gl::internal::LinkedProgram(vs, ps, gl::internal::kFlipped, &program);
        if (s != gl::Status::Ok && ++failed <= 3) {
            std::string log;
            for (const auto& line : host::TakeGlLogForTesting()) log += line + "\n";
            ADD_FAILURE() << "vertex entry " << vertex << " with pixel entry " << pixel << ": " << gl::StatusText(s)
                          << "\n" << log;
        }
    }
    EXPECT_EQ(failed, 0);
    for (const auto& [entry, handle] : shaders)
        if (handle) gl::DestroyShader(handle);
}

INSTANTIATE_TEST_SUITE_P(Slices, ModelPrograms, ::testing::Range(0, kModelSlices));

}  // namespace
}  // namespace d3d11_programs_test
