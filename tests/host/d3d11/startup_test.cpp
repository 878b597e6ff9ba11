// Modules, factories, adapters, outputs and device creation, with every
// start-up fallback the hooks drive.
#include "d3d11_fixture.h"

namespace d3d11_test {
namespace {

class D3D11Startup : public D3D11Test {};

TEST_F(D3D11Startup, TheModulesExportTheEntriesAndWithheldOnesAreMissing) {
    // Each factory entry is found before it is withheld and is missing afterwards. Withholding the
    // whole d3d11.dll makes LoadLibraryA itself return null.
    EXPECT_NE(Entry<CreateDeviceFn>("d3d11.dll", "D3D11CreateDevice"), nullptr);
    for (const char* name : {"CreateDXGIFactory", "CreateDXGIFactory1", "CreateDXGIFactory2"}) {
        EXPECT_NE(Entry<CreateFactoryFn>("dxgi.dll", name), nullptr) << name;
        WithholdExport("dxgi.dll", name);
        EXPECT_EQ(Entry<CreateFactoryFn>("dxgi.dll", name), nullptr) << name;
    }
    WithholdModule("d3d11.dll");
    EXPECT_EQ(LoadLibraryA("d3d11.dll"), nullptr);
}

// Which factory interfaces each entry's object answers.
TEST_F(D3D11Startup, EachFactoryVersionAnswersItsInterfaces) {
    // Each row picks which creation entry runs (version 0, 1 or 2) and sets the later-interface
    // hook (hidden). The flags f1, f2 and f6 say whether QueryInterface for IDXGIFactory1, 2 and 6
    // should succeed.
    struct Case {
        int version;
        bool hidden;
        bool f1, f2, f6;
    };
    // Version 1 answers IDXGIFactory1 and 6 but not 2. The last row shows that hiding later
    // interfaces takes only IDXGIFactory6 away from a version-2 factory, while 1 and 2 still
    // answer.
    const Case cases[] = {
        {0, false, false, false, false}, {1, false, true, false, true}, {2, false, true, true, true},
        {2, true, true, true, false},
    };
    for (const Case& c : cases) {
        SetDxgiLaterInterfacesHiddenForTesting(c.hidden);
        Ref<IDXGIFactory> factory;
        // hr starts at E_FAIL, so a version that matches no branch fails the assert that follows.
        HRESULT hr = E_FAIL;
        void** out = reinterpret_cast<void**>(&factory);
        if (c.version == 0) hr = CreateDXGIFactory(IID_IDXGIFactory, out);
        if (c.version == 1) hr = CreateDXGIFactory1(IID_IDXGIFactory1, out);
        if (c.version == 2) hr = CreateDXGIFactory2(0, IID_IDXGIFactory2, out);
        ASSERT_EQ(hr, S_OK) << c.version;
        for (auto [iid, expected] : {std::pair{IID_IDXGIFactory1, c.f1}, std::pair{IID_IDXGIFactory2, c.f2},
                                     std::pair{IID_IDXGIFactory6, c.f6}}) {
            Ref<IDXGIFactory> other;
            EXPECT_EQ(factory->QueryInterface(iid, reinterpret_cast<void**>(&other)), expected ? S_OK : E_NOINTERFACE)
                << c.version;
            if (expected) {
                // A successful query hands back the same object pointer, not a separate wrapper.
                EXPECT_EQ(other.p, factory.p);
            }
        }
    }
    // With the failing hook set for version 2, CreateDXGIFactory2 returns E_FAIL. It also writes
    // null over the out pointer, which was seeded non-null to prove that write happens.
    SetDxgiFactoryVersionFailingForTesting(2);
    void* f = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory2, &f), E_FAIL);
    EXPECT_EQ(f, nullptr);
}

