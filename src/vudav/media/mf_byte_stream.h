// The byte stream the second media framework's sound reader reads through:
// `IMFByteStream` over a library stream's callbacks, so that archive
// members and memory images decode as well as plain files. Synchronous
// reads go straight to the callbacks; an asynchronous read is served by one
// worker thread of the stream's own. The framework's result objects come
// from its module through the host's function table.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "host/media/media.h"
#include "vudav/file/stream.h"
#include "vudav/media/media_types.h"

namespace VuDav {

using host::IMFAsyncCallback;
using host::IMFAsyncResult;
using host::IMFByteStream;
using host::MF_SEEK_BEGIN;
using host::MF_SEEK_CURRENT;

using MF_CREATE_ATTRIBUTES_FUNCTION = HRESULT (*)(host::IMFAttributes** attributes, std::uint32_t initialSize);
using MF_CREATE_ASYNC_RESULT_FUNCTION = HRESULT (*)(host::IUnknown* object, IMFAsyncCallback* callback,
                                                    host::IUnknown* state, IMFAsyncResult** result);
using MF_INVOKE_CALLBACK_FUNCTION = HRESULT (*)(IMFAsyncResult* result);

inline constexpr host::DWORD MFBYTESTREAM_IS_READABLE = 1;
inline constexpr host::DWORD MFBYTESTREAM_IS_SEEKABLE = 4;

// A source's stream callbacks followed by its data handle (the caller's).
struct MF_BYTE_STREAM_SOURCE {
    STREAM_CALLBACKS Callbacks;
    STREAM_DATA Data;
};

class D_SoundConvertMFByteStream final : public IMFByteStream {
public:
    D_SoundConvertMFByteStream(MF_BYTE_STREAM_SOURCE* source, std::int64_t length);
    virtual ~D_SoundConvertMFByteStream();

    // Makes the read event and the worker. E_FAIL when either fails.
    HRESULT Initialize();

    HRESULT QueryInterface(const host::IID& iid, void** object) override;
    host::ULONG AddRef() override;
    host::ULONG Release() override;
    HRESULT GetCapabilities(host::DWORD* capabilities) override;
    HRESULT GetLength(std::uint64_t* length) override;
    HRESULT SetLength(std::uint64_t) override { return MEDIA_E_NOTIMPL; }
    HRESULT GetCurrentPosition(std::uint64_t* position) override;
    HRESULT SetCurrentPosition(std::uint64_t position) override;
    HRESULT IsEndOfStream(host::BOOL* end) override;
    HRESULT Read(std::uint8_t* buffer, host::ULONG count, host::ULONG* read) override;
    HRESULT BeginRead(std::uint8_t* buffer, host::ULONG count, IMFAsyncCallback* callback,
                      host::IUnknown* state) override;
    HRESULT EndRead(IMFAsyncResult* result, host::ULONG* read) override;
    HRESULT Write(const std::uint8_t*, host::ULONG, host::ULONG*) override { return MEDIA_E_NOTIMPL; }
    HRESULT BeginWrite(const std::uint8_t*, host::ULONG, IMFAsyncCallback*, host::IUnknown*) override {
        return MEDIA_E_NOTIMPL;
    }
    HRESULT EndWrite(IMFAsyncResult*, host::ULONG*) override { return MEDIA_E_NOTIMPL; }
    HRESULT Seek(int origin, std::int64_t offset, host::DWORD flags, std::uint64_t* position) override;
    HRESULT Flush() override { return MEDIA_E_NOTIMPL; }
    HRESULT Close() override;

    int ReadPending() {
        std::lock_guard guard(lock_);
        return readPending_;
    }

private:
    static host::DWORD WorkerEntry(void* self);
    void Worker();

    std::atomic<host::ULONG> references_{1};
    int readPending_ = 0;
    IMFAsyncResult* asyncResult_ = nullptr;
    std::uint8_t* readBuffer_ = nullptr;
    host::ULONG readSize_ = 0;
    std::int64_t readPosition_ = 0;
    std::atomic<host::ULONG> bytesRead_{0};
    MF_BYTE_STREAM_SOURCE* source_;
    std::int64_t length_;
    host::IMFAttributes* attributes_ = nullptr;
    std::mutex lock_;
    host::HANDLE worker_ = nullptr;
    host::HANDLE readEvent_ = nullptr;
    std::atomic<int> endRequest_{0};
    std::atomic<int> workerEnded_{0};
};

// Null when out of memory.
D_SoundConvertMFByteStream* NewSoundConvertMFByteStream(MF_BYTE_STREAM_SOURCE* source, std::uint32_t lengthLow,
                                                        std::uint32_t lengthHigh);

}  // namespace VuDav
