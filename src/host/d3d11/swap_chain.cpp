// The swap chain of a window: one back-buffer texture of the device,
// presented through the drawing service into the window's present surface.
// Full screen is the window service's: a borderless window covering the
// display, at a display mode of the back buffer's size where the primary
// display offers one.
#include <string>

#include "host/d3d11/d3d11_internal.h"
#include "host/window/window.h"

namespace host::d3d11 {

namespace {

// The upper bound on the buffer count at creation and on resize; only one back-buffer texture is
// made, whatever the count.
constexpr UINT kMaxBuffers = 16;

class SwapChain final : public Object<IDXGISwapChain, Kind::SwapChain> {
public:
    // The chain holds a reference on the device for its whole life and releases it in the
    // destructor.
    SwapChain(IUnknown* device, HWND window, UINT count, DXGI_FORMAT format)
        : device_(device), window_(window), count_(count), format_(format) {
        device_->AddRef();
    }
    ~SwapChain() override {
        // Released in full screen: the window and the display get their
        // own state back rather than keep a mode nothing owns.
        if (fullscreen_) LeaveFullScreen();
        if (back_) back_->Release();
        device_->Release();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDXGIObject || iid == IID_IDXGISwapChain) return HandOut(this, object);
        return E_NOINTERFACE;
    }

    // The old buffer is released before the new one is made; on failure back_ stays null and the
    // recorded size is left unchanged.
    HRESULT MakeBackBuffer(UINT width, UINT height) {
        if (back_) back_->Release();
        back_ = nullptr;
        const HRESULT hr = CreateBackBuffer(device_, width, height, format_, &back_);
        if (Failed(hr)) return hr;
        // The size is recorded only after a successful creation, so GetDesc and the full-screen
        // mode change use the size of the buffer that exists.
        width_ = width;
        height_ = height;
        return S_OK;
    }

    HRESULT Present(UINT syncInterval, UINT flags) override {
        if (Tracing()) Trace("IDXGISwapChain::Present " + std::to_string(syncInterval) + " " + std::to_string(flags));
        // Once removed, every later present answers the same.
        if (TestHooks().presentRemoved) removed_ = true;
        if (removed_) return DXGI_ERROR_DEVICE_REMOVED;
        // Intervals 1 to 4 all become a wait of one interval for the drawing service, and 0
        // presents without waiting.
        if (syncInterval > 4) return DXGI_ERROR_INVALID_CALL;
        RECT client{};
        if (!GetClientRect(window_, &client)) return DXGI_ERROR_INVALID_CALL;
        if (client.right <= client.left || client.bottom <= client.top) return S_OK;  // nothing to show into
        const gl::Status s = gl::Present(window_, TextureHandle(back_), client, true, syncInterval ? 1 : 0);
        // A lost context marks the chain removed, so every later Present, SetFullscreenState and
        // ResizeBuffers call answers DXGI_ERROR_DEVICE_REMOVED.
        if (s == gl::Status::Lost) {
            removed_ = true;
            return DXGI_ERROR_DEVICE_REMOVED;
        }
        return s == gl::Status::Ok ? S_OK : DXGI_ERROR_INVALID_CALL;
    }
    HRESULT GetBuffer(UINT index, const IID& iid, void** surface) override {
        if (Tracing()) Trace("IDXGISwapChain::GetBuffer " + std::to_string(index));
        if (!surface) return E_INVALIDARG;
        *surface = nullptr;
        // The flip model hands out buffer 0 only.
        if (index != 0) return DXGI_ERROR_INVALID_CALL;
        return back_->QueryInterface(iid, surface);
    }
    HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) override {
        if (Tracing())
            Trace("IDXGISwapChain::SetFullscreenState " + std::to_string(fullscreen) + (target ? " output" : ""));
        if (removed_) return DXGI_ERROR_DEVICE_REMOVED;
        // Asking for the state already held succeeds without touching the window or the display.
        if ((fullscreen != FALSE) == fullscreen_) return S_OK;
        if (!fullscreen) {
            LeaveFullScreen();
            return S_OK;
        }
        return EnterFullScreen(target);
    }

    HRESULT EnterFullScreen(IDXGIOutput* target) {
        int display = 0;
        RECT rect{};
        // An explicit target must be an output made by this file; without one, the display under
        // the window's centre is used.
        if (target ? !OutputDisplay(target, &display, &rect) : !DisplayForWindow(window_, &display, &rect))
            return DXGI_ERROR_INVALID_CALL;
        // The style and outer rectangle are saved before any change, so LeaveFullScreen can put
        // the window back.
        savedStyle_ = GetWindowLongW(window_, GWL_STYLE);
        GetWindowRect(window_, &savedRect_);
        // Only the primary display's mode is ever changed; elsewhere the
        // back buffer is shown scaled over the desktop's mode.
        modeChanged_ = false;
        if (display == 0) {
            DEVMODEW mode{};
            mode.dmSize = sizeof mode;
            mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
            mode.dmPelsWidth = width_;
            mode.dmPelsHeight = height_;
            // The mode asks only for width and height, taken from the back buffer; a 1280 by 720
            // buffer asks for 1280 by 720 and leaves depth and rate as they are.
            modeChanged_ = ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
            // After a mode change the display's rectangle is read again, because its size now
            // follows the new mode.
            if (modeChanged_) DisplayRect(0, &rect);
        }
        SetWindowLongW(window_, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
        SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_FRAMECHANGED);
        fullscreen_ = true;
        return S_OK;
    }

