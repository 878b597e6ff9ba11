// Constant buffers (creation, the list, release, upload, binding slots, the
// common set) and the registers the shader-constant setters write, read
// back from the buffers' memory copies.
#include <cmath>

#include "state_cache_fixture.h"
#include "vudav/base/handle.h"
#include "vudav/base/memory_testing.h"
#include "vudav/d3d11/d3d11_constant_layout.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/light.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using Lines = std::vector<std::string>;

// C is a reference to the live global state cache, so every C.X read below sees what the setters
// just stored.
D3D11_STATE_CACHE& C = D3D11StateCache;

using D3D11ConstantBuffers = D3D11StateCacheTest;

// Sizes 0 and -16 pass the multiple-of-16 rule, so the device creation is what refuses them, while
// 24 is refused by the rule itself; each refusal returns null and adds nothing to the list.
TEST_F(D3D11ConstantBuffers, SizesTheDeviceOrTheRuleRefuse) {
    LogLines log;
    // The list count taken before the calls lets the check after them prove that no failed
    // creation left a record behind.
    const int count = D3D11ConstantBufferList.Count;
    EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Create(0, 0), nullptr);
    EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Create(24, 0), nullptr);
    EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Create(-16, 0), nullptr);
    // Out of memory for the record.
    SetFailingAllocationForTesting(1);
    EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Create(32, 0), nullptr);
    // The injected allocation failure is set back to 0 before any further allocation, so only the
    // one creation above sees it.
    SetFailingAllocationForTesting(0);
    EXPECT_EQ(D3D11ConstantBufferList.Count, count);
    // One log line per refused call, in call order: sizes 0 and -16 log the same device-failure
    // line, 24 logs the size-rule line, and the failed record allocation logs a fourth.
    EXPECT_EQ(log.Take(), (Lines{"定数バッファ用の ID3D11Buffer の作成に失敗しました",
                                 "定数バッファのサイズは１６の倍数である必要があります",
                                 "定数バッファ用の ID3D11Buffer の作成に失敗しました",
                                 "定数バッファ情報を格納するメモリ領域の確保に失敗しました"}));
}

TEST_F(D3D11ConstantBuffers, TheListKeepsTheNewestFirstAndEmptiesWhole) {
    // The common set is on the list; take it off for a list of our own.
    Graphics_D3D11_CommonConstantBuffers_Release();
    // With the common set gone the list must be empty; otherwise the head and link checks below
    // would see the common buffers.
    ASSERT_EQ(D3D11ConstantBufferList.Count, 0);
    ASSERT_EQ(D3D11ConstantBufferList.Head, nullptr);
    // Buffers of the device that are not constant buffers (the standard
    // draw vertex buffer) stay.
    const int otherBuffers = D3D11ObjectCounts.Count[D3D11_OBJECT_BUFFER];
    // The three distinct sizes (16, 32, 48) let the Size check identify which record is which.
    D3D11_CONSTANT_BUFFER* a = Graphics_D3D11_ConstantBuffer_Create(16, 0);
    D3D11_CONSTANT_BUFFER* b = Graphics_D3D11_ConstantBuffer_Create(32, 0);
    D3D11_CONSTANT_BUFFER* c = Graphics_D3D11_ConstantBuffer_Create(48, 0);
    ASSERT_TRUE(a && b && c);
    // New records go in at the head, so the last one created is first and links forward to the one
    // before it.
    EXPECT_EQ(D3D11ConstantBufferList.Head, c);
    EXPECT_EQ(c->Next, b);
    EXPECT_EQ(b->Prev, c);
    EXPECT_EQ(c->Size, 48);
    // A new buffer starts unchanged, and its memory copy is Size bytes of zeros.
    EXPECT_EQ(c->ChangeFlag, 0);
    const auto* bytes = static_cast<const unsigned char*>(c->SysMemImage);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(bytes[i], 0);
    // The middle one, the newest, then the only one.
    Graphics_D3D11_ConstantBuffer_Release(b);
    EXPECT_EQ(c->Next, a);
    EXPECT_EQ(a->Prev, c);
    // Releasing the head moves the head to the next record and clears that record's Prev.
    Graphics_D3D11_ConstantBuffer_Release(c);
    EXPECT_EQ(D3D11ConstantBufferList.Head, a);
    EXPECT_EQ(a->Prev, nullptr);
    Graphics_D3D11_ConstantBuffer_Release(a);
    EXPECT_EQ(D3D11ConstantBufferList.Head, nullptr);
    EXPECT_EQ(D3D11ConstantBufferList.Count, 0);
    // Every release also released its device buffer: the buffer count is back to the non-constant
    // buffers counted before.
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_BUFFER], otherBuffers);
}

