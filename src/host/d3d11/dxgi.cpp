// DXGI: the factory, the one adapter of the drawing service's renderer and
// its outputs (the host's displays), the live counts and the test hooks.
#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/d3d11/d3d11_internal.h"
#include "host/testing.h"
#include "host/utf.h"
#include "host/window/window.h"

namespace host::d3d11 {

namespace {

// Live objects per Kind, adjusted by CountObject and read or summed by D3D11LiveObjectsForTesting;
// it is indexed by the Kind's integer value, so Kind::Count sizes it.
std::array<int, static_cast<int>(Kind::Count)> g_live{};
Hooks g_hooks;
// Calls to CreateFailsForTesting since the out-of-memory hook was last set or reset; it is
// compared with Hooks::outOfMemoryAt.
int g_createCount = 0;
// References taken by AcquireContext and not yet returned by ReleaseContext; the context this file
// made is destroyed when the count falls back to zero.
int g_contextUsers = 0;
// True only when AcquireContext made the context itself, so ReleaseContext never destroys a
// context that some other caller created.
bool g_ownsContext = false;
// Guards g_trace alone; Trace and the test readers lock it, while the other globals here are not
// locked.
std::mutex g_traceMutex;
std::vector<std::string> g_trace;

// The displays in the order the host lists them.
std::vector<RECT> Displays() {
    std::vector<RECT> rects;
    // The capture-less lambda converts to the plain callback the enumeration wants, and the vector
    // reaches it through the LPARAM. A monitor whose info cannot be read is skipped, so the
    // displays after it move down one index.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, RECT*, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rects));
    return rects;
}

class Output final : public Object<IDXGIOutput, Kind::Output> {
public:
    // An output keeps the display's index and rectangle as they were when it was made; GetDesc
    // reports that saved rectangle even if the display later moves.
    Output(int index, const RECT& rect) : index_(index), rect_(rect) {}
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDXGIObject || iid == IID_IDXGIOutput) return HandOut(this, object);
        return E_NOINTERFACE;
    }
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = DXGI_OUTPUT_DESC{};
        // Names count displays from one, so index 0 is named DISPLAY1.
        const std::u16string name = u"\\\\.\\DISPLAY" + Utf8ToUtf16(std::to_string(index_ + 1));
        // The copy stops at 31 characters, so the zeroed 32nd character of DeviceName always ends
        // the name.
        for (std::size_t i = 0; i < name.size() && i < 31; ++i) desc->DeviceName[i] = name[i];
        desc->DesktopCoordinates = rect_;
        desc->AttachedToDesktop = TRUE;
        desc->Rotation = 1;  // identity
        return S_OK;
    }
    HRESULT WaitForVBlank() override {
        if (Tracing()) Trace("IDXGIOutput::WaitForVBlank");
        // The desktop compositor's flush stands in for the vertical blank, and its HRESULT is
        // passed on unchanged.
        return DwmFlush();
    }
    int Index() const { return index_; }

private:
    int index_;
    RECT rect_;
};