    void LeaveFullScreen() {
        fullscreen_ = false;
        // Passing no mode returns the display to its registry settings, undoing the CDS_FULLSCREEN
        // change.
        if (modeChanged_) ChangeDisplaySettingsW(nullptr, 0);
        modeChanged_ = false;
        // The window may already be gone when the chain is released; in that case only the display
        // is restored.
        if (!IsWindow(window_)) return;
        SetWindowLongW(window_, GWL_STYLE, savedStyle_);
        SetWindowPos(window_, nullptr, savedRect_.left, savedRect_.top, savedRect_.right - savedRect_.left,
                     savedRect_.bottom - savedRect_.top, SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = DXGI_SWAP_CHAIN_DESC{};
        desc->BufferDesc.Width = width_;
        desc->BufferDesc.Height = height_;
        // The refresh rate and sampling are fixed values, not read from the display or the buffer.
        desc->BufferDesc.RefreshRate = {60, 1};
        desc->BufferDesc.Format = format_;
        desc->SampleDesc = {1, 0};
        desc->BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc->BufferCount = count_;
        desc->OutputWindow = window_;
        desc->Windowed = fullscreen_ ? FALSE : TRUE;
        return S_OK;
    }
    HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override {
        if (Tracing())
            Trace("IDXGISwapChain::ResizeBuffers " + std::to_string(count) + " " + std::to_string(width) + " " +
                  std::to_string(height) + " " + std::to_string(format) + " " + std::to_string(flags));
        if (removed_) return DXGI_ERROR_DEVICE_REMOVED;
        // A count of 0 keeps the current count and DXGI_FORMAT_UNKNOWN keeps the current format;
        // width and height must be nonzero here, unlike at creation.
        if (count > kMaxBuffers || width == 0 || height == 0) return E_INVALIDARG;
        int glFormat = 0;
        if (format != DXGI_FORMAT_UNKNOWN && !MapDxgiFormat(format, &glFormat)) return E_INVALIDARG;
        // Every reference to the back buffer (and its views) must be gone.
        back_->AddRef();
        // Release returns the count left after the matching AddRef; when the chain alone holds the
        // buffer this is 1, and anything higher means a caller still holds the buffer or a view.
        if (back_->Release() > 1) return DXGI_ERROR_INVALID_CALL;
        const DXGI_FORMAT old = format_;
        if (format != DXGI_FORMAT_UNKNOWN) format_ = format;
        if (count) count_ = count;
        const UINT oldWidth = width_, oldHeight = height_;
        HRESULT hr = MakeBackBuffer(width, height);
        // On failure the old format comes back and the old size is rebuilt, but the new count is
        // kept; the caller gets the first error whether or not the rebuild worked.
        if (Failed(hr)) {
            format_ = old;
            // Keep a usable chain behind the failure.
            if (Failed(MakeBackBuffer(oldWidth, oldHeight))) return hr;
        }
        return hr;
    }
    HRESULT GetContainingOutput(IDXGIOutput** output) override {
        if (Tracing()) Trace("IDXGISwapChain::GetContainingOutput");
        if (!output) return E_INVALIDARG;
        // Each call makes a new output for the display under the window's centre.
        return MakeOutputForWindow(window_, output);
    }

private:
    IUnknown* device_;
    HWND window_;
    UINT count_;
    DXGI_FORMAT format_;
    UINT width_ = 0, height_ = 0;
    ID3D11Texture2D* back_ = nullptr;
    bool removed_ = false;
    bool fullscreen_ = false;
    bool modeChanged_ = false;
    LONG savedStyle_ = 0;
    RECT savedRect_{};
};

}  // namespace

HRESULT MakeSwapChain(IUnknown* device, HWND window, UINT width, UINT height, DXGI_FORMAT format, UINT bufferCount,
                      bool windowed, IDXGISwapChain** swapChain) {
    if (Tracing())
        Trace("IDXGIFactory::CreateSwapChain " + std::to_string(width) + "x" + std::to_string(height) + " " +
              std::to_string(format) + " " + std::to_string(bufferCount) + " " + std::to_string(windowed));
    // Only devices made by this host's device code are accepted, and the window must still exist.
    if (!IsFacadeDevice(device) || !IsWindow(window)) return E_INVALIDARG;
    if (bufferCount == 0 || bufferCount > kMaxBuffers) return E_INVALIDARG;
    if (width == 0 || height == 0) {
        // Zero takes the client area's size, as DXGI does at creation.
        RECT client{};
        GetClientRect(window, &client);
        // For example, a 640 by 480 client with width 0 and height 300 gives a 640 by 300 buffer.
        if (width == 0) width = static_cast<UINT>(client.right - client.left);
        if (height == 0) height = static_cast<UINT>(client.bottom - client.top);
        if (width == 0 || height == 0) return E_INVALIDARG;
    }
    if (CreateFailsForTesting()) return E_OUTOFMEMORY;
    SwapChain* made = new SwapChain(device, window, bufferCount, format);
    // The back buffer is made before full screen is entered, since EnterFullScreen sizes the
    // display mode from it.
    HRESULT hr = made->MakeBackBuffer(width, height);
    // A chain made for full screen starts in it.
    if (!Failed(hr) && !windowed) hr = made->SetFullscreenState(TRUE, nullptr);
    if (Failed(hr)) {
        // The chain is released instead of handed out, and the error is returned without storing
        // anything in swapChain.
        made->Release();
        return hr;
    }
    *swapChain = made;
    return S_OK;
}

}  // namespace host::d3d11