TEST_F(D3D11ConstantBuffers, ReleasingABoundBufferClearsItsSlotRecords) {
    D3D11_CONSTANT_BUFFER* a = Graphics_D3D11_ConstantBuffer_Create(16, 0);
    D3D11_CONSTANT_BUFFER* b = Graphics_D3D11_ConstantBuffer_Create(16, 0);
    ASSERT_TRUE(a && b);
    // Draining the recorded device calls here means the comparison below sees only calls made by
    // this test's binds.
    Calls();
    // The bind records the device buffer, not the wrapper record, in the pixel slot table.
    EXPECT_EQ(Graphics_D3D11_SetPSConstantBufferObjects(13, 1, &a), 0);
    EXPECT_EQ(C.PSConstantBuffers[13], a->Buffer);
    D3D11_CONSTANT_BUFFER* const two[2] = {a, b};
    // Slots 13 and 14 would run past the last slot (13), so the call is refused; a negative start
    // slot is refused the same way.
    EXPECT_EQ(Graphics_D3D11_SetPSConstantBufferObjects(13, 2, two), -1);
    EXPECT_EQ(Graphics_D3D11_SetPSConstantBufferObjects(-1, 2, two), -1);
    // The slot already holds a's buffer, so this succeeds without a second device call, as the
    // call list below shows.
    EXPECT_EQ(Graphics_D3D11_SetPSConstantBufferObjects(13, 1, &a), 0);  // already there
    host::ID3D11Buffer* const vs[1] = {a->Buffer};
    EXPECT_EQ(Graphics_D3D11_StateCache_SetVSConstantBuffers(5, 1, vs), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetVSConstantBuffers(13, 2, vs), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetVSConstantBuffers(-1, 2, vs), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetVSConstantBuffers(2, -1, vs), -1);
    // Only the first pixel bind and the vertex bind reached the device; the refused calls and the
    // repeat made none.
    EXPECT_EQ(Calls(), (Lines{"PSSetConstantBuffers 13 1", "VSSetConstantBuffers 5 1"}));
    // Releasing a clears every slot record that holds its buffer, in both the pixel and the vertex
    // tables.
    Graphics_D3D11_ConstantBuffer_Release(a);
    EXPECT_EQ(C.PSConstantBuffers[13], nullptr);
    EXPECT_EQ(C.VSConstantBuffers[5], nullptr);
    // Slot 13 now records null, so binding b is a change and makes exactly one device call.
    EXPECT_EQ(Graphics_D3D11_SetPSConstantBufferObjects(13, 1, &b), 0);
    EXPECT_EQ(Calls(), (Lines{"PSSetConstantBuffers 13 1"}));
    Graphics_D3D11_ConstantBuffer_Release(b);
}

TEST_F(D3D11ConstantBuffers, ASecondUpdateUploadsNothing) {
    D3D11_CONSTANT_BUFFER* a = Graphics_D3D11_ConstantBuffer_Create(32, 0);
    ASSERT_NE(a, nullptr);
    Calls();
    // A fresh buffer has ChangeFlag 0, so this update uploads nothing.
    EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Update(a), 0);
    // Register 1, element 2 of a buffer with 16-byte registers is byte 24 of the memory copy.
    D3D11ConstantRegister(a, 1)[2] = 3.0f;
    // The write is marked by setting ChangeFlag, which is what the Update calls act on.
    a->ChangeFlag = 1;
    EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Update(a), 0);
    // The first update uploaded and cleared the flag, so this one does nothing; only one
    // UpdateSubresource is recorded in all.
    EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Update(a), 0);
    EXPECT_EQ(Calls(), (Lines{"UpdateSubresource 0 0 0"}));
    EXPECT_EQ(a->ChangeFlag, 0);
    Graphics_D3D11_ConstantBuffer_Release(a);
}