// The renderer's adapter (fake -1), or one of the test hook's list. An
// adapter found by the drawing service's probe holds no context: it only
// describes the renderer (the device made on it makes the context).
class Adapter final : public Object<IDXGIAdapter, Kind::Adapter> {
public:
    // A fake index of -1 means the renderer itself, while 0 and up pick an entry of the test
    // hook's list. EnumAdapters builds these only after a successful AcquireContext, and the
    // destructor returns that reference.
    explicit Adapter(int fake) : fake_(fake) {}
    explicit Adapter(const gl::RendererProbe& probe) : fake_(-1), probed_(true), probe_(probe) {}
    ~Adapter() override {
        // Adapters built from a probe skip the release, since EnumAdapters took no context
        // reference for them.
        if (!probed_) ReleaseContext();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDXGIObject || iid == IID_IDXGIAdapter) return HandOut(this, object);
        // The later adapter interfaces are answered by the same object, unless the test hook hides
        // them.
        if (!g_hooks.laterInterfacesHidden &&
            (iid == IID_IDXGIAdapter1 || iid == IID_IDXGIAdapter2 || iid == IID_IDXGIAdapter3 ||
             iid == IID_IDXGIAdapter4))
            return HandOut(this, object);
        return E_NOINTERFACE;
    }
    HRESULT EnumOutputs(UINT index, IDXGIOutput** output) override {
        if (Tracing()) Trace("IDXGIAdapter::EnumOutputs " + std::to_string(index));
        if (!output) return E_INVALIDARG;
        *output = nullptr;
        const std::vector<RECT> displays = Displays();
        int display = static_cast<int>(index);
        if (const FakeDxgiAdapter* fake = Fake()) {
            // With the hook's list, the entry's displays map output numbers to host display
            // indexes; for example, displays {1} makes output 0 the host's second display and
            // output 1 not found.
            display = index < fake->displays.size() ? fake->displays[index] : -1;
        }
        // An index past the host's displays ends enumeration with DXGI_ERROR_NOT_FOUND, which is
        // the result callers looping over outputs stop on.
        if (display < 0 || static_cast<std::size_t>(display) >= displays.size()) return DXGI_ERROR_NOT_FOUND;
        if (CreateFailsForTesting()) return E_OUTOFMEMORY;
        *output = new Output(display, displays[static_cast<std::size_t>(display)]);
        return S_OK;
    }
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = DXGI_ADAPTER_DESC{};
        std::u16string name;
        if (const FakeDxgiAdapter* fake = Fake()) {
            name = fake->description;
            desc->DedicatedVideoMemory = static_cast<SIZE_T>(fake->videoMemory);
        } else {
            // A live context's renderer string comes first, then the probe's name; with neither,
            // the description stays empty.
            const gl::ContextInfo* info = gl::Info();
            name = Utf8ToUtf16(info ? info->renderer : probed_ ? probe_.name : std::string());
            // The renderer reports one GiB (1 << 30 bytes) of shared system memory and no
            // dedicated memory.
            desc->SharedSystemMemory = SIZE_T{1} << 30;
        }
        // At most 127 characters are copied, so the zeroed last of the 128 keeps the description
        // terminated.
        for (std::size_t i = 0; i < name.size() && i < 127; ++i) desc->Description[i] = name[i];
        // The LUID's low part is the fake index plus two, so the renderer (-1) gets 1 and hook
        // entries 0, 1, 2 get 2, 3, 4; each adapter has a distinct, nonzero LUID.
        desc->AdapterLuid = {static_cast<DWORD>(fake_ + 2), 0};
        return S_OK;
    }
    HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) override {
        if (!desc) return E_INVALIDARG;
        // The base description is filled first, and its result is returned even on failure, after
        // the flags are set.
        const HRESULT hr = GetDesc(&desc->base);
        const gl::ContextInfo* info = gl::Info();
        const FakeDxgiAdapter* fake = Fake();
        // Software status is looked up in the same order as the name: hook entry, then live
        // context, then probe. A renderer adapter with none of these is reported as hardware.
        const bool software = fake ? fake->software : info ? info->software : probed_ && probe_.software;
        desc->Flags = software ? DXGI_ADAPTER_FLAG_SOFTWARE : 0;
        return hr;
    }

private:
    // The hook's entry, while the hook still lists it.
    const FakeDxgiAdapter* Fake() const {
        // The entry is looked up by index on every call, so if the hook's list shrinks after the
        // adapter was made, the adapter falls back to describing the renderer.
        if (fake_ < 0 || static_cast<std::size_t>(fake_) >= g_hooks.adapters.size()) return nullptr;
        return &g_hooks.adapters[static_cast<std::size_t>(fake_)];
    }
    int fake_;
    bool probed_ = false;
    gl::RendererProbe probe_;
};

}  // namespace

