/*
 * Gives every library filter the same IBaseFilter behaviour. State changes only record the new
 * state, no clock is kept, and EnumPins builds an enumerator from the subclass's PinCount and
 * PinAt.
 */
#include "vudav/media/uncounted.h"

#include "vudav/base/memory.h"

namespace VuDav {

HRESULT D_CBaseFilterObject::GetClassID(MEDIA_GUID* id) {
    if (!id) return host::E_POINTER;
    *id = classId_;
    return host::S_OK;
}
HRESULT D_CBaseFilterObject::Stop() {
    state_ = host::State_Stopped;
    return host::S_OK;
}
HRESULT D_CBaseFilterObject::Pause() {
    state_ = host::State_Paused;
    return host::S_OK;
}
HRESULT D_CBaseFilterObject::Run(REFERENCE_TIME) {
    state_ = host::State_Running;
    return host::S_OK;
}
HRESULT D_CBaseFilterObject::GetState(host::DWORD, int* state) {
    if (!state) return host::E_POINTER;
    *state = state_;
    return host::S_OK;
}
HRESULT D_CBaseFilterObject::SetSyncSource(void*) { return host::S_OK; }
HRESULT D_CBaseFilterObject::GetSyncSource(void** clock) {
    if (clock) *clock = nullptr;
    // Always reports no clock.
    return host::S_OK;
}
HRESULT D_CBaseFilterObject::EnumPins(IEnumPins** pins) {
    if (!pins) return host::E_POINTER;
    IPin* list[4] = {};
    // At most four pins are listed; pins beyond that are left out.
    const int count = PinCount() < 4 ? PinCount() : 4;
    for (int i = 0; i < count; ++i) list[i] = PinAt(i);
    *pins = host::media::NewPinEnum(list, count);
    return *pins ? host::S_OK : host::E_OUTOFMEMORY;
}
HRESULT D_CBaseFilterObject::FindPin(const char16_t*, IPin** pin) {
    if (pin) *pin = nullptr;
    return MEDIA_E_NOTIMPL;
}
HRESULT D_CBaseFilterObject::QueryFilterInfo(void*) { return MEDIA_E_NOTIMPL; }
HRESULT D_CBaseFilterObject::JoinFilterGraph(void*, const char16_t*) { return host::S_OK; }
HRESULT D_CBaseFilterObject::QueryVendorInfo(char16_t**) { return MEDIA_E_NOTIMPL; }

// For filters made in library memory by placement new; the virtual destructor runs the derived
// parts before the block is freed.
void DeleteBaseFilter(D_CBaseFilterObject* filter) {
    if (!filter) return;
    filter->~D_CBaseFilterObject();
    VD_FREE(filter);
}

}  // namespace VuDav
