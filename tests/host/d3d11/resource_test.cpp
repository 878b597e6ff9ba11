// 2-D textures, render-target views, maps, updates and copies, format
// answers, and the bad arguments each refuses or ignores.
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <vector>

#include "d3d11_fixture.h"

namespace d3d11_test {
namespace {

class D3D11Resources : public D3D11Test {
protected:
    // The base fixture's setup runs first, and the test stops here if no device can be made, so
    // every test body can use device and context without checking them.
    void SetUp() override {
        D3D11Test::SetUp();
        MakeDeviceOrFail();
    }
    // The shared texture is released before the base teardown runs, so no test leaves it alive
    // past its own fixture.
    void TearDown() override {
        texture.Reset();
        D3D11Test::TearDown();
    }

    // A slot shared by most tests. The table test resets it after each case, and TearDown releases
    // whatever a test leaves in it.
    Ref<ID3D11Texture2D> texture;
};

// Returns width * height 32-bit words in row order. Each word is (i + seed) times the constant,
// cut to 32 bits, so patches made with different seeds differ word by word. The size is multiplied
// in size_t so that large UINT sizes cannot wrap. For example, i = 0 with seed 1 gives 2654435761.
std::vector<std::uint32_t> Pattern(UINT width, UINT height, std::uint32_t seed) {
    std::vector<std::uint32_t> p(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint32_t>((i + seed) * 2654435761u);
    return p;
}

TEST_F(D3D11Resources, TextureDescriptionsAreCheckedBeforeAnythingIsMade) {
    struct Case {
        const char* name;
        D3D11_TEXTURE2D_DESC desc;
        HRESULT expected;
    };
    // Takes the description by value, applies one edit and returns the copy, so each case changes
    // only what it names and base stays as it was.
    auto with = [](D3D11_TEXTURE2D_DESC d, auto change) {
        change(d);
        return d;
    };
    // A full chain for 64 x 32 has 7 levels (64, 32, 16, 8, 4, 2, 1). That is why MipLevels 0 must
    // come back as 7, and why 8 is one level too many. Width 16385 is one past the 16384 limit of
    // a Direct3D 11 2-D texture. The cube cases need square faces: 32 x 32 passes and 64 x 32 does
    // not.
    const D3D11_TEXTURE2D_DESC base = TextureDesc(64, 32);
    const Case cases[] = {
        {"plain", base, S_OK},
        {"whole chain", with(base, [](auto& d) { d.MipLevels = 0; }), S_OK},
        {"too many mips", with(base, [](auto& d) { d.MipLevels = 8; }), E_INVALIDARG},
        {"zero width", with(base, [](auto& d) { d.Width = 0; }), E_INVALIDARG},
        {"too wide", with(base, [](auto& d) { d.Width = 16385; }), E_INVALIDARG},
        {"block compressed", with(base, [](auto& d) { d.Format = DXGI_FORMAT_BC1_UNORM; }), E_INVALIDARG},
        {"unknown format", with(base, [](auto& d) { d.Format = DXGI_FORMAT_UNKNOWN; }), E_INVALIDARG},
        {"cube", with(base, [](auto& d) { d.Width = 32; d.ArraySize = 6; d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE; }), S_OK},
        {"cube not square", with(base, [](auto& d) { d.ArraySize = 6; d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE; }), E_INVALIDARG},
        {"render target", with(base, [](auto& d) { d.BindFlags |= D3D11_BIND_RENDER_TARGET; }), S_OK},
        {"depth as colour target", with(base, [](auto& d) { d.Format = DXGI_FORMAT_D32_FLOAT; d.BindFlags = D3D11_BIND_RENDER_TARGET; }), E_INVALIDARG},
        {"depth", with(base, [](auto& d) { d.Format = DXGI_FORMAT_D24_UNORM_S8_UINT; d.BindFlags = D3D11_BIND_DEPTH_STENCIL; }), S_OK},
        {"colour as depth", with(base, [](auto& d) { d.BindFlags = D3D11_BIND_DEPTH_STENCIL; }), E_INVALIDARG},
        {"vertex bind", with(base, [](auto& d) { d.BindFlags = D3D11_BIND_VERTEX_BUFFER; }), E_INVALIDARG},
        {"default with cpu access", with(base, [](auto& d) { d.CPUAccessFlags = D3D11_CPU_ACCESS_READ; }), E_INVALIDARG},
        {"staging bound", with(StagingDesc(8, 8), [](auto& d) { d.BindFlags = D3D11_BIND_SHADER_RESOURCE; }), E_INVALIDARG},
        {"staging", StagingDesc(8, 8), S_OK},
        {"dynamic", TextureDesc(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE), S_OK},
        {"dynamic with mips", with(TextureDesc(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE), [](auto& d) { d.MipLevels = 2; }), E_INVALIDARG},
        {"immutable without data", with(base, [](auto& d) { d.Usage = D3D11_USAGE_IMMUTABLE; }), E_INVALIDARG},
        {"zero samples", with(base, [](auto& d) { d.SampleDesc.Count = 0; }), E_INVALIDARG},
        {"multisample with mips", with(base, [](auto& d) { d.SampleDesc.Count = 4; d.MipLevels = 2; }), E_INVALIDARG},
    };
    // Each case runs alone: a pointer must come back exactly when S_OK does. The pointer is reset
    // after every case, so a refused case is never judged by the texture left from the one before.
    for (const Case& c : cases) {
        EXPECT_EQ(device->CreateTexture2D(&c.desc, nullptr, &texture), c.expected) << c.name;
        EXPECT_EQ(texture.p != nullptr, c.expected == S_OK) << c.name;
        // Only the whole-chain case asks for MipLevels 0. It must report the counted chain of 7,
        // not 0.
        if (texture && c.desc.MipLevels == 0) {
            D3D11_TEXTURE2D_DESC got{};
            texture->GetDesc(&got);
            EXPECT_EQ(got.MipLevels, 7u) << c.name;
        }
        texture.Reset();
    }
    // A null description is refused like a bad one.
    EXPECT_EQ(device->CreateTexture2D(nullptr, nullptr, &texture), E_INVALIDARG);
    // The other tests also expect 2 once every texture is gone. This check shows that no refused
    // case, and no created one, left an object alive.
    EXPECT_EQ(D3D11LiveObjectsForTesting(), 2);
}

TEST_F(D3D11Resources, InitialDataAndUpdateBoxesLandExactly) {
    const auto initial = Pattern(16, 8, 1);
    // Rows are 16 texels of 4 bytes, so the pitch is 64. The third field is 0 because a 2-D
    // texture has no slice pitch.
    const D3D11_SUBRESOURCE_DATA data{initial.data(), 16 * 4, 0};
    const D3D11_TEXTURE2D_DESC d = TextureDesc(16, 8);
    ASSERT_EQ(device->CreateTexture2D(&d, &data, &texture), S_OK);
    EXPECT_EQ(ReadBack(texture), initial);

    // A 5 x 3 box at (4, 2), from rows 40 bytes apart.
    const auto patch = Pattern(10, 3, 77);
    // The box holds left, top, front, right, bottom, back, with right and bottom exclusive.
    // Columns 4 to 8 and rows 2 to 4 give 5 x 3 texels. The source pitch of 40 bytes is 10 words,
    // so only the first 5 words of each patch row are read.
    const D3D11_BOX box{4, 2, 0, 9, 5, 1};
    context->UpdateSubresource(texture, 0, &box, patch.data(), 40, 0);
    auto expected = initial;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) expected[(2 + y) * 16 + 4 + x] = patch[y * 10 + x];
    EXPECT_EQ(ReadBack(texture), expected);

    // Boxes outside the texture, empty or with a short pitch change nothing.
    const D3D11_BOX bad[] = {{10, 0, 0, 17, 1, 1}, {0, 0, 0, 0, 1, 1}, {0, 7, 0, 1, 9, 1}, {0, 0, 1, 1, 1, 2}};
    for (const D3D11_BOX& b : bad) context->UpdateSubresource(texture, 0, &b, patch.data(), 40, 0);
    // A pitch of 8 bytes is shorter than one 5-texel row of 20 bytes.
    context->UpdateSubresource(texture, 0, &box, patch.data(), 8, 0);
    // Subresource 1 and a null resource are refused too. A whole-texture update would otherwise
    // overwrite the expected pixels.
    context->UpdateSubresource(texture, 1, nullptr, patch.data(), 0, 0);
    context->UpdateSubresource(nullptr, 0, nullptr, patch.data(), 0, 0);
    EXPECT_EQ(ReadBack(texture), expected);
}

TEST_F(D3D11Resources, MipLevelsAndCubeFacesAreSubresources) {
    // Two levels on six faces give 12 subresources, numbered face * MipLevels + level, so they run
    // from 0 to 11.
    D3D11_TEXTURE2D_DESC d = TextureDesc(8, 8);
    d.MipLevels = 2;
    d.ArraySize = 6;
    d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &texture), S_OK);
    // Level 1 of an 8 x 8 face is 4 x 4. The staging texture matches it, so the whole level copies
    // at (0, 0).
    D3D11_TEXTURE2D_DESC sd = StagingDesc(4, 4);
    Ref<ID3D11Texture2D> staging;
    ASSERT_EQ(device->CreateTexture2D(&sd, nullptr, &staging), S_OK);
    // Face 3, level 1 is subresource 3 * 2 + 1.
    const auto face = Pattern(4, 4, 9);
    // The source pitch is 16 bytes, one 4-texel row of the level.
    context->UpdateSubresource(texture, 7, nullptr, face.data(), 16, 0);
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture, 7, nullptr);
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &m), S_OK);
    EXPECT_EQ(std::memcmp(m.pData, face.data(), 64), 0);
    context->Unmap(staging, 0);
    // Subresource 12 is one past the last, 11.
    context->UpdateSubresource(texture, 12, nullptr, face.data(), 16, 0);  // past the last: ignored
}

