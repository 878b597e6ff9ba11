// Media decoding in the shape of the platform's media framework, exported as
// "Mfplat.dll" (start-up, media types, attribute stores, asynchronous
// results) and "Mfreadwrite.dll" (the source reader), built on FFmpeg.
// FFmpeg's libraries are loaded when either module is first loaded; where
// they are missing the modules cannot be loaded, so the library's callers
// see the framework absent and take their own fallbacks.
//
// Only what the library calls is offered: the source reader decodes the
// first video stream to planar 4:2:0 (IYUV) frames and the first audio
// stream to integer PCM; every other call of the published slot order
// answers E_NOTIMPL. The ids of attributes are the host's own; the ids of
// media types follow the four-character-code family the library shares
// with its other media classes.
#pragma once
#include <cstdint>

#include "host/audio/wave_format.h"
#include "host/com/com.h"
#include "host/win_types.h"

namespace host {

using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;

// Each code is compared as a whole value, so MF_E_INVALIDTYPE and MF_E_INVALIDMEDIATYPE, which
// share one value, cannot be told apart by a caller.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = static_cast<HRESULT>(0xC00D36E6u);
inline constexpr HRESULT MF_E_INVALIDTYPE = static_cast<HRESULT>(0xC00D36B4u);
inline constexpr HRESULT MF_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0xC00D36B4u);
inline constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = static_cast<HRESULT>(0xC00D36B3u);
inline constexpr HRESULT MF_E_UNSUPPORTED_BYTESTREAM_TYPE = static_cast<HRESULT>(0xC00D36C4u);
inline constexpr HRESULT MF_E_NOT_INITIALIZED = static_cast<HRESULT>(0xC00D36B6u);
inline constexpr HRESULT MF_E_BAD_STARTUP_VERSION = static_cast<HRESULT>(0xC00D36E3u);
inline constexpr HRESULT MF_E_INVALIDREQUEST = static_cast<HRESULT>(0xC00D36B2u);

// PROPVARIANT type tags for signed and unsigned 64-bit integers.
inline constexpr std::uint16_t VT_I8 = 20;
inline constexpr std::uint16_t VT_UI8 = 21;

