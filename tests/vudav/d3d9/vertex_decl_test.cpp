// The vertex declarations: the layouts, their making with the programmable
// road and their binding by type.
#include <vector>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_vertex_decl.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

using VertexDeclarations = D3d9BackendTest;

// Byte size of a declaration type: 8, 12 and 16 for FLOAT2, FLOAT3 and FLOAT4. Any other type is
// counted as 4 bytes.
int TypeSize(BYTE type) { return type == D3DDECLTYPE_FLOAT2 ? 8 : type == D3DDECLTYPE_FLOAT3 ? 12 : type == D3DDECLTYPE_FLOAT4 ? 16 : 4; }

// For each tangent and skin variant, 0 to 8 texture-coordinate sets follow the base elements as
// FLOAT4 values 16 bytes apart. For tangent 1 and skin 2, set 0 is at offset 96 and set 7 at 96 +
// 112 = 208. The count returned leaves out the end marker, which sits right after the last set.
TEST(VertexDeclarationLayouts, ModelLayoutsStartTheirCoordinatesWhereTheTableSays) {
    struct Case {
        int tangent, skin, firstTexOffset, elementsBefore;
    } cases[] = {{0, 0, 32, 4}, {0, 1, 52, 6}, {0, 2, 72, 8}, {1, 0, 56, 6}, {1, 1, 76, 8}, {1, 2, 96, 10}};
    // 32 entries is room enough: at most 10 base elements, 8 sets and the end marker make 19.
    D3DVERTEXELEMENT9 e[32];
    for (const Case& c : cases)
        for (int n = 0; n <= 8; ++n) {
            ASSERT_EQ(D3D9_ModelDeclarationElements(c.tangent, c.skin, n, e), c.elementsBefore + n);
            for (int k = 0; k < n; ++k) {
                const D3DVERTEXELEMENT9& t = e[c.elementsBefore + k];
                EXPECT_EQ(t.Usage, D3DDECLUSAGE_TEXCOORD);
                EXPECT_EQ(t.UsageIndex, k);
                EXPECT_EQ(t.Type, D3DDECLTYPE_FLOAT4);
                EXPECT_EQ(t.Offset, c.firstTexOffset + 16 * k) << c.tangent << c.skin << n;
            }
            EXPECT_EQ(e[c.elementsBefore + n].Stream, 0xFF) << "the end marker";
        }
    // Tangent 2, skin 3, nine sets and tangent -1 are out of range and produce 0 elements.
    static const int kBad[][3] = {{2, 0, 0}, {0, 3, 0}, {0, 0, 9}, {-1, 0, 0}};
    for (const auto& bad : kBad) EXPECT_EQ(D3D9_ModelDeclarationElements(bad[0], bad[1], bad[2], e), 0);
}

TEST(VertexDeclarationLayouts, FormatLayoutsFillTheirVertexSize) {
    D3DVERTEXELEMENT9 e[32];
    const int sizes[] = {28, 20, 28, 40, 40, 16, 24, 48, 88, 84, 48, 88};
    // For each of the 12 format ids, the last element's offset plus its size must equal that
    // format's vertex size.
    for (int id = 0; id < 12; ++id) {
        const int n = D3D9_FormatDeclarationElements(id, e);
        ASSERT_GT(n, 0);
        EXPECT_EQ(e[n - 1].Offset + TypeSize(e[n - 1].Type), sizes[id]) << id;
        EXPECT_EQ(D3D9_FormatVertexSize(id), sizes[id]);
    }
    EXPECT_EQ(D3D9_FormatFvf(9), 0x844u);
    // Format 9 has a nonzero FVF and format 10 has none. The values are only compared here.
    EXPECT_EQ(D3D9_FormatFvf(10), 0u);
    EXPECT_EQ(D3D9_FormatUses2DShader(5), 0);
    EXPECT_EQ(D3D9_FormatUses2DShader(9), 1);
    // Id 12 is past the table and gives no elements; a negative id gives a vertex size of -1.
    EXPECT_EQ(D3D9_FormatDeclarationElements(12, e), 0);
    EXPECT_EQ(D3D9_FormatVertexSize(-1), -1);
}

TEST_F(VertexDeclarations, TheProgrammableRoadMakesEveryOneAndTheDeviceHoldsTheLayout) {
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    for (auto* d : D3D9VertexDeclarations.Model) EXPECT_NE(d, nullptr);
    for (auto* d : D3D9VertexDeclarations.Format) EXPECT_NE(d, nullptr);
    D3DVERTEXELEMENT9 want[32], got[32];
    UINT count = 0;
    const int n = D3D9_ModelDeclarationElements(1, 2, 8, want);
    // Model declarations are indexed (tangent * 3 + skin) * 9 + sets, so (1 * 3 + 2) * 9 + 8 = 53,
    // the Model[53] bound below. GetDeclaration also counts the end marker, hence n + 1.
    ASSERT_EQ(D3D9VertexDeclarations.Model[(1 * 3 + 2) * 9 + 8]->GetDeclaration(got, &count), D3D_OK);
    ASSERT_EQ(count, static_cast<UINT>(n + 1));
    for (int i = 0; i <= n; ++i) EXPECT_EQ(got[i].Offset, want[i].Offset) << i;

    // Binding by type sets the cached declaration and clears VertexFormat to 0. Out-of-range types
    // return -1 and leave the binding as it was.
    EXPECT_EQ(Graphics_D3D9_StateCache_SetVertexDeclarationByType(1, 2, 8), 0);
    EXPECT_EQ(D3D9StateCache.VertexDeclaration, D3D9VertexDeclarations.Model[53]);
    EXPECT_EQ(D3D9StateCache.VertexFormat, 0u);
    static const int kBad[][3] = {{2, 0, 0}, {0, 3, 0}, {0, 0, 9}};
    for (const auto& bad : kBad) EXPECT_EQ(Graphics_D3D9_StateCache_SetVertexDeclarationByType(bad[0], bad[1], bad[2]), -1);
    EXPECT_EQ(D3D9StateCache.VertexDeclaration, D3D9VertexDeclarations.Model[53]);

    // Releasing unbinds first, so the cache holds no released object.
    ASSERT_EQ(Graphics_D3D9_VertexDecl_ReleaseAll(), 0);
    EXPECT_EQ(D3D9StateCache.VertexDeclaration, nullptr);
    for (auto* d : D3D9VertexDeclarations.Model) EXPECT_EQ(d, nullptr);
}

TEST_F(VertexDeclarations, TheFixedFunctionRoadMakesNone) {
    // With the test shader model set to 11, setup takes the fixed-function road, so no format
    // declarations are made.
    SetD3d9ShaderModelForTesting(11);
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    EXPECT_EQ(D3D9DeviceSettings.ProgrammableShaders, 0);
    for (auto* d : D3D9VertexDeclarations.Format) EXPECT_EQ(d, nullptr);
}

}  // namespace
}  // namespace d3d9_backend_test