// Fills the index and rectangle of the display showing the window, and returns false only when the
// host lists no displays.
bool DisplayForWindow(HWND window, int* index, RECT* rect) {
    const std::vector<RECT> displays = Displays();
    if (displays.empty()) return false;
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // The display holding the window's centre, else the first.
    const LONG cx = origin.x + (client.right - client.left) / 2, cy = origin.y + (client.bottom - client.top) / 2;
    std::size_t found = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const RECT& r = displays[i];
        // Right and bottom edges are excluded, so a centre on the line between two side-by-side
        // displays belongs to the right one.
        if (cx >= r.left && cx < r.right && cy >= r.top && cy < r.bottom) {
            found = i;
            break;
        }
    }
    *index = static_cast<int>(found);
    *rect = displays[found];
    return true;
}

// Reads the displays afresh, so an index that was valid earlier fails once the host lists fewer
// displays.
bool DisplayRect(int index, RECT* rect) {
    const std::vector<RECT> displays = Displays();
    if (index < 0 || static_cast<std::size_t>(index) >= displays.size()) return false;
    *rect = displays[static_cast<std::size_t>(index)];
    return true;
}

bool OutputDisplay(IDXGIOutput* output, int* index, RECT* rect) {
    // Only outputs made by this file carry a display index; any other IDXGIOutput is refused.
    const Output* o = dynamic_cast<Output*>(output);
    if (!o) return false;
    *index = o->Index();
    // The rectangle is read again for the current layout rather than taken from the output's saved
    // copy.
    return DisplayRect(*index, rect);
}

HRESULT MakeOutputForWindow(HWND window, IDXGIOutput** output) {
    *output = nullptr;
    int index = 0;
    RECT rect{};
    if (!DisplayForWindow(window, &index, &rect)) return DXGI_ERROR_NOT_FOUND;
    if (CreateFailsForTesting()) return E_OUTOFMEMORY;
    *output = new Output(index, rect);
    return S_OK;
}