// The media-type family of ids: a four-character code or format tag first.
constexpr GUID MediaFourCcGuid(std::uint32_t code) {
    // The code fills the GUID's first 32-bit field, and the remaining fields are the same for
    // every id of the family, so two ids differ exactly when their codes differ.
    return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
// Packs the characters low byte first: a lands in bits 0 to 7 and d in bits 24 to 31, so
// MediaFourCc('a','b','c','d') is 0x64636261. Each char passes through unsigned char so that one
// above 0x7F is not sign-extended across the higher bytes.
constexpr std::uint32_t MediaFourCc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
// The host's own attribute keys.
constexpr GUID MediaAttributeKey(std::uint32_t n) {
    // Numbers a key by adding n to the first field of one fixed base, so key 1 has first field
    // 0x6D660001 and key 13 has 0x6D66000D; every other field is shared.
    return GUID{0x6D660000u + n, 0x7A31, 0x4E0B, {0x9C, 0x25, 0x1B, 0x6E, 0x44, 0x0D, 0x83, 0x5A}};
}

// IYUV and I420 differ only in their four-character code, so a subtype compared against one does
// not match the other.
inline constexpr GUID MFMediaType_Video = MediaFourCcGuid(MediaFourCc('v', 'i', 'd', 's'));
inline constexpr GUID MFMediaType_Audio = MediaFourCcGuid(MediaFourCc('a', 'u', 'd', 's'));
inline constexpr GUID MFVideoFormat_IYUV = MediaFourCcGuid(MediaFourCc('I', 'Y', 'U', 'V'));
inline constexpr GUID MFVideoFormat_I420 = MediaFourCcGuid(MediaFourCc('I', '4', '2', '0'));
// The PCM subtype puts the format tag 1 where the other subtypes put a four-character code;
// MFCreateWaveFormatExFromMFMediaType accepts no other subtype.
inline constexpr GUID MFAudioFormat_PCM = MediaFourCcGuid(1);
inline constexpr GUID MF_GUID_NULL{};

// Keys are numbered 1 to 13 through MediaAttributeKey; a new key needs an unused number, since a
// repeated number would make two names read and write the same entry.
inline constexpr GUID MF_MT_MAJOR_TYPE = MediaAttributeKey(1);
inline constexpr GUID MF_MT_SUBTYPE = MediaAttributeKey(2);
inline constexpr GUID MF_MT_FRAME_SIZE = MediaAttributeKey(3);
inline constexpr GUID MF_MT_FRAME_RATE = MediaAttributeKey(4);
inline constexpr GUID MF_MT_PIXEL_ASPECT_RATIO = MediaAttributeKey(5);
inline constexpr GUID MF_MT_DEFAULT_STRIDE = MediaAttributeKey(6);
inline constexpr GUID MF_MT_ALL_SAMPLES_INDEPENDENT = MediaAttributeKey(7);
inline constexpr GUID MF_MT_AUDIO_NUM_CHANNELS = MediaAttributeKey(8);
inline constexpr GUID MF_MT_AUDIO_SAMPLES_PER_SECOND = MediaAttributeKey(9);
inline constexpr GUID MF_MT_AUDIO_BITS_PER_SAMPLE = MediaAttributeKey(10);
inline constexpr GUID MF_MT_AUDIO_BLOCK_ALIGNMENT = MediaAttributeKey(11);
inline constexpr GUID MF_MT_AUDIO_AVG_BYTES_PER_SECOND = MediaAttributeKey(12);
inline constexpr GUID MF_PD_DURATION = MediaAttributeKey(13);

// MFStartup accepts only this version and fails with MF_E_BAD_STARTUP_VERSION before loading
// anything; it ignores the flags, so MFSTARTUP_FULL has no effect of its own.
inline constexpr DWORD MF_VERSION = 0x20070;
inline constexpr DWORD MFSTARTUP_FULL = 0;

// Stream selectors for the reader's stream arguments; they sit at the top of the DWORD range,
// above any real stream index, which counts up from 0.
inline constexpr DWORD MF_SOURCE_READER_FIRST_VIDEO_STREAM = 0xFFFFFFFCu;
inline constexpr DWORD MF_SOURCE_READER_FIRST_AUDIO_STREAM = 0xFFFFFFFDu;
inline constexpr DWORD MF_SOURCE_READER_ALL_STREAMS = 0xFFFFFFFEu;
inline constexpr DWORD MF_SOURCE_READER_MEDIASOURCE = 0xFFFFFFFFu;
// Bits of the stream flags ReadSample reports; more than one may be set at once, so test each with
// a mask rather than by equality.
inline constexpr DWORD MF_SOURCE_READERF_ERROR = 0x1;
inline constexpr DWORD MF_SOURCE_READERF_ENDOFSTREAM = 0x2;
inline constexpr DWORD MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED = 0x20;

// ---- Interfaces, in the published slot order ------------------------------
class IMFAttributes : public IUnknown {
public:
    // Declaration order is the virtual table order callers depend on: these 30 methods take the
    // slots after IUnknown's, so inserting, removing or reordering one shifts every later slot.
    virtual HRESULT GetItem(const GUID& key, PROPVARIANT* value) = 0;
    virtual HRESULT GetItemType(const GUID& key, DWORD* type) = 0;
    virtual HRESULT CompareItem(const GUID& key, const PROPVARIANT& value, BOOL* result) = 0;
    virtual HRESULT Compare(IMFAttributes* other, DWORD matchType, BOOL* result) = 0;
    virtual HRESULT GetUINT32(const GUID& key, UINT32* value) = 0;
    virtual HRESULT GetUINT64(const GUID& key, UINT64* value) = 0;
    virtual HRESULT GetDouble(const GUID& key, double* value) = 0;
    virtual HRESULT GetGUID(const GUID& key, GUID* value) = 0;
    virtual HRESULT GetStringLength(const GUID& key, UINT32* length) = 0;
    virtual HRESULT GetString(const GUID& key, LPWSTR value, UINT32 size, UINT32* length) = 0;
    virtual HRESULT GetAllocatedString(const GUID& key, LPWSTR* value, UINT32* length) = 0;
    virtual HRESULT GetBlobSize(const GUID& key, UINT32* size) = 0;
    virtual HRESULT GetBlob(const GUID& key, std::uint8_t* buffer, UINT32 size, UINT32* written) = 0;
    virtual HRESULT GetAllocatedBlob(const GUID& key, std::uint8_t** buffer, UINT32* size) = 0;
    virtual HRESULT GetUnknown(const GUID& key, const IID& iid, void** object) = 0;
    virtual HRESULT SetItem(const GUID& key, const PROPVARIANT& value) = 0;
    virtual HRESULT DeleteItem(const GUID& key) = 0;
    virtual HRESULT DeleteAllItems() = 0;
    virtual HRESULT SetUINT32(const GUID& key, UINT32 value) = 0;
    virtual HRESULT SetUINT64(const GUID& key, UINT64 value) = 0;
    virtual HRESULT SetDouble(const GUID& key, double value) = 0;
    virtual HRESULT SetGUID(const GUID& key, const GUID& value) = 0;
    virtual HRESULT SetString(const GUID& key, LPCWSTR value) = 0;
    virtual HRESULT SetBlob(const GUID& key, const std::uint8_t* buffer, UINT32 size) = 0;
    virtual HRESULT SetUnknown(const GUID& key, IUnknown* object) = 0;
    virtual HRESULT LockStore() = 0;
    virtual HRESULT UnlockStore() = 0;
    virtual HRESULT GetCount(UINT32* count) = 0;
    virtual HRESULT GetItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value) = 0;
    virtual HRESULT CopyAllItems(IMFAttributes* destination) = 0;

protected:
    // Protected so no caller can delete through an interface pointer; an object's life goes
    // through Release.
    ~IMFAttributes() = default;
};