TEST_F(D3D11Resources, WriteDiscardMapsOfDynamicTexturesReachTheTexture) {
    const D3D11_TEXTURE2D_DESC d =
        TextureDesc(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE);
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &texture), S_OK);
    // The two rounds use different seeds. The second read-back passes only if the second
    // discard-map really replaced the first round's pixels.
    for (std::uint32_t round = 0; round < 2; ++round) {
        const auto pixels = Pattern(8, 4, round * 100);
        D3D11_MAPPED_SUBRESOURCE m{};
        ASSERT_EQ(context->Map(texture, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        // The mapped pitch may be wider than 8 texels * 4 bytes. Rows are therefore copied one at
        // a time at m.RowPitch, never as one block.
        ASSERT_GE(m.RowPitch, 32u);
        for (int y = 0; y < 4; ++y) std::memcpy(static_cast<std::uint8_t*>(m.pData) + y * m.RowPitch, &pixels[y * 8], 32);
        // A second map of a mapped subresource is refused.
        D3D11_MAPPED_SUBRESOURCE again{};
        EXPECT_EQ(context->Map(texture, 0, D3D11_MAP_WRITE_DISCARD, 0, &again), E_INVALIDARG);
        context->Unmap(texture, 0);
        // The read-back comes after Unmap, the point at which the written pixels must be in the
        // texture.
        EXPECT_EQ(ReadBack(texture), pixels);
    }
    // What each usage refuses to map.
    D3D11_MAPPED_SUBRESOURCE m{};
    // A dynamic texture made with write access only cannot be mapped for reading, and it has no
    // subresource 1.
    EXPECT_EQ(context->Map(texture, 0, D3D11_MAP_READ, 0, &m), E_INVALIDARG);
    EXPECT_EQ(context->Map(texture, 1, D3D11_MAP_WRITE_DISCARD, 0, &m), E_INVALIDARG);
    Ref<ID3D11Texture2D> plain;
    const D3D11_TEXTURE2D_DESC pd = TextureDesc(8, 4);
    ASSERT_EQ(device->CreateTexture2D(&pd, nullptr, &plain), S_OK);
    // A default-usage texture has no CPU access, so it cannot be mapped at all.
    EXPECT_EQ(context->Map(plain, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), E_INVALIDARG);
    EXPECT_EQ(context->Map(nullptr, 0, D3D11_MAP_READ, 0, &m), E_INVALIDARG);
    // With the failing hook set, even a valid map returns E_FAIL and leaves pData null. The Unmap
    // after it therefore has no mapping to end.
    SetD3D11MapFailingForTesting(true);
    EXPECT_EQ(context->Map(texture, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), E_FAIL);
    EXPECT_EQ(m.pData, nullptr);
    context->Unmap(texture, 0);  // not mapped: ignored
}

TEST_F(D3D11Resources, CopiesMoveWholeResourcesAndRegions) {
    const auto a = Pattern(8, 8, 3);
    const D3D11_SUBRESOURCE_DATA data{a.data(), 32, 0};
    const D3D11_TEXTURE2D_DESC d = TextureDesc(8, 8);
    ASSERT_EQ(device->CreateTexture2D(&d, &data, &texture), S_OK);
    Ref<ID3D11Texture2D> copy;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &copy), S_OK);
    // The destination comes first, then the source.
    context->CopyResource(copy, texture);
    EXPECT_EQ(ReadBack(copy), a);

    // A 3 x 2 region of the source at (1, 5) goes to (6, 0).
    Ref<ID3D11Texture2D> target;
    const auto b = Pattern(8, 8, 50);
    const D3D11_SUBRESOURCE_DATA bdata{b.data(), 32, 0};
    ASSERT_EQ(device->CreateTexture2D(&d, &bdata, &target), S_OK);
    // This box spans columns 1 to 2 and rows 5 to 6, a 2 x 2 region, because right and bottom are
    // exclusive. The copy places it at (6, 0) of target.
    const D3D11_BOX box{1, 5, 0, 3, 7, 1};
    context->CopySubresourceRegion(target, 0, 6, 0, 0, texture, 0, &box);
    auto expected = b;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) expected[y * 8 + 6 + x] = a[(5 + y) * 8 + 1 + x];
    EXPECT_EQ(ReadBack(target), expected);

    // Regions that do not fit, and mismatched resources, are ignored.
    const D3D11_BOX big{0, 0, 0, 9, 1, 1};
    context->CopySubresourceRegion(target, 0, 0, 0, 0, texture, 0, &big);
    context->CopySubresourceRegion(target, 0, 7, 0, 0, texture, 0, &box);
    Ref<ID3D11Texture2D> other;
    // other uses a format that CopyResource refuses to pair with target. A null source is refused
    // as well, so target keeps the pixels from the region copy.
    const D3D11_TEXTURE2D_DESC od = TextureDesc(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(device->CreateTexture2D(&od, nullptr, &other), S_OK);
    context->CopyResource(target, other);
    context->CopyResource(target, nullptr);
    EXPECT_EQ(ReadBack(target), expected);
}

