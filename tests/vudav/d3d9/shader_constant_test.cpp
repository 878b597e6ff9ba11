// The shader-constant set: use areas layered by priority, the owner of each
// register, the range lists, the device copy and the device calls it makes.
#include <cstring>
#include <vector>

#include "d3d9_fixture.h"

namespace d3d9_backend_test {
namespace {

// Fixture that needs a device with programmable shaders; at that point only use area 0 is enabled.
class ShaderConstants : public D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
        ASSERT_EQ(D3D9DeviceSettings.ProgrammableShaders, 1);
        ASSERT_EQ(D3D9ShaderConstants.UseAreaMask, 1) << "start-up enables area 0 alone";
    }
    static SHADER_CONSTANT_SET& S() { return D3D9ShaderConstants; }
    // Fills count registers of kind 3 in the given area, with x in all four components of each.
    static void SetF(int area, int reg, float x, int count = 1) {
        std::vector<float> v(static_cast<std::size_t>(count) * 4, x);
        Graphics_D3D9_ShaderConstant_Set(&S(), 3, area, reg, v.data(), count, 1);
    }
    // The device copy is what the set records as sent to the device; only component 0 is read.
    static float DeviceF(int reg) {
        float v;
        std::memcpy(&v, S().DeviceCopy[3][reg], sizeof v);
        return v;
    }
    static float AreaF(int area, int reg) {
        float v;
        std::memcpy(&v, S().Areas[3][area].Values[reg], sizeof v);
        return v;
    }
    static std::vector<std::pair<int, int>> Ranges(const SHADER_CONSTANT_AREA& a) {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < a.RangeCount; ++i) out.emplace_back(a.Ranges[i].Start, a.Ranges[i].End);
        return out;
    }
};

// Mask 3 enables areas 0 and 1, and the higher area owns register 5. When the mask drops back to
// 1, area 0's stored 4.0 is sent. Register 7, held only by area 1, loses its owner, but its device
// value stays as it was.
TEST_F(ShaderConstants, AHigherAreaHidesALowerOneAndGivesItBackWhenDisabled) {
    SetF(0, 5, 1.0f);
    ASSERT_EQ(Graphics_D3D9_ShaderConstant_SetUseAreaMask(&S(), 3), 0);
    SetF(1, 5, 2.0f);
    SetF(1, 7, 3.0f);  // only area 1 ever sets this one
    EXPECT_EQ(DeviceF(5), 2.0f);
    SetF(0, 5, 4.0f);
    EXPECT_EQ(DeviceF(5), 2.0f) << "area 0's new value stays hidden";
    EXPECT_EQ(AreaF(0, 5), 4.0f);
    ASSERT_EQ(Graphics_D3D9_ShaderConstant_SetUseAreaMask(&S(), 1), 0);
    EXPECT_EQ(DeviceF(5), 4.0f);
    EXPECT_EQ(DeviceF(7), 3.0f) << "a register without an enabled owner keeps its last value";
    EXPECT_EQ(S().Owner[3][7], kShaderConstantNoOwner);
}

// Mask 4 enables area 2 alone, yet area 0's value for register 9 is still recorded. Resetting area
// 2 there sends 1.0 in one device call and gives the register to area 0.
TEST_F(ShaderConstants, ResettingAHigherAreaSendsTheLowerValueAtOnceEvenWhenItsAreaIsOff) {
    SetF(0, 9, 1.0f);
    ASSERT_EQ(Graphics_D3D9_ShaderConstant_SetUseAreaMask(&S(), 4), 0);
    SetF(2, 9, 2.0f);
    EXPECT_EQ(DeviceF(9), 2.0f);
    const std::uint64_t calls = D3D9ShaderConstantDeviceCalls();
    EXPECT_EQ(Graphics_D3D9_ShaderConstant_Reset(&S(), 3, 2, 9, 1), 0);
    EXPECT_EQ(DeviceF(9), 1.0f);
    EXPECT_EQ(D3D9ShaderConstantDeviceCalls(), calls + 1);
    EXPECT_EQ(S().Owner[3][9], 0);
    // A register no lower area holds becomes unowned and is not sent.
    SetF(2, 11, 5.0f);
    const std::uint64_t before = D3D9ShaderConstantDeviceCalls();
    Graphics_D3D9_ShaderConstant_Reset(&S(), 3, 2, 11, 1);
    EXPECT_EQ(D3D9ShaderConstantDeviceCalls(), before);
    EXPECT_EQ(DeviceF(11), 5.0f);
}