// Its five methods take the slots after all of IMFAttributes', so a media type is also an
// attribute store, and the MF_MT_ keys are read and written through the inherited getters and
// setters.
class IMFMediaType : public IMFAttributes {
public:
    virtual HRESULT GetMajorType(GUID* major) = 0;
    virtual HRESULT IsCompressedFormat(BOOL* compressed) = 0;
    virtual HRESULT IsEqual(IMFMediaType* other, DWORD* flags) = 0;
    virtual HRESULT GetRepresentation(GUID representation, void** out) = 0;
    virtual HRESULT FreeRepresentation(GUID representation, void* in) = 0;

protected:
    ~IMFMediaType() = default;
};

class IMFMediaBuffer : public IUnknown {
public:
    // Lock hands out the buffer's bytes with its capacity and the length in use; a caller pairs it
    // with Unlock.
    virtual HRESULT Lock(std::uint8_t** data, DWORD* maxLength, DWORD* currentLength) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetCurrentLength(DWORD* length) = 0;
    virtual HRESULT SetCurrentLength(DWORD length) = 0;
    virtual HRESULT GetMaxLength(DWORD* length) = 0;

protected:
    ~IMFMediaBuffer() = default;
};

// A sample is an attribute store too, whose bytes live in one or more buffers reached by index or
// joined by ConvertToContiguousBuffer.
class IMFSample : public IMFAttributes {
public:
    virtual HRESULT GetSampleFlags(DWORD* flags) = 0;
    virtual HRESULT SetSampleFlags(DWORD flags) = 0;
    virtual HRESULT GetSampleTime(std::int64_t* time) = 0;
    virtual HRESULT SetSampleTime(std::int64_t time) = 0;
    virtual HRESULT GetSampleDuration(std::int64_t* duration) = 0;
    virtual HRESULT SetSampleDuration(std::int64_t duration) = 0;
    virtual HRESULT GetBufferCount(DWORD* count) = 0;
    virtual HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) = 0;
    virtual HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) = 0;
    virtual HRESULT AddBuffer(IMFMediaBuffer* buffer) = 0;
    virtual HRESULT RemoveBufferByIndex(DWORD index) = 0;
    virtual HRESULT RemoveAllBuffers() = 0;
    virtual HRESULT GetTotalLength(DWORD* length) = 0;
    virtual HRESULT CopyToBuffer(IMFMediaBuffer* buffer) = 0;

protected:
    ~IMFSample() = default;
};

// Declared ahead because IMFAsyncCallback::Invoke takes it before its definition.
class IMFAsyncResult;

class IMFAsyncCallback : public IUnknown {
public:
    virtual HRESULT GetParameters(DWORD* flags, DWORD* queue) = 0;
    virtual HRESULT Invoke(IMFAsyncResult* result) = 0;

protected:
    ~IMFAsyncCallback() = default;
};

class IMFAsyncResult : public IUnknown {
public:
    virtual HRESULT GetState(IUnknown** state) = 0;
    virtual HRESULT GetStatus() = 0;
    virtual HRESULT SetStatus(HRESULT status) = 0;
    virtual HRESULT GetObject(IUnknown** object) = 0;
    // Unlike GetState, hands back the state without adding a reference, so the pointer is good
    // only while the result lives.
    virtual IUnknown* GetStateNoAddRef() = 0;

protected:
    ~IMFAsyncResult() = default;
};

// Origins for IMFByteStream::Seek: the offset counts from the start of the stream or from the
// current position.
inline constexpr int MF_SEEK_BEGIN = 0;
inline constexpr int MF_SEEK_CURRENT = 1;