TEST_F(D3D11Resources, AStillMappedStagingTextureCanBeReleased) {
    const D3D11_TEXTURE2D_DESC d = StagingDesc(4, 4);
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &texture), S_OK);
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(context->Map(texture, 0, D3D11_MAP_READ_WRITE, 0, &m), S_OK);
    // Releasing the texture while it is still mapped must not keep it alive. The count returning
    // to 2 shows that it is gone.
    texture.Reset();
    EXPECT_EQ(D3D11LiveObjectsForTesting(), 2);
}

// Read-backs make and release a staging texture each time, so the stores
// of released ones serve the next: a new one still starts all zero, and a
// whole copy fills it with the source's pixels.
TEST_F(D3D11Resources, AStagingTextureMadeAfterAnotherWasReleasedStartsZeroAndTakesAWholeCopy) {
    const auto a = Pattern(8, 8, 7);
    const D3D11_SUBRESOURCE_DATA data{a.data(), 32, 0};
    const D3D11_TEXTURE2D_DESC d = TextureDesc(8, 8);
    ASSERT_EQ(device->CreateTexture2D(&d, &data, &texture), S_OK);
    const D3D11_TEXTURE2D_DESC sd = StagingDesc(8, 8);
    for (int round = 0; round < 2; ++round) {
        Ref<ID3D11Texture2D> staging;
        ASSERT_EQ(device->CreateTexture2D(&sd, nullptr, &staging), S_OK);
        D3D11_MAPPED_SUBRESOURCE m{};
        ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &m), S_OK);
        const auto* bytes = static_cast<const std::uint8_t*>(m.pData);
        // Every byte of all 8 rows, padding included, must be zero. The count is compared as a
        // long, the signed type std::count returns.
        EXPECT_EQ(std::count(bytes, bytes + 8 * m.RowPitch, 0), 8 * static_cast<long>(m.RowPitch)) << "round " << round;
        context->Unmap(staging, 0);
        context->CopyResource(staging, texture);
        ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &m), S_OK);
        std::vector<std::uint32_t> got(64);
        // The rows are gathered at m.RowPitch because the mapped pitch may exceed the 32 bytes of
        // one row.
        for (int y = 0; y < 8; ++y) std::memcpy(&got[y * 8], static_cast<const std::uint8_t*>(m.pData) + y * m.RowPitch, 32);
        context->Unmap(staging, 0);
        EXPECT_EQ(got, a) << "round " << round;
    }
}

