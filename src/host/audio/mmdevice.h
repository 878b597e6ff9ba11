// The endpoint shapes of the system's shared-mode audio, made of the host's
// one audio sink (audio_sink.h): a device enumerator with endpoint
// notifications, the default render device and its friendly name, an audio
// client, a render client and a clock. CoCreateInstance (host/com/com.h)
// makes the enumerator and, in place of a second output API, the null
// endpoint: a device whose client feeds the null sink.
#pragma once
#include <cstdint>

#include "host/audio/wave_format.h"
#include "host/com/com.h"

namespace host {

using REFERENCE_TIME = std::int64_t;  // 100 ns units

// The values are fixed because RaiseDefaultDeviceChanged receives them as plain ints and casts
// them back. GetDefaultAudioEndpoint serves only eRender.
enum EDataFlow : int { eRender = 0, eCapture = 1, eAll = 2 };
// Accepted by GetDefaultAudioEndpoint and passed through notifications, but the role does not
// change which device is returned.
enum ERole : int { eConsole = 0, eMultimedia = 1, eCommunications = 2 };

// The access argument of OpenPropertyStore, which the device ignores.
inline constexpr DWORD STGM_READ = 0;
// The only share mode AudioClient::Initialize accepts; any other is refused as an unsupported
// format.
inline constexpr int AUDCLNT_SHAREMODE_SHARED = 0;

// Failure codes have the top bit set, so they are written as unsigned values and cast to the
// signed HRESULT.
inline constexpr HRESULT AUDCLNT_E_NOT_INITIALIZED = static_cast<HRESULT>(0x88890001u);
inline constexpr HRESULT AUDCLNT_E_ALREADY_INITIALIZED = static_cast<HRESULT>(0x88890002u);
inline constexpr HRESULT AUDCLNT_E_DEVICE_INVALIDATED = static_cast<HRESULT>(0x88890004u);
inline constexpr HRESULT AUDCLNT_E_BUFFER_TOO_LARGE = static_cast<HRESULT>(0x88890006u);
inline constexpr HRESULT AUDCLNT_E_UNSUPPORTED_FORMAT = static_cast<HRESULT>(0x88890008u);
inline constexpr HRESULT AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED = static_cast<HRESULT>(0x88890019u);
inline constexpr HRESULT AUDCLNT_E_BUFFER_OPERATION_PENDING = static_cast<HRESULT>(0x8889000Bu);
inline constexpr HRESULT AUDCLNT_E_OUT_OF_ORDER = static_cast<HRESULT>(0x88890007u);

// Format comes first, so a pointer to it has the address of the whole record; GetMixFormat relies
// on this when it hands out &Format.
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;  // cbSize 22 when the rest is there
    WORD wValidBitsPerSample;
    DWORD dwChannelMask;
    GUID SubFormat;
};