class IMFByteStream : public IUnknown {
public:
    virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT GetLength(std::uint64_t* length) = 0;
    virtual HRESULT SetLength(std::uint64_t length) = 0;
    virtual HRESULT GetCurrentPosition(std::uint64_t* position) = 0;
    virtual HRESULT SetCurrentPosition(std::uint64_t position) = 0;
    virtual HRESULT IsEndOfStream(BOOL* end) = 0;
    virtual HRESULT Read(std::uint8_t* buffer, ULONG count, ULONG* read) = 0;
    // An asynchronous read or write pairs a Begin call, which takes the callback and a state
    // object, with an End call given the IMFAsyncResult the callback receives.
    virtual HRESULT BeginRead(std::uint8_t* buffer, ULONG count, IMFAsyncCallback* callback, IUnknown* state) = 0;
    virtual HRESULT EndRead(IMFAsyncResult* result, ULONG* read) = 0;
    virtual HRESULT Write(const std::uint8_t* buffer, ULONG count, ULONG* written) = 0;
    virtual HRESULT BeginWrite(const std::uint8_t* buffer, ULONG count, IMFAsyncCallback* callback,
                               IUnknown* state) = 0;
    virtual HRESULT EndWrite(IMFAsyncResult* result, ULONG* written) = 0;
    virtual HRESULT Seek(int origin, std::int64_t offset, DWORD flags, std::uint64_t* position) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT Close() = 0;

protected:
    ~IMFByteStream() = default;
};

class IMFSourceReader : public IUnknown {
public:
    // The stream argument of these methods is a stream index or one of the MF_SOURCE_READER_
    // selectors above.
    virtual HRESULT GetStreamSelection(DWORD stream, BOOL* selected) = 0;
    virtual HRESULT SetStreamSelection(DWORD stream, BOOL selected) = 0;
    virtual HRESULT GetNativeMediaType(DWORD stream, DWORD index, IMFMediaType** type) = 0;
    virtual HRESULT GetCurrentMediaType(DWORD stream, IMFMediaType** type) = 0;
    virtual HRESULT SetCurrentMediaType(DWORD stream, DWORD* reserved, IMFMediaType* type) = 0;
    virtual HRESULT SetCurrentPosition(const GUID& timeFormat, const PROPVARIANT& position) = 0;
    // Besides the sample, ReadSample reports the stream it read, the MF_SOURCE_READERF_ bits and a
    // time stamp through its out parameters.
    virtual HRESULT ReadSample(DWORD stream, DWORD controlFlags, DWORD* actualStream, DWORD* streamFlags,
                               std::int64_t* timeStamp, IMFSample** sample) = 0;
    virtual HRESULT Flush(DWORD stream) = 0;
    virtual HRESULT GetServiceForStream(DWORD stream, const GUID& service, const IID& iid, void** object) = 0;
    virtual HRESULT GetPresentationAttribute(DWORD stream, const GUID& key, PROPVARIANT* value) = 0;

protected:
    ~IMFSourceReader() = default;
};

// ---- Entry points ---------------------------------------------------------
HRESULT MFStartup(DWORD version, DWORD flags);
// Undoes one successful MFStartup; the count never drops below zero and the call always succeeds.
HRESULT MFShutdown();
// Both creators hand back a new empty object holding its first reference; MFCreateAttributes
// ignores the size hint.
HRESULT MFCreateMediaType(IMFMediaType** type);
HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 initialSize);
// The result holds a reference on each non-null object, callback and state until it is destroyed.
HRESULT MFCreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state, IMFAsyncResult** result);
// Calls the callback of a result made by MFCreateAsyncResult; any other result gives E_INVALIDARG.
HRESULT MFInvokeCallback(IMFAsyncResult* result);
// The PCM format a type describes, in task memory (CoTaskMemFree).
HRESULT MFCreateWaveFormatExFromMFMediaType(IMFMediaType* type, WAVEFORMATEX** format, UINT32* size, UINT32 flags);
HRESULT MFCreateSourceReaderFromURL(LPCWSTR url, IMFAttributes* attributes, IMFSourceReader** reader);
HRESULT MFCreateSourceReaderFromByteStream(IMFByteStream* stream, IMFAttributes* attributes,
                                           IMFSourceReader** reader);

namespace media {
// Loads FFmpeg's libraries once; false when they (or an entry point) are
// missing or a test hides them.
bool LoadLibraries();
// Whether they may load, without loading them: false once a load failed or
// while a test hides them.
bool LibrariesMayLoad();
}  // namespace media

}  // namespace host