TEST_F(D3D11ConstantBuffers, TheCommonSetIsMadeWholeOrNotAtAll) {
    // Byte sizes of the seven common buffers, in D3D11CommonConstantBuffer index order.
    static constexpr int kSizes[kD3D11CommonConstantBufferCount] = {768, 256, 288, 2592, 80, 96, 1280};
    // The layout the shader sources read names the same sizes.
    static constexpr int kRegisters[kD3D11CommonConstantBufferCount] = {
        VD_CB_COMMON_REGISTERS,   VD_CB_BASE_VS_REGISTERS,       VD_CB_OTHER_MATRIX_VS_REGISTERS,
        VD_CB_LOCAL_WORLD_MATRIX_VS_REGISTERS, VD_CB_BASE_PS_REGISTERS, VD_CB_SHADOW_MAP_PS_REGISTERS,
        VD_CB_FILTER_PS_REGISTERS};
    // Each layout register count times 16 bytes per register must equal the byte size, e.g. 768 /
    // 16 = 48 common registers.
    for (int i = 0; i < kD3D11CommonConstantBufferCount; ++i) EXPECT_EQ(kRegisters[i] * 16, kSizes[i]) << i;
    // Compile-time layout checks: the fog colour lies inside the common registers, and the light
    // blocks end exactly where the material diffuse register begins.
    static_assert(VD_CB_FOG_COLOR < VD_CB_COMMON_REGISTERS && VD_CB_LIGHT(VD_CB_LIGHT_COUNT) == VD_CB_MATERIAL_DIFFUSE);
    // The shadow matrix index 3 lands on the texture transform, and the vertex switches lie inside
    // the base vertex registers.
    static_assert(VD_CB_SHADOW_MATRIX(3) == VD_CB_TEXTURE_TRANSFORM && VD_CB_VERTEX_SWITCHES < VD_CB_BASE_VS_REGISTERS);
    for (int i = 0; i < kD3D11CommonConstantBufferCount; ++i) {
        // D3D11CommonConstantBuffer returns the address of each global buffer pointer; the
        // fixture's setup has already filled all seven.
        ASSERT_NE(*D3D11CommonConstantBuffer(i), nullptr) << i;
        EXPECT_EQ((*D3D11CommonConstantBuffer(i))->Size, kSizes[i]) << i;
    }
    // Index 7, one past the last of the seven, gives no pointer at all.
    EXPECT_EQ(D3D11CommonConstantBuffer(7), nullptr);
    // The refresh bound them: vertex b0-b3 and pixel b0-b3.
    EXPECT_EQ(C.VSConstantBuffers[0], ConstantBufferCommon->Buffer);
    EXPECT_EQ(C.VSConstantBuffers[3], ConstantBufferLocalWorldMatrixVS->Buffer);
    EXPECT_EQ(C.PSConstantBuffers[0], ConstantBufferCommon->Buffer);
    EXPECT_EQ(C.PSConstantBuffers[3], ConstantBufferFilterPS->Buffer);
    // The set is released first so the failing creation below starts from nothing.
    Graphics_D3D11_CommonConstantBuffers_Release();
    const int buffersBefore = D3D11ObjectCounts.Count[D3D11_OBJECT_BUFFER];
    LogLines log;
    // Makes a device object creation fail partway through the set, after some buffers already
    // exist.
    host::SetD3D11OutOfMemoryAtForTesting(5);
    EXPECT_EQ(Graphics_D3D11_CommonConstantBuffers_Create(), -1);
    host::SetD3D11OutOfMemoryAtForTesting(0);
    // All or nothing: the buffers made before the failure were released, so every pointer is null
    // and the buffer count and list are back to their starting values.
    for (int i = 0; i < kD3D11CommonConstantBufferCount; ++i) EXPECT_EQ(*D3D11CommonConstantBuffer(i), nullptr) << i;
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_BUFFER], buffersBefore);
    EXPECT_EQ(D3D11ConstantBufferList.Count, 0);
    // The progress line ends with the device buffer failure line, and a separate closing line
    // follows it.
    EXPECT_EQ(log.Take(), (Lines{"各種シェーダー用定数バッファの作成.... 定数バッファ用の ID3D11Buffer の作成に失敗しました",
                                 "失敗"}));
}

// ---- registers ----

using D3D11ShaderConstants = D3D11StateCacheTest;