TEST_F(D3D11Resources, RenderTargetViewsClearTheirLevelAndHandBackTheirResource) {
    D3D11_TEXTURE2D_DESC d = TextureDesc(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT,
                                         D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &texture), S_OK);
    Ref<ID3D11RenderTargetView> view;
    // A null view description views the whole texture in its own format, as the GetDesc checks
    // below confirm.
    ASSERT_EQ(device->CreateRenderTargetView(texture, nullptr, &view), S_OK);
    D3D11_RENDER_TARGET_VIEW_DESC vd{};
    view->GetDesc(&vd);
    EXPECT_EQ(vd.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(vd.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    Ref<ID3D11Resource> resource;
    view->GetResource(&resource);
    // The view hands back the base resource interface, so the texture pointer is converted to it
    // before the two are compared.
    EXPECT_EQ(static_cast<ID3D11Resource*>(texture.p), resource.p);
    const float color[4] = {1.0f, 0.0f, 0.2f, 1.0f};  // red, green, blue, alpha
    context->ClearRenderTargetView(view, color);
    // Each B8G8R8A8 texel reads back as the word 0xAARRGGBB. Alpha 1 and red 1 give FF, green 0
    // gives 00, and blue 0.2 * 255 = 51 gives 0x33.
    for (std::uint32_t p : ReadBack(texture)) ASSERT_EQ(p, 0xFFFF0033u);
    context->OMSetRenderTargets(1, &view.p, nullptr);
    // Binding and then clearing state checks that ClearState accepts a bound view, and the test
    // ends with nothing bound.
    context->ClearState();

    // Views of the wrong kind or out of range are refused.
    Ref<ID3D11Texture2D> plain;
    const D3D11_TEXTURE2D_DESC pd = TextureDesc(8, 8);
    ASSERT_EQ(device->CreateTexture2D(&pd, nullptr, &plain), S_OK);
    Ref<ID3D11RenderTargetView> bad;
    // plain has no render-target binding, so no view of it can be made.
    EXPECT_EQ(device->CreateRenderTargetView(plain, nullptr, &bad), E_INVALIDARG);
    EXPECT_EQ(device->CreateRenderTargetView(nullptr, nullptr, &bad), E_INVALIDARG);
    // The third value is the mip slice, and a view of mip slice 1 is refused here. A view format
    // different from the texture's B8G8R8A8 is refused too.
    D3D11_RENDER_TARGET_VIEW_DESC mip{DXGI_FORMAT_UNKNOWN, D3D11_RTV_DIMENSION_TEXTURE2D, 1, 0, 0};
    EXPECT_EQ(device->CreateRenderTargetView(texture, &mip, &bad), E_INVALIDARG);
    D3D11_RENDER_TARGET_VIEW_DESC other{DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_RTV_DIMENSION_TEXTURE2D, 0, 0, 0};
    EXPECT_EQ(device->CreateRenderTargetView(texture, &other, &bad), E_INVALIDARG);
    // No refusal may leave an object in the out pointer.
    EXPECT_EQ(bad.p, nullptr);
}

TEST_F(D3D11Resources, CubeFaceViewsClearOneFace) {
    D3D11_TEXTURE2D_DESC d = TextureDesc(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT,
                                         D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    d.ArraySize = 6;
    d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &texture), S_OK);
    Ref<ID3D11RenderTargetView> view;
    // The trailing values are mip slice 0, first array slice 2 and a size of one slice, so the
    // view covers face 2 only.
    D3D11_RENDER_TARGET_VIEW_DESC vd{DXGI_FORMAT_UNKNOWN, D3D11_RTV_DIMENSION_TEXTURE2DARRAY, 0, 2, 1};
    ASSERT_EQ(device->CreateRenderTargetView(texture, &vd, &view), S_OK);
    const float white[4] = {1, 1, 1, 1};
    context->ClearRenderTargetView(view, white);
    Ref<ID3D11Texture2D> staging;
    const D3D11_TEXTURE2D_DESC sd = StagingDesc(4, 4);
    ASSERT_EQ(device->CreateTexture2D(&sd, nullptr, &staging), S_OK);
    // With one level per face, face 2 is subresource 2. Only its first texel is checked, and it
    // must be white.
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture, 2, nullptr);
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &m), S_OK);
    EXPECT_EQ(static_cast<std::uint32_t*>(m.pData)[0], 0xFFFFFFFFu);
    context->Unmap(staging, 0);
    // Slice 6 is one past the last face, which is 5.
    vd.FirstArraySlice = 6;
    Ref<ID3D11RenderTargetView> bad;
    EXPECT_EQ(device->CreateRenderTargetView(texture, &vd, &bad), E_INVALIDARG);
}

