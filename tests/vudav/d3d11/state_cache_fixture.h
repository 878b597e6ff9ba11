// A started device with its state cache initialised, the facade's call
// trace on, and counts of what the setters draw before a change (the vertex
// batch, the model renderer's pending draw) and of graph-filter table
// resets.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "d3d11_fixture.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/graphics/shadow_map.h"
#include "vudav/d3d11/d3d11_shader_constant.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/graphics/graphics_system.h"

namespace d3d11_backend_test {

inline std::vector<int> g_forceAtModelFlush;
inline int g_filterTableResets = 0;

class D3D11StateCacheTest : public D3D11BackendTest {
protected:
    void SetUp() override {
        D3D11BackendTest::SetUp();
        std::memset(&VuDav::D3D11StateCache, 0, sizeof VuDav::D3D11StateCache);
        VuDav::ResetShadowMapSlots();
        std::fill_n(VuDav::LightSystemState.MaterialExtra, 4, 0.0f);
        VuDav::GRAPHICS_NEIGHBOUR_HOOKS hooks{};
        hooks.IsWindowMode = [] { return g_windowMode; };
        hooks.FlushPendingModelDraw = [] {
            g_forceAtModelFlush.push_back(VuDav::D3D11StateCache.Force);
            return 0;
        };
        hooks.ResetGraphFilterShaderTable = [] { return ++g_filterTableResets, 0; };
        VuDav::SetGraphicsNeighbourHooks(&hooks);
        g_filterTableResets = 0;
        ASSERT_EQ(VuDav::Graphics_D3D11_TrySetupDevice(), 0);
        ASSERT_EQ(VuDav::Graphics_D3D11_StateCache_Initialize(), 0);
        VuDav::Graphics_D3D11_StateCache_CommitChanges();
        host::SetD3D11TraceForTesting(true);
        Calls();
        Flushes() = 0;
        g_forceAtModelFlush.clear();
    }
    void TearDown() override {
        host::SetD3D11TraceForTesting(false);
        D3D11BackendTest::TearDown();
        std::memset(&VuDav::D3D11StateCache, 0, sizeof VuDav::D3D11StateCache);
    }
    static int& Flushes() { return VuDav::D3D11VertexBatchFlushRequestsForTesting(); }
    // The facade calls since the last look, without the class names.
    static std::vector<std::string> Calls() {
        std::vector<std::string> lines = host::TakeD3D11TraceForTesting();
        for (std::string& l : lines) {
            const std::size_t colons = l.find("::");
            if (colons != std::string::npos) l.erase(0, colons + 2);
        }
        return lines;
    }
    static int CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    // Whether each prefix starts a line, in order (other lines between).
    static bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes) {
        std::size_t at = 0;
        for (const std::string& l : lines)
            if (at < prefixes.size() && l.rfind(prefixes[at], 0) == 0) ++at;
        return at == prefixes.size();
    }
    static const float* Register(VuDav::D3D11_CONSTANT_BUFFER* buffer, int r) {
        return VuDav::D3D11ConstantRegister(buffer, r);
    }
    // A texture (of render-target or shader-resource use) made through the
    // counted wrappers; the test releases it.
    static host::ID3D11Texture2D* Texture(unsigned width, unsigned height, unsigned bind, unsigned mips = 1) {
        host::D3D11_TEXTURE2D_DESC d{};
        d.Width = width;
        d.Height = height;
        d.MipLevels = mips;
        d.ArraySize = 1;
        d.Format = host::DXGI_FORMAT_R8G8B8A8_UNORM;
        d.SampleDesc.Count = 1;
        d.BindFlags = bind;
        host::ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(VuDav::D3D11_CreateTexture2D(&d, nullptr, &t), host::S_OK);
        return t;
    }
};

}  // namespace d3d11_backend_test