namespace {

class Factory final : public Object<IDXGIFactory, Kind::Factory> {
public:
    // The version is 0, 1 or 2 for CreateDXGIFactory, CreateDXGIFactory1 and CreateDXGIFactory2,
    // and it decides which factory interfaces QueryInterface grants.
    explicit Factory(int version) : version_(version) {}
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDXGIObject || iid == IID_IDXGIFactory) return HandOut(this, object);
        if (iid == IID_IDXGIFactory1 && version_ >= 1) return HandOut(this, object);
        if (iid == IID_IDXGIFactory2 && version_ >= 2) return HandOut(this, object);
        // IDXGIFactory6, which carries EnumAdapterByGpuPreference, needs a factory of version 1 or
        // later and later interfaces that the hook has not hidden.
        if (iid == IID_IDXGIFactory6 && version_ >= 1 && !g_hooks.laterInterfacesHidden) return HandOut(this, object);
        return E_NOINTERFACE;
    }
    HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) override {
        if (!adapter) return E_INVALIDARG;
        *adapter = nullptr;
        // One adapter: the drawing service's renderer, when it has one (or
        // the test hook's list).
        if (Tracing()) Trace("IDXGIFactory::EnumAdapters " + std::to_string(index));
        // Without a hook list the renderer always counts as one adapter; setting an empty list
        // turns fakeAdapters off, so an empty list is never enumerated.
        const std::size_t count = g_hooks.fakeAdapters ? g_hooks.adapters.size() : 1;
        if (index >= count) return DXGI_ERROR_NOT_FOUND;
        // Without a context yet, the renderer is described from the probe,
        // so a caller that only asks what the renderer is makes none.
        gl::RendererProbe probe;
        if (!g_hooks.fakeAdapters && !gl::HasContext() && gl::ProbeRenderer(&probe)) {
            if (CreateFailsForTesting()) return E_OUTOFMEMORY;
            *adapter = new Adapter(probe);
            return S_OK;
        }
        // Otherwise each adapter handed out holds one context reference, and the context is made
        // here if needed; a failed creation yields no adapter at all.
        if (!AcquireContext()) return DXGI_ERROR_NOT_FOUND;
        if (CreateFailsForTesting()) {
            // The reference just taken is given back, since no adapter exists to release it later.
            ReleaseContext();
            return E_OUTOFMEMORY;
        }
        *adapter = new Adapter(g_hooks.fakeAdapters ? static_cast<int>(index) : -1);
        return S_OK;
    }
    HRESULT EnumAdapterByGpuPreference(UINT index, UINT preference, const IID& iid, void** adapter) override {
        if (Tracing()) Trace("IDXGIFactory6::EnumAdapterByGpuPreference " + std::to_string(index) + " " + std::to_string(preference));
        if (!adapter) return E_INVALIDARG;
        *adapter = nullptr;
        // Every preference up to high performance is accepted, but it does not change the order:
        // index n gives the same adapter as EnumAdapters.
        if (preference > DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE) return E_INVALIDARG;
        IDXGIAdapter* found = nullptr;
        const HRESULT hr = EnumAdapters(index, &found);
        if (Failed(hr)) return hr;
        const HRESULT asked = found->QueryInterface(iid, adapter);
        // The enumerated reference is dropped whether or not the query succeeded, so the caller
        // keeps only the reference the query handed out.
        found->Release();
        return asked;
    }
    HRESULT MakeWindowAssociation(HWND, UINT flags) override {
        if (Tracing()) Trace("IDXGIFactory::MakeWindowAssociation " + std::to_string(flags));
        // Association flags are only traced; nothing else is done with them.
        return S_OK;
    }
    HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) override {
        if (!swapChain) return E_INVALIDARG;
        *swapChain = nullptr;
        if (!desc || !device) return E_INVALIDARG;
        // Any nonzero Windowed value means a windowed chain.
        return MakeSwapChain(device, desc->OutputWindow, desc->BufferDesc.Width, desc->BufferDesc.Height,
                             desc->BufferDesc.Format, desc->BufferCount, desc->Windowed != FALSE, swapChain);
    }
    HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                   const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGIOutput*,
                                   IDXGISwapChain1** swapChain) override {
        if (!swapChain) return E_INVALIDARG;
        *swapChain = nullptr;
        // The DXGI 1.2 call is refused on factories made as version 0 or 1. Without a full-screen
        // description, the chain starts windowed.
        if (version_ < 2 || !desc || !device) return E_INVALIDARG;
        return MakeSwapChain(device, window, desc->Width, desc->Height, desc->Format, desc->BufferCount,
                             !fullscreen || fullscreen->Windowed != FALSE, swapChain);
    }

private:
    int version_;
};

HRESULT MakeFactory(int version, const IID& iid, void** factory) {
    if (Tracing()) Trace("CreateDXGIFactory " + std::to_string(version));
    if (!factory) return E_POINTER;
    *factory = nullptr;
    // The test hook fails the one factory version equal to its value with E_FAIL, before any
    // object is made.
    if (g_hooks.factoryVersionFailing == version) return E_FAIL;
    if (CreateFailsForTesting()) return E_OUTOFMEMORY;
    Factory* made = new Factory(version);
    // The reference from new is dropped after the query, so the caller keeps only what the query
    // handed out and gets the query's result.
    const HRESULT hr = made->QueryInterface(iid, factory);
    made->Release();
    return hr;
}

}  // namespace

void CountObject(Kind kind, int delta) { g_live[static_cast<int>(kind)] += delta; }

Hooks& TestHooks() { return g_hooks; }

void Trace(std::string line) {
    std::lock_guard lock(g_traceMutex);
    g_trace.push_back(std::move(line));
}

bool CreateFailsForTesting() {
    // A zero or negative target turns the hook off. Otherwise only the nth call fails: with
    // outOfMemoryAt 3, calls 1 and 2 pass, call 3 fails, and calls from 4 on pass because the
    // count has moved past 3.
    if (g_hooks.outOfMemoryAt <= 0) return false;
    return ++g_createCount == g_hooks.outOfMemoryAt;
}

