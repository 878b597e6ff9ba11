// The one place through which every Direct3D 9 shader constant reaches the
// device: six kinds of registers, four use areas layered by priority (0 the
// library's own state, 1 the graph filters, 2 the model renderer, 3 user
// shaders), the ranges each area has set, and the values last sent, kept so
// that a new device gets them again without asking the old one.
#pragma once
#include <cstdint>

namespace VuDav {

inline constexpr int kShaderConstantKinds = 6;  // vertex float, int, bool; pixel float, int, bool
inline constexpr int kShaderConstantAreas = 4;
inline constexpr int kShaderConstantRegisters = 256;
inline constexpr std::uint8_t kShaderConstantNoOwner = 255;

struct SHADER_CONSTANT_RANGE {
    std::uint16_t Start;
    std::uint16_t End;  // one past the last register
};

struct SHADER_CONSTANT_AREA {
    SHADER_CONSTANT_RANGE Ranges[kShaderConstantRegisters];  // sorted, disjoint, not touching
    int RangeCount;
    int RegisterCount;
    int RegisterSize;
    alignas(16) std::uint8_t Values[kShaderConstantRegisters][16];
};

struct SHADER_CONSTANT_SET {
    int AreaEnabled[kShaderConstantAreas];
    int UseAreaMask;
    SHADER_CONSTANT_AREA Areas[kShaderConstantKinds][kShaderConstantAreas];
    std::uint8_t SetFlags[kShaderConstantKinds][kShaderConstantAreas][kShaderConstantRegisters];
    alignas(16) std::uint8_t DeviceCopy[kShaderConstantKinds][kShaderConstantRegisters][16];
    std::uint8_t Owner[kShaderConstantKinds][kShaderConstantRegisters];
};
extern SHADER_CONSTANT_SET D3D9ShaderConstants;

// Registers of a kind (256, 16, 16, 224, 16, 16) and the bytes of one.
int ShaderConstantRegisterCount(int kind);
int ShaderConstantRegisterSize(int kind);

// A kind outside 0-5, an area outside 0-3, a negative first register or
// count do nothing (-1 where a result is given); a range reaching past the
// kind's registers is clipped to them.
int Graphics_D3D9_ShaderConstant_Initialize(SHADER_CONSTANT_SET* set);
void Graphics_D3D9_ShaderConstant_Set(SHADER_CONSTANT_SET* set, int kind, int area, int first, const void* values,
                                      int count, int updateRanges);
int Graphics_D3D9_ShaderConstant_Reset(SHADER_CONSTANT_SET* set, int kind, int area, int first, int count);
int Graphics_D3D9_ShaderConstant_SetUseAreaMask(SHADER_CONSTANT_SET* set, int mask);  // -1 without a device
int Graphics_D3D9_ShaderConstant_UpdateRanges(SHADER_CONSTANT_AREA* area, int add, int first, int count);
// Null values: each register's owner's value (0 without owner). -1 without a device.
int Graphics_D3D9_ShaderConstant_Apply(SHADER_CONSTANT_SET* set, int kind, int first, const void* values, int count);

// Device calls made for constants since the process started (benchmarks and
// tests count runs with it).
std::uint64_t D3D9ShaderConstantDeviceCalls();

}  // namespace VuDav
