// The machine's DXGI adapters and their outputs, listed once per run, and
// the choice of the adapter that shows the library window.
#include <algorithm>

#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/device_common/device_common.h"

namespace VuDav {

// Filled by Graphics_D3D11_EnumAdapters and read by D3D11_ChooseAdapterIndex; Listed marks it
// done.
DXGI_ADAPTER_LIST DxgiAdapterList{};

int Graphics_D3D11_EnumAdapters() {
    DXGI_ADAPTER_LIST& list = DxgiAdapterList;
    // Once listed, later calls return 0 without asking DXGI again, so the list stays as first
    // seen.
    if (list.Listed) return 0;
    AddLogW(u"IDXGIAdapter を列挙\n");
    int count = 0;
    // i is DXGI's index and count the slot being filled; the loop ends at the first index that
    // fails or when kDxgiAdapterMax slots are full.
    for (int i = 0; count < kDxgiAdapterMax; ++i) {
        host::IDXGIAdapter* adapter = nullptr;
        // With the version-6 factory the adapters come in high-performance preference order;
        // otherwise in DXGI's plain order.
        const host::HRESULT hr =
            DXGI_IsFactory6Created()
                ? DXGI_EnumAdapterByGpuPreference(static_cast<host::UINT>(i), host::DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                  host::IID_IDXGIAdapter, reinterpret_cast<void**>(&adapter))
                : DXGI_EnumAdapters(static_cast<host::UINT>(i), &adapter);
        if (hr != host::S_OK || !adapter) break;
        DXGI_ADAPTER_RECORD& record = list.Adapters[count];
        GetAdapterOrRenderTargetViewDesc(adapter, &record.Desc);
        // The description is 128 units; its last one ends it whatever GetDesc wrote.
        record.Desc.Description[127] = 0;
        // Dedicated memory in bytes shifted right by 20 gives whole megabytes: 4294967296 bytes
        // logs as 4096.
        AddLogFormatPlainW(u"\tAdapter No.%d Desc:%s  VRAM:%dMB", i, record.Desc.Description,
                           static_cast<int>(static_cast<std::uint64_t>(record.Desc.DedicatedVideoMemory) >> 20));
        int outputs = 0;
        // Outputs stop at the first failing index or at kDxgiOutputMax per adapter.
        for (int k = 0; outputs < kDxgiOutputMax; ++k) {
            host::IDXGIOutput* output = nullptr;
            if (DXGI_EnumOutputs(adapter, static_cast<host::UINT>(k), &output) != host::S_OK || !output) break;
            host::DXGI_OUTPUT_DESC& desc = record.Outputs[outputs];
            GetOutputDescOrViewResource(output, &desc);
            desc.DeviceName[31] = 0;
            AddLogFormatPlainW(u"\t\tOutput Device No.%d Name:%s ( %d, %d )-( %d, %d )", k, desc.DeviceName,
                               desc.DesktopCoordinates.left, desc.DesktopCoordinates.top,
                               desc.DesktopCoordinates.right, desc.DesktopCoordinates.bottom);
            // Only the copied descriptions are kept; each COM object is released at once.
            ReleaseComInterface(output);
            ++outputs;
        }
        record.OutputCount = outputs;
        ReleaseComInterface(adapter);
        ++count;
    }
    list.AdapterCount = count;
    list.Listed = 1;
    return 0;
}

namespace {

// True only when the whole window lies inside the output, edges included.
bool Holds(const host::RECT& output, const host::RECT& w) {
    return w.left >= output.left && w.top >= output.top && w.right <= output.right && w.bottom <= output.bottom;
}

bool AdapterHolds(const DXGI_ADAPTER_RECORD& adapter, const host::RECT& w) {
    for (int k = 0; k < adapter.OutputCount; ++k)
        if (Holds(adapter.Outputs[k].DesktopCoordinates, w)) return true;
    return false;
}

// The area of the window on the adapter's last output that belongs to the
// desktop (0 with none, or no overlap).
long long OverlapArea(const DXGI_ADAPTER_RECORD& adapter, const host::RECT& w) {
    // Keeps the last output attached to the desktop; with none the rectangle stays all zero, whose
    // width of 0 makes any overlap 0.
    host::RECT desktop{};
    for (int k = 0; k < adapter.OutputCount; ++k)
        if (adapter.Outputs[k].AttachedToDesktop) desktop = adapter.Outputs[k].DesktopCoordinates;
    // Bounds are widened to 64 bits so the area product below does not overflow int.
    const long long left = std::max(w.left, desktop.left), right = std::min(w.right, desktop.right);
    const long long top = std::max(w.top, desktop.top), bottom = std::min(w.bottom, desktop.bottom);
    if (right <= left || bottom <= top) return 0;
    return (right - left) * (bottom - top);
}

}  // namespace

int D3D11_ChooseAdapterIndex(const host::RECT& window, int current) {
    const DXGI_ADAPTER_LIST& list = DxgiAdapterList;
    // The current adapter is kept while one of its outputs wholly holds the window; otherwise the
    // first adapter that does.
    if (current >= 0 && current < list.AdapterCount && AdapterHolds(list.Adapters[current], window)) return current;
    for (int i = 0; i < list.AdapterCount; ++i)
        if (AdapterHolds(list.Adapters[i], window)) return i;
    // Failing that, the largest overlap wins, ties going to the lower index because the test is
    // strict. Window (1800,0)-(2000,100) with outputs (0,0)-(1920,1080) and (1920,0)-(3840,1080)
    // gives 12000 against 8000, so adapter 0. With no overlap anywhere `current` comes back as
    // passed.
    long long best = 0;
    int chosen = current;
    for (int i = 0; i < list.AdapterCount; ++i) {
        const long long area = OverlapArea(list.Adapters[i], window);
        if (area > best) {
            best = area;
            chosen = i;
        }
    }
    return chosen;
}

}  // namespace VuDav