bool AcquireContext() {
    // A context is made only for the first user and only when none exists; a context made
    // elsewhere is shared but not owned.
    if (g_contextUsers == 0 && !gl::HasContext()) {
        if (gl::CreateContext(nullptr) != gl::Status::Ok) {
            // A failed creation is torn down at once, so no half-made context remains.
            gl::DestroyContext();
            return false;
        }
        g_ownsContext = true;
    }
    // An existing context that reports a bad status is refused, and no user is counted.
    if (gl::ContextStatus() != gl::Status::Ok) return false;
    ++g_contextUsers;
    return true;
}

void ReleaseContext() {
    // Releases with no users are ignored, and a count reaching zero destroys the context only when
    // this file made it.
    if (g_contextUsers > 0 && --g_contextUsers == 0 && g_ownsContext) {
        g_ownsContext = false;
        gl::DestroyContext();
    }
}

}  // namespace host::d3d11

namespace host {

HRESULT CreateDXGIFactory(const IID& iid, void** factory) { return d3d11::MakeFactory(0, iid, factory); }
HRESULT CreateDXGIFactory1(const IID& iid, void** factory) { return d3d11::MakeFactory(1, iid, factory); }
HRESULT CreateDXGIFactory2(UINT, const IID& iid, void** factory) { return d3d11::MakeFactory(2, iid, factory); }

int D3D11LiveObjectsForTesting(int kind) {
    // Any kind outside the Kind range, for example -1, gives the total over every kind.
    if (kind >= 0 && kind < static_cast<int>(d3d11::Kind::Count)) return d3d11::g_live[kind];
    int total = 0;
    for (int n : d3d11::g_live) total += n;
    return total;
}

void SetD3D11CreateDeviceFailingForTesting(bool failing) { d3d11::g_hooks.createDeviceFailing = failing; }
void SetD3D11OnlyLevel10_1ForTesting(bool only) { d3d11::g_hooks.onlyLevel10_1 = only; }
void SetDxgiFactoryVersionFailingForTesting(int version) { d3d11::g_hooks.factoryVersionFailing = version; }
void SetDxgiLaterInterfacesHiddenForTesting(bool hidden) { d3d11::g_hooks.laterInterfacesHidden = hidden; }
void SetD3D11OutOfMemoryAtForTesting(int nth) {
    d3d11::g_hooks.outOfMemoryAt = nth;
    // The call counter restarts, so the nth creation is counted from the next call.
    d3d11::g_createCount = 0;
}
void SetD3D11MapFailingForTesting(bool failing) { d3d11::g_hooks.mapFailing = failing; }
void SetD3D11PresentRemovedForTesting(bool removed) { d3d11::g_hooks.presentRemoved = removed; }
void SetD3D11FormatRefusedForTesting(unsigned format, unsigned samples) {
    d3d11::g_hooks.refusedFormat = static_cast<DXGI_FORMAT>(format);
    d3d11::g_hooks.refusedSamples = samples;
}
void SetDxgiAdaptersForTesting(const std::vector<FakeDxgiAdapter>& adapters) {
    // An empty list switches enumeration back to the renderer's single adapter.
    d3d11::g_hooks.fakeAdapters = !adapters.empty();
    d3d11::g_hooks.adapters = adapters;
}
void SetD3D11TraceForTesting(bool on) { d3d11::g_hooks.trace = on; }
std::vector<std::string> TakeD3D11TraceForTesting() {
    std::lock_guard lock(d3d11::g_traceMutex);
    // The log is handed over and replaced by an empty one under the lock, so no line is read twice
    // or lost.
    return std::exchange(d3d11::g_trace, {});
}
void ResetD3D11HooksForTesting() {
    // Every hook returns to its default, along with the creation counter and the log; live counts
    // and context users are left as they are.
    d3d11::g_hooks = d3d11::Hooks{};
    d3d11::g_createCount = 0;
    std::lock_guard lock(d3d11::g_traceMutex);
    d3d11::g_trace.clear();
}

}  // namespace host
