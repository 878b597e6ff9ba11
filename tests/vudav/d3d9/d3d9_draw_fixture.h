// A device with the state cache, the draw state and the batch set up as at
// graphics start-up, the front end's draw state for plain opaque 2-D
// shapes over the whole 640 x 480 back buffer, the facade's call trace and
// a read of the back buffer's covered pixels.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/graphics/backend_types.h"

namespace d3d9_backend_test {

class D3d9DrawTest : public D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        keptDraw_ = GraphicsDrawState;
        GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
        s.DrawArea = {0, 0, 640, 480};
        s.DrawBright = 0xFFFFFF;
        s.BlendMode = 0;
        s.BlendParam = 255;
        std::memset(s.CustomBlend, 0, sizeof s.CustomBlend);
        s.AlphaTestMode = -1;
        s.AlphaTestRef = 0;
        s.ZBuffer2D[0] = 0;
        s.FillMode = 3;
        s.TextureFilter = 0;
        s.CullMode = 0;
        s.Depth2D = 0.0f;
        s.TargetHasAlpha = 0;
        s.TextDrawFlag = 0;
        ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
        ASSERT_EQ(Graphics_D3D9_StateCache_Initialize(), 0);
        // A target of its own: what a window shows is not sure to read back.
        ASSERT_EQ(D3D9DeviceData.Device->CreateRenderTarget(640, 480, host::D3DFMT_A8R8G8B8, host::D3DMULTISAMPLE_NONE,
                                                            0, host::FALSE, &target_, nullptr),
                  0);
        ASSERT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(target_, 0), 0);
        host::SetD3d9TraceForTesting(true);
        host::TakeD3d9TraceForTesting();
    }
    void TearDown() override {
        host::SetD3d9TraceForTesting(false);
        if (target_) {
            if (D3D9DeviceData.Device) Graphics_D3D9_StateCache_SetRenderTarget(D3D9DeviceData.BackBuffer, 0);
            target_->Release();
            target_ = nullptr;
        }
        GraphicsDrawState = keptDraw_;
        D3d9BackendTest::TearDown();
    }
    static std::vector<std::string> Trace() { return host::TakeD3d9TraceForTesting(); }
    static std::vector<std::string> Draws(const std::vector<std::string>& trace) {
        std::vector<std::string> out;
        for (const std::string& l : trace)
            if (l.rfind("IDirect3DDevice9::DrawPrimitiveUP ", 0) == 0) out.push_back(l.substr(34));
        return out;
    }
    // The target cleared to black.
    static void ClearTarget() {
        Graphics_D3D9_FlushVertexBatch(0);
        D3D9DeviceData.Device->Clear(0, nullptr, host::D3DCLEAR_TARGET, 0, 1.0f, 0);
    }
    // Rows of the target's covered pixels in [x0, x1) x [y0, y1), '#'
    // for a nonzero colour, '.' else.
    static std::vector<std::string> Coverage(int x0, int y0, int x1, int y1) {
        Graphics_D3D9_FlushVertexBatch(0);
        Graphics_D3D9_EndScene();
        std::vector<std::string> rows;
        host::IDirect3DSurface9* back = D3D9StateCache.RenderTargets[0];
        host::D3DSURFACE_DESC desc{};
        back->GetDesc(&desc);
        host::IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(D3D9DeviceData.Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                                     host::D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  0);
        if (!copy) return rows;
        EXPECT_EQ(D3D9DeviceData.Device->GetRenderTargetData(back, copy), 0);
        host::D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, host::D3DLOCK_READONLY), 0);
        for (int y = y0; y < y1; ++y) {
            std::string row;
            for (int x = x0; x < x1; ++x) {
                std::uint32_t v = 0;
                std::memcpy(&v, static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                row += (v & 0xFFFFFF) ? '#' : '.';
            }
            rows.push_back(row);
        }
        copy->UnlockRect();
        copy->Release();
        return rows;
    }

    GRAPHICS_DRAW_STATE keptDraw_{};
    host::IDirect3DSurface9* target_ = nullptr;
};

}  // namespace d3d9_backend_test