// Ranges are half-open [Start, End): adding 4 with count 4 gives {4, 8}, adding 8 with count 4
// touches it and merges into {4, 12}, and removing 6 splits it into {4, 6} and {7, 12}.
TEST(ShaderConstantRanges, AddingMergesTouchingRangesAndRemovingSplits) {
    struct Step {
        int add, first, count;
        std::vector<std::pair<int, int>> after;
    };
    const std::vector<Step> steps = {
        {1, 4, 4, {{4, 8}}},
        {1, 8, 4, {{4, 12}}},
        {0, 6, 1, {{4, 6}, {7, 12}}},
        {1, 20, 2, {{4, 6}, {7, 12}, {20, 22}}},
        {1, 0, 2, {{0, 2}, {4, 6}, {7, 12}, {20, 22}}},
        {1, 5, 16, {{0, 2}, {4, 22}}},                  // spans and joins several
        {0, 0, 0, {{0, 2}, {4, 22}}},                   // nothing
        {0, 1, 10, {{0, 1}, {11, 22}}},                 // trims both sides, drops none
        {1, 250, 100, {{0, 1}, {11, 22}, {250, 256}}},  // clipped at the last register
        {0, 11, 245, {{0, 1}}},
        {1, -3, 2, {{0, 1}}},                           // a negative start does nothing
    };
    SHADER_CONSTANT_SET set;
    // The set is declared without an initialiser, so this call is what gives the area its initial
    // state.
    Graphics_D3D9_ShaderConstant_Initialize(&set);
    SHADER_CONSTANT_AREA& area = set.Areas[0][0];
    for (const Step& s : steps) {
        Graphics_D3D9_ShaderConstant_UpdateRanges(&area, s.add, s.first, s.count);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < area.RangeCount; ++i) got.emplace_back(area.Ranges[i].Start, area.Ranges[i].End);
        EXPECT_EQ(got, s.after) << (s.add ? "add " : "remove ") << s.first << " " << s.count;
    }
    // Every other register: 128 ranges, the most that can exist.
    for (int r = 0; r < 256; r += 2) Graphics_D3D9_ShaderConstant_UpdateRanges(&area, 1, r, 1);
    EXPECT_EQ(area.RangeCount, 128);
    Graphics_D3D9_ShaderConstant_UpdateRanges(&area, 1, 0, 256);
    EXPECT_EQ(area.RangeCount, 1);
}

// With programmable shaders off, setting two registers from 3 updates the device copy and records
// range {3, 5} without making a device call.
TEST_F(ShaderConstants, WithTheProgrammableRoadOffValuesAreRecordedWithoutADeviceCall) {
    D3D9DeviceSettings.ProgrammableShaders = 0;
    const std::uint64_t calls = D3D9ShaderConstantDeviceCalls();
    SetF(0, 3, 6.0f, 2);
    EXPECT_EQ(D3D9ShaderConstantDeviceCalls(), calls);
    EXPECT_EQ(DeviceF(4), 6.0f);
    EXPECT_EQ(Ranges(S().Areas[3][0]), (std::vector<std::pair<int, int>>{{3, 5}}));
}