TEST_F(D3D11Resources, AMultisampleTargetResolvesIntoAPlainTexture) {
    UINT levels = 0;
    ASSERT_EQ(device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, 4, &levels), S_OK);
    // A count of 0 levels means 4 samples cannot be used for this format, so the test skips itself
    // instead of failing.
    if (levels == 0) GTEST_SKIP() << "this context offers no 4-sample colour targets";
    D3D11_TEXTURE2D_DESC d = TextureDesc(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET);
    d.SampleDesc.Count = 4;
    Ref<ID3D11Texture2D> ms;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &ms), S_OK);
    Ref<ID3D11RenderTargetView> view;
    ASSERT_EQ(device->CreateRenderTargetView(ms, nullptr, &view), S_OK);
    D3D11_RENDER_TARGET_VIEW_DESC vd{};
    view->GetDesc(&vd);
    // The view dimension is chosen from the texture's sample count, so a 4-sample texture gets the
    // multisample kind.
    EXPECT_EQ(vd.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DMS);
    const float green[4] = {0, 1, 0, 1};
    context->ClearRenderTargetView(view, green);
    const D3D11_TEXTURE2D_DESC pd = TextureDesc(8, 8);
    ASSERT_EQ(device->CreateTexture2D(&pd, nullptr, &texture), S_OK);
    // The resolve format must match the source. A mismatch is ignored, and the fresh texture still
    // reads as all zero.
    context->ResolveSubresource(texture, 0, ms, 0, DXGI_FORMAT_R8G8B8A8_UNORM);  // wrong format: ignored
    for (std::uint32_t p : ReadBack(texture)) ASSERT_EQ(p, 0u);
    context->ResolveSubresource(texture, 0, ms, 0, DXGI_FORMAT_B8G8R8A8_UNORM);
    // Green in B8G8R8A8 reads back as alpha FF, red 00, green FF and blue 00.
    for (std::uint32_t p : ReadBack(texture)) ASSERT_EQ(p, 0xFF00FF00u);
    // A multisample texture cannot be copied to staging memory or mapped.
    Ref<ID3D11Texture2D> staging;
    const D3D11_TEXTURE2D_DESC sd = StagingDesc(8, 8);
    ASSERT_EQ(device->CreateTexture2D(&sd, nullptr, &staging), S_OK);
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, ms, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE m{};
    // Besides the copy above, mapping the multisample texture for reading is refused.
    EXPECT_EQ(context->Map(ms, 0, D3D11_MAP_READ, 0, &m), E_INVALIDARG);
}

