// The light-combination numbering, the model shader variant bases the state
// cache renews, and the set-up entry without model shader code.
#include <algorithm>
#include <set>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_model_shader.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

// Each table maps every digit sequence to a number. SixLights has 4^6 = 4096 entries, ThreeLights
// 4^3 = 64 and ThreeClasses 3^3 = 27. The non-increasing sequences number C(9,3) = 84, C(6,3) = 20
// and C(5,2) = 10. A distinct count equal to the expected count, together with a largest value of
// count - 1, shows that the unsigned entries cover exactly 0 to count - 1.
TEST(LightCombinations, EachTableNumbersItsNonIncreasingSequencesOnce) {
    D3D9_FillLightCombinationTables();
    struct Case {
        const std::uint16_t* table;
        int size, count;
    } cases[] = {{D3D9LightCombinations.SixLights, 4096, 84},
                 {D3D9LightCombinations.ThreeLights, 64, 20},
                 {D3D9LightCombinations.ThreeClasses, 27, 10}};
    for (const Case& c : cases) {
        const std::set<int> numbers(c.table, c.table + c.size);
        EXPECT_EQ(static_cast<int>(numbers.size()), c.count);
        EXPECT_EQ(*numbers.rbegin(), c.count - 1);
    }
    const auto& L = D3D9LightCombinations;
    // Digits are read most significant first: (1,0,0) is 1, (2,0,0) is 4 and (3,1,0) is 11.
    EXPECT_EQ(L.ThreeLights[(1 * 4 + 0) * 4 + 0], 1);
    EXPECT_EQ(L.ThreeLights[(2 * 4 + 0) * 4 + 0], 4);
    EXPECT_EQ(L.ThreeLights[(3 * 4 + 1) * 4 + 0], 11);
    // A sequence that rises shares 0 with the first non-increasing one.
    EXPECT_EQ(L.ThreeLights[(0 * 4 + 1) * 4 + 0], 0) << "not non-increasing";
    EXPECT_EQ(L.ThreeClasses[2 * 9 + 1 * 3 + 0], 5);
    EXPECT_EQ(L.SixLights[((((3 * 4 + 1) * 4 + 0) * 4 + 0) * 4 + 0) * 4 + 0], 29);
    EXPECT_EQ(L.SixLights[4095], 83);
}

// Fixture with a device and an initialised state cache, with lighting turned on, because start-up
// leaves it off.
class ModelShader : public D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
        ASSERT_EQ(Graphics_D3D9_StateCache_Initialize(), 0);
        // The start-up's preparation draws 2-D, unlit.
        Graphics_D3D9_StateCache_SetLighting(1);
    }
    // Stores a white diffuse light of the given type at the index and enables it.
    static void Light(int index, DWORD type) {
        D3DLIGHT9 l{};
        l.Type = type;
        l.Diffuse = {1, 1, 1, 1};
        Graphics_D3D9_StateCache_SetLightState(index, &l);
        Graphics_D3D9_StateCache_SetLightEnable(index, 1);
    }
};

// Lights of types 3 and 1 at indexes 0 and 1, with vertex fog mode 3. The expected bases are built
// from the table numbers: 11 is the ThreeLights number of (3,1,0), and 20, the ThreeLights count,
// is multiplied by fog mode 3. 5 is the ThreeClasses number of (2,1,0) and 29 the SixLights number
// of (3,1,0,0,0,0).
TEST_F(ModelShader, TheStateCacheRenewsTheBasesFromLightsAndFog) {
    Light(0, 3);
    Light(1, 1);
    Graphics_D3D9_StateCache_SetFogVertexMode(3);
    Graphics_D3D9_StateCache_SetFogEnable(1);
    const D3D9_MODEL_SHADER_BASES& b = D3D9ModelShaderBases;
    EXPECT_EQ(b.VertexBase, 2 * (11 + 20 * 3));
    EXPECT_EQ(b.PixelBase, 2 * 5);
    EXPECT_EQ(b.AltVertexBase, 3);
    EXPECT_EQ(b.AltPixelBase, 2 * 29);
    EXPECT_EQ(b.MoreThanThreeLights, 0);
    // A light at index 4 is beyond the first three, so the flag is set.
    Light(4, 2);
    EXPECT_EQ(b.MoreThanThreeLights, 1);
    // Lighting off: every light counts as off.
    Graphics_D3D9_StateCache_SetLighting(0);
    // Only the fog term 20 * 3 remains, because the light part falls to 0.
    EXPECT_EQ(b.VertexBase, 2 * 20 * 3);
    EXPECT_EQ(b.MoreThanThreeLights, 0);
}

// With programmable shaders on, only an all -1 request succeeds, returning 1. Any request for a
// shader returns 0. With programmable shaders off, even the all -1 request returns 0.
TEST_F(ModelShader, WithoutModelCodeOnlyAskingForNoShaderSucceeds) {
    EXPECT_EQ(Graphics_D3D9_ModelShader_Setup(-1, -1, -1, -1), 1);
    EXPECT_EQ(Graphics_D3D9_ModelShader_Setup(2, -1, -1, -1), 0);
    EXPECT_EQ(Graphics_D3D9_ModelShader_Setup(-1, 0, 4, 0), 0);
    D3D9DeviceSettings.ProgrammableShaders = 0;
    EXPECT_EQ(Graphics_D3D9_ModelShader_Setup(-1, -1, -1, -1), 0);
}

}  // namespace
}  // namespace d3d9_backend_test
