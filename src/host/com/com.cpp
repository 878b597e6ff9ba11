/*
 * Makes the host's COM objects by class id from a fixed table of creators, and supplies task
 * memory and property-value clearing. CoCreateInstance checks its arguments, then hands the
 * interface id to the first matching creator.
 */
#include "host/com/com.h"

#include <cstdlib>

#include "host/audio/audio_devices.h"
#include "host/audio/dsound.h"
#include "host/audio/mmdevice.h"
#include "host/d3d9/d3d9.h"
#include "host/imaging/imaging.h"
#include "host/media/dshow.h"
#include "host/pad/dinput.h"

namespace host {

namespace {
struct ClassEntry {
    const CLSID* id;
    CLASS_CREATOR create;
};
// Searched in order; the first entry whose id equals the request wins.
const ClassEntry kClasses[] = {
    {&CLSID_MMDeviceEnumerator, &audio::CreateDeviceEnumerator},
    {&CLSID_VuDavNullAudioEndpoint, &audio::CreateNullEndpoint},
    {&CLSID_DirectDraw7, &d3d9::CreateDirectDraw7},
    {&CLSID_DirectSound, &audio::CreateDirectSound},
    {&CLSID_WICImagingFactory, &CreateImagingFactory},
    {&CLSID_DirectInput8, &dinput::CreateDirectInput8},
    {&CLSID_FilterGraph, &media::CreateFilterGraph},
    {&CLSID_NullRenderer, &media::CreateNullRenderer},
};
}  // namespace

// Zero is raised to one byte so an empty request gets a real block rather than whatever malloc(0)
// gives.
void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* memory) { std::free(memory); }

void PropVariantInit(PROPVARIANT* value) {
    if (!value) return;
    value->vt = VT_EMPTY;
    value->uhVal = 0;
}

HRESULT PropVariantClear(PROPVARIANT* value) {
    if (!value) return S_OK;
    // Only a string value owns memory; any other kind is just reset.
    if (value->vt == VT_LPWSTR) CoTaskMemFree(value->pwszVal);
    PropVariantInit(value);
    return S_OK;
}

HRESULT CoCreateInstance(const CLSID* classId, IUnknown* outer, DWORD, const IID* iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!classId || !iid) return E_INVALIDARG;
    if (outer) return CLASS_E_NOAGGREGATION;
    for (const ClassEntry& c : kClasses)
        if (*c.id == *classId) return c.create(*iid, object);
    return REGDB_E_CLASSNOTREG;
}

}  // namespace host