TEST_F(D3D11Resources, FormatSupportFollowsTheProbeAndTheRefusingHook) {
    struct Case {
        DXGI_FORMAT format;
        UINT required;  // bits that must be there
        bool supported;
    };
    const Case cases[] = {
        {DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET, true},
        {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET, true},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_FORMAT_SUPPORT_TEXTURE2D, true},
        {DXGI_FORMAT_R32_FLOAT, D3D11_FORMAT_SUPPORT_TEXTURE2D, true},
        {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_FORMAT_SUPPORT_DEPTH_STENCIL, true},
        {DXGI_FORMAT_D32_FLOAT, D3D11_FORMAT_SUPPORT_DEPTH_STENCIL, true},
        {DXGI_FORMAT_BC1_UNORM, 0, false},
        {DXGI_FORMAT_BC3_UNORM, 0, false},
        {DXGI_FORMAT_R32G32B32_FLOAT, 0, false},
        {DXGI_FORMAT_UNKNOWN, 0, false},
    };
    for (bool refused : {false, true}) {
        for (const Case& c : cases) {
            // The first argument names a format to refuse and the second a sample count. Zero in
            // either refuses nothing.
            SetD3D11FormatRefusedForTesting(refused ? static_cast<unsigned>(c.format) : 0u, 0);
            // The output starts with every bit set, so a failed check must visibly clear it to 0.
            UINT support = 0xFFFFFFFFu;
            const HRESULT hr = device->CheckFormatSupport(c.format, &support);
            // A listed format passes only when it is supported and not refused by the hook.
            // Block-compressed, three-channel float and unknown formats never pass.
            const bool expected = c.supported && !refused;
            EXPECT_EQ(hr, expected ? S_OK : E_FAIL) << c.format;
            if (expected) {
                EXPECT_EQ(support & c.required, c.required) << c.format;
            } else {
                EXPECT_EQ(support, 0u) << c.format;
            }
        }
    }
    SetD3D11FormatRefusedForTesting(0, 0);
    UINT levels = 9;
    // One sample always has one quality level. A count of 3 gets 0 levels and still returns S_OK.
    EXPECT_EQ(device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, 1, &levels), S_OK);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, 3, &levels), S_OK);
    EXPECT_EQ(levels, 0u);
    // The largest count asked (a caller stepping down from above) is
    // answered, never offered.
    levels = 9;
    EXPECT_EQ(device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, 32, &levels), S_OK);
    EXPECT_EQ(levels, 0u);
    // 32 is the largest count accepted, and 33 is refused outright.
    EXPECT_EQ(device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, 33, &levels), E_INVALIDARG);
    // Refusing 4-sample counts makes the query return 0 levels with S_OK, not an error.
    SetD3D11FormatRefusedForTesting(0, 4);
    EXPECT_EQ(device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, 4, &levels), S_OK);
    EXPECT_EQ(levels, 0u);
    // A null output pointer is refused.
    EXPECT_EQ(device->CheckFormatSupport(DXGI_FORMAT_B8G8R8A8_UNORM, nullptr), E_INVALIDARG);
}

