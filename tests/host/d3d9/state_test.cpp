// The pipeline's states: kept as set, Direct3D 9's initial values, and
// numbers out of range refused.
#include "d3d9_fixture.h"

namespace d3d9_test {
namespace {

class D3d9States : public D3d9Test {
protected:
    void SetUp() override {
        D3d9Test::SetUp();
        if (HasFatalFailure()) return;
        MakeDevice(TRUE);
    }
};

TEST_F(D3d9States, OutOfRangeStatesStagesSlotsAndRegistersAreRefused) {
    const float four[4 * 4] = {};
    const int ints[4 * 2] = {};
    const BOOL bools[2] = {};
    D3DMATRIX m{};
    struct Case {
        const char* name;
        HRESULT result;
    } cases[] = {
        {"render state 0", device->SetRenderState(0, 1)},
        {"render state 256", device->SetRenderState(256, 1)},
        {"sampler 16", device->SetSamplerState(16, 1, 1)},
        {"vertex sampler 4", device->SetSamplerState(D3DVERTEXTEXTURESAMPLER0 + 4, 1, 1)},
        {"sampler state 14", device->SetSamplerState(0, 14, 1)},
        {"stage 8", device->SetTextureStageState(8, 1, 1)},
        {"stage state 33", device->SetTextureStageState(0, 33, 1)},
        {"texture slot 16", device->SetTexture(16, nullptr)},
        {"world matrix 1", device->SetTransform(D3DTS_WORLD + 1, &m)},
        {"texture matrix 8", device->SetTransform(D3DTS_TEXTURE0 + 8, &m)},
        {"no matrix", device->SetTransform(D3DTS_VIEW, nullptr)},
        {"vertex float 253+4", device->SetVertexShaderConstantF(253, four, 4)},
        {"pixel float 224", device->SetPixelShaderConstantF(224, four, 1)},
        {"vertex int 15+2", device->SetVertexShaderConstantI(15, ints, 2)},
        {"pixel bool 16", device->SetPixelShaderConstantB(16, bools, 1)},
        {"float data missing", device->SetVertexShaderConstantF(0, nullptr, 1)},
        {"stream 4", device->SetStreamSource(4, nullptr, 0, 0)},
        {"light far away", device->LightEnable(1u << 30, TRUE)},
        {"inverted scissor", [&] {
             const RECT r{10, 0, 5, 5};
             return device->SetScissorRect(&r);
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.name;
    EXPECT_EQ(device->SetVertexShaderConstantF(252, four, 4), D3D_OK);
    EXPECT_EQ(device->SetPixelShaderConstantF(220, four, 4), D3D_OK);
    EXPECT_EQ(device->SetSamplerState(D3DVERTEXTEXTURESAMPLER0 + 3, 5, 2), D3D_OK);
}

TEST_F(D3d9States, StatesStartAtDirect3D9sValuesAndKeepWhatIsSet) {
    struct Initial {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } initial[] = {{7, 1}, {22, 3}, {25, 8}, {19, 2}, {20, 1}, {168, 0xF}, {60, 0xFFFFFFFFu}, {27, 0}};
    for (const Initial& i : initial) {
        DWORD v = 12345;
        ASSERT_EQ(device->GetRenderState(i.state, &v), D3D_OK);
        EXPECT_EQ(v, i.value) << i.state;
    }
    DWORD v = 0;
    ASSERT_EQ(device->GetTextureStageState(0, 1, &v), D3D_OK);
    EXPECT_EQ(v, 4u);  // modulate
    ASSERT_EQ(device->GetTextureStageState(1, 1, &v), D3D_OK);
    EXPECT_EQ(v, 1u);  // disable
    ASSERT_EQ(device->GetTextureStageState(0, 28, &v), D3D_OK);
    EXPECT_EQ(v, 1u);  // the result goes to current
    ASSERT_EQ(device->SetRenderState(27, 1), D3D_OK);
    ASSERT_EQ(device->GetRenderState(27, &v), D3D_OK);
    EXPECT_EQ(v, 1u);
    D3DMATERIAL9 mat{{0.5f, 0.25f, 1, 1}, {}, {}, {}, 3.0f};
    ASSERT_EQ(device->SetMaterial(&mat), D3D_OK);
    D3DMATERIAL9 got{};
    ASSERT_EQ(device->GetMaterial(&got), D3D_OK);
    EXPECT_EQ(std::memcmp(&got, &mat, sizeof mat), 0);
    D3DMATRIX world{};
    ASSERT_EQ(device->GetTransform(D3DTS_WORLD, &world), D3D_OK);
    EXPECT_EQ(world.m[3][3], 1.0f);
    ASSERT_EQ(device->LightEnable(3, TRUE), D3D_OK);
    D3DLIGHT9 light{};
    ASSERT_EQ(device->GetLight(3, &light), D3D_OK);
    EXPECT_EQ(light.Type, 3u);
    EXPECT_EQ(device->GetLight(2, &light), D3DERR_INVALIDCALL);
}

TEST_F(D3d9States, BoundTexturesAndBuffersOutliveTheirCallersHoldButNotTheDevice) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    ASSERT_EQ(device->SetTexture(D3DVERTEXTEXTURESAMPLER0, t), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, 28), D3D_OK);
    EXPECT_EQ(device->SetStreamSource(1, vb, 2, 28), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetIndices(ib), D3D_OK);
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->GetLevelCount(), 1u);
    bound->Release();
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), 5);  // Direct3D, device, texture, two buffers
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
}