// Builds a light of the given type with fixed values that the tests below trace: position (1, 2,
// 3), direction +z, range 10, falloff 1, attenuation0 0.1, and theta = phi = 1.
DEVICE_LIGHT Light(int type) {
    DEVICE_LIGHT l{};
    l.Type = type;
    for (int i = 0; i < 4; ++i) {
        l.Diffuse[i] = 0.5f;
        l.Specular[i] = 0.25f;
        l.Ambient[i] = 0.5f;
    }
    l.Position[0] = 1;
    l.Position[1] = 2;
    l.Position[2] = 3;
    l.Direction[2] = 1;
    l.Range = 10;
    l.Falloff = 1;
    l.Attenuation0 = 0.1f;
    l.Theta = l.Phi = 1.0f;
    return l;
}

// Register r of the common buffer's memory copy, as four floats.
const float* Common(int r) { return D3D11ConstantRegister(ConstantBufferCommon, r); }

TEST_F(D3D11ShaderConstants, ASpotLightsRegistersAndItsDegenerateCone) {
    DEVICE_LIGHT spot = Light(2);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLight(1, &spot), 0);
    const int base = VD_CB_LIGHT(1);
    std::int32_t type = 0;
    // The light type is stored as the bits of a 32-bit integer in the float register, so it is
    // read back with memcpy rather than as a float.
    std::memcpy(&type, Common(base), sizeof type);
    EXPECT_EQ(type, 2);
    // The identity view leaves the position as it was.
    EXPECT_EQ(Common(base + 1)[0], 1.0f);
    EXPECT_EQ(Common(base + 1)[2], 3.0f);
    // The position's w holds the range squared: 10 * 10 = 100.
    EXPECT_EQ(Common(base + 1)[3], 100.0f);
    EXPECT_EQ(Common(base + 2)[3], 1.0f);
    // Register base+3 w holds cos(phi / 2) = cos(0.5).
    EXPECT_FLOAT_EQ(Common(base + 3)[3], std::cos(0.5f));
    // With theta equal to phi, cos(theta/2) - cos(phi/2) is 0, so instead of dividing by it the
    // register holds 100000.
    EXPECT_EQ(Common(base + 4)[3], 100000.0f);
    EXPECT_EQ(Common(base + 6)[0], 0.1f);
    spot.Theta = 0.5f;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLight(1, &spot), 0);
    // With theta 0.5 and phi 1 the register holds 1 / (cos(0.25) - cos(0.5)).
    EXPECT_FLOAT_EQ(Common(base + 4)[3], 1.0f / (std::cos(0.25f) - std::cos(0.5f)));
    // Light indexes 6 and -1 are refused by both the light and the enable setters.
    EXPECT_EQ(Graphics_D3D11_StateCache_SetLight(6, &spot), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetLight(-1, &spot), -1);
    EXPECT_EQ(Graphics_D3D11_StateCache_SetLightEnable(6, 1), -1);
}

TEST_F(D3D11ShaderConstants, TheHighestEnabledLightWalksDownToTheNextEnabledOne) {
    // Enabling lights 0, 1 and 3 makes 3 the highest.
    for (int i : {0, 1, 3}) ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(i, 1), 0);
    EXPECT_EQ(C.HighestEnabledLight, 3);
    // Disabling 3 walks down past the disabled 2 to 1.
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(3, 0), 0);
    EXPECT_EQ(C.HighestEnabledLight, 1);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(1, 0), 0);
    EXPECT_EQ(C.HighestEnabledLight, 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(0, 0), 0);
    // With no light enabled the value stays 0, the same as with only light 0 on, so it alone does
    // not tell whether any light is enabled.
    EXPECT_EQ(C.HighestEnabledLight, 0);
}

