// Every program of the model pack compiles, and links with a partner the
// model renderer's choice pairs it with, on the drawing service; every
// entry no choice reaches is absent. Swept in slices, one test each.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "test_support/model_program_choice.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/device_common/shader_pack.h"
#include "pack_sweep.h"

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

class ModelPrograms : public PackSweep {
protected:
    void SetUp() override { Open(D3D11ModelShaderPackText, kD3D11ModelShaderCount); }
};

TEST_P(ModelPrograms, EachEntryOfTheSliceCompilesAndLinks) {
    LinkSlice(ModelPairs(), kModelSlices);
}

INSTANTIATE_TEST_SUITE_P(Slices, ModelPrograms, ::testing::Range(0, kModelSlices));

}  // namespace
}  // namespace d3d11_programs_test
