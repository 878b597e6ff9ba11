// The call wrappers: each counted create and release moves its own count and
// no other, a failed create none; the _ASync forms run on the main thread
// or refuse; the multisample adjustment.
#include <functional>
#include <thread>

#include "d3d11_fixture.h"
#include "host/gl/gl_fixture.h"
#include "loading_thread_job.h"
#include "vudav/base/async_load.h"
#include "vudav/base/thread.h"
#include "vudav/device_common/device_common.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using gl_test::Descriptor;
using gl_test::Sig;

// Vertex source for vsCode: its single `position` input is declared in SetUp as signature slot 0
// with 2 components and semantic POSITION, which the input-layout case matches with a two-float
// POSITION element.
constexpr const char* kVertexBody = R"(
in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
// Pixel source for psCode: it writes constant white to `color`, bound in SetUp to slot 0 with 4
// components as SV_Target.
constexpr const char* kPixelBody = R"(
out vec4 color;
void main() { color = vec4(1.0); }
)";

// Fixture for the wrapper tests: every test starts with the device set up and with vsCode and
// psCode built from the two bodies above.
class D3D11Wrappers : public D3D11BackendTest {
protected:
    void SetUp() override {
        D3D11BackendTest::SetUp();
        // An ASSERT in SetUp ends the test before its body, so no case runs against a device that
        // failed to come up.
        ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
        vsCode = Descriptor(host::gl::ShaderStage::Vertex, "vs", kVertexBody, {Sig(0, 2, "position", "POSITION")});
        psCode = Descriptor(host::gl::ShaderStage::Pixel, "ps", kPixelBody, {}, {Sig(0, 4, "color", "SV_Target")});
    }

public:
    // Makes an 8x8 texture with one mip and one array slice through the counted create, so it
    // moves the 2-D texture count. The result is EXPECTed rather than ASSERTed because this
    // function returns a value; on failure the caller gets whatever the create left in `t`, which
    // starts as null.
    host::ID3D11Texture2D* Texture(host::UINT bind) {
        host::D3D11_TEXTURE2D_DESC d{};
        d.Width = 8;
        d.Height = 8;
        d.MipLevels = 1;
        d.ArraySize = 1;
        // A depth-stencil binding needs a depth format, so D24S8 is used for it and RGBA8 for
        // every other binding.
        d.Format = bind == host::D3D11_BIND_DEPTH_STENCIL ? host::DXGI_FORMAT_D24_UNORM_S8_UINT
                                                          : host::DXGI_FORMAT_R8G8B8A8_UNORM;
        d.SampleDesc = {1, 0};
        d.BindFlags = bind;
        host::ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(D3D11_CreateTexture2D(&d, nullptr, &t), host::S_OK);
        return t;
    }
    // Bytecode filled in SetUp; the input-layout and shader cases, and the geometry-shader
    // refusal, read it.
    std::vector<std::uint8_t> vsCode, psCode;
};

// One row of the sweep: `name` labels failures, and `kind` is the index into
// D3D11_OBJECT_COUNTS::Count that this object's create and release must move.
struct Counted {
    const char* name;
    int kind;
    // Makes one object through the wrappers (null on failure).
    std::function<host::IUnknown*(D3D11Wrappers&)> make;
    // Releases it through the counted release wrapper.
    std::function<host::ULONG(host::IUnknown*)> release;
};

// Adapts a typed counted release to the table's IUnknown* signature by static_cast, so the object
// passed in must come from the same row's `make`.
template <typename I>
std::function<host::ULONG(host::IUnknown*)> Releaser(host::ULONG (*release)(I*)) {
    return [release](host::IUnknown* o) { return release(static_cast<I*>(o)); };
}
// Same adapter for the _ASync release: it passes 0 as the trailing int and casts the int result to
// ULONG, so the sweep can compare it with 1u.
template <typename I>
std::function<host::ULONG(host::IUnknown*)> ReleaserASync(int (*release)(I*, int)) {
    return [release](host::IUnknown* o) { return static_cast<host::ULONG>(release(static_cast<I*>(o), 0)); };
}