// GetMixFormat chooses between these two by whether the sink's samples are floating point.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010,
                                                  {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {0x00000003, 0x0000, 0x0010,
                                                         {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The class id and interface ids are compared by value in QueryInterface, GetService and Activate.
inline constexpr CLSID CLSID_MMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C,
                                                   {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
inline constexpr IID IID_IMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35,
                                                {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
inline constexpr IID IID_IMMDevice = {0xD666063F, 0x1587, 0x4E43, {0x81, 0xF1, 0xB9, 0x48, 0xE8, 0x07, 0x36, 0x3E}};
inline constexpr IID IID_IMMNotificationClient = {0x7991EEC9, 0x7E89, 0x4D85,
                                                  {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
inline constexpr IID IID_IPropertyStore = {0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};
inline constexpr IID IID_IAudioClient = {0x1CB9AD4C, 0xDBFA, 0x4C32, {0xB1, 0x78, 0xC2, 0xF5, 0x68, 0xA7, 0x03, 0xB2}};
inline constexpr IID IID_IAudioRenderClient = {0xF294ACFC, 0x3146, 0x4483,
                                               {0xA7, 0xBF, 0xAD, 0xDC, 0xA7, 0xC2, 0x60, 0xE2}};
inline constexpr IID IID_IAudioClock = {0xCD63314F, 0x3FBA, 0x4A1B, {0x81, 0x2C, 0xEF, 0x96, 0x35, 0x87, 0x28, 0xE7}};
// A property key is a GUID plus an id, and PropertyStore::GetValue compares the whole key.
inline constexpr PROPERTYKEY PKEY_Device_FriendlyName = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};
// The host's own class: an endpoint that plays into the null sink, for a
// program that has no device and still wants its mix to run.
inline constexpr CLSID CLSID_VuDavNullAudioEndpoint = {0x6E1C0D2A, 0x4B57, 0x4C1E,
                                                      {0x9A, 0x31, 0x55, 0x0B, 0x7F, 0x20, 0x13, 0x01}};

// The enumerator holds a reference on each registered client. Of these methods,
// RaiseDefaultDeviceChanged calls only OnDefaultDeviceChanged.
class IMMNotificationClient : public IUnknown {
public:
    virtual HRESULT OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) = 0;
    virtual HRESULT OnDeviceAdded(LPCWSTR deviceId) = 0;
    virtual HRESULT OnDeviceRemoved(LPCWSTR deviceId) = 0;
    virtual HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR defaultDeviceId) = 0;
    virtual HRESULT OnPropertyValueChanged(LPCWSTR deviceId, const PROPERTYKEY key) = 0;

protected:
    // The destructor is protected and non-virtual, so objects cannot be deleted through an
    // interface pointer and end only through Release.
    ~IMMNotificationClient() = default;
};

class IPropertyStore : public IUnknown {
public:
    virtual HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) = 0;

protected:
    ~IPropertyStore() = default;
};

class IMMDevice : public IUnknown {
public:
    // Only IID_IAudioClient can be activated; the class context and parameters are ignored.
    virtual HRESULT Activate(const IID& iid, DWORD classContext, PROPVARIANT* parameters, void** object) = 0;
    virtual HRESULT OpenPropertyStore(DWORD access, IPropertyStore** store) = 0;

protected:
    ~IMMDevice() = default;
};

class IMMDeviceEnumerator : public IUnknown {
public:
    virtual HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) = 0;
    virtual HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
    virtual HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;

protected:
    ~IMMDeviceEnumerator() = default;
};

class IAudioClient : public IUnknown {
public:
    // The stream flags, periodicity and session are ignored, and the format must equal the mix
    // format exactly.
    virtual HRESULT Initialize(int shareMode, DWORD streamFlags, REFERENCE_TIME bufferDuration,
                               REFERENCE_TIME periodicity, const WAVEFORMATEX* format, const GUID* session) = 0;
    // Answers once a buffer size has been chosen, even if Initialize then failed as not aligned.
    virtual HRESULT GetBufferSize(UINT* frames) = 0;
    // Frames still queued for playback.
    virtual HRESULT GetCurrentPadding(UINT* frames) = 0;
    // The format is CoTaskMemAlloc'ed, a WAVEFORMATEXTENSIBLE.
    virtual HRESULT GetMixFormat(WAVEFORMATEX** format) = 0;
    // Both outputs get the same value, and either may be null.
    virtual HRESULT GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    // Gives out IID_IAudioRenderClient or IID_IAudioClock, each a new object holding a reference
    // on the client.
    virtual HRESULT GetService(const IID& iid, void** object) = 0;

protected:
    ~IAudioClient() = default;
};

class IAudioRenderClient : public IUnknown {
public:
    // At most one buffer may be open; a second GetBuffer before ReleaseBuffer fails as out of
    // order.
    virtual HRESULT GetBuffer(UINT frames, BYTE** data) = 0;
    // frames may be fewer than were asked for, down to zero.
    virtual HRESULT ReleaseBuffer(UINT frames, DWORD flags) = 0;

protected:
    ~IAudioRenderClient() = default;
};
// When this bit is set, ReleaseBuffer zeroes the committed frames.
inline constexpr DWORD AUDCLNT_BUFFERFLAGS_SILENT = 0x2;

class IAudioClock : public IUnknown {
public:
    // Frames per second, i.e. the sample rate, which makes it the unit of GetPosition.
    virtual HRESULT GetFrequency(std::uint64_t* frequency) = 0;
    // counterPosition may be null, and is written as zero when given.
    virtual HRESULT GetPosition(std::uint64_t* position, std::uint64_t* counterPosition) = 0;

protected:
    ~IAudioClock() = default;
};

}  // namespace host