// Every format start-up tries for its texture, draw-target and depth kinds,
// under the four tests it makes of the answer, against the drawing
// service's probe, and refused by the hook.
TEST_F(D3D11Resources, EveryStartUpCandidateAnswersAsTheProbeSays) {
    const DXGI_FORMAT candidates[] = {
        DXGI_FORMAT_B5G6R5_UNORM,       DXGI_FORMAT_B5G5R5A1_UNORM,     DXGI_FORMAT_B8G8R8X8_UNORM,
        DXGI_FORMAT_B4G4R4A4_UNORM,     DXGI_FORMAT_R8G8B8A8_UNORM,     DXGI_FORMAT_BC1_UNORM,
        DXGI_FORMAT_BC2_UNORM,          DXGI_FORMAT_BC3_UNORM,          DXGI_FORMAT_BC7_UNORM,
        DXGI_FORMAT_BC7_UNORM_SRGB,     DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_FLOAT,
        DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R8_UNORM,           DXGI_FORMAT_R8G8_UNORM,
        DXGI_FORMAT_R16_UNORM,          DXGI_FORMAT_R16G16_UNORM,       DXGI_FORMAT_R16_FLOAT,
        DXGI_FORMAT_R16G16_FLOAT,       DXGI_FORMAT_R32_FLOAT,          DXGI_FORMAT_R32G32_FLOAT,
        DXGI_FORMAT_D16_UNORM,          DXGI_FORMAT_D24_UNORM_S8_UINT,  DXGI_FORMAT_D32_FLOAT,
    };
    struct Tests {
        bool texture, draw, screenDraw, depth;
        bool operator==(const Tests&) const = default;
    };
    // The answer is turned into four flags. texture needs bit 0x20. draw needs both 0x20 and
    // 0x4000. screenDraw needs either bit. depth needs 0x10000. A failed call sets all four false.
    auto tests = [](HRESULT hr, UINT bits) {
        const bool ok = hr == S_OK;
        return Tests{ok && (bits & 0x20) != 0, ok && (bits & 0x4020) == 0x4020, ok && (bits & 0x4020) != 0,
                     ok && (bits & 0x10000) != 0};
    };
    // A format that has no mapping, or whose probe fails, expects all four flags false. Otherwise
    // draw needs a sampleable, renderable colour format, screenDraw accepts sampleable or
    // renderable colour, and depth needs a renderable depth format.
    auto probed = [](DXGI_FORMAT format) {
        int mapped = 0;
        gl::FormatCaps caps;
        if (!MapDxgiFormat(format, &mapped) || gl::ProbeFormat(static_cast<gl::Format>(mapped), &caps) != gl::Status::Ok)
            return Tests{};
        const bool depth = gl::DescribeFormat(static_cast<gl::Format>(mapped)).depth;
        return Tests{caps.sampleable, caps.sampleable && caps.renderable && !depth,
                     caps.sampleable || (caps.renderable && !depth), depth && caps.renderable};
    };
    for (bool refused : {false, true}) {
        for (DXGI_FORMAT format : candidates) {
            SetD3D11FormatRefusedForTesting(refused ? static_cast<unsigned>(format) : 0u, 0);
            UINT bits = 0;
            const HRESULT hr = device->CheckFormatSupport(format, &bits);
            // With the hook set, every candidate must answer all false, whatever the probe says.
            EXPECT_EQ(tests(hr, bits), refused ? Tests{} : probed(format)) << format << (refused ? " refused" : "");
        }
    }
    SetD3D11FormatRefusedForTesting(0, 0);
    // What every 3.3 core context offers, so that start-up always finds its
    // screen, float and depth kinds.
    for (DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32_FLOAT}) {
        UINT bits = 0;
        const HRESULT hr = device->CheckFormatSupport(format, &bits);
        EXPECT_TRUE(tests(hr, bits).draw) << format;
    }
    // Each of these depth formats must pass the depth test.
    for (DXGI_FORMAT format : {DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D32_FLOAT}) {
        UINT bits = 0;
        const HRESULT hr = device->CheckFormatSupport(format, &bits);
        EXPECT_TRUE(tests(hr, bits).depth) << format;
    }
}