TEST_F(D3d9States, VertexDeclarationsAreCheckedUpToTheirEndMarker) {
    const D3DVERTEXELEMENT9 end{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
    const D3DVERTEXELEMENT9 model[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                       {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                       {0, 28, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 7},
                                       {1, 0, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                                       {1, 4, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
                                       end};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(model, &decl), D3D_OK);
    UINT count = 0;
    ASSERT_EQ(decl->GetDeclaration(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 7u);
    ASSERT_EQ(device->SetVertexDeclaration(decl), D3D_OK);
    EXPECT_EQ(decl->Release(), 0u);  // pinned by the device while set

    struct Bad {
        const char* name;
        D3DVERTEXELEMENT9 element;
    } bad[] = {
        {"stream 4", {4, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}},
        {"unknown type", {0, 0, 40, 0, D3DDECLUSAGE_POSITION, 0}},
        {"unknown usage", {0, 0, D3DDECLTYPE_FLOAT3, 0, 13, 0}},
        {"odd offset", {0, 2, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}},
        {"colour 2", {0, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 2}},
        {"tessellation method", {0, 0, D3DDECLTYPE_FLOAT3, 1, D3DDECLUSAGE_POSITION, 0}},
    };
    for (const Bad& b : bad) {
        const D3DVERTEXELEMENT9 list[] = {b.element, end};
        IDirect3DVertexDeclaration9* d = reinterpret_cast<IDirect3DVertexDeclaration9*>(1);
        EXPECT_EQ(device->CreateVertexDeclaration(list, &d), D3DERR_INVALIDCALL) << b.name;
        EXPECT_EQ(d, nullptr) << b.name;
    }
    const D3DVERTEXELEMENT9 twice[] = {model[0], model[0], end};
    EXPECT_EQ(device->CreateVertexDeclaration(twice, &decl), D3DERR_INVALIDCALL);
    // A list without its end marker is read no further than the bound.
    std::vector<D3DVERTEXELEMENT9> endless(80);
    // Every element valid and distinct (usages 0-4, indices 0-15), so only the bound refuses it.
    for (std::size_t i = 0; i < endless.size(); ++i)
        endless[i] = {0, static_cast<WORD>(i * 4), D3DDECLTYPE_FLOAT1, 0, static_cast<BYTE>(i / 16),
                      static_cast<BYTE>(i % 16)};
    EXPECT_EQ(device->CreateVertexDeclaration(endless.data(), &decl), D3DERR_INVALIDCALL);
    endless[65] = end;  // 65 elements
    ASSERT_EQ(device->CreateVertexDeclaration(endless.data(), &decl), D3DERR_INVALIDCALL);
    endless[64] = end;  // 64, the most a declaration holds
    ASSERT_EQ(device->CreateVertexDeclaration(endless.data(), &decl), D3D_OK);
    decl->Release();
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
}

}  // namespace
}  // namespace d3d9_test