TEST_F(D3D11ShaderConstants, MaterialPowerExtraValuesAndLightColours) {
    const DEVICE_LIGHT light = Light(3);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLight(0, &light), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(0, 1), 0);
    DEVICE_MATERIAL m{};
    for (int i = 0; i < 4; ++i) {
        m.Diffuse[i] = 0.25f;
        m.Ambient[i] = 0.5f;
        m.Emissive[i] = 0.125f;
    }
    m.Power = 0.0f;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(&m), 0);
    // A material power of 0 is stored as 1e-11 rather than 0.
    EXPECT_EQ(Common(VD_CB_MATERIAL_POWER)[0], 1e-11f);
    EXPECT_EQ(Common(VD_CB_MATERIAL_DIFFUSE)[1], 0.25f);
    // Enabled light 0: its ambient times the material's.
    EXPECT_EQ(Common(VD_CB_LIGHT(0) + VD_CB_LIGHT_AMBIENT)[0], 0.25f);
    // Global ambient 0: just the emissive colour.
    EXPECT_EQ(Common(VD_CB_AMBIENT_EMISSIVE)[2], 0.125f);
    const float ambient[4] = {1, 1, 1, 1};
    ASSERT_EQ(Graphics_D3D11_StateCache_SetGlobalAmbient(ambient), 0);
    // Global ambient 1 times material ambient 0.5, plus emissive 0.125, gives 0.625.
    EXPECT_EQ(Common(VD_CB_AMBIENT_EMISSIVE)[2], 0.625f);
    // Only the extra values change: the same material is applied again.
    ConstantBufferCommon->ChangeFlag = 0;
    // MaterialExtra[1] is loaded into the z element of the material power register.
    LightSystemState.MaterialExtra[1] = 7.0f;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(&m), 0);
    EXPECT_EQ(Common(VD_CB_MATERIAL_POWER)[2], 7.0f);
    // The extra value alone made the common buffer count as changed, though the material was the
    // same.
    EXPECT_EQ(ConstantBufferCommon->ChangeFlag, 1);
    Flushes() = 0;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(&m), 0);
    // A third apply with nothing changed causes no flush.
    EXPECT_EQ(Flushes(), 0);
}

TEST_F(D3D11ShaderConstants, TheViewMatrixMovesDisabledLightsToo) {
    const DEVICE_LIGHT light = Light(1);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLight(4, &light), 0);
    // Light 4 is set but not enabled, yet the view change below still moves it.
    ASSERT_EQ(C.LightEnable[4], 0);
    FLOAT4X4 view{};
    for (int i = 0; i < 4; ++i) view.m[i][i] = 1.0f;
    // With row vectors, row 3 holds the translation, so x gains 10.
    view.m[3][0] = 10.0f;  // a translation along x
    view.m[0][1] = 2.0f;   // x feeds y
    ASSERT_EQ(Graphics_D3D11_StateCache_SetViewMatrix(&view), 0);
    const float* position = Common(VD_CB_LIGHT(4) + VD_CB_LIGHT_POSITION);
    // Position (1, 2, 3): x = 1 + 10 = 11, and y = 1 * 2 + 2 = 4.
    EXPECT_EQ(position[0], 11.0f);
    EXPECT_EQ(position[1], 4.0f);
    EXPECT_EQ(position[3], 100.0f);  // w stays
    const float* direction = Common(VD_CB_LIGHT(4) + VD_CB_LIGHT_DIRECTION);
    EXPECT_EQ(direction[0], 0.0f);  // no translation for directions
    EXPECT_EQ(direction[2], 1.0f);
    // The view matrix is stored transposed: register VD_CB_VIEW holds column 0, whose element 3 is
    // m[3][0] = 10, and the next register holds column 1, whose element 0 is m[0][1] = 2.
    const float* column0 = D3D11ConstantRegister(ConstantBufferBaseVS, VD_CB_VIEW);
    EXPECT_EQ(column0[3], 10.0f);
    EXPECT_EQ(D3D11ConstantRegister(ConstantBufferBaseVS, VD_CB_VIEW + 1)[0], 2.0f);
}

