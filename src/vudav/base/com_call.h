// Creating COM objects from a loading thread: COM objects belong to the
// main thread, so a loading thread has the main thread create them.
#pragma once
#include <cstdint>

#include "host/com/com.h"
#include "host/win_types.h"

namespace VuDav {

using GUID = host::GUID;

using CO_CREATE_INSTANCE_FUNCTION = decltype(&host::CoCreateInstance);

// What the call reports when the system offers no COM.
inline constexpr host::HRESULT COM_CALL_UNAVAILABLE = static_cast<host::HRESULT>(0x80004005u);

// With asyncFlag clear calls CoCreateInstance at once; otherwise sends the
// call to the main thread (RequestMainThreadCall) and returns its result.
// Without CoCreateInstance the object pointer is cleared and the call fails.
host::HRESULT CallCoCreateInstance_ASync(const GUID* classId, void* outer, host::DWORD classContext,
                                         const GUID* interfaceId, void** object, int asyncFlag);

}  // namespace VuDav