TEST_F(D3D11Startup, ReferenceCountsAreComs) {
    Ref<IDXGIFactory> factory;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
    // The factory starts with one reference, so AddRef answers 2 and Release answers 1.
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    void* none = reinterpret_cast<void*>(1);
    // An interface the factory does not have gives E_NOINTERFACE and nulls the seeded out pointer.
    EXPECT_EQ(factory->QueryInterface(IID_ID3D11Device, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // While the test holds the factory, the live-object counter queried with 0 reports one object.
    EXPECT_EQ(D3D11LiveObjectsForTesting(0), 1);
}

TEST_F(D3D11Startup, OneAdapterNamedAfterTheRendererWithTheDisplaysAsOutputs) {
    DisplayDescription a{}, b{};
    a.bounds = {0, 0, 1920, 1080};
    a.usable = a.bounds;
    // The second display sits to the right of the first, from x 1920 to 3200, and is 1024 high.
    // Each usable area equals its bounds.
    b.bounds = {1920, 0, 3200, 1024};
    b.usable = b.bounds;
    SetDisplaysForTesting({a, b});
    Ref<IDXGIFactory> factory;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
    // Both enumerations must yield adapter 0, and there is only one adapter, because index 1
    // answers DXGI_ERROR_NOT_FOUND.
    for (bool byPreference : {false, true}) {
        Ref<IDXGIAdapter> adapter;
        if (byPreference) {
            ASSERT_EQ(factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter1,
                                                          reinterpret_cast<void**>(&adapter)),
                      S_OK);
        } else {
            ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK) << GlLog();
        }
        Ref<IDXGIAdapter> second;
        EXPECT_EQ(factory->EnumAdapters(1, &second), DXGI_ERROR_NOT_FOUND);
        DXGI_ADAPTER_DESC1 desc{};
        ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
        std::string name;
        // Description is a fixed WCHAR array. It is copied up to its first zero, and each
        // character is narrowed to char for comparison with the probe's name.
        for (WCHAR c : desc.base.Description) {
            if (!c) break;
            name += static_cast<char>(c);
        }
        // Asking what the renderer is makes no context: the adapter is the
        // probe's, and agrees with the context a device then makes.
        ASSERT_EQ(gl::Info(), nullptr);
        gl::RendererProbe probe;
        ASSERT_TRUE(gl::ProbeRenderer(&probe));
        EXPECT_EQ(name, probe.name);
        EXPECT_EQ((desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0, probe.software);
        // gl::Info is only non-null once a context exists. Its software flag must agree with what
        // the probe reported without one.
        ASSERT_EQ(gl::CreateContext(nullptr), gl::Status::Ok);
        EXPECT_EQ(probe.software, gl::Info()->software) << gl::Info()->renderer;
        Ref<IDXGIAdapter> withContext;
        ASSERT_EQ(factory->EnumAdapters(0, &withContext), S_OK);
        DXGI_ADAPTER_DESC made{};
        ASSERT_EQ(withContext->GetDesc(&made), S_OK);
        // Only the first character of the adapter description is checked against the context's
        // renderer string.
        EXPECT_EQ(made.Description[0], static_cast<WCHAR>(gl::Info()->renderer[0]));
        // The adapter from the context-time enumeration is released before the context is
        // destroyed. The output checks then use the first adapter with no context alive.
        withContext.Reset();
        gl::DestroyContext();
        const RECT expected[] = {a.bounds, b.bounds};
        // Outputs come in the order the displays were given, and each one is attached with a
        // working WaitForVBlank. Top coordinates are not compared.
        for (UINT i = 0; i < 2; ++i) {
            Ref<IDXGIOutput> output;
            ASSERT_EQ(adapter->EnumOutputs(i, &output), S_OK);
            DXGI_OUTPUT_DESC od{};
            ASSERT_EQ(output->GetDesc(&od), S_OK);
            EXPECT_EQ(od.DesktopCoordinates.left, expected[i].left);
            EXPECT_EQ(od.DesktopCoordinates.right, expected[i].right);
            EXPECT_EQ(od.DesktopCoordinates.bottom, expected[i].bottom);
            EXPECT_TRUE(od.AttachedToDesktop);
            EXPECT_EQ(output->WaitForVBlank(), S_OK);
        }
        Ref<IDXGIOutput> third;
        EXPECT_EQ(adapter->EnumOutputs(2, &third), DXGI_ERROR_NOT_FOUND);
    }
    // An empty list clears the displays set at the start of the test.
    SetDisplaysForTesting({});
}

TEST_F(D3D11Startup, FakeAdaptersShowTheirDisplaysInTheSameOrderForBothEnumerations) {
    std::vector<DisplayDescription> displays(3);
    for (int i = 0; i < 3; ++i) {
        // Display i spans x from i*800 to i*800+800, so the lefts are 0, 800 and 1600.
        displays[i].bounds = {i * 800, 0, i * 800 + 800, 600};
        displays[i].usable = displays[i].bounds;
    }
    SetDisplaysForTesting(displays);
    // Each adapter row gives a name, dedicated memory (256 << 20 bytes for the first), a software
    // flag and a list of display indices. The first adapter's {2, 0} yields lefts 1600 then 0, the
    // second's {1} yields 800, and the headless adapter has no outputs.
    SetDxgiAdaptersForTesting({{u"First adapter", 256u << 20, false, {2, 0}}, {u"Second adapter", 0, true, {1}},
                               {u"Headless adapter", 0, false, {}}});
    struct Output {
        std::u16string adapter;
        std::vector<LONG> lefts;
        bool software;
    };
    const Output expected[] = {{u"First adapter", {1600, 0}, false}, {u"Second adapter", {800}, true}, {u"Headless adapter", {}, false}};
    Ref<IDXGIFactory> factory;
    ASSERT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory2, reinterpret_cast<void**>(&factory)), S_OK);
    for (bool byPreference : {false, true}) {
        // i runs one past the three adapters, so index 3 checks DXGI_ERROR_NOT_FOUND and then
        // stops the loop.
        for (UINT i = 0; i <= 3; ++i) {
            Ref<IDXGIAdapter> adapter;
            const HRESULT hr = byPreference ? factory->EnumAdapterByGpuPreference(i, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                                                  IID_IDXGIAdapter, reinterpret_cast<void**>(&adapter))
                                            : factory->EnumAdapters(i, &adapter);
            if (i == 3) {
                EXPECT_EQ(hr, DXGI_ERROR_NOT_FOUND);
                break;
            }
            ASSERT_EQ(hr, S_OK) << i << GlLog();
            DXGI_ADAPTER_DESC1 desc{};
            ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
            EXPECT_EQ(std::u16string(desc.base.Description), expected[i].adapter);
            EXPECT_EQ((desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0, expected[i].software);
            EXPECT_EQ(desc.base.DedicatedVideoMemory, i == 0 ? SIZE_T{256} << 20 : 0u);
            std::vector<LONG> lefts;
            // Outputs are walked until the first answer other than S_OK, so the collected lefts
            // capture both the count and the order.
            for (UINT k = 0;; ++k) {
                Ref<IDXGIOutput> output;
                if (adapter->EnumOutputs(k, &output) != S_OK) break;
                DXGI_OUTPUT_DESC od{};
                ASSERT_EQ(output->GetDesc(&od), S_OK);
                lefts.push_back(od.DesktopCoordinates.left);
            }
            EXPECT_EQ(lefts, expected[i].lefts) << i;
        }
    }
    // A device made on any of them draws with the one context.
    Ref<IDXGIAdapter> second;
    // Adapter 1 is the software adapter with one display. D3D_DRIVER_TYPE_UNKNOWN is accepted here
    // because an adapter is named; BadDeviceArgumentsAreRefused shows it is refused without one.
    ASSERT_EQ(factory->EnumAdapters(1, &second), S_OK);
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    EXPECT_EQ(D3D11CreateDevice(second, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &device,
                                &level, &context),
              S_OK);
    SetDxgiAdaptersForTesting({});
    SetDisplaysForTesting({});
}