TEST_F(D3D11ShaderConstants, SwitchesColoursFogAndTheTextureTransform) {
    FLOAT4X4 t{};
    t.m[0][0] = 2.0f;
    t.m[1][0] = 3.0f;
    // Use value 2 is recorded in TextureTransformUse, but the register stays identity (1, 0).
    ASSERT_EQ(Graphics_D3D11_StateCache_SetTextureTransform(2, &t), 0);
    EXPECT_EQ(C.TextureTransformUse, 2);
    const float* r12 = D3D11ConstantRegister(ConstantBufferOtherMatrixVS, VD_CB_TEXTURE_TRANSFORM);
    EXPECT_EQ(r12[0], 1.0f);
    EXPECT_EQ(r12[1], 0.0f);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetTextureTransform(1, &t), 0);
    // Use value 1 loads t transposed: element 0 is m[0][0] = 2 and element 1 is m[1][0] = 3.
    EXPECT_EQ(r12[0], 2.0f);
    EXPECT_EQ(r12[1], 3.0f);
    // Multiplying alpha into colour always acts.
    Flushes() = 0;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetMultiplyAlphaToColor(1), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetMultiplyAlphaToColor(1), 0);
    EXPECT_EQ(Flushes(), 2);
    const float* base1 = D3D11ConstantRegister(ConstantBufferBasePS, VD_CB_ALPHA_REF);
    // With alpha multiplied into colour, register VD_CB_ALPHA_REF x is 1.
    EXPECT_EQ(base1[0], 1.0f);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetAlphaTestRef(51), 0);
    // The alpha test reference is scaled to 0..1: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(base1[1], 0.2f);
    // The additive colour is scaled by 255 without clamping: 510 gives 2 and -255 gives -1.
    ASSERT_EQ(Graphics_D3D11_SetDrawAdditiveColor(510, -255, 0), 0);
    const float* additive = D3D11ConstantRegister(ConstantBufferBasePS, VD_CB_ADDITIVE_COLOR);
    EXPECT_EQ(additive[0], 2.0f);
    EXPECT_EQ(additive[1], -1.0f);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetFogColor(0xFF8000), 0);
    EXPECT_EQ(Common(VD_CB_FOG_COLOR)[0], 1.0f);
    // 0xFF8000 gives red 255 / 255 = 1 and green 128 / 255, and alpha is set to 1.
    EXPECT_FLOAT_EQ(Common(VD_CB_FOG_COLOR)[1], 128.0f / 255.0f);
    EXPECT_EQ(Common(VD_CB_FOG_COLOR)[3], 1.0f);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetFogStartEnd(10.0f, 20.0f), 0);
    // For start 10 and end 20 the fog register holds end / (end - start) = 2 and -1 / (end -
    // start) = -0.1, so that 2 - 0.1 * distance falls from 1 to 0 between start and end.
    EXPECT_EQ(Common(VD_CB_FOG)[0], 2.0f);
    EXPECT_FLOAT_EQ(Common(VD_CB_FOG)[1], -0.1f);
    EXPECT_EQ(Common(VD_CB_FOG)[2], 1.0f);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetUseVertexSpecularColor(0), 0);
    const float* switches = D3D11ConstantRegister(ConstantBufferBaseVS, VD_CB_VERTEX_SWITCHES);
    // Turning the vertex specular switch off zeroes only element 1; elements 0 and 2 stay 1.
    EXPECT_EQ(switches[0], 1.0f);
    EXPECT_EQ(switches[1], 0.0f);
    EXPECT_EQ(switches[2], 1.0f);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetModelEdgeSize(1.5f), 0);
    // The edge size goes in the w element of the edge register.
    EXPECT_EQ(D3D11ConstantRegister(ConstantBufferBaseVS, VD_CB_EDGE_SIZE)[3], 1.5f);
}

