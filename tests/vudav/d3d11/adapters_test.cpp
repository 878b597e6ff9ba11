// The adapter list (once per run, at most 16 adapters of 32 outputs, in the
// order of the fetch the device uses too) and the choice of the adapter
// that shows the window.
#include "d3d11_fixture.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using Lines = std::vector<std::string>;

// Bounds and usable area are made equal, so the listed rectangle is the same whichever one is
// read.
host::DisplayDescription Display(int left, int top, int right, int bottom) {
    host::DisplayDescription d{};
    d.bounds = {left, top, right, bottom};
    d.usable = d.bounds;
    return d;
}

class D3D11Adapters : public D3D11BackendTest {};

TEST_F(D3D11Adapters, OneAdapterWithTwoMonitorsIsListedOnceAndNotAgainAtAReset) {
    host::SetDisplaysForTesting({Display(0, 0, 1920, 1080), Display(1920, 0, 3200, 1024)});
    // One adapter of 512 << 20 bytes drives displays 0 and 1, and the listing shows it as
    // VRAM:512MB.
    host::SetDxgiAdaptersForTesting({{u"Two Heads", 512ull << 20, false, {0, 1}}});
    LogLines log;
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    Graphics_D3D11_ReleaseDevice();
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    const Lines lines = log.Take();
    const Lines listing = {"IDXGIAdapter を列挙", "\tAdapter No.0 Desc:Two Heads  VRAM:512MB",
                           "\t\tOutput Device No.0 Name:\\\\.\\DISPLAY1 ( 0, 0 )-( 1920, 1080 )",
                           "\t\tOutput Device No.1 Name:\\\\.\\DISPLAY2 ( 1920, 0 )-( 3200, 1024 )"};
    EXPECT_TRUE(HasRun(lines, listing)) << Joined(lines);
    // The second setup, after a release, must not list again, so the heading appears exactly once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), listing[0]), 1);
    // The shared list still holds one adapter with two outputs after the reset.
    EXPECT_EQ(DxgiAdapterList.AdapterCount, 1);
    EXPECT_EQ(DxgiAdapterList.Adapters[0].OutputCount, 2);
}

TEST_F(D3D11Adapters, TheSeventeenthAdapterAndTheThirtyThirdOutputAreLeftOut) {
    std::vector<host::DisplayDescription> displays;
    std::vector<int> all;
    // Builds 34 displays side by side, each 100 wide, and the first adapter claims all of them,
    // past the 32-output limit.
    for (int i = 0; i < 34; ++i) {
        displays.push_back(Display(i * 100, 0, i * 100 + 100, 100));
        all.push_back(i);
    }
    host::SetDisplaysForTesting(displays);
    std::vector<host::FakeDxgiAdapter> adapters;
    adapters.push_back({u"Many Outputs", 0, false, all});
    // Adapters 1 to 16 make 17 in all, one past the 16-adapter limit, and each shows display 0
    // only.
    for (int i = 1; i < 17; ++i) adapters.push_back({u"Adapter " + host::Utf8ToUtf16(std::to_string(i)), 0, false, {0}});
    host::SetDxgiAdaptersForTesting(adapters);
    // Only the factory is needed for the listing.
    ASSERT_EQ(DXGI_LoadLibrary(0), 0);
    ASSERT_EQ(DXGI_CreateFactory(0), 0);
    LogLines log;
    // Log capture starts just before enumeration, so the line counts below cover the listing
    // alone.
    EXPECT_EQ(Graphics_D3D11_EnumAdapters(), 0);
    const Lines lines = log.Take();
    DXGI_ReleaseFactory();
    DXGI_FreeLibrary(0);
    EXPECT_EQ(DxgiAdapterList.AdapterCount, 16);
    EXPECT_EQ(DxgiAdapterList.Adapters[0].OutputCount, 32);
    // The heading, 16 adapters, 32 outputs of the first and one of each other.
    EXPECT_EQ(lines.size(), 1u + 16 + 32 + 15);
    // The second-to-last line is the last adapter listed, No.15; only its single output line
    // follows it.
    EXPECT_EQ(lines[lines.size() - 2], "\tAdapter No.15 Desc:Adapter 15  VRAM:0MB");
    // The lines are the heading at index 0, adapter 0 at 1, and its outputs 0 to 31 at 2 to 33;
    // output 31 is the 32nd display, spanning x 3100 to 3200.
    EXPECT_EQ(lines[33], "\t\tOutput Device No.31 Name:\\\\.\\DISPLAY32 ( 3100, 0 )-( 3200, 100 )");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\tAdapter No.16 Desc:Adapter 16  VRAM:0MB"), 0);
}