TEST_F(D3D11Startup, TheTraceHasEveryCallWithItsArguments) {
    // Every call is recorded until tracing is switched off, so the last Draw is absent from the
    // expected lines.
    SetD3D11TraceForTesting(true);
    MakeDeviceOrFail();
    D3D11_TEXTURE2D_DESC d = TextureDesc(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT,
                                         D3D11_BIND_RENDER_TARGET);
    Ref<ID3D11Texture2D> t;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &t), S_OK);
    Ref<ID3D11RenderTargetView> v;
    ASSERT_EQ(device->CreateRenderTargetView(t, nullptr, &v), S_OK);
    context->OMSetRenderTargets(1, &v.p, nullptr);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->PSSetShader(nullptr, nullptr, 0);
    context->Draw(6, 2);
    context->DrawIndexed(3, 1, -4);
    const D3D11_BOX box{1, 1, 0, 2, 2, 1};
    const std::uint32_t pixel = 0;
    context->UpdateSubresource(t, 0, &box, &pixel, 4, 0);
    SetD3D11TraceForTesting(false);
    context->Draw(6, 0);
    // Arguments print as plain numbers. For example, 87 and 32 are the header values of
    // DXGI_FORMAT_B8G8R8A8_UNORM and D3D11_BIND_RENDER_TARGET, and 5 is TRIANGLESTRIP. A null
    // shader prints null, and UpdateSubresource lists the subresource, the six box fields and both
    // pitches.
    const std::vector<std::string> expected = {
        "D3D11CreateDevice 1 2",
        "ID3D11Device::CreateTexture2D 8x4 1 1 87 1 0 32",
        "ID3D11Device::CreateRenderTargetView",
        "ID3D11DeviceContext::OMSetRenderTargets 1",
        "ID3D11DeviceContext::IASetPrimitiveTopology 5",
        "ID3D11DeviceContext::PSSetShader null",
        "ID3D11DeviceContext::Draw 6 2",
        "ID3D11DeviceContext::DrawIndexed 3 1 -4",
        "ID3D11DeviceContext::UpdateSubresource 0 1 1 0 2 2 1 4 0",
    };
    // Taking the trace returns the recorded lines and empties it, so a second take is empty.
    EXPECT_EQ(TakeD3D11TraceForTesting(), expected);
    EXPECT_TRUE(TakeD3D11TraceForTesting().empty());
}

