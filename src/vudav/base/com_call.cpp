/*
 * Creates a COM object either directly or through the main thread. The main-thread path packs the
 * arguments into a request record and hands it to RequestMainThreadCall, which runs the same
 * direct call there. The result the caller gets is whatever RequestMainThreadCall returns.
 */
#include "vudav/base/com_call.h"

#include "vudav/base/async_load.h"
#include "vudav/base/win_api.h"

namespace VuDav {
namespace {

host::HRESULT CallCoCreateInstance(const GUID* classId, void* outer, host::DWORD classContext,
                                   const GUID* interfaceId, void** object) {
    // The table is filled before its CoCreateInstance entry is read; a null entry means the system
    // offers none.
    EnsureWinApiTable();
    auto* fn = reinterpret_cast<CO_CREATE_INSTANCE_FUNCTION>(WinAPIData.CoCreateInstance);
    if (!fn) {
        if (object) *object = nullptr;
        return COM_CALL_UNAVAILABLE;
    }
    return fn(classId, static_cast<host::IUnknown*>(outer), classContext, interfaceId, object);
}

// The ids are copied into the request so that it does not depend on where
// the caller keeps them.
struct CoCreateInstanceRequestData {
    // Kept as the first member so that the MAIN_THREAD_REQUEST pointer given to the callback can
    // be cast back to the whole record.
    MAIN_THREAD_REQUEST Request;
    GUID ClassId;
    void* Outer;
    host::DWORD ClassContext;
    GUID InterfaceId;
    void** Object;
};

int CoCreateInstanceRequest(MAIN_THREAD_REQUEST* request) {
    auto* r = reinterpret_cast<CoCreateInstanceRequestData*>(request);
    return CallCoCreateInstance(&r->ClassId, r->Outer, r->ClassContext, &r->InterfaceId, r->Object);
}

}  // namespace

host::HRESULT CallCoCreateInstance_ASync(const GUID* classId, void* outer, host::DWORD classContext,
                                         const GUID* interfaceId, void** object, int asyncFlag) {
    if (!asyncFlag) return CallCoCreateInstance(classId, outer, classContext, interfaceId, object);
    // The record lives in this stack frame, so it is valid only while RequestMainThreadCall runs.
    CoCreateInstanceRequestData r{};
    r.Request.Function = &CoCreateInstanceRequest;
    if (classId) r.ClassId = *classId;
    r.Outer = outer;
    r.ClassContext = classContext;
    if (interfaceId) r.InterfaceId = *interfaceId;
    r.Object = object;
    return RequestMainThreadCall(&r.Request);
}

}  // namespace VuDav