// Built once on first call and kept for the process. Each row pairs a plain or _ASync create with
// a plain or _ASync release, so both forms are counted. _ASync calls here pass 0 as their last
// argument.
const std::vector<Counted>& CountedCases() {
    static const std::vector<Counted> cases = {
        {"buffer", D3D11_OBJECT_BUFFER,
         [](D3D11Wrappers&) -> host::IUnknown* {
             host::D3D11_BUFFER_DESC d{64, host::D3D11_USAGE_DEFAULT, host::D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
             host::ID3D11Buffer* b = nullptr;
             D3D11_CreateBuffer(&d, nullptr, &b);
             return b;
         },
         Releaser(&D3D11_ReleaseBuffer)},
        {"buffer, async form", D3D11_OBJECT_BUFFER,
         [](D3D11Wrappers&) -> host::IUnknown* {
             host::D3D11_BUFFER_DESC d{64, host::D3D11_USAGE_DEFAULT, host::D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
             host::ID3D11Buffer* b = nullptr;
             D3D11_CreateBuffer_ASync(&d, nullptr, &b, 0);
             return b;
         },
         ReleaserASync(&D3D11_ReleaseBuffer_ASync)},
        {"2-D texture", D3D11_OBJECT_TEXTURE2D,
         [](D3D11Wrappers& t) -> host::IUnknown* { return t.Texture(host::D3D11_BIND_SHADER_RESOURCE); },
         Releaser(&D3D11_ReleaseTexture2D)},
        {"3-D texture", D3D11_OBJECT_TEXTURE3D,
         [](D3D11Wrappers&) -> host::IUnknown* {
             host::D3D11_TEXTURE3D_DESC d{4, 4, 4, 1, host::DXGI_FORMAT_R8G8B8A8_UNORM, host::D3D11_USAGE_DEFAULT,
                                          host::D3D11_BIND_SHADER_RESOURCE, 0, 0};
             host::ID3D11Texture3D* t = nullptr;
             D3D11_CreateTexture3D_ASync(&d, nullptr, &t, 0);
             return t;
         },
         Releaser(&D3D11_ReleaseTexture3D)},
        {"shader-resource view", D3D11_OBJECT_SHADER_RESOURCE_VIEW,
         [](D3D11Wrappers& t) -> host::IUnknown* {
             host::ID3D11Texture2D* tex = t.Texture(host::D3D11_BIND_SHADER_RESOURCE);
             host::ID3D11ShaderResourceView* v = nullptr;
             // The view holds its own reference to the texture, so the texture is released at once
             // through the counted wrapper. Its count goes +1 in Texture and -1 here, leaving only
             // the view's kind moved; keeping it would make ExpectMoved see a stray 2-D texture.
             D3D11_CreateShaderResourceView(tex, nullptr, &v);
             D3D11_ReleaseTexture2D(tex);
             return v;
         },
         Releaser(&D3D11_ReleaseShaderResourceView)},
        {"render-target view", D3D11_OBJECT_RENDER_TARGET_VIEW,
         [](D3D11Wrappers& t) -> host::IUnknown* {
             host::ID3D11Texture2D* tex = t.Texture(host::D3D11_BIND_RENDER_TARGET);
             host::ID3D11RenderTargetView* v = nullptr;
             D3D11_CreateRenderTargetView_ASync(tex, nullptr, &v, 0);
             D3D11_ReleaseTexture2D(tex);
             return v;
         },
         Releaser(&D3D11_ReleaseRenderTargetView)},
        {"depth-stencil view", D3D11_OBJECT_DEPTH_STENCIL_VIEW,
         [](D3D11Wrappers& t) -> host::IUnknown* {
             host::ID3D11Texture2D* tex = t.Texture(host::D3D11_BIND_DEPTH_STENCIL);
             host::ID3D11DepthStencilView* v = nullptr;
             D3D11_CreateDepthStencilView(tex, nullptr, &v);
             D3D11_ReleaseTexture2D(tex);
             return v;
         },
         Releaser(&D3D11_ReleaseDepthStencilView)},
        {"input layout", D3D11_OBJECT_INPUT_LAYOUT,
         [](D3D11Wrappers& t) -> host::IUnknown* {
             const host::D3D11_INPUT_ELEMENT_DESC e[] = {
                 {"POSITION", 0, host::DXGI_FORMAT_R32G32_FLOAT, 0, 0, 0, 0}};
             host::ID3D11InputLayout* l = nullptr;
             // The layout is checked against vsCode's input signature, so the element must name
             // POSITION with two components.
             D3D11_CreateInputLayout(e, 1, t.vsCode.data(), t.vsCode.size(), &l);
             return l;
         },
         Releaser(&D3D11_ReleaseInputLayout)},
        {"vertex shader", D3D11_OBJECT_VERTEX_SHADER,
         [](D3D11Wrappers& t) -> host::IUnknown* {
             host::ID3D11VertexShader* s = nullptr;
             D3D11_CreateVertexShader(t.vsCode.data(), t.vsCode.size(), nullptr, &s);
             return s;
         },
         ReleaserASync(&D3D11_ReleaseVertexShader_ASync)},
        {"pixel shader", D3D11_OBJECT_PIXEL_SHADER,
         [](D3D11Wrappers& t) -> host::IUnknown* {
             host::ID3D11PixelShader* s = nullptr;
             D3D11_CreatePixelShader_ASync(t.psCode.data(), t.psCode.size(), nullptr, &s, 0);
             return s;
         },
         Releaser(&D3D11_ReleasePixelShader)},
        {"blend state", D3D11_OBJECT_BLEND_STATE,
         [](D3D11Wrappers&) -> host::IUnknown* {
             host::D3D11_BLEND_DESC d{};
             // Blending is off for the first render target, with source ONE, destination ZERO and
             // ADD, so the state is a plain overwrite.
             d.RenderTarget[0] = {0, host::D3D11_BLEND_ONE, host::D3D11_BLEND_ZERO, host::D3D11_BLEND_OP_ADD,
                                  host::D3D11_BLEND_ONE, host::D3D11_BLEND_ZERO, host::D3D11_BLEND_OP_ADD, 0xF};
             host::ID3D11BlendState* s = nullptr;
             D3D11_CreateBlendState(&d, &s);
             return s;
         },
         Releaser(&D3D11_ReleaseBlendState)},
        {"depth-stencil state", D3D11_OBJECT_DEPTH_STENCIL_STATE,
         [](D3D11Wrappers&) -> host::IUnknown* {
             host::D3D11_DEPTH_STENCIL_DESC d{};
             d.DepthFunc = host::D3D11_COMPARISON_LESS;
             host::ID3D11DepthStencilState* s = nullptr;
             D3D11_CreateDepthStencilState(&d, &s);
             return s;
         },
         Releaser(&D3D11_ReleaseDepthStencilState)},
        {"rasterizer state", D3D11_OBJECT_RASTERIZER_STATE,
         [](D3D11Wrappers&) -> host::IUnknown* {
             host::D3D11_RASTERIZER_DESC d{};
             d.FillMode = host::D3D11_FILL_SOLID;
             d.CullMode = host::D3D11_CULL_NONE;
             host::ID3D11RasterizerState* s = nullptr;
             D3D11_CreateRasterizerState(&d, &s);
             return s;
         },
         Releaser(&D3D11_ReleaseRasterizerState)},
        {"sampler state", D3D11_OBJECT_SAMPLER_STATE,
         [](D3D11Wrappers&) -> host::IUnknown* {
             host::D3D11_SAMPLER_DESC d{};
             d.AddressU = d.AddressV = d.AddressW = host::D3D11_TEXTURE_ADDRESS_CLAMP;
             // A zero-initialized MaxLOD would limit sampling to the top mip, so a large value is
             // set.
             d.MaxLOD = 1000.0f;
             host::ID3D11SamplerState* s = nullptr;
             D3D11_CreateSamplerState(&d, &s);
             return s;
         },
         Releaser(&D3D11_ReleaseSamplerState)},
    };
    return cases;
}

// Returns a copy of the global counts, so later creates and releases don't change a snapshot
// already taken.
D3D11_OBJECT_COUNTS Snapshot() { return D3D11ObjectCounts; }

// Every count of `after` equals `before` except `kind`, which moved by `delta`.
void ExpectMoved(const D3D11_OBJECT_COUNTS& before, const D3D11_OBJECT_COUNTS& after, int kind, int delta,
                 const char* what) {
    // Checks every kind. For example, after a buffer create with delta 1, the buffer slot must
    // differ by exactly 1 and every other slot by 0, which catches a create that moves the wrong
    // kind.
    for (int i = 0; i < D3D11_OBJECT_KIND_COUNT; ++i)
        EXPECT_EQ(after.Count[i] - before.Count[i], i == kind ? delta : 0) << what << ", kind " << i;
}

// For each row: make moves only its kind by +1, the counted release brings it back, and the last
// release moves nothing. Example: a count of 5 goes to 6, then to 5, and stays 5.
TEST_F(D3D11Wrappers, EachCreateAndReleaseMovesItsOwnCountOnly) {
    for (const Counted& c : CountedCases()) {
        const D3D11_OBJECT_COUNTS before = Snapshot();
        host::IUnknown* object = c.make(*this);
        ASSERT_NE(object, nullptr) << c.name;
        ExpectMoved(before, Snapshot(), c.kind, 1, c.name);
        // A reference held elsewhere keeps the object; the count still goes.
        object->AddRef();
        EXPECT_EQ(c.release(object), 1u) << c.name;
        ExpectMoved(before, Snapshot(), c.kind, 0, c.name);
        // The final release goes around the counted wrapper; a second decrement here would leave
        // the kind at -1.
        EXPECT_EQ(ReleaseComInterface(object), 0u) << c.name;
        ExpectMoved(before, Snapshot(), c.kind, 0, c.name);
    }
}

// Four failing paths are checked: a zero buffer description, bytecode not made by Descriptor, a
// geometry shader in either form, and a simulated out-of-memory. The loop at the end requires
// every kind to be unchanged after all of them.
TEST_F(D3D11Wrappers, AFailedCreateLeavesItsCountAndAnswersTheMethodsCode) {
    const D3D11_OBJECT_COUNTS before = Snapshot();
    // An all-zero description has ByteWidth 0; any negative HRESULT counts as refusal.
    host::D3D11_BUFFER_DESC zero{};
    host::ID3D11Buffer* buffer = nullptr;
    EXPECT_LT(D3D11_CreateBuffer(&zero, nullptr, &buffer), 0);
    // Sixteen bytes that Descriptor did not produce: the wrapper must answer E_INVALIDARG itself,
    // not just some failure.
    const std::uint8_t foreign[16] = {1, 2, 3};
    host::ID3D11PixelShader* ps = nullptr;
    EXPECT_EQ(D3D11_CreatePixelShader(foreign, sizeof foreign, nullptr, &ps), host::E_INVALIDARG);
    // The drawing service has no geometry stage: always refused.
    host::ID3D11GeometryShader* gs = nullptr;
    EXPECT_LT(D3D11_CreateGeometryShader(psCode.data(), psCode.size(), nullptr, &gs), 0);
    EXPECT_LT(D3D11_CreateGeometryShader_ASync(psCode.data(), psCode.size(), nullptr, &gs, 0), 0);
    // Arms the host's simulated out-of-memory. The texture create below, whose description is
    // otherwise valid, must then return E_OUTOFMEMORY unchanged.
    host::SetD3D11OutOfMemoryAtForTesting(1);
    host::D3D11_TEXTURE2D_DESC d{8, 8, 1, 1, host::DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, host::D3D11_USAGE_DEFAULT,
                                 host::D3D11_BIND_SHADER_RESOURCE, 0, 0};
    host::ID3D11Texture2D* texture = nullptr;
    EXPECT_EQ(D3D11_CreateTexture2D(&d, nullptr, &texture), host::E_OUTOFMEMORY);
    for (int i = 0; i < D3D11_OBJECT_KIND_COUNT; ++i) EXPECT_EQ(D3D11ObjectCounts.Count[i], before.Count[i]) << i;
}

TEST_F(D3D11Wrappers, PlainCallsReachTheContextAndDeviceUnchanged) {
    // Tracing is turned on and the trace is taken once to discard earlier entries, so the check
    // below sees only these three calls.
    host::SetD3D11TraceForTesting(true);
    host::TakeD3D11TraceForTesting();
    D3D11_Draw(6, 0);
    // The negative base vertex must reach the context as the signed -2.
    D3D11_DrawIndexed(12, 3, -2);
    host::UINT support = 0;
    EXPECT_EQ(D3D11_CheckFormatSupport(host::DXGI_FORMAT_R8G8B8A8_UNORM, &support), host::S_OK);
    // RGBA8 must report 2-D texture support through the out parameter, not just S_OK.
    EXPECT_NE(support & host::D3D11_FORMAT_SUPPORT_TEXTURE2D, 0u);
    const auto trace = host::TakeD3D11TraceForTesting();
    EXPECT_TRUE(HasRun(trace, {"ID3D11DeviceContext::Draw 6 0", "ID3D11DeviceContext::DrawIndexed 12 3 -2",
                               "ID3D11Device::CheckFormatSupport 28"}))
        << Joined(trace);
}

// ---- the main thread ----

class D3D11WrappersASync : public D3D11Wrappers {
protected:
    // The current thread is registered as the library's main thread before two loading threads
    // start. TearDown stops the threads before ending the async load, the reverse order.
    void SetUp() override {
        D3D11Wrappers::SetUp();
        ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
        ASSERT_EQ(CreateASyncLoadThreads(2), 0);
    }
    void TearDown() override {
        EndASyncLoadThreads();
        EndASyncLoad();
        D3D11Wrappers::TearDown();
    }
};

// Shared through g_job between the test thread and the loading thread that runs RunMapJob, hence
// the atomics. `result` starts at 1 so an untouched value never equals S_OK.
struct MapJob {
    host::ID3D11Buffer* buffer;
    std::atomic<int> result{1};
    std::atomic<bool> done{false};
    std::atomic<bool> releasedOnMain{false};
};
// Global because the job callback receives only an ASYNC_LOAD_JOB*. It must point at a live MapJob
// while the job runs and is cleared after.
MapJob* g_job = nullptr;

int RunMapJob(ASYNC_LOAD_JOB*) {
    host::D3D11_MAPPED_SUBRESOURCE mapped{};
    // Called from a loading thread with flag 1; the test expects S_OK. The byte is written only if
    // the map produced memory, then the buffer is unmapped the same way.
    g_job->result = D3D11_Map_ASync(g_job->buffer, 0, host::D3D11_MAP_WRITE_DISCARD, 0, &mapped, 1);
    if (mapped.pData) static_cast<std::uint8_t*>(mapped.pData)[0] = 7;
    D3D11_Unmap_ASync(g_job->buffer, 0, 1);
    // Set last, after `result` is stored, so a waiter that sees `done` also sees the result.
    g_job->done = true;
    return 0;
}

TEST_F(D3D11WrappersASync, ALoadingThreadsCallRunsOnTheMainThread) {
    // A WRITE_DISCARD map requires dynamic usage with CPU write access.
    host::D3D11_BUFFER_DESC d{64, host::D3D11_USAGE_DYNAMIC, host::D3D11_BIND_VERTEX_BUFFER,
                              host::D3D11_CPU_ACCESS_WRITE, 0, 0};
    MapJob job;
    ASSERT_EQ(D3D11_CreateBuffer(&d, nullptr, &job.buffer), host::S_OK);
    g_job = &job;
    host::SetD3D11TraceForTesting(true);
    host::TakeD3D11TraceForTesting();
    // Runs RunMapJob and waits until `done` is true. ASSERT_NO_FATAL_FAILURE stops the test if the
    // helper failed fatally.
    ASSERT_NO_FATAL_FAILURE(RunJobServingMainThread(RunMapJob, [&job] { return job.done.load(); }));
    ASSERT_TRUE(job.done.load());
    EXPECT_EQ(job.result.load(), host::S_OK);
    const auto trace = host::TakeD3D11TraceForTesting();
    EXPECT_TRUE(HasRun(trace, {"ID3D11DeviceContext::Map 0 4", "ID3D11DeviceContext::Unmap 0"})) << Joined(trace);
    D3D11_ReleaseBuffer(job.buffer);
    // Cleared because `job` lives on this test's stack.
    g_job = nullptr;
}

// A plain std::thread is neither the registered main thread nor a loading thread. Each _ASync call
// with flag 1 must answer -1, leave `texture` null, and reach no device or context call.
TEST_F(D3D11WrappersASync, AnotherThreadWithTheFlagGetsMinusOneAndNoDeviceCall) {
    host::SetD3D11TraceForTesting(true);
    host::TakeD3D11TraceForTesting();
    const D3D11_OBJECT_COUNTS before = Snapshot();
    int draw = 0, create = 0, release = 0, adjust = 0;
    host::ID3D11Texture2D* texture = nullptr;
    std::thread other([&] {
        draw = D3D11_ClearRenderTargetView_ASync(D3D11OutputWindows[0].BackBufferRTV, nullptr, 1);
        host::D3D11_TEXTURE2D_DESC d{};
        create = D3D11_CreateTexture2D_ASync(&d, nullptr, &texture, 1);
        // The back buffer passed here must survive the refused release; the unchanged counts below
        // cover that.
        release = D3D11_ReleaseTexture2D_ASync(D3D11OutputWindows[0].BackBuffer, 1);
        host::UINT count = 4, quality = 0;
        adjust = D3D11_AdjustMultisampleSettings_ASync(host::DXGI_FORMAT_R8G8B8A8_UNORM, &count, &quality, 0, 1);
    });
    other.join();
    EXPECT_EQ(draw, -1);
    EXPECT_EQ(create, -1);
    EXPECT_EQ(release, -1);
    EXPECT_EQ(adjust, -1);
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(host::TakeD3D11TraceForTesting().empty());
    // With delta 0, the kind argument is irrelevant: every kind must be unchanged.
    ExpectMoved(before, Snapshot(), 0, 0, "refused requests");
}

// ---- multisampling ----

TEST_F(D3D11Wrappers, MultisampleSettingsFollowWhatBothFormatsOffer) {
    struct Case {
        const char* name;
        host::UINT count, quality;
        int strict;
        unsigned refusedFormat;  // a format the facade refuses (0: none)
        int result;
        host::UINT countAfter, qualityAfter;
    };
    const Case cases[] = {
        {"one sample: no device call", 1, 5, 0, 0, 0, 1, 0},
        {"a colour format no count works for ends at one", 8, 3, 0, host::DXGI_FORMAT_R8G8B8A8_UNORM, 0, 1, 0},
        {"strict keeps the count and fails", 8, 3, 1, host::DXGI_FORMAT_R8G8B8A8_UNORM, -1, 8, 0},
        {"the depth format decides too", 4, 3, 0, host::DXGI_FORMAT_D16_UNORM, 0, 1, 0},
        {"an offered count stays, the quality clamped", 4, 100, 0, 0, 0, 4, 0},
        {"a count not offered steps down to one that is", 5, 0, 0, 0, 0, 4, 0},
    };
    for (const Case& c : cases) {
        // Set on every case, so a refusal left by the previous case is cleared when refusedFormat
        // is 0.
        host::SetD3D11FormatRefusedForTesting(c.refusedFormat, 0);
        host::SetD3D11TraceForTesting(true);
        host::TakeD3D11TraceForTesting();
        host::UINT count = c.count, quality = c.quality;
        // Traced examples: 8 samples with RGBA8 refused and non-strict gives 0 with 1/0; the same
        // in strict mode gives -1, keeps 8 and sets quality to 0; 4/100 keeps 4 and clamps quality
        // to 0; 5 steps down to 4.
        EXPECT_EQ(D3D11_AdjustMultisampleSettings(host::DXGI_FORMAT_R8G8B8A8_UNORM, &count, &quality, c.strict),
                  c.result)
            << c.name;
        EXPECT_EQ(count, c.countAfter) << c.name;
        EXPECT_EQ(quality, c.qualityAfter) << c.name;
        const auto trace = host::TakeD3D11TraceForTesting();
        // Only the one-sample case must skip the device entirely; the other cases query format
        // support.
        if (c.count == 1) {
            EXPECT_TRUE(trace.empty()) << c.name;
        }
    }
}

}  // namespace
}  // namespace d3d11_backend_test