// The list and the fetch go the same way: by GPU preference with
// IDXGIFactory6, else in EnumAdapters order.
TEST_F(D3D11Adapters, TheListAndTheFetchUseTheSameCall) {
    host::SetDisplaysForTesting({Display(0, 0, 1280, 720)});
    // One pass runs with the later factory interfaces visible and one with them hidden, so each
    // enumeration call gets traced.
    for (bool hidden : {false, true}) {
        host::SetDxgiLaterInterfacesHiddenForTesting(hidden);
        host::SetDxgiAdaptersForTesting({{u"Only", 0, false, {0}}});
        // Each pass expects a fresh listing, so the remembered list is dropped before setup runs
        // again.
        Forget();
        host::SetD3D11TraceForTesting(true);
        // Taking the trace before setup empties older entries, so the counts below cover this
        // setup alone.
        host::TakeD3D11TraceForTesting();
        ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
        const Lines trace = host::TakeD3D11TraceForTesting();
        const std::string byPreference = "IDXGIFactory6::EnumAdapterByGpuPreference 0 2";
        const std::string plain = "IDXGIFactory::EnumAdapters 0";
        // Listing adapter 0, then fetching it for the device.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), hidden ? plain : byPreference), 2) << Joined(trace);
        // Index 1 is requested once after the only adapter, and only through the preference call;
        // with the later interfaces hidden it never appears.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "IDXGIFactory6::EnumAdapterByGpuPreference 1 2"),
                  hidden ? 0 : 1);
        Graphics_D3D11_ReleaseDevice();
        host::SetD3D11TraceForTesting(false);
    }
}

TEST_F(D3D11Adapters, AWindowWhollyOnTheSecondAdaptersMonitorUsesIt) {
    host::SetDisplaysForTesting({Display(0, 0, 1280, 720), Display(1280, 0, 2560, 720)});
    host::SetDxgiAdaptersForTesting({{u"First", 0, false, {0}}, {u"Second", 0, false, {1}}});
    // The window at x 1300 with width 64 lies inside the second display (1280 to 2560) and wholly
    // off the first.
    host::SetWindowPos(g_window, nullptr, 1300, 20, 64, 48, host::SWP_NOZORDER);
    LogLines log;
    ASSERT_EQ(Graphics_D3D11_TrySetupDevice(), 0);
    EXPECT_EQ(D3D11DeviceObjects.AdapterIndex, 1);
    const Lines lines = log.Take();
    EXPECT_TRUE(HasRun(lines, {"Graphics Device:Second"})) << Joined(lines);
}

// The choice itself, over lists made by hand: outputs off the desktop are
// listed but only desktop outputs count for overlap.
TEST_F(D3D11Adapters, TheAdapterShowingMostOfTheWindowIsChosen) {
    struct Output {
        host::RECT rect;
        bool desktop;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Output>> adapters;
        host::RECT window;
        int current;
        int chosen;
    };
    const host::RECT left{0, 0, 1000, 1000}, right{1000, 0, 2000, 1000};
    // Each case lists per-adapter outputs, the window, the current index and the expected index.
    // Straddling 900 to 1300 overlaps left by 100 and right by 300, so 1 is chosen. Straddling 900
    // to 1100 gives 100 each, so the earlier index 0 wins even though the current index is 1. In
    // the last case adapter 1's only output is off the desktop, so it overlaps nothing, and the
    // 100 on the left picks 0 over the current 1.
    const Case cases[] = {
        {"the current adapter holds it: kept", {{{left, true}}, {{left, true}}}, {10, 10, 100, 100}, 1, 1},
        {"the first adapter that holds it", {{{left, true}}, {{right, true}}}, {1100, 10, 1200, 100}, 0, 1},
        {"straddling: the larger overlap", {{{left, true}}, {{right, true}}}, {900, 0, 1300, 100}, 0, 1},
        {"straddling: equal overlaps take the earlier", {{{left, true}}, {{right, true}}}, {900, 0, 1100, 100}, 1, 0},
        {"no overlap keeps the index", {{{left, true}}, {{right, true}}}, {3000, 0, 3100, 100}, 1, 1},
        {"only the last desktop output counts",
         {{{left, true}}, {{right, true}, {{5000, 0, 6000, 1000}, false}}}, {900, 0, 1300, 100}, 0, 1},
        {"an adapter with no desktop output overlaps nothing",
         {{{left, true}}, {{right, false}}}, {900, 0, 1300, 100}, 1, 0},
    };
    for (const Case& c : cases) {
        // The global list is cleared and filled by hand for each case, so the choice sees only
        // these adapters and no device is needed.
        DxgiAdapterList = DXGI_ADAPTER_LIST{};
        DxgiAdapterList.AdapterCount = static_cast<int>(c.adapters.size());
        for (std::size_t a = 0; a < c.adapters.size(); ++a) {
            DXGI_ADAPTER_RECORD& r = DxgiAdapterList.Adapters[a];
            r.OutputCount = static_cast<int>(c.adapters[a].size());
            for (std::size_t o = 0; o < c.adapters[a].size(); ++o) {
                r.Outputs[o].DesktopCoordinates = c.adapters[a][o].rect;
                r.Outputs[o].AttachedToDesktop = c.adapters[a][o].desktop;
            }
        }
        EXPECT_EQ(D3D11_ChooseAdapterIndex(c.window, c.current), c.chosen) << c.name;
    }
}

}  // namespace
}  // namespace d3d11_backend_test