// Area 1 holds kind 3 registers 10 to 12 and 20, and kind 0 register 100. Switching to mask 2
// sends one call for each of the three runs. Applying the same mask again sends nothing.
TEST_F(ShaderConstants, AMaskChangeSendsOneCallPerContiguousRun) {
    ASSERT_EQ(Graphics_D3D9_ShaderConstant_SetUseAreaMask(&S(), 1), 0);
    Graphics_D3D9_ShaderConstant_SetUseAreaMask(&S(), 0);
    SetF(1, 10, 1.0f, 3);
    SetF(1, 20, 1.0f, 1);
    const float v[4] = {1, 2, 3, 4};
    Graphics_D3D9_ShaderConstant_Set(&S(), 0, 1, 100, v, 1, 1);
    const std::uint64_t calls = D3D9ShaderConstantDeviceCalls();
    ASSERT_EQ(Graphics_D3D9_ShaderConstant_SetUseAreaMask(&S(), 2), 0);
    EXPECT_EQ(D3D9ShaderConstantDeviceCalls(), calls + 3);
    EXPECT_EQ(Graphics_D3D9_ShaderConstant_SetUseAreaMask(&S(), 2), 0);
    EXPECT_EQ(D3D9ShaderConstantDeviceCalls(), calls + 3) << "the same mask again";
}

TEST_F(ShaderConstants, BadArgumentsAndAMissingDeviceLeaveTheSetSound) {
    const std::uint64_t calls = D3D9ShaderConstantDeviceCalls();
    const float v[4 * 8] = {};
    // Outside the kinds, areas or registers: nothing happens.
    Graphics_D3D9_ShaderConstant_Set(&S(), 6, 0, 0, v, 1, 1);
    Graphics_D3D9_ShaderConstant_Set(&S(), -1, 0, 0, v, 1, 1);
    Graphics_D3D9_ShaderConstant_Set(&S(), 0, 4, 0, v, 1, 1);
    Graphics_D3D9_ShaderConstant_Set(&S(), 0, 0, -2, v, 1, 1);
    Graphics_D3D9_ShaderConstant_Set(&S(), 3, 0, 224, v, 1, 1);  // pixel floats end at 224
    // Kind 1 has 16 registers, as the clipping to {12, 16} below shows.
    Graphics_D3D9_ShaderConstant_Set(&S(), 1, 0, 16, v, 1, 1);
    EXPECT_EQ(D3D9ShaderConstantDeviceCalls(), calls);
    // Reaching past the kind's registers: clipped to them.
    Graphics_D3D9_ShaderConstant_Set(&S(), 1, 0, 12, v, 8, 1);
    EXPECT_EQ(Ranges(S().Areas[1][0]), (std::vector<std::pair<int, int>>{{12, 16}}));
    // A reset or apply that runs past the last register still returns 0.
    EXPECT_EQ(Graphics_D3D9_ShaderConstant_Reset(&S(), 2, 0, 15, 100), 0);
    EXPECT_EQ(Graphics_D3D9_ShaderConstant_Apply(&S(), 0, 250, nullptr, 50), 0);

    host::IDirect3DDevice9* device = D3D9DeviceData.Device;
    // Without a device, a Set is still recorded, while Apply and the mask change return -1 and the
    // mask stays at 1.
    D3D9DeviceData.Device = nullptr;
    const float one[4] = {1, 1, 1, 1};
    Graphics_D3D9_ShaderConstant_Set(&S(), 3, 0, 2, one, 1, 1);
    const int apply = Graphics_D3D9_ShaderConstant_Apply(&S(), 3, 2, nullptr, 1);
    const int mask = Graphics_D3D9_ShaderConstant_SetUseAreaMask(&S(), 3);
    D3D9DeviceData.Device = device;
    EXPECT_EQ(apply, -1);
    EXPECT_EQ(mask, -1);
    EXPECT_EQ(S().UseAreaMask, 1);
    EXPECT_EQ(AreaF(0, 2), 1.0f) << "recorded all the same";
    EXPECT_EQ(S().SetFlags[3][0][2], 1);
}

}  // namespace
}  // namespace d3d9_backend_test
