// Swap chains on a host window: the back buffer, presents into the window's
// present surface, resizes and device removal.
#include "d3d11_fixture.h"
#include "host/window/window.h"

namespace d3d11_test {
namespace {

// Each test gets a freshly reset window system, a shown 64x48 popup window of its own class, a
// device, and a factory made through CreateDXGIFactory2.
class D3D11SwapChain : public D3D11Test {
protected:
    void SetUp() override {
        D3D11Test::SetUp();
        // The window system is reset before the class is registered, and registration must succeed
        // every time the fixture sets up.
        ResetWindowSystemForTesting();
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = DefWindowProcW;
        cls.lpszClassName = u"D3D11SwapChainTest";
        ASSERT_NE(RegisterClassExW(&cls), 0);
        window = CreateWindowExW(0, u"D3D11SwapChainTest", u"d3d11", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        MakeDeviceOrFail();
        ASSERT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory2, reinterpret_cast<void**>(&factory)), S_OK);
    }
    // The test's own references are released before the base teardown, and the window system is
    // reset last.
    void TearDown() override {
        back.Reset();
        chain.Reset();
        factory.Reset();
        D3D11Test::TearDown();
        ResetWindowSystemForTesting();
    }

    // Both paths ask for two unsampled B8G8R8A8 render-target buffers at the given size, which
    // defaults to the window's 64x48. The HWND path passes no full-screen description or output,
    // while the older description names the window and windowed mode. The result lands in chain.
    HRESULT MakeChain(bool forHwnd, UINT width = 64, UINT height = 48) {
        if (forHwnd) {
            DXGI_SWAP_CHAIN_DESC1 d{};
            d.Width = width;
            d.Height = height;
            d.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
            d.SampleDesc = {1, 0};
            d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
            d.BufferCount = 2;
            return factory->CreateSwapChainForHwnd(device, window, &d, nullptr, nullptr, &chain);
        }
        DXGI_SWAP_CHAIN_DESC d{};
        d.BufferDesc.Width = width;
        d.BufferDesc.Height = height;
        d.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        d.SampleDesc = {1, 0};
        d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        d.BufferCount = 2;
        d.OutputWindow = window;
        d.Windowed = TRUE;
        return factory->CreateSwapChain(device, &d, &chain);
    }

    HWND window = nullptr;
    Ref<IDXGIFactory> factory;
    Ref<IDXGISwapChain> chain;
    Ref<ID3D11Texture2D> back;
};

TEST_F(D3D11SwapChain, AClearedBackBufferIsPresentedIntoTheWindow) {
    // The same steps run through both creation paths. The HWND chain presents with sync interval 1
    // and the other with 0.
    for (bool forHwnd : {false, true}) {
        ASSERT_EQ(MakeChain(forHwnd), S_OK) << GlLog();
        ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back)), S_OK);
        D3D11_TEXTURE2D_DESC bd{};
        back->GetDesc(&bd);
        EXPECT_EQ(bd.Width, 64u);
        EXPECT_EQ(bd.Height, 48u);
        EXPECT_NE(bd.BindFlags & D3D11_BIND_RENDER_TARGET, 0u);
        Ref<ID3D11RenderTargetView> view;
        ASSERT_EQ(device->CreateRenderTargetView(back, nullptr, &view), S_OK);
        const float color[4] = {0.0f, 0.4f, 1.0f, 1.0f};
        context->ClearRenderTargetView(view, color);
        // An exact pattern in the top-left corner.
        const std::uint32_t patch[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
        const D3D11_BOX box{0, 0, 0, 2, 2, 1};
        // A row pitch of 8 bytes is two 4-byte pixels, which is the box's width.
        context->UpdateSubresource(back, 0, &box, patch, 8, 0);
        ASSERT_EQ(chain->Present(forHwnd ? 1 : 0, 0), S_OK) << GlLog();
        int w = 0, h = 0;
        // The shown pixels are row-major at the window's width of 64. Indices 64 and 65 are the
        // second row's first two pixels, and 47*64+63 is the last pixel.
        const auto shown = PresentedWindowPixels(window, &w, &h);
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 48);
        EXPECT_EQ(shown[0], patch[0]);
        EXPECT_EQ(shown[1], patch[1]);
        EXPECT_EQ(shown[64], patch[2]);
        EXPECT_EQ(shown[65], patch[3]);
        // The clear colour 0, 0.4, 1, 1 reads back as 0xFF0066FF: alpha FF, red 00, green 0.4*255
        // = 102 = 0x66, blue FF. This is the same packing the patch values use.
        EXPECT_EQ(shown[47 * 64 + 63], 0xFF0066FFu);
        // The view, buffer and chain are released before the next pass makes a new chain.
        view.Reset();
        back.Reset();
        chain.Reset();
    }
}