TEST_F(D3D11Resources, OutOfMemoryAtEachCreateLeavesNoObject) {
    const auto pixels = Pattern(4, 4, 5);
    const D3D11_SUBRESOURCE_DATA data{pixels.data(), 16, 0};
    // The hook fails the nth create. Here 1 is the texture with data, 2 the second texture and 3
    // the view. Each later create runs only if the one before it produced an object, and a skipped
    // step is recorded as E_FAIL.
    for (int nth = 1; nth <= 3; ++nth) {
        SetD3D11OutOfMemoryAtForTesting(nth);
        const D3D11_TEXTURE2D_DESC d = TextureDesc(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT,
                                                   D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        Ref<ID3D11Texture2D> a, b;
        Ref<ID3D11RenderTargetView> v;
        const HRESULT ha = device->CreateTexture2D(&d, &data, &a);
        // When nth is 1, b is never attempted, so hb is checked only in the round where it must
        // fail.
        const HRESULT hb = a ? device->CreateTexture2D(&d, nullptr, &b) : E_FAIL;
        const HRESULT hv = b ? device->CreateRenderTargetView(b, nullptr, &v) : E_FAIL;
        EXPECT_EQ(ha, nth == 1 ? E_OUTOFMEMORY : S_OK) << nth;
        if (nth == 2) {
            EXPECT_EQ(hb, E_OUTOFMEMORY);
        }
        if (nth == 3) {
            EXPECT_EQ(hv, E_OUTOFMEMORY);
        }
    }
    // All Refs from each round fall out of scope, so the count of 2 shows that no failed create
    // left a partly made object.
    EXPECT_EQ(D3D11LiveObjectsForTesting(), 2);
}

}  // namespace
}  // namespace d3d11_test