TEST_F(D3D11Startup, LaterAdapterAndDeviceInterfacesCanBeWithheld) {
    // The same steps run with the later-interface hook off, then on.
    for (bool hidden : {false, true}) {
        SetDxgiLaterInterfacesHiddenForTesting(hidden);
        Ref<IDXGIFactory> factory;
        ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
        Ref<IDXGIAdapter> adapter;
        ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
        for (const IID& iid : {IID_IDXGIAdapter1, IID_IDXGIAdapter2, IID_IDXGIAdapter3, IID_IDXGIAdapter4}) {
            Ref<IDXGIAdapter> later;
            // When hidden, every adapter query from IDXGIAdapter1 to 4 fails with E_NOINTERFACE;
            // when shown, all of them succeed.
            EXPECT_EQ(adapter->QueryInterface(iid, reinterpret_cast<void**>(&later)), hidden ? E_NOINTERFACE : S_OK);
        }
        MakeDeviceOrFail();
        Ref<IDXGIDevice1> dxgi;
        // The device's IDXGIDevice1 follows the same hook, so SetMaximumFrameLatency is only tried
        // when that query answered.
        EXPECT_EQ(device->QueryInterface(IID_IDXGIDevice1, reinterpret_cast<void**>(&dxgi)),
                  hidden ? E_NOINTERFACE : S_OK);
        if (dxgi) {
            EXPECT_EQ(dxgi->SetMaximumFrameLatency(1), S_OK);
        }
        // All three references are dropped before the next pass makes a new device into the same
        // members.
        dxgi.Reset();
        context.Reset();
        device.Reset();
    }
}

TEST_F(D3D11Startup, TheDeviceComesAtLevel11WithItsImmediateContext) {
    MakeDeviceOrFail();
    // Creation reports 11_1 through its out parameter, and the device reports the same level.
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_1);
    EXPECT_EQ(device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_1);
    Ref<ID3D11DeviceContext> again;
    device->GetImmediateContext(&again);
    EXPECT_EQ(again.p, context.p);
    // The device and its immediate context are the only live objects.
    EXPECT_EQ(D3D11LiveObjectsForTesting(), 2);
}

TEST_F(D3D11Startup, DeviceCreationFailuresLeaveNothingBehind) {
    struct Case {
        const char* name;
        void (*hook)();
        HRESULT expected;
    };
    // The two GL-availability cases and the 10_1-only case all map to DXGI_ERROR_UNSUPPORTED. The
    // general failure maps to E_FAIL, and the out-of-memory hook armed with 1 maps to
    // E_OUTOFMEMORY.
    const Case cases[] = {
        {"failing", [] { SetD3D11CreateDeviceFailingForTesting(true); }, E_FAIL},
        {"10_1 only", [] { SetD3D11OnlyLevel10_1ForTesting(true); }, DXGI_ERROR_UNSUPPORTED},
        {"no GL", [] { SetGlAvailabilityForTesting(GlAvailabilityForTesting::NoGl); }, DXGI_ERROR_UNSUPPORTED},
        {"GL below 3.3", [] { SetGlAvailabilityForTesting(GlAvailabilityForTesting::Below33); }, DXGI_ERROR_UNSUPPORTED},
        {"out of memory", [] { SetD3D11OutOfMemoryAtForTesting(1); }, E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        // Both hook sets are reset before each case, so only that case's hook is active.
        ResetD3D11HooksForTesting();
        ResetGlHooksForTesting();
        c.hook();
        EXPECT_EQ(MakeDevice(), c.expected) << c.name;
        // After any of these failures, both out members stay null, no object is live and no GL
        // context remains.
        EXPECT_EQ(device.p, nullptr) << c.name;
        EXPECT_EQ(context.p, nullptr) << c.name;
        EXPECT_EQ(D3D11LiveObjectsForTesting(), 0) << c.name;
        EXPECT_FALSE(gl::HasContext()) << c.name;
    }
}

TEST_F(D3D11Startup, BadDeviceArgumentsAreRefused) {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
    // An SDK version of 99, which is not D3D11_SDK_VERSION, is refused.
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1, 99, &device, nullptr, nullptr),
              E_INVALIDARG);
    // An UNKNOWN driver type with no adapter is refused.
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels, 1, D3D11_SDK_VERSION, &device,
                                nullptr, nullptr),
              E_INVALIDARG);
    // An empty feature-level list is refused.
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 0, D3D11_SDK_VERSION, &device,
                                nullptr, nullptr),
              E_INVALIDARG);
    D3D_FEATURE_LEVEL got{};
    // With no device out pointer, creation only reports the level it would choose. It returns
    // S_FALSE and sets got to 11_0, the only level offered.
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1, D3D11_SDK_VERSION, nullptr,
                                &got, nullptr),
              S_FALSE);
    EXPECT_EQ(got, D3D_FEATURE_LEVEL_11_0);
}

}  // namespace
}  // namespace d3d11_test
