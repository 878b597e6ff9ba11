// DirectDraw 7, for its vertical-blank wait only: the blank comes from the
// host's vertical-blank clock (window/vblank.cpp), at once under a test clock
// or a display that shows nothing.
#include <new>

#include "host/com/com_object.h"
#include "host/d3d9/d3d9_internal.h"
#include "host/window/window.h"

namespace host::d3d9 {
namespace {

class DirectDraw final : public com::Object<IDirectDraw7> {
public:
    DirectDraw() { ObjectMade(); }
    virtual ~DirectDraw() { ObjectGone(); }

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown || iid == IID_IDirectDraw7)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirectDraw7*>(this);
        return S_OK;
    }

    HRESULT Initialize(GUID*) override {
        Trace("IDirectDraw7::Initialize");
        if (initialized_) return DDERR_ALREADYINITIALIZED;
        if (GetHooks().directDrawInitializeFailing) return E_FAIL;
        initialized_ = true;
        return S_OK;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
        Trace("IDirectDraw7::SetCooperativeLevel " + std::to_string(flags));
        if (!initialized_) return DDERR_NOTINITIALIZED;
        // Only the windowed level is offered; exclusive modes are not the
        // facade's business (the device owns the display).
        if ((flags & ~(DDSCL_NORMAL | DDSCL_FPUPRESERVE)) != 0 || !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
        return S_OK;
    }
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE) override {
        Trace("IDirectDraw7::WaitForVerticalBlank " + std::to_string(flags));
        if (!initialized_) return DDERR_NOTINITIALIZED;
        if (flags != DDWAITVB_BLOCKBEGIN) return DDERR_INVALIDPARAMS;
        if (const auto blank = GetHooks().verticalBlank)
            blank();
        else
            DwmFlush();
        return S_OK;
    }
    HRESULT GetMonitorFrequency(DWORD* frequency) override {
        if (!frequency) return DDERR_INVALIDPARAMS;
        *frequency = 0;
        if (!initialized_) return DDERR_NOTINITIALIZED;
        // A test's own blank keeps a rhythm of its own, known only when the
        // test says it.
        if (GetHooks().verticalBlank) {
            *frequency = GetHooks().verticalBlankRate;
            return *frequency ? S_OK : DDERR_UNSUPPORTED;
        }
        DWM_TIMING_INFO timing{};
        timing.cbSize = sizeof timing;
        if (DwmGetCompositionTimingInfo(nullptr, &timing) != S_OK || timing.rateRefresh.uiNumerator == 0 ||
            timing.rateRefresh.uiDenominator == 0)
            return DDERR_UNSUPPORTED;
        *frequency = timing.rateRefresh.uiNumerator / timing.rateRefresh.uiDenominator;
        return *frequency ? S_OK : DDERR_UNSUPPORTED;
    }

private:
    bool initialized_ = false;
};

}  // namespace

HRESULT CreateDirectDraw7(const IID& iid, void** object) {
    if (GetHooks().directDrawAbsent) return REGDB_E_CLASSNOTREG;
    auto* dd = new (std::nothrow) DirectDraw();
    if (!dd) return E_OUTOFMEMORY;
    const HRESULT hr = dd->QueryInterface(iid, object);
    dd->Release();
    return hr;
}

}  // namespace host::d3d9