TEST_F(D3D11ShaderConstants, ShadowMapSlotsEmptyDeletedAndWithTwoLights) {
    ASSERT_EQ(InitializeHandleType(HANDLE_TYPE_SHADOWMAP, sizeof(SHADOW_MAP_ENTRY), 8, nullptr, nullptr, nullptr,
                                   u"ShadowMap"),
              0);
    // Two shadow-map handles are made; the second is deleted below so that slot 1 holds a stale
    // handle.
    const int kept = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
    const int deleted = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
    ASSERT_GT(kept, 0);
    ASSERT_GT(deleted, 0);
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(kept);
    map->Param0 = 0.002f;
    map->Param1 = 0.0007f;
    // A light view matrix with 2 on the diagonal and a y translation of 5, to trace through the
    // transposed copy.
    for (int i = 0; i < 4; ++i) map->LightViewMatrixUsed.m[i][i] = 2.0f;
    map->LightViewMatrixUsed.m[3][1] = 5.0f;
    DeleteHandle(deleted);
    SHADOW_MAP_SLOT_STATE& slots = ShadowMapSlotState;
    // Slot 0 holds a live map, slot 1 a deleted one and slot 2 none.
    slots.Handle[0] = kept;
    slots.Handle[1] = deleted;
    slots.Handle[2] = -1;
    // Two lights in the device order; the first casts no shadow into slot 0.
    const int first = CreateDirLightHandle({0, -1, 0});
    const int second = CreateDirLightHandle({1, 0, 0});
    // The refresh puts the lights in device order, and the assertion pins the first light as
    // device light 0.
    ASSERT_EQ(RefreshLightState(), 0);
    ASSERT_EQ(GetDeviceOrderLight(0)->Handle, first);
    ASSERT_EQ(SetLightUseShadowMapHandle(first, 0, 0), 0);
    // Params are loaded before matrices, each from the slot handles above.
    Graphics_D3D11_UpdateShadowMapParams();
    Graphics_D3D11_UpdateShadowMapMatrices();
    const auto params = [](int r) { return D3D11ConstantRegister(ConstantBufferShadowMapPS, r); };
    // Slot 0 takes the live map's two params, followed by 0 and 1.
    EXPECT_EQ(params(0)[0], 0.002f);
    EXPECT_EQ(params(0)[1], 0.0007f);
    EXPECT_EQ(params(0)[2], 0.0f);
    EXPECT_EQ(params(0)[3], 1.0f);
    EXPECT_EQ(params(1)[0], 1.0f);  // light 2 flag
    // The deleted slot and the empty slot get the same neutral params: registers 2s and 2s+1 hold
    // 1, 0 and 1.
    for (int s : {1, 2}) {
        EXPECT_EQ(params(2 * s)[0], 1.0f) << s;
        EXPECT_EQ(params(2 * s)[1], 0.0f) << s;
        EXPECT_EQ(params(2 * s + 1)[0], 1.0f) << s;
    }
    const auto matrix = [](int r) { return D3D11ConstantRegister(ConstantBufferOtherMatrixVS, r); };
    EXPECT_EQ(matrix(0)[0], 2.0f);
    // Register 1 w is m[3][1] = 5, since the matrix is stored transposed.
    EXPECT_EQ(matrix(1)[3], 5.0f);  // column 1 takes the translation row's y
    // Registers 4 to 11, the matrices of slots 1 and 2, hold x 0 and w -1 on every row.
    for (int r = 4; r < 12; ++r) {
        EXPECT_EQ(matrix(r)[0], 0.0f) << r;
        EXPECT_EQ(matrix(r)[3], -1.0f) << r;
    }
    // The handles, lights and slots are put back so that later tests start with no shadow maps or
    // lights.
    DeleteHandle(kept);
    TerminateHandleType(HANDLE_TYPE_SHADOWMAP);
    DeleteLightHandle(first);
    DeleteLightHandle(second);
    RefreshLightState();
    ResetShadowMapSlots();
}

// The front end's light road: its entries of the record convert and load a
// light, and the lighting switch.
TEST_F(D3D11ShaderConstants, ThePlatformLightEntriesLoadTheRegisters) {
    LIGHT_ENTRY entry{};
    entry.Type = 3;
    entry.Diffuse = {1, 0.5f, 0.25f, 1};
    entry.Direction = {0, -1, 0};
    entry.Range = 3;
    // The back end's record of platform entry points, called just as the front end would call
    // them.
    const GRAPHICS_BACKEND* record = GetDirect3D11GraphicsBackendAsBuilt();
    ASSERT_EQ(record->Graphics_Platform_SetLight(0, &entry), 0);
    ASSERT_EQ(record->Graphics_Platform_SetLightEnable(0, 1), 0);
    // Turning lighting off still leaves the light registers loaded, as the checks below show.
    ASSERT_EQ(record->Graphics_Platform_SetLighting(0), 0);
    EXPECT_EQ(C.Lighting, 0);
    EXPECT_EQ(Common(VD_CB_LIGHT(0) + VD_CB_LIGHT_DIFFUSE)[1], 0.5f);
    EXPECT_EQ(Common(VD_CB_LIGHT(0) + VD_CB_LIGHT_DIRECTION)[1], -1.0f);
    // Range 3 is stored squared as 9, as range 10 gave 100.
    EXPECT_EQ(Common(VD_CB_LIGHT(0) + VD_CB_LIGHT_POSITION)[3], 9.0f);
    // A null light entry and light index 9 are refused.
    EXPECT_EQ(record->Graphics_Platform_SetLight(0, nullptr), -1);
    EXPECT_EQ(record->Graphics_Platform_SetLightEnable(9, 1), -1);
}

}  // namespace
}  // namespace d3d11_backend_test
