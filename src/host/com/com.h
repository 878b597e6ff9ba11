// The least of COM the host's objects need: ids, the IUnknown shape, object
// creation by class id, task memory and property values. Interfaces are C++
// classes of pure virtual functions, so a caller uses them as it would a COM
// object: through their slots, with reference counts.
#pragma once
#include <cstdint>

#include "host/win_types.h"

namespace host {

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_NOTFOUND = static_cast<HRESULT>(0x80070490u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_ALL = 0x17;

inline bool Failed(HRESULT hr) { return hr < 0; }

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Property values: only the kinds the host hands out.
inline constexpr std::uint16_t VT_EMPTY = 0;
inline constexpr std::uint16_t VT_LPWSTR = 31;
struct PROPVARIANT {
    std::uint16_t vt;
    std::uint16_t reserved1, reserved2, reserved3;
    union {
        LPWSTR pwszVal;
        std::uint64_t uhVal;
    };
};
struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid;
};
inline bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b) { return a.fmtid == b.fmtid && a.pid == b.pid; }

void* CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(void* memory);
void PropVariantInit(PROPVARIANT* value);
HRESULT PropVariantClear(PROPVARIANT* value);

// Objects by class id: each host service registers the classes it makes.
using CLASS_CREATOR = HRESULT (*)(const IID& iid, void** object);
HRESULT CoCreateInstance(const CLSID* classId, IUnknown* outer, DWORD classContext, const IID* iid, void** object);

}  // namespace host