TEST_F(D3D11SwapChain, ResizeNeedsTheBackBufferReleasedAndRefusesZero) {
    ASSERT_EQ(MakeChain(true), S_OK);
    ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back)), S_OK);
    // While the test still holds the back buffer, a resize is refused with
    // DXGI_ERROR_INVALID_CALL.
    EXPECT_EQ(chain->ResizeBuffers(0, 100, 70, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    back.Reset();
    // After the release, a zero width is E_INVALIDARG; unlike creation, it is not taken from the
    // window.
    EXPECT_EQ(chain->ResizeBuffers(0, 0, 70, DXGI_FORMAT_UNKNOWN, 0), E_INVALIDARG);
    // A count of 0 and DXGI_FORMAT_UNKNOWN keep the existing buffer count and format, so only the
    // size changes.
    EXPECT_EQ(chain->ResizeBuffers(0, 100, 70, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    DXGI_SWAP_CHAIN_DESC d{};
    ASSERT_EQ(chain->GetDesc(&d), S_OK);
    EXPECT_EQ(d.BufferDesc.Width, 100u);
    EXPECT_EQ(d.BufferDesc.Height, 70u);
    EXPECT_EQ(d.BufferCount, 2u);
    EXPECT_EQ(d.OutputWindow, window);
    // Buffer 1 cannot be fetched even though BufferCount reads 2.
    EXPECT_EQ(chain->GetBuffer(1, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back)), DXGI_ERROR_INVALID_CALL);
    Ref<IDXGIOutput> output;
    ASSERT_EQ(chain->GetContainingOutput(&output), S_OK);
    EXPECT_EQ(output->WaitForVBlank(), S_OK);
    EXPECT_EQ(chain->SetFullscreenState(TRUE, nullptr), S_OK);
    ASSERT_EQ(chain->GetDesc(&d), S_OK);
    EXPECT_FALSE(d.Windowed);
}

TEST_F(D3D11SwapChain, FullScreenTakesTheDisplayAtTheBufferSizeAndGivesItBack) {
    DisplayDescription display{};
    display.bounds = {0, 0, 1280, 720};
    display.usable = display.bounds;
    display.modes = {{1280, 720, 32, 60}, {640, 480, 32, 60}};
    SetDisplaysForTesting({display});
    // current reads the display's current mode as width and height; windowRect reads the window's
    // rectangle as left, top, right and bottom.
    auto current = [] {
        DEVMODEW m{};
        m.dmSize = sizeof m;
        EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &m);
        return std::pair<DWORD, DWORD>{m.dmPelsWidth, m.dmPelsHeight};
    };
    auto windowRect = [&] {
        RECT r{};
        GetWindowRect(window, &r);
        return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
    };
    // The windowed rectangle is saved first so that each case can check the window is given back.
    const auto before = windowRect();
    struct Case {
        const char* name;
        UINT width, height;
        bool atCreation;
        std::pair<DWORD, DWORD> mode;  // the display's while in full screen
    };
    // A buffer size the display offers becomes its mode, whether full screen is asked for at
    // creation or later. A size the display lacks, such as 100x70, leaves the mode at 1280x720.
    const Case cases[] = {
        {"an offered mode", 640, 480, false, {640, 480}},
        {"made in full screen", 640, 480, true, {640, 480}},
        {"a size the display does not offer", 100, 70, false, {1280, 720}},
    };
    for (const Case& c : cases) {
        if (c.atCreation) {
            DXGI_SWAP_CHAIN_DESC d{};
            // The refresh rate is 60/1, with scanline ordering and scaling left at zero.
            d.BufferDesc = {c.width, c.height, {60, 1}, DXGI_FORMAT_B8G8R8A8_UNORM, 0, 0};
            d.SampleDesc = {1, 0};
            d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
            d.BufferCount = 2;
            d.OutputWindow = window;
            d.Windowed = FALSE;
            ASSERT_EQ(factory->CreateSwapChain(device, &d, &chain), S_OK) << c.name;
        } else {
            ASSERT_EQ(MakeChain(false, c.width, c.height), S_OK) << c.name;
            EXPECT_EQ(chain->SetFullscreenState(TRUE, nullptr), S_OK) << c.name;
        }
        DXGI_SWAP_CHAIN_DESC got{};
        ASSERT_EQ(chain->GetDesc(&got), S_OK);
        EXPECT_FALSE(got.Windowed) << c.name;
        EXPECT_EQ(current(), c.mode) << c.name;
        // The window covers the display, borderless.
        EXPECT_EQ(windowRect(), (std::vector<LONG>{0, 0, static_cast<LONG>(c.mode.first), static_cast<LONG>(c.mode.second)}))
            << c.name;
        EXPECT_NE(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_POPUP, 0u) << c.name;
        ASSERT_EQ(chain->Present(0, 0), S_OK) << c.name << GlLog();
        int w = 0, h = 0;
        PresentedWindowPixels(window, &w, &h);
        // The presented width follows the display mode rather than the buffer. The 100x70 case
        // therefore presents 1280 pixels wide.
        EXPECT_EQ(w, static_cast<int>(c.mode.first)) << c.name;
        EXPECT_EQ(chain->SetFullscreenState(TRUE, nullptr), S_OK) << c.name;  // already there
        if (c.atCreation) {
            // Released in full screen, the chain gives the display and the window back.
            chain.Reset();
        } else {
            EXPECT_EQ(chain->SetFullscreenState(FALSE, nullptr), S_OK) << c.name;
            ASSERT_EQ(chain->GetDesc(&got), S_OK);
            EXPECT_TRUE(got.Windowed) << c.name;
        }
        // Either way out, releasing the chain or leaving full screen, restores 1280x720 and the
        // saved window rectangle.
        EXPECT_EQ(current(), (std::pair<DWORD, DWORD>{1280, 720})) << c.name;
        EXPECT_EQ(windowRect(), before) << c.name;
        chain.Reset();
    }
    // On the output the caller names; a removed device answers so.
    ASSERT_EQ(MakeChain(true, 640, 480), S_OK);
    Ref<IDXGIOutput> output;
    ASSERT_EQ(chain->GetContainingOutput(&output), S_OK);
    // Naming the chain's own containing output takes that display at the buffer's 640x480.
    EXPECT_EQ(chain->SetFullscreenState(TRUE, output), S_OK);
    EXPECT_EQ(current(), (std::pair<DWORD, DWORD>{640, 480}));
    SetD3D11PresentRemovedForTesting(true);
    EXPECT_EQ(chain->Present(0, 0), DXGI_ERROR_DEVICE_REMOVED);
    // Once removal is reported, leaving full screen also fails. Releasing the chain and output
    // still returns the display to 1280x720.
    EXPECT_EQ(chain->SetFullscreenState(FALSE, nullptr), DXGI_ERROR_DEVICE_REMOVED);
    chain.Reset();
    output.Reset();
    EXPECT_EQ(current(), (std::pair<DWORD, DWORD>{1280, 720}));
    SetDisplaysForTesting({});
}

TEST_F(D3D11SwapChain, AfterDeviceRemovalEveryPresentAnswersIt) {
    ASSERT_EQ(MakeChain(false), S_OK);
    ASSERT_EQ(chain->Present(0, 0), S_OK);
    SetD3D11PresentRemovedForTesting(true);
    EXPECT_EQ(chain->Present(0, 0), DXGI_ERROR_DEVICE_REMOVED);
    // Clearing the hook does not bring the chain back. Removal sticks, so both later Present and
    // ResizeBuffers answer DXGI_ERROR_DEVICE_REMOVED.
    SetD3D11PresentRemovedForTesting(false);
    EXPECT_EQ(chain->Present(0, 0), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(chain->ResizeBuffers(0, 10, 10, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_DEVICE_REMOVED);
}

TEST_F(D3D11SwapChain, BadChainArgumentsAreRefused) {
    // Width, height and BufferUsage stay zero throughout. Each refusal below changes one thing: a
    // null window, zero buffers, a block-compressed format, the factory passed as the device, or a
    // null description.
    DXGI_SWAP_CHAIN_DESC d{};
    d.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    d.SampleDesc = {1, 0};
    d.BufferCount = 2;
    d.OutputWindow = nullptr;
    EXPECT_EQ(factory->CreateSwapChain(device, &d, &chain), E_INVALIDARG);
    d.OutputWindow = window;
    d.BufferCount = 0;
    EXPECT_EQ(factory->CreateSwapChain(device, &d, &chain), E_INVALIDARG);
    d.BufferCount = 2;
    d.BufferDesc.Format = DXGI_FORMAT_BC1_UNORM;
    EXPECT_EQ(factory->CreateSwapChain(device, &d, &chain), E_INVALIDARG);
    EXPECT_EQ(factory->CreateSwapChain(factory, &d, &chain), E_INVALIDARG);
    EXPECT_EQ(factory->CreateSwapChain(device, nullptr, &chain), E_INVALIDARG);
    EXPECT_EQ(chain.p, nullptr);
    // Zero sizes take the client area's.
    d.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    ASSERT_EQ(factory->CreateSwapChain(device, &d, &chain), S_OK);
    DXGI_SWAP_CHAIN_DESC got{};
    ASSERT_EQ(chain->GetDesc(&got), S_OK);
    // These are the client size of the 64x48 window made in SetUp.
    EXPECT_EQ(got.BufferDesc.Width, 64u);
    EXPECT_EQ(got.BufferDesc.Height, 48u);
}

TEST_F(D3D11SwapChain, OutOfMemoryAtTheChainOrItsBackBufferLeavesNothing) {
    for (int nth = 1; nth <= 2; ++nth) {
        // With the hook armed at 1 and then at 2, creation fails with E_OUTOFMEMORY and leaves no
        // chain. The live count stays at the three objects from SetUp.
        SetD3D11OutOfMemoryAtForTesting(nth);
        EXPECT_EQ(MakeChain(true), E_OUTOFMEMORY) << nth;
        EXPECT_EQ(chain.p, nullptr);
        EXPECT_EQ(D3D11LiveObjectsForTesting(), 3);  // the factory, the device, its context
    }
}

}  // namespace
}  // namespace d3d11_test
